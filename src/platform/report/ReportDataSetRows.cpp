#include "platform/report/ReportDataSetRows.h"

#include "platform/db/DataSet.h"

namespace Report {

int DataSetRows::rowCount() const
{
    return m_dataSet.active() ? m_dataSet.recordCount() : 0;
}

QVariant DataSetRows::value(int row, const QString &field) const
{
    // Looked up each time: the window may reopen its set with other fields between prints.
    const int index = m_dataSet.fieldIndex(field);   // the first of equal names
    return index < 0 ? QVariant() : m_dataSet.cellValue(row, index);
}

} // namespace Report
