// Writes the rows of the lunar year table for the Gregorian years 1900..2100 from ICU's Chinese
// calendar, in the table's 9-digit form: the leap month (01..12, 13 for none), the lengths of
// months 1..12 as bits (2048 = month 1, set = 30 days), the leap month's length (0 none,
// 1 = 29, 2 = 30 days) and the days of the Gregorian year before the lunar new year.
//
// The table itself is written by reference_months.py, from the published calendar up to 1928
// and from ephemerides after it; this second, independent computation checks it. Both
// calendars run in Asia/Shanghai and every day is taken at noon. In a few years ICU is a day
// off the table where a new moon or a solar term falls close to midnight, Beijing time (and so
// places a leap month elsewhere, as in 1987); for those the table's row is written
// (kPublished) with a comment.
//
// With --check <file> it reads the rows committed in the file ("<row>", // <year>) and fails
// when a row of 1900..2100 outside kPublished differs from ICU's or is missing.
#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>

namespace {

constexpr int FirstYear = 1900;
constexpr int LastYear = 2100;

// Rows of the table where ICU 72 differs: up to 1928 the published calendar's (Debian's
// python3-lunardate), from 1929 the astronomical rule's (from 2012 on the published calendar
// has them too).
const std::map<int, std::string> kPublished = {
    {1917, "022778122"}, {1922, "052891127"}, {1953, "131242044"}, {1954, "132651033"},
    {1955, "031111223"}, {1987, "062804128"}, {1998, "052413127"},
    {2012, "042986122"}, {2018, "131323046"}, {2026, "132638047"}, {2027, "133366036"},
    {2029, "133411043"}, {2030, "131450033"}, {2057, "131706034"}, {2070, "131325041"},
};

struct Lunar {
    int month;   // 1..12
    bool leap;
    int day;
};

class Converter
{
public:
    Converter()
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::TimeZone *zone = icu::TimeZone::createTimeZone("Asia/Shanghai");
        m_greg.reset(new icu::GregorianCalendar(zone->clone(), status));
        m_chinese.reset(icu::Calendar::createInstance(
            zone, icu::Locale("zh_CN@calendar=chinese"), status));
        if (U_FAILURE(status)) {
            std::fprintf(stderr, "ICU: %s\n", u_errorName(status));
            std::exit(2);
        }
    }

    // The lunar date of the Gregorian day (month 1-based), taken at noon.
    Lunar at(int year, int month, int day)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_greg->clear();
        m_greg->set(year, month - 1, day, 12, 0, 0);
        const UDate when = m_greg->getTime(status);
        m_chinese->setTime(when, status);
        Lunar l{m_chinese->get(UCAL_MONTH, status) + 1,
                m_chinese->get(UCAL_IS_LEAP_MONTH, status) != 0,
                m_chinese->get(UCAL_DATE, status)};
        if (U_FAILURE(status)) {
            std::fprintf(stderr, "ICU: %s\n", u_errorName(status));
            std::exit(2);
        }
        return l;
    }

private:
    std::unique_ptr<icu::Calendar> m_greg;
    std::unique_ptr<icu::Calendar> m_chinese;
};

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int monthDays(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leapYear(y) ? 29 : days[m - 1];
}

std::string rowFor(Converter &c, int year)
{
    // Walk day by day from 1 January of the year to the end of the next one.
    int y = year, m = 1, d = 1, dayOfYear = 1;
    int newYearOffset = -1;
    int leapMonth = 13, leapLength = 0, bits = 0;
    int currentMonth = 0, currentLength = 0;
    bool currentLeap = false;
    auto closeMonth = [&] {
        if (currentMonth == 0)
            return;
        if (currentLeap) {
            leapMonth = currentMonth;
            leapLength = currentLength == 30 ? 2 : 1;
        } else if (currentLength == 30) {
            bits |= 2048 >> (currentMonth - 1);
        }
    };
    while (y <= year + 1) {
        const Lunar l = c.at(y, m, d);
        if (l.day == 1) {
            if (newYearOffset < 0) {
                if (y == year && l.month == 1 && !l.leap)
                    newYearOffset = dayOfYear - 1;
            } else {
                closeMonth();
                if (l.month == 1 && !l.leap)
                    break;
            }
            if (newYearOffset >= 0) {
                currentMonth = l.month;
                currentLeap = l.leap;
                currentLength = 0;
            }
        }
        if (newYearOffset >= 0)
            ++currentLength;
        // next day
        ++dayOfYear;
        if (++d > monthDays(y, m)) {
            d = 1;
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
    }
    char row[16];
    std::snprintf(row, sizeof row, "%02d%04d%d%02d", leapMonth, bits, leapLength, newYearOffset);
    return row;
}

} // namespace

int main(int argc, char **argv)
{
    Converter c;
    if (argc == 3 && std::string(argv[1]) == "--check") {
        std::ifstream in(argv[2]);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 2;
        }
        std::map<int, std::string> committed;
        const std::regex line(R"re("(\d{9})",\s*//\s*(\d{4}))re");
        std::string text;
        while (std::getline(in, text)) {
            std::smatch m;
            if (std::regex_search(text, m, line))
                committed[std::stoi(m[2])] = m[1];
        }
        int faults = 0;
        for (int year = FirstYear; year <= LastYear; ++year) {
            const auto it = committed.find(year);
            if (it == committed.end()) {
                std::fprintf(stderr, "%d: no row\n", year);
                ++faults;
                continue;
            }
            const auto published = kPublished.find(year);
            const std::string want = published != kPublished.end() ? published->second
                                                                   : rowFor(c, year);
            if (it->second != want) {
                std::fprintf(stderr, "%d: committed %s, expected %s\n", year,
                             it->second.c_str(), want.c_str());
                ++faults;
            }
        }
        std::printf("%d rows checked, %d faults\n", LastYear - FirstYear + 1, faults);
        return faults == 0 ? 0 : 1;
    }
    for (int year = FirstYear; year <= LastYear; ++year) {
        const std::string icu = rowFor(c, year);
        const auto published = kPublished.find(year);
        if (published != kPublished.end())
            std::printf("    \"%s\", // %d  published calendar; ICU gives %s\n",
                        published->second.c_str(), year, icu.c_str());
        else
            std::printf("    \"%s\", // %d\n", icu.c_str(), year);
    }
    return 0;
}
