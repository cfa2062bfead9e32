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

#include <memory>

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
        Db::run(Db::shared(), QStringLiteral("create table repl (id integer primary key, "
                                             "name varchar(20))"));
        Db::run(Db::shared(), QStringLiteral(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
            "insert into repl (name) select 'a' || i from n").arg(ReplaceRows));
        const QString file = Db::shared().target().file;
        sqlite3_open_v2(file.toUtf8().constData(), &plain, SQLITE_OPEN_READWRITE, nullptr);
    }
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

// Whole-content replacement of every record, alternating between two values so that each
// round changes every row.
void BM_ReplaceAll(benchmark::State &state)
{
    Shop &s = shop();
    DataSet ds(Db::shared());
    ds.setSql(QStringLiteral("select * from repl"));
    ds.open();
    TfrmReplace dialog(ds);
    auto *fields = dialog.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    fields->setCurrentIndex(fields->findText(QStringLiteral("name")));
    dialog.findChild<QCheckBox *>(QStringLiteral("chkField"))->setChecked(true);
    dialog.chkFieldClick();
    auto *value = dialog.findChild<QLineEdit *>(QStringLiteral("Edit2"));
    int round = 0;
    int plainRound = 0;
    compare(
        state,
        [&] {
            value->setText(++round % 2 ? QStringLiteral("x") : QStringLiteral("y"));
            benchmark::DoNotOptimize(dialog.btnReplaceAllClick());
        },
        [&] {
            const char *sql = ++plainRound % 2 ? "update repl set name = 'p' where id = ?"
                                                : "update repl set name = 'q' where id = ?";
            sqlite3_exec(s.plain, "begin", nullptr, nullptr, nullptr);
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(s.plain, sql, -1, &st, nullptr);
            for (int id = 1; id <= ReplaceRows; ++id) {
                sqlite3_bind_int(st, 1, id);
                sqlite3_step(st);
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
            sqlite3_exec(s.plain, "commit", nullptr, nullptr, nullptr);
        });
}
BENCHMARK(BM_ReplaceAll)->Unit(benchmark::kMillisecond)->Iterations(2);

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
