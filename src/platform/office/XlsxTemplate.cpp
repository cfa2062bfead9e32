/*
 * Fills one worksheet of an .xlsx template in memory and writes the package out with the result.
 * The constructor loads the zip and its sheet list, selectSheet parses one sheet into a DOM, and
 * the calls that edit cells, borders and columns work on that sheet, so it is selected first. A
 * cell in a row the template has is changed in the DOM; one in a new row goes to a sorted map that
 * becomes XML text on saving. Rows and columns count from 1 here, while XlsxWorkbook numbers
 * columns from 0, hence the steps of one between them.
 */
#include "platform/office/XlsxTemplate.h"

#include "platform/db/DataSet.h"
#include "platform/office/OfficeXml.h"
#include "platform/office/XlsxWorkbook.h"

#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QUuid>

#include <map>

namespace {

// Passed to parse for the workbook, the sheet and the styles alike: SpreadsheetML keeps these
// three kinds of part in the same namespace.
const QString SheetNs =
    QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");

} // namespace

namespace XlsxTemplate {

// The state of one template being filled. The DOM elements held here are handles into the
// documents of `sheet` and `styles`, not copies, so a change through a handle in `rows` shows up
// when the sheet is serialized.
struct Workbook::Impl {
    QString file;
    OfficePackage package;
    QList<XlsxWorkbook::SheetRef> sheets;
    QString sheetPart;
    OfficeXmlPart sheet;
    QDomElement sheetData;
    // Row number -> its element in sheetData, for the rows the DOM has. A row number is here or in
    // `fresh`, not in both: the setters and drawBorders look here first, and put a row into
    // `fresh` if it is missing. Were it in both, the sheet would be saved with the row twice.
    QMap<int, QDomElement> rows;
    // Rows the template does not have are kept out of the DOM: a fill writes thousands of them,
    // and a DOM node per cell cost more than all the rest of the fill. They are written out as
    // text when the sheet is saved, in row order among the template's own rows.
    struct FreshCell {
        // Empty is the starting kind, so a cell made just to carry a border is written without a
        // value.
        enum Kind { Empty, Number, Text } kind = Empty;
        int style = -1;   // none written
        QString value;
    };
    // Row -> column -> cell. Both maps are sorted, so walking them gives rows and cells in the
    // ascending order the sheet XML needs, whatever order the caller filled them in.
    std::map<int, std::map<int, FreshCell>> fresh;
    // The extent of the cells written, for the sheet's dimension.
    int writtenRows = 0;
    int writtenColumns = 0;
    bool stylesRead = false;
    OfficeXmlPart styles;
    bool hasStyles = false;
    // The index of the thin border withBorder adds to the styles, -1 until the first call has
    // added it; later calls share that one entry.
    int borderId = -1;
    QHash<int, int> borderedStyle;   // a cell style -> the same style with the border

    // Throws with the file's name, without its folder, and the reason. As it does not return,
    // callers go on without a check of their own; `file` has to be set before the first call.
    [[noreturn]] void damaged(const QString &why) const
    {
        throw DataSetError(QStringLiteral("模板文件“%1”无法使用：%2")
                               .arg(QFileInfo(file).fileName(), why));
    }

    // A formula's cached result was computed over the template's empty rows ("=SUM(D3:D20)"
    // keeps 0): without it, readers compute the formula over the filled cells.
    void dropCachedResults()
    {
        const QString c = sheet.tag(QStringLiteral("c"));
        for (QDomElement r : std::as_const(rows)) {
            for (QDomElement e = r.firstChildElement(c); !e.isNull();
                 e = e.nextSiblingElement(c)) {
                if (sheet.child(e, QStringLiteral("f")).isNull())
                    continue;
                // The formula stays and its stored value goes. Cells without a formula were
                // skipped above, so the template's constants keep their values.
                const QDomElement v = sheet.child(e, QStringLiteral("v"));
                if (!v.isNull())
                    e.removeChild(v);
                // A cached text, error or truth value has gone with its value.
                const QString t = e.attribute(QStringLiteral("t"));
                // Other types are left alone.
                if (t == u"str" || t == u"e" || t == u"b")
                    e.removeAttribute(QStringLiteral("t"));
            }
        }
    }

