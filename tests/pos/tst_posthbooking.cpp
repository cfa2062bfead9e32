/*
 * Tests the booking of till returns by running it against a real test shop database, mostly once
 * on SQLite and once on PostgreSQL. A test opens a shop, writes a sale straight into the till's
 * tables with tillSale, builds a return with returnOf and passes it to BookPosReturn. It then
 * reads the tables back and compares amounts, stock, member figures and the log. For refused or
 * failed bookings it compares a snapshot of the tables taken before with one taken after. The
 * order matters: the sale has to be stored before returnOf, which loads it, and the snapshot comes
 * after the setup writes.
 */
#include "pos/posth_booking.h"

#include "core/Globals.h"
#include "core/ShopSchema.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "shop/Globalsjxc.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QTest>

namespace {

const QDateTime Now(QDate(2026, 6, 10), QTime(9, 30));
const QString Sale = QStringLiteral("XS260610010001");
const QString ReturnNo = QStringLiteral("XT260610010001");

// Amounts are written as decimal text, so a value such as 9.01 reaches Currency without passing
// through a double.
Currency yuan(const char *s) { return Currency::fromString(QString::fromLatin1(s)); }

Currency money(const QString &sql, const QVariantList &values = {})
{
    return Currency::fromVariant(TestDb::scalar(sql, values));
}

int count(const QString &sql, const QVariantList &values = {})
{
    // A null QVariant converts to 0 here, so an expected 0 does not tell null from zero. Where
    // that matters, as for cbj of a new stock row, the test asks the scalar itself with isNull.
    return TestDb::scalar(sql, values).toInt();
}

QString text(const QString &sql, const QVariantList &values = {})
{
    // A null column comes back as an empty string, which is how the tests expect hykh of a sale
    // without a card.
    return TestDb::scalar(sql, values).toString();
}

// One line of a sale for tillSale. Price is the list price before discount and rate the factor
// applied to it, so "12.5" at "0.8" is charged as 10 a piece.
struct SoldLine {
    QString spid;
    const char *price;
    int quantity;
    const char *rate;
};

// A till sale as the till stores it: header with zt 'pos', lines with the list price, the
// rate, the amount before discount and the charged amount. Customer 0 is a held bill.
bool tillSale(const QString &no, int customer, const QString &card,
              const QList<SoldLine> &lines)
{
    // The sale is dated the day before Now, so a test can tell the return's own date from a copied
    // sale date. An empty card number is stored as null. Only the sale's two tables are written:
    // stock and member figures stay as the test shop set them, and the expected values count from
    // there.
    if (!TestDb::exec("insert into lsxsd(id,kh,ck,xsrq,jbr,zt,hykh,czy) values(?,?,?,?,?,'pos',?,?)",
                      {no, customer, TestShop::MainWarehouse, QVariant(QStringLiteral("2026-06-09")),
                       TestShop::Employee, card.isEmpty() ? QVariant() : QVariant(card),
                       QVariant(QStringLiteral("admin"))}))
        return false;
    for (const SoldLine &l : lines) {
        // The charged amount is the discounted unit price times the quantity, not the discounted
        // total, so any rounding happens per piece. With 12.5, 0.8 and 10 the line stores zje 125
        // and zhje 100.
        const Currency price = yuan(l.price), rate = yuan(l.rate);
        if (!TestDb::exec("insert into lsxssp(xsid,spid,dj,sl,zje,dzl,zhje,czy)"
                          " values(?,?,?,?,?,?,?,?)",
                          {no, l.spid, price.toDouble(), l.quantity,
                           (price * l.quantity).toDouble(), rate.toDouble(),
                           (DiscountedUnitPrice(price, rate) * l.quantity).toDouble(),
                           QStringLiteral("admin")}))
            return false;
    }
    return true;
}

bool points(bool on)
{
    // The delete comes first so that exactly one row is left, whatever the table held before.
    return TestDb::exec("delete from hyjf")
           && TestDb::exec("insert into hyjf(jfyn) values(?)", {on ? 1 : 0});
}

// The return of what is left of the sale, at the refund and kind given.
PosReturn returnOf(const QString &saleNo, const char *refunded, int kind = PayCash)
{
    // If the sale cannot be loaded, lines, card, customer, warehouse and handler keep their
    // defaults and due gets nothing added. A test that wants such a return to reach the booking
    // has to fill them in itself.
    PosReturn r;
    r.billNo = ReturnNo;
    r.saleNo = saleNo;
    r.date = Now.date();
    if (const std::optional<PosReturnSale> s = LoadPosReturnSale(saleNo)) {
        r.lines = s->lines;
        r.cardNo = s->cardNo;
        r.customerId = s->customerId;
        r.warehouseId = s->warehouseId;
        r.handlerId = s->handlerId;
    }
    // Due is the sum of the lines as loaded, while refunded is whatever the caller passes. The two
    // may differ, and many tests depend on that gap. A caller that changes the lines afterwards
    // has to set due again.
    for (const PosReturnLine &l : r.lines)
        r.due += l.amount();
    r.refunded = yuan(refunded);
    r.payment.kind = kind;
    // The kind is a number from 1 to 4 and picks both the amount field and the text by position,
    // so the two lists must stay in the same order. Any other kind would index outside them. The
    // whole refund goes into one field and the other three are left alone.
    Currency *amounts[4] = {&r.payment.cash, &r.payment.card, &r.payment.credit,
                            &r.payment.voucher};
    *amounts[kind - 1] = r.refunded;
    r.kindText = QStringList{"现金", "储值卡", "信用卡", "代金券"}.at(kind - 1);
    r.operatorName = QStringLiteral("admin");
    return r;
}

// The tables watched for changes when a booking is refused or fails. The queries are ordered
// because neither engine promises a row order without it, and the snapshots are compared as a
// whole. A table that booking starts to write needs a query here, or leftovers in it go unnoticed.
// The log is only counted.
const QStringList Written{
    QStringLiteral("select * from xsthd order by id"),
    QStringLiteral("select xsid, spid, dj, sl, zje, dzl, zhje from xsthsp order by xsid, spid"),
    QStringLiteral("select * from xjyh order by did"),
    QStringLiteral("select hykh, knje, xfje, jf from hygl order by hykh"),
    QStringLiteral("select * from tempxsph order by djh, spid"),
    QStringLiteral("select * from tempspbd order by spid, xt"),
    QStringLiteral("select spid, ck, sl, xssl, cbj from kc order by spid, ck"),
    QStringLiteral("select id, kc from spxx order by id"),
    QStringLiteral("select id, lwje from khxx order by id"),
    QStringLiteral("select count(*) from usys_log")};

// Shared by the tests that need nothing but the engine as data. The column must be called "kind",
// since OPEN fetches it by that name.
void engines()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

} // namespace

