/*
 * Opens the table window on a small gift table and checks what it shows and allows: filters,
 * columns, rights, layouts, status line, sorting, keys, printing and extension points. A test
 * usually builds the table with OPEN_SHOP, sets the user with login, writes settings or dictionary
 * rows, and then calls open; the order matters because the window reads these things while it
 * opens. The window itself is reached through the global frmDBGrid, and the application's settings
 * travel through the CurApp globals. Cleanup closes the window before it releases the environment.
 */
#include "core/AppCatalog.h"
#include "core/DataModule.h"
#include "core/Globals.h"
#include "core/GridExtension.h"
#include "core/GridState.h"
#include "core/GridWindowApi.h"
#include "core/ProgramSettings.h"
#include "core/SystemTables.h"
#include "grid/GridInstall.h"
#include "grid/dbgrid.h"
#include "grid/printset.h"
#include "platform/db/Connection.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/GridPrinter.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QSqlQuery>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTableView>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

#include <memory>

using TestDb::exec;
using TestDb::scalar;

// A fresh library (or server database) with the gift table, skipping when there is none.
#define OPEN_SHOP(kind)                                                                     \
    do {                                                                                    \
        TIQ_OPEN_FRESH(*m_env, kind);                                                       \
        makeShop();                                                                         \
        if (QTest::currentTestFailed())                                                     \
            return;                                                                         \
    } while (false)

namespace {

// Besides naming the window, this title is the section of the settings file and the TableName
// value of the dictionary rows, so all three must use the same text.
const QString Title = QStringLiteral("礼品");
const QString Table = QStringLiteral("gifts");

// The kind of database follows from the name of the data row: "server or" runs on PostgreSQL,
// "library or" on SQLite. A test without data rows has no tag and gets SQLite.
QString kindOfRow()
{
    const char *tag = QTest::currentDataTag();
    return tag && QByteArray(tag).startsWith("server") ? QStringLiteral("postgres")
                                                       : QStringLiteral("sqlite");
}

// Inserts one dictionary row for a field, with as many extra columns as the caller lists. Columns,
// values and placeholders grow in step, so position n means the same in all three: {{"readonly",
// 1}} gives three columns and three question marks.
bool addDict(const QString &title, const QString &field, const QList<QPair<QString, QVariant>> &more)
{
    const SqlDialect &d = Db::dialect();
    // The names are quoted because they mix upper and lower case, which PostgreSQL would otherwise
    // fold to lower case.
    QStringList cols = {d.quoteName(QStringLiteral("TableName")),
                        d.quoteName(QStringLiteral("EField"))};
    QVariantList values = {title, field};
    QStringList marks = {QStringLiteral("?"), QStringLiteral("?")};
    for (const auto &c : more) {
        cols << d.quoteName(c.first);
        values << c.second;
        marks << QStringLiteral("?");
    }
    return exec(QStringLiteral("insert into usys_dict (") + cols.join(u',')
                    + QStringLiteral(") values (") + marks.join(u',') + u')',
                values);
}

// Tests write FieldList and the calculated fields here before open, since the columns are built
// from them.
ProfileFile tiqIni() { return ShopIni(); }

// Null when no window is open or the global holds a window of another type. It is asked again
// after each opening, as a closed window is deleted.
TfrmDBGrid *grid() { return dynamic_cast<TfrmDBGrid *>(frmDBGrid); }

// A control of the window by its component name.
template <class T>
T *child(TfrmDBGrid *w, const char *name)
{
    // Null when no child of type T has that name.
    return w->findChild<T *>(QLatin1String(name));
}

// Returns the window's main data set by its component name, which lets closeWindow reach a pending
// edit.
DataSet *query(TfrmDBGrid *w) { return child<DataSet>(w, "ADOQuery"); }

// Counts the print previews in place of the modal preview window.
class PreviewCounter : public GridExtension
{
public:
    // Only a reference to the counter is kept, so the caller's variable has to live as long as
    // previews can be requested.
    explicit PreviewCounter(int &count) : m_count(count) {}
    bool previewGrid(GridWindowApi &, const PrintPermit &) override
    {
        // Returning true tells the window that the preview has been dealt with, so no modal window
        // stops the test.
        ++m_count;
        return true;
    }

private:
    int &m_count;
};

// The fields are listed by column index. The order on the screen, which the user can change by
// dragging, is read through visibleColumns instead.
QStringList columnFields(DataGrid *g)
{
    QStringList out;
    for (int i = 0; i < g->columnCount(); ++i)
        out << g->column(i).fieldName;
    return out;
}

} // namespace

// The tests share no data: each has its own environment and table. login and open are helpers
// because nearly every test needs a user first and a window second, while most of the remaining
// state is global and set by makeShop.
class TestDbGrid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void deptRestriction_data();
    void deptRestriction();
    void openFilterRewrite();
    void secondOpen();
    void columns_data();
    void columns();
    void columnRules();
    void calcColumns();
    void rights_data();
    void rights();
    void closeWhileEditing();
    void layoutRoundTrip();
    void layoutPerUser();
    void hintAndStatus();
    void largeTable_data();
    void largeTable();
    void titleSort();
    void enterKey();
    void documentDoubleClick();
    void printing();
    void detailFilter();
    void extensions();
    void screenshot();
    void reportTitlePanel();

private:
    void makeShop();
    void login(int level, const QString &group = QStringLiteral("销售部"));
    TfrmDBGrid *open(const QString &condition = QString());
    void closeWindow();

    // Replaced before each test and released after it, once the window is closed.
    std::unique_ptr<TestEnv> m_env;
    // The id makeShop got for the application. The rights row and the stored report title are
    // found by it.
    int m_appId = 0;
};

void TestDbGrid::initTestCase()
{
    // Needed once for the whole run, before the first table window is opened.
    InstallGridWindow();
}

