/*
 * Sums the amounts of one table in order and writes each row's running total back, with reading
 * and writing in one transaction. An empty select opens the table's shape first, from which the
 * required columns, the date column and the key are taken. A second select reads key and amounts,
 * and the totals are collected in memory before the first update. The key from storingKey both
 * orders that select and finds the row in the update. Failed checks, transaction errors and
 * standard exceptions come back as text.
 */
#include "grid/RunningBalance.h"

#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSetFilter.h"
#include "platform/db/DbError.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/text/Currency.h"

#include <QSqlIndex>
#include <QVector>

namespace {

const QString In = QStringLiteral("收款金额");
const QString Out = QStringLiteral("支付金额");
const QString Balance = QStringLiteral("库存余额");

// The column that tells rows apart in storing order, as SQL, or empty when there is none.
QString storingKey(Db::Connection &c, const QString &table, const DataSet &shape)
{
    if (c.kind() == Db::Kind::Library)
        return QStringLiteral("rowid");
    const QSqlIndex primary = c.db().primaryIndex(table);
    // A primary key of several columns is passed over, because the update compares the key with a
    // single bound value.
    if (primary.count() == 1)
        return c.dialect().quoteName(primary.fieldName(0));
    // Without a one-column primary key the first auto-increment field serves instead.
    for (int i = 0; i < shape.fieldCount(); ++i) {
        if (shape.field(i)->kind() == FieldKind::AutoInc)
            return c.dialect().quoteName(shape.field(i)->fieldName());
    }
    return QString();
}

} // namespace

QString RecomputeRunningBalance(Db::Connection &connection, const QString &table,
                                const QString &filter)
{
    try {
        const QString quoted = connection.dialect().quoteName(table);
        // Read inside the transaction too: a till posting meanwhile cannot slip a row between
        // the reading and the writing.
        Transaction work(connection);
        if (!work.isActive())
            return work.error();
        DataSet shape(connection);
        // The condition 1=0 brings back the field list and no rows.
        shape.setSql(QStringLiteral("select * from ") + quoted + QStringLiteral(" where 1=0"));
        shape.setReadOnly(true);
        shape.open();
        for (const QString &name : {In, Out, Balance}) {
            if (!shape.findField(name))
                return QStringLiteral("数据表缺少字段") + name;
        }
        QString dateField;
        // The loop ends at the first date or date-time field. If there is none, dateField stays
        // empty and the rows are ordered by the key alone.
        for (int i = 0; i < shape.fieldCount() && dateField.isEmpty(); ++i) {
            const FieldKind k = shape.field(i)->kind();
            if (k == FieldKind::Date || k == FieldKind::DateTime)
                dateField = shape.field(i)->fieldName();
        }
        const QString key = storingKey(connection, table, shape);
        if (key.isEmpty())
            return QStringLiteral("数据表") + table + QStringLiteral("没有可区分记录的关键字段");

        // Only the three columns are read, under the filter as the record sets translate it
        // (values bound, names checked against the table's fields).
        const FieldLookup lookup = [&shape](const QString &n) { return shape.findField(n); };
        // A blank filter leaves condition.sql empty, so the select below gets no where clause and
        // takes in the whole table.
        SqlCondition condition;
        if (!filter.trimmed().isEmpty())
            condition = translateFilter(filter, lookup);
        const SqlDialect &d = connection.dialect();
        QString sql = QStringLiteral("select ") + key + QStringLiteral(", ") + d.quoteName(In)
                      + QStringLiteral(", ") + d.quoteName(Out) + QStringLiteral(" from ")
                      + quoted;
        if (!condition.sql.isEmpty())
            sql += QStringLiteral(" where ") + condition.sql;
        sql += QStringLiteral(" order by ")
               + (dateField.isEmpty() ? QString() : d.quoteName(dateField) + QStringLiteral(", "))
               + key;
        Db::PreparedStatements statements(connection);
        QVector<QPair<QVariant, Currency>> balances;
        Currency running;
        {
            // Read straight through before the first write: no row is kept twice.
            QSqlQuery &rows = statements.read(sql, Db::named(condition.params));
            while (rows.next()) {
                // Rows of 100 in, then 30 out, then 50 out give balances of 100, 70 and 20.
                running += Currency::fromVariant(rows.value(1))
                           - Currency::fromVariant(rows.value(2));
                balances.append({rows.value(0), running});
            }
            rows.finish();
        }
        shape.close();

        const QString update = QStringLiteral("update ") + quoted + QStringLiteral(" set ")
                               + connection.dialect().quoteName(Balance)
                               + QStringLiteral(" = ? where ") + key + QStringLiteral(" = ?");
        // Each row read gets its update, also one whose stored balance was right already. The key
        // is bound as the select returned it.
        for (const auto &[rowKey, amount] : balances)
            statements.run(update, Db::positional({Db::money(amount), rowKey}));
        if (!work.commit())
            return work.error();
        return QString();
    } catch (const std::exception &e) {
        return Db::ErrorText(e);
    }
}