// A macro rather than a function, because QFETCH declares kind in the calling test and env has to
// live until that test ends. It needs a data row with a "kind" column. The clock and the user name
// are set after the shop is open.
#define OPEN()                                                                              \
    QFETCH(QString, kind);                                                                  \
    TestEnv env;                                                                            \
    TIQ_OPEN_SHOP(env, kind);                                                               \
    Clock::set(Now);                                                                        \
    CurUserName = QStringLiteral("admin")

// Qt Test pairs each slot with the one of the same name ending in _data and runs it once per row.
// The tests that touch the database open a shop of their own, so they do not build on each other's
// rows.
class TestPosReturnBooking : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs after every test row, also when a QVERIFY has returned early, so the fixed clock does
    // not leak into the next one.
    void cleanup() { Clock::reset(); }
    void saleNumbers_data();
    void saleNumbers();
    void lineAmounts_data();
    void lineAmounts();
    void memberRefundToCard_data() { engines(); }
    void memberRefundToCard();
    void otherRefunds_data();
    void otherRefunds();
    void refundLimits_data() { engines(); }
    void refundLimits();
    void unknownAndHeldSales_data() { engines(); }
    void unknownAndHeldSales();
    void boundOverEarlierReturns_data() { engines(); }
    void boundOverEarlierReturns();
    void anotherTillMeanwhile_data() { engines(); }
    void anotherTillMeanwhile();
    void newStockRowAndTakenNumber_data() { engines(); }
    void newStockRowAndTakenNumber();
    void failuresRollBack_data();
    void failuresRollBack();
    void savedAndReloaded();
    void libraryWithoutTheSaleColumn_data() { engines(); }
    void libraryWithoutTheSaleColumn();
};

