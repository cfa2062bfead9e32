#include "mainwin/MainHooks.h"

#include "core/Login.h"
#include "mainwin/main.h"

namespace MainHooks {

std::function<bool()> login;
std::function<bool()> confirmExit;
std::function<void()> showReminders;
std::function<void()> requestHomePage;
std::function<void()> showTipOfTheDay;
std::function<bool()> connectServer;
std::function<void()> buildDataTableTree;

void reset()
{
    login = [] { return ShowLoginDialog(); };
    confirmExit = nullptr;
    showReminders = [] {};
    requestHomePage = [] {};
    showTipOfTheDay = [] {};
    connectServer = [] { return frmMain && frmMain->ConnectServer(); };
    buildDataTableTree = [] {
        if (frmMain)
            frmMain->BuildDataTableTree();
    };
}

namespace {
const bool initialised = (reset(), true);
}

} // namespace MainHooks
