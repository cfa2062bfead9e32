/*
 * Drives the till window Tfrmposxs the way a cashier does, with keys, scans and answered dialogs,
 * and checks the result in the labels, the shared globals and the sale tables. A test opens its
 * own shop and sets the clock, changes the goods or stock it needs, and then builds a Till,
 * because the window takes its bill number and its selections when it opens. Till routes modal
 * dialogs to its payment function, which a test replaces before pressing the checkout key.
 * Receipts are caught as pages by a preview sink, so what would be printed can be compared as
 * text.
 */
#include "pos/posxs.h"

#include "core/AppServices.h"
#include "core/Globals.h"
#include "core/Login.h"
#include "core/WindowNames.h"
#include "platform/db/DataSet.h"
#include "platform/text/Clock.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportPreview.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/ModalRun.h"
#include "pos/PosState.h"
#include "pos/PosWindows.h"
#include "shop/Globalsjxc.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

namespace {

// The day is part of the bill numbers: 2026-06-10 gives the 260610 in No1 and in the numbers
// spelled out further down, so a new date here means new literals there.
const QDateTime Now(QDate(2026, 6, 10), QTime(9, 30));
// The number a till shows on a fresh shop. The one that follows it, as twoTillsOneNumber expects,
// ends in 0002.
const QString No1 = QStringLiteral("XS260610010001");

// Serves for count(*) and for a single stored quantity such as sl alike. One number is all that
// comes back, so a quantity query has to narrow down to one row.
int count(const QString &sql, const QVariantList &values = {})
{
    return TestDb::scalar(sql, values).toInt();
}

// The payment dialog paid as it proposes, no receipt printed, its change page closed.
int PayAsProposedWithoutReceipt(QDialog &d)
{
    // Cleared before OK, since OK settles the payment and turns to the change page. Tests that
    // copy no receipt template use this function, so that no printing is tried.
    d.findChild<QCheckBox *>("chkPrint")->setChecked(false);
    d.findChild<QPushButton *>("btnOK")->click();
    // The button of the change page, so it comes after OK; the result is read only once the dialog
    // is finished. click() works on a button that is not on screen as long as it is enabled, so
    // the dialog need not be shown.
    d.findChild<QPushButton *>("btnDone")->click();
    return d.result();
}

// Searches the whole tree below w for an object of that name and type. A mismatch ends the test
// program through qFatal, which is why callers use the pointer without checking it.
template <typename T> T *child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// A till shown and active, as the cashier has it. The payment dialog is left with
// "退出(F4)" unless a test answers it otherwise.
struct Till {
    // Looked up anew for each dialog, so a test can assign another function between two sales on
    // the same till. It has to finish the dialog itself and hand back its result, because the sink
    // takes the place of exec().
    std::function<int(QDialog &)> payment = [](QDialog &d) {
        d.findChild<QPushButton *>("btnExit")->click();
        return d.result();
    };
    Tfrmposxs w;
    // The QVERIFY in here only leaves the constructor when it fails: FormActivate is then skipped,
    // while the test goes on with the failure already recorded.
    Till()
    {
        // The sink captures this Till, so a Till has to stay at its address for as long as it
        // lives.
        Modal::setSink([this](QDialog &d) {
            const int result = payment(d);
            // The window system gives the till back its activation once the dialog is gone.
            d.hide();
            // Qt has no focus widget without an active window, so without this the checks that the
            // cursor is back in the code box after a payment would compare with null.
            QApplication::setActiveWindow(&w);
            return result;
        });
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Called directly so that the activation code has surely run before the first key,
        // whatever the window system delivered.
        w.FormActivate();
    }
    QLineEdit *code() { return child<QLineEdit>(w, "Edit1"); }
    // The totals are returned as the text on screen, so tests compare strings such as "￥151.00"
    // and cover the format along with the sum.
    QString total() { return child<QLabel>(w, "hjje")->text(); }
    QString quantity() { return child<QLabel>(w, "hjsl")->text(); }
    QComboBox *warehouse() { return child<QComboBox>(w, "ComboBox1"); }
    QFrame *panel(const char *name) { return child<QFrame>(w, name); }
    // The edits of the quantity, price and discount panels share the name PanelBox, so the search
    // has to start at the panel; from the window it could find the box of another panel.
    QLineEdit *panelBox(const char *name)
    {
        return panel(name)->findChild<QLineEdit *>("PanelBox");
    }
    DataGrid *goodsList() { return child<DataGrid>(w, "DBGridEh2"); }
    // Null when no window of the program is active. key() then falls back to the till window, but
    // scan() has no fallback and needs a focused widget.
    QWidget *focus() { return QApplication::focusWidget(); }
    // A key pressed and let go wherever the focus is.
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(focus() ? focus() : &w, k, m);
    }
    // A scanner: the code's keys and Enter back to back.
    void scan(const QString &code)
    {
        // The focus is asked for again before Enter, so Enter follows the cursor should the typed
        // characters have moved it.
        QTest::keyClicks(focus(), code);
        QTest::keyClick(focus(), Qt::Key_Return);
    }
    // Counts the lines of this till's own bill, not the rows of lsxssp, and asks hasLines() first,
    // so a till without lines gives 0 without touching the data set.
    int lines() { return w.hasLines() ? w.lines()->recordCount() : 0; }
    // The sink points at this object and must be gone before it is destroyed, or the next dialog
    // would call into a dead Till.
    ~Till() { Modal::setSink(nullptr); }
};

} // namespace

// A slot with a partner ending in _data runs once for each row of that table, with a new shop and
// a new till each time.
class TestPosWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after each test function and each data row, also when a check has ended
    // the test early, so a fixed clock or a registered window does not reach the next test.
    void cleanup()
    {
        Clock::reset();
        AppServices::clear();
    }

    void opensFromTheDispatcherEntry();
    void scanningAndDeleting();
    void goodsListAndMisses();
    void panelsByKeys();
    void closingWithLines_data();
    void closingWithLines();
    void screenLock();
    void menuWindowKeepsTheTillState();
    void salespersonIsTheOneShown();
    void screenshots();
    void checkout();
    void memberReceipt();
    void twoTillsOneNumber();
    void anyKeyOnTheChangePageBooks_data();
    void anyKeyOnTheChangePageBooks();
    void keypadCheckoutLeavesNoSlash();
    void checkoutClosesAnOpenPanel();
    void lineCursorByKeys();
    void moneyTextsOfASale_data();
    void moneyTextsOfASale();
};

