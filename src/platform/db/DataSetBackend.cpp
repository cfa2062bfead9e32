#include "platform/db/DataSetBackend.h"

#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSetFilter.h"
#include "platform/settings/LazyLibrary.h"
#include "platform/text/Currency.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMap>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

// libpq is in the process with Qt's PostgreSQL driver; the few functions that cancel a
// statement from another thread are taken from it the first time a count is stopped.
#define TIQ_PQ_FUNCTIONS(F) F(PQgetCancel) F(PQcancel) F(PQfreeCancel)
TIQ_LAZY_LIBRARY(PqLib, "pq", "5", TIQ_PQ_FUNCTIONS)

namespace {

// Dates and times as stored ('yyyy-mm-dd', 'yyyy-mm-dd hh:nn:ss'), written without the
// calendar and locale machinery of QDate::toString, which an import pays for every value.
QString storedText(const QDate &date, const QTime *time = nullptr)
{
    if (!date.isValid() || date.year() < 1 || date.year() > 9999 || (time && !time->isValid())) {
        return time ? QDateTime(date, *time).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                    : date.toString(QStringLiteral("yyyy-MM-dd"));
    }
    char buffer[24];
    const int n = time ? std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d",
                                       date.year(), date.month(), date.day(), time->hour(),
                                       time->minute(), time->second())
                       : std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.year(),
                                       date.month(), date.day());
    return QString::fromLatin1(buffer, n);
}

QString storedText(const QDateTime &moment)
{
    const QTime time = moment.time();
    return storedText(moment.date(), &time);
}

// The statement without its quoted texts and names.
QString outsideQuotes(const QString &sql)
{
    QString bare;
    QChar quote;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'[') {
            quote = c == u'[' ? QChar(u']') : c;
            continue;
        }
        bare += c;
    }
    return bare;
}

// Words outside quotes that make a statement's rows something other than table rows.
bool looksDerived(const QString &sql)
{
    static const QRegularExpression derived(
        QStringLiteral("\\b(distinct|group\\s+by|union|intersect|except|join|"
                       "count|sum|avg|min|max|total|group_concat)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return derived.match(outsideQuotes(sql)).hasMatch();
}

// Where the word "from" of the statement itself stands: outside quotes and parentheses, so
// that a sub-select among the columns is not taken for the table. -1 when there is none.
qsizetype outerFrom(const QString &sql)
{
    QChar quote;
    int depth = 0;
    const auto wordChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'[') {
            quote = c == u'[' ? QChar(u']') : c;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (depth == 0 && (c == u'f' || c == u'F') && (i == 0 || !wordChar(sql.at(i - 1)))
                   && sql.mid(i, 4).compare(QLatin1String("from"), Qt::CaseInsensitive) == 0
                   && (i + 4 == sql.size() || !wordChar(sql.at(i + 4)))) {
            return i;
        }
    }
    return -1;
}

// Words outside quotes that give a statement an order or a limit of its own.
bool hasOwnOrder(const QString &sql)
{
    static const QRegularExpression words(QStringLiteral("\\b(order\\s+by|limit)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    return words.match(outsideQuotes(sql)).hasMatch();
}

void runInsert(QSqlQuery &q, const QString &sql, const QVariantList &binds)
{
    if (!q.prepare(sql))
        throw DataSetError(q.lastError(), QStringLiteral("保存失败"));
    for (const QVariant &b : binds)
        q.addBindValue(b);
    if (!q.exec())
        throw DataSetError(q.lastError(), QStringLiteral("保存失败"));
}

// ---------------------------------------------------------------------------------------------
// Libraries: SQLite describes a statement without running it and numbers every table row.

struct SqliteColumn {
    QString name, declared, table, origin;
};

std::shared_ptr<void> keepStatement(sqlite3_stmt *stmt)
{
    return std::shared_ptr<void>(stmt, [](void *s) {
        sqlite3_finalize(static_cast<sqlite3_stmt *>(s));
    });
}

// Column facts of a statement without running it; false with *error when it does not compile.
// *kept gets the compiled statement where asked for.
bool describeStatement(sqlite3 *h, const QString &sql, QList<SqliteColumn> *cols, QString *error,
                       std::shared_ptr<void> *kept = nullptr)
{
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(h, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(h));
        sqlite3_finalize(stmt);
        return false;
    }
    if (cols) {
        const int n = sqlite3_column_count(stmt);
        for (int i = 0; i < n; ++i) {
            cols->append({QString::fromUtf8(sqlite3_column_name(stmt, i)),
                          QString::fromUtf8(sqlite3_column_decltype(stmt, i)),
                          QString::fromUtf8(sqlite3_column_table_name(stmt, i)),
                          QString::fromUtf8(sqlite3_column_origin_name(stmt, i))});
        }
    }
    if (kept)
        *kept = keepStatement(stmt);
    else
        sqlite3_finalize(stmt);
    return true;
}

// How SQLite keeps values in a column of a declared type (its column affinity rules).
QString affinity(const QString &declared)
{
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("INT")))
        return QStringLiteral("integer");
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB"))
        || t.contains(QLatin1String("TEXT")))
        return QStringLiteral("text");
    if (t.isEmpty() || t.contains(QLatin1String("BLOB")))
        return QStringLiteral("blob");
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA"))
        || t.contains(QLatin1String("DOUB")))
        return QStringLiteral("real");
    return QStringLiteral("numeric");
}

