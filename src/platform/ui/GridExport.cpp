#include "platform/ui/GridExport.h"

#include "platform/db/DataSet.h"
#include "platform/office/OfficeFiles.h"
#include "platform/office/XlsxWriter.h"
#include "platform/settings/AppPaths.h"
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
#include <QSaveFile>

#include <algorithm>
#include <optional>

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

// What the export needs of one grid column, looked up once instead of for every cell.
struct Column {
    int index = 0;                   // the grid's column
    const Field *field = nullptr;
    FieldKind kind = FieldKind::String;
    QString format;
    bool numeric = false;
    bool money = false;              // an amount (the money kind, or a number kept as money)
    bool dated = false;              // a date, time or date-time
    // The grid shows the field's own text (no window's hook, no handler of the set's): the
    // text comes from the value, read once for the cell.
    bool ownText = false;
    // Most rows of a column share a few dates: the last one's date-time is kept, since making
    // one looks up the time zone.
    QDate lastDate;
    QDateTime lastWhen;

    QDateTime dateOf(const QVariant &v)
    {
        if (v.typeId() != QMetaType::QDate)
            return dateOfValue(v);
        const QDate d = v.toDate();
        if (d != lastDate || !lastWhen.isValid()) {
            lastWhen = dateOfValue(v);
            lastDate = d;
        }
        return lastWhen;
    }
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

// The rows and columns an export writes, read a row at a time.
class GridRows
{
public:
    GridRows(DataGrid &grid, const ExportPermit &permit, bool allRows, bool wantDates)
        : m_grid(grid), m_ds(grid.dataSet()), m_wantDates(wantDates)
    {
        QList<int> cols;
        for (int c : grid.visibleColumns()) {
            const QString field = grid.column(c).fieldName;
            if (field.isEmpty() || permit.shows(field))
                cols << c;
        }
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
                m_rows << r;
        } else if (!allRows && grid.selectedBookmarks().size() > 1 && m_ds) {
            for (const Bookmark &b : grid.selectedBookmarks()) {
                const int r = m_ds->rowOfBookmark(b);
                if (r >= 0)
                    m_rows << r;
            }
            std::sort(m_rows.begin(), m_rows.end());
        } else if (m_ds && m_ds->active()) {
            // Every record, read as the file is written: a large table is never held whole.
            m_everyRow = true;
        }
        const DataGrid &shown = grid;
        for (int c : cols) {
            titles << CellTextForExport(QString(shown.column(c).title).replace(u'|', u'-'));
            Column col;
            col.index = c;
            m_columns << col;
        }
        lookUpFields();
        for (const Column &col : std::as_const(m_columns))
            rightAligned << (col.field && col.field->isNumeric());
        // Fields rebuilt meanwhile (the set reopened while the progress window took events)
        // are looked up again, by name as the grid does.
        if (m_ds)
            m_fieldsChanged = QObject::connect(m_ds, &DataSet::fieldsChanged, m_ds,
                                               [this] { m_fieldsRebuilt = true; });
    }
    ~GridRows() { QObject::disconnect(m_fieldsChanged); }
    GridRows(const GridRows &) = delete;
    GridRows &operator=(const GridRows &) = delete;

    QStringList titles;
    QList<bool> rightAligned;

    // Hands every row to `write`; false when the user stopped it through the progress window.
    // `finish`, when given, runs after the last row under the same window, in another thread
    // (packing the file).
    bool run(const std::function<void(const QList<Cell> &)> &write,
             const std::function<void()> &finish = {})
    {
        WorkProgress progress(QStringLiteral("正在导出数据"),
                              m_everyRow ? m_ds->recordCount() : int(m_rows.size()),
                              WorkProgress::Cancel::Yes);
        QList<Cell> line(m_columns.size());
        int done = 0;
        const auto row = [&](int r) {
            if (!progress.step(done++))
                return false;
            if (m_fieldsRebuilt)
                lookUpFields();
            // A row past those the grid shows yet gets the grid's (empty) text.
            const bool rowShown = r < m_grid.model()->rowCount();
            for (qsizetype i = 0; i < m_columns.size(); ++i)
                readCell(r, m_columns[i], rowShown, line[i]);
            write(line);
            return true;
        };
        if (m_everyRow) {
            if (!m_ds->forEachRow(row))
                return false;
        } else {
            for (int r : std::as_const(m_rows)) {
                if (!row(r))
                    return false;
            }
        }
        if (finish)
            progress.runInBackground(finish);
        return true;
    }

private:
    void lookUpFields()
    {
        m_fieldsRebuilt = false;
        const bool hooked = bool(m_grid.cellTextHook());
        for (Column &col : m_columns) {
            const Field *f = m_grid.columnField(col.index);
            col.field = f;
            col.kind = f ? f->kind() : FieldKind::String;
            col.format = f ? f->DisplayFormat() : QString();
            col.numeric = f && f->isNumeric();
            col.money = f && (f->isMoney() || f->kind() == FieldKind::Currency);
            col.dated = f && (col.kind == FieldKind::Date || col.kind == FieldKind::DateTime
                              || col.kind == FieldKind::Time);
            // The grid's text of a cell is then the value's display text, of the field's kind.
            col.ownText = f && m_ds && !hooked && col.kind != FieldKind::Graphic
                          && col.kind != FieldKind::Unknown
                          && !m_ds->hasTextHandler(f->fieldName());
            col.lastDate = QDate();
            col.lastWhen = QDateTime();
        }
    }

