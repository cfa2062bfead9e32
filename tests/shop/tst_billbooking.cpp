/*
 * Checks on sqlite and postgres that a refused booking reports its reason and leaves the database
 * as it was, and that stock may reach 2147483647 but not pass it. Each test opens its shop, sets
 * the shared BillDate, enters the goods lines (opening stock has none) and then books the bill
 * under the number those lines carry, so lines must come before the booking. Database contents are
 * read as text before and after a booking and compared. The refusal test drives purchases and
 * sales through one table of cases; the limit tests add sales returns, opening stock and a second
 * connection acting as another till.
 */
#include "shop/BillBooking.h"
#include "shop/cgjh_booking.h"
#include "shop/xs_booking.h"
#include "shop/xsth_booking.h"
#include "shop/ShopMasters.h"

#include "shop/Globalsjxc.h"
#include "platform/db/Connection.h"
#include "platform/text/Currency.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QTest>

#include <functional>

// The refusals every bill kind shares, run on each kind from one table: the same shape of
// result (the error alone, nothing counted) and nothing written.

namespace {

// The day of every bill here. The bill numbers carry it as 070105 and BillDate is set to 10:00 on
// it, so number, lines and header agree on the date.
const QDate Day(2007, 1, 5);

// What the table needs of a bill kind.
struct Kind {
    // The number writeLines is given and the good booking uses; some cases plant a rival header
    // under it or book a different one.
    QString billNo;
    std::function<bool(const QString &)> writeLines;   // two lines totalling 150
    // The amount due comes as text so that a case can be a cent off, such as "149.99". Whatever it
    // is, the bill pays 10 less and asks for the rest as a discount.
    std::function<BillBooking(const QString &no, const char *due, int partner)> book;
    QString linesTable, billColumn;
    // The partner id that books successfully; the unknown-partner case passes 999 instead.
    int partner = 0;
    QString partnerRefusal;
    // Must equal the teddy bear quantity writeLines enters. The quantity cases set the line to 0
    // and -1 and put this figure back, and a wrong one would spoil the cases after them.
    int teddyQuantity = 0;
};

// A purchase of 10 music boxes at 12 and 5 teddy bears at 6: 120 + 30 = 150, the due amount the
// cases pass.
Kind purchase()
{
    Kind k;
    k.billNo = QStringLiteral("CJ070105010001");
    k.writeLines = [](const QString &no) {
        // The flag marks the bill's first line. The && keeps the second line from being entered
        // when the first failed.
        return WritePurchaseLine(no, true, TestShop::MusicBox, 10, Currency(12), BillDate).ok
               && WritePurchaseLine(no, false, TestShop::TeddyBear, 5, Currency(6), BillDate).ok;
    };
    k.book = [](const QString &no, const char *due, int supplier) {
        PurchaseBill b;
        b.billNo = no;
        b.date = Day;
        b.warehouseId = TestShop::MainWarehouse;
        b.warehouseName = QStringLiteral("主仓库");
        b.supplierId = supplier;
        b.supplierName = QStringLiteral("华美礼品厂");
        b.handlerId = TestShop::Employee;
        b.operatorName = QStringLiteral("admin");
        // With "150" due, 140 is paid and the missing 10 is to be granted as discount, which the
        // last booking of commonRefusals checks. With "149.99" the gap is still 10, so only the
        // mismatch with the lines is wrong.
        b.due = b.paid = Currency::fromString(QString::fromLatin1(due));
        b.paid -= Currency(10);
        b.discount = true;
        return BookPurchaseBill(b);
    };
    k.linesTable = QStringLiteral("jhsp");
    k.billColumn = QStringLiteral("jhid");
    k.partner = TestShop::Supplier;
    k.teddyQuantity = 5;
    k.partnerRefusal = QStringLiteral("供货商不存在，请确认!");
    return k;
}

// The sales counterpart: 2 music boxes at 35 and 2 teddy bears at 40, both at rate 1, make 70 + 80
// = 150. The total equals the purchase's so that both kinds can share the same case amounts.
Kind sales()
{
    Kind k;
    k.billNo = QStringLiteral("XS070105010001");
    k.writeLines = [](const QString &no) {
        return WriteSalesLine(no, true, TestShop::MusicBox, 2, Currency(35), Currency(1), BillDate).ok
               && WriteSalesLine(no, false, TestShop::TeddyBear, 2, Currency(40), Currency(1), BillDate).ok;
    };
    k.book = [](const QString &no, const char *due, int customer) {
        SalesBill b;
        b.billNo = no;
        b.date = Day;
        b.warehouseId = TestShop::MainWarehouse;
        b.warehouseName = QStringLiteral("主仓库");
        b.customerId = customer;
        b.customerName = QStringLiteral("星光商贸");
        b.handlerId = TestShop::Employee;
        b.operatorName = QStringLiteral("admin");
        b.due = b.paid = Currency::fromString(QString::fromLatin1(due));
        b.paid -= Currency(10);
        b.discount = true;
        return BookSalesBill(b);
    };
    k.linesTable = QStringLiteral("shsp");
    k.billColumn = QStringLiteral("djh");
    k.partner = TestShop::Customer;
    k.teddyQuantity = 2;
    k.partnerRefusal = QStringLiteral("客户不存在，请确认!");
    return k;
}

// Reads the tables of both kinds, whichever is under test, so a stray write to the other kind's
// tables shows as well. Each query is ordered, because an engine may otherwise return unchanged
// rows in a different order and make equal contents look different.
QString snapshot()
{
    return TestDb::snapshot({
        "select id, yfje, sfje, yhje from jhd order by id",
        "select id, yfje, sfje, yhje from lsxsd order by id",
        "select jhid, spid, sl, zje from jhsp order by jhid, spid",
        "select djh, spid, sl, zje from shsp order by djh, spid",
        "select xsid, spid, sl from lsxssp order by xsid, spid",
        "select did, je from xjyh order by did, je",
        "select djh, spid, sl from tempxsph order by djh, spid",
        "select spid, cg from tempspbd order by spid, cg",
        "select spid, ck, sl, cbj, xssl from kc order by spid, ck",
        "select id, kc from spxx order by id",
        "select id, lwje from ghsxx order by id",
        "select id, lwje from khxx order by id",
    });
}

} // namespace

