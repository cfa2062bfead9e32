#include "stock/StockWindows.h"

void InstallStockWindows()
{
    // The loss and overflow, transfer and stock-taking windows register their show routines
    // here as they arrive.
}
