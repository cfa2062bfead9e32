#include "mainwin/MainInstall.h"

#include "core/WindowNames.h"
#include "mainwin/Update.h"
#include "mainwin/main.h"

bool MainWindowExtension::connectServer() { return frmMain && frmMain->ConnectServer(); }

void MainWindowExtension::buildDataTableTree()
{
    if (frmMain)
        frmMain->BuildDataTableTree();
}

void MainWindowExtension::openStartLibrary()
{
    if (frmMain)
        frmMain->OpenStartLibrary();
}

void InstallMainWindows()
{
    AppServices::setWindow(WindowNames::CheckUpdate, [] { CheckUpdate(); });
}

void InstallMainWindow()
{
    AppServices::setMainExtension(std::make_unique<MainWindowExtension>());
    InstallMainWindows();
}
