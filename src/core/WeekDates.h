#pragma once

#include <QDate>
#include <QString>

// Weeks run Monday to Sunday; week 1 of a year runs from 1 January to the first Sunday (a single
// day when 1 January is a Sunday), so the last week may end in January of the next year. A week
// before 1 or after the year's last week throws ConversionError.
void GetWeekRange(int year, int week, QDate &firstDay, QDate &lastDay);

// An SQL condition true for dates whose month and day fall on the day, whatever their year:
// "(month(col) =m and day(col)=d)". On 28 February of a common year 29 February comes up too,
// as a second term joined by " or " (the whole condition in parentheses then).
QString AnniversaryDayCondition(const QString &dateColumn, const QDate &day);

// An SQL condition true for dates whose month and day fall in the week offset weeks from the
// current one (0 this week, 1 next week), whatever their year: birthdays and anniversaries.
// Seven terms "(month(col) =m and day(col)=d)" joined by " or ", for Monday .. Sunday.
QString BuildAnniversaryCondition(const QString &dateColumn, int weekOffset);
