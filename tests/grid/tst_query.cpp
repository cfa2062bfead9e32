/*
 * Exercises the query builder and the record, value and multiple-choice pickers, mostly against a
 * table of ten gifts made anew for each test. A field, an operator index and a typed value become
 * a bracketed condition, the memo joins such conditions, and applying it gives the result set its
 * SQL and the global QueryResult its row count. Some tests enter at BuildCondition and ApplyQuery,
 * others through the dialog's widgets, and modal windows are answered by a ModalScript. The data
 * sets share one connection and must be released before the environment or a change of database.
 */
#include "core/Globals.h"
#include "fuzz/QueryHarness.h"
#include "core/GridState.h"
#include "grid/Query.h"
#include "grid/browseFieldList.h"
#include "grid/displayRecord.h"
#include "grid/mutichoose.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "support/AppFixture.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <memory>

using QueryBuild::QueryField;
using TestDb::exec;

namespace {

// Names the application record made by makeGifts() and is then put into CurAppTitle, so the two
// must stay the same text.
const QString Title = QStringLiteral("礼品查询");

// Ten gifts of three departments: text, number, date and date-time fields.
bool makeGifts()
{
    // The date-time column is declared as timestamp on PostgreSQL and as datetime elsewhere.
    if (!AppFixture::makeApp(Title, QStringLiteral("giftq"),
                             {{"code", "text:10"}, {"name", "text:20"}, {"dept", "text:10"},
                              {"price", "float"}, {"qty", "integer"}, {"born", "date"},
                              {"sold", Db::shared().kind() == Db::Kind::PostgreSql
                                           ? "timestamp" : "datetime"}}))
        return false;
    // The rows sit on the edges the tests probe: G01 was sold on the last evening of 2024 and G02
    // at the first instant of 2025, prices run 99.5, 100, 100.5, 101, and G06 and G07 hold nulls.
    // Many expected lists depend on these values, so a changed row must be followed through the
    // tests.
    const QList<QVariantList> rows = {
        {"G01", "Hello", "A", 50.0, 1, "2024-03-01", "2024-12-31 18:00:00"},
        {"G02", "O'Neil", "A", 120.0, 2, "2024-02-10", "2025-01-01 00:00:00"},
        {"G03", "礼盒", "B", 150.0, 3, "2023-12-31", "2024-06-01 10:00:00"},
        {"G04", "礼品卡", "B", 80.0, 4, "2025-12-01", "2025-12-08 09:00:00"},
        {"G05", "abc", "C", 100.0, 5, "2025-12-09", "2025-12-10 12:00:00"},
        {"G06", "abd", "A", 99.5, 6, "2025-11-30", QVariant()},
        {"G07", QVariant(), "C", 300.0, 7, QVariant(), "2023-01-01 00:00:00"},
        {"G08", "xyz", "B", 10.0, 8, "2024-03-15", "2024-03-15 08:00:00"},
        {"G09", "礼", "A", 101.0, 9, "2024-07-07", "2024-07-07 07:07:07"},
        {"G10", "Zed", "C", 100.5, 10, "2022-01-01", "2022-01-01 00:00:00"}};
    for (const QVariantList &r : rows) {
        // The values are bound, so the apostrophe of O'Neil needs no doubling and an empty
        // QVariant is stored as null.
        if (!exec(QStringLiteral("insert into giftq (code, name, dept, price, qty, born, sold) "
                                 "values (?, ?, ?, ?, ?, ?, ?)"),
                  r))
            return false;
    }
    return true;
}

// Walks the set from its first row and leaves it at the end, so a caller that needs the current
// row must read it before calling this. A closed set gives an empty list, the same as a set
// without rows.
QStringList codes(DataSet &ds)
{
    QStringList out;
    if (!ds.active())
        return out;
    ds.first();
    while (!ds.eof()) {
        out << ds.fieldByName(QStringLiteral("code"))->asString();
        ds.next();
    }
    return out;
}

// Finds a descendant by type and object name, or null when there is none. Most callers use the
// result unchecked.
template <typename T>
T *child(QObject *w, const char *name)
{
    return w->findChild<T *>(QLatin1String(name));
}

// An unknown caption gives index -1 and is reported, but QVERIFY2 returns from this helper only
// and the calling test goes on. FieldComboBoxChange() is called directly so that the dialog takes
// over the new field.
void chooseField(TfrmQuery &q, const QString &caption)
{
    auto *fields = child<QComboBox>(&q, "FieldComboBox");
    fields->setCurrentIndex(fields->findText(caption));
    QVERIFY2(fields->currentIndex() >= 0, qPrintable(caption));
    q.FieldComboBoxChange();
}

// op is the position in the operator list: 0 equal, 1 not equal, 2 greater, 3 at least, 4 less, 5
// at most, 6 contains, 7 begins with. The field is chosen first because the list depends on it,
// with six entries for a number and eight for a text.
void addCondition(TfrmQuery &q, const QString &field, int op, const QString &value,
                  bool andJoin = false)
{
    chooseField(q, field);
    child<QComboBox>(&q, "OpCombo")->setCurrentIndex(op);
    child<QLineEdit>(&q, "LowEdit")->setText(value);
    // One of the two radio buttons is checked on each call, so the connective of an earlier call
    // does not carry over.
    const auto radios = q.findChildren<QRadioButton *>();
    for (QRadioButton *r : radios) {
        if (r->text() == (andJoin ? QStringLiteral("并且") : QStringLiteral("或者")))
            r->setChecked(true);
    }
    q.Button1Click();
}

} // namespace

