/*
 * Tests the table window: its detail pages, attachment cells, carried field values and running
 * balance. A test first calls OPEN for a fresh database and the login globals, then makeOrders or
 * makeAccounts for the tables, then openWindow, which opens the window through application globals
 * and finds it again in frmDBGrid. Detail definitions, captions and filters are written before
 * openWindow, because the tests look at their effect as soon as the window is there. Checks then
 * compare the window's widgets and data sets with what a separate query reads from the database.
 * Expected messages and file choices are registered before the action that raises them, and
 * cleanup takes the window down before its environment.
 */
#include "core/AppRecord.h"
#include "core/Globals.h"
#include "core/GridExtension.h"
#include "core/GridWindowApi.h"
#include "core/ProgramSettings.h"
#include "grid/FileChoice.h"
#include "grid/GridInstall.h"
#include "grid/RunningBalance.h"
#include "grid/dbgrid.h"
#include "grid/picture.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "support/AppFixture.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <memory>
#include <optional>

using TestDb::exec;
using TestDb::scalar;

namespace {

// The global has a more general type, so the cast gives null both when no window is open and when
// the open one is of another class; callers test for that.
TfrmDBGrid *window() { return dynamic_cast<TfrmDBGrid *>(frmDBGrid); }

// The search goes through all levels below the widget and matches the object name and the type
// together. Null comes back if either differs.
template <class T>
T *child(QWidget *w, const QString &name)
{
    return w->findChild<T *>(name);
}

QString kindOfRow()
{
    const char *tag = QTest::currentDataTag();
    return tag && QByteArray(tag).startsWith("server") ? QStringLiteral("postgres")
                                                       : QStringLiteral("sqlite");
}

// Shared by the _data slots of the tests that must hold on both database kinds. The tag only
// labels the row; the test fetches the "kind" value and hands it to OPEN.
void addKinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("library") << QStringLiteral("sqlite");
    QTest::newRow("server") << QStringLiteral("postgres");
}

// Links an application to a detail table: the detail's d1 must equal the master's m1, and a second
// pair narrows it further. With the defaults the second pair is passed as null strings, so the
// page is linked by one field. The order of the pages comes from detailId, not from the order of
// these calls.
bool addDefinition(int appId, int detailId, const QString &table, const QString &title,
                   const QString &m1, const QString &d1, const QString &m2 = QString(),
                   const QString &d2 = QString())
{
    return exec(QStringLiteral("insert into usys_mastdetail (ID, DetailId, SecondTable, "
                               "DetailTitle, MField1, DField1, MField2, DField2) "
                               "values (?, ?, ?, ?, ?, ?, ?, ?)"),
                {appId, detailId, table, title, m1, d1, m2, d2});
}

// Clicks a cell as the mouse does.
void clickCell(DataGrid *grid, int row, const QString &field)
{
    // A field without a visible column gives -1. The check then returns from this helper only: the
    // test is marked as failed, but the caller goes on with its next line.
    const int column = grid->findColumn(field);
    QVERIFY2(column >= 0, qPrintable(field));
    QTableView *view = grid->view();
    const QModelIndex index = view->model()->index(row, column);
    // A cell outside the visible part has no usable rectangle, so it is scrolled into view first.
    // visualRect is in viewport coordinates, which is why the click goes to the viewport and not
    // to the view.
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

// Reads the stored balances in date order, straight from the table and not through the window's
// filter or sort. A NULL balance becomes -1 so that it fits in the list to compare, so test data
// must not lead to a real balance of -1.
QList<double> balances(const QString &table)
{
    QList<double> out;
    QSqlQuery q = Db::run(Db::shared(), QStringLiteral("select 库存余额 from ") + table
                                            + QStringLiteral(" order by 日期"));
    while (q.next())
        out << (q.value(0).isNull() ? -1.0 : q.value(0).toDouble());
    return out;
}

} // namespace

// A fresh library (or server database) with a logged-in system user; skips without a server.
#define OPEN(kind)                                                                          \
    do {                                                                                    \
        TIQ_OPEN_FRESH(*m_env, kind);                                                       \
        login();                                                                            \
    } while (false)

// Each private slot is a test, except init, cleanup and the slots ending in _data, which supply
// the rows for the test of the same name.
class TestGridDetail : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init before and cleanup after every test, and again for each data row, so a
    // row starts without the window, hook or environment of the one before.
    void init();
    void cleanup();

    void noDefinitions();
    void detailPages_data() { addKinds(); }
    void detailPages();
    void missingTable();
    void bareTableHasNoDetailPages();
    void masterRepostedAfterLine();
    void attachmentInDetailGrid();
    void insertAttachment_data();
    void insertAttachment();
    void openAttachment_data();
    void openAttachment();
    void attachmentNotWritable();
    void fileMenu_data();
    void fileMenu();
    void carryChoice();
    void carryAll();
    void runningBalance_data() { addKinds(); }
    void runningBalance();
    void balanceFailure_data() { addKinds(); }
    void balanceFailure();
    void balanceReload();
    void screenshots();

private:
    // These helpers are plain private methods, not slots, because Qt Test would run a slot as a
    // test of its own.
    void login();
    int makeOrders();
    int makeAccounts(const QList<QVariantList> &rows);
    TfrmDBGrid *openWindow(const QString &table, const QString &title, int id);
    void closeWindow();
    QString makeFile(const QString &name, const QByteArray &bytes);

    // Owns the home folder, the message record and the list of opened documents for one test row.
    // It is replaced in init and released in cleanup, so nothing taken from it may be kept between
    // rows.
    std::unique_ptr<TestEnv> m_env;
};

