#include "platform/office/XlsxReader.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <zip.h>

#include <cmath>

namespace PlainDb {

namespace {

class ZipArchive
{
public:
    explicit ZipArchive(const QString &file)
    {
        int err = 0;
        m_zip = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &err);
    }
    ~ZipArchive()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    bool isOpen() const { return m_zip != nullptr; }

    // The part's bytes; false when it is missing or cannot be read.
    bool read(const QString &name, QByteArray *out) const
    {
        zip_stat_t st;
        zip_stat_init(&st);
        const QByteArray n = name.toUtf8();
        if (zip_stat(m_zip, n.constData(), ZIP_FL_NOCASE, &st) != 0
            || !(st.valid & ZIP_STAT_SIZE) || st.size > quint64(1) << 31)
            return false;
        zip_file_t *f = zip_fopen(m_zip, n.constData(), ZIP_FL_NOCASE);
        if (!f)
            return false;
        out->resize(qsizetype(st.size));
        const zip_int64_t got = zip_fread(f, out->data(), st.size);
        zip_fclose(f);
        return got == zip_int64_t(st.size);
    }

private:
    zip_t *m_zip = nullptr;
};

// "BC12" -> column 54 (zero-based), or -1.
int columnOf(QStringView ref)
{
    int col = 0;
    int letters = 0;
    for (QChar ch : ref) {
        const char16_t u = ch.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            break;
        col = col * 26 + (u - u'A' + 1);
        ++letters;
    }
    return letters == 0 ? -1 : col - 1;
}

// Whether a number format shows a date or time: its codes outside quotes, brackets and
// escapes hold y, m, d, h or s (and it is not elapsed time "[h]" alone, nor a pure number).
bool isDateFormat(const QString &code)
{
    bool quoted = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (quoted) {
            if (c == u'"')
                quoted = false;
            continue;
        }
        if (c == u'"') {
            quoted = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const int end = int(code.indexOf(u']', i));
            if (end < 0)
                break;
            i = end;
        } else if (c == u';') {
            break;   // the first section decides
        } else {
            const QChar l = c.toLower();
            if (l == u'y' || l == u'm' || l == u'd' || l == u'h' || l == u's')
                return true;
        }
    }
    return false;
}

bool isBuiltInDate(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47)
        || (id >= 50 && id <= 58);
}

QDateTime fromSerial(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)
        return QDateTime();
    qint64 ms = qint64(std::llround(serial * 86400000.0));
    qint64 days = ms / 86400000;
    ms %= 86400000;
    QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    // Serials below 61 predate the 29 February 1900 that the 1900 system counts.
    if (!date1904 && days < 61)
        base = base.addDays(1);
    return QDateTime(base.addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

// The text of an <si> or <is> element: its <t> parts, phonetic runs left out.
QString readRichText(QXmlStreamReader &x)
{
    const QString end = x.name().toString();
    QString text;
    int phonetic = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == u"rPh")
                ++phonetic;
            else if (x.name() == u"t" && phonetic == 0)
                text += x.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (x.isEndElement()) {
            if (x.name() == u"rPh")
                --phonetic;
            else if (x.name() == end)
                break;
        }
    }
    return text;
}

QString partPath(const QString &target)
{
    QString t = target;
    if (t.startsWith(u'/'))
        return t.mid(1);
    while (t.startsWith(QLatin1String("./")))
        t = t.mid(2);
    return QStringLiteral("xl/") + t;
}

} // namespace

XlsxReader::XlsxReader(const QString &file)
    : m_file(file)
{
}

