/*
 * Builds a one-table .docx as WordprocessingML, or just the bare table element for use in another
 * document. Both ways share the same helpers: tableStart opens the table and leaves it open,
 * tableRow adds closed rows, and the table is closed at the end by documentEnd or plainTable.
 * TableWriter streams the XML into a temporary file, and commit ends the document, flushes it and
 * has ZipFile pack it with two fixed parts. The order is constructor, rows, then one commit, since
 * commit closes the XML.
 */
#include "platform/office/DocxWriter.h"

#include "platform/office/ZipFile.h"
#include "platform/office/OfficeFiles.h"
#include "platform/office/OfficeXml.h"

#include <QTemporaryFile>
#include <QXmlStreamWriter>

namespace {

const char *const W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

QByteArray contentTypes()
{
    // The two defaults go by file extension; the override gives the main part its own type, which
    // plain application/xml would not tell a word processor.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" "
           "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
           "</Types>";
}

QByteArray packageRels()
{
    // The target has to match the entry name used in commit, as this relationship is how a reader
    // finds the main part.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
           "2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
           "</Relationships>";
}

// XML 1.0 cannot carry most control characters; they would make the document unreadable.
QString xmlSafe(const QString &text)
{
    return OfficeXml::safeText(text);
}

// A pixel at the screen's 96 dots per inch in twentieths of a point.
constexpr int TwipsPerPixel = 15;

// Writes one complete cell. The paragraph is written even for empty text, because a cell without
// one is not valid WordprocessingML. A width of 0 leaves the cell properties out.
void cell(QXmlStreamWriter &x, const QString &text, bool bold, int width)
{
    x.writeStartElement(W, "tc");
    if (width > 0) {
        x.writeStartElement(W, "tcPr");
        x.writeEmptyElement(W, "tcW");
        // A column of 100 pixels becomes 1500 twentieths of a point, that is 75 points.
        x.writeAttribute(W, "w", QString::number(width * TwipsPerPixel));
        x.writeAttribute(W, "type", QStringLiteral("dxa"));
        x.writeEndElement();
    }
    x.writeStartElement(W, "p");
    if (!text.isEmpty()) {
        x.writeStartElement(W, "r");
        if (bold) {
            x.writeStartElement(W, "rPr");
            x.writeEmptyElement(W, "b");
            x.writeEndElement();
        }
        // A line break in the value is a break in the run, as Word writes it.
        const QStringList lines = xmlSafe(text).split(u'\n');
        // Breaks go between the pieces: "a\n\nb" splits into "a", "" and "b" and gives a, break,
        // break, b. An empty piece adds no text element.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i)
                x.writeEmptyElement(W, "br");
            if (lines.at(i).isEmpty())
                continue;
            x.writeStartElement(W, "t");
            // Without this, blanks at either end of the value could be dropped on reading.
            x.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
            x.writeCharacters(lines.at(i));
            x.writeEndElement();
        }
        x.writeEndElement();
    }
    x.writeEndElement();
    x.writeEndElement();
}

// The table's start up to its title row: a bold title row and borders for a printed list
// (`list`); plain cells for a template's detail table, which takes the document's own look.
void tableStart(QXmlStreamWriter &x, const QStringList &titles, const QList<int> &widths,
                bool list)
{
    x.writeStartElement(W, "tbl");
    x.writeStartElement(W, "tblPr");
    x.writeEmptyElement(W, "tblW");
    x.writeAttribute(W, "w", QStringLiteral("0"));
    x.writeAttribute(W, "type", QStringLiteral("auto"));
    x.writeStartElement(W, "tblBorders");
    for (const char *side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
        x.writeEmptyElement(W, side);
        x.writeAttribute(W, "val", list ? QStringLiteral("single") : QStringLiteral("nil"));
        if (list) {
            // Border sizes count eighths of a point, so 4 draws a half-point line.
            x.writeAttribute(W, "sz", QStringLiteral("4"));
            x.writeAttribute(W, "space", QStringLiteral("0"));
            x.writeAttribute(W, "color", QStringLiteral("000000"));
        }
    }
    x.writeEndElement();   // tblBorders
    x.writeEndElement();   // tblPr
    x.writeStartElement(W, "tblGrid");
    for (int i = 0; i < titles.size(); ++i) {
        x.writeEmptyElement(W, "gridCol");
        // value() answers 0 past the end of the list, so a column with no width given gets none
        // here or in its cells.
        if (widths.value(i) > 0)
            x.writeAttribute(W, "w", QString::number(widths.value(i) * TwipsPerPixel));
    }
    x.writeEndElement();
    x.writeStartElement(W, "tr");
    // Marks the title row to be repeated at the top of each page the table runs over.
    if (list) {
        x.writeStartElement(W, "trPr");
        x.writeEmptyElement(W, "tblHeader");
        x.writeEndElement();
    }
    for (int i = 0; i < titles.size(); ++i)
        cell(x, titles.at(i), list, widths.value(i));
    x.writeEndElement();
}

