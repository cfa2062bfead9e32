// The main window from nothing to its first paint, as the program starts it: built, shown and
// painted once. The first window of the process is the start a user waits for (fonts, styles
// and pictures are made for it); the later ones show the window's own part. There is no plain
// counterpart: the aim is a time. Run from the build folder: bench/bench_startup (Release).
#include "mainwin/MainInstall.h"
#include "mainwin/main.h"
#include "support/TestSupport.h"

#include "BenchCompare.h"

#include <QApplication>

#include <memory>

namespace {

double firstMs = -1;        // the first window of the process
double processMs = -1;      // the process's CPU from its start to that window's paint

struct Home {
    TestEnv env;
};

Home &home()
{
    static Home &h = benchFixture<Home>();
    return h;
}

double paintedWindowMs()
{
    const qint64 start = benchCpuNs();
    auto w = std::make_unique<TfrmMain>();
    w->show();
    w->repaint();
    const double ms = (benchCpuNs() - start) / 1e6;
    if (firstMs < 0) {
        firstMs = ms;
        processMs = benchCpuNs() / 1e6;
    }
    w.reset();
    return ms;
}

// The first window of the process: what a user waits for. Run it alone
// (--benchmark_filter=First) to profile the start.
void BM_FirstPaintedMainWindow(benchmark::State &state)
{
    home();
    for (auto _ : state)
        paintedWindowMs();
    state.counters["first_ms"] = firstMs;
    state.counters["process_ms"] = processMs;
}
BENCHMARK(BM_FirstPaintedMainWindow)->Unit(benchmark::kMillisecond)->Iterations(1);

// Later windows: the window's own part, without what the process makes once.
void BM_PaintedMainWindow(benchmark::State &state)
{
    home();
    double total = 0;
    for (auto _ : state)
        total += paintedWindowMs();
    state.counters["cpu_ms"] = total / double(state.iterations());
}
BENCHMARK(BM_PaintedMainWindow)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    InstallMainWindow();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchTearDown();
    benchmark::Shutdown();
    return 0;
}
