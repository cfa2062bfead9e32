#pragma once

#include "platform/office/PlainDbReader.h"

namespace PlainDb {

// A dBase / Visual FoxPro folder through shapelib: every .dbf file of the folder (or the one
// file, PathScope::File) is a table
// named after the file. Deleted records are skipped. Memo fields are read from the .dbt or
// .fpt file beside the table; without that file they, like other fields the reader cannot
// decode, stay as empty columns, and a memo that cannot be read stays empty and marks its
// column incomplete.
class DbfReader : public Reader
{
public:
    explicit DbfReader(const QString &path, PathScope scope = PathScope::Folder);
    bool open(QString *error) override;
    const QList<Table> &tables() const override { return m_tables; }
    bool readRows(int table, const RowSink &sink, QString *error) override;

private:
    QString m_folder;
    PathScope m_scope;
    QStringList m_files;
    QStringList m_memoFiles;   // one per table; empty when its memo fields are not read
    // One per table: its code page, learned on opening (without a mark that reads the
    // whole table once, which reading its rows need not do again).
    QList<QByteArray> m_codePages;
    QList<Table> m_tables;
};

} // namespace PlainDb
