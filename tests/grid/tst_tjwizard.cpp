/*
 * Runs the statistics wizard against a small shop built by makeShop(), on SQLite and for some
 * tests also on PostgreSQL, and compares what it shows, charts, exports and prints with counts
 * worked out by hand. A test opens a fresh database in the environment made by init(), sets the
 * global user, builds the wizard and drives it through its widgets by object name. The helpers
 * click, choose and read back results as text lines. Expected messages and scripted dialogs have
 * to be registered before the action that raises them, because the action does not return until
 * they are answered. Hooks and globals are shared by the whole process, so cleanup() clears the
 * hooks before the environment goes.
 */
#include "core/AppServices.h"
#include "core/ClassTree.h"
#include "core/DataModule.h"
#include "core/Globals.h"
#include "core/GridState.h"
#include "core/GridWindowApi.h"
#include "core/ProgramSettings.h"
#include "core/UserAdmin.h"
#include "grid/GridInstall.h"
#include "grid/Query.h"
#include "grid/TJWizard.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/DbError.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/Statement.h"
#include "platform/office/OfficeFiles.h"
#include "platform/settings/ProfileFile.h"
#include "platform/text/Clock.h"
#include "platform/ui/GridPrinter.h"
#include "platform/ui/WorkProgress.h"
#include "grid/dbgrid.h"
#include "support/AppFixture.h"
#include "support/ModalScript.h"
#include "support/ProgressWatch.h"
#include "support/TemplateFixtures.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QPieSeries>
#include <QPieSlice>
#include <Q3DBars>
#include <QBar3DSeries>
#include <QBarDataProxy>
#include <QGuiApplication>
#include <QScreen>
#include <QStackedWidget>
#include <QWindow>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTabWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

using TestDb::exec;
using TestDb::scalar;

namespace {

// The application's title keys its dictionary entries, its wizard and its saved list width; the
// table name is used for the rows and in plain SQL.
const QString Title = QStringLiteral("礼品统计");
const QString Table = QStringLiteral("tj_goods");

// The shop's goods: 品牌 with a value list (A, B, C; C never used), an amount, a date-time 日期,
// a birth date with age ranges, an age with a caption in parentheses, a department, and a
// caption with a blank. Rows: two of A (one in 一部), one of B, two without a brand.
void makeShop()
{
    // PostgreSQL has no datetime type, so the column with a time of day is declared there as
    // timestamp. The hours matter: one record lies at 18:00 on the last day of the year.
    const bool pg = Db::shared().kind() == Db::Kind::PostgreSql;
    const QString moment = pg ? QStringLiteral("timestamp") : QStringLiteral("datetime");
    QVERIFY(AppFixture::makeApp(Title, Table,
                                {{QStringLiteral("品牌"), QStringLiteral("text:20")},
                                 {QStringLiteral("金额"), QStringLiteral("money")},
                                 {QStringLiteral("日期"), moment},
                                 {QStringLiteral("生日"), QStringLiteral("date")},
                                 {QStringLiteral("年龄"), QStringLiteral("integer")},
                                 {QStringLiteral("产地"), QStringLiteral("text:20")},
                                 {QStringLiteral("部门"), QStringLiteral("text:20")}}));
    // A failed QVERIFY inside a lambda or helper leaves just that function, not the test that
    // called it. The failure is still recorded, but the caller runs on with an incomplete shop.
    const auto row = [](const QVariant &brand, double amount, const QString &day,
                        const QString &birth, int age, const QString &dept) {
        QVERIFY(AppFixture::addRow(Table, {{QStringLiteral("品牌"), brand},
                                           {QStringLiteral("金额"), amount},
                                           {QStringLiteral("日期"), day},
                                           {QStringLiteral("生日"), birth},
                                           {QStringLiteral("年龄"), age},
                                           {QStringLiteral("产地"), QStringLiteral("广州")},
                                           {QStringLiteral("部门"), dept}}));
    };
    // A null of string type, so the brand is stored as NULL and not as an empty text. The two rows
    // that use it form the null group that the wizard shows as 未填.
    const QVariant none(QMetaType(QMetaType::QString));
    // The clock stands at 2024-06-15: ages 35, 30, 60, 17 and 29.
    row(QStringLiteral("A"), 10, QStringLiteral("2024-03-05 10:00:00"), QStringLiteral("1989-01-10"), 35, QStringLiteral("一部"));
    // Born on 15 June 1994, this person turns 30 on the very day of the test clock. The hour of
    // 18:00 also checks that a period ending on 31 December runs to the end of that day.
    row(QStringLiteral("A"), 20, QStringLiteral("2024-12-31 18:00:00"), QStringLiteral("1994-06-15"), 30, QStringLiteral("二部"));
    // The one record dated 2023: it tells a statistic for 2024 from one for all years, and at 60
    // it falls both in 35-60岁 and in 60岁以上.
    row(QStringLiteral("B"), 5, QStringLiteral("2023-12-01 09:00:00"), QStringLiteral("1964-06-01"), 60, QStringLiteral("二部"));
    row(none, 1, QStringLiteral("2024-03-20 08:00:00"), QStringLiteral("2007-01-01"), 17, QStringLiteral("一部"));
    // Born one day later than the 30-year-old above, so still 29 at the test clock. An age taken
    // from the years alone, 2024 - 1994 = 30, would put this row into the range 30岁 and make its
    // count 2.
    row(none, 2, QStringLiteral("2024-12-02 08:00:00"), QStringLiteral("1994-06-16"), 29, QStringLiteral("二部"));
    // Five fields get a dictionary entry with CountFlag 1. 日期 and 部门 get none, yet sums() finds
    // both in the box of fields to sum by, so that box does not depend on an entry.
    const auto dict = [](const QString &field, const QString &caption, const QString &type,
                         const QVariant &range, const QVariant &isDefine) {
        QVERIFY(AppFixture::addDict(Title, field, {{QStringLiteral("CField"), caption},
                                                   {QStringLiteral("CountFlag"), 1},
                                                   {QStringLiteral("type"), type},
                                                   {QStringLiteral("Range"), range},
                                                   {QStringLiteral("isDefine"), isDefine}}));
    };
    // The first line of the list is a prompt and not a value: counts() expects groups for A, B and
    // C and none for 列表选择....
    dict(QStringLiteral("品牌"), QStringLiteral("品牌"), QStringLiteral("字符"),
         QStringLiteral("列表选择...\r\nA\r\nB\r\nC"), 1);
    // The ranges share their ends on purpose. A person of 35 belongs to 18-35岁 and to 35-60岁, so
    // the counts of the ranges can add up to more than the number of records.
    dict(QStringLiteral("生日"), QStringLiteral("生日"), QStringLiteral("日期时间"),
         QStringLiteral("18岁以下\r\n18-35岁\r\n35-60岁\r\n60岁以上\r\n30岁"), QVariant());
    dict(QStringLiteral("年龄"), QStringLiteral("年龄(岁)"), QStringLiteral("数字"), QString(),
         QVariant());
    dict(QStringLiteral("产地"), QStringLiteral("产 地"), QStringLiteral("字符"), QString(),
         QVariant());
    dict(QStringLiteral("金额"), QStringLiteral("金额"), QStringLiteral("数字"), QString(),
         QVariant());
}

// The result as "first|second" lines (two columns), or "a|b|c" for three, sorted.
QStringList rows(const DataSet *ds, bool sorted = true)
{
    // An inactive data set gives an empty list, so a statement that failed to open shows up as a
    // failed comparison and not as a crash.
    QStringList out;
    if (!ds->active())
        return out;
    for (int r = 0; r < ds->recordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < ds->fieldCount(); ++c) {
            QString t = ds->cellValue(r, c).toString();
            // Numbers are written in one form, because the databases may hand back 5 or 5.00 for
            // the same sum; both become "5". QString::number keeps six significant digits, enough
            // for 202312, but 1234567 would turn into 1.23457e+06, so test data has to stay small.
            bool ok = false;
            const double d = t.toDouble(&ok);
            if (ok)
                t = QString::number(d);
            cells << t;
        }
        out << cells.join(u'|');
    }
    // Sorting makes the comparison independent of the order of the groups. A test of the order
    // itself passes false. The sort goes by character code, so "2024|30|A" comes before "2024|3|",
    // as 0 has a smaller code than the bar.
    if (sorted)
        out.sort();
    return out;
}

