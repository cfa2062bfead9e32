#include "pos/posth_booking.h"
#include "pos/posxs_booking.h"
#include "pos/posxs_held.h"
#include "pos/posxs_lines.h"

#include "core/Globals.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "shop/Globalsjxc.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QTest>

// Two and three tills on one shop, each on its own connection, taking turns step by step: a held
// bill recalled at two tills, one member card paying at two tills. Whatever the order, a booked
// sale's lines stay as booked, and a card never pays out more than it holds.
namespace {

const QDateTime Now(QDate(2026, 6, 10), QTime(9, 30));
const QString No = QStringLiteral("XS260610010001");

Currency yuan(const char *s) { return Currency::fromString(QString::fromLatin1(s)); }

int count(const QString &sql, const QVariantList &values = {})
{
    return TestDb::scalar(sql, values).toInt();
}

Currency money(const QString &sql, const QVariantList &values = {})
{
    return Currency::fromVariant(TestDb::scalar(sql, values));
}

PosBill bill(const QString &no, bool first)
{
    PosBill b;
    b.billNo = no;
    b.firstLine = first;
    b.billDate = Now;
    b.warehouseId = TestShop::MainWarehouse;
    b.operatorName = QStringLiteral("admin");
    return b;
}

PosSale cashSale(const QString &no, Currency due)
{
    PosSale s;
    s.billNo = no;
    s.date = Now.date();
    s.warehouseId = TestShop::MainWarehouse;
    s.warehouseName = QStringLiteral("主仓库");
    s.handlerId = TestShop::Employee;
    s.handlerName = QStringLiteral("张三");
    s.operatorName = QStringLiteral("admin");
    s.due = due;
    s.payment.kind = PayCash;
    s.payment.cash = due;
    s.kindText = QStringLiteral("现金");
    return s;
}

PosSale cardSale(const QString &no, Currency due)
{
    PosSale s = cashSale(no, due);
    s.memberId = TestShop::Member;
    s.cardNo = TestShop::MemberCard;
    s.memberName = QStringLiteral("王五");
    s.payment = TPayAmounts{PayCard, Currency(), due, Currency(), Currency()};
    s.kindText = QStringLiteral("储值卡");
    return s;
}

// What was booked under the number, apart from the lines: the journal's quantities and amounts
// and the copies' per goods item. They must match the lines as they stand.
QString bookedAsLines(const QString &no)
{
    const QString lines = TestDb::snapshot(
        {QStringLiteral("select spid, sl, zhje from lsxssp where xsid='%1' order by spid").arg(no)});
    const QString journal = TestDb::snapshot(
        {QStringLiteral("select spid, sl, zje from tempxsph where bz='xs' and djh='%1'"
                        " order by spid").arg(no)});
    const QString copies = TestDb::snapshot(
        {QStringLiteral("select spid, sl, zje from shsp where djh='%1' order by spid").arg(no)});
    if (lines != journal)
        return QStringLiteral("lines %1 / journal %2").arg(lines, journal);
    if (lines != copies)
        return QStringLiteral("lines %1 / copies %2").arg(lines, copies);
    return QString();
}

} // namespace

class TestPosConcurrency : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        Clock::reset();
        Db::second().close();
    }
    void kinds_data();
    void heldBillAtThreeTills_data() { kinds_data(); }
    void heldBillAtThreeTills();
    void heldBillChangedBeforeTheBooking_data() { kinds_data(); }
    void heldBillChangedBeforeTheBooking();
    void oneCardAtTwoTills_data() { kinds_data(); }
    void oneCardAtTwoTills();
    void returnBesideASale_data() { kinds_data(); }
    void returnBesideASale();
    void oneSaleReturnedAtTwoTills_data() { kinds_data(); }
    void oneSaleReturnedAtTwoTills();
};

void TestPosConcurrency::kinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

#define OPEN_TILLS()                                                                        \
    QFETCH(QString, kind);                                                                  \
    TestEnv env;                                                                            \
    TIQ_OPEN_SHOP(env, kind);                                                               \
    Clock::set(Now);                                                                        \
    CurUserName = QStringLiteral("admin");                                                  \
    Db::Connection &a = Db::shared();                                                       \
    Db::Connection &b = Db::second();                                                       \
    Db::Connection third(QStringLiteral("third-till"));                                     \
    {                                                                                       \
        QString openError;                                                                  \
        QVERIFY2(b.open(a.target(), &openError), qPrintable(openError));                    \
        QVERIFY2(third.open(a.target(), &openError), qPrintable(openError));                \
    }