// Checks that installing the windows registers the till's entry, then builds the window directly
// and looks at its untouched state: the first number, the main warehouse both in the box and in
// the global, the walk-in customer and a rate of 1, which means no discount.
void TestPosWindow::opensFromTheDispatcherEntry()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    InstallPosWindows();
    QVERIFY(AppServices::hasWindow(WindowNames::ShowPos));

    Till t;
    QCOMPARE(t.w.windowTitle(), QStringLiteral("岚拓商业销售POS端"));
    // The number is already shown although no line exists; it is not claimed until the first line,
    // as twoTillsOneNumber shows.
    QCOMPARE(child<QLineEdit>(t.w, "xsdh")->text(), No1);
    QVERIFY(child<QLineEdit>(t.w, "xsdh")->isReadOnly());
    QCOMPARE(t.warehouse()->currentText(), QStringLiteral("主仓库"));
    QCOMPARE(CurWarehouseId, TestShop::MainWarehouse);
    QCOMPARE(child<QLabel>(t.w, "StatusPanel1")->text(), QStringLiteral("操作员：") + CurUserName);
    QCOMPARE(child<QLabel>(t.w, "StatusPanel2")->text(), QStringLiteral(" 系统状态：待销售"));
    QCOMPARE(child<QLabel>(t.w, "StatusPanel3")->text(), QStringLiteral("客户：散客"));
    QCOMPARE(child<DataGrid>(t.w, "DBGridEh1")->frozenColumns(), 8);
    QCOMPARE(MemberDiscountRate, Currency(1));
    QCOMPARE(t.focus(), t.code());
}

// Takes one bill from scans through Delete to End and compares the screen with lsxssp and tempkc
// after the steps. tempkc carries the same quantities as the bill lines, so both have to change
// together.
void TestPosWindow::scanningAndDeleting()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);

    // The bear gets a 13-digit code as a scanner would send it. The goods row and its stock rows
    // are changed together, because a scan only finds goods that have stock under the same code.
    QVERIFY(TestDb::exec("update spxx set id='6901234567892' where id=?", {TestShop::TeddyBear}));
    QVERIFY(TestDb::exec("update kc set spid='6901234567892' where spid=?", {TestShop::TeddyBear}));
    Till t;

    // A scanner's bursts: each code once, nothing of one in the other, the box empty after.
    t.scan(QStringLiteral("6901234567892"));
    QCOMPARE(t.lines(), 1);
    QCOMPARE(t.code()->text(), QString());
    QCOMPARE(t.focus(), t.code());
    // The same code again raises the quantity of its line and adds no second one: three scans
    // leave 2 lines with a quantity of 3.
    t.scan(QStringLiteral("6901234567892"));
    t.scan(TestShop::MusicBox);
    QCOMPARE(t.lines(), 2);
    QCOMPARE(count("select sl from lsxssp where spid='6901234567892'"), 2);
    QCOMPARE(count("select sl from tempkc where spid='6901234567892'"), 2);
    QCOMPARE(t.quantity(), QStringLiteral("3"));
    // Two bears at 58 and one music box at 35: 116 + 35 = 151.
    QCOMPARE(t.total(), QStringLiteral("￥151.00"));
    QCOMPARE(child<QLabel>(t.w, "StatusPanel2")->text(), QStringLiteral(" 系统状态：销售"));
    // The warehouse is fixed while the bill has lines. This is also why F2, the key for the
    // warehouse box, leaves the cursor where it is until the bill is empty.
    QVERIFY(!t.warehouse()->isEnabled());

    // F2 does nothing while lines are there.
    t.key(Qt::Key_F2);
    QCOMPARE(t.focus(), t.code());
    // Delete takes the current line, wherever the focus is.
    QCOMPARE(t.w.lines()->fieldByName("spid")->asString(), TestShop::MusicBox);
    t.key(Qt::Key_Delete);
    QCOMPARE(t.lines(), 1);
    QCOMPARE(count("select count(*) from lsxssp where spid=?", {TestShop::MusicBox}), 0);
    // 151 less the music box at 35.
    QCOMPARE(t.total(), QStringLiteral("￥116.00"));
    // End empties the bill and its held header without a question.
    QVERIFY(TestDb::exec("insert into lsxsd(id, kh, ck, zt) values (?, 0, 1, 'pos')", {CurBillNo}));
    // The header put in above has kh 0, the mark of a held bill. End has to remove it together
    // with the lines and their tempkc rows, or an empty bill would remain under this number.
    t.key(Qt::Key_End);
    QCOMPARE(t.lines(), 0);
    QCOMPARE(count("select count(*) from lsxssp"), 0);
    QCOMPARE(count("select count(*) from tempkc"), 0);
    QCOMPARE(count("select count(*) from lsxsd"), 0);
    QCOMPARE(t.total(), QStringLiteral("￥0.00"));
    QCOMPARE(t.quantity(), QStringLiteral("0"));
    QVERIFY(t.warehouse()->isEnabled());
    t.key(Qt::Key_F2);
    QCOMPARE(t.focus(), t.warehouse());
}

// Covers the three outcomes of a typed code: several matches open the goods list, a single match
// goes straight onto the bill, and no match brings a message and leaves the bill alone.
void TestPosWindow::goodsListAndMisses()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    // Both codes begin with 12, so "12" is ambiguous, while the initials LPH and LPD differ in the
    // last letter, so "lph" finds one of them. Both goods get stock in warehouse 1, where the till
    // sells from.
    QVERIFY(TestDb::exec("insert into spxx(id, spmc, jm, jy, sj) values"
                         " ('1201', '礼品盒', 'LPH', 0, 10), ('1202', '礼品袋', 'LPD', 0, 4)"));
    QVERIFY(TestDb::exec("insert into kc(spid, ck, sl, cbj) values ('1201', 1, 3, 5),"
                         " ('1202', 1, 3, 2)"));
    Till t;
    t.scan(QStringLiteral("12"));
    QVERIFY(t.goodsList()->isVisible());
    QCOMPARE(t.w.goods()->recordCount(), 2);
    QCOMPARE(t.lines(), 0);
    // Moves the list's cursor to the second goods. The Enter that follows goes to the focused
    // widget, so this also shows that opening the list gave it the focus.
    t.w.goods()->Locate("id", "1202");
    t.key(Qt::Key_Return);
    QVERIFY(!t.goodsList()->isVisible());
    QCOMPARE(t.lines(), 1);
    QCOMPARE(t.w.lines()->fieldByName("spid")->asString(), QStringLiteral("1202"));
    QCOMPARE(t.focus(), t.code());

    // Pinyin initials find the box alone: added at once.
    t.scan(QStringLiteral("lph"));
    // Typed in small letters although the initials are stored in capitals, so the search does not
    // depend on case.
    QCOMPARE(t.lines(), 2);

    // An unknown code: one message, the box empty and focused, the bill as it was.
    env.msgs().expect(QStringLiteral("库存中没有包含的商品!"));
    // The message has to be announced before the scan, because it is raised and answered while the
    // Enter key is still being handled.
    t.scan(QStringLiteral("99999"));
    QCOMPARE(env.msgs().messages().size(), 1);
    QCOMPARE(env.msgs().messages().first().icon, Msg::Icon::Information);
    QCOMPARE(t.code()->text(), QString());
    QCOMPARE(t.focus(), t.code());
    QCOMPARE(t.lines(), 2);
    // The next burst lands on the bill.
    t.scan(TestShop::MusicBox);
    QCOMPARE(t.lines(), 3);
}

