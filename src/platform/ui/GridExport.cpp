#include "platform/ui/GridExport.h"

#include "platform/db/DataSet.h"
#include "platform/office/OfficeFiles.h"
#include "platform/office/XlsxWriter.h"
#include "platform/settings/AppPaths.h"
#include "platform/settings/SafeFile.h"
#include "platform/text/CellText.h"
#include "platform/text/Currency.h"
#include "platform/text/Gbk.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Msg.h"
#include "platform/ui/WorkProgress.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace {

struct Cell {
    QString text;
    bool numeric = false;
    double number = 0;
    // A money cell: the spreadsheet gets the amount itself (a number where a double gives it
    // back, else its exact text).
    bool money = false;
    Currency amount;
    // The text with its CR LF as the value holds them, for the CSV file (empty: as text).
    QString csvText;
    // A date, time or date-time the spreadsheet holds as one.
    QDateTime when;
    XlsxWriter::DateStyle dateStyle = XlsxWriter::DateStyle::Date;
};

// The date a date field's value holds (a library keeps it as text); invalid for none.
QDateTime dateOfValue(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    if (v.typeId() == QMetaType::QTime)
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    const QString s = v.toString().trimmed();
    for (const char *format : {"yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss", "yyyy-MM-ddThh:mm:ss",
                               "yyyy-MM-dd hh:mm:ss.zzz", "yyyy-MM-ddThh:mm:ss.zzz"}) {
        const QDateTime dt = QDateTime::fromString(s, QLatin1String(format));
        if (dt.isValid())
            return dt;
    }
    const QTime t = QTime::fromString(s, QStringLiteral("hh:mm:ss"));
    return t.isValid() ? QDateTime(QDate(1899, 12, 30), t) : QDateTime();
}

struct Table {
    QStringList titles;
    QList<bool> rightAligned;
    QList<QList<Cell>> rows;
};

// The amount with two decimals, four where it has them.
QString plainMoneyText(Currency c)
{
    QString s = c.toString();
    const qsizetype dot = s.indexOf(u'.');
    if (dot < 0)
        return s + QStringLiteral(".00");
    return s.size() - dot == 2 ? s + u'0' : s;
}

// The money text ("￥1,234.50") with the ten-thousandths the amount has beyond the fen
// ("￥1,234.5678"), which the screen rounds away.
QString exactMoneyText(Currency c)
{
    const Currency fen = c.rounded(Currency::Unit::Fen, Currency::Rounding::TowardZero);
    if (fen == c)
        return c.toMoneyText();
    QString s = fen.toMoneyText();
    if (c.raw() < 0 && fen.isZero())
        s.insert(1, u'-');
    const QString digits = c.toString();
    return s.left(s.size() - 2) + digits.mid(digits.indexOf(u'.') + 1);
}

// A money column kept as a number shows at most fifteen digits on the screen; the file gets
// the amount itself with two decimals (four where it has them), as the money type holds it.
// A text the grid's own handler gave stays as it is.
QString exactMoneyText(const Field &f, const QVariant &v, const QString &shown)
{
    if (shown != CellTextForExport(FieldValue::displayText(f.kind(), v, f.DisplayFormat())))
        return shown;
    try {
        const Currency c = Currency::fromVariant(v);
        if (!f.DisplayFormat().isEmpty())
            return CellTextForExport(c.format(f.DisplayFormat()));
        return plainMoneyText(c);
    } catch (...) {
        return shown;
    }
}