    // Asks every reader to calculate the whole workbook when it opens it.
    void calculateOnLoad()
    {
        const QString name = QStringLiteral("xl/workbook.xml");
        OfficeXmlPart book;
        QString error;
        if (!book.parse(package.part(name), SheetNs, &error))
            return;   // read once already: the sheets were found in it
        QDomElement root = book.root();
        QDomElement calc = book.child(root, QStringLiteral("calcPr"));
        if (calc.isNull()) {
            calc = book.create(QStringLiteral("calcPr"));
            // Its place in the schema's order: after the elements that may come before it.
            static const QStringList before = {
                QStringLiteral("fileVersion"), QStringLiteral("fileSharing"),
                QStringLiteral("workbookPr"), QStringLiteral("workbookProtection"),
                QStringLiteral("bookViews"), QStringLiteral("sheets"),
                QStringLiteral("functionGroups"), QStringLiteral("externalReferences"),
                QStringLiteral("definedNames")};
            QDomElement after;
            for (const QString &local : before) {
                // The list is in schema order, so the last match wins. A workbook with sheets and
                // definedNames gets calcPr after definedNames; one with just sheets gets it right
                // after them. With no match it becomes the first child.
                const QDomElement e = book.child(root, local);
                if (!e.isNull())
                    after = e;
            }
            if (after.isNull())
                root.insertBefore(calc, root.firstChild());
            else
                root.insertAfter(calc, after);
        }
        calc.setAttribute(QStringLiteral("fullCalcOnLoad"), QStringLiteral("1"));
        package.setPart(name, book.bytes());
    }

    // Takes the furthest row and column by themselves: writes to row 40, column 2 and to row 3,
    // column 8 give an extent of 40 by 8. Emptied cells and bordered ones count too.
    void written(int r, int c)
    {
        writtenRows = std::max(writtenRows, r);
        writtenColumns = std::max(writtenColumns, c);
    }

    // The dimension the sheet states covers the cells written too: readers that trust it
    // would stop at the template's own rows.
    void widenDimension()
    {
        QDomElement dimension = sheet.child(sheet.root(), QStringLiteral("dimension"));
        if (dimension.isNull() || writtenRows == 0)
            return;
        const QStringList ends = dimension.attribute(QStringLiteral("ref")).split(u':');
        // The digits after the column letters; 0 when there are none or the rest is not a number,
        // which the check on firstRow then turns away.
        const auto rowOf = [](const QString &ref) {
            qsizetype i = 0;
            while (i < ref.size() && ref.at(i).isLetter())
                ++i;
            return ref.mid(i).toInt();
        };
        const QString first = ends.value(0);
        // A dimension of a single cell has no colon, so its first and last corner are the same
        // text.
        const QString last = ends.value(ends.size() - 1);
        const int firstColumn = XlsxWorkbook::columnOf(first);
        const int firstRow = rowOf(first);
        if (firstColumn < 0 || firstRow < 1)
            return;   // a dimension not understood stays as written
        const int lastRow = std::max(rowOf(last), writtenRows);
        // Both sides are brought to numbers from 1 before they are compared. With "A1:F3" and
        // cells written as far as row 40, column 8, the last row is max(3, 40) and the last column
        // max(6, 8), which gives "A1:H40". A template larger than what was written keeps its own
        // extent.
        const int lastColumn = std::max(XlsxWorkbook::columnOf(last) + 1, writtenColumns);
        dimension.setAttribute(QStringLiteral("ref"),
                               first + u':' + XlsxWorkbook::columnName(lastColumn - 1)
                                   + QString::number(lastRow));
    }

    QDomElement row(int r)
    {
        auto it = rows.find(r);
        if (it != rows.end())
            return *it;
        QDomElement e = sheet.create(QStringLiteral("row"));
        e.setAttribute(QStringLiteral("r"), QString::number(r));
        // The first template row below r: the new element goes before it, so sheetData stays in
        // ascending row order, and the map learns of it at once so that a second call finds the
        // same element.
        const auto next = rows.upperBound(r);
        if (next == rows.end())
            sheetData.appendChild(e);
        else
            sheetData.insertBefore(e, *next);
        rows.insert(r, e);
        return e;
    }

