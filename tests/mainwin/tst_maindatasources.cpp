/*
 * Drives the main window through creating, opening, browsing, closing and backing up data sources,
 * then compares its actions, trees and menus with the shared connection and the login globals.
 * Each test that needs a window builds a Session, which holds a temporary program folder, a
 * scripted login and the window. Dialogs are replaced by lambdas through peek(), and message
 * answers are queued with expect(); both must be in place before a command, as they are used while
 * it runs. FakeGrid and GridRecorder stand in for the grid window and note what it was asked to
 * show. The connection, the login and the current grid are process-wide, so windows have to go
 * before the state they use.
 */
#include "MainProbe.h"
#include "core/ClassTree.h"
#include "core/DataModule.h"
#include "core/Globals.h"
#include "core/GridWindowApi.h"
#include "support/StubGridWindow.h"
#include "core/PlainDatabases.h"
#include "core/ProgramMain.h"
#include "mainwin/DataSourceLogic.h"
#include "MainScript.h"
#include "mainwin/main.h"
#include "platform/db/Connection.h"
#include "platform/settings/ProfileFile.h"
#include "platform/text/Clock.h"
#include "platform/ui/OutlookBar.h"
#include "support/PlainDbFixtures.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

namespace {

// A grid window as the core sees it: it records the set-up steps the main window runs, and
// closing it clears frmDBGrid as the real window does.
class FakeGrid : public StubGridWindow
{
public:
    // Makes itself the current grid whatever was there before, so the window constructed last is
    // the one the program sees.
    explicit FakeGrid(const QString &title) : m_title(title) { frmDBGrid = this; }
    ~FakeGrid() override
    {
        // A newer window may have taken the global over by now; only its own entry is cleared.
        if (frmDBGrid == this)
            frmDBGrid = nullptr;
    }

    QString moduleTitle() const override { return m_title; }
    void LoadGridFonts() override { calls << QStringLiteral("LoadGridFonts"); }
    void BuildGridColumns(const QString &title) override
    {
        // The title is joined to the step name, so one list comparison checks both the order and
        // the argument.
        calls << QStringLiteral("BuildGridColumns:") + title;
    }
    void ShowClassTree() override { calls << QStringLiteral("ShowClassTree"); }
    bool alternateRows() const override { return alternate; }
    void setAlternateRows(bool on) override { alternate = on; }
    void setPrintHeader(const QString &text) override { header = text; }

    // Set-up steps in the order they were run. The row colours and the print header are not listed
    // here but kept in the two fields below.
    QStringList calls;
    bool alternate = false;
    QString header;

protected:
    void closeEvent(QCloseEvent *e) override
    {
        // From here on the program sees no grid window, although the object itself lives on in
        // GridRecorder::windows.
        if (frmDBGrid == this)
            frmDBGrid = nullptr;
        QWidget::closeEvent(e);
    }

private:
    QString m_title;
};

// Installs an opener that records each request, counts the rows of the table on the shared
// connection (as the grid window would show them) and opens a FakeGrid.
struct GridRecorder {
    struct Request {
        QString table, title, condition;
        // Stays -1 when the count query fails, which keeps an unreadable table apart from an empty
        // one.
        int rows = -1;
    };
    QList<Request> requests;
    // Owns each window it opened, closed ones included, until the recorder is destroyed.
    std::vector<std::unique_ptr<FakeGrid>> windows;

    GridRecorder()
    {
        // The opener captures this recorder, so it must be taken out again before the recorder is
        // gone; the destructor does that.
        GridWindowService::setOpener([this](const QString &table, const QString &title,
                                            const QString &condition, const AppRecord &) {
            Request r{table, title, condition};
            // The name is wrapped in the current quote marks, as a worksheet name such as
            // "Sheet1$" cannot stand bare in a query. For kinds without marks both strings are
            // empty.
            QSqlQuery q(Db::sharedDb());
            if (q.exec(QStringLiteral("select count(*) from ") + SQLQuoteOpen + table
                       + SQLQuoteClose)
                && q.next())
                r.rows = q.value(0).toInt();
            requests << r;
            // Tells the caller whether a grid window was already there. In that case none is made,
            // so the main window has to close the old one before a second table gets its own.
            GridOpened = frmDBGrid != nullptr;
            if (!frmDBGrid)
                windows.push_back(std::make_unique<FakeGrid>(title));
        });
    }
    ~GridRecorder()
    {
        // The opener goes first, so that nothing can ask for a window while the existing ones are
        // being destroyed.
        GridWindowService::setOpener({});
        windows.clear();
    }
    // The cast holds as long as FakeGrid is the only kind of grid window in use. The result is
    // null after the window has closed.
    FakeGrid *current() { return static_cast<FakeGrid *>(frmDBGrid); }
};

// One test's program folder and a main window that opens nothing by itself.
struct Session {
    // Declared first and therefore destroyed last, after the window that works in its folder.
    TestEnv env;
    // Counts runs of the scripted login. Creating a library or browsing plain tables must leave it
    // unchanged.
    int logins = 0;
    std::unique_ptr<TfrmMain> w;

    Session()
    {
        InstallMainScript();
        // Answers as "admin" in small letters, while a newly created library logs in "Admin", so
        // the name tells which way the user came in.
        mainScript().login = [this] {
            ++logins;
            CurUserName = QStringLiteral("admin");
            CurUserLevel = 0;
            return true;
        };
        // Both switches are written before the window is constructed, so it finds them whenever it
        // reads them.
        ini().writeBool(QStringLiteral("Control"), QStringLiteral("Link"), true);
        // Shown windows activate: nothing is opened by itself.
        ini().writeBool(QStringLiteral("Control"), QStringLiteral("StartOpen"), false);
        w = std::make_unique<TfrmMain>();
    }
    ~Session()
    {
        // The lambdas given to the window capture this Session, so the window is destroyed here,
        // while all members still exist. Program arguments and the script are process-wide and are
        // put back for the next test.
        w.reset();
        SetProgramArguments(std::nullopt);
        InstallMainScript();
    }
    // Opens the settings anew at each call, so a test reads what the window has written to the
    // file.
    ProfileFile ini() { return ProfileFile(env.path(QStringLiteral("ini\\tiq2000.ini"))); }
    MsgRecorder &msgs() { return env.msgs(); }
    // The open dialog answers with the file (and the filter position); counts its calls.
    int dialogs = 0;
    QString dialogFilter;
    // An empty file name plays a cancelled dialog: the call and its filter are still noted, but
    // the dialog's state is left alone. The answer belongs to the present window and has to be
    // given again after that window is replaced.
    void answerOpenDialog(const QString &file, int filterIndex = 1)
    {
        peek(*w).OpenLibDialog() = [this, file, filterIndex](TfrmMain::OpenDialogState &d) {
            ++dialogs;
            dialogFilter = d.Filter;
            if (file.isEmpty())
                return false;
            d.FileName = file;
            d.FilterIndex = filterIndex;
            return true;
        };
    }
    void trigger(const QString &menuItem)
    {
        QAction *a = peek(*w).OpenPopupMenu()->findChild<QAction *>(menuItem);
        // QVERIFY2 returns from this helper only: a missing item marks the test as failed, yet the
        // test function goes on.
        QVERIFY2(a, qPrintable(menuItem));
        a->trigger();
    }
};

// Works on the shared connection and closes it again, so it may be called only while no database
// is open. The window under test then starts without one.
bool makeLibrary(const QString &file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!Db::shared().open(Db::Target::library(file, true)))
        return false;
    const bool ok = UserFixture::createTables();
    Db::shared().close();
    return ok;
}

