/*
 * Checks the booking of a sales return, from its draft lines to the finished bill.
 * WriteSalesReturnLine stores lines in xsthsp under a bill number, and BookSalesReturn then writes
 * the header, the cash and goods journals, the stock and the customer's balance from them. The
 * tests compare these tables before and after, on SQLite and, for most of the database tests, on
 * PostgreSQL too. The global BillDate has to be set before a line is written, because writeLine
 * passes it on.
 */
#include "shop/xsth_booking.h"

#include "platform/db/Connection.h"
#include "platform/text/Currency.h"
#include "shop/Globalsjxc.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QSqlQuery>
#include <QTest>

namespace {

// The expected bill numbers spell this day out, 2007-01-05 as XT070105, and so do the expected
// journal rows; change them together.
const QDate Day(2007, 1, 5);

// Reads one amount as Currency, so that comparisons do not depend on the number type a database
// driver returns.
Currency money(const QString &sql, const QVariantList &values = {})
{
    return Currency::fromVariant(TestDb::scalar(sql, values));
}

// Reads any single whole number, not just a count(*). A null value or a missing row turns into 0,
// so a check that must tell these apart uses TestDb::scalar directly.
int count(const QString &sql, const QVariantList &values = {})
{
    return TestDb::scalar(sql, values).toInt();
}

// The tables a booking touches, as text, with a fixed row order so that equal contents give equal
// text. Only the columns listed are compared: a table or column that the save starts to write must
// be added here, or leftovers of a failed save go unnoticed.
QString snapshot()
{
    return TestDb::snapshot({
        "select id, kh, ck, yfje, sfje, yhje from xsthd order by id",
        "select xsid, spid, sl, dj, zje from xsthsp order by xsid, spid",
        "select did, je from xjyh order by did, je",
        "select djh, spid, sl from tempxsph order by djh, spid",
        "select spid, xt from tempspbd order by spid, xt",
        "select spid, ck, sl, cbj, xssl from kc order by spid, ck",
        "select id, kc from spxx order by id",
        "select id, lwje from khxx order by id",
    });
}

// True only if the line was stored under the very number asked for. WriteSalesReturnLine may move
// a first line to the next free number and still report ok; the callers go on using their own
// number, so here that counts as a failure.
bool writeLine(const QString &no, bool first, const QString &spid, int qty, int price)
{
    const DraftLineWrite w = WriteSalesReturnLine(no, first, spid, qty, Currency(price), BillDate);
    if (!w.ok || w.billNo != no)
        qWarning("line write: %s (%s)", qPrintable(w.error), qPrintable(w.billNo));
    return w.ok && w.billNo == no;
}

// Amounts are given as positive numbers and the booking stores them negated: due 100 becomes yfje
// -100. Warehouse, customer and handler go in both as id and as name, and the journals use the
// names, so a test that changes one has to change the other as well.
SalesReturn returnBill(const QString &no, int due, int refunded)
{
    SalesReturn b;
    b.billNo = no;
    b.date = Day;
    b.warehouseId = TestShop::MainWarehouse;
    b.warehouseName = QStringLiteral("主仓库");
    b.customerId = TestShop::Customer;
    b.customerName = QStringLiteral("星光商贸");
    b.handlerId = TestShop::Employee;
    b.handlerName = QStringLiteral("张三");
    b.operatorName = QStringLiteral("admin");
    b.due = Currency(due);
    b.paid = Currency(refunded);
    return b;
}

void addKinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

} // namespace

// The _data slots supply the rows for the test of the same name. Each database test opens its own
// shop, but BillDate is global and keeps its value between tests, so each of them sets it again.
class TestXsth : public QObject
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

