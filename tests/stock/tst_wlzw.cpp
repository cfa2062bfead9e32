#include "stock/wlzw.h"

#include "core/AppServices.h"
#include "core/Globals.h"
#include "core/WindowNames.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Statement.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportPreview.h"
#include "platform/text/Clock.h"
#include "platform/text/Currency.h"
#include "platform/ui/DataGrid.h"
#include "pos/posxs_booking.h"
#include "pos/posxs_lines.h"
#include "shop/Globalsjxc.h"
#include "shop/cgjh_booking.h"
#include "shop/cgth_booking.h"
#include "shop/xs_booking.h"
#include "shop/xsth_booking.h"
#include "stock/QuickPeriodGroup.h"
#include "stock/ShopStats.h"
#include "stock/StockWindows.h"
#include "stock/fk_booking.h"
#include "support/LargeScreen.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QHeaderView>
#include <QScrollBar>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include "shop/BillWidgets.h"
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <thread>

namespace {

const QDateTime Now(QDate(2007, 1, 5), QTime(10, 0));

bool fill()
{
    return TestDb::exec("insert into jhd(id,ghs,jhrq,ck,jbr,czy,yfje,sfje,yhje) values"
                        " ('CJ1',1,'2007-01-02',1,1,'admin',300,100,0),"
                        " ('CJ9',2,'2007-01-03',1,0,'admin',40,0,0)")
           && TestDb::exec("insert into jhsp(jhid,spid,dj,sl,zje) values"
                           " ('CJ1','0101001',20,15,300)");
}

QString allText(const Report::PreparedReport &r)
{
    QStringList out;
    for (int p = 0; p < r.pageCount(); ++p)
        out << r.pageTexts(p);
    return out.join(QLatin1Char('\n')).remove(QLatin1Char(' '));
}

// Typed as a user types, Chinese characters included.
void type(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// A payment voucher of the first supplier or customer, booked as its window books it: over
// all open bills, or against the one bill named.
bool pay(PaymentSide side, Currency amount, const QString &billNo = QString(),
         Db::Connection &c = Db::shared())
{
    const bool supplier = side == PaymentSide::Supplier;
    PaymentVoucher v;
    v.partnerId = supplier ? TestShop::Supplier : TestShop::Customer;
    v.partnerName = supplier ? QStringLiteral("华美礼品厂") : QStringLiteral("星光商贸");
    v.allBills = billNo.isEmpty();
    v.billNo = billNo;
    v.amount = amount;
    v.amountText = amount.toMoneyText();
    v.date = Now.date();
    v.method = QStringLiteral("现金");
    v.handlerId = TestShop::Employee;
    v.handlerName = QStringLiteral("张三");
    v.operatorName = CurUserName;
    v.voucherNo = supplier ? GetSupplierPaymentNo(QStringLiteral("GF"), c)
                           : GetCustomerPaymentNo(QStringLiteral("KF"), c);
    const PaymentBooking b = BookPartnerPayment(side, v, c);
    if (!b.ok)
        qWarning("payment: %s", qPrintable(b.error));
    return b.ok;
}

// A bill's header dated today in the main warehouse by 张三, with its amounts.
void billHeader(PartnerBillHeader &b, const QString &no, Currency due, Currency paid)
{
    b.billNo = no;
    b.date = Now.date();
    b.warehouseId = TestShop::MainWarehouse;
    b.warehouseName = QStringLiteral("主仓库");
    b.handlerId = TestShop::Employee;
    b.handlerName = QStringLiteral("张三");
    b.operatorName = CurUserName;
    b.due = due;
    b.paid = paid;
}

// A sale to the customer of one goods line, booked as the sales window books it.
bool sell(const QString &no, int quantity, Currency price, Currency paid,
          Db::Connection &c = Db::shared())
{
    const SalesLineWrite line =
        WriteSalesLine(no, true, TestShop::MusicBox, quantity, price, Currency(1), Now, c);
    if (!line.ok || line.billNo != no) {
        qWarning("sales line: %s (%s)", qPrintable(line.error), qPrintable(line.billNo));
        return false;
    }
    SalesBill sale;
    billHeader(sale, no, price * quantity, paid);
    sale.customerId = TestShop::Customer;
    sale.customerName = QStringLiteral("星光商贸");
    const BillBooking b = BookSalesBill(sale, c);
    if (!b.ok)
        qWarning("sale: %s", qPrintable(b.error));
    return b.ok;
}

// A till sale of one 泰迪熊 at the price, paid in cash, booked as the till books it; answers
// its number, empty when it failed.
QString sellAtTheTill(Currency price)
{
    if (!TestDb::exec("update spxx set sj=? where id=?", {price.toDouble(), TestShop::TeddyBear}))
        return QString();
    PosBill bill;
    bill.billNo = GetBillNoXs(QStringLiteral("XS"), QStringLiteral("lsxsd"), Now);
    bill.firstLine = true;
    bill.billDate = Now;
    bill.warehouseId = TestShop::MainWarehouse;
    bill.operatorName = CurUserName;
    const PosLineResult line = AddPosGoods(bill, TestShop::TeddyBear);
    if (!line.ok) {
        qWarning("till line: %s", qPrintable(line.error));
        return QString();
    }
    PosSale sale;
    sale.billNo = line.billNo;
    sale.date = Now.date();
    sale.warehouseId = TestShop::MainWarehouse;
    sale.warehouseName = QStringLiteral("主仓库");
    sale.handlerId = TestShop::Employee;
    sale.handlerName = QStringLiteral("张三");
    sale.payment.kind = PayCash;
    sale.payment.cash = price;
    sale.kindText = QStringLiteral("现金");
    sale.due = price;
    sale.operatorName = CurUserName;
    const PosSaleBooking b = BookPosSale(sale);
    if (!b.ok)
        qWarning("till sale: %s", qPrintable(b.error));
    return b.ok ? line.billNo : QString();
}

// The shop of the data row's kind on the fixture's day, with admin at the keyboard.
#define OPEN_SHOP_TODAY()                                                                   \
    QFETCH(QString, kind);                                                                  \
    TestEnv env;                                                                            \
    TIQ_OPEN_SHOP(env, kind);                                                               \
    Clock::set(Now);                                                                        \
    BillDate = Now;                                                                         \
    CurUserName = QStringLiteral("admin")

// The fixture's bills lie in the week up to today: every tab's period is widened to it.
void lastSevenDays(LedgerWindow &w)
{
    w.DateTimePicker1->setDate(Now.date().addDays(-7));
    for (const LedgerWindow::QueryTab &t : w.tabs)
        t.from->setDate(Now.date().addDays(-7));
}

} // namespace

class TestWlzw : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bothLedgersOpenOnToday();
    void supplierLedger();
    void customerReceiptRefusedForAll();
    void supplierTabs();
    void customerTabsAndPreview();
    void paymentTabsListMoneyOnly_data();
    void paymentTabsListMoneyOnly();
    void paymentTabsCountRefundsAgainst_data() { paymentTabsListMoneyOnly_data(); }
    void paymentTabsCountRefundsAgainst();
    void receiptsTabTotalsTheMoneyReceived_data() { paymentTabsListMoneyOnly_data(); }
    void receiptsTabTotalsTheMoneyReceived();
    void receiptsFromTwoTills_data() { paymentTabsListMoneyOnly_data(); }
    void receiptsFromTwoTills();
    void listFitsTheWindow();
    void picker();
    void partnerFromTheBoxList();
    void registered();
};

