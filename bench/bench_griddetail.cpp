// The grid window's running balance and detail pages, each beside plain SQLite doing the same
// work ("sqlite_ms") and as a ratio ("ratio" = our time / SQLite time):
// - the running balance over a 10,000-row account (read in date order, every balance written
//   in one transaction);
// - an application over the generated shop's sales headers (lsxsd) with a detail page over its
//   million lines (lsxssp, indexed on xsid): moving through 1,000 headers, each to its painted
//   detail page, beside a bare table view over each header's lines painted alike.
// Run from the build folder: bench/bench_griddetail (a Release build gives the true ratios).
#include "core/AppRecord.h"
#include "core/Globals.h"
#include "core/GridWindowApi.h"
#include "core/SystemTables.h"
#include "grid/GridInstall.h"
#include "grid/RunningBalance.h"
#include "grid/dbgrid.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include "BenchCompare.h"
#include "BenchGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QSqlQuery>
#include <QTableView>

#include <memory>

namespace {

constexpr int AccountRows = 10000;
constexpr int Masters = 1000;

sqlite3 *openPlain()
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(Db::shared().target().file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE,
                    nullptr);
    sqlite3_busy_timeout(db, 5000);
    return db;
}

// The same pass through plain SQLite: one transaction, the rows in date order, one prepared
// update rebound per row.
void plainBalance(sqlite3 *db)
{
    sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr);
    sqlite3_stmt *read = nullptr;
    sqlite3_prepare_v2(db,
                       "select rowid, 收款金额, 支付金额 from accounts order by 日期, rowid", -1,
                       &read, nullptr);
    std::vector<std::pair<sqlite3_int64, double>> rows;
    double running = 0;
    while (sqlite3_step(read) == SQLITE_ROW) {
        running += sqlite3_column_double(read, 1) - sqlite3_column_double(read, 2);
        rows.emplace_back(sqlite3_column_int64(read, 0), running);
    }
    sqlite3_finalize(read);
    sqlite3_stmt *write = nullptr;
    sqlite3_prepare_v2(db, "update accounts set 库存余额 = ? where rowid = ?", -1, &write,
                       nullptr);
    for (const auto &[id, balance] : rows) {
        sqlite3_bind_double(write, 1, balance);
        sqlite3_bind_int64(write, 2, id);
        sqlite3_step(write);
        sqlite3_reset(write);
    }
    sqlite3_finalize(write);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
}

void BM_RunningBalance(benchmark::State &state)
{
    TestEnv env;
    TestDb::openFreshLibrary(env);
    QSqlQuery q(Db::sharedDb());
    q.exec(QStringLiteral("create table accounts (id integer primary key autoincrement, 日期 date,"
                          " 摘要 varchar(20), 收款金额 decimal(19,4), 支付金额 decimal(19,4),"
                          " 库存余额 decimal(19,4))"));
    q.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n "
                          "where i < %1) insert into accounts (日期, 收款金额, 支付金额) "
                          "select date('2020-01-01', '+' || (i * 7919 % 3000) || ' days'), "
                          "i % 97, i % 31 from n")
               .arg(AccountRows));
    sqlite3 *plain = openPlain();
    compare(
        state,
        [] {
            const QString e = RecomputeRunningBalance(Db::shared(), QStringLiteral("accounts"));
            if (!e.isEmpty())
                qFatal("%s", qPrintable(e));
        },
        [plain] { plainBalance(plain); });
    sqlite3_close(plain);
    Db::closeAll();
}
BENCHMARK(BM_RunningBalance)->Unit(benchmark::kMillisecond);

// Moving through the first 1,000 sales headers, each to its detail page painted, beside a bare
// view of the same size, columns, widths and row height over each header's lines read by plain
// SQLite, painted alike.
void BM_DetailPagesThroughMasters(benchmark::State &state)
{
    TestEnv env;
    const QString e = TestShop::openLibrary(env, Db::shared(), TestShop::BenchShop);
    if (!e.isEmpty())
        qFatal("%s", qPrintable(e));
    Db::run(Db::shared(), QStringLiteral("insert into usys_system (AppTitle, ShareFlag, Flag, "
                                         "FirstTable) values ('零售单', 1, '0', 'lsxsd')"));
    const int id = Db::scalar(Db::shared(), QStringLiteral("select max(id) from usys_system"))
                       .toInt();
    Db::run(Db::shared(),
            QStringLiteral("insert into usys_mastdetail (ID, DetailId, SecondTable, DetailTitle, "
                           "MField1, DField1) values (?, 1, 'lsxssp', '明细', 'id', 'xsid')"),
            Db::positional({id}));
    CurAppTitle = QStringLiteral("零售单");
    CurAppID = QString::number(id);
    LoggedIn = true;
    CurUserLevel = 0;
    CurUserName = QStringLiteral("admin");
    InstallGridWindow();
    OpenTableWindow(QStringLiteral("lsxsd"), CurAppTitle, QString(),
                    ReadAppRecord(id).value_or(AppRecord()));
    auto *w = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
    w->resize(1200, 800);
    w->show();
    auto *detail = w->findChild<DataGrid *>(QStringLiteral("GRID1"));
    if (!detail)
        qFatal("no detail page");
    DataSet *master = w->currentDataSet();

    sqlite3 *plain = openPlain();
    sqlite3_stmt *lines = nullptr;
    sqlite3_prepare_v2(plain, "select * from lsxssp where xsid = ?", -1, &lines, nullptr);
    std::vector<QByteArray> ids;
    {
        sqlite3_stmt *heads = nullptr;
        sqlite3_prepare_v2(plain, "select id from lsxsd", -1, &heads, nullptr);
        while (int(ids.size()) < Masters && sqlite3_step(heads) == SQLITE_ROW)
            ids.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(heads, 0)));
        sqlite3_finalize(heads);
    }
    // The bare view shows what the detail page shows: as many columns, at the same widths.
    QTableView *oursView = detail->view();
    QList<int> widths;
    for (int c = 0; c < oursView->model()->columnCount(); ++c)
        if (!oursView->isColumnHidden(c))
            widths << oursView->horizontalHeader()->sectionSize(c);
    QWidget bareWindow;
    bareWindow.resize(w->size());
    auto *bare = new QTableView(&bareWindow);
    auto *bareModel = new PlainRowsModel(int(widths.size()));
    bareModel->setParent(bare);
    bare->setModel(bareModel);
    bare->setGeometry(QRect(oursView->mapTo(w, QPoint(0, 0)), oursView->size()));
    bare->verticalHeader()->setMinimumSectionSize(0);
    bare->verticalHeader()->setDefaultSectionSize(oursView->verticalHeader()->defaultSectionSize());
    bare->verticalHeader()->setFixedWidth(oursView->verticalHeader()->width());
    for (int c = 0; c < widths.size(); ++c)
        bare->horizontalHeader()->resizeSection(c, widths.at(c));
    bareWindow.show();
    compare(
        state,
        [&] {
            master->first();
            for (int i = 0; i < Masters; ++i) {
                benchmark::DoNotOptimize(detail->view()->viewport()->grab());
                master->next();
            }
        },
        [&] {
            for (const QByteArray &bill : ids) {
                sqlite3_bind_text(lines, 1, bill.constData(), int(bill.size()), SQLITE_STATIC);
                bareModel->read(lines);
                sqlite3_reset(lines);
                benchmark::DoNotOptimize(bare->viewport()->grab());
            }
        });
    sqlite3_finalize(lines);
    sqlite3_close(plain);
    w->close();
    delete w;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Db::closeAll();
}
BENCHMARK(BM_DetailPagesThroughMasters)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
