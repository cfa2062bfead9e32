#include "platform/office/ParadoxReader.h"

#include "platform/office/PlainDbText.h"
#include "platform/settings/LazyLibrary.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

extern "C" {
#include <paradox.h>
}

#define PXLIB_FUNCTIONS(F) F(PX_new3) F(PX_SdnToGregorian) F(PX_close) F(PX_delete) \
    F(PX_get_data_alpha) F(PX_get_data_bcd) F(PX_get_data_byte) F(PX_get_data_bytes) \
    F(PX_get_data_double) F(PX_get_data_long) F(PX_get_data_short) F(PX_get_field) \
    F(PX_get_fields) F(PX_get_num_fields) F(PX_get_num_records) F(PX_get_record) \
    F(PX_get_recordsize) F(PX_open_file) F(PX_open_fp)
TIQ_LAZY_LIBRARY(PxLib, "px", "0", PXLIB_FUNCTIONS)

namespace {
const PxLib &pxLib()
{
    return PxLib::get();
}
} // namespace

namespace PlainDb {

bool tableFiles(const QString &path, PathScope scope, const QString &suffix,
                const QString &kindName, QStringList *files, QString *error);

namespace {

// pxlib reports through a callback; the last message becomes the reason shown.
void collectError(pxdoc_t *, int, const char *msg, void *data)
{
    if (data && msg)
        *static_cast<QString *>(data) = QString::fromLocal8Bit(msg).trimmed();
}

class PxFile
{
public:
    explicit PxFile(const QString &file)
    {
        m_doc = pxLib().PX_new3(collectError, nullptr, nullptr, nullptr, &m_message);
        if (m_doc && pxLib().PX_open_file(m_doc, QFile::encodeName(file).constData()) == 0)
            m_open = true;
    }
    // Over a stream the caller keeps open until this is gone (pxlib does not close it).
    explicit PxFile(FILE *stream)
    {
        m_doc = pxLib().PX_new3(collectError, nullptr, nullptr, nullptr, &m_message);
        if (m_doc && stream && pxLib().PX_open_fp(m_doc, stream) == 0)
            m_open = true;
    }
    ~PxFile()
    {
        if (!m_doc)
            return;
        if (m_open)
            pxLib().PX_close(m_doc);
        pxLib().PX_delete(m_doc);
    }
    PxFile(const PxFile &) = delete;
    PxFile &operator=(const PxFile &) = delete;

