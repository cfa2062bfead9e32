/*
 * Drives the supplier payment and customer receipt voucher windows end to end against a SQLite
 * test database and checks what they write, print and refuse. Every test opens its own Shop, which
 * seeds two purchase bills, fixes the clock and collects print previews. It then fills the global
 * shop state, builds a window and acts on it through its widgets, key presses or btnOKClick. The
 * globals must be set before the window is constructed, and expected message boxes must be queued
 * before the action that raises them. Results are read back from the tables, the message log and
 * the captured previews.
 */
#include "stock/ghsfk.h"

#include "core/Globals.h"
#include "platform/db/DataSet.h"
#include "platform/report/ReportPreview.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/MoneyEdit.h"
#include "shop/BillPrint.h"
#include "shop/Globalsjxc.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// The expected voucher numbers and date texts depend on this day: 2007-01-05 gives the 070105 in
// GF070105010001 and the Friday in the date picker.
const QDateTime Now(QDate(2007, 1, 5), QTime(10, 0));

// A program folder with the voucher templates, the small shop and a fixed clock.
struct Shop {
    TestEnv env;
    // Filled by the preview sink, so a test can read what was printed without a preview on screen.
    QList<Report::PreparedReport> previews;

    // Returns false instead of asserting, because QVERIFY returns from the function it stands in
    // without a value; callers wrap the call in QVERIFY themselves.
    bool open(bool templates = true)
    {
        const QString e = TestShop::open(env, QStringLiteral("sqlite"));
        if (!e.isEmpty()) {
            qWarning("%s", qPrintable(e));
            return false;
        }
        Clock::set(Now);
        CurUserName = QStringLiteral("admin");
        if (templates) {
            QDir().mkpath(env.path("report"));
            for (const char *t : {"ghsfk.rmf", "khfk.rmf"})
                QFile::copy(qEnvironmentVariable("TIQ_SOURCE_DIR") + "/resources/report/" + t,
                            env.path(QStringLiteral("report/") + t));
        }
        // The sink captures this, so the Shop must stay where it is while the sink is set; all
        // tests keep it as a local variable.
        Report::setPreviewSink([this](const Report::PreparedReport &r) { previews << r; });
        // Open amounts are yfje less sfje: 300 for CJ1 and 600 - 100 = 500 for CJ2. Together they
        // make the 800 that the tests pass as owed for all bills, and 500 is the amount for CJ2
        // alone.
        return TestDb::exec("insert into jhd(id,ghs,jhrq,ck,jbr,yfje,sfje,yhje)"
                            " values('CJ1',1,'2007-01-01',1,1,300,0,0),"
                            " ('CJ2',1,'2007-01-03',1,1,600,100,0)");
    }
    // The destructor body runs before the members are destroyed, so the sink is gone before the
    // list it appends to.
    ~Shop() { Report::setPreviewSink({}); }

    // Joins the texts of the first page only. The index must be in range, so a preview must have
    // arrived before this is called.
    QString printed(int i = 0) const { return previews.at(i).pageTexts(0).join(QLatin1Char('|')); }
};

// The shop state as the supplier ledger leaves it for a payment of all open bills.
void paySupplier(bool all, Currency owed, const QString &bill = QString())
{
    // These are process-wide globals that outlive a test, so each test sets the ones it relies on
    // again.
    CurSupplierId = TestShop::Supplier;
    CurSupplierName = QStringLiteral("华美礼品厂");
    PayAllOpenBills = all;
    CurOwedAmount = owed;
    CurPurchaseBillId = bill;
}

QString variable(const BillPrintJob &job, const QString &name)
{
    // The first entry of that name wins. A missing variable gives a marker text, so it can't be
    // mistaken for one that was set to an empty string.
    for (const auto &v : job.variables)
        if (v.first == name)
            return v.second;
    return QStringLiteral("<unset>");
}

} // namespace

