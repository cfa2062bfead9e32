// The statistics wizard on the generated shop's million sales lines (lsxssp) as an application:
// opening the wizard (its first item counts the lines by goods), a count grouped by goods and a
// sum of zje grouped by goods, each into the temporary work table and read whole; and the
// age-range tables of a generated 100,000-record application with two range fields. Each beside
// plain SQLite doing the same grouping on the same file.
// Run from the build folder: bench/bench_tjwizard (a Release build gives the true ratios).
#include "core/Globals.h"
#include "core/SystemTables.h"
#include "grid/TJWizard.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "support/AppFixture.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include "BenchCompare.h"

#include <QApplication>
#include <QSqlQuery>

namespace {

const QString Sales = QStringLiteral("销售明细");
const QString Staff = QStringLiteral("员工档案");
const QStringList Ranges = {QStringLiteral("18岁以下"), QStringLiteral("18-35岁"),
                            QStringLiteral("35-60岁"), QStringLiteral("60岁以上")};

struct Shop {
    TestEnv env;
    sqlite3 *plain = nullptr;

    Shop()
    {
        const QString e = TestShop::openLibrary(env, Db::shared(), TestShop::BenchShop);
        if (!e.isEmpty())
            qFatal("%s", qPrintable(e));
        CurUserLevel = 0;
        Clock::set(QDateTime(QDate(2026, 6, 10), QTime(10, 0)));
        Db::Connection &c = Db::shared();
        // The sales lines as an application whose statistics items are the goods and the amount.
        Db::run(c, QStringLiteral("insert into usys_system (AppTitle, Flag, FirstTable) "
                                  "values (?, '0', 'lsxssp')"),
                Db::positional({Sales}));
        for (const char *f : {"spid", "zje"})
            AppFixture::addDict(Sales, QString::fromLatin1(f),
                                {{QStringLiteral("CField"), QString::fromLatin1(f)},
                                 {QStringLiteral("CountFlag"), 1}});
        // 100,000 staff with two birth-date fields that have age ranges.
        Db::run(c, QStringLiteral("create table staff (id integer primary key, 生日 datetime, "
                                  "入职 datetime)"));
        Db::sharedDb().transaction();
        QSqlQuery q(Db::sharedDb());
        q.prepare(QStringLiteral("insert into staff (生日, 入职) values (?, ?)"));
        for (int i = 0; i < 100000; ++i) {
            q.addBindValue(QDate(1940, 1, 1).addDays(i * 7 % 25000).toString(Qt::ISODate));
            q.addBindValue(QDate(1990, 1, 1).addDays(i * 3 % 12000).toString(Qt::ISODate));
            q.exec();
        }
        Db::sharedDb().commit();
        const QString file = c.target().file;
        sqlite3_open_v2(file.toUtf8().constData(), &plain, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(plain, 5000);
    }
    ~Shop() { sqlite3_close(plain); }
};

Shop &shop()
{
    static Shop &s = benchFixture<Shop>();
    return s;
}

void plainExec(sqlite3 *db, const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK)
        qFatal("%s", err);
}

// Ours: the work table made by the wizard's statement and read whole, as the result grid does.
void groupOurs(const StatGroupQuery &query)
{
    Db::Connection &c = Db::shared();
    try {
        Db::run(c, QStringLiteral("drop table TJTmp"));
    } catch (const std::exception &) {
    }
    Db::run(c, StatWizard::GroupStatement(query));
    DataSet ds(c);
    ds.setSql(QStringLiteral("select * from TJTmp"));
    ds.open();
    for (int r = 0; r < ds.recordCount(); ++r)
        benchmark::DoNotOptimize(ds.cellValue(r, 1));
}

void groupPlain(sqlite3 *db, const char *select)
{
    plainExec(db, "drop table if exists temp.TJTmp2");
    plainExec(db, select);
    plainSqliteRows(db, "select * from TJTmp2");
}

void BM_OpenWizard(benchmark::State &state)
{
    Shop &s = shop();
    CurAppTitle = Sales;
    compare(
        state,
        [] {
            TfrmTJWizard w(Sales);
            w.FormShow();
            benchmark::DoNotOptimize(w.result()->recordCount());
        },
        [&] {
            groupPlain(s.plain, "create temp table TJTmp2 as select spid, count(spid) as 计数 "
                                "from lsxssp group by spid");
        });
}
BENCHMARK(BM_OpenWizard)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CountByGoods(benchmark::State &state)
{
    Shop &s = shop();
    StatGroupQuery query;
    query.table = QStringLiteral("lsxssp");
    query.field = QStringLiteral("spid");
    query.caption = QStringLiteral("商品");
    compare(state, [&] { groupOurs(query); },
            [&] {
                groupPlain(s.plain, "create temp table TJTmp2 as select spid as 商品, "
                                    "count(spid) as 计数 from lsxssp group by spid");
            });
}
BENCHMARK(BM_CountByGoods)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SumByGoods(benchmark::State &state)
{
    Shop &s = shop();
    StatGroupQuery query;
    query.table = QStringLiteral("lsxssp");
    query.field = QStringLiteral("zje");
    query.sumBy = QStringLiteral("spid");
    compare(state, [&] { groupOurs(query); },
            [&] {
                groupPlain(s.plain, "create temp table TJTmp2 as select spid, sum(zje) as 求和 "
                                    "from lsxssp group by spid");
            });
}
BENCHMARK(BM_SumByGoods)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RangeTables(benchmark::State &state)
{
    Shop &s = shop();
    compare(
        state,
        [] {
            StatWizard::BuildRangeTable(0, QStringLiteral("staff"), QStringLiteral("生日"), Ranges,
                                        QString());
            StatWizard::BuildRangeTable(1, QStringLiteral("staff"), QStringLiteral("入职"), Ranges,
                                        QString());
        },
        [&] {
            // The same ages counted by SQLite itself, then one row per range line.
            for (const char *field : {"生日", "入职"}) {
                plainExec(s.plain, "create temp table if not exists r (分类 varchar(20), "
                                   "计数 varchar(10))");
                plainExec(s.plain, "delete from r");
                const QByteArray sql =
                    QStringLiteral("select 2026 - cast(substr(%1,1,4) as integer) - "
                                   "(substr(%1,6,5) > '06-10'), count(*) from staff group by 1")
                        .arg(QString::fromUtf8(field))
                        .toUtf8();
                sqlite3_stmt *st = nullptr;
                sqlite3_prepare_v2(s.plain, sql.constData(), -1, &st, nullptr);
                long long counts[4] = {0, 0, 0, 0};
                while (sqlite3_step(st) == SQLITE_ROW) {
                    const int age = sqlite3_column_int(st, 0);
                    const int n = sqlite3_column_int(st, 1);
                    counts[0] += age <= 18 ? n : 0;
                    counts[1] += age >= 18 && age <= 35 ? n : 0;
                    counts[2] += age >= 35 && age <= 60 ? n : 0;
                    counts[3] += age >= 60 ? n : 0;
                }
                sqlite3_finalize(st);
                for (long long k : counts) {
                    const QByteArray ins =
                        QStringLiteral("insert into r values ('x', '%1')").arg(k).toUtf8();
                    plainExec(s.plain, ins.constData());
                }
            }
        });
}
BENCHMARK(BM_RangeTables)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchTearDown();
    return 0;
}
