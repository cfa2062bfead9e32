/*
 * Feeds module captions to the main window through RunFunction, menu items and outlook bar buttons
 * and checks which window, grid, statistics wizard, program or message results. A test prepares a
 * Session, makes its library, opens the main window and then reads the lists the session recorded,
 * such as shown for registered windows and opened for grid tables. Expected message boxes are
 * queued before the call that raises them. The module and login state is global, so tests also set
 * and read it directly, and the order of steps inside a test matters.
 */
#include "MainFixture.h"
#include "MainProbe.h"

#include "core/DataModule.h"
#include "core/ModuleState.h"
#include "mainwin/ModuleOpening.h"
#include "mainwin/MusicPlayer.h"
#include "platform/db/DataSet.h"
#include "platform/text/Clock.h"
#include "platform/ui/OutlookBar.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

using namespace MainFixture;

namespace {

// The names handed to fillRegistry so that an opening is recorded in Session::shown. Without that
// step an entry answers with the not-installed message that unfilledEntry expects.
QStringList allEntries()
{
    using namespace WindowNames;
    return {ShowPurchaseEntry,   ShowSalesEntry,        ShowWarehouseList,   ShowSupplierList,
            ShowEmployees,       ShowGoodsList,         ShowCustomers,       ShowPurchaseReturn,
            ShowSalesReturn,     ShowInitialise,        ShowReportDesign,    ShowBackupRestore,
            ShowShopSettings,    ShowPriceManagement,   ShowPos,             ShowPosQuery,
            ShowPosReturn,       ShowMembers,           ShowSupplierLedger,  ShowCustomerLedger,
            ShowCurrentStock,    ShowPurchaseQuery,     ShowSalesQuery,      ShowLossOverflowBill,
            ShowStocktake,       ShowStockTransfer,     ShowStockAlarm,      ShowBusinessAnalysis,
            ShowSalespersonSales, ShowGoodsSalesStats,  ShowGoodsSalesRanking,
            ShowSystemSettings,  ShowSplashSettings,    ShowTipOfTheDay,     ShowMessageCompose,
            ShowMessageHistory,  ShowOnlineUsers,       ShowOperationLog,    ShowReminders,
            OpenBGMusic,         CloseMusic,            SetMusic,            ShowHelp,
            CheckUpdate};
}

// Builds an action as the module menu would carry it: the caption is the text and the imageIndex
// property says what sort of item it is, for example 3 for a table module and 0 for a directory.
// The parent owns the action.
QAction *menuItem(QObject *parent, const QString &text, int image)
{
    auto *a = new QAction(text, parent);
    a->setProperty("imageIndex", image);
    return a;
}

} // namespace

// Qt Test runs the private slots in order of declaration and calls functions once for each row of
// functions_data, which it finds by name. The Session is local to a slot, so a test starts from
// its own library.
class TestDispatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shopCaptions();
    void functions_data();
    void functions();
    void systemFunctions();
    void unfilledEntry();
    void shopRights();
    void shopRowState();
    void preconditions();
    void openLibraryAnswerNo();
    void adminOnlyAndServerBackup();
    void menuItems();
    void filterOnOpening();
    void statisticsDepartment();
    void tableModules();
    void missingTitle();
    void sharedTitleWithoutLogin();
    void dataWindowPath();
    void rightsHelpers();
    void externalModules();
    void busyBar();
};

// Both the captions and the expected entries come from ShopCaptions and ShopWindowFor, so this
// checks that RunFunction follows the mapping, not the mapping itself. An empty entry means a
// caption that opens no window.
void TestDispatcher::shopCaptions()
{
    Session s;
    QVERIFY(s.makeLibrary());
    TfrmMain &w = s.open();
    s.fillRegistry(allEntries());
    // One of the captions runs the library backup, so a single success message is queued ahead of
    // the whole loop.
    s.env.msgs().expect("备份成功！");
    for (const QString &caption : ShopCaptions()) {
        s.shown.clear();
        w.RunFunction(caption, "3");
        const QString entry = ShopWindowFor(caption);
        QCOMPARE(s.shown, entry.isEmpty() ? QStringList() : QStringList{entry});
        // The share flag can be up while a window opens, as shopRowState shows, but must be down
        // again after each caption.
        QVERIFY(!CurAppShareFlag);
    }
    // The library backup lands in the backup folder.
    QCOMPARE(QDir(s.env.path("backup")).entryList(QDir::Files).size(), 1);
}

