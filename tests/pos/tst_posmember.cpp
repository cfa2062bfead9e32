/*
 * Drives a real till window with keystrokes through its member card, hold, recall and delete
 * paths, then checks the shared globals, the widgets and the database rows against each other.
 * Each test runs on its own SQLite shop with the clock fixed by init(). Till installs a Modal sink
 * that passes a dialog to the next queued handler, so an answer has to be queued before the key
 * that opens the dialog. Message boxes are announced separately through m_env->msgs().expect(),
 * again before the action. CurBillNo, CurMemberId and HeldBillNo change as the till works, so a
 * test copies a bill number it needs later.
 */
#include "pos/gdlist.h"
#include "pos/hykh.h"
#include "pos/posxs.h"

#include "core/Globals.h"
#include "platform/db/DataSet.h"
#include "platform/text/Clock.h"
#include "platform/ui/ModalRun.h"
#include "pos/PosState.h"
#include "pos/posxs_held.h"
#include "pos/posxs_lines.h"
#include "shop/Globalsjxc.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <functional>

namespace {

// The dated cases hang on this day: an end date of 2026-06-09 counts as yesterday and 2026-06-10
// as today, and a held header is expected to carry it as its xsrq.
const QDateTime Now(QDate(2026, 6, 10), QTime(9, 30));
const QString Card = TestShop::MemberCard;

// Finds a widget by type and object name at any depth. A miss ends the whole program through
// qFatal, so callers use the result without a null check.
template <typename T> T *child(QObject &w, const char *name)
{
    T *c = w.findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

QVariant value(const QString &sql, const QVariantList &values = {})
{
    return TestDb::scalar(sql, values);
}

// The line of the goods on the current bill: dj, dzl, zje, zhje.
QList<double> line(const QString &spid, const QString &billNo = CurBillNo)
{
    // The default bill number is evaluated at each call, so line() follows the till to whatever
    // bill is current at that moment.
    QList<double> out;
    // One query per column, because a column name cannot be bound as a value. The order here fixes
    // the order of the result: tests take the rate as index 1, and 35 at rate 0.9 reads back as
    // {35, 0.9, 35, 31.5}.
    for (const char *f : {"dj", "dzl", "zje", "zhje"})
        out << value(QStringLiteral("select %1 from lsxssp where xsid=? and spid=?")
                         .arg(QString::fromLatin1(f)),
                     {billNo, spid})
                   .toDouble();
    return out;
}

// The card prompt as the cashier fills it: card, password, then a button ("ok", "cancel"
// or "close" for the window button).
struct PromptAnswer {
    QString card;
    QString password;
    QString button = QStringLiteral("ok");
};

// A till shown and active; each dialog it opens is answered by the next handler in line.
struct Till {
    // Used from the front, one handler per dialog. A handler left over would answer the wrong
    // dialog later, so queue exactly as many as the next key opens.
    QList<std::function<int(QDialog &)>> answers;
    // Titles of the dialogs opened so far, in order; an empty list proves that a key opened none.
    QStringList dialogs;
    Tfrmposxs w;
    Till()
    {
        // Stands in for the modal loop: the dialog is answered at once by code and its result
        // handed back to the till as if a user had closed it.
        Modal::setSink([this](QDialog &d) {
            dialogs << d.windowTitle();
            // A dialog nobody queued an answer for counts as dismissed, so the test goes on
            // instead of hanging.
            int result = QDialog::Rejected;
            if (!answers.isEmpty())
                result = answers.takeFirst()(d);
            d.hide();
            // scan() and key() type into the focused widget, so the till has to be the active
            // window again before the next keystroke.
            QApplication::setActiveWindow(&w);
            return result;
        });
        w.show();
        QApplication::setActiveWindow(&w);
        // Without an active window QApplication::focusWidget() is null, and the first scan() would
        // have nothing to type into.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.FormActivate();
    }
    // The sink holds a pointer to this object, so it is removed before the members go; a dialog
    // opened later must not reach a dead Till.
    ~Till() { Modal::setSink(nullptr); }
    // Types like a barcode scanner, the code and then Enter, into whatever has the focus. Unlike
    // key() it has no fallback, so some widget must be focused.
    void scan(const QString &code)
    {
        QWidget *f = QApplication::focusWidget();
        QTest::keyClicks(f, code);
        QTest::keyClick(f, Qt::Key_Return);
    }
    void key(Qt::Key k)
    {
        // With nothing focused the key goes to the window itself, which keeps the shortcut keys
        // working.
        QWidget *f = QApplication::focusWidget();
        QTest::keyClick(f ? f : &w, k);
    }
    void member(const PromptAnswer &a)
    {
        // Queued before Insert is pressed, since the sink takes its handler the moment the prompt
        // opens. Only the button named in the answer is used; the two text boxes are filled in
        // every case, "cancel" and "close" included.
        answers << [a](QDialog &d) {
            child<QLineEdit>(d, "edtCard")->setText(a.card);
            child<QLineEdit>(d, "edtPassword")->setText(a.password);
            if (a.button == QLatin1String("ok"))
                child<QPushButton>(d, "btnOK")->click();
            if (a.button == QLatin1String("cancel"))
                child<QPushButton>(d, "btnCancel")->click();
            if (a.button == QLatin1String("close"))
                d.reject();
            return d.result();
        };
        key(Qt::Key_Insert);
    }
    // The held-bills dialog answered by the handler.
    void recall(std::function<void(Tfrmgdlist &)> choose)
    {
        answers << [choose](QDialog &d) {
            // The cast to a reference throws if some other dialog opened, so a wrong dialog cannot
            // pass for the list of held bills.
            choose(dynamic_cast<Tfrmgdlist &>(d));
            return d.result();
        };
        // PageUp serves both ways: with lines on the bill it asks to hold them, on an empty bill
        // it opens the held bills. recall() therefore needs a till without lines.
        key(Qt::Key_PageUp);
    }
    // isVisible() is true only while the window around the panel is shown too, which the
    // constructor sees to.
    bool panelShown() { return child<QFrame>(w, "memberPanel")->isVisible(); }
    // Labels are numbered from 1: the third shows the card's class and the fifth its rate.
    QString memberLabel(int i)
    {
        return child<QLabel>(w, QStringLiteral("memberLabel%1").arg(i).toLatin1())->text();
    }
    QString customer() { return child<QLabel>(w, "StatusPanel3")->text(); }
    QComboBox *warehouse() { return child<QComboBox>(w, "ComboBox1"); }
};

// Confirms without selecting a row. That works because the dialog starts with its first bill
// chosen, as heldBillsDialog() checks through HeldBillNo.
void pickFirst(Tfrmgdlist &d) { d.BitBtn1Click(); }

} // namespace

class TestPosMember : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        const QString error = TestShop::open(*m_env, QStringLiteral("sqlite"));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        Clock::set(Now);
        // The user name ends up as czy in a held header, where holdAndRecallWithMember() looks for
        // it.
        CurUserName = QStringLiteral("admin");
        // The necklace (on offer: tj 99, hytj 88) gets stock so that it can be sold.
        QVERIFY(TestDb::exec("insert into kc (spid, ck, sl, cbj, xssl) values (?, 1, 3, 80, 0)",
                             {TestShop::Necklace}));
    }
    // Runs after failed tests as well. The test's own Till or prompt is a local and already
    // destroyed by then, so no window outlives the shop it works on.
    void cleanup()
    {
        m_env.reset();
        Clock::reset();
    }
    void memberRatesAndCancel();
    void cardChecks_data();
    void cardChecks();
    void disabledCardThenWindowButton();
    void scannedCardNumber();
    void memberOfDeletedClass();
    void holdAndRecallWithMember();
    void recallRefusesAChangedCard_data();
    void recallRefusesAChangedCard();
    void holdingAgainAndNothingHeld();
    void recallIntoItsOwnWarehouse();
    void heldBillsDialog();
    void deleteLineUnholds();
    void holdNeverRewritesABookedSale();

