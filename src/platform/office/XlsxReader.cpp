#include "platform/office/XlsxReader.h"

#include "platform/office/SheetDates.h"
#include "platform/office/XlsxWorkbook.h"
#include "platform/office/ZipFile.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <functional>
#include <memory>

namespace PlainDb {

namespace {

using XlsxWorkbook::columnOf;
using XlsxWorkbook::MaxColumns;
using XlsxWorkbook::MaxRows;

// Excel writes characters XML cannot carry as "_xHHHH_", and an underscore that would read as
// such an escape as "_x005F_".
QString decodeEscapes(const QString &text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype from = 0;
    auto it = escape.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(from, m.capturedStart() - from);
        out += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        from = m.capturedEnd();
    }
    return out + QStringView(text).mid(from);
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
                text += decodeEscapes(x.readElementText(QXmlStreamReader::IncludeChildElements));
        } else if (x.isEndElement()) {
            if (x.name() == u"rPh")
                --phonetic;
            else if (x.name() == end)
                break;
        }
    }
    return text;
}

struct PartResult {
    QString stopped;     // why the part's reader stopped early
    QString unpacking;   // why the part could not be unpacked (too large, damaged)
    QString xml;         // the XML error, when the part is not well formed
};

// Reads one part of the workbook while it is unpacked, so that no part is ever whole in
// memory; `read` returns why it stopped early, empty when it read to the end. A part that is
// not there reads as empty.
PartResult readPart(const ZipFile::Archive &zip, const QString &name,
                    const std::function<QString(QXmlStreamReader &)> &read)
{
    PartResult result;
    if (!zip.contains(name))
        return result;
    const std::unique_ptr<ZipFile::EntryStream> stream = zip.stream(name, &result.unpacking);
    if (!stream)
        return result;
    QXmlStreamReader x(stream.get());
    result.stopped = read(x);
    if (result.stopped.isEmpty()) {
        result.unpacking = stream->failure();
        if (result.unpacking.isEmpty() && x.hasError())
            result.xml = x.errorString();
    }
    return result;
}

// A number cell's value. Most are short decimals ("42", "12.35"), which are read exactly by
// hand: a whole number below 2^53 over a power of ten up to 10^22 is one correctly rounded
// division, the value the general parser gives; anything else goes through that parser.
double numberOf(const QString &raw, bool *ok)
{
    const QChar *p = raw.constData();
    const QChar *const end = p + raw.size();
    const bool negative = p != end && *p == u'-';
    if (negative)
        ++p;
    qint64 mantissa = 0;
    int digits = 0;
    int decimals = -1;   // -1: no point yet
    for (; p != end; ++p) {
        const char16_t c = p->unicode();
        if (c >= u'0' && c <= u'9') {
            mantissa = mantissa * 10 + (c - u'0');
            if (++digits > 15)
                break;
            if (decimals >= 0)
                ++decimals;
        } else if (c == u'.' && decimals < 0) {
            decimals = 0;
        } else {
            break;
        }
    }
    if (p != end || digits == 0 || decimals == 0) {
        return raw.toDouble(ok);
    }
    static constexpr double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    double d = double(mantissa);
    if (decimals > 0)
        d /= powers[decimals];
    *ok = true;
    return negative ? -d : d;
}