// A table in an SQLite file (made when missing), written on a connection of its own as another
// program would.
bool makeTable(const QString &file, const QString &table)
{
    // A name of its own keeps this connection apart from the shared one, which may be open on the
    // same file at that moment.
    Db::Connection c(QStringLiteral("other"));
    bool ok = c.open(Db::Target::library(file, true));
    if (ok) {
        QSqlQuery q(c.db());
        // The table name goes in unquoted, so only plain names work.
        ok = q.exec(QStringLiteral("create table ") + table + QStringLiteral(" (mc text)"));
    }
    c.close();
    return ok;
}

// Lists the first level below the first root. An empty tree and a lone root give the same empty
// list, so tests that care check the root separately.
QStringList childTexts(const QTreeWidget *tree)
{
    QStringList out;
    if (tree->topLevelItemCount() == 0)
        return out;
    const QTreeWidgetItem *root = tree->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i)
        out << root->child(i)->text(0);
    return out;
}

// Looks through all levels and takes the first exact match; null when there is none.
QTreeWidgetItem *childNamed(QTreeWidget *tree, const QString &text)
{
    const QList<QTreeWidgetItem *> found = tree->findItems(text, Qt::MatchExactly
                                                                     | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

QStringList menuCaptions(const QMenu *menu)
{
    QStringList out;
    for (const QAction *a : menu->actions())
        out << a->text();
    return out;
}

// Files only. Used to check that a failed open leaves no working copies behind.
QStringList tempFiles(const TestEnv &env)
{
    return QDir(env.path(QStringLiteral("temp"))).entryList(QDir::Files);
}

} // namespace

class TestMainDataSources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void createLibrary_data();
    void createLibrary();
    void closeQuestions();
    void plainFiles_data();
    void plainFiles();
    void brokenFiles_data();
    void brokenFiles();
    void cancelledDialogs();
    void connectionDialogOpens();
    void fileDataSource();
    void openStartLibrary_data();
    void openStartLibrary();
    void recentFilesMenu();
    void recentFilesTree();
    void dataTableTreeFallback();
    void upgradeAndLibraryName();
    void dataSourcePanel();
    void backupFromTheWindow();
    void serverConnection();
    void filters();
};

// A missing extension is added, but an existing one is recognised in any case: "Y.TIQ" becomes
// neither "Y.TIQ.tiq" nor lower case.
void TestMainDataSources::createLibrary_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("made");
    QTest::newRow("no extension") << "x" << "x.tiq";
    QTest::newRow("capitals kept") << "Y.TIQ" << "Y.TIQ";
}

// Follows one creation through to the state a user finds: file on disk, user logged in, navigator
// built, actions switched. Then the same name is tried once more.
void TestMainDataSources::createLibrary()
{
    QFETCH(QString, typed);
    QFETCH(QString, made);
    Session s;
    TfrmMain &w = *s.w;
    peek(w).NewLibraryDialog() = [&] { return s.env.path(typed); };
    s.msgs().expect(QStringLiteral("数据库资源库文件\"") + made + QStringLiteral("\"创建完成，欢迎使用!"));
    w.action(QStringLiteral("CreateLib"))->trigger();
    QVERIFY(QFileInfo(s.env.path(made)).isFile());
    QVERIFY(LoggedIn);
    QCOMPARE(CurUserName, QStringLiteral("Admin"));
    QCOMPARE(CurUserLevel, 0);
    QCOMPARE(w.statusPanel(2)->text(), QStringLiteral("        Admin"));
    // The creator is logged in, yet the new library starts with no log entry and no online user.
    QCOMPARE(TestDb::scalar(QStringLiteral("select count(*) from usys_log")).toInt(), 0);
    QCOMPARE(TestDb::scalar(QStringLiteral("select count(*) from usys_online")).toInt(), 0);
    QCOMPARE(peek(w).mxOutlookBarPro()->headerCount(), 1);
    QCOMPARE(peek(w).mxOutlookBarPro()->header(0)->caption(), QStringLiteral("系统管理"));
    // While a library is open the actions change over: opening and creating are off, closing and
    // backup are on.
    QVERIFY(!w.action(QStringLiteral("OpenDB"))->isEnabled());
    QVERIFY(!w.action(QStringLiteral("CreateLib"))->isEnabled());
    QVERIFY(w.action(QStringLiteral("CloseProject"))->isEnabled());
    QVERIFY(w.action(QStringLiteral("Backupdb"))->isEnabled());
    QVERIFY(peek(w).WorkspaceOpen());
    // The new library opens on its navigator, its administration group open.
    QCOMPARE(peek(w).PaneStack()->currentWidget(), peek(w).mxOutlookBarPro());
    QVERIFY(peek(w).mxOutlookBarPro()->header(0)->isOpen());
    QVERIFY(!w.action(QStringLiteral("usys_DataTable"))->isChecked());

    // The same name again: refused, the open library stays.
    w.action(QStringLiteral("CreateLib"))->setEnabled(true);
    const QString open = Db::shared().target().file;
    s.msgs().expect(QStringLiteral("数据库资源文件已经存在，请选择其他文件名!"));
    w.CreateLibExecute();
    QCOMPARE(s.msgs().messages().last().caption, QStringLiteral("错误"));
    // The refusal must come before the open library is touched: same file, same user.
    QCOMPARE(Db::shared().target().file, open);
    QCOMPARE(CurUserName, QStringLiteral("Admin"));
    QCOMPARE(s.msgs().pending(), QStringList());
}

