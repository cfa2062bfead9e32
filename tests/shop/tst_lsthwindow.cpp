/*
 * Drives the sales return window, its goods picker and its line dialog against a small test
 * database and checks the rows, messages and prints they leave behind. Shop prepares the database,
 * clock, print template and preview sink, and must be open before a window is built. Dialogs holds
 * a queue of answers: when the code under test opens a modal dialog, the step at the front types
 * into it and hands back its result. A test picks the customer, adds lines through that queue,
 * saves, then compares tables with figures read before the save. Global state such as
 * CurCustomerId and CurBillNo is shared with the windows, so tests that skip the main window set
 * what they need by hand.
 */
#include "shop/lsth.h"

#include "core/AppServices.h"
#include "core/Globals.h"
#include "core/WindowNames.h"
#include "platform/db/DataSet.h"
#include "platform/report/ReportPreview.h"
#include "platform/text/Clock.h"
#include "platform/ui/ModalRun.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopWindows.h"
#include "shop/xs_booking.h"
#include "shop/xs_print.h"
#include "shop/xsth_booking.h"
#include "support/BillProbe.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTest>

#include <functional>

namespace {

// Shop::open sets the clock to this moment, which makes bill numbers repeatable: 2007-01-05 gives
// the 070105 in FirstNo, and the bill after it ends in 0002.
const QDateTime Now(QDate(2007, 1, 5), QTime(10, 0));
const QString FirstNo = QStringLiteral("XT070105010001");

// A null or absent value reads as 0 here, so a missing row and a stored 0 look the same; tests
// that care ask for count(*) as well.
int count(const QString &sql, const QVariantList &values = {})
{
    return TestDb::scalar(sql, values).toInt();
}

Currency money(const QString &sql, const QVariantList &values = {})
{
    return Currency::fromVariant(TestDb::scalar(sql, values));
}

// Each query has a fixed order, so two snapshots are equal when the rows are. It covers the bill,
// its lines, the cash entry, stock and the customer's balance, the places a half-finished save
// would show.
QString snapshot()
{
    return TestDb::snapshot({
        "select id, kh, yfje, sfje from xsthd order by id",
        "select xsid, spid, sl, dj, zje from xsthsp order by xsid, spid",
        "select did, je from xjyh order by did",
        "select djh, spid, sl from tempxsph order by djh, spid",
        "select spid, xt from tempspbd order by spid, xt",
        "select spid, ck, sl, xssl from kc order by spid, ck",
        "select id, kc from spxx order by id",
        "select id, lwje from khxx order by id",
    });
}

// The modal dialogs the window opens, answered in turn; a dialog nobody expected fails.
struct Dialogs {
    using Step = std::function<int(QDialog &)>;
    // Steps are used up from the front, in the order in which the dialogs open, not the order in
    // which they close.
    QList<Step> script;
    Dialogs()
    {
        // The sink keeps a pointer to this object, so the object must outlive the dialogs it
        // answers, and the destructor takes the sink away again.
        Modal::setSink([this](QDialog &d) {
            if (script.isEmpty()) {
                // qFail records the failure but does not leave the function, so a rejected result
                // is returned to let the code that opened the dialog run on.
                QTest::qFail(qPrintable(QStringLiteral("unexpected dialog ") + d.objectName()), __FILE__, __LINE__);
                return int(QDialog::Rejected);
            }
            // The step is taken off the list before it runs. A picker step opens line dialogs
            // while it is still running, and those must find the next step at the front.
            return script.takeFirst()(d);
        });
    }
    ~Dialogs() { Modal::setSink(nullptr); }
};

// The line dialog: price typed, Enter, quantity typed, Enter, as a shopkeeper does.
Dialogs::Step lineByKeys(const QString &price, const QString &qty)
{
    // The texts are captured by value because the step runs later, when the dialog opens and the
    // arguments of this call are gone.
    return [price, qty](QDialog &d) {
        // The cast is unchecked: a script whose order does not match the dialogs would treat one
        // dialog as another.
        auto &x = static_cast<Tfrmxssp &>(d);
        // The activation handler is called directly, before any typing, so the boxes are set up
        // without waiting for a window event.
        x.FormActivate();
        ui(x).Editdj()->setText(price);
        QTest::keyClick(ui(x).Editdj(), Qt::Key_Return);
        ui(x).Editsl()->setText(qty);
        QTest::keyClick(ui(x).Editsl(), Qt::Key_Return);
        // Enter in the quantity box has tried to close the dialog by now, so this is the code its
        // own handler set.
        return x.result();
    };
}

// The picker: each goods item taken, each through the line step that follows it.
Dialogs::Step pickGoods(const QStringList &goods)
{
    return [goods](QDialog &d) {
        auto &p = static_cast<TfrmLssp &>(d);
        for (const QString &spid : goods) {
            // Goods outside the customer's purchases are not in the list, so a failed search here
            // is a failed test and not a reason to go on to the next item.
            if (!p.goods()->Locate(QStringLiteral("id"), spid)) {
                QTest::qFail(qPrintable(QStringLiteral("goods not offered: ") + spid), __FILE__, __LINE__);
                return int(QDialog::Rejected);
            }
            // This opens the line dialog for the item, which takes the next step of the script.
            // Two goods therefore need three steps: one picker step, then two line steps in the
            // same order.
            p.DBGridEh2DblClick();
        }
        p.btnOKClick();
        return p.result();
    };
}

// The small shop with a fixed clock, the return template and the preview sink. The customer
// 星光商贸 bought the music box and the teddy bear; the teddy bear is also stocked in the
// second warehouse.
struct Shop {
    TestEnv env;
    QList<Report::PreparedReport> previews;

