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
    // The most cells the area under a sheet's values may hold: its table holds every cell of
    // that area, so two values far apart would otherwise fill memory.
    static constexpr qint64 MaxCells = 5'000'000;

    QString name;
    // Cells by row and column; a null QVariant for an empty cell. Values are QString, double
    // (or a Currency, see numberFromDigits), bool or QDateTime.
    QList<QVariantList> cells;
    int width = 0;   // columns of the widest row
    int formulasWithoutResult = 0;

    // False, and nothing set, when the value would make the area hold more than MaxCells.
    bool set(int row, int column, const QVariant &value);
};

// Why a sheet that passes MaxCells is refused.
QString sheetTooLarge(const QString &sheet);

class SheetTable
{
public:
    // Takes the sheet's cells over: its rows become the table's without a copy.
    explicit SheetTable(Sheet sheet);
    const Table &table() const { return m_table; }
    void rows(const RowSink &sink) const;

private:
    Table m_table;
    QList<QVariantList> m_rows;
};

} // namespace PlainDb
