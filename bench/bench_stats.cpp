// The shop's statistics on the generated shop (20,000 goods, a million sales lines): the goods
// ranking and the sales statistics of one month through their windows' query (with the footers), and the business analysis
// of one month for all warehouses and for one, each beside hand-written SQL on plain SQLite
// giving the same figures from the same file. Before the figures it prints SQLite's plans for
// the ranking and the statistics, which should search the journal by its kind and date.
// Run from the build folder: bench/bench_stats (a Release build gives the true ratios).
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "shop/BillWidgets.h"
#include "stock/ShopStats.h"
#include "stock/spxsph.h"
#include "stock/spxstj.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include "BenchCompare.h"

#include <QApplication>
#include <QDateEdit>

#include <cstdio>

namespace {

// Both days belong to the period. The windows, the analysis and the plain statements take it from
// here, so the two sides measure the same month.
const QDate From(2025, 5, 1);
const QDate To(2025, 5, 31);

// Opens the generated library twice: through the program's shared connection, and as a bare SQLite
// handle on the same file. The destructor's body closes that handle before the members are
// destroyed, so env still exists at that point.
struct Shop {
    TestEnv env;
    sqlite3 *plain = nullptr;

    Shop()
    {
        const QString e = TestShop::openLibrary(env, Db::shared(), TestShop::BenchShop);
        if (!e.isEmpty())
            qFatal("%s", qPrintable(e));
        // The path is known only after openLibrary has set the shared connection's target, so this
        // has to follow it.
        const QString file = Db::shared().target().file;
        sqlite3_open_v2(file.toUtf8().constData(), &plain, SQLITE_OPEN_READWRITE, nullptr);
        // A lock held through the other connection is waited for up to 5 seconds, where SQLite
        // would otherwise report busy at once.
        sqlite3_busy_timeout(plain, 5000);
    }
    ~Shop() { sqlite3_close(plain); }
};

Shop &shop()
{
    // The first call builds the fixture; later calls answer the same object, so the library is
    // opened once for the plans and the benchmarks.
    static Shop &s = benchFixture<Shop>();
    return s;
}

// Prepares the statement, binds the period (?1, ?2) and the warehouse (?3), steps every row
// through the callback (or prints the plan).
void plainRun(const char *sql, int warehouse, const std::function<void(sqlite3_stmt *)> &row,
              bool explain = false)
{
    sqlite3 *db = shop().plain;
    sqlite3_stmt *st = nullptr;
    const QByteArray text = QByteArray(explain ? "explain query plan " : "") + sql;
    if (sqlite3_prepare_v2(db, text.constData(), -1, &st, nullptr) != SQLITE_OK)
        qFatal("%s", sqlite3_errmsg(db));
    const QByteArray from = Db::day(From).toUtf8();
    // Against a text column the comparison is by characters: a row of the last day with a time,
    // such as 2025-05-31 10:00:00, sorts after the bare day and would be lost. The time appended
    // here keeps it inside.
    const QByteArray to = (Db::day(To) + QStringLiteral(" 23:59:59")).toUtf8();
    // SQLite answers the highest parameter number, which tells the forms of statement apart: the
    // stock total over all warehouses has 0 and gets nothing bound, a period statement has 2, and
    // one with ck=?3 has 3.
    if (sqlite3_bind_parameter_count(st) >= 2) {
        sqlite3_bind_text(st, 1, from.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, to.constData(), -1, SQLITE_TRANSIENT);
    }
    if (sqlite3_bind_parameter_count(st) >= 3)
        sqlite3_bind_int(st, 3, warehouse);
    while (sqlite3_step(st) == SQLITE_ROW) {
        // Column 3 of a query plan row is its readable text. In this mode the callback is not
        // called.
        if (explain)
            std::printf("  %s\n", reinterpret_cast<const char *>(sqlite3_column_text(st, 3)));
        else
            row(st);
    }
    sqlite3_finalize(st);
}

void readAll(sqlite3_stmt *st) { plainSqliteReadRow(st); }

// The window's work for the period: its query button (the statement opened into its data set,
// the footers over every row).
template <typename W>
void queryWindow(W &w)
{
    // A template because it needs only these member names, which both windows have. The dates go
    // in before the click so that each query is for the period.
    w.DateTimePicker1->setDate(From);
    w.DateTimePicker2->setDate(To);
    w.btnQueryClick();
}

// One row per goods item. The benchmark reads columns 5 to 8 by position (quantity, sales, profit,
// stock), so a change to the select list must be carried over there. The stock is null for goods
// without any row in kc, since a sum over no rows is null.
const char *const PlainRanking =
    "select t.spid, s.spmc, s.dw, s.ggxh, s.ys, sum(t.sl), sum(t.zje), sum(t.lr),"
    " (select sum(k.sl) from kc k where k.spid=t.spid) as stock"
    " from tempxsph t join spxx s on s.id=t.spid"
    " where t.bz in ('xs','xt') and t.kdrq>=?1 and t.kdrq<=?2 group by t.spid";

void BM_RankingMonth(benchmark::State &state)
{
    Shop &s = shop();
    (void)s;
    Tfrmspxsph w;
    int plainRows = 0;
    compare(
        state, [&] { queryWindow(w); },
        [&] {
            // compare runs this callback again and again. Without the reset the count would add up
            // over the turns and no longer match the window's record count.
            plainRows = 0;
            double qty = 0, sales = 0, profit = 0, stock = 0, price = 0, margin = 0;
            plainRun(PlainRanking, 0, [&](sqlite3_stmt *st) {
                // Goods without a stock figure are left out of the totals and the count, so that
                // the rows left can be checked against the window's.
                if (sqlite3_column_type(st, 8) == SQLITE_NULL)
                    return;
                readAll(st);
                const double q = sqlite3_column_double(st, 5);
                const double x = sqlite3_column_double(st, 6);
                const double l = sqlite3_column_double(st, 7);
                qty += q;
                sales += x;
                profit += l;
                stock += sqlite3_column_double(st, 8);
                // Price and margin are added up row by row, not worked out from the totals: 100
                // for 10 pieces and 60 for 2 give 10 + 30 = 40, not 160 / 12. A quantity or sales
                // sum of zero adds 0 instead of dividing by it.
                price += q == 0 ? 0 : x / q;
                margin += x == 0 ? 0 : l / x * 100;
                ++plainRows;
            });
            benchmark::DoNotOptimize(qty + sales + profit + stock + price + margin);
        });
    state.counters["rows"] = w.ADOQuery1->recordCount();
    // The window still holds its last query's rows here. The test for zero catches an empty month,
    // where both sides would agree without having measured anything.
    if (w.ADOQuery1->recordCount() != plainRows || plainRows == 0)
        state.SkipWithError("the two sides gave different rows");
}
BENCHMARK(BM_RankingMonth)->Unit(benchmark::kMillisecond)->Iterations(5);

// One row per journal line, with no grouping. The benchmark reads columns 8, 9 and 10 by position:
// quantity, amount and profit.
const char *const PlainStats =
    "select s.ggxh, s.ys, t.djh, t.kdrq, t.spid, t.spmc, t.dw, t.dj, t.sl, t.zje, t.lr, t.jbr,"
    " t.ck from tempxsph t join spxx s on s.id=t.spid"
    " where t.bz in ('xs','xt') and t.kdrq>=?1 and t.kdrq<=?2";

void BM_StatisticsMonth(benchmark::State &state)
{
    // The library is already open, because main calls shop() before any benchmark runs.
    Tfrmspxstj w;
    int plainRows = 0;
    compare(
        state, [&] { queryWindow(w); },
        [&] {
            plainRows = 0;
            double qty = 0, amount = 0, margin = 0;
            plainRun(PlainStats, 0, [&](sqlite3_stmt *st) {
                readAll(st);
                const double zje = sqlite3_column_double(st, 9);
                const double lr = sqlite3_column_double(st, 10);
                qty += sqlite3_column_double(st, 8);
                amount += zje;
                // The margin in percent is summed per line: a profit of 20 on 80 adds 25, and an
                // amount of zero adds 0.
                margin += zje == 0 ? 0 : lr / zje * 100;
                ++plainRows;
            });
            benchmark::DoNotOptimize(qty + amount + margin);
        });
    state.counters["rows"] = w.ADOQuery1->recordCount();
    if (w.ADOQuery1->recordCount() != plainRows || plainRows == 0)
        state.SkipWithError("the two sides gave different rows");
}
BENCHMARK(BM_StatisticsMonth)->Unit(benchmark::kMillisecond)->Iterations(5);

// The analysis by hand: one statement per table, the warehouse's condition only when asked.
void plainAnalysis(int warehouse)
{
    // The detail tables are narrowed through the ids of their bills, which carry the date and the
    // warehouse. The last statement has no period: it totals the stock as it stands.
    const char *const all[] = {
        "select count(*), sum(yfje), sum(sfje) from jhd where jhrq>=?1 and jhrq<=?2",
        "select sum(sl) from jhsp where jhid in (select id from jhd where jhrq>=?1 and jhrq<=?2)",
        "select count(*), sum(yfje), sum(sfje) from thd where thrq>=?1 and thrq<=?2",
        "select sum(sl) from thsp where thid in (select id from thd where thrq>=?1 and thrq<=?2)",
        "select count(*), sum(yfje), sum(sfje) from lsxsd where xsrq>=?1 and xsrq<=?2",
        "select sum(sl) from lsxssp where xsid in"
        " (select id from lsxsd where xsrq>=?1 and xsrq<=?2)",
        "select count(*), sum(yfje), sum(sfje) from xsthd where xsrq>=?1 and xsrq<=?2",
        "select sum(sl) from xsthsp where xsid in"
        " (select id from xsthd where xsrq>=?1 and xsrq<=?2)",
        "select count(*) from bsd where bsrq>=?1 and bsrq<=?2",
        "select sum(sl), sum(zje) from bssp where bsid in"
        " (select id from bsd where bsrq>=?1 and bsrq<=?2)",
        "select count(*) from byd where byrq>=?1 and byrq<=?2",
        "select sum(sl), sum(zje) from bysp where byid in"
        " (select id from byd where byrq>=?1 and byrq<=?2)",
        "select sum(sl), sum(sl*cbj) from kc",
    };
    // In the last statement the conditions on ?1 and ?2 hold for every row, since plainRun binds
    // text to both; only ck=?3 narrows it.
    const char *const one[] = {
        "select count(*), sum(yfje), sum(sfje) from jhd where jhrq>=?1 and jhrq<=?2 and ck=?3",
        "select sum(sl) from jhsp where jhid in"
        " (select id from jhd where jhrq>=?1 and jhrq<=?2 and ck=?3)",
        "select count(*), sum(yfje), sum(sfje) from thd where thrq>=?1 and thrq<=?2 and ck=?3",
        "select sum(sl) from thsp where thid in"
        " (select id from thd where thrq>=?1 and thrq<=?2 and ck=?3)",
        "select count(*), sum(yfje), sum(sfje) from lsxsd where xsrq>=?1 and xsrq<=?2 and ck=?3",
        "select sum(sl) from lsxssp where xsid in"
        " (select id from lsxsd where xsrq>=?1 and xsrq<=?2 and ck=?3)",
        "select count(*), sum(yfje), sum(sfje) from xsthd where xsrq>=?1 and xsrq<=?2 and ck=?3",
        "select sum(sl) from xsthsp where xsid in"
        " (select id from xsthd where xsrq>=?1 and xsrq<=?2 and ck=?3)",
        "select count(*) from bsd where bsrq>=?1 and bsrq<=?2 and ck=?3",
        "select sum(sl), sum(zje) from bssp where bsid in"
        " (select id from bsd where bsrq>=?1 and bsrq<=?2 and ck=?3)",
        "select count(*) from byd where byrq>=?1 and byrq<=?2 and ck=?3",
        "select sum(sl), sum(zje) from bysp where byid in"
        " (select id from byd where byrq>=?1 and byrq<=?2 and ck=?3)",
        "select sum(sl), sum(sl*cbj) from kc where ?1 is not null and ?2 is not null and ck=?3",
    };
    // Warehouse 0 means all of them. Both arrays must keep the same number of statements: with
    // different sizes the choice would decay to a pointer, and the loop would not compile.
    for (const char *sql : warehouse ? one : all)
        plainRun(sql, warehouse, readAll);
}

void analysis(benchmark::State &state, int warehouse)
{
    BusinessFigures f;
    compare(
        state, [&] { RunBusinessAnalysis(From, To, warehouse, &f); },
        [&] { plainAnalysis(warehouse); });
    state.counters["sales_bills"] = double(f.salesBills);
    state.counters["sales_qty"] = double(f.salesQty);
    // Plain's own count of the period's sales bills must be ours.
    qint64 plainBills = -1;
    // Runs after compare, so this check is outside the measured work. The start value of -1 fails
    // the test below if no row was read.
    plainRun(warehouse ? "select count(*) from lsxsd where xsrq>=?1 and xsrq<=?2 and ck=?3"
                       : "select count(*) from lsxsd where xsrq>=?1 and xsrq<=?2",
             warehouse, [&](sqlite3_stmt *st) { plainBills = sqlite3_column_int64(st, 0); });
    if (plainBills != qint64(f.salesBills) || plainBills <= 0)
        state.SkipWithError("the two sides counted different sales bills");
}

void BM_AnalysisMonth(benchmark::State &state)
{
    shop();
    analysis(state, 0);
}
BENCHMARK(BM_AnalysisMonth)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_AnalysisMonthWarehouse(benchmark::State &state)
{
    shop();
    analysis(state, TestShop::SecondWarehouse);
}
BENCHMARK(BM_AnalysisMonthWarehouse)->Unit(benchmark::kMillisecond)->Iterations(10);

void printPlans()
{
    QVariantMap params;
    std::printf("Plan of the month's ranking:\n");
    // The program's statement names its parameters :pf and :pt, while plainRun binds by number, so
    // the names are rewritten. The values put into params are not used here, and readAll only
    // fills the argument, as a plan's rows are printed.
    const QString ranking = GoodsSalesRankingSql(From, To, QString(), &params);
    plainRun(ranking.toUtf8().replace(":pf", "?1").replace(":pt", "?2").constData(), 0, readAll,
             true);
    std::printf("Plan of the hand-written ranking:\n");
    plainRun(PlainRanking, 0, readAll, true);
    std::printf("Plan of the month's statistics:\n");
    const QString stats = GoodsSalesStatsSql(From, To, QString(), &params);
    plainRun(stats.toUtf8().replace(":pf", "?1").replace(":pt", "?2").constData(), 0, readAll,
             true);
    // Output to a file or pipe is buffered; flushing keeps the plans even if a later qFatal ends
    // the process.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Opens the library before the plans and the windows need it.
    shop();
    printPlans();
    benchmark::RunSpecifiedBenchmarks();
    // The fixtures are torn down while the QApplication still exists.
    benchTearDown();
    return 0;
}