class TestQuery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void conditions_data();
    void conditions();
    void conditionLines();
    void dates();
    void periods();
    void apply();
    void memoChecked_data();
    void memoChecked();
    void restriction();
    void valueLists();
    void cache();
    void recordPicker();
    void valuePicker();
    void multiChoice();
    void fuzzRegressions();
    void server();
    void moneyEquals_data();
    void moneyEquals();

private:
    // The declaration order matters if cleanup() has not emptied these: members are destroyed in
    // reverse, so both data sets go before the environment that holds their database.
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<DataSet> m_base;
    std::unique_ptr<DataSet> m_result;
    // The dialog also dies with m_result. A test that holds it in a unique_ptr must let that
    // pointer go before it resets m_result, or the dialog would be deleted twice.
    TfrmQuery *makeDialog(const QString &restriction = QString());
};

// The database is opened before the table is made and before the sets are bound to the shared
// connection. Qt Test does not run the test function when a check here fails.
void TestQuery::init()
{
    m_env = std::make_unique<TestEnv>();
    const QString error = TestDb::openFresh(*m_env, QStringLiteral("sqlite"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(makeGifts());
    CurAppTitle = Title;
    m_base = std::make_unique<DataSet>(Db::shared());
    m_base->setSql(QStringLiteral("select * from giftq"));
    m_result = std::make_unique<DataSet>(Db::shared());
}

void TestQuery::cleanup()
{
    m_result.reset();   // takes its cached builder with it
    m_base.reset();
    // Undoes the fixed time of periods(), which would otherwise stay in force for the tests after
    // it.
    Clock::reset();
    m_env.reset();
}

TfrmQuery *TestQuery::makeDialog(const QString &restriction)
{
    auto *d = new TfrmQuery(*m_base, nullptr, *m_result, nullptr, restriction);
    // The dialog is the context object of the connection, so deleting it first drops the
    // connection and the lambda never runs on a dead pointer.
    connect(m_result.get(), &QObject::destroyed, d, [d] { delete d; });
    return d;
}

// Each operator on a text and a number field, as the memo receives it, and the rows it finds.
void TestQuery::conditions_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("condition");   // empty: refused
    QTest::addColumn<QString>("found");
    // The kind travels through the table as an int and is cast back to FieldKind in conditions().
    const int text = int(FieldKind::String), number = int(FieldKind::Integer);
    // The expected text is exact down to its blanks: a number is followed by one and a LIKE
    // pattern too, while a quoted value after another operator is not.
    QTest::newRow("= text") << "name" << text << 0 << "abc" << "[name]='abc'" << "G05";
    QTest::newRow("<> number") << "qty" << number << 1 << "5" << "[qty]<>5 "
                               << "G01,G02,G03,G04,G06,G07,G08,G09,G10";
    QTest::newRow("> number") << "qty" << number << 2 << "8" << "[qty]>8 " << "G09,G10";
    QTest::newRow(">= number") << "qty" << number << 3 << "9" << "[qty]>=9 " << "G09,G10";
    QTest::newRow("< keeps its blank") << "qty" << number << 4 << "2" << "[qty]< 2 " << "G01";
    QTest::newRow("<= keeps its blank") << "qty" << number << 5 << "2" << "[qty]<= 2 "
                                        << "G01,G02";
    // abc and abd come before B only when letter case is ignored; by character code a capital B
    // would come first and neither row would be found.
    QTest::newRow("< text") << "name" << text << 4 << "B" << "[name]< 'B'" << "G05,G06";
    QTest::newRow("包含") << "name" << text << 6 << "礼" << "[name] LIKE '%礼%' "
                        << "G03,G04,G09";
    QTest::newRow("匹配") << "name" << text << 7 << "ab" << "[name] LIKE 'ab%' " << "G05,G06";
    QTest::newRow("apostrophe doubled") << "name" << text << 0 << "O'Neil"
                                        << "[name]='O''Neil'" << "G02";
    // The operator here is "at least", yet an empty value turns the condition into a null test
    // whatever was chosen.
    QTest::newRow("empty is null") << "name" << text << 3 << "" << "[name]is null" << "G07";
    QTest::newRow("1 or 1=1 refused") << "qty" << number << 0 << "1 or 1=1" << "" << "";
    // The value is a good number; it is the operator that does not fit. Contains and begins with
    // are offered for texts only.
    QTest::newRow("number for 包含 refused") << "qty" << number << 6 << "1" << "" << "";
    QTest::newRow("decimal number") << "qty" << number << 2 << "8.5" << "[qty]>8.5 " << "G09,G10";
    // A card number kept in a number field: every digit reaches the condition.
    QTest::newRow("19 digits") << "qty" << number << 1 << "6222021234567890123"
                               << "[qty]<>6222021234567890123 "
                               << "G01,G02,G03,G04,G05,G06,G07,G08,G09,G10";
    // Forty-one digits exceed every 64-bit integer, so the typed digits must be passed on as text
    // and not through a number type.
    QTest::newRow("41 digits") << "qty" << number << 4 << QString(41, u'4')
                               << "[qty]< " + QString(41, u'4') + " "
                               << "G01,G02,G03,G04,G05,G06,G07,G08,G09,G10";
    // The plus sign is dropped and the trailing point is kept, so the text is tidied but not
    // rewritten as a number.
    QTest::newRow("sign and point") << "qty" << number << 3 << "+9." << "[qty]>=9. "
                                    << "G09,G10";
    QTest::newRow("exponent as its number") << "qty" << number << 2 << "8e0" << "[qty]>8 "
                                            << "G09,G10";
}

void TestQuery::conditions()
{
    QFETCH(QString, field);
    QFETCH(int, kind);
    QFETCH(int, op);
    QFETCH(QString, value);
    QFETCH(QString, condition);
    QFETCH(QString, found);
    QString built;
    const bool ok = QueryBuild::BuildCondition({field, field, FieldKind(kind)}, op, value, true,
                                               false, built);
    // An empty expected condition stands for a refusal. The test then ends, since there is nothing
    // to run.
    QCOMPARE(ok, !condition.isEmpty());
    if (!ok)
        return;
    QCOMPARE(built, condition);
    QueryBuild::QueryRequest request;
    request.from = QStringLiteral("giftq");
    request.memo = built;
    request.orderBy = QueryBuild::BuildOrderBy({{QStringLiteral("code"), false}});
    // Starts at -1 so that a count that was never filled in cannot pass for a result.
    int count = -1;
    QVERIFY(QueryBuild::ApplyQuery(request, *m_result, &count, nullptr));
    QCOMPARE(codes(*m_result).join(u','), found);
    // Splitting an empty string still gives one piece, so this comparison holds only because each
    // accepted case finds at least one row.
    QCOMPARE(count, found.split(u',').size());
    // The separate count must agree with the one delivered along with the rows.
    QCOMPARE(QueryBuild::CountMatches(request), count);
}

// The dialog's list and memo: no connective first, " Or " by default, " And " with 并且,
// " 空" for an empty value; a refused value adds nothing and says so.
void TestQuery::conditionLines()
{
    std::unique_ptr<TfrmQuery> q(makeDialog());
    addCondition(*q, QStringLiteral("price"), 2, QStringLiteral("100"));
    addCondition(*q, QStringLiteral("name"), 6, QStringLiteral("礼"));
    // The null QString is the typed value and true chooses 并且, so this one call covers both the
    // empty value and the other connective.
    addCondition(*q, QStringLiteral("name"), 0, QString(), true);
    m_env->msgs().expect(QStringLiteral("输入的查询条件错误!"));
    addCondition(*q, QStringLiteral("qty"), 0, QStringLiteral("1 or 1=1"));
    auto *list = child<QListWidget>(q.get(), "ListBox1");
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    // The list shows the operator in words, while the memo below holds the condition itself. The
    // refused fourth entry appears in neither.
    QCOMPARE(lines, QStringList({QStringLiteral("price 大于 100"),
                                 QStringLiteral("或者 name 包含 礼"),
                                 QStringLiteral("并且 name 等于 空")}));
    // Each further condition starts on a new line with a blank and its connective. The blank
    // before the first line break belongs to the number condition and is not a separator.
    QCOMPARE(child<QPlainTextEdit>(q.get(), "Memo1")->toPlainText(),
             QStringLiteral("[price]>100 \n Or [name] LIKE '%礼%' \n And [name]is null"));
    QVERIFY(m_env->msgs().pending().isEmpty());
    QCOMPARE(m_env->msgs().messages().first().icon, Msg::Icon::Error);
    // Six operators for numbers and dates, eight for texts.
    chooseField(*q, QStringLiteral("qty"));
    QCOMPARE(child<QComboBox>(q.get(), "OpCombo")->count(), 6);
    chooseField(*q, QStringLiteral("name"));
    QCOMPARE(child<QComboBox>(q.get(), "OpCombo")->count(), 8);
}

void TestQuery::dates()
{
    const QueryField sold{QStringLiteral("sold"), QStringLiteral("sold"), FieldKind::DateTime};
    const QueryField born{QStringLiteral("born"), QStringLiteral("born"), FieldKind::Date};
    QString c;
    // A four-digit year with 等于: the whole year, its last evening included.
    QVERIFY(QueryBuild::BuildCondition(sold, 0, QStringLiteral("2024"), true, false, c));
    QueryBuild::QueryRequest request;
    request.from = QStringLiteral("giftq");
    request.memo = c;
    request.orderBy = QueryBuild::BuildOrderBy({{QStringLiteral("code"), false}});
    QVERIFY(QueryBuild::ApplyQuery(request, *m_result, nullptr, nullptr));
    QCOMPARE(codes(*m_result), QStringList({"G01", "G03", "G08", "G09"}));
    // 大于 a year and month: its first day.
    QVERIFY(QueryBuild::BuildCondition(born, 2, QStringLiteral("2024-03"), true, false, c));
    QCOMPARE(c, QStringLiteral("[born]>'2024-03-01'"));
    request.memo = c;
    QVERIFY(QueryBuild::ApplyQuery(request, *m_result, nullptr, nullptr));
    QCOMPARE(codes(*m_result), QStringList({"G04", "G05", "G06", "G08", "G09"}));
    // Refused are a word, a month 13, a value with quotes that would end the literal early, and a
    // year of two digits.
    for (const QString &bad : {QStringLiteral("abc"), QStringLiteral("2024-13-01"),
                               QStringLiteral("1' or '1'='1"), QStringLiteral("24")})
        QVERIFY2(!QueryBuild::BuildCondition(born, 2, bad, true, false, c), qPrintable(bad));
}

// The value pop-up at a set clock (Wednesday 2025-12-10): 本月, 本周 and 本年 add their ranges.
void TestQuery::periods()
{
    // The clock is set before the dialog is made, so whatever the dialog derives from the current
    // time already sees the fixed day.
    Clock::set(QDateTime(QDate(2025, 12, 10), QTime(15, 0)));
    std::unique_ptr<TfrmQuery> q(makeDialog());
    chooseField(*q, QStringLiteral("sold"));
    // The index picks the period: 0 is the year, 2 the month and 3 the week. The upper end carries
    // 23:59:59 because sold has a time of day, and a bare date would cut off the last day.
    q->PeriodClick(2);
    auto *memo = child<QPlainTextEdit>(q.get(), "Memo1");
    QCOMPARE(memo->toPlainText(),
             QStringLiteral("[sold]>='2025-12-01' and [sold]<='2025-12-31 23:59:59'"));
    // Empties the memo first; otherwise the next period would be joined to this one.
    q->Button5Click();
    // The week runs from Monday to Sunday, so Wednesday the 10th gives the 8th to the 14th. G04,
    // sold on the 8th at 09:00, and G05, sold on the 10th, fall inside.
    q->PeriodClick(3);
    QCOMPARE(memo->toPlainText(),
             QStringLiteral("[sold]>='2025-12-08' and [sold]<='2025-12-14 23:59:59'"));
    QVERIFY(q->BitBtn1Click());
    QCOMPARE(codes(*m_result), QStringList({"G04", "G05"}));
    QCOMPARE(QueryResult, 2);
    q->Button5Click();
    q->PeriodClick(0);
    QCOMPARE(memo->toPlainText(),
             QStringLiteral("[sold]>='2025-01-01' and [sold]<='2025-12-31 23:59:59'"));
}

// 确定: a typed value with an empty memo is added first; the sort list gives its order,
// the checked entry descending.
void TestQuery::apply()
{
    std::unique_ptr<TfrmQuery> q(makeDialog());
    chooseField(*q, QStringLiteral("dept"));
    // The value is typed but Button1Click() is not called, so the condition can come only from
    // BitBtn1Click() finding the memo empty.
    child<QLineEdit>(q.get(), "LowEdit")->setText(QStringLiteral("A"));
    auto *unsorted = child<QListWidget>(q.get(), "UnsortListBox");
    // The row is looked up by its text, so the test does not depend on where a field stands in the
    // list or on how the list changes after a move.
    unsorted->setCurrentRow(unsorted->row(unsorted->findItems("price", Qt::MatchExactly).first()));
    q->moveRight();
    unsorted->setCurrentRow(unsorted->row(unsorted->findItems("qty", Qt::MatchExactly).first()));
    q->moveRight();
    auto *sorted = child<QListWidget>(q.get(), "SortListBox");
    QCOMPARE(sorted->count(), 2);
    // The entry moved last is the current one and stands at the bottom, so it can go up but not
    // down.
    QVERIFY(!child<QPushButton>(q.get(), "DownBtn")->isEnabled());
    QVERIFY(child<QPushButton>(q.get(), "UpBtn")->isEnabled());
    sorted->item(1)->setCheckState(Qt::Checked);
    QVERIFY(q->BitBtn1Click());
    QVERIFY(m_result->sql().endsWith(QStringLiteral(" Order by T.\"price\",T.\"qty\" Desc")));
    QCOMPARE(child<QListWidget>(q.get(), "ListBox1")->count(), 1);
    // Department A by rising price: G01 at 50, G06 at 99.5, G09 at 101 and G02 at 120. The prices
    // differ, so the second sort field has no effect yet.
    QCOMPARE(codes(*m_result), QStringList({"G01", "G06", "G09", "G02"}));
    QCOMPARE(QueryResult, 4);
    // Two equal prices: the second entry decides, descending.
    exec(QStringLiteral("update giftq set price = 50 where code = 'G06'"));
    QVERIFY(q->BitBtn1Click());
    QCOMPARE(codes(*m_result), QStringList({"G06", "G01", "G09", "G02"}));
    // ↑ swaps and keeps the selection.
    q->moveUp();
    QCOMPARE(sorted->item(0)->text(), QStringLiteral("qty"));
    QCOMPARE(sorted->currentRow(), 0);
    // 删除 empties both lists.
    q->Button5Click();
    QVERIFY(child<QPlainTextEdit>(q.get(), "Memo1")->toPlainText().isEmpty());
    QCOMPARE(child<QListWidget>(q.get(), "ListBox1")->count(), 0);
    // Screenshot: three conditions and a sort list.
    addCondition(*q, QStringLiteral("price"), 2, QStringLiteral("100"));
    addCondition(*q, QStringLiteral("name"), 6, QStringLiteral("礼"), true);
    addCondition(*q, QStringLiteral("born"), 0, QStringLiteral("2024"));
    q->resize(560, 460);
    q->grab().save(screenshotPath(QStringLiteral("query-builder.png")));
}

// An edited memo is applied only when it reads as one condition.
void TestQuery::memoChecked_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("found");   // empty: refused
    // The asterisk works as a wildcard here: quantities above 8 give G09 and G10, names starting
    // with ab give G05 and G06.
    QTest::newRow("valid") << "[qty] > 8 or [name] like 'ab*'" << "G05,G06,G09,G10";
    // The date between number signs is inclusive with >=, so G04, born on that very day, is found.
    QTest::newRow("date literal") << "[born] >= #2025-12-01#" << "G04,G05";
    // The length counts characters and not bytes: 礼品卡 of G04 has three characters, as have abc,
    // abd, xyz and Zed.
    QTest::newRow("Jet function") << "len([name]) = 3" << "G04,G05,G06,G08,G10";
    QTest::newRow("semicolon") << "[qty]=1; delete from giftq" << "";
    QTest::newRow("comment") << "[qty]=1 --" << "";
    // Wrapped in brackets as plain text, this would close the wrapper early and give a valid
    // statement with another meaning. The memo must therefore be read by itself and not judged by
    // the finished SQL.
    QTest::newRow("extra bracket") << "[qty]=1) or (1=1" << "";
    QTest::newRow("unknown field") << "[nosuch]=1" << "";
    QTest::newRow("subquery") << "[qty] in (select qty from giftq)" << "";
}

