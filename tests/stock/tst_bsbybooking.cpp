/*
 * Books loss, overflow and warehouse transfer bills against a small test shop and checks what they
 * leave in the database with plain SQL. A test opens the shop with OPEN, writes draft lines under
 * a bill number, then books the bill by that number; the bill structs carry no goods, so the
 * quantities come from the lines written before. The results are read from the warehouse rows in
 * kc, the shop total in spxx.kc and the journal tempxsph, with totalsAgree and snapshot as the
 * wider checks. The clock stays at one fixed moment, because bill numbers contain the day. All
 * tests but the reopening one run on both SQLite and PostgreSQL.
 */
#include "stock/bsby_booking.h"

#include "core/Globals.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "platform/text/Currency.h"
#include "shop/Globalsjxc.h"
#include "stock/ShopStats.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <limits>
#include <thread>

namespace {

// The day shows up in the bill numbers as 070105, and the time down to the second is what the
// SQLite check of kdrq compares with, so changing this value means changing those literals too.
const QDateTime Now(QDate(2007, 1, 5), QTime(10, 30, 15));

// A null converts to 0 here, so an expected 0 does not tell a null from a stored zero.
int count(const QString &sql, const QVariantList &values = {})
{
    return TestDb::scalar(sql, values).toInt();
}

Currency money(const QString &sql, const QVariantList &values = {})
{
    return Currency::fromVariant(TestDb::scalar(sql, values));
}

// Every query has an order, so equal contents give equal text on both sides of a comparison. The
// two journal rows a transfer writes for one goods item differ in the sign of sl, which is why sl
// is part of that order. A column not listed here, such as the journal's dj, can change without
// being noticed.
QString snapshot()
{
    return TestDb::snapshot({
        "select id, jbr, ck, bsrq, bz from bsd order by id",
        "select id, jbr, ck, byrq, bz from byd order by id",
        "select bsid, spid, sl, dj, zje from bssp order by bsid, spid",
        "select byid, spid, sl from bysp order by byid, spid",
        "select dbid, spid, sl from dbsp order by dbid, spid",
        "select bz, djh, spid, sl, zje, ck from tempxsph order by djh, spid, sl",
        "select spid, ck, sl, cbj from kc order by spid, ck",
        "select id, kc from spxx order by id",
    });
}

// spxx.kc equals the sum of the goods' kc rows for every goods item that has rows.
bool totalsAgree()
{
    // Null totals and goods without kc rows count as 0 on both sides, so an item that was never
    // stocked does not count as a mismatch.
    return count("select count(*) from spxx s where coalesce(s.kc,0) <>"
                 " (select coalesce(sum(k.sl),0) from kc k where k.spid=s.id)")
           == 0;
}

// Lines entered as the quantity dialog writes them, the first claiming the number; false when
// one was refused or the number was not the bill's to claim.
bool enter(StockBillKind kind, const QString &no, const QList<std::pair<QString, int>> &lines,
           int warehouse = TestShop::MainWarehouse, Db::Connection &c = Db::shared())
{
    bool first = true;
    for (const auto &[spid, q] : lines) {
        // Only the first line passes true and may claim the number; the lines after it have to
        // land on a number that is already theirs.
        const DraftLineWrite w = WriteStockBillLine(kind, no, first, Now, spid, q, warehouse,
                                                    QStringLiteral("admin"), c);
        // A line that moved to another number counts as a failure even though it was written,
        // because the callers go on to book under the number they passed in.
        if (!w.ok || w.billNo != no) {
            qWarning("%s %s", qPrintable(w.error), qPrintable(w.billNo));
            return false;
        }
        first = false;
    }
    return true;
}

// The handler goes in as id and name because both are stored: the header keeps the id (jbr=2) and
// the journal the name. The warehouse is likewise given twice, so a test for another warehouse
// must replace both fields.
LossOverflowBill lossBill(bool loss, const QString &no)
{
    LossOverflowBill b;
    b.loss = loss;
    b.billNo = no;
    b.warehouseId = TestShop::MainWarehouse;
    b.warehouseName = QStringLiteral("主仓库");
    b.handlerId = TestShop::SecondEmployee;
    b.handlerName = QStringLiteral("李四");
    b.operatorName = QStringLiteral("admin");
    b.moment = Now;
    b.remark = QStringLiteral("摔坏");
    return b;
}

// Only ids 1 and 2 make sense here, as everything other than 1 gets the second warehouse's name.
// The names matter: the journal's ck column holds them, and transfers() looks its rows up by them.
StockTransferBill transfer(const QString &no, int from, int to)
{
    StockTransferBill b;
    b.billNo = no;
    b.outWarehouseId = from;
    b.outWarehouseName = from == 1 ? QStringLiteral("主仓库") : QStringLiteral("分店仓库");
    b.inWarehouseId = to;
    b.inWarehouseName = to == 1 ? QStringLiteral("主仓库") : QStringLiteral("分店仓库");
    b.handlerName = QStringLiteral("张三");
    b.operatorName = QStringLiteral("admin");
    b.moment = Now;
    return b;
}

// Shared by the tests that need nothing but the engine; the others build their own columns and
// must include "kind" themselves, since OPEN takes it.
void addKinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

// Expands to several statements, so it needs braces if it is ever put under an if. The last one
// has no semicolon because the caller supplies it. The clock and user are set again for each test,
// which keeps one test's values from reaching the next.
#define OPEN(env, kind)                                                                     \
    TIQ_OPEN_SHOP(env, kind);                                                               \
    Clock::set(Now);                                                                        \
    CurUserName = QStringLiteral("admin")

} // namespace