void TestPosReturnBooking::saleNumbers_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("number");
    // Three ways of typing one number: lower case with a trailing blank, without the prefix, and
    // as printed. All must give the full upper case number, under which the sale is stored.
    QTest::newRow("lower case, blank") << "xs260610010001 " << "XS260610010001";
    QTest::newRow("without XS") << "260610010001" << "XS260610010001";
    QTest::newRow("as printed") << "XS260610010001" << "XS260610010001";
}

void TestPosReturnBooking::saleNumbers()
{
    QFETCH(QString, typed);
    QFETCH(QString, number);
    QCOMPARE(PosSaleNumber(typed), number);
}

void TestPosReturnBooking::lineAmounts_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QString>("amount");
    QTest::newRow("0.8 × 10 × 2") << "10" << "0.8" << 2 << "16";
    QTest::newRow("0.8 × 10 × 1") << "10" << "0.8" << 1 << "8";
    // As the receipt charged: 8.4915 becomes 8.50 a piece, never 16.98.
    QTest::newRow("0.85 × 9.99 × 2") << "9.99" << "0.85" << 2 << "17";
}

void TestPosReturnBooking::lineAmounts()
{
    QFETCH(QString, price);
    QFETCH(QString, rate);
    QFETCH(int, quantity);
    QFETCH(QString, amount);
    // Only price, rate and quantity are set, since the amount is worked out from these three. The
    // last row shows why the order of the steps counts: 8.50 a piece times 2 is 17.
    PosReturnLine l;
    l.price = Currency::fromString(price);
    l.rate = Currency::fromString(rate);
    l.quantity = quantity;
    QCOMPARE(l.amount(), Currency::fromString(amount));
}