// Walks one bill of a single goods through the quantity, discount and price panels. The steps
// build on each other: the quantity of 3 set first is a factor in the later totals, and the rate
// set by F6 decides the price F5 shows.
void TestPosWindow::panelsByKeys()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    Till t;
    // "+" in an empty bill is just a character.
    QTest::keyClicks(t.code(), QStringLiteral("+"));
    QCOMPARE(t.code()->text(), QStringLiteral("+"));
    t.code()->clear();
    t.scan(TestShop::MusicBox);

    // "+" with lines: the quantity panel, the character gone.
    QTest::keyClicks(t.code(), QStringLiteral("+"));
    QVERIFY(t.panel("PanelQuantity")->isVisible());
    QCOMPARE(t.code()->text(), QString());
    QCOMPARE(t.focus(), t.panelBox("PanelQuantity"));
    // "/" typed there is dropped and checks nothing out.
    QTest::keyClick(t.focus(), Qt::Key_Slash, Qt::KeypadModifier);
    QCOMPARE(t.w.checkoutRequests(), 0);
    // The box opens filled with the line's quantity, so it is emptied before typing; otherwise the
    // new digits would join the old ones.
    t.panelBox("PanelQuantity")->setText(QString());
    QTest::keyClicks(t.focus(), QStringLiteral("3/"));
    QCOMPARE(t.panelBox("PanelQuantity")->text(), QStringLiteral("3"));
    t.key(Qt::Key_Return);
    QVERIFY(!t.panel("PanelQuantity")->isVisible());
    QCOMPARE(t.quantity(), QStringLiteral("3"));
    // A changed quantity has to reach tempkc as well as the bill line.
    QCOMPARE(count("select sl from tempkc"), 3);

    // Quantity 0 is refused and the panel stays.
    t.key(Qt::Key_F4);
    QCOMPARE(t.panelBox("PanelQuantity")->text(), QStringLiteral("3"));
    t.panelBox("PanelQuantity")->setText(QStringLiteral("0"));
    env.msgs().expect(QStringLiteral("数量不能为0，请确认!"));
    // Sent straight to the box, since the refusal must come from the panel's own Enter. The panel
    // stays open and the line keeps its 3.
    QTest::keyClick(t.panelBox("PanelQuantity"), Qt::Key_Return);
    QVERIFY(t.panel("PanelQuantity")->isVisible());
    QCOMPARE(count("select sl from lsxssp"), 3);
    QTest::mouseClick(t.panel("PanelQuantity")->findChild<QWidget *>("PanelCancel"),
                      Qt::LeftButton);
    QVERIFY(!t.panel("PanelQuantity")->isVisible());

    // F6 fills the rate; 0.85 on 35 charges 29.8 a piece.
    t.code()->setFocus();
    t.key(Qt::Key_F6);
    QCOMPARE(t.panelBox("PanelDiscount")->text(), QStringLiteral("1"));
    t.panelBox("PanelDiscount")->clear();
    // The box takes two decimals, so the last 5 is not accepted and 0.855 becomes 0.85.
    QTest::keyClicks(t.focus(), QStringLiteral("0.855"));
    QCOMPARE(t.panelBox("PanelDiscount")->text(), QStringLiteral("0.85"));
    t.key(Qt::Key_Return);
    // 35 × 0.85 is 29.75, rounded to 29.8 a piece before multiplying: 29.8 × 3 = 89.40. Rounding
    // only the total would give 89.25.
    QCOMPARE(t.total(), QStringLiteral("￥89.40"));
    // A rate that is no number is refused: the panel stays with the cursor in its box, where
    // the next Enter confirms what is typed.
    t.key(Qt::Key_F6);
    t.panelBox("PanelDiscount")->clear();
    // The box lets a lone point through because it could be the start of a rate, so the refusal
    // has to come on Enter.
    QTest::keyClicks(t.focus(), QStringLiteral("."));
    env.msgs().expect(QStringLiteral("“.”不是有效的折扣率，请重新输入。"));
    t.key(Qt::Key_Return);
    QVERIFY(env.msgs().pending().isEmpty());
    // Letters never get in: the box stays empty, and the message says what is missing.
    t.panelBox("PanelDiscount")->clear();
    QTest::keyClicks(t.focus(), QStringLiteral("abc"));
    env.msgs().expect(QStringLiteral("请输入折扣率。"));
    t.key(Qt::Key_Return);
    QVERIFY(env.msgs().pending().isEmpty());
    // The message box gone, the window system activates the till again.
    QEvent activated(QEvent::ActivationChange);
    // Activation normally favours the code box. With a panel open it must leave the cursor in the
    // panel's box, or the corrected rate would be typed as a goods code.
    QApplication::sendEvent(&t.w, &activated);
    QVERIFY(t.panel("PanelDiscount")->isVisible());
    QCOMPARE(t.focus(), t.panelBox("PanelDiscount"));
    t.panelBox("PanelDiscount")->setText(QStringLiteral("0.85"));
    t.key(Qt::Key_Return);
    QVERIFY(!t.panel("PanelDiscount")->isVisible());
    QCOMPARE(t.focus(), static_cast<QWidget *>(t.code()));
    QCOMPARE(t.total(), QStringLiteral("￥89.40"));
    // F5 shows the discounted price; a price sets the rate.
    t.key(Qt::Key_F5);
    QCOMPARE(t.panelBox("PanelPrice")->text(), QStringLiteral("29.8"));
    t.panelBox("PanelPrice")->setText(QStringLiteral("28"));
    t.key(Qt::Key_Return);
    // A typed price is stored as a rate on the list price: 28 / 35 = 0.8, and 28 × 3 = 84.00.
    QCOMPARE(TestDb::scalar("select dzl from lsxssp").toDouble(), 0.8);
    QCOMPARE(t.total(), QStringLiteral("￥84.00"));
    // F9 asks for the checkout; the F4 whose press went elsewhere opens nothing.
    t.key(Qt::Key_F9);
    // Counts the requests, not the finished sales. The default payment function leaves the dialog,
    // so the bill keeps its line and the keypad slash can ask a second time.
    QCOMPARE(t.w.checkoutRequests(), 1);
    // A release without its press, as happens when the press closed another window. The panel must
    // not open on the release alone.
    QTest::keyRelease(t.code(), Qt::Key_F4);
    QVERIFY(!t.panel("PanelQuantity")->isVisible());
    QTest::keyClick(t.code(), Qt::Key_Slash, Qt::KeypadModifier);
    QCOMPARE(t.w.checkoutRequests(), 2);
}

