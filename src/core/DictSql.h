#pragma once

#include "platform/db/Field.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <optional>
#include <utility>

// Statement helpers of the dictionary rules and the class trees (not for other units). Every
// statement runs on the shared connection; values are bound, names quoted by the dialect.
namespace DictSql {

using Binds = QList<std::pair<QString, QVariant>>;
using Rows = QList<QVariantList>;

// A column or table name quoted for the open database: "[name]" on libraries (as stored SQL
// writes it), the dialect's quoting elsewhere.
QString nameRef(const QString &name);
// A table as a caller wrote it for SQL ("T" or "[T]") made right for the open database; a
// bare name stays bare.
QString tableRef(const QString &table);
// The stored application filter rewritten for the open database (empty stays empty).
QString nativeFilter(const QString &jetFilter);
// A value as an SQL text literal, apostrophes doubled.
QString textLiteral(const QString &value);

// Runs the statement and reads all its rows. Raises DbError with the engine's message. On
// PostgreSQL inside an open transaction it runs behind a savepoint, so that a failing statement
// cannot spoil the caller's transaction.
Rows query(const QString &sql, const Binds &binds = {});
// The same, answering nothing instead of raising.
std::optional<Rows> tryQuery(const QString &sql, const Binds &binds = {});
// Runs the statement with the table written bare first and, when that fails, quoted; the
// second failure is raised.
Rows queryEitherForm(const std::function<QString(const QString &table)> &statement,
                     const QString &table, const Binds &binds = {});

// The kind of the first column of a statement that reads no rows ("... where 1=0"), taken
// from the declared column type. Raises DbError when the statement fails.
FieldKind probeKind(const QString &sql);

} // namespace DictSql
