#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// How a spreadsheet's numbers become dates: the number formats that show a date or time and
// the serial day count behind them, one rule for the .xls and the .xlsx reader.
namespace PlainDb {

// Whether a number format shows a date or time: its codes outside quotes, brackets and
// escapes hold y, m, d, h or s (and it is not elapsed time "[h]" alone, nor a pure number).
bool isDateFormat(const QString &code);
// Whether one of Excel's built-in number formats (by number) shows a date or time.
bool isBuiltInDate(int id);
// The date and time of a serial day count; invalid outside Excel's range.
QDateTime fromSerial(double serial, bool date1904);
// The value of a date-formatted number: a time of day (a serial below one day) as time text
// "hh:mm:ss", not a date-time on 1899-12-31; a date as QDateTime; the number itself when it
// names no date.
QVariant serialValue(double serial, bool date1904);

} // namespace PlainDb
