#!/usr/bin/python3
"""Lunar months 1900..2100 as test data and as the rows of the program's table.

From 1929 on computed from ephemerides (Debian's python3-ephem), independently of ICU and of the
program's table: a month begins on the day (Beijing time, UTC+8) of a new moon; the month
holding the winter solstice is the eleventh; in a year of thirteen months between two such
months, the first month without a major solar term (the sun's longitude passing a multiple of
30 degrees) is the leap month and takes the number of the month before it.

Before 1929 the calendar was reckoned for Beijing's local mean time (UTC+7:45:40), and the
almanacs of those years did not follow the rule everywhere (taken in mean time it still moves a
month in 1906 and the leap month of 1922): the months up to 1928 are the published calendar's
(Debian's python3-lunardate), from lunar 1900 on, so that January and February 1901 have
their lunar dates. With --compare the rule in mean time is set beside them.

Writes one line per lunar month: "YYYY-MM-DD M" (the Gregorian day the month begins, then
the month number, negative for a leap month), through the first months of 2101; with --rows
the rows of src/mainwin/LunarTable.cpp instead, each lunar year read off those months. With
--compare it also checks the lines against python3-lunardate (1900..2099) and lists where they
differ.

    /usr/bin/python3 tools/lunar/reference_months.py > tests/mainwin/lunar-months.txt
    /usr/bin/python3 tools/lunar/reference_months.py --rows     (the table's rows)
"""
import datetime
import math
import sys

import ephem

BEIJING = datetime.timedelta(hours=8)
# Until 1929 the calendar was reckoned for Beijing's local mean time (116 deg 25 min east).
BEIJING_MEAN = datetime.timedelta(hours=7, minutes=45, seconds=40)
STANDARD_FROM = datetime.datetime(1929, 1, 1)


def beijing_day(when):
    utc = ephem.Date(when).datetime()
    return (utc + (BEIJING if utc >= STANDARD_FROM else BEIJING_MEAN)).date()


def sun_longitude(when):
    return math.degrees(ephem.Ecliptic(ephem.Sun(when), epoch=when).lon)


def term_after(when, degrees):
    """The moment after `when` the sun's apparent longitude reaches `degrees`."""
    start = ephem.Date(when)
    # The sun moves about a degree a day: step a day at a time, then halve the bracket.
    def past(t):
        return (sun_longitude(t) - degrees + 180.0) % 360.0 - 180.0 >= 0
    lo = start
    hi = ephem.Date(lo + 1)
    while not past(hi) or past(lo):
        lo, hi = hi, ephem.Date(hi + 1)
    for _ in range(50):
        mid = ephem.Date((lo + hi) / 2)
        if past(mid):
            hi = mid
        else:
            lo = mid
    return ephem.Date(hi)


def new_moons(first, last):
    out = []
    t = ephem.previous_new_moon(first)
    while t <= last:
        out.append(beijing_day(t))
        t = ephem.next_new_moon(ephem.Date(t + 1))
    out.append(beijing_day(t))
    return out


def major_terms(first, last):
    days = set()
    t = ephem.Date(first)
    k = int(sun_longitude(t) // 30) + 1
    while t <= last:
        t = term_after(ephem.Date(t + 1), (k % 12) * 30.0)
        days.add(beijing_day(t))
        k += 1
    return days


def solstice_day(year):
    return beijing_day(ephem.next_solstice(ephem.Date('%d/12/1' % year)))


def months(first_year, last_year):
    starts = new_moons(ephem.Date('%d/10/1' % (first_year - 1)),
                       ephem.Date('%d/3/1' % (last_year + 1)))
    terms = major_terms(ephem.Date('%d/10/1' % (first_year - 1)),
                        ephem.Date('%d/3/1' % (last_year + 1)))
    result = []   # (start, number)
    for year in range(first_year - 1, last_year + 1):
        a = solstice_day(year)
        b = solstice_day(year + 1)
        # Index of the month holding each solstice.
        ia = max(i for i, s in enumerate(starts) if s <= a)
        ib = max(i for i, s in enumerate(starts) if s <= b)
        leap_at = None
        if ib - ia == 13:
            for i in range(ia + 1, ib):
                end = starts[i + 1]
                if not any(starts[i] <= d < end for d in terms):
                    leap_at = i
                    break
        number = 11
        for i in range(ia, ib):
            if i == leap_at:
                result.append((starts[i], -((number + 10) % 12 + 1)))
                continue
            result.append((starts[i], number))
            number = number % 12 + 1
    seen = set()
    out = []
    for start, number in result:
        if start not in seen:
            seen.add(start)
            out.append((start, number))
    return out


def published_months(first, last):
    """(start, number) of the months of the published calendar beginning first..last."""
    import lunardate
    out = []
    day = first
    while day <= last:
        l = lunardate.LunarDate.fromSolarDate(day.year, day.month, day.day)
        if l.day == 1:
            out.append((day, -l.month if l.isLeapMonth else l.month))
        day += datetime.timedelta(days=1)
    return out


def compare(lines):
    import lunardate
    faults = 0
    for start, number in lines:
        if not (1901 <= start.year <= 2099):
            continue
        try:
            l = lunardate.LunarDate.fromSolarDate(start.year, start.month, start.day)
        except ValueError:
            continue
        want = -l.month if l.isLeapMonth else l.month
        if l.day != 1 or want != number:
            faults += 1
            sys.stderr.write('%s %d: lunardate %d-%d%s\n' % (
                start, number, l.month, l.day, ' leap' if l.isLeapMonth else ''))
    sys.stderr.write('%d months differ from lunardate\n' % faults)


def table_rows(lines):
    """The program's 9-digit row of each lunar year beginning 1901..2100 (see Lunar.h)."""
    rows = {}
    for i, (start, number) in enumerate(lines):
        if number != 1 or not 1900 <= start.year <= 2100:
            continue
        leap, bits, leap_length = 13, 0, 0
        j = i
        while True:
            length = (lines[j + 1][0] - lines[j][0]).days
            month = lines[j][1]
            if month < 0:
                leap, leap_length = -month, 1 if length == 29 else 2
            elif length == 30:
                bits |= 2048 >> (month - 1)
            j += 1
            if lines[j][1] == 1:
                break
        offset = (start - datetime.date(start.year, 1, 1)).days
        rows[start.year] = '%02d%04d%d%02d' % (leap, bits, leap_length, offset)
    return rows


def main():
    # Through the first month of 2101: the months of lunar 2100 end there.
    standard = datetime.date(1929, 1, 1)
    rule = months(1901, 2101)
    lines = published_months(datetime.date(1900, 1, 1), standard - datetime.timedelta(days=1))
    lines += [(s, n) for s, n in rule if standard <= s <= datetime.date(2101, 2, 28)]
    if '--compare' in sys.argv:
        compare(lines)
        for s, n in rule:
            if s < standard and (s, n) not in lines:
                sys.stderr.write('%s %d: the rule in mean time\n' % (s, n))
    if '--rows' in sys.argv:
        for year, row in sorted(table_rows(lines).items()):
            print('    "%s", // %d' % (row, year))
        return
    for start, number in lines:
        print('%s %d' % (start.isoformat(), number))


if __name__ == '__main__':
    main()
