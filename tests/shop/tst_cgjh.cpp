/*
 * Runs the purchase booking functions against a temporary shop database and checks the rows they
 * leave behind. Most tests follow one path: TIQ_OPEN_SHOP opens a shop, the global BillDate is
 * set, writeLines stores draft lines under a bill number, and BookPurchaseBill turns those lines
 * into a header, journal rows, stock and a supplier balance. The lines have to be stored before
 * the bill is booked, and their sum has to equal the bill's due amount, or the save is refused.
 * Expected values are mostly differences from figures read just before the save, so they hold
 * whatever the shop starts with.
 */
#include "shop/cgjh_booking.h"
#include "shop/BillShared.h"
#include "shop/xs_booking.h"

#include "platform/db/Connection.h"
#include "platform/text/Currency.h"
#include "shop/Globalsjxc.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {

// The bill numbers written out below carry this date as 070105, and savedBillSurvivesReopen spells
// it as 2007-01-05, so changing the day means changing those literals too.
const QDate Day(2007, 1, 5);

// Gives a test one row per database engine. Qt Test runs the test function once for each row, and
// the test fetches kind and passes it to TIQ_OPEN_SHOP.
void addKinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

// Goes through Currency so that two sums compare as amounts, whatever type the database driver
// returns for the column.
Currency money(const QString &sql, const QVariantList &values = {})
{
    return Currency::fromVariant(TestDb::scalar(sql, values));
}

// A null value reads as 0 here because of toInt, so a check that must tell null from 0 has to ask
// TestDb::scalar(...).isNull() instead, as stockCostAndTotals does.
int count(const QString &sql, const QVariantList &values = {})
{
    return TestDb::scalar(sql, values).toInt();
}

// Every row the booking may touch, as text, to show that a refused save wrote nothing.
QString snapshot()
{
    // The order by clauses keep a mere change of row order from looking like a write. Only the
    // listed columns are compared, so a change in another column would go unnoticed.
    return TestDb::snapshot({
        "select id, ghs, ck, yfje, sfje, yhje from jhd order by id",
        "select jhid, spid, sl, dj, zje from jhsp order by jhid, spid",
        "select did, je from xjyh order by did, je",
        "select djh, spid, sl from tempxsph order by djh, spid",
        "select spid, cg from tempspbd order by spid, cg",
        "select spid, ck, sl, cbj from kc order by spid, ck",
        "select id, kc from spxx order by id",
        "select id, lwje from ghsxx order by id",
    });
}

// One bill line as a test states it. The price is decimal text that Currency::fromString parses,
// so 25.50 does not pass through a floating point literal.
struct LineSpec {
    QString spid;
    int qty;
    const char *price;
};

// Writes the lines through the line write, as the line dialog does.
bool writeLines(const QString &billNo, const QList<LineSpec> &lines)
{
    // Only the opening line of a bill is flagged as first. With that flag a number already in use
    // makes the write move to the next free one, as lineWrite checks.
    bool first = true;
    for (const LineSpec &l : lines) {
        const PurchaseLineWrite w =
            WritePurchaseLine(billNo, first, l.spid, l.qty, Currency::fromString(QString::fromUtf8(l.price)), BillDate);
        // A moved number counts as a failure although the write itself succeeded: the caller goes
        // on to book under billNo, and the lines would then sit under another number. The result
        // is a bool because QVERIFY can only be used in functions that return void.
        if (!w.ok || w.billNo != billNo) {
            qWarning("line write: %s (%s)", qPrintable(w.error), qPrintable(w.billNo));
            return false;
        }
        first = false;
    }
    return true;
}

// Builds a bill for the main warehouse, first supplier and first employee; tests override single
// fields afterwards. The due amount must equal the sum of the lines already written under no,
// since BookPurchaseBill refuses a bill whose total differs from them.
PurchaseBill bill(const QString &no, const char *due, const char *paid, bool discount = false)
{
    PurchaseBill b;
    b.billNo = no;
    b.date = Day;
    b.warehouseId = TestShop::MainWarehouse;
    b.warehouseName = QStringLiteral("主仓库");
    b.supplierId = TestShop::Supplier;
    b.supplierName = QStringLiteral("华美礼品厂");
    b.handlerId = TestShop::Employee;
    b.handlerName = QStringLiteral("张三");
    b.operatorName = QStringLiteral("admin");
    b.due = Currency::fromString(QString::fromUtf8(due));
    b.paid = Currency::fromString(QString::fromUtf8(paid));
    b.discount = discount;
    // The spaces around the source number and the remark are deliberate: booking() expects both to
    // be stored trimmed, as YS-1 without blanks.
    b.sourceNo = QStringLiteral(" YS-1 ");
    b.remark = QStringLiteral(" 春节备货 ");
    return b;
}

} // namespace

