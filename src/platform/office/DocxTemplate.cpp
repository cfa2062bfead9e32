/*
 * Fills in a Word template held in memory: the package is loaded and its main document part parsed
 * once, then values, pictures and tables are put into that DOM at named bookmarks, and form fields
 * get new results. The edits work through the shared helpers of Impl, which act on whichever part
 * its `xml` member holds at the time. Page headers and footers are parsed only when a text
 * bookmark is not in the body. Text edits stay in the DOMs until save() turns them back into
 * parts, while picture files and the print settings go into the package at once. A template that
 * cannot be used throws on construction; a bookmark or field that is not there gives false.
 */
#include "platform/office/DocxTemplate.h"

#include "platform/db/DataSet.h"
#include "platform/office/DocxWriter.h"
#include "platform/office/OfficeXml.h"

#include <QBuffer>
#include <QFileInfo>
#include <QSet>
#include <QImage>

namespace {

// The main document, header, footer and settings parts are all parsed with this namespace, and the
// picture run declares it for its own w prefix.
const QString WordNs =
    QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString RelsNs = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");

// A pixel at 96 dpi in the drawing's English Metric Units, and the widest picture placed.
constexpr qint64 EmuPerPixel = 9525;
// At 9525 units a pixel this is just under 567 pixels: a picture 566 wide keeps its size, one 567
// wide (5400675) is scaled down.
constexpr qint64 MaxPictureEmu = 5400000;   // 15 cm

// The element after `e` and everything inside it, in document order.
QDomElement nextElementPast(const QDomElement &e)
{
    // Climbs until some ancestor has a following sibling. The parent of the root element is the
    // document node, which is not an element, so the walk ends there with a null element.
    QDomNode n = e;
    while (!n.isNull()) {
        const QDomElement s = n.nextSiblingElement();
        if (!s.isNull())
            return s;
        n = n.parentNode();
        if (!n.isElement())
            return QDomElement();
    }
    return QDomElement();
}

// Repeated calls visit an element, then its children, then what follows it, so a walk can start in
// one paragraph and go on into later paragraphs and tables.
QDomElement nextElementInOrder(const QDomElement &e)
{
    // Depth-first document order over elements.
    const QDomElement c = e.firstChildElement();
    return c.isNull() ? nextElementPast(e) : c;
}

} // namespace

namespace DocxTemplate {

// The state of one open template. The helpers below read and change `xml` only, so pointing them
// at a header or footer means swapping that part into `xml` and back out.
struct Document::Impl {
    QString file;
    OfficePackage package;
    QString documentPart;
    OfficeXmlPart xml;
    // Pictures inserted through this object so far; it gives each one its drawing id and the first
    // number tried for its file name.
    int pictures = 0;
    // The page headers and footers, read at the first bookmark the body does not hold.
    bool marginsRead = false;
    // Part name and parsed content, in the order of the document's relationships.
    QList<QPair<QString, OfficeXmlPart>> margins;
    // Names of the parts in `margins` that took a value. save() writes back just these, so an
    // untouched header keeps the bytes it had in the template.
    QSet<QString> changedMargins;

    void readMargins()
    {
        if (marginsRead)
            return;
        // Set before anything can fail, so a document without readable relationships is not parsed
        // again for each bookmark that is missing.
        marginsRead = true;
        OfficeXmlPart rels;
        QString error;
        if (!rels.parse(package.part(OfficeXml::relsPartOf(documentPart)), RelsNs, &error))
            return;
        for (QDomElement r = rels.root().firstChildElement(); !r.isNull();
             r = r.nextSiblingElement()) {
            // Relationship types are full URIs; only the last segment is compared, whatever
            // namespace stands before it.
            const QString type = r.attribute(QStringLiteral("Type"));
            if (!type.endsWith(QLatin1String("/header")) && !type.endsWith(QLatin1String("/footer")))
                continue;
            const QString part =
                OfficeXml::resolveTarget(documentPart, r.attribute(QStringLiteral("Target")));
            // A header or footer that is absent or does not parse is passed over: its bookmarks
            // count as not found, and the rest of the template stays usable.
            OfficeXmlPart x;
            if (package.contains(part) && x.parse(package.part(part), WordNs, &error))
                margins.append({part, x});
        }
    }

    // Does not return, so callers need no exit of their own after it. Thrown from the constructor,
    // it leaves no Document behind, and the Impl already made is freed.
    [[noreturn]] void damaged(const QString &why) const
    {
        throw DataSetError(QStringLiteral("模板文件“%1”无法使用：%2")
                               .arg(QFileInfo(file).fileName(), why));
    }

