// The record exports and the text import on 100,000 goods rows of a library: writing the
// comma-separated text file, reading it back into a table, and writing an .xlsx. Each figure
// stands beside plain SQLite doing the same rows, as the counter "x_sqlite": for the exports
// reading every value and writing the same file with the same libraries (GBK through iconv,
// libxlsxwriter), for the import inserting the rows with one prepared statement in one
// transaction. "read_ms" is plain SQLite reading the rows alone. Every figure is CPU time: on
// a shared machine wall time moves with the others' load. The library keeps the connection
// settings the program gives it. Run from the build folder: bench/bench_importexport
//
// The grid window's import loop (GridImport) reads 100,000 rows from an .xlsx and from a .dbf
// into the same table through the data set, beside a plain program doing the same work: the
// same file read with plain C libraries (the .dbf with shapelib and iconv, the .xlsx with
// libzip and expat, as small C readers of workbooks do) and its rows inserted with plain
// SQLite ("ratio"; "plain_read_cpu_ms" its reading alone). "read_cpu_ms" is our reader
// alone. The grid's exports write the 100,000 rows of a grid to .xlsx and .csv, in turns with
// the plain writers above.
//
// The grid's CSV import reads a 10-column UTF-8 file of 100,000 and 1,000,000 records into a
// table with two indexes, through a set that carries a grid window's insert and post events (as
// during an import, they do nothing), beside the sqlite3 command line's ".import --csv" of the
// same file into a copy of the table, run as a child process: "cpu_ms" and "sqlite3_cpu_ms",
// "ratio" the one over the other; "peak_rss_mb" how far the resident memory rose above its
// idle during our import, each size imported by a fresh process of this program of its own.
// "Walk" is the same import with the events run for each record, so that every record goes
// through the set: in turns with a plain program reading and cutting the same file and inserting
// record by record with the same per-record steps ("plain_ms", "ratio").
#include "core/GridImport.h"
#include "core/ImportExport.h"
#include "core/OutputGate.h"
#include "platform/office/DbfReader.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/GridExport.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/office/OfficeFiles.h"
#include "platform/text/Gbk.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/WorkProgress.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchCompare.h"

#include <benchmark/benchmark.h>
#include <expat.h>
#include <iconv.h>
#include <shapefil.h>
#include <zip.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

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
    double sqliteInsertCpuSeconds = 0;   // the same inserts in CPU time
    double plainTextSeconds = 0;
    double plainXlsxSeconds = 0;
};

void run(sqlite3 *db, const QByteArray &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK)
        qFatal("%s: %s", sql.constData(), error);
}

// Inserts the rows with one prepared statement in one transaction: plain SQLite's best.
// `cpuSeconds`, when given, gets the CPU time of the work.
double insertRows(sqlite3 *db, const char *table, double *cpuSeconds = nullptr)
{
    const qint64 started = benchCpuNs();
    const qint64 cpuStart = benchCpuNs();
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
    if (cpuSeconds)
        *cpuSeconds = (benchCpuNs() - cpuStart) / 1e9;
    return (benchCpuNs() - started) / 1e9;
}

// Reads every value of every row as text.
double readRows(sqlite3 *db)
{
    const qint64 started = benchCpuNs();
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
    return (benchCpuNs() - started) / 1e9;
}

// One value as the text file holds it (the rules of the export: line breaks as "#", quotes
// where a reader would cut or trim).
void appendPlainValue(QByteArray &out, const char *utf8, int size)
{
    QByteArray v(utf8, size);
    v.replace("\r\n", "#").replace('\r', '#').replace('\n', '#');
    const bool quote = !v.isEmpty()
                       && (v.contains(',') || v.contains('"') || uchar(v.front()) <= 0x20
                           || uchar(v.back()) <= 0x20);
    if (!quote) {
        out += v;
        return;
    }
    out += '"' + v.replace("\"", "\"\"") + '"';
}

// Every value read and written as the text export writes it, GBK through the same converter;
// `guardFormulas`: a text that a spreadsheet would run as a formula written behind an
// apostrophe, as the grid's CSV writes it.
double writePlainText(sqlite3 *db, const QString &path, bool guardFormulas = false,
                      const char *table = "goods")
{
    const qint64 started = benchCpuNs();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, QByteArray(QByteArray("select * from ") + table).constData(), -1, &st,
                       nullptr);
    QByteArray text;
    for (int c = 0; c < 7; ++c) {
        if (c)
            text += ',';
        text += sqlite3_column_name(st, c);
    }
    text += "\r\n";
    int pending = 0;
    const auto flush = [&] {
        file.write(Gbk::fromUnicodeExtended(QString::fromUtf8(text)));
        text.clear();
    };
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < 7; ++c) {
            if (c)
                text += ',';
            const char *v = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
            if (guardFormulas && v && sqlite3_column_type(st, c) == SQLITE_TEXT
                && (*v == '=' || *v == '+' || *v == '-' || *v == '@'))
                text += '\'';
            appendPlainValue(text, v ? v : "", sqlite3_column_bytes(st, c));
        }
        text += "\r\n";
        if (++pending == 512) {
            flush();
            pending = 0;
        }
    }
    flush();
    sqlite3_finalize(st);
    file.close();
    return (benchCpuNs() - started) / 1e9;
}