// Qt Test runs the private slots in turn and calls each test once for every row its _data slot
// added.
class TestBillBooking : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commonRefusals_data();
    void commonRefusals();
    void stockLimit_data();
    void stockLimit();
    void stockLimitFromTwoTills_data();
    void stockLimitFromTwoTills();
};

void TestBillBooking::commonRefusals_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("kind");
    for (const char *engine : {"sqlite", "postgres"}) {
        for (const char *kind : {"purchase", "sales"})
            QTest::addRow("%s %s", engine, kind) << QString::fromLatin1(engine)
                                                << QString::fromLatin1(kind);
    }
}

// Enters the two lines once, then tries every refusal against them. Each case damages the data,
// books, and repairs it, so the cases depend on one another's repairs. The final booking of the
// same bill succeeds only if the refusals and repairs left it intact.
void TestBillBooking::commonRefusals()
{
    QFETCH(QString, engine);
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, engine);
    // Must precede writeLines, whose lambdas read BillDate when they are called.
    BillDate = QDateTime(Day, QTime(10, 0));
    const Kind k = kind == QLatin1String("purchase") ? purchase() : sales();
    const QString no = k.billNo;
    QVERIFY(k.writeLines(no));
    // Only builds the statement; the case loop runs it. It changes sl alone and leaves the line's
    // amount zje as entered.
    const auto setTeddyQuantity = [&](int quantity) {
        return QStringLiteral("update %1 set sl=%2 where %3='%4' and spid='%5'")
            .arg(k.linesTable, QString::number(quantity), k.billColumn, no, TestShop::TeddyBear);
    };
    const QString header = kind == QLatin1String("purchase") ? QStringLiteral("jhd")
                                                             : QStringLiteral("lsxsd");

    struct Case {
        const char *name;
        QString arrange, restore;     // statements around the save
        QString billNo;
        const char *due;
        int partner;
        // A fragment looked for inside the message. Empty accepts whatever message comes, since
        // every string contains the empty one; the journal case needs this because its text comes
        // from the database.
        QString error;
    };
    // Apart from the damage a case names, its booking is the good one: the right number, 150 due
    // and a known partner. The no-lines case swaps the last two digits, turning CJ070105010001
    // into CJ070105010099, a number nothing was entered under, and so has 0 due. The goods-missing
    // repair can search for NOSUCH without the bill number, as only the damaged line carries it.
    const Case cases[] = {
        {"number already booked",
         QStringLiteral("insert into %1(id, yfje, sfje) values('%2', 5, 5)").arg(header, no),
         QStringLiteral("delete from %1 where id='%2'").arg(header, no), no, "150", k.partner,
         QStringLiteral("号%1已被其他单据使用，本单未保存，请重新开单!").arg(no)},
        {"partner unknown", {}, {}, no, "150", 999, k.partnerRefusal},
        {"no lines", {}, {}, no.left(12) + QStringLiteral("99"), "0", k.partner,
         QStringLiteral("没有商品，本单未保存!")},
        {"goods missing", QStringLiteral("update %1 set spid='NOSUCH' where spid='%2' and %3='%4'")
                              .arg(k.linesTable, TestShop::TeddyBear, k.billColumn, no),
         QStringLiteral("update %1 set spid='%2' where spid='NOSUCH'")
             .arg(k.linesTable, TestShop::TeddyBear),
         no, "150", k.partner, QStringLiteral("商品NOSUCH不存在，本单未保存!")},
        {"quantity not above 0", setTeddyQuantity(0), setTeddyQuantity(k.teddyQuantity), no,
         "150", k.partner, QStringLiteral("泰迪熊（0201001）的数量不能为0")},
        {"quantity below 0", setTeddyQuantity(-1), setTeddyQuantity(k.teddyQuantity), no,
         "150", k.partner, QStringLiteral("泰迪熊（0201001）的数量必须大于0")},
        {"lines no longer add up", {}, {}, no, "149.99", k.partner,
         QStringLiteral("的商品已被修改（金额150元，应付149.99元）")},
        // After the amounts were worked out and the header written.
        {"journal write fails", QStringLiteral("alter table tempxsph rename to tempxsph_away"),
         QStringLiteral("alter table tempxsph_away rename to tempxsph"), no, "150", k.partner,
         QString()},
    };
    for (const Case &c : cases) {
        if (!c.arrange.isEmpty())
            QVERIFY2(TestDb::exec(c.arrange), c.name);
        // Both snapshots are taken between damage and repair, so the damage is in both and only
        // what the booking wrote can differ. In the journal case tempxsph is renamed away during
        // both.
        const QString before = snapshot();
        const BillBooking r = k.book(c.billNo, c.due, c.partner);
        const QString after = snapshot();
        QVERIFY2(!r.error.isEmpty(), c.name);
        if (!c.restore.isEmpty())
            QVERIFY2(TestDb::exec(c.restore), c.name);
        QVERIFY2(!r.ok && r.error.contains(c.error),
                 qPrintable(QString::fromUtf8(c.name) + QStringLiteral(": ") + r.error));
        // The result holds the error alone, whatever the kind.
        QCOMPARE(r.lines, 0);
        QCOMPARE(r.difference, Currency());
        QCOMPARE(r.discountGranted, Currency());
        QCOMPARE(after, before);
    }
    // Nothing is damaged now: 150 due less 140 paid leaves the 10 granted as discount.
    const BillBooking r = k.book(no, "150", k.partner);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.lines, 2);
    QCOMPARE(r.discountGranted, Currency(10));
}

