/*
 * Checks the sales bill code by running it against a fresh test shop, on SQLite and on PostgreSQL,
 * and reading the tables back with plain SQL. A bill takes two stages: WriteSalesLine holds its
 * lines in shsp under a bill number, then BookSalesBill turns them into the header, lines, stock
 * changes, journal rows and cash entry, and clears the held ones. Both stages meet only in the
 * database, so the bill's number and due amount must match what was held. The shared BillDate has
 * to be set before a number is drawn or a line is held. Line amounts and the amounts text are
 * checked from tables of values, without a database.
 */
#include "shop/BillShared.h"
#include "shop/xs_booking.h"

#include "core/CoreSql.h"
#include "platform/db/Connection.h"
#include "platform/text/Currency.h"
#include "shop/Globalsjxc.h"
#include "shop/cgjh_booking.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QSqlQuery>
#include <QTest>

#include <functional>

namespace {

// Fixed so that the expected texts can be literals: the 070105 inside the bill numbers below is
// this date.
const QDate Day(2007, 1, 5);

// Gives a test one data row per database, so its body runs twice. The row's tag equals its value,
// which makes a failure name the database it came from.
void addKinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

// Takes text, not a double, so that amounts such as 50.005 reach the code as written. Discount
// rates go through it too, since they are Currency values as well.
Currency yuan(const char *amount) { return Currency::fromString(QString::fromUtf8(amount)); }

// Reads a single value through Currency, so amounts compare as money whatever type the database
// driver returns for the column.
Currency money(const QString &sql, const QVariantList &values = {})
{
    return Currency::fromVariant(TestDb::scalar(sql, values));
}

// Also used for quantities and stock, not just for count(*). QVariant::toInt gives 0 for null, so
// an expected 0 does not tell a null from a stored zero.
int count(const QString &sql, const QVariantList &values = {})
{
    return TestDb::scalar(sql, values).toInt();
}

// Every row a sales save or a held-line write may touch.
QString snapshot()
{
    // Each query is ordered, so two snapshots differ only when the data does and not because rows
    // came back in another order. A change in a column that is not listed here goes unnoticed.
    return TestDb::snapshot({
        "select id, kh, ck, xsrq, jbr, yfje, sfje, yhje, bid from lsxsd order by id",
        "select xsid, spid, dj, sl, zje, dzl, zhje from lsxssp order by xsid, spid",
        "select djh, spid, sl, dj, dzl, zje from shsp order by djh, spid",
        "select djh, spid, sl, zje, lr from tempxsph order by djh, spid",
        "select did, je from xjyh order by did, je",
        "select spid, ck, sl, xssl, cbj from kc order by spid, ck",
        "select id, kc from spxx order by id",
        "select id, lwje from khxx order by id",
    });
}

// Price and rate stay text until yuan() converts them, in hold() and again where saveReloadCompare
// compares them.
struct Held {
    QString spid;
    int qty;
    const char *price;
    const char *rate;
};

// Writes the held lines as the line dialog does; false when a line went elsewhere.
bool hold(const QString &billNo, const QList<Held> &lines)
{
    // Only the first line may claim a number. With this flag set, WriteSalesLine moves to the next
    // number if the given one is taken; the later lines must join the same bill.
    bool first = true;
    for (const Held &l : lines) {
        const SalesLineWrite w =
            WriteSalesLine(billNo, first, l.spid, l.qty, yuan(l.price), yuan(l.rate), BillDate);
        // A successful write can still land under another number, so the returned one is compared
        // too. Otherwise the test would go on to book a bill whose lines are elsewhere. Lines
        // written before the failure stay in shsp.
        if (!w.ok || w.billNo != billNo) {
            qWarning("held line: %s (%s)", qPrintable(w.error), qPrintable(w.billNo));
            return false;
        }
        first = false;
    }
    return true;
}

// Builds the bill as the sales window would hand it over. The due amount must equal the sum of the
// held lines or the booking is refused; paid may be less, and discount then decides whether the
// rest is waived or owed.
SalesBill bill(const QString &no, const char *due, const char *paid, bool discount = false)
{
    SalesBill b;
    b.billNo = no;
    b.date = Day;
    b.warehouseId = TestShop::MainWarehouse;
    b.warehouseName = QStringLiteral("主仓库");
    b.customerId = TestShop::Customer;
    b.customerName = QStringLiteral("星光商贸");
    b.handlerId = TestShop::Employee;
    b.handlerName = QStringLiteral("张三");
    b.operatorName = QStringLiteral("admin");
    b.due = yuan(due);
    b.paid = yuan(paid);
    b.discount = discount;
    // The blanks around this and the remark are deliberate: booking() expects both to be stored
    // trimmed.
    b.sourceNo = QStringLiteral(" YS-9 ");
    b.remark = QStringLiteral(" 周五送货 ");
    return b;
}

// Comes to 150: 3 × 20.00 × 1 = 60 and 2 × 50.00 × 0.9 = 90. The tests that hold these lines pass
// "150" as the due amount for that reason.
const QList<Held> TwoLines{{TestShop::MusicBox, 3, "20.00", "1"}, {TestShop::TeddyBear, 2, "50.00", "0.9"}};

} // namespace

