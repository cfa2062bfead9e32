#include "stock/wlzw_sql.h"

#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/text/Currency.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {

void addKinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

// The listed rows as "a|b|c" lines of the named columns, numbers in their shortest form.
QStringList list(const QString &sql, const QVariantMap &params, const QStringList &columns)
{
    QStringList out;
    QSqlQuery q = Db::run(Db::shared(), sql, Db::named(params));
    while (q.next()) {
        QStringList cells;
        for (const QString &c : columns) {
            const QVariant v = q.value(c);
            bool number = false;
            v.toString().toDouble(&number);
            cells << (v.isNull() ? QStringLiteral("-")
                      : number   ? Currency::fromVariant(v).toString()
                                 : v.toString());
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

bool exec(const char *sql) { return TestDb::exec(QString::fromUtf8(sql)); }

} // namespace

class TestWlzwSql : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void supplierList_data() { addKinds(); }
    void supplierList();
    void customerList_data() { addKinds(); }
    void customerList();
    void paymentLists_data() { addKinds(); }
    void paymentLists();
    void receiptsReadSalesWithoutCashRow_data() { addKinds(); }
    void receiptsReadSalesWithoutCashRow();
    void goodsSales_data() { addKinds(); }
    void goodsSales();
    void goodsSalesAtWhatWasCharged_data() { addKinds(); }
    void goodsSalesAtWhatWasCharged();
    void accounts_data() { addKinds(); }
    void accounts();
    void goodsSupplied_data() { addKinds(); }
    void goodsSupplied();
    void balances();
    void paymentChoice_data();
    void paymentChoice();
};

void TestWlzwSql::supplierList()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    // Supplier 1: a bill, one on the end day with handler 0 and a deleted warehouse, one
    // before the period, a return, an untied payment, a tied one and one of 0. Supplier 2: a bill.
    QVERIFY(exec("insert into jhd(id,ghs,jhrq,ck,jbr,czy,yfje,sfje,yhje) values"
                 " ('CJ1',1,'2007-01-02',1,1,'admin',300,100,0),"
                 " ('CJ2',1,'2007-01-05',99,0,'admin',50,0,5),"
                 " ('CJ0',1,'2006-12-20',1,1,'admin',70,0,0),"
                 " ('CJ9',2,'2007-01-03',1,2,'admin',40,0,0)"));
    QVERIFY(exec("insert into thd(id,ghs,thrq,ck,jbr,czy,yfje,sfje,yhje) values"
                 " ('CT1',1,'2007-01-04',1,2,'admin',-20,0,0)"));
    QVERIFY(exec("insert into ghsfk(id,ghs,fkrq,fkfs,jbr,je,fkje,czy,jhid) values"
                 " ('GF1',1,'2007-01-03','现金',1,0,80,'admin',null),"
                 " ('GF2',1,'2007-01-03','现金',1,60,0,'admin','CJ1'),"
                 " ('GF3',1,'2007-01-03','现金',1,0,0,'admin',null),"
                 " ('GF4',1,'2007-01-03','现金',1,0,25,'admin','')"));
    const QStringList columns{"id", "ghsmc", "fkrq", "fkfs", "yfje", "sfje", "yhje", "qkje",
                              "ygmc", "ckmc"};
    QVariantMap params;
    const QString one = SupplierLedgerSql(TestShop::Supplier, QDate(2007, 1, 1),
                                          QDate(2007, 1, 5), &params);
    QCOMPARE(list(one, params, columns),
             (QStringList{"CJ1|华美礼品厂|2007-01-02|进货支付|300|100|0|200|张三|主仓库",
                          "GF1|华美礼品厂|2007-01-03|现金|-80|0|0|-80|张三|",
                          "GF4|华美礼品厂|2007-01-03|现金|-25|0|0|-25|张三|",
                          "CT1|华美礼品厂|2007-01-04|退货返还|-20|0|0|-20|李四|主仓库",
                          "CJ2|华美礼品厂|2007-01-05|进货支付|50|0|5|50||"}));
    const QString all = SupplierLedgerSql(0, QDate(2007, 1, 1), QDate(2007, 1, 5), &params);
    QCOMPARE(params.size(), 6);
    QCOMPARE(list(all, params, {"id", "ghs"}),
             (QStringList{"CJ1|1", "CJ9|2", "GF1|1", "GF4|1", "CT1|1", "CJ2|1"}));
}

