/*
 * Checks the booking of purchase returns against a real shop database by comparing stored rows
 * before and after a save. A test opens a shop, sets the global BillDate, writes draft lines with
 * WritePurchaseReturnLine and then hands a PurchaseReturn header to BookPurchaseReturn, which
 * needs those lines under the same bill number. The effects are read back with SQL: header, cash
 * journal, detail rows, stock and the supplier's balance. Other tests cover saves that must leave
 * no trace, bill numbering, the log text and reading a return back from a reopened library.
 */
#include "shop/cgth_booking.h"

#include "platform/db/Connection.h"
#include "platform/text/Currency.h"
#include "shop/Globalsjxc.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QSqlQuery>
#include <QTest>

namespace {

// The bill numbers expected below contain this day as 070105, so changing it means changing those
// literals too.
const QDate Day(2007, 1, 5);

Currency money(const QString &sql, const QVariantList &values = {})
{
    return Currency::fromVariant(TestDb::scalar(sql, values));
}

// A missing row or a null value reads as 0 here. Where a test must tell these apart from a real
// zero, it looks at the QVariant itself.
int count(const QString &sql, const QVariantList &values = {})
{
    return TestDb::scalar(sql, values).toInt();
}

// Text image of the tables a booking touches, limited to the listed columns. Every query is
// ordered so that two images of unchanged data are equal whatever order the database returns rows
// in.
QString snapshot()
{
    return TestDb::snapshot({
        "select id, ghs, ck, yfje, sfje, yhje from thd order by id",
        "select thid, spid, sl, dj, zje from thsp order by thid, spid",
        "select did, je from xjyh order by did, je",
        "select djh, spid, sl from tempxsph order by djh, spid",
        "select spid, ct from tempspbd order by spid, ct",
        "select spid, ck, sl, cbj from kc order by spid, ck",
        "select id, kc from spxx order by id",
        "select id, lwje from ghsxx order by id",
    });
}

// True only if the line was stored under exactly the number asked for. A first line can succeed
// and still be moved to another number, which would leave the later booking without its lines.
bool writeLine(const QString &no, bool first, const QString &spid, int qty, int price)
{
    const DraftLineWrite w = WritePurchaseReturnLine(no, first, spid, qty, Currency(price), BillDate);
    if (!w.ok || w.billNo != no)
        qWarning("line write: %s (%s)", qPrintable(w.error), qPrintable(w.billNo));
    return w.ok && w.billNo == no;
}

// Amounts are given as positive numbers, while the booked header stores them negated. The due
// amount must equal the sum of the draft lines, or the booking is refused.
PurchaseReturn returnBill(const QString &no, int due, int received)
{
    PurchaseReturn b;
    b.billNo = no;
    b.date = Day;
    b.warehouseId = TestShop::MainWarehouse;
    b.warehouseName = QStringLiteral("主仓库");
    b.supplierId = TestShop::Supplier;
    b.supplierName = QStringLiteral("华美礼品厂");
    b.handlerId = TestShop::Employee;
    b.handlerName = QStringLiteral("张三");
    b.operatorName = QStringLiteral("admin");
    b.due = Currency(due);
    b.paid = Currency(received);
    return b;
}

void addKinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

} // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name
// ending in _data. The two tests without such a slot run once.
class TestCgth : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void booking_data() { addKinds(); }
    void booking();
    void failedSaveWritesNothing_data();
    void failedSaveWritesNothing();
    void numbersAndLines_data() { addKinds(); }
    void numbersAndLines();
    void logText();
    void savedReturnSurvivesReopen();
};

