/*
 * Loads a whole .xls workbook into memory by merging two sources: freexl's view of every sheet and
 * the cells readXlsCells() takes from the workbook stream. open() checks the library and the file,
 * reads the stream's cells, then fills one Sheet per worksheet, with the stream's cells taking
 * precedence over freexl's. Finished sheets and their table descriptions go into m_sheets and
 * m_tables at the same index, which is the table number readRows() expects. A failure while the
 * sheets are read empties both lists, so no partial workbook is left.
 */
#include "platform/office/XlsReader.h"

#include "platform/office/CompoundFile.h"
#include "platform/office/SheetDates.h"
#include "platform/office/XlsCells.h"
#include "platform/settings/LazyLibrary.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSet>

#include <freexl.h>

#define FREEXL_FUNCTIONS(F) F(freexl_close) F(freexl_get_cell_value) F(freexl_get_info) \
    F(freexl_get_worksheet_name) F(freexl_open) F(freexl_select_active_worksheet) \
    F(freexl_worksheet_dimensions)
TIQ_LAZY_LIBRARY(FreeXlLib, "freexl", "1", FREEXL_FUNCTIONS)

namespace {
const FreeXlLib &freexlLib()
{
    return FreeXlLib::get();
}
} // namespace

namespace PlainDb {

namespace {

QString freexlReason(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND: return QStringLiteral("文件不存在");
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_CFBF_INVALID_SECTOR_SIZE:
    case FREEXL_CFBF_SEEK_ERROR:
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_EMPTY_FAT_CHAIN:
    case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
        return QStringLiteral("不是 Excel 97-2003 工作簿，或文件已损坏");
    case FREEXL_BIFF_INVALID_BOF:
    case FREEXL_BIFF_ILLEGAL_SHEET_INDEX:
    case FREEXL_BIFF_ILLEGAL_SST_INDEX:
    case FREEXL_BIFF_INVALID_SST:
        return QStringLiteral("工作簿内容已损坏");
    case FREEXL_BIFF_PASSWORD: return QStringLiteral("工作簿有密码保护");
    case FREEXL_INSUFFICIENT_MEMORY: return QStringLiteral("内存不足");
    default: return QStringLiteral("无法读取工作簿（错误 %1）").arg(code);
    }
}

QVariant cellValue(const FreeXL_CellValue &v)
{
    switch (v.type) {
    // Integers become doubles, so that both of freexl's number kinds load as one type.
    case FREEXL_CELL_INT: return double(v.value.int_value);
    case FREEXL_CELL_DOUBLE: return v.value.double_value;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT: {
        const QString s = QString::fromUtf8(v.value.text_value);
        // An empty text counts as an empty cell.
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    case FREEXL_CELL_DATE:
        return QDateTime(QDate::fromString(QString::fromLatin1(v.value.text_value),
                                           QStringLiteral("yyyy-MM-dd")),
                         QTime(0, 0));
    case FREEXL_CELL_DATETIME:
        return QDateTime::fromString(QString::fromLatin1(v.value.text_value),
                                     QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case FREEXL_CELL_TIME:
        return QString::fromLatin1(v.value.text_value);
    default: return QVariant();
    }
}

quint32 cellKey(int row, int column)
{
    // Row in the upper 16 bits, column in the lower: row 2, column 3 gives 131075. Both must stay
    // below 65536, or different cells would share a key.
    return quint32(row) << 16 | quint32(column);
}

// The formula results, Booleans and errors of each worksheet by name; nothing when the
// workbook stream cannot be read (freexl then gives what it can).
QHash<QString, XlsSheetCells> extraCells(const QString &file)
{
    QHash<QString, XlsSheetCells> out;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QByteArray stream;
    QList<XlsSheetCells> sheets;
    if (!CompoundFile::readStream(f.readAll(), {QStringLiteral("Workbook"),
                                                QStringLiteral("Book")}, &stream).isEmpty()
        || !readXlsCells(stream, &sheets).isEmpty())
        return out;
    // Keyed by name because positions need not match freexl's sheet numbers: readXlsCells() lists
    // only sheets of type 0.
    for (const XlsSheetCells &s : std::as_const(sheets))
        out.insert(s.name, s);
    return out;
}

} // namespace

XlsReader::XlsReader(const QString &file)
    : m_file(file)
{
}

bool XlsReader::open(QString *error)
{
    if (!freexlLib().ok()) {
        if (error)
            *error = freexlLib().error(QStringLiteral("Excel 97-2003 (.xls) 文件的读取"));
        return false;
    }
    m_tables.clear();
    m_sheets.clear();
    if (!checkSourceFile(m_file, error))
        return false;
    const void *h = nullptr;
    const int rc = freexlLib().freexl_open(QFile::encodeName(m_file).constData(), &h);
    if (rc != FREEXL_OK) {
        // A failed open may still have set a handle, which has to be released here.
        if (h)
            freexlLib().freexl_close(h);
        *error = fileError(m_file, freexlReason(rc));
        return false;
    }
    const QHash<QString, XlsSheetCells> extra = extraCells(m_file);
    unsigned int sheetCount = 0;
    // From here on errors are collected in `reason` instead of returned, so that each path reaches
    // the one freexl_close() below.
    QString reason;
    if (freexlLib().freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK)
        reason = QStringLiteral("无法读取工作表");
    for (unsigned short i = 0; reason.isEmpty() && i < sheetCount; ++i) {
        const char *name = nullptr;
        unsigned int rows = 0;
        unsigned short cols = 0;
        // The sheet must be selected before its dimensions and cells are asked for, as those calls
        // work on the active sheet.
        if (freexlLib().freexl_get_worksheet_name(h, i, &name) != FREEXL_OK
            || freexlLib().freexl_select_active_worksheet(h, i) != FREEXL_OK
            || freexlLib().freexl_worksheet_dimensions(h, &rows, &cols) != FREEXL_OK) {
            reason = QStringLiteral("无法读取第 %1 个工作表").arg(i + 1);
            break;
        }
        Sheet sheet;
        sheet.name = QString::fromUtf8(name);
        // A sheet without an entry gets an empty one here, and all its cells then come from
        // freexl.
        const XlsSheetCells own = extra.value(sheet.name);
        QSet<quint32> ownCells;
        for (const XlsCell &cell : own.cells)
            ownCells.insert(cellKey(cell.row, cell.column));
        for (unsigned int r = 0; reason.isEmpty() && r < rows; ++r) {
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                // The stream's entry replaces freexl's value even when it is null, as for an
                // error.
                if (ownCells.contains(cellKey(int(r), c)))
                    continue;
                // A cell freexl cannot return is left unset; only a refused set() ends the load.
                if (freexlLib().freexl_get_cell_value(h, r, c, &v) == FREEXL_OK
                    && !sheet.set(int(r), int(c), cellValue(v))) {
                    reason = sheetTooLarge(sheet.name);
                    break;
                }
            }
        }
        QSet<int> unreadColumns;
        // A separate pass over the list, not the grid, so cells outside the dimensions freexl
        // reported are set as well.
        for (const XlsCell &cell : own.cells) {
            if (!reason.isEmpty())
                break;
            if (!sheet.set(cell.row, cell.column, cell.value))
                reason = sheetTooLarge(sheet.name);
            if (cell.unread)
                unreadColumns.insert(cell.column);
        }
        if (!reason.isEmpty())
            break;
        m_sheets.emplace_back(std::move(sheet));
        // Taken from the stored sheet, since `sheet` has been moved from.
        Table table = m_sheets.back().table();
        for (int c : std::as_const(unreadColumns)) {
            // An unread cell has a null value, so its column may lie beyond those the table lists.
            if (c < table.columns.size())
                table.columns[c].incomplete = true;
        }
        m_tables.append(table);
    }
    freexlLib().freexl_close(h);
    if (!reason.isEmpty()) {
        m_tables.clear();
        m_sheets.clear();
        *error = fileError(m_file, reason);
        return false;
    }
    return true;
}

bool XlsReader::readRows(int table, const RowSink &sink, QString *error)
{
    if (table < 0 || table >= int(m_sheets.size())) {
        *error = fileError(m_file, QStringLiteral("没有这个工作表"));
        return false;
    }
    // Rows come from memory; the freexl handle was already closed in open().
    m_sheets.at(size_t(table)).rows(sink);
    return true;
}

} // namespace PlainDb
