#include "apps/AppsInstall.h"

#include "apps/AppProper.h"
#include "apps/CreateFormNew.h"
#include "apps/FormEditing.h"
#include "apps/code.h"
#include "apps/code1.h"
#include "apps/code2.h"
#include "apps/dict.h"
#include "core/AppServices.h"
#include "core/GridExtension.h"
#include "core/Globals.h"

namespace {
class DataFormExtension : public GridExtension
{
public:
    bool showCustomDataForm(GridWindowApi &, const DataFormRequest &r) override
    {
        // The window's filter was rewritten when it opened.
        return ShowCustomDataFormRewritten(r.table, r.page, r.caption, r.dataSet, r.mode,
                                           r.filter);
    }
    // The window's application is the current one (CurAppTitle) while its menu runs.
    void showListMaintenance(GridWindowApi &) override { ShowListMaintenance(CurAppTitle); }
    void showCodeTables(GridWindowApi &) override { ShowCodeTables(CurAppTitle); }
};
} // namespace

void InstallApps()
{
    GridExtensions::add(std::make_unique<DataFormExtension>());
    AppServices::setAppProperty(&TfrmAppProperty::Execute);
    AppServices::setCodeListEditor(&TfrmCode2::Execute);
    AppServices::setDictionary(&TfrmDict::Execute);
    InstallFormEditing();
}
