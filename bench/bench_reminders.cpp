// The reminders window over the sales lines of the generated shop (1M rows of tempxsph, the
// reminder date kdrq): building the page, then "本月" and "本周" again, beside plain SQLite
// counting and reading the first page of the same rows (as many as a record set reads, in date
// order, as the page lists them) from the same file into a bare tab page's table view, whose
// columns are then fitted to their contents as the window fits its columns to their values.
// Run from the build folder: bench/bench_reminders (a Release build gives the true ratios).
#include "core/Globals.h"
#include "mainwin/Event.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include "BenchCompare.h"
#include "BenchGrid.h"

#include <QApplication>
#include <QTabWidget>
#include <QTableView>

namespace {

struct Shop {
    TestEnv env;
    sqlite3 *plain = nullptr;

    Shop()
    {
        const QString e = TestShop::openLibrary(env, Db::shared(), TestShop::BenchShop);
        if (!e.isEmpty())
            qFatal("%s", qPrintable(e));
        Db::run(Db::shared(), QStringLiteral("insert into usys_system (AppTitle, Flag, FirstTable) "
                                             "values ('销售明细', '0', 'tempxsph')"));
        Db::run(Db::shared(), QStringLiteral("insert into usys_dict (TableName, EField, Cfield, "
                                             "Event, EventName) values ('销售明细', 'kdrq', "
                                             "'开单日期', 1, '销售提醒')"));
        SharedAppList = {QStringLiteral("销售明细")};
        CurUserLevel = 0;
        Clock::set(QDateTime(QDate(2025, 5, 14), QTime(10, 0)));
        const QString file = Db::shared().target().file;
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

void plainPage(sqlite3 *db, const char *where, PlainRowsModel *into = nullptr)
{
    const QByteArray count = QByteArray("select count(*) from tempxsph where ") + where;
    // The first page as a record set reads it.
    const QByteArray rows = QByteArray("select * from tempxsph where ") + where
                            + " order by kdrq limit " + QByteArray::number(PlainFirstPageRows);
    benchmark::DoNotOptimize(plainSqliteRows(db, count.constData()));
    if (!into) {
        benchmark::DoNotOptimize(plainSqliteRows(db, rows.constData()));
        return;
    }
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, rows.constData(), -1, &st, nullptr);
    into->read(st);
    sqlite3_finalize(st);
}

const char *Today = "kdrq>='2025-05-14' and kdrq<'2025-05-15'";
const char *ThisMonth = "kdrq>='2025-05-01' and kdrq<'2025-06-01'";
const char *ThisWeek = "kdrq>='2025-05-12' and kdrq<'2025-05-19'";

// The window as it opens: the page on today's rows, then this month.
void BM_BuildPage(benchmark::State &state)
{
    Shop &s = shop();
    int columns = 0;
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(s.plain, "select * from tempxsph", -1, &st, nullptr);
        columns = sqlite3_column_count(st);
        sqlite3_finalize(st);
    }
    compare(
        state, [] { TfrmEvent w; benchmark::DoNotOptimize(w.pageSet(0)->recordCount()); },
        [&] {
            QWidget window;
            window.resize(860, 520);
            auto *pages = new QTabWidget(&window);
            auto *view = new QTableView(pages);
            auto *model = new PlainRowsModel(columns);
            model->setParent(view);
            view->setModel(model);
            pages->addTab(view, QStringLiteral("销售提醒"));
            plainPage(s.plain, Today, model);
            view->resizeColumnsToContents();
            plainPage(s.plain, ThisMonth, model);
            view->resizeColumnsToContents();
        });
}
BENCHMARK(BM_BuildPage)->Unit(benchmark::kMillisecond)->Iterations(20);

// Another period on the open window: the page's rows counted and read again, its short
// columns fitted to their values; beside a bare tab page's table view doing the same (its
// columns fitted to their contents).
void period(benchmark::State &state, const QString &name, const char *where)
{
    Shop &s = shop();
    TfrmEvent w;
    QWidget window;
    window.resize(860, 520);
    auto *pages = new QTabWidget(&window);
    auto *view = new QTableView(pages);
    auto *model = new PlainRowsModel(w.pageSet(0)->fieldCount());
    model->setParent(view);
    view->setModel(model);
    pages->addTab(view, QStringLiteral("销售提醒"));
    compare(
        state,
        [&] {
            w.choosePeriod(name);
            for (int r = 0; r < 40 && r < w.pageSet(0)->recordCount(); ++r)
                benchmark::DoNotOptimize(w.pageSet(0)->cellText(r, 1));
        },
        [&] {
            plainPage(s.plain, where, model);
            view->resizeColumnsToContents();
        });
}

void BM_ThisMonth(benchmark::State &state) { period(state, QStringLiteral("本月"), ThisMonth); }
BENCHMARK(BM_ThisMonth)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ThisWeek(benchmark::State &state) { period(state, QStringLiteral("本周"), ThisWeek); }
BENCHMARK(BM_ThisWeek)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchTearDown();
    return 0;
}
