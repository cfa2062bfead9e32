/*
 * Converts report templates between their in-memory form and XML, and loads and saves them as
 * files. loadTemplate passes the file's bytes to fromXml, where a Reader walks the elements once
 * from front to back and checkTemplate then tests the limits; the caller's Template is assigned
 * only after both succeed. saveTemplate goes the other way through toXml. The two directions must
 * change together, because toXml leaves out values that equal the defaults the Reader fills in.
 * Failures travel up as Chinese messages through an error pointer that may be null.
 */
#include "platform/report/ReportTemplate.h"

#include "platform/report/PreparedReport.h"
#include "platform/settings/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace Report {

namespace {

// Pairs a band kind with its name in the file. readBand searches the table by name and
// bandKindName by kind, so a new kind needs a row here to be both written and read.
struct BandName {
    BandKind kind;
    const char *name;
};
constexpr BandName bandNames[] = {
    {BandKind::ReportTitle, "title"},   {BandKind::PageHeader, "pageHeader"},
    {BandKind::ColumnHeader, "columnHeader"}, {BandKind::MasterData, "masterData"},
    {BandKind::Summary, "summary"},     {BandKind::PageFooter, "pageFooter"},
};

// Pairs one bit of Object::frame with its word in the frame attribute. FrameNone and FrameAll have
// no row, because the reader and the writer handle an empty frame and "all" separately.
struct SideName {
    int side;
    const char *name;
};
constexpr SideName sideNames[] = {
    {FrameLeft, "left"}, {FrameTop, "top"}, {FrameRight, "right"}, {FrameBottom, "bottom"}};

// Gives the element name toXml writes for an object. readBand compares against the same words in
// its own chain, so a name changed here must be changed there too, or saved files no longer load.
const char *kindElement(ObjectKind k)
{
    switch (k) {
    case ObjectKind::Text: return "text";
    case ObjectKind::Line: return "line";
    case ObjectKind::Rect: return "rect";
    case ObjectKind::Picture: return "picture";
    case ObjectKind::Ellipse: return "ellipse";
    case ObjectKind::RoundRect: return "roundrect";
    case ObjectKind::Barcode: return "barcode";
    }
    // Reached only by a value outside the enum, which is then written under the text element's
    // name.
    return "text";
}

// Millimetres are kept to a thousandth, so that a value survives save and load unchanged.
double roundMm(double v)
{
    // For example, 12.3456 gives 12345.6, is rounded to 12346 and comes back as 12.346.
    return std::round(v * 1000.0) / 1000.0;
}

QString num(double v)
{
    // Twelve significant digits lose nothing: a size near MaxPageMm with three decimals, such as
    // 5079.125, needs seven. Rounding first removes binary noise, so 0.1 + 0.2 is written as 0.3.
    return QString::number(roundMm(v), 'g', 12);
}

// Reads one template in a single forward pass. An unknown element fails at once, while a bad
// number or colour is only noted in m_bad, so that the attribute helpers can return a plain value;
// their callers check m_bad after each element. One Reader serves one document, since neither the
// stream nor m_bad is reset.
class Reader
{
public:
    explicit Reader(const QByteArray &xml) : m_xml(xml) {}

