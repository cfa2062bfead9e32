/*
 * Runs the shop's stock, numbering, balance, lookup and pricing routines against a prepared test
 * shop and compares the answers and the rows they leave with fixed expectations. Tests that need
 * the database create a TestEnv and open a shop on it first, because the SQL helpers here work on
 * the shared connection. The usual path is to plant rows with EXEC, call the routine, then read
 * the result back through count, value or moneyAt. Most database tests run once on SQLite and once
 * on PostgreSQL. The routines also read and write globals such as BillDate, CurMemberId,
 * SpecialPrice and the mode flags, as well as the test clock, so the steps inside one test depend
 * on their order.
 */
#include "shop/Globalsjxc.h"

#include "core/Globals.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/text/Clock.h"
#include "platform/text/ConversionError.h"
#include "platform/ui/DataGrid.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSet>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <functional>

namespace {

using Binds = QList<QPair<QString, QVariant>>;

// Runs a fixture statement on the shared connection; fails the test when it fails.
#define EXEC(...)                                                                            \
    do {                                                                                     \
        const QString execError_ = exec(__VA_ARGS__);                                        \
        QVERIFY2(execError_.isEmpty(), qPrintable(execError_));                              \
    } while (false)

// Returns an empty string on success, otherwise the engine's error text followed by the SQL, which
// is what EXEC shows when it fails a test. Statements without binds are run directly and those
// with binds are prepared first.
QString exec(const QString &sql, const Binds &binds = {})
{
    QSqlQuery q(Db::sharedDb());
    // PostgreSQL prepares no DDL.
    if (binds.isEmpty())
        return q.exec(sql) ? QString() : q.lastError().text() + QStringLiteral("\n") + sql;
    if (!q.prepare(sql))
        return q.lastError().text() + QStringLiteral("\n") + sql;
    for (const auto &b : binds)
        q.bindValue(b.first, b.second);
    return q.exec() ? QString() : q.lastError().text() + QStringLiteral("\n") + sql;
}

// Gives the first column of the first row. A failed statement and an empty result both come back
// as an invalid QVariant, which count() turns into 0, so a statement whose failure must be seen
// belongs in EXEC.
QVariant value(const QString &sql, const Binds &binds = {})
{
    QSqlQuery q(Db::sharedDb());
    q.prepare(sql);
    for (const auto &b : binds)
        q.bindValue(b.first, b.second);
    if (!q.exec() || !q.next())
        return QVariant();
    return q.value(0);
}

int count(const QString &sql, const Binds &binds = {})
{
    return value(sql, binds).toInt();
}

// Takes the amount as decimal text, so expected values such as 0.10 or 94.05 do not pass through a
// double on their way to Currency.
Currency yuan(const char *amount)
{
    return Currency::fromString(QString::fromLatin1(amount));
}

Currency moneyAt(const QString &sql, const Binds &binds = {})
{
    return Currency::fromVariant(value(sql, binds));
}

// Shared by the _data slots: it gives a test one row per engine, and the test fetches "kind" to
// choose the shop it opens. A test for both engines needs its own _data slot calling this.
void addKinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

} // namespace

// QTest runs the private slots in the order they are declared and calls a slot's _data partner
// first to get its rows. The slots without such a partner run once: they need no database, or open
// only the SQLite shop.
class TestGlobalsjxc : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void averageCost_data() { addKinds(); }
    void averageCost();
    void numbers_data() { addKinds(); }
    void numbers();
    void stockAndBalances_data() { addKinds(); }
    void stockAndBalances();
    void customerDebtAndProfit_data() { addKinds(); }
    void customerDebtAndProfit();
    void deletesAndStates_data() { addKinds(); }
    void deletesAndStates();
    void inUse_data() { addKinds(); }
    void inUse();
    void defaultsAndNames_data() { addKinds(); }
    void defaultsAndNames();
    void openingRows_data() { addKinds(); }
    void openingRows();
    void goodsLookups_data() { addKinds(); }
    void goodsLookups();
    void pinyin_data();
    void pinyin();
    void categoryTree_data() { addKinds(); }
    void categoryTree();
    void gridsAndCombos();
    void monthDays();
    void companyTable_data() { addKinds(); }
    void companyTable();
    void testDatabaseFile();
    void memberCards_data() { addKinds(); }
    void memberCards();
    void specialPrices_data() { addKinds(); }
    void specialPrices();
    void stateResetWithGlobals();
};

// ---- stock and cost --------------------------------------------------------------------------

void TestGlobalsjxc::averageCost()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);

    // One receipt: whether a kc row exists beforehand, its stock and cost, the quantity and price
    // coming in, and the cost that must result.
    struct Case {
        bool row;
        int stock;
        const char *cost;
        int qty;
        const char *price;
        const char *expected;
    };
    // The plain rule is (stock × cost + qty × price) / (stock + qty): 2 at 10.00 plus 1 at 11.00
    // is 31.00 / 3, so 10.33. With stock -5 at 10.00 and 6 received at 1.00 that rule would give
    // -44.00, so stock below zero must leave the new price alone. For the ties, 0.25 / 2 = 0.125
    // goes to 0.12 and 0.27 / 2 = 0.135 goes to 0.14. In the last case the divisor is 3 - 3 = 0,
    // and the old cost stays.
    const Case cases[] = {
        {false, 0, "0", 5, "8.30", "8.30"},
        {true, 10, "10.00", 10, "12.00", "11.00"},
        {true, 2, "10.00", 1, "11.00", "10.33"},
        // Oversold stock: the goods sold below zero must not price the new receipt.
        {true, -4, "9.00", 4, "12.00", "12.00"},
        {true, -4, "9.00", 10, "12.00", "12.00"},
        {true, -10, "9.00", 4, "12.00", "12.00"},
        {true, -5, "10.00", 6, "1.00", "1.00"},
        {true, 10, "10.00", 10, "0.00", "5.00"},
        {false, 0, "0", 5, "0.00", "0.00"},
        {true, 0, "7.50", 3, "0.00", "0.00"},
        // True ties go to the even fen.
        {true, 1, "0.10", 1, "0.15", "0.12"},
        {true, 1, "0.10", 1, "0.17", "0.14"},
        {true, 2, "2.50", 2, "2.55", "2.52"},
        {true, 1, "0.00", 1, "0.47", "0.24"},
        {true, 1, "0.00", 1, "0.01", "0.00"},
        // A return that empties the stock keeps the cost.
        {true, 3, "4.00", -3, "5.00", "4.00"},
    };
    int n = 0;
    for (const Case &k : cases) {
        // Each case has its own goods id, so the kc row of an earlier case cannot enter a later
        // average. The counter moves on here, before the label is built from it.
        const QString spid = QStringLiteral("AVG%1").arg(++n);
        const QString label = QStringLiteral("case %1").arg(n);
        const Currency expected = yuan(k.expected);
        // The same figures are checked twice: here they are handed over directly, and below
        // ComputeAverageCost has to find stock and cost in kc itself. Cases without a row
        // therefore also cover goods never stocked in that warehouse.
        QCOMPARE(MovingAverageCost(k.stock, yuan(k.cost), k.qty, yuan(k.price)), expected);
        if (k.row)
            EXEC("insert into kc (spid, ck, sl, cbj, xssl) values (:s, 1, :sl, :cbj, 0)",
                 {{":s", spid}, {":sl", k.stock}, {":cbj", yuan(k.cost).toDouble()}});
        QVERIFY2(ComputeAverageCost(spid, TestShop::MainWarehouse, k.qty, yuan(k.price))
                     == expected,
                 qPrintable(label));
    }
}