// The column "lines" is the number of rows expected afterwards in both lsxssp and tempkc;
// "checkouts" is the number of payment requests.
void TestPosWindow::closingWithLines_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("checkouts");
    QTest::addColumn<bool>("bookedElsewhere");
    // Yes asks for the payment, which the default payment function leaves again, so the till stays
    // open with its line.
    QTest::newRow("yes") << int(Msg::Yes) << false << 1 << 1 << false;
    // No throws the bill away: the line and its tempkc row go, and the window closes.
    QTest::newRow("no") << int(Msg::No) << true << 0 << 0 << false;
    QTest::newRow("cancel") << int(Msg::Cancel) << false << 1 << 0 << false;
    // Another till booked the recalled bill meanwhile: its lines are that sale's, and stay.
    QTest::newRow("no, booked elsewhere") << int(Msg::No) << true << 1 << 0 << true;
}

void TestPosWindow::closingWithLines()
{
    QFETCH(int, answer);
    QFETCH(bool, closed);
    QFETCH(int, lines);
    QFETCH(int, checkouts);
    QFETCH(bool, bookedElsewhere);
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    Till t;
    t.scan(TestShop::MusicBox);
    // A header with a customer (kh 1) marks the number as a booked sale, unlike kh 0 of a held
    // bill. Closing must then not delete rows that belong to that sale.
    if (bookedElsewhere)
        QVERIFY(TestDb::exec("insert into lsxsd(id, kh, ck, zt) values (?, 1, 1, 'pos')",
                             {CurBillNo}));
    env.msgs().expect(QStringLiteral("当前单据未保存，是否进行结账?"), Msg::Button(answer));
    t.key(Qt::Key_Escape);
    QCOMPARE(t.w.isVisible(), !closed);
    QCOMPARE(count("select count(*) from lsxssp"), lines);
    QCOMPARE(count("select count(*) from tempkc"), lines);
    QCOMPARE(t.w.checkoutRequests(), checkouts);
    QVERIFY(env.msgs().pending().isEmpty());
}

void TestPosWindow::screenLock()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    // The unlock dialog stand-in: what the screen looks like while it is up.
    struct Unlock : MainExtension {
        QWidget *till = nullptr;
        int runs = 0;
        bool locked = false;
        QWidget *main = nullptr;
        int covers = 0;
        // Called while the screen is locked. The inner LockScreen() must return without another
        // login: runs stays 1, where a nested lock would count further. Returning true ends the
        // lock.
        bool login() override
        {
            ++runs;
            locked = ScreenLocked;
            covers = int(till->findChildren<QWidget *>("ScreenLockCover").size()
                         + main->findChildren<QWidget *>("ScreenLockCover").size());
            // F8 again while locked does nothing.
            LockScreen();
            return true;
        }
    };
    auto unlock = std::make_unique<Unlock>();
    // Ownership moves to AppServices in the next step; this plain pointer is for reading the
    // records and is valid until the extension is replaced at the end.
    Unlock *u = unlock.get();
    AppServices::setMainExtension(std::move(unlock));
    // The main window behind the till is hidden as well.
    QWidget mainWindow;
    mainWindow.show();
    u->main = &mainWindow;
    Till t;
    u->till = &t.w;
    t.key(Qt::Key_F8);
    QCOMPARE(u->runs, 1);
    QVERIFY(u->locked);
    // One cover on the till and one on the main window. Both have to be gone after the unlock, as
    // the checks below ask.
    QCOMPARE(u->covers, 2);
    QVERIFY(mainWindow.findChildren<QWidget *>("ScreenLockCover").isEmpty());
    QVERIFY(!ScreenLocked);
    QVERIFY(t.w.findChildren<QWidget *>("ScreenLockCover").isEmpty());
    QCOMPARE(t.focus(), t.code());
    // The extension points at the till and the main window, which are locals of this test, so it
    // is dropped before they are destroyed.
    AppServices::setMainExtension(nullptr);
}

// The windows opened from the till's menu work on the same globals as the till. The test lets them
// change those globals and checks that the till puts its own values back when they return.
void TestPosWindow::menuWindowKeepsTheTillState()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    Till t;
    const QString billNo = CurBillNo;
    // Changes the warehouse, member, rate, bill number, handler and date at once, so a value left
    // out of the restoring shows up as a failed comparison.
    const auto meddle = [] {
        CurWarehouseId = TestShop::SecondWarehouse;
        CurWarehouseName = QStringLiteral("分店仓库");
        CurMemberId = TestShop::Member;
        CurMemberCardNo = TestShop::MemberCard;
        MemberDiscountRate = Currency::fromString("0.9");
        CurBillNo = QStringLiteral("XT260610010001");
        CurHandlerId = 2;
        BillDate = BillDate.addDays(-3);
    };
    AppServices::setWindow(WindowNames::ShowPosQuery, meddle);
    AppServices::setWindow(WindowNames::ShowReceiptReprint, meddle);
    // Taken before the first menu entry runs, since meddle changes the globals themselves. The
    // loop then uses the same values for both entries.
    const int handler = CurHandlerId;
    const QDateTime billDate = BillDate;
    for (const char *entry : {"mnuSalesList", "mnuReprint"}) {
        QAction *action = t.w.findChild<QAction *>(entry);
        QVERIFY(action);
        QVERIFY(action->isEnabled());
        action->trigger();
        QCOMPARE(CurWarehouseId, TestShop::MainWarehouse);
        QCOMPARE(CurWarehouseName, QStringLiteral("主仓库"));
        QCOMPARE(CurMemberId, 0);
        QVERIFY(CurMemberCardNo.isEmpty());
        QCOMPARE(MemberDiscountRate, Currency(1));
        QCOMPARE(CurBillNo, billNo);
        QCOMPARE(CurHandlerId, handler);
        QCOMPARE(BillDate, billDate);
        QCOMPARE(t.warehouse()->currentText(), QStringLiteral("主仓库"));
    }
    // Without its window the entry says so.
    env.msgs().setStrict(false);
    t.w.findChild<QAction *>("mnuReturn")->trigger();
    QCOMPARE(env.msgs().messages().size(), 1);
}

