/*
 * Drives the main window through start, login, menu building, editing of its panes and closing, on
 * libraries made on the spot. A Session comes before the window: it sets up the program folder,
 * puts a scripted login in place and counts the requests to quit. makeLibrary() writes a library
 * and closes it again; FormActivate() or showing the window then opens it and logs in. The checks
 * read inner widgets through peek(), the global state such as LoggedIn and CurUserLevel, and the
 * tables themselves. Answers to message boxes are queued with expect() before the step that raises
 * them.
 */
#include "MainProbe.h"
#include "core/DataModule.h"
#include "core/Globals.h"
#include "core/LibraryFiles.h"
#include "core/Login.h"
#include "core/ProgramMain.h"
#include "core/UserLogin.h"
#include "MainScript.h"
#include "mainwin/MainLogic.h"
#include "mainwin/main.h"
#include "platform/db/Connection.h"
#include "platform/settings/ProfileFile.h"
#include "platform/ui/Msg.h"
#include "platform/ui/OutlookBar.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSplitter>
#include <QSplitterHandle>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUuid>

#include <stdexcept>

namespace {

// One row of the catalogue table usys_system. A parent of "0" puts it at the top level, otherwise
// parent names the child code of the row above it. An empty flag with an empty table makes a
// directory.
struct Row {
    QString parent;
    QString child;
    QString title;
    QString flag;
    QString table;
    // A QVariant and not a number, so that a test can store null; a null share flag counts as not
    // shared.
    QVariant shared = 1;
    QString owner;
    int disp = 0;
    QString exe;
};

// Returns the id of the new row, or 0 when the insert fails. The tests use the id to give a user
// rights on the module.
int addRow(const Row &r)
{
    if (!UserFixture::exec("insert into usys_system (parent, child, AppTitle, Flag, FirstTable, "
                           "ShareFlag, Owner, dispID, ExeFileName) values (?,?,?,?,?,?,?,?,?)",
                           {r.parent, r.child, r.title, r.flag, r.table, r.shared, r.owner,
                            r.disp, r.exe}))
        return 0;
    // The highest id is the new row's because rows are just added here, one after the other on the
    // one shared connection.
    return UserFixture::scalar("select max(id) from usys_system").toInt();
}

// A shop catalogue: two directories with a data window, a table window, a shop function and
// a web address.
QList<Row> shopRows()
{
    // The title of the second row has blanks around it on purpose: menus, buttons and the
    // application list are expected to show it trimmed.
    return {
        {"0", "A00001", "商品管理", "", "", 1, "", 1, ""},
        {"A00001", "A00002", " 商品资料 ", "0", "spxx", 1, "", 1, ""},
        {"A00001", "A00003", "库存查询", "1", "kc", 1, "", 2, ""},
        {"0", "A00004", "系统", "", "", 1, "", 2, ""},
        {"A00004", "A00005", "采购进货", "3", "", 1, "", 1, ""},
        {"A00004", "A00006", "网站", "2", "", 1, "", 2, "http://shop.example"},
    };
}

// Makes the library file with the system tables and the rows, and leaves it closed.
bool makeLibrary(const QString &file, const QList<Row> &rows, bool freePages = false)
{
    // SQLite creates a missing file but not a missing folder, so the folder comes first.
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!Db::shared().open(Db::Target::library(file, true)))
        return false;
    bool ok = UserFixture::createTables();
    // Once something has failed, the && keeps the remaining steps from running, and the result
    // stays false.
    for (const Row &r : rows)
        ok = ok && addRow(r) > 0;
    ok = ok && UserFixture::addUser("zhang", "x", "3");
    if (freePages) {
        // Deleted rows leave free pages that only a compaction gives back.
        ok = ok && UserFixture::exec("create table junk (t text)");
        // Fifty texts of 4000 characters fill many pages. Deleting them empties the pages without
        // shrinking the file, so the number of free pages is above zero until something compacts
        // it.
        for (int i = 0; i < 50 && ok; ++i)
            ok = UserFixture::exec("insert into junk values (?)", {QString(4000, u'x')});
        ok = ok && UserFixture::exec("delete from junk");
    }
    // Closed after a failure too, because the window under test opens the file itself through this
    // same connection.
    Db::shared().close();
    return ok;
}

