#pragma once

#include "platform/text/Currency.h"

#include <QString>

#include <optional>

// The amount text that a bill's reprint from a stock or statistics list carries in its yfje
// variable: "应付:" + |due| + "元，实付:" + |paid| + "元。", and with a customer's debt
// "…元，总欠款:" + debt + "元。". Amounts are shown without sign (a return books them negative)
// in their shortest decimal form; the debt keeps its sign.
QString BillAmountSentence(Currency due, Currency paid, std::optional<Currency> debt = {});
