#pragma once

#include "platform/db/Connection.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>

// What the till's two reading windows ask of the database: the booked bills of one day for the
// receipt reprint, and the till's sales and returns of a period for the sales query.

// The four statements of the sales query over the till's booked bills (zt 'pos'; held bills,
// customer 0, left out of the sales):
enum class PosSalesStatement {
    SaleLines,     // xsrq, spid, spmc, dj, sl, dzl, zhje (the money taken) per sales line
    SaleSums,      // spid, spmc, dw, ggxh, sccs, sl, zje (the sum of the money taken) per goods
    ReturnLines,   // xsrq, spid, spmc, dj, sl, dzl, zje (the refunded amount) per return line
    ReturnSums,    // spid, spmc, dw, ggxh, sccs, sl, zje (the sum refunded) per goods
};

// The statement for the period from `from` to the last second of `to`; its values (keys without
// the colon, as a data set takes them) in *params.
QString PosSalesSql(PosSalesStatement which, const QDate &from, const QDate &to,
                    QVariantMap *params);

// A booked sale of one day as the reprint list shows it.
struct ReceiptBill {
    QString id;
    QString goodsNames;   // the names of its goods joined by one blank, in line order
};

// Every booked sale of the day (sales entry and till alike, customer not 0) by number, with its
// goods. Raises DbError.
QList<ReceiptBill> ReadReceiptBills(const QDate &day, Db::Connection &c = Db::shared());