    // On failure t may be half filled, which is why fromXml passes a local one. The child elements
    // may come in any order, and bands keep the order of the file.
    bool read(Template &t, QString *error)
    {
        if (!m_xml.readNextStartElement())
            return fail(error, QString());
        if (m_xml.name() != QLatin1String("report"))
            return fail(error, QStringLiteral("不是本系统的报表模板。"));
        const QString version = m_xml.attributes().value(QLatin1String("version")).toString();
        bool ok = false;
        const int v = version.toInt(&ok);
        // A missing version reads as an empty string, fails toInt and is refused like one that is
        // too new. With FormatVersion at 1, only version 1 passes.
        if (!ok || v < 1 || v > FormatVersion)
            return fail(error, QStringLiteral("报表模板的格式版本“%1”不受支持。").arg(version));
        // Starting from the defaults matters when a part is absent: a file with no page element
        // gets A4 with 10 mm margins.
        t = Template();
        t.title = m_xml.attributes().value(QLatin1String("title")).toString();
        while (m_xml.readNextStartElement()) {
            // This is a view on the reader's current token, so it is compared before anything
            // below moves the reader on.
            const auto name = m_xml.name();
            if (name == QLatin1String("page")) {
                readPage(t.page);
                // readPage takes only attributes and leaves the reader on the start tag. Without
                // the skip, the next readNextStartElement would meet the end tag of page and end
                // this loop early.
                m_xml.skipCurrentElement();
            } else if (name == QLatin1String("variables")) {
                while (m_xml.readNextStartElement()) {
                    if (m_xml.name() != QLatin1String("variable"))
                        return unknown(error);
                    Variable var;
                    var.name = attr("name");
                    var.value = attr("value");
                    t.variables.append(var);
                    // Passes the variable's end tag, which would otherwise stop the inner loop
                    // after the first variable.
                    m_xml.skipCurrentElement();
                }
            } else if (name == QLatin1String("band")) {
                Band band;
                if (!readBand(band, error))
                    return false;
                t.bands.append(band);
            } else {
                return unknown(error);
            }
            if (!m_bad.isEmpty())
                return fail(error, m_bad);
        }
        // readNextStartElement returns false both at an end tag and on malformed XML, so the loops
        // end the same way in either case. Only this check tells a broken file from a finished
        // one.
        if (m_xml.hasError() || !m_bad.isEmpty())
            return fail(error, m_bad);
        return true;
    }

private:
    // Gives def only when the attribute is absent; one that is present but empty comes back as an
    // empty string. The reader must still stand on the start tag, so attributes are read before an
    // element's text.
    QString attr(const char *name, const QString &def = QString()) const
    {
        const auto a = m_xml.attributes();
        return a.hasAttribute(QLatin1String(name)) ? a.value(QLatin1String(name)).toString()
                                                   : def;
    }

    double number(const char *name, double def)
    {
        const QString s = attr(name);
        if (s.isEmpty())
            return def;
        bool ok = false;
        const double v = s.toDouble(&ok);
        if (!ok || !std::isfinite(v)) {
            // Only the first bad value is kept, so the message names the earliest line.
            if (m_bad.isEmpty())
                m_bad = QStringLiteral("第%1行的 %2=\"%3\" 不是数字。")
                            .arg(m_xml.lineNumber()).arg(QLatin1String(name), s);
            return def;
        }
        return roundMm(v);
    }

    // A value other than "true" or "1" counts as false even where def is true, so keepAspect="yes"
    // turns the setting off.
    bool flag(const char *name, bool def) const
    {
        const QString s = attr(name);
        if (s.isEmpty())
            return def;
        return s == QLatin1String("true") || s == QLatin1String("1");
    }

    // An absent colour gives def, which for a fill is an invalid QColor and means no background.
    // An unreadable one also gives def, but is noted in m_bad and so fails the whole file.
    QColor colour(const char *name, const QColor &def)
    {
        const QString s = attr(name);
        if (s.isEmpty())
            return def;
        const QColor c = QColor::fromString(s);
        if (!c.isValid() && m_bad.isEmpty())
            m_bad = QStringLiteral("第%1行的颜色“%2”无法识别。").arg(m_xml.lineNumber()).arg(s);
        return c.isValid() ? c : def;
    }

    // Leaves the reader on the page's start tag. An absent paper attribute gives an empty name
    // here, not the A4 that PageSetup starts with.
    void readPage(PageSetup &p)
    {
        p.paper = attr("paper", QString());
        p.widthMm = number("width", 0);
        p.heightMm = number("height", 0);
        p.rollWidthMm = number("roll", 0);
        p.landscape = attr("orientation") == QLatin1String("landscape");
        p.leftMm = number("left", 10);
        p.topMm = number("top", 10);
        p.rightMm = number("right", 10);
        p.bottomMm = number("bottom", 10);
        // The size must come from a paper name, a roll width, or both sides above 0. With
        // width="210" alone the height stays 0 and the page is refused.
        if (p.paper.isEmpty() && !p.isRoll() && (p.widthMm <= 0 || p.heightMm <= 0)
            && m_bad.isEmpty())
            m_bad = QStringLiteral("页面没有纸张名称，也没有宽度和高度。");
    }

