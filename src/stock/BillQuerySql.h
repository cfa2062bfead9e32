#pragma once

#include "platform/db/Connection.h"
#include "platform/text/Currency.h"
#include "shop/BillPrint.h"

#include <QDate>
#include <QString>
#include <QVariantMap>

// The statements of the purchase and sales bill queries, built from the period and the typed
// text, with their values put into *params (names without ":") for a window's data set. Both
// ends of the period count, the end day to its last second. A non-blank text keeps the bills
// whose number or partner name contains it, literally and without regard to case. A bill whose
// warehouse or handler row is missing is listed with an empty name. No order is asked for: the
// windows sort by a title click, and a data set describing an ordered statement would sort the
// whole period twice.

// Which purchase bills a query lists; the numbers are the kind choice's items.
enum class PurchaseQueryKind { Purchases = 0, Returns = 1, All = 2 };

// The purchase bills ("采购进货", jhd) and purchase returns ("采购退货", thd, discount 0) of the
// period; each needs its supplier row. Columns id, jhrq, ckmc, yfje, sfje, qkje (yfje − sfje),
// yhje, djlx, ygmc, ghsmc, czy, ghs.
QString PurchaseQuerySql(PurchaseQueryKind kind, const QDate &from, const QDate &to,
                         const QString &text, QVariantMap *params);

// The sales bills of the sales entry ("商品销售") and of the till ("POS销售"; held till bills,
// customer 0, stay out) of the period, and with returns also the sales returns ("商品退货",
// "POS退货", discount 0). The customer's name is the customer row's, else (a till bill to a
// member, whose id the bill keeps as its customer) the member's, else empty; khid is the
// customer row's id, null without one. Columns id, xsrq, ckmc, yfje, sfje, qkje, yhje, djlx,
// ygmc, khmc, czy, khid.
QString SalesQuerySql(const QDate &from, const QDate &to, const QString &text, bool withReturns,
                      QVariantMap *params);

// The lines of a listed bill (parameter dh): purchases for a number containing "CJ", else
// purchase returns; sales for a number containing "XS", else sales returns.
QString PurchaseQueryLinesSql(const QString &billNo);
QString SalesQueryLinesSql(const QString &billNo);

// A purchase bill or return as the purchase query lists it.
struct PurchaseReprintRow {
    QString id;
    QString warehouse;       // ckmc
    QDate date;
    Currency due, paid;      // yfje, sfje
    QString handler;         // ygmc
    QString operatorName;    // czy
    QString supplierName;    // ghsmc
    int supplierId = 0;      // ghs
};

// The reprint, "[已审核]": "cgjh.rmf" for a number beginning "CJ", else "cgth.rmf"; ck, rq,
// dh, yfje and sfje in capitals, jbr, czy, the supplier's lxr, lxdh, lxdz (read by its id; left
// unset when it cannot be read), ghsmc, its remark as bz, sm empty, and the company lines. A
// missing template names its full path.
BillPrintJob PurchaseReprintJob(const PurchaseReprintRow &row, const Report::RowSource *lines,
                                Db::Connection &c = Db::shared());
