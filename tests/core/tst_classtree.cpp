/*
 * Checks the grouping trees and the SQL conditions made from their nodes, mostly by running them
 * against a small staff table and comparing node texts or row counts. A data function supplies
 * rows, init() makes a new environment for each row, and a database test then opens a fresh
 * database, fills it and calls the routine under test. The builders and condition routines take
 * part of their input from globals such as ShowNodeCounts, CurGroupYMD, CurAppFilter and
 * CurUserLevel, so a test sets these before the call. Helpers flatten a tree into text or caption
 * lists, which lets one comparison cover order, depth, captions and image numbers.
 */
#include "core/ClassTree.h"
#include "core/DataModule.h"
#include "core/Globals.h"
#include "core/SystemTables.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataSource.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyle>
#include <QTest>
#include <QTreeWidget>
#include <QVariant>

#include <memory>

namespace {
// Serves both as the application title in usys_dict and usys_system and as CurAppTitle; the
// dictionary rows are stored under this title.
const QString App = QStringLiteral("员工档案");

// Writes one line per node, depth first: two spaces per level, the caption, then normal/selected
// image. A value node under the root reads "  正式(4) 4/11". A role that was not set reads as 0,
// because toInt() on an empty QVariant gives 0.
QString dump(const QTreeWidgetItem *item, int depth = 0)
{
    QString s = QString(depth * 2, u' ') + item->text(0) + u' '
                + QString::number(item->data(0, TreeImageRole).toInt()) + u'/'
                + QString::number(item->data(0, TreeSelectedImageRole).toInt()) + u'\n';
    for (int i = 0; i < item->childCount(); ++i)
        s += dump(item->child(i), depth + 1);
    return s;
}

// Joins the dumps of the top-level nodes, so a tree with an unexpected second root also fails the
// comparison.
QString dump(const QTreeWidget &tree)
{
    QString s;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        s += dump(tree.topLevelItem(i));
    return s;
}

// Lists the direct children only, in tree order. The item must not be null.
QStringList captions(const QTreeWidgetItem *item)
{
    QStringList out;
    for (int i = 0; i < item->childCount(); ++i)
        out << item->child(i)->text(0);
    return out;
}

// Finds the first direct child whose caption matches exactly. With ShowNodeCounts on, the count
// belongs to the caption, so a caller asks for "正式(3)". Returns nullptr when there is no such
// child, which a caller has to rule out before using the result.
QTreeWidgetItem *childNamed(const QTreeWidgetItem *item, const QString &caption)
{
    for (int i = 0; i < item->childCount(); ++i) {
        if (item->child(i)->text(0) == caption)
            return item->child(i);
    }
    return nullptr;
}
} // namespace

// Qt Test runs the private slots as tests in the order of declaration and pairs a slot with the
// one of the same name ending in _data.
class TestClassTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around each data row, not once per test function, so the
    // sqlite run leaves no open environment to the postgres run.
    void init();
    void cleanup();

    void yearsSince_data();
    void yearsSince();
    void smallTexts();
    // The data slots that only need the two database kinds share kinds(). Data functions run
    // before init(), so they must not touch m_env.
    void groupText_data() { kinds(); }
    void groupText();
    void conditionTexts();
    void conditionsSelectRows_data() { kinds(); }
    void conditionsSelectRows();
    void monthNodesSelectTheirMonths_data() { kinds(); }
    void monthNodesSelectTheirMonths();
    void treeFilter_data();
    void treeFilter();
    void fieldTree_data() { kinds(); }
    void fieldTree();
    void fieldTreeByDate_data();
    void fieldTreeByDate();
    void oneFieldTreeAndPickOrder();
    void classTree_data() { kinds(); }
    void classTree();
    void valueTree_data() { kinds(); }
    void valueTree();
    void probesKeepTransaction_data() { kinds(); }
    void probesKeepTransaction();
    void screenshots();

private:
    void kinds();
    void fillStaff(const QString &kind);

    // Holds the environment of the current data row; it is null outside init() and cleanup().
    std::unique_ptr<TestEnv> m_env;
};

void TestClassTree::init()
{
    m_env = std::make_unique<TestEnv>();
}

void TestClassTree::cleanup()
{
    m_env.reset();
}

// The column value selects the database and also the column types in the tests that create tables;
// the row names only label the output.
void TestClassTree::kinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("library") << "sqlite";
    QTest::newRow("server") << "postgres";
}

