/*
 * Checks the shop's business figures, salesperson list, sales statistics, sales ranking and stock
 * alarm by running them on a small shop database and comparing the outcome with fixed text. Each
 * test makes a TestEnv, opens the shop in it, fills it through a fixture or its own SQL, and only
 * then asks for results. Most functions under test just build SQL, and some also fill a map of
 * parameters; rows() runs the statement and turns each record into one string with | between the
 * columns. Comparing strings therefore checks values, column order and row order together. Tests
 * with a data slot run once for SQLite and once for PostgreSQL, so both must give the same text.
 */
#include "stock/ShopStats.h"

#include "shop/xs_booking.h"
#include "shop/xsth_booking.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "BillQueryFixture.h"
#include "StatsFixture.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace StatsFixture;

namespace {

// The sheet's figures block by block, as the sheet shows them.
QString sheet(const BusinessFigures &f)
{
    // These two short helpers keep the list below readable: counts become plain digits, money
    // becomes yuan text such as 1,400.00元.
    auto n = [](qint64 v) { return QString::number(v); };
    auto m = [](Currency v) { return v.toYuanText(); };
    // The order of these blocks is the order of the expected strings in analysis(), so a block
    // added or moved here changes every string there. A missing stock quantity prints as "-",
    // which keeps it apart from a stock of 0.
    return QStringList{
        n(f.purchaseBills) + "/" + n(f.purchaseQty) + "/" + m(f.purchaseAmount),
        n(f.purchaseReturnBills) + "/" + n(f.purchaseReturnQty) + "/" + m(f.purchaseReturnAmount),
        n(f.purchaseQtyDiff) + "/" + m(f.purchaseAmountDiff),
        n(f.salesBills) + "/" + n(f.salesQty) + "/" + m(f.salesAmount),
        n(f.salesReturnBills) + "/" + n(f.salesReturnQty) + "/" + m(f.salesReturnAmount),
        n(f.salesQtyDiff) + "/" + m(f.salesAmountDiff),
        n(f.lossBills) + "/" + n(f.lossQty) + "/" + m(f.lossAmount),
        n(f.overflowBills) + "/" + n(f.overflowQty) + "/" + m(f.overflowAmount),
        m(f.payable) + "/" + m(f.paid),
        m(f.receivable) + "/" + m(f.received),
        (f.stockQty ? n(*f.stockQty) : QStringLiteral("-")) + "/" + m(f.stockValue),
    }.join(QStringLiteral(" | "));
}

// Shared by the data slots: Qt Test runs a test once per row added here, and the test reads its
// row with QFETCH. The column name must stay "kind" and its type QString, or those fetches fail.
void addKinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

} // namespace

// Qt Test finds the private slots by name and runs each _data slot before the test it belongs to.
// The two tests without one, analysisStopsAtFailure and salespersonPrint, open SQLite themselves.
class TestShopStats : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void analysis_data() { addKinds(); }
    void analysis();
    void analysisStopsAtFailure();
    void salesperson_data() { addKinds(); }
    void salesperson();
    void salespersonPrint();
    void statistics_data() { addKinds(); }
    void statistics();
    void ranking_data() { addKinds(); }
    void ranking();
    void returnsTakeBackProfit_data() { addKinds(); }
    void returnsTakeBackProfit();
    void alarm_data() { addKinds(); }
    void alarm();
};

