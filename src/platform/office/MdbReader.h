#pragma once

#include "platform/office/PlainDbReader.h"

#include <QByteArray>

namespace PlainDb {

// An Access file (.mdb) through libmdb. Its tables, without the engine's MSys* tables. libmdb
// reads files without their database password, so none is asked for.
class MdbReader : public Reader
{
public:
    explicit MdbReader(const QString &file);
    // Reads from bytes in memory (libmdb's mdb_open_buffer); the file name is for messages.
    MdbReader(const QString &name, const QByteArray &bytes);
    ~MdbReader() override;
    MdbReader(const MdbReader &) = delete;
    MdbReader &operator=(const MdbReader &) = delete;

    bool open(QString *error) override;
    const QList<Table> &tables() const override { return m_tables; }
    bool readRows(int table, const RowSink &sink, QString *error) override;

    // Whether the bytes begin as a Jet or ACE database does; libmdb trusts any file it is
    // given, so nothing else reaches it. Empty when they do, else the reason.
    static QString checkSignature(const QByteArray &head, qint64 fileSize);

private:
    void closeHandle();

    QString m_file;
    QByteArray m_bytes;
    bool m_fromBuffer = false;
    void *m_mdb = nullptr;   // MdbHandle
    QList<Table> m_tables;
    QStringList m_names;     // libmdb's own names of the tables
};

} // namespace PlainDb
