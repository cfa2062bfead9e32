#pragma once

#include "platform/db/Connection.h"
#include "platform/text/Currency.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The price writes of the price window, apart from the window.

// One goods item's prices as the editor gives them.
struct GoodsPrices {
    Currency jj;
    Currency sj;
    // The retail discount rate (0.8 is 80% of the price); none: no discount, stored empty as
    // for goods never given one, never as 0.
    std::optional<double> zk;
    bool tjsp = false;
    Currency tj;
    Currency hytj;
    QDate jzrq;
};

// The goods list: every item, or those whose code, name or initials hold the text (literal,
// case-blind). Parameter names without ":".
QString PriceListSql(const QString &text, QVariantMap *params);

// Stores one item's prices; with the offer unticked, tj, hytj and jzrq keep their values.
// Answers the error, empty on success; a failure changes nothing.
QString SaveGoodsPrices(const QString &spid, const GoodsPrices &prices,
                        Db::Connection &c = Db::shared());

// Puts every item on offer until the end date at the two rates of its retail price (0 without
// one), unrounded, all in one transaction. Answers the error, empty on success.
QString SetBatchSpecialPrices(const QStringList &ids, double rate1, double rate2,
                              const QDate &end, Db::Connection &c = Db::shared());