bool XlsxReader::open(QString *error)
{
    m_tables.clear();
    m_sheets.clear();
    if (!checkSourceFile(m_file, error))
        return false;
    const ZipArchive zip(m_file);
    QByteArray workbook;
    if (!zip.isOpen() || !zip.read(QStringLiteral("xl/workbook.xml"), &workbook)) {
        *error = fileError(m_file, QStringLiteral("不是 Excel 工作簿（.xlsx），或文件已损坏"));
        return false;
    }

    // Sheets in workbook order and the parts they live in.
    struct SheetRef { QString name; QString rid; };
    QList<SheetRef> refs;
    bool date1904 = false;
    {
        QXmlStreamReader x(workbook);
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement())
                continue;
            if (x.name() == u"sheet") {
                QString rid;
                for (const QXmlStreamAttribute &a : x.attributes()) {
                    if (a.name() == u"id")
                        rid = a.value().toString();
                }
                refs.append({x.attributes().value(QLatin1String("name")).toString(), rid});
            } else if (x.name() == u"workbookPr") {
                const QString v = x.attributes().value(QLatin1String("date1904")).toString();
                date1904 = v == QLatin1String("1") || v == QLatin1String("true");
            }
        }
        if (x.hasError()) {
            *error = fileError(m_file, QStringLiteral("工作簿内容已损坏：") + x.errorString());
            return false;
        }
    }
    QHash<QString, QString> targets;
    QByteArray rels;
    if (zip.read(QStringLiteral("xl/_rels/workbook.xml.rels"), &rels)) {
        QXmlStreamReader x(rels);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"Relationship")
                targets.insert(x.attributes().value(QLatin1String("Id")).toString(),
                               partPath(x.attributes().value(QLatin1String("Target"))
                                            .toString()));
        }
    }

    QStringList shared;
    QByteArray bytes;
    if (zip.read(QStringLiteral("xl/sharedStrings.xml"), &bytes)) {
        QXmlStreamReader x(bytes);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"si")
                shared.append(readRichText(x));
        }
    }

    // Which cell styles show dates.
    QList<bool> dateStyle;
    if (zip.read(QStringLiteral("xl/styles.xml"), &bytes)) {
        QSet<int> customDates;
        QXmlStreamReader x(bytes);
        bool inXfs = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                if (x.name() == u"numFmt") {
                    if (isDateFormat(x.attributes().value(QLatin1String("formatCode"))
                                         .toString()))
                        customDates.insert(
                            x.attributes().value(QLatin1String("numFmtId")).toInt());
                } else if (x.name() == u"cellXfs") {
                    inXfs = true;
                } else if (inXfs && x.name() == u"xf") {
                    const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                    dateStyle.append(isBuiltInDate(id) || customDates.contains(id));
                }
            } else if (x.isEndElement() && x.name() == u"cellXfs") {
                inXfs = false;
            }
        }
    }

    for (int i = 0; i < refs.size(); ++i) {
        const QString part = targets.value(refs.at(i).rid,
                                           QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1));
        if (!zip.read(part, &bytes)) {
            *error = fileError(m_file, QStringLiteral("工作表“%1”无法读取").arg(refs.at(i).name));
            m_tables.clear();
            m_sheets.clear();
            return false;
        }
        Sheet sheet;
        sheet.name = refs.at(i).name;
        QXmlStreamReader x(bytes);
        int row = -1;
        int nextCol = 0;
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement())
                continue;
            if (x.name() == u"row") {
                const QStringView r = x.attributes().value(QLatin1String("r"));
                row = r.isEmpty() ? row + 1 : r.toInt() - 1;
                nextCol = 0;
            } else if (x.name() == u"c") {
                const QXmlStreamAttributes a = x.attributes();
                const QStringView ref = a.value(QLatin1String("r"));
                const int col = ref.isEmpty() ? nextCol : columnOf(ref);
                nextCol = col + 1;
                const QString type = a.value(QLatin1String("t")).toString();
                const int style = a.value(QLatin1String("s")).toInt();
                QString raw;
                QString inlineText;
                bool hasInline = false;
                while (!x.atEnd()) {
                    x.readNext();
                    if (x.isStartElement() && x.name() == u"v") {
                        raw = x.readElementText();
                    } else if (x.isStartElement() && x.name() == u"is") {
                        inlineText = readRichText(x);
                        hasInline = true;
                    } else if (x.isEndElement() && x.name() == u"c") {
                        break;
                    }
                }
                QVariant v;
                if (type == QLatin1String("s")) {
                    bool ok = false;
                    const int idx = raw.toInt(&ok);
                    if (ok && idx >= 0 && idx < shared.size())
                        v = shared.at(idx);
                } else if (type == QLatin1String("inlineStr")) {
                    v = hasInline ? inlineText : raw;
                } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
                    v = raw;
                } else if (type == QLatin1String("b")) {
                    if (!raw.isEmpty())
                        v = raw.trimmed() == QLatin1String("1");
                } else if (type == QLatin1String("d")) {
                    v = QDateTime::fromString(raw, Qt::ISODate);
                } else if (!raw.isEmpty()) {
                    bool ok = false;
                    const double d = raw.toDouble(&ok);
                    if (ok && style >= 0 && style < dateStyle.size() && dateStyle.at(style)) {
                        const QDateTime dt = fromSerial(d, date1904);
                        v = dt.isValid() ? QVariant(dt) : QVariant(d);
                    } else if (ok) {
                        v = d;
                    } else {
                        v = raw;
                    }
                }
                if (v.metaType().id() == QMetaType::QString && v.toString().isEmpty())
                    v = QVariant();
                sheet.set(row, col, v);
            }
        }
        if (x.hasError()) {
            *error = fileError(m_file, QStringLiteral("工作表“%1”已损坏：%2")
                                           .arg(sheet.name, x.errorString()));
            m_tables.clear();
            m_sheets.clear();
            return false;
        }
        m_sheets.emplace_back(sheet);
        m_tables.append(m_sheets.back().table());
    }
    return true;
}

bool XlsxReader::readRows(int table, const RowSink &sink, QString *error)
{
    if (table < 0 || table >= int(m_sheets.size())) {
        *error = fileError(m_file, QStringLiteral("没有这个工作表"));
        return false;
    }
    m_sheets.at(size_t(table)).rows(sink);
    return true;
}

} // namespace PlainDb