// Number of unused pages in the library, or -1 if it cannot be read. The tests take it as the sign
// of compaction: above zero before, zero afterwards.
int freePages(const QString &file)
{
    // A connection of its own under a unique name, so that counting does not disturb the shared
    // connection of the program.
    const QString name = QUuid::createUuid().toString();
    int n = -1;
    {
        // The inner block ends the lives of db and q before removeDatabase(), which complains
        // about a connection that still has users.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec("pragma freelist_count") && q.next())
                n = q.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return n;
}

int count(const QString &sql, const QVariantList &values = {})
{
    return UserFixture::scalar(sql, values).toInt();
}

QStringList buttonCaptions(const OutlookHeader *h)
{
    QStringList out;
    for (const OutlookButton *b : h->buttons())
        out << b->caption();
    return out;
}

QStringList headerCaptions(const OutlookBar *bar)
{
    QStringList out;
    for (const OutlookHeader *h : bar->headers())
        out << h->caption();
    return out;
}

// One test's program folder with its default library, a login that lets the given user in,
// and a recorder in place of the program's end.
struct Session {
    // First member, so it exists before the others and goes last. The library path below is worked
    // out from it.
    TestEnv env;
    QString library;
    int logins = 0;
    int quits = 0;
    // The name, level and loginOk are read when the login runs, not when it is installed. A test
    // may change them between two logins to come back as somebody else.
    QString user = "admin";
    int level = 0;
    bool loginOk = true;

    Session()
    {
        library = env.path("data\\vazudez.tiq");
        InstallMainScript();
        // The lambda holds a pointer to this Session, so a Session must stay where it was made. A
        // refusal returns before the globals are touched; a success fills in the user, which the
        // window reads afterwards.
        mainScript().login = [this] {
            ++logins;
            if (!loginOk)
                return false;
            CurUserName = user;
            CurUserLevel = level;
            return true;
        };
        // Counts the request to end the program; really quitting would end the test run.
        SetLoginQuitHook([this] { ++quits; });
        // No desktop entry from the tests.
        ini().writeBool("Control", "Link", true);
    }
    // Hook and login both point into this object, so they are replaced before it goes. The tests
    // declare the Session before the window for the same reason: the window is then destroyed
    // first.
    ~Session()
    {
        SetLoginQuitHook(nullptr);
        InstallMainScript();
    }
    // Made anew for each call, so settings can be written before the window exists and read after
    // it has closed without keeping the object in between.
    ProfileFile ini() { return ProfileFile(env.path("ini\\tiq2000.ini")); }
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void creation();
    void skins();
    void cannotCreateIni();
    void reducedDesktop();
    void closedLibraryLeavesTheStatusBar();
    void loginSucceeds();
    void opensWhenShownWithoutActivation();
    void statusBarPicturesKeepToTheirPanels();
    void loginLimitReached();
    void noDefaultLibrary();
    void startOpenOff();
    void openingRaisesOnce();
    void emptyLibraryRefused();
    void enabling_data();
    void enabling();
    void closeWithLibraryUser_data();
    void closeWithLibraryUser();
    void twoCopiesOfOneUser_data();
    void twoCopiesOfOneUser();
    void otherCopy();
    void exitWindowAnswers();
    void closeInServerMode();
    void closeWithPlainDatabase();
    void lock();
    void exceptions();
    void hints();
    void visibility();
    void headers();
    void robustness();
    void dataWindowItem();
    void desktopShortcut();
    void icons();
    void picturesAsIcons();
    void panes();
    void treeButtonRebuildsAfterEdit();
    void systemGroup();
};

void TestMainWindow::creation()
{
    Session s;
    // 11 is one past the last accepted skin, so the window has to come up with skin 0, as SkinID()
    // shows further down.
    s.ini().writeInteger("tiqlpxs", "SkinID", 11);
    s.ini().writeString("Control", "InfoPlat", "我的资源");
    TfrmMain w;
    QCOMPARE(frmMain, &w);
    QCOMPARE(w.windowTitle(), QStringLiteral("岚拓礼品店管理系统2018"));
    QCOMPARE(w.statusPanel(4)->text(), w.windowTitle());
    QCOMPARE(w.statusPanel(1)->text(), QStringLiteral("请选择要打开的资源库!"));
    QCOMPARE(w.statusPanel(6)->text(), QStringLiteral("    "));
    const int widths[] = {20, 360, 120, 120, 248, 65, 50};
    for (int i = 0; i < 7; ++i)
        QCOMPARE(w.statusPanel(i)->width(), widths[i]);
    QCOMPARE(peek(w).Image0()->toolTip(), QStringLiteral("当前用户"));
    QCOMPARE(peek(w).Image01()->toolTip(), QStringLiteral("浏览器"));
    QCOMPARE(peek(w).SkinID(), 0);
    QCOMPARE(peek(w).Panel1Caption()->text(), QStringLiteral("我的资源"));
    // Before a login the globals hold the level with fewer rights, 3, although the name is already
    // that of the system administrator. Code that asks for rights must go by the level.
    QCOMPARE(CurUserLevel, 3);
    QCOMPARE(CurUserName, QStringLiteral("系统管理员"));
    QCOMPARE(peek(w).OpenFileKind(), -1);
    QCOMPARE(peek(w).ResourcePaneWidth(), 180);
    QVERIFY(peek(w).ActionToolBar1()->isHidden());
    QVERIFY(peek(w).Splitter1()->handleWidth() > 0);
    QVERIFY(w.action("OpenDB")->isEnabled());
    QVERIFY(w.action("CreateLib")->isEnabled());
    QCOMPARE(w.size(), QSize(1018, 780));
    // Every action of the enabling table exists under its name.
    for (ActionGroup g : {ActionGroup::Record, ActionGroup::Workspace, ActionGroup::Admin,
                          ActionGroup::Backup, ActionGroup::Level0, ActionGroup::Edit})
        for (const QString &n : ActionsOf(g))
            QVERIFY2(w.action(n), qPrintable(n));
    QCOMPARE(w.action("lock")->text(), QStringLiteral("锁定应用(&L)..."));
    QCOMPARE(w.action("ReLogin")->text(), QStringLiteral("重新登录"));
    QCOMPARE(w.action("CloseApp")->text(), QStringLiteral("退出"));
    QCOMPARE(peek(w).ImageList2().size() > 33, true);
}

// A skin colours the windows' frames and their bars without a style sheet (one would send every
// widget of the program through the style-sheet style); skin 0 gives the plain look back.
void TestMainWindow::skins()
{
    // Taken before any skin is applied, as the measure for the return to skin 0 at the end.
    const QColor plain = QApplication::palette().color(QPalette::Window);
    Session s;
    {
        // The skin is read from the settings while the window is made, so it is written first. The
        // enclosing block destroys this window before the setting changes and the next one is
        // made.
        s.ini().writeInteger("tiqlpxs", "SkinID", 1);
        TfrmMain w;
        // A class's palette comes with the polish, once the widget is all of its class.
        w.ensurePolished();
        QVERIFY(qApp->styleSheet().isEmpty());
        QCOMPARE(w.palette().color(QPalette::Window), QColor(0xdf, 0xe8, 0xf6));
        QCOMPARE(peek(w).CoolBar2()->palette().color(QPalette::Window), QColor(0xc3, 0xd5, 0xee));
        QCOMPARE(w.statusBar()->palette().color(QPalette::Window), QColor(0xc3, 0xd5, 0xee));
        QVERIFY(w.statusBar()->autoFillBackground());
        // The bar's text takes the skin's colour; a disabled command keeps its grey.
        const QPalette bar = peek(w).CoolBar2()->palette();
        QCOMPARE(bar.color(QPalette::Active, QPalette::ButtonText), QColor(0x15, 0x42, 0x8b));
        // Compared by difference alone: the exact grey is left to the skin, but it must not be the
        // colour of an enabled command.
        QVERIFY(bar.color(QPalette::Disabled, QPalette::ButtonText) != QColor(0x15, 0x42, 0x8b));
        // Dialogs and the controls inside the frame take the frame's colour.
        QDialog dialog;
        dialog.ensurePolished();
        QCOMPARE(dialog.palette().color(QPalette::Window), QColor(0xdf, 0xe8, 0xf6));
        QCOMPARE(peek(w).Panel1Caption()->palette().color(QPalette::Window),
                 QColor(0xdf, 0xe8, 0xf6));
    }
    s.ini().writeInteger("tiqlpxs", "SkinID", 0);
    TfrmMain w;
    w.ensurePolished();
    QCOMPARE(w.palette().color(QPalette::Window), plain);
    QCOMPARE(peek(w).CoolBar2()->palette().color(QPalette::Window), plain);
    QDialog dialog;
    dialog.ensurePolished();
    QCOMPARE(dialog.palette().color(QPalette::Window), plain);
}

void TestMainWindow::cannotCreateIni()
{
    Session s;
    // A file where the folder should be.
    QDir(s.env.home() + "ini").removeRecursively();
    // Session has already written a setting, so the folder exists and was removed above. A plain
    // file under its name stops the folder from being made even for a user whom write permissions
    // do not hold back.
    QFile f(s.env.home() + "ini");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    try {
        TfrmMain w;
        // Reached only if the constructor did not throw.
        QFAIL("created without its settings folder");
    } catch (const std::runtime_error &e) {
        // The message names the program folder with the platform's separators and without a slash
        // at its end, which is what absolutePath() gives.
        QCOMPARE(QString::fromUtf8(e.what()),
                 QStringLiteral("程序文件夹【%1】不能写入，无法建立设置文件夹ini，程序将退出。")
                     .arg(QDir::toNativeSeparators(QDir(s.env.home()).absolutePath())));
    }
}

void TestMainWindow::reducedDesktop()
{
    Session s;
    QVERIFY(makeLibrary(s.library, shopRows()));
    s.ini().writeBool("Control", "tools", false);
    // Has to come before the window: the arguments decide FullDesktop while it is being made, and
    // the checks below follow from that.
    SetProgramArguments(QStringList{"/WEB"});
    TfrmMain w;
    QVERIFY(!FullDesktop);
    QVERIFY(peek(w).btnWindowList()->isHidden());
    QVERIFY(peek(w).btnMenu()->isHidden());
    QCOMPARE(peek(w).Splitter1()->handleWidth(), 0);
    // Handle 0 of a QSplitter is hidden by Qt itself; the one between the first two panes has
    // index 1. Width 0 hides it and disabling keeps it from being dragged.
    QVERIFY(!peek(w).Splitter1()->handle(1)->isEnabled());
    // Follows from the setting "tools" written above as false. No "menu" setting was written, and
    // the menu bar host stays visible, so a missing entry counts as true.
    QVERIFY(peek(w).CoolBar2()->isHidden());
    QVERIFY(!peek(w).ActionMainMenuBarHost()->isHidden());
    QVERIFY(!w.action("ResourceList")->isEnabled());
    QVERIFY(!peek(w).mnuTool()->isChecked());
    QVERIFY(peek(w).mnuSys()->isChecked());
    {
        // The inner block closes the file, so the page is completely on disk before the browser
        // reads it.
        QFile page(s.env.path("index.htm"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<p>start</p>");
    }
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.FormActivate();
    QVERIFY(LoggedIn);
    // The menu bar as [Control] menu says (true when absent), and the start page at once: the
    // reduced desktop is the web desktop.
    QCoreApplication::processEvents();
    QVERIFY(peek(w).ActionMainMenuBarHost()->isVisible());
    QVERIFY(peek(w).WebPanel()->isVisible());
    QCOMPARE(peek(w).WebBrowser1()->source().toLocalFile(), s.env.path("index.htm"));
    // No menu and no bar; the list holds the visible directories too.
    QCOMPARE(peek(w).mxOutlookBarPro()->headerCount(), 0);
    // There is nothing to choose from in this desktop: no outlook groups were built above, and the
    // main menu stays hidden too.
    QVERIFY(peek(w).MainMenu1()->isHidden());
    QCOMPARE(SharedAppList,
             (QStringList{"商品管理", "商品资料", "库存查询", "系统", "采购进货", "网站"}));
    QVERIFY(w.grab().save(screenshotPath("main_reduced.png")));
}

// Closing the library, or making a new one after it, leaves nothing of it in the status bar:
// neither its title nor its user's unread messages.
void TestMainWindow::closedLibraryLeavesTheStatusBar()
{
    Session s;
    QVERIFY(makeLibrary(s.library, shopRows()));
    QVERIFY(Db::shared().open(Db::Target::library(s.library)));
    // Removes a setup row that may already be there, so that the title can come just from the row
    // added next.
    QVERIFY(UserFixture::exec("delete from usys_setup"));
    QVERIFY(UserFixture::exec("insert into usys_setup (title) values ('礼品小店')"));
    // The message is one row and the reader's mark another, tied together by ID 1. AlreadyRead 0
    // for admin makes it count as new, hence the notice of one message after the login.
    QVERIFY(UserFixture::exec("insert into usys_inform (ID, Title, Content, Editor, InformDate) "
                              "values (1, '盘点', '明天盘点', 'zhang', '2026-12-14')"));
    QVERIFY(UserFixture::exec("insert into usys_inform1 (ID, UserName, AlreadyRead) "
                              "values (1, 'admin', 0)"));
    // Handed back closed, because the window opens the library itself on activation.
    Db::shared().close();
    TfrmMain w;
    w.show();
    w.FormActivate();
    QVERIFY(LoggedIn);
    QCOMPARE(w.windowTitle(), QStringLiteral("礼品小店"));
    QCOMPARE(w.statusPanel(4)->text(), QStringLiteral("礼品小店"));
    auto *notice = w.findChild<QToolButton *>(QStringLiteral("UnreadNotice"));
    QVERIFY(notice && notice->isVisible());
    QCOMPARE(notice->text(), QStringLiteral("您有1条新消息"));

    s.env.msgs().expect(QStringLiteral("是否关闭当前资源库?"), Msg::Yes);
    w.action("CloseProject")->trigger();
    // Nothing pending means that the question was really asked; a close without asking would pass
    // the checks below as well.
    QVERIFY(s.env.msgs().pending().isEmpty());
    QVERIFY(!LoggedIn);
    QCOMPARE(w.windowTitle(), QStringLiteral("岚拓礼品店管理系统2018"));
    QCOMPARE(w.statusPanel(4)->text(), w.windowTitle());
    // The same button is checked again instead of being searched anew: it stays in the status bar
    // and is merely hidden.
    QVERIFY(!notice->isVisible());

    // A new library shows its own title (its file name) and has no messages.
    peek(w).NewLibraryDialog() = [&] { return s.env.path(QStringLiteral("新店")); };
    s.env.msgs().expect(QStringLiteral("创建完成"));
    w.action("CreateLib")->trigger();
    QVERIFY(s.env.msgs().pending().isEmpty());
    QVERIFY(LoggedIn);
    // A title kept from the closed library would still equal the window title, so the old text is
    // ruled out first.
    QVERIFY(w.statusPanel(4)->text() != QStringLiteral("礼品小店"));
    QCOMPARE(w.statusPanel(4)->text(), w.windowTitle());
    QVERIFY(!notice->isVisible());
}

void TestMainWindow::loginSucceeds()
{
    Session s;
    QVERIFY(makeLibrary(s.library, shopRows()));
    TfrmMain w;
    QString waitText;
    bool waitShown = false;
    // Replaces the login of Session to look at the window from the inside while the library is
    // being opened.
    mainScript().login = [&] {
        CurUserName = "admin";
        CurUserLevel = 0;
        // A zero timer set during the login runs when the window next handles events. That happens
        // while the resources are loading, so it catches the wait panel, which is hidden again
        // once FormActivate() returns.
        QTimer::singleShot(0, &w, [&] {
            waitText = peek(w).Panel_wait_caption()->text();
            waitShown = !peek(w).Panel_wait()->isHidden();
        });
        ++s.logins;
        return true;
    };
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.FormActivate();
    // The second activation must change nothing: one login in all is counted below.
    w.FormActivate();
    QCOMPARE(s.logins, 1);
    QVERIFY(waitShown);
    QCOMPARE(waitText, QStringLiteral("正在装入资源，请稍等..."));
    QVERIFY(peek(w).Panel_wait()->isHidden());
    QVERIFY(LoggedIn);
    QVERIFY(peek(w).WorkspaceOpen());
    QCOMPARE(CurDBFileName, DefaultLibraryName);
    QCOMPARE(w.statusPanel(2)->text(), QStringLiteral("     admin"));
    QCOMPARE(w.statusPanel(1)->text(), QStringLiteral("欢迎使用本系统!"));
    QCOMPARE(peek(w).LibraryHint(), QStringLiteral("数据库文件：data\\vazudez.tiq"));
    QVERIFY(w.statusPanel(5)->text().startsWith(u' '));
    // The login leaves two traces: one online row for the user and one log row of the type 进入,
    // which is also the only row in the log.
    QCOMPARE(count("select count(*) from usys_online where 用户=? and 在线情况=1", {"admin"}), 1);
    QCOMPARE(count("select count(*) from usys_log"), 1);
    QCOMPARE(count("select count(*) from usys_log where 类型=? and 用户=?", {"进入", "admin"}), 1);
    // While a library is open, another one can be neither opened nor created; closing it comes
    // first.
    QVERIFY(!w.action("CreateLib")->isEnabled());
    QVERIFY(!w.action("OpenDB")->isEnabled());
    QVERIFY(w.action("CloseProject")->isEnabled());
    QVERIFY(w.action("lock")->isEnabled());
    QVERIFY(peek(w).Panel_DB()->isHidden());
    // Menus: the copied file menu, the two directories and the help menu.
    const QList<QAction *> top = peek(w).MainMenu1()->actions();
    // The administrator's 系统 menu comes last.
    QCOMPARE(top.size(), 5);
    QCOMPARE(top.at(4)->text(), QStringLiteral("系统(&S)"));
    QVERIFY(top.at(4)->isVisible());
    QCOMPARE(top.at(0)->text(), QStringLiteral("文件(&F)"));
    QStringList opens;
    // Gathers the items called 打开 and compares their tips as a list, so a second copy of the item
    // in the file menu would show up too.
    for (const QAction *a : top.at(0)->menu()->actions()) {
        if (a->text() == u"打开")
            opens << a->statusTip();
    }
    QCOMPARE(opens, QStringList{"打开应用"});
    // Three items when the hot keys are given: V and W.
    QCOMPARE(top.at(1)->text(), QStringLiteral("商品管理(&V)"));
    QCOMPARE(top.at(2)->text(), QStringLiteral("系统(&W)"));
    QCOMPARE(top.at(3)->text(), QStringLiteral("帮助(&H)"));
    QVERIFY(!peek(w).MainMenu1()->isHidden());
    QVERIFY(peek(w).ActionMainMenuBarHost()->isHidden());
    // The administrator's own group follows the catalogue's, closed.
    QCOMPARE(headerCaptions(peek(w).mxOutlookBarPro()),
             (QStringList{"商品管理", "系统", "系统管理"}));
    QVERIFY(peek(w).mxOutlookBarPro()->header(0)->isOpen());
    QVERIFY(!peek(w).mxOutlookBarPro()->header(1)->isOpen());
    QCOMPARE(buttonCaptions(peek(w).mxOutlookBarPro()->header(1)),
             (QStringList{"采购进货", "网站"}));
    QCOMPARE(peek(w).mxOutlookBarPro()->header(1)->buttons().at(1)->Tag, -1);
    // Directories are left out of the list here, unlike in the reduced desktop, and the data
    // window's title has lost its blanks.
    QCOMPARE(SharedAppList, (QStringList{"商品资料", "库存查询", "采购进货", "网站"}));
    // Menu entries carry the name "Menu" plus the child code of their row, which is how the tests
    // find them.
    QVERIFY(w.findChild<QAction *>("MenuA00006"));
    QVERIFY(!peek(w).btnSize()->isHidden());
    // One entry for each picture that can be chosen as a button's icon.
    QCOMPARE(peek(w).IconMenu2()->actions().size(), peek(w).ImageList2().size());
    QVERIFY(w.grab().save(screenshotPath("main_window.png")));
}

// A display without a window manager never activates the window: being shown is enough to
// open the library and log in, and neither a later activation nor a second showing repeats it.
void TestMainWindow::opensWhenShownWithoutActivation()
{
    // Installed on the application object, this filter sees events before the widgets do.
    // Returning true swallows the activation, which imitates a display that does not send one.
    struct NoActivation : QObject {
        bool on = true;
        NoActivation() { qApp->installEventFilter(this); }
        ~NoActivation() override { qApp->removeEventFilter(this); }
        bool eventFilter(QObject *, QEvent *e) override
        {
            return on && e->type() == QEvent::WindowActivate;
        }
    } filter;
    Session s;
    QVERIFY(makeLibrary(s.library, shopRows()));
    TfrmMain w;
    w.show();
    // Keeps the event loop running until the login has happened or the waiting time is over.
    // Nothing calls FormActivate() here, so showing the window has to be enough.
    QTRY_VERIFY(LoggedIn);
    QCOMPARE(s.logins, 1);
    QVERIFY(peek(w).Panel_DB()->isHidden());
    QCOMPARE(w.statusPanel(1)->text(), QStringLiteral("欢迎使用本系统!"));

    // From here activations come through, so the window gets the real one late, with the library
    // already open.
    filter.on = false;
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.hide();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Gives an opening that might have been put off until later the chance to run before the
    // logins are counted.
    QCoreApplication::processEvents();
    QCOMPARE(s.logins, 1);
}

// Each picture of the status bar lies inside its own panel, before that panel's text, and
// over no other panel (the weekday once lay under one).
void TestMainWindow::statusBarPicturesKeepToTheirPanels()
{
    Session s;
    QVERIFY(makeLibrary(s.library, shopRows()));
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.FormActivate();
    QVERIFY(LoggedIn);
    // The weekday starts with a blank like the other texts of the bar; it is the panel whose text
    // was once covered.
    QVERIFY(w.statusPanel(5)->text().startsWith(QStringLiteral(" 星期")));
    QWidget *bar = w.statusPanel(0)->parentWidget();
    const QList<QLabel *> pictures{peek(w).Image(), peek(w).Image0(), peek(w).Image01()};
    // Goes with the list above by position: the pictures belong to the panels 0, 2 and 6.
    const QList<int> holders{0, 2, 6};
    for (int i = 0; i < pictures.size(); ++i) {
        QLabel *picture = pictures.at(i);
        // A picture's position counts from its own parent, so it is converted to the bar's
        // coordinates, in which the panels' geometry is given.
        const QRect place(picture->mapTo(bar, QPoint(0, 0)), picture->size());
        for (int p = 0; p < 7; ++p) {
            const QLabel *panel = w.statusPanel(p);
            if (p == holders.at(i)) {
                QVERIFY2(panel->geometry().contains(place), qPrintable(picture->objectName()));
                // The text of a panel starts at its contents edge plus the indent, so the indent
                // has to be wide enough to clear the picture.
                QVERIFY(panel->contentsRect().left() + panel->indent()
                        > picture->geometry().right());
            } else {
                QVERIFY2(!panel->geometry().intersects(place),
                         qPrintable(picture->objectName() + QString::number(p)));
            }
        }
    }
    QVERIFY(bar->grab().save(screenshotPath("main_status_bar.png")));
}

void TestMainWindow::loginLimitReached()
{
    Session s;
    QVERIFY(makeLibrary(s.library, shopRows()));
    s.loginOk = false;
    TfrmMain w;
    w.FormActivate();
    QCOMPARE(s.logins, 1);
    QVERIFY(!LoggedIn);
    QCOMPARE(w.statusPanel(2)->text(), QStringLiteral("     用户未登录"));
    // A refused login undoes the opening: no file name, no user name and level 3 are left, and the
    // commands that need a user stay disabled.
    QCOMPARE(CurDBFileName, QString());
    QCOMPARE(CurUserLevel, 3);
    QCOMPARE(CurUserName, QString());
    QVERIFY(!w.action("lock")->isEnabled());
    QVERIFY(!w.action("ReLogin")->isEnabled());
    QVERIFY(!w.action("CloseProject")->isEnabled());
    // The refusal is final for this window: activating it again must not bring the login back.
    w.FormActivate();
    QCOMPARE(s.logins, 1);
}

void TestMainWindow::noDefaultLibrary()
{
    Session s;
    // No library is made in this test, so the message names the default one, relative to the
    // program folder.
    s.env.msgs().expect("【data\\vazudez.tiq】数据库文件没有发现，请确认该文件是否存在!");
    TfrmMain w;
    w.FormActivate();
    // Counted by the hook that Session installs. In the program this request ends the run, so no
    // login follows.
    QCOMPARE(s.quits, 1);
    QCOMPARE(s.env.msgs().messages().size(), 1);
    QCOMPARE(s.env.msgs().messages().first().caption, QStringLiteral("系统提示"));
    QCOMPARE(s.env.msgs().messages().first().icon, Msg::Icon::Error);
    QCOMPARE(s.logins, 0);
}

void TestMainWindow::startOpenOff()
{
    Session s;
    QVERIFY(makeLibrary(s.library, shopRows()));
    s.ini().writeBool("Control", "StartOpen", false);
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.FormActivate();
    QCOMPARE(s.logins, 0);
    QVERIFY(!Db::shared().isOpen());
    QVERIFY(!peek(w).Panel_DB()->isHidden());
    // Not being hidden says nothing about the place, so the panel must also overlap the visible
    // client area.
    QVERIFY(peek(w).Panel_DB()->geometry().intersects(peek(w).ClientHost()->rect()));
    QCOMPARE(peek(w).RadioGroup1Items().size(), 6);
    QVERIFY(w.grab().save(screenshotPath("main_no_database.png")));
}

void TestMainWindow::openingRaisesOnce()
{
    Session s;
    QVERIFY(makeLibrary(s.library, shopRows()));
    // The return type is written out because the lambda has no return statement; without it the
    // type would be void and would not fit the login.
    mainScript().login = [&]() -> bool {
        ++s.logins;
        throw std::runtime_error("broken");
    };
    s.env.msgs().expect("打开资源库文件失败!");
    TfrmMain w;
    w.FormActivate();
    // Activates once more after the failure: the opening must not be tried again, so one login and
    // one message are counted.
    w.FormActivate();
    QCOMPARE(s.logins, 1);
    QCOMPARE(s.env.msgs().messages().size(), 1);
    // After the failure the window carries the program's own title, and the panel for choosing a
    // database is back.
    QCOMPARE(w.windowTitle(), SystemTitle);
    QCOMPARE(w.statusPanel(1)->text(), QStringLiteral("打开资源库文件失败!"));
    QVERIFY(!peek(w).Panel_DB()->isHidden());
}

void TestMainWindow::emptyLibraryRefused()
{
    // What a failed copy or a full disk leaves as the default library.
    Session s;
    QDir().mkpath(QFileInfo(s.library).absolutePath());
    // SQLite takes a file of 0 bytes for a new, empty database and opens it without an error. The
    // window therefore has to notice the size itself, before it opens the file.
    QFile empty(s.library);
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    mainScript().login = [&] {
        ++s.logins;
        return true;
    };
    s.env.msgs().expect("是空的（0 字节）");
    TfrmMain w;
    w.FormActivate();
    QVERIFY(s.env.msgs().pending().isEmpty());
    QCOMPARE(s.env.msgs().messages().size(), 1);
    QCOMPARE(s.logins, 0);
    QVERIFY(!Db::shared().isOpen());
    QVERIFY(!LoggedIn);
    // The refused file must stay as it was: still 0 bytes, and with no journal or other file
    // beside it in the folder.
    QCOMPARE(QFileInfo(s.library).size(), 0);
    QCOMPARE(QDir(QFileInfo(s.library).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"vazudez.tiq"});
    QCOMPARE(w.statusPanel(1)->text(), QStringLiteral("打开资源库文件失败!"));
    QVERIFY(!peek(w).Panel_DB()->isHidden());
}

void TestMainWindow::enabling_data()
{
    QTest::addColumn<bool>("workspace");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("server");
    QTest::addColumn<bool>("edit");
    // Expected: record and workspace actions, administration, backup, level-0 node actions,
    // edit-mode actions.
    QTest::addColumn<bool>("record");
    QTest::addColumn<bool>("admin");
    QTest::addColumn<bool>("backup");
    QTest::addColumn<bool>("nodes");
    QTest::addColumn<bool>("editing");
    QTest::newRow("no database") << false << 3 << false << false
                                 << false << false << false << false << false;
    // Holds the same values as the row above; the test recognises it by its tag and sets the
    // globals of a database without system tables.
    QTest::newRow("plain database") << false << 3 << false << false
                                    << false << false << false << false << false;
    QTest::newRow("level 0") << true << 0 << false << false
                             << true << true << true << true << false;
    QTest::newRow("level 3") << true << 3 << false << false
                             << true << false << true << false << false;
    // Differs from "level 0" in the backup actions alone: they are off in server mode, even for
    // the administrator.
    QTest::newRow("server mode") << true << 0 << true << false
                                 << true << true << false << true << false;
    QTest::newRow("edit on") << true << 3 << false << true
                             << true << false << true << false << true;
    QTest::newRow("edit off") << true << 3 << false << false
                              << true << false << true << false << false;
}

void TestMainWindow::enabling()
{
    QFETCH(bool, workspace);
    QFETCH(int, level);
    QFETCH(bool, server);
    QFETCH(bool, edit);
    QFETCH(bool, record);
    QFETCH(bool, admin);
    QFETCH(bool, backup);
    QFETCH(bool, nodes);
    QFETCH(bool, editing);
    Session s;
    TfrmMain w;
    // The tag stands in for another column: just this row has a user logged in without a
    // workspace.
    if (QByteArray(QTest::currentDataTag()) == "plain database") {
        LoggedIn = true;
        NoSystemTables = true;
    }
    // peek() gives access to the flag itself, so the state is set by hand. No library is needed,
    // since the enabling depends on these few values.
    peek(w).WorkspaceOpen() = workspace;
    CurUserLevel = level;
    IsSQLServer = server;
    w.action("EditMode")->setChecked(edit);   // runs UpdateEditActions
    w.UpdateRecordActions();
    w.UpdateAdminActions();
    // Compares each action of a group and names the one that is wrong, so a failure points at the
    // action and not just at the group.
    auto check = [&](ActionGroup g, bool expected) {
        for (const QString &n : ActionsOf(g))
            QVERIFY2(w.action(n)->isEnabled() == expected, qPrintable(n));
    };
    check(ActionGroup::Record, record);
    check(ActionGroup::Workspace, record);
    check(ActionGroup::Admin, admin);
    check(ActionGroup::Backup, backup);
    check(ActionGroup::Level0, nodes);
    check(ActionGroup::Edit, editing);
    // This action is hidden from the other levels and not just disabled.
    QCOMPARE(w.action("Relation")->isVisible(), level == 0);
}

// With the argument "{debug}" the library must stay uncompacted on closing; the other effects of
// closing are the same in both rows.
void TestMainWindow::closeWithLibraryUser_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("compacted");
    QTest::newRow("plain start") << QStringList() << true;
    QTest::newRow("{debug}") << QStringList{"{debug}"} << false;
}

void TestMainWindow::closeWithLibraryUser()
{
    QFETCH(QStringList, args);
    QFETCH(bool, compacted);
    Session s;
    QVERIFY(makeLibrary(s.library, shopRows(), true));
    const int before = freePages(s.library);
    // Without free pages at the start, finding none at the end would prove nothing.
    QVERIFY(before > 0);
    SetProgramArguments(args);
    QVERIFY(QDir().mkpath(s.env.home() + "temp/sub"));
    // Opening for writing creates the file, and the temporary object closes it at the end of the
    // statement. The file lies one folder deeper, so the removal of temp has to work through
    // subfolders.
    QFile(s.env.home() + "temp/sub/a.doc").open(QIODevice::WriteOnly);
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.FormActivate();
    QVERIFY(LoggedIn);
    // Refused first: the window stays and nothing is touched.
    s.env.msgs().expect("您确认要退出吗?", Msg::No);
    // close() returns false when the window turns the closing down. The database must then still
    // be open, so the question has to come before any clearing up.
    QVERIFY(!w.close());
    QVERIFY(Db::shared().isOpen());
    s.env.msgs().expect("您确认要退出吗?", Msg::Yes);
    QVERIFY(w.close());
    QCOMPARE(s.env.msgs().messages().size(), 2);
    QCOMPARE(s.env.msgs().messages().last().caption, QStringLiteral("退出提示 "));
    // The resource pane was open when the window closed, which is stored as "1"; panes() checks
    // the other value.
    QCOMPARE(s.ini().readString("Outlook", "visible", "?"), QStringLiteral("1"));
    QVERIFY(!QFileInfo::exists(s.env.home() + "temp"));
    QVERIFY(!Db::shared().isOpen());
    // No free pages are left exactly when the library was compacted. Both sides are compared so
    // that the debug row fails if it is compacted after all.
    QCOMPARE(freePages(s.library) == 0, compacted);
    // The rows are intact and the logout is recorded, without a log row of leaving.
    QVERIFY(Db::shared().open(Db::Target::library(s.library)));
    QCOMPARE(count("select count(*) from usys_system"), shopRows().size());
    // The online row is kept and set to 0 instead of being deleted, so it still tells who had been
    // logged in.
    QCOMPARE(count("select count(*) from usys_online where 用户=? and 在线情况=0", {"admin"}), 1);
    QCOMPARE(count("select count(*) from usys_log"), 1);   // only the login's
}

namespace {

// Another copy of the program, logged in as the user on the library: this test program run
// again for otherCopy(). It says "online" once logged in, and logs out when its input closes.
struct OtherCopy {
    QProcess process;
    // Starts the copy and returns once its user is online. False means that the process ended or
    // could not be started.
    bool start(const QString &library, const QString &user)
    {
        // Starts from the environment of this process, so the child keeps the platform settings of
        // the run and gets just the library and the user on top.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TIQ_OTHER_COPY_LIBRARY"), library);
        env.insert(QStringLiteral("TIQ_OTHER_COPY_USER"), user);
        process.setProcessEnvironment(env);
        // Errors of the child appear in the output of this run, while its standard output stays
        // readable for the loop below.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Qt Test takes the argument as the name of the slot to run, so the child runs otherCopy()
        // and nothing else of this class.
        process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("otherCopy")});
        // Qt Test prints lines of its own, so the word is looked for inside whatever arrives.
        // There is no time limit; the wait ends with false when the child is gone.
        while (!process.readAll().contains("online"))
            if (!process.waitForReadyRead(-1))
                return false;
        return true;
    }
    // Closing the channel ends the child's reading, and it logs out. The exit code of a Qt Test
    // program counts its failed tests, so a check that failed in the child is noticed here.
    bool logOut()
    {
        process.closeWriteChannel();
        return process.waitForFinished(-1) && process.exitCode() == 0;
    }
};

// Number of online rows of the user, or -1 if the library cannot be opened. It borrows the shared
// connection, so the window must have closed it before, and gives it back closed.
int onlineRows(const QString &library, const QString &user)
{
    if (!Db::shared().open(Db::Target::library(library)))
        return -1;
    const int n = count("select count(*) from usys_online where 用户=? and 在线情况=1", {user});
    Db::shared().close();
    return n;
}

} // namespace

