// The record set over a generated 100,000-row goods table, each figure beside plain SQLite doing
// the same work ("sqlite_ms") and as a ratio ("ratio" = DataSet time / SQLite time).
// Run from the build folder: bench/bench_dataset
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "BenchCompare.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <climits>
#include <functional>
#include <vector>

namespace {

constexpr int Rows = 100000;
constexpr int Screen = 40;   // rows of a grid on screen
constexpr int Columns = 6;

struct Shop {
    QTemporaryDir dir;
    QString file;
    Db::Connection conn{QStringLiteral("bench")};
    QSqlDatabase db;
    sqlite3 *plain = nullptr;

    Shop()
    {
        file = dir.filePath(QStringLiteral("bench.tiq"));
        conn.open(Db::Target::library(file, true));
        db = conn.db();
        QSqlQuery q(db);
        q.exec(QStringLiteral("create table spxx (id integer primary key, spid varchar(10), "
                              "mc varchar(20) collate nocase, sl integer, je money, "
                              "rq varchar(19))"));
        q.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n "
                              "where i < %1) insert into spxx select i, 'SP' || i, "
                              "'商品' || (i * 7919 % %1), i % 50, (i % 1000) / 10.0, "
                              "'2006-03-' || (10 + i % 20) from n").arg(Rows));
        sqlite3_open_v2(file.toUtf8().constData(), &plain, SQLITE_OPEN_READONLY, nullptr);
    }
    ~Shop()
    {
        sqlite3_close(plain);
        db = QSqlDatabase();
        conn.close();
    }

    int plainRows(const char *sql, int limit = INT_MAX)
    {
        return plainSqliteRows(plain, sql, limit);
    }
};

Shop &shop()
{
    static Shop &s = benchFixture<Shop>();
    return s;
}

void openGoods(DataSet &ds)
{
    ds.setTableName(QStringLiteral("spxx"));
    ds.open();
}

void readScreen(DataSet &ds, int first)
{
    for (int r = first; r < first + Screen && r < ds.recordCount(); ++r) {
        for (int c = 0; c < Columns; ++c)
            benchmark::DoNotOptimize(ds.cellText(r, c));
    }
}

