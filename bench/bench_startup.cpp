// The start a user waits for, beside a bare Qt Widgets program (bench/startup_bare: one main
// window with a menu bar) started the same way: each a fresh process, run until its first
// paint, its CPU time read from the kernel when it has ended. The program ends there through
// TIQ_EXIT_AFTER_PAINT (main: the main window; login: the login dialog), in a copy of the
// build's program folder with the delivered library. For the login the bare program, after its
// window, opens that library with plain SQLite the way the program checks and opens it and
// shows a dialog with the login's controls. Both children run under the bench's own
// QT_QPA_PLATFORM. Below, the main window built and painted inside this process: the first one
// (fonts, styles and pictures are made for it) and the later ones (the window's own part).
// Run from the build folder: bench/bench_startup (Release).
#include "mainwin/MainInstall.h"
#include "mainwin/main.h"
#include "support/TestSupport.h"

#include "BenchCompare.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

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

// A program folder as the build leaves it (the delivered library, templates, pages and
// pictures; no settings yet), made once: the first run of each child writes its settings and
// is not counted.
QString programHome()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        const QDir built(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
        for (const QString &name : {QStringLiteral("data/vazudez.tiq"), QStringLiteral("report"),
                                    QStringLiteral("模板"), QStringLiteral("back.jpg"),
                                    QStringLiteral("index.htm"), QStringLiteral("top.gif")}) {
            const QFileInfo from(built.filePath(name));
            if (from.isFile()) {
                QDir().mkpath(QFileInfo(dir.filePath(name)).path());
                QFile::copy(from.filePath(), dir.filePath(name));
                continue;
            }
            QDirIterator it(from.filePath(), QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString file = it.next();
                const QString to = dir.filePath(name + file.mid(from.filePath().size()));
                QDir().mkpath(QFileInfo(to).path());
                QFile::copy(file, to);
            }
        }
        return true;
    }();
    Q_UNUSED(made);
    return dir.path();
}

// Runs a program to its end and answers its CPU time (user and system) in milliseconds, or a
// negative number when it did not end normally.
double childCpuMs(const QString &program, const char *exitAfterPaint)
{
    const QByteArray exe = QFile::encodeName(program);
    const QByteArray home = QFile::encodeName(programHome());
    std::vector<QByteArray> env;
    for (char **e = environ; *e; ++e) {
        const QByteArray v(*e);
        if (!v.startsWith("TIQ2000_HOME=") && !v.startsWith("TIQ_EXIT_AFTER_PAINT=")
            && !v.startsWith("HOME="))
            env.push_back(v);
    }
    env.push_back("TIQ2000_HOME=" + home);
    env.push_back("HOME=" + home);   // the desktop entry of the first start goes there
    env.push_back(QByteArray("TIQ_EXIT_AFTER_PAINT=") + exitAfterPaint);
    std::vector<char *> envp;
    for (QByteArray &v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    char *argv[] = {const_cast<char *>(exe.constData()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.constData(), nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    int status = 0;
    rusage use{};
    if (wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    const auto ms = [](const timeval &t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(use.ru_utime) + ms(use.ru_stime);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// Ours and the bare program taken in turns, so that a change of load falls on both.
void processToPaint(benchmark::State &state, const char *target)
{
    const QString dir = QCoreApplication::applicationDirPath();
    const QString ours = dir + QStringLiteral("/../tiq2000");
    const QString bare = dir + QStringLiteral("/startup_bare");
    if (childCpuMs(ours, target) < 0 || childCpuMs(bare, target) < 0) {
        state.SkipWithError("a child did not end after its first paint");
        return;
    }
    std::vector<double> oursMs, bareMs, ratios;
    for (auto _ : state) {
        const double b = childCpuMs(bare, target);
        const double o = childCpuMs(ours, target);
        if (b < 0 || o < 0) {
            state.SkipWithError("a child did not end after its first paint");
            return;
        }
        bareMs.push_back(b);
        oursMs.push_back(o);
        ratios.push_back(o / b);
    }
    state.counters["ours_ms"] = median(oursMs);
    state.counters["bare_ms"] = median(bareMs);
    // Each turn's own ratio: the load of the moment falls on both children of a turn, and this
    // machine's load changes from one second to the next.
    state.counters["ratio"] = median(ratios);
}

void BM_ProcessToPaintedMainWindow(benchmark::State &state)
{
    processToPaint(state, "main");
}
BENCHMARK(BM_ProcessToPaintedMainWindow)->Unit(benchmark::kMillisecond)->Iterations(21);

void BM_ProcessToPaintedLoginDialog(benchmark::State &state)
{
    processToPaint(state, "login");
}
BENCHMARK(BM_ProcessToPaintedLoginDialog)->Unit(benchmark::kMillisecond)->Iterations(21);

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
