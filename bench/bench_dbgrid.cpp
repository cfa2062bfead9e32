// The grid window over a generated 100,000-row application: opening it to its first painted
// page and its rows counted, and a calculated column read over every row, each beside plain
// SQLite doing the same work ("sqlite_ms") and as a ratio ("ratio" = our CPU time / SQLite's).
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
#include <QEventLoop>
#include <QFile>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>

#include "BenchCompare.h"
#include "BenchGrid.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <climits>
#include <functional>
#include <memory>
#include <vector>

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

// Lets the window paint as it does on the screen, until the grid's page has been painted.
// (A grab would paint that page once more, off the screen, beside the window's own paint.)
bool waitForGridPaint(DataGrid *grid)
{
    class PaintSeen : public QObject
    {
    public:
        QEventLoop loop;
        bool seen = false;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint) {
                seen = true;
                loop.quit();
            }
            return false;
        }
    } watch;
    QWidget *page = grid->view()->viewport();
    page->installEventFilter(&watch);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &watch.loop, &QEventLoop::quit);
    guard.start(5000);
    if (!watch.seen)
        watch.loop.exec();
    page->removeEventFilter(&watch);
    return watch.seen;
}

// From the open request to the first page painted in the grid (columns, footers, the
// calculated column and the status line included) and the rows counted for the scroll bar
// and the status line. "ratio" sets the process's CPU time (every thread) beside plain
// SQLite reading the page and counting the rows; "window_ms" is the window thread's CPU
// time alone (what keeps input waiting), "window_max_ms" its most in one opening, and
// "page_ms" that thread's time to the first painted page.
void BM_OpenToFirstPage(benchmark::State &state)
{
    Shop &s = shop();
    qint64 windowNs = 0, windowMaxNs = 0, pageNs = 0;
    int64_t n = 0;
    compareStep(
        state,
        [&] {
            const qint64 start = benchCpuNs();
            const qint64 threadStart = benchThreadCpuNs();
            TfrmDBGrid *w = openWindow();
            w->resize(1000, 700);
            const bool painted = waitForGridPaint(w->grid());
            pageNs += benchThreadCpuNs() - threadStart;
            const bool counted = waitForGridCount(w->grid())
                                 && w->grid()->model()->rowCount() == Rows;
            const qint64 window = benchThreadCpuNs() - threadStart;
            const qint64 ns = benchCpuNs() - start;
            windowNs += window;
            windowMaxNs = qMax(windowMaxNs, window);
            ++n;
            state.PauseTiming();
            if (!counted || !painted)
                state.SkipWithError(painted ? "the rows were not counted" : "no page painted");
            closeWindow(w);
            state.ResumeTiming();
            return ns;
        },
        [&] {
            s.plainRows("select *, price*qty from gifts", Screen);
            s.plainRows("select count(*) from gifts");
        });
    state.counters["window_ms"] = double(windowNs) / double(qMax<int64_t>(1, n)) / 1e6;
    state.counters["window_max_ms"] = double(windowMaxNs) / 1e6;
    state.counters["page_ms"] = double(pageNs) / double(qMax<int64_t>(1, n)) / 1e6;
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
// SQLite computing the expression in SQL and writing its value as the column shows it ("#.##":
// at most two decimals, nought as nothing). The grid's rows are counted first (outside the
// figure), or it would show its first page alone. Without `fetched` the record set reads its
// rows on the way, and plain SQLite reads and holds every row beside it; with it they are read
// before, which leaves the column's own part (evaluating and formatting).
QString hashFormat(double v)
{
    if (v == 0)
        return {};
    QString text = QString::number(v, 'f', 2);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

void calcColumnOverAllRows(benchmark::State &state, bool fetched)
{
    Shop &s = shop();
    TfrmDBGrid *w = openWindow();
    DataGrid *g = w->grid();
    g->finishCount();
    const int calc = g->findColumn(QStringLiteral("CalcField0"));
    if (fetched)
        w->currentDataSet()->fetchAll();
    int shown = 0, plainShown = 0;
    compare(
        state,
        [&] {
            const int rows = w->currentDataSet()->recordCount();
            shown = 0;
            for (int r = 0; r < rows; ++r)
                shown += g->cellText(r, calc).isEmpty() ? 0 : 1;
        },
        [&] {
            // Where ours reads the rows on the way, plain SQLite reads them too, every column
            // in its stored type, and holds them as the grid's set does (to scroll back, edit,
            // sort): the rows' memory is most of that pass.
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(s.plain,
                               fetched ? "select price*qty from gifts"
                                       : "select *, price*qty from gifts",
                               -1, &st, nullptr);
            const int calcAt = sqlite3_column_count(st) - 1;
            std::vector<QVariant> held;
            if (!fetched)
                held.reserve(size_t(Rows) * size_t(calcAt));
            plainShown = 0;
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int c = 0; c < calcAt; ++c)
                    held.push_back(plainSqliteValue(st, c));
                plainShown += hashFormat(sqlite3_column_double(st, calcAt)).isEmpty() ? 0 : 1;
            }
            sqlite3_finalize(st);
            benchmark::DoNotOptimize(held.data());
        });
    if (g->model()->rowCount() != Rows || shown != plainShown)
        state.SkipWithError(qPrintable(QStringLiteral("rows %1 of %2, texts %3, plain %4")
                                           .arg(g->model()->rowCount())
                                           .arg(Rows)
                                           .arg(shown)
                                           .arg(plainShown)));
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