void TestWlzwSql::customerList()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    // Customer 2: a sale with a discount, one late on the end day without handler, a return,
    // an untied receipt, one of 0, a tied one. A held till bill (customer 0) and customer 1.
    QVERIFY(exec("insert into lsxsd(id,kh,ck,xsrq,jbr,czy,yfje,sfje,yhje) values"
                 " ('XS1',2,1,'2007-01-02',1,'admin',100,90,10),"
                 " ('XS2',2,1,'2007-01-05 23:00:00',0,'admin',60,0,0),"
                 " ('XS3',0,1,'2007-01-03',1,'admin',30,0,0),"
                 " ('XS4',1,1,'2007-01-03',1,'admin',45,45,0)"));
    QVERIFY(exec("insert into xsthd(id,kh,ck,xsrq,jbr,czy,yfje,sfje,yhje) values"
                 " ('XT1',2,1,'2007-01-04',2,'admin',-15,0,0)"));
    QVERIFY(exec("insert into khfk(id,kh,fkrq,fkfs,jbr,je,fkje,czy,xsid) values"
                 " ('KF1',2,'2007-01-03','现金',1,0,80,'admin',null),"
                 " ('KF2',2,'2007-01-03','现金',1,0,0,'admin',null),"
                 " ('KF3',2,'2007-01-03','现金',1,0,50,'admin','XS1')"));
    const QStringList columns{"id", "khmc", "fkfs", "yfje", "sfje", "yhje", "qkje", "jbr", "ckmc"};
    QVariantMap params;
    const QString one = CustomerLedgerSql(TestShop::Customer, QDate(2007, 1, 1),
                                          QDate(2007, 1, 5), &params);
    QCOMPARE(list(one, params, columns),
             (QStringList{"XS1|星光商贸|商品销售付款|100|90|10|0|张三|主仓库",
                          "KF1|星光商贸|现金|-80|0|0|-80||",
                          "KF2|星光商贸|现金|0|0|0|0||",
                          "XT1|星光商贸|销售退款支出|-15|0|0|-15|李四|主仓库",
                          "XS2|星光商贸|商品销售付款|60|0|0|60||主仓库"}));
    const QString all = CustomerLedgerSql(0, QDate(2007, 1, 1), QDate(2007, 1, 5), &params);
    QCOMPARE(list(all, params, {"id"}),
             (QStringList{"XS1", "KF1", "KF2", "XS4", "XT1", "XS2"}));
}

// Tab 5 of the suppliers and tab 4 of the customers: the payments beside the cash journal,
// the journal rows filtered by the partner's name (a name with "'" is a plain value). The
// journal rows are signed as the bookings store them: a purchase return's refund negative (as
// a payment), a sales return's positive (as a receipt); both lists show a refund as negative.
void TestWlzwSql::paymentLists()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    QVERIFY(exec("update ghsxx set ghsmc='O''Brien' where id=2"));
    QVERIFY(exec("insert into ghsfk(id,ghs,fkrq,fkfs,jbr,je,fkje,czy,jhid) values"
                 " ('GF1',1,'2007-01-03','现金',1,0,80,'admin',null),"
                 " ('GF2',1,'2007-01-03','现金',1,60,0,'admin','CJ1'),"
                 " ('GF3',2,'2007-01-04','现金',0,0,30,'admin',null)"));
    QVERIFY(exec("insert into khfk(id,kh,fkrq,fkfs,jbr,je,fkje,czy,xsid) values"
                 " ('KF1',2,'2007-01-05','现金',1,0,50,'admin',null),"
                 " ('KF2',2,'2007-01-03','现金',1,0,0,'admin',null)"));
    QVERIFY(exec("insert into xjyh(rq,did,dlx,je,jbr,gkmc,kmmc) values"
                 " ('2007-01-02','CJ1','进货单',-100,'张三','华美礼品厂','现金'),"
                 " ('2007-01-04','CT1','采购退货',-20,'李四','O''Brien','现金'),"
                 " ('2007-01-05','XS1','销售单',90,'张三','星光商贸','现金'),"
                 " ('2007-01-05','XT1','商品退货',15,'张三','星光商贸','现金'),"
                 " ('2007-01-05','GF1','付款单付款 ',-80,'张三','华美礼品厂','现金')"));
    QVariantMap params;
    const QString one = SupplierPaymentsSql(TestShop::SecondSupplier, QStringLiteral("O'Brien"),
                                            QDate(2007, 1, 1), QDate(2007, 1, 5), &params);
    QCOMPARE(list(one, params, {"id", "fkfs", "je", "ghsmc", "ygmc"}),
             (QStringList{"CT1|采购退货|-20|O'Brien|李四", "GF3|现金|30|O'Brien|"}));
    const QString all = SupplierPaymentsSql(0, QString(), QDate(2007, 1, 1), QDate(2007, 1, 5),
                                            &params);
    QCOMPARE(list(all, params, {"id", "je"}),
             (QStringList{"CJ1|100", "GF1|80", "GF2|60", "CT1|-20", "GF3|30"}));
    const QString receipts = CustomerReceiptsSql(TestShop::Customer, QStringLiteral("星光商贸"),
                                                 QDate(2007, 1, 1), QDate(2007, 1, 5), &params);
    QCOMPARE(list(receipts, params, {"did", "dlx", "je", "gkmc", "jbr"}),
             (QStringList{"KF1|现金|50|星光商贸|张三", "XS1|销售单|90|星光商贸|张三",
                          "XT1|商品退货|-15|星光商贸|张三"}));
}