// The cells of one worksheet into `sheet`; why it cannot be read, empty when all went in.
QString readSheet(QXmlStreamReader &x, Sheet &sheet, const QStringList &shared,
                  const QList<bool> &dateStyle, bool date1904)
{
    const QString outOfRange = QStringLiteral("工作表“%1”已损坏：单元格位置超出 Excel 的范围")
                                   .arg(sheet.name);
    int row = -1;
    int nextCol = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        if (x.name() == u"row") {
            const QStringView r = x.attributes().value(QLatin1String("r"));
            bool ok = true;
            row = r.isEmpty() ? row + 1 : int(r.toLongLong(&ok) - 1);
            if (!ok || row < 0 || row >= MaxRows)
                return outOfRange;
            nextCol = 0;
        } else if (x.name() == u"c") {
            const QXmlStreamAttributes a = x.attributes();
            const QStringView ref = a.value(QLatin1String("r"));
            const int col = ref.isEmpty() ? nextCol : columnOf(ref);
            if (col >= MaxColumns)
                return outOfRange;
            nextCol = col + 1;
            const QStringView type = a.value(QLatin1String("t"));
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
            } else if (type == QLatin1String("str")) {
                v = raw;
            } else if (type == QLatin1String("e")) {
                // An error result ("#DIV/0!") loads empty, as from .xls, so that a computed
                // column of numbers stays one.
            } else if (type == QLatin1String("b")) {
                if (!raw.isEmpty())
                    v = raw.trimmed() == QLatin1String("1");
            } else if (type == QLatin1String("d")) {
                v = QDateTime::fromString(raw, Qt::ISODate);
            } else if (!raw.isEmpty()) {
                bool ok = false;
                const double d = numberOf(raw, &ok);
                if (ok && style >= 0 && style < dateStyle.size() && dateStyle.at(style)) {
                    v = serialValue(d, date1904);
                } else if (ok) {
                    v = d;
                } else {
                    v = raw;
                }
            }
            if (v.metaType().id() == QMetaType::QString && v.toString().isEmpty())
                v = QVariant();
            if (!sheet.set(row, col, v))
                return sheetTooLarge(sheet.name);
        }
    }
    return QString();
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
    auto fail = [&](const QString &reason) {
        *error = fileError(m_file, reason);
        m_tables.clear();
        m_sheets.clear();
        return false;
    };
    const ZipFile::Archive zip(m_file);
    if (!zip.isOpen() || !zip.contains(QStringLiteral("xl/workbook.xml")))
        return fail(QStringLiteral("不是 Excel 工作簿（.xlsx），或文件已损坏"));

    // Sheets in workbook order and the parts they live in.
    QList<XlsxWorkbook::SheetRef> refs;
    bool date1904 = false;
    QByteArray workbookXml;
    QByteArray relsXml;
    QString unpacking;
    if (!zip.read(QStringLiteral("xl/workbook.xml"), &workbookXml, &unpacking))
        return fail(unpacking);
    // The relationships are optional and read as far as their XML goes; only what cannot be
    // unpacked is refused.
    if (zip.contains(QStringLiteral("xl/_rels/workbook.xml.rels"))
        && !zip.read(QStringLiteral("xl/_rels/workbook.xml.rels"), &relsXml, &unpacking))
        return fail(unpacking);
    QString xmlError;
    if (!XlsxWorkbook::readSheets(workbookXml, relsXml, &refs, &date1904, &xmlError))
        return fail(QStringLiteral("工作簿内容已损坏：") + xmlError);

    PartResult r;
    QStringList shared;
    r = readPart(zip, QStringLiteral("xl/sharedStrings.xml"), [&](QXmlStreamReader &x) {
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"si")
                shared.append(readRichText(x));
        }
        return QString();
    });
    if (!r.unpacking.isEmpty())
        return fail(r.unpacking);

    // Which cell styles show dates.
    QList<bool> dateStyle;
    r = readPart(zip, QStringLiteral("xl/styles.xml"), [&](QXmlStreamReader &x) {
        QSet<int> customDates;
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
        return QString();
    });
    if (!r.unpacking.isEmpty())
        return fail(r.unpacking);

    for (int i = 0; i < refs.size(); ++i) {
        const QString part = refs.at(i).part;
        Sheet sheet;
        sheet.name = refs.at(i).name;
        if (!zip.contains(part))
            return fail(QStringLiteral("工作表“%1”无法读取").arg(sheet.name));
        r = readPart(zip, part, [&](QXmlStreamReader &x) {
            return readSheet(x, sheet, shared, dateStyle, date1904);
        });
        if (!r.stopped.isEmpty())
            return fail(r.stopped);
        if (!r.unpacking.isEmpty())
            return fail(QStringLiteral("工作表“%1”无法读取：%2").arg(sheet.name, r.unpacking));
        if (!r.xml.isEmpty())
            return fail(QStringLiteral("工作表“%1”已损坏：%2").arg(sheet.name, r.xml));
        m_sheets.emplace_back(std::move(sheet));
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