class TestGhsfk : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void savesThroughTheWindow();
    void refusalsKeepTheWindow();
    void tooManyDigits();
    void oneBillAndPrint();
    void customerReceipt();
    void screenshots();
    void datesInChinese();
};

void TestGhsfk::savesThroughTheWindow()
{
    Shop shop;
    QVERIFY(shop.open());
    paySupplier(true, Currency(800));
    Tfrmghsfk w(TestShop::Supplier);
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("付款单（供货商）"));
    QCOMPARE(w.labelPartner->text(), QStringLiteral("华美礼品厂"));
    QCOMPARE(w.editdh->text(), QStringLiteral("GF070105010001"));
    QCOMPARE(w.editqkje->text(), QStringLiteral("￥800.00"));
    QVERIFY(w.RadioGroup1->isVisible());
    QCOMPARE(w.openBills->recordCount(), 2);
    // Two employees: nobody is chosen for the user.
    QCOMPARE(w.jbr->currentIndex(), -1);
    w.jbr->setCurrentIndex(1);
    // Choosing an entry in the combo box also updates the global handler, with no save needed.
    QCOMPARE(CurHandlerId, TestShop::SecondEmployee);

    // F5 while the amount is still being typed books what is typed.
    w.editskje->setFocus();
    // Key clicks depend on focus, and the edit gets it reliably only in the active window. The
    // selectAll that follows makes the typed 160 replace the old content instead of being added to
    // it.
    QApplication::setActiveWindow(&w);
    w.editskje->selectAll();
    QTest::keyClicks(w.editskje, QStringLiteral("160"));
    // The question appears while keyClick is still running, so its answer has to be queued first.
    shop.env.msgs().expect(QStringLiteral("是否确定保存"), Msg::Yes);
    QTest::keyClick(&w, Qt::Key_F5);
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(TestDb::scalar("select je from ghsfk where id='GF070105010001'").toInt(), 160);
    QCOMPARE(TestDb::scalar("select jbr from ghsfk").toInt(), TestShop::SecondEmployee);
    QCOMPARE(TestDb::scalar("select jbr from xjyh").toString(), QStringLiteral("李四"));
    // The 160 goes to the older bill CJ1, which owed 300 and stays partly open.
    QCOMPARE(TestDb::scalar("select sfje from jhd where id='CJ1'").toInt(), 160);
    QCOMPARE(TestDb::scalar("select \"应用名称\" from usys_log where \"类型\"=?",
                            {QStringLiteral("支付华美礼品厂单号：GF070105010001金额:￥160.00元。")})
                 .toString(),
             QStringLiteral("供货商付款"));
    QCOMPARE(shop.previews.size(), 1);
    QVERIFY(shop.printed().contains(QStringLiteral("[已审核]")));
    QVERIFY(shop.printed().contains(MoneyToChinese(Currency(160))));
    QCOMPARE(BillStateCaption, QStringLiteral("[已审核]"));
}

