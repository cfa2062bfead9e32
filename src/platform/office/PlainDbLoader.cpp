/*
 * Fills a new SQLite file from a Reader, table by table. load() opens the reader first, then
 * drives one Writer through CREATE TABLE, a prepared INSERT and the rows the reader pushes into
 * it, all between one BEGIN and COMMIT. Table and column names pass through uniqueName() before
 * the SQL is built, so LoadResult reports them as the database has them. A failure after the file
 * is created closes the Writer, deletes the file and empties both result lists.
 */
#include "platform/office/PlainDbLoader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include <sqlite3.h>

namespace PlainDb {

namespace {

// Makes an SQL identifier of a name by doubling the quotes inside it: A"B becomes "A""B". The
// names come from the source files and may hold spaces, quotes or SQL keywords.
QString quoted(const QString &name)
{
    QString n = name;
    return QLatin1Char('"') + n.replace(QLatin1Char('"'), QLatin1String("\"\""))
        + QLatin1Char('"');
}

// A name not yet taken (SQLite names ignore letter case).
QString uniqueName(QString name, const QString &fallback, QSet<QString> *taken)
{
    name = name.trimmed();
    if (name.isEmpty())
        name = fallback;
    QString candidate = name;
    // The number is added to the original name each time: with "a" and "a2" taken, "A" tries A,
    // then A2, and settles on A3. The set holds lower-case names; the returned one keeps its case.
    for (int i = 2; taken->contains(candidate.toLower()); ++i)
        candidate = name + QString::number(i);
    taken->insert(candidate.toLower());
    return candidate;
}

// Owns the database handle and at most one prepared INSERT. A failed call leaves its text in
// m_error, which nothing clears, so error() can still be read after close().
class Writer
{
public:
    explicit Writer(const QString &file)
        : m_file(file)
    {
        // SQLite hands back a handle even when opening fails, unless it has no memory for one. The
        // message is read from that handle, and close() still has to release it.
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
            != SQLITE_OK)
            m_error = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                           : QStringLiteral("out of memory");
    }
    ~Writer() { close(); }

    void close()
    {
        // The statement goes first: sqlite3_close() refuses a connection that has unfinalized
        // statements. Both pointers end up null, so the destructor does nothing after an explicit
        // close().
        if (m_insert)
            sqlite3_finalize(m_insert);
        m_insert = nullptr;
        if (m_db)
            sqlite3_close(m_db);
        m_db = nullptr;
    }
    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }

    bool exec(const QString &sql)
    {
        char *msg = nullptr;
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &msg) == SQLITE_OK)
            return true;
        m_error = QString::fromUtf8(msg ? msg : sqlite3_errmsg(m_db));
        sqlite3_free(msg);
        return false;
    }

    bool prepare(const QString &sql)
    {
        if (m_insert)
            sqlite3_finalize(m_insert);
        m_insert = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &m_insert, nullptr)
            == SQLITE_OK)
            return true;
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        return false;
    }

    bool insert(const QList<Column> &columns, const Row &row)
    {
        // A statement that has run must be reset before it can be bound again, and a reset keeps
        // the old bindings: without the clearing, an empty cell would repeat an earlier row's
        // value.
        sqlite3_reset(m_insert);
        sqlite3_clear_bindings(m_insert);
        for (int i = 0; i < columns.size(); ++i) {
            // value() gives a null QVariant past the end of a short row, so missing trailing cells
            // become NULL. Parameters count from 1, columns from 0.
            const QVariant v = row.value(i);
            const int p = i + 1;
            if (v.isNull() || columns.at(i).kind == ColumnKind::Unreadable)
                continue;   // cleared bindings are null
            switch (columns.at(i).kind) {
            case ColumnKind::Integer:
                sqlite3_bind_int64(m_insert, p, v.toLongLong());
                break;
            case ColumnKind::Float:
            case ColumnKind::Money:
                sqlite3_bind_double(m_insert, p, v.toDouble());
                break;
            case ColumnKind::Bit:
                sqlite3_bind_int(m_insert, p, v.toBool() ? 1 : 0);
                break;
            case ColumnKind::DateTime: {
                const QByteArray t = v.toDateTime()
                                         .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                         .toUtf8();
                // The bytes live only to the end of this case, while the step comes later;
                // SQLITE_TRANSIENT makes SQLite take its own copy.
                sqlite3_bind_text(m_insert, p, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            case ColumnKind::Blob: {
                const QByteArray b = v.toByteArray();
                sqlite3_bind_blob(m_insert, p, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray t = v.toString().toUtf8();
                sqlite3_bind_text(m_insert, p, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (sqlite3_step(m_insert) == SQLITE_DONE)
            return true;
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        return false;
    }

private:
    QString m_file;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_insert = nullptr;
    QString m_error;
};

// The database must be closed by now, since Windows does not delete an open file. QFile::remove()
// just answers false for a side file that is not there.
void removeFiles(const QString &file)
{
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-journal"));
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
}

} // namespace

// A text column without a width gets 255: length 20 gives VARCHAR(20), length 0 gives
// VARCHAR(255).
QString declaredType(const Column &column)
{
    switch (column.kind) {
    case ColumnKind::Text:
        return column.length > 0 ? QStringLiteral("VARCHAR(%1)").arg(column.length)
                                 : QStringLiteral("VARCHAR(255)");
    case ColumnKind::Memo: return QStringLiteral("TEXT");
    case ColumnKind::Integer: return QStringLiteral("INTEGER");
    case ColumnKind::Float: return QStringLiteral("FLOAT");
    case ColumnKind::Money: return QStringLiteral("MONEY");
    case ColumnKind::Bit: return QStringLiteral("BIT");
    case ColumnKind::DateTime: return QStringLiteral("DATETIME");
    case ColumnKind::Blob: return QStringLiteral("BLOB");
    case ColumnKind::Unreadable: return QStringLiteral("TEXT");
    }
    return QStringLiteral("TEXT");
}

// Creates the folder but not the file, as load() refuses an existing target. "stock.2001.db" gives
// "stock.2001-", twelve random hex digits and ".sqlite", so copies of one source get different
// names.
QString temporaryDatabaseName(const QString &folder, const QString &source)
{
    QDir().mkpath(folder);
    QString base = QFileInfo(source).completeBaseName();
    if (base.isEmpty())
        base = QFileInfo(source).fileName();
    return QDir(folder).filePath(base + QLatin1Char('-')
                                 + QUuid::createUuid().toString(QUuid::Id128).left(12)
                                 + QStringLiteral(".sqlite"));
}

bool load(Reader &reader, const QString &target, LoadResult *result, QString *error)
{
    *result = LoadResult();
    // Checked before anything is written or deleted, so a file that was already there survives the
    // failure.
    if (QFileInfo::exists(target)) {
        *error = fileError(target, QStringLiteral("临时文件已经存在"));
        return false;
    }
    if (!reader.open(error))
        return false;
    QDir().mkpath(QFileInfo(target).absolutePath());

    bool ok = false;
    {
        Writer w(target);
        ok = w.ok();
        // A throw-away copy: nothing to protect against a crash while it is written.
        ok = ok && w.exec(QStringLiteral("PRAGMA journal_mode = OFF"))
            && w.exec(QStringLiteral("PRAGMA synchronous = OFF"))
            && w.exec(QStringLiteral("BEGIN"));
        QSet<QString> tableNames;
        const QList<Table> &tables = reader.tables();
        for (int t = 0; ok && t < tables.size(); ++t) {
            const Table &table = tables.at(t);
            // The name is claimed even when the table is skipped below for want of columns. An
            // unnamed third table becomes Table3.
            const QString name = uniqueName(table.name, QStringLiteral("Table%1").arg(t + 1),
                                            &tableNames);
            QSet<QString> columnNames;
            QStringList colNames;
            QStringList defs;
            QStringList marks;
            for (int c = 0; c < table.columns.size(); ++c) {
                const Column &col = table.columns.at(c);
                const QString colName = uniqueName(col.name, QStringLiteral("F%1").arg(c + 1),
                                                   &columnNames);
                colNames << colName;
                defs << quoted(colName) + QLatin1Char(' ') + declaredType(col);
                marks << QStringLiteral("?");
                if (col.kind == ColumnKind::Unreadable)
                    result->emptyColumns << name + QLatin1Char('.') + colName;
            }
            if (defs.isEmpty())
                continue;   // a sheet with nothing in it
            ok = w.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(name),
                                                                  defs.join(QStringLiteral(", "))))
                && w.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)")
                                 .arg(quoted(name), marks.join(QLatin1Char(','))));
            if (!ok)
                break;
            bool written = true;
            QString readError;
            // readRows() answers false both when reading breaks off and when the sink refuses a
            // row. `written` tells the two apart: a refused row has its reason in the Writer, not
            // in readError.
            const bool read = reader.readRows(t, [&](const Row &row) {
                written = w.insert(table.columns, row);
                return written;
            }, &readError);
            if (!written) {
                ok = false;
            } else if (!read) {
                *error = readError.isEmpty() ? fileError(table.name, QStringLiteral("读取中断"))
                                             : readError;
                // Closed by hand because the Writer's scope has not ended yet and the file must be
                // released before it is deleted.
                w.close();
                removeFiles(target);
                result->tables.clear();
                result->emptyColumns.clear();
                return false;
            }
            // Columns whose values were only partly readable are named as well.
            const QList<Column> &readColumns = reader.tables().at(t).columns;
            for (int c = 0; c < readColumns.size() && c < colNames.size(); ++c) {
                const Column &col = readColumns.at(c);
                // This has to follow readRows(), since a reader sets `incomplete` while it reads.
                // Unreadable columns were listed when the table was created and would otherwise
                // appear twice.
                if (col.incomplete && col.kind != ColumnKind::Unreadable)
                    result->emptyColumns << name + QLatin1Char('.') + colNames.at(c);
            }
            result->tables << name;
        }
        ok = ok && w.exec(QStringLiteral("COMMIT"));
        // Only the Writer's failures get here; a reading failure has already returned with its own
        // message.
        if (!ok)
            *error = fileError(target, QStringLiteral("临时数据库写入失败：") + w.error());
        w.close();
    }
    if (!ok) {
        removeFiles(target);
        result->tables.clear();
        result->emptyColumns.clear();
    }
    return ok;
}

} // namespace PlainDb
