// The sales bill query on the generated shop (20,000 goods, a million sales lines): the list of
// one month and of the whole year with its footers, and the lines of one bill, each beside plain
// SQLite running the same statement on the same file. Before the figures it prints SQLite's plan
// for the list, which should search lsxsd by its date index.
// Run from the build folder: bench/bench_billquery (a Release build gives the true ratios).
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "shop/BillWidgets.h"
#include "stock/BillQuerySql.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include "BenchCompare.h"

#include <QApplication>
#include <QSqlQuery>

#include <cstdio>

namespace {

// Holds two connections to one library file: the program's shared one and `plain`, opened directly
// with SQLite, so both sides of a comparison read the same data.
struct Shop {
    TestEnv env;
    sqlite3 *plain = nullptr;
    QString bill;

    Shop()
    {
        const QString e = TestShop::openLibrary(env, Db::shared(), TestShop::BenchShop);
        if (!e.isEmpty())
            qFatal("%s", qPrintable(e));
        // The file is known only once openLibrary has set up the shared connection, so the plain
        // one must be opened after it.
        const QString file = Db::shared().target().file;
        sqlite3_open_v2(file.toUtf8().constData(), &plain, SQLITE_OPEN_READWRITE, nullptr);
        // Lets the plain connection wait up to five seconds for a lock held by the other one
        // before it reports busy.
        sqlite3_busy_timeout(plain, 5000);
        Clock::set(QDateTime(QDate(2026, 6, 10), QTime(10, 0)));
        // Takes the earliest bill from 15 May 2025 on as the sample for the bill-lines bench;
        // `bill` stays empty if there is none.
        QSqlQuery q = Db::run(Db::shared(), QStringLiteral(
            "select id from lsxsd where xsrq>='2025-05-15' order by xsrq limit 1"));
        if (q.next())
            bill = q.value(0).toString();
    }
    ~Shop() { sqlite3_close(plain); }
};

// The fixture is built by the first call and destroyed by benchTearDown(). The static reference is
// not renewed after that, so nothing may call this once the teardown has run.
Shop &shop()
{
    static Shop &s = benchFixture<Shop>();
    return s;
}

// The same statement through plain SQLite: prepared, its named values bound, every row read.
void plainRows(sqlite3 *db, const QString &sql, const QVariantMap &params, bool explain = false)
{
    sqlite3_stmt *st = nullptr;
    const QByteArray text = ((explain ? QStringLiteral("explain query plan ") : QString()) + sql)
                                .toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), -1, &st, nullptr) != SQLITE_OK)
        qFatal("%s", sqlite3_errmsg(db));
    for (auto it = params.begin(); it != params.end(); ++it) {
        // The map holds bare names while SQLite looks them up with the colon: key "dh" is found as
        // ":dh". Index 0 means the statement doesn't use that name, so a map may hold more values
        // than the text needs.
        const int i = sqlite3_bind_parameter_index(st, (":" + it.key()).toUtf8().constData());
        if (i == 0)
            continue;
        if (it.value().typeId() == QMetaType::Int)
            sqlite3_bind_int(st, i, it.value().toInt());
        else {
            const QByteArray v = it.value().toString().toUtf8();
            // `v` dies at the end of this block while the statement is stepped later, so SQLite
            // must take its own copy.
            sqlite3_bind_text(st, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        }
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        // Column 3 of an "explain query plan" row is the readable description of the step.
        if (explain)
            std::printf("  %s\n", reinterpret_cast<const char *>(sqlite3_column_text(st, 3)));
        else
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
    }
    sqlite3_finalize(st);
}

// Ours opens the set, fetches all its rows and sums the columns in `sums`; the plain side only
// reads the rows. The cost of the footers thus falls wholly on ours and shows in the ratio.
// compare() runs all of ours first, then the plain work the same number of times.
void run(benchmark::State &state, const QString &sql, const QVariantMap &params,
         const QStringList &sums)
{
    Shop &s = shop();
    DataSet set;
    compare(
        state,
        [&] {
            OpenDataSet(&set, sql, params);
            // Opening reads only a first page, so without this ours would be measured on fewer
            // rows than the plain side steps through.
            set.fetchAll();
            for (const QString &f : sums)
                benchmark::DoNotOptimize(set.aggregate(set.fieldIndex(f), FooterKind::Sum));
        },
        [&] { plainRows(s.plain, sql, params); });
    // `set` is declared outside the lambda so that it still holds the last run's rows here.
    state.counters["rows"] = set.recordCount();
}

const QStringList Sums = {"yfje", "sfje", "qkje", "yhje"};

void BM_SalesQueryMonth(benchmark::State &state)
{
    QVariantMap params;
    // The text is built and `params` filled before run() starts, so composing the statement is not
    // timed, and both sides get the same text and values.
    const QString sql = SalesQuerySql(QDate(2025, 5, 1), QDate(2025, 5, 31), QString(), false,
                                      &params);
    run(state, sql, params, Sums);
}
// The count is fixed because the plain side repeats as often as ours: ten runs here mean ten of
// each.
BENCHMARK(BM_SalesQueryMonth)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SalesQueryYear(benchmark::State &state)
{
    QVariantMap params;
    const QString sql = SalesQuerySql(QDate(2025, 1, 1), QDate(2025, 12, 31), QString(), false,
                                      &params);
    run(state, sql, params, Sums);
}
BENCHMARK(BM_SalesQueryYear)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same month as BM_SalesQueryMonth with a search text added, so the two can be set side by
// side to see what the text costs.
void BM_SalesQueryMonthText(benchmark::State &state)
{
    QVariantMap params;
    const QString sql = SalesQuerySql(QDate(2025, 5, 1), QDate(2025, 5, 31),
                                      QStringLiteral("星光"), false, &params);
    run(state, sql, params, Sums);
}
BENCHMARK(BM_SalesQueryMonthText)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SalesBillLines(benchmark::State &state)
{
    const QString bill = shop().bill;
    // The bill number goes both into the call that builds the statement and into the map as "dh",
    // the name plainRows binds.
    run(state, SalesQueryLinesSql(bill), {{QStringLiteral("dh"), bill}}, {"sl", "zje1"});
}
BENCHMARK(BM_SalesBillLines)->Unit(benchmark::kMillisecond)->Iterations(200);

// Its first shop() call builds the fixture, so opening the library is over before any bench runs.
void printPlan()
{
    QVariantMap params;
    const QString sql = SalesQuerySql(QDate(2025, 5, 1), QDate(2025, 5, 31), QString(), false,
                                      &params);
    std::printf("Plan of the month's sales list:\n");
    plainRows(shop().plain, sql, params, true);
    std::printf("Plan of one bill's lines:\n");
    plainRows(shop().plain, SalesQueryLinesSql(shop().bill), {{QStringLiteral("dh"), shop().bill}},
              true);
    // Pushes the plans out ahead of the long runs, even when stdout is a pipe and fully buffered.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    printPlan();
    benchmark::RunSpecifiedBenchmarks();
    benchTearDown();
    return 0;
}
