#pragma once

#include "platform/db/Connection.h"
#include "platform/text/Currency.h"
#include "shop/BillPrint.h"

#include <QDate>
#include <QString>
#include <QVariantMap>

#include <functional>

#include <optional>

// The figures and lists of the shop's statistics windows: the business analysis, the sales by
// salesperson, the goods sales statistics and ranking and the stock alarm. They only read.
// Statements come with their values put into *params (names without ":") for a window's data
// set. Both ends of a period count, the end day to its last second (a till bill keeps its time).
// A typed text matches literally (% and _ are plain) and without regard to case. No order is
// asked for: the windows sort by a title click.

// ---- business analysis ------------------------------------------------------------------------

// One run of the analysis for a period and a warehouse (0: all). Counts and quantities are
// whole numbers; returned amounts are shown as absolute values, as the sheet shows them.
struct BusinessFigures {
    qint64 purchaseBills = 0, purchaseQty = 0;
    Currency purchaseAmount;
    qint64 purchaseReturnBills = 0, purchaseReturnQty = 0;
    Currency purchaseReturnAmount;
    qint64 purchaseQtyDiff = 0;
    Currency purchaseAmountDiff;
    qint64 salesBills = 0, salesQty = 0;
    Currency salesAmount;
    qint64 salesReturnBills = 0, salesReturnQty = 0;
    Currency salesReturnAmount;
    qint64 salesQtyDiff = 0;
    Currency salesAmountDiff;
    qint64 lossBills = 0, lossQty = 0;
    Currency lossAmount;
    qint64 overflowBills = 0, overflowQty = 0;
    Currency overflowAmount;
    Currency payable, paid;            // suppliers: purchases less purchase returns
    Currency receivable, received;     // customers: sales less sales returns
    std::optional<qint64> stockQty;    // none without any stock row
    Currency stockValue;               // at cost
};

// Runs the analysis figure by figure into *figures. A database error raises DbError: the
// figures read before it hold their new values, the ones after it keep what they had.
// `progress` hears (statements run, all statements) after each of its statements.
void RunBusinessAnalysis(const QDate &from, const QDate &to, int warehouseId,
                         BusinessFigures *figures, Db::Connection &c = Db::shared(),
                         const std::function<void(int done, int total)> &progress = {});


// ---- sales by salesperson ---------------------------------------------------------------------

// The sales (held till bills stay out), sales returns and customer receipts of the period, of
// one handler (0: all). Columns id, xsrq, ygmc, ckmc, bz, yfje, sfje, czy, khmc, khid. A sale's
// sfje is the money it took itself (SaleOwnMoneySql): what receipts added to it later is
// listed with the receipts, so that the list's sfje add up to the money received. A sale or
// return lists with empty names where its handler, warehouse or customer row is missing; its
// customer is the customer row's name, else the member's. A receipt needs its handler and
// customer rows, lists once with an empty warehouse, 0 due and its whole amount as paid.
QString SalespersonSalesSql(const QDate &from, const QDate &to, int handlerId,
                            QVariantMap *params);

// The lines of a listed bill (parameter dh): sales for a number containing "XS", else sales
// returns (a receipt has none).
QString SalespersonLinesSql(const QString &billNo);

// A sale or return as the salesperson list shows it.
struct SalespersonBillRow {
    QString id;
    QString warehouse;               // ckmc
    QDate date;
    Currency due, paid;              // yfje, sfje as stored
    QString handler;                 // ygmc
    QString operatorName;            // czy
    QString customerName;            // khmc as listed
    std::optional<int> customerId;   // khid
};

// The template of a row: "xsdd.rmf" for a number containing "XS", "xstd.rmf" for "XT", else
// none (a receipt prints nothing).
std::optional<QString> SalespersonTemplate(const QString &billNo);

// The preview of a listed sale or return: ck, rq, dh, yfje the amount sentence (with the
// customer's whole debt unless the customer is "散客"), sfje without sign, jbr, czy, the
// customer's lxdh and lxdz by its id (empty when it has none or it cannot be read), khmc. No
// company lines and no state text; a missing template names its relative path.
BillPrintJob SalespersonPrintJob(const SalespersonBillRow &row, const Report::RowSource *lines,
                                 Db::Connection &c = Db::shared());

// ---- goods sales statistics and ranking ------------------------------------------------------

// The sales and sales-return journal rows of the period, one by one, whose goods item exists,
// with a non-blank text matching its pinyin initials or name. Columns ggxh, ys, djh, kdrq,
// spid, spmc, dw, dj, cbdj (the unit cost the booking used: (zje − lr) / sl, 0 without a
// quantity), sl, zje, lr, mll (lr / zje × 100, 0 without an amount), ygmc (the handler), ck.
QString GoodsSalesStatsSql(const QDate &from, const QDate &to, const QString &text,
                           QVariantMap *params);

// Per goods item with a stock row: its sales and returns of the period summed, and its stock
// over all warehouses; a non-blank text matches its pinyin initials only, blanks kept. Columns
// spid, spmc, dw, ggxh, ys, zsl, xsjj (xse / zsl, 0 without a quantity), xse, zlr, mll (zlr /
// xse × 100, 0 without sales), kc.
QString GoodsSalesRankingSql(const QDate &from, const QDate &to, const QString &text,
                             QVariantMap *params);

// ---- stock alarm ------------------------------------------------------------------------------

// Every goods item (disabled ones too), or with alarmOnly those whose minimum stock is above
// their total stock; an empty minimum or stock never alarms.
QString StockAlarmSql(bool alarmOnly);
