#pragma once

#include "platform/text/Currency.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <exception>

// The one way the data layer's users run a statement, bind its values, quote a name and show
// an error. Everything raises DbError (its message through DbErrorMessage) on failure.
namespace Db {

class Connection;

// Values bound by name (":name"), or in order for "?" marks where the name is empty.
using Binds = QList<QPair<QString, QVariant>>;
// The values of a window's data set (keys without the colon) as Binds.
Binds named(const QVariantMap &params);
// Values for "?" marks, in order.
Binds positional(const QVariantList &values);

// ---- values as bound -------------------------------------------------------------------------

// A text as bound: a null text goes in as an empty one, never as NULL ("TableName=NULL" finds
// nothing), and without NUL characters.
QVariant text(const QString &s);
// A text for a column where NULL means "not set": an empty (or null) text goes in as NULL,
// any other as text() binds it.
QVariant textOrNull(const QString &s);
// Money as the database takes it.
inline QVariant money(Currency amount) { return amount.toDouble(); }
// The date text the shop stores ('yyyy-mm-dd').
inline QString day(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
// The moment as 'yyyy-mm-dd hh:mm:ss', as stored end dates and journal moments are written.
inline QString moment(const QDateTime &m)
{
    return m.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Binds the values; every text goes through text().
void bind(QSqlQuery &query, const Binds &binds);

// ---- running ---------------------------------------------------------------------------------

// Prepares and runs the statement with the values bound (a statement without values runs as
// it stands, so that DDL runs on PostgreSQL too). Not forward-only: on PostgreSQL a
// forward-only result is lost when a look-up on the way runs another statement. Read the
// result before the caller returns: no statement outlives an action.
QSqlQuery run(Connection &c, const QString &sql, const Binds &binds = {});

// The first column of the first row; an invalid QVariant when there is no row.
QVariant scalar(Connection &c, const QString &sql, const Binds &binds = {});

// True when some row of the table answers the condition (one indexed look-up, never a whole
// result).
bool exists(Connection &c, const QString &table, const QString &condition,
            const Binds &binds = {});

// Statements prepared once and rebound for every row: preparing dominates the cost of a
// statement run once. Owned by one action (a booking, an import, a copy) and dropped with it,
// so that no prepared statement outlives the action or a replaced connection.
class PreparedStatements
{
public:
    // what: the words that open every error's message (see DbErrorMessage).
    explicit PreparedStatements(Connection &c, const QString &what = QString());
    // For a record set, which holds its database rather than a Connection.
    explicit PreparedStatements(const QSqlDatabase &db, const QString &what = QString());
    PreparedStatements(const PreparedStatements &) = delete;
    PreparedStatements &operator=(const PreparedStatements &) = delete;

    // The statement prepared at its first use; the same query for the same text afterwards.
    QSqlQuery &prepared(const QString &sql);
    // Binds through bind() and runs; the result is read before the next run of the same text.
    QSqlQuery &run(const QString &sql, const Binds &binds);
    // The same for a result read straight through before anything else runs on the connection
    // (a server's forward-only result is lost to another statement): its rows are handed over
    // one at a time and none is kept, where keeping thousands of rows costs more than reading
    // them.
    QSqlQuery &read(const QString &sql, const Binds &binds);

private:
    QSqlDatabase m_db;
    QString m_what;
    QHash<QString, QSqlQuery> m_queries;
};

// ---- names -----------------------------------------------------------------------------------

// A Jet name without its brackets ("[name]" -> "name") and without surrounding blanks.
QString unbracketed(const QString &name);

// A table or column name from a definition as the shared connection's dialect writes it
// ("[name]" is taken as the plain name). Expressions (anything but a plain name) are left as
// they are.
QString quotedName(const QString &name);

// ---- errors ----------------------------------------------------------------------------------

// The text shown for any caught error: a DbError's message, or the message every other error
// of the program carries (they are all built from a Chinese text).
QString ErrorText(const std::exception &e);

} // namespace Db
