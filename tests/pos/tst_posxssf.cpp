#include "pos/posxssf.h"

#include "pos/PosState.h"
#include "shop/Globalsjxc.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

Currency yuan(const char *s) { return Currency::fromString(QString::fromLatin1(s)); }

template <typename T> T *child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

void type(QWidget &d, const char *box, const QString &text)
{
    auto *e = child<QLineEdit>(d, box);
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, text);
}

} // namespace

class TestPosPayment : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cashWithChange();
    void combined();
    void cardChoices_data();
    void cardChoices();
    void leaving();
};

void TestPosPayment::cashWithChange()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    PayDueText = QStringLiteral("34.4");
    Tfrmposxssf d;
    QCOMPARE(d.windowTitle(), QStringLiteral("零售收费"));
    QCOMPARE(child<QLabel>(d, "lblKind")->text(), QStringLiteral("现金支付"));
    QVERIFY(!child<QRadioButton>(d, "rbKind2")->isEnabled());   // no member, no card
    QVERIFY(!child<QLineEdit>(d, "edtCard")->isEnabled());
    d.resize(520, 330);
    d.grab().save(screenshotPath("posxssf_single.png"));

    // A box holding no number shows no change and pays nothing.
    type(d, "edtPaid", QString());
    QCOMPARE(child<QLabel>(d, "lblChange")->text(), QString());
    env.msgs().expect(QStringLiteral("实收金额小于应收金额,相差：34.40元"));
    d.btnOKClick();
    QVERIFY(!d.onResultPage());
    type(d, "edtPaid", QStringLiteral("30"));
    QCOMPARE(child<QLabel>(d, "lblChange")->text(), QStringLiteral("￥-4.40"));
    env.msgs().expect(QStringLiteral("实收金额小于应收金额,相差：4.40元"));
    d.btnOKClick();
    QVERIFY(!d.onResultPage());

    // More digits than money holds: the box is named, not read as nothing paid.
    type(d, "edtPaid", QStringLiteral("1234567890123456"));
    env.msgs().expect(QStringLiteral("实收金额不是有效的金额，请重新输入。"));
    d.btnOKClick();
    QVERIFY(!d.onResultPage());
    QVERIFY(env.msgs().pending().isEmpty());
    type(d, "edtPaid", QStringLiteral("5a0"));   // letters never get in
    QCOMPARE(child<QLineEdit>(d, "edtPaid")->text(), QStringLiteral("50"));
    QCOMPARE(child<QLabel>(d, "lblChange")->text(), QStringLiteral("￥15.60"));
    d.btnOKClick();
    QVERIFY(d.onResultPage());
    QCOMPARE(child<QLabel>(d, "resChange")->text(), QStringLiteral("￥15.60"));
    QCOMPARE(PayKind, int(PayCash));
    QCOMPARE(PayAmounts.cash, yuan("34.4"));
    QCOMPARE(LastPosPayment->KindText, QStringLiteral("现金"));
    QCOMPARE(LastPosPayment->AmountPaid, yuan("50"));
    QCOMPARE(LastPosPayment->Change, yuan("15.6"));
    d.grab().save(screenshotPath("posxssf_result.png"));
    QTest::keyClick(&d, Qt::Key_Return);
    QCOMPARE(d.result(), int(QDialog::Accepted));
}

