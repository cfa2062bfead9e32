#pragma once

#include <QString>

namespace Db {
class Connection;
}

// The running balance of the bookkeeping application: 库存余额 of each row := the balance of the
// row before + 收款金额 − 支付金额 (nulls as 0), over every row of the account.
//
// The account is the table under the application's own filter, never under what a window
// narrowed or re-sorted: a balance depends on every earlier row. Rows go in the order of the
// table's first date or date-time column; ties, and tables without one, in storing order (the
// rowid of a library, else the table's key). All balances are written in one transaction with
// bound values, so a failure leaves every balance as it was.
//
// Answers an empty text on success, else why it failed (nothing was changed then).
QString RecomputeRunningBalance(Db::Connection &connection, const QString &table,
                                const QString &filter = QString());
