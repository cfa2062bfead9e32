// The session of the main window: the first activation, opening a library, login and re-login,
// locking, the reset to no database, closing, and the recent-files keys.
#include "mainwin/main.h"

#include "core/AppCatalog.h"
#include "core/AppServices.h"
#include "core/DataModule.h"
#include "core/DictLookup.h"
#include "core/Globals.h"
#include "core/GridWindowApi.h"
#include "core/LibraryFiles.h"
#include "core/Login.h"
#include "core/ProgramMain.h"
#include "core/ProgramSettings.h"
#include "core/SessionWindows.h"
#include "core/SystemTables.h"
#include "core/UserLogin.h"
#include "mainwin/MainLogic.h"
#include "mainwin/MusicPlayer.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/settings/AppPaths.h"
#include "platform/text/Clock.h"
#include "platform/ui/Msg.h"
#include "platform/ui/OutlookBar.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

namespace {

const QString OpenFailed = QStringLiteral("打开资源库文件失败!");

// Sets a flag for the length of a scope, whatever leaves it.
struct FlagScope {
    bool &flag;
    explicit FlagScope(bool &f) : flag(f) { flag = true; }
    ~FlagScope() { flag = false; }
};

template <typename F>
void ignoringErrors(F &&f)
{
    try {
        f();
    } catch (...) {
    }
}

} // namespace

void TfrmMain::FormActivate()
{
    if (m_activating)
        return;
    FlagScope busy(m_activating);
    ProfileFile &ini = *ProgramIni2;

    // 1. The desktop entry, once.
    if (!iniReadBool(ini, Ini::Link, false)) {
        CreateDesktopShortcut(SystemTitle, QCoreApplication::applicationFilePath());
        iniWriteBool(ini, Ini::Link, true);
    }
    // 2. The user's locale is left alone: the program keeps "yyyy-mm-dd".
    // 3.
    ShowAddressBar(iniReadBool(ini, Ini::Address, true));

    if (LoggedIn || InitialOpenDone)
        return;
    // The opening runs once, whatever its outcome: a library or server that fails to open
    // would otherwise be tried again at every activation, and each error box activates the
    // window anew.
    InitialOpenDone = true;

    // 4.
    QCoreApplication::processEvents();
    // The window has painted. What it keeps hidden comes once the login over it has painted
    // too, or where the opening needs it first.
    requestHiddenParts();
    if ((iniReadBool(ini, Ini::WebOpen, true) || !FullDesktop)
        && MdiClient->subWindowList().isEmpty()) {
        AppServices::mainExtension().requestHomePage();
        setToolVisible(ToolButton5, iniReadBool(ini, Ini::Favorites, false));
        if (iniReadBool(ini, Ini::Favorites, false) && !CoolBar2->isHidden()) {
            BuildFavoritesMenu(GetFavoritesFolder(), Favorites);
            LoadTypedURLs();
        }
    }

    // 5.
    CurUserLevel = 3;
    Timer1->stop();
    ConnectionReady = true;
    const bool startOpen = iniReadBool(ini, Ini::StartOpen, true);

    if ((IsSQLServer || IsOracle) && startOpen) {
        // 6. Server start.
        buildHiddenParts();
        if (IsSQLServer && !AppServices::mainExtension().connectServer())
            ConnectionReady = false;
        if (ConnectionReady) {
            NoSystemTables = TableMissing();
            LoggedIn = true;
            action(QStringLiteral("StatList"))->setVisible(true);
            action(QStringLiteral("SelectItem"))->setVisible(true);
            btnTree->setVisible(true);
            if (NoSystemTables) {
                ResourceListExecute();
                AppServices::mainExtension().buildDataTableTree();
                PaneStack->setCurrentWidget(TreeView2);
                btnTree->setVisible(false);
                mnuTree->setVisible(false);
                action(QStringLiteral("StatList"))->setVisible(false);
                action(QStringLiteral("SelectItem"))->setVisible(false);
                setEnabled(QStringLiteral("CreateLib"), false);
                setEnabled(QStringLiteral("CloseProject"), true);
            } else {
                ReLoginExecute();
            }
        }
    } else if (startOpen) {
        // 7. Library start.
        try {
            openStartupLibrary();
        } catch (const Db::Error &e) {
            ApplicationExceptionHandler(e.message());
        } catch (const std::exception &e) {
            ApplicationExceptionHandler(QString::fromUtf8(e.what()));
        }
    }

    // 8.
    if (IsSQLServer)
        CurDBFileName = QStringLiteral("vazudez");
    if (LoggedIn) {
        LibraryHint = QStringLiteral("数据库文件：") + CurDBFileName;
        m_panels[5]->setText(u' ' + WeekDayNames.value(Clock::today().dayOfWeek() % 7));
        MusicStopped = true;
        const QString music = iniRead(ini, Ini::Music, QString());
        if (!music.isEmpty() && QFileInfo(AppPaths::path(music)).isFile()) {
            ignoringErrors([&] {
                mediaPlayer()->setFile(AppPaths::path(music));
                mediaPlayer()->open();
                if (iniReadBool(ini, Ini::StartMusic, true)) {
                    mediaPlayer()->play();
                    MusicStopped = false;
                }
            });
        }
        btnTree->setVisible(false);
        mnuTree->setVisible(false);
        QCoreApplication::processEvents();
    }

    // 9.
    placeSizeButtons();

    // 10.
    buildHiddenParts();
    if (!LoggedIn) {
        ignoringErrors([] { LoadSharedApps(); });
        CurUserLevel = 3;
        if (!IsSQLServer) {
            Panel_DB->show();
            centrePanel(Panel_DB, 30);
        }
    }

    // 11. Tip of the day.
    if (iniReadBool(ini, Ini::Everyday, true) && LoggedIn) {
        QSqlQuery q(Db::sharedDb());
        if (q.exec(QStringLiteral("select * from usys_everyday"))) {
            const bool any = q.next();
            q.finish();
            if (any)
                AppServices::mainExtension().showTipOfTheDay();
        } else {
            iniWriteBool(ini, Ini::Everyday, false);
        }
    }
}

