#include "platform/office/PlainDbSheet.h"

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
    while (cells.size() <= row)
        cells.append(QVariantList());
    QVariantList &r = cells[row];
    while (r.size() <= column)
        r.append(QVariant());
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
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    default: return v.toString();
    }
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

SheetTable::SheetTable(const Sheet &sheet)
{
    m_table.name = sheet.name + QLatin1Char('$');
    QList<QVariantList> cells = sheet.cells;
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
            const QVariant v = cells.at(r).value(c);
            if (v.isNull())
                continue;
            longest = std::max(longest, int(asText(v).size()));
            const int id = v.metaType().id();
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
    for (int r = 1; r < cells.size(); ++r) {
        QVariantList row;
        row.reserve(width);
        const QVariantList &src = cells.at(r);
        for (int c = 0; c < width; ++c) {
            const QVariant v = src.value(c);
            const ColumnKind k = m_table.columns.at(c).kind;
            if (v.isNull() || (k != ColumnKind::Text && k != ColumnKind::Memo))
                row.append(v);
            else
                row.append(asText(v));
        }
        m_rows.append(row);
    }
}

void SheetTable::rows(const RowSink &sink) const
{
    for (const QVariantList &r : m_rows) {
        if (!sink(r))
            return;
    }
}

} // namespace PlainDb