// Both ledgers open every tab on one rule: today, with "今日" ticked, so that the dates shown
// and the ticked choice tell the same period.
void TestWlzw::bothLedgersOpenOnToday()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    Clock::set(Now);
    Tfrmghswlzw suppliers;
    Tfrmkhwlzw customers;
    for (LedgerWindow *w : std::initializer_list<LedgerWindow *>{&suppliers, &customers}) {
        w->show();
        struct Period {
            QDateEdit *from, *to;
            QuickPeriodGroup *choice;
        };
        QList<Period> periods{{w->DateTimePicker1, w->DateTimePicker2, w->RadioGroup1}};
        for (const LedgerWindow::QueryTab &t : w->tabs)
            periods.append({t.from, t.to, t.period});
        QCOMPARE(periods.size(), w->PageControl1->count());
        for (const Period &p : periods) {
            const QString where = w->windowTitle();
            QVERIFY2(p.from->date() == Now.date() && p.to->date() == Now.date(), qPrintable(where));
            QVERIFY2(p.choice->itemIndex() == 0, qPrintable(where));
            const auto buttons = p.choice->findChildren<QRadioButton *>();
            QVERIFY(buttons.at(0)->isChecked());
            QCOMPARE(buttons.at(0)->text(), QStringLiteral("今日"));
        }
        // No list is queried on opening.
        QVERIFY(!w->ADOQuery1->active() || w->ADOQuery1->recordCount() == 0);
        w->close();
    }
}

void TestWlzw::supplierLedger()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    Clock::set(Now);
    QVERIFY(fill());
    Tfrmghswlzw w;
    QList<int> opened;
    QString offered;     // what the voucher found in the shop state
    w.openVoucher = [&](int id) {
        opened << id;
        offered = QStringLiteral("%1|%2|%3|%4").arg(PayAllOpenBills ? "all" : "one",
                                                    CurOwedAmount.toString(), CurPurchaseBillId)
                      .arg(CurSupplierId);
    };
    // No supplier chosen: the query lists them all, a payment is refused.
    QCOMPARE(w.Edit1->currentText(), QString());
    env.msgs().expect(QStringLiteral("请先选择供货商"));
    w.btnAddClick();
    QVERIFY(opened.isEmpty());
    // A caption's "(&A)" is its key, never shown as text.
    for (QLabel *l : w.findChildren<QLabel *>()) {
        if (l->text().contains(QStringLiteral("(&")))
            QVERIFY2(l->buddy(), qPrintable(l->text()));
    }
    w.show();
    // A week typed by hand is no quick choice: none stays ticked.
    w.DateTimePicker1->setDate(QDate(2006, 12, 29));
    QCOMPARE(w.RadioGroup1->itemIndex(), -1);
    w.btnQuery1Click();
    QCOMPARE(w.ADOQuery1->recordCount(), 2);
    QCOMPARE(w.GroupBox1->title(), QStringLiteral("往来帐务列表(我方欠款:240元)"));
    QCOMPARE(w.GroupBox1->palette().color(QPalette::WindowText), QColor(Qt::red));
    // The first row's lines show under the list.
    QCOMPARE(w.LabelDH->text(), QStringLiteral("CJ1"));
    QCOMPARE(w.ADOQuery2->recordCount(), 1);

    // The second supplier's row: paid alone, for its own bill.
    QVERIFY(w.ADOQuery1->setRecNo(2));
    QCOMPARE(w.LabelDH->text(), QStringLiteral("CJ9"));
    w.btnAddClick();
    QCOMPARE(opened, QList<int>{TestShop::SecondSupplier});
    QCOMPARE(offered, QStringLiteral("one|40|CJ9|2"));
    // Queried again afterwards: the list's total is offered again.
    QCOMPARE(CurOwedAmount, Currency(240));

    // A quick choice sets the period and runs the query once.
    int runs = 0;
    connect(w.ADOQuery1, &DataSet::dataSetChanged, this, [&] { ++runs; });
    const auto buttons = w.RadioGroup1->findChildren<QRadioButton *>();
    QCOMPARE(buttons.size(), 8);
    buttons.at(6)->click();   // 上月
    QCOMPARE(w.RadioGroup1->itemIndex(), 6);
    QCOMPARE(w.DateTimePicker1->date(), QDate(2006, 12, 1));
    QCOMPARE(w.DateTimePicker2->date(), QDate(2006, 12, 31));
    QVERIFY(runs >= 1);
    QCOMPARE(w.ADOQuery1->recordCount(), 0);
    QCOMPARE(w.GroupBox1->title(), QStringLiteral("往来帐务列表(我方欠款金额0.00元)"));

    buttons.at(0)->click();
    w.Edit1->setCurrentIndex(w.Edit1->findData(TestShop::Supplier));
    w.DateTimePicker1->setDate(QDate(2007, 1, 1));
    w.btnQuery1Click();
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("ghswlzw_tab1.png"))));
    w.btnexit->click();
    QCOMPARE(w.result(), int(QDialog::Rejected));
}

