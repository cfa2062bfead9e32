#include "platform/db/DataSet.h"

#include "platform/db/Connection.h"
#include "platform/db/DataSetBackend.h"
#include "platform/db/DataSetFilter.h"
#include "platform/db/Transaction.h"
#include "platform/text/ConversionError.h"
#include "platform/text/Currency.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <QDataStream>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <tuple>
#include <utility>


#include <climits>
#include <cmath>

quint64 DataSet::s_generations = 0;

namespace {

const QString RowidColumn = QStringLiteral("tiq_rowid");

// The values of the row a statement is on.
QVariantList resultRow(const QSqlQuery &q)
{
    QVariantList row;
    const int n = q.record().count();
    row.reserve(n);
    for (int i = 0; i < n; ++i)
        row << q.value(i);
    return row;
}

QString stripSql(QString sql)
{
    sql = sql.trimmed();
    while (sql.endsWith(u';'))
        sql.chop(1), sql = sql.trimmed();
    return sql;
}

// The statement with the row id as its first column, or empty when it does not start with
// "select".
QString withRowid(const QString &base)
{
    static const QRegularExpression lead(QStringLiteral("^\\s*select\\s+"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = lead.match(base);
    if (!m.hasMatch())
        return {};
    return QStringLiteral("select rowid as ") + RowidColumn + QStringLiteral(", ")
        + base.mid(m.capturedEnd());
}

FieldKind kindFromValue(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return FieldKind::Integer;
    case QMetaType::Double:
        return FieldKind::Float;
    case QMetaType::QByteArray:
        return FieldKind::Blob;
    default:
        return FieldKind::String;
    }
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn;
    if (a.metaType() == QMetaType::fromType<Currency>()
        || b.metaType() == QMetaType::fromType<Currency>()) {
        try {
            return Currency::fromVariant(a) == Currency::fromVariant(b);
        } catch (...) {
            return false;
        }
    }
    return a == b;
}

// The conditions that columns of a row still hold the values the set holds for them (as
// read, or as the set last wrote them): a write under them reaches no row another user
// changed since. Their text is made once; a row adds only its values, and the text again
// only where the kind words a null another way.
class HeldTerms
{
public:
    HeldTerms(const DataSet &ds, const DataSetBackend &backend, const QList<int> &columns)
        : m_ds(ds), m_backend(backend)
    {
        for (int i : columns) {
            const Field *f = ds.field(i);
            const QString name = quoteSqlName(f->originName());
            Column c{i, f->kind(), name, backend.sameAsStored(f->kind(), name, false),
                     backend.sameAsStored(f->kind(), name, true), false, false};
            if (c.ifValue.isEmpty() && c.ifNull.isEmpty())
                continue;
            c.bindsValue = c.ifValue.count(u'?') > name.count(u'?');
            c.bindsNull = c.ifNull.count(u'?') > name.count(u'?');
            m_sameText = m_sameText && c.ifValue == c.ifNull;
            m_text += (c.ifValue.isEmpty() ? QString() : QStringLiteral(" and ") + c.ifValue);
            m_columns.append(c);
        }
    }

    // Whether the text is the same for every row.
    bool textFixed() const { return m_sameText; }
    // The conditions for the row's held values, which are appended to binds. A text holding a
    // NUL cannot be bound back whole (the NUL is dropped from every bound text): its column
    // is left out for that row. A time the driver could not read (a time with its zone, a
    // local time in a daylight-saving gap, infinity) was read as no value that could be
    // sent back: all the set knows is that the column held something, and that is what it
    // compares. The text is then the row's own.
    QString add(const QVariant *held, QVariantList &binds) const
    {
        bool whole = true;
        for (const Column &c : m_columns)
            whole = whole && boundWhole(held[c.index]) && !unreadTime(held[c.index]);
        QString text = m_sameText && whole ? m_text : QString();
        for (const Column &c : m_columns) {
            if (!whole && !boundWhole(held[c.index]))
                continue;
            if (!whole && unreadTime(held[c.index])) {
                text += QStringLiteral(" and ") + c.name + QStringLiteral(" is not null");
                continue;
            }
            const QVariant v = m_ds.toStorage(c.index, held[c.index]);
            const bool null = !v.isValid() || v.isNull();
            if (!m_sameText || !whole) {
                const QString &term = null ? c.ifNull : c.ifValue;
                if (!term.isEmpty())
                    text += QStringLiteral(" and ") + term;
            }
            if (null ? c.bindsNull : c.bindsValue)
                binds << m_backend.sameAsStoredValue(c.kind, v);
        }
        return text;
    }

    static bool boundWhole(const QVariant &v)
    {
        return v.typeId() != QMetaType::QString || !v.toString().contains(QChar(u'\0'));
    }
    static bool unreadTime(const QVariant &v)
    {
        if (v.isNull())
            return false;
        switch (v.typeId()) {
        case QMetaType::QDate: return !v.toDate().isValid();
        case QMetaType::QTime: return !v.toTime().isValid();
        case QMetaType::QDateTime: return !v.toDateTime().isValid();
        default: return false;
        }
    }

private:
    struct Column {
        int index;
        FieldKind kind;
        QString name;
        QString ifValue;
        QString ifNull;
        bool bindsValue;
        bool bindsNull;
    };
    const DataSet &m_ds;
    const DataSetBackend &m_backend;
    QList<Column> m_columns;
    QString m_text;
    bool m_sameText = true;
};

// Row ids read by one page statement: the first pages stay small so that a grid opens at
// once, later ones grow so that reading to the end takes few statements.
constexpr size_t FirstPageRows = 256;
constexpr size_t MaxPageRows = 8192;

} // namespace

DataSet::DataSet(QObject *parent) : QObject(parent) {}

DataSet::DataSet(Db::Connection &connection, QObject *parent)
    : QObject(parent), m_conn(&connection)
{
}

DataSet::~DataSet()
{
    stopCount();
    releaseCounting();
}

void DataSet::setDatabase(Db::Connection &connection)
{
    if (active())
        close();
    m_conn = &connection;
}

QSqlDatabase DataSet::database() const
{
    return db();
}

QSqlDatabase DataSet::db() const
{
    return m_conn ? m_conn->db() : QSqlDatabase();
}

bool DataSet::sameConnection() const
{
    // The connection was closed or went to another database since the set opened: either
    // closes the driver the set opened on (another database gets a driver of its own). Asked
    // on every edit and write, so without looking the connection up by name each time.
    return m_driver && m_driver->isOpen();
}

void DataSet::setSql(const QString &sql)
{
    if (active())
        close();
    m_sql = sql;
}

void DataSet::setTableName(const QString &table)
{
    setSql(QStringLiteral("select * from ") + quoteSqlName(table));
}

void DataSet::setParam(const QString &name, const QVariant &value)
{
    QString n = name;
    if (n.startsWith(u':'))
        n.remove(0, 1);
    m_params.insert(n, value);
}

bool DataSet::isReadOnly() const
{
    return m_markedReadOnly || m_derivedReadOnly;
}

void DataSet::checkActive() const
{
    if (!active())
        throw DataSetError(QStringLiteral("数据集没有打开"));
}

void DataSet::checkWritable() const
{
    checkActive();
    if (isReadOnly())
        throw DataSetError(QStringLiteral("数据是只读的，不能修改"));
    if (!sameConnection())
        throw DataSetError(QStringLiteral("数据库连接已改变，请重新打开数据"));
    // A write of the set's own may or may not reach the other connection's count in time:
    // the count is taken here first.
    if (m_countJob && m_countPending)
        countUnread();
}

// ---------------------------------------------------------------------------------------------
// Opening

void DataSet::describe()
{
    m_fields.clear();
    m_table.clear();
    m_updateSql.clear();
    m_pk.clear();
    m_hasRowid = false;
    m_derivedReadOnly = true;
    m_backend = &DataSetBackend::forKind(m_conn->kind());
    const QString base = stripSql(m_sql);
    const DataSetShape shape = m_backend->describe(*m_conn, base, withRowid, [&] {
        return execSelect(m_backend->columnsOnlySql(base), {})->record();
    });
    m_compiled = shape.compiled;
    m_table = shape.table;
    m_pk = shape.primaryKey;
    m_hasRowid = shape.hasRowid;
    m_ordered = shape.ordered;
    m_derivedReadOnly = shape.readOnly;
    for (const DataSetColumn &c : shape.columns) {
        auto f = std::make_unique<Field>(this, int(m_fields.size()));
        f->m_name = c.name;
        f->setDeclared(c.declared);
        f->m_origin = c.origin;
        f->m_kind = c.kind;
        f->m_size = c.size;
        f->m_primaryKey = c.primaryKey;
        f->m_readOnly = c.kind == FieldKind::AutoInc;
        m_fields.push_back(std::move(f));
    }
    m_dataColumns = int(m_fields.size());
    for (const auto &def : m_calcDefs) {
        auto f = std::make_unique<Field>(this, int(m_fields.size()));
        f->m_name = def.first;
        f->m_kind = def.second.first;
        f->m_calc = def.second.second;
        f->m_readOnly = true;
        m_fields.push_back(std::move(f));
    }
}

QString DataSet::baseSql() const
{
    const QString base = stripSql(m_sql);
    return m_hasRowid ? withRowid(base) : base;
}

QString DataSet::effectiveSql(const QString &filterSql, const QString &orderSql) const
{
    const QString base = baseSql();
    if (filterSql.isEmpty() && orderSql.isEmpty())
        return base;
    QString sql = QStringLiteral("select * from (") + base + QStringLiteral(") as tiq_q");
    if (!filterSql.isEmpty())
        sql += QStringLiteral(" where ") + filterSql;
    if (!orderSql.isEmpty())
        sql += QStringLiteral(" order by ") + orderSql;
    return sql;
}

void DataSet::bindAll(QSqlQuery &q, const QVariantMap &extra) const
{
    const QString sql = q.lastQuery();
    auto bindOne = [&](const QString &name, const QVariant &v) {
        const QString ph = u':' + name;
        if (sql.contains(ph, Qt::CaseInsensitive))
            q.bindValue(ph, dataSetParameterValue(v));
    };
    for (auto it = m_params.cbegin(); it != m_params.cend(); ++it)
        bindOne(it.key(), it.value());
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        bindOne(it.key(), it.value());
}

std::unique_ptr<QSqlQuery> DataSet::execSelect(const QString &sql, const QVariantMap &extra) const
{
    auto q = std::make_unique<QSqlQuery>(db());
    // Servers deliver a forward-only result row by row on the connection, and any other
    // statement in between loses it: there the whole result is read at once.
    q->setForwardOnly(m_backend && m_backend->readsForwardOnly());
    if (m_backend && m_backend->readsDecimalsAsText())
        q->setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q->prepare(sql))
        throw DataSetError(q->lastError(), QStringLiteral("打开数据失败"));
    bindAll(*q, extra);
    if (!q->exec())
        throw DataSetError(q->lastError(), QStringLiteral("打开数据失败"));
    return q;
}

DataSet::Row DataSet::rowOf(const QSqlQuery &q) const
{
    const int offset = m_hasRowid ? 1 : 0;
    Row r = newRow();
    for (int i = 0; i < m_dataColumns; ++i)
        r.values[i] = cellRead(q, i, offset);
    if (m_hasRowid)
        r.rowid = q.value(0);
    return r;
}

QVariant DataSet::cellRead(const QSqlQuery &q, int column, int offset) const
{
    QVariant v = q.value(column + offset);
    // Only decimals come as text where the driver is asked for exact ones.
    if (v.metaType().id() == QMetaType::QString && m_backend && m_backend->readsDecimalsAsText()
        && column < int(m_fields.size())
        && (m_fields[column]->m_kind == FieldKind::BCD
            || m_fields[column]->m_kind == FieldKind::Currency))
        return FieldValue::fromDecimalText(v);
    return v;
}

DataSet::CellBlock::CellBlock(size_t cells)
    : cells(static_cast<QVariant *>(::operator new(cells * sizeof(QVariant)))), size(cells)
{
}

DataSet::CellBlock::CellBlock(CellBlock &&other) noexcept
    : cells(std::exchange(other.cells, nullptr)), size(std::exchange(other.size, 0)),
      used(std::exchange(other.used, 0))
{
}

DataSet::CellBlock &DataSet::CellBlock::operator=(CellBlock &&other) noexcept
{
    CellBlock gone(std::move(*this));
    cells = std::exchange(other.cells, nullptr);
    size = std::exchange(other.size, 0);
    used = std::exchange(other.used, 0);
    return *this;
}

DataSet::CellBlock::~CellBlock()
{
    if (!cells)
        return;
    std::destroy_n(cells, used);
    ::operator delete(cells);
}

DataSet::Row DataSet::newRow(QVariant *from, int count) const
{
    Row r;
    const size_t n = size_t(m_dataColumns);
    if (n == 0)
        return r;
    if (m_freeCells < n) {
        // Blocks double from a few rows, so that a small set stays small, up to what the
        // allocator still takes from its heap: larger ones are mapped and unmapped by the
        // system each time, their pages faulted in anew. A wide row gets a block of its own.
        m_blockRows = qBound<size_t>(16, m_blockRows * 2, 1024);
        const size_t rows = qMax<size_t>(1, qMin(m_blockRows, size_t(3840) / n));
        m_cellBlocks.emplace_back(rows * n);
        m_freeCells = rows * n;
    }
    // Constructed in place: the values come straight from the reading, not over nulls.
    CellBlock &b = m_cellBlocks.back();
    QVariant *cells = b.cells + b.used;
    const size_t moved = qMin(n, size_t(qMax(count, 0)));
    for (size_t i = 0; i < moved; ++i)
        new (cells + i) QVariant(std::move(from[i]));
    for (size_t i = moved; i < n; ++i)
        new (cells + i) QVariant();
    b.used += n;
    m_freeCells -= n;
    r.values.m_cells = cells;
    r.values.m_size = int(n);
    return r;
}

// A row leaving the set gives back what its values hold; its cells stay in their block until
// the set is read again.
void DataSet::releaseCells(Row &r) const
{
    for (int i = 0; i < r.values.size(); ++i)
        r.values[i] = QVariant();
}

// Every row of `sql` handed to `take`: stepped by the back end where it reads rows itself,
// else through Qt.
void DataSet::readRows(const QString &sql, const QVariantMap &extra,
                       const std::shared_ptr<void> &compiled,
                       const std::function<void(Row &&)> &take) const
{
    const bool done = m_backend->readRows(
        *m_conn, sql, extra, m_params, compiled, [&](QVariantList &values) {
            // Moved out cell by cell: the back end's list keeps its storage for the next row.
            const int offset = m_hasRowid && !values.isEmpty() ? 1 : 0;
            Row r = newRow(values.data() + offset, int(values.size()) - offset);
            if (offset)
                r.rowid = std::move(values[0]);
            take(std::move(r));
        });
    if (done)
        return;
    auto q = execSelect(sql, extra);
    while (q->next())
        take(rowOf(*q));
}