// Two ways of closing are compared. CloseCurrentProject() has its own question and on Yes also
// closes the connection; the command asks about the library or the database and leaves the
// connection open.
void TestMainDataSources::closeQuestions()
{
    Session s;
    TfrmMain &w = *s.w;
    // Nothing open: no question.
    QVERIFY(w.CloseCurrentProject());
    QVERIFY(s.msgs().messages().isEmpty());

    peek(w).NewLibraryDialog() = [&] { return s.env.path(QStringLiteral("a")); };
    // A fragment of the message is enough; createLibrary() expects the whole sentence.
    s.msgs().expect(QStringLiteral("创建完成"));
    w.CreateLibExecute();
    // Set by hand to see that a refused close leaves it and an accepted one empties it.
    peek(w).LibraryHint() = QStringLiteral("数据库文件：a.tiq");

    s.msgs().expect(QStringLiteral("确认要关闭当前项目吗?"), Msg::No);
    QVERIFY(!w.CloseCurrentProject());
    // After No the whole state has to be as before: login, connection, actions and hint.
    s.msgs().expect(QStringLiteral("是否关闭当前资源库?"), Msg::No);
    w.action(QStringLiteral("CloseProject"))->trigger();
    QVERIFY(LoggedIn);
    QVERIFY(Db::shared().isOpen());
    QCOMPARE(CurUserName, QStringLiteral("Admin"));
    QVERIFY(w.action(QStringLiteral("CloseProject"))->isEnabled());
    QCOMPARE(peek(w).LibraryHint(), QStringLiteral("数据库文件：a.tiq"));

    // The command's close keeps the connection until the next open.
    s.msgs().expect(QStringLiteral("是否关闭当前资源库?"), Msg::Yes);
    w.CloseProjectExecute();
    QVERIFY(!LoggedIn);
    QVERIFY(Db::shared().isOpen());
    QCOMPARE(peek(w).LibraryHint(), QString());
    QVERIFY(!w.action(QStringLiteral("CloseProject"))->isEnabled());
    QVERIFY(w.action(QStringLiteral("CreateLib"))->isEnabled());

    peek(w).NewLibraryDialog() = [&] { return s.env.path(QStringLiteral("b")); };
    s.msgs().expect(QStringLiteral("创建完成"));
    w.CreateLibExecute();
    // The flag alone changes the wording from "资源库" to "数据库". It is put back before the last
    // close, so that the library is closed as a library.
    NoSystemTables = true;
    s.msgs().expect(QStringLiteral("是否关闭当前数据库?"), Msg::No);
    w.CloseProjectExecute();
    QVERIFY(LoggedIn);
    NoSystemTables = false;
    s.msgs().expect(QStringLiteral("确认要关闭当前项目吗?"), Msg::Yes);
    QVERIFY(w.CloseCurrentProject());
    QVERIFY(!LoggedIn);
    // This is the difference from the command above, after which the connection was still open.
    QVERIFY(!Db::shared().isOpen());
    QCOMPARE(CurUserName, QString());
    QCOMPARE(w.statusPanel(2)->text(), QStringLiteral("         用户未登录"));
    QCOMPARE(w.windowTitle(), SystemTitle);
    QVERIFY(w.action(QStringLiteral("OpenDB"))->isEnabled());
    QVERIFY(!w.action(QStringLiteral("lock"))->isEnabled());
    QVERIFY(!w.action(QStringLiteral("ReLogin"))->isEnabled());
    QCOMPARE(s.msgs().pending(), QStringList());
}

// An empty menu item stands for the general open command. There the filter position gives the
// kind: Excel is the fifth filter, hence 5. The other rows use a menu item that settles the kind
// itself, so their position stays 1. dBase and Paradox files sit in folders of their own, because
// their whole folder is opened as the database.
void TestMainDataSources::plainFiles_data()
{
    QTest::addColumn<QString>("kind");        // the fixture
    QTest::addColumn<QString>("menuItem");    // empty: "打开" with the filter position
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<QString>("file");        // relative to the program folder
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QString>("nameColumn");
    QTest::newRow("xlsx") << "xlsx" << "" << 5 << "goods.xlsx"
                          << QStringList{"Sheet1$", "商品$"} << "名称";
    QTest::newRow("xls") << "xls" << "Excel2" << 1 << "goods.xls"
                         << QStringList{"Sheet1$", "商品$"} << "名称";
    QTest::newRow("dbf") << "dbf" << "xbase1" << 1 << "dbf/goods.dbf" << QStringList{"goods"}
                         << "MC";
    QTest::newRow("paradox") << "paradox" << "prodox1" << 1 << "px/goods.db"
                             << QStringList{"goods"} << "名称";
}

// One path for four formats: make the file, open it through the dialog, check the read-only
// browsing state, then show tables in a recorded grid window.
void TestMainDataSources::plainFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, menuItem);
    QFETCH(int, filterIndex);
    QFETCH(QString, file);
    QFETCH(QStringList, tables);
    QFETCH(QString, nameColumn);
    Session s;
    TfrmMain &w = *s.w;
    const QString path = s.env.path(file);
    QString made;
    if (kind == QLatin1String("xlsx"))
        made = PlainDbFixtures::makeXlsx(path);
    else if (kind == QLatin1String("xls"))
        made = PlainDbFixtures::makeXls(path);
    else if (kind == QLatin1String("dbf"))
        made = PlainDbFixtures::makeDbfFolder(QFileInfo(path).absolutePath());
    else
        made = PlainDbFixtures::makeParadoxFolder(QFileInfo(path).absolutePath());
    // A fixture returns an empty string on success, a reason after "SKIP:" when the format cannot
    // be made here, and any other text as an error.
    if (made.startsWith(QLatin1String("SKIP:")))
        QSKIP(qPrintable(made.mid(5)));
    QCOMPARE(made, QString());

    s.answerOpenDialog(path, filterIndex);
    if (menuItem.isEmpty())
        w.action(QStringLiteral("OpenDB"))->trigger();
    else
        s.trigger(menuItem);
    QCOMPARE(s.dialogs, 1);
    // The general command offers all kinds, a menu item only the kind of its file.
    QCOMPARE(s.dialogFilter, menuItem.isEmpty() ? OpenFileFilter(OpenKind::Chosen)
                                                : OpenFileFilter(RecentFileKind(file)));
    QVERIFY(LoggedIn);
    QVERIFY(NoSystemTables);
    QVERIFY(PlainDatabaseReadOnly());
    // The kind and the mark for a given file serve one open only. Left set, they would steer the
    // next one.
    QCOMPARE(peek(w).OpenFileKind(), -1);
    QVERIFY(!peek(w).OpenFileGiven());
    QCOMPARE(peek(w).TreeView2()->topLevelItem(0)->text(0), QStringLiteral("系统数据表"));
    QStringList listed = childTexts(peek(w).TreeView2());
    // The order in the tree is not part of the check. Both sides are sorted by code unit, which
    // puts "Sheet1$" before "商品$".
    listed.sort();
    QCOMPARE(listed, tables);
    QCOMPARE(peek(w).PaneStack()->currentWidget(), peek(w).TreeView2());
    QVERIFY(!w.action(QStringLiteral("CreateLib"))->isEnabled());
    QVERIFY(w.action(QStringLiteral("CloseProject"))->isEnabled());
    QVERIFY(peek(w).btnTree()->isHidden());
    QCOMPARE(peek(w).LibraryHint(), QStringLiteral("数据库文件：") + path);
    QCOMPARE(peek(w).ParadoxFolderOpen(), kind == QLatin1String("paradox"));
    // The menu shows the name relative to the program folder, while the hint above has the full
    // path.
    QCOMPARE(menuCaptions(peek(w).RecentMenu()), QStringList{QStringLiteral("1. ") + file});
    // Only workbooks need brackets around table names; the prefix test covers both "xls" and
    // "xlsx".
    QCOMPARE(SQLQuoteOpen, kind.startsWith(QLatin1String("xls")) ? QStringLiteral("[") : QString());

    // A table of the tree shows its rows in the grid window; GBK text reads as Chinese.
    GridRecorder grid;
    const QString table = tables.last();
    peek(w).TreeView2()->setCurrentItem(childNamed(peek(w).TreeView2(), table));
    w.TreeView2Click();
    QCOMPARE(grid.requests.size(), 1);
    QCOMPARE(grid.requests.first().table, table);
    QCOMPARE(grid.requests.first().title, table);
    QCOMPARE(grid.requests.first().condition, QString());
    QCOMPARE(grid.requests.first().rows, 3);
    QSqlQuery q(Db::sharedDb());
    // The literal matches only if the file's text was decoded correctly; misread characters would
    // give a count of 0.
    QVERIFY(q.exec(QStringLiteral("select count(*) from ") + SQLQuoteOpen + table + SQLQuoteClose
                   + QStringLiteral(" where ") + nameColumn + QStringLiteral(" = '苹果'")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    // Releases the result, so the query does not keep the table busy while the window works on.
    q.finish();
    // Columns are built before the class tree is shown. Loading the fonts is not part of this
    // sequence.
    QCOMPARE(grid.current()->calls,
             (QStringList{QStringLiteral("BuildGridColumns:") + table,
                          QStringLiteral("ShowClassTree")}));
    QCOMPARE(grid.current()->header, table);
    QCOMPARE(CurAppTitle, table);
    QVERIFY(StatWizardMode);
    QVERIFY(peek(w).WorkspaceOpen());
    QVERIFY(peek(w).Panel_wait()->isHidden());
    QVERIFY(!peek(w).ActionToolBar2()->isHidden());

    // The table already shown: only the wait notice.
    w.TreeView2Click();
    QCOMPARE(grid.requests.size(), 1);
    QVERIFY(peek(w).Panel_wait()->isHidden());

    // Only the workbooks have a second table. Its colour setting is stored under the table's name
    // and must be written before the click that opens it.
    if (tables.size() > 1) {
        // Another table: the window of the first makes way for it, with the table's colours.
        ProfileFile(s.env.path(QStringLiteral("ini\\tiq2000.ini")))
            .writeBool(tables.first(), QStringLiteral("GridColor"), true);
        peek(w).TreeView2()->setCurrentItem(childNamed(peek(w).TreeView2(), tables.first()));
        w.TreeView2Click();
        QCOMPARE(grid.requests.size(), 2);
        QCOMPARE(grid.requests.last().table, tables.first());
        // The recorder makes a new window only when none is current, so this title also shows that
        // the first window was closed.
        QCOMPARE(grid.current()->moduleTitle(), tables.first());
        QVERIFY(grid.current()->alternate);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.grab().save(screenshotPath(QStringLiteral("main_datatable_tree.png"))));
    }
    // The root opens nothing.
    peek(w).TreeView2()->setCurrentItem(peek(w).TreeView2()->topLevelItem(0));
    w.TreeView2Click();
    // Still the number of tables opened above: 2 for a workbook, 1 for a single table.
    QCOMPARE(grid.requests.size(), tables.size() > 1 ? 2 : 1);
}