// Qt Test calls a slot's _data partner first and then runs the slot once for each row added there.
// Each run makes its own TestEnv and opens its own shop, so no test may count on bills booked by
// another. savedBillsSurviveReopen has no partner and runs once.
class TestBsbyBooking : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lossAndOverflow_data() { addKinds(); }
    void lossAndOverflow();
    void missingRowsAndShortStock_data() { addKinds(); }
    void missingRowsAndShortStock();
    void transfers_data() { addKinds(); }
    void transfers();
    void transferKeepsStockValue_data();
    void transferKeepsStockValue();
    void transfersAtOnce_data() { addKinds(); }
    void transfersAtOnce();
    void lines_data() { addKinds(); }
    void lines();
    void takenNumberMoves_data() { addKinds(); }
    void takenNumberMoves();
    void twoWindowsOneNumber_data();
    void twoWindowsOneNumber();
    void failedSaveKeepsLines_data();
    void failedSaveKeepsLines();
    void savedBillsSurviveReopen();
    void stockLimit_data() { addKinds(); }
    void stockLimit();
};

// Books a loss and then an overflow of the same goods, so the quantities checked in the second
// half build on the first half.
void TestBsbyBooking::lossAndOverflow()
{
    QFETCH(QString, kind);
    TestEnv env;
    OPEN(env, kind);
    // Written out instead of drawn, which works because nothing has used a loss number in the
    // fresh shop; otherwise the first line would move on and enter would return false.
    const QString no = QStringLiteral("BS070105000001");
    QVERIFY(enter(StockBillKind::Loss, no, {{TestShop::MusicBox, 3}, {TestShop::TeddyBear, 2}}));
    const StockBillResult r = BookLossOverflowBill(lossBill(true, no));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.lines, 2);
    QVERIFY(!Db::shared().inTransaction());
    QCOMPARE(count("select count(*) from bsd where id=? and jbr=2 and ck=1 and czy='admin'"
                   " and bz='摔坏'", {no}), 1);
    QVERIFY(TestDb::scalar("select bsrq from bsd where id=?", {no}).toString().startsWith("2007-01-05"));
    // 10 on hand less 3 lost leaves 7, both in the warehouse row and in the shop total, as this
    // shop starts with stock in one warehouse only.
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox}), 7);
    QCOMPARE(count("select kc from spxx where id=?", {TestShop::MusicBox}), 7);
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::TeddyBear}), 3);
    QCOMPARE(count("select count(*) from tempxsph where djh=? and bz='bs' and ywf='商品报损'"
                   " and ck='主仓库' and jbr='李四'", {no}), 2);
    // A loss is journalled with a positive quantity, 3 and not -3; bz and ywf tell its direction.
    // The price is the cost price, so two bears at 30 make a zje of 60.
    QCOMPARE(count("select sl from tempxsph where djh=? and spid=?", {no, TestShop::MusicBox}), 3);
    QCOMPARE(money("select dj from tempxsph where djh=? and spid=?", {no, TestShop::MusicBox}),
             Currency(20));
    QCOMPARE(money("select zje from tempxsph where djh=? and spid=?", {no, TestShop::TeddyBear}),
             Currency(60));
    QVERIFY(TestDb::scalar("select kdrq from tempxsph where djh=?", {no}).toString()
                .startsWith(QLatin1String("2007-01-05")));
    // The exact text of the moment is compared on SQLite only; for the server the check of the day
    // above is enough, as the text form of a timestamp depends on the engine.
    if (kind == QLatin1String("sqlite"))
        QCOMPARE(TestDb::scalar("select kdrq from tempxsph where djh=?", {no}).toString(),
                 QStringLiteral("2007-01-05 10:30:15"));

    // An overflow puts the quantity in; the journal's quantity is positive too.
    const QString by = NextLossOverflowNo(false, Now);
    QVERIFY(enter(StockBillKind::Overflow, by, {{TestShop::MusicBox, 4}}));
    const StockBillResult o = BookLossOverflowBill(lossBill(false, by));
    QVERIFY2(o.ok, qPrintable(o.error));
    QCOMPARE(count("select count(*) from byd where id=?", {by}), 1);
    // The loss has already brought the stock to 7, so 4 more make 11.
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox}), 11);
    QCOMPARE(count("select sl from tempxsph where djh=? and bz='by' and ywf='商品报溢'", {by}), 4);
    QVERIFY(totalsAgree());
}

