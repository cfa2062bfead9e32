// The grid window's own features at its extension points: detail pages, carry mode, the
// running balance and the master/detail definitions.

#include "grid/GridInstall.h"

#include "core/Globals.h"
#include "core/GridExtension.h"
#include "core/GridState.h"
#include "grid/Check.h"
#include "grid/Locate.h"
#include "grid/Replace.h"
#include "grid/browseFieldList.h"
#include "grid/picture.h"
#include "grid/dbgrid.h"
#include "grid/TemplateMenus.h"
#include "grid/relation.h"

#include <QPointer>

namespace {

class GridFeatures : public GridExtension
{
public:
    int openDetailTabs(GridWindowApi &w) override
    {
        TfrmDBGrid *g = window(w);
        return g ? g->MakeDetailTabs() : -1;
    }
    bool addCarriedRecord(GridWindowApi &w, bool insert) override
    {
        TfrmDBGrid *g = window(w);
        return g && g->AddCarriedRecord(insert);
    }
    void restoreCarryChoice(GridWindowApi &w) override
    {
        if (TfrmDBGrid *g = window(w))
            g->LoadCarryFields();
    }
    void storeCarryChoice(GridWindowApi &w) override
    {
        if (TfrmDBGrid *g = window(w))
            g->SaveCarryFields();
    }
    void updateRunningBalance(GridWindowApi &w) override
    {
        if (TfrmDBGrid *g = window(w))
            g->UpdateRunningBalance();
    }
    void openRelation(GridWindowApi &w) override
    {
        // The dialog edits the rows of CurAppID: the window's own application.
        if (w.application().id > 0)
            CurAppID = QString::number(w.application().id);
        const QString title =
            w.application().title.isEmpty() ? w.moduleTitle() : w.application().title;
        ShowRelationDialog(title, w.currentDataSet());
        const int pages = w.OpenDetailTabs();
        if (QWidget *box = w.panel(QStringLiteral("ScrollBox")))
            box->setVisible(pages > 0);
    }

    // 查找 and 替换 keep one dialog per window (its QueryLocate) over the rows it shows.
    void showLocateDialog(GridWindowApi &w) override
    {
        if (DataSet *ds = w.currentDataSet(); ds && locateQuery(w))
            ShowLocateDialog(*locateQuery(w), *ds);
    }
    void showReplaceDialog(GridWindowApi &w) override
    {
        DataSet *ds = w.currentDataSet();
        if (!ds || !locateQuery(w))
            return;
        // 全部替换 asks the window's rules, as they are when it runs.
        QPointer<TfrmDBGrid> g = window(w);
        ShowReplaceDialog(*locateQuery(w), *ds, [g] { return g && g->EditsRunNoRule(); });
    }
    void studentCount(GridWindowApi &w) override
    {
        if (TfrmDBGrid *g = window(w))
            g->SetupStudentColumns();
    }
    void showDuplicateCheck(GridWindowApi &w, bool readOnly) override
    {
        // The check deletes through sets of its own: the window's rows are read again, or
        // it would go on showing (and writing to) records that are gone.
        if (ShowDuplicateCheck(w.tableName(), w.currentDataSet(), readOnly))
            if (TfrmDBGrid *g = window(w))
                g->refreshClick();
    }
    int showPicture(const QByteArray &picture, const QString &fieldName) override
    {
        return ShowPicture(picture, fieldName) == QDialog::Accepted ? 1 : 0;
    }
    bool showFieldValuePicker(GridWindowApi &w, const QString &field, const QString &caption,
                              QString &value) override
    {
        // The values of the rows the window may show.
        value = ShowFieldValuePicker(w.tableName(), field, caption, GridOpenFilter);
        return !value.isEmpty();
    }

private:
    static DataSet *locateQuery(GridWindowApi &w)
    {
        return w.window() ? w.window()->findChild<DataSet *>(QStringLiteral("QueryLocate"))
                          : nullptr;
    }
    static TfrmDBGrid *window(GridWindowApi &w) { return dynamic_cast<TfrmDBGrid *>(&w); }
};

} // namespace

void InstallGridFeatures()
{
    GridExtensions::add(std::make_unique<GridFeatures>());
    InstallTemplateMenus();
}