// Runs the analysis for several periods and warehouses over one set of bills, where warehouse 0
// stands for all of them. The blocks can be checked against each other: in the first case
// purchases of 15 pieces for 1,500.00 less returns of 2 for 100.00 leave 13 for 1,400.00, which is
// also the payable amount. The stock of warehouses 1 and 2, 15 and 3 pieces, adds up to the 18
// shown for all.
void TestShopStats::analysis()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    QVERIFY(analysisBills());
    const struct {
        const char *name;
        QDate from, to;
        int warehouse;
        QString expected;
    } cases[] = {
        // The till sale of the last day is counted with its time; 0.10, 0.20 and 0.70 make
        // one yuan; a return's money shows without its sign.
        {"all warehouses", QDate(2007, 1, 1), Today, 0,
         "2/15/1,500.00元 | 1/2/100.00元 | 13/1,400.00元 | 3/6/1.00元 | 1/1/0.10元 | 5/0.90元"
         " | 1/2/40.00元 | 1/1/20.00元 | 1,400.00元/700.00元 | 0.90元/0.70元 | 18/590.00元"},
        {"purchases of 500 with a return of 100", QDate(2007, 1, 1), Today, 1,
         "1/10/500.00元 | 1/2/100.00元 | 8/400.00元 | 2/3/0.30元 | 1/1/0.10元 | 2/0.20元"
         " | 1/2/40.00元 | 0/0/0.00元 | 400.00元/200.00元 | 0.20元/0.00元 | 15/350.00元"},
        {"purchases of 1,000 without returns", Today, Today, 2,
         "1/5/1,000.00元 | 0/0/0.00元 | 5/1,000.00元 | 0/0/0.00元 | 0/0/0.00元 | 0/0.00元"
         " | 0/0/0.00元 | 1/1/20.00元 | 1,000.00元/500.00元 | 0.00元/0.00元 | 3/240.00元"},
        {"empty period, a warehouse without stock", QDate(2008, 1, 1), QDate(2008, 1, 31), 3,
         "0/0/0.00元 | 0/0/0.00元 | 0/0.00元 | 0/0/0.00元 | 0/0/0.00元 | 0/0.00元"
         " | 0/0/0.00元 | 0/0/0.00元 | 0.00元/0.00元 | 0.00元/0.00元 | -/0.00元"},
    };
    for (const auto &c : cases) {
        // A new object for each case, because figures left from the case before could hide one
        // that was not filled in.
        BusinessFigures f;
        RunBusinessAnalysis(c.from, c.to, c.warehouse, &f);
        QVERIFY2(sheet(f) == c.expected, qPrintable(QLatin1String(c.name) + "\n" + sheet(f)));
    }
}

// A failing statement stops the run there: what came before is new, what comes after is old.
void TestShopStats::analysisStopsAtFailure()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    QVERIFY(analysisBills());
    BusinessFigures f;
    // Marker values that the fixture's bills do not produce. If they are still there after the
    // exception, the steps behind the failing one did not write to the struct.
    f.lossBills = 7;
    f.payable = Currency(9);
    // The table goes only after the fixture has written its bills. Without it the loss step fails,
    // while the purchase and sales steps before it have already stored their results.
    QVERIFY(exec("drop table bsd"));
    QVERIFY_THROWS_EXCEPTION(DbError, RunBusinessAnalysis(QDate(2007, 1, 1), Today, 0, &f));
    QCOMPARE(f.purchaseBills, 2);
    QCOMPARE(f.salesAmountDiff, Currency::fromString("0.9"));
    QCOMPARE(f.lossBills, 7);
    QCOMPARE(f.payable, Currency(9));
}

// Lists the documents of a period, for one handler or, with handler 0, for all. Sales, returns and
// customer payments come back in one list, and the amounts of returns are positive there.
void TestShopStats::salesperson()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    QVERIFY(BillQueryFixture::sales());
    // A third employee named as the first; a receipt of each; a customer's opening row
    // (handler 0) stays out.
    QVERIFY(exec("insert into ygxx(ygmc) values ('张三')"));
    // Moves the sale of 4 January to employee 3, who shares the name 张三 with employee 1. The last
    // case then finds this bill alone, which shows that the filter goes by the employee's id and
    // not by the name.
    QVERIFY(exec("update lsxsd set jbr=3 where id='XS20070104001'"));
    QVERIFY(exec("insert into khfk(id,kh,fkrq,jbr,bz,je,fkje,czy) values"
                 " ('SK20070105001',2,'2007-01-05',2,'还款',80,80,'admin'),"
                 " ('SK20070101001',2,'2007-01-01',0,'期初',50,50,'admin')"));
    // An expected row holds these columns in this order. In the SK row the empty third field is
    // the warehouse name, as a payment has none; a bill without a customer id ends in "-".
    const QStringList columns = {"id", "ygmc", "ckmc", "#yfje", "#sfje", "khmc", "#khid"};
    const struct {
        const char *name;
        QDate from;
        int handler;
        QStringList expected;
    } cases[] = {
        {"today, all: the member's till sale without handler, no held bill", Today, 0,
         {"SK20070105001|李四||0|80|星光商贸|2",
          "XS20070105001|张三|主仓库|120|100|星光商贸|2",
          "XS20070105002||主仓库|35|35|王五|-",
          "XT20070105001|张三|主仓库|30|30|星光商贸|2",
          "XT20070105002|张三|分店仓库|35|35|王五|-"}},
        {"one handler", Today, 2, {"SK20070105001|李四||0|80|星光商贸|2"}},
        {"the second of two of one name", QDate(2007, 1, 1), 3,
         {"XS20070104001|张三|主仓库|58|58|散客|1"}},
    };
    for (const auto &c : cases) {
        QVariantMap params;
        // The call returns the statement and fills the map with the values it needs, so the two
        // must be used as a pair from the same call.
        const QString sql = SalespersonSalesSql(c.from, Today, c.handler, &params);
        const QStringList got = rows(sql, params, columns);
        QVERIFY2(got == c.expected, qPrintable(QLatin1String(c.name) + "\n" + got.join('\n')));
    }
    // A return's lines from its own table.
    QCOMPARE(rows(SalespersonLinesSql("XT20070105001"), {{"dh", "XT20070105001"}},
                  {"spid", "spmc", "#sl", "#zje"}),
             QStringList{"0201001|泰迪熊|1|30"});
}

