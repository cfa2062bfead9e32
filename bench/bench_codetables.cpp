// The code-table window over a code table holding the generated shop's 20,000 goods, to its
// first painted page, beside a bare Qt dialog of the same parts over the same rows read by
// plain SQLite through its C interface (the first page in their types and the count).
// Run from the build folder: bench/bench_codetables
#include "BenchCompare.h"
#include "BenchGrid.h"

#include "apps/code.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/ui/DataGrid.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include <benchmark/benchmark.h>

namespace {

constexpr int ScreenRows = 40;
const QString Title = QStringLiteral("商品代码");

struct Shop {
    TestEnv env;
    Shop()
    {
        const QString e = TestShop::openLibrary(env, Db::shared(), TestShop::BenchShop);
        if (!e.isEmpty())
            qFatal("%s", qPrintable(e));
        Db::run(Db::shared(),
                QStringLiteral("insert into usys_dict (TableName, EField, FromTable) "
                               "values (:t, 'spbh', 'spxx')"),
                {{QStringLiteral(":t"), Title}});
    }
};

Shop &shop()
{
    static Shop &s = benchFixture<Shop>();
    return s;
}

// What the window shows of its first screen: the rows' texts.
template <class Text>
void readScreen(int rows, int columns, const Text &text)
{
    for (int r = 0; r < qMin(ScreenRows, rows); ++r) {
        for (int c = 0; c < columns; ++c)
            benchmark::DoNotOptimize(text(r, c));
    }
}

// A bare dialog of the code window's size and parts: a row of buttons, a page holding a table
// view over the code table's first page and count, a row of navigator buttons and a status
// line with the count. It reads what ours reads: the code table's dictionary rows, then the
// table's rows.
std::unique_ptr<QDialog> bareCodeWindow(sqlite3 *db)
{
    auto window = std::make_unique<QDialog>();
    auto *layout = new QVBoxLayout(window.get());
    auto *top = new QHBoxLayout;
    for (const char *caption : {"关闭", "打印", "Excel"})
        top->addWidget(new QPushButton(QString::fromUtf8(caption), window.get()));
    top->addStretch();
    layout->addLayout(top);
    auto *pages = new QTabWidget(window.get());
    layout->addWidget(pages, 1);
    auto *navigator = new QHBoxLayout;
    for (int i = 0; i < 10; ++i)
        navigator->addWidget(new QToolButton(window.get()));
    layout->addLayout(navigator);
    auto *status = new QLabel(window.get());
    layout->addWidget(status);
    window->setFixedSize(640, 480);
    plainSqliteRows(db, "select * from usys_dict where TableName='商品代码'");
    auto *view = new QTableView;
    auto *model = new PlainPageModel(db, "select * from spxx");
    model->setParent(view);
    view->setModel(model);
    pages->addTab(view, QStringLiteral("spbh"));
    status->setText(QString::number(model->rowCount()));
    return window;
}

// The code window to its first painted page, beside the bare dialog over the same rows shown
// and painted alike, in turns ("bare_ms", "ratio" = ours / bare).
void BM_CodeTableFirstPage(benchmark::State &state)
{
    shop();
    sqlite3 *db = Db::shared().sqliteHandle();
    int oursRows = 0, bareRows = 0;
    compareInTurns(
        state,
        [&] {
            return benchCpuNsOf([&] {
                TfrmCode w(Title);
                w.show();
                benchmark::DoNotOptimize(w.grab());
                DataGrid *grid = w.pageGrid(0);
                oursRows = grid->dataSet()->recordCount();
                readScreen(oursRows, grid->columnCount(),
                           [&](int r, int c) { return grid->cellText(r, c); });
            });
        },
        [&] {
            return benchCpuNsOf([&] {
                const std::unique_ptr<QDialog> w = bareCodeWindow(db);
                w->show();
                benchmark::DoNotOptimize(w->grab());
                QAbstractItemModel *model = w->findChild<QTableView *>()->model();
                bareRows = model->rowCount();
                readScreen(bareRows, model->columnCount(), [&](int r, int c) {
                    return model->index(r, c).data().toString();
                });
            });
        },
        "bare_ms");
    if (oursRows != bareRows || oursRows == 0)
        state.SkipWithError("the two windows show different rows");
}

} // namespace

BENCHMARK(BM_CodeTableFirstPage)->Unit(benchmark::kMillisecond)->Iterations(40);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    shop();
    benchmark::RunSpecifiedBenchmarks();
    benchTearDown();
    benchmark::Shutdown();
    return 0;
}
