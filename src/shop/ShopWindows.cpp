#include "shop/ShopWindows.h"

#include "core/AppServices.h"
#include "shop/cgjh.h"
#include "shop/ck.h"
#include "shop/ghsxx.h"
#include "shop/ygxx.h"

void InstallShopWindows()
{
    AppServices::setWindow(QStringLiteral("ShowWarehouseList"), [] { ShowWarehouseList(); });
    AppServices::setWindow(QStringLiteral("ShowSupplierList"), [] { ShowSupplierList(); });
    AppServices::setWindow(QStringLiteral("ShowEmployees"), [] { ShowEmployees(); });
    AppServices::setWindow(QStringLiteral("ShowPurchaseEntry"), [] { ShowPurchaseEntry(); });
}