    bool isOpen() const { return m_open; }
    pxdoc_t *doc() const { return m_doc; }
    const QString &message() const { return m_message; }

private:
    pxdoc_t *m_doc = nullptr;
    bool m_open = false;
    QString m_message;
};

// The header fields pxlib trusts without a check (Paradox table header, little-endian).
struct RawHeader {
    int recordSize = 0;
    int headerSize = 0;
    int fileType = 0;
    int blockSize = 0;
    int fileBlocks = 0;
    int firstBlock = 0;
};
constexpr qint64 RecordCountOffset = 0x06;
constexpr qint64 FirstBlockOffset = 0x0E;
constexpr qint64 FixedHeaderSize = 0x58;

int u16At(const QByteArray &b, int at)
{
    return int(uchar(b.at(at))) | int(uchar(b.at(at + 1))) << 8;
}

// What pxlib leaves unchecked: a header that contradicts itself or the file's size. pxlib
// divides by the block size and allocates by it before a single record is read.
QString checkHeader(const QString &file, RawHeader *h)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("文件无法读取");
    const qint64 size = f.size();
    const QByteArray b = f.read(FixedHeaderSize);
    if (b.size() < FixedHeaderSize)
        return QStringLiteral("不是 Paradox 数据表");
    h->recordSize = u16At(b, 0x00);
    h->headerSize = u16At(b, 0x02);
    h->fileType = uchar(b.at(0x04));
    const int maxTableSize = uchar(b.at(0x05));
    h->blockSize = maxTableSize * 0x400;
    h->fileBlocks = u16At(b, 0x0C);
    h->firstBlock = u16At(b, int(FirstBlockOffset));
    if (h->fileType != pxfFileTypIndexDB && h->fileType != pxfFileTypNonIndexDB)
        return h->fileType == pxfFileTypPrimIndex || h->fileType <= 8
            ? QStringLiteral("不是 Paradox 数据表（是索引文件）")
            : QStringLiteral("不是 Paradox 数据表");
    if (maxTableSize < 1 || maxTableSize > 32 || h->headerSize < FixedHeaderSize
        || h->recordSize <= 0 || h->recordSize > h->blockSize - 6)
        return QStringLiteral("不是 Paradox 数据表（文件头已损坏）");
    if (size < qint64(h->headerSize) + qint64(h->fileBlocks) * h->blockSize)
        return QStringLiteral("文件不完整");
    if (h->firstBlock > h->fileBlocks)
        return QStringLiteral("文件已损坏（数据块链有误）");
    return QString();
}

// The file as pxlib reads it, except that the header names no first data block and no
// records, so that opening it follows no chain.
struct HiddenChain {
    QFile file;
};

ssize_t hiddenChainRead(void *cookie, char *buffer, size_t size)
{
    QFile &f = static_cast<HiddenChain *>(cookie)->file;
    const qint64 at = f.pos();
    const qint64 n = f.read(buffer, qint64(size));
    // The record count goes too, or pxlib complains on stderr that the blocks hold none.
    for (const auto &[from, length] : {std::pair{RecordCountOffset, qint64(4)},
                                      std::pair{FirstBlockOffset, qint64(2)}}) {
        for (qint64 i = std::max(at, from); i < std::min(at + n, from + length); ++i)
            buffer[i - at] = 0;
    }
    return n < 0 ? -1 : ssize_t(n);
}

int hiddenChainSeek(void *cookie, off64_t *offset, int whence)
{
    QFile &f = static_cast<HiddenChain *>(cookie)->file;
    qint64 to = *offset;
    if (whence == SEEK_CUR)
        to += f.pos();
    else if (whence == SEEK_END)
        to += f.size();
    if (to < 0 || !f.seek(to))
        return -1;
    *offset = to;
    return 0;
}

int hiddenChainClose(void *)
{
    return 0;
}

// pxlib follows the chain of data blocks from the header's first block without an end: a
// block number outside the file or a chain that comes back to a block it passed keeps it
// reading for ever. The chain is walked here first, each block at most once, as pxlib sees
// it (through pxlib's own reads, which undo an encrypted table's scrambling).
QString checkBlockChain(const QString &file, const RawHeader &h)
{
    HiddenChain hidden;
    hidden.file.setFileName(file);
    if (!hidden.file.open(QIODevice::ReadOnly))
        return QStringLiteral("文件无法读取");
    cookie_io_functions_t io{};
    io.read = hiddenChainRead;
    io.seek = hiddenChainSeek;
    io.close = hiddenChainClose;
    FILE *stream = fopencookie(&hidden, "r", io);
    if (!stream)
        return QStringLiteral("文件无法读取");
    QString reason;
    {
        PxFile px(stream);
        if (!px.isOpen()) {
            reason = QStringLiteral("不是 Paradox 数据表");
        } else {
            pxdoc_t *doc = px.doc();
            std::vector<bool> seen(size_t(h.fileBlocks) + 1, false);
            for (int block = h.firstBlock; block != 0 && reason.isEmpty();) {
                char head[6] = {};
                if (block < 1 || block > h.fileBlocks || seen[size_t(block)]) {
                    reason = QStringLiteral("文件已损坏（数据块链有误）");
                    break;
                }
                seen[size_t(block)] = true;
                const long at = long(h.headerSize) + long(block - 1) * h.blockSize;
                if (doc->seek(doc, doc->px_stream, at, SEEK_SET) < 0
                    || doc->read(doc, doc->px_stream, sizeof head, head) != sizeof head)
                    reason = QStringLiteral("文件不完整");
                block = int(uchar(head[0])) | int(uchar(head[1])) << 8;
            }
        }
    }
    fclose(stream);
    return reason;
}

// The bytes a field of the kind takes; 0 for the kinds whose width the header gives.
int fixedWidth(char type)
{
    switch (type) {
    case pxfLogical: return 1;
    case pxfShort: return 2;
    case pxfDate:
    case pxfLong:
    case pxfAutoInc:
    case pxfTime: return 4;
    case pxfNumber:
    case pxfCurrency:
    case pxfTimestamp: return 8;
    case pxfBCD: return 17;
    default: return 0;
    }
}

// pxlib copies a value into a buffer of its kind's width with the width the header declares,
// and walks a record by the declared widths: a field wider than its kind, or fields wider than
// the record, would write over its stack or read past the record.
QString checkFields(pxdoc_t *doc)
{
    const int n = pxLib().PX_get_num_fields(doc);
    const pxfield_t *fields = pxLib().PX_get_fields(doc);
    qint64 total = 0;
    for (int i = 0; i < n; ++i) {
        const int width = fixedWidth(fields[i].px_ftype);
        // A BCD value holds 32 digits at most.
        if (fields[i].px_flen <= 0 || (width && fields[i].px_flen != width)
            || (fields[i].px_ftype == pxfBCD && (fields[i].px_fdc < 0 || fields[i].px_fdc > 32)))
            return QStringLiteral("不是 Paradox 数据表（字段长度有误）");
        total += fields[i].px_flen;
    }
    if (total > pxLib().PX_get_recordsize(doc))
        return QStringLiteral("不是 Paradox 数据表（字段长度有误）");
    return QString();
}

// Opens a table with pxlib once its header and its block chain were found sound; the reason
// why not otherwise.
QString openChecked(const QString &file, std::optional<PxFile> &px)
{
    RawHeader header;
    QString reason = checkHeader(file, &header);
    if (reason.isEmpty())
        reason = checkBlockChain(file, header);
    if (!reason.isEmpty())
        return reason;
    px.emplace(file);
    if (!px->isOpen())
        return px->message().isEmpty() ? QStringLiteral("不是 Paradox 数据表")
                                        : QStringLiteral("不是 Paradox 数据表（%1）")
                                              .arg(px->message());
    if (px->doc()->px_head->px_numfields <= 0)
        return QStringLiteral("不是 Paradox 数据表");
    return checkFields(px->doc());
}

ColumnKind kindOf(char type)
{
    switch (type) {
    case pxfAlpha: return ColumnKind::Text;
    case pxfDate:
    case pxfTimestamp: return ColumnKind::DateTime;
    case pxfShort:
    case pxfLong:
    case pxfAutoInc: return ColumnKind::Integer;
    case pxfCurrency: return ColumnKind::Money;
    case pxfNumber:
    case pxfBCD: return ColumnKind::Float;
    case pxfLogical: return ColumnKind::Bit;
    case pxfTime: return ColumnKind::Text;
    case pxfBytes: return ColumnKind::Blob;
    default: return ColumnKind::Unreadable;   // memo, BLOb, graphic, OLE: in the .mb file
    }
}

// Days since 1 January of the year 1 (day 1) as a date.
QDate dateOfDays(long days)
{
    int y = 0, m = 0, d = 0;
    pxLib().PX_SdnToGregorian(days + 1721425L, &y, &m, &d);
    return QDate(y, m, d);
}

} // namespace