// Returns of 3 pieces at 10.00 booked one after the other on one shop, each checked by what it
// changed.
void TestCgth::booking()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    BillDate = QDateTime(Day, QTime(10, 0));
    // Prepares the last case below: a null total must be treated as 0 when 3 pieces are taken off.
    QVERIFY(TestDb::exec("update spxx set kc=null where id=?", {TestShop::Necklace}));

    struct Case {
        const char *name;
        QString spid;
        int warehouse;
        int received;
        // The part of the 30.00 not received at once: 30 received gives 0, 10 received gives 20,
        // nothing received gives 30.
        int balanceChange;       // of the supplier's lwje
        int stockBefore;         // kc.sl of the goods in the warehouse; -1: no row
        int totalBefore;         // spxx.kc; -1: empty
    };
    // The order matters because the cases share one shop. The first return takes MusicBox from 10
    // to 7, where the second starts. The third takes TeddyBear from 5 to 2, which is the total the
    // fourth finds although its warehouse has no stock row.
    const Case cases[] = {
        {"paid back in full", TestShop::MusicBox, TestShop::MainWarehouse, 30, 0, 10, 10},
        {"settled later", TestShop::MusicBox, TestShop::MainWarehouse, 0, 30, 7, 7},
        {"received 10 of 30", TestShop::TeddyBear, TestShop::MainWarehouse, 10, 20, 5, 5},
        {"no stock row in the warehouse", TestShop::TeddyBear, TestShop::SecondWarehouse, 30, 0, -1, 2},
        {"empty total", TestShop::Necklace, TestShop::MainWarehouse, 30, 0, -1, -1},
    };
    int serial = 1;
    for (const Case &k : cases) {
        // Gives CT070105010001 to CT070105010005. Each case needs an unused number, since a first
        // line under a used one would be moved on and writeLine would fail.
        const QString no = QStringLiteral("CT07010501000%1").arg(serial++);
        QVERIFY2(writeLine(no, true, k.spid, 3, 10), k.name);
        // No row at all gives an invalid QVariant, whereas the total below comes from an existing
        // row whose value may be null. Hence isValid here and isNull there, both mapped to -1.
        const QVariant stockRow = TestDb::scalar("select sl from kc where spid=? and ck=?", {k.spid, k.warehouse});
        QCOMPARE(stockRow.isValid() ? stockRow.toInt() : -1, k.stockBefore);
        const QVariant total = TestDb::scalar("select kc from spxx where id=?", {k.spid});
        QCOMPARE(total.isNull() ? -1 : total.toInt(), k.totalBefore);
        const Currency cost = money("select cbj from kc where spid=? and ck=?", {k.spid, k.warehouse});
        const Currency balance = money("select lwje from ghsxx where id=?", {TestShop::Supplier});
        // Taken before the booking to show afterwards that no other item's total moved.
        const QString otherTotals = TestDb::snapshot({"select id, kc from spxx where id<>'" + k.spid + "' order by id"});

        PurchaseReturn b = returnBill(no, 30, k.received);
        b.warehouseId = k.warehouse;
        b.warehouseName = k.warehouse == TestShop::MainWarehouse ? QStringLiteral("主仓库") : QStringLiteral("分店仓库");
        const BillBooking r = BookPurchaseReturn(b);
        QVERIFY2(r.ok, qPrintable(QString::fromUtf8(k.name) + QStringLiteral(": ") + r.error));
        QCOMPARE(r.lines, 1);

        // The expected row is also produced by a select, so both sides get the same text form.
        // With 10 received of 30 it reads -30, -10, 0.
        QCOMPARE(TestDb::snapshot({"select yfje, sfje, yhje, ghs, ck, jbr, czy, thrq from thd where id='" + no + "'"}),
                 TestDb::snapshot({QStringLiteral("select -30, %1, 0, %2, %3, %4, 'admin', '2007-01-05'")
                                       .arg(-k.received).arg(TestShop::Supplier).arg(k.warehouse).arg(TestShop::Employee)}));
        // Only money that changed hands is journalled, as a negative amount. A return settled
        // later must leave no journal row.
        if (k.received) {
            QCOMPARE(money("select je from xjyh where did=?", {no}), Currency(-k.received));
            QCOMPARE(TestDb::scalar("select dlx || '/' || kmmc || '/' || jbr || '/' || gkmc from xjyh where did=?", {no}).toString(),
                     QStringLiteral("采购退货/现金/admin/华美礼品厂"));
        } else {
            QCOMPARE(count("select count(*) from xjyh where did=?", {no}), 0);
        }
        QCOMPARE(count("select count(*) from tempxsph where djh=? and spid=? and sl=-3 and zje=-30 and bz='ct'"
                       " and lr=0 and ywf='华美礼品厂' and jbr='张三'", {no, k.spid}), 1);
        // MusicBox and TeddyBear are each returned twice, so more than one row may match.
        QCOMPARE(count("select count(*) from tempspbd where spid=? and ct=3 and cg=0 and xs=0 and xt=0", {k.spid}) > 0, true);
        // qMax turns the -1 marker into 0, so a missing row ends at -3: a return may push stock
        // below zero.
        QCOMPARE(count("select sl from kc where spid=? and ck=?", {k.spid, k.warehouse}), qMax(k.stockBefore, 0) - 3);
        // The cost stays; a new row costs 0.
        QCOMPARE(money("select cbj from kc where spid=? and ck=?", {k.spid, k.warehouse}), cost);
        QCOMPARE(count("select kc from spxx where id=?", {k.spid}), qMax(k.totalBefore, 0) - 3);
        QCOMPARE(TestDb::snapshot({"select id, kc from spxx where id<>'" + k.spid + "' order by id"}), otherTotals);
        // Compared as a difference because earlier cases have already moved this supplier's
        // balance.
        QCOMPARE(money("select lwje from ghsxx where id=?", {TestShop::Supplier}) - balance, Currency(k.balanceChange));
    }
}

