/*
 * Registers one callback per shop window with AppServices, each under a key from WindowNames. The
 * names are the only link between the two sides, so a caller that goes through AppServices needs
 * none of the shop headers gathered here. Installing opens nothing: a show routine runs only when
 * its callback is called.
 */
#include "shop/ShopWindows.h"

#include "core/AppServices.h"
#include "core/WindowNames.h"
#include "shop/Init.h"
#include "shop/ReportDesign.h"
#include "shop/bfhf.h"
#include "shop/cgjh.h"
#include "shop/cgth.h"
#include "shop/ck.h"
#include "shop/ghsxx.h"
#include "shop/jxcsetup.h"
#include "shop/khxx.h"
#include "shop/lsth.h"
#include "shop/spxs.h"
#include "shop/spxxlist.h"
#include "shop/ygxx.h"

void InstallShopWindows()
{
    // Key and routine carry the same name on each of these lines. A mismatched pair would still
    // compile and open the wrong window.
    AppServices::setWindow(WindowNames::ShowWarehouseList, [] { ShowWarehouseList(); });
    AppServices::setWindow(WindowNames::ShowSupplierList, [] { ShowSupplierList(); });
    AppServices::setWindow(WindowNames::ShowEmployees, [] { ShowEmployees(); });
    AppServices::setWindow(WindowNames::ShowGoodsList, [] { ShowGoodsList(); });
    AppServices::setWindow(WindowNames::ShowCustomers, [] { ShowCustomers(); });
    AppServices::setWindow(WindowNames::ShowPurchaseEntry, [] { ShowPurchaseEntry(); });
    AppServices::setWindow(WindowNames::ShowPurchaseReturn, [] { ShowPurchaseReturn(); });
    AppServices::setWindow(WindowNames::ShowSalesEntry, [] { ShowSalesEntry(); });
    AppServices::setWindow(WindowNames::ShowSalesReturn, [] { ShowSalesReturn(); });
    AppServices::setWindow(WindowNames::ShowBackupRestore, [] { ShowBackupRestore(); });
    AppServices::setWindow(WindowNames::ShowInitialise, [] { ShowInitialise(); });
    AppServices::setWindow(WindowNames::ShowShopSettings, [] { ShowShopSettings(); });
    AppServices::setWindow(WindowNames::ShowReportDesign, [] { ShowReportDesign(); });
}
