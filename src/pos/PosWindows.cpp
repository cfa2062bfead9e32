/*
 * Connects the point-of-sale windows to the core by storing each Show function in AppServices
 * under its window name. Code that opens a window by that name therefore needs none of the headers
 * included here.
 */
#include "pos/PosWindows.h"

#include "core/AppServices.h"
#include "core/WindowNames.h"
#include "pos/hygl.h"
#include "pos/posth.h"
#include "pos/posxp.h"
#include "pos/posxs.h"
#include "pos/posxsqd.h"
#include "pos/spjg.h"

void InstallPosWindows()
{
    AppServices::setWindow(WindowNames::ShowPos, ShowPos);
    AppServices::setWindow(WindowNames::ShowPriceManagement, ShowPriceManagement);
    AppServices::setWindow(WindowNames::ShowMembers, ShowMembers);
    AppServices::setWindow(WindowNames::ShowPosReturn, ShowPosReturn);
    AppServices::setWindow(WindowNames::ShowPosQuery, ShowPosQuery);
    AppServices::setWindow(WindowNames::ShowReceiptReprint, ShowReceiptReprint);
}
