#pragma once

// Fills the core's window entries with the point-of-sale windows; the program calls it once at
// start-up, beside InstallShopWindows and before the main window opens.
void InstallPosWindows();
