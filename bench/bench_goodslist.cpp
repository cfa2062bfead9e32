// The goods list and the opening-stock candidates on the generated shop (20,000 goods,
// 1,000,000 sales lines), each beside plain SQLite running the same statements through its C
// interface: the first screen with its footers (the goods in use, then one category's subtree),
// and the candidates of a warehouse, whose tests run over the bill lines.
// The first screen's baseline builds a bare window too: the category tree in a QTreeWidget and
// the first screen of goods in a QTableView.
// Run from the build folder: bench/bench_goodslist
#include "BenchCompare.h"
#include "BenchGrid.h"

#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/ui/DataGrid.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopMasters.h"
#include "shop/spxxlist.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QHash>
#include <QTableView>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

namespace {

constexpr int ScreenRows = 40;

struct Shop {
    TestEnv env;
    Shop()
    {
        const QString e = TestShop::openLibrary(env, Db::shared(), TestShop::BenchShop);
        if (!e.isEmpty())
            qFatal("%s", qPrintable(e));
    }
};

Shop &shop()
{
    static Shop &s = benchFixture<Shop>();
    return s;
}

// What a screen shows: the rows' texts and the footers.
void readScreen(DataGrid &grid)
{
    const int rows = qMin(ScreenRows, grid.dataSet()->recordCount());
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < grid.columnCount(); ++c)
            benchmark::DoNotOptimize(grid.cellText(r, c));
    }
    grid.refreshFooters();
    for (int c = 0; c < grid.columnCount(); ++c)
        benchmark::DoNotOptimize(grid.footerText(c, 0));
}

QByteArray sqlOf(QString sql, const QString &extraWhere = QString())
{
    sql.replace(QStringLiteral(":ckid"), QStringLiteral("1"));
    if (!extraWhere.isEmpty())
        sql = QStringLiteral("select * from (") + sql + QStringLiteral(") where ") + extraWhere;
    return sql.toUtf8();
}

void plainScreen(const QByteArray &sql)
{
    sqlite3 *db = Db::shared().sqliteHandle();
    plainSqliteRows(db, QByteArray("select count(*) from (" + sql + ")").constData());
    plainSqliteRows(db, sql.constData(), ScreenRows);
    plainSqliteRows(db, QByteArray("select avg(jj), avg(sj), sum(kc), sum(zdkc) from (" + sql
                                   + ")").constData());
}

// The categories as a tree, read by plain SQLite.
void plainCategoryTree(sqlite3 *db, QTreeWidget *tree)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "select id, parentid, name from lb order by id", -1, &st, nullptr);
    QHash<int, QTreeWidgetItem *> items;
    while (sqlite3_step(st) == SQLITE_ROW) {
        QTreeWidgetItem *parent = items.value(sqlite3_column_int(st, 1));
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, QString::fromUtf8(
                             reinterpret_cast<const char *>(sqlite3_column_text(st, 2))));
        items.insert(sqlite3_column_int(st, 0), item);
    }
    sqlite3_finalize(st);
}

void BM_GoodsListFirstScreen(benchmark::State &state)
{
    shop();
    const QByteArray sql = sqlOf(GoodsListSql(GoodsState::Normal));
    sqlite3 *db = Db::shared().sqliteHandle();
    compare(
        state,
        [] {
            TfrmSpxxlist list;
            readScreen(*list.grid());
        },
        [&] {
            QWidget window;
            auto *tree = new QTreeWidget(&window);
            plainCategoryTree(db, tree);
            auto *view = new QTableView(&window);
            sqlite3_stmt *rows = nullptr;
            sqlite3_prepare_v2(db, sql.constData(), -1, &rows, nullptr);
            auto *model = new PlainRowsModel(sqlite3_column_count(rows));
            model->setParent(view);
            view->setModel(model);
            plainSqliteRows(db, QByteArray("select count(*) from (" + sql + ")").constData());
            model->read(rows, ScreenRows);
            sqlite3_finalize(rows);
            for (int r = 0; r < model->rowCount(); ++r)
                for (int c = 0; c < model->columnCount(); ++c)
                    benchmark::DoNotOptimize(model->index(r, c).data().toString());
            plainSqliteRows(db, QByteArray("select avg(jj), avg(sj), sum(kc), sum(zdkc) from ("
                                           + sql + ")").constData());
        });
}

void BM_GoodsListCategory(benchmark::State &state)
{
    shop();
    TfrmSpxxlist list;
    QTreeWidgetItem *node = list.categoryNode(1);
    const QString filter = BuildCategoryFilter(1);
    const QByteArray sql = sqlOf(GoodsListSql(GoodsState::Normal), filter);
    compare(
        state,
        [&] {
            list.categoryClick(node);
            readScreen(*list.grid());
        },
        [&] { plainScreen(sql); });
}

// The candidates of a warehouse to their first screen with the count, beside plain SQLite
// evaluating the statement once, as the record set does (its first page, then a count of the
// rows after it): the first page read in its types, the rest counted in the same pass, and
// the first screen's names taken as text. In turns.
void BM_OpeningStockCandidates(benchmark::State &state)
{
    shop();
    const QByteArray sql = sqlOf(OpeningStockCandidatesSql());
    sqlite3 *db = Db::shared().sqliteHandle();
    int oursRows = 0, plainRows = 0;
    compareInTurns(
        state,
        [&] {
            return benchCpuNsOf([&] {
                DataSet candidates(Db::shared());
                candidates.setSql(OpeningStockCandidatesSql());
                candidates.setParam(QStringLiteral("ckid"), 1);
                candidates.open();
                oursRows = candidates.recordCount();
                const int rows = qMin(ScreenRows, oursRows);
                for (int r = 0; r < rows; ++r)
                    benchmark::DoNotOptimize(candidates.cellText(r, 1));
            });
        },
        [&] {
            return benchCpuNsOf([&] {
                sqlite3_stmt *st = nullptr;
                sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr);
                QList<QList<QVariant>> page;
                int n = 0;
                while (sqlite3_step(st) == SQLITE_ROW) {
                    if (n++ < 256) {
                        QList<QVariant> row;
                        for (int c = 0; c < sqlite3_column_count(st); ++c)
                            row << plainSqliteValue(st, c);
                        page << row;
                    }
                }
                sqlite3_finalize(st);
                plainRows = n;
                for (int r = 0; r < qMin(ScreenRows, n); ++r)
                    benchmark::DoNotOptimize(page.at(r).value(1).toString());
            });
        });
    state.counters["rows"] = oursRows;
    if (oursRows != plainRows || oursRows == 0)
        state.SkipWithError("the two sides counted different candidates");
}

} // namespace

BENCHMARK(BM_GoodsListFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_GoodsListCategory)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OpeningStockCandidates)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    shop();
    benchmark::RunSpecifiedBenchmarks();
    benchTearDown();
    benchmark::Shutdown();
    return 0;
}