void TestGhsfk::refusalsKeepTheWindow()
{
    Shop shop;
    QVERIFY(shop.open());
    paySupplier(true, Currency(800));
    // Taken after seeding and before the window exists, so the comparison further down covers
    // everything the refused attempts could have written.
    const QString start = TestDb::snapshot({"select * from ghsfk", "select * from xjyh",
                                            "select id,sfje from jhd", "select lwje from ghsxx"});
    Tfrmghsfk w(TestShop::Supplier);
    w.show();
    w.editskje->setValue(Currency(300));
    // A day other than the clock's 5 January, so that a reset to today would show up after the
    // hide and show.
    w.DateTimePicker1->setDate(QDate(2007, 1, 4));

    // No handler: asked for one, and a message box over the window resets nothing.
    shop.env.msgs().expect(QStringLiteral("经办人不能为空！"));
    QVERIFY(!w.btnOKClick());
    QCOMPARE(shop.env.msgs().messages().last().icon, Msg::Icon::Question);
    w.hide();
    w.show();
    QCOMPARE(w.editskje->value(), Currency(300));
    QCOMPARE(w.DateTimePicker1->date(), QDate(2007, 1, 4));

    // The question answered No, then a failing balance update: nothing stays.
    w.jbr->setCurrentIndex(0);
    shop.env.msgs().expect(QStringLiteral("是否确定保存"), Msg::No);
    QVERIFY(!w.btnOKClick());
    // Makes writes to ghsxx fail, so saving breaks off inside the booking and the snapshot can
    // prove that the other tables were rolled back too.
    QVERIFY(TestDb::injectFailure("sqlite", "ghsxx", true));
    shop.env.msgs().expect(QStringLiteral("是否确定保存"), Msg::Yes);
    // The error box that follows has no queued expectation; it is checked by its icon instead of
    // its text.
    shop.env.msgs().setStrict(false);
    QVERIFY(!w.btnOKClick());
    QCOMPARE(shop.env.msgs().messages().last().icon, Msg::Icon::Error);
    QVERIFY(w.isVisible());
    QCOMPARE(w.editskje->value(), Currency(300));
    QCOMPARE(TestDb::snapshot({"select * from ghsfk", "select * from xjyh",
                               "select id,sfje from jhd", "select lwje from ghsxx"}),
             start);
    QVERIFY(shop.previews.isEmpty());

    // Amount 0 closes without a word.
    shop.env.msgs().clear();
    w.editskje->setValue(Currency());
    // btnOKClick returns false here as it does for a refusal; the Rejected result shows that this
    // time the window closed.
    QVERIFY(!w.btnOKClick());
    QCOMPARE(w.result(), int(QDialog::Rejected));
    QVERIFY(shop.env.msgs().messages().isEmpty());
}

// An amount with more digits than money holds, typed and booked with F5: the voucher says so,
// stays open with the digits as typed and writes nothing (it used to close as for 0).
void TestGhsfk::tooManyDigits()
{
    Shop shop;
    QVERIFY(shop.open());
    QVERIFY(TestDb::exec("insert into lsxsd(id,kh,ck,xsrq,jbr,yfje,sfje,yhje)"
                         " values('XS1',2,1,'2007-01-02',1,300,0,0)"));
    // Holds the tables of both voucher kinds, since one snapshot is compared after the supplier
    // and the customer round.
    const QStringList written{"select * from ghsfk", "select * from khfk", "select * from xjyh",
                              "select id,sfje from jhd", "select id,sfje from lsxsd",
                              "select lwje from ghsxx", "select lwje from khxx"};
    const QString start = TestDb::snapshot(written);
    const QString typed = QStringLiteral("99999999999999999999");
    for (const bool supplier : {true, false}) {
        paySupplier(true, Currency(800));
        CurCustomerId = TestShop::Customer;
        CurCustomerName = QStringLiteral("星光商贸");
        // The base class pointer lets the same steps run on both windows; just the constructor and
        // the expected wording differ.
        std::unique_ptr<PaymentVoucherWindow> w;
        if (supplier)
            w = std::make_unique<Tfrmghsfk>(TestShop::Supplier);
        else
            w = std::make_unique<Tfrmkhfk>(TestShop::Customer);
        w->show();
        QApplication::setActiveWindow(w.get());
        w->jbr->setCurrentIndex(0);
        w->editskje->setFocus();
        w->editskje->selectAll();
        QTest::keyClicks(w->editskje, typed);
        w->bz->setFocus();   // left: the digits stay
        QCOMPARE(w->editskje->text(), typed);
        shop.env.msgs().expect(supplier ? QStringLiteral("付款金额不是有效的金额，请重新输入。")
                                        : QStringLiteral("收款金额不是有效的金额，请重新输入。"));
        QTest::keyClick(w.get(), Qt::Key_F5);
        // An empty queue proves that the expected message really appeared.
        QVERIFY(shop.env.msgs().pending().isEmpty());
        QVERIFY(w->isVisible());
        // QDialog::Rejected is also 0, so this rules out acceptance; the visibility check before
        // it shows that the window is still open.
        QCOMPARE(w->result(), 0);
        QCOMPARE(w->editskje->text(), typed);
        if (supplier)
            QVERIFY(w->grab().save(screenshotPath(QStringLiteral("ghsfk_too_many_digits.png"))));
    }
    QCOMPARE(TestDb::snapshot(written), start);
    QVERIFY(shop.previews.isEmpty());
}

