/*
 * Drives the purchase entry window and its goods picker, line dialog and difference dialog through
 * their own buttons, keys and handlers, then compares the widgets with the rows left in the
 * database. Most tests start from a local Shop, which opens a test database, fixes the clock and
 * collects printed reports; lines then reach a bill through WritePurchaseLine, and a save turns
 * them into a booked bill. Message boxes have to be scripted before the step that raises them, and
 * modal dialogs are answered by a runner callback or a ModalScript. The windows share globals such
 * as CurSupplierId, CurBillNo, BillDate and BillStateCaption, so a check on one of these has to
 * follow directly on the window it is about.
 */
#include "core/AppServices.h"
#include "core/WindowNames.h"
#include "core/Globals.h"
#include "core/ProgramSettings.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/report/ReportPreview.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/MoneyEdit.h"
#include "shop/BillShared.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopWindows.h"
#include "shop/cgjh.h"
#include "shop/cgjh_booking.h"
#include "shop/tsxx.h"
#include "support/BillProbe.h"
#include "support/GridCheck.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

namespace {

const QDateTime Now(QDate(2007, 1, 5), QTime(10, 0));
// The number carries the date of Now as 070105 and ends in a running count, so it is what a new
// window draws on that day while nothing is stored. Moving Now to another day means changing this
// constant and the other literal numbers in the tests with it.
const QString FirstNo = QStringLiteral("CJ070105010001");

// A null or missing value becomes 0 through QVariant::toInt, so a query on a column cannot tell an
// absent row from a stored zero. Where that matters, ask for count(*) instead.
int count(const QString &sql, const QVariantList &values = {})
{
    return TestDb::scalar(sql, values).toInt();
}

// Amounts are read as Currency so that the checks can compare and subtract them in the type the
// windows use, as save() does for the change of a supplier's balance.
Currency money(const QString &sql, const QVariantList &values = {})
{
    return Currency::fromVariant(TestDb::scalar(sql, values));
}

// A program folder with the purchase template, the small shop and a fixed clock.
struct Shop {
    // Declared before previews and so destroyed after it. The destructor body runs before either
    // goes, which is why the preview sink is cleared there.
    TestEnv env;
    // Collects what the sink receives, in print order. Its size tells how many prints a step
    // caused.
    QList<Report::PreparedReport> previews;

    // Empty, with a SKIP: prefix when the kind is not available, or the error.
    QString openKind(const QString &kind)
    {
        // The requested kind has to be opened first: open() below then finds the shared database
        // already open and leaves it alone, where it would otherwise start an sqlite shop.
        const QString e = TestShop::open(env, kind);
        if (!e.isEmpty())
            return e;
        return open() ? QString() : QStringLiteral("cannot prepare the shop");
    }

    bool open(bool withTemplate = true)
    {
        // Tests that call open() directly get sqlite. After openKind() the database is already
        // there, so only the clock, the globals and the template are set up here.
        const QString e = Db::shared().isOpen() ? QString() : TestShop::open(env, QStringLiteral("sqlite"));
        if (!e.isEmpty()) {
            qWarning("%s", qPrintable(e));
            return false;
        }
        // Bill numbers and default dates follow this clock. It has to be set before a window is
        // built, because the window draws its number while it is constructed.
        Clock::set(Now);
        CurUserName = QStringLiteral("admin");
        // This global outlives a test when several run in one process. Resetting it makes the test
        // start like a program that has not yet written a purchase line, which decides how a first
        // line treats a number that is already taken.
        PurchaseLinesWritten = false;
        // The template is copied into the test's own program folder from the tree named by
        // TIQ_SOURCE_DIR, so tests that print need that variable set. templateMissing passes false
        // to leave the folder without it.
        if (withTemplate) {
            QDir().mkpath(env.path("report"));
            QFile::copy(qEnvironmentVariable("TIQ_SOURCE_DIR")
                            + QStringLiteral("/resources/report/cgjh.rmf"),
                        env.path("report/cgjh.rmf"));
        }
        // The callback holds this, so a Shop has to stay where it was built for as long as the
        // sink is installed. A test may put its own sink in place, as afterSaveAndPrint does, and
        // should then go on filling previews itself.
        Report::setPreviewSink([this](const Report::PreparedReport &r) { previews << r; });
        return true;
    }
    // Whichever sink is installed at the end refers to objects of the finished test, so it is
    // removed before the members go.
    ~Shop() { Report::setPreviewSink({}); }
};

// Lines written as the line dialog writes them.
// The bill the picker and line dialog work for: the first number, nothing written yet, the
// main warehouse; the goods fields as the caller sets them.
BillLineTarget onFirstBill()
{
    // The goods id, name, price and quantity keep their defaults. Tests that open the line dialog
    // directly fill them in afterwards.
    BillLineTarget t;
    t.billNo = FirstNo;
    t.warehouseId = TestShop::MainWarehouse;
    return t;
}

bool addLines(const QString &no, const QList<std::tuple<QString, int, int>> &lines)
{
    // A first line may be moved to another free number when its own is taken, while later lines
    // have to stay with the bill. For two lines on an empty number the flag is therefore true,
    // then false; on a number that already has lines it is false from the start.
    bool first = count("select count(*) from jhsp where jhid=?", {no}) == 0;
    for (const auto &[spid, qty, price] : lines) {
        // A line that lands on another number counts as a failure, because the caller goes on
        // checking the number it asked for. Lines written before the failing one stay in the
        // table.
        const PurchaseLineWrite w = WritePurchaseLine(no, first, spid, qty, Currency(price), BillDate);
        if (!w.ok || w.billNo != no)
            return false;
        first = false;
    }
    return true;
}

// Lines entered through the window's add button, as the picker would write them.
bool enter(TFCgjh &w, const QList<std::tuple<QString, int, int>> &lines)
{
    // Stays false if the add button does not reach the runner at all, so a caller's QVERIFY also
    // catches a dead button.
    bool ok = false;
    // The runner refers to ok and lines of this call and is meant for the one click below. A later
    // add needs its own setPickerRunner or another call of enter().
    w.setPickerRunner([&](BillLineTarget &bill) { ok = addLines(bill.billNo, lines); });
    w.btnAddClick();
    return ok;
}

} // namespace

// Qt Test calls the private slots in the order they are declared. A slot whose name ends in _data
// fills the table that its namesake reads with QFETCH, and that namesake then runs once per row.
// The class has no members, so what a test needs is built inside the slot.
class TestCgjhWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensWithDefaults();
    void firstSupplierWithoutDefault();
    void save_data();
    void save();
    void afterSaveAndPrint();
    void refusedSaves_data();
    void refusedSaves();
    void differenceCancelledStoresNothing();
    void closePrompt_data();
    void closePrompt();
    void dateChangeSkipsPendingNumbers();
    void supplierSearchAndAccount();
    void templateMissing();
    void keyboardOfBillWindow();
    void picker();
    void pickerKeysAddTheGoodsUnderTheCursor();
    void pickerAddsWhatTheTypedSearchShows();
    void pickerSearchStartsEmptyAfterAnAdd();
    void pickerNumbersShowWhole();
    void pickerCancel_data();
    void pickerCancel();
    void lineDialog();
    void lineDialogMovesToFreeNumber();
    void differenceDialog();
    void registeredWindow();
    void screenshots();
};