// Covers the stock states where an update alone would not do: no kc row, a null total, and less
// stock than the bill takes out.
void TestBsbyBooking::missingRowsAndShortStock()
{
    QFETCH(QString, kind);
    TestEnv env;
    OPEN(env, kind);
    // The necklace has no stock row and no total at all.
    QVERIFY(TestDb::exec("update spxx set kc=null where id=?", {TestShop::Necklace}));
    const QString by = NextLossOverflowNo(false, Now);
    QVERIFY(enter(StockBillKind::Overflow, by, {{TestShop::Necklace, 4}}));
    QVERIFY(BookLossOverflowBill(lossBill(false, by)).ok);
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::Necklace}), 4);
    // The row that the overflow creates has no earlier cost to keep and starts at cost 0.
    QCOMPARE(money("select cbj from kc where spid=? and ck=1", {TestShop::Necklace}), Currency());
    // The null total has to be taken as 0 first: in SQL null + 4 stays null, which count would
    // read as 0 instead of 4.
    QCOMPARE(count("select kc from spxx where id=?", {TestShop::Necklace}), 4);

    // A loss in the second warehouse, which holds no row, and one above the stock.
    const QString bs = NextLossOverflowNo(true, Now);
    QVERIFY(enter(StockBillKind::Loss, bs, {{TestShop::MusicBox, 2}}, TestShop::SecondWarehouse));
    LossOverflowBill second = lossBill(true, bs);
    second.warehouseId = TestShop::SecondWarehouse;
    second.warehouseName = QStringLiteral("分店仓库");
    QVERIFY(BookLossOverflowBill(second).ok);
    // A missing row counts as 0 and is created by the loss, so 0 - 2 gives -2. A loss is not
    // refused for lack of stock.
    QCOMPARE(count("select sl from kc where spid=? and ck=2", {TestShop::MusicBox}), -2);
    const QString bs2 = NextLossOverflowNo(true, Now);
    // The first loss is booked by now, so drawing again must give a different number.
    QVERIFY(bs2 != bs);
    QVERIFY(enter(StockBillKind::Loss, bs2, {{TestShop::TeddyBear, 8}}));
    QVERIFY(BookLossOverflowBill(lossBill(true, bs2)).ok);
    // The bears start at 5, and 5 - 8 leaves -3.
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::TeddyBear}), -3);
    QVERIFY(totalsAgree());
}

// Checks both sides of a transfer: the two warehouse rows with their costs, the unchanged shop
// total, and the pair of journal rows per line.
void TestBsbyBooking::transfers()
{
    QFETCH(QString, kind);
    TestEnv env;
    OPEN(env, kind);
    QVERIFY(TestDb::exec("update kc set cbj=12.35 where spid=? and ck=1", {TestShop::MusicBox}));
    QVERIFY(TestDb::exec("insert into kc(spid, ck, sl, cbj) values(?, 2, 1, 31)", {TestShop::TeddyBear}));
    // The bear's second row was inserted by hand, so its total has to follow, 5 + 1 = 6, or
    // totalsAgree would fail at the end whatever the booking did.
    QVERIFY(TestDb::exec("update spxx set kc=6 where id=?", {TestShop::TeddyBear}));
    const QString no = NextTransferNo(Now);
    // Compares the first eight characters only, DB070105: the rest of the expected text is taken
    // from the drawn number itself, which leaves the running digits open.
    QCOMPARE(no, QStringLiteral("DB070105000001").left(8) + no.mid(8));
    QVERIFY(enter(StockBillKind::Transfer, no, {{TestShop::MusicBox, 5}, {TestShop::TeddyBear, 2}}));
    const StockBillResult r = BookStockTransfer(transfer(no, 1, 2));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.lines, 2);
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox}), 5);
    QCOMPARE(count("select sl from kc where spid=? and ck=2", {TestShop::MusicBox}), 5);
    // The second warehouse had no music box row, so the new row takes over the cost of the row the
    // goods came from.
    QCOMPARE(money("select cbj from kc where spid=? and ck=2", {TestShop::MusicBox}), Currency::fromDouble(12.35));
    // An existing in row takes the average of what it held and what came: (31 + 2 × 30) / 3.
    QCOMPARE(money("select cbj from kc where spid=? and ck=2", {TestShop::TeddyBear}),
             Currency::fromDouble(30.33));
    QCOMPARE(count("select sl from kc where spid=? and ck=2", {TestShop::TeddyBear}), 3);
    // The move only shifts 5 pieces between rows, 10 = 5 + 5, so the total must not change.
    QCOMPARE(count("select kc from spxx where id=?", {TestShop::MusicBox}), 10);
    // One line makes two journal rows, -5 for the warehouse that gives and 5 for the one that
    // receives. Only the quantity carries the sign: zje is positive in both, 5 × 12.35 = 61.75.
    for (const auto &[ck, q] : {std::pair{"主仓库", -5}, {"分店仓库", 5}}) {
        const QVariantList key{no, TestShop::MusicBox, QString::fromUtf8(ck)};
        QCOMPARE(count("select sl from tempxsph where djh=? and spid=? and ck=? and ywf='库存调拨'", key), q);
        QCOMPARE(money("select zje from tempxsph where djh=? and spid=? and ck=?", key),
                 Currency::fromDouble(61.75));
    }
    QCOMPARE(count("select count(*) from tempxsph where djh=? and bz='db'", {no}), 4);

    // Out of a warehouse without a row: the row goes negative, the sum stays.
    const QString next = NextTransferNo(Now);
    QVERIFY(next != no);
    // The last argument is the warehouse the goods leave, the same one passed as "from" to
    // transfer below.
    QVERIFY(enter(StockBillKind::Transfer, next, {{TestShop::Necklace, 3}}, 2));
    QVERIFY(BookStockTransfer(transfer(next, 2, 1)).ok);
    QCOMPARE(count("select sl from kc where spid=? and ck=2", {TestShop::Necklace}), -3);
    QCOMPARE(count("select sum(sl) from kc where spid=?", {TestShop::Necklace}), 0);
    QVERIFY(totalsAgree());
}

