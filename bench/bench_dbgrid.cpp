// The grid window over a generated 100,000-row application, opened with the sums and averages
// of its number columns in its footers as the data-table tree opens a table: opening it to its
// first painted page, its rows counted and its footers filled, and a calculated column read
// over every row, each beside plain SQLite doing the same work ("sqlite_ms") and as a ratio
// ("ratio" = our CPU time / SQLite's); and the window's thread opening it beside a bare
// QTableView opening over the same first page; and the window over the same table on a
// PostgreSQL server beside a bare view over a plain read of its first page (skipped without a
// server: the TIQ_PG_ variables name it as for the tests).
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
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "BenchCompare.h"
#include "BenchGrid.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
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

// As the data-table tree opens a table: every number column with its sum and average.
TfrmDBGrid *openWindow()
{
    StatWizardMode = true;
    OpenTableWindow(QStringLiteral("gifts"), QStringLiteral("礼品"), QString());
    auto *w = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
    w->LoadGridFonts();
    w->BuildGridColumns(w->windowTitle());
    StatWizardMode = false;
    return w;
}

// What the window's footers ask: the sums and averages of its number columns (money exactly).
constexpr const char *PlainFooters =
    "select sum(cast(round(price * 10000) as integer)), count(price), max(abs(price)), "
    "sum(qty), count(qty) from (select * from gifts)";

void closeWindow(TfrmDBGrid *w)
{
    w->close();
    delete w;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Lets the window paint as it does on the screen, until the page has been painted. (A grab
// would paint that page once more, off the screen, beside the window's own paint.)
bool waitForPaint(QWidget *page)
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

bool waitForGridPaint(DataGrid *grid)
{
    return waitForPaint(grid->view()->viewport());
}

// From the open request to the first page painted in the grid (columns, footers, the
// calculated column and the status line included), the rows counted for the scroll bar
// and the status line, and the footers' sums and averages filled. "ratio" sets the process's
// CPU time (every thread) beside plain SQLite reading the page, counting the rows and summing
// the footers' columns; "window_ms" is the window thread's CPU time alone (what keeps input
// waiting), "window_max_ms" its most in one opening, and "page_ms" that thread's time to the
// first painted page.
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
            const bool summed = waitForGridFooters(w->grid())
                                && !w->grid()->shownFooterText(
                                        w->grid()->findColumn(QStringLiteral("qty")), 0)
                                        .isEmpty();
            const qint64 window = benchThreadCpuNs() - threadStart;
            const qint64 ns = benchCpuNs() - start;
            windowNs += window;
            windowMaxNs = qMax(windowMaxNs, window);
            ++n;
            state.PauseTiming();
            if (!counted || !painted || !summed)
                state.SkipWithError(!painted ? "no page painted"
                                    : !counted ? "the rows were not counted"
                                               : "the footers were not filled");
            closeWindow(w);
            state.ResumeTiming();
            return ns;
        },
        [&] {
            s.plainRows("select *, price*qty from gifts", Screen);
            s.plainRows("select count(*) from gifts");
            s.plainRows(PlainFooters);
        });
    state.counters["window_ms"] = double(windowNs) / double(qMax<int64_t>(1, n)) / 1e6;
    state.counters["window_max_ms"] = double(windowMaxNs) / 1e6;
    state.counters["page_ms"] = double(pageNs) / double(qMax<int64_t>(1, n)) / 1e6;
}
BENCHMARK(BM_OpenToFirstPage)->Unit(benchmark::kMillisecond);

// What a user sees of the grid window outside its grid: the menus with their items, the tool
// buttons shown and the status line's panels. A bare Qt main window with the same controls is
// the fair baseline of the window (the bare view has none of them).
struct WindowShape {
    struct Menu {
        QString title;
        QList<Menu> items;   // an item without items of its own is a command
    };
    QList<Menu> menus;
    QStringList buttons;
    QList<std::pair<QString, int>> panels;