void TestQuery::memoChecked()
{
    QFETCH(QString, memo);
    QFETCH(QString, found);
    std::unique_ptr<TfrmQuery> q(makeDialog());
    // Unlocks the memo for typing, which the next check confirms.
    q->SpeedButton1Click();
    auto *edit = child<QPlainTextEdit>(q.get(), "Memo1");
    QVERIFY(!edit->isReadOnly());
    edit->setPlainText(memo);
    // With no typed value left, the memo is the only source of a condition.
    child<QLineEdit>(q.get(), "LowEdit")->clear();
    // A marker that no row count can equal. After a refusal it must still be there, which shows
    // that nothing was counted.
    QueryResult = -1;
    if (found.isEmpty())
        m_env->msgs().expect(QStringLiteral("输入的查询条件错误!"));
    const bool applied = q->BitBtn1Click();
    QCOMPARE(applied, !found.isEmpty());
    if (!applied) {
        // A refused memo must not open the result set, and the ten rows must all remain, which
        // rules out that the delete in the semicolon case was run.
        QVERIFY(!m_result->active());
        QCOMPARE(QueryResult, -1);
        QCOMPARE(TestDb::scalar(QStringLiteral("select count(*) from giftq")).toInt(), 10);
        return;
    }
    // These queries have no sort list, so the rows may come in any order and are sorted before the
    // comparison.
    QStringList got = codes(*m_result);
    got.sort();
    QCOMPARE(got.join(u','), found);
}

