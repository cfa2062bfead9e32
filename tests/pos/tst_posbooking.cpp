/*
 * Checks that booking a till sale keeps header, journal, goods copies, stock, cash book and member
 * card in step, and that a refused booking leaves them as they were. The usual path is to open a
 * test shop, fix the clock, write two lines worth 34.4 under one bill number, pass a matching
 * PosSale to BookPosSale and read the tables back by SQL. The lines must be stored first, since
 * the sale built here carries the number and the amount due but no lines. Further tests cover
 * reopening the library, two threads booking at once, and rounding to whole fen.
 */
#include "pos/posxs_booking.h"

#include "core/Globals.h"
#include "platform/db/Connection.h"
#include "platform/text/Clock.h"
#include "pos/hygl_data.h"
#include "pos/posxs_lines.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QTest>

#include <thread>

namespace {

// Clock is set to this moment in the tests, and bills and sales take their dates from it; the same
// day stands in No as 260610, so change the two together.
const QDateTime Now(QDate(2026, 6, 10), QTime(9, 30));
const QString No = QStringLiteral("XS260610010001");

// Amounts are given as text, so no double literal such as 34.4 comes between the expected value
// and Currency.
Currency yuan(const char *s) { return Currency::fromString(QString::fromLatin1(s)); }

// Meant for queries that yield a single value; a query without a where clause relies on the table
// holding just the row under test.
Currency money(const QString &sql, const QVariantList &values = {})
{
    return Currency::fromVariant(TestDb::scalar(sql, values));
}

// A null reads as 0 here, so a check against 0 cannot tell a null column from a stored zero.
int count(const QString &sql, const QVariantList &values = {})
{
    return TestDb::scalar(sql, values).toInt();
}

QString text(const QString &sql, const QVariantList &values = {})
{
    return TestDb::scalar(sql, values).toString();
}

// The two lines of the till: 10 × 3 at no discount and 5.5 at 0.8 (4.4 charged).
bool twoLines()
{
    // Returns false instead of using QVERIFY, which would leave only this helper and let the test
    // run on; OPEN does the verifying.
    PosBill b;
    b.billNo = No;
    b.firstLine = true;
    b.billDate = Now;
    b.warehouseId = TestShop::MainWarehouse;
    b.operatorName = QStringLiteral("admin");
    // The prices must be set before the goods are added, because a line takes its price from spxx
    // when it is written: 10 × 3 + 5.5 × 0.8 = 34.4, the amount due in sale().
    if (!TestDb::exec("update spxx set sj=10 where id=?", {TestShop::MusicBox})
        || !TestDb::exec("update spxx set sj=5.5 where id=?", {TestShop::TeddyBear}))
        return false;
    // Only the first line of a bill is added with firstLine set; the second joins the bill that is
    // already there.
    PosBill more = b;
    more.firstLine = false;
    // A braced list is evaluated from left to right, so each line exists before its quantity or
    // rate is changed. All four calls have run before the loop looks at the first result.
    for (const PosLineResult &r :
         {AddPosGoods(b, TestShop::MusicBox), SetPosQuantity(No, TestShop::MusicBox, 3),
          AddPosGoods(more, TestShop::TeddyBear),
          SetPosRate(No, TestShop::TeddyBear, yuan("0.8"))}) {
        if (!r.ok) {
            qWarning() << r.error;
            return false;
        }
    }
    return true;
}

// Builds the sale that matches twoLines(). Only cash and card get their amount filled in here; for
// a combined payment the caller must split the 34.4 itself, as 30 from the card and 4.4 in cash.
PosSale sale(int kind = PayCash)
{
    PosSale s;
    s.billNo = No;
    s.date = Now.date();
    s.warehouseId = TestShop::MainWarehouse;
    s.warehouseName = QStringLiteral("主仓库");
    s.handlerId = TestShop::Employee;
    s.handlerName = QStringLiteral("张三");
    s.due = yuan("34.4");
    s.payment.kind = kind;
    // The kind is the index into this list: cash is 1 and combined is 5, as the fkfs checks show,
    // so the empty entry at 0 keeps the positions right. A kind beyond the list would fail in
    // at().
    s.kindText = QStringList{"", "现金", "储值卡", "信用卡", "代价券", "联合结账"}.at(kind);
    s.operatorName = QStringLiteral("admin");
    if (kind == PayCash)
        s.payment.cash = s.due;
    else if (kind == PayCard)
        s.payment.card = s.due;
    return s;
}

// Works on a copy, so the sale passed in stays without a member.
PosSale withMember(PosSale s)
{
    s.memberId = TestShop::Member;
    s.cardNo = TestShop::MemberCard;
    s.memberName = QStringLiteral("王五");
    return s;
}

// What a refused booking must leave untouched. Rows are sorted so that two snapshots compare equal
// whatever order the database returns them in; tables listed with count(*) are checked only for
// added or removed rows, which is why reloaded() adds their full contents.
const QStringList Booked{
    QStringLiteral("select * from lsxsd order by id"),
    QStringLiteral("select spid, ck, sl, xssl, cbj from kc order by spid, ck"),
    QStringLiteral("select id, kc from spxx order by id"),
    QStringLiteral("select count(*) from tempxsph"),
    QStringLiteral("select count(*) from tempspbd"),
    QStringLiteral("select count(*) from xjyh"), QStringLiteral("select count(*) from shsp"),
    QStringLiteral("select hykh, knje, xfje, jf from hygl order by id"),
    QStringLiteral("select xsid, spid, dj, sl, zje, dzl, zhje from lsxssp order by id")};

} // namespace

