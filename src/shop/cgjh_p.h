#pragma once

// Helpers of the purchase windows (cgjh units); not for other units.

#include "platform/db/Connection.h"

#include <QString>

#include <exception>

class DataSet;
class QPushButton;
struct BillLineTarget;
class QWidget;

namespace Cgjh {

inline const QString MoneyMask = QStringLiteral("￥##,##,##,###0.00");

// A push button that never takes Enter as the dialog's default.
QPushButton *button(const QString &text, QWidget *parent, const QString &hint = QString());
// Offers the selected line (spid, spmc, dj, sl) in the target; false without lines.
bool offerLine(const DataSet &lines, BillLineTarget &line);
// Asks, then deletes the selected line of the bill; true when it was deleted.
bool deleteLineAsked(const DataSet &lines, const QString &billNo);

// ---- statements of the purchase windows (cgjh_lookup.cpp) ----

// The lines of the bill with the number :dh, as the bill window lists and prints them.
QString BillLinesSql();
// The lines of the bill with the number :dh, as the goods picker lists them.
QString PickerLinesSql();
// The goods in use, ordered by code; for a non-empty text only those whose code, name or
// initials contain it (parameters :p1, :p2 and :p3, each bound to ContainsPattern(text)).
QString GoodsSearchSql(const QString &text);

// The contacts of a supplier, trimmed; empty for an unknown one.
struct SupplierContacts {
    QString person;    // lxr
    QString phone;     // lxdh
    QString address;   // lxdz
};
SupplierContacts ReadSupplierContacts(int supplierId, Db::Connection &c = Db::shared());

} // namespace Cgjh
