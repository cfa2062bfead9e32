#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

class QSqlDatabase;

// A table described once, independent of the engine, so that the same definition creates it on
// a library (SQLite) and on the server (PostgreSQL), and so that windows and the dictionary can
// still see the widths the shop was designed with.

enum class ColumnType {
    Identity,   // row number given by the database; always the table's key
    Integer,
    Float,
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

// Engines the definitions are written for.
enum class DdlEngine { SQLite, PostgreSQL };

// Failure of a statement, with the engine's message; also raised for a connection that
// no definition can be written for.
class SchemaError : public std::runtime_error
{
public:
    explicit SchemaError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The engine of an open connection. Raises SchemaError for other drivers.
DdlEngine ddlEngineOf(const QSqlDatabase &db);

// A table or column name as statements write it on that engine: PostgreSQL folds names to
// lower case (a quoted upper-case name would be a second table), and names such as IsNull are
// reserved words there, so every name is quoted.
QString ddlName(const QString &name, DdlEngine engine);

// "name type" as it stands in a create or an "alter table ... add" statement.
QString columnDefinition(const ColumnDef &column, DdlEngine engine);

// The create-table statement followed by one create-index statement per index.
QStringList createTableStatements(const TableDef &table, DdlEngine engine);
