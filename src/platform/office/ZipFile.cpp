/*
 * Packs and unpacks zip containers through libzip, whose functions are reached by way of zipLib().
 * Each public write function ends in the three-argument writeEntries, which builds the archive
 * under a temporary name and then swaps it in for the target. Reading starts with an Archive: an
 * entry's name is turned into an index, streamAt checks the declared size and opens an
 * EntryStream, and readAll drains that stream for callers who want the bytes whole. Trouble with
 * an entry comes back as false or null with a message, while writing raises.
 */
#include "platform/office/ZipFile.h"

#include "platform/office/OfficeFiles.h"
#include "platform/settings/LazyLibrary.h"

#include <QFile>
#include <QStringList>

#include <algorithm>

#include <zip.h>
#include <zlib.h>

// A libzip function has to be listed here before it can be called through zipLib().
#define ZIP_FUNCTIONS(F) F(zip_close) F(zip_discard) F(zip_fclose) F(zip_file_add) \
    F(zip_fopen_index) F(zip_fread) F(zip_get_name) F(zip_get_num_entries) F(zip_name_locate) \
    F(zip_open) F(zip_source_buffer) F(zip_source_file) F(zip_source_free) F(zip_source_zip) \
    F(zip_stat_index) \
    F(zip_stat_init)
TIQ_LAZY_LIBRARY(ZipLib, "zip", "4", ZIP_FUNCTIONS)