// Six employees of three departments (one with an apostrophe), dates on the edges of months and
// years at 00:00 and 23:59, birthdays counted back from today, and a dictionary with a value
// list for the class (one entry without records) and age bands for the birthday.
void TestClassTree::fillStaff(const QString &kind)
{
    // Comes first because the dictionary rows below go into usys_dict, one of the system tables.
    // The caller must have opened the database already.
    CreateSystemTables();
    const SqlDialect &d = Db::dialect();
    // The two databases name their date-and-time type differently; the text types come from the
    // dialect instead.
    const QString date = kind == "sqlite" ? "datetime" : "timestamp";
    QVERIFY(TestDb::exec("create table 员工 (姓名 " + d.textType(20) + ", 部门 " + d.textType(20)
                         + ", 类别 " + d.textType(10) + ", 职称 " + d.textType(10) + ", 入职 " + date
                         + ", 出生 " + date + ", 工资 integer)"));
    const QDate today = QDate::currentDate();
    // Places the birthday ten days before today, so the stated age is complete. With today at
    // 2026-05-20, born(25) gives 2001-05-10, which is 25 full years. The ages therefore stay the
    // same on whatever day the test runs.
    const auto born = [&](int years) {
        return today.addYears(-years).addDays(-10).toString("yyyy-MM-dd");
    };
    // Many expected counts rest on these rows: three people in 销售部, two in 技术部 and one in 财务'部;
    // four 正式 and two 临时; four entry dates in 2005, two of them on 31 December. A change here has
    // to be carried into the tests below.
    const QList<QVariantList> rows = {
        {"张三", "销售部", "正式", "工程师", "2005-02-01 00:00:00", born(25), 5000},
        {"李四", "销售部", "正式", "助理", "2005-02-28 23:59:00", born(40), 4000},
        {"王五", "技术部", "临时", "工程师", "2004-02-29 12:00:00", born(65), 3000},
        {"赵六", "技术部", "正式", "工程师", "2005-12-31 23:59:00", born(29), 6000},
        {"O'Neil", "财务'部", "正式", "会计", "2006-01-01 00:00:00", born(20), 5500},
        {"钱七", "销售部", "临时", "助理", "2005-12-31 00:00:00", born(31), 3500},
    };
    for (const QVariantList &r : rows)
        QVERIFY(TestDb::exec("insert into 员工 values (?, ?, ?, ?, ?, ?, ?)", r));
    // The columns are field name, caption, IsDefine and Range. Captions differ from field names in
    // places: 部门 is shown as 所在部门. The field tree is asked for by caption, the class and value
    // trees by field name. In the list for 类别 the first line, 列表选择..., does not become a node.
    const QList<QVariantList> dict = {
        {"姓名", "姓名", QVariant(), QString()},
        {"部门", "所在部门", QVariant(), QString()},
        {"类别", "员工类别", 1, "列表选择...\r\n正式\r\n临时\r\n实习"},
        {"职称", "职称", QVariant(), QString()},
        {"入职", "入职日期", QVariant(), QString()},
        {"出生", "出生日期", 1, "30岁以下\r\n30-50岁\r\n60岁以上"},
        {"工资", "工资", QVariant(), QString()},
    };
    // A missing IsDefine is bound as a null of integer type, so the parameter keeps the column's
    // type even without a value.
    for (const QVariantList &r : dict)
        QVERIFY(TestDb::exec("insert into usys_dict (TableName, EField, CField, IsDefine, Range) "
                             "values (?, ?, ?, ?, ?)",
                             {App, r.at(0), r.at(1),
                              r.at(2).isValid() ? r.at(2) : QVariant(QMetaType::fromType<int>()),
                              r.at(3)}));
    // Set last, so the code under test finds the dictionary rows that were stored under this
    // title.
    CurAppTitle = App;
}

// ---- small routines ----------------------------------------------------------------------------

void TestClassTree::yearsSince_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("born");
    QTest::addColumn<int>("years");
    // The three rows around 10 March pin the step from 25 to 26 to the birthday itself, not to the
    // day after it.
    QTest::newRow("day before the birthday") << QDate(2026, 3, 9) << QDate(2000, 3, 10) << 25;
    QTest::newRow("on the birthday") << QDate(2026, 3, 10) << QDate(2000, 3, 10) << 26;
    QTest::newRow("day after") << QDate(2026, 3, 11) << QDate(2000, 3, 10) << 26;
    QTest::newRow("earlier month") << QDate(2026, 2, 28) << QDate(2000, 3, 10) << 25;
    QTest::newRow("today") << QDate(2026, 5, 1) << QDate(2026, 5, 1) << 0;
    QTest::newRow("one year ago") << QDate(2026, 5, 1) << QDate(2025, 5, 1) << 1;
    // 28 February still comes before the 29th, so in 2025 the first year is not complete on that
    // day.
    QTest::newRow("born on 29 February") << QDate(2025, 2, 28) << QDate(2024, 2, 29) << 0;
}

void TestClassTree::yearsSince()
{
    QFETCH(QDate, today);
    QFETCH(QDate, born);
    QFETCH(int, years);
    // YearsSince takes today from Clock, so the row's date has to be set before the call.
    Clock::set(QDateTime(today, QTime(9, 0)));
    QCOMPARE(YearsSince(born), years);
}

