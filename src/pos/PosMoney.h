#pragma once

#include "platform/text/Currency.h"

#include <QString>

// The till's money texts, one per kind of field, so that one sale never shows the same amount
// as "12.5元", "￥12.5" and "￥12.50" on its way from the lines to the change.

// An amount shown on its own on screen (totals, due, change, a card's balance): "￥1,234.50".
QString PosAmountText(Currency amount);
// An amount inside a sentence that ends in "元" is Currency::toYuanText: "1,234.50元".
// An amount a cashier types over or a receipt prints beside its lines: "1234.50".
QString PosPlainAmount(Currency amount);
