#pragma once

#include <QString>

// Login and environment state shared by every subsystem. It keeps the names the rest of the
// system uses; ResetGlobals() returns it to the state of a program that has just started.

struct TAppInfo {
    QString Title;            // the system title last confirmed in the settings dialog
    bool ExitPrompt = true;   // the "退出提示" choice
};

extern QString CurUserName;    // the logged-in uid, trimmed; preset from [Login] UserName
extern int CurUserLevel;       // 0 系统用户, 1 管理用户, 2 部门用户, 3 普通用户 (3: nobody in)
extern QString CurUserGroup;   // the user's department
extern bool LoggedIn;          // a library with a user, or a plain database, is open
extern bool ScreenLocked;      // the login dialog runs as the unlock dialog
extern QString AppDir;         // the program folder, with a trailing "/"
extern QString WindowsDir;     // stands for the Windows folder: the user's config folder
extern QString CurDBFileName;  // the library file as it was opened (a relative name stays so)
extern bool FullDesktop;       // false when an argument is "web" or "/web"
extern bool ClosingAllWindows; // the main window is closing all its child windows
extern TAppInfo AppInfo;

void ResetGlobals();