// Returns of 2 pieces at 50.00 booked one after the other on one shop, each checked by what it
// changed.
void TestXsth::booking()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    BillDate = QDateTime(Day, QTime(10, 0));
    // An empty sold quantity must count as 0 when the booking takes the returned pieces off it.
    QVERIFY(TestDb::exec("update kc set xssl=null where spid=?", {TestShop::TeddyBear}));
    QVERIFY(TestDb::exec("update kc set xssl=5 where spid=?", {TestShop::MusicBox}));

    struct Case {
        const char *name;
        QString spid;
        int warehouse;
        int refunded;
        // Refund less due: with 30 of 100 refunded the customer's debt falls by 70, and with all
        // of it refunded nothing changes.
        int balanceChange;       // of the customer's lwje
        int stockBefore;         // kc.sl of the goods in the warehouse; -1: no row
        int soldBefore;          // kc.xssl; -1: empty or no row
        int totalBefore;         // spxx.kc; -1: empty
        // The journal's profit: the customer bought none of it on a journalled sale, so the
        // warehouse's cost stands in (20.00 and 30.00 a piece); without a stock row, 0.
        int profit;
    };
    // The music box cases build on one another: each return adds 2 to stock and total and takes 2
    // off the sold quantity, giving 10, 12, 14 and 5, 3, 1. A case put in between shifts the
    // figures after it. The profit is the sale's profit taken back: 2 × 50 - 2 × 20 = 60, so -60,
    // and for the teddy bear 100 - 2 × 30 = 40, so -40.
    const Case cases[] = {
        {"refunded as proposed", TestShop::MusicBox, TestShop::MainWarehouse, 100, 0, 10, 5, 10, -60},
        {"refund 0 of 100", TestShop::MusicBox, TestShop::MainWarehouse, 0, -100, 12, 3, 12, -60},
        {"refund 30 of 100", TestShop::MusicBox, TestShop::MainWarehouse, 30, -70, 14, 1, 14, -60},
        {"empty sold quantity and total", TestShop::TeddyBear, TestShop::MainWarehouse, 100, 0, 5, -1, -1, -40},
        {"no stock row in the warehouse", TestShop::Necklace, TestShop::SecondWarehouse, 100, 0, -1, -1, 0, 0},
    };
    int serial = 1;
    for (const Case &k : cases) {
        // The pattern leaves room for one digit, so it holds up to nine cases.
        const QString no = QStringLiteral("XT07010501000%1").arg(serial++);
        QVERIFY2(writeLine(no, true, k.spid, 2, 50), k.name);
        // A missing row gives an invalid QVariant, so isValid tells whether the stock row exists.
        // The sold quantity below uses isNull instead, which holds both for a missing row and for
        // an empty column.
        const QVariant stockRow = TestDb::scalar("select sl from kc where spid=? and ck=?", {k.spid, k.warehouse});
        QCOMPARE(stockRow.isValid() ? stockRow.toInt() : -1, k.stockBefore);
        const QVariant sold = TestDb::scalar("select xssl from kc where spid=? and ck=?", {k.spid, k.warehouse});
        QCOMPARE(sold.isNull() ? -1 : sold.toInt(), k.soldBefore);
        // Sets the goods total to the case's starting value, with an invalid QVariant storing null
        // for -1.
        QVERIFY(TestDb::exec("update spxx set kc=? where id=?",
                             {k.totalBefore < 0 ? QVariant() : QVariant(k.totalBefore), k.spid}));
        const QVariant cost = TestDb::scalar("select cbj from kc where spid=? and ck=?", {k.spid, k.warehouse});
        const Currency balance = money("select lwje from khxx where id=?", {TestShop::Customer});
        // The totals of all other goods, to show later that the booking changed only the goods on
        // the bill.
        const QString otherTotals = TestDb::snapshot({"select id, kc from spxx where id<>'" + k.spid + "' order by id"});

        SalesReturn b = returnBill(no, 100, k.refunded);
        b.warehouseId = k.warehouse;
        b.warehouseName = k.warehouse == TestShop::MainWarehouse ? QStringLiteral("主仓库") : QStringLiteral("分店仓库");
        const BillBooking r = BookSalesReturn(b);
        QVERIFY2(r.ok, qPrintable(QString::fromUtf8(k.name) + QStringLiteral(": ") + r.error));
        QCOMPARE(r.lines, 1);

        // The expected row is itself a select of constants, so both sides are formatted by the
        // same engine. A refund of 30 is stored as sfje -30, and zt stays empty, unlike the 'pos'
        // of a till return.
        QCOMPARE(TestDb::snapshot({"select yfje, sfje, yhje, kh, ck, jbr, czy, xsrq, coalesce(zt, '') from xsthd where id='" + no + "'"}),
                 TestDb::snapshot({QStringLiteral("select -100, %1, 0, %2, %3, %4, 'admin', '2007-01-05', ''")
                                       .arg(-k.refunded).arg(TestShop::Customer).arg(k.warehouse).arg(TestShop::Employee)}));
        // The cash journal holds the refund as a positive amount, though the header has it
        // negative. A refund of 0 must leave no journal row at all.
        if (k.refunded) {
            QCOMPARE(money("select je from xjyh where did=?", {no}), Currency(k.refunded));
            QCOMPARE(TestDb::scalar("select dlx || '/' || kmmc || '/' || jbr || '/' || gkmc from xjyh where did=?", {no}).toString(),
                     QStringLiteral("商品退货/现金/张三/星光商贸"));
        } else {
            QCOMPARE(count("select count(*) from xjyh where did=?", {no}), 0);
        }
        QCOMPARE(count("select count(*) from tempxsph where djh=? and spid=? and sl=-2 and zje=-100 and bz='xt'"
                       " and lr=? and ywf='星光商贸' and jbr='张三' and czy='admin'",
                       {no, k.spid, k.profit}),
                 1);
        QCOMPARE(count("select count(*) from tempspbd where spid=? and xt=2 and cg=0 and ct=0 and xs=0", {k.spid}) > 0, true);
        // For a missing row the start counts as 0, so qMax(-1, 0) + 2 expects a new row with 2
        // pieces.
        QCOMPARE(count("select sl from kc where spid=? and ck=?", {k.spid, k.warehouse}), qMax(k.stockBefore, 0) + 2);
        // The expected side uses 1 = 1 because the engines write a true value differently; this
        // yields each engine's own form.
        if (k.stockBefore < 0) {
            // A new row carries the goods code and no cost or sold quantity.
            QCOMPARE(TestDb::snapshot({"select spid, cbj is null, xssl is null from kc where spid='" + k.spid + "' and ck=2"}),
                     TestDb::snapshot({"select '" + k.spid + "', 1 = 1, 1 = 1"}));
        } else {
            // The sold quantity may fall below zero: an empty one counts as 0 and becomes -2.
            QCOMPARE(count("select xssl from kc where spid=? and ck=?", {k.spid, k.warehouse}), qMax(k.soldBefore, 0) - 2);
            QCOMPARE(TestDb::scalar("select cbj from kc where spid=? and ck=?", {k.spid, k.warehouse}), cost);
        }
        QCOMPARE(count("select kc from spxx where id=?", {k.spid}), qMax(k.totalBefore, 0) + 2);
        QCOMPARE(TestDb::snapshot({"select id, kc from spxx where id<>'" + k.spid + "' order by id"}), otherTotals);
        QCOMPARE(money("select lwje from khxx where id=?", {TestShop::Customer}) - balance, Currency(k.balanceChange));
    }
}

