// The data form over a generated 100-field application with a stored layout: opening the card
// to its first record, and saving its layout, each beside plain SQLite reading (and writing)
// the application's row ("sqlite_ms") and as a ratio ("ratio" = our time / SQLite time).
// Run from the build folder: bench/bench_dataform
#include "apps/CreateFormNew.h"
#include "apps/DataFormHooks.h"
#include "apps/FormDetails.h"
#include "core/Globals.h"
#include "core/SystemTables.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/ui/DataGrid.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QSqlQuery>
#include <QTableView>

#include "BenchCompare.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace {

constexpr int Fields = 100;

struct Shop {
    std::unique_ptr<TestEnv> env;
    sqlite3 *plain = nullptr;

    Shop()
    {
        env = std::make_unique<TestEnv>();
        TestDb::openFreshLibrary(*env);
        CreateSystemTables();
        QStringList cols, layout{QStringLiteral("[cards-1]")};
        for (int i = 0; i < Fields; ++i) {
            cols << QStringLiteral("f%1 varchar(20)").arg(i);
            const QString k = QStringLiteral("DBEdit%1").arg(i);
            layout << k + QStringLiteral("_Left=%1").arg(160 + (i % 3) * 250)
                   << k + QStringLiteral("_Top=%1").arg(90 + (i / 3) * 30)
                   << k + QStringLiteral("_Width=180") << k + QStringLiteral("_Height=24");
        }
        QSqlQuery q(Db::sharedDb());
        q.exec(QStringLiteral("create table cards (") + cols.join(u',') + u')');
        q.exec(QStringLiteral("insert into cards (f0, f1) values ('a', 'b')"));
        q.prepare(QStringLiteral("insert into usys_system (AppTitle, Flag, FirstTable, FormData) "
                                 "values ('卡片', '0', 'cards', ?)"));
        q.addBindValue(layout.join(u'\n'));
        q.exec();
        CurAppTitle = QStringLiteral("卡片");
        CurAppID = QStringLiteral("1");
        LoggedIn = true;
        CurUserLevel = 0;
        CurUserName = QStringLiteral("admin");
        sqlite3_open_v2(TestDb::libraryPath(*env).toUtf8().constData(), &plain,
                        SQLITE_OPEN_READWRITE, nullptr);
    }
    ~Shop()
    {
        sqlite3_close(plain);
        Db::closeAll();
    }
};

Shop &shop()
{
    static Shop &s = benchFixture<Shop>();
    return s;
}

std::unique_ptr<TfrmMdiChildNew> openCard()
{
    CurDataFormTable = QStringLiteral("cards");
    auto form = std::make_unique<TfrmMdiChildNew>(QStringLiteral("display"));
    form->OpenForm(QStringLiteral("卡片"), nullptr, QString());
    return form;
}

// From the request to the card built on its first record.
void BM_OpenCard(benchmark::State &state)
{
    Shop &s = shop();
    compare(
        state,
        [&] {
            auto form = openCard();
            state.PauseTiming();
            form.reset();
            state.ResumeTiming();
        },
        [&] {
            plainSqliteRows(s.plain, "select FormData from usys_system where id=1");
            plainSqliteRows(s.plain, "select * from cards", 1);
        });
}
BENCHMARK(BM_OpenCard)->Unit(benchmark::kMillisecond);

// The layout of the live controls written to the application's row.
void BM_SaveLayout(benchmark::State &state)
{
    Shop &s = shop();
    auto form = openCard();
    compare(
        state, [&] { form->SaveFormLayout(); },
        [&] {
            plainSqliteRows(s.plain, "select FormData from usys_system where id=1");
            sqlite3_exec(s.plain, "update usys_system set FormData=FormData where id=1",
                         nullptr, nullptr, nullptr);
        });
}
BENCHMARK(BM_SaveLayout)->Unit(benchmark::kMillisecond);

// The BenchShop's sale lines (1M) in an application of their own, and a form whose
// application has ten detail tables of 10,000 rows each.
struct LineShop {
    std::unique_ptr<TestEnv> env;
    sqlite3 *plain = nullptr;

