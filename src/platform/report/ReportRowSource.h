#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Report {

// Where the master band's lines come from. Rows are read by index in the source's own order;
// reading never moves anything the source's owner sees (a window's current record stays).
class RowSource
{
public:
    virtual ~RowSource() = default;
    virtual int rowCount() const = 0;
    // The value of a field; a name that occurs twice reads the first such column.
    // An unknown field or row gives an invalid QVariant.
    virtual QVariant value(int row, const QString &field) const = 0;
};

// Lines held in memory: for tests, and for callers whose lines are not in a data set.
class MemoryTable : public RowSource
{
public:
    explicit MemoryTable(const QStringList &columns = {}) : m_columns(columns) {}

    void setColumns(const QStringList &columns) { m_columns = columns; }
    const QStringList &columns() const { return m_columns; }
    void addRow(const QVariantList &values) { m_rows.append(values); }
    void clear() { m_rows.clear(); }

    int rowCount() const override { return int(m_rows.size()); }
    QVariant value(int row, const QString &field) const override;

private:
    QStringList m_columns;
    QList<QVariantList> m_rows;
};

} // namespace Report
