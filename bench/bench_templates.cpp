// The template output on a generated application of 10,000 records in a library: one Excel
// template filled with every record (four rules: a list with the running number, a product,
// a date, a number), and 200 Word documents filled from a template with bookmarks, a form
// field and a detail table. The Excel figure stands beside libxlsxwriter writing the same
// cells into a new workbook, as the counter "x_xlsxwriter". A Word template with 60,000 parts
// no fill needs is filled at one bookmark beside copying its entries as stored into a new
// archive (what the fill cannot do without), as "x_storedcopy". Run from the build folder:
// bench/bench_templates
#include "core/Globals.h"
#include "core/OutputGate.h"
#include "grid/TemplateOutput.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Transaction.h"
#include "platform/office/DocxTemplate.h"
#include "platform/office/ZipFile.h"
#include "support/AppFixture.h"
#include "support/TemplateFixtures.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include "BenchCompare.h"

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <memory>

namespace {

// Three benchmarks share one fixture: the first to run builds the application, its templates and
// their rule rows, and opens the record set that both the Excel and the Word run read. The Excel
// and many-part benchmarks time their own work first, then repeat a plain equivalent the same
// number of times and report the ratio of CPU time as a counter. The 200-document run has no
// counterpart and reports only its own time. Output is checked by the number of files, not by
// content.
constexpr int Records = 10000;
constexpr int Documents = 200;

// Members are destroyed in reverse order, so the record set goes before the environment it was
// opened in.
struct Fixture {
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<DataSet> data;
};

// Builds everything on the first call and returns the same object afterwards. A failed library
// open ends the process, so callers need no error check.
Fixture &fixture()
{
    static Fixture &f = benchFixture<Fixture>();
    // A set env marks the fixture as built; without this return each benchmark would insert the
    // records and rules again.
    if (f.env)
        return f;
    f.env = std::make_unique<TestEnv>();
    f.env->msgs().setStrict(false);
    if (!TestDb::openFreshLibrary(*f.env).isEmpty())
        qFatal("library");
    AppDir = f.env->home();
    AppFixture::makeApp(QStringLiteral("客户"), QStringLiteral("people"),
                        {{"id", "identity"}, {"编号", "text:20"}, {"姓名", "text:20"},
                         {"性别", "text:4"}, {"生日", "date"}, {"数量", "money"},
                         {"单价", "money"}});
    // The same title that both template rows below carry as AppName.
    CurAppTitle = QStringLiteral("客户");
    {
        // One transaction spans all the inserts; otherwise SQLite would commit each of the 10,000
        // rows separately.
        Transaction tx(Db::shared());
        // Only the number, name and sex vary. The date and amounts are constant, which lets
        // plainWorkbook write them as literals.
        for (int i = 0; i < Records; ++i)
            TestDb::exec(QStringLiteral("insert into people (编号, 姓名, 性别, 生日, 数量, 单价) "
                                        "values (?, ?, ?, ?, ?, ?)"),
                         {QStringLiteral("C%1").arg(i), QStringLiteral("客户%1").arg(i),
                          i % 2 ? QStringLiteral("男") : QStringLiteral("女"),
                          QStringLiteral("2006-03-05"), 2.5, 3.1});
        tx.commit();
    }
    QDir().mkpath(f.env->path(QStringLiteral("report")));
    TemplateFixtures::makeDocx(f.env->path(QStringLiteral("report/合同.docx")));
    TemplateFixtures::makeXlsx(f.env->path(QStringLiteral("report/名单.xlsx")));
    // The rule rows below and the runs' templateId refer to this template as 1, so it has to be
    // the first row of its table. The same holds for the Excel template.
    TestDb::exec(QStringLiteral("insert into usys_dotab (TableName, AppName, DotName) "
                                "values ('people', '客户', 'report\\合同.docx')"));
    // @GRID1 is no column of people: its rows come from the details callback in the Word run.
    for (const auto &[field, mark] : {std::pair{"姓名", "姓名"}, std::pair{"生日", "生日,日期大写"},
                                      std::pair{"编号", "编号,1,2"}, std::pair{"性别", "Text2"},
                                      std::pair{"@GRID1", "明细"}})
        TestDb::exec(QStringLiteral("insert into usys_dotab1 (Tableid, Field, BookMark) "
                                    "values (1, ?, ?)"),
                     {QString::fromUtf8(field), QString::fromUtf8(mark)});
    TestDb::exec(QStringLiteral("insert into usys_xlstab (TableName, AppName, xlsFileName, "
                                "Firstrow, sheetname, reportname) values ('people', '客户', "
                                "'report\\名单.xlsx', 2, 'sheet1', '名单')"));
    // These rules fix what plainWorkbook has to write. Columns count from 1 here, and quantity
    // times price is 2.5 * 3.1 = 7.75 in every row.
    for (const auto &[field, col] : {std::pair{"序号,姓名", 1}, std::pair{"数量*单价", 2},
                                     std::pair{"生日", 3}, std::pair{"数量", 4}})
        TestDb::exec(QStringLiteral("insert into usys_xlstab1 (Tableid, Field, col) "
                                    "values (1, ?, ?)"),
                     {QString::fromUtf8(field), col});
    f.data = std::make_unique<DataSet>(Db::shared());
    f.data->setSql(QStringLiteral("select * from people order by id"));
    f.data->open();
    // Reading all rows here keeps the database reads of the set-up out of the timed loops.
    f.data->fetchAll();

    return f;
}

// The same cells written by libxlsxwriter into a new workbook.
void plainWorkbook(Fixture &f)
{
    const QByteArray file = QFile::encodeName(f.env->path(QStringLiteral("plain.xlsx")));
    lxw_workbook *wb = workbook_new(file.constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, "sheet1");
    for (int i = 0; i < Records; ++i) {
        const QByteArray name = QStringLiteral("%1 客户%2").arg(i + 1).arg(i).toUtf8();
        // libxlsxwriter counts rows and columns from 0, so i = 0 lands in sheet row 2, matching
        // Firstrow 2, and column 0 matches rule column 1. The first cell reads "1 客户0".
        worksheet_write_string(ws, lxw_row_t(i + 1), 0, name.constData(), nullptr);
        worksheet_write_number(ws, lxw_row_t(i + 1), 1, 7.75, nullptr);
        worksheet_write_string(ws, lxw_row_t(i + 1), 2, "2006-03-05", nullptr);
        worksheet_write_number(ws, lxw_row_t(i + 1), 3, 2.5, nullptr);
    }
    // The file is assembled and packed only on close, so this call belongs in the measured time.
    if (workbook_close(wb) != LXW_NO_ERROR)
        qFatal("libxlsxwriter could not write its workbook");
}

void BM_ExcelTemplate10k(benchmark::State &state)
{
    Fixture &f = fixture();
    // Taken after fixture(), so building the application is not counted.
    const qint64 start = benchCpuNs();
    for (auto _ : state) {
        TemplateOutput::ExcelRun run;
        run.data = f.data.get();
        run.templateId = 1;
        const TemplateOutput::Outcome out =
            TemplateOutput::writeExcel(run, OutputGate::exportOutsideApplications());
        if (out.files.isEmpty())
            state.SkipWithError("no workbook");
    }
    // Nanoseconds to seconds per pass: 1.2e9 ns over 3 passes gives 0.4, shown below in
    // milliseconds as 400.
    const double ours = (benchCpuNs() - start) / 1e9 / double(state.iterations());
    // libxlsxwriter as often, in the same run.
    const qint64 plainStart = benchCpuNs();
    // The benchmark's own timer stopped when the state loop ended, so this work shows up only in
    // the counters.
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i)
        plainWorkbook(f);
    const double plain = (benchCpuNs() - plainStart) / 1e9 / double(state.iterations());
    state.counters["xlsxwriter_ms"] = plain * 1e3;
    state.counters["x_xlsxwriter"] = ours / plain;
}
// A fixed count skips the library's search for a suitable number of iterations, which would repeat
// these slow passes.
BENCHMARK(BM_ExcelTemplate10k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WordDocuments200(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        // The record set is shared, so each pass goes back to the first record wherever an earlier
        // run left it.
        f.data->first();
        TemplateOutput::WordRun run;
        run.data = f.data.get();
        run.templateId = 1;
        run.templateFile = TemplateOutput::locateTemplate(QStringLiteral("report\\合同.docx"));
        run.range = 2;
        run.count = Documents;
        // The argument is ignored: each call gives the same table of two captions and two rows.
        run.details = [](int) {
            return std::optional<TemplateOutput::DetailTable>(TemplateOutput::DetailTable{
                {QStringLiteral("品名"), QStringLiteral("数量")},
                {{QStringLiteral("笔"), QStringLiteral("2")}, {QStringLiteral("本"), QStringLiteral("3")}}});
        };
        const TemplateOutput::Outcome out =
            TemplateOutput::writeWord(run, OutputGate::printOutsideApplications(),
                                      OutputGate::exportOutsideApplications());
        // One file per document is expected, so a short count marks the result as an error.
        if (out.files.size() != Documents)
            state.SkipWithError("documents missing");
    }
}
BENCHMARK(BM_WordDocuments200)->Unit(benchmark::kMillisecond)->Iterations(2);

