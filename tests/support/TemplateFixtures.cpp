/*
 * Builds small Word and Excel templates and reads filled files back into plain lists and maps that
 * a test can compare. The Word file is put together from literal XML and zipped, the workbook is
 * written by libxlsxwriter. The readers get their bytes through part() and make one forward pass
 * over the XML, matching element names without their namespace prefix. A part that comes back
 * without bytes ends that pass at once, so the result is empty and no error is reported.
 */
#include "support/TemplateFixtures.h"

#include "platform/office/ZipFile.h"

#include <QFile>
#include <QXmlStreamReader>

#include <xlsxwriter.h>

namespace TemplateFixtures {

namespace {

// The field is five runs in a fixed order: begin with the field data, the FORMTEXT code, separate,
// the shown result, end. A bookmark of the same name wraps all five, so the field can be found by
// either. The name and result go into the XML unescaped, so they must not hold characters such as
// & or <, nor the name a double quote.
QByteArray formField(int id, const char *name, const char *result)
{
    return QByteArray("<w:p><w:bookmarkStart w:id=\"") + QByteArray::number(id)
        + "\" w:name=\"" + name + "\"/>"
        "<w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData><w:name w:val=\"" + name
        + "\"/><w:enabled/><w:textInput/></w:ffData></w:fldChar></w:r>"
          "<w:r><w:instrText xml:space=\"preserve\"> FORMTEXT </w:instrText></w:r>"
          "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
          "<w:r><w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\">" + result + "</w:t></w:r>"
          "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:bookmarkEnd w:id=\""
        + QByteArray::number(id) + "\"/></w:p>";
}

} // namespace

void makeDocx(const QString &file)
{
    // Bookmark ids 0 to 7 are shared out between this text and the formField calls; a new bookmark
    // needs an unused one, since an id pairs a start with its end. The blanks in 姓名 and 编号 are
    // content, which xml:space="preserve" keeps.
    const QByteArray doc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
        "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
        "mc:Ignorable=\"w14\"><w:body>"
        "<w:p><w:r><w:t xml:space=\"preserve\">姓名: </w:t></w:r>"
        "<w:bookmarkStart w:id=\"0\" w:name=\"姓名\"/><w:bookmarkEnd w:id=\"0\"/></w:p>"
        "<w:p><w:r><w:t>生日</w:t></w:r>"
        "<w:bookmarkStart w:id=\"1\" w:name=\"生日\"/><w:bookmarkEnd w:id=\"1\"/></w:p>"
        "<w:p><w:bookmarkStart w:id=\"2\" w:name=\"编号\"/><w:r><w:rPr><w:b/></w:rPr>"
        "<w:t xml:space=\"preserve\"> </w:t></w:r><w:bookmarkEnd w:id=\"2\"/></w:p>"
        + formField(3, "照片", "     ") + formField(4, "Text2", "旧")
        + "<w:p><w:bookmarkStart w:id=\"5\" w:name=\"明细\"/><w:bookmarkEnd w:id=\"5\"/></w:p>"
          "<w:p><w:bookmarkStart w:id=\"6\" w:name=\"当前日期\"/>"
          "<w:bookmarkEnd w:id=\"6\"/></w:p>"
        + formField(7, "Text1", "") + "<w:sectPr/></w:body></w:document>";
    // The content types and the relationship to word/document.xml are what make the zip a Word
    // document, so both must follow if that part is renamed. The customXml entry has a CRLF and
    // leading blanks: parsing and rewriting it would turn the CRLF into a plain line feed, so a
    // byte comparison shows whether it was copied untouched.
    ZipFile::write(
        file,
        {{QStringLiteral("[Content_Types].xml"),
          "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
          "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" "
          "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
          "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
         {QStringLiteral("_rels/.rels"),
          "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
          "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
          "officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
          "</Relationships>"},
         {QStringLiteral("word/document.xml"), doc},
         {QStringLiteral("customXml/item1.xml"), "<a>  kept\r\n as is </a>"}});
}

QString makeXlsx(const QString &file)
{
    lxw_workbook *wb = workbook_new(QFile::encodeName(file).constData());
    if (!wb)
        return QStringLiteral("workbook_new failed");
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Sheet1");
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    worksheet_write_string(ws, 0, 0, "姓名", bold);
    worksheet_write_string(ws, 0, 1, "数量", bold);
    worksheet_write_string(ws, 0, 2, "金额", bold);
    lxw_worksheet *other = workbook_add_worksheet(wb, "其他");
    worksheet_write_string(other, 0, 0, "别动", nullptr);
    // Closing is what writes the file, so disk errors turn up here. It also frees the workbook
    // with its sheets and formats; none of these pointers may be used afterwards.
    const lxw_error rc = workbook_close(wb);
    return rc == LXW_NO_ERROR ? QString() : QString::fromUtf8(lxw_strerror(rc));
}

QByteArray part(const QString &file, const QString &name)
{
    QByteArray bytes;
    ZipFile::readEntry(file, name, &bytes);
    return bytes;
}

// A cell without a type attribute counts as a number. For example, a cell r="B2" s="1" holding v
// 3.5 becomes the entry B2 with number true, value "3.5" and style 1.
QHash<QString, SheetCell> sheetCells(const QString &file)
{
    QHash<QString, SheetCell> cells;
    QXmlStreamReader xml(part(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    // The v and t elements do not name their cell, so the reference of the last opened cell is
    // kept for them.
    QString ref;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"c") {
            ref = xml.attributes().value(QStringLiteral("r")).toString();
            cells[ref].number = xml.attributes().value(QStringLiteral("t")).isEmpty();
            // A missing style attribute converts to 0, the default style. A cell with a style but
            // no content still gets an entry, with an empty value.
            cells[ref].style = xml.attributes().value(QStringLiteral("s")).toInt();
        } else if (xml.name() == u"v" || xml.name() == u"t") {
            cells[ref].value = xml.readElementText();
        }
    }
    return cells;
}

// The list position is the style index that a cell's s attribute refers to, so each xf must add
// exactly one entry. A format number that is neither known here nor declared in the file therefore
// adds "another" instead of being skipped. The single pass works because styles.xml puts its
// numFmt declarations ahead of cellXfs.
QStringList styleFormats(const QString &file)
{
    // The built-in formats a writer refers to by number.
    QHash<int, QString> codes = {{0, QStringLiteral("General")},
                                 {4, QStringLiteral("#,##0.00")}};
    QStringList formats;
    QXmlStreamReader xml(part(file, QStringLiteral("xl/styles.xml")));
    // The cellStyleXfs section holds xf elements too; counting those would shift the indexes.
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"numFmt")
            codes[xml.attributes().value(QStringLiteral("numFmtId")).toInt()] =
                xml.attributes().value(QStringLiteral("formatCode")).toString();
        else if (xml.isStartElement() && xml.name() == u"cellXfs")
            inCellXfs = true;
        else if (xml.isEndElement() && xml.name() == u"cellXfs")
            inCellXfs = false;
        else if (inCellXfs && xml.isStartElement() && xml.name() == u"xf")
            formats << codes.value(xml.attributes().value(QStringLiteral("numFmtId")).toInt(),
                                   QStringLiteral("another"));
    }
    return formats;
}