// Till A holds a bill of two music boxes; A and B both recall it and A checks it out. B's scan,
// quantity, delete and member rate, and the delete of the held bill in a third till's held list,
// are refused: the booked sale keeps the lines its journal and copies were written from.
void TestPosConcurrency::heldBillAtThreeTills()
{
    OPEN_TILLS();
    QVERIFY(AddPosGoods(bill(No, true), TestShop::MusicBox, a).ok);
    QVERIFY(AddPosGoods(bill(No, false), TestShop::MusicBox, a).ok);
    QCOMPARE(HoldBill({No, TestShop::MainWarehouse, Now.date(), TestShop::Employee,
                       QStringLiteral("admin"), QString()},
                      a),
             QString());
    // Both recall it: both see it held.
    QVERIFY(IsHeldBill(No, a));
    QVERIFY(IsHeldBill(No, b));
    const PosSaleBooking booked = BookPosSale(cashSale(No, yuan("70")), a);
    QVERIFY2(booked.ok, qPrintable(booked.error));
    QVERIFY(!IsHeldBill(No, b));

    const QString before = TestDb::snapshot(
        {QStringLiteral("select xsid, spid, dj, sl, zje, dzl, zhje, tid from lsxssp order by id"),
         QStringLiteral("select xsid, spid, sl, tid from tempkc order by tid"),
         QStringLiteral("select id, kh, yfje from lsxsd order by id")});
    const QList<QPair<const char *, PosLineResult>> tries{
        {"scan", AddPosGoods(bill(No, false), TestShop::MusicBox, b)},
        {"new goods", AddPosGoods(bill(No, false), TestShop::TeddyBear, b)},
        {"quantity", SetPosQuantity(No, TestShop::MusicBox, 6, b)},
        {"price", SetPosPrice(No, TestShop::MusicBox, yuan("1"), b)},
        {"rate", SetPosRate(No, TestShop::MusicBox, yuan("0.5"), b)},
        {"member", SetPosMemberRate(No, yuan("0.9"), Currency(1), b)},
        {"delete line", DeletePosLines(No, TestShop::MusicBox, b)},
        {"delete all", DeletePosLines(No, QString(), b)}};
    for (const auto &[what, r] : tries) {
        QVERIFY2(!r.ok && r.closed, what);
        QCOMPARE(r.error, QStringLiteral("该单据已被其他收银机结账，不能再修改"));
    }
    QCOMPARE(DeleteHeldBill(No, third), QStringLiteral("该单据已被其他收银机结账，不能再修改"));
    QCOMPARE(HoldBill({No, TestShop::MainWarehouse, Now.date(), TestShop::Employee,
                       QStringLiteral("admin"), QString()},
                      b)
                 .isEmpty(),
             false);
    QCOMPARE(TestDb::snapshot(
                 {QStringLiteral("select xsid, spid, dj, sl, zje, dzl, zhje, tid from lsxssp"
                                 " order by id"),
                  QStringLiteral("select xsid, spid, sl, tid from tempkc order by tid"),
                  QStringLiteral("select id, kh, yfje from lsxsd order by id")}),
             before);
    QCOMPARE(bookedAsLines(No), QString());
    // B's second booking of the same bill is refused too.
    QVERIFY(!BookPosSale(cashSale(No, yuan("70")), b).ok);
    QCOMPARE(count("select count(*) from tempxsph where bz='xs'"), 1);
}

