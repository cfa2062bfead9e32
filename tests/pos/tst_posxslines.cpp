/*
 * Runs the till's line functions against a seeded shop database, once on SQLite and once on
 * PostgreSQL, and checks the rows they leave in lsxssp, tempkc and lsxsd. A test fetches its
 * engine kind, opens its own TestEnv, pins the clock to Now and then calls AddPosGoods or one of
 * the SetPos and DeletePosLines functions. Results are read back with plain SQL through small
 * helpers, so a wrong return value and a wrong row are caught separately. The pure rate
 * calculation is checked without a database. The clock is shared between tests, so it is reset
 * after each one.
 */
#include "pos/posxs_lines.h"

#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "shop/BillWidgets.h"
#include "shop/Globalsjxc.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QSqlQuery>
#include <QTest>

namespace {

// The dates in the offer cases and the digits 260610 in the bill numbers match this day, so
// changing it means changing them too.
const QDateTime Now(QDate(2026, 6, 10), QTime(9, 30));
const QString No1 = QStringLiteral("XS260610010001");
const QString No2 = QStringLiteral("XS260610010002");

// Amounts are parsed from decimal text, so an expected value such as 8.5 or 0.95 never passes
// through a binary double.
Currency yuan(const char *s) { return Currency::fromString(QString::fromLatin1(s)); }

// Variadic because the commas inside a braced value list would otherwise split the macro's
// arguments. QVERIFY2 returns from the enclosing function on failure, so this works only directly
// inside a void test function.
#define SQL(...) QVERIFY2(TestDb::exec(__VA_ARGS__), "fixture statement failed")

Currency money(const QString &sql, const QVariantList &values = {})
{
    return Currency::fromVariant(TestDb::scalar(sql, values));
}

// Reads any whole number, so it serves for quantities (select sl) as well as for select count(*).
int count(const QString &sql, const QVariantList &values = {})
{
    return TestDb::scalar(sql, values).toInt();
}

// Member fields stay at the PosBill defaults; a test that needs them sets them on the returned
// copy. With first true, AddPosGoods may move the bill to another number, so callers then rely on
// the billNo of the result.
PosBill bill(const QString &no = No1, bool first = true)
{
    PosBill b;
    b.billNo = no;
    b.firstLine = first;
    b.billDate = Now;
    b.warehouseId = TestShop::MainWarehouse;
    b.operatorName = QStringLiteral("admin");
    return b;
}

// Gives one "id|itjsp" string per row found, so one comparison checks both the match and the offer
// flag; goods without an offer end in a bare "|". PosGoodsSql fills params while building the
// text, so it has to run before Db::named reads them.
QStringList goodsFound(const QString &text, int warehouse = TestShop::MainWarehouse)
{
    QVariantMap params;
    const QString sql = PosGoodsSql(warehouse, text, &params);
    QSqlQuery q = Db::run(Db::shared(), sql, Db::named(params));
    QStringList ids;
    while (q.next())
        ids << q.value(QStringLiteral("id")).toString() + QLatin1Char('|')
                   + q.value(QStringLiteral("itjsp")).toString();
    return ids;
}

// Snapshots of these queries are compared before and after a call that must write nothing. The
// order by clauses keep the row order fixed, so a difference means changed data.
const QStringList LineTables{
    QStringLiteral("select xsid, spid, dj, sl, zje, dzl, zhje, tid from lsxssp order by id"),
    QStringLiteral("select xsid, spid, sl, tid from tempkc order by tid"),
    QStringLiteral("select id, kh from lsxsd order by id")};

} // namespace

class TestPosLines : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after every data row, also when a check failed and left the test early,
    // so a pinned clock can't leak into the next one.
    void cleanup() { Clock::reset(); }

    // Qt Test doesn't run slots ending in _data as tests; it pairs them with a test by name. That
    // is why each database test has its own one-line forwarder to this shared table.
    void kinds_data();
    void addingRaisesOneLine_data() { kinds_data(); }
    void addingRaisesOneLine();
    void goodsSearch_data() { kinds_data(); }
    void goodsSearch();
    void offers_data() { kinds_data(); }
    void offers();
    void discountedPrices_data() { kinds_data(); }
    void discountedPrices();
    void priceRate_data();
    void priceRate();
    void panelRefusals_data() { kinds_data(); }
    void panelRefusals();
    void memberRates_data();
    void memberRates();
    void deletes_data() { kinds_data(); }
    void deletes();
    void numbers_data() { kinds_data(); }
    void numbers();
    void failedScratchRowWritesNothing_data() { kinds_data(); }
    void failedScratchRowWritesNothing();
};

