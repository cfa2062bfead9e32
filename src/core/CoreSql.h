#pragma once

#include <QList>
#include <QPair>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace Db {
class Connection;
}

// Small helpers of the core units that run statements on the shared connection.
namespace CoreSql {

using Binds = QList<QPair<QString, QVariant>>;

// Prepares and runs the statement with the values bound by name (texts without NUL characters);
// raises DbError (its message through DbErrorMessage) when the connection is closed or the
// statement fails. Read the result before the caller returns: no statement outlives an action.
QSqlQuery run(const QString &sql, const Binds &binds = {});
// The same on another connection.
QSqlQuery run(Db::Connection &connection, const QString &sql, const Binds &binds = {});

// Binds the values by name as run does: texts never as NULL and without NUL characters.
void bind(QSqlQuery &query, const Binds &binds);

// "column=placeholder", or, for an empty title, a test that also finds NULL: a blank title was
// stored as NULL by older libraries, and those rows are the common definitions.
QString titleTest(const QString &column, const QString &placeholder, const QString &title);

// A table or column name from a definition as the dialect writes it ("[name]" is taken as the
// plain name). Expressions (anything but a plain name) are left as they are.
QString quotedName(const QString &name);

// A stored flag: NULL and 0 are false; 1, -1, '1' and 'true' are true.
bool flagValue(const QVariant &value);

} // namespace CoreSql
