// The grid window's record work on a generated 100,000-row application: one post with
// required, unique and automatic-number rules, "清空记录" of 10,000 rows, "添加复制" of 1,000
// selected rows, "年龄自动计算" over 10,000 rows and the first "添加" on the window over every
// row, each beside plain SQLite doing the same work ("sqlite_ms") and as a ratio ("ratio" =
// our time / SQLite time); each times its step alone, not the window's open and close.
// Run from the build folder: bench/bench_gridrecords
#include "core/Globals.h"
#include "core/GridWindowApi.h"
#include "core/ModuleState.h"
#include "core/SystemTables.h"
#include "grid/EditRules.h"
#include "grid/GridInstall.h"
#include "grid/dbgrid.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTableView>

#include "BenchCompare.h"
#include "BenchGrid.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <functional>
#include <memory>

namespace {

constexpr int Rows = 100000;

struct Shop {
    std::unique_ptr<TestEnv> env;
    sqlite3 *plain = nullptr;

    Shop()
    {
        env = std::make_unique<TestEnv>();
        env->msgs().setStrict(false);
        TestDb::openFreshLibrary(*env);
        CreateSystemTables();
        QSqlQuery q(Db::sharedDb());
        q.exec(QStringLiteral("create table gifts (id integer primary key autoincrement, "
                              "code varchar(10) collate nocase, name varchar(20) collate nocase, "
                              "类别 varchar(10) collate nocase, 出生年月 varchar(10), "
                              "年龄 integer)"));
        q.exec(QStringLiteral("create index gifts_code on gifts (code)"));
        q.exec(QStringLiteral("create index gifts_cls on gifts (类别, code)"));
        fill(Rows);
        // The same 10,000 rows in a table without a key: its rows are found by row id.
        q.exec(QStringLiteral("create table gifts_nk (id integer, code varchar(10), "
                              "name varchar(20), 类别 varchar(10), 出生年月 varchar(10), "
                              "年龄 integer)"));
        q.exec(QStringLiteral("insert into gifts_nk select * from gifts where id <= 10000"));
        q.exec(QStringLiteral("create table plain_gifts as select * from gifts where 0"));
        // The same indexes: plain SQLite keeps them up to date as ours does.
        q.exec(QStringLiteral("create index plain_gifts_code on plain_gifts (code)"));
        q.exec(QStringLiteral("create index plain_gifts_cls on plain_gifts (类别, code)"));
        CurAppTitle = QStringLiteral("礼品");
        LoggedIn = true;
        CurUserLevel = 0;
        CurUserName = QStringLiteral("admin");
        InstallGridWindow();
        sqlite3_open_v2(TestDb::libraryPath(*env).toUtf8().constData(), &plain,
                        SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(plain, "pragma synchronous=FULL", nullptr, nullptr, nullptr);
    }
    ~Shop()
    {
        sqlite3_close(plain);
        Db::closeAll();
    }

    static void fill(int rows, const QString &table = QStringLiteral("gifts"))
    {
        QSqlQuery q(Db::sharedDb());
        q.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n "
                              "where i < %1) insert into %2 (code, name, 类别, 出生年月) "
                              "select 'G' || substr('000000' || i, -6), '礼品' || i, "
                              "'C' || (i % 20), '19' || (50 + i % 40) || '-05-01' from n")
                   .arg(rows)
                   .arg(table));
    }

    void plainExec(const char *sql) { sqlite3_exec(plain, sql, nullptr, nullptr, nullptr); }
};

Shop &shop()
{
    static Shop &s = benchFixture<Shop>();
    return s;
}

TfrmDBGrid *openWindow(const QString &condition = QString(),
                       const QString &table = QStringLiteral("gifts"))
{
    OpenTableWindow(table, QStringLiteral("礼品"), condition);
    auto *w = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
    w->BuildGridColumns(w->windowTitle());
    return w;
}

void closeWindow(TfrmDBGrid *w)
{
    w->close();
    delete w;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

DataSet *query(TfrmDBGrid *w) { return w->findChild<DataSet *>(QStringLiteral("ADOQuery")); }

// The nanoseconds of the step alone; the window is closed afterwards, off both clocks.
qint64 timed(benchmark::State &state, TfrmDBGrid *w, const std::function<void()> &step)
{
    const qint64 start = benchCpuNs();
    step();
    const qint64 ns = benchCpuNs() - start;
    state.PauseTiming();
    closeWindow(w);
    state.ResumeTiming();
    return ns;
}

// One post of a new record with a required, a unique and an automatically numbered field.
void BM_PostWithRules(benchmark::State &state)
{
    Shop &s = shop();
    DataSet ds(Db::shared());
    ds.setTableName(QStringLiteral("gifts"));
    ds.open();
    RecordRules rules;
    rules.context.table = QStringLiteral("gifts");
    rules.lists.required = {QStringLiteral("name")};
    rules.lists.requiredCaptions = {QStringLiteral("名称")};
    rules.lists.unique = {QStringLiteral("code")};
    rules.lists.autoAdd = {QStringLiteral("code")};
    rules.attach(ds);
    ClassFieldName = QStringLiteral("类别");
    int n = 0;
    compare(
        state,
        [&] {
            ds.append();
            ds.fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("新礼品"));
            ds.post();
        },
        [&] {
            s.plainExec("select max(code) from gifts where 类别 = 'C1'");
            const QByteArray code = "Z" + QByteArray::number(++n);
            const QByteArray check = "select 1 from gifts where code = '" + code + "'";
            const QByteArray insert = "insert into plain_gifts (code, name, 类别) values ('"
                                      + code + "', '新礼品', 'C1')";
            s.plainExec(check.constData());
            s.plainExec(insert.constData());
        });
}
BENCHMARK(BM_PostWithRules)->Unit(benchmark::kMillisecond);

