#include "platform/office/PlainDbSheet.h"

#include "platform/text/CellText.h"
#include "platform/text/Currency.h"

#include <QDateTime>

#include <algorithm>

namespace PlainDb {

bool Sheet::set(int row, int column, const QVariant &value)
{
    if (row < 0 || column < 0 || value.isNull())
        return true;
    const qint64 rows = std::max(qint64(cells.size()), qint64(row) + 1);
    const qint64 columns = std::max(qint64(width), qint64(column) + 1);
    if (rows * columns > MaxCells)
        return false;
    width = int(columns);
    if (cells.size() <= row)
        cells.resize(row + 1);
    QVariantList &r = cells[row];
    if (r.size() <= column) {
        // Rows are mostly as wide as the ones before them: one allocation a row.
        if (r.isEmpty())
            r.reserve(width);
        r.resize(column + 1);
    }
    r[column] = value;
    return true;
}

QString sheetTooLarge(const QString &sheet)
{
    return QStringLiteral("工作表“%1”的数据区域超过 %2 万个单元格，无法读取")
        .arg(sheet).arg(Sheet::MaxCells / 10000);
}

namespace {

QString asText(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Double: return NumberCellText(v.toDouble());
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    default:
        // An amount in digits no double keeps: those digits, never a double's.
        if (v.metaType() == QMetaType::fromType<Currency>())
            return v.value<Currency>().toString();
        return v.toString();
    }
}

// The kind a value counts as: an amount a number cell holds in its own digits is a number.
int kindOf(const QVariant &v)
{
    return v.metaType() == QMetaType::fromType<Currency>() ? int(QMetaType::Double)
                                                           : v.metaType().id();
}

bool isBlank(const QVariantList &row)
{
    for (const QVariant &v : row) {
        if (!v.isNull() && !(v.metaType().id() == QMetaType::QString && v.toString().isEmpty()))
            return false;
    }
    return true;
}

} // namespace

SheetTable::SheetTable(Sheet sheet)
{
    m_table.name = sheet.name + QLatin1Char('$');
    m_table.formulasWithoutResult = sheet.formulasWithoutResult;
    QList<QVariantList> &cells = sheet.cells;
    while (!cells.isEmpty() && isBlank(cells.last()))
        cells.removeLast();
    int width = 0;
    for (const QVariantList &r : std::as_const(cells))
        width = std::max(width, int(r.size()));
    const QVariantList header = cells.isEmpty() ? QVariantList() : cells.first();
    for (int c = 0; c < width; ++c) {
        Column col;
        const QString title = asText(header.value(c)).trimmed();
        col.name = title.isEmpty() ? QStringLiteral("F%1").arg(c + 1) : title;
        // The kind every value below the header agrees on.
        int kind = -1;   // -1 none yet, else a QMetaType id; -2 mixed
        int longest = 0;
        for (int r = 1; r < cells.size(); ++r) {
            const QVariantList &row = cells.at(r);
            if (c >= row.size() || row.at(c).isNull())
                continue;
            const QVariant &v = row.at(c);
            const int id = kindOf(v);
            // Only a text can be longer than a text column holds: a number, flag or date
            // shown as text never is.
            if (id == QMetaType::QString)
                longest = std::max(longest, int(static_cast<const QString *>(v.constData())
                                                    ->size()));
            if (kind == -1)
                kind = id;
            else if (kind != id)
                kind = -2;
        }
        switch (kind) {
        case QMetaType::Double: col.kind = ColumnKind::Float; break;
        case QMetaType::Bool: col.kind = ColumnKind::Bit; break;
        case QMetaType::QDateTime: col.kind = ColumnKind::DateTime; break;
        default:
            col.kind = longest > 255 ? ColumnKind::Memo : ColumnKind::Text;
            col.length = 255;
            break;
        }
        m_table.columns.append(col);
    }
    // The rows below the header, each as wide as the table; a value in a text column as text.
    for (int r = 1; r < cells.size(); ++r) {
        QVariantList &row = cells[r];
        row.resize(width);
        for (int c = 0; c < width; ++c) {
            QVariant &v = row[c];
            const ColumnKind k = m_table.columns.at(c).kind;
            if (!v.isNull() && (k == ColumnKind::Text || k == ColumnKind::Memo)
                && v.metaType().id() != QMetaType::QString)
                v = asText(v);
        }
    }
    if (!cells.isEmpty())
        cells.removeFirst();
    m_rows = std::move(cells);
}

void SheetTable::rows(const RowSink &sink) const
{
    for (const QVariantList &r : m_rows) {
        if (!sink(r))
            return;
    }
}

} // namespace PlainDb