// Writes exactly `columns` cells whatever the record holds: with three columns, a single value is
// followed by two empty cells, and a fourth value is dropped.
void tableRow(QXmlStreamWriter &x, const QStringList &cells, qsizetype columns,
              const QList<int> &widths)
{
    x.writeStartElement(W, "tr");
    for (int i = 0; i < columns; ++i)
        cell(x, cells.value(i), false, widths.value(i));
    x.writeEndElement();
}

void documentStart(QXmlStreamWriter &x)
{
    x.writeStartDocument(QStringLiteral("1.0"), true);
    // Declared before the root element is started, so that the prefix lands on the root and holds
    // for everything inside it.
    x.writeNamespace(W, QStringLiteral("w"));
    x.writeStartElement(W, "document");
    x.writeStartElement(W, "body");
}

// Expects the table to be the innermost open element, with its last row closed.
void documentEnd(QXmlStreamWriter &x)
{
    x.writeEndElement();   // tbl
    // A document ends with a paragraph after its last table.
    x.writeEmptyElement(W, "p");
    x.writeEndElement();   // body
    x.writeEndElement();   // document
    x.writeEndDocument();
}

} // namespace

namespace DocxWriter {

// The writer keeps a pointer to the file, so it is declared after it and destroyed before it.
// Destroying the QTemporaryFile also removes it from disk.
struct TableWriter::Private {
    QString path;
    QStringList titles;
    QList<int> widths;
    QTemporaryFile file;
    QXmlStreamWriter x;
};

TableWriter::TableWriter(const QString &path, const QStringList &titles, const QList<int> &widths)
    : d(std::make_unique<Private>())
{
    d->path = path;
    d->titles = titles;
    d->widths = widths;
    if (!d->file.open())
        OfficeFiles::cannotWrite(path);
    d->x.setDevice(&d->file);
    documentStart(d->x);
    tableStart(d->x, titles, widths, true);
}

// Defined here because unique_ptr needs the complete Private to delete it.
TableWriter::~TableWriter() = default;

void TableWriter::row(const QStringList &cells)
{
    tableRow(d->x, cells, d->titles.size(), d->widths);
}

void TableWriter::commit()
{
    documentEnd(d->x);
    // row does not check for errors; the stream writer remembers a failed write, so it shows up
    // here. The flush is needed because the packing step gets the file by name and would miss what
    // is still buffered.
    if (d->x.hasError() || !d->file.flush())
        OfficeFiles::cannotWrite(d->path);
    ZipFile::writeEntries(d->path, {{QStringLiteral("[Content_Types].xml"), contentTypes()},
                             {QStringLiteral("_rels/.rels"), packageRels()},
                             {QStringLiteral("word/document.xml"), {}, -1, d->file.fileName()}});
}

void writeTable(const QString &path, const QStringList &titles, const QList<QStringList> &rows,
                const QList<int> &widths)
{
    TableWriter doc(path, titles, widths);
    for (const QStringList &r : rows)
        doc.row(r);
    doc.commit();
}

// No document start is written, so the result has no XML declaration and can be placed inside
// another document. Without rows it still holds the title row.
QByteArray plainTable(const QStringList &titles, const QList<QStringList> &rows)
{
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeNamespace(W, QStringLiteral("w"));
    tableStart(x, titles, {}, false);
    for (const QStringList &r : rows)
        tableRow(x, r, titles.size(), {});
    x.writeEndElement();   // tbl
    return out;
}
} // namespace DocxWriter
