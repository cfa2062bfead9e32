#include "grid/GridInstall.h"

#include "core/GridWindowApi.h"

void InstallGridWindow()
{
}
