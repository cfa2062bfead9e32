// The data form over a generated 100-field application with a stored layout: opening the card
// to its first record, and saving its layout, each beside plain SQLite reading (and writing)
// the application's row ("sqlite_ms") and as a ratio ("ratio" = our time / SQLite time).
// The table view and the ten detail tables are also set beside a bare Qt table view over one
// screen of the same rows read by plain SQLite, shown and painted alike ("bare_ms",
// "ratio_bare" = our time / bare time; "ours_ms" our CPU time): the part of the time that is
// widget work either way.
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

#include <QAbstractTableModel>
#include <QApplication>
#include <QBoxLayout>
#include <QHeaderView>
#include <QSqlQuery>
#include <QTabWidget>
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

// Rows a screen holds in the benches' 1000 x 700 windows, with room to spare.
constexpr int ScreenRows = 40;

// The least a table view needs: a screen of rows read once by plain SQLite, as text.
class ScreenModel : public QAbstractTableModel
{
public:
    ScreenModel(sqlite3 *db, const char *sql)
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        const int columns = sqlite3_column_count(st);
        for (int c = 0; c < columns; ++c)
            m_titles << QString::fromUtf8(sqlite3_column_name(st, c));
        while (m_rows.size() < ScreenRows && sqlite3_step(st) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < columns; ++c)
                row << QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
            m_rows << row;
        }
        sqlite3_finalize(st);
    }
    int rowCount(const QModelIndex & = {}) const override { return int(m_rows.size()); }
    int columnCount(const QModelIndex & = {}) const override { return int(m_titles.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(m_rows.at(index.row()).at(index.column()))
                                       : QVariant();
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return o == Qt::Horizontal ? QVariant(m_titles.at(section)) : QVariant(section + 1);
    }

private:
    QStringList m_titles;
    QList<QStringList> m_rows;
};

// A bare view over one screen of the statement's rows, with its model.
QTableView *bareView(sqlite3 *db, const char *sql, QWidget *parent)
{
    auto *view = new QTableView(parent);
    view->setModel(new ScreenModel(db, sql));
    view->model()->setParent(view);
    return view;
}

// Ours timed without closing its window; then the bare view as often, on the same clock.
void compareWithBare(benchmark::State &state, const std::function<std::unique_ptr<QWidget>()> &ours,
                     const std::function<void()> &plain,
                     const std::function<std::unique_ptr<QWidget>()> &bare)
{
    compareStep(
        state,
        [&] {
            const qint64 start = benchCpuNs();
            std::unique_ptr<QWidget> window = ours();
            const qint64 spent = benchCpuNs() - start;
            state.PauseTiming();
            window.reset();
            state.ResumeTiming();
            return spent;
        },
        plain);
    const int64_t n = qMax<int64_t>(1, state.iterations());
    qint64 bareNs = 0;
    for (int64_t i = 0; i < n; ++i) {
        const qint64 start = benchCpuNs();
        std::unique_ptr<QWidget> window = bare();
        bareNs += benchCpuNs() - start;
    }
    const double oursMs = state.counters["ratio"] * state.counters["sqlite_ms"];
    state.counters["ours_ms"] = oursMs;
    state.counters["bare_ms"] = double(bareNs) / double(n) / 1e6;
    state.counters["ratio_bare"] = oursMs / state.counters["bare_ms"];
}

// Shows the window and paints the view's visible part, as the first page reaches the screen.
void paintFirstPage(QWidget &window, QAbstractItemView *view)
{
    window.show();
    const QImage page = view->viewport()->grab().toImage();
    benchmark::DoNotOptimize(page.width());
}

// The table view over a million sale lines, to its first painted page.
void BM_TableViewSaleLines(benchmark::State &state)
{
    LineShop &s = lineShop();
    InstallFormDetails();
    compareWithBare(
        state,
        [&] {
            auto form = openApp(QStringLiteral("销售明细"), QStringLiteral("lsxssp"));
            FormDetails *d = FormDetails::of(*form);
            d->btnCardClick();
            d->SetupDetailGrids(QStringLiteral("销售明细"), d->gridView());
            paintFirstPage(*form, d->gridView()->view());
            return std::unique_ptr<QWidget>(std::move(form));
        },
        [&] { plainSqliteRows(s.plain, "select * from lsxssp", ScreenRows); },
        [&] {
            auto window = std::make_unique<QWidget>();
            window->resize(1000, 700);
            auto *box = new QVBoxLayout(window.get());
            QTableView *view = bareView(s.plain, "select * from lsxssp", window.get());
            box->addWidget(view);
            paintFirstPage(*window, view);
            return window;
        });
    DataFormHooks::reset();
}
BENCHMARK(BM_TableViewSaleLines)->Unit(benchmark::kMillisecond);

// A form with ten detail pages of 10,000 rows each, opened.
void BM_TenDetailTables(benchmark::State &state)
{
    LineShop &s = lineShop();
    InstallFormDetails();
    compareWithBare(
        state,
        [&] {
            auto form = openApp(QStringLiteral("十表"), QStringLiteral("masters"));
            benchmark::DoNotOptimize(FormDetails::of(*form)->MasterDetailCount());
            form->show();
            return std::unique_ptr<QWidget>(std::move(form));
        },
        [&] {
            plainSqliteRows(s.plain, "select * from usys_mastdetail order by DetailId");
            for (int t = 1; t <= 10; ++t) {
                const QByteArray sql =
                    QStringLiteral("select * from detail%1 where bh='M1'").arg(t).toUtf8();
                plainSqliteRows(s.plain, sql.constData(), ScreenRows);
            }
        },
        [&] {
            // Ten pages, each a bare view over a screen of its table's rows.
            auto window = std::make_unique<QWidget>();
            window->resize(1000, 700);
            auto *box = new QVBoxLayout(window.get());
            auto *pages = new QTabWidget(window.get());
            box->addWidget(pages);
            plainSqliteRows(s.plain, "select * from usys_mastdetail order by DetailId");
            for (int t = 1; t <= 10; ++t) {
                const QByteArray sql =
                    QStringLiteral("select * from detail%1 where bh='M1'").arg(t).toUtf8();
                pages->addTab(bareView(s.plain, sql.constData(), nullptr),
                              QStringLiteral("表%1").arg(t));
            }
            window->show();
            return window;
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
