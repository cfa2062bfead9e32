// Gregorian to lunar dates over the table 1912..2100.
#include "mainwin/Lunar.h"

#include <QTest>

class TestLunar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void conversions_data();
    void conversions();
    void table();
};

void TestLunar::conversions_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("year");   // 0: no lunar date
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("text");
    QTest::newRow("leap day 2000") << QDate(2000, 2, 29) << 2000 << 1 << 25 << "阴历:2000年1月25日";
    QTest::newRow("1999 after it") << QDate(1999, 3, 1) << 1999 << 1 << 14 << "阴历:1999年1月14日";
    QTest::newRow("before the new year") << QDate(1990, 1, 1) << 1989 << 12 << 5 << "";
    QTest::newRow("new year 2011") << QDate(2011, 2, 3) << 2011 << 1 << 1 << "";
    QTest::newRow("first day") << QDate(1912, 2, 18) << 1912 << 1 << 1 << "";
    QTest::newRow("leap seventh") << QDate(2006, 9, 1) << 2006 << -7 << 9 << "阴历:2006年闰7月9日";
    QTest::newRow("after the leap") << QDate(2006, 9, 22) << 2006 << 8 << 1 << "";
    QTest::newRow("before the table") << QDate(1912, 1, 1) << 0 << 0 << 0 << "";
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
    QTest::newRow("last day") << QDate(2100, 12, 31) << 2100 << 12 << 1 << "";
}

void TestLunar::conversions()
{
    QFETCH(QDate, date);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QString, text);
    const auto l = LunarFromDate(date.year() - 1911, date.month(), date.day());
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
    QCOMPARE(LunarYearCount, 189);
    QCOMPARE(QString::fromLatin1(LunarYearTable[1912 - 1912]), QStringLiteral("132637048"));
    QCOMPARE(QString::fromLatin1(LunarYearTable[1914 - 1912]), QStringLiteral("053365225"));
    QCOMPARE(QString::fromLatin1(LunarYearTable[1984 - 1912]), QStringLiteral("102855132"));
    QCOMPARE(QString::fromLatin1(LunarYearTable[2011 - 1912]), QStringLiteral("132890033"));
    QCOMPARE(QString::fromLatin1(LunarYearTable[2033 - 1912]), QStringLiteral("111199130"));
    const auto y1914 = LoadLunarYear(1914 - 1911);
    QVERIFY(y1914);
    QCOMPARE(y1914->leapMonth, 5);
    QCOMPARE(y1914->leapDays, 30);
    QCOMPARE(y1914->newYearOffset, 25);
    QCOMPARE(MonthLengthsFromBits(2048 | 1).front(), 30);
    QCOMPARE(MonthLengthsFromBits(2048 | 1).at(1), 29);
    QCOMPARE(MonthLengthsFromBits(2048 | 1).back(), 30);
    QVERIFY(!LoadLunarYear(0));
    QVERIFY(!LoadLunarYear(190));
    QVERIFY(IsGregorianLeapYear(2000) && !IsGregorianLeapYear(1900) && IsGregorianLeapYear(2024));
}

QTEST_GUILESS_MAIN(TestLunar)
#include "tst_lunar.moc"