    // Finds the cell or makes it in its place. Cells of a row must stand in column order, so the
    // search stops at the first one further right: with A5 and D5 present, a call for row 5,
    // column 3 reads 1, then 4, and puts C5 before D5. If nothing lies further right, the cell is
    // appended.
    QDomElement cell(int r, int c)
    {
        QDomElement line = row(r);
        const QString ref = XlsxWorkbook::columnName(c - 1) + QString::number(r);
        const QString tag = sheet.tag(QStringLiteral("c"));
        for (QDomElement e = line.firstChildElement(tag); !e.isNull();
             e = e.nextSiblingElement(tag)) {
            const int col = XlsxWorkbook::columnOf(e.attribute(QStringLiteral("r"))) + 1;
            if (col == c)
                return e;
            if (col > c) {
                QDomElement made = sheet.create(QStringLiteral("c"));
                made.setAttribute(QStringLiteral("r"), ref);
                line.insertBefore(made, e);
                return made;
            }
        }
        QDomElement made = sheet.create(QStringLiteral("c"));
        made.setAttribute(QStringLiteral("r"), ref);
        line.appendChild(made);
        return made;
    }

    // Clears a cell for a new value: its formula, old value and inline text go, the style
    // attribute stays, so the filled cell looks as the template laid it out. The type goes too,
    // since a leftover "s" would make readers take a new number for an index into the shared
    // strings.
    QDomElement emptied(int r, int c)
    {
        QDomElement e = cell(r, c);
        while (!e.firstChild().isNull())
            e.removeChild(e.firstChild());
        e.removeAttribute(QStringLiteral("t"));
        return e;
    }

    // Cell text has been through safeText: no carriage return or control character is left.
    static void escaped(QString &out, QStringView text)
    {
        // Quotes need no escape, because the result is placed between tags and not inside an
        // attribute.
        for (const QChar ch : text) {
            switch (ch.unicode()) {
            case u'&': out += QLatin1String("&amp;"); break;
            case u'<': out += QLatin1String("&lt;"); break;
            case u'>': out += QLatin1String("&gt;"); break;
            default: out += ch;
            }
        }
    }

    // The rows of `fresh` from `first` up to (not including) `end`, as sheet XML.
    QByteArray freshRows(std::map<int, std::map<int, FreshCell>>::const_iterator first,
                         std::map<int, std::map<int, FreshCell>>::const_iterator end) const
    {
        // These names come from the sheet part, as they do for the DOM lookups, so the rows
        // written as text carry the same element names as the rows around them.
        const QString rowTag = sheet.tag(QStringLiteral("row"));
        const QString cellTag = sheet.tag(QStringLiteral("c"));
        const QString valueTag = sheet.tag(QStringLiteral("v"));
        const QString inlineTag = sheet.tag(QStringLiteral("is"));
        const QString textTag = sheet.tag(QStringLiteral("t"));
        QHash<int, QString> names;   // column -> its letters
        const auto open = [](QString &out, const QString &tag) {
            out += QLatin1Char('<');
            out += tag;
        };
        const auto close = [](QString &out, const QString &tag) {
            out += QLatin1String("</");
            out += tag;
            out += QLatin1Char('>');
        };
        QString out;
        for (auto it = first; it != end; ++it) {
            const QString number = QString::number(it->first);
            open(out, rowTag);
            out += QLatin1String(" r=\"") + number + QLatin1String("\">");
            for (const auto &[column, cell] : it->second) {
                // A column's letters are worked out once and reused for the following rows; a name
                // still empty marks a column not met before.
                QString &name = names[column];
                if (name.isEmpty())
                    name = XlsxWorkbook::columnName(column - 1);
                open(out, cellTag);
                out += QLatin1String(" r=\"") + name + number + QLatin1Char('"');
                if (cell.style >= 0)
                    out += QLatin1String(" s=\"") + QString::number(cell.style) + QLatin1Char('"');
                switch (cell.kind) {
                case FreshCell::Empty:
                    out += QLatin1String("/>");
                    // Goes on to the next cell: this element has closed itself, and the closing
                    // tag after the switch would be one too many.
                    continue;
                case FreshCell::Number:
                    out += QLatin1Char('>');
                    open(out, valueTag);
                    out += QLatin1Char('>');
                    escaped(out, cell.value);
                    close(out, valueTag);
                    break;
                case FreshCell::Text:
                    out += QLatin1String(" t=\"inlineStr\">");
                    open(out, inlineTag);
                    out += QLatin1Char('>');
                    open(out, textTag);
                    out += QLatin1String(" xml:space=\"preserve\">");
                    escaped(out, cell.value);
                    close(out, textTag);
                    close(out, inlineTag);
                    break;
                }
                close(out, cellTag);
            }
            close(out, rowTag);
        }
        return out.toUtf8();
    }

