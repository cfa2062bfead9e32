/*
 * Builds the amount sentence of a bill: due -120 and paid -100 without a debt read
 * "应付:120元，实付:100元。".
 */
#include "stock/AmountSentence.h"

namespace {
Currency absolute(Currency value) { return value.raw() < 0 ? -value : value; }
} // namespace

QString BillAmountSentence(Currency due, Currency paid, std::optional<Currency> debt)
{
    QString text = QStringLiteral("应付:") + absolute(due).toString() + QStringLiteral("元，实付:")
                   + absolute(paid).toString() + QStringLiteral("元");
    // A debt of 0 is still printed; only a missing value drops the part.
    if (debt)
        text += QStringLiteral("，总欠款:") + debt->toString() + QStringLiteral("元");
    return text + QStringLiteral("。");
}