void TestPosPayment::combined()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    CurMemberId = TestShop::Member;   // 100 on the card
    PayDueText = QStringLiteral("34.4");
    Tfrmposxssf d;
    child<QRadioButton>(d, "rbKind5")->click();
    QCOMPARE(child<QLabel>(d, "lblKind")->text(), QStringLiteral("联合结账支付"));
    QVERIFY(child<QLineEdit>(d, "edtCash")->isVisibleTo(&d));
    QVERIFY(!child<QLineEdit>(d, "edtPaid")->isVisibleTo(&d));
    d.resize(520, 380);
    d.grab().save(screenshotPath("posxssf_combined.png"));

    // The parts never add up to more than the due.
    type(d, "edtCash", QStringLiteral("40"));
    QCOMPARE(child<QLineEdit>(d, "edtCash")->text(), QStringLiteral("34.40"));
    type(d, "edtCash", QStringLiteral("4.4"));
    type(d, "edtCard", QStringLiteral("20"));
    env.msgs().expect(QStringLiteral("实收金额小于应收金额,相差：10.00元"));
    d.btnOKClick();
    QVERIFY(!d.onResultPage());
    // Typed key by key the part is held to the due; pasted at once it can hold anything.
    child<QLineEdit>(d, "edtCredit")->setText(QStringLiteral("12345678901234567"));
    env.msgs().expect(QStringLiteral("信用卡支付不是有效的金额，请重新输入。"));
    d.btnOKClick();
    QVERIFY(!d.onResultPage());
    type(d, "edtCredit", QStringLiteral("0"));
    type(d, "edtCard", QStringLiteral("30"));
    d.btnOKClick();
    QVERIFY(d.onResultPage());
    QCOMPARE(PayKind, int(PayCombined));
    QCOMPARE(PayAmounts.cash, yuan("4.4"));
    QCOMPARE(PayAmounts.card, yuan("30"));
    QCOMPARE(PayAmounts.credit, Currency());
    QCOMPARE(CardAmount, yuan("30"));
    QCOMPARE(LastPosPayment->AmountPaid, yuan("34.4"));
    QCOMPARE(LastPosPayment->Change, Currency());

    // Parts that add up exactly pass: 0.1 + 0.2 is 0.3.
    PayDueText = QStringLiteral("0.3");
    Tfrmposxssf small;
    child<QRadioButton>(small, "rbKind5")->click();
    type(small, "edtCash", QStringLiteral("0.1"));
    type(small, "edtCredit", QStringLiteral("0.2"));
    small.btnOKClick();
    QVERIFY(small.onResultPage());
}

void TestPosPayment::cardChoices_data()
{
    QTest::addColumn<QString>("balance");
    QTest::addColumn<bool>("card");
    QTest::addColumn<bool>("cardPart");
    QTest::addColumn<QString>("shown");   // the balance as the box and the message give it
    QTest::newRow("balance the due") << "34.4" << true << true << "34.40";
    QTest::newRow("a fen short") << "34.39" << false << true << "34.39";
    QTest::newRow("empty card") << "0" << false << false << "0.00";
}

void TestPosPayment::cardChoices()
{
    QFETCH(QString, balance);
    QFETCH(bool, card);
    QFETCH(bool, cardPart);
    QFETCH(QString, shown);
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    QVERIFY(TestDb::exec("update hygl set knje=?", {balance.toDouble()}));
    CurMemberId = TestShop::Member;
    PayDueText = QStringLiteral("34.4");
    Tfrmposxssf d;
    QCOMPARE(child<QRadioButton>(d, "rbKind2")->isEnabled(), card);
    QCOMPARE(child<QLineEdit>(d, "edtCard")->isEnabled(), cardPart);
    if (!cardPart)
        return;
    // More than the card holds: the balance, with a word.
    child<QRadioButton>(d, "rbKind5")->click();
    env.msgs().expect(QStringLiteral("储值卡内余额：￥") + shown);
    type(d, "edtCard", QStringLiteral("35"));
    QCOMPARE(child<QLineEdit>(d, "edtCard")->text(), shown);
}

void TestPosPayment::leaving()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    PayDueText = QStringLiteral("10");
    Tfrmposxssf d;
    d.show();
    QApplication::setActiveWindow(&d);
    QVERIFY(QTest::qWaitForWindowActive(&d));
    QVERIFY(child<QCheckBox>(d, "chkPrint")->isChecked());
    QTest::keyClick(&d, Qt::Key_F4);
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QVERIFY(!d.isVisible());
    QVERIFY(!LastPosPayment);
}

QTEST_MAIN(TestPosPayment)
#include "tst_posxssf.moc"
