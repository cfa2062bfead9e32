#pragma once

#include "platform/text/Currency.h"
#include "stock/fk_booking.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>

// The statements of the account ledgers' lists, built from the tab's partner and period, with
// their values put into *params (names without ":") for a window's data set. Partner 0 means
// all partners. Rows missing a handler or warehouse are listed with empty names; a partner
// row is required, so held till bills (customer 0) stay out. Rows come in date order, then by
// number.

// The supplier's purchases ("进货支付"), returns ("退货返还") and payments not tied to a bill
// (amount −fkje), dated from .. to (both 'yyyy-mm-dd', the end without a time).
// Columns id, ghsmc, ghs, fkrq, fkfs, yfje, sfje, yhje, qkje, jbr, ygmc, czy, ckmc.
QString SupplierLedgerSql(int supplierId, const QDate &from, const QDate &to, QVariantMap *params);

// The customer's sales ("商品销售付款", owed net of the discount), returns ("销售退款支出")
// and receipts not tied to a sale, dated from .. to the end of the end day.
// Columns id, khmc, khid, fkrq, fkfs, yfje, sfje, yhje, qkje, jbr (the handler's name), czy,
// ckmc.
QString CustomerLedgerSql(int customerId, const QDate &from, const QDate &to,
                          QVariantMap *params);

// The supplier payments of the period (each voucher once with its whole amount, see
// VoucherPaymentsSql; none of 0, no opening balance) beside the cash journal's rows of
// purchase bills and returns (did 'C%': a purchase's payment positive, the money a supplier
// paid back on a return negative); with a supplier, its payments and the journal rows under
// its name. Columns id, rq, fkfs, je, ghsmc, ygmc, bz.
QString SupplierPaymentsSql(int supplierId, const QString &supplierName, const QDate &from,
                            const QDate &to, QVariantMap *params);

// The money received in the period, to the end of the end day: the cash journal's sales rows
// (did 'X%': a sale's or till sale's money positive, the money paid back to the customer on a
// return negative), the money taken with sales bills that have no cash row (booked before
// sales wrote one: read from the bill, without what receipts added to it), and the
// receipts (each voucher once with its whole amount; none of 0, no opening balance); with a
// customer, the journal rows under its name, its bills and its receipts.
// Columns gkmc, rq, did, dlx, je, jbr, bz.
QString CustomerReceiptsSql(int customerId, const QString &customerName, const QDate &from,
                            const QDate &to, QVariantMap *params);

// Net sales of the period at what was charged (sales minus sales returns, over all customers,
// to the end of the end day) per goods item sold or returned, with the item's stock, model,
// maker and remark.
// With a supplier (customer), only goods on that partner's purchase (sales) lines of any date,
// each item once. Columns spid, spmc, dw, newsl, newzje, kc, ggxh, sccs, bz.
QString SupplierGoodsSalesSql(int supplierId, const QDate &from, const QDate &to,
                              QVariantMap *params);
QString CustomerGoodsSql(int customerId, const QDate &from, const QDate &to, QVariantMap *params);

// One row per supplier with purchase bills in the period: due (进货金额) and paid (付款金额) of
// its purchases plus its returns of the period (0 without any). Columns ghsmc, 进货金额, 付款金额.
QString SupplierAccountsSql(const QDate &from, const QDate &to, QVariantMap *params);

// One row per customer with sales in the period (to the end of the end day): 消费, 付款,
// 欠款 = 消费 − 付款, 退款 (the period's returns, 0 without any), 应支付 = 消费 + 退款.
// Columns khmc, 消费, 付款, 欠款, 退款, 应支付.
QString CustomerAccountsSql(int customerId, const QDate &from, const QDate &to,
                            QVariantMap *params);

// The purchase lines of the period (no returns), for one supplier or all.
// Columns jhid, spid, spmc, dw, sl, je, ckmc, ggxh, sccs, bz.
QString SupplierGoodsSuppliedSql(int supplierId, const QDate &from, const QDate &to,
                                 QVariantMap *params);

// The balance after the list's caption "往来帐务列表" for the sum of its 欠款金额, and whether
// it shows in red.
struct LedgerBalance {
    QString text;
    bool red = false;
};
LedgerBalance SupplierLedgerBalance(Currency owed);
LedgerBalance CustomerLedgerBalance(Currency owed);
// What an unreadable sum shows, in the window's text colour.
inline const QString SupplierBalanceUnknown = QStringLiteral("(我方欠款金额0.00元)");
inline const QString CustomerBalanceUnknown = QStringLiteral("(客户欠款:0.00元)");

// ---- the payment a ledger offers ---------------------------------------------------------------

// A listed row as the payment choice reads it.
struct LedgerRow {
    QString id;                // CJ/CT/GF, XS/XT/KF
    int partnerId = 0;         // ghs / khid
    QString partnerName;
    Currency owed;             // qkje
};

// What the payment or receipt button hands to the voucher.
struct LedgerPaymentChoice {
    QString refusal;           // no partner to pay: nothing opens
    int partnerId = 0;
    QString partnerName;
    bool allBills = true;
    Currency amount;           // offered (CurOwedAmount); in all-bills mode also PartyTotalOwed
    QString billNo;            // the selected row's number (empty without one)
};

// The selected row's partner is paid (never the partner a query left behind): a bill or return
// still owing something alone, else all its open bills for the sum it owes over the listed
// rows. Without a selected row the tab's partner is paid; partner 0 is refused.
LedgerPaymentChoice ChooseLedgerPayment(PaymentSide side, const QList<LedgerRow> &rows,
                                        int current, int partnerId, const QString &partnerName);
