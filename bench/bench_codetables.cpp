// The code-table window over a code table holding the generated shop's 20,000 goods, to its
// first painted page, beside plain SQLite reading the row count and one screen of the same rows
// through its C interface.
// Run from the build folder: bench/bench_codetables
#include "BenchCompare.h"

#include "apps/code.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/ui/DataGrid.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>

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

void BM_CodeTableFirstPage(benchmark::State &state)
{
    shop();
    compare(
        state,
        [] {
            TfrmCode w(Title);
            w.show();
            benchmark::DoNotOptimize(w.grab());
            DataGrid *grid = w.pageGrid(0);
            const int rows = qMin(ScreenRows, grid->dataSet()->recordCount());
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < grid->columnCount(); ++c)
                    benchmark::DoNotOptimize(grid->cellText(r, c));
            }
        },
        [] {
            sqlite3 *db = Db::shared().sqliteHandle();
            plainSqliteRows(db, "select count(*) from spxx");
            plainSqliteRows(db, "select * from spxx", ScreenRows);
        });
}

} // namespace

BENCHMARK(BM_CodeTableFirstPage)->Unit(benchmark::kMillisecond)->Iterations(10);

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
