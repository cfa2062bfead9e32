#include "platform/report/ReportRowSource.h"

namespace Report {

QVariant MemoryTable::value(int row, const QString &field) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    // indexOf with case-insensitivity finds the first of two equal names, as a lines query
    // joining goods twice expects.
    for (int c = 0; c < m_columns.size(); ++c) {
        if (m_columns.at(c).compare(field, Qt::CaseInsensitive) == 0)
            return c < m_rows.at(row).size() ? m_rows.at(row).at(c) : QVariant();
    }
    return {};
}

} // namespace Report
