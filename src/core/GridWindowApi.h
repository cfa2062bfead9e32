#pragma once

#include "core/AppRecord.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class DataGrid;
class DataSet;
class OutputGate;
class QAction;
class QWidget;

// One detail page of the window (the detail pages fill these): the detail query, the link
// pairs and the page's own filter.
struct DetailEntry {
    DataSet *query = nullptr;
    QString masterField1, detailField1;
    QString masterField2, detailField2;
    QString filter;
};

// The grid window of a user application as the core, the main window and the window's features
// (core/GridExtension.h) see it. The window itself lives in the grid subsystem, above both; it
// installs its opener at start-up and sets frmDBGrid while a window exists. Callers never
// include the window's own header.
class GridWindowApi
{
public:
    virtual ~GridWindowApi() = default;

    virtual QWidget *window() = 0;
    // The module title the window was opened with.
    virtual QString moduleTitle() const = 0;
    // The record set the window shows (its DataSource1), or nullptr before it opened.
    virtual DataSet *currentDataSet() = 0;
    // The catalogue row the window was opened for (empty for a table of a plain database).
    virtual const AppRecord &application() const = 0;
    // The table the window shows.
    virtual QString tableName() const = 0;
    // The grid (DBGrid1).
    virtual DataGrid *grid() = 0;

    // A menu item, pop-up entry or tool button by its component name (nullptr when unknown),
    // and its state; an unknown name changes nothing.
    virtual QAction *item(const QString &name) const = 0;
    virtual void setItemVisible(const QString &name, bool on) = 0;
    virtual void setItemEnabled(const QString &name, bool on) = 0;
    // A panel or control of the window by its component name ("ScrollBox1", "TreeView1",
    // "PageControl1", "carryPanel" ...); nullptr when there is none.
    virtual QWidget *panel(const QString &name) const = 0;
    // The eight panels of the status line (0..7).
    virtual QString statusText(int panel) const = 0;
    virtual void setStatusText(int panel, const QString &text) = 0;
    // The detail pages' queries and links; the window follows the master record with them.
    virtual const QList<DetailEntry> &detailEntries() const = 0;
    virtual void setDetailEntries(const QList<DetailEntry> &entries) = 0;

    // The set-up steps the main window runs after OpenTableWindow created a window.
    virtual void LoadGridFonts() = 0;
    virtual void BuildGridColumns(const QString &title) = 0;
    virtual void ShowClassTree() = 0;
    virtual void FreeCalcFields() = 0;
    virtual void ClearDataSetFields() = 0;
    virtual void CreateGridFields(const QString &table) = 0;
    virtual int OpenDetailTabs() = 0;

    // The "alternately coloured rows" check of the window (SetGrid5).
    virtual bool alternateRows() const = 0;
    virtual void setAlternateRows(bool on) = 0;
    // The centre text of the printed page header.
    virtual void setPrintHeader(const QString &text) = 0;

    // Reads the window's rows again as its 刷新 does: something outside the window changed its
    // table (the shop's initialisation emptied it).
    virtual void refreshRecords() {}
    // The grid's print preview, and printing it through the print dialog.
    virtual void previewGrid() {}
    virtual void printGrid() {}
    // The door of every output of the window's records (core/OutputGate.h): its user's print
    // and export rights on the window's application and the fields he may read. By default the
    // current application's, read at the call.
    virtual OutputGate outputGate() const;
    // The user's print and export rights on the window's application: the main window greys
    // its own print commands by them, and the window refuses its output without them.
    bool printAllowed() const;
    bool exportAllowed() const;
    // The group panel with the caption, the master/detail dialog followed by the detail pages,
    // and the import of rows (mode 1 append, 0 insert): the window's features
    // (GridExtension) do them; nothing happens while none does.
    virtual void ShowGroupPanel(const QString &caption);
    virtual void OpenRelation();
    virtual void ImportData(int mode);
};

// The statistics of an application: the wizard over the title when the application has
// statistics fields (CountFlag in its dictionary); otherwise, after the question when ask is
// set, over the whole table (StatWizardMode for the call).
void ShowStatistics(const QString &title, const QString &table, bool ask);

// The open grid window, or nullptr. At most one exists.
extern GridWindowApi *frmDBGrid;
// Set by OpenTableWindow: true when it found a window already open (and only showed it again).
extern bool GridOpened;
// While true, selecting a node of the resource tree opens nothing.
extern bool TreeOpenSuppressed;
// The statistics wizard is given a table name rather than an application title (a table of
// a plain database is shown).
extern bool StatWizardMode;

// Opens the grid window for the current application (the state Globals.h calls CurApp*).
// Without an installed opener it says so and opens nothing; GridOpened stays false and
// frmDBGrid stays as it was.
// The record is the application's catalogue row (empty for a table of a plain database).
void OpenTableWindow(const QString &table, const QString &title, const QString &condition,
                     const AppRecord &app = AppRecord());

namespace GridWindowService {

using OpenFn = std::function<void(const QString &table, const QString &title,
                                  const QString &condition, const AppRecord &app)>;
// Fill (or, with an empty function, empty) the opener.
void setOpener(OpenFn fn);

} // namespace GridWindowService
