#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

class DataGrid;

// The look the shop's list and bill grids share: the titles and footers in the grid's fixed
// colour, every even record striped (when asked), a title click that sorts by the column with
// its marker, and columns as wide as their contents whenever new rows arrive
// (FitShopGridColumns). Read-only grids select whole rows.
void SetupShopGrid(DataGrid &grid, bool readOnly = true, bool striped = true);

// Widens each shown column to its title and the widest value of the first page of rows, so
// that bill numbers, names and phones read whole; a column is never made narrower.
void FitShopGridColumns(DataGrid &grid);

// Sizes every column to its title and values alone, none wider than it needs: a window whose
// columns share its width keeps the last of them (amounts, handler) in view.
void FitShopGridColumnsToContents(DataGrid &grid);

// Appends the columns (field, title) in order and lets the grid take them.
void AddShopGridColumns(DataGrid &grid,
                        std::initializer_list<std::pair<const char *, const char *>> columns);
// Widens the named columns (field, width in pixels) for texts that are usually long.
void SetShopGridWidths(DataGrid &grid, std::initializer_list<std::pair<const char *, int>> widths);

// Shows the flag columns (default warehouse, default supplier ...) as "√" when set and blank
// when clear, where the stored value would show 1 and 0.
void ShowFlagColumns(DataGrid &grid, const QStringList &fields);
