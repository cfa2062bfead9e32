#include "mainwin/MainHooks.h"

#include "core/Globals.h"
#include "core/Login.h"
#include "core/UserLogin.h"

#include <QCoreApplication>
#include <QDir>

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

// The log, the shared list and the dictionary lookups stand in until the catalogue work is in.
namespace MainCore {

void writeLog(const QString &, const QString &) {}
void setOnline()
{
    SetOnline();
}
void setOffline()
{
    SetOffline();
}
void loadSharedApps() {}
bool deleteFiles(const QString &folder)
{
    return QDir(folder).removeRecursively();
}
bool loadEventReminders()
{
    return false;
}
bool hasCodeTables(const QString &)
{
    return false;
}
bool hasValueLists(const QString &)
{
    return false;
}
bool countCountFields(const QString &)
{
    return false;
}
void readUserRights(const QString &user, const QVariant &appId, bool &browse, bool &update)
{
    // Unlike the other callers of the rights read, a shared application without a rights row
    // keeps the caller's values here.
    TAppRights rights;
    rights.browseRight = browse;
    rights.updateRight = update;
    ReadUserRights(user, appId, false, rights);
    browse = rights.browseRight;
    update = rights.updateRight;
}
QStringList &sharedAppList()
{
    static QStringList list;
    return list;
}

} // namespace MainCore
