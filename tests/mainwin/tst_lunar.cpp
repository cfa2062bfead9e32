// Gregorian to lunar dates over the table 1900..2100.
#include "mainwin/Lunar.h"

#include <QFile>
#include <QTest>

// Three levels of checking: picked dates, the raw table with its bounds, and a sweep over all
// covered days against an independent list.
class TestLunar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void conversions_data();
    void conversions();
    void table();
    void everyDayAgainstTheAstronomicalMonths();
};

// A negative month is a leap month, so -5 is the leap fifth. An empty text leaves the wording of
// that row unchecked, except where the year is 0: there the text itself has to be empty.
void TestLunar::conversions_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("year");   // 0: no lunar date
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("text");
    // Lunar 2000 starts on 5 February, so 29 February is day 29 - 5 + 1 = 25.
    QTest::newRow("leap day 2000") << QDate(2000, 2, 29) << 2000 << 1 << 25 << "阴历:2000年1月25日";
    QTest::newRow("1999 after it") << QDate(1999, 3, 1) << 1999 << 1 << 14 << "阴历:1999年1月14日";
    // Before the lunar new year the lunar year is one behind the Gregorian one.
    QTest::newRow("before the new year") << QDate(1990, 1, 1) << 1989 << 12 << 5 << "";
    QTest::newRow("new year 2011") << QDate(2011, 2, 3) << 2011 << 1 << 1 << "";
    QTest::newRow("1912") << QDate(1912, 2, 18) << 1912 << 1 << 1 << "";
    QTest::newRow("first day") << QDate(1901, 2, 19) << 1901 << 1 << 1
                               << "阴历:1901年1月1日";
    // Days the old table had a day off the new moon, or twice.
    QTest::newRow("1989 sixth month's end") << QDate(1989, 8, 1) << 1989 << 6 << 30 << "";
    QTest::newRow("1989 seventh month") << QDate(1989, 8, 2) << 1989 << 7 << 1 << "";
    // Before 1929 the almanacs were reckoned for Beijing's mean time: a new moon just before
    // midnight there begins its month a day earlier than in UTC+8.
    QTest::newRow("1916 new year") << QDate(1916, 2, 3) << 1916 << 1 << 1 << "";
    QTest::newRow("1916 eve") << QDate(1916, 2, 2) << 1915 << 12 << 29 << "";
    QTest::newRow("1914 tenth month") << QDate(1914, 11, 17) << 1914 << 10 << 1 << "";
    QTest::newRow("1920 tenth month") << QDate(1920, 11, 10) << 1920 << 10 << 1 << "";
    // ... but the published calendar keeps 1922's leap fifth month.
    QTest::newRow("1922 leap fifth") << QDate(1922, 6, 25) << 1922 << -5 << 1
                                     << "阴历:1922年闰5月1日";
    // The first days of 1901 belong to the lunar year before.
    QTest::newRow("1 January 1901") << QDate(1901, 1, 1) << 1900 << 11 << 11
                                    << "阴历:1900年11月11日";
    QTest::newRow("eve of 1901") << QDate(1901, 2, 18) << 1900 << 12 << 30 << "";
    // Day 9 on 1 September puts the start of the leap month on 24 August. The next row starts
    // month 8 on 22 September, so the leap month has 29 days.
    QTest::newRow("leap seventh") << QDate(2006, 9, 1) << 2006 << -7 << 9 << "阴历:2006年闰7月9日";
    QTest::newRow("after the leap") << QDate(2006, 9, 22) << 2006 << 8 << 1 << "";
    // Together with the next row this marks the lower bound: one day earlier there is no result,
    // on 31 January 1900 there is.
    QTest::newRow("before the table") << QDate(1900, 1, 30) << 0 << 0 << 0 << "";
    QTest::newRow("first new year") << QDate(1900, 1, 31) << 1900 << 1 << 1 << "";
    QTest::newRow("after the table") << QDate(2101, 1, 1) << 0 << 0 << 0 << "";
    QTest::newRow("published 2027") << QDate(2027, 2, 6) << 2027 << 1 << 1 << "";
    QTest::newRow("eve of 2027") << QDate(2027, 2, 5) << 2026 << 12 << 29 << "";
    QTest::newRow("published 2030") << QDate(2030, 2, 3) << 2030 << 1 << 1 << "";
    QTest::newRow("published 2012") << QDate(2012, 8, 23) << 2012 << 7 << 7 << "";
    QTest::newRow("published 2018") << QDate(2018, 11, 8) << 2018 << 10 << 1 << "";
    // Lunar 2033 has a leap eleventh month that reaches into January 2034.
    QTest::newRow("leap month in January") << QDate(2034, 1, 1) << 2033 << -11 << 11
                                           << "阴历:2033年闰11月11日";
    QTest::newRow("after it") << QDate(2034, 1, 20) << 2033 << 12 << 1 << "";
    // The last covered day is only the first of the twelfth month, so lunar 2100 runs on past the
    // range that can be asked for.
    QTest::newRow("last day") << QDate(2100, 12, 31) << 2100 << 12 << 1 << "";
}

void TestLunar::conversions()
{
    QFETCH(QDate, date);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QString, text);
    // Years are passed and returned as offsets from 1911: 2000 becomes 89, and 1900 becomes -11.
    const auto l = LunarFromDate(date.year() - 1911, date.month(), date.day());
    // Outside the table the result is empty, so this branch has to return before the fields are
    // read below.
    if (year == 0) {
        QVERIFY(!l);
        QCOMPARE(LunarDateText(date), QString());
        return;
    }
    QVERIFY(l);
    QCOMPARE(l->yearOffset + 1911, year);
    QCOMPARE(l->month, month);
    QCOMPARE(l->day, day);
    if (!text.isEmpty())
        QCOMPARE(LunarDateText(date), text);
}