class TestPosBooking : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after each test and each data row, also after a failure, so the fixed time
    // does not leak into the next one.
    void cleanup() { Clock::reset(); }
    // Not run as a test, because Qt Test skips slots ending in _data; the _data slots of the tests
    // that run on both databases call it.
    void kinds_data();
    void cashSale_data() { kinds_data(); }
    void cashSale();
    void customers_data() { kinds_data(); }
    void customers();
    void memberSales_data() { kinds_data(); }
    void memberSales();
    void refusals_data();
    void refusals();
    void reloaded();
    void twoTillsOnTheServer();
    void moneyInWholeFen_data() { kinds_data(); }
    void moneyInWholeFen();
};

void TestPosBooking::kinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

// A macro and not a function, because QFETCH and env must live in the test's own scope and a
// failing QVERIFY must return from the test itself. It needs a "kind" column in the test's data
// and declares kind for the code after it. The last statement has no semicolon; the call supplies
// it.
#define OPEN()                                                                              \
    QFETCH(QString, kind);                                                                  \
    TestEnv env;                                                                            \
    TIQ_OPEN_SHOP(env, kind);                                                               \
    Clock::set(Now);                                                                        \
    CurUserName = QStringLiteral("admin");                                                  \
    QVERIFY(twoLines())

void TestPosBooking::cashSale()
{
    OPEN();
    const PosSaleBooking r = BookPosSale(sale());
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.lines, 2);
    QCOMPARE(money("select yfje from lsxsd"), yuan("34.4"));
    QCOMPARE(money("select sfje from lsxsd"), yuan("34.4"));
    QCOMPARE(count("select fkfs from lsxsd"), 1);
    QCOMPARE(money("select xj from lsxsd"), yuan("34.4"));
    QCOMPARE(text("select zt from lsxsd"), QStringLiteral("pos"));
    QCOMPARE(count("select kh from lsxsd"), TestShop::WalkInCustomer);
    // Journal rows carry the charged price; the profit counts the discount.
    const QString j = "select %1 from tempxsph where djh=? and spid=?";
    // Expected values per line. The music box is charged 10 × 3 = 30 at a profit of -30; the bear
    // is charged 5.5 × 0.8 = 4.4 at -25.6. Sold counts are the quantities, 3 and 1.
    struct Line {
        QString spid;
        const char *dj, *zje, *dzl, *lr, *shsp;
        int sold;
    } lines[] = {{TestShop::MusicBox, "10", "30", "1", "-30", "30", 3},
                 {TestShop::TeddyBear, "4.4", "4.4", "0.8", "-25.6", "4.4", 1}};
    for (const Line &l : lines) {
        QCOMPARE(money(j.arg("dj"), {No, l.spid}), yuan(l.dj));
        QCOMPARE(money(j.arg("zje"), {No, l.spid}), yuan(l.zje));
        QCOMPARE(money(j.arg("dzl"), {No, l.spid}), yuan(l.dzl));
        QCOMPARE(money(j.arg("lr"), {No, l.spid}), yuan(l.lr));
        QCOMPARE(text(j.arg("ywf"), {No, l.spid}), QStringLiteral("散客"));
        QCOMPARE(money("select zje from shsp where djh=? and spid=?", {No, l.spid}), yuan(l.shsp));
        QCOMPARE(count("select xs from tempspbd where spid=?", {l.spid}), l.sold);
        QCOMPARE(count("select xssl from kc where ck=1 and spid=?", {l.spid}), l.sold);
    }
    // The journal row keeps the stock left after the sale, 10 - 3 = 7, the same figure that kc and
    // spxx must show below.
    QCOMPARE(count("select dqkc from tempxsph where djh=? and spid=?", {No, TestShop::MusicBox}), 7);
    // The header's profit is the sum of the two journal rows: -30 - 25.6 = -55.6.
    QCOMPARE(money("select lr from lsxsd"), yuan("-55.6"));
    QCOMPARE(count("select sl from kc where ck=1 and spid=?", {TestShop::MusicBox}), 7);
    QCOMPARE(count("select sl from kc where ck=1 and spid=?", {TestShop::TeddyBear}), 4);
    QCOMPARE(count("select kc from spxx where id=?", {TestShop::MusicBox}), 7);
    QCOMPARE(money("select je from xjyh where did=?", {No}), yuan("34.4"));
    QCOMPARE(text("select dlx from xjyh"), QStringLiteral("商品销售"));
    QCOMPARE(text("select kmmc from xjyh"), QStringLiteral("现金"));
    // The cash book names the salesperson chosen at the till, not the operator.
    QCOMPARE(text("select jbr from xjyh"), QStringLiteral("张三"));
    // The whole log text must match, including the number of goods lines (2, not the 4 pieces
    // sold) and 34.4 written without a trailing zero.
    QCOMPARE(count("select count(*) from usys_log where \"类型\"=?",
                   {QStringLiteral("增加销售单:%1,共2商品。金额:34.4元。").arg(No)}), 1);
    // The lines stay as the till wrote them.
    QCOMPARE(count("select count(*) from lsxssp where xsid=?", {No}), 2);
}