// Looks through the direct children of the first top-level item and gives the first with exactly
// this caption, or null when there is none. The tree needs its root item by then, since the root
// is used unchecked.
QTreeWidgetItem *node(TfrmTJWizard &w, const QString &caption)
{
    auto *tree = w.findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
    QTreeWidgetItem *root = tree->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i) {
        if (root->child(i)->text(0) == caption)
            return root->child(i);
    }
    return nullptr;
}

// Picks a statistics item as a user would. A caption that is not in the tree fails the test here
// and leaves the result as it was.
void click(TfrmTJWizard &w, const QString &caption)
{
    QTreeWidgetItem *item = node(w, caption);
    QVERIFY2(item, qPrintable(caption));
    auto *tree = w.findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
    tree->setCurrentItem(item);
    // Setting the current item does not emit itemClicked, which Qt sends for a real mouse click,
    // so it is sent by hand.
    Q_EMIT tree->itemClicked(item, 0);
}

// Chooses an entry by its full text. A missing entry is caught before index -1 could clear the
// box.
void chooseBox(TfrmTJWizard &w, const QString &name, const QString &text)
{
    auto *box = w.findChild<QComboBox *>(name);
    const int i = box->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    box->setCurrentIndex(i);
    // Qt emits activated for a choice by the user, not for setCurrentIndex(), so the signal has to
    // follow by hand, after the index is set so that a slot reading the box sees the new entry.
    Q_EMIT box->activated(i);
}

// Presses a button found by name. click() does nothing on a disabled button and toggles a
// checkable one, so the state before the call matters.
void clickButton(TfrmTJWizard &w, const QString &name)
{
    auto *b = w.findChild<QAbstractButton *>(name);
    QVERIFY2(b, qPrintable(name));
    b->click();
}

// Reads the work table tjtmp0, tjtmp1 and so on straight from the shared connection, as
// "range=count" pairs joined by commas. The wizard has to be alive and filled, since closing()
// shows that the table is gone after it.
QString rangeTable(int n)
{
    QStringList out;
    // The statement has no order by, so the text follows the order in which the database returns
    // the rows; the expected strings list the ranges as the dictionary does.
    QSqlQuery q = Db::run(Db::shared(), QStringLiteral("select 分类, 计数 from tjtmp")
                                            + QString::number(n));
    while (q.next())
        out << q.value(0).toString() + u'=' + q.value(1).toString();
    return out.join(u',');
}

} // namespace

// The statistics wizard: its statements on the library and on the server, its restrictions,
// its range tables, its charts and its outputs.
class TestTJWizard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this slot once before all tests, while init() and cleanup() run around each
    // test and each of its data rows.
    void initTestCase() { InstallGridWindow(); }
    void init();
    void cleanup();
    void counts_data();
    void counts();
    // Qt Test finds the data of a test by the slot name with _data added, so each test that runs
    // on both databases needs its own forwarding slot.
    void sums_data() { counts_data(); }
    void sums();
    void department_data() { counts_data(); }
    void department();
    void queryBuilder();
    void deptColumn();
    void rangeLines_data();
    void rangeLines();
    void dates_data() { counts_data(); }
    void dates();
    void badDates();
    void ownWorkTables();
    void closing();
    void charts();
    void crowdedPie();
    void bars3d();
    void tooManyCategories();
    void progress_data() { counts_data(); }
    void progress();
    void outputs();
    void outputsFollowTheRights_data();
    void outputsFollowTheRights();
    void fromGridWindow();
    void managerFromGridWindow();
    void fieldRights();
    void attachmentExtensionIsNoItem();

private:
    // Made in init() and released in cleanup(), so no database, recorded message or opened
    // document passes from one data row to the next.
    std::unique_ptr<TestEnv> m_env;
};

// The clock is fixed at noon on 15 June 2024, which the ages and the current year of the expected
// results rest on. Level 0 is the starting point without a department restriction; tests about
// rights set another level afterwards.
void TestTJWizard::init()
{
    m_env = std::make_unique<TestEnv>();
    Clock::set(QDateTime(QDate(2024, 6, 15), QTime(12, 0)));
    CurUserLevel = 0;
}

// Runs after failed tests too. The hooks are static and the lambdas given to them refer to local
// variables of the test, so they are emptied here before a later test could call into a finished
// one.
void TestTJWizard::cleanup()
{
    TfrmTJWizard::setQueryDialog({});
    TfrmTJWizard::setPrinterSetup({});
    setPrinterInstalledHook({});
    m_env.reset();
}

// The same checks run once on each database kind; a test fetches the kind and opens it before
// building its shop.
void TestTJWizard::counts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("library") << QStringLiteral("sqlite");
    QTest::newRow("server") << QStringLiteral("postgres");
}

// Checks how groups are completed and named: values of the list that do not occur, records without
// a value, and captions that are not plain identifiers.
void TestTJWizard::counts()
{
    QFETCH(QString, kind);
    TIQ_OPEN_FRESH(*m_env, kind);
    makeShop();
    TfrmTJWizard w(Title);
    // FormShow() is called directly, so the wizard computes its first statistic without a window
    // on the screen.
    w.FormShow();
    // The first item counts by brand: the null group gives way to "未填", the unused C shows 0.
    QCOMPARE(w.result()->field(0)->fieldName(), QStringLiteral("品牌"));
    // Two rows of A, one of B and two without a brand make up the five records. C comes from the
    // value list alone and therefore counts 0.
    QCOMPARE(rows(w.result()),
             QStringList({QStringLiteral("A|2"), QStringLiteral("B|1"), QStringLiteral("C|0"),
                          QStringLiteral("未填|2")}));
    // Without 未填 and 空值 only the groups that occur remain.
    w.findChild<QCheckBox *>(QStringLiteral("checkfill"))->click();
    w.findChild<QCheckBox *>(QStringLiteral("ISNull"))->click();
    // Both boxes are off by now, so the zero group C and the two unbranded records are left out
    // and 2 + 1 = 3 records remain counted.
    QCOMPARE(rows(w.result()), QStringList({QStringLiteral("A|2"), QStringLiteral("B|1")}));

    // A caption with parentheses names the column after the field; a caption with a blank is
    // a quoted alias and the statement runs.
    click(w, QStringLiteral("年龄(岁)"));
    QCOMPARE(w.result()->field(0)->fieldName(), QStringLiteral("年龄"));
    // The five people have five different ages, 35, 30, 60, 17 and 29, hence five groups.
    QCOMPARE(w.result()->recordCount(), 5);
    click(w, QStringLiteral("产 地"));
    // All five rows carry 广州, so a single group holds them all.
    QCOMPARE(rows(w.result()), QStringList({QStringLiteral("广州|5")}));
}

