#include "core/Globals.h"
#include "core/GridState.h"
#include "core/GridWindowApi.h"
#include "core/SystemTables.h"
#include "grid/GridInstall.h"
#include "platform/ui/GridPrinter.h"
#include "grid/GridQueryPanel.h"
#include "core/GridExtension.h"
#include "platform/text/Clock.h"
#include "grid/GridSearch.h"
#include "grid/dbgrid.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include "core/ClassTree.h"
#include "core/UserAdmin.h"
#include "platform/db/SqlDialect.h"
#include "core/ProgramSettings.h"
#include "platform/settings/ProfileFile.h"

#include <QAction>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScopeGuard>
#include <QToolBar>
#include <QComboBox>
#include <QListWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

using TestDb::exec;
using TestDb::scalar;

namespace {

TfrmDBGrid *grid() { return dynamic_cast<TfrmDBGrid *>(frmDBGrid); }
DataSet *query(TfrmDBGrid *w) { return w->findChild<DataSet *>(QStringLiteral("ADOQuery")); }

} // namespace

namespace {

QTreeWidget *tree(TfrmDBGrid *w) { return w->findChild<QTreeWidget *>(QStringLiteral("TreeView1")); }

// The node of the caption under the parent (null: the top level).
QTreeWidgetItem *node(QTreeWidget *t, QTreeWidgetItem *parent, const QString &caption)
{
    const int n = parent ? parent->childCount() : t->topLevelItemCount();
    for (int i = 0; i < n; ++i) {
        QTreeWidgetItem *it = parent ? parent->child(i) : t->topLevelItem(i);
        if (it->text(0) == caption)
            return it;
    }
    return nullptr;
}

// A click on the node; with ctrl the node joins the picked ones, as Ctrl+click does.
void click(QTreeWidget *t, QTreeWidgetItem *item, bool ctrl = false)
{
    QVERIFY(item);
    if (!ctrl)
        t->clearSelection();
    t->setCurrentItem(item, 0, QItemSelectionModel::Select);
    Q_EMIT t->itemClicked(item, 0);
}

} // namespace

// The filter panel of the grid window: its conditions, its filter and its forward search.
class TestGridSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InstallGridWindow(); }
    void init() { m_env = std::make_unique<TestEnv>(); }
    void cleanup();
    void conditions_data();
    void conditions();
    void filterPanel_data();
    void filterPanel();
    void findPanelSearch();
    void pinyinFilter_data();
    void pinyinFilter();
    void pinyinRows_data();
    void pinyinRows();
    void pinyinFilterOnALargeTable_data();
    void pinyinFilterOnALargeTable();
    void findPanel_data();
    void findPanel();
    void screenshot();
    void groupingTree_data();
    void groupingTree();
    void threeLevelTree_data();
    void threeLevelTree();
    void groupingPanel_data();
    void groupingPanel();
    void captionedTrees_data();
    void captionedTrees();
    void addedUnderATreeValue_data();
    void addedUnderATreeValue();
    void addedUnderTheRootTakesNoValue_data();
    void addedUnderTheRootTakesNoValue();
    void queryPanel_data();
    void queryPanel();
    void queryPanelInput();
    void queryPanelLayout();
    void birthdayView_data();
    void birthdayView();
    void leapDayBirthdayView();
    void commands();
    void treeTools();
    void cellDatePicker();
    void noticeSearches_data();
    void noticeSearches();
    void bareTableGrouping_data();
    void bareTableGrouping();

private:
    std::unique_ptr<TestEnv> m_env;
    // The window over the gifts table; with dates, gifts also have a birth date (text) and a
    // date column.
    TfrmDBGrid *open(const QString &kind, int level,
                     const QString &filter = QStringLiteral("qty>4 or qty<4"), bool dates = false);
    // Chooses the field, relation and value of the filter panel.
    void choose(TfrmDBGrid *w, const QString &field, int relation, const QString &value);
    QString codes(TfrmDBGrid *w);
    // Waits until the text typed into a value box has filtered the rows.
    void typed(TfrmDBGrid *w);
};

void TestGridSearch::cleanup()
{
    if (TfrmDBGrid *w = grid()) {
        w->close();
        delete w;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_env.reset();
}

void TestGridSearch::conditions_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("relation");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("condition");
    const int text = int(FieldKind::String);
    const int number = int(FieldKind::Integer);
    QTest::newRow("text equal") << text << 0 << "ab" << "[F]='ab'";
    QTest::newRow("text like") << text << 6 << "ab" << "[F] like 'ab*'";
    QTest::newRow("apostrophe") << text << 0 << "O'Neil" << "[F]='O''Neil'";
    QTest::newRow("statement") << text << 5 << "x'); delete from t; --"
                               << "[F]<>'x''); delete from t; --'";
    QTest::newRow("number") << number << 2 << "12" << "[F]>=12";
    QTest::newRow("number like") << number << 6 << "12" << "[F]=12";
    QTest::newRow("no number") << number << 0 << "x" << "";
    QTest::newRow("number with text") << number << 0 << "1 or 1=1" << "";
    QTest::newRow("empty") << text << 3 << "" << "[F]<null";
}

void TestGridSearch::conditions()
{
    QFETCH(int, kind);
    QFETCH(int, relation);
    QFETCH(QString, value);
    QFETCH(QString, condition);
    QCOMPARE(GridSearch::FilterCondition(QStringLiteral("F"), FieldKind(kind), relation, value),
             condition);
}

TfrmDBGrid *TestGridSearch::open(const QString &kind, int level, const QString &filter,
                                 bool dates)
{
    const QString error = TestDb::openFresh(*m_env, kind);
    if (error.startsWith(QLatin1String("SKIP:"))) {
        QTest::qSkip(qPrintable(error.mid(5)), __FILE__, __LINE__);
        return nullptr;
    }
    if (!error.isEmpty()) {
        QTest::qFail(qPrintable(error), __FILE__, __LINE__);
        return nullptr;
    }
    CreateSystemTables();
    const SqlDialect &d = Db::dialect();
    exec(QStringLiteral("create table gifts (id ") + d.identityColumn() + QStringLiteral(", code ")
         + d.textType(10) + QStringLiteral(", name ") + d.textType(20) + QStringLiteral(", dept ")
         + d.textType(20) + QStringLiteral(", qty integer")
         + (dates ? QStringLiteral(", born ") + d.textType(10) + QStringLiteral(", day date")
                  : QString())
         + QStringLiteral(")"));
    const QList<QVariantList> rows = {
        {"G1", "abc", "销售部", 5}, {"G2", "O'Neil", "销售部", 12}, {"G3", "xyz", "采购部", 12},
        {"G4", QVariant(), "销售部", 20}, {"G5", "abd", "销售部", 3}};
    for (const QVariantList &r : rows)
        exec(QStringLiteral("insert into gifts (code, name, dept, qty) values (?, ?, ?, ?)"), r);
    if (dates) {
        // Birthdays around Wednesday 2025-12-10: today, this week, next week, next month.
        const QList<QStringList> born = {{"G1", "1990-12-10", "2005-03-01"},
                                         {"G2", "1985-12-12", "2005-03-15"},
                                         {"G3", "1970-12-10", "2005-04-01"},
                                         {"G4", "1980-12-16", ""},
                                         {"G5", "1999-01-05", "2004-12-31"}};
        for (const QStringList &b : born)
            exec(QStringLiteral("update gifts set born = ?, day = ") + (b.at(2).isEmpty()
                     ? QStringLiteral("null") : d.dateLiteral(QDate::fromString(b.at(2), Qt::ISODate)))
                     + QStringLiteral(" where code = ?"), {b.at(1), b.at(0)});
    }
    const int id = UserFixture::addApp(QStringLiteral("礼品"), false, QStringLiteral("1"));
    CurAppTitle = QStringLiteral("礼品");
    CurAppID = QString::number(id);
    CurAppFirstTable = QStringLiteral("gifts");
    CurAppDeptField = QStringLiteral("dept");
    LoggedIn = true;
    CurUserName = QStringLiteral("张三");
    CurUserLevel = level;
    CurUserGroup = QStringLiteral("销售部");
    // A condition with " or ": the department restriction must still hold around it.
    OpenTableWindow(QStringLiteral("gifts"), CurAppTitle, filter);
    return grid();
}

void TestGridSearch::choose(TfrmDBGrid *w, const QString &field, int relation,
                            const QString &value)
{
    auto *fields = w->findChild<QComboBox *>(QStringLiteral("FieldComboBox"));
    auto *comp = w->findChild<QComboBox *>(QStringLiteral("combComp"));
    auto *edit = w->findChild<QLineEdit *>(QStringLiteral("edtValue"));
    fields->setCurrentIndex(fields->findText(field));
    QVERIFY2(fields->currentIndex() >= 0, qPrintable(field));
    comp->setCurrentIndex(relation);
    edit->setText(value);
}

QString TestGridSearch::codes(TfrmDBGrid *w)
{
    DataSet *ds = query(w);
    QStringList out;
    ds->first();
    while (!ds->eof()) {
        out << ds->fieldByName(QStringLiteral("code"))->asString();
        ds->next();
    }
    return out.join(u',');
}

void TestGridSearch::typed(TfrmDBGrid *w)
{
    auto *wait = w->findChild<QTimer *>(QStringLiteral("pinyinTimer"));
    QVERIFY(wait);
    QTRY_VERIFY_WITH_TIMEOUT(!wait->isActive(), 60000);
}