void TestDbGrid::init()
{
    m_env = std::make_unique<TestEnv>();
    // The clock is fixed because filters can contain now: openFilterRewrite expects exactly
    // 2026-03-05 in its place.
    Clock::set(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
}

void TestDbGrid::cleanup()
{
    // The window goes first, while the environment it was opened in still exists.
    closeWindow();
    m_env.reset();
}

// Does nothing but flush deferred deletions when the test has already closed its window.
void TestDbGrid::closeWindow()
{
    if (TfrmDBGrid *w = grid()) {
        // A pending edit would make the window ask whether to save and could keep it open, so the
        // edit is dropped first.
        if (query(w)->isEditing())
            query(w)->cancel();
        w->close();
        // Closing leaves the window to a deferred deletion; deleting it here ends it at once and
        // clears it before the environment goes.
        delete w;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A small gift table: three departments' rows, money, a memo, an attachment with its
// extension, a companion without base, a user column and a wide text.
void TestDbGrid::makeShop()
{
    CreateSystemTables();
    const SqlDialect &d = Db::dialect();
    // Several columns exist to trigger a rule: pic with pickzm is an attachment with its
    // extension, Ykzm has no base column Y, UserID is shown read-only, ShareMemo is hidden, and
    // wide is long enough to meet the width limit.
    QVERIFY(exec(QStringLiteral("create table gifts (id ") + d.identityColumn()
                 + QStringLiteral(", code ") + d.textType(10) + QStringLiteral(", name ")
                 + d.textType(20) + QStringLiteral(", dept ") + d.textType(20)
                 + QStringLiteral(", price ") + d.moneyType() + QStringLiteral(", a integer, b integer")
                 + QStringLiteral(", KNOWN integer, ShareMemo ") + d.memoType()
                 + QStringLiteral(", pic ") + d.blobType() + QStringLiteral(", pickzm ")
                 + d.textType(10) + QStringLiteral(", Ykzm ") + d.textType(10)
                 + QStringLiteral(", UserID ") + d.textType(20) + QStringLiteral(", wide ")
                 + d.textType(200) + QStringLiteral(", mail ") + d.textType(60) + u')'));
    // The order is code, name, dept, price, a, b, mail. Only G1 has a=1, while G2 and G3 have b=2;
    // the row counts of the filter tests rest on this. Columns missing from the insert, such as
    // KNOWN and wide, stay null, which the filter and hint tests use.
    const QList<QVariantList> rows = {
        {"G1", "音乐盒", "销售部", 35, 1, 0, "a@b.c"},
        {"G2", "泰迪熊", "采购部", 58, 0, 2, "说明.doc"},
        {"G3", "项链", "O'Neil部", 99, 0, 2, QVariant()},
        {"G4", "贺卡", "销售部", 5, 0, 0, QVariant()},
    };
    for (const QVariantList &r : rows) {
        QVERIFY(exec(QStringLiteral("insert into gifts (code, name, dept, price, a, b, mail) "
                                    "values (?, ?, ?, ?, ?, ?, ?)"),
                     r));
    }
    m_appId = UserFixture::addApp(Title, false);
    QVERIFY(m_appId > 0);
    CurAppTitle = Title;
    CurAppID = QString::number(m_appId);
    CurAppFirstTable = Table;
    // Names the column by which restricted users are limited to their own department.
    CurAppDeptField = QStringLiteral("dept");
    CurAppFlag = true;
}

// Levels 0 and 1 see every department in these tests; from level 2 on the window adds a condition
// on the group. The user name is set here as well, so a test that wants another name must assign
// it after this call.
void TestDbGrid::login(int level, const QString &group)
{
    LoggedIn = true;
    CurUserName = QStringLiteral("张三");
    CurUserLevel = level;
    CurUserGroup = group;
}

TfrmDBGrid *TestDbGrid::open(const QString &condition)
{
    OpenTableWindow(Table, Title, condition);
    TfrmDBGrid *w = grid();
    // GridOpened is true when the call merely came back to a window already open. For a new one
    // the fonts, columns and class tree still have to be set up, and that is done here in place of
    // the program. The result is null if no window appeared.
    if (w && !GridOpened) {
        w->LoadGridFonts();
        w->BuildGridColumns(w->windowTitle());
        w->ShowClassTree();
    }
    return w;
}

void TestDbGrid::deptRestriction_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("rows");
    // Each of these cases runs on both databases, with the kind as the first word of the row's
    // name for kindOfRow to read.
    for (const char *kind : {"library", "server"}) {
        const auto row = [kind](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(kind),
                                                                        QString::fromUtf8(name))));
        };
        // G1 and G4 belong to 销售部, so the department condition alone leaves two rows.
        row("empty") << 2 << "销售部" << "" << "dept='销售部'" << 2;
        row("simple") << 2 << "销售部" << "a=1" << "(a=1) and (dept='销售部')" << 1;
        // The parentheses matter: AND binds tighter than OR, so without them the department would
        // limit only the part b=2. Of G1, G2 and G3, which meet the condition, only G1 is in the
        // department.
        row("or") << 3 << "销售部" << "a=1 or b=2" << "(a=1 or b=2) and (dept='销售部')" << 1;
        // The apostrophe in the group's name has to be doubled in the filter, or the literal would
        // end at O.
        row("apostrophe") << 2 << "O'Neil部" << "" << "dept='O''Neil部'" << 1;
        // The condition cannot be opened: the department condition alone still holds.
        row("failing") << 2 << "采购部" << "nosuch=1" << "(nosuch=1) and (dept='采购部')" << 1;
        // At level 1 the stored condition stays as written, with no department added: a=1 gives G1
        // and b=2 gives G2 and G3.
        row("manager") << 1 << "销售部" << "a=1 or b=2" << "a=1 or b=2" << 3;
    }
    // A stored condition that closes the parentheses around it, nests beyond the limit or
    // calls a server function never reaches other departments' rows; without a restriction a
    // failing condition opens the window unfiltered.
    QTest::newRow("library closing the parentheses") << 3 << "采购部" << "id=1) or (1=1"
                                                     << "dept='采购部'" << 1;
    // One hundred thousand nested negations cannot be used as a filter. The result is the
    // department condition by itself, with its two rows.
    QTest::newRow("library too deep") << 3 << "销售部"
                                      << QString(QString("not ").repeated(100000) + "a=1")
                                      << "dept='销售部'" << 2;
    // Three thousand parentheses that never close. Without a department to enforce, all four rows
    // appear, while GridOpenFilter still holds the text.
    QTest::newRow("library manager, too deep") << 1 << "销售部" << QString("(").repeated(3000)
                                               << QString("(").repeated(3000) << 4;
    // The name begins with "server" so that the row runs on PostgreSQL, the database that has
    // pg_sleep.
    QTest::newRow("server server function") << 3 << "销售部" << "pg_sleep(3) is null or a=1"
                                            << "dept='销售部'" << 2;
}

void TestDbGrid::deptRestriction()
{
    QFETCH(int, level);
    QFETCH(QString, group);
    QFETCH(QString, condition);
    QFETCH(QString, filter);
    QFETCH(int, rows);
    OPEN_SHOP(kindOfRow());
    login(level, group);
    TfrmDBGrid *w = open(condition);
    QVERIFY(w);
    QCOMPARE(GridOpenFilter, filter);
    // Level 2 is the border: the flag is false for the manager rows at level 1 and true for the
    // others.
    QCOMPARE(GridDeptRestricted, level >= 2);
    DataSet *ds = w->currentDataSet();
    QVERIFY(ds->active());
    QCOMPARE(ds->recordCount(), rows);
    // The number of rows alone could be right with the wrong records, so each visible row is also
    // checked for its department.
    if (level >= 2) {
        for (int r = 0; r < ds->recordCount(); ++r)
            QCOMPARE(ds->cellValue(r, ds->fieldIndex(QStringLiteral("dept"))).toString(), group);
    }
}

