#pragma once

// Fills the core's window entries with the stock windows (loss and overflow, transfers,
// stock-taking); the program calls it once at start-up, beside InstallShopWindows and before
// the main window opens.
void InstallStockWindows();