void DataSet::noteFirstRow(const Row &r) const
{
    // Expression columns have no declared type: the first row tells.
    for (int i = 0; i < m_dataColumns; ++i) {
        Field *f = m_fields[i].get();
        if (f->m_kind == FieldKind::Unknown && !r.values.at(i).isNull())
            f->m_kind = kindFromValue(r.values.at(i));
    }
}

// A set without an order of its own reads its table in row id order, a page at a time from
// where the last page ended, so that opening costs two short statements whatever the size.
bool DataSet::pagesByRowid(const QString &orderSql) const
{
    return m_hasRowid && orderSql.isEmpty() && !m_ordered;
}

void DataSet::startRows(const QString &filterSql, const QVariantMap &extra,
                        const QString &orderSql)
{
    // The statement as described is the one read when nothing is added to it: its compiled
    // form serves once.
    std::shared_ptr<void> compiled = std::exchange(m_compiled, {});
    stopCount();
    // The rows read now take blocks of their own; the blocks before go with the rows before.
    const size_t oldBlocks = m_cellBlocks.size();
    m_freeCells = 0;
    m_blockRows = 0;
    std::deque<Row> rows;
    std::vector<qint64> ids;
    qint64 lastRowid = 0;
    const bool byRowid = pagesByRowid(orderSql);
    std::unique_ptr<KeyPages> keys = byRowid ? nullptr : keyPagesFor(orderSql);
    bool keyMore = false;   // rows remain after the first page read by key
    if (byRowid) {
        // The bound past which pages read nothing (rows added later, by this set or by
        // others): the table's last row id, which the table's own tree hands over at once.
        // The last id of the rows the statement selects would be the same bound, but a
        // condition in the statement or the filter makes finding it a walk over every row
        // it selects.
        auto q = execSelect(QStringLiteral("select max(rowid) from ") + quoteSqlName(m_table),
                            {});
        if (q->next())
            lastRowid = q->value(0).toLongLong();
    } else if (m_hasRowid) {
        // Only the ids: the sort then carries no other column.
        QString sql = QStringLiteral("select ") + RowidColumn + QStringLiteral(" from (")
            + baseSql() + QStringLiteral(") as tiq_q");
        if (!filterSql.isEmpty())
            sql += QStringLiteral(" where ") + filterSql;
        if (!orderSql.isEmpty())
            sql += QStringLiteral(" order by ") + orderSql;
        ids = m_backend->readRowIds(*m_conn, sql, extra, m_params);
    } else if (keys) {
        keyMore = readFirstKeyPage(*keys, filterSql, extra, FirstPageRows, rows);
    } else {
        const QString sql = effectiveSql(filterSql, orderSql);
        if (sql != stripSql(m_sql))
            compiled.reset();
        readRows(sql, extra, compiled, [&](Row &&r) { rows.push_back(std::move(r)); });
    }
    m_rows = std::move(rows);
    m_tail.clear();
    m_cellBlocks.erase(m_cellBlocks.begin(), m_cellBlocks.begin() + oldBlocks);
    m_pendingIds = std::move(ids);
    m_nextPending = 0;
    m_pageRows = 0;
    m_byRowid = byRowid;
    m_afterRowid = 0;
    m_lastRowid = lastRowid;
    m_unreadRows = 0;
    m_byKey = keys != nullptr;
    m_keys = std::move(keys);
    if (m_byKey)
        m_pageRows = FirstPageRows;
    m_countPending = (byRowid && lastRowid > 0) || keyMore;
    m_allFetched = byRowid ? lastRowid == 0 : m_byKey ? !keyMore : m_pendingIds.empty();
    if (!m_rows.empty())
        noteFirstRow(m_rows.front());
}

void DataSet::open()
{
    if (active())
        return;
    if (!m_conn || !db().isOpen())
        throw DataSetError(QStringLiteral("数据库没有连接"));
    if (m_sql.trimmed().isEmpty())
        throw DataSetError(QStringLiteral("没有指定查询语句"));
    if (!runEvent(BeforeOpen))
        return;
    // The fields must be known before a filter can name them: describe first, then filter.
    describe();
    SqlCondition cond;
    QString order;
    const FieldLookup lookup = [this](const QString &n) { return findField(n); };
    try {
        if (m_filtered && !m_filter.trimmed().isEmpty())
            cond = translateFilter(m_filter, lookup);
        if (!m_sort.trimmed().isEmpty())
            order = translateSort(m_sort, lookup, m_backend->nullsSortHigh());
        startRows(cond.sql, cond.params, order);
    } catch (const DataSetError &) {
        // A filter that no longer fits the statement must not hide the rows for good: the
        // set opens unfiltered and the caller hears why.
        m_rows.clear();
        m_tail.clear();
        m_cellBlocks.clear();
        m_freeCells = 0;
        m_pendingIds.clear();
        m_byRowid = false;
        m_byKey = false;
        m_keys.reset();
        m_fields.clear();
        m_compiled.reset();
        throw;
    }
    m_driver = db().driver();
    m_filterSql = cond.sql;
    m_filterParams = cond.params;
    m_orderSql = order;
    m_generation = ++s_generations;
    m_state = DataSetState::Browse;
    m_modified = false;
    m_cur = ensureRow(0) ? 0 : -1;
    m_bof = true;
    m_eof = m_cur < 0;
    Q_EMIT fieldsChanged();
    runEvent(AfterOpen);
    notifyAll();
    Q_EMIT stateChanged(m_state);
    runEvent(AfterScroll);
}

void DataSet::close()
{
    if (!active())
        return;
    if (!runEvent(BeforeClose))
        return;
    stopCount();
    m_rows.clear();
    m_tail.clear();
    m_cellBlocks.clear();
    m_freeCells = 0;
    m_pendingIds.clear();
    m_nextPending = 0;
    m_byRowid = false;
    m_byKey = false;
    m_keys.reset();
    m_unreadRows = 0;
    m_fields.clear();
    m_buffer.clear();
    m_changed.clear();
    m_cur = -1;
    m_bof = m_eof = true;
    m_modified = false;
    m_state = DataSetState::Inactive;
    m_allFetched = true;
    m_refreshQuery.reset();
    m_refreshSql.clear();
    m_writeQuery.reset();
    m_writeSql.clear();
    m_updateSql.clear();
    m_updateCols.clear();
    m_updateWhere.clear();
    m_driver.clear();
    Q_EMIT fieldsChanged();
    notifyAll();
    Q_EMIT stateChanged(m_state);
    runEvent(AfterClose);
}

void DataSet::reread(const QString &filterSql, const QVariantMap &filterParams,
                     const QString &orderSql, const QVariant &keepKey)
{
    if (!sameConnection())
        throw DataSetError(QStringLiteral("数据库连接已改变，请重新打开数据"));
    // The record kept is found by its values where the set is read by key.
    const QVariantList keepValues = m_byKey && keepKey.isValid() && m_cur >= 0
            && (m_cur < int(m_rows.size()) || !m_tail.empty())
        ? rowAt(m_cur).values.toList()
        : QVariantList();
    startRows(filterSql, filterParams, orderSql);
    m_filterSql = filterSql;
    m_filterParams = filterParams;
    m_orderSql = orderSql;
    m_cur = -1;
    if (keepKey.isValid() && m_byKey) {
        m_cur = keyRowOf(keepKey, keepValues);
    } else if (keepKey.isValid()) {
        // Rows read by row id come in its order: once past the key it is not among them, and
        // the search stops instead of reading every row of a large filtered set.
        const bool ordered = m_byRowid && m_hasRowid;
        const qint64 keyId = keepKey.toLongLong();
        // Rows read by the ids of a sort: the key's place is among the ids, and only the rows
        // from the nearer end up to it are read (a sort turned round keeps the current record
        // without reading the whole set).
        if (!m_byRowid && m_hasRowid) {
            const auto it = std::find(m_pendingIds.begin(), m_pendingIds.end(), keyId);
            const int at = int(it - m_pendingIds.begin());
            if (it != m_pendingIds.end() && rowKey(at) == keepKey)
                m_cur = at;
        }
        for (int r = 0; m_cur < 0 && ensureRow(r); ++r) {
            const QVariant k = rowKey(r);
            if (k == keepKey) {
                m_cur = r;
                break;
            }
            if (ordered && k.toLongLong() > keyId)
                break;
        }
    }
    if (m_cur < 0)
        m_cur = ensureRow(0) ? 0 : -1;
    m_bof = m_cur <= 0;
    m_eof = m_cur < 0;
    notifyAll();
    runEvent(AfterScroll);
}

void DataSet::requery()
{
    checkActive();
    if (!checkBrowseMode())
        return;
    const QVariant key = m_cur >= 0 ? rowKey(m_cur) : QVariant();
    reread(m_filterSql, m_filterParams, m_orderSql, key);
}

// ---------------------------------------------------------------------------------------------
// Fetching

bool DataSet::ensureRow(int row) const
{
    if (row < 0)
        return false;
    if (row < int(m_rows.size()))
        return true;
    if (m_passing) {
        const int end = tailStart();
        return row >= end && row < end + int(m_tail.size());
    }
    // Rows added after unread ones need the count, so a set not counted yet has none.
    if (!m_allFetched && countKnown()) {
        const int end = tailStart();
        if (row >= end)
            return row < end + int(m_tail.size());
        // A row nearer the end than the rows read so far (the grid's last page, the rows
        // above a record added to a large set) is read back from the end.
        if (end - row < row - int(m_rows.size()) && readFromEnd(size_t(end - row)))
            return ensureRow(row);
    }
    fetchMore(row + 1);
    return row < int(m_rows.size());
}

size_t DataSet::unreadRows() const
{
    if (m_allFetched)
        return 0;
    if (!m_byRowid && !m_byKey)
        return m_pendingIds.size() - m_nextPending;
    if (m_countPending)
        countUnread();
    return m_unreadRows;
}

bool DataSet::countKnown() const
{
    return !active() || m_allFetched || (!m_byRowid && !m_byKey) || !m_countPending;
}

// What the footers asked together need: the texts answered without a statement, and the one
// statement (its columns) that answers the others.
struct DataSet::FooterPlan {
    QList<QPair<int, FooterKind>> wanted;
    QStringList texts;
    QList<int> asked;            // entries of `wanted` the statement answers
    QHash<int, int> columnOf;    // where each field's columns start (a sum and an average
                                 // of a field share them)
    QString sql;
};

// A count of the rows still unread, or the statement of a grid's footers, run in another
// thread.
struct DataSet::CountJob {
    DataSet *owner = nullptr;    // hears countLanded() on its own thread
    bool footers = false;        // the footers' statement: `row` gets its columns
    Db::Target target;
    QString sql;
    QList<QPair<QString, QVariant>> values;
    bool exactDecimals = false;  // decimals read as exact texts (DataSetBackend)
    QMutex lock;                 // guards interrupt, stopped and ended
    QWaitCondition endedChanged;
    // Stops the counting connection's statement, set while it may run.
    std::function<void()> interrupt;
    bool stopped = false;
    bool ended = false;          // the worker is done with the job (its landing is posted)
    qint64 count = -1;           // written by the worker before it ends; -1: not counted
    std::optional<QVariantList> row;   // likewise, the footers' row once answered
    QList<QPair<QPointer<QObject>, std::function<void()>>> waiting;
    // The footers': what turns the row into their texts, and who hears them.
    std::unique_ptr<FooterPlan> plan;
    QPointer<QObject> context;
    std::function<void(const QStringList &)> done;
};

// The statement that counts the rows still unread of a set read in row id or key order;
// `binds` gets its values besides the set's parameters.
QString DataSet::countSql(QVariantMap *binds) const
{
    *binds = m_filterParams;
    if (m_byKey) {
        QStringList where;
        if (!m_filterSql.isEmpty())
            where << u'(' + m_filterSql + u')';
        if (const QString window = keyWindow(*m_keys, binds); !window.isEmpty())
            where << window;
        return QStringLiteral("select count(*) from (") + baseSql() + QStringLiteral(") as tiq_q")
            + (where.isEmpty() ? QString()
                               : QStringLiteral(" where ") + where.join(QStringLiteral(" and ")));
    }
    binds->insert(QStringLiteral("tiq_after"), m_afterRowid);
    binds->insert(QStringLiteral("tiq_last"), m_lastRowid);
    QString sql = QStringLiteral("select count(*) from (") + baseSql()
        + QStringLiteral(") as tiq_q where ");
    if (!m_filterSql.isEmpty())
        sql += u'(' + m_filterSql + QStringLiteral(") and ");
    return sql + RowidColumn + QStringLiteral(" > :tiq_after and ") + RowidColumn
        + QStringLiteral(" <= :tiq_last");
}

// The rows still unread of a set read in row id or key order.
void DataSet::countUnread() const
{
    m_countPending = false;
    m_unreadRows = 0;
    if (m_countJob) {
        // Counted here after all: the other connection's count is not wanted, but those
        // waiting for it still hear when it ends.
        QMutexLocker l(&m_countJob->lock);
        m_countJob->stopped = true;
        if (m_countJob->interrupt)
            m_countJob->interrupt();
    }
    if (!sameConnection())
        return;
    QVariantMap binds;
    const QString sql = countSql(&binds);
    try {
        auto q = execSelect(sql, binds);
        if (q->next())
            m_unreadRows = size_t(q->value(0).toLongLong());
    } catch (const DataSetError &e) {
        // Asked while a grid paints: the rows read so far are the set until a requery.
        qWarning("DataSet: %s", qPrintable(e.message()));
    }
}

// ---------------------------------------------------------------------------------------------
// Counting in another thread

namespace {

// Below this many row ids past the rows read, a count takes about a millisecond: a thread and
// a connection of its own would cost more than they save.
constexpr qint64 BackgroundCountSpan = 50000;

std::atomic<int> s_countConnections{0};

} // namespace


// The thread that counts a set's rows, with its read-only connection kept open between
// counts: a connection opened for each count spent most of its time filling an empty page
// cache. The connection is made, used and closed by this thread alone; between counts it
// holds no statement, so that it keeps no snapshot that would hold back writers or the
// journal's checkpoints.
class DataSet::CountWorker
{
public:
    CountWorker() : m_thread(QThread::create([this] { run(); }))
    {
        m_thread->start(QThread::LowPriority);
    }
    ~CountWorker()
    {
        {
            QMutexLocker l(&m_lock);
            m_quit = true;
        }
        m_wake.wakeAll();
        m_thread->wait();
    }
    CountWorker(const CountWorker &) = delete;
    CountWorker &operator=(const CountWorker &) = delete;

