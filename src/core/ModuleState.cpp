/*
 * Holds the state shared by module openers and registers one function that returns it to its
 * starting values.
 */
#include "core/ModuleState.h"

#include "core/Globals.h"

bool CreatingDataWindow = false;
bool ForceDefaultLayout = false;
QString CurScreenFile;
QString ClassFieldName;
QString CurLayoutFileName;
TDBInfo DBInfo;

namespace {

// A variable added above must be reset here too, or its value outlives a reset.
void resetModuleState()
{
    CreatingDataWindow = false;
    ForceDefaultLayout = false;
    CurScreenFile.clear();
    ClassFieldName.clear();
    CurLayoutFileName.clear();
    DBInfo = TDBInfo();
}

const bool moduleStateRegistered = (RegisterStateReset(&resetModuleState), true);

} // namespace
