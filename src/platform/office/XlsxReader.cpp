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

#include <expat.h>

#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>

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

struct PartResult {
    QString stopped;     // why the part's reader stopped early
    QString unpacking;   // why the part could not be unpacked (too large, damaged)
    QString xml;         // the XML error, when the part is not well formed
};

// The part unpacking as it is read, or none (with `result` saying why) when the part is not
// there or cannot be unpacked.
std::unique_ptr<ZipFile::EntryStream> openPart(const ZipFile::Archive &zip, const QString &name,
                                               PartResult &result)
{
    if (!zip.contains(name))
        return {};
    return zip.stream(name, &result.unpacking);
}

// Reads one part of the workbook while it is unpacked, so that no part is ever whole in
// memory; `read` returns why it stopped early, empty when it read to the end. A part that is
// not there reads as empty.
PartResult readPart(const ZipFile::Archive &zip, const QString &name,
                    const std::function<QString(QXmlStreamReader &)> &read)
{
    PartResult result;
    const std::unique_ptr<ZipFile::EntryStream> stream = openPart(zip, name, result);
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

// A cell's value from its kind ("t"), style and text; null for an empty cell.
QVariant cellValue(QStringView type, int style, const QString &raw, bool hasInline,
                   const QString &inlineText, const QStringList &shared,
                   const QList<bool> &dateStyle, bool date1904)
{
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
            v = numberFromDigits(d, raw);
        } else {
            v = raw;
        }
    }
    if (v.metaType().id() == QMetaType::QString && v.toString().isEmpty())
        v = QVariant();
    return v;
}

// The parts that hold every cell (the sheets, the shared strings) are parsed by expat as
// they are unpacked: the general XML reader took most of a large workbook's import. Element
// names come as "<namespace>\1<local name>"; only local names are compared, as before.
constexpr char NamespaceMark = '\x01';

const char *localName(const char *name)
{
    const char *mark = std::strrchr(name, NamespaceMark);
    return mark ? mark + 1 : name;
}

// An attribute without a prefix, as the reader looks them up; null when it is not there.
const char *attribute(const char **attrs, const char *name)
{
    for (int i = 0; attrs[i]; i += 2) {
        if (std::strcmp(attrs[i], name) == 0)
            return attrs[i + 1];
    }
    return nullptr;
}

QString utf8(const char *text) { return text ? QString::fromUtf8(text) : QString(); }

// The text of an <si> or <is> element as it is parsed: its <t> parts with whatever they
// hold, phonetic runs (<rPh>) left out.
class RichText
{
public:
    void begin(const char *local)
    {
        m_end = local;
        m_text.clear();
        m_phonetic = 0;
        m_tDepth = -1;
        m_open = true;
    }
    bool open() const { return m_open; }
    void start(const char *local)
    {
        if (m_tDepth >= 0) {
            ++m_tDepth;
        } else if (std::strcmp(local, "rPh") == 0) {
            ++m_phonetic;
        } else if (std::strcmp(local, "t") == 0 && m_phonetic == 0) {
            m_tDepth = 0;
            m_part.clear();
        }
    }
    // True at the element's own end.
    bool end(const char *local)
    {
        if (m_tDepth > 0) {
            --m_tDepth;
        } else if (m_tDepth == 0) {
            m_tDepth = -1;
            m_text += decodeEscapes(QString::fromUtf8(m_part));
        } else if (std::strcmp(local, "rPh") == 0) {
            --m_phonetic;
        } else if (m_end == local) {
            m_open = false;
            return true;
        }
        return false;
    }
    void characters(const char *s, int len)
    {
        if (m_tDepth >= 0)
            m_part.append(s, len);
    }
    const QString &text() const { return m_text; }

private:
    QByteArray m_end;
    QByteArray m_part;
    QString m_text;
    int m_phonetic = 0;
    int m_tDepth = -1;   // the depth inside a <t> being read, -1 outside one
    bool m_open = false;
};

// What a part's handlers share: the parser, and why they stopped it early.
struct SaxState {
    XML_Parser parser = nullptr;
    QString stopped;
    QString xml;   // an error of the part's own finding that XML would not report
};

// Reads one part of the workbook while it is unpacked, so that no part is ever whole in
// memory; the handler's `stopped` says why it stopped early. A part that is not there reads
// as empty.
template <class Handler>
PartResult parsePart(const ZipFile::Archive &zip, const QString &name, Handler &handler)
{
    PartResult result;
    const std::unique_ptr<ZipFile::EntryStream> stream = openPart(zip, name, result);
    if (!stream)
        return result;
    const auto parser = std::unique_ptr<std::remove_pointer_t<XML_Parser>,
                                        decltype(&XML_ParserFree)>(
        XML_ParserCreateNS(nullptr, NamespaceMark), &XML_ParserFree);
    handler.parser = parser.get();
    XML_SetUserData(parser.get(), &handler);
    XML_SetElementHandler(
        parser.get(),
        [](void *h, const XML_Char *n, const XML_Char **a) {
            static_cast<Handler *>(h)->start(localName(n), a);
        },
        [](void *h, const XML_Char *n) { static_cast<Handler *>(h)->end(localName(n)); });
    XML_SetCharacterDataHandler(parser.get(), [](void *h, const XML_Char *s, int len) {
        static_cast<Handler *>(h)->characters(s, len);
    });
    char buffer[64 * 1024];
    XML_Status status = XML_STATUS_OK;
    for (;;) {
        const qint64 n = stream->read(buffer, sizeof buffer);
        status = XML_Parse(parser.get(), buffer, n > 0 ? int(n) : 0, n <= 0);
        if (status != XML_STATUS_OK || n <= 0)
            break;
    }
    result.stopped = handler.stopped;
    if (result.stopped.isEmpty()) {
        result.unpacking = stream->failure();
        if (result.unpacking.isEmpty() && !handler.xml.isEmpty())
            result.xml = handler.xml;
        else if (result.unpacking.isEmpty() && status != XML_STATUS_OK)
            result.xml = QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser.get())));
    }
    return result;
}