void TfrmMain::openStartupLibrary()
{
    const QString library = StartupLibrary(ProgramArguments(), AppDir);
    if (library.isEmpty()) {
        Msg::show(QStringLiteral("【data\\vazudez.tiq】数据库文件没有发现，请确认该文件是否存在!"),
                  QStringLiteral("系统提示"), Msg::Icon::Error, Msg::Ok);
        QuitProgram();
        return;
    }
    OpenLibrary(library);
}

void TfrmMain::OpenLibrary(const QString &FileName)
{
    // The windows of a session still open end while their library is the open one.
    if (!closeSessionWindows())
        return;
    if (Panel_DB)
        Panel_DB->hide();
    m_panels[1]->setText(QStringLiteral("正在连接系统，请稍等!"));
    Db::Connection &c = Db::shared();
    Table1->close();
    c.close();
    // Names relative to the program folder are found there, wherever the program was started.
    // An empty, damaged, read-only or foreign file is refused (and said) before anything is
    // written to it.
    const LibraryOpen opened = OpenLibraryFile(AppPaths::path(FileName));
    if (opened != LibraryOpen::Opened) {
        if (opened == LibraryOpen::Failed)
            Msg::show(OpenFailed, QStringLiteral("系统提示"), Msg::Icon::Error, Msg::Ok);
        m_panels[1]->setText(OpenFailed);
        return;
    }
    CurDBFileName = FileName;
    iniWriteBool(*ProgramIni2, Ini::StartOnServer, false);
    try {
        ReLoginExecute();
    } catch (...) {
        m_panels[1]->setText(OpenFailed);
        Msg::show(OpenFailed, QStringLiteral("系统提示"), Msg::Icon::Error, Msg::Ok);
        Table1->close();
        c.close();
        setWindowTitle(SystemTitle);
        return;
    }
    if (!c.isOpen())
        return;
    if (!LoggedIn)
        ignoringErrors([] { LoadSharedApps(); });
    showLibraryTitle(FileName);
}

