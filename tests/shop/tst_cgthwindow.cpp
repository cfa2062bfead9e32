/*
 * Drives the purchase return window, its goods picker and its line dialog against a small test
 * database, and checks both what they show and the rows they write. Most tests open a fresh shop
 * first, enter lines through the add button with a scripted picker, then press the window's
 * handlers directly or send it keys. Message boxes are answered from a queue, so the expected text
 * and answer have to be registered before the action that raises them. The window, the dialogs and
 * the tests share globals such as the chosen supplier and the bill number. Amounts and quantities
 * are typed as positive numbers, while a saved return is stored with negative ones.
 */
#include "shop/cgth.h"

#include "core/AppServices.h"
#include "core/Globals.h"
#include "core/ProgramSettings.h"
#include "core/WindowNames.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/report/ReportPreview.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/MoneyEdit.h"
#include "shop/BillShared.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopWindows.h"
#include "shop/cgth_booking.h"
#include "shop/tsxx.h"
#include "support/BillProbe.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTableView>
#include <QTest>

namespace {

// The clock stands still because bill numbers carry the date: 5 January 2007 gives the 070105 in
// the first number below, and the last digits count up from 0001 within that date.
const QDateTime Now(QDate(2007, 1, 5), QTime(10, 0));
const QString FirstNo = QStringLiteral("CT070105010001");

// Also used to read a single quantity, not just a count(*). A null value converts to 0, so a test
// that expects 0 cannot tell it from a real zero.
int count(const QString &sql, const QVariantList &values = {})
{
    return TestDb::scalar(sql, values).toInt();
}

Currency money(const QString &sql, const QVariantList &values = {})
{
    return Currency::fromVariant(TestDb::scalar(sql, values));
}

// Puts the rows of the tables that a save touches into one comparable value. Each query is sorted,
// since the database may otherwise return unchanged rows in another order and make two equal
// states look different.
QString snapshot()
{
    return TestDb::snapshot({
        "select id, ghs, yfje, sfje from thd order by id",
        "select thid, spid, sl from thsp order by thid, spid",
        "select did, je from xjyh order by did",
        "select djh, spid, sl from tempxsph order by djh, spid",
        "select spid, ct from tempspbd order by spid, ct",
        "select spid, ck, sl, cbj from kc order by spid, ck",
        "select id, kc from spxx order by id",
        "select id, lwje from ghsxx order by id",
    });
}

// The small shop with a fixed clock, the return template and the preview sink. The default
// supplier delivered the music box, the teddy bear and the card out of use; the second
// supplier only the necklace.
struct Shop {
    // One test's environment and the reports it previewed. The preview sink captures this object's
    // address, so a Shop has to stay where it was created and must not be copied or moved once
    // opened.
    TestEnv env;
    QList<Report::PreparedReport> previews;

