/*
 * Hands the program the functions that open the stock windows, so that code which knows a window
 * by its entry in WindowNames can open it without including that window's header.
 */
#include "stock/StockWindows.h"

#include "core/AppServices.h"
#include "core/WindowNames.h"
#include "stock/bsby.h"
#include "stock/ckdb.h"
#include "stock/cgcx.h"
#include "stock/dqkc.h"
#include "stock/kcbj.h"
#include "stock/kcpd.h"
#include "stock/spmxb.h"
#include "stock/spxsph.h"
#include "stock/spxstj.h"
#include "stock/wlzw.h"
#include "stock/xscx.h"
#include "stock/ywyxstj.h"
#include "stock/yyfx.h"

void InstallStockWindows()
{
    AppServices::setWindow(WindowNames::ShowCurrentStock, ShowCurrentStock);
    // The lambda makes the call without arguments here; default arguments are lost when a function
    // is passed by its name.
    AppServices::setWindow(WindowNames::ShowSupplierLedger, [] { ShowSupplierLedger(); });
    AppServices::setWindow(WindowNames::ShowCustomerLedger, [] { ShowCustomerLedger(); });
    AppServices::setWindow(WindowNames::ShowLossOverflowBill, ShowLossOverflowBill);
    AppServices::setWindow(WindowNames::ShowStockTransfer, ShowStockTransfer);
    AppServices::setWindow(WindowNames::ShowStocktake, ShowStocktake);
    AppServices::setWindow(WindowNames::ShowPurchaseQuery, ShowPurchaseQuery);
    AppServices::setWindow(WindowNames::ShowSalesQuery, ShowSalesQuery);
    // This entry is a reference that Tfrmdqkc itself gives out, so it is assigned directly and not
    // through AppServices.
    Tfrmdqkc::movementDetail() = ShowGoodsMovement;
    AppServices::setWindow(WindowNames::ShowBusinessAnalysis, ShowBusinessAnalysis);
    AppServices::setWindow(WindowNames::ShowSalespersonSales, ShowSalespersonSales);
    AppServices::setWindow(WindowNames::ShowGoodsSalesStats, ShowGoodsSalesStats);
    AppServices::setWindow(WindowNames::ShowGoodsSalesRanking, ShowGoodsSalesRanking);
    AppServices::setWindow(WindowNames::ShowStockAlarm, ShowStockAlarm);
}