void TestGridDetail::init()
{
    m_env = std::make_unique<TestEnv>();
    // The reset took the registered features with it.
    InstallGridWindow();
    // Pins the program's clock, so that results which depend on the current time are the same on
    // every run.
    Clock::set(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
}

// The order matters. The window goes first, while the environment its data sets work in still
// exists. The file hook goes next, because its lambda may hold references to locals of the test
// that has just returned.
void TestGridDetail::cleanup()
{
    closeWindow();
    SetOpenFileHook({});
    m_env.reset();
}

// Sets the globals directly instead of going through a login window. The tests build paths as
// AppDir + "temp/...", so the home folder has to end with a separator.
void TestGridDetail::login()
{
    AppDir = m_env->home();
    LoggedIn = true;
    CurUserName = QStringLiteral("张三");
    CurUserLevel = 0;
}

// The title and id globals are set before the call, so the window opens with this application as
// the current one. If no record can be read for the id, a default one is passed. The result is
// null when no window of the expected class appeared, which callers check before they use it.
TfrmDBGrid *TestGridDetail::openWindow(const QString &table, const QString &title, int id)
{
    CurAppTitle = title;
    CurAppID = QString::number(id);
    OpenTableWindow(table, title, QString(), ReadAppRecord(id).value_or(AppRecord()));
    TfrmDBGrid *w = window();
    if (w) {
        // A fixed size keeps the layout for clicks and screenshots independent of the default
        // size.
        w->resize(1000, 700);
        w->BuildGridColumns(w->windowTitle());
    }
    return w;
}

// Does nothing to the window if none is open, so a test may call it halfway and cleanup can call
// it again.
void TestGridDetail::closeWindow()
{
    if (TfrmDBGrid *w = window()) {
        // Tests often end in the middle of an edit. Dropping open edits first means that the close
        // does not meet an unsaved record.
        for (DataSet *ds : w->findChildren<DataSet *>()) {
            if (ds->active() && ds->isEditing())
                ds->cancel();
        }
        w->close();
        // Deleted at once, not with deleteLater, so that the old window is gone before the next
        // one is opened in the same test.
        delete w;
    }
    // Objects passed to deleteLater wait for an event loop, and the test code may not return to
    // one before the next step. This call deletes them now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Returns the full path, or an empty string if the file could not be created or was written short.
// The file is closed when f goes out of scope, so the bytes are on disk before the caller uses the
// path.
QString TestGridDetail::makeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = m_env->path(QStringLiteral("files/") + name);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Orders with their lines: a master "O'Brien" (an apostrophe in the link value) and another.
int TestGridDetail::makeOrders()
{
    // The three 附件 columns belong together: the content, its extension in 附件kzm and its file name
    // in 附件名称. The pic and memo columns give fileMenu a picture cell and a text cell to compare
    // with. The result is the application's id, or 0 if any step fails.
    const int id = AppFixture::makeApp(
        QStringLiteral("销售单"), QStringLiteral("orders"),
        {{"id", "identity"}, {"no", "text:10"}, {"customer", "text:20"}, {"附件", "blob"},
         {"附件kzm", "text:10"}, {"附件名称", "text:60"}, {"pic", "blob"}, {"memo", "text:20"}});
    if (!id)
        return 0;
    // The chain stops at the first step that fails, and the loop below then returns 0 without
    // inserting lines. Only "O'Brien" gets an attachment; "A2" stays empty for the insertion
    // tests.
    const bool made =
        AppFixture::addRow(QStringLiteral("orders"),
                           {{"no", "O'Brien"}, {"customer", "张"}, {"附件kzm", ".doc"},
                            {"附件", QByteArray("DOC1")}})
        && AppFixture::addRow(QStringLiteral("orders"), {{"no", "A2"}, {"customer", "李"}})
        && exec(QStringLiteral("create table lines (id ") + Db::dialect().identityColumn()
                + QStringLiteral(", no ") + Db::dialect().textType(10)
                + QStringLiteral(", kind ") + Db::dialect().textType(10)
                + QStringLiteral(", goods ") + Db::dialect().textType(20)
                + QStringLiteral(", 附件 ") + Db::dialect().blobType()
                + QStringLiteral(", 附件kzm ") + Db::dialect().textType(10) + u')');
    // The values are no, kind and goods. "O'Brien" has two lines by no alone, and one when kind
    // must also be 张. The line for "O" would turn up if the link value were cut at its apostrophe.
    const QList<QVariantList> lines = {
        {"O'Brien", "张", "笔"}, {"O'Brien", "王", "纸"}, {"A2", "李", "墨"}, {"O", "张", "砚"}};
    for (const QVariantList &l : lines) {
        if (!made
            || !exec(QStringLiteral("insert into lines (no, kind, goods) values (?, ?, ?)"), l))
            return 0;
    }
    return id;
}

// Each row gives date, text, amount received and amount paid, in that order. The balance column is
// left out, so it starts as NULL until something computes it. Returns 0 as soon as one insert
// fails.
int TestGridDetail::makeAccounts(const QList<QVariantList> &rows)
{
    const int id = AppFixture::makeApp(
        QStringLiteral("记账"), QStringLiteral("accounts"),
        {{"id", "identity"}, {"日期", "date"}, {"摘要", "text:20"}, {"收款金额", "money"},
         {"支付金额", "money"}, {"库存余额", "money"}});
    for (const QVariantList &r : rows) {
        if (!exec(QStringLiteral("insert into accounts (日期, 摘要, 收款金额, 支付金额) "
                                 "values (?, ?, ?, ?)"),
                  r))
            return 0;
    }
    return id;
}

// ---- detail pages -----------------------------------------------------------------------------

void TestGridDetail::noDefinitions()
{
    OPEN(QStringLiteral("sqlite"));
    const int id = makeOrders();
    QVERIFY(id);
    TfrmDBGrid *w = openWindow(QStringLiteral("orders"), QStringLiteral("销售单"), id);
    QVERIFY(w);
    // isHidden tells the panel's own state. isVisible would be false here in any case, because the
    // window itself has not been shown.
    QVERIFY(w->panel(QStringLiteral("ScrollBox"))->isHidden());
    QCOMPARE(child<QTabWidget>(w, QStringLiteral("PageControl1"))->count(), 0);
    QVERIFY(w->detailEntries().isEmpty());
}

// Pages in DetailId order; each shows the current master's lines only, by one pair or two;
// a new line takes the link values.
// A bare table opened from the data-table tree, while the last application opened is still
// the current one, shows none of that application's detail pages.
void TestGridDetail::bareTableHasNoDetailPages()
{
    OPEN(QStringLiteral("sqlite"));
    const int id = makeOrders();
    QVERIFY(id);
    QVERIFY(addDefinition(id, 1, QStringLiteral("lines"), QStringLiteral("全部明细"),
                          QStringLiteral("no"), QStringLiteral("no")));
    TfrmDBGrid *w = openWindow(QStringLiteral("orders"), QStringLiteral("销售单"), id);
    QVERIFY(w);
    // Shows first that the definition does give a page in the normal case; otherwise the count of
    // 0 further down would prove nothing.
    QCOMPARE(child<QTabWidget>(w, QStringLiteral("PageControl1"))->count(), 1);
    closeWindow();

    // As the data-table tree opens a table: its name for the title, the application's id kept.
    StatWizardMode = true;
    // Only the title changes. CurAppID is deliberately left on the orders application, which has a
    // detail definition.
    CurAppTitle = QStringLiteral("lines");
    // No application record is passed here, unlike in openWindow.
    OpenTableWindow(QStringLiteral("lines"), QStringLiteral("lines"), QString());
    w = window();
    QVERIFY(w);
    // Confirms that the old id is still current, so the missing pages are not simply due to an
    // empty id.
    QCOMPARE(CurAppID, QString::number(id));
    QCOMPARE(child<QTabWidget>(w, QStringLiteral("PageControl1"))->count(), 0);
    QVERIFY(w->panel(QStringLiteral("ScrollBox"))->isHidden());
    StatWizardMode = false;
}

void TestGridDetail::detailPages()
{
    QFETCH(QString, kind);
    OPEN(kind);
    const int id = makeOrders();
    QVERIFY(id);
    // Number 2 is stored before number 1, so the right tab order can only come from DetailId. This
    // page is linked by two pairs: no to no, and the master's customer to the line's kind.
    QVERIFY(addDefinition(id, 2, QStringLiteral("lines"), QStringLiteral("按客户"),
                          QStringLiteral("no"), QStringLiteral("no"),
                          QStringLiteral("customer"), QStringLiteral("kind")));
    QVERIFY(addDefinition(id, 1, QStringLiteral("lines"), QStringLiteral("全部明细"),
                          QStringLiteral("no"), QStringLiteral("no")));
    TfrmDBGrid *w = openWindow(QStringLiteral("orders"), QStringLiteral("销售单"), id);
    QVERIFY(w);
    QVERIFY(!w->panel(QStringLiteral("ScrollBox"))->isHidden());
    auto *pages = child<QTabWidget>(w, QStringLiteral("PageControl1"));
    QCOMPARE(pages->count(), 2);
    QCOMPARE(pages->tabText(0), QStringLiteral("全部明细"));
    QCOMPARE(pages->tabText(1), QStringLiteral("按客户"));
    // The grids are numbered by page position, so GRID1 is the page linked by no alone and GRID2
    // the one linked by both pairs.
    auto *grid1 = child<DataGrid>(w, QStringLiteral("GRID1"));
    auto *grid2 = child<DataGrid>(w, QStringLiteral("GRID2"));
    QVERIFY(grid1 && grid2);
    DataSet *master = w->currentDataSet();
    // Moving the master makes both pages follow. GRID1 then holds 笔 and 纸; GRID2 holds only 笔,
    // because the master's customer 张 must also equal kind.
    QVERIFY(master->Locate(QStringLiteral("no"), QStringLiteral("O'Brien")));
    QCOMPARE(grid1->dataSet()->recordCount(), 2);
    QCOMPARE(grid2->dataSet()->recordCount(), 1);
    QCOMPARE(grid2->dataSet()->fieldByName(QStringLiteral("goods"))->asString(),
             QStringLiteral("笔"));
    // The link columns are hidden: every line of the page holds the master's value there.
    QCOMPARE(grid1->findColumn(QStringLiteral("no")), -1);
    // On the first page kind is no link field and differs from line to line, so its column stays
    // visible.
    QVERIFY(grid1->findColumn(QStringLiteral("kind")) >= 0);
    QCOMPARE(grid2->findColumn(QStringLiteral("kind")), -1);
    QCOMPARE(grid1->contentFont().pointSize(), 11);

    DataSet *lines = grid2->dataSet();
    // The link fields are filled by the append itself, before anything is entered: no from the
    // master's no, kind from its customer. Without them the posted line would not belong to this
    // page.
    QVERIFY(lines->append());
    QCOMPARE(lines->fieldByName(QStringLiteral("no"))->asString(), QStringLiteral("O'Brien"));
    QCOMPARE(lines->fieldByName(QStringLiteral("kind"))->asString(), QStringLiteral("张"));
    lines->fieldByName(QStringLiteral("goods"))->setAsString(QStringLiteral("墨盒"));
    QVERIFY(lines->post());
    // Counted in the database, not in the grid: the 笔 line from the start plus the new 墨盒.
    QCOMPARE(scalar(QStringLiteral("select count(*) from lines where no = ? and kind = ?"),
                    {QStringLiteral("O'Brien"), QStringLiteral("张")})
                 .toInt(),
             2);

    // "A2" has the single line 墨, so the page must drop both the old lines and the new one when
    // the master moves.
    QVERIFY(master->Locate(QStringLiteral("no"), QStringLiteral("A2")));
    QCOMPARE(grid1->dataSet()->recordCount(), 1);
    QCOMPARE(grid1->dataSet()->fieldByName(QStringLiteral("goods"))->asString(),
             QStringLiteral("墨"));
}

void TestGridDetail::missingTable()
{
    OPEN(QStringLiteral("sqlite"));
    const int id = makeOrders();
    QVERIFY(id);
    // The first definition names a table that does not exist. Its page must still be made, with a
    // closed data set, and must not stop the second page from working.
    QVERIFY(addDefinition(id, 1, QStringLiteral("nosuch"), QStringLiteral("缺表"),
                          QStringLiteral("no"), QStringLiteral("no")));
    QVERIFY(addDefinition(id, 2, QStringLiteral("lines"), QStringLiteral("明细"),
                          QStringLiteral("no"), QStringLiteral("no")));
    // Registered before the window opens, since the message comes up during opening. An empty
    // pending list afterwards proves that it did appear.
    m_env->msgs().expect(QStringLiteral("打开数据表nosuch错误!"));
    TfrmDBGrid *w = openWindow(QStringLiteral("orders"), QStringLiteral("销售单"), id);
    QVERIFY(w);
    QVERIFY(m_env->msgs().pending().isEmpty());
    QCOMPARE(m_env->msgs().messages().first().icon, Msg::Icon::Warning);
    auto *pages = child<QTabWidget>(w, QStringLiteral("PageControl1"));
    QCOMPARE(pages->count(), 2);
    QVERIFY(!child<DataGrid>(w, QStringLiteral("GRID1"))->dataSet()->active());
    // The master stands on its first row, "O'Brien", which has two lines.
    QCOMPARE(child<DataGrid>(w, QStringLiteral("GRID2"))->dataSet()->recordCount(), 2);
}

// For "出库登记" a posted line posts the master again, so its own rules count the line.
void TestGridDetail::masterRepostedAfterLine()
{
    OPEN(QStringLiteral("sqlite"));
    // The title decides the behaviour here, so the application must carry exactly this name.
    const int id = AppFixture::makeApp(QStringLiteral("出库登记"), QStringLiteral("outs"),
                                       {{"id", "identity"}, {"no", "text:10"}});
    QVERIFY(id);
    QVERIFY(AppFixture::addRow(QStringLiteral("outs"), {{"no", "C1"}}));
    QVERIFY(exec(QStringLiteral("create table outlines (no varchar(10), goods varchar(20))")));
    QVERIFY(addDefinition(id, 1, QStringLiteral("outlines"), QStringLiteral("明细"),
                          QStringLiteral("no"), QStringLiteral("no")));
    TfrmDBGrid *w = openWindow(QStringLiteral("outs"), QStringLiteral("出库登记"), id);
    QVERIFY(w);
    DataSet *master = w->currentDataSet();
    QList<DataSetState> states;
    // Connected after the window is open, so that the list holds only the state changes that
    // follow from working on the line.
    connect(master, &DataSet::stateChanged, this, [&](DataSetState s) { states << s; });
    DataSet *lines = child<DataGrid>(w, QStringLiteral("GRID1"))->dataSet();
    QVERIFY(lines->append());
    lines->fieldByName(QStringLiteral("goods"))->setAsString(QStringLiteral("笔"));
    QVERIFY(lines->post());
    // These are states of the master, not of the lines: one edit and one return to browsing, thus
    // a single repost. More entries would mean that it was posted repeatedly.
    QCOMPARE(states, (QList<DataSetState>{DataSetState::Edit, DataSetState::Browse}));
    QCOMPARE(scalar(QStringLiteral("select no from outlines")).toString(), QStringLiteral("C1"));
}

// ---- attachments ------------------------------------------------------------------------------

// The pop-up of a detail grid's attachment cell acts on that grid's record, not the master's.
void TestGridDetail::attachmentInDetailGrid()
{
    OPEN(QStringLiteral("sqlite"));
    const int id = makeOrders();
    QVERIFY(id);
    QVERIFY(addDefinition(id, 1, QStringLiteral("lines"), QStringLiteral("明细"),
                          QStringLiteral("no"), QStringLiteral("no")));
    TfrmDBGrid *w = openWindow(QStringLiteral("orders"), QStringLiteral("销售单"), id);
    QVERIFY(w);
    w->show();
    auto *grid = child<DataGrid>(w, QStringLiteral("GRID1"));
    // The grid has to be on the visible page, as a click needs a cell that is laid out on screen.
    child<QTabWidget>(w, QStringLiteral("PageControl1"))->setCurrentIndex(0);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // View rows count from 0, so this is the second line of "O'Brien"; recNo counts from 1 and
    // must give 2 below.
    clickCell(grid, 1, QStringLiteral("附件"));
    auto *popup = child<QMenu>(w, QStringLiteral("PopupMenu_Ole"));
    QVERIFY(popup->isVisible());
    // The menu is closed again and its action triggered directly, so the test does not depend on
    // where the menu appears.
    popup->hide();
    const QString file = makeFile(QStringLiteral("plan.xls"), "XLS");
    // Takes the place of the file dialog, which would otherwise wait for a user.
    SetOpenFileHook([&](const QString &, const QString &) { return file; });
    w->item(QStringLiteral("InsertOLEFile"))->trigger();
    DataSet *lines = grid->dataSet();
    QVERIFY(lines->isEditing());
    QCOMPARE(lines->recNo(), 2);
    QCOMPARE(lines->fieldByName(QStringLiteral("附件"))->asBytes(), QByteArray("XLS"));
    QCOMPARE(lines->fieldByName(QStringLiteral("附件kzm"))->asString(), QStringLiteral(".xls"));
    // The master also has a field named 附件, so an action that took the wrong data set would put
    // the master into edit mode.
    QVERIFY(!w->currentDataSet()->isEditing());
}

// The chosen file is a.doc in both rows. Its name is taken over only if the name field is empty; a
// name already entered, such as 合同, is kept.
void TestGridDetail::insertAttachment_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("name empty") << "" << "a.doc";
    QTest::newRow("name filled") << "合同" << "合同";
}

void TestGridDetail::insertAttachment()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    OPEN(QStringLiteral("sqlite"));
    const int id = makeOrders();
    QVERIFY(id);
    QVERIFY(exec(QStringLiteral("update orders set 附件名称 = ? where no = 'A2'"), {before}));
    TfrmDBGrid *w = openWindow(QStringLiteral("orders"), QStringLiteral("销售单"), id);
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->EditModeClick();   // a read-only grid offers no insertion
    // Row 1 is "A2", which has no attachment, so the bytes found afterwards can only come from the
    // chosen file.
    clickCell(w->grid(), 1, QStringLiteral("附件"));
    child<QMenu>(w, QStringLiteral("PopupMenu_Ole"))->hide();
    const QString file = makeFile(QStringLiteral("a.doc"), "DOC-A");
    QString filter;
    // The hook also keeps the filter it was given, which lets the test check the file types
    // offered.
    SetOpenFileHook([&](const QString &, const QString &f) {
        filter = f;
        return file;
    });
    w->item(QStringLiteral("InsertOLEFile"))->trigger();
    QCOMPARE(filter, QStringLiteral("Word文档(*.DOC)|*.doc|Excel文档(*.xls)|*.xls|所有(*.*)|*.*"));
    DataSet *ds = w->currentDataSet();
    QVERIFY(ds->isEditing());
    QCOMPARE(ds->fieldByName(QStringLiteral("附件"))->asBytes(), QByteArray("DOC-A"));
    QCOMPARE(ds->fieldByName(QStringLiteral("附件kzm"))->asString(), QStringLiteral(".doc"));
    QCOMPARE(ds->fieldByName(QStringLiteral("附件名称"))->asString(), after);
    // The insertion has just written this field, yet it must still be closed to typing afterwards,
    // because the extension belongs to the stored content.
    QVERIFY(ds->fieldByName(QStringLiteral("附件kzm"))->ReadOnly());
    // Not posted: the user saves it.
    QVERIFY(scalar(QStringLiteral("select 附件 from orders where no = 'A2'")).isNull());

    // A cancelled choice changes nothing more.
    ds->cancel();
    // An empty path stands for a cancelled dialog. The edit was dropped first, so a data set found
    // editing now would be the work of this second call.
    SetOpenFileHook([](const QString &, const QString &) { return QString(); });
    w->item(QStringLiteral("InsertOLEFile"))->trigger();
    QVERIFY(!ds->isEditing());
}