    // Returns an empty string on success and otherwise the reason, which OPEN_SHOP turns into a
    // skip or a failure. Call it before building a window, because the window draws its number
    // from the clock and its supplier from the database.
    QString open(const QString &kind = QStringLiteral("sqlite"), bool withTemplate = true)
    {
        const QString e = TestShop::open(env, kind);
        if (!e.isEmpty())
            return e;
        Clock::set(Now);
        // These globals outlive a single test, as all tests run in one process. They are set again
        // here so that a previous test's user or written lines do not carry over.
        CurUserName = QStringLiteral("admin");
        PurchaseReturnLinesWritten = false;
        if (withTemplate) {
            QDir().mkpath(env.path("report"));
            QFile::copy(qEnvironmentVariable("TIQ_SOURCE_DIR") + QStringLiteral("/resources/report/cgth.rmf"),
                        env.path("report/cgth.rmf"));
        }
        // Reports are collected in the list instead of being shown, which lets a test count them
        // and read their pages.
        Report::setPreviewSink([this](const Report::PreparedReport &r) { previews << r; });
        const bool ok =
            TestDb::exec("insert into jhd(id, ghs, ck, jhrq, yfje, sfje) values('CJ070101010001', ?, 1, '2007-01-01', 0, 0)", {TestShop::Supplier})
            && TestDb::exec("insert into jhd(id, ghs, ck, jhrq, yfje, sfje) values('CJ070101010002', ?, 1, '2007-01-01', 0, 0)", {TestShop::SecondSupplier});
        // The first pair is spelled out to fix the element type of the list; the braced entries
        // after it convert to that type. The deliveries decide what the picker offers for each
        // supplier.
        for (const auto &[no, spid] : {std::pair{"CJ070101010001", TestShop::MusicBox}, {"CJ070101010001", TestShop::TeddyBear},
                                       {"CJ070101010001", TestShop::OldCard}, {"CJ070101010002", TestShop::Necklace}})
            if (!TestDb::exec("insert into jhsp(jhid, spid, sl, dj, zje) values(?, ?, 1, 1, 1)", {QString::fromLatin1(no), spid}))
                return QStringLiteral("cannot add deliveries");
        return ok ? QString() : QStringLiteral("cannot add deliveries");
    }
    // The sink is cleared before the members are destroyed, otherwise a later report would be
    // appended to a list that no longer exists.
    ~Shop() { Report::setPreviewSink({}); }
};

// This has to be a macro: QSKIP and QVERIFY2 return from the function they stand in, and from a
// helper function they would leave the test itself running. The text after the five characters of
// "SKIP:" becomes the skip reason.
#define OPEN_SHOP(shop, ...)                                                                \
    do {                                                                                    \
        const QString e_ = (shop).open(__VA_ARGS__);                                        \
        if (e_.startsWith(QLatin1String("SKIP:")))                                          \
            QSKIP(qPrintable(e_.mid(5)));                                                   \
        QVERIFY2(e_.isEmpty(), qPrintable(e_));                                             \
    } while (false)

// Lines entered through the window's add button, as the picker writes them.
bool enter(Tfrmcgth &w, const QList<std::tuple<QString, int, int>> &lines)
{
    bool ok = true;
    // The runner takes the place of the modal picker. It gets the window's bill by reference, so
    // the number and the flag it changes are seen by the window when the runner returns.
    w.setPickerRunner([&](BillLineTarget &bill) {
        for (const auto &[spid, qty, price] : lines) {
            const DraftLineWrite r = WritePurchaseReturnLine(bill.billNo, bill.firstLine, spid, qty,
                                                             Currency(price), bill.billDate);
            // A failed write is remembered but does not stop the loop; later lines are still tried
            // and the result stays false.
            ok = ok && r.ok;
            // The write reports the number it used. Taking it over, together with clearing the
            // first-line flag, makes the following lines join the same bill.
            bill.billNo = r.billNo;
            bill.firstLine = false;
        }
    });
    w.btnAddClick();
    return ok;
}

// Setting the text sends no key event, so the signal is emitted by hand to make the window treat
// the amount as typed by the user. The key passed is the same whatever the text.
void typePaid(Tfrmcgth &w, const QString &text)
{
    ui(w).sfje()->setFocus();
    ui(w).sfje()->setText(text);
    Q_EMIT ui(w).sfje()->keyTyped(Qt::Key_0);
}

// Gives the picker and the line dialog a bill to work on when a test builds them without the main
// window.
BillLineTarget onFirstBill()
{
    BillLineTarget t;
    t.billNo = FirstNo;
    t.billDate = Now;
    t.warehouseId = TestShop::MainWarehouse;
    return t;
}

// The music box offered at 10.00, 3 pieces.
BillLineTarget musicBoxLine()
{
    BillLineTarget line = onFirstBill();
    line.spid = TestShop::MusicBox;
    line.goodsName = QStringLiteral("音乐盒");
    line.price = Currency(10);
    line.quantity = 3;
    return line;
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot with the suffix _data fills the
// table for the slot of the same name, which then runs once for each row.
class TestCgthWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opens();
    void save_data();
    void save();
    void paidTypedByHand();
    void failedSaves_data();
    void failedSaves();
    void supplierLockedByLines();
    void closePrompt_data();
    void closePrompt();
    void print();
    void templateMissing();
    void picker();
    void pickerCancelDeletesEveryLine();
    void lineDialog();
    void registeredWindow();
    void screenshots();
};

void TestCgthWindow::opens()
{
    Shop shop;
    OPEN_SHOP(shop);
    Tfrmcgth w;
    QCOMPARE(w.windowTitle(), QStringLiteral("采购退货"));
    QCOMPARE(ui(w).thdh()->text(), FirstNo);
    QVERIFY(ui(w).thdh()->isReadOnly());
    QCOMPARE(ui(w).thdh()->palette().color(QPalette::Text), QColor(Qt::red));
    QCOMPARE(ui(w).CheckBox1()->text(), QStringLiteral("先退货,后结算(&C)"));
    QCOMPARE(ui(w).Edit1()->text(), QStringLiteral("华美礼品厂"));
    QCOMPARE(CurSupplierId, TestShop::Supplier);
    QVERIFY(ui(w).btnPanel()->isHidden());
    QCOMPARE(ui(w).sfje()->text(), QStringLiteral("￥0.00"));
    // A date change before any line draws that date's next free number.
    QVERIFY(TestDb::exec("insert into thd(id, ghs, ck, thrq, yfje, sfje) values('CT070103010001', 1, 1, '2007-01-03', 0, 0)"));
    // The inserted bill already uses 0001 for 3 January, so the new date has to lead to 0002. The
    // box and the global number are both checked, because they must change together.
    ui(w).DateTimePicker1()->setDate(QDate(2007, 1, 3));
    QCOMPARE(ui(w).thdh()->text(), QStringLiteral("CT070103010002"));
    QCOMPARE(CurBillNo, QStringLiteral("CT070103010002"));
}

// Each case runs on both databases, giving six rows. The bill is 3 pieces at 10, so received and
// balanceChange add up to 30 in every row: 10 received leaves 20 on the supplier's balance. The
// log names an amount only when money was received.
void TestCgthWindow::save_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("settleLater");
    QTest::addColumn<QString>("paid");        // typed; empty: as proposed
    QTest::addColumn<int>("received");
    QTest::addColumn<int>("balanceChange");
    QTest::addColumn<QString>("log");
    for (const char *kind : {"sqlite", "postgres"}) {
        const QString k = QString::fromLatin1(kind);
        QTest::newRow(qPrintable("paid as proposed " + k)) << k << false << QString() << 30 << 0
            << "增加采购退货单:CT070105010001,共1商品。金额:30元。";
        QTest::newRow(qPrintable("settled later " + k)) << k << true << QString() << 0 << 30
            << "增加采购退货单:CT070105010001,共1商品。";
        QTest::newRow(qPrintable("received 10 of 30 " + k)) << k << false << "10" << 10 << 20
            << "增加采购退货单:CT070105010001,共1商品。金额:10元。";
    }
}

