/*
 * Runs SQL with bound values and turns a failed prepare or run into a DbError. The free run()
 * builds a new query per call, and scalar() and exists() stand on it; PreparedStatements instead
 * keeps its queries in a hash keyed by the SQL text and binds them again. Both ways send values
 * through bind(), so a text is bound alike in either. The name helpers turn names from definitions
 * into quoted ones.
 */
#include "platform/db/Statement.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/SqlDialect.h"

#include <QRegularExpression>
#include <QSqlError>

namespace Db {

namespace {

// A server's decimals (its money) come as their exact texts, which Currency reads to the
// ten-thousandth; as doubles they would keep about fifteen digits.
void exactDecimals(QSqlQuery &query, const QSqlDatabase &db)
{
    if (db.driverName() == QLatin1String("QPSQL"))
        query.setNumericalPrecisionPolicy(QSql::HighPrecision);
}

} // namespace

QVariant text(const QString &s)
{
    return QVariant(s.isNull() ? QStringLiteral("") : BindableText(s));
}

QVariant textOrNull(const QString &s)
{
    return s.isEmpty() ? QVariant() : text(s);
}

void bind(QSqlQuery &query, const Binds &binds)
{
    for (const auto &b : binds) {
        // Only a value of type QString goes through text(). The untyped QVariant() of textOrNull()
        // passes as it is and stays NULL; toString() would turn it into an empty text.
        const QVariant value =
            b.second.typeId() == QMetaType::QString ? text(b.second.toString()) : b.second;
        if (b.first.isEmpty())
            query.addBindValue(value);
        else
            query.bindValue(b.first, value);
    }
}

QSqlQuery run(Connection &c, const QString &sql, const Binds &binds)
{
    QSqlDatabase db = c.db();
    if (!db.isOpen())
        throw DbError(QStringLiteral("数据库没有连接"));
    QSqlQuery query(db);
    // The policy takes effect with the next prepare() or exec(sql), so it must be set before
    // either.
    exactDecimals(query, db);
    // PostgreSQL cannot prepare DDL: a statement without values runs directly.
    if (binds.isEmpty()) {
        if (!query.exec(sql))
            throw DbError(query.lastError());
        return query;
    }
    if (!query.prepare(sql))
        throw DbError(query.lastError());
    bind(query, binds);
    if (!query.exec())
        throw DbError(query.lastError());
    return query;
}

PreparedStatements::PreparedStatements(Connection &c, const QString &what)
    : PreparedStatements(c.db(), what)
{
}

PreparedStatements::PreparedStatements(const QSqlDatabase &db, const QString &what)
    : m_db(db), m_what(what)
{
}

QSqlQuery &PreparedStatements::prepared(const QString &sql)
{
    auto it = m_queries.find(sql);
    if (it != m_queries.end())
        return it.value();
    QSqlQuery query(m_db);
    exactDecimals(query, m_db);
    if (!query.prepare(sql))
        throw DbError(query.lastError(), m_what);
    // Reached only after a successful prepare, so a failed text leaves no entry. The reference
    // points into the hash: adding another text may move it.
    return m_queries.insert(sql, query).value();
}

QSqlQuery &PreparedStatements::run(const QString &sql, const Binds &binds)
{
    QSqlQuery &query = prepared(sql);
    bind(query, binds);
    if (!query.exec())
        throw DbError(query.lastError(), m_what);
    return query;
}

QSqlQuery &PreparedStatements::read(const QString &sql, const Binds &binds)
{
    QSqlQuery &query = prepared(sql);
    // Set before run(), which finds this same query in the hash and executes it. The flag stays on
    // the kept query for later runs of the text.
    query.setForwardOnly(true);
    return run(sql, binds);
}

Binds named(const QVariantMap &params)
{
    Binds binds;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        binds << qMakePair(QString(QLatin1Char(':') + it.key()), it.value());
    return binds;
}

Binds positional(const QVariantList &values)
{
    Binds binds;
    for (const QVariant &v : values)
        binds << qMakePair(QString(), v);
    return binds;
}

QVariant scalar(Connection &c, const QString &sql, const Binds &binds)
{
    QSqlQuery q = run(c, sql, binds);
    return q.next() ? q.value(0) : QVariant();
}

bool exists(Connection &c, const QString &table, const QString &condition, const Binds &binds)
{
    // The case yields one row holding 1 or 0, whether or not a row matches. The condition goes in
    // as written and must not be empty; its values come through binds.
    const QString sql = QStringLiteral("select case when exists (select 1 from ")
                        + c.dialect().quoteName(table) + QStringLiteral(" where ") + condition
                        + QStringLiteral(") then 1 else 0 end");
    return scalar(c, sql, binds).toInt() == 1;
}

QString unbracketed(const QString &name)
{
    const QString plain = name.trimmed();
    // " [Order] " is trimmed to seven characters and mid(1, 5) gives "Order"; "[]" has size 2 and
    // stays as it is.
    if (plain.size() > 2 && plain.startsWith(u'[') && plain.endsWith(u']'))
        return plain.mid(1, plain.size() - 2);
    return plain;
}

QString quotedName(const QString &name)
{
    const QString plain = name.trimmed();
    if (plain.size() > 2 && plain.startsWith(u'[') && plain.endsWith(u']'))
        return dialect().quoteName(unbracketed(plain));
    // Without the Unicode option \w would match ASCII letters only, and a Chinese column name
    // would pass unquoted like an expression.
    static const QRegularExpression word(QStringLiteral("^\\w+$"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    return word.match(plain).hasMatch() ? dialect().quoteName(plain) : plain;
}

QString ErrorText(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DbError *>(&e))
        return db->message();
    return QString::fromUtf8(e.what());
}

} // namespace Db