void TestGridSearch::filterPanel_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("relation");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("codes");   // "!" : refused
    for (const char *kind : {"library", "server"}) {
        const QString k = QLatin1String(kind) == QLatin1String("library") ? "sqlite" : "postgres";
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(kind),
                                                                        QLatin1String(name))));
        };
        row("equal") << k << 0 << "qty" << 0 << "12" << "G2,G3";
        row("greater") << k << 0 << "qty" << 1 << "12" << "G4";
        row("greater equal") << k << 0 << "qty" << 2 << "12" << "G2,G3,G4";
        row("less") << k << 0 << "qty" << 3 << "12" << "G1,G5";
        row("less equal") << k << 0 << "qty" << 4 << "5" << "G1,G5";
        row("unequal") << k << 0 << "qty" << 5 << "12" << "G1,G4,G5";
        row("like") << k << 0 << "name" << 6 << "ab" << "G1,G5";
        row("apostrophe") << k << 0 << "name" << 0 << "O'Neil" << "G2";
        row("statement") << k << 0 << "name" << 0 << "x'); delete from gifts; --" << "";
        row("no number") << k << 0 << "qty" << 0 << "x" << "!";
        row("department kept") << k << 2 << "qty" << 0 << "12" << "G2";
    }
}

// The filter of "筛选(&X)", joined with the window's base filter, and its removal.
void TestGridSearch::filterPanel()
{
    QFETCH(QString, kind);
    QFETCH(int, level);
    QFETCH(QString, field);
    QFETCH(int, relation);
    QFETCH(QString, value);
    QFETCH(QString, codes);
    TfrmDBGrid *w = open(kind, level);
    if (!w)
        return;
    const QString base = query(w)->Filter();
    const QString before = this->codes(w);
    choose(w, field, relation, value);
    auto *button = w->findChild<QPushButton *>(QStringLiteral("btnFilter"));
    if (codes == QLatin1String("!"))
        m_env->msgs().expect(QStringLiteral("筛选的内容错误!"));
    button->click();
    if (codes == QLatin1String("!")) {
        QVERIFY(!button->isChecked());
        QCOMPARE(query(w)->Filter(), base);
        QVERIFY(m_env->msgs().pending().isEmpty());
        return;
    }
    QVERIFY(button->isChecked());
    QCOMPARE(this->codes(w), codes);
    QCOMPARE(scalar(QStringLiteral("select count(*) from gifts")).toInt(), 5);
    button->click();   // off again
    QVERIFY(!button->isChecked());
    QCOMPARE(query(w)->Filter(), GridOpenFilter);
    QCOMPARE(this->codes(w), before);
}

// "查找(&S)": forward from the next record, wrapping once, then the message; an empty value
// finds an empty field.
void TestGridSearch::findPanelSearch()
{
    TfrmDBGrid *w = open(QStringLiteral("sqlite"), 0);
    QVERIFY(w);
    DataSet *ds = query(w);
    auto *find = w->findChild<QPushButton *>(QStringLiteral("SpeedButton5"));
    const auto current = [ds] { return ds->fieldByName(QStringLiteral("code"))->asString(); };
    ds->first();
    choose(w, QStringLiteral("name"), 6, QStringLiteral("AB"));
    find->click();
    QCOMPARE(current(), QStringLiteral("G5"));
    find->click();   // past the end: wraps to the first match
    QCOMPARE(current(), QStringLiteral("G1"));
    choose(w, QStringLiteral("name"), 0, QString());
    find->click();
    QCOMPARE(current(), QStringLiteral("G4"));
    choose(w, QStringLiteral("name"), 0, QStringLiteral("无此名"));
    m_env->msgs().expect(QStringLiteral("对不起，没找到你指定的记录!"));
    find->click();
    choose(w, QStringLiteral("qty"), 0, QStringLiteral("x"));
    m_env->msgs().expect(QStringLiteral("查找的内容错误!"));
    find->click();
    QVERIFY(m_env->msgs().pending().isEmpty());
}

// Typing in the value box narrows the rows to the values whose initials match, within the
// base filter, once the typing pauses; no match shows the base filter's rows.
void TestGridSearch::pinyinFilter_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("library") << "sqlite";
    QTest::newRow("server") << "postgres";
}

void TestGridSearch::pinyinFilter()
{
    QFETCH(QString, kind);
    TfrmDBGrid *w = open(kind, 2);
    if (!w)
        return;
    exec(QStringLiteral("insert into gifts (code, name, dept, qty) values "
                        "('G6', '人民大币', '销售部', 1), ('G7', '人民大币', '采购部', 1)"));
    auto *edit = w->findChild<QLineEdit *>(QStringLiteral("edtValue"));
    query(w)->requery();
    const QString before = codes(w);
    choose(w, QStringLiteral("name"), 0, QString());
    int rereads = 0;
    connect(query(w), &DataSet::dataSetChanged, this, [&rereads] { ++rereads; });
    const auto type = [&](QLineEdit *box, const QString &text) {
        box->setText(QString());
        rereads = 0;
        QTest::keyClicks(box, text);
        // Each key only restarts the wait: nothing is read while the user types on.
        QCOMPARE(rereads, 0);
        typed(w);
        QCOMPARE(box->text(), text);   // no key lost
    };
    type(edit, QStringLiteral("rm?b"));
    QCOMPARE(codes(w), QStringLiteral("G6"));   // not the other department's G7
    QCOMPARE(rereads, 1);                       // the last text only
    type(edit, QStringLiteral("o'"));
    QCOMPARE(codes(w), QStringLiteral("G2"));
    type(edit, QStringLiteral("qq"));
    QCOMPARE(query(w)->Filter(), GridOpenFilter);
    QCOMPARE(codes(w), before);

    // The find panel's text box narrows the same way once one field is chosen, not over "全部".
    auto *text = w->findChild<QLineEdit *>(QStringLiteral("edtValue1"));
    auto *range = w->findChild<QComboBox *>(QStringLiteral("FieldComboBox1"));
    type(text, QStringLiteral("rm"));
    QCOMPARE(codes(w), before);
    range->setCurrentIndex(range->findText(QStringLiteral("name")));
    type(text, QStringLiteral("rm?b"));
    QCOMPARE(codes(w), QStringLiteral("G6"));
}

// The rows the database picks by their initials are those the pick lists keep of their values
// (FilterByPinyinInitials): letters, digits and signs as they are, Chinese by their initial,
// "?" and " " any character, a blank value always, a null one never; characters without an
// initial (outside GB2312, full-width letters) match no typed letter.
void TestGridSearch::pinyinRows_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("typed");
    const char *texts[] = {"z", "Z", "zd", "zds", "z?s", "z s", "zdsx", "?", "? ?", "a4z", "A4",
                           "rm?b", "o'", "[", "qq", "b-", "1", "12.", "%", "_", "'", "ı", "ｚ",
                           "中", "x?y", "  d"};
    for (const char *kind : {"sqlite", "postgres"}) {
        for (const char *t : texts) {
            QTest::addRow("%s %s", kind == QByteArray("sqlite") ? "library" : "server", t)
                << QString::fromLatin1(kind) << QString::fromUtf8(t);
        }
    }
}

void TestGridSearch::pinyinRows()
{
    QFETCH(QString, kind);
    QFETCH(QString, typed);
    const QString error = TestDb::openFresh(*m_env, kind);
    if (error.startsWith(QLatin1String("SKIP:")))
        QSKIP(qPrintable(error.mid(5)));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const SqlDialect &d = Db::dialect();
    QVERIFY(exec(QStringLiteral("create table pv (id integer primary key, v ") + d.textType(40)
                 + QStringLiteral(", je ") + d.moneyType() + QStringLiteral(")")));
    // A null QString stands for a null value.
    const QStringList values = {
        "折叠伞", "中国", "A4纸", "纸", "Zoo", "zebra", "", "  ", QString(), "\u3000", "\t",
        " 折叠", "O'Neil", "亻", "𠀀", "Ａ", "漢字", "人民大币", "b-1", "abc?d", "12.5", "%d",
        "_x", "x_y", "Ｚ字", "ıi", "iİ", "xay"};
    QList<int> expected;
    for (int i = 0; i < values.size(); ++i) {
        const QString &v = values.at(i);
        QVERIFY(exec(QStringLiteral("insert into pv (id, v, je) values (?, ?, ?)"),
                     {i + 1, v.isNull() ? QVariant() : QVariant(v), i * 10.5}));
        const bool matches =
            v.trimmed().isEmpty() || !FilterByPinyinInitials({v}, typed).isEmpty();
        if (!v.isNull() && matches)
            expected << i + 1;
    }
    DataSet ds(Db::shared());
    ds.setSql(QStringLiteral("select * from pv order by id"));
    ds.open();
    const QString filter = GridSearch::PinyinFilter(ds, QStringLiteral("pv"), QString(),
                                                    QStringLiteral("v"), typed);
    // No row to narrow to: the base filter (none) stays.
    QCOMPARE(filter.isEmpty(), expected.isEmpty());
    ds.setFilter(filter);
    ds.setFiltered(true);
    QList<int> got;
    for (ds.first(); !ds.eof(); ds.next())
        got << ds.fieldByName(QStringLiteral("id"))->asInteger();
    if (!expected.isEmpty())
        QCOMPARE(got, expected);

    // A column of another type is read as its text: the amounts 10.5, 21 ... 283.5.
    ds.setFilter(GridSearch::PinyinFilter(ds, QStringLiteral("pv"), QString(),
                                          QStringLiteral("je"), QStringLiteral("2?")));
    QList<int> amounts;
    for (ds.first(); !ds.eof(); ds.next())
        amounts << ds.fieldByName(QStringLiteral("id"))->asInteger();
    QCOMPARE(amounts, QList<int>({3, 21, 22, 23, 24, 25, 26, 27, 28}));
}

