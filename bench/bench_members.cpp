// The member window on the generated shop (a thousand members whose cards are on every fifth of
// a million sales lines' bills): the member list, "全部消费记录" and one member's consumption
// history, each beside the same statement run by plain SQLite on the same file. Run from the
// build folder: bench/bench_members (a Release build gives the true ratios).
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "pos/hygl_data.h"
#include "shop/BillWidgets.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include "BenchCompare.h"

#include <QApplication>

namespace {

struct Shop {
    TestEnv env;
    sqlite3 *plain = nullptr;
    QString card;

    Shop()
    {
        const QString e = TestShop::openLibrary(env, Db::shared(), TestShop::BenchShop);
        if (!e.isEmpty())
            qFatal("%s", qPrintable(e));
        sqlite3_open_v2(Db::shared().target().file.toUtf8().constData(), &plain,
                        SQLITE_OPEN_READONLY, nullptr);
        card = Db::scalar(Db::shared(), QStringLiteral("select hykh from lsxsd"
                                                       " where hykh<>'' limit 1"))
                   .toString();
    }
    ~Shop() { sqlite3_close(plain); }
};

Shop &shop()
{
    static Shop &s = benchFixture<Shop>();
    return s;
}

// Our statement with its card numbers written in, for plain SQLite.
QByteArray plainText(QString sql, const QString &card)
{
    for (const char *p : {":hostkykh1", ":hostkykh"})
        sql.replace(QString::fromLatin1(p), QLatin1Char('\'') + card + QLatin1Char('\''));
    return sql.toUtf8();
}

void run(benchmark::State &state, const QString &sql, const QVariantMap &params,
         const QString &card)
{
    Shop &s = shop();
    DataSet set;
    const QByteArray plain = plainText(sql, card);
    compare(
        state,
        [&] {
            OpenDataSet(&set, sql, params);
            set.fetchAll();
            benchmark::DoNotOptimize(set.fetchedRows());
        },
        [&] { plainSqliteRows(s.plain, plain.constData()); });
}

void BM_MemberList(benchmark::State &state) { run(state, MembersSql(), {}, {}); }
BENCHMARK(BM_MemberList)->Unit(benchmark::kMillisecond);

void BM_AllConsumption(benchmark::State &state)
{
    run(state, ConsumptionHistorySql(true), {}, {});
}
BENCHMARK(BM_AllConsumption)->Unit(benchmark::kMillisecond);

void BM_OneMembersConsumption(benchmark::State &state)
{
    const QString card = shop().card;
    run(state, ConsumptionHistorySql(false),
        {{QStringLiteral("hostkykh"), card}, {QStringLiteral("hostkykh1"), card}}, card);
}
BENCHMARK(BM_OneMembersConsumption)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchTearDown();
    return 0;
}