void TestPosReturnBooking::memberRefundToCard()
{
    OPEN();
    QVERIFY(points(true));
    QVERIFY(TestDb::exec("update hygl set jf=100, xfje=300 where hykh=?", {TestShop::MemberCard}));
    // The list price is 12.5 and the charged price 10, so 10 pieces make 100 due. Refunding 80 of
    // it keeps due, refund and list amount (125) apart in the checks below.
    QVERIFY(tillSale(Sale, TestShop::Member, TestShop::MemberCard,
                     {{TestShop::MusicBox, "12.5", 10, "0.8"}}));
    // Taken before the booking to show that the 20 held back from a member does not end up in any
    // customer's balance. For the walk-in customer it does, as otherRefunds checks.
    const QString customers = TestDb::snapshot({QStringLiteral("select * from khxx")});
    const PosReturnBooking b = BookPosReturn(returnOf(Sale, "80", PayCard));
    QVERIFY2(b.ok, qPrintable(b.error));
    QCOMPARE(b.billNo, ReturnNo);

    // The column name or expression goes in through arg, while the number stays a bound value.
    const QString h = "select %1 from xsthd where id=?";
    // The header carries the refund as a negative amount in yfje and sfje, but yhje is the
    // positive rest: 100 due less 80 refunded is 20.
    QCOMPARE(money(h.arg("yfje"), {ReturnNo}), yuan("-80"));
    QCOMPARE(money(h.arg("sfje"), {ReturnNo}), yuan("-80"));
    QCOMPARE(money(h.arg("yhje"), {ReturnNo}), yuan("20"));
    QCOMPARE(text(h.arg("zt"), {ReturnNo}), QStringLiteral("pos"));
    QCOMPARE(text(h.arg("hykh"), {ReturnNo}), TestShop::MemberCard);
    QCOMPARE(count(h.arg("zffs"), {ReturnNo}), 2);
    QCOMPARE(money(h.arg("czk"), {ReturnNo}), yuan("80"));
    // The refund must stand in czk alone, so the other three payment columns add up to nothing.
    QCOMPARE(money(h.arg("xj+xyk+djq"), {ReturnNo}), Currency());
    QCOMPARE(text(h.arg("yxsid"), {ReturnNo}), Sale);
    QCOMPARE(count(h.arg("kh"), {ReturnNo}), TestShop::Member);
    QCOMPARE(count(h.arg("jbr"), {ReturnNo}), TestShop::Employee);
    QCOMPARE(text(h.arg("xsrq"), {ReturnNo}), QStringLiteral("2026-06-10"));

    // Return lines keep positive quantities and amounts, unlike the header above and the journal
    // below.
    QCOMPARE(count("select sl from xsthsp where xsid=?", {ReturnNo}), 10);
    QCOMPARE(money("select zhje from xsthsp where xsid=?", {ReturnNo}), yuan("100"));
    QCOMPARE(money("select dzl from xsthsp where xsid=?", {ReturnNo}), yuan("0.8"));

    QCOMPARE(money("select je from xjyh where did=?", {ReturnNo}), yuan("80"));
    QCOMPARE(text("select dlx from xjyh where did=?", {ReturnNo}), QStringLiteral("商品退货"));
    QCOMPARE(text("select kmmc from xjyh where did=?", {ReturnNo}), QStringLiteral("储值卡"));
    QCOMPARE(text("select gkmc from xjyh where did=?", {ReturnNo}), QStringLiteral("王五"));

    const QString m = "select %1 from hygl where hykh=?";
    // Points, spending and card balance all move by the 80 refunded, not by the 100 due: 100 to
    // 20, 300 to 220, and the card from 100 to 180.
    QCOMPARE(money(m.arg("jf"), {TestShop::MemberCard}), yuan("20"));
    QCOMPARE(money(m.arg("xfje"), {TestShop::MemberCard}), yuan("220"));
    QCOMPARE(money(m.arg("knje"), {TestShop::MemberCard}), yuan("180"));
    QCOMPARE(TestDb::snapshot({QStringLiteral("select * from khxx")}), customers);

    // The journal nets out against the sale's rows: the charged price, minus.
    const QString j = "select %1 from tempxsph where djh=?";
    QCOMPARE(text(j.arg("bz"), {ReturnNo}), QStringLiteral("xt"));
    QCOMPARE(count(j.arg("sl"), {ReturnNo}), -10);
    // The journal holds the charged price of 10, not the list price of 12.5, so -10 pieces give
    // -100.
    QCOMPARE(money(j.arg("dj"), {ReturnNo}), yuan("10"));
    QCOMPARE(money(j.arg("zje"), {ReturnNo}), yuan("-100"));
    QCOMPARE(money(j.arg("dzl"), {ReturnNo}), yuan("0.8"));
    // This is the stock after the return: the shop's 10 plus the 10 that came back. The stock row
    // and the goods record below have to show the same 20.
    QCOMPARE(count(j.arg("dqkc"), {ReturnNo}), 20);
    QCOMPARE(text(j.arg("ywf"), {ReturnNo}), QStringLiteral("王五"));
    QCOMPARE(text(j.arg("jbr||'/'||czy"), {ReturnNo}), QStringLiteral("admin/admin"));
    QCOMPARE(count("select xt from tempspbd where spid=?", {TestShop::MusicBox}), 10);

    QCOMPARE(count("select sl from kc where ck=1 and spid=?", {TestShop::MusicBox}), 20);
    QCOMPARE(count("select xssl from kc where ck=1 and spid=?", {TestShop::MusicBox}), -10);
    QCOMPARE(count("select kc from spxx where id=?", {TestShop::MusicBox}), 20);
    // The log names the refund of 80, not the 100 due, and must have been written exactly once.
    QCOMPARE(count("select count(*) from usys_log where \"类型\"=?",
                   {QStringLiteral("前台增加销售退货单:%1,共1商品。金额:80元。").arg(ReturnNo)}),
             1);
}

void TestPosReturnBooking::otherRefunds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("member");
    QTest::addColumn<int>("payKind");
    QTest::addColumn<QString>("refund");
    QTest::addColumn<QString>("balance");   // the walk-in customer's after
    QTest::addColumn<QString>("log");
    for (const char *engine : {"sqlite", "postgres"}) {
        // Starts a row with its engine and returns it, so the other values can be streamed on in
        // column order. The casts to int are needed because Qt checks the type of each value
        // against its column.
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::addRow("%s/%s", engine, name) << QString::fromLatin1(engine);
        };
        // Points off: spending still falls, points and the card stay.
        row("member, points off, cash") << true << int(PayCash) << "80" << "0"
                                         << "前台增加销售退货单:%1,共1商品。金额:80元。";
        // The walk-in customer's balance moves by refund less due: 90 - 100 is -10, and with
        // nothing refunded 0 - 100 is -100.
        row("walk-in, credit card 90") << false << int(PayCredit) << "90" << "-10"
                                        << "前台增加销售退货单:%1,共1商品。金额:90元。";
        row("walk-in, nothing refunded") << false << int(PayVoucher) << "0" << "-100"
                                          << "前台销售退货单:%1,共1商品。";
    }
}