// The preview's variables: absolute amounts, the debt by the customer's id, none for 散客.
void TestShopStats::salespersonPrint()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    QVERIFY(BillQueryFixture::sales());
    // Gives customer 2 the name of the customer added next, who gets id 3. With two rows of one
    // name, only the id can pick the right phone number and address. The blanks around the phone
    // number are there to show that they are trimmed in the output.
    QVERIFY(exec("update khxx set khmc='散客' where id=2"));
    QVERIFY(exec("insert into khxx(khmc,lxdh,lxdz) values ('散客',' 020-1 ','天河路1号')"));
    QVERIFY(exec("insert into lsxsd(id,kh,ck,xsrq,jbr,czy,yfje,sfje,yhje) values"
                 " ('XS20070103001',3,1,'2007-01-03',1,'admin',200,50,0)"));
    // The template follows from the prefix of the bill number, in small letters too. A payment
    // (SK) has no template, which is an empty optional and not an empty name.
    QCOMPARE(SalespersonTemplate("xs20070105001"), std::optional<QString>("xsdd.rmf"));
    QCOMPARE(SalespersonTemplate("XT20070105001"), std::optional<QString>("xstd.rmf"));
    QCOMPARE(SalespersonTemplate("SK20070105001"), std::nullopt);

    // Keeps the variables in the order of the job, so the comparisons below also fix that order.
    auto variables = [](const BillPrintJob &job) {
        QStringList out;
        for (const auto &[name, value] : job.variables)
            out << name + "=" + value;
        return out.join(QLatin1Char(';'));
    };
    // A return carries negative amounts in its row: -30 and -25 must print as 30 and 25. With no
    // customer id there is no contact data, and the debt is printed as 0.
    SalespersonBillRow ret{"XT20070105001", "主仓库", Today, Currency(-30), Currency(-25),
                           "张三", "admin", "王五", std::nullopt};
    BillPrintJob job = SalespersonPrintJob(ret, nullptr);
    QCOMPARE(job.templateName, QStringLiteral("xstd.rmf"));
    QCOMPARE(job.company, CompanyVariables::None);
    QVERIFY(!job.state);
    QCOMPARE(job.missing, MissingTemplateMessage::RelativeName);
    QCOMPARE(variables(job), QStringLiteral("ck=主仓库;rq=2007-01-05;dh=XT20070105001;"
                                            "yfje=应付:30元，实付:25元，总欠款:0元。;sfje=25;"
                                            "jbr=张三;czy=admin;lxdh=;lxdz=;khmc=王五"));
    // Two customers named 散客: no debt; the contact lines of the bill's own one.
    SalespersonBillRow sale{"XS20070103001", "主仓库", QDate(2007, 1, 3), Currency(200),
                            Currency(50), "张三", "admin", "散客", 3};
    // The bill leaves 200 - 50 = 150 open, yet the text has no 总欠款 part because the customer is
    // named 散客.
    QCOMPARE(variables(SalespersonPrintJob(sale, nullptr)),
             QStringLiteral("ck=主仓库;rq=2007-01-03;dh=XS20070103001;yfje=应付:200元，实付:50元。;"
                            "sfje=50;jbr=张三;czy=admin;lxdh=020-1;lxdz=天河路1号;khmc=散客"));
    // A named customer: the whole debt of its own row.
    QVERIFY(exec("update khxx set khmc='星光商贸' where id=3"));
    // The name has to change in the row as well as in the table, since the job gets the row as it
    // was filled here. Now the debt appears: 200 due less 50 paid on this customer's one bill is
    // 150.
    sale.customerName = QStringLiteral("星光商贸");
    QVERIFY2(variables(SalespersonPrintJob(sale, nullptr)).contains("总欠款:150元。"),
             qPrintable(variables(SalespersonPrintJob(sale, nullptr))));
}