// Checks what a window shows after one line of 10 at 12, hence 120.00 in both amount boxes, then
// sorting, then the settle-later setting. The last part builds a second window while the first
// still holds its lines.
void TestCgjhWindow::opensWithDefaults()
{
    Shop shop;
    QVERIFY(shop.open());
    TFCgjh w;
    QVERIFY(enter(w, {{TestShop::MusicBox, 10, 12}}));
    QCOMPARE(w.windowTitle(), QStringLiteral("采购进货"));
    QCOMPARE(w.size(), QSize(842, 587));
    QCOMPARE(ui(w).PageControl1()->tabText(0), QStringLiteral("采购进货"));
    // Lines already held under the number show at once.
    QCOMPARE(ui(w).cgdh()->text(), FirstNo);
    QCOMPARE(w.lines()->recordCount(), 1);
    QCOMPARE(ui(w).cgdh()->palette().color(QPalette::Text), QColor(Qt::red));
    QCOMPARE(ui(w).Edit1()->text(), QStringLiteral("华美礼品厂"));
    QCOMPARE(CurSupplierId, TestShop::Supplier);
    QCOMPARE(ui(w).ComboBox1()->currentText(), QStringLiteral("主仓库"));
    QCOMPARE(CurWarehouseId, TestShop::MainWarehouse);
    QCOMPARE(ui(w).ComboBoxjbr()->currentText(), QStringLiteral("张三"));
    QCOMPARE(CurHandlerId, TestShop::Employee);
    QCOMPARE(ui(w).DateTimePicker1()->date(), Now.date());
    QCOMPARE(BillStateCaption, QStringLiteral("[未审核]"));
    QCOMPARE(ui(w).yfje()->text(), QStringLiteral("￥120.00"));
    QCOMPARE(ui(w).sfje()->text(), QStringLiteral("￥120.00"));
    QCOMPARE(w.lastTotalText(), QStringLiteral("￥120.00"));
    QVERIFY(!ui(w).btnPanel()->isHidden());
    // The date is locked while the bill has lines, because choosing a date draws a new number and
    // the lines are stored under the old one. afterSaveAndPrint sees it unlocked again on the
    // empty next bill.
    QVERIFY(!ui(w).DateTimePicker1()->isEnabled());
    QVERIFY(ui(w).ghsgrid()->isHidden());
    QVERIFY(ui(w).ghspanel()->isHidden());
    QCOMPARE(ui(w).DBGridEh2()->footerText(0, 0), QStringLiteral("合计："));
    QCOMPARE(ui(w).DBGridEh2()->footerText(6, 0), QStringLiteral("10"));
    QCOMPARE(ui(w).DBGridEh2()->footerText(7, 0), QStringLiteral("￥120.00"));
    QVERIFY(ui(w).DBGridEh2()->striped());
    QCOMPARE(ui(w).DBGridEh2()->column(3).title, QStringLiteral("规格型号"));
    QCOMPARE(ui(w).DBGridEh2()->column(4).title, QStringLiteral("颜色"));

    // A title click sorts with a marker, a second one the other way.
    QVERIFY(enter(w, {{TestShop::TeddyBear, 5, 30}}));
    // Column 7 holds the line amount: 10 × 12 = 120 for the music box and 5 × 30 = 150 for the
    // bear. Ascending order therefore starts with the music box, and the second click starts with
    // the bear.
    Q_EMIT ui(w).DBGridEh2()->titleClicked(7, Qt::NoModifier);
    QCOMPARE(ui(w).DBGridEh2()->sortMarker(7), SortMarker::Up);
    QCOMPARE(ui(w).DBGridEh2()->cellText(0, 0), TestShop::MusicBox);
    Q_EMIT ui(w).DBGridEh2()->titleClicked(7, Qt::NoModifier);
    QCOMPARE(ui(w).DBGridEh2()->sortMarker(7), SortMarker::Down);
    QCOMPARE(ui(w).DBGridEh2()->cellText(0, 0), TestShop::TeddyBear);

    // The settle-later box comes from the shop's settings.
    ProfileFile ini = ShopIni();
    // Has to be written before the next window is built, since the box is set from the setting
    // during construction.
    iniWriteBool(ini, Ini::Jhgl, true);
    TFCgjh later;
    QVERIFY(ui(later).CheckBox1()->isChecked());
    QVERIFY(ui(later).sfje()->isReadOnly());
    QCOMPARE(ui(later).sfje()->text(), QStringLiteral("￥0.00"));
    QVERIFY(enter(later, {{TestShop::MusicBox, 10, 12}, {TestShop::TeddyBear, 5, 30}}));
    // The first window's lines already occupy the first number, so this one has drawn the next.
    // enter() would have failed if the number had changed only while the lines were written.
    QCOMPARE(ui(later).cgdh()->text(), QStringLiteral("CJ070105010002"));
    QCOMPARE(ui(later).sfje()->text(), QStringLiteral("￥0.00"));
    // setChecked does not emit clicked, so the handler is called by hand. It unlocks the paid box
    // and fills it with the total, 120 + 150 = 270.
    ui(later).CheckBox1()->setChecked(false);
    later.CheckBox1Click();
    QVERIFY(!ui(later).sfje()->isReadOnly());
    QCOMPARE(ui(later).sfje()->text(), QStringLiteral("￥270.00"));
}

void TestCgjhWindow::firstSupplierWithoutDefault()
{
    Shop shop;
    QVERIFY(shop.open());
    // The flag is cleared for the whole table first, so that the second supplier is the only one
    // carrying it and the window cannot land on it by chance of order.
    QVERIFY(TestDb::exec("update ghsxx set mrghs=0"));
    QVERIFY(TestDb::exec("update ghsxx set mrghs=1 where id=?", {TestShop::SecondSupplier}));
    {
        // The inner block destroys this window before the next one is built, because both write
        // CurSupplierId.
        TFCgjh w;
        QCOMPARE(CurSupplierId, TestShop::SecondSupplier);
    }
    // With no supplier flagged the window still has to come up with one selected, here
    // TestShop::Supplier.
    QVERIFY(TestDb::exec("update ghsxx set mrghs=0"));
    TFCgjh w;
    QCOMPARE(CurSupplierId, TestShop::Supplier);
    QCOMPARE(ui(w).Edit1()->text(), QStringLiteral("华美礼品厂"));
}

void TestCgjhWindow::save_data()
{
    // The goods come to 10 × 12 + 5 × 8 = 160 in each row. The balance change is the amount paid
    // less the due stored in the header: 100 − 160 = −60 when owed, 100 − 100 = 0 with a discount,
    // 180 − 160 = 20 when overpaid. A negative balance is money the shop owes.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("paid");
    QTest::addColumn<bool>("settleLater");
    QTest::addColumn<int>("answer");        // -1 no question, 0 owed, 1 discount
    QTest::addColumn<QString>("headerDue");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("balanceChange");
    QTest::addColumn<int>("cashRows");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("strip");
    QTest::newRow("paid in full") << "sqlite" << "160" << false << -1 << "160" << "0" << "0" << 1 << ""
        << "增加进货单:CJ070105010001,共2商品。金额:160元。" << "相差金额：0.00元";
    QTest::newRow("owed") << "sqlite" << "100" << false << 0 << "160" << "0" << "-60" << 1 << "此单欠款:60元"
        << "增加进货单:CJ070105010001,共2商品。金额:100元。" << "欠款金额：60元";
    // The discount lowers the stored due itself, from 160 to 100. The 60 goes into the discount
    // column and nothing is left owing, so the strip shows no difference.
    QTest::newRow("discount") << "sqlite" << "100" << false << 1 << "100" << "60" << "0" << 1
        << "此单优惠:60元" << "增加进货单:CJ070105010001,共2商品。金额:100元。"
        << "相差金额：0.00元";
    // Nothing is paid, yet no question is expected: settling later already says that the whole
    // amount is owed. There is no cash row either, and the log entry leaves out the amount.
    QTest::newRow("settle later") << "sqlite" << "0" << true << -1 << "160" << "0" << "-160" << 0
        << "此单欠款:160元" << "增加进货单:CJ070105010001,共2商品。" << "欠款金额：160元";
    // Paying too much raises no question. The strip names the surplus as prepaid, while the remark
    // shows the same 20 as a negative debt.
    QTest::newRow("overpaid") << "sqlite" << "180" << false << -1 << "160" << "0" << "20" << 1
        << "此单欠款:-20元" << "增加进货单:CJ070105010001,共2商品。金额:180元。"
        << "预存金额：20元";
    // The same window on the server.
    QTest::newRow("owed, server") << "postgres" << "100" << false << 0 << "160" << "0" << "-60" << 1
        << "此单欠款:60元" << "增加进货单:CJ070105010001,共2商品。金额:100元。" << "欠款金额：60元";
    // The expected values equal those of the sqlite row with the same case. Without a server these
    // rows are skipped and do not fail.
    QTest::newRow("settle later, server") << "postgres" << "0" << true << -1 << "160" << "0"
        << "-160" << 0 << "此单欠款:160元" << "增加进货单:CJ070105010001,共2商品。"
        << "欠款金额：160元";
}