// Every value read and written into an .xlsx with libxlsxwriter as the export writes it:
// numbers as number cells, texts as text cells, names in bold.
double writePlainXlsx(sqlite3 *db, const QString &path, const char *table = "goods")
{
    const qint64 started = benchCpuNs();
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format *money = workbook_add_format(book);
    format_set_num_format(money, "#,##0.00");
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, QByteArray(QByteArray("select * from ") + table).constData(), -1, &st,
                       nullptr);
    for (int c = 0; c < 7; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), sqlite3_column_name(st, c), bold);
    lxw_row_t row = 1;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < 7; ++c) {
            if (sqlite3_column_type(st, c) == SQLITE_NULL)
                continue;
            if (c >= 3 && c <= 5) {
                worksheet_write_number(sheet, row, lxw_col_t(c), sqlite3_column_double(st, c),
                                       c == 5 ? money : nullptr);
            } else {
                const char *v = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                if (v && *v)
                    worksheet_write_string(sheet, row, lxw_col_t(c), v, nullptr);
            }
        }
        ++row;
    }
    sqlite3_finalize(st);
    workbook_close(book);
    return (benchCpuNs() - started) / 1e9;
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
        fx->plainTextSeconds = writePlainText(db, fx->dir.filePath(QStringLiteral("plain.txt")));
        fx->plainXlsxSeconds = writePlainXlsx(db, fx->dir.filePath(QStringLiteral("plain.xlsx")));
        run(db, "delete from plain");
        fx->sqliteInsertSeconds = insertRows(db, "plain", &fx->sqliteInsertCpuSeconds);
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
    state.counters["read_ms"] = fixture().sqliteReadSeconds * 1000;
}

void BM_ExportText100k(benchmark::State &state)
{
    Fixture &f = fixture();
    double seconds = 0;
    for (auto _ : state) {
        const qint64 started = benchCpuNs();
        DataSet ds(Db::shared());
        ds.setSql(QStringLiteral("select * from goods"));
        ds.open();
        if (!ExportTextFile(ds, f.textFile))
            state.SkipWithError("nothing written");
        seconds = (benchCpuNs() - started) / 1e9;
    }
    ratio(state, seconds, f.plainTextSeconds);
}
BENCHMARK(BM_ExportText100k)->Unit(benchmark::kMillisecond)->Iterations(1);

// The text file read back by a plain program: decoded from GBK through the same converter,
// split into lines and comma-separated values (quotes undone), and each record inserted into
// `table` with one prepared statement in one transaction, whole numbers and numbers bound as
// such. Returns the records inserted.
int plainTextImport(sqlite3 *db, const QString &path, const char *table)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    const QString text = Gbk::toUnicodeExtended(file.readAll());
    run(db, "begin");
    sqlite3_stmt *st = nullptr;
    const QByteArray sql = QByteArray("insert into ") + table + " values (?,?,?,?,?,?,?)";
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    int records = 0;
    bool header = true;
    for (const QStringView line : QStringView(text).split(QStringLiteral("\r\n"))) {
        if (header || line.isEmpty()) {
            header = false;
            continue;
        }
        QStringList values;
        QString value;
        bool quoted = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line.at(i);
            if (quoted) {
                if (c == u'"' && i + 1 < line.size() && line.at(i + 1) == u'"') {
                    value += u'"';
                    ++i;
                } else if (c == u'"') {
                    quoted = false;
                } else {
                    value += c;
                }
            } else if (c == u'"') {
                quoted = true;
            } else if (c == u',') {
                values << value;
                value.clear();
            } else {
                value += c;
            }
        }
        values << value;
        for (int c = 0; c < 7; ++c) {
            const QString v = values.value(c);
            if (c == 3) {
                sqlite3_bind_int64(st, c + 1, v.toLongLong());
            } else if (c == 4) {
                sqlite3_bind_double(st, c + 1, v.toDouble());
            } else {
                const QByteArray u = v.toUtf8();
                sqlite3_bind_text(st, c + 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
            }
        }
        if (sqlite3_step(st) != SQLITE_DONE)
            qFatal("insert: %s", sqlite3_errmsg(db));
        sqlite3_reset(st);
        ++records;
    }
    sqlite3_finalize(st);
    run(db, "commit");
    return records;
}