// Qt Test calls the private slots in the order they are declared and pairs each X_data slot with X
// to supply its rows. Every test that needs a database opens its own TestEnv, so none relies on
// rows left by an earlier one. texts() needs no database, and savedBillSurvivesReopen runs on
// SQLite alone because it reopens a library file.
class TestCgjh : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void booking_data() { addKinds(); }
    void booking();
    void stockCostAndTotals_data() { addKinds(); }
    void stockCostAndTotals();
    void refusedSaveWritesNothing_data() { addKinds(); }
    void refusedSaveWritesNothing();
    void lineWrite_data() { addKinds(); }
    void lineWrite();
    void twoWindowsOneNumber_data() { addKinds(); }
    void twoWindowsOneNumber();
    void texts();
    void supplierAccountAndSearch_data() { addKinds(); }
    void supplierAccountAndSearch();
    void savedBillSurvivesReopen();
    void discardDraft_data();
    void discardDraft();
};

// The bills of the shop's purchase cases, booked one after the other on one shop: each is
// checked by what it changed.
void TestCgjh::booking()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    // Has to be set before writeLines, which hands this global to every line write.
    BillDate = QDateTime(Day, QTime(10, 0));

    // due, paid and discount go into the bill; the remaining fields are what must come out. A
    // shortfall either stays as debt or, with discount set, is waived: for 160 due and 100 paid
    // the header holds 160 and 0 in the first case, 100 and 60 in the second.
    struct Case {
        const char *name;
        QList<LineSpec> lines;
        const char *due;
        const char *paid;
        bool discount;
        const char *headerDue, *headerDiscount;
        // Negative means the shop owes the supplier: 160 due and 100 paid moves the balance by
        // -60, while paying 120 on a bill of 100 moves it by +20.
        const char *balanceChange;   // of the supplier
        // False only for the bill with nothing paid, since no money moved and no cash row is
        // expected.
        bool cashRow;
        const char *remark;
    };
    // 10 x 12.00 + 5 x 8.00 = 160, the due amount of the four cases that use these lines.
    const QList<LineSpec> twoLines{{TestShop::MusicBox, 10, "12.00"}, {TestShop::TeddyBear, 5, "8.00"}};
    const Case cases[] = {
        {"paid in full", twoLines, "160", "160", false, "160", "0", "0", true, ""},
        {"owed", twoLines, "160", "100", false, "160", "0", "-60", true, "此单欠款:60元"},
        {"discount", twoLines, "160", "100", true, "100", "60", "0", true, "此单优惠:60元"},
        {"settle later", twoLines, "160", "0", false, "160", "0", "-160", false, "此单欠款:160元"},
        {"overpaid", {{TestShop::MusicBox, 10, "10.00"}}, "100", "120", false, "100", "0", "20",
         true, "此单欠款:-20元"},
    };
    int serial = 1;
    for (const Case &k : cases) {
        // The serial is padded to two digits, giving CJ070105010001, CJ070105010002 and so on.
        // Every case needs a fresh number because the earlier bills stay in the database.
        const QString no = QStringLiteral("CJ0701050100%1").arg(serial++, 2, 10, QLatin1Char('0'));
        QVERIFY2(writeLines(no, k.lines), k.name);
        // Balance, cash rows and stock are read after the lines are written and before the
        // booking. The cases pile up on one shop, so only the difference across this one call
        // shows what the booking did.
        const Currency balance = money("select lwje from ghsxx where id=?", {TestShop::Supplier});
        const int cashRows = count("select count(*) from xjyh");
        QMap<QString, int> stock, total;
        for (const LineSpec &l : k.lines) {
            stock[l.spid] = count("select sl from kc where spid=? and ck=?", {l.spid, TestShop::MainWarehouse});
            total[l.spid] = count("select kc from spxx where id=?", {l.spid});
        }

        const PurchaseBooking r = BookPurchaseBill(bill(no, k.due, k.paid, k.discount));
        QVERIFY2(r.ok, qPrintable(QString::fromUtf8(k.name) + QStringLiteral(": ") + r.error));
        QCOMPARE(r.lines, int(k.lines.size()));
        // The debt or discount text is built from the booking's result and is not what the header
        // keeps: the bz column checked below still holds the typed remark, even for a bill with
        // money owed.
        QCOMPARE(BillRemark(r.difference, r.discountGranted), QString::fromUtf8(k.remark));

        QSqlQuery h(Db::sharedDb());
        QVERIFY(h.prepare(QStringLiteral("select yfje, sfje, yhje, ghs, ck, jbr, czy, bid, jhrq, bz from jhd where id=?")));
        h.addBindValue(no);
        QVERIFY(h.exec() && h.next());
        QCOMPARE(Currency::fromVariant(h.value(0)), Currency::fromString(QString::fromUtf8(k.headerDue)));
        QCOMPARE(Currency::fromVariant(h.value(1)), Currency::fromString(QString::fromUtf8(k.paid)));
        QCOMPARE(Currency::fromVariant(h.value(2)), Currency::fromString(QString::fromUtf8(k.headerDiscount)));
        QCOMPARE(h.value(3).toInt(), TestShop::Supplier);
        QCOMPARE(h.value(4).toInt(), TestShop::MainWarehouse);
        QCOMPARE(h.value(5).toInt(), TestShop::Employee);
        QCOMPARE(h.value(6).toString(), QStringLiteral("admin"));
        QCOMPARE(h.value(7).toString(), QStringLiteral("YS-1"));
        QCOMPARE(h.value(8).toDate(), Day);
        QCOMPARE(h.value(9).toString(), QStringLiteral("春节备货"));
        QCOMPARE(StoredRemark(PurchaseDraft().header, no), QStringLiteral("春节备货"));

        QCOMPARE(money("select lwje from ghsxx where id=?", {TestShop::Supplier}) - balance,
                 Currency::fromString(QString::fromUtf8(k.balanceChange)));
        QCOMPARE(count("select count(*) from xjyh") - cashRows, k.cashRow ? 1 : 0);
        if (k.cashRow) {
            // Cash paid to a supplier is booked as a negative amount, so 100 paid gives a row of
            // -100.
            QCOMPARE(money("select je from xjyh where did=?", {no}), -Currency::fromString(QString::fromUtf8(k.paid)));
            // The cash row names the bill's handler, not the operator (admin).
            QCOMPARE(TestDb::scalar("select dlx || '/' || kmmc || '/' || gkmc || '/' || ckmc || '/' || jbr from xjyh where did=?", {no}).toString(),
                     QStringLiteral("采购进货/现金/华美礼品厂/主仓库/张三"));
        }
        // The sales and purchase journal gets one row per bill line, marked cj, with the names of
        // supplier and handler stored as text rather than as ids.
        QCOMPARE(count("select count(*) from tempxsph where djh=? and bz='cj' and lr=0 and ywf='华美礼品厂' and jbr='张三'", {no}),
                 int(k.lines.size()));
        for (const LineSpec &l : k.lines) {
            QCOMPARE(count("select sl from tempxsph where djh=? and spid=?", {no, l.spid}), l.qty);
            // Tests only that a matching row exists. Several cases buy the same goods in the same
            // quantity, so earlier bills have already left identical rows; the total after the
            // loop catches a missing one.
            QCOMPARE(count("select count(*) from tempspbd where spid=? and cg=? and ct=0 and xs=0", {l.spid, l.qty}) > 0, true);
            QCOMPARE(count("select sl from kc where spid=? and ck=?", {l.spid, TestShop::MainWarehouse}),
                     stock[l.spid] + l.qty);
            // The stock per warehouse in kc and the overall total in spxx are separate figures,
            // and a booking has to raise both by the line's quantity.
            QCOMPARE(count("select kc from spxx where id=?", {l.spid}), total[l.spid] + l.qty);
        }
    }
    // Four cases with two lines and one with a single line make 9. Each booked line adds its own
    // row, even when goods and day repeat.
    QCOMPARE(count("select count(*) from tempspbd where rq is not null and cg>0"), 9);
}