namespace {

// Marks "no row at all" in the test data. Zero cannot serve, because an empty row is a case of its
// own, and small negative quantities are valid stock.
constexpr int NoRow = std::numeric_limits<int>::min();

// The stock value as the business analysis shows it.
Currency stockValue(Db::Connection &c = Db::shared())
{
    BusinessFigures f;
    RunBusinessAnalysis(Now.date(), Now.date(), 0, &f, c);
    return f.stockValue;
}

// The necklace, which the small shop holds nowhere, gets the rows given (NoRow: none) and the
// matching total.
void placeNecklace(int mainQty, double mainCost, int secondQty, double secondCost)
{
    int total = 0;
    for (const auto &[ck, q, cost] : {std::tuple{1, mainQty, mainCost}, {2, secondQty, secondCost}}) {
        if (q == NoRow)
            continue;
        QVERIFY(TestDb::exec("insert into kc(spid, ck, sl, cbj) values(?, ?, ?, ?)",
                             {TestShop::Necklace, ck, q, cost}));
        // Only rows really inserted count towards the total: 10 and 5 give 15, 10 and NoRow give
        // 10.
        total += q;
    }
    QVERIFY(TestDb::exec("update spxx set kc=? where id=?", {total, TestShop::Necklace}));
}

} // namespace

void TestBsbyBooking::transferKeepsStockValue_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("outQty");
    QTest::addColumn<double>("outCost");
    QTest::addColumn<int>("inQty");
    QTest::addColumn<double>("inCost");
    QTest::addColumn<int>("moved");
    QTest::addColumn<double>("inCostAfter");
    QTest::addColumn<bool>("exact");   // the average comes out in whole fen
    struct Case {
        const char *name;
        int outQty;
        double outCost;
        int inQty;
        double inCost;
        int moved;
        double inCostAfter;
        bool exact;
    };
    // The new cost is (inQty × inCost + moved × outCost) / (inQty + moved). First case: (5 × 5.00
    // + 5 × 3.38) / 10 = 4.19. An empty row's 9.00 weighs nothing, so 3.38 remains. Goods from no
    // row come at 0: 25.00 / 10 = 2.50. The last case gives 28.52 / 7 = 4.074, kept as 4.07, and
    // so cannot preserve the value exactly.
    const Case cases[] = {
        {"onto stock: weighted average", 10, 3.38, 5, 5.00, 5, 4.19, true},
        {"into no row: the out cost", 10, 12.35, NoRow, 0, 5, 12.35, true},
        {"into an empty row: the out cost", 10, 3.38, 0, 9.00, 5, 3.38, true},
        {"more than the out row holds", 2, 3.38, 5, 5.00, 5, 4.19, true},
        {"out of no row: at cost 0", NoRow, 0, 5, 5.00, 5, 2.50, true},
        {"average rounded to the fen", 10, 3.38, 3, 5.00, 4, 4.07, false},
    };
    for (const char *k : {"sqlite", "postgres"})
        for (const Case &c : cases)
            QTest::addRow("%s %s", k, c.name) << QString::fromLatin1(k) << c.outQty << c.outCost
                                              << c.inQty << c.inCost << c.moved << c.inCostAfter
                                              << c.exact;
}

// A move between warehouses leaves the shop's stock value as it was: the receiving row's cost
// becomes the average of what it held and what came at the out cost. The journal keeps the
// out cost.
void TestBsbyBooking::transferKeepsStockValue()
{
    QFETCH(QString, kind);
    QFETCH(int, outQty);
    QFETCH(double, outCost);
    QFETCH(int, inQty);
    QFETCH(double, inCost);
    QFETCH(int, moved);
    QFETCH(double, inCostAfter);
    QFETCH(bool, exact);
    TestEnv env;
    OPEN(env, kind);
    placeNecklace(outQty, outCost, inQty, inCost);
    // Taken after the stock is placed and before any line is written, so the later comparison
    // covers both the draft and the booking.
    const Currency before = stockValue();
    const QString no = NextTransferNo(Now);
    QVERIFY(enter(StockBillKind::Transfer, no, {{TestShop::Necklace, moved}}));
    const StockBillResult r = BookStockTransfer(transfer(no, 1, 2));
    QVERIFY2(r.ok, qPrintable(r.error));
    const QVariantList in{TestShop::Necklace};
    QCOMPARE(money("select cbj from kc where spid=? and ck=2", in), Currency::fromDouble(inCostAfter));
    // NoRow must be turned into 0 before the arithmetic; subtracting from the smallest int would
    // overflow.
    QCOMPARE(count("select sl from kc where spid=? and ck=2", in), (inQty == NoRow ? 0 : inQty) + moved);
    QCOMPARE(count("select sl from kc where spid=? and ck=1", in), (outQty == NoRow ? 0 : outQty) - moved);
    // Giving goods away does not alter the cost of the giving row, even when it goes negative.
    // With 2 at 3.38 giving 5, the value stays 31.76: 2 × 3.38 + 5 × 5.00 before, -3 × 3.38 + 10 ×
    // 4.19 after.
    QCOMPARE(money("select cbj from kc where spid=? and ck=1", in), Currency::fromDouble(outCost));
    const Currency after = stockValue();
    if (exact) {
        QCOMPARE(after, before);
    } else {
        // One cost per row, kept to the fen as every moving average is: at most half a fen per
        // piece the row holds.
        const Currency bound = Currency::fromDouble(0.005) * (inQty + moved);
        QVERIFY2(after - before <= bound && before - after <= bound,
                 qPrintable(before.toString() + " → " + after.toString()));
    }
    QCOMPARE(count("select count(*) from tempxsph where djh=?", {no}), 2);
    // Equal minimum and maximum show that both journal rows carry the out cost, and that the
    // receiving one does not carry the new average.
    QCOMPARE(money("select min(dj) from tempxsph where djh=?", {no}), Currency::fromDouble(outCost));
    QCOMPARE(money("select max(dj) from tempxsph where djh=?", {no}), Currency::fromDouble(outCost));
    QVERIFY(totalsAgree());
}

