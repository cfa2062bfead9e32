#pragma once

#include "platform/db/Connection.h"
#include "platform/text/Currency.h"
#include "shop/BillBooking.h"
#include "shop/BillShared.h"
#include "shop/cgjh_booking.h"

#include <QDate>
#include <QDateTime>
#include <QString>

// Booking of a purchase return ("CT" numbers): goods sent back to a supplier out of one
// warehouse. The lines live in thsp from the moment the line dialog confirms them; the save
// books the header (amounts negative, as a negative purchase), the journals, the stock, the
// goods' totals, the cash received and the supplier's balance in one transaction. Window-free.

// What the return window hands to the save: the header of the partner's bill, with the cash
// paid back in `paid`.
using PurchaseReturn = SupplierBill;

// Books the return or writes nothing: the number is checked again under the number lock, and
// the lines are read inside the transaction (the same refusals as a purchase's save).
BillBooking BookPurchaseReturn(const PurchaseReturn &bill, Db::Connection &c = Db::shared());

// Writes (or rewrites) the return's line of the goods. The bill's first line claims the number;
// when a header or another window's line already holds it, the line goes to the next free
// number of the bill's date, which the caller then shows. A quantity of 0 or less is refused.
DraftLineWrite WritePurchaseReturnLine(const QString &billNo, bool firstLine, const QString &spid,
                                       int quantity, Currency price, const QDateTime &billDate,
                                       Db::Connection &c = Db::shared());

// The next free return number of the bill's day.
QString NextPurchaseReturnNo(const QDateTime &billDate, Db::Connection &c = Db::shared());

// Where a return's draft lives: lines in thsp until a thd header books the number.
const DraftTables &PurchaseReturnDraft();

// The operation-log text of a booked return.
QString PurchaseReturnLogText(const QString &billNo, int lines, Currency received);
