/*
 * Books supplier payments and customer receipts through BookPartnerPayment and reads back what
 * they wrote: voucher rows, paid sums and remarks on the bills, the cash journal and the partner's
 * balance. A test opens a shop, pins the clock, inserts bills with purchase() and sale(), books a
 * filled-in voucher() and compares rows as text lines. The two sides differ in signs and in how
 * they treat money beyond a bill's debt, so each has its own table of cases. Further tests cover
 * refusals, rollback, numbering, remarks and the lists built from the vouchers.
 */
#include "stock/fk_booking.h"

#include "stock/ShopStats.h"
#include "stock/wlzw_sql.h"

#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "platform/text/Currency.h"
#include "shop/Globalsjxc.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {

// The voucher numbers carry this day as 070105 and end in a serial, here the first. The day has to
// agree with the clock that the tests pin, since GetSupplierPaymentNo and GetCustomerPaymentNo are
// expected to give exactly these two numbers.
const QDate Day(2007, 1, 5);
const QString Gf = QStringLiteral("GF070105010001");
const QString Kf = QStringLiteral("KF070105010001");

// Runs a test once per database engine. The column name must match the QFETCH in the test.
void addKinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

// The rows as "a|b|c" lines, numbers in their shortest form and nulls as "-".
QStringList rows(const QString &sql)
{
    QStringList out;
    QSqlQuery q = Db::run(Db::shared(), sql);
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i) {
            // Null is tested first, so that "-" stands for null and an empty cell for an empty
            // text. Numbers go through Currency because the engines may format them differently,
            // such as 300 and 300.0000. Text that reads as a number, like a partner id, is treated
            // the same way.
            const QVariant v = q.value(i);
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

// Inserts a purchase bill that still owes due - paid, with no discount. The remark '旧' is there so
// that a test can see whether a note is added behind it or replaces it.
void purchase(const QString &id, const QString &date, int due, int paid)
{
    QVERIFY(TestDb::exec("insert into jhd(id,ghs,jhrq,ck,jbr,czy,yfje,sfje,yhje,bz)"
                         " values(?,?,?,1,1,'admin',?,?,0,'旧')",
                         {id, TestShop::Supplier, date, due, paid}));
}

// A sale owes due - paid - discount: 150 due, 100 paid and 50 discount leave nothing, although the
// paid sum is below the due one.
void sale(const QString &id, const QString &date, int due, int paid, int discount)
{
    QVERIFY(TestDb::exec("insert into lsxsd(id,kh,ck,xsrq,jbr,czy,yfje,sfje,yhje,bz)"
                         " values(?,?,1,?,1,'admin',?,?,?,'旧')",
                         {id, TestShop::Customer, date, due, paid, discount}));
}

// Fills a voucher the way the payment window would hand it over, with the first number of the day.
// A test that books a second one on the same side either asks for a new number or leaves the taken
// one in place and relies on the booking to move it on.
PaymentVoucher voucher(PaymentSide side, bool all, const QString &billNo, int amount)
{
    PaymentVoucher v;
    const bool supplier = side == PaymentSide::Supplier;
    v.partnerId = supplier ? TestShop::Supplier : TestShop::Customer;
    v.partnerName = supplier ? QStringLiteral("华美礼品厂") : QStringLiteral("星光商贸");
    v.allBills = all;
    v.billNo = billNo;
    v.amount = Currency(amount);
    v.amountText = v.amount.toMoneyText();
    v.date = Day;
    v.method = QStringLiteral("现金");
    v.handlerId = TestShop::Employee;
    v.handlerName = QStringLiteral("张三");
    v.operatorName = QStringLiteral("admin");
    v.voucherNo = supplier ? Gf : Kf;
    return v;
}

// Reads the stored running balance of the partner. A payment to the supplier raises it by the
// amount, a receipt from the customer lowers it.
Currency balance(PaymentSide side)
{
    return Currency::fromVariant(TestDb::scalar(
        side == PaymentSide::Supplier ? "select lwje from ghsxx where id=?"
                                      : "select lwje from khxx where id=?",
        {side == PaymentSide::Supplier ? TestShop::Supplier : TestShop::Customer}));
}

// Covers the vouchers, the journal, the bills and the balances of both sides in one text, so a
// single comparison shows whether a booking left a trace in any of them.
QString snapshot()
{
    return TestDb::snapshot({"select * from ghsfk order by id", "select * from khfk order by id",
                             "select * from xjyh order by did", "select id,sfje,bz from jhd",
                             "select id,sfje,bz from lsxsd", "select id,lwje from ghsxx",
                             "select id,lwje from khxx"});
}

} // namespace