    // Answers an empty string when the shop is ready, a text starting with "SKIP:" when the test
    // should be skipped, and otherwise the reason for the failure. OPEN_SHOP tells the three
    // apart.
    QString open(const QString &kind = QStringLiteral("sqlite"))
    {
        const QString e = TestShop::open(env, kind);
        if (!e.isEmpty())
            return e;
        // The clock and user are set before a window exists, because the window takes its bill
        // number as it is built and the expected number contains this date.
        Clock::set(Now);
        CurUserName = QStringLiteral("admin");
        QDir().mkpath(env.path("report"));
        // The template is copied into the test's own directory, so print() can delete it there
        // without touching the source tree.
        QFile::copy(qEnvironmentVariable("TIQ_SOURCE_DIR") + QStringLiteral("/resources/report/xstd.rmf"),
                    env.path("report/xstd.rmf"));
        Report::setPreviewSink([this](const Report::PreparedReport &r) { previews << r; });
        // An earlier sale is what makes goods returnable: the picker offers what this customer has
        // bought. Its amounts are 0, so it adds no debt to reckon with later.
        bool ok = TestDb::exec("insert into lsxsd(id, kh, ck, xsrq, yfje, sfje) values('XS070101010001', ?, 1, '2007-01-01', 0, 0)",
                               {TestShop::Customer})
                  && TestDb::exec("insert into kc(spid, ck, sl, cbj) values(?, 2, 4, 30)", {TestShop::TeddyBear})
                  && TestDb::exec("update khxx set bz='老客户', lxr='赵六' where id=?", {TestShop::Customer});
        // Once one statement has failed, the short-circuit keeps the later ones from running, and
        // the single flag decides the answer.
        for (const QString &spid : {TestShop::MusicBox, TestShop::TeddyBear})
            ok = ok && TestDb::exec("insert into lsxssp(xsid, spid, sl, dj, zje) values('XS070101010001', ?, 1, 1, 1)", {spid});
        return ok ? QString() : QStringLiteral("cannot add the customer's sales");
    }
    ~Shop() { Report::setPreviewSink({}); }
};

// A macro and not a function, because QSKIP and QVERIFY2 return from the function they stand in,
// which has to be the test itself. mid(5) cuts off the five characters of "SKIP:" and leaves the
// reason.
#define OPEN_SHOP(shop, ...)                                                                \
    do {                                                                                    \
        const QString e_ = (shop).open(__VA_ARGS__);                                        \
        if (e_.startsWith(QLatin1String("SKIP:")))                                          \
            QSKIP(qPrintable(e_.mid(5)));                                                   \
        QVERIFY2(e_.isEmpty(), qPrintable(e_));                                             \
    } while (false)

// Goes the way a user does: the button fills the list, the row is found by name, and the double
// click makes it the bill's customer.
void pickCustomer(TfrmSPXS &w, const QString &name)
{
    w.SpeedButton1Click();
    QVERIFY(ui(w).ghsgrid()->dataSet()->Locate(QStringLiteral("khmc"), name));
    w.DBGridListDblClick();
}

// Two music boxes at 50.00 entered through the picker and the line dialog.
void addMusicBoxes(TfrmSPXS &w, Dialogs &dialogs)
{
    // The steps are queued before the click because the dialogs run inside it. The bill then comes
    // to 2 x 50.00 = 100.00.
    dialogs.script << pickGoods({TestShop::MusicBox}) << lineByKeys(QStringLiteral("50"), QStringLiteral("2"));
    w.btnAddClick();
}

} // namespace