// Before anyone books: B's extra scan makes A's checkout (for the amount A showed) refuse, and a
// third till cannot delete the held bill once B has taken it up and changed it (its header is
// gone), nor delete it twice.
void TestPosConcurrency::heldBillChangedBeforeTheBooking()
{
    OPEN_TILLS();
    QVERIFY(AddPosGoods(bill(No, true), TestShop::MusicBox, a).ok);
    QVERIFY(AddPosGoods(bill(No, false), TestShop::TeddyBear, a).ok);
    const HeldHeader held{No, TestShop::MainWarehouse, Now.date(), TestShop::Employee,
                          QStringLiteral("admin"), QString()};
    QCOMPARE(HoldBill(held, a), QString());

    // B scans one more music box on the recalled bill: A's amount no longer holds.
    QVERIFY(AddPosGoods(bill(No, false), TestShop::MusicBox, b).ok);
    const PosSaleBooking stale = BookPosSale(cashSale(No, yuan("35") + money(
        "select sj from spxx where id=?", {TestShop::TeddyBear})), a);
    QVERIFY(!stale.ok);
    QVERIFY2(stale.error.contains(QStringLiteral("已被修改")), qPrintable(stale.error));
    QCOMPARE(count("select count(*) from tempxsph where bz='xs'"), 0);

    // B deletes a line: the bill is no longer held, and the third till's stale list cannot
    // delete what B still shows.
    QVERIFY(DeletePosLines(No, TestShop::TeddyBear, b).ok);
    QVERIFY(!IsHeldBill(No, third));
    QVERIFY(!DeleteHeldBill(No, third).isEmpty());
    QCOMPARE(count("select sl from lsxssp where xsid=?", {No}), 2);
    QCOMPARE(count("select sl from tempkc where xsid=?", {No}), 2);

    // Held again and deleted by the third till: gone whole; a second delete finds nothing.
    QCOMPARE(HoldBill(held, b), QString());
    QCOMPARE(DeleteHeldBill(No, third), QString());
    QCOMPARE(count("select count(*) from lsxssp where xsid=?", {No}), 0);
    QCOMPARE(count("select count(*) from tempkc where xsid=?", {No}), 0);
    QVERIFY(!DeleteHeldBill(No, a).isEmpty());
    // A till still showing the deleted bill cannot hold it again without lines.
    QVERIFY(HoldBill(held, a).contains(QStringLiteral("没有商品")));
    QCOMPARE(count("select count(*) from lsxsd"), 0);
}

// The card holds 100; each till's payment dialog saw 100 and takes 70 from it. The first booking
// takes it; the second is refused inside the booking with the balance left, and its bill stays
// on the till as it was.
void TestPosConcurrency::oneCardAtTwoTills()
{
    OPEN_TILLS();
    const QString other = QStringLiteral("XS260610010002");
    QVERIFY(TestDb::exec("update spxx set sj=35 where id=?", {TestShop::MusicBox}));
    QVERIFY(AddPosGoods(bill(No, true), TestShop::MusicBox, a).ok);
    QVERIFY(SetPosQuantity(No, TestShop::MusicBox, 2, a).ok);
    QVERIFY(AddPosGoods(bill(other, true), TestShop::MusicBox, b).ok);
    QVERIFY(SetPosQuantity(other, TestShop::MusicBox, 2, b).ok);
    QCOMPARE(GetMemberBalanceById(TestShop::Member, a), yuan("100"));
    QCOMPARE(GetMemberBalanceById(TestShop::Member, b), yuan("100"));

    const PosSaleBooking first = BookPosSale(cardSale(No, yuan("70")), a);
    QVERIFY2(first.ok, qPrintable(first.error));
    const QString before = TestDb::snapshot(
        {QStringLiteral("select id, kh from lsxsd order by id"),
         QStringLiteral("select hykh, knje, xfje, jf from hygl"),
         QStringLiteral("select count(*) from tempxsph"), QStringLiteral("select count(*) from xjyh"),
         QStringLiteral("select xsid, spid, sl from lsxssp order by id")});
    const PosSaleBooking second = BookPosSale(cardSale(other, yuan("70")), b);
    QVERIFY(!second.ok);
    QCOMPARE(second.error, QStringLiteral("储值卡内余额不足（余额30.00元），本单未保存"));
    QCOMPARE(TestDb::snapshot(
                 {QStringLiteral("select id, kh from lsxsd order by id"),
                  QStringLiteral("select hykh, knje, xfje, jf from hygl"),
                  QStringLiteral("select count(*) from tempxsph"),
                  QStringLiteral("select count(*) from xjyh"),
                  QStringLiteral("select xsid, spid, sl from lsxssp order by id")}),
             before);
    QCOMPARE(money("select knje from hygl where id=?", {TestShop::Member}), yuan("30"));

    // Paying the part the card still holds, the rest in cash, goes through.
    PosSale combined = cardSale(other, yuan("70"));
    combined.payment = TPayAmounts{PayCombined, yuan("40"), yuan("30"), Currency(), Currency()};
    combined.kindText = QStringLiteral("联合结账");
    const PosSaleBooking rest = BookPosSale(combined, b);
    QVERIFY2(rest.ok, qPrintable(rest.error));
    QCOMPARE(count("select count(*) from hygl where knje<0"), 0);
    QCOMPARE(money("select knje from hygl where id=?", {TestShop::Member}), Currency());
}