// Qt Test pairs a slot with its _data slot by name and runs the body once per data row. The
// database tests open their own TestEnv inside the body, so nothing carries over from one row or
// test to the next.
class TestXs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void booking_data() { addKinds(); }
    void booking();
    void underpaid_data() { addKinds(); }
    void underpaid();
    void refusedSaveWritesNothing_data() { addKinds(); }
    void refusedSaveWritesNothing();
    void heldLines_data() { addKinds(); }
    void heldLines();
    void lineAmounts_data();
    void lineAmounts();
    void amountsLine_data();
    void amountsLine();
    void customerAccountAndSearch_data() { addKinds(); }
    void customerAccountAndSearch();
    void stockedGoodsAndToday_data() { addKinds(); }
    void stockedGoodsAndToday();
    void saveReloadCompare_data() { addKinds(); }
    void saveReloadCompare();
};

// The shop's main case: two held lines, one at a discount rate, paid in full.
void TestXs::booking()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    // Must come before GetBillNoXs and hold(), which both work from BillDate.
    BillDate = QDateTime(Day, QTime(10, 0));
    const QString no = GetBillNoXs(QStringLiteral("XS"), QStringLiteral("lsxsd"), BillDate);
    QCOMPARE(no, QStringLiteral("XS070105010001"));
    // Holding alone already prices the lines in shsp; the sums read next are what the due amount
    // of 150 has to agree with.
    QVERIFY(hold(no, TwoLines));
    QCOMPARE(money("select zje from shsp where djh=? and spid=?", {no, TestShop::MusicBox}), Currency(60));
    QCOMPARE(money("select zje from shsp where djh=? and spid=?", {no, TestShop::TeddyBear}), Currency(90));
    QCOMPARE(money("select sum(zje) from shsp where djh=?", {no}), Currency(150));
    // Sets up the case of goods whose total was never filled in. The booking must treat null as 0,
    // since in SQL null minus 2 would stay null; the result is checked further down as -2.
    QVERIFY(TestDb::exec("update spxx set kc=null where id=?", {TestShop::TeddyBear}));
    // Read before the booking, because a bill paid in full must leave this figure as it was.
    const Currency balance = money("select lwje from khxx where id=?", {TestShop::Customer});

    // With 150 due and 150 paid the difference is zero, and then BillRemark has nothing to say and
    // gives an empty text.
    const SalesBooking r = BookSalesBill(bill(no, "150", "150"));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.lines, 2);
    QCOMPARE(r.difference, Currency());
    QCOMPARE(BillRemark(r.difference, r.discountGranted), QString());

    // Header, as read back.
    QSqlQuery h(Db::sharedDb());
    // The values below are read by position, so the column order here and the indexes have to
    // change together.
    QVERIFY(h.prepare(QStringLiteral("select kh, xsrq, ck, jbr, czy, yfje, sfje, yhje, bid, zt, bz from lsxsd where id=?")));
    h.addBindValue(no);
    QVERIFY(h.exec() && h.next());
    QCOMPARE(h.value(0).toInt(), TestShop::Customer);
    // Just the first ten characters are compared, so it does not matter whether the column comes
    // back with a time after the date.
    QCOMPARE(h.value(1).toString().left(10), QStringLiteral("2007-01-05"));
    QCOMPARE(h.value(2).toInt(), TestShop::MainWarehouse);
    QCOMPARE(h.value(3).toInt(), TestShop::Employee);
    QCOMPARE(h.value(4).toString(), QStringLiteral("admin"));
    QCOMPARE(Currency::fromVariant(h.value(5)), Currency(150));
    QCOMPARE(Currency::fromVariant(h.value(6)), Currency(150));
    QCOMPARE(Currency::fromVariant(h.value(7)), Currency());
    // Stored without the blanks that bill() put around it.
    QCOMPARE(h.value(8).toString(), QStringLiteral("YS-9"));
    // An ordinary sale leaves this mark empty, as null or as an empty text. The day's list shows a
    // bill marked "pos" as a counter sale instead.
    QVERIFY(h.value(9).isNull() || h.value(9).toString().isEmpty());
    QCOMPARE(h.value(10).toString(), QStringLiteral("周五送货"));

    // Lines: the held rate, the discounted amount as amount after discount.
    struct Expect {
        // stockBefore and costEach repeat what the test shop is seeded with, so they have to
        // follow if that seed changes.
        QString spid;
        int qty;
        int amount;
        int stockBefore;
        int costEach;
        const char *rate;
    };
    // The music box ends at stock 10 - 3 = 7 with a profit of 60 - 3 × 20 = 0, the teddy bear at 5
    // - 2 = 3 with 90 - 2 × 30 = 30.
    const Expect expected[] = {{TestShop::MusicBox, 3, 60, 10, 20, "1"}, {TestShop::TeddyBear, 2, 90, 5, 30, "0.9"}};
    for (const Expect &e : expected) {
        QCOMPARE(count("select count(*) from lsxssp where xsid=? and spid=?", {no, e.spid}), 1);
        QCOMPARE(count("select sl from lsxssp where xsid=? and spid=?", {no, e.spid}), e.qty);
        QCOMPARE(money("select dzl from lsxssp where xsid=? and spid=?", {no, e.spid}), yuan(e.rate));
        // Both zhje and zje hold the amount after discount, 90 for the teddy bear and not the 100
        // before it. The rate in dzl is what tells that a discount was given.
        QCOMPARE(money("select zhje from lsxssp where xsid=? and spid=?", {no, e.spid}), Currency(e.amount));
        QCOMPARE(money("select zje from lsxssp where xsid=? and spid=?", {no, e.spid}), Currency(e.amount));
        QCOMPARE(count("select sl from kc where spid=? and ck=?", {e.spid, TestShop::MainWarehouse}),
                 e.stockBefore - e.qty);
        QCOMPARE(count("select xssl from kc where spid=? and ck=?", {e.spid, TestShop::MainWarehouse}), e.qty);
        // Profit is the discounted amount less the cost of the goods, so a discount lowers it
        // directly.
        QCOMPARE(money("select lr from tempxsph where djh=? and spid=? and bz='xs'", {no, e.spid}),
                 Currency(e.amount - e.qty * e.costEach));
        // The journal stores names, not ids, so the names given in the bill must reach it.
        QCOMPARE(TestDb::scalar("select ywf || '/' || jbr || '/' || ck || '/' || czy from tempxsph where djh=? and spid=?",
                                {no, e.spid}).toString(),
                 QStringLiteral("星光商贸/张三/主仓库/admin"));
    }
    // This is the total on the goods themselves, kept apart from the stock per warehouse in kc;
    // the booking has to lower both.
    QCOMPARE(count("select kc from spxx where id=?", {TestShop::MusicBox}), 7);
    // An empty total ends at minus what was sold.
    QCOMPARE(count("select kc from spxx where id=?", {TestShop::TeddyBear}), -2);
    // The money taken goes into the cash book as a purchase's does, and stays on the bill as
    // its cash, which later receipts leave alone.
    QCOMPARE(count("select count(*) from xjyh"), 1);
    QCOMPARE(TestDb::scalar("select dlx || '/' || kmmc || '/' || jbr || '/' || gkmc || '/' || ckmc"
                            " from xjyh where did=?", {no}).toString(),
             QStringLiteral("商品销售/现金/张三/星光商贸/主仓库"));
    QCOMPARE(money("select je from xjyh where did=?", {no}), Currency(150));
    QCOMPARE(TestDb::scalar("select rq from xjyh where did=?", {no}).toString().left(10),
             QStringLiteral("2007-01-05"));
    QCOMPARE(money("select xj from lsxsd where id=?", {no}), Currency(150));
    QCOMPARE(count("select count(*) from tempspbd"), 0);
    QCOMPARE(money("select lwje from khxx where id=?", {TestShop::Customer}), balance);
    // The held lines have gone with the booking; the header keeps the number used up.
    QCOMPARE(count("select count(*) from shsp where djh=?", {no}), 0);
    // No held line carries the old number any more, so it is the saved header that pushes the next
    // number on to 0002.
    QCOMPARE(GetBillNoXs(QStringLiteral("XS"), QStringLiteral("lsxsd"), BillDate), QStringLiteral("XS070105010002"));
    QCOMPARE(SalesLogText(no, r.lines, Currency(150)), QStringLiteral("待审核单:XS070105010001,共2商品。金额:150元。"));
    // A zero amount drops the whole amount part from the log text instead of printing 0.
    QCOMPARE(SalesLogText(no, 1, Currency()), QStringLiteral("待审核单:XS070105010001,共1商品。"));
}

