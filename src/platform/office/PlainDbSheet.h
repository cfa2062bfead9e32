#pragma once

#include "platform/office/PlainDbReader.h"

#include <QList>
#include <QVariant>

// A worksheet read into memory and made a table, as spreadsheet drivers present one: the first
// row gives the column names ("F<n>" where it is empty), the column kind follows the values
// below it (all numbers: FLOAT; all dates: DATETIME; all flags: BIT; else text), and the
// table is named "<sheet>$".
namespace PlainDb {

struct Sheet {
    QString name;
    // Cells by row and column; a null QVariant for an empty cell. Values are QString, double,
    // bool or QDateTime.
    QList<QVariantList> cells;

    void set(int row, int column, const QVariant &value);
};

class SheetTable
{
public:
    explicit SheetTable(const Sheet &sheet);
    const Table &table() const { return m_table; }
    void rows(const RowSink &sink) const;

private:
    Table m_table;
    QList<QVariantList> m_rows;
};

} // namespace PlainDb
