/*
 * Writes small BIFF8 workbooks byte by byte, little-endian, for tests of spreadsheet reading. Cell
 * calls append finished records to the newest sheet in call order, while plain texts collect in
 * one string table shared by the workbook. stream() then puts the globals, the strings and the
 * sheet bodies together, and compoundFile wraps that in the sector layout of an OLE compound file.
 * Call sheet() before the cells that belong to it.
 */
#include "support/BiffWorkbook.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

namespace {

void put16(QByteArray &b, quint16 v)
{
    char d[2];
    qToLittleEndian(v, d);
    b.append(d, 2);
}

void put32(QByteArray &b, quint32 v)
{
    char d[4];
    qToLittleEndian(v, d);
    b.append(d, 4);
}

// Type, body length, body. No CONTINUE records are written, so a body must stay within BIFF8's
// limit of 8224 bytes; the string table is the one likely to grow.
QByteArray record(quint16 type, const QByteArray &body)
{
    QByteArray r;
    put16(r, type);
    put16(r, quint16(body.size()));
    return r + body;
}

// A BIFF8 string in UTF-16 with a 16-bit count.
QByteArray unicode(const QString &s)
{
    QByteArray b;
    put16(b, quint16(s.size()));
    // Option byte 1 announces two bytes per character, matching the UTF-16 units written below.
    b.append(char(1));
    for (QChar c : s)
        put16(b, c.unicode());
    return b;
}

// The kind is 0x0005 for the workbook globals and 0x0010 for a worksheet.
QByteArray bof(quint16 kind)
{
    QByteArray b;
    put16(b, 0x0600);
    put16(b, kind);
    put16(b, 0x0DBB);
    put16(b, 0x07CC);
    put32(b, 0);
    put32(b, 0x0006);
    return record(0x0809, b);
}

// A cell format with font 0 and the given number format; the zeros fill the body to its 20 bytes.
QByteArray xf(quint16 format)
{
    QByteArray b;
    put16(b, 0);
    put16(b, format);
    b.append(16, '\0');
    return record(0x00E0, b);
}

} // namespace

void BiffWorkbook::sheet(const QString &name)
{
    m_sheets.append(Sheet{name, {}, 0, 0});
}

void BiffWorkbook::cell(int row, int col, quint16 type, const QByteArray &body)
{
    // A cell written before any sheet() call gets a sheet of its own.
    if (m_sheets.isEmpty())
        sheet(QStringLiteral("Sheet1"));
    Sheet &s = m_sheets.last();
    // The extents are one past the last used index: a cell at row 4, column 2 gives at least 5
    // rows and 3 columns.
    s.rows = std::max(s.rows, row + 1);
    s.cols = std::max(s.cols, col + 1);
    s.cells += record(type, body);
}

void BiffWorkbook::text(int row, int col, const QString &value)
{
    QByteArray b;
    put16(b, quint16(row));
    put16(b, quint16(col));
    put16(b, General);
    // The index is taken before the append, so the first text is 0. Equal texts are not merged.
    put32(b, quint32(m_strings.size()));
    m_strings.append(value);
    cell(row, col, 0x00FD, b);
}

void BiffWorkbook::number(int row, int col, double value, Style style)
{
    QByteArray b;
    put16(b, quint16(row));
    put16(b, quint16(col));
    put16(b, style);
    char d[8];
    qToLittleEndian(value, d);
    b.append(d, 8);
    cell(row, col, 0x0203, b);
}

// The value is stored as packed by the caller: bit 0 means divided by 100, bit 1 means an integer
// in the upper 30 bits. 49383 is 12345 * 4 + 3 and reads as 123.45.
void BiffWorkbook::rk(int row, int col, quint32 packed)
{
    QByteArray b;
    put16(b, quint16(row));
    put16(b, quint16(col));
    put16(b, General);
    put32(b, packed);
    cell(row, col, 0x027E, b);
}

void BiffWorkbook::mulRk(int row, int col, const QList<quint32> &packed)
{
    QByteArray b;
    put16(b, quint16(row));
    put16(b, quint16(col));
    for (quint32 p : packed) {
        put16(b, General);
        put32(b, p);
    }
    // The record ends with its last column: three values from column 2 end at 4. The same column
    // goes to cell() so the sheet's width covers the run. The list must not be empty.
    put16(b, quint16(col + packed.size() - 1));
    cell(row, int(col + packed.size() - 1), 0x00BD, b);
}

void BiffWorkbook::boolean(int row, int col, bool value)
{
    QByteArray b;
    put16(b, quint16(row));
    put16(b, quint16(col));
    put16(b, General);
    b.append(char(value ? 1 : 0));
    // Booleans and errors share record 0x0205; this last byte tells them apart, 0 here and 1 in
    // error().
    b.append(char(0));
    cell(row, col, 0x0205, b);
}

