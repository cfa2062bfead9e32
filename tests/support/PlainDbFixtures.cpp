/*
 * Writes small table files for tests to read back: xlsx, xls, dBase and Paradox. The rows of
 * goods() feed the xlsx, dBase and Paradox goods files, while the Python script for xls repeats
 * them by hand, so a change to one must be made in the other. Each writer answers an empty string
 * on success and a message otherwise, and makeXls marks a missing tool with "SKIP:". Apart from
 * these, makeXlsxWithSheet wraps sheet XML from the caller, setDeclaredSize alters a zip file that
 * already exists, and makeParadoxKinds covers blank and zero values per field type.
 */
#include "support/PlainDbFixtures.h"

#include "platform/office/ZipFile.h"
#include "platform/text/Gbk.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <iterator>

#include <shapefil.h>
#include <xlsxwriter.h>

extern "C" {
#include <paradox.h>
}

namespace PlainDbFixtures {

// The rows hold a whole number, a fraction and a zero, and one has no note. makeDbfFolder relies
// on there being a first row to set apart, and makeParadoxFolder picks out "Apple" by its name.
const QList<GoodsRow> &goods()
{
    static const QList<GoodsRow> rows = {
        {QStringLiteral("苹果"), 12, QDate(2008, 3, 5), QStringLiteral("红")},
        {QStringLiteral("梨"), 3.5, QDate(2008, 3, 6), QString()},
        {QStringLiteral("Apple"), 0, QDate(2008, 12, 31), QStringLiteral("x")},
    };
    return rows;
}

QString makeXlsx(const QString &file)
{
    lxw_workbook *wb = workbook_new(QFile::encodeName(file).constData());
    if (!wb)
        return QStringLiteral("workbook_new failed");
    lxw_format *dateFormat = workbook_add_format(wb);
    format_set_num_format(dateFormat, "yyyy-mm-dd");
    // Both sheets get the same rows; the second has a name outside ASCII.
    for (const char *sheetName : {"Sheet1", "商品"}) {
        lxw_worksheet *ws = workbook_add_worksheet(wb, sheetName);
        worksheet_write_string(ws, 0, 0, "名称", nullptr);
        worksheet_write_string(ws, 0, 1, "数量", nullptr);
        worksheet_write_string(ws, 0, 2, "日期", nullptr);
        worksheet_write_string(ws, 0, 3, "备注", nullptr);
        int r = 1;
        for (const GoodsRow &g : goods()) {
            worksheet_write_string(ws, lxw_row_t(r), 0, g.name.toUtf8().constData(), nullptr);
            worksheet_write_number(ws, lxw_row_t(r), 1, g.quantity, nullptr);
            lxw_datetime dt = {g.date.year(), g.date.month(), g.date.day(), 0, 0, 0};
            worksheet_write_datetime(ws, lxw_row_t(r), 2, &dt, dateFormat);
            // Without a note the cell is not written at all, so a reader meets a missing cell
            // rather than an empty text.
            if (!g.note.isEmpty())
                worksheet_write_string(ws, lxw_row_t(r), 3, g.note.toUtf8().constData(),
                                       nullptr);
            ++r;
        }
    }
    // The file is put together and written only here, and the workbook is freed with it, so wb
    // must not be used afterwards.
    const lxw_error rc = workbook_close(wb);
    return rc == LXW_NO_ERROR ? QString() : QString::fromUtf8(lxw_strerror(rc));
}

QString makeXls(const QString &file)
{
    // Debian's python modules are seen by the system interpreter.
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFile::exists(python))
        return QStringLiteral("SKIP:/usr/bin/python3 is missing");
    static const char script[] = R"PY(
import sys, datetime
try:
    import xlwt
except ImportError:
    print("SKIP:python3-xlwt is not installed"); sys.exit(3)
rows = [("苹果", 12, datetime.date(2008, 3, 5), "红"),
        ("梨", 3.5, datetime.date(2008, 3, 6), None),
        ("Apple", 0, datetime.date(2008, 12, 31), "x")]
wb = xlwt.Workbook(encoding="utf-8")
date = xlwt.easyxf(num_format_str="YYYY-MM-DD")
for name in ("Sheet1", "商品"):
    ws = wb.add_sheet(name)
    for c, title in enumerate(("名称", "数量", "日期", "备注")):
        ws.write(0, c, title)
    for r, (n, q, d, note) in enumerate(rows, 1):
        ws.write(r, 0, n)
        ws.write(r, 1, q)
        ws.write(r, 2, d, date)
        if note is not None:
            ws.write(r, 3, note)
wb.save(sys.argv[1])
)PY";
    QProcess p;
    // With -c, the first argument after the script becomes sys.argv[1], the path the script saves
    // to.
    p.start(python, {QStringLiteral("-c"), QString::fromUtf8(script), file});
    if (!p.waitForFinished(30000))
        return QStringLiteral("python3 did not finish");
    const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    // Looked at before the exit code: the script leaves with 3 when xlwt is missing, which would
    // otherwise be reported as a failure.
    if (out.startsWith(QLatin1String("SKIP:")))
        return out;
    if (p.exitCode() != 0)
        return QStringLiteral("xlwt failed: ") + QString::fromUtf8(p.readAllStandardError());
    return QString();
}