void TestPosLines::kinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

void TestPosLines::addingRaisesOneLine()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    Clock::set(Now);
    // Only the first pass is marked as a first line; the second adds the same goods to the open
    // bill and must raise the quantity to 2, giving 2 x 35 = 70.
    for (int i = 0; i < 2; ++i) {
        const PosLineResult r = AddPosGoods(bill(No1, i == 0), TestShop::MusicBox);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.billNo, No1);
    }
    QCOMPARE(count("select count(*) from lsxssp"), 1);
    QCOMPARE(count("select sl from lsxssp"), 2);
    QCOMPARE(money("select zje from lsxssp"), yuan("70"));
    QCOMPARE(money("select zhje from lsxssp"), yuan("70"));
    QCOMPARE(count("select sl from tempkc"), 2);
    // The scratch row and the line are tied by tid: both tempkc.tid and the line's own tid hold
    // the line's id.
    QCOMPARE(TestDb::scalar("select tid from tempkc"), TestDb::scalar("select id from lsxssp"));
    QCOMPARE(TestDb::scalar("select tid from lsxssp"), TestDb::scalar("select id from lsxssp"));
    QCOMPARE(TestDb::scalar("select czy from lsxssp").toString(), QStringLiteral("admin"));
}

void TestPosLines::goodsSearch()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    Clock::set(Now);
    // The bear only in the branch; the disabled card with stock; two codes for the wildcards.
    SQL("update kc set ck=2 where spid=?", {TestShop::TeddyBear});
    SQL("insert into kc(spid, ck, sl, cbj) values (?, 1, 4, 1)", {TestShop::OldCard});
    // AX1 differs from A_1 only where the underscore stands, so it would show up in the a_1 search
    // if the underscore acted as a LIKE wildcard.
    SQL("insert into spxx(id, spmc, jm, jy, sj) values ('A_1', '甲', 'JA_1', 0, 5),"
        " ('AX1', '乙', 'JAX1', 0, 5), ('50%', '丙', 'BB', 0, 5)");
    SQL("insert into kc(spid, ck, sl, cbj) values ('A_1', 1, 1, 1), ('AX1', 1, 1, 1),"
        " ('50%', 1, 1, 1)");
    const QString m = TestShop::MusicBox + QStringLiteral("|");
    QCOMPARE(goodsFound(TestShop::MusicBox), QStringList{m});
    QCOMPARE(goodsFound(QStringLiteral("yyh")), QStringList{m});    // pinyin, any case
    QCOMPARE(goodsFound(QStringLiteral("YH")), QStringList{m});     // initials anywhere
    QCOMPARE(goodsFound(QStringLiteral("101001")), QStringList());  // the code from its start
    QCOMPARE(goodsFound(TestShop::TeddyBear), QStringList());
    QCOMPARE(goodsFound(TestShop::TeddyBear, TestShop::SecondWarehouse),
             QStringList{TestShop::TeddyBear + QStringLiteral("|")});
    QCOMPARE(goodsFound(TestShop::OldCard), QStringList());
    QCOMPARE(goodsFound(QStringLiteral("a_1")), QStringList{QStringLiteral("A_1|")});
    QCOMPARE(goodsFound(QStringLiteral("50%")), QStringList{QStringLiteral("50%|")});
    // The quotes are searched for as ordinary text. Were they to end the SQL string, '1'='1' would
    // be true for every row.
    QCOMPARE(goodsFound(QStringLiteral("1' or '1'='1")), QStringList());
    // An empty text matches all goods on offer in this warehouse: the music box, A_1, AX1 and 50%.
    // The bear sits in the other warehouse and the old card is disabled.
    QCOMPARE(goodsFound(QString()).size(), 4);
}