// Two engines times six faults make twelve rows. The fault texts are matched word for word in
// failedSaveWritesNothing, where the last else takes "lines changed" and any text not named before
// it, so a new fault needs its own branch.
void TestXsth::failedSaveWritesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fault");
    for (const char *kind : {"sqlite", "postgres"})
        for (const char *fault : {"header taken", "customer fails", "commit fails", "unknown customer",
                                  "no lines", "lines changed"})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(fault), QLatin1String(kind))))
                << QString::fromLatin1(kind) << QString::fromLatin1(fault);
}

// Starts from a draft that fits its bill, 2 × 50 = 100 with 30 refunded, and spoils one thing per
// fault. The booking must then report an error and leave every table in the snapshot as it was.
void TestXsth::failedSaveWritesNothing()
{
    QFETCH(QString, kind);
    QFETCH(QString, fault);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    BillDate = QDateTime(Day, QTime(10, 0));
    QString no = QStringLiteral("XT070105010001");
    QVERIFY(writeLine(no, true, TestShop::MusicBox, 2, 50));
    SalesReturn b = returnBill(no, 100, 30);
    QString expected;
    if (fault == QLatin1String("header taken")) {
        // A till return booked the number meanwhile.
        QVERIFY(TestDb::exec("insert into xsthd(id, kh, ck, yfje, sfje, zt) values(?, 1, 1, -5, -5, 'pos')", {no}));
        expected = QStringLiteral("XT070105010001已被其他单据使用");
    } else if (fault == QLatin1String("customer fails")) {
        QVERIFY(TestDb::injectFailure(kind, QStringLiteral("khxx")));
        expected = QStringLiteral("注入的故障");
    } else if (fault == QLatin1String("commit fails")) {
        // The last argument moves the failure to the commit, after the statements themselves have
        // gone through. No message is expected by name here; the unchanged snapshot is what
        // counts.
        QVERIFY(TestDb::injectFailure(kind, QStringLiteral("khxx"), true));
    } else if (fault == QLatin1String("unknown customer")) {
        b.customerId = 0;
        expected = QStringLiteral("客户不存在，请确认!");
    } else if (fault == QLatin1String("no lines")) {
        // No lines were written under this number, so there is nothing to book.
        b.billNo = QStringLiteral("XT070105010002");
        expected = QStringLiteral("商品");
    } else {
        // The stored lines come to 100, so a due of 80 means that they no longer match what the
        // window showed.
        b.due = Currency(80);
        expected = QStringLiteral("已被修改");
    }
    // Taken after the fault is set up, so the header inserted for "header taken" belongs to the
    // state that must be kept.
    const QString before = snapshot();
    const BillBooking r = BookSalesReturn(b);
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(expected), qPrintable(r.error));
    QCOMPARE(snapshot(), before);
}

