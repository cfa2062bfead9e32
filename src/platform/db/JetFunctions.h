#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

struct sqlite3;

// The Jet functions that stored and user-written SQL uses, with Jet's meaning:
// len, now, year, month, day, DateDiff, str, mid, left, right, val, format (iif is built into
// SQLite). Text lengths and positions count characters. A NULL, empty or non-date argument
// of a date function gives NULL. now() follows the program's Clock.
// Besides them pyinitial(text, n), the upper-case pinyin initial of the n-th character as the
// pick lists read it (white space as ' '; '' past the end and for a text of white space only),
// with which a filter box narrows a table of any size in the database.
namespace JetFunctions {

// Registers them on an SQLite connection. Each connection needs its own registration.
// format() with two arguments is then Jet's; SQLite's own is still there as printf().
bool registerOn(sqlite3 *db, QString *error = nullptr);

// The names registerOn() registers (lower case), to tell them from other functions.
QStringList names();

// The statements that create them on a PostgreSQL database (schema of the connection), with
// round(double precision, integer) rounding halves as SQLite does. Each is idempotent.
QStringList postgresStatements();
// The function names that postgresStatements() creates, to check whether they are present.
QStringList postgresFunctionNames();
// What jet_functions_version() answers on a database that holds the statements' present set.
int postgresFunctionsVersion();

// The shared semantics, also used by the program itself.
std::optional<QDateTime> parseDate(const QString &text);
std::optional<qint64> dateDiff(const QString &unit, const QDateTime &a, const QDateTime &b);
QString str(double value);
double val(const QString &text);
// Jet Format with a date mask ("yyyy-mm-dd", "hh:nn:ss", "Short Date") or a number mask
// ("0.00", "#,##0.00", "0%"). Null when the value does not fit the mask.
QVariant format(const QVariant &value, const QString &mask);

} // namespace JetFunctions