void TestPosLines::offers()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    Clock::set(Now);
    const QString n = TestShop::Necklace;   // sj 128, tj 99, hytj 88
    SQL("insert into kc(spid, ck, sl, cbj) values (?, 1, 9, 80)", {n});
    struct Case {
        const char *name;
        int tjsp;
        const char *end;
        bool member;
        const char *price;
        const char *rate;
        const char *flag;
    };
    // An offer lasts through the whole of its end day: at 9:30 an end of midnight the same morning
    // still counts. While it runs, the member flag picks 88 over 99 and the rate stays 1 despite
    // the 0.9 on the bill; otherwise the list price of 128 takes the 0.9.
    const Case cases[] = {
        {"ends today, no member", 1, "2026-06-10", false, "99", "1", "是"},
        {"ends today at midnight, member", 1, "2026-06-10 00:00:00", true, "88", "1", "是"},
        {"ended yesterday", 1, "2026-06-09 23:59:59", false, "128", "0.9", ""},
        {"no flag, future end", 0, "2099-01-01", true, "128", "0.9", ""},
    };
    int i = 0;
    for (const Case &c : cases) {
        SQL("update spxx set tjsp=?, jzrq=? where id=?", {c.tjsp, QString::fromLatin1(c.end), n});
        QCOMPARE(goodsFound(n), QStringList{n + QLatin1Char('|') + QString::fromUtf8(c.flag)});
        // Each case gets its own bill number, since adding the same goods to one bill would raise
        // the existing line instead of pricing a new one.
        PosBill b = bill(QStringLiteral("XS2606100100%1").arg(10 + i++), true);
        b.member = c.member;
        b.memberRate = yuan("0.9");
        const PosLineResult r = AddPosGoods(b, n);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY2(money("select dj from lsxssp where xsid=?", {r.billNo}) == yuan(c.price), c.name);
        QVERIFY2(money("select dzl from lsxssp where xsid=?", {r.billNo}) == yuan(c.rate), c.name);
    }
}

void TestPosLines::discountedPrices()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    Clock::set(Now);
    struct Case {
        const char *price;
        const char *rate;
        int quantity;
        const char *unit;
        const char *amount;
    };
    // 8.4915 and two halves: rounded once to the jiao, away from zero, on either engine. At no
    // discount the list price is charged as it is, and a discount's rounding never charges
    // more than the list price.
    const Case cases[] = {{"9.99", "0.85", 2, "8.5", "17"},
                          {"3", "0.15", 1, "0.5", "0.5"},
                          {"0.9", "0.5", 3, "0.5", "1.5"},
                          {"9.99", "1", 2, "9.99", "19.98"},
                          {"9.99", "0.99", 1, "9.9", "9.9"},
                          {"9.98", "0.999", 1, "9.98", "9.98"}};
    SQL("update kc set sl=100 where spid=?", {TestShop::MusicBox});
    int i = 0;
    for (const Case &c : cases) {
        const QString no = QStringLiteral("XS2606100100%1").arg(20 + i++);
        // The price is changed before the goods are added, because the line takes its price from
        // spxx at that moment.
        SQL("update spxx set sj=? where id=?", {yuan(c.price).toDouble(), TestShop::MusicBox});
        QVERIFY(AddPosGoods(bill(no), TestShop::MusicBox).ok);
        QVERIFY(SetPosRate(no, TestShop::MusicBox, yuan(c.rate)).ok);
        QVERIFY(SetPosQuantity(no, TestShop::MusicBox, c.quantity).ok);
        // The unit price is rounded first and then multiplied: 0.9 at 0.5 gives 0.45, so 0.5, and
        // three make 1.5. Rounding the total of 1.35 instead would give 1.4. The quantity is set
        // after the rate, so this also shows that the amount is worked out again.
        QCOMPARE(money("select zhje from lsxssp where xsid=?", {no}), yuan(c.amount));
        // The table's zje ignores the discount: 9.99 x 2 = 19.98 while zhje is 17.
        QCOMPARE(money("select zje from lsxssp where xsid=?", {no}),
                 yuan(c.price) * c.quantity);

        DataSet lines;
        AddPosLineFields(lines);
        OpenDataSet(&lines, PosLinesSql(),
                    {{"dh", no}, {"dh1", no}, {"ckid", TestShop::MainWarehouse}});
        QCOMPARE(lines.recordCount(), 1);
        QCOMPARE(Currency::fromVariant(lines.fieldByName("zqdj")->value()), yuan(c.unit));
        // In this result set zje is the discounted amount, unlike the table column of the same
        // name checked above.
        QCOMPARE(ColumnTotal(lines, QStringLiteral("zje")), yuan(c.amount));
        QCOMPARE(lines.fieldByName("xh")->value().toInt(), 1);
    }
}

void TestPosLines::priceRate_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("rate");
    // PriceRate itself has no upper limit, so 12 against 10 gives 1.2; the cap at 1 is applied
    // when a rate is set on a line.
    QTest::newRow("above the price") << "12" << "1.2";
    QTest::newRow("rounded up") << "8.456" << "0.85";
    // An exact half goes to the even digit: 0.845 becomes 0.84 and 0.855 becomes 0.86. This
    // differs from the discounted unit price, where halves go away from zero.
    QTest::newRow("half to even, down") << "8.45" << "0.84";
    QTest::newRow("half to even, up") << "8.55" << "0.86";
    QTest::newRow("free") << "0" << "0";
}