// The window's part of a save: the question, the booking, log, print, next bill.
void TestCgjhWindow::save()
{
    QFETCH(QString, kind);
    QFETCH(QString, paid);
    QFETCH(bool, settleLater);
    QFETCH(int, answer);
    Shop shop;
    const QString opened = shop.openKind(kind);
    // mid(5) cuts off the five characters of the prefix and leaves the reason for the skip. An
    // error without that prefix fails the test in the next check.
    if (opened.startsWith(QLatin1String("SKIP:")))
        QSKIP(qPrintable(opened.mid(5)));
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    // The strip texts in the data hold for a supplier without rows in ghsfk. The balance is read
    // before the save because the supplier may start with one; only the change is compared later.
    QVERIFY(TestDb::exec("delete from ghsfk"));
    const Currency balance = money("select lwje from ghsxx where id=?", {TestShop::Supplier});

    TFCgjh w;
    QVERIFY(enter(w, {{TestShop::MusicBox, 10, 12}, {TestShop::TeddyBear, 5, 8}}));
    int asked = 0;
    QString askedAmount;
    // True books the missing amount as debt, false as a discount, and an empty optional calls the
    // save off. The counter matters for rows with answer -1, where the returned false would
    // otherwise pass unnoticed.
    w.setDifferenceQuestion([&](const QString &amount) -> std::optional<bool> {
        ++asked;
        askedAmount = amount;
        return answer == 0;
    });
    // The strip is shown by picking the supplier.
    w.SpeedButton1Click();
    w.DBGridListDblClick();
    QVERIFY(ui(w).ghspanel()->isVisibleTo(&w));
    // Ticking the box by code does not run its click handler, so the handler is called after it.
    // The amount is not typed in this case, since settling later locks the paid box.
    if (settleLater) {
        ui(w).CheckBox1()->setChecked(true);
        w.CheckBox1Click();
    } else {
        // Typed by hand, still in the box as plain text when F5 comes.
        ui(w).sfje()->setFocus();
        ui(w).sfje()->setText(paid);
        // setText is no key press to the window. The signal tells it that the amount was entered
        // by hand; the key itself adds nothing to the text.
        Q_EMIT ui(w).sfje()->keyTyped(Qt::Key_0);
    }
    // The blanks around the note check trimming: the header has to hold the text without them.
    ui(w).bz()->setText(QStringLiteral(" 春节备货 "));
    ui(w).ysdh()->setText(QStringLiteral("YS-9"));
    QCOMPARE(ui(w).bz()->maxLength(), RemarkLength);
    // Expected before the click, because the message box comes up inside btnSaveClick. The other
    // tests give just a part of this text, so an expectation needs to match only a piece of the
    // message.
    shop.env.msgs().expect(QStringLiteral("商品入库单保存后不能再修改，是否确定保存?"), Msg::Yes);
    QVERIFY(w.btnSaveClick());
    QCOMPARE(asked, answer < 0 ? 0 : 1);
    if (answer >= 0)
        QCOMPARE(askedAmount, QStringLiteral("60"));

    QFETCH(QString, headerDue);
    QFETCH(QString, discount);
    QFETCH(QString, balanceChange);
    QFETCH(int, cashRows);
    // The due is what remains after a discount, the paid amount is stored as typed, and the
    // discount stands in its own column: 100, 100 and 60 for the discount row.
    QCOMPARE(money("select yfje from jhd where id=?", {FirstNo}), Currency::fromString(headerDue));
    QCOMPARE(money("select sfje from jhd where id=?", {FirstNo}), Currency::fromString(paid));
    QCOMPARE(money("select yhje from jhd where id=?", {FirstNo}), Currency::fromString(discount));
    QCOMPARE(TestDb::scalar("select bid from jhd where id=?", {FirstNo}).toString(), QStringLiteral("YS-9"));
    QCOMPARE(TestDb::scalar("select bz from jhd where id=?", {FirstNo}).toString(), QStringLiteral("春节备货"));
    QCOMPARE(money("select lwje from ghsxx where id=?", {TestShop::Supplier}) - balance,
             Currency::fromString(balanceChange));
    QCOMPARE(count("select count(*) from xjyh where did=?", {FirstNo}), cashRows);
    // Money paid to a supplier leaves the till, so the cash row carries the paid amount with a
    // minus sign: −100 for a payment of 100.
    if (cashRows)
        QCOMPARE(money("select je from xjyh where did=?", {FirstNo}), -Currency::fromString(paid));
    // One journal row is written per goods line, and the bill has two lines.
    QCOMPARE(count("select count(*) from tempxsph where djh=? and bz='cj'", {FirstNo}), 2);

    QFETCH(QString, log);
    QCOMPARE(TestDb::scalar(QStringLiteral("select 类型 from usys_log where 应用名称='商品采购'")).toString(), log);
    QFETCH(QString, remark);
    // The window keeps the difference and discount of the last save although it has moved on to
    // the next bill, so the remark can still be built from them here.
    QCOMPARE(BillRemark(w.difference(), w.discount()), remark);
    QCOMPARE(shop.previews.size(), 1);
    QFETCH(QString, strip);
    QCOMPARE(ui(w).Label_xcje()->text(), strip);
    // The fallback is the opposite of the expected value, so a setting that was not written fails
    // the check.
    QCOMPARE(iniReadBool(ShopIni(), Ini::Jhgl, !settleLater), settleLater);
    QCOMPARE(ui(w).sfje()->isReadOnly(), settleLater);
}

void TestCgjhWindow::afterSaveAndPrint()
{
    Shop shop;
    QVERIFY(shop.open());
    // The missing address checks that a null supplier field does not stop the print. The contact
    // and the telephone number have to appear on the page further down.
    QVERIFY(TestDb::exec("update ghsxx set lxr=' 王经理 ', lxdh='0571-1', lxdz=null where id=?",
                         {TestShop::Supplier}));
    TFCgjh w;
    QVERIFY(enter(w, {{TestShop::MusicBox, 10, 12}, {TestShop::TeddyBear, 5, 8}}));
    // True books the missing 160 − 100 = 60 as debt, which is the amount in the printed remark.
    w.setDifferenceQuestion([](const QString &) -> std::optional<bool> { return true; });
    ui(w).sfje()->setText(QStringLiteral("100"));
    Q_EMIT ui(w).sfje()->keyTyped(Qt::Key_0);
    ui(w).bz()->setText(QStringLiteral("备注一"));
    ui(w).ysdh()->setText(QStringLiteral("YS-1"));
    ui(w).ComboBoxjbr()->setCurrentIndex(1);
    // While the booked bill's print is up, the window already holds the next, empty bill: a
    // close from there never touches the booked one.
    QString numberDuring, stateDuring;
    // −1 and false are values a successful callback would not leave behind, so the checks after
    // the save also fail if the sink was not reached.
    int linesDuring = -1;
    bool closesQuietly = false;
    // Replaces the sink set by Shop, so it has to append to shop.previews itself for the later
    // count. It runs inside btnSaveClick, which is how the test sees the window in the middle of a
    // save.
    Report::setPreviewSink([&](const Report::PreparedReport &r) {
        shop.previews << r;
        numberDuring = ui(w).cgdh()->text();
        stateDuring = BillStateCaption;
        linesDuring = w.lines()->recordCount();
        closesQuietly = w.FormClose();
    });
    shop.env.msgs().expect(QStringLiteral("是否确定保存"), Msg::Yes);
    QVERIFY(w.btnSaveClick());
    QCOMPARE(numberDuring, QStringLiteral("CJ070105010002"));
    QCOMPARE(stateDuring, QStringLiteral("[未审核]"));
    QCOMPARE(linesDuring, 0);
    QVERIFY(closesQuietly);
    // The close made during the print discards the draft shown at that moment. Both lines of the
    // booked bill have to survive it.
    QCOMPARE(count("select count(*) from jhsp where jhid=?", {FirstNo}), 2);

    // What the save printed: the booked bill, its remark as stored.
    QCOMPARE(TestDb::scalar("select bz from jhd where id=?", {FirstNo}).toString(), QStringLiteral("备注一"));
    QCOMPARE(shop.previews.size(), 1);
    // The separator keeps neighbouring texts of the page from running together, so a search cannot
    // match across two of them.
    const QString printed = shop.previews.first().pageTexts(0).join(QLatin1Char('|'));
    // The page says that the bill is approved although BillStateCaption already reads unapproved
    // while printing. The print therefore has to work from values taken for the booked bill and
    // not from the window's current state.
    for (const QString &part : {QStringLiteral("[已审核]"), FirstNo, QStringLiteral("主仓库"),
                                QStringLiteral("2007-01-05"), MoneyToChinese(Currency(160)),
                                MoneyToChinese(Currency(100)), QStringLiteral("李四"),
                                QStringLiteral("华美礼品厂"), QStringLiteral("备注一"),
                                QStringLiteral("王经理"), QStringLiteral("0571-1"),
                                QStringLiteral("此单欠款:60元"), QStringLiteral("音乐盒"),
                                QStringLiteral("泰迪熊")})
        QVERIFY2(printed.contains(part), qPrintable(part));
    // The header stores the handler's id, while the cash row below stores the name.
    QCOMPARE(TestDb::scalar("select jbr from jhd where id=?", {FirstNo}).toInt(), TestShop::SecondEmployee);
    // The cash paid out is booked under the handler chosen in the window.
    QCOMPARE(TestDb::scalar("select jbr from xjyh where did=?", {FirstNo}).toString(),
             QStringLiteral("李四"));

    // The next bill: new number, no lines, zero amounts; supplier, warehouse, handler, date and
    // note kept; the notice.
    QCOMPARE(ui(w).cgdh()->text(), QStringLiteral("CJ070105010002"));
    QCOMPARE(CurBillNo, QStringLiteral("CJ070105010002"));
    QVERIFY(w.lines()->isEmpty());
    QCOMPARE(ui(w).yfje()->text(), QStringLiteral("￥0.00"));
    QCOMPARE(ui(w).sfje()->text(), QStringLiteral("￥0.00"));
    QVERIFY(ui(w).ysdh()->text().isEmpty());
    QCOMPARE(ui(w).bz()->text(), QStringLiteral("备注一"));
    QCOMPARE(ui(w).Edit1()->text(), QStringLiteral("华美礼品厂"));
    QCOMPARE(ui(w).ComboBoxjbr()->currentText(), QStringLiteral("李四"));
    QCOMPARE(ui(w).ComboBox1()->currentText(), QStringLiteral("主仓库"));
    QVERIFY(ui(w).btnPanel()->isHidden());
    QVERIFY(ui(w).DateTimePicker1()->isEnabled());
    QCOMPARE(BillStateCaption, QStringLiteral("[未审核]"));
    QVERIFY(PromptText.isEmpty());
    const QList<Tfrmtsxx *> shown = notices();
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.last()->text(), QStringLiteral("商品采购进货登记成功!"));
    qDeleteAll(shown);

    // A print between bills keeps the remark of the last save and says "[未审核]".
    const BillPrintJob after = w.printJob();
    QCOMPARE(*after.state, QStringLiteral("[未审核]"));
    QCOMPARE(variable(after, "sm"), QStringLiteral("此单欠款:60元"));
    QCOMPARE(variable(after, "dh"), QStringLiteral("CJ070105010002"));
}

