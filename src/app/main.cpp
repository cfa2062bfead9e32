#include "apps/AppsInstall.h"
#include "core/ProgramMain.h"
#include "grid/GridInstall.h"
#include "mainwin/MainInstall.h"
#include "mainwin/main.h"
#include "mainwin/splash.h"
#include "pos/PosWindows.h"
#include "shop/ShopWindows.h"
#include "stock/StockWindows.h"

#include <QtGlobal>

int main(int argc, char **argv)
{
    // Without TZ, glibc checks the zone file again for every local time it makes; import and
    // export turn thousands of stored dates into local times, so name the zone once.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    InstallGridWindow();
    InstallApps();
    InstallShopWindows();
    InstallPosWindows();
    InstallStockWindows();
    InstallMainWindow();
    ProgramParts parts;
    parts.createMainWindow = [] { return new TfrmMain(nullptr, TfrmMain::Build::VisibleFirst); };
    parts.showSplash = ShowSplash;
    return ProgramMain(argc, argv, parts);
}