void TestPosLines::priceRate()
{
    QFETCH(QString, typed);
    QFETCH(QString, rate);
    QCOMPARE(PriceRate(Currency::fromString(typed), Currency(10)), Currency::fromString(rate));
}

void TestPosLines::panelRefusals()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    Clock::set(Now);
    const QString g = TestShop::MusicBox;
    QVERIFY(AddPosGoods(bill(), g).ok);
    QVERIFY(SetPosRate(No1, g, yuan("1.5")).ok);   // a rate above 1 is none
    QCOMPARE(money("select dzl from lsxssp"), yuan("1"));
    // A typed price is stored as a rate against the list price: 28 / 35 = 0.8.
    QVERIFY(SetPosPrice(No1, g, yuan("28")).ok);
    QCOMPARE(money("select dzl from lsxssp"), yuan("0.8"));
    QCOMPARE(money("select zhje from lsxssp"), yuan("28"));

    const QString before = TestDb::snapshot(LineTables);
    for (const std::optional<int> q : {std::optional<int>(0), std::optional<int>(-1),
                                       std::optional<int>()}) {
        const PosLineResult r = SetPosQuantity(No1, g, q);
        QVERIFY(!r.ok);
        // A missing quantity gets the same message as zero; only -1 gets the other one.
        QCOMPARE(r.error, q && *q < 0 ? QStringLiteral("数量必须大于0，请确认!")
                                      : QStringLiteral("数量不能为0，请确认!"));
    }
    QVERIFY(!SetPosPrice(No1, g, yuan("-5")).ok);
    QCOMPARE(TestDb::snapshot(LineTables), before);

    // A line at price 0 takes the typed price at no discount.
    SQL("update lsxssp set dj=0, dzl=0.5");
    QVERIFY(SetPosPrice(No1, g, yuan("6")).ok);
    QCOMPARE(money("select dj from lsxssp"), yuan("6"));
    QCOMPARE(money("select dzl from lsxssp"), yuan("1"));
    QCOMPARE(money("select zhje from lsxssp"), yuan("6"));
}

// A line at the previous member rate takes the new rate; any other line keeps its own rate unless
// the new one is lower.
void TestPosLines::memberRates_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    for (const char *k : {"sqlite", "postgres"}) {
        // A member at 0.9: the line at no discount takes it, the one lowered by hand keeps 0.8.
        QTest::addRow("%s: member chosen", k)
            << k << "1" << "0.9" << QStringList{"1", "0.8"} << QStringList{"0.9", "0.8"};
        // Taken off: his rate goes, the cashier's stays.
        QTest::addRow("%s: member cancelled", k)
            << k << "0.9" << "1" << QStringList{"0.9", "0.8"} << QStringList{"1", "0.8"};
        // Another member at 0.95 in place of the one at 0.9: his own rate, not the last one's.
        QTest::addRow("%s: member changed", k)
            << k << "0.9" << "0.95" << QStringList{"0.9", "0.8"} << QStringList{"0.95", "0.8"};
        QTest::addRow("%s: member below the hand rate", k)
            << k << "1" << "0.7" << QStringList{"1", "0.8"} << QStringList{"0.7", "0.7"};
    }
}

// A member never pays more for being one; the amounts follow the rates.
void TestPosLines::memberRates()
{
    QFETCH(QString, kind);
    QFETCH(QString, previous);
    QFETCH(QString, rate);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    Clock::set(Now);
    // One price of 25 for both goods, at quantity 1, lets the expected amount be the discounted
    // unit price: 0.95 gives 23.75, rounded to 23.8.
    SQL("update spxx set sj=25 where id in (?, ?)", {TestShop::MusicBox, TestShop::TeddyBear});
    const QString goods[2] = {TestShop::MusicBox, TestShop::TeddyBear};
    for (int i = 0; i < 2; ++i) {
        QVERIFY(AddPosGoods(bill(No1, i == 0), goods[i]).ok);
        // The member's rate and the cashier's are set up through the same call, so only the
        // previous rate passed below tells them apart.
        QVERIFY(SetPosRate(No1, goods[i], yuan(qPrintable(before.at(i)))).ok);
    }
    // The new rate goes before the previous one, the reverse of the data columns. Both are
    // Currency, so swapping them would still compile.
    const PosLineResult r =
        SetPosMemberRate(No1, yuan(qPrintable(rate)), yuan(qPrintable(previous)));
    QVERIFY2(r.ok, qPrintable(r.error));
    for (int i = 0; i < 2; ++i) {
        const Currency expected = yuan(qPrintable(after.at(i)));
        QCOMPARE(money("select dzl from lsxssp where spid=?", {goods[i]}), expected);
        QCOMPARE(money("select zhje from lsxssp where spid=?", {goods[i]}),
                 DiscountedUnitPrice(Currency(25), expected));
    }
}