// A sales bill with no cash row (one of an earlier version) lists the money it took from the
// bill: its cash (xj) once a receipt has set it, else what it was paid; by the partner's id and
// the bill's date to the end of the end day. A bill with a cash row is listed by that row
// alone; a till bill never from the bill; nothing for a bill that took nothing.
void TestWlzwSql::receiptsReadSalesWithoutCashRow()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    QVERIFY(exec("insert into lsxsd(id,kh,ck,xsrq,jbr,czy,yfje,sfje,yhje,xj,zt) values"
                 " ('XS1',2,1,'2007-01-02',1,'admin',100,90,0,null,null),"
                 " ('XS2',2,1,'2007-01-05 23:00:00',0,'admin',60,60,0,20,''),"
                 " ('XS3',2,1,'2007-01-03',1,'admin',70,70,0,30,null),"
                 " ('XS4',2,1,'2007-01-03',1,'admin',41,41,0,0,null),"
                 " ('XS5',1,1,'2007-01-03',1,'admin',11,11,0,11,'pos'),"
                 " ('XS6',0,1,'2007-01-03',1,'admin',8,8,0,null,'pos'),"
                 " ('XS7',1,1,'2007-01-04',1,'admin',45,45,0,null,null),"
                 " ('XS8',2,1,'2006-12-31',1,'admin',9,9,0,null,null),"
                 " ('XS9',2,1,'2007-01-04',1,'admin',0,0,0,null,null)"));
    QVERIFY(exec("insert into xjyh(rq,did,dlx,je,jbr,gkmc,kmmc) values"
                 " ('2007-01-03','XS3','商品销售',30,'张三','星光商贸','现金'),"
                 " ('2007-01-03','XS5','商品销售',11,'张三','散客','现金')"));
    QVariantMap params;
    const QString one = CustomerReceiptsSql(TestShop::Customer, QStringLiteral("星光商贸"),
                                            QDate(2007, 1, 1), QDate(2007, 1, 5), &params);
    QCOMPARE(list(one, params, {"did", "dlx", "je", "gkmc", "jbr", "bz"}),
             (QStringList{"XS1|商品销售|90|星光商贸|张三|-", "XS3|商品销售|30|星光商贸|张三|-",
                          "XS2|商品销售|20|星光商贸||-"}));
    const QString all = CustomerReceiptsSql(0, QString(), QDate(2007, 1, 1), QDate(2007, 1, 5),
                                            &params);
    QCOMPARE(list(all, params, {"did", "je"}),
             (QStringList{"XS1|90", "XS3|30", "XS5|11", "XS7|45", "XS2|20"}));
}

