#pragma once

// Fills the core's window entries with the shop's show routines; the program calls it once at
// start-up, before the main window opens.
void InstallShopWindows();