// Every statement keeps the caller's restriction: value lists, rows and the count, also
// around an edited "1=1 or 1=1".
void TestQuery::restriction()
{
    std::unique_ptr<TfrmQuery> q(makeDialog(QStringLiteral("[dept]='A'")));
    chooseField(*q, QStringLiteral("name"));
    auto *values = child<QComboBox>(q.get(), "ComboBox1");
    QStringList got;
    for (int i = 0; i < values->count(); ++i)
        got << values->itemText(i);
    got.sort();
    // These are the names of G01, G02, G06 and G09. The sort goes by character code: capitals,
    // small letters, then the Chinese character.
    QCOMPARE(got, QStringList({"Hello", "O'Neil", "abd", "礼"}));
    q->SpeedButton1Click();
    // This memo is true for every row. AND binds tighter than OR, so without brackets around each
    // part the restriction would cover only the first half and all ten rows would come back.
    child<QPlainTextEdit>(q.get(), "Memo1")->setPlainText(QStringLiteral("1=1 or 1=1"));
    QVERIFY(q->BitBtn1Click());
    got = codes(*m_result);
    got.sort();
    QCOMPARE(got, QStringList({"G01", "G02", "G06", "G09"}));
    QCOMPARE(QueryResult, 4);
    QCOMPARE(q->appliedCondition(), QStringLiteral("(\"dept\" = 'A') and (1 = 1 OR 1 = 1)"));
    // A restriction in the server's own SQL is the caller's and taken as it stands.
    QCOMPARE(QueryBuild::LoadFieldValues(QStringLiteral("giftq"), QStringLiteral("dept"),
                                         QStringLiteral("dept in ('B') and 1=1")),
             QStringList({"B"}));
}