void TestPosReturnBooking::otherRefunds()
{
    OPEN();
    QFETCH(bool, member);
    QFETCH(int, payKind);
    QFETCH(QString, refund);
    QFETCH(QString, balance);
    QFETCH(QString, log);
    QVERIFY(points(false));
    QVERIFY(TestDb::exec("update hygl set jf=30, xfje=500 where hykh=?", {TestShop::MemberCard}));
    // Ten pieces at 10 without discount make 100 due in each row.
    QVERIFY(tillSale(Sale, member ? TestShop::Member : TestShop::WalkInCustomer,
                     member ? TestShop::MemberCard : QString(),
                     {{TestShop::MusicBox, "10", 10, "1"}}));
    // The byte array behind constData lives until the end of this statement, which is long enough
    // because returnOf turns the text into an amount at once. A pointer kept in a variable would
    // dangle.
    const PosReturnBooking b =
        BookPosReturn(returnOf(Sale, refund.toLatin1().constData(), payKind));
    QVERIFY2(b.ok, qPrintable(b.error));

    QCOMPARE(count("select zffs from xsthd"), payKind);
    const QStringList columns{"xj", "czk", "xyk", "djq"};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(money("select " + columns[i] + " from xsthd"),
                 i + 1 == payKind ? Currency::fromString(refund) : Currency());
    QCOMPARE(text("select hykh from xsthd"), member ? TestShop::MemberCard : QString());
    // A refund of 0 moves no money, so no cash row may be written, while the return itself is
    // still booked.
    QCOMPARE(count("select count(*) from xjyh"), refund == "0" ? 0 : 1);
    if (refund != "0")
        QCOMPARE(text("select gkmc from xjyh"),
                 member ? QStringLiteral("王五") : QStringLiteral("散客"));
    QCOMPARE(text("select ywf from tempxsph where bz='xt'"),
             member ? QStringLiteral("王五") : QStringLiteral("散客"));
    QCOMPARE(money("select jf from hygl"), yuan("30"));
    QCOMPARE(money("select knje from hygl"), yuan("100"));
    // A member's spending falls by the 80 refunded (500 to 420). A walk-in return must leave the
    // member alone.
    QCOMPARE(money("select xfje from hygl"), member ? yuan("420") : yuan("500"));
    QCOMPARE(money("select lwje from khxx where id=?", {TestShop::WalkInCustomer}),
             Currency::fromString(balance));
    QCOMPARE(count("select count(*) from usys_log where \"类型\"=?", {log.arg(ReturnNo)}), 1);
}

// The card gets back at most what is due, and only a sale with a card; a refund beyond what the
// member has spent or earned leaves spending and points at 0, never below.
void TestPosReturnBooking::refundLimits()
{
    OPEN();
    QVERIFY(points(true));
    QVERIFY(TestDb::exec("update hygl set jf=5, xfje=50 where hykh=?", {TestShop::MemberCard}));
    QVERIFY(tillSale(Sale, TestShop::Member, TestShop::MemberCard,
                     {{TestShop::MusicBox, "9", 1, "1"}}));
    const QString walkIn = QStringLiteral("XS260610010002");
    QVERIFY(tillSale(walkIn, TestShop::WalkInCustomer, QString(),
                     {{TestShop::MusicBox, "9", 1, "1"}}));
    // One snapshot serves all three refusals, so a row left behind by an earlier case would also
    // show up in the later ones.
    const QString before = TestDb::snapshot(Written);
    const struct {
        const char *name;
        QString sale;
        const char *refund;
        QString error;
    } refused[] = {{"9.00 due, 50 onto the card", Sale, "50", PosCardRefundText(yuan("9"))},
                   {"a cent above", Sale, "9.01", PosCardRefundText(yuan("9"))},
                   {"no card on the sale", walkIn, "9",
                    QStringLiteral("该销售单没有会员卡，不能退到储值卡!")}};
    for (const auto &c : refused) {
        const PosReturnBooking b = BookPosReturn(returnOf(c.sale, c.refund, PayCard));
        QVERIFY2(!b.ok, c.name);
        QCOMPARE(b.error, c.error);
        QCOMPARE(TestDb::snapshot(Written), before);
    }

    // Everything due onto the card: the card gets it, points and spending stop at 0.
    const PosReturnBooking b = BookPosReturn(returnOf(Sale, "9", PayCard));
    QVERIFY2(b.ok, qPrintable(b.error));
    const QString m = "select %1 from hygl where hykh=?";
    // The card goes from 100 to 109 and spending from 50 to 41. Points would be 5 - 9, so they
    // stop at 0.
    QCOMPARE(money(m.arg("knje"), {TestShop::MemberCard}), yuan("109"));
    QCOMPARE(money(m.arg("jf"), {TestShop::MemberCard}), Currency());
    QCOMPARE(money(m.arg("xfje"), {TestShop::MemberCard}), yuan("41"));

    // Cash beyond the due is the cashier's choice (asked in the window): spending stops at 0.
    QVERIFY(TestDb::exec("delete from xsthsp") && TestDb::exec("delete from xsthd"));
    PosReturn more = returnOf(Sale, "60", PayCash);
    QVERIFY(BookPosReturn(more).ok);
    QCOMPARE(money(m.arg("xfje"), {TestShop::MemberCard}), Currency());
    QCOMPARE(money(m.arg("jf"), {TestShop::MemberCard}), Currency());
    QCOMPARE(money(m.arg("knje"), {TestShop::MemberCard}), yuan("109"));
}

