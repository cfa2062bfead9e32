/*
 * Checks the queries and print jobs behind the goods movement window without opening it.
 * GoodsMovementStatement and GoodsStockStatement build statements that StockRows runs, and
 * MovementReprintOf turns one movement row into the print job of its bill. The movement rows are
 * mostly compared as lines of text made by listed(), so one comparison covers number, description,
 * quantities in and out, amount and warehouse. Each test runs on SQLite and PostgreSQL and writes
 * its own rows after opening the shop.
 */
#include "stock/spmxb_queries.h"

#include "platform/db/Statement.h"
#include "shop/Globalsjxc.h"
#include "BillQueryFixture.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace BillQueryFixture;

namespace {

const QString Goods = TestShop::MusicBox;
// tempxsph names a warehouse by this text, while kc refers to it by number.
const QString Main = QStringLiteral("主仓库");
const QString Branch = QStringLiteral("分店仓库");

void addKinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

// The default description is a plain filler, so a listing that puts in a text of its own, as for
// transfers, stands out.
bool journal(const QString &bz, const QString &djh, const QString &kdrq, const QString &spid,
             int sl, double zje, const QString &ck, const QString &ywf = QStringLiteral("说明"))
{
    return TestDb::exec("insert into tempxsph (bz, djh, kdrq, spid, dj, sl, zje, ck, ywf, jbr, czy)"
                        " values (?, ?, ?, ?, 20, ?, ?, ?, ?, '张三', 'admin')",
                        {bz, djh, kdrq, spid, sl, zje, ck, ywf});
}

// One day's bookings of the music box as the bills write them: returns negative, a transfer
// of 5 from the main warehouse to the branch as two rows; rows just outside the day.
bool movements()
{
    // The first and last second of the day are both used: 00:00:00 and 23:59:59 on the 5th must be
    // listed, 23:59:59 on the 4th and 00:00:00 on the 6th must not. Eight rows of the music box
    // lie inside the day; the teddy bear's row tests the goods filter.
    return journal("cj", "CJ20070105001", "2007-01-05 00:00:00", Goods, 10, 200, Main)
           && journal("xs", "XS20070105001", "2007-01-05 09:30:00", Goods, 3, 120, Main)
           && journal("bs", "BS20070105001", "2007-01-05 10:00:00", Goods, 1, 20, Main)
           && journal("by", "BY20070105001", "2007-01-05 10:30:00", Goods, 2, 40, Main)
           && journal("db", "DB20070105001", "2007-01-05 11:00:00", Goods, -5, -100, Main)
           && journal("db", "DB20070105001", "2007-01-05 11:00:00", Goods, 5, 100, Branch)
           && journal("xt", "XT20070105001", "2007-01-05 13:00:00", Goods, -2, -60, Main)
           && journal("ct", "CT20070105001", "2007-01-05 23:59:59", Goods, -1, -25, Main)
           && journal("xs", "XS20070104001", "2007-01-04 23:59:59", Goods, 7, 70, Main)
           && journal("xs", "XS20070106001", "2007-01-06 00:00:00", Goods, 7, 70, Main)
           && journal("xs", "XS20070105009", "2007-01-05 12:00:00", TestShop::TeddyBear, 7, 70,
                      Main);
}

// Each listed row as "number ywf in out amount warehouse", sorted.
QStringList listed(const StockStatement &s)
{
    QStringList out;
    // The amount goes through Currency, so its text does not depend on the type the database
    // driver returns.
    for (const QVariantMap &r : StockRows(s))
        out << QStringList{r.value("djh").toString(), r.value("ywf").toString(),
                           r.value("rksl").toString(), r.value("cksl").toString(),
                           Currency::fromVariant(r.value("zje")).toString(),
                           r.value("ck").toString()}
                   .join(QLatin1Char(' '));
    // Sorting makes the comparison independent of the query's order, which listings() checks
    // separately.
    out.sort();
    return out;
}

QStringList list(MovementKind kind, const QString &warehouse = QString(),
                 const QString &goods = Goods)
{
    return listed(GoodsMovementStatement(goods, Today, Today, warehouse, kind));
}

QString variable(const BillPrintJob &job, const QString &name)
{
    // A missing variable gives "<unset>", so it cannot be taken for one that is present but empty.
    for (const auto &v : job.variables)
        if (v.first == name)
            return v.second;
    return QStringLiteral("<unset>");
}

} // namespace