    void readCell(int r, Column &col, bool rowShown, Cell &cell)
    {
        cell = Cell();
        const Field *f = col.field;
        QVariant value;
        bool valueRead = false;
        const auto cellValue = [&]() -> const QVariant & {
            if (!valueRead) {
                value = m_ds->cellValue(r, f->index());
                valueRead = true;
            }
            return value;
        };
        const bool own = col.ownText && rowShown;
        // An amount of the column's own text goes out exactly (below) whatever the screen
        // shows of it: its screen text is not made only to be replaced.
        if (own && col.money && col.numeric && m_ds) {
            const QVariant &v = cellValue();
            if (v.isNull())
                return;
            if (col.kind != FieldKind::Currency || col.format.isEmpty()) {
                try {
                    const Currency amount = Currency::fromVariant(v);
                    cell.text = GridExport::amountText(*col.field, amount);
                    cell.numeric = true;
                    cell.money = true;
                    cell.amount = amount;
                    return;
                } catch (...) {
                }
            }
        }
        const QString shown = own ? FieldValue::displayText(col.kind, cellValue(), col.format)
                                  : m_grid.cellText(r, col.index);
        cell.text = CellTextForExport(shown);
        // A text that goes out as it is holds no CR.
        if (!cell.text.isSharedWith(shown) && shown.contains(u'\r'))
            cell.csvText = CellTextForCsv(shown);
        // Whether the text is the value's own in `mask`: else a text the grid's own handler
        // gave, which stays as it is.
        const auto textOfValue = [&](const QString &mask) {
            if (own && mask == col.format)
                return true;
            return cell.text
                   == CellTextForExport(FieldValue::displayText(col.kind, cellValue(), mask));
        };
        if (col.dated && m_ds) {
            const QVariant &v = cellValue();
            if (m_wantDates && !v.isNull() && textOfValue(col.format)) {
                cell.when = col.dateOf(v);
                cell.dateStyle = col.kind == FieldKind::Date       ? XlsxWriter::DateStyle::Date
                                 : col.kind == FieldKind::Time     ? XlsxWriter::DateStyle::Time
                                 : cell.when.time() == QTime(0, 0) ? XlsxWriter::DateStyle::Date
                                                                   : XlsxWriter::DateStyle::DateTime;
            }
        }
        if (col.numeric && m_ds) {
            const QVariant &v = cellValue();
            if (v.isNull())
                return;
            std::optional<Currency> amount;
            if (col.money) {
                try {
                    amount = Currency::fromVariant(v);
                } catch (...) {
                }
            }
            try {
                if (col.kind != FieldKind::Currency) {
                    if (col.money && amount && textOfValue(col.format))
                        cell.text = GridExport::amountText(*col.field, *amount);
                } else if (col.format.isEmpty() && amount && textOfValue(QString())) {
                    cell.text = GridExport::amountText(*col.field, *amount);
                }
            } catch (...) {
            }
            cell.numeric = true;
            // Every money column, however the database declares it, shows two places.
            cell.money = col.money;
            if (!col.money)
                cell.number = v.toDouble();
            else if (amount)
                cell.amount = *amount;
            else
                cell.numeric = false;
        }
    }

    DataGrid &m_grid;
    DataSet *m_ds;
    bool m_wantDates;
    QList<int> m_rows;
    bool m_everyRow = false;
    QList<Column> m_columns;
    bool m_fieldsRebuilt = false;
    QMetaObject::Connection m_fieldsChanged;
};