void TestPosReturnBooking::unknownAndHeldSales()
{
    OPEN();
    QVERIFY(tillSale(Sale, 0, QString(), {{TestShop::MusicBox, "10", 1, "1"}}));
    // A held bill loads as no sale at all, just like a number that does not exist.
    QVERIFY(!LoadPosReturnSale(Sale));
    QVERIFY(!LoadPosReturnSale(QStringLiteral("XS999999999999")));
    PosReturn r = returnOf(Sale, "10");
    // returnOf found no sale to load, so the line, due, customer and warehouse are filled in by
    // hand. The return is then complete, and the refusal must come from the booking's own look at
    // the sale.
    PosReturnLine l;
    l.spid = TestShop::MusicBox;
    l.price = yuan("10");
    l.quantity = 1;
    r.lines = {l};
    r.due = yuan("10");
    r.customerId = TestShop::WalkInCustomer;
    r.warehouseId = TestShop::MainWarehouse;
    const QString before = TestDb::snapshot(Written);
    const PosReturnBooking b = BookPosReturn(r);
    QVERIFY(!b.ok);
    QCOMPARE(b.error, QStringLiteral("输入的销售单号不存在，请确认!"));
    QCOMPARE(TestDb::snapshot(Written), before);
}

void TestPosReturnBooking::boundOverEarlierReturns()
{
    OPEN();
    // One item on two lines (2 and 1), 3 in all; an earlier return took 2 of it.
    QVERIFY(tillSale(Sale, TestShop::WalkInCustomer, QString(),
                     {{TestShop::MusicBox, "10", 2, "1"}, {TestShop::MusicBox, "10", 1, "1"},
                      {TestShop::TeddyBear, "20", 1, "1"}}));
    std::optional<PosReturnSale> s = LoadPosReturnSale(Sale);
    QVERIFY(s);
    QCOMPARE(s->lines.size(), 3);
    // Quantities are counted per item over the whole sale, so the two lines of 2 and 1 give 3.
    QCOMPARE(ReturnableQuantities(Sale).value(TestShop::MusicBox), 3);

    PosReturn first = returnOf(Sale, "20");
    // Only the first line goes back, 2 pieces for 20. The second music box line and the bear
    // remain.
    first.lines = {first.lines.at(0)};
    first.due = yuan("20");
    QVERIFY(BookPosReturn(first).ok);

    // What is left: 1, on the earliest line with some left.
    s = LoadPosReturnSale(Sale);
    QVERIFY(s);
    // The line returned in full is no longer offered, which leaves one music box and one bear.
    QCOMPARE(s->lines.size(), 2);
    QCOMPARE(s->lines.at(0).spid, TestShop::MusicBox);
    QCOMPARE(s->lines.at(0).quantity, 1);

    struct Case {
        const char *name;
        QList<int> quantities;   // of the goods' lines in the return
        QString error;
    } cases[] = {{"2 of 1", {2}, PosReturnTakenText(Sale, QStringLiteral("音乐盒"), 2, 1)},
                 {"1 and 1 of 1", {1, 1}, PosReturnTakenText(Sale, QStringLiteral("音乐盒"), 2, 1)},
                 {"negative", {-1}, QStringLiteral("数量必须大于0，请确认!")}};
    const QString before = TestDb::snapshot(Written);
    for (const Case &c : cases) {
        PosReturn r = returnOf(Sale, "0");
        r.lines.clear();
        r.due = Currency();
        for (int q : c.quantities) {
            // A copy of the loaded line with another quantity. Due is added up again from the
            // changed lines, so that it matches them.
            PosReturnLine l = s->lines.at(0);
            l.quantity = q;
            r.lines << l;
            r.due += l.amount();
        }
        r.billNo = QStringLiteral("XT260610010002");
        const PosReturnBooking b = BookPosReturn(r);
        QVERIFY2(!b.ok, c.name);
        QCOMPARE(b.error, c.error);
        QCOMPARE(TestDb::snapshot(Written), before);
    }

    PosReturn rest = returnOf(Sale, "0");
    rest.billNo = QStringLiteral("XT260610010002");
    QVERIFY(BookPosReturn(rest).ok);
    s = LoadPosReturnSale(Sale);
    QVERIFY(s);
    // A sale returned in full still loads, with no lines but with the count of lines sold. That
    // sets it apart from an unknown number, which loads as nothing.
    QVERIFY(s->lines.isEmpty());
    QCOMPARE(s->soldLines, 3);
}