// Paid 100 of 150: granted as a discount, or owed by the customer.
void TestXs::underpaid()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    BillDate = QDateTime(Day, QTime(10, 0));
    // The customer list's balance and the sales window's debt are one figure: an opening
    // debt of 50 plus what each sale leaves unpaid (a discount is not owed).
    QVERIFY(TestDb::exec("update khxx set lwje=50 where id=?", {TestShop::Customer}));
    // The two signs are opposite: an opening balance of -50 means the customer owes 50, while lwje
    // holds the debt as a positive 50. Both must be set, since the tests below compare the debt
    // worked out by GetCustomerDebt with the stored lwje.
    SetCustomerOpeningBalance(TestShop::Customer, Currency(-50));
    QCOMPARE(GetCustomerDebt(TestShop::Customer), Currency(50));
    struct Case {
        const char *name;
        bool discount;
        int yhje;
        const char *remark;
        int debtAfter;
    };
    // The order counts, because both cases run on one database and the debt adds up. The discount
    // waives its 50 and leaves the opening 50; the second bill then owes its 50 and makes it 100.
    const Case cases[] = {
        {"discount", true, 50, "此单优惠:50元", 50},
        {"owed", false, 0, "此单欠款:50元", 100},
    };
    for (const Case &k : cases) {
        const QString no = GetBillNoXs(QStringLiteral("XS"), QStringLiteral("lsxsd"), BillDate);
        QVERIFY2(hold(no, TwoLines), k.name);
        const SalesBooking r = BookSalesBill(bill(no, "150", "100", k.discount));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(money("select yfje from lsxsd where id=?", {no}), Currency(150));
        QCOMPARE(money("select sfje from lsxsd where id=?", {no}), Currency(100));
        // Only a granted discount is stored here. In the owed case it stays 0, and the open 50
        // shows as yfje less sfje.
        QCOMPARE(money("select yhje from lsxsd where id=?", {no}), Currency(k.yhje));
        QCOMPARE(BillRemark(r.difference, r.discountGranted), QString::fromUtf8(k.remark));
        const Currency debt = GetCustomerDebt(TestShop::Customer);
        QCOMPARE(debt, Currency(k.debtAfter));
        // The stored balance and the computed debt are reached in different ways, so this catches
        // a booking that updates one and not the other.
        QCOMPARE(money("select lwje from khxx where id=?", {TestShop::Customer}), debt);
        QCOMPARE(CustomerAccount(TestShop::Customer).difference,
                 QStringLiteral("客户欠款：%1元").arg(k.debtAfter));
        // The saved bill's amounts line names the customer's whole debt.
        const QString line = SalesAmountsLine({Currency(150), Currency(100), true, false, debt});
        QVERIFY2(line.endsWith(QStringLiteral("，总欠款:%1元。").arg(k.debtAfter)), qPrintable(line));
        // The cash book and the bill's cash hold what was paid, not what was due.
        QCOMPARE(money("select je from xjyh where did=?", {no}), Currency(100));
        QCOMPARE(money("select xj from lsxsd where id=?", {no}), Currency(100));
    }
    // Half a fen paid: the bill stores whole fen, and the balance moves by what the stored
    // amounts leave owing, so that it stays the bills' figure.
    const QString odd = GetBillNoXs(QStringLiteral("XS"), QStringLiteral("lsxsd"), BillDate);
    QVERIFY(hold(odd, {{TestShop::MusicBox, 1, "100.01", "1"}}));
    const Currency before = money("select lwje from khxx where id=?", {TestShop::Customer});
    // 50.005 is stored as 50.01, which leaves 100.01 - 50.01 = 50.00 owing. Working from the
    // unrounded payment would give 50.005 and let the balance drift from the bills.
    const SalesBooking r = BookSalesBill(bill(odd, "100.01", "50.005"));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(money("select sfje from lsxsd where id=?", {odd}), yuan("50.01"));
    QCOMPARE(money("select xj from lsxsd where id=?", {odd}), yuan("50.01"));
    QCOMPARE(money("select je from xjyh where did=?", {odd}), yuan("50.01"));
    QCOMPARE(money("select lwje from khxx where id=?", {TestShop::Customer}), before + Currency(50));
    QCOMPARE(GetCustomerDebt(TestShop::Customer), before + Currency(50));
}

