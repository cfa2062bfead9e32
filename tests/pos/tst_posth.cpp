/*
 * Drives the cashier's return window and its refund dialog against a fresh sqlite shop for each
 * test run, and checks what shows on screen and what reaches the database. Input goes through the
 * real widgets, found by object name, while the global modal, message and preview sinks stand in
 * for the dialogs a cashier would answer and the printouts. The path under test runs from loading
 * a sale, through changing or deleting lines and answering the refund dialog, to the booked
 * return, its log entry and its print. Window and dialog share globals such as CurMemberCardNo,
 * PayDueText and PayKind, which have to be set before a refund dialog is built. Several tests
 * provoke a refusal, such as a failing write or a return made meanwhile on a second connection,
 * and check what the window keeps or reads again.
 */
#include "pos/posth.h"
#include "pos/posth_booking.h"

#include "core/AppServices.h"
#include "core/Globals.h"
#include "platform/db/Connection.h"
#include "core/WindowNames.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportPreview.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/MoneyEdit.h"
#include "platform/ui/Msg.h"
#include "pos/PosState.h"
#include "pos/PosWindows.h"
#include "shop/Globalsjxc.h"
#include "shop/tsxx.h"
#include "support/ModalScript.h"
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
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

namespace {

// The clock is frozen here, so return numbers can be compared literally: the first one expected is
// XT260610010001, with 260610 from this date.
const QDateTime Now(QDate(2026, 6, 10), QTime(9, 30));
const QString Sale = QStringLiteral("XS260610010001");
const QString MemberSale = QStringLiteral("XS260610010002");
const QString Held = QStringLiteral("XS260610010003");

int count(const QString &sql, const QVariantList &values = {})
{
    return TestDb::scalar(sql, values).toInt();
}

// Finds a descendant by type and object name. A missing one aborts the whole run through qFatal,
// so callers use the result without a null check; renaming a widget in a form therefore stops
// these tests at once.
template <typename T> T *child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// zje is stored before the discount and the rate goes separately into dzl: the bear's line is
// written as 2 × 10 = 20 with rate 0.8, and the window is expected to make 16 of it.
bool line(const QString &no, const QString &spid, double price, int quantity, double rate)
{
    return TestDb::exec("insert into lsxssp(xsid,spid,dj,sl,zje,dzl,czy) values(?,?,?,?,?,?,?)",
                        {no, spid, price, quantity, price * quantity, rate,
                         QVariant(QStringLiteral("admin"))});
}

// A walk-in sale: the music box on two lines (2 at 10, 1 at 10) and a teddy bear at 10 less
// 20 %; a member sale of one music box at 9.99 less 15 %; a held bill.
bool shopWithSales()
{
    // The three bills share one header statement, zt 'pos' included. The held bill is told apart
    // by its customer 0.
    const QString header =
        QStringLiteral("insert into lsxsd(id,kh,ck,jbr,zt,hykh) values(?,?,1,1,'pos',?)");
    // The && chain stops at the first failing insert, and init() then fails the test before any
    // window opens.
    return TestDb::exec(header, {Sale, TestShop::WalkInCustomer, QVariant()})
           && line(Sale, TestShop::MusicBox, 10, 2, 1) && line(Sale, TestShop::MusicBox, 10, 1, 1)
           && line(Sale, TestShop::TeddyBear, 10, 2, 0.8)
           && TestDb::exec(header, {MemberSale, TestShop::Member, TestShop::MemberCard})
           && line(MemberSale, TestShop::MusicBox, 9.99, 2, 0.85)
           && TestDb::exec(header, {Held, 0, QVariant()})
           && line(Held, TestShop::MusicBox, 10, 1, 1);
}

// The return window as the cashier has it; the refund dialog is answered by `refund`.
struct Window {
    // Unless a test replaces it, the refund dialog is cancelled, so a return cannot be booked by
    // accident.
    std::function<int(QDialog &)> refund = [](QDialog &d) {
        child<QPushButton>(d, "BitBtn2")->click();
        return d.result();
    };
    Tfrmposth w;
    Window()
    {
        // The lambda looks up `refund` when a dialog opens, so a test may assign a new answer
        // after construction. The sink is global: a second Window takes it over, and whichever is
        // destroyed first clears it for both.
        Modal::setSink([this](QDialog &d) { return refund(d); });
        w.show();
        // Keyboard focus is given only inside the active window, and load() and quantity() rely on
        // setFocus().
        QApplication::setActiveWindow(&w);
    }
    ~Window() { Modal::setSink(nullptr); }
    QLineEdit *saleBox() { return child<QLineEdit>(w, "Edit1"); }
    QLineEdit *quantityBox() { return child<QLineEdit>(w, "Editsl"); }
    QFrame *panel() { return child<QFrame>(w, "PanelQuantity"); }
    QString status(int i) { return child<QLabel>(w, i == 1 ? "StatusPanel1" : "StatusPanel2")->text(); }
    // The footer as the cashier reads it, with currency sign and two decimals; it is an empty text
    // once no lines are left.
    QString footer()
    {
        DataGrid *g = child<DataGrid>(w, "DBGridEh1");
        return g->footerText(g->findColumn(QStringLiteral("zje")), 0);
    }
    // Types key by key and ends with Enter, which makes the window read the sale. The box is
    // cleared first so that a second load does not append to the old number.
    void load(const QString &typed)
    {
        saleBox()->setFocus();
        saleBox()->clear();
        QTest::keyClicks(saleBox(), typed);
        QTest::keyClick(saleBox(), Qt::Key_Return);
    }
    // The line has to be current before btnsl opens the quantity panel for it. setText skips the
    // per-key handling that typing goes through, so texts like "-1" or "1.5" arrive whole at the
    // check made on Enter.
    void quantity(int row, const QString &typed)
    {
        w.setCurrentLine(row);
        child<QPushButton>(w, "btnsl")->click();
        quantityBox()->setFocus();
        quantityBox()->setText(typed);
        QTest::keyClick(quantityBox(), Qt::Key_Return);
    }
    QList<int> quantities() const
    {
        QList<int> q;
        for (const PosReturnLine &l : w.lines())
            q << l.quantity;
        return q;
    }
};

// Answers the refund dialog with the amount and kind, and whether to print.
std::function<int(QDialog &)> refundWith(const QString &amount, const QString &kind,
                                         bool print = false)
{
    // Captures by copy, because the answer is called long after the arguments are gone. If the
    // dialog refuses the click it stays open and result() is still 0, which callers read as not
    // accepted.
    return [=](QDialog &d) {
        auto *paid = child<QLineEdit>(d, "edtPaid");
        paid->setText(amount);
        auto *kinds = child<QComboBox>(d, "cbKind");
        // Chosen by text, since the position of a kind depends on whether a member card is
        // present. A kind that is not offered gives index -1 and leaves nothing selected.
        kinds->setCurrentIndex(kinds->findText(kind));
        child<QCheckBox>(d, "chkPrint")->setChecked(print);
        child<QPushButton>(d, "BitBtn1")->click();
        return d.result();
    };
}

// Keeps the order of the list, so a comparison checks the order offered as well as the choice.
QStringList kinds(QDialog &d)
{
    QStringList r;
    auto *c = child<QComboBox>(d, "cbKind");
    for (int i = 0; i < c->count(); ++i)
        r << c->itemText(i);
    return r;
}

} // namespace

class TestPosReturnWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void loading_data();
    void loading();
    void quantitiesAndDeletion();
    void refundDialog_data();
    void refundDialog();
    void overRefundEnterIsNo();
    void booksFromTheMenu_data();
    void booksFromTheMenu();
    void failedBookingKeepsTheReturn();
    void twoWindows();
    void returnedAtAnotherTill();
    void screenshots();

private:
    // Held by pointer so that init() can build and cleanup() can drop a whole environment around
    // each data row.
    std::unique_ptr<TestEnv> m_env;
    // One entry for each report previewed, the texts of all its pages joined; the size therefore
    // counts the prints.
    QStringList m_prints;
};

// Qt Test calls this before each test function and again for each of its data rows, so no row sees
// the returns booked by another.
void TestPosReturnWindow::init()
{
    m_env = std::make_unique<TestEnv>();
    QCOMPARE(TestShop::open(*m_env, QStringLiteral("sqlite")), QString());
    Clock::set(Now);
    CurUserName = QStringLiteral("admin");
    QVERIFY(shopWithSales());
    QDir().mkpath(m_env->path(QStringLiteral("report")));
    // QFile::copy neither creates directories nor overwrites, so the folder is made first and the
    // environment's path must be new. TIQ_SOURCE_DIR has to point at the source tree, or the copy
    // fails here.
    QVERIFY(QFile::copy(qEnvironmentVariable("TIQ_SOURCE_DIR")
                            + QStringLiteral("/resources/report/xstd.rmf"),
                        m_env->path(QStringLiteral("report/xstd.rmf"))));
    m_prints.clear();
    Report::setPreviewSink([this](const Report::PreparedReport &r) {
        QStringList texts;
        for (int p = 0; p < r.pageCount(); ++p)
            texts << r.pageTexts(p);
        m_prints << texts.join(QLatin1Char(' '));
    });
}

