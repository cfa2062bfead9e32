#include "mainwin/MainHooks.h"

#include <QCoreApplication>
#include <QDir>

namespace MainHooks {

std::function<bool()> login;
std::function<void()> quit;
std::function<bool()> confirmExit;
std::function<void()> showReminders;
std::function<void()> requestHomePage;
std::function<void()> showTipOfTheDay;
std::function<bool()> connectServer;
std::function<void()> buildDataTableTree;

void reset()
{
    // No login dialog in this build yet: nobody logs in.
    login = [] { return false; };
    quit = [] { QCoreApplication::exit(0); };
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

// Stand-ins until the operation log, the online list and the catalogue routines are built.
namespace MainCore {

void writeLog(const QString &, const QString &) {}
void setOnline() {}
void setOffline() {}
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
void readUserRights(const QString &, const QVariant &, bool &, bool &) {}
QStringList &sharedAppList()
{
    static QStringList list;
    return list;
}

} // namespace MainCore