void TestCgjh::stockCostAndTotals()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    BillDate = QDateTime(Day, QTime(10, 0));
    // Two goods start with an empty total, but only the necklace is bought. The other one shows
    // that a booking leaves goods outside the bill alone.
    QVERIFY(TestDb::exec("update spxx set kc=null where id in (?, ?)", {TestShop::Necklace, TestShop::OldCard}));

    // First receipt into the second warehouse creates the row at the line's price; the second
    // averages onto it.
    PurchaseBill b = bill(QStringLiteral("CJ070105010001"), "100", "100");
    b.warehouseId = TestShop::SecondWarehouse;
    b.warehouseName = QStringLiteral("分店仓库");
    QVERIFY(writeLines(b.billNo, {{TestShop::Necklace, 10, "10.00"}}));
    PurchaseBooking r = BookPurchaseBill(b);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(count("select sl from kc where spid=? and ck=?", {TestShop::Necklace, TestShop::SecondWarehouse}), 10);
    QCOMPARE(money("select cbj from kc where spid=? and ck=?", {TestShop::Necklace, TestShop::SecondWarehouse}),
             Currency(10));
    // The empty total became the quantity; another goods' empty total stays empty.
    QCOMPARE(count("select kc from spxx where id=?", {TestShop::Necklace}), 10);
    // Asks for null directly, because count() would report 0 for both an empty total and a zero.
    QVERIFY(TestDb::scalar("select kc from spxx where id=?", {TestShop::OldCard}).isNull());

    // The same bill object is reused with a new number and new sums, so the second receipt goes to
    // the second warehouse as well.
    b.billNo = QStringLiteral("CJ070105010002");
    b.due = Currency(120);
    b.paid = Currency(120);
    QVERIFY(writeLines(b.billNo, {{TestShop::Necklace, 10, "12.00"}}));
    r = BookPurchaseBill(b);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(count("select sl from kc where spid=? and ck=?", {TestShop::Necklace, TestShop::SecondWarehouse}), 20);
    // Weighted average of both receipts: (10 x 10 + 10 x 12) / 20 = 11.
    QCOMPARE(money("select cbj from kc where spid=? and ck=?", {TestShop::Necklace, TestShop::SecondWarehouse}),
             Currency(11));
    QCOMPARE(count("select kc from spxx where id=?", {TestShop::Necklace}), 20);
    // The second receipt must update the row made by the first. A second row for the same goods
    // and warehouse would split the quantity and the cost.
    QCOMPARE(count("select count(*) from kc where spid=?", {TestShop::Necklace}), 1);
}

