#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

struct zip;
struct zip_file;

// Zip containers through libzip (.docx and .xlsx are zip files).
namespace ZipFile {

// The most one entry may hold once unpacked. A few hundred kilobytes of zip can unpack to
// gigabytes, so an entry that declares more is refused before it is read, and one that turns
// out larger while it is read (the declared size can lie) is refused when it passes the bound.
inline constexpr qint64 MaxEntryBytes = qint64(256) << 20;
// An archive this program has just written itself (a large export's sheet) holds no such
// surprise: its entries are read as large as they are.
inline constexpr qint64 MaxWrittenEntryBytes = qint64(1) << 40;

// Writes the entries (name, bytes) into a new zip file in their order, under a temporary name
// that replaces path only when the archive is complete. Throws DataSetError naming the file.
void write(const QString &path, const QList<QPair<QString, QByteArray>> &entries);

class Archive;

// An entry of a new archive: its bytes, or the entry at `sourceIndex` of the source archive,
// copied as it is stored there (never unpacked), or the bytes of the file `file` (read while
// the archive is written, never whole in memory).
struct Entry {
    QString name;
    QByteArray bytes;
    qint64 sourceIndex = -1;
    QString file = QString();
};
void write(const QString &path, const QList<Entry> &entries, const Archive &source);
// The same without a source archive.
void writeEntries(const QString &path, const QList<Entry> &entries);

// One entry read as a stream (sequential), never more than the archive's bound. libzip stops
// at the size the archive declares; an entry whose data does not end there, or does not match
// its checksum, fails at its end instead of passing as good. When reading stops early,
// failure() says why (in Chinese, naming the entry); empty while all is well.
class EntryStream : public QIODevice
{
public:
    ~EntryStream() override;
    bool isSequential() const override { return true; }
    QString failure() const { return m_failure; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    friend class Archive;
    EntryStream(zip_file *file, const QString &entry, qint64 limit, qint64 declared,
                qint64 crc);

    zip_file *m_file = nullptr;
    QString m_entry;
    qint64 m_limit = 0;
    qint64 m_declared = -1;   // the size the archive states, -1 when it states none
    qint64 m_crc = -1;        // its CRC-32 likewise
    qint64 m_read = 0;
    quint32 m_runningCrc = 0;
    bool m_ended = false;
    QString m_failure;
};

// An archive opened for reading. Entry names are matched without regard to case, as Office
// programs do.
class Archive
{
public:
    // `maxEntryBytes` bounds every entry read from it (tests pass a smaller bound).
    explicit Archive(const QString &path, qint64 maxEntryBytes = MaxEntryBytes);
    ~Archive();
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    bool isOpen() const { return m_zip != nullptr; }
    bool contains(const QString &entry) const;
    // The entry's bytes; false with *error set when it is missing, too large or unreadable.
    bool read(const QString &entry, QByteArray *bytes, QString *error = nullptr) const;
    // The same for the entry at an index of names().
    bool readAt(qint64 index, QByteArray *bytes, QString *error = nullptr) const;
    // The names of the entries, in archive order.
    QStringList names() const;
    // The entry as a stream, for readers that do not need it whole (a worksheet's XML); null
    // with *error set when it is missing, declares too much or cannot be opened. The archive
    // must outlive the stream.
    std::unique_ptr<EntryStream> stream(const QString &entry, QString *error = nullptr) const;

private:
    friend void write(const QString &, const QList<Entry> &, const Archive &);
    std::unique_ptr<EntryStream> streamAt(qint64 index, const QString &entry,
                                          QString *error) const;
    static bool readAll(EntryStream &s, const QString &entry, QByteArray *bytes, QString *error);

    zip *m_zip = nullptr;
    QString m_path;
    qint64 m_limit;
};

// The bytes of one entry; false (and *error set when given) when the file or the entry cannot
// be read, or the entry unpacks to more than MaxEntryBytes.
bool readEntry(const QString &path, const QString &entry, QByteArray *bytes,
               QString *error = nullptr);

// The names of the entries, in archive order; empty when the file cannot be read.
QStringList entryNames(const QString &path);

} // namespace ZipFile