// Each case makes the booking fail at a different point and compares the tables before and after.
// It shows that the booking is all or nothing: stock or headers written before the failing step
// have to be rolled back.
void TestXs::refusedSaveWritesNothing()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    BillDate = QDateTime(Day, QTime(10, 0));
    const QString no = QStringLiteral("XS070105010001");
    QVERIFY(hold(no, TwoLines));

    // arrange brings about the obstacle and restore removes it, so that the next case starts from
    // the same shop. An empty error accepts any message that is not empty, for a failure whose
    // text comes from the database.
    struct Case {
        const char *name;
        std::function<bool()> arrange;
        std::function<bool()> restore;
        SalesBill bill;
        const char *error;   // part of the message
    };
    // Same as a good bill except for a customer id that is expected to have no row.
    SalesBill unknownCustomer = bill(no, "150", "150");
    unknownCustomer.customerId = 999;
    const auto none = [] { return true; };
    // The cases share one set of held lines, so restore must put back exactly what arrange took,
    // such as the teddy bear's stock of 5 at cost 30. "lines changed meanwhile" offers 140 against
    // held lines of 150; "no lines" uses a number under which nothing was held.
    const Case cases[] = {
        // The second line's stock row is gone: the first line's stock was already taken.
        {"stock row missing",
         [] { return TestDb::exec("delete from kc where spid=? and ck=?", {TestShop::TeddyBear, TestShop::MainWarehouse}); },
         [] { return TestDb::exec("insert into kc(spid, ck, sl, cbj, xssl) values(?, ?, 5, 30, 0)",
                                  {TestShop::TeddyBear, TestShop::MainWarehouse}); },
         bill(no, "150", "150"), "泰迪熊（0201001）在仓库“主仓库”中没有库存记录"},
        // The journal step fails after header, lines and stock were written.
        {"journal fails", [] { return TestDb::exec("alter table tempxsph rename to tempxsph_away"); },
         [] { return TestDb::exec("alter table tempxsph_away rename to tempxsph"); },
         bill(no, "150", "150"), ""},
        {"number already saved",
         [&] { return TestDb::exec("insert into lsxsd(id, kh, ck, yfje, sfje) values(?, 1, 1, 5, 5)", {no}); },
         [&] { return TestDb::exec("delete from lsxsd where id=?", {no}); }, bill(no, "150", "150"),
         "已被其他单据使用"},
        {"counter lines under the number",
         [&] { return TestDb::exec("insert into lsxssp(xsid, spid, dj, sl, zje, dzl, zhje) values(?, ?, 35, 1, 35, 1, 35)",
                                   {no, TestShop::MusicBox}); },
         [&] { return TestDb::exec("delete from lsxssp where xsid=?", {no}); }, bill(no, "150", "150"),
         "已被其他单据使用"},
        {"lines changed meanwhile", none, none, bill(no, "140", "140"), "已被修改"},
        {"unknown customer", none, none, unknownCustomer, "客户不存在，请确认!"},
        {"no lines", none, none, bill(QStringLiteral("XS070105010009"), "0", "0"), "没有商品"},
    };
    for (const Case &k : cases) {
        QVERIFY2(k.arrange(), k.name);
        // Taken after arrange, and its counterpart before restore, so that a difference between
        // them can only come from the booking.
        const QString before = snapshot();
        const SalesBooking r = BookSalesBill(k.bill);
        const QString after = snapshot();
        QVERIFY2(k.restore(), k.name);
        QVERIFY2(!r.ok, k.name);
        QVERIFY2(!r.error.isEmpty() && r.error.contains(QString::fromUtf8(k.error)),
                 qPrintable(QString::fromUtf8(k.name) + QStringLiteral(": ") + r.error));
        QCOMPARE(after, before);
    }
    // With the obstacles gone the same number books normally. This shows that the refusals also
    // left the held lines in place, so the user can correct the bill and save again.
    const SalesBooking r = BookSalesBill(bill(no, "150", "150"));
    QVERIFY2(r.ok, qPrintable(r.error));
}

