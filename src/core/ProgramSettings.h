#pragma once

#include "platform/settings/ProfileFile.h"

#include <QString>

// The keys of the program settings file "ini\tiq2000.ini" and of the shop's section of
// "ini\tiq.ini". Readers deliberately use different defaults for one key (the settings dialog
// proposes other values than the start-up assumes), so no default lives here: each call states
// its own, as listed beside the key.

struct IniKey {
    const char *section;
    const char *key;
};

namespace Ini {

// [Control]
inline constexpr IniKey Mutex{"Control", "Mutex"};             // main routine 0; settings 0
inline constexpr IniKey LoginCount{"Control", "LoginCount"};   // login 3; settings 3
inline constexpr IniKey UserCancel{"Control", "UserCancel"};   // login 0; settings 0
inline constexpr IniKey UserList{"Control", "UserList"};       // login 1; settings 1
inline constexpr IniKey ModifyPass{"Control", "modifypass"};   // settings 1
inline constexpr IniKey Event{"Control", "Event"};             // main window 1; reminders 1
inline constexpr IniKey Link{"Control", "Link"};               // main window 0
inline constexpr IniKey Address{"Control", "address"};         // main window 1; settings 1
inline constexpr IniKey WebOpen{"Control", "webOpen"};         // main window 1; settings 1
inline constexpr IniKey Favorites{"Control", "Favorites"};     // main window 0
inline constexpr IniKey StartOpen{"Control", "StartOpen"};     // main window 1
inline constexpr IniKey StartMusic{"Control", "StartMusic"};   // main window 1; settings 0
inline constexpr IniKey RepeatMusic{"Control", "RepeatMusic"}; // settings 0
inline constexpr IniKey Music{"Control", "music"};             // all ""
inline constexpr IniKey Tools{"Control", "tools"};             // main window (web desktop) 1
inline constexpr IniKey Menu{"Control", "menu"};               // main window 1; settings 1
inline constexpr IniKey InfoPlat{"Control", "InfoPlat"};       // main window "资源中心"
inline constexpr IniKey Exit{"Control", "Exit"};               // main window 1; settings 1
inline constexpr IniKey Navigator{"Control", "Navigator"};     // main window 0; settings 0
inline constexpr IniKey OutLookStyle{"Control", "OutLookStyle"}; // settings 1; navigator 0
inline constexpr IniKey Color{"Control", "color"};             // settings clBtnFace
inline constexpr IniKey Icon{"Control", "icon"};               // settings ""
inline constexpr IniKey AppTitle{"Control", "AppTitle"};       // no reader
inline constexpr IniKey Log{"Control", "log"};                 // log viewer 0

// [Login]
inline constexpr IniKey LoginUserName{"Login", "UserName"};    // login, main window "系统管理员"

// [Splash]
inline constexpr IniKey SplashDisplay{"Splash", "Display"};    // main routine 1; settings 1
inline constexpr IniKey SplashFileName{"Splash", "FileName"};  // main routine, settings ""
inline constexpr IniKey SplashWidth{"Splash", "Width"};        // main routine 344; settings 345
inline constexpr IniKey SplashHeight{"Splash", "Height"};      // main routine 233; settings 233
inline constexpr IniKey SplashUserName{"Splash", "UserName"};  // login 1; settings 1

// [Application]
inline constexpr IniKey BackgroundPict{"Application", "BackgroundPict"};   // all ""
inline constexpr IniKey BackgroundColor{"Application", "BackgroundColor"}; // clBtnFace
inline constexpr IniKey Help{"Application", "help"};           // help "岚拓用户手册.htm"
inline constexpr IniKey Everyday{"Application", "everyday"};   // main window 1; tip window 1

// [DATABASE]
inline constexpr IniKey ServerName{"DATABASE", "SERVERNAME"};     // both "127.0.0.1"
inline constexpr IniKey DatabaseName{"DATABASE", "DATABASENAME"}; // both "vazudez"
inline constexpr IniKey DbUserName{"DATABASE", "USERNAME"};       // both "sa"
inline constexpr IniKey DbPassword{"DATABASE", "PASSWORD"};       // server connection, scrambled
inline constexpr IniKey ServerId{"DATABASE", "ServerId"};         // connection dialog 0
inline constexpr IniKey Timeout{"DATABASE", "Timeout"};           // server connection 2 (1..15)
// The last connection was the server's: the program starts on it (a till restarted).
inline constexpr IniKey StartOnServer{"DATABASE", "StartOnServer"}; // false

// [download]
inline constexpr IniKey DownloadAddress{"download", "address"};   // "localhost"
inline constexpr IniKey DownloadPort{"download", "port"};         // "21"
inline constexpr IniKey DownloadUser{"download", "username"};     // "administrator"
inline constexpr IniKey DownloadPassword{"download", "password"}; // ""
inline constexpr IniKey DocDir{"download", "DOCDIR"};             // template download 0

// [Outlook]
inline constexpr IniKey OutlookStyle{"Outlook", "style"};      // navigator 0 (not applied)
inline constexpr IniKey OutlookVisible{"Outlook", "visible"};  // main window 1

// [Http]
inline constexpr IniKey HttpAddress{"Http", "Address"};        // web panel ""

// [OpenFile] RecentFile0 .. RecentFile19
inline constexpr const char *RecentFileSection = "OpenFile";
inline constexpr const char *RecentFilePrefix = "RecentFile";
inline constexpr int RecentFileCount = 20;

// [tiqlpxs]
inline constexpr IniKey SkinID{"tiqlpxs", "SkinID"};           // main window 1; >10 means 0

// [<application title>] GridColor: opening an application 0
inline constexpr const char *GridColorKey = "GridColor";

// "ini\tiq.ini" [jxc]
inline constexpr IniKey Jhgl{"jxc", "jhgl"};                   // purchase window 0
inline constexpr IniKey Thgl{"jxc", "thgl"};                   // purchase-return window 0

// The Delphi colour clBtnFace, as stored for colour keys.
inline constexpr int clBtnFace = -16777201;

} // namespace Ini

// "ini\tiq2000.ini" and "ini\tiq.ini" under the program folder. Each call opens its own object;
// every read and write goes to the file at once, so objects never disagree.
ProfileFile ProgramIni();
ProfileFile ShopIni();

// The settings folder "ini" under the program folder, made when it is missing. Answers why the
// program cannot go on when it can be neither found nor made (a read-only program folder),
// naming the folder; empty when it is there.
QString EnsureSettingsFolder();

inline QString iniRead(const ProfileFile &f, IniKey k, const QString &def)
{
    return f.readString(QString::fromLatin1(k.section), QString::fromLatin1(k.key), def);
}
inline int iniRead(const ProfileFile &f, IniKey k, int def)
{
    return f.readInteger(QString::fromLatin1(k.section), QString::fromLatin1(k.key), def);
}
inline bool iniReadBool(const ProfileFile &f, IniKey k, bool def)
{
    return f.readBool(QString::fromLatin1(k.section), QString::fromLatin1(k.key), def);
}
inline bool iniWrite(ProfileFile &f, IniKey k, const QString &value)
{
    return f.writeString(QString::fromLatin1(k.section), QString::fromLatin1(k.key), value);
}
inline bool iniWrite(ProfileFile &f, IniKey k, int value)
{
    return f.writeInteger(QString::fromLatin1(k.section), QString::fromLatin1(k.key), value);
}
inline bool iniWriteBool(ProfileFile &f, IniKey k, bool value)
{
    return f.writeBool(QString::fromLatin1(k.section), QString::fromLatin1(k.key), value);
}
