// month() on the server against a plain cast on the same server and table: birthday lists,
// reminders, month statistics and age classes filter 5,000-row tables this way. The figure is
// each query's elapsed time as the program sees it (statement sent, every row of the result
// read), which holds the server's work; ours and the cast run in turns, and "ratio" is the
// median of the turns' ratios, since other users' load moves both. Needs TIQ_PG_* (skipped
// without a server).
#include "BenchCompare.h"

#include "platform/db/Connection.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {

constexpr int Rows = 5000;

struct Server {
    TestEnv env;
    QString error;
    Server()
    {
        if (!TestDb::hasPostgres()) {
            error = TestDb::noPostgresReason();
            return;
        }
        error = TestDb::openFreshPostgres();
        if (!error.isEmpty())
            return;
        // Birthdays over about 55 years, as the shop stores them, in other forms users type,
        // and in a real date column.
        const QString sql = QStringLiteral(
            "create table hy as select i as id, "
            "to_char(date '1950-01-01' + (i * 7 % 20000), 'YYYY-MM-DD') as csrq, "
            "to_char(date '1950-01-01' + (i * 7 % 20000), 'FMYYYY-FMMM-FMDD') as typed, "
            "to_char(timestamp '1950-01-01' + (i * 7 % 20000) * interval '1 day' "
            "+ i * interval '17 second', 'YYYY-MM-DD HH24:MI:SS') as lrsj, "
            "date '1950-01-01' + (i * 7 % 20000) as d "
            "from generate_series(1, %1) as i")
                                .arg(Rows);
        QSqlQuery q(Db::sharedDb());
        if (!q.exec(sql) || !q.exec(QStringLiteral("analyze hy")))
            error = q.lastError().text();
    }
};

// Nanoseconds to run `sql` and read its rows.
qint64 elapsed(const QString &sql)
{
    QElapsedTimer t;
    t.start();
    QSqlQuery q(Db::sharedDb());
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    while (q.next())
        benchmark::DoNotOptimize(q.value(0));
    return t.nsecsElapsed();
}

void compareOnServer(benchmark::State &state, const QString &ours, const QString &cast)
{
    Server &s = benchFixture<Server>();
    if (!s.error.isEmpty()) {
        state.SkipWithError(qPrintable(s.error));
        return;
    }
    elapsed(ours);   // the functions and the table in the server's caches
    elapsed(cast);
    std::vector<double> ratios;
    qint64 oursNs = 0;
    qint64 castNs = 0;
    for (auto _ : state) {
        const qint64 a = elapsed(ours);
        state.PauseTiming();
        const qint64 b = elapsed(cast);
        state.ResumeTiming();
        oursNs += a;
        castNs += b;
        ratios.push_back(double(a) / double(qMax<qint64>(1, b)));
    }
    std::sort(ratios.begin(), ratios.end());
    const double n = double(qMax<size_t>(1, ratios.size()));
    state.counters["ours_ms"] = double(oursNs) / n / 1e6;
    state.counters["cast_ms"] = double(castNs) / n / 1e6;
    state.counters["ratio"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
}

// The shop's own date texts: the figure the speed is held to (3 at most).
void BM_MonthOfStoredDates(benchmark::State &state)
{
    compareOnServer(state, QStringLiteral("select count(*) from hy where month(csrq) = 3"),
                    QStringLiteral("select count(*) from hy where "
                                   "extract(month from cast(csrq as date)) = 3"));
}
BENCHMARK(BM_MonthOfStoredDates)->Unit(benchmark::kMillisecond)->Iterations(41);

// A birthday list: month and day.
void BM_BirthdaysOfStoredDates(benchmark::State &state)
{
    compareOnServer(state,
                    QStringLiteral("select id from hy where month(csrq) = 3 and day(csrq) = 5"),
                    QStringLiteral("select id from hy where "
                                   "extract(month from cast(csrq as date)) = 3 and "
                                   "extract(day from cast(csrq as date)) = 5"));
}
BENCHMARK(BM_BirthdaysOfStoredDates)->Unit(benchmark::kMillisecond)->Iterations(41);

// Stored date-times.
void BM_MonthOfStoredTimes(benchmark::State &state)
{
    compareOnServer(state, QStringLiteral("select count(*) from hy where month(lrsj) = 3"),
                    QStringLiteral("select count(*) from hy where "
                                   "extract(month from cast(lrsj as timestamp)) = 3"));
}
BENCHMARK(BM_MonthOfStoredTimes)->Unit(benchmark::kMillisecond)->Iterations(41);

// Dates typed without leading zeros take the slower reader.
void BM_MonthOfTypedDates(benchmark::State &state)
{
    compareOnServer(state, QStringLiteral("select count(*) from hy where month(typed) = 3"),
                    QStringLiteral("select count(*) from hy where "
                                   "extract(month from cast(typed as date)) = 3"));
}
BENCHMARK(BM_MonthOfTypedDates)->Unit(benchmark::kMillisecond)->Iterations(21);

// A real date column.
void BM_MonthOfDateColumn(benchmark::State &state)
{
    compareOnServer(state, QStringLiteral("select count(*) from hy where month(d) = 3"),
                    QStringLiteral("select count(*) from hy where extract(month from d) = 3"));
}
BENCHMARK(BM_MonthOfDateColumn)->Unit(benchmark::kMillisecond)->Iterations(41);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchTearDown();
    benchmark::Shutdown();
    return 0;
}