// Two copies of the program on one computer, one user logged in to both: the first to leave
// keeps him in the online list while the other still works, and the last one takes him out.
// A copy that crashed, or another user's copy, keeps nobody online.
void TestMainWindow::twoCopiesOfOneUser_data()
{
    QTest::addColumn<bool>("crashes");
    QTest::newRow("the other copy leaves last") << false;
    QTest::newRow("the other copy crashed") << true;
}

void TestMainWindow::twoCopiesOfOneUser()
{
    QFETCH(bool, crashes);
    Session s;
    QVERIFY(makeLibrary(s.library, shopRows()));
    TfrmMain w;
    w.FormActivate();
    QVERIFY(LoggedIn);
    OtherCopy other;
    QVERIFY(other.start(s.library, "ADMIN"));   // names compare without regard to case
    OtherCopy clerk;
    // A third process with another user, to show that admin's rows are settled without touching
    // his.
    QVERIFY(clerk.start(s.library, "zhang"));
    if (crashes) {
        // A killed process gets no chance to log out, so its user stays marked in the table.
        // Waiting for its end makes sure it no longer runs when the window closes.
        other.process.kill();
        QVERIFY(other.process.waitForFinished(-1));
    }
    s.env.msgs().expect("您确认要退出吗?", Msg::Yes);
    QVERIFY(w.close());
    // With the other copy alive its user keeps one row online; after the crash the closing window
    // is the last one and takes the user out.
    QCOMPARE(onlineRows(s.library, "admin"), crashes ? 0 : 1);
    if (!crashes) {
        QVERIFY(other.logOut());
        QCOMPARE(onlineRows(s.library, "admin"), 0);
    }
    QCOMPARE(onlineRows(s.library, "zhang"), 1);
    QVERIFY(clerk.logOut());
    QCOMPARE(onlineRows(s.library, "zhang"), 0);
}