// Runs after failed tests too. The preview sink captures this object and a modal sink may capture
// a test's locals, so both are removed before anything else.
void TestPosReturnWindow::cleanup()
{
    Report::setPreviewSink(nullptr);
    Modal::setSink(nullptr);
    // The completion notice is a top-level widget that outlives the return window. Left alone, it
    // would be counted again by the next run that expects exactly one notice.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (qobject_cast<Tfrmtsxx *>(top))
            delete top;
    }
    Clock::reset();
    m_env.reset();
}

// The colon matters: an untouched window shows "客户：散客" with the full-width one, a loaded sale
// writes "客户:" with the plain one. The refused rows thus also prove that the label was not
// rewritten.
void TestPosReturnWindow::loading_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("message");
    const QString none = QStringLiteral("输入的销售单号不存在，请确认!");
    // Case and surrounding blanks are forgiven: this has to find XS260610010001.
    QTest::newRow("lower case, blank") << "xs260610010001 " << 3 << "客户:散客" << ""
                                       << "";
    QTest::newRow("without XS") << "260610010001" << 3 << "客户:散客" << "" << "";
    QTest::newRow("member sale") << MemberSale << 1 << "客户:王五" << "会员卡号:8000001" << "";
    QTest::newRow("unknown") << "XS999" << 0 << "客户：散客" << "" << none;
    // A held bill exists in the table but is answered just like an unknown number.
    QTest::newRow("held bill") << Held << 0 << "客户：散客" << "" << none;
}

void TestPosReturnWindow::loading()
{
    QFETCH(QString, typed);
    QFETCH(int, lines);
    QFETCH(QString, customer);
    QFETCH(QString, card);
    QFETCH(QString, message);
    // The message has to be announced before the window acts; pending() being empty further down
    // then shows that it really came.
    if (!message.isEmpty())
        m_env->msgs().expect(message);
    Window t;
    QCOMPARE(t.status(1), QStringLiteral("客户：散客"));
    QVERIFY(!child<QPushButton>(t.w, "btnth")->isEnabled());
    t.load(typed);
    QCOMPARE(t.w.lines().size(), lines);
    QCOMPARE(t.status(1), customer);
    QCOMPARE(t.status(2), card);
    QCOMPARE(child<QPushButton>(t.w, "btnth")->isEnabled(), lines > 0);
    QVERIFY(m_env->msgs().pending().isEmpty());
    // Loading also sets the current warehouse and member card globals. A walk-in sale must leave
    // the card number empty, since the refund dialog offers 储值卡 according to it.
    if (lines) {
        QCOMPARE(CurWarehouseId, TestShop::MainWarehouse);
        QCOMPARE(CurWarehouseName, QStringLiteral("主仓库"));
        QCOMPARE(CurMemberCardNo, card.isEmpty() ? QString() : TestShop::MemberCard);
    }
}