void TestCgthWindow::save()
{
    QFETCH(QString, kind);
    QFETCH(bool, settleLater);
    QFETCH(QString, paid);
    QFETCH(int, received);
    QFETCH(int, balanceChange);
    QFETCH(QString, log);
    Shop shop;
    OPEN_SHOP(shop, kind);
    // Balance and cost price are read before the save, so that the test compares changes and does
    // not depend on the starting values of the shop.
    const Currency balance = money("select lwje from ghsxx where id=?", {TestShop::Supplier});
    const Currency cost = money("select cbj from kc where spid=? and ck=1", {TestShop::MusicBox});
    {
        // The window lives in its own block and is gone before the second one is built, so the
        // second has to take the state of the check box from the stored setting.
        Tfrmcgth w;
        QVERIFY(enter(w, {{TestShop::MusicBox, 3, 10}}));
        QCOMPARE(ui(w).yfje()->text(), QStringLiteral("￥30.00"));
        if (settleLater) {
            // In Qt, setChecked does not emit clicked, so the click handler is called separately.
            // It must bring the paid amount to zero and lock the box.
            ui(w).CheckBox1()->setChecked(true);
            w.CheckBox1Click();
            QCOMPARE(ui(w).sfje()->text(), QStringLiteral("￥0.00"));
            QVERIFY(ui(w).sfje()->isReadOnly());
        } else if (!paid.isEmpty()) {
            typePaid(w, paid);
        }
        shop.env.msgs().expect(QStringLiteral("采购退货单保存后不能再修改，是否确定保存?"), Msg::Yes);
        QVERIFY(w.btnSaveClick());

        // The head stores the full 30 as -30 and the received part as its own negative amount, for
        // example -10 when 10 was typed.
        QCOMPARE(money("select yfje from thd where id=?", {FirstNo}), Currency(-30));
        QCOMPARE(money("select sfje from thd where id=?", {FirstNo}), Currency(-received));
        // A cash entry exists only if money changed hands; a bill settled later must leave none.
        QCOMPARE(count("select count(*) from xjyh where did=?", {FirstNo}), received ? 1 : 0);
        if (received)
            QCOMPARE(money("select je from xjyh where did=? and dlx='采购退货' and kmmc='现金'", {FirstNo}),
                     Currency(-received));
        // The movement is negative as goods leave the shop: -3 here, and 7 pieces left below, both
        // in the warehouse row and in the item's total.
        QCOMPARE(count("select sl from tempxsph where djh=? and bz='ct' and ywf='华美礼品厂'", {FirstNo}), -3);
        QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox}), 7);
        // Returning goods at a price of 10 must not shift the cost price of the pieces that
        // remain.
        QCOMPARE(money("select cbj from kc where spid=? and ck=1", {TestShop::MusicBox}), cost);
        QCOMPARE(count("select kc from spxx where id=?", {TestShop::MusicBox}), 7);
        QCOMPARE(money("select lwje from ghsxx where id=?", {TestShop::Supplier}) - balance, Currency(balanceChange));
        QCOMPARE(TestDb::scalar("select 类型 from usys_log where 应用名称='采购退货'").toString(), log);
        QCOMPARE(shop.previews.size(), 1);
        // The notices are deleted by the test itself. Another test expects the list of notices to
        // be empty, so none should be left behind.
        const QList<Tfrmtsxx *> shown = notices();
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.last()->text(), QStringLiteral("商品采购退货登记成功!"));
        qDeleteAll(shown);
        // The next bill.
        QCOMPARE(ui(w).thdh()->text(), QStringLiteral("CT070105010002"));
        QVERIFY(w.lines()->isEmpty());
        QCOMPARE(ui(w).yfje()->text(), QStringLiteral("￥0.00"));
        QCOMPARE(ui(w).sfje()->text(), QStringLiteral("￥0.00"));
        QCOMPARE(BillStateCaption, QStringLiteral("[未审核]"));
        // The default passed is the opposite of the expected value. If the save had not written
        // the key, the default would come back and the comparison would fail.
        QCOMPARE(iniReadBool(ShopIni(), Ini::Thgl, !settleLater), settleLater);
    }
    // The box opens as it was left.
    Tfrmcgth again;
    QCOMPARE(ui(again).CheckBox1()->isChecked(), settleLater);
    QCOMPARE(ui(again).sfje()->isReadOnly(), settleLater);
}