void TestCgjh::refusedSaveWritesNothing()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    BillDate = QDateTime(Day, QTime(10, 0));
    const QString no = QStringLiteral("CJ070105010001");
    // These lines stay in place through all the refused saves and are booked at the end, so a
    // refusal that dropped or altered them would make the last booking fail.
    QVERIFY(writeLines(no, {{TestShop::MusicBox, 10, "12.00"}, {TestShop::TeddyBear, 5, "8.00"}}));

    // arrange sets up the fault, bill is the save to try under it, and restore removes the fault
    // so that the next case starts from the same state.
    struct Case {
        const char *name;
        std::function<bool()> arrange;
        std::function<bool()> restore;
        PurchaseBill bill;
        const char *error;   // part of the message
    };
    // Fits the stored lines in every respect but the supplier id, so the refusal can only come
    // from that check. The same idea applies to the 150 bill below, whose total misses the lines'
    // 160.
    PurchaseBill unknownSupplier = bill(no, "160", "160");
    unknownSupplier.supplierId = 999;
    const Case cases[] = {
        // Stock step fails after header, cash row and journals were written.
        {"stock step fails", [] { return TestDb::exec("alter table kc rename to kc_away"); },
         [] { return TestDb::exec("alter table kc_away rename to kc"); }, bill(no, "160", "160"), ""},
        {"number already saved",
         [&] { return TestDb::exec("insert into jhd(id, ghs, ck, yfje, sfje) values(?, 2, 1, 5, 5)", {no}); },
         [&] { return TestDb::exec("delete from jhd where id=?", {no}); }, bill(no, "160", "160"),
         "已被其他单据使用"},
        {"lines changed meanwhile", [] { return true; }, [] { return true; }, bill(no, "150", "150"),
         "已被修改"},
        {"unknown supplier", [] { return true; }, [] { return true; }, unknownSupplier, "供货商不存在"},
        {"no lines", [] { return true; }, [] { return true; },
         bill(QStringLiteral("CJ070105010009"), "0", "0"), "没有商品"},
    };
    for (const Case &k : cases) {
        QVERIFY2(k.arrange(), k.name);
        // Both snapshots are taken while the fault is in place, between arrange and restore.
        // Otherwise the header inserted for the second case, or its removal, would show up as a
        // difference made by the save.
        const QString before = snapshot();
        const PurchaseBooking r = BookPurchaseBill(k.bill);
        const QString after = snapshot();
        // Runs ahead of the checks because a failing QVERIFY2 leaves the function at once, which
        // would skip the restore.
        QVERIFY2(k.restore(), k.name);
        QVERIFY2(!r.ok, k.name);
        QVERIFY2(!r.error.isEmpty() && r.error.contains(QString::fromUtf8(k.error)),
                 qPrintable(QString::fromUtf8(k.name) + QStringLiteral(": ") + r.error));
        QCOMPARE(after, before);
    }
    // Still bookable once the fault is gone.
    const PurchaseBooking r = BookPurchaseBill(bill(no, "160", "160"));
    QVERIFY2(r.ok, qPrintable(r.error));
}

