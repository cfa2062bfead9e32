#include "grid/GridInstall.h"

#include "core/GridWindowApi.h"
#include "grid/TJWizard.h"
#include "grid/dbgrid.h"

void InstallGridWindow()
{
    GridWindowService::setOpener(&OpenGridWindow);
    InstallGridFeatures();
    InstallStatWizard();
}
