#pragma once

// The record set's view of one database kind: how a statement is described, how its rows are
// read and written where the engines differ. Only DataSet uses it.

#include "platform/db/Field.h"
#include "platform/db/SqlDialect.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class QSqlQuery;
class QSqlRecord;

namespace Db {
class Connection;
}

// A parameter as the database takes it: dates as stored text, flags as 0/1, money as a number,
// texts without NUL characters.
QVariant dataSetParameterValue(const QVariant &v);

// One column of a statement as the record set makes its field.
struct DataSetColumn {
    QString name;
    QString declared;     // the declared type where the engine tells it
    QString origin;       // the base table's column it comes from; empty for expressions
    FieldKind kind = FieldKind::Unknown;   // Unknown: the first row tells
    int size = 0;
    bool primaryKey = false;
};

// What a statement is: its columns, and where its rows can be written.
struct DataSetShape {
    QString table;          // the base table; empty when the rows are not a table's rows
    QStringList primaryKey; // of the base table, in key order
    bool hasRowid = false;  // rows carry the engine's row id, read as the statement's first column
    bool ordered = false;   // the statement orders or limits its rows itself
    bool readOnly = true;   // no base table, or a database opened read-only
    QList<DataSetColumn> columns;
    // The statement as compiled while describing, where the kind compiles it apart from
    // running it: reading the rows takes it over instead of compiling the text again.
    std::shared_ptr<void> compiled;
};

// What a table does to the values a write binds, read once per opening by a set that writes:
// the set reads a written row back only where the table may store other values than it was
// given.
struct DataSetTableWrites {
    bool known = false;        // the kind told; else every written row is read back
    bool changesRows = true;   // triggers or computed columns may change any written row
    QStringList defaulted;     // columns (lower case) an insert fills by itself when left out
    QString rowidColumn;       // the column (lower case) that holds its row's row id, if any
    // Lower-case column -> the kind's own word for how the column keeps a value.
    QHash<QString, QString> storage;
};

class DataSetBackend
{
public:
    virtual ~DataSetBackend() = default;

    static const DataSetBackend &forKind(Db::Kind kind);

    // The shape of `sql` (trimmed, without a trailing ';'). `rowidSql` turns a statement into
    // the same one with the row id as its first column (named by the set); `record` runs the
    // statement where only running it tells its columns. Throws DataSetError when the
    // statement does not compile or run.
    virtual DataSetShape describe(const Db::Connection &conn, const QString &sql,
                                  const std::function<QString(const QString &)> &rowidSql,
                                  const std::function<QSqlRecord()> &record) const = 0;

    // The statement that `describe` runs where only running one tells the columns: `sql`
    // without its rows where the kind can say so, so that a large table is not read to learn
    // its columns.
    virtual QString columnsOnlySql(const QString &sql) const { return sql; }

    // Whether a large set of one table with its whole key among its columns is read a page
    // at a time in the order of its sort and then its key, each page the rows after the last
    // one read ("keyset" pages), its rows counted and summed in another thread. A row that
    // stays where it is meanwhile is read exactly once whatever other tills add or delete
    // around it, which pages by offset would not give (a row deleted before the offset
    // skips one, a row added repeats one); a cursor kept open across pages would hold a
    // transaction, or a copy of the whole result on the server, for as long as the grid
    // shows the set.
    virtual bool pagesByKey() const { return false; }
    // The expression a column of `kind` is ordered and compared by in such pages: its value as
    // the driver delivers it, so that the value read from a row names its place exactly.
    virtual QString keyOrderTerm(FieldKind, const QString &quotedColumn) const
    {
        return quotedColumn;
    }
    // What such a comparison binds for `value`, a value as DataSet::toStorage binds it.
    virtual QVariant keyOrderValue(FieldKind, const QVariant &value) const { return value; }

    // A function that stops the statement running on `conn` from another thread (the counting
    // connection's, for a re-read or a close that no longer wants its answer); empty where the
    // kind cannot. The connection must stay open while the function may be called.
    virtual std::function<void()> interrupter(const Db::Connection &conn) const;

    // Whether a statement's result is read row by row as it is stepped (a library), rather
    // than delivered on the connection, where any statement in between would lose it.
    virtual bool readsForwardOnly() const { return false; }

    // Whether a prepared statement may be kept and run again while the connection stays the
    // same (a library compiles it once; a server's driver may lose it between statements).
    virtual bool keepsPreparedStatements() const { return false; }

    // How many rows one update may write from a list of values: the kinds that run
    // `update t set c = v.column2 from (values (?, ?), ...) as v where t.id = v.column1`
    // with the bound values stored as the column takes them answer more than one.
    virtual int rowsPerUpdate() const { return 1; }

