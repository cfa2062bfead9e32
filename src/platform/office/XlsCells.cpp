/*
 * Walks the records of a BIFF8 workbook stream in two stages: first the workbook globals, then
 * each worksheet at the offset the globals gave. Records hands out one record at a time together
 * with its CONTINUE data, Globals gathers date mode, cell styles, formats and sheet offsets, and
 * readSheet() turns cell records into XlsCell entries. The globals must be read up to their EOF
 * first, since they decide whether a number is a date. A text formula result arrives in a later
 * STRING record, so readSheet() carries the waiting cell's index from record to record.
 */
#include "platform/office/XlsCells.h"

#include "platform/office/SheetDates.h"

#include <QHash>
#include <QtEndian>

#include <cstring>

namespace PlainDb {

namespace {

enum : quint16 {
    RecFormula = 0x0006,
    RecEof = 0x000A,
    RecDateMode = 0x0022,
    RecFilePass = 0x002F,
    RecContinue = 0x003C,
    RecBoundSheet = 0x0085,
    RecMulRk = 0x00BD,
    RecXf = 0x00E0,
    RecNumber = 0x0203,
    RecBoolErr = 0x0205,
    RecString = 0x0207,
    RecArray = 0x0221,
    RecTable = 0x0236,
    RecRk = 0x027E,
    RecFormat = 0x041E,
    RecShrFmla = 0x04BC,
    RecBof = 0x0809,
};

// One record with the CONTINUE records that carry the rest of its data.
struct Record {
    quint16 type = 0;
    QList<QByteArray> pieces;
    // Needs a record that next() has filled, which has at least one piece. Callers test the data
    // size before they use u16() or u32().
    const QByteArray &data() const { return pieces.first(); }
    quint16 u16(int at) const { return qFromLittleEndian<quint16>(data().constData() + at); }
    quint32 u32(int at) const { return qFromLittleEndian<quint32>(data().constData() + at); }
};

class Records
{
public:
    Records(const QByteArray &stream, qint64 at) : m_s(stream), m_at(at) {}

    // False at the stream's end or at a record that runs past it.
    bool next(Record *r)
    {
        if (!header(m_at, &r->type, nullptr))
            return false;
        r->pieces.clear();
        // Takes the record's own data, then each CONTINUE record directly behind it, and leaves
        // m_at on the first record of another type. r->type keeps the type of the first one.
        while (true) {
            quint16 type = 0;
            quint16 size = 0;
            header(m_at, &type, &size);
            if (m_at + 4 + size > m_s.size())
                return false;
            r->pieces.append(m_s.mid(m_at + 4, size));
            m_at += 4 + size;
            if (!header(m_at, &type, nullptr) || type != RecContinue)
                return true;
        }
    }

private:
    bool header(qint64 at, quint16 *type, quint16 *size) const
    {
        if (at < 0 || at + 4 > m_s.size())
            return false;
        *type = qFromLittleEndian<quint16>(m_s.constData() + at);
        if (size)
            *size = qFromLittleEndian<quint16>(m_s.constData() + at + 2);
        return true;
    }

    // Held by reference, so the stream must outlive this object.
    const QByteArray &m_s;
    qint64 m_at;
};

// A BIFF8 string (a count of `countBytes` bytes, a flags byte, the characters) at `at` of the
// record's data, read on into the CONTINUE records, each of which starts with a new flags
// byte. False when the record ends first.
bool readString(const Record &r, int at, int countBytes, QString *out)
{
    const QByteArray &d = r.data();
    if (at + countBytes + 1 > d.size())
        return false;
    // The count is in characters, not bytes; the flags byte decides how wide each one is.
    int left = countBytes == 1 ? quint8(d.at(at))
                               : qFromLittleEndian<quint16>(d.constData() + at);
    int piece = 0;
    int pos = at + countBytes;
    quint8 flags = quint8(d.at(pos++));
    out->clear();
    while (left > 0) {
        const QByteArray &p = r.pieces.at(piece);
        const int width = (flags & 1) ? 2 : 1;
        // Takes the whole characters this piece still holds. With 5 left and 6 bytes of two-byte
        // text, n is 3, and the other 2 come from the next piece, whose own flags may switch the
        // width.
        const int n = std::min(left, int(p.size() - pos) / width);
        for (int i = 0; i < n; ++i, pos += width)
            out->append(width == 2 ? QChar(qFromLittleEndian<quint16>(p.constData() + pos))
                                   : QChar(quint8(p.at(pos))));
        left -= n;
        if (left == 0)
            break;
        if (++piece >= r.pieces.size() || r.pieces.at(piece).isEmpty())
            return false;
        pos = 0;
        flags = quint8(r.pieces.at(piece).at(pos++));
    }
    return true;
}

struct Globals {
    bool date1904 = false;
    QList<quint16> xfFormats;          // number format of each cell style
    QHash<quint16, QString> formats;   // custom number formats by number
    struct SheetRef { QString name; quint32 at; };
    QList<SheetRef> sheets;