void TestQuery::valueLists()
{
    exec(QStringLiteral("create table many (v text)"));
    // Makes 6000 different values, v1 to v6000, so that the list has more to offer than MaxValues
    // and must stop there.
    exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n "
                        "where i < 6000) insert into many select 'v' || i from n"));
    QCOMPARE(QueryBuild::LoadFieldValues(QStringLiteral("many"), QStringLiteral("v"), QString())
                 .size(),
             QueryBuild::MaxValues);
    // Above 12000 rows the builder reads no value lists.
    exec(QStringLiteral("insert into many select v from many"));
    // Doubling the 6000 rows gives 12000, and this row makes 12001, the first count above the
    // limit.
    exec(QStringLiteral("insert into many (v) values ('x')"));
    DataSet big(Db::shared());
    big.setSql(QStringLiteral("select * from many"));
    DataSet result(Db::shared());
    // Declared after both sets, so it is destroyed before the sets it refers to.
    TfrmQuery q(big, nullptr, result, nullptr, QString());
    QCOMPARE(q.baseRecordCount(), 12001);
    QCOMPARE(child<QComboBox>(&q, "MatchCombo")->count(), 0);
}

// One builder per result set, shown again as it was left; it dies with the set.
void TestQuery::cache()
{
    // Becomes null by itself when the dialog is deleted, so the end of the test can observe that
    // without touching a dead pointer.
    QPointer<TfrmQuery> first;
    {
        ModalScript script;
        script.on<TfrmQuery>("add and apply", [&first](TfrmQuery *q) {
            first = q;
            addCondition(*q, QStringLiteral("qty"), 2, QStringLiteral("8"));
            QTest::mouseClick(child<QPushButton>(q, "BitBtn1"), Qt::LeftButton);
        });
        QVERIFY(ShowQueryDialog(*m_base, nullptr, *m_result, nullptr, QString()));
        QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join(u'\n')));
    }
    QCOMPARE(codes(*m_result).size(), 2);
    // This table does not exist and the restriction passed below is malformed, so a second call
    // that used its arguments would fail.
    DataSet other(Db::shared());
    other.setSql(QStringLiteral("select * from many_not_there"));
    {
        ModalScript script;
        script.on<TfrmQuery>("shown again", [&first](TfrmQuery *q) {
            // The same object must come back with the condition from the first round still listed
            // and its first tab in front. Leaving through BitBtn2 makes ShowQueryDialog() return
            // false.
            QCOMPARE(q, first.data());
            QCOMPARE(child<QListWidget>(q, "ListBox1")->count(), 1);
            QCOMPARE(q->findChild<QTabWidget *>()->currentIndex(), 0);
            QTest::mouseClick(child<QPushButton>(q, "BitBtn2"), Qt::LeftButton);
        });
        // The arguments of a later call are not read.
        QVERIFY(!ShowQueryDialog(other, nullptr, *m_result, nullptr, QStringLiteral("bad(")));
        QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join(u'\n')));
    }
    QVERIFY(CachedQueryDialog(*m_result) == first);
    m_result.reset();
    QVERIFY(first.isNull());
    // A new set must start without a builder, even if it happens to be created at the address of
    // the old one.
    m_result = std::make_unique<DataSet>(Db::shared());
    QVERIFY(!CachedQueryDialog(*m_result));
}