private:
    // Held by pointer so that init() can build a new shop for each test and each data row, and
    // cleanup() can drop it.
    std::unique_ptr<TestEnv> m_env;
};

// Puts three kinds of line on one bill, one at the plain price, one lowered by hand and one on
// offer, then sets and removes the member to see which of them follow.
void TestPosMember::memberRatesAndCancel()
{
    Till t;
    t.scan(TestShop::MusicBox);
    t.scan(TestShop::TeddyBear);
    t.scan(TestShop::Necklace);
    // The rate is set by the routine behind the window's back, so the window has to load the lines
    // again to show it.
    QVERIFY(SetPosRate(CurBillNo, TestShop::TeddyBear, Currency::fromString("0.8")).ok);
    t.w.LoadBillLines();
    t.member({Card, QString()});
    QCOMPARE(CurMemberId, TestShop::Member);
    QCOMPARE(CurMemberCardNo, Card);
    QCOMPARE(MemberDiscountRate, Currency::fromString("0.9"));
    // The rate the cashier lowered by hand stays: a member never pays more for being one.
    QCOMPARE(line(TestShop::MusicBox), (QList<double>{35, 0.9, 35, 31.5}));
    QCOMPARE(line(TestShop::TeddyBear), (QList<double>{58, 0.8, 58, 46.4}));
    // Goods on offer change price instead of rate: the member pays hytj 88 at rate 1, and the
    // class rate of 0.9 is not taken off on top of that.
    QCOMPARE(line(TestShop::Necklace), (QList<double>{88, 1, 88, 88}));
    // 31.50 for the music box, 46.40 for the bear and 88.00 for the necklace.
    QCOMPARE(child<QLabel>(t.w, "hjje")->text(), QStringLiteral("￥165.90"));
    QVERIFY(t.panelShown());
    QStringList labels;
    for (int i = 1; i <= 6; ++i)
        labels << t.memberLabel(i);
    // The class by its name, as the shopkeeper named it, never its row number.
    QCOMPARE(labels, (QStringList{Card, "王五", "金卡", "0", "0.9", "￥100.00"}));
    QCOMPARE(t.customer(), QStringLiteral("客户：王五  客户类别金卡"));
    t.w.grab().save(screenshotPath("posxs_member.png"));

    // A line added now takes the member's rate.
    t.scan(TestShop::MusicBox);
    QCOMPARE(line(TestShop::MusicBox)[1], 0.9);

    t.member({QString(), QString(), QStringLiteral("cancel")});
    QCOMPARE(CurMemberId, 0);
    QCOMPARE(MemberDiscountRate, Currency(1));
    QCOMPARE(line(TestShop::MusicBox)[1], 1.0);
    // The 0.8 came from the cashier and not from the card, so it outlives the member, while the
    // necklace goes back from 88 to the general offer price of 99.
    QCOMPARE(line(TestShop::TeddyBear), (QList<double>{58, 0.8, 58, 46.4}));
    QCOMPARE(line(TestShop::Necklace), (QList<double>{99, 1, 99, 99}));
    QVERIFY(!t.panelShown());
    QCOMPARE(t.customer(), QStringLiteral("客户：散客"));

    // An empty card number with "确定" removes the member too.
    t.member({Card, QString()});
    QVERIFY(t.panelShown());
    t.member({QString(), QString()});
    QCOMPARE(CurMemberId, 0);
    QVERIFY(!t.panelShown());
}