// Sums the amounts by month, by year together with brand, and by department, then checks that the
// exported sums are numbers with a money format.
void TestTJWizard::sums()
{
    QFETCH(QString, kind);
    TIQ_OPEN_FRESH(*m_env, kind);
    makeShop();
    TfrmTJWizard w(Title);
    w.show();
    click(w, QStringLiteral("金额"));
    // The months add up as 5 for December 2023, 10 + 1 = 11 for March 2024 and 20 + 2 = 22 for
    // December 2024. Adding year and month as numbers would give 2027 for March; sorting as text
    // would put 202412 before 20243.
    chooseBox(w, QStringLiteral("cmbGroupby"), QStringLiteral("日期"));
    // Year and month joined as text, not added as numbers, and listed in the order of the
    // dates (March before December), not of the text.
    QCOMPARE(rows(w.result(), false),
             QStringList({QStringLiteral("202312|5"), QStringLiteral("20243|11"),
                          QStringLiteral("202412|22")}));
    // Switches the date grouping from months to years. The second box then splits each year by
    // brand.
    clickButton(w, QStringLiteral("GroupDate_1"));
    chooseBox(w, QStringLiteral("cmbGroupby1"), QStringLiteral("品牌"));
    // The columns are year, sum and brand. For 2024, A has 10 + 20 = 30 and the unbranded rows 1 +
    // 2 = 3, with the brand left empty here and not replaced by 未填.
    QCOMPARE(rows(w.result()),
             QStringList({QStringLiteral("2023|5|B"), QStringLiteral("2024|30|A"),
                          QStringLiteral("2024|3|")}));
    // A plain field of the sum box sums by its values.
    chooseBox(w, QStringLiteral("cmbGroupby"), QStringLiteral("部门"));
    // 一部 has 10 + 1 = 11 and 二部 has 20 + 5 + 2 = 27, together the 38 of all amounts.
    QCOMPARE(rows(w.result()), QStringList({QStringLiteral("一部|11"), QStringLiteral("二部|27")}));

    // The workbook holds the sums of amounts as money.
    m_env->msgs().expect(QStringLiteral("是否确定要保存统计数据到Excel表格中?"), Msg::Yes);
    clickButton(w, QStringLiteral("btnExcel"));
    QCOMPARE(m_env->openedDocuments().size(), 1);
    const QString book = m_env->openedDocuments().first();
    // The workbook is read back from disk, so the check covers what was written. A cell's style is
    // an index into the list of formats.
    const auto cells = TemplateFixtures::sheetCells(book);
    const QStringList formats = TemplateFixtures::styleFormats(book);
    QCOMPARE(cells.value(QStringLiteral("B1")).value, QStringLiteral("求和"));
    for (const QString &ref : {QStringLiteral("B2"), QStringLiteral("B3")}) {
        const TemplateFixtures::SheetCell sum = cells.value(ref);
        QVERIFY2(sum.number, qPrintable(ref));
        // value() gives an empty text for an index outside the list, so a wrong style fails the
        // comparison and does not crash the test.
        QCOMPARE(formats.value(sum.style), QStringLiteral("#,##0.00"));
    }
}

// A level-2 user of 一部 may count two of the five records, A with 10 and the unbranded 1. The same
// counts are expected before, during and after a query.
void TestTJWizard::department()
{
    QFETCH(QString, kind);
    TIQ_OPEN_FRESH(*m_env, kind);
    makeShop();
    CurUserLevel = 2;
    CurUserGroup = QStringLiteral("一部");
    CurFilterSQL = QStringLiteral("1=1");   // overwritten by the department
    // Stands in for the query dialog: it puts a ready statement into the query and returns true as
    // if the user had confirmed.
    TfrmTJWizard::setQueryDialog([](QWidget *, DataSet &, DataSet &query) {
        // Without parentheses the "or" would bind weaker than the "and" of the department. The
        // unbranded record of 二部 would then slip in and 未填 would be 2 and not 1.
        query.setSql(QStringLiteral("select * from tj_goods where 品牌='A' Or 品牌 is null"));
        return true;
    });
    TfrmTJWizard w(Title);
    w.FormShow();
    const QStringList own = {QStringLiteral("A|1"), QStringLiteral("B|0"), QStringLiteral("C|0"),
                             QStringLiteral("未填|1")};
    QCOMPARE(rows(w.result()), own);
    // The range tables count his department's records too (ages 35 and 17).
    QCOMPARE(rangeTable(0), QStringLiteral("18岁以下=1,18-35岁=1,35-60岁=1,60岁以上=0,30岁=0"));
    // An "or" in the query does not reach past the department.
    w.findChild<QToolButton *>(QStringLiteral("btnQuery"))->setChecked(true);
    // The condition, A or no brand, fits both records of 一部, so a correctly joined query changes
    // nothing.
    QCOMPARE(rows(w.result()), own);
    w.findChild<QToolButton *>(QStringLiteral("btnQuery"))->setChecked(false);
    QCOMPARE(rows(w.result()), own);
}

// The wizard's 查询 is the query builder: its condition narrows the statistics and never
// reaches past the department, also when edited to "1=1 or 1=1".
void TestTJWizard::queryBuilder()
{
    // Does with the real query dialog what department() does with a replacement.
    TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
    makeShop();
    CurUserLevel = 2;
    CurUserGroup = QStringLiteral("一部");
    // cleanup() empties the query dialog hook after each earlier test, so the installation made in
    // initTestCase() is repeated here.
    InstallGridWindow();
    TfrmTJWizard w(Title);
    w.FormShow();
    // The counts without a query serve as the yardstick for the first one: A|1, B|0, C|0 and 未填|1.
    const QStringList own = rows(w.result());
    // The script answers the dialogs while they are open. The two steps are meant for two openings
    // in this order, one for each time btnQuery is checked.
    ModalScript script;
    script.on<TfrmQuery>("edited memo", [](TfrmQuery *q) {
        q->SpeedButton1Click();
        // A condition that is true for every record: if its "or" escaped from the department, A
        // would count 2 and B 1.
        q->findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))
            ->setPlainText(QStringLiteral("1=1 or 1=1"));
        q->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
    });
    script.on<TfrmQuery>("one brand", [](TfrmQuery *q) {
        q->Button5Click();
        q->findChild<QPlainTextEdit *>(QStringLiteral("Memo1"))
            ->setPlainText(QStringLiteral("[品牌]='A'"));
        q->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
    });
    auto *query = w.findChild<QToolButton *>(QStringLiteral("btnQuery"));
    query->setChecked(true);
    QCOMPARE(rows(w.result()), own);
    // Checking a button that is already checked emits nothing, so it has to be released before the
    // dialog can open a second time.
    query->setChecked(false);
    query->setChecked(true);
    // A check that fails inside the script's handler leaves just the handler, so its failures are
    // collected and looked at before the result.
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join(u'\n')));
    // The condition on A drops the unbranded record and 未填 with it, while B and C stay with 0
    // because they stand in the value list. The second A belongs to 二部 and is still not counted.
    QCOMPARE(rows(w.result()).join(u';'), QStringLiteral("A|1;B|0;C|0"));
}