// Two transfers into one row booked at once from two connections: the second reads the row
// only after the first committed, so the costs average over both and the value stays.
void TestBsbyBooking::transfersAtOnce()
{
    QFETCH(QString, kind);
    TestEnv env;
    OPEN(env, kind);
    // Worth 12 × 3.00 + 6 × 5.00 = 66.00. Moving 6 pieces in all has to end at 6 × 3.00 + 12 ×
    // 4.00, again 66.00.
    placeNecklace(12, 3.00, 6, 5.00);
    const Currency before = stockValue();
    const QString first = NextTransferNo(Now);
    QVERIFY(enter(StockBillKind::Transfer, first, {{TestShop::Necklace, 4}}));
    const QString second = NextTransferNo(Now);
    QVERIFY(second != first);
    QVERIFY(enter(StockBillKind::Transfer, second, {{TestShop::Necklace, 2}}));

    // Fetched before the thread starts, so the thread opens its own connection without touching
    // the shared one.
    const Db::Target target = Db::shared().target();
    Db::Connection &c = Db::shared();
    StockBillResult other;
    // Stays as the message if the thread never gets to fill in a result.
    other.error = QStringLiteral("not run");
    std::thread till;
    const BillBooking booked = RunBooking(c, [&](BillBooking &) -> QString {
        // The lock has to be taken before the thread starts. The other way round the second
        // transfer could finish first, and the two would never compete.
        LockBillNumbers(c);
        till = std::thread([&] {
            // The second connection lives entirely inside the thread. The result is handed back
            // through other, which this thread must not read before the join.
            Db::Connection o(QStringLiteral("secondTransfer"));
            if (!o.open(target, &other.error))
                return;
            other = BookStockTransfer(transfer(second, 1, 2), o);
        });
        // Until the other booking waits for the lock (on a library: a moment to queue).
        QElapsedTimer waited;
        waited.start();
        // Polls every 50 ms for at most 5 seconds. When the time runs out the first transfer is
        // booked anyway, so a waiting session that never shows up delays the test but does not
        // hang it.
        while (waited.elapsed() < 5000) {
            QThread::msleep(50);
            // SQLite has no view of waiting sessions, so 300 ms is simply allowed for the thread
            // to get going. PostgreSQL can be asked, and one session of this database waiting for
            // a lock is enough.
            if (c.kind() != Db::Kind::PostgreSql) {
                if (waited.elapsed() >= 300)
                    break;
            } else if (Db::scalar(c, QStringLiteral(
                                         "select count(*) from pg_stat_activity where"
                                         " datname=current_database() and wait_event_type='Lock'"))
                           .toInt()
                       > 0) {
                break;
            }
        }
        // Runs on the connection that already holds the lock, inside the outer booking, so its
        // changes become visible to the other transfer only when RunBooking commits.
        const StockBillResult mine = BookStockTransfer(transfer(first, 1, 2), c);
        return mine.error;
    });
    // Must come before anything reads other, and before the function can return: a std::thread
    // destroyed while still joinable ends the program.
    till.join();
    QVERIFY2(booked.ok, qPrintable(booked.error));
    QVERIFY2(other.ok, qPrintable(other.error));
    const QVariantList in{TestShop::Necklace};
    // (6 × 5.00 + 4 × 3.00 + 2 × 3.00) / 12, whichever came first.
    QCOMPARE(count("select sl from kc where spid=? and ck=2", in), 12);
    QCOMPARE(money("select cbj from kc where spid=? and ck=2", in), Currency(4));
    QCOMPARE(count("select sl from kc where spid=? and ck=1", in), 6);
    QCOMPARE(stockValue(), before);
    // Two transfers of one line each, with two journal rows per line.
    QCOMPARE(count("select count(*) from tempxsph where djh in (?, ?)", {first, second}), 4);
    QVERIFY(totalsAgree());
}

// The dialog's writes: one line per goods item, refused quantities write nothing, and the
// loss and overflow lines carry the cost price.
void TestBsbyBooking::lines()
{
    QFETCH(QString, kind);
    TestEnv env;
    OPEN(env, kind);
    struct Case {
        StockBillKind kind;
        const char *table;
        const char *column;
        bool priced;
    };
    // Runs the same steps for each kind of bill. Transfer lines have no amount to check, so their
    // case is not priced.
    for (const Case &c : {Case{StockBillKind::Loss, "bssp", "bsid", true},
                          Case{StockBillKind::Overflow, "bysp", "byid", true},
                          Case{StockBillKind::Transfer, "dbsp", "dbid", false}}) {
        const QString t = QLatin1String(c.table);
        QCOMPARE(StockBillModeOf(c.kind).lineTable, t);
        const auto write = [&](int q, bool first) {
            return WriteStockBillLine(c.kind, "X1", first, Now, TestShop::MusicBox, q, 1, "admin");
        };
        // Zero and negative quantities are refused with different messages, and neither leaves a
        // row behind, although both tried to claim the number as a first line.
        QCOMPARE(write(0, true).error, QStringLiteral("数量不能为0，请确认!"));
        QCOMPARE(write(-3, true).error, QStringLiteral("数量必须大于0，请确认!"));
        QCOMPARE(count("select count(*) from " + t), 0);
        QVERIFY(write(2, true).ok);
        // Each line is its own transaction: nothing is held open between lines.
        QVERIFY(!Db::shared().inTransaction());
        // Writing the same goods again replaces the quantity: 2 and then 6 leaves one row with 6,
        // not 8 and not two rows.
        QVERIFY(write(6, false).ok);
        QCOMPARE(count("select count(*) from " + t), 1);
        QCOMPARE(StockBillLineQuantity(c.kind, "X1", TestShop::MusicBox), std::optional<int>(6));
        // Goods without a line give an empty optional, not a quantity of 0.
        QCOMPARE(StockBillLineQuantity(c.kind, "X1", TestShop::TeddyBear), std::optional<int>());
        // The amount follows the replaced quantity, 6 × 20 = 120; an amount left over from the
        // first write would be 40.
        if (c.priced)
            QCOMPARE(money("select zje from " + t + " where spid=?", {TestShop::MusicBox}),
                     Currency(120));
        // An empty text means the delete succeeded. It also empties the table, the state each kind
        // starts from.
        QVERIFY(DeleteStockBillLine(c.kind, "X1", TestShop::MusicBox).isEmpty());
        QCOMPARE(count("select count(*) from " + t), 0);
    }
}