    // WordprocessingML attributes carry the namespace prefix as its elements do, hence the lookup
    // by tag name. Attributes of the relationship parts have no prefix and are read directly.
    QString attr(const QDomElement &e, const QString &local) const
    {
        return e.attribute(xml.tag(local));
    }

    QList<QDomElement> all(const QString &local) const
    {
        // QDomNodeList is live and follows changes to the tree; the copy is a fixed list in
        // document order that callers can keep while they edit.
        QList<QDomElement> out;
        const QDomNodeList list = xml.doc().elementsByTagName(xml.tag(local));
        for (int i = 0; i < list.count(); ++i)
            out << list.at(i).toElement();
        return out;
    }

    // Names match without regard to case or to spaces around the requested name. With several
    // matches the first in document order wins; the answer is null when there is none.
    QDomElement bookmark(const QString &name) const
    {
        for (const QDomElement &b : all(QStringLiteral("bookmarkStart"))) {
            if (attr(b, QStringLiteral("name")).compare(name.trimmed(), Qt::CaseInsensitive)
                == 0)
                return b;
        }
        return QDomElement();
    }

    QDomElement enclosingParagraph(QDomElement e) const
    {
        // The element itself counts if it is a paragraph. Above the root, toElement() gives a null
        // element, which ends the loop and is the answer for a bookmark outside any paragraph.
        while (!e.isNull() && e.tagName() != xml.tag(QStringLiteral("p")))
            e = e.parentNode().toElement();
        return e;
    }

    // The run properties of the run the bookmark stands in: the run after it, else before it.
    QDomElement runStyleAt(const QDomElement &at) const
    {
        // Only siblings of the bookmark are looked at, so a start that stands between paragraphs
        // finds no run and gives no style.
        const QString run = xml.tag(QStringLiteral("r"));
        QDomElement r = at.nextSiblingElement(run);
        if (r.isNull())
            r = at.previousSiblingElement(run);
        const QDomElement props = r.isNull() ? QDomElement() : xml.child(r, QStringLiteral("rPr"));
        // A deep copy, because appending the original to a new run would move it out of the run it
        // formats.
        return props.isNull() ? QDomElement() : props.cloneNode(true).toElement();
    }

    QDomElement textRun(const QString &text, const QDomElement &style)
    {
        // The style goes in first, since run properties must lead the run's content. It is moved
        // in, not copied, so one style element serves one run.
        QDomElement r = xml.create(QStringLiteral("r"));
        if (!style.isNull())
            r.appendChild(style);
        // A line break in the value is a break in the run, as the word processor types it.
        const QStringList lines = OfficeXml::safeText(text).split(u'\n');
        // Every line after the first is preceded by a break, and an empty line adds no text
        // element: "A\n\nB" becomes A, break, break, B.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i)
                r.appendChild(xml.create(QStringLiteral("br")));
            if (lines.at(i).isEmpty())
                continue;
            QDomElement t = xml.create(QStringLiteral("t"));
            // Without this attribute the word processor drops spaces at the start and end of the
            // text.
            t.setAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
            t.appendChild(xml.doc().createTextNode(lines.at(i)));
            r.appendChild(t);
        }
        return r;
    }

    // Where a run goes for a bookmark: after its start inside a paragraph; a start between
    // paragraphs puts it at the head of the next paragraph.
    bool placeRun(const QDomElement &b, const QDomElement &run)
    {
        QDomNode parent = b.parentNode();
        if (parent.toElement().tagName() == xml.tag(QStringLiteral("p"))) {
            parent.insertAfter(run, b);
            return true;
        }
        // Walks forward from the bookmark through everything that follows, so the next paragraph
        // may also be the first one in a table cell.
        for (QDomElement e = nextElementInOrder(b); !e.isNull(); e = nextElementInOrder(e)) {
            if (e.tagName() == xml.tag(QStringLiteral("p"))) {
                // Paragraph properties must stay the first child of their paragraph, so the run
                // goes behind them where they exist.
                const QDomElement props = xml.child(e, QStringLiteral("pPr"));
                if (props.isNull())
                    e.insertBefore(run, e.firstChild());
                else
                    e.insertAfter(run, props);
                return true;
            }
        }
        // No paragraph follows the bookmark, and the run was not placed.
        return false;
    }