class SqliteBackend : public DataSetBackend
{
public:
    DataSetShape describe(const Db::Connection &conn, const QString &sql,
                          const std::function<QString(const QString &)> &rowidSql,
                          const std::function<QSqlRecord()> &) const override
    {
        sqlite3 *h = conn.sqliteHandle();
        if (!h)
            throw DataSetError(QStringLiteral("数据库没有连接"));
        QList<SqliteColumn> cols;
        QString error;
        std::shared_ptr<void> compiled;
        if (!describeStatement(h, sql, &cols, &error, &compiled))
            throw DataSetError(DbErrorMessage(error, QString(), QStringLiteral("打开数据失败")));
        DataSetShape shape;
        shape.compiled = std::move(compiled);
        QString table;
        bool oneTable = true;
        for (const SqliteColumn &c : cols) {
            if (c.table.isEmpty())
                continue;
            if (table.isEmpty())
                table = c.table;
            else if (c.table.compare(table, Qt::CaseInsensitive) != 0)
                oneTable = false;
        }
        if (!table.isEmpty() && oneTable && !looksDerived(sql)) {
            shape.table = table;
            const QString withRowid = rowidSql(sql);
            QList<SqliteColumn> probe;
            if (!withRowid.isEmpty() && describeStatement(h, withRowid, &probe, nullptr)
                && !probe.isEmpty() && probe.first().table.compare(table, Qt::CaseInsensitive) == 0)
                shape.hasRowid = true;
            shape.ordered = hasOwnOrder(sql);
            QSqlQuery info(conn.db());
            if (info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoteSqlName(table)))) {
                QMap<int, QString> pk;
                while (info.next()) {
                    if (info.value(5).toInt() > 0)
                        pk.insert(info.value(5).toInt(), info.value(1).toString());
                }
                shape.primaryKey = pk.values();
            }
            shape.readOnly = false;
        }
        // A database opened read-only (a loaded plain database) takes no edits at all: the set
        // says so before SQLite would refuse the statement.
        if (conn.target().readOnly)
            shape.readOnly = true;

        for (const SqliteColumn &c : cols) {
            DataSetColumn col;
            col.name = c.name;
            col.declared = c.declared;
            if (!c.table.isEmpty() && c.table.compare(table, Qt::CaseInsensitive) == 0
                && !shape.table.isEmpty())
                col.origin = c.origin;
            col.kind = c.declared.isEmpty() ? FieldKind::Unknown
                                            : kindFromDeclaredType(c.declared, &col.size);
            if (col.kind == FieldKind::Unknown && !c.declared.isEmpty())
                col.kind = FieldKind::String;
            if (!col.origin.isEmpty())
                col.primaryKey = shape.primaryKey.contains(col.origin, Qt::CaseInsensitive);
            shape.columns.append(col);
        }
        // An INTEGER PRIMARY KEY declared AUTOINCREMENT is the identity of the row.
        if (!shape.table.isEmpty() && shape.primaryKey.size() == 1) {
            QSqlQuery q(conn.db());
            q.prepare(QStringLiteral("select sql from sqlite_master where type='table' and "
                                     "name = ? collate nocase"));
            q.addBindValue(shape.table);
            if (q.exec() && q.next()
                && q.value(0).toString().contains(QLatin1String("autoincrement"),
                                                  Qt::CaseInsensitive)) {
                for (DataSetColumn &c : shape.columns) {
                    if (c.primaryKey && c.kind == FieldKind::Integer)
                        c.kind = FieldKind::AutoInc;
                }
            }
        }
        return shape;
    }

    bool readsForwardOnly() const override { return true; }
    bool keepsPreparedStatements() const override { return true; }

    std::function<void()> interrupter(const Db::Connection &conn) const override
    {
        sqlite3 *h = conn.sqliteHandle();
        if (!h)
            return {};
        return [h] { sqlite3_interrupt(h); };
    }
    // A column's affinity applies to a value set from a list as to one bound to it; a few
    // hundred rows a statement, well within the bound values one statement takes.
    int rowsPerUpdate() const override { return 200; }

    DataSetTableWrites tableWrites(const Db::Connection &conn, const QString &table) const override
    {
        DataSetTableWrites w;
        QSqlQuery q(conn.db());
        q.prepare(QStringLiteral("select count(*) from sqlite_master where type = 'trigger' "
                                 "and tbl_name = ? collate nocase"));
        q.addBindValue(table);
        if (!q.exec() || !q.next())
            return w;
        const bool triggers = q.value(0).toInt() > 0;
        // table_xinfo: cid, name, type, notnull, dflt_value, pk, hidden (2, 3: generated).
        if (!q.exec(QStringLiteral("PRAGMA table_xinfo(%1)").arg(quoteSqlName(table))))
            return w;
        bool generated = false;
        QStringList keys;
        QString keyType;
        while (q.next()) {
            const QString name = q.value(1).toString().toLower();
            const QString type = q.value(2).toString();
            if (!q.value(4).isNull())
                w.defaulted << name;
            if (q.value(6).toInt() >= 2)
                generated = true;
            if (q.value(5).toInt() > 0) {
                keys << name;
                keyType = type;
            }
            w.storage.insert(name, affinity(type));
            // Also as declared: the set's columns name it so, without a lower-case copy.
            w.storage.insert(q.value(1).toString(), affinity(type));
        }
        if (w.storage.isEmpty())
            return w;
        // A single key column declared exactly INTEGER is the row id itself.
        if (keys.size() == 1 && keyType.trimmed().compare(QLatin1String("integer"),
                                                          Qt::CaseInsensitive) == 0)
            w.rowidColumn = keys.first();
        w.changesRows = triggers || generated;
        w.known = true;
        return w;
    }

    bool storedAsBound(const DataSetTableWrites &writes, const QString &column,
                       const QVariant &bound) const override
    {
        if (!bound.isValid() || bound.isNull())
            return true;
        auto it = writes.storage.constFind(column);
        if (it == writes.storage.cend())
            it = writes.storage.constFind(column.toLower());
        if (it == writes.storage.cend())
            return false;
        const QString &how = *it;
        switch (bound.metaType().id()) {
        case QMetaType::QByteArray:
            return true;
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
        case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort:
        case QMetaType::Double: case QMetaType::Float:
            // A text column keeps a number as text, written the library's way.
            return how != QLatin1String("text");
        case QMetaType::QString: {
            if (how == QLatin1String("text") || how == QLatin1String("blob"))
                return true;
            // A number column turns text that reads as a number into that number.
            const QString text = bound.toString();
            qsizetype lead = 0;
            while (lead < text.size() && text.at(lead).isSpace())
                ++lead;
            if (lead == text.size())
                return true;
            const QChar c = text.at(lead);
            if (!c.isDigit() && c != u'+' && c != u'-' && c != u'.' && c.toLower() != u'i'
                && c.toLower() != u'n')
                return true;   // no number starts so (infinity and nan aside)
            bool number = false;
            text.trimmed().toDouble(&number);
            return !number;
        }
        default:
            return false;
        }
    }

    // Read through SQLite itself: a hundred thousand ids cost a few milliseconds there.
    std::vector<qint64> readRowIds(const Db::Connection &conn, const QString &sql,
                                   const QVariantMap &extra,
                                   const QVariantMap &params) const override
    {
        sqlite3 *h = conn.sqliteHandle();
        sqlite3_stmt *stmt = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        auto fail = [&](int code) {
            const QString text = QString::fromUtf8(sqlite3_errmsg(h));
            sqlite3_finalize(stmt);
            throw DataSetError(
                DbErrorMessage(text, QString::number(code), QStringLiteral("打开数据失败")),
                ClassifyDbFailure(text, QString::number(code)));
        };
        int rc = sqlite3_prepare_v2(h, utf8.constData(), int(utf8.size()), &stmt, nullptr);
        if (rc != SQLITE_OK)
            fail(rc);
        rc = bindParameters(stmt, extra, params);
        if (rc != SQLITE_OK)
            fail(rc);
        std::vector<qint64> ids;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int64(stmt, 0));
        if (rc != SQLITE_DONE)
            fail(rc);
        sqlite3_finalize(stmt);
        return ids;
    }

    // Stepped here rather than through Qt's driver, which keeps each row in a cache of its own
    // before the set copies it; the values are the ones that driver delivers.
    bool readRows(const Db::Connection &conn, const QString &sql, const QVariantMap &extra,
                  const QVariantMap &params, const std::shared_ptr<void> &compiled,
                  const std::function<void(QVariantList &values)> &row) const override
    {
        sqlite3 *h = conn.sqliteHandle();
        if (!h)
            throw DataSetError(QStringLiteral("数据库没有连接"));
        std::shared_ptr<void> kept = compiled;
        auto *stmt = static_cast<sqlite3_stmt *>(kept.get());
        auto fail = [&](int code) {
            const QString text = QString::fromUtf8(sqlite3_errmsg(h));
            throw DataSetError(
                DbErrorMessage(text, QString::number(code), QStringLiteral("打开数据失败")),
                ClassifyDbFailure(text, QString::number(code)));
        };
        if (stmt && sqlite3_db_handle(stmt) == h) {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        } else {
            const QByteArray utf8 = sql.toUtf8();
            stmt = nullptr;
            const int rc = sqlite3_prepare_v2(h, utf8.constData(), int(utf8.size()), &stmt,
                                              nullptr);
            kept = keepStatement(stmt);
            if (rc != SQLITE_OK)
                fail(rc);
        }
        // The statement ends here whatever happens: a stepped one would hold the read snapshot.
        struct Finish {
            sqlite3_stmt *s;
            ~Finish() { sqlite3_reset(s); }
        } finish{stmt};
        int rc = bindParameters(stmt, extra, params);
        if (rc != SQLITE_OK)
            fail(rc);
        const int n = sqlite3_column_count(stmt);
        QVariantList values;
        RecentTexts recent(n);
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            values.clear();
            values.reserve(n);
            for (int i = 0; i < n; ++i) {
                switch (sqlite3_column_type(stmt, i)) {
                case SQLITE_INTEGER:
                    values.append(QVariant(qlonglong(sqlite3_column_int64(stmt, i))));
                    break;
                case SQLITE_FLOAT:
                    values.append(QVariant(sqlite3_column_double(stmt, i)));
                    break;
                case SQLITE_NULL:
                    values.append(QVariant(QMetaType::fromType<QString>()));
                    break;
                case SQLITE_BLOB:
                    values.append(QVariant(QByteArray(
                        static_cast<const char *>(sqlite3_column_blob(stmt, i)),
                        sqlite3_column_bytes(stmt, i))));
                    break;
                default: {
                    // The stored UTF-8 converted by Qt: asking SQLite for UTF-16 costs it an
                    // allocation and a slower conversion of every text cell.
                    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
                    values.append(QVariant(recent.text(i, text, sqlite3_column_bytes(stmt, i))));
                    break;
                }
                }
            }
            row(values);
        }
        if (rc != SQLITE_DONE)
            fail(rc);
        return true;
    }