void TestCgjh::lineWrite()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    BillDate = QDateTime(Day, QTime(10, 0));
    const QString no = GetBillNoByJhrq(QStringLiteral("CJ"), QStringLiteral("jhd"), BillDate);
    // With no purchase bills on that day the series starts at 0001.
    QCOMPARE(no, QStringLiteral("CJ070105010001"));

    // The same goods confirmed twice: one line, quantity and price replaced.
    PurchaseLineWrite w = WritePurchaseLine(no, true, TestShop::MusicBox, 3, Currency(5), BillDate);
    QVERIFY2(w.ok && w.billNo == no, qPrintable(w.error));
    w = WritePurchaseLine(no, false, TestShop::MusicBox, 7, Currency::fromString(QStringLiteral("6.5")), BillDate);
    QVERIFY2(w.ok && w.billNo == no, qPrintable(w.error));
    QCOMPARE(count("select count(*) from jhsp where jhid=?", {no}), 1);
    QCOMPARE(count("select sl from jhsp where jhid=?", {no}), 7);
    // The line total is recomputed from the new values: 7 x 6.5 = 45.5, not added to the 15 of the
    // first write.
    QCOMPARE(money("select zje from jhsp where jhid=?", {no}), Currency::fromString(QStringLiteral("45.5")));

    // A second window drew the same number before the first wrote a line: its first line
    // moves to the next number.
    w = WritePurchaseLine(no, true, TestShop::TeddyBear, 2, Currency(30), BillDate);
    QVERIFY2(w.ok, qPrintable(w.error));
    QCOMPARE(w.billNo, QStringLiteral("CJ070105010002"));
    QCOMPARE(count("select count(*) from jhsp where jhid=?", {no}), 1);
    QCOMPARE(count("select sl from jhsp where jhid=? and spid=?", {w.billNo, TestShop::TeddyBear}), 2);

    // A number already saved as a header moves too.
    QVERIFY(TestDb::exec("insert into jhd(id, ghs, ck, jhrq, yfje, sfje) values('CJ070105010003', 1, 1, '2007-01-05', 0, 0)"));
    // 0001 and 0002 are taken by lines and 0003 by the header just inserted, so the next free
    // number is 0004. Both tables count when a number is looked for.
    w = WritePurchaseLine(QStringLiteral("CJ070105010003"), true, TestShop::Necklace, 1, Currency(1), BillDate);
    QVERIFY2(w.ok, qPrintable(w.error));
    QCOMPARE(w.billNo, QStringLiteral("CJ070105010004"));

    // Quantities of 0 or below are refused and write nothing.
    const QString before = snapshot();
    // Zero and negative quantities carry different messages, so both are tried.
    for (int q : {0, -3}) {
        w = WritePurchaseLine(no, false, TestShop::TeddyBear, q, Currency(1), BillDate);
        QVERIFY(!w.ok);
        QCOMPARE(w.error, q < 0 ? QStringLiteral("数量必须大于0，请确认!")
                                : QStringLiteral("数量不能为0，请确认!"));
    }
    QCOMPARE(snapshot(), before);
}

// Two purchase windows drew the same number before either saved. The second one's first line
// finds the number claimed and moves on; the first books while the second still edits (and
// holds no transaction meanwhile); the second books after, by another handler. Each bill books
// its own lines once, and each cash row names its own bill's handler.
void TestCgjh::twoWindowsOneNumber()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    BillDate = QDateTime(Day, QTime(10, 0));
    Db::Connection &other = Db::second();
    QString error;
    // The second connection has to open the same target as the shared one; it stands for a window
    // on another workstation working on the same data.
    QVERIFY2(other.open(Db::shared().target(), &error), qPrintable(error));
    const QString drawn = GetBillNoByJhrq(QStringLiteral("CJ"), QStringLiteral("jhd"), BillDate);
    // Drawing a number does not reserve it. Until a line or header is stored, every connection
    // gets the same one, which is what sets up the clash below.
    QCOMPARE(GetBillNoByJhrq(QStringLiteral("CJ"), QStringLiteral("jhd"), BillDate, other), drawn);
    const int musicBox = count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox});
    const int teddy = count("select sl from kc where spid=? and ck=1", {TestShop::TeddyBear});

    PurchaseLineWrite w = WritePurchaseLine(drawn, true, TestShop::MusicBox, 10, Currency(12), BillDate);
    QVERIFY2(w.ok && w.billNo == drawn, qPrintable(w.error));
    w = WritePurchaseLine(drawn, true, TestShop::TeddyBear, 5, Currency(8), BillDate, other);
    QVERIFY2(w.ok, qPrintable(w.error));
    // The caller has to go on with the number the write returns: the later line and the booking
    // both use theirs, not drawn.
    const QString theirs = w.billNo;
    QVERIFY(theirs != drawn);
    // An open transaction here could hold locks while a user is still editing and block the other
    // window's booking that follows.
    QVERIFY(!other.inTransaction());

    const PurchaseBooking first = BookPurchaseBill(bill(drawn, "120", "120"));
    QVERIFY2(first.ok, qPrintable(first.error));
    w = WritePurchaseLine(theirs, false, TestShop::MusicBox, 2, Currency(12), BillDate, other);
    QVERIFY2(w.ok && w.billNo == theirs, qPrintable(w.error));
    // 5 x 8 for the first line and 2 x 12 for the one added later make 64. Paying 50 gives this
    // bill a cash amount different from the other's 120, so swapped rows would be noticed.
    PurchaseBill second = bill(theirs, "64", "50");
    second.handlerId = TestShop::SecondEmployee;
    second.handlerName = QStringLiteral("李四");
    const PurchaseBooking booked = BookPurchaseBill(second, other);
    QVERIFY2(booked.ok, qPrintable(booked.error));
    other.close();

    struct Booked {
        QString no;
        int handlerId;
        const char *handler;
        Currency paid;
    };
    for (const Booked &b : {Booked{drawn, TestShop::Employee, "张三", Currency(120)},
                            Booked{theirs, TestShop::SecondEmployee, "李四", Currency(50)}}) {
        // The header stores the handler's id while the cash row stores the name, so both forms are
        // compared for each bill.
        QCOMPARE(count("select jbr from jhd where id=?", {b.no}), b.handlerId);
        QCOMPARE(count("select count(*) from xjyh where did=?", {b.no}), 1);
        QCOMPARE(TestDb::scalar("select jbr from xjyh where did=?", {b.no}).toString(),
                 QString::fromUtf8(b.handler));
        QCOMPARE(money("select je from xjyh where did=?", {b.no}), -b.paid);
    }
    // Both bills contain the music box, 10 and 2 pieces, so its stock rises by 12. Lines booked
    // twice or under the wrong number would change this sum or the count of 3 journal rows.
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox}), musicBox + 12);
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::TeddyBear}), teddy + 5);
    QCOMPARE(count("select count(*) from tempxsph where bz='cj' and djh in (?, ?)", {drawn, theirs}), 3);
}