// The second column is the expected path below AppDir. From "/../x" only x remains as the
// extension, giving tmp.x; from "/../" nothing remains, so the name is tmp without a dot.
void TestGridDetail::openAttachment_data()
{
    QTest::addColumn<QVariant>("companion");
    QTest::addColumn<QString>("copy");
    QTest::newRow("extension") << QVariant(QStringLiteral(".doc")) << "temp/tmp.doc";
    QTest::newRow("companion empty") << QVariant(QString()) << "temp/tmp";
    QTest::newRow("path in the companion") << QVariant(QStringLiteral("/../x")) << "temp/tmp.x";
    QTest::newRow("only dots and slashes") << QVariant(QStringLiteral("/../")) << "temp/tmp";
}

// The copy goes to temp/tmp + the stored extension, and never outside temp.
void TestGridDetail::openAttachment()
{
    QFETCH(QVariant, companion);
    QFETCH(QString, copy);
    OPEN(QStringLiteral("sqlite"));
    const int id = makeOrders();
    QVERIFY(id);
    QVERIFY(exec(QStringLiteral("update orders set 附件kzm = ? where no = ?"),
                 {companion, QStringLiteral("O'Brien")}));
    TfrmDBGrid *w = openWindow(QStringLiteral("orders"), QStringLiteral("销售单"), id);
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // Row 0 is "O'Brien", the only order with content, the bytes DOC1.
    clickCell(w->grid(), 0, QStringLiteral("附件"));
    child<QMenu>(w, QStringLiteral("PopupMenu_Ole"))->hide();
    w->item(QStringLiteral("OpenOLEFile"))->trigger();
    // The environment records documents instead of leaving them to another program. Comparing the
    // whole list also proves that exactly one was opened.
    QCOMPARE(m_env->openedDocuments(), QStringList{AppDir + copy});
    QFile f(AppDir + copy);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("DOC1"));
    // Looks for a stray file x in the application folder and, below, in its parent.
    QStringList outside = QDir(AppDir).entryList(QDir::Files);
    QVERIFY2(!outside.contains(QStringLiteral("x")), qPrintable(outside.join(u',')));
    QVERIFY(!QFile::exists(QDir::cleanPath(AppDir + QStringLiteral("../x"))));
}