// ---- numbers ---------------------------------------------------------------------------------

void TestGlobalsjxc::numbers()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    // Both dates start out equal. Bill numbers are taken from BillDate and payment and stock-take
    // numbers from the clock, which the later step with a 1999 bill date tells apart.
    const QDateTime day(QDate(2007, 1, 5), QTime(10, 20, 30));
    Clock::set(day);
    BillDate = day;

    // A number is the prefix, the date as yymmdd and six more digits, 14 characters in all. A day
    // without bills starts at 010001.
    QCOMPARE(GetBillNoByJhrq("CJ", "jhd", BillDate), QStringLiteral("CJ070105010001"));
    EXEC("insert into jhd (id, jhrq) values ('CJ070105010009', '2007-01-05')");
    QCOMPARE(GetBillNoByJhrq("CJ", "jhd", BillDate), QStringLiteral("CJ070105010010"));
    // Another day's bill that carries this day's digits does not count under the date test.
    EXEC("insert into jhd (id, jhrq) values ('CJ070105010050', '2007-01-04')");
    QCOMPARE(GetBillNoByJhrq("CJ", "jhd", BillDate), QStringLiteral("CJ070105010010"));
    EXEC("insert into shdj (id, rq) values ('CJ070105999999', '2007-01-05')");
    // The digits after the prefix are raised as one whole number, so 070105999999 + 1 carries into
    // the day and gives 070106000000.
    QCOMPARE(GetBillNoByRq("CJ", "shdj", BillDate), QStringLiteral("CJ070106000000"));

    // Lines written before their header count.
    EXEC("insert into jhd (id, jhrq) values ('CJ070105010003', '2007-01-05')");
    EXEC("insert into thd (id, thrq) values ('CT070105010003', '2007-01-05')");
    EXEC("insert into thsp (thid, spid, sl) values ('CT070105010004', '0101001', 1)");
    // The line carries 0004 and the header only 0003. Reading headers alone would hand out 0004 a
    // second time, so the answer has to be 0005.
    QCOMPARE(GetBillNoByThrq("CT", "thd", BillDate), QStringLiteral("CT070105010005"));

    // A sales-return header without lines counts for both the header and the lines routine.
    EXEC("insert into xsthd (id, kh) values ('XT070105010002', 1)");
    QCOMPARE(GetBillNoXsid("XT", "xsthsp", BillDate), QStringLiteral("XT070105010003"));
    QCOMPARE(GetBillNoById("XT", "xsthd", BillDate), QStringLiteral("XT070105010003"));

    // Sales: held lines and sale lines count beside the headers.
    EXEC("insert into shsp (djh, spid, sl) values ('XS070105010006', '0101001', 1)");
    QCOMPARE(GetBillNoXs("XS", "lsxsd", BillDate), QStringLiteral("XS070105010007"));

    EXEC("insert into bsd (id, bsrq) values ('BS070105010001', '2007-01-05')");
    EXEC("insert into byd (id, byrq) values ('BY070105010004', '2007-01-05')");
    // Loss and overflow bills count separately: the 0004 in byd does not push the BS number beyond
    // 0002.
    QCOMPARE(GetLossOverflowBillNo("BS", "bsd", BillDate), QStringLiteral("BS070105010002"));
    QCOMPARE(GetLossOverflowBillNo("BY", "byd", BillDate), QStringLiteral("BY070105010005"));
    EXEC("insert into dbsp (dbid, spid, sl) values ('DB070105010001', '0101001', 1)");
    // Only a line exists here, with no transfer header, and it is enough to take up 0001.
    QCOMPARE(GetTransferBillNo(BillDate), QStringLiteral("DB070105010002"));

    // Payments: split-payment ids of 15 characters are not numbers of the day.
    EXEC("insert into ghsfk (id, fkrq) values ('GF070105010004', '2007-01-05')");
    EXEC("insert into ghsfk (id, fkrq) values ('GF0701050100041', '2007-01-05')");
    // The 14-character id ending in 0004 leads to 0005, and the longer id beside it changes
    // nothing.
    QCOMPARE(GetSupplierPaymentNo("GF"), QStringLiteral("GF070105010005"));
    QCOMPARE(GetBillNoLen14("GF", "ghsfk"), QStringLiteral("GF070105010005"));
    EXEC("insert into khfk (id) values ('KF0701050100081')");
    // The only KF row has 15 characters, so the day still counts as empty and starts at 0001.
    QCOMPARE(GetCustomerPaymentNo("KF"), QStringLiteral("KF070105010001"));

    // Stock-takes: the prefix and today's date in the number decide, headers and lines alike;
    // an older stock-take saved today does not lead.
    EXEC("insert into kcpdnew (id, pddate) values ('PX070105010007', '2007-01-05')");
    EXEC("insert into kcpdnew (id, pddate) values ('PD070101010009', '2007-01-05')");
    // Both planted rows were saved today, but one has another prefix and the other carries 070101
    // in its number, so neither counts and the series starts at 0001.
    QCOMPARE(GetStocktakeNo("PD"), QStringLiteral("PD070105010001"));
    EXEC("insert into kcpdnew (id, pddate) values ('PD070105010002', '2007-01-05')");
    EXEC("insert into kcpdmx (pdid, spid, ckid) values ('PD070105010004', '0101001', 1)");
    // The line's 0004 wins over the header's 0002.
    QCOMPARE(GetStocktakeNo("PD"), QStringLiteral("PD070105010005"));

    // Numbers follow the bill date; payments follow today.
    BillDate = QDateTime(QDate(1999, 12, 31), QTime(9, 0));
    // The year is written with two digits, so 1999 becomes 99.
    QCOMPARE(GetBillNoByJhrq("CJ", "jhd", BillDate), QStringLiteral("CJ991231010001"));
    // The clock still stands at 2007-01-05, so the payment number ignores the new bill date. It is
    // also the same number as before: asking for a number does not reserve it, only a saved row
    // does.
    QCOMPARE(GetSupplierPaymentNo("GF"), QStringLiteral("GF070105010005"));

    // A missing table is an empty one, never an error.
    BillDate = day;
    EXEC("drop table lsxsd");
    EXEC("delete from shsp");
    QCOMPARE(GetBillNoXs("XS", "lsxsd", BillDate), QStringLiteral("XS070105010001"));
    QCOMPARE(GetBillNoXs("XS", "nosuchtable", BillDate), QStringLiteral("XS070105010001"));
}

// ---- stock and balances ----------------------------------------------------------------------

