/*
 * Takes the first byte of an input to pick one of three checks and hands it the remaining bytes,
 * once the table fuzzq is known to exist. The table is created with its three rows on the first
 * run and found again by later ones. One check counts rows under an accepted memo, one builds a
 * condition and reads it back through translateFilter, and one splits and evaluates an expression.
 * A refusal the check expects ends the run with an empty text.
 */
#include "QueryHarness.h"

#include "grid/Query.h"
#include "grid/Replace.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSetFilter.h"
#include "platform/db/Statement.h"

#include <QSet>

namespace {

const QString Table = QStringLiteral("fuzzq");

bool ready()
{
    // A connection that is already open is used as it stands, and the table is then created there.
    Db::Connection &c = Db::shared();
    if (c.kind() == Db::Kind::None
        && !c.open(Db::Target::library(QStringLiteral(":memory:"), true)))
        return false;
    QStringList names;
    // Returning here keeps later runs from inserting the three rows again.
    if (c.tableNames(&names) && names.contains(Table, Qt::CaseInsensitive))
        return true;
    try {
        Db::run(c, QStringLiteral("create table fuzzq (id integer, name varchar(20), "
                                  "dept varchar(10), qty integer, price float, "
                                  "amount decimal(19,4), flag boolean, born date, "
                                  "sold datetime)"));
        // Rows 1 and 3 have dept A, so the restriction in memo matches two rows. The nulls and the
        // quote in a name give conditions something unusual to meet.
        Db::run(c, QStringLiteral("insert into fuzzq values "
                                  "(1, 'abc', 'A', 2, 1.5, 10, 1, '2024-01-02', "
                                  "'2024-12-31 18:00:00'), "
                                  "(2, 'O''Neil', 'B', 3, 2.5, 20, 0, '2025-03-04', null), "
                                  "(3, null, 'A', null, -1, 0, 1, null, '2023-01-01 00:00:00')"));
    } catch (const DbError &) {
        return false;
    }
    return true;
}

QString memo(const QString &text)
{
    QString sql;
    try {
        sql = QueryBuild::ConditionSql(Table, text, false);
    } catch (const DbError &) {
        return {};
    }
    if (sql.isEmpty())
        return {};
    try {
        // The memo's SQL goes inside parentheses, so an OR in it cannot widen the result. Text
        // such as 1=0) or (1=1 would close them early and count all three rows against the two
        // allowed.
        const int inside = Db::scalar(Db::shared(), QStringLiteral("select count(*) from fuzzq T "
                                                                   "where (dept = 'A') and (")
                                                        + sql + u')')
                               .toInt();
        const int all = Db::scalar(Db::shared(),
                                   QStringLiteral("select count(*) from fuzzq where dept = 'A'"))
                            .toInt();
        if (inside > all)
            return QStringLiteral("an accepted memo reached past the restriction: ") + sql;
    } catch (const DbError &) {
        // A function given the wrong arguments fails in the database: the builder says so.
    }
    return {};
}

QString condition(const QByteArray &bytes)
{
    // The first two bytes choose the operator and the field; the value after them may be empty.
    if (bytes.size() < 2)
        return {};
    static const QList<QPair<QString, FieldKind>> fields = {
        {"name", FieldKind::String},     {"qty", FieldKind::Integer},
        {"price", FieldKind::Float},     {"amount", FieldKind::Currency},
        {"flag", FieldKind::Boolean},    {"born", FieldKind::Date},
        {"sold", FieldKind::DateTime}};
    // Without the cast a byte above 127 could be negative where char is signed, and so would the
    // remainder; with it, 255 gives operator 7.
    const int op = quint8(bytes.at(0)) % 8;
    // With seven fields a byte of 9 selects index 2, price.
    const auto &field = fields.at(quint8(bytes.at(1)) % fields.size());
    const QString value = QString::fromUtf8(bytes.mid(2));
    QString built;
    if (!QueryBuild::BuildCondition({field.first, field.first, field.second}, op, value, true,
                                    false, built))
        return {};
    DataSet shape(Db::shared());
    QSet<QString> named;
    try {
        // No row matches, but the open query still supplies the fields that findField looks up.
        shape.setSql(QStringLiteral("select * from fuzzq where 1=0"));
        shape.open();
        // Names are noted in lower case before the lookup, so a field named twice, or in another
        // case, counts once.
        translateFilter(built, [&](const QString &n) {
            named.insert(n.toLower());
            return shape.findField(n);
        });
    } catch (const DbError &e) {
        return QStringLiteral("a built condition the reader refuses: %1 (%2)")
            .arg(built, e.message());
    }
    // An empty set differs too, so a condition that names no field also fails.
    if (named != QSet<QString>{field.first})
        return QStringLiteral("a built condition names other fields: ") + built;
    return {};
}

QString expression(const QString &text)
{
    QStringList terms, ops;
    FindRecord::SplitExpression(text, terms, ops);
    if (terms.size() != ops.size() + 1)
        return QStringLiteral("terms and operators do not pair up");
    for (const QString &t : terms) {
        if (t.size() > 100)
            return QStringLiteral("a term longer than 100 characters");
    }
    DataSet record(Db::shared());
    try {
        record.setSql(QStringLiteral("select * from fuzzq order by id"));
        record.open();
    } catch (const DbError &e) {
        return e.message();
    }
    // The result is dropped, and the call stands outside the try, so an exception from it leaves
    // run.
    FindRecord::ComputeFieldExpression(record, text);
    return {};
}

} // namespace

namespace QueryHarness {

QString run(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    if (!ready())
        return QStringLiteral("no database for the harness");
    const QByteArray rest = bytes.mid(1);
    // A first byte of 4 gives 1, so the second and third bytes of the input become the operator
    // and the field.
    switch (quint8(bytes.at(0)) % 3) {
    case 0:
        return memo(QString::fromUtf8(rest));
    case 1:
        return condition(rest);
    default:
        return expression(QString::fromUtf8(rest));
    }
}

} // namespace QueryHarness