// A copy that cannot be written: the message names it; clearing keeps the file's name.
void TestGridDetail::attachmentNotWritable()
{
    OPEN(QStringLiteral("sqlite"));
    const int id = makeOrders();
    QVERIFY(id);
    QVERIFY(exec(QStringLiteral("update orders set 附件名称 = '合同.doc'")));
    QVERIFY(QDir().mkpath(AppDir + QStringLiteral("temp/tmp.doc")));   // a folder in the way
    TfrmDBGrid *w = openWindow(QStringLiteral("orders"), QStringLiteral("销售单"), id);
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    clickCell(w->grid(), 0, QStringLiteral("附件"));
    child<QMenu>(w, QStringLiteral("PopupMenu_Ole"))->hide();
    // The order's extension is .doc, so the copy would go to the very path that the folder now
    // occupies.
    m_env->msgs().expect(QStringLiteral("先关闭") + AppDir + QStringLiteral("temp/tmp.doc文件"));
    w->item(QStringLiteral("OpenOLEFile"))->trigger();
    QVERIFY(m_env->msgs().pending().isEmpty());
    QVERIFY(m_env->openedDocuments().isEmpty());

    // Clearing empties the content and the extension but leaves the record in edit mode, so the
    // change is still the user's to save or cancel.
    w->item(QStringLiteral("DeleteOLEFile"))->trigger();
    DataSet *ds = w->currentDataSet();
    QVERIFY(ds->isEditing());
    QVERIFY(ds->fieldByName(QStringLiteral("附件"))->isNull());
    QVERIFY(ds->fieldByName(QStringLiteral("附件kzm"))->asString().isEmpty());
    QCOMPARE(ds->fieldByName(QStringLiteral("附件名称"))->asString(), QStringLiteral("合同.doc"));
}

