// Routines of Globals that run on the shared connection (declared in Globals.h).
#include "core/Globals.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

// Table and column names come from definitions; names written "[name]" in the Jet way are
// quoted the same.
QString name(const QString &n)
{
    return Db::dialect().quoteName(Db::unbracketed(n));
}

} // namespace

QString QuoteSqlName(const QString &n)
{
    return name(n);
}

bool RecordExists(const QString &table, const QString &column, const QVariant &value)
{
    QSqlQuery query = Db::run(Db::shared(),
                              QStringLiteral("select 1 from ") + name(table)
                                  + QStringLiteral(" where ") + name(column)
                                  + QStringLiteral("=:Hostvalue"),
                              {{QStringLiteral(":Hostvalue"), value}});
    return !query.next();
}

bool RecordExists(const QString &, const QString &table, const QString &column,
                  const QVariant &value)
{
    return RecordExists(table, column, value);
}

bool NoRecordMatches(const QString &, const QString &table, const QString &column,
                     const QVariant &value)
{
    return RecordExists(table, column, value);
}

QString GetMaxValue(const QString &keyColumn, const QString &table, const QString &column,
                    const QString &keyValue, const QString &extraCondition)
{
    QString sql = QStringLiteral("select max(") + name(column) + QStringLiteral(") from ")
                  + name(table);
    Db::Binds binds;
    if (!keyColumn.isEmpty() && !keyValue.isEmpty()) {
        sql += QStringLiteral(" where ") + name(keyColumn) + QStringLiteral("=:Hostfield");
        binds.append({QStringLiteral(":Hostfield"), keyValue});
        if (!extraCondition.trimmed().isEmpty())
            sql += QStringLiteral(" and ") + Db::dialect().rewriteJet(extraCondition);
    }
    // Not limited to the user's department: a number unique in the table counted within one
    // department gives the next department's record a number already taken.

    QSqlQuery query = Db::run(Db::shared(), sql, binds);
    if (!query.next() || query.value(0).isNull())
        return QString();
    return query.value(0).toString();
}

void DropTable(const QString &tableName)
{
    try {
        Db::run(Db::shared(), QStringLiteral("drop table ") + name(tableName));
    } catch (const DbError &) {
        // The table may simply not be there: nothing to drop.
    }
}

void DropNumberedTables(const QString &prefix, int count)
{
    for (int k = 0; k < count; ++k)
        DropTable(prefix + QString::number(k));
}