// An amount typed by hand must survive further lines: 20 is typed for a bill of 30, then a line of
// 5 raises the amount due to 35 while the paid box keeps 20.
void TestCgthWindow::paidTypedByHand()
{
    Shop shop;
    OPEN_SHOP(shop);
    Tfrmcgth w;
    QVERIFY(enter(w, {{TestShop::MusicBox, 3, 10}}));
    typePaid(w, QStringLiteral("20"));
    QVERIFY(enter(w, {{TestShop::TeddyBear, 1, 5}}));
    QCOMPARE(ui(w).yfje()->text(), QStringLiteral("￥35.00"));
    QCOMPARE(ui(w).sfje()->value(), Currency(20));
    // Once the last line goes, the paid box follows the amount due again.
    for (int i = 0; i < 2; ++i) {
        // The bill has two lines, so the question is expected and answered once per round.
        shop.env.msgs().expect(QStringLiteral("是否要删除该商品信息?"), Msg::Yes);
        w.btnDelClick();
    }
    QVERIFY(w.lines()->isEmpty());
    QVERIFY(enter(w, {{TestShop::MusicBox, 2, 10}}));
    QCOMPARE(ui(w).sfje()->text(), QStringLiteral("￥20.00"));
    QCOMPARE(ui(w).yfje()->text(), QStringLiteral("￥20.00"));
}

// The fault column selects how the save is made to fail, and message is the text expected after
// the confirmation. A failing commit still expects a message although its row names no text; a
// declined save expects nothing beyond the question.
void TestCgthWindow::failedSaves_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    for (const char *kind : {"sqlite", "postgres"}) {
        const QString k = QString::fromLatin1(kind);
        QTest::newRow(qPrintable("number saved meanwhile " + k)) << k << "saved" << "已被其他单据使用";
        QTest::newRow(qPrintable("stock fails " + k)) << k << "stock" << "注入的故障";
        QTest::newRow(qPrintable("commit fails " + k)) << k << "commit" << "";
    }
    QTest::newRow("no supplier") << "sqlite" << "supplier" << "供货商不存在，请确认!";
    QTest::newRow("declined") << "sqlite" << "declined" << "";
}

// A failed save writes nothing, says why and keeps the bill on screen.
void TestCgthWindow::failedSaves()
{
    QFETCH(QString, kind);
    QFETCH(QString, fault);
    QFETCH(QString, message);
    Shop shop;
    OPEN_SHOP(shop, kind);
    Tfrmcgth w;
    QVERIFY(enter(w, {{TestShop::MusicBox, 3, 10}}));
    // 25 differs from the proposed 30, so the last check would notice if a failed save put the
    // proposal back in the box.
    typePaid(w, QStringLiteral("25"));
    if (fault == QLatin1String("saved"))
        QVERIFY(TestDb::exec("insert into thd(id, ghs, ck, yfje, sfje) values(?, 2, 1, -5, -5)", {FirstNo}));
    else if (fault == QLatin1String("stock"))
        QVERIFY(TestDb::injectFailure(kind, QStringLiteral("kc")));
    else if (fault == QLatin1String("commit"))
        QVERIFY(TestDb::injectFailure(kind, QStringLiteral("kc"), true));
    else if (fault == QLatin1String("supplier"))
        CurSupplierId = 0;
    // Taken after the fault is set up, because the "saved" case itself adds a bill under the same
    // number. Taken earlier, that row would count as a change made by the save.
    const QString before = snapshot();
    auto &msgs = shop.env.msgs();
    // A missing supplier is refused before the confirmation is asked, so no question may be
    // expected in that case. An expectation that is never met would stay pending and fail the
    // check below.
    if (fault != QLatin1String("supplier"))
        msgs.expect(QStringLiteral("是否确定保存"), fault == QLatin1String("declined") ? Msg::No : Msg::Yes);
    if (fault == QLatin1String("commit"))
        msgs.expect(QString());
    else if (!message.isEmpty())
        msgs.expect(message);
    QVERIFY(!w.btnSaveClick());
    QCOMPARE(snapshot(), before);
    QVERIFY(msgs.pending().isEmpty());
    // Neither a print nor a success notice may appear, since both belong to a completed save.
    QVERIFY(shop.previews.isEmpty());
    QVERIFY(notices().isEmpty());
    QCOMPARE(ui(w).thdh()->text(), FirstNo);
    QCOMPARE(w.lines()->recordCount(), 1);
    QCOMPARE(ui(w).yfje()->text(), QStringLiteral("￥30.00"));
    QCOMPARE(ui(w).sfje()->value(), Currency(25));
}

