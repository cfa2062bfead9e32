#pragma once

#include "platform/office/PlainDbReader.h"

namespace PlainDb {

// A dBase / Visual FoxPro folder through shapelib: every .dbf file of the folder is a table
// named after the file. Deleted records are skipped; memo and other fields that live outside
// the .dbf file stay as empty columns.
class DbfReader : public Reader
{
public:
    explicit DbfReader(const QString &folder);
    bool open(QString *error) override;
    const QList<Table> &tables() const override { return m_tables; }
    bool readRows(int table, const RowSink &sink, QString *error) override;

private:
    QString m_folder;
    QStringList m_files;
    QList<Table> m_tables;
};

} // namespace PlainDb
