/*
 * Extracts one named stream from an OLE compound file held in memory. open() checks the header,
 * joins the sector table (FAT) from its scattered sectors and loads the directory through it;
 * read() then looks for the name among the root's own entries and follows the entry's chain of
 * sectors into the caller's array. read() relies on the tables of a successful open(), the order
 * readStream() keeps. Failures come back as a message, an empty one meaning success.
 */
#include "platform/office/CompoundFile.h"

#include <QtEndian>

#include <vector>

namespace CompoundFile {

namespace {

constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 LastRegular = 0xFFFFFFFA;   // ids from here up mark, not point
constexpr int DirEntrySize = 128;

// No range check here: callers must know that the two bytes (four for u32) lie within b.
quint16 u16(const QByteArray &b, qint64 at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

quint32 u32(const QByteArray &b, qint64 at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

class Reader
{
public:
    explicit Reader(const QByteArray &file) : m_file(file) {}

    QString open()
    {
        static const char signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
        if (m_file.size() < 512 || !m_file.startsWith(QByteArray(signature, 8)))
            return QStringLiteral("不是复合文档");
        const quint16 shift = u16(m_file, 0x1E);
        // Shift 9 gives sectors of 512 bytes and 12 gives 4096; the 6 stands for the 64-byte small
        // sectors that readEntry() takes as fixed.
        if ((shift != 9 && shift != 12) || u16(m_file, 0x20) != 6)
            return broken();
        m_sectorSize = 1 << shift;
        if (m_file.size() < 2 * qint64(m_sectorSize))
            return broken();
        // The header takes the first sector's room and a partial last sector is not counted: 1700
        // bytes give (1700 - 512) / 512 = 2. An id below m_sectors therefore lies wholly within
        // the file.
        m_sectors = quint32((m_file.size() - m_sectorSize) / m_sectorSize);

        // The FAT's sectors: 109 named in the header, the rest in the DIFAT chain.
        std::vector<quint32> fatSectors;
        for (int i = 0; i < 109; ++i) {
            const quint32 s = u32(m_file, 0x4C + 4 * i);
            if (s < LastRegular)
                fatSectors.push_back(s);
        }
        quint32 difat = u32(m_file, 0x44);
        // The last slot names the next DIFAT sector, so 512 bytes hold 128 - 1 = 127 ids.
        const int perDifat = m_sectorSize / 4 - 1;
        for (quint32 seen = 0; difat < LastRegular; ++seen) {
            if (difat >= m_sectors || seen > m_sectors)
                return broken();
            const qint64 at = offset(difat);
            for (int i = 0; i < perDifat; ++i) {
                const quint32 s = u32(m_file, at + 4 * i);
                if (s < LastRegular)
                    fatSectors.push_back(s);
            }
            difat = u32(m_file, at + 4 * perDifat);
        }
        if (fatSectors.size() > m_sectors)
            return broken();
        m_fat.reserve(fatSectors.size() * size_t(m_sectorSize / 4));
        for (quint32 s : fatSectors) {
            if (s >= m_sectors)
                return broken();
            const qint64 at = offset(s);
            for (int i = 0; i < m_sectorSize / 4; ++i)
                m_fat.push_back(u32(m_file, at + 4 * i));
        }
        if (!chain(m_fat, u32(m_file, 0x30), &m_directory, nullptr))
            return broken();
        // The root entry must be there, since read() and readEntry() take its fields without
        // asking.
        if (m_directory.size() < DirEntrySize)
            return broken();
        return QString();
    }

    QString read(const QStringList &names, QByteArray *stream) const
    {
        // The root's children form a tree through their left and right siblings; an embedded
        // object keeps its own streams, of the same names, one level down.
        const quint32 entries = quint32(m_directory.size() / DirEntrySize);
        std::vector<quint32> topLevel;
        std::vector<bool> seen(entries, false);
        std::vector<quint32> todo{u32(m_directory, 0x4C)};
        while (!todo.empty()) {
            const quint32 e = todo.back();
            todo.pop_back();
            // Marks for "no sibling" are larger than any entry number and drop out here; seen
            // stops links that run in a circle.
            if (e >= entries || seen[e])
                continue;
            seen[e] = true;
            topLevel.push_back(e);
            const qint64 at = qint64(e) * DirEntrySize;
            todo.push_back(u32(m_directory, at + 0x44));
            todo.push_back(u32(m_directory, at + 0x48));
        }
        // Names are tried in the caller's order, so an earlier name wins wherever its entry stands
        // in the directory. The first match decides even when its stream is broken.
        for (const QString &wanted : names) {
            for (quint32 e : topLevel) {
                const qint64 at = qint64(e) * DirEntrySize;
                if (m_directory.at(at + 0x42) != 2 || entryName(at).compare(
                        wanted, Qt::CaseInsensitive) != 0)
                    continue;
                return readEntry(at, stream) ? QString() : broken();
            }
        }
        return QStringLiteral("找不到数据流“%1”").arg(names.join(QStringLiteral("”或“")));
    }

private:
    static QString broken() { return QStringLiteral("复合文档已损坏"); }

    qint64 offset(quint32 sector) const { return (qint64(sector) + 1) * m_sectorSize; }

    QString entryName(qint64 at) const
    {
        // The stored length counts bytes with the closing NUL: 10 bytes give 10 / 2 - 1 = 4
        // characters. The cap of 64 keeps to the name field, and a length of 0 gives an empty
        // name.
        const int bytes = std::min<int>(u16(m_directory, at + 0x40), 64);
        const int chars = std::max(0, bytes / 2 - 1);
        QString name;
        for (int i = 0; i < chars; ++i)
            name += QChar(u16(m_directory, at + 2 * i));
        return name;
    }

    // The sectors of the chain from `start` through `table`, taken from `source` (the file
    // when null) in units of `unit` bytes.
    bool chain(const std::vector<quint32> &table, quint32 start, QByteArray *out,
               const QByteArray *source, int unit = 0) const
    {
        out->clear();
        const int size = source ? unit : m_sectorSize;
        // A chain has at most as many links as the table has entries, so more steps mean a circle.
        // An id past the table, free marks included, fails as well.
        for (quint32 s = start, steps = 0; s != EndOfChain; s = table[s], ++steps) {
            if (s >= table.size() || steps >= table.size())
                return false;
            const qint64 at = source ? qint64(s) * unit : offset(s);
            const QByteArray &from = source ? *source : m_file;
            if (at + size > from.size())
                return false;
            out->append(from.constData() + at, size);
        }
        return true;
    }

    bool readEntry(qint64 at, QByteArray *stream) const
    {
        const quint32 start = u32(m_directory, at + 0x74);
        const qint64 size = u32(m_directory, at + 0x78);
        // Header field 0x38 is the size from which a stream lies in regular sectors.
        if (size >= qint64(u32(m_file, 0x38))) {
            if (!chain(m_fat, start, stream, nullptr) || stream->size() < size)
                return false;
        } else {
            // Small streams live in 64-byte sectors of the root entry's mini stream.
            QByteArray mini;
            QByteArray miniFatBytes;
            if (!chain(m_fat, u32(m_directory, 0x74), &mini, nullptr)
                || !chain(m_fat, u32(m_file, 0x3C), &miniFatBytes, nullptr))
                return false;
            std::vector<quint32> miniFat(size_t(miniFatBytes.size() / 4));
            for (size_t i = 0; i < miniFat.size(); ++i)
                miniFat[i] = u32(miniFatBytes, qint64(i) * 4);
            if (!chain(miniFat, start, stream, &mini, 64) || stream->size() < size)
                return false;
        }
        // Chains give whole sectors: a stream of 100 bytes arrives as two units of 64 and is cut
        // from 128 to 100.
        stream->truncate(size);
        return true;
    }

    const QByteArray &m_file;
    int m_sectorSize = 512;
    quint32 m_sectors = 0;
    std::vector<quint32> m_fat;
    QByteArray m_directory;
};

} // namespace

QString readStream(const QByteArray &file, const QStringList &names, QByteArray *stream)
{
    Reader reader(file);
    // If open() fails, *stream is untouched; a broken chain in read() may leave part of the data
    // in it.
    const QString failure = reader.open();
    return failure.isEmpty() ? reader.read(names, stream) : failure;
}

} // namespace CompoundFile
