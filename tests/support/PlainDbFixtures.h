#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

// Small plain-database files made at test time, each holding the same few goods rows:
//   名称 (text)  数量 (number)  日期 (date)  备注 (text, empty in the second row)
//   苹果          12            2008-03-05    红
//   梨            3.5           2008-03-06
//   Apple         0             2008-12-31    x
namespace PlainDbFixtures {

struct GoodsRow {
    QString name;
    double quantity;
    QDate date;
    QString note;
};
const QList<GoodsRow> &goods();

// A workbook with the sheets "Sheet1" and "商品" (libxlsxwriter). Error text, empty on success.
QString makeXlsx(const QString &file);
// The same as Excel 97-2003 (python3-xlwt); the text starts with "SKIP:" without xlwt.
QString makeXls(const QString &file);
// A folder with "goods.dbf" (code page GBK by "LDID/122"; fields MC C, SL N 10.2, JS N 5,
// RQ D, ZT L, and with `memo` a memo field BZ) holding the rows and one deleted row "已删除".
QString makeDbfFolder(const QString &folder, bool memo = false);
// A workbook of one sheet "商品" whose worksheet part is `sheetXml` as given (libzip). Error
// text, empty on success.
QString makeXlsxWithSheet(const QString &file, const QByteArray &sheetXml);
// Rewrites the unpacked size that the zip file declares for an entry (in its local header and
// in the central directory), as a crafted archive would. Error text, empty on success.
QString setDeclaredSize(const QString &zipFile, const QString &entry, quint32 size);
// A folder with "goods.db" (Paradox, code page 936; fields 名称 A20, 数量 N, 件数 I, 日期 D,
// 在售 L).
QString makeParadoxFolder(const QString &folder);
// A folder with "kinds.db" (Paradox): one field of each kind the .db file itself holds, named
// as paradoxKinds() lists them (the last, TAIL, is text). Row r leaves field r blank and fills
// every other field; the last row holds each kind's zero (0, false, six zero bytes, midnight,
// 1 January of the year 1) in every field.
QString makeParadoxKinds(const QString &folder);
QStringList paradoxKinds();

} // namespace PlainDbFixtures