class TestGoodsMovementSql : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listings_data() { addKinds(); }
    void listings();
    void everyJournalRowIsARow_data() { addKinds(); }
    void everyJournalRowIsARow();
    void stockList_data() { addKinds(); }
    void stockList();
    void reprints_data() { addKinds(); }
    void reprints();
};

// "查询" and each menu item over one day: only its kind, with its signs; the warehouse as the
// journal names it, bound (a quote mark in it is no error).
void TestGoodsMovementSql::listings()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    QVERIFY(movements());

    const QString cj = "CJ20070105001 说明 10 0 200 主仓库";
    const QString xs = "XS20070105001 说明 0 3 120 主仓库";
    const QString bs = "BS20070105001 说明 0 1 20 主仓库";
    const QString by = "BY20070105001 说明 2 0 40 主仓库";
    const QString dbIn = "DB20070105001 仓库调入 5 0 100 分店仓库";
    // A sales return is stored as -2 but brings goods back, so it counts as 2 in; its amount stays
    // negative.
    const QString xt = "XT20070105001 说明 2 0 -60 主仓库";
    // Expected rows must be sorted in the same way as listed() sorts the real ones.
    auto sorted = [](QStringList l) { l.sort(); return l; };

    // The union unsigns the amounts of purchase returns, sales and transfers out.
    QCOMPARE(list(MovementKind::All),
             sorted({cj, xs, bs, by, "DB20070105001 仓库调出 0 5 100 主仓库", dbIn, xt,
                     "CT20070105001 说明 0 1 25 主仓库"}));
    // The amounts can differ from those above: the menu's transfer listing keeps -100 for the
    // outgoing row, where the listing of all kinds shows 100. The purchase return shows 25 in
    // both.
    const struct {
        MovementKind kind;
        QStringList rows;
    } menu[] = {
        {MovementKind::Purchases, {cj}},
        {MovementKind::PurchaseReturns, {"CT20070105001 说明 0 1 25 主仓库"}},
        {MovementKind::Sales, {xs}},
        {MovementKind::SalesReturns, {xt}},
        {MovementKind::Transfers, sorted({"DB20070105001 仓库调出 0 5 -100 主仓库", dbIn})},
        {MovementKind::Losses, {bs}},
        {MovementKind::Overflows, {by}},
    };
    for (const auto &m : menu)
        QCOMPARE(list(m.kind), m.rows);

    // A warehouse keeps its own side of the transfer.
    QCOMPARE(list(MovementKind::Transfers, Main),
             QStringList{"DB20070105001 仓库调出 0 5 -100 主仓库"});
    // The branch took part in one movement that day, the transfer it received.
    QCOMPARE(list(MovementKind::All, Branch), QStringList{dbIn});
    // The day's eight rows less the one received by the branch.
    QCOMPARE(list(MovementKind::All, Main).size(), 7);

    // The doubled quote is SQL's way to write one quote inside a literal; the journal row below
    // binds the name and needs no doubling.
    QVERIFY(TestDb::exec("insert into ckxx (ckmc) values ('O''Neil仓')"));
    QVERIFY(journal("by", "BY20070105002", "2007-01-05 18:00:00", Goods, 4, 8, "O'Neil仓"));
    QCOMPARE(list(MovementKind::All, "O'Neil仓"), QStringList{"BY20070105002 说明 4 0 8 O'Neil仓"});
    // As a bound value this is merely the name of a warehouse that does not exist, so no row
    // matches.
    QCOMPARE(list(MovementKind::All, "x' or '1'='1"), QStringList());

    // Oldest first.
    const auto rows = StockRows(GoodsMovementStatement(Goods, Today, Today, QString(),
                                                       MovementKind::All));
    // Read from StockRows directly, since listed() would sort the order away. The purchase was
    // booked at 00:00:00 and the purchase return at 23:59:59.
    QCOMPARE(rows.first().value("djh").toString(), QStringLiteral("CJ20070105001"));
    QCOMPARE(rows.last().value("djh").toString(), QStringLiteral("CT20070105001"));
}