void TestGlobalsjxc::stockAndBalances()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);

    QCOMPARE(GetCostPrice(TestShop::MusicBox, TestShop::MainWarehouse), yuan("20"));
    // Goods without a row in the warehouse cost zero and raise no error. The last check of this
    // test shows the other case, where the statement itself fails.
    QCOMPARE(GetCostPrice(TestShop::MusicBox, TestShop::SecondWarehouse), Currency());
    QCOMPARE(GetTotalStock(TestShop::MusicBox), 10);
    EXEC("insert into kc (spid, ck, sl, cbj, xssl) values (:s, 2, 3, 21, 0)",
         {{":s", TestShop::MusicBox}});
    QCOMPARE(GetTotalStock(TestShop::MusicBox), 13);
    // Unlike the cost lookup, the total for the necklace raises ConversionError instead of
    // answering 0, so a caller has to be ready for it.
    QVERIFY_THROWS_EXCEPTION(ConversionError, GetTotalStock(TestShop::Necklace));

    // Writes the figure into the kc column of the goods record in spxx. The table of the same
    // name, with its rows per warehouse, is something else.
    SetGoodsStock(TestShop::MusicBox, 13);
    QCOMPARE(count("select kc from spxx where id=:s", {{":s", TestShop::MusicBox}}), 13);
    // The cost is set by goods id alone: the rows of both warehouses, at 20 and 21 until now,
    // become 20.35.
    SetCostPrice(TestShop::MusicBox, yuan("20.35"));
    QCOMPARE(count("select count(*) from kc where spid=:s and cbj=20.35",
                   {{":s", TestShop::MusicBox}}),
             2);

    // Balances move by relative statements, exactly, however many small amounts.
    for (int i = 0; i < 10; ++i)
        DecreaseSupplierBalance(TestShop::Supplier, yuan("0.10"));
    // A negative amount moves the balance the other way: ten times 0.10 brings it to -1.00, and
    // taking off -0.20 brings it back to -0.80.
    DecreaseSupplierBalance(TestShop::Supplier, yuan("-0.20"));
    QCOMPARE(moneyAt("select lwje from ghsxx where id=1"), yuan("-0.80"));
    // The second supplier's balance must not move, which shows that the update is limited to the
    // given id.
    QCOMPARE(moneyAt("select lwje from ghsxx where id=2"), Currency());
    IncreaseCustomerBalance(TestShop::Customer, yuan("123.45"));
    IncreaseCustomerBalance(TestShop::Customer, yuan("-0.45"));
    QCOMPARE(moneyAt("select lwje from khxx where id=2"), yuan("123"));

    // Statements that fail reach the caller.
    EXEC("drop table kc");
    // With the table gone the lookup must raise DbError and not answer zero as it does for a
    // missing row. This comes last because nothing after it could use kc.
    QVERIFY_THROWS_EXCEPTION(DbError, GetCostPrice(TestShop::MusicBox, 1));
}

// The debt is summed from the bills and receipts on each call, so the expected figure is carried
// forward from step to step and each insert adds to the rows before it.
void TestGlobalsjxc::customerDebtAndProfit()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    const int c = TestShop::Customer;
    QCOMPARE(GetCustomerDebt(c), Currency());

    // A sale and a return of equal sums both count.
    EXEC("insert into lsxsd (id, kh, ck, yfje, sfje, yhje) values ('XS1', :c, 1, 50, 20, 0)",
         {{":c", c}});
    EXEC("insert into xsthd (id, kh, ck, yfje, sfje, yhje) values ('XT1', :c, 1, 50, 20, 0)",
         {{":c", c}});
    // The sale leaves 50 - 20 = 30 and the return header 50 - 20 = 30. A query that merged equal
    // rows, as a plain SQL union does, would answer 30 instead of 60.
    QCOMPARE(GetCustomerDebt(c), yuan("60"));
    // A discount granted is not owed.
    EXEC("insert into lsxsd (id, kh, ck, yfje, sfje, yhje) values ('XS2', :c, 1, 100, 60, 10)",
         {{":c", c}});
    // XS2 adds 100 - 60 - 10 = 30 to the 60 from before.
    QCOMPARE(GetCustomerDebt(c), yuan("90"));
    // A receipt not tied to a sale pays off debt; one tied to a sale is in the sale already.
    EXEC("insert into khfk (id, kh, fkje) values ('KF1', :c, 25.5)", {{":c", c}});
    EXEC("insert into khfk (id, kh, fkje, xsid) values ('KF2', :c, 5, 'XS2')", {{":c", c}});
    // Only the untied 25.5 comes off: 90 - 25.5 = 64.5. Taking off the 5 tied to XS2 as well would
    // count it twice.
    QCOMPARE(GetCustomerDebt(c), yuan("64.5"));
    QCOMPARE(GetCustomerDebt(TestShop::WalkInCustomer), Currency());

    // Profit: 3 at 10.00 costing 6.00; a discounted line counts what it was sold for; goods
    // without stock in the sale's warehouse do not count.
    EXEC("update kc set cbj=6 where spid=:s", {{":s", TestShop::MusicBox}});
    EXEC("insert into lsxssp (xsid, spid, dj, sl, zje, dzl, zhje) values "
         "('XS1', :s, 10, 3, 30, 1, 30)",
         {{":s", TestShop::MusicBox}});
    // Sold for 30, cost 3 × 6 = 18, which leaves 12.
    QCOMPARE(GetSaleProfit("XS1"), yuan("12"));
    EXEC("insert into lsxssp (xsid, spid, dj, sl, zje, dzl, zhje) values "
         "('XS1', :s, 58, 2, 116, 0.9, 104.4)",
         {{":s", TestShop::TeddyBear}});
    EXEC("insert into lsxssp (xsid, spid, dj, sl, zje, dzl, zhje) values "
         "('XS1', :s, 128, 1, 128, 1, 128)",
         {{":s", TestShop::Necklace}});
    // The bears add 44.4, reckoned from the 104.4 they were sold for and not from the full 116.
    // The necklace line adds nothing, not even its 128 as pure profit, so the bill stands at 12 +
    // 44.4 = 56.4.
    QCOMPARE(GetSaleProfit("XS1"), yuan("56.4"));
    QCOMPARE(GetSaleProfit("XS2"), Currency());
}

// Each delete is tested with neighbouring rows that share part of its key, so a condition that is
// too wide or too narrow changes one of the counts.
void TestGlobalsjxc::deletesAndStates()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);

    EXEC("insert into shdj (id, djzt) values ('D1', 0)");
    // The values 0, 5 and 2 must all be stored as 2, while the 1 set after the loop is kept as 1.
    for (const int state : {0, 5, 2}) {
        SetOrderState("D1", state);
        QCOMPARE(count("select djzt from shdj where id='D1'"), 2);
    }
    SetOrderState("D1", 1);
    QCOMPARE(count("select djzt from shdj where id='D1'"), 1);

    // The mode flags choose the table: transfer first, then loss, else overflow.
    for (const char *t : {"dbsp (dbid", "bssp (bsid", "bysp (byid"})
        EXEC(QStringLiteral("insert into %1, spid, sl) values ('B1', 'G1', 1)").arg(t));
    // All three tables hold a line with the same bill and goods id, so only the flags decide which
    // one goes. Both flags must be false at this point, and the line leaves bysp while the other
    // two tables keep theirs.
    DeleteTransferLossLine("B1", "G1", TransferMode, LossMode);
    QCOMPARE(count("select count(*) from bysp"), 0);
    QCOMPARE(count("select count(*) from bssp") + count("select count(*) from dbsp"), 2);
    LossMode = true;
    DeleteTransferLossLine("B1", "G1", TransferMode, LossMode);
    QCOMPARE(count("select count(*) from bssp"), 0);
    // LossMode is still true here: with both flags set, the transfer table is the one that must
    // lose its line.
    TransferMode = true;
    DeleteTransferLossLine("B1", "G1", TransferMode, LossMode);
    QCOMPARE(count("select count(*) from dbsp"), 0);

    // Dropping a held bill takes all its lines and nothing else.
    EXEC("insert into shsp (djh, spid, sl) values ('H1', 'G1', 1), ('H1', 'G2', 1), "
         "('H2', 'G1', 1)");
    DeleteOrderLine("H2", "G1");
    QCOMPARE(count("select count(*) from shsp where djh='H2'"), 0);
    DeleteOrderLineByBill("H1");
    QCOMPARE(count("select count(*) from shsp"), 0);

    EXEC("insert into jhsp (jhid, spid, sl) values ('J1', 'G1', 1), ('J1', 'G2', 1)");
    // Bill and goods id together pick the line, so G2 of the same bill stays.
    DeletePurchaseLine("J1", "G1");
    QCOMPARE(count("select count(*) from jhsp"), 1);

    EXEC("insert into kcpdnew (id, state) values ('P1', 0), ('P2', 0)");
    EXEC("insert into kcpdmx (pdid, spid, ckid) values ('P1', 'G1', 1), ('P1', 'G2', 1),"
         " ('P2', 'G1', 1), ('P2', 'G1', 2)");
    MarkStocktakeDone("P2");
    QCOMPARE(count("select state from kcpdnew where id='P2'"), 1);
    // P2 counts the same goods in warehouses 1 and 2, so the third argument is needed to pick the
    // line, and the one for warehouse 1 remains.
    DeleteStocktakeLine("P2", "G1", 2);
    QCOMPARE(count("select count(*) from kcpdmx where pdid='P2'"), 1);
    DeleteStocktakeLine("P2", "G1", 1);
    // Removes the header together with its lines. P2's lines were deleted one by one just before,
    // so the empty kcpdmx shows that both lines of P1 went, and the one header left is P2's.
    DeleteStocktake("P1");
    QCOMPARE(count("select count(*) from kcpdmx"), 0);
    QCOMPARE(count("select count(*) from kcpdnew"), 1);

    DeleteGoods(TestShop::OldCard);
    QCOMPARE(count("select count(*) from spxx where id=:s", {{":s", TestShop::OldCard}}), 0);
}