// The record picker narrows the caller's statement, never the whole table.
void TestQuery::recordPicker()
{
    DataSet lookup(Db::shared());
    // Leaving out department C removes G05, G07 and G10, so seven rows are the most this picker
    // can show.
    lookup.setSql(QStringLiteral("select code, name, dept, qty from giftq where dept <> 'C'"));
    TfrmDisplayRecord picker(QStringLiteral("giftq"), lookup);
    auto *edit = child<QLineEdit>(&picker, "Edit1");
    edit->setText(QStringLiteral("O'Ne"));
    picker.SearchClick();
    QCOMPARE(codes(lookup), QStringList({"G02"}));
    // "ab" matches G05 (department C) and G06: the caller's statement holds.
    edit->setText(QStringLiteral("ab"));
    picker.SearchClick();
    QCOMPARE(codes(lookup), QStringList({"G06"}));
    // A whole number also finds by the number fields.
    edit->setText(QStringLiteral("8"));
    picker.SearchClick();
    QCOMPARE(codes(lookup), QStringList({"G08"}));
    // Without a match there is no row to choose, so the button is disabled until 全部 brings the
    // seven rows back.
    edit->setText(QStringLiteral("nothing"));
    picker.SearchClick();
    QVERIFY(!child<QPushButton>(&picker, "btnChoose")->isEnabled());
    picker.AllClick();
    QCOMPARE(codes(lookup).size(), 7);
    QVERIFY(child<QPushButton>(&picker, "btnChoose")->isEnabled());
    // Title clicks: ascending, then descending.
    DataGrid *grid = picker.grid();
    const int qty = grid->findColumn(QStringLiteral("qty"));
    // Quantities rise from G01 with 1. Descending starts with G09 and not G10, because G10 belongs
    // to the excluded department.
    picker.TitleClick(qty);
    QCOMPARE(grid->sortMarker(qty), SortMarker::Up);
    QCOMPARE(codes(lookup).first(), QStringLiteral("G01"));
    picker.TitleClick(qty);
    QCOMPARE(grid->sortMarker(qty), SortMarker::Down);
    QCOMPARE(codes(lookup).first(), QStringLiteral("G09"));
    // Odd record numbers in the picker's blue.
    QColor back, fore;
    QFont font;
    // Row 0 is the first record and so an odd one. The hook returns its colours and font through
    // the last three arguments.
    grid->cellColorHook()(0, 0, back, fore, font);
    QCOMPARE(back, QColor(196, 196, 255));
    picker.resize(640, 400);
    picker.grab().save(screenshotPath(QStringLiteral("record-picker.png")));

    // The caller's own filter stays under the search and comes back with 全部.
    DataSet filtered(Db::shared());
    filtered.setSql(QStringLiteral("select code, name, qty from giftq"));
    // The search for ab matches G05 with quantity 5 and G06 with quantity 6, and the filter keeps
    // only the first. After 全部 the filter alone leaves G01 to G05.
    filtered.setFilter(QStringLiteral("[qty] < 6"));
    filtered.setFiltered(true);
    TfrmDisplayRecord narrowed(QStringLiteral("giftq"), filtered);
    child<QLineEdit>(&narrowed, "Edit1")->setText(QStringLiteral("ab"));
    narrowed.SearchClick();
    QCOMPARE(codes(filtered), QStringList({"G05"}));
    narrowed.AllClick();
    QCOMPARE(codes(filtered).size(), 5);

    // Through its show routine: the chosen row stays current.
    lookup.close();
    ModalScript script;
    script.on<TfrmDisplayRecord>("search and choose", [](TfrmDisplayRecord *w) {
        child<QLineEdit>(w, "Edit1")->setText(QStringLiteral("xyz"));
        QTest::mouseClick(child<QPushButton>(w, "btnQuery"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(w, "btnChoose"), Qt::LeftButton);
    });
    QVERIFY(ShowRecordPicker(QStringLiteral("giftq"), QString(), lookup));
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join(u'\n')));
    // The answer is the set's current row, so it is read directly; codes() would move to the end
    // first.
    QCOMPARE(lookup.fieldByName(QStringLiteral("code"))->asString(), QStringLiteral("G08"));
}