    static Menu menuOf(const QString &title, const QMenu *menu)
    {
        Menu m{title, {}};
        if (menu) {
            for (QAction *a : menu->actions())
                m.items.append(menuOf(a->text(), a->menu()));
        }
        return m;
    }

    explicit WindowShape(TfrmDBGrid &w)
    {
        if (auto *bar = w.findChild<QMenuBar *>()) {
            for (QAction *a : bar->actions())
                if (a->isVisible())
                    menus.append(menuOf(a->text(), a->menu()));
        }
        for (QToolBar *bar : w.findChildren<QToolBar *>()) {
            if (bar->isVisible())
                for (QAction *a : bar->actions())
                    if (a->isVisible())
                        buttons.append(a->text());
        }
        if (auto *status = w.findChild<QStatusBar *>()) {
            for (QLabel *l : status->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
                panels.append({l->text(), l->width()});
        }
    }

    static void fill(QMenu *menu, const QList<Menu> &items)
    {
        for (const Menu &m : items) {
            if (m.items.isEmpty())
                menu->addAction(m.title);
            else
                fill(menu->addMenu(m.title), m.items);
        }
    }

    // A bare main window with these controls around a page (a table view and its footer).
    std::unique_ptr<QMainWindow> build(QWidget *page) const
    {
        auto window = std::make_unique<QMainWindow>();
        for (const Menu &m : menus)
            fill(window->menuBar()->addMenu(m.title), m.items);
        auto *bar = window->addToolBar(QStringLiteral("工具"));
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        for (const QString &b : buttons)
            bar->addAction(b);
        for (const auto &[text, width] : panels) {
            auto *l = new QLabel(text);
            l->setMinimumWidth(width);
            window->statusBar()->addWidget(l);
        }
        window->setCentralWidget(page);
        return window;
    }
};

// A bare QTableView over the model with a line under it for the sums of its number columns,
// shown alone in a plain window or, with a shape, inside a bare main window with the grid
// window's controls.
struct BareView {
    std::unique_ptr<QWidget> window;
    QTableView *view = nullptr;   // the view to wait for a paint on
    QLabel *footer = nullptr;
};

BareView showBareView(QAbstractItemModel *model, const WindowShape *shape)
{
    BareView bare;
    auto page = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bare.view = new QTableView;
    model->setParent(bare.view);
    bare.view->setModel(model);
    layout->addWidget(bare.view);
    // Of a fixed height, as the grid's footer: the sums landing repaint the line, not the page.
    bare.footer = new QLabel;
    bare.footer->setFixedHeight(bare.footer->fontMetrics().height() + 6);
    layout->addWidget(bare.footer);
    if (shape) {
        bare.window = shape->build(page.release());
    } else {
        bare.window = std::move(page);
    }
    bare.window->resize(1000, 700);
    bare.window->show();
    return bare;
}

// The footer's texts of the sums a plain statement answered: each figure as text.
QString footerLine(const QList<QVariant> &sums)
{
    QStringList texts;
    for (const QVariant &v : sums)
        texts << v.toString();
    return texts.join(QStringLiteral("    "));
}

// Runs `work` in another thread and waits for it, as a window that sums in the background
// takes the answer in when it lands: only the taking in is the window thread's.
template <class T>
T inAnotherThread(const std::function<T()> &work)
{
    T answer{};
    std::thread worker([&] { answer = work(); });
    worker.join();
    return answer;
}

// The window thread's part of an opening beside a bare QTableView with its row header doing the
// same reads, in turns: the first page as the record set reads it (256 rows, the calculated
// column with them), painted; the rows counted in another thread as ours are, then shown; the
// sums of the number columns taken in another thread, then shown under the view and painted.
// "window_ms" / "bare_ms": the window thread's CPU time from the open request to the counted
// rows and the footers' sums shown ("window_ratio" = ours / bare); "page_ms" / "bare_page_ms":
// to the first painted page. Ours also builds its menus, tool bars and status line and paints
// its titles; the bare view has none of them. The fair baseline of the window is a bare Qt
// main window with the same menus, tool buttons and status panels around the same bare view,
// doing the same reads: "window_base_ms", and "window_base_ratio" = ours / it. Repeated: the
// ratios' least, median and greatest show as "_min", "_median" and "_max".
// The grid window opened over the table until its first page is painted (added to pageNs),
// its rows counted and its footers' sums landed and shown: the window thread's CPU time.
// `measured` runs right after, outside the timing; the window's shape is kept for the bare
// window the first time.
qint64 timeWindowOpening(benchmark::State &state, std::optional<WindowShape> &shape,
                         qint64 &pageNs, const std::function<void()> &measured = {})
{
    const qint64 start = benchThreadCpuNs();
    TfrmDBGrid *w = openWindow();
    w->resize(1000, 700);
    const bool painted = waitForGridPaint(w->grid());
    pageNs += benchThreadCpuNs() - start;
    const bool counted = waitForGridCount(w->grid()) && w->grid()->model()->rowCount() == Rows;
    const bool summed =
        waitForGridFooters(w->grid())
        && !w->grid()->shownFooterText(w->grid()->findColumn(QStringLiteral("qty")), 0).isEmpty();
    QCoreApplication::processEvents();
    const qint64 ns = benchThreadCpuNs() - start;
    state.PauseTiming();
    if (measured)
        measured();
    if (!painted || !counted || !summed)
        state.SkipWithError(!painted ? "no page painted"
                            : !counted ? "the rows were not counted"
                                       : "the footers were not filled");
    if (!shape)
        shape.emplace(*w);
    closeWindow(w);
    state.ResumeTiming();
    return ns;
}

// The figures of an opening beside the bare view and the bare window, per run.
void reportOpening(benchmark::State &state, int64_t n, qint64 oursNs, qint64 bareNs,
                   qint64 baseNs, qint64 oursPageNs, qint64 barePageNs)
{
    const double runs = double(qMax<int64_t>(1, n));
    state.counters["window_ms"] = double(oursNs) / runs / 1e6;
    state.counters["bare_ms"] = double(bareNs) / runs / 1e6;
    state.counters["window_ratio"] = double(oursNs) / double(qMax<qint64>(1, bareNs));
    state.counters["window_base_ms"] = double(baseNs) / runs / 1e6;
    state.counters["window_base_ratio"] = double(oursNs) / double(qMax<qint64>(1, baseNs));
    state.counters["page_ms"] = double(oursPageNs) / runs / 1e6;
    state.counters["bare_page_ms"] = double(barePageNs) / runs / 1e6;
}

void BM_OpenBesideBareView(benchmark::State &state)
{
    Shop &s = shop();
    qint64 oursNs = 0, bareNs = 0, baseNs = 0, oursPageNs = 0, barePageNs = 0;
    int64_t n = 0;
    sqlite3_stmt *page = nullptr;
    sqlite3_prepare_v2(s.plain, "select *, price*qty from gifts", -1, &page, nullptr);
    std::optional<WindowShape> shape;
    // The bare view, alone or inside the bare window: the page read and painted, the rows
    // counted in another thread and shown, the sums taken in another thread and shown; false
    // when something was not shown.
    const auto bareOpening = [&](bool inWindow, qint64 &pageNs) {
        const qint64 start = benchThreadCpuNs();
        auto *model = new PlainRowsModel(sqlite3_column_count(page));
        model->read(page, 256);
        sqlite3_reset(page);
        BareView bare = showBareView(model, inWindow ? &*shape : nullptr);
        const bool painted = waitForPaint(bare.view->viewport());
        pageNs += benchThreadCpuNs() - start;
        model->showRows(inAnotherThread<int>([&] {
            int rows = 0;
            sqlite3_stmt *count = nullptr;
            sqlite3_prepare_v2(s.plain, "select count(*) from gifts", -1, &count, nullptr);
            if (sqlite3_step(count) == SQLITE_ROW)
                rows = sqlite3_column_int(count, 0);
            sqlite3_finalize(count);
            return rows;
        }));
        QCoreApplication::processEvents();
        bare.footer->setText(footerLine(inAnotherThread<QList<QVariant>>([&] {
            return plainSqlitePage(s.plain, PlainFooters).value(0);
        })));
        QCoreApplication::processEvents();
        const qint64 ns = benchThreadCpuNs() - start;
        state.PauseTiming();
        const bool ok = painted && bare.view->verticalHeader()->count() == Rows
                        && !bare.footer->text().isEmpty();
        bare.window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
        return ok ? ns : qint64(-1);
    };
    for (auto _ : state) {
        oursNs += timeWindowOpening(state, shape, oursPageNs);
        qint64 unused = 0;
        const qint64 bare = bareOpening(false, barePageNs);
        const qint64 base = bareOpening(true, unused);
        if (bare < 0 || base < 0)
            state.SkipWithError("a bare view painted no page or showed too few rows or sums");
        bareNs += bare;
        baseNs += base;
        ++n;
    }
    sqlite3_finalize(page);
    reportOpening(state, n, oursNs, bareNs, baseNs, oursPageNs, barePageNs);
}
BENCHMARK(BM_OpenBesideBareView)->Unit(benchmark::kMillisecond)->Apply(repeatedInTurns);

// Resident memory of the process in MB.
double residentMb();

// Resident memory with what the allocator holds free handed back first: what a window
// opened next adds to it, not what an earlier one left for reuse.
double idleResidentMb()
{
    malloc_trim(0);
    return residentMb();
}

double residentMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

// The rows a bare table view shows after a jump to the last record: the first page read at
// opening, the last page read at the jump, the rows between never painted and empty.
class PlainEndsModel : public QAbstractTableModel
{
public:
    explicit PlainEndsModel(int columns) : m_columns(columns) {}
    void setFirst(QList<QList<QVariant>> rows, int total)
    {
        beginResetModel();
        m_first = std::move(rows);
        m_last.clear();
        m_total = total;
        endResetModel();
    }
    // The last page, read newest first as the statement gives it.
    void setLast(QList<QList<QVariant>> newestFirst)
    {
        std::reverse(newestFirst.begin(), newestFirst.end());
        m_last = std::move(newestFirst);
        Q_EMIT dataChanged(index(qMax(0, m_total - int(m_last.size())), 0),
                           index(m_total - 1, m_columns - 1));
    }
    int rowCount(const QModelIndex & = {}) const override { return m_total; }
    int columnCount(const QModelIndex & = {}) const override { return m_columns; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        const int fromEnd = m_total - index.row();
        if (fromEnd <= m_last.size())
            return m_last.at(m_last.size() - fromEnd).value(index.column());
        return index.row() < m_first.size() ? m_first.at(index.row()).value(index.column())
                                            : QVariant();
    }

private:
    int m_columns = 0;
    int m_total = 0;
    QList<QList<QVariant>> m_first, m_last;
};

// "最后一条" on a window just opened, to the painted page around the last record, beside a bare
// QTableView just opened over the same rows doing the same jump, in turns: the rows counted, the
// last page read, the view scrolled to the last row made current, its page painted. "rss_mb" is
// what the command added to the process's resident memory.
void BM_LastRecord(benchmark::State &state)
{
    Shop &s = shop();
    double rss = 0;
    compareInTurns(
        state,
        [&] {
            state.PauseTiming();
            TfrmDBGrid *w = openWindow();
            w->resize(1000, 700);
            benchmark::DoNotOptimize(w->grid()->view()->viewport()->grab());
            waitForGridFooters(w->grid());   // summed in another thread: not this figure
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
            // Opened as the window was: its first page read and its rows counted.
            sqlite3_stmt *count = nullptr;
            sqlite3_prepare_v2(s.plain, "select count(*) from gifts", -1, &count, nullptr);
            const int rows = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : 0;
            sqlite3_finalize(count);
            QTableView view;
            auto *model = new PlainEndsModel(7);
            model->setParent(&view);
            model->setFirst(plainSqlitePage(s.plain, "select *, price*qty from gifts"), rows);
            view.setModel(model);
            view.resize(1000, 700);
            benchmark::DoNotOptimize(view.viewport()->grab());
            // The jump: the window knows its count as well, and reads its last page of rows
            // (a record set's page, 256 rows).
            const qint64 start = benchCpuNs();
            model->setLast(
                plainSqlitePage(s.plain, "select *, price*qty from gifts order by id desc"));
            view.setCurrentIndex(model->index(rows - 1, 0));
            view.scrollToBottom();
            benchmark::DoNotOptimize(view.viewport()->grab());
            const qint64 ns = benchCpuNs() - start;
            if (rows != Rows || view.rowAt(view.viewport()->height() - 1) != rows - 1)
                state.SkipWithError("the bare view is not at its last row");
            return ns;
        },
        "bare_ms");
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
    waitForGridFooters(g);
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

// ---------------------------------------------------------------------------------------------
// The same application on a PostgreSQL server, which a shop moves to when it outgrows one
// machine: the server the TIQ_PG_ variables name (scripts/test sets them), the table made there.

struct ServerShop {
    std::unique_ptr<TestEnv> env;
    QString error;
    QString plainName = QStringLiteral("bench_dbgrid_plain");

    ServerShop()
    {
        if (!TestDb::hasPostgres()) {
            error = TestDb::noPostgresReason();
            return;
        }
        env = std::make_unique<TestEnv>();
        error = TestDb::openFreshPostgres(Db::shared());
        if (!error.isEmpty())
            return;
        CreateSystemTables();
        const SqlDialect &d = Db::dialect();
        const QString rows = QString::number(Rows);
        for (const QString &sql :
             {QStringLiteral("create table gifts (id %1, code %2, name %3, dept %4, "
                             "price numeric(19,4), qty integer)")
                  .arg(d.identityColumn(), d.textType(10), d.textType(20), d.textType(20)),
              QStringLiteral("insert into gifts (code, name, dept, price, qty) select 'G' || i, "
                             "'礼品' || (cast(i as bigint) * 7919 % %1), '销售部', "
                             "(i % 1000) / 10.0, i % 50 "
                             "from generate_series(1, %1) as i").arg(rows),
              QStringLiteral("analyze gifts"),
              QStringLiteral("insert into usys_system (AppTitle, ShareFlag, Flag) "
                             "values ('礼品', 1, '0')")}) {
            QSqlQuery q(Db::sharedDb());
            if (!q.exec(sql)) {
                error = sql + QStringLiteral(": ") + q.lastError().text();
                return;
            }
        }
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
        // The bare view's own connection to the same database.
        const Db::Target t = Db::shared().target();
        QSqlDatabase plain = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), plainName);
        plain.setHostName(t.host);
        plain.setPort(t.port);
        plain.setDatabaseName(t.database);
        plain.setUserName(t.user);
        plain.setPassword(t.password);
        if (!plain.open())
            error = plain.lastError().text();
    }
    ~ServerShop()
    {
        QSqlDatabase::database(plainName, false).close();
        QSqlDatabase::removeDatabase(plainName);
        Db::closeAll();
    }
};