void TestPosMember::cardChecks_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");   // empty: accepted
    // An unknown card and a wrong password give the same text, so two different setups share it.
    const QString wrong = QStringLiteral("会员卡号或密码错误,请重新输入!");
    QTest::newRow("no password, any") << "" << Card << "xyz" << "";
    QTest::newRow("no password, empty") << "" << Card << "" << "";
    QTest::newRow("wrong card") << "" << "8999999" << "" << wrong;
    QTest::newRow("wrong password") << "update hygl set mm='123'" << Card << "12" << wrong;
    QTest::newRow("right password") << "update hygl set mm='123'" << Card << "123" << "";
    QTest::newRow("disabled") << "update hygl set zt='停用'" << Card << "" << "该会员卡号已停用!";
    // The end date is the last day the card is good: 06-09 is refused on 06-10, 06-10 itself is
    // accepted, and an empty date sets no limit.
    QTest::newRow("expired yesterday") << "update hygl set jzrq='2026-06-09'" << Card << ""
                                       << "该会员卡已过期";
    QTest::newRow("ends today") << "update hygl set jzrq='2026-06-10'" << Card << "" << "";
    QTest::newRow("no end date") << "update hygl set jzrq=''" << Card << "" << "";
}

void TestPosMember::cardChecks()
{
    QFETCH(QString, setup);
    QFETCH(QString, card);
    QFETCH(QString, password);
    QFETCH(QString, message);
    if (!setup.isEmpty())
        QVERIFY(TestDb::exec(setup));
    Tfrmhykh d;
    d.show();
    QApplication::setActiveWindow(&d);
    QVERIFY(QTest::qWaitForWindowActive(&d));
    QCOMPARE(d.windowTitle(), QStringLiteral("读取会员卡号"));
    child<QLineEdit>(d, "edtCard")->setText(card);
    child<QLineEdit>(d, "edtPassword")->setText(password);
    // The focus starts on the password box so that finding it on the card box afterwards proves
    // the refusal moved it.
    child<QLineEdit>(d, "edtPassword")->setFocus();
    if (!message.isEmpty())
        m_env->msgs().expect(message);
    d.btnOKClick();
    if (message.isEmpty()) {
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(CurMemberId, TestShop::Member);
    } else {
        // A refused card leaves the prompt open for another try and sets no member.
        QVERIFY(d.isVisible());
        QCOMPARE(CurMemberId, 0);
        QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(d, "edtCard"));
        QCOMPARE(m_env->msgs().messages().last().icon, Msg::Icon::Information);
    }
}