void TestClassTree::smallTexts()
{
    // The suffix is cut only while counts are shown, and only when it is a number in parentheses:
    // "年龄(岁)(12)" loses "(12)", while "(岁)" stays part of the caption.
    ShowNodeCounts = true;
    QCOMPARE(StripCaptionSuffix("年龄(岁)(12)"), QString("年龄(岁)"));
    QCOMPARE(StripCaptionSuffix("年龄(岁)"), QString("年龄(岁)"));
    // Thirteen digits exceed a 32-bit integer, so the count must be recognised by its digits and
    // not by a conversion to int.
    QCOMPARE(StripCaptionSuffix("全部(1234567890123)"), QString("全部"));
    ShowNodeCounts = false;
    QCOMPARE(StripCaptionSuffix("年龄(岁)(12)"), QString("年龄(岁)(12)"));

    // Each case holds the text, the expected name and the expected value. The split is at the
    // first equals sign, so 'x=y' stays whole; brackets or quotes around the name go, a doubled
    // apostrophe becomes one, and a bracket inside an unbracketed name is kept.
    const QList<QStringList> cases = {
        {"[部门]='销售部'", "部门", "销售部"},
        {"[f]=5", "f", "5"},
        {"[a]='it''s'", "a", "it's"},
        {"[a]='x=y'", "a", "x=y"},
        {"a]b='1'", "a]b", "1"},
        {"\"单位\"='只'", "单位", "只"},
    };
    for (const QStringList &c : cases) {
        QString name, value;
        SplitNameValue(c.at(0), name, value);
        QCOMPARE(name, c.at(1));
        QCOMPARE(value, c.at(2));
    }

    QCOMPARE(MonthDays(2005, 2), 28);
    QCOMPARE(MonthDays(2004, 2), 29);
    // 1900 is divisible by 100 but not by 400, so it is no leap year, unlike 2004.
    QCOMPARE(MonthDays(1900, 2), 28);
    QCOMPARE(MonthDays(2005, 12), 31);
}