// Tests the restriction as text, without a wizard. Levels 3 and 1 treat a filter handed in
// differently, and a table without the department column is treated apart from one with it.
void TestTJWizard::deptColumn()
{
    TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
    QVERIFY(AppFixture::makeApp(QStringLiteral("客户"), QStringLiteral("kh"),
                                {{QStringLiteral("名称"), QStringLiteral("text:20")},
                                 {QStringLiteral("所属部门"), QStringLiteral("text:20")}}));
    QVERIFY(exec(QStringLiteral("create table nodept (名称 varchar(20))")));
    CurUserLevel = 3;
    // The quote in the group name has to be doubled inside the SQL text; a single one would end
    // the literal early.
    CurUserGroup = QStringLiteral("O'一部");
    CurAppDeptField = QStringLiteral("所属部门");
    const QString own = StatWizard::LevelFilter(QStringLiteral("kh"), QString());
    QVERIFY2(own.contains(QStringLiteral("所属部门")), qPrintable(own));
    // Running the condition shows that it is valid SQL for this table and not just the expected
    // text.
    QVERIFY(exec(QStringLiteral("select * from kh where ") + own));
    // At level 3 the filter x=1 is not carried over, and with no department column to restrict by,
    // the result is empty. At level 1 the same call below gives x=1 back.
    QCOMPARE(StatWizard::LevelFilter(QStringLiteral("nodept"), QStringLiteral("x=1")), QString());
    // A manager counts his department on every route: the grid window hands over its filter
    // alone, the main window its filter with the department already in it.
    CurUserLevel = 1;
    // Both parts stand in parentheses, so an "or" in the filter handed in stays on its own side of
    // the "and".
    QCOMPARE(StatWizard::LevelFilter(QStringLiteral("kh"), QStringLiteral("x=1")),
             QStringLiteral("(x=1) and (所属部门='O''一部')"));
    QCOMPARE(StatWizard::LevelFilter(QStringLiteral("kh"), QString()),
             QStringLiteral("所属部门='O''一部'"));
    // A filter that already ends in the department condition comes back unchanged, so passing
    // through twice does not nest it.
    QCOMPARE(StatWizard::LevelFilter(QStringLiteral("kh"),
                                     QStringLiteral("(x=1) and (所属部门='O''一部')")),
             QStringLiteral("(x=1) and (所属部门='O''一部')"));
    QCOMPARE(StatWizard::LevelFilter(QStringLiteral("nodept"), QStringLiteral("x=1")),
             QStringLiteral("x=1"));
    // Without a configured department field the table is not restricted even though it has such a
    // column.
    CurAppDeptField.clear();
    QCOMPARE(StatWizard::LevelFilter(QStringLiteral("kh"), QStringLiteral("x=1")),
             QStringLiteral("x=1"));
}

// Each row gives a line as a user writes it, ages that have to be inside and neighbours that have
// to be outside. The numbers named in a line count as inside, so 18岁以下 takes 18 and refuses 19.
void TestTJWizard::rangeLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QList<int>>("in");
    QTest::addColumn<QList<int>>("out");
    QTest::newRow("plain") << "30" << QList<int>{30} << QList<int>{0, 29, 31};
    QTest::newRow("unit") << "30岁" << QList<int>{30} << QList<int>{0, 29, 31};
    // Both ends belong to the range: 18 and 35 are in, 17 and 36 are out.
    QTest::newRow("between") << "18-35岁" << QList<int>{18, 35} << QList<int>{17, 36};
    QTest::newRow("units both") << "20岁-30岁" << QList<int>{20, 30} << QList<int>{19, 31};
    QTest::newRow("at most") << "18岁以下" << QList<int>{0, 18} << QList<int>{19};
    QTest::newRow("at least") << "60岁以上" << QList<int>{60, 99} << QList<int>{59};
    // The unit is not tied to 岁; 年 is read the same way.
    QTest::newRow("years") << "5年以上" << QList<int>{5} << QList<int>{4};
}

// Parses the line once and asks it about each age. The failing age is printed, as the data row
// names just the line.
void TestTJWizard::rangeLines()
{
    QFETCH(QString, line);
    QFETCH(QList<int>, in);
    QFETCH(QList<int>, out);
    const RangeLine r = ParseRangeLine(line);
    for (int age : in)
        QVERIFY2(r.holds(age), qPrintable(QString::number(age)));
    for (int age : out)
        QVERIFY2(!r.holds(age), qPrintable(QString::number(age)));
}

// Checks ages taken from birth dates and the periods that limit a statistic. The range counts add
// up to 8 for five people: 35 is in two ranges, 30 in two and 60 in two.
void TestTJWizard::dates()
{
    QFETCH(QString, kind);
    TIQ_OPEN_FRESH(*m_env, kind);
    makeShop();
    TfrmTJWizard w(Title);
    w.show();
    // Ages at the set clock: 35 (and 60) in both neighbouring ranges, "30岁" exactly 30, 60 at least.
    QCOMPARE(rangeTable(0), QStringLiteral("18岁以下=1,18-35岁=3,35-60岁=2,60岁以上=1,30岁=1"));
    click(w, QStringLiteral("生日"));
    // Grouping by ranges names the column after the field with 分类 added, unlike the plain items,
    // whose column carries the field name.
    QCOMPARE(w.result()->field(0)->fieldName(), QStringLiteral("生日分类"));
    // One record for each of the five range lines in the dictionary. That the shop also has five
    // people is a coincidence.
    QCOMPARE(w.result()->recordCount(), 5);
    // The class tree's node "30岁" selects the same person.
    QCOMPARE(scalar(QStringLiteral("select count(*) from tj_goods where ")
                    + AgeCondition(QStringLiteral("生日"), QStringLiteral("30岁")))
                 .toInt(),
             1);

    // 本年度 on 日期: the record of 31 December at 18:00 is in.
    click(w, QStringLiteral("品牌"));
    // The period needs a date field to apply to, so the field is chosen before the kind of period.
    chooseBox(w, QStringLiteral("cmbDateField"), QStringLiteral("日期"));
    clickButton(w, QStringLiteral("DateKind_0"));
    // The current year is 2024 by the test clock. It leaves out B, dated December 2023, whose
    // group stays with 0.
    QCOMPARE(rows(w.result()),
             QStringList({QStringLiteral("A|2"), QStringLiteral("B|0"), QStringLiteral("C|0"),
                          QStringLiteral("未填|2")}));
    // A range of days, the last one to its end.
    clickButton(w, QStringLiteral("DateKind_1"));
    w.findChild<QDateEdit *>(QStringLiteral("DateFrom"))->setDate(QDate(2024, 12, 1));
    w.findChild<QDateEdit *>(QStringLiteral("DateTo"))->setDate(QDate(2024, 12, 31));
    clickButton(w, QStringLiteral("btnRangeRun"));
    QCOMPARE(rows(w.result()),
             QStringList({QStringLiteral("A|1"), QStringLiteral("B|0"), QStringLiteral("C|0"),
                          QStringLiteral("未填|2")}));
    // A chosen year.
    clickButton(w, QStringLiteral("DateKind_3"));
    auto *year = w.findChild<QComboBox *>(QStringLiteral("cmbYear"));
    year->setCurrentText(QStringLiteral("2023"));
    // Setting the text does not emit editingFinished, which Qt sends on Enter or when the focus
    // leaves, so it is sent by hand. lineEdit() exists because the box is editable.
    Q_EMIT year->lineEdit()->editingFinished();
    // The sorted list starts with A, whose records are both from 2024; B has the one record of
    // 2023.
    QCOMPARE(rows(w.result()).first(), QStringLiteral("A|0"));
    QVERIFY(rows(w.result()).contains(QStringLiteral("B|1")));
}

