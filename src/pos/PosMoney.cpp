/*
 * Formats a Currency in the till's two forms, display and plain.
 */
#include "pos/PosMoney.h"

QString PosAmountText(Currency amount)
{
    return amount.toMoneyText();
}

QString PosPlainAmount(Currency amount)
{
    return amount.format(QStringLiteral("0.00"));
}
