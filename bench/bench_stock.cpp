// The current-stock lists and the price list on the generated shop (20,000 goods, a million
// sales lines with purchases and returns): stock per goods item with its footers, the movements
// of one month, and the goods list of the price window opened, searched and filtered by a
// category, each beside the same work by plain SQLite on the same file. Run from the build
// folder: bench/bench_stock (a Release build gives the true ratios).
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/text/Clock.h"
#include "pos/spjg_prices.h"
#include "shop/BillWidgets.h"
#include "shop/Globalsjxc.h"
#include "stock/dqkc_queries.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include "BenchCompare.h"

#include <QApplication>

namespace {

struct Shop {
    TestEnv env;
    sqlite3 *plain = nullptr;

    Shop()
    {
        const QString e = TestShop::openLibrary(env, Db::shared(), TestShop::BenchShop);
        if (!e.isEmpty())
            qFatal("%s", qPrintable(e));
        const QString file = Db::shared().target().file;
        sqlite3_open_v2(file.toUtf8().constData(), &plain, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(plain, 5000);
        sqlite3_exec(plain, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(plain, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        Clock::set(QDateTime(QDate(2026, 6, 10), QTime(10, 0)));
    }
    ~Shop() { sqlite3_close(plain); }
};

Shop &shop()
{
    static Shop &s = benchFixture<Shop>();
    return s;
}

// Opens the set with the statement, reads every row and the footers as the grid does.
void openWithFooters(DataSet &set, const StockStatement &s, const QStringList &sums)
{
    OpenDataSet(&set, s.sql, s.params);
    set.fetchAll();
    for (const QString &f : sums)
        benchmark::DoNotOptimize(set.aggregate(set.fieldIndex(f), FooterKind::Sum));
}

void BM_CurrentStock(benchmark::State &state)
{
    Shop &s = shop();
    DataSet set;
    compare(
        state,
        [&] {
            openWithFooters(set, CurrentStockStatement(0, QString()),
                            {"newsl", "newxssl", "cbzj", "kczj", "newcbj", "sj"});
        },
        [&] {
            plainSqliteRows(s.plain,
                            "select a.*, b.newsl, b.newcbj, b.newxssl, b.cbzj, b.sl1*a.sj"
                            " from spxx a join (select spid, sum(sl) as newsl,"
                            " sum(cbj*sl)/sum(sl) as newcbj, sum(xssl) as newxssl,"
                            " sum(cbj*sl) as cbzj, sum(sl) as sl1 from kc where sl>0"
                            " group by spid) b on a.id=b.spid");
        });
}
BENCHMARK(BM_CurrentStock)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_MovementsOfAMonth(benchmark::State &state)
{
    Shop &s = shop();
    DataSet set;
    int plainRows = 0;
    compare(
        state,
        [&] {
            openWithFooters(set,
                            MovementSummaryStatement(QDate(2025, 5, 1), QDate(2025, 5, 31),
                                                     QString()),
                            {"sl1", "sl2", "sl3", "sl4", "sum1", "sum2"});
        },
        [&] {
            plainRows = plainSqliteRows(
                s.plain,
                "select t.spid, max(t.spmc),"
                " sum(case when bz='cj' then sl else 0 end),"
                " sum(case when bz='xs' then sl else 0 end),"
                " abs(sum(case when bz='ct' then sl else 0 end)),"
                " abs(sum(case when bz='xt' then sl else 0 end))"
                " from tempxsph t where kdrq>='2025-05-01'"
                " and kdrq<='2025-05-31 23:59:59' group by t.spid");
        });
    state.counters["rows"] = plainRows;
    if (set.recordCount() != plainRows || plainRows == 0)
        state.SkipWithError("the two sides read different goods");
}
BENCHMARK(BM_MovementsOfAMonth)->Unit(benchmark::kMillisecond)->Iterations(10);

// The price window's goods list opened on its 40th row, beside plain SQLite reading the same
// first page the record set reads (its rows in their types), in turns.
void BM_PriceList(benchmark::State &state)
{
    Shop &s = shop();
    DataSet set;
    compareInTurns(
        state,
        [&] {
            return benchCpuNsOf([&] {
                QVariantMap params;
                OpenDataSet(&set, PriceListSql(QString(), &params), params);
                set.setRecNo(40);
            });
        },
        [&] {
            return benchCpuNsOf([&] {
                const auto page = plainSqlitePage(s.plain, "select * from spxx");
                benchmark::DoNotOptimize(page.at(39).size());
            });
        });
    if (set.fetchedRows() != PlainFirstPageRows)
        state.SkipWithError("ours read another first page");
}
BENCHMARK(BM_PriceList)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_PriceSearch(benchmark::State &state)
{
    Shop &s = shop();
    DataSet set;
    compare(
        state,
        [&] {
            QVariantMap params;
            OpenDataSet(&set, PriceListSql(QStringLiteral("G0123"), &params), params);
            set.fetchAll();
        },
        [&] {
            plainSqliteRows(s.plain, "select * from spxx where lower(id) like '%g0123%'"
                                     " or lower(spmc) like '%g0123%' or lower(jm) like '%g0123%'");
        });
}
BENCHMARK(BM_PriceSearch)->Unit(benchmark::kMillisecond)->Iterations(20);

// The goods list filtered by a category (a subtree) on its 40th row, beside plain SQLite reading
// the first page of the category's goods in their types, in turns.
void BM_PriceCategory(benchmark::State &state)
{
    Shop &s = shop();
    DataSet set;
    const QString filter = BuildCategoryFilter(TestShop::GiftCategory);
    const QByteArray plainSql = "select * from spxx where " + filter.toUtf8();
    int plainRows = 0;
    compareInTurns(
        state,
        [&] {
            return benchCpuNsOf([&] {
                OpenDataSet(&set, QStringLiteral("select * from spxx"));
                set.setFilter(filter);
                set.setFiltered(true);
                set.setRecNo(40);
            });
        },
        [&] {
            return benchCpuNsOf([&] {
                const auto page = plainSqlitePage(s.plain, plainSql);
                plainRows = int(page.size());
                benchmark::DoNotOptimize(page.at(39).size());
            });
        });
    if (set.fetchedRows() != plainRows || set.recNo() != 40)
        state.SkipWithError("the two sides read different first pages");
}
BENCHMARK(BM_PriceCategory)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchTearDown();
    benchmark::Shutdown();
    return 0;
}