// A large table: one typed letter that matches tens of thousands of values is one condition
// for the database, never a term a value (which a library refused as too complex), and the
// grid shows the rows without a message.
void TestGridSearch::pinyinFilterOnALargeTable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("library") << "sqlite";
    QTest::newRow("server") << "postgres";
}

void TestGridSearch::pinyinFilterOnALargeTable()
{
    QFETCH(QString, kind);
    TfrmDBGrid *w = open(kind, 0, QString());
    if (!w)
        return;
    // 50,000 distinct codes, B00001 and on, each with a name of its own.
    QVERIFY(exec(kind == QLatin1String("sqlite")
                     ? QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 "
                                      "from n where i < 50000) insert into gifts "
                                      "(code, name, dept, qty) select printf('B%05d', i), "
                                      "'笔' || i, '销售部', i % 7 from n")
                     : QStringLiteral("insert into gifts (code, name, dept, qty) "
                                      "select 'B' || lpad(i::text, 5, '0'), '笔' || i, "
                                      "'销售部', i % 7 from generate_series(1, 50000) i")));
    query(w)->requery();
    choose(w, QStringLiteral("code"), 0, QString());
    auto *edit = w->findChild<QLineEdit *>(QStringLiteral("edtValue"));
    QTest::keyClicks(edit, QStringLiteral("B"));
    typed(w);
    QCOMPARE(query(w)->recordCount(), 50000);
    QCOMPARE(edit->text(), QStringLiteral("B"));
    edit->clear();
    choose(w, QStringLiteral("name"), 0, QString());
    QTest::keyClicks(edit, QStringLiteral("b1"));
    typed(w);
    QCOMPARE(query(w)->recordCount(), 11111);   // 笔1, 笔10..笔19, ... 笔10000..笔19999
    QVERIFY(m_env->msgs().messages().isEmpty());
}

void TestGridSearch::findPanel_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("range");   // "全部" or a field
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("codes");
    for (const char *kind : {"library", "server"}) {
        const QString k = QLatin1String(kind) == QLatin1String("library") ? "sqlite" : "postgres";
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(kind),
                                                                        QLatin1String(name))));
        };
        row("number over all") << k << 0 << "全部" << "12" << "G2,G3";
        row("apostrophe") << k << 0 << "全部" << "O'Neil" << "G2";
        row("statement") << k << 0 << "name" << "x'); delete from gifts; --" << "";
        row("percent") << k << 0 << "全部" << "%" << "";
        row("one field") << k << 0 << "name" << "ab" << "G1,G5";
        row("department kept") << k << 2 << "全部" << "12" << "G2";
    }
}

// "查询(&S)" of the find panel re-reads the window's statement narrowed by the text; the
// user's text never leaves its quotes and the department restriction stays; "取消(&C)"
// brings every row back.
void TestGridSearch::findPanel()
{
    QFETCH(QString, kind);
    QFETCH(int, level);
    QFETCH(QString, range);
    QFETCH(QString, text);
    QFETCH(QString, codes);
    TfrmDBGrid *w = open(kind, level);
    if (!w)
        return;
    const QString all = this->codes(w);
    auto *fields = w->findChild<QComboBox *>(QStringLiteral("FieldComboBox1"));
    fields->setCurrentIndex(fields->findText(range));
    QVERIFY(fields->currentIndex() >= 0);
    w->findChild<QLineEdit *>(QStringLiteral("edtValue1"))->setText(text);
    w->findChild<QPushButton *>(QStringLiteral("btnFind"))->click();
    QCOMPARE(this->codes(w), codes);
    QCOMPARE(scalar(QStringLiteral("select count(*) from gifts")).toInt(), 5);
    auto *cancel = w->findChild<QPushButton *>(QStringLiteral("btnFindCancel"));
    QVERIFY(cancel->isEnabled());
    cancel->click();
    QVERIFY(!cancel->isEnabled());
    QCOMPARE(this->codes(w), all);
}

// The filter panel and the find panel, to be looked at.
void TestGridSearch::screenshot()
{
    TfrmDBGrid *w = open(QStringLiteral("sqlite"), 0);
    QVERIFY(w);
    QCoreApplication::processEvents();   // activation sets the panels of the caption
    choose(w, QStringLiteral("name"), 6, QStringLiteral("ab"));
    w->findChild<QPushButton *>(QStringLiteral("btnFilter"))->click();
    w->findChild<QLineEdit *>(QStringLiteral("edtValue1"))->setText(QStringLiteral("12"));
    for (const char *panel : {"FindPanel", "FindPanel1"})
        w->findChild<QWidget *>(QLatin1String(panel))->show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(!w->findChild<QWidget *>(QStringLiteral("FindPanel1"))->isHidden());
    QVERIFY(w->grab().save(screenshotPath(QStringLiteral("grid_search_panels.png"))));

    // The grouping tree with counts beside the grid, and the grouping panel over it.
    ShowNodeCounts = true;
    SetGroupText(CurAppTitle, QStringLiteral("dept\r\nname\r\n"));
    w->ShowClassTree();
    tree(w)->expandAll();
    w->resize(1000, 600);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(w->grab().save(screenshotPath(QStringLiteral("grid_class_tree.png"))));
    w->ShowGroupPanel(CurAppTitle);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(w->grab().save(screenshotPath(QStringLiteral("grid_group_panel.png"))));
}


void TestGridSearch::groupingTree_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("level");
    QTest::newRow("library") << "sqlite" << 0;
    QTest::newRow("library restricted") << "sqlite" << 2;
    QTest::newRow("server") << "postgres" << 0;
    QTest::newRow("server restricted") << "postgres" << 2;
}

// The grouping tree of the stored captions: one caption gives its values without a root, two
// a root "全部"; picks of one field are or-ed, fields and-ed; a restricted user neither groups
// by the department nor sees another department's rows through a node.
void TestGridSearch::groupingTree()
{
    QFETCH(QString, kind);
    QFETCH(int, level);
    TfrmDBGrid *w = open(kind, level);
    if (!w)
        return;
    exec(QStringLiteral("insert into gifts (code, name, dept, qty) values ('G6', 'O''Neil', '采购部', 7)"));
    SetGroupText(CurAppTitle, QStringLiteral("name\r\n"));
    w->ShowClassTree();
    QTreeWidget *t = tree(w);
    QCOMPARE(t->property("Tag").toInt(), 2);
    QVERIFY(!node(t, nullptr, QStringLiteral("全部")));
    click(t, node(t, node(t, nullptr, QStringLiteral("name")), QStringLiteral("O'Neil")));
    QCOMPARE(codes(w), level == 0 ? QStringLiteral("G2,G6") : QStringLiteral("G2"));

    w->close();
    delete w;
    SetGroupText(CurAppTitle, QStringLiteral("dept\r\nname\r\nqty\r\n"));
    OpenTableWindow(QStringLiteral("gifts"), CurAppTitle, QStringLiteral("qty>4 or qty<4"));
    w = grid();
    w->ShowClassTree();
    t = tree(w);
    QCOMPARE(t->property("Tag").toInt(), 1);
    QTreeWidgetItem *root = node(t, nullptr, QStringLiteral("全部"));
    QVERIFY(root);
    QTreeWidgetItem *deptNode = nullptr;
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(0) == QLatin1String("dept"))
            deptNode = root->child(i);
    QCOMPARE(deptNode != nullptr, level == 0);
    click(t, root);
    QCOMPARE(codes(w), level == 0 ? QStringLiteral("G1,G2,G3,G4,G5,G6") : QStringLiteral("G1,G2,G4,G5"));
    QTreeWidgetItem *names = node(t, root, QStringLiteral("name"));
    QTreeWidgetItem *qty = node(t, root, QStringLiteral("qty"));
    QVERIFY(names && qty);
    click(t, node(t, names, QStringLiteral("O'Neil")));
    click(t, node(t, names, QStringLiteral("abc")), true);
    click(t, node(t, qty, QStringLiteral("12")), true);
    QCOMPARE(codes(w), QStringLiteral("G2"));
    // The other department's values are no nodes of a restricted user's tree.
    QCOMPARE(node(t, qty, QStringLiteral("7")) != nullptr, level == 0);
    if (level == 0) {
        click(t, node(t, names, QStringLiteral("O'Neil")));
        click(t, node(t, qty, QStringLiteral("7")), true);
        QCOMPARE(codes(w), QStringLiteral("G6"));
    }
    QCOMPARE(scalar(QStringLiteral("select count(*) from gifts")).toInt(), 6);
}

void TestGridSearch::threeLevelTree_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("level");
    QTest::newRow("library") << "sqlite" << 0;
    QTest::newRow("library restricted") << "sqlite" << 2;
    QTest::newRow("server restricted") << "postgres" << 2;
}