// Two lines of one bill with equal values stay two rows, in "查询" as in the menu.
void TestGoodsMovementSql::everyJournalRowIsARow()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    // Both rows are equal in every column. A plain UNION would merge them into one and lose 4
    // pieces; the listing must keep both, 4 + 4 = 8.
    for (int i = 0; i < 2; ++i)
        QVERIFY(journal("cj", "CJ20070105002", "2007-01-05 09:00:00", TestShop::TeddyBear, 4,
                        80, Main));
    for (MovementKind k : {MovementKind::All, MovementKind::Purchases}) {
        const auto rows = StockRows(GoodsMovementStatement(TestShop::TeddyBear, Today, Today,
                                                           QString(), k));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).value("rksl").toInt() + rows.at(1).value("rksl").toInt(), 8);
    }
}

void TestGoodsMovementSql::stockList()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    // Removes the stock the shop starts with, so that exactly the two rows below are listed.
    QVERIFY(TestDb::exec("delete from kc where spid=?", {Goods}));
    QVERIFY(TestDb::exec("insert into kc (spid, ck, sl, cbj) values (?, 1, 7, 21.5), (?, 2, 0, 19)",
                         {Goods, Goods}));
    const auto rows = StockRows(GoodsStockStatement(Goods));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).value("ckmc").toString(), Main);
    QCOMPARE(rows.at(0).value("sl").toInt(), 7);
    // The cost is the stored 21.5, not 7 × 21.5 = 150.5.
    QCOMPARE(Currency::fromVariant(rows.at(0).value("cbje")), Currency::fromDouble(21.5));
    QCOMPARE(rows.at(0).value("spmc").toString(), QStringLiteral("音乐盒"));
    QCOMPARE(rows.at(1).value("ckmc").toString(), Branch);
    // A warehouse with nothing left is still listed.
    QCOMPARE(rows.at(1).value("sl").toInt(), 0);
    QCOMPARE(rows.at(1).value("ckxxid").toInt(), TestShop::SecondWarehouse);
}