    void post(std::shared_ptr<CountJob> job)
    {
        QMutexLocker l(&m_lock);
        m_jobs.push_back(std::move(job));
        m_wake.wakeOne();
    }

    // Takes a job back that has not begun (it then never lands): true when it was still
    // waiting its turn.
    bool withdraw(const std::shared_ptr<CountJob> &job)
    {
        QMutexLocker l(&m_lock);
        const auto it = std::find(m_jobs.begin(), m_jobs.end(), job);
        if (it == m_jobs.end())
            return false;
        m_jobs.erase(it);
        QMutexLocker jl(&job->lock);
        job->stopped = true;
        job->ended = true;
        job->endedChanged.wakeAll();
        return true;
    }

private:
    void run()
    {
        std::unique_ptr<Db::Connection> conn;
        std::function<void()> interrupt;
        for (;;) {
            std::shared_ptr<CountJob> job;
            {
                QMutexLocker l(&m_lock);
                while (!m_quit && m_jobs.empty())
                    m_wake.wait(&m_lock);
                if (m_quit)
                    break;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            count(*job, conn, interrupt);
            // Posted before the job is marked ended: the set waits for that mark before it
            // can go, so the landing never reaches a set already gone.
            DataSet *owner = job->owner;
            QMetaObject::invokeMethod(
                owner, [owner, job] { owner->countLanded(job); }, Qt::QueuedConnection);
            QMutexLocker l(&job->lock);
            job->ended = true;
            job->endedChanged.wakeAll();
        }
        interrupt = {};
        if (conn)
            conn->close();
        conn.reset();
        // Jobs left behind have no one waiting for their count; mark them ended all the same.
        QMutexLocker l(&m_lock);
        for (const auto &job : m_jobs) {
            QMutexLocker jl(&job->lock);
            job->ended = true;
            job->endedChanged.wakeAll();
        }
        m_jobs.clear();
    }

    static void count(CountJob &job, std::unique_ptr<Db::Connection> &conn,
                      std::function<void()> &interrupt)
    {
        {
            QMutexLocker l(&job.lock);
            if (job.stopped)
                return;
        }
        if (conn && (conn->kind() != job.target.kind
                     || conn->target().describe() != job.target.describe()
                     || conn->target().user != job.target.user)) {
            interrupt = {};
            conn->close();
            conn.reset();
        }
        if (!conn) {
            conn = std::make_unique<Db::Connection>(
                QStringLiteral("tiq_count%1").arg(++s_countConnections));
            if (!conn->open(job.target)) {
                conn.reset();
                return;
            }
            interrupt = DataSetBackend::forKind(conn->kind()).interrupter(*conn);
        }
        {
            QMutexLocker l(&job.lock);
            if (job.stopped)
                return;
            job.interrupt = interrupt;
        }
        {
            QSqlQuery q(conn->db());
            q.setForwardOnly(true);
            if (job.exactDecimals)
                q.setNumericalPrecisionPolicy(QSql::HighPrecision);
            if (q.prepare(job.sql)) {
                for (const auto &v : job.values)
                    q.bindValue(v.first, v.second);
                if (q.exec() && q.next()) {
                    if (job.footers)
                        job.row = resultRow(q);
                    else
                        job.count = q.value(0).toLongLong();
                }
            }
        }
        QMutexLocker l(&job.lock);
        job.interrupt = {};
    }

    std::unique_ptr<QThread> m_thread;
    QMutex m_lock;   // guards m_jobs and m_quit
    QWaitCondition m_wake;
    std::deque<std::shared_ptr<CountJob>> m_jobs;
    bool m_quit = false;
};

// Whether statements over the set's rows may run on a connection of its own in another
// thread: outside a transaction (rows another connection would not see), a library file with
// enough rows that a thread's hand-over costs less than it saves, or a server's set read by
// key with rows unread (its size unknown, every statement a round trip).
bool DataSet::mayAskInBackground(qint64 span) const
{
    if (!m_conn || m_conn->inTransaction() || !sameConnection())
        return false;
    if (m_byKey)
        return !m_allFetched;
    if (m_conn->kind() != Db::Kind::Library)
        return false;
    const QString file = m_conn->target().file;
    return !file.isEmpty() && file != QLatin1String(":memory:") && span >= BackgroundCountSpan;
}

// A job for the worker: the statement with the values bound as the set's own statements bind
// them, taken here (the thread sees copies only).
std::shared_ptr<DataSet::CountJob> DataSet::newJob(const QString &sql,
                                                   const QVariantMap &extra) const
{
    auto job = std::make_shared<CountJob>();
    job->sql = sql;
    job->exactDecimals = backend().readsDecimalsAsText();
    const auto take = [&](const QVariantMap &from) {
        for (auto it = from.cbegin(); it != from.cend(); ++it) {
            const QString ph = u':' + it.key();
            if (job->sql.contains(ph, Qt::CaseInsensitive))
                job->values.append({ph, dataSetParameterValue(it.value())});
        }
    };
    take(m_params);
    take(extra);
    Db::Target target = m_conn->target();
    target.readOnly = true;
    target.create = false;
    job->target = target;
    job->owner = const_cast<DataSet *>(this);
    return job;
}

void DataSet::postJob(std::shared_ptr<CountJob> job)
{
    // The counting connection belongs to the connection the set reads: once that was closed
    // or sent elsewhere (a library restored over the file), a new one counts.
    if (m_countWorker && m_countDriver != m_driver)
        releaseCounting();
    if (!m_countWorker) {
        m_countWorker = std::make_unique<CountWorker>();
        m_countDriver = m_driver;
        m_countHost = m_conn;
        // Whatever closes the set's connection or replaces its library closes this one
        // first; a later count opens another.
        m_countSecondary = m_conn->addSecondary([this] {
            m_countHost = nullptr;
            m_countSecondary = 0;
            releaseCounting();
        });
    }
    m_countWorker->post(std::move(job));
}

bool DataSet::countInBackground(QObject *context, std::function<void()> done)
{
    if (countKnown() || !mayAskInBackground(m_lastRowid - m_afterRowid))
        return false;
    if (!m_countJob) {
        QVariantMap extra;
        const QString sql = countSql(&extra);
        std::shared_ptr<CountJob> job = newJob(sql, extra);
        postJob(job);
        m_countJob = job;
        m_readWhileCounting = 0;
    }
    m_countJob->waiting.append({QPointer<QObject>(context), std::move(done)});
    return true;
}

bool DataSet::aggregateTextsInBackground(const QList<QPair<int, FooterKind>> &wanted,
                                         QObject *context,
                                         std::function<void(const QStringList &)> done)
{
    stopFooters();
    if (!active())
        return false;
    // The rows of the set, also those not read yet.
    const qint64 span = m_allFetched ? qint64(m_rows.size() + m_tail.size())
        : m_byRowid ? qint64(m_rows.size()) + (m_lastRowid - m_afterRowid)
                    : qint64(m_rows.size() + m_pendingIds.size() - m_nextPending);
    if (!mayAskInBackground(span))
        return false;
    auto plan = std::make_unique<FooterPlan>(planFooters(wanted));
    if (plan->asked.isEmpty())
        return false;
    std::shared_ptr<CountJob> job = newJob(plan->sql, m_filterParams);
    job->footers = true;
    job->plan = std::move(plan);
    job->context = context;
    job->done = std::move(done);
    // Behind a count under way, whose rows the grid waits for first.
    postJob(job);
    m_footerJob = job;
    return true;
}

void DataSet::countLanded(const std::shared_ptr<CountJob> &job)
{
    if (job->footers) {
        footersLanded(job);
        return;
    }
    // A job stopped by a re-read or a close is no longer wanted.
    if (m_countJob != job)
        return;
    m_countJob.reset();
    if (m_countPending) {
        if (job->count >= 0) {
            m_countPending = false;
            m_unreadRows = size_t(job->count) - qMin(size_t(job->count), m_readWhileCounting);
        } else {
            // The other connection could not count (a locked or vanished file): here, as
            // before.
            countUnread();
        }
    }
    for (const auto &w : job->waiting) {
        if (w.first && w.second)
            w.second();
    }
}

namespace {

// Interrupts a count under way and waits until its thread has let go of it.
template <typename Job> void interruptCount(Job &job)
{
    QMutexLocker l(&job.lock);
    job.stopped = true;
    if (job.interrupt)
        job.interrupt();
    while (!job.ended)
        job.endedChanged.wait(&job.lock);
}

} // namespace

void DataSet::footersLanded(const std::shared_ptr<CountJob> &job)
{
    // An answer asked before a later ask, a re-read, an edit or a close is dropped.
    if (m_footerJob != job)
        return;
    m_footerJob.reset();
    // The other connection could not answer (a locked or vanished file, a sum beyond 64
    // bits): here, as before.
    const QStringList texts = finishFooters(*job->plan, job->row ? &*job->row : nullptr);
    if (job->context && job->done)
        job->done(texts);
}

// Stops the footers' statement asked before; its answer is not wanted. One still waiting
// behind a count is taken back, so that stopping it never waits for the count.
void DataSet::stopFooters()
{
    if (const std::shared_ptr<CountJob> job = std::exchange(m_footerJob, {})) {
        if (!m_countWorker || !m_countWorker->withdraw(job))
            interruptCount(*job);
    }
}

// Stops the count of the rows read before (a re-read, a close); its result is not wanted.
// The footers over those rows go with it.
void DataSet::stopCount()
{
    stopFooters();
    if (const std::shared_ptr<CountJob> job = std::exchange(m_countJob, {}))
        interruptCount(*job);
}

// Closes the counting connection with its thread. A count under way is stopped but still
// lands (as not counted), so that those waiting for it hear that it ended.
void DataSet::releaseCounting()
{
    stopFooters();
    if (m_countJob)
        interruptCount(*m_countJob);
    m_countWorker.reset();
    m_countDriver.clear();
    if (m_countHost)
        m_countHost->removeSecondary(m_countSecondary);
    m_countHost = nullptr;
    m_countSecondary = 0;
}

DataSet::Row &DataSet::rowAt(int row) const
{
    return row < int(m_rows.size()) ? m_rows[size_t(row)] : m_tail[size_t(row - tailStart())];
}

void DataSet::insertRowAt(int at, Row &&r)
{
    if (!m_allFetched && at >= tailStart())
        m_tail.insert(m_tail.begin() + (at - tailStart()), std::move(r));
    else
        m_rows.insert(m_rows.begin() + at, std::move(r));
}

void DataSet::eraseRowAt(int at)
{
    releaseCells(rowAt(at));
    if (at < int(m_rows.size()))
        m_rows.erase(m_rows.begin() + at);
    else
        m_tail.erase(m_tail.begin() + (at - tailStart()));
}

void DataSet::fetchMore(int upTo) const
{
    while (!m_allFetched && int(m_rows.size()) < upTo) {
        // Without added rows the count is not needed (nor run).
        const int tailWas = m_tail.empty() ? 0 : tailStart();
        if (!sameConnection()) {
            m_allFetched = true;
            joinTail(tailWas);
            break;
        }
        m_pageRows = m_pageRows == 0 ? FirstPageRows : qMin(m_pageRows * 2, MaxPageRows);
        const size_t wanted = size_t(upTo) - m_rows.size();
        const size_t take = qMax(m_pageRows, qMin(wanted, MaxPageRows));
        bool more;
        try {
            more = fetchPage(take);
        } catch (const DataSetError &e) {
            // Rows are read while a grid paints, where nothing can be asked: the set ends
            // here, and the next requery reads it again.
            qWarning("DataSet: %s", qPrintable(e.message()));
            more = false;
        }
        if (!more) {
            m_pendingIds.clear();
            m_nextPending = 0;
            m_unreadRows = 0;
            m_allFetched = true;
        }
        joinTail(tailWas);
    }
}

// Rows that others deleted since the open move the added rows up; once every row is read the
// added ones follow them in m_rows.
void DataSet::joinTail(int tailWas) const
{
    if (m_tail.empty())
        return;
    const int shift = tailStart() - tailWas;
    if (m_cur >= tailWas)
        m_cur += shift;
    if (m_insertReturn >= tailWas)
        m_insertReturn += shift;
    if (!m_allFetched)
        return;
    m_rows.insert(m_rows.end(), std::make_move_iterator(m_tail.begin()),
                  std::make_move_iterator(m_tail.end()));
    m_tail.clear();
}

// A page of a set read in row id order, ordered as `order` says.
QString DataSet::pageSql(const QString &order, size_t take) const
{
    QString sql = QStringLiteral("select * from (") + baseSql()
        + QStringLiteral(") as tiq_r where ");
    if (!m_filterSql.isEmpty())
        sql += u'(' + m_filterSql + QStringLiteral(") and ");
    return sql + RowidColumn + QStringLiteral(" > :tiq_after and ") + RowidColumn
        + QStringLiteral(" <= :tiq_last order by ") + RowidColumn + order
        + QStringLiteral(" limit ") + QString::number(take);
}

// The rows of the pending ids [from, from + n), in their order; rows another program deleted
// meanwhile are left out.
std::vector<DataSet::Row> DataSet::rowsOfIds(size_t from, size_t n) const
{
    QStringList list;
    list.reserve(int(n));
    for (size_t i = 0; i < n; ++i)
        list << QString::number(m_pendingIds[from + i]);
    QHash<qint64, Row> found;
    found.reserve(int(n));
    // The ids are numbers read from the library, never typed text.
    readRows(QStringLiteral("select * from (") + baseSql() + QStringLiteral(") as tiq_r where ")
                 + RowidColumn + QStringLiteral(" in (") + list.join(u',') + u')',
             {}, {}, [&](Row &&r) { found.insert(r.rowid.toLongLong(), std::move(r)); });
    std::vector<Row> rows;
    rows.reserve(size_t(found.size()));
    for (size_t i = 0; i < n; ++i) {
        auto it = found.find(m_pendingIds[from + i]);
        if (it != found.end())
            rows.push_back(std::move(it.value()));
    }
    return rows;
}

// Reads up to `take` rows; false when the set has no more.
bool DataSet::fetchPage(size_t take) const
{
    if (m_byKey)
        return fetchKeyPage(take);
    const bool firstRows = m_rows.empty();
    if (m_byRowid) {
        QVariantMap binds = m_filterParams;
        binds.insert(QStringLiteral("tiq_after"), m_afterRowid);
        binds.insert(QStringLiteral("tiq_last"), m_lastRowid);
        size_t got = 0;
        readRows(pageSql(QString(), take), binds, {}, [&](Row &&r) {
            m_rows.push_back(std::move(r));
            m_afterRowid = m_rows.back().rowid.toLongLong();
            ++got;
        });
        // Rows another program deleted meanwhile make the count smaller at the end.
        if (!m_countPending)
            m_unreadRows -= qMin(m_unreadRows, got);
        else if (m_countJob)
            m_readWhileCounting += got;
        if (firstRows && !m_rows.empty())
            noteFirstRow(m_rows.front());
        return got == take && m_afterRowid < m_lastRowid;
    }
    const size_t n = qMin(take, m_pendingIds.size() - m_nextPending);
    std::vector<Row> rows = rowsOfIds(m_nextPending, n);
    m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()),
                  std::make_move_iterator(rows.end()));
    if (firstRows && !m_rows.empty())
        noteFirstRow(m_rows.front());
    m_nextPending += n;
    return m_nextPending < m_pendingIds.size();
}