private:
    // Short texts a column repeats (units, makers, days, names) shared between the rows that
    // hold them instead of one string each: most of the cost of reading a large set was
    // allocating its strings. A shared string is copied as soon as one of them is changed.
    class RecentTexts
    {
    public:
        explicit RecentTexts(int columns) : m_columns(size_t(qMax(columns, 0))) {}
        QString text(int column, const char *bytes, int size)
        {
            if (size <= 0 || size > MaxBytes)
                return QString::fromUtf8(bytes, size);
            if (m_slots.empty())
                m_slots.resize(m_columns * Slots);
            // FNV-1a over the bytes picks the column's slot.
            quint32 h = 2166136261u;
            for (int i = 0; i < size; ++i)
                h = (h ^ quint8(bytes[i])) * 16777619u;
            Slot &s = m_slots[size_t(column) * Slots + (h & (Slots - 1))];
            if (s.size != size || memcmp(s.bytes, bytes, size_t(size)) != 0) {
                s.text = QString::fromUtf8(bytes, size);
                memcpy(s.bytes, bytes, size_t(size));
                s.size = size;
            }
            return s.text;
        }

    private:
        static constexpr int MaxBytes = 32;
        static constexpr size_t Slots = 64;
        struct Slot {
            char bytes[MaxBytes];
            int size = 0;
            QString text;
        };
        size_t m_columns;
        std::vector<Slot> m_slots;   // taken at the first short text
    };

    // The statement's ":name" parameters from `extra`, else `params` (names without case);
    // a parameter named in neither is null.
    static int bindParameters(sqlite3_stmt *stmt, const QVariantMap &extra,
                              const QVariantMap &params)
    {
        int rc = SQLITE_OK;
        const int n = sqlite3_bind_parameter_count(stmt);
        for (int i = 1; i <= n; ++i) {
            const char *raw = sqlite3_bind_parameter_name(stmt, i);
            if (!raw)
                continue;
            const QString name = QString::fromUtf8(raw + 1);   // without the ':'
            QVariant v;
            bool found = false;
            for (const QVariantMap *map : {&extra, &params}) {
                for (auto it = map->cbegin(); it != map->cend() && !found; ++it) {
                    if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
                        v = dataSetParameterValue(it.value());
                        found = true;
                    }
                }
            }
            rc = bind(stmt, i, found ? v : QVariant());
            if (rc != SQLITE_OK)
                return rc;
        }
        return rc;
    }