// Crosses two databases with five faults, giving ten rows named like "stock fails sqlite".
void TestCgth::failedSaveWritesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fault");
    for (const char *kind : {"sqlite", "postgres"})
        for (const char *fault : {"header taken", "stock fails", "commit fails", "unknown supplier",
                                  "lines changed"})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(fault), QLatin1String(kind))))
                << QString::fromLatin1(kind) << QString::fromLatin1(fault);
}

void TestCgth::failedSaveWritesNothing()
{
    QFETCH(QString, kind);
    QFETCH(QString, fault);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    BillDate = QDateTime(Day, QTime(10, 0));
    const QString no = QStringLiteral("CT070105010001");
    QVERIFY(writeLine(no, true, TestShop::MusicBox, 3, 10));
    PurchaseReturn b = returnBill(no, 30, 30);
    QString expected;
    if (fault == QLatin1String("header taken")) {
        // Occupies the bill number with a foreign header. Its -5 amounts are part of the snapshot,
        // so overwriting it would show.
        QVERIFY(TestDb::exec("insert into thd(id, ghs, ck, yfje, sfje) values(?, 2, 1, -5, -5)", {no}));
        expected = QStringLiteral("采购退货单号CT070105010001已被其他单据使用");
    } else if (fault == QLatin1String("stock fails")) {
        QVERIFY(TestDb::injectFailure(kind, QStringLiteral("kc")));
        expected = QStringLiteral("注入的故障");
    } else if (fault == QLatin1String("commit fails")) {
        // No message is set for this fault, so expected stays empty and the contains check accepts
        // whatever text comes. The refusal and the unchanged snapshot carry the test.
        QVERIFY(TestDb::injectFailure(kind, QStringLiteral("kc"), true));
    } else if (fault == QLatin1String("unknown supplier")) {
        b.supplierId = 999;
        expected = QStringLiteral("供货商不存在，请确认!");
    } else {
        // The stored line is worth 3 x 10 = 30, so a header claiming 20 no longer fits its lines.
        b.due = Currency(20);
        expected = QStringLiteral("已被修改");
    }
    // Must come after the fault is set up, because the header inserted for "header taken" would
    // otherwise count as a change. The draft line is included too, so a failed save has to keep
    // it.
    const QString before = snapshot();
    const BillBooking r = BookPurchaseReturn(b);
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(expected), qPrintable(r.error));
    QCOMPARE(snapshot(), before);
}

void TestCgth::numbersAndLines()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    BillDate = QDateTime(Day, QTime(10, 0));
    const QString first = NextPurchaseReturnNo(BillDate);
    QCOMPARE(first, QStringLiteral("CT070105010001"));

    // A goods item confirmed again replaces its quantity and price.
    QVERIFY(writeLine(first, true, TestShop::MusicBox, 3, 10));
    QVERIFY(writeLine(first, false, TestShop::MusicBox, 5, 12));
    // A single row of 5 x 12 = 60 rules out both a second row and an added quantity of 8.
    QCOMPARE(TestDb::snapshot({"select sl, dj, zje from thsp where thid='CT070105010001'"}),
             TestDb::snapshot({"select 5, 12, 60"}));
    // Lines left under a number make the next bill skip it.
    QCOMPARE(NextPurchaseReturnNo(BillDate), QStringLiteral("CT070105010002"));
    // A second window that drew the same number moves its first line to the next one.
    DraftLineWrite w = WritePurchaseReturnLine(first, true, TestShop::TeddyBear, 2, Currency(30), BillDate);
    QVERIFY2(w.ok, qPrintable(w.error));
    QCOMPARE(w.billNo, QStringLiteral("CT070105010002"));
    // Still only the MusicBox line: the moved TeddyBear line was not left under the old number as
    // well.
    QCOMPARE(count("select count(*) from thsp where thid=?", {first}), 1);
    // Another day starts its own serial.
    QCOMPARE(NextPurchaseReturnNo(QDateTime(Day.addDays(1), QTime(9, 0))), QStringLiteral("CT070106010001"));

    const QString before = snapshot();
    // Zero and negative quantities are refused with different messages, and neither may touch the
    // stored lines.
    for (int q : {0, -2}) {
        w = WritePurchaseReturnLine(first, false, TestShop::TeddyBear, q, Currency(1), BillDate);
        QVERIFY(!w.ok);
        QCOMPARE(w.error, q < 0 ? QStringLiteral("数量必须大于0，请确认!")
                                : QStringLiteral("数量不能为0，请确认!"));
    }
    QCOMPARE(snapshot(), before);
}

