/*
 * Checks that a recorder can answer message boxes from a script and keep what each one showed, and
 * that the program's time can be set, held and released. Both clock tests work on state shared
 * through Clock's static calls, so they call resetSharedState to drop a set time. The recorder is
 * a local of each message test.
 */
#include "platform/text/Clock.h"
#include "platform/ui/Msg.h"
#include "support/TestSupport.h"

#include <QTest>

// The seams every later test leans on: scripted message answers and a fixed clock.
class TestMsgClock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scriptedAnswers();
    void unansweredMessagesCloseNegatively();
    void fixedClock();
    void heldClock();
};

void TestMsgClock::scriptedAnswers()
{
    MsgRecorder rec;
    rec.expect(QStringLiteral("退出"), Msg::Yes);
    rec.expect(QStringLiteral("成功"));
    Msg::info(QStringLiteral("商品采购进货登记成功!"));
    QVERIFY(Msg::confirm(QStringLiteral("您确认要退出吗?")));
    // The expectations were met in the reverse of the order they were added, so an answer is found
    // by text the message contains, not by its place in the queue.
    QVERIFY(rec.pending().isEmpty());
    QCOMPARE(rec.messages().size(), 2);
    const Msg::Record first = rec.messages().first();
    QCOMPARE(first.caption, QStringLiteral("系统提示"));
    QCOMPARE(first.icon, Msg::Icon::Information);
    QCOMPARE(first.buttons, Msg::Buttons(Msg::Ok));
    QCOMPARE(rec.messages().at(1).icon, Msg::Icon::Question);
    QCOMPARE(rec.messages().at(1).buttons, Msg::Buttons(Msg::Yes | Msg::No));
    QCOMPARE(rec.messages().at(1).defaultButton, Msg::NoButton);

    // A question taken only on purpose: Enter answers No.
    rec.expect(QStringLiteral("是否继续"), Msg::Yes);
    // The scripted Yes comes back although No is the default button; the default is only recorded.
    QVERIFY(Msg::confirmDefaultNo(QStringLiteral("实退金额大于应退金额，是否继续?")));
    rec.expect(QStringLiteral("是否继续"), Msg::No);
    QVERIFY(!Msg::confirmDefaultNo(QStringLiteral("实退金额大于应退金额，是否继续?")));
    const Msg::Record asked = rec.messages().last();
    QCOMPARE(asked.icon, Msg::Icon::Question);
    QCOMPARE(asked.buttons, Msg::Buttons(Msg::Yes | Msg::No));
    QCOMPARE(asked.defaultButton, Msg::No);
}

void TestMsgClock::unansweredMessagesCloseNegatively()
{
    MsgRecorder rec;
    rec.setStrict(false);
    // With no scripted answer, Cancel is taken before No; the next lines show No for Yes/No and Ok
    // when it stands alone.
    QCOMPARE(Msg::ask("?", Msg::Yes | Msg::No | Msg::Cancel), Msg::Cancel);
    QVERIFY(!Msg::confirm("?"));
    QCOMPARE(Prompt::messageBoxes().ask({"错误提示", "x", Msg::Icon::Error, Msg::Ok}), Msg::Ok);
    QCOMPARE(rec.messages().last().caption, QStringLiteral("错误提示"));
}

void TestMsgClock::fixedClock()
{
    const QDateTime moment(QDate(2005, 3, 9), QTime(10, 30, 0));
    Clock::set(moment);
    QCOMPARE(Clock::now(), moment);
    QCOMPARE(Clock::today(), QDate(2005, 3, 9));
    resetSharedState();
    QVERIFY(!Clock::isFixed());
    // The two clock reads happen at slightly different moments, hence the tolerance of under 5
    // seconds.
    QVERIFY(qAbs(Clock::now().secsTo(QDateTime::currentDateTime())) < 5);
}

// A held clock answers one moment until the outermost hold ends; a fixed clock still wins.
void TestMsgClock::heldClock()
{
    resetSharedState();
    QDateTime held;
    {
        Clock::Hold outer;
        held = Clock::now();
        {
            Clock::Hold inner;
            // Real time must move on here, or the comparison would pass without a hold.
            QTest::qSleep(20);
            QCOMPARE(Clock::now(), held);
        }
        QTest::qSleep(20);
        QCOMPARE(Clock::now(), held);   // the inner hold's end does not release it

        const QDateTime moment(QDate(2005, 3, 9), QTime(10, 30, 0));
        Clock::set(moment);
        QCOMPARE(Clock::now(), moment);
        Clock::reset();
        // Reset removes only the set moment; the outer hold still answers its original one.
        QCOMPARE(Clock::now(), held);
    }
    QTest::qSleep(20);
    QVERIFY(Clock::now() > held);
}

QTEST_GUILESS_MAIN(TestMsgClock)
#include "tst_msgclock.moc"