// Drawing a number does not reserve it; only stored lines or a header do. That is why two windows
// can hold the same number, and why the first line written has to settle who keeps it.
void TestXsth::numbersAndLines()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    BillDate = QDateTime(Day, QTime(10, 0));
    const QString first = NextSalesReturnNo(BillDate);
    QCOMPARE(first, QStringLiteral("XT070105010001"));

    // A goods item confirmed again replaces its quantity and price.
    QVERIFY(writeLine(first, true, TestShop::MusicBox, 3, 10));
    QVERIFY(writeLine(first, false, TestShop::MusicBox, 5, 12));
    // One row with 5 × 12 = 60 remains, so the second write neither added a row nor summed the
    // quantities.
    QCOMPARE(TestDb::snapshot({"select sl, dj, zje from xsthsp where xsid='XT070105010001'"}),
             TestDb::snapshot({"select 5, 12, 60"}));
    // Lines left under a number make the next bill skip it.
    QCOMPARE(NextSalesReturnNo(BillDate), QStringLiteral("XT070105010002"));
    // A second window that drew the same number moves its first line to the next one.
    DraftLineWrite w = WriteSalesReturnLine(first, true, TestShop::TeddyBear, 2, Currency(30), BillDate);
    QVERIFY2(w.ok, qPrintable(w.error));
    QCOMPARE(w.billNo, QStringLiteral("XT070105010002"));
    // The count is still 1: the second window's teddy bear did not end up among the first bill's
    // lines.
    QCOMPARE(count("select count(*) from xsthsp where xsid=?", {first}), 1);
    // A till return's header counts, though its lines are gone.
    QVERIFY(TestDb::exec("insert into xsthd(id, kh, ck, yfje, sfje, zt) values('XT070105010003', 1, 1, -5, -5, 'pos')"));
    QCOMPARE(NextSalesReturnNo(BillDate), QStringLiteral("XT070105010004"));
    // Another day starts its own serial.
    QCOMPARE(NextSalesReturnNo(QDateTime(Day.addDays(1), QTime(9, 0))), QStringLiteral("XT070106010001"));

    const QString before = snapshot();
    // Zero and negative quantities are refused with different messages, and the snapshot
    // afterwards shows that neither attempt wrote anything.
    for (int q : {0, -1}) {
        w = WriteSalesReturnLine(first, false, TestShop::TeddyBear, q, Currency(1), BillDate);
        QVERIFY(!w.ok);
        QCOMPARE(w.error, q < 0 ? QStringLiteral("数量必须大于0，请确认!")
                                : QStringLiteral("数量不能为0，请确认!"));
    }
    QCOMPARE(snapshot(), before);
}

// The amount is named only when there is one; with a default Currency the text ends after the
// number of goods.
void TestXsth::logText()
{
    QCOMPARE(SalesReturnLogText(QStringLiteral("XT070105010001"), 1, Currency(100)),
             QStringLiteral("增加销售退货单:XT070105010001,共1商品。金额:100元。"));
    QCOMPARE(SalesReturnLogText(QStringLiteral("XT070105010001"), 2, Currency()),
             QStringLiteral("增加销售退货单:XT070105010001,共2商品。"));
}