    // Reads the children up to the band's end tag, keeping their order. Malformed XML inside
    // merely ends the loop and returns true; read() then catches it through hasError.
    bool readBand(Band &band, QString *error)
    {
        const QString type = attr("type");
        bool known = false;
        for (const auto &bn : bandNames) {
            if (type == QLatin1String(bn.name)) {
                band.kind = bn.kind;
                known = true;
            }
        }
        if (!known)
            return fail(error, QStringLiteral("第%1行的栏类型“%2”无法识别。")
                                   .arg(m_xml.lineNumber()).arg(type));
        // Has to come before the loop, which moves the reader off the band's own tag.
        band.height = number("height", 0);
        while (m_xml.readNextStartElement()) {
            Object o;
            const auto name = m_xml.name();
            if (name == QLatin1String("text"))
                o.kind = ObjectKind::Text;
            else if (name == QLatin1String("line"))
                o.kind = ObjectKind::Line;
            else if (name == QLatin1String("rect"))
                o.kind = ObjectKind::Rect;
            else if (name == QLatin1String("picture"))
                o.kind = ObjectKind::Picture;
            else if (name == QLatin1String("ellipse"))
                o.kind = ObjectKind::Ellipse;
            else if (name == QLatin1String("roundrect"))
                o.kind = ObjectKind::RoundRect;
            else if (name == QLatin1String("barcode"))
                o.kind = ObjectKind::Barcode;
            else
                return unknown(error);
            // For each kind this consumes the element up to its end tag, so the loop goes on with
            // the next sibling.
            readObject(o);
            band.objects.append(o);
            if (!m_bad.isEmpty())
                return fail(error, m_bad);
        }
        return true;
    }

    // o.kind must already be set, since it decides which attributes and content are read. The
    // defaults here are the ones toXml leaves out when it writes: black, a line width of 0.2, and
    // for texts the default font, size 10, left and middle. Changing one on one side only would
    // alter objects on their way through a file.
    void readObject(Object &o)
    {
        o.name = attr("name");
        o.x = number("x", 0);
        o.y = number("y", 0);
        o.width = number("width", 0);
        o.height = number("height", 0);
        o.color = colour("color", Qt::black);
        o.fill = colour("fill", QColor());
        o.lineWidth = number("lineWidth", 0.2);
        if (o.kind == ObjectKind::Text) {
            o.fontFamily = attr("font", DefaultFontFamily);
            o.fontSize = number("size", 10);
            const QString style = attr("style");
            // These are substring searches, so the words may stand in any order.
            o.bold = style.contains(QLatin1String("bold"));
            o.italic = style.contains(QLatin1String("italic"));
            o.underline = style.contains(QLatin1String("underline"));
            const QString a = attr("align");
            // An unknown word falls back to Left just as an absent one does; the vertical
            // alignment falls back to Middle in the same way.
            o.align = a == QLatin1String("center") ? HAlign::Center
                    : a == QLatin1String("right")  ? HAlign::Right : HAlign::Left;
            const QString va = attr("valign");
            o.valign = va == QLatin1String("top")    ? VAlign::Top
                     : va == QLatin1String("bottom") ? VAlign::Bottom : VAlign::Middle;
            o.wordWrap = flag("wrap", false);
            o.growToFit = flag("grow", false);
            o.format = attr("format");
            o.frame = FrameNone;
            const QStringList sides = attr("frame").split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // The sides are combined as bits: "left bottom" gives 1 | 8 = 9, and "all" gives 15. A
            // word that is not in the table adds nothing.
            for (const QString &s : sides) {
                if (s == QLatin1String("all"))
                    o.frame = FrameAll;
                for (const auto &sn : sideNames)
                    if (s == QLatin1String(sn.name))
                        o.frame |= sn.side;
            }
            // Comes last because it moves the reader to the end tag, where the attributes are
            // gone. A child element inside the text raises a stream error, which read() reports.
            o.text = m_xml.readElementText();
        } else if (o.kind == ObjectKind::Picture) {
            o.keepAspect = flag("keepAspect", true);
            // Base64 consists of ASCII characters, so toLatin1 loses nothing of the picture.
            o.picture = QByteArray::fromBase64(m_xml.readElementText().toLatin1());
        } else if (o.kind == ObjectKind::Barcode) {
            o.text = m_xml.readElementText();
        } else {
            // The remaining shapes have no content to read, but their end tag must still be
            // passed.
            m_xml.skipCurrentElement();
        }
    }