void TestPosReturnBooking::anotherTillMeanwhile()
{
    OPEN();
    QVERIFY(tillSale(Sale, TestShop::WalkInCustomer, QString(),
                     {{TestShop::MusicBox, "10", 2, "1"}}));
    // Both tills loaded the sale; the first books, the second finds nothing left.
    const PosReturn a = returnOf(Sale, "20");
    // Built before either booking, so it still claims 2 pieces. The bound must be read again while
    // booking, not taken from what was loaded.
    PosReturn b = returnOf(Sale, "20");
    b.billNo = QStringLiteral("XT260610010002");
    QVERIFY(BookPosReturn(a).ok);
    const QString before = TestDb::snapshot(Written);
    const PosReturnBooking second = BookPosReturn(b);
    QVERIFY(!second.ok);
    // Named as what it is: the goods went back already, nothing of them is left.
    QCOMPARE(second.error,
             QStringLiteral("销售单XS260610010001的商品【音乐盒】已经退货(已退2)，"
                            "没有可退的数量了，本单未保存!"));
    QVERIFY(second.returnedMeanwhile);
    QCOMPARE(TestDb::snapshot(Written), before);
}

void TestPosReturnBooking::newStockRowAndTakenNumber()
{
    OPEN();
    // The necklace has no stock row; the number was taken by another return's line.
    QVERIFY(tillSale(Sale, TestShop::WalkInCustomer, QString(),
                     {{TestShop::Necklace, "50", 2, "1"}}));
    // A line without a header is enough to make the number count as taken. Looking at the headers
    // alone would find it free and mix the bear into this return.
    QVERIFY(TestDb::exec("insert into xsthsp(xsid,spid,sl) values(?,?,1)",
                         {ReturnNo, TestShop::TeddyBear}));
    const PosReturnBooking b = BookPosReturn(returnOf(Sale, "100"));
    QVERIFY2(b.ok, qPrintable(b.error));
    // The booking moves on to the next number instead of failing, so callers have to use the
    // number it gives back, not the one they asked for.
    QCOMPARE(b.billNo, QStringLiteral("XT260610010002"));
    QCOMPARE(count("select count(*) from xsthd where id=?", {b.billNo}), 1);
    QCOMPARE(count("select sl from kc where ck=1 and spid=?", {TestShop::Necklace}), 2);
    // The new stock row gets its quantity but no cost: cbj must be null, not 0.
    QVERIFY(TestDb::scalar("select cbj from kc where ck=1 and spid=?", {TestShop::Necklace})
                .isNull());
    QCOMPARE(count("select kc from spxx where id=?", {TestShop::Necklace}), 2);
}

void TestPosReturnBooking::failuresRollBack_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("atCommit");
    for (const char *engine : {"sqlite", "postgres"}) {
        QTest::addRow("%s/at once", engine) << QString::fromLatin1(engine) << false;
        QTest::addRow("%s/at commit", engine) << QString::fromLatin1(engine) << true;
    }
}