void TestDbGrid::openFilterRewrite()
{
    OPEN_SHOP(QStringLiteral("sqlite"));
    login(0);
    // KNOWN is null in all four records and no code or name equals the compared values, so the
    // whole table should pass.
    TfrmDBGrid *w = open(QStringLiteral("KNOWN is null and code<>'NOW' and name<>now"));
    QVERIFY(w);
    // A quoted NOW is a value, such as a department of that name.
    QCOMPARE(GridOpenFilter,
             QStringLiteral("KNOWN = null and code<>'NOW' and name<>2026-03-05"));
    // All four rows are found, so "= null" in this filter does act as a null test, unlike in plain
    // SQL.
    QCOMPARE(w->currentDataSet()->recordCount(), 4);
}

void TestDbGrid::secondOpen()
{
    OPEN_SHOP(QStringLiteral("sqlite"));
    login(0);
    TfrmDBGrid *w = open();
    QVERIFY(w);
    // False after a first opening. The open helper relies on this to know that the columns must be
    // built.
    QVERIFY(!GridOpened);
    QVERIFY(TreeOpenSuppressed);
    QCOMPARE(OpenGridTitle, Title);

    // The same application only comes back.
    OpenTableWindow(Table, Title, QString());
    // Now true, with the same window and no message: asking for the open application again is not
    // an error.
    QVERIFY(GridOpened);
    QCOMPARE(grid(), w);
    QVERIFY(m_env->msgs().messages().isEmpty());

    // Another one is refused while this one is open.
    CurAppTitle = QStringLiteral("员工");
    // The message names the application that is open, not the one requested.
    m_env->msgs().expect(QStringLiteral("请先关闭当前已经打开的应用【礼品】，再进入新的应用!"));
    OpenTableWindow(QStringLiteral("staff"), CurAppTitle, QString());
    QVERIFY(GridOpened);
    QCOMPARE(grid(), w);
    QCOMPARE(m_env->msgs().messages().last().icon, Msg::Icon::Information);
    // A refused request must leave the state of the open window alone.
    QCOMPARE(GridModuleTitle, Title);
    // Put back before cleanup closes the window, which still belongs to this application.
    CurAppTitle = Title;
}

void TestDbGrid::columns_data()
{
    QTest::addColumn<QString>("fieldList");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("remark");
    // The attachment pic has its companion pickzm: the remark says so.
    QTest::newRow("dropped field") << "name,gone,code" << QStringList{"name", "code"}
                                   << "(双击可查看文档内容)";
    // Every field but the hidden ones: ShareMemo, the auto-increment key, the companion of
    // pic; Ykzm has no base field, so it is shown and named in the remark.
    QTest::newRow("all") << ""
                         << QStringList{"code", "name", "dept", "price", "a", "b", "KNOWN", "pic",
                                        "Ykzm", "UserID", "wide", "mail"}
                         << "(双击可查看文档内容)(\"Y\"双击打开!)  ";
}

void TestDbGrid::columns()
{
    QFETCH(QString, fieldList);
    QFETCH(QStringList, fields);
    QFETCH(QString, remark);
    OPEN_SHOP(QStringLiteral("sqlite"));
    login(0);
    ProfileFile ini = tiqIni();
    // Written before the window opens, because the columns are built from it at that point.
    ini.writeString(Title, QStringLiteral("FieldList"), fieldList);
    TfrmDBGrid *w = open();
    QVERIFY(w);
    QCOMPARE(columnFields(w->grid()), fields);
    QCOMPARE(child<QLabel>(w, "remark")->text(), remark);
}

// Checks what the dictionary and the field types make of a column: width, read-only state, colour,
// pick list and footer.
void TestDbGrid::columnRules()
{
    OPEN_SHOP(QStringLiteral("sqlite"));
    login(1);
    // The dictionary rows must exist before open, since the columns take their rules from them.
    QVERIFY(addDict(Title, QStringLiteral("code"), {{"readonly", 1}}));
    QVERIFY(addDict(Title, QStringLiteral("price"), {{"fvtAvg", 1}}));
    QVERIFY(addDict(Title, QStringLiteral("name"), {{"fvtCount", 1}, {"IsDefine", 1},
                                                    {"Range", "音乐盒\r\n泰迪熊"}}));
    TfrmDBGrid *w = open();
    QVERIFY(w);
    DataGrid *g = w->grid();
    const GridColumn &wide = g->column(g->findColumn(QStringLiteral("wide")));
    // The field holds 200 characters, yet the column gets no more than 150.
    QCOMPARE(wide.width, 150);
    // No dictionary row asks for this: UserID is read-only by its name alone.
    QVERIFY(g->column(g->findColumn(QStringLiteral("UserID"))).readOnly);
    const GridColumn &code = g->column(g->findColumn(QStringLiteral("code")));
    QVERIFY(code.readOnly);
    QCOMPARE(code.color, QColor(QStringLiteral("#FFFBF0")));
    QVERIFY(!g->column(g->findColumn(QStringLiteral("dept"))).readOnly);
    // Each line of Range becomes one entry of the list.
    QCOMPARE(g->column(g->findColumn(QStringLiteral("name"))).pickList,
             (QStringList{"音乐盒", "泰迪熊"}));
    // Average and count only: two footer rows, labelled in the first column.
    QCOMPARE(g->footerRowCount(), 2);
    QCOMPARE(g->footerText(0, 0), QStringLiteral("平均"));
    QCOMPARE(g->footerText(0, 1), QStringLiteral("记数"));
    DataSet *ds = w->currentDataSet();
    // Compared with the data set's own text, so the test does not fix how an average is formatted.
    // The check after it makes sure that both are not simply empty.
    QCOMPARE(g->footerText(g->findColumn(QStringLiteral("price")), 0),
             ds->aggregateText(ds->fieldIndex(QStringLiteral("price")), FooterKind::Average));
    QVERIFY(!g->footerText(g->findColumn(QStringLiteral("price")), 0).isEmpty());
    // The price asks for an average only, so its cell in the count row stays blank.
    QVERIFY(g->footerText(g->findColumn(QStringLiteral("price")), 1).isEmpty());
    QCOMPARE(g->footerText(g->findColumn(QStringLiteral("name")), 1), QStringLiteral("4"));
}