void TestQuery::valuePicker()
{
    // Only G09 and G10 have a quantity above 8, and their departments are A and C.
    QCOMPARE(FieldValueList(QStringLiteral("giftq"), QStringLiteral("dept"),
                            QStringLiteral("[qty] > 8")),
             QStringList({"A", "C"}));
    {
        ModalScript script;
        script.on<TfrmBrowseFieldList>("pick the second", [](TfrmBrowseFieldList *w) {
            QCOMPARE(w->windowTitle(), QStringLiteral("选择:部门"));
            // Without department A the list holds B and C, so row 1 is C, the value the call must
            // return.
            child<QListWidget>(w, "ListBox1")->setCurrentRow(1);
            w->grab().save(screenshotPath(QStringLiteral("value-picker.png")));
            QTest::mouseClick(child<QPushButton>(w, "btnOk"), Qt::LeftButton);
        });
        QCOMPARE(ShowFieldValuePicker(QStringLiteral("giftq"), QStringLiteral("dept"),
                                      QStringLiteral("部门"), QStringLiteral("[dept] <> 'A'")),
                 QStringLiteral("C"));
        QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join(u'\n')));
    }
    ModalScript script;
    script.on<TfrmBrowseFieldList>("cancel", [](TfrmBrowseFieldList *w) {
        QTest::mouseClick(child<QPushButton>(w, "btnCancel"), Qt::LeftButton);
    });
    // A cancelled picker returns an empty string.
    QCOMPARE(ShowFieldValuePicker(QStringLiteral("giftq"), QStringLiteral("dept"),
                                  QStringLiteral("部门"), QString()),
             QString());
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join(u'\n')));
}

void TestQuery::multiChoice()
{
    const QStringList items = {"红", "绿", "蓝"};
    // One run of the window: the items checked beforehand, whether the box for everything is
    // ticked, the button pressed and the text that must come back.
    struct Case {
        const char *name;
        QStringList checked;
        bool all;
        const char *button;
        QString answer;
    };
    const QList<Case> cases = {
        {"nothing checked", {}, false, "btnOk", QString()},
        {"checked kept in list order", {"蓝", "红"}, false, "btnOk", QStringLiteral("红,蓝")},
        {"全部", {}, true, "btnOk", QStringLiteral("红,绿,蓝")},
        {"cancel", {"红"}, false, "btnCancel", QStringLiteral("无")},
    };
    for (const Case &c : cases) {
        ModalScript script;
        // Capturing the case by reference works because the script runs inside ShowMultiChoice()
        // below, while the loop still holds that case.
        script.on<TfrmMutiChoose>(c.name, [&c](TfrmMutiChoose *w) {
            QCOMPARE(w->windowTitle(), QStringLiteral("选择窗口"));
            if (c.all)
                child<QCheckBox>(w, "CheckBox1")->setChecked(true);
            if (c.all)
                w->grab().save(screenshotPath(QStringLiteral("multi-choice.png")));
            QTest::mouseClick(child<QPushButton>(w, c.button), Qt::LeftButton);
        });
        QCOMPARE(ShowMultiChoice(items, c.checked), c.answer);
        QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join(u'\n')));
    }
}

// Every input the fuzz target once failed on, and its seeds, keep the readers' promises.
void TestQuery::fuzzRegressions()
{
    // If the variable is not set, the path does not lead to the source tree and the folders list
    // no files. The count of files seen then stays 0 and the last check fails, so the test cannot
    // pass without reading anything.
    const QString root = qEnvironmentVariable("TIQ_SOURCE_DIR") + "/tests/fuzz/";
    int seen = 0;
    for (const QString folder : {"query-regressions", "query-seeds"}) {
        const QDir dir(root + folder);
        for (const QString &name : dir.entryList(QDir::Files)) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            // An empty string means the input was handled as promised; otherwise the text
            // describes the failure and is reported with the file's name.
            const QString failure = QueryHarness::run(f.readAll());
            QVERIFY2(failure.isEmpty(), qPrintable(name + ": " + failure));
            ++seen;
        }
    }
    QVERIFY(seen > 0);
}

