#pragma once

#include <QString>

// The part of the current-application state that the module openers clear at the start of every
// opening and that the grid window and the data form read (the CurApp* values are in Globals.h,
// StatWizardMode in GridWindowApi.h).
// ResetGlobals returns all of it to a fresh start.

extern bool CreatingDataWindow;   // a new data window is being made
extern bool ForceDefaultLayout;   // the data form ignores a stored layout
extern QString CurScreenFile;     // the screen file the data form loads
extern QString ClassFieldName;    // the class field of the record being added
// The data form's layout file of the module entered last: "Dyna" + its id + ".dat".
extern QString CurLayoutFileName;

// The outside database of the module entered last (its table lies outside the library).
struct TDBInfo {
    QString UserName;
    QString Password;   // decoded
    QString Alias;      // empty for a table inside the library
};
extern TDBInfo DBInfo;