void TestDbGrid::calcColumns()
{
    OPEN_SHOP(QStringLiteral("sqlite"));
    login(0);
    ProfileFile ini = tiqIni();
    ini.writeString(Title, QStringLiteral("FieldList"), QStringLiteral("name,price,a"));
    ini.writeInteger(Title, QStringLiteral("CalcFieldCount"), 2);
    // A definition is a title, a colon and an expression. The second one below has no title and
    // gets a numbered one.
    ini.writeString(Title, QStringLiteral("CalcField0"), QStringLiteral("双价:price*2"));
    ini.writeString(Title, QStringLiteral("CalcField1"), QStringLiteral("price+1"));
    TfrmDBGrid *w = open();
    QVERIFY(w);
    DataGrid *g = w->grid();
    // Calculated columns follow the chosen fields, so with three fields they begin at index 3.
    QCOMPARE(columnFields(g), (QStringList{"name", "price", "a", "CalcField0", "CalcField1"}));
    QCOMPARE(g->column(3).title, QStringLiteral("双价"));
    QCOMPARE(g->column(3).width, 70);
    QCOMPARE(g->column(3).alignment, Qt::Alignment(Qt::AlignRight));
    // The number in the default title counts from one, so definition 1 is called 计算2.
    QCOMPARE(g->column(4).title, QStringLiteral("计算2"));
    QCOMPARE(g->column(4).alignment, Qt::Alignment(Qt::AlignRight));
    // The first record is G1 with the price 35: 35*2 = 70, and 35+1 = 36 in the next column.
    QCOMPARE(g->cellText(0, 3), QStringLiteral("70"));
    QCOMPARE(g->cellText(0, 4), QStringLiteral("36"));

    // Built again (as the custom view does): field n still reads definition n.
    ini.writeString(Title, QStringLiteral("CalcField0"), QStringLiteral("三价:price*3"));
    // Built twice in a row so that columns left over from an earlier build would show up as extra
    // or shifted entries.
    w->BuildGridColumns(Title);
    w->BuildGridColumns(Title);
    QCOMPARE(columnFields(g), (QStringList{"name", "price", "a", "CalcField0", "CalcField1"}));
    QCOMPARE(g->column(3).title, QStringLiteral("三价"));
    // The changed definition is in effect: 35*3 = 105. The second record, G2, has the price 58 and
    // gives 59.
    QCOMPARE(g->cellText(0, 3), QStringLiteral("105"));
    QCOMPARE(g->cellText(1, 4), QStringLiteral("59"));

    // Twelve definitions: twelve columns, nothing overflows.
    ini.writeInteger(Title, QStringLiteral("CalcFieldCount"), 12);
    // arg replaces both places marked %1 with the same number, so n = 11 gives "c11:price*11".
    for (int n = 2; n < 12; ++n)
        ini.writeString(Title, QStringLiteral("CalcField%1").arg(n), QStringLiteral("c%1:price*%1").arg(n));
    w->BuildGridColumns(Title);
    // Three fields and twelve calculated columns make 15, and the last one, index 3 + 11 = 14,
    // shows 35*11 = 385.
    QCOMPARE(g->columnCount(), 15);
    QCOMPARE(g->column(14).fieldName, QStringLiteral("CalcField11"));
    QCOMPARE(g->cellText(0, 14), QStringLiteral("385"));
}

// Three sources of limits are compared: the user's rights row, the update mode and the query mode.
// Hidden names are checked for visibility, the other two lists for the enabled state.
void TestDbGrid::rights_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("updateMode");
    QTest::addColumn<bool>("queryMode");
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<QStringList>("disabled");
    QTest::addColumn<QStringList>("enabled");
    // Rights row: add no, delete no, browse yes, update yes, print no, export yes.
    QTest::newRow("rights row") << 1 << false << false
                                << QStringList{"btnAdd", "btnDel", "btnPrint"}
                                << QStringList{"printview", "mnuPreview", "mnudata", "mnuDel",
                                               "mnuMutlDelete", "dele", "mnuEmpty", "DeleteAll",
                                               "mnuIns", "mnudup", "mnuMul"}
                                << QStringList{"mnuEdit", "mnuRep", "mnuExport", "DataExport"};
    // In this mode records can be changed but not added or deleted, so mnuEdit stays enabled while
    // the items for inserting and deleting are off.
    QTest::newRow("update only") << 0 << true << false
                                 << QStringList{"btnAdd", "btnEdit", "btnDel", "mnucarr"}
                                 << QStringList{"mnuEmpty", "DeleteAll", "mnuDel", "mnuIns",
                                                "mnudup", "mnuMul", "mnuAdd"}
                                 << QStringList{"mnuEdit", "EditMode"};
    // The same rights row allows updating, yet mnuEdit is off here: the mode takes precedence over
    // it.
    QTest::newRow("query only") << 0 << false << true
                                << QStringList{"btnAdd", "btnEdit", "btnDel", "btnModi", "btnSave",
                                               "btnCancel", "mnudbCombobox", "mnucarr"}
                                << QStringList{"mnuEmpty", "DeleteAll", "mnudata", "mnuEdit",
                                               "mnuDel", "mnuIns", "mnudup", "mnuMul", "EditMode",
                                               "mnuAdd", "InsertOLEFile", "DeleteOLEFile"}
                                << QStringList{"mnuRep"};
}

void TestDbGrid::rights()
{
    QFETCH(int, level);
    QFETCH(bool, updateMode);
    QFETCH(bool, queryMode);
    QFETCH(QStringList, hidden);
    QFETCH(QStringList, disabled);
    QFETCH(QStringList, enabled);
    OPEN_SHOP(QStringLiteral("sqlite"));
    login(level);
    // The six flags stand for add, delete, browse, update, print and export, the order given with
    // the first data row.
    QVERIFY(UserFixture::addRights(CurUserName, m_appId, {false, false, true, true, false, true}));
    // Both modes are set before open, because the buttons are arranged while the window opens.
    CurAppUpdateMode = updateMode;
    CurAppQueryMode = queryMode;
    TfrmDBGrid *w = open();
    QVERIFY(w);
    // The name of the item goes into the message, so a failure tells which of them was wrong.
    for (const QString &n : hidden)
        QVERIFY2(!w->item(n)->isVisible(), qPrintable(n));
    for (const QString &n : disabled)
        QVERIFY2(!w->item(n)->isEnabled(), qPrintable(n));
    for (const QString &n : enabled)
        QVERIFY2(w->item(n)->isEnabled(), qPrintable(n));
    // The window starts read-only in all three cases, even where editing is allowed.
    QCOMPARE(w->grid()->isReadOnly(), true);
    // The hint about Ctrl+E is missing in query mode, where there is no edit mode to switch to.
    QCOMPARE(w->statusText(4),
             queryMode ? QStringLiteral("只读|浏览") : QStringLiteral("只读|浏览|Ctrl+E 切换编辑模式"));
}

// Closes the window three times over one unsaved change: first the question is cancelled, then
// saving fails, then it succeeds.
void TestDbGrid::closeWhileEditing()
{
    OPEN_SHOP(QStringLiteral("sqlite"));
    login(0);
    TfrmDBGrid *w = open();
    QVERIFY(w);
    DataSet *ds = w->currentDataSet();
    QVERIFY(ds->edit());
    ds->fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("新名字"));

    // Cancel must refuse the closing and leave the record in edit state.
    m_env->msgs().expect(QStringLiteral("数据正在编辑，保存吗?"), Msg::Cancel);
    QVERIFY(!w->close());
    QCOMPARE(grid(), w);
    QCOMPARE(ds->state(), DataSetState::Edit);

    // Yes with a post that fails: the window stays with the typed value.
    ds->BeforePost = [](DataSet &) { throw DataSetError(QStringLiteral("名称不能为空")); };
    // The question is answered with Yes, and the text of the exception thrown before posting
    // follows as a second message.
    m_env->msgs().expect(QStringLiteral("数据正在编辑，保存吗?"), Msg::Yes);
    m_env->msgs().expect(QStringLiteral("名称不能为空"));
    QVERIFY(!w->close());
    QCOMPARE(grid(), w);
    QCOMPARE(ds->state(), DataSetState::Edit);
    // The typed value must survive the failed save, so the user can correct it instead of typing
    // it again.
    QCOMPARE(ds->fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("新名字"));

    // With the handler gone, the same edit can be saved without being entered again.
    ds->BeforePost = nullptr;
    m_env->msgs().expect(QStringLiteral("数据正在编辑，保存吗?"), Msg::Yes);
    QVERIFY(w->close());
    // Read from the table itself, which shows that the answer Yes really stored the value before
    // the window closed.
    QCOMPARE(scalar(QStringLiteral("select count(*) from gifts where name='新名字'")).toInt(), 1);
}