void TestPosReturnBooking::failuresRollBack()
{
    OPEN();
    QFETCH(bool, atCommit);
    QVERIFY(points(true));
    QVERIFY(tillSale(Sale, TestShop::Member, TestShop::MemberCard,
                     {{TestShop::MusicBox, "10", 3, "1"}}));
    // The failure is set on the stock table, either at the write itself or not until commit. In
    // both cases the rows already written to other tables have to disappear again. The snapshot is
    // taken afterwards, so it holds the injected state too.
    QVERIFY(TestDb::injectFailure(kind, QStringLiteral("kc"), atCommit));
    const QString before = TestDb::snapshot(Written);
    const PosReturnBooking b = BookPosReturn(returnOf(Sale, "30", PayCard));
    QVERIFY(!b.ok);
    QVERIFY(!b.error.isEmpty());
    QCOMPARE(TestDb::snapshot(Written), before);
}

void TestPosReturnBooking::savedAndReloaded()
{
    TestEnv env;
    QCOMPARE(TestShop::open(env, QStringLiteral("sqlite")), QString());
    Clock::set(Now);
    QVERIFY(points(true));
    QVERIFY(TestDb::exec("update hygl set xfje=100 where hykh=?", {TestShop::MemberCard}));
    QVERIFY(tillSale(Sale, TestShop::Member, TestShop::MemberCard,
                     {{TestShop::MusicBox, "10", 3, "0.9"}, {TestShop::TeddyBear, "20", 1, "1"}}));
    QVERIFY(BookPosReturn(returnOf(Sale, "40", PayCash)).ok);
    const QString before = TestDb::snapshot(Written);
    // The path has to be read while the database is still open. Closing and opening the file again
    // shows that the rows were saved and not merely visible on the old connection.
    const QString file = Db::shared().target().file;
    Db::closeAll();
    QVERIFY(Db::shared().open(Db::Target::library(file)));
    QCOMPARE(TestDb::snapshot(Written), before);
    // 3 × 9 + 20 due, 40 refunded.
    QCOMPARE(money("select yhje from xsthd"), yuan("7"));
    QCOMPARE(text("select yxsid from xsthd"), Sale);
    // The journal takes the full 47 due, while spending falls by the 40 refunded, from 100 to 60.
    QCOMPARE(money("select sum(zje) from tempxsph where djh=?", {ReturnNo}), yuan("-47"));
    QCOMPARE(money("select xfje from hygl where hykh=?", {TestShop::MemberCard}), yuan("60"));
    QCOMPARE(count("select sl from kc where ck=1 and spid=?", {TestShop::TeddyBear}), 6);
    QCOMPARE(count("select kc from spxx where id=?", {TestShop::MusicBox}), 13);
}

void TestPosReturnBooking::libraryWithoutTheSaleColumn()
{
    OPEN();
    // A library made before returns kept their sale: no column, no index.
    if (kind == QLatin1String("sqlite")) {
        // SQLite refuses to drop a column that an index uses, so the index is looked up and
        // dropped first. PostgreSQL drops such an index along with the column.
        const QString index = text("select name from sqlite_master where type='index'"
                                   " and tbl_name='xsthd' and sql like '%yxsid%'");
        QVERIFY(!index.isEmpty());
        QVERIFY(TestDb::exec("drop index " + index));
    }
    QVERIFY(TestDb::exec("alter table xsthd drop column yxsid"));
    // Makes sure the column is really gone. Otherwise the check after ApplyShopSchema would pass
    // without the schema having added anything.
    QVERIFY(!TestDb::exec("select yxsid from xsthd"));
    ApplyShopSchema();
    QVERIFY(TestDb::exec("select yxsid from xsthd"));
    QVERIFY(tillSale(Sale, TestShop::WalkInCustomer, QString(),
                     {{TestShop::MusicBox, "10", 1, "1"}}));
    QVERIFY(BookPosReturn(returnOf(Sale, "10")).ok);
    QCOMPARE(text("select yxsid from xsthd"), Sale);
    // The new column also has to work for reading: the booked return is found through its sale, so
    // nothing is left to give back.
    QVERIFY(LoadPosReturnSale(Sale)->lines.isEmpty());
}

// The tests need no window, so a main without a GUI application is enough. The moc file is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestPosReturnBooking)
#include "tst_posthbooking.moc"
