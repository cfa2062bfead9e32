/*
 * Drives the payment dialog by typing into its boxes, and checks what it shows, refuses and
 * records. Input reaches the dialog through globals: PayDueText, and CurMemberId where a member is
 * paying, are set before the dialog is built. After an accepted payment the results are read from
 * PayKind, PayAmounts, CardAmount and LastPosPayment. Each test begins with a TestEnv and an
 * opened shop, since the dialog works against the shop's database. The last test runs a whole sale
 * from the till form on two databases and compares screen, stored bill, card balance and receipt.
 */
#include "pos/posxssf.h"

#include "core/Globals.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportPreview.h"
#include "platform/text/Clock.h"
#include "platform/ui/ModalRun.h"
#include "pos/PosState.h"
#include "pos/posxs.h"
#include "shop/Globalsjxc.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

Currency yuan(const char *s) { return Currency::fromString(QString::fromLatin1(s)); }

// Finds a control by its object name. A missing one ends the run through qFatal, so callers use
// the result without a null check.
template <typename T> T *child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// Replaces a box's text through key events, so whatever the dialog does on each key takes part,
// which setText would not show. Backspace after selecting all empties the box; an empty text
// therefore leaves it empty.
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
    void changeOnlyForCash_data();
    void changeOnlyForCash();
};

// One dialog goes through several refused amounts and then an accepted one, so each refusal must
// leave it on the payment page, ready for the next entry.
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
    // The message is announced before the click that raises it. The empty box counts as 0, so the
    // shortfall is the full 34.40.
    env.msgs().expect(QStringLiteral("实收金额小于应收金额,相差：34.40元"));
    d.btnOKClick();
    QVERIFY(!d.onResultPage());
    type(d, "edtPaid", QStringLiteral("30"));
    // 30 - 34.40 = -4.40: the label keeps the minus sign, while the message below gives the
    // shortfall as a positive 4.40.
    QCOMPARE(child<QLabel>(d, "lblChange")->text(), QStringLiteral("￥-4.40"));
    env.msgs().expect(QStringLiteral("实收金额小于应收金额,相差：4.40元"));
    d.btnOKClick();
    QVERIFY(!d.onResultPage());

    // More digits than money holds: the box is named, not read as nothing paid.
    type(d, "edtPaid", QStringLiteral("1234567890123456"));
    env.msgs().expect(QStringLiteral("实收金额不是有效的金额，请重新输入。"));
    d.btnOKClick();
    QVERIFY(!d.onResultPage());
    // Nothing left pending means that all three announced messages really appeared.
    QVERIFY(env.msgs().pending().isEmpty());
    type(d, "edtPaid", QStringLiteral("5a0"));   // letters never get in
    QCOMPARE(child<QLineEdit>(d, "edtPaid")->text(), QStringLiteral("50"));
    // The letter is dropped between the digits, leaving 50, and 50 - 34.40 = 15.60.
    QCOMPARE(child<QLabel>(d, "lblChange")->text(), QStringLiteral("￥15.60"));
    d.btnOKClick();
    QVERIFY(d.onResultPage());
    QCOMPARE(child<QLabel>(d, "resChange")->text(), QStringLiteral("￥15.60"));
    QCOMPARE(PayKind, int(PayCash));
    // The amount booked as cash is the due, 34.40, not the 50 handed over. The 50 and the 15.60
    // change are kept only in LastPosPayment.
    QCOMPARE(PayAmounts.cash, yuan("34.4"));
    QCOMPARE(LastPosPayment->KindText, QStringLiteral("现金"));
    QCOMPARE(LastPosPayment->AmountPaid, yuan("50"));
    QCOMPARE(LastPosPayment->Change, yuan("15.6"));
    d.grab().save(screenshotPath("posxssf_result.png"));
    // On the result page Return closes the dialog as accepted.
    QTest::keyClick(&d, Qt::Key_Return);
    QCOMPARE(d.result(), int(QDialog::Accepted));
}