// At the window's opening size the list shows all ten columns without scrolling sideways, the
// handler and operator at the right end included, with a long supplier name, bill numbers as
// the bookings draw them and five-figure amounts: the name gives way, the dates, numbers and
// amounts read whole.
void TestWlzw::listFitsTheWindow()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    Clock::set(Now);
    QVERIFY(TestDb::exec("update ghsxx set ghsmc='义乌市小商品城礼品工艺品批发有限公司' where id=1"));
    QVERIFY(TestDb::exec("insert into jhd(id,ghs,jhrq,ck,jbr,czy,yfje,sfje,yhje) values"
                         " ('CJ070105010001',1,'2007-01-05',1,1,'admin',12505.5,10000,0),"
                         " ('CJ070105010002',1,'2007-01-05',1,1,'admin',98765.43,0,1234.56)"));
    Tfrmghswlzw w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.btnQuery1Click();
    QCOMPARE(w.ADOQuery1->recordCount(), 2);
    DataGrid *grid = w.DBGridEh2;
    QTableView *view = grid->view();
    // The window widens where the columns lack a few pixels.
    QTRY_VERIFY_WITH_TIMEOUT(view->horizontalHeader()->length() <= view->viewport()->width(),
                             30000);
    const int room = view->viewport()->width();
    QVERIFY(!view->horizontalScrollBar()->isVisible());
    const QFontMetrics cells(grid->contentFont());
    for (const char *f : {"fkrq", "id", "yfje", "sfje", "yhje", "qkje"}) {
        const int c = grid->findColumn(QString::fromLatin1(f));
        QStringList texts{grid->footerText(c, 0)};
        for (int r = 0; r < view->model()->rowCount(); ++r)
            texts << grid->cellText(r, c);
        for (const QString &shown : texts)
            QVERIFY2(cells.horizontalAdvance(shown) + 7 <= view->columnWidth(c),
                     qPrintable(QString::fromLatin1(f) + u' ' + shown));
    }
    for (const char *f : {"ygmc", "czy"}) {
        const int c = grid->findColumn(QString::fromLatin1(f));
        const int at = view->horizontalHeader()->sectionViewportPosition(c);
        QVERIFY2(at >= 0 && at + view->columnWidth(c) <= room, f);
    }
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("ghswlzw_fit.png"))));
}

void TestWlzw::customerReceiptRefusedForAll()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    Clock::set(Now);
    QVERIFY(TestDb::exec("insert into lsxsd(id,kh,ck,xsrq,jbr,czy,yfje,sfje,yhje) values"
                         " ('XS1',2,1,'2007-01-05',1,'admin',100,90,10)"));
    Tfrmkhwlzw w;
    QList<int> opened;
    bool all = false;
    w.openVoucher = [&](int id) {
        opened << id;
        all = PayAllOpenBills;
    };
    env.msgs().expect(QStringLiteral("请先选择具体客户"));
    w.btnAddClick();
    QVERIFY(opened.isEmpty());
    // A sale paid 90 with 10 off owes nothing: all bills of its customer.
    w.btnQuery1Click();
    QCOMPARE(w.ADOQuery1->recordCount(), 1);
    w.btnAddClick();
    QCOMPARE(opened, QList<int>{TestShop::Customer});
    QVERIFY(all);
    QCOMPARE(CurOwedAmount, Currency());
    for (QLabel *l : w.findChildren<QLabel *>()) {
        if (l->text().contains(QStringLiteral("(&")))
            QVERIFY2(l->buddy(), qPrintable(l->text()));
    }
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("khwlzw_tab1.png"))));
}

