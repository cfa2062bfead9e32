#include "stock/QuickPeriodGroup.h"
#include "platform/text/Clock.h"

#include <QAbstractButton>
#include <QDateEdit>
#include <QRadioButton>
#include <QTest>

class TestQuickPeriodGroup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { Clock::reset(); }

    void choicesAndClicks();
    void tickFollowsDates_data();
    void tickFollowsDates();
    void everyClickTicksItsChoice();
};

void TestQuickPeriodGroup::choicesAndClicks()
{
    Clock::set(QDateTime(QDate(2027, 1, 15), QTime(10, 0)));
    QuickPeriodGroup group;
    const auto buttons = group.findChildren<QRadioButton *>();
    QStringList texts;
    for (const QRadioButton *b : buttons)
        texts << b->text();
    QCOMPARE(texts, QStringList({"今日", "昨天", "前天", "本周", "上周", "本月", "上月",
                                 "最近一月"}));
    QCOMPARE(group.itemIndex(), 0);

    QDateEdit from(QDate(2020, 1, 1));
    QDateEdit to(QDate(2020, 1, 1));
    QList<QPair<QDate, QDate>> runs;   // the dates each query saw
    group.bindPickers(&from, &to, [&] { runs.append({from.date(), to.date()}); });

    buttons.at(6)->click();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.at(0), qMakePair(QDate(2026, 12, 1), QDate(2026, 12, 31)));
    QCOMPARE(group.itemIndex(), 6);

    // Choosing again runs again; setting the choice from code runs nothing.
    buttons.at(6)->click();
    group.setItemIndex(0);
    group.setItemIndex(-1);
    QCOMPARE(runs.size(), 2);
    QCOMPARE(group.itemIndex(), -1);
}

// The ticked choice names the pickers' period, whoever set the dates: none for a period no
// choice has (the ledgers' seven days).
void TestQuickPeriodGroup::tickFollowsDates_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<int>("ticked");
    QTest::newRow("seven days") << QDate(2027, 1, 8) << QDate(2027, 1, 15) << -1;
    QTest::newRow("today") << QDate(2027, 1, 15) << QDate(2027, 1, 15) << 0;
    QTest::newRow("yesterday") << QDate(2027, 1, 14) << QDate(2027, 1, 14) << 1;
    QTest::newRow("this month") << QDate(2027, 1, 1) << QDate(2027, 1, 31) << 5;
    QTest::newRow("last month") << QDate(2026, 12, 1) << QDate(2026, 12, 31) << 6;
    QTest::newRow("other year") << QDate(2020, 1, 1) << QDate(2020, 1, 31) << -1;
}

void TestQuickPeriodGroup::tickFollowsDates()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(int, ticked);
    Clock::set(QDateTime(QDate(2027, 1, 15), QTime(10, 0)));

    // Dates set before binding (as a window opens) and dates typed afterwards.
    QuickPeriodGroup opened;
    QDateEdit f1(from), t1(to);
    opened.bindPickers(&f1, &t1, {});
    QCOMPARE(opened.itemIndex(), ticked);

    QuickPeriodGroup typed;
    QDateEdit f2(QDate(2027, 1, 15)), t2(QDate(2027, 1, 15));
    int runs = 0;
    typed.bindPickers(&f2, &t2, [&] { ++runs; });
    QCOMPARE(typed.itemIndex(), 0);
    f2.setDate(from);
    t2.setDate(to);
    QCOMPARE(typed.itemIndex(), ticked);
    QCOMPARE(runs, 0);   // following the dates runs no query
}

void TestQuickPeriodGroup::everyClickTicksItsChoice()
{
    // Each click moves the pickers one after the other: the half-set dates between the two
    // must not untick the choice. A Sunday, the last day of its "本周".
    Clock::set(QDateTime(QDate(2027, 1, 17), QTime(10, 0)));
    QuickPeriodGroup group;
    QDateEdit from(QDate(2027, 1, 17)), to(QDate(2027, 1, 17));
    group.bindPickers(&from, &to, {});
    const auto buttons = group.findChildren<QRadioButton *>();
    for (int i : {5, 7, 0, 3, 6, 1, 4, 2}) {
        buttons.at(i)->click();
        QCOMPARE(group.itemIndex(), i);
    }
}

QTEST_MAIN(TestQuickPeriodGroup)
#include "tst_quickperiodgroup.moc"
