#pragma once

#include "platform/db/Connection.h"
#include "platform/text/Currency.h"

#include <QDate>
#include <QString>

// Booking of a supplier payment ("GF") or a customer receipt ("KF"): one cash-journal row, the
// paid amounts of the partner's bills, the voucher's row (and a remainder row for what no bill
// took) and the partner's balance, in one transaction. The two vouchers differ only in the data
// of their PaymentKind. Window-free: everything runs on the connection given.

enum class PaymentSide { Supplier, Customer };

// What one side of the vouchers writes where.
struct PaymentKind {
    PaymentSide side;
    QString prefix;            // "GF"
    QString table;             // "ghsfk"
    QString partnerColumn;     // "ghs"
    QString billTable;         // "jhd"
    QString billColumn;        // "jhid": the bill a voucher row is tied to
    QString cashKind;          // "付款单付款 " (xjyh.dlx, with its trailing blank)
    QString billName;          // "进货单"
    QString verb;              // "付款"
    QString spreadMemo;        // the memo of a bill settled in all-bills mode, before the sum
    QString partnerRefusal;    // when no partner is chosen
    int cashSign;              // the journal's sign of the amount
    bool amountInFkje;         // the first row keeps the amount in fkje (else in je)
    bool capOneBill;           // one-bill mode applies no more than the bill owes
};
const PaymentKind &PaymentKindOf(PaymentSide side);

// What the voucher window hands to the booking.
struct PaymentVoucher {
    int partnerId = 0;
    QString partnerName;
    bool allBills = true;      // spread over the open bills; else the one bill billNo
    QString billNo;
    Currency amount;
    QString amountText;        // the amount as the box shows it ("￥400.00"), for the memos
    QDate date;
    QString method;            // fkfs
    int handlerId = 0;
    QString handlerName;
    QString operatorName;      // CurUserName
    QString voucherNo;
};

struct PaymentBooking {
    bool ok = false;
    QString error;
    QString voucherNo;         // the number booked (the next free one when the shown was taken)
    Currency rest;             // the part no bill took (the remainder row's fkje)
};

// Books the voucher or writes nothing. The number shown is used unless the voucher or its
// remainder number is already stored (a voucher dated another day hides from the day's
// numbering); then the next serial of the prefix is taken.
PaymentBooking BookPartnerPayment(PaymentSide side, const PaymentVoucher &v,
                                  Db::Connection &c = Db::shared());

// Every voucher of the side once, with the money it moved, as a parenthesised select for a
// from clause: columns id, the partner column (ghs / kh), fkrq, fkfs, jbr, bz, czy, the bill
// column (jhid / xsid) and paid. A voucher that no bill took in full keeps neither part of its
// amount in its own row, so its amount is read from its cash-journal row and its remainder row
// is not listed again. Rows tied to no bill (openings, a library's older receipts) count their
// fkje.
QString VoucherPaymentsSql(PaymentSide side);

// What a sales bill (lsxsd under the alias) took itself when it was booked, as an expression:
// sfje grows with every receipt against the bill, which the receipts list on their own. A
// till bill's is its sfje (no receipt reaches it; its xj is the cash part alone); any other
// bill's is xj, which the booking writes and the first receipt sets before it adds to sfje,
// else sfje (a bill stored before sales kept xj that no receipt has touched since). A receipt
// booked before receipts set xj left no trace on the bill: its share counts with the bill.
QString SaleOwnMoneySql(const QString &alias);

// The partner's open bills, oldest first (parameter hostid): id, yfje, sfje, yhje, qkje, bz.
// A sale's discount is not owed.
QString OpenBillsSql(PaymentSide side);