// The extension chooses the reader and the content then disappoints it: plain text, no bytes at
// all, 600 equal bytes, or a workbook that starts as a zip container and ends after six bytes.
void TestMainDataSources::brokenFiles_data()
{
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("text named .mdb") << "Access1" << "bad/shop.mdb" << QByteArray("hello\n");
    QTest::newRow("empty .mdb") << "Access1" << "bad/shop.mdb" << QByteArray();
    QTest::newRow("foreign .dbf") << "xbase1" << "bad/goods.dbf" << QByteArray("not dbase");
    QTest::newRow("foreign .db") << "prodox1" << "bad/goods.db" << QByteArray(600, 'x');
    QTest::newRow("foreign .xls") << "Excel2" << "bad/goods.xls" << QByteArray("PK no");
    QTest::newRow("truncated .xlsx") << "Excel2" << "bad/goods.xlsx" << QByteArray("PK\3\4ab");
}

// A file that cannot be read must leave the window as if nothing had been tried: no login,
// connection, table tree, hint or temporary file.
void TestMainDataSources::brokenFiles()
{
    QFETCH(QString, menuItem);
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    Session s;
    TfrmMain &w = *s.w;
    const QString path = s.env.path(file);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    // Closed before the command, so the content is on disk when the reader opens the file.
    f.close();
    s.answerOpenDialog(path);
    // The message has to name the folder in the platform's own form. As a fragment it fits both a
    // message about the folder and one with the full path of a file in it.
    s.msgs().expect(QDir::toNativeSeparators(s.env.path(QStringLiteral("bad"))));
    s.trigger(menuItem);
    QCOMPARE(s.msgs().pending(), QStringList());
    QCOMPARE(s.msgs().messages().last().icon, Msg::Icon::Error);
    QVERIFY(!LoggedIn);
    QVERIFY(!Db::shared().isOpen());
    QVERIFY(!w.action(QStringLiteral("CloseProject"))->isEnabled());
    QCOMPARE(peek(w).TreeView2()->topLevelItemCount(), 0);
    QCOMPARE(tempFiles(s.env), QStringList());
    QCOMPARE(peek(w).LibraryHint(), QString());
}

// Each dialog is cancelled in its own way: the file dialog with an empty name, the data link with
// an empty string, the connection dialog with false. The first half has nothing open, the second
// half a library that the user refuses to close.
void TestMainDataSources::cancelledDialogs()
{
    Session s;
    TfrmMain &w = *s.w;
    int links = 0;
    int connections = 0;
    peek(w).DataLinkDialog() = [&] {
        ++links;
        return QString();
    };
    peek(w).ConnectionDialog() = [&] {
        ++connections;
        // The dialog offers the other kinds of database only for "连接数据库...".
        return false;
    };
    s.answerOpenDialog(QString());
    // The flag is process-wide, so the test compares with the value it found instead of a fixed
    // one. The connection command may set it while its dialog is up and has to restore it on
    // cancel.
    const bool noSystemTables = NoSystemTables;
    w.action(QStringLiteral("OpenDB"))->trigger();
    s.trigger(QStringLiteral("ODBC"));
    w.action(QStringLiteral("ADOConnectDB"))->trigger();
    w.action(QStringLiteral("OpenADOConnectDB"))->trigger();
    QCOMPARE(s.dialogs, 1);
    QCOMPARE(links, 1);
    // Two commands share this dialog, while the data link has its own and does not pass through
    // the file dialog.
    QCOMPARE(connections, 2);
    QVERIFY(!LoggedIn);
    QCOMPARE(NoSystemTables, noSystemTables);
    QVERIFY(!Db::shared().isOpen());
    QVERIFY(w.action(QStringLiteral("CreateLib"))->isEnabled());
    QVERIFY(!w.action(QStringLiteral("CloseProject"))->isEnabled());
    QCOMPARE(peek(w).RecentMenu()->actions().size(), 0);
    QVERIFY(s.msgs().messages().isEmpty());

    // A library with its user stays when the close question is answered No.
    peek(w).NewLibraryDialog() = [&] { return s.env.path(QStringLiteral("kept")); };
    s.msgs().expect(QStringLiteral("创建完成"));
    w.CreateLibExecute();
    // Creating the library switched this action off; it is enabled by hand so that the command can
    // ask.
    w.action(QStringLiteral("OpenDB"))->setEnabled(true);
    s.msgs().expect(QStringLiteral("是否关闭当前资源库?"), Msg::No);
    w.action(QStringLiteral("OpenDB"))->trigger();
    s.msgs().expect(QStringLiteral("确认要关闭当前项目吗?"), Msg::No);
    s.trigger(QStringLiteral("ODBC"));
    // Unchanged counts show that the close question comes before the dialog and that No stops the
    // command there.
    QCOMPARE(s.dialogs, 1);
    QCOMPARE(links, 1);
    QVERIFY(LoggedIn);
    QVERIFY(Db::shared().target().file.endsWith(QLatin1String("kept.tiq")));
    QCOMPARE(s.msgs().pending(), QStringList());
}