void TestCgthWindow::supplierLockedByLines()
{
    Shop shop;
    OPEN_SHOP(shop);
    Tfrmcgth w;
    // The window has to be shown for this test: a child widget counts as visible only while its
    // parents are, and the keys go to a box on screen.
    w.show();
    QVERIFY(enter(w, {{TestShop::MusicBox, 3, 10}}));
    QVERIFY(ui(w).Edit1()->isReadOnly());
    auto &msgs = shop.env.msgs();
    msgs.expect(QStringLiteral("已选择退货商品，不能更改供货商!"));
    // Each attempt to change the supplier needs its own expected message: a typed letter, Enter,
    // and the list button. Tab gets none, so a message on leaving the box would be unexpected.
    QTest::keyClicks(ui(w).Edit1(), QStringLiteral("x"));
    // Enter does not open the list; Tab leaves the box without a word.
    msgs.expect(QStringLiteral("已选择退货商品，不能更改供货商!"));
    QTest::keyClick(ui(w).Edit1(), Qt::Key_Return);
    QTest::keyClick(ui(w).Edit1(), Qt::Key_Tab);
    msgs.expect(QStringLiteral("已选择退货商品，不能更改供货商!"));
    w.SpeedButton1Click();
    QVERIFY(msgs.pending().isEmpty());
    QVERIFY(ui(w).ghsgrid()->isHidden());
    QCOMPARE(ui(w).Edit1()->text(), QStringLiteral("华美礼品厂"));
    QCOMPARE(CurSupplierId, TestShop::Supplier);

    // Without lines the box searches, and the add button wants a supplier first.
    shop.env.msgs().expect(QStringLiteral("是否要删除该商品信息?"), Msg::Yes);
    // The bill's only line goes, and with it the lock on the supplier box.
    w.btnDelClick();
    QVERIFY(!ui(w).Edit1()->isReadOnly());
    ui(w).Edit1()->clear();
    ui(w).Edit1()->setText(QStringLiteral("远东"));
    w.supplierTyped(ui(w).Edit1()->text());
    // Typing in the box drops the supplier chosen before. The id stays 0 until a row is picked
    // from the list, so a half-typed name cannot be taken as a choice.
    QCOMPARE(CurSupplierId, 0);
    QVERIFY(ui(w).ghsgrid()->isVisible());
    int pickers = 0;
    w.setPickerRunner([&](BillLineTarget &) { ++pickers; });
    // Hidden first, so that its being visible afterwards can only come from the add button, which
    // opens the supplier list instead of the picker while no supplier is chosen.
    ui(w).ghsgrid()->hide();
    w.btnAddClick();
    QCOMPARE(pickers, 0);
    QVERIFY(ui(w).ghsgrid()->isVisible());
    // The double-click handler takes the row under the cursor, so the cursor is placed on the
    // second supplier first. With a supplier chosen, the same button then runs the picker once.
    QVERIFY(w.suppliers()->Locate(QStringLiteral("id"), TestShop::SecondSupplier));
    w.DBGridListDblClick();
    QCOMPARE(CurSupplierId, TestShop::SecondSupplier);
    w.btnAddClick();
    QCOMPARE(pickers, 1);
}

// Saying no discards the bill and closes. Cancel keeps the window and both lines, and so does yes
// when the save's own confirmation is then declined.
void TestCgthWindow::closePrompt_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("linesLeft");
    QTest::newRow("no: lines deleted") << int(Msg::No) << true << 0;
    QTest::newRow("cancel: stays") << int(Msg::Cancel) << false << 2;
    QTest::newRow("yes, save declined: stays") << int(Msg::Yes) << false << 2;
}