void TestClassTree::groupText()
{
    QFETCH(QString, kind);
    TIQ_OPEN_FRESH(*m_env, kind);
    CreateSystemTables();
    QVERIFY(TestDb::exec("insert into usys_system (AppTitle) values (?)", {App}));
    // An empty text is stored as a single space, and reading that back must give an empty list,
    // not a list with one blank entry. The "old" entry shows that GetGroupText replaces what the
    // caller's list held.
    SetGroupText(App, "");
    QSqlQuery q(Db::sharedDb());
    QVERIFY(q.exec("select grouptext from usys_system"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QString(" "));
    QStringList list = {"old"};
    GetGroupText(App, list);
    QVERIFY(list.isEmpty());
    // Lines are separated by CR LF in the stored text and come back as one list entry each, in the
    // same order.
    SetGroupText(App, "所在部门\r\n职称");
    GetGroupText(App, list);
    QCOMPARE(list, QStringList({"所在部门", "职称"}));
}

// ---- conditions --------------------------------------------------------------------------------

void TestClassTree::conditionTexts()
{
    QCOMPARE(TestDb::openFreshLibrary(*m_env), QString());
    // Year, month and day as the trees group them, so that any way of writing a date is in.
    QCOMPARE(DateRangeCondition("d", "2005-02"), QString("(year(d)=2005 and month(d)=2)"));
    QCOMPARE(DateRangeCondition("d", "2005"), QString("(year(d)=2005)"));
    // A month 13 does not exist and a full date is no month or year, so both give an empty
    // condition. A day has its own routine, DateCondition.
    QCOMPARE(DateRangeCondition("d", "2005-13"), QString());
    QCOMPARE(DateRangeCondition("d", "2005-02-28"), QString());
    QCOMPARE(DateCondition("d", "2005-12-31"),
             QString("(year(d)=2005 and month(d)=12 and day(d)=31)"));
    // The parentheses in the field name make brackets necessary; without them year(入职(日)) would
    // read as a nested call. The plain name d stays unbracketed.
    QCOMPARE(DateCondition("入职(日)", "2005-12-31"),
             QString("(year([入职(日)])=2005 and month([入职(日)])=12 and day([入职(日)])=31)"));
    // 30 February has the right form but is no date, and 31/12/2005 has the wrong order of parts;
    // neither yields a condition.
    QCOMPARE(DateCondition("d", "2005-02-30"), QString());
    QCOMPARE(DateCondition("d", "31/12/2005"), QString());

    // Completed years by the clock: the year is full once this year's birthday has come.
    Clock::set(QDateTime(QDate(2024, 6, 15), QTime(9, 0)));
    // The 615 is month * 100 + day of 15 June. Someone born on 2000-06-16 has 616 > 615, so 2024 -
    // 2000 - 1 gives 23; born on 2000-06-15 the result is 24.
    const QString e = "(2024 - year(d) - case when month(d) * 100 + day(d) > 615 then 1 else 0 end)";
    QCOMPARE(AgeCondition("d", "30岁以下"), e + "<=30");
    QCOMPARE(AgeCondition("d", "60年以上"), e + ">=60");
    // Both bounds are inclusive, and the unit after either number does not change the text.
    QCOMPARE(AgeCondition("d", "20-30岁"), e + ">=20 and " + e + "<=30");
    QCOMPARE(AgeCondition("d", "20岁-30年"), e + ">=20 and " + e + "<=30");
    // A single number without 以下 or 以上 is used as both bounds. A caption without a number counts
    // as 0, as the next two cases show.
    QCOMPARE(AgeCondition("d", "30岁"), e + ">=30 and " + e + "<=30");
    QCOMPARE(AgeCondition("d", "以下"), e + "<=0");
    QCOMPARE(AgeCondition("d", "老年"), e + ">=0 and " + e + "<=0");
}

void TestClassTree::conditionsSelectRows()
{
    QFETCH(QString, kind);
    TIQ_OPEN_FRESH(*m_env, kind);
    fillStaff(kind);
    // Returns -1 for a failed query, a value no count can have, and logs the condition with the
    // database's error, so a syntax error is not mistaken for an empty result.
    const auto count = [&](const QString &condition) {
        QSqlQuery q(Db::sharedDb());
        if (!q.exec("select count(*) from 员工 where " + condition) || !q.next()) {
            qWarning() << condition << q.lastError().text();
            return -1;
        }
        return q.value(0).toInt();
    };
    // 00:00 on the 1st and 23:59 on the 28th
    QCOMPARE(count(DateRangeCondition("入职", "2005-02")), 2);
    QCOMPARE(count(DateRangeCondition("入职", "2004-02")), 1);   // the 29th
    QCOMPARE(count(DateRangeCondition("入职", "2005")), 4);
    QCOMPARE(count(DateCondition("入职", "2005-12-31")), 2);     // not the next day's midnight
    QCOMPARE(count(AgeCondition("出生", "30岁以下")), 3);        // 25, 29, 20
    QCOMPARE(count(AgeCondition("出生", "60年以上")), 1);
    // The people aged 25, 29 and 20 match; the last one shows that the lower bound belongs to the
    // band.
    QCOMPARE(count(AgeCondition("出生", "20-30岁")), 3);
}

// Each month node of a date field selects exactly the rows that year() and month() place in it:
// the last second of a month, a leap day and the first moment of the next month each in their
// own month, dates written with one-digit parts or slashes in theirs, a row without a date in
// none.
void TestClassTree::monthNodesSelectTheirMonths()
{
    QFETCH(QString, kind);
    TIQ_OPEN_FRESH(*m_env, kind);
    const QString date = kind == "sqlite" ? "datetime" : "timestamp";
    QVERIFY(TestDb::exec("create table 流水 (号 integer, 日期 " + date + ")"));
    // The position in this list becomes the row number 号. Row 4 has no date, and rows 7 and 8 are
    // written as 2024-2-5 and 2024/03/07, which sort differently as text from the usual form.
    const QList<QVariant> dates = {"2024-01-31 23:59:59", "2024-02-01", "2024-02-29 23:59:59",
                                   "2024-03-01 00:00:00", QVariant(), "2024-03-31",
                                   "2025-01-01", "2024-2-5", "2024/03/07"};
    for (int i = 0; i < dates.size(); ++i)
        QVERIFY(TestDb::exec("insert into 流水 values (?, ?)", {i, dates.at(i)}));
    QStringList months;
    GetDistinctMonths("日期", "[流水]", months);
    // The months come back distinct, in ascending order and with two-digit months; the row without
    // a date adds no entry.
    QCOMPARE(months, QStringList({"2024-01", "2024-02", "2024-03", "2025-01"}));
    // On failure the error text is returned in place of row numbers, so the comparison that fails
    // also shows the reason.
    const auto numbers = [](const QString &condition) {
        QStringList out;
        QSqlQuery q(Db::sharedDb());
        if (!q.exec("select 号 from 流水 where " + condition + " order by 号"))
            return QStringList({q.lastError().text()});
        while (q.next())
            out << q.value(0).toString();
        return out;
    };
    QStringList placed;
    for (const QString &m : months) {
        const QString byRange = DateRangeCondition("日期", m);
        // The plain form of the question, used as a yardstick: "2024-02" is cut into 2024 and
        // "02", and toInt() turns the latter into 2.
        const QString byParts = QStringLiteral("year(日期)=%1 and month(日期)=%2")
                                    .arg(m.left(4), QString::number(m.mid(5).toInt()));
        QCOMPARE(numbers(byRange), numbers(byParts));
        placed << numbers(byRange);
    }
    // The results are joined month by month: 0, then 1 2 7, then 3 5 8, then 6. Sorted, they must
    // hold each dated row exactly once, so overlapping months would show as duplicates and a gap
    // as a missing number. Text order suffices because the numbers have one digit.
    placed.sort();
    QCOMPARE(placed, QStringList({"0", "1", "2", "3", "5", "6", "7", "8"}));
    QCOMPARE(numbers(DateRangeCondition("日期", "2024-02")), QStringList({"1", "2", "7"}));
    QCOMPARE(numbers(DateCondition("日期", "2024-03-07")), QStringList({"8"}));
}

// Tag 1 stands for a tree of several fields, where values sit at level 2 below their field; tag 2
// stands for a tree of one field, with values at level 1. The third part of a pick has to match
// the tag, otherwise the node is taken for something other than a value.
void TestClassTree::treeFilter_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("ymd");
    QTest::addColumn<QStringList>("picks");   // "parent caption/caption/level", the last focused
    QTest::addColumn<QString>("expected");    // on a library
    // Rows the condition selects; -1: no condition; -2: none, or the server refuses the text.
    QTest::addColumn<int>("rows");

    for (const QString kind : {"sqlite", "postgres"}) {
        // Starts a row and fills in the kind, so the entries below only give the remaining
        // columns. It returns a pointer because a lambda without a stated return type returns by
        // value, and the stream operators need the row itself.
        const auto row = [&](const char *name) {
            return &(QTest::newRow(qPrintable(kind + ": " + name)) << kind);
        };
        *row("two values and a second field")
            << 1 << 0 << QStringList({"所在部门/销售部/2", "所在部门/技术部/2", "员工类别/正式/2"})
            << "([部门]='销售部' or [部门] = '技术部') and ([类别]='正式')" << 3;
        *row("one value") << 2 << 0 << QStringList({"所在部门/销售部/1"}) << "[部门]='销售部'" << 3;
        *row("apostrophe") << 2 << 0 << QStringList({"所在部门/财务'部/1"}) << "[部门]='财务''部'"
                           << 1;
        *row("number") << 2 << 0 << QStringList({"工资/5000/1"}) << "[工资]=5000" << 1;
        *row("number field, no number") << 2 << 0 << QStringList({"工资/5000' or 1=1/1"})
                                        << "[工资]='5000'' or 1=1'" << -2;
        *row("month") << 2 << 2 << QStringList({"入职日期/2005-02/1"})
                      << "(year(入职)=2005 and month(入职)=2)" << 2;
        *row("year") << 2 << 1 << QStringList({"入职日期/2005/1"}) << "(year(入职)=2005)" << 4;
        *row("two day nodes") << 2 << 0
                              << QStringList({"入职日期/2005-12-31/1", "入职日期/2005-02-28/1"})
                              << "(year(入职)=2005 and month(入职)=12 and day(入职)=31) or "
                                 "(year(入职)=2005 and month(入职)=2 and day(入职)=28)"
                              << 3;
        // The caption says how the node was grouped, whatever the split is now.
        *row("month node after a change to days")
            << 2 << 0 << QStringList({"入职日期/2005-02/1"})
            << "(year(入职)=2005 and month(入职)=2)" << 2;
        *row("age band") << 2 << 0 << QStringList({"出生日期/30岁以下/1"})
                         << QString("(%1 - year(出生) - case when month(出生) * 100 + day(出生) > %2"
                                    " then 1 else 0 end)<=30")
                                .arg(QDate::currentDate().year())
                                .arg(QDate::currentDate().month() * 100
                                     + QDate::currentDate().day())
                         << 3;
        *row("field node of a field tree is skipped")
            << 1 << 0 << QStringList({"全部/所在部门/1", "所在部门/技术部/2"}) << "[部门]='技术部'"
            << 2;
        *row("root among the picks") << 1 << 0 << QStringList({"/全部/0", "所在部门/技术部/2"})
                                     << "" << -1;
        *row("root focused") << 1 << 0 << QStringList({"所在部门/技术部/2", "/全部/0"}) << ""
                             << -1;
        *row("field the data set lacks") << 2 << 0 << QStringList({"无此字段/x/1"}) << "" << -1;
    }
}

