/*
 * Holds the replaceable functions and installs their defaults through reset(). Defaults that need
 * the main window or the window registry look there only when called, so they can be set before
 * either is ready.
 */
#include "mainwin/MainHooks.h"

#include "core/AppServices.h"
#include "core/Login.h"
#include "core/WindowNames.h"
#include "mainwin/main.h"

namespace MainHooks {

std::function<bool()> login;
std::function<bool()> confirmExit;
std::function<void()> showReminders;
std::function<void()> requestHomePage;
std::function<void()> showTipOfTheDay;
std::function<bool()> connectServer;
std::function<void()> buildDataTableTree;
std::function<void()> openStartLibrary;

namespace {
// The names are read when the hook runs: this file's start-up may precede theirs.
void showFilled(const QString &name, const QString &caption)
{
    if (AppServices::hasWindow(name))
        AppServices::showWindow(name, caption);
}
} // namespace

void reset()
{
    login = [] { return ShowLoginDialog(); };
    // Left empty on purpose: calling an empty std::function throws, so a caller must test this one
    // first.
    confirmExit = nullptr;
    showReminders = [] { showFilled(WindowNames::ShowReminders, QStringLiteral("事件提醒")); };
    requestHomePage = [] {};
    showTipOfTheDay = [] { showFilled(WindowNames::ShowTipOfTheDay, QStringLiteral("每日一帖")); };
    connectServer = [] { return frmMain && frmMain->ConnectServer(); };
    buildDataTableTree = [] {
        if (frmMain)
            frmMain->BuildDataTableTree();
    };
    openStartLibrary = [] {
        if (frmMain)
            frmMain->OpenStartLibrary();
    };
}

namespace {
// Runs reset() during static initialisation. It must stay below the definitions above, because
// objects in one file are initialised in order and reset() assigns to them.
const bool initialised = (reset(), true);
}

} // namespace MainHooks
