#pragma once

#include "platform/office/PlainDbReader.h"
#include "platform/office/PlainDbSheet.h"

#include <vector>

namespace PlainDb {

// An Excel 97-2003 workbook (.xls) through freexl; every worksheet is a table "<sheet>$".
// Numbers, formula results, Booleans and errors come from the workbook's own records
// (XlsCells.h), where freexl leaves them empty or reads them otherwise than the .xlsx reader;
// a formula whose result is missing marks its column incomplete.
class XlsReader : public Reader
{
public:
    explicit XlsReader(const QString &file);
    bool open(QString *error) override;
    const QList<Table> &tables() const override { return m_tables; }
    bool readRows(int table, const RowSink &sink, QString *error) override;

private:
    QString m_file;
    QList<Table> m_tables;
    std::vector<SheetTable> m_sheets;
};

} // namespace PlainDb
