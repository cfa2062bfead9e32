#pragma once

#include "platform/db/Connection.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>

// The statements of the current-stock window, apart from the window so that tests and the
// bench run them on any connection. Search texts are bound as literal, case-blind patterns.
struct StockStatement {
    QString sql;
    QVariantMap params;   // names without ":"
};

// Tab 1: per goods item with positive stock (in the warehouse, 0 = all), newsl, newcbj
// (quantity-weighted cost), newxssl, cbzj and kczj; text matches code, name or initials.
StockStatement CurrentStockStatement(int warehouseId, const QString &text);

// Tab 2: per goods item with any journal row in the period (the last day whole) whose journal
// code, name or initials hold the text: sl1 'cj', sl2 'xs', sl3 |'ct'|, sl4 |'xt'|, sum1, sum2.
StockStatement MovementSummaryStatement(const QDate &from, const QDate &to, const QString &text);

// Tab 3: per goods item and warehouse; warehouseId and categoryId 0 mean all; zero and negative
// stock only when asked.
StockStatement StockDetailStatement(const QString &text, int warehouseId, int categoryId,
                                    bool showZero);

// The rows of a statement, each a map of its columns (names in lower case).
QList<QVariantMap> StockRows(const StockStatement &statement, Db::Connection &c = Db::shared());
