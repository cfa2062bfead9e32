#pragma once

#include <QDate>
#include <QString>

#include <array>
#include <optional>

// The Chinese lunar date of a Gregorian date, from a table of lunar years. Pure functions: no
// decoded year is kept between calls.
//
// LunarYearTable has one 9-digit row per Gregorian year Y (1900..2100) at index
// Y - LunarFirstYear; a row's number Y - 1911 counts from 1 at 1912 (0 and below before it):
//   digits 1-2  the leap month of the lunar year that begins in Y, 01..12; 13 when none;
//   digits 3-6  the lengths of months 1..12 as the 12 low bits (2048 = month 1, 1 = month 12;
//               set: 30 days, clear: 29);
//   digit 7     the leap month's length: 0 none, 1 = 29 days, 2 = 30 days;
//   digits 8-9  the days of Y before the lunar new year.

inline constexpr int LunarFirstYear = 1900;
inline constexpr int LunarYearCount = 201;   // 1900..2100
extern const char *const LunarYearTable[LunarYearCount];

inline constexpr int GregorianMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool IsGregorianLeapYear(int year);

// Month lengths 1..12 (index 0 = month 1) from the row's bits.
std::array<int, 12> MonthLengthsFromBits(int bits);

struct LunarYear {
    std::array<int, 12> monthDays{};   // index 0 = month 1
    int leapMonth = 13;                // 13: none
    int leapDays = 0;                  // 0 when none
    int newYearOffset = 0;             // days of the Gregorian year before the new year
};
// One row of the table (row 1 = 1912, row -11 = 1900); empty outside the table.
std::optional<LunarYear> LoadLunarYear(int row);

struct LunarDate {
    int yearOffset = 0;   // the lunar year - 1911
    int month = 0;        // negative for the leap month
    int day = 0;
};
// The lunar date of the Gregorian date given as year - 1911, month and day; empty outside
// 31 January 1900 .. 31 December 2100.
std::optional<LunarDate> LunarFromDate(int yearOffset, int month, int day);

// "阴历:2006年闰7月9日" (with "年闰" for a leap month); empty outside the table.
QString LunarDateText(const QDate &date);
