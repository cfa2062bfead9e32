#include "pos/PosMoney.h"

QString PosAmountText(Currency amount)
{
    return amount.toMoneyText();
}

QString PosYuanText(Currency amount)
{
    return amount.toMoneyText().remove(u'\uFFE5') + QStringLiteral("元");
}

QString PosPlainAmount(Currency amount)
{
    return amount.format(QStringLiteral("0.00"));
}