ParadoxReader::ParadoxReader(const QString &path, PathScope scope)
    : m_folder(path), m_scope(scope)
{
}

bool ParadoxReader::open(QString *error)
{
    if (!pxLib().ok()) {
        if (error)
            *error = pxLib().error(QStringLiteral("Paradox 数据表的读取"));
        return false;
    }
    m_files.clear();
    m_tables.clear();
    QStringList files;
    if (!tableFiles(m_folder, m_scope, QStringLiteral("db"), QStringLiteral("Paradox 数据表"),
                    &files, error))
        return false;
    for (const QString &file : files) {
        if (QFileInfo(file).size() == 0) {
            *error = fileError(file, QStringLiteral("文件是空的"));
            return false;
        }
        std::optional<PxFile> px;
        const QString reason = openChecked(file, px);
        if (!reason.isEmpty()) {
            *error = fileError(file, reason);
            m_files.clear();
            m_tables.clear();
            return false;
        }
        const TextDecoder names(codePageName(px->doc()->px_head->px_doscodepage));
        Table t;
        t.name = QFileInfo(file).completeBaseName();
        const int n = pxLib().PX_get_num_fields(px->doc());
        for (int i = 0; i < n; ++i) {
            const pxfield_t *f = pxLib().PX_get_field(px->doc(), i);
            Column c;
            c.name = names.decode(QByteArray(f->px_fname)).trimmed();
            c.kind = kindOf(f->px_ftype);
            if (f->px_ftype == pxfAlpha)
                c.length = f->px_flen;
            else if (f->px_ftype == pxfTime)
                c.length = 8;
            t.columns.append(c);
        }
        m_files.append(file);
        m_tables.append(t);
    }
    return true;
}

