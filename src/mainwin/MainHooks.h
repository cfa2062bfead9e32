#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// The calls of the main window into work that lives elsewhere: one entry each. Entries for
// windows that do not exist yet do nothing; tests replace the modal ones (the login dialog,
// the exit window, the end of the program). reset() restores every default.
namespace MainHooks {

// Login dialog (also the unlock dialog while ScreenLocked); true when a user logged in.
extern std::function<bool()> login;
// The exit window of a library with a user; true when the user confirmed.
extern std::function<bool()> confirmExit;
// Later windows: reminders, home page, tip of the day; the server connection and the
// data-table tree of the main window (frmMain) by default.
// The reminders and the tip of the day show the registry's windows (core/WindowNames.h) when
// their subsystem filled them; at start-up an empty entry shows nothing.
extern std::function<void()> showReminders;
extern std::function<void()> requestHomePage;
extern std::function<void()> showTipOfTheDay;
extern std::function<bool()> connectServer;
extern std::function<void()> buildDataTableTree;
// Opens the start library again (the dispatcher, when it finds the connection closed).
extern std::function<void()> openStartLibrary;

void reset();

} // namespace MainHooks
