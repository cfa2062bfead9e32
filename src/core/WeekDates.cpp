#include "core/WeekDates.h"

#include "platform/text/Clock.h"
#include "platform/text/ConversionError.h"

#include <QStringList>

void GetWeekRange(int year, int week, QDate &firstDay, QDate &lastDay)
{
    const QDate newYear(year, 1, 1);
    if (!newYear.isValid())
        throw ConversionError(QStringLiteral("%1 不是有效的年份").arg(year));
    const int d = newYear.dayOfWeek(); // Monday 1 .. Sunday 7
    const int start = week == 1 ? 1 : 7 * week - 5 - d;
    if (week < 1 || start > newYear.daysInYear())
        throw ConversionError(QStringLiteral("%1 年没有第 %2 周").arg(year).arg(week));
    const int end = week == 1 ? 8 - d : 7 * week + 1 - d;
    firstDay = newYear.addDays(start - 1);
    lastDay = newYear.addDays(end - 1);
}

namespace {

// The day's terms: its own, and 29 February's on 28 February of a common year.
QStringList anniversaryTerms(const QString &dateColumn, const QDate &day)
{
    const auto term = [&dateColumn](int month, int dayOfMonth) {
        return QStringLiteral("(month(%1) =%2 and day(%1)=%3)")
            .arg(dateColumn)
            .arg(month)
            .arg(dayOfMonth);
    };
    QStringList terms{term(day.month(), day.day())};
    // A 29 February anniversary comes up on 28 February of a common year.
    if (day.month() == 2 && day.day() == 28 && !QDate::isLeapYear(day.year()))
        terms << term(2, 29);
    return terms;
}

} // namespace

QString AnniversaryDayCondition(const QString &dateColumn, const QDate &day)
{
    const QStringList terms = anniversaryTerms(dateColumn, day);
    return terms.size() == 1 ? terms.first()
                             : u'(' + terms.join(QStringLiteral(" or ")) + u')';
}

QString BuildAnniversaryCondition(const QString &dateColumn, int weekOffset)
{
    // Monday of this week, moved by whole weeks: the right seven days whatever weekday
    // 1 January falls on, and across the year end.
    const QDate today = Clock::today();
    const QDate monday = today.addDays(1 - today.dayOfWeek() + 7 * qint64(weekOffset));
    QStringList terms;
    for (int i = 0; i < 7; ++i)
        terms << anniversaryTerms(dateColumn, monday.addDays(i));
    return terms.join(QStringLiteral(" or "));
}