void TestClassTree::treeFilter()
{
    QFETCH(QString, kind);
    QFETCH(int, tag);
    QFETCH(int, ymd);
    QFETCH(QStringList, picks);
    QFETCH(QString, expected);
    QFETCH(int, rows);
    TIQ_OPEN_FRESH(*m_env, kind);
    fillStaff(kind);
    // Decides how a date field is split: 0 by day, 1 by year, 2 by month. It has to be set before
    // TreeFilterOf runs.
    CurGroupYMD = quint8(ymd);
    // TreeFilterOf checks the picks against the fields of this data set, so it must be open; the
    // row with 无此字段 expects an empty condition.
    DataSet ds(Db::shared());
    ds.setSql("select * from 员工");
    ds.open();

    QList<TreePick> list;
    for (const QString &p : picks) {
        // "所在部门/销售部/2" becomes parent, caption and level. "/全部/0" has an empty first part, which
        // marks the root as a node without a parent.
        const QStringList parts = p.split(u'/');
        TreePick pick;
        pick.parentCaption = parts.at(0);
        pick.hasParent = !parts.at(0).isEmpty();
        pick.caption = parts.at(1);
        pick.level = parts.at(2).toInt();
        list << pick;
    }
    // The last pick counts as the focused node, and its level is passed separately from the list.
    const QString condition = TreeFilterOf(tag, list.last().level, list, &ds);
    // The exact text is compared on the library alone; on the server the selected rows decide.
    if (kind == "sqlite")
        QCOMPARE(condition, expected);
    if (rows == -1) {
        QCOMPARE(condition, QString());
        return;
    }
    QSqlQuery q(Db::sharedDb());
    // PostgreSQL refuses to compare an integer column with a text that is no number, while the
    // library simply finds nothing. Either a refusal or a count of 0 passes here.
    if (rows == -2 && kind != "sqlite") {
        QVERIFY(!q.exec("select count(*) from 员工 where " + condition) || !q.next()
                || q.value(0).toInt() == 0);
        return;
    }
    if (rows == -2)
        rows = 0;
    QVERIFY2(q.exec("select count(*) from 员工 where " + condition) && q.next(),
             qPrintable(condition + " " + q.lastError().text()));
    QCOMPARE(q.value(0).toInt(), rows);
    q.finish();

    // The same condition with its values bound selects the same rows and holds no value.
    QVariantMap binds;
    const QString bound = TreeFilterOf(tag, list.last().level, list, &ds, &binds);
    // With a map passed in, the values move into it and the text keeps placeholders, so a caption
    // such as 销售部 must not turn up in the text.
    for (const TreePick &pick : list)
        QVERIFY2(!bound.contains(pick.caption), qPrintable(bound));
    QSqlQuery b(Db::sharedDb());
    QVERIFY(b.prepare("select count(*) from 员工 where " + bound));
    // The map's keys are the placeholder names without the leading colon that bindValue() expects.
    for (auto it = binds.cbegin(); it != binds.cend(); ++it)
        b.bindValue(u':' + it.key(), it.value());
    QVERIFY2(b.exec() && b.next(), qPrintable(bound + " " + b.lastError().text()));
    QCOMPARE(b.value(0).toInt(), rows);
}