void TestCgth::logText()
{
    QCOMPARE(PurchaseReturnLogText(QStringLiteral("CT070105010001"), 1, Currency(30)),
             QStringLiteral("增加采购退货单:CT070105010001,共1商品。金额:30元。"));
    // A zero amount drops the whole amount part from the text instead of printing 0.
    QCOMPARE(PurchaseReturnLogText(QStringLiteral("CT070105010001"), 2, Currency()),
             QStringLiteral("增加采购退货单:CT070105010001,共2商品。"));
}

// A booked return read back after the library was closed and opened again: every row the save
// writes or changes, as worked out before the save.
void TestCgth::savedReturnSurvivesReopen()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    BillDate = QDateTime(Day, QTime(10, 0));
    const QString no = QStringLiteral("CT070105010001");
    QVERIFY(writeLine(no, true, TestShop::MusicBox, 3, 10));
    // Together the lines make 3 x 10 + 2 x 5 = 40, the due amount passed to returnBill below.
    QVERIFY(writeLine(no, false, TestShop::Necklace, 2, 5));
    QVERIFY(TestDb::exec("update spxx set kc=null where id=?", {TestShop::Necklace}));
    const int musicBoxTotal = count("select kc from spxx where id=?", {TestShop::MusicBox});
    const Currency balance = money("select lwje from ghsxx where id=?", {TestShop::Supplier});
    const QString spmc1 = TestDb::scalar("select spmc from spxx where id=?", {TestShop::MusicBox}).toString();
    const QString spmc2 = TestDb::scalar("select spmc from spxx where id=?", {TestShop::Necklace}).toString();
    const QStringList queries = {
        "select id, thrq, ck, ghs, jbr, czy, yfje, sfje, yhje from thd",
        "select bz, djh, kdrq, spid, spmc, dj, sl, zje, lr, jbr, czy, ck, ywf from tempxsph"
        " where djh='CT070105010001' order by spid",
        "select rq, spid, spmc, cg, ct, xs, xt, czy from tempspbd where ct<>0 order by spid",
        "select rq, did, dlx, je, jbr, gkmc, ckmc, kmmc from xjyh where did='CT070105010001'",
        "select spid, ck, sl, cbj from kc where spid in ('0101001', '0301001') order by spid, ck",
        "select id, kc from spxx where id in ('0101001', '0301001') order by id",
        "select lwje from ghsxx where id=1",
    };
    // Computes the stock after the save in advance. In SQLite ck=1 yields 1 or 0, so just the main
    // warehouse loses 3. PostgreSQL would not multiply a boolean this way.
    const QString musicBoxRows = TestDb::snapshot({"select spid, ck, sl - (ck=1) * 3, cbj from kc"
                                                   " where spid='0101001' order by ck"});
    // Follows the snapshot format: a bar after each column, a line break after each row and "--"
    // after each query. The chopped(3) removes that closing "--" and its line break so that the
    // new Necklace stock row joins the MusicBox rows in one section. The supplier's balance rises
    // by 40 - 10 = 30.
    QString want = QStringLiteral("CT070105010001|2007-01-05|1|1|1|admin|-40|-10|0|\n--\n")
        + "ct|CT070105010001|2007-01-05|0101001|" + spmc1 + "|10|-3|-30|0|张三|admin|主仓库|华美礼品厂|\n"
        + "ct|CT070105010001|2007-01-05|0301001|" + spmc2 + "|5|-2|-10|0|张三|admin|主仓库|华美礼品厂|\n--\n"
        + "2007-01-05|0101001|" + spmc1 + "|0|3|0|0|admin|\n"
        + "2007-01-05|0301001|" + spmc2 + "|0|2|0|0|admin|\n--\n"
        + "2007-01-05|CT070105010001|采购退货|-10|admin|华美礼品厂|主仓库|现金|\n--\n"
        + musicBoxRows.chopped(3) + "0301001|1|-2|0|\n--\n"
        + QStringLiteral("0101001|%1|\n0301001|-2|\n--\n").arg(musicBoxTotal - 3)
        + (balance + Currency(30)).toString() + "|\n--\n";

    PurchaseReturn b = returnBill(no, 40, 10);
    const BillBooking r = BookPurchaseReturn(b);
    QVERIFY2(r.ok, qPrintable(r.error));
    // The path is read while the connection is still open, since it is needed to open the same
    // library again.
    const QString file = Db::shared().target().file;
    // Closing every connection first makes the comparison read what reached the file, not what a
    // live connection still holds.
    Db::closeAll();
    QVERIFY(Db::shared().open(Db::Target::library(file)));
    QCOMPARE(TestDb::snapshot(queries), want);
}

// Supplies main. The moc include after it is needed because the Q_OBJECT class is declared in this
// source file and not in a header.
QTEST_MAIN(TestCgth)
#include "tst_cgth.moc"