// The first line claims the number: one booked or held by another window's draft moves the
// line to the next free number of the day; a booked number refuses later lines, their deletes
// and the save, and leaves the booked bill as it was.
void TestBsbyBooking::takenNumberMoves()
{
    QFETCH(QString, kind);
    TestEnv env;
    OPEN(env, kind);
    struct Case {
        StockBillKind kind;
        const char *header, *line;   // a booked bill of the kind
    };
    // What marks a number as booked differs: losses and overflows have a header row in bsd or byd,
    // while for a transfer it is a journal row with bz 'db'.
    for (const Case &k :
         {Case{StockBillKind::Loss, "insert into bsd(id, jbr, ck, bsrq) values(?, 1, 1, '2007-01-05')",
               "insert into bssp(bsid, spid, sl) values(?, '0101001', 1)"},
          Case{StockBillKind::Overflow, "insert into byd(id, jbr, ck, byrq) values(?, 1, 1, '2007-01-05')",
               "insert into bysp(byid, spid, sl) values(?, '0101001', 1)"},
          Case{StockBillKind::Transfer, "insert into tempxsph(bz, djh, spid, sl) values('db', ?, '0101001', 1)",
               "insert into dbsp(dbid, spid, sl) values(?, '0101001', 1)"}}) {
        const StockBillMode &m = StockBillModeOf(k.kind);
        const QString no = k.kind == StockBillKind::Transfer
                               ? NextTransferNo(Now)
                               : NextLossOverflowNo(k.kind == StockBillKind::Loss, Now);
        QVERIFY(TestDb::exec(QString::fromLatin1(k.header), {no}));
        QVERIFY(TestDb::exec(QString::fromLatin1(k.line), {no}));
        // A window that drew the number before the bill was booked.
        const DraftLineWrite moved = WriteStockBillLine(k.kind, no, true, Now, TestShop::TeddyBear, 1,
                                                        1, "admin");
        QVERIFY2(moved.ok, qPrintable(moved.error));
        QVERIFY(moved.billNo != no);
        // The letters and the day stay as they were; only the running number behind them moves.
        QCOMPARE(moved.billNo.left(8), no.left(8));
        // Held by that draft now: the next window's first line moves on again.
        const DraftLineWrite next = WriteStockBillLine(k.kind, moved.billNo, true, Now,
                                                       TestShop::TeddyBear, 1, 1, "admin");
        QVERIFY(next.ok);
        QVERIFY(next.billNo != moved.billNo && next.billNo != no);
        // Still one line: the next window's bear went to its own number and was not merged into
        // this draft, though it is the same goods.
        QCOMPARE(count("select count(*) from " + m.lineTable + " where " + m.billColumn + "=?",
                       {moved.billNo}), 1);
        // On the booked number nothing more is written, deleted or booked.
        const QString before = snapshot();
        const QString refused = QStringLiteral("单据%1已保存，不能再修改，请重新开单!").arg(no);
        // With first set to false the line cannot move to a free number, since earlier lines of
        // its bill would stay behind, so it is refused instead.
        QCOMPARE(WriteStockBillLine(k.kind, no, false, Now, TestShop::MusicBox, 2, 1, "admin").error,
                 refused);
        QCOMPARE(DeleteStockBillLine(k.kind, no, TestShop::MusicBox), refused);
        const StockBillResult r = k.kind == StockBillKind::Transfer
                                      ? BookStockTransfer(transfer(no, 1, 2))
                                      : BookLossOverflowBill(lossBill(k.kind == StockBillKind::Loss, no));
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QStringLiteral("单据号%1已被其他单据使用，本单未保存，请重新开单!").arg(no));
        // One comparison covers the refused line, the refused delete and the refused save
        // together.
        QCOMPARE(snapshot(), before);
    }
}

void TestBsbyBooking::twoWindowsOneNumber_data()
{
    QTest::addColumn<QString>("kind");
    // The bill kind travels as an int and is cast back in the test, so the enum need not be known
    // to Qt's metatype system.
    QTest::addColumn<int>("billKind");
    for (const char *k : {"sqlite", "postgres"})
        for (const auto &[bill, name] : {std::pair{StockBillKind::Loss, "loss"},
                                         {StockBillKind::Overflow, "overflow"},
                                         {StockBillKind::Transfer, "transfer"}})
            QTest::addRow("%s %s", k, name) << QString::fromLatin1(k) << int(bill);
}

