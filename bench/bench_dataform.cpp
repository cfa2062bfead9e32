// The data form over a generated 100-field application with a stored layout: opening the card
// to its first record, and saving its layout, each beside plain SQLite reading (and writing)
// the application's row ("sqlite_ms") and as a ratio ("ratio" = our time / SQLite time).
// Run from the build folder: bench/bench_dataform
#include "apps/CreateFormNew.h"
#include "core/Globals.h"
#include "core/SystemTables.h"
#include "platform/db/Connection.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QSqlQuery>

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
    static Shop s;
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

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
