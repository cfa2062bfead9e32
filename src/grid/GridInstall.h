#pragma once

// Installs the grid window's opener (and the grid subsystem's other entries) in the core; the
// program calls it once at start-up, before the main window opens.
void InstallGridWindow();

// Registers the grid window's own features (detail pages, carry mode, running balance, the
// master/detail definitions); InstallGridWindow does, and tests after each reset.
void InstallGridFeatures();