// Net sales per item over all customers to the end of the end day; a partner only narrows the
// items, each listed once however many lines of it the partner has.
void TestWlzwSql::goodsSales()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    // Supplier 1 supplied the music box on three bills, supplier 2 the bear.
    QVERIFY(exec("insert into jhd(id,ghs,jhrq,ck,jbr,czy,yfje,sfje,yhje) values"
                 " ('CJ1',1,'2006-01-02',1,1,'admin',0,0,0),('CJ2',1,'2006-01-03',1,1,'admin',0,0,0),"
                 " ('CJ3',1,'2006-01-04',1,1,'admin',0,0,0),('CJ4',2,'2006-01-04',1,1,'admin',0,0,0)"));
    QVERIFY(exec("insert into jhsp(jhid,spid,dj,sl,zje) values ('CJ1','0101001',20,1,20),"
                 " ('CJ2','0101001',20,1,20),('CJ3','0101001',20,1,20),('CJ4','0201001',30,1,30)"));
    // Customer 2 bought the box, customer 1 the box and the bear; customer 1 returned a box;
    // a sale late on the end day counts, one the day after does not.
    QVERIFY(exec("insert into lsxsd(id,kh,ck,xsrq,jbr,czy,yfje,sfje,yhje) values"
                 " ('XS1',2,1,'2007-01-02',1,'admin',0,0,0),"
                 " ('XS2',1,1,'2007-01-05 18:30:00',1,'admin',0,0,0),"
                 " ('XS3',1,1,'2007-01-06',1,'admin',0,0,0)"));
    QVERIFY(exec("insert into lsxssp(xsid,spid,dj,sl,zje) values ('XS1','0101001',35,2,70),"
                 " ('XS2','0101001',35,1,35),('XS2','0201001',58,1,58),('XS3','0201001',58,4,232)"));
    QVERIFY(exec("insert into xsthd(id,kh,ck,xsrq,jbr,czy,yfje,sfje,yhje) values"
                 " ('XT1',1,1,'2007-01-03',1,'admin',0,0,0)"));
    QVERIFY(exec("insert into xsthsp(xsid,spid,sl,dj,zje) values ('XT1','0101001',1,35,35)"));
    const QStringList columns{"spmc", "newsl", "newzje", "kc"};
    const QDate from(2007, 1, 1), to(2007, 1, 5);
    QVariantMap params;
    QCOMPARE(list(SupplierGoodsSalesSql(0, from, to, &params), params, columns),
             (QStringList{"音乐盒|2|70|10", "泰迪熊|1|58|5"}));
    QCOMPARE(list(SupplierGoodsSalesSql(TestShop::Supplier, from, to, &params), params, columns),
             (QStringList{"音乐盒|2|70|10"}));
    QCOMPARE(list(CustomerGoodsSql(TestShop::Customer, from, to, &params), params, columns),
             (QStringList{"音乐盒|2|70|10"}));
    QCOMPARE(list(CustomerGoodsSql(TestShop::WalkInCustomer, from, to, &params), params,
                  {"spmc"}),
             (QStringList{"音乐盒", "泰迪熊"}));
}

// A till line keeps its list-price amount in zje and what was charged in zhje; a sales-entry
// line (or one from before zhje was kept) has zje alone. Both goods tabs sum what was charged.
void TestWlzwSql::goodsSalesAtWhatWasCharged()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    QVERIFY(exec("insert into jhd(id,ghs,jhrq,ck,jbr,czy,yfje,sfje,yhje) values"
                 " ('CJ1',1,'2006-01-02',1,1,'admin',0,0,0)"));
    QVERIFY(exec("insert into jhsp(jhid,spid,dj,sl,zje) values ('CJ1','0101001',20,5,100)"));
    QVERIFY(exec("insert into lsxsd(id,kh,ck,xsrq,jbr,czy,yfje,sfje,yhje) values"
                 " ('XS1',2,1,'2007-01-02',1,'pos',68,68,0),"
                 " ('XS2',2,1,'2007-01-03',1,'admin',35,35,0)"));
    QVERIFY(exec("insert into lsxssp(xsid,spid,dj,sl,zje,dzl,zhje) values"
                 " ('XS1','0101001',35,2,70,0.97,68),('XS2','0101001',35,1,35,1,null)"));
    QVERIFY(exec("insert into xsthd(id,kh,ck,xsrq,jbr,czy,yfje,sfje,yhje) values"
                 " ('XT1',2,1,'2007-01-04',1,'pos',-34,-34,0)"));
    QVERIFY(exec("insert into xsthsp(xsid,spid,sl,dj,zje,dzl,zhje) values"
                 " ('XT1','0101001',1,35,35,0.97,34)"));
    const QDate from(2007, 1, 1), to(2007, 1, 5);
    QVariantMap params;
    const QStringList charged{"音乐盒|2|69"};
    QCOMPARE(list(SupplierGoodsSalesSql(TestShop::Supplier, from, to, &params), params,
                  {"spmc", "newsl", "newzje"}),
             charged);
    QCOMPARE(list(CustomerGoodsSql(TestShop::Customer, from, to, &params), params,
                  {"spmc", "newsl", "newzje"}),
             charged);
}

