#include "pos/PosWindows.h"

void InstallPosWindows()
{
    // The till, its returns and the member windows register their show routines here as they
    // arrive; until then the dispatcher says of their captions that the window is not installed.
}
