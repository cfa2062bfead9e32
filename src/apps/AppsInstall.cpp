/*
 * Connects the application subsystem to the rest of the program at start-up. The core and the grid
 * window hold empty entries, and the code here fills them with this subsystem's dialogs and
 * functions, so that those parts need not name its classes. The hooks for the form's dialogs are
 * filled separately, so that they can be set again on their own.
 */
#include "apps/AppsInstall.h"

#include "apps/AppProper.h"
#include "apps/DataFormHooks.h"
#include "apps/CreateFormNew.h"
#include "apps/FormDetails.h"
#include "apps/FormEditing.h"
#include "apps/FormSearch.h"
#include "apps/FormTemplates.h"
#include "apps/Template.h"
#include "apps/code.h"
#include "apps/code1.h"
#include "apps/code2.h"
#include "apps/dict.h"
#include "core/AppServices.h"
#include "core/GridExtension.h"
#include "core/Globals.h"
#include "grid/Locate.h"
#include "grid/Query.h"
#include "grid/Replace.h"
#include "grid/browseFieldList.h"
#include "grid/displayRecord.h"
#include "grid/mutichoose.h"

namespace {
// Answers the grid window's requests by passing them to this subsystem's functions. The window
// itself is not needed, since the request or the current-application globals carry what the calls
// use.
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

// Fills the core's entries first, then lets each part of the data form install its own hooks.
void InstallApps()
{
    GridExtensions::add(std::make_unique<DataFormExtension>());
    AppServices::setAppProperty(&TfrmAppProperty::Execute);
    AppServices::setCodeListEditor(&TfrmCode2::Execute);
    AppServices::setTemplateDefinition(&TfrmTemplate::Execute);
    AppServices::setDictionary(&TfrmDict::Execute);
    InstallFormEditing();
    InstallFormSearch();
    InstallFormTemplates();
    InstallFormDetails();
    InstallDataFormDialogs();
    // The hooks hold plain callables, so each member function is wrapped in one that takes the
    // form as its first argument.
    DataFormHooks::FieldControlClick() = [](TfrmMdiChildNew &form, QWidget *control) {
        form.FieldControlClick(control);
    };
    DataFormHooks::OpenDocumentField() = [](TfrmMdiChildNew &form, QWidget *control) {
        form.OpenDocumentField(control);
    };
}

// Points the form's dialog hooks at the global functions of the same names.
void InstallDataFormDialogs()
{
    DataFormHooks::ShowQueryDialog() = [](DataSet &base, DataSet *display, DataSet &result,
                                          const QStringList *hidden, const QString &restriction) {
        return ::ShowQueryDialog(base, display, result, hidden, restriction);
    };
    DataFormHooks::ShowRecordPicker() = &::ShowRecordPicker;
    DataFormHooks::ShowFieldValuePicker() = &::ShowFieldValuePicker;
    DataFormHooks::ShowMultiChoice() = &::ShowMultiChoice;
    DataFormHooks::ShowLocateDialog() = [](DataSet &query, DataSet &ds) {
        ::ShowLocateDialog(query, ds);
    };
    DataFormHooks::ShowReplaceDialog() = [](DataSet &query, DataSet &ds) {
        ::ShowReplaceDialog(query, ds);
    };
}