// ---- builders ----------------------------------------------------------------------------------

void TestClassTree::fieldTree()
{
    QFETCH(QString, kind);
    TIQ_OPEN_FRESH(*m_env, kind);
    fillStaff(kind);
    CurUserLevel = 0;
    CurAppDeptField = "部门";
    CurGroupYMD = 2;
    QTreeWidget tree;
    // The branches follow the order of the captions given. 不存在 matches no caption in the
    // dictionary and is left out, so five captions give four branches.
    BuildFieldValueTree(&tree, "员工", {"所在部门", "员工类别", "出生日期", "不存在", "职称"});
    // The tag marks the shape of the tree: 1 for several fields under a common root, 2 for one
    // field that is itself the root. The treeFilter rows use the same numbers.
    QCOMPARE(tree.property("Tag").toInt(), 1);
    QCOMPARE(CurAppGroupHints, QString("全部"));
    QCOMPARE(tree.topLevelItemCount(), 1);
    const QTreeWidgetItem *root = tree.topLevelItem(0);
    QCOMPARE(root->text(0), QString("全部"));
    QCOMPARE(captions(root), QStringList({"所在部门", "员工类别", "出生日期", "职称"}));
    // 正式 and 临时 occur in the table and get 4/11; 实习 comes from the value list alone and gets
    // 12/12.
    QCOMPARE(dump(childNamed(root, "员工类别")),
             QString("员工类别 0/0\n  正式 4/11\n  临时 4/11\n  实习 12/12\n"));
    // Age bands are no dates of the table: the branch is not split by date.
    QCOMPARE(captions(childNamed(root, "出生日期")),
             QStringList({"30岁以下", "30-50岁", "60岁以上"}));
    QVERIFY(!ClassTreeByDate);
    QCOMPARE(captions(childNamed(root, "所在部门")).size(), 3);

    // A department user never gets the department branch; the application filter narrows the
    // values.
    CurUserLevel = 2;
    CurAppFilter = "[部门]<>'技术部'";
    BuildFieldValueTree(&tree, "员工", {"所在部门", "职称"});
    // The tree has been rebuilt, so the root is fetched again; the earlier pointer belongs to the
    // previous content.
    root = tree.topLevelItem(0);
    QCOMPARE(captions(root), QStringList({"职称"}));
    // Leaving out 技术部 removes 王五 and 赵六, both 工程师, but 张三 in 销售部 still holds that title, so three
    // values remain.
    QCOMPARE(captions(root->child(0)), QStringList({"会计", "助理", "工程师"}));

    // The grid window's menu items for value lists and code tables.
    QVERIFY(GetRangeList(App));
    QVERIFY(!GetFromTables(App));
    QVERIFY(TestDb::exec("insert into usys_dict (TableName, EField, FromTable) values (?, ?, ?)",
                         {App, "职称", "职称表"}));
    // The answer changes from false to true with the one dictionary row that names a source table.
    QVERIFY(GetFromTables(App));
    QVERIFY(!GetRangeList("别的应用"));
}

void TestClassTree::fieldTreeByDate_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("ymd");
    QTest::addColumn<QStringList>("values");
    for (const QString kind : {"sqlite", "postgres"}) {
        // Six entry dates give five days, because 23:59 and 00:00 on 2005-12-31 fall into one
        // node. By month, the two February dates of 2005 also merge, which leaves four nodes; by
        // year there are three.
        QTest::newRow(qPrintable(kind + ": by day")) << kind << 0
            << QStringList({"2004-02-29", "2005-02-01", "2005-02-28", "2005-12-31", "2006-01-01"});
        QTest::newRow(qPrintable(kind + ": by year")) << kind << 1
            << QStringList({"2004", "2005", "2006"});
        QTest::newRow(qPrintable(kind + ": by month")) << kind << 2
            << QStringList({"2004-02", "2005-02", "2005-12", "2006-01"});
    }
}

void TestClassTree::fieldTreeByDate()
{
    QFETCH(QString, kind);
    QFETCH(int, ymd);
    QFETCH(QStringList, values);
    TIQ_OPEN_FRESH(*m_env, kind);
    fillStaff(kind);
    CurGroupYMD = quint8(ymd);
    QTreeWidget tree;
    BuildFieldValueTree(&tree, "员工", {"员工类别", "入职日期"});
    // Reports that a branch was split by date. The fieldTree test expects false for its tree,
    // whose birthday branch consists of age bands.
    QVERIFY(ClassTreeByDate);
    QTreeWidgetItem *dates = childNamed(tree.topLevelItem(0), "入职日期");
    // childNamed() may return null, so this check stands before the branch is used.
    QVERIFY(dates);
    QCOMPARE(captions(dates), values);
    QCOMPARE(dates->child(0)->data(0, TreeImageRole).toInt(), 4);
}