// The "close" answer fills in the card and then only calls reject(), with no click on OK. The
// disabled-card message is still expected, and the sale must go on without a member at the full
// rate.
void TestPosMember::disabledCardThenWindowButton()
{
    QVERIFY(TestDb::exec("update hygl set zt='停用'"));
    Till t;
    t.scan(TestShop::MusicBox);
    m_env->msgs().expect(QStringLiteral("该会员卡号已停用!"));
    t.member({Card, QString(), QStringLiteral("close")});
    QCOMPARE(CurMemberId, 0);
    QVERIFY(!t.panelShown());
    QCOMPARE(line(TestShop::MusicBox)[1], 1.0);
}

void TestPosMember::scannedCardNumber()
{
    Tfrmhykh d;
    d.show();
    QApplication::setActiveWindow(&d);
    QVERIFY(QTest::qWaitForWindowActive(&d));
    auto *cardBox = child<QLineEdit>(d, "edtCard");
    QCOMPARE(QApplication::focusWidget(), cardBox);
    // A card without a password: the scanner's Enter is all it takes.
    QTest::keyClicks(cardBox, Card);
    d.grab().save(screenshotPath("hykh_prompt.png"));
    QTest::keyClick(cardBox, Qt::Key_Return);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(CurMemberId, TestShop::Member);

    // With a password: Enter moves to the password box, the Enter after it confirms.
    QVERIFY(TestDb::exec("update hygl set mm='123'"));
    // Cleared because the first prompt has already set it; otherwise the last check would pass
    // even if the second prompt accepted nothing.
    CurMemberId = 0;
    Tfrmhykh p;
    p.show();
    QApplication::setActiveWindow(&p);
    QVERIFY(QTest::qWaitForWindowActive(&p));
    cardBox = child<QLineEdit>(p, "edtCard");
    QTest::keyClicks(cardBox, Card);
    QTest::keyClick(cardBox, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(p, "edtPassword"));
    // The first Enter on a card with a password must neither accept nor close the prompt.
    QVERIFY(p.isVisible());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("123"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(p.result(), int(QDialog::Accepted));
    QCOMPARE(CurMemberId, TestShop::Member);
}

// The member row outlives its class here. The card is still accepted, but with no class to take a
// rate from the discount falls back to 1 and the lines keep the full price.
void TestPosMember::memberOfDeletedClass()
{
    QVERIFY(TestDb::exec("delete from hykxx"));
    Till t;
    t.scan(TestShop::MusicBox);
    t.member({Card, QString()});
    QCOMPARE(CurMemberId, TestShop::Member);
    QCOMPARE(MemberDiscountRate, Currency(1));
    // With its class gone the id is all there is to show.
    QCOMPARE(t.memberLabel(3), QString::number(TestShop::GoldCardClass));
    QCOMPARE(t.memberLabel(5), QStringLiteral("1"));
    QCOMPARE(line(TestShop::MusicBox)[1], 1.0);
}

void TestPosMember::holdAndRecallWithMember()
{
    Till t;
    t.scan(TestShop::MusicBox);
    t.scan(TestShop::Necklace);
    t.member({Card, QString()});
    // Kept now because a successful hold moves the till on to a new bill number.
    const QString held = CurBillNo;
    m_env->msgs().expect(QStringLiteral("确定要挂单吗?"), Msg::Yes);
    m_env->msgs().expect(QStringLiteral("挂单成功!"));
    t.key(Qt::Key_PageUp);
    // Compares the whole table with one row of constants, so an extra header fails as well as a
    // wrong field. A kh of 0 marks the bill as held, and hykh keeps the card number from which the
    // recall finds the member again.
    QCOMPARE(TestDb::snapshot({QStringLiteral("select kh, ck, xsrq, zt, czy, hykh from lsxsd")}),
             TestDb::snapshot({QStringLiteral("select 0, 1, '2026-06-10', 'pos', 'admin', '%1'")
                                   .arg(Card)}));
    QCOMPARE(value("select jbr from lsxsd").toInt(), CurHandlerId);
    QVERIFY(CurBillNo != held);
    QCOMPARE(CurMemberId, 0);
    QCOMPARE(MemberDiscountRate, Currency(1));
    QVERIFY(!t.panelShown());
    QVERIFY(t.warehouse()->isEnabled());
    QVERIFY(!t.w.hasLines());

    // Recalled: the member and his rate come back; the lines keep what they were held with.
    m_env->msgs().expect(QStringLiteral("解挂成功!"));
    t.recall(pickFirst);
    QCOMPARE(CurBillNo, held);
    QCOMPARE(CurMemberId, TestShop::Member);
    QCOMPARE(MemberDiscountRate, Currency::fromString("0.9"));
    QVERIFY(t.panelShown());
    QCOMPARE(line(TestShop::MusicBox), (QList<double>{35, 0.9, 35, 31.5}));
    QCOMPARE(line(TestShop::Necklace), (QList<double>{88, 1, 88, 88}));
    // The warehouse is locked while the bill has lines, since they belong to the stock of that
    // warehouse; it was free again above once the bill was held.
    QVERIFY(!t.warehouse()->isEnabled());

    // Insert right after the recall puts the class rate on the lines again.
    QVERIFY(TestDb::exec("update hykxx set dzl=0.8"));
    t.member({Card, QString()});
    QCOMPARE(line(TestShop::MusicBox)[1], 0.8);

    // The checkout books the member's spending and points on the held header.
    QVERIFY(TestDb::exec("update hyjf set jfyn=1"));
    t.answers << [](QDialog &d) {
        // Printing is switched off before the sale is confirmed, so the checkout does not depend
        // on a printer.
        d.findChild<QCheckBox *>("chkPrint")->setChecked(false);
        d.findChild<QPushButton *>("btnOK")->click();
        d.findChild<QPushButton *>("btnDone")->click();
        return d.result();
    };
    t.key(Qt::Key_F9);
    // The sale must reuse the held header: still one row under that number, with kh changed from 0
    // to a customer, which makes it a booked sale.
    QCOMPARE(value("select count(*) from lsxsd where id=?", {held}).toInt(), 1);
    QVERIFY(value("select kh from lsxsd where id=?", {held}).toInt() != 0);
    QCOMPARE(value("select hykh from lsxsd where id=?", {held}).toString(), Card);
    QVERIFY(value("select xfje from hygl").toDouble() > 0);
    QVERIFY(value("select jf from hygl").toDouble() > 0);
}

void TestPosMember::recallRefusesAChangedCard_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    QTest::newRow("disabled") << "update hygl set zt='停用'" << "已停用";
    QTest::newRow("expired") << "update hygl set jzrq='2026-06-01'" << "已过期";
    QTest::newRow("deleted") << "delete from hygl" << "已不存在";
}