void TestLunar::table()
{
    // Both ends count: 2100 - 1900 + 1 = 201.
    QCOMPARE(LunarYearCount, 201);
    auto row = [](int year) {
        // Row 0 is 1900 and row 200 is 2100; the lambda does not check the year it is given.
        return QString::fromLatin1(LunarYearTable[year - LunarFirstYear]);
    };
    QCOMPARE(row(1900), QStringLiteral("081213130"));
    QCOMPARE(row(1901), QStringLiteral("131198049"));
    // 1914, 1915 and 1920 as the published calendar has them.
    QCOMPARE(row(1914), QStringLiteral("053365225"));
    QCOMPARE(row(1915), QStringLiteral("132900044"));
    QCOMPARE(row(1920), QStringLiteral("131175050"));
    QCOMPARE(row(1912), QStringLiteral("132637048"));
    QCOMPARE(row(1984), QStringLiteral("102855132"));
    QCOMPARE(row(2011), QStringLiteral("132890033"));
    QCOMPARE(row(2033), QStringLiteral("111199130"));
    // The same year as one of the rows above, now in its decoded form; the offset passed is 3.
    const auto y1914 = LoadLunarYear(1914 - 1911);
    QVERIFY(y1914);
    QCOMPARE(y1914->leapMonth, 5);
    QCOMPARE(y1914->leapDays, 30);
    QCOMPARE(y1914->newYearOffset, 25);
    // Bits 11 and 0 are set. A set bit means a month of 30 days and a clear one 29, so both ends
    // are long and the second month is short.
    QCOMPARE(MonthLengthsFromBits(2048 | 1).front(), 30);
    QCOMPARE(MonthLengthsFromBits(2048 | 1).at(1), 29);
    QCOMPARE(MonthLengthsFromBits(2048 | 1).back(), 30);
    // The bounds as offsets: -11 is the first year accepted, -12 is too early, and 190 stands for
    // 2101, just past the end.
    QVERIFY(LoadLunarYear(1900 - 1911));
    QVERIFY(!LoadLunarYear(1899 - 1911));
    QVERIFY(!LoadLunarYear(190));
    // The century rule: 2000 divides by 400 and is a leap year, 1900 divides only by 100 and is
    // not.
    QVERIFY(IsGregorianLeapYear(2000) && !IsGregorianLeapYear(1900) && IsGregorianLeapYear(2024));
}

// Every day from the first lunar new year of the table to its end, against the months the
// published calendar (to 1928) and the astronomical rule give (tests/mainwin/lunar-months.txt,
// written by tools/lunar/reference_months.py: "yyyy-MM-dd month", the day a month begins).
void TestLunar::everyDayAgainstTheAstronomicalMonths()
{
    QFile file(qEnvironmentVariable("TIQ_SOURCE_DIR")
               + QStringLiteral("/tests/mainwin/lunar-months.txt"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    // The number is compared directly with the converter's month, so the list must give leap
    // months as negative numbers too.
    struct Month {
        QDate start;
        int number;
    };
    QList<Month> months;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        // Passes over lines that are not a pair, such as the empty piece after the last line
        // break.
        if (parts.size() != 2)
            continue;
        months.append({QDate::fromString(QString::fromLatin1(parts[0]), Qt::ISODate),
                       parts[1].toInt()});
        QVERIFY(months.last().start.isValid());
    }
    // Two hundred years of twelve months make 2400, so a list cut short fails here instead of
    // checking less.
    QVERIFY(months.size() > 2400);
    int checked = 0;
    int lunarYear = 0;
    QStringList faults;
    // A month ends where the next begins, so the last entry serves only as an end. The list has to
    // reach beyond December 2100 for the last days to be checked.
    for (int i = 0; i + 1 < months.size(); ++i) {
        const Month &m = months.at(i);
        // The lunar year takes the Gregorian year of its new year's day and keeps it into the
        // following January. A leap month is negative and cannot trigger the change.
        if (m.number == 1)
            lunarYear = m.start.year();
        if (lunarYear == 0)
            continue;   // before the first new year of the table
        const QDate end = months.at(i + 1).start;
        // The year limit cuts off the part of the last month that lies beyond the table.
        for (QDate d = m.start; d < end && d.year() <= 2100; d = d.addDays(1)) {
            const int day = int(m.start.daysTo(d)) + 1;
            const auto l = LunarFromDate(d.year() - 1911, d.month(), d.day());
            // The empty result is tested first, which keeps the field reads behind it valid. In
            // the message such a day shows as zeros.
            if (!l || l->yearOffset + 1911 != lunarYear || l->month != m.number
                || l->day != day) {
                // Faults are collected instead of stopping at the first, so one run shows how they
                // are spread. The final message gives the full count and the first 20.
                faults << QStringLiteral("%1: %2 %3-%4, the rule %5 %6-%7")
                              .arg(d.toString(Qt::ISODate))
                              .arg(l ? l->yearOffset + 1911 : 0)
                              .arg(l ? l->month : 0)
                              .arg(l ? l->day : 0)
                              .arg(lunarYear)
                              .arg(m.number)
                              .arg(day);
            }
            ++checked;
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(QString::number(faults.size())
                                          + QStringLiteral(" days: ")
                                          + faults.mid(0, 20).join(QStringLiteral("; "))));
    // 31 January 1900 .. 31 December 2100.
    QCOMPARE(checked, int(QDate(1900, 1, 31).daysTo(QDate(2100, 12, 31))) + 1);
}

// Date arithmetic needs no widgets, so the test runs without a display.
QTEST_GUILESS_MAIN(TestLunar)
#include "tst_lunar.moc"
