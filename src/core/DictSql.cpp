/*
 * Runs SQL on the shared connection and returns the rows as plain lists of values. Names, tables
 * and filters are first put into the form the open database takes, so text built for one kind of
 * database may not suit another. The statement then goes through query, on which tryQuery and
 * queryEitherForm build, while probeKind opens a data set to read a column's kind.
 */
#include "core/DictSql.h"

#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <memory>

namespace DictSql {

namespace {

// A failing statement aborts a PostgreSQL transaction; a savepoint confines the failure.
std::unique_ptr<Transaction> guardIfNeeded()
{
    Db::Connection &c = Db::shared();
    if (c.kind() == Db::Kind::PostgreSql && c.inTransaction())
        return std::make_unique<Transaction>(c);
    return nullptr;
}

Rows run(const QString &sql, const Binds &binds)
{
    QSqlQuery q = Db::run(Db::shared(), sql, binds);
    Rows rows;
    const int n = q.record().count();
    while (q.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row.append(q.value(i));
        rows.append(row);
    }
    return rows;
}

} // namespace

QString nameRef(const QString &name)
{
    QString n = name.trimmed();
    // One pair of brackets comes off first, so "[T]" and "T" give the same result; "[]" is too
    // short and keeps its brackets.
    if (n.size() > 2 && n.startsWith(u'[') && n.endsWith(u']'))
        n = n.mid(1, n.size() - 2);
    // A "]" inside the name would end the brackets early, so such a name goes to the dialect's
    // quoting even on a library.
    if (Db::shared().kind() == Db::Kind::Library && !n.contains(u']'))
        return u'[' + n + u']';
    return Db::dialect().quoteName(n);
}

QString tableRef(const QString &table)
{
    const QString t = table.trimmed();
    if (t.size() > 2 && t.startsWith(u'[') && t.endsWith(u']'))
        return nameRef(t);
    return t;
}

QString nativeFilter(const QString &jetFilter)
{
    const QString f = jetFilter.trimmed();
    return f.isEmpty() ? QString() : Db::dialect().rewriteJet(f);
}

QString textLiteral(const QString &value)
{
    return Db::dialect().quoteText(value);
}

Rows query(const QString &sql, const Binds &binds)
{
    std::unique_ptr<Transaction> guard = guardIfNeeded();
    if (guard && !guard->isActive())
        throw DbError(guard->error());
    Rows rows = run(sql, binds);   // a throw leaves the guard to roll back to its savepoint
    if (guard && !guard->commit())
        throw DbError(guard->error());
    return rows;
}

std::optional<Rows> tryQuery(const QString &sql, const Binds &binds)
{
    try {
        // An empty list means the statement ran and found no rows; nullopt means it raised
        // DbError.
        return query(sql, binds);
    } catch (const DbError &) {
        return std::nullopt;
    }
}

Rows queryEitherForm(const std::function<QString(const QString &table)> &statement,
                     const QString &table, const Binds &binds)
{
    QString bare = table.trimmed();
    if (bare.size() > 2 && bare.startsWith(u'[') && bare.endsWith(u']'))
        bare = bare.mid(1, bare.size() - 2);
    // Every DbError leads to the second form, not just a badly written name, so statement can be
    // called twice and should do no more than build text.
    if (std::optional<Rows> rows = tryQuery(statement(bare), binds))
        return *rows;
    return query(statement(nameRef(bare)), binds);
}

FieldKind probeKind(const QString &sql)
{
    std::unique_ptr<Transaction> guard = guardIfNeeded();
    if (guard && !guard->isActive())
        throw DbError(guard->error());
    // Declared after the guard and so destroyed before it: on a throw the data set goes first,
    // then the savepoint.
    DataSet ds(Db::shared());
    ds.setSql(sql);
    try {
        ds.open();
    } catch (const DataSetError &e) {
        throw DbError(e.message());
    }
    if (ds.fieldCount() == 0)
        throw DbError(QStringLiteral("没有字段"));
    const FieldKind kind = ds.field(0)->kind();
    ds.close();
    if (guard)
        guard->commit();
    return kind;
}

} // namespace DictSql