// The body of OtherCopy: a logged-in copy of the program, run only as the child of
// twoCopiesOfOneUser().
void TestMainWindow::otherCopy()
{
    const QString library = qEnvironmentVariable("TIQ_OTHER_COPY_LIBRARY");
    // In an ordinary run the variable is not set, and the slot is skipped. Without that it would
    // wait for an input that nobody closes.
    if (library.isEmpty())
        QSKIP("the other copy of twoCopiesOfOneUser only");
    QVERIFY(Db::shared().open(Db::Target::library(library)));
    CurUserName = qEnvironmentVariable("TIQ_OTHER_COPY_USER");
    // Enters the user through the same function as the program. There is no window in this
    // process, and no login is asked for.
    SetOnline();
    QFile out;
    QVERIFY(out.open(stdout, QIODevice::WriteOnly));
    out.write("online\n");
    // The parent waits for this word, so it must not stay behind in a buffer.
    out.flush();
    QFile in;
    QVERIFY(in.open(stdin, QIODevice::ReadOnly));
    // Blocks until the end of the input, which keeps this process alive and its user online for as
    // long as the parent wants.
    in.readAll();   // until the test closes it
    SetOffline();
    Db::shared().close();
}

void TestMainWindow::exitWindowAnswers()
{
    // A library user is asked by the installed exit window, not by the plain question; in
    // server mode the question stays.
    Session s;
    QVERIFY(makeLibrary(s.library, shopRows(), true));
    int asked = 0;
    bool answer = false;
    // The answer is optional; here a real yes or no is given each time. It is held by reference,
    // so changing it below changes what the next question returns.
    mainScript().confirmExit = [&]() -> std::optional<bool> {
        ++asked;
        return answer;
    };
    TfrmMain w;
    w.FormActivate();
    QVERIFY(LoggedIn);
    // Asks whether closing is allowed without closing anything, so the same window can be asked
    // several times.
    QVERIFY(!w.FormCloseQuery());
    QCOMPARE(asked, 1);
    QVERIFY(s.env.msgs().messages().isEmpty());
    answer = true;
    QVERIFY(w.FormCloseQuery());
    QCOMPARE(asked, 2);
    // Set by hand on the open library, because it is the flag that decides which question is
    // asked. The count stays at 2, so the exit window was left out.
    IsSQLServer = true;
    s.env.msgs().expect("您确认要退出吗?", Msg::No);
    QVERIFY(!w.FormCloseQuery());
    QCOMPARE(asked, 2);
    // A global, so it is put back before the window is destroyed.
    IsSQLServer = false;
}