    LineShop()
    {
        env = std::make_unique<TestEnv>();
        TestShop::Size size;
        size.goods = TestShop::BenchShop.goods;
        size.salesLines = TestShop::BenchShop.salesLines;
        const QString error = TestShop::openLibrary(*env, Db::shared(), size);
        if (!error.isEmpty())
            qFatal("%s", qPrintable(error));
        QSqlQuery q(Db::sharedDb());
        q.exec(QStringLiteral("insert into usys_system (AppTitle, Flag, FirstTable) "
                              "values ('销售明细', '0', 'lsxssp')"));
        q.exec(QStringLiteral("insert into usys_system (AppTitle, Flag, FirstTable) "
                              "values ('十表', '0', 'masters')"));
        q.exec(QStringLiteral("create table masters (bh varchar(20), mc varchar(20))"));
        q.exec(QStringLiteral("insert into masters values ('M1', '甲')"));
        const int appId = q.exec(QStringLiteral("select id from usys_system where "
                                                "AppTitle='十表'")) && q.next()
                              ? q.value(0).toInt()
                              : 0;
        for (int t = 1; t <= 10; ++t) {
            const QString table = QStringLiteral("detail%1").arg(t);
            q.exec(QStringLiteral("create table %1 (id integer primary key, bh varchar(20), "
                                  "sl integer, bz varchar(40))").arg(table));
            q.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 "
                                  "from n where i < 10000) insert into %1 select i, 'M1', i, "
                                  "'明细' || i from n").arg(table));
            q.exec(QStringLiteral("insert into usys_mastdetail (ID, DetailId, SecondTable, "
                                  "DetailTitle, MField1, DField1) values (%1, %2, '%3', '表%2', "
                                  "'bh', 'bh')").arg(appId).arg(t).arg(table));
        }
        LoggedIn = true;
        CurUserLevel = 0;
        CurUserName = QStringLiteral("admin");
        sqlite3_open_v2(TestDb::libraryPath(*env, QStringLiteral("data/vazudez.tiq"))
                            .toUtf8()
                            .constData(),
                        &plain, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~LineShop()
    {
        sqlite3_close(plain);
        Db::closeAll();
    }
};

LineShop &lineShop()
{
    static LineShop &s = benchFixture<LineShop>();
    return s;
}

std::unique_ptr<TfrmMdiChildNew> openApp(const QString &title, const QString &table)
{
    QSqlQuery row = Db::run(Db::shared(), QStringLiteral("select id from usys_system "
                                                         "where AppTitle=?"),
                            Db::positional({title}));
    CurAppTitle = title;
    CurAppID = row.next() ? row.value(0).toString() : QStringLiteral("0");
    CurDataFormTable = table;
    auto form = std::make_unique<TfrmMdiChildNew>(QStringLiteral("display"));
    form->resize(1000, 700);
    form->OpenForm(title, nullptr, QString());
    return form;
}

// The table view over a million sale lines, to its first painted page.
void BM_TableViewSaleLines(benchmark::State &state)
{
    LineShop &s = lineShop();
    InstallFormDetails();
    compare(
        state,
        [&] {
            auto form = openApp(QStringLiteral("销售明细"), QStringLiteral("lsxssp"));
            FormDetails *d = FormDetails::of(*form);
            d->btnCardClick();
            d->SetupDetailGrids(QStringLiteral("销售明细"), d->gridView());
            form->show();
            const QImage page = d->gridView()->view()->viewport()->grab().toImage();
            benchmark::DoNotOptimize(page.width());
            state.PauseTiming();
            form.reset();
            state.ResumeTiming();
        },
        [&] { plainSqliteRows(s.plain, "select * from lsxssp", 40); });
    DataFormHooks::reset();
}
BENCHMARK(BM_TableViewSaleLines)->Unit(benchmark::kMillisecond);

// A form with ten detail pages of 10,000 rows each, opened.
void BM_TenDetailTables(benchmark::State &state)
{
    LineShop &s = lineShop();
    InstallFormDetails();
    compare(
        state,
        [&] {
            auto form = openApp(QStringLiteral("十表"), QStringLiteral("masters"));
            benchmark::DoNotOptimize(FormDetails::of(*form)->MasterDetailCount());
            state.PauseTiming();
            form.reset();
            state.ResumeTiming();
        },
        [&] {
            plainSqliteRows(s.plain, "select * from usys_mastdetail order by DetailId");
            for (int t = 1; t <= 10; ++t) {
                const QByteArray sql =
                    QStringLiteral("select * from detail%1 where bh='M1'").arg(t).toUtf8();
                plainSqliteRows(s.plain, sql.constData(), 40);
            }
        });
    DataFormHooks::reset();
}
BENCHMARK(BM_TenDetailTables)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchTearDown();
    benchmark::Shutdown();
    return 0;
}