// Reads the last `take` unread rows (at least a page) in front of the added ones; false when
// nothing could be read. The count is known here.
bool DataSet::readFromEnd(size_t take) const
{
    if (!sameConnection())
        return false;
    const size_t unread = unreadRows();
    take = qMin(unread, qMax(take, FirstPageRows));
    if (take == 0)
        return false;
    const int tailWas = tailStart();
    std::vector<Row> rows;
    bool rest = true;   // unread rows remain in front of the ones read
    try {
        if (m_byKey) {
            rows = readKeysFromEnd(take, &rest);
        } else if (m_byRowid) {
            QVariantMap binds = m_filterParams;
            binds.insert(QStringLiteral("tiq_after"), m_afterRowid);
            binds.insert(QStringLiteral("tiq_last"), m_lastRowid);
            readRows(pageSql(QStringLiteral(" desc"), take), binds, {},
                     [&](Row &&r) { rows.push_back(std::move(r)); });
            std::reverse(rows.begin(), rows.end());
            if (!rows.empty())
                m_lastRowid = rows.front().rowid.toLongLong() - 1;
            m_unreadRows -= qMin(m_unreadRows, take);
            rest = rows.size() == take && m_lastRowid > m_afterRowid && m_unreadRows > 0;
        } else {
            const size_t from = m_pendingIds.size() - take;
            rows = rowsOfIds(from, take);
            m_pendingIds.resize(from);
            rest = m_nextPending < m_pendingIds.size();
        }
    } catch (const DataSetError &e) {
        qWarning("DataSet: %s", qPrintable(e.message()));
        return false;
    }
    const int got = int(rows.size());
    m_tail.insert(m_tail.begin(), std::make_move_iterator(rows.begin()),
                  std::make_move_iterator(rows.end()));
    if (!rest) {
        m_pendingIds.clear();
        m_nextPending = 0;
        m_unreadRows = 0;
        m_allFetched = true;
    }
    // Rows others deleted move the rows that followed the unread ones up.
    const int shift = (m_allFetched ? int(m_rows.size()) : tailStart()) + got - tailWas;
    if (m_cur >= tailWas)
        m_cur += shift;
    if (m_insertReturn >= tailWas)
        m_insertReturn += shift;
    if (m_allFetched) {
        m_rows.insert(m_rows.end(), std::make_move_iterator(m_tail.begin()),
                      std::make_move_iterator(m_tail.end()));
        m_tail.clear();
    }
    return got > 0;
}

void DataSet::fetchAll()
{
    fetchMore(INT_MAX);
}

DataSet::CellMark DataSet::cellMark() const
{
    CellMark m;
    m.blocks = m_cellBlocks.size();
    m.used = m_cellBlocks.empty() ? 0 : m_cellBlocks.back().used;
    m.free = m_freeCells;
    m.blockRows = m_blockRows;
    return m;
}

// The rows from `from` on leave m_rows, and every cell taken after the mark with them (they
// were the last taken: nothing else takes cells while they are held).
void DataSet::dropRowsFrom(size_t from, const CellMark &mark) const
{
    if (m_rows.size() > from)
        m_rows.erase(m_rows.begin() + qsizetype(from), m_rows.end());
    while (m_cellBlocks.size() > mark.blocks)
        m_cellBlocks.pop_back();
    if (!m_cellBlocks.empty()) {
        CellBlock &b = m_cellBlocks.back();
        std::destroy(b.cells + mark.used, b.cells + b.used);
        b.used = mark.used;
    }
    m_freeCells = mark.free;
    m_blockRows = mark.blockRows;
}

bool DataSet::forEachRow(const std::function<bool(int row)> &visit) const
{
    if (!active())
        return true;
    // The rows held, also those a grid reads meanwhile.
    for (int r = 0; r < int(m_rows.size()); ++r) {
        if (!visit(r))
            return false;
    }
    // Counted now (the pages below must not meet a count landing between them), and the
    // rows added after the unread ones found where they stay.
    if (!m_allFetched && unreadRows() > 0 && sameConnection()) {
        // Large enough that a statement a page costs little beside reading its rows, small
        // enough that a page of a wide table stays a few megabytes.
        const size_t take = qBound<size_t>(1024, (size_t(1) << 15) / size_t(qMax(1, m_dataColumns)),
                                           16384);
        const size_t held = m_rows.size();
        const CellMark mark = cellMark();
        // The boundary of the rows read, as held, and as the pages moved it on.
        struct Boundary {
            qint64 afterRowid;
            size_t nextPending;
            size_t unread;
            QVariantList keyAfter;
        };
        const auto boundary = [this] {
            return Boundary{m_afterRowid, m_nextPending, m_unreadRows,
                            m_keys ? m_keys->after : QVariantList()};
        };
        const auto setBoundary = [this](const Boundary &b) {
            m_afterRowid = b.afterRowid;
            m_nextPending = b.nextPending;
            m_unreadRows = b.unread;
            if (m_keys)
                m_keys->after = b.keyAfter;
        };
        const Boundary start = boundary();
        Boundary moved = start;
        // Whatever ends the walk, the set is left as it was.
        struct Restore {
            const DataSet *ds;
            size_t held;
            CellMark mark;
            Boundary start;
            std::function<void(const Boundary &)> set;
            ~Restore()
            {
                ds->dropRowsFrom(held, mark);
                set(start);
                ds->m_passing = false;
#ifdef __GLIBC__
                // The pages' values were many small blocks: the allocator keeps the memory
                // they took unless told to give it back.
                malloc_trim(0);
#endif
            }
        } restore{this, held, mark, start, setBoundary};
        m_passing = true;
        bool more = true;
        while (more) {
            setBoundary(moved);
            more = fetchPage(take);
            moved = boundary();
            const int end = int(m_rows.size());
            for (int r = int(held); r < end; ++r) {
                if (!visit(r))
                    return false;
            }
            dropRowsFrom(held, mark);
            setBoundary(start);
        }
    }
    for (size_t i = 0; i < m_tail.size(); ++i) {
        if (!visit(tailStart() + int(i)))
            return false;
    }
    return true;
}

int DataSet::recordCount() const
{
    if (!active())
        return 0;
    return int(m_rows.size() + unreadRows() + m_tail.size());
}

bool DataSet::isEmpty() const
{
    return !active() || !ensureRow(0);
}

// ---------------------------------------------------------------------------------------------
// Fields and values

Field *DataSet::field(int index) const
{
    if (index < 0 || index >= int(m_fields.size()))
        return nullptr;
    return m_fields[index].get();
}

Field *DataSet::findField(const QString &name) const
{
    const QString n = name.trimmed();
    // Names equal but for case have the same length: most names are passed over by it, and
    // a name written as the field's is found without folding the case of every character.
    for (const auto &f : m_fields) {
        if (f->m_name.size() == n.size()
            && (f->m_name == n || f->m_name.compare(n, Qt::CaseInsensitive) == 0))
            return f.get();
    }
    return nullptr;
}

Field *DataSet::fieldByName(const QString &name) const
{
    Field *f = findField(name);
    if (!f)
        throw DataSetError(QStringLiteral("字段“%1”不存在").arg(name));
    return f;
}

int DataSet::fieldIndex(const QString &name) const
{
    Field *f = findField(name);
    return f ? f->index() : -1;
}

QStringList DataSet::fieldNames() const
{
    QStringList out;
    for (const auto &f : m_fields)
        out << f->m_name;
    return out;
}

Field *DataSet::addCalcField(const QString &name, FieldKind kind, CalcHandler handler)
{
    m_calcDefs.push_back({name, {kind, handler}});
    if (!active())
        return nullptr;
    auto f = std::make_unique<Field>(this, int(m_fields.size()));
    f->m_name = name;
    f->m_kind = kind;
    f->m_calc = std::move(handler);
    f->m_readOnly = true;
    m_fields.push_back(std::move(f));
    Q_EMIT fieldsChanged();
    return m_fields.back().get();
}