// Follows the held lines while a bill is being entered: replacing a line, moving to a free number,
// refusing a bad quantity and dropping the bill.
void TestXs::heldLines()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    BillDate = QDateTime(Day, QTime(10, 0));
    const QString no = GetBillNoXs(QStringLiteral("XS"), QStringLiteral("lsxsd"), BillDate);

    // The same goods twice: one held line, quantity, price and rate replaced; a rate above 1
    // counts as no discount.
    SalesLineWrite w = WriteSalesLine(no, true, TestShop::MusicBox, 3, Currency(35), yuan("0.8"), BillDate);
    QVERIFY2(w.ok && w.billNo == no, qPrintable(w.error));
    // Replaces the first write instead of adding to it: quantity 4, not 7. The rate 1.5 is stored
    // as 1, so the amount is 4 × 30 = 120.
    w = WriteSalesLine(no, false, TestShop::MusicBox, 4, Currency(30), yuan("1.5"), BillDate);
    QVERIFY2(w.ok && w.billNo == no, qPrintable(w.error));
    QCOMPARE(count("select count(*) from shsp where djh=?", {no}), 1);
    QCOMPARE(count("select sl from shsp where djh=?", {no}), 4);
    QCOMPARE(money("select dzl from shsp where djh=?", {no}), Currency(1));
    QCOMPARE(money("select zje from shsp where djh=?", {no}), Currency(120));
    QVERIFY(TestDb::scalar("select czy from shsp where djh=?", {no}).toString().isEmpty());

    // Another window's first line on the same number moves to the next one; so does a number
    // the counter has lines under.
    w = WriteSalesLine(no, true, TestShop::TeddyBear, 1, Currency(58), Currency(1), BillDate);
    QVERIFY2(w.ok, qPrintable(w.error));
    QCOMPARE(w.billNo, QStringLiteral("XS070105010002"));
    QVERIFY(TestDb::exec("insert into lsxssp(xsid, spid, dj, sl, zje, dzl, zhje) values('XS070105010003', ?, 35, 1, 35, 1, 35)",
                         {TestShop::MusicBox}));
    // Nothing is held under 0003, but it has a sold line in lsxssp, and that alone makes the
    // number taken.
    w = WriteSalesLine(QStringLiteral("XS070105010003"), true, TestShop::MusicBox, 1, Currency(35), Currency(1), BillDate);
    QVERIFY2(w.ok, qPrintable(w.error));
    QCOMPARE(w.billNo, QStringLiteral("XS070105010004"));

    // Quantities of 0 or below are refused and write nothing.
    const QString before = snapshot();
    // Zero and negative quantities have separate messages, so both are tried. The snapshot
    // includes shsp, which shows that no line was held.
    for (int q : {0, -2}) {
        w = WriteSalesLine(no, false, TestShop::TeddyBear, q, Currency(1), Currency(1), BillDate);
        QVERIFY(!w.ok);
        QCOMPARE(w.error, q < 0 ? QStringLiteral("数量必须大于0，请确认!")
                                : QStringLiteral("数量不能为0，请确认!"));
    }
    QCOMPARE(snapshot(), before);

    // Abandoning the bill removes every held line of it, and only those.
    DeleteOrderLineByBill(no);
    QCOMPARE(count("select count(*) from shsp where djh=?", {no}), 0);
    QCOMPARE(count("select count(*) from shsp"), 2);
}

