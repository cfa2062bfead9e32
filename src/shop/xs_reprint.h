#pragma once

#include "platform/db/Connection.h"
#include "platform/text/Currency.h"
#include "shop/BillPrint.h"

#include <QDate>
#include <QString>

#include <optional>

// A booked sale or sales return (of the sales entry or of the till) as a bill list shows it.
struct SalesReprintRow {
    QString id;
    QString djlx;                    // "POS销售", "商品销售", "POS退货", "商品退货"
    QString warehouse;               // ckmc
    QDate date;
    Currency due, paid;              // yfje, sfje as stored
    QString handler;                 // ygmc
    QString operatorName;            // czy
    QString customerName;            // as listed: a member's name for a till bill to a member
    std::optional<int> customerId;   // the khxx row of the bill; none when no row has its kh
};

// "posxs.rmf" for a till bill, else "xsdd.rmf" for a number beginning "XS", else "xstd.rmf".
QString SalesReprintTemplate(const SalesReprintRow &row);

// The reprint of a booked sale or return, "[已审核]": ck, rq, dh; for a till bill yfje and fk
// as plain numbers with fkfs and zl ":", else yfje the payment sentence ("，总欠款:" with the
// customer's whole balance when a named customer still owes on this bill); sfje in capitals,
// jbr, czy, the customer's lxr, lxdh, lxdz and bz (empty without a customer row; left unset
// when the row cannot be read), khmc, sm empty, and the company's short name as jhdw, gsjc and
// dwmc with its telephone and address. A missing template names its full path.
BillPrintJob SalesReprintJob(const SalesReprintRow &row, const Report::RowSource *lines,
                             Db::Connection &c = Db::shared());
