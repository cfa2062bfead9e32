/*
 * Defines the process-wide login, environment and current-application state and returns it to its
 * start-up values on request. ResetGlobals first forgets the online session, then reassigns the
 * variables defined here, and last runs the callbacks that other subsystems handed to
 * RegisterStateReset, in the order they were registered.
 */
#include "core/Globals.h"

#include "core/UserLogin.h"

#include <QList>

namespace {
// The list is a function-local static, built on first use, so a registration made while another
// unit's static objects are being initialised still finds it constructed.
QList<void (*)()> &stateResets()
{
    static QList<void (*)()> resets;
    return resets;
}
} // namespace

QString CurUserName;
int CurUserLevel = 3;
QString CurUserGroup;
bool LoggedIn = false;
bool ScreenLocked = false;
QString AppDir;
QString WindowsDir;
QString CurDBFileName;
bool FullDesktop = true;
bool ClosingAllWindows = false;
TAppInfo AppInfo;
QString CurAppDeptField;
QString CurAppTitle;
QString CurAppID;
int CurAppNumber = 0;
QString CurAppFirstTable;
QString CurAppFieldList;
QString CurAppFilter;
QString CurAppFilterText;
bool CurAppFlag = false;
QString CurAppDDLSQL;
QString CurAppDDLHint;
QString CurAppQueryField;
bool CurAppQueryMode = false;
bool CurAppUpdateMode = false;
QString CurRecordHints;
QString CurAppRecordHints;
QString CurAppGroupHints;
QString CurAppReportTitle;
int CurAppPageCount = 0;
QString CurAppPageCaption;
QString CurAppPageField;
QString CurAppExeFileName;
QString CurAppOwner;
QString CurAppDatabaseAlias;
QString CurAppCreatePerson;
QString CurAppCreateDate;
QString CurAppDescription;
QString CurAppDeptFieldName;
bool CurAppShareFlag = false;
bool CurAppExtTable = false;
bool CurAppShortCut = false;
int CurAppFormStyle = 0;
QStringList SharedAppList;
QString CurFilterSQL;
bool CurFieldReadOnly = false;
bool CurFieldChooseGrid = false;
QString CodeTableName;
bool ShowNodeCounts = false;
quint8 CurGroupYMD = 0;
QString PictureFileName;

// The start values stand twice, in the definitions above and here; a variable added or given
// another default must change in both places, or its old value survives a reset.
void ResetGlobals()
{
    ForgetOnlineSession();
    CurUserName.clear();
    CurUserLevel = 3;
    CurUserGroup.clear();
    LoggedIn = false;
    ScreenLocked = false;
    AppDir.clear();
    WindowsDir.clear();
    CurDBFileName.clear();
    FullDesktop = true;
    ClosingAllWindows = false;
    // A whole new object also brings ExitPrompt back to true; clearing only the title would keep a
    // false left from before.
    AppInfo = TAppInfo();
    CurAppDeptField.clear();
    CurAppTitle.clear();
    CurAppID.clear();
    CurAppNumber = 0;
    CurAppFirstTable.clear();
    CurAppFieldList.clear();
    CurAppFilter.clear();
    CurAppFilterText.clear();
    CurAppFlag = false;
    CurAppDDLSQL.clear();
    CurAppDDLHint.clear();
    CurAppQueryField.clear();
    CurAppQueryMode = false;
    CurAppUpdateMode = false;
    CurRecordHints.clear();
    CurAppRecordHints.clear();
    CurAppGroupHints.clear();
    CurAppReportTitle.clear();
    CurAppPageCount = 0;
    CurAppPageCaption.clear();
    CurAppPageField.clear();
    CurAppExeFileName.clear();
    CurAppOwner.clear();
    CurAppDatabaseAlias.clear();
    CurAppCreatePerson.clear();
    CurAppCreateDate.clear();
    CurAppDescription.clear();
    CurAppDeptFieldName.clear();
    CurAppShareFlag = false;
    CurAppExtTable = false;
    CurAppShortCut = false;
    CurAppFormStyle = 0;
    SharedAppList.clear();
    CurFilterSQL.clear();
    CurFieldReadOnly = false;
    CurFieldChooseGrid = false;
    CodeTableName.clear();
    ShowNodeCounts = false;
    CurGroupYMD = 0;
    PictureFileName.clear();
    // Callbacks run after the assignments, so they see the start values. They must not register a
    // new callback: appending could invalidate the iterators of this loop.
    for (void (*reset)() : stateResets())
        reset();
}

void RegisterStateReset(void (*reset)())
{
    // Compared by function address, so registering the same function twice still runs it once per
    // reset. The pointer is later called unchecked and must not be null.
    if (!stateResets().contains(reset))
        stateResets().append(reset);
}