// The three-level tree of the stored class fields (an empty first key moves the others up):
// a node filters by its own value and its parents', counts stripped, values quoted, and the
// empty value keeps the department restriction.
void TestGridSearch::threeLevelTree()
{
    QFETCH(QString, kind);
    QFETCH(int, level);
    TfrmDBGrid *w = open(kind, level);
    if (!w)
        return;
    exec(QStringLiteral("insert into gifts (code, name, dept, qty) values ('G6', 'O''Neil', '采购部', 7)"));
    query(w)->requery();
    SetGroupText(CurAppTitle, QStringLiteral("name\r\n"));
    ProfileFile ini = ShopIni();
    ini.writeString(CurAppTitle, QStringLiteral("ClassField"), QString());
    ini.writeString(CurAppTitle, QStringLiteral("ClassField1"), QStringLiteral("dept"));
    ini.writeString(CurAppTitle, QStringLiteral("ClassField2"), QStringLiteral("name"));
    ini.writeBool(CurAppTitle, QStringLiteral("dept"), true);
    ShowNodeCounts = true;
    w->ShowClassTree();
    QTreeWidget *t = tree(w);
    QCOMPARE(t->property("Tag").toInt(), 0);
    QTreeWidgetItem *root = t->topLevelItem(0);
    QVERIFY(root);
    QTreeWidgetItem *sales = nullptr;
    for (int i = 0; i < root->childCount(); ++i)
        if (StripCaptionSuffix(root->child(i)->text(0)) == QStringLiteral("销售部"))
            sales = root->child(i);
    QVERIFY(sales);
    QVERIFY(sales->text(0).endsWith(QLatin1Char(')')));
    click(t, sales);
    QCOMPARE(codes(w), QStringLiteral("G1,G2,G4,G5"));
    QTreeWidgetItem *oneil = nullptr;
    for (int i = 0; i < sales->childCount(); ++i)
        if (StripCaptionSuffix(sales->child(i)->text(0)) == QLatin1String("O'Neil"))
            oneil = sales->child(i);
    click(t, oneil);
    QCOMPARE(codes(w), QStringLiteral("G2"));

    // An empty department value (the builder shows no such node; older trees did): the
    // empty match stays inside the user's department restriction.
    exec(QStringLiteral("update gifts set dept = null where code = 'G6'"));
    query(w)->requery();
    auto *empty = new QTreeWidgetItem(root, QStringList{QString()});
    click(t, empty);
    QCOMPARE(codes(w), level == 0 ? QStringLiteral("G6") : QString());
}

void TestGridSearch::groupingPanel_data()
{
    QTest::addColumn<int>("level");
    QTest::newRow("owner") << 0;
    QTest::newRow("restricted") << 2;
}

// "确定(&O)" of the grouping panel stores the class keys and the catalogue's group fields;
// only a level-0 user changes the stored grouping list, every user gets the new tree.
void TestGridSearch::groupingPanel()
{
    QFETCH(int, level);
    TfrmDBGrid *w = open(QStringLiteral("sqlite"), level);
    QVERIFY(w);
    SetGroupText(CurAppTitle, QStringLiteral("name\r\n"));
    w->ShowClassTree();
    w->ShowGroupPanel(CurAppTitle);
    auto *panel = w->findChild<QWidget *>(QStringLiteral("GroupPanel"));
    QVERIFY(!panel->isHidden());
    auto *list = w->findChild<QListWidget *>(QStringLiteral("chkGroup"));
    QCOMPARE(list->item(0)->text(), QStringLiteral("name"));
    QCOMPARE(list->item(0)->checkState(), Qt::Checked);
    QList<QListWidgetItem *> qtys = list->findItems(QStringLiteral("qty"), Qt::MatchExactly);
    QCOMPARE(qtys.size(), 1);
    qtys.first()->setCheckState(Qt::Checked);
    list->setCurrentItem(qtys.first());
    w->findChild<QToolButton *>(QStringLiteral("UpBtn"))->click();
    // Moved up as far as it goes: the first place, still picked.
    while (list->currentRow() > 0)
        w->findChild<QToolButton *>(QStringLiteral("UpBtn"))->click();
    w->findChild<QToolButton *>(QStringLiteral("UpBtn"))->click();
    QCOMPARE(list->item(0)->text(), QStringLiteral("qty"));
    for (const char *g : {"group1", "group2", "group3"})
        w->findChild<QComboBox *>(QLatin1String(g))->setCurrentText(QStringLiteral("name"));
    w->findChild<QComboBox *>(QStringLiteral("group2"))->setCurrentText(QStringLiteral("qty"));
    w->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    QVERIFY(panel->isHidden());
    const ProfileFile ini = ShopIni();
    QCOMPARE(ini.readString(CurAppTitle, QStringLiteral("ClassField"), QString()), QStringLiteral("name"));
    QCOMPARE(ini.readString(CurAppTitle, QStringLiteral("ClassField1"), QString()), QStringLiteral("qty"));
    QCOMPARE(ini.readString(CurAppTitle, QStringLiteral("ClassField2"), QStringLiteral("?")), QString());
    QCOMPARE(scalar(QStringLiteral("select GroupField from usys_system where id = ") + CurAppID).toString(),
             QStringLiteral("name\r\nqty\r\nname"));
    QStringList stored;
    GetGroupText(CurAppTitle, stored);
    stored.removeAll(QString());
    QCOMPARE(stored, level == 0 ? QStringList({"qty", "name"}) : QStringList({"name"}));
    QTreeWidget *t = tree(w);
    QCOMPARE(t->property("Tag").toInt(), 1);
    QVERIFY(node(t, nullptr, QStringLiteral("全部")));

    // The tree's pop-up: 三级分组 now offered, switching to the class levels and back; the
    // date items only with a date field in the tree.
    const auto action = [w](const char *name) { return w->findChild<QAction *>(QLatin1String(name)); };
    QVERIFY(action("mnuDept")->isVisible());
    QVERIFY(!action("GroupY")->isVisible());
    action("mnuDept")->trigger();
    QCOMPARE(t->property("Tag").toInt(), 0);
    QVERIFY(ShopIni().readBool(CurAppTitle, QStringLiteral("dept"), false));
    action("mnuUserGroup")->trigger();
    // Rebuilt from the stored list, which a restricted user did not change: one caption.
    QCOMPARE(t->property("Tag").toInt(), level == 0 ? 1 : 2);
    QVERIFY(!action("mnuDept")->isChecked());
    QVERIFY(m_env->msgs().pending().isEmpty());
}

void TestGridSearch::captionedTrees_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");   // the field as the user sees it
    QTest::addColumn<QString>("value");     // the node clicked
    QTest::addColumn<QString>("codes");     // the records it shows
    for (const char *kind : {"library", "server"}) {
        const QString k = QLatin1String(kind) == QLatin1String("library") ? "sqlite" : "postgres";
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(kind),
                                                                        QLatin1String(name))));
        };
        row("text") << k << "名称" << "O'Neil" << "G2";
        row("number") << k << "数量" << "12" << "G2,G3";
        row("date") << k << "日期" << "2005-03-15" << "G2";
        row("value list") << k << "类别" << "销售部" << "G1,G2,G4,G5";
    }
}