// Slots ending in _data supply the rows for the slot of the same name. A test opens its own
// environment, so no bill or number carries over from one to the next.
class TestLsthWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void save_data();
    void save();
    void customerKeys();
    void refundAboveDue();
    void failedSaveKeepsTheBill_data();
    void failedSaveKeepsTheBill();
    void deletingLines();
    void picker();
    void lineDialogRefusals();
    void print();
    void registeredWindow();
    void screenshots();
};

// Three refunds on two databases give six runs. The log text names an amount when money went back
// and leaves that sentence out when the refund is 0.
void TestLsthWindow::save_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("refund");   // typed; empty: as proposed
    QTest::addColumn<int>("refunded");
    QTest::addColumn<QString>("log");
    for (const char *kind : {"sqlite", "postgres"}) {
        QTest::newRow(qPrintable(QStringLiteral("as proposed %1").arg(QLatin1String(kind))))
            << QString::fromLatin1(kind) << QString() << 100
            << QStringLiteral("增加销售退货单:XT070105010001,共1商品。金额:100元。");
        QTest::newRow(qPrintable(QStringLiteral("nothing refunded %1").arg(QLatin1String(kind))))
            << QString::fromLatin1(kind) << QStringLiteral("0") << 0
            << QStringLiteral("增加销售退货单:XT070105010001,共1商品。");
        QTest::newRow(qPrintable(QStringLiteral("30 refunded %1").arg(QLatin1String(kind))))
            << QString::fromLatin1(kind) << QStringLiteral("30") << 30
            << QStringLiteral("增加销售退货单:XT070105010001,共1商品。金额:30元。");
    }
}

// The whole course of a return: number given, customer and lines entered, refund proposed or
// typed, bill booked, printed, and the window made ready for the next one.
void TestLsthWindow::save()
{
    QFETCH(QString, kind);
    QFETCH(QString, refund);
    QFETCH(int, refunded);
    QFETCH(QString, log);
    Shop shop;
    OPEN_SHOP(shop, kind);
    Dialogs dialogs;
    // Built after the shop is open, since the constructor already reads the database and draws the
    // first number.
    Tfrmlsth w;
    QCOMPARE(w.windowTitle(), QStringLiteral("商品退货"));
    QCOMPARE(ui(w).xsdh()->text(), FirstNo);
    QVERIFY(ui(w).xsdh()->isReadOnly());
    pickCustomer(w, QStringLiteral("星光商贸"));
    QCOMPARE(ui(w).Label_xcje()->text(), CustomerAccount(TestShop::Customer).difference);
    addMusicBoxes(w, dialogs);
    QVERIFY(dialogs.script.isEmpty());
    // The refund starts out equal to the amount due, so a shopkeeper who pays everything back
    // types nothing.
    QCOMPARE(ui(w).yfje()->value(), Currency(100));
    QCOMPARE(ui(w).sfje()->value(), Currency(100));
    if (!refund.isEmpty()) {
        // Typed and not yet left: the save reads what is in the box.
        ui(w).sfje()->setFocus();
        ui(w).sfje()->setText(refund);
        // setText is not a key press, so the signal that marks the box as typed in is sent by
        // hand.
        Q_EMIT ui(w).sfje()->keyTyped(Qt::Key_0);
    }
    // Stock is read before the save, so the checks below test the change of 2 and not a figure
    // that depends on the shop's data.
    const int stock = count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox});
    const int total = count("select kc from spxx where id=?", {TestShop::MusicBox});
    shop.env.msgs().expect(QStringLiteral("销售退货单保存后不能再修改，是否确定保存?"), Msg::Yes);
    QVERIFY(w.btnSaveClick());

    // A return is booked with its signs turned: 100 due is stored as -100, and 30 refunded as -30.
    QCOMPARE(money("select yfje from xsthd where id=?", {FirstNo}), Currency(-100));
    QCOMPARE(money("select sfje from xsthd where id=?", {FirstNo}), Currency(-refunded));
    // The cash entry exists when money was handed back; a refund of 0 writes none.
    QCOMPARE(count("select count(*) from xjyh where did=?", {FirstNo}), refunded > 0 ? 1 : 0);
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox}), stock + 2);
    QCOMPARE(count("select kc from spxx where id=?", {TestShop::MusicBox}), total + 2);
    // What was not refunded becomes credit for the customer: 30 refunded of 100 leaves 30 - 100 =
    // -70, and a full refund leaves 0.
    QCOMPARE(money("select lwje from khxx where id=?", {TestShop::Customer}), Currency(refunded - 100));
    QCOMPARE(TestDb::scalar("select 类型 from usys_log where 应用名称='零售退货'").toString(), log);
    QCOMPARE(shop.previews.size(), 1);
    // The line prints its 折扣 (none given: 1) between its price and its amount.
    const QStringList printed = shop.previews.first().pageTexts(0);
    // indexOf compares whole texts, so the amount 100.00 cannot be taken for the price. value()
    // answers an empty string past the end, which fails the comparison without a crash.
    const int price = printed.indexOf(QStringLiteral("50.00"));
    QVERIFY2(price >= 0, qPrintable(printed.join('|')));
    QCOMPARE(printed.value(price + 1), QStringLiteral("1.00"));
    // The next bill at once: a new number, no lines, amounts back to 0.
    QCOMPARE(ui(w).xsdh()->text(), QStringLiteral("XT070105010002"));
    QCOMPARE(CurBillNo, QStringLiteral("XT070105010002"));
    QVERIFY(!w.hasLines());
    QCOMPARE(ui(w).yfje()->value(), Currency());
    QCOMPARE(ui(w).sfje()->value(), Currency());
    QVERIFY(ui(w).ComboBox1()->isEnabled());
    QCOMPARE(BillStateCaption, QStringLiteral("[未审核]"));
    // The label is compared with the account read again now, so it has to show the balance as it
    // stands after the booking.
    QCOMPARE(ui(w).Label_xcje()->text(), CustomerAccount(TestShop::Customer).difference);
    QVERIFY(shop.env.msgs().pending().isEmpty());
}