void TestCgjhWindow::refusedSaves_data()
{
    // The message column holds a part of the text expected after any confirmation; empty means
    // that no further message may be needed. In the stock row it is the start of the error raised
    // by the test's own trigger.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("supplier typed, not picked") << "typed" << "供货商不存在，请确认!";
    QTest::newRow("declined") << "declined" << "";
    QTest::newRow("number already saved") << "saved" << "已被其他单据使用";
    QTest::newRow("stock step fails") << "stock" << "kc";
    QTest::newRow("no lines") << "nolines" << "";
}

// A refused or failed save writes nothing and the bill stays on screen.
void TestCgjhWindow::refusedSaves()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    Shop shop;
    QVERIFY(shop.open());
    TFCgjh w;
    if (fault != QLatin1String("nolines"))
        QVERIFY(enter(w, {{TestShop::MusicBox, 10, 12}}));
    // The paid box follows the total of 120 here, so there is no shortage to ask about. An
    // unexpected question ends the whole run at once.
    w.setDifferenceQuestion([](const QString &) -> std::optional<bool> {
        qFatal("no question expected");
        return std::nullopt;
    });
    auto &msgs = shop.env.msgs();
    if (fault == QLatin1String("typed")) {
        // One typed letter drops the chosen supplier and opens the search list. The save is then
        // refused before the confirmation, which is why this case expects just the refusal
        // message.
        QTest::keyClicks(ui(w).Edit1(), QStringLiteral("h"));
        QCOMPARE(CurSupplierId, 0);
        QVERIFY(ui(w).ghsgrid()->isVisibleTo(&w));
    } else if (fault == QLatin1String("declined")) {
        msgs.expect(QStringLiteral("是否确定保存"), Msg::No);
    } else {
        if (fault != QLatin1String("nolines"))
            msgs.expect(QStringLiteral("是否确定保存"), Msg::Yes);
        // Inserted after the window has drawn its number, as if another bill had been saved under
        // it in the meantime. The booking has to notice this by itself.
        if (fault == QLatin1String("saved"))
            QVERIFY(TestDb::exec("insert into jhd(id, ghs, ck, yfje, sfje) values(?, 2, 1, 5, 5)", {FirstNo}));
        // The trigger makes the stock update fail in the middle of booking. The unchanged counts
        // below then prove that whatever was written before that step is rolled back.
        if (fault == QLatin1String("stock"))
            QVERIFY(TestDb::exec("create trigger kc_fault before update on kc begin "
                                 "select raise(abort, 'kc refused'); end"));
    }
    if (!message.isEmpty())
        msgs.expect(message);
    // Counted after the fault is in place, so the header inserted for the saved-number case
    // belongs to the starting value and is not mistaken for one written by the save.
    const int headers = count("select count(*) from jhd");
    const int cash = count("select count(*) from xjyh");
    const int journal = count("select count(*) from tempxsph");
    QVERIFY(!w.btnSaveClick());
    // Catches a save that was refused for another reason before it came to the expected message.
    QVERIFY2(msgs.pending().isEmpty(), qPrintable(msgs.pending().join(',')));
    QCOMPARE(count("select count(*) from jhd"), headers);
    QCOMPARE(count("select count(*) from xjyh"), cash);
    QCOMPARE(count("select count(*) from tempxsph"), journal);
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox}), 10);
    QCOMPARE(ui(w).cgdh()->text(), FirstNo);
    QCOMPARE(w.lines()->recordCount(), fault == QLatin1String("nolines") ? 0 : 1);
    QVERIFY(notices().isEmpty());
    QVERIFY(shop.previews.isEmpty());
    QCOMPARE(BillStateCaption, QStringLiteral("[未审核]"));
}

void TestCgjhWindow::differenceCancelledStoresNothing()
{
    Shop shop;
    QVERIFY(shop.open());
    TFCgjh w;
    QVERIFY(enter(w, {{TestShop::MusicBox, 10, 12}}));
    // An empty optional stands for leaving the difference dialog without a choice. Paying 20 of
    // 120 makes sure that the question comes up.
    w.setDifferenceQuestion([](const QString &) -> std::optional<bool> { return std::nullopt; });
    ui(w).sfje()->setText(QStringLiteral("20"));
    Q_EMIT ui(w).sfje()->keyTyped(Qt::Key_0);
    shop.env.msgs().expect(QStringLiteral("是否确定保存"), Msg::Yes);
    QVERIFY(!w.btnSaveClick());
    QCOMPARE(count("select count(*) from jhd"), 0);
    // The settle-later setting is written by a successful save, so a cancelled one has to leave
    // the key absent, and the amount stays as it was typed.
    QVERIFY(!ShopIni().valueExists(QStringLiteral("jxc"), QStringLiteral("jhgl")));
    QCOMPARE(ui(w).sfje()->text(), QStringLiteral("20"));
}

void TestCgjhWindow::closePrompt_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saveAnswer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("linesLeft");
    QTest::addColumn<bool>("bookedMeanwhile");
    // No discards the draft lines, so none are left. After a save the same table still holds two
    // lines, because booked goods remain stored under their number.
    QTest::newRow("no: lines deleted") << int(Msg::No) << false << true << 0 << false;
    QTest::newRow("cancel: stays") << int(Msg::Cancel) << false << false << 2 << false;
    QTest::newRow("yes, save declined: stays") << int(Msg::Yes) << false << false << 2 << false;
    QTest::newRow("yes, saved: closes") << int(Msg::Yes) << true << true << 2 << false;
    // The window still takes a booked number for its draft: the booked lines stay.
    QTest::newRow("no, number booked: lines kept") << int(Msg::No) << false << true << 2 << true;
}

void TestCgjhWindow::closePrompt()
{
    QFETCH(int, answer);
    QFETCH(bool, saveAnswer);
    QFETCH(bool, closes);
    QFETCH(int, linesLeft);
    QFETCH(bool, bookedMeanwhile);
    Shop shop;
    QVERIFY(shop.open());
    // Another bill's lines are never touched.
    QVERIFY(addLines(QStringLiteral("CJ070105010009"), {{TestShop::MusicBox, 1, 1}}));
    auto *w = new TFCgjh;
    QVERIFY(enter(*w, {{TestShop::MusicBox, 10, 12}, {TestShop::TeddyBear, 5, 8}}));
    // Read from the window and not assumed to be FirstNo, because the line already stored under
    // the other number can influence which number is drawn.
    const QString no = ui(*w).cgdh()->text();
    // Books the draft's number behind the window's back, which goes on treating it as unsaved. The
    // amount is the draft's own total, 10 × 12 + 5 × 8 = 160.
    if (bookedMeanwhile) {
        PurchaseBill b;
        b.billNo = no;
        b.date = Now.date();
        b.warehouseId = TestShop::MainWarehouse;
        b.supplierId = TestShop::Supplier;
        b.due = b.paid = Currency(160);
        QVERIFY(BookPurchaseBill(b).ok);
    }
    w->show();
    auto &msgs = shop.env.msgs();
    // Queued in the order the boxes appear: the close question first, then the save confirmation,
    // which comes up only after a Yes.
    msgs.expect(QStringLiteral("当前单据未保存，是否保存?"), Msg::Button(answer));
    if (answer == Msg::Yes)
        msgs.expect(QStringLiteral("是否确定保存"), saveAnswer ? Msg::Yes : Msg::No);
    // Sent to the grid inside the window, to show that the key closes the bill from there too.
    QTest::keyClick(ui(*w).DBGridEh2()->view(), Qt::Key_Escape);
    QCOMPARE(w->isVisible(), !closes);
    QCOMPARE(count("select count(*) from jhsp where jhid=?", {no}), linesLeft);
    QCOMPARE(count("select count(*) from jhsp where jhid='CJ070105010009'"), 1);
    // The window is deleted before the last count, so anything its destructor did to the headers
    // would show. That is why it is built with new here.
    delete w;
    QCOMPARE(count("select count(*) from jhd"),
             (answer == Msg::Yes && saveAnswer) || bookedMeanwhile ? 1 : 0);
    qDeleteAll(notices());
}

void TestCgjhWindow::dateChangeSkipsPendingNumbers()
{
    Shop shop;
    QVERIFY(shop.open());
    // The clock stands on the 9th so that choosing the 5th is a real change of date. No number of
    // the 9th is stored, so the window opens with 0001.
    Clock::set(QDateTime(QDate(2007, 1, 9), QTime(9, 0)));
    QVERIFY(TestDb::exec("insert into jhd(id, ghs, ck, jhrq, yfje, sfje) values('CJ070105010003', 1, 1, '2007-01-05', 0, 0)"));
    // The pending bill ends in 0007 and the booked one in 0003, so the next number for the 5th has
    // to be 0008. Looking at the header table alone would give 0004 and run into the pending
    // numbers.
    QVERIFY(TestDb::exec("insert into shdj(id, rq) values('CJ070105010007', '2007-01-05')"));
    TFCgjh w;
    QCOMPARE(ui(w).cgdh()->text(), QStringLiteral("CJ070109010001"));
    ui(w).DateTimePicker1()->setDate(QDate(2007, 1, 5));
    QCOMPARE(ui(w).cgdh()->text(), QStringLiteral("CJ070105010008"));
    QCOMPARE(CurBillNo, QStringLiteral("CJ070105010008"));
    QCOMPARE(BillDate.date(), QDate(2007, 1, 5));
    // Without pending bills the header table decides.
    QVERIFY(TestDb::exec("delete from shdj"));
    // Setting a QDateEdit to the date it already shows emits no change signal. The step over the
    // 6th forces a fresh draw for the 5th, which gives 0003 + 1 = 0004.
    ui(w).DateTimePicker1()->setDate(QDate(2007, 1, 6));
    ui(w).DateTimePicker1()->setDate(QDate(2007, 1, 5));
    QCOMPARE(ui(w).cgdh()->text(), QStringLiteral("CJ070105010004"));
}

