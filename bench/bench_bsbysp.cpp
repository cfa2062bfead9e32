// The stock-bill goods picker on a generated shop of 20,000 goods with stock in both
// warehouses: its first screen for a loss (the warehouse's goods in stock with the footer's
// total stock) and its search, beside plain SQLite on the same file. The picker's lists read
// only spxx and kc, so the shop is generated without its sales. Run from the build folder:
// bench/bench_bsbysp (a Release build gives the true ratios).
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/text/Clock.h"
#include "stock/bsbysp.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include "BenchCompare.h"

#include <QApplication>

namespace {

struct Shop {
    TestEnv env;
    sqlite3 *plain = nullptr;

    Shop()
    {
        TestShop::Size size;
        size.goods = TestShop::BenchShop.goods;
        const QString e = TestShop::openLibrary(env, Db::shared(), size);
        if (!e.isEmpty())
            qFatal("%s", qPrintable(e));
        const QString file = Db::shared().target().file;
        sqlite3_open_v2(file.toUtf8().constData(), &plain, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(plain, 5000);
        Clock::set(QDateTime(QDate(2026, 6, 10), QTime(10, 0)));
    }
    ~Shop() { sqlite3_close(plain); }
};

Shop &shop()
{
    static Shop &s = benchFixture<Shop>();
    return s;
}

StockLineTarget lossBill()
{
    StockLineTarget t;
    t.kind = StockBillKind::Loss;
    t.billNo = QStringLiteral("BS260610000001");
    t.warehouseId = TestShop::MainWarehouse;
    return t;
}

const char *const PlainFirstScreen =
    "select a.*, c.kcsl from spxx a, (select spid, sum(sl) as kcsl from kc where ck=1"
    " group by spid) c where a.id=c.spid and c.kcsl>0 order by a.id";
const char *const PlainTotal =
    "select sum(c.kcsl) from spxx a, (select spid, sum(sl) as kcsl from kc where ck=1"
    " group by spid) c where a.id=c.spid and c.kcsl>0";

void BM_PickerFirstScreen(benchmark::State &state)
{
    Shop &s = shop();
    compare(
        state,
        [&] {
            Tfrmbsbysp picker(lossBill());
            benchmark::DoNotOptimize(picker.goods()->fetchedRows());
        },
        [&] {
            plainSqliteRows(s.plain, PlainFirstScreen, 50);
            plainSqliteRows(s.plain, PlainTotal);
        });
}
BENCHMARK(BM_PickerFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchTearDown();
    benchmark::Shutdown();
    return 0;
}