class TestFkBooking : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void supplier_data();
    void supplier();
    void customer_data();
    void customer();
    void refusalsWriteNothing_data() { addKinds(); }
    void refusalsWriteNothing();
    void failuresRollBack_data();
    void failuresRollBack();
    void survivesReopening();
    void takenNumberMovesOn_data() { addKinds(); }
    void takenNumberMovesOn();
    void remarkKept_data() { addKinds(); }
    void remarkKept();
    void listsShowEveryVoucherWhole_data() { addKinds(); }
    void listsShowEveryVoucherWhole();
};

// Bills: CJ1 owes 300 (older), CJ2 owes 500, CJ3 is settled. Expected: the bills' sfje|bz and
// the voucher rows id|je|fkje|jhid|bz.
void TestFkBooking::supplier_data()
{
    // The order of these columns is the order in which the rows below stream their values, with
    // the engine first.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("all");
    QTest::addColumn<QString>("bill");
    QTest::addColumn<int>("amount");
    QTest::addColumn<QStringList>("bills");
    QTest::addColumn<QStringList>("vouchers");
    const QString gf = Gf;
    for (const char *kind : {"sqlite", "postgres"}) {
        // Starts a data row named after engine and case and streams the engine into it. It returns
        // the row by reference, so the remaining values can be streamed on at the call.
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(kind, name)))
                   << QString::fromLatin1(kind);
        };
        // The oldest debt is paid first: CJ1 takes 300 of the 400 and CJ2 the last 100, which
        // brings its paid sum from 100 to 200. Nothing is left over, so one voucher row is enough.
        row("all 400") << true << QString() << 400
                        << QStringList{"CJ1|300|旧；进货单付款300元", "CJ2|200|旧；进货单付款100元",
                                       "CJ3|50|旧"}
                        << QStringList{gf + "|400|0|自动补差|进货单合计付款:￥400.00"};
        // The bills owe 300 + 500 = 800, so 200 stay untied. They go into a second row whose id is
        // the voucher number with a "1" behind it and which names no bill, while the first row's
        // amounts are null.
        row("all 1000") << true << QString() << 1000
                         << QStringList{"CJ1|300|旧；进货单付款300元", "CJ2|600|旧；进货单付款500元",
                                        "CJ3|50|旧"}
                         << QStringList{gf + "|-|-|自动补差|进货单合计付款:￥1,000.00",
                                        gf + "1|0|200|-|-"};
        // A single purchase bill takes the whole payment even beyond its debt of 500: 100 + 550 =
        // 650, with no remainder row. The customer side handles this case differently.
        row("one bill beyond") << false << QStringLiteral("CJ2") << 550
                                << QStringList{"CJ1|0|旧", "CJ2|650|旧；2007-01-05" + gf
                                                                + "付款￥550.00元",
                                               "CJ3|50|旧"}
                                << QStringList{gf + "|550|0|CJ2|进货单CJ2付款:￥550.00"};
        // No purchase bill has this id, so no bill changes and the full 50 goes into the remainder
        // row. The first row still names the document.
        row("one bill on a return") << false << QStringLiteral("CT070101010001") << 50
                                     << QStringList{"CJ1|0|旧", "CJ2|100|旧", "CJ3|50|旧"}
                                     << QStringList{gf + "|-|-|CT070101010001|进货单CT070101010001"
                                                         "付款:￥50.00",
                                                    gf + "1|0|50|-|-"};
    }
}