// ---- in-use tests ----------------------------------------------------------------------------

void TestGlobalsjxc::inUse()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);

    // Each row that refers to the record, alone.
    struct Case {
        const char *table;
        const char *column;
        const char *extra;   // further columns and values of the row, or ""
        bool inUse;
    };
    const int supplier = TestShop::SecondSupplier;
    const int customer = TestShop::Customer;
    const int employee = TestShop::SecondEmployee;
    const QString goods = TestShop::OldCard;
    // An opening balance ('期初应付') is not business, but a payment with no fkfs given is. In SQL a
    // null fkfs compared by <> yields null and not true, so a simple "not equal" condition would
    // miss such a row.
    QList<Case> supplierCases = {
        {"jhd", "ghs", ", id|'X1'", true},
        {"thd", "ghs", ", id|'X1'", true},
        {"shdj", "dx", ", id|'X1'", true},
        {"ghsfk", "ghs", ", id, fkfs|'X1', '现金'", true},
        {"ghsfk", "ghs", ", id|'X1'", true},
        {"ghsfk", "ghs", ", id, fkfs|'X1', '期初应付'", false},
    };
    QList<Case> customerCases = {
        {"lsxsd", "kh", ", id|'X1'", true},
        {"xsthd", "kh", ", id|'X1'", true},
        {"khfk", "kh", ", id, fkfs|'X1', '现金'", true},
        {"khfk", "kh", ", id, fkfs|'X1', '期初应付'", false},
    };
    QList<Case> employeeCases;
    for (const char *t : {"jhd", "thd", "lsxsd", "xsthd", "shdj", "ghsfk", "khfk", "bsd", "byd"})
        employeeCases.append({t, "jbr", ", id|'X1'", true});
    QList<Case> goodsCases;
    for (const char *t : {"kc", "tkc", "jhsp", "thsp", "lsxssp", "xsthsp", "shsp", "bssp",
                          "bysp", "dbsp", "kcpdmx", "jhspmx", "thspmx", "lsxsspmx", "xsthspmx",
                          "tempxsph", "tempspbd", "tempkc", "tempspxf"})
        goodsCases.append({t, "spid", "", true});

    // Plants one referring row at a time, asks the routine and removes the row again, so each
    // table has to be noticed by itself and cannot hide behind another. The record must be unused
    // at the start, or the positive cases would prove nothing.
    auto check = [&](const QList<Case> &cases, const QVariant &v,
                     const std::function<bool()> &test) {
        QVERIFY(!test());
        for (const Case &k : cases) {
            const QString extra = QString::fromUtf8(k.extra);
            // The extra text is split at the bar into further columns and their values: ",
            // id|'X1'" with jhd and ghs becomes insert into jhd (ghs, id) values (:v, 'X1'). With
            // an empty text only the tested column is filled.
            const QString insert = QStringLiteral("insert into %1 (%2%3) values (:v%4)")
                                       .arg(k.table, k.column, extra.section('|', 0, 0),
                                            extra.section('|', 1).isEmpty()
                                                ? QString()
                                                : ", " + extra.section('|', 1));
            EXEC(insert, {{":v", v}});
            QVERIFY2(test() == k.inUse, qPrintable(insert));
            EXEC(QStringLiteral("delete from %1 where %2=:v").arg(k.table, k.column),
                 {{":v", v}});
        }
    };
    check(supplierCases, supplier, [=] { return SupplierHasBusiness(supplier); });
    // A failed check inside the lambda returns from the lambda only, so the test has to look for
    // the failure itself before it goes on with the next record.
    if (QTest::currentTestFailed())
        return;
    check(customerCases, customer, [=] { return CustomerHasSales(customer); });
    if (QTest::currentTestFailed())
        return;
    check(employeeCases, employee, [=] { return EmployeeHasBusiness(employee); });
    if (QTest::currentTestFailed())
        return;
    check(goodsCases, goods, [=] { return GoodsHasStockRecords(goods); });
    if (QTest::currentTestFailed())
        return;

    // Rows of quantity 0 still tie the warehouse; a library without tkc is no error.
    EXEC("update kc set sl=0");
    QVERIFY(WarehouseHasStock(TestShop::MainWarehouse));
    QVERIFY(!WarehouseHasStock(TestShop::SecondWarehouse));
    EXEC("drop table tkc");
    // The music box is still found through its kc row although the quantity is 0 and tkc is gone.
    // The old card, which has no rows, must come out as unused on the same library and not as an
    // error.
    QVERIFY(GoodsHasStockRecords(TestShop::MusicBox));
    QVERIFY(!GoodsHasStockRecords(goods));
    QVERIFY(!EmployeeHasBusiness(employee));

    EXEC("insert into khfk (id, kh) values ('K1', :c), ('K2', 1)", {{":c", customer}});
    // Removes the payments of this customer only; K2 belongs to another one and is the row left
    // over.
    DeleteCustomerPayments(customer);
    QCOMPARE(count("select count(*) from khfk"), 1);
}

// ---- lookups ---------------------------------------------------------------------------------