// A refused period has to leave the last result standing, so the rows are compared before and
// after.
void TestTJWizard::badDates()
{
    TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
    makeShop();
    TfrmTJWizard w(Title);
    w.show();
    clickButton(w, QStringLiteral("DateKind_1"));
    // Taken after switching to the range kind, so that the comparison concerns the run with the
    // wrong dates and not the switch.
    const QStringList before = rows(w.result());
    w.findChild<QDateEdit *>(QStringLiteral("DateFrom"))->setDate(QDate(2024, 6, 2));
    // The end lies one day before the start, 1 June against 2 June, the smallest reversed range.
    w.findChild<QDateEdit *>(QStringLiteral("DateTo"))->setDate(QDate(2024, 6, 1));
    m_env->msgs().expect(QStringLiteral("输入日期范围错误！"));
    clickButton(w, QStringLiteral("btnRangeRun"));
    QCOMPARE(rows(w.result()), before);

    clickButton(w, QStringLiteral("DateKind_3"));
    auto *year = w.findChild<QComboBox *>(QStringLiteral("cmbYear"));
    const QStringList yearRows = rows(w.result());
    m_env->msgs().expect(QStringLiteral("输入日期值错误！"));
    year->setCurrentText(QStringLiteral("2099"));
    Q_EMIT year->lineEdit()->editingFinished();
    year->setCurrentText(QStringLiteral("abc"));
    Q_EMIT year->lineEdit()->editingFinished();
    QCOMPARE(rows(w.result()), yearRows);
    QVERIFY(m_env->msgs().pending().isEmpty());
    QCOMPARE(m_env->msgs().messages().size(), 2);
    QCOMPARE(m_env->msgs().messages().at(0).icon, Msg::Icon::Error);
    QCOMPARE(m_env->msgs().messages().at(0).caption, QStringLiteral("系统提示"));
}

// Two tills may hold the wizard open at the same time, so its work tables must belong to one
// connection. This uses a second connection to the same server database.
void TestTJWizard::ownWorkTables()
{
    TIQ_REQUIRE_POSTGRES();
    TIQ_OPEN_FRESH(*m_env, QStringLiteral("postgres"));
    makeShop();
    Db::Connection other(QStringLiteral("tjwizard_other"));
    const QString dbName = Db::shared().target().database;
    QVERIFY(other.open(TestDb::postgresTarget(dbName)));
    TfrmTJWizard w(Title);
    w.FormShow();
    // The other till sees neither this one's result nor its range table.
    QVERIFY_THROWS_EXCEPTION(DbError, Db::run(other, QStringLiteral("select * from TJTmp")));
    // The same table name can be used in the second session as well, because PostgreSQL keeps
    // temporary tables apart for each session.
    Db::run(other, QStringLiteral("create temp table TJTmp (x integer)"));
    QVERIFY(w.result()->recordCount() > 0);
}

// Checks what the wizard leaves behind: its column width in the settings, and no work tables.
void TestTJWizard::closing()
{
    TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
    makeShop();
    {
        TfrmTJWizard w(Title);
        w.resize(1000, 700);
        w.show();
        // scalar() gives an invalid value when the statement fails, so a valid one proves that the
        // table exists, and the negated checks at the end that it is gone.
        QVERIFY(scalar(QStringLiteral("select count(*) from TJTmp")).isValid());
        w.close();
        // The default of 0 fails the check, so a width that was not saved at all is noticed.
        QVERIFY(ShopIni().readInteger(QStringLiteral("统计列表宽度"), Title, 0) >= 10);
    }
    QVERIFY(!scalar(QStringLiteral("select count(*) from TJTmp")).isValid());
    // By now the wizard has been closed and destroyed, as the inner block has ended; both the
    // result table and the first range table have to be gone.
    QVERIFY(!scalar(QStringLiteral("select count(*) from tjtmp0")).isValid());
}

// Checks the pie of the small shop, where the legend can be switched off, and saves pictures of
// the bar, pie and table pages.
void TestTJWizard::charts()
{
    TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
    makeShop();
    TfrmTJWizard w(Title);
    w.resize(1400, 900);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.grab().save(screenshotPath(QStringLiteral("tjwizard_bar.png")));
    auto *style = w.findChild<QComboBox *>(QStringLiteral("combStyle"));
    QCOMPARE(style->currentText(), QStringLiteral("总数标签与百分比"));
    clickButton(w, QStringLiteral("RadioGroup1_1"));
    w.findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(false);
    auto *pie = w.findChild<QChartView *>(QStringLiteral("DBChart2"));
    // The cast is unchecked, so the first series of this chart has to be the pie; first() also
    // needs the list not to be empty.
    auto *series = static_cast<QPieSeries *>(pie->chart()->series().first());
    QStringList labels;
    for (QPieSlice *s : series->slices())
        labels << s->label();
    // A has 2 of 5 records, which is 40.0%, followed by the total of 5 as the chosen label style
    // asks.
    QVERIFY2(labels.contains(QStringLiteral("A 40.0% / 5")), qPrintable(labels.join(u',')));
    for (QLegendMarker *m : pie->chart()->legend()->markers(series))
        QVERIFY(!m->isVisible());
    QCOMPARE(pie->chart()->title(), QStringLiteral("品牌"));
    w.grab().save(screenshotPath(QStringLiteral("tjwizard_pie.png")));
    w.findChild<QTabWidget *>(QStringLiteral("PageControl1"))->setCurrentIndex(1);
    w.grab().save(screenshotPath(QStringLiteral("tjwizard_table.png")));
}

// Twelve brands, two of them thin: every label stands outside on its leader line, the thin ones
// leave theirs to the legend, which stays beside the pie even with 分类 off.
void TestTJWizard::crowdedPie()
{
    // Ten further brands with ten records each are added to the shop's five, which makes 105
    // records.
    TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
    makeShop();
    for (int i = 0; i < 10; ++i)
        for (int n = 0; n < 10; ++n)
            QVERIFY(AppFixture::addRow(Table, {{QStringLiteral("品牌"), QStringLiteral("P%1").arg(i)},
                                               {QStringLiteral("金额"), 1}}));
    TfrmTJWizard w(Title);
    w.resize(1400, 900);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    clickButton(w, QStringLiteral("RadioGroup1_1"));
    w.findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(false);
    auto *pie = w.findChild<QChartView *>(QStringLiteral("DBChart2"));
    auto *series = static_cast<QPieSeries *>(pie->chart()->series().first());
    // P0 to P9 with A and B give twelve slices; the test leaves open whether the unused C and the
    // unbranded group get one.
    QVERIFY(series->count() >= 12);
    QStringList shown;
    for (QPieSlice *s : series->slices()) {
        // The position is checked for hidden labels too, while the caption is collected for the
        // visible ones.
        QCOMPARE(s->labelPosition(), QPieSlice::LabelOutside);
        if (s->isLabelVisible())
            shown << s->property("caption").toString();
    }
    // A (2 of 105), B (1) and the blank brand (2) are thin; P0 ... P9 have ten each.
    QVERIFY2(!shown.contains(QStringLiteral("B")), qPrintable(shown.join(u',')));
    QVERIFY(shown.contains(QStringLiteral("P0")));
    QCOMPARE(pie->chart()->legend()->alignment(), Qt::AlignRight);
    for (QLegendMarker *m : pie->chart()->legend()->markers(series))
        QVERIFY(m->isVisible());
    w.grab().save(screenshotPath(QStringLiteral("tjwizard_crowded_pie.png")));
}

