/*
 * Turns table descriptions into SQL text and answers lookups on them; nothing here runs a
 * statement, that is left to the caller. What differs between engines, such as type names, quoting
 * and the identity's start, comes from the SqlDialect passed in. columnDefinition is the shared
 * piece: createTableStatements joins its results for a new table and addColumnStatement puts one
 * after "add", so a column is described the same way whether it is created or added later.
 */
#include "core/TableSchema.h"

#include "platform/db/SqlDialect.h"

// The pointer leads into this definition's own list, so it holds only while the TableDef lives and
// its columns are not changed.
const ColumnDef *TableDef::column(const QString &columnName) const
{
    for (const ColumnDef &c : columns) {
        if (c.name.compare(columnName, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

// The indexes are copied whole, not filtered, so the sets asked for have to include every column
// an index names.
TableDef TableDef::restrictedTo(unsigned sets) const
{
    TableDef out;
    out.name = name;
    out.indexes = indexes;
    for (const ColumnDef &c : columns) {
        // One common bit is enough: a column with sets 0x3 is kept for 0x2 and dropped for 0x4,
        // while the default ~0u matches any non-zero mask.
        if (c.sets & sets)
            out.columns.append(c);
    }
    return out;
}

QStringList TableDef::columnNames() const
{
    QStringList out;
    for (const ColumnDef &c : columns)
        out << c.name;
    return out;
}

// The base class gets a UTF-8 copy for what(); message() returns the text as it was given.
SchemaError::SchemaError(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

QString columnDefinition(const ColumnDef &column, const SqlDialect &dialect)
{
    QString type;
    switch (column.type) {
    case ColumnType::Identity: type = dialect.identityColumn(); break;
    case ColumnType::Integer: type = dialect.integerType(); break;
    case ColumnType::Float: type = dialect.floatType(); break;
    case ColumnType::Money: type = dialect.moneyType(); break;
    // Widths are not enforced on either engine, so nothing another window writes is refused
    // or cut for its length; they stay in the definition for display and the dictionary.
    case ColumnType::Text: type = dialect.textType(column.width > 0 ? column.width : 255); break;
    case ColumnType::Memo: type = dialect.memoType(); break;
    case ColumnType::Flag: type = dialect.flagType(); break;
    case ColumnType::DateTime: type = dialect.dateTimeType(); break;
    case ColumnType::Image: type = dialect.blobType(); break;
    }
    QString def = dialect.quoteName(column.name) + QLatin1Char(' ') + type;
    // Returns before NOT NULL and PRIMARY KEY are added, so the dialect's identity text has to
    // bring the key clause itself.
    if (column.type == ColumnType::Identity)
        return def;
    // SQLite lets a key other than an integer one hold nulls unless told otherwise.
    if (column.notNull || column.primaryKey)
        def += QStringLiteral(" NOT NULL");
    if (column.primaryKey)
        def += QStringLiteral(" PRIMARY KEY");
    return def;
}

// The statements have to run in list order, because the later ones refer to the table the first
// one creates.
QStringList createTableStatements(const TableDef &table, const SqlDialect &dialect)
{
    QStringList defs;
    for (const ColumnDef &c : table.columns)
        defs << columnDefinition(c, dialect);
    QStringList out;
    out << QStringLiteral("create table ") + dialect.quoteName(table.name) + QStringLiteral(" (")
               + defs.join(QStringLiteral(", ")) + QLatin1Char(')');
    for (const ColumnDef &c : table.columns) {
        // Numbering from 1 is the default, so only another first value needs a statement.
        if (c.type == ColumnType::Identity && c.firstId != 1)
            out << dialect.identityStartSql(table.name, c.name, c.firstId);
    }
    for (const IndexDef &index : table.indexes)
        out << createIndexStatement(table, index, dialect);
    return out;
}

QString createIndexStatement(const TableDef &table, const IndexDef &index,
                             const SqlDialect &dialect, bool ifNotExists)
{
    QStringList cols;
    for (const QString &c : index.columns)
        cols << dialect.quoteName(c);
    return QStringLiteral("create ") + (index.unique ? QStringLiteral("unique ") : QString())
           + QStringLiteral("index ") + (ifNotExists ? QStringLiteral("if not exists ") : QString())
           + dialect.quoteName(index.name) + QStringLiteral(" on ")
           + dialect.quoteName(table.name) + QStringLiteral(" (") + cols.join(QStringLiteral(", "))
           + QLatin1Char(')');
}

QString addColumnStatement(const QString &tableName, const ColumnDef &column,
                           const SqlDialect &dialect)
{
    return QStringLiteral("alter table ") + dialect.quoteName(tableName) + QStringLiteral(" add ")
           + columnDefinition(column, dialect);
}

QString dropIndexStatement(const QString &indexName, const SqlDialect &dialect)
{
    return QStringLiteral("drop index ") + dialect.quoteName(indexName);
}
