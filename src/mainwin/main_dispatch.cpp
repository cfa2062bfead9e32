// The command dispatcher: every caption the menus, the bar and the page links hand over ends
// here, as a function of the system, a shop function or an application title.
#include "mainwin/main.h"

#include "core/AppServices.h"
#include "core/DataModule.h"
#include "core/Globals.h"
#include "core/GridWindowApi.h"
#include "core/LibraryFiles.h"
#include "core/ModuleState.h"
#include "core/Password.h"
#include "core/ProgramSettings.h"
#include "core/UserManger.h"
#include "core/WindowNames.h"
#include "mainwin/ModuleOpening.h"
#include "platform/db/Connection.h"
#include "platform/ui/Msg.h"

#include <QAction>
#include <QMenuBar>
#include <QToolBar>

namespace {

const QString NoRight = QStringLiteral("当前用户无权限操作,请与管理员联系！");
const QString LoginFirst = QStringLiteral("请先登录业务系统，再使用本功能模块！");

void error(const QString &text)
{
    Msg::show(text, QStringLiteral("系统提示"), Msg::Icon::Error, Msg::Ok);
}

void open(const QString &entry, const QString &caption)
{
    AppServices::showWindow(entry, caption);
}

} // namespace

// True means the caller must stop, and the user has already been told why. Callers therefore
// return on true without a message of their own.
bool TfrmMain::loginRequired()
{
    if (LoggedIn)
        return false;
    error(LoginFirst);
    return true;
}

// Resets what an earlier opening may have left in the shared state, so that the next command
// starts from defaults. Of the current application only the FormStyle part is named here;
// OpenShopModule sets Identity and Share itself.
void TfrmMain::clearOpeningState()
{
    CreatingDataWindow = false;
    ForceDefaultLayout = false;
    CurScreenFile.clear();
    SetCurrentApp(AppRecord(), AppPart::FormStyle);
    StatWizardMode = false;
}