// Both files have the same extension and differ only in their tables, so it is the content that
// decides between login and plain browsing.
void TestMainDataSources::connectionDialogOpens()
{
    Session s;
    TfrmMain &w = *s.w;
    const QString plain = s.env.path(QStringLiteral("plain.tiq"));
    QVERIFY(makeTable(plain, QStringLiteral("khxx")));
    const QString library = s.env.path(QStringLiteral("shop.tiq"));
    QVERIFY(makeLibrary(library));
    QString target;
    bool offeredEverything = false;
    // Reads the target by reference, so setting it before a command changes what this dialog
    // connects to. It also notes the flag while the dialog is up: true for the first command,
    // false for the second.
    peek(w).ConnectionDialog() = [&] {
        offeredEverything = NoSystemTables;
        return Db::shared().open(Db::Target::library(target));
    };

    // "连接数据库...": whatever it connects to is browsed as plain tables.
    target = plain;
    w.action(QStringLiteral("ADOConnectDB"))->trigger();
    QVERIFY(offeredEverything);
    QVERIFY(LoggedIn);
    QVERIFY(NoSystemTables);
    QVERIFY(peek(w).ConnectionReady());
    QCOMPARE(childTexts(peek(w).TreeView2()), QStringList{QStringLiteral("khxx")});
    QCOMPARE(peek(w).PaneStack()->currentWidget(), peek(w).TreeView2());
    QVERIFY(w.action(QStringLiteral("CloseProject"))->isEnabled());

    // "打开或建立网络应用...": a database with the system tables logs the user in ...
    target = library;
    // The previous step left a project open, so each further connection starts with this question.
    s.msgs().expect(QStringLiteral("确认要关闭当前项目吗?"), Msg::Yes);
    w.action(QStringLiteral("OpenADOConnectDB"))->trigger();
    QVERIFY(!offeredEverything);
    // The plain database before it needed no login; this is the first.
    QCOMPARE(s.logins, 1);
    QVERIFY(LoggedIn);
    QVERIFY(!NoSystemTables);
    QVERIFY(w.action(QStringLiteral("StatList"))->isVisible());
    // ... one without them is browsed.
    target = plain;
    s.msgs().expect(QStringLiteral("确认要关闭当前项目吗?"), Msg::Yes);
    w.action(QStringLiteral("OpenADOConnectDB"))->trigger();
    // Still 1, because a database without system tables is browsed without asking for a user.
    QCOMPARE(s.logins, 1);
    QVERIFY(NoSystemTables);
    QVERIFY(LoggedIn);
    QCOMPARE(childTexts(peek(w).TreeView2()), QStringList{QStringLiteral("khxx")});
    QVERIFY(peek(w).btnTree()->isHidden());
    QCOMPARE(s.msgs().pending(), QStringList());
}

void TestMainDataSources::fileDataSource()
{
    // The test needs the driver at this one place and is skipped wherever the file is missing.
    if (!QFile::exists(QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so")))
        QSKIP("the SQLite ODBC driver (libsqliteodbc) is not installed");
    Session s;
    TfrmMain &w = *s.w;
    const QString database = s.env.path(QStringLiteral("shop.sqlite"));
    QVERIFY(makeTable(database, QStringLiteral("khxx")));
    const QString dsn = s.env.path(QStringLiteral("shop.dsn"));
    QFile f(dsn);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The data source file names the driver and the database, so the connection depends on no
    // entry in the system's own list of data sources.
    f.write(QStringLiteral("[ODBC]\nDRIVER=SQLite3\nDATABASE=%1\n").arg(database).toUtf8());
    f.close();
    s.answerOpenDialog(dsn);
    s.trigger(QStringLiteral("DSN"));
    QVERIFY(LoggedIn);
    QCOMPARE(Db::shared().kind(), Db::Kind::Odbc);
    QVERIFY(childTexts(peek(w).TreeView2()).contains(QStringLiteral("khxx")));
    // Live: a table made meanwhile by another program is listed at the next build.
    QVERIFY(makeTable(database, QStringLiteral("gys")));
    AppServices::mainExtension().buildDataTableTree();
    QVERIFY(childTexts(peek(w).TreeView2()).contains(QStringLiteral("gys")));

    // The same database as a typed data link.
    peek(w).DataLinkDialog() = [&]() -> QString {
        return QStringLiteral("Driver={SQLite3};Database=") + database + u';';
    };
    s.msgs().expect(QStringLiteral("确认要关闭当前项目吗?"), Msg::Yes);
    s.trigger(QStringLiteral("ODBC"));
    QVERIFY(LoggedIn);
    QCOMPARE(Db::shared().kind(), Db::Kind::Odbc);
    QStringList listed = childTexts(peek(w).TreeView2());
    listed.sort();
    QCOMPARE(listed, (QStringList{"gys", "khxx"}));
    QVERIFY(peek(w).btnTree()->isHidden());
    // A link that does not connect: the error, and no database.
    peek(w).DataLinkDialog() = [] { return QStringLiteral("Driver={No Such Driver};"); };
    s.msgs().expect(QStringLiteral("确认要关闭当前项目吗?"), Msg::Yes);
    // Queued after the close question, in the order they appear: the old project is closed before
    // the new link is tried.
    s.msgs().expect(QStringLiteral("错误如下"));
    s.trigger(QStringLiteral("ODBC"));
    // The old project is not brought back, so a failed link leaves no database at all.
    QVERIFY(!LoggedIn);
    QVERIFY(!Db::shared().isOpen());
    QCOMPARE(s.msgs().pending(), QStringList());
}

// An argument that names a library wins even when several are present. The argument "s" names
// none, so the only library in the folder is taken. With two libraries and no argument the choice
// goes to the dialog.
void TestMainDataSources::openStartLibrary_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("libraries");
    QTest::addColumn<QString>("opened");   // empty: the open dialog
    QTest::newRow("argument in any case") << QStringList{"shop.TiQ"}
                                          << QStringList{"shop.TiQ", "other.tiq"} << "shop.TiQ";
    QTest::newRow("one library") << QStringList{"s"} << QStringList{"ONLY.TIQ"} << "ONLY.TIQ";
    // Several: the open dialog, whose filter position gives the kind.
    QTest::newRow("several") << QStringList{} << QStringList{"a.tiq", "b.tiq"} << "";
}

void TestMainDataSources::openStartLibrary()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, libraries);
    QFETCH(QString, opened);
    Session s;
    TfrmMain &w = *s.w;
    // Made before the start routine runs, since makeLibrary() uses the shared connection and
    // leaves it closed.
    for (const QString &l : libraries)
        QVERIFY(makeLibrary(s.env.path(l)));
    SetProgramArguments(arguments);
    QStringList listed = w.FileListBox1();
    // Both lists are sorted without regard to case, so the order found on disk does not matter.
    // The comparison itself is exact, so the listed names must keep their letters.
    listed.sort(Qt::CaseInsensitive);
    QStringList expected = libraries;
    expected.sort(Qt::CaseInsensitive);
    QCOMPARE(listed, expected);
    const QString chosen = s.env.path(QStringLiteral("b.tiq"));
    // Installed for each row, though only "several" may use it; the others check that it was not
    // called.
    s.answerOpenDialog(chosen, OpenKind::Library);
    w.OpenStartLibrary();
    if (opened.isEmpty()) {
        QCOMPARE(s.dialogs, 1);
        QCOMPARE(s.dialogFilter, OpenFileFilter(OpenKind::Chosen));
        QCOMPARE(s.logins, 1);
        QVERIFY(LoggedIn);
        // A file from the dialog is kept with its full path, unlike the names in the other branch.
        QCOMPARE(CurDBFileName, chosen);
        QCOMPARE(peek(w).LibraryHint(), QStringLiteral("数据库文件：") + chosen);
        QCOMPARE(menuCaptions(peek(w).RecentMenu()), QStringList{QStringLiteral("1. b.tiq")});
        QVERIFY(!NoSystemTables);
    } else {
        QCOMPARE(s.dialogs, 0);
        QCOMPARE(s.logins, 1);
        QVERIFY(LoggedIn);
        // Relative names resolve against the program folder and stay as given.
        QCOMPARE(CurDBFileName, opened);
        QCOMPARE(QFileInfo(Db::shared().target().file).fileName(), opened);
    }
}