void TestPosReturnWindow::quantitiesAndDeletion()
{
    Window t;
    t.load(Sale);
    // 2 × 10 and 1 × 10 of the music box, 2 × 8 of the bear.
    QCOMPARE(t.quantities(), (QList<int>{2, 1, 2}));
    QCOMPARE(t.footer(), QStringLiteral("￥46.00"));
    QCOMPARE(t.w.lines().at(2).amount(), Currency(16));

    // The cases run in order on one window. Refused or ignored input leaves the quantities and
    // keeps the panel open for another try; the one accepted value comes last because it changes
    // the line for good.
    struct Case {
        const char *typed;
        const char *message;   // empty: taken or ignored
        QList<int> after;
        bool panelOpen;
    } cases[] = {
        {"-1", "数量必须大于0，请确认!", {2, 1, 2}, true},
        {"0", "", {2, 1, 2}, true},
        {"1.5", "数量必须是整数，请确认!", {2, 1, 2}, true},
        // The other line of the item holds 1 of the 3 sold.
        {"3", "输入退货数量错误,退货数量最大为:2", {2, 1, 2}, true},
        {"1", "", {1, 1, 2}, false},
    };
    for (const Case &c : cases) {
        if (*c.message)
            m_env->msgs().expect(QString::fromUtf8(c.message));
        t.quantity(0, QString::fromLatin1(c.typed));
        QVERIFY2(m_env->msgs().pending().isEmpty(), c.typed);
        QCOMPARE(t.quantities(), c.after);
        QCOMPARE(t.panel()->isVisible(), c.panelOpen);
    }
    // One bear at 10 less 20 % is 8, and with the music box lines now at 1 × 10 each the footer is
    // 10 + 10 + 8 = 28.
    t.quantity(2, QStringLiteral("1"));
    QCOMPARE(t.w.lines().at(2).amount(), Currency(8));
    QCOMPARE(t.footer(), QStringLiteral("￥28.00"));

    // "删除" takes every line of the goods.
    t.w.setCurrentLine(1);
    // The current line is the second music box line, yet the first goes as well because both carry
    // the same spid. Only the bear is left, and the next click removes it without a line being
    // chosen again.
    child<QPushButton>(t.w, "btndel")->click();
    QCOMPARE(t.w.lines().size(), 1);
    QCOMPARE(t.w.lines().at(0).spid, TestShop::TeddyBear);
    child<QPushButton>(t.w, "btndel")->click();
    QVERIFY(t.w.lines().isEmpty());
    QVERIFY(!child<QPushButton>(t.w, "btnth")->isEnabled());
    QCOMPARE(t.footer(), QString());
}

// payKind follows the kind and not its place in the list: 信用卡 is the second entry without a card
// but still 3. Refused rows expect 0, the value preset before the dialog. An answer of 0 means a
// plain message, confirmed with Ok.
void TestPosReturnWindow::refundDialog_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("payKind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("answer");
    const QString more = QStringLiteral("实退金额大于应退金额，是否继续?");
    const QString card = PosCardRefundText(Currency(100));
    QTest::newRow("no card, credit card") << "" << "90" << "信用卡" << true << 3 << "" << 0;
    QTest::newRow("no card, voucher") << "" << "90" << "代金券" << true << 4 << "" << 0;
    QTest::newRow("card") << TestShop::MemberCard << "80" << "储值卡" << true << 2 << "" << 0;
    QTest::newRow("card, all that is due")
        << TestShop::MemberCard << "100" << "储值卡" << true << 2 << "" << 0;
    // The card never gets more than the goods were worth; other kinds ask first.
    QTest::newRow("card, more than due")
        << TestShop::MemberCard << "100.01" << "储值卡" << false << 0 << card << int(Msg::Ok);
    QTest::newRow("more than due, 是")
        << "" << "120" << "现金" << true << 1 << more << int(Msg::Yes);
    QTest::newRow("more than due, 否")
        << TestShop::MemberCard << "120" << "信用卡" << false << 0 << more << int(Msg::No);
    QTest::newRow("negative") << "" << "-5" << "现金" << false << 0 << "实退金额不能小于0" << 0;
    QTest::newRow("not a number")
        << "" << "abc" << "现金" << false << 0 << "实退金额必须是数字" << 0;
}