// Till A sold a member two music boxes (70.00 in cash, 30.00 of it profit) and takes them back;
// meanwhile till B sells the member one more from the card, and the member's points were
// spent down to 20 elsewhere. A's refund onto the card may not exceed the 70.00 due; the 70.00
// goes onto the card beside B's payment, points stop at 0 and spending counts both tills; the
// return's journal row takes back the 30.00.
void TestPosConcurrency::returnBesideASale()
{
    OPEN_TILLS();
    QVERIFY(TestDb::exec("delete from hyjf") && TestDb::exec("insert into hyjf(jfyn) values(1)"));
    QVERIFY(TestDb::exec("update hygl set jf=0, xfje=0 where hykh=?", {TestShop::MemberCard}));
    const QString other = QStringLiteral("XS260610010002");
    QVERIFY(AddPosGoods(bill(No, true), TestShop::MusicBox, a).ok);
    QVERIFY(SetPosQuantity(No, TestShop::MusicBox, 2, a).ok);
    PosSale memberCash = cashSale(No, yuan("70"));
    memberCash.memberId = TestShop::Member;
    memberCash.cardNo = TestShop::MemberCard;
    memberCash.memberName = QStringLiteral("王五");
    QVERIFY(BookPosSale(memberCash, a).ok);
    QVERIFY(TestDb::exec("update hygl set jf=20 where hykh=?", {TestShop::MemberCard}));

    // A loads the sale back; B starts a card sale of one more.
    const std::optional<PosReturnSale> sale = LoadPosReturnSale(No, a);
    QVERIFY(sale);
    QVERIFY(AddPosGoods(bill(other, true), TestShop::MusicBox, b).ok);
    PosReturn r;
    r.billNo = QStringLiteral("XT260610010001");
    r.saleNo = No;
    r.date = Now.date();
    r.lines = sale->lines;
    r.due = yuan("70");
    r.cardNo = sale->cardNo;
    r.customerId = sale->customerId;
    r.warehouseId = sale->warehouseId;
    r.handlerId = sale->handlerId;
    r.operatorName = QStringLiteral("admin");
    r.kindText = QStringLiteral("储值卡");
    r.refunded = yuan("80");
    r.payment = TPayAmounts{PayCard, Currency(), r.refunded, Currency(), Currency()};

    const QStringList written{QStringLiteral("select hykh, knje, xfje, jf from hygl"),
                              QStringLiteral("select count(*) from xsthd"),
                              QStringLiteral("select count(*) from xjyh"),
                              QStringLiteral("select spid, ck, sl from kc order by spid, ck")};
    const QString before = TestDb::snapshot(written);
    const PosReturnBooking tooMuch = BookPosReturn(r, a);
    QVERIFY(!tooMuch.ok);
    QCOMPARE(tooMuch.error, PosCardRefundText(yuan("70")));
    QCOMPARE(TestDb::snapshot(written), before);

    QVERIFY(BookPosSale(cardSale(other, yuan("35")), b).ok);
    r.refunded = yuan("70");
    r.payment.card = r.refunded;
    const PosReturnBooking booked = BookPosReturn(r, a);
    QVERIFY2(booked.ok, qPrintable(booked.error));

    const QString m = QStringLiteral("select %1 from hygl where hykh=?");
    QCOMPARE(money(m.arg("knje"), {TestShop::MemberCard}), yuan("135"));
    QCOMPARE(money(m.arg("jf"), {TestShop::MemberCard}), Currency());
    QCOMPARE(money(m.arg("xfje"), {TestShop::MemberCard}), yuan("35"));
    QCOMPARE(money("select lr from tempxsph where bz='xt' and djh=?", {booked.billNo}),
             yuan("-30"));
    QCOMPARE(money("select sum(lr) from tempxsph where djh in (?, ?)", {No, booked.billNo}),
             Currency());
    QCOMPARE(count("select sl from kc where ck=1 and spid=?", {TestShop::MusicBox}), 9);
}


