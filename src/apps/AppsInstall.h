#pragma once

// Fills the grid window's data-form point and hooks, and the core's entries of this subsystem
// (application properties, the value-list editor); called once at start-up.
void InstallApps();