ServerShop &serverShop()
{
    static ServerShop &s = benchFixture<ServerShop>();
    return s;
}

// The first page of a statement as Qt's PostgreSQL driver reads it, each value as the driver
// gives it, on the bare view's connection.
QList<QList<QVariant>> plainServerPage(const QString &connection, const QString &sql)
{
    QList<QList<QVariant>> rows;
    QSqlQuery q(QSqlDatabase::database(connection, false));
    q.setForwardOnly(true);
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    const int columns = q.record().count();
    while (q.next()) {
        QList<QVariant> row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row << q.value(c);
        rows << row;
    }
    return rows;
}

// The first row of a statement read on a connection of its own in another thread, as a
// window that counts and sums in the background reads it.
QList<QVariant> plainServerRow(const Db::Target &t, const QString &sql)
{
    return inAnotherThread<QList<QVariant>>([&] {
        QList<QVariant> row;
        const QString name = QStringLiteral("bench_dbgrid_count");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(t.host);
            db.setPort(t.port);
            db.setDatabaseName(t.database);
            db.setUserName(t.user);
            db.setPassword(t.password);
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(sql) && q.next()) {
                    for (int c = 0; c < q.record().count(); ++c)
                        row << q.value(c);
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return row;
    });
}

// The grid window over the server's table opened as the data-table tree opens it, beside a
// bare QTableView (and a bare main window with the window's menus, tool buttons and status
// panels around one) over a plain read of the table's first page through Qt's PostgreSQL
// driver, in turns, the bare ones counting and summing on connections of their own in another
// thread as ours does. "window_ms" / "bare_ms" / "window_base_ms": the window thread's CPU time
// from the open request to the first page painted and the counted rows and the footers' sums
// shown ("window_ratio", "window_base_ratio" = ours / them); "page_ms" / "bare_page_ms": to
// the first painted page. "rss_mb": what the open window holds in resident memory above the
// process before it opened (its rows counted and its footers filled), "bare_rss_mb" the same
// of the bare view. Repeated: the figures' least, median and greatest show as "_min",
// "_median" and "_max".
void BM_ServerOpenBesideBareView(benchmark::State &state)
{
    ServerShop &s = serverShop();
    if (!s.error.isEmpty()) {
        state.SkipWithError(qPrintable(s.error));
        for (auto _ : state) {
        }
        return;
    }
    qint64 oursNs = 0, bareNs = 0, baseNs = 0, oursPageNs = 0, barePageNs = 0;
    double rss = 0, bareRss = 0;
    int64_t n = 0;
    std::optional<WindowShape> shape;
    const QString pageSql = QStringLiteral("select *, price*qty from gifts order by id limit %1")
                                .arg(PlainFirstPageRows);
    const auto bareOpening = [&](bool inWindow, qint64 &pageNs) {
        const double before = idleResidentMb();
        const qint64 start = benchThreadCpuNs();
        auto *model = new PlainRowsModel(7);
        model->setRows(plainServerPage(s.plainName, pageSql));
        BareView bare = showBareView(model, inWindow ? &*shape : nullptr);
        const bool painted = waitForPaint(bare.view->viewport());
        pageNs += benchThreadCpuNs() - start;
        const Db::Target target = Db::shared().target();
        model->showRows(
            plainServerRow(target, QStringLiteral("select count(*) from gifts")).value(0).toInt());
        QCoreApplication::processEvents();
        bare.footer->setText(footerLine(plainServerRow(
            target, QStringLiteral("select sum(price), count(price), max(abs(price)), sum(qty), "
                                   "count(qty) from gifts"))));
        QCoreApplication::processEvents();
        const qint64 ns = benchThreadCpuNs() - start;
        state.PauseTiming();
        bareRss = qMax(bareRss, residentMb() - before);
        const bool ok = painted && bare.view->verticalHeader()->count() == Rows
                        && !bare.footer->text().isEmpty();
        bare.window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
        return ok ? ns : qint64(-1);
    };
    for (auto _ : state) {
        state.PauseTiming();
        const double before = idleResidentMb();
        state.ResumeTiming();
        oursNs += timeWindowOpening(state, shape, oursPageNs,
                                    [&] { rss = qMax(rss, residentMb() - before); });
        qint64 unused = 0;
        const qint64 bare = bareOpening(false, barePageNs);
        const qint64 base = bareOpening(true, unused);
        if (bare < 0 || base < 0)
            state.SkipWithError("a bare view painted no page or showed too few rows");
        bareNs += bare;
        baseNs += base;
        ++n;
    }
    reportOpening(state, n, oursNs, bareNs, baseNs, oursPageNs, barePageNs);
    state.counters["rss_mb"] = rss;
    state.counters["bare_rss_mb"] = bareRss;
}
BENCHMARK(BM_ServerOpenBesideBareView)->Unit(benchmark::kMillisecond)->Apply(repeatedInTurns);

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