QString makeDbfFolder(const QString &folder, bool memo)
{
    QDir().mkpath(folder);
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral("goods.dbf")));
    DBFHandle h = DBFCreateEx(path.constData(), "LDID/122");
    if (!h)
        return QStringLiteral("DBFCreateEx failed");
    // The order of these calls fixes the column numbers 0 to 5 that put() writes to, so a new
    // column belongs at the end or put() must follow. Names of fields and the file are fixed; the
    // texts are written as GBK bytes.
    DBFAddField(h, "MC", FTString, 20, 0);
    DBFAddField(h, "SL", FTDouble, 10, 2);
    DBFAddField(h, "JS", FTInteger, 5, 0);
    DBFAddNativeFieldType(h, "RQ", 'D', 8, 0);
    DBFAddNativeFieldType(h, "ZT", 'L', 1, 0);
    // Column 5 exists only with memo. It receives a block number, but no memo file is written
    // beside the table.
    if (memo)
        DBFAddNativeFieldType(h, "BZ", 'M', 10, 0);
    int r = 0;
    // Writes one record and moves r on. JS gets the quantity without its fraction, 3.5 becoming 3,
    // and a date such as 5 March 2008 goes in as 20080305.
    auto put = [&](const QString &name, double qty, const QDate &date, bool on) {
        DBFWriteStringAttribute(h, r, 0, Gbk::fromUnicode(name).constData());
        DBFWriteDoubleAttribute(h, r, 1, qty);
        DBFWriteIntegerAttribute(h, r, 2, int(qty));
        // shapelib writes date fields as numbers: yyyymmdd.
        DBFWriteIntegerAttribute(h, r, 3, date.year() * 10000 + date.month() * 100 + date.day());
        DBFWriteLogicalAttribute(h, r, 4, on ? 'T' : 'F');
        if (memo)
            DBFWriteStringAttribute(h, r, 5, "0000000001");
        ++r;
    };
    put(goods().at(0).name, goods().at(0).quantity, goods().at(0).date, true);
    // Becomes record 1, right after the first goods row, and is marked deleted by that number. The
    // file thus holds four records, three of them live, and a reader that ignores the mark shows
    // 已删除 in second place.
    put(QStringLiteral("已删除"), 1, QDate(2008, 1, 1), true);
    DBFMarkRecordDeleted(h, 1, 1);
    for (int i = 1; i < goods().size(); ++i)
        put(goods().at(i).name, goods().at(i).quantity, goods().at(i).date, false);
    DBFClose(h);
    return QString();
}

