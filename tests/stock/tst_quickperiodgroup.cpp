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

QTEST_MAIN(TestQuickPeriodGroup)
#include "tst_quickperiodgroup.moc"