// Splits one bill over several means of payment: the parts must reach the due exactly, and a part
// that is no valid amount is refused by the name of its box.
void TestPosPayment::combined()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    CurMemberId = TestShop::Member;   // 100 on the card
    PayDueText = QStringLiteral("34.4");
    Tfrmposxssf d;
    child<QRadioButton>(d, "rbKind5")->click();
    QCOMPARE(child<QLabel>(d, "lblKind")->text(), QStringLiteral("联合结账支付"));
    // The dialog is never shown in this test, so isVisible() would be false for every box.
    // isVisibleTo asks whether the box would appear once its dialog did.
    QVERIFY(child<QLineEdit>(d, "edtCash")->isVisibleTo(&d));
    QVERIFY(!child<QLineEdit>(d, "edtPaid")->isVisibleTo(&d));
    d.resize(520, 380);
    d.grab().save(screenshotPath("posxssf_combined.png"));

    // The parts never add up to more than the due.
    type(d, "edtCash", QStringLiteral("40"));
    // The part is cut back to the whole due while the other parts are still empty.
    QCOMPARE(child<QLineEdit>(d, "edtCash")->text(), QStringLiteral("34.40"));
    type(d, "edtCash", QStringLiteral("4.4"));
    type(d, "edtCard", QStringLiteral("20"));
    // 4.40 + 20 = 24.40, which is 10.00 short of 34.40.
    env.msgs().expect(QStringLiteral("实收金额小于应收金额,相差：10.00元"));
    d.btnOKClick();
    QVERIFY(!d.onResultPage());
    // Typed key by key the part is held to the due; pasted at once it can hold anything.
    child<QLineEdit>(d, "edtCredit")->setText(QStringLiteral("12345678901234567"));
    env.msgs().expect(QStringLiteral("信用卡支付不是有效的金额，请重新输入。"));
    d.btnOKClick();
    QVERIFY(!d.onResultPage());
    // The unusable credit amount has to go before the card part can fill the rest: 4.40 + 30 + 0 =
    // 34.40.
    type(d, "edtCredit", QStringLiteral("0"));
    type(d, "edtCard", QStringLiteral("30"));
    d.btnOKClick();
    QVERIFY(d.onResultPage());
    QCOMPARE(PayKind, int(PayCombined));
    QCOMPARE(PayAmounts.cash, yuan("4.4"));
    QCOMPARE(PayAmounts.card, yuan("30"));
    QCOMPARE(PayAmounts.credit, Currency());
    // The card's share is also published on its own in CardAmount, and has to agree with
    // PayAmounts.card.
    QCOMPARE(CardAmount, yuan("30"));
    QCOMPARE(LastPosPayment->AmountPaid, yuan("34.4"));
    QCOMPARE(LastPosPayment->Change, Currency());

    // Parts that add up exactly pass: 0.1 + 0.2 is 0.3.
    PayDueText = QStringLiteral("0.3");
    Tfrmposxssf small;
    // In binary floating point 0.1 + 0.2 comes out slightly above 0.3, so this passes only if the
    // parts are added as exact decimals.
    child<QRadioButton>(small, "rbKind5")->click();
    type(small, "edtCash", QStringLiteral("0.1"));
    type(small, "edtCredit", QStringLiteral("0.2"));
    small.btnOKClick();
    QVERIFY(small.onResultPage());
}

// The balances lie on either side of the 34.40 due. Paying all by card needs the full due on the
// card; a part by card needs only some balance, so 34.39 allows the part but not the whole, and 0
// allows neither.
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
    // The statement has no where clause and sets the balance of all members. It runs before the
    // dialog is built, so the dialog opens with this balance.
    QVERIFY(TestDb::exec("update hygl set knje=?", {balance.toDouble()}));
    CurMemberId = TestShop::Member;
    PayDueText = QStringLiteral("34.4");
    Tfrmposxssf d;
    QCOMPARE(child<QRadioButton>(d, "rbKind2")->isEnabled(), card);
    QCOMPARE(child<QLineEdit>(d, "edtCard")->isEnabled(), cardPart);
    // With an empty card the card box is disabled and there is nothing to type into.
    if (!cardPart)
        return;
    // More than the card holds: the balance, with a word.
    child<QRadioButton>(d, "rbKind5")->click();
    env.msgs().expect(QStringLiteral("储值卡内余额：￥") + shown);
    // 35 is above both the balance and the due. In the first row both are 34.40, and the balance
    // message is still the one expected.
    type(d, "edtCard", QStringLiteral("35"));
    QCOMPARE(child<QLineEdit>(d, "edtCard")->text(), shown);
}

// F4 gives the payment up: the dialog closes as rejected and no payment is left in LastPosPayment.
void TestPosPayment::leaving()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    PayDueText = QStringLiteral("10");
    Tfrmposxssf d;
    d.show();
    QApplication::setActiveWindow(&d);
    // Qt matches shortcuts only in the active window, so the key is sent after activation has been
    // confirmed.
    QVERIFY(QTest::qWaitForWindowActive(&d));
    QVERIFY(child<QCheckBox>(d, "chkPrint")->isChecked());
    QTest::keyClick(&d, Qt::Key_F4);
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QVERIFY(!d.isVisible());
    QVERIFY(!LastPosPayment);
}

