#pragma once

#include "platform/db/DataSet.h"

#include <QString>
#include <QStringList>

// Process-wide values that the grid window, its dialogs and the data form share. They live in
// the core because the data form (a sibling of the grid window) reads them too. ResetGlobals
// returns every one of them to a fresh start.

// ---- the open grid window ---------------------------------------------------------------------
extern QString GridTableName;     // the window's table (the title on a plain database)
extern QString GridModuleTitle;   // the module title: the window caption
// The base row filter: the initial condition joined with the department condition, rewritten
// when the window first activates. Commands that narrow the rows start from it.
extern QString GridOpenFilter;
extern bool GridDeptRestricted;   // the department condition applies to the window
extern QString OpenGridTitle;     // CurAppTitle of the open window

// ---- record work ------------------------------------------------------------------------------
extern bool CopyingRecord;        // a record copy is being added
extern bool BatchDeleting;        // several rows are being deleted
// Every record is being edited and posted in turn (age recompute, replace all, running
// balance); the personnel-field routines and the dictionary's defaults stand aside meanwhile.
extern bool GridBatchRunning;
extern Bookmark GridBookmark;     // the record the data form edits
// The value of the class field of the record being added (the field: ClassFieldName in
// core/ModuleState.h).
extern QString ClassFieldValue;
// The values of record copies and of carry mode, one slot per field position.
extern QStringList CopyBuffer;

// ---- panels and trees -------------------------------------------------------------------------
extern QString ClassFilter1;      // the class tree's condition
extern QString ClassFilter2;      // the grouping tree's condition
extern bool DeptFilterApplied;    // the data form applied the department condition
extern int QueryResult;           // rows of the query the builder applied last (status line)

// ---- print choices of the print range dialog --------------------------------------------------
extern int PrintCopies;
extern bool PrintPreview;
extern bool PrintWithTemplate;
