/*
 * Defines the shared grid values once and registers the function that puts them back to their
 * starting values.
 */
#include "core/GridState.h"

#include "core/Globals.h"

QString GridTableName;
QString GridModuleTitle;
QString GridOpenFilter;
bool GridDeptRestricted = false;
QString OpenGridTitle;

bool CopyingRecord = false;
bool BatchDeleting = false;
bool GridBatchRunning = false;
Bookmark GridBookmark;
QString ClassFieldValue;
QStringList CopyBuffer;

QString ClassFilter1;
QString ClassFilter2;
bool DeptFilterApplied = false;
int QueryResult = 0;

int PrintCopies = 1;
bool PrintPreview = true;
bool PrintWithTemplate = false;

namespace {

// Repeats the initial values above by hand, so a new variable or changed default must be entered
// here too.
void resetGridState()
{
    GridTableName.clear();
    GridModuleTitle.clear();
    GridOpenFilter.clear();
    GridDeptRestricted = false;
    OpenGridTitle.clear();
    CopyingRecord = false;
    BatchDeleting = false;
    GridBatchRunning = false;
    GridBookmark = Bookmark();
    ClassFieldValue.clear();
    CopyBuffer.clear();
    ClassFilter1.clear();
    ClassFilter2.clear();
    DeptFilterApplied = false;
    QueryResult = 0;
    // Not zero: one copy, with preview on, is the starting state.
    PrintCopies = 1;
    PrintPreview = true;
    PrintWithTemplate = false;
}

// The comma expression registers the reset during static initialization; its true merely
// initializes the constant.
const bool gridStateRegistered = (RegisterStateReset(&resetGridState), true);

} // namespace
