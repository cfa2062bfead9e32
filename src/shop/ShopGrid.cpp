#include "shop/ShopGrid.h"

#include "platform/ui/DataGrid.h"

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
