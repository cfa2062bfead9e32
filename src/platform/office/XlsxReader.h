#pragma once

#include "platform/office/PlainDbReader.h"
#include "platform/office/PlainDbSheet.h"

#include <vector>

namespace PlainDb {

// An Excel workbook (.xlsx): the zip parts read with libzip; the parts that hold the cells
// (shared strings, sheets) parsed with expat as they are unpacked, the small ones (styles'
// date formats) with QXmlStreamReader; every worksheet is a table "<sheet>$".
class XlsxReader : public Reader
{
public:
    explicit XlsxReader(const QString &file);
    bool open(QString *error) override;
    const QList<Table> &tables() const override { return m_tables; }
    bool readRows(int table, const RowSink &sink, QString *error) override;

private:
    QString m_file;
    QList<Table> m_tables;
    std::vector<SheetTable> m_sheets;
};

} // namespace PlainDb