// The untouched makeDocx template gives eight entries: "姓名: ", "生日", one blank, five blanks, "旧"
// and three empty strings. Paragraphs without text are kept, so positions stay comparable before
// and after a fill.
QStringList docxParagraphs(const QString &file)
{
    QStringList out;
    QXmlStreamReader x(part(file, QStringLiteral("word/document.xml")));
    QString current;
    bool inParagraph = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"p") {
            inParagraph = true;
            current.clear();
        } else if (x.isStartElement() && x.name() == u"t") {
            // Runs are joined without a separator. The field code is in an instrText element, not
            // in t, and so stays out.
            current += x.readElementText();
        } else if (x.isEndElement() && x.name() == u"p" && inParagraph) {
            out << current;
            inParagraph = false;
        }
    }
    return out;
}

// Rows of all tables land in one list in document order, with nothing marking where a table ends.
// Several paragraphs in one cell run together.
QList<QStringList> docxTables(const QString &file)
{
    QList<QStringList> rows;
    QXmlStreamReader x(part(file, QStringLiteral("word/document.xml")));
    // Text outside tables is collected here too, but the start of the next cell clears it.
    QString cell;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"tr")
            rows.append(QStringList());
        else if (x.isStartElement() && x.name() == u"tc")
            cell.clear();
        else if (x.isStartElement() && x.name() == u"t")
            cell += x.readElementText();
        else if (x.isEndElement() && x.name() == u"tc" && !rows.isEmpty())
            rows.last() << cell;
    }
    return rows;
}

} // namespace TemplateFixtures
