/*
 * Turns the index of a period choice into a first and last day by date arithmetic on the day
 * handed in, and copies that pair into two date pickers.
 */
#include "core/QuickPeriod.h"

#include "platform/text/Clock.h"

#include <QDateTimeEdit>

std::optional<std::pair<QDate, QDate>> QuickPeriod(int index, const QDate &today)
{
    const QDate t = today;
    const int d = t.dayOfWeek();   // ISO: Monday 1 .. Sunday 7
    switch (index) {
    case 0:
        return std::pair(t, t);
    case 1:
        return std::pair(t.addDays(-1), t.addDays(-1));
    case 2:
        return std::pair(t.addDays(-2), t.addDays(-2));
    case 3:
        // On a Wednesday d is 3, so the week runs from t-2 to t+4; on a Sunday d is 7, giving t-6
        // to t.
        return std::pair(t.addDays(1 - d), t.addDays(7 - d));
    case 4: {
        const QDate from = t.addDays(1 - d - 7);
        return std::pair(from, from.addDays(6));
    }
    case 5: {
        const QDate from(t.year(), t.month(), 1);
        return std::pair(from, from.addDays(from.daysInMonth() - 1));
    }
    case 6: {
        // Stepping back from the first of the month crosses the year correctly: 15 January 2024
        // gives 1 to 31 December 2023.
        const QDate from = QDate(t.year(), t.month(), 1).addMonths(-1);
        return std::pair(from, from.addDays(from.daysInMonth() - 1));
    }
    case 7:
        return std::pair(t.addDays(-30), t);
    default:
        return std::nullopt;
    }
}

void SetQuickPeriod(int index, QDateTimeEdit *from, QDateTimeEdit *to)
{
    const auto period = QuickPeriod(index, Clock::today());
    if (!period)
        return;
    // setDate keeps each picker's time of day.
    if (from)
        from->setDate(period->first);
    if (to)
        to->setDate(period->second);
}
