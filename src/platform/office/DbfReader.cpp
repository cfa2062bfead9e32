#include "platform/office/DbfReader.h"

#include "platform/office/PlainDbText.h"
#include "platform/settings/LazyLibrary.h"
#include "platform/text/Currency.h"
#include "platform/text/Gbk.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <shapefil.h>

#define SHAPELIB_FUNCTIONS(F) F(DBFClose) F(DBFGetCodePage) F(DBFGetFieldCount) \
    F(DBFGetFieldInfo) F(DBFGetNativeFieldType) F(DBFGetRecordCount) F(DBFOpen) F(DBFReadTuple)
TIQ_LAZY_LIBRARY(ShpLib, "shp", "2", SHAPELIB_FUNCTIONS)

namespace {
const ShpLib &shpLib()
{
    return ShpLib::get();
}
} // namespace

#include <algorithm>
#include <memory>
#include <vector>

namespace PlainDb {

bool tableFiles(const QString &path, PathScope scope, const QString &suffix,
                const QString &kindName, QStringList *files, QString *error);

namespace {

// A D field's "yyyymmdd". Read by hand: QDate::fromString with a format took most of the time
// of a large table's import; anything but eight digits still goes through it.
QDate dbfDate(const QByteArray &text)
{
    if (text.size() == 8
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const auto num = [&text](int from, int len) {
            int v = 0;
            for (int i = from; i < from + len; ++i)
                v = v * 10 + (text.at(i) - '0');
            return v;
        };
        return QDate(num(0, 4), num(4, 2), num(6, 2));
    }
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyyMMdd"));
}

struct DbfCloser {
    void operator()(DBFInfo *h) const { shpLib().DBFClose(h); }
};
using DbfPtr = std::unique_ptr<DBFInfo, DbfCloser>;

// The first header byte, which tells dBase III, dBase IV and the FoxPro tables apart.
char tableVersion(const QString &file)
{
    QFile f(file);
    char version = 0;
    return f.open(QIODevice::ReadOnly) && f.getChar(&version) ? version : char(0);
}

// What shapelib does not check: a header that fits the file, and records that are all there.
QString checkHeader(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("文件无法读取");
    const qint64 size = f.size();
    if (size == 0)
        return QStringLiteral("文件是空的");
    const QByteArray h = f.read(32);
    if (h.size() < 32)
        return QStringLiteral("文件不完整");
    static const QByteArray versions = QByteArray::fromHex("0203043031324363838b8ecbf5fb");
    const auto u8 = [&h](int i) { return quint32(static_cast<unsigned char>(h.at(i))); };
    const quint32 records = u8(4) | u8(5) << 8 | u8(6) << 16 | u8(7) << 24;
    const quint32 headerLength = u8(8) | u8(9) << 8;
    const quint32 recordLength = u8(10) | u8(11) << 8;
    const int month = int(u8(2));
    const int day = int(u8(3));
    if (!versions.contains(h.at(0)) || headerLength < 33 || recordLength == 0 || month > 12
        || day > 31)
        return QStringLiteral("不是 dBase 数据表");
    if (quint64(size) < quint64(headerLength) + quint64(records) * recordLength)
        return QStringLiteral("文件不完整（应有 %1 条记录）").arg(records);
    return QString();
}

QVariant numberOf(const QByteArray &text, bool integer)
{
    const QByteArray t = text.trimmed();
    if (t.isEmpty() || t.startsWith('*'))
        return QVariant();
    bool ok = false;
    if (integer) {
        const qint64 n = t.toLongLong(&ok);
        if (ok)
            return n;
    }
    const double d = t.toDouble(&ok);
    return ok ? numberFromDigits(d, QString::fromLatin1(t)) : QVariant();
}

// A Visual FoxPro binary field of eight bytes, little-endian: Currency (Y) a 64-bit count of
// ten-thousandths, read exactly as money; DateTime (T) a julian day and the milliseconds of
// the day (day 0: empty).
QVariant binaryValue(char native, const char *bytes)
{
    const auto u8 = [bytes](int i) { return quint64(static_cast<unsigned char>(bytes[i])); };
    if (native == 'Y') {
        quint64 raw = 0;
        for (int i = 7; i >= 0; --i)
            raw = raw << 8 | u8(i);
        // As a double where that gives the amount back, as every other number.
        const Currency amount = Currency::fromRaw(qint64(raw));
        return amount.fitsDouble() ? QVariant(amount.toDouble()) : QVariant::fromValue(amount);
    }
    const qint64 day = qint32(u8(0) | u8(1) << 8 | u8(2) << 16 | u8(3) << 24);
    const qint64 ms = qint32(u8(4) | u8(5) << 8 | u8(6) << 16 | u8(7) << 24);
    if (day <= 0 || ms < 0 || ms >= 86400000)
        return QVariant();
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

// The memo file beside a table (the same name, .fpt for FoxPro tables, .dbt for dBase ones;
// the other suffix when only that one is there), in any letter case; empty when there is none.
QString memoFileOf(const QString &table, bool foxPro)
{
    const QFileInfo info(table);
    const QString base = info.completeBaseName();
    const QStringList suffixes = foxPro ? QStringList{QStringLiteral("fpt"), QStringLiteral("dbt")}
                                        : QStringList{QStringLiteral("dbt"), QStringLiteral("fpt")};
    const QFileInfoList entries = info.dir().entryInfoList(QDir::Files | QDir::Hidden);
    for (const QString &suffix : suffixes) {
        for (const QFileInfo &f : entries) {
            if (f.completeBaseName() == base
                && f.suffix().compare(suffix, Qt::CaseInsensitive) == 0)
                return f.absoluteFilePath();
        }
    }
    return QString();
}

// The blocks of a .dbt (dBase III: text up to a 0x1A mark; dBase IV: FF FF 08 00 and a
// little-endian length that counts the eight header bytes) or an .fpt (FoxPro: a big-endian
// block size in the header; each block a big-endian type and length before its bytes).
class MemoFile
{
public:
    bool open(const QString &file, bool dBase3)
    {
        m_file.setFileName(file);
        m_fox = QFileInfo(file).suffix().compare(QLatin1String("fpt"), Qt::CaseInsensitive) == 0;
        if (!m_file.open(QIODevice::ReadOnly))
            return false;
        m_size = m_file.size();
        const QByteArray h = m_file.read(32);
        if (h.size() < 32)
            return false;
        const auto u8 = [&h](int i) { return quint32(static_cast<unsigned char>(h.at(i))); };
        if (m_fox)
            m_blockSize = u8(6) << 8 | u8(7);
        else
            m_blockSize = dBase3 ? 0 : (u8(20) | u8(21) << 8);
        if (!m_fox && m_blockSize == 0)
            m_blockSize = 512;
        return m_blockSize > 0;
    }

    // The bytes of the memo starting at the block; false when they are not in the file.
    bool read(quint32 block, QByteArray *out)
    {
        out->clear();
        const qint64 offset = qint64(block) * m_blockSize;
        if (block == 0 || offset + 8 > m_size || !m_file.seek(offset))
            return false;
        const QByteArray head = m_file.read(8);
        if (head.size() < 8)
            return false;
        const auto u8 = [&head](int i) { return quint32(static_cast<unsigned char>(head.at(i))); };
        qint64 length = -1;
        if (m_fox) {
            length = qint64(u8(4) << 24 | u8(5) << 16 | u8(6) << 8 | u8(7));
        } else if (head.startsWith(QByteArrayLiteral("\xFF\xFF\x08\x00"))) {
            length = qint64(u8(4) | u8(5) << 8 | u8(6) << 16 | u8(7) << 24) - 8;
            if (length < 0)
                return false;
        }
        if (length >= 0) {
            if (offset + 8 + length > m_size)
                return false;
            *out = m_file.read(length);
            return out->size() == length;
        }
        // dBase III: the text runs to its end mark, or to the end of the file.
        if (!m_file.seek(offset))
            return false;
        while (!m_file.atEnd()) {
            const QByteArray chunk = m_file.read(512);
            const qsizetype end = chunk.indexOf('\x1A');
            if (end >= 0) {
                out->append(chunk.left(end));
                break;
            }
            out->append(chunk);
        }
        return true;
    }

private:
    QFile m_file;
    qint64 m_size = 0;
    qint64 m_blockSize = 0;
    bool m_fox = false;
};

// A memo field's block number: ten digits in dBase and FoxPro 2, four little-endian bytes
// in Visual FoxPro. 0 when the record has no memo; false when the number is not one.
bool memoBlock(const char *bytes, int width, quint32 *block)
{
    *block = 0;
    if (width == 4) {
        const auto u8 = [bytes](int i) { return quint32(static_cast<unsigned char>(bytes[i])); };
        *block = u8(0) | u8(1) << 8 | u8(2) << 16 | u8(3) << 24;
        return true;
    }
    const QByteArray t = QByteArray(bytes, width).trimmed();
    if (t.isEmpty())
        return true;
    bool ok = false;
    *block = t.toUInt(&ok);
    return ok;
}

bool isMemoField(char native, int width)
{
    return QByteArray("MGPW").contains(native) && (width == 4 || width == 10);
}

// A field's value as shapelib hands it as a string: its bytes up to a NUL, spaces trimmed on
// both sides. Split from the record read once, rather than asked of shapelib field by field.
QByteArrayView fieldText(const char *bytes, int width)
{
    int from = 0;
    int to = 0;
    while (to < width && bytes[to] != '\0')
        ++to;
    while (from < to && bytes[from] == ' ')
        ++from;
    while (to > from && bytes[to - 1] == ' ')
        --to;
    return QByteArrayView(bytes + from, to - from);
}

// The code page of an open table: its mark (the header's language driver, a .cpg file);
// without one, UTF-8 when its text is valid UTF-8 and not plain ASCII, as the text import
// decides (other programs write UTF-8 tables without a mark), else GBK.
QByteArray tableCodePage(DBFHandle h)
{
    const char *cp = shpLib().DBFGetCodePage(h);
    if (cp && *cp)
        return dbaseCodePage(QByteArray(cp));
    QByteArray text;
    const int fields = shpLib().DBFGetFieldCount(h);
    for (int i = 0; i < fields; ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        shpLib().DBFGetFieldInfo(h, i, name, nullptr, nullptr);
        text += name;
    }
    QList<int> textFields;
    for (int i = 0; i < fields; ++i) {
        if (shpLib().DBFGetNativeFieldType(h, i) == 'C')
            textFields.append(i);
    }
    const int records = shpLib().DBFGetRecordCount(h);
    for (int r = 0; !textFields.isEmpty() && r < records; ++r) {
        const char *tuple = shpLib().DBFReadTuple(h, r);
        if (!tuple)
            continue;
        for (int i : std::as_const(textFields))
            text += fieldText(tuple + h->panFieldOffset[i], h->panFieldSize[i]);
    }
    const bool ascii = std::all_of(text.cbegin(), text.cend(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return !ascii && Gbk::isValidUtf8(text) ? QByteArrayLiteral("UTF-8")
                                            : dbaseCodePage(QByteArray());
}

} // namespace

DbfReader::DbfReader(const QString &path, PathScope scope)
    : m_folder(path), m_scope(scope)
{
}

bool DbfReader::open(QString *error)
{
    if (!shpLib().ok()) {
        if (error)
            *error = shpLib().error(QStringLiteral("dBase 数据表的读取"));
        return false;
    }
    m_files.clear();
    m_memoFiles.clear();
    m_codePages.clear();
    m_tables.clear();
    QStringList files;
    if (!tableFiles(m_folder, m_scope, QStringLiteral("dbf"), QStringLiteral("dBase 数据表"),
                    &files, error))
        return false;
    for (const QString &file : files) {
        const QString reason = checkHeader(file);
        DbfPtr h(reason.isEmpty() ? shpLib().DBFOpen(QFile::encodeName(file).constData(), "rb")
                                  : nullptr);
        if (!h) {
            *error = fileError(file, reason.isEmpty() ? QStringLiteral("不是 dBase 数据表")
                                                      : reason);
            m_tables.clear();
            return false;
        }
        const QByteArray codePage = tableCodePage(h.get());
        const TextDecoder names(codePage);
        // Memo fields are read where the table's memo file is there and opens.
        const char version = tableVersion(file);
        const QString memo = memoFileOf(file, QByteArray("\x30\x31\x32\xF5\xFB").contains(version));
        MemoFile memoFile;
        const bool memos = !memo.isEmpty() && memoFile.open(memo, version == '\x83');
        Table t;
        t.name = QFileInfo(file).completeBaseName();
        const int n = shpLib().DBFGetFieldCount(h.get());
        for (int i = 0; i < n; ++i) {
            char name[XBASE_FLDNAME_LEN_READ + 1] = {};
            int width = 0;
            int decimals = 0;
            shpLib().DBFGetFieldInfo(h.get(), i, name, &width, &decimals);
            const char native = shpLib().DBFGetNativeFieldType(h.get(), i);
            Column c;
            c.name = names.decode(QByteArray(name)).trimmed();
            switch (native) {
            case 'C': c.kind = ColumnKind::Text; c.length = width; break;
            case 'M':   // memo text; general, picture and blob fields as their bytes
            case 'G':
            case 'P':
            case 'W':
                c.kind = !memos || !isMemoField(native, width) ? ColumnKind::Unreadable
                         : native == 'M'                       ? ColumnKind::Memo
                                                               : ColumnKind::Blob;
                break;
            case 'N':
            case 'F':
                c.kind = decimals == 0 && width <= 18 ? ColumnKind::Integer : ColumnKind::Float;
                break;
            case 'D': c.kind = ColumnKind::DateTime; break;
            case 'L': c.kind = ColumnKind::Bit; break;
            // Visual FoxPro's binary Currency (Y) and DateTime (T) fields.
            case 'Y': c.kind = width == 8 ? ColumnKind::Money : ColumnKind::Unreadable; break;
            case 'T': c.kind = width == 8 ? ColumnKind::DateTime : ColumnKind::Unreadable; break;
            default: c.kind = ColumnKind::Unreadable; break;   // memo, general, binary ...
            }
            t.columns.append(c);
        }
        m_files.append(file);
        m_memoFiles.append(memos ? memo : QString());
        m_codePages.append(codePage);
        m_tables.append(t);
    }
    return true;
}

bool DbfReader::readRows(int table, const RowSink &sink, QString *error)
{
    if (table < 0 || table >= m_files.size()) {
        *error = fileError(m_folder, QStringLiteral("没有这个数据表"));
        return false;
    }
    const QString file = m_files.at(table);
    DbfPtr h(shpLib().DBFOpen(QFile::encodeName(file).constData(), "rb"));
    if (!h) {
        *error = fileError(file, QStringLiteral("文件无法读取"));
        return false;
    }
    const TextDecoder text(m_codePages.at(table));
    Table &t = m_tables[table];
    MemoFile memo;
    const QString memoName = m_memoFiles.at(table);
    if (!memoName.isEmpty() && !memo.open(memoName, tableVersion(file) == '\x83')) {
        *error = fileError(memoName, QStringLiteral("文件无法读取"));
        return false;
    }
    QByteArray memoBytes;
    const int records = shpLib().DBFGetRecordCount(h.get());
    const int fields = int(t.columns.size());
    std::vector<char> natives(static_cast<size_t>(fields));
    for (int c = 0; c < fields; ++c)
        natives[size_t(c)] = shpLib().DBFGetNativeFieldType(h.get(), c);
    // Most tables repeat a few dates: a date read before is not made again, as a local
    // date-time costs a time-zone look-up.
    QHash<qint64, QVariant> dates;
    Row row;
    row.reserve(fields);
    for (int r = 0; r < records; ++r) {
        // The record is read once and its fields split from it, as shapelib would hand them.
        const char *tuple = shpLib().DBFReadTuple(h.get(), r);
        if (tuple && *tuple == '*')
            continue;
        row.clear();
        if (!tuple) {
            // A record that cannot be read gives an empty row, as its fields would.
            for (int c = 0; c < fields; ++c)
                row.append(QVariant());
            if (!sink(row))
                return false;
            continue;
        }
        for (int c = 0; c < fields; ++c) {
            const ColumnKind kind = t.columns.at(c).kind;
            const char native = natives[size_t(c)];
            const char *bytes = tuple + h->panFieldOffset[c];
            const int width = h->panFieldSize[c];
            if (kind == ColumnKind::Memo || kind == ColumnKind::Blob) {
                quint32 block = 0;
                const bool ok = memoBlock(bytes, width, &block)
                                && (block == 0 || memo.read(block, &memoBytes));
                if (!ok)
                    t.columns[c].incomplete = true;
                if (!ok || block == 0 || memoBytes.isEmpty()) {
                    row.append(QVariant());
                } else if (kind == ColumnKind::Blob) {
                    row.append(memoBytes);
                } else {
                    while (memoBytes.endsWith('\x1A') || memoBytes.endsWith('\0'))
                        memoBytes.chop(1);
                    const QString s = text.decode(memoBytes);
                    row.append(s.isEmpty() ? QVariant() : QVariant(s));
                }
                continue;
            }
            if ((native == 'Y' || native == 'T') && kind != ColumnKind::Unreadable) {
                row.append(binaryValue(native, bytes));
                continue;
            }
            if (kind == ColumnKind::Unreadable) {
                row.append(QVariant());
                continue;
            }
            // shapelib's empty values ("", "*...", "?", "00000000") read as empty below anyway.
            const QByteArrayView field = fieldText(bytes, width);
            const QByteArray value = QByteArray::fromRawData(field.data(), field.size());
            switch (kind) {
            case ColumnKind::Text: {
                QString s = text.decode(field.data(), int(field.size()));
                while (s.endsWith(u' '))
                    s.chop(1);
                row.append(s.isEmpty() ? QVariant() : QVariant(s));
                break;
            }
            case ColumnKind::Integer: row.append(numberOf(value, true)); break;
            case ColumnKind::Float: row.append(numberOf(value, false)); break;
            case ColumnKind::DateTime: {
                const QDate d = dbfDate(value.trimmed());
                if (!d.isValid()) {
                    row.append(QVariant());
                    break;
                }
                auto it = dates.constFind(d.toJulianDay());
                if (it == dates.constEnd())
                    it = dates.insert(d.toJulianDay(), QDateTime(d, QTime(0, 0)));
                row.append(*it);
                break;
            }
            case ColumnKind::Bit: {
                const char ch = value.trimmed().isEmpty() ? '?' : value.trimmed().at(0);
                if (QByteArray("TtYy").contains(ch))
                    row.append(true);
                else if (QByteArray("FfNn").contains(ch))
                    row.append(false);
                else
                    row.append(QVariant());
                break;
            }
            default: row.append(QVariant()); break;
            }
        }
        if (!sink(row))
            return false;
    }
    return true;
}

} // namespace PlainDb