// An empty entry stands for a caption that opens no window. The kind matters as well as the
// caption: 系统设置 leads to the shop settings with 3 and to the system settings with 2.
void TestDispatcher::functions_data()
{
    using namespace WindowNames;
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("entry");
    QTest::newRow("log") << "操作日志" << "3" << ShowOperationLog;
    QTest::newRow("tip") << "每日一帖" << "3" << ShowTipOfTheDay;
    QTest::newRow("update") << "版本检查" << "3" << CheckUpdate;
    QTest::newRow("reminders") << "事件提醒" << "3" << ShowReminders;
    QTest::newRow("online") << "在线用户" << "3" << ShowOnlineUsers;
    QTest::newRow("publish") << "信息发布" << "3" << ShowMessageCompose;
    QTest::newRow("history") << "历史消息" << "3" << ShowMessageHistory;
    QTest::newRow("splash") << "启动界面" << "3" << ShowSplashSettings;
    QTest::newRow("set music") << "设置音乐" << "3" << SetMusic;
    QTest::newRow("music plays") << "背景音乐" << "3" << OpenBGMusic;
    QTest::newRow("help") << "系统帮助" << "3" << ShowHelp;
    QTest::newRow("settings, function row") << "系统设置" << "3" << ShowShopSettings;
    QTest::newRow("settings, statistics kind") << "系统设置" << "2" << ShowSystemSettings;
    QTest::newRow("staff are customers") << "人员管理" << "3" << ShowCustomers;
    QTest::newRow("postcodes") << "邮编大全" << "3" << "";
    QTest::newRow("export") << "数据导出" << "3" << "";
    QTest::newRow("import") << "数据导入" << "3" << "";
}

// Runs one caption on a fresh session. The title must be taken over even when no window belongs to
// the caption, as for 邮编大全, and no grid table may be opened.
void TestDispatcher::functions()
{
    QFETCH(QString, caption);
    QFETCH(QString, kind);
    QFETCH(QString, entry);
    Session s;
    QVERIFY(s.makeLibrary());
    TfrmMain &w = s.open();
    s.fillRegistry(allEntries());
    w.RunFunction(caption, kind);
    QCOMPARE(s.shown, entry.isEmpty() ? QStringList() : QStringList{entry});
    QCOMPARE(CurAppTitle, caption);
    QVERIFY(s.opened.isEmpty());
}

