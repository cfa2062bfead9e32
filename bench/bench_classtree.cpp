// A three-level value hierarchy with counts over a generated application table of 100,000
// records, beside plain SQLite making the same counts through its C interface, in CPU time on
// both sides. Run from the build folder: bench/bench_classtree
#include "core/ClassTree.h"
#include "core/Globals.h"
#include "core/SystemTables.h"
#include "platform/db/Connection.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "BenchCompare.h"

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// main builds one library in a temporary directory, and both benchmarks read it through the same
// shared connection. Each leaves its average milliseconds per iteration in a global, and main
// divides the two once the runs are over.
constexpr int Records = 100000;
double g_treeMs = 0;
double g_plainMs = 0;

bool makeLibrary(const QString &file)
{
    if (!Db::shared().open(Db::Target::library(file, true)))
        return false;
    CreateSystemTables();
    QSqlQuery q(Db::sharedDb());
    if (!q.exec("create table 档案 (id integer primary key, 类别 varchar(10), 部门 varchar(20), "
                "职称 varchar(10), 入职 datetime)"))
        return false;
    // One transaction around all the inserts avoids a commit for every record.
    Db::sharedDb().transaction();
    q.prepare("insert into 档案 (类别, 部门, 职称, 入职) values (?, ?, ?, ?)");
    // The three values repeat together every 600 records, the least common multiple of 8, 25 and
    // 12. That gives 8 values on the first level, 200 pairs on the second and 600 triples on the
    // third. Record 30 gets 类别6, 部门10, 职称6 and 2005-07-01.
    for (int i = 0; i < Records; ++i) {
        q.addBindValue(QStringLiteral("类别%1").arg(i % 8));
        q.addBindValue(QStringLiteral("部门%1").arg((i * 7) % 25));
        q.addBindValue(QStringLiteral("职称%1").arg((i * 13) % 12));
        q.addBindValue(QStringLiteral("2005-%1-01").arg(i % 12 + 1, 2, 10, QLatin1Char('0')));
        if (!q.exec())
            return false;
    }
    return Db::sharedDb().commit();
}

void BM_ClassTreeWithCounts(benchmark::State &state)
{
    CurAppTitle = QStringLiteral("档案");
    ShowNodeCounts = true;
    int nodes = 0;
    const qint64 start = benchCpuNs();
    for (auto _ : state) {
        const ClassNode root = ClassTreeNodes("档案", "类别", "部门", "职称");
        nodes = int(root.children.size());
        benchmark::DoNotOptimize(nodes);
    }
    // The library may call this function several times with growing iteration counts; each run
    // overwrites the value, so the last one remains.
    g_treeMs = double(benchCpuNs() - start) / 1e6 / double(state.iterations());
    state.counters["level1"] = nodes;
}
BENCHMARK(BM_ClassTreeWithCounts)->Unit(benchmark::kMillisecond);

void BM_PlainSqliteCounts(benchmark::State &state)
{
    sqlite3 *db = Db::shared().sqliteHandle();
    // One grouping for each level of the tree, returning 8, 200 and 600 rows.
    const char *const statements[] = {
        "select 类别, count(*) from 档案 group by 类别 order by 类别",
        "select 类别, 部门, count(*) from 档案 group by 类别, 部门 order by 类别, 部门",
        "select 类别, 部门, 职称, count(*) from 档案 group by 类别, 部门, 职称 "
        "order by 类别, 部门, 职称",
    };
    const qint64 start = benchCpuNs();
    for (auto _ : state) {
        long long rows = 0;
        for (const char *sql : statements) {
            sqlite3_stmt *stmt = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
                state.SkipWithError(sqlite3_errmsg(db));
                // Leaving here skips the assignment of g_plainMs below.
                return;
            }
            // The count is the last column whatever the number of grouping fields. Each statement
            // adds up to 100,000, so an iteration ends at 300,000.
            while (sqlite3_step(stmt) == SQLITE_ROW)
                rows += sqlite3_column_int64(stmt, sqlite3_column_count(stmt) - 1);
            sqlite3_finalize(stmt);
        }
        benchmark::DoNotOptimize(rows);
    }
    g_plainMs = double(benchCpuNs() - start) / 1e6 / double(state.iterations());
}
BENCHMARK(BM_PlainSqliteCounts)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("TIQ2000_HOME", dir.path().toUtf8());
    if (!makeLibrary(dir.filePath(QStringLiteral("bench.tiq")))) {
        std::fprintf(stderr, "cannot make the library\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Stays 0 when the plain benchmark was filtered out or failed, and then no ratio is printed.
    if (g_plainMs > 0)
        std::printf("class tree / plain SQLite: %.2f\n", g_treeMs / g_plainMs);
    // Closes the library before dir goes out of scope and removes the directory it lies in.
    Db::closeAll();
    return 0;
}
