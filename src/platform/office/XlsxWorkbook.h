#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

// What the .xlsx reader and the template filler both need of a workbook: its sheets with the
// parts they live in, and cell references.
namespace XlsxWorkbook {

// Excel's own bounds: a cell beyond them is a damaged file, not a large one.
inline constexpr int MaxRows = 1048576;
inline constexpr int MaxColumns = 16384;

struct SheetRef {
    QString name;
    QString part;   // "xl/worksheets/sheet1.xml"
};

// The sheets in workbook order, from xl/workbook.xml and its relationships (a sheet without a
// relationship is taken at "xl/worksheets/sheet<n>.xml"). False with *error set to the XML
// error when the workbook part is not well formed; a damaged relationships part reads as far
// as it goes.
bool readSheets(const QByteArray &workbookXml, const QByteArray &relsXml,
                QList<SheetRef> *sheets, bool *date1904, QString *error);

// "BC12" -> column 54 (zero-based); -1 without letters, MaxColumns beyond the last column.
int columnOf(QStringView ref);
// Zero-based column 54 -> "BC".
QString columnName(int column);

} // namespace XlsxWorkbook
