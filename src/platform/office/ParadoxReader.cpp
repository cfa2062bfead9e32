#include "platform/office/ParadoxReader.h"

#include "platform/office/PlainDbText.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <memory>

extern "C" {
#include <paradox.h>
}

namespace PlainDb {

QStringList filesOfFolder(const QString &folder, const QString &suffix);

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
        m_doc = PX_new3(collectError, nullptr, nullptr, nullptr, &m_message);
        if (m_doc && PX_open_file(m_doc, QFile::encodeName(file).constData()) == 0)
            m_open = true;
    }
    ~PxFile()
    {
        if (!m_doc)
            return;
        if (m_open)
            PX_close(m_doc);
        PX_delete(m_doc);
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

// What pxlib leaves unchecked: a header that claims more blocks than the file holds.
QString checkFile(const QString &file, pxdoc_t *doc)
{
    const pxhead_t *h = doc->px_head;
    if (!h || h->px_numfields <= 0 || h->px_recordsize <= 0)
        return QStringLiteral("不是 Paradox 数据表");
    if (h->px_filetype != pxfFileTypIndexDB && h->px_filetype != pxfFileTypNonIndexDB)
        return QStringLiteral("不是 Paradox 数据表（是索引文件）");
    const qint64 block = qint64(h->px_maxtablesize) * 0x400;
    const qint64 needed = qint64(h->px_headersize) + qint64(h->px_fileblocks) * block;
    if (QFileInfo(file).size() < needed)
        return QStringLiteral("文件不完整");
    return QString();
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
    PX_SdnToGregorian(days + 1721425L, &y, &m, &d);
    return QDate(y, m, d);
}

} // namespace

ParadoxReader::ParadoxReader(const QString &folder)
    : m_folder(folder)
{
}

bool ParadoxReader::open(QString *error)
{
    m_files.clear();
    m_tables.clear();
    if (!QFileInfo(m_folder).isDir()) {
        *error = fileError(m_folder, QStringLiteral("文件夹不存在"));
        return false;
    }
    const QStringList files = filesOfFolder(m_folder, QStringLiteral("db"));
    if (files.isEmpty()) {
        *error = fileError(m_folder, QStringLiteral("文件夹中没有 Paradox 数据表（*.db）"));
        return false;
    }
    for (const QString &file : files) {
        if (QFileInfo(file).size() == 0) {
            *error = fileError(file, QStringLiteral("文件是空的"));
            return false;
        }
        PxFile px(file);
        QString reason;
        if (!px.isOpen())
            reason = px.message().isEmpty() ? QStringLiteral("不是 Paradox 数据表")
                                            : QStringLiteral("不是 Paradox 数据表（%1）")
                                                  .arg(px.message());
        else
            reason = checkFile(file, px.doc());
        if (!reason.isEmpty()) {
            *error = fileError(file, reason);
            m_files.clear();
            m_tables.clear();
            return false;
        }
        const TextDecoder names(codePageName(px.doc()->px_head->px_doscodepage));
        Table t;
        t.name = QFileInfo(file).completeBaseName();
        const int n = PX_get_num_fields(px.doc());
        for (int i = 0; i < n; ++i) {
            const pxfield_t *f = PX_get_field(px.doc(), i);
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
    PxFile px(file);
    if (!px.isOpen()) {
        *error = fileError(file, QStringLiteral("文件无法读取"));
        return false;
    }
    pxdoc_t *doc = px.doc();
    const TextDecoder text(codePageName(doc->px_head->px_doscodepage));
    const int n = PX_get_num_fields(doc);
    const pxfield_t *fields = PX_get_fields(doc);
    QByteArray buffer(PX_get_recordsize(doc), '\0');
    const int records = PX_get_num_records(doc);
    Row row;
    for (int r = 0; r < records; ++r) {
        if (!PX_get_record(doc, r, buffer.data())) {
            *error = fileError(file, QStringLiteral("第 %1 条记录无法读取").arg(r + 1));
            return false;
        }
        row.clear();
        char *data = buffer.data();
        for (int i = 0; i < n; ++i) {
            const pxfield_t &f = fields[i];
            QVariant v;
            switch (f.px_ftype) {
            case pxfAlpha: {
                char *s = nullptr;
                if (PX_get_data_alpha(doc, data, f.px_flen, &s) > 0 && s) {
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
                if (PX_get_data_long(doc, data, f.px_flen, &days) > 0) {
                    const QDate d = dateOfDays(days);
                    if (d.isValid())
                        v = QDateTime(d, QTime(0, 0));
                }
                break;
            }
            case pxfTimestamp: {
                double ms = 0;
                if (PX_get_data_double(doc, data, f.px_flen, &ms) > 0) {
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
                if (PX_get_data_long(doc, data, f.px_flen, &ms) > 0)
                    v = QTime::fromMSecsSinceStartOfDay(int(ms)).toString(
                        QStringLiteral("hh:mm:ss"));
                break;
            }
            case pxfShort: {
                short s = 0;
                if (PX_get_data_short(doc, data, f.px_flen, &s) > 0)
                    v = qint64(s);
                break;
            }
            case pxfLong:
            case pxfAutoInc: {
                long l = 0;
                if (PX_get_data_long(doc, data, f.px_flen, &l) > 0)
                    v = qint64(l);
                break;
            }
            case pxfCurrency:
            case pxfNumber: {
                double d = 0;
                if (PX_get_data_double(doc, data, f.px_flen, &d) > 0)
                    v = d;
                break;
            }
            case pxfLogical: {
                char b = 0;
                if (PX_get_data_byte(doc, data, f.px_flen, &b) > 0)
                    v = b != 0;
                break;
            }
            case pxfBCD: {
                char *s = nullptr;
                if (PX_get_data_bcd(doc, reinterpret_cast<unsigned char *>(data), f.px_fdc, &s)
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
                if (PX_get_data_bytes(doc, data, f.px_flen, &s) > 0 && s) {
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