    // Unknown elements are refused and not skipped, because a skipped one would be missing from
    // the file after the next save.
    bool unknown(QString *error)
    {
        return fail(error, QStringLiteral("第%1行的元素“%2”无法识别。")
                               .arg(m_xml.lineNumber()).arg(m_xml.name().toString()));
    }

    // Always returns false, so that callers can return its result directly. An empty reason stands
    // for broken XML, and the message then gives the stream's line and column.
    bool fail(QString *error, const QString &why)
    {
        if (error) {
            if (!why.isEmpty())
                *error = why;
            else
                *error = QStringLiteral("不是有效的报表模板（第%1行第%2列格式错误）。")
                             .arg(m_xml.lineNumber()).arg(m_xml.columnNumber());
        }
        return false;
    }

    QXmlStreamReader m_xml;
    // The first bad number, colour or page size found; empty as long as the values read were good.
    QString m_bad;
};

} // namespace

// Returns the first match in band order, ignoring case, or null. The pointer leads into this
// template's own lists, so it can be written through, but adding or removing bands or objects may
// invalidate it.
Object *Template::findObject(const QString &name)
{
    for (Band &b : bands)
        for (Object &o : b.objects)
            if (o.name.compare(name, Qt::CaseInsensitive) == 0)
                return &o;
    return nullptr;
}

// Returns the first band of the kind, or null when there is none. Nothing in the reader prevents
// two bands of one kind, and a second one is not found here.
const Band *Template::band(BandKind kind) const
{
    for (const Band &b : bands)
        if (b.kind == kind)
            return &b;
    return nullptr;
}

// Gives the word used in the file, not a caption for the user; a value outside the table gives an
// empty string.
QString bandKindName(BandKind kind)
{
    for (const auto &bn : bandNames)
        if (bn.kind == kind)
            return QLatin1String(bn.name);
    return QString();
}

// Stops at the first problem, so the user sees one message at a time. The page limit is tested
// only for sizes given in numbers, and the text limits skip other kinds of object. Values equal to
// a limit pass, except the wrap width, which must be greater than the padding.
QString checkTemplate(const Template &t)
{
    const PageSetup &p = t.page;
    // Ten digits keep the thousandths visible. The usual six would show 5080.001 as 5080, and the
    // message would say that 5080 exceeds 5080.
    auto mm = [](double v) { return QString::number(v, 'g', 10); };
    if (p.isRoll() && p.rollWidthMm > MaxPageMm)
        return QStringLiteral("小票宽度 %1 毫米超过了 %2 毫米的上限。").arg(mm(p.rollWidthMm),
                                                                         mm(MaxPageMm));
    if (!p.isRoll() && p.paper.isEmpty() && (p.widthMm > MaxPageMm || p.heightMm > MaxPageMm))
        return QStringLiteral("页面尺寸 %1×%2 毫米超过了 %3 毫米的上限。")
            .arg(mm(p.widthMm), mm(p.heightMm), mm(MaxPageMm));
    for (const Band &b : t.bands) {
        for (const Object &o : b.objects) {
            if (o.kind != ObjectKind::Text)
                continue;
            // An unnamed text is identified by its first 20 characters. Passing both values to one
            // arg() call below keeps a "%2" inside the name from being replaced as well.
            const QString name = o.name.isEmpty() ? o.text.left(20) : o.name;
            // The padding is taken off on both sides, so at this width or less nothing remains to
            // wrap into.
            if (o.wordWrap && o.width <= 2 * TextPadMm)
                return QStringLiteral("文字“%1”设为自动换行，但宽度只有 %2 毫米，放不下任何文字。")
                    .arg(name, mm(o.width));
            if (o.fontSize > MaxFontPoints)
                return QStringLiteral("文字“%1”的字号 %2 超过了 %3 磅的上限。")
                    .arg(name, mm(o.fontSize), mm(MaxFontPoints));
        }
    }
    return QString();
}

