#include "shop/ShopWindows.h"

#include "core/AppServices.h"

void InstallShopWindows()
{
}
