#include "core/ModuleState.h"

#include "core/Globals.h"

bool CreatingDataWindow = false;
bool ForceDefaultLayout = false;
QString CurScreenFile;
bool StatWizardMode = false;
QString ClassFieldName;
QString CurLayoutFileName;
TDBInfo DBInfo;

namespace {

void resetModuleState()
{
    CreatingDataWindow = false;
    ForceDefaultLayout = false;
    CurScreenFile.clear();
    StatWizardMode = false;
    ClassFieldName.clear();
    CurLayoutFileName.clear();
    DBInfo = TDBInfo();
}

const bool moduleStateRegistered = (RegisterStateReset(&resetModuleState), true);

} // namespace
