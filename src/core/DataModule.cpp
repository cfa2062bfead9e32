#include "core/DataModule.h"

TDModule *DModule = nullptr;

TDModule::TDModule(QObject *parent)
    : QObject(parent)
{
    DModule = this;
}

TDModule::~TDModule()
{
    if (DModule == this)
        DModule = nullptr;
}