void TestCgjhWindow::supplierSearchAndAccount()
{
    Shop shop;
    QVERIFY(shop.open());
    // The quote would break a statement built by pasting the text in. The next two names go
    // together: a percent sign taken as a wildcard would make a search for 50% find 500 Things as
    // well.
    QVERIFY(TestDb::exec("insert into ghsxx(ghsmc, jm, lwje) values('O''Brien Gifts', 'OBG', 0)"));
    QVERIFY(TestDb::exec("insert into ghsxx(ghsmc, jm, lwje) values('50% Off', 'OFF', 0)"));
    QVERIFY(TestDb::exec("insert into ghsxx(ghsmc, jm, lwje) values('500 Things', 'OT', 0)"));
    TFCgjh w;
    w.show();
    struct Case {
        const char *typed;
        QStringList names;
    } cases[] = {{"O'Brien", {"O'Brien Gifts"}}, {"50%", {"50% Off"}}, {"hmlp", {"华美礼品厂"}},
                 {"华美", {"华美礼品厂"}}};
    for (const Case &k : cases) {
        ui(w).Edit1()->clear();
        const QString typed = QString::fromUtf8(k.typed);
        // Set back to a chosen supplier before the text is entered, so the check for 0 proves that
        // this edit dropped the choice.
        CurSupplierId = TestShop::Supplier;
        // The two byte strings are equal only for plain ASCII text, which can be sent as key
        // presses. Chinese text takes the other branch.
        if (typed.toLatin1() == QByteArray(k.typed)) {
            QTest::keyClicks(ui(w).Edit1(), typed);
        } else {
            // Typed through an input method: the box's edit signal is all that comes.
            ui(w).Edit1()->setText(typed);
            Q_EMIT ui(w).Edit1()->textEdited(typed);
        }
        QCOMPARE(CurSupplierId, 0);
        QVERIFY(ui(w).ghsgrid()->isVisible());
        QStringList names;
        for (int r = 0; r < w.suppliers()->recordCount(); ++r)
            names << ui(w).DBGridList()->cellText(r, 0);
        QCOMPARE(names, k.names);
    }
    // Enter moves into the list, Enter there picks.
    QTest::keyClick(ui(w).Edit1(), Qt::Key_Return);
    // Focus can be checked only when the platform gives the test an active window; without one the
    // check is passed over.
    QVERIFY(ui(w).DBGridList()->view()->hasFocus() || !QApplication::activeWindow());
    w.DBGridListDblClick();
    QCOMPARE(CurSupplierId, TestShop::Supplier);
    QVERIFY(ui(w).ghsgrid()->isHidden());
    QVERIFY(ui(w).ghspanel()->isVisible());
    QVERIFY(ui(w).label_yfje()->text().startsWith(QStringLiteral("应付金额：")));

    // A supplier without bills or payments.
    QVERIFY(TestDb::exec("delete from ghsfk"));
    ui(w).Edit1()->clear();
    QTest::keyClicks(ui(w).Edit1(), QStringLiteral("50%"));
    // The text is matched literally, so the list holds just the one supplier and the pick is
    // certain. With nothing bought or paid, both figures have to read zero.
    w.DBGridListDblClick();
    QCOMPARE(ui(w).Label_xcje()->text(), QStringLiteral("相差金额：0.00元"));
    QCOMPARE(ui(w).label_yfje()->text(), QStringLiteral("应付金额：0.00元"));

    // The button lists everyone; beyond 12 rows the scroll bar shows and the first column
    // narrows.
    w.SpeedButton1Click();
    QCOMPARE(ui(w).DBGridList()->view()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The shop's suppliers and the three added above still fit without a scroll bar. Ten more take
    // the list past 12 rows, and the second click reads the table again to see them.
    for (int i = 0; i < 10; ++i)
        QVERIFY(TestDb::exec("insert into ghsxx(ghsmc, jm, lwje) values(?, 'X', 0)",
                             {QStringLiteral("供货商%1").arg(i)}));
    w.SpeedButton1Click();
    QCOMPARE(ui(w).DBGridList()->view()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(ui(w).DBGridList()->column(0).width, 134);
    QTest::mouseClick(ui(w).btnCancel(), Qt::LeftButton);
    QVERIFY(ui(w).ghsgrid()->isHidden());
}

void TestCgjhWindow::templateMissing()
{
    Shop shop;
    QVERIFY(shop.open(false));
    TFCgjh w;
    QVERIFY(enter(w, {{TestShop::MusicBox, 10, 12}}));
    auto &msgs = shop.env.msgs();
    msgs.expect(QStringLiteral("是否确定保存"), Msg::Yes);
    // The bill is booked before printing starts, so a missing template costs the print and not the
    // bill: the error is shown, the save still returns true and the next number is drawn.
    msgs.expect(QStringLiteral("report\\cgjh.rmf文件不存在！"));
    QVERIFY(w.btnSaveClick());
    QCOMPARE(count("select count(*) from jhd where id=?", {FirstNo}), 1);
    QCOMPARE(msgs.messages().last().icon, Msg::Icon::Error);
    QCOMPARE(ui(w).cgdh()->text(), QStringLiteral("CJ070105010002"));
    qDeleteAll(notices());
}

void TestCgjhWindow::keyboardOfBillWindow()
{
    Shop shop;
    QVERIFY(shop.open());
    TFCgjh w;
    int pickers = 0, lineInputs = 0;
    BillLineTarget offered;
    w.setPickerRunner([&](BillLineTarget &bill) {
        ++pickers;
        QVERIFY(addLines(bill.billNo, {{TestShop::MusicBox, 2, 12}}));
    });
    // Records the offered line and writes nothing, so the bill keeps its quantity of 2 for the
    // steps that follow.
    w.setLineInputRunner([&](BillLineTarget &line) {
        ++lineInputs;
        offered = line;
    });
    // The keys go to the note box, so the test shows that the window acts on them while one of its
    // fields has the focus.
    QWidget *inside = ui(w).bz();
    // Without lines F3, F4 and F9 do nothing.
    QTest::keyClick(inside, Qt::Key_F3);
    QTest::keyClick(inside, Qt::Key_F4);
    QTest::keyClick(inside, Qt::Key_F9);
    QCOMPARE(lineInputs, 0);
    QVERIFY(shop.previews.isEmpty());
    QTest::keyClick(inside, Qt::Key_F2);
    QCOMPARE(pickers, 1);
    QVERIFY(!ui(w).btnPanel()->isHidden());
    QCOMPARE(ui(w).yfje()->text(), QStringLiteral("￥24.00"));
    QTest::keyClick(inside, Qt::Key_F3);
    QCOMPARE(lineInputs, 1);
    // F3 has to hand over the bill's current line as it is stored: 2 pieces at 12, not the default
    // quantity or a price from the goods table.
    QCOMPARE(offered.spid, TestShop::MusicBox);
    QCOMPARE(offered.price, Currency(12));
    QCOMPARE(offered.quantity, 2.0);
    QCOMPARE(offered.billNo, w.billNo());
    QTest::keyClick(inside, Qt::Key_F9);
    QCOMPARE(shop.previews.size(), 1);
    // F4 asks; No keeps the line.
    shop.env.msgs().expect(QStringLiteral("确定要删除所选《音乐盒》商品码?"), Msg::No);
    QTest::keyClick(inside, Qt::Key_F4);
    QCOMPARE(w.lines()->recordCount(), 1);
    // F5 saves (declined here).
    shop.env.msgs().expect(QStringLiteral("是否确定保存"), Msg::No);
    // Declining leaves the bill unsaved with its line, which the close questions below depend on.
    QTest::keyClick(inside, Qt::Key_F5);
    // Enter in the paid box moves on.
    w.show();
    w.activateWindow();
    ui(w).sfje()->setFocus();
    QTest::keyClick(ui(w).sfje(), Qt::Key_Return);
    // Without an active window there may be no focus widget at all. The check then passes and
    // fails only if the focus is still in the paid box.
    QVERIFY(!QApplication::focusWidget() || QApplication::focusWidget() != ui(w).sfje());
    // Esc first closes an open supplier list, then the window (F6 too).
    w.SpeedButton1Click();
    QTest::keyClick(inside, Qt::Key_Escape);
    QVERIFY(ui(w).ghsgrid()->isHidden());
    QVERIFY(w.isVisible());
    shop.env.msgs().expect(QStringLiteral("当前单据未保存"), Msg::Cancel);
    QTest::keyClick(inside, Qt::Key_F6);
    QVERIFY(w.isVisible());
    shop.env.msgs().expect(QStringLiteral("当前单据未保存"), Msg::Cancel);
    QTest::keyClick(inside, Qt::Key_Escape);
    QVERIFY(w.isVisible());
    // Amount boxes as the save reads them: typed text, money text, an empty box (0 while the
    // caret is in it); anything else is no amount.
    struct Amount {
        const char *text;
        std::optional<Currency> value;
    } amounts[] = {{"160", Currency(160)}, {"￥1,234.50", Currency::fromString("1234.5")},
                   {"", Currency()}, {"12.", Currency(12)}, {"abc", std::nullopt}};
    for (const Amount &a : amounts)
        QCOMPARE(ReadAmountBox(QString::fromUtf8(a.text)), a.value);
}

void TestCgjhWindow::picker()
{
    Shop shop;
    QVERIFY(shop.open());
    // Made so that its name contains a percent sign and its price of 3 and stock of 4 are known.
    // It is in use, so it belongs to the counts below.
    QVERIFY(TestDb::exec("insert into spxx(id, spmc, jm, jy, jj, kc, lbid) values('0309001', '50% 特价', 'TJ', 0, 3, 4, ?)",
                         {TestShop::JewelleryCategory}));
    TFzjsp p(onFirstBill());
    QCOMPARE(p.windowTitle(), QStringLiteral("增加商品（采购进货）"));
    QCOMPARE(ui(p).PageControl1()->tabText(0), QStringLiteral("商品列表(&B)"));
    QCOMPARE(ui(p).PageControl1()->tabText(1), QStringLiteral("分类列表(&C)"));
    // Goods in use only; the footer sums the whole query.
    const int inUse = count("select count(*) from spxx where jy=0");
    QCOMPARE(p.goods()->recordCount(), inUse);
    QCOMPARE(ui(p).DBGridEh2()->footerText(0, 0), QStringLiteral("总库存"));
    QCOMPARE(ui(p).DBGridEh2()->footerText(5, 0),
             QString::number(count("select sum(kc) from spxx where jy=0")));
    // The bill has no lines yet, so there is nothing to change or delete. Both buttons have to
    // follow the number of lines as it grows and shrinks.
    QVERIFY(!ui(p).btnModi()->isEnabled());
    QVERIFY(!ui(p).btnDel()->isEnabled());

    // Search: typed text matched literally, acted on at Enter.
    ui(p).Edit1()->setText(QStringLiteral("50%"));
    p.Edit1KeyUp(Qt::Key_Return);
    QCOMPARE(p.goods()->recordCount(), 1);
    ui(p).Edit1()->setText(QStringLiteral("o'b"));
    p.Edit1KeyUp(Qt::Key_Return);
    QCOMPARE(p.goods()->recordCount(), 0);
    // Emptying the box brings the full list back without Enter, unlike a typed search.
    ui(p).Edit1()->clear();
    QCOMPARE(p.goods()->recordCount(), inUse);

    // Adding: a new goods item offers its purchase price and 1; one already on the bill its line.
    QStringList offers;
    // Writes 3 at a price of 7 whatever was offered. The first offer is the goods price with
    // quantity 1, hence 0309001/3/1; the second has to come from the stored line, hence
    // 0309001/7/3.
    p.setLineInputRunner([&](BillLineTarget &line) {
        offers << line.spid + QLatin1Char('/') + line.price.toString() + QLatin1Char('/')
                      + QString::number(line.quantity);
        return WritePurchaseLine(line.billNo, false, line.spid, 3, Currency(7), BillDate).ok;
    });
    QVERIFY(p.goods()->Locate(QStringLiteral("id"), QStringLiteral("0309001")));
    QTest::keyClick(ui(p).DBGridEh2()->view(), Qt::Key_F2);
    // The cursor is placed again so that the second add does not depend on where the first one
    // left the list.
    QVERIFY(p.goods()->Locate(QStringLiteral("id"), QStringLiteral("0309001")));
    p.DBGridEh2DblClick();
    QCOMPARE(offers, (QStringList{"0309001/3/1", "0309001/7/3"}));
    QCOMPARE(p.lines()->recordCount(), 1);
    QVERIFY(ui(p).btnModi()->isEnabled());
    // Adding the same goods twice replaces the line, so the total is 3 × 7 = 21 and not twice
    // that.
    QCOMPARE(ui(p).DBGridEh1()->footerText(3, 0), QStringLiteral("￥21.00"));

    // Categories: the tree filters the list; the goods page clears the filter.
    ui(p).PageControl1()->setCurrentWidget(ui(p).TabCategory());
    QVERIFY(ui(p).TreeView1()->topLevelItemCount() > 0);
    QTreeWidgetItem *jewellery = nullptr;
    for (int i = 0; i < ui(p).TreeView1()->topLevelItemCount(); ++i)
        if (CategoryOfNode(ui(p).TreeView1()->topLevelItem(i))->id == TestShop::JewelleryCategory)
            jewellery = ui(p).TreeView1()->topLevelItem(i);
    QVERIFY(jewellery);
    p.TreeView1Click(jewellery);
    QCOMPARE(p.goods()->recordCount(),
             count("select count(*) from spxx where jy=0 and lbid=?", {TestShop::JewelleryCategory}));
    // The goods grid serves both pages, so it has to be visible inside the category page while
    // that page is chosen.
    QVERIFY(ui(p).DBGridEh2()->isVisibleTo(ui(p).TabCategory()));
    ui(p).PageControl1()->setCurrentWidget(ui(p).TabGoods());
    QCOMPARE(p.goods()->recordCount(), inUse);

    // Delete asks first.
    shop.env.msgs().expect(QStringLiteral("确定要删除所选《50% 特价》商品码?"), Msg::Yes);
    QTest::keyClick(ui(p).DBGridEh1()->view(), Qt::Key_F4);
    QCOMPARE(count("select count(*) from jhsp where jhid=?", {FirstNo}), 0);
    QVERIFY(!ui(p).btnDel()->isEnabled());

    // F7: the goods editor for a new item, then the list read again.
    int editors = 0;
    // An empty id asks the editor for a new goods item. The row inserted here is in use, so the
    // list has to grow by one once it is read again.
    p.setGoodsEditorRunner([&](const QString &spid) {
        ++editors;
        QVERIFY(spid.isEmpty());
        QVERIFY(TestDb::exec("insert into spxx(id, spmc, jy) values('0309002', '新品', 0)"));
    });
    QTest::keyClick(ui(p).Edit1(), Qt::Key_F7);
    QCOMPARE(editors, 1);
    QCOMPARE(p.goods()->recordCount(), inUse + 1);
    // F5 closes keeping the lines, Esc at once.
    p.show();
    QTest::keyClick(ui(p).Edit1(), Qt::Key_F5);
    QCOMPARE(p.result(), int(QDialog::Accepted));
    QVERIFY(!p.isVisible());
}

// A shopkeeper adds goods by keys alone: F2 takes the goods under the cursor, Down moves to the
// next goods item, from wherever the focus was left by the add before.
void TestCgjhWindow::pickerSearchStartsEmptyAfterAnAdd()
{
    Shop shop;
    QVERIFY(shop.open());
    TFzjsp p(onFirstBill());
    p.show();
    p.activateWindow();
    // Key handling and focus depend on an active window, so the test asks for activation and waits
    // for it before sending keys.
    QApplication::setActiveWindow(&p);
    QVERIFY(QTest::qWaitForWindowActive(&p));
    ui(p).Edit1()->setText(QStringLiteral("音乐"));
    QTest::keyClick(ui(p).Edit1(), Qt::Key_Return);
    QCOMPARE(p.goods()->recordCount(), 1);
    ModalScript script;
    // Has to be registered before the double click, which stays inside the modal dialog until the
    // script presses its save button. The offered quantity is accepted as it stands.
    script.on<TFjthsp>(QStringLiteral("one"), [](TFjthsp *d) {
        QTest::mouseClick(ui(*d).btnSave(), Qt::LeftButton);
    });
    p.DBGridEh2DblClick();
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
    QCOMPARE(p.lines()->recordCount(), 1);
    // The next code is typed into an empty box; what was found stays for the arrows.
    QCOMPARE(ui(p).Edit1()->text(), QString());
    // In picker() emptying the box by itself shows all goods again. After an add the box is
    // emptied too, but the found row has to stay.
    QCOMPARE(p.goods()->recordCount(), 1);
}

void TestCgjhWindow::pickerKeysAddTheGoodsUnderTheCursor()
{
    Shop shop;
    QVERIFY(shop.open());
    TFzjsp p(onFirstBill());
    p.show();
    p.activateWindow();
    QApplication::setActiveWindow(&p);
    QVERIFY(QTest::qWaitForWindowActive(&p));
    QVERIFY(p.goods()->recordCount() >= 3);
    // The ids are read before anything is added, so they describe the order in which the cursor
    // will walk through the list.
    QStringList ids;
    for (int row = 0; row < 3; ++row)
        ids << ui(p).DBGridEh2()->cellText(row, 0);

    ModalScript script;
    // Three answers are queued, one per expected dialog, with quantities 1, 2 and 3. A wrong row
    // under the cursor shows later as a quantity stored for the wrong goods.
    for (int i = 0; i < 3; ++i) {
        script.on<TFjthsp>(QStringLiteral("quantity %1").arg(i + 1), [i](TFjthsp *d) {
            ui(*d).Editsl()->setText(QString::number(i + 1));
            QTest::mouseClick(ui(*d).btnSave(), Qt::LeftButton);
        });
    }
    // Keys go where the keyboard focus is, as they do for a person; the release of a key that
    // opened the line dialog lands where the focus is once the dialog has closed.
    const auto press = [&p](Qt::Key key) {
        // The press can open the line dialog and return only after it has closed. The focus is
        // therefore looked up again for the release and not kept from before.
        QTest::keyPress(QApplication::focusWidget(), key);
        // The window manager hands the picker back its activation when the dialog closes.
        if (!QApplication::activeWindow()) {
            p.activateWindow();
            QApplication::setActiveWindow(&p);
        }
        QTest::keyRelease(QApplication::focusWidget(), key);
    };
    // With rows counted from 0, the first F2 adds row 0, and Down and F2 add row 1. Down, Up and
    // Down then go to rows 2, 1 and 2, so the last F2 adds row 2.
    press(Qt::Key_F2);
    // The search box takes the focus after an add, ready for the next code.
    QCOMPARE(QApplication::focusWidget(), ui(p).Edit1());
    press(Qt::Key_Down);
    press(Qt::Key_F2);
    // Up and Down again from the search box: the grid's cursor moves, not the text's.
    press(Qt::Key_Down);
    press(Qt::Key_Up);
    press(Qt::Key_Down);
    press(Qt::Key_F2);
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));

    // One line for each of the first three goods, with the quantity typed for it.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(count("select sl from jhsp where jhid=? and spid=?", {FirstNo, ids[i]}), i + 1);
    QCOMPARE(p.lines()->recordCount(), 3);
}