void TestDbGrid::layoutRoundTrip()
{
    OPEN_SHOP(QStringLiteral("sqlite"));
    login(0);
    tiqIni().writeString(Title, QStringLiteral("FieldList"), QStringLiteral("code,name,price"));
    TfrmDBGrid *w = open();
    QVERIFY(w);
    QTableView *view = w->grid()->view();
    // Drags the third column, price, to the front, so the order on the screen becomes price, code,
    // name. The column indexes used below do not change: 0 is still code and 1 is name.
    view->horizontalHeader()->moveSection(2, 0);
    w->grid()->column(1).width = 123;
    w->grid()->column(0).visible = false;
    // The width and visibility were written straight into the column records, so the grid has to
    // be told to apply them.
    w->grid()->columnsChanged();
    // Closing is what stores the layout for the next opening.
    QVERIFY(w->close());
    // The window is deleted only when its deferred deletion runs. After this line frmDBGrid is
    // null, and the next open creates a new window instead of returning to the old one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!frmDBGrid);
    QVERIFY(!TreeOpenSuppressed);

    w = open();
    QVERIFY(w);
    DataGrid *g = w->grid();
    // Moved, resized and hidden columns must all come back in the new window.
    QCOMPARE(g->visibleColumns().first(), g->findColumn(QStringLiteral("price")));
    QCOMPARE(g->column(g->findColumn(QStringLiteral("name"))).width, 123);
    QVERIFY(!g->column(g->findColumn(QStringLiteral("code"))).visible);
    // The layout keys stay apart from the window's own keys.
    QCOMPARE(tiqIni().readString(Title, QStringLiteral("FieldList"), QString()),
             QStringLiteral("code,name,price"));
    // Collects the kinds of log entries at once, as the comparison needs only how often each
    // occurs.
    const QStringList types = [] {
        QStringList out;
        QSqlQuery q(Db::sharedDb());
        q.exec(QStringLiteral("select 类型 from usys_log order by 1"));
        while (q.next())
            out << q.value(0).toString();
        return out;
    }();
    // The window was opened twice but closed once so far, since the second one is still open.
    QCOMPARE(types.count(QStringLiteral("进入")), 2);
    QCOMPARE(types.count(QStringLiteral("退出")), 1);
}