void TestShopStats::statistics()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    QVERIFY(journal());
    const QStringList columns = {"djh", "spid", "ggxh", "ys", "#dj", "#cbdj", "#sl", "#zje",
                                 "#lr", "#mll", "ygmc"};
    QVariantMap params;
    QCOMPARE(rows(GoodsSalesStatsSql(Today, Today, QString(), &params), params, columns),
             QStringList({"XS20070105001|0101001|八音|红|50|35|2|100|30|30|张三",
                          "XS20070105002|0201001|30厘米|棕|58|30|2|116|56|48.2759|李四",
                          "XS20070105003|0301001||白|0|80|1|0|-80|0|李四",
                          "XT20070105001|0101001|八音|红|50|35|-2|-100|-30|30|张三"}));
    // The text may match the initials, in either case, or a part of the name. Text made only of
    // blanks means no filter, while % is an ordinary character and so finds nothing.
    const struct {
        const char *text;
        QStringList expected;
    } filters[] = {
        {"tdx", {"XS20070105002"}},
        {"泰迪", {"XS20070105002"}},
        {" 迪熊", {}},               // blanks kept
        {"   ", {"XS20070105001", "XS20070105002", "XS20070105003", "XT20070105001"}},
        {"%", {}},
    };
    for (const auto &f : filters) {
        const QStringList got =
            rows(GoodsSalesStatsSql(Today, Today, QString::fromUtf8(f.text), &params), params,
                 {"djh"});
        QVERIFY2(got == f.expected, qPrintable(QString::fromUtf8(f.text) + ": " + got.join(',')));
    }
    QCOMPARE(rows(GoodsSalesStatsSql(QDate(2007, 1, 4), Today, "TDX", &params), params, {"djh"}),
             QStringList({"XS20070104001", "XS20070105002"}));
}

// Checks the totals per item. The bear's 2 pieces for 116 give an average price of 58; the music
// box was sold and returned in equal number, so its average and margin are 0 instead of a division
// by zero.
void TestShopStats::ranking()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    QVERIFY(journal());
    const QStringList columns = {"spid", "spmc", "dw", "ggxh", "ys", "#kc", "#zsl", "#xsjj",
                                 "#xse", "#zlr", "#mll"};
    QVariantMap params;
    // Fully returned: all 0; the necklace (no stock row) and the vanished item stay out.
    QCOMPARE(rows(GoodsSalesRankingSql(Today, Today, QString(), &params), params, columns),
             QStringList({"0101001|音乐盒|个|八音|红|10|0|0|0|0|0",
                          "0201001|泰迪熊|只|30厘米|棕|5|2|58|116|56|48.2759"}));
    // Starting a day earlier adds one more bear at 58: 2 + 1 = 3 pieces and 116 + 58 = 174.
    QCOMPARE(rows(GoodsSalesRankingSql(QDate(2007, 1, 4), Today, QString(), &params), params,
                  {"spid", "#zsl", "#xse"}),
             QStringList({"0101001|0|0", "0201001|3|174"}));
    const struct {
        const char *text;
        QStringList expected;
    } filters[] = {
        {"td", {"0201001"}},
        {"泰迪", {}},                // the initials only
        {" TD", {}},                 // blanks kept
        {"  ", {"0101001", "0201001"}},
        {"_", {}},
    };
    for (const auto &f : filters) {
        const QStringList got =
            rows(GoodsSalesRankingSql(Today, Today, QString::fromUtf8(f.text), &params), params,
                 {"spid"});
        QVERIFY2(got == f.expected, qPrintable(QString::fromUtf8(f.text) + ": " + got.join(',')));
    }
}