// Two windows opened before either saved drew the same number. The second one's first line
// finds the number claimed and moves on; the first saves while the second still edits (and
// holds no transaction meanwhile); the second saves after. Each bill books its own lines once,
// also where both hold the same goods.
void TestBsbyBooking::twoWindowsOneNumber()
{
    QFETCH(QString, kind);
    QFETCH(int, billKind);
    const auto k = StockBillKind(billKind);
    TestEnv env;
    OPEN(env, kind);
    Db::Connection &other = Db::second();
    QString error;
    QVERIFY2(other.open(Db::shared().target(), &error), qPrintable(error));
    const QString drawn = k == StockBillKind::Transfer
                              ? NextTransferNo(Now)
                              : NextLossOverflowNo(k == StockBillKind::Loss, Now);
    // Drawing a number reserves nothing, so the second connection gets the same one; only a
    // written first line claims it.
    QCOMPARE(k == StockBillKind::Transfer ? NextTransferNo(Now, other)
                                          : NextLossOverflowNo(k == StockBillKind::Loss, Now, other),
             drawn);

    // The number is passed by pointer because the first line may come back with another one, and
    // every later line and the save must use that.
    const auto line = [&](Db::Connection &c, QString *no, bool first, const QString &spid, int q) {
        const DraftLineWrite w = WriteStockBillLine(k, *no, first, Now, spid, q, 1, "admin", c);
        QVERIFY2(w.ok, qPrintable(w.error));
        *no = w.billNo;
    };
    QString mine = drawn, theirs = drawn;
    line(Db::shared(), &mine, true, TestShop::MusicBox, 1);
    line(other, &theirs, true, TestShop::MusicBox, 2);
    QCOMPARE(mine, drawn);
    QVERIFY(theirs != drawn);
    line(Db::shared(), &mine, false, TestShop::TeddyBear, 1);
    // An open write transaction in the second window would keep the first from saving on SQLite,
    // which allows one writer at a time.
    QVERIFY(!other.inTransaction());

    // The first window saves while the second still edits its bill.
    const auto book = [&](const QString &no, Db::Connection &c) {
        if (k == StockBillKind::Transfer) {
            StockTransferBill b = transfer(no, 1, 2);
            return BookStockTransfer(b, c);
        }
        return BookLossOverflowBill(lossBill(k == StockBillKind::Loss, no), c);
    };
    const StockBillResult first = book(mine, Db::shared());
    QVERIFY2(first.ok, qPrintable(first.error));
    QCOMPARE(first.billNo, mine);
    line(other, &theirs, false, TestShop::TeddyBear, 3);
    const StockBillResult second = book(theirs, other);
    QVERIFY2(second.ok, qPrintable(second.error));
    QCOMPARE(second.billNo, theirs);
    other.close();

    const StockBillMode &m = StockBillModeOf(k);
    const int rowsPerLine = k == StockBillKind::Transfer ? 2 : 1;
    // Expected quantities per bill: 1 box and 1 bear in the first, 2 boxes and 3 bears in the
    // second. Lines leaking from one bill to the other would show up here.
    for (const auto &[no, music, teddy] : {std::tuple{mine, 1, 1}, {theirs, 2, 3}}) {
        QCOMPARE(count("select count(*) from " + m.lineTable + " where " + m.billColumn + "=?", {no}), 2);
        QCOMPARE(count("select sl from " + m.lineTable + " where " + m.billColumn + "=? and spid=?",
                       {no, TestShop::MusicBox}), music);
        QCOMPARE(count("select sl from " + m.lineTable + " where " + m.billColumn + "=? and spid=?",
                       {no, TestShop::TeddyBear}), teddy);
        QCOMPARE(count("select count(*) from tempxsph where djh=?", {no}), 2 * rowsPerLine);
        // The two rows of a transfer have opposite signs and would sum to 0, hence abs: 2 boxes
        // give 2 for a loss and 4 for a transfer.
        QCOMPARE(count("select sum(abs(sl)) from tempxsph where djh=? and spid=?",
                       {no, TestShop::MusicBox}), music * rowsPerLine);
    }
    // The stock moved by both bills exactly once.
    const int sign = k == StockBillKind::Overflow ? 1 : -1;
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox}), 10 + sign * 3);
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::TeddyBear}), 5 + sign * 4);
    QVERIFY(totalsAgree());
}

// Eight rows: both engines, failing at the statement or only at the commit, for a loss and for a
// transfer.
void TestBsbyBooking::failedSaveKeepsLines_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("atCommit");
    QTest::addColumn<bool>("transferBill");
    for (const char *k : {"sqlite", "postgres"})
        for (bool atCommit : {false, true})
            for (bool t : {false, true})
                QTest::addRow("%s %s %s", k, atCommit ? "at commit" : "at once",
                              t ? "transfer" : "loss")
                    << QString::fromLatin1(k) << atCommit << t;
}