// Text typed into the search box and F2 (or the add button) at once, without Enter: the key
// acts on what the search shows for the text, never on the row the old list had under the
// cursor; a text that finds nothing adds nothing.
void TestCgjhWindow::pickerAddsWhatTheTypedSearchShows()
{
    Shop shop;
    QVERIFY(shop.open());
    TFzjsp p(onFirstBill());
    QStringList offered;
    // Returning false means that no line was added, so the bill stays empty and the cases do not
    // affect each other. The test looks just at which goods would have been offered.
    p.setLineInputRunner([&](BillLineTarget &line) {
        offered << line.spid;
        return false;
    });
    QVERIFY(p.goods()->recordCount() > 1);
    // A condition for the test to mean anything: if the necklace were under the cursor already,
    // acting on the old row would give the right answer by accident.
    QVERIFY(p.goods()->fieldByName(QStringLiteral("id"))->asString() != TestShop::Necklace);
    struct Case {
        const char *typed;
        bool byKey;
        QStringList added;
    };
    // The first text finds the necklace and is added by key, the second finds the music box and is
    // added by button. The last finds nothing, so no line dialog may be asked for.
    for (const Case &c : {Case{"sjx", true, {TestShop::Necklace}},
                          Case{"yyh", false, {TestShop::MusicBox}},
                          Case{"no such goods", true, {}}}) {
        offered.clear();
        ui(p).Edit1()->clear();
        ui(p).Edit1()->setFocus();
        QTest::keyClicks(ui(p).Edit1(), QString::fromLatin1(c.typed));
        if (c.byKey)
            QTest::keyClick(ui(p).Edit1(), Qt::Key_F2);
        else
            QTest::mouseClick(ui(p).btnAddGoods(), Qt::LeftButton);
        QCOMPARE(offered, c.added);
    }
}

