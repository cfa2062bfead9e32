#include "stock/StockWindows.h"

#include "core/AppServices.h"
#include "core/WindowNames.h"
#include "stock/dqkc.h"

void InstallStockWindows()
{
    AppServices::setWindow(WindowNames::ShowCurrentStock, ShowCurrentStock);
}