void TestClassTree::oneFieldTreeAndPickOrder()
{
    QCOMPARE(TestDb::openFreshLibrary(*m_env), QString());
    fillStaff("sqlite");
    DataSet ds(Db::shared());
    ds.setSql("select * from 员工");
    ds.open();

    QTreeWidget tree;
    // The default mode holds one selected node; the filter below needs two at once.
    tree.setSelectionMode(QAbstractItemView::ExtendedSelection);
    BuildFieldValueTree(&tree, "员工", {"所在部门"});
    QCOMPARE(tree.property("Tag").toInt(), 2);
    QCOMPARE(tree.topLevelItemCount(), 1);
    QTreeWidgetItem *field = tree.topLevelItem(0);
    QCOMPARE(field->text(0), QString("所在部门"));
    QCOMPARE(captions(field), QStringList({"技术部", "财务'部", "销售部"}));

    tree.setCurrentItem(field);
    // The field node is the root of a one-field tree and stands for all rows, hence no condition.
    QCOMPARE(BuildTreeFilter(&tree, &ds), QString());
    DataSource source(&ds);
    QVERIFY(DataSetHasField("部门", &source));
    QVERIFY(!DataSetHasField("无此字段", &source));
    QVERIFY(!DataSetHasField("部门", nullptr));

    // Picked last-to-first: the filter keeps the picking order.
    tree.setCurrentItem(field->child(2), 0, QItemSelectionModel::ClearAndSelect);
    tree.setCurrentItem(field->child(0), 0, QItemSelectionModel::Select);
    // Tree order would put 技术部 first. The first term is written without spaces around the equals
    // sign and the further ones with them, so the text also shows which pick came first.
    QCOMPARE(BuildTreeFilter(&tree, &ds), QString("[部门]='销售部' or [部门] = '技术部'"));

    // Rebuilding forgets the picks.
    BuildFieldValueTree(&tree, "员工", {"所在部门"});
    QVERIFY(SelectedNodesInOrder(&tree).isEmpty());
}

void TestClassTree::classTree()
{
    QFETCH(QString, kind);
    TIQ_OPEN_FRESH(*m_env, kind);
    fillStaff(kind);
    ShowNodeCounts = true;
    CurAppGroupHints = "";
    QTreeWidget tree;
    BuildClassTree(&tree, "员工", "类别", "部门", "职称");
    QCOMPARE(tree.topLevelItemCount(), 1);
    // Counts add up level by level: 6 = 2 + 4, and 正式 splits into 1 + 1 + 2. 实习 has no records; it
    // is appended after the values found in the table, with images 0/3 and no children.
    QCOMPARE(dump(tree), QString("全部(6) 0/0\n"
                                 "  临时(2) 4/11\n"
                                 "    技术部(1) 4/11\n"
                                 "      工程师(1) 4/11\n"
                                 "    销售部(1) 4/11\n"
                                 "      助理(1) 4/11\n"
                                 "  正式(4) 4/11\n"
                                 "    技术部(1) 4/11\n"
                                 "      工程师(1) 4/11\n"
                                 "    财务'部(1) 4/11\n"
                                 "      会计(1) 4/11\n"
                                 "    销售部(2) 4/11\n"
                                 "      助理(1) 4/11\n"
                                 "      工程师(1) 4/11\n"
                                 "  实习(0) 0/3\n"));
    // After the build the global holds the path to the last leaf that has records; the empty entry
    // 实习 does not change it. Its exact wording is checked on the library only.
    if (kind == "sqlite")
        QCOMPARE(CurFilterSQL, QString("where [类别]='正式' and [部门]='销售部' and [职称]='工程师'"));
    // The stored text already begins with "where" and is passed on as it is. It selects 张三 alone.
    QCOMPARE(CountRows("员工", "类别", CurFilterSQL), 1);

    // The application filter holds on every level: 赵六 was the only regular in 技术部.
    CurAppFilter = "[姓名]<>'赵六'";
    // An empty third field ends the tree at the department level, so the last path now has two
    // conditions and selects the two rows of 正式 in 销售部.
    BuildClassTree(&tree, "员工", "类别", "部门", "");
    const QTreeWidgetItem *regular = childNamed(tree.topLevelItem(0), "正式(3)");
    QVERIFY2(regular, qPrintable(dump(tree)));
    QCOMPARE(captions(regular), QStringList({"财务'部(1)", "销售部(2)"}));
    QCOMPARE(CountRows("员工", "类别", CurFilterSQL), 2);

    // Without counts no count is shown, and a value list entry keeps its plain caption.
    ShowNodeCounts = false;
    BuildClassTree(&tree, "员工", "类别", "", "");
    QCOMPARE(captions(tree.topLevelItem(0)), QStringList({"临时", "正式", "实习"}));

    QVERIFY_THROWS_EXCEPTION(std::exception, BuildClassTree(&tree, "无此表", "类别", "", ""));

    // A stored filter that is not one whole condition never reaches SQL: joined to the
    // builders' conditions it would reach rows outside it.
    CurAppFilter = "[姓名]='赵六') or (1=1";
    // Put between parentheses, this text would close them early and read ([姓名]='赵六') or (1=1),
    // which is true for all rows.
    QVERIFY_THROWS_EXCEPTION(DbError, BuildClassTree(&tree, "员工", "类别", "部门", ""));
    QVERIFY_THROWS_EXCEPTION(DbError, BuildValueTree(&tree, "员工", "部门"));
    // The field tree reacts differently to the same filter: instead of throwing it returns the
    // branch for 部门 without any values.
    int tag = 0;
    const QList<ClassNode> branches = FieldValueTreeNodes("员工", {"部门"}, &tag);
    QCOMPARE(branches.size(), 1);
    QVERIFY(branches.first().children.isEmpty());
}