    // The first column (the row ids) of `sql`, in its order, the statement finished before
    // this returns. Only kinds whose shape can carry row ids answer.
    virtual std::vector<qint64> readRowIds(const Db::Connection &conn, const QString &sql,
                                           const QVariantMap &extra,
                                           const QVariantMap &params) const;

    // Whether the set asks the driver for its decimals as exact texts (FieldValue::
    // fromDecimalText reads them): a server's numeric would come as a double, which keeps
    // about fifteen digits.
    virtual bool readsDecimalsAsText() const { return false; }

    // Every row of `sql`, its values as the kind's Qt driver delivers them, handed to `row` as
    // it is read, the statement finished before this returns; `compiled` is the describe
    // step's statement of the same text, or null. False when the kind reads through Qt.
    // Throws DataSetError.
    virtual bool readRows(const Db::Connection &conn, const QString &sql,
                          const QVariantMap &extra, const QVariantMap &params,
                          const std::shared_ptr<void> &compiled,
                          const std::function<void(QVariantList &values)> &row) const;

    // Runs an insert of `sql` (without a returning clause) with its values bound in order.
    // *stored gets the row as the database stored it where the engine gives it back; the
    // result is the new row id where rows carry one. Throws DataSetError.
    virtual QVariant insert(const Db::Connection &conn, const QString &sql,
                            const QVariantList &binds, QSqlRecord *stored) const;

    // Runs `q`, a write statement prepared through Qt, with `binds` in order, stepping it
    // itself where the kind can: Qt's binding formats a placeholder name for every value,
    // which a command writing every row of a set pays per row. False where it does not (the
    // caller runs `q` through Qt); else *changed gets the rows the statement changed and
    // *rowid the id of a row it inserted. Throws DataSetError with `failure`.
    virtual bool runWrite(QSqlQuery &q, const QVariantList &binds, const QString &failure,
                          int *changed, QVariant *rowid) const;
    // For a command that sets one column of every row of a set from other columns of the same
    // row: one update of `table` (quoted) over the rows whose row ids `idsSql` selects (bound
    // from `extra` and `params`), in which the kind hands `row` each row's values of the
    // `from` columns and then of `column` (all quoted names of `table`), as readRows delivers
    // them, as it meets the row. `row` answers whether the row changes, and its new value for
    // `column` as toStorage gives it; a row that does not change is not written. Answers the
    // rows written, -1 having done nothing where the kind cannot call the program from inside
    // a statement. Throws DataSetError when the update fails, and what `row` throws.
    using InPlaceRow = std::function<bool(const QVariantList &values, QVariant &value)>;
    virtual int rewriteInPlace(const Db::Connection &conn, const QString &table,
                               const QString &column, const QStringList &from,
                               const QString &idsSql, const QVariantMap &extra,
                               const QVariantMap &params, const InPlaceRow &row) const;
    // Runs `q` as runWrite does, through Qt where the kind cannot step it; the rows changed.
    // *rowid, where asked (an insert), gets the new row's id. Throws DataSetError.
    int runWriteStatement(QSqlQuery &q, const QVariantList &binds, const QString &failure,
                          QVariant *rowid = nullptr) const;

    // How `table` treats written values; the default tells nothing (every row read back).
    virtual DataSetTableWrites tableWrites(const Db::Connection &conn, const QString &table) const;
    // Whether `bound`, written to `column` of a table as `writes` describes it, is stored as
    // it was bound (same type, same value).
    virtual bool storedAsBound(const DataSetTableWrites &writes, const QString &column,
                               const QVariant &bound) const;

    // The condition that `quotedColumn`, a column of `kind`, still holds a value the set read
    // from it or wrote to it, with a '?' for that value as sameAsStoredValue gives it (none
    // for a null where the kind cannot compare nulls by a parameter). Empty where the kind
    // cannot tell such a value again exactly: the column is then left out of the comparison.
    virtual QString sameAsStored(FieldKind kind, const QString &quotedColumn, bool null) const;
    // What that condition binds for `value`, a value as DataSet::toStorage binds it.
    virtual QVariant sameAsStoredValue(FieldKind, const QVariant &value) const { return value; }

    // The sum of a money column in ten-thousandths, exactly, as an SQL expression.
    virtual QString exactMoneySum(const QString &quotedColumn) const;
    // The sum of a floating-point column as an SQL expression, rounded once where the kind can
    // (a million additions, each rounded, leave their error in the digits a footer shows).
    virtual QString floatSum(const QString &quotedColumn) const;

    // A value as this kind stores it in a column of `kind` (money, dates, flags); texts, nulls
    // and flags of integer columns are already taken care of.
    virtual QVariant toStorage(FieldKind kind, const QVariant &v) const = 0;

    // Whether the kind sorts nulls above every value, so that a sort must say where they go.
    virtual bool nullsSortHigh() const { return false; }
};
