/*
 * Exports the rows of an open data set as an XML rowset: a schema describing the columns, then one
 * element per row with the values as attributes. The list of exported fields is fixed first and
 * drives both halves, so a row's attributes carry the names the schema declared. Values become
 * text by field kind and pass through a filter that drops and counts characters XML cannot hold.
 * Output goes to a QSaveFile, so the target is replaced only by the commit at the end; a stop or a
 * failure before it leaves an older file as it was.
 */
#include "platform/office/XmlRowset.h"

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

#include <QDate>
#include <QDateTime>
#include <QSaveFile>
#include <QXmlStreamWriter>

namespace {

// XML 1.0 has no form at all for most control characters (not even &#1;), and the writer
// fails on them: they are left out, and the file says how many.
bool xmlAllows(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
           || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Adds to *dropped without resetting it, so one counter runs over all values of the export. "A",
// U+0001, "B" gives "AB" and adds 1.
QString xmlText(const QString &text, int *dropped)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A proper surrogate pair is one character above U+FFFF, which XML allows, so both halves
        // are copied together and the index skips the second. A half on its own falls through to
        // the last branch and is dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (!c.isSurrogate() && xmlAllows(c.unicode())) {
            out += c;
        } else {
            ++*dropped;
        }
    }
    return out;
}

} // namespace