// A booked return read back after the library was closed and opened again: every row the save
// writes or changes, as worked out before the save.
void TestXsth::savedReturnSurvivesReopen()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    BillDate = QDateTime(Day, QTime(10, 0));
    const QString no = QStringLiteral("XT070105010001");
    QVERIFY(writeLine(no, true, TestShop::MusicBox, 2, 50));
    QVERIFY(writeLine(no, false, TestShop::Necklace, 1, 20));
    // The necklace starts with an empty total, so its one returned piece must give exactly 1.
    QVERIFY(TestDb::exec("update spxx set kc=null where id=?", {TestShop::Necklace}));
    const int musicBoxTotal = count("select kc from spxx where id=?", {TestShop::MusicBox});
    const Currency balance = money("select lwje from khxx where id=?", {TestShop::Customer});
    const QString spmc1 = TestDb::scalar("select spmc from spxx where id=?", {TestShop::MusicBox}).toString();
    const QString spmc2 = TestDb::scalar("select spmc from spxx where id=?", {TestShop::Necklace}).toString();
    // The order of these queries is the order of the blocks in the expected text below, each
    // closed by a "--" line; add or move them together.
    const QStringList queries = {
        "select id, xsrq, kh, ck, jbr, czy, yfje, sfje, yhje from xsthd",
        "select bz, djh, kdrq, spid, spmc, dj, sl, zje, lr, jbr, czy, ck, ywf from tempxsph"
        " where djh='XT070105010001' order by spid",
        "select rq, spid, spmc, cg, ct, xs, xt, czy from tempspbd where xt<>0 order by spid",
        "select rq, did, dlx, je, jbr, gkmc, ckmc, kmmc from xjyh where did='XT070105010001'",
        "select spid, ck, sl from kc where spid in ('0101001', '0301001') order by spid, ck",
        "select id, kc from spxx where id in ('0101001', '0301001') order by id",
        "select lwje from khxx where id=2",
    };
    // In SQLite a comparison yields 1 or 0, so this adds the 2 returned pieces to the main
    // warehouse's row and leaves the others alone.
    const QString musicBoxRows = TestDb::snapshot({"select spid, ck, sl + (ck=1) * 2 from kc"
                                                   " where spid='0101001' order by ck"});
    // Worked out before the save: due 2 × 50 + 1 × 20 = 120 and refund 90, both negated in the
    // header, and the balance falls by 120 - 90 = 30. The necklace has no stock row, so its profit
    // is 0 and a row with 1 piece appears. chopped(3) cuts the closing "--" line off the music box
    // rows so that the necklace's row joins the same block.
    QString want = QStringLiteral("XT070105010001|2007-01-05|2|1|1|admin|-120|-90|0|\n--\n")
        + "xt|XT070105010001|2007-01-05|0101001|" + spmc1 + "|50|-2|-100|-60|张三|admin|主仓库|星光商贸|\n"
        + "xt|XT070105010001|2007-01-05|0301001|" + spmc2 + "|20|-1|-20|0|张三|admin|主仓库|星光商贸|\n--\n"
        + "2007-01-05|0101001|" + spmc1 + "|0|0|0|2|admin|\n"
        + "2007-01-05|0301001|" + spmc2 + "|0|0|0|1|admin|\n--\n"
        + "2007-01-05|XT070105010001|商品退货|90|张三|星光商贸|主仓库|现金|\n--\n"
        + musicBoxRows.chopped(3) + "0301001|1|1|\n--\n"
        + QStringLiteral("0101001|%1|\n0301001|1|\n--\n").arg(musicBoxTotal + 2)
        + (balance - Currency(30)).toString() + "|\n--\n";

    const BillBooking r = BookSalesReturn(returnBill(no, 120, 90));
    QVERIFY2(r.ok, qPrintable(r.error));
    // The path is read while the library is still open, since it is needed to open the same file
    // again. Closing every connection first makes the comparison read what was stored in the file.
    const QString file = Db::shared().target().file;
    Db::closeAll();
    QVERIFY(Db::shared().open(Db::Target::library(file)));
    QCOMPARE(TestDb::snapshot(queries), want);
}

QTEST_MAIN(TestXsth)
#include "tst_xsth.moc"