// An application whose fields carry captions in the dictionary: grouping by a caption and the
// three-level tree of a class field both show the values, and a click on a value shows that
// value's records, for text, number and date fields.
void TestGridSearch::captionedTrees()
{
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    QFETCH(QString, value);
    QFETCH(QString, codes);
    TfrmDBGrid *w = open(kind, 0, QStringLiteral("qty>4 or qty<4"), true);
    if (!w)
        return;
    // As the dictionary window makes them: every field a value-list row, one list filled.
    for (const auto &[field, shown] : {std::pair{"name", "名称"}, std::pair{"dept", "类别"},
                                       std::pair{"qty", "数量"}, std::pair{"day", "日期"}})
        QVERIFY(exec(QStringLiteral("insert into usys_dict (TableName, EField, CField, IsDefine, ")
                         + Db::dialect().quoteName(QStringLiteral("Range"))
                         + QStringLiteral(") values (?, ?, ?, 1, ?)"),
                     {CurAppTitle, QString::fromUtf8(field), QString::fromUtf8(shown),
                      QString::fromUtf8(field) == QLatin1String("dept")
                          ? QStringLiteral("销售部\r\n采购部\r\n后勤部")
                          : QString()}));
    w->close();
    delete w;
    OpenTableWindow(QStringLiteral("gifts"), CurAppTitle, QStringLiteral("qty>4 or qty<4"));
    w = grid();
    QVERIFY(w);
    w->ShowClassTree();
    QTreeWidget *t = tree(w);
    const auto valueNode = [&](QTreeWidgetItem *parent) -> QTreeWidgetItem * {
        const int n = parent ? parent->childCount() : t->topLevelItemCount();
        for (int i = 0; i < n; ++i) {
            QTreeWidgetItem *it = parent ? parent->child(i) : t->topLevelItem(i);
            if (StripCaptionSuffix(it->text(0)) == value)
                return it;
        }
        return nullptr;
    };

    // By code: a server gives the rows back in no fixed order.
    const auto shown = [&] {
        QStringList c = this->codes(w).split(u',', Qt::SkipEmptyParts);
        c.sort();
        return c.join(u',');
    };

    // 分组显示: the caption checked in the grouping panel.
    w->item(QStringLiteral("mnuGroupShow"))->trigger();
    auto *list = w->findChild<QListWidget *>(QStringLiteral("chkGroup"));
    QList<QListWidgetItem *> items = list->findItems(caption, Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(list->item(i) == items.first() ? Qt::Checked
                                                                    : Qt::Unchecked);
    w->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    QCOMPARE(t->property("Tag").toInt(), 2);
    // The class box names the field the tree now groups by.
    auto *classBox = w->findChild<QComboBox *>(QStringLiteral("ClassCombox"));
    QCOMPARE(classBox->currentText(), caption);
    QTreeWidgetItem *fieldNode = node(t, nullptr, caption);
    QVERIFY(fieldNode);
    QTreeWidgetItem *picked = valueNode(fieldNode);
    QVERIFY2(picked, qPrintable(QStringLiteral("%1 nodes").arg(fieldNode->childCount())));
    click(t, picked);
    QCOMPARE(shown(), codes);
    click(t, fieldNode);
    QCOMPARE(shown(), QStringLiteral("G1,G2,G3,G4,G5"));

    // 分组显示 again, the caption chosen as 第一分组 and nothing checked: the tree of that field.
    w->item(QStringLiteral("mnuGroupShow"))->trigger();
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(Qt::Unchecked);
    auto *first = w->findChild<QComboBox *>(QStringLiteral("group1"));
    first->setCurrentIndex(first->findText(caption));
    QVERIFY(first->currentIndex() > 0);
    classBox->setCurrentIndex(0);
    w->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    QCOMPARE(t->property("Tag").toInt(), 0);
    QCOMPARE(classBox->currentText(), caption);
    QVERIFY(w->findChild<QAction *>(QStringLiteral("mnuDept"))->isChecked());
    QTreeWidgetItem *root = t->topLevelItem(0);
    QVERIFY(root);
    picked = valueNode(root);
    QVERIFY2(picked, qPrintable(QStringLiteral("%1 nodes").arg(root->childCount())));
    click(t, picked);
    QCOMPARE(shown(), codes);
    click(t, root);
    QCOMPARE(shown(), QStringLiteral("G1,G2,G3,G4,G5"));

    // The class combo over a grouping tree: its tree filters by the chosen field.
    w->item(QStringLiteral("mnuGroupShow"))->trigger();
    auto *combo = w->findChild<QComboBox *>(QStringLiteral("ClassCombox"));
    combo->setCurrentIndex(combo->findText(caption));
    QVERIFY(combo->currentIndex() >= 0);
    Q_EMIT combo->activated(combo->currentIndex());
    root = t->topLevelItem(0);
    QVERIFY(root);
    picked = valueNode(root);
    QVERIFY(picked);
    click(t, picked);
    QCOMPARE(shown(), codes);
    QVERIFY2(m_env->msgs().texts().isEmpty(), qPrintable(m_env->msgs().texts().join(u'\n')));
}

void TestGridSearch::addedUnderATreeValue_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("classTree");   // the three-level tree, else the grouping tree
    QTest::newRow("library grouping") << "sqlite" << false;
    QTest::newRow("library class tree") << "sqlite" << true;
    QTest::newRow("server grouping") << "postgres" << false;
    QTest::newRow("server class tree") << "postgres" << true;
}

// A record added while one value of the tree is picked takes that value over the field's
// dictionary default, is saved with it and stays in the view after 刷新.
void TestGridSearch::addedUnderATreeValue()
{
    QFETCH(QString, kind);
    QFETCH(bool, classTree);
    TfrmDBGrid *w = open(kind, 0);
    if (!w)
        return;
    QVERIFY(exec(QStringLiteral("insert into usys_dict (TableName, EField, ")
                     + Db::dialect().quoteName(QStringLiteral("DefaultValue"))
                     + QStringLiteral(") values (?, 'dept', '采购部')"),
                 {CurAppTitle}));
    w->LoadFieldRules();
    SetGroupText(CurAppTitle, QStringLiteral("dept\r\n"));
    ProfileFile ini = ShopIni();
    ini.writeString(CurAppTitle, QStringLiteral("ClassField"), QStringLiteral("dept"));
    ini.writeBool(CurAppTitle, QStringLiteral("dept"), classTree);
    w->ShowClassTree();
    QTreeWidget *t = tree(w);
    QCOMPARE(t->property("Tag").toInt(), classTree ? 0 : 2);
    QTreeWidgetItem *parent = t->topLevelItem(0);
    QVERIFY(parent);
    QTreeWidgetItem *sales = node(t, parent, QStringLiteral("销售部"));
    QVERIFY(sales);
    click(t, sales);
    QCOMPARE(codes(w).split(u',').size(), 4);

    w->item(QStringLiteral("mnuAdd"))->trigger();
    DataSet *ds = query(w);
    QCOMPARE(ds->fieldByName(QStringLiteral("dept"))->asString(), QStringLiteral("销售部"));
    ds->fieldByName(QStringLiteral("code"))->setAsString(QStringLiteral("G7"));
    ds->fieldByName(QStringLiteral("qty"))->setAsString(QStringLiteral("1"));
    w->item(QStringLiteral("btnSave"))->trigger();
    QCOMPARE(scalar(QStringLiteral("select dept from gifts where code = 'G7'")).toString(),
             QStringLiteral("销售部"));
    w->item(QStringLiteral("refresh"))->trigger();
    QVERIFY(codes(w).split(u',').contains(QStringLiteral("G7")));

    // Off the tree a new record takes the default.
    t->clearSelection();
    t->setCurrentItem(nullptr);
    w->item(QStringLiteral("mnuAdd"))->trigger();
    if (!classTree)
        QCOMPARE(ds->fieldByName(QStringLiteral("dept"))->asString(), QStringLiteral("采购部"));
    ds->cancel();
    QVERIFY2(m_env->msgs().texts().isEmpty(), qPrintable(m_env->msgs().texts().join(u'\n')));
}

void TestGridSearch::addedUnderTheRootTakesNoValue_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("classTree");   // the three-level tree, else the grouping tree
    QTest::newRow("library grouping") << "sqlite" << false;
    QTest::newRow("library class tree") << "sqlite" << true;
    QTest::newRow("server grouping") << "postgres" << false;
    QTest::newRow("server class tree") << "postgres" << true;
}

// A record added under a category node takes that node's category; one added under the root
// 全部 takes none, whatever node was clicked before and whatever record is current. The
// numbers come from the 序号 default; one left empty is named in Chinese, and nothing is
// stored.
void TestGridSearch::addedUnderTheRootTakesNoValue()
{
    QFETCH(QString, kind);
    QFETCH(bool, classTree);
    const QString error = TestDb::openFresh(*m_env, kind);
    if (error.startsWith(QLatin1String("SKIP:")))
        QSKIP(qPrintable(error.mid(5)));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    CreateSystemTables();
    const SqlDialect &d = Db::dialect();
    QVERIFY(exec(QStringLiteral("create table goods (id ") + d.identityColumn()
                 + QStringLiteral(", 序号 ") + d.textType(10) + QStringLiteral(" not null, 类别 ")
                 + d.textType(10) + QStringLiteral(", 名称 ") + d.textType(20) + u')'));
    for (const char *row : {"('1', 'A', 'x')", "('2', 'B', 'y')", "('3', 'C', 'z')"})
        QVERIFY(exec(QStringLiteral("insert into goods (序号, 类别, 名称) values ")
                     + QString::fromUtf8(row)));
    const QString title = QStringLiteral("货品");
    QVERIFY(exec(QStringLiteral("insert into usys_dict (TableName, EField, ")
                     + d.quoteName(QStringLiteral("DefaultValue"))
                     + QStringLiteral(") values (?, '序号', '序号')"),
                 {title}));
    const int id = UserFixture::addApp(title, false, QStringLiteral("1"));
    CurAppTitle = title;
    CurAppID = QString::number(id);
    CurAppFirstTable = QStringLiteral("goods");
    LoggedIn = true;
    CurUserName = QStringLiteral("张三");
    CurUserLevel = 0;
    SetGroupText(title, QStringLiteral("类别\r\n名称\r\n"));
    ProfileFile ini = ShopIni();
    ini.writeString(title, QStringLiteral("ClassField"), QStringLiteral("类别"));
    ini.writeBool(title, QStringLiteral("dept"), classTree);
    OpenTableWindow(QStringLiteral("goods"), title, QString());
    TfrmDBGrid *w = grid();
    QVERIFY(w);
    w->ShowClassTree();
    QTreeWidget *t = tree(w);
    QCOMPARE(t->property("Tag").toInt(), classTree ? 0 : 1);
    const auto nodeOf = [t](const QString &caption) -> QTreeWidgetItem * {
        for (QTreeWidgetItemIterator it(t); *it; ++it)
            if (depthOf(*it) > 0 && StripCaptionSuffix((*it)->text(0)) == caption)
                return *it;
        return nullptr;
    };
    QTreeWidgetItem *root = t->topLevelItem(0);
    QVERIFY(root && nodeOf(QStringLiteral("A")) && nodeOf(QStringLiteral("B")));
    DataSet *ds = query(w);
    const auto category = [ds] { return ds->fieldByName(QStringLiteral("类别"))->asString(); };
    const auto add = [&](const QString &name) {
        w->item(QStringLiteral("mnuAdd"))->trigger();
        QVERIFY(ds->isEditing());
        ds->fieldByName(QStringLiteral("名称"))->setAsString(name);
    };
    const auto stored = [](const QString &name) {
        return scalar(QStringLiteral("select coalesce(类别, '') from goods where 名称 = ?"),
                      {name})
            .toString();
    };

    add(QStringLiteral("before any click"));
    QCOMPARE(category(), QString());
    QCOMPARE(ds->fieldByName(QStringLiteral("序号"))->asString(), QStringLiteral("4"));
    QVERIFY(ds->cancel());

    click(t, nodeOf(QStringLiteral("B")));
    add(QStringLiteral("under B"));
    QCOMPARE(category(), QStringLiteral("B"));
    w->item(QStringLiteral("btnSave"))->trigger();
    QCOMPARE(stored(QStringLiteral("under B")), QStringLiteral("B"));

    click(t, root);
    add(QStringLiteral("under the root"));
    QCOMPARE(category(), QString());
    w->item(QStringLiteral("btnSave"))->trigger();
    QCOMPARE(stored(QStringLiteral("under the root")), QString());
    QVERIFY2(m_env->msgs().texts().isEmpty(), qPrintable(m_env->msgs().texts().join(u'\n')));

    click(t, nodeOf(QStringLiteral("A")));
    add(QStringLiteral("under A"));
    QCOMPARE(category(), QStringLiteral("A"));
    QVERIFY(ds->cancel());
    click(t, root);
    add(QStringLiteral("no number"));
    QCOMPARE(category(), QString());
    ds->fieldByName(QStringLiteral("序号"))->setAsString(QString());
    m_env->msgs().expect(QStringLiteral("【序号】字段不能为空,请检查!"));
    w->item(QStringLiteral("btnSave"))->trigger();
    QVERIFY2(m_env->msgs().pending().isEmpty(), qPrintable(m_env->msgs().texts().join(u'\n')));
    QCOMPARE(m_env->msgs().texts(), QStringList{QStringLiteral("【序号】字段不能为空,请检查!")});
    QVERIFY(ds->cancel());
    QCOMPARE(scalar(QStringLiteral("select count(*) from goods")).toInt(), 5);
}

