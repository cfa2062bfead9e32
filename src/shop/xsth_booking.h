#pragma once

#include "platform/db/Connection.h"
#include "platform/text/Currency.h"
#include "shop/BillBooking.h"
#include "shop/BillShared.h"
#include "shop/xs_booking.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// Booking of a sales return ("XT" numbers): goods a customer brings back into one warehouse.
// The lines live in xsthsp from the moment the line dialog confirms them; the save books the
// header (amounts negative, as a negative sale), the journals, the stock, the goods' totals,
// the cash refunded and the customer's balance in one transaction. The till's returns write
// the same two tables and draw from the same numbers. Window-free.

// What goods cost when a sale took them out of stock, from the sale's journal rows of the
// goods: a return of some of them takes back their share of what the sale made.
struct SoldCost {
    Currency cost;             // Σ (zje − lr): the pieces' cost
    qint64 quantity = 0;       // Σ sl
    // The cost of so many of those pieces.
    Currency of(int pieces) const;
};

// The sale's own rows of the goods; none when it journalled none.
std::optional<SoldCost> SaleCost(const QString &saleNo, const QString &spid,
                                 Db::Connection &c = Db::shared());

// The customer's latest sale that journalled the goods; none when there is none.
std::optional<SoldCost> LastSaleCost(int customerId, const QString &spid,
                                     Db::Connection &c = Db::shared());

// The profit a return line's journal row carries, so that the statistics net it against the
// sale: minus (the amount paid back − the returned pieces' cost). The cost is the sale's when
// known, else the warehouse's cost price; without either the row carries 0, as nothing tells
// what the goods made.
Currency ReturnedProfit(Currency amount, int quantity, const std::optional<SoldCost> &sold,
                        const QString &spid, int warehouseId, Db::Connection &c);

// What the return window hands to the save: the header of the partner's bill, with the cash
// paid back in `paid`.
using SalesReturn = CustomerBill;

// Books the return or writes nothing: the number is checked again under the number lock, and
// the lines are read inside the transaction (the same refusals as a sale's save).
BillBooking BookSalesReturn(const SalesReturn &bill, Db::Connection &c = Db::shared());

// Writes (or rewrites) the return's line of the goods. The bill's first line claims the number;
// when a header or another window's line already holds it, the line goes to the next free
// number of the bill's date, which the caller then shows. A quantity of 0 or less is refused.
DraftLineWrite WriteSalesReturnLine(const QString &billNo, bool firstLine, const QString &spid,
                                    int quantity, Currency price, const QDateTime &billDate,
                                    Db::Connection &c = Db::shared());

// The next free return number of the bill's day (over headers and lines).
QString NextSalesReturnNo(const QDateTime &billDate, Db::Connection &c = Db::shared());

// Where a return's draft lives: lines in xsthsp until an xsthd header books the number.
const DraftTables &SalesReturnDraft();

// The operation-log text of a booked return.
QString SalesReturnLogText(const QString &billNo, int lines, Currency refunded);