namespace ZipFile {

namespace {

// The library is checked on each call, so a missing libzip surfaces as an error at the first use
// and not as a call through an unresolved function.
const ZipLib &zipLib()
{
    const ZipLib &z = ZipLib::get();
    if (!z.ok())
        OfficeFiles::fail(z.error(QStringLiteral("Word 和 Excel 文件的读写")));
    return z;
}

void writeEntries(const QString &path, const QList<Entry> &entries, zip_t *source)
{
    const QString tmp = OfficeFiles::createTemporaryBeside(path, QStringLiteral(".zip"));
    int err = 0;
    // ZIP_TRUNCATE makes libzip ignore what the temporary file holds instead of trying to parse it
    // as an archive.
    zip_t *z = zipLib().zip_open(QFile::encodeName(tmp).constData(), ZIP_TRUNCATE, &err);
    if (!z) {
        QFile::remove(tmp);
        OfficeFiles::cannotWrite(path);
    }
    // The buffers are the callers' byte arrays, alive until zip_close has read them. An entry
    // of the source goes over with its stored bytes: nothing unpacks or packs it again.
    for (const Entry &e : entries) {
        // The first match wins: a source index when there is a source archive, then a file name,
        // then the bytes. An entry with neither index nor file and with empty bytes becomes an
        // empty entry.
        zip_source_t *src =
            e.sourceIndex >= 0 && source
                ? zipLib().zip_source_zip(z, source, zip_uint64_t(e.sourceIndex), 0, 0, -1)
            : !e.file.isEmpty()
                ? zipLib().zip_source_file(z, QFile::encodeName(e.file).constData(), 0, -1)
                : zipLib().zip_source_buffer(z, e.bytes.constData(),
                                             zip_uint64_t(e.bytes.size()), 0);
        // With ZIP_FL_OVERWRITE a repeated name replaces the data of the earlier entry instead of
        // failing. libzip takes over the source only when the add succeeds, so after a failed add
        // it is still ours to free.
        if (!src || zipLib().zip_file_add(z, e.name.toUtf8().constData(), src,
                                 ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            if (src)
                zipLib().zip_source_free(src);
            zipLib().zip_discard(z);
            QFile::remove(tmp);
            OfficeFiles::cannotWrite(path);
        }
    }
    // The data is read and written here, not in the loop above, so the source archive and the
    // named files must stay available until now. A failed close leaves the handle allocated, hence
    // the discard.
    if (zipLib().zip_close(z) != 0) {
        zipLib().zip_discard(z);
        QFile::remove(tmp);
        OfficeFiles::cannotWrite(path);
    }
    OfficeFiles::replaceFile(tmp, path);
}

} // namespace

void write(const QString &path, const QList<QPair<QString, QByteArray>> &entries)
{
    // The list keeps the byte arrays alive for the whole call, as the buffers handed to libzip
    // need. Index -1 marks each entry as plain bytes.
    QList<Entry> list;
    list.reserve(entries.size());
    for (const auto &e : entries)
        list.append({e.first, e.second, -1});
    writeEntries(path, list, nullptr);
}

void write(const QString &path, const QList<Entry> &entries, const Archive &source)
{
    writeEntries(path, entries, source.m_zip);
}

void writeEntries(const QString &path, const QList<Entry> &entries)
{
    writeEntries(path, entries, nullptr);
}

namespace {

// Limits from 1 MB up are shown in whole megabytes, smaller ones as a fraction: 256 << 20 gives
// "256", 524288 gives "0.5".
QString tooLarge(const QString &entry, qint64 limit)
{
    return QStringLiteral("%1解压后超过 %2 MB，文件可能已损坏，未读取")
        .arg(entry).arg(limit >= (1 << 20) ? QString::number(limit >> 20)
                                           : QString::number(double(limit) / (1 << 20), 'g', 2));
}

QString unreadable(const QString &entry)
{
    return QStringLiteral("无法读取%1").arg(entry);
}

} // namespace

// Takes over the open file, which the destructor closes. Opening the device here lets callers read
// at once; QIODevice refuses reads on a device that is not open.
EntryStream::EntryStream(zip_file *file, const QString &entry, qint64 limit, qint64 declared,
                         qint64 crc)
    : m_file(file)
    , m_entry(entry)
    , m_limit(limit)
    , m_declared(declared)
    , m_crc(crc)
{
    m_runningCrc = quint32(crc32(0, nullptr, 0));
    open(QIODevice::ReadOnly);
}

EntryStream::~EntryStream()
{
    if (m_file)
        zipLib().zip_fclose(m_file);
}

qint64 EntryStream::readData(char *data, qint64 maxSize)
{
    if (m_ended || !m_failure.isEmpty())
        return m_failure.isEmpty() ? 0 : -1;
    // QIODevice asks for nothing at times; only zip_fread's 0 for a real request is the end.
    if (maxSize <= 0)
        return 0;
    // One byte beyond the bound is asked for, so that an entry of exactly the bound passes
    // and any larger one is caught.
    const qint64 room = m_limit - m_read + 1;
    // Worked through with a limit of 100 and 100 bytes read, room is 1: a result of 0 is the
    // proper end, while a result of 1 brings m_read to 101 and fails below. Room never falls under
    // 1, because passing the limit ends the reading.
    const zip_int64_t n = zipLib().zip_fread(m_file, data, zip_uint64_t(std::min(maxSize, room)));
    if (n < 0) {
        m_failure = unreadable(m_entry);
        return -1;
    }
    m_read += n;
    if (m_read > m_limit) {
        m_failure = tooLarge(m_entry, m_limit);
        return -1;
    }
    if (n > 0) {
        m_runningCrc = quint32(crc32(m_runningCrc, reinterpret_cast<const Bytef *>(data),
                                     uInt(n)));
        return n;
    }
    // Size and checksum can only be judged at the end, when earlier chunks have already been
    // handed out. A streaming reader must therefore look at failure() before relying on what it
    // got. A value of -1 skips that check.
    if ((m_declared >= 0 && m_read != m_declared)
        || (m_crc >= 0 && m_runningCrc != quint32(m_crc))) {
        m_failure = QStringLiteral("%1已损坏（解压后的数据与文件中记录的不符）").arg(m_entry);
        return -1;
    }
    m_ended = true;
    return 0;
}

// A file that cannot be opened raises nothing here: m_zip stays null, and the reading methods
// answer for that case themselves.
Archive::Archive(const QString &path, qint64 maxEntryBytes)
    : m_path(path)
    , m_limit(maxEntryBytes)
{
    int err = 0;
    m_zip = zipLib().zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
}

// Discarding closes the archive without writing anything back to it.
Archive::~Archive()
{
    if (m_zip)
        zipLib().zip_discard(m_zip);
}

bool Archive::contains(const QString &entry) const
{
    return m_zip
           && zipLib().zip_name_locate(m_zip, entry.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
}

std::unique_ptr<EntryStream> Archive::stream(const QString &entry, QString *error) const
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return nullptr;
    };
    if (!m_zip)
        return fail(QStringLiteral("无法打开文件：%1").arg(m_path));
    const zip_int64_t index =
        zipLib().zip_name_locate(m_zip, entry.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0)
        return fail(QStringLiteral("文件中没有%1").arg(entry));
    return streamAt(index, entry, error);
}

std::unique_ptr<EntryStream> Archive::streamAt(qint64 index, const QString &entry,
                                               QString *error) const
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return nullptr;
    };
    if (!m_zip)
        return fail(QStringLiteral("无法打开文件：%1").arg(m_path));
    // Only the fields flagged in st.valid carry a value, so size and checksum are tested for their
    // flag before use.
    zip_stat_t st;
    zipLib().zip_stat_init(&st);
    if (index < 0 || zipLib().zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) != 0)
        return fail(QStringLiteral("文件中没有%1").arg(entry));
    if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(m_limit))
        return fail(tooLarge(entry, m_limit));
    zip_file_t *f = zipLib().zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!f)
        return fail(unreadable(entry));
    // The constructor is private and open to Archive as a friend, which std::make_unique is not.
    return std::unique_ptr<EntryStream>(
        new EntryStream(f, entry, m_limit, (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : -1,
                        (st.valid & ZIP_STAT_CRC) ? qint64(st.crc) : -1));
}