    QDomElement bookmarkEnd(const QDomElement &start) const
    {
        // An end mark carries no name; the id it shares with its start is what pairs them.
        const QString id = attr(start, QStringLiteral("id"));
        for (const QDomElement &e : all(QStringLiteral("bookmarkEnd"))) {
            if (attr(e, QStringLiteral("id")) == id)
                return e;
        }
        return QDomElement();
    }

    // The bookmark's content goes and the value stands between its start and its end, so
    // that the bookmark still holds it (a placeholder such as "[编号]" is replaced). The
    // value takes the style of the text it replaces; an empty bookmark takes it at its start.
    bool replaceContent(const QDomElement &start, const QString &text)
    {
        // Must come before the new run is placed, or the new run would be removed with the old
        // content. The style is null when the bookmark was empty and also when the removed runs
        // had no properties; a neighbouring run then supplies it.
        QDomElement style = clearContent(start);
        if (style.isNull())
            style = runStyleAt(start);
        return placeRun(start, textRun(text, style));
    }

    // Removes what the bookmark holds; answers the style of the first text removed.
    QDomElement clearContent(const QDomElement &start)
    {
        const QDomElement end = bookmarkEnd(start);
        const QString run = xml.tag(QStringLiteral("r"));
        const QString paragraph = xml.tag(QStringLiteral("p"));
        QDomElement style;
        if (!end.isNull()) {
            QList<QDomElement> runs;
            QList<QDomElement> paragraphs;
            // Nothing is removed until the end mark has been met going forward. If it is missing
            // or stands before the start, the walk runs out and the document keeps its content.
            bool reached = false;
            // The walk only collects. Removing a node on the way would cut it off from its
            // siblings and parent, from which the next step is found.
            for (QDomElement e = nextAfter(start, false); !e.isNull();) {
                if (e == end) {
                    reached = true;
                    break;
                }
                if (e.tagName() == run) {
                    runs << e;
                    // Steps over the run's inside: whatever it holds, such as the paragraphs of a
                    // text box, goes together with the run.
                    e = nextAfter(e, true);
                    continue;
                }
                // A paragraph that holds the end mark lies only partly in the bookmark and stays.
                // With the start in paragraph 1 and the end in paragraph 3, paragraph 2 goes
                // whole, while 1 and 3 lose just the runs between the marks.
                if (e.tagName() == paragraph && !isAncestor(e, end))
                    paragraphs << e;
                e = nextAfter(e, false);
            }
            if (reached) {
                for (const QDomElement &r : std::as_const(runs)) {
                    const QDomElement props = xml.child(r, QStringLiteral("rPr"));
                    // The first run that has properties decides the style, even if runs without
                    // any came before it.
                    if (style.isNull() && !props.isNull())
                        style = props.cloneNode(true).toElement();
                    r.parentNode().removeChild(r);
                }
                // Whole paragraphs inside the bookmark go too, except a table cell's last one.
                for (const QDomElement &p : std::as_const(paragraphs)) {
                    QDomNode parent = p.parentNode();
                    // Tested against the siblings left at this moment: in a cell of three enclosed
                    // paragraphs the first two are removed, and the third, now alone, is kept, as
                    // a cell must hold a paragraph.
                    const bool lastOfCell =
                        parent.toElement().tagName() == xml.tag(QStringLiteral("tc"))
                        && p.nextSiblingElement(paragraph).isNull()
                        && p.previousSiblingElement(paragraph).isNull();
                    if (!lastOfCell && !isAncestor(p, start))
                        parent.removeChild(p);
                }
            }
        }
        return style;
    }

    static bool isAncestor(const QDomElement &maybe, QDomNode of)
    {
        // Starts at the parent, so an element is not its own ancestor. Comparing QDomNodes tests
        // whether both refer to the same node, not whether their content is alike.
        for (of = of.parentNode(); !of.isNull(); of = of.parentNode()) {
            if (of == maybe)
                return true;
        }
        return false;
    }

    // The next element in document order, over the element's own children unless skipped.
    static QDomElement nextAfter(const QDomElement &e, bool skipChildren)
    {
        return skipChildren ? nextElementPast(e) : nextElementInOrder(e);
    }

    // The kinds are "begin", "separate" and "end"; a run that holds no field character gives an
    // empty string.
    QString fieldCharType(const QDomElement &run) const
    {
        const QDomElement c = xml.child(run, QStringLiteral("fldChar"));
        return c.isNull() ? QString() : attr(c, QStringLiteral("fldCharType"));
    }
};