// The card changes between hold and recall. The bill must still come back, after a message about
// the card, but without the member: new lines would get rate 1 while the held line keeps its 0.9.
void TestPosMember::recallRefusesAChangedCard()
{
    QFETCH(QString, change);
    QFETCH(QString, message);
    Till t;
    t.scan(TestShop::MusicBox);
    t.member({Card, QString()});
    m_env->msgs().expect(QStringLiteral("确定要挂单吗?"), Msg::Yes);
    m_env->msgs().expect(QStringLiteral("挂单成功!"));
    t.key(Qt::Key_PageUp);
    QVERIFY(TestDb::exec(change));
    m_env->msgs().expect(message);
    m_env->msgs().expect(QStringLiteral("解挂成功!"));
    t.recall(pickFirst);
    QCOMPARE(CurMemberId, 0);
    QVERIFY(!t.panelShown());
    QCOMPARE(MemberDiscountRate, Currency(1));
    QCOMPARE(line(TestShop::MusicBox)[1], 0.9);   // as held
}

void TestPosMember::holdingAgainAndNothingHeld()
{
    Till t;
    m_env->msgs().expect(QStringLiteral("系统中没有需要解挂的数据!"));
    t.key(Qt::Key_PageUp);
    // With nothing held the till only shows the message and never opens an empty list.
    QVERIFY(t.dialogs.isEmpty());

    t.scan(TestShop::MusicBox);
    const QString held = CurBillNo;
    m_env->msgs().expect(QStringLiteral("确定要挂单吗?"), Msg::No);
    t.key(Qt::Key_PageUp);
    QCOMPARE(CurBillNo, held);
    // Answering no leaves the bill on the till under its number and writes no header.
    QCOMPARE(value("select count(*) from lsxsd").toInt(), 0);
    m_env->msgs().expect(QStringLiteral("确定要挂单吗?"), Msg::Yes);
    m_env->msgs().expect(QStringLiteral("挂单成功!"));
    t.key(Qt::Key_PageUp);
    m_env->msgs().expect(QStringLiteral("解挂成功!"));
    t.recall(pickFirst);
    m_env->msgs().expect(QStringLiteral("确定要挂单吗?"), Msg::Yes);
    m_env->msgs().expect(QStringLiteral("挂单成功!"));
    t.key(Qt::Key_PageUp);
    // Holding a recalled bill again keeps its number and its single header row instead of adding a
    // second one.
    QCOMPARE(value("select count(*) from lsxsd where id=?", {held}).toInt(), 1);
    QVERIFY(CurBillNo != held);
    QCOMPARE(value("select count(*) from lsxsd").toInt(), 1);
}