void TestGridSearch::queryPanel_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("level");
    // name, code, qty from, qty to, day from, day to
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("codes");
    for (const char *kind : {"library", "server"}) {
        const QString k = QLatin1String(kind) == QLatin1String("library") ? "sqlite" : "postgres";
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(kind),
                                                                        QLatin1String(name))));
        };
        row("two texts") << k << 0 << QStringList{"ab", "G5", "", "", "", ""} << "G5";
        row("apostrophe") << k << 0 << QStringList{"O'Neil", "", "", "", "", ""} << "G2";
        row("statement") << k << 0
                         << QStringList{"x'); delete from gifts; --", "", "", "", "", ""} << "";
        row("number from") << k << 0 << QStringList{"", "", "12", "", "", ""} << "G2,G3";
        row("number range") << k << 0 << QStringList{"", "", "5", "12", "", ""} << "G1,G2,G3";
        row("date range") << k << 0 << QStringList{"", "", "", "", "2005-03-01", "2005-03-31"}
                          << "G1,G2";
        row("date from") << k << 0 << QStringList{"", "", "", "", "2005-3-15", ""} << "G2";
        row("department kept") << k << 2 << QStringList{"", "", "12", "", "", ""} << "G2";
    }
}

// "查询" of the query panel re-reads the window's rows narrowed by every filled editor: a
// number or date with only its "from" is equal, with both a range; texts are contained and
// never leave their quotes; a restricted user keeps his department; "取消" brings all back.
void TestGridSearch::queryPanel()
{
    QFETCH(QString, kind);
    QFETCH(int, level);
    QFETCH(QStringList, texts);
    QFETCH(QString, codes);
    CurAppQueryField = QStringLiteral("name,code,qty,day,nosuch");
    TfrmDBGrid *w = open(kind, level, QStringLiteral("qty>4 or qty<4"), true);
    if (!w)
        return;
    const QString all = this->codes(w);
    w->item(QStringLiteral("mnuQuery"))->trigger();
    auto *panel = w->findChild<GridQueryPanel *>(QStringLiteral("QueryScrollBox"));
    QVERIFY(!panel->isHidden());
    QCOMPARE(panel->editors().size(), 6);
    for (int i = 0; i < 6; ++i)
        panel->editors().at(i)->setText(texts.at(i));
    w->findChild<QPushButton *>(QStringLiteral("btnRetive"))->click();
    QCOMPARE(this->codes(w), codes);
    QCOMPARE(scalar(QStringLiteral("select count(*) from gifts")).toInt(), 5);
    w->findChild<QPushButton *>(QStringLiteral("btnRetiveCancel"))->click();
    QCOMPARE(this->codes(w), all);
    w->findChild<QPushButton *>(QStringLiteral("btnRetiveClear"))->click();
    for (QLineEdit *e : panel->editors())
        QVERIFY(e->text().isEmpty());
    QVERIFY(m_env->msgs().messages().isEmpty());
}

// A letter typed into a number editor is refused and cleared; a date editor holding no date
// stops "查询" with a message and takes the focus; "选择" fills its editor from the picker.
void TestGridSearch::queryPanelInput()
{
    CurAppQueryField = QStringLiteral("name,code,qty,day");
    TfrmDBGrid *w = open(QStringLiteral("sqlite"), 0, QStringLiteral("qty>4 or qty<4"), true);
    QVERIFY(w);
    w->item(QStringLiteral("mnuQuery"))->trigger();
    auto *panel = w->findChild<GridQueryPanel *>(QStringLiteral("QueryScrollBox"));
    const QList<QLineEdit *> eds = panel->editors();
    QCOMPARE(eds.size(), 6);
    m_env->msgs().expect(QStringLiteral("输入非法的数值！"));
    QTest::keyClicks(eds.at(2), QStringLiteral("1"));
    QTest::keyClicks(eds.at(2), QStringLiteral("a"));
    QVERIFY(eds.at(2)->text().isEmpty());
    QCOMPARE(m_env->msgs().messages().size(), 1);
    QCOMPARE(m_env->msgs().messages().first().icon, Msg::Icon::Warning);

    const QString before = codes(w);
    eds.at(0)->setText(QStringLiteral("ab"));
    eds.at(4)->setText(QStringLiteral("2005-13-45"));
    m_env->msgs().expect(QStringLiteral("日期"));
    w->findChild<QPushButton *>(QStringLiteral("btnRetive"))->click();
    QCOMPARE(codes(w), before);
    QCOMPARE(w->focusWidget(), eds.at(4));
    QVERIFY(m_env->msgs().pending().isEmpty());

    struct Picker : GridExtension {
        bool showFieldValuePicker(GridWindowApi &, const QString &field, const QString &,
                                  QString &value) override
        {
            value = field == QLatin1String("name") ? QStringLiteral("xyz") : QString();
            return true;
        }
    };
    GridExtension *picker = GridExtensions::add(std::make_unique<Picker>());
    w->findChild<QPushButton *>(QStringLiteral("QueryButton0"))->click();
    GridExtensions::remove(picker);
    QCOMPARE(eds.at(0)->text(), QStringLiteral("xyz"));

    // To be looked at: a shared text row, a number pair and a date pair.
    eds.at(2)->setText(QStringLiteral("5"));
    eds.at(3)->setText(QStringLiteral("12"));
    eds.at(4)->setText(QStringLiteral("2005-03-01"));
    w->resize(1000, 600);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(w->grab().save(screenshotPath(QStringLiteral("grid_query_panel.png"))));
}

// The panel's layout over a set of sixty number fields and a date: at most fifty editors,
// pairs on one row, the panel growing with its rows; a date editor lends its right edge to
// the picker while it has the focus and takes the picked date.
void TestGridSearch::queryPanelLayout()
{
    QVERIFY(TestDb::openFresh(*m_env, QStringLiteral("sqlite")).isEmpty());
    QStringList cols;
    for (int i = 0; i < 60; ++i)
        cols << QStringLiteral("n%1 integer").arg(i);
    exec(QStringLiteral("create table wide (d date, a varchar(20), b varchar(20), ") + cols.join(u',')
         + QStringLiteral(")"));
    DataSet ds;
    ds.setDatabase(Db::shared());
    ds.setSql(QStringLiteral("select * from wide"));
    ds.open();
    GridQueryPanel::Host host;
    host.dataSet = [&ds] { return &ds; };
    host.section = [] { return QStringLiteral("wide"); };
    host.requery = [](const QString &) { return true; };
    GridQueryPanel panel(host);
    panel.resize(900, 300);
    panel.show();
    panel.BuildQueryPanel(QString());
    const QList<QLineEdit *> eds = panel.editors();
    QCOMPARE(eds.size(), 50);
    // d from/to on row 0; a and b share row 1; n0 from/to on row 2.
    QCOMPARE(eds.at(0)->geometry().topLeft(), QPoint(140, 8));
    QCOMPARE(eds.at(1)->geometry().topLeft(), QPoint(450, 8));
    QCOMPARE(eds.at(2)->geometry().topLeft(), QPoint(140, 38));
    QCOMPARE(eds.at(3)->geometry().topLeft(), QPoint(450, 38));
    QCOMPARE(eds.at(4)->geometry().topLeft(), QPoint(140, 68));
    QCOMPARE(eds.at(5)->geometry().topLeft(), QPoint(450, 68));
    QCOMPARE(eds.at(5)->property("Tag").toInt(), 2);
    QVERIFY(panel.height() > 77);
    QVERIFY(panel.findChild<QPushButton *>(QStringLiteral("QueryButton2")));
    QVERIFY(!panel.findChild<QPushButton *>(QStringLiteral("QueryButton4")));

    Clock::set(QDateTime(QDate(2025, 12, 10), QTime(9, 0)));
    QDateEdit *picker = panel.datePicker();
    eds.at(1)->setFocus();
    QCoreApplication::sendEvent(eds.at(1), new QFocusEvent(QEvent::FocusIn));
    QVERIFY(!picker->isHidden());
    QCOMPARE(picker->date(), QDate(2025, 12, 10));
    QCOMPARE(eds.at(1)->width(), picker->width() - 16);
    picker->setDate(QDate(2025, 12, 31));
    QCOMPARE(eds.at(1)->text(), QStringLiteral("2025-12-31"));
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(eds.at(1), &out);
    QCOMPARE(eds.at(1)->width(), picker->width());
    QVERIFY(eds.at(0)->text().isEmpty());
    Clock::reset();
}