void TestPosBooking::customers()
{
    OPEN();
    // Neither "散客" nor "普通客户": customer 11. A recalled held bill's header is edited.
    QVERIFY(TestDb::exec("update khxx set khmc='门市' where khmc='散客'"));
    // Customer 0 marks a header that is not booked yet, so booking takes it over and the count of
    // headers stays 1. Compare the "number booked" row in refusals_data(), where customer 2 makes
    // the same number count as used.
    QVERIFY(TestDb::exec("insert into lsxsd(id, kh, ck, zt) values (?, 0, 1, 'pos')", {No}));
    // Nulls count as nothing.
    QVERIFY(TestDb::exec("update kc set xssl=null"));
    // From null, selling three gives 3 sold in kc.xssl and -3 in spxx.kc.
    QVERIFY(TestDb::exec("update spxx set kc=null"));
    const PosSaleBooking r = BookPosSale(sale(PayCredit));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(count("select count(*) from lsxsd"), 1);
    QCOMPARE(count("select kh from lsxsd"), 11);
    QCOMPARE(text("select kmmc from xjyh"), QStringLiteral("信用卡"));
    // Without a member the cash book names no customer; QCOMPARE takes a null and an empty QString
    // as equal, so either form passes.
    QCOMPARE(text("select gkmc from xjyh"), QString());
    QCOMPARE(count("select xssl from kc where ck=1 and spid=?", {TestShop::MusicBox}), 3);
    QCOMPARE(count("select kc from spxx where id=?", {TestShop::MusicBox}), -3);
}

