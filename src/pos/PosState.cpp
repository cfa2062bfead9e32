#include "pos/PosState.h"

#include "core/Globals.h"

Currency MemberDiscountRate = Currency(1);
QString CurMemberCardNo;
QString PayDueText;
int PayKind = PayCash;
TPayAmounts PayAmounts;
Currency CardAmount;
std::optional<Tpossf> LastPosPayment;
std::optional<Thykxx> LastMemberReceipt;

void ResetPosState()
{
    MemberDiscountRate = Currency(1);
    CurMemberCardNo.clear();
    PayDueText.clear();
    PayKind = PayCash;
    PayAmounts = TPayAmounts();
    CardAmount = Currency();
    LastPosPayment.reset();
    LastMemberReceipt.reset();
}

namespace {
const bool posStateRegistered = (RegisterStateReset(&ResetPosState), true);
}
