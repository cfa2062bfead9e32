// The goods movement detail on the generated shop (20,000 goods, a million sales lines, 100,000
// purchase lines): "查询" of one goods item over the year, read whole with its footers, and the
// item's stock per warehouse, each beside plain SQLite running the same statement on the same
// file. Before the figures it prints SQLite's plan for the listing, which should search the
// journal by its (spid, kdrq) index.
// Run from the build folder: bench/bench_spmxb (a Release build gives the true ratios).
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "shop/BillWidgets.h"
#include "stock/spmxb_queries.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include "BenchCompare.h"

#include <QApplication>
#include <QSqlQuery>

#include <cstdio>

namespace {

struct Shop {
    TestEnv env;
    sqlite3 *plain = nullptr;
    QString goods;   // the item with the most journal rows

    Shop()
    {
        const QString e = TestShop::openLibrary(env, Db::shared(), TestShop::BenchShop);
        if (!e.isEmpty())
            qFatal("%s", qPrintable(e));
        const QString file = Db::shared().target().file;
        sqlite3_open_v2(file.toUtf8().constData(), &plain, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(plain, 5000);
        Clock::set(QDateTime(QDate(2026, 6, 10), QTime(10, 0)));
        QSqlQuery q = Db::run(Db::shared(), QStringLiteral(
            "select spid from tempxsph group by spid order by count(*) desc limit 1"));
        if (q.next())
            goods = q.value(0).toString();
    }
    ~Shop() { sqlite3_close(plain); }
};

Shop &shop()
{
    static Shop &s = benchFixture<Shop>();
    return s;
}

// The same statement through plain SQLite: prepared, its named values bound, every row read.
int plainRows(sqlite3 *db, const QString &sql, const QVariantMap &params, bool explain = false)
{
    sqlite3_stmt *st = nullptr;
    const QByteArray text = ((explain ? QStringLiteral("explain query plan ") : QString()) + sql)
                                .toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), -1, &st, nullptr) != SQLITE_OK)
        qFatal("%s", sqlite3_errmsg(db));
    for (auto it = params.begin(); it != params.end(); ++it) {
        const int i = sqlite3_bind_parameter_index(st, (":" + it.key()).toUtf8().constData());
        if (i == 0)
            continue;
        const QByteArray v = it.value().toString().toUtf8();
        sqlite3_bind_text(st, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        if (explain)
            std::printf("  %s\n", reinterpret_cast<const char *>(sqlite3_column_text(st, 3)));
        else
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
    }
    sqlite3_finalize(st);
    return rows;
}

void run(benchmark::State &state, const StockStatement &s, const QStringList &sums)
{
    Shop &shop_ = shop();
    DataSet set;
    compare(
        state,
        [&] {
            OpenDataSet(&set, s.sql, s.params);
            set.fetchAll();
            for (const QString &f : sums)
                benchmark::DoNotOptimize(set.aggregate(set.fieldIndex(f), FooterKind::Sum));
        },
        [&] { plainRows(shop_.plain, s.sql, s.params); });
    state.counters["rows"] = set.recordCount();
}

StockStatement yearOfMovements(const QString &warehouse = QString())
{
    return GoodsMovementStatement(shop().goods, QDate(2025, 1, 1), QDate(2025, 12, 31),
                                  warehouse, MovementKind::All);
}

void BM_MovementsOfAYear(benchmark::State &state)
{
    run(state, yearOfMovements(), {"rksl", "cksl"});
}
BENCHMARK(BM_MovementsOfAYear)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_MovementsOfAYearOneWarehouse(benchmark::State &state)
{
    run(state, yearOfMovements(QStringLiteral("主仓库")), {"rksl", "cksl"});
}
BENCHMARK(BM_MovementsOfAYearOneWarehouse)->Unit(benchmark::kMillisecond)->Iterations(50);

// Plain SQLite alone, so that the table shows its CPU time beside ours.
void BM_MovementsOfAYearPlainSqlite(benchmark::State &state)
{
    const StockStatement s = yearOfMovements();
    for (auto _ : state)
        plainRows(shop().plain, s.sql, s.params);
}
BENCHMARK(BM_MovementsOfAYearPlainSqlite)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_StockPerWarehouse(benchmark::State &state)
{
    run(state, GoodsStockStatement(shop().goods), {"sl"});
}
BENCHMARK(BM_StockPerWarehouse)->Unit(benchmark::kMillisecond)->Iterations(200);

void printPlan()
{
    const StockStatement s = yearOfMovements();
    std::printf("Goods %s, %d journal rows in the year. Plan of the listing:\n",
                qPrintable(shop().goods), plainRows(shop().plain, s.sql, s.params));
    plainRows(shop().plain, s.sql, s.params, true);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    printPlan();
    benchmark::RunSpecifiedBenchmarks();
    benchTearDown();
    return 0;
}