void TestDispatcher::systemFunctions()
{
    Session s;
    QVERIFY(s.makeLibrary());
    TfrmMain &w = s.open();
    // The window's own commands.
    const bool menuHidden = peek(w).MainMenu1()->isHidden();
    w.RunFunction("MenuItem", "3");
    QCOMPARE(peek(w).MainMenu1()->isHidden(), !menuHidden);
    w.RunFunction("MenuItem", "3");
    QCOMPARE(peek(w).MainMenu1()->isHidden(), menuHidden);
    QSignalSpy upgrade(w.action("UpdateSystemDB"), &QAction::triggered);
    s.env.msgs().expect("本数据库系统不需要进行升级！");
    w.RunFunction("系统升级", "3");
    QCOMPARE(upgrade.count(), 1);
    int logins = 0;
    // The scripted login returns the lock flag itself: it succeeds only if ScreenLocked was
    // already set when the login was asked for. The flag being down afterwards shows that the
    // successful login lifted the lock.
    mainScript().login = [&] {
        ++logins;
        return ScreenLocked;   // only the unlock succeeds here
    };
    w.RunFunction("锁定应用", "3");
    QCOMPARE(logins, 1);
    QVERIFY(!ScreenLocked);
    // The administrator's dictionary and value lists.
    int dictionary = 0;
    int codeLists = 0;
    AppServices::setDictionary([&] { ++dictionary; });
    AppServices::setCodeListEditor([&] {
        ++codeLists;
        return 1;
    });
    w.RunFunction("数据字典", "3");
    w.RunFunction("信息维护", "3");
    QCOMPARE(dictionary, 1);
    QCOMPARE(codeLists, 1);
    // The same editors from the 系统 menu's commands.
    int templates = 0;
    AppServices::setTemplateDefinition([&] { ++templates; });
    w.action("Dictonary")->trigger();
    w.action("Templet")->trigger();
    QCOMPARE(dictionary, 2);
    QCOMPARE(templates, 1);
    // The background music pauses while it plays.
    s.fillRegistry({WindowNames::CloseMusic, WindowNames::OpenBGMusic});
    // A configured file together with a cleared MusicStopped flag makes the music count as
    // playing. The caption that opened OpenBGMusic in functions then leads to CloseMusic.
    ProfileFile(s.env.path("ini\\tiq2000.ini")).writeString("Control", "music", "m.mp3");
    peek(w).MusicStopped() = false;
    w.RunFunction("背景音乐", "3");
    QCOMPARE(s.shown, QStringList{WindowNames::CloseMusic});
    // Leaving asks first.
    s.env.msgs().expect("您确认要退出吗?", Msg::No);
    // The window has to be shown first, since isVisible is false for a window never shown and
    // staying could not be told from leaving.
    w.show();
    w.RunFunction("退出应用", "3");
    QVERIFY(w.isVisible());
    QVERIFY(s.env.msgs().pending().isEmpty());
}

// Without fillRegistry no window is installed behind the entries. A shop caption and a system
// function both answer with a message that names the caption.
void TestDispatcher::unfilledEntry()
{
    Session s;
    QVERIFY(s.makeLibrary());
    TfrmMain &w = s.open();
    s.env.msgs().expect("“采购进货”窗口尚未安装，无法打开。");
    w.RunFunction("采购进货", "3");
    s.env.msgs().expect("“操作日志”窗口尚未安装，无法打开。");
    w.RunFunction("操作日志", "3");
    QVERIFY(s.env.msgs().pending().isEmpty());
}

void TestDispatcher::shopRights()
{
    // A user whose list lacks the function gets the rights message and no window, for a
    // window-less caption too; the administrator gets the window without a row.
    Session s;
    // User and level go into the session before the window is opened. After that the test changes
    // the global CurUserLevel instead.
    s.user = "zhang";
    s.level = 3;
    QVERIFY(s.makeLibrary());
    TfrmMain &w = s.open();
    s.fillRegistry(allEntries());
    QVERIFY(SharedAppList.contains("采购进货"));
    QVERIFY(!SharedAppList.contains("商品信息"));
    w.RunFunction("采购进货", "3");
    QCOMPARE(s.shown, QStringList{WindowNames::ShowPurchaseEntry});
    s.env.msgs().expect("当前用户无权限操作,请与管理员联系！");
    w.RunFunction("商品信息", "3");
    s.env.msgs().expect("当前用户无权限操作,请与管理员联系！");
    w.RunFunction("邮编大全", "3");
    QCOMPARE(s.shown.size(), 1);
    CurUserLevel = 0;
    w.RunFunction("商品信息", "3");
    QCOMPARE(s.shown.last(), WindowNames::ShowGoodsList);
    QVERIFY(s.env.msgs().pending().isEmpty());
}

