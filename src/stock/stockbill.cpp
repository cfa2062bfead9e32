/*
 * Builds the goods lines grid for stock bills over a set the caller supplies, with a label and a
 * quantity sum in its footer.
 */
#include "stock/stockbill_p.h"

#include "platform/db/DataSet.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "shop/ShopGrid.h"

namespace StockBill {

DataGrid *linesGrid(DataSet *lines, bool withRemark, QWidget *parent)
{
    auto *grid = new DataGrid(parent);
    grid->setDataSource(new DataSource(lines, grid));
    SetupShopGrid(*grid);
    grid->setFooterRowCount(1);
    AddShopGridColumns(*grid, {{"spid", "商品编号"}, {"spmc", "商品名称"}, {"dw", "单位"},
                               {"ggxh", "规格型号"}, {"ys", "颜色"}, {"sl", "数量"}});
    if (withRemark)
        AddShopGridColumns(*grid, {{"bzxx", "备注"}});
    SetShopGridWidths(*grid, {{"spmc", 160}});
    grid->setFooter(0, 0, FooterCell::Static, QStringLiteral("合计"));
    // Index 5 is the quantity, `sl`. The remark is appended after it, so the index holds with and
    // without remark.
    grid->setFooter(5, 0, FooterCell::Sum);
    return grid;
}

} // namespace StockBill
