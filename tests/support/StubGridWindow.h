/*
 * Answers the grid window interface with nulls, empty strings, false and 0, and ignores the
 * commands sent to it. The detail list is the exception: it keeps what setDetailEntries stores.
 */
#pragma once

#include "core/GridWindowApi.h"

#include <QWidget>

// A grid window that does nothing: the main window's tests derive from it and watch the steps
// they care about.
class StubGridWindow : public QWidget, public GridWindowApi
{
public:
    // Hides QWidget::window(), which is not virtual: here the result is this widget even inside a
    // parent, while a call through a QWidget pointer still gives the top-level ancestor.
    QWidget *window() override { return this; }
    DataSet *currentDataSet() override { return nullptr; }
    const AppRecord &application() const override { return app; }
    QString tableName() const override { return QString(); }
    DataGrid *grid() override { return nullptr; }
    QAction *item(const QString &) const override { return nullptr; }
    void setItemVisible(const QString &, bool) override {}
    void setItemEnabled(const QString &, bool) override {}
    QWidget *panel(const QString &) const override { return nullptr; }
    QString statusText(int) const override { return QString(); }
    void setStatusText(int, const QString &) override {}
    const QList<DetailEntry> &detailEntries() const override { return details; }
    void setDetailEntries(const QList<DetailEntry> &entries) override { details = entries; }
    void LoadGridFonts() override {}
    void BuildGridColumns(const QString &) override {}
    void ShowClassTree() override {}
    void FreeCalcFields() override {}
    void ClearDataSetFields() override {}
    void CreateGridFields(const QString &) override {}
    int OpenDetailTabs() override { return 0; }
    bool alternateRows() const override { return false; }
    void setAlternateRows(bool) override {}
    void setPrintHeader(const QString &) override {}

    // Open to tests, which fill it directly; application() returns a reference to it, so later
    // changes show through that reference.
    AppRecord app;
    QList<DetailEntry> details;
};