// "3D" ticked draws the bars in three dimensions where OpenGL is there (under X: xvfb-run),
// and flat otherwise; unticked they are flat.
void TestTJWizard::bars3d()
{
    // Checks which of the two bar views the stack shows, before and after the box is unticked.
    TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
    makeShop();
    TfrmTJWizard w(Title);
    w.resize(1400, 900);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *box = w.findChild<QCheckBox *>(QStringLiteral("CheckBox2"));
    auto *flat = w.findChild<QChartView *>(QStringLiteral("DBChart1"));
    auto *stack = qobject_cast<QStackedWidget *>(flat->parentWidget());
    QVERIFY(stack);
    // Ticked from the start: the first chart is already three-dimensional.
    QVERIFY(box->isChecked());
    auto *view = w.findChild<QWidget *>(QStringLiteral("DBChart3D"));
    // The 3D view is missing where it could not be made. The flat chart must then be the visible
    // one, and that is checked before the rest is skipped.
    if (!view) {
        QCOMPARE(stack->currentWidget(), flat);
        QSKIP("no OpenGL here: the bars stay flat");
    }
    QCOMPARE(stack->currentWidget(), view);
    QBar3DSeries *series = nullptr;
    // Q3DBars is a QWindow and not a widget, so it is looked for among the windows of the
    // application. Charts without a series are passed over, since first() on an empty list is not
    // allowed.
    for (QWindow *win : QGuiApplication::allWindows())
        if (auto *g = qobject_cast<Q3DBars *>(win); g && !g->seriesList().isEmpty())
            series = g->seriesList().first();
    QVERIFY(series);
    QCOMPARE(series->dataProxy()->rowCount(), 1);
    // One row of bars with a column for each group of the result, also for those that count 0.
    QCOMPARE(series->dataProxy()->columnLabels().size(), w.result()->recordCount());
    QTest::qWait(200);
    if (QScreen *screen = w.screen())
        screen->grabWindow(w.winId()).save(screenshotPath(QStringLiteral("tjwizard_bars3d.png")));
    box->setChecked(false);
    QCOMPARE(stack->currentWidget(), flat);
}

// 501 brands: the table shows them all, the charts stay empty and the shopkeeper is told.
void TestTJWizard::tooManyCategories()
{
    TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
    makeShop();
    for (int i = 0; i < 501; ++i)
        QVERIFY(AppFixture::addRow(Table, {{QStringLiteral("品牌"), QStringLiteral("B%1").arg(i)},
                                           {QStringLiteral("金额"), 1}}));
    // Registered before the wizard is built, because its first statistic already raises the
    // message on show.
    m_env->msgs().expect(QStringLiteral("当前的结果不能做统计图表,请重新选择统计条件!"));
    TfrmTJWizard w(Title);
    w.show();
    // The added brands B0 to B500 come on top of the shop's own groups, so the table has more than
    // 501 records.
    QVERIFY(w.result()->recordCount() > 501);
    auto *pie = w.findChild<QChartView *>(QStringLiteral("DBChart2"));
    auto *series = static_cast<QPieSeries *>(pie->chart()->series().first());
    // The series is still there but holds no slices.
    QCOMPARE(series->count(), 0);
}

// Statistics over many records: the age ranges follow the records read, and the window is up
// before the grouping statement, since nothing could bring it up while that runs.
void TestTJWizard::progress()
{
    QFETCH(QString, kind);
    TIQ_OPEN_FRESH(*m_env, kind);
    makeShop();
    // The added people were born on 1 January 2000 and are 24 at the test clock, so all of them
    // fall into 18-35岁. Together with the shop there are 305 records.
    for (int i = 0; i < 300; ++i)
        QVERIFY(AppFixture::addRow(Table, {{QStringLiteral("品牌"), QStringLiteral("B")},
                                           {QStringLiteral("金额"), 1},
                                           {QStringLiteral("生日"), QStringLiteral("2000-01-01")}}));
    const int showAfter = WorkProgress::showAfter();
    // With a delay of 0 the progress window comes up at once and the test does not depend on the
    // speed of the machine.
    WorkProgress::setShowAfter(0);
    // The delay is one setting for the whole process. The guard puts it back also when a failed
    // check leaves the test early.
    const auto restore = qScopeGuard([showAfter] { WorkProgress::setShowAfter(showAfter); });
    TfrmTJWizard w(Title);
    bool upBeforeResult = false;
    // BeforeOpen runs right before the grouping statement, so a progress window found here was up
    // before the database began the work.
    w.result()->BeforeOpen = [&](DataSet &) { upBeforeResult = ProgressWatch::anyLeft(); };
    {
        ProgressWatch watch(false);
        w.show();
        QVERIFY(watch.shown());
        // The upper end is the number of records read for the age ranges, 5 + 300.
        QCOMPARE(watch.maximum(), 305);
        QCOMPARE(watch.label(), QStringLiteral("正在统计数据"));
    }
    QVERIFY(upBeforeResult);
    QVERIFY(!ProgressWatch::anyLeft());
    QCOMPARE(rows(w.result()),
             QStringList({QStringLiteral("A|2"), QStringLiteral("B|301"), QStringLiteral("C|0"),
                          QStringLiteral("未填|2")}));
    click(w, QStringLiteral("生日"));
    // The 300 added people and the shop's 35, 30 and 29 make 303.
    QVERIFY2(rows(w.result()).contains(QStringLiteral("18-35岁|303")),
             qPrintable(rows(w.result()).join('\n')));

    // The workbook of the result: stopped, nothing is written or opened; left alone, it is.
    for (const bool cancel : {true, false}) {
        ProgressWatch watch(cancel);
        m_env->msgs().expect(QStringLiteral("是否确定要保存统计数据到Excel表格中?"), Msg::Yes);
        clickButton(w, QStringLiteral("btnExcel"));
        QVERIFY(watch.shown());
        QCOMPARE(watch.label(), QStringLiteral("正在导出数据"));
        QCOMPARE(m_env->openedDocuments().size(), cancel ? 0 : 1);
    }
    QVERIFY(!ProgressWatch::anyLeft());
    QVERIFY(m_env->msgs().pending().isEmpty());
}

