#pragma once

#include "platform/report/ReportRowSource.h"

class DataSet;

namespace Report {

// A window's data set as the lines of a report: its rows as they stand (filter and title-click
// sort included), read by position, so its current record and state never move.
class DataSetRows : public RowSource
{
public:
    explicit DataSetRows(const DataSet &dataSet) : m_dataSet(dataSet) {}

    int rowCount() const override;
    QVariant value(int row, const QString &field) const override;

private:
    const DataSet &m_dataSet;
};

} // namespace Report