    bool isDate(quint16 xf) const
    {
        if (xf >= xfFormats.size())
            return false;
        const quint16 f = xfFormats.at(xf);
        const auto custom = formats.constFind(f);
        // A format defined in the workbook wins over the built-in meaning of the same number.
        return custom != formats.constEnd() ? isDateFormat(*custom) : isBuiltInDate(f);
    }

    // A number cell's value: dates and times by the rule the .xlsx reader follows.
    QVariant number(double v, quint16 xf) const
    {
        return isDate(xf) ? serialValue(v, date1904) : QVariant(v);
    }
};

// A number packed in 30 bits: an integer or the top of a double, perhaps times 100.
double rkValue(quint32 rk)
{
    double v = 0;
    if (rk & 2) {
        // Shifting the signed value keeps negative numbers negative. For example, 0x134F has both
        // low bits set: 4943 >> 2 is 1235, and the division below makes it 12.35.
        v = double(qint32(rk) >> 2);
    } else {
        // Drops the two flag bits and leaves the lower half of the double zero; 0x3FF00000 gives
        // 1.0.
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 1) ? v / 100 : v;
}

bool isBof(const Record &r, quint16 kind)
{
    return r.type == RecBof && r.data().size() >= 4 && r.u16(0) == 0x0600 && r.u16(2) == kind;
}

QString readSheet(const QByteArray &stream, const Globals &g, const Globals::SheetRef &ref,
                  XlsSheetCells *out)
{
    const QString broken = QStringLiteral("工作表“%1”已损坏").arg(ref.name);
    out->name = ref.name;
    Records records(stream, ref.at);
    Record r;
    if (!records.next(&r) || r.type != RecBof)
        return broken;
    if (!isBof(r, 0x0010))
        return QString();   // a dialog or macro sheet: freexl gives what it holds
    int depth = 1;   // charts and other objects nest their own BOF ... EOF
    int pending = -1;   // the cell whose text result the next STRING record carries
    while (depth > 0) {
        if (!records.next(&r))
            return broken;
        // A shared formula, array or table record may stand between a formula and its STRING
        // record. Any other record, the sheet's EOF included, means that the text did not come, so
        // the cell is marked unread.
        if (pending >= 0 && r.type != RecString && r.type != RecShrFmla
            && r.type != RecArray && r.type != RecTable) {
            out->cells[pending].unread = true;
            pending = -1;
        }
        if (r.type == RecBof) {
            ++depth;
            continue;
        }
        if (r.type == RecEof) {
            --depth;
            continue;
        }
        // Records inside a nested BOF ... EOF belong to the embedded object, and their cells must
        // not mix with the sheet's own.
        if (depth != 1)
            continue;
        const QByteArray &d = r.data();
        if (r.type == RecFormula && d.size() >= 20) {
            XlsCell cell{r.u16(0), r.u16(2), QVariant(), false};
            // 0xFFFF in the last two of the eight result bytes marks a result that is not a
            // number. Byte 6 then gives its kind, and byte 8 the value of a Boolean.
            if (r.u16(12) == 0xFFFF) {
                switch (quint8(d.at(6))) {
                // The index this cell will have once it is appended below.
                case 0: pending = int(out->cells.size()); break;
                case 1: cell.value = d.at(8) != 0; break;
                case 2: break;   // an error result loads empty
                case 3: break;   // an empty text
                default: cell.unread = true; break;
                }
            } else {
                double v = 0;
                std::memcpy(&v, d.constData() + 6, sizeof v);
                cell.value = g.number(qFromLittleEndian(v), r.u16(4));
            }
            out->cells.append(cell);
        } else if (r.type == RecString && pending >= 0) {
            QString text;
            if (readString(r, 0, 2, &text)) {
                // An empty text leaves the value null, the same as result kind 3.
                if (!text.isEmpty())
                    out->cells[pending].value = text;
            } else {
                out->cells[pending].unread = true;
            }
            pending = -1;
        } else if (r.type == RecNumber && d.size() >= 14) {
            double v = 0;
            std::memcpy(&v, d.constData() + 6, sizeof v);
            out->cells.append({r.u16(0), r.u16(2), g.number(qFromLittleEndian(v), r.u16(4)),
                               false});
        } else if (r.type == RecRk && d.size() >= 10) {
            out->cells.append({r.u16(0), r.u16(2), g.number(rkValue(r.u32(6)), r.u16(4)),
                               false});
        } else if (r.type == RecMulRk && d.size() >= 6) {
            // The row, first column and last column take six bytes, and each cell a two-byte style
            // and a four-byte packed number. A 24-byte record thus holds 3 cells, with styles at
            // 4, 10 and 16 and numbers at 6, 12 and 18.
            const int count = int(d.size() - 6) / 6;
            for (int i = 0; i < count; ++i)
                out->cells.append({r.u16(0), r.u16(2) + i,
                                   g.number(rkValue(r.u32(4 + 6 * i + 2)), r.u16(4 + 6 * i)),
                                   false});
        } else if (r.type == RecBoolErr && d.size() >= 8) {
            XlsCell cell{r.u16(0), r.u16(2), QVariant(), false};
            // Byte 7 tells an error from a Boolean. An error cell is still appended, with a null
            // value, so that XlsReader takes this entry and not freexl's.
            if (d.at(7) == 0)
                cell.value = d.at(6) != 0;
            out->cells.append(cell);
        }
    }
    return QString();
}

} // namespace

QString readXlsCells(const QByteArray &stream, QList<XlsSheetCells> *sheets)
{
    sheets->clear();
    const QString broken = QStringLiteral("工作簿内容已损坏");
    Records records(stream, 0);
    Record r;
    if (!records.next(&r) || r.type != RecBof || r.data().size() < 4)
        return broken;
    if (!isBof(r, 0x0005))
        return QString();   // not BIFF8
    Globals g;
    while (true) {
        if (!records.next(&r))
            return broken;
        const int size = int(r.data().size());
        if (r.type == RecEof) {
            break;
        } else if (r.type == RecFilePass) {
            return QString();   // encrypted: freexl refuses the workbook
        } else if (r.type == RecDateMode && size >= 2) {
            g.date1904 = r.u16(0) == 1;
        } else if (r.type == RecXf && size >= 4) {
            // Cells refer to their style by its position in this list, so stream order must be
            // kept.
            g.xfFormats.append(r.u16(2));
        } else if (r.type == RecFormat && size >= 2) {
            QString code;
            if (readString(r, 2, 2, &code))
                g.formats.insert(r.u16(0), code);
        } else if (r.type == RecBoundSheet && size >= 8) {
            QString name;
            if (quint8(r.data().at(5)) == 0 && readString(r, 6, 1, &name))
                g.sheets.append({name, r.u32(0)});
        }
    }
    // Starts only now because number() needs the complete styles, formats and date mode.
    for (const Globals::SheetRef &ref : std::as_const(g.sheets)) {
        XlsSheetCells sheet;
        const QString failure = readSheet(stream, g, ref, &sheet);
        if (!failure.isEmpty()) {
            // One damaged sheet fails the whole stream, so the caller gets no partial list.
            sheets->clear();
            return failure;
        }
        sheets->append(sheet);
    }
    return QString();
}

} // namespace PlainDb