// A key in the customer box drops the customer while the bill has no lines; with lines the box
// is locked and says why, and the save books for the customer chosen.
void TestLsthWindow::customerKeys()
{
    // Tests both sides of the rule that goods on the bill fix its customer, first without lines
    // and then with them.
    Shop shop;
    OPEN_SHOP(shop);
    Dialogs dialogs;
    Tfrmlsth w;
    w.show();
    pickCustomer(w, QStringLiteral("星光商贸"));
    QTest::keyClick(ui(w).Edit1(), Qt::Key_A);
    QCOMPARE(CurCustomerId, 0);
    // No confirmation is expected here: the missing customer stops the save before the question is
    // asked.
    shop.env.msgs().expect(QStringLiteral("客户不存在，请确认!"));
    QVERIFY(!w.btnSaveClick());

    pickCustomer(w, QStringLiteral("星光商贸"));
    addMusicBoxes(w, dialogs);
    QVERIFY(w.hasLines());
    QVERIFY(ui(w).Edit1()->isReadOnly());
    // The refusal is expected twice, once for the key and once for the button that opens the
    // customer list.
    shop.env.msgs().expect(QStringLiteral("已选择退货商品，不能更改客户!"));
    QTest::keyClick(ui(w).Edit1(), Qt::Key_B);
    shop.env.msgs().expect(QStringLiteral("已选择退货商品，不能更改客户!"));
    w.SpeedButton1Click();
    QCOMPARE(CurCustomerId, TestShop::Customer);
    shop.env.msgs().expect(QStringLiteral("是否确定保存"), Msg::Yes);
    QVERIFY(w.btnSaveClick());
    QCOMPARE(count("select kh from xsthd where id=?", {FirstNo}), TestShop::Customer);
    QVERIFY(shop.env.msgs().pending().isEmpty());
}

