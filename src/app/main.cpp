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

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    // Without TZ, glibc checks the zone file again for every local time it makes; import and
    // export turn thousands of stored dates into local times, so name the zone once.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    // ProgramMain shows what fails once the application object exists; what fails before it
    // can only be written out, but the program still ends by returning, never by an abort.
    try {
        InstallGridWindow();
        InstallApps();
        InstallShopWindows();
        InstallPosWindows();
        InstallStockWindows();
        InstallMainWindow();
        ProgramParts parts;
        parts.createMainWindow = [] {
            return new TfrmMain(nullptr, TfrmMain::Build::VisibleFirst);
        };
        parts.showSplash = ShowSplash;
        return ProgramMain(argc, argv, parts);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tiq2000: %s\n", e.what());
    } catch (...) {
        std::fputs("tiq2000: unknown error\n", stderr);
    }
    return 1;
}
