/*
 * Decides whether a number format shows a date or time, and turns a serial day count into a
 * date-time, a time text or the bare number. serialValue() builds on fromSerial() and expects its
 * caller to have checked the format first.
 */
#include "platform/office/SheetDates.h"

#include <cmath>

namespace PlainDb {

bool isDateFormat(const QString &code)
{
    bool quoted = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (quoted) {
            if (c == u'"')
                quoted = false;
            continue;
        }
        if (c == u'"') {
            quoted = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const int end = int(code.indexOf(u']', i));
            if (end < 0)
                break;
            // Skips the bracket whole, so "[Red]0" is no date, while "[h]:mm" is one through its
            // m.
            i = end;
        } else if (c == u';') {
            break;   // the first section decides
        } else {
            const QChar l = c.toLower();
            if (l == u'y' || l == u'm' || l == u'd' || l == u'h' || l == u's')
                return true;
        }
    }
    return false;
}

bool isBuiltInDate(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47)
        || (id >= 50 && id <= 58);
}

QDateTime fromSerial(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)
        return QDateTime();
    // Rounding to whole milliseconds before the split lets a time just short of midnight carry
    // into the next day. In the 1900 system 1.5 gives day 1 and 43200000 ms, noon on 1900-01-01.
    qint64 ms = qint64(std::llround(serial * 86400000.0));
    qint64 days = ms / 86400000;
    ms %= 86400000;
    QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    // Serials below 61 predate the 29 February 1900 that the 1900 system counts.
    if (!date1904 && days < 61)
        base = base.addDays(1);
    return QDateTime(base.addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

QVariant serialValue(double serial, bool date1904)
{
    const QDateTime dt = fromSerial(serial, date1904);
    if (!dt.isValid())
        return serial;
    if (serial < 1)
        return dt.time().toString(QStringLiteral("hh:mm:ss"));
    return dt;
}

} // namespace PlainDb