// Amounts are price × rate × quantity, rounded to two decimals. They are given as text so that
// borderline values such as 0.025 are not blurred by a double.
void TestXs::lineAmounts_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<int>("qty");
    QTest::addColumn<QString>("amount");
    QTest::newRow("no discount") << "20" << "1" << 3 << "60";
    QTest::newRow("ninety percent") << "50" << "0.9" << 2 << "90";
    QTest::newRow("to the fen, half up") << "33.33" << "0.85" << 1 << "28.33";   // 28.3305
    QTest::newRow("half a fen rounds up") << "0.05" << "0.5" << 1 << "0.03";     // 0.025
    // A rate of 0 is taken at its word and makes the goods free; it does not count as a missing
    // rate.
    QTest::newRow("free") << "12.5" << "0" << 4 << "0";
}

// Calls the calculation directly, with the rate as a fraction: 0.9 means that ninety percent of
// the price is paid.
void TestXs::lineAmounts()
{
    QFETCH(QString, price);
    QFETCH(QString, rate);
    QFETCH(int, qty);
    QFETCH(QString, amount);
    QCOMPARE(SalesLineAmount(Currency::fromString(price), Currency::fromString(rate), qty),
             Currency::fromString(amount));
}

// The wording depends on whether the bill is saved and whether the customer is a walk-in, so the
// rows vary these along with the debt.
void TestXs::amountsLine_data()
{
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("paid");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("walkIn");
    QTest::addColumn<QString>("debt");
    QTest::addColumn<QString>("line");
    // The rows all have 150 due, so they share this beginning and differ from the paid amount on.
    const QString a = QStringLiteral("应付:壹佰伍拾圆整，实付:");
    QTest::newRow("saved, no debt") << "150" << "150" << true << false << "0"
                                    << a + QStringLiteral("壹佰伍拾圆整。");
    // For a saved bill the debt is printed as passed in, 70.5, although this bill alone leaves 50
    // open.
    QTest::newRow("saved, debt") << "150" << "100" << true << false << "70.5"
                                 << a + QStringLiteral("壹佰圆整，总欠款:70.5元。");
    // While a bill is being entered and is paid in full, the old debt of 20 is not mentioned and
    // the closing full stop is absent too.
    QTest::newRow("entering, paid in full") << "150" << "150" << false << false << "20"
                                            << a + QStringLiteral("壹佰伍拾圆整");
    // Before saving, the debt passed in does not yet contain this bill, so the unpaid part is
    // added: 20 + (150 - 100) = 70.
    QTest::newRow("entering, underpaid") << "150" << "100" << false << false << "20"
                                         << a + QStringLiteral("壹佰圆整，总欠款:70元。");
    // A walk-in customer gets no debt text, even with 50 unpaid and a debt of 20 passed in.
    QTest::newRow("walk-in") << "150" << "100" << true << true << "20"
                             << a + QStringLiteral("壹佰圆整。");
}

void TestXs::amountsLine()
{
    QFETCH(QString, due);
    QFETCH(QString, paid);
    QFETCH(bool, saved);
    QFETCH(bool, walkIn);
    QFETCH(QString, debt);
    QFETCH(QString, line);
    // The fields are filled by position: due, paid, saved, walkIn, debt. Two bools stand side by
    // side, so swapping them would still compile.
    QCOMPARE(SalesAmountsLine({Currency::fromString(due), Currency::fromString(paid), saved, walkIn,
                               Currency::fromString(debt)}),
             line);
}

