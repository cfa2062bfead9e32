/*
 * Connects the main window and its dialogs to the core in two ways. MainWindowExtension answers
 * the core's extension calls, mostly by forwarding to frmMain, and InstallMainWindows stores a
 * callable under each window name in the AppServices registry. InstallMainWindow does both.
 * Whatever needs frmMain tests it at the time of the call, so registration does not depend on the
 * window existing.
 */
#include "mainwin/MainInstall.h"

#include "core/WindowNames.h"
#include "mainwin/AdminDialogs.h"
#include "mainwin/Event.h"
#include "mainwin/Log.h"
#include "mainwin/Message.h"
#include "mainwin/Online.h"
#include "mainwin/pubInform.h"
#include "mainwin/SysSet.h"
#include "mainwin/Update.h"
#include "mainwin/main.h"

// Without a main window the answer is false, the same as for a failed connection.
bool MainWindowExtension::connectServer() { return frmMain && frmMain->ConnectServer(); }

void MainWindowExtension::buildDataTableTree()
{
    if (frmMain)
        frmMain->BuildDataTableTree();
}

void MainWindowExtension::openStartLibrary()
{
    if (frmMain)
        frmMain->OpenStartLibrary();
}

std::optional<bool> MainWindowExtension::confirmExit() { return ConfirmExit(); }

void MainWindowExtension::requestHomePage()
{
    if (frmMain)
        frmMain->RequestHomePage();
}

void MainWindowExtension::showReminders() { ShowDueReminders(); }

void InstallMainWindows()
{
    AppServices::setWindow(WindowNames::CheckUpdate, [] { CheckUpdate(); });
    // An open main window handles the command itself; the direct call with 0 serves only when
    // there is none.
    AppServices::setWindow(WindowNames::ShowSystemSettings, [] {
        if (frmMain)
            frmMain->SystemSetExecute();
        else
            ShowSystemSettings(0);
    });
    AppServices::setWindow(WindowNames::ShowSplashSettings, [] { ShowSystemSettings(2); });
    AppServices::setWindow(WindowNames::ShowTipOfTheDay, [] { ShowTipOfTheDay(); });
    AppServices::setWindow(WindowNames::ShowMessageCompose, [] { ShowSendMessage(); });
    AppServices::setWindow(WindowNames::ShowMessageHistory, [] { ShowMessageInbox(true); });
    AppServices::setWindow(WindowNames::ShowOnlineUsers, [] { ShowOnlineUsers(); });
    AppServices::setWindow(WindowNames::ShowOperationLog, [] { ShowOperationLog(); });
    AppServices::setWindow(WindowNames::ShowReminders, [] { ShowReminders(); });
    // The main window's own commands behind the dispatcher's captions.
    const auto command = [](void (TfrmMain::*handler)()) {
        // The inner lambda copies the member pointer, since command's parameter is gone by the
        // time the entry runs. frmMain is read on each call, so the entry follows the current
        // window and does nothing while it is null.
        return [handler] {
            if (frmMain)
                (frmMain->*handler)();
        };
    };
    AppServices::setWindow(WindowNames::ShowHelp, command(&TfrmMain::HelpDocExecute));
    AppServices::setWindow(WindowNames::OpenBGMusic, command(&TfrmMain::OpenBGMusicExecute));
    AppServices::setWindow(WindowNames::CloseMusic, command(&TfrmMain::CloseMusicExecute));
    AppServices::setWindow(WindowNames::SetMusic, command(&TfrmMain::setMusicExecute));
}

void InstallMainWindow()
{
    // The unique_ptr hands ownership of the extension to AppServices, so nothing here has to keep
    // or delete it.
    AppServices::setMainExtension(std::make_unique<MainWindowExtension>());
    InstallMainWindows();
}