// A customer buys 4 music boxes at 9.50 and, the next day, 2 at 10.00, all at cost 6.00, and
// brings the 2 back after the cost has moved to 7.00. The return takes back the 8.00 those two
// made: the goods made 14.00 on 38.00 (36.84 %), not 22.00 (57.89 %). The second sale is
// booked by another user's connection.
void TestShopStats::returnsTakeBackProfit()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    // The second connection opens the target of the shared one, so both work on the same database.
    // The shop must be open before this, or there is no target to copy.
    Db::Connection &other = Db::second();
    QString openError;
    QVERIFY2(other.open(Db::shared().target(), &openError), qPrintable(openError));
    // Closes the second connection even when a failed check leaves the test early. It is declared
    // after env and is therefore destroyed first, before the test environment goes away.
    struct Closer {
        ~Closer() { Db::second().close(); }
    } closer;
    QVERIFY(TestDb::exec("update kc set cbj=6 where spid=?", {TestShop::MusicBox}));
    // Fills the part that sales and returns have in common. Paid equals due, so no bill here
    // leaves a debt.
    auto header = [](const QString &no, const QDate &day, const char *due) {
        CustomerBill b;
        b.billNo = no;
        b.date = day;
        b.warehouseId = TestShop::MainWarehouse;
        b.warehouseName = QStringLiteral("主仓库");
        b.customerId = TestShop::Customer;
        b.customerName = QStringLiteral("星光商贸");
        b.handlerId = TestShop::Employee;
        b.handlerName = QStringLiteral("张三");
        b.operatorName = QStringLiteral("admin");
        b.due = Currency::fromString(QString::fromLatin1(due));
        b.paid = b.due;
        return b;
    };
    const struct {
        const char *no;
        QDate day;
        int quantity;
        const char *price, *due;
    } sales[] = {{"XS070104010001", QDate(2007, 1, 4), 4, "9.5", "38"},
                 {"XS070105010001", Today, 2, "10", "20"}};
    for (const auto &sale : sales) {
        // Line and bill of one sale must go through the same connection; today's sale uses the
        // second one.
        Db::Connection &c = sale.day == Today ? other : Db::shared();
        const QString no = QString::fromLatin1(sale.no);
        const QDateTime at(sale.day, QTime(10, 0));
        QVERIFY(WriteSalesLine(no, true, TestShop::MusicBox, sale.quantity,
                               Currency::fromString(QString::fromLatin1(sale.price)), Currency(1),
                               at, c)
                    .ok);
        SalesBill b;
        // Assigns only the CustomerBill part of the sale; the members SalesBill adds keep their
        // initial values.
        static_cast<CustomerBill &>(b) = header(no, sale.day, sale.due);
        const SalesBooking r = BookSalesBill(b, c);
        QVERIFY2(r.ok, qPrintable(r.error));
    }
    // The cost has to change after both sales and before the return. Only then can the result tell
    // the cost kept with the sale, 6, from the current one, 7.
    QVERIFY(TestDb::exec("update kc set cbj=7 where spid=?", {TestShop::MusicBox}));
    const QString back = QStringLiteral("XT070105010001");
    QVERIFY(WriteSalesReturnLine(back, true, TestShop::MusicBox, 2, Currency(10),
                                 QDateTime(Today, QTime(11, 0)))
                .ok);
    const BillBooking r = BookSalesReturn(header(back, Today, "20"));
    QVERIFY2(r.ok, qPrintable(r.error));

    QVariantMap params;
    // The return is entered with quantity 2 and listed as -2. Its cost is 6, so it takes back 20 -
    // 12 = 8; at a cost of 7 it would take back only 6.
    QCOMPARE(rows(GoodsSalesStatsSql(QDate(2007, 1, 4), Today, QString(), &params), params,
                  {"djh", "#dj", "#cbdj", "#sl", "#zje", "#lr", "#mll"}),
             QStringList({"XS070104010001|9.5|6|4|38|14|36.8421",
                          "XS070105010001|10|6|2|20|8|40",
                          "XT070105010001|10|6|-2|-20|-8|40"}));
    // The three documents add up to 4 + 2 - 2 = 4 pieces, 38 + 20 - 20 = 38 in sales and 14 + 8 -
    // 8 = 14 in profit.
    QCOMPARE(rows(GoodsSalesRankingSql(QDate(2007, 1, 4), Today, QString(), &params), params,
                  {"spid", "#zsl", "#xse", "#zlr", "#mll"}),
             QStringList({"0101001|4|38|14|36.8421"}));
}

// With true the statement lists only goods whose stock is below their minimum; with false it lists
// all goods, including those with no stock or minimum recorded.
void TestShopStats::alarm()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    // 音乐盒 10 over 2; 泰迪熊 at its minimum, then below; 贺卡 without stock, 水晶项链 without
    // a minimum.
    QVERIFY(exec("update spxx set zdkc=10, kc=10 where id='0201001'"));
    // A null on either side, here the minimum and in the next statement the stock, keeps the item
    // out of the alarm list.
    QVERIFY(exec("update spxx set zdkc=null, kc=0 where id='0301001'"));
    QVERIFY(exec("update spxx set zdkc=1, kc=null where id='0101002'"));
    const QStringList columns = {"id", "#zdkc", "#kc"};
    QCOMPARE(rows(StockAlarmSql(true), {}, columns), QStringList());
    QVERIFY(exec("update spxx set kc=9 where id='0201001'"));
    QCOMPARE(rows(StockAlarmSql(true), {}, columns), QStringList{"0201001|10|9"});
    QCOMPARE(rows(StockAlarmSql(false), {}, {"id"}),
             QStringList({"0101001", "0101002", "0201001", "0301001"}));
}

// Runs the tests without a GUI application object, which is enough because nothing here creates a
// widget.
QTEST_GUILESS_MAIN(TestShopStats)
#include "tst_shopstats.moc"
