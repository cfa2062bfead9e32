#pragma once

#include <QString>

#include <functional>

class DataSet;
class QWidget;

// The grid window of a user application as the core and the main window see it. The window
// itself lives in the grid subsystem, above both; it installs its opener at start-up and sets
// frmDBGrid while a window exists. Callers never include the window's own header.
class GridWindowApi
{
public:
    virtual ~GridWindowApi() = default;

    virtual QWidget *window() = 0;
    // The module title the window was opened with.
    virtual QString moduleTitle() const = 0;
    // The record set the window shows (its DataSource1), or nullptr before it opened.
    virtual DataSet *currentDataSet() = 0;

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
};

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
void OpenTableWindow(const QString &table, const QString &title, const QString &condition);

namespace GridWindowService {

using OpenFn = std::function<void(const QString &table, const QString &title,
                                  const QString &condition)>;
// Fill (or, with an empty function, empty) the opener.
void setOpener(OpenFn fn);

} // namespace GridWindowService
