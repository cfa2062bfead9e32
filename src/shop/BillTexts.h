#pragma once

#include "platform/text/Currency.h"

#include <QString>

// Texts the bills share in their prints and refusals.

// An amount of a printed bill in capital figures with its sign: "负玖圆整" for -9, as
// MoneyToChinese otherwise (which drops a sign).
QString SignedMoneyToChinese(Currency amount);

// The refusal of a line quantity that is not above 0, saying which it is: "数量不能为0，请确认!"
// for 0, "数量必须大于0，请确认!" below 0.
QString QuantityRefusal(int quantity);

// The save's refusal of such a stored line, naming the goods: "商品<label>的数量不能为0，本单未
// 保存!", or "…的数量必须大于0，本单未保存!" below 0.
QString LineQuantityRefusal(const QString &goodsLabel, int quantity);

// The refusal of a save that would carry a goods item's stock past what a quantity holds
// (StockLimit), naming the goods: "商品<label>的库存数量将超过2147483647，无法保存!", or
// "…将低于-2147483648…" below.
QString StockLimitRefusal(const QString &goodsLabel, qint64 figure);
