#include "core/CoreSql.h"

#include "platform/db/Connection.h"
#include "platform/db/Statement.h"

namespace CoreSql {

QSqlQuery run(const QString &sql, const Binds &binds)
{
    return Db::run(Db::shared(), sql, binds);
}

QString titleTest(const QString &column, const QString &placeholder, const QString &title)
{
    if (!title.isEmpty())
        return column + QLatin1Char('=') + placeholder;
    return QLatin1Char('(') + column + QLatin1Char('=') + placeholder + QStringLiteral(" or ")
        + column + QStringLiteral(" is null)");
}

bool flagValue(const QVariant &value)
{
    if (value.isNull())
        return false;
    bool ok = false;
    const int n = value.toString().trimmed().toInt(&ok);
    return ok ? n != 0 : value.toBool();
}

} // namespace CoreSql
