#pragma once

#include "core/AppServices.h"

// The main window's own answers at its extension points: the server connection, the tree of the
// database's tables and the start library are the window's work; login, the exit window and the
// registry's windows stay as the core answers them.
class MainWindowExtension : public MainExtension
{
public:
    bool connectServer() override;
    void buildDataTableTree() override;
    void openStartLibrary() override;
};

// Registers the main window's extension in the core; the program calls it once at start-up,
// before the main window opens.
void InstallMainWindow();