void TestPosWindow::salespersonIsTheOneShown()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    // Leaves employee 1 without a name before the till fills its box. The box then shows the
    // second employee, and CurHandlerId has to follow what is shown, or the sale would be booked
    // on someone the cashier does not see.
    QVERIFY(TestDb::exec("update ygxx set ygmc=null where id=1"));
    Till t;
    QCOMPARE(child<QComboBox>(t.w, "ComboBox2")->currentText(), QStringLiteral("李四"));
    QCOMPARE(CurHandlerId, TestShop::SecondEmployee);
}

// Saves pictures of the till with lines, with the goods list and with each panel open. The checks
// only make sure that the wanted part is visible before its picture is taken.
void TestPosWindow::screenshots()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    // Plenty of stock for the existing goods; the necklace gets a row of its own in warehouse 1,
    // so that it can be scanned there.
    QVERIFY(TestDb::exec("update kc set sl=50"));
    QVERIFY(TestDb::exec("insert into kc(spid, ck, sl, cbj) values (?, 1, 5, 80)",
                         {TestShop::Necklace}));
    Till t;
    t.w.resize(1200, 760);
    for (const QString &g : {TestShop::MusicBox, TestShop::TeddyBear, TestShop::Necklace})
        t.scan(g);
    QCOMPARE(t.lines(), 3);
    t.w.grab().save(screenshotPath("posxs_lines.png"));
    t.key(Qt::Key_F7);
    QVERIFY(t.goodsList()->isVisible());
    t.w.grab().save(screenshotPath("posxs_goodslist.png"));
    // The list is put away by hand and the cursor returned to the code box, so that the panel keys
    // start from the normal state.
    t.goodsList()->hide();
    t.code()->setFocus();
    const struct {
        Qt::Key key;
        const char *panel;
        const char *shot;
    } panels[] = {{Qt::Key_F4, "PanelQuantity", "posxs_quantity.png"},
                  {Qt::Key_F5, "PanelPrice", "posxs_price.png"},
                  {Qt::Key_F6, "PanelDiscount", "posxs_discount.png"}};
    for (const auto &p : panels) {
        t.key(p.key);
        QVERIFY(t.panel(p.panel)->isVisible());
        t.w.grab().save(screenshotPath(p.shot));
        // Each panel is cancelled before the next key, so a picture shows one panel and the bill
        // stays unchanged.
        QTest::mouseClick(t.panel(p.panel)->findChild<QWidget *>("PanelCancel"), Qt::LeftButton);
        t.code()->setFocus();
    }
}

// Three sales on one till: cash with a receipt, the same with printing cleared, and one whose
// booking fails. They share the list of receipts, so its size staying at 1 proves that the later
// two printed nothing.
void TestPosWindow::checkout()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    CurUserName = QStringLiteral("admin");
    QDir().mkpath(env.path(QStringLiteral("report")));
    // The till reads its receipt form from the report folder of the test's own directory, so the
    // form is copied there from the source tree named by TIQ_SOURCE_DIR.
    QVERIFY(QFile::copy(qEnvironmentVariable("TIQ_SOURCE_DIR")
                            + QStringLiteral("/resources/report/posxs.rmf"),
                        env.path(QStringLiteral("report/posxs.rmf"))));
    QStringList receipts;
    Report::setPreviewSink([&](const Report::PreparedReport &r) {
        QStringList texts;
        for (int p = 0; p < r.pageCount(); ++p)
            texts << r.pageTexts(p);
        receipts << texts.join(QLatin1Char(' '));
    });
    Till t;
    t.scan(TestShop::MusicBox);
    t.scan(TestShop::MusicBox);
    // Kept now, because CurBillNo already holds the next number once the sale is booked.
    const QString billNo = CurBillNo;
    // Cash 100 for 70: change 30 on the result page, Enter closes it.
    QString change;
    t.payment = [&change](QDialog &d) {
        // Shown and active as exec() has it, so that its keys reach it.
        d.show();
        QApplication::setActiveWindow(&d);
        if (!QTest::qWaitForWindowActive(&d))
            qWarning("the payment dialog did not become active");
        d.findChild<QLineEdit *>("edtPaid")->setText(QStringLiteral("100"));
        // setText() does not emit textEdited, the signal for typing by hand. Without emitting it
        // here the dialog would not learn of the new amount and the change would not be worked
        // out.
        Q_EMIT d.findChild<QLineEdit *>("edtPaid")->textEdited(QStringLiteral("100"));
        change = d.findChild<QLabel *>("lblChange")->text();
        // F5 confirms the payment like the OK button and brings up the result page.
        QTest::keyClick(&d, Qt::Key_F5);
        d.grab().save(screenshotPath("posxssf_result.png"));
        QTest::keyClick(&d, Qt::Key_Return);
        return d.result();
    };
    t.key(Qt::Key_F9);
    QCOMPARE(change, QStringLiteral("￥30.00"));
    QCOMPARE(count("select count(*) from lsxsd where id=?", {billNo}), 1);
    // The booking takes the two sold pieces out of warehouse 1.
    QCOMPARE(count("select sl from kc where ck=1 and spid=?", {TestShop::MusicBox}), 8);
    QCOMPARE(LastPosPayment->AmountPaid, Currency(100));
    QCOMPARE(LastPosPayment->Change, Currency(30));
    QCOMPARE(receipts.size(), 1);
    QVERIFY2(receipts.first().contains(billNo), qPrintable(receipts.first()));
    QVERIFY2(receipts.first().contains(QStringLiteral("音乐盒")), qPrintable(receipts.first()));
    // The walk-in customer by the name the sales bills print.
    QVERIFY2(receipts.first().contains(QStringLiteral("客户:散客")), qPrintable(receipts.first()));
    // The next bill.
    QVERIFY(CurBillNo != billNo);
    QCOMPARE(child<QLineEdit>(t.w, "xsdh")->text(), CurBillNo);
    QCOMPARE(t.total(), QStringLiteral("￥0.00"));
    QVERIFY(t.warehouse()->isEnabled());
    QCOMPARE(t.focus(), t.code());
    t.scan(TestShop::MusicBox);
    // The first line after a sale must carry the new number; under the old one it would be added
    // to the booked bill.
    QCOMPARE(count("select count(*) from lsxssp where xsid=?", {CurBillNo}), 1);
    // "小票打印" cleared: booked without a receipt.
    const QString quiet = CurBillNo;
    t.payment = PayAsProposedWithoutReceipt;
    t.key(Qt::Key_F9);
    QCOMPARE(count("select count(*) from lsxsd where id=?", {quiet}), 1);
    QCOMPARE(receipts.size(), 1);

    // A failed booking keeps the bill on screen under its number, without a receipt.
    QVERIFY(TestDb::exec("delete from kc where spid=?", {TestShop::TeddyBear}));
    QVERIFY(TestDb::exec("insert into kc(spid, ck, sl, cbj) values (?, 1, 5, 30)",
                         {TestShop::TeddyBear}));
    t.scan(TestShop::TeddyBear);
    QVERIFY(TestDb::exec("delete from kc where spid=?", {TestShop::TeddyBear}));
    const QString open = CurBillNo;
    t.payment = [](QDialog &d) {
        d.findChild<QPushButton *>("btnOK")->click();
        d.findChild<QPushButton *>("btnDone")->click();
        return d.result();
    };
    env.msgs().expect(QStringLiteral("没有库存记录"));
    t.key(Qt::Key_F9);
    // The number stays and no header is left behind, so the cashier can try the same bill again.
    QCOMPARE(CurBillNo, open);
    QCOMPARE(receipts.size(), 1);
    QCOMPARE(count("select count(*) from lsxsd where id=?", {open}), 0);
    QCOMPARE(t.focus(), t.code());
    // The sink writes into the local list of receipts and has to be removed before that list goes
    // out of scope.
    Report::setPreviewSink(nullptr);
}