// The further tabs query with their own period and partner, export and close.
void TestWlzw::supplierTabs()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    Clock::set(Now);
    QVERIFY(fill());
    Tfrmghswlzw w;
    QCOMPARE(w.PageControl1->count(), 5);
    QCOMPARE(w.tabs.size(), 4);
    QVERIFY(!w.tabs[1].partner);   // the totals cover every supplier
    w.Edit1->setCurrentIndex(w.Edit1->findData(TestShop::Supplier));
    w.show();
    lastSevenDays(w);

    // Tab 4 for the second supplier: its lines alone; the tab-1 partner stays.
    auto &supplied = w.tabs[2];
    supplied.partner->setCurrentIndex(supplied.partner->findData(TestShop::SecondSupplier));
    QVERIFY(TestDb::exec("insert into jhsp(jhid,spid,dj,sl,zje) values ('CJ9','0201001',40,1,40)"));
    supplied.query->click();
    QCOMPARE(supplied.data->recordCount(), 1);
    QCOMPARE(supplied.data->fieldByName(QStringLiteral("jhid"))->asString(), QStringLiteral("CJ9"));
    QCOMPARE(w.Edit1->currentData().toInt(), TestShop::Supplier);
    w.btnQuery1Click();
    QCOMPARE(w.ADOQuery1->recordCount(), 1);
    // The bill's preview: its lines and what it still owes.
    QDir().mkpath(env.path(QStringLiteral("report")));
    QVERIFY(QFile::copy(qEnvironmentVariable("TIQ_SOURCE_DIR")
                            + QStringLiteral("/resources/report/cgjh.rmf"),
                        env.path(QStringLiteral("report/cgjh.rmf"))));
    QList<Report::PreparedReport> previews;
    Report::setPreviewSink([&](const Report::PreparedReport &r) { previews << r; });
    w.ToolButton1->click();
    Report::setPreviewSink({});
    QCOMPARE(previews.size(), 1);
    const QString printed = allText(previews.first());
    QVERIFY2(printed.contains(QStringLiteral("音乐盒")), qPrintable(printed));
    QVERIFY2(printed.contains(QStringLiteral("此单欠款:200元")), qPrintable(printed));
    QVERIFY(printed.contains(QStringLiteral("[已审核]")));

    // Tab 3 through a quick choice: the week up to today.
    auto &totals = w.tabs[1];
    totals.period->findChildren<QRadioButton *>().at(3)->click();   // 本周
    QCOMPARE(totals.from->date(), QDate(2007, 1, 1));
    QCOMPARE(totals.data->recordCount(), 2);
    w.PageControl1->setCurrentIndex(2);
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("ghswlzw_tab3.png"))));

    // Export: the tab's rows and titles in an .xlsx, then the notice.
    const QString file = env.path(QStringLiteral("totals"));
    w.exportChooser = [&](QWidget *, const QString &) { return file; };
    totals.exportButton->click();
    QVERIFY(QFile::exists(file + QStringLiteral(".xlsx")));

    for (int i = 0; i < w.tabs.size(); ++i) {
        Tfrmghswlzw again;
        again.show();
        again.tabs[i].close->click();
        QVERIFY(!again.isVisible());
    }
}

// The customer's tabs keep their own customer; the preview prints the lines of the bill it
// prints, whatever the lines grid last showed, and the debt of the row's own customer.
void TestWlzw::customerTabsAndPreview()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    Clock::set(Now);
    QDir().mkpath(env.path(QStringLiteral("report")));
    QVERIFY(QFile::copy(qEnvironmentVariable("TIQ_SOURCE_DIR")
                            + QStringLiteral("/resources/report/xsdd.rmf"),
                        env.path(QStringLiteral("report/xsdd.rmf"))));
    QList<Report::PreparedReport> previews;
    Report::setPreviewSink([&](const Report::PreparedReport &r) { previews << r; });
    // A second customer named like the first, owing 300 from an old bill.
    QVERIFY(TestDb::exec("insert into khxx(id,khmc,jm) values (3,'星光商贸','xg')"));
    QVERIFY(TestDb::exec("insert into lsxsd(id,kh,ck,xsrq,jbr,czy,yfje,sfje,yhje) values"
                         " ('XS1',2,1,'2007-01-05 09:00:00',1,'admin',100,40,0),"
                         " ('XS2',3,1,'2007-01-05 09:30:00',1,'admin',58,58,0),"
                         " ('XS0',3,1,'2006-01-05',1,'admin',300,0,0)"));
    QVERIFY(TestDb::exec("insert into lsxssp(xsid,spid,dj,sl,zje) values"
                         " ('XS1','0101001',50,2,100),('XS2','0201001',58,1,58)"));
    Tfrmkhwlzw w;
    QCOMPARE(w.PageControl1->count(), 4);
    w.show();
    w.btnQuery1Click();
    QCOMPARE(w.ADOQuery1->recordCount(), 2);
    QVERIFY(w.ADOQuery1->setRecNo(2));   // a keyboard move: the lines stay XS1's
    w.ToolButton1->click();
    QCOMPARE(previews.size(), 1);
    const QString printed = allText(previews.first());
    QVERIFY2(printed.contains(QStringLiteral("泰迪熊")), qPrintable(printed));
    QVERIFY2(!printed.contains(QStringLiteral("音乐盒")), qPrintable(printed));
    QVERIFY2(printed.contains(QStringLiteral("总欠款:300元。")), qPrintable(printed));
    QVERIFY(printed.contains(QStringLiteral("[已审核]")));
    Report::setPreviewSink({});

    // Tab 3 for the first customer; tab 1 keeps listing all.
    auto &accounts = w.tabs[1];
    accounts.partner->setCurrentIndex(accounts.partner->findData(TestShop::Customer));
    accounts.query->click();
    QCOMPARE(accounts.data->recordCount(), 1);
    QCOMPARE(accounts.data->fieldByName(QStringLiteral("欠款"))->value().toDouble(), 60.0);
    QCOMPARE(w.Edit1->currentData().toInt(), 0);
    w.PageControl1->setCurrentIndex(2);
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("khwlzw_tab3.png"))));
}

