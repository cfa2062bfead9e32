#include "stock/StockWindows.h"

#include "core/AppServices.h"
#include "core/WindowNames.h"
#include "stock/cgcx.h"
#include "stock/dqkc.h"
#include "stock/wlzw.h"
#include "stock/xscx.h"

void InstallStockWindows()
{
    AppServices::setWindow(WindowNames::ShowCurrentStock, ShowCurrentStock);
    AppServices::setWindow(WindowNames::ShowSupplierLedger, [] { ShowSupplierLedger(); });
    AppServices::setWindow(WindowNames::ShowCustomerLedger, [] { ShowCustomerLedger(); });
    AppServices::setWindow(WindowNames::ShowPurchaseQuery, ShowPurchaseQuery);
    AppServices::setWindow(WindowNames::ShowSalesQuery, ShowSalesQuery);
}