bool Archive::read(const QString &entry, QByteArray *bytes, QString *error) const
{
    const std::unique_ptr<EntryStream> s = stream(entry, error);
    return s && readAll(*s, entry, bytes, error);
}

// Goes by index without a name lookup, so it also reaches entries whose names differ only in case.
// The name serves the error messages.
bool Archive::readAt(qint64 index, QByteArray *bytes, QString *error) const
{
    const char *name = m_zip && index >= 0
                           ? zipLib().zip_get_name(m_zip, zip_uint64_t(index), ZIP_FL_ENC_GUESS)
                           : nullptr;
    const QString entry = name ? QString::fromUtf8(name) : QString::number(index);
    const std::unique_ptr<EntryStream> s = streamAt(index, entry, error);
    return s && readAll(*s, entry, bytes, error);
}

QStringList Archive::names() const
{
    QStringList out;
    if (!m_zip)
        return out;
    const zip_int64_t n = zipLib().zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char *name = zipLib().zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        // A nameless entry keeps its place as a null string, so that positions in the list remain
        // valid indexes for readAt.
        out << (name ? QString::fromUtf8(name) : QString());
    }
    return out;
}

// *bytes is assigned only after the stream has ended well; on failure the caller's array is left
// as it was.
bool Archive::readAll(EntryStream &stream, const QString &entry, QByteArray *bytes,
                      QString *error)
{
    EntryStream *s = &stream;
    QByteArray out;
    char chunk[64 * 1024];
    for (;;) {
        const qint64 n = s->read(chunk, sizeof chunk);
        if (n < 0) {
            if (error)
                *error = s->failure().isEmpty() ? unreadable(entry) : s->failure();
            return false;
        }
        if (n == 0)
            break;
        out.append(chunk, n);
    }
    *bytes = out;
    return true;
}

bool readEntry(const QString &path, const QString &entry, QByteArray *bytes, QString *error)
{
    const Archive archive(path);
    if (!archive.isOpen()) {
        if (error)
            *error = QStringLiteral("无法打开文件：%1").arg(path);
        return false;
    }
    return archive.read(entry, bytes, error);
}

QStringList entryNames(const QString &path)
{
    QStringList names = Archive(path).names();
    // Dropping the empty names shifts the positions, so this list, unlike Archive::names(), cannot
    // supply indexes for readAt.
    names.removeAll(QString());
    return names;
}

} // namespace ZipFile