void TestClassTree::valueTree()
{
    QFETCH(QString, kind);
    TIQ_OPEN_FRESH(*m_env, kind);
    fillStaff(kind);
    ShowNodeCounts = true;
    QTreeWidget tree;
    BuildValueTree(&tree, "员工", "部门");
    // Unlike in the class tree, plain values carry images 0/0 here, and the root shows the total.
    QCOMPARE(dump(tree), QString("全部(6) 0/0\n  技术部(2) 0/0\n  财务'部(1) 0/0\n  销售部(3) 0/0\n"));
    // A field with a value list shows its entries, counted.
    BuildValueTree(&tree, "员工", "类别");
    // Entries keep the order of the value list, the root has no total, and 实习 appears with a count
    // of 0.
    QCOMPARE(dump(tree), QString("全部 0/0\n  正式(4) 4/11\n  临时(2) 4/11\n  实习(0) 4/11\n"));

    // The existing entry must survive, since GetDistinctValues adds to the list; the empty
    // department counts as a value of its own.
    QStringList values = {"已有"};
    QVERIFY(TestDb::exec("insert into 员工 (姓名, 部门) values ('无部门', '')"));
    GetDistinctValues("员工", "部门", values);
    values.sort();
    QCOMPARE(values, QStringList({"", "已有", "技术部", "财务'部", "销售部"}));

    // A table whose name needs quoting is read in the second, quoted form.
    QVERIFY(TestDb::exec("create table " + Db::dialect().quoteName("老 员工") + " (部门 "
                         + Db::dialect().textType(20) + ")"));
    QVERIFY(TestDb::exec("insert into " + Db::dialect().quoteName("老 员工") + " values ('后勤部')"));
    BuildValueTree(&tree, "老 员工", "部门");
    QCOMPARE(dump(tree), QString("全部(1) 0/0\n  后勤部(1) 0/0\n"));
    QVERIFY_THROWS_EXCEPTION(std::exception, BuildValueTree(&tree, "无此表", "部门"));
}

// A probe that fails inside a save must not spoil the save's transaction on the server.
void TestClassTree::probesKeepTransaction()
{
    QFETCH(QString, kind);
    TIQ_OPEN_FRESH(*m_env, kind);
    fillStaff(kind);
    QVERIFY(Db::shared().beginTransaction());
    // PostgreSQL rejects further statements in a transaction once one has failed. The insert and
    // the commit below therefore succeed only if the failed probes left the transaction usable.
    QVERIFY(!TableHasColumn("无此列", "[员工]"));
    QVERIFY(TableHasColumn("姓名", "[员工]"));
    QVERIFY(IsDateField("入职", "员工"));
    QVERIFY(!IsDateField("工资", "员工"));
    // A missing column is an error for IsDateField, while TableHasColumn answers false. Both kinds
    // of failure happen before the insert.
    QVERIFY_THROWS_EXCEPTION(std::exception, IsDateField("无此列", "员工"));
    QVERIFY(TestDb::exec("insert into 员工 (姓名) values ('新人')"));
    QVERIFY(Db::shared().commitTransaction());
    // Counts after the commit, so the row has to have been saved and not merely accepted.
    QCOMPARE(CountRows("员工", "姓名", "where 姓名='新人'"), 1);
}

void TestClassTree::screenshots()
{
    QCOMPARE(TestDb::openFreshLibrary(*m_env), QString());
    fillStaff("sqlite");
    // The windows map image indexes to their own pictures; stand-ins from the style here.
    const auto paint = [](QTreeWidgetItem *item, auto &&self) -> void {
        const int image = item->data(0, TreeImageRole).toInt();
        const QStyle::StandardPixmap pm = image == 0    ? QStyle::SP_DirIcon
                                          : image == 12 ? QStyle::SP_FileLinkIcon
                                                        : QStyle::SP_FileIcon;
        item->setIcon(0, QApplication::style()->standardIcon(pm));
        for (int i = 0; i < item->childCount(); ++i)
            self(item->child(i), self);
    };
    // Icons are set before the tree is expanded and shown, so the picture contains them on all
    // levels.
    const auto shoot = [&](QTreeWidget &tree, const QString &file) {
        tree.setHeaderHidden(true);
        tree.resize(240, 420);
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            paint(tree.topLevelItem(i), paint);
        tree.expandAll();
        tree.show();
        QVERIFY(tree.grab().save(screenshotPath(file)));
    };

    CurGroupYMD = 2;
    QTreeWidget fields;
    BuildFieldValueTree(&fields, "员工", {"所在部门", "员工类别", "入职日期"});
    QVERIFY(ClassTreeByDate);
    shoot(fields, "classtree_fields.png");

    ShowNodeCounts = true;
    QTreeWidget values;
    BuildClassTree(&values, "员工", "类别", "部门", "职称");
    QCOMPARE(values.topLevelItem(0)->text(0), QString("全部(6)"));
    shoot(values, "classtree_values.png");
}

// Supplies main() with a QApplication, which the tree widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestClassTree)
#include "tst_classtree.moc"
