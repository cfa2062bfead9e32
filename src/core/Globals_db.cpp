// Routines of Globals that run on the shared connection (declared in Globals.h).
#include "core/Globals.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Table and column names come from definitions; names written "[name]" in the Jet way are
// quoted the same.
QString name(const QString &n)
{
    QString plain = n.trimmed();
    if (plain.size() > 2 && plain.startsWith(u'[') && plain.endsWith(u']'))
        plain = plain.mid(1, plain.size() - 2);
    return Db::dialect().quoteName(plain);
}

QSqlQuery run(const QString &sql, const QList<QPair<QString, QVariant>> &binds)
{
    QSqlDatabase db = Db::sharedDb();
    if (!db.isOpen())
        throw DbError(QStringLiteral("数据库没有连接"));
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // PostgreSQL cannot prepare DDL: statements without values run directly.
    if (binds.isEmpty()) {
        if (!query.exec(sql))
            throw DbError(query.lastError());
        return query;
    }
    if (!query.prepare(sql))
        throw DbError(query.lastError());
    for (const auto &b : binds)
        query.bindValue(b.first, b.second);
    if (!query.exec())
        throw DbError(query.lastError());
    return query;
}

} // namespace

QString QuoteSqlName(const QString &n)
{
    return name(n);
}

bool RecordExists(const QString &table, const QString &column, const QVariant &value)
{
    QSqlQuery query = run(QStringLiteral("select 1 from ") + name(table) + QStringLiteral(" where ")
                              + name(column) + QStringLiteral("=:Hostvalue"),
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
    QList<QPair<QString, QVariant>> binds;
    if (!keyColumn.isEmpty() && !keyValue.isEmpty()) {
        sql += QStringLiteral(" where ") + name(keyColumn) + QStringLiteral("=:Hostfield");
        binds.append({QStringLiteral(":Hostfield"), keyValue});
        if (!extraCondition.trimmed().isEmpty())
            sql += QStringLiteral(" and ") + Db::dialect().rewriteJet(extraCondition);
    } else if ((CurUserLevel == 0 || CurUserLevel == 1)
               && !CurAppDeptField.trimmed().isEmpty()) {
        // The department is bound: a name such as "O'Brien's" is a value, not SQL.
        sql += QStringLiteral(" where ") + name(CurAppDeptField)
               + QStringLiteral("=:Hostgroup");
        binds.append({QStringLiteral(":Hostgroup"), CurUserGroup});
    }
    QSqlQuery query = run(sql, binds);
    if (!query.next() || query.value(0).isNull())
        return QString();
    return query.value(0).toString();
}

void DropTable(const QString &tableName)
{
    try {
        run(QStringLiteral("drop table ") + name(tableName), {});
    } catch (const DbError &) {
        // The table may simply not be there: nothing to drop.
    }
}

void DropNumberedTables(const QString &prefix, int count)
{
    for (int k = 0; k < count; ++k)
        DropTable(prefix + QString::number(k));
}
