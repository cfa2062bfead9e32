// The grid window's search tools over the movement journal of the bench shop (tempxsph, a
// million sales lines and the other bills' lines), grouped by warehouse and month: building
// the grouping tree, a click on a month node, a filter-panel filter and a find-panel query,
// each to the first painted page and the rows counted (which the grid does after the first
// page, off the window's thread for a large set), beside plain SQLite running the same
// conditions for the record count the status line shows and the first page ("sqlite_ms"),
// and as a ratio ("ratio" = our CPU time in every thread / SQLite's).
// Run from a Release build folder: bench/bench_gridsearch [--small] (--small: a shop of a
// hundredth of the size, to try the program quickly).
#include "core/ClassTree.h"
#include "core/Globals.h"
#include "core/GridWindowApi.h"
#include "core/ProgramSettings.h"
#include "grid/GridInstall.h"
#include "grid/dbgrid.h"
#include "platform/db/Connection.h"
#include "platform/settings/ProfileFile.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>

#include "BenchCompare.h"
#include "BenchGrid.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace {

TestShop::Size Size = TestShop::BenchShop;
constexpr int Screen = 40;
const QString Title = QStringLiteral("销售明细");

struct Shop {
    TestEnv env;
    sqlite3 *plain = nullptr;

    Shop()
    {
        const QString e = TestShop::openLibrary(env, Db::shared(), Size);
        if (!e.isEmpty())
            qFatal("%s", qPrintable(e));
        const int id = UserFixture::addApp(Title, false, QStringLiteral("1"));
        SetGroupText(Title, QStringLiteral("ck\r\nkdrq\r\n"));
        ShopIni().writeInteger(Title, QStringLiteral("GroupYMD"), 2);
        CurAppTitle = Title;
        CurAppID = QString::number(id);
        CurAppFirstTable = QStringLiteral("tempxsph");
        LoggedIn = true;
        CurUserLevel = 0;
        CurUserName = QStringLiteral("admin");
        InstallGridWindow();
        const QString file = Db::shared().target().file;
        sqlite3_open_v2(file.toUtf8().constData(), &plain, SQLITE_OPEN_READONLY, nullptr);
    }
    ~Shop() { sqlite3_close(plain); }

    void plainRows(const char *sql, int limit = INT_MAX) { plainSqliteRows(plain, sql, limit); }
};

Shop &shop()
{
    static Shop &s = benchFixture<Shop>();
    return s;
}

TfrmDBGrid *openWindow()
{
    OpenTableWindow(QStringLiteral("tempxsph"), Title, QString());
    auto *w = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
    w->LoadGridFonts();
    w->BuildGridColumns(w->windowTitle());
    w->resize(1000, 700);
    return w;
}