// Covers the life of the list: limit, order, duplicates, storage, a new window, and opening an
// entry by its number.
void TestMainDataSources::recentFilesMenu()
{
    Session s;
    TfrmMain &w = *s.w;
    // Twenty-two files go in and 20 stay, newest first. Item n then shows f(22 - n): item 1 is
    // f21, item 10 is f12, item 20 is f2, while f0 and f1 have dropped out.
    for (int i = 0; i < 22; ++i)
        w.AddRecentFile(QStringLiteral("/data/f%1.xls").arg(i));
    QStringList captions = menuCaptions(peek(w).RecentMenu());
    QCOMPARE(captions.size(), 20);
    QCOMPARE(captions.first(), QStringLiteral("1. /data/f21.xls"));
    QCOMPARE(captions.at(9), QStringLiteral("10. /data/f12.xls"));
    QCOMPARE(captions.last(), QStringLiteral("20. /data/f2.xls"));
    // Again, in other letters: it moves to the front, the list keeps 20.
    w.AddRecentFile(QStringLiteral("/DATA/F15.xls"));
    captions = menuCaptions(peek(w).RecentMenu());
    QCOMPARE(captions.size(), 20);
    QCOMPARE(captions.first(), QStringLiteral("1. /DATA/F15.xls"));
    QVERIFY(!captions.join(u'|').contains(QLatin1String("f15")));
    QCOMPARE(s.ini().readString("OpenFile", "RecentFile0", QString()),
             QStringLiteral("/DATA/F15.xls"));
    // Stored keys count from 0 while the captions count from 1, so item 20 is key 19.
    QCOMPARE(s.ini().readString("OpenFile", "RecentFile19", QString()),
             QStringLiteral("/data/f2.xls"));
    // Files under the program folder are kept relative to it.
    w.AddRecentFile(s.env.path(QStringLiteral("shop.dbf")));
    QCOMPARE(menuCaptions(peek(w).RecentMenu()).first(), QStringLiteral("1. shop.dbf"));

    // A new window loads the list when the open menu is shown.
    s.w = std::make_unique<TfrmMain>();
    TfrmMain &w2 = *s.w;
    QCOMPARE(peek(w2).RecentMenu()->actions().size(), 0);
    w2.OpenPopupMenuPopup();
    QCOMPARE(menuCaptions(peek(w2).RecentMenu()).size(), 20);
    // A two-digit item opens its own file, without the dialog, by its kind.
    s.answerOpenDialog(QString());
    // After the two additions the twelfth entry is /data/f11.xls. Four characters, "12. ", are cut
    // to get the name; the file does not exist, so an error naming it is expected.
    QAction *twelve = peek(w2).RecentMenu()->actions().at(11);
    QVERIFY(twelve->text().startsWith(QLatin1String("12. ")));
    const QString file = twelve->text().mid(4);
    s.msgs().expect(QDir::toNativeSeparators(file));
    twelve->trigger();
    QCOMPARE(s.dialogs, 0);
    QCOMPARE(s.msgs().pending(), QStringList());
    QVERIFY(!LoggedIn);
    QCOMPARE(peek(w2).OpenFileKind(), -1);
    QVERIFY(!peek(w2).OpenFileGiven());
    QVERIFY(!IsDesktopTableFile);
    // An entry goes to the front even when opening it fails. That moves shop.dbf to second place,
    // which is index 1 below.
    QCOMPARE(menuCaptions(peek(w2).RecentMenu()).first(), QStringLiteral("1. ") + file);
    // A dBase file of the list is a desktop table file once its folder is open.
    s.msgs().expect(QStringLiteral("文件夹中没有 dBase 数据表"));
    peek(w2).RecentMenu()->actions().at(1)->trigger();
    QVERIFY(!IsDesktopTableFile);
    QCOMPARE(s.msgs().pending(), QStringList());
    // Fills the program folder with dBase tables. The failed attempt has already put shop.dbf
    // first, so index 0 now opens the same entry with success.
    QCOMPARE(PlainDbFixtures::makeDbfFolder(s.env.home()), QString());
    peek(w2).RecentMenu()->actions().at(0)->trigger();
    QVERIFY(LoggedIn);
    QVERIFY(IsDesktopTableFile);
    // Whatever opens next starts without it.
    s.msgs().expect(QStringLiteral("是否关闭当前数据库?"), Msg::Yes);
    // The dialog is cancelled, yet the mark is gone already: it is cleared by starting an open,
    // not by completing one.
    w2.action(QStringLiteral("OpenDB"))->trigger();
    QVERIFY(!IsDesktopTableFile);
    QCOMPARE(s.msgs().pending(), QStringList());
}

