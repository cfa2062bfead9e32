#pragma once

// Fills the grid window's data-form point with the data form; called once at start-up.
void InstallApps();