// False means the row loop was stopped, as when progress returns false; failures throw
// DataSetError instead. An empty progress function is allowed.
bool SaveRowsetXml(DataSet &dataSet, const QString &path, const ExportPermit &permit,
                   const std::function<bool(int done, int total)> &progress)
{
    if (!dataSet.active())
        throw DataSetError(QStringLiteral("数据集没有打开"));
    // The statement's columns: calculated fields follow them and are not written.
    QList<const Field *> fields;
    for (int i = 0; i < dataSet.fieldCount(); ++i) {
        // Fields hidden from the user are not written either.
        const Field *f = dataSet.field(i);
        // A field has to pass all three tests; the permit is asked by field name.
        if (!f->calculated() && f->Visible() && permit.shows(f->fieldName()))
            fields << f;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw DataSetError(QStringLiteral("无法写入文件：%1（%2）").arg(path, file.errorString()));
    int dropped = 0;
    QXmlStreamWriter w(&file);
    w.setAutoFormatting(true);
    w.writeStartElement(QStringLiteral("xml"));
    // Namespaces are declared on the root before any child is opened, so the elements and
    // attributes below that are given these URIs come out with the prefixes s, dt, rs and z.
    w.writeNamespace(QStringLiteral("uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882"),
                     QStringLiteral("s"));
    w.writeNamespace(QStringLiteral("uuid:C2F41010-65B3-11d1-A29F-00AA00C14882"),
                     QStringLiteral("dt"));
    w.writeNamespace(QStringLiteral("urn:schemas-microsoft-com:rowset"), QStringLiteral("rs"));
    w.writeNamespace(QStringLiteral("#RowsetSchema"), QStringLiteral("z"));
    const QString s = QStringLiteral("uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882");
    const QString dt = QStringLiteral("uuid:C2F41010-65B3-11d1-A29F-00AA00C14882");
    const QString rs = QStringLiteral("urn:schemas-microsoft-com:rowset");
    w.writeStartElement(s, QStringLiteral("Schema"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("RowsetSchema"));
    w.writeStartElement(s, QStringLiteral("ElementType"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("row"));
    w.writeAttribute(QStringLiteral("content"), QStringLiteral("eltOnly"));
    auto xmlType = [](FieldKind k) {
        switch (k) {
        case FieldKind::SmallInt: return QStringLiteral("i2");
        case FieldKind::Integer: case FieldKind::AutoInc: return QStringLiteral("int");
        case FieldKind::Word: return QStringLiteral("ui1");
        case FieldKind::LargeInt: return QStringLiteral("i8");
        case FieldKind::Boolean: return QStringLiteral("boolean");
        case FieldKind::Float: return QStringLiteral("float");
        case FieldKind::Currency: return QStringLiteral("i8");
        case FieldKind::BCD: return QStringLiteral("number");
        case FieldKind::Date: return QStringLiteral("date");
        case FieldKind::Time: return QStringLiteral("time");
        case FieldKind::DateTime: return QStringLiteral("dateTime");
        case FieldKind::Bytes: case FieldKind::VarBytes: case FieldKind::Blob:
        case FieldKind::Graphic: case FieldKind::TypedBinary: return QStringLiteral("bin.hex");
        default: return QStringLiteral("string");
        }
    };
    for (int i = 0; i < fields.size(); ++i) {
        const Field *f = fields[i];
        w.writeStartElement(s, QStringLiteral("AttributeType"));
        w.writeAttribute(QStringLiteral("name"), f->fieldName());
        // Numbered from 1 by position among the exported fields, so skipped fields leave no gaps.
        w.writeAttribute(rs, QStringLiteral("number"), QString::number(i + 1));
        w.writeAttribute(rs, QStringLiteral("nullable"), QStringLiteral("true"));
        w.writeStartElement(s, QStringLiteral("datatype"));
        w.writeAttribute(dt, QStringLiteral("type"), xmlType(f->kind()));
        // Currency shares the type "i8" with LargeInt; this attribute is what tells them apart in
        // the schema.
        if (f->kind() == FieldKind::Currency)
            w.writeAttribute(rs, QStringLiteral("dbtype"), QStringLiteral("currency"));
        // Kinds without a size get no maxLength at all, rather than a length of 0.
        if (f->Size() > 0)
            w.writeAttribute(dt, QStringLiteral("maxLength"), QString::number(f->Size()));
        w.writeEndElement();
        w.writeEndElement();
    }
    w.writeStartElement(s, QStringLiteral("extends"));
    // The prefix here is plain text the writer does not resolve, so it must stay the same as the
    // "rs" declared on the root.
    w.writeAttribute(QStringLiteral("type"), QStringLiteral("rs:rowbase"));
    w.writeEndElement();
    w.writeEndElement();   // ElementType
    w.writeEndElement();   // Schema
    w.writeStartElement(rs, QStringLiteral("data"));
    // The rows are read as they are written: a large set is never held whole.
    const int rows = dataSet.recordCount();
    int done = 0;
    const bool written = dataSet.forEachRow([&](int r) {
        // Asked before the row is written, with the number of rows already done: three rows report
        // 0, 1 and 2, never 3.
        if (progress && !progress(done++, rows))
            return false;
        // The namespace is "#" plus the id given to the Schema element above; the two have to
        // change together.
        w.writeStartElement(QStringLiteral("#RowsetSchema"), QStringLiteral("row"));
        for (const Field *f : fields) {
            const QVariant v = dataSet.cellValue(r, f->index());
            // A null is shown by leaving its attribute out, which keeps it distinct from an empty
            // text, written as an empty attribute.
            if (!v.isValid() || v.isNull())
                continue;
            QString text;
            switch (f->kind()) {
            case FieldKind::Date:
                text = v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
                break;
            case FieldKind::DateTime:
                text = v.toDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss"));
                break;
            case FieldKind::Boolean:
                text = v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
                break;
            case FieldKind::Bytes: case FieldKind::VarBytes: case FieldKind::Blob:
            case FieldKind::Graphic: case FieldKind::TypedBinary:
                // Two hex digits per byte, matching the "bin.hex" declared for these kinds: bytes
                // 0x0A 0xFF give "0aff".
                text = QString::fromLatin1(v.toByteArray().toHex());
                break;
            default:
                // Numbers in their exact decimal digits: an amount as the set holds it (a
                // Currency where no double keeps it), never through a double.
                text = FieldValue::toText(f->kind(), v);
            }
            w.writeAttribute(f->fieldName(), xmlText(text, &dropped));
        }
        w.writeEndElement();
        return true;
    });
    if (!written) {
        // The part-written output is thrown away, so stopping midway never leaves a truncated
        // export under the target name.
        file.cancelWriting();
        return false;
    }
    w.writeEndElement();   // data
    // The count is complete only after the last row, so the note comes behind the data, while the
    // root is still open.
    if (dropped > 0)
        w.writeComment(QStringLiteral(" XML不允许的控制字符已略去：%1个 ").arg(dropped));
    w.writeEndElement();   // xml
    // The writer remembers an error instead of throwing, so a failed write in any row shows up
    // here, before the commit could put a broken file in place.
    if (w.hasError()) {
        file.cancelWriting();
        throw DataSetError(QStringLiteral("无法写入文件：%1（%2）").arg(path, file.errorString()));
    }
    // The target file first changes here; a failure of this last step is reported like the earlier
    // ones.
    if (!file.commit())
        throw DataSetError(QStringLiteral("无法写入文件：%1（%2）").arg(path, file.errorString()));
    return true;
}