// The text file imported into an empty table, in turns with the plain program reading the same
// file into a table of its own ("sqlite_ms", "ratio" = ours / plain); each side empties its
// table before its run, off both clocks.
void BM_ImportText100k(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!QFile::exists(f.textFile)) {
        DataSet ds(Db::shared());
        ds.setSql(QStringLiteral("select * from goods"));
        ExportTextFile(ds, f.textFile);
    }
    sqlite3 *db = Db::shared().sqliteHandle();
    int imported = 0, plainImported = 0;
    compareInTurns(
        state,
        [&] {
            state.PauseTiming();
            run(db, "delete from copy");
            DataSet ds(Db::shared());
            ds.setSql(QStringLiteral("select * from copy"));
            ds.open();
            state.ResumeTiming();
            return benchCpuNsOf([&] { imported = ImportTextFile(f.textFile, ds); });
        },
        [&] {
            run(db, "delete from plain");
            return benchCpuNsOf([&] { plainImported = plainTextImport(db, f.textFile, "plain"); });
        });
    state.counters["rows"] = Rows;
    if (imported != Rows || plainImported != Rows)
        state.SkipWithError("not every row imported");
}
BENCHMARK(BM_ImportText100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportXlsx100k(benchmark::State &state)
{
    Fixture &f = fixture();
    double seconds = 0;
    for (auto _ : state) {
        const qint64 started = benchCpuNs();
        DataSet ds(Db::shared());
        ds.setSql(QStringLiteral("select * from goods"));
        DataSource src(&ds);
        ExportToExcel(src, f.dir.filePath(QStringLiteral("goods.xlsx")),
                      OutputGate::exportOutsideApplications());
        seconds = (benchCpuNs() - started) / 1e9;
    }
    ratio(state, seconds, f.plainXlsxSeconds);
}
BENCHMARK(BM_ExportXlsx100k)->Unit(benchmark::kMillisecond)->Iterations(1);

// The goods rows as a workbook and as a dBase table with the table's field names, written
// once with the libraries' own calls.
QString sourceFile(const QString &suffix)
{
    Fixture &f = fixture();
    const QString path = f.dir.filePath(QStringLiteral("source.") + suffix);
    if (QFile::exists(path))
        return path;
    const char *names[] = {"编号", "名称", "备注", "数量", "单价", "金额", "日期"};
    if (suffix == QLatin1String("xlsx")) {
        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE;
        lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
        lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
        for (int c = 0; c < 7; ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), names[c], nullptr);
        for (int i = 0; i < Rows; ++i) {
            const lxw_row_t r = lxw_row_t(i + 1);
            worksheet_write_string(sheet, r, 0, QByteArray::number(100000 + i).constData(),
                                   nullptr);
            worksheet_write_string(sheet, r, 1,
                                   QStringLiteral("测试商品%1号").arg(i).toUtf8().constData(),
                                   nullptr);
            if (i % 10 == 0)
                worksheet_write_string(sheet, r, 2, "第一行", nullptr);
            worksheet_write_number(sheet, r, 3, i % 97, nullptr);
            worksheet_write_number(sheet, r, 4, 12.35, nullptr);
            worksheet_write_number(sheet, r, 5, 1234.5, nullptr);
            worksheet_write_string(sheet, r, 6, "2018-03-05", nullptr);
        }
        workbook_close(book);
        return path;
    }
    DBFHandle h = DBFCreateEx(QFile::encodeName(path).constData(), "LDID/122");
    const QByteArray gbk[] = {Gbk::fromUnicode(QStringLiteral("编号")),
                              Gbk::fromUnicode(QStringLiteral("名称")),
                              Gbk::fromUnicode(QStringLiteral("备注")),
                              Gbk::fromUnicode(QStringLiteral("数量")),
                              Gbk::fromUnicode(QStringLiteral("单价")),
                              Gbk::fromUnicode(QStringLiteral("金额")),
                              Gbk::fromUnicode(QStringLiteral("日期"))};
    DBFAddField(h, gbk[0].constData(), FTString, 20, 0);
    DBFAddField(h, gbk[1].constData(), FTString, 40, 0);
    DBFAddField(h, gbk[2].constData(), FTString, 20, 0);
    DBFAddField(h, gbk[3].constData(), FTInteger, 5, 0);
    DBFAddField(h, gbk[4].constData(), FTDouble, 10, 2);
    DBFAddField(h, gbk[5].constData(), FTDouble, 12, 2);
    DBFAddNativeFieldType(h, gbk[6].constData(), 'D', 8, 0);
    const QByteArray firstLine = Gbk::fromUnicode(QStringLiteral("第一行"));
    for (int i = 0; i < Rows; ++i) {
        DBFWriteStringAttribute(h, i, 0, QByteArray::number(100000 + i).constData());
        const QByteArray name = Gbk::fromUnicode(QStringLiteral("测试商品%1号").arg(i));
        DBFWriteStringAttribute(h, i, 1, name.constData());
        DBFWriteStringAttribute(h, i, 2, i % 10 ? "" : firstLine.constData());
        DBFWriteIntegerAttribute(h, i, 3, i % 97);
        DBFWriteDoubleAttribute(h, i, 4, 12.35);
        DBFWriteDoubleAttribute(h, i, 5, 1234.5);
        // shapelib writes date fields as numbers (yyyymmdd); a string there is stored as "0".
        DBFWriteIntegerAttribute(h, i, 6, 20180305);
    }
    DBFClose(h);
    return path;
}


// The plain program's side of an import: one prepared insert in one transaction, fed a row
// of values at a time. CPU time of everything from the file's opening to the commit.
struct PlainImport {
    sqlite3 *db = nullptr;
    sqlite3_stmt *st = nullptr;
    qint64 cpuStart = 0;
    qint64 readNs = 0;   // CPU time spent outside SQLite

    explicit PlainImport(sqlite3 *d) : db(d)
    {
        run(db, "delete from plain");
        cpuStart = benchCpuNs();
        run(db, "begin");
        sqlite3_prepare_v2(db, "insert into plain values (?,?,?,?,?,?,?)", -1, &st, nullptr);
    }
    void text(int column, const char *utf8, int size)
    {
        if (size <= 0)
            sqlite3_bind_null(st, column + 1);
        else
            sqlite3_bind_text(st, column + 1, utf8, size, SQLITE_TRANSIENT);
    }
    void insert()
    {
        const qint64 t = benchCpuNs();
        if (sqlite3_step(st) != SQLITE_DONE)
            qFatal("insert: %s", sqlite3_errmsg(db));
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        readNs -= benchCpuNs() - t;
    }
    // CPU seconds of the whole import; `readSeconds` gets the part outside SQLite.
    double finish(double *readSeconds)
    {
        sqlite3_finalize(st);
        run(db, "commit");
        const qint64 all = benchCpuNs() - cpuStart;
        *readSeconds = (all + readNs) / 1e9;
        return all / 1e9;
    }
};