// One row for each sort of cell. The two flags tell which submenu must be enabled when that cell
// is the current one.
void TestGridDetail::fileMenu_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("attach");
    QTest::addColumn<bool>("picture");
    QTest::newRow("attachment") << "附件" << true << false;
    QTest::newRow("picture") << "pic" << false << true;
    QTest::newRow("text") << "memo" << false << false;
}

void TestGridDetail::fileMenu()
{
    QFETCH(QString, field);
    QFETCH(bool, attach);
    QFETCH(bool, picture);
    OPEN(QStringLiteral("sqlite"));
    const int id = makeOrders();
    QVERIFY(id);
    TfrmDBGrid *w = openWindow(QStringLiteral("orders"), QStringLiteral("销售单"), id);
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // A picture cell opens the picture window; it is closed again unchanged.
    std::optional<ModalScript> script;
    // The script has to exist before the click: the picture window is modal, so clickCell does not
    // return until something closes it. For other cells no script is made, as it would wait for a
    // window that never comes.
    if (picture) {
        script.emplace();
        script->on<TfrmPicture>("close the picture", [](TfrmPicture *p) { p->reject(); });
    }
    clickCell(w->grid(), 1, field);
    if (script) {
        // Waits with the event loop running, since the script may finish a little after the click
        // returns.
        QTRY_VERIFY(script->finished());
        QVERIFY2(script->failures().isEmpty(), qPrintable(script->failures().join('\n')));
    }
    child<QMenu>(w, QStringLiteral("PopupMenu_Ole"))->hide();
    QMenu *menu = w->item(QStringLiteral("mnuFileOP"))->menu();
    QVERIFY(menu);
    // The menu is never opened here, so its signal is sent by hand to bring the enabled states up
    // to date. The cells of row 1 are empty, so the result follows from the kind of field, not
    // from its content.
    Q_EMIT menu->aboutToShow();
    QCOMPARE(w->item(QStringLiteral("mnuAttach"))->isEnabled(), attach);
    QCOMPARE(w->item(QStringLiteral("mnuPict"))->isEnabled(), picture);
    QCOMPARE(w->item(QStringLiteral("mnuAttach"))->menu()->actions().size(), 3);
    QCOMPARE(w->item(QStringLiteral("mnuPict"))->menu()->actions().size(), 2);
}