void TfrmMain::showLibraryTitle(const QString &FileName)
{
    QString title;
    try {
        title = GetSystemTitle();
    } catch (...) {
        title = SystemTitle;
    }
    if (title.isEmpty()) {
        title = QFileInfo(AppPaths::fromWindows(FileName)).fileName();
        const qsizetype ext = title.indexOf(QLatin1String(".TIQ"), 0, Qt::CaseInsensitive);
        if (ext >= 0)
            title.remove(ext, 4);
    }
    setWindowTitle(title);
}

void TfrmMain::ReLoginExecute()
{
    // The leaving user's windows end first, asking about his edits while he is still logged
    // in (they write their 退出 rows in his name); a 取消 keeps him and his windows.
    if (!closeSessionWindows())
        return;
    // 1. (At the start the bar is not made yet: nothing to clear.)
    ScrollBox1->setVisible(false);
    if (mxOutlookBarPro)
        mxOutlookBarPro->clear();
    btnSize->setVisible(false);
    SharedAppList.clear();
    Timer2->stop();
    // 2. The previous user leaves.
    if (!action(QStringLiteral("CreateLib"))->isEnabled())
        SetOffline();
    // 3. The windows closed above.

    // 4.
    const bool loggedIn = AppServices::mainExtension().login();
    buildHiddenParts();
    if (loggedIn) {
        Table1->close();
        Table1->setDatabase(Db::shared());
        Table1->setTableName(QStringLiteral("usys_system"));
        Table1->open();
        Panel_wait_caption->setText(QStringLiteral("正在装入资源，请稍等..."));
        Panel_wait->show();
        centrePanel(Panel_wait, 0);
        QCoreApplication::processEvents();
        setEnabled(QStringLiteral("OpenDB"), true);
        PaneStack->setCurrentWidget(TreeView1);
        ignoringErrors([this] { BuildMenus(); });
        setEnabled(QStringLiteral("OpenDB"), false);
        btnSize->setVisible(true);

        LoggedIn = true;
        WriteLog(QStringLiteral("进入"), QString());
        SetOnline();

        Panel_wait->hide();
        setEnabled(QStringLiteral("OpenDB"), false);
        setEnabled(QStringLiteral("CreateLib"), false);
        setEnabled(QStringLiteral("CloseProject"), true);
        WorkspaceOpen = true;
        UpdateRecordActions();
        UpdateAdminActions();
        if (FullDesktop) {
            if (iniReadBool(*ProgramIni2, Ini::OutlookVisible, true))
                btnSize1Click();
            else
                btnSizeClick();
        }
        m_panels[1]->setText(QStringLiteral("欢迎使用本系统!"));
    } else {
        CurDBFileName.clear();
        ResetWorkspace();
        CurUserLevel = 3;
    }
    // 5.
    if (!LoggedIn)
        ignoringErrors([] { LoadSharedApps(); });
    // 6.
    if (FullDesktop) {
        ignoringErrors([this] {
            if (CurUserLevel == 0)
                BuildIconMenus();
            else
                ClearIconMenus();
        });
    }
    // 7.
    if (LoggedIn) {
        m_panels[2]->setText(QStringLiteral("     ") + CurUserName);
        if (iniReadBool(*ProgramIni2, Ini::Event, true) && LoadEventReminders())
            AppServices::mainExtension().showReminders();
    }
    ignoringErrors([this] { announceUnreadMessages(); });
    // 8.
    mnuTree->setVisible(false);
}

void TfrmMain::lockExecute()
{
    if (CurUserName.isEmpty())
        return;
    LockScreen();
}