QString makeXlsxWithSheet(const QString &file, const QByteArray &sheetXml)
{
    // Only the parts that lead to the sheet are written: the workbook names rId1, and the
    // relationships resolve it to worksheets/sheet1.xml. The id and path must agree across these
    // texts and the entry names below.
    const QByteArray workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"商品\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\" Type=\"http://schemas."
        "openxmlformats.org/officeDocument/2006/relationships/worksheet\"/></Relationships>";
    // ZipFile::write can report trouble by throwing; it is turned into a message here, as the
    // other writers give.
    try {
        ZipFile::write(file, {{QStringLiteral("xl/workbook.xml"), workbook},
                              {QStringLiteral("xl/_rels/workbook.xml.rels"), rels},
                              {QStringLiteral("xl/worksheets/sheet1.xml"), sheetXml}});
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// Changes only the unpacked size that an entry claims. Its data and checksum stay as they are, so
// a reader can be given a claim that does not fit the content.
QString setDeclaredSize(const QString &zipFile, const QString &entry, quint32 size)
{
    QFile f(zipFile);
    if (!f.open(QIODevice::ReadWrite))
        return QStringLiteral("cannot open ") + zipFile;
    QByteArray bytes = f.readAll();
    // Zip numbers are little-endian: the bytes 34 12 (hex) read as 0x1234. Going through uchar
    // keeps bytes from 0x80 up from turning negative and setting the higher bits.
    auto u16 = [&](qsizetype at) { return quint32(uchar(bytes.at(at)))
                                          | quint32(uchar(bytes.at(at + 1))) << 8; };
    auto u32 = [&](qsizetype at) { return u16(at) | u16(at + 2) << 16; };
    auto put32 = [&](qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char(v >> (8 * i));
    };
    const QByteArray name = entry.toUtf8();
    // Central directory records: signature PK\1\2, name length at 28, local offset at 42.
    for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0;
         at = bytes.indexOf("PK\x01\x02", at + 4)) {
        const quint32 nameLength = u16(at + 28);
        // The name starts at byte 46 of the record. The whole stored name is compared, so an entry
        // that merely begins with the wanted name does not match.
        if (bytes.mid(at + 46, nameLength) != name)
            continue;
        // The size is kept twice, at byte 24 of the central record and at byte 22 of the local
        // header, which the offset at 42 leads to. Both are changed so that they agree whichever
        // one a reader uses.
        put32(at + 24, size);
        put32(u32(at + 42) + 22, size);
        // The length has not changed, so writing from the start replaces the old content
        // completely.
        f.seek(0);
        f.write(bytes);
        return QString();
    }
    return QStringLiteral("no entry ") + entry;
}

QString makeParadoxFolder(const QString &folder)
{
    QDir().mkpath(folder);
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral("goods.db")));
    pxdoc_t *doc = PX_new();
    if (!doc)
        return QStringLiteral("PX_new failed");
    QByteArray n0 = Gbk::fromUnicode(QStringLiteral("名称"));
    QByteArray n1 = Gbk::fromUnicode(QStringLiteral("数量"));
    QByteArray n2 = Gbk::fromUnicode(QStringLiteral("件数"));
    QByteArray n3 = Gbk::fromUnicode(QStringLiteral("日期"));
    QByteArray n4 = Gbk::fromUnicode(QStringLiteral("在售"));
    // pxlib frees the field array and names with the document.
    auto *fields = static_cast<pxfield_t *>(doc->malloc(doc, 5 * sizeof(pxfield_t), "fields"));
    // The lengths must match the steps of p in the record loop below: 20 + 8 + 4 + 4 + 1 = 37
    // bytes, with no padding between fields.
    const struct { QByteArray *name; char type; int len; } defs[] = {
        {&n0, pxfAlpha, 20}, {&n1, pxfNumber, 8}, {&n2, pxfLong, 4}, {&n3, pxfDate, 4},
        {&n4, pxfLogical, 1}};
    for (int i = 0; i < 5; ++i) {
        fields[i].px_fname = PX_strdup(doc, defs[i].name->constData());
        fields[i].px_ftype = defs[i].type;
        fields[i].px_flen = defs[i].len;
        fields[i].px_fdc = 0;
    }
    if (PX_create_file(doc, fields, 5, path.constData(), pxfFileTypNonIndexDB) < 0) {
        PX_delete(doc);
        return QStringLiteral("PX_create_file failed");
    }
    PX_set_value(doc, "codepage", 936);
    PX_set_tablename(doc, "goods");
    QByteArray record(PX_get_recordsize(doc), '\0');
    for (const GoodsRow &g : goods()) {
        // Zero bytes stand for blank fields, so nothing of the previous row remains.
        record.fill('\0');
        char *p = record.data();
        QByteArray name = Gbk::fromUnicode(g.name);
        PX_put_data_alpha(doc, p, 20, name.data());
        p += 20;
        PX_put_data_double(doc, p, 8, g.quantity);
        p += 8;
        // 件数 takes the quantity without its fraction, so 3.5 is stored as 3.
        PX_put_data_long(doc, p, 4, int(g.quantity));
        p += 4;
        // Paradox counts days with 1 January of the year 1 as day 1; that date has the serial day
        // number 1721426, hence the subtraction. 5 March 2008 becomes 733106.
        PX_put_data_long(doc, p, 4,
                         int(PX_GregorianToSdn(g.date.year(), g.date.month(), g.date.day())
                             - 1721425L));
        p += 4;
        // pxlib writes a zero flag as empty; false is 0x80 in the file.
        *p = g.name == QLatin1String("Apple") ? char(0x80) : char(0x81);
        PX_put_record(doc, record.data());
    }
    // Close comes first, since PX_delete frees the document that it works on.
    PX_close(doc);
    PX_delete(doc);
    return QString();
}

// The names pair by position with defs in makeParadoxKinds, twelve in each; a kind added or moved
// in one list must be changed in the other.
QStringList paradoxKinds()
{
    return {"LONG", "AUTOINC", "SHORT", "DATE", "TIME", "STAMP", "NUMBER", "MONEY", "LOGICAL",
            "BCD", "BYTES", "TAIL"};
}