void TestPosMember::recallIntoItsOwnWarehouse()
{
    QVERIFY(TestDb::exec("insert into kc (spid, ck, sl, cbj, xssl) values (?, 2, 4, 20, 0)",
                         {TestShop::MusicBox}));
    Till t;
    t.warehouse()->setCurrentIndex(t.warehouse()->findText(QStringLiteral("分店仓库")));
    QCOMPARE(CurWarehouseId, TestShop::SecondWarehouse);
    t.scan(TestShop::MusicBox);
    m_env->msgs().expect(QStringLiteral("确定要挂单吗?"), Msg::Yes);
    m_env->msgs().expect(QStringLiteral("挂单成功!"));
    t.key(Qt::Key_PageUp);
    // The till is moved to the other warehouse on purpose, so that the recall has to switch it
    // back to the one the bill was held in.
    t.warehouse()->setCurrentIndex(t.warehouse()->findText(QStringLiteral("主仓库")));
    QCOMPARE(CurWarehouseId, TestShop::MainWarehouse);
    m_env->msgs().expect(QStringLiteral("解挂成功!"));
    t.recall(pickFirst);
    QCOMPARE(t.warehouse()->currentText(), QStringLiteral("分店仓库"));
    QVERIFY(!t.warehouse()->isEnabled());
    QCOMPARE(CurWarehouseId, TestShop::SecondWarehouse);
    QCOMPARE(t.w.lines()->recordCount(), 1);
    t.answers << [](QDialog &d) {
        d.findChild<QCheckBox *>("chkPrint")->setChecked(false);
        d.findChild<QPushButton *>("btnOK")->click();
        d.findChild<QPushButton *>("btnDone")->click();
        return d.result();
    };
    t.key(Qt::Key_F9);
    // The second warehouse drops from 4 to 3 and the main one stays at 10, so the sale took its
    // stock from the bill's warehouse and not from the one chosen before the recall.
    QCOMPARE(value("select sl from kc where ck=2 and spid=?", {TestShop::MusicBox}).toInt(), 3);
    QCOMPARE(value("select sl from kc where ck=1 and spid=?", {TestShop::MusicBox}).toInt(), 10);
    QCOMPARE(value("select ck from lsxsd").toInt(), TestShop::SecondWarehouse);

    // A held line whose goods lost its stock row in the held warehouse is not shown.
    t.warehouse()->setCurrentIndex(t.warehouse()->findText(QStringLiteral("主仓库")));
    t.scan(TestShop::TeddyBear);
    t.scan(TestShop::MusicBox);
    m_env->msgs().expect(QStringLiteral("确定要挂单吗?"), Msg::Yes);
    m_env->msgs().expect(QStringLiteral("挂单成功!"));
    t.key(Qt::Key_PageUp);
    QVERIFY(TestDb::exec("delete from kc where ck=1 and spid=?", {TestShop::TeddyBear}));
    m_env->msgs().expect(QStringLiteral("解挂成功!"));
    t.recall(pickFirst);
    // Two lines were held and one is shown, the one that still has a stock row in warehouse 1.
    QCOMPARE(t.w.lines()->recordCount(), 1);
}

