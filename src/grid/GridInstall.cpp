/*
 * Connects the grid window to the core by registering its opener, its features and a wizard with
 * that wizard's query dialog.
 */
#include "grid/GridInstall.h"

#include "core/GridWindowApi.h"
#include "grid/Query.h"
#include "grid/TJWizard.h"
#include "grid/dbgrid.h"

void InstallGridWindow()
{
    GridWindowService::setOpener(&OpenGridWindow);
    InstallGridFeatures();
    InstallStatWizard();
    // The wizard's 查询 keeps the wizard's own opening restriction.
    TfrmTJWizard::setQueryDialog([](QWidget *parent, DataSet &table, DataSet &query) {
        // A parent of another type gives null, and the dialog then gets an empty filter.
        const auto *wizard = qobject_cast<TfrmTJWizard *>(parent);
        return ShowQueryDialog(table, nullptr, query, nullptr,
                               wizard ? wizard->openFilter() : QString(), parent);
    });
}