void TestWlzw::paymentTabsListMoneyOnly_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

// A partner's opening balance is kept as a voucher row; the payment tabs list and sum only the
// money paid and received, for one partner and for all.
void TestWlzw::paymentTabsListMoneyOnly()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    Clock::set(Now);
    CurUserName = QStringLiteral("admin");
    QVERIFY(fill());
    // Entered as the master windows enter them: 50.00 owed to the supplier, 100.00 owed by
    // the customer.
    SetSupplierOpeningPayable(TestShop::Supplier, -Currency(50));
    SetCustomerOpeningBalance(TestShop::Customer, -Currency(100));
    QVERIFY(pay(PaymentSide::Supplier, Currency(60)));
    QVERIFY(pay(PaymentSide::Customer, Currency::fromDouble(13.5)));

    struct Tab {
        LedgerWindow::QueryTab *tab;
        int partner;
        const char *amount;   // the amount's column
        Currency paid;
    };
    Tfrmghswlzw suppliers;
    Tfrmkhwlzw customers;
    for (const Tab &t : {Tab{&suppliers.tabs[3], TestShop::Supplier, "je", Currency(60)},
                         Tab{&customers.tabs[2], TestShop::Customer, "je",
                             Currency::fromDouble(13.5)}}) {
        for (const int partner : {t.partner, 0}) {
            t.tab->partner->setCurrentIndex(t.tab->partner->findData(partner));
            t.tab->from->setDate(Now.date().addDays(-7));
            t.tab->to->setDate(Now.date());
            t.tab->query->click();
            QCOMPARE(t.tab->data->recordCount(), 1);
            const int column = t.tab->grid->findColumn(QLatin1String(t.amount));
            QCOMPARE(Currency::fromVariant(t.tab->data->fieldByName(QLatin1String(t.amount))->value()),
                     t.paid);
            QCOMPARE(ParseMoneyText(t.tab->grid->footerText(column, 0)), t.paid);
        }
    }
    // The first tab lists the supplier's opening row; the user who entered it is no employee,
    // so it names no handler.
    suppliers.btnQuery1Click();
    QVERIFY(suppliers.ADOQuery1->Locate(QStringLiteral("fkfs"), QStringLiteral("期初应付")));
    QCOMPARE(suppliers.ADOQuery1->fieldByName(QStringLiteral("ygmc"))->asString(), QString());
}