// Books one supplier case and checks the tables it touches: bills, voucher rows, journal and
// balance.
void TestFkBooking::supplier()
{
    QFETCH(QString, kind);
    QFETCH(bool, all);
    QFETCH(QString, bill);
    QFETCH(int, amount);
    QFETCH(QStringList, bills);
    QFETCH(QStringList, vouchers);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    Clock::set(QDateTime(Day, QTime(10, 0)));
    // Inserted out of date order, so that paying the oldest first has to come from the dates and
    // not from the order of insertion.
    purchase("CJ2", "2007-01-03", 600, 100);
    purchase("CJ1", "2007-01-01", 300, 0);
    purchase("CJ3", "2007-01-02", 50, 50);
    const Currency before = balance(PaymentSide::Supplier);

    const PaymentBooking r =
        BookPartnerPayment(PaymentSide::Supplier, voucher(PaymentSide::Supplier, all, bill, amount));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(rows("select id,sfje,bz from jhd order by id"), bills);
    QCOMPARE(rows("select id,je,fkje,jhid,bz from ghsfk order by id"), vouchers);
    // The journal has one line per voucher, also when the voucher takes two rows. The amount is
    // negative because the money leaves the shop.
    QCOMPARE(rows("select did,rq,dlx,je,gkmc,jbr,kmmc from xjyh"),
             QStringList{Gf + "|2007-01-05|付款单付款 |" + QString::number(-amount)
                         + "|华美礼品厂|张三|现金"});
    // A single distinct line means that a remainder row carries the same supplier, date, method,
    // handler and operator as the first row.
    QCOMPARE(rows("select distinct ghs,fkrq,fkfs,jbr,czy from ghsfk"),
             QStringList{"1|2007-01-05|现金|1|admin"});
    QCOMPARE(balance(PaymentSide::Supplier), before + Currency(amount));
}

// Sales: XS1 owes 300 (older), XS2 owes 500; XS3 is due 150, paid 100 with 50 discount (owes
// nothing); XS4 is overpaid by 20. Expected: the sales' sfje|bz and the rows id|je|fkje|xsid.
void TestFkBooking::customer_data()
{
    // Same layout as the supplier cases, but the voucher lines leave out the remark.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("all");
    QTest::addColumn<QString>("bill");
    QTest::addColumn<int>("amount");
    QTest::addColumn<QStringList>("bills");
    QTest::addColumn<QStringList>("vouchers");
    const QString kf = Kf;
    const QString memo2 = "2007-01-05" + kf + "收款";
    // What the four sales look like when a receipt is tied to none of them. The cases where the
    // named sale owes nothing or doesn't exist expect exactly this.
    const QStringList untouched{"XS1|0|旧", "XS2|100|旧", "XS3|100|旧", "XS4|120|旧"};
    for (const char *kind : {"sqlite", "postgres"}) {
        const auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(kind, name)))
                   << QString::fromLatin1(kind);
        };
        row("one bill part") << false << QStringLiteral("XS2") << 200
                              << QStringList{"XS1|0|旧", "XS2|300|旧；" + memo2 + "￥200.00元",
                                             "XS3|100|旧", "XS4|120|旧"}
                              << QStringList{kf + "|0|200|XS2"};
        // Unlike a purchase bill, a sale takes no more than it owes: 500 of the 800 bring XS2 to
        // 600 and the other 300 go into the remainder row. The note on the sale still names the
        // full 800.
        row("one bill beyond") << false << QStringLiteral("XS2") << 800
                                << QStringList{"XS1|0|旧", "XS2|600|旧；" + memo2 + "￥800.00元",
                                               "XS3|100|旧", "XS4|120|旧"}
                                << QStringList{kf + "|0|-|XS2", kf + "1|0|300|-"};
        // The boundary between the two cases above: the receipt equals the debt, so the sale is
        // settled and no remainder row appears.
        row("one bill exact") << false << QStringLiteral("XS2") << 500
                               << QStringList{"XS1|0|旧", "XS2|600|旧；" + memo2 + "￥500.00元",
                                              "XS3|100|旧", "XS4|120|旧"}
                               << QStringList{kf + "|0|500|XS2"};
        // XS3 and XS4 are older than XS2 but get nothing, as one is settled by its discount and
        // the other overpaid. The 400 go to XS1 with 300 and to XS2 with 100.
        row("all 400") << true << QString() << 400
                        << QStringList{"XS1|300|旧；销售单合计收款300元", "XS2|200|旧；销售单合计收款100元",
                                       "XS3|100|旧", "XS4|120|旧"}
                        << QStringList{kf + "|0|400|自动补差"};
        row("discounted sale owes nothing") << false << QStringLiteral("XS3") << 30 << untouched
                                             << QStringList{kf + "|0|-|XS3", kf + "1|0|30|-"};
        // The debt is 100 - 120 = -20. It must count as nothing owed: the sale keeps its 120 and
        // the whole receipt becomes the remainder, not 120.
        row("overpaid sale") << false << QStringLiteral("XS4") << 100 << untouched
                              << QStringList{kf + "|0|-|XS4", kf + "1|0|100|-"};
        row("one bill on a return") << false << QStringLiteral("XT070101010001") << 80
                                     << untouched
                                     << QStringList{kf + "|0|-|XT070101010001", kf + "1|0|80|-"};
    }
}

