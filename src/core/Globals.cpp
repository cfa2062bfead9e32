#include "core/Globals.h"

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

void ResetGlobals()
{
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
    AppInfo = TAppInfo();
    CurAppDeptField.clear();
}
