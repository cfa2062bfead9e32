// Preparing and rendering a 500-line purchase bill from the shipped template: the layout pass
// alone, and layout plus PDF. Run from the build folder: bench/bench_billprint
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportRowSource.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The path hangs on the executable's folder, not the working directory, so the report folder must
// sit beside the one that holds the bench.
QString templateFile()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../report/cgjh.rmf");
}

Report::MemoryTable bill(int lines)
{
    Report::MemoryTable t({"spid", "spmc", "ggxh", "dw", "ys", "sl", "dj", "zje"});
    for (int i = 1; i <= lines; ++i)
        t.addRow({i, QStringLiteral("测试商品%1号").arg(i), QStringLiteral("标准"),
                  QStringLiteral("个"), QStringLiteral("红"), i % 7 + 1, 12.35,
                  12.35 * (i % 7 + 1)});
    return t;
}

// On failure the state is already marked as skipped, so a caller must return before its timing
// loop.
bool load(Report::Engine &engine, benchmark::State &state)
{
    if (engine.loadFromFile(templateFile()))
        return true;
    state.SkipWithError(engine.errorString().toStdString().c_str());
    return false;
}

void BM_PrepareBill500(benchmark::State &state)
{
    const Report::MemoryTable rows = bill(500);
    // Rows and template are set up once, ahead of the loop, so neither is part of the figure.
    Report::Engine engine;
    if (!load(engine, state))
        return;
    engine.setVariable("dh", "CJ260501010001");
    engine.setRowSource(&rows);
    int pages = 0;
    for (auto _ : state) {
        const Report::PreparedReport r = engine.prepare();
        pages = r.pageCount();
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_PrepareBill500)->Unit(benchmark::kMillisecond);

void BM_PrepareAndPdf500(benchmark::State &state)
{
    const Report::MemoryTable rows = bill(500);
    Report::Engine engine;
    if (!load(engine, state))
        return;
    engine.setRowSource(&rows);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("bill.pdf"));
    for (auto _ : state) {
        QString error;
        // The layout is prepared anew in each iteration and the same file written over, so the
        // time covers both steps.
        if (!engine.prepare().writePdf(pdf, &error)) {
            state.SkipWithError(error.toStdString().c_str());
            break;
        }
    }
    // Read while `dir` still lives, since QTemporaryDir deletes its folder on destruction.
    state.counters["pdf_kB"] = QFileInfo(pdf).size() / 1024.0;
}
BENCHMARK(BM_PrepareAndPdf500)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed; a value the
    // user has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);   // fonts need a GUI application
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