// Makes 13 rows of 12 fields from which a test can tell blank from zero in a kind. Row 3, for
// example, leaves DATE blank and fills the rest; row 12 has no blank field.
QString makeParadoxKinds(const QString &folder)
{
    QDir().mkpath(folder);
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral("kinds.db")));
    pxdoc_t *doc = PX_new();
    if (!doc)
        return QStringLiteral("PX_new failed");
    const struct { char type; int len; } defs[] = {
        {pxfLong, 4}, {pxfAutoInc, 4}, {pxfShort, 2}, {pxfDate, 4}, {pxfTime, 4},
        {pxfTimestamp, 8}, {pxfNumber, 8}, {pxfCurrency, 8}, {pxfLogical, 1}, {pxfBCD, 17},
        {pxfBytes, 6}, {pxfAlpha, 8}};
    const int n = int(std::size(defs));
    const QStringList names = paradoxKinds();
    // pxlib frees the field array and names with the document.
    auto *fields = static_cast<pxfield_t *>(doc->malloc(doc, n * sizeof(pxfield_t), "fields"));
    for (int i = 0; i < n; ++i) {
        fields[i].px_fname = PX_strdup(doc, names.at(i).toLatin1().constData());
        fields[i].px_ftype = defs[i].type;
        fields[i].px_flen = defs[i].len;
        // Only BCD has decimals here, and the 2 must agree with the one passed to PX_put_data_bcd.
        fields[i].px_fdc = defs[i].type == pxfBCD ? 2 : 0;
    }
    if (PX_create_file(doc, fields, n, path.constData(), pxfFileTypNonIndexDB) < 0) {
        PX_delete(doc);
        return QStringLiteral("PX_create_file failed");
    }
    PX_set_tablename(doc, "kinds");
    QByteArray record(PX_get_recordsize(doc), '\0');
    // Rows 0 .. n-1: field r blank, the others filled; row n: every field its kind's zero.
    for (int row = 0; row <= n; ++row) {
        record.fill('\0');
        char *p = record.data();
        const bool zero = row == n;
        for (int i = 0; i < n; ++i) {
            // The field keeps its zero bytes and so reads as blank. p must still move past it, or
            // the fields after it would land in the wrong place. In the last row i never equals
            // row, so nothing is skipped.
            if (i == row) {
                p += defs[i].len;
                continue;
            }
            switch (defs[i].type) {
            case pxfLong:
            case pxfAutoInc:
                // Adding the index tells the two kinds apart: LONG holds 7 and AUTOINC 8.
                PX_put_data_long(doc, p, 4, zero ? 0 : 7 + i);
                break;
            case pxfTime:
                PX_put_data_long(doc, p, 4, zero ? 0 : 3600000);
                break;
            case pxfDate:   // days since 1 January of the year 1, which is day 1
                PX_put_data_long(doc, p, 4, zero ? 1 : 733000);
                break;
            case pxfShort:
                PX_put_data_short(doc, p, 2, zero ? 0 : 9);
                break;
            case pxfTimestamp:
                // The day number times the milliseconds in a day, so STAMP falls on midnight of
                // the same day that DATE holds.
                PX_put_data_double(doc, p, 8, (zero ? 1 : 733000) * 86400000.0);
                break;
            case pxfNumber:
            case pxfCurrency:
                PX_put_data_double(doc, p, 8, zero ? 0.0 : 1.5);
                break;
            case pxfLogical:   // 0x80 false, 0x81 true; a zero byte is blank
                *p = zero ? char(0x80) : char(0x81);
                break;
            case pxfBCD: {
                // pxlib takes a BCD value as text, not as a number.
                char text[] = "0";
                char some[] = "3.25";
                PX_put_data_bcd(doc, p, 2, zero ? text : some);
                break;
            }
            case pxfBytes: {
                char bytes[6] = {0, 0, 0, 0, 0, 0};
                char some[6] = {1, 2, 3, 4, 5, 6};
                PX_put_data_bytes(doc, p, 6, zero ? bytes : some);
                break;
            }
            // Has no zero form, so the last row holds "tail" too. As the last field, it reads
            // correctly only when the widths of all the fields before it were stepped over
            // correctly.
            case pxfAlpha: {
                char tail[] = "tail";
                PX_put_data_alpha(doc, p, 8, tail);
                break;
            }
            default: break;
            }
            // Each field advances by its declared length, whether filled or blank, which adds up
            // to 74 bytes a record.
            p += defs[i].len;
        }
        PX_put_record(doc, record.data());
    }
    PX_close(doc);
    PX_delete(doc);
    return QString();
}

} // namespace PlainDbFixtures