// "清空记录" of 10,000 rows of one category, with the bar and the event queue pumped, beside
// plain SQLite deleting the same rows of the same table one by one by row id in one
// transaction (ours names each row by its row id and the values it read, so that a row
// changed since stops the command). Each side puts its rows back before its run, off both
// clocks, and each run is checked: every row read is gone, every other row kept, and both
// sides deleted as many rows.
void BM_DeleteAll10k(benchmark::State &state)
{
    Shop &s = shop();
    const char *clear = "delete from gifts where 类别 = 'Z'";
    const char *putBack = "insert into gifts (code, name, 类别) select 'D' || id, name, 'Z' "
                          "from gifts limit 10000";
    const auto count = [](const char *where) {
        return Db::scalar(Db::shared(),
                          QStringLiteral("select count(*) from gifts where %1")
                              .arg(QString::fromUtf8(where)))
            .toInt();
    };
    // Rows left after a run that deleted `deleted` of the `before` rows; false if the run
    // deleted nothing, not all it read, or anything else.
    const auto checked = [&](int before, int deleted) {
        return deleted == 10000 && count("类别 = 'Z'") == 0 && count("1") == before - deleted;
    };
    qint64 oursNs = 0;
    int64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QSqlQuery(Db::sharedDb()).exec(QString::fromUtf8(clear));
        QSqlQuery(Db::sharedDb()).exec(QString::fromUtf8(putBack));
        const int before = count("1");
        TfrmDBGrid *w = openWindow(QStringLiteral("类别='Z'"));
        // The window as the user sees it before the command: painted once already.
        QCoreApplication::processEvents();
        const int read = query(w)->recordCount();
        s.env->msgs().expect(QStringLiteral("是否要删除当前集合中的数据?"), Msg::Yes);
        state.ResumeTiming();
        oursNs += timed(state, w, [&] { w->item(QStringLiteral("DeleteAll"))->trigger(); });
        ++n;
        state.PauseTiming();
        const bool ok = checked(before, read);
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("清空记录 left rows it read or deleted others");
            break;
        }
    }
    if (state.error_occurred())
        return;
    qint64 plainNs = 0;
    for (int64_t i = 0; i < n; ++i) {
        s.plainExec(clear);
        s.plainExec(putBack);
        const int before = count("1");
        int deleted = 0;
        const qint64 start = benchCpuNs();
        s.plainExec("begin");
        sqlite3_stmt *ids = nullptr;
        sqlite3_stmt *del = nullptr;
        sqlite3_prepare_v2(s.plain, "select rowid from gifts where 类别 = 'Z'", -1, &ids,
                           nullptr);
        sqlite3_prepare_v2(s.plain, "delete from gifts where rowid = ?", -1, &del, nullptr);
        while (sqlite3_step(ids) == SQLITE_ROW) {
            sqlite3_bind_int64(del, 1, sqlite3_column_int64(ids, 0));
            if (sqlite3_step(del) == SQLITE_DONE)
                deleted += sqlite3_changes(s.plain);
            sqlite3_reset(del);
        }
        sqlite3_finalize(ids);
        sqlite3_finalize(del);
        s.plainExec("commit");
        plainNs += benchCpuNs() - start;
        if (!checked(before, deleted)) {
            state.SkipWithError("plain delete left rows it read or deleted others");
            return;
        }
    }
    state.counters["sqlite_ms"] = double(plainNs) / double(qMax<int64_t>(1, n)) / 1e6;
    state.counters["ratio"] = double(oursNs) / double(qMax<qint64>(1, plainNs));
}
BENCHMARK(BM_DeleteAll10k)->Unit(benchmark::kMillisecond)->Iterations(5);

