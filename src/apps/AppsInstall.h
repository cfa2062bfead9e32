#pragma once

// Fills the grid window's data-form point and hooks, and the core's entries of this subsystem
// (application properties, the value-list editor); called once at start-up.
void InstallApps();

// Fills the data form's entries of the query builder, the pickers and find and replace
// (InstallApps does; tests after DataFormHooks::reset()).
void InstallDataFormDialogs();