// Money given back on a return is money the other way: the supplier's refund on a purchase
// return lowers what the shop paid, the refund to a customer on a sales return lowers what it
// received, each listed as a negative amount beside the bills and vouchers, and summed so.
void TestWlzw::paymentTabsCountRefundsAgainst()
{
    OPEN_SHOP_TODAY();
    const auto header = [](PartnerBillHeader &b, const QString &no, int due, int paid) {
        billHeader(b, no, Currency(due), Currency(paid));
    };

    // The supplier: a purchase paid 100 in cash, a payment of 60, 20 paid back on a return.
    const QString purchaseNo = QStringLiteral("CJ070105010001");
    QVERIFY(WritePurchaseLine(purchaseNo, true, TestShop::MusicBox, 5, Currency(20), Now).ok);
    PurchaseBill purchase;
    header(purchase, purchaseNo, 100, 100);
    purchase.supplierId = TestShop::Supplier;
    purchase.supplierName = QStringLiteral("华美礼品厂");
    const BillBooking bought = BookPurchaseBill(purchase);
    QVERIFY2(bought.ok, qPrintable(bought.error));
    QVERIFY(pay(PaymentSide::Supplier, Currency(60)));
    const QString sentBackNo = NextPurchaseReturnNo(Now);
    QVERIFY(WritePurchaseReturnLine(sentBackNo, true, TestShop::MusicBox, 2, Currency(10), Now).ok);
    PurchaseReturn sentBack;
    header(sentBack, sentBackNo, 20, 20);
    sentBack.supplierId = TestShop::Supplier;
    sentBack.supplierName = QStringLiteral("华美礼品厂");
    const BillBooking returnedToSupplier = BookPurchaseReturn(sentBack);
    QVERIFY2(returnedToSupplier.ok, qPrintable(returnedToSupplier.error));

    // The customer: a sale on account, a receipt of 50, 20 paid back on a return.
    const QString saleNo = QStringLiteral("XS070105010001");
    QVERIFY(WriteSalesLine(saleNo, true, TestShop::MusicBox, 2, Currency(40), Currency(1), Now).ok);
    SalesBill sale;
    header(sale, saleNo, 80, 0);
    sale.customerId = TestShop::Customer;
    sale.customerName = QStringLiteral("星光商贸");
    const BillBooking sold = BookSalesBill(sale);
    QVERIFY2(sold.ok, qPrintable(sold.error));
    QVERIFY(pay(PaymentSide::Customer, Currency(50)));
    const QString broughtBackNo = NextSalesReturnNo(Now);
    QVERIFY(WriteSalesReturnLine(broughtBackNo, true, TestShop::MusicBox, 1, Currency(20), Now).ok);
    SalesReturn broughtBack;
    header(broughtBack, broughtBackNo, 20, 20);
    broughtBack.customerId = TestShop::Customer;
    broughtBack.customerName = QStringLiteral("星光商贸");
    const BillBooking returnedByCustomer = BookSalesReturn(broughtBack);
    QVERIFY2(returnedByCustomer.ok, qPrintable(returnedByCustomer.error));

    // The cash journal keeps each refund with the sign of the bill it returns.
    QCOMPARE(Currency::fromVariant(TestDb::scalar("select je from xjyh where did=?", {sentBackNo})),
             Currency(-20));
    QCOMPARE(Currency::fromVariant(TestDb::scalar("select je from xjyh where did=?",
                                                  {broughtBackNo})),
             Currency(20));

    struct Tab {
        LedgerWindow::QueryTab *tab;
        int partner;
        const char *number;   // the bill number's column
        QString refundNo;
        int rows;
        Currency total;
    };
    Tfrmghswlzw suppliers;
    Tfrmkhwlzw customers;
    for (const Tab &t : {Tab{&suppliers.tabs[3], TestShop::Supplier, "id", sentBackNo, 3,
                             Currency(140)},
                         Tab{&customers.tabs[2], TestShop::Customer, "did", broughtBackNo, 2,
                             Currency(30)}}) {
        for (const int partner : {t.partner, 0}) {
            t.tab->partner->setCurrentIndex(t.tab->partner->findData(partner));
            t.tab->from->setDate(Now.date());
            t.tab->to->setDate(Now.date());
            t.tab->query->click();
            QCOMPARE(t.tab->data->recordCount(), t.rows);
            QVERIFY(t.tab->data->Locate(QLatin1String(t.number), t.refundNo));
            const int column = t.tab->grid->findColumn(QStringLiteral("je"));
            QCOMPARE(ParseMoneyText(t.tab->grid->cellText(t.tab->data->currentRow(), column)),
                     Currency(-20));
            QCOMPARE(ParseMoneyText(t.tab->grid->footerText(column, 0)), t.total);
        }
    }
}

// The receipts tab lists the money received in the period: what a sale took when it was
// booked (as the supplier tab lists a purchase's payment), till sales, receipts and refunds;
// its total is the business analysis' 实收金额. A sale stored before sales wrote their cash row
// is read from the bill, without what receipts add to it later; a sale on account lists
// nothing of its own however it is paid later.
void TestWlzw::receiptsTabTotalsTheMoneyReceived()
{
    OPEN_SHOP_TODAY();

    struct Row {
        QString no;
        Currency amount;
        bool walkIn = false;   // a till sale: the walk-in customer's
    };
    QList<Row> expected;
    Tfrmkhwlzw customers;
    LedgerWindow::QueryTab &tab = customers.tabs[2];
    const auto check = [&](const char *stage) {
        BusinessFigures figures;
        RunBusinessAnalysis(Now.date().addDays(-7), Now.date(), 0, &figures);
        for (const int partner : {0, TestShop::Customer}) {
            QStringList want;
            Currency total;
            for (const Row &r : expected) {
                if (partner != 0 && r.walkIn)
                    continue;
                want << r.no + QLatin1Char('|') + r.amount.toString();
                total += r.amount;
            }
            tab.partner->setCurrentIndex(tab.partner->findData(partner));
            tab.from->setDate(Now.date().addDays(-7));
            tab.to->setDate(Now.date());
            tab.query->click();
            QStringList listed;
            for (bool more = tab.data->first(); more && !tab.data->eof(); more = tab.data->next())
                listed << tab.data->fieldByName(QStringLiteral("did"))->asString()
                              + QLatin1Char('|')
                              + Currency::fromVariant(
                                    tab.data->fieldByName(QStringLiteral("je"))->value())
                                    .toString();
            QCOMPARE(listed, want);
            const int column = tab.grid->findColumn(QStringLiteral("je"));
            QCOMPARE(ParseMoneyText(tab.grid->footerText(column, 0)), total);
            if (partner != 0)
                continue;
            QVERIFY2(total == figures.received,
                     qPrintable(QStringLiteral("%1: 实收金额 %2")
                                    .arg(QLatin1String(stage), figures.received.toString())));
            // The statistics by salesperson count each yuan once as well: a sale lists what it
            // took itself, the receipts what they brought in later.
            QVariantMap params;
            const QString sql =
                SalespersonSalesSql(Now.date().addDays(-7), Now.date(), 0, &params);
            QSqlQuery q = Db::run(Db::shared(), sql, Db::named(params));
            Currency bySalesperson;
            QStringList bills;
            while (q.next()) {
                bySalesperson += Currency::fromVariant(q.value(QStringLiteral("sfje")));
                bills << q.value(QStringLiteral("id")).toString() + QLatin1Char('|')
                             + Currency::fromVariant(q.value(QStringLiteral("sfje"))).toString();
            }
            QVERIFY2(bySalesperson == total,
                     qPrintable(QStringLiteral("%1: 业务员销售统计 %2\n%3")
                                    .arg(QLatin1String(stage), bySalesperson.toString(),
                                         bills.join(QLatin1Char('\n')))));
        }
    };

    // A sale of 82 with 30 paid, 20 refunded on a return, a receipt of 40, a till sale of 11.
    const QString saleNo = QStringLiteral("XS070105010001");
    QVERIFY(sell(saleNo, 2, Currency(41), Currency(30)));
    const QString returnNo = NextSalesReturnNo(Now);
    QVERIFY(WriteSalesReturnLine(returnNo, true, TestShop::MusicBox, 1, Currency(20), Now).ok);
    SalesReturn broughtBack;
    billHeader(broughtBack, returnNo, Currency(20), Currency(20));
    broughtBack.customerId = TestShop::Customer;
    broughtBack.customerName = QStringLiteral("星光商贸");
    const BillBooking returned = BookSalesReturn(broughtBack);
    QVERIFY2(returned.ok, qPrintable(returned.error));
    QVERIFY(pay(PaymentSide::Customer, Currency(40)));
    const QString tillNo = sellAtTheTill(Currency(11));
    QVERIFY(!tillNo.isEmpty());
    expected = {{QStringLiteral("KF070105010001"), Currency(40)},
                {saleNo, Currency(30)},
                {tillNo, Currency(11), true},
                {returnNo, Currency(-20)}};
    check("booked");
    if (QTest::currentTestFailed())
        return;

    // A sale as an earlier version stored it, 25 of 50 paid, without a cash row; a sale on
    // account; a receipt against the old sale and one over all open bills.
    QVERIFY(TestDb::exec("insert into lsxsd(id,kh,ck,xsrq,jbr,czy,yfje,sfje,yhje) values"
                         " ('XS070103010001',2,1,'2007-01-03',1,'admin',50,25,0)"));
    const QString onAccountNo = GetBillNoXs(QStringLiteral("XS"), QStringLiteral("lsxsd"), Now);
    QVERIFY(sell(onAccountNo, 1, Currency(41), Currency()));
    expected.prepend({QStringLiteral("XS070103010001"), Currency(25)});
    check("stored and on account");
    if (QTest::currentTestFailed())
        return;
    QVERIFY(pay(PaymentSide::Customer, Currency(25), QStringLiteral("XS070103010001")));
    QVERIFY(pay(PaymentSide::Customer, Currency(53)));
    QCOMPARE(Currency::fromVariant(TestDb::scalar(
                 "select sum(coalesce(yfje,0)-coalesce(sfje,0)-coalesce(yhje,0)) from lsxsd")),
             Currency());
    expected.insert(2, {QStringLiteral("KF070105010002"), Currency(25)});
    expected.insert(3, {QStringLiteral("KF070105010003"), Currency(53)});
    check("all paid");
}

