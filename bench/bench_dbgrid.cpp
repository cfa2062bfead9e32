// The grid window over a generated 100,000-row application: opening it to its first painted
// page, and a calculated column read over every row, each beside plain SQLite doing the same
// work ("sqlite_ms") and as a ratio ("ratio" = our time / SQLite time).
// Run from the build folder: bench/bench_dbgrid [--rows=N] (100,000 rows unless given).
#include "core/Globals.h"
#include "core/GridWindowApi.h"
#include "core/ProgramSettings.h"
#include "core/SystemTables.h"
#include "grid/GridInstall.h"
#include "grid/dbgrid.h"
#include "platform/db/Connection.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTableView>

#include "BenchCompare.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <climits>
#include <functional>
#include <memory>

namespace {

int Rows = 100000;
constexpr int Screen = 40;

struct Shop {
    std::unique_ptr<TestEnv> env;
    sqlite3 *plain = nullptr;

    Shop()
    {
        env = std::make_unique<TestEnv>();
        TestDb::openFreshLibrary(*env);
        CreateSystemTables();
        QSqlQuery q(Db::sharedDb());
        q.exec(QStringLiteral("create table gifts (id integer primary key autoincrement, "
                              "code varchar(10), name varchar(20) collate nocase, "
                              "dept varchar(20), price decimal(19,4), qty integer)"));
        q.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n "
                              "where i < %1) insert into gifts (code, name, dept, price, qty) "
                              "select 'G' || i, '礼品' || (i * 7919 % %1), '销售部', "
                              "(i % 1000) / 10.0, i % 50 from n").arg(Rows));
        q.exec(QStringLiteral("insert into usys_system (AppTitle, ShareFlag, Flag) "
                              "values ('礼品', 1, '0')"));
        ProfileFile ini = ShopIni();
        ini.writeInteger(QStringLiteral("礼品"), QStringLiteral("CalcFieldCount"), 1);
        ini.writeString(QStringLiteral("礼品"), QStringLiteral("CalcField0"),
                        QStringLiteral("金额:price*qty"));
        CurAppTitle = QStringLiteral("礼品");
        CurAppID = QStringLiteral("1");
        LoggedIn = true;
        CurUserLevel = 0;
        CurUserName = QStringLiteral("admin");
        InstallGridWindow();
        sqlite3_open_v2(TestDb::libraryPath(*env).toUtf8().constData(), &plain,
                        SQLITE_OPEN_READONLY, nullptr);
    }
    ~Shop()
    {
        sqlite3_close(plain);
        Db::closeAll();
    }

    int plainRows(const char *sql, int limit = INT_MAX)
    {
        return plainSqliteRows(plain, sql, limit);
    }
};

Shop &shop()
{
    static Shop &s = benchFixture<Shop>();
    return s;
}

TfrmDBGrid *openWindow()
{
    OpenTableWindow(QStringLiteral("gifts"), QStringLiteral("礼品"), QString());
    auto *w = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
    w->LoadGridFonts();
    w->BuildGridColumns(w->windowTitle());
    return w;
}

void closeWindow(TfrmDBGrid *w)
{
    w->close();
    delete w;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// From the open request to the first page painted in the grid (columns, footers, the
// calculated column and the status line included).
void BM_OpenToFirstPage(benchmark::State &state)
{
    Shop &s = shop();
    compareStep(
        state,
        [&] {
            const qint64 start = benchCpuNs();
            TfrmDBGrid *w = openWindow();
            w->resize(1000, 700);
            benchmark::DoNotOptimize(w->grid()->view()->viewport()->grab());
            const qint64 ns = benchCpuNs() - start;
            state.PauseTiming();
            closeWindow(w);
            state.ResumeTiming();
            return ns;
        },
        [&] {
            // The window counts its rows after the first paint, so plain reads the page alone.
            s.plainRows("select *, price*qty from gifts", Screen);
        });
}
BENCHMARK(BM_OpenToFirstPage)->Unit(benchmark::kMillisecond);

// Resident memory of the process in MB.
double residentMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

// "最后一条" on a window just opened, to the painted page around the last record, beside plain
// SQLite reading the rows counted and the last page. "rss_mb" is what the command added to the
// process's resident memory.
void BM_LastRecord(benchmark::State &state)
{
    Shop &s = shop();
    double rss = 0;
    compareStep(
        state,
        [&] {
            state.PauseTiming();
            TfrmDBGrid *w = openWindow();
            w->resize(1000, 700);
            benchmark::DoNotOptimize(w->grid()->view()->viewport()->grab());
            const double before = residentMb();
            state.ResumeTiming();
            const qint64 start = benchCpuNs();
            w->findChild<QAction *>(QStringLiteral("N84"))->trigger();
            benchmark::DoNotOptimize(w->grid()->view()->viewport()->grab());
            const qint64 ns = benchCpuNs() - start;
            state.PauseTiming();
            rss = qMax(rss, residentMb() - before);
            if (w->currentDataSet()->recNo() != w->currentDataSet()->recordCount())
                state.SkipWithError("not on the last record");
            closeWindow(w);
            state.ResumeTiming();
            return ns;
        },
        [&] {
            s.plainRows("select count(*) from gifts");
            s.plainRows("select *, price*qty from gifts order by id desc", Screen);
        });
    state.counters["rss_mb"] = rss;
}
BENCHMARK(BM_LastRecord)->Unit(benchmark::kMillisecond);

// The calculated column's text over every row, as an export or a print reads it, beside plain
// SQLite computing the expression in SQL. Without `fetched` the record set reads its rows on
// the way; with it they are read before, which leaves the column's own part (evaluating and
// formatting).
void calcColumnOverAllRows(benchmark::State &state, bool fetched)
{
    Shop &s = shop();
    TfrmDBGrid *w = openWindow();
    DataGrid *g = w->grid();
    const int calc = g->findColumn(QStringLiteral("CalcField0"));
    if (fetched)
        w->currentDataSet()->fetchAll();
    compare(
        state,
        [&] {
            const int rows = w->currentDataSet()->recordCount();
            for (int r = 0; r < rows; ++r)
                benchmark::DoNotOptimize(g->cellText(r, calc));
        },
        [&] { s.plainRows("select price*qty from gifts"); });
    closeWindow(w);
}

// One pass over a window just opened, so that reading the rows is always part of the figure.
void BM_CalcColumnAllRows(benchmark::State &state)
{
    calcColumnOverAllRows(state, false);
}
BENCHMARK(BM_CalcColumnAllRows)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CalcColumnFetchedRows(benchmark::State &state)
{
    calcColumnOverAllRows(state, true);
}
BENCHMARK(BM_CalcColumnFetchedRows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Our own option goes before Google Benchmark sees the others.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (!arg.startsWith("--rows="))
            continue;
        Rows = qMax(1, arg.mid(7).toInt());
        for (int j = i; j + 1 < argc; ++j)
            argv[j] = argv[j + 1];
        --argc;
        break;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchTearDown();
    benchmark::Shutdown();
    return 0;
}
