#include "stock/wlzw.h"

#include "core/AppServices.h"
#include "core/WindowNames.h"
#include "platform/db/DataSet.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "shop/Globalsjxc.h"
#include "stock/QuickPeriodGroup.h"
#include "stock/StockWindows.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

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

} // namespace

class TestWlzw : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void supplierLedger();
    void customerReceiptRefusedForAll();
    void registered();
};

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
    QCOMPARE(w.DateTimePicker1->date(), QDate(2006, 12, 29));
    QCOMPARE(w.Edit1->currentText(), QStringLiteral("全部供货商"));
    w.show();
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
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("khwlzw_tab1.png"))));
}

void TestWlzw::registered()
{
    InstallStockWindows();
    QVERIFY(AppServices::hasWindow(WindowNames::ShowSupplierLedger));
    QVERIFY(AppServices::hasWindow(WindowNames::ShowCustomerLedger));
}

QTEST_MAIN(TestWlzw)
#include "tst_wlzw.moc"