// Ten stored names give eight nodes, because the repeated "a.tiq" and the empty entry are dropped.
// The ampersand is lost from "h&i.xls", as it would be in a menu caption.
void TestMainDataSources::recentFilesTree()
{
    Session s;
    TfrmMain &w = *s.w;
    const QStringList names{"a.tiq", "b.MDB", "c.dbf", "d.DB", "e.XLSX", "f.csv", "a.tiq",
                            "g.txt", "", "h&i.xls"};
    ProfileFile ini = s.ini();
    for (int i = 0; i < names.size(); ++i)
        ini.writeString("OpenFile", QStringLiteral("RecentFile%1").arg(i), names.at(i));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.ToolButton1Click();
    QCOMPARE(peek(w).PaneStack()->currentWidget(), peek(w).TreeView3());
    // The width may settle only after further events, so the check is repeated until it holds or
    // times out.
    QTRY_VERIFY(peek(w).ScrollBox1()->width() > 1);
    QCOMPARE(peek(w).btnTree()->toolTip(), QStringLiteral("资源文件"));
    QCOMPARE(peek(w).TreeView3()->topLevelItem(0)->text(0), QStringLiteral("全部"));
    QCOMPARE(childTexts(peek(w).TreeView3()),
             (QStringList{"a.tiq", "b.MDB", "c.dbf", "d.DB", "e.XLSX", "f.csv", "g.txt",
                          "hi.xls"}));
    QList<int> images;
    const QTreeWidgetItem *root = peek(w).TreeView3()->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i)
        images << root->child(i)->data(0, Qt::UserRole).toInt();
    // The image follows the extension in any case: 1 to 4 for tiq, mdb, dbf and db, 5 for
    // workbooks and csv. The unknown ".txt" shares 2 with Access.
    QCOMPARE(images, (QList<int>{1, 2, 3, 4, 5, 5, 2, 5}));
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("main_recent_tree.png"))));

    // ".csv" opens as a workbook and gets the reader's message.
    QFile csv(s.env.path(QStringLiteral("f.csv")));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("名称,数量\n苹果,12\n");
    csv.close();
    // An entry of the tree must open without the dialog. If one did open, it would be cancelled
    // and counted.
    s.answerOpenDialog(QString());
    s.msgs().expect(QStringLiteral("f.csv"));
    peek(w).TreeView3()->setCurrentItem(childNamed(peek(w).TreeView3(), QStringLiteral("f.csv")));
    w.TreeView3Click();
    QCOMPARE(s.dialogs, 0);
    QCOMPARE(s.msgs().pending(), QStringList());
    QVERIFY(!LoggedIn);
    QVERIFY(!Db::shared().isOpen());
    QCOMPARE(peek(w).OpenLib().FileName, QStringLiteral("f.csv"));
    QVERIFY(peek(w).PaneStack()->currentWidget() != peek(w).TreeView3());
}

// Without a connection the table list cannot be read. For a Paradox folder the tree then falls
// back on the files, picking ".db" in any case and leaving "c.txt" out.
void TestMainDataSources::dataTableTreeFallback()
{
    Session s;
    TfrmMain &w = *s.w;
    const QString folder = s.env.path(QStringLiteral("px"));
    QDir().mkpath(folder);
    for (const char *name : {"a.db", "B.DB", "c.txt"}) {
        QFile f(folder + u'/' + QLatin1String(name));
        // Opening for writing is enough to create the empty file; the destructor closes it.
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // The table list cannot be read (no connection): the folder's files stand in.
    peek(w).ParadoxFolderOpen() = true;
    // The folder is given with its closing slash.
    peek(w).ParadoxFolder() = folder + u'/';
    AppServices::mainExtension().buildDataTableTree();
    QStringList listed = childTexts(peek(w).TreeView2());
    listed.sort(Qt::CaseInsensitive);
    QCOMPARE(listed, (QStringList{"a.db", "B.DB"}));
    QVERIFY(peek(w).TreeView2()->topLevelItem(0)->isExpanded());
    // Of any other database only the root stays.
    peek(w).ParadoxFolderOpen() = false;
    w.BuildDataTableTree();
    QCOMPARE(peek(w).TreeView2()->topLevelItemCount(), 1);
    QCOMPARE(childTexts(peek(w).TreeView2()), QStringList());

    // "数据表" brings the tree to the front and sends it back.
    w.action(QStringLiteral("usys_DataTable"))->setEnabled(true);
    w.usys_DataTableExecute();
    QCOMPARE(peek(w).PaneStack()->currentWidget(), peek(w).TreeView2());
    w.usys_DataTableExecute();
    QVERIFY(peek(w).PaneStack()->currentWidget() != peek(w).TreeView2());
}

// The upgrade is run twice on one library: the first run changes it, the second finds nothing to
// do and says so. The library is opened behind the window, which is why the action has to be
// enabled by hand.
void TestMainDataSources::upgradeAndLibraryName()
{
    Session s;
    TfrmMain &w = *s.w;
    QVERIFY(makeLibrary(s.env.path(QStringLiteral("data/vazudez.tiq"))));
    QVERIFY(Db::shared().open(Db::Target::library(s.env.path(QStringLiteral("data/vazudez.tiq")))));
    // A library made before the grouping column: the first upgrade adds it.
    s.msgs().expect(QStringLiteral("恭喜您，本数据库系统文件升级成功！"));
    w.UpdateSystemDBExecute();
    s.msgs().expect(QStringLiteral("本数据库系统不需要进行升级！"));
    w.action(QStringLiteral("UpdateSystemDB"))->setEnabled(true);
    w.action(QStringLiteral("UpdateSystemDB"))->trigger();
    // A name with a backslash is shown exactly as it is held, without being turned into a path of
    // the platform.
    CurDBFileName = QStringLiteral("data\\vazudez.tiq");
    s.msgs().expect(QStringLiteral("当前数据库名称：data\\vazudez.tiq"));
    w.LibNameExecute();
    QCOMPARE(s.msgs().pending(), QStringList());
    for (const Msg::Record &m : s.msgs().messages()) {
        QCOMPARE(m.caption, QStringLiteral("系统提示"));
        QCOMPARE(m.icon, Msg::Icon::Information);
    }
}

// Goes through the panel as a user does: open, drag, choose, cancel. The window is really shown,
// as the drag and the pictures need a laid-out panel.
void TestMainDataSources::dataSourcePanel()
{
    Session s;
    TfrmMain &w = *s.w;
    int links = 0;
    peek(w).DataLinkDialog() = [&] {
        ++links;
        return QString();
    };
    s.answerOpenDialog(QString());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.action(QStringLiteral("Action6"))->trigger();
    QVERIFY(!peek(w).Panel_DB()->isHidden());
    QCOMPARE(w.action(QStringLiteral("Action6"))->shortcut(), QKeySequence(Qt::Key_F1));
    QVERIFY(peek(w).Panel_DB()->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->isDefault());
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("main_panel_db.png"))));
    QVERIFY(peek(w).Panel_DB()->grab().save(
        screenshotPath(QStringLiteral("main_panel_db_alone.png"))));

    // Dragged by its title strip.
    const QPoint before = peek(w).Panel_DB()->pos();
    QTest::mousePress(peek(w).Panel4(), Qt::LeftButton, {}, QPoint(10, 5));
    // Built by hand so that the event carries the left button as held down. The press was at (10,
    // 5) and the move goes to (40, 25), so the panel must shift by (30, 20).
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 25),
                     peek(w).Panel4()->mapToGlobal(QPointF(40, 25)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(peek(w).Panel4(), &move);
    QTest::mouseRelease(peek(w).Panel4(), Qt::LeftButton, {}, QPoint(40, 25));
    QCOMPARE(peek(w).Panel_DB()->pos(), before + QPoint(30, 20));

    // "打开" with the Excel item asks for a workbook; the panel goes.
    peek(w).OpenLib().FileName = QStringLiteral("old.xls");
    // Indexes count from 0, so 4 is the fifth item, Excel, in the same place as in the combined
    // filter.
    peek(w).RadioGroup1Items().at(4)->setChecked(true);
    QTest::mouseClick(peek(w).Panel_DB()->findChild<QPushButton *>(QStringLiteral("BitBtn1")),
                      Qt::LeftButton);
    QCOMPARE(s.dialogs, 1);
    QCOMPARE(s.dialogFilter, QStringLiteral("Excel(*.xls;*.xlsx)|*.xls;*.xlsx"));
    QCOMPARE(peek(w).OpenLib().FileName, QString());
    QVERIFY(peek(w).Panel_DB()->isHidden());
    // The last item is the data link.
    w.Action6Execute();
    peek(w).RadioGroup1Items().at(5)->setChecked(true);
    w.BitBtn1Click();
    QCOMPARE(links, 1);
    // Still 1: the data link item does not go through the file dialog.
    QCOMPARE(s.dialogs, 1);
    // "取消" and the close button only hide it.
    w.Action6Execute();
    QTest::mouseClick(peek(w).Panel_DB()->findChild<QPushButton *>(QStringLiteral("BitBtn2")),
                      Qt::LeftButton);
    QVERIFY(peek(w).Panel_DB()->isHidden());
    w.Action6Execute();
    peek(w).SpeedButton3()->click();
    QVERIFY(peek(w).Panel_DB()->isHidden());
    QCOMPARE(peek(w).SpeedButton3()->toolTip(), QStringLiteral("关闭"));
}