void TestGlobalsjxc::defaultsAndNames()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);

    // The call returns the warehouse name and also sets CurWarehouseId, which is checked next.
    QCOMPARE(LoadDefaultWarehouse(), QStringLiteral("主仓库"));
    QCOMPARE(CurWarehouseId, TestShop::MainWarehouse);
    // No default: the first warehouse, while the default lookup answers none.
    SetDefaultWarehouse(TestShop::MainWarehouse, false);
    // The id and name are given values that cannot be right, so the checks below see what the
    // calls wrote and not something left over from the load above.
    CurWarehouseId = 0;
    CurWarehouseName = "x";
    QCOMPARE(LoadDefaultWarehouse(), QStringLiteral("主仓库"));
    QCOMPARE(CurWarehouseId, TestShop::MainWarehouse);
    // The two lookups differ: LoadDefaultWarehouse falls back to the first warehouse, while this
    // one answers 0 when none is marked, and the name "x" is cleared.
    QCOMPARE(GetDefaultWarehouse(), 0);
    QCOMPARE(CurWarehouseName, QString());
    SetDefaultWarehouse(TestShop::SecondWarehouse, true);
    QCOMPARE(GetDefaultWarehouse(), TestShop::SecondWarehouse);
    QCOMPARE(CurWarehouseName, QStringLiteral("分店仓库"));

    SetDefaultSupplier(TestShop::SecondSupplier, true);
    // Marking a supplier must leave exactly one default in the table; passing false further down
    // takes the mark away and leaves none.
    QCOMPARE(count("select count(*) from ghsxx where mrghs=1"), 1);
    QCOMPARE(GetDefaultSupplier(), TestShop::SecondSupplier);
    QCOMPARE(CurSupplierName, QStringLiteral("远东工艺品公司"));
    SetDefaultSupplier(TestShop::SecondSupplier, false);
    QCOMPARE(count("select count(*) from ghsxx where mrghs=1"), 0);
    QCOMPARE(GetDefaultSupplier(), 0);
    SetDefaultCustomer(TestShop::Customer, true);
    QCOMPARE(GetDefaultCustomer(), TestShop::Customer);
    QCOMPARE(CurCustomerName, QStringLiteral("星光商贸"));

    QCOMPARE(GetWarehouseIdByName("分店仓库"), TestShop::SecondWarehouse);
    QCOMPARE(GetWarehouseNameById(TestShop::SecondWarehouse), QStringLiteral("分店仓库"));
    // An unknown warehouse raises an error, while unknown suppliers and customers below answer 0.
    // Callers have to handle the two differently.
    QVERIFY_THROWS_EXCEPTION(ConversionError, GetWarehouseIdByName("无此仓库"));
    QVERIFY_THROWS_EXCEPTION(ConversionError, GetWarehouseNameById(99));
    QCOMPARE(GetSupplierIdByName("远东工艺品公司"), TestShop::SecondSupplier);
    // The quotes must be matched as part of the name. Pasted into the SQL text, this value would
    // make the condition true for every row and return some supplier's id.
    QCOMPARE(GetSupplierIdByName("x' or '1'='1"), 0);
    QCOMPARE(GetCustomerIdByName("星光商贸"), TestShop::Customer);
    QCOMPARE(GetCustomerIdByName("无此客户"), 0);

    // Without any warehouse: the message, an error, and the current warehouse kept.
    EXEC("delete from ckxx");
    // 7 marks the state before the call; finding it again at the end shows that the failed load
    // did not overwrite the current warehouse.
    CurWarehouseId = 7;
    // The message has to be announced before the call that shows it. An empty pending list
    // afterwards means that it really appeared.
    env.msgs().expect(QStringLiteral("仓库未定义！"));
    QVERIFY_THROWS_EXCEPTION(DbError, LoadDefaultWarehouse());
    QVERIFY(env.msgs().pending().isEmpty());
    QCOMPARE(env.msgs().messages().first().caption, QStringLiteral("系统提示"));
    QCOMPARE(env.msgs().messages().first().icon, Msg::Icon::Error);
    QCOMPARE(CurWarehouseId, 7);
}

// Follows one opening row through its life for a supplier and then a customer: zero writes
// nothing, an amount creates the row, another amount changes it in place, and zero removes it
// again.
void TestGlobalsjxc::openingRows()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    Clock::set(QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
    CurUserName = QStringLiteral("admin");
    const int s = TestShop::SecondSupplier;

    SetSupplierOpeningPayable(s, Currency());
    QCOMPARE(count("select count(*) from ghsfk"), 0);

    // A real payment of the supplier comes first in the table; the opening row is found
    // beside it.
    EXEC("insert into ghsfk (id, ghs, fkfs, fkje) values ('GF000000000001', :s, '现金', 50)",
         {{":s", s}});
    SetSupplierOpeningPayable(s, yuan("-500"));
    QSqlQuery q(Db::sharedDb());
    QVERIFY(q.exec("select id, fkrq, jbr, czy, je, yhje, fkje from ghsfk "
                   "where fkfs='期初应付'"));
    QVERIFY(q.next());
    // The id follows the clock, 2026-03-02. The payment already in the table carries no digits of
    // that day, so the number starts at 0001.
    QCOMPARE(q.value(0).toString(), QStringLiteral("GF260302010001"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("2026-03-02"));
    // No employee bears the user's name: the row names no handler, and none is made up.
    QVERIFY(q.value(2).isNull());
    QCOMPARE(count("select count(*) from ygxx where ygmc='admin' or ygmc is null"), 0);
    QCOMPARE(q.value(3).toString(), QStringLiteral("admin"));
    QCOMPARE(Currency::fromVariant(q.value(6)), yuan("-500"));
    // There must be exactly one opening row, so a second fetch finds nothing.
    QVERIFY(!q.next());
    SetSupplierOpeningPayable(s, yuan("-600.25"));
    // The same row now holds the new amount, and the real payment of 50 beside it is unchanged. An
    // update by supplier alone would have overwritten both.
    QCOMPARE(moneyAt("select fkje from ghsfk where fkfs='期初应付'"), yuan("-600.25"));
    QCOMPARE(moneyAt("select fkje from ghsfk where id='GF000000000001'"), yuan("50"));
    SetSupplierOpeningPayable(s, Currency());
    QCOMPARE(count("select count(*) from ghsfk"), 1);
    // The real payment is still there and counts as business, even though the opening row has
    // gone.
    QVERIFY(SupplierHasBusiness(s));

    const int c = TestShop::Customer;
    SetCustomerOpeningBalance(c, yuan("80"));
    QCOMPARE(value("select id from khfk where kh=:c and fkfs='期初应付'", {{":c", c}}).toString(),
             QStringLiteral("KF260302010001"));
    SetCustomerOpeningBalance(c, yuan("81"));
    QCOMPARE(count("select count(*) from khfk"), 1);
    // At this point the customer has only an opening row, which does not count as a sale.
    QVERIFY(!CustomerHasSales(c));
    SetCustomerOpeningBalance(c, Currency());
    QCOMPARE(count("select count(*) from khfk"), 0);

    // One blank employee, made once.
    const int blank = GetBlankEmployeeId();
    // The second call has to find the row made by the first instead of adding another.
    QCOMPARE(GetBlankEmployeeId(), blank);
    QCOMPARE(count("select count(*) from ygxx where ygmc is null"), 1);
    QVERIFY(blank != TestShop::Employee && blank != TestShop::SecondEmployee);
    // Nobody logged in, or a user who is no employee: none; an employee's own name, in any
    // letter case and with blanks around it: that employee.
    QCOMPARE(FindUserEmployeeId(QString()), std::nullopt);
    QCOMPARE(FindUserEmployeeId(QStringLiteral("admin")), std::nullopt);
    QCOMPARE(FindUserEmployeeId(QStringLiteral(" 张三 ")), std::optional<int>(TestShop::Employee));
    // The fixture's Chinese names have no letter case, so a Latin name is needed to test the
    // comparison.
    EXEC("update ygxx set ygmc='Boss' where id=:id", {{":id", TestShop::SecondEmployee}});
    QCOMPARE(FindUserEmployeeId(QStringLiteral("BOSS")),
             std::optional<int>(TestShop::SecondEmployee));
    // Two employees from the fixture and the blank one: none of the lookups by name added a row.
    QCOMPARE(count("select count(*) from ygxx"), 3);
}

void TestGlobalsjxc::goodsLookups()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);

    // A goods id is the category id followed by a five-digit counter: 12 and 00001.
    QCOMPARE(GetNextGoodsId(12), QStringLiteral("1200001"));
    EXEC("insert into spxx (id, spmc, lbid) values ('1200015', 'a', 12)");
    // The highest id in use is raised by one, so the unused numbers below 00015 are not filled.
    QCOMPARE(GetNextGoodsId(12), QStringLiteral("1200016"));
    EXEC("insert into spxx (id, spmc, lbid) values ('300009', 'b', 3)");
    QCOMPARE(GetNextGoodsId(3), QStringLiteral("300010"));

    // The answer is the message to show the user; an empty string means the id is free.
    QCOMPARE(CheckGoodsIdUnique(TestShop::MusicBox), QStringLiteral("编号已存在，请重新输入"));
    QCOMPARE(CheckGoodsIdUnique("9999999"), QString());
    QCOMPARE(GetCategoryName(TestShop::ToyCategory), QStringLiteral("玩具"));
    QCOMPARE(GetCategoryName(999), QString());

    EXEC("insert into jhsp (jhid, spid, dj, sl) values ('CJ1', :s, 19.9, 2)",
         {{":s", TestShop::MusicBox}});
    QCOMPARE(GetPurchasePrice("CJ1", TestShop::MusicBox), yuan("19.9"));
    QCOMPARE(GetPurchasePrice("CJ1", TestShop::TeddyBear), Currency());

    EXEC("insert into lsxsd (id, kh) values ('XS1', 0)");
    EXEC("insert into lsxssp (xsid, spid, sl) values ('XS1', :a, 1), ('XS1', :b, 1)",
         {{":a", TestShop::TeddyBear}, {":b", TestShop::MusicBox}});
    // The names are joined by a blank in the order in which the lines were entered, bear first.
    QCOMPARE(GetSaleGoodsNames("XS1"), QStringLiteral("泰迪熊 音乐盒"));
    QCOMPARE(GetSaleGoodsNames("XS2"), QString());
}

