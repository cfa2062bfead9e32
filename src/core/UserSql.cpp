#include "core/UserSql.h"

#include "core/SystemTables.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/ui/Msg.h"

#include <QSqlError>

namespace UserSql {

QSqlQuery run(const QString &sql, const Binds &binds)
{
    QSqlDatabase db = Db::sharedDb();
    if (!db.isOpen())
        throw DbError(QStringLiteral("数据库没有连接"));
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw DbError(query.lastError().text());
    for (const auto &b : binds)
        query.bindValue(b.first, b.second);
    if (!query.exec())
        throw DbError(query.lastError().text());
    return query;
}

bool flag(const QVariant &value)
{
    if (value.isNull())
        return false;
    const QString text = value.toString().trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok && n != 0;
}

bool upgradeUsersIfStateMissing()
{
    Db::Connection &c = Db::shared();
    const QStringList columns = SystemTablesSql::columnsOf(c, QStringLiteral("USYS_USERS"));
    if (columns.contains(QStringLiteral("state"), Qt::CaseInsensitive))
        return false;
    UpgradeUsersTable(c);
    return true;
}

QString errorText(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DbError *>(&e))
        return db->message();
    if (const auto *schema = dynamic_cast<const SchemaError *>(&e))
        return schema->message();
    if (const auto *ds = dynamic_cast<const DataSetError *>(&e))
        return ds->message();
    return QString::fromLocal8Bit(e.what());
}

void showError(const QString &message)
{
    Msg::show(QStringLiteral("错误如下：") + message, QStringLiteral("错误提示"), Msg::Icon::Error,
              Msg::Ok);
}

} // namespace UserSql
