#include "core/QuickPeriod.h"
#include "platform/text/Clock.h"

#include <QDateTimeEdit>
#include <QTest>

class TestQuickPeriod : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
    QTest::newRow("this week, Wednesday") << wed << 3 << QDate(2026, 12, 6) << QDate(2026, 12, 12);
    QTest::newRow("this week, Monday")
        << QDate(2026, 12, 7) << 3 << QDate(2026, 12, 6) << QDate(2026, 12, 12);
    QTest::newRow("this week, Saturday")
        << QDate(2026, 12, 12) << 3 << QDate(2026, 12, 6) << QDate(2026, 12, 12);
    // On a Sunday the week is the seven days that end yesterday.
    QTest::newRow("this week, Sunday")
        << QDate(2026, 12, 13) << 3 << QDate(2026, 12, 6) << QDate(2026, 12, 12);
    QTest::newRow("last week, Sunday")
        << QDate(2026, 12, 13) << 4 << QDate(2026, 11, 29) << QDate(2026, 12, 5);
    QTest::newRow("last week across a year")
        << QDate(2027, 1, 6) << 4 << QDate(2026, 12, 27) << QDate(2027, 1, 2);
    QTest::newRow("this month, leap February")
        << QDate(2028, 2, 10) << 5 << QDate(2028, 2, 1) << QDate(2028, 2, 29);
    QTest::newRow("this month, December")
        << QDate(2026, 12, 31) << 5 << QDate(2026, 12, 1) << QDate(2026, 12, 31);
    QTest::newRow("last month in January")
        << QDate(2027, 1, 31) << 6 << QDate(2026, 12, 1) << QDate(2026, 12, 31);
    QTest::newRow("last month in a leap March")
        << QDate(2028, 3, 31) << 6 << QDate(2028, 2, 1) << QDate(2028, 2, 29);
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
    SetQuickPeriod(6, &from, &to);
    QCOMPARE(from.dateTime(), QDateTime(QDate(2026, 12, 1), QTime(8, 30)));
    QCOMPARE(to.dateTime(), QDateTime(QDate(2026, 12, 31), QTime(17, 45)));
}

QTEST_MAIN(TestQuickPeriod)
#include "tst_quickperiod.moc"