// Builds up one customer's account row by row and checks its texts after the steps, then checks
// how typed text finds customers. The account steps depend on the rows inserted before them.
void TestXs::customerAccountAndSearch()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    const int k = TestShop::Customer;
    // Asks for the account anew on each call, so it shows the rows inserted since the last one.
    const auto strip = [&]() -> QString {
        const CustomerAccountTexts t = CustomerAccount(k);
        return t.due + QLatin1Char('/') + t.paid + QLatin1Char('/') + t.difference;
    };
    // With nothing booked the last text is the neutral one for a difference; it turns into owed or
    // prepaid once there is a balance either way.
    QCOMPARE(strip(), QStringLiteral("应付金额：0.00元/实付金额：0.00元/相差金额：0.00元"));
    QVERIFY(TestDb::exec("insert into lsxsd(id, kh, ck, yfje, sfje, yhje) values('XS070105010001', ?, 1, 100, 60, 0)", {k}));
    QCOMPARE(strip(), QStringLiteral("应付金额：100元/实付金额：60元/客户欠款：40元"));
    // A receipt tied to a sale does not count; one that is not does.
    QVERIFY(TestDb::exec("insert into khfk(id, kh, fkje, xsid) values('KF070105010001', ?, 30, 'XS070105010001')", {k}));
    QCOMPARE(CustomerAccount(k).difference, QStringLiteral("客户欠款：40元"));
    // The free receipt of 50 exceeds the 40 owed, so the result flips to 10 prepaid and is shown
    // without a minus sign.
    QVERIFY(TestDb::exec("insert into khfk(id, kh, fkje) values('KF070105010002', ?, 50)", {k}));
    QCOMPARE(CustomerAccount(k).difference, QStringLiteral("客户预存：10元"));
    // A return with the same sums as the sale counts too.
    QVERIFY(TestDb::exec("insert into xsthd(id, kh, ck, yfje, sfje) values('XT070105010001', ?, 1, 100, 60)", {k}));
    // Due is 100 + 100 and paid is 60 + 60, which leaves 80; the free receipt of 50 brings it to
    // 30 owed. The receipt lowers the difference but is not part of the paid text.
    QCOMPARE(strip(), QStringLiteral("应付金额：200元/实付金额：120元/客户欠款：30元"));

    // Typed text is matched literally and without regard to case.
    QVERIFY(TestDb::exec("insert into khxx(khmc, jm, lwje) values('O''Neil Shop', 'ONS', 0)"));
    QVERIFY(TestDb::exec("insert into khxx(khmc, jm, lwje) values('100% Gifts', 'BFG', 0)"));
    QVERIFY(TestDb::exec("insert into khxx(khmc, jm, lwje) values('1000 Cards', 'QZK', 0)"));
    struct Case {
        const char *typed;
        QStringList names;
    };
    // As a wildcard, "100%" would also find "1000 Cards" and "_" would find everyone. "xgsm"
    // matches the short code in jm and not the name.
    const Case cases[] = {
        {"o'neil", {"O'Neil Shop"}},
        {"100%", {"100% Gifts"}},
        {"xgsm", {"星光商贸"}},
        {"_", {}},
        {"散", {"散客"}},
    };
    for (const Case &c : cases) {
        QSqlQuery q = SearchCustomers(QString::fromUtf8(c.typed));
        QStringList names;
        while (q.next())
            names << q.value(1).toString();
        QCOMPARE(names, c.names);
    }
}

// Checks the two lists of the sales window: the goods that can be sold from a warehouse, and the
// sales booked on a day.
void TestXs::stockedGoodsAndToday()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    const auto codes = [](QSqlQuery q) {
        QStringList ids;
        while (q.next())
            ids << q.value(QStringLiteral("id")).toString() + QLatin1Char(':')
                       + q.value(QStringLiteral("kcsl")).toString();
        return ids;
    };
    // Stock 0 and no row in the warehouse are not offered; nor is a disabled item.
    QVERIFY(TestDb::exec("insert into kc(spid, ck, sl, cbj, xssl) values(?, ?, 0, 80, 0)",
                         {TestShop::Necklace, TestShop::MainWarehouse}));
    // This item has 4 in stock, so only its being disabled can keep it off the list.
    QVERIFY(TestDb::exec("insert into kc(spid, ck, sl, cbj, xssl) values(?, ?, 4, 1, 0)",
                         {TestShop::OldCard, TestShop::MainWarehouse}));
    // An empty search text lists all goods on offer in the warehouse. The searches after it go by
    // short code, by part of the name, and by a % that must match literally and so finds nothing.
    QCOMPARE(codes(SearchStockedGoods(TestShop::MainWarehouse, QString())),
             QStringList({"0101001:10", "0201001:5"}));
    QCOMPARE(codes(SearchStockedGoods(TestShop::SecondWarehouse, QString())), QStringList());
    QCOMPARE(codes(SearchStockedGoods(TestShop::MainWarehouse, QStringLiteral("tdx"))), QStringList({"0201001:5"}));
    QCOMPARE(codes(SearchStockedGoods(TestShop::MainWarehouse, QStringLiteral("音乐"))), QStringList({"0101001:10"}));
    QCOMPARE(codes(SearchStockedGoods(TestShop::MainWarehouse, QStringLiteral("%"))), QStringList());

    // Today's sales: every booked sale of the day, a counter bill as "POS销售", a member's till
    // sale (kh holds the member's id) under the member's name, a bill whose handler row is gone
    // with a blank handler; yesterday's and a held till bill (kh 0) are left out.
    const char *insert = "insert into lsxsd(id, kh, ck, xsrq, jbr, zt, czy, yfje, sfje, yhje, hykh)"
                         " values(?, ?, 1, ?, ?, ?, 'admin', ?, ?, 0, ?)";
    QVERIFY(TestDb::exec(insert, {"XS070105010001", TestShop::Customer, "2007-01-05", TestShop::Employee, QVariant(), 150, 100, QVariant()}));
    // Has a time of day, so the day's list must cover the whole day and not just rows dated at
    // midnight.
    QVERIFY(TestDb::exec(insert, {"XS070105010002", TestShop::WalkInCustomer, "2007-01-05 18:30:00", TestShop::SecondEmployee, "pos", 35, 35, QVariant()}));
    QVERIFY(TestDb::exec(insert, {"XS070104010001", TestShop::Customer, "2007-01-04", TestShop::Employee, QVariant(), 10, 10, QVariant()}));
    // No employee has the id 77. The sale must still be listed, or the day's total would fall
    // short by its 10.
    QVERIFY(TestDb::exec(insert, {"XS070105010003", TestShop::Customer, "2007-01-05", 77, QVariant(), 10, 10, QVariant()}));
    QVERIFY(TestDb::exec(insert, {"XS070105010004", TestShop::Member, "2007-01-05 19:00:00", TestShop::Employee, "pos", 66.6, 66.6, TestShop::MemberCard}));
    QVERIFY(TestDb::exec(insert, {"XS070105010005", 0, "2007-01-05 19:10:00", TestShop::Employee, "pos", QVariant(), QVariant(), QVariant()}));
    QSqlQuery q = TodaySales(Day);
    QStringList rows;
    Currency due;
    while (q.next()) {
        // Joins number, kind of sale, handler, customer and unpaid amount; the comparison below
        // also fixes the order of the rows, by bill number.
        rows << q.value(0).toString() + QLatin1Char('/') + q.value(7).toString() + QLatin1Char('/')
                    + q.value(8).toString() + QLatin1Char('/') + q.value(9).toString() + QLatin1Char('/')
                    + Currency::fromVariant(q.value(5)).toString();
        due += Currency::fromVariant(q.value(3));
    }
    QCOMPARE(rows, QStringList({"XS070105010001/商品销售/张三/星光商贸/50", "XS070105010002/POS销售/李四/散客/0",
                                "XS070105010003/商品销售//星光商贸/0", "XS070105010004/POS销售/张三/王五/0"}));
    // 150 + 35 + 10 + 66.60 = 261.60. Yesterday's 10 is not in it, and a member's sale listed
    // twice would show here too.
    QCOMPARE(due, Currency::fromString(QStringLiteral("261.60")));
}