// The file under its name only once complete: stopped or failed, an older file of the name
// stays as it was and no part of the new one is left. Written a piece at a time as the rows
// come.
class ExportFile
{
public:
    explicit ExportFile(const QString &path) : m_path(path), m_file(path)
    {
        // Unbuffered: a buffer would hide a short write and commit half a file.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            OfficeFiles::cannotWrite(m_path);
    }
    void write(const QByteArray &bytes)
    {
        if (m_file.write(bytes) != bytes.size()) {
            m_file.cancelWriting();
            OfficeFiles::cannotWrite(m_path);
        }
    }
    void commit()
    {
        if (!m_file.commit())
            OfficeFiles::cannotWrite(m_path);
    }

private:
    QString m_path;
    QSaveFile m_file;
};

// Text gathered into pieces of this size before it is encoded and written.
constexpr qsizetype PieceSize = 65536;

// The value as a CSV field: quoted where a reader would cut or trim it.
void appendCsvField(QString &out, const QString &s)
{
    // Blanks at the edges are quoted too: some readers trim them from a bare value.
    bool quoted = !s.isEmpty() && (s.front().isSpace() || s.back().isSpace());
    for (qsizetype i = 0; !quoted && i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        quoted = c == u',' || c == u'"' || c == u'\n' || c == u'\r';
    }
    if (!quoted) {
        out += s;
        return;
    }
    out += u'"';
    for (const QChar c : s) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
}

// A spreadsheet opening a CSV, text or HTML file would run a text that looks like a formula;
// numbers stay as they are.
QString guardedText(const Cell &c)
{
    return c.numeric ? c.text : CsvTextForFile(c.text);
}

// The text and CSV files, a line a record, going to GBK and to the file a piece at a time.
class DelimitedFile
{
public:
    DelimitedFile(bool csv, ExportFile &file) : m_csv(csv), m_file(file) {}

    void add(const QString &value)
    {
        if (!m_lineStart)
            m_text += m_csv ? u',' : u'\t';
        m_lineStart = false;
        if (m_csv) {
            appendCsvField(m_text, value);
        } else if (!value.contains(u'\t') && !value.contains(u'\n')) {
            m_text += value;
        } else {
            // The text form has no quoting: a line break would end the record there.
            for (const QChar c : value)
                m_text += c == u'\t' || c == u'\n' ? QChar(u' ') : c;
        }
    }
    void endLine()
    {
        m_text += QLatin1String("\r\n");
        m_lineStart = true;
        if (m_text.size() >= PieceSize)
            flush();
    }
    void flush()
    {
        // Characters GBK lacks go out in their GB18030 form, as the program's own text export
        // writes them, instead of as "?". Pieces end with a line: no character is cut.
        m_file.write(Gbk::fromUnicodeExtended(m_text));
        m_text.resize(0);
    }

private:
    bool m_csv;
    ExportFile &m_file;
    bool m_lineStart = true;
    QString m_text;
};

bool delimited(GridRows &rows, bool csv, ExportFile &out)
{
    DelimitedFile file(csv, out);
    for (const QString &title : std::as_const(rows.titles))
        file.add(CsvTextForFile(title));
    file.endLine();
    const bool done = rows.run([&](const QList<Cell> &line) {
        for (const Cell &c : line) {
            if (c.numeric)
                file.add(csv && !c.csvText.isEmpty() ? c.csvText : c.text);
            else
                file.add(CsvTextForFile(csv && !c.csvText.isEmpty() ? c.csvText : c.text));
        }
        file.endLine();
    });
    if (done)
        file.flush();
    return done;
}

bool html(GridRows &rows, ExportFile &out)
{
    QString s = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta http-equiv=\"Content-Type\" "
                               "content=\"text/html; charset=utf-8\">\n</head>\n<body>\n"
                               "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n<tr>");
    for (const QString &title : std::as_const(rows.titles))
        s += QStringLiteral("<th>") + CsvTextForFile(title).toHtmlEscaped()
             + QStringLiteral("</th>");
    s += QStringLiteral("</tr>\n");
    const QList<bool> &rightAligned = rows.rightAligned;
    const bool done = rows.run([&](const QList<Cell> &row) {
        s += QStringLiteral("<tr>");
        for (int i = 0; i < row.size(); ++i) {
            s += rightAligned.value(i) ? QStringLiteral("<td align=\"right\">")
                                       : QStringLiteral("<td>");
            s += row.at(i).text.isEmpty()
                     ? QStringLiteral("&nbsp;")
                     : guardedText(row.at(i)).toHtmlEscaped().replace(u'\n',
                                                                      QStringLiteral("<br>"));
            s += QStringLiteral("</td>");
        }
        s += QStringLiteral("</tr>\n");
        if (s.size() >= PieceSize) {
            out.write(s.toUtf8());
            s.resize(0);
        }
    });
    if (!done)
        return false;
    s += QStringLiteral("</table>\n</body>\n</html>\n");
    out.write(s.toUtf8());
    return true;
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