public:
    QVariant insert(const Db::Connection &conn, const QString &sql, const QVariantList &binds,
                    QSqlRecord *stored) const override
    {
        QSqlQuery q(conn.db());
        runInsert(q, sql, binds);
        *stored = QSqlRecord();
        return q.lastInsertId();
    }

    // Money's doubles summed by their digits (JetFunctions).
    QString exactMoneySum(const QString &column) const override
    {
        return QStringLiteral("jet_msum(%1)").arg(column);
    }

    // The library's own compensated sum (JetFunctions).
    QString floatSum(const QString &column) const override
    {
        return QStringLiteral("jet_fsum(%1)").arg(column);
    }

    // A value comes back as it went in, whatever its type: one null-safe test for every
    // column, the same text for every row. Letter case counts: a name corrected by another
    // user only in its case is his change too.
    QString sameAsStored(FieldKind, const QString &column, bool) const override
    {
        return column + QStringLiteral(" is ? collate binary");
    }

    bool runWrite(QSqlQuery &q, const QVariantList &binds, const QString &failure, int *changed,
                  QVariant *rowid) const override
    {
        const QVariant handle = q.result() ? q.result()->handle() : QVariant();
        if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
            return false;
        auto *stmt = *static_cast<sqlite3_stmt *const *>(handle.constData());
        // A statement Qt has let go of (its connection closed), or values that do not fit
        // it: Qt says what is wrong.
        if (!stmt || sqlite3_bind_parameter_count(stmt) != binds.size())
            return false;
        sqlite3 *h = sqlite3_db_handle(stmt);
        if (sqlite3_stmt_busy(stmt))
            sqlite3_reset(stmt);
        int rc = SQLITE_OK;
        for (qsizetype i = 0; i < binds.size() && rc == SQLITE_OK; ++i)
            rc = bindAsQt(stmt, int(i + 1), binds.at(i));
        if (rc == SQLITE_OK)
            rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            const QString text = QString::fromUtf8(sqlite3_errmsg(h));
            const int reset = sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
            // The code as Qt's driver reports it: the general error's own reason from reset.
            const QString code = QString::number(rc == SQLITE_ERROR ? reset : rc);
            throw DataSetError(DbErrorMessage(text, code, failure), ClassifyDbFailure(text, code));
        }
        *changed = sqlite3_changes(h);
        const qint64 id = sqlite3_last_insert_rowid(h);
        *rowid = id ? QVariant(id) : QVariant();
        // Finished at once: a stepped statement would hold the library's lock. The texts bound
        // in place are not read again: every run binds every parameter before it steps.
        sqlite3_reset(stmt);
        return true;
    }

    int rewriteInPlace(const Db::Connection &conn, const QString &table, const QString &column,
                       const QStringList &from, const QString &idsSql, const QVariantMap &extra,
                       const QVariantMap &params, const InPlaceRow &row) const override
    {
        sqlite3 *h = conn.sqliteHandle();
        if (!h || InPlaceRun::current)
            return -1;
        // The functions stay on the connection: they answer an error outside a rewrite.
        // Registering them again while another statement steps is refused; those of an
        // earlier rewrite then serve, or the statement below does not compile.
        sqlite3_create_function_v2(h, "tiq_rewrite_row", -1, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                   nullptr, InPlaceRun::rowFunction, nullptr, nullptr, nullptr);
        sqlite3_create_function_v2(h, "tiq_rewritten", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                   nullptr, InPlaceRun::valueFunction, nullptr, nullptr,
                                   nullptr);
        // The row's function in the condition, which a row that does not change fails: the
        // update may meet every row before it writes one, so the new values wait by row id.
        const QString sql = QStringLiteral("update ") + table + QStringLiteral(" set ") + column
            + QStringLiteral(" = tiq_rewritten(rowid, ") + column
            + QStringLiteral(") where rowid in (") + idsSql
            + QStringLiteral(") and tiq_rewrite_row(rowid, ") + from.join(QStringLiteral(", "))
            + QStringLiteral(", ") + column + u')';
        const QByteArray utf8 = sql.toUtf8();
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(h, utf8.constData(), int(utf8.size()), &stmt, nullptr)
            != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return -1;
        }
        const std::shared_ptr<void> kept = keepStatement(stmt);
        InPlaceRun run(row);
        int rc = bindParameters(stmt, extra, params);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(stmt);
        const int written = sqlite3_changes(h);
        if (rc != SQLITE_DONE) {
            const QString text = QString::fromUtf8(sqlite3_errmsg(h));
            const int reset = sqlite3_reset(stmt);
            if (run.failed)
                std::rethrow_exception(run.failed);
            const QString code = QString::number(rc == SQLITE_ERROR ? reset : rc);
            throw DataSetError(DbErrorMessage(text, code, QStringLiteral("保存失败")),
                               ClassifyDbFailure(text, code));
        }
        return written;
    }

    QVariant toStorage(FieldKind, const QVariant &v) const override
    {
        switch (v.metaType().id()) {
        case QMetaType::QDate:
            return storedText(v.toDate());
        case QMetaType::QDateTime:
            return storedText(v.toDateTime());
        case QMetaType::QTime:
            return v.toTime().toString(QStringLiteral("hh:mm:ss"));
        case QMetaType::Bool:
            return v.toBool() ? 1 : 0;
        default:
            if (v.metaType() == QMetaType::fromType<Currency>())
                return v.value<Currency>().toDouble();
            return v;
        }
    }