// A booked bill read back as the day's list and the reprint read it: what was entered.
void TestXs::saveReloadCompare()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    BillDate = QDateTime(Day, QTime(10, 0));
    const QString no = GetBillNoXs(QStringLiteral("XS"), QStringLiteral("lsxsd"), BillDate);
    // The goods with the higher number are entered first, so the check by position below fails if
    // the lines come back sorted by goods number.
    const QList<Held> entered{{TestShop::TeddyBear, 2, "50.00", "0.9"}, {TestShop::MusicBox, 3, "35.00", "0.85"}};
    QVERIFY(hold(no, entered));
    // 2 × 50.00 × 0.9 = 90.00 and 3 × 35.00 × 0.85 = 89.25 make 179.25. Paying 120 leaves 59.25,
    // which the day's list must show as unpaid.
    const SalesBill b = bill(no, "179.25", "120");
    const SalesBooking r = BookSalesBill(b);
    QVERIFY2(r.ok, qPrintable(r.error));

    QSqlQuery day = TodaySales(Day);
    bool found = false;
    while (day.next()) {
        if (day.value(0).toString() != no)
            continue;
        found = true;
        QCOMPARE(day.value(1).toString().left(10), QStringLiteral("2007-01-05"));
        QCOMPARE(day.value(2).toString(), b.warehouseName);
        QCOMPARE(Currency::fromVariant(day.value(3)), b.due);
        QCOMPARE(Currency::fromVariant(day.value(4)), b.paid);
        QCOMPARE(Currency::fromVariant(day.value(5)), b.due - b.paid);
        QCOMPARE(Currency::fromVariant(day.value(6)), Currency());
        QCOMPARE(day.value(7).toString(), QStringLiteral("商品销售"));
        QCOMPARE(day.value(8).toString(), b.handlerName);
        QCOMPARE(day.value(9).toString(), b.customerName);
        QCOMPARE(day.value(10).toString(), b.operatorName);
    }
    // Without this the test would pass when the bill is missing from the list, since the
    // comparisons in the loop would never run.
    QVERIFY(found);

    QSqlQuery lines = Db::run(Db::shared(), SaleLinesSql(), {{QStringLiteral(":dh"), no}});
    int i = 0;
    for (; lines.next(); ++i) {
        // Guards entered.at(), which must not be called past the end, and reports a surplus line
        // as a plain failure.
        QVERIFY(i < entered.size());
        const Held &h = entered.at(i);
        QCOMPARE(lines.value(0).toString(), h.spid);
        QCOMPARE(lines.value(6).toInt(), h.qty);
        QCOMPARE(Currency::fromVariant(lines.value(5)), yuan(h.price));
        // The rate stays with the line: price, quantity and rate give the amount on a reprint.
        QCOMPARE(Currency::fromVariant(lines.value(7)), yuan(h.rate));
        // Works the amount out again from the stored parts' expected values, 89.25 for the music
        // box, so a reprint can be recalculated and still agree with what was booked.
        QCOMPARE(Currency::fromVariant(lines.value(8)), SalesLineAmount(yuan(h.price), yuan(h.rate), h.qty));
        QCOMPARE(Currency::fromVariant(lines.value(9)), Currency::fromVariant(lines.value(8)));
    }
    // The loop cannot notice lines that are missing at the end; the count does.
    QCOMPARE(i, int(entered.size()));
}

// Starts the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestXs)
#include "tst_xs.moc"