Document::Document(const QString &templatePath)
    : d(std::make_unique<Impl>())
{
    d->file = templatePath;
    QString error;
    if (!d->package.load(templatePath, &error))
        d->damaged(error);
    // The usual place, used when the package relationships cannot be read or name no main
    // document; otherwise the target named there replaces it.
    d->documentPart = QStringLiteral("word/document.xml");
    OfficeXmlPart rels;
    if (rels.parse(d->package.part(QStringLiteral("_rels/.rels")), RelsNs, &error)) {
        for (QDomElement r = rels.root().firstChildElement(); !r.isNull();
             r = r.nextSiblingElement()) {
            if (r.attribute(QStringLiteral("Type")).endsWith(QLatin1String("/officeDocument")))
                d->documentPart = OfficeXml::resolveTarget(
                    QString(), r.attribute(QStringLiteral("Target")));
        }
    }
    // Any zip archive could have loaded up to here; these two parts are what mark it as a document
    // package.
    if (!d->package.contains(d->documentPart)
        || !d->package.contains(QStringLiteral("[Content_Types].xml")))
        d->damaged(QStringLiteral("不是 Word 文档（.docx）"));
    if (!d->xml.parse(d->package.part(d->documentPart), WordNs, &error))
        d->damaged(error);
    if (d->xml.child(d->xml.root(), QStringLiteral("body")).isNull())
        d->damaged(QStringLiteral("文档内容已损坏"));
}

Document::~Document() = default;

// The body has precedence: if it holds the bookmark, headers and footers are not consulted, even
// when the text finds no place. Empty text still clears the old content.
bool Document::writeAtBookmark(const QString &bookmark, const QString &text)
{
    const QDomElement b = d->bookmark(bookmark);
    if (!b.isNull())
        return d->replaceContent(b, text);
    // A bookmark in a page header or footer: the same work on that part.
    d->readMargins();
    for (auto &[part, margin] : d->margins) {
        // With the margin in `xml`, the bookmark helpers work on it unchanged. It has to be
        // swapped back before any return, or save() would write the header's content into the main
        // document part.
        std::swap(d->xml, margin);
        const QDomElement m = d->bookmark(bookmark);
        const bool placed = !m.isNull() && d->replaceContent(m, text);
        std::swap(d->xml, margin);
        // The first header or footer that takes the value ends the search; the same bookmark in a
        // later one is not filled.
        if (placed) {
            d->changedMargins.insert(part);
            return true;
        }
    }
    return false;
}

// Looks in the document body only, and matches the field name as bookmark names are matched.
bool Document::setFormResult(const QString &name, const QString &text)
{
    for (const QDomElement &data : d->all(QStringLiteral("ffData"))) {
        const QDomElement n = d->xml.child(data, QStringLiteral("name"));
        if (n.isNull()
            || d->attr(n, QStringLiteral("val")).compare(name.trimmed(), Qt::CaseInsensitive)
                != 0)
            continue;
        // begin (holding ffData) ... separate, result runs, end: the result is replaced.
        const QDomElement beginRun = data.parentNode().parentNode().toElement();
        // The form data sits in the field character, and that in the begin run. The rest of the
        // field is looked for among that run's siblings, that is, within the same paragraph.
        QDomNode paragraph = beginRun.parentNode();
        const QString run = d->xml.tag(QStringLiteral("r"));
        QDomElement separate;
        QDomElement end;
        for (QDomElement r = beginRun.nextSiblingElement(run); !r.isNull();
             r = r.nextSiblingElement(run)) {
            const QString kind = d->fieldCharType(r);
            // Only the first separator is kept, and the first end mark closes the search.
            if (kind == QLatin1String("separate") && separate.isNull()) {
                separate = r;
            } else if (kind == QLatin1String("end")) {
                end = r;
                break;
            }
        }
        if (end.isNull())
            return false;   // a field spread over paragraphs: left as it is
        QDomElement style;
        if (!separate.isNull()) {
            QDomElement r = separate.nextSiblingElement(run);
            while (!r.isNull() && r != end) {
                // Fetched before the removal, since a removed run no longer has siblings to go on
                // from.
                const QDomElement next = r.nextSiblingElement(run);
                if (style.isNull() && !d->xml.child(r, QStringLiteral("rPr")).isNull())
                    style = d->xml.child(r, QStringLiteral("rPr")).cloneNode(true).toElement();
                paragraph.removeChild(r);
                r = next;
            }
        } else {
            // The field has no result yet. Text put before the end mark without a separator would
            // belong to the field's instruction, so a separator run is added first.
            separate = d->xml.create(QStringLiteral("r"));
            QDomElement c = d->xml.create(QStringLiteral("fldChar"));
            c.setAttribute(d->xml.tag(QStringLiteral("fldCharType")), QStringLiteral("separate"));
            separate.appendChild(c);
            paragraph.insertBefore(separate, end);
        }
        // The old result gave no formatting, so the new text takes that of the run that begins the
        // field.
        if (style.isNull()) {
            const QDomElement props = d->xml.child(beginRun, QStringLiteral("rPr"));
            if (!props.isNull())
                style = props.cloneNode(true).toElement();
        }
        // Empty text leaves the field in place with an empty result, which still counts as
        // success.
        if (!text.isEmpty())
            paragraph.insertBefore(d->textRun(text, style), end);
        return true;
    }
    return false;
}