// The card and the amount due are set first, because the dialog's text and its list of kinds are
// already checked right after construction.
void TestPosReturnWindow::refundDialog()
{
    QFETCH(QString, card);
    QFETCH(QString, amount);
    QFETCH(QString, kind);
    QFETCH(bool, accepted);
    QFETCH(int, payKind);
    QFETCH(QString, message);
    QFETCH(int, answer);
    if (!message.isEmpty())
        m_env->msgs().expect(message, answer ? Msg::Button(answer) : Msg::Ok);
    CurMemberCardNo = card;
    PayDueText = QStringLiteral("100");
    PayKind = 0;
    Tfrmposthje d;
    QCOMPARE(child<QLineEdit>(d, "edtDue")->text(), QStringLiteral("￥100.00"));
    const QStringList offered = card.isEmpty() ? QStringList{"现金", "信用卡", "代金券"}
                                               : QStringList{"现金", "储值卡", "信用卡", "代金券"};
    QCOMPARE(kinds(d), offered);
    QCOMPARE(refundWith(amount, kind)(d), accepted ? int(QDialog::Accepted) : 0);
    QVERIFY(m_env->msgs().pending().isEmpty());
    // Only the yes/no question is checked for its default, so that a hasty Enter does not pay out
    // too much.
    if (answer == Msg::Yes || answer == Msg::No)
        QCOMPARE(m_env->msgs().messages().last().defaultButton, Msg::No);
    QCOMPARE(PayKind, payKind);
    if (!accepted)
        return;
    QCOMPARE(RefundKindText, kind);
    QCOMPARE(RefundPaidText, amount);
    // Ordered like the kinds 1 to 4, so index i belongs to kind i + 1. For the voucher row,
    // payKind 4 puts 90 into parts[3] and the other three must be zero.
    const Currency parts[4] = {PayAmounts.cash, PayAmounts.card, PayAmounts.credit,
                               PayAmounts.voucher};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(parts[i], i + 1 == payKind ? Currency::fromString(amount) : Currency());
    QCOMPARE(PayAmounts.kind, payKind);
}

// The real question box: 否 is its default, so Enter keeps the dialog open with the amount.
void TestPosReturnWindow::overRefundEnterIsNo()
{
    CurMemberCardNo.clear();
    PayDueText = QStringLiteral("9");
    PayKind = 0;
    Tfrmposthje d;
    d.show();
    child<QLineEdit>(d, "edtPaid")->setText(QStringLiteral("50"));
    // The recording sink would answer in place of the box, so it is taken out for the one click
    // that must raise a real QMessageBox.
    Msg::Sink *recorder = Msg::sink();
    Msg::setSink(nullptr);
    bool noIsDefault = false;
    ModalScript script;
    // Registered before the click, because BitBtn1Click() does not return until the box is closed.
    script.on<QMessageBox>("Enter", [&](QMessageBox *box) {
        noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
        QTest::keyClick(box, Qt::Key_Return);
    });
    d.BitBtn1Click();
    // Put back before the first check: a failing QVERIFY returns at once and would leave the
    // recorder uninstalled.
    Msg::setSink(recorder);
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
    QVERIFY(noIsDefault);
    // 50 was typed against 9 due. Enter on the default must neither accept nor close the dialog,
    // nor set a payment kind.
    QCOMPARE(d.result(), 0);
    QVERIFY(d.isVisible());
    QCOMPARE(PayKind, 0);
    QCOMPARE(child<MoneyEdit>(d, "edtPaid")->value(), Currency(50));
}

void TestPosReturnWindow::booksFromTheMenu_data()
{
    QTest::addColumn<bool>("printReturn");
    QTest::addColumn<bool>("printReceipt");
    QTest::newRow("no print") << false << false;
    QTest::newRow("打印退货单") << true << false;
    QTest::newRow("打印小票") << false << true;
}