// ---- carry ------------------------------------------------------------------------------------

void TestGridDetail::carryChoice()
{
    OPEN(QStringLiteral("sqlite"));
    const int id = makeOrders();
    QVERIFY(id);
    // Gives customer the caption 客户. The list shows captions where there are any, so the loop
    // below looks for 客户 but for plain "no".
    QVERIFY(AppFixture::addDict(QStringLiteral("销售单"), QStringLiteral("customer"),
                                {{"CField", "客户"}}));
    TfrmDBGrid *w = openWindow(QStringLiteral("orders"), QStringLiteral("销售单"), id);
    QVERIFY(w);
    w->mnucarrClick();
    auto *list = child<QListWidget>(w, QStringLiteral("FieldListBox"));
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() == QStringLiteral("no")
            || list->item(i)->text() == QStringLiteral("客户"))
            list->item(i)->setCheckState(Qt::Checked);
    }
    // Closed before the settings are read, so the check sees what outlasts the window. The stored
    // list uses the same captions, joined by a comma.
    closeWindow();
    QCOMPARE(ShopIni().readString(QStringLiteral("销售单"), QStringLiteral("CarryFieldList"),
                                  QString()),
             QStringLiteral("no,客户"));

    // A second window must restore the ticks from the settings alone; the first one is already
    // deleted.
    w = openWindow(QStringLiteral("orders"), QStringLiteral("销售单"), id);
    QVERIFY(w);
    w->mnucarrClick();
    list = child<QListWidget>(w, QStringLiteral("FieldListBox"));
    QStringList checked;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked)
            checked << list->item(i)->text();
    }
    QCOMPARE(checked, (QStringList{"no", "客户"}));

    DataSet *ds = w->currentDataSet();
    // Values are carried from the current record, so the test first moves to a row with known
    // ones.
    QVERIFY(ds->Locate(QStringLiteral("no"), QStringLiteral("O'Brien")));
    w->btnAddClick();
    QCOMPARE(ds->state(), DataSetState::Insert);
    QCOMPARE(ds->fieldByName(QStringLiteral("no"))->asString(), QStringLiteral("O'Brien"));
    QCOMPARE(ds->fieldByName(QStringLiteral("customer"))->asString(), QStringLiteral("张"));
    // The source record has .doc here, but the field was not ticked, so it must not come along.
    QVERIFY(ds->fieldByName(QStringLiteral("附件kzm"))->asString().isEmpty());
    QVERIFY(ds->cancel());

    // Nothing checked: a plain new record.
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(Qt::Unchecked);
    w->btnAddClick();
    QCOMPARE(ds->state(), DataSetState::Insert);
    QVERIFY(ds->fieldByName(QStringLiteral("no"))->asString().isEmpty());
    QVERIFY(ds->cancel());
}