// The windows are replaced by hooks that copy CurAppID and CurAppShareFlag at the moment of
// opening, because the flag is already reset when RunFunction returns.
void TestDispatcher::shopRowState()
{
    Session s;
    QVERIFY(s.makeLibrary());
    TfrmMain &w = s.open();
    QString idSeen;
    bool shareSeen = false;
    for (const QString &entry : {WindowNames::ShowPurchaseEntry, WindowNames::ShowMembers})
        AppServices::setWindow(entry, [&] {
            idSeen = CurAppID;
            shareSeen = CurAppShareFlag;
        });
    const QString id = QString::number(s.count("select id from usys_system where AppTitle=?",
                                               {"采购进货"}));
    w.RunFunction("采购进货", "3");
    QCOMPARE(idSeen, id);
    QVERIFY(shareSeen);
    QVERIFY(!CurAppShareFlag);
    // No (title, 3) row: no id and no sharing from another row.
    CurAppID = "99";
    w.RunFunction("会员管理", "3");
    QCOMPARE(idSeen, QString());
    QVERIFY(!shareSeen);
    // A shop node of the tree opens without setting the title: the caption's row still counts,
    // not the one of whatever title was current.
    CurAppTitle = QStringLiteral("会员管理");
    // With 会员管理 as the current title, a lookup by CurAppTitle would give an empty id, so getting
    // the id of 采购进货 proves that the argument is used.
    w.OpenShopModule(QStringLiteral("采购进货"));
    QCOMPARE(idSeen, id);
    QVERIFY(shareSeen);
}

void TestDispatcher::preconditions()
{
    Session s;
    QVERIFY(s.makeLibrary());
    TfrmMain &w = s.open();
    s.fillRegistry(allEntries());
    // A plain database: nothing, not even a message.
    NoSystemTables = true;
    w.RunFunction("操作日志", "3");
    w.RunFunction("采购进货", "3");
    QVERIFY(s.shown.isEmpty());
    NoSystemTables = false;
    // Login functions while nobody is logged in.
    LoggedIn = false;
    // Without a login the two captions are refused differently: 事件提醒 asks for a login, 信息发布
    // reports missing rights.
    s.env.msgs().expect("请先登录业务系统，再使用本功能模块！");
    w.RunFunction("事件提醒", "3");
    s.env.msgs().expect("当前用户无权限操作,请与管理员联系！");
    w.RunFunction("信息发布", "3");
    // Set again so that the login message below can only come from the closed connection.
    LoggedIn = true;
    // The connection closed: the message, then the start library again.
    int reopened = 0;
    mainScript().openStartLibrary = [&] { ++reopened; };
    Db::shared().close();
    s.env.msgs().expect("请先登录业务系统，再使用本功能模块！");
    w.RunFunction("操作日志", "3");
    QCOMPARE(reopened, 1);
    QVERIFY(s.shown.isEmpty());
    QVERIFY(s.env.msgs().pending().isEmpty());
}

void TestDispatcher::openLibraryAnswerNo()
{
    Session s;
    QVERIFY(s.makeLibrary());
    TfrmMain &w = s.open();
    QSignalSpy openDb(w.action("OpenDB"), &QAction::triggered);
    // Yes really triggers OpenDB, so its dialog is replaced by one that returns false. No library
    // opens then, and LoggedIn stays false after the workspace has closed.
    peek(w).OpenLibDialog() = [](auto &) { return false; };   // the open dialog, cancelled
    s.env.msgs().expect("当前库已经打开,确定先要关闭吗?", Msg::No);
    w.RunFunction("打开库文件", "3");
    QVERIFY(LoggedIn);
    QVERIFY(Db::shared().isOpen());
    QCOMPARE(CurUserName, QStringLiteral("admin"));
    QCOMPARE(openDb.count(), 0);
    // Yes closes the workspace and runs the open command.
    s.env.msgs().expect("当前库已经打开,确定先要关闭吗?", Msg::Yes);
    w.RunFunction("打开库文件", "3");
    QVERIFY(!LoggedIn);
    QCOMPARE(openDb.count(), 1);
}

