/*
 * Turns a Gregorian date into a lunar one by counting days. LunarDateText checks the date and
 * calls LunarFromDate, which takes the day's number in its year, subtracts the days before the
 * lunar new year and walks the month lengths that LoadLunarYear decodes. An empty result at any
 * step becomes an empty string.
 */
#include "mainwin/Lunar.h"

bool IsGregorianLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::array<int, 12> MonthLengthsFromBits(int bits)
{
    std::array<int, 12> days{};
    // The tested bit moves down as m grows: 2049 (2048 + 1) gives 30 days to months 1 and 12 and
    // 29 to the others.
    for (int m = 0; m < 12; ++m)
        days[m] = (bits & (2048 >> m)) ? 30 : 29;
    return days;
}

std::optional<LunarYear> LoadLunarYear(int row)
{
    const int index = row + 1911 - LunarFirstYear;
    if (index < 0 || index >= LunarYearCount)
        return std::nullopt;
    const QString text = QString::fromLatin1(LunarYearTable[index]);
    LunarYear y;
    y.leapMonth = text.mid(0, 2).toInt();
    y.monthDays = MonthLengthsFromBits(text.mid(2, 4).toInt());
    const int leap = text.mid(6, 1).toInt();
    y.leapDays = leap == 0 ? 0 : 28 + leap;
    y.newYearOffset = text.mid(7, 2).toInt();
    return y;
}

std::optional<LunarDate> LunarFromDate(int yearOffset, int month, int day)
{
    if (month < 1 || month > 12)
        return std::nullopt;
    const std::optional<LunarYear> year = LoadLunarYear(yearOffset);
    if (!year)
        return std::nullopt;
    int n = day;
    for (int m = 1; m < month; ++m)
        n += m == 2 && IsGregorianLeapYear(yearOffset + 1911) ? 29 : GregorianMonthDays[m - 1];
    // k is the day within the lunar year: with 30 days before the new year, 31 January gives 31 -
    // 30 = 1, its first day.
    int k = n - year->newYearOffset;

    if (k <= 0) {
        // Before this lunar new year: walk the previous lunar year down from its last month.
        // Its leap month comes between months L + 1 and L, since it follows month L.
        const std::optional<LunarYear> prev = LoadLunarYear(yearOffset - 1);
        if (!prev)
            return std::nullopt;
        // Adding lengths until k turns positive finds the month: from -35, a month 12 of 30 days
        // gives -5 and a month 11 of 29 gives 24, so day 24 of month 11.
        for (int j = 12; j >= 1; --j) {
            if (j == prev->leapMonth) {
                k += prev->leapDays;
                if (k > 0)
                    return LunarDate{yearOffset - 1, -j, k};
            }
            k += prev->monthDays[j - 1];
            if (k > 0)
                return LunarDate{yearOffset - 1, j, k};
        }
        return std::nullopt;
    }

    const int leap = year->leapMonth;
    for (int j = 1; j <= 12; ++j) {
        const int len = year->monthDays[j - 1];
        if (k <= len)
            return LunarDate{yearOffset, j, k};
        k -= len;
        // With leap month 7, k = 38 at a 29-day month 7 leaves 9, returned as month -7, day 9. The
        // value 13 never equals j.
        if (j == leap) {
            if (k <= year->leapDays)
                return LunarDate{yearOffset, -j, k};
            k -= year->leapDays;
        }
    }
    return std::nullopt;
}

QString LunarDateText(const QDate &date)
{
    if (!date.isValid())
        return QString();
    const std::optional<LunarDate> l =
        LunarFromDate(date.year() - 1911, date.month(), date.day());
    if (!l)
        return QString();
    return QStringLiteral("阴历:%1年%2%3月%4日")
        .arg(l->yearOffset + 1911)
        .arg(l->month < 0 ? QStringLiteral("闰") : QString())
        .arg(qAbs(l->month))
        .arg(l->day);
}