void TestPosBooking::memberSales()
{
    OPEN();
    // With no row in hyjf points are off, so the 5 points set next must survive the sale; xfje
    // starts as null and must still come out as 34.4.
    QVERIFY(TestDb::exec("delete from hyjf"));
    QVERIFY(TestDb::exec("update hygl set xfje=null, jf=5"));
    PosSale s = withMember(sale(PayCombined));
    s.payment.card = yuan("30");
    s.payment.cash = yuan("4.4");
    PosSaleBooking r = BookPosSale(s);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(count("select kh from lsxsd"), TestShop::Member);
    QCOMPARE(text("select hykh from lsxsd"), TestShop::MemberCard);
    QCOMPARE(count("select fkfs from lsxsd"), 5);
    QCOMPARE(money("select czk from lsxsd"), yuan("30"));
    QCOMPARE(money("select xj from lsxsd"), yuan("4.4"));
    QCOMPARE(money("select xyk from lsxsd"), Currency());
    // Only the card's part leaves the balance, 100 - 30 = 70, while the spending counts the whole
    // 34.4.
    QCOMPARE(money("select knje from hygl"), yuan("70"));
    QCOMPARE(money("select xfje from hygl"), yuan("34.4"));
    QCOMPARE(money("select jf from hygl"), yuan("5"));   // points switched off
    QCOMPARE(r.salePoints, Currency());
    QCOMPARE(text("select kmmc from xjyh"), QStringLiteral("联合结账"));
    QCOMPARE(text("select gkmc from xjyh"), QStringLiteral("王五"));
    QCOMPARE(count("select count(*) from khxx where lwje<>0"), 0);

    // Points on: the sale's total.
    QVERIFY(TestDb::exec("insert into hyjf(jfyn) values (1)"));
    // Gives the booked lines a new number, so the second sale can use them without scanning again.
    // Both tables that hold the till's lines must move together.
    QVERIFY(TestDb::exec("update lsxssp set xsid='XS260610010002'"));
    QVERIFY(TestDb::exec("update tempkc set xsid='XS260610010002'"));
    s.billNo = QStringLiteral("XS260610010002");
    // Clears the old split; otherwise the 4.4 in cash would stay beside the full card payment.
    s.payment = TPayAmounts();
    s.payment.kind = PayCard;
    s.payment.card = s.due;
    s.kindText = QStringLiteral("储值卡");
    r = BookPosSale(s);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.salePoints, yuan("34.4"));
    // The 5 points kept from before plus 34.4 for this sale; the card goes from 70 to 70 - 34.4 =
    // 35.6.
    QCOMPARE(r.memberPoints, yuan("39.4"));
    QCOMPARE(money("select knje from hygl"), yuan("35.6"));
    QCOMPARE(text("select kmmc from xjyh where did=?", {s.billNo}), QStringLiteral("储值卡"));
}

void TestPosBooking::refusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("error");
    // The setup is either SQL run after the lines are written or "inject:" with a table name,
    // which refusals() hands to injectFailure. The error is only the part of the message that must
    // appear.
    for (const char *k : {"sqlite", "postgres"}) {
        QTest::addRow("%s: stock row gone", k)
            << k << "delete from kc where spid='0201001'" << "没有库存记录";
        QTest::addRow("%s: number booked", k)
            << k << "insert into lsxsd(id, kh, ck, zt) values ('XS260610010001', 2, 1, 'pos')"
            << "已被其他单据使用";
        // Changes a quantity behind the till's back, so the stored lines no longer fit the sale
        // about to be booked.
        QTest::addRow("%s: lines changed", k)
            << k << "update lsxssp set sl=4 where spid='0101001'" << "已被修改";
        QTest::addRow("%s: failure on the way", k) << k << "inject:shsp" << "注入的故障";
    }
}

void TestPosBooking::refusals()
{
    QFETCH(QString, setup);
    QFETCH(QString, error);
    OPEN();
    // mid(7) drops the seven characters of "inject:" and leaves the table name, here shsp.
    if (setup.startsWith("inject:"))
        QVERIFY(TestDb::injectFailure(kind, setup.mid(7)));
    else
        QVERIFY(TestDb::exec(setup));
    // Taken after the setup, so the setup's own change is not mistaken for something the booking
    // wrote.
    const QString before = TestDb::snapshot(Booked);
    // A member's sale, so that the check on hygl also covers the member's spending.
    const PosSaleBooking r = BookPosSale(withMember(sale()));
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(error), qPrintable(r.error));
    QCOMPARE(TestDb::snapshot(Booked), before);
}