// Two workstations at once, each on its own connection: one books sales with money paid, the
// other receipts settling sales stored before sales wrote their cash row. Each sale has its
// one cash row, each stored sale keeps what it took when it was booked, and the receipts tab
// totals what the business analysis counts.
void TestWlzw::receiptsFromTwoTills()
{
    OPEN_SHOP_TODAY();
    QVERIFY(TestDb::exec("update kc set sl=1000 where spid=?", {TestShop::MusicBox}));
    QVERIFY(TestDb::exec("update spxx set kc=1000 where id=?", {TestShop::MusicBox}));
    constexpr int Bills = 6;
    for (int i = 1; i <= Bills; ++i)
        QVERIFY(TestDb::exec("insert into lsxsd(id,kh,ck,xsrq,jbr,czy,yfje,sfje,yhje)"
                             " values(?,2,1,'2007-01-03',1,'admin',50,20,0)",
                             {QStringLiteral("XS0701030100%1").arg(i, 2, 10, QLatin1Char('0'))}));
    const Db::Target target = Db::shared().target();
    QStringList errors[2];
    const auto workstation = [&](int n) {
        // A name of its own for each run: a thread may not reuse another thread's.
        Db::Connection c(QStringLiteral("workstation%1-%2").arg(n).arg(kind));
        QString error;
        if (!c.open(target, &error)) {
            errors[n] << error;
            return;
        }
        for (int i = 1; i <= Bills; ++i) {
            const QString serial = QStringLiteral("0100%1").arg(i, 2, 10, QLatin1Char('0'));
            const bool done = n == 0 ? sell("XS070105" + serial, 1, Currency(41), Currency(30), c)
                                     : pay(PaymentSide::Customer, Currency(30),
                                           "XS070103" + serial, c);
            if (!done)
                errors[n] << QStringLiteral("%1 %2 not booked").arg(n).arg(i);
        }
    };
    std::thread first(workstation, 0), second(workstation, 1);
    first.join();
    second.join();
    QVERIFY2(errors[0].isEmpty() && errors[1].isEmpty(),
             qPrintable((errors[0] + errors[1]).join('\n')));
    const auto number = [](const char *sql) { return TestDb::scalar(sql).toInt(); };
    QCOMPARE(number("select count(*) from lsxsd h where h.id like 'XS070105%' and"
                    " (select count(*) from xjyh x where x.did=h.id and x.je=30) = 1"),
             Bills);
    QCOMPARE(number("select count(*) from lsxsd where id like 'XS070103%' and xj=20 and sfje=50"),
             Bills);

    Tfrmkhwlzw customers;
    LedgerWindow::QueryTab &tab = customers.tabs[2];
    tab.partner->setCurrentIndex(tab.partner->findData(0));
    tab.from->setDate(Now.date().addDays(-7));
    tab.to->setDate(Now.date());
    tab.query->click();
    QCOMPARE(tab.data->recordCount(), 3 * Bills);
    BusinessFigures figures;
    RunBusinessAnalysis(Now.date().addDays(-7), Now.date(), 0, &figures);
    QCOMPARE(figures.received, Currency(Bills * (30 + 50)));
    const int column = tab.grid->findColumn(QStringLiteral("je"));
    QCOMPARE(ParseMoneyText(tab.grid->footerText(column, 0)), figures.received);
}