void TestDispatcher::adminOnlyAndServerBackup()
{
    Session s;
    s.user = "zhang";
    s.level = 3;
    QVERIFY(s.makeLibrary());
    TfrmMain &w = s.open();
    s.env.msgs().expect("系统管理用户才可以维护数据字典！");
    w.RunFunction("数据字典", "3");
    s.env.msgs().expect("信息维护才可以进行基本信息维护！");
    w.RunFunction("信息维护", "3");
    s.env.msgs().expect("当前用户无权限操作,请与管理员联系！");
    w.RunFunction("用户管理", "3");
    // With this flag set the backup caption only points to the server's own tools. The missing
    // backup folder shows that no copy was begun, and the icon marks the message as information.
    IsSQLServer = true;
    s.env.msgs().expect("请使用PostgreSQL的管理工具进行数据备份!");
    w.RunFunction("系统备份", "3");
    QVERIFY(!QFileInfo::exists(s.env.path("backup")));
    QCOMPARE(s.env.msgs().messages().last().icon, Msg::Icon::Information);
    QVERIFY(s.env.msgs().pending().isEmpty());
}

void TestDispatcher::menuItems()
{
    Session s;
    QVERIFY(s.makeLibrary());
    TfrmMain &w = s.open();
    // The hot key the menu builder appended is no part of the title.
    w.MenuItemClick(menuItem(&w, "库存查询(&K)", 3));
    QCOMPARE(s.opened.size(), 1);
    // A record of an opening holds the table, the title and the filter, here kc, 库存查询 without its
    // hot key, and no filter.
    QCOMPARE(s.opened.first(), (QStringList{"kc", "库存查询", ""}));
    QCOMPARE(s.grid->fonts, 1);
    QCOMPARE(s.grid->columnsFor, QStringList{"库存查询"});
    QVERIFY(peek(w).WorkspaceOpen());
    s.grid.reset();
    // The data window's "统计" item: the statistics of its module.
    w.MenuItemClick(menuItem(&w, "商品资料统计", 5));
    QCOMPARE(s.wizard, QStringList{"商品资料"});
    // The clock has no work: it never ticks while the program is idle.
    QVERIFY(!peek(w).Timer1()->isActive());
    // "列表" and "代码表" items open nothing.
    w.MenuItemClick(menuItem(&w, "商品资料列表", 6));
    w.MenuItemClick(menuItem(&w, "商品资料代码表", 7));
    // The endings 列表 and 代码表 are cut off just as 统计 was, so the title is the plain module name
    // although nothing opened.
    QCOMPARE(CurAppTitle, QStringLiteral("商品资料"));
    QCOMPARE(s.opened.size(), 1);
    QCOMPARE(s.wizard.size(), 1);
    // A directory item opens nothing either.
    w.MenuItemClick(menuItem(&w, "商品管理", 0));
    QCOMPARE(s.opened.size(), 1);
}

// The seventh value of a module row is its filter template. UserName is replaced by the quoted
// login name and &Now by the date, and the finished text is the third part of the record in
// opened.
void TestDispatcher::filterOnOpening()
{
    Session s;
    s.user = "zhang";
    s.level = 3;
    QVERIFY(s.makeLibrary({{"0", "A00001", "我的商品", "1", "spxx", {}, "USERID=UserName"},
                           {"0", "A00002", "今日", "1", "spxx", {}, "rq=&Now"}}));
    TfrmMain &w = s.open();
    w.RunFunction("我的商品", "1");
    QCOMPARE(s.opened.last().at(2), QStringLiteral("USERID='zhang'"));
    s.grid.reset();
    // At level 1 the same module opens without the user filter. 今日 below is opened at this level
    // too and keeps its date filter, so the level does not lift every filter.
    CurUserLevel = 1;
    w.RunFunction("我的商品", "1");
    QCOMPARE(s.opened.last().at(2), QString());
    s.grid.reset();
    Clock::set(QDateTime(QDate(2026, 5, 1), QTime(8, 0)));
    w.RunFunction("今日", "1");
    QCOMPARE(s.opened.last().at(2), QStringLiteral("rq=2026-05-01"));
}