void TestMainWindow::closeInServerMode()
{
    Session s;
    QVERIFY(makeLibrary(s.library, shopRows(), true));
    const int before = freePages(s.library);
    TfrmMain w;
    w.FormActivate();
    QVERIFY(LoggedIn);
    // Set after the login: the library was opened as a file, but closing must now treat it as a
    // server and leave it uncompacted. The unchanged number of free pages shows that.
    IsSQLServer = true;
    s.env.msgs().expect("您确认要退出吗?", Msg::Yes);
    QVERIFY(w.close());
    QCOMPARE(s.env.msgs().messages().last().caption, QStringLiteral("退出提示 "));
    QCOMPARE(freePages(s.library), before);
}

void TestMainWindow::closeWithPlainDatabase()
{
    Session s;
    QVERIFY(makeLibrary(s.library, shopRows(), true));
    const QString plain = s.env.path("plain.tiq");
    // Made in the same way as the library but without catalogue rows. What makes it plain for the
    // window is the flag NoSystemTables, set by hand below.
    QVERIFY(makeLibrary(plain, {}, true));
    const int libraryBefore = freePages(s.library);
    const int plainBefore = freePages(plain);
    TfrmMain w;
    w.FormActivate();
    QVERIFY(LoggedIn);
    // A plain database loaded in place of the library.
    Db::shared().close();
    QVERIFY(Db::shared().open(Db::Target::library(plain)));
    // Clears what the library had put into the window, but not into the database just opened. The
    // globals are set afterwards to describe the new state.
    w.ResetWorkspace();
    LoggedIn = true;
    NoSystemTables = true;
    // Names the library although the plain database is the one that is open. If closing went by
    // this name alone it would compact a file that is not in use, so both files are counted.
    CurDBFileName = DefaultLibraryName;
    s.env.msgs().expect("您确认要退出吗?", Msg::Yes);
    QVERIFY(w.close());
    QCOMPARE(freePages(plain), plainBefore);
    QCOMPARE(freePages(s.library), libraryBefore);
    QCOMPARE(CurDBFileName, DefaultLibraryName);
}