void TestPosMember::heldBillsDialog()
{
    Till t;
    QStringList held;
    for (const QString &goods : {TestShop::MusicBox, TestShop::TeddyBear}) {
        t.scan(goods);
        held << CurBillNo;
        m_env->msgs().expect(QStringLiteral("确定要挂单吗?"), Msg::Yes);
        m_env->msgs().expect(QStringLiteral("挂单成功!"));
        t.key(Qt::Key_PageUp);
    }
    {
        Tfrmgdlist d;
        auto *list = child<QTreeWidget>(d, "ListView1");
        QCOMPARE(list->topLevelItemCount(), 2);
        // The list runs in the order the bills were held, with the number in the first column and
        // the goods' name in the second.
        QCOMPARE(list->topLevelItem(0)->text(0), held[0]);
        QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("泰迪熊"));
        QCOMPARE(HeldBillNo, held[0]);
        d.grab().save(screenshotPath("gdlist_held.png"));
        // The window button chooses nothing.
        static_cast<QDialog &>(d).reject();
        // "0" stands for no bill chosen. HeldBillNo already pointed at the first bill when the
        // dialog opened, so closing has to reset it or the till would recall that bill.
        QCOMPARE(HeldBillNo, QStringLiteral("0"));
    }
    t.recall([](Tfrmgdlist &d) { static_cast<QDialog &>(d).reject(); });
    QVERIFY(!t.w.hasLines());
    QVERIFY(CurBillNo != held[0] && CurBillNo != held[1]);

    // A failing delete leaves header, lines and scratch rows.
    const QStringList rows{QStringLiteral("select * from lsxsd order by id"),
                           QStringLiteral("select * from lsxssp order by id"),
                           QStringLiteral("select * from tempkc order by xsid, spid")};
    // Full rows of all three tables, so that a change to a single field shows up as well as a
    // missing row.
    const QString before = TestDb::snapshot(rows);
    // The scratch rows, deleted last, refuse to go.
    QVERIFY(TestDb::exec("create trigger no_scratch_delete before delete on tempkc"
                         " begin select raise(abort, '注入的故障'); end"));
    {
        Tfrmgdlist d;
        m_env->msgs().expect(QStringLiteral("删除当前的挂单吗?"), Msg::Yes);
        m_env->msgs().expect(QStringLiteral("注入的故障"));
        // In SQLite raise(abort) undoes only the statement that failed. The header and lines
        // deleted before it come back only if the whole deletion is one transaction that is rolled
        // back.
        d.BitBtn2Click();
        QCOMPARE(child<QTreeWidget>(d, "ListView1")->topLevelItemCount(), 2);
    }
    QCOMPARE(TestDb::snapshot(rows), before);
}