void TestCgthWindow::closePrompt()
{
    QFETCH(int, answer);
    QFETCH(bool, closes);
    QFETCH(int, linesLeft);
    Shop shop;
    OPEN_SHOP(shop);
    auto w = std::make_unique<Tfrmcgth>();
    QVERIFY(enter(*w, {{TestShop::MusicBox, 3, 10}, {TestShop::TeddyBear, 1, 30}}));
    w->show();
    auto &msgs = shop.env.msgs();
    msgs.expect(QStringLiteral("当前单据未保存，是否保存?"), Msg::Button(answer));
    if (answer == Msg::Yes)
        msgs.expect(QStringLiteral("是否确定保存"), Msg::No);
    QTest::keyClick(ui(*w).DBGridEh2()->view(), Qt::Key_Escape);
    QCOMPARE(w->isVisible(), !closes);
    // Lines are written to thsp as they are entered, before the bill has a row in thd. Closing
    // without saving therefore has to delete them, and no answer in this test may create a head.
    QCOMPARE(count("select count(*) from thsp where thid=?", {FirstNo}), linesLeft);
    QCOMPARE(count("select count(*) from thd"), 0);
}

void TestCgthWindow::print()
{
    Shop shop;
    OPEN_SHOP(shop);
    // The blanks around the contact are deliberate: the exact comparison of the lxr variable
    // further down holds only if they are trimmed. The second supplier gets another contact so
    // that a mix-up would show in the print.
    QVERIFY(TestDb::exec("update ghsxx set lxr=' 王经理 ', lxdh='0571-1', lxdz='杭州' where id=?", {TestShop::Supplier}));
    QVERIFY(TestDb::exec("update ghsxx set lxr='别人' where id=?", {TestShop::SecondSupplier}));
    Tfrmcgth w;
    // The supplier list's cursor stands on another supplier: the print takes the chosen one.
    w.SpeedButton1Click();
    QVERIFY(w.suppliers()->Locate(QStringLiteral("id"), TestShop::SecondSupplier));
    ui(w).ghsgrid()->hide();
    QVERIFY(enter(w, {{TestShop::MusicBox, 3, 10}}));
    typePaid(w, QStringLiteral("10"));
    ui(w).bz()->setText(QStringLiteral(" 破损退回 "));
    shop.env.msgs().expect(QStringLiteral("是否确定保存"), Msg::Yes);
    QVERIFY(w.btnSaveClick());
    QCOMPARE(shop.previews.size(), 1);
    // The texts of the first page are joined into one string, so each expected part can be
    // searched wherever the template places it.
    const QString printed = shop.previews.first().pageTexts(0).join(QLatin1Char('|'));
    // The save's print says "[已审核]", as every other bill does.
    QVERIFY2(printed.contains(QStringLiteral("[已审核]")), qPrintable(printed));
    // The bill is 30 with 10 typed as paid. Both amounts are printed in words with a minus, while
    // the open debt is the positive difference, 30 - 10 = 20.
    for (const QString &part : {FirstNo, QStringLiteral("主仓库"), QStringLiteral("2007-01-05"),
                                // As booked and listed: the return's amounts are negative.
                                QStringLiteral("应付金额:负叁拾圆整"),
                                QStringLiteral("实付金额:负壹拾圆整"),
                                QStringLiteral("张三"), QStringLiteral("华美礼品厂"), QStringLiteral("破损退回"),
                                QStringLiteral("王经理"), QStringLiteral("0571-1"), QStringLiteral("杭州"),
                                QStringLiteral("此单欠款:20元"), QStringLiteral("音乐盒")})
        QVERIFY2(printed.contains(part), qPrintable(part));
    QVERIFY(!printed.contains(QStringLiteral("别人")));
    qDeleteAll(notices());

    // The job of a bill on screen, with its variables by name.
    QVERIFY(enter(w, {{TestShop::TeddyBear, 1, 30}}));
    // The save has moved the window on to the next number, so the job built now describes the new
    // bill, 0002, and not the one just printed.
    const BillPrintJob job = w.printJob();
    QCOMPARE(job.templateName, QStringLiteral("cgth.rmf"));
    QCOMPARE(variable(job, "ghsmc"), QStringLiteral("华美礼品厂"));
    QCOMPARE(variable(job, "lxr"), QStringLiteral("王经理"));
    QCOMPARE(variable(job, "czy"), QStringLiteral("admin"));
    QCOMPARE(variable(job, "dh"), QStringLiteral("CT070105010002"));

    // More paid back than was due leaves no debt to print.
    typePaid(w, QStringLiteral("40"));
    shop.env.msgs().expect(QStringLiteral("是否确定保存"), Msg::Yes);
    QVERIFY(w.btnSaveClick());
    QCOMPARE(variable(w.printJob(), "sm"), QString());
    qDeleteAll(notices());
}

// Printing comes after the booking. A missing template raises an error message, yet the save still
// returns true, the bill is stored and the window goes on to the next number.
void TestCgthWindow::templateMissing()
{
    Shop shop;
    OPEN_SHOP(shop, QStringLiteral("sqlite"), false);
    Tfrmcgth w;
    QVERIFY(enter(w, {{TestShop::MusicBox, 3, 10}}));
    auto &msgs = shop.env.msgs();
    msgs.expect(QStringLiteral("是否确定保存"), Msg::Yes);
    msgs.expect(QStringLiteral("report\\cgth.rmf文件不存在！"));
    QVERIFY(w.btnSaveClick());
    QCOMPARE(msgs.messages().last().icon, Msg::Icon::Error);
    QCOMPARE(count("select count(*) from thd where id=?", {FirstNo}), 1);
    QCOMPARE(ui(w).thdh()->text(), QStringLiteral("CT070105010002"));
    qDeleteAll(notices());
}