// Where a booking puts goods into a warehouse: each gets the music box's stock rows set as the
// case says, then one line of the quantity into the warehouse.
namespace {

// Passed through the data table as an int and cast back in stockLimit.
enum class Into { Purchase, SalesReturn, OpeningStock };

// Returns the error text, empty when booked. A failure while entering the line is prefixed with
// "line: ", so it cannot equal the limit message stockLimit expects: the refusal has to come from
// the booking itself. At a price of 1 the amount due equals the quantity, and it is paid in full.
QString bookInto(Into into, int warehouseId, int quantity)
{
    const QString warehouseName = warehouseId == TestShop::MainWarehouse
                                      ? QStringLiteral("主仓库")
                                      : QStringLiteral("分店仓库");
    switch (into) {
    case Into::Purchase: {
        const QString no = QStringLiteral("CJ070105010001");
        const PurchaseLineWrite w = WritePurchaseLine(no, true, TestShop::MusicBox, quantity,
                                                      Currency(1), BillDate);
        if (!w.ok)
            return QStringLiteral("line: ") + w.error;
        PurchaseBill b;
        b.billNo = no;
        b.date = Day;
        b.warehouseId = warehouseId;
        b.warehouseName = warehouseName;
        b.supplierId = TestShop::Supplier;
        b.supplierName = QStringLiteral("华美礼品厂");
        b.handlerId = TestShop::Employee;
        b.operatorName = QStringLiteral("admin");
        b.due = b.paid = Currency(quantity);
        return BookPurchaseBill(b).error;
    }
    case Into::SalesReturn: {
        const QString no = QStringLiteral("XT070105010001");
        const DraftLineWrite w = WriteSalesReturnLine(no, true, TestShop::MusicBox, quantity,
                                                      Currency(1), BillDate);
        if (!w.ok)
            return QStringLiteral("line: ") + w.error;
        SalesReturn b;
        b.billNo = no;
        b.date = Day;
        b.warehouseId = warehouseId;
        b.warehouseName = warehouseName;
        b.customerId = TestShop::Customer;
        b.customerName = QStringLiteral("星光商贸");
        b.handlerId = TestShop::Employee;
        b.operatorName = QStringLiteral("admin");
        b.due = b.paid = Currency(quantity);
        return BookSalesReturn(b).error;
    }
    // Opening stock has no draft lines, so a single save does the whole work.
    case Into::OpeningStock: {
        OpeningStock e;
        e.spid = TestShop::MusicBox;
        e.spmc = QStringLiteral("音乐盒");
        e.warehouseId = warehouseId;
        e.warehouseName = warehouseName;
        e.quantity = quantity;
        e.cost = Currency(1);
        e.czy = QStringLiteral("admin");
        return SaveOpeningStock(e);
    }
    }
    return QString();
}

} // namespace