// A member sale prints the member's receipt; without its template the sale still stands.
void TestPosWindow::memberReceipt()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    CurUserName = QStringLiteral("admin");
    // A single points rule with jfyn 1, so the 35 paid for a music box earn 35 points whatever the
    // shop data held before.
    QVERIFY(TestDb::exec("delete from hyjf"));
    QVERIFY(TestDb::exec("insert into hyjf(jfyn) values (1)"));
    // A known start of 5 points: 40 after the first sale and 75 after the second. The first one
    // counts although its receipt could not be printed.
    QVERIFY(TestDb::exec("update hygl set jf=5"));
    QDir().mkpath(env.path(QStringLiteral("report")));
    QList<Report::PreparedReport> receipts;
    Report::setPreviewSink([&](const Report::PreparedReport &r) { receipts << r; });
    Till t;
    t.payment = [](QDialog &d) {
        d.findChild<QRadioButton *>("rbKind2")->click();   // the card pays it all
        d.findChild<QPushButton *>("btnOK")->click();
        d.findChild<QPushButton *>("btnDone")->click();
        return d.result();
    };
    // The till clears the member after a sale, so the member is put on the bill anew each time,
    // before the scan.
    const auto sell = [&] {
        // The member on the bill, as the member card puts it there.
        CurMemberId = TestShop::Member;
        CurMemberCardNo = TestShop::MemberCard;
        t.scan(TestShop::MusicBox);
        t.key(Qt::Key_F9);
    };
    // No member template: the full path is named, the sale is booked all the same.
    env.msgs().expect(env.path(QStringLiteral("report/poshy.rmf文件不存在！")));
    sell();
    QCOMPARE(count("select count(*) from lsxsd where kh=?", {TestShop::Member}), 1);
    QVERIFY(receipts.isEmpty());
    // The next customer must not inherit the member or the member's rate.
    QCOMPARE(CurMemberId, 0);
    QCOMPARE(MemberDiscountRate, Currency(1));

    QVERIFY(QFile::copy(qEnvironmentVariable("TIQ_SOURCE_DIR")
                            + QStringLiteral("/resources/report/poshy.rmf"),
                        env.path(QStringLiteral("report/poshy.rmf"))));
    sell();
    QCOMPARE(receipts.size(), 1);
    QStringList texts;
    for (int p = 0; p < receipts.first().pageCount(); ++p)
        texts << receipts.first().pageTexts(p);
    const QString receipt = texts.join(QLatin1Char(' '));
    for (const QString &part : {TestShop::MemberCard, QStringLiteral("王五"),
                                QStringLiteral("储值卡"), QStringLiteral("35"),
                                QStringLiteral("75")})   // 5 + 35 + 35 points after the sale
        QVERIFY2(receipt.contains(part), qPrintable(part + QStringLiteral(" in ") + receipt));
    receipts.first().pageImage(0, 150).save(screenshotPath("posxs_member_receipt.png"));
    Report::setPreviewSink(nullptr);
}

// Two tills opened on the same number: the first line claims it, the other till's first line
// moves to the next number and shows it.
void TestPosWindow::twoTillsOneNumber()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    // Both tills open before any line exists, so both show No1. CurBillNo is one global shared by
    // the two in this process, which is why the numbers are read from each window's own box.
    Till first;
    Till second;
    QCOMPARE(child<QLineEdit>(second.w, "xsdh")->text(), No1);
    // scan() types wherever the program's focus is, so the till has to be made active and its code
    // box focused before its scan.
    QApplication::setActiveWindow(&first.w);
    first.code()->setFocus();
    first.scan(TestShop::MusicBox);
    QApplication::setActiveWindow(&second.w);
    second.code()->setFocus();
    second.scan(TestShop::TeddyBear);
    QCOMPARE(child<QLineEdit>(first.w, "xsdh")->text(), No1);
    QCOMPARE(child<QLineEdit>(second.w, "xsdh")->text(), QStringLiteral("XS260610010002"));
    // One row under No1 shows that the bear of the second till went under the new number and did
    // not join the first bill.
    QCOMPARE(count("select count(*) from lsxssp where xsid=?", {No1}), 1);
    QCOMPARE(second.lines(), 1);
}

