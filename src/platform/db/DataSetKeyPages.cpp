// A server's large set read a page at a time by key: each page the rows after the last one
// read in the order of the set's sort and then the table's key, the rows from the end the ones
// before the first read there. Several tills writing meanwhile move no page: a row is found
// again by its values, not by how many rows lie before it.
#include "platform/db/DataSet.h"

#include "platform/db/DataSetBackend.h"
#include "platform/db/DataSetFilter.h"

#include <QSqlQuery>

#include <algorithm>

namespace {

// How far a record kept over a re-read is looked for among the rows read first, before its
// place is asked of the database.
constexpr int KeptRecordSearch = 256;

// The terms of an order as translateSort writes it where the kind is told where nulls go:
// each a quoted name, then " NULLS FIRST" or " DESC NULLS LAST". False for anything else.
bool orderTerms(const QString &order, QList<QPair<QString, bool>> *terms)
{
    qsizetype i = 0;
    const qsizetype n = order.size();
    while (i < n) {
        if (order.at(i) != u'"')
            return false;
        QString name;
        for (++i;; ++i) {
            if (i >= n)
                return false;
            if (order.at(i) == u'"') {
                if (i + 1 < n && order.at(i + 1) == u'"') {
                    name += u'"';
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
            name += order.at(i);
        }
        qsizetype end = order.indexOf(QStringLiteral(", \""), i);
        if (end < 0)
            end = n;
        const QString how = order.mid(i, end - i).trimmed();
        if (how.compare(QLatin1String("NULLS FIRST"), Qt::CaseInsensitive) == 0)
            terms->append({name, false});
        else if (how.compare(QLatin1String("DESC NULLS LAST"), Qt::CaseInsensitive) == 0)
            terms->append({name, true});
        else
            return false;
        i = end == n ? n : end + 2;
    }
    return true;
}

bool isWholeNumber(FieldKind kind)
{
    return kind == FieldKind::SmallInt || kind == FieldKind::Integer || kind == FieldKind::Word
        || kind == FieldKind::LargeInt || kind == FieldKind::AutoInc;
}

} // namespace

// What the set is read by where it is read by key (its back end pages so, the set is one
// table's rows with the whole key among them and no order of its own); null elsewhere.
std::unique_ptr<DataSet::KeyPages> DataSet::keyPagesFor(const QString &orderSql) const
{
    if (!backend().pagesByKey() || m_table.isEmpty() || m_hasRowid || m_ordered)
        return {};
    const QList<int> key = keyFields();
    QList<QPair<QString, bool>> terms;
    if (key.isEmpty() || !orderTerms(orderSql, &terms))
        return {};
    auto pages = std::make_unique<KeyPages>();
    const auto add = [&](int field, bool descending, bool notNull) {
        for (const KeyPages::Column &c : std::as_const(pages->columns)) {
            if (c.field == field)
                return;
        }
        const Field &f = *m_fields[field];
        pages->columns.append(
            {field, backend().keyOrderTerm(f.m_kind, quoteSqlName(f.m_name)), descending,
             notNull});
    };
    for (const auto &[name, descending] : std::as_const(terms)) {
        const Field *f = findField(name);
        if (!f || f->m_index >= m_dataColumns)
            return {};
        add(f->m_index, descending, false);
    }
    for (int i : key)
        add(i, false, true);
    pages->key = key;
    return pages;
}

// The first page, read as the set opens (a statement the database refuses throws here, the
// set as it was); false when it holds every row.
bool DataSet::readFirstKeyPage(KeyPages &k, const QString &filterSql,
                               const QVariantMap &filterParams, size_t take,
                               std::deque<Row> &rows) const
{
    QVariantMap binds = filterParams;
    readRows(keyPageSql(k, false, take, filterSql, &binds), binds, {},
             [&](Row &&r) { rows.push_back(std::move(r)); });
    if (rows.size() < take)
        return false;
    k.after = keyOf(k, rows.back().values.begin());
    // A whole-number key is given out in rising order: rows added from now on (by others, or
    // by this set, which holds them already) lie past the largest one now, and wait for a
    // requery as they would on a library.
    const Field &key = *m_fields[k.key.first()];
    if (k.key.size() == 1 && isWholeNumber(key.m_kind)) {
        auto q = execSelect(QStringLiteral("select max(") + quoteSqlName(key.m_origin)
                                + QStringLiteral(") from ") + quoteSqlName(m_table),
                            {});
        if (q->next() && !q->value(0).isNull()) {
            k.bound = q->value(0);
            k.boundTerm = quoteSqlName(key.m_name);
        }
    }
    return true;
}

QVariantList DataSet::keyOf(const KeyPages &k, const QVariant *values)
{
    QVariantList key;
    key.reserve(k.columns.size());
    for (const KeyPages::Column &c : k.columns)
        key << values[c.field];
    return key;
}

QString DataSet::keyText(const KeyPages &k, const QVariant *values)
{
    QString text;
    for (int i : k.key)
        text += values[i].toString() + QChar(u'\x1f');
    return text;
}

// The condition that a row lies past `boundary` (a row's values of the order's columns), after
// it or, with `before`, before it; its values go into `binds`. Nulls come before every value,
// as the order puts them.
QString DataSet::keyBeyond(const KeyPages &k, const QVariantList &boundary, bool before,
                           QVariantMap *binds) const
{
    const QList<KeyPages::Column> &columns = k.columns;
    const auto bind = [&](int field, const QVariant &v) -> QString {
        const QString name = QStringLiteral("tiq_k%1").arg(binds->size());
        binds->insert(name, backend().keyOrderValue(m_fields[field]->m_kind, toStorage(field, v)));
        return u':' + name;
    };
    // The key alone, rising: one comparison of rows, which the key's index answers.
    bool plain = true;
    for (const KeyPages::Column &c : columns)
        plain = plain && c.notNull && !c.descending;
    const QString compare = before ? QStringLiteral(" < ") : QStringLiteral(" > ");
    if (plain) {
        QStringList terms;
        QStringList values;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            terms << columns.at(i).term;
            values << bind(columns.at(i).field, boundary.at(i));
        }
        if (terms.size() == 1)
            return terms.first() + compare + values.first();
        return u'(' + terms.join(QStringLiteral(", ")) + u')' + compare + u'('
            + values.join(QStringLiteral(", ")) + u')';
    }
    // From the last column to the first: past the boundary in this column, or equal to it
    // here and past it in the columns after.
    QString rest;
    for (qsizetype i = columns.size() - 1; i >= 0; --i) {
        const KeyPages::Column &c = columns.at(i);
        const QVariant &v = boundary.at(i);
        const bool null = !v.isValid() || v.isNull();
        // Past the boundary lie the larger values where the column rises and the rows after
        // are wanted, or it falls and those before are.
        const bool larger = c.descending == before;
        QString strict;
        if (null)
            strict = larger ? c.term + QStringLiteral(" is not null") : QString();
        else if (larger)
            strict = c.term + QStringLiteral(" > ") + bind(c.field, v);
        else if (c.notNull)
            strict = c.term + QStringLiteral(" < ") + bind(c.field, v);
        else
            strict = u'(' + c.term + QStringLiteral(" < ") + bind(c.field, v)
                + QStringLiteral(" or ") + c.term + QStringLiteral(" is null)");
        if (i == columns.size() - 1) {
            rest = strict.isEmpty() ? QStringLiteral("false") : strict;
            continue;
        }
        const QString equal = null ? QString(c.term + QStringLiteral(" is null"))
                                   : QString(c.term + QStringLiteral(" = ") + bind(c.field, v));
        const QString same = u'(' + equal + QStringLiteral(" and ") + rest + u')';
        rest = strict.isEmpty() ? same
                                : QString(u'(' + strict + QStringLiteral(" or ") + same + u')');
    }
    return rest;
}

// The conditions of the rows still unread: not past the bound, after the rows read from the
// start and before those read from the end. Empty when every row is.
QString DataSet::keyWindow(const KeyPages &k, QVariantMap *binds) const
{
    QStringList terms;
    if (k.bound.isValid()) {
        const QString name = QStringLiteral("tiq_kbound");
        binds->insert(name, k.bound);
        terms << k.boundTerm + QStringLiteral(" <= :") + name;
    }
    if (!k.after.isEmpty())
        terms << keyBeyond(k, k.after, false, binds);
    if (!k.before.isEmpty())
        terms << keyBeyond(k, k.before, true, binds);
    return terms.join(QStringLiteral(" and "));
}

QString DataSet::keyOrder(const KeyPages &k, bool fromEnd)
{
    QStringList terms;
    for (const KeyPages::Column &c : k.columns) {
        const bool descending = c.descending != fromEnd;
        // A key column holds no null: said without one, its order is its index's.
        if (c.notNull)
            terms << c.term + (descending ? QStringLiteral(" desc") : QString());
        else
            terms << c.term
                    + (descending ? QStringLiteral(" desc nulls last")
                                  : QStringLiteral(" nulls first"));
    }
    return terms.join(QStringLiteral(", "));
}

// The next `take` unread rows from the start, or the last ones from the end (in reverse);
// `binds` holds the filter's values and gets the statement's.
QString DataSet::keyPageSql(const KeyPages &k, bool fromEnd, size_t take,
                            const QString &filterSql, QVariantMap *binds) const
{
    QStringList where;
    if (!filterSql.isEmpty())
        where << u'(' + filterSql + u')';
    if (const QString window = keyWindow(k, binds); !window.isEmpty())
        where << window;
    QString sql = QStringLiteral("select * from (") + baseSql() + QStringLiteral(") as tiq_r");
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
    return sql + QStringLiteral(" order by ") + keyOrder(k, fromEnd) + QStringLiteral(" limit ")
        + QString::number(take);
}

bool DataSet::fetchKeyPage(size_t take) const
{
    const bool firstRows = m_rows.empty();
    KeyPages &k = *m_keys;
    QVariantMap binds = m_filterParams;
    const QString sql = keyPageSql(k, false, take, m_filterSql, &binds);
    size_t read = 0;
    QVariantList skippedLast;   // the last row read, where it was not kept
    readRows(sql, binds, {}, [&](Row &&r) {
        ++read;
        if (!k.written.isEmpty() && k.written.contains(keyText(k, r.values.begin()))) {
            // Written by this set since the open and held already.
            skippedLast = keyOf(k, r.values.begin());
            releaseCells(r);
            return;
        }
        skippedLast.clear();
        m_rows.push_back(std::move(r));
    });
    if (read > 0)
        k.after = skippedLast.isEmpty() ? keyOf(k, m_rows.back().values.begin()) : skippedLast;
    // The count counted the rows skipped too.
    if (!m_countPending)
        m_unreadRows -= qMin(m_unreadRows, read);
    else if (m_countJob)
        m_readWhileCounting += read;
    if (firstRows && !m_rows.empty())
        noteFirstRow(m_rows.front());
    return read == take;
}

// The last `take` unread rows, in their order; *rest says whether unread rows remain before
// them. The count is known here.
std::vector<DataSet::Row> DataSet::readKeysFromEnd(size_t take, bool *rest) const
{
    std::vector<Row> rows;
    KeyPages &k = *m_keys;
    QVariantMap binds = m_filterParams;
    readRows(keyPageSql(k, true, take, m_filterSql, &binds), binds, {},
             [&](Row &&r) { rows.push_back(std::move(r)); });
    const size_t read = rows.size();
    std::reverse(rows.begin(), rows.end());
    if (!rows.empty())
        k.before = keyOf(k, rows.front().values.begin());
    if (!k.written.isEmpty()) {
        const auto held = std::remove_if(rows.begin(), rows.end(), [&](Row &r) {
            if (!k.written.contains(keyText(k, r.values.begin())))
                return false;
            releaseCells(r);
            return true;
        });
        rows.erase(held, rows.end());
    }
    m_unreadRows -= qMin(m_unreadRows, take);
    *rest = read == take && m_unreadRows > 0;
    return rows;
}

// The row of the record kept over a re-read (its key and its values as read before), or -1.
// Looked for among the first rows, else its place is asked of the database with the count of
// the rows, and the rows up to it are read from the nearer end.
int DataSet::keyRowOf(const QVariant &key, const QVariantList &values)
{
    for (int r = 0; r < KeptRecordSearch && ensureRow(r); ++r) {
        if (rowKey(r) == key)
            return r;
    }
    if (m_allFetched || values.size() < m_dataColumns || !sameConnection())
        return -1;
    const KeyPages &k = *m_keys;
    // A statement over the rows still unread; `what` its columns.
    const auto ask = [&](const QString &what, QVariantMap binds,
                         const QString &also) -> std::unique_ptr<QSqlQuery> {
        QStringList where;
        if (!m_filterSql.isEmpty())
            where << u'(' + m_filterSql + u')';
        if (const QString window = keyWindow(k, &binds); !window.isEmpty())
            where << window;
        if (!also.isEmpty())
            where << also;
        QString sql = QStringLiteral("select ") + what + QStringLiteral(" from (") + baseSql()
            + QStringLiteral(") as tiq_q");
        if (!where.isEmpty())
            sql += QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
        try {
            auto q = execSelect(sql, binds);
            if (q->next())
                return q;
        } catch (const DataSetError &e) {
            qWarning("DataSet: %s", qPrintable(e.message()));
        }
        return {};
    };
    // Whether it is still there at all, asked by its key (which the key's index answers): a
    // filter typed letter by letter leaves the record out more often than not.
    QVariantMap binds = m_filterParams;
    QStringList same;
    for (int i : k.key) {
        const QString name = QStringLiteral("tiq_k%1").arg(binds.size());
        binds.insert(name,
                     backend().keyOrderValue(m_fields[i]->m_kind, toStorage(i, values.at(i))));
        same << quoteSqlName(m_fields[i]->m_name) + QStringLiteral(" = :") + name;
    }
    const auto there = ask(QStringLiteral("count(*)"), binds, same.join(QStringLiteral(" and ")));
    if (!there || there->value(0).toLongLong() == 0)
        return -1;
    // Its place, and the set counted by the way.
    binds = m_filterParams;
    const QString before = keyBeyond(k, keyOf(k, values.constData()), true, &binds);
    const auto place = ask(QStringLiteral("count(*), sum(case when ") + before
                               + QStringLiteral(" then 1 else 0 end)"),
                           binds, QString());
    if (!place)
        return -1;
    m_unreadRows = size_t(place->value(0).toLongLong());
    m_countPending = false;
    const int row = int(m_rows.size()) + int(place->value(1).toLongLong());
    return ensureRow(row) && rowKey(row) == key ? row : -1;
}

void DataSet::noteKeyWritten(int row)
{
    if (m_byKey && m_keys && !m_allFetched && row >= 0)
        m_keys->written.insert(keyText(*m_keys, rowAt(row).values.begin()));
}