// Seven rows for each engine and one for sqlite alone. The booked rows land exactly on the limit,
// as max - 1000 plus 1000 does; the refused ones of the seven pass it by one, as max - 1000 plus
// 1001 does, either in the warehouse's row or only in the total over both warehouses.
void TestBillBooking::stockLimit_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("into");
    // 64 bits wide because the last row's 6742550955 does not fit in an int.
    QTest::addColumn<qint64>("mainStock");     // the music box's row in the main warehouse
    QTest::addColumn<int>("warehouse");        // where the line goes
    QTest::addColumn<int>("quantity");
    QTest::addColumn<bool>("booked");
    const qint64 max = 2147483647;
    const int main = TestShop::MainWarehouse;
    const int second = TestShop::SecondWarehouse;
    for (const char *engine : {"sqlite", "postgres"}) {
        const QString e = QString::fromLatin1(engine);
        // The return type must be spelled out: a lambda would otherwise deduce a value, and
        // QTestData cannot be copied.
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::addRow("%s %s", engine, name);
        };
        row("purchase up to the limit") << e << int(Into::Purchase) << max - 1000 << main << 1000
                                        << true;
        row("purchase past it") << e << int(Into::Purchase) << max - 1000 << main << 1001
                                << false;
        // Each warehouse's row fits, the goods' total would not.
        row("purchase, total past it") << e << int(Into::Purchase) << max - 1000 << second
                                       << 1001 << false;
        row("sales return past it") << e << int(Into::SalesReturn) << max << main << 1 << false;
        row("sales return, total past it") << e << int(Into::SalesReturn) << max << second << 1
                                           << false;
        row("opening stock, total past it") << e << int(Into::OpeningStock) << max << second
                                            << 1 << false;
        row("opening stock up to the limit") << e << int(Into::OpeningStock) << max - 5
                                             << second << 5 << true;
    }
    // A library row already past the limit (from before it was kept) is read whole and refused,
    // never taken for a negative stock.
    QTest::newRow("sqlite purchase onto a row past it")
        << QStringLiteral("sqlite") << int(Into::Purchase) << qint64(6742550955) << main << 1
        << false;
}

// A stock figure past what a quantity holds (32 bits on a server, 2,147,483,647) is refused
// with a message naming the goods, on both engines alike; nothing of the bill is written.
// Up to the limit it books.
void TestBillBooking::stockLimit()
{
    QFETCH(QString, engine);
    QFETCH(int, into);
    QFETCH(qint64, mainStock);
    QFETCH(int, warehouse);
    QFETCH(int, quantity);
    QFETCH(bool, booked);
    TestEnv env;
    TIQ_OPEN_SHOP(env, engine);
    BillDate = QDateTime(Day, QTime(10, 0));
    // Here ck=1 is the main warehouse and ck 2, inserted below, the second. The goods' total in
    // spxx is set to the same figure, so a line into the empty second warehouse can still push the
    // total past the limit.
    QVERIFY(TestDb::exec(QStringLiteral("update kc set sl=%1 where spid='%2' and ck=1")
                             .arg(mainStock).arg(TestShop::MusicBox)));
    // A server's column cannot hold the row already past the limit, nor its total.
    if (mainStock <= 2147483647)
        QVERIFY(TestDb::exec(QStringLiteral("update spxx set kc=%1 where id='%2'")
                                 .arg(mainStock).arg(TestShop::MusicBox)));
    // The second warehouse holds a row of nothing, so the opening stock replaces it.
    QVERIFY(TestDb::exec(QStringLiteral("insert into kc (spid, ck, sl, cbj) values ('%1', 2, 0,"
                                        " 1)").arg(TestShop::MusicBox)));
    // Leaves out the purchase and sales-return line tables on purpose. bookInto enters its line
    // before booking and that line stays after a refusal, so reading those tables would report a
    // difference. Headers, stock, journal and partner balances must not change.
    const auto stock = [] {
        return TestDb::snapshot({"select spid, ck, sl, cbj, xssl from kc order by spid, ck",
                                 "select id, kc from spxx order by id",
                                 "select djh, spid, sl from tempxsph order by djh, spid",
                                 "select id from jhd union all select id from xsthd",
                                 "select id, lwje from ghsxx order by id",
                                 "select id, lwje from khxx order by id"});
    };
    const QString before = stock();
    const QString error = bookInto(Into(into), warehouse, quantity);
    // The total is compared with the limit itself, so a new row marked as booked has to end
    // exactly on 2147483647.
    if (booked) {
        QCOMPARE(error, QString());
        QCOMPARE(TestDb::scalar("select kc from spxx where id=?", {TestShop::MusicBox})
                     .toLongLong(),
                 qint64(2147483647));
        return;
    }
    QCOMPARE(error, QStringLiteral("商品音乐盒（0101001）的库存数量将超过2147483647，无法保存!"));
    QCOMPARE(stock(), before);
}