// False when the user stopped it through the progress window.
bool collect(DataGrid &grid, bool allRows, Table &t)
{
    DataSet *ds = grid.dataSet();
    QList<int> cols = grid.visibleColumns();
    QList<int> rows;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (!allRows && grid.selectedBlock(&top, &left, &bottom, &right)
        && (bottom > top || right > left)) {
        QList<int> inBlock;
        for (int c : cols) {
            if (c >= left && c <= right)
                inBlock << c;
        }
        cols = inBlock;
        for (int r = top; r <= bottom; ++r)
            rows << r;
    } else if (!allRows && grid.selectedBookmarks().size() > 1 && ds) {
        for (const Bookmark &b : grid.selectedBookmarks()) {
            const int r = ds->rowOfBookmark(b);
            if (r >= 0)
                rows << r;
        }
        std::sort(rows.begin(), rows.end());
    } else if (ds && ds->active()) {
        ds->fetchAll();
        for (int r = 0; r < ds->recordCount(); ++r)
            rows << r;
    }
    for (int c : cols) {
        t.titles << CellTextForExport(grid.column(c).title.replace(u'|', u'-'));
        const Field *f = grid.columnField(c);
        t.rightAligned << (f && f->isNumeric());
    }
    // Nothing is written before every row is read: stopping leaves no file behind.
    WorkProgress progress(QStringLiteral("正在导出数据"), int(rows.size()), WorkProgress::Cancel::Yes);
    int done = 0;
    for (int r : rows) {
        if (!progress.step(done++))
            return false;
        QList<Cell> line;
        for (int c : cols) {
            Cell cell;
            const QString shown = grid.cellText(r, c);
            cell.text = CellTextForExport(shown);
            if (shown.contains(u'\r'))
                cell.csvText = CellTextForCsv(shown);
            const Field *f = grid.columnField(c);
            const FieldKind kind = f ? f->kind() : FieldKind::String;
            if (f && ds
                && (kind == FieldKind::Date || kind == FieldKind::DateTime
                    || kind == FieldKind::Time)) {
                const QVariant v = ds->cellValue(r, f->index());
                // A text the grid's own handler gave stays as it is.
                if (!v.isNull()
                    && cell.text
                           == CellTextForExport(FieldValue::displayText(kind, v,
                                                                        f->DisplayFormat()))) {
                    cell.when = dateOfValue(v);
                    cell.dateStyle = kind == FieldKind::Date       ? XlsxWriter::DateStyle::Date
                                     : kind == FieldKind::Time     ? XlsxWriter::DateStyle::Time
                                     : cell.when.time() == QTime(0, 0) ? XlsxWriter::DateStyle::Date
                                                                   : XlsxWriter::DateStyle::DateTime;
                }
            }
            if (f && f->isNumeric() && ds) {
                const QVariant v = ds->cellValue(r, f->index());
                if (!v.isNull() && f->isMoney() && f->kind() != FieldKind::Currency)
                    cell.text = exactMoneyText(*f, v, cell.text);
                else if (!v.isNull() && f->kind() == FieldKind::Currency
                         && f->DisplayFormat().isEmpty()
                         && cell.text
                                == CellTextForExport(FieldValue::displayText(kind, v, QString()))) {
                    try {
                        cell.text = exactMoneyText(Currency::fromVariant(v));
                    } catch (...) {
                    }
                }
                if (!v.isNull()) {
                    cell.numeric = true;
                    // Every money column, however the database declares it, shows two places.
                    cell.money = f->isMoney() || f->kind() == FieldKind::Currency;
                    try {
                        if (cell.money) {
                            cell.amount = Currency::fromVariant(v);
                        } else {
                            cell.number = v.toDouble();
                        }
                    } catch (...) {
                        cell.numeric = false;
                    }
                }
            }
            line << cell;
        }
        t.rows << line;
    }
    return true;
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    if (!WriteFileAtomically(path, bytes))
        OfficeFiles::cannotWrite(path);
}

QString csvField(const QString &s)
{
    // Blanks at the edges are quoted too: some readers trim them from a bare value.
    const bool edgeBlank = !s.isEmpty() && (s.front().isSpace() || s.back().isSpace());
    if (!edgeBlank && !s.contains(u',') && !s.contains(u'"') && !s.contains(u'\n')
        && !s.contains(u'\r'))
        return s;
    QString q = s;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// A spreadsheet opening a CSV, text or HTML file would run a text that looks like a formula;
// numbers stay as they are.
QString guardedText(const Cell &c)
{
    return c.numeric ? c.text : CsvTextForFile(c.text);
}

QByteArray delimited(const Table &t, bool csv)
{
    QStringList lines;
    auto line = [&](const QStringList &cells) {
        QStringList out;
        for (const QString &c : cells)
            // The text form has no quoting: a line break would end the record there.
            out << (csv ? csvField(c) : QString(c).replace(u'\t', u' ').replace(u'\n', u' '));
        lines << out.join(csv ? QStringLiteral(",") : QStringLiteral("\t"));
    };
    QStringList titles;
    for (const QString &title : t.titles)
        titles << CsvTextForFile(title);
    line(titles);
    for (const auto &row : t.rows) {
        QStringList cells;
        for (const Cell &c : row) {
            Cell out = c;
            if (csv && !c.csvText.isEmpty())
                out.text = c.csvText;
            cells << guardedText(out);
        }
        line(cells);
    }
    // Characters GBK lacks go out in their GB18030 form, as the program's own text export
    // writes them, instead of as "?".
    return Gbk::fromUnicodeExtended(lines.join(QStringLiteral("\r\n"))
                                    + QStringLiteral("\r\n"));
}

QByteArray html(const Table &t)
{
    QString s = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta http-equiv=\"Content-Type\" "
                               "content=\"text/html; charset=utf-8\">\n</head>\n<body>\n"
                               "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n<tr>");
    for (const QString &title : t.titles)
        s += QStringLiteral("<th>") + CsvTextForFile(title).toHtmlEscaped()
             + QStringLiteral("</th>");
    s += QStringLiteral("</tr>\n");
    for (const auto &row : t.rows) {
        s += QStringLiteral("<tr>");
        for (int i = 0; i < row.size(); ++i) {
            s += t.rightAligned.value(i) ? QStringLiteral("<td align=\"right\">")
                                         : QStringLiteral("<td>");
            s += row.at(i).text.isEmpty()
                     ? QStringLiteral("&nbsp;")
                     : guardedText(row.at(i)).toHtmlEscaped().replace(u'\n',
                                                                      QStringLiteral("<br>"));
            s += QStringLiteral("</td>");
        }
        s += QStringLiteral("</tr>\n");
    }
    s += QStringLiteral("</table>\n</body>\n</html>\n");
    return s.toUtf8();
}