// The counterpart of supplier(), with the signs turned round: the journal amount is positive and
// the balance falls.
void TestFkBooking::customer()
{
    QFETCH(QString, kind);
    QFETCH(bool, all);
    QFETCH(QString, bill);
    QFETCH(int, amount);
    QFETCH(QStringList, bills);
    QFETCH(QStringList, vouchers);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    Clock::set(QDateTime(Day, QTime(10, 0)));
    sale("XS2", "2007-01-03", 600, 100, 0);
    sale("XS1", "2007-01-01", 300, 0, 0);
    sale("XS3", "2007-01-02", 150, 100, 50);
    sale("XS4", "2007-01-02", 100, 120, 0);
    const Currency before = balance(PaymentSide::Customer);
    // The debt as the ledgers work it out is checked beside the stored balance, and it is read
    // before the booking so that just the change counts.
    const Currency debt = GetCustomerDebt(TestShop::Customer);

    const PaymentBooking r =
        BookPartnerPayment(PaymentSide::Customer, voucher(PaymentSide::Customer, all, bill, amount));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(rows("select id,sfje,bz from lsxsd order by id"), bills);
    QCOMPARE(rows("select id,je,fkje,xsid from khfk order by id"), vouchers);
    QCOMPARE(rows("select did,dlx,je,gkmc from xjyh"),
             QStringList{Kf + "|收款单收款 |" + QString::number(amount) + "|星光商贸"});
    QCOMPARE(balance(PaymentSide::Customer), before - Currency(amount));
    // What the ledgers count: the debt falls by the whole amount, tied or not.
    QCOMPARE(GetCustomerDebt(TestShop::Customer), debt - Currency(amount));
}

// A voucher without a partner must be turned down with the message of its side before anything is
// written.
void TestFkBooking::refusalsWriteNothing()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    Clock::set(QDateTime(Day, QTime(10, 0)));
    purchase("CJ1", "2007-01-01", 300, 0);
    // Taken after the bill is inserted, so the final comparison covers an open bill that a payment
    // could have been tied to.
    const QString start = snapshot();

    PaymentVoucher nobody = voucher(PaymentSide::Supplier, true, QString(), 100);
    // Partner id 0 means that nobody was chosen. The rest of the voucher is complete, so the
    // refusal can come from nothing else.
    nobody.partnerId = 0;
    QCOMPARE(BookPartnerPayment(PaymentSide::Supplier, nobody).error,
             QStringLiteral("请先选择供货商"));
    nobody = voucher(PaymentSide::Customer, true, QString(), 100);
    nobody.partnerId = 0;
    QCOMPARE(BookPartnerPayment(PaymentSide::Customer, nobody).error,
             QStringLiteral("请先选择具体客户"));
    QCOMPARE(snapshot(), start);

}