// The same statements on the server: dates, the restriction, value lists and the count.
void TestQuery::server()
{
    // init() has already opened an SQLite library, and both sets are bound to it. They are
    // released before another database is opened and made again afterwards.
    m_result.reset();
    m_base.reset();
    const QString error = TestDb::openFresh(*m_env, QStringLiteral("postgres"));
    // The prefix marks a server that is not available, which skips the test and does not fail it.
    // mid(5) drops the five characters of "SKIP:" and leaves the reason.
    if (error.startsWith(QLatin1String("SKIP:")))
        QSKIP(qPrintable(error.mid(5)));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(makeGifts());
    CurAppTitle = Title;
    m_base = std::make_unique<DataSet>(Db::shared());
    m_base->setSql(QStringLiteral("select * from giftq"));
    m_result = std::make_unique<DataSet>(Db::shared());
    std::unique_ptr<TfrmQuery> q(makeDialog(QStringLiteral("[dept]='A'")));
    chooseField(*q, QStringLiteral("name"));
    QCOMPARE(child<QComboBox>(q.get(), "ComboBox1")->count(), 4);
    // Within department A the year 2024 finds G01 and G09, and the apostrophe finds O'Neil of G02,
    // joined by the default Or. G03 and G08 were sold in 2024 too, but the restriction keeps them
    // out.
    addCondition(*q, QStringLiteral("sold"), 0, QStringLiteral("2024"));
    addCondition(*q, QStringLiteral("name"), 6, QStringLiteral("'"));
    QVERIFY(q->BitBtn1Click());
    QStringList got = codes(*m_result);
    got.sort();
    QCOMPARE(got, QStringList({"G01", "G02", "G09"}));
    QCOMPARE(QueryResult, 3);
    q->Button5Click();
    q->SpeedButton1Click();
    // The second half is true for every row, so the four rows are exactly those of department A.
    child<QPlainTextEdit>(q.get(), "Memo1")->setPlainText(
        QStringLiteral("[born] >= #2024-03-01# or 1=1"));
    QVERIFY(q->BitBtn1Click());
    QCOMPARE(QueryResult, 4);
}

void TestQuery::moneyEquals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

// Amounts of fifteen digits and more before the point: "=" finds the amount typed, and only
// it, on a library and on the server's exact money column.
void TestQuery::moneyEquals()
{
    QFETCH(QString, kind);
    // Both sets still belong to the library opened by init(), so they go before the database is
    // replaced.
    m_result.reset();
    m_base.reset();
    const QString error = TestDb::openFresh(*m_env, kind);
    if (error.startsWith(QLatin1String("SKIP:")))
        QSKIP(qPrintable(error.mid(5)));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(AppFixture::makeApp(QStringLiteral("账目查询"), QStringLiteral("amounts"),
                                {{"code", "text:10"}, {"je", "money"}}));
    // The amounts are written into the statement as digits, so they do not pass through a double
    // on the way. Near 444444444444444 doubles lie 0.0625 apart: .4 would become .375 and .3 would
    // become .3125, distinct but inexact.
    for (const char *row : {"'M1', 444444444444444.4", "'M2', 444444444444444.3",
                            "'M3', 44444444444444.4", "'M4', 0.1", "'M5', -12345678901.2345"})
        QVERIFY(exec(QStringLiteral("insert into amounts (code, je) values (%1)")
                         .arg(QString::fromLatin1(row))));
    m_base = std::make_unique<DataSet>(Db::shared());
    m_base->setSql(QStringLiteral("select * from amounts"));
    m_result = std::make_unique<DataSet>(Db::shared());
    // The codes in found are in rising order, because the rows are sorted by code before the
    // comparison.
    const struct {
        int op;
        const char *value;
        QStringList found;
    } cases[] = {
        {0, "444444444444444.4", {"M1"}},
        {0, "444444444444444.40", {"M1"}},
        {0, "444444444444444.3", {"M2"}},
        {0, "44444444444444.4", {"M3"}},
        {0, "0.1", {"M4"}},
        {0, "-12345678901.2345", {"M5"}},
        {1, "444444444444444.4", {"M2", "M3", "M4", "M5"}},
        {3, "444444444444444.3", {"M1", "M2"}},
        {4, "444444444444444.4", {"M2", "M3", "M4", "M5"}},
    };
    std::unique_ptr<TfrmQuery> q(makeDialog());
    for (const auto &c : cases) {
        // One dialog serves every case, so its memo is emptied first; otherwise each amount would
        // be joined to the earlier ones with Or.
        q->Button5Click();
        addCondition(*q, QStringLiteral("je"), c.op, QString::fromLatin1(c.value));
        QVERIFY(q->BitBtn1Click());
        QStringList got = codes(*m_result);
        got.sort();
        QCOMPARE(got, c.found);
    }
}

QTEST_MAIN(TestQuery)
#include "tst_query.moc"