void TestPosWindow::anyKeyOnTheChangePageBooks_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Esc") << int(Qt::Key_Escape);
    QTest::newRow("space") << int(Qt::Key_Space);
    QTest::newRow("letter") << int(Qt::Key_A);
    // F4 and F5 leave or confirm on the payment page. On the change page they must count as any
    // other key, so F4 may not cancel the sale.
    QTest::newRow("F4") << int(Qt::Key_F4);
    QTest::newRow("F5") << int(Qt::Key_F5);
    // 0 is no key: the test closes the dialog instead.
    QTest::newRow("window closed") << 0;
}

// Cash 50 for 35, Enter: the change page says "按任意键返回...". Whatever the cashier does there
// finishes the sale: the payment is booked and the till moves on to the next bill.
void TestPosWindow::anyKeyOnTheChangePageBooks()
{
    QFETCH(int, key);
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    CurUserName = QStringLiteral("admin");
    Till t;
    t.scan(TestShop::MusicBox);
    const QString billNo = CurBillNo;
    bool shown = false;
    t.payment = [&](QDialog &d) {
        d.show();
        QApplication::setActiveWindow(&d);
        if (!QTest::qWaitForWindowActive(&d))
            qWarning("the payment dialog did not become active");
        d.findChild<QCheckBox *>("chkPrint")->setChecked(false);
        auto *paid = d.findChild<QLineEdit *>("edtPaid");
        paid->setFocus();
        // The box holds the proposed amount, so it is selected for the typed 50 to replace it.
        // Real key clicks emit textEdited by themselves.
        paid->selectAll();
        QTest::keyClicks(paid, QStringLiteral("50"));
        QTest::keyClick(paid, Qt::Key_Return);
        // Noted here and checked after the sale, because QVERIFY returns without a value and
        // cannot stand in a function that returns int.
        shown = d.findChild<QLabel *>("resChange")->isVisible();
        if (key == 0)
            d.close();
        else
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &d,
                            Qt::Key(key));
        return d.result();
    };
    t.key(Qt::Key_F9);
    QVERIFY(shown);
    // kh<>0 makes sure that the header is a finished sale and not a held bill, whose kh is 0.
    QCOMPARE(count("select count(*) from lsxsd where id=? and kh<>0", {billNo}), 1);
    QCOMPARE(count("select count(*) from xjyh where did=?", {billNo}), 1);
    QVERIFY(CurBillNo != billNo);
    QCOMPARE(t.total(), QStringLiteral("￥0.00"));
}

// The numeric pad's "/" checks out from the code box and leaves nothing there: the next scan
// finds its goods.
void TestPosWindow::keypadCheckoutLeavesNoSlash()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    CurUserName = QStringLiteral("admin");
    Till t;
    t.scan(TestShop::MusicBox);
    const QString billNo = CurBillNo;
    t.payment = PayAsProposedWithoutReceipt;
    QCOMPARE(t.focus(), t.code());
    QTest::keyClick(t.code(), Qt::Key_Slash, Qt::KeypadModifier);
    QCOMPARE(t.w.checkoutRequests(), 1);
    QCOMPARE(count("select count(*) from lsxsd where id=?", {billNo}), 1);
    QCOMPARE(t.code()->text(), QString());
    t.scan(TestShop::TeddyBear);
    QCOMPARE(t.lines(), 1);
    QCOMPARE(count("select count(*) from lsxssp where xsid=? and spid=?",
                   {CurBillNo, TestShop::TeddyBear}),
             1);
    // A refused payment leaves the box empty as well.
    QTest::keyClicks(t.code(), QStringLiteral("12"));
    // Leaving the payment keeps the bill open, yet the half-typed 12 has to go from the box too,
    // or it would run into the next code.
    t.payment = [](QDialog &d) {
        d.findChild<QPushButton *>("btnExit")->click();
        return d.result();
    };
    QTest::keyClick(t.code(), Qt::Key_Slash, Qt::KeypadModifier);
    QCOMPARE(t.code()->text(), QString());
}

// Up and Down move the line cursor from the code box; "+" opens the quantity panel on the line
// under the cursor with its goods name, and the quantity goes to that line.
void TestPosWindow::lineCursorByKeys()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    QVERIFY(TestDb::exec("insert into kc(spid, ck, sl, cbj) values (?, 1, 5, 50)",
                         {TestShop::Necklace}));
    Till t;
    t.scan(TestShop::MusicBox);
    t.scan(TestShop::TeddyBear);
    t.scan(TestShop::Necklace);
    QCOMPARE(t.lines(), 3);
    const auto current = [&] { return t.w.lines()->fieldByName("spid")->asString(); };
    // The line added last is the current one, so two steps up reach the first of the three.
    QCOMPARE(current(), TestShop::Necklace);
    t.key(Qt::Key_Up);
    t.key(Qt::Key_Up);
    QCOMPARE(current(), TestShop::MusicBox);
    QCOMPARE(t.focus(), t.code());
    t.key(Qt::Key_Down);
    QCOMPARE(current(), TestShop::TeddyBear);
    // The grid's selected row is checked besides the data set: row 1, counted from 0, is the
    // second line, so the cashier sees the line that the keys will change.
    QCOMPARE(t.w.findChild<DataGrid *>("DBGridEh1")->view()->currentIndex().row(), 1);

    QTest::keyClicks(t.code(), QStringLiteral("+"));
    QVERIFY(t.panel("PanelQuantity")->isVisible());
    const QString name = TestDb::scalar("select spmc from spxx where id=?",
                                        {TestShop::TeddyBear}).toString();
    QVERIFY2(t.panel("PanelQuantity")->findChildren<QLabel *>().size() > 0, "no labels");
    // One label has to match the goods name exactly; the panel's other labels are passed over.
    bool named = false;
    for (QLabel *l : t.panel("PanelQuantity")->findChildren<QLabel *>())
        named = named || l->text() == name;
    QVERIFY2(named, qPrintable(name));
    t.w.grab().save(screenshotPath("posxs_quantitypanel.png"));
    t.panelBox("PanelQuantity")->setText(QStringLiteral("4"));
    t.key(Qt::Key_Return);
    QCOMPARE(count("select sl from lsxssp where spid=?", {TestShop::TeddyBear}), 4);
    QCOMPARE(count("select sl from lsxssp where spid=?", {TestShop::MusicBox}), 1);
    QCOMPARE(count("select sl from lsxssp where spid=?", {TestShop::Necklace}), 1);
    // Delete takes the line under the cursor.
    t.key(Qt::Key_Up);
    t.key(Qt::Key_Delete);
    QCOMPARE(count("select count(*) from lsxssp where spid=?", {TestShop::MusicBox}), 0);
    QCOMPARE(t.lines(), 2);
}