void TestGhsfk::oneBillAndPrint()
{
    Shop shop;
    QVERIFY(shop.open());
    // Two suppliers of one name: the print shows the voucher's own supplier's contacts.
    QVERIFY(TestDb::exec("update ghsxx set ghsmc='华美礼品厂', lxdh='111', lxdz='东街' where id=2"));
    // The test supplier is the one with id 1. A lookup by name could return the 111 of supplier 2,
    // so the 222 expected below proves a lookup by id.
    QVERIFY(TestDb::exec("update ghsxx set lxdh='222', lxdz='西街' where id=1"));
    QVERIFY(TestDb::exec("delete from ygxx where id<>1"));
    QVERIFY(TestDb::exec("insert into ygxx(ygmc) values(null)"));
    paySupplier(false, Currency(500), QStringLiteral("CJ2"));
    Tfrmghsfk w(TestShop::Supplier);
    w.show();
    QVERIFY(!w.RadioGroup1->isVisible());
    QCOMPARE(w.height(), 253);
    // One named employee beside a nameless one is chosen for the user.
    QCOMPARE(w.jbr->currentText(), QStringLiteral("张三"));
    QCOMPARE(CurHandlerId, TestShop::Employee);

    // The job is built from the unsaved window: the amount is already the 500 owed on CJ2, and F9
    // prints it marked as not yet audited.
    const BillPrintJob job = w.printJob();
    QCOMPARE(variable(job, "lxdh"), QStringLiteral("222"));
    QCOMPARE(variable(job, "lxdz"), QStringLiteral("西街"));
    QCOMPARE(variable(job, "dxje"), MoneyToChinese(Currency(500)));
    QCOMPARE(variable(job, "sfje"), QStringLiteral("500"));
    QTest::keyClick(&w, Qt::Key_F9);
    QCOMPARE(shop.previews.size(), 1);
    QVERIFY(shop.printed().contains(QStringLiteral("[未审核]")));

    // Without the template the voucher is still saved.
    QFile::remove(shop.env.path("report/ghsfk.rmf"));
    shop.env.msgs().expect(QStringLiteral("是否确定保存"), Msg::Yes);
    shop.env.msgs().expect(QStringLiteral("report\\ghsfk.rmf文件不存在！"));
    QVERIFY(w.btnOKClick());
    // 100 was paid before and 500 is added, which settles the bill's 600 in full.
    QCOMPARE(TestDb::scalar("select sfje from jhd where id='CJ2'").toInt(), 600);
    QVERIFY(shop.env.msgs().pending().isEmpty());
}

