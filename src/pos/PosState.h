#pragma once

#include "platform/text/Currency.h"

#include <QString>

#include <optional>

// The till's shared state beside the shop state: the member's rate and card on the bill being
// entered and the payment of the last checkout, read by the booking and the receipt. Reset
// with the other shared state (ResetGlobals).

extern Currency MemberDiscountRate;   // the member class's rate for new lines; 1 without a member
extern QString CurMemberCardNo;       // card number of the member on the bill; empty without
extern QString CurCardClassName;      // the card class the class dialog edits; empty: a new one
extern QString HeldBillNo;            // the held bill chosen for recall; "0" for none

// The payment kinds of the payment dialog, as lsxsd.fkfs stores them.
enum PosPayKind { PayCash = 1, PayCard = 2, PayCredit = 3, PayVoucher = 4, PayCombined = 5 };

// What a checkout was paid with: the kind and the part of each means.
struct TPayAmounts {
    int kind = PayCash;
    Currency cash;
    Currency card;       // from the stored-value card
    Currency credit;
    Currency voucher;
};

// The payment as the receipt prints it.
struct Tpossf {
    QString KindText;    // "现金", "储值卡", "信用卡", "代价券", "联合结账"
    Currency AmountDue;
    Currency AmountPaid;
    Currency Change;
};

// A member sale's figures for the receipt.
struct Thykxx {
    QString CardNo;
    Currency CardPart;   // paid from the stored-value card
    Currency SalePoints; // points this sale earned
};

extern QString PayDueText;            // the amount due as the till shows it
extern int PayKind;
extern TPayAmounts PayAmounts;
extern Currency CardAmount;           // the member's card balance, then the part paid by card
extern std::optional<Tpossf> LastPosPayment;
extern std::optional<Thykxx> LastMemberReceipt;

// What the refund dialog of a till return leaves: the amount refunded as typed and the kind's
// text ("现金", "储值卡", "信用卡", "代金券"); PayKind and PayAmounts hold the kind and amount.
extern QString RefundPaidText;
extern QString RefundKindText;

void ResetPosState();
