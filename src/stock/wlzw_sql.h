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

// The supplier payments of the period (ghsfk rows with fkje ≠ 0) beside the cash journal's
// rows of purchase bills and returns (did 'C%', amounts turned positive); with a supplier, its
// payments and the journal rows under its name. Columns id, rq, fkfs, je, ghsmc, ygmc, bz.
QString SupplierPaymentsSql(int supplierId, const QString &supplierName, const QDate &from,
                            const QDate &to, QVariantMap *params);

// The cash journal's sales rows (did 'X%', as stored) beside the receipts with fkje ≠ 0, to the
// end of the end day; with a customer, the journal rows under its name and its receipts.
// Columns gkmc, rq, did, dlx, je, jbr, bz.
QString CustomerReceiptsSql(int customerId, const QString &customerName, const QDate &from,
                            const QDate &to, QVariantMap *params);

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