void TestCgthWindow::picker()
{
    Shop shop;
    OPEN_SHOP(shop);
    // Prepares the offers checked below: without a stock row the dialog can show just the unit,
    // and the purchase price of 12 is what a new line has to propose.
    QVERIFY(TestDb::exec("delete from kc where spid=? and ck=1", {TestShop::TeddyBear}));
    QVERIFY(TestDb::exec("update spxx set jj=12 where id=?", {TestShop::TeddyBear}));
    // The picker takes the supplier from this global. No main window exists here to set it, so it
    // has to be set before the picker is built.
    CurSupplierId = TestShop::Supplier;
    TFzjsp p(PurchaseReturnKind(), onFirstBill());
    QCOMPARE(p.windowTitle(), QStringLiteral("增加商品（采购退货）"));
    QVERIFY(ui(p).btnNewGoods()->isHidden());
    // Walks the whole list and leaves the cursor past its end, which is why a Locate comes before
    // each double-click further down.
    const auto listed = [&] {
        QStringList ids;
        for (p.goods()->first(); !p.goods()->eof(); p.goods()->next())
            ids << p.goods()->fieldByName(QStringLiteral("id"))->asString();
        return ids;
    };
    // The supplier's deliveries in use; the necklace came from another supplier only.
    QCOMPARE(listed(), (QStringList{TestShop::MusicBox, TestShop::TeddyBear}));
    // A search lists every delivered item that matches, also those out of use.
    ui(p).Edit1()->setText(QStringLiteral("0101"));
    p.Edit1KeyUp(Qt::Key_Return);
    QCOMPARE(listed(), (QStringList{TestShop::MusicBox, TestShop::OldCard}));
    // The percent sign is a wildcard in SQL LIKE patterns; as search text it must list nothing
    // here.
    ui(p).Edit1()->setText(QStringLiteral("50%"));
    p.Edit1KeyUp(Qt::Key_Return);
    QVERIFY(listed().isEmpty());
    ui(p).Edit1()->clear();
    // Clearing the box lists all three deliveries, including the card out of use, whereas the list
    // had two when the picker opened.
    QCOMPARE(listed().size(), 3);

    // A new item offers its purchase price and 1; one on the bill its line, and confirming 5
    // replaces it. The real line dialog, scripted.
    QStringList offers;
    // The line dialog is modal and blocks its caller, so the handlers are registered before the
    // double-clicks. The first dialog is confirmed with 5 and the second with 2.
    ModalScript script;
    for (int q : {5, 2})
        script.on<TFjthsp>(QStringLiteral("quantity %1").arg(q), [&offers, q](TFjthsp *d) {
            // Records what the dialog offered before the quantity is overwritten, as
            // price/quantity/stock text. F5 then confirms the line.
            offers << ui(*d).Editdj()->text() + QLatin1Char('/') + ui(*d).Editsl()->text()
                          + QLatin1Char('/') + ui(*d).dqkc()->text();
            ui(*d).Editsl()->setText(QString::number(q));
            QTest::keyClick(ui(*d).Editsl(), Qt::Key_F5);
        });
    QVERIFY(p.goods()->Locate(QStringLiteral("id"), TestShop::TeddyBear));
    p.DBGridEh2DblClick();
    QVERIFY(p.goods()->Locate(QStringLiteral("id"), TestShop::TeddyBear));
    p.DBGridEh2DblClick();
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
    const QString unit = TestDb::scalar("select dw from spxx where id=?", {TestShop::TeddyBear}).toString();
    // No stock row in the warehouse: the unit alone.
    QCOMPARE(offers, (QStringList{"￥12.00/1/" + unit, "￥12.00/5/" + unit}));
    // One row with 2 pieces and 2 x 12 = 24 shows that the second entry replaced the 5 and was not
    // added to it. The expected values go through the same snapshot function, so both sides are
    // formatted alike.
    QCOMPARE(TestDb::snapshot({"select sl, zje from thsp where thid='CT070105010001'"}),
             TestDb::snapshot({"select 2, 24"}));
    QCOMPARE(p.bill().billNo, FirstNo);
    QVERIFY(!p.bill().firstLine);
}