// One row per partner with purchases (sales) in the period; returns of the period beside it,
// 0 when there are none, also when the partner's only returns lie outside the period.
void TestWlzwSql::accounts()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    QVERIFY(exec("insert into jhd(id,ghs,jhrq,ck,jbr,czy,yfje,sfje,yhje) values"
                 " ('CJ1',1,'2007-01-02',1,1,'admin',300,100,0),"
                 " ('CJ2',1,'2007-01-05',1,1,'admin',50,50,0),"
                 " ('CJ3',2,'2007-01-03',1,1,'admin',40,0,0),"
                 " ('CJ0',2,'2006-12-03',1,1,'admin',999,0,0)"));
    QVERIFY(exec("insert into thd(id,ghs,thrq,ck,jbr,czy,yfje,sfje,yhje) values"
                 " ('CT1',1,'2007-01-04',1,1,'admin',-20,-5,0),"
                 " ('CT2',2,'2006-12-04',1,1,'admin',-10,0,0),"
                 " ('CT3',2,null,1,1,'admin',-10,0,0)"));
    QVariantMap params;
    const QDate from(2007, 1, 1), to(2007, 1, 5);
    QCOMPARE(list(SupplierAccountsSql(from, to, &params), params, {"ghsmc", "进货金额", "付款金额"}),
             (QStringList{"华美礼品厂|330|145", "远东工艺品公司|40|0"}));

    QVERIFY(exec("insert into lsxsd(id,kh,ck,xsrq,jbr,czy,yfje,sfje,yhje) values"
                 " ('XS1',2,1,'2007-01-02',1,'admin',100,90,10),"
                 " ('XS2',2,1,'2007-01-05 18:30:00',1,'admin',60,0,0),"
                 " ('XS3',1,1,'2007-01-03',1,'admin',45,45,0),"
                 " ('XS4',0,1,'2007-01-03',1,'admin',30,0,0)"));
    QVERIFY(exec("insert into xsthd(id,kh,ck,xsrq,jbr,czy,yfje,sfje,yhje) values"
                 " ('XT1',2,1,'2007-01-04',1,'admin',-15,0,0),"
                 " ('XT2',1,1,'2006-12-04',1,'admin',-5,0,0)"));
    const QStringList columns{"khmc", "消费", "付款", "欠款", "退款", "应支付"};
    QCOMPARE(list(CustomerAccountsSql(0, from, to, &params), params, columns),
             (QStringList{"散客|45|45|0|0|45", "星光商贸|160|90|70|-15|145"}));
    QCOMPARE(list(CustomerAccountsSql(TestShop::Customer, from, to, &params), params, {"khmc"}),
             (QStringList{"星光商贸"}));
}

void TestWlzwSql::goodsSupplied()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    QVERIFY(exec("insert into jhd(id,ghs,jhrq,ck,jbr,czy,yfje,sfje,yhje) values"
                 " ('CJ1',1,'2007-01-05',99,1,'admin',0,0,0),"
                 " ('CJ2',2,'2007-01-03',1,1,'admin',0,0,0),"
                 " ('CJ0',1,'2006-12-03',1,1,'admin',0,0,0)"));
    QVERIFY(exec("insert into jhsp(jhid,spid,dj,sl,zje) values ('CJ1','0101001',20,3,60),"
                 " ('CJ2','0201001',30,1,30),('CJ0','0201001',30,1,30)"));
    QVERIFY(exec("insert into thd(id,ghs,thrq,ck,jbr,czy,yfje,sfje,yhje) values"
                 " ('CT1',1,'2007-01-04',1,1,'admin',-20,0,0)"));
    QVERIFY(exec("insert into thsp(thid,spid,dj,sl,zje) values ('CT1','0101001',20,1,20)"));
    QVariantMap params;
    const QDate from(2007, 1, 1), to(2007, 1, 5);
    const QStringList columns{"jhid", "spmc", "sl", "je", "ckmc"};
    QCOMPARE(list(SupplierGoodsSuppliedSql(0, from, to, &params), params, columns),
             (QStringList{"CJ2|泰迪熊|1|30|主仓库", "CJ1|音乐盒|3|60|"}));
    QCOMPARE(list(SupplierGoodsSuppliedSql(TestShop::Supplier, from, to, &params), params,
                  {"jhid"}),
             (QStringList{"CJ1"}));
}