void TestGridDetail::carryAll()
{
    OPEN(QStringLiteral("sqlite"));
    const int id = makeOrders();
    QVERIFY(id);
    TfrmDBGrid *w = openWindow(QStringLiteral("orders"), QStringLiteral("销售单"), id);
    QVERIFY(w);
    w->mnucarrClick();
    auto *all = child<QCheckBox>(w, QStringLiteral("CheckBox1"));
    auto *list = child<QListWidget>(w, QStringLiteral("FieldListBox"));
    QVERIFY(all && list->count() > 3);
    QCOMPARE(all->text(), QStringLiteral("全部"));
    QCOMPARE(all->toolTip(), QStringLiteral("全选"));
    // A comparison counts as 0 or 1, so the sum is the number of ticked items.
    const auto count = [list] {
        int n = 0;
        for (int i = 0; i < list->count(); ++i)
            n += list->item(i)->checkState() == Qt::Checked;
        return n;
    };
    // The tooltip names what the next click will do: 全选 while nothing is ticked, 全清 once
    // everything is.
    all->click();
    QCOMPARE(count(), list->count());
    QCOMPARE(all->toolTip(), QStringLiteral("全清"));
    all->click();
    QCOMPARE(count(), 0);
    QCOMPARE(all->toolTip(), QStringLiteral("全选"));
}

// ---- running balance --------------------------------------------------------------------------

// Over the whole account in date order, whatever the window shows: rows stored out of date
// order, the window filtered to one row and sorted the other way.
void TestGridDetail::runningBalance()
{
    QFETCH(QString, kind);
    OPEN(kind);
    // Stored as third, first and second day. In date order the balances are 100, then 100 - 30 =
    // 70, then 70 + 50 = 120; storing order would give 50, 150 and 120.
    const int id = makeAccounts({{"2026-01-03", "三", 50, 0},
                                 {"2026-01-01", "一", 100, 0},
                                 {"2026-01-02", "二", 0, 30}});
    QVERIFY(id);
    // An empty string means success; otherwise the result is the error text.
    QCOMPARE(RecomputeRunningBalance(Db::shared(), QStringLiteral("accounts")), QString());
    QCOMPARE(balances(QStringLiteral("accounts")), (QList<double>{100, 70, 120}));
    // Wiped, so that any balance found later must have been computed by the window's save.
    QVERIFY(exec(QStringLiteral("update accounts set 库存余额 = null")));
    // A row outside the application's own filter belongs to no account of the window.
    QVERIFY(exec(QStringLiteral("insert into accounts (日期, 摘要, 收款金额, 支付金额) "
                                "values ('2026-01-04', '外', 999, 0)")));
    // The window takes the application's filter from this record, so it is stored before
    // openWindow.
    QVERIFY(exec(QStringLiteral("update usys_system set sFilter = ? where id = ?"),
                 {QStringLiteral("摘要<>'外'"), id}));

    TfrmDBGrid *w = openWindow(QStringLiteral("accounts"), QStringLiteral("记账"), id);
    QVERIFY(w);
    DataSet *ds = w->currentDataSet();
    // Leaves one row visible, in reverse order. A calculation that used the window's own rows
    // would miss the 100 of the first day.
    ds->setFilter(QStringLiteral("摘要='二'"));
    ds->setFiltered(true);
    ds->setSort(QStringLiteral("日期 DESC"));
    ds->requery();
    QCOMPARE(ds->recordCount(), 1);
    QVERIFY(ds->edit());
    ds->fieldByName(QStringLiteral("支付金额"))->setAsString(QStringLiteral("40"));
    w->btnSaveClick();
    // The payment of the second day rose from 30 to 40: 100, then 60, then 110. The outside row
    // keeps its NULL, shown as -1, and its 999 enters no balance.
    QCOMPARE(balances(QStringLiteral("accounts")), (QList<double>{100, 60, 110, -1}));
    // The window reads the new balance on the same record.
    QCOMPARE(ds->fieldByName(QStringLiteral("库存余额"))->asCurrency().toDouble(), 60.0);
    QCOMPARE(ds->fieldByName(QStringLiteral("摘要"))->asString(), QStringLiteral("二"));
}

