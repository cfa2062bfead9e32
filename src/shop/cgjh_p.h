#pragma once

// Helpers of the purchase windows (cgjh units); not for other units.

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
// The user's text of an error thrown by the data layer or a routine.
QString errorText(const std::exception &e);
// Offers the selected line (spid, spmc, dj, sl) in the target; false without lines.
bool offerLine(const DataSet &lines, BillLineTarget &line);
// Asks, then deletes the selected line of the bill; true when it was deleted.
bool deleteLineAsked(const DataSet &lines, const QString &billNo);

} // namespace Cgjh
