#pragma once

#include "platform/db/Connection.h"
#include "shop/BillPrint.h"
#include "stock/dqkc_queries.h"

#include <QDate>
#include <QString>

#include <memory>
#include <optional>

// The statements and reprint of the goods movement detail, apart from the window so that
// tests and the bench run them on any connection.

// Which journal rows a movement listing shows: every kind, or one menu item's.
enum class MovementKind {
    All,              // "查询" and "所有单据"
    Purchases,        // "进货入库单"
    PurchaseReturns,  // "退货出货单"
    Sales,            // "销售出库单"
    SalesReturns,     // "销售退货单"
    Transfers,        // "仓库调拨单"
    Losses,           // "仓库报损单"
    Overflows,        // "仓库报溢单"
};

// The goods item's journal rows of the period (both ends whole days) as in and out
// quantities, narrowed to the warehouse name the journal keeps (empty: every warehouse).
// Every journal row is one row of the list, oldest first: columns djh, spid, kdrq, ywf, rksl,
// cksl, dj, zje, ck, jbr, czy. A transfer row reads "仓库调出" when it takes goods out of its
// warehouse and "仓库调入" when it brings them in.
StockStatement GoodsMovementStatement(const QString &goodsId, const QDate &from, const QDate &to,
                                      const QString &warehouseName, MovementKind kind);

// One row per stock row (kc) of the goods item, whatever its quantity: spid, spmc, ckmc, sl,
// cbje (the row's cost), dw, ggxh, sccs, bz, ckxxid.
StockStatement GoodsStockStatement(const QString &goodsId);

// A row of the movement list, as the reprint needs it.
struct MovementRow {
    QString djh;
    QDate day;      // of the booking (kdrq)
    QString ywf;
    QString ck;
    QString jbr;
    QString czy;
};

// The reprint of the bill behind a row: the first of "CJ", "CT", "XS", "XT" its number
// contains decides the template, header, lines and partner; other rows (losses, overflows,
// transfers, opening stock) have none. The job holds the lines read from the database; a
// missing header or partner row leaves its values empty. Raises DbError when a statement fails.
struct MovementReprint {
    BillPrintJob job;
    bool sale = false;    // a sale or sales return
    int customerId = 0;   // its header's customer
    std::shared_ptr<Report::MemoryTable> lines;
};
std::optional<MovementReprint> MovementReprintOf(const MovementRow &row,
                                                 Db::Connection &c = Db::shared());