void TestCgjh::texts()
{
    // A zero amount drops the whole amount part of the log text, and 10.5 is written without a
    // trailing zero.
    QCOMPARE(PurchaseLogText(QStringLiteral("CJ070105010001"), 2, Currency(160)),
             QStringLiteral("增加进货单:CJ070105010001,共2商品。金额:160元。"));
    QCOMPARE(PurchaseLogText(QStringLiteral("CJ070105010001"), 2, Currency()),
             QStringLiteral("增加进货单:CJ070105010001,共2商品。"));
    QCOMPARE(PurchaseLogText(QStringLiteral("CJ070105010001"), 1, Currency::fromString(QStringLiteral("10.5"))),
             QStringLiteral("增加进货单:CJ070105010001,共1商品。金额:10.5元。"));
    QCOMPARE(BillRemark(Currency(), Currency()), QString());
}

void TestCgjh::supplierAccountAndSearch()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    const int s = TestShop::SecondSupplier;
    // Joins the three texts so that one comparison covers them. The account is queried again on
    // every call, so the lambda shows the rows inserted since the last one.
    const auto strip = [&]() -> QString {
        const SupplierAccountTexts t = SupplierAccount(s);
        return t.due + QLatin1Char('/') + t.paid + QLatin1Char('/') + t.difference;
    };
    // Payments already in the shop would shift the sums; without them this supplier starts at
    // zero, which the next check confirms.
    QVERIFY(TestDb::exec("delete from ghsfk where ghs=?", {s}));
    QCOMPARE(strip(), QStringLiteral("应付金额：0.00元/实付金额：0.00元/相差金额：0.00元"));
    // A purchase and a return with the same sums both count.
    QVERIFY(TestDb::exec("insert into jhd(id, ghs, ck, yfje, sfje) values('CJ070105010001', ?, 1, 160, 100)", {s}));
    QVERIFY(TestDb::exec("insert into thd(id, ghs, ck, yfje, sfje) values('TH070105010001', ?, 1, 160, 100)", {s}));
    // 160 + 160 due and 100 + 100 paid leave 120 owed. The return is added to the purchase, not
    // subtracted from it.
    QCOMPARE(strip(), QStringLiteral("应付金额：320元/实付金额：200元/欠款金额：120元"));
    QVERIFY(TestDb::exec("insert into ghsfk(id, ghs, fkje) values('FK070105010001', ?, 140)", {s}));
    // The payment of 140 exceeds the 120 owed, so the label changes from owed to prepaid and the
    // amount is shown without a sign: 20.
    QCOMPARE(SupplierAccount(s).difference, QStringLiteral("预存金额：20元"));

    // Typed text is matched literally.
    QVERIFY(TestDb::exec("insert into ghsxx(ghsmc, jm, lwje) values('O''Brien Gifts', 'OBG', 0)"));
    QVERIFY(TestDb::exec("insert into ghsxx(ghsmc, jm, lwje) values('50% Off', 'OFF', 0)"));
    QVERIFY(TestDb::exec("insert into ghsxx(ghsmc, jm, lwje) values('500 Things', 'OT', 0)"));
    struct Case {
        const char *typed;
        QStringList names;
    };
    // 50% must not find 500 Things, and a lone underscore must find nothing; as LIKE wildcards
    // they would match far more. The other entries cover a quote in the text, a different letter
    // case and a match through the jm column.
    const Case cases[] = {
        {"O'Brien", {"O'Brien Gifts"}},
        {"o'brien", {"O'Brien Gifts"}},
        {"50%", {"50% Off"}},
        {"obg", {"O'Brien Gifts"}},
        {"_", {}},
        {"华美", {"华美礼品厂"}},
    };
    for (const Case &k : cases) {
        QSqlQuery q = SearchSuppliers(QString::fromUtf8(k.typed));
        QStringList names;
        while (q.next())
            names << q.value(1).toString();
        QCOMPARE(names, k.names);
    }
    // An empty search text lists every supplier, so the number of rows equals the size of the
    // table.
    QSqlQuery all = SearchSuppliers(QString());
    int n = 0;
    while (all.next())
        ++n;
    QCOMPARE(n, count("select count(*) from ghsxx"));
}