// The balance is the last write: a failure there, at once or at the commit, must take the
// journal, the bills and the voucher rows back with it.
void TestFkBooking::failuresRollBack_data()
{
    // Two engines, two sides and two moments of failure make eight rows. The side travels as a
    // plain int, 0 for the supplier and 1 for the customer, and the test turns it back into the
    // enum.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("side");
    QTest::addColumn<bool>("atCommit");
    for (const char *kind : {"sqlite", "postgres"})
        for (int side : {0, 1})
            for (bool atCommit : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3").arg(
                    kind, side ? "customer" : "supplier", atCommit ? "commit" : "at once")))
                    << QString::fromLatin1(kind) << side << atCommit;
}

void TestFkBooking::failuresRollBack()
{
    QFETCH(QString, kind);
    QFETCH(int, side);
    QFETCH(bool, atCommit);
    const PaymentSide s = side ? PaymentSide::Customer : PaymentSide::Supplier;
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    Clock::set(QDateTime(Day, QTime(10, 0)));
    purchase("CJ1", "2007-01-01", 300, 0);
    sale("XS1", "2007-01-01", 300, 0, 0);
    const QString before = snapshot();
    // Planted on the partner table of the side under test, after the bills and the snapshot, so
    // that neither of these steps can trip over it.
    QVERIFY(TestDb::injectFailure(kind, side ? "khxx" : "ghsxx", atCommit));
    // 500 against a debt of 300 makes the booking write a bill, the journal and both voucher rows
    // before it reaches the balance, so there is something to roll back in each table.
    const PaymentBooking r = BookPartnerPayment(s, voucher(s, true, {}, 500));
    QVERIFY(!r.ok);
    QVERIFY(!r.error.isEmpty());
    QCOMPARE(snapshot(), before);
}

// Follows the number from what the numbering offers to what the booking finally uses when the
// offered one is already taken.
void TestFkBooking::takenNumberMovesOn()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    Clock::set(QDateTime(Day, QTime(10, 0)));
    QCOMPARE(GetSupplierPaymentNo("GF"), Gf);
    QCOMPARE(GetCustomerPaymentNo("KF"), Kf);
    // A voucher dated yesterday under today's first number hides from the day's numbering.
    PaymentVoucher early = voucher(PaymentSide::Supplier, true, QString(), 100);
    early.date = Day.addDays(-1);
    QVERIFY(BookPartnerPayment(PaymentSide::Supplier, early).ok);
    // The numbering looks at the vouchers of the current day, so it still offers the number that
    // yesterday's voucher has just used.
    QCOMPARE(GetSupplierPaymentNo("GF"), Gf);

    const PaymentBooking r =
        BookPartnerPayment(PaymentSide::Supplier, voucher(PaymentSide::Supplier, true, {}, 30));
    QVERIFY2(r.ok, qPrintable(r.error));
    // The booking finds the first number taken and moves on to 0002 by itself. The caller learns
    // this from the result, since its own voucher still holds the old number.
    QCOMPARE(r.voucherNo, QStringLiteral("GF070105010002"));
    // There are no bills in this test, so both payments stay untied and each writes its remainder
    // row as well.
    QCOMPARE(rows("select id,fkrq from ghsfk order by id"),
             (QStringList{Gf + "|2007-01-04", Gf + "1|2007-01-04", "GF070105010002|2007-01-05",
                          "GF0701050100021|2007-01-05"}));
    // Remainder rows never disturb the serials.
    QCOMPARE(GetSupplierPaymentNo("GF"), QStringLiteral("GF070105010003"));
}