// Opens the window through AppServices as the menu does, books a return worth 46 with 40 paid out,
// and then checks the rows, the log, the notice and the print.
void TestPosReturnWindow::booksFromTheMenu()
{
    QFETCH(bool, printReturn);
    QFETCH(bool, printReceipt);
    InstallPosWindows();
    QVERIFY(TestDb::exec("update gsxx set gsjc='礼品小铺'"));
    const QString first = QStringLiteral("XT260610010001");
    bool ran = false;
    const std::function<int(QDialog &)> refund = refundWith("40", "现金", printReceipt);
    // Both dialogs arrive here: first the return window itself and, while its branch is still
    // running, the refund dialog that the btnth click opens. The object name tells them apart.
    Modal::setSink([&](QDialog &d) {
        if (d.objectName() == QLatin1String("frmposthje"))
            return refund(d);
        ran = true;
        auto *w = qobject_cast<Tfrmposth *>(&d);
        if (!w)
            return 0;
        // QCOMPARE and QVERIFY return without a value on failure, which does not compile in a
        // lambda returning int; the inner void lambda gives them a place to return from.
        [&] {
            QCOMPARE(w->returnNo(), first);
            child<QLineEdit>(*w, "Edit1")->setText(Sale);
            w->SpeedButton1Click();
            child<QCheckBox>(*w, "CheckBox1")->setChecked(printReturn);
            child<QPushButton>(*w, "btnth")->click();
            // The next return starts clean under the next number.
            QVERIFY(w->lines().isEmpty());
            QCOMPARE(child<QLineEdit>(*w, "Edit1")->text(), QString());
            QCOMPARE(w->returnNo(), QStringLiteral("XT260610010002"));
        }();
        return 0;
    });
    QVERIFY(AppServices::showWindow(WindowNames::ShowPosReturn, QStringLiteral("零售退货")));
    // Without this the test could pass with the checks inside the sink never executed.
    QVERIFY(ran);
    QCOMPARE(count("select count(*) from xsthd where id=? and yxsid=?", {first, Sale}), 1);
    QCOMPARE(count("select count(*) from xsthsp where xsid=?", {first}), 3);
    // The lines keep the value of the goods, 20 + 10 + 16 = 46, although only 40 was refunded; the
    // log below carries the 40, and its 3 counts lines, not the 5 pieces.
    QCOMPARE(TestDb::scalar("select sum(zje) from xsthsp where xsid=?", {first}).toDouble(), 46.0);
    QCOMPARE(count("select count(*) from usys_log where \"类型\"=?",
                   {QStringLiteral("前台增加销售退货单:%1,共3商品。金额:40元。").arg(first)}), 1);
    const QList<Tfrmtsxx *> notices = [] {
        QList<Tfrmtsxx *> r;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *n = qobject_cast<Tfrmtsxx *>(w))
                r << n;
        return r;
    }();
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first()->text(), QStringLiteral("POS销售退货完成!"));
    QCOMPARE(PromptText, QString());
    // Either checkbox alone yields exactly one report, and the same texts are expected in it. The
    // sum in words is the 40 refunded, not the 46 due.
    QCOMPARE(m_prints.size(), printReturn || printReceipt ? 1 : 0);
    if (!m_prints.isEmpty()) {
        // The returned sale's salesperson, not the cashier; the issuing shop; the walk-in
        // customer by the name the sales bills print.
        for (const QString &part : {first, QStringLiteral("音乐盒"), QStringLiteral("主仓库"),
                                    QStringLiteral("[已审核]"), QStringLiteral("实付金额:肆拾圆整"),
                                    QStringLiteral("经办人:张三"),
                                    QStringLiteral("开单单位:礼品小铺"),
                                    QStringLiteral("客户:散客")})
            QVERIFY2(m_prints.first().contains(part), qPrintable(part + " in " + m_prints.first()));
    }
}