void TestDispatcher::statisticsDepartment()
{
    Session s;
    s.user = "zhang";
    s.level = 2;
    // The apostrophe tests the quoting: it has to be doubled in CurFilterSQL, giving bm='销售''部',
    // or the text would end in the middle of the name. The column bm is the eighth value of the
    // module row.
    s.group = "销售'部";
    QVERIFY(s.makeLibrary({{"0", "A00001", "商品资料", "0", "spxx", {}, {}, "bm"}}));
    TfrmMain &w = s.open();
    int rows = -1;
    // The hook runs a real query with CurFilterSQL at the moment the wizard is called, which
    // proves that the filter is valid SQL and finds its row.
    AppServices::setStatWizard([&](const QString &name) {
        s.wizard << name;
        QSqlQuery q(Db::sharedDb());
        if (q.exec("select count(*) from spxx where " + CurFilterSQL) && q.next())
            rows = q.value(0).toInt();
    });
    w.RunFunction("商品资料统计", "2");
    QCOMPARE(s.wizard, QStringList{"商品资料"});
    QCOMPARE(CurFilterSQL, QStringLiteral("bm='销售''部'"));
    QCOMPARE(rows, 1);
    // The administrator's statistics are not limited.
    CurUserLevel = 0;
    w.RunFunction("商品资料", "2");
    QCOMPARE(CurFilterSQL, QString());
}

void TestDispatcher::tableModules()
{
    Session s;
    QVERIFY(s.makeLibrary({{"0", "A00001", "库存查询", "1", "kc"},
                           {"0", "A00002", "求职", "1", "求职信息查询"},
                           {"0", "A00003", "商品资料", "0", "spxx"}}));
    TfrmMain &w = s.open();
    auto *bar = peek(w).mxOutlookBarPro();
    OutlookButton *button = nullptr;
    for (OutlookHeader *h : bar->headers())
        for (OutlookButton *b : h->buttons())
            if (b->caption() == "库存查询")
                button = b;
    QVERIFY(button);
    CurAppFlag = true;
    w.OutLookItemClick(button);
    QCOMPARE(s.grid->fonts, 1);
    // The navigator hands over the row's identity.
    const int id = s.count("select id from usys_system where AppTitle=?", {"库存查询"});
    QCOMPARE(CurAppID, QString::number(id));
    QCOMPARE(CurAppNumber, id);
    QVERIFY(!CurAppFlag);
    // The second click finds the window open: it is only shown again.
    w.OutLookItemClick(button);
    // The opening is requested again, so opened grows to 2, but fonts stays at 1 because the
    // existing window is not set up a second time.
    QCOMPARE(s.opened.size(), 2);
    QCOMPARE(s.grid->fonts, 1);
    QVERIFY(GridOpened);
    QVERIFY(!peek(w).OutlookClickBusy());
    QVERIFY(peek(w).Panel_wait()->isHidden());
    // A second table module meets the open window (the grid window refuses it).
    w.RunFunction("商品资料", "1");
    QCOMPARE(s.opened.last().at(0), QStringLiteral("spxx"));
    QCOMPARE(s.grid->fonts, 1);
    s.grid.reset();
    // The query module shows its base table.
    w.RunFunction("求职", "1");
    // The table 求职信息查询 loses its ending 查询 and the base table 求职信息 is opened.
    QCOMPARE(s.opened.last().at(0), QStringLiteral("求职信息"));
}

void TestDispatcher::missingTitle()
{
    Session s;
    QVERIFY(s.makeLibrary());
    TfrmMain &w = s.open();
    s.env.msgs().expect("程序不存在，或打开错误！");
    w.RunFunction("没有这个", "1");
    QVERIFY(s.opened.isEmpty());
    // A directory is no module of anybody's list.
    s.env.msgs().expect("当前用户无权限操作,请与管理员联系！");
    w.RunFunction("商品管理", "0");
    QVERIFY(s.opened.isEmpty());
    QVERIFY(s.env.msgs().pending().isEmpty());
}