private:
    // The rewrite an update of rewriteInPlace runs, for the functions it calls; one at a time
    // on a thread.
    struct InPlaceRun {
        static inline thread_local InPlaceRun *current = nullptr;
        const InPlaceRow &row;
        // The rows that change with their new values, in the order the update met them: it
        // writes them in that order, each right after it met it or all after meeting every
        // row, so the next one to write is the next one here.
        std::vector<std::pair<qint64, QVariant>> written;
        size_t next = 0;
        QHash<qint64, QVariant> byId;   // should the update ever write in another order
        size_t indexed = 0;
        QVariantList values;
        std::exception_ptr failed;

        explicit InPlaceRun(const InPlaceRow &r) : row(r) { current = this; }
        ~InPlaceRun() { current = nullptr; }
        InPlaceRun(const InPlaceRun &) = delete;
        InPlaceRun &operator=(const InPlaceRun &) = delete;

        // A value as readRows delivers it.
        static QVariant valueOf(sqlite3_value *v)
        {
            switch (sqlite3_value_type(v)) {
            case SQLITE_INTEGER:
                return QVariant(qlonglong(sqlite3_value_int64(v)));
            case SQLITE_FLOAT:
                return QVariant(sqlite3_value_double(v));
            case SQLITE_NULL:
                return QVariant(QMetaType::fromType<QString>());
            case SQLITE_BLOB:
                return QVariant(QByteArray(static_cast<const char *>(sqlite3_value_blob(v)),
                                           sqlite3_value_bytes(v)));
            default:
                return QVariant(QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_value_text(v)),
                    sqlite3_value_bytes(v)));
            }
        }

        // tiq_rewrite_row(rowid, from..., column): 1 where the row changes.
        static void rowFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
        {
            InPlaceRun *run = current;
            if (!run || argc < 2 || run->failed) {
                sqlite3_result_error(ctx, "tiq_rewrite_row: no rewrite running", -1);
                return;
            }
            try {
                run->values.clear();
                for (int i = 1; i < argc; ++i)
                    run->values << valueOf(argv[i]);
                QVariant value;
                const bool changes = run->row(run->values, value);
                if (changes)
                    run->written.emplace_back(sqlite3_value_int64(argv[0]), std::move(value));
                sqlite3_result_int(ctx, changes ? 1 : 0);
            } catch (...) {
                run->failed = std::current_exception();
                sqlite3_result_error(ctx, "tiq_rewrite_row: the rewrite failed", -1);
            }
        }

        // tiq_rewritten(rowid, column): the row's new value, else the one it holds.
        static void valueFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
        {
            InPlaceRun *run = current;
            if (!run) {
                sqlite3_result_error(ctx, "tiq_rewritten: no rewrite running", -1);
                return;
            }
            const QVariant *value = run->take(sqlite3_value_int64(argv[0]));
            if (value)
                putAsQt(ResultSlot{ctx}, *value);
            else
                sqlite3_result_value(ctx, argv[1]);
        }

        const QVariant *take(qint64 id)
        {
            if (next < written.size() && written[next].first == id)
                return &written[next++].second;
            for (; indexed < written.size(); ++indexed)
                byId.insert(written[indexed].first, written[indexed].second);
            const auto it = byId.constFind(id);
            return it == byId.cend() ? nullptr : &*it;
        }
    };

    // Where a value goes: a statement's parameter, or the answer of a function that a
    // statement calls. In place: the caller keeps the bytes until the statement is reset.
    struct ParameterSlot {
        sqlite3_stmt *stmt;
        int i;
        int null() const { return sqlite3_bind_null(stmt, i); }
        int utf8(const char *t, int n) const
        {
            return sqlite3_bind_text(stmt, i, t, n, SQLITE_TRANSIENT);
        }
        int utf16(const QString &t, bool inPlace) const
        {
            return sqlite3_bind_text16(stmt, i, t.utf16(), int(t.size() * sizeof(QChar)),
                                       inPlace ? SQLITE_STATIC : SQLITE_TRANSIENT);
        }
        int blob(const QByteArray &b) const
        {
            return sqlite3_bind_blob(stmt, i, b.constData(), int(b.size()), SQLITE_STATIC);
        }
        int int32(int v) const { return sqlite3_bind_int(stmt, i, v); }
        int int64(qint64 v) const { return sqlite3_bind_int64(stmt, i, v); }
        int real(double v) const { return sqlite3_bind_double(stmt, i, v); }
    };
    struct ResultSlot {
        sqlite3_context *ctx;
        int null() const { return sqlite3_result_null(ctx), SQLITE_OK; }
        int utf8(const char *t, int n) const
        {
            return sqlite3_result_text(ctx, t, n, SQLITE_TRANSIENT), SQLITE_OK;
        }
        int utf16(const QString &t, bool) const
        {
            sqlite3_result_text16(ctx, t.utf16(), int(t.size() * sizeof(QChar)),
                                  SQLITE_TRANSIENT);
            return SQLITE_OK;
        }
        int blob(const QByteArray &b) const
        {
            return sqlite3_result_blob(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT),
                   SQLITE_OK;
        }
        int int32(int v) const { return sqlite3_result_int(ctx, v), SQLITE_OK; }
        int int64(qint64 v) const { return sqlite3_result_int64(ctx, v), SQLITE_OK; }
        int real(double v) const { return sqlite3_result_double(ctx, v), SQLITE_OK; }
    };

    // A value bound the way Qt's driver binds it, so that a row written either way is stored
    // alike: null strings, bytes and dates are null, numbers of other types go as text. Texts
    // and bytes are bound in place: the caller keeps them until the statement is reset.
    static int bindAsQt(sqlite3_stmt *stmt, int i, const QVariant &v)
    {
        return putAsQt(ParameterSlot{stmt, i}, v);
    }

    template <class Slot>
    static int putAsQt(const Slot &slot, const QVariant &v)
    {
        if (v.isNull())
            return slot.null();
        switch (v.metaType().id()) {
        case QMetaType::QString: {
            const auto *t = static_cast<const QString *>(v.constData());
            if (t->isNull())
                return slot.null();
            // A short text without surrogates goes in as the UTF-8 the library would make of
            // it: its own conversion allocates afresh on every run, a copy into the
            // statement's buffer does not.
            char utf8[256];
            if (int n = shortUtf8(*t, utf8, sizeof utf8); n >= 0)
                return slot.utf8(utf8, n);
            return slot.utf16(*t, true);
        }
        case QMetaType::QByteArray: {
            const auto *b = static_cast<const QByteArray *>(v.constData());
            if (b->isNull())
                return slot.null();
            return slot.blob(*b);
        }
        case QMetaType::Bool: case QMetaType::Int:
            return slot.int32(v.toInt());
        case QMetaType::UInt: case QMetaType::LongLong:
            return slot.int64(v.toLongLong());
        case QMetaType::Double:
            return slot.real(v.toDouble());
        case QMetaType::QDate:
            if (v.toDate().isNull())
                return slot.null();
            break;
        case QMetaType::QTime: {
            const QTime t = v.toTime();
            if (t.isNull())
                return slot.null();
            return slot.utf16(t.toString(QStringLiteral("hh:mm:ss.zzz")), false);
        }
        case QMetaType::QDateTime: {
            const QDateTime t = v.toDateTime();
            if (t.isNull())
                return slot.null();
            return slot.utf16(t.toString(Qt::ISODateWithMs), false);
        }
        default:
            break;
        }
        return slot.utf16(v.toString(), false);
    }

    // `t` as UTF-8 into `out`, its length; -1 when it does not fit or holds a surrogate (where
    // a conversion could differ from the library's own).
    static int shortUtf8(const QString &t, char *out, int room)
    {
        int n = 0;
        for (const QChar qc : t) {
            const char16_t c = qc.unicode();
            if (c < 0x80) {
                if (n + 1 > room)
                    return -1;
                out[n++] = char(c);
            } else if (c < 0x800) {
                if (n + 2 > room)
                    return -1;
                out[n++] = char(0xC0 | (c >> 6));
                out[n++] = char(0x80 | (c & 0x3F));
            } else if (c >= 0xD800 && c <= 0xDFFF) {
                return -1;
            } else {
                if (n + 3 > room)
                    return -1;
                out[n++] = char(0xE0 | (c >> 12));
                out[n++] = char(0x80 | ((c >> 6) & 0x3F));
                out[n++] = char(0x80 | (c & 0x3F));
            }
        }
        return n;
    }

    static int bind(sqlite3_stmt *stmt, int i, const QVariant &v)
    {
        if (v.isNull())
            return sqlite3_bind_null(stmt, i);
        switch (v.metaType().id()) {
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
        case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort:
            return sqlite3_bind_int64(stmt, i, v.toLongLong());
        case QMetaType::Double: case QMetaType::Float:
            return sqlite3_bind_double(stmt, i, v.toDouble());
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            return sqlite3_bind_blob(stmt, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        }
        default: {
            const QString t = v.toString();
            return sqlite3_bind_text16(stmt, i, t.utf16(), int(t.size() * 2), SQLITE_TRANSIENT);
        }
        }
    }
};