// The .dbf through shapelib as a plain program reads one: a string per field, GBK through
// iconv (ASCII as it is), numbers and dates from their text.
double plainDbfImport(sqlite3 *db, const QString &path, double *readSeconds)
{
    PlainImport out(db);
    DBFHandle h = DBFOpen(QFile::encodeName(path).constData(), "rb");
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    char utf8[512];
    const int records = DBFGetRecordCount(h);
    for (int r = 0; r < records; ++r) {
        if (DBFIsRecordDeleted(h, r))
            continue;
        for (int c = 0; c < 3; ++c) {
            char *in = const_cast<char *>(DBFReadStringAttribute(h, r, c));
            size_t inLeft = strlen(in);
            // ASCII needs no conversion, as our reader also knows.
            if (std::all_of(in, in + inLeft, [](char ch) { return uchar(ch) < 0x80; })) {
                out.text(c, in, int(inLeft));
                continue;
            }
            char *o = utf8;
            size_t outLeft = sizeof utf8;
            iconv(cd, &in, &inLeft, &o, &outLeft);
            out.text(c, utf8, int(o - utf8));
        }
        sqlite3_bind_int(out.st, 4, DBFReadIntegerAttribute(h, r, 3));
        sqlite3_bind_double(out.st, 5, DBFReadDoubleAttribute(h, r, 4));
        sqlite3_bind_double(out.st, 6, DBFReadDoubleAttribute(h, r, 5));
        const char *d = DBFReadStringAttribute(h, r, 6);
        if (strlen(d) == 8) {
            const char date[] = {d[0], d[1], d[2], d[3], '-', d[4], d[5], '-', d[6], d[7]};
            out.text(6, date, 10);
        }
        out.insert();
    }
    iconv_close(cd);
    DBFClose(h);
    return out.finish(readSeconds);
}

// The .xlsx as small C readers of workbooks read one: the parts unpacked by libzip and
// parsed by expat as they come, the shared strings first, then the sheet's cells a row at a
// time.
struct PlainSheet {
    PlainImport *out = nullptr;
    std::vector<std::string> shared;
    std::string chars;
    bool collecting = false;
    bool sharedCell = false;
    int column = 0;
    int row = 0;
    std::string cells[7];

    static int columnOf(const char *ref)
    {
        int c = 0;
        for (; *ref >= 'A' && *ref <= 'Z'; ++ref)
            c = c * 26 + (*ref - 'A' + 1);
        return c - 1;
    }
    static void XMLCALL start(void *data, const XML_Char *name, const XML_Char **attrs)
    {
        auto *p = static_cast<PlainSheet *>(data);
        if (!strcmp(name, "si")) {
            p->shared.emplace_back();
        } else if (!strcmp(name, "t") || !strcmp(name, "v")) {
            p->collecting = true;
            p->chars.clear();
        } else if (!strcmp(name, "c")) {
            p->sharedCell = false;
            for (int i = 0; attrs[i]; i += 2) {
                if (!strcmp(attrs[i], "r"))
                    p->column = columnOf(attrs[i + 1]);
                else if (!strcmp(attrs[i], "t"))
                    p->sharedCell = !strcmp(attrs[i + 1], "s");
            }
        }
    }
    static void XMLCALL end(void *data, const XML_Char *name)
    {
        auto *p = static_cast<PlainSheet *>(data);
        if (!strcmp(name, "t") && !p->shared.empty()) {
            p->shared.back() += p->chars;
            p->collecting = false;
        } else if (!strcmp(name, "v")) {
            p->collecting = false;
            if (p->column >= 0 && p->column < 7)
                p->cells[p->column] = p->sharedCell ? p->shared.at(size_t(atoi(p->chars.c_str())))
                                                    : p->chars;
        } else if (!strcmp(name, "row")) {
            if (p->row++ > 0) {
                for (int c : {0, 1, 2, 6})
                    p->out->text(c, p->cells[c].data(), int(p->cells[c].size()));
                sqlite3_bind_int(p->out->st, 4, atoi(p->cells[3].c_str()));
                sqlite3_bind_double(p->out->st, 5, atof(p->cells[4].c_str()));
                sqlite3_bind_double(p->out->st, 6, atof(p->cells[5].c_str()));
                p->out->insert();
            }
            for (std::string &cell : p->cells)
                cell.clear();
        }
    }
    static void XMLCALL text(void *data, const XML_Char *s, int len)
    {
        auto *p = static_cast<PlainSheet *>(data);
        if (p->collecting)
            p->chars.append(s, size_t(len));
    }
    void parse(zip_t *zip, const char *part)
    {
        XML_Parser parser = XML_ParserCreate("UTF-8");
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, start, end);
        XML_SetCharacterDataHandler(parser, text);
        zip_file_t *f = zip_fopen(zip, part, 0);
        char buffer[65536];
        zip_int64_t n = 0;
        while (f && (n = zip_fread(f, buffer, sizeof buffer)) > 0)
            XML_Parse(parser, buffer, int(n), 0);
        XML_Parse(parser, buffer, 0, 1);
        if (f)
            zip_fclose(f);
        XML_ParserFree(parser);
    }
};

double plainXlsxImport(sqlite3 *db, const QString &path, double *readSeconds)
{
    PlainImport out(db);
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, nullptr);
    PlainSheet sheet;
    sheet.out = &out;
    sheet.parse(zip, "xl/sharedStrings.xml");
    sheet.parse(zip, "xl/worksheets/sheet1.xml");
    zip_close(zip);
    return out.finish(readSeconds);
}