void TestDispatcher::sharedTitleWithoutLogin()
{
    // Nobody logged in: a shared title only hands over its ids and its table, and opens nothing.
    Session s;
    QVERIFY(s.makeLibrary());
    TfrmMain &w = s.open();
    LoggedIn = false;
    SharedAppList = QStringList{"商品资料"};
    // A leftover value, so that spxx below can only come from the row of the shared title.
    CurAppFirstTable = "old";
    w.RunFunction("商品资料", "0");
    const int id = s.count("select id from usys_system where AppTitle=?", {"商品资料"});
    QCOMPARE(CurAppID, QString::number(id));
    QCOMPARE(CurAppNumber, id);
    QCOMPARE(CurAppFirstTable, QStringLiteral("spxx"));
    QVERIFY(s.opened.isEmpty());
    // A title outside the list is refused and takes nothing.
    s.env.msgs().expect("您无权访问该模块，请登录以后再使用本功能模块！");
    w.RunFunction("库存查询", "1");
    // Table and id still belong to 商品资料, so the refusal left the module state unchanged.
    QCOMPARE(CurAppFirstTable, QStringLiteral("spxx"));
    QCOMPARE(CurAppID, QString::number(id));
    QVERIFY(s.opened.isEmpty());
    QVERIFY(s.env.msgs().pending().isEmpty());
    LoggedIn = true;
}

void TestDispatcher::dataWindowPath()
{
    Session s;
    QVERIFY(s.makeLibrary());
    TfrmMain &w = s.open();
    const int logs = s.count("select count(*) from usys_log");
    // A window of the title already open comes to the front; nothing is entered.
    auto *child = new QWidget;
    child->setWindowTitle("商品资料");
    QMdiSubWindow *sub = w.mdiArea()->addSubWindow(child);
    sub->setWindowTitle("商品资料");
    w.RunFunction("商品资料", "0");
    QCOMPARE(s.count("select count(*) from usys_log"), logs);
    // Removes the window together with its child, since otherwise the next call would find the
    // title open again.
    delete sub;
    // Otherwise the module is entered.
    peek(w).OpenAsGrid() = false;
    w.RunFunction("商品资料", "0");
    QVERIFY(s.opened.isEmpty());
    QCOMPARE(s.count("select count(*) from usys_log where 类型=? and 应用名称=?",
                     {"进入", "商品资料"}),
             1);
    const int id = s.count("select id from usys_system where AppTitle=?", {"商品资料"});
    QCOMPARE(CurAppID, QString::number(id));
    QCOMPARE(CurAppNumber, id);
    QCOMPARE(CurAppFirstTable, QStringLiteral("spxx"));
    QCOMPARE(CurAppPageCount, 1);
    // The layout file is named after the module id, so id 7 gives Dyna7.dat.
    QCOMPARE(CurLayoutFileName, QStringLiteral("Dyna%1.dat").arg(id));
    QVERIFY(w.action("WindowDesign")->isEnabled());
    QVERIFY(peek(w).Panel_wait()->isHidden());
    // A data window without a table.
    s.env.msgs().expect("程序不存在，或打开错误！");
    peek(w).CurModule() = *FindAppRecord("空窗口");
    CurAppTitle = "空窗口";
    // The module record and title are set by hand because CreateDataWindow is called directly,
    // without RunFunction. It returns true even though the message was raised.
    QVERIFY(w.CreateDataWindow());
    QVERIFY(s.env.msgs().pending().isEmpty());
}

void TestDispatcher::rightsHelpers()
{
    Session s;
    s.user = "zhang";
    s.level = 3;
    // The ninth value holds the grouping fields, one to a line, and the eleventh the owner. Four
    // fields are given, one more than the three that are read back.
    QVERIFY(s.makeLibrary({{"0", "A00001", "商品资料", "0", "spxx", {}, {}, {}, "lb\r\nbm\r\ncd\r\nxx"},
                           {"0", "A00002", "我的", "0", "spxx", {}, {}, {}, {}, 0, "zhang"},
                           {"0", "A00003", "库存", "1", "kc"}}));
    TfrmMain &w = s.open();
    // The grouping fields go to the module's section, as many as there are (three at most).
    peek(w).CurModule() = *FindAppRecord("商品资料");
    CurAppTitle = "商品资料";
    w.ApplyGroupFields();
    // The first field has a key without a number and the next ones count from 1.
    ProfileFile tiq(s.env.path("ini\\tiq.ini"));
    QCOMPARE(tiq.readString("商品资料", "ClassField", ""), QStringLiteral("lb"));
    QCOMPARE(tiq.readString("商品资料", "ClassField1", ""), QStringLiteral("bm"));
    QCOMPARE(tiq.readString("商品资料", "ClassField2", ""), QStringLiteral("cd"));
    // The owner may update.
    CurAppTitle = "我的";
    QVERIFY(w.CanUpdateCurrentApp());
    QVERIFY(peek(w).IsCurrentAppOwner());
    // A rights row without the update right decided: no update.
    const int id = s.count("select id from usys_system where AppTitle=?", {"库存"});
    // The row grants browsing and leaves the update right unset, which is enough to decide against
    // updating.
    QVERIFY(UserFixture::exec("insert into usys_displist (Appid, UserID, browseRight) "
                              "values (?, ?, ?)",
                              {id, "zhang", 1}));
    CurAppTitle = "库存";
    CurAppNumber = id;
    QVERIFY(!w.CanUpdateCurrentApp());
    QVERIFY(!peek(w).IsCurrentAppOwner());
}

