// The record exports and the text import on 100,000 goods rows of a library: writing the
// comma-separated text file, reading it back into a table, and writing an .xlsx. Each figure
// stands beside plain SQLite doing the same rows (reading them all, or inserting them in one
// transaction), as the counter "x_sqlite". Run from the build folder: bench/bench_importexport
#include "core/ImportExport.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/office/OfficeFiles.h"
#include "platform/ui/DataSource.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

constexpr int Rows = 100000;

const char *const CreateGoods =
    "create table %s (编号 varchar(20), 名称 varchar(40), 备注 text, 数量 integer, "
    "单价 float, 金额 money, 日期 date)";

struct Fixture {
    QTemporaryDir dir;
    QString library;
    QString textFile;
    double sqliteReadSeconds = 0;
    double sqliteInsertSeconds = 0;
};

void run(sqlite3 *db, const QByteArray &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK)
        qFatal("%s: %s", sql.constData(), error);
}

// Inserts the rows with one prepared statement in one transaction: plain SQLite's best.
double insertRows(sqlite3 *db, const char *table)
{
    QElapsedTimer t;
    t.start();
    run(db, "begin");
    sqlite3_stmt *st = nullptr;
    const QByteArray sql = QByteArray("insert into ") + table + " values (?,?,?,?,?,?,?)";
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    for (int i = 0; i < Rows; ++i) {
        const QByteArray code = QByteArray::number(100000 + i);
        const QByteArray name = QStringLiteral("测试商品%1号").arg(i).toUtf8();
        sqlite3_bind_text(st, 1, code.constData(), int(code.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, i % 10 ? "" : "第一行\r\n第二行", -1, SQLITE_STATIC);
        sqlite3_bind_int(st, 4, i % 97);
        sqlite3_bind_double(st, 5, 12.35);
        sqlite3_bind_text(st, 6, "1234.5", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 7, "2018-03-05", -1, SQLITE_STATIC);
        if (sqlite3_step(st) != SQLITE_DONE)
            qFatal("insert: %s", sqlite3_errmsg(db));
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    run(db, "commit");
    return t.nsecsElapsed() / 1e9;
}

// Reads every value of every row as text.
double readRows(sqlite3 *db)
{
    QElapsedTimer t;
    t.start();
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "select * from goods", -1, &st, nullptr);
    qint64 bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < 7; ++c) {
            sqlite3_column_text(st, c);
            bytes += sqlite3_column_bytes(st, c);
        }
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(bytes);
    return t.nsecsElapsed() / 1e9;
}

Fixture &fixture()
{
    static Fixture *f = [] {
        auto *fx = new Fixture;
        fx->library = fx->dir.filePath(QStringLiteral("bench.tiq"));
        fx->textFile = fx->dir.filePath(QStringLiteral("goods.txt"));
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(fx->library).constData(), &db);
        run(db, QByteArray(CreateGoods).replace("%s", "goods"));
        run(db, QByteArray(CreateGoods).replace("%s", "copy"));
        run(db, QByteArray(CreateGoods).replace("%s", "plain"));
        insertRows(db, "goods");
        fx->sqliteReadSeconds = readRows(db);
        run(db, "delete from plain");
        fx->sqliteInsertSeconds = insertRows(db, "plain");
        sqlite3_close(db);
        if (!Db::shared().open(Db::Target::library(fx->library)))
            qFatal("cannot open the bench library");
        OfficeFiles::setOpenHook([](const QString &) { return true; });
        return fx;
    }();
    return *f;
}

void ratio(benchmark::State &state, double ourSeconds, double sqliteSeconds)
{
    state.counters["rows"] = Rows;
    state.counters["sqlite_ms"] = sqliteSeconds * 1000;
    state.counters["x_sqlite"] = ourSeconds / sqliteSeconds;
}

void BM_ExportText100k(benchmark::State &state)
{
    Fixture &f = fixture();
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        DataSet ds(Db::sharedDb());
        ds.setSql(QStringLiteral("select * from goods"));
        ds.open();
        if (!ExportTextFile(ds, f.textFile))
            state.SkipWithError("nothing written");
        seconds = t.nsecsElapsed() / 1e9;
    }
    ratio(state, seconds, f.sqliteReadSeconds);
}
BENCHMARK(BM_ExportText100k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ImportText100k(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!QFile::exists(f.textFile)) {
        DataSet ds(Db::sharedDb());
        ds.setSql(QStringLiteral("select * from goods"));
        ExportTextFile(ds, f.textFile);
    }
    double seconds = 0;
    int imported = 0;
    for (auto _ : state) {
        DataSet ds(Db::sharedDb());
        ds.setSql(QStringLiteral("select * from copy"));
        ds.open();
        QElapsedTimer t;
        t.start();
        imported = ImportTextFile(f.textFile, ds);
        seconds = t.nsecsElapsed() / 1e9;
    }
    if (imported != Rows)
        state.SkipWithError("not every row imported");
    ratio(state, seconds, f.sqliteInsertSeconds);
}
BENCHMARK(BM_ImportText100k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ExportXlsx100k(benchmark::State &state)
{
    Fixture &f = fixture();
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        DataSet ds(Db::sharedDb());
        ds.setSql(QStringLiteral("select * from goods"));
        DataSource src(&ds);
        ExportToExcel(src, f.dir.filePath(QStringLiteral("goods.xlsx")));
        seconds = t.nsecsElapsed() / 1e9;
    }
    ratio(state, seconds, f.sqliteReadSeconds);
}
BENCHMARK(BM_ExportXlsx100k)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