void TestPosLines::deletes()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    Clock::set(Now);
    // A recalled held bill: its header has no customer yet.
    SQL("insert into lsxsd(id, kh, ck, zt) values (?, 0, 1, 'pos'), (?, 11, 1, 'pos')",
        {No1, No2});
    // Not marked as a first line, so the goods go under No1 although a header already holds that
    // number.
    QVERIFY(AddPosGoods(bill(No1, false), TestShop::MusicBox).ok);
    QVERIFY(AddPosGoods(bill(No1, false), TestShop::TeddyBear).ok);
    SQL("insert into lsxssp(xsid, spid, dj, sl, zje, dzl, zhje) values (?, ?, 35, 1, 35, 1, 35)",
        {No2, TestShop::MusicBox});

    QVERIFY(DeletePosLines(No1, TestShop::MusicBox).ok);
    QCOMPARE(count("select count(*) from lsxssp where xsid=?", {No1}), 1);
    QCOMPARE(count("select count(*) from tempkc where xsid=?", {No1}), 1);
    // Deleting a single line already removes the held bill's header, while the bill's other line
    // stays.
    QCOMPARE(count("select count(*) from lsxsd where id=?", {No1}), 0);
    // An empty goods id stands for all lines of the bill.
    QVERIFY(DeletePosLines(No1, QString()).ok);
    QCOMPARE(count("select count(*) from lsxssp where xsid=?", {No1}), 0);
    QCOMPARE(count("select count(*) from tempkc where xsid=?", {No1}), 0);
    // A booked sale keeps its header and its lines: nothing under its number is deleted.
    const PosLineResult booked = DeletePosLines(No2, QString());
    // The customer 11 in the header marks the sale as booked; closed lets the caller tell this
    // refusal from other failures.
    QVERIFY(!booked.ok && booked.closed);
    QCOMPARE(count("select count(*) from lsxsd where id=?", {No2}), 1);
    QCOMPARE(count("select count(*) from lsxssp where xsid=?", {No2}), 1);
}

void TestPosLines::numbers()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    Clock::set(Now);
    // Two tills showing one number: the second one's first line moves to the next.
    QCOMPARE(AddPosGoods(bill(No1, true), TestShop::MusicBox).billNo, No1);
    const PosLineResult second = AddPosGoods(bill(No1, true), TestShop::TeddyBear);
    QVERIFY2(second.ok, qPrintable(second.error));
    QCOMPARE(second.billNo, No2);
    QCOMPARE(count("select count(*) from lsxssp where xsid=?", {No2}), 1);
    // The scratch row has to carry the new number too, or it would be counted under the first
    // till's bill.
    QCOMPARE(count("select count(*) from tempkc where xsid=?", {No2}), 1);
    // A sales entry holding the next number: the till skips it too.
    SQL("insert into shsp(djh, spid, dj, sl, zje) values ('XS260610010003', ?, 1, 1, 1)",
        {TestShop::MusicBox});
    QCOMPARE(AddPosGoods(bill(QStringLiteral("XS260610010003"), true), TestShop::MusicBox).billNo,
             QStringLiteral("XS260610010004"));
}

void TestPosLines::failedScratchRowWritesNothing()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    Clock::set(Now);
    // Makes writes to tempkc fail, so AddPosGoods has to take back the sale line along with the
    // scratch row.
    QVERIFY(TestDb::injectFailure(kind, QStringLiteral("tempkc")));
    const QString before = TestDb::snapshot(LineTables);
    const PosLineResult r = AddPosGoods(bill(), TestShop::MusicBox);
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(QStringLiteral("注入的故障")), qPrintable(r.error));
    // The caller gets its own bill number back on failure and can try again under it.
    QCOMPARE(r.billNo, No1);
    QCOMPARE(TestDb::snapshot(LineTables), before);
}

// The guiless main creates a QCoreApplication, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestPosLines)
#include "tst_posxslines.moc"
