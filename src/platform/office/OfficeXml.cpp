/*
 * Edits the XML parts of an Office zip package in a DOM and writes the package out again. A part's
 * bytes pass a nesting check, have their blank-only text parked and become a DOM; serializing
 * reverses the parking. The package holds a list of entries with a lower-case name index over it,
 * and an entry either points into the source zip or carries replaced bytes. Relationships and
 * content types are themselves parts, so adding one parses that part, changes it and stores it
 * back with setPart. Nothing reaches the disk until save, which needs the source archive still
 * open for the untouched entries.
 */
#include "platform/office/OfficeXml.h"

#include "platform/office/ZipFile.h"
#include "platform/text/CellText.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

// Qt's DOM drops text nodes made of blanks only, and in Office parts such a node is content
// (a run's " " text). Those blanks are parked on private-use characters of plane 16 for the
// round trip; nothing an Office program writes uses them.
constexpr char32_t Parking = 0x10FF00;

QString park(const QString &xml)
{
    // Group 1 is the opening tag of a text element, or of an element marked xml:space="preserve";
    // group 2 is the blanks. The lookahead demands a closing tag right after them, so indentation
    // between sibling elements is not parked.
    static const QRegularExpression blanks(QStringLiteral(
        "(<(?:[A-Za-z0-9_.-]+:)?(?:t|instrText|delText)(?:\\s[^>]*)?>|"
        "<[A-Za-z0-9_.:-]+\\s[^>]*xml:space=\"preserve\"[^>]*>)([ \\t\\r\\n]+)(?=</)"));
    if (!xml.contains(QLatin1String("</")))
        return xml;
    QString out;
    qsizetype from = 0;
    auto it = blanks.globalMatch(xml);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(xml).mid(from, m.capturedStart(2) - from);
        for (QChar c : m.capturedView(2)) {
            // A space (0x20) in <w:t> </w:t> becomes U+10FF20, which the DOM no longer sees as
            // blank.
            const char32_t parked = Parking + c.unicode();
            out += QString::fromUcs4(&parked, 1);
        }
        from = m.capturedEnd(2);
    }
    return out + QStringView(xml).mid(from);
}