// A failed save books nothing and keeps the lines; the second save books once.
void TestBsbyBooking::failedSaveKeepsLines()
{
    QFETCH(QString, kind);
    QFETCH(bool, atCommit);
    QFETCH(bool, transferBill);
    TestEnv env;
    OPEN(env, kind);
    const StockBillKind k = transferBill ? StockBillKind::Transfer : StockBillKind::Loss;
    const QString no = transferBill ? NextTransferNo(Now) : NextLossOverflowNo(true, Now);
    const auto book = [&] {
        return transferBill ? BookStockTransfer(transfer(no, 1, 2))
                            : BookLossOverflowBill(lossBill(true, no));
    };
    // The trap sits on kc and is set before the lines are entered. Entering still succeeds, which
    // shows that draft lines leave the stock alone.
    QVERIFY(TestDb::injectFailure(kind, QStringLiteral("kc"), atCommit));
    QVERIFY(enter(k, no, {{TestShop::MusicBox, 2}, {TestShop::TeddyBear, 1}}));
    // Taken after the lines are written, so an equal snapshot later proves both that nothing was
    // booked and that the lines are still there.
    const QString before = snapshot();
    const StockBillResult r = book();
    QVERIFY(!r.ok);
    QVERIFY(!r.error.isEmpty());
    QCOMPARE(snapshot(), before);
    QVERIFY(!Db::shared().inTransaction());

    // The trap goes; the lines are still there and the second save books them once.
    if (kind == QLatin1String("postgres")) {
        QVERIFY(TestDb::exec("drop trigger tiq_fail_kc on kc"));
    } else {
        QVERIFY(TestDb::exec("drop trigger tiq_fail_insert_kc"));
        QVERIFY(TestDb::exec("drop trigger tiq_fail_update_kc"));
    }
    const StockBillResult again = book();
    QVERIFY2(again.ok, qPrintable(again.error));
    QCOMPARE(count("select count(*) from tempxsph where djh=?", {no}), transferBill ? 4 : 2);
    // 10 - 2 = 8; had the failed attempt left its part behind, this would be 6.
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox}), 8);
}

// Booked bills read back the same after the library is closed and opened again.
void TestBsbyBooking::savedBillsSurviveReopen()
{
    TestEnv env;
    OPEN(env, QStringLiteral("sqlite"));
    const QString bs = NextLossOverflowNo(true, Now);
    QVERIFY(enter(StockBillKind::Loss, bs, {{TestShop::MusicBox, 1}}));
    QVERIFY(BookLossOverflowBill(lossBill(true, bs)).ok);
    const QString by = NextLossOverflowNo(false, Now);
    QVERIFY(enter(StockBillKind::Overflow, by, {{TestShop::TeddyBear, 2}}));
    QVERIFY(BookLossOverflowBill(lossBill(false, by)).ok);
    const QString db = NextTransferNo(Now);
    QVERIFY(enter(StockBillKind::Transfer, db, {{TestShop::MusicBox, 4}}));
    QVERIFY(BookStockTransfer(transfer(db, 1, 2)).ok);
    const QString expected = snapshot();
    // Makes sure the snapshot really holds the transfer's receiving journal row, so the comparison
    // after reopening is not one of empty results.
    QVERIFY(expected.contains(QStringLiteral("分店仓库")));
    const Db::Target target = Db::shared().target();
    Db::shared().close();
    QVERIFY(Db::shared().open(target));
    QCOMPARE(snapshot(), expected);
    // The boxes lost 1 and gave 4 to the second warehouse, 10 - 5 = 5; the bears gained 2, 5 + 2 =
    // 7.
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox}), 5);
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::TeddyBear}), 7);
    QVERIFY(totalsAgree());
}

// An overflow or a transfer that would carry a warehouse's stock past what a quantity holds
// (2,147,483,647 on a server) is refused naming the goods, on both engines; nothing is written.
void TestBsbyBooking::stockLimit()
{
    QFETCH(QString, kind);
    TestEnv env;
    OPEN(env, kind);
    const QString refusal =
        QStringLiteral("商品音乐盒（0101001）的库存数量将超过2147483647，无法保存!");
    // The main warehouse holds 10, the second all but 10 of the limit: the total is the limit.
    QVERIFY(TestDb::exec("insert into kc(spid, ck, sl, cbj) values(?, 2, 2147483637, 20)",
                         {TestShop::MusicBox}));
    QVERIFY(TestDb::exec("update spxx set kc=2147483647 where id=?", {TestShop::MusicBox}));
    const QString by = NextLossOverflowNo(false, Now);
    // This 1 brings the main row only to 11. It is the shop total, already at 2147483647, that
    // would pass the limit.
    QVERIFY(enter(StockBillKind::Overflow, by, {{TestShop::MusicBox, 1}}));
    const QString db = NextTransferNo(Now);
    // Here the total stays the same and the receiving row is the obstacle: 2147483637 + 11 is one
    // past the limit.
    QVERIFY(enter(StockBillKind::Transfer, db, {{TestShop::MusicBox, 11}}));
    const QString before = snapshot();

    QCOMPARE(BookLossOverflowBill(lossBill(false, by)).error, refusal);
    QCOMPARE(BookStockTransfer(transfer(db, 1, 2)).error, refusal);
    QCOMPARE(snapshot(), before);

    // Up to the limit the move books.
    QVERIFY(TestDb::exec("update dbsp set sl=10 where dbid=?", {db}));
    const StockBillResult moved = BookStockTransfer(transfer(db, 1, 2));
    QVERIFY2(moved.ok, qPrintable(moved.error));
    // Read as 64 bits instead of through count, so a value beyond the int range could not be
    // narrowed into a match.
    QCOMPARE(TestDb::scalar("select sl from kc where spid=? and ck=2", {TestShop::MusicBox})
                 .toLongLong(),
             qint64(2147483647));
    QVERIFY(totalsAgree());
}

// Starts the tests with a QCoreApplication, so no display is needed. The .moc include has to stay
// because the Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(TestBsbyBooking)
#include "tst_bsbybooking.moc"
