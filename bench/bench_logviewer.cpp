// The operation-log viewer on the generated shop with 200,000 log rows over 20 applications:
// opening the level-0 list and filtering it by one application, and "清空(&A)" of one
// application's rows, beside plain SQLite running the same statements on the same file.
// Run from the build folder: bench/bench_logviewer (a Release build gives the true ratios).
#include "mainwin/LogLogic.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include "BenchCompare.h"

#include <QApplication>

namespace {

// Rows are dealt out in turn, so each application gets 200,000 / 20 = 10,000 of them.
constexpr int LogRows = 200000;
constexpr int Apps = 20;

// The number is padded to two digits: 3 gives 应用03 and 12 gives 应用12. Filling, filtering and
// deleting all build the name here, so they match exactly.
QString appName(int i) { return QStringLiteral("应用%1").arg(i, 2, 10, QLatin1Char('0')); }

// Holds a second, raw SQLite connection to the file the shared connection has open. The log rows
// are written through it and committed before the constructor ends, so both sides read the same
// log.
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
        // Two connections write to one file. While one holds the lock, the other waits up to 5,000
        // ms instead of failing at once.
        sqlite3_busy_timeout(plain, 5000);
        sqlite3_exec(plain, "begin", nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(plain,
                           "insert into usys_log (应用名称, 类型, 用户, 日期, 时间) "
                           "values (?, '打开', ?, '2026-03-11', '09:30:00')",
                           -1, &st, nullptr);
        for (int i = 0; i < LogRows; ++i) {
            // Neighbouring rows belong to different applications: rows 3, 23 and 43 are all 应用03.
            // One application's rows are thus spread over the whole run of inserts, not stored in
            // one block.
            const QByteArray app = appName(i % Apps).toUtf8();
            const QByteArray user = QStringLiteral("用户%1").arg(i % 7).toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the text, because `app` and `user` are gone at
            // the end of each pass.
            sqlite3_bind_text(st, 1, app.constData(), int(app.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, user.constData(), int(user.size()), SQLITE_TRANSIENT);
            sqlite3_step(st);
            // A stepped statement must be reset before new values can be bound to it.
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(plain, "commit", nullptr, nullptr, nullptr);
    }
    ~Shop() { sqlite3_close(plain); }
};

Shop &shop()
{
    static Shop &s = benchFixture<Shop>();
    return s;
}

// The list as the viewer shows it: opened, filtered, counted and its first screen read.
void BM_LogOpenAndFilter(benchmark::State &state)
{
    Shop &s = shop();
    const LogQuery q = OperationLogQuery(0, QStringLiteral("admin"));
    compare(
        state,
        [&] {
            // A new set on each run, so that no rows from the run before are reused.
            DataSet set(Db::shared());
            set.setSql(q.sql);
            set.open();
            benchmark::DoNotOptimize(set.recordCount());
            set.setFilter(LogFilterFor(appName(3)));
            set.setFiltered(true);
            benchmark::DoNotOptimize(set.recordCount());
            // The second bound stops the reading early when the filter leaves fewer than 40 rows.
            for (int r = 0; r < 40 && r < set.recordCount(); ++r)
                benchmark::DoNotOptimize(set.cellText(r, 1));
        },
        [&] {
            benchmark::DoNotOptimize(plainSqliteRows(s.plain, "select count(*) from usys_log"));
            const QByteArray count = QStringLiteral("select count(*) from usys_log where "
                                                    "应用名称='%1'").arg(appName(3)).toUtf8();
            benchmark::DoNotOptimize(plainSqliteRows(s.plain, count.constData()));
            const QByteArray rows = QStringLiteral("select * from usys_log where 应用名称='%1'")
                                        .arg(appName(3)).toUtf8();
            benchmark::DoNotOptimize(plainSqliteRows(s.plain, rows.constData(), 40));
        });
}
// This must stay registered before the clearing benchmark, which empties 应用00 to 应用04 on our side.
// Run after it, the filter on 应用03 would find none of the generated rows.
BENCHMARK(BM_LogOpenAndFilter)->Unit(benchmark::kMillisecond)->Iterations(10);

// Each run clears another application's 10,000 rows: ours the first five, SQLite the next.
void BM_LogClearOneApplication(benchmark::State &state)
{
    Shop &s = shop();
    // Both counters step on with each call, so every delete meets an application that still has
    // its rows.
    int ours = 0;
    int plain = 5;
    compare(
        state,
        [&] {
            int deleted = 0;
            const QString error = ClearOperationLog(appName(ours++), Db::shared(), &deleted);
            if (!error.isEmpty())
                qFatal("%s", qPrintable(error));
            benchmark::DoNotOptimize(deleted);
        },
        [&] {
            const QByteArray sql = QStringLiteral("delete from usys_log where 应用名称='%1'")
                                       .arg(appName(plain++)).toUtf8();
            // Takes the write lock at the start of the transaction, not at the delete.
            sqlite3_exec(s.plain, "begin immediate", nullptr, nullptr, nullptr);
            sqlite3_exec(s.plain, sql.constData(), nullptr, nullptr, nullptr);
            sqlite3_exec(s.plain, "commit", nullptr, nullptr, nullptr);
        });
}
// The count of 5 is tied to the starting numbers 0 and 5. A sixth clear on our side would reach
// 应用05, which the plain side has already emptied.
BENCHMARK(BM_LogClearOneApplication)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchTearDown();
    return 0;
}
