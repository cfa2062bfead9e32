/*
 * Checks how a numbered choice becomes a pair of dates, first and last day included, and how that
 * pair is put into two date-time pickers. The table rows hand their own day to QuickPeriod, so
 * they do not depend on the clock. The picker tests fix the clock first, because SetQuickPeriod
 * takes no day and counts from the clock's today.
 */
#include "core/QuickPeriod.h"
#include "platform/text/Clock.h"

#include <QDateTimeEdit>
#include <QTest>

class TestQuickPeriod : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt runs this after each test function and each data row, so a day fixed by one test cannot
    // leak into the next.
    void cleanup() { Clock::reset(); }

    void periods_data();
    void periods();
    void outsideTheChoices();
    void pickersKeepTheirTime();
};

void TestQuickPeriod::periods_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("index");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");

    const QDate wed(2026, 12, 9);   // a Wednesday
    QTest::newRow("today") << wed << 0 << wed << wed;
    QTest::newRow("yesterday") << wed << 1 << QDate(2026, 12, 8) << QDate(2026, 12, 8);
    QTest::newRow("day before") << wed << 2 << QDate(2026, 12, 7) << QDate(2026, 12, 7);
    // Weeks run Monday to Sunday: every day of the week 12-07 .. 12-13 has that week as "本周"
    // and the one before as "上周".
    const char *weekdays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                              "Saturday", "Sunday"};
    for (int i = 0; i < 7; ++i) {
        const QDate day(2026, 12, 7 + i);
        QTest::addRow("this week, %s", weekdays[i])
            << day << 3 << QDate(2026, 12, 7) << QDate(2026, 12, 13);
        QTest::addRow("last week, %s", weekdays[i])
            << day << 4 << QDate(2026, 11, 30) << QDate(2026, 12, 6);
    }
    QTest::newRow("this week across a year")
        << QDate(2026, 12, 31) << 3 << QDate(2026, 12, 28) << QDate(2027, 1, 3);
    QTest::newRow("last week across a year")
        << QDate(2027, 1, 6) << 4 << QDate(2026, 12, 28) << QDate(2027, 1, 3);
    QTest::newRow("this month, leap February")
        << QDate(2028, 2, 10) << 5 << QDate(2028, 2, 1) << QDate(2028, 2, 29);
    QTest::newRow("this month, December")
        << QDate(2026, 12, 31) << 5 << QDate(2026, 12, 1) << QDate(2026, 12, 31);
    // The 31st is the hard day for stepping back a month: the range must be the whole previous
    // month, here with a change of year.
    QTest::newRow("last month in January")
        << QDate(2027, 1, 31) << 6 << QDate(2026, 12, 1) << QDate(2026, 12, 31);
    QTest::newRow("last month in a leap March")
        << QDate(2028, 3, 31) << 6 << QDate(2028, 2, 1) << QDate(2028, 2, 29);
    // The recent month is today and the 30 days before it, not a calendar month: 31 March gives 1
    // March, while 1 March 2026 reaches back over the 28 days of February to 30 January.
    QTest::newRow("recent month on 31 March")
        << QDate(2026, 3, 31) << 7 << QDate(2026, 3, 1) << QDate(2026, 3, 31);
    QTest::newRow("recent month on 1 March")
        << QDate(2026, 3, 1) << 7 << QDate(2026, 1, 30) << QDate(2026, 3, 1);
}

void TestQuickPeriod::periods()
{
    QFETCH(QDate, today);
    QFETCH(int, index);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    const auto p = QuickPeriod(index, today);
    QVERIFY(p);
    QCOMPARE(p->first, from);
    QCOMPARE(p->second, to);
}

void TestQuickPeriod::outsideTheChoices()
{
    Clock::set(QDateTime(QDate(2026, 12, 9), QTime(10, 0)));
    QDateTimeEdit from(QDateTime(QDate(2020, 1, 1), QTime(8, 0)));
    QDateTimeEdit to(QDateTime(QDate(2020, 1, 2), QTime(8, 0)));
    // The table's choices run from 0 to 7, so these are the nearest indexes outside on either
    // side. They give no period, and both pickers must keep their dates.
    for (int index : {-1, 8}) {
        QVERIFY(!QuickPeriod(index, Clock::today()));
        SetQuickPeriod(index, &from, &to);
        QCOMPARE(from.date(), QDate(2020, 1, 1));
        QCOMPARE(to.date(), QDate(2020, 1, 2));
    }
}

void TestQuickPeriod::pickersKeepTheirTime()
{
    Clock::set(QDateTime(QDate(2027, 1, 15), QTime(10, 0)));
    QDateTimeEdit from(QDateTime(QDate(2020, 1, 1), QTime(8, 30)));
    QDateTimeEdit to(QDateTime(QDate(2020, 1, 2), QTime(17, 45)));
    // Choice 6 on 15 January 2027 is December 2026. The date part of each picker is replaced, and
    // 8:30 and 17:45 stay.
    SetQuickPeriod(6, &from, &to);
    QCOMPARE(from.dateTime(), QDateTime(QDate(2026, 12, 1), QTime(8, 30)));
    QCOMPARE(to.dateTime(), QDateTime(QDate(2026, 12, 31), QTime(17, 45)));
}

QTEST_MAIN(TestQuickPeriod)
#include "tst_quickperiod.moc"
