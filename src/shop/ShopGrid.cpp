#include "shop/ShopGrid.h"

#include "core/CoreSql.h"
#include "platform/ui/DataGrid.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QPainter>
#include <QTableView>

#include <algorithm>

namespace {

// Rows measured: about a screen's worth, so that a long list opens as fast as a short one.
constexpr int FirstPageRows = 40;
// A long remark or address is not allowed to push every other column out of sight.
constexpr int WidestFit = 360;

} // namespace

void SetupShopGrid(DataGrid &grid, bool readOnly, bool striped)
{
    grid.setReadOnly(readOnly);
    if (readOnly)
        grid.setSelectionKind(DataGrid::SelectionKind::Row);
    grid.setStriped(striped);
    // Every new set of rows widens the columns to what they show.
    // Display formats are often set after the rows arrive: a column is never made narrower
    // than its window made it for them.
    QObject::connect(grid.model(), &QAbstractItemModel::modelReset, &grid,
                     [&grid] { FitShopGridColumns(grid); });
    QObject::connect(&grid, &DataGrid::titleClicked, &grid,
                     [&grid](int column, Qt::KeyboardModifiers) {
                         SortByTitleClick(grid, column);
                     });
}

void FitShopGridColumnsToContents(DataGrid &grid)
{
    for (int c = 0; c < grid.columnCount(); ++c)
        grid.column(c).width = 0;
    FitShopGridColumns(grid);
    grid.columnsChanged();
}

void AddShopGridColumns(DataGrid &grid,
                        std::initializer_list<std::pair<const char *, const char *>> columns)
{
    for (const auto &[field, title] : columns)
        grid.addColumn(QString::fromUtf8(field), QString::fromUtf8(title));
    grid.columnsChanged();
}

void SetShopGridWidths(DataGrid &grid, std::initializer_list<std::pair<const char *, int>> widths)
{
    for (const auto &[field, width] : widths) {
        const int column = grid.findColumn(QString::fromUtf8(field));
        if (column >= 0)
            grid.column(column).width = width;
    }
    grid.columnsChanged();
}

void ShowFlagColumns(DataGrid &grid, const QStringList &fields)
{
    grid.setDrawCellHook([&grid, fields](QPainter *p, const QRect &rect, int row, int column) {
        if (column < 0 || column >= grid.columnCount()
            || !fields.contains(grid.column(column).fieldName, Qt::CaseInsensitive))
            return false;
        const Field *f = grid.columnField(column);
        if (!f || !grid.dataSet())
            return false;
        if (CoreSql::flagValue(grid.dataSet()->cellValue(row, f->index())))
            p->drawText(rect, Qt::AlignCenter, QStringLiteral("√"));
        return true;
    });
}

void FitShopGridColumns(DataGrid &grid)
{
    const QFontMetrics cells(grid.contentFont());
    const QFontMetrics titles(grid.titleFont());
    const int rows = std::min(grid.model()->rowCount(), FirstPageRows);
    // The cell's text margins and a grid line each side.
    const int pad = 10;
    for (int c = 0; c < grid.columnCount(); ++c) {
        GridColumn &column = grid.column(c);
        if (!column.visible)
            continue;
        // The upper level of a two-level title spans its neighbours: the column's own counts.
        int wanted = titles.horizontalAdvance(grid.titleLevels(c).constLast()) + pad;
        for (int r = 0; r < rows; ++r)
            wanted = std::max(wanted, cells.horizontalAdvance(grid.cellText(r, c)) + pad);
        column.width = std::max(column.width, std::min(wanted, WidestFit));
    }
}