void TestGhsfk::customerReceipt()
{
    Shop shop;
    QVERIFY(shop.open());
    QVERIFY(TestDb::exec("insert into lsxsd(id,kh,ck,xsrq,jbr,yfje,sfje,yhje)"
                         " values('XS1',2,1,'2007-01-02',1,300,0,0)"));
    // A receipt for nobody is refused.
    CurCustomerId = 0;
    PayAllOpenBills = true;
    CurOwedAmount = Currency(100);
    {
        Tfrmkhfk w(0);
        w.show();
        w.jbr->setCurrentIndex(0);
        // The missing customer is noticed after the question is answered Yes, so two boxes are
        // queued for one click.
        shop.env.msgs().expect(QStringLiteral("是否确定保存"), Msg::Yes);
        shop.env.msgs().expect(QStringLiteral("请先选择具体客户"));
        QVERIFY(!w.btnOKClick());
        QCOMPARE(shop.env.msgs().messages().last().icon, Msg::Icon::Information);
        QCOMPARE(TestDb::scalar("select count(*) from khfk").toInt(), 0);
    }
    CurCustomerId = TestShop::Customer;
    CurCustomerName = QStringLiteral("星光商贸");
    CurOwedAmount = Currency(300);
    Tfrmkhfk w(TestShop::Customer);
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("收款单（客户）"));
    QCOMPARE(w.editdh->text(), QStringLiteral("KF070105010001"));
    QCOMPARE(w.openBills->recordCount(), 1);
    w.jbr->setCurrentIndex(0);
    // 150 more than the 300 owed. XS1 takes 300 and is settled, the remaining 150 is stored in
    // khfk under the voucher number with a 1 appended, and the cash book xjyh shows the whole 450.
    w.editskje->setValue(Currency(450));
    shop.env.msgs().expect(QStringLiteral("是否确定保存"), Msg::Yes);
    QVERIFY(w.btnOKClick());
    QCOMPARE(TestDb::scalar("select sfje from lsxsd where id='XS1'").toInt(), 300);
    QCOMPARE(TestDb::scalar("select fkje from khfk where id='KF0701050100011'").toInt(), 150);
    QCOMPARE(TestDb::scalar("select je from xjyh").toInt(), 450);
    QVERIFY(shop.printed().contains(QStringLiteral("星光商贸")));
}

void TestGhsfk::screenshots()
{
    Shop shop;
    QVERIFY(shop.open());
    paySupplier(true, Currency(800));
    {
        Tfrmghsfk w(TestShop::Supplier);
        w.show();
        QVERIFY(w.grab().save(screenshotPath(QStringLiteral("ghsfk_all_bills.png"))));
    }
    paySupplier(false, Currency(500), QStringLiteral("CJ2"));
    {
        Tfrmghsfk w(TestShop::Supplier);
        w.show();
        QVERIFY(w.grab().save(screenshotPath(QStringLiteral("ghsfk_one_bill.png"))));
    }
    QVERIFY(TestDb::exec("insert into lsxsd(id,kh,ck,xsrq,jbr,yfje,sfje,yhje)"
                         " values('XS1',2,1,'2007-01-02',1,300,0,0)"));
    CurCustomerName = QStringLiteral("星光商贸");
    CurOwedAmount = Currency(300);
    // The same sales bill serves both layouts; PayAllOpenBills alone decides which one the window
    // takes.
    for (bool all : {true, false}) {
        PayAllOpenBills = all;
        CurSalesBillId = QStringLiteral("XS1");
        Tfrmkhfk w(TestShop::Customer);
        w.show();
        QVERIFY(w.grab().save(screenshotPath(all ? QStringLiteral("khfk_all_bills.png")
                                                 : QStringLiteral("khfk_one_bill.png"))));
    }
}

// Both vouchers show their day and weekday in Chinese on a system whose language is English.
void TestGhsfk::datesInChinese()
{
    Shop shop;
    QVERIFY(shop.open());
    // A default-constructed QLocale is a copy of the current default, kept so that it can be put
    // back at the end.
    const QLocale before;
    // Set before the windows are built, because widgets take their locale from the default when
    // they are created.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    paySupplier(true, Currency(800));
    Tfrmghsfk supplier(TestShop::Supplier);
    CurOwedAmount = Currency(300);
    Tfrmkhfk customer(TestShop::Customer);
    // The casts give both list entries one type, which the braced list needs to be deduced.
    for (QWidget *w : {static_cast<QWidget *>(&supplier), static_cast<QWidget *>(&customer)}) {
        w->show();
        auto *picker = w->findChild<QDateEdit *>(QStringLiteral("DateTimePicker1"));
        QVERIFY(picker);
        QCOMPARE(picker->text(), QStringLiteral("2007年1月5日 星期五"));
    }
    QLocale::setDefault(before);
}

// Supplies a main with a QApplication, which the widgets need, and runs the private slots in the
// order declared. The moc include follows because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestGhsfk)
#include "tst_ghsfk.moc"