// Booked, the library closed and opened again: everything as it was written, and as expected.
void TestPosBooking::reloaded()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    CurUserName = QStringLiteral("admin");
    QVERIFY(twoLines());
    PosSale s = withMember(sale(PayCombined));
    s.payment.card = yuan("30");
    s.payment.cash = yuan("4.4");
    QVERIFY(BookPosSale(s).ok);
    // Booked only counts the rows of these four tables, so their full contents are added to catch
    // a value that changes on reopening.
    const QStringList all = Booked + QStringList{
        QStringLiteral("select * from tempxsph order by djh, spid"),
        QStringLiteral("select * from tempspbd order by spid, xs"),
        QStringLiteral("select * from xjyh order by did"),
        QStringLiteral("select * from shsp order by djh, spid")};
    const QString before = TestDb::snapshot(all);
    // The path must be read before closeAll(), while the shared connection still has its target.
    const QString file = Db::shared().target().file;
    Db::closeAll();
    QVERIFY(Db::shared().open(Db::Target::library(file)));
    QCOMPARE(TestDb::snapshot(all), before);
    QCOMPARE(money("select yfje from lsxsd where id=?", {No}), yuan("34.4"));
    QCOMPARE(money("select czk from lsxsd where id=?", {No}), yuan("30"));
    QCOMPARE(money("select sum(zje) from tempxsph where djh=?", {No}), yuan("34.4"));
    QCOMPARE(money("select sum(zje) from shsp where djh=?", {No}), yuan("34.4"));
    QCOMPARE(money("select je from xjyh where did=?", {No}), yuan("34.4"));
    QCOMPARE(count("select sl from kc where ck=1 and spid=?", {TestShop::MusicBox}), 7);
    QCOMPARE(count("select kc from spxx where id=?", {TestShop::TeddyBear}), 4);
    QCOMPARE(money("select knje from hygl"), yuan("70"));
    QCOMPARE(money("select xfje from hygl"), yuan("34.4"));
}

void TestPosBooking::twoTillsOnTheServer()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "postgres");
    Clock::set(Now);
    // Both stock figures start at 1000, far above the 16 pieces sold, so each must end at 1000 -
    // 16 = 984 and a lost update would show as a higher number.
    QVERIFY(TestDb::exec("update kc set sl=1000 where spid=?", {TestShop::MusicBox}));
    QVERIFY(TestDb::exec("update spxx set kc=1000 where id=?", {TestShop::MusicBox}));
    const Db::Target target = Db::shared().target();
    constexpr int Bills = 8;
    // Each thread writes only its own entry and the main thread reads them after both joins, so no
    // lock is needed. QVERIFY would only return from the lambda, so errors are collected instead.
    QStringList errors[2];
    const auto till = [&](int n) {
        // Each till has a connection of its own, passed on to every call in the loop; leaving it
        // out would fall back on the default one.
        Db::Connection c(QStringLiteral("till%1").arg(n));
        QString error;
        if (!c.open(target, &error)) {
            errors[n] << error;
            return;
        }
        for (int i = 0; i < Bills; ++i) {
            PosBill b;
            // The till's digit comes before the five-digit counter, as in XS26061100003 for the
            // first till's fourth bill, so the two never use the same number.
            b.billNo = QStringLiteral("XS26061%1%2").arg(n + 1).arg(i, 5, 10, QLatin1Char('0'));
            b.firstLine = true;
            b.billDate = Now;
            b.warehouseId = TestShop::MainWarehouse;
            b.operatorName = QStringLiteral("till");
            const PosLineResult line = AddPosGoods(b, TestShop::MusicBox, c);
            PosSale s = sale();
            // Takes the number from the result of the scan, so the sale is booked under the number
            // the line was stored with.
            s.billNo = line.billNo;
            s.due = yuan("35");
            s.payment.cash = s.due;
            if (!line.ok) {
                errors[n] << line.error;
                continue;
            }
            const PosSaleBooking r = BookPosSale(s, c);
            if (!r.ok)
                errors[n] << r.error;
        }
    };
    std::thread first(till, 0), second(till, 1);
    first.join();
    second.join();
    QVERIFY2(errors[0].isEmpty() && errors[1].isEmpty(),
             qPrintable((errors[0] + errors[1]).join('\n')));
    QCOMPARE(count("select count(*) from lsxsd where zt='pos' and kh<>0"), 2 * Bills);
    QCOMPARE(count("select sl from kc where ck=1 and spid=?", {TestShop::MusicBox}),
             1000 - 2 * Bills);
    QCOMPARE(count("select xssl from kc where ck=1 and spid=?", {TestShop::MusicBox}), 2 * Bills);
    QCOMPARE(count("select kc from spxx where id=?", {TestShop::MusicBox}), 1000 - 2 * Bills);
    QCOMPARE(count("select count(*) from tempxsph where bz='xs'"), 2 * Bills);
    // Sixteen sales at 35 make 560.
    QCOMPARE(money("select sum(je) from xjyh where dlx='商品销售'"), Currency(35 * 2 * Bills));
}