// At the picker's default size prices, amounts and stock show whole, and neither list scrolls
// sideways.
void TestCgjhWindow::pickerNumbersShowWhole()
{
    Shop shop;
    QVERIFY(shop.open());
    QVERIFY(TestDb::exec("update spxx set jj=99999.99, kc=123456 where id=?", {TestShop::MusicBox}));
    // Gives the lower grid wide figures: 100 pieces at 99999 make an amount of 9,999,900.
    QVERIFY(addLines(FirstNo, {{TestShop::MusicBox, 100, 99999}}));
    TFzjsp p(onFirstBill());
    p.show();
    // Column widths and scroll bars are settled once the window has been laid out and exposed, so
    // the measurements wait for that. The picture is saved before the checks and is there to look
    // at when one fails.
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    p.grab().save(screenshotPath(QStringLiteral("cgjh_picker_numbers.png")));
    for (const char *field : {"id", "jj", "kc"})
        QVERIFY2(cutCells(ui(p).DBGridEh2(), field).isEmpty(),
                 qPrintable(cutCells(ui(p).DBGridEh2(), field).join(" / ")));
    for (const char *field : {"dj", "sl", "zje"})
        QVERIFY2(cutCells(ui(p).DBGridEh1(), field).isEmpty(),
                 qPrintable(cutCells(ui(p).DBGridEh1(), field).join(" / ")));
    for (DataGrid *g : {ui(p).DBGridEh2(), ui(p).DBGridEh1()})
        QVERIFY(!g->view()->horizontalScrollBar()->isVisible());
}

void TestCgjhWindow::pickerCancel_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("linesLeft");
    QTest::addColumn<bool>("closes");
    // The counts cover both lines, the one stored before the picker opened and the one added
    // during its run. Answering No therefore has to leave 0 and not 1.
    QTest::newRow("yes keeps") << int(Msg::Yes) << 2 << true;
    QTest::newRow("no deletes every line of the bill") << int(Msg::No) << 0 << true;
    QTest::newRow("cancel stays") << int(Msg::Cancel) << 2 << false;
}

void TestCgjhWindow::pickerCancel()
{
    QFETCH(int, answer);
    QFETCH(int, linesLeft);
    QFETCH(bool, closes);
    Shop shop;
    QVERIFY(shop.open());
    // One line from an earlier picker run, one from this one.
    QVERIFY(addLines(FirstNo, {{TestShop::MusicBox, 1, 1}}));
    TFzjsp p(onFirstBill());
    p.show();
    QVERIFY(addLines(FirstNo, {{TestShop::TeddyBear, 1, 1}}));
    // The second line was written without the picker knowing, so it has to read the bill again
    // before it can ask about unsaved goods.
    p.reloadLines();
    shop.env.msgs().expect(QStringLiteral("所选商品未保存，是否保存?"), Msg::Button(answer));
    QTest::keyClick(ui(p).Edit1(), Qt::Key_F6);
    QCOMPARE(count("select count(*) from jhsp where jhid=?", {FirstNo}), linesLeft);
    QCOMPARE(p.isVisible(), !closes);
    // Esc leaves at once, without a question and keeping the lines.
    if (!closes) {
        // Reached only in the cancel case, where the picker is still open. No message is scripted
        // here because Esc must not ask.
        QTest::keyClick(ui(p).Edit1(), Qt::Key_Escape);
        QVERIFY(!p.isVisible());
        QCOMPARE(count("select count(*) from jhsp where jhid=?", {FirstNo}), linesLeft);
    }
}

