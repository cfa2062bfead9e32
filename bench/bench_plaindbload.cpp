// Loading a plain database of 100 000 rows into the temporary library: a dBase table and an
// Excel workbook, each beside plain SQLite inserts of the same rows. Run from the build
// folder: bench/bench_plaindbload
#include "platform/office/PlainDbLoader.h"
#include "platform/office/PlainDbReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <shapefil.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

namespace {

// Shared by both source files, the plain inserts and the item counts, so the three benchmarks
// handle equally many rows.
constexpr int Rows = 100000;

// Made at the first call and removed with its contents when the program ends. The source files and
// every target database lie in it.
QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Writes the table on the first call and returns the remembered path afterwards. The result is the
// folder holding goods.dbf, not the file itself.
QString dbfFolder()
{
    static QString made;
    if (!made.isEmpty())
        return made;
    made = folder().filePath(QStringLiteral("dbf"));
    // The folder must exist first, as creating the table does not make it.
    QDir().mkpath(made);
    DBFHandle h = DBFCreateEx(QFile::encodeName(made + QStringLiteral("/goods.dbf")).constData(),
                              "LDID/122");
    // The longest name, "goods item 99999", has 16 characters and fits the 30 of MC. SL stays
    // within 0 to 96 and DJ within 12.35 to 24.35.
    DBFAddField(h, "MC", FTString, 30, 0);
    DBFAddField(h, "SL", FTInteger, 8, 0);
    DBFAddField(h, "DJ", FTDouble, 12, 2);
    for (int i = 0; i < Rows; ++i) {
        DBFWriteStringAttribute(h, i, 0, QByteArray("goods item ").append(QByteArray::number(i))
                                             .constData());
        // The values follow from the row number alone, and the other two writers use the same
        // formulas: row 100 has SL 3 and DJ 12.35 + 9 = 21.35.
        DBFWriteIntegerAttribute(h, i, 1, i % 97);
        DBFWriteDoubleAttribute(h, i, 2, 12.35 + i % 13);
    }
    // Closing completes the table on disk, so it has to come before any reader opens it.
    DBFClose(h);
    return made;
}

QString xlsxFile()
{
    static QString made;
    if (!made.isEmpty())
        return made;
    made = folder().filePath(QStringLiteral("goods.xlsx"));
    lxw_workbook *wb = workbook_new(QFile::encodeName(made).constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, "goods");
    worksheet_write_string(ws, 0, 0, "MC", nullptr);
    worksheet_write_string(ws, 0, 1, "SL", nullptr);
    worksheet_write_string(ws, 0, 2, "DJ", nullptr);
    for (int i = 0; i < Rows; ++i) {
        const QByteArray name = QByteArray("goods item ").append(QByteArray::number(i));
        // Sheet row 0 holds the headings, so data row i goes to sheet row i + 1.
        worksheet_write_string(ws, lxw_row_t(i + 1), 0, name.constData(), nullptr);
        worksheet_write_number(ws, lxw_row_t(i + 1), 1, i % 97, nullptr);
        worksheet_write_number(ws, lxw_row_t(i + 1), 2, 12.35 + i % 13, nullptr);
    }
    // The workbook file is written only here; before this call there is nothing to load.
    workbook_close(wb);
    return made;
}

void loadBench(benchmark::State &state, PlainDb::SourceKind kind, const QString &source)
{
    int round = 0;
    for (auto _ : state) {
        // Each pass loads into a file name of its own: load1.sqlite, load2.sqlite and so on.
        const QString target = folder().filePath(QStringLiteral("load%1.sqlite").arg(++round));
        PlainDb::LoadResult result;
        QString error;
        // Making the reader is inside the timed part, so its cost belongs to the load.
        const auto reader = PlainDb::makeReader(kind, source);
        if (!PlainDb::load(*reader, target, &result, &error)) {
            state.SkipWithError(error.toStdString().c_str());
            // SkipWithError does not leave the loop by itself, hence the return.
            return;
        }
        // Deleting the target is kept off the clock, and only one loaded copy lies on disk at a
        // time.
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

void BM_LoadDbf100k(benchmark::State &state)
{
    // The source is built while the arguments are evaluated, before the timed loop starts.
    loadBench(state, PlainDb::SourceKind::Dbase, dbfFolder());
}

void BM_LoadXlsx100k(benchmark::State &state)
{
    loadBench(state, PlainDb::SourceKind::Excel, xlsxFile());
}

// The same rows written by plain SQLite: one transaction, one prepared insert.
void BM_PlainSqliteInsert100k(benchmark::State &state)
{
    int round = 0;
    for (auto _ : state) {
        const QByteArray file =
            QFile::encodeName(folder().filePath(QStringLiteral("plain%1.sqlite").arg(++round)));
        sqlite3 *db = nullptr;
        sqlite3_open(file.constData(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN; "
                         "CREATE TABLE goods (MC VARCHAR(30), SL INTEGER, DJ FLOAT)",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO goods VALUES (?,?,?)", -1, &st, nullptr);
        for (int i = 0; i < Rows; ++i) {
            const QByteArray name = QByteArray("goods item ").append(QByteArray::number(i));
            sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 2, i % 97);
            sqlite3_bind_double(st, 3, 12.35 + i % 13);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        // An unfinalized statement would make sqlite3_close fail and leave the database open.
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        state.PauseTiming();
        QFile::remove(QString::fromLocal8Bit(file));
        state.ResumeTiming();
    }
    // Three passes count as 300,000 items, from which the rows per second are worked out.
    state.SetItemsProcessed(state.iterations() * Rows);
}

} // namespace

BENCHMARK(BM_LoadDbf100k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadXlsx100k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainSqliteInsert100k)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
