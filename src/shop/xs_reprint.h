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

// The reprint of a booked sale or return as the bill first printed: ck, rq, dh; for a till bill
// no state line, yfje, fk and the change zl (sfje - yfje) with two decimals, fkfs the stored
// payment kind's text, a member's till sale on "poshy.rmf" with the card (hybh), the sale's
// points (hybcjf) and the card's points (hyzjf); else "[已审核]", yfje the payment sentence
// ("，总欠款:" with the customer's whole balance when a named customer still owes on this
// bill); sfje in capitals, jbr, czy, the customer's lxr, lxdh, lxdz and bz (empty without a
// customer row; left unset when the row cannot be read), khmc, sm empty, and the company's
// short name as jhdw, gsjc and dwmc with its telephone and address. A missing template names
// its full path.
BillPrintJob SalesReprintJob(const SalesReprintRow &row, const Report::RowSource *lines,
                             Db::Connection &c = Db::shared());

// The text a till receipt prints for a stored payment kind (lsxsd.fkfs, xsthd.zffs): "现金",
// "储值卡", "信用卡", "代价券", "联合结账"; empty for any other value.
QString PosPayKindText(int kind);

// One booked sale (lsxsd, customer not 0) by its number as the sales query lists it: the
// warehouse, handler and customer (a member's name for a till bill to a member) by outer
// joins. None when there is no such bill (deleted, or still held). Raises DbError.
std::optional<SalesReprintRow> ReadSalesReprintRow(const QString &billNo,
                                                   Db::Connection &c = Db::shared());

// The goods lines of a booked sale as the sales query shows and prints them. Raises DbError.
Report::MemoryTable ReadSalesReprintLines(const QString &billNo,
                                          Db::Connection &c = Db::shared());