    // The sheet with its template rows from the DOM and the fresh rows put in their places:
    // a comment marks each run of fresh rows before the next template row, and is replaced
    // by the run's text once the DOM is written.
    QByteArray sheetBytes()
    {
        if (fresh.empty())
            return sheet.bytes();
        // A fresh UUID in each label keeps the search in the finished bytes from hitting a comment
        // or cell text of the template. Its single hyphens are allowed inside an XML comment,
        // where a double one is not.
        const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QList<QDomNode> marks;
        QList<QByteArray> texts;
        for (auto it = fresh.cbegin(); it != fresh.cend();) {
            // Gathers one run: the fresh rows up to the next template row. With template rows 1, 2
            // and 10 and fresh rows 3 to 6, 11 and 12, the first run is 3 to 6, marked before row
            // 10; the second is 11 and 12, marked at the end of sheetData.
            const auto next = rows.upperBound(it->first);
            auto end = it;
            while (end != fresh.cend() && (next == rows.end() || end->first < next.key()))
                ++end;
            const QString label = token + QLatin1Char('-') + QString::number(marks.size());
            QDomNode mark = sheet.doc().createComment(label);
            if (next == rows.end())
                sheetData.appendChild(mark);
            else
                sheetData.insertBefore(mark, *next);
            marks << mark;
            texts << freshRows(it, end);
            it = end;
        }
        // Has to come while the marks are still in the DOM. They are taken out again below, so the
        // DOM is left with the template's rows and another save does not meet old marks.
        QByteArray bytes = sheet.bytes();
        for (int i = 0; i < marks.size(); ++i) {
            sheetData.removeChild(marks.at(i));
            const QByteArray label =
                "<!--" + (token + QLatin1Char('-') + QString::number(i)).toUtf8() + "-->";
            const qsizetype at = bytes.indexOf(label);
            if (at >= 0)
                bytes.replace(at, label.size(), texts.at(i));
        }
        return bytes;
    }

    void readStyles()
    {
        if (stylesRead)
            return;
        // Set before the attempt, so a styles part that is absent or cannot be parsed is not tried
        // again. hasStyles then stays false, drawBorders does nothing and save leaves that part as
        // it was loaded.
        stylesRead = true;
        const QString part = QStringLiteral("xl/styles.xml");
        QString error;
        hasStyles = package.contains(part) && styles.parse(package.part(part), SheetNs, &error)
                    && !styles.child(styles.root(), QStringLiteral("cellXfs")).isNull();
    }