void TestMainWindow::lock()
{
    Session s;
    TfrmMain w;
    bool lockedInside = false;
    mainScript().login = [&] {
        ++s.logins;
        lockedInside = ScreenLocked;
        return true;
    };
    // Without a user nobody could unlock the screen again, so the command must do nothing.
    CurUserName.clear();
    w.lockExecute();
    QCOMPARE(s.logins, 0);
    CurUserName = "admin";
    // Already locked: a second command must not put another login over the first.
    ScreenLocked = true;
    w.lockExecute();
    QCOMPARE(s.logins, 0);
    ScreenLocked = false;
    w.lockExecute();
    QCOMPARE(s.logins, 1);
    // The flag is up while the login is open and down again afterwards, which is what turns away
    // the second command tried above.
    QVERIFY(lockedInside);
    QVERIFY(!ScreenLocked);
    // A dialog that fails still unlocks.
    mainScript().login = []() -> bool { throw std::runtime_error("x"); };
    // The error reaches the caller, and the flag is taken back on the way; otherwise the lock
    // command would do nothing from then on.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, w.lockExecute());
    QVERIFY(!ScreenLocked);
}

void TestMainWindow::exceptions()
{
    Session s;
    s.env.msgs().expect("打开DBF数据库发生错误，请安装更高版本的驱动程序(VFP)。");
    // Queued in the order in which the two messages come. The driver's message is replaced by a
    // text of its own, the other is shown under the general heading.
    s.env.msgs().expect("错误如下：\n\n表不存在");
    ApplicationExceptionHandler(DBaseDriverMessage);
    ApplicationExceptionHandler("表不存在");
    for (const Msg::Record &m : s.env.msgs().messages()) {
        QCOMPARE(m.caption, QStringLiteral("错误提示"));
        QCOMPARE(m.icon, Msg::Icon::Error);
    }
    QVERIFY(s.env.msgs().pending().isEmpty());
}

void TestMainWindow::hints()
{
    Session s;
    TfrmMain w;
    peek(w).LibraryHint() = "数据库文件：data\\vazudez.tiq";
    // The hint has a short and a long part with a bar between them; the status bar shows the part
    // behind the bar.
    QStatusTipEvent tip("打开|打开一个资源库文件");
    QCoreApplication::sendEvent(&w, &tip);
    QCOMPARE(w.statusPanel(1)->text(), QStringLiteral("打开一个资源库文件"));
    QCOMPARE(peek(w).Image()->toolTip(), peek(w).LibraryHint());
    // An empty tip is sent when the mouse leaves a command, and the bar then goes back to its idle
    // text.
    QStatusTipEvent none("");
    QCoreApplication::sendEvent(&w, &none);
    QCOMPARE(w.statusPanel(1)->text(), QStringLiteral("就绪"));
    // An action's tip is its caption without the hot-key mark.
    QVERIFY(w.action("Dictonary")->showStatusText(&w));
    QCOMPARE(w.statusPanel(1)->text(), QStringLiteral("数据字典..."));
    QVERIFY(w.action("DelRecord")->showStatusText(&w));
    QCOMPARE(w.statusPanel(1)->text(), QStringLiteral("删除记录..."));
    // A text from the browser goes before the hints: the same tip as at the start now leaves the
    // browser's text standing.
    peek(w).BrowserStatusText() = "完成";
    QCoreApplication::sendEvent(&w, &tip);
    QCOMPARE(w.statusPanel(1)->text(), QStringLiteral("完成"));
}

void TestMainWindow::visibility()
{
    Session s;
    QVERIFY(makeLibrary(s.library, {}));
    QVERIFY(Db::shared().open(Db::Target::library(s.library)));
    // The directory has share flag 0 and no rights, yet it appears as a group below, because
    // modules inside it are visible. It is not in the list of applications.
    addRow({"0", "A00001", "目录", "", "", 0, "", 1, ""});
    const int browseOnly = addRow({"A00001", "A00002", "私有浏览", "1", "t", 0, "", 1, ""});
    // Adding and deleting without browsing or updating is not enough to see a module.
    const int addDelete = addRow({"A00001", "A00003", "私有增删", "1", "t", 0, "", 2, ""});
    // Shared with everybody, but the user has a rights row of his own without browse and update.
    // That row goes before the share flag, so the module is hidden.
    const int denied = addRow({"A00001", "A00004", "共享拒绝", "1", "t", 1, "", 3, ""});
    addRow({"A00001", "A00005", "共享", "1", "t", 1, "", 4, ""});
    // Owned under another spelling of the user's name, so it is visible without any right; the
    // next row belongs to somebody else.
    addRow({"A00001", "A00006", "他的", "1", "t", 0, "ZHANG", 5, ""});
    addRow({"A00001", "A00007", "别人的", "1", "t", 0, "li", 6, ""});
    addRow({"A00001", "A00008", "空共享", "1", "t", QVariant(), "", 7, ""});
    // Rights: add, delete, browse, update, print, export.
    QVERIFY(UserFixture::addRights("zhang", browseOnly, {false, false, true, false, false, false}));
    QVERIFY(UserFixture::addRights("zhang", addDelete, {true, true, false, false, false, false}));
    QVERIFY(UserFixture::addRights("zhang", denied, {false, false, false, false, true, true}));
    Db::shared().close();

    s.user = "zhang";
    s.level = 3;
    TfrmMain w;
    w.FormActivate();
    QVERIFY(LoggedIn);
    QCOMPARE(SharedAppList, (QStringList{"私有浏览", "共享", "他的"}));
    QCOMPARE(headerCaptions(peek(w).mxOutlookBarPro()), QStringList{"目录"});
    QCOMPARE(buttonCaptions(peek(w).mxOutlookBarPro()->header(0)),
             (QStringList{"私有浏览", "共享", "他的"}));
    // Choosing icons is left to the administrator, so this user's menu is empty.
    QVERIFY(peek(w).IconMenu2()->actions().isEmpty());

    s.user = "admin";
    s.level = 0;
    // The same window logs in again with the values changed above and must rebuild everything. The
    // administrator sees seven modules: the eight rows without the directory.
    w.ReLoginExecute();
    QCOMPARE(SharedAppList.size(), 7);
    QVERIFY(!peek(w).IconMenu2()->actions().isEmpty());
}