// 实退金额 above 应退金额 is asked about (否 by default) and an unreadable one refused, both
// before anything is written; 是 books what was typed.
void TestLsthWindow::refundAboveDue()
{
    // Shows that the two checks on the refund come after the confirmation and before the first
    // write.
    Shop shop;
    OPEN_SHOP(shop);
    Dialogs dialogs;
    Tfrmlsth w;
    w.show();
    // The box formats its text when it loses the focus, and focus changes need an active window.
    QApplication::setActiveWindow(&w);
    pickCustomer(w, QStringLiteral("星光商贸"));
    addMusicBoxes(w, dialogs);
    // Taken after the lines are entered, so the draft lines belong to the state that a refused
    // save must keep.
    const QString before = snapshot();
    const struct {
        const char *typed;
        const char *shown;     // once the box is left
        const char *message;
        Msg::Button answer;
    } refused[] = {{"150", "￥150.00", "实退金额大于应退金额，是否继续?", Msg::No},
                   {"99999999999999999999", "99999999999999999999",
                    "实退金额不是有效的金额，请重新输入。", Msg::Ok}};
    // The 20-digit entry cannot be read as an amount and stays as typed, while 150 turns into
    // ￥150.00 when the box is left. The second round starts from the box the first one left
    // behind.
    for (const auto &r : refused) {
        ui(w).sfje()->setFocus();
        // Selecting the old text first makes the typed keys replace it and not add to it.
        ui(w).sfje()->selectAll();
        QTest::keyClicks(ui(w).sfje(), QString::fromLatin1(r.typed));
        ui(w).bz()->setFocus();
        shop.env.msgs().expect(QStringLiteral("是否确定保存"), Msg::Yes);
        shop.env.msgs().expect(QString::fromUtf8(r.message), r.answer);
        QVERIFY(!w.btnSaveClick());
        QVERIFY2(shop.env.msgs().pending().isEmpty(), r.typed);
        QCOMPARE(ui(w).sfje()->text(), QString::fromUtf8(r.shown));
        QCOMPARE(snapshot(), before);
        QVERIFY(w.hasLines());
    }
    // The default answer is checked on the recorded messages, so Enter pressed without reading
    // cannot pay out too much.
    for (const Msg::Record &m : shop.env.msgs().messages()) {
        if (m.text.contains(QStringLiteral("是否继续")))
            QCOMPARE(m.defaultButton, Msg::No);
    }

    // With Yes the full 150 is booked against a return of 100, so the customer then owes 150 - 100
    // = 50.
    ui(w).sfje()->setValue(Currency(150));
    shop.env.msgs().expect(QStringLiteral("是否确定保存"), Msg::Yes);
    shop.env.msgs().expect(QStringLiteral("实退金额大于应退金额，是否继续?"), Msg::Yes);
    QVERIFY(w.btnSaveClick());
    QCOMPARE(money("select sfje from xsthd where id=?", {FirstNo}), Currency(-150));
    QCOMPARE(money("select lwje from khxx where id=?", {TestShop::Customer}), Currency(50));
}

// A write can be refused by its own statement or as late as the commit. Both are tried on each
// database, as the save must undo itself in either case.
void TestLsthWindow::failedSaveKeepsTheBill_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("atCommit");
    for (const char *kind : {"sqlite", "postgres"}) {
        QTest::newRow(qPrintable(QStringLiteral("at once %1").arg(QLatin1String(kind)))) << QString::fromLatin1(kind) << false;
        QTest::newRow(qPrintable(QStringLiteral("at commit %1").arg(QLatin1String(kind)))) << QString::fromLatin1(kind) << true;
    }
}

// A save that fails in the database must leave the tables as they were and the bill on screen, so
// the user can try again under the same number.
void TestLsthWindow::failedSaveKeepsTheBill()
{
    QFETCH(QString, kind);
    QFETCH(bool, atCommit);
    Shop shop;
    OPEN_SHOP(shop, kind);
    Dialogs dialogs;
    Tfrmlsth w;
    pickCustomer(w, QStringLiteral("星光商贸"));
    addMusicBoxes(w, dialogs);
    QVERIFY(!ui(w).ComboBox1()->isEnabled());
    // The failure is put on the customer table, which the save updates together with the bill and
    // stock. The snapshot follows it, so a difference can come from the save alone.
    QVERIFY(TestDb::injectFailure(kind, QStringLiteral("khxx"), atCommit));
    const QString before = snapshot();
    shop.env.msgs().expect(QStringLiteral("是否确定保存"), Msg::Yes);
    shop.env.msgs().expect(QString());
    QVERIFY(!w.btnSaveClick());
    QCOMPARE(snapshot(), before);
    QVERIFY(ui(w).ComboBox1()->isEnabled());
    QCOMPARE(ui(w).xsdh()->text(), FirstNo);
    QVERIFY(w.hasLines());
    QCOMPARE(ui(w).yfje()->value(), Currency(100));
    // Printing comes after a successful booking, so a failed one shows no preview.
    QCOMPARE(shop.previews.size(), 0);
}