// A booked bill read back after the library was closed and opened again: every row the save
// writes, as worked out before the save.
void TestCgjh::savedBillSurvivesReopen()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    BillDate = QDateTime(Day, QTime(10, 0));
    const QString no = QStringLiteral("CJ070105010001");
    // 10 x 12.00 = 120 and 4 x 25.50 = 102, together the 222 used as the due amount.
    QVERIFY(writeLines(no, {{TestShop::MusicBox, 10, "12.00"}, {TestShop::Necklace, 4, "25.50"}}));
    QVERIFY(TestDb::exec("update spxx set kc=null where id=?", {TestShop::Necklace}));
    const int musicBoxTotal = count("select kc from spxx where id=?", {TestShop::MusicBox});
    const Currency balance = money("select lwje from ghsxx where id=?", {TestShop::Supplier});
    const QStringList queries = {
        "select id, jhrq, ck, ghs, jbr, czy, yfje, sfje, yhje, bid from jhd",
        "select jhid, spid, sl, dj, zje from jhsp order by spid",
        "select bz, djh, kdrq, spid, spmc, dj, sl, zje, lr, jbr, czy, ck, ywf from tempxsph"
        " where djh='CJ070105010001' order by spid",
        "select rq, spid, spmc, cg, ct, cj, xs, xt, xj, czy from tempspbd where rq='2007-01-05'"
        " order by spid",
        "select rq, did, dlx, je, jbr, gkmc, ckmc, kmmc from xjyh where did='CJ070105010001'",
        "select spid, ck, sl, cbj from kc where spid in ('0101001', '0301001') order by spid, ck",
        "select id, kc from spxx where id in ('0101001', '0301001') order by id",
        "select id, lwje from ghsxx order by id",
    };
    // Runs once before the save and once after the reopening. It asks for Db::sharedDb() at each
    // query instead of holding on to one, since the connection is closed in between.
    const auto rows = [&] {
        QStringList r;
        for (const QString &sql : queries) {
            QSqlQuery q(Db::sharedDb());
            // A failed statement replaces the whole result with one marker row, so the final
            // comparison fails and names the statement.
            if (!q.exec(sql))
                return QStringList{QStringLiteral("failed: ") + sql};
            while (q.next()) {
                QStringList cells;
                for (int i = 0; i < q.record().count(); ++i) {
                    // Null is spelled out so that it cannot be mistaken for an empty text.
                    const QVariant v = q.value(i);
                    // Money and counts compare as amounts whatever type the driver hands out.
                    cells << (v.isNull() ? QStringLiteral("null")
                              : v.typeId() == QMetaType::Double ? Currency::fromVariant(v).toString()
                                                                 : v.toString());
                }
                r << cells.join(QLatin1Char('|'));
            }
            // Ends the section of each query even if it returned no rows, so the position in
            // queries can be counted from these separators later.
            r << QStringLiteral("--");
        }
        return r;
    };
    const QStringList expected = rows();
    const QString spmc1 = TestDb::scalar("select spmc from spxx where id=?", {TestShop::MusicBox}).toString();
    const QString spmc2 = TestDb::scalar("select spmc from spxx where id=?", {TestShop::Necklace}).toString();
    // What the save is to add and change.
    const QStringList writes = {
        "CJ070105010001|2007-01-05|1|1|1|admin|222|100|0|YS-1",
        "cj|CJ070105010001|2007-01-05|0101001|" + spmc1 + "|12|10|120|0|张三|admin|主仓库|华美礼品厂",
        "cj|CJ070105010001|2007-01-05|0301001|" + spmc2 + "|25.5|4|102|0|张三|admin|主仓库|华美礼品厂",
        "2007-01-05|0101001|" + spmc1 + "|10|0|0|0|0|0|admin",
        "2007-01-05|0301001|" + spmc2 + "|4|0|0|0|0|0|admin",
        "2007-01-05|CJ070105010001|采购进货|-100|张三|华美礼品厂|主仓库|现金",
    };
    // Turns the rows read before the save into those expected after it. section is the index into
    // queries; new rows are put just ahead of the separator that ends their section, and existing
    // stock, totals and balance are replaced by their new values.
    int section = 0;
    QStringList want;
    for (const QString &row : expected) {
        if (row == QLatin1String("--")) {
            if (section == 0)
                want << writes.at(0);
            if (section == 2)
                want << writes.at(1) << writes.at(2);
            if (section == 3)
                want << writes.at(3) << writes.at(4);
            if (section == 4)
                want << writes.at(5);
            ++section;
            want << row;
            continue;
        }
        QString r = row;
        // The prefix includes warehouse 1, so rows of the same goods elsewhere must stay as they
        // were. The new cost is again an average: 10 pieces at 20 plus 10 at 12 give 20 at 16.
        if (section == 5 && r.startsWith(QLatin1String("0101001|1|")))
            r = QStringLiteral("0101001|1|20|16");
        if (section == 6 && r.startsWith(QLatin1String("0101001|")))
            r = QStringLiteral("0101001|%1").arg(musicBoxTotal + 10);
        if (section == 6 && r.startsWith(QLatin1String("0301001|")))
            r = QStringLiteral("0301001|4");
        // Of the 222 due 100 is paid, so the supplier's balance drops by 122. The bar in the
        // prefix keeps ids such as 10 from matching.
        if (section == 7 && r.startsWith(QLatin1String("1|")))
            r = QStringLiteral("1|") + (balance - Currency(122)).toString();
        want << r;
    }
    // The new stock row of the necklace in the main warehouse, at the line's price.
    const int stockEnd = int(want.indexOf(QStringLiteral("--"), want.indexOf(QStringLiteral("0101001|1|20|16"))));
    want.insert(stockEnd, QStringLiteral("0301001|1|4|25.5"));

    PurchaseBill b = bill(no, "222", "100");
    b.sourceNo = QStringLiteral("YS-1");
    const PurchaseBooking r = BookPurchaseBill(b);
    QVERIFY2(r.ok, qPrintable(r.error));

    // Read before closing because the path is needed to open the same library again. Reading
    // through a new connection shows that the rows reached the file.
    const QString file = Db::shared().target().file;
    Db::closeAll();
    QVERIFY(Db::shared().open(Db::Target::library(file)));
    QCOMPARE(rows(), want);
}

