#include "platform/office/XlsxWriter.h"

#include "platform/office/OfficeFiles.h"
#include "platform/office/XlsxWorkbook.h"
#include "platform/office/ZipFile.h"
#include "platform/settings/LazyLibrary.h"
#include "platform/text/CellText.h"
#include "platform/text/Currency.h"

#include <QFile>
#include <QTemporaryFile>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include <xlsxwriter.h>

#define XLSXWRITER_FUNCTIONS(F) F(format_set_align) F(format_set_bold) F(format_set_num_format) \
    F(lxw_workbook_free) F(workbook_add_format) F(workbook_add_worksheet) F(workbook_close) \
    F(workbook_new_opt) \
    F(worksheet_write_datetime) F(worksheet_write_number) F(worksheet_write_string)
TIQ_LAZY_LIBRARY(XlsxWriterLib, "xlsxwriter", "4", XLSXWRITER_FUNCTIONS)

namespace {

const XlsxWriterLib &xlsxLib()
{
    return XlsxWriterLib::get();
}

// The most characters a spreadsheet cell holds.
constexpr int MaxCellText = 32767;

// The cell's name in the sheet ("B12").
QByteArray cellName(int row, int column)
{
    return XlsxWorkbook::columnName(column).toLatin1() + QByteArray::number(row + 1);
}

// The sheet read from `in` into `out` with the values of the listed number cells replaced by
// their exact texts, a piece at a time: a sheet of a million rows is some hundreds of
// megabytes. The cells come in the sheet's order (by row, then column); false when one is not
// found as a plain number cell, or the sheet cannot be read or written.
template<typename List>
bool withExactNumbers(QIODevice &in, const List &cells, QIODevice &out)
{
    constexpr qint64 Piece = 1 << 20;
    QByteArray buffer;
    qsizetype from = 0;
    bool ended = false;
    // More of the sheet behind what is held; false at its end (or when it cannot be read).
    const auto readMore = [&] {
        if (ended)
            return false;
        // What was already copied out leaves the buffer first.
        if (from > 0) {
            buffer.remove(0, from);
            from = 0;
        }
        const QByteArray more = in.read(Piece);
        if (more.isEmpty())
            ended = true;
        buffer.append(more);
        return !more.isEmpty();
    };
    const auto write = [&](QByteArrayView bytes) {
        return out.write(bytes.data(), bytes.size()) == bytes.size();
    };
    for (const auto &cell : cells) {
        const QByteArray opening = "<c r=\"" + cellName(cell.row, cell.column) + '"';
        qsizetype at = -1, close = -1, value = -1, end = -1;
        for (;;) {
            at = buffer.indexOf(opening, from);
            if (at >= 0) {
                close = buffer.indexOf('>', at);
                value = buffer.indexOf("<v>", at);
                end = buffer.indexOf("</v>", at);
                if (close >= 0 && value >= 0 && end >= 0)
                    break;
            } else if (buffer.size() - from > opening.size()) {
                // Nothing of the cell in what is held but its opening's start: the rest goes.
                const qsizetype keep = buffer.size() - opening.size();
                if (!write(QByteArrayView(buffer).sliced(from, keep - from)))
                    return false;
                from = keep;
            }
            if (!readMore())
                return false;
        }
        // A number cell: no type attribute, its value right after the opening tag.
        if (value != close + 1 || end < value
            || QByteArrayView(buffer).sliced(at, close - at).contains(" t=\""))
            return false;
        if (!write(QByteArrayView(buffer).sliced(from, value + 3 - from))
            || !write(cell.amount.toString().toLatin1()))
            return false;
        from = end;
    }
    do {
        if (!write(QByteArrayView(buffer).sliced(from)))
            return false;
        from = buffer.size();
    } while (readMore());
    return true;
}

} // namespace

XlsxWriter::XlsxWriter(const QString &path)
    : m_path(path)
{
    if (!xlsxLib().ok())
        OfficeFiles::fail(xlsxLib().error(QStringLiteral("Excel 文件的导出")));
    m_temporary = OfficeFiles::createTemporaryBeside(path, QStringLiteral(".xlsx"));
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    m_book = xlsxLib().workbook_new_opt(QFile::encodeName(m_temporary).constData(), &options);
    if (m_book)
        m_sheet = xlsxLib().workbook_add_worksheet(m_book, nullptr);
    if (!m_book || !m_sheet) {
        QFile::remove(m_temporary);
        OfficeFiles::cannotWrite(path);
    }
    m_bold = xlsxLib().workbook_add_format(m_book);
    xlsxLib().format_set_bold(m_bold);
    m_money = xlsxLib().workbook_add_format(m_book);
    xlsxLib().format_set_num_format(m_money, "#,##0.00");
    m_moneyText = xlsxLib().workbook_add_format(m_book);
    xlsxLib().format_set_align(m_moneyText, LXW_ALIGN_RIGHT);
    const char *dateFormats[3] = {"yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss", "hh:mm:ss"};
    for (int i = 0; i < 3; ++i) {
        m_dates[i] = xlsxLib().workbook_add_format(m_book);
        xlsxLib().format_set_num_format(m_dates[i], dateFormats[i]);
    }
}