// Lines are stored in the database as soon as they are entered, which is why the counts change
// before the bill is ever saved.
void TestLsthWindow::deletingLines()
{
    Shop shop;
    OPEN_SHOP(shop);
    Dialogs dialogs;
    Tfrmlsth w;
    pickCustomer(w, QStringLiteral("星光商贸"));
    // The picker step stays active while both line steps run: music box 2 at 50, then teddy bear 1
    // at 60.
    dialogs.script << pickGoods({TestShop::MusicBox, TestShop::TeddyBear})
                   << lineByKeys(QStringLiteral("50"), QStringLiteral("2"))
                   << lineByKeys(QStringLiteral("60"), QStringLiteral("1"));
    w.btnAddClick();
    QCOMPARE(count("select count(*) from xsthsp where xsid=?", {FirstNo}), 2);
    // Asked nothing; the warehouse stays fixed while a line is left.
    w.btnDelClick();
    QCOMPARE(count("select count(*) from xsthsp where xsid=?", {FirstNo}), 1);
    QVERIFY(!ui(w).ComboBox1()->isEnabled());
    w.btnDelClick();
    QCOMPARE(count("select count(*) from xsthsp where xsid=?", {FirstNo}), 0);
    QVERIFY(ui(w).ComboBox1()->isEnabled());
    QVERIFY(shop.env.msgs().messages().isEmpty());
}

// Uses the picker without the main window, so the customer and the target bill, which that window
// would supply, are set here.
void TestLsthWindow::picker()
{
    Shop shop;
    OPEN_SHOP(shop);
    CurCustomerId = TestShop::Customer;
    BillLineTarget bill;
    bill.billNo = FirstNo;
    bill.billDate = Now;
    bill.warehouseId = TestShop::MainWarehouse;
    TfrmLssp p(SalesReturnKind(), bill);
    QCOMPARE(p.windowTitle(), QStringLiteral("商品退货(选择商品)"));
    DataSet *goods = p.goods();
    // Rows are loaded in full first, because the loop below counts fetched rows and would miss a
    // duplicate that had not been read yet.
    goods->fetchAll();
    // Never bought: absent; bought and stocked in two warehouses: once, with the stock of both.
    QVERIFY(!goods->Locate(QStringLiteral("id"), TestShop::Necklace));
    int teddies = 0;
    for (int row = 0; row < goods->fetchedRows(); ++row)
        teddies += goods->cellValue(row, goods->fieldIndex(QStringLiteral("id"))).toString() == TestShop::TeddyBear;
    QCOMPARE(teddies, 1);
    QVERIFY(goods->Locate(QStringLiteral("id"), TestShop::TeddyBear));
    QCOMPARE(goods->fieldByName(QStringLiteral("kcsl"))->value().toInt(),
             TestDb::scalar("select sum(sl) from kc where spid=?", {TestShop::TeddyBear}).toInt());

    // A new item offers 1 at the retail price; a line's item offers its line.
    QList<BillLineTarget> offered;
    // Stands in for the line dialog: it notes what was offered, then writes 3 at 40. The number
    // and the cleared first-line flag go back to the picker, so the next item joins the same bill.
    p.setLineInputRunner([&](BillLineTarget &line) {
        offered << line;
        const DraftLineWrite w = WriteSalesReturnLine(line.billNo, line.firstLine, line.spid, 3,
                                                      Currency(40), line.billDate);
        line.billNo = w.billNo;
        line.firstLine = false;
        return w.ok;
    });
    QVERIFY(goods->Locate(QStringLiteral("id"), TestShop::MusicBox));
    p.DBGridEh2DblClick();
    // The item is looked up again so that the second double click does not depend on where the
    // list stood after the first.
    QVERIFY(goods->Locate(QStringLiteral("id"), TestShop::MusicBox));
    p.DBGridEh2DblClick();
    QCOMPARE(offered.size(), 2);
    QCOMPARE(offered.at(0).quantity, 1.0);
    QCOMPARE(offered.at(0).price, Currency(35));
    QCOMPARE(offered.at(1).quantity, 3.0);
    QCOMPARE(offered.at(1).price, Currency(40));

    // "删除(F4)": No keeps the line, Yes removes it.
    shop.env.msgs().expect(QStringLiteral("确定要删除所选《音乐盒》商品码?"), Msg::No);
    p.btnDelClick();
    QCOMPARE(count("select count(*) from xsthsp"), 1);
    shop.env.msgs().expect(QStringLiteral("确定要删除所选《音乐盒》商品码?"), Msg::Yes);
    p.btnDelClick();
    QCOMPARE(count("select count(*) from xsthsp"), 0);

    // "取消(F6)" answered No drops every line of the bill, earlier ones too.
    QVERIFY(WriteSalesReturnLine(FirstNo, false, TestShop::TeddyBear, 1, Currency(5), Now).ok);
    // The teddy bear was written straight to the bill and the music box comes through the picker,
    // so cancelling has one line from before and one of its own to remove.
    QVERIFY(goods->Locate(QStringLiteral("id"), TestShop::MusicBox));
    p.DBGridEh2DblClick();
    QCOMPARE(count("select count(*) from xsthsp"), 2);
    shop.env.msgs().expect(QStringLiteral("所选商品未保存，是否保存?"), Msg::No);
    p.btnExitClick();
    QCOMPARE(count("select count(*) from xsthsp"), 0);
    QVERIFY(shop.env.msgs().pending().isEmpty());
}