void TestCgthWindow::pickerCancelDeletesEveryLine()
{
    Shop shop;
    OPEN_SHOP(shop);
    CurSupplierId = TestShop::Supplier;
    // A line entered before the picker opened goes too.
    QVERIFY(WritePurchaseReturnLine(FirstNo, true, TestShop::MusicBox, 1, Currency(1), Now).ok);
    BillLineTarget bill = onFirstBill();
    // A line is already stored under this number, so the picker must not treat the next one as the
    // first of the bill.
    bill.firstLine = false;
    TFzjsp p(PurchaseReturnKind(), bill);
    // Stands in for the line dialog and writes 2 pieces at 3 directly. The list then has to show
    // two lines, the earlier one and this one.
    p.setLineInputRunner([](BillLineTarget &line) {
        return WritePurchaseReturnLine(line.billNo, false, line.spid, 2, Currency(3), Now).ok;
    });
    QVERIFY(p.goods()->Locate(QStringLiteral("id"), TestShop::TeddyBear));
    p.DBGridEh2DblClick();
    QCOMPARE(p.lines()->recordCount(), 2);
    // Answering no gives up the whole bill, not just what this picker added, so nothing may remain
    // under the number.
    shop.env.msgs().expect(QStringLiteral("所选商品未保存，是否保存?"), Msg::No);
    p.btnExitClick();
    QCOMPARE(count("select count(*) from thsp where thid=?", {FirstNo}), 0);
}

// The dialog is given 3 pieces at 10 and must show the total of 30.00 at once, before anything is
// typed.
void TestCgthWindow::lineDialog()
{
    Shop shop;
    OPEN_SHOP(shop);
    const BillLineTarget line = musicBoxLine();
    TFjthsp d(PurchaseReturnKind(), line);
    QCOMPARE(d.windowTitle(), QStringLiteral("输入商品数量（采购退货）"));
    QCOMPARE(ui(d).totalje()->text(), QStringLiteral("￥30.00"));
    d.show();
    struct Case {
        const char *typed, *message;
    } refused[] = {{"0", "数量不能为0，请确认!"}, {"-2", "数量必须大于0，请确认!"}, {"2.5", "数量必须是整数，请确认!"}};
    // Zero, a negative number and a fraction each have their own message. After each refusal the
    // dialog must still be open and no line written, so that the user can correct the quantity.
    for (const Case &k : refused) {
        ui(d).Editsl()->setText(QString::fromUtf8(k.typed));
        shop.env.msgs().expect(QString::fromUtf8(k.message));
        QTest::keyClick(ui(d).Editsl(), Qt::Key_F5);
        QVERIFY(d.isVisible());
        QCOMPARE(count("select count(*) from thsp"), 0);
    }
    // 4 pieces at 10 are stored with a line total of 40, worked out from the new quantity and not
    // from the 3 that were offered.
    ui(d).Editsl()->setText(QStringLiteral("4"));
    QVERIFY(d.btnSaveClick());
    QCOMPARE(TestDb::snapshot({"select thid, sl, dj, zje from thsp"}),
             TestDb::snapshot({"select 'CT070105010001', 4, 10, 40"}));
}

void TestCgthWindow::registeredWindow()
{
    TestEnv env;
    // Cleared first, so that the window can only be found if InstallShopWindows registered it, and
    // cleared again at the end so that later tests start without registrations.
    AppServices::clear();
    InstallShopWindows();
    QVERIFY(AppServices::hasWindow(WindowNames::ShowPurchaseReturn));
    AppServices::clear();
}

// Checks only that the pictures can be taken and saved, not what they show; they are meant to be
// looked at. The windows are filled with the same goods as in the other tests.
void TestCgthWindow::screenshots()
{
    Shop shop;
    OPEN_SHOP(shop);
    Tfrmcgth w;
    w.show();
    w.SpeedButton1Click();
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("cgth_window_list.png"))));
    // Picks the supplier under the list's cursor before the lines are entered, since lines lock
    // the supplier.
    w.DBGridListDblClick();
    QVERIFY(enter(w, {{TestShop::MusicBox, 3, 10}, {TestShop::TeddyBear, 1, 30}}));
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("cgth_window.png"))));
    {
        TFzjsp p(PurchaseReturnKind(), onFirstBill());
        p.show();
        QVERIFY(p.grab().save(screenshotPath(QStringLiteral("cgth_picker_goods.png"))));
        ui(p).PageControl1()->setCurrentWidget(ui(p).TabCategory());
        QVERIFY(p.grab().save(screenshotPath(QStringLiteral("cgth_picker_categories.png"))));
    }
    const BillLineTarget line = musicBoxLine();
    TFjthsp d(PurchaseReturnKind(), line);
    d.show();
    QVERIFY(d.grab().save(screenshotPath(QStringLiteral("cgth_line.png"))));
}

// Creates the QApplication that widgets need and runs the class. The moc file is included below
// because a Q_OBJECT class defined in a .cpp file needs its generated code in the same translation
// unit.
QTEST_MAIN(TestCgthWindow)
#include "tst_cgthwindow.moc"