// Builds ten rows, five kinds of payment on each of two databases. In booked the first figure is
// the bill's total and the other four must add up to it.
void TestPosPayment::changeOnlyForCash_data()
{
    QTest::addColumn<QString>("db");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("parts");      // typed into the combined boxes
    QTest::addColumn<QString>("change");         // 找零金额 on the payment page, if shown
    QTest::addColumn<QString>("paid");           // the result page
    QTest::addColumn<QString>("paidChange");
    QTest::addColumn<QStringList>("booked");     // lsxsd: sfje, xj, czk, xyk, djq
    QTest::addColumn<QString>("cardLeft");       // hygl.knje after the sale, 100 before
    for (const char *db : {"sqlite", "postgres"}) {
        // Starts a row with its database name and returns the row by reference, so the values
        // streamed after it fill the remaining columns in the order they were added.
        const auto row = [db](const char *kind) -> QTestData & {
            return QTest::addRow("%s, %s", db, kind) << QString::fromLatin1(db);
        };
        // 50 - 35 = 15 is change, and only 35 is booked as cash. The card is untouched and stays
        // at 100.
        row("cash") << int(PayCash) << QStringList() << "￥15.00" << "￥50.00" << "￥15.00"
                     << QStringList{"35", "35", "0", "0", "0"} << "100";
        row("card") << int(PayCard) << QStringList() << "￥0.00" << "￥35.00" << "￥0.00"
                     << QStringList{"35", "0", "35", "0", "0"} << "65";
        row("credit card") << int(PayCredit) << QStringList() << "￥0.00" << "￥35.00"
                            << "￥0.00" << QStringList{"35", "0", "0", "35", "0"} << "100";
        row("voucher") << int(PayVoucher) << QStringList() << "￥0.00" << "￥35.00" << "￥0.00"
                        << QStringList{"35", "0", "0", "0", "35"} << "100";
        // 5 + 20 + 6 + 4 = 35. The empty change text stands for a hidden label, and only the card
        // part leaves the card: 100 - 20 = 80.
        row("combined") << int(PayCombined) << QStringList{"5", "20", "6", "4"} << ""
                         << "￥35.00" << "￥0.00" << QStringList{"35", "5", "20", "6", "4"}
                         << "80";
    }
}