void TestGlobalsjxc::pinyin_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("initials");
    // A hanzi gives the capital initial of its reading and ASCII characters pass through
    // unchanged, so 礼品盒 turns into LPH and A-1 stays as it is.
    QTest::newRow("mixed") << QStringLiteral("礼品盒A-1") << QStringLiteral("LPHA-1");
    QTest::newRow("ascii") << QStringLiteral("ABC") << QStringLiteral("ABC");
    QTest::newRow("one") << QStringLiteral("盒") << QStringLiteral("H");
    // The two ends of the reading order, where a range limit that is off by one would show first.
    QTest::newRow("range ends") << QStringLiteral("啊座") << QStringLiteral("AZ");
    // 哦 (C5B6) is the first O of GB2312's reading order, right after 诺.
    QTest::newRow("N to O to P") << QStringLiteral("诺哦欧啪") << QStringLiteral("NOOP");
    // Level-2 hanzi (亍 is D8A1), GBK extension (丂 is 8140), outside GBK, full-width
    // symbols: nothing, and never a lone byte.
    QTest::newRow("level 2") << QStringLiteral("亍") << QString();
    QTest::newRow("extension") << QStringLiteral("A丂B") << QStringLiteral("AB");
    // The emoji takes two UTF-16 units in a QString. Both have to vanish without disturbing the
    // characters around them.
    QTest::newRow("outside gbk") << QStringLiteral("音😀乐") << QStringLiteral("YL");
    QTest::newRow("full-width") << QStringLiteral("（礼）") << QStringLiteral("L");
    QTest::newRow("empty") << QString() << QString();
}

void TestGlobalsjxc::pinyin()
{
    QFETCH(QString, text);
    QFETCH(QString, initials);
    QCOMPARE(GetPinyinInitials(text), initials);
}

// ---- category tree ---------------------------------------------------------------------------

void TestGlobalsjxc::categoryTree()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    EXEC("insert into lb (id, parentid, name) values (12, 0, '十二'), (13, 12, '十三'), "
         "(14, 12, '十四'), (15, 13, '十五'), (20, 0, '二十'), (30, 31, '甲'), (31, 30, '乙')");

    // The text is compared exactly, spacing included. Subcategories come depth first and the
    // category itself last: 13, then its child 15, then 14, then 12.
    QCOMPARE(BuildCategoryFilter(12),
             QStringLiteral("lbid = 13 or  lbid=15 or  lbid=14 or  lbid=12"));
    // The list is a global that keeps an empty entry at its end, with the ids placed before it.
    // The filters built next name only their own category, so nothing of this list may carry over
    // into them.
    QCOMPARE(CategoryIdList, QStringList({"13", "15", "14", ""}));
    QCOMPARE(BuildCategoryFilter(14), QStringLiteral("lbid=14"));
    QCOMPARE(BuildCategoryFilter(20), QStringLiteral("lbid=20"));
    // A cycle ends.
    QCOMPARE(BuildCategoryFilter(30), QStringLiteral("lbid = 31 or  lbid=30"));
    // CollectSubCategories adds to the list it finds, so the closing empty entry has to be set up
    // by hand before it is called directly. Category 20 has no children yet and adds nothing.
    CategoryIdList = QStringList{QString()};
    CollectSubCategories(13);
    CollectSubCategories(20);
    QCOMPARE(CategoryIdList, QStringList({"15", ""}));

    // Never under itself or its own subtree.
    QVERIFY(!MoveCategory(12, 15));
    QVERIFY(!MoveCategory(12, 12));
    QCOMPARE(count("select parentid from lb where id=12"), 0);
    // The tree checks below rely on this move: 14 is expected under 20, and 12 is left with one
    // child.
    QVERIFY(MoveCategory(14, 20));
    QCOMPARE(count("select parentid from lb where id=14"), 20);

    // Loading the tree leaves the chosen category alone.
    CurCategory = TlbInfo{TestShop::GiftCategory, QStringLiteral("礼品"), 0};
    QTreeWidget tree;
    // No node and parent 0 load the whole tree from its roots. Categories 30 and 31 are each
    // other's parent and neither has parent 0, so they do not appear at the top.
    LoadCategoryTree(&tree, nullptr, 0);
    QCOMPARE(CurCategory->id, TestShop::GiftCategory);
    QStringList top;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        top << tree.topLevelItem(i)->text(0);
    QCOMPARE(top, QStringList({"礼品", "饰品", "十二", "二十"}));
    QTreeWidgetItem *twelve = tree.topLevelItem(2);
    // Each node carries its category record, so the id is read from the node and not looked up by
    // its text.
    QCOMPARE(CategoryOfNode(twelve)->id, 12);
    QCOMPARE(twelve->childCount(), 1);
    QCOMPARE(twelve->child(0)->child(0)->text(0), QStringLiteral("十五"));
    QCOMPARE(CategoryOfNode(tree.topLevelItem(3)->child(0))->name, QStringLiteral("十四"));
    QCOMPARE(tree.topLevelItem(0)->child(0)->text(0), QStringLiteral("玩具"));

    // A cycle loads as far as it goes; under a node, only that node's children.
    auto *root = new QTreeWidgetItem(&tree, QStringList{"甲"});
    // A node made by hand needs its TlbInfo under Qt::UserRole, as there is no load here to put it
    // there.
    root->setData(0, Qt::UserRole, QVariant::fromValue(TlbInfo{30, "甲", 0}));
    LoadCategoryTree(&tree, root, 30);
    // Under 30 comes 31, and the load stops there because the next child would be 30 again.
    QCOMPARE(root->childCount(), 1);
    QCOMPARE(root->child(0)->childCount(), 0);
}