// Takes the chart and the result through saving, Excel and printing, with the refusals before the
// successes so that a leftover file or document would be noticed.
void TestTJWizard::outputs()
{
    TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
    makeShop();
    TfrmTJWizard w(Title);
    w.resize(1000, 700);
    w.show();
    // 保存: ".bmp" is added and the file is a bitmap.
    const QString base = m_env->path(QStringLiteral("a"));
    QVERIFY(w.SaveChart(base));
    QFile bmp(base + QStringLiteral(".bmp"));
    QVERIFY(bmp.open(QIODevice::ReadOnly));
    // A bitmap file starts with the letters BM, so this checks the content and not just the added
    // extension.
    QCOMPARE(bmp.read(2), QByteArray("BM"));
    m_env->msgs().expect(QStringLiteral("不能保存图片文件"));
    // The folder does not exist, so writing fails. The wizard reports it and returns false.
    QVERIFY(!w.SaveChart(m_env->path(QStringLiteral("no/such/b.bmp"))));

    // Excel: No does nothing; Yes writes the rows and asks the desktop to open them.
    m_env->msgs().expect(QStringLiteral("是否确定要保存统计数据到Excel表格中?"), Msg::No);
    clickButton(w, QStringLiteral("btnExcel"));
    QVERIFY(m_env->openedDocuments().isEmpty());
    m_env->msgs().expect(QStringLiteral("是否确定要保存统计数据到Excel表格中?"), Msg::Yes);
    clickButton(w, QStringLiteral("btnExcel"));
    QCOMPARE(m_env->openedDocuments().size(), 1);
    QVERIFY(m_env->openedDocuments().first().endsWith(QStringLiteral(".xlsx")));
    QVERIFY(QFile(m_env->openedDocuments().first()).size() > 0);

    // 打印: without a printer the message and nothing printed; with one, the chart as a PDF.
    setPrinterInstalledHook([] { return false; });
    m_env->msgs().expect(QStringLiteral("是否确定要打印?"), Msg::Yes);
    // The question comes before the check for a printer, so two messages are expected in this
    // order.
    m_env->msgs().expect(QStringLiteral("没有安装打印机"));
    bool printed = false;
    const QString pdf = m_env->path(QStringLiteral("chart.pdf"));
    // Stands in for the printer dialog and sends the page to a PDF file, so no real printer is
    // needed. It also records that printing got as far as this.
    TfrmTJWizard::setPrinterSetup([&](QWidget *, QPrinter &p) {
        printed = true;
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    });
    clickButton(w, QStringLiteral("btnPrint"));
    // Without a printer the setup is not even asked, although the user said yes.
    QVERIFY(!printed);
    setPrinterInstalledHook([] { return true; });
    m_env->msgs().expect(QStringLiteral("是否确定要打印?"), Msg::Yes);
    clickButton(w, QStringLiteral("btnPrint"));
    QVERIFY(printed);
    QVERIFY(QFile(pdf).size() > 1000);
}

// One right is missing in each row while the other is given, so a check of the wrong right would
// be noticed.
void TestTJWizard::outputsFollowTheRights_data()
{
    QTest::addColumn<bool>("print");
    QTest::addColumn<bool>("exporting");
    QTest::newRow("print 0") << false << true;
    QTest::newRow("export 0") << true << false;
}

// A level-3 user opens the statistics from the grid window's 统计: 打印 is greyed without the
// print right, Excel and 保存 without the export right, and each of them, reached past its
// button, says why and prints or writes nothing.
void TestTJWizard::outputsFollowTheRights()
{
    QFETCH(bool, print);
    QFETCH(bool, exporting);
    TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
    makeShop();
    LoggedIn = true;
    CurUserName = QStringLiteral("张三");
    CurUserLevel = 3;
    // The last two of the six rights are print and export. They are stored for the current
    // application before the grid window opens.
    QVERIFY(UserFixture::addRights(CurUserName, CurAppID.toInt(),
                                   {false, false, true, false, print, exporting}));
    // With a printer reported as installed, a refusal to print can come from the missing right
    // alone.
    setPrinterInstalledHook([] { return true; });
    bool printed = false;
    TfrmTJWizard::setPrinterSetup([&](QWidget *, QPrinter &) {
        printed = true;
        return false;
    });
    OpenTableWindow(Table, Title, QString());
    auto *grid = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
    QVERIFY(grid);
    // The files in the home folder are listed before the attempt and compared afterwards, so a
    // document written under an unforeseen name is noticed too.
    const QStringList before = QDir(m_env->home()).entryList(QDir::Files);
    const QString picture = m_env->path(QStringLiteral("chart.bmp"));
    MsgRecorder &msgs = m_env->msgs();
    ModalScript script;
    script.on<TfrmTJWizard>(QStringLiteral("every output, then close"), [&](TfrmTJWizard *w) {
        const auto enabled = [w](const char *name) {
            return w->findChild<QAbstractButton *>(QLatin1String(name))->isEnabled();
        };
        QCOMPARE(enabled("btnPrint"), print);
        QCOMPARE(enabled("btnExcel"), exporting);
        QCOMPARE(enabled("btnSave"), exporting);
        if (!print) {
            msgs.expect(QStringLiteral("您没有打印的权限，不能打印!"));
            // Calls the method directly, because a click on the greyed button would do nothing and
            // would not test the check inside.
            w->PrintChart();
        } else {
            const QString refusal = QStringLiteral("您没有导出的权限，不能导出数据!");
            msgs.expect(refusal);
            w->ExportExcel();
            msgs.expect(refusal);
            QVERIFY(!w->SaveChart(picture));
        }
        QVERIFY(clickButton(w, QStringLiteral("关闭")));
    });
    // The trigger returns after the script has closed the wizard, so everything the handler did
    // can be checked right behind it.
    grid->findChild<QAction *>(QStringLiteral("btnStat1"))->trigger();
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join(u'\n')));
    QVERIFY2(msgs.pending().isEmpty(), qPrintable(msgs.texts().join(u'\n')));
    // The exact number shows that no further message appeared: one refusal for printing, or two
    // for Excel and saving.
    QCOMPARE(msgs.messages().size(), print ? 2 : 1);
    QVERIFY(!printed);
    QVERIFY(m_env->openedDocuments().isEmpty());
    QVERIFY(!QFile::exists(picture));
    QVERIFY(QDir(m_env->path(QStringLiteral("文档"))).entryList(QDir::Files).isEmpty());
    QCOMPARE(QDir(m_env->home()).entryList(QDir::Files), before);
    grid->close();
    delete grid;
    // Objects released with deleteLater() normally wait for the event loop. They are deleted here
    // so that none of them outlives the grid or lasts into the next step.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The main window's menu opens the statistics while another application, which grants
    // everything, may still be the current one: the rights are those of the one counted.
    CurAppID = QString::number(UserFixture::addApp(QStringLiteral("其他"), true));
    // The other application grants everything, so buttons that followed the current application
    // and not the wizard's own would all be enabled.
    CurAppShareFlag = true;
    TfrmTJWizard again(Title);
    again.FormShow();
    QCOMPARE(again.findChild<QAbstractButton *>(QStringLiteral("btnPrint"))->isEnabled(), print);
    QCOMPARE(again.findChild<QAbstractButton *>(QStringLiteral("btnExcel"))->isEnabled(),
             exporting);
}