// Opens the line dialog by itself on a prepared line and tries quantities it must turn down.
void TestLsthWindow::lineDialogRefusals()
{
    Shop shop;
    OPEN_SHOP(shop);
    BillLineTarget line;
    line.billNo = FirstNo;
    line.billDate = Now;
    line.warehouseId = TestShop::MainWarehouse;
    line.spid = TestShop::MusicBox;
    line.goodsName = QStringLiteral("音乐盒");
    line.price = Currency(50);
    line.quantity = 1;
    Tfrmxssp d(SalesReturnKind(), line);
    d.show();
    QApplication::setActiveWindow(&d);
    // The focus check below needs a truly active window, so the test waits for it.
    QVERIFY(QTest::qWaitForWindowActive(&d));
    QCOMPARE(d.windowTitle(), QStringLiteral("销售商品(销售退货)"));
    QVERIFY(ui(d).Editdzl()->isHidden());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(ui(d).Editsl()));
    // Zero and negative quantities have messages of their own; 1.5 is positive and fails on being
    // no whole number.
    const struct {
        const char *qty, *message;
    } cases[] = {{"0", "数量不能为0，请确认!"}, {"-1", "数量必须大于0，请确认!"}, {"1.5", "数量必须是整数，请确认!"}};
    for (const auto &c : cases) {
        ui(d).Editsl()->setText(QString::fromLatin1(c.qty));
        shop.env.msgs().expect(QString::fromUtf8(c.message));
        // Enter in this box tries to accept the line; after a refusal the dialog has to be still
        // open and nothing written.
        QTest::keyClick(ui(d).Editsl(), Qt::Key_Return);
        QVERIFY2(d.isVisible(), c.qty);
    }
    QCOMPARE(count("select count(*) from xsthsp"), 0);
    QVERIFY(shop.env.msgs().pending().isEmpty());
}