// Tries the three outcomes of a backup: a new copy, a copy whose name is taken, and a cancelled
// dialog.
void TestMainDataSources::backupFromTheWindow()
{
    Session s;
    TfrmMain &w = *s.w;
    peek(w).NewLibraryDialog() = [&] { return s.env.path(QStringLiteral("vazudez")); };
    s.msgs().expect(QStringLiteral("创建完成"));
    w.CreateLibExecute();
    // The clock is fixed because the proposed name contains the time. 5 March 2008, 14:07:30 gives
    // 0803051407: two digits each for year, month, day, hour and minute, with the seconds left
    // out.
    Clock::set(QDateTime(QDate(2008, 3, 5), QTime(14, 7, 30)));
    QString proposed;
    peek(w).SaveDialog2() = [&](const QString &name) {
        proposed = name;
        return s.env.path(QStringLiteral("copy/") + name);
    };
    // The target folder is made first, so the copy has a place to go.
    QDir().mkpath(s.env.path(QStringLiteral("copy")));
    s.msgs().expect(QStringLiteral("备份成功！"));
    w.action(QStringLiteral("Backupdb"))->trigger();
    QCOMPARE(proposed, QStringLiteral("vazudez0803051407.tiq"));
    QVERIFY(QFileInfo(s.env.path(QStringLiteral("copy/vazudez0803051407.tiq"))).isFile());
    // The same minute again: refused.
    s.msgs().expect(QStringLiteral("已经存在！"));
    w.BackupdbExecute();
    // Cancelled: nothing at all.
    peek(w).SaveDialog2() = [](const QString &) { return QString(); };
    w.BackupdbExecute();
    // Library created, backup done, name taken: three messages, so the cancelled backup added
    // none.
    QCOMPARE(s.msgs().messages().size(), 3);
    QCOMPARE(s.msgs().pending(), QStringList());
}

// When the server cannot be reached the connection dialog takes over, and its answer becomes the
// result. Both answers are tried.
void TestMainDataSources::serverConnection()
{
    Session s;
    TfrmMain &w = *s.w;
    ProfileFile ini = s.ini();
    // Nothing listens on port 1: the connection fails at once.
    ini.writeString("DATABASE", "SERVERNAME", "127.0.0.1:1");
    ini.writeString("DATABASE", "Timeout", "1");
    int dialogs = 0;
    // Starts as true, so the check below passes only if the dialog was called and found the wait
    // notice hidden.
    bool waitShownAtDialog = true;
    bool answer = false;
    peek(w).ConnectionDialog() = [&] {
        ++dialogs;
        waitShownAtDialog = !peek(w).Panel_wait()->isHidden();
        return answer;
    };
    // Set beforehand to see that a failed attempt takes it back.
    peek(w).ConnectionReady() = true;
    QVERIFY(!AppServices::mainExtension().connectServer());
    QCOMPARE(dialogs, 1);
    QVERIFY(!waitShownAtDialog);
    QVERIFY(!peek(w).ConnectionReady());
    QVERIFY(peek(w).Panel_wait()->isHidden());
    QVERIFY(!Db::shared().isOpen());
    QCOMPARE(w.statusPanel(1)->text(), QStringLiteral("正在连接Server数据库，请稍等..."));
    // The lambda holds this variable by reference, so the same dialog now agrees.
    answer = true;
    QVERIFY(w.ConnectServer());
    QVERIFY(peek(w).ConnectionReady());
    QCOMPARE(dialogs, 2);
}

// Checks the text helpers alone, without a window or a Session.
void TestMainDataSources::filters()
{
    QCOMPARE(OpenFileFilter(OpenKind::Chosen),
             QStringLiteral("系统库文件(*.tiq)|*.tiq|Access(*.mdb)|*.mdb|dBase,VFoxPro(*.dbf)|*.dbf|"
                            "Paradox(*.db)|*.db|Excel(*.xls;*.xlsx)|*.xls;*.xlsx|"
                            "数据链接(*.dsn)|*.dsn"));
    // The combined string alternates label and pattern, so its twelve parts become six entries.
    // Inside the brackets the semicolon turns into the space that Qt expects between patterns.
    QCOMPARE(QtNameFilters(OpenFileFilter(OpenKind::Chosen)),
             (QStringList{"系统库文件(*.tiq)", "Access(*.mdb)", "dBase,VFoxPro(*.dbf)",
                          "Paradox(*.db)", "Excel(*.xls *.xlsx)", "数据链接(*.dsn)"}));
    QCOMPARE(QtNameFilters(OpenFileFilter(OpenKind::Library)),
             QStringList{QStringLiteral("系统库文件 (*.tiq)")});
    // Turns a menu caption back into a file name: the leading number, the ampersand and the
    // trailing space go.
    QCOMPARE(RecentCaptionFileName(QStringLiteral("12. C:\\a&b.xls ")),
             QStringLiteral("C:\\ab.xls"));
    // Only the first number is the menu's own; a file name that itself begins with "1. " keeps it.
    QCOMPARE(RecentCaptionFileName(QStringLiteral("3. 1. x.tiq")), QStringLiteral("1. x.tiq"));
}

QTEST_MAIN(TestMainDataSources)
#include "tst_maindatasources.moc"