// ---------------------------------------------------------------------------------------------
// Servers reached through a Qt driver (ODBC, Oracle, PostgreSQL): the statement runs to tell
// its columns, its base table is read from its text, and its keys from the driver.

// PostgreSQL's type numbers (pg_type.oid).
constexpr int NumericOid = 1700;

FieldKind kindFromPgType(int oid, int *size, int length)
{
    *size = 0;
    switch (oid) {
    case 16: return FieldKind::Boolean;
    case 20: return FieldKind::LargeInt;
    case 21: return FieldKind::SmallInt;
    case 23: case 26: return FieldKind::Integer;
    case 700: case 701: return FieldKind::Float;
    case 790: return FieldKind::Currency;
    case 1700: return FieldKind::BCD;
    case 1082: return FieldKind::Date;
    case 1083: case 1266: return FieldKind::Time;
    case 1114: case 1184: return FieldKind::DateTime;
    case 17: return FieldKind::Blob;
    case 25: return FieldKind::Memo;
    case 1042: *size = qMax(0, length); return FieldKind::FixedChar;
    case 1043: *size = qMax(0, length); return FieldKind::String;
    default: *size = qMax(0, length); return FieldKind::String;
    }
}

class ServerBackend : public DataSetBackend
{
public:
    DataSetShape describe(const Db::Connection &conn, const QString &sql,
                          const std::function<QString(const QString &)> &,
                          const std::function<QSqlRecord()> &record) const override
    {
        DataSetShape shape;
        static const QRegularExpression select(QStringLiteral("^\\s*select\\s"),
                                               QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression simple(
            QStringLiteral("^from\\s+(\"[^\"]+\"|[\\w.]+)\\s*"
                           "(?:where\\b.*|order\\s+by\\b.*)?$"),
            QRegularExpression::CaseInsensitiveOption
                | QRegularExpression::DotMatchesEverythingOption);
        // The statement's own "from", not one of a sub-select among its columns.
        const qsizetype from = select.match(sql).hasMatch() ? outerFrom(sql) : -1;
        const QRegularExpressionMatch m =
            from < 0 ? QRegularExpressionMatch() : simple.match(sql.mid(from));
        if (m.hasMatch() && !looksDerived(sql)) {
            QString t = m.captured(1);
            if (t.startsWith(u'"'))
                t = t.mid(1, t.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
            else
                t = unquotedTableName(t);
            shape.table = t;
            const QSqlIndex idx = conn.db().primaryIndex(t);
            for (int i = 0; i < idx.count(); ++i)
                shape.primaryKey << idx.fieldName(i);
            shape.ordered = hasOwnOrder(sql);
            shape.readOnly = false;
        }
        const QSqlRecord rec = record();
        for (int i = 0; i < rec.count(); ++i) {
            const QSqlField sf = rec.field(i);
            DataSetColumn col;
            col.name = sf.name();
            col.kind = columnKind(sf, &col.size);
            col.declared = declaredType(sf);
            col.origin = shape.table.isEmpty() ? QString() : sf.name();
            col.primaryKey = shape.primaryKey.contains(sf.name(), Qt::CaseInsensitive);
            if (sf.isAutoValue() && col.primaryKey)
                col.kind = FieldKind::AutoInc;
            shape.columns.append(col);
        }
        if (!shape.table.isEmpty())
            markIdentity(conn, &shape);
        return shape;
    }

    QVariant toStorage(FieldKind kind, const QVariant &v) const override
    {
        // Money as exact decimal text: the driver would bind a double.
        if (v.metaType() == QMetaType::fromType<Currency>())
            return v.value<Currency>().toString();
        if (kind == FieldKind::Currency && v.metaType().id() == QMetaType::Double)
            return Currency::fromDouble(v.toDouble()).toString();
        return v;
    }

protected:
    // The kind of a column from what the driver reports: the value type it delivers.
    virtual FieldKind columnKind(const QSqlField &field, int *size) const
    {
        *size = 0;
        switch (field.metaType().id()) {
        case QMetaType::Bool: return FieldKind::Boolean;
        case QMetaType::Short: case QMetaType::UShort: return FieldKind::SmallInt;
        case QMetaType::Int: case QMetaType::UInt: return FieldKind::Integer;
        case QMetaType::LongLong: case QMetaType::ULongLong: return FieldKind::LargeInt;
        case QMetaType::Float: case QMetaType::Double: return FieldKind::Float;
        case QMetaType::QDate: return FieldKind::Date;
        case QMetaType::QTime: return FieldKind::Time;
        case QMetaType::QDateTime: return FieldKind::DateTime;
        case QMetaType::QByteArray: return FieldKind::Blob;
        default:
            *size = qMax(0, field.length());
            return FieldKind::String;
        }
    }
    // The column's type as declared, where the driver tells it (empty elsewhere).
    virtual QString declaredType(const QSqlField &) const { return {}; }
    // An unquoted table name as the server keeps it.
    virtual QString unquotedTableName(const QString &name) const { return name; }
    // Columns the server fills on insert that the driver does not report as such.
    virtual void markIdentity(const Db::Connection &, DataSetShape *) const {}
};

class PostgresBackend : public ServerBackend
{
public:
    QVariant insert(const Db::Connection &conn, const QString &sql, const QVariantList &binds,
                    QSqlRecord *stored) const override
    {
        // The row comes back as stored, with its identity and defaults.
        QSqlQuery q(conn.db());
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        runInsert(q, sql + QStringLiteral(" returning *"), binds);
        *stored = q.next() ? q.record() : QSqlRecord();
        for (int i = 0; i < stored->count(); ++i) {
            if (stored->field(i).typeID() == NumericOid)
                stored->setValue(i, FieldValue::fromDecimalText(stored->value(i)));
        }
        return {};
    }

    bool readsDecimalsAsText() const override { return true; }

    bool nullsSortHigh() const override { return true; }

    // Each value as its 15 digits show it, added exactly.
    QString floatSum(const QString &column) const override
    {
        return QStringLiteral("sum(%1::numeric)::float8").arg(column);
    }

    QString sameAsStored(FieldKind kind, const QString &column, bool) const override
    {
        switch (kind) {
        case FieldKind::Currency:
        case FieldKind::BCD:
            // The driver reads a decimal as a double: compared as doubles, a value of more
            // digits than a double keeps still meets itself.
            return QStringLiteral("cast(%1 as double precision) is not distinct from "
                                  "cast(? as double precision)")
                .arg(column);
        case FieldKind::DateTime:
            return asRead(kind, column) + QStringLiteral(" is not distinct from ?");
        case FieldKind::Time:
            return asRead(kind, column) + QStringLiteral(" is not distinct from cast(? as time)");
        case FieldKind::String:
        case FieldKind::WideString:
        case FieldKind::Memo:
        case FieldKind::FmtMemo:
            // As text, so that a change only in letter case (citext) is a change as well.
            return QStringLiteral("cast(%1 as text) is not distinct from cast(? as text)")
                .arg(column);
        default:
            if (isPicture(kind))
                return QStringLiteral("md5(%1) is not distinct from cast(? as text)").arg(column);
            return column + QStringLiteral(" is not distinct from ?");
        }
    }

    // A picture is not sent back to be compared: its digest is. A time goes as text to the
    // millisecond, a moment with its offset from UTC, which a column without a zone ignores.
    QVariant sameAsStoredValue(FieldKind kind, const QVariant &value) const override
    {
        if (!value.isValid() || value.isNull())
            return value;
        // A value the driver could not read (infinity, a local time in a daylight-saving
        // gap) is left out by the caller; should one come here, it is bound as a null, which
        // it is not, so that it meets no row.
        if (kind == FieldKind::DateTime && value.typeId() == QMetaType::QDateTime) {
            const QDateTime t = value.toDateTime();
            if (!t.isValid())
                return QVariant(QMetaType::fromType<QString>());
            return t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODateWithMs);
        }
        if (kind == FieldKind::Time && value.typeId() == QMetaType::QTime) {
            if (!value.toTime().isValid())
                return QVariant(QMetaType::fromType<QString>());
            return value.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
        }
        if (!isPicture(kind))
            return value;
        return QString::fromLatin1(
            QCryptographicHash::hash(value.toByteArray(), QCryptographicHash::Md5).toHex());
    }

    QString columnsOnlySql(const QString &sql) const override
    {
        return QStringLiteral("select * from (") + sql + QStringLiteral(") as tiq_d limit 0");
    }

    bool pagesByKey() const override { return true; }

    QString keyOrderTerm(FieldKind kind, const QString &column) const override
    {
        return asRead(kind, column);
    }

    // Times as sameAsStored binds them; a flag as the word the server reads (a bound 0/1 is
    // a number, which it does not compare with a Boolean).
    QVariant keyOrderValue(FieldKind kind, const QVariant &value) const override
    {
        if (value.typeId() == QMetaType::Bool)
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        if (kind == FieldKind::DateTime || kind == FieldKind::Time)
            return sameAsStoredValue(kind, value);
        return value;
    }

    std::function<void()> interrupter(const Db::Connection &conn) const override
    {
        const QSqlDatabase db = conn.db();
        const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
        if (!h.isValid() || qstrcmp(h.typeName(), "PGconn*") != 0)
            return {};
        const PqLib &pq = PqLib::get();
        if (!pq.ok())
            return {};
        // The cancel request names the server process, not the connection: it stays valid
        // whatever happens to the connection's object meanwhile.
        std::shared_ptr<PGcancel> cancel(pq.PQgetCancel(*static_cast<PGconn *const *>(
                                             h.constData())),
                                         [](PGcancel *c) {
                                             if (c)
                                                 PqLib::get().PQfreeCancel(c);
                                         });
        if (!cancel)
            return {};
        return [cancel] {
            char error[256];
            PqLib::get().PQcancel(cancel.get(), error, int(sizeof error));
        };
    }

private:
    // A column's value as the driver reads it, for comparing with a value it read: a moment
    // kept to the microsecond is read to the nearest millisecond (halves up); a time too,
    // except that it never rounds up into the next day (the last half millisecond of a day
    // reads as 23:59:59.999, and 24:00 itself as midnight), and one with its zone is its time
    // of day.
    static QString asRead(FieldKind kind, const QString &column)
    {
        if (kind == FieldKind::DateTime)
            return QStringLiteral("date_trunc('milliseconds', %1 + interval '500 microseconds')")
                .arg(column);
        if (kind == FieldKind::Time)
            return QStringLiteral(
                       "(case when cast(%1 as time) >= time '23:59:59.9995' "
                       "and cast(%1 as time) < time '24:00' then time '23:59:59.999' "
                       "else cast(date_trunc('milliseconds', date '2000-01-01' "
                       "+ cast(%1 as time) + interval '500 microseconds') as time) end)")
                .arg(column);
        return column;
    }

    static bool isPicture(FieldKind kind)
    {
        return kind == FieldKind::Blob || kind == FieldKind::Graphic
            || kind == FieldKind::TypedBinary || kind == FieldKind::Bytes
            || kind == FieldKind::VarBytes;
    }

protected:
    // The PostgreSQL driver reports the column's type by its number in the server's catalogue.
    FieldKind columnKind(const QSqlField &field, int *size) const override
    {
        return kindFromPgType(field.typeID(), size, field.length());
    }
    QString unquotedTableName(const QString &name) const override { return name.toLower(); }
    // A decimal's digits and places: they tell a money column from other numbers.
    QString declaredType(const QSqlField &field) const override
    {
        if (field.typeID() != 1700 || field.length() <= 0 || field.precision() < 0)
            return {};
        return QStringLiteral("numeric(%1,%2)").arg(field.length()).arg(field.precision());
    }

    void markIdentity(const Db::Connection &conn, DataSetShape *shape) const override
    {
        QSqlQuery q(conn.db());
        q.prepare(QStringLiteral("select column_name from information_schema.columns where "
                                 "table_name = ? and table_schema = current_schema() and "
                                 "(is_identity = 'YES' or column_default like 'nextval(%')"));
        q.addBindValue(shape->table);
        if (!q.exec())
            return;
        while (q.next()) {
            for (DataSetColumn &c : shape->columns) {
                if (c.origin == q.value(0).toString())
                    c.kind = FieldKind::AutoInc;
            }
        }
    }
};

} // namespace