void TestMainWindow::headers()
{
    Session s;
    QVERIFY(makeLibrary(s.library, {
                                       {"0", "A00001", "首个模块", "1", "t", 1, "", 1, ""},
                                       {"0", "A00002", "目录", "", "", 1, "", 2, ""},
                                       {"A00002", "A00003", "子目录", "", "", 1, "", 1, ""},
                                       {"A00003", "A00004", "子模块", "1", "t", 1, "", 1, ""},
                                       {"A00002", "A00005", "其后模块", "1", "t", 1, "", 2, ""},
                                   }));
    TfrmMain w;
    w.FormActivate();
    // The outlook bar is flat. A module that comes before the first directory gets the group 分组目录,
    // and a nested directory becomes a group of its own beside its parent.
    QCOMPARE(headerCaptions(peek(w).mxOutlookBarPro()),
             (QStringList{"分组目录", "目录", "子目录", "系统管理"}));
    QCOMPARE(buttonCaptions(peek(w).mxOutlookBarPro()->header(0)), QStringList{"首个模块"});
    QCOMPARE(buttonCaptions(peek(w).mxOutlookBarPro()->header(1)), QStringList());
    // Modules go into the group opened last: 其后模块 belongs to 目录 but follows the nested directory,
    // so it lands there and 目录 itself stays empty.
    QCOMPARE(buttonCaptions(peek(w).mxOutlookBarPro()->header(2)),
             (QStringList{"子模块", "其后模块"}));
    // Menus follow the tree: the nested directory under its parent.
    auto *dir = w.findChild<QMenu *>("MenuA00002");
    QVERIFY(dir);
    QVERIFY(dir->findChild<QMenu *>("MenuA00003"));
}

void TestMainWindow::robustness()
{
    Session s;
    // The third row carries the child code of the first, so following the codes downwards leads
    // from 甲 to 乙 to 丙 and back into 甲. The building must still end.
    QVERIFY(makeLibrary(s.library, {
                                       {"0", "A00001", "甲", "", "", 1, "", 1, ""},
                                       {"A00001", "A00002", "乙", "1", "t", 1, "", 1, ""},
                                       // leads back to 甲
                                       {"A00002", "A00001", "丙", "1", "t", 1, "", 1, ""},
                                       {"A00001", "A00003", "丁", "1", "t", QVariant(), "", 2,
                                        ""},
                                       {"0", "A00004", "戊", "1", "t", 1, "", 2, ""},
                                   }));
    // An ordinary user, because the administrator would see 丁 too, whose share flag is null.
    s.user = "zhang";
    s.level = 3;
    TfrmMain w;
    w.FormActivate();
    QVERIFY(LoggedIn);
    // The modules on the circle appear once, and 戊 behind it is still reached. The welcome text
    // shows that the opening went through to its end.
    QCOMPARE(SharedAppList, (QStringList{"乙", "丙", "戊"}));
    QCOMPARE(w.statusPanel(1)->text(), QStringLiteral("欢迎使用本系统!"));
}

void TestMainWindow::dataWindowItem()
{
    Session s;
    QVERIFY(makeLibrary(s.library, shopRows()));
    // The dictionary gives 商品资料 a code table, a value list and a statistics field; 库存查询
    // is a table window and gets no sub-menu.
    QVERIFY(Db::shared().open(Db::Target::library(s.library)));
    // The dictionary is keyed by the title of the module and not by its table spxx. The source
    // table named here is what brings the entry for the code table.
    QVERIFY(UserFixture::exec("insert into usys_dict (TableName, EField, FromTable, Range, "
                              "CountFlag) values (?,?,?,?,?)",
                              {"商品资料", "lbmc", "lb", "", 0}));
    // The list of values brings the entry 列表 and the count flag the entry 统计.
    QVERIFY(UserFixture::exec("insert into usys_dict (TableName, EField, FromTable, Range, "
                              "CountFlag) values (?,?,?,?,?)",
                              {"商品资料", "dw", "", "个,件,箱", 1}));
    Db::shared().close();
    TfrmMain w;
    w.FormActivate();
    auto *item = w.findChild<QAction *>("MenuA00002");
    QVERIFY(item);
    QVERIFY(item->menu());
    QStringList subs;
    for (const QAction *a : item->menu()->actions())
        subs << a->text();
    // The first two entries have the same text, the title of the module; the three that follow
    // come from the dictionary rows.
    QCOMPARE(subs, (QStringList{"商品资料", "商品资料", "商品资料代码表", "商品资料列表",
                                "商品资料统计"}));
    auto *table = w.findChild<QAction *>("MenuA00003");
    QVERIFY(table);
    QVERIFY(!table->menu());
}

void TestMainWindow::desktopShortcut()
{
    // A bare TestEnv instead of a Session, because Session sets "Link" and so keeps the window
    // from making the shortcut that is tested here.
    TestEnv env;
    const QString desktop = env.path("Desktop");
    // On Linux the desktop folder is looked up in this file, so the entry goes to a folder of the
    // test.
    QFile dirs(qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs");
    QVERIFY(QDir().mkpath(QFileInfo(dirs).absolutePath()));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write(QStringLiteral("XDG_DESKTOP_DIR=\"%1\"\n").arg(desktop).toUtf8());
    dirs.close();
    QVERIFY(CreateDesktopShortcut(SystemTitle, "/opt/shop/tiq2000"));
    QFile entry(desktop + "/" + SystemTitle + ".desktop");
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    // The program path stands in quotes, which keeps a path with blanks in one piece; the working
    // folder is the folder of the program.
    QVERIFY(text.contains("Exec=\"/opt/shop/tiq2000\""));
    QVERIFY(text.contains("Path=/opt/shop\n"));
    QVERIFY(text.contains("Name=" + SystemTitle + "\n"));
    QVERIFY(entry.permissions() & QFile::ExeOwner);
    // The first activation makes it once and remembers that.
    ProfileFile ini(env.path("ini\\tiq2000.ini"));
    // Keeps the activation below from opening a library, so that it is left with the shortcut.
    ini.writeBool("Control", "StartOpen", false);
    QVERIFY(QFile::remove(entry.fileName()));
    InstallMainScript();
    TfrmMain w;
    w.FormActivate();
    QVERIFY(QFileInfo::exists(entry.fileName()));
    QCOMPARE(ini.readString("Control", "Link", "?"), QStringLiteral("1"));
    QVERIFY(QFile::remove(entry.fileName()));
    // The entry was deleted by hand, and the remembered setting stops the window from bringing it
    // back.
    w.FormActivate();
    QVERIFY(!QFileInfo::exists(entry.fileName()));
}

void TestMainWindow::icons()
{
    Session s;
    QVERIFY(makeLibrary(s.library, shopRows()));
    TfrmMain w;
    w.FormActivate();
    // The second argument is the picture to use when nothing better is known: it comes back for a
    // title without a row and, next, for a row without a chosen icon.
    QCOMPARE(w.GetIconIndex("没有这行", 7), 7);
    QCOMPARE(w.GetIconIndex("库存查询", 4), 4);   // nothing chosen yet
    // A chosen icon persists and the next build shows it.
    OutlookButton *b = peek(w).mxOutlookBarPro()->header(0)->buttons().at(1);
    QCOMPARE(b->caption(), QStringLiteral("库存查询"));
    bool handled = false;
    // Opening the menu also notes which button was clicked. IconMenu2Click() gets just the number
    // of the picture and applies it to that button, so the order of the two calls matters.
    w.mxOutlookBarProContextPopup(b->header(), b, QPoint(10, 10), &handled);
    QVERIFY(handled);
    peek(w).IconMenu2()->hide();
    w.IconMenu2Click(12);
    QCOMPARE(b->imageIndex(), 12);
    QCOMPARE(count("select IconIndex from usys_system where AppTitle=?", {"库存查询"}), 12);
    // Builds the bar again from the table. The button is looked up anew afterwards, because the
    // old pointer belongs to the bar as it was before.
    w.BuildMenus();
    QCOMPARE(peek(w).mxOutlookBarPro()->header(0)->buttons().at(1)->imageIndex(), 12);
    QCOMPARE(w.GetIconIndex("库存查询", 4), 12);
    // Without the column the answer is 1.
    QVERIFY(UserFixture::exec("alter table usys_system drop column IconIndex"));
    QCOMPARE(w.GetIconIndex("库存查询", 4), 1);

    // Any group may take any group picture, so none carries a letter (which was drawn white
    // and named another group).
    QCOMPARE(peek(w).ImageList4().size(), 12);
    for (int i = 0; i < peek(w).ImageList4().size(); ++i) {
        const QImage image = peek(w).ImageList4().at(i).pixmap(32, 32).toImage();
        int white = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // A pixel counts as white when it is more than half opaque and even its darkest
                // channel is above 220. The bool adds 1 or 0.
                white += c.alpha() > 128 && qMin(c.red(), qMin(c.green(), c.blue())) > 220;
            }
        }
        QVERIFY2(white == 0, qPrintable(QString::number(i)));
    }
}