// Tills A and B both read a sale of two music boxes and a teddy bear back for a return. B takes
// one music box back, then the other: A's return of what it read is refused each time, naming
// the goods already returned and what is left, and writes nothing; read again, A returns what
// is left.
void TestPosConcurrency::oneSaleReturnedAtTwoTills()
{
    OPEN_TILLS();
    QVERIFY(AddPosGoods(bill(No, true), TestShop::MusicBox, a).ok);
    QVERIFY(SetPosQuantity(No, TestShop::MusicBox, 2, a).ok);
    QVERIFY(AddPosGoods(bill(No, false), TestShop::TeddyBear, a).ok);
    QVERIFY(BookPosSale(cashSale(No, yuan("128")), a).ok);

    const auto returnOf = [](const PosReturnSale &sale, const QString &no, int boxes) {
        PosReturn r;
        r.billNo = no;
        r.saleNo = sale.saleNo;
        r.date = Now.date();
        for (PosReturnLine l : sale.lines) {
            if (l.spid == TestShop::MusicBox)
                l.quantity = boxes;
            if (l.quantity > 0)
                r.lines << l;
        }
        for (const PosReturnLine &l : std::as_const(r.lines))
            r.due += l.amount();
        r.refunded = r.due;
        r.customerId = sale.customerId;
        r.warehouseId = sale.warehouseId;
        r.handlerId = sale.handlerId;
        r.operatorName = QStringLiteral("admin");
        r.payment = TPayAmounts{PayCash, r.due, Currency(), Currency(), Currency()};
        r.kindText = QStringLiteral("现金");
        return r;
    };
    const std::optional<PosReturnSale> atA = LoadPosReturnSale(No, a);
    const std::optional<PosReturnSale> atB = LoadPosReturnSale(No, b);
    QVERIFY(atA && atB);
    const QStringList written{QStringLiteral("select id from xsthd order by id"),
                              QStringLiteral("select xsid, spid, sl from xsthsp order by xsid"),
                              QStringLiteral("select count(*) from xjyh"),
                              QStringLiteral("select spid, ck, sl from kc order by spid, ck")};
    struct Step {
        const char *name;
        int boxesAtB;          // B's return of music boxes before A books
        QString refusal;       // A's, returning the two boxes and the bear it read
    } steps[] = {
        {"one of two back", 1,
         QStringLiteral("销售单%1的商品【音乐盒】已经退货1，最多还可退1，本单未保存!").arg(No)},
        {"the other back", 1,
         QStringLiteral("销售单%1的商品【音乐盒】已经退货(已退2)，没有可退的数量了，本单未保存!")
             .arg(No)},
    };
    int n = 1;
    for (const Step &step : steps) {
        const std::optional<PosReturnSale> now = LoadPosReturnSale(No, b);
        QVERIFY(now);
        PosReturn atTillB = returnOf(*now, QStringLiteral("XT26061001000%1").arg(n++), step.boxesAtB);
        atTillB.lines.removeIf([](const PosReturnLine &l) { return l.spid != TestShop::MusicBox; });
        atTillB.due = atTillB.refunded = atTillB.lines.first().amount();
        atTillB.payment.cash = atTillB.due;
        const PosReturnBooking byB = BookPosReturn(atTillB, b);
        QVERIFY2(byB.ok, qPrintable(byB.error));

        const QString before = TestDb::snapshot(written);
        const PosReturnBooking byA =
            BookPosReturn(returnOf(*atA, QStringLiteral("XT260610010009"), 2), a);
        QVERIFY2(!byA.ok, step.name);
        QCOMPARE(byA.error, step.refusal);
        QVERIFY(byA.returnedMeanwhile);
        QCOMPARE(TestDb::snapshot(written), before);
    }
    // Read again: the bear alone is left, and A returns it.
    const std::optional<PosReturnSale> again = LoadPosReturnSale(No, a);
    QVERIFY(again);
    QCOMPARE(again->lines.size(), 1);
    QCOMPARE(again->lines.first().spid, TestShop::TeddyBear);
    const PosReturnBooking rest =
        BookPosReturn(returnOf(*again, QStringLiteral("XT260610010009"), 0), a);
    QVERIFY2(rest.ok, qPrintable(rest.error));
    QVERIFY(!rest.returnedMeanwhile);
    QCOMPARE(count("select sl from kc where ck=1 and spid=?", {TestShop::MusicBox}), 10);
}

QTEST_GUILESS_MAIN(TestPosConcurrency)
#include "tst_posconcurrency.moc"
