// The query builder and 全部替换 on the bench shop: a three-condition query over the sales
// lines (lsxssp, a million rows) applied to the first painted page; the value list of a field
// of a 12,000-row table (5001 values); 全部替换 over 100,000 rows. Each figure is printed
// beside plain SQLite doing the same work ("sqlite_ms") and as a ratio ("ratio" = our time /
// SQLite time).
// Run from a Release build folder: bench/bench_query [--small] (--small: a shop of a hundredth
// of the size, to try the program quickly).
#include "core/Globals.h"
#include "grid/Query.h"
#include "grid/Replace.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Msg.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>

#include "BenchCompare.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>

namespace {

TestShop::Size Size = TestShop::BenchShop;
constexpr int Screen = 40;
int ReplaceRows = 100000;

// Answers every question with Yes and shows nothing.
class YesSink : public Msg::Sink
{
public:
    Msg::Button answer(const Msg::Record &m) override
    {
        return (m.buttons & Msg::Yes) ? Msg::Yes : Msg::Ok;
    }
};

struct Shop {
    TestEnv env;
    YesSink yes;
    sqlite3 *plain = nullptr;

    Shop()
    {
        const QString e = TestShop::openLibrary(env, Db::shared(), Size);
        if (!e.isEmpty())
            qFatal("%s", qPrintable(e));
        Msg::setSink(&yes);
        Db::run(Db::shared(), QStringLiteral("create table vals (v varchar(20))"));
        Db::run(Db::shared(), QStringLiteral(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 12000) "
            "insert into vals select 'v' || i from n"));
        // 全部替换's own table and one for each plain counterpart, with the same rows.
        for (const char *table : {"repl", "repl_one", "repl_rows"}) {
            Db::run(Db::shared(), QStringLiteral("create table %1 (id integer primary key, "
                                                 "name varchar(20))").arg(QLatin1String(table)));
            Db::run(Db::shared(), QStringLiteral(
                "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                "insert into %2 (name) select '礼品a' || i from n")
                .arg(ReplaceRows).arg(QLatin1String(table)));
        }
        const QString file = Db::shared().target().file;
        sqlite3_open_v2(file.toUtf8().constData(), &plain, SQLITE_OPEN_READWRITE, nullptr);
    }
    void plainExec(const char *sql) { sqlite3_exec(plain, sql, nullptr, nullptr, nullptr); }
    ~Shop()
    {
        Msg::setSink(nullptr);
        sqlite3_close(plain);
    }
};

Shop &shop()
{
    static Shop &s = benchFixture<Shop>();
    return s;
}

// Three conditions as the builder writes them, on goods, quantity and price.
const QString Memo = QStringLiteral("[spid]>100 \n And [sl]>=2 \n Or [dj]< 5 ");
const char *PlainWhere = " from lsxssp T where (spid>100 and sl>=2 or dj<5)";

void BM_ApplyQuery(benchmark::State &state)
{
    Shop &s = shop();
    DataSet result(Db::shared());
    DataSource source(&result);
    DataGrid grid;
    grid.setDataSource(&source);
    grid.resize(1000, 700);
    QueryBuild::QueryRequest request;
    request.from = QStringLiteral("lsxssp");
    request.fieldList = QStringLiteral("*");
    request.memo = Memo;
    const QByteArray count = QByteArray("select count(*)") + PlainWhere;
    const QByteArray rows = QByteArray("select *") + PlainWhere;
    compare(
        state,
        [&] {
            int n = 0;
            QueryBuild::ApplyQuery(request, result, &n, nullptr);
            benchmark::DoNotOptimize(n);
            benchmark::DoNotOptimize(grid.view()->viewport()->grab());
        },
        [&] {
            plainSqliteRows(s.plain, count.constData());
            plainSqliteRows(s.plain, rows.constData(), Screen);
        });
}
BENCHMARK(BM_ApplyQuery)->Unit(benchmark::kMillisecond);

void BM_LoadValues(benchmark::State &state)
{
    Shop &s = shop();
    compare(
        state,
        [&] {
            benchmark::DoNotOptimize(
                QueryBuild::LoadFieldValues(QStringLiteral("vals"), QStringLiteral("v"), {}));
        },
        [&] { plainSqliteRows(s.plain, "select distinct v from vals T limit 5001"); });
}
BENCHMARK(BM_LoadValues)->Unit(benchmark::kMillisecond);

// 全部替换 of a text over every record of a 100,000-row set: the first "a" of each value becomes
// "b", then back, so that each round changes every row. Beside it, plain SQLite doing the same
// on a table of its own: one `update ... set name = replace(name, ...)` statement ("sqlite_ms",
// "ratio"), and the rows read, replaced and written back one by one ("rows_ms",
// "rows_ratio"). The three tables must hold the same values afterwards.
void BM_ReplaceAll(benchmark::State &state)
{
    Shop &s = shop();
    DataSet ds(Db::shared());
    ds.setSql(QStringLiteral("select * from repl"));
    ds.open();
    TfrmReplace dialog(ds);
    // A bare set: posting a record runs nothing but its write.
    dialog.setWritesStraight([] { return true; });
    auto *fields = dialog.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    fields->setCurrentIndex(fields->findText(QStringLiteral("name")));
    dialog.findChild<QCheckBox *>(QStringLiteral("chkFuzzy"))->setChecked(true);
    auto *search = dialog.findChild<QLineEdit *>(QStringLiteral("Edit1"));
    auto *value = dialog.findChild<QLineEdit *>(QStringLiteral("Edit2"));
    int round = 0;
    bool counted = true;
    qint64 oursNs = 0;
    for (auto _ : state) {
        const bool odd = ++round % 2;
        search->setText(odd ? QStringLiteral("a") : QStringLiteral("b"));
        value->setText(odd ? QStringLiteral("b") : QStringLiteral("a"));
        const qint64 start = benchCpuNs();
        const int replaced = dialog.btnReplaceAllClick();
        oursNs += benchCpuNs() - start;
        counted = replaced == ReplaceRows && counted;
    }
    const double ours = double(oursNs) / double(qMax(1, round));
    using Step = std::function<void(const char *from, const char *to)>;
    const auto plainRounds = [&](const Step &step) {
        const qint64 start = benchCpuNs();
        for (int r = 1; r <= round; ++r)
            step(r % 2 ? "a" : "b", r % 2 ? "b" : "a");
        return double(benchCpuNs() - start) / double(qMax(1, round));
    };
    const double oneNs = plainRounds([&](const char *from, const char *to) {
        const QByteArray sql = QByteArray("update repl_one set name = replace(name, '") + from
            + "', '" + to + "')";
        s.plainExec("begin");
        s.plainExec(sql.constData());
        s.plainExec("commit");
    });
    sqlite3_stmt *read = nullptr;
    sqlite3_stmt *write = nullptr;
    sqlite3_prepare_v2(s.plain, "select id, name from repl_rows", -1, &read, nullptr);
    sqlite3_prepare_v2(s.plain, "update repl_rows set name = ? where id = ?", -1, &write, nullptr);
    const double rowsNs = plainRounds([&](const char *from, const char *to) {
        s.plainExec("begin");
        std::string name;
        while (sqlite3_step(read) == SQLITE_ROW) {
            name = reinterpret_cast<const char *>(sqlite3_column_text(read, 1));
            const size_t at = name.find(from);
            if (at == std::string::npos)
                continue;
            name.replace(at, 1, to);
            sqlite3_bind_text(write, 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(write, 2, sqlite3_column_int64(read, 0));
            sqlite3_step(write);
            sqlite3_reset(write);
        }
        sqlite3_reset(read);
        s.plainExec("commit");
    });
    sqlite3_finalize(read);
    sqlite3_finalize(write);
    const QString differing = QStringLiteral(
        "select count(*) from repl r join %1 p on p.id = r.id where r.name is not p.name");
    if (!counted)
        state.SkipWithError("not every record was replaced");
    else if (Db::scalar(Db::shared(), differing.arg(QLatin1String("repl_one"))).toInt() != 0
             || Db::scalar(Db::shared(), differing.arg(QLatin1String("repl_rows"))).toInt() != 0)
        state.SkipWithError("the stored values differ from plain SQLite's");
    state.counters["sqlite_ms"] = oneNs / 1e6;
    state.counters["ratio"] = ours / oneNs;
    state.counters["rows_ms"] = rowsNs / 1e6;
    state.counters["rows_ratio"] = ours / rowsNs;
}
BENCHMARK(BM_ReplaceAll)->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) != "--small")
            continue;
        Size = {200, 10000, 1000, 50, 50, 20, 20, 10};
        ReplaceRows = 1000;
        for (int j = i; j + 1 < argc; ++j)
            argv[j] = argv[j + 1];
        --argc;
        break;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchTearDown();
    benchmark::Shutdown();
    return 0;
}