bool ParadoxReader::readRows(int table, const RowSink &sink, QString *error)
{
    if (table < 0 || table >= m_files.size()) {
        *error = fileError(m_folder, QStringLiteral("没有这个数据表"));
        return false;
    }
    const QString file = m_files.at(table);
    std::optional<PxFile> px;
    const QString reason = openChecked(file, px);
    if (!reason.isEmpty()) {
        *error = fileError(file, reason);
        return false;
    }
    pxdoc_t *doc = px->doc();
    const TextDecoder text(codePageName(doc->px_head->px_doscodepage));
    const int n = pxLib().PX_get_num_fields(doc);
    const pxfield_t *fields = pxLib().PX_get_fields(doc);
    QByteArray buffer(pxLib().PX_get_recordsize(doc), '\0');
    const int records = pxLib().PX_get_num_records(doc);
    Row row;
    for (int r = 0; r < records; ++r) {
        if (!pxLib().PX_get_record(doc, r, buffer.data())) {
            *error = fileError(file, QStringLiteral("第 %1 条记录无法读取").arg(r + 1));
            return false;
        }
        row.clear();
        char *data = buffer.data();
        for (int i = 0; i < n; ++i) {
            const pxfield_t &f = fields[i];
            QVariant v;
            // A blank cell of any kind is all zero bytes. pxlib reads some kinds past their
            // width (a long integer as eight bytes), so that a blank one followed by a filled
            // field comes back as a number; the bytes decide here, not pxlib's answer.
            if (std::all_of(data, data + f.px_flen, [](char c) { return c == 0; })) {
                row.append(v);
                data += f.px_flen;
                continue;
            }
            switch (f.px_ftype) {
            case pxfAlpha: {
                char *s = nullptr;
                if (pxLib().PX_get_data_alpha(doc, data, f.px_flen, &s) > 0 && s) {
                    QString t = text.decode(QByteArray(s));
                    while (t.endsWith(u' '))
                        t.chop(1);
                    if (!t.isEmpty())
                        v = t;
                    doc->free(doc, s);
                }
                break;
            }
            case pxfDate: {
                long days = 0;
                if (pxLib().PX_get_data_long(doc, data, f.px_flen, &days) > 0) {
                    const QDate d = dateOfDays(days);
                    if (d.isValid())
                        v = QDateTime(d, QTime(0, 0));
                }
                break;
            }
            case pxfTimestamp: {
                double ms = 0;
                if (pxLib().PX_get_data_double(doc, data, f.px_flen, &ms) > 0) {
                    const long days = long(ms / 86400000.0);
                    const QDate d = dateOfDays(days);
                    const int rest = int(qint64(ms) - qint64(days) * 86400000);
                    if (d.isValid())
                        v = QDateTime(d, QTime::fromMSecsSinceStartOfDay(rest));
                }
                break;
            }
            case pxfTime: {
                long ms = 0;
                if (pxLib().PX_get_data_long(doc, data, f.px_flen, &ms) > 0)
                    v = QTime::fromMSecsSinceStartOfDay(int(ms)).toString(
                        QStringLiteral("hh:mm:ss"));
                break;
            }
            case pxfShort: {
                short s = 0;
                if (pxLib().PX_get_data_short(doc, data, f.px_flen, &s) > 0)
                    v = qint64(s);
                break;
            }
            case pxfLong:
            case pxfAutoInc: {
                long l = 0;
                if (pxLib().PX_get_data_long(doc, data, f.px_flen, &l) > 0)
                    v = qint64(l);
                break;
            }
            case pxfCurrency:
            case pxfNumber: {
                double d = 0;
                if (pxLib().PX_get_data_double(doc, data, f.px_flen, &d) > 0)
                    v = d;
                break;
            }
            case pxfLogical: {
                char b = 0;
                if (pxLib().PX_get_data_byte(doc, data, f.px_flen, &b) > 0)
                    v = b != 0;
                break;
            }
            case pxfBCD: {
                char *s = nullptr;
                if (pxLib().PX_get_data_bcd(doc, reinterpret_cast<unsigned char *>(data),
                                            f.px_fdc, &s)
                        > 0
                    && s) {
                    bool ok = false;
                    const double d = QByteArray(s).toDouble(&ok);
                    if (ok)
                        v = d;
                    doc->free(doc, s);
                }
                break;
            }
            case pxfBytes: {
                char *s = nullptr;
                if (pxLib().PX_get_data_bytes(doc, data, f.px_flen, &s) > 0 && s) {
                    v = QByteArray(s, f.px_flen);
                    doc->free(doc, s);
                }
                break;
            }
            default: break;
            }
            row.append(v);
            data += f.px_flen;
        }
        if (!sink(row))
            return false;
    }
    return true;
}

} // namespace PlainDb