// The lists' pictures are drawn when first shown; they answer as icons made from a 32-pixel
// picture do: scaled down to the asked size and never up, greyed when disabled, the same
// picture from every copy of the icon.
void TestMainWindow::picturesAsIcons()
{
    // Counts the pixels that are more than half opaque, to tell a drawn picture from an empty one.
    const auto opaque = [](const QImage &image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y).alpha() > 128;
        return n;
    };
    for (const int list : {1, 2, 4, 7}) {
        const QList<QIcon> icons = MainImageList(list);
        QVERIFY(!icons.isEmpty());
        // Takes every seventh picture as a sample, which keeps the run short.
        for (int i = 0; i < icons.size(); i += 7) {
            const QIcon copy = icons.at(i);
            QVERIFY(!copy.isNull());
            QCOMPARE(copy.actualSize(QSize(16, 16)), QSize(16, 16));
            // Asked for 64 pixels, the icon answers 32, the size of its picture: it does not scale
            // up.
            QCOMPARE(copy.actualSize(QSize(64, 64)), QSize(32, 32));
            const QImage big = copy.pixmap(64, 64).toImage();
            QCOMPARE(big.size(), QSize(32, 32));
            QVERIFY2(opaque(big) > 200, qPrintable(QStringLiteral("%1/%2").arg(list).arg(i)));
            // The copy has been drawn by now; the icon it was taken from must give the same
            // pixels, whichever of the two was asked first.
            QCOMPARE(icons.at(i).pixmap(32, 32).toImage(), big);
            const QImage small = icons.at(i).pixmap(16, 16).toImage();
            QCOMPARE(small.size(), QSize(16, 16));
            // The same share as for the large picture: 50 of 256 pixels against 200 of 1024, about
            // a fifth.
            QVERIFY(opaque(small) > 50);
            QVERIFY(copy.pixmap(QSize(16, 16), QIcon::Disabled).toImage() != small);
        }
    }
}

void TestMainWindow::panes()
{
    Session s;
    QVERIFY(makeLibrary(s.library, shopRows()));
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.FormActivate();
    QCOMPARE(peek(w).Splitter1()->sizes().first(), 180);
    QVERIFY(peek(w).btnSize1()->isHidden());
    peek(w).Splitter1()->setSizes({250, 600});
    // QSplitter reports a drag by the user but not a call of setSizes(), so the handler is called
    // by hand.
    w.Splitter1Moved();
    // The button sits 2 pixels inside the edge of the pane: 250 gives 248.
    QCOMPARE(peek(w).btnSize()->x(), 248);
    w.btnSizeClick();
    // Closing takes the pane down to next to nothing and swaps the buttons: the one that closes
    // goes, the one that opens appears. The width of 250 is remembered for opening again.
    QVERIFY(peek(w).Splitter1()->sizes().first() <= 1);
    QVERIFY(peek(w).btnSize()->isHidden());
    QVERIFY(!peek(w).btnSize1()->isHidden());
    w.btnSize1Click();
    QCOMPARE(peek(w).Splitter1()->sizes().first(), 250);
    peek(w).Splitter1()->setSizes({9, 600});
    w.Splitter1Moved();
    w.btnSizeClick();
    // The narrow width is remembered as it is, but opening does not use it: a pane of 9 pixels
    // would be as good as closed, so it comes back with the 180 it started with.
    QCOMPARE(peek(w).ResourcePaneWidth(), 9);
    w.btnSize1Click();
    QCOMPARE(peek(w).Splitter1()->sizes().first(), 180);
    // The window list toggles the same way.
    w.ResourceListExecute();
    QVERIFY(peek(w).Splitter1()->sizes().first() <= 1);
    w.ResourceListExecute();
    QCOMPARE(peek(w).Splitter1()->sizes().first(), 180);
    // The pane's state is kept for the next start.
    w.btnSizeClick();
    s.env.msgs().expect("您确认要退出吗?", Msg::Yes);
    QVERIFY(w.close());
    QCOMPARE(s.ini().readString("Outlook", "visible", "?"), QStringLiteral("0"));
}

void TestMainWindow::treeButtonRebuildsAfterEdit()
{
    Session s;
    QVERIFY(makeLibrary(s.library, shopRows()));
    TfrmMain w;
    w.FormActivate();
    // Kept to tell by the pointer whether the menus were built anew or left alone.
    QMenuBar *built = peek(w).MainMenu1();
    w.btnTreeClick();
    // Both sides are cast to QWidget pointers because QCOMPARE wants the same type on each.
    QCOMPARE(peek(w).PaneStack()->currentWidget(), static_cast<QWidget *>(peek(w).TreeView1()));
    w.btnTreeClick();
    QCOMPARE(peek(w).PaneStack()->currentWidget(),
             static_cast<QWidget *>(peek(w).mxOutlookBarPro()));
    // Going to the tree and back without an edit costs no rebuild.
    QCOMPARE(peek(w).MainMenu1(), built);
    w.btnTreeClick();
    // Set by hand in place of a real edit. The way back to the bar must then build the menus from
    // the changed tree and clear the flag.
    peek(w).TreeEdited() = true;
    w.btnTreeClick();
    QVERIFY(peek(w).MainMenu1() != built);
    QVERIFY(!peek(w).TreeEdited());
    // The style menu sends the tree back and stores the style.
    w.Outlook1Click(9);
    QCOMPARE(peek(w).mxOutlookBarPro()->preset(), 9);
    QCOMPARE(s.ini().readInteger("Outlook", "style", -1), 9);
}

void TestMainWindow::systemGroup()
{
    Session s;
    TfrmMain w;
    // Works without an open library: the group holds the program's own commands and no modules.
    w.BuildSystemGroup();
    OutlookHeader *h = peek(w).mxOutlookBarPro()->headers().last();
    QCOMPARE(h->caption(), QStringLiteral("系统管理"));
    QVERIFY(!h->isOpen());
    // No reminder fields: the reminders button is left out.
    QCOMPARE(h->buttons().size(), 16);
    QCOMPARE(h->buttons().first()->caption(), QStringLiteral("用户管理"));
    QCOMPARE(h->buttons().first()->imageIndex(), 30);
    QCOMPARE(h->buttons().last()->caption(), QStringLiteral("退出应用"));
    // In server mode the group loses the button for logging in again, hence 15 instead of 16.
    IsSQLServer = true;
    w.BuildSystemGroup();
    // Fetched again after the call, since the group has been built anew and is once more the last
    // header.
    h = peek(w).mxOutlookBarPro()->headers().last();
    QCOMPARE(h->buttons().size(), 15);
    QVERIFY(!buttonCaptions(h).contains("重新登录"));

    // With reminder fields of a listed application: all 17 outside server mode.
    QVERIFY(makeLibrary(s.library, shopRows()));
    QVERIFY(Db::shared().open(Db::Target::library(s.library)));
    // Event 1 marks the field as one to be reminded of. It counts because its application is in
    // SharedAppList, which is filled by hand next, as nobody logs in here.
    QVERIFY(UserFixture::exec("insert into usys_dict (TableName, EField, Event) values (?,?,?)",
                              {"库存查询", "scrq", 1}));
    SharedAppList = QStringList{"库存查询"};
    IsSQLServer = false;
    w.BuildSystemGroup();
    h = peek(w).mxOutlookBarPro()->headers().last();
    QCOMPARE(h->buttons().size(), 17);
    // The reminders button goes to the front and moves 用户管理 to the second place.
    QCOMPARE(h->buttons().first()->caption(), QStringLiteral("事件提醒"));
    QCOMPARE(h->buttons().first()->imageIndex(), 18);
    IsSQLServer = true;
    w.BuildSystemGroup();
    // Both conditions together: 17 with the reminders, less the button for logging in again.
    QCOMPARE(peek(w).mxOutlookBarPro()->headers().last()->buttons().size(), 16);
}

// Also the entry point of the copies that OtherCopy starts, since they run this same program with
// the name of one slot.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