// Changing a recalled bill ends its held state: taking one line off deletes the header, while the
// other line and the member stay on the till.
void TestPosMember::deleteLineUnholds()
{
    Till t;
    t.scan(TestShop::MusicBox);
    t.scan(TestShop::TeddyBear);
    t.member({Card, QString()});
    m_env->msgs().expect(QStringLiteral("确定要挂单吗?"), Msg::Yes);
    m_env->msgs().expect(QStringLiteral("挂单成功!"));
    t.key(Qt::Key_PageUp);
    const QString held = TestDb::scalar("select id from lsxsd").toString();
    m_env->msgs().expect(QStringLiteral("解挂成功!"));
    t.recall(pickFirst);
    t.key(Qt::Key_Delete);
    QCOMPARE(value("select count(*) from lsxsd").toInt(), 0);
    QCOMPARE(t.w.lines()->recordCount(), 1);
    QCOMPARE(CurMemberId, TestShop::Member);   // the member stays on the window

    // Deleting the last held bill in the dialog closes it with nothing chosen.
    m_env->msgs().expect(QStringLiteral("确定要挂单吗?"), Msg::Yes);
    m_env->msgs().expect(QStringLiteral("挂单成功!"));
    t.key(Qt::Key_PageUp);
    // The question is announced inside the handler, since it comes up only once the dialog is open
    // and its delete button is pressed.
    t.recall([this](Tfrmgdlist &d) {
        m_env->msgs().expect(QStringLiteral("删除当前的挂单吗?"), Msg::Yes);
        d.BitBtn2Click();
    });
    QCOMPARE(value("select count(*) from lsxsd").toInt(), 0);
    // Lines and scratch rows must go together with the header, or they would stay behind under a
    // number no bill uses.
    QCOMPARE(value("select count(*) from lsxssp where xsid=?", {held}).toInt(), 0);
    QCOMPARE(value("select count(*) from tempkc where xsid=?", {held}).toInt(), 0);
    QVERIFY(!t.w.hasLines());
    QCOMPARE(HeldBillNo, QStringLiteral("0"));
}

// Plays the other till by writing a header straight into the table. Its kh of 1 marks a booked
// sale, which a careless hold would overwrite with 0 and so turn back into a held bill.
void TestPosMember::holdNeverRewritesABookedSale()
{
    Till t;
    t.scan(TestShop::MusicBox);
    // Another till booked a sale under this number meanwhile.
    QVERIFY(TestDb::exec("insert into lsxsd (id, kh, ck, xsrq, zt, czy) values"
                         " (?, 1, 1, '2026-06-10', 'pos', 'other')", {CurBillNo}));
    const QString before = TestDb::snapshot({QStringLiteral("select * from lsxsd")});
    // Copied because the refused hold is expected to change CurBillNo.
    const QString billNo = CurBillNo;
    m_env->msgs().expect(QStringLiteral("确定要挂单吗?"), Msg::Yes);
    m_env->msgs().expect(QStringLiteral("不能挂单"));
    t.key(Qt::Key_PageUp);
    QCOMPARE(TestDb::snapshot({QStringLiteral("select * from lsxsd")}), before);
    // The number is the other till's sale now: this till goes on with a new bill.
    QVERIFY(CurBillNo != billNo);
    QVERIFY(!t.w.hasLines());
}

// The tests show windows and rely on keyboard focus, so they need the full application object this
// macro creates, not a GUI-less one.
QTEST_MAIN(TestPosMember)
#include "tst_posmember.moc"