void TestGridDetail::balanceFailure()
{
    QFETCH(QString, kind);
    OPEN(kind);
    const int id = makeAccounts({{"2026-01-01", "一", 100, 0}, {"2026-01-02", "二", 0, 30}});
    QVERIFY(id);
    // A known value in both rows. The right results would be 100 and 70, so even a half-finished
    // calculation would show.
    QVERIFY(exec(QStringLiteral("update accounts set 库存余额 = 5")));
    TfrmDBGrid *w = openWindow(QStringLiteral("accounts"), QStringLiteral("记账"), id);
    QVERIFY(w);
    // Set up after the window is open, so that the failure hits the save and not the opening.
    QVERIFY(TestDb::injectFailure(kind, QStringLiteral("accounts")));
    m_env->msgs().expect(QStringLiteral("计算余额失败"));
    // Nothing has been edited, so the save has no record to write and the message comes from the
    // balance step.
    w->btnSaveClick();
    QVERIFY(m_env->msgs().pending().isEmpty());
    QCOMPARE(m_env->msgs().messages().last().icon, Msg::Icon::Error);
    // Both rows still hold 5: a failed calculation must leave no balance changed, not even those
    // before the failing row.
    QCOMPARE(balances(QStringLiteral("accounts")), (QList<double>{5, 5}));
}

// Save, close the library, open it again: every balance reads back as computed.
void TestGridDetail::balanceReload()
{
    OPEN(QStringLiteral("sqlite"));
    QList<QVariantList> rows;
    QList<double> expected;
    double running = 0;
    for (int i = 0; i < 40; ++i) {
        // Gives amounts that vary but repeat on every run. For i = 1, 37 % 11 = 4 gives 41
        // received and 13 % 7 = 6 gives 21 paid. All are multiples of 0.25, which a double holds
        // exactly, so the expected sums carry no rounding error.
        const double in = (i * 37) % 11 * 10.25, out = (i * 13) % 7 * 3.5;
        // Row 0 gets the latest date, 39 days after 1 January, and row 39 gets 1 January itself.
        rows.append({QDate(2026, 1, 1).addDays(39 - i).toString(Qt::ISODate), QString(), in,
                     out});
    }
    // Date order is the reverse of storing order.
    for (int i = 39; i >= 0; --i) {
        // Starts with i = 39: 20.5 received less 10.5 paid gives 10. Then i = 38 adds 92.25 - 14,
        // giving 88.25.
        running += rows[i][2].toDouble() - rows[i][3].toDouble();
        expected << running;
    }
    QVERIFY(makeAccounts(rows));
    QCOMPARE(RecomputeRunningBalance(Db::shared(), QStringLiteral("accounts")), QString());
    // Copied before the close, because the same target is needed to open the library again.
    const Db::Target target = Db::shared().target();
    Db::shared().close();
    QString error;
    QVERIFY2(Db::shared().open(target, &error), qPrintable(error));
    const QList<double> read = balances(QStringLiteral("accounts"));
    // Checked before the loop, which takes its length from the rows read and would overlook
    // missing ones.
    QCOMPARE(read.size(), expected.size());
    for (int i = 0; i < read.size(); ++i)
        QVERIFY2(qAbs(read[i] - expected[i]) < 1e-9, qPrintable(QString::number(i)));
}

// Checks only that the pictures can be saved and that the carry panel opens; what they show is
// left to the eye.
void TestGridDetail::screenshots()
{
    OPEN(QStringLiteral("sqlite"));
    const int id = makeOrders();
    QVERIFY(id);
    QVERIFY(addDefinition(id, 1, QStringLiteral("lines"), QStringLiteral("订单明细"),
                          QStringLiteral("no"), QStringLiteral("no")));
    QVERIFY(addDefinition(id, 2, QStringLiteral("lines"), QStringLiteral("同客户明细"),
                          QStringLiteral("no"), QStringLiteral("no"),
                          QStringLiteral("customer"), QStringLiteral("kind")));
    TfrmDBGrid *w = openWindow(QStringLiteral("orders"), QStringLiteral("销售单"), id);
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(w->grab().save(screenshotPath(QStringLiteral("grid_detail_pages.png"))));
    w->mnucarrClick();
    QVERIFY(!w->panel(QStringLiteral("carryPanel"))->isHidden());
    QVERIFY(w->grab().save(screenshotPath(QStringLiteral("grid_carry_panel.png"))));
}

// Supplies main with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestGridDetail)
#include "tst_griddetail.moc"