// price is the list price of the one piece sold, paid the cash given. The other columns are the
// exact texts expected on the till, on the result page and on the receipt.
void TestPosWindow::moneyTextsOfASale_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("paid");
    QTest::addColumn<QString>("due");        // the till's total, its footer, the due labels
    QTest::addColumn<QString>("received");   // the result page
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("receipt");
    QTest::newRow("12.5") << "12.5" << "20" << "￥12.50" << "￥20.00" << "￥7.50"
                          << QStringList{"应付:12.50", "实收:20.00", "找零:7.50"};
    // With nothing due no amount can fall short, so the test leaves out the underpaid attempt for
    // this row.
    QTest::newRow("nothing due") << "0" << "0" << "￥0.00" << "￥0.00" << "￥0.00"
                                 << QStringList{"应付:0.00", "实收:0.00", "找零:0.00"};
    // The screen groups thousands and the receipt does not: ￥1,234,567.50 against 1234567.50. The
    // change is 1234600 − 1234567.50 = 32.50.
    QTest::newRow("large") << "1234567.5" << "1234600" << "￥1,234,567.50" << "￥1,234,600.00"
                           << "￥32.50"
                           << QStringList{"应付:1234567.50", "实收:1234600.00", "找零:32.50"};
}

// One sale, from the line to the receipt: every amount on screen reads "￥" with two decimals,
// every amount in a sentence two decimals and "元", and the receipt prints two decimals.
void TestPosWindow::moneyTextsOfASale()
{
    QFETCH(QString, price);
    QFETCH(QString, paid);
    QFETCH(QString, due);
    QFETCH(QString, received);
    QFETCH(QString, change);
    QFETCH(QStringList, receipt);
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    CurUserName = QStringLiteral("admin");
    QVERIFY(TestDb::exec("update spxx set sj=? where id=?",
                         {price.toDouble(), TestShop::MusicBox}));
    QDir().mkpath(env.path(QStringLiteral("report")));
    QVERIFY(QFile::copy(qEnvironmentVariable("TIQ_SOURCE_DIR")
                            + QStringLiteral("/resources/report/posxs.rmf"),
                        env.path(QStringLiteral("report/posxs.rmf"))));
    QString printed;
    Report::setPreviewSink([&](const Report::PreparedReport &r) {
        for (int p = 0; p < r.pageCount(); ++p)
            printed += r.pageTexts(p).join(QLatin1Char(' '));
    });
    Till t;
    t.scan(TestShop::MusicBox);
    QCOMPARE(t.total(), due);
    DataGrid *lines = child<DataGrid>(t.w, "DBGridEh1");
    QCOMPARE(lines->footerText(lines->findColumn(QStringLiteral("zje")), 0), due);
    // Texts are collected in the order they are read and compared in one go after the sale, so the
    // expected list below has to follow the same order.
    QStringList dialog;
    t.payment = [&](QDialog &d) {
        dialog << d.findChild<QLabel *>("lblDue")->text() << d.findChild<QLabel *>("resDue")->text()
               << d.findChild<QLabel *>("lblChange")->text();
        auto *box = d.findChild<QLineEdit *>("edtPaid");
        dialog << box->text();   // the box the cashier types over holds a plain number
        // Short by a fen first: the change goes below zero, the word names the shortfall.
        if (price != QLatin1String("0")) {
            // For 12.5 this is 12.49: the change label reads ￥-0.01, and OK is refused with the
            // missing 0.01. The dialog stays open, so the full amount can be entered next.
            const QString shortBy = (Currency::fromString(price) - Currency::fromString("0.01"))
                                        .format(QStringLiteral("0.00"));
            box->setText(shortBy);
            Q_EMIT box->textEdited(shortBy);
            dialog << d.findChild<QLabel *>("lblChange")->text();
            env.msgs().expect(QStringLiteral("实收金额小于应收金额,相差：0.01元"));
            d.findChild<QPushButton *>("btnOK")->click();
        }
        box->setText(paid);
        Q_EMIT box->textEdited(paid);
        d.findChild<QPushButton *>("btnOK")->click();
        dialog << d.findChild<QLabel *>("resPaid")->text()
               << d.findChild<QLabel *>("resChange")->text();
        d.findChild<QPushButton *>("btnDone")->click();
        return d.result();
    };
    t.key(Qt::Key_F9);
    QStringList expected{due, due, QStringLiteral("￥0.00"),
                         Currency::fromString(price).format(QStringLiteral("0.00"))};
    // Matches the extra text that the underpaid attempt adds to the list for prices above 0.
    if (price != QLatin1String("0"))
        expected << QStringLiteral("￥-0.01");
    expected << received << change;
    QCOMPARE(dialog, expected);
    // The header stores the plain amount due; the currency sign and the grouping exist only in the
    // texts.
    QCOMPARE(TestDb::scalar("select yfje from lsxsd where zt='pos'").toDouble(),
             price.toDouble());
    for (const QString &text : receipt)
        QVERIFY2(printed.contains(text), qPrintable(text + QStringLiteral(" in ") + printed));
    QCOMPARE(t.total(), QStringLiteral("￥0.00"));
    Report::setPreviewSink(nullptr);
}

// A rate panel left open when the bill is checked out goes with the bill: the next bill does
// not open on a panel naming goods it does not hold.
void TestPosWindow::checkoutClosesAnOpenPanel()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    CurUserName = QStringLiteral("admin");
    Till t;
    t.scan(TestShop::MusicBox);
    const QString billNo = CurBillNo;
    t.payment = PayAsProposedWithoutReceipt;
    // The star opens the discount panel from the code box, as F6 does.
    QTest::keyClicks(t.code(), QStringLiteral("*"));
    QVERIFY(t.panel("PanelDiscount")->isVisible());
    // Goes to the focused widget, so the checkout has to work with the cursor in the open panel.
    t.key(Qt::Key_F9);
    QCOMPARE(count("select count(*) from lsxsd where id=?", {billNo}), 1);
    QVERIFY(CurBillNo != billNo);
    for (const char *name : {"PanelQuantity", "PanelPrice", "PanelDiscount"})
        QVERIFY2(!t.panel(name)->isVisible(), name);
}

// Supplies main() with a QApplication. The generated moc code is included after it because a
// Q_OBJECT class defined in a .cpp file needs its moc output in the same unit.
QTEST_MAIN(TestPosWindow)
#include "tst_posxs.moc"
