// Opening a library on the generated shop (20,000 goods, 1,000,000 sales lines) whose operation
// log holds 200,000 rows: the look taken before every open (CheckLibraryFile) and the whole
// checked open (OpenLibraryFile), each beside the connection's own open, which is what an open
// cost before the look.
// Run from the build folder: bench/bench_libraryopen
#include "core/LibraryFiles.h"
#include "platform/db/Connection.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>

#include "BenchCompare.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace {

// The shop is filled once, when shop() is first called, and the constructor leaves the shared
// connection closed. Only the path in `file` is kept, so every timed open starts from a closed
// library.
struct Shop {
    TestEnv env;
    QString file;

    Shop()
    {
        const QString e = TestShop::openLibrary(env, Db::shared(), TestShop::BenchShop);
        if (!e.isEmpty())
            qFatal("%s", qPrintable(e));
        file = Db::shared().target().file;
        // The 200,000 inserts share one prepared statement and one transaction. Without the begin
        // and commit, SQLite would commit each row by itself and the setup would take far longer.
        QSqlQuery q(Db::sharedDb());
        q.exec(QStringLiteral("begin"));
        q.prepare(QStringLiteral("insert into usys_log (应用名称, 类型, 用户, 日期, 时间) "
                                 "values ('商品销售', '进入', 'admin', '2024-01-01', '10:00:00')"));
        for (int i = 0; i < 200000; ++i)
            q.exec();
        QSqlQuery(Db::sharedDb()).exec(QStringLiteral("commit"));
        Db::shared().close();
    }
};

Shop &shop()
{
    static Shop &s = benchFixture<Shop>();
    return s;
}

// The clock covers work() alone: the close after it costs nothing in the result and makes the next
// pass start closed again. The elapsed nanoseconds become seconds, so 2,500,000 ns is reported as
// 0.0025. The time counts only for benchmarks registered with UseManualTime.
void timed(benchmark::State &state, const std::function<void()> &work)
{
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        work();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        Db::shared().close();
    }
}

void BM_ConnectionOpen(benchmark::State &state)
{
    const QString file = shop().file;
    timed(state, [&] { Db::shared().open(Db::Target::library(file)); });
}

void BM_CheckLibraryFile(benchmark::State &state)
{
    const QString file = shop().file;
    timed(state, [&] {
        // A check that gave up early would look fast, so any state but Sound marks the run as an
        // error.
        if (CheckLibraryFile(file).state != LibraryFileState::Sound)
            state.SkipWithError("the shop is not sound");
    });
}

void BM_OpenLibraryFile(benchmark::State &state)
{
    const QString file = shop().file;
    timed(state, [&] {
        if (OpenLibraryFile(file) != LibraryOpen::Opened)
            state.SkipWithError("the shop did not open");
    });
}

} // namespace

BENCHMARK(BM_ConnectionOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_CheckLibraryFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_OpenLibraryFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Filling the shop here keeps that long work ahead of the first benchmark.
    shop();
    benchmark::RunSpecifiedBenchmarks();
    benchTearDown();
    benchmark::Shutdown();
    return 0;
}