// The bookmark is looked for in the body only. The picture's bytes become a part of the package,
// and the run placed at the bookmark refers to them through a relationship id.
bool Document::insertPicture(const QString &bookmark, const QImage &picture)
{
    const QDomElement b = d->bookmark(bookmark);
    if (b.isNull() || picture.isNull())
        return false;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    ++d->pictures;
    QString media;
    // Passes over names the template already uses. If it contains tiq_image1.png, the first
    // picture becomes tiq_image2.png; the second starts at 2, finds it taken and becomes
    // tiq_image3.png.
    for (int n = d->pictures;; ++n) {
        media = QStringLiteral("media/tiq_image%1.png").arg(n);
        if (!d->package.contains(OfficeXml::resolveTarget(d->documentPart, media)))
            break;
    }
    d->package.setPart(OfficeXml::resolveTarget(d->documentPart, media), png);
    // Declared once for the file extension, so it covers every .png part.
    d->package.addContentType(QStringLiteral("png"), QStringLiteral("image/png"));
    const QString rid = d->package.addRelationship(d->documentPart, QStringLiteral("image"), media);

    qint64 cx = picture.width() * EmuPerPixel;
    qint64 cy = picture.height() * EmuPerPixel;
    if (cx > MaxPictureEmu) {
        // Only the width is limited, and the height follows in proportion. 800 x 600 pixels are
        // 7620000 x 5715000 units; the width is cut to 5400000 and the height becomes 5715000 *
        // 5400000 / 7620000 = 4050000. The height must be worked out first, while cx still holds
        // the old width.
        cy = cy * MaxPictureEmu / cx;
        cx = MaxPictureEmu;
    }
    const QString id = QString::number(9000 + d->pictures);
    const QString size = QStringLiteral("cx=\"%1\" cy=\"%2\"").arg(cx).arg(cy);
    // Declares every prefix it uses, so it can be parsed by itself before it joins the document.
    // The size appears twice, as the space kept in the line and as the extent of the shape, and
    // both must agree.
    const QString xml =
        QStringLiteral("<w:r xmlns:w=\"%1\" "
                       "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/"
                       "wordprocessingDrawing\" "
                       "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                       "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                       "relationships\"><w:drawing>"
                       "<wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"
                       "<wp:extent %2/><wp:docPr id=\"%3\" name=\"Picture %3\"/>"
                       "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/"
                       "drawingml/2006/picture\"><pic:pic><pic:nvPicPr>"
                       "<pic:cNvPr id=\"%3\" name=\"Picture %3\"/><pic:cNvPicPr/></pic:nvPicPr>"
                       "<pic:blipFill><a:blip r:embed=\"%4\"/><a:stretch><a:fillRect/>"
                       "</a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
                       "<a:ext %2/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>"
                       "</pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline>"
                       "</w:drawing></w:r>")
            .arg(WordNs, size, id, rid);
    // The style of the removed text is not needed for a picture. The new run stands directly after
    // the start mark, so the bookmark encloses it.
    d->clearContent(b);
    return d->placeRun(b, d->xml.fragment(xml.toUtf8()));
}