// Typing in a name box clears the current partner and shows the picker on that tab, matching
// the text literally; a choice sets that tab's partner alone and runs its query.
void TestWlzw::picker()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    Clock::set(Now);
    QVERIFY(fill());
    QVERIFY(TestDb::exec("update ghsxx set ghsmc='O''Brien' where id=2"));
    CurSupplierId = TestShop::Supplier;
    Tfrmghswlzw w;
    w.show();
    lastSevenDays(w);
    auto &sales = w.tabs[0];
    w.PageControl1->setCurrentIndex(1);
    type(sales.partner->lineEdit(), QStringLiteral("O'B"));
    QCOMPARE(CurSupplierId, 0);
    QVERIFY(w.ghsgrid->isVisible());
    QCOMPARE(w.ghsgrid->parentWidget(), sales.partner->parentWidget());
    QCOMPARE(w.ghsgrid->dataSet()->recordCount(), 1);
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("ghswlzw_picker.png"))));
    w.ghsgrid->btnOK->click();
    QVERIFY(!w.ghsgrid->isVisible());
    QCOMPARE(sales.partner->currentData().toInt(), TestShop::SecondSupplier);
    QVERIFY(sales.data->active());
    // The supplier another window left behind is not chosen.
    QCOMPARE(w.Edit1->currentData().toInt(), 0);
    QCOMPARE(w.Edit1->currentText(), QString());

    // "全部供货商" on tab 1: every supplier listed.
    w.PageControl1->setCurrentIndex(0);
    type(w.Edit1->lineEdit(), QStringLiteral("华"));
    QCOMPARE(w.ghsgrid->parentWidget(), w.Edit1->parentWidget());
    w.CheckBox1->click();
    QCOMPARE(w.Edit1->currentText(), QStringLiteral("全部供货商"));
    QCOMPARE(w.ADOQuery1->recordCount(), 2);

    // The customers: after typing in tab 2's box, an empty list's receipt is the tab-1
    // customer's, not nobody's.
    Tfrmkhwlzw k;
    QList<int> opened;
    k.openVoucher = [&](int id) { opened << id; };
    k.show();
    type(k.Edit1->lineEdit(), QStringLiteral("星光"));
    k.ghsgrid->btnOK->click();
    QCOMPARE(k.Edit1->currentData().toInt(), TestShop::Customer);
    QCOMPARE(k.ADOQuery1->recordCount(), 0);
    type(k.tabs[0].partner->lineEdit(), QStringLiteral("散"));
    QCOMPARE(CurCustomerId, 0);
    k.btnAddClick();
    QCOMPARE(opened, QList<int>{TestShop::Customer});
}

// A partner taken from a name box's own list is chosen as in the picker: the tab lists it at
// once, chosen in the drop-down and by the arrow keys alike.
void TestWlzw::partnerFromTheBoxList()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    Clock::set(Now);
    QVERIFY(fill());
    Tfrmghswlzw w;
    w.show();
    w.DateTimePicker1->setDate(QDate(2007, 1, 1));
    w.btnQuery1Click();
    QCOMPARE(w.ADOQuery1->recordCount(), 2);

    QComboBox *box = w.Edit1;
    box->showPopup();
    QAbstractItemView *list = box->view();
    list->setCurrentIndex(list->model()->index(box->findData(TestShop::SecondSupplier), 0));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(box->currentData().toInt(), TestShop::SecondSupplier);
    QCOMPARE(CurSupplierId, TestShop::SecondSupplier);
    QCOMPARE(w.ADOQuery1->recordCount(), 1);
    QCOMPARE(w.ADOQuery1->fieldByName(QStringLiteral("id"))->asString(), QStringLiteral("CJ9"));

    auto &supplied = w.tabs[2];
    w.PageControl1->setCurrentIndex(3);
    supplied.from->setDate(QDate(2007, 1, 1));
    QVERIFY(!supplied.data->active());
    supplied.partner->setFocus();
    supplied.partner->setCurrentIndex(supplied.partner->findData(0));
    QTest::keyClick(supplied.partner, Qt::Key_Down);
    QCOMPARE(supplied.partner->currentData().toInt(), TestShop::Supplier);
    QVERIFY(supplied.data->active());
    QCOMPARE(supplied.data->recordCount(), 1);
    // The tab-1 partner stays.
    QCOMPARE(w.Edit1->currentData().toInt(), TestShop::SecondSupplier);
}

void TestWlzw::registered()
{
    InstallStockWindows();
    QVERIFY(AppServices::hasWindow(WindowNames::ShowSupplierLedger));
    QVERIFY(AppServices::hasWindow(WindowNames::ShowCustomerLedger));
}

QTEST_MAIN(TestWlzw)
#include "tst_wlzw.moc"