// Opens the wizard from a grid with a condition and checks that the condition arrives unchanged
// and is applied to the counts.
void TestTJWizard::fromGridWindow()
{
    TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
    makeShop();
    LoggedIn = true;
    CurUserName = QStringLiteral("张三");
    OpenTableWindow(Table, Title, QStringLiteral("金额>1"));
    auto *grid = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
    QVERIFY(grid);
    // Copied before the statistics are opened, so the comparison uses what the grid was opened
    // with, whatever happens to the global later.
    const QString filter = GridOpenFilter;
    QVERIFY(!filter.isEmpty());
    QString seen;
    QStringList counted;
    ModalScript script;
    script.on<TfrmTJWizard>(QStringLiteral("look and close"), [&](TfrmTJWizard *w) {
        // The wizard is alive just while it is open, so its filter and rows are copied out inside
        // the handler.
        seen = w->openFilter();
        counted = rows(w->result());
        QVERIFY(clickButton(w, QStringLiteral("关闭")));
    });
    auto *stat = grid->findChild<QAction *>(QStringLiteral("btnStat1"));
    QVERIFY(stat);
    stat->trigger();
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join(u'\n')));
    QCOMPARE(seen, filter);
    // The grid's restriction holds: the row of 1 without a brand is left out.
    QCOMPARE(counted, QStringList({QStringLiteral("A|2"), QStringLiteral("B|1"),
                                   QStringLiteral("C|0"), QStringLiteral("未填|1")}));
    grid->close();
    delete grid;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A manager's statistics from the grid window count his department, as the main window's
// statistics of the application do, although his grid shows every department.
void TestTJWizard::managerFromGridWindow()
{
    TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
    makeShop();
    LoggedIn = true;
    CurUserName = QStringLiteral("张三");
    CurUserLevel = 1;
    CurUserGroup = QStringLiteral("一部");
    CurAppDeptField = QStringLiteral("部门");
    OpenTableWindow(Table, Title, QStringLiteral("金额>1"));
    auto *grid = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
    QVERIFY(grid);
    // Four of the five records have an amount above 1, from both departments; the manager's grid
    // is not cut down to his own.
    QCOMPARE(grid->currentDataSet()->recordCount(), 4);
    QStringList counted;
    ModalScript script;
    script.on<TfrmTJWizard>(QStringLiteral("look and close"), [&](TfrmTJWizard *w) {
        counted = rows(w->result());
        QVERIFY(clickButton(w, QStringLiteral("关闭")));
    });
    grid->findChild<QAction *>(QStringLiteral("btnStat1"))->trigger();
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join(u'\n')));
    // 一部 holds A (10) and an unbranded 1, which the grid's filter leaves out.
    QCOMPARE(counted.mid(0, 3), QStringList({QStringLiteral("A|1"), QStringLiteral("B|0"),
                                             QStringLiteral("C|0")}));
    grid->close();
    delete grid;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A field the user may not read is no statistics item, no field to sum or group by.
void TestTJWizard::fieldRights()
{
    // The level matters as much as the stored rights: the same user with the same entries sees the
    // field again at level 0.
    TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
    makeShop();
    CurUserName = QStringLiteral("张三");
    CurUserLevel = 3;
    SaveFieldRights(CurUserName, CurAppID, {{QStringLiteral("品牌"), false, false},
                                            {QStringLiteral("金额"), false, false}});
    const auto items = [](TfrmTJWizard &w) {
        QStringList out;
        QTreeWidgetItem *top = w.findChild<QTreeWidget *>(QStringLiteral("TreeView1"))->topLevelItem(0);
        for (int i = 0; top && i < top->childCount(); ++i)
            out << top->child(i)->text(0);
        return out;
    };
    {
        TfrmTJWizard w(Title);
        w.FormShow();
        QVERIFY(!items(w).contains(QStringLiteral("品牌")));
        QVERIFY(items(w).contains(QStringLiteral("生日")));
        auto *sum = w.findChild<QComboBox *>(QStringLiteral("cmbGroupby"));
        // findText() gives -1 for a text that is not in the box.
        QCOMPARE(sum->findText(QStringLiteral("品牌")), -1);
    }
    // The first wizard is gone by now, and the second is built after the change of level.
    CurUserLevel = 0;
    TfrmTJWizard w(Title);
    w.FormShow();
    QVERIFY(items(w).contains(QStringLiteral("品牌")));
}

// An attachment's extension is neither a statistics item (all fields, from the grid window)
// nor a field to sum by.
void TestTJWizard::attachmentExtensionIsNoItem()
{
    // The application starts without dictionary entries, which leads to the question about
    // counting all fields when the grid opens the statistics.
    TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
    const QString title = QStringLiteral("文件统计");
    QVERIFY(AppFixture::makeApp(title, QStringLiteral("tj_files"),
                                {{QStringLiteral("名称"), QStringLiteral("text:20")},
                                 {QStringLiteral("附件"), QStringLiteral("blob")},
                                 {QStringLiteral("附件kzm"), QStringLiteral("text:10")}}));
    QVERIFY(AppFixture::addRow(QStringLiteral("tj_files"),
                               {{QStringLiteral("名称"), QStringLiteral("合同")},
                                {QStringLiteral("附件kzm"), QStringLiteral(".doc")}}));
    LoggedIn = true;
    CurUserName = QStringLiteral("张三");
    OpenTableWindow(QStringLiteral("tj_files"), title, QString());
    auto *grid = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
    QVERIFY(grid);
    const auto items = [](TfrmTJWizard &w) {
        QStringList out;
        QTreeWidgetItem *top =
            w.findChild<QTreeWidget *>(QStringLiteral("TreeView1"))->topLevelItem(0);
        for (int i = 0; top && i < top->childCount(); ++i)
            out << top->child(i)->text(0);
        return out;
    };
    QStringList offered;
    ModalScript script;
    script.on<TfrmTJWizard>(QStringLiteral("look and close"), [&](TfrmTJWizard *w) {
        offered = items(*w);
        QVERIFY(clickButton(w, QStringLiteral("关闭")));
    });
    // Answering yes offers all fields, the widest choice, so an extension that is missing there
    // has been left out by the wizard.
    m_env->msgs().expect(QStringLiteral("可以对所有字段进行统计，确定吗？"), Msg::Yes);
    grid->findChild<QAction *>(QStringLiteral("btnStat1"))->trigger();
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join(u'\n')));
    QVERIFY2(offered.contains(QStringLiteral("名称")), qPrintable(offered.join(u',')));
    QVERIFY2(!offered.contains(QStringLiteral("附件kzm")), qPrintable(offered.join(u',')));
    grid->close();
    delete grid;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // One entry with CountFlag 1 is added now, so that a wizard opened directly by its title has
    // an item to start with.
    QVERIFY(AppFixture::addDict(title, QStringLiteral("名称"),
                                {{QStringLiteral("CField"), QStringLiteral("名称")},
                                 {QStringLiteral("CountFlag"), 1},
                                 {QStringLiteral("type"), QStringLiteral("字符")}}));
    TfrmTJWizard w(title);
    w.FormShow();
    auto *sum = w.findChild<QComboBox *>(QStringLiteral("cmbGroupby"));
    QVERIFY(sum->findText(QStringLiteral("名称")) >= 0);
    QCOMPARE(sum->findText(QStringLiteral("附件kzm")), -1);
}

// Makes the application object and runs the slots. The class with Q_OBJECT is defined in a source
// file, so its generated moc code has to be included after it.
QTEST_MAIN(TestTJWizard)
#include "tst_tjwizard.moc"
