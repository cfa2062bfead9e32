// The till's reading windows on the generated shop (20,000 goods, a million till sales lines
// over one year): the sales query's "销售明细" and "销售汇总" over one month, and the reprint
// list of one day with each bill's goods, each beside the same statements stepped by plain
// SQLite on the same file. Run from the build folder: bench/bench_posquery (a Release build
// gives the true ratios).
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "pos/PosSalesData.h"
#include "shop/BillWidgets.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include "BenchCompare.h"

#include <QApplication>

#include <algorithm>

namespace {

const QDate From(2025, 3, 1), To(2025, 3, 31), Day(2025, 3, 14);

struct Shop {
    TestEnv env;
    sqlite3 *plain = nullptr;

    Shop()
    {
        const QString e = TestShop::openLibrary(env, Db::shared(), TestShop::BenchShop);
        if (!e.isEmpty())
            qFatal("%s", qPrintable(e));
        const QString file = Db::shared().target().file;
        sqlite3_open_v2(file.toUtf8().constData(), &plain, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(plain, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    }
    ~Shop() { sqlite3_close(plain); }
};

Shop &shop()
{
    static Shop &s = benchFixture<Shop>();
    return s;
}

// The statement with its values written in, for plain SQLite.
QByteArray literal(QString sql, const QVariantMap &params)
{
    // Longest names first: ":to" must not eat the start of another name.
    QStringList names = params.keys();
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &n : names)
        sql.replace(QLatin1Char(':') + n, QLatin1Char('\'') + params.value(n).toString() + '\'');
    return sql.toUtf8();
}

void query(benchmark::State &state, PosSalesStatement which)
{
    Shop &s = shop();
    QVariantMap params;
    const QString sql = PosSalesSql(which, From, To, &params);
    const QByteArray plainSql = literal(sql, params);
    DataSet ds;
    int rows = 0;
    compare(
        state,
        [&] {
            OpenDataSet(&ds, sql, params);
            ds.fetchAll();
            rows = ds.fetchedRows();
        },
        [&] { benchmark::DoNotOptimize(plainSqliteRows(s.plain, plainSql.constData())); });
    state.counters["rows"] = rows;
}

void BM_SalesDetailMonth(benchmark::State &state) { query(state, PosSalesStatement::SaleLines); }
BENCHMARK(BM_SalesDetailMonth)->Unit(benchmark::kMillisecond);

void BM_SalesSumsMonth(benchmark::State &state) { query(state, PosSalesStatement::SaleSums); }
BENCHMARK(BM_SalesSumsMonth)->Unit(benchmark::kMillisecond);

void BM_ReprintListDay(benchmark::State &state)
{
    Shop &s = shop();
    const QByteArray day = Db::day(Day).toUtf8();
    const QByteArray heads = "select d.id from lsxsd d where d.kh<>0 and d.xsrq>='" + day
                             + "' and d.xsrq<='" + day + " 23:59:59' order by d.xsrq, d.id";
    const QByteArray goods = "select l.xsid, s.spmc from lsxssp l join lsxsd d on d.id=l.xsid"
                             " join spxx s on s.id=l.spid where d.kh<>0 and d.xsrq>='"
                             + day + "' and d.xsrq<='" + day + " 23:59:59' order by l.id";
    qsizetype bills = 0;
    compare(
        state, [&] { bills = ReadReceiptBills(Day).size(); },
        [&] {
            benchmark::DoNotOptimize(plainSqliteRows(s.plain, heads.constData()));
            benchmark::DoNotOptimize(plainSqliteRows(s.plain, goods.constData()));
        });
    state.counters["bills"] = double(bills);
}
BENCHMARK(BM_ReprintListDay)->Unit(benchmark::kMillisecond);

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