QVariant dataSetParameterValue(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        return storedText(v.toDate());
    case QMetaType::QDateTime:
        return storedText(v.toDateTime());
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::QString:
        return v.isNull() ? v : QVariant(BindableText(v.toString()));
    default:
        if (v.metaType() == QMetaType::fromType<Currency>())
            return v.value<Currency>().toDouble();
        return v;
    }
}

const DataSetBackend &DataSetBackend::forKind(Db::Kind kind)
{
    static const SqliteBackend library;
    static const PostgresBackend postgres;
    static const ServerBackend server;
    switch (kind) {
    case Db::Kind::Library: return library;
    case Db::Kind::PostgreSql: return postgres;
    case Db::Kind::Odbc:
    case Db::Kind::Oracle:
    case Db::Kind::None: break;
    }
    return server;
}

std::vector<qint64> DataSetBackend::readRowIds(const Db::Connection &, const QString &,
                                               const QVariantMap &, const QVariantMap &) const
{
    throw DataSetError(QStringLiteral("这种数据库的记录没有行号"));
}

std::function<void()> DataSetBackend::interrupter(const Db::Connection &) const
{
    return {};
}

bool DataSetBackend::readRows(const Db::Connection &, const QString &, const QVariantMap &,
                              const QVariantMap &, const std::shared_ptr<void> &,
                              const std::function<void(QVariantList &)> &) const
{
    return false;
}