// A member's 35.00 bill at the till. The cashier types 50 into 实收金额 before and after
// choosing the kind and presses F5: only cash gives change; every other kind shows what is
// booked and printed, the amount due taken and no change.
void TestPosPayment::changeOnlyForCash()
{
    QFETCH(QString, db);
    QFETCH(int, kind);
    QFETCH(QStringList, parts);
    QFETCH(QString, change);
    QFETCH(QString, paid);
    QFETCH(QString, paidChange);
    QFETCH(QStringList, booked);
    QFETCH(QString, cardLeft);
    TestEnv env;
    TIQ_OPEN_SHOP(env, db);
    Clock::set(QDateTime(QDate(2026, 6, 10), QTime(9, 30)));
    CurUserName = QStringLiteral("admin");
    // QFile::copy does not create folders, so the report folder must exist before the receipt's
    // template is copied into it.
    QDir().mkpath(env.path(QStringLiteral("report")));
    QVERIFY(QFile::copy(qEnvironmentVariable("TIQ_SOURCE_DIR")
                            + QStringLiteral("/resources/report/poshy.rmf"),
                        env.path(QStringLiteral("report/poshy.rmf"))));
    QString receipt;
    // Takes the receipt as prepared and gathers the text of all its pages for the checks at the
    // end.
    Report::setPreviewSink([&](const Report::PreparedReport &r) {
        for (int p = 0; p < r.pageCount(); ++p)
            receipt += r.pageTexts(p).join(QLatin1Char(' '));
    });
    QString shownChange;
    QString shownPaid;
    QString result;
    // Plays the cashier when the sale opens the payment dialog, and hands the dialog's result back
    // to the sale. QVERIFY and QCOMPARE leave with a bare return, which a lambda returning int
    // cannot have, so what is seen is stored in the outer strings and compared later.
    Modal::setSink([&](QDialog &d) {
        d.show();
        QApplication::setActiveWindow(&d);
        if (!QTest::qWaitForWindowActive(&d))
            qWarning("the payment dialog did not become active");
        type(d, "edtPaid", QStringLiteral("50"));
        // The radio buttons are named by the number of their kind, so the value of kind selects
        // the button directly.
        QTest::mouseClick(child<QRadioButton>(d, qPrintable(QStringLiteral("rbKind%1")
                                                                 .arg(kind))),
                          Qt::LeftButton);
        // The combined kind has four boxes of its own, filled in the order cash, card, credit
        // card, voucher; the other kinds get 50 typed a second time.
        if (kind == PayCombined) {
            const char *boxes[4] = {"edtCash", "edtCard", "edtCredit", "edtVoucher"};
            for (int i = 0; i < 4; ++i)
                type(d, boxes[i], parts.at(i));
        } else {
            type(d, "edtPaid", QStringLiteral("50"));
        }
        // The payment page is read before F5, which moves on to the result page.
        shownPaid = child<QLineEdit>(d, "edtPaid")->text();
        auto *changeLabel = child<QLabel>(d, "lblChange");
        shownChange = changeLabel->isVisibleTo(&d) ? changeLabel->text() : QString();
        if (kind == PayCard && db == QLatin1String("sqlite"))
            d.grab().save(screenshotPath("posxssf_card.png"));
        QTest::keyClick(&d, Qt::Key_F5);
        if (kind == PayCard && db == QLatin1String("sqlite"))
            d.grab().save(screenshotPath("posxssf_card_result.png"));
        result = QStringLiteral("实收金额：") + child<QLabel>(d, "resPaid")->text()
                 + QStringLiteral(" 找零金额：") + child<QLabel>(d, "resChange")->text();
        QTest::keyClick(&d, Qt::Key_Return);
        d.hide();
        return d.result();
    });
    Tfrmposxs till;
    till.show();
    QApplication::setActiveWindow(&till);
    QVERIFY(QTest::qWaitForWindowActive(&till));
    till.FormActivate();
    CurMemberId = TestShop::Member;
    CurMemberCardNo = TestShop::MemberCard;
    auto *code = child<QLineEdit>(till, "Edit1");
    QTest::keyClicks(code, TestShop::MusicBox);
    QTest::keyClick(code, Qt::Key_Return);
    // The bill number is kept before paying, so the queries below look for this sale whatever the
    // till does with CurBillNo afterwards.
    const QString billNo = CurBillNo;
    // F9 starts the payment. The sinks run inside this call, so their strings are filled when it
    // returns.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
    // Both sinks refer to local variables of this function. They are removed before the
    // comparisons below, since a failing comparison returns at once.
    Modal::setSink(nullptr);
    Report::setPreviewSink(nullptr);

    QCOMPARE(shownChange, change);
    QCOMPARE(result, QStringLiteral("实收金额：") + paid + QStringLiteral(" 找零金额：")
                         + paidChange);
    // Only cash takes what is typed; the others hold the amount due.
    QCOMPARE(shownPaid, kind == PayCash ? QStringLiteral("50") : QStringLiteral("35.00"));
    // A column name cannot be a bound parameter, so it is put into the text from the literal list,
    // while the bill number is bound. Going through Currency gives both databases' values the same
    // text form.
    QStringList stored;
    for (const char *column : {"sfje", "xj", "czk", "xyk", "djq"}) {
        stored << Currency::fromVariant(TestDb::scalar(
                                            QStringLiteral("select %1 from lsxsd where id=?")
                                                .arg(QLatin1String(column)),
                                            {billNo}))
                      .toString();
    }
    QCOMPARE(stored, booked);
    QCOMPARE(Currency::fromVariant(TestDb::scalar("select knje from hygl where hykh=?",
                                                  {TestShop::MemberCard}))
                 .toString(),
             cardLeft);
    // The receipt prints what the screen showed.
    const QString plain = [](QString money) { return money.remove(QStringLiteral("￥")); }(paid);
    const QString plainChange =
        [](QString money) { return money.remove(QStringLiteral("￥")); }(paidChange);
    QVERIFY2(receipt.contains(QStringLiteral("实收:") + plain), qPrintable(receipt));
    QVERIFY2(receipt.contains(QStringLiteral("找零:") + plainChange), qPrintable(receipt));
}

// QTEST_MAIN supplies main() with the QApplication that widgets need. The moc file has to be
// included because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestPosPayment)
#include "tst_posxssf.moc"
