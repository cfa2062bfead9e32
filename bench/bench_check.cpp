// 数据查重 on the bench shop: the grouping of the sales lines (lsxssp, a million rows) on two
// fields to the first painted page, and the deletion of the surplus of a 100,000-row table with
// 10,000 groups of ten. Each figure is printed beside plain SQLite doing the same work
// ("sqlite_ms") and as a ratio ("ratio" = our time / SQLite time).
// Run from a Release build folder: bench/bench_check [--small].
#include "core/Globals.h"
#include "grid/Check.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/ui/Msg.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>

#include "BenchCompare.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

// Both benchmarks drive the real check window without a user: choose ticks the field boxes, the
// button handlers are called directly, and YesSink answers the messages. The plain side works on
// the same file through its own connection. These three sizes are variables because main may
// shrink them, which has to happen before the first call of shop() builds the library.
TestShop::Size Size = TestShop::BenchShop;
int DupRows = 100000;
int DupGroups = 10000;

// Agrees wherever Yes is offered and otherwise answers Ok, so a question raised by a click does
// not wait for a person.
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
        CurUserLevel = 0;
        const QString file = Db::shared().target().file;
        sqlite3_open_v2(file.toUtf8().constData(), &plain, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(plain, 5000);
    }
    // The sink is a member of this object, so it is unhooked before it goes. Both connections are
    // closed here as well, before env is destroyed.
    ~Shop()
    {
        Msg::setSink(nullptr);
        sqlite3_close(plain);
        Db::closeAll();
    }
};

Shop &shop()
{
    static Shop &s = benchFixture<Shop>();
    return s;
}

// Sets every box that carries a fieldName property, so fields not in the list are also unticked;
// other check boxes in the window are left alone.
void choose(TfrmCheck &w, const QStringList &fields)
{
    for (QCheckBox *b : w.findChildren<QCheckBox *>())
        if (b->property("fieldName").isValid())
            b->setChecked(fields.contains(b->property("fieldName").toString()));
}

void BM_CheckTwoFields(benchmark::State &state)
{
    Shop &s = shop();
    // The window is made once, outside the compared work, so only the click is set against the
    // plain query.
    TfrmCheck w(QStringLiteral("lsxssp"), false);
    choose(w, {QStringLiteral("spid"), QStringLiteral("sl")});
    compare(
        state, [&] { w.btnCheckClick(); },
        [&] {
            plainSqliteRows(s.plain, "select spid, sl, count(*) from lsxssp T group by spid, sl"
                                     " having count(*)>1",
                            40);
        });
}
BENCHMARK(BM_CheckTwoFields)->Unit(benchmark::kMillisecond);

// Both sides delete from this table, so each starts by building it anew. The call lies inside the
// compared work and its cost is part of both sides.
void makeDuplicates(sqlite3 *db)
{
    sqlite3_exec(db, "drop table if exists dup", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "create table dup (id integer primary key, a integer, b varchar(10))",
                 nullptr, nullptr, nullptr);
    // QString::arg leaves the doubled percent sign as it is, so it is turned into SQL's modulo
    // afterwards. With the full sizes i runs from 1 to 100,000 and a is i % 10000, so each value
    // from 0 to 9999 occurs ten times, always with b = 'x'.
    const QByteArray fill =
        QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where "
                       "i < %1) insert into dup (a, b) select i %% %2, 'x' from n")
            .arg(DupRows)
            .arg(DupGroups)
            .toUtf8()
            .replace("%%", "%");
    sqlite3_exec(db, fill.constData(), nullptr, nullptr, nullptr);
}

void BM_DeleteSurplus(benchmark::State &state)
{
    Shop &s = shop();
    compare(
        state,
        [&] {
            makeDuplicates(s.plain);
            TfrmCheck w(QStringLiteral("dup"), false);
            choose(w, {QStringLiteral("a"), QStringLiteral("b")});
            w.btnCheckClick();
            w.btnDeleteClick();
        },
        [&] {
            makeDuplicates(s.plain);
            // The same work by hand: the groups, then each group's surplus in its own
            // transaction, keeping the first record.
            sqlite3_stmt *groups = nullptr;
            sqlite3_prepare_v2(s.plain,
                               "select a, b, count(*) from dup group by a, b having count(*)>1",
                               -1, &groups, nullptr);
            sqlite3_stmt *del = nullptr;
            // The numbered parameters are each used twice but bound once. For a = 1 the ids are 1,
            // 10001 and so on up to 90001; id 1 stays and nine rows go.
            sqlite3_prepare_v2(s.plain,
                               "delete from dup where a=?1 and b=?2 and id<>(select min(id) from "
                               "dup where a=?1 and b=?2)",
                               -1, &del, nullptr);
            // The group query stays open across the commits, which SQLite allows for a reader on
            // the same connection.
            while (sqlite3_step(groups) == SQLITE_ROW) {
                sqlite3_exec(s.plain, "begin", nullptr, nullptr, nullptr);
                sqlite3_bind_int(del, 1, sqlite3_column_int(groups, 0));
                sqlite3_bind_text(del, 2, "x", -1, SQLITE_STATIC);
                sqlite3_step(del);
                sqlite3_reset(del);
                sqlite3_exec(s.plain, "commit", nullptr, nullptr, nullptr);
            }
            sqlite3_finalize(del);
            sqlite3_finalize(groups);
        });
}
// One iteration already removes 90,000 rows in 10,000 groups.
BENCHMARK(BM_DeleteSurplus)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) != "--small")
            continue;
        // Keeps the shape of the full run, ten rows to a group: 1,000 rows in 100 groups.
        Size = {200, 10000, 1000, 50, 50, 20, 20, 10};
        DupRows = 1000;
        DupGroups = 100;
        // Closes the gap left by the switch, so the later parsers see only their own arguments.
        for (int j = i; j + 1 < argc; ++j)
            argv[j] = argv[j + 1];
        --argc;
        break;
    }
    // Must be set before the QApplication is made, since that is when Qt picks its platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchTearDown();
    benchmark::Shutdown();
    return 0;
}