    // Returns the index of a copy of the given style that has the thin border, adding the copy on
    // first use. Needs hasStyles, since the copy goes into cellXfs. The template's own entries are
    // not altered, so other cells that share the style keep their look.
    int withBorder(int style)
    {
        const auto known = borderedStyle.constFind(style);
        if (known != borderedStyle.constEnd())
            return *known;
        QDomElement root = styles.root();
        if (borderId < 0) {
            QDomElement borders = styles.child(root, QStringLiteral("borders"));
            if (borders.isNull()) {
                borders = styles.create(QStringLiteral("borders"));
                // The schema wants borders ahead of cellStyleXfs, or ahead of cellXfs where the
                // former is absent.
                root.insertBefore(borders, styles.child(root, QStringLiteral("cellStyleXfs"))
                                                   .isNull()
                                               ? styles.child(root, QStringLiteral("cellXfs"))
                                               : styles.child(root,
                                                              QStringLiteral("cellStyleXfs")));
            }
            QDomElement border = styles.create(QStringLiteral("border"));
            // Left, right, top, bottom and then diagonal is the order the schema sets for a
            // border's children.
            for (const char *side : {"left", "right", "top", "bottom"}) {
                QDomElement s = styles.create(QLatin1String(side));
                s.setAttribute(QStringLiteral("style"), QStringLiteral("thin"));
                QDomElement color = styles.create(QStringLiteral("color"));
                color.setAttribute(QStringLiteral("indexed"), QStringLiteral("64"));
                s.appendChild(color);
                border.appendChild(s);
            }
            border.appendChild(styles.create(QStringLiteral("diagonal")));
            borders.appendChild(border);
            // Borders are referred to by position: with three in the template, the new one is the
            // fourth, so its index is 3 and the count becomes 4.
            borderId = borders.elementsByTagName(styles.tag(QStringLiteral("border"))).count()
                       - 1;
            borders.setAttribute(QStringLiteral("count"), QString::number(borderId + 1));
        }
        QDomElement xfs = styles.child(root, QStringLiteral("cellXfs"));
        const QString tag = styles.tag(QStringLiteral("xf"));
        QList<QDomElement> list;
        for (QDomElement e = xfs.firstChildElement(tag); !e.isNull(); e = e.nextSiblingElement(tag))
            list << e;
        // A cell's "s" is a position in this list. The clone brings the number format, font, fill
        // and alignment along; a style number outside the list gives a null element, and a plain
        // entry is built instead.
        QDomElement made = list.value(style).isNull()
                               ? styles.create(QStringLiteral("xf"))
                               : list.value(style).cloneNode(true).toElement();
        if (list.value(style).isNull()) {
            for (const char *a : {"numFmtId", "fontId", "fillId", "xfId"})
                made.setAttribute(QLatin1String(a), QStringLiteral("0"));
        }
        made.setAttribute(QStringLiteral("borderId"), QString::number(borderId));
        made.setAttribute(QStringLiteral("applyBorder"), QStringLiteral("1"));
        xfs.appendChild(made);
        xfs.setAttribute(QStringLiteral("count"), QString::number(list.size() + 1));
        // The size was taken before the append, so it is the index of the new entry: with 12
        // styles, the bordered copy of style 5 becomes 12, the count 13, and the next cell of
        // style 5 gets 12 from the map.
        borderedStyle.insert(style, int(list.size()));
        return int(list.size());
    }
};

Workbook::Workbook(const QString &templatePath)
    : d(std::make_unique<Impl>())
{
    // Set first, as every failure below names the file through damaged.
    d->file = templatePath;
    QString error;
    if (!d->package.load(templatePath, &error))
        d->damaged(error);
    if (!d->package.contains(QStringLiteral("xl/workbook.xml")))
        d->damaged(QStringLiteral("不是 Excel 工作簿（.xlsx）"));
    bool date1904 = false;
    if (!XlsxWorkbook::readSheets(d->package.part(QStringLiteral("xl/workbook.xml")),
                                  d->package.part(QStringLiteral("xl/_rels/workbook.xml.rels")),
                                  &d->sheets, &date1904, &error))
        d->damaged(QStringLiteral("工作簿内容已损坏：") + error);
}

// Defined here, where Impl is a complete type, which deleting it requires.
Workbook::~Workbook() = default;

// Returns false when no sheet has the name, and the earlier selection then stays in force. A sheet
// that is found but cannot be read throws instead. Case is ignored, as are blanks around the name
// asked for.
bool Workbook::selectSheet(const QString &name)
{
    for (const XlsxWorkbook::SheetRef &s : std::as_const(d->sheets)) {
        if (s.name.compare(name.trimmed(), Qt::CaseInsensitive) != 0)
            continue;
        QString error;
        if (!d->package.contains(s.part))
            d->damaged(QStringLiteral("工作表“%1”无法读取").arg(s.name));
        if (!d->sheet.parse(d->package.part(s.part), SheetNs, &error))
            d->damaged(QStringLiteral("工作表“%1”已损坏：%2").arg(s.name, error));
        d->sheetPart = s.part;
        d->sheetData = d->sheet.child(d->sheet.root(), QStringLiteral("sheetData"));
        if (d->sheetData.isNull())
            d->damaged(QStringLiteral("工作表“%1”已损坏").arg(s.name));
        // The old handles belong to the sheet parsed before, and the fresh rows were meant for it.
        d->rows.clear();
        d->fresh.clear();
        const QString tag = d->sheet.tag(QStringLiteral("row"));
        int last = 0;
        for (QDomElement r = d->sheetData.firstChildElement(tag); !r.isNull();
             r = r.nextSiblingElement(tag)) {
            bool ok = false;
            const int n = r.attribute(QStringLiteral("r")).toInt(&ok);
            // The row number is optional in the format: a row without a usable one follows the row
            // before it, so 3, none, 7 are read as 3, 4, 7. The number is also written into the
            // element, so that the saved XML agrees with the key in `rows`.
            last = ok && n > 0 ? n : last + 1;
            if (!ok || n <= 0)
                r.setAttribute(QStringLiteral("r"), QString::number(last));
            d->rows.insert(last, r);
        }
        return true;
    }
    return false;
}

// Writes the digits as they are given, so the caller passes them in the notation the file format
// uses. The style of the cell is kept on both paths, whether it comes from the template or from an
// earlier drawBorders.
void Workbook::setNumber(int row, int column, const QString &number)
{
    d->written(row, column);
    if (!d->rows.contains(row)) {
        Impl::FreshCell &cell = d->fresh[row][column];
        cell.kind = Impl::FreshCell::Number;
        cell.value = number;
        return;
    }
    QDomElement c = d->emptied(row, column);
    QDomElement v = d->sheet.create(QStringLiteral("v"));
    v.appendChild(d->sheet.doc().createTextNode(number));
    c.appendChild(v);
}

void Workbook::setText(int row, int column, const QString &text)
{
    d->written(row, column);
    if (!d->rows.contains(row)) {
        Impl::FreshCell &cell = d->fresh[row][column];
        // Empty text clears the cell but keeps its entry, and with it any border.
        cell.kind = text.isEmpty() ? Impl::FreshCell::Empty : Impl::FreshCell::Text;
        cell.value = text.isEmpty() ? QString() : OfficeXml::safeText(text);
        return;
    }
    QDomElement c = d->emptied(row, column);
    if (text.isEmpty())
        return;
    // The text is stored in the cell itself, so the shared strings part need not be touched.
    // Without the preserve attribute below, readers may drop blanks at either end.
    c.setAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
    QDomElement is = d->sheet.create(QStringLiteral("is"));
    QDomElement t = d->sheet.create(QStringLiteral("t"));
    t.setAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
    t.appendChild(d->sheet.doc().createTextNode(OfficeXml::safeText(text)));
    is.appendChild(t);
    c.appendChild(is);
}

// Draws a thin line around each cell of the rectangle, both corners included. It may run before or
// after the cells are filled, since the setters leave the style alone and this leaves the values
// alone.
void Workbook::drawBorders(int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    d->readStyles();
    if (!d->hasStyles)
        return;   // a workbook without cell styles shows its cells plain
    d->written(lastRow, lastColumn);
    for (int r = firstRow; r <= lastRow; ++r) {
        if (!d->rows.contains(r)) {
            std::map<int, Impl::FreshCell> &line = d->fresh[r];
            for (int c = firstColumn; c <= lastColumn; ++c) {
                // Makes the cell if nothing was written to it, so blanks inside the rectangle get
                // their border too. A style of -1 becomes 0, the same default a template cell
                // without "s" gets below.
                Impl::FreshCell &cell = line[c];
                cell.style = d->withBorder(qMax(cell.style, 0));
            }
            continue;
        }
        for (int c = firstColumn; c <= lastColumn; ++c) {
            QDomElement e = d->cell(r, c);
            const int style = e.attribute(QStringLiteral("s"), QStringLiteral("0")).toInt();
            e.setAttribute(QStringLiteral("s"), QString::number(d->withBorder(style)));
        }
    }
}

void Workbook::save(const QString &path)
{
    // With no sheet selected, there is nothing to bring up to date. The two calls that change the
    // DOM come before sheetBytes, which serializes it; anything done to the DOM after that would
    // be absent from the file.
    if (!d->sheetPart.isEmpty()) {
        d->dropCachedResults();
        d->widenDimension();
        d->package.setPart(d->sheetPart, d->sheetBytes());
        d->calculateOnLoad();
    }
    if (d->hasStyles)
        d->package.setPart(QStringLiteral("xl/styles.xml"), d->styles.bytes());
    d->package.save(path);
}

namespace {

// "C5" moved right by count when its column is at or after before (1-based).
QString shiftedRef(const QString &ref, int before, int count)
{
    int letters = 0;
    while (letters < ref.size() && ref.at(letters).isLetter())
        ++letters;
    if (letters == 0)
        return ref;
    const int column = XlsxWorkbook::columnOf(ref) + 1;
    if (column < before)
        return ref;
    // With before 2 and count 3, "C5" has column 3 and moves to column 6, so columnName(5) gives
    // "F5".
    return XlsxWorkbook::columnName(column + count - 1) + ref.mid(letters);
}

} // namespace

// Makes room for count columns in front of column `before`: cells, merged ranges, column widths
// and the dimension move right from there on. A count below 1, a column below 1 or no selected
// sheet leaves everything as it is.
void Workbook::insertColumns(int before, int count)
{
    if (count <= 0 || before < 1 || d->sheetPart.isEmpty())
        return;
    const QString cellTag = d->sheet.tag(QStringLiteral("c"));
    for (const QDomElement &line : std::as_const(d->rows)) {
        for (QDomElement c = line.firstChildElement(cellTag); !c.isNull();
             c = c.nextSiblingElement(cellTag))
            c.setAttribute(QStringLiteral("r"),
                           shiftedRef(c.attribute(QStringLiteral("r")), before, count));
        // A row's "spans" hint would no longer cover its cells.
        QDomElement row = line;
        row.removeAttribute(QStringLiteral("spans"));
    }
    for (auto &[r, line] : d->fresh) {
        // Map keys cannot be changed in place, so the row is rebuilt. Columns from `before` on all
        // move by the same amount, so no two cells meet on one key.
        std::map<int, Impl::FreshCell> moved;
        for (auto &[c, cell] : line)
            moved.emplace(c >= before ? c + count : c, std::move(cell));
        line = std::move(moved);
    }
    const QDomElement root = d->sheet.root();
    QDomElement merges = d->sheet.child(root, QStringLiteral("mergeCells"));
    const QString mergeTag = d->sheet.tag(QStringLiteral("mergeCell"));
    for (QDomElement m = merges.firstChildElement(mergeTag); !m.isNull();
         m = m.nextSiblingElement(mergeTag)) {
        QStringList ends = m.attribute(QStringLiteral("ref")).split(QLatin1Char(':'));
        // Each corner moves by itself, so a range across the insertion point grows: with before 3
        // and count 2, "B2:D2" becomes "B2:F2", while "C2:D2" moves whole to "E2:F2". A sheet
        // without merges yields a null element, and the loop does not run.
        for (QString &e : ends)
            e = shiftedRef(e, before, count);
        m.setAttribute(QStringLiteral("ref"), ends.join(QLatin1Char(':')));
    }
    QDomElement cols = d->sheet.child(root, QStringLiteral("cols"));
    const QString colTag = d->sheet.tag(QStringLiteral("col"));
    for (QDomElement col = cols.firstChildElement(colTag); !col.isNull();
         col = col.nextSiblingElement(colTag)) {
        // One col element covers the columns min to max. With before 4 and count 2, the range 2 to
        // 5 becomes 2 to 7, so the new columns take its width, and 4 to 6 moves to 6 to 8.
        const int min = col.attribute(QStringLiteral("min")).toInt();
        const int max = col.attribute(QStringLiteral("max")).toInt();
        if (min >= before)
            col.setAttribute(QStringLiteral("min"), QString::number(min + count));
        if (max >= before)
            col.setAttribute(QStringLiteral("max"), QString::number(max + count));
    }
    QDomElement dimension = d->sheet.child(root, QStringLiteral("dimension"));
    if (!dimension.isNull()) {
        QStringList ends = dimension.attribute(QStringLiteral("ref")).split(QLatin1Char(':'));
        if (ends.size() == 2) {
            // The first corner stays, so the dimension still covers the inserted columns: "A1:F20"
            // with two columns put before column 3 becomes "A1:H20".
            ends[1] = shiftedRef(ends[1], before, count);
            dimension.setAttribute(QStringLiteral("ref"), ends.join(QLatin1Char(':')));
        }
    }
}

} // namespace XlsxTemplate