void TestPosReturnWindow::failedBookingKeepsTheReturn()
{
    Window t;
    t.load(QStringLiteral("xs260610010001"));
    // Makes the booking fail at table kc after the refund has been accepted. Both prints are
    // requested below, so the empty m_prints shows that nothing is printed for a return that was
    // not saved.
    QVERIFY(TestDb::injectFailure(QStringLiteral("sqlite"), QStringLiteral("kc"), true));
    t.refund = refundWith("46", "现金", true);
    child<QCheckBox>(t.w, "CheckBox1")->setChecked(true);
    const QString number = t.w.returnNo();
    m_env->msgs().expect(QString());
    child<QPushButton>(t.w, "btnth")->click();
    QVERIFY(m_env->msgs().pending().isEmpty());
    // The cashier can try again: the lines, the number as typed in lower case and the return
    // number are unchanged, and no header row is left behind.
    QCOMPARE(t.quantities(), (QList<int>{2, 1, 2}));
    QCOMPARE(t.saleBox()->text(), QStringLiteral("xs260610010001"));
    QCOMPARE(t.w.returnNo(), number);
    QCOMPARE(count("select count(*) from xsthd"), 0);
    QVERIFY(m_prints.isEmpty());

    // Cancelled: nothing written either.
    t.refund = [](QDialog &d) {
        child<QPushButton>(d, "BitBtn2")->click();
        return d.result();
    };
    child<QPushButton>(t.w, "btnth")->click();
    QCOMPARE(count("select count(*) from xsthd"), 0);
    QCOMPARE(t.w.lines().size(), 3);
}

void TestPosReturnWindow::twoWindows()
{
    auto a = std::make_unique<Window>();
    a->load(Sale);
    {
        // This second window takes over the global modal sink and clears it when it closes, so no
        // dialog may be opened from `a` afterwards. What is tested is that each window holds its
        // own lines.
        Window b;
        b.load(MemberSale);
        QCOMPARE(b.w.lines().size(), 1);
        QCOMPARE(a->w.lines().size(), 3);
    }
    // The other window closed: these lines are still there, in the grid too.
    QCOMPARE(a->w.lines().size(), 3);
    QCOMPARE(a->footer(), QStringLiteral("￥46.00"));
    QCOMPARE(child<DataGrid>(a->w, "DBGridEh1")->cellText(2, 0), TestShop::TeddyBear);
}