QVariant DataSetBackend::insert(const Db::Connection &conn, const QString &sql,
                                const QVariantList &binds, QSqlRecord *stored) const
{
    QSqlQuery q(conn.db());
    runInsert(q, sql, binds);
    *stored = QSqlRecord();
    return {};
}

int DataSetBackend::runWriteStatement(QSqlQuery &q, const QVariantList &binds,
                                      const QString &failure, QVariant *rowid) const
{
    int changed = 0;
    QVariant id;
    if (!runWrite(q, binds, failure, &changed, &id)) {
        int at = 0;
        for (const QVariant &b : binds)
            q.bindValue(at++, b);
        if (!q.exec())
            throw DataSetError(q.lastError(), failure);
        changed = q.numRowsAffected();
        // Only an insert asks: on the server that is another statement, which fails in a
        // session that has drawn no sequence number yet and so spoils the caller's transaction.
        if (rowid)
            id = q.lastInsertId();
        q.finish();
    }
    if (rowid)
        *rowid = id;
    return changed;
}

bool DataSetBackend::runWrite(QSqlQuery &, const QVariantList &, const QString &, int *,
                              QVariant *) const
{
    return false;
}

int DataSetBackend::rewriteInPlace(const Db::Connection &, const QString &, const QString &,
                                   const QStringList &, const QString &, const QVariantMap &,
                                   const QVariantMap &, const InPlaceRow &) const
{
    return -1;
}

DataSetTableWrites DataSetBackend::tableWrites(const Db::Connection &, const QString &) const
{
    return {};
}

bool DataSetBackend::storedAsBound(const DataSetTableWrites &, const QString &,
                                   const QVariant &) const
{
    return false;
}

QString DataSetBackend::sameAsStored(FieldKind kind, const QString &column, bool null) const
{
    // Plain equality, which servers reached through ODBC share: floating values, times,
    // long texts and blobs may not come back equal to what was read, or not compare at all.
    if (kind == FieldKind::Float || kind == FieldKind::Time || kind == FieldKind::DateTime
        || isBlobKind(kind) || kind == FieldKind::Bytes || kind == FieldKind::VarBytes)
        return {};
    return column + (null ? QStringLiteral(" is null") : QStringLiteral(" = ?"));
}

QString DataSetBackend::exactMoneySum(const QString &column) const
{
    return QStringLiteral("sum(round(%1 * 10000))").arg(column);
}

QString DataSetBackend::floatSum(const QString &column) const
{
    return QStringLiteral("sum(%1)").arg(column);
}
