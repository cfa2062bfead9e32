#pragma once

#include "core/AppServices.h"

// The main window's own answers at its extension points: the server connection, the tree of the
// database's tables, the start library and the exit window are the window's work; login and the
// registry's windows stay as the core answers them.
class MainWindowExtension : public MainExtension
{
public:
    bool connectServer() override;
    // The exit window with its backup button.
    std::optional<bool> confirmExit() override;
    void buildDataTableTree() override;
    void openStartLibrary() override;
    void requestHomePage() override;
    // After a login: the reminders window only when it has a record to show.
    void showReminders() override;
};

// Fills the registry's entries of the main window's own windows (the update check ...);
// InstallMainWindow does it too, tests call it after AppServices::clear().
void InstallMainWindows();

// Registers the main window's extension in the core; the program calls it once at start-up,
// before the main window opens.
void InstallMainWindow();
