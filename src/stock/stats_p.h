#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

class DataGrid;
class DataSet;
class QHBoxLayout;
class QObject;
class QToolButton;
class QWidget;

// What the statistics windows share: a read-only shop grid over its own data set, and a query
// opened into it with a failure reported as the application reports errors (the set stays
// closed, the window open).
DataGrid *MakeStatsGrid(QObject *owner, DataSet **set, bool striped = true);
bool OpenStatsQuery(DataSet *set, const QString &sql, const QVariantMap &params = {});
// Esc closes the window.
void CloseOnEscape(QWidget *window);
// A flat text button appended to a tool bar row.
QToolButton *AddToolButton(const QString &text, QHBoxLayout *row);

// Fills the grid's footers under the named fields from the rows the set holds: the sums and the
// averages (of the non-empty values), money through the field's display format. The grid's own
// sum footers would run the whole statement again for every footer.
void FillFootersFromRows(DataGrid &grid, DataSet &set, const QStringList &sums,
                         const QStringList &averages);
