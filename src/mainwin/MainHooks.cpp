#include "mainwin/MainHooks.h"

#include "core/Login.h"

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
    connectServer = [] { return false; };
    buildDataTableTree = [] {};
}

namespace {
const bool initialised = (reset(), true);
}

} // namespace MainHooks
