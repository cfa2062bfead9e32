// The initialisation's deletes on the generated shop (20,000 goods, a million sales lines with
// purchases, returns and payments): business data only, and everything, each in one
// transaction, beside the same statements run by plain SQLite on a copy of the same file. Every
// run starts from a fresh copy, made outside the measured time. Run from the build folder:
// bench/bench_init (a Release build gives the true ratios). Reports CPU time.
#include "platform/db/Connection.h"
#include "shop/Init.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include "BenchCompare.h"

#include <QApplication>
#include <QFile>

#include <ctime>

namespace {

// Adds seconds and nanoseconds as milliseconds: 2 s and 500,000,000 ns give 2500. The clock counts
// the CPU time of the whole process, all threads together, so waiting for the disk does not show
// in it.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Shop {
    TestEnv env;
    QString original;
    QString work;

    Shop()
    {
        const QString e = TestShop::openLibrary(env, Db::shared(), TestShop::BenchShop);
        if (!e.isEmpty())
            qFatal("%s", qPrintable(e));
        work = Db::shared().target().file;
        // Closed before the copy is taken, because only the main file is copied and rows still in
        // a -wal file would be missing from it.
        Db::shared().close();
        original = work + QStringLiteral(".orig");
        QFile::copy(work, original);
    }

    // Leaves the shared connection closed, so the caller must open it again. The old files go
    // first because QFile::copy refuses to overwrite, and a leftover -wal or -shm would not belong
    // to the new file.
    void freshCopy()
    {
        Db::shared().close();
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(work + QLatin1String(suffix));
        QFile::copy(original, work);
    }
};

Shop &shop()
{
    static Shop &s = benchFixture<Shop>();
    return s;
}

void plainDeletes(const QString &file, InitScope scope)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    // One transaction gives all the statements a single commit; without it each would commit, and
    // sync, on its own.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    auto run = [db](const QString &sql) {
        sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    };
    for (const QString &t : InitBusinessTables())
        run(QStringLiteral("delete from ") + t);
    // The business scope keeps the partner and base tables and only zeroes these columns; the
    // other scope deletes those tables' rows instead.
    if (scope == InitScope::Business) {
        run(QStringLiteral("update khxx set lwje=0"));
        run(QStringLiteral("update ghsxx set lwje=0"));
        run(QStringLiteral("update spxx set kc=0"));
    } else {
        for (const QString &t : InitPartnerTables() + InitBaseTables())
            run(QStringLiteral("delete from ") + t);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void measure(benchmark::State &state, InitScope scope)
{
    Shop &s = shop();
    double oursMs = 0;
    double plainMs = 0;
    int64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.freshCopy();
        QString error;
        if (!Db::shared().open(Db::Target::library(s.work), &error))
            qFatal("%s", qPrintable(error));
        state.ResumeTiming();
        // Read after the open, so this figure covers DeleteShopData alone; its error is checked
        // once the time is taken.
        const double start = cpuMs();
        error = DeleteShopData(Db::shared(), scope);
        oursMs += cpuMs() - start;
        state.PauseTiming();
        if (!error.isEmpty())
            qFatal("%s", qPrintable(error));
        Db::shared().close();
        // The run above has already emptied the tables, so the plain deletes need the full rows
        // back.
        s.freshCopy();
        const double plainStart = cpuMs();
        plainDeletes(s.work, scope);
        plainMs += cpuMs() - plainStart;
        ++n;
        state.ResumeTiming();
    }
    state.counters["cpu_ms"] = oursMs / double(n);
    state.counters["sqlite_cpu_ms"] = plainMs / double(n);
    // Totals suffice here, as the run count cancels out: 300 ms against 200 ms gives 1.5, and
    // above 1 means more CPU time than plain SQLite.
    state.counters["ratio"] = oursMs / plainMs;
}

void BM_InitialiseBusinessData(benchmark::State &state)
{
    measure(state, InitScope::Business);
}
BENCHMARK(BM_InitialiseBusinessData)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_InitialiseEverything(benchmark::State &state)
{
    measure(state, InitScope::Everything);
}
BENCHMARK(BM_InitialiseEverything)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Runs while app still exists, since app is destroyed only when main returns.
    benchTearDown();
    benchmark::Shutdown();
    return 0;
}