// Every goods row read by plain SQLite and held in its types, as the set holds its rows.
std::vector<QList<QVariant>> heldGoods(sqlite3 *plain)
{
    std::vector<QList<QVariant>> rows;
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(plain, "select * from spxx", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        QList<QVariant> row;
        row.reserve(Columns);
        for (int c = 0; c < Columns; ++c)
            row << plainSqliteValue(st, c);
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    return rows;
}

void BM_OpenFirstScreen(benchmark::State &state)
{
    Shop &s = shop();
    compare(
        state,
        [&] {
            DataSet ds(s.conn);
            openGoods(ds);
            benchmark::DoNotOptimize(ds.recordCount());
            readScreen(ds, 0);
        },
        [&] {
            s.plainRows("select count(*) from spxx");
            s.plainRows("select * from spxx", Screen);
        });
}
BENCHMARK(BM_OpenFirstScreen)->Unit(benchmark::kMillisecond);

void BM_ScrollToTheEnd(benchmark::State &state)
{
    Shop &s = shop();
    compare(
        state,
        [&] {
            DataSet ds(s.conn);
            openGoods(ds);
            for (int r = 0; r < ds.recordCount(); r += Screen)
                readScreen(ds, r);
        },
        // The same work in plain SQLite: every row held in its types, as the set holds the
        // rows it has read, and every cell's text made, as each screen shows it.
        [&] {
            for (const QList<QVariant> &row : heldGoods(s.plain)) {
                for (const QVariant &v : row)
                    benchmark::DoNotOptimize(v.toString());
            }
        });
}
BENCHMARK(BM_ScrollToTheEnd)->Unit(benchmark::kMillisecond);

// Every row read into the set, as an export or a footer over every row reads it, beside
// plain SQLite stepping through every row and holding its values in their types, as the set
// holds them.
void BM_ReadToTheEnd(benchmark::State &state)
{
    Shop &s = shop();
    int read = 0, plainRead = 0;
    compare(
        state,
        [&] {
            DataSet ds(s.conn);
            openGoods(ds);
            ds.fetchAll();
            read = ds.fetchedRows();
        },
        [&] {
            plainRead = int(heldGoods(s.plain).size());
        });
    if (read != Rows || plainRead != Rows)
        state.SkipWithError("not every row read");
}
BENCHMARK(BM_ReadToTheEnd)->Unit(benchmark::kMillisecond);

// The last record of a set just opened: the set counts its rows and reads its last page from
// the end, the rows between unread; plain SQLite does the same (the count, the first and the
// last page of the set's size). Reading every row is BM_ReadToTheEnd.
void BM_Last(benchmark::State &state)
{
    Shop &s = shop();
    constexpr int Page = 256;   // the record set's first page
    bool atLast = true;
    compare(
        state,
        [&] {
            DataSet ds(s.conn);
            openGoods(ds);
            ds.last();
            atLast = atLast && ds.fieldByName(QStringLiteral("id"))->asInteger() == Rows;
        },
        [&] {
            s.plainRows("select count(*) from spxx");
            s.plainRows("select * from spxx", Page);
            s.plainRows("select * from spxx order by rowid desc", Page);
        });
    if (!atLast)
        state.SkipWithError("not on the last record");
}
BENCHMARK(BM_Last)->Unit(benchmark::kMillisecond);

void BM_FilterSetAndCleared(benchmark::State &state)
{
    Shop &s = shop();
    DataSet ds(s.conn);
    openGoods(ds);
    compare(
        state,
        [&] {
            ds.setFilter(QStringLiteral("[je] > 50 and mc like '商品1*'"));
            ds.setFiltered(true);
            benchmark::DoNotOptimize(ds.recordCount());
            readScreen(ds, 0);
            ds.setFiltered(false);
            readScreen(ds, 0);
        },
        [&] {
            s.plainRows("select count(*) from spxx where je > 50 and mc like '商品1%'");
            s.plainRows("select * from spxx where je > 50 and mc like '商品1%'", Screen);
            s.plainRows("select * from spxx", Screen);
        });
}
BENCHMARK(BM_FilterSetAndCleared)->Unit(benchmark::kMillisecond);

void BM_Sort(benchmark::State &state)
{
    Shop &s = shop();
    DataSet ds(s.conn);
    openGoods(ds);
    bool down = false, plainDown = false;
    compare(
        state,
        [&] {
            ds.setSort(down ? QStringLiteral("mc DESC") : QStringLiteral("mc"));
            down = !down;
            readScreen(ds, 0);
        },
        [&] {
            s.plainRows(plainDown ? "select * from spxx order by mc desc"
                                  : "select * from spxx order by mc",
                        Screen);
            plainDown = !plainDown;
        });
}
BENCHMARK(BM_Sort)->Unit(benchmark::kMillisecond);

void BM_Footers(benchmark::State &state)
{
    Shop &s = shop();
    DataSet ds(s.conn);
    openGoods(ds);
    const int je = ds.fieldIndex(QStringLiteral("je"));
    const int sl = ds.fieldIndex(QStringLiteral("sl"));
    compare(
        state,
        [&] {
            benchmark::DoNotOptimize(ds.aggregateText(je, FooterKind::Sum));
            benchmark::DoNotOptimize(ds.aggregateText(je, FooterKind::Average));
            benchmark::DoNotOptimize(ds.aggregateText(sl, FooterKind::Sum));
            benchmark::DoNotOptimize(ds.aggregateText(sl, FooterKind::Count));
        },
        [&] {
            s.plainRows("select sum(je), count(je) from spxx");
            s.plainRows("select sum(je), count(je) from spxx");
            s.plainRows("select sum(sl), count(sl) from spxx");
            s.plainRows("select count(*) from spxx");
        });
}
BENCHMARK(BM_Footers)->Unit(benchmark::kMillisecond);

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