// The shared strings: every <si> wherever it stands.
struct SharedStrings : SaxState {
    QStringList strings;
    RichText item;

    void start(const char *local, const char **)
    {
        if (item.open())
            item.start(local);
        else if (std::strcmp(local, "si") == 0)
            item.begin(local);
    }
    void end(const char *local)
    {
        if (item.open() && item.end(local))
            strings.append(item.text());
    }
    void characters(const char *s, int len) { item.characters(s, len); }
};

// The cells of one worksheet into `sheet`; `stopped` says why it cannot be read.
class SheetCells : public SaxState
{
public:
    SheetCells(Sheet &sheet, const QStringList &shared, const QList<bool> &dateStyle,
               bool date1904)
        : m_sheet(sheet), m_shared(shared), m_dateStyle(dateStyle), m_date1904(date1904)
    {
    }

    void start(const char *local, const char **attrs)
    {
        if (halted())
            return;
        if (m_cell) {
            if (m_inline.open()) {
                m_inline.start(local);
            } else if (m_inValue) {
                // A value holds text only.
                stop(QString(), QStringLiteral("Expected character data."));
            } else if (std::strcmp(local, "v") == 0) {
                m_inValue = true;
                m_value.clear();
            } else if (std::strcmp(local, "f") == 0) {
                m_hasFormula = true;
            } else if (std::strcmp(local, "is") == 0) {
                m_inline.begin(local);
            }
            return;
        }
        if (std::strcmp(local, "row") == 0) {
            const QString r = utf8(attribute(attrs, "r"));
            bool ok = true;
            m_row = r.isEmpty() ? m_row + 1 : int(r.toLongLong(&ok) - 1);
            if (!ok || m_row < 0 || m_row >= MaxRows)
                return stop(outOfRange());
            m_nextCol = 0;
        } else if (std::strcmp(local, "c") == 0) {
            const char *ref = attribute(attrs, "r");
            const int col = !ref || !*ref ? m_nextCol : columnOf(utf8(ref));
            if (col >= MaxColumns)
                return stop(outOfRange());
            m_nextCol = col + 1;
            m_col = col;
            m_type = utf8(attribute(attrs, "t"));
            m_style = utf8(attribute(attrs, "s")).toInt();
            m_cell = true;
            m_inValue = false;
            m_hasValue = false;
            m_hasInline = false;
            m_hasFormula = false;
        }
    }

    void end(const char *local)
    {
        if (halted() || !m_cell)
            return;
        if (m_inline.open()) {
            if (m_inline.end(local))
                m_hasInline = true;
            return;
        }
        if (m_inValue) {
            m_inValue = false;
            m_hasValue = true;
            m_raw = QString::fromUtf8(m_value);
            return;
        }
        if (std::strcmp(local, "c") != 0)
            return;
        m_cell = false;
        // A formula written by a program that does not calculate (or saved uncalculated)
        // has nothing to read: it loads empty, and the import says how many did.
        if (m_hasFormula && !m_hasValue && !m_hasInline)
            ++m_sheet.formulasWithoutResult;
        const QVariant v = cellValue(m_type, m_style, m_hasValue ? m_raw : QString(),
                                     m_hasInline, m_hasInline ? m_inline.text() : QString(),
                                     m_shared, m_dateStyle, m_date1904);
        if (!m_sheet.set(m_row, m_col, v))
            stop(sheetTooLarge(m_sheet.name));
    }

    void characters(const char *s, int len)
    {
        if (m_inValue)
            m_value.append(s, len);
        else if (m_inline.open())
            m_inline.characters(s, len);
    }

private:
    bool halted() const { return !stopped.isEmpty() || !xml.isEmpty(); }
    QString outOfRange() const
    {
        return QStringLiteral("工作表“%1”已损坏：单元格位置超出 Excel 的范围").arg(m_sheet.name);
    }
    // Stops the parse: for `reason`, or for an XML fault `xmlError` when that is empty.
    void stop(const QString &reason, const QString &xmlError = QString())
    {
        stopped = reason;
        xml = xmlError;
        XML_StopParser(parser, XML_FALSE);
    }

    Sheet &m_sheet;
    const QStringList &m_shared;
    const QList<bool> &m_dateStyle;
    bool m_date1904;
    int m_row = -1;
    int m_nextCol = 0;
    // The cell being read.
    bool m_cell = false;
    int m_col = 0;
    QString m_type;
    int m_style = 0;
    bool m_inValue = false;
    bool m_hasValue = false;
    QByteArray m_value;
    QString m_raw;
    RichText m_inline;
    bool m_hasInline = false;
    bool m_hasFormula = false;
};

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
    SharedStrings sharedStrings;
    r = parsePart(zip, QStringLiteral("xl/sharedStrings.xml"), sharedStrings);
    const QStringList shared = std::move(sharedStrings.strings);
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
        SheetCells cells(sheet, shared, dateStyle, date1904);
        r = parsePart(zip, part, cells);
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