// The tests run from top to bottom and the first match returns, so their order is part of the
// behaviour. A caption that matches nothing goes to openApplication at the end together with its
// kind. A new system function has to be placed before that call, and before the shop test if its
// caption could also be a shop's.
void TfrmMain::RunFunction(const QString &caption, const QString &kind)
{
    // 1. A plain database has no catalogue and no functions.
    if (NoSystemTables)
        return;
    // 2.
    if (caption == u"打开库文件" && !IsSQLServer) {
        // The open session is taken down in order: the user agrees, its windows close, then the
        // workspace is reset. A No, or a false from closeSessionWindows, ends the command before
        // ResetWorkspace and before OpenDB is triggered.
        if (LoggedIn) {
            if (Msg::show(QStringLiteral("当前库已经打开,确定先要关闭吗?"),
                          QStringLiteral("系统提示"), Msg::Icon::Question, Msg::Yes | Msg::No)
                != Msg::Yes)
                return;
            if (!closeSessionWindows())
                return;
            ResetWorkspace();
        }
        action(QStringLiteral("OpenDB"))->trigger();
        return;
    }
    // 3.
    if (!Db::shared().isOpen()) {
        // Without an open database the requested caption is not run, not even after a successful
        // connection; the user has to choose it again. On a server the login follows only if
        // connectServer succeeds, otherwise the start library is opened.
        error(LoginFirst);
        if (IsSQLServer) {
            if (AppServices::mainExtension().connectServer())
                ReLoginExecute();
        } else {
            AppServices::mainExtension().openStartLibrary();
        }
        return;
    }
    // 4.
    clearOpeningState();
    // Set only past the database check, so the early returns above leave the title of the previous
    // command in place.
    CurAppTitle = caption;

    // 5. The system's own functions.
    if (caption == u"MenuItem") {
        // Works as a switch: m_windowMenuShown decides the direction. Showing the window menu also
        // hides the bar's menu host.
        if (m_windowMenuShown) {
            showWindowMenu(false);
        } else {
            showWindowMenu(true);
            ActionMainMenuBarHost->setVisible(false);
        }
        return;
    }
    if (caption == u"Treeview") {
        ResourceListExecute();
        return;
    }
    if (caption == u"数据导出" || caption == u"数据导入")
        return;
    if (caption == u"系统备份") {
        // On a server the user is only pointed to PostgreSQL's own tools; BackupDatabase runs for
        // library files alone.
        if (IsSQLServer)
            Msg::show(QStringLiteral("请使用PostgreSQL的管理工具进行数据备份!"),
                      QStringLiteral("系统提示"), Msg::Icon::Information, Msg::Ok);
        else
            BackupDatabase();
        return;
    }
    if (caption == u"系统升级") {
        action(QStringLiteral("UpdateSystemDB"))->trigger();
        return;
    }
    if (caption == u"启动界面") {
        open(WindowNames::ShowSplashSettings, QStringLiteral("启动界面"));
        return;
    }
    if (caption == u"退出应用") {
        close();
        return;
    }
    if (caption == u"背景音乐") {
        try {
            // Closing is offered only when music is set and not stopped. For example, with a file
            // set and MusicStopped true, or with no file at all, the command opens the music
            // instead.
            const bool hasMusic = !iniRead(*ProgramIni2, Ini::Music, QString()).isEmpty();
            if (!MusicStopped && hasMusic)
                open(WindowNames::CloseMusic, QStringLiteral("关闭背景音乐"));
            else
                open(WindowNames::OpenBGMusic, QStringLiteral("播放背景音乐"));
        } catch (...) {
            // The music never stops the program.
        }
        return;
    }
    if (caption == u"设置音乐") {
        try {
            open(WindowNames::SetMusic, QStringLiteral("设置音乐"));
        } catch (...) {
        }
        return;
    }
    if (caption == u"数据字典") {
        // An open database does not yet mean a logged-in user, so LoggedIn is tested apart from
        // step 3. It comes before the level test, so a missing login gets its own message rather
        // than one about rights.
        if (loginRequired())
            return;
        if (CurUserLevel == 0)
            DictonaryExecute();
        else
            error(QStringLiteral("系统管理用户才可以维护数据字典！"));
        return;
    }
    if (caption == u"更改口令") {
        if (!loginRequired())
            ShowChangePasswordDialog(CurUserName);
        return;
    }
    if (caption == u"版本检查") {
        open(WindowNames::CheckUpdate, QStringLiteral("版本检查"));
        return;
    }
    if (caption == u"信息维护") {
        if (CurUserLevel == 0)
            ShowCodeListEditor();
        else
            error(QStringLiteral("信息维护才可以进行基本信息维护！"));
        return;
    }
    if (caption == u"事件提醒") {
        if (!loginRequired())
            open(WindowNames::ShowReminders, QStringLiteral("事件提醒"));
        return;
    }
    if (caption == u"在线用户") {
        if (!loginRequired())
            open(WindowNames::ShowOnlineUsers, QStringLiteral("在线用户"));
        return;
    }
    if (caption == u"操作日志") {
        open(WindowNames::ShowOperationLog, QStringLiteral("操作日志"));
        return;
    }
    if (caption == u"每日一帖") {
        open(WindowNames::ShowTipOfTheDay, QStringLiteral("每日一帖"));
        return;
    }
    if (caption == u"信息发布") {
        // The same compose dialog as the message window's "信息发布(&P)...".
        if (LoggedIn)
            open(WindowNames::ShowMessageCompose, QStringLiteral("信息发布"));
        else
            error(NoRight);
        return;
    }
    if (caption == u"历史消息") {
        if (LoggedIn)
            open(WindowNames::ShowMessageHistory, QStringLiteral("历史消息"));
        else
            error(NoRight);
        return;
    }

    // 6. Shop functions; a statistics request ("2") of the same caption is an application's.
    if (IsShopCaption(caption) && kind != u"2") {
        // Kind "2" passes this by even for a shop caption and, unless a test below matches,
        // reaches openApplication. With any other kind the shop wins.
        OpenShopModule(caption);
        return;
    }

    // 7.
    if (caption == u"用户管理") {
        if (loginRequired())
            return;
        if (CurUserLevel == 0)
            ShowUserManager();
        else
            error(NoRight);
        return;
    }
    if (caption == u"重新登录") {
        ReLoginExecute();
        return;
    }
    if (caption == u"系统设置") {
        if (!loginRequired())
            open(WindowNames::ShowSystemSettings, QStringLiteral("系统设置"));
        return;
    }
    if (caption == u"锁定应用") {
        if (!loginRequired())
            lockExecute();
        return;
    }
    if (caption == u"系统帮助") {
        open(WindowNames::ShowHelp, QStringLiteral("系统帮助"));
        return;
    }

    // 8.
    openApplication(caption, kind);
}

// Opens a shop function by its caption alone. The application record is set first, then the right
// is checked, and only then is anything run.
void TfrmMain::OpenShopModule(const QString &caption)
{
    // 1. Without its row the function carries no id and shares nothing. The row is the
    // caption's: a click on a shop node of the tree comes without CurAppTitle being set.
    const std::optional<AppRecord> app = FindAppRecord(caption, QStringLiteral("3"));
    // When no row is found, the default record is set rather than nothing, which keeps the
    // identity and share of an earlier application from carrying over.
    SetCurrentApp(app.value_or(AppRecord()), AppPart::Identity | AppPart::Share);
    // 4. whatever happens in between.
    struct ShareReset {
        // The destructor runs on every way out, including the refusal, the backup and an
        // exception. The Share part is thus in force only while this method runs; Identity is left
        // as set.
        ~ShareReset() { SetCurrentApp(AppRecord(), AppPart::Share); }
    } shareReset;
    // 2.
    if (!SharedAppList.contains(caption) && CurUserLevel != 0) {
        // Refused only when both fail: the caption is not in SharedAppList and the user's level is
        // not 0. A level 0 user passes without being listed.
        error(NoRight);
        return;
    }
    // 3.
    if (caption == ShopBackupCaption) {
        // The backup has no window entry to look up, so it is handled before ShopWindowFor, but
        // after the rights check, which applies to it as well.
        BackupToFolder();
        return;
    }
    // An empty entry means no window is known for the caption; the method then ends without
    // opening anything and without a message.
    const QString entry = ShopWindowFor(caption);
    if (!entry.isEmpty())
        open(entry, caption);
}