// Checks first the values handed to the template, then the printed text, and last a save whose
// template is gone.
void TestLsthWindow::print()
{
    Shop shop;
    OPEN_SHOP(shop);
    SalesPreviewInput in;
    in.warehouse = QStringLiteral("主仓库");
    in.date = Now.date();
    in.billNo = FirstNo;
    in.dueText = QStringLiteral("￥100.00");
    in.paidText = QStringLiteral("￥30.00");
    // The trailing blank is there on purpose: the printed name must come out without it.
    in.customerName = QStringLiteral("星光商贸 ");
    in.customerId = TestShop::Customer;
    in.state = QStringLiteral("[已审核]");
    const BillPrintJob job = SalesReturnPrintJob(in, nullptr);
    QCOMPARE(job.templateName, QStringLiteral("xstd.rmf"));
    QCOMPARE(job.company, CompanyVariables::IssuerAndShortName);
    // The variables come as a list of pairs; a map lets the checks ask for them by name, whatever
    // their order.
    QMap<QString, QString> vars;
    for (const auto &[name, value] : job.variables)
        vars.insert(name, value);
    QCOMPARE(vars.value(QStringLiteral("khmc")), QStringLiteral("星光商贸"));
    QCOMPARE(vars.value(QStringLiteral("bz")), QStringLiteral("老客户"));
    QCOMPARE(vars.value(QStringLiteral("lxr")), QStringLiteral("赵六"));
    // The note states what remains open: 100 due less 30 paid is 70. Paid in full, as tried
    // further down, the note is empty.
    QCOMPARE(vars.value(QStringLiteral("sm")), QStringLiteral("此单欠款:70元"));
    QCOMPARE(vars.value(QStringLiteral("yfje")), MoneyToChinese(Currency(100)));
    // The issuing company is printed, as on the sales bill.
    QVERIFY(TestDb::exec("update gsxx set gsjc='礼品小铺'"));
    const auto prepared = PrepareBill(job);
    QVERIFY(prepared);
    const QString printed = prepared->pageTexts(0).join(QLatin1Char('|'));
    QVERIFY2(printed.contains(QStringLiteral("开单单位:礼品小铺")), qPrintable(printed));
    in.paidText = in.dueText;
    // This check takes the variable by position, so the note has to stay the last one in the list.
    QCOMPARE(SalesReturnPrintJob(in, nullptr).variables.last().second, QString());

    // The template missing: the message; the booking stays.
    QFile::remove(shop.env.path("report/xstd.rmf"));
    Dialogs dialogs;
    Tfrmlsth w;
    pickCustomer(w, QStringLiteral("星光商贸"));
    addMusicBoxes(w, dialogs);
    shop.env.msgs().expect(QStringLiteral("是否确定保存"), Msg::Yes);
    shop.env.msgs().expect(QStringLiteral("report\\xstd.rmf文件不存在！"));
    // The save still answers true: printing follows the booking, and its failure does not undo the
    // bill.
    QVERIFY(w.btnSaveClick());
    QCOMPARE(count("select count(*) from xsthd where id=?", {FirstNo}), 1);
    QVERIFY(shop.env.msgs().pending().isEmpty());
}

void TestLsthWindow::registeredWindow()
{
    TestEnv env;
    // The window registry is global, so it is emptied before the check and again after it, to
    // leave nothing for other tests.
    AppServices::clear();
    InstallShopWindows();
    QVERIFY(AppServices::hasWindow(WindowNames::ShowSalesReturn));
    AppServices::clear();
}

// Saves pictures of the windows for the eye to judge; the test itself checks just that each file
// could be written.
void TestLsthWindow::screenshots()
{
    Shop shop;
    OPEN_SHOP(shop);
    Dialogs dialogs;
    Tfrmlsth w;
    w.show();
    // Opens the customer list first, so the first picture shows it.
    w.SpeedButton1Click();
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("lsth_window_list.png"))));
    pickCustomer(w, QStringLiteral("星光商贸"));
    dialogs.script << pickGoods({TestShop::MusicBox, TestShop::TeddyBear})
                   << lineByKeys(QStringLiteral("50"), QStringLiteral("2"))
                   << lineByKeys(QStringLiteral("60"), QStringLiteral("1"));
    w.btnAddClick();
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("lsth_window.png"))));
    BillLineTarget bill;
    bill.billNo = FirstNo;
    bill.billDate = Now;
    bill.warehouseId = TestShop::MainWarehouse;
    {
        TfrmLssp p(SalesReturnKind(), bill);
        p.show();
        QVERIFY(p.grab().save(screenshotPath(QStringLiteral("lsth_picker_goods.png"))));
        ui(p).PageControl1()->setCurrentIndex(1);
        QVERIFY(p.grab().save(screenshotPath(QStringLiteral("lsth_picker_categories.png"))));
    }
    // The copy keeps the number, date and warehouse of the bill and adds the goods.
    BillLineTarget line = bill;
    line.spid = TestShop::MusicBox;
    line.goodsName = QStringLiteral("音乐盒");
    line.price = Currency(50);
    line.quantity = 2;
    Tfrmxssp d(SalesReturnKind(), line);
    d.show();
    QVERIFY(d.grab().save(screenshotPath(QStringLiteral("lsth_line.png"))));
}

// The class with Q_OBJECT is defined in a .cpp, so its generated meta-object code has to be
// included at the end, after the class.
QTEST_MAIN(TestLsthWindow)
#include "tst_lsthwindow.moc"