// The user's remark is data: each payment's note goes behind it and behind the notes before;
// an empty remark simply takes the note.
void TestFkBooking::remarkKept()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    Clock::set(QDateTime(Day, QTime(10, 0)));
    purchase("CJ1", "2007-01-01", 300, 0);
    // Replaces the default remark, so the three starting points are a text on CJ1, null on CJ2 and
    // an empty text on XS1.
    QVERIFY(TestDb::exec("update jhd set bz='首批货' where id='CJ1'"));
    purchase("CJ2", "2007-01-02", 300, 0);
    QVERIFY(TestDb::exec("update jhd set bz=null where id='CJ2'"));
    sale("XS1", "2007-01-01", 300, 0, 0);
    QVERIFY(TestDb::exec("update lsxsd set bz='' where id='XS1'"));

    PaymentVoucher first = voucher(PaymentSide::Supplier, false, "CJ1", 80);
    QVERIFY(BookPartnerPayment(PaymentSide::Supplier, first).ok);
    PaymentVoucher second = voucher(PaymentSide::Supplier, false, "CJ1", 20);
    // Asked for after the first booking, so that this voucher gets the next number and the two
    // notes on CJ1 can be told apart.
    second.voucherNo = GetSupplierPaymentNo("GF");
    QVERIFY(BookPartnerPayment(PaymentSide::Supplier, second).ok);
    // Keeps the first number of the day, which is taken by now. The booking moves it to 0003, and
    // the note on CJ2 must show the number used and not the one handed in.
    QVERIFY(BookPartnerPayment(PaymentSide::Supplier,
                               voucher(PaymentSide::Supplier, false, "CJ2", 50)).ok);
    QVERIFY(BookPartnerPayment(PaymentSide::Customer,
                               voucher(PaymentSide::Customer, true, {}, 60)).ok);
    // The separator "；" stands between a remark and a note. CJ2 and XS1 had no remark, so their
    // notes start without it, for null and for the empty text alike.
    QCOMPARE(rows("select id,bz from jhd order by id"),
             (QStringList{"CJ1|首批货；2007-01-05" + Gf + "付款￥80.00元；2007-01-05"
                              + second.voucherNo + "付款￥20.00元",
                          "CJ2|2007-01-05GF070105010003付款￥50.00元"}));
    QCOMPARE(rows("select id,bz from lsxsd"), QStringList{"XS1|销售单合计收款60元"});
}

// The payment and receipt lists count each voucher once at what it moved, whether a bill took
// all of it, part of it or none: their sums are what the stored bills were paid plus what no
// bill took, and what the cash journal booked.
void TestFkBooking::listsShowEveryVoucherWhole()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    Clock::set(QDateTime(Day, QTime(10, 0)));
    // The purchases owe 100 + 80 + 40 = 220 and the sales 100 + 50 = 150, all without earlier
    // payments, so the paid sums on the bills come from the vouchers below alone.
    purchase("CJ1", "2007-01-01", 100, 0);
    purchase("CJ2", "2007-01-02", 80, 0);
    purchase("CJ3", "2007-01-03", 40, 0);
    sale("XS1", "2007-01-01", 100, 0, 0);
    sale("XS2", "2007-01-02", 50, 0, 0);
    // One bill paid in part, then 250 over all three (160 owed: 90 left untied); a sale
    // received in part, then 200 over both (120 owed: 80 left untied), then 15 when nothing
    // is owed.
    const struct {
        PaymentSide side;
        bool all;
        const char *bill;
        int amount;
    } vouchers[] = {{PaymentSide::Supplier, false, "CJ1", 60},
                    {PaymentSide::Supplier, true, "", 250},
                    {PaymentSide::Customer, false, "XS1", 30},
                    {PaymentSide::Customer, true, "", 200},
                    {PaymentSide::Customer, true, "", 15}};
    for (const auto &v : vouchers) {
        PaymentVoucher booked = voucher(v.side, v.all, QString::fromLatin1(v.bill), v.amount);
        // A new number is fetched for each voucher, after the one before it has been booked; the
        // lists below are then checked for these numbers in order.
        booked.voucherNo = v.side == PaymentSide::Supplier ? GetSupplierPaymentNo("GF")
                                                           : GetCustomerPaymentNo("KF");
        const PaymentBooking r = BookPartnerPayment(v.side, booked);
        QVERIFY2(r.ok, qPrintable(r.error));
    }
    // Runs a list statement and adds up one column over the rows whose id starts with the prefix,
    // keeping the ids in the order they come. The parameters come in by reference, which matters:
    // the callers fill the map in the same call expression, and a copy could be made before it is
    // filled.
    const auto sum = [](const QString &sql, const QVariantMap &params, const char *column,
                        const char *prefix) {
        Currency total;
        QStringList ids;
        QSqlQuery q = Db::run(Db::shared(), sql, Db::named(params));
        while (q.next())
            if (q.value(QStringLiteral("id")).toString().startsWith(QLatin1String(prefix))) {
                total += Currency::fromVariant(q.value(QString::fromLatin1(column)));
                ids << q.value(QStringLiteral("id")).toString();
            }
        return std::make_pair(total, ids);
    };
    const auto stored = [](const char *sql) {
        return Currency::fromVariant(TestDb::scalar(sql));
    };

    QVariantMap params;
    const auto paid =
        sum(SupplierPaymentsSql(0, QString(), Day, Day, &params), params, "je", "GF");
    // Two ids for two payments: the remainder row of the second, with its extra "1", must not be
    // listed as a voucher of its own.
    QCOMPARE(paid.second, (QStringList{"GF070105010001", "GF070105010002"}));
    QCOMPARE(paid.first, Currency(310));
    // The bills took 60 + 160 = 220 and the row without a bill holds 90, which makes 310. Payments
    // stand as negative amounts in the journal, hence the minus sign below.
    QCOMPARE(paid.first, stored("select sum(sfje) from jhd")
                             + stored("select sum(fkje) from ghsfk where jhid is null"));
    QCOMPARE(paid.first, -stored("select sum(je) from xjyh where did like 'GF%'"));

    // This statement names its id column "did", so it is wrapped to give the column the name that
    // sum() looks for.
    const QString receipts = QStringLiteral("select did as id, je from (%1) r")
                                 .arg(CustomerReceiptsSql(0, QString(), Day, Day, &params));
    const auto received = sum(receipts, params, "je", "KF");
    QCOMPARE(received.second,
             (QStringList{"KF070105010001", "KF070105010002", "KF070105010003"}));
    QCOMPARE(received.first, Currency(245));
    // The sales took 30 + 120 = 150, and the untied rows hold 80 and 15, which makes 245.
    QCOMPARE(received.first, stored("select sum(sfje) from lsxsd")
                                 + stored("select sum(fkje) from khfk where xsid is null"));
    QCOMPARE(received.first, stored("select sum(je) from xjyh where did like 'KF%'"));

    const auto bySalesperson =
        sum(SalespersonSalesSql(Day, Day, TestShop::Employee, &params), params, "sfje", "KF");
    // Compares total and ids together: the salesperson's list must count the same receipts at the
    // same amounts as the receipt list.
    QCOMPARE(bySalesperson, received);
}