bool DataSet::removeCalcField(const QString &name)
{
    const auto def = std::find_if(m_calcDefs.begin(), m_calcDefs.end(), [&](const auto &d) {
        return d.first.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (def == m_calcDefs.end())
        return false;
    m_calcDefs.erase(def);
    const auto f = std::find_if(m_fields.begin(), m_fields.end(), [&](const auto &fld) {
        return fld->m_calc && fld->m_name.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (f != m_fields.end()) {
        m_fields.erase(f);
        for (int i = 0; i < int(m_fields.size()); ++i)
            m_fields[i]->m_index = i;
        Q_EMIT fieldsChanged();
    }
    return true;
}

bool DataSet::hasTextHandler(const QString &fieldName) const
{
    for (const auto &h : m_textHandlers) {
        if (h.first.compare(fieldName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void DataSet::setTextHandler(const QString &fieldName, TextHandler handler)
{
    for (int i = 0; i < m_textHandlers.size(); ++i) {
        if (m_textHandlers[i].first.compare(fieldName, Qt::CaseInsensitive) == 0) {
            if (handler)
                m_textHandlers[i].second = std::move(handler);
            else
                m_textHandlers.removeAt(i);
            return;
        }
    }
    if (handler)
        m_textHandlers.append({fieldName, std::move(handler)});
}

QVariant DataSet::cellValue(int row, int fieldIndex) const
{
    Field *f = field(fieldIndex);
    if (!f || !active())
        return {};
    if (f->m_calc) {
        if (!ensureRow(row))
            return {};
        try {
            return f->m_calc(RowView(*this, row));
        } catch (...) {
            return {};
        }
    }
    if (row == m_cur && isEditing() && fieldIndex < m_buffer.size())
        return FieldValue::fromStorage(f->m_kind, m_buffer.at(fieldIndex));
    if (!ensureRow(row))
        return {};
    return FieldValue::fromStorage(f->m_kind, rowAt(row).values.at(fieldIndex));
}

QString DataSet::cellText(int row, int fieldIndex) const
{
    Field *f = field(fieldIndex);
    if (!f)
        return {};
    for (const auto &h : m_textHandlers) {
        if (h.first.compare(f->m_name, Qt::CaseInsensitive) != 0)
            continue;
        if (!active() || !ensureRow(row))
            return {};
        try {
            return h.second(RowView(*this, row));
        } catch (...) {
            return {};
        }
    }
    return FieldValue::displayText(f->m_kind == FieldKind::Unknown ? FieldKind::String : f->m_kind,
                                   cellValue(row, fieldIndex), f->m_format);
}

QVariant DataSet::currentValue(int fieldIndex) const
{
    if (m_cur < 0)
        return {};
    return cellValue(m_cur, fieldIndex);
}

// A value given to a field as the field takes it: text for a field of another kind is read
// as that kind (empty text as null). Throws DataSetError for text that is no such value.
QVariant DataSet::takenValue(const Field &f, const QVariant &value, bool nameRecord) const
{
    // An amount beyond money's range is never kept rounded: the user is told which field of
    // which record, whatever the door it came through (a cell, a form, a script).
    if (const QString beyond = f.moneyRangeRefusal(value); !beyond.isEmpty()) {
        throw DataSetError(nameRecord ? QStringLiteral("第%1条记录的").arg(m_cur + 1) + beyond
                                      : beyond);
    }
    if (value.metaType().id() != QMetaType::QString || f.m_kind == FieldKind::String
        || f.m_kind == FieldKind::WideString || f.m_kind == FieldKind::FixedChar
        || f.m_kind == FieldKind::Memo || f.m_kind == FieldKind::FmtMemo
        || f.m_kind == FieldKind::Unknown)
        return value;
    const QString text = value.toString();
    if (text.trimmed().isEmpty())
        return QVariant();
    bool ok = true;
    QVariant v = FieldValue::fromText(f.m_kind, text, &ok);
    if (!ok)
        throw DataSetError(f.invalidValueText(text));
    return v;
}

void DataSet::setCurrentValue(int fieldIndex, const QVariant &value)
{
    Field *f = field(fieldIndex);
    if (!f)
        throw DataSetError(QStringLiteral("字段不存在"));
    if (f->m_calc)
        throw DataSetError(QStringLiteral("计算字段“%1”不能修改").arg(f->m_name));
    if (!isEditing())
        throw DataSetError(QStringLiteral("数据集不在编辑或添加状态"));
    m_buffer[fieldIndex] = takenValue(*f, value);
    if (!m_inNewRecord) {
        m_changed[fieldIndex] = true;
        m_modified = true;
    }
    notifyRecord(m_cur);
}

// ---------------------------------------------------------------------------------------------
// Events and notices

void DataSet::abort()
{
    throw DataSetAbort();
}

bool DataSet::runEvent(const Event &e)
{
    if (!e)
        return true;
    try {
        e(*this);
    } catch (const DataSetAbort &) {
        return false;
    }
    return true;
}

void DataSet::setState(DataSetState s)
{
    if (m_state == s)
        return;
    m_state = s;
    if (m_disableCount == 0)
        Q_EMIT stateChanged(s);
}

void DataSet::notifyAll()
{
    if (m_disableCount == 0)
        Q_EMIT dataSetChanged();
}

void DataSet::notifyRecord(int row)
{
    if (m_disableCount == 0 && row >= 0)
        Q_EMIT recordChanged(row);
}

void DataSet::notifyScroll()
{
    if (m_disableCount == 0)
        Q_EMIT scrolled(m_cur);
}

void DataSet::DisableControls()
{
    ++m_disableCount;
}

void DataSet::EnableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0) {
        Q_EMIT stateChanged(m_state);
        Q_EMIT dataSetChanged();
        Q_EMIT scrolled(m_cur);
    }
}

int DataSet::addUpdateRecordHook(std::function<bool()> hook)
{
    const int id = m_nextHookId++;
    m_hooks.append({id, std::move(hook)});
    return id;
}

void DataSet::removeUpdateRecordHook(int id)
{
    for (int i = 0; i < m_hooks.size(); ++i) {
        if (m_hooks.at(i).first == id) {
            m_hooks.removeAt(i);
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Navigation

bool DataSet::checkBrowseMode()
{
    if (!isEditing())
        return true;
    if (m_modified)
        return post();
    return cancel();
}

bool DataSet::moveTo(int row, bool)
{
    if (!runEvent(BeforeScroll))
        return false;
    const bool moved = row != m_cur;
    m_cur = row;
    if (moved) {
        notifyScroll();
        runEvent(AfterScroll);
    }
    return true;
}

bool DataSet::first()
{
    checkActive();
    if (!checkBrowseMode())
        return false;
    if (!ensureRow(0)) {
        m_bof = m_eof = true;
        return true;
    }
    if (!moveTo(0, false))
        return false;
    m_bof = true;
    m_eof = false;
    return true;
}

bool DataSet::last()
{
    checkActive();
    if (!checkBrowseMode())
        return false;
    // Where the set can be counted its last rows are read from the end: the rows between stay
    // unread until shown, so the last record of a large set costs a page, not the set.
    int last = recordCount() - 1;
    if (last >= 0 && !ensureRow(last))
        fetchAll();
    last = recordCount() - 1;   // rows others deleted meanwhile shorten the set
    if (last < 0 || !ensureRow(last)) {
        m_bof = m_eof = true;
        return true;
    }
    if (!moveTo(last, true))
        return false;
    m_eof = true;
    m_bof = false;
    return true;
}

bool DataSet::next()
{
    checkActive();
    if (!checkBrowseMode())
        return false;
    if (m_cur >= 0 && ensureRow(m_cur + 1)) {
        if (!moveTo(m_cur + 1, true))
            return false;
        m_bof = m_eof = false;
    } else {
        m_eof = true;
    }
    return true;
}

bool DataSet::prior()
{
    checkActive();
    if (!checkBrowseMode())
        return false;
    if (m_cur > 0) {
        ensureRow(m_cur - 1);   // above a record added after unread rows
        if (!moveTo(m_cur - 1, false))
            return false;
        m_bof = m_eof = false;
    } else {
        m_bof = true;
    }
    return true;
}

int DataSet::moveBy(int distance)
{
    checkActive();
    if (!checkBrowseMode())
        return 0;
    if (m_cur < 0)
        return 0;
    int target = m_cur + distance;
    if (distance > 0) {
        if (!ensureRow(target)) {
            fetchAll();
            target = int(m_rows.size()) - 1;
            m_eof = true;
        } else {
            m_eof = false;
        }
        m_bof = false;
    } else if (distance < 0) {
        if (target < 0) {
            target = 0;
            m_bof = true;
        } else {
            m_bof = false;
        }
        m_eof = false;
        ensureRow(target);
    }
    const int from = m_cur;
    if (!moveTo(target, distance > 0))
        return 0;
    return target - from;
}

int DataSet::recNo() const
{
    return m_cur + 1;
}

bool DataSet::setRecNo(int recNo)
{
    checkActive();
    if (!checkBrowseMode())
        return false;
    if (!ensureRow(recNo - 1))
        return false;
    if (!moveTo(recNo - 1, recNo - 1 > m_cur))
        return false;
    m_bof = recNo == 1;
    m_eof = false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Editing

bool DataSet::append()
{
    checkWritable();
    if (!checkBrowseMode())
        return false;
    // Added after the unread rows, which stay unread: adding to a large set costs no reading.
    return beginInsert(recordCount());
}

bool DataSet::insert()
{
    checkWritable();
    if (!checkBrowseMode())
        return false;
    return beginInsert(m_cur < 0 ? 0 : m_cur);
}

bool DataSet::beginInsert(int at)
{
    if (!runEvent(Checks.BeforeInsert) || !runEvent(BeforeInsert))
        return false;
    const int returnTo = m_cur;
    Row r = newRow();
    m_buffer = r.values.toList();
    insertRowAt(at, std::move(r));
    m_insertReturn = returnTo;
    m_cur = at;
    m_changed = QList<bool>(m_dataColumns, false);
    m_modified = false;
    m_state = DataSetState::Insert;
    if (m_disableCount == 0)
        Q_EMIT rowInserted(at);
    m_inNewRecord = true;
    bool ok;
    try {
        ok = runEvent(Checks.OnNewRecord) && runEvent(OnNewRecord);
    } catch (...) {
        m_inNewRecord = false;
        dropInsertedRow();
        throw;
    }
    m_inNewRecord = false;
    if (m_state != DataSetState::Insert)   // OnNewRecord cancelled
        return false;
    if (!ok) {
        dropInsertedRow();
        return false;
    }
    m_modified = false;
    if (m_disableCount == 0)
        Q_EMIT stateChanged(m_state);
    notifyScroll();
    runEvent(AfterInsert);
    runEvent(AfterScroll);
    return m_state == DataSetState::Insert;
}

void DataSet::dropInsertedRow()
{
    const int at = m_cur;
    eraseRowAt(at);
    m_buffer.clear();
    m_modified = false;
    m_state = DataSetState::Browse;
    m_cur = m_insertReturn;
    if (m_cur >= recordCount())
        m_cur = recordCount() - 1;
    if (m_disableCount == 0) {
        Q_EMIT rowRemoved(at);
        Q_EMIT stateChanged(m_state);
        Q_EMIT scrolled(m_cur);
    }
}

bool DataSet::edit()
{
    checkActive();
    if (isEditing())
        return true;
    checkWritable();
    if (isEmpty())
        return insert();
    if (!runEvent(Checks.BeforeEdit) || !runEvent(BeforeEdit))
        return false;
    // Copied into the last record's storage: a command over every row edits row after row.
    const RowValues &values = rowAt(m_cur).values;
    m_buffer.clear();
    m_buffer.reserve(values.size());
    for (const QVariant &v : values)
        m_buffer.append(v);
    m_changed.fill(false, m_dataColumns);   // the last record's list, not a new one a record
    m_modified = false;
    setState(DataSetState::Edit);
    runEvent(AfterEdit);
    return m_state == DataSetState::Edit;
}

bool DataSet::post()
{
    checkActive();
    if (!isEditing())
        return true;
    for (const auto &hook : std::as_const(m_hooks)) {
        if (!hook.second())
            return false;
        if (!isEditing())
            return true;
    }
    if (!runEvent(Checks.BeforePost) || !runEvent(BeforePost))
        return false;
    checkTextSizes();
    const int row = m_cur;
    const auto write = [this] {
        if (m_state == DataSetState::Insert)
            writeInsert();
        else
            writeUpdate();
    };
    if (WriteHook)
        WriteHook(write);
    else
        write();
    m_state = DataSetState::Browse;
    m_modified = false;
    m_buffer.clear();
    if (m_disableCount == 0) {
        Q_EMIT stateChanged(m_state);
        Q_EMIT recordChanged(row);
        Q_EMIT dataChanged();
    }
    runEvent(AfterPost);
    return true;
}

bool DataSet::cancel()
{
    checkActive();
    if (!isEditing())
        return true;
    if (!runEvent(BeforeCancel))
        return false;
    if (m_state == DataSetState::Insert) {
        dropInsertedRow();
    } else {
        m_buffer.clear();
        m_modified = false;
        m_state = DataSetState::Browse;
        if (m_disableCount == 0) {
            Q_EMIT stateChanged(m_state);
            Q_EMIT recordChanged(m_cur);
        }
    }
    runEvent(AfterCancel);
    return true;
}

bool DataSet::deleteRecord()
{
    checkActive();
    if (m_state == DataSetState::Insert)
        return cancel();
    checkWritable();
    if (isEmpty())
        throw DataSetError(QStringLiteral("没有可删除的记录"));
    if (!runEvent(Checks.BeforeDelete) || !runEvent(BeforeDelete))
        return false;
    const int row = m_cur;
    ensureRow(row + 1);   // the record that takes the deleted one's place
    writeDelete(row);
    if (m_state == DataSetState::Edit) {
        m_buffer.clear();
        m_modified = false;
        m_state = DataSetState::Browse;
        if (m_disableCount == 0)
            Q_EMIT stateChanged(m_state);
    }
    eraseRowAt(row);
    const int count = recordCount();
    if (m_cur >= count)
        m_cur = count - 1;
    m_eof = count == 0;
    m_bof = count == 0;
    if (m_disableCount == 0) {
        Q_EMIT rowRemoved(row);
        Q_EMIT dataChanged();
        Q_EMIT scrolled(m_cur);
    }
    runEvent(AfterDelete);
    runEvent(AfterScroll);
    return true;
}

int DataSet::deleteAll()
{
    checkWritable();
    if (Checks.BeforeWriteRows)
        Checks.BeforeWriteRows(*this, {});
    if (!checkBrowseMode())
        return 0;
    // Only the rows the set read go, each named as a post names it and only while it still
    // holds every value the set read: a row another user added since is not the set's, and
    // a row he changed or deleted stops the command. One transaction: all the rows or none.
    fetchAll();
    Transaction save(m_conn ? *m_conn : Db::shared());
    if (!save.isActive())
        throw DataSetError(save.error());
    QList<int> stored;
    for (int i = 0; i < m_dataColumns; ++i) {
        if (!m_fields[i]->m_origin.isEmpty())
            stored << i;
    }
    struct Target {
        QString where;
        QVariantList binds;
        int rows = 1;      // equal rows of a table without a key go together
    };
    std::vector<Target> targets;
    targets.reserve(m_rows.size());
    QHash<QByteArray, size_t> equal;
    const HeldTerms held(*this, backend(), stored);
    // Rows named by their row id share one text: a row costs only its values.
    QString byRowidText;
    QString byRowidTerms;
    for (int row = 0; row < int(m_rows.size()); ++row) {
        Target t;
        const Row &r = rowAt(row);
        const bool byRowid = m_hasRowid && r.rowid.isValid();
        bool byKey = false;
        if (byRowid) {
            t.binds << r.rowid;
            const QString terms = held.add(r.values.begin(), t.binds);
            if (byRowidText.isEmpty() || !held.textFixed() || !terms.isSharedWith(byRowidTerms)) {
                byRowidText = QStringLiteral("rowid = ?") + terms;
                byRowidTerms = terms;
            }
            t.where = byRowidText;
        } else {
            t.where = identityWhere(row, t.binds);
            byKey = !m_pk.isEmpty() && t.where.count(u'?') == m_pk.size();
            t.where += held.add(r.values.begin(), t.binds);
        }
        if (!byRowid && !byKey) {
            QByteArray same;
            QDataStream out(&same, QIODevice::WriteOnly);
            out << t.where << t.binds;
            const auto found = equal.constFind(same);
            if (found != equal.constEnd()) {
                ++targets[*found].rows;
                continue;
            }
            equal.insert(same, targets.size());
        }
        targets.push_back(std::move(t));
    }
    const QString changed =
        QStringLiteral("当前集合中有记录已被其他用户修改或删除，没有删除任何记录，请刷新后重试!");
    const QString from = QStringLiteral("delete from ") + quoteSqlName(m_table)
        + QStringLiteral(" where ");
    int n = 0;
    QString where;
    QString sql;
    for (const Target &t : targets) {
        // Equal rows go in one statement: one more than the set read (another user's) or one
        // fewer makes the count differ, and the transaction undoes every row deleted before.
        if (sql.isEmpty() || !t.where.isSharedWith(where)) {
            where = t.where;
            sql = from + where;
        }
        QSqlQuery &q = writeStatement(sql, QStringLiteral("删除失败"));
        if (backend().runWriteStatement(q, t.binds, QStringLiteral("删除失败"), nullptr)
            != t.rows)
            throw DataSetError(changed);
        n += t.rows;
    }
    if (!save.commit())
        throw DataSetError(save.error());
    reread(m_filterSql, m_filterParams, m_orderSql, QVariant());
    if (m_disableCount == 0)
        Q_EMIT dataChanged();
    return n;
}

// ---------------------------------------------------------------------------------------------
// Writing

QVariant DataSet::toStorage(int fieldIndex, const QVariant &v) const
{
    if (!v.isValid() || v.isNull())
        return QVariant(QMetaType(QMetaType::QString));
    Field *f = field(fieldIndex);
    const int type = v.metaType().id();
    if (type == QMetaType::QString)
        return BindableText(v.toString());
    // Flags stored in integer columns (PostgreSQL refuses a Boolean there).
    if (type == QMetaType::Bool && f
        && (f->m_kind == FieldKind::SmallInt || f->m_kind == FieldKind::Integer
            || f->m_kind == FieldKind::Word || f->m_kind == FieldKind::LargeInt))
        return v.toBool() ? 1 : 0;
    return backend().toStorage(f ? f->m_kind : FieldKind::Unknown, v);
}

const DataSetBackend &DataSet::backend() const
{
    if (m_backend)
        return *m_backend;
    return DataSetBackend::forKind(m_conn ? m_conn->kind() : Db::Kind::None);
}

// The data columns that hold the table's whole key, in the key's order; none when the table
// has no key or the set leaves a part of it out.
QList<int> DataSet::keyFields() const
{
    QList<int> fields;
    for (const QString &k : m_pk) {
        int found = -1;
        for (int i = 0; i < m_dataColumns && found < 0; ++i) {
            if (m_fields[i]->m_origin.compare(k, Qt::CaseInsensitive) == 0)
                found = i;
        }
        if (found < 0)
            return {};
        fields << found;
    }
    return fields;
}

QString DataSet::identityWhere(int row, QVariantList &binds) const
{
    const Row &r = rowAt(row);
    if (m_hasRowid && r.rowid.isValid()) {
        binds << r.rowid;
        return QStringLiteral("rowid = ?");
    }
    QStringList terms;
    const QList<int> use = keyFields();
    if (use.isEmpty()) {
        // No key: the row is named by all its values, each compared as the kind compares a
        // value the set read (times as the driver rounds them, json as text). A column whose
        // value cannot be told again is left out; the count before the write keeps the command
        // to one row.
        QList<int> all;
        for (int i = 0; i < m_dataColumns; ++i) {
            const Field *f = m_fields[i].get();
            if (!f->m_origin.isEmpty() && !f->isBlob() && f->m_kind != FieldKind::Float)
                all << i;
        }
        const QString text = HeldTerms(*this, backend(), all).add(r.values.begin(), binds);
        if (text.isEmpty())
            throw DataSetError(QStringLiteral("无法确定要修改的记录，未保存"));
        return text.mid(5);   // without the leading " and "
    }
    for (int i : use) {
        const QVariant v = r.values.at(i);
        const QString col = quoteSqlName(m_fields[i]->m_origin);
        if (!v.isValid() || v.isNull()) {
            terms << col + QStringLiteral(" is null");
        } else {
            terms << col + QStringLiteral(" = ?");
            binds << v;
        }
    }
    if (terms.isEmpty())
        throw DataSetError(QStringLiteral("无法确定要修改的记录，未保存"));
    return terms.join(QStringLiteral(" and "));
}

static void checkOneRow(QSqlDatabase db, const QString &table, const QString &where,
                        const QVariantList &binds)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select count(*) from ") + quoteSqlName(table)
              + QStringLiteral(" where ") + where);
    for (const QVariant &b : binds)
        q.addBindValue(b);
    if (!q.exec() || !q.next())
        throw DataSetError(q.lastError(), QStringLiteral("保存失败"));
    const int n = q.value(0).toInt();
    if (n == 0)
        throw DataSetError(QStringLiteral("记录已被删除或修改，未保存"));
    if (n > 1)
        throw DataSetError(QStringLiteral("找到 %1 条相同的记录，无法确定要修改哪一条，未保存")
                               .arg(n));
}

// Every text the post writes fits its column, on a library as on a server (which would refuse
// it in its own words): a value the record held already is not asked again.
void DataSet::checkTextSizes() const
{
    for (int i = 0; i < m_dataColumns && i < m_buffer.size(); ++i) {
        const Field *f = m_fields[i].get();
        if (f->m_origin.isEmpty() || (m_state != DataSetState::Insert && !m_changed.value(i)))
            continue;
        if (const QString refusal = f->textSizeRefusal(m_buffer.at(i)); !refusal.isEmpty())
            throw DataSetError(refusal);
    }
}

// A kept write statement run with `binds` in order: stepped by the back end where it
// can, else through Qt. Returns the rows it changed; *rowid gets an inserted row's id.
void DataSet::writeUpdate()
{
    QVariantList binds;
    QList<int> changedCols;
    binds.reserve(m_dataColumns + qMax<qsizetype>(1, m_pk.size()));
    for (int i = 0; i < m_dataColumns; ++i) {
        const Field *f = m_fields[i].get();
        if (!m_changed.value(i) || f->m_origin.isEmpty())
            continue;
        if (sameValue(FieldValue::fromStorage(f->m_kind, rowAt(m_cur).values.at(i)),
                      FieldValue::fromStorage(f->m_kind, m_buffer.at(i))))
            continue;
        binds << toStorage(i, m_buffer.at(i));
        changedCols << i;
    }
    if (changedCols.isEmpty()) {
        return;
    }
    // The identity's values follow the new ones: the statement takes them in that order.
    const QString identity = identityWhere(m_cur, binds);
    // A row id names one row at most, as a key does: the update's own count of rows says
    // whether it was still there. Other identities are counted first, so that an update never
    // reaches several rows.
    const bool byRowid = m_hasRowid && rowAt(m_cur).rowid.isValid();
    const bool byKey = !m_pk.isEmpty() && identity.count(u'?') == m_pk.size();
    // The columns written must still hold what the record showed before the edit: a change
    // another user saved meanwhile is refused, never overwritten unseen. Other columns are
    // not compared, so his change of another column stays as he saved it.
    const QString where =
        identity + HeldTerms(*this, backend(), changedCols).add(rowAt(m_cur).values.begin(), binds);
    if (!byRowid && !byKey)
        checkOneRow(db(), m_table, where, binds.mid(changedCols.size()));
    // A command over the whole set changes the same columns in every row: the update's text
    // is built once for them, not once a row.
    if (m_updateSql.isEmpty() || m_updateCols != changedCols || m_updateWhere != where) {
        QStringList sets;
        for (int i : changedCols)
            sets << quoteSqlName(m_fields[i]->m_origin) + QStringLiteral(" = ?");
        m_updateSql = QStringLiteral("update ") + quoteSqlName(m_table) + QStringLiteral(" set ")
            + sets.join(QStringLiteral(", ")) + QStringLiteral(" where ") + where;
        m_updateCols = changedCols;
        m_updateWhere = where;
    }
    const int affected = backend().runWriteStatement(
        writeStatement(m_updateSql, QStringLiteral("保存失败")), binds, QStringLiteral("保存失败"));
    if (affected == 0)
        throw DataSetError(QStringLiteral("记录已被删除或修改，未保存"));
    Row &r = rowAt(m_cur);
    for (qsizetype k = 0; k < changedCols.size(); ++k)
        r.values[changedCols.at(k)] = binds.at(k);
    for (int i = 0; i < m_dataColumns; ++i) {
        if (m_fields[i]->m_origin.isEmpty())
            r.values[i] = m_buffer.at(i);
    }
    if (rereadAfterWrite(changedCols, binds, false))
        refreshRow(m_cur, r.rowid);
    noteKeyWritten(m_cur);
}

bool DataSet::rowIdentity(QStringList &picks, QStringList &columns) const
{
    // As a post names a row: by its row id, else by the table's whole key.
    if (m_hasRowid) {
        picks << RowidColumn;
        columns << QStringLiteral("rowid");
        return true;
    }
    for (int i : keyFields()) {
        picks << quoteSqlName(m_fields[i]->m_name);
        columns << quoteSqlName(m_fields[i]->m_origin);
    }
    return !picks.isEmpty();
}

bool DataSet::writesStraight() const
{
    return !isEditing() && m_hooks.isEmpty() && !BeforeScroll && !AfterScroll && !AfterPost
        && sameConnection() && !isReadOnly();
}

QString DataSet::storedRowsSql(const QStringList &picks) const
{
    QString sql = QStringLiteral("select ") + picks.join(QStringLiteral(", "))
        + QStringLiteral(" from (") + baseSql() + QStringLiteral(") as tiq_q");
    if (!m_filterSql.isEmpty())
        sql += QStringLiteral(" where ") + m_filterSql;
    return sql;
}

bool DataSet::rewriteRows(const QStringList &from, const QStringList &to,
                          const RowRewrite &compute)
{
    checkActive();
    if (!writesStraight())
        return false;
    // Each field a column of the set's statement; the written ones columns of the base table.
    QList<int> in;
    QList<int> out;
    for (const QString &name : from) {
        const Field *f = findField(name);
        if (!f || f->m_calc || f->m_index >= m_dataColumns)
            return false;
        in << f->m_index;
    }
    for (const QString &name : to) {
        const Field *f = findField(name);
        if (!f || f->m_calc || f->m_index >= m_dataColumns || f->m_origin.isEmpty())
            return false;
        out << f->m_index;
    }
    if (out.isEmpty() || out.size() > 32)   // which ones change is a mask of 32 bits
        return false;
    QStringList picks;
    QStringList idColumns;
    if (!rowIdentity(picks, idColumns))
        return false;
    if (Checks.BeforeWriteRows)
        Checks.BeforeWriteRows(*this, to);
    const qsizetype ids = picks.size();
    // A row's new values, its identity and the values its written columns held when read.
    const qsizetype perRow = ids + 2 * out.size();
    for (int i : std::as_const(in))
        picks << quoteSqlName(m_fields[i]->m_name);
    for (int i : std::as_const(out))
        picks << quoteSqlName(m_fields[i]->m_name);
    const QString sql = storedRowsSql(picks);

    // Every row read before the first write: a server's result is lost to another statement,
    // and a row written while its table is stepped could be met again.
    struct Change {
        QVariantList binds;   // the new values, the row's identity, then the values held
        quint32 columns = 0;  // which of `out` change
        quint32 nulls = 0;    // which of those held a null
    };
    // A written column must still hold what was read, as a post requires: a change another
    // user saved between the reading and the writing is refused, never overwritten. Inside a
    // library's transaction nobody can: it holds the write lock, or refuses a write over a
    // reading that is no longer the latest.
    const bool heldChecked = !(m_conn && m_conn->kind() == Db::Kind::Library
                               && m_conn->inTransaction());
    const auto heldTerm = [&](qsizetype k, const QString &column, bool null) {
        if (!heldChecked)
            return QString();
        const Field *f = m_fields[out.at(k)].get();
        return backend().sameAsStored(f->m_kind, column, null);
    };
    QVariantList values;
    QVariantList results;
    // What `compute` answers for a row whose `from` values and held `to` values stand in `row`
    // from `at` on: a bit for each `to` field that changes, its value as stored in `stored`
    // (an invalid value for one that does not).
    const auto newValues = [&](const QVariantList &row, qsizetype at, QVariantList &stored) {
        values.clear();
        for (qsizetype k = 0; k < in.size(); ++k)
            values << FieldValue::fromStorage(m_fields[in.at(k)]->m_kind, row.value(at + k));
        results.clear();
        compute(values, results);
        stored.clear();
        quint32 columns = 0;
        for (qsizetype k = 0; k < out.size(); ++k) {
            stored << QVariant();
            if (k >= results.size() || !results.at(k).isValid())
                continue;
            const Field *f = m_fields[out.at(k)].get();
            const QVariant v = takenValue(*f, results.at(k), false);
            if (sameValue(FieldValue::fromStorage(f->m_kind, row.value(at + in.size() + k)),
                          FieldValue::fromStorage(f->m_kind, v)))
                continue;
            stored[k] = toStorage(out.at(k), v);
            columns |= 1u << k;
        }
        return columns;
    };

    // One column of a table with row ids whose `from` fields are its own columns, where no
    // held value needs checking (a library's transaction): the library rewrites the rows in
    // one update of its own, handing each row's values to `compute` as it meets the row; a row
    // is written only where its value changes, as below. Reading every row first and writing
    // the changed ones back as lists of values costs about twice that.
    if (out.size() == 1 && m_hasRowid && m_conn && !heldChecked) {
        QStringList fromColumns;
        for (int i : std::as_const(in)) {
            if (!m_fields[i]->m_origin.isEmpty())
                fromColumns << quoteSqlName(m_fields[i]->m_origin);
        }
        QVariantList stored;
        const int written = fromColumns.size() != in.size()
            ? -1
            : backend().rewriteInPlace(
                  *m_conn, quoteSqlName(m_table), quoteSqlName(m_fields[out.first()]->m_origin),
                  fromColumns, storedRowsSql({RowidColumn}), m_filterParams, m_params,
                  [&](const QVariantList &row, QVariant &value) {
                      if (!newValues(row, 0, stored))
                          return false;
                      value = stored.first();
                      return true;
                  });
        if (written >= 0) {
            requery();
            if (m_disableCount == 0)
                Q_EMIT dataChanged();
            return true;
        }
    }

    std::vector<Change> changes;
    // Sized once where the count is in; asking for it would count the set here.
    if (countKnown())
        changes.reserve(size_t(qMax(0, recordCount())));
    QVariantList stored;
    const auto take = [&](QVariantList &row) {
        Change c;
        c.columns = newValues(row, ids, stored);
        if (!c.columns)
            return;
        c.binds.reserve(perRow);
        for (qsizetype k = 0; k < out.size(); ++k) {
            if (!(c.columns & (1u << k)))
                continue;
            c.binds << stored.at(k);
            const QVariant &held = row.at(ids + in.size() + k);
            if (!held.isValid() || held.isNull())
                c.nulls |= 1u << k;
        }
        for (qsizetype k = 0; k < ids; ++k)
            c.binds << row.at(k);
        for (qsizetype k = 0; heldChecked && k < out.size(); ++k) {
            if (!(c.columns & (1u << k)))
                continue;
            const QString name = quoteSqlName(m_fields[out.at(k)]->m_origin);
            const QString term = heldTerm(k, name, c.nulls & (1u << k));
            if (term.count(u'?') > name.count(u'?'))
                c.binds << backend().sameAsStoredValue(m_fields[out.at(k)]->m_kind,
                                                       row.at(ids + in.size() + k));
        }
        changes.push_back(std::move(c));
    };
    if (!m_backend || !m_backend->readRows(*m_conn, sql, m_filterParams, m_params, {}, take)) {
        auto q = execSelect(sql, m_filterParams);
        QVariantList row;
        while (q->next()) {
            row.clear();
            for (qsizetype c = 0; c < picks.size(); ++c)
                row << q->value(int(c));
            take(row);
        }
    }

    // The rows that change the same columns are written together: a few hundred rows a
    // statement where the kind takes values as a list, else one row each. A statement that
    // changes fewer rows than it names met a row that is gone.
    const QString table = quoteSqlName(m_table);
    const int most = qMax(1, qMin(backend().rowsPerUpdate(), int(30000 / perRow)));
    std::map<std::tuple<quint32, quint32, int>, std::unique_ptr<QSqlQuery>> updates;
    const auto statement = [&](quint32 columns, quint32 nulls, int rows) -> QSqlQuery & {
        std::unique_ptr<QSqlQuery> &q = updates[{columns, nulls, rows}];
        if (q)
            return *q;
        // One row binds its values in place; a list's columns are the new values, then the
        // row's identity.
        int column = 0;
        const auto value = [&] {
            return rows == 1 ? QStringLiteral("?")
                             : QStringLiteral("tiq_v.column") + QString::number(++column);
        };
        QStringList sets;
        for (qsizetype k = 0; k < out.size(); ++k) {
            if (columns & (1u << k))
                sets << quoteSqlName(m_fields[out.at(k)]->m_origin) + QStringLiteral(" = ")
                        + value();
        }
        QStringList match;
        for (const QString &id : std::as_const(idColumns))
            match << (rows == 1 ? id : table + u'.' + id) + QStringLiteral(" = ") + value();
        for (qsizetype k = 0; k < out.size(); ++k) {
            if (!(columns & (1u << k)))
                continue;
            const QString name = quoteSqlName(m_fields[out.at(k)]->m_origin);
            QString term = heldTerm(k, rows == 1 ? name : table + u'.' + name,
                                    nulls & (1u << k));
            if (term.isEmpty())
                continue;
            // The term's own '?' is the held value: in a list, that row's column.
            const qsizetype at = term.lastIndexOf(u'?');
            if (rows > 1 && at >= 0)
                term.replace(at, 1, value());
            else if (at >= 0)
                value();
            match << term;
        }
        QString sql = QStringLiteral("update ") + table + QStringLiteral(" set ")
            + sets.join(QStringLiteral(", "));
        if (rows > 1) {
            const QString row = u'(' + QString(QStringLiteral("?, ")).repeated(column - 1)
                + QStringLiteral("?)");
            QStringList list;
            list.reserve(rows);
            for (int r = 0; r < rows; ++r)
                list << row;
            sql += QStringLiteral(" from (values ") + list.join(QStringLiteral(", "))
                + QStringLiteral(") as tiq_v");
        }
        sql += QStringLiteral(" where ") + match.join(QStringLiteral(" and "));
        q = std::make_unique<QSqlQuery>(db());
        if (!q->prepare(sql))
            throw DataSetError(q->lastError(), QStringLiteral("保存失败"));
        return *q;
    };
    std::map<std::pair<quint32, quint32>, std::vector<const Change *>> byColumns;
    for (const Change &c : changes)
        byColumns[{c.columns, c.nulls}].push_back(&c);
    QVariantList binds;
    for (const auto &[shape, rows] : byColumns) {
        const auto [columns, nulls] = shape;
        for (size_t at = 0; at < rows.size(); at += size_t(most)) {
            const int n = int(qMin(rows.size() - at, size_t(most)));
            binds.clear();
            for (int r = 0; r < n; ++r)
                binds += rows[at + size_t(r)]->binds;
            if (backend().runWriteStatement(statement(columns, nulls, n), binds,
                                  QStringLiteral("保存失败"), nullptr) != n)
                throw DataSetError(QStringLiteral("记录已被删除或修改，未保存"));
        }
    }
    requery();
    if (m_disableCount == 0)
        Q_EMIT dataChanged();
    return true;
}

int DataSet::updateRows(const QString &field, const QString &value, const QString &where,
                        const QString &unless, const QVariantMap &binds)
{
    checkActive();
    if (!writesStraight())
        return -1;
    const Field *f = findField(field);
    if (!f || f->m_calc || f->m_index >= m_dataColumns || f->m_origin.isEmpty())
        return -1;
    QStringList picks;
    QStringList idColumns;
    if (!rowIdentity(picks, idColumns))
        return -1;
    if (Checks.BeforeWriteRows)
        Checks.BeforeWriteRows(*this, {field});
    const QString rows = storedRowsSql(picks);
    const QString column = quoteSqlName(f->m_origin);
    const QString table = quoteSqlName(m_table);
    const QString ids = idColumns.size() == 1
        ? idColumns.first()
        : u'(' + idColumns.join(QStringLiteral(", ")) + u')';
    const QString meets = u'(' + QString(where).arg(column) + u')';
    // A set of every row of its table names none: naming them costs as much as the update.
    static const QRegularExpression everyRow(
        QStringLiteral("^select\\s+\\*\\s+from\\s+[\"`\\[]?([^\\s\"`\\]]+)[\"`\\]]?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch whole = everyRow.match(stripSql(m_sql));
    const QString chosen = m_filterSql.isEmpty() && whole.hasMatch()
            && whole.captured(1).compare(m_table, Qt::CaseInsensitive) == 0
        ? meets
        : ids + QStringLiteral(" in (") + rows + QStringLiteral(") and ") + meets;
    QVariantMap extra = m_filterParams;
    extra.insert(binds);
    const auto run = [&](const QString &sql, const QString &failure) {
        auto q = std::make_unique<QSqlQuery>(db());
        if (!q->prepare(sql))
            throw DataSetError(q->lastError(), failure);
        bindAll(*q, extra);
        if (!q->exec())
            throw DataSetError(q->lastError(), failure);
        return q;
    };
    if (!unless.isEmpty()) {
        // Asked of every row of the table: naming the set's rows would cost as much again.
        auto q = run(QStringLiteral("select count(*) from ") + table + QStringLiteral(" where ")
                         + meets + QStringLiteral(" and (") + QString(unless).arg(column) + u')',
                     QStringLiteral("保存失败"));
        if (!q->next() || q->value(0).toLongLong() != 0)
            return -1;
    }
    const int updated = run(QStringLiteral("update ") + table + QStringLiteral(" set ") + column
                                + QStringLiteral(" = ") + QString(value).arg(column)
                                + QStringLiteral(" where ") + chosen,
                            QStringLiteral("保存失败"))
                            ->numRowsAffected();
    // From the first record: keeping the current one could read every row up to it.
    reread(m_filterSql, m_filterParams, m_orderSql, QVariant());
    if (m_disableCount == 0)
        Q_EMIT dataChanged();
    return updated;
}

void DataSet::writeInsert()
{
    // Where statements are kept, a column without a default gets a null bound instead of
    // being left out (the same row is stored): rows with and without a value there then share
    // one compiled insert instead of compiling one whenever the columns given change.
    const bool kept = sameConnection() && backend().keepsPreparedStatements();
    if (kept && (!m_tableWrites || m_tableWritesOf != m_generation)) {
        m_tableWrites = std::make_shared<const DataSetTableWrites>(
            backend().tableWrites(*m_conn, m_table));
        m_tableWritesOf = m_generation;
    }
    const DataSetTableWrites *writes = kept && m_tableWrites->known ? m_tableWrites.get() : nullptr;
    QStringList cols;
    QStringList marks;
    QVariantList binds;
    QList<int> boundCols;
    cols.reserve(m_dataColumns);
    marks.reserve(m_dataColumns);
    binds.reserve(m_dataColumns);
    boundCols.reserve(m_dataColumns);
    for (int i = 0; i < m_dataColumns; ++i) {
        const Field *f = m_fields[i].get();
        const QVariant v = m_buffer.at(i);
        if (f->m_origin.isEmpty())
            continue;
        if ((!v.isValid() || v.isNull())
            && (!writes || writes->defaulted.contains(f->m_origin.toLower())))
            continue;
        cols << quoteSqlName(f->m_origin);
        marks << QStringLiteral("?");
        binds << toStorage(i, v);
        boundCols << i;
    }
    QString sql = QStringLiteral("insert into ") + quoteSqlName(m_table);
    if (cols.isEmpty())
        sql += QStringLiteral(" default values");
    else
        sql += QStringLiteral(" (") + cols.join(QStringLiteral(", ")) + QStringLiteral(") values (")
            + marks.join(QStringLiteral(", ")) + u')';
    QSqlRecord stored;
    QVariant rowid;
    if (sameConnection() && backend().keepsPreparedStatements()) {
        // Where statements are kept, an import adding row after row compiles its insert once.
        backend().runWriteStatement(writeStatement(sql, QStringLiteral("保存失败")), binds,
                          QStringLiteral("保存失败"), &rowid);
    } else {
        rowid = backend().insert(*m_conn, sql, binds, &stored);
    }
    Row &r = rowAt(m_cur);
    // The values bound are the ones stored: each converted once.
    for (int i = 0, k = 0; i < m_dataColumns; ++i) {
        const bool bound = k < boundCols.size() && boundCols.at(k) == i;
        r.values[i] = bound ? binds.at(k++) : toStorage(i, m_buffer.at(i));
        if (!r.values[i].isValid() || r.values[i].isNull())
            r.values[i] = QVariant();
    }
    if (!stored.isEmpty()) {
        for (int i = 0; i < m_dataColumns; ++i) {
            const int c = stored.indexOf(m_fields[i]->m_origin);
            if (c >= 0)
                r.values[i] = stored.value(c);
        }
    }
    if (rowid.isValid()) {
        r.rowid = rowid;
        if (rereadAfterWrite(boundCols, binds, true)) {
            refreshRow(m_cur, r.rowid);
        } else if (m_tableWrites && !m_tableWrites->rowidColumn.isEmpty()) {
            // The key left out is the row id the insert gave the row.
            for (int i = 0; i < m_dataColumns; ++i) {
                if (r.values[i].isNull()
                    && m_fields[i]->m_origin.toLower() == m_tableWrites->rowidColumn)
                    r.values[i] = rowid;
            }
        }
    }
    noteKeyWritten(m_cur);
}

// A written row is read back only where the table may have stored other values than those
// bound (triggers, defaults an insert left to fill, computed columns, a value of another type
// than its column keeps) or the set shows expressions over the row: reading every row back
// was a third of a command over a whole set.
bool DataSet::rereadAfterWrite(const QList<int> &written, const QVariantList &bound,
                               bool inserting)
{
    if (!m_hasRowid)
        return false;   // such rows cannot be read back by themselves anyway
    if (!m_tableWrites || m_tableWritesOf != m_generation) {
        m_tableWrites = std::make_shared<const DataSetTableWrites>(
            backend().tableWrites(*m_conn, m_table));
        m_tableWritesOf = m_generation;
    }
    const DataSetTableWrites &w = *m_tableWrites;
    if (!w.known || w.changesRows)
        return true;
    for (int i = 0; i < m_dataColumns; ++i) {
        const QString &origin = m_fields[i]->m_origin;
        if (origin.isEmpty())
            return true;
        if (inserting && !written.contains(i) && w.defaulted.contains(origin.toLower()))
            return true;
    }
    for (qsizetype k = 0; k < written.size() && k < bound.size(); ++k) {
        if (!backend().storedAsBound(w, m_fields[written.at(k)]->m_origin, bound.at(k)))
            return true;
    }
    return false;
}

void DataSet::refreshRow(int row, const QVariant &rowid)
{
    if (!m_hasRowid || !rowid.isValid())
        return;
    const QString sql = QStringLiteral("select * from (") + baseSql()
        + QStringLiteral(") as tiq_r where ") + RowidColumn + QStringLiteral(" = :tiq_rowid_value");
    // The statement is kept while the set's statement and driver stay the same, where the
    // kind allows it (a set with parameters of its own does not: their values may change).
    const bool reuse = m_params.isEmpty() && sameConnection()
        && backend().keepsPreparedStatements();
    try {
        if (reuse && m_refreshQuery && m_refreshSql == sql
            && m_refreshQuery->driver() == m_driver.data()) {
            QSqlQuery &q = *m_refreshQuery;
            q.bindValue(QStringLiteral(":tiq_rowid_value"), dataSetParameterValue(rowid));
            if (q.exec()) {
                readRefreshedRow(q, row);
                // A statement left stepping would hold the library's read lock.
                q.finish();
                return;
            }
        }
        m_refreshQuery.reset();
        m_refreshSql.clear();
        auto q = execSelect(sql, {{QStringLiteral("tiq_rowid_value"), rowid}});
        readRefreshedRow(*q, row);
        if (reuse) {
            q->finish();
            m_refreshQuery = std::move(q);
            m_refreshSql = sql;
        }
    } catch (const DataSetError &) {
    }
}

void DataSet::readRefreshedRow(QSqlQuery &q, int row)
{
    if (!q.next())
        return;
    Row &r = rowAt(row);
    for (int i = 0; i < m_dataColumns; ++i)
        r.values[i] = cellRead(q, i, 1);
}

void DataSet::writeDelete(int row)
{
    QVariantList binds;
    const QString where = identityWhere(row, binds);
    const bool byRowid = m_hasRowid && rowAt(row).rowid.isValid();
    if (!byRowid)
        checkOneRow(db(), m_table, where, binds);
    QSqlQuery &q = writeStatement(QStringLiteral("delete from ") + quoteSqlName(m_table)
                                      + QStringLiteral(" where ") + where,
                                  QStringLiteral("删除失败"));
    const int affected = backend().runWriteStatement(q, binds, QStringLiteral("删除失败"), nullptr);
    if (affected == 0)
        throw DataSetError(QStringLiteral("记录已被删除，无法再删除"));
}

QSqlQuery &DataSet::writeStatement(const QString &sql, const QString &failure)
{
    const bool reuse = sameConnection() && backend().keepsPreparedStatements();
    if (reuse && m_writeQuery && m_writeSql == sql && m_writeQuery->driver() == m_driver.data())
        return *m_writeQuery;
    m_writeQuery.reset();
    m_writeSql.clear();
    auto q = std::make_unique<QSqlQuery>(db());
    if (!q->prepare(sql))
        throw DataSetError(q->lastError(), failure);
    m_writeQuery = std::move(q);
    if (reuse)
        m_writeSql = sql;
    return *m_writeQuery;
}

// ---------------------------------------------------------------------------------------------
// Bookmarks

QVariant DataSet::rowKey(int row) const
{
    if (!ensureRow(row))
        return {};
    const Row &r = rowAt(row);
    if (m_hasRowid && r.rowid.isValid())
        return r.rowid;
    QVariantList key;
    bool pkOnly = !m_pk.isEmpty();
    if (pkOnly) {
        for (const QString &k : m_pk) {
            const int i = fieldIndex(k);
            if (i < 0 || i >= m_dataColumns) {
                pkOnly = false;
                break;
            }
            key << r.values.at(i);
        }
    }
    if (!pkOnly) {
        key.clear();
        for (const QVariant &v : r.values)
            key << v;
    }
    return key;
}

Bookmark DataSet::bookmark() const
{
    return bookmarkAt(m_cur);
}

Bookmark DataSet::bookmarkAt(int row) const
{
    Bookmark b;
    if (!active() || row < 0 || !ensureRow(row))
        return b;
    b.generation = m_generation;
    b.key = rowKey(row);
    b.row = row;
    return b;
}

int DataSet::rowOfBookmark(const Bookmark &bm) const
{
    if (!active() || bm.generation != m_generation)
        return -1;
    if (bm.row >= 0 && ensureRow(bm.row) && rowKey(bm.row) == bm.key)
        return bm.row;
    for (int r = 0; ensureRow(r); ++r) {
        if (rowKey(r) == bm.key)
            return r;
    }
    return -1;
}

bool DataSet::bookmarkValid(const Bookmark &bm) const
{
    return rowOfBookmark(bm) >= 0;
}

void DataSet::gotoBookmark(const Bookmark &bm)
{
    checkActive();
    if (bm.generation != m_generation)
        throw DataSetError(QStringLiteral("书签已失效：数据已重新打开"));
    if (!checkBrowseMode())
        return;
    const int row = rowOfBookmark(bm);
    if (row < 0)
        throw DataSetError(QStringLiteral("书签所指的记录已不存在"));
    if (moveTo(row, row > m_cur)) {
        m_bof = m_eof = false;
    }
}

// ---------------------------------------------------------------------------------------------
// Filter, sort, locate

void DataSet::setFilter(const QString &filter)
{
    if (filter == m_filter)
        return;
    if (active() && m_filtered) {
        const FieldLookup lookup = [this](const QString &n) { return findField(n); };
        const SqlCondition cond = translateFilter(filter, lookup);
        if (!checkBrowseMode())
            return;
        const QVariant key = m_cur >= 0 ? rowKey(m_cur) : QVariant();
        reread(cond.sql, cond.params, m_orderSql, key);
    }
    m_filter = filter;
}

void DataSet::setFiltered(bool filtered)
{
    if (filtered == m_filtered)
        return;
    if (active()) {
        SqlCondition cond;
        if (filtered) {
            const FieldLookup lookup = [this](const QString &n) { return findField(n); };
            cond = translateFilter(m_filter, lookup);
        }
        if (!checkBrowseMode())
            return;
        const QVariant key = m_cur >= 0 ? rowKey(m_cur) : QVariant();
        reread(cond.sql, cond.params, m_orderSql, key);
    }
    m_filtered = filtered;
}

void DataSet::setSort(const QString &sort)
{
    if (active()) {
        const FieldLookup lookup = [this](const QString &n) { return findField(n); };
        const QString order = translateSort(sort, lookup, backend().nullsSortHigh());
        if (!checkBrowseMode())
            return;
        const QVariant key = m_cur >= 0 ? rowKey(m_cur) : QVariant();
        reread(m_filterSql, m_filterParams, order, key);
    }
    m_sort = sort;
}

bool DataSet::Locate(const QString &keyFields, const QVariant &values, LocateOptions options)
{
    checkActive();
    QList<Field *> keys;
    for (const QString &name : keyFields.split(u';', Qt::SkipEmptyParts))
        keys << fieldByName(name);
    if (keys.isEmpty())
        throw DataSetError(QStringLiteral("没有指定查找字段"));
    QVariantList wanted;
    if (keys.size() == 1)
        wanted << values;
    else
        wanted = values.toList();
    if (wanted.size() != keys.size())
        throw DataSetError(QStringLiteral("查找的值与字段个数不符"));
    const Qt::CaseSensitivity cs =
        (options & LocateCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const bool partial = options & LocatePartialKey;
    auto matches = [&](int row) {
        for (int k = 0; k < keys.size(); ++k) {
            const QVariant have = cellValue(row, keys[k]->index());
            const QVariant want = wanted.at(k);
            const bool haveNull = !have.isValid() || have.isNull();
            const bool wantNull = !want.isValid() || want.isNull();
            if (haveNull || wantNull) {
                if (haveNull != wantNull)
                    return false;
                continue;
            }
            if (keys[k]->isNumeric() && !partial) {
                bool ok1 = false, ok2 = false;
                const double a = have.toDouble(&ok1);
                const double b = want.toDouble(&ok2);
                if (ok1 && ok2) {
                    if (a != b)
                        return false;
                    continue;
                }
            }
            const QString a = FieldValue::displayText(keys[k]->kind() == FieldKind::Currency
                                                          ? FieldKind::Float : keys[k]->kind(),
                                                      have, QString());
            QString b = want.toString();
            if (want.metaType().id() == QMetaType::QDate)
                b = want.toDate().toString(QStringLiteral("yyyy-MM-dd"));
            if (partial ? !a.startsWith(b, cs) : a.compare(b, cs) != 0)
                return false;
        }
        return true;
    };
    for (int r = 0; ensureRow(r); ++r) {
        if (matches(r)) {
            if (!checkBrowseMode())
                return false;
            if (r >= recordCount() || !matches(r))
                return Locate(keyFields, values, options);
            if (!moveTo(r, r > m_cur))
                return false;
            m_bof = m_eof = false;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Footers

namespace {

// A sum of numbers that each show at most 15 significant digits, to the last digit the largest
// of them shows: the digits below are the arithmetic's, not the values' (0.1 + 0.2 - 0.3 shows
// 0, not 5.55111512312578e-17).
double toShownDigits(double sum, double largest)
{
    if (!std::isfinite(sum) || !std::isfinite(largest) || !(largest > 0))
        return sum;
    const int decimals = 14 - int(std::floor(std::log10(largest)));
    // Beyond 15 integer digits the text shows the value's leading digits anyway.
    if (decimals < 0 || decimals > 340)
        return sum;
    return QString::number(sum, 'f', decimals).toDouble();
}

} // namespace

// The footer from the rows held, when every row of the set is held and none is being edited:
// a grid's footers then cost no statement. False leaves it to the database, also where the
// database's own arithmetic would differ (texts, whole sums beyond 64 bits). Money is summed
// exactly; nulls are skipped as the database skips them.
bool DataSet::sumHeldRows(int fieldIndex, bool money, FooterKind kind, QVariant *result) const
{
    if (!m_allFetched || m_state != DataSetState::Browse)
        return false;
    qint64 n = 0;
    if (money) {
        CurrencyTotal total;
        for (const Row &r : m_rows) {
            const QVariant &v = r.values.at(fieldIndex);
            if (v.isNull())
                continue;
            switch (v.typeId()) {
            case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Double:
                break;
            default:
                if (v.typeId() != qMetaTypeId<Currency>())
                    return false;
            }
            // Beyond the money range: ConversionError, as the database's exact sum says.
            total.add(Currency::fromVariant(v));
        }
        if (kind == FooterKind::Sum)
            *result = QVariant::fromValue(total.sum());
        else
            *result = total.count() == 0 ? QVariant() : QVariant::fromValue(total.average());
        return true;
    }
    // Whole numbers sum to a whole number; one fraction makes the sum a fraction, summed
    // with compensation as the library does.
    qint64 whole = 0;
    bool fraction = false;
    double sum = 0, compensation = 0, largest = 0;
    auto add = [&](double d) {
        const double t = sum + d;
        compensation += std::abs(sum) >= std::abs(d) ? (sum - t) + d : (d - t) + sum;
        sum = t;
        largest = std::max(largest, std::abs(d));
    };
    for (const Row &r : m_rows) {
        const QVariant &v = r.values.at(fieldIndex);
        if (v.isNull())
            continue;
        switch (v.typeId()) {
        case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt:
        case QMetaType::Short: case QMetaType::UShort:
            if (fraction)
                add(double(v.toLongLong()));
            else if (__builtin_add_overflow(whole, v.toLongLong(), &whole))
                return false;   // the database says so
            largest = std::max(largest, std::abs(double(v.toLongLong())));
            break;
        case QMetaType::Double: case QMetaType::Float:
            if (!fraction) {
                fraction = true;
                sum = double(whole);
            }
            add(v.toDouble());
            break;
        default:
            return false;
        }
        ++n;
    }
    // A fraction's sum to the digits the values show, as the database's sums are.
    const QVariant total = fraction ? QVariant(toShownDigits(sum + compensation, largest))
                                    : QVariant(whole);
    if (kind == FooterKind::Sum)
        *result = n == 0 ? QVariant(0) : total;
    else
        *result = n == 0 ? QVariant() : QVariant(total.toDouble() / double(n));
    return true;
}

namespace {

// Money is summed exactly, as Currency: a library keeps it in a double column ("real"), whose
// floating-point sum would show 15 digits and lose the fen from 10^13 yuan.
bool isMoneyField(const Field *f)
{
    return f->kind() == FieldKind::Currency || f->kind() == FieldKind::BCD || f->isMoney();
}

// How many columns a footer's statement reads for a field (see aggregateColumns).
int aggregateWidth(const Field *f)
{
    return isMoneyField(f) || f->kind() == FieldKind::Float ? 3 : 2;
}

} // namespace

// What a footer's statement reads for one field: the sum of its values (money exactly,
// floating point rounded once), their count and, beside a money or floating-point sum, the
// largest value: an amount beyond the range would otherwise be capped to the limit on its way
// into the exact sum, and the footer would show the limit; a floating-point sum is shown to the
// digits its largest value shows.
QString DataSet::aggregateColumns(const Field *f) const
{
    const QString col = quoteSqlName(f->m_name);
    QString columns;
    if (isMoneyField(f))
        columns = backend().exactMoneySum(col);
    else if (f->m_kind == FieldKind::Float)
        columns = backend().floatSum(col);
    else
        columns = QStringLiteral("sum(%1)").arg(col);
    columns += QStringLiteral(", count(") + col + u')';
    if (aggregateWidth(f) == 3)
        columns += QStringLiteral(", max(abs(") + col + QStringLiteral("))");
    return columns;
}

// The footer from the columns aggregateColumns() gave, read from column `at` of the row on.
QVariant DataSet::aggregateResult(const Field *f, FooterKind kind, const QVariantList &row,
                                  int at) const
{
    const QVariant sum = row.value(at);
    const qint64 n = row.value(at + 1).toLongLong();
    if (isMoneyField(f)) {
        bool exact = true;
        const qint64 raw = sum.isNull() ? 0 : sum.toLongLong(&exact);
        if (!exact || std::abs(sum.toDouble()) >= 0x1p63
            || row.value(at + 2).toDouble() * Currency::Scale >= 0x1p63)
            throw ConversionError(QStringLiteral("金额超出范围"));
        const Currency total = Currency::fromRaw(raw);
        if (kind == FooterKind::Sum)
            return QVariant::fromValue(total);
        if (n == 0)
            return {};
        return QVariant::fromValue(total / n);
    }
    QVariant total = sum.isNull() ? QVariant(0) : sum;
    if (f->m_kind == FieldKind::Float && !sum.isNull())
        total = toShownDigits(sum.toDouble(), row.value(at + 2).toDouble());
    if (kind == FooterKind::Sum)
        return total;
    if (n == 0)
        return {};
    return total.toDouble() / double(n);
}

// Whether the footer is asked of the database: a sum or an average of a column the statement
// reads, while not every row is held (the rows held answer it otherwise).
bool DataSet::aggregateNeedsStatement(int fieldIndex, FooterKind kind) const
{
    const Field *f = field(fieldIndex);
    return f && active() && kind != FooterKind::Count && !f->m_calc
        && fieldIndex < m_dataColumns && !(m_allFetched && m_state == DataSetState::Browse);
}

QVariant DataSet::aggregate(int fieldIndex, FooterKind kind) const
{
    Field *f = field(fieldIndex);
    if (!f || !active())
        return {};
    const QString inner = effectiveSql(m_filterSql, QString());
    if (kind == FooterKind::Count || f->m_calc || fieldIndex >= m_dataColumns) {
        if (kind != FooterKind::Count)
            return {};
        return recordCount();
    }
    const bool money = isMoneyField(f);
    QVariant held;
    if (sumHeldRows(fieldIndex, money, kind, &held))
        return held;
    const QString col = quoteSqlName(f->m_name);
    const QString from = QStringLiteral(" from (") + inner + QStringLiteral(") as tiq_a");
    std::unique_ptr<QSqlQuery> q;
    try {
        q = execSelect(QStringLiteral("select ") + aggregateColumns(f) + from, m_filterParams);
    } catch (const DataSetError &) {
        // SQLite refuses an exact sum beyond 64 bits; say that, not a database failure.
        if (!money)
            throw;
        auto total = execSelect(QStringLiteral("select sum(abs(") + col
                                    + QStringLiteral(") * 1.0)") + from,
                                m_filterParams);
        if (total->next() && total->value(0).toDouble() * Currency::Scale >= 0x1p63)
            throw ConversionError(QStringLiteral("金额超出范围"));
        throw;
    }
    if (!q->next())
        return {};
    return aggregateResult(f, kind, resultRow(*q), 0);
}

// A money sum beyond the range throws ConversionError from aggregate(); the footer's text
// then reads "金额超出范围" instead of a wrong figure.
QString DataSet::aggregateText(int fieldIndex, FooterKind kind) const
{
    Field *f = field(fieldIndex);
    if (!f)
        return {};
    try {
        return aggregateTextOf(f, kind, aggregate(fieldIndex, kind));
    } catch (const ConversionError &e) {
        // A sum beyond the money range says so instead of showing a wrong figure.
        return e.message();
    }
}

DataSet::FooterPlan DataSet::planFooters(const QList<QPair<int, FooterKind>> &wanted) const
{
    FooterPlan plan;
    plan.wanted = wanted;
    plan.texts.reserve(wanted.size());
    QString columns;
    int nextColumn = 0;
    for (int i = 0; i < wanted.size(); ++i) {
        const auto [fieldIndex, kind] = wanted.at(i);
        if (!aggregateNeedsStatement(fieldIndex, kind)) {
            plan.texts << footerAlone(fieldIndex, kind);
            continue;
        }
        plan.texts << QString();
        plan.asked << i;
        if (plan.columnOf.contains(fieldIndex))
            continue;
        const Field *f = field(fieldIndex);
        plan.columnOf.insert(fieldIndex, nextColumn);
        nextColumn += aggregateWidth(f);
        if (!columns.isEmpty())
            columns += QStringLiteral(", ");
        columns += aggregateColumns(f);
    }
    if (!plan.asked.isEmpty()) {
        plan.sql = QStringLiteral("select ") + columns + QStringLiteral(" from (")
            + effectiveSql(m_filterSql, QString()) + QStringLiteral(") as tiq_a");
    }
    return plan;
}

// The plan's texts from its statement's row; without one (the statement failed) each footer
// is asked alone, so that one sum the database refuses (beyond 64 bits) blanks no other and
// says why in its own footer.
QStringList DataSet::finishFooters(const FooterPlan &plan, const QVariantList *row) const
{
    QStringList texts = plan.texts;
    for (int i : plan.asked) {
        const auto [fieldIndex, kind] = plan.wanted.at(i);
        if (!row) {
            texts[i] = footerAlone(fieldIndex, kind);
            continue;
        }
        const Field *f = field(fieldIndex);
        try {
            texts[i] = aggregateTextOf(f, kind, aggregateResult(f, kind, *row,
                                                                plan.columnOf.value(fieldIndex)));
        } catch (const ConversionError &e) {
            texts[i] = e.message();
        }
    }
    return texts;
}

QString DataSet::footerAlone(int fieldIndex, FooterKind kind) const
{
    try {
        return aggregateText(fieldIndex, kind);
    } catch (const DataSetError &) {
        return QString();
    }
}

QStringList DataSet::aggregateTexts(const QList<QPair<int, FooterKind>> &wanted) const
{
    const FooterPlan plan = planFooters(wanted);
    if (plan.asked.isEmpty())
        return plan.texts;
    std::unique_ptr<QSqlQuery> q;
    try {
        q = execSelect(plan.sql, m_filterParams);
    } catch (const DataSetError &) {
        return finishFooters(plan, nullptr);
    }
    if (!q->next())
        return plan.texts;
    const QVariantList row = resultRow(*q);
    return finishFooters(plan, &row);
}

QString DataSet::aggregateTextOf(const Field *f, FooterKind kind, const QVariant &v) const
{
    if (!v.isValid())
        return {};
    if (kind == FooterKind::Count)
        return QString::number(v.toLongLong());
    FieldKind k = f->m_kind;
    if (kind == FooterKind::Average && k != FieldKind::Currency && k != FieldKind::BCD) {
        // An average of whole numbers is shown with two decimals unless the column says.
        const QString mask = f->m_format.isEmpty() ? QStringLiteral("0.00") : f->m_format;
        if (v.metaType() == QMetaType::fromType<Currency>())
            return FormatNumberMask(mask, v.value<Currency>());
        return FormatNumberMask(mask, v.toDouble());
    }
    if (k == FieldKind::BCD && v.metaType() == QMetaType::fromType<Currency>()) {
        const Currency c = v.value<Currency>();
        return f->m_format.isEmpty() ? c.toString() : c.format(f->m_format);
    }
    // A computed column of a set without rows has no type of its own: the number format set
    // on it still says how its sum shows ("￥0.00" beside the other money footers, not "0").
    const int type = v.metaType().id();
    if (!isNumericKind(k) && !f->m_format.isEmpty()
        && (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Double))
        return FormatNumberMask(f->m_format, v.toDouble());
    return FieldValue::displayText(k, v, f->m_format);
}
