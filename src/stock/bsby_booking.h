#pragma once

#include "platform/db/Connection.h"
#include "shop/BillBooking.h"
#include "shop/BillShared.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

// The stock bills that move goods without a partner: loss (报损, "BS"), overflow (报溢, "BY")
// and the warehouse transfer (库存调拨, "DB"). Their draft lines are written one by one, each in
// its own short transaction: the bill's first line claims its number, so that two windows that
// drew the same number never write into one bill, and no window holds a transaction while the
// user types. Window-free.

enum class StockBillKind { Loss, Overflow, Transfer };

// The kind the shop's mode flags name: the transfer first, then the loss.
StockBillKind StockBillKindOf(bool transfer, bool loss);

// What a kind of stock bill calls its things and where it keeps its lines.
struct StockBillMode {
    QString pickerCaption;     // "选择商品（商品报损）"
    QString quantityCaption;   // "报损数量："
    QString lineTable;         // "bssp"
    QString billColumn;        // "bsid"
    bool priced = false;       // the lines carry dj and zje
};
const StockBillMode &StockBillModeOf(StockBillKind kind);

// Where a kind keeps its draft: the rows that mark its number as booked (a transfer, which has
// no header, by its journal rows) and its lines.
const DraftTables &StockBillDraft(StockBillKind kind);

// Writes (or rewrites) the bill's line of the goods with the quantity, in its own transaction;
// a loss or overflow line also gets the goods' cost price in the warehouse and the amount. The
// bill's first line claims the number: when another bill (booked or in another window) holds
// it already, the line goes to the next free number of the bill's day, which the result names.
// A later line is refused when the number was booked meanwhile. A quantity below 1 is refused
// and nothing is written.
DraftLineWrite WriteStockBillLine(StockBillKind kind, const QString &billNo, bool firstLine,
                                  const QDateTime &billDate, const QString &spid, int quantity,
                                  int warehouseId, const QString &operatorName,
                                  Db::Connection &c = Db::shared());

// Deletes the draft's line of the goods, in one transaction that first checks that the number
// is not booked (a booked bill's lines are never touched). The error or refusal, empty when
// done.
QString DeleteStockBillLine(StockBillKind kind, const QString &billNo, const QString &spid,
                            Db::Connection &c = Db::shared());

// The quantity of the bill's line of the goods; none when it has no line.
std::optional<int> StockBillLineQuantity(StockBillKind kind, const QString &billNo,
                                         const QString &spid, Db::Connection &c = Db::shared());

// The picker's goods list: for a loss or transfer the goods with stock above 0 in the warehouse
// (:hostckid), for an overflow the goods in use (allGoods: every goods item, as after the
// search box was emptied); the search text, when given, found literally in the code, the name
// or the pinyin initials. Parameters go into *params.
QString StockPickerGoodsSql(StockBillKind kind, const QString &search, bool allGoods,
                            int warehouseId, QVariantMap *params);

// What a booked stock bill reports.
struct StockBillResult {
    bool ok = false;
    QString error;
    QString billNo;            // the number it was booked under
    int lines = 0;
};

// A loss or overflow bill as the window hands it to the save.
struct LossOverflowBill {
    bool loss = true;
    QString billNo;
    int warehouseId = 0;
    QString warehouseName;
    int handlerId = 0;
    QString handlerName;
    QString operatorName;
    QDateTime moment;          // the bill's date and time
    QString remark;
};

// Books the bill's lines: the header, the warehouse's stock (a missing row is made at cost 0),
// the goods' totals and one journal row per line. A number already booked is refused (its
// first line claimed it, so only a draft of another program could meet one). Everything or
// nothing.
StockBillResult BookLossOverflowBill(const LossOverflowBill &bill,
                                     Db::Connection &c = Db::shared());

// A transfer as the window hands it to the save.
struct StockTransferBill {
    QString billNo;
    int outWarehouseId = 0;
    QString outWarehouseName;
    int inWarehouseId = 0;
    QString inWarehouseName;
    QString handlerName;
    QString operatorName;
    QDateTime moment;
};

// Books the transfer's lines: out of one warehouse (a missing row is made with the negative
// quantity at cost 0), into the other at the out row's cost (StockMovedIn: the in row's cost
// becomes the moving average, a missing row is made at the out cost), two journal rows per line
// at the out cost. The goods' totals stay. A number already booked is refused.
StockBillResult BookStockTransfer(const StockTransferBill &bill,
                                  Db::Connection &c = Db::shared());

// Next free numbers.
QString NextLossOverflowNo(bool loss, const QDateTime &billDate,
                           Db::Connection &c = Db::shared());
QString NextTransferNo(const QDateTime &billDate, Db::Connection &c = Db::shared());