// The bill behind each kind of row: template, the row's and header's variables, the partner by
// the header's id, the amount sentence, the lines as charged.
void TestGoodsMovementSql::reprints()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    QVERIFY(purchases());
    QVERIFY(sales());
    // The spaces around the remark must be gone in the print; the first case expects the bare
    // text.
    QVERIFY(exec("update jhd set bz='  春节备货 ' where id='CJ20070105001'"));
    // This is the supplier of the purchase return, whose case below expects a blank for both
    // fields.
    QVERIFY(exec("update ghsxx set lxdh=null, lxdz=null where id=2"));
    // A customer of the member's name who owes 500, and the till sale's discounted line.
    QVERIFY(exec("insert into khxx (id, khmc, jm) values (7, '王五', 'WW')"));
    // An unpaid bill of 500 for the namesake: a debt looked up by name instead of id would be
    // mixed up with it.
    QVERIFY(exec("insert into lsxsd (id, kh, ck, xsrq, jbr, czy, yfje, sfje, yhje) values"
                 " ('XS20070101001', 7, 1, '2007-01-01', 1, 'admin', 500, 0, 0)"));
    // Two pieces at 10 make 20; at a rate of 0.9 the customer was charged 18.
    QVERIFY(exec("insert into lsxssp (xsid, spid, dj, sl, zje, dzl, zhje) values"
                 " ('XS20070105002', '0101001', 10, 2, 20, 0.9, 18)"));
    // Read after the namesake's bill is in, and used below in the expected sentence instead of a
    // fixed number.
    const Currency memberDebt = GetCustomerDebt(TestShop::Member);

    const struct {
        const char *djh;
        const char *ywf;
        const char *templ;
        const char *partnerVar;
        const char *partner;
        const char *lxdh;
        const char *yfje;
        const char *bz;
        int lines;
    } cases[] = {
        {"CJ20070105001", "华美礼品厂", "cgjh.rmf", "ghsmc", "华美礼品厂", nullptr,
         "应付:300元，实付:100元。", "春节备货", 1},
        {"CT20070105001", "远东工艺品公司", "cgth.rmf", "ghsmc", "远东工艺品公司", " ",
         "应付:50元，实付:50元。", "", 1},
        {"XS20070104001", "散客", "xsdd.rmf", "khmc", "散客", nullptr,
         "应付:58元，实付:58元。", "", 0},
        {"XS20070105001", "星光商贸", "xsdd.rmf", "khmc", "星光商贸", nullptr,
         "应付:120元，实付:100元，总欠款:20元。", "", 1},
        {"XT20070105001", "星光商贸", "xstd.rmf", "khmc", "星光商贸", nullptr,
         "应付:30元，实付:30元，总欠款:20元。", "", 1},
    };
    // A null lxdh in a case means that telephone and address are not compared. The case with 0
    // lines shows that a bill header without lines still gives a job.
    for (const auto &c : cases) {
        const MovementRow row{c.djh, Today, c.ywf, Main, QStringLiteral("张三"),
                              QStringLiteral("admin")};
        const auto r = MovementReprintOf(row);
        // Checked before r is used, as rows without a printable bill give no value.
        QVERIFY2(r.has_value(), c.djh);
        const BillPrintJob &job = r->job;
        QCOMPARE(job.templateName, QString::fromLatin1(c.templ));
        QCOMPARE(job.missing, MissingTemplateMessage::RelativeName);
        QCOMPARE(job.company, CompanyVariables::None);
        QVERIFY(!job.state.has_value());
        QStringList names;
        for (const auto &v : job.variables)
            names << v.first;
        // Compared as a list, so the order counts as well as the names. Only the partner's
        // variable differs, between supplier and customer bills.
        QCOMPARE(names, QStringList({"ck", "rq", "dh", "yfje", "bz", "jbr", "czy",
                                     c.partnerVar, "lxdh", "lxdz"}));
        QCOMPARE(variable(job, "ck"), Main);
        // The date comes from the row passed in, not from the bill: the sale numbered for the 4th
        // is also passed with Today and prints the 5th.
        QCOMPARE(variable(job, "rq"), QStringLiteral("2007-01-05"));
        QCOMPARE(variable(job, "dh"), QString::fromLatin1(c.djh));
        QCOMPARE(variable(job, "jbr"), QStringLiteral("张三"));
        QCOMPARE(variable(job, "czy"), QStringLiteral("admin"));
        // The total debt is printed for the named customer, but neither for suppliers nor for the
        // walk-in sale.
        QCOMPARE(variable(job, "yfje"), QString::fromUtf8(c.yfje));
        QCOMPARE(variable(job, "bz"), QString::fromUtf8(c.bz));
        QCOMPARE(variable(job, c.partnerVar), QString::fromUtf8(c.partner));
        // A partner's missing telephone and address print a blank.
        if (c.lxdh) {
            QCOMPARE(variable(job, "lxdh"), QString::fromUtf8(c.lxdh));
            QCOMPARE(variable(job, "lxdz"), QString::fromUtf8(c.lxdh));
        }
        // The job merely points to the lines; their owner is r, so r must live as long as the job
        // is used.
        QVERIFY(job.lines && job.lines == r->lines.get());
        QCOMPARE(job.lines->rowCount(), c.lines);
    }

    // The member's till sale: its own customer id, never the debt of a customer of that name;
    // the discounted line prints what was charged.
    const auto till = MovementReprintOf(
        {"XS20070105002", Today, "王五", Main, QString(), QStringLiteral("admin")});
    // Both are checked before the id is read: the row must give a result, and that result must be
    // marked as a sale.
    QVERIFY(till && till->sale);
    QCOMPARE(till->customerId, TestShop::Member);
    QCOMPARE(variable(till->job, "yfje"), QString(QStringLiteral("应付:35元，实付:35元，总欠款:")
                                                       + memberDebt.toString()
                                                       + QStringLiteral("元。")));
    QCOMPARE(till->job.lines->rowCount(), 1);
    // The charged 18 and not the 20 before the discount.
    QCOMPARE(Currency::fromVariant(till->job.lines->value(0, "zje")), Currency(18));

    // A header gone: printed with its values empty.
    QVERIFY(exec("delete from thd"));
    const auto orphan = MovementReprintOf({"CT20070105001", Today, "x", Main, {}, {}});
    QVERIFY(orphan);
    QCOMPARE(variable(orphan->job, "yfje"), QStringLiteral("应付:0元，实付:0元。"));
    QCOMPARE(variable(orphan->job, "ghsmc"), QString());

    // Losses, overflows, transfers and opening stock print nothing; the marks are read in
    // their order and with their case.
    for (const char *n : {"BS20070105001", "BY20070105001", "DB20070105001", "qcjz", "cj01"})
        QVERIFY2(!MovementReprintOf({n, Today, "x", Main, {}, {}}), n);
}

// No widgets are used here, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(TestGoodsMovementSql)
#include "tst_spmxbsql.moc"