QString rtfText(const QString &s)
{
    QString out;
    for (const QChar c : s) {
        const ushort u = c.unicode();
        if (c == u'\\' || c == u'{' || c == u'}')
            out += u'\\' + QString(c);
        else if (c == u'\n')
            out += QStringLiteral("\\line ");
        else if (u < 0x80)
            out += c;
        else
            out += QStringLiteral("\\u%1?").arg(qint16(u));
    }
    return out;
}

QByteArray rtf(const Table &t)
{
    QString s = QStringLiteral("{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 "
                               "SimSun;}}\\uc1\\f0\\fs20\n");
    const int n = int(t.titles.size());
    auto row = [&](const QStringList &cells, bool bold) {
        s += QStringLiteral("\\trowd\\trgaph60");
        for (int i = 0; i < n; ++i)
            s += QStringLiteral("\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs"
                                "\\cellx%1").arg((i + 1) * 1800);
        s += u'\n';
        for (int i = 0; i < n; ++i) {
            s += QStringLiteral("\\pard\\intbl");
            if (!bold && t.rightAligned.value(i))
                s += QStringLiteral("\\qr");
            s += bold ? QStringLiteral("\\b ") : QStringLiteral(" ");
            s += rtfText(cells.value(i));
            s += bold ? QStringLiteral("\\b0\\cell\n") : QStringLiteral("\\cell\n");
        }
        s += QStringLiteral("\\row\n");
    };
    row(t.titles, true);
    for (const auto &r : t.rows) {
        QStringList cells;
        for (const Cell &c : r)
            cells << c.text;
        row(cells, false);
    }
    s += QStringLiteral("}\n");
    return s.toLatin1();
}

void xlsx(const Table &t, const QString &path)
{
    XlsxWriter book(path);
    for (int c = 0; c < t.titles.size(); ++c)
        book.text(0, c, t.titles.at(c), XlsxWriter::Bold);
    for (int r = 0; r < t.rows.size(); ++r) {
        const auto &row = t.rows.at(r);
        for (int c = 0; c < row.size(); ++c) {
            const Cell &cell = row.at(c);
            if (cell.numeric && cell.money)
                book.amount(r + 1, c, cell.amount);
            else if (cell.numeric)
                book.number(r + 1, c, cell.number);
            else if (cell.when.isValid())
                book.dateTime(r + 1, c, cell.when, cell.dateStyle);
            else
                book.text(r + 1, c, cell.text);
        }
    }
    book.commit();
}

} // namespace

namespace GridExport {

bool formatFromExtension(const QString &extension, Format *format)
{
    const QString e = extension.toLower().remove(u'.');
    if (e == u"txt")
        *format = Format::Text;
    else if (e == u"htm" || e == u"html")
        *format = Format::Html;
    else if (e == u"rtf")
        *format = Format::Rtf;
    else if (e == u"csv")
        *format = Format::Csv;
    else if (e == u"xls" || e == u"xlsx")
        *format = Format::Xlsx;
    else
        return false;
    return true;
}

bool exportGrid(DataGrid &grid, Format format, const QString &path, bool allRows)
{
    Table t;
    if (!collect(grid, allRows, t))
        return false;
    switch (format) {
    case Format::Text: writeBytes(path, delimited(t, false)); break;
    case Format::Csv: writeBytes(path, delimited(t, true)); break;
    case Format::Html: writeBytes(path, html(t)); break;
    case Format::Rtf: writeBytes(path, rtf(t)); break;
    case Format::Xlsx: xlsx(t, path); break;
    }
    return true;
}

} // namespace GridExport

bool GridExportToExcel(DataGrid &grid, QWidget *parent, const SaveFileChooser &chooser,
                       QString *written)
{
    const QString folder = AppPaths::programFolder();
    QString name = chooser ? chooser(parent, folder)
                           : QFileDialog::getSaveFileName(parent, QString(), folder,
                                                          QStringLiteral("*.xlsx"), nullptr,
                                                          QFileDialog::DontConfirmOverwrite);
    if (name.isEmpty())
        return false;
    if (!name.right(5).toUpper().endsWith(QLatin1String(".XLSX")))
        name += QStringLiteral(".xlsx");
    try {
        if (!GridExport::exportGrid(grid, GridExport::Format::Xlsx, name, true))
            return false;
    } catch (const DataSetError &e) {
        Msg::error(e.message());
        return false;
    }
    if (written)
        *written = name;
    return true;
}