void TestGlobalsjxc::gridsAndCombos()
{
    // Row 0 and column 0 are headings, the cells from 1 to 2 hold the data, and the last row and
    // column receive the totals.
    QTableWidget grid(4, 4);
    const int cells[2][2] = {{1, 2}, {3, 4}};
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c)
            grid.setItem(r + 1, c + 1, new QTableWidgetItem(QString::number(cells[r][c])));
    }
    grid.setItem(0, 1, new QTableWidgetItem("红"));
    grid.setItem(1, 3, new QTableWidgetItem("99"));   // an old total is replaced
    grid.setItem(2, 2, new QTableWidgetItem("四"));   // not a number: 0
    // With 四 counted as 0 the rows give 1 + 2 = 3 and 3 + 0 = 3, the columns 1 + 3 = 4 and 2 + 0 =
    // 2, and the corner 6.
    SumGridTotals(&grid);
    // QTableWidget returns a null pointer for a cell that was never filled, so a missing total
    // reads as empty text and fails the comparison instead of crashing the test.
    auto cell = [&](int r, int c) { return grid.item(r, c) ? grid.item(r, c)->text() : QString(); };
    QCOMPARE(cell(1, 3), QStringLiteral("3"));
    QCOMPARE(cell(2, 3), QStringLiteral("3"));
    QCOMPARE(cell(3, 1), QStringLiteral("4"));
    QCOMPARE(cell(3, 2), QStringLiteral("2"));
    QCOMPARE(cell(3, 3), QStringLiteral("6"));
    QCOMPARE(cell(0, 1), QStringLiteral("红"));

    DataGrid data;
    data.addColumn("spid");
    data.addColumn("spmc");
    data.addColumn("SL");
    QCOMPARE(FindGridColumn(&data, "spmc"), 1);
    QCOMPARE(FindGridColumn(&data, "spid"), 0);
    // An unknown name gives 0, the same answer as for the first column, so the result alone does
    // not tell whether the column exists.
    QCOMPARE(FindGridColumn(&data, "dj"), 0);
    QCOMPARE(FindGridColumn(&data, "sl"), 0);   // letter case counts
    QCOMPARE(FindGridColumn(&data, "SL"), 2);

    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    QComboBox combo;
    combo.addItem("已有");
    FillComboDistinct(&combo, "spxx", "dw");
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    QCOMPARE(items.first(), QStringLiteral("已有"));
    // Compared as a set because no order is expected. A set would hide duplicates, so the count of
    // five, one old item and four units, is checked as well.
    QCOMPARE(QSet<QString>(items.begin() + 1, items.end()),
             QSet<QString>({"个", "张", "只", "条"}));
    QCOMPARE(items.size(), 5);
    // Filling the list must not move the selection away from the item chosen before.
    QCOMPARE(combo.currentIndex(), 0);
    FillDBComboDistinct(&combo, "ckxx", "ckmc");
    // The two warehouse names are added to the five items already there.
    QCOMPARE(combo.count(), 7);
}

void TestGlobalsjxc::monthDays()
{
    // 2008 is a leap year and 2007 is not; a month outside 1 to 12 raises an error and gives no
    // number.
    QCOMPARE(GetMonthDays(2008, 2), 29);
    QCOMPARE(GetMonthDays(2007, 2), 28);
    QCOMPARE(GetMonthDays(2007, 12), 31);
    QCOMPARE(GetMonthDays(2000, 4), 30);
    QVERIFY_THROWS_EXCEPTION(ConversionError, GetMonthDays(2007, 13));
    QVERIFY_THROWS_EXCEPTION(ConversionError, GetMonthDays(2007, 0));
}

void TestGlobalsjxc::companyTable()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    Db::Connection &c = Db::shared();
    // Reads the columns from the database on each call, so it shows the table as it is after the
    // last change. Names are put in lower case to match the list whatever case the engine reports.
    auto columns = [&] {
        QStringList names;
        const QSqlRecord r = c.db().record("gsxx");
        for (int i = 0; i < r.count(); ++i)
            names << r.fieldName(i).toLower();
        return names;
    };

    EXEC("drop table gsxx");
    // Inside an open transaction: nothing is tried that could fail and spoil it.
    QVERIFY(c.beginTransaction());
    // Called twice because the second run meets a finished table and must change nothing. On
    // PostgreSQL one failed statement makes the rest of the transaction unusable, so trying to
    // create the table and ignoring the error would not work here.
    EnsureCompanyTable();
    EnsureCompanyTable();
    QVERIFY(c.commitTransaction());
    for (const char *col : {"gsmc", "gsjc", "lxdh", "lxdz", "fax", "email", "homepage"})
        QVERIFY2(columns().contains(col), col);
    EXEC("insert into gsxx (gsmc) values ('岚拓')");
    QCOMPARE(count("select count(*) from gsxx"), 1);

    // An older table gets the later columns and keeps its rows.
    EXEC("drop table gsxx");
    // This layout lacks fax, email and homepage, the three columns that have to be added.
    EXEC("create table gsxx (id integer, gsmc varchar(100), gsjc varchar(50), "
         "lxdh varchar(30), lxdz varchar(50))");
    EXEC("insert into gsxx (id, gsmc) values (1, '岚拓')");
    EnsureCompanyTable();
    EnsureCompanyTable();
    for (const char *col : {"fax", "email", "homepage"})
        QVERIFY2(columns().contains(col), col);
    QCOMPARE(value("select gsmc from gsxx").toString(), QStringLiteral("岚拓"));
}

void TestGlobalsjxc::testDatabaseFile()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    const QString library = env.path("data/vazudez.tiq");
    // Checked once while the shared connection has the file open and once after all connections
    // are closed; both must succeed.
    QVERIFY(TestDatabaseFile(library));
    Db::closeAll();
    QVERIFY(TestDatabaseFile(library));

    {
        // The handle lives in its own block because Qt wants no QSqlDatabase object left for a
        // connection when removeDatabase is called.
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "otherfile");
        other.setDatabaseName(env.path("other.db"));
        QVERIFY(other.open());
        QVERIFY(QSqlQuery(other).exec("create table t (a integer)"));
        other.close();
    }
    QSqlDatabase::removeDatabase("otherfile");
    // A valid SQLite file is not enough: this one has only a table t and must be turned down.
    QVERIFY(!TestDatabaseFile(env.path("other.db")));

    QFile text(env.path("notes.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("这不是数据库\n");
    text.close();
    QVERIFY(!TestDatabaseFile(env.path("notes.txt")));

    QVERIFY(!TestDatabaseFile(env.path("missing.tiq")));
    // Opening a missing file with SQLite normally creates it, so the check must leave no new file
    // behind.
    QVERIFY(!QFile::exists(env.path("missing.tiq")));
}

// ---- members ---------------------------------------------------------------------------------

void TestGlobalsjxc::memberCards()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    const QString card = TestShop::MemberCard;
    const int member = TestShop::Member;

    QCOMPARE(CheckMemberCard(card, "whatever"), member);   // no password stored
    EXEC("update hygl set mm='123' where hykh=:c", {{":c", card}});
    // A wrong password and an unknown card both answer 0, while a card whose zt is '停用' answers
    // 9999 even with the right password. A caller must test for 9999 before using the result as a
    // member id.
    QCOMPARE(CheckMemberCard(card, "124"), 0);
    QCOMPARE(CheckMemberCard(card, "123"), member);
    QCOMPARE(CheckMemberCard("0000", "123"), 0);
    EXEC("update hygl set zt='停用' where hykh=:c", {{":c", card}});
    QCOMPARE(CheckMemberCard(card, "123"), 9999);

    QCOMPARE(GetMemberBalance(card), yuan("100"));
    QCOMPARE(GetMemberBalanceById(member), yuan("100"));
    QCOMPARE(GetMemberBalance("0000"), Currency());
    AddMemberBalance(card, yuan("-0.30"));
    QCOMPARE(GetMemberBalance(card), yuan("99.70"));
    // A null balance reads as zero, and adding to it must start from zero: in SQL null + 50.05
    // stays null, and the payment would be lost.
    EXEC("update hygl set knje=null");
    QCOMPARE(GetMemberBalanceById(member), Currency());
    AddMemberBalance(card, yuan("50.05"));
    QCOMPARE(GetMemberBalance(card), yuan("50.05"));
    QCOMPARE(GetMemberName(card), QStringLiteral("王五"));
    QCOMPARE(GetMemberName("0000"), QString());

    // Points are off when hyjf has no row at all as well as when its flag is 0.
    QVERIFY(!IsMemberPointsEnabled());
    EXEC("insert into hyjf (jfyn) values (0)");
    QVERIFY(!IsMemberPointsEnabled());
    EXEC("update hyjf set jfyn=1");
    QVERIFY(IsMemberPointsEnabled());

    // Both deletes or neither.
    EXEC("insert into hyxf (hykh, je) values (:c, 10), (:c2, 20), ('other', 5)",
         {{":c", card}, {":c2", card}});
    // Renaming the table makes one of the two deletes fail, and the member row must still be there
    // afterwards. The name is put back before the real delete.
    EXEC("alter table hyxf rename to hyxf_away");
    QVERIFY_THROWS_EXCEPTION(DbError, DeleteMember(card, member));
    QCOMPARE(count("select count(*) from hygl"), 1);
    EXEC("alter table hyxf_away rename to hyxf");
    // The delete also has to work inside a transaction the caller has already opened, and leave
    // the commit to that caller. Afterwards only the row of the other card remains in hyxf.
    QVERIFY(Db::shared().beginTransaction());
    DeleteMember(card, member);
    QVERIFY(Db::shared().commitTransaction());
    QCOMPARE(count("select count(*) from hygl"), 0);
    QCOMPARE(count("select count(*) from hyxf"), 1);
}