void TestGridSearch::birthdayView_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("level");
    QTest::newRow("library") << "sqlite" << 0;
    QTest::newRow("library restricted") << "sqlite" << 2;
    QTest::newRow("server restricted") << "postgres" << 2;
}

// The birthday view on Wednesday 2025-12-10: each item finds its birthdays whatever the year,
// "下月生日" finds January's, and a restricted user sees his department's only.
void TestGridSearch::birthdayView()
{
    QFETCH(QString, kind);
    QFETCH(int, level);
    Clock::set(QDateTime(QDate(2025, 12, 10), QTime(9, 0)));
    TfrmDBGrid *w = open(kind, level, QStringLiteral("本周生日,born"), true);
    if (!w) {
        Clock::reset();
        return;
    }
    QVERIFY(!w->findChild<QWidget *>(QStringLiteral("birthday"))->isHidden());
    const auto only = [level](QString c) {
        if (level != 0)
            c.remove(QStringLiteral(",G3")).remove(QStringLiteral("G3,")).remove(QStringLiteral("G3"));
        return c;
    };
    QCOMPARE(codes(w), only(QStringLiteral("G1,G2,G3")));   // 本周生日 at the opening
    const QList<QRadioButton *> items =
        w->findChild<QWidget *>(QStringLiteral("RadioGroup1"))->findChildren<QRadioButton *>();
    QCOMPARE(items.size(), 5);
    const QStringList expected = {"G1,G3", "G1,G2,G3", "G4", "G1,G2,G3,G4", "G5"};
    for (int i = 0; i < 5; ++i) {
        items.at(i)->click();
        QCOMPARE(codes(w), only(expected.at(i)));
    }
    if (kind == QLatin1String("sqlite") && level == 0) {
        w->resize(1000, 500);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QVERIFY(w->grab().save(screenshotPath(QStringLiteral("grid_birthday_view.png"))));
    }
    Clock::reset();
}

// On 28 February of a common year "今天生日" finds the 29 February birthdays, as "本周生日"
// does.
void TestGridSearch::leapDayBirthdayView()
{
    Clock::set(QDateTime(QDate(2027, 2, 28), QTime(9, 0)));
    auto reset = qScopeGuard([] { Clock::reset(); });
    TfrmDBGrid *w = open(QStringLiteral("sqlite"), 0, QStringLiteral("本周生日,born"), true);
    QVERIFY(w);
    exec(QStringLiteral("update gifts set born = '1992-02-29' where code = 'G1'"));
    exec(QStringLiteral("update gifts set born = '1990-02-28' where code = 'G2'"));
    const QList<QRadioButton *> items =
        w->findChild<QWidget *>(QStringLiteral("RadioGroup1"))->findChildren<QRadioButton *>();
    QCOMPARE(items.size(), 5);
    for (int i : {0, 1}) {
        items.at(i)->click();
        QCOMPARE(codes(w), QStringLiteral("G1,G2"));
    }
}

// The commands of the menus and tool bar: the panels they toggle, the locate hook, the Enter
// direction, tool-bar captions and the grid print's header.
void TestGridSearch::commands()
{
    TfrmDBGrid *w = open(QStringLiteral("sqlite"), 0);
    QVERIFY(w);
    const auto action = [w](const char *name) { return w->item(QLatin1String(name)); };
    const auto panel = [w](const char *name) { return w->findChild<QWidget *>(QLatin1String(name)); };
    action("mnuFilter")->trigger();
    QVERIFY(!panel("FindPanel")->isHidden());
    action("btnQuery")->trigger();
    QVERIFY(!panel("FindPanel1")->isHidden());
    QVERIFY(panel("FindPanel")->isHidden());
    action("mnuFuzzyQuery")->trigger();
    QVERIFY(panel("FindPanel1")->isHidden());
    action("mnuQuery")->trigger();
    QVERIFY(!panel("QueryScrollBox")->isHidden());
    action("mnuFilter")->trigger();
    QVERIFY(!panel("FindPanel")->isHidden());

    struct Hooks : GridExtension {
        int locates = 0;
        QString header;
        void showLocateDialog(GridWindowApi &) override { ++locates; }
        bool previewGrid(GridWindowApi &w, const PrintPermit &) override
        {
            header = static_cast<TfrmDBGrid &>(w).printer().PageHeader.center;
            return true;
        }
    };
    auto *hooks = static_cast<Hooks *>(GridExtensions::add(std::make_unique<Hooks>()));
    action("mnuLocate")->trigger();
    QCOMPARE(hooks->locates, 1);
    for (const char *p : {"FindPanel", "FindPanel1", "QueryScrollBox"})
        QVERIFY(panel(p)->isHidden());

    w->setStatusText(7, QString());
    ShopIni().writeString(QStringLiteral("Grid"), QStringLiteral("HCenterText"),
                          QStringLiteral("礼品清单"));
    action("mnuGridPrint")->trigger();
    QCOMPARE(hooks->header, QStringLiteral("礼品清单"));
    w->setStatusText(7, QStringLiteral("十二月"));
    action("mnuGridPrint")->trigger();
    QCOMPARE(hooks->header, QStringLiteral("十二月"));
    GridExtensions::remove(hooks);

    action("mnuEnterDown")->trigger();
    QVERIFY(!action("mnuEnter")->isChecked());
    QVERIFY(!action("mnuEnterRight")->isChecked());
    action("mnuEnterRight")->trigger();
    QVERIFY(action("mnuEnter")->isChecked());
    QVERIFY(!action("mnuEnterDown")->isChecked());

    action("mnuToolText")->trigger();
    QCOMPARE(panel("CoolBar")->height(), 24);
    action("mnuToolText")->trigger();
    QCOMPARE(panel("CoolBar")->height(), 40);
    QVERIFY(m_env->msgs().messages().isEmpty());
}

// The grouping tree with counts, its text export (opened for the user), its pop-up under the
// "菜单" button, and the grouping panel dragged by its bar.
void TestGridSearch::treeTools()
{
    TfrmDBGrid *w = open(QStringLiteral("sqlite"), 0);
    QVERIFY(w);
    SetGroupText(CurAppTitle, QStringLiteral("dept\r\nname\r\n"));
    ShowNodeCounts = true;
    w->ShowClassTree();
    QTreeWidget *t = tree(w);
    QTreeWidgetItem *root = node(t, nullptr, QStringLiteral("全部"));
    QVERIFY(root);
    click(t, node(t, node(t, root, QStringLiteral("dept")), QStringLiteral("销售部(4)")));
    QCOMPARE(codes(w), QStringLiteral("G1,G2,G4,G5"));
    w->item(QStringLiteral("N44"))->trigger();
    QCOMPARE(m_env->openedDocuments().size(), 1);
    QFile file(m_env->openedDocuments().first());
    QVERIFY(file.fileName().endsWith(QLatin1String("/temp.txt")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.startsWith(QStringLiteral("全部\r\n\tdept\r\n\t\t")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("\r\n\t\tO'Neil(1)\r\n")));
    QVERIFY(w->findChild<QToolButton *>(QStringLiteral("btnTree")));
    QVERIFY(!w->item(QStringLiteral("mnuRecord"))->isVisible());

    w->ShowGroupPanel(CurAppTitle);
    auto *panel = w->findChild<QWidget *>(QStringLiteral("GroupPanel"));
    auto *bar = w->findChild<QWidget *>(QStringLiteral("GroupPanelBar"));
    const QPoint start = panel->pos();
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(5, 5));
    QMouseEvent move(QEvent::MouseMove, QPointF(45, 35), bar->mapToGlobal(QPointF(45, 35)),
                     Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(45, 35));
    QCOMPARE(panel->pos(), start + QPoint(40, 30));
}

// The grid cell's date picker writes the picked day, without time, into its field.
void TestGridSearch::cellDatePicker()
{
    TfrmDBGrid *w = open(QStringLiteral("sqlite"), 0, QStringLiteral("qty>4 or qty<4"), true);
    QVERIFY(w);
    DataSet *ds = query(w);
    ds->first();
    w->DateTimePickerCloseUp(QStringLiteral("day"), QDate(2025, 12, 10));
    QCOMPARE(ds->fieldByName(QStringLiteral("day"))->asString(), QStringLiteral("2025-12-10"));
    QVERIFY(ds->state() == DataSetState::Edit);
    ds->cancel();
}

