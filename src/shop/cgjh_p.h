#pragma once

// Helpers of the purchase windows (cgjh units); not for other units.

#include <QString>

#include <exception>

class DataSet;
class QPushButton;
class QWidget;

namespace Cgjh {

inline const QString MoneyMask = QStringLiteral("￥##,##,##,###0.00");

// A push button that never takes Enter as the dialog's default.
QPushButton *button(const QString &text, QWidget *parent, const QString &hint = QString());
// The user's text of an error thrown by the data layer or a routine.
QString errorText(const std::exception &e);
// Hands the selected line (spid, spmc, dj, sl) to the line dialog through the shop state;
// false without lines.
bool offerLine(const DataSet &lines);
// Asks, then deletes the selected line of the bill CurBillNo; true when it was deleted.
bool deleteLineAsked(const DataSet &lines);

} // namespace Cgjh