// Each user keeps his own column layout; one saved before layouts were per user is read by a
// user who has none yet.
void TestDbGrid::layoutPerUser()
{
    OPEN_SHOP(QStringLiteral("sqlite"));
    // FieldList fixes which fields are offered; the shared Grid_Columns entry below holds their
    // order on the screen.
    tiqIni().writeString(Title, QStringLiteral("FieldList"), QStringLiteral("code,name,price"));
    // The layout every user shared before.
    tiqIni().writeString(Title, QStringLiteral("Grid_Columns"), QStringLiteral("price,code,name"));
    // Uses the first visible column on the screen, so both dragging and hiding affect the answer.
    const auto firstColumn = [](TfrmDBGrid *w) {
        DataGrid *g = w->grid();
        return g->column(g->visibleColumns().constFirst()).fieldName;
    };

    // login sets its own user name, so the name that identifies the layout is assigned after it.
    login(3);
    CurUserName = QStringLiteral("clerk");
    TfrmDBGrid *w = open();
    QVERIFY(w);
    // The clerk has no layout yet and gets the shared one, which begins with price rather than
    // code.
    QCOMPARE(firstColumn(w), QStringLiteral("price"));
    // The clerk hides the price.
    w->grid()->column(w->grid()->findColumn(QStringLiteral("price"))).visible = false;
    w->grid()->columnsChanged();
    // From here on the clerk has a layout of his own, without the price.
    QVERIFY(w->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    login(0);
    CurUserName = QStringLiteral("admin");
    w = open();
    QVERIFY(w);
    // The admin still reads the shared layout. The price is visible for him, so the clerk's change
    // did not go into it.
    QCOMPARE(firstColumn(w), QStringLiteral("price"));
    QVERIFY(w->grid()->column(w->grid()->findColumn(QStringLiteral("price"))).visible);
    // Moves price from the first place to the last, which leaves code at the front.
    w->grid()->view()->horizontalHeader()->moveSection(0, 2);
    const QString adminFirst = firstColumn(w);
    QVERIFY(adminFirst != QStringLiteral("price"));
    QVERIFY(w->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Each finds his own again.
    login(3);
    // Going back to the first user shows that the admin's closing did not overwrite the clerk's
    // layout.
    CurUserName = QStringLiteral("clerk");
    w = open();
    QVERIFY(!w->grid()->column(w->grid()->findColumn(QStringLiteral("price"))).visible);
    QVERIFY(w->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    login(0);
    CurUserName = QStringLiteral("admin");
    w = open();
    // The admin's own order returns too, although the clerk was the last to close a window.
    QCOMPARE(firstColumn(w), adminFirst);
    QVERIFY(w->grid()->column(w->grid()->findColumn(QStringLiteral("price"))).visible);
}

void TestDbGrid::hintAndStatus()
{
    OPEN_SHOP(QStringLiteral("sqlite"));
    login(0);
    // The filter leaves one record, so the hint and the position texts can be predicted.
    TfrmDBGrid *w = open(QStringLiteral("code='G1'"));
    QVERIFY(w);
    // The hint has a line for each field of the current record that has a value, with the field's
    // name in brackets.
    const QString hint = w->grid()->toolTip();
    QVERIFY(hint.contains(QStringLiteral("【name】音乐盒\r\n")));
    QVERIFY(!hint.contains(QStringLiteral("【wide】")));   // null: no line
    // Place and count of the current record; the label beside the grid repeats them with a
    // caption.
    QCOMPARE(w->statusText(2), QStringLiteral("1/1"));
    QCOMPARE(child<QLabel>(w, "RecordNumber")->text(), QStringLiteral("记录数:1/1"));
    QVERIFY(w->item(QStringLiteral("btnDel"))->isEnabled());

    // The window opens read-only, so the first call turns editing on and 只读 disappears from the
    // status text.
    w->EditModeClick();
    QCOMPARE(w->statusText(4), QStringLiteral("浏览|Ctrl+E 切换编辑模式"));
    QVERIFY(w->item(QStringLiteral("btnEdit"))->isChecked());
    // Turning the carry mode on also fills the list of fields. The status text of the new record
    // below names this mode.
    w->mnucarrClick();
    QVERIFY(w->item(QStringLiteral("mnucarr"))->isChecked());
    QVERIFY(child<QListWidget>(w, "FieldListBox")->count() > 0);
    w->btnAddClick();
    QCOMPARE(w->statusText(4), QStringLiteral("添加新记录|携带模式"));
    // The new record is dropped, so that the filter below works on a data set that is not being
    // edited.
    query(w)->cancel();

    // No rows: the record buttons are off.
    query(w)->setFilter(QStringLiteral("code='none'"));
    // Called directly, so the buttons and the status line take the empty result into account.
    w->DataSource1DataChange();
    for (const char *n : {"btnDel", "btnModi", "btnPrint"})
        QVERIFY2(!w->item(QLatin1String(n))->isEnabled(), n);
    // Without records there is no position, so the text is a plain 0 and not 0/0.
    QCOMPARE(w->statusText(2), QStringLiteral("0"));
}

// The names begin with library or server because kindOfRow chooses the database from them.
void TestDbGrid::largeTable_data()
{
    QTest::addColumn<bool>("countedLater");
    QTest::addColumn<bool>("changeFirst");   // a record saved before the count came
    QTest::newRow("library") << true << false;
    QTest::newRow("library, a record saved first") << true << true;
    QTest::newRow("server") << true << false;
    QTest::newRow("server, a record saved first") << true << true;
}

// A large table shows its first page before its rows are counted; the count, the status line
// and the scroll range follow. The first 添加 puts the new record in view, current, without
// reading the rows above the last page.
void TestDbGrid::largeTable()
{
    QFETCH(bool, countedLater);
    QFETCH(bool, changeFirst);
    OPEN_SHOP(kindOfRow());
    // The recursion yields the numbers 5 to 3004, which makes 3000 rows. With the four gifts there
    // are 3004, and the last code is G3004.
    QVERIFY(exec(QStringLiteral(
        "with recursive k(i) as (select 5 union all select i + 1 from k where i < 3004) "
        "insert into gifts (code, name, dept, price, a, b) "
        "select 'G' || i, 'n' || i, '销售部', 1, 0, 0 from k")));
    login(0);
    TfrmDBGrid *w = open();
    QVERIFY(w);
    w->resize(1000, 700);
    w->show();   // a hidden view scrolls to its current row only when shown
    DataSet *ds = query(w);
    QAbstractItemModel *model = w->grid()->model();
    auto *label = child<QLabel>(w, "RecordNumber");
    if (countedLater) {
        // Before the count is known the model offers only the rows fetched so far, and the label
        // ends after the slash because the total is missing.
        QVERIFY(model->rowCount() < 1000);
        QCOMPARE(model->rowCount(), ds->fetchedRows());
        QCOMPARE(label->text(), QStringLiteral("记录数:1/"));
    }
    // The spy is set up before events are handled again, so the signal cannot pass unnoticed.
    QSignalSpy counted(w->grid(), &DataGrid::rowsCounted);
    // Saving a record makes the total available at once: the model already has all 3004 rows on
    // the next line, without waiting.
    if (changeFirst) {
        QVERIFY(ds->edit());
        ds->fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("八音盒"));
        QVERIFY(ds->post());
        QCOMPARE(model->rowCount(), 3004);
    }
    // Counted in the background: however long a busy machine takes.
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 3004, 120000);
    QCoreApplication::processEvents();   // the shown window's layout, as the user's would be
    // The signal comes exactly once, also in the rows where the save had already made the total
    // known.
    QCOMPARE(counted.size(), countedLater ? 1 : 0);
    QCOMPARE(label->text(), QStringLiteral("记录数:1/3004"));
    QCOMPARE(w->statusText(2), QStringLiteral("1/3004"));

    // Uses the button's action, as a user would.
    w->item(QStringLiteral("btnAdd"))->trigger();
    // Grabbing the viewport forces it to be painted, so whatever rows the view needs are fetched
    // before the checks.
    w->grid()->view()->viewport()->grab();
    QCOMPARE(ds->state(), DataSetState::Insert);
    QCOMPARE(model->rowCount(), 3005);
    const QModelIndex current = w->grid()->view()->currentIndex();
    // Rows count from zero: the new record follows 3004 stored ones, so it has index 3004 and the
    // last stored one 3003.
    QCOMPARE(current.row(), 3004);
    QVERIFY(w->grid()->view()->viewport()->rect().contains(
        w->grid()->view()->visualRect(current)));
    QCOMPARE(w->grid()->cellText(3003, w->grid()->findColumn(QStringLiteral("code"))),
             QStringLiteral("G3004"));
    // Fewer than 1000 rows have been read in all, so jumping to the end did not load everything in
    // between.
    if (countedLater)
        QVERIFY(ds->fetchedRows() < 1000);
    ds->cancel();
    // Cancelling takes the unsaved row out of the model again.
    QCOMPARE(model->rowCount(), 3004);
}

void TestDbGrid::titleSort()
{
    OPEN_SHOP(QStringLiteral("sqlite"));
    login(0);
    tiqIni().writeString(Title, QStringLiteral("FieldList"), QStringLiteral("code,price"));
    TfrmDBGrid *w = open();
    QVERIFY(w);
    DataSet *ds = w->currentDataSet();
    // Reads the codes in the data set's present order, so each step can be compared with a whole
    // list.
    const auto codes = [ds] {
        QStringList out;
        for (int r = 0; r < ds->recordCount(); ++r)
            out << ds->cellText(r, ds->fieldIndex(QStringLiteral("code")));
        return out;
    };
    const int price = w->grid()->findColumn(QStringLiteral("price"));
    // The prices are G1 35, G2 58, G3 99 and G4 5, so ascending order puts G4 first. Down is the
    // marker for ascending order.
    w->DBGrid1TitleBtnClick(price, Qt::NoModifier);
    QCOMPARE(codes(), (QStringList{"G4", "G1", "G2", "G3"}));
    QCOMPARE(w->grid()->sortMarker(price), SortMarker::Down);
    // The second click on the same title turns the order round, and the marker with it.
    w->DBGrid1TitleBtnClick(price, Qt::NoModifier);
    QCOMPARE(codes(), (QStringList{"G3", "G2", "G1", "G4"}));
    QCOMPARE(w->grid()->sortMarker(price), SortMarker::Up);
    // The third click brings back the order in which the records were inserted; the marker keeps
    // its last direction.
    w->DBGrid1TitleBtnClick(price, Qt::NoModifier);
    QCOMPARE(codes(), (QStringList{"G1", "G2", "G3", "G4"}));
    QCOMPARE(w->grid()->sortMarker(price), SortMarker::Up);
    // A click with Ctrl held takes the marker off the column.
    w->DBGrid1TitleBtnClick(price, Qt::ControlModifier);
    QCOMPARE(w->grid()->sortMarker(price), SortMarker::None);
}

// Follows the Enter key through the cells of two columns and four records, then with the option
// that moves it from cell to cell turned off.
void TestDbGrid::enterKey()
{
    OPEN_SHOP(QStringLiteral("sqlite"));
    login(0);
    tiqIni().writeString(Title, QStringLiteral("FieldList"), QStringLiteral("code,name"));
    TfrmDBGrid *w = open();
    QVERIFY(w);
    QTableView *view = w->grid()->view();
    DataSet *ds = w->currentDataSet();
    view->setCurrentIndex(view->model()->index(0, 0));
    // The result true means that the key was handled. From column 0 it moves one cell to the
    // right.
    QVERIFY(w->DBGrid1KeyDown());
    QCOMPARE(view->currentIndex().column(), 1);
    QVERIFY(w->DBGrid1KeyDown());   // from the last column to the next record's first
    QCOMPARE(ds->recNo(), 2);
    QCOMPARE(view->currentIndex().column(), 0);
    ds->last();
    // Puts the selection in the last cell of the table, where there is no next record to go to.
    view->setCurrentIndex(view->model()->index(3, 1));
    QVERIFY(w->DBGrid1KeyDown());   // the last record keeps the selection, first column
    QCOMPARE(ds->recNo(), 4);
    QCOMPARE(view->currentIndex().column(), 0);
    // Unchecked: Enter only moves to the next record.
    w->item(QStringLiteral("mnuEnter"))->setChecked(false);
    // Starts again at the first record, so reaching record 2 after one key shows that the columns
    // are skipped.
    ds->first();
    QVERIFY(w->DBGrid1KeyDown());
    QCOMPARE(ds->recNo(), 2);
}

// The field mail is marked as a document field in the dictionary, so a double click opens what its
// text refers to.
void TestDbGrid::documentDoubleClick()
{
    OPEN_SHOP(QStringLiteral("sqlite"));
    login(0);
    QVERIFY(addDict(Title, QStringLiteral("mail"), {{"DocFile", 1}}));
    tiqIni().writeString(Title, QStringLiteral("FieldList"), QStringLiteral("code,mail"));
    TfrmDBGrid *w = open();
    QVERIFY(w);
    QVERIFY(w->documentFields().contains(QStringLiteral("mail")));
    QVERIFY(child<QLabel>(w, "remark")->text().contains(QStringLiteral("双击打开)")));
    const int mail = w->grid()->findColumn(QStringLiteral("mail"));
    w->DBGrid1DblClick(0, mail);
    w->DBGrid1DblClick(1, mail);
    // The environment records the requests in order, so both can be compared at once.
    QCOMPARE(m_env->openedDocuments(),
             (QStringList{QStringLiteral("mailto:a@b.c"), AppDir + QStringLiteral("说明.doc")}));
}

void TestDbGrid::printing()
{
    OPEN_SHOP(QStringLiteral("sqlite"));
    login(0);
    // Set before open, since the page header takes its centre text from it.
    CurAppReportTitle = QStringLiteral("礼品清单");
    int previews = 0;
    // Takes the place of the modal preview, which would otherwise wait for a user.
    GridExtensions::add(std::make_unique<PreviewCounter>(previews));
    TfrmDBGrid *w = open();
    QVERIFY(w);
    QCOMPARE(w->printer().PageHeader.center, QStringLiteral("礼品清单"));
    QCOMPARE(w->printer().PageFooter.center, QStringLiteral("第 &[page] 页"));
    // While there are no document templates, the button goes straight to the preview.
    w->btnPrintClick();
    QCOMPARE(previews, 1);
    // With a template in the menu there is a choice to make, so the button opens a popup menu and
    // the number of previews stays at 1.
    child<QMenu>(w, "mnuDataToDoc")->addAction(QStringLiteral("合同模板"));
    w->btnPrintClick();
    QCOMPARE(previews, 1);
    QVERIFY(child<QMenu>(w, "PopupMenuPrint")->isVisible());
    child<QMenu>(w, "PopupMenuPrint")->hide();

    // The hook works the print setup dialog in place of a user: it activates the form, types a
    // title with spaces around it and confirms.
    SetPrintSetupHook([](TfrmPrintSet &d) {
        d.FormActivate();
        d.memHeadCenter->setPlainText(QStringLiteral("  新标题 "));
        d.OKClick();
        return int(QDialog::Accepted);
    });
    w->PrintSetClick();
    // The hook is global and is removed, so that it does not act in later tests.
    SetPrintSetupHook(nullptr);
    // The spaces around the typed title are gone, and the new title applies to the running
    // application as well as to its stored record.
    QCOMPARE(CurAppReportTitle, QStringLiteral("新标题"));
    QCOMPARE(scalar(QStringLiteral("select ReportTitle from usys_system where id=?"), {m_appId})
                 .toString()
                 .trimmed(),
             QStringLiteral("新标题"));
}

void TestDbGrid::detailFilter()
{
    OPEN_SHOP(QStringLiteral("sqlite"));
    login(0);
    QVERIFY(exec(QStringLiteral("create table lines (dept varchar(20), item varchar(20))")));
    QVERIFY(exec(QStringLiteral("insert into lines values ('O''Neil部', 'x'), ('销售部', 'y'), "
                                "('O''Neil部', 'z')")));
    // G3 belongs to O'Neil部, so the link to the detail records passes a value with an apostrophe.
    // Two of the three lines match it.
    TfrmDBGrid *w = open(QStringLiteral("code='G3'"));
    QVERIFY(w);
    DataSet detail(Db::shared());
    detail.setSql(QStringLiteral("select * from lines"));
    // Links the detail set to the window through the dept field on both sides; the three texts
    // after it, the filter among them, are empty.
    w->setDetailEntries({{&detail, QStringLiteral("dept"), QStringLiteral("dept"), QString(),
                          QString(), QString()}});
    // Stands for a move to another record, which is when the detail set is opened for the current
    // one.
    w->DataSource1DataChange();
    QVERIFY(detail.active());
    QCOMPARE(detail.recordCount(), 2);
    // A page filter that cannot be read leaves the page empty, not full.
    QList<DetailEntry> entries = w->detailEntries();
    entries.first().filter = QStringLiteral("nosuch=1");
    w->setDetailEntries(entries);
    // The detail set was open with two records before this call. It must end up closed, so the old
    // rows are not left on show either.
    w->DataSource1DataChange();
    QVERIFY(!detail.active());
    // The detail set is a local variable and ends with this function, while the window lives on
    // until cleanup, so the window must let go of it first.
    w->setDetailEntries({});
}

namespace {

// A feature that records the points it is called at; it shows the data form when asked to.
class Recorder : public GridExtension
{
public:
    // The log belongs to the test. Several recorders write into the same one, so it also shows the
    // order of the calls.
    Recorder(QStringList &log, const QString &name, bool dataForm)
        : m_log(log), m_name(name), m_dataForm(dataForm) {}
    // The answer decides what follows: false passes the request on to the next feature, true ends
    // it.
    bool showCustomDataForm(GridWindowApi &w, const DataFormRequest &r) override
    {
        m_log << m_name + QStringLiteral(":form:") + r.mode + u':' + w.tableName();
        return m_dataForm;
    }
    // There is no answer to give, so each feature is called and the last one to write the panel
    // determines its text.
    void showClassTree(GridWindowApi &w) override
    {
        m_log << m_name + QStringLiteral(":tree:") + w.application().title;
        w.setStatusText(6, m_name);
    }
    // Claims the deletion without removing anything, which lets the test see that the window
    // leaves the record alone.
    bool deleteRecord(GridWindowApi &) override
    {
        m_log << m_name + QStringLiteral(":delete");
        return true;
    }

private:
    QStringList &m_log;
    QString m_name;
    bool m_dataForm;
};

} // namespace

// Features attach through the extension points: points without an answer reach every feature,
// the others stop at the first that handles them, and the window's own work steps aside.
void TestDbGrid::extensions()
{
    OPEN_SHOP(QStringLiteral("sqlite"));
    login(0);
    QStringList log;
    // The features are asked in the order in which they were added, a before b.
    GridExtensions::add(std::make_unique<Recorder>(log, QStringLiteral("a"), false));
    GridExtensions::add(std::make_unique<Recorder>(log, QStringLiteral("b"), true));
    AppRecord app;
    app.title = Title;
    // Opened directly instead of through the open helper, because the application record has to be
    // passed along and the class tree must not be shown before the test does it.
    OpenTableWindow(Table, Title, QString(), app);
    TfrmDBGrid *w = grid();
    QVERIFY(w);
    w->ShowClassTree();
    QCOMPARE(log, (QStringList{"a:tree:礼品", "b:tree:礼品"}));
    // Both features wrote to the panel, and b came last.
    QCOMPARE(w->statusText(6), QStringLiteral("b"));
    log.clear();
    const int rows = w->currentDataSet()->recordCount();
    // The first recorder answers false, so the second is asked as well. It answers true, and the
    // window does not start a new record itself.
    w->btnAddClick();
    QCOMPARE(log, (QStringList{"a:form:add:gifts", "b:form:add:gifts"}));
    QVERIFY(!w->currentDataSet()->isEditing());
    log.clear();
    // The first recorder handles the deletion, so b does not appear in the log and the number of
    // records stays the same.
    w->btnDelClick();
    QCOMPARE(log, QStringList{"a:delete"});
    QCOMPARE(w->currentDataSet()->recordCount(), rows);
    QVERIFY(w->panel(QStringLiteral("carryPanel")));
    // An unknown panel name gives null.
    QVERIFY(!w->panel(QStringLiteral("nosuch")));
}

void TestDbGrid::screenshot()
{
    OPEN_SHOP(QStringLiteral("sqlite"));
    login(0);
    // CField supplies the caption of the column in place of the field's name.
    QVERIFY(addDict(Title, QStringLiteral("code"), {{"readonly", 1}, {"CField", "编号"}}));
    QVERIFY(addDict(Title, QStringLiteral("price"), {{"fvtSum", 1}, {"CField", "售价"}}));
    QVERIFY(addDict(Title, QStringLiteral("name"), {{"fvtCount", 1}, {"CField", "名称"}}));
    ProfileFile ini = tiqIni();
    ini.writeString(Title, QStringLiteral("FieldList"), QStringLiteral("code,name,dept,price"));
    ini.writeInteger(Title, QStringLiteral("CalcFieldCount"), 1);
    ini.writeString(Title, QStringLiteral("CalcField0"), QStringLiteral("含税价:price*1.13"));
    TfrmDBGrid *w = open();
    QVERIFY(w);
    w->resize(900, 400);
    QVERIFY(w->grab().save(screenshotPath(QStringLiteral("grid_window.png"))));
    // The only kind of total on the price is a sum, and the name asks for a count. The sum comes
    // first, and its label stands in the first column.
    QCOMPARE(w->grid()->footerText(0, 0), QStringLiteral("合计"));
    QCOMPARE(w->grid()->column(0).title, QStringLiteral("编号"));
}

// The report title in the last panel of the status line reads whole at the program's default
// window size, beside the seven panels of fixed width before it.
void TestDbGrid::reportTitlePanel()
{
    OPEN_SHOP(QStringLiteral("sqlite"));
    login(0);
    // Set before the window opens. The text is long enough to show a panel that is too narrow.
    CurAppReportTitle = QStringLiteral("二〇二六年礼品销售统计表");
    TfrmDBGrid *w = open();
    QVERIFY(w);
    w->showNormal();
    w->resize(1018, 780);   // the main window's own first size
    // Lets the new size reach the status line before its widths are measured.
    QApplication::processEvents();
    auto *title = w->findChild<QLabel *>(QStringLiteral("ReportTitlePanel"));
    QVERIFY(title);
    QCOMPARE(w->statusText(7), CurAppReportTitle);
    QVERIFY(title->isVisible());
    // A label narrower than its size hint would cut the text off, so the hint is the least width
    // allowed. Both numbers are in the message.
    QVERIFY2(title->width() >= title->sizeHint().width(),
             qPrintable(QStringLiteral("%1 < %2").arg(title->width()).arg(
                 title->sizeHint().width())));
    // The panel must also end inside the status line, or a wide label could still be cut at the
    // window's edge.
    QVERIFY(title->geometry().right() <= w->statusBar()->contentsRect().right());
    QCOMPARE(title->toolTip(), CurAppReportTitle);
    // The panels before it keep their widths.
    QCOMPARE(w->statusBar()->findChildren<QLabel *>().first()->width(), 300);
    QVERIFY(w->grab().save(screenshotPath(QStringLiteral("grid_report_title.png"))));

    // The place and count of a million-row table read whole, the title still beside them.
    auto *count = w->statusBar()->findChildren<QLabel *>().at(2);
    // Makes sure that the label taken by its position really is panel 2 before its width is
    // judged.
    QCOMPARE(count->text(), w->statusText(2));
    w->setStatusText(2, QStringLiteral("1000000/1000000"));
    QApplication::processEvents();
    // Measured against the width of the text itself, so the check holds for any font in use.
    QVERIFY2(count->width() >= count->fontMetrics().horizontalAdvance(count->text()),
             qPrintable(QStringLiteral("%1 < %2").arg(count->width()).arg(
                 count->fontMetrics().horizontalAdvance(count->text()))));
    // The wider count must push neither over the title nor drive the title out of the status line.
    QVERIFY(count->geometry().right() < title->geometry().left());
    QVERIFY(title->geometry().right() <= w->statusBar()->contentsRect().right());
}

// Supplies main with an application object, which widgets need. The moc file is included because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestDbGrid)
#include "tst_dbgrid.moc"
