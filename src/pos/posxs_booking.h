#pragma once

#include "platform/db/Connection.h"
#include "platform/text/Currency.h"
#include "pos/PosState.h"

#include <QDate>
#include <QString>

// Booking of a till sale: header, member figures, cash journal, movement journals, stock of
// the warehouse and the goods' totals, the copy of the lines and the log, in one transaction,
// or nothing. The lines are the bill's lsxssp rows as the till wrote them; they stay as they
// are. Window-free: the till gathers what it shows and hands it in.

struct PosSale {
    QString billNo;
    QDate date;
    int warehouseId = 0;
    QString warehouseName;
    int handlerId = 0;
    QString handlerName;
    int memberId = 0;          // 0: no member on the bill
    QString cardNo;
    QString memberName;
    TPayAmounts payment;
    QString kindText;          // "现金" ... "联合结账", into the cash journal's account
    Currency due;              // what the payment dialog took
    QString operatorName;
};

struct PosSaleBooking {
    bool ok = false;
    QString error;             // why nothing was written
    int lines = 0;
    int customerId = 0;        // the customer the sale is booked to
    Currency salePoints;       // the member's points from this sale
    Currency memberPoints;     // the member's points after it
};

PosSaleBooking BookPosSale(const PosSale &sale, Db::Connection &c = Db::shared());

// The operation-log text of a booked till sale.
QString PosSaleLogText(const QString &billNo, int lines, Currency received);