void BiffWorkbook::error(int row, int col, Error code)
{
    QByteArray b;
    put16(b, quint16(row));
    put16(b, quint16(col));
    put16(b, General);
    b.append(char(code));
    b.append(char(1));
    cell(row, col, 0x0205, b);
}

// The value is the 8-byte cached result, either a double or the marker built by special().
void BiffWorkbook::formula(int row, int col, Style style, const QByteArray &value)
{
    QByteArray b;
    put16(b, quint16(row));
    put16(b, quint16(col));
    put16(b, style);
    b += value;
    put16(b, 0);   // options
    put32(b, 0);
    // The formula itself, "=1": readers take the cached result.
    put16(b, 3);
    // Token 0x1E takes a 16-bit integer, which makes up the three bytes announced above.
    b.append(char(0x1E));
    put16(b, 1);
    cell(row, col, 0x0006, b);
}

void BiffWorkbook::formulaNumber(int row, int col, double result, Style style)
{
    char d[8];
    qToLittleEndian(result, d);
    formula(row, col, style, QByteArray(d, 8));
}

// A cached result that is no number: 0xFFFF in the last two bytes sets it apart from a normal
// double, byte 0 gives the kind (0 text, 1 boolean, 2 error) and byte 2 the value.
static QByteArray special(char kind, char value)
{
    QByteArray v(8, '\0');
    v[0] = kind;
    v[2] = value;
    v[6] = char(0xFF);
    v[7] = char(0xFF);
    return v;
}

void BiffWorkbook::formulaText(int row, int col, const QString &result, bool stringRecord)
{
    // The formula record only says that the result is a text. The text itself must follow at once
    // in a STRING record; without stringRecord the cell has none, for testing how a reader copes.
    formula(row, col, General, special(0, 0));
    if (stringRecord)
        m_sheets.last().cells += record(0x0207, unicode(result));
}

void BiffWorkbook::formulaBoolean(int row, int col, bool result)
{
    formula(row, col, General, special(1, result ? 1 : 0));
}

void BiffWorkbook::formulaError(int row, int col, Error code)
{
    formula(row, col, General, special(2, char(code)));
}

QByteArray BiffWorkbook::stream() const
{
    QByteArray globals = bof(0x0005);
    QByteArray cp;
    put16(cp, 1200);
    globals += record(0x0042, cp);
    globals += record(0x0022, QByteArray(2, '\0'));
    QByteArray fmt;
    put16(fmt, 164);
    fmt += unicode(QStringLiteral("yyyy-mm-dd"));
    globals += record(0x041E, fmt);
    fmt.clear();
    put16(fmt, 165);
    fmt += unicode(QStringLiteral("hh:mm:ss"));
    globals += record(0x041E, fmt);
    fmt.clear();
    put16(fmt, 166);
    fmt += unicode(QStringLiteral("yyyy-mm-dd hh:mm:ss"));
    globals += record(0x041E, fmt);
    // Cells refer to these by position, 0 to 3, so the order has to agree with the Style values.
    globals += xf(0) + xf(164) + xf(165) + xf(166);

    QByteArray sst;
    // Total and unique counts are equal because each text has its own entry.
    put32(sst, quint32(m_strings.size()));
    put32(sst, quint32(m_strings.size()));
    for (const QString &s : m_strings)
        sst += unicode(s);

    // The sheets' positions are known once the globals' size is.
    int boundSize = 0;
    // A sheet's entry takes a 4-byte record header, 8 fixed bytes and 2 per character of the name:
    // 24 for "Sheet1".
    for (const Sheet &s : m_sheets)
        boundSize += 4 + 8 + 2 * int(s.name.size());
    const QByteArray eof = record(0x000A, {});
    // The sum follows the order of the final return, the 4 being the string table's record header.
    // A record added to the globals after this point would shift each sheet away from its stated
    // position.
    qint64 at = globals.size() + boundSize + 4 + sst.size() + eof.size();
    QByteArray bodies;
    for (const Sheet &s : m_sheets) {
        QByteArray b;
        put32(b, quint32(at));
        b.append(char(0));   // visible
        b.append(char(0));   // worksheet
        b.append(char(s.name.size()));
        b.append(char(1));
        for (QChar c : s.name)
            put16(b, c.unicode());
        globals += record(0x0085, b);

        QByteArray dim;
        put32(dim, 0);
        // The end row and column are exclusive, as cell() keeps them.
        put32(dim, quint32(s.rows));
        put16(dim, 0);
        put16(dim, quint16(s.cols));
        put16(dim, 0);
        const QByteArray body = bof(0x0010) + record(0x0200, dim) + s.cells + eof;
        bodies += body;
        at += body.size();
    }
    return globals + record(0x00FC, sst) + eof + bodies;
}