void TfrmMain::ResetWorkspace()
{
    TreeView1->clear();
    TreeView2->clear();
    m_panels[2]->setText(QStringLiteral("     用户未登录"));
    LoggedIn = false;
    Timer1->stop();
    Timer2->stop();
    CurUserName.clear();
    btnSizeClick();
    mxOutlookBarPro->clear();
    SharedAppList.clear();
    ignoringErrors([] { LoadSharedApps(); });
    setEnabled(QStringLiteral("OpenDB"), !IsSQLServer);
    setEnabled(QStringLiteral("CreateLib"), true);
    setEnabled(QStringLiteral("CloseProject"), false);
    WorkspaceOpen = false;
    UpdateRecordActions();
    UpdateAdminActions();
    UpdateEditActions();
    // The two are disabled after the update: nobody is there to lock or log in again.
    setEnabled(QStringLiteral("lock"), false);
    setEnabled(QStringLiteral("ReLogin"), false);
    setWindowTitle(SystemTitle);
    // The closed library's unread messages are nobody's now.
    ignoringErrors([this] { announceUnreadMessages(); });
    ActionToolBar2->setVisible(false);
    ActionMainMenuBarHost->setVisible(true);
    showWindowMenu(false);
    CurUserLevel = 3;
}

bool TfrmMain::FormCloseQuery()
{
    MainClosing = false;
    // "退出提示" off: the window closes without asking.
    if (!AppInfo.ExitPrompt) {
        MainClosing = true;
        return true;
    }
    const bool libraryUser = !IsSQLServer && action(QStringLiteral("Backupdb"))->isEnabled();
    bool confirmed;
    const std::optional<bool> exitAnswer =
        libraryUser ? AppServices::mainExtension().confirmExit() : std::nullopt;
    if (exitAnswer) {
        confirmed = *exitAnswer;
    } else {
        confirmed = Msg::show(QStringLiteral("您确认要退出吗?"), QStringLiteral("退出提示 "),
                              Msg::Icon::Question, Msg::Yes | Msg::No)
                    == Msg::Yes;
    }
    MainClosing = confirmed;
    return confirmed;
}

void TfrmMain::FormClose()
{
    // 1.
    iniWriteBool(*ProgramIni2, Ini::OutlookVisible, !btnSize->isHidden());
    // A user of a library leaves the online list; a plain database has no users.
    const bool libraryUser = LoggedIn && WorkspaceOpen && !NoSystemTables;
    if (libraryUser)
        ignoringErrors([] { SetOffline(); });
    // Only an open resource library is compacted, never a loaded plain database.
    const bool compact = !IsSQLServer && libraryUser && Db::shared().kind() == Db::Kind::Library
                         && !CurDBFileName.isEmpty();
    // 2.
    ignoringErrors([this] {
        Table1->close();
        Db::shared().close();
        const QString temp = AppDir + QStringLiteral("temp");
        if (QFileInfo(temp).isDir())
            DeleteFiles(temp);
    });
    // 3.
    if (compact)
        CompactDatabase(CurDBFileName, LibraryPassword);
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery() || !closeSessionWindows()) {
        MainClosing = false;
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

bool TfrmMain::closeSessionWindows()
{
    // Each window closes as its own 关闭 closes it, while the library and the user are still
    // those it was opened with: its 退出 row and its layout go where they belong.
    if (!SessionWindows::closeAll())
        return false;
    ClosingAllWindows = true;
    CloseAllChildren();
    ClosingAllWindows = false;
    return true;
}

void TfrmMain::CloseAppExecute()
{
    close();
}

void TfrmMain::showWindowMenu(bool on)
{
    m_windowMenuShown = on;
    MainMenu1->setVisible(on);
}

// ---- recent files -------------------------------------------------------------------------------

void TfrmMain::LoadRecentFiles()
{
    QStringList existing;
    for (const QAction *a : RecentMenu->actions())
        existing << a->text();
    for (const QString &caption : RecentFileCaptions(*ProgramIni2, existing)) {
        // Opening the file comes with the data-source commands.
        RecentMenu->addAction(caption);
    }
}

void TfrmMain::SaveRecentFiles()
{
    QStringList captions;
    for (const QAction *a : RecentMenu->actions())
        captions << a->text();
    SaveRecentFileCaptions(*ProgramIni2, captions, AppDir);
}