XlsxWriter::~XlsxWriter()
{
    if (!m_book)
        return;
    // Given up: the rows written so far are let go, not packed into a file nobody wants (a
    // large sheet took seconds). The library frees a sheet without closing the file its rows
    // went to, so that is closed here (the system removes such a file once it is closed).
    if (m_sheet && m_sheet->optimize_tmpfile) {
        std::fclose(m_sheet->optimize_tmpfile);
        m_sheet->optimize_tmpfile = nullptr;
        m_sheet->file = nullptr;
    }
    xlsxLib().lxw_workbook_free(m_book);
    QFile::remove(m_temporary);
}

lxw_format *XlsxWriter::format(Style style) const
{
    switch (style) {
    case Bold: return m_bold;
    case Money: return m_money;
    case Plain: break;
    }
    return nullptr;
}

void XlsxWriter::check(int error)
{
    if (error != LXW_NO_ERROR)
        OfficeFiles::cannotWrite(m_path);
}

void XlsxWriter::text(int row, int column, const QString &value, Style style)
{
    // Readers show an escaped CR ("_x000D_") literally; a text that looks like such an escape
    // keeps its underscore escaped, so it reads back as typed.
    static const QRegularExpression escapeLike(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
    QString cleaned = CellTextForExport(value);
    if (cleaned.contains(QLatin1String("_x")))
        cleaned.replace(escapeLike, QStringLiteral("_x005F_\\1"));
    if (cleaned.isEmpty())
        return;
    // A longer text is cut at the cell's limit (never in the
    // middle of a surrogate pair).
    QStringView v(cleaned);
    if (v.size() > MaxCellText) {
        v = v.left(MaxCellText);
        if (v.back().isHighSurrogate())
            v.chop(1);
    }
    const QByteArray utf8 = v.toUtf8();
    check(xlsxLib().worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column),
                                           utf8.constData(), format(style)));
}

void XlsxWriter::number(int row, int column, double value, Style style)
{
    check(xlsxLib().worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), value,
                                 format(style)));
}

void XlsxWriter::amount(int row, int column, Currency value)
{
    const QByteArray exact = value.toString().toLatin1();
    if (!value.fitsDouble()) {
        // Two decimals at least, as the number format would show it.
        QByteArray shown = exact;
        const qsizetype dot = shown.indexOf('.');
        shown += dot < 0 ? ".00" : shown.size() - dot == 2 ? "0" : "";
        check(xlsxLib().worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column),
                                               shown.constData(), m_moneyText));
        return;
    }
    const double d = value.toDouble();
    check(xlsxLib().worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), d,
                                           m_money));
    // The library writes sixteen significant digits, which beside eleven or more integer digits
    // are not always the amount's ("985716140394.3101" for 985716140394.31).
    char written[32];
    std::snprintf(written, sizeof written, "%.16G", d);
    if (exact != written)
        m_exact.append({row, column, value});
}

void XlsxWriter::dateTime(int row, int column, const QDateTime &value, DateStyle style)
{
    lxw_format *f = m_dates[int(style)];
    const QTime t = value.time();
    if (style == DateStyle::Time) {
        const double seconds = t.msecsSinceStartOfDay() / 1000.0;
        check(xlsxLib().worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column),
                                     seconds / 86400.0, f));
        return;
    }
    const QDate d = value.date();
    if (!d.isValid() || d.year() < 1900 || d.year() > 9999) {
        text(row, column,
             value.toString(style == DateStyle::Date ? QStringLiteral("yyyy-MM-dd")
                                                     : QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        return;
    }
    lxw_datetime when = {d.year(), d.month(), d.day(), t.hour(), t.minute(),
                         t.second() + t.msec() / 1000.0};
    check(xlsxLib().worksheet_write_datetime(m_sheet, lxw_row_t(row), lxw_col_t(column), &when,
                                             f));
}

void XlsxWriter::commit()
{
    lxw_workbook *book = m_book;
    m_book = nullptr;
    if (xlsxLib().workbook_close(book) != LXW_NO_ERROR) {
        QFile::remove(m_temporary);
        OfficeFiles::cannotWrite(m_path);
    }
    if (m_exact.isEmpty()) {
        OfficeFiles::replaceFile(m_temporary, m_path);
        return;
    }
    try {
        putExactNumbers();
    } catch (...) {
        QFile::remove(m_temporary);
        throw;
    }
    QFile::remove(m_temporary);
}

void XlsxWriter::putExactNumbers()
{
    static const QString sheetPart = QStringLiteral("xl/worksheets/sheet1.xml");
    std::sort(m_exact.begin(), m_exact.end(), [](const ExactNumber &a, const ExactNumber &b) {
        return std::pair(a.row, a.column) < std::pair(b.row, b.column);
    });
    const ZipFile::Archive written(m_temporary, ZipFile::MaxWrittenEntryBytes);
    // The sheet goes through a temporary file of its own, never whole in memory.
    QTemporaryFile sheet;
    std::unique_ptr<ZipFile::EntryStream> in = written.isOpen() ? written.stream(sheetPart)
                                                                : nullptr;
    if (!in || !sheet.open() || !withExactNumbers(*in, m_exact, sheet) || !sheet.flush()
        || !in->failure().isEmpty())
        OfficeFiles::cannotWrite(m_path);
    in.reset();
    QList<ZipFile::Entry> entries;
    const QStringList names = written.names();
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names.at(i) == sheetPart)
            entries.append({names.at(i), QByteArray(), -1, sheet.fileName()});
        else
            entries.append({names.at(i), QByteArray(), i});
    }
    ZipFile::write(m_path, entries, written);
}
