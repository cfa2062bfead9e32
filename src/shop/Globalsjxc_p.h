#pragma once

// Helpers of the Globalsjxc units; not for other units.

#include "platform/db/Connection.h"
#include "platform/text/Currency.h"

#include <QList>
#include <QPair>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace Jxc {

using Binds = QList<QPair<QString, QVariant>>;

// Prepares and runs the statement with the values bound by name; DbError with the driver's
// message when the connection is closed or the statement fails.
QSqlQuery run(Db::Connection &c, const QString &sql, const Binds &binds = {});

// The first column of the first row; an invalid QVariant when there is no row.
QVariant scalar(Db::Connection &c, const QString &sql, const Binds &binds = {});

// True when some row answers the condition (one indexed look-up, never a whole result).
bool exists(Db::Connection &c, const QString &table, const QString &condition,
            const Binds &binds);

// Whether the database has the table (case-blind), asked of the catalogue so that an open
// PostgreSQL transaction is never aborted by a statement on a missing table.
bool hasTable(Db::Connection &c, const QString &table);

// A table or column name as the dialect writes it.
inline QString name(Db::Connection &c, const QString &n) { return c.dialect().quoteName(n); }

// Money as the database takes it.
inline QVariant money(Currency amount) { return amount.toDouble(); }

// The date text the shop stores ('yyyy-mm-dd').
QString dateText(const QDate &date);

// The moment as 'yyyy-mm-dd hh:mm:ss', for comparisons with stored end dates.
QString momentText(const QDateTime &moment);

} // namespace Jxc
