#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

class SqlDialect;

// A table described once, independent of the engine, so that the same definition creates it on
// a library (SQLite) and on the server (PostgreSQL), and so that windows and the dictionary can
// still see the widths the shop was designed with.

enum class ColumnType {
    Identity,   // row number given by the database; always the table's key
    Integer,
    Float,
    Money,      // amounts and rates: yuan with four decimals (Currency)
    Text,       // short text; the width is kept for display and the dictionary
    Memo,       // long text
    Flag,       // a Boolean, stored as the integers 0 and 1 on every engine
    DateTime,   // 'yyyy-mm-dd hh:nn:ss' text
    Image,      // binary data
};

struct ColumnDef {
    QString name;
    ColumnType type = ColumnType::Text;
    int width = 0;
    bool notNull = false;
    // The table's key (an Identity column always is one).
    bool primaryKey = false;
    // Identity columns: the first value handed out.
    qint64 firstId = 1;
    // Which of the owner's statement sets carry the column (bits the owner defines);
    // every set by default.
    unsigned sets = ~0u;
};

struct IndexDef {
    QString name;
    QStringList columns;
    bool unique = false;
};

struct TableDef {
    QString name;
    QList<ColumnDef> columns;
    QList<IndexDef> indexes;

    // The column of that name, compared without regard to case; nullptr when absent.
    const ColumnDef *column(const QString &columnName) const;
    // The same table with only the columns that belong to any of the given sets.
    TableDef restrictedTo(unsigned sets) const;
    QStringList columnNames() const;
};

// Failure of a statement, with the engine's message.
class SchemaError : public std::runtime_error
{
public:
    explicit SchemaError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// "name type" as it stands in a create or an "alter table ... add" statement. Names are
// quoted by the dialect (PostgreSQL folds them to lower case, and IsNull is a reserved word
// there).
QString columnDefinition(const ColumnDef &column, const SqlDialect &dialect);

// The create-table statement, what sets the identity's first value, and one create-index
// statement per index.
QStringList createTableStatements(const TableDef &table, const SqlDialect &dialect);

// "create [unique] index ..." for one index of the table; with ifNotExists an index of that
// name already there is left as it is.
QString createIndexStatement(const TableDef &table, const IndexDef &index,
                             const SqlDialect &dialect, bool ifNotExists = false);

// "alter table ... add ..." for one column of the table.
QString addColumnStatement(const QString &tableName, const ColumnDef &column,
                           const SqlDialect &dialect);

// "drop index ..." for the index of that name.
QString dropIndexStatement(const QString &indexName, const SqlDialect &dialect);