void TestCgjhWindow::lineDialog()
{
    Shop shop;
    QVERIFY(shop.open());
    BillLineTarget line = onFirstBill();
    line.spid = TestShop::MusicBox;
    line.goodsName = QStringLiteral("音乐盒");
    // With a quantity of 4 this gives the 50.00 checked below. The half makes sure that the price
    // is not cut to whole units.
    line.price = Currency::fromString(QStringLiteral("12.5"));
    line.quantity = 4;
    QVERIFY(TestDb::exec("update spxx set ggxh='大号', ys='红', dw='个' where id=?", {TestShop::MusicBox}));
    {
        TFjthsp d(line);
        QCOMPARE(d.windowTitle(), QStringLiteral("输入商品数量"));
        QCOMPARE(ui(d).LabelGgxh()->text(), QStringLiteral("规格型号:"));
        QCOMPARE(ui(d).LabelYs()->text(), QStringLiteral("颜    色:"));
        QCOMPARE(ui(d).Editdj()->text(), QStringLiteral("￥12.50"));
        QCOMPARE(ui(d).Editsl()->text(), QStringLiteral("4"));
        QCOMPARE(ui(d).totalje()->text(), QStringLiteral("￥50.00"));
        QCOMPARE(ui(d).spmc()->toolTip(), QStringLiteral("音乐盒"));
        QCOMPARE(ui(d).ggxh()->text(), QStringLiteral("大号"));
        QCOMPARE(ui(d).ys()->text(), QStringLiteral("红"));
        QCOMPARE(ui(d).zkc()->text(), QStringLiteral("10个"));
        QCOMPARE(ui(d).dqkc()->text(), QStringLiteral("10个"));

        // While a box holds no number the amount is left empty; a key release recomputes.
        ui(d).Editsl()->clear();
        // A lone minus sign is not a number yet, so there is no amount to show. Typing 6 instead
        // gives 6 × 12.50 = 75.00.
        QTest::keyClick(ui(d).Editsl(), Qt::Key_Minus);
        QCOMPARE(ui(d).totalje()->text(), QString());
        ui(d).Editsl()->clear();
        QTest::keyClicks(ui(d).Editsl(), QStringLiteral("6"));
        QCOMPARE(ui(d).totalje()->text(), QStringLiteral("￥75.00"));

        // Refused quantities keep the dialog open and write nothing.
        struct Case {
            const char *typed, *message;
        } refused[] = {{"0", "数量不能为0，请确认!"}, {"-3", "数量必须大于0，请确认!"},
                       {"2.5", "数量必须是整数"}, {"", "数量必须是整数"}};
        d.show();
        for (const Case &k : refused) {
            // The cases go from zero and negative to fractional and empty. The table is counted
            // after each, so even a line written and then refused would be noticed.
            ui(d).Editsl()->setText(QString::fromUtf8(k.typed));
            shop.env.msgs().expect(QString::fromUtf8(k.message));
            QTest::keyClick(ui(d).Editsl(), Qt::Key_F5);
            QVERIFY(d.isVisible());
            QCOMPARE(count("select count(*) from jhsp"), 0);
        }
        // Enter in the price box moves to the quantity box; Enter there confirms.
        d.activateWindow();
        ui(d).Editdj()->setFocus();
        ui(d).Editsl()->setText(QStringLiteral("10"));
        QTest::keyClick(ui(d).Editdj(), Qt::Key_Return);
        QTest::keyClick(ui(d).Editsl(), Qt::Key_Return);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // The bill now has a line, and the changed target is carried into the next dialogs. A line
        // written from it stays on this number and does not look for a free one.
        QVERIFY(!d.bill().firstLine);
        line = d.bill();
    }
    QCOMPARE(count("select sl from jhsp where jhid=? and spid=?", {FirstNo, TestShop::MusicBox}), 10);
    QCOMPARE(money("select zje from jhsp where jhid=?", {FirstNo}), Currency(125));

    // The same goods again: one line, quantity and price replaced; Esc writes nothing.
    {
        TFjthsp d(line);
        // Plain text without the currency sign has to be read as well. The stored line then holds
        // 3 at 8 and nothing of the earlier 10 at 12.50.
        ui(d).Editdj()->setText(QStringLiteral("8"));
        ui(d).Editsl()->setText(QStringLiteral("3"));
        QVERIFY(d.btnSaveClick());
    }
    QCOMPARE(count("select count(*) from jhsp where jhid=?", {FirstNo}), 1);
    QCOMPARE(count("select sl from jhsp where jhid=?", {FirstNo}), 3);
    QCOMPARE(money("select dj from jhsp where jhid=?", {FirstNo}), Currency(8));
    {
        TFjthsp d(line);
        d.show();
        ui(d).Editsl()->setText(QStringLiteral("99"));
        QTest::keyClick(ui(d).Editsl(), Qt::Key_Escape);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Rejected));
    }
    QCOMPARE(count("select sl from jhsp where jhid=?", {FirstNo}), 3);

    // A goods item without a stock row and with a picture.
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray jpeg;
    {
        QBuffer buf(&jpeg);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "JPG");
    }
    // A prepared statement binds the picture as bytes, so it reaches the table unchanged.
    QSqlQuery ins(Db::sharedDb());
    QVERIFY(ins.prepare("insert into spxx_img(spxxid, image) values(?, ?)"));
    ins.addBindValue(TestShop::Necklace);
    ins.addBindValue(jpeg);
    QVERIFY(ins.exec());
    // The first figure comes from the goods row, where a null stock reads as 0. The second comes
    // from the stock row, and without one just the unit is shown.
    QVERIFY(TestDb::exec("update spxx set kc=null, dw='条' where id=?", {TestShop::Necklace}));
    line.spid = TestShop::Necklace;
    TFjthsp n(line);
    QCOMPARE(ui(n).zkc()->text(), QStringLiteral("0条"));
    QCOMPARE(ui(n).dqkc()->text(), QStringLiteral("条"));
    // Only the size is compared, since JPEG does not keep colours exactly.
    QCOMPARE(n.picture().size(), QSize(8, 8));
}

// Two windows drew one number; the second's first line moves to the next number.
void TestCgjhWindow::lineDialogMovesToFreeNumber()
{
    Shop shop;
    QVERIFY(shop.open());
    TFCgjh first;
    TFCgjh second;
    // Drawing a number reserves nothing: as long as no line is written, both windows are given the
    // same one.
    QCOMPARE(ui(first).cgdh()->text(), FirstNo);
    QCOMPARE(ui(second).cgdh()->text(), FirstNo);
    BillLineTarget line = onFirstBill();
    line.spid = TestShop::MusicBox;
    line.quantity = 2;
    {
        TFjthsp d(line);
        QVERIFY(d.btnSaveClick());
    }
    // The second window stands for another workstation: its program has written nothing.
    PurchaseLinesWritten = false;
    // The target is passed by reference. The line dialog writes the number it finally used into
    // it, and that is how the window learns that its bill has moved.
    second.setPickerRunner([](BillLineTarget &bill) {
        bill.spid = TestShop::TeddyBear;
        bill.quantity = 2;
        ShowPurchaseLineInput(bill);
    });
    ModalScript script;
    script.on<TFjthsp>(QStringLiteral("confirm"), [](TFjthsp *d) { QVERIFY(d->btnSaveClick()); });
    second.btnAddClick();
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
    QCOMPARE(ui(second).cgdh()->text(), QStringLiteral("CJ070105010002"));
    // The first window's line has to stay alone under the old number, so the two drafts have not
    // been mixed.
    QCOMPARE(count("select count(*) from jhsp where jhid=?", {FirstNo}), 1);
    QCOMPARE(second.lines()->recordCount(), 1);
}

void TestCgjhWindow::differenceDialog()
{
    // The dialog works from the amount it is given, so no shop database is opened.
    TestEnv env;
    {
        Tfrmcecl d(QStringLiteral("60"));
        QCOMPARE(d.windowTitle(), QStringLiteral("差额处理"));
        QCOMPARE(ui(d).Label1()->text(),
                 QStringLiteral("采购进货的实付金额小于应付金额，请在下面两项中对差额的处理作出选择："));
        QCOMPARE(ui(d).RadioButton1()->text(), QStringLiteral("该单据我方欠款60元"));
        QCOMPARE(ui(d).RadioButton2()->text(), QStringLiteral("该单据我方优惠60元"));
        QVERIFY(d.isDebt());
        d.show();
        QTest::keyClick(ui(d).RadioButton1(), Qt::Key_F5);
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }
    // Both keys have to reject the dialog even after the other option was chosen, so the caller
    // can tell leaving from an answer.
    for (Qt::Key key : {Qt::Key_F6, Qt::Key_Escape}) {
        Tfrmcecl d(QStringLiteral("60"));
        d.show();
        ui(d).RadioButton2()->setChecked(true);
        QVERIFY(!d.isDebt());
        QTest::keyClick(ui(d).RadioButton2(), key);
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QVERIFY(!d.isVisible());
    }
}

void TestCgjhWindow::registeredWindow()
{
    TestEnv env;
    // Cleared first so that a registration made earlier cannot satisfy the check, and cleared
    // again at the end to leave none behind.
    AppServices::clear();
    InstallShopWindows();
    QVERIFY(AppServices::hasWindow(WindowNames::ShowPurchaseEntry));
    AppServices::clear();
}

void TestCgjhWindow::screenshots()
{
    Shop shop;
    QVERIFY(shop.open());
    // A bill of the day before with 300 due and 240 paid gives the supplier strip something to
    // show. Its date keeps it out of the numbers drawn for the 5th.
    QVERIFY(TestDb::exec("insert into jhd(id, ghs, ck, jhrq, yfje, sfje) values('CJ070104010001', 1, 1, '2007-01-04', 300, 240)"));
    TFCgjh w;
    QVERIFY(enter(w, {{TestShop::MusicBox, 10, 12}, {TestShop::TeddyBear, 5, 8}}));
    w.SpeedButton1Click();
    w.DBGridListDblClick();
    w.show();
    // The pictures are meant to be looked at; the test itself only checks that they can be
    // written.
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("cgjh_window.png"))));
    {
        TFzjsp p(onFirstBill());
        p.show();
        QVERIFY(p.grab().save(screenshotPath(QStringLiteral("cgjh_picker_goods.png"))));
        ui(p).PageControl1()->setCurrentWidget(ui(p).TabCategory());
        QVERIFY(p.grab().save(screenshotPath(QStringLiteral("cgjh_picker_categories.png"))));
    }
    BillLineTarget line = onFirstBill();
    line.spid = TestShop::MusicBox;
    line.goodsName = QStringLiteral("音乐盒");
    line.price = Currency(12);
    line.quantity = 10;
    {
        TFjthsp d(line);
        d.show();
        QVERIFY(d.grab().save(screenshotPath(QStringLiteral("cgjh_line.png"))));
    }
    {
        Tfrmcecl d(QStringLiteral("60"));
        d.show();
        QVERIFY(d.grab().save(screenshotPath(QStringLiteral("cgjh_difference.png"))));
    }
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestCgjhWindow)
#include "tst_cgjhwindow.moc"