void TestGridSearch::noticeSearches_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("library") << "sqlite";
    QTest::newRow("server") << "postgres";
}

// The notices window of a restricted user named "O'Neil": the find panel, the query panel and
// both their cancel buttons read his notices only.
void TestGridSearch::noticeSearches()
{
    QFETCH(QString, kind);
    const QString error = TestDb::openFresh(*m_env, kind);
    if (error.startsWith(QLatin1String("SKIP:")))
        QSKIP(qPrintable(error.mid(5)));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    CreateSystemTables();
    const SqlDialect &d = Db::dialect();
    exec(QStringLiteral("create table ") + d.quoteName(QStringLiteral("文件通知"))
         + QStringLiteral(" (id integer, title ") + d.textType(20) + QStringLiteral(", ")
         + d.quoteName(QStringLiteral("权限")) + u' ' + d.memoType() + u')');
    const QString mine = GrantList({QStringLiteral("O'Neil")}, {}).join(QStringLiteral("\r\n"));
    const QString other = GrantList({QStringLiteral("张三")}, {}).join(QStringLiteral("\r\n"));
    exec(QStringLiteral("insert into ") + d.quoteName(QStringLiteral("文件通知"))
             + QStringLiteral(" values (1, '通知一', ?), (2, '通知二', ?), (3, '会议', ?)"),
         {mine, other, mine});
    const int id = UserFixture::addApp(QStringLiteral("文件通知查询"), false, QStringLiteral("1"));
    CurAppTitle = QStringLiteral("文件通知查询");
    CurAppID = QString::number(id);
    CurAppQueryField = QStringLiteral("title");
    LoggedIn = true;
    CurUserName = QStringLiteral("O'Neil");
    CurUserLevel = 3;
    OpenTableWindow(QStringLiteral("文件通知"), CurAppTitle, QString());
    TfrmDBGrid *w = grid();
    QVERIFY(w);
    const auto titles = [w] {
        DataSet *ds = query(w);
        QStringList out;
        for (ds->first(); !ds->eof(); ds->next())
            out << ds->fieldByName(QStringLiteral("title"))->asString();
        out.sort();
        return out.join(u',');
    };
    QCOMPARE(titles(), QStringLiteral("会议,通知一"));
    w->findChild<QLineEdit *>(QStringLiteral("edtValue1"))->setText(QStringLiteral("通知"));
    w->findChild<QPushButton *>(QStringLiteral("btnFind"))->click();
    QCOMPARE(titles(), QStringLiteral("通知一"));
    w->findChild<QPushButton *>(QStringLiteral("btnFindCancel"))->click();
    QCOMPARE(titles(), QStringLiteral("会议,通知一"));
    w->item(QStringLiteral("mnuQuery"))->trigger();
    auto *panel = w->findChild<GridQueryPanel *>(QStringLiteral("QueryScrollBox"));
    QCOMPARE(panel->editors().size(), 1);
    panel->editors().first()->setText(QStringLiteral("通知"));
    w->findChild<QPushButton *>(QStringLiteral("btnRetive"))->click();
    QCOMPARE(titles(), QStringLiteral("通知一"));
    w->findChild<QPushButton *>(QStringLiteral("btnRetiveCancel"))->click();
    QCOMPARE(titles(), QStringLiteral("会议,通知一"));
}

void TestGridSearch::bareTableGrouping_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("library") << "sqlite";
    QTest::newRow("server") << "postgres";
}

// A table of the data-table tree, no application behind it: grouped by its column names, the
// grouping kept for the next opening, 按年/按月/按日期 one choice at a time, and every value
// node of the tree, dates written in any of the usual ways, showing the records it counts.
void TestGridSearch::bareTableGrouping()
{
    QFETCH(QString, kind);
    TIQ_OPEN_FRESH(*m_env, kind);
    CreateSystemTables();
    const SqlDialect &d = Db::dialect();
    QVERIFY(exec(QStringLiteral("create table sales (code ") + d.textType(10)
                 + QStringLiteral(", day date, dtext ") + d.textType(20) + QStringLiteral(")")));
    // The date column of a library holds whatever text it was given; a server keeps a date.
    const QList<QStringList> rows = {{"S1", "2026-01-05", "2026-1-5"},
                                     {"S2", "2026-1-5", "2026-01-05"},
                                     {"S3", "2026/03/07", "2026/03/07"},
                                     {"S4", "2026-03-07 10:30:00", " 2026/03/07"},
                                     {"S5", "2025-12-31", ""},
                                     {"S6", "", "2025-12-31"}};
    for (const QStringList &r : rows)
        QVERIFY(exec(QStringLiteral("insert into sales values (?, ?, ?)"),
                     {r.at(0), r.at(1).isEmpty() ? QVariant() : QVariant(r.at(1)),
                      r.at(2).isEmpty() ? QVariant() : QVariant(r.at(2))}));
    LoggedIn = true;
    CurUserName = QStringLiteral("admin");
    CurUserLevel = 0;
    ShowNodeCounts = true;
    const auto openSales = [] {
        StatWizardMode = true;
        CurAppTitle = QStringLiteral("sales");
        OpenTableWindow(QStringLiteral("sales"), QStringLiteral("sales"), QString());
        TfrmDBGrid *w = grid();
        if (w) {
            w->BuildGridColumns(QStringLiteral("sales"));
            w->ShowClassTree();
        }
        return w;
    };
    TfrmDBGrid *w = openSales();
    QVERIFY(w);
    const auto action = [&w](const char *name) { return w->item(QLatin1String(name)); };

    action("mnuGroupShow")->trigger();
    auto *list = w->findChild<QListWidget *>(QStringLiteral("chkGroup"));
    for (const char *caption : {"day", "dtext"}) {
        const QList<QListWidgetItem *> found = list->findItems(QLatin1String(caption),
                                                               Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        found.first()->setCheckState(Qt::Checked);
    }
    w->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    QVERIFY2(m_env->msgs().texts().isEmpty(), qPrintable(m_env->msgs().texts().join(u'\n')));

    // Each value node shows as many records as its caption counts, and the nodes of a field
    // together show every record with a value there.
    const auto checkField = [&](const QString &field, const QStringList &captions) {
        QTreeWidget *t = tree(w);
        QTreeWidgetItem *root = node(t, nullptr, QStringLiteral("全部"));
        QVERIFY(root);
        QTreeWidgetItem *fieldNode = node(t, root, field);
        QVERIFY(fieldNode);
        QStringList shownCaptions, all;
        for (int i = 0; i < fieldNode->childCount(); ++i) {
            QTreeWidgetItem *value = fieldNode->child(i);
            shownCaptions << value->text(0);
            click(t, value);
            QStringList c = codes(w).split(u',', Qt::SkipEmptyParts);
            QCOMPARE(value->text(0), StripCaptionSuffix(value->text(0))
                                         + QStringLiteral("(%1)").arg(c.size()));
            all << c;
        }
        // Text values come in the server's order, dates in date order.
        if (field == QLatin1String("dtext"))
            shownCaptions.sort();
        QCOMPARE(shownCaptions, captions);
        all.sort();
        QStringList expected;
        for (const QStringList &r : rows)
            if (!r.at(field == QLatin1String("day") ? 1 : 2).isEmpty())
                expected << r.at(0);
        QCOMPARE(all, expected);
    };
    QVERIFY(action("GroupD")->isVisible());
    QVERIFY(action("GroupD")->isChecked());
    checkField(QStringLiteral("day"),
               {"2025-12-31(1)", "2026-01-05(2)", "2026-03-07(2)"});
    checkField(QStringLiteral("dtext"),
               {"2025-12-31(1)", "2026-01-05(1)", "2026-1-5(1)", "2026/03/07(2)"});
    const QList<std::pair<const char *, QStringList>> choices = {
        {"GroupY", {"2025(1)", "2026(4)"}},
        {"GroupM", {"2025-12(1)", "2026-01(2)", "2026-03(2)"}},
        {"GroupD", {"2025-12-31(1)", "2026-01-05(2)", "2026-03-07(2)"}}};
    for (const auto &[name, captions] : choices) {
        action(name)->trigger();
        for (const char *other : {"GroupY", "GroupM", "GroupD"})
            QCOMPARE(action(other)->isChecked(), qstrcmp(other, name) == 0);
        checkField(QStringLiteral("day"), captions);
    }
    // 刷新 rebuilds the tree and is no choice to stay ticked.
    action("GroupM")->trigger();
    QAction *refresh = nullptr;
    for (QAction *a : w->findChild<QMenu *>(QStringLiteral("PopupMenu"))->actions())
        if (a->objectName() == QLatin1String("mnuRefresh"))
            refresh = a;
    QVERIFY(refresh);
    refresh->trigger();
    QVERIFY(!refresh->isChecked());
    QVERIFY(action("GroupM")->isChecked());
    checkField(QStringLiteral("day"), {"2025-12(1)", "2026-01(2)", "2026-03(2)"});
    QVERIFY2(m_env->msgs().texts().isEmpty(), qPrintable(m_env->msgs().texts().join(u'\n')));

    // The next opening groups the table as it was left.
    w->close();
    delete w;
    w = openSales();
    QVERIFY(w);
    checkField(QStringLiteral("day"), {"2025-12(1)", "2026-01(2)", "2026-03(2)"});
    QVERIFY(action("GroupM")->isChecked());
}

QTEST_MAIN(TestGridSearch)
#include "tst_gridsearch.moc"