void TestBillBooking::stockLimitFromTwoTills_data()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

// Two copies each enter a purchase that would fit alone; together they pass the limit. The
// second to book reads the stock the first left inside its lock and is refused.
void TestBillBooking::stockLimitFromTwoTills()
{
    QFETCH(QString, engine);
    TestEnv env;
    TIQ_OPEN_SHOP(env, engine);
    BillDate = QDateTime(Day, QTime(10, 0));
    // 1000 below the limit: one purchase of 600 gives 2147483247 and fits, while two would pass it
    // by 200.
    QVERIFY(TestDb::exec(QStringLiteral("update kc set sl=2147482647 where spid='%1' and ck=1")
                             .arg(TestShop::MusicBox)));
    QVERIFY(TestDb::exec(QStringLiteral("update spxx set kc=2147482647 where id='%1'")
                             .arg(TestShop::MusicBox)));
    // A second connection to the same database plays the other till.
    Db::Connection &other = Db::second();
    QString error;
    QVERIFY2(other.open(Db::shared().target(), &error), qPrintable(error));
    const auto bill = [](const QString &no) {
        PurchaseBill b;
        b.billNo = no;
        b.date = Day;
        b.warehouseId = TestShop::MainWarehouse;
        b.warehouseName = QStringLiteral("主仓库");
        b.supplierId = TestShop::Supplier;
        b.supplierName = QStringLiteral("华美礼品厂");
        b.handlerId = TestShop::Employee;
        b.operatorName = QStringLiteral("admin");
        b.due = b.paid = Currency(600);
        return b;
    };
    const QString mine = QStringLiteral("CJ070105010001");
    const QString theirs = QStringLiteral("CJ070105010002");
    // Both drafts are entered before either bill is booked, each under its own number, so the two
    // bills compete for the stock only and not for a number.
    QVERIFY(WritePurchaseLine(mine, true, TestShop::MusicBox, 600, Currency(1), BillDate).ok);
    QVERIFY(WritePurchaseLine(theirs, true, TestShop::MusicBox, 600, Currency(1), BillDate,
                              other).ok);
    // The other till books first; the shared connection's bill then finds 600 more in stock than
    // when its line was entered.
    const BillBooking booked = BookPurchaseBill(bill(theirs), other);
    QVERIFY2(booked.ok, qPrintable(booked.error));
    const BillBooking refused = BookPurchaseBill(bill(mine));
    // Closed ahead of the comparisons, because a failing QCOMPARE returns from the test at once
    // and would skip it.
    other.close();
    QCOMPARE(refused.error,
             QStringLiteral("商品音乐盒（0101001）的库存数量将超过2147483647，无法保存!"));
    // 2147482647 + 600: the first bill's goods alone, in the warehouse row and, below, in the
    // total. One header in jhd confirms that the refused bill left none.
    QCOMPARE(TestDb::scalar("select sl from kc where spid=? and ck=1", {TestShop::MusicBox})
                 .toLongLong(),
             qint64(2147483247));
    QCOMPARE(TestDb::scalar("select kc from spxx where id=?", {TestShop::MusicBox}).toLongLong(),
             qint64(2147483247));
    QCOMPARE(TestDb::scalar("select count(*) from jhd").toInt(), 1);
}

// Runs the tests under a QCoreApplication, without a GUI. The class is declared in a .cpp, so its
// moc output has to be included here.
QTEST_GUILESS_MAIN(TestBillBooking)
#include "tst_billbooking.moc"