void TestDispatcher::externalModules()
{
    Session s;
    QVERIFY(s.makeLibrary());
    QDir().mkpath(s.env.path("tools"));
    QFile program(s.env.path("tools\\calc.sh"));
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\n");
    program.close();
    // A newly written file normally has no execute bit, and without it the script could not be run
    // as a program.
    program.setPermissions(program.permissions() | QFileDevice::ExeOwner);
    QDir().mkpath(s.env.path("music"));
    QFile song(s.env.path("music\\song.mp3"));
    QVERIFY(song.open(QIODevice::WriteOnly));
    song.close();
    TfrmMain &w = s.open();
    // A web address goes whole to the browser.
    w.MenuItemClick(menuItem(&w, "网站", 8));
    QCOMPARE(s.urls.size(), 1);
    QCOMPARE(s.urls.first().toString(), QUrl::fromUserInput("http://shop.example/a b?x=1")
                                            .toString());
    // The program starts in its folder, once while it runs.
    w.RunFunction("计算器", "2");
    // An entry of started holds the program and its working folder, which is the folder the
    // program lies in.
    QCOMPARE(s.started, (QList<QStringList>{{s.env.path("tools\\calc.sh"),
                                             s.env.path("tools")}}));
    QCOMPARE(CurAppExeFileName, QStringLiteral("calc.sh"));
    w.MenuItemClick(menuItem(&w, "计算器", 10));
    QCOMPARE(s.started.size(), 1);
    // A sound plays in the window's player; no window, nothing handed to the desktop.
    peek(w).SoundPaused() = true;
    w.MenuItemClick(menuItem(&w, "音乐", 10));
    QCOMPARE(w.mediaPlayer()->file(), s.env.path("music\\song.mp3"));
    QVERIFY(!peek(w).SoundPaused());
    QCOMPARE(s.urls.size(), 1);
    QVERIFY(s.opened.isEmpty());
    QVERIFY(w.mdiArea()->subWindowList().isEmpty());
}

void TestDispatcher::busyBar()
{
    Session s;
    QVERIFY(s.makeLibrary());
    TfrmMain &w = s.open();
    OutlookButton *button = nullptr;
    for (OutlookHeader *h : peek(w).mxOutlookBarPro()->headers())
        for (OutlookButton *b : h->buttons())
            if (b->caption() == "库存查询")
                button = b;
    QVERIFY(button);
    // Plays the part of a click still being handled. The click that follows is dropped and not
    // kept for later, so the count is exactly 1 after the next one.
    peek(w).OutlookClickBusy() = true;
    w.OutLookItemClick(button);
    QVERIFY(s.opened.isEmpty());
    peek(w).OutlookClickBusy() = false;
    w.OutLookItemClick(button);
    QCOMPARE(s.opened.size(), 1);
    QVERIFY(!peek(w).OutlookClickBusy());
}

// Supplies main with a QApplication, which the widgets need. The class is declared in this source
// file, so its generated moc code has to be included here.
QTEST_MAIN(TestDispatcher)
#include "tst_dispatcher.moc"