QByteArray compoundFile(const QByteArray &stream, bool mini)
{
    constexpr int Sector = 512;
    constexpr int MiniSector = 64;
    constexpr quint32 End = 0xFFFFFFFE;
    constexpr quint32 Free = 0xFFFFFFFF;
    QByteArray data = stream;
    // A stream below the cutoff belongs in the mini stream; padding keeps a larger one out.
    if (mini)
        Q_ASSERT(data.size() < 4096);
    else if (data.size() < 4096)
        data.append(4096 - data.size(), '\0');
    // Taken after the padding above, so a 100-byte stream is recorded as 4096 bytes when not mini,
    // and as 100 when mini.
    const quint32 streamSize = quint32(data.size());
    const int unit = mini ? MiniSector : Sector;
    const int units = int((data.size() + unit - 1) / unit);
    // Rounded up to whole units, then to whole sectors: 100 bytes in mini form become 128, then
    // 512.
    data.append(units * unit - data.size(), '\0');
    // Sectors: 0 the FAT, 1 the directory, 2 the mini FAT when mini, then the data (the
    // stream itself, or the root entry's mini stream holding it).
    const quint32 first = mini ? 3 : 2;
    const int dataSectors = int((data.size() + Sector - 1) / Sector);
    // The single FAT sector holds 128 entries of 4 bytes, and the leading sectors use up the first
    // two or three.
    Q_ASSERT(int(first) + dataSectors <= Sector / 4);
    data.append(dataSectors * Sector - data.size(), '\0');

    QByteArray header;
    header += QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header += QByteArray(16, '\0');
    put16(header, 0x003E);
    put16(header, 0x0003);
    put16(header, 0xFFFE);
    // Sector sizes are stored as powers of two: 9 for 512 bytes, 6 for 64.
    put16(header, 9);
    put16(header, 6);
    header += QByteArray(6, '\0');
    put32(header, 0);      // directory sectors (version 3: none)
    put32(header, 1);      // FAT sectors
    put32(header, 1);      // first directory sector
    put32(header, 0);
    put32(header, 4096);   // mini stream cutoff
    put32(header, mini ? 2 : End);   // mini FAT
    put32(header, mini ? 1 : 0);
    put32(header, End);    // DIFAT
    put32(header, 0);
    put32(header, 0);      // the FAT is sector 0
    // Together with the entry above, 109 FAT positions fill the header to exactly 512 bytes.
    for (int i = 1; i < 109; ++i)
        put32(header, Free);

    // Each entry names the next sector: from 2 with count 3 writes 3, 4, End, then Free up to the
    // size. An entry's position is its sector number, so the table must already hold exactly
    // "from" entries.
    const auto chain = [](QByteArray &table, quint32 from, int count, int size) {
        for (int i = 0; i < count; ++i)
            put32(table, i + 1 < count ? from + quint32(i) + 1 : End);
        while (table.size() < size)
            put32(table, Free);
    };
    QByteArray fat;
    put32(fat, 0xFFFFFFFD);
    put32(fat, End);
    if (mini)
        put32(fat, End);
    chain(fat, first, dataSectors, Sector);
    QByteArray miniFat;
    if (mini)
        chain(miniFat, 0, units, Sector);

    // One 128-byte directory entry, four of which fill the directory sector. The name length is in
    // bytes and includes the terminating zero: 18 for "Workbook".
    const auto entry = [](const QString &name, char type, quint32 child, quint32 start,
                          quint32 size) {
        QByteArray e;
        for (QChar c : name)
            put16(e, c.unicode());
        e.append(64 - e.size(), '\0');
        put16(e, name.isEmpty() ? 0 : quint16(2 * (name.size() + 1)));
        e.append(type);
        e.append(char(1));   // black
        put32(e, 0xFFFFFFFF);
        put32(e, 0xFFFFFFFF);
        put32(e, child);
        e.append(16 + 4 + 16, '\0');
        put32(e, start);
        put32(e, size);
        put32(e, 0);
        return e;
    };
    // The root's child 1 is the Workbook entry. In mini form the root points at the sectors
    // holding the mini stream, and Workbook starts at mini sector 0 within it.
    const QByteArray dir =
        entry(QStringLiteral("Root Entry"), 5, 1, mini ? first : End,
              mini ? quint32(units * MiniSector) : 0)
        + entry(QStringLiteral("Workbook"), 2, 0xFFFFFFFF, mini ? 0 : first, streamSize)
        + entry(QString(), 0, 0xFFFFFFFF, 0, 0) + entry(QString(), 0, 0xFFFFFFFF, 0, 0);
    // This order must match the sector numbers used above; miniFat is empty when not mini.
    return header + fat + dir + miniFat + data;
}

QByteArray BiffWorkbook::file(bool mini) const
{
    return compoundFile(stream(), mini);
}

// Answers an empty string on success, else the message. An existing file is overwritten.
QString BiffWorkbook::save(const QString &path, bool mini) const
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(file(mini)) < 0)
        return QStringLiteral("cannot write ") + path;
    return QString();
}
