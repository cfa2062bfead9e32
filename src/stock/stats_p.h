#pragma once

#include <QString>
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
