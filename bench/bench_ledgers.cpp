// The account ledgers on the generated shop (20,000 goods, a million sales lines with purchases,
// returns, payments and receipts): the first tab of one customer and of all customers over one
// month, the goods tab of the same month, and the supplier's first tab for one and all suppliers,
// each read whole with its footers, beside plain SQLite running the same statement on the same
// file.
// Run from the build folder: bench/bench_ledgers (a Release build gives the true ratios).
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "shop/BillWidgets.h"
#include "stock/wlzw_sql.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include "BenchCompare.h"

#include <QApplication>

namespace {

struct Shop {
    TestEnv env;
    sqlite3 *plain = nullptr;
    int customer = 0;

    Shop()
    {
        const QString e = TestShop::openLibrary(env, Db::shared(), TestShop::BenchShop);
        if (!e.isEmpty())
            qFatal("%s", qPrintable(e));
        const QString file = Db::shared().target().file;
        sqlite3_open_v2(file.toUtf8().constData(), &plain, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(plain, 5000);
        customer = TestShop::Customer;
        Clock::set(QDateTime(QDate(2026, 6, 10), QTime(10, 0)));
    }
    ~Shop() { sqlite3_close(plain); }
};

Shop &shop()
{
    static Shop &s = benchFixture<Shop>();
    return s;
}

const QDate From(2025, 5, 1);
const QDate To(2025, 5, 31);

// Ours opens the set, reads every row and its footers; plain runs the same statement with the
// same values and must give as many rows.
void ledger(benchmark::State &state, const QString &sql, const QVariantMap &params,
            const QStringList &sums)
{
    Shop &s = shop();
    DataSet set;
    const QByteArray text = sql.toUtf8();
    int plainRows = 0;
    compare(
        state,
        [&] {
            OpenDataSet(&set, sql, params);
            set.fetchAll();
            for (const QString &f : sums)
                benchmark::DoNotOptimize(set.aggregate(set.fieldIndex(f), FooterKind::Sum));
        },
        [&] { plainRows = plainSqliteRows(s.plain, text, params); });
    state.counters["rows"] = set.recordCount();
    if (set.recordCount() != plainRows || plainRows == 0)
        state.SkipWithError("the two sides read different rows");
}

void BM_CustomerLedgerOne(benchmark::State &state)
{
    QVariantMap params;
    const QString sql = CustomerLedgerSql(shop().customer, From, To, &params);
    ledger(state, sql, params, {"yfje", "sfje", "yhje", "qkje"});
}
BENCHMARK(BM_CustomerLedgerOne)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_CustomerLedgerAll(benchmark::State &state)
{
    QVariantMap params;
    const QString sql = CustomerLedgerSql(0, From, To, &params);
    ledger(state, sql, params, {"yfje", "sfje", "yhje", "qkje"});
}
BENCHMARK(BM_CustomerLedgerAll)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_CustomerGoods(benchmark::State &state)
{
    QVariantMap params;
    const QString sql = CustomerGoodsSql(0, From, To, &params);
    ledger(state, sql, params, {});
}
BENCHMARK(BM_CustomerGoods)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SupplierLedgerOne(benchmark::State &state)
{
    QVariantMap params;
    const QString sql = SupplierLedgerSql(TestShop::Supplier, From, To, &params);
    ledger(state, sql, params, {"yfje", "sfje", "qkje"});
}
BENCHMARK(BM_SupplierLedgerOne)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SupplierLedgerAll(benchmark::State &state)
{
    QVariantMap params;
    const QString sql = SupplierLedgerSql(0, From, To, &params);
    ledger(state, sql, params, {"yfje", "sfje", "qkje"});
}
BENCHMARK(BM_SupplierLedgerAll)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchTearDown();
    return 0;
}