// Unlike text and pictures, a table does not replace what the bookmark holds. Each one goes
// directly behind the bookmark's paragraph, so a second table at the same bookmark stands before
// the first, with an empty paragraph put between them.
bool Document::insertTable(const QString &bookmark, const QStringList &titles,
                           const QList<QStringList> &rows)
{
    const QDomElement b = d->bookmark(bookmark);
    if (b.isNull())
        return false;
    QDomElement table = d->xml.fragment(DocxWriter::plainTable(titles, rows));
    QDomElement paragraph = d->enclosingParagraph(b);
    if (paragraph.isNull()) {
        // A start between paragraphs: the table stands where the bookmark is.
        b.parentNode().insertAfter(table, b);
    } else {
        // A paragraph cannot contain a table, so the table becomes its next sibling.
        paragraph.parentNode().insertAfter(table, paragraph);
    }
    // A table is followed by a paragraph (a cell and the body end with one).
    if (table.nextSiblingElement().tagName() != d->xml.tag(QStringLiteral("p")))
        table.parentNode().insertAfter(d->xml.create(QStringLiteral("p")), table);
    return true;
}

// Changes the settings part in the package right away; the document DOM is not touched.
void Document::setPrintFormsData()
{
    QString settingsPart;
    OfficeXmlPart rels;
    QString error;
    if (rels.parse(d->package.part(OfficeXml::relsPartOf(d->documentPart)), RelsNs, &error)) {
        for (QDomElement r = rels.root().firstChildElement(); !r.isNull();
             r = r.nextSiblingElement()) {
            if (r.attribute(QStringLiteral("Type")).endsWith(QLatin1String("/settings")))
                settingsPart = OfficeXml::resolveTarget(d->documentPart,
                                                        r.attribute(QStringLiteral("Target")));
        }
    }
    OfficeXmlPart settings;
    // No settings relationship, no such part, or one that does not parse: an empty settings part
    // is started beside the document and announced by a relationship and a content type.
    if (settingsPart.isEmpty() || !d->package.contains(settingsPart)
        || !settings.parse(d->package.part(settingsPart), WordNs, &error)) {
        settingsPart = OfficeXml::resolveTarget(d->documentPart, QStringLiteral("settings.xml"));
        settings.parse(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" "
                                      "standalone=\"yes\"?><w:settings xmlns:w=\"%1\"/>")
                           .arg(WordNs).toUtf8(),
                       WordNs, &error);
        d->package.addRelationship(d->documentPart, QStringLiteral("settings"),
                                   QStringLiteral("settings.xml"));
        // The leading slash names this one part, where the pictures' content type is given by
        // extension.
        d->package.addContentType(u'/' + settingsPart,
                                  QStringLiteral("application/vnd.openxmlformats-"
                                                 "officedocument.wordprocessingml.settings+xml"));
    }
    QDomElement root = settings.root();
    // PostScript over text off; form data on, at its place in the schema's order.
    const QDomElement over = settings.child(root, QStringLiteral("printPostScriptOverText"));
    // Done ahead of the early return below, so it takes effect whether or not printFormsData is
    // already present.
    if (!over.isNull())
        root.removeChild(over);
    // An element already there is left as it stands, but the part is written all the same because
    // of the removal above.
    if (!settings.child(root, QStringLiteral("printFormsData")).isNull()) {
        d->package.setPart(settingsPart, settings.bytes());
        return;
    }
    // The settings that the schema's fixed sequence puts ahead of printFormsData.
    static const QStringList before = {
        QStringLiteral("writeProtection"), QStringLiteral("view"), QStringLiteral("zoom"),
        QStringLiteral("removePersonalInformation"), QStringLiteral("removeDateAndTime"),
        QStringLiteral("doNotDisplayPageBoundaries"), QStringLiteral("displayBackgroundShape"),
        QStringLiteral("printPostScriptOverText"),
        QStringLiteral("printFractionalCharacterWidth")};
    QDomElement after;
    // The last match wins: with view, zoom and defaultTabStop present, `after` ends at zoom and
    // the new element goes between zoom and defaultTabStop. With no match it becomes the first
    // child, which also covers an empty settings part.
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        for (const QString &local : before) {
            if (e.tagName() == settings.tag(local))
                after = e;
        }
    }
    const QDomElement on = settings.create(QStringLiteral("printFormsData"));
    if (after.isNull())
        root.insertBefore(on, root.firstChild());
    else
        root.insertAfter(on, after);
    d->package.setPart(settingsPart, settings.bytes());
}

void Document::save(const QString &path)
{
    // The parsed parts must be turned back into bytes before the package is written, otherwise the
    // file would carry the template's unfilled text.
    d->package.setPart(d->documentPart, d->xml.bytes());
    for (const auto &[part, margin] : std::as_const(d->margins)) {
        if (d->changedMargins.contains(part))
            d->package.setPart(part, margin.bytes());
    }
    d->package.save(path);
}

} // namespace DocxTemplate
