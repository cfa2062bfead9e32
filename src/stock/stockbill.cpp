#include "stock/stockbill_p.h"

#include "core/Globals.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "shop/ShopGrid.h"

#include <QPair>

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
    grid->setFooter(5, 0, FooterCell::Sum);
    return grid;
}

StockBillResult bookAndCommit(StockBillTransaction &transaction, StockBillKind kind,
                              const QString &billNo, int warehouseId,
                              const std::function<StockBillResult()> &book)
{
    const StockBillMode &m = StockBillModeOf(kind);
    QList<QPair<QString, int>> draft;
    try {
        QSqlQuery q = Db::run(Db::shared(), QStringLiteral("select spid, sl from %1 where %2=:dh")
                                                .arg(m.lineTable, m.billColumn),
                              {{":dh", Db::text(billNo)}});
        while (q.next())
            draft << qMakePair(q.value(0).toString(), q.value(1).toInt());
    } catch (const std::exception &e) {
        StockBillResult r;
        r.billNo = billNo;
        r.error = Db::ErrorText(e);
        return r;
    }
    StockBillResult r = book();
    if (!r.ok)
        return r;
    const QString error = transaction.commit();
    if (error.isEmpty())
        return r;
    transaction.rollback();
    for (const auto &[spid, quantity] : std::as_const(draft))
        WriteStockBillLine(kind, billNo, spid, quantity, warehouseId, CurUserName);
    r.ok = false;
    r.error = error;
    r.billNo = billNo;
    r.lines = 0;
    return r;
}

} // namespace StockBill