// Another till, on its own connection, returns goods of the sale this window has read. The
// window's return of them, or a quantity typed within what it read, is refused naming the
// goods already returned, never as a quantity typed wrong, and the sale is read again.
void TestPosReturnWindow::returnedAtAnotherTill()
{
    Db::Connection &other = Db::second();
    QString openError;
    QVERIFY2(other.open(Db::shared().target(), &openError), qPrintable(openError));
    // Closes the second connection on an early return from a failed check as well.
    const auto closeOther = qScopeGuard([&other] { other.close(); });
    // Books a return without any window. The sale is read afresh through the other connection at
    // each call, so goods returned earlier are already taken off.
    const auto returnAtTheOtherTill = [&other](const QString &spid, int quantity,
                                               const QString &no) {
        const std::optional<PosReturnSale> sale = LoadPosReturnSale(Sale, other);
        PosReturn r;
        r.billNo = no;
        r.saleNo = Sale;
        r.date = Now.date();
        int rest = quantity;
        // Spreads the quantity over the lines of the goods. For 3 music boxes the first line gives
        // min(2, 3) = 2 and leaves 1, the second gives min(1, 1) = 1; later lines are skipped. The
        // line is a copy because its quantity is cut.
        for (PosReturnLine l : sale->lines) {
            if (l.spid != spid || rest == 0)
                continue;
            l.quantity = qMin(l.quantity, rest);
            rest -= l.quantity;
            r.lines << l;
            r.due += l.amount();
        }
        r.refunded = r.due;
        r.customerId = sale->customerId;
        r.warehouseId = sale->warehouseId;
        r.handlerId = sale->handlerId;
        r.operatorName = QStringLiteral("admin");
        r.payment = TPayAmounts{PayCash, r.due, Currency(), Currency(), Currency()};
        r.kindText = QStringLiteral("现金");
        return BookPosReturn(r, other).ok;
    };

    Window t;
    t.load(Sale);
    QCOMPARE(t.quantities(), (QList<int>{2, 1, 2}));
    // The other till takes the three music boxes back; this one returns all it read.
    QVERIFY(returnAtTheOtherTill(TestShop::MusicBox, 3, QStringLiteral("XT260610010101")));
    // The dialog accepts 46 because this window still holds all five pieces; the refusal comes
    // only when the booking meets the other till's return.
    t.refund = refundWith("46", "现金");
    m_env->msgs().expect(QStringLiteral("销售单XS260610010001的商品【音乐盒】已经退货(已退3)，"
                                        "没有可退的数量了，本单未保存!\n"
                                        "已重新读取该销售单，请确认要退的商品和数量。"));
    child<QPushButton>(t.w, "btnth")->click();
    QVERIFY(m_env->msgs().pending().isEmpty());
    // The one return counted is the other till's. Reading the sale again dropped both music box
    // lines and left the bears at 16.
    QCOMPARE(count("select count(*) from xsthd where yxsid=?", {Sale}), 1);
    QCOMPARE(t.w.lines().size(), 1);
    QCOMPARE(t.w.lines().at(0).spid, TestShop::TeddyBear);
    QCOMPARE(t.footer(), QStringLiteral("￥16.00"));

    // One bear goes back at the other till; 2 typed here, within what was read, is refused as
    // returned there, and the sale read again leaves one.
    QVERIFY(returnAtTheOtherTill(TestShop::TeddyBear, 1, QStringLiteral("XT260610010102")));
    m_env->msgs().expect(QStringLiteral("销售单XS260610010001的商品【泰迪熊】已经退货1，"
                                        "最多还可退1，本单未保存!\n"
                                        "已重新读取该销售单，请确认要退的商品和数量。"));
    // Unlike a mistyped quantity, which leaves the panel open, this closes it and replaces the
    // line with the single bear that remains.
    t.quantity(0, QStringLiteral("2"));
    QVERIFY(m_env->msgs().pending().isEmpty());
    QCOMPARE(t.quantities(), QList<int>{1});
    QVERIFY(!t.panel()->isVisible());

    // The last bear goes back there too: nothing is left here.
    QVERIFY(returnAtTheOtherTill(TestShop::TeddyBear, 1, QStringLiteral("XT260610010103")));
    // One bear at 10 × 0.8 is 8. With nothing left to read again, the message ends differently and
    // the window is emptied.
    t.refund = refundWith("8", "现金");
    m_env->msgs().expect(QStringLiteral("销售单XS260610010001的商品【泰迪熊】已经退货(已退2)，"
                                        "没有可退的数量了，本单未保存!\n"
                                        "该销售单的商品已全部退货，没有可退的商品了。"));
    child<QPushButton>(t.w, "btnth")->click();
    QVERIFY(m_env->msgs().pending().isEmpty());
    QVERIFY(t.w.lines().isEmpty());
    // All three returns were booked at the other till; none of this window's attempts wrote one.
    QCOMPARE(count("select count(*) from xsthd where yxsid=?", {Sale}), 3);
}

void TestPosReturnWindow::screenshots()
{
    Window t;
    t.w.resize(900, 560);
    t.load(MemberSale);
    t.w.setCurrentLine(0);
    child<QPushButton>(t.w, "btnsl")->click();
    QVERIFY(t.panel()->isVisible());
    // 2 × 9.99 × 0.85 is 16.983, yet 17.00 is expected: the amounts are rounded more coarsely than
    // to the cent.
    QCOMPARE(t.footer(), QStringLiteral("￥17.00"));
    t.w.grab().save(screenshotPath("posth_loaded.png"));
    PayDueText = QStringLiteral("17");
    // The empty text gives the dialog without the stored-value card, the number the one with it.
    // The global is set before each dialog is built, and *card, zero for the empty text, picks the
    // file name.
    for (const char *card : {"", "8000001"}) {
        CurMemberCardNo = QString::fromLatin1(card);
        Tfrmposthje d;
        d.show();
        d.grab().save(screenshotPath(*card ? "posthje_card.png" : "posthje.png"));
    }
}

// Widgets need a full QApplication, which this main creates. The moc file is included after it
// because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(TestPosReturnWindow)
#include "tst_posth.moc"