void TestWlzwSql::balances()
{
    const struct {
        int raw;       // ten-thousandths
        const char *supplier, *customer;
    } cases[] = {
        {0, "(我方欠款金额0.00元)", "(客户欠款:0.00元)"},
        {-2500000, "(我方预支:250元)", "(客户预存:250元)"},
        {12345000, "(我方欠款:1234.5元)", "(客户欠款:1234.5元)"},
        {-800000, "(我方预支:80元)", "(客户预存:80元)"},
        {955000, "(我方欠款:95.5元)", "(客户欠款:95.5元)"},
    };
    for (const auto &c : cases) {
        const Currency owed = Currency::fromRaw(c.raw);
        QCOMPARE(SupplierLedgerBalance(owed).text, QString::fromUtf8(c.supplier));
        QCOMPARE(CustomerLedgerBalance(owed).text, QString::fromUtf8(c.customer));
        QVERIFY(SupplierLedgerBalance(owed).red);
    }
}

void TestWlzwSql::paymentChoice_data()
{
    QTest::addColumn<bool>("supplier");
    QTest::addColumn<int>("rows");        // how many of the listed rows below
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("partner");     // the tab's partner
    QTest::addColumn<QString>("expected");  // refusal, or partner|all|amount|bill
    // Listed: CJ1 (1, owes 200), GF1 (1, −80), CJ2 (2, 0), CT1 (2, −20), CJ3 (2, 50) for
    // suppliers; the customer rows are the same with X numbers.
    QTest::newRow("supplier empty list") << true << 0 << -1 << 1 << "1|all|0|";
    QTest::newRow("supplier none chosen") << true << 0 << -1 << 0 << "请先选择供货商";
    QTest::newRow("supplier owing bill") << true << 5 << 0 << 1 << "1|one|200|CJ1";
    QTest::newRow("supplier payment row") << true << 5 << 1 << 1 << "1|all|120|GF1";
    QTest::newRow("supplier bill owing 0: its own total") << true << 5 << 2 << 1 << "2|all|30|CJ2";
    QTest::newRow("supplier negative return") << true << 5 << 3 << 1 << "2|one|-20|CT1";
    QTest::newRow("customer all listed, none chosen") << false << 0 << -1 << 0
                                                      << "请先选择具体客户";
    QTest::newRow("customer owing sale") << false << 5 << 4 << 2 << "2|one|50|XS3";
    QTest::newRow("customer receipt row") << false << 5 << 1 << 2 << "1|all|120|KF1";
}

void TestWlzwSql::paymentChoice()
{
    QFETCH(bool, supplier);
    QFETCH(int, rows);
    QFETCH(int, current);
    QFETCH(int, partner);
    QFETCH(QString, expected);
    const QString bill = supplier ? QStringLiteral("C") : QStringLiteral("X");
    const QString paid = supplier ? QStringLiteral("GF1") : QStringLiteral("KF1");
    const QList<LedgerRow> all{{bill + "J1", 1, "甲", Currency(200)},
                               {paid, 1, "甲", Currency(-80)},
                               {bill + "J2", 2, "乙", Currency()},
                               {bill + "T1", 2, "乙", Currency(-20)},
                               {bill + "J3", 2, "乙", Currency(50)}};
    QList<LedgerRow> listed = all.mid(0, rows);
    if (!supplier)
        for (LedgerRow &r : listed)
            r.id.replace(QStringLiteral("XJ"), QStringLiteral("XS"));
    const LedgerPaymentChoice c =
        ChooseLedgerPayment(supplier ? PaymentSide::Supplier : PaymentSide::Customer, listed,
                            current, partner, partner ? QStringLiteral("甲") : QString());
    const QString got = !c.refusal.isEmpty()
                            ? c.refusal
                            : QStringLiteral("%1|%2|%3|%4").arg(c.partnerId)
                                  .arg(c.allBills ? "all" : "one", c.amount.toString(), c.billNo);
    QCOMPARE(got, expected);
}

QTEST_GUILESS_MAIN(TestWlzwSql)
#include "tst_wlzwsql.moc"