QString unpark(const QString &xml)
{
    QString out;
    out.reserve(xml.size());
    for (qsizetype i = 0; i < xml.size(); ++i) {
        const QChar c = xml.at(i);
        if (c.isHighSurrogate() && i + 1 < xml.size()) {
            const char32_t u = QChar::surrogateToUcs4(c, xml.at(i + 1));
            // The range covers the 128 ASCII offsets above Parking, so U+10FF20 gives back 0x20.
            // Other surrogate pairs fall through and are copied unchanged.
            if (u >= Parking && u < Parking + 0x80) {
                out += QChar(char16_t(u - Parking));
                // The character took two UTF-16 units; without this step its low surrogate would
                // be copied as well.
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Office parts nest a few dozen levels; the DOM reads and writes nesting recursively, and a
// part nested thousands of levels deep would end the program.
constexpr int MaxNesting = 256;

// Streams through the tokens without recursion, so the check itself cannot exhaust the stack, and
// stops at the 257th open level. Malformed XML also ends the loop and answers false; parse then
// reports it from setContent, with line and column.
bool nestedTooDeep(const QByteArray &bytes)
{
    QXmlStreamReader reader(bytes);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType t = reader.readNext();
        if (t == QXmlStreamReader::StartElement) {
            if (++depth > MaxNesting)
                return true;
        } else if (t == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return false;
}

} // namespace

bool OfficeXmlPart::parse(const QByteArray &bytes, const QString &mainNamespace, QString *error)
{
    if (nestedTooDeep(bytes)) {
        *error = QStringLiteral("XML嵌套太深");
        return false;
    }
    QString message;
    int line = 0;
    int column = 0;
    // The false turns namespace processing off: tagName() keeps "w:p" as written and the xmlns
    // attributes stay ordinary attributes, which the loop below relies on.
    if (!m_doc.setContent(park(QString::fromUtf8(bytes)), false, &message, &line, &column)) {
        *error = QStringLiteral("XML 内容已损坏（第 %1 行第 %2 列：%3）")
                     .arg(line).arg(column).arg(message);
        return false;
    }
    const QDomElement r = m_doc.documentElement();
    const QDomNamedNodeMap attrs = r.attributes();
    bool found = false;
    for (int i = 0; i < attrs.count(); ++i) {
        const QDomAttr a = attrs.item(i).toAttr();
        if (a.value() != mainNamespace)
            continue;
        if (a.name() == QLatin1String("xmlns")) {
            m_prefix.clear();
            found = true;
        } else if (a.name().startsWith(QLatin1String("xmlns:"))) {
            // "xmlns:" is six characters long, so xmlns:w leaves "w" and the prefix becomes "w:",
            // ready to be put before a local name by tag().
            m_prefix = a.name().mid(6) + u':';
            found = true;
        }
        if (found && r.tagName().startsWith(m_prefix))
            break;
    }
    if (!found) {
        *error = QStringLiteral("XML 内容不是预期的格式");
        return false;
    }
    return true;
}

QByteArray OfficeXmlPart::bytes() const
{
    // An indent of -1 adds no line breaks or spaces, which would otherwise turn up as content.
    // Unparking has to follow serialization, since the DOM must not see the bare blanks.
    QString text = unpark(m_doc.toString(-1));
    // Office expects the declaration with double quotes, as every producer writes it.
    if (text.startsWith(QLatin1String("<?xml"))) {
        const qsizetype end = text.indexOf(QLatin1String("?>"));
        if (end > 0)
            text.replace(0, end + 2,
                         QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" "
                                        "standalone=\"yes\"?>"));
    }
    return text.toUtf8();
}

// The element returned belongs to this document but has no parent yet; the caller has to insert
// it. Its blanks are parked like those of the part, because bytes() unparks the whole text.
QDomElement OfficeXmlPart::fragment(const QByteArray &xml)
{
    QDomDocument f;
    f.setContent(park(QString::fromUtf8(xml)), false);
    return m_doc.importNode(f.documentElement(), true).toElement();
}

namespace OfficeXml {

QString safeText(const QString &text)
{
    QString out = CellTextForExport(text);
    // XML 1.0 excludes U+FFFE and U+FFFF even as character references, so both become the
    // replacement character.
    out.replace(QChar(0xFFFE), QChar(0xFFFD));
    out.replace(QChar(0xFFFF), QChar(0xFFFD));
    return out;
}

QString resolveTarget(const QString &fromPart, const QString &target)
{
    if (target.startsWith(u'/'))
        return target.mid(1);
    QStringList parts = fromPart.split(u'/');
    // Drops the file name and leaves the folder. With "word/document.xml", the target
    // "../customXml/item1.xml" then removes "word" and gives "customXml/item1.xml"; a ".." above
    // the package root is ignored.
    parts.removeLast();
    for (const QString &p : target.split(u'/')) {
        if (p == QLatin1String(".."))
            parts.isEmpty() ? void() : parts.removeLast();
        else if (p != QLatin1String(".") && !p.isEmpty())
            parts << p;
    }
    return parts.join(u'/');
}

QString relsPartOf(const QString &part)
{
    // Without a slash this is -1, so the folder is empty: "a.xml" gives "_rels/a.xml.rels", and an
    // empty name gives "_rels/.rels", the package's own relationships.
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1)
        + QStringLiteral(".rels");
}

} // namespace OfficeXml

// ---- the package --------------------------------------------------------------------------------

namespace {

const char *const PackageRels = "http://schemas.openxmlformats.org/package/2006/relationships";
const char *const ContentTypes = "http://schemas.openxmlformats.org/package/2006/content-types";

} // namespace

OfficePackage::OfficePackage() = default;
OfficePackage::~OfficePackage() = default;

bool OfficePackage::load(const QString &path, QString *error)
{
    m_entries.clear();
    m_index.clear();
    m_source = std::make_unique<ZipFile::Archive>(path);
    if (!m_source->isOpen()) {
        m_source.reset();
        *error = QStringLiteral("不是 Office 文件（zip 格式），或文件已损坏");
        return false;
    }
    const QStringList names = m_source->names();
    m_entries.reserve(names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        m_entries.append({names.at(i), QByteArray(), i});
        // For a name stored twice the index keeps the later entry, while both stay in m_entries
        // and are handed on by save.
        m_index.insert(names.at(i).toLower(), int(i));
    }
    return true;
}

int OfficePackage::indexOf(const QString &name) const
{
    return m_index.value(name.toLower(), -1);
}

bool OfficePackage::contains(const QString &name) const
{
    return indexOf(name) >= 0;
}

// An entry still in the source is unpacked anew at each call and not kept, so callers that need it
// repeatedly should hold on to the result.
QByteArray OfficePackage::part(const QString &name) const
{
    const int i = indexOf(name);
    if (i < 0)
        return QByteArray();
    const Entry &e = m_entries.at(i);
    if (e.sourceIndex < 0)
        return e.bytes;
    // An entry that cannot be read is as empty as a missing one: its reader says what is wrong.
    QByteArray bytes;
    if (!m_source || !m_source->readAt(e.sourceIndex, &bytes))
        return QByteArray();
    return bytes;
}

void OfficePackage::setPart(const QString &name, const QByteArray &bytes)
{
    const int i = indexOf(name);
    if (i >= 0) {
        m_entries[i].bytes = bytes;
        // Marks the entry as replaced, so part() and save() take the new bytes. It keeps its
        // position and the spelling of its name.
        m_entries[i].sourceIndex = -1;
        return;
    }
    // Must come before the append: the size at this point is the index the new entry will get.
    m_index.insert(name.toLower(), int(m_entries.size()));
    m_entries.append({name, bytes, -1});
}

QString OfficePackage::addRelationship(const QString &fromPart, const QString &type,
                                       const QString &target)
{
    const QString relsName = OfficeXml::relsPartOf(fromPart);
    OfficeXmlPart rels;
    QString error;
    if (!contains(relsName)
        || !rels.parse(part(relsName), QLatin1String(PackageRels), &error)) {
        rels.doc() = QDomDocument();
        rels.parse(QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                              "<Relationships xmlns=\"") + PackageRels + "\"/>",
                   QLatin1String(PackageRels), &error);
    }
    int highest = 0;
    for (QDomElement r = rels.root().firstChildElement(); !r.isNull();
         r = r.nextSiblingElement()) {
        // Only the end of the type is compared, so any address before "/image" matches; the slash
        // keeps a longer last segment that merely ends in "image" from matching.
        if (r.attribute(QStringLiteral("Target")) == target
            && r.attribute(QStringLiteral("Type")).endsWith(u'/' + type))
            return r.attribute(QStringLiteral("Id"));
        const QString id = r.attribute(QStringLiteral("Id"));
        if (id.startsWith(QLatin1String("rId")))
            highest = qMax(highest, id.mid(3).toInt());
    }
    const QString id = QStringLiteral("rId%1").arg(highest + 1);
    QDomElement r = rels.create(QStringLiteral("Relationship"));
    r.setAttribute(QStringLiteral("Id"), id);
    r.setAttribute(QStringLiteral("Type"), QStringLiteral("http://schemas.openxmlformats.org/"
                                                          "officeDocument/2006/relationships/")
                                               + type);
    r.setAttribute(QStringLiteral("Target"), target);
    rels.root().appendChild(r);
    setPart(relsName, rels.bytes());
    return id;
}

void OfficePackage::addContentType(const QString &extensionOrPart, const QString &contentType)
{
    const QString name = QStringLiteral("[Content_Types].xml");
    OfficeXmlPart types;
    QString error;
    if (!types.parse(part(name), QLatin1String(ContentTypes), &error))
        return;   // checked when the package was taken as a template
    const bool isPart = extensionOrPart.startsWith(u'/');
    const QString local = isPart ? QStringLiteral("Override") : QStringLiteral("Default");
    const QString key = isPart ? QStringLiteral("PartName") : QStringLiteral("Extension");
    for (QDomElement e = types.root().firstChildElement(); !e.isNull();
         e = e.nextSiblingElement()) {
        // An existing declaration wins, even when its content type differs from the one asked for.
        if (e.tagName() == types.tag(local)
            && e.attribute(key).compare(extensionOrPart, Qt::CaseInsensitive) == 0)
            return;
    }
    QDomElement e = types.create(local);
    e.setAttribute(key, extensionOrPart);
    e.setAttribute(QStringLiteral("ContentType"), contentType);
    // Defaults come before overrides in the schema's order.
    if (!isPart && !types.child(types.root(), QStringLiteral("Override")).isNull())
        types.root().insertBefore(e, types.child(types.root(), QStringLiteral("Override")));
    else
        types.root().appendChild(e);
    setPart(name, types.bytes());
}

void OfficePackage::save(const QString &path) const
{
    QList<ZipFile::Entry> entries;
    entries.reserve(m_entries.size());
    // Untouched entries go over with empty bytes and their source index, so their content comes
    // from the archive passed along.
    for (const Entry &e : m_entries)
        entries.append({e.name, e.bytes, e.sourceIndex});
    // Without a loaded source, entries can only come from setPart and have index -1, so the
    // archive with the empty name merely fills the parameter.
    if (m_source)
        ZipFile::write(path, entries, *m_source);
    else
        ZipFile::write(path, entries, ZipFile::Archive(QString()));
}