// The import loop over a reader into a fresh copy of the goods table, by position.
void gridImport(benchmark::State &state, const QString &suffix)
{
    Fixture &f = fixture();
    const QString path = sourceFile(suffix);
    const auto makeReader = [&]() -> std::unique_ptr<PlainDb::Reader> {
        if (suffix == QLatin1String("dbf"))
            return std::make_unique<PlainDb::DbfReader>(path, PlainDb::PathScope::File);
        return PlainDb::makeReader(PlainDb::SourceKind::Excel, path);
    };
    double cpuSeconds = 0;
    int stored = 0;
    for (auto _ : state) {
        QSqlQuery(Db::shared().db()).exec(QStringLiteral("delete from copy"));
        const qint64 cpuStart = benchCpuNs();
        std::unique_ptr<PlainDb::Reader> reader = makeReader();
        QString error;
        if (!reader->open(&error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        DataSet ds(Db::shared());
        ds.setSql(QStringLiteral("select * from copy"));
        ds.open();
        const auto source = GridImport::readerSource(*reader, 0);
        const GridImport::Result r = GridImport::importRows(*source, ds, {});
        stored = r.stored;
        cpuSeconds = (benchCpuNs() - cpuStart) / 1e9;
        if (!r.error.isEmpty())
            state.SkipWithError(qPrintable(r.error));
    }
    if (stored != Rows)
        state.SkipWithError("not every row imported");

    // Our reader alone, every row handed to a sink that keeps nothing; the least of three
    // runs, as the machine's load moves single runs.
    double readCpuSeconds = 0;
    for (int run = 0; run < 3; ++run) {
        const qint64 readStart = benchCpuNs();
        std::unique_ptr<PlainDb::Reader> reader = makeReader();
        QString error;
        int rows = 0;
        if (reader->open(&error))
            reader->readRows(0, [&rows](const PlainDb::Row &) { return ++rows > 0; }, &error);
        benchmark::DoNotOptimize(rows);
        const double seconds = (benchCpuNs() - readStart) / 1e9;
        readCpuSeconds = run == 0 ? seconds : std::min(readCpuSeconds, seconds);
    }

    // The plain program doing the same work, on a connection of its own.
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(f.library).constData(), &db);
    double plainReadSeconds = 0;
    const double plainCpuSeconds = suffix == QLatin1String("dbf")
                                       ? plainDbfImport(db, path, &plainReadSeconds)
                                       : plainXlsxImport(db, path, &plainReadSeconds);
    sqlite3_stmt *count = nullptr;
    sqlite3_prepare_v2(db, "select count(*) from plain", -1, &count, nullptr);
    if (sqlite3_step(count) != SQLITE_ROW || sqlite3_column_int(count, 0) != Rows)
        state.SkipWithError("the plain import did not store every row");
    sqlite3_finalize(count);
    sqlite3_close(db);

    // On a shared machine wall time moves with the others' load: CPU time on both sides.
    state.counters["rows"] = Rows;
    state.counters["cpu_ms"] = cpuSeconds * 1000;
    state.counters["read_cpu_ms"] = readCpuSeconds * 1000;
    state.counters["plain_cpu_ms"] = plainCpuSeconds * 1000;
    state.counters["plain_read_cpu_ms"] = plainReadSeconds * 1000;
    state.counters["ratio"] = cpuSeconds / plainCpuSeconds;
}

void BM_GridImportXlsx100k(benchmark::State &state) { gridImport(state, QStringLiteral("xlsx")); }
BENCHMARK(BM_GridImportXlsx100k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GridImportDbf100k(benchmark::State &state) { gridImport(state, QStringLiteral("dbf")); }
BENCHMARK(BM_GridImportDbf100k)->Unit(benchmark::kMillisecond)->Iterations(1);

// The grid's export of every row (nothing selected) of a grid over the goods, in turns with the
// plain writer of the same format writing the same rows ("sqlite_ms", "ratio" = ours / plain).
void gridExport(benchmark::State &state, GridExport::Format format, const QString &name,
                const std::function<double(sqlite3 *, const QString &)> &plainWriter)
{
    Fixture &f = fixture();
    sqlite3 *db = Db::shared().sqliteHandle();
    compareInTurns(
        state,
        [&] {
            state.PauseTiming();
            DataSet ds(Db::shared());
            ds.setSql(QStringLiteral("select * from goods"));
            ds.open();
            DataSource source(&ds);
            DataGrid grid;
            grid.setDataSource(&source);
            grid.buildDefaultColumns();
            state.ResumeTiming();
            return benchCpuNsOf(
                [&] {
                    GridExport::exportGrid(grid, format, f.dir.filePath(name),
                                           OutputGate::exportOutsideApplications());
                });
        },
        [&] {
            return qint64(plainWriter(db, f.dir.filePath(QStringLiteral("plain-") + name)) * 1e9);
        });
    state.counters["rows"] = Rows;
}

void BM_GridExportXlsx100k(benchmark::State &state)
{
    gridExport(state, GridExport::Format::Xlsx, QStringLiteral("grid.xlsx"),
               [](sqlite3 *db, const QString &path) { return writePlainXlsx(db, path); });
}
BENCHMARK(BM_GridExportXlsx100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The grid's CSV is the text file's format (GBK, commas, quotes where a reader would cut or
// trim) with texts that look like formulas guarded: so is the plain writer's.
void BM_GridExportCsv100k(benchmark::State &state)
{
    gridExport(state, GridExport::Format::Csv, QStringLiteral("grid.csv"),
               [](sqlite3 *db, const QString &path) { return writePlainText(db, path, true); });
}
BENCHMARK(BM_GridExportCsv100k)->Unit(benchmark::kMillisecond)->Iterations(3);

qint64 statusKb(const char *key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stoll(line.substr(std::strlen(key)));
    }
    return 0;
}

// A grid's export of every row of a 1,000,000-row table (nothing selected), with its
// progress window up, beside `sqlite3 -csv` piped into `iconv` writing the same rows as GBK
// ("cli_ms": the CPU time of both; "ratio" ours over it), and beside the plain writer above in
// this process ("plain_ms", "plain_ratio"). "peak_rss_mb": how far the resident memory rose
// above its idle during the export; "kept_rss_mb": what it still held after;
// "longest_stall_ms": the longest time the window thread went without taking events.
void gridExport1M(benchmark::State &state, GridExport::Format format, const char *extension)
{
    Fixture &f = fixture();
    constexpr int Copies = 10;
    static const bool made = [&] {
        QSqlQuery q(Db::shared().db());
        q.exec(QString::fromLatin1(CreateGoods).replace(QStringLiteral("%s"),
                                                         QStringLiteral("goods1m")));
        for (int i = 0; i < Copies; ++i)
            q.exec(QStringLiteral("insert into goods1m select * from goods"));
        return true;
    }();
    benchmark::DoNotOptimize(made);
    sqlite3 *db = Db::shared().sqliteHandle();
    const bool csv = format == GridExport::Format::Csv;
    const QString ours = f.dir.filePath(QStringLiteral("grid1m.") + QLatin1String(extension));
    const QString cli = f.dir.filePath(QStringLiteral("cli1m.csv"));
    const QByteArray command = "sqlite3 -csv '" + QFile::encodeName(f.library)
                               + "' 'select * from goods1m' | iconv -f UTF-8 -t GB18030 > '"
                               + QFile::encodeName(cli) + "'";
    WorkProgress::setShowAfter(0);
    qint64 oursNs = 0, cliNs = 0, plainNs = 0, peakKb = 0, keptKb = 0, stallNs = 0;
    int64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            DataSet ds(Db::shared());
            ds.setSql(QStringLiteral("select * from goods1m"));
            ds.open();
            DataSource source(&ds);
            DataGrid grid;
            grid.setDataSource(&source);
            grid.buildDefaultColumns();
            grid.show();
            QCoreApplication::processEvents();
            std::ofstream("/proc/self/clear_refs") << "5";
            const qint64 idleKb = statusKb("VmRSS:");
            // A timer of no interval fires whenever the thread takes events.
            QElapsedTimer clock;
            qint64 last = 0;
            QTimer turn;
            turn.setInterval(0);
            QObject::connect(&turn, &QTimer::timeout, [&] {
                stallNs = qMax(stallNs, clock.nsecsElapsed() - last);
                last = clock.nsecsElapsed();
            });
            turn.start();
            state.ResumeTiming();
            clock.start();
            oursNs += benchCpuNsOf([&] {
                if (!GridExport::exportGrid(grid, format, ours,
                                            OutputGate::exportOutsideApplications()))
                    state.SkipWithError("the export failed");
            });
            stallNs = qMax(stallNs, clock.nsecsElapsed() - last);
            state.PauseTiming();
            turn.stop();
            peakKb = qMax(peakKb, statusKb("VmHWM:") - idleKb);
            keptKb = qMax(keptKb, statusKb("VmRSS:") - idleKb);
        }
        if (csv) {
            rusage before{}, after{};
            getrusage(RUSAGE_CHILDREN, &before);
            if (std::system(command.constData()) != 0)
                state.SkipWithError("sqlite3 | iconv failed");
            getrusage(RUSAGE_CHILDREN, &after);
            const auto ns = [](const rusage &u) {
                return qint64(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000000
                       + qint64(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1000;
            };
            cliNs += ns(after) - ns(before);
            plainNs += qint64(writePlainText(db, f.dir.filePath(QStringLiteral("plain1m.csv")),
                                             true, "goods1m") * 1e9);
        } else {
            plainNs += qint64(
                writePlainXlsx(db, f.dir.filePath(QStringLiteral("plain1m.xlsx")), "goods1m")
                * 1e9);
        }
        state.ResumeTiming();
        ++n;
    }
    QFile written(ours);
    if (!csv && written.size() < 1000000)
        state.SkipWithError("no sheet written");
    qint64 lines = 0;
    if (written.open(QIODevice::ReadOnly)) {
        while (!written.atEnd()) {
            const QByteArray piece = written.read(1 << 20);
            lines += piece.count('\n');
        }
    }
    // Line breaks inside the memo's quoted values count too: one more per tenth row.
    if (csv && lines != 1 + qint64(Rows) * Copies + qint64(Rows) * Copies / 10)
        state.SkipWithError("not every row written");
    const double runs = double(qMax<int64_t>(1, n));
    state.counters["rows"] = Rows * Copies;
    state.counters["ours_ms"] = double(oursNs) / runs / 1e6;
    if (csv) {
        state.counters["cli_ms"] = double(cliNs) / runs / 1e6;
        state.counters["ratio"] = double(oursNs) / double(qMax<qint64>(1, cliNs));
    }
    state.counters["plain_ms"] = double(plainNs) / runs / 1e6;
    state.counters["plain_ratio"] = double(oursNs) / double(qMax<qint64>(1, plainNs));
    state.counters["peak_rss_mb"] = peakKb / 1024.0;
    state.counters["kept_rss_mb"] = keptKb / 1024.0;
    state.counters["longest_stall_ms"] = stallNs / 1e6;
}
void BM_GridExportCsv1M(benchmark::State &state)
{
    gridExport1M(state, GridExport::Format::Csv, "csv");
}
BENCHMARK(BM_GridExportCsv1M)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same rows into an .xlsx beside the plain writer of a sheet above ("plain_ms"): the
// sheet's exact amounts put in and the file packed with the window taking events.
void BM_GridExportXlsx1M(benchmark::State &state)
{
    gridExport1M(state, GridExport::Format::Xlsx, "xlsx");
}
BENCHMARK(BM_GridExportXlsx1M)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- the grid's CSV import beside sqlite3 ------------------------------------------------

const char *const CreateCsvTable =
    "create table if not exists %s (编号 varchar(20), 名称 varchar(40), 规格 varchar(20), "
    "单位 varchar(10), 数量 integer, 单价 float, 金额 money, 日期 date, 备注 text, 在售 bit);"
    "create unique index if not exists %s_code on %s (编号);"
    "create index if not exists %s_name on %s (名称)";

QString csvFile(int rows)
{
    const QString path = fixture().dir.filePath(QStringLiteral("import%1.csv").arg(rows));
    if (QFile::exists(path))
        return path;
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        qFatal("cannot write the CSV file");
    QByteArray text = "编号,名称,规格,单位,数量,单价,金额,日期,备注,在售\r\n";
    for (int i = 0; i < rows; ++i) {
        text += QStringLiteral("C%1,礼品%2号,12x8cm,个,%3,12.35,1234.5,2018-03-05,%4,%5\r\n")
                    .arg(i, 7, 10, QLatin1Char('0'))
                    .arg(i)
                    .arg(i % 97)
                    .arg(i % 10 ? QString() : QStringLiteral("\"第一行\r\n第二行，\"\"引\"\"\""))
                    .arg(i % 2)
                    .toUtf8();
        if (text.size() > (1 << 20)) {
            out.write(text);
            text.clear();
        }
    }
    out.write(text);
    return path;
}

void makeCsvTable(const char *name)
{
    QByteArray sql = CreateCsvTable;
    sql.replace("%s", name);
    for (const QByteArray &one : sql.split(';'))
        QSqlQuery(Db::shared().db()).exec(QString::fromUtf8(one));
    QSqlQuery(Db::shared().db()).exec(QStringLiteral("delete from ") + QLatin1String(name));
}


// sqlite3 importing the file into the table, in CPU seconds of the child; -1 when it fails.
double sqlite3Import(const QString &library, const QString &file, const char *table)
{
    const QByteArray db = QFile::encodeName(library);
    const QByteArray command = ".import --csv --skip 1 " + QFile::encodeName(file) + ' ' + table;
    char *argv[] = {const_cast<char *>("sqlite3"), const_cast<char *>(db.constData()),
                    const_cast<char *>(command.constData()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sqlite3", nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status))
        return -1;
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int rowsOf(const char *table)
{
    QSqlQuery q(Db::shared().db());
    q.exec(QStringLiteral("select count(*) from ") + QLatin1String(table));
    return q.next() ? q.value(0).toInt() : -1;
}

// Our import of the file into csv_ours, run by the child process: prints its CPU
// nanoseconds, how far its resident memory rose above its idle, and the records stored.
int csvImportChild(const QString &library, const QString &path, InsertEvents events)
{
    if (!Db::shared().open(Db::Target::library(library)))
        return 1;
    DataSet ds(Db::shared());
    ds.setSql(QStringLiteral("select * from csv_ours"));
    ds.open();
    // A grid window's set: its rules' events, which do nothing for an imported record.
    const auto nothing = [](DataSet &) {};
    ds.BeforeInsert = nothing;
    ds.OnNewRecord = nothing;
    ds.BeforePost = nothing;
    std::ofstream("/proc/self/clear_refs") << "5";
    const qint64 idleKb = statusKb("VmRSS:");
    QElapsedTimer sincePaint;
    sincePaint.start();
    int moves = 0;
    int stored = 0;
    const qint64 start = benchCpuNs();
    try {
        stored = ImportCsvFile(path, ds, nullptr,
                               [&](int, int) {
                                   if (sincePaint.elapsed() >= 250) {
                                       ++moves;
                                       sincePaint.restart();
                                   }
                               },
                               events);
    } catch (const DataSetError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    const qint64 cpuNs = benchCpuNs() - start;
    const qint64 peakKb = statusKb("VmHWM:") - idleKb;
    benchmark::DoNotOptimize(moves);
    ds.close();
    Db::closeAll();
    std::printf("%lld %lld %d\n", static_cast<long long>(cpuNs), static_cast<long long>(peakKb),
                stored);
    return 0;
}

// The record-by-record walk done by a plain program: the file read and decoded, its records
// cut (quotes, doubled quotes, line breaks inside quotes), each record's values taken as their
// fields' kinds, the three insert events called, one prepared insert per record in one
// transaction with its row id read back, and the record kept as the set keeps it. Returns its
// CPU nanoseconds; *stored gets the records inserted.
qint64 plainCsvWalk(const QString &library, const QString &path, const char *table, int *stored)
{
    const qint64 start = benchCpuNs();
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(library).constData(), &db);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    const QString text = QString::fromUtf8(file.readAll());
    run(db, "begin");
    sqlite3_stmt *st = nullptr;
    const QByteArray sql = QByteArray("insert into ") + table
                           + " (编号, 名称, 规格, 单位, 数量, 单价, 金额, 日期, 备注, 在售)"
                             " values (?,?,?,?,?,?,?,?,?,?)";
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    const std::function<void()> beforeInsert = [] {}, onNewRecord = [] {}, beforePost = [] {};
    std::vector<QVariantList> kept;
    QStringList values;
    QString value;
    bool header = true;
    const auto record = [&] {
        if (header) {
            header = false;
            return;
        }
        beforeInsert();
        onNewRecord();
        QVariantList row;
        row.reserve(values.size());
        for (int c = 0; c < values.size(); ++c) {
            const QString &v = values.at(c);
            switch (c) {
            case 4:
            case 9: row << (v.isEmpty() ? QVariant() : QVariant(v.toLongLong())); break;
            case 5:
            case 6: row << (v.isEmpty() ? QVariant() : QVariant(v.toDouble())); break;
            case 7: {
                const QDate d = QDate::fromString(v, QStringLiteral("yyyy-MM-dd"));
                row << (d.isValid() ? QVariant(d.toString(Qt::ISODate)) : QVariant());
                break;
            }
            default: row << v;
            }
        }
        beforePost();
        for (int c = 0; c < row.size(); ++c) {
            const QVariant &v = row.at(c);
            if (v.isNull()) {
                sqlite3_bind_null(st, c + 1);
            } else if (v.typeId() == QMetaType::LongLong) {
                sqlite3_bind_int64(st, c + 1, v.toLongLong());
            } else if (v.typeId() == QMetaType::Double) {
                sqlite3_bind_double(st, c + 1, v.toDouble());
            } else {
                const QByteArray utf8 = v.toString().toUtf8();
                sqlite3_bind_text(st, c + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            }
        }
        if (sqlite3_step(st) != SQLITE_DONE)
            qFatal("insert: %s", sqlite3_errmsg(db));
        sqlite3_reset(st);
        row << QVariant(qint64(sqlite3_last_insert_rowid(db)));
        kept.push_back(std::move(row));
    };
    bool quoted = false;
    const QStringView all(text);
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c != u'"') {
                qsizetype j = i + 1;
                while (j < n && all[j] != u'"')
                    ++j;
                value += all.sliced(i, j - i);
                i = j - 1;
            } else if (i + 1 < n && text.at(i + 1) == u'"') {
                value += text.at(++i);
            } else {
                quoted = false;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            values << std::exchange(value, QString());
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            values << std::exchange(value, QString());
            record();
            values.clear();
        } else {
            qsizetype j = i + 1;
            while (j < n && all[j] != u',' && all[j] != u'"' && all[j] != u'\r'
                   && all[j] != u'\n')
                ++j;
            value += all.sliced(i, j - i);
            i = j - 1;
        }
    }
    sqlite3_finalize(st);
    run(db, "commit");
    sqlite3_close(db);
    *stored = int(kept.size());
    return benchCpuNs() - start;
}

// The walk (a grid window's import, its events run for every record) in turns with the plain
// program walking the same records ("plain_ms", "ratio" = ours / plain).
void gridCsvImportWalk(benchmark::State &state)
{
    const int rows = int(state.range(0));
    Fixture &f = fixture();
    const QString path = csvFile(rows);
    qint64 peakKb = 0;
    int stored = 0;
    int plainStored = 0;
    compareInTurns(
        state,
        [&]() -> qint64 {
            state.PauseTiming();
            makeCsvTable("csv_ours");
            state.ResumeTiming();
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--csv-import-child"), f.library, path,
                         QStringLiteral("run")});
            const bool ran = child.waitForFinished(-1)
                             && child.exitStatus() == QProcess::NormalExit
                             && child.exitCode() == 0;
            const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split(' ');
            if (!ran || out.size() != 3) {
                state.SkipWithError(child.readAllStandardError().constData());
                return 0;
            }
            peakKb = out.at(1).toLongLong();
            stored = out.at(2).toInt();
            return out.at(0).toLongLong();
        },
        [&] {
            makeCsvTable("csv_plain");
            return plainCsvWalk(f.library, path, "csv_plain", &plainStored);
        },
        "plain_ms");
    if (stored != rows || rowsOf("csv_ours") != rows)
        state.SkipWithError("not every record imported");
    if (plainStored != rows || rowsOf("csv_plain") != rows)
        state.SkipWithError("the plain walk did not insert every record");
    state.counters["rows"] = rows;
    state.counters["peak_rss_mb"] = peakKb / 1024.0;
    QSqlQuery(Db::shared().db()).exec(QStringLiteral("delete from csv_ours"));
    QSqlQuery(Db::shared().db()).exec(QStringLiteral("delete from csv_plain"));
}

void gridCsvImport(benchmark::State &state, InsertEvents events)
{
    const int rows = int(state.range(0));
    Fixture &f = fixture();
    const QString path = csvFile(rows);
    double cpuSeconds = 0;
    qint64 peakKb = 0;
    int stored = 0;
    for (auto _ : state) {
        makeCsvTable("csv_ours");
        // Each size in a process of its own: memory an earlier import left with the allocator
        // would hide part of this one's.
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--csv-import-child"), f.library, path,
                     events == InsertEvents::Run ? QStringLiteral("run")
                                                 : QStringLiteral("nothing")});
        const bool ran = child.waitForFinished(-1) && child.exitStatus() == QProcess::NormalExit
                         && child.exitCode() == 0;
        const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split(' ');
        if (!ran || out.size() != 3) {
            state.SkipWithError(child.readAllStandardError().constData());
            return;
        }
        cpuSeconds = out.at(0).toLongLong() / 1e9;
        peakKb = out.at(1).toLongLong();
        stored = out.at(2).toInt();
    }
    if (stored != rows || rowsOf("csv_ours") != rows)
        state.SkipWithError("not every record imported");

    makeCsvTable("csv_plain");
    const double plainSeconds = sqlite3Import(f.library, path, "csv_plain");
    if (plainSeconds < 0 || rowsOf("csv_plain") != rows)
        state.SkipWithError("sqlite3 did not import every record");
    state.counters["rows"] = rows;
    state.counters["cpu_ms"] = cpuSeconds * 1000;
    state.counters["sqlite3_cpu_ms"] = plainSeconds * 1000;
    state.counters["ratio"] = cpuSeconds / plainSeconds;
    state.counters["peak_rss_mb"] = peakKb / 1024.0;
    QSqlQuery(Db::shared().db()).exec(QStringLiteral("delete from csv_ours"));
    QSqlQuery(Db::shared().db()).exec(QStringLiteral("delete from csv_plain"));
}

void BM_GridCsvImport(benchmark::State &state) { gridCsvImport(state, InsertEvents::DoNothing); }
BENCHMARK(BM_GridCsvImport)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_GridCsvImportWalk(benchmark::State &state) { gridCsvImportWalk(state); }
BENCHMARK(BM_GridCsvImportWalk)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 5 && QByteArray(argv[1]) == "--csv-import-child")
        return csvImportChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                              QByteArray(argv[4]) == "run" ? InsertEvents::Run
                                                           : InsertEvents::DoNothing);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