// Eight rows: two engines, two kinds of bill, and each as a draft or as a booked bill, with names
// such as "purchase draft, sqlite".
void TestCgjh::discardDraft_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("bill");      // purchase or sales
    QTest::addColumn<bool>("booked");       // a header holds the number
    for (const char *kind : {"sqlite", "postgres"}) {
        for (const char *bill : {"purchase", "sales"}) {
            QTest::addRow("%s draft, %s", bill, kind) << kind << bill << false;
            QTest::addRow("%s booked, %s", bill, kind) << kind << bill << true;
        }
    }
}

// An abandoned draft loses its lines; a number that a header holds is a booked bill, whose
// lines stay whatever the window asks. Lines of other numbers are never touched.
void TestCgjh::discardDraft()
{
    QFETCH(QString, kind);
    QFETCH(QString, bill);
    QFETCH(bool, booked);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    const bool purchase = bill == QLatin1String("purchase");
    const DraftTables &draft = purchase ? PurchaseDraft() : SalesDraft();
    const QString no = purchase ? QStringLiteral("CJ070105010001") : QStringLiteral("XS070105010001");
    const QString other = purchase ? QStringLiteral("CJ070105010002") : QStringLiteral("XS070105010002");
    const QString addLine = purchase
        ? QStringLiteral("insert into jhsp(jhid, spid, sl, dj, zje) values(?, ?, 1, 5, 5)")
        : QStringLiteral("insert into shsp(djh, spid, sl, dj, dzl, zje) values(?, ?, 1, 5, 1, 5)");
    // Two lines go under each of two numbers. The second number is a control that must still have
    // both lines at the end.
    for (const QString &n : {no, other}) {
        QVERIFY(TestDb::exec(addLine, {n, TestShop::MusicBox}));
        QVERIFY(TestDb::exec(addLine, {n, TestShop::TeddyBear}));
    }
    if (booked)
        QVERIFY(TestDb::exec(purchase ? "insert into jhd(id, ghs, ck, yfje, sfje) values(?, 1, 1, 10, 10)"
                                      : "insert into lsxsd(id, kh, ck, yfje, sfje) values(?, 1, 1, 10, 10)",
                             {no}));
    // Table and column names cannot be bound as parameters, so they come from the DraftTables
    // entry, which lets one query serve purchases and sales.
    const QString lines = QStringLiteral("select count(*) from %1 where %2=?")
                              .arg(draft.lines.table, draft.lines.column);

    // Starts as the opposite of the expected answer, so the check below passes only if
    // DiscardDraftLines really sets it.
    bool found = !booked;
    // An empty text means success. Finding a booked bill is not an error either: it is reported
    // through found, and the lines are kept.
    QCOMPARE(DiscardDraftLines(no, draft, &found), QString());
    QCOMPARE(found, booked);
    QCOMPARE(count(lines, {no}), booked ? 2 : 0);
    QCOMPARE(count(lines, {other}), 2);
}

// Supplies main() with an application object and runs the slots. The moc include after it is
// needed because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestCgjh)
#include "tst_cgjh.moc"