// Only the parts filled are unpacked: the rest go over as they are stored, so the fill costs
// about what the stored copy does, not what unpacking and packing 60,000 parts would.
void BM_WordTemplateManyParts(benchmark::State &state)
{
    Fixture &f = fixture();
    const QString file = f.env->path(QStringLiteral("report/多部件.docx"));
    // Built once and before the clock starts; a later call finds the file and reuses it.
    if (!QFile::exists(file)) {
        const QString plain = f.env->path(QStringLiteral("report/合同.docx"));
        QList<QPair<QString, QByteArray>> entries;
        // The original entries are kept so that the result is still a Word document with the
        // bookmark filled below.
        for (const QString &name : ZipFile::entryNames(plain)) {
            QByteArray bytes;
            ZipFile::readEntry(plain, name, &bytes);
            entries.append({name, bytes});
        }
        for (int i = 0; i < 60000; ++i)
            entries.append({QStringLiteral("customXml/extra%1.xml").arg(i),
                            QByteArray("<a>") + QByteArray::number(i) + "</a>"});
        ZipFile::write(file, entries);
    }
    const QString filled = f.env->path(QStringLiteral("多部件-填.docx"));
    const qint64 start = benchCpuNs();
    for (auto _ : state) {
        // Opening the template is part of the cost, as opening the archive is in the copy loop.
        // Saving under another name leaves the template unchanged for the next pass.
        DocxTemplate::Document doc(file);
        if (!doc.writeAtBookmark(QStringLiteral("姓名"), QStringLiteral("张三")))
            state.SkipWithError("no bookmark");
        doc.save(filled);
    }
    const double ours = (benchCpuNs() - start) / 1e9 / double(state.iterations());
    const QString copied = f.env->path(QStringLiteral("多部件-复制.docx"));
    const qint64 copyStart = benchCpuNs();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) {
        const ZipFile::Archive source(file);
        QList<ZipFile::Entry> entries;
        const QStringList names = source.names();
        // The bytes stay empty; n, the entry's position in the source, tells write which stored
        // entry to take over. The names must therefore keep the source's order.
        for (qint64 n = 0; n < names.size(); ++n)
            entries.append({names.at(n), QByteArray(), n});
        ZipFile::write(copied, entries, source);
    }
    const double copy = (benchCpuNs() - copyStart) / 1e9 / double(state.iterations());
    state.counters["storedcopy_ms"] = copy * 1e3;
    // A value near 1 means the fill costs little more than the copy; unpacking all the parts would
    // push it up.
    state.counters["x_storedcopy"] = ours / copy;
}
BENCHMARK(BM_WordTemplateManyParts)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Called here so that the fixtures are dealt with while the QApplication still exists, not
    // after main has returned.
    benchTearDown();
    benchmark::Shutdown();
    return 0;
}