// "添加复制" of 1,000 selected rows.
void BM_AddCopies1000(benchmark::State &state)
{
    Shop &s = shop();
    const auto rows = [](const char *table) {
        return Db::scalar(Db::shared(), QStringLiteral("select count(*) from %1")
                                            .arg(QLatin1String(table))).toLongLong();
    };
    const qint64 oursBefore = rows("gifts");
    const qint64 plainBefore = rows("plain_gifts");
    int64_t runs = 0;
    compareStep(
        state,
        [&] {
            state.PauseTiming();
            TfrmDBGrid *w = openWindow();
            // The grid takes its count once the window is up; before that it shows the first
            // page only, and a row past it cannot be selected: the user selects after the
            // count has come in.
            if (!waitForGridCount(w->grid())) {
                state.SkipWithError("the grid's rows were never counted");
                closeWindow(w);
                state.ResumeTiming();
                return qint64(0);
            }
            for (int i = 0; i < 1000; ++i)
                w->grid()->selectRow(i, i > 0);
            state.ResumeTiming();
            ++runs;
            return timed(state, w, [&] {
                w->item(QStringLiteral("mnuMultAddCopy"))->trigger();
                query(w)->post();
            });
        },
        // The command stores its copies in one transaction: so does plain.
        [&] {
            s.plainExec("begin");
            for (int i = 1; i <= 1000; ++i) {
                const QByteArray sql = "insert into plain_gifts (code, name, 类别, 出生年月) "
                                       "select code, name, 类别, 出生年月 from gifts where id = "
                                       + QByteArray::number(i);
                s.plainExec(sql.constData());
            }
            s.plainExec("commit");
        });
    const qint64 ours = rows("gifts") - oursBefore;
    const qint64 plain = rows("plain_gifts") - plainBefore;
    if (ours != 1000 * runs || plain != 1000 * runs) {
        static std::string why;
        why = QStringLiteral("copies stored: ours %1, plain %2 of %3")
                  .arg(ours).arg(plain).arg(1000 * runs).toStdString();
        state.SkipWithError(why.c_str());
    }
}
BENCHMARK(BM_AddCopies1000)->Unit(benchmark::kMillisecond)->Iterations(1);

// "年龄自动计算" over 10,000 rows of the table with a key (range 0) or without one (range 1).
// The ages are cleared before each run of either side, off both clocks, so that every run
// writes every row: a second run over ages already stored would write nothing.
void BM_AgeFill10k(benchmark::State &state)
{
    Shop &s = shop();
    const bool keyless = state.range(0) == 1;
    const QString table = keyless ? QStringLiteral("gifts_nk") : QStringLiteral("gifts");
    // Each age in whole years as of today, one less before this year's birthday, as ours
    // counts it.
    const QDate today = Clock::today();
    const QByteArray update = "update " + table.toUtf8() + " set 年龄 = "
        + QByteArray::number(today.year()) + " - cast(substr(出生年月, 1, 4) as integer) - (substr("
        + "出生年月, 6, 5) > '" + today.toString(QStringLiteral("MM-dd")).toUtf8()
        + "') where id <= 10000";
    const auto clearAges = [&] {
        QSqlQuery(Db::sharedDb())
            .exec(QStringLiteral("update %1 set 年龄 = null where id <= 10000").arg(table));
    };
    qint64 oursNs = 0;
    int64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clearAges();
        TfrmDBGrid *w = openWindow(QStringLiteral("id<=10000"), table);
        state.ResumeTiming();
        oursNs += timed(state, w, [&] { w->item(QStringLiteral("mnuAge"))->trigger(); });
        ++n;
    }
    if (Db::scalar(Db::shared(), QStringLiteral("select count(*) from %1 where id <= 10000 "
                                                "and 年龄 is null").arg(table)).toInt() != 0)
        state.SkipWithError("ages not filled");
    qint64 plainNs = 0;
    for (int64_t i = 0; i < n; ++i) {
        clearAges();
        const qint64 start = benchCpuNs();
        s.plainExec("begin");
        s.plainExec(update.constData());
        s.plainExec("commit");
        plainNs += benchCpuNs() - start;
    }
    state.counters["sqlite_ms"] = double(plainNs) / double(qMax<int64_t>(1, n)) / 1e6;
    state.counters["ratio"] = double(oursNs) / double(qMax<qint64>(1, plainNs));
}
BENCHMARK(BM_AgeFill10k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The first "添加" on the window over every row: the new record ready to type into, beside
// plain SQLite reading the first screen (what the window shows before and after).
void BM_FirstAddOnLargeGrid(benchmark::State &state)
{
    Shop &s = shop();
    compareStep(
        state,
        [&] {
            state.PauseTiming();
            TfrmDBGrid *w = openWindow();
            w->resize(1000, 700);
            benchmark::DoNotOptimize(w->grid()->view()->viewport()->grab());
            state.ResumeTiming();
            return timed(state, w, [&] {
                w->item(QStringLiteral("btnAdd"))->trigger();
                benchmark::DoNotOptimize(w->grid()->view()->viewport()->grab());
                if (query(w)->state() != DataSetState::Insert)
                    state.SkipWithError("no new record");
                query(w)->cancel();
            });
        },
        [&] { plainSqliteRows(s.plain, "select * from gifts", 40); });
}
BENCHMARK(BM_FirstAddOnLargeGrid)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchTearDown();
    benchmark::Shutdown();
    return 0;
}