void closeWindow(TfrmDBGrid *w)
{
    w->close();
    delete w;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void paint(TfrmDBGrid *w) { benchmark::DoNotOptimize(w->grid()->view()->viewport()->grab()); }

// The first page painted, then the rows counted for the status line and the scroll bar: the
// count is the part plain SQLite's "select count(*)" stands for.
void paintAndCount(benchmark::State &state, TfrmDBGrid *w)
{
    paint(w);
    if (!waitForGridCount(w->grid()))
        state.SkipWithError("the rows were not counted");
}

QTreeWidgetItem *childNamed(QTreeWidgetItem *parent, const QString &caption)
{
    for (int i = 0; i < parent->childCount(); ++i)
        if (StripCaptionSuffix(parent->child(i)->text(0)) == caption)
            return parent->child(i);
    return nullptr;
}

// The grouping tree of warehouses and months, built again as "刷新" does.
void BM_TreeBuild(benchmark::State &state)
{
    Shop &s = shop();
    TfrmDBGrid *w = openWindow();
    w->ShowClassTree();
    compare(
        state,
        [&] {
            w->item(QStringLiteral("mnuRefresh"))->trigger();
            paint(w);
        },
        [&] {
            s.plainRows("select ck from tempxsph group by ck order by ck");
            s.plainRows("select distinct substr(kdrq, 1, 7) from tempxsph order by 1");
        });
    closeWindow(w);
}
BENCHMARK(BM_TreeBuild)->Unit(benchmark::kMillisecond);

// A click on one month: the records re-read for it, to the first page.
void BM_NodeClick(benchmark::State &state)
{
    Shop &s = shop();
    TfrmDBGrid *w = openWindow();
    w->ShowClassTree();
    auto *tree = w->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
    QTreeWidgetItem *dates = childNamed(tree->topLevelItem(0), QStringLiteral("kdrq"));
    QTreeWidgetItem *month = dates && dates->childCount() ? dates->child(0) : nullptr;
    if (!month) {
        state.SkipWithError("no month node");
        closeWindow(w);
        return;
    }
    const QByteArray m = StripCaptionSuffix(month->text(0)).toUtf8();
    const QByteArray where = " from tempxsph where kdrq>='" + m + "-01' and kdrq<'" + m + "-32'";
    const QByteArray count = "select count(*)" + where;
    const QByteArray sql = "select *" + where;
    compare(
        state,
        [&] {
            tree->clearSelection();
            tree->setCurrentItem(month, 0, QItemSelectionModel::Select);
            Q_EMIT tree->itemClicked(month, 0);
            paintAndCount(state, w);
        },
        [&] {
            s.plainRows(count.constData());
            s.plainRows(sql.constData(), Screen);
        });
    closeWindow(w);
}
BENCHMARK(BM_NodeClick)->Unit(benchmark::kMillisecond);

// "筛选(&X)" on the warehouse, applied and taken off again.
void BM_FilterPanel(benchmark::State &state)
{
    Shop &s = shop();
    TfrmDBGrid *w = openWindow();
    w->ShowClassTree();
    auto *fields = w->findChild<QComboBox *>(QStringLiteral("FieldComboBox"));
    fields->setCurrentIndex(fields->findText(QStringLiteral("ck")));
    w->findChild<QLineEdit *>(QStringLiteral("edtValue"))->setText(QStringLiteral("分店仓库"));
    auto *filter = w->findChild<QPushButton *>(QStringLiteral("btnFilter"));
    compare(
        state,
        [&] {
            filter->click();
            paintAndCount(state, w);
            state.PauseTiming();
            filter->click();
            waitForGridCount(w->grid());
            state.ResumeTiming();
        },
        [&] {
            s.plainRows("select count(*) from tempxsph where ck='分店仓库'");
            s.plainRows("select * from tempxsph where ck='分店仓库'", Screen);
        });
    closeWindow(w);
}
BENCHMARK(BM_FilterPanel)->Unit(benchmark::kMillisecond);

// "查询(&S)" of the find panel: a text in the warehouse field.
void BM_FindPanel(benchmark::State &state)
{
    Shop &s = shop();
    TfrmDBGrid *w = openWindow();
    w->ShowClassTree();
    auto *range = w->findChild<QComboBox *>(QStringLiteral("FieldComboBox1"));
    range->setCurrentIndex(range->findText(QStringLiteral("ck")));
    w->findChild<QLineEdit *>(QStringLiteral("edtValue1"))->setText(QStringLiteral("分店"));
    auto *find = w->findChild<QPushButton *>(QStringLiteral("btnFind"));
    compare(
        state,
        [&] {
            find->click();
            paintAndCount(state, w);
        },
        [&] {
            s.plainRows("select count(*) from tempxsph where ck like '%分店%' escape '!'");
            s.plainRows("select * from tempxsph where ck like '%分店%' escape '!'", Screen);
        });
    closeWindow(w);
}
BENCHMARK(BM_FindPanel)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) != "--small")
            continue;
        Size = {200, 10000, 1000, 50, 50, 20, 20, 10};
        for (int j = i; j + 1 < argc; ++j)
            argv[j] = argv[j + 1];
        --argc;
        break;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchTearDown();
    benchmark::Shutdown();
    return 0;
}