void TestGlobalsjxc::specialPrices()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    Clock::set(QDateTime(QDate(2026, 6, 10), QTime(9, 30)));
    const QString offer = TestShop::Necklace;   // tj 99, hytj 88

    // The value 1 is a marker: when goods are not on offer the routine answers false and must
    // leave the global price untouched.
    SpecialPrice = yuan("1");
    QVERIFY(!GetSpecialPrice(TestShop::MusicBox));
    QCOMPARE(SpecialPrice, yuan("1"));
    QVERIFY(GetSpecialPrice(offer));
    QCOMPARE(SpecialPrice, yuan("99"));
    // The current member decides which price is used: 99 without one, 88 with one. It stays set
    // until the mixed bill below.
    CurMemberId = TestShop::Member;
    QVERIFY(GetSpecialPrice(offer));
    QCOMPARE(SpecialPrice, yuan("88"));

    // The end of an offer: yesterday is over; an offer ending today runs all day, whatever
    // time its end carries; a future end without the flag is no offer.
    for (const char *end : {"2026-06-09 23:59:59", "2026-06-09"}) {
        EXEC("update spxx set jzrq=:e where id=:s", {{":e", end}, {":s", offer}});
        SpecialPrice = yuan("1");
        QVERIFY2(!GetSpecialPrice(offer), end);
        QCOMPARE(SpecialPrice, yuan("1"));
    }
    for (const char *end : {"2026-06-10", "2026-06-10 00:00:00"}) {
        EXEC("update spxx set jzrq=:e where id=:s", {{":e", end}, {":s", offer}});
        QVERIFY2(GetSpecialPrice(offer), end);
    }
    // The end date lies ahead, so only the cleared flag can be what stops the offer.
    EXEC("update spxx set tjsp=0, jzrq='2026-12-31' where id=:s", {{":s", offer}});
    QVERIFY(!GetSpecialPrice(offer));
    EXEC("update spxx set tjsp=1 where id=:s", {{":s", offer}});
    EXEC("update spxx set jzrq='2026-12-31' where id=:s", {{":s", offer}});

    // A bill all on offer keeps its rates; its amounts follow the special price.
    EXEC("insert into lsxssp (xsid, spid, dj, sl, zje, dzl, zhje) values "
         "('XS1', :s, 128, 2, 256, 1, 256)",
         {{":s", offer}});
    // The rate of 0.9 must not reach this line, since it is on offer. With a member still set the
    // price becomes 88, and both amounts become 2 × 88 = 176 at the line's own rate of 1.
    ApplySaleDiscount("XS1", yuan("0.9"));
    QSqlQuery q(Db::sharedDb());
    QVERIFY(q.exec("select dj, dzl, zje, zhje from lsxssp where xsid='XS1'"));
    QVERIFY(q.next());
    QCOMPARE(Currency::fromVariant(q.value(0)), yuan("88"));
    QCOMPARE(Currency::fromVariant(q.value(1)), yuan("1"));
    QCOMPARE(Currency::fromVariant(q.value(2)), yuan("176"));
    QCOMPARE(Currency::fromVariant(q.value(3)), yuan("176"));

    // A mixed bill: the member's rate on ordinary lines, exact amounts.
    EXEC("insert into lsxssp (xsid, spid, dj, sl, zje, dzl, zhje) values "
         "('XS2', :a, 35, 3, 105, 1, 105), ('XS2', :b, 128, 1, 128, 0.95, 121.6)",
         {{":a", TestShop::MusicBox}, {":b", offer}});
    // Without a member the offer line now takes 99 instead of 88.
    CurMemberId = 0;
    ApplySaleDiscount("XS2", yuan("0.85"));
    QVERIFY(q.exec("select spid, dj, dzl, zje, zhje from lsxssp where xsid='XS2' order by id"));
    QVERIFY(q.next());
    QCOMPARE(Currency::fromVariant(q.value(2)), yuan("0.85"));
    QCOMPARE(Currency::fromVariant(q.value(3)), yuan("105"));
    // 0.85 × 35 = 29.75 is charged as 29.8 a piece.
    QCOMPARE(Currency::fromVariant(q.value(4)), yuan("89.4"));
    QVERIFY(q.next());
    QCOMPARE(Currency::fromVariant(q.value(1)), yuan("99"));
    QCOMPARE(Currency::fromVariant(q.value(2)), yuan("0.95"));
    QCOMPARE(Currency::fromVariant(q.value(3)), yuan("99"));
    // The offer line keeps its own rate: 0.95 × 99 = 94.05, charged as 94.1. A half is rounded up
    // here, unlike the average cost, where ties go to the even fen.
    QCOMPARE(Currency::fromVariant(q.value(4)), yuan("94.1"));

    // An offer without a readable price leaves the line as it was.
    EXEC("update spxx set tj=null where id=:s", {{":s", offer}});
    // 120 matches neither the list price nor an offer price, so finding it again shows that the
    // line was not rewritten.
    EXEC("update lsxssp set dj=120 where xsid='XS2' and spid=:s", {{":s", offer}});
    ApplySpecialPrices("XS2");
    QCOMPARE(moneyAt("select dj from lsxssp where xsid='XS2' and spid=:s", {{":s", offer}}),
             yuan("120"));
}

// Gives globals of different kinds a value other than their default, so a reset that skips one of
// them is noticed.
void TestGlobalsjxc::stateResetWithGlobals()
{
    CurWarehouseId = 3;
    PromptText = "x";
    CurCategory = TlbInfo{1, "a", 0};
    TransferMode = true;
    ResetGlobals();
    QCOMPARE(CurWarehouseId, 0);
    QVERIFY(PromptText.isEmpty());
    QVERIFY(!CurCategory);
    QVERIFY(!TransferMode);
}

// The tests create widgets (table, tree and combo box), which need a QApplication, so the main
// function without a GUI would not do here.
QTEST_MAIN(TestGlobalsjxc)
#include "tst_globalsjxc.moc"
