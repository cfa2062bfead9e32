#include "core/ProgramMain.h"
#include "grid/GridInstall.h"
#include "mainwin/MainInstall.h"
#include "mainwin/main.h"
#include "mainwin/splash.h"
#include "pos/PosWindows.h"
#include "shop/ShopWindows.h"
#include "stock/StockWindows.h"

int main(int argc, char **argv)
{
    InstallGridWindow();
    InstallShopWindows();
    InstallPosWindows();
    InstallStockWindows();
    InstallMainWindow();
    ProgramParts parts;
    parts.createMainWindow = [] { return new TfrmMain; };
    parts.showSplash = ShowSplash;
    return ProgramMain(argc, argv, parts);
}
