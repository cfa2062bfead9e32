/*
 * Defines the till's shared variables and puts them back to their starting values. ResetPosState
 * repeats the initialisers, so a new variable needs its value in both places.
 */
#include "pos/PosState.h"

#include "core/Globals.h"

Currency MemberDiscountRate = Currency(1);
QString CurMemberCardNo;
QString CurCardClassName;
QString HeldBillNo = QStringLiteral("0");
QString PayDueText;
int PayKind = PayCash;
TPayAmounts PayAmounts;
Currency CardAmount;
std::optional<Tpossf> LastPosPayment;
std::optional<Thykxx> LastMemberReceipt;
QString RefundPaidText;
QString RefundKindText;

void ResetPosState()
{
    MemberDiscountRate = Currency(1);
    CurMemberCardNo.clear();
    CurCardClassName.clear();
    HeldBillNo = QStringLiteral("0");
    PayDueText.clear();
    PayKind = PayCash;
    PayAmounts = TPayAmounts();
    CardAmount = Currency();
    LastPosPayment.reset();
    LastMemberReceipt.reset();
    RefundPaidText.clear();
    RefundKindText.clear();
}

namespace {
// Initialising this constant registers the reset; the comma operator supplies the bool.
const bool posStateRegistered = (RegisterStateReset(&ResetPosState), true);
}
