#include "shop/ShopGrid.h"

#include "core/CoreSql.h"
#include "platform/ui/DataGrid.h"

#include <QPainter>

void SetupShopGrid(DataGrid &grid, bool readOnly, bool striped)
{
    grid.setReadOnly(readOnly);
    if (readOnly)
        grid.setSelectionKind(DataGrid::SelectionKind::Row);
    grid.setStriped(striped);
    QObject::connect(&grid, &DataGrid::titleClicked, &grid,
                     [&grid](int column, Qt::KeyboardModifiers) {
                         SortByTitleClick(grid, column);
                     });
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
