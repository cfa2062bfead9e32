#include "core/CoreSql.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"

#include <QRegularExpression>
#include <QSqlError>

namespace CoreSql {

QSqlQuery run(const QString &sql, const Binds &binds)
{
    return run(Db::shared(), sql, binds);
}

void bind(QSqlQuery &query, const Binds &binds)
{
    for (const auto &b : binds) {
        // A null QString would be bound as NULL, and "TableName=NULL" finds nothing: texts are
        // always bound as texts.
        if (b.second.typeId() == QMetaType::QString)
            query.bindValue(b.first, b.second.toString().isNull()
                                         ? QStringLiteral("")
                                         : BindableText(b.second.toString()));
        else
            query.bindValue(b.first, b.second);
    }
}

QSqlQuery run(Db::Connection &connection, const QString &sql, const Binds &binds)
{
    QSqlDatabase db = connection.db();
    if (!db.isOpen())
        throw DbError(QStringLiteral("数据库没有连接"));
    // Not forward-only: on PostgreSQL a forward-only result is fetched row by row and lost when
    // a lookup on the way runs another statement.
    QSqlQuery query(db);
    if (!query.prepare(sql))
        throw DbError(query.lastError());
    bind(query, binds);
    if (!query.exec())
        throw DbError(query.lastError());
    return query;
}

QString titleTest(const QString &column, const QString &placeholder, const QString &title)
{
    if (!title.isEmpty())
        return column + QLatin1Char('=') + placeholder;
    return QLatin1Char('(') + column + QLatin1Char('=') + placeholder + QStringLiteral(" or ")
        + column + QStringLiteral(" is null)");
}

QString quotedName(const QString &name)
{
    QString plain = name.trimmed();
    if (plain.size() > 2 && plain.startsWith(u'[') && plain.endsWith(u']'))
        return Db::dialect().quoteName(plain.mid(1, plain.size() - 2));
    static const QRegularExpression word(QStringLiteral("^\\w+$"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    return word.match(plain).hasMatch() ? Db::dialect().quoteName(plain) : plain;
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