// Works on a local template, so out keeps its old content when parsing or the limit check fails.
bool fromXml(const QByteArray &xml, Template &out, QString *error)
{
    Template t;
    Reader reader(xml);
    if (!reader.read(t, error))
        return false;
    if (const QString why = checkTemplate(t); !why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    out = t;
    return true;
}

// Writes the attributes in a fixed order and omits those that the Reader would fill in with the
// same value. This keeps files short, but ties each omission to a default in readObject or
// readPage.
QByteArray toXml(const Template &t)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("report"));
    w.writeAttribute(QStringLiteral("version"), QString::number(FormatVersion));
    if (!t.title.isEmpty())
        w.writeAttribute(QStringLiteral("title"), t.title);

    const PageSetup &p = t.page;
    w.writeEmptyElement(QStringLiteral("page"));
    // A roll width takes precedence over a paper name, and a paper name over width and height, so
    // only the size in force is written.
    if (p.isRoll()) {
        w.writeAttribute(QStringLiteral("roll"), num(p.rollWidthMm));
    } else if (!p.paper.isEmpty()) {
        w.writeAttribute(QStringLiteral("paper"), p.paper);
    } else {
        w.writeAttribute(QStringLiteral("paper"), QString());
        w.writeAttribute(QStringLiteral("width"), num(p.widthMm));
        w.writeAttribute(QStringLiteral("height"), num(p.heightMm));
    }
    // A roll may still carry a paper name, which is kept beside the width: a roll of 80 mm with A4
    // gives roll="80" paper="A4".
    if (p.isRoll() && !p.paper.isEmpty())
        w.writeAttribute(QStringLiteral("paper"), p.paper);
    if (p.landscape)
        w.writeAttribute(QStringLiteral("orientation"), QStringLiteral("landscape"));
    w.writeAttribute(QStringLiteral("left"), num(p.leftMm));
    w.writeAttribute(QStringLiteral("top"), num(p.topMm));
    w.writeAttribute(QStringLiteral("right"), num(p.rightMm));
    w.writeAttribute(QStringLiteral("bottom"), num(p.bottomMm));

    if (!t.variables.isEmpty()) {
        w.writeStartElement(QStringLiteral("variables"));
        for (const Variable &v : t.variables) {
            w.writeEmptyElement(QStringLiteral("variable"));
            w.writeAttribute(QStringLiteral("name"), v.name);
            if (!v.value.isEmpty())
                w.writeAttribute(QStringLiteral("value"), v.value);
        }
        w.writeEndElement();
    }

    for (const Band &b : t.bands) {
        w.writeStartElement(QStringLiteral("band"));
        w.writeAttribute(QStringLiteral("type"), bandKindName(b.kind));
        w.writeAttribute(QStringLiteral("height"), num(b.height));
        for (const Object &o : b.objects) {
            w.writeStartElement(QLatin1String(kindElement(o.kind)));
            if (!o.name.isEmpty())
                w.writeAttribute(QStringLiteral("name"), o.name);
            w.writeAttribute(QStringLiteral("x"), num(o.x));
            w.writeAttribute(QStringLiteral("y"), num(o.y));
            w.writeAttribute(QStringLiteral("width"), num(o.width));
            w.writeAttribute(QStringLiteral("height"), num(o.height));
            if (o.color != QColor(Qt::black))
                w.writeAttribute(QStringLiteral("color"), o.color.name());
            // Leaving the attribute out is how "no background" is stored, as the Reader then gives
            // an invalid colour again.
            if (o.fill.isValid())
                w.writeAttribute(QStringLiteral("fill"), o.fill.name());
            if (o.lineWidth != 0.2 && o.kind != ObjectKind::Picture)
                w.writeAttribute(QStringLiteral("lineWidth"), num(o.lineWidth));
            if (o.kind == ObjectKind::Text) {
                if (o.fontFamily != DefaultFontFamily)
                    w.writeAttribute(QStringLiteral("font"), o.fontFamily);
                if (o.fontSize != 10)
                    w.writeAttribute(QStringLiteral("size"), num(o.fontSize));
                QStringList style;
                if (o.bold)
                    style << QStringLiteral("bold");
                if (o.italic)
                    style << QStringLiteral("italic");
                if (o.underline)
                    style << QStringLiteral("underline");
                if (!style.isEmpty())
                    w.writeAttribute(QStringLiteral("style"), style.join(QLatin1Char(' ')));
                if (o.align != HAlign::Left)
                    w.writeAttribute(QStringLiteral("align"), o.align == HAlign::Center
                                         ? QStringLiteral("center") : QStringLiteral("right"));
                if (o.valign != VAlign::Middle)
                    w.writeAttribute(QStringLiteral("valign"), o.valign == VAlign::Top
                                         ? QStringLiteral("top") : QStringLiteral("bottom"));
                if (o.wordWrap)
                    w.writeAttribute(QStringLiteral("wrap"), QStringLiteral("true"));
                if (o.growToFit)
                    w.writeAttribute(QStringLiteral("grow"), QStringLiteral("true"));
                if (!o.format.isEmpty())
                    w.writeAttribute(QStringLiteral("format"), o.format);
                if (o.frame == FrameAll) {
                    w.writeAttribute(QStringLiteral("frame"), QStringLiteral("all"));
                } else if (o.frame != FrameNone) {
                    // Turns the bits back into words in table order: 9 gives "left bottom".
                    QStringList sides;
                    for (const auto &sn : sideNames)
                        if (o.frame & sn.side)
                            sides << QLatin1String(sn.name);
                    w.writeAttribute(QStringLiteral("frame"), sides.join(QLatin1Char(' ')));
                }
                // Attributes can no longer be added once an element's content has begun, so the
                // text follows all of them.
                w.writeCharacters(o.text);
            } else if (o.kind == ObjectKind::Picture) {
                if (!o.keepAspect)
                    w.writeAttribute(QStringLiteral("keepAspect"), QStringLiteral("false"));
                w.writeCharacters(QString::fromLatin1(o.picture.toBase64()));
            } else if (o.kind == ObjectKind::Barcode) {
                w.writeCharacters(o.text);
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Looks only at what follows the last dot of the file name: "bill" becomes "bill.rmf", while
// "bill.rmf" and "bill.old" stay as they are. Applying it twice therefore changes nothing.
QString withTemplateExtension(const QString &fileName)
{
    return QFileInfo(fileName).suffix().isEmpty() ? fileName + QStringLiteral(".rmf") : fileName;
}

// Leaves out untouched on failure, whether the file cannot be opened or its content is refused.
bool loadTemplate(const QString &fileName, Template &out, QString *error)
{
    const QString name = withTemplateExtension(fileName);
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法读取报表模板文件“%1”：%2").arg(name, f.errorString());
        return false;
    }
    // The reason is collected separately because fromXml does not know the file; it is then
    // wrapped in a message that names it.
    QString why;
    if (!fromXml(f.readAll(), out, &why)) {
        if (error)
            *error = QStringLiteral("报表模板文件“%1”无法载入：%2").arg(name, why);
        return false;
    }
    return true;
}

// Creates the folder if needed and replaces an existing file without asking.
bool saveTemplate(const QString &fileName, const Template &t, QString *error)
{
    const QString name = withTemplateExtension(fileName);
    const QString folder = QFileInfo(name).absolutePath();
    // The result is not looked at here, because a folder that could not be made shows up as a
    // failed write below.
    QDir().mkpath(folder);
    // Written whole under another name and renamed: a failure leaves the old file as it was.
    if (!WriteFileAtomically(name, toXml(t))) {
        if (error) {
            // The write reports only success or failure, so the folder's permission is used to
            // choose the more helpful reason.
            const QString why = QFileInfo(folder).isWritable()
                ? QStringLiteral("写入失败")
                : QStringLiteral("文件夹“%1”不可写").arg(QDir::toNativeSeparators(folder));
            *error = QStringLiteral("报表模板文件“%1”无法保存：%2").arg(name, why);
        }
        return false;
    }
    return true;
}

} // namespace Report