// Ten top-ups of 0.1 and a card sale of ten goods at 0.1: the card ends at exactly 0, not at a
// double's residue that "knje<0" would find; a price of more than two decimals is stored, and so
// charged and booked, in whole fen.
void TestPosBooking::moneyInWholeFen()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    Clock::set(Now);
    CurUserName = QStringLiteral("admin");
    QVERIFY(TestDb::exec("update hygl set knje=0"));
    // As doubles, ten times 0.1 adds up to 0.9999999999999999, and taking 1 from that would leave
    // the card just below 0. In whole fen it is 10 × 10 = 100 fen, less 100.
    for (int i = 0; i < 10; ++i) {
        const TopUpResult r = TopUpMember(TestShop::MemberCard, QStringLiteral("0.1"),
                                          QStringLiteral("0.1"), QStringLiteral("admin"), {},
                                          Now);
        QVERIFY2(r.text.isEmpty(), qPrintable(r.text));
    }
    QVERIFY(TestDb::exec("update spxx set sj=0.1 where id=?", {TestShop::MusicBox}));
    QVERIFY(TestDb::exec("update spxx set sj=3.3333 where id=?", {TestShop::TeddyBear}));
    PosBill b;
    b.billNo = No;
    b.firstLine = true;
    b.billDate = Now;
    b.warehouseId = TestShop::MainWarehouse;
    b.operatorName = QStringLiteral("admin");
    QVERIFY(AddPosGoods(b, TestShop::MusicBox).ok);
    QVERIFY(SetPosQuantity(No, TestShop::MusicBox, 10).ok);
    PosSale s = withMember(sale(PayCard));
    s.due = yuan("1");
    s.payment.card = s.due;
    const PosSaleBooking r = BookPosSale(s);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(count("select count(*) from hygl where knje<0"), 0);
    // Together with the check above, this shows the one card ends at exactly 0 and not at a tiny
    // positive residue.
    QCOMPARE(count("select count(*) from hygl where knje=0"), 1);

    const QString other = QStringLiteral("XS260610010002");
    // The bill is reused with firstLine still true, so the bear starts a second bill.
    b.billNo = other;
    QVERIFY(AddPosGoods(b, TestShop::TeddyBear).ok);
    QCOMPARE(money("select dj from lsxssp where xsid=?", {other}), yuan("3.33"));
    PosSale cash = sale();
    cash.billNo = other;
    cash.due = yuan("3.33");
    cash.payment.cash = cash.due;
    const PosSaleBooking second = BookPosSale(cash);
    QVERIFY2(second.ok, qPrintable(second.error));
    // Reads each money column written by both sales, the 3.33 one included, as table.column.
    for (const char *column : {"lsxsd.yfje", "lsxsd.sfje", "lsxsd.lr", "tempxsph.zje",
                               "tempxsph.dj", "tempxsph.lr", "shsp.zje", "xjyh.je",
                               "lsxssp.zhje"}) {
        const QStringList tc = QString::fromLatin1(column).split(QLatin1Char('.'));
        // A value in whole fen times 100 is an integer; the tolerance of 0.0001 allows for
        // floating-point error in the product, while 3.3333 would be off by 0.33 and be counted.
        QCOMPARE(count(QStringLiteral("select count(*) from %1 where %2 is not null"
                                      " and abs(%2*100-round(%2*100))>0.0001").arg(tc.at(0), tc.at(1))),
                 0);
    }
}

// Runs without a GUI. The moc file is included below because the Q_OBJECT class is declared in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestPosBooking)
#include "tst_posbooking.moc"
