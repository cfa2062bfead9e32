#include "apps/AppsInstall.h"

#include "apps/CreateFormNew.h"
#include "apps/FormEditing.h"
#include "core/GridExtension.h"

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
};
} // namespace

void InstallApps()
{
    GridExtensions::add(std::make_unique<DataFormExtension>());
    InstallFormEditing();
}
