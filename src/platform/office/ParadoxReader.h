#pragma once

#include "platform/office/PlainDbReader.h"

namespace PlainDb {

// A Paradox folder through pxlib: every .db file of the folder (or the one file,
// PathScope::File) is a table named after the
// file. Memo and picture fields live in .mb files and stay as empty columns.
class ParadoxReader : public Reader
{
public:
    explicit ParadoxReader(const QString &path, PathScope scope = PathScope::Folder);
    bool open(QString *error) override;
    const QList<Table> &tables() const override { return m_tables; }
    bool readRows(int table, const RowSink &sink, QString *error) override;

private:
    QString m_folder;
    PathScope m_scope;
    QStringList m_files;
    QList<Table> m_tables;
};

} // namespace PlainDb
