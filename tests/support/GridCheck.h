#pragma once

#include <QString>
#include <QStringList>

class DataGrid;

// The cells and footer texts of the grid's column for the field that the grid cuts ("￥2…"),
// and a note when the column lies beyond the grid's view; empty when it shows whole.
QStringList cutCells(DataGrid *grid, const QString &field);