// Both vouchers booked, the library closed and opened again: everything they wrote is there.
void TestFkBooking::survivesReopening()
{
    // Uses the SQLite library alone, as it is the file behind it that gets closed and opened
    // again.
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    Clock::set(QDateTime(Day, QTime(10, 0)));
    purchase("CJ1", "2007-01-01", 300, 0);
    sale("XS1", "2007-01-01", 300, 0, 0);
    const Currency supplierBefore = balance(PaymentSide::Supplier);
    const Currency customerBefore = balance(PaymentSide::Customer);
    QVERIFY(BookPartnerPayment(PaymentSide::Supplier,
                               voucher(PaymentSide::Supplier, true, {}, 400)).ok);
    QVERIFY(BookPartnerPayment(PaymentSide::Customer,
                               voucher(PaymentSide::Customer, false, "XS1", 100)).ok);
    const QString booked = snapshot();
    // These two checks make sure the snapshot really holds the notes of both bookings, so the
    // comparison after reopening isn't one of two states without them.
    QVERIFY(booked.contains(QStringLiteral("进货单付款300元")));
    QVERIFY(booked.contains(QStringLiteral("2007-01-05") + Kf + QStringLiteral("收款￥100.00元")));
    // The path is read while the connection is still open, because closeAll comes next and the
    // reopening needs it.
    const QString library = Db::shared().target().file;
    Db::closeAll();
    QVERIFY(Db::shared().open(Db::Target::library(library)));
    QCOMPARE(snapshot(), booked);
    QCOMPARE(balance(PaymentSide::Supplier), supplierBefore + Currency(400));
    QCOMPARE(balance(PaymentSide::Customer), customerBefore - Currency(100));
}

// The booking needs no window, so the guiless main is enough: it creates a QCoreApplication and
// the test runs without a display.
QTEST_GUILESS_MAIN(TestFkBooking)
#include "tst_fkbooking.moc"
