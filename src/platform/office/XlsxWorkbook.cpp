/*
 * Reads the sheet list of an .xlsx workbook from two XML parts and converts column letters to
 * zero-based numbers and back. The workbook part gives names and relationship ids in order; the
 * relationships part then maps each id to a path inside the zip, and the two are joined at the
 * end.
 */
#include "platform/office/XlsxWorkbook.h"

#include <QHash>
#include <QXmlStreamReader>

namespace XlsxWorkbook {

namespace {

// A leading slash counts from the zip's root, anything else from xl/: "/xl/a.xml" and "./a.xml"
// both give "xl/a.xml".
QString partPath(const QString &target)
{
    QString t = target;
    if (t.startsWith(u'/'))
        return t.mid(1);
    while (t.startsWith(QLatin1String("./")))
        t = t.mid(2);
    return QStringLiteral("xl/") + t;
}

} // namespace

bool readSheets(const QByteArray &workbookXml, const QByteArray &relsXml,
                QList<SheetRef> *sheets, bool *date1904, QString *error)
{
    struct Ref { QString name; QString rid; };
    QList<Ref> refs;
    *date1904 = false;
    QXmlStreamReader x(workbookXml);
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        if (x.name() == u"sheet") {
            QString rid;
            // Matched by local name, so the namespace prefix of the id does not matter; sheetId is
            // another name and is passed over.
            for (const QXmlStreamAttribute &a : x.attributes()) {
                if (a.name() == u"id")
                    rid = a.value().toString();
            }
            refs.append({x.attributes().value(QLatin1String("name")).toString(), rid});
        } else if (x.name() == u"workbookPr") {
            const QString v = x.attributes().value(QLatin1String("date1904")).toString();
            *date1904 = v == QLatin1String("1") || v == QLatin1String("true");
        }
    }
    // Leaves before *sheets is touched, though *date1904 may already be set.
    if (x.hasError()) {
        *error = x.errorString();
        return false;
    }
    QHash<QString, QString> targets;
    QXmlStreamReader r(relsXml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == u"Relationship")
            targets.insert(r.attributes().value(QLatin1String("Id")).toString(),
                           partPath(r.attributes().value(QLatin1String("Target")).toString()));
    }
    sheets->clear();
    for (int i = 0; i < refs.size(); ++i)
        sheets->append({refs.at(i).name,
                        targets.value(refs.at(i).rid,
                                      QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1))});
    return true;
}

int columnOf(QStringView ref)
{
    int col = 0;
    int letters = 0;
    for (QChar ch : ref) {
        const char16_t u = ch.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            break;
        // Letters are digits 1 to 26 without a zero: "BC" is 2 * 26 + 3 = 55, returned as 54. The
        // bound inside the loop also keeps a long run of letters from overflowing.
        col = col * 26 + (u - u'A' + 1);
        if (col > MaxColumns)
            return MaxColumns;
        ++letters;
    }
    return letters == 0 ? -1 : col - 1;
}

QString columnName(int column)
{
    QString name;
    // Taking 1 off before each division makes up for the missing zero: 55 gives C, then 2 gives B,
    // then 0 ends it.
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

} // namespace XlsxWorkbook
