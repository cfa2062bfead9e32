/*
 * Builds small pieces of SQL text and turns stored values into flags; no statement is run here.
 */
#include "core/CoreSql.h"

#include "platform/db/Connection.h"
#include "platform/db/Statement.h"

namespace CoreSql {

QString titleTest(const QString &column, const QString &placeholder, const QString &title)
{
    if (!title.isEmpty())
        return column + QLatin1Char('=') + placeholder;
    // The brackets hold the "or" together when a caller adds " and ..." behind it.
    return QLatin1Char('(') + column + QLatin1Char('=') + placeholder + QStringLiteral(" or ")
        + column + QStringLiteral(" is null)");
}

QString WhereOf(const QStringList &conditions)
{
    QStringList parts;
    for (const QString &c : conditions) {
        if (!c.trimmed().isEmpty())
            parts << c.trimmed();
    }
    if (parts.isEmpty())
        return {};
    return QStringLiteral(" where (") + parts.join(QStringLiteral(") and (")) + u')';
}

bool flagValue(const QVariant &value)
{
    if (value.isNull())
        return false;
    bool ok = false;
    // The number is tried first, so "0" is false and "-1" true; text such as "true" is left to
    // QVariant.
    const int n = value.toString().trimmed().toInt(&ok);
    return ok ? n != 0 : value.toBool();
}

} // namespace CoreSql