bool rtf(GridRows &rows, ExportFile &out)
{
    QString s = QStringLiteral("{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 "
                               "SimSun;}}\\uc1\\f0\\fs20\n");
    const int n = int(rows.titles.size());
    const QList<bool> &rightAligned = rows.rightAligned;
    auto row = [&](const QStringList &cells, bool bold) {
        s += QStringLiteral("\\trowd\\trgaph60");
        for (int i = 0; i < n; ++i)
            s += QStringLiteral("\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs"
                                "\\cellx%1").arg((i + 1) * 1800);
        s += u'\n';
        for (int i = 0; i < n; ++i) {
            s += QStringLiteral("\\pard\\intbl");
            if (!bold && rightAligned.value(i))
                s += QStringLiteral("\\qr");
            s += bold ? QStringLiteral("\\b ") : QStringLiteral(" ");
            s += rtfText(cells.value(i));
            s += bold ? QStringLiteral("\\b0\\cell\n") : QStringLiteral("\\cell\n");
        }
        s += QStringLiteral("\\row\n");
        if (s.size() >= PieceSize) {
            out.write(s.toLatin1());
            s.resize(0);
        }
    };
    row(rows.titles, true);
    const bool done = rows.run([&](const QList<Cell> &r) {
        QStringList cells;
        for (const Cell &c : r)
            cells << c.text;
        row(cells, false);
    });
    if (!done)
        return false;
    s += QStringLiteral("}\n");
    out.write(s.toLatin1());
    return true;
}

// Written as the rows are read: the writer puts the file under its name only at commit, so
// that stopping leaves none behind.
bool xlsx(GridRows &rows, const QString &path)
{
    XlsxWriter book(path);
    for (int c = 0; c < rows.titles.size(); ++c)
        book.text(0, c, rows.titles.at(c), XlsxWriter::Bold);
    int r = 0;
    return rows.run(
        [&](const QList<Cell> &row) {
            ++r;
            for (int c = 0; c < row.size(); ++c) {
                const Cell &cell = row.at(c);
                if (cell.numeric && cell.money)
                    book.amount(r, c, cell.amount);
                else if (cell.numeric)
                    book.number(r, c, cell.number);
                else if (cell.when.isValid())
                    book.dateTime(r, c, cell.when, cell.dateStyle);
                else
                    book.text(r, c, cell.text);
            }
        },
        // A large sheet takes seconds to pack: the window goes on meanwhile.
        [&] { book.commit(); });
}

} // namespace

namespace GridExport {

QString amountText(const Field &field, Currency amount)
{
    const QString format = field.DisplayFormat();
    // A money column kept as a number shows at most fifteen digits on the screen; the file
    // gets the amount itself with two decimals (four where it has them), as money holds it.
    if (field.kind() != FieldKind::Currency) {
        if (!format.isEmpty())
            return CellTextForExport(amount.format(format));
        return plainMoneyText(amount);
    }
    return format.isEmpty() ? exactMoneyText(amount) : CellTextForExport(amount.format(format));
}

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

bool exportGrid(DataGrid &grid, Format format, const QString &path, const ExportPermit &permit,
                bool allRows)
{
    GridRows rows(grid, permit, allRows, format == Format::Xlsx);
    if (format == Format::Xlsx)
        return xlsx(rows, path);
    // Nothing is under the name before every row is written: stopping leaves no file.
    ExportFile file(path);
    bool done = false;
    switch (format) {
    case Format::Text:
        done = delimited(rows, false, file);
        break;
    case Format::Csv:
        done = delimited(rows, true, file);
        break;
    case Format::Html:
        done = html(rows, file);
        break;
    case Format::Rtf:
        done = rtf(rows, file);
        break;
    case Format::Xlsx:
        break;
    }
    if (done)
        file.commit();
    return done;
}

} // namespace GridExport

bool GridExportToExcel(DataGrid &grid, const ExportPermit &permit, QWidget *parent,
                       const SaveFileChooser &chooser, QString *written)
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
        if (!GridExport::exportGrid(grid, GridExport::Format::Xlsx, name, permit, true))
            return false;
    } catch (const DataSetError &e) {
        Msg::error(e.message());
        return false;
    }
    if (written)
        *written = name;
    return true;
}
