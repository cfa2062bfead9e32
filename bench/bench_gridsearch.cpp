// The grid window's search tools over the movement journal of the bench shop (a million sales
// lines and the other bills' lines), grouped by warehouse and month: building the grouping tree,
// a click on a month node, a filter-panel filter, letters typed in its value box and a
// find-panel query, each to the first painted page and the rows counted (which the grid does
// after the first page, off the window's thread for a large set), beside plain SQLite running
// the same conditions for the record count the status line shows and the first page painted in
// a bare table view ("sqlite_ms"), and as a ratio ("ratio" = our CPU time in every thread /
// SQLite's).
// The shop keeps its dates as text, which a grid window groups by value like any text; the
// application here reads a copy of the journal whose kdrq is a date column, so that its tree
// splits the dates by month and a month's node selects the dates of its year and month.
// Run from a Release build folder: bench/bench_gridsearch [--small] (--small: a shop of a
// hundredth of the size, to try the program quickly).
#include "core/ClassTree.h"
#include "core/Globals.h"
#include "core/GridWindowApi.h"
#include "core/ProgramSettings.h"
#include "grid/GridInstall.h"
#include "grid/dbgrid.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/settings/ProfileFile.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>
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
const QString Journal = QStringLiteral("xsls");

// The journal copied into a table of the same columns and indexes, its kdrq a date column.
void copyJournalWithDates()
{
    Db::Connection &c = Db::shared();
    QStringList statements;
    const QString table = Db::scalar(c, QStringLiteral("select sql from sqlite_master where "
                                                       "name='tempxsph'"))
                              .toString();
    QString create = table;
    create.replace(QStringLiteral("\"tempxsph\""), u'"' + Journal + u'"');
    create.replace(QStringLiteral("\"kdrq\" varchar(19) COLLATE NOCASE"),
                   QStringLiteral("\"kdrq\" datetime"));
    if (create == table || !create.contains(QStringLiteral("\"kdrq\" datetime")))
        qFatal("the journal's statement has changed: %s", qPrintable(table));
    Db::run(c, create);
    Db::run(c, QStringLiteral("insert into ") + Journal
                   + QStringLiteral(" select * from tempxsph"));
    QSqlQuery indexes = Db::run(c, QStringLiteral("select sql from sqlite_master where "
                                                  "type='index' and tbl_name='tempxsph' and "
                                                  "sql is not null"));
    while (indexes.next())
        statements << indexes.value(0).toString()
                          .replace(QStringLiteral("\"tempxsph\""), u'"' + Journal + u'"')
                          .replace(QStringLiteral("\"ix_tempxsph"),
                                   QStringLiteral("\"ix_") + Journal);
    for (const QString &index : statements)
        Db::run(c, index);
}

struct Shop {
    TestEnv env;
    sqlite3 *plain = nullptr;

    Shop()
    {
        const QString e = TestShop::openLibrary(env, Db::shared(), Size);
        if (!e.isEmpty())
            qFatal("%s", qPrintable(e));
        copyJournalWithDates();
        const int id = UserFixture::addApp(Title, false, QStringLiteral("1"));
        SetGroupText(Title, QStringLiteral("ck\r\nkdrq\r\n"));
        ShopIni().writeInteger(Title, QStringLiteral("GroupYMD"), 2);
        CurAppTitle = Title;
        CurAppID = QString::number(id);
        CurAppFirstTable = Journal;
        LoggedIn = true;
        CurUserLevel = 0;
        CurUserName = QStringLiteral("admin");
        InstallGridWindow();
        const QString file = Db::shared().target().file;
        sqlite3_open_v2(file.toUtf8().constData(), &plain, SQLITE_OPEN_READONLY, nullptr);
    }
    ~Shop() { sqlite3_close(plain); }

    void plainRows(const QByteArray &sql, int limit = INT_MAX)
    {
        plainSqliteRows(plain, sql.constData(), limit);
    }
};

Shop &shop()
{
    static Shop &s = benchFixture<Shop>();
    return s;
}

TfrmDBGrid *openWindow()
{
    OpenTableWindow(Journal, Title, QString());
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

// A bare table view as large as the window's grid, with as many columns at the same widths and
// rows as high, in a shown window as large as the grid window: the baseline's first page read
// by plain SQLite and painted there, then its window's pending repaint done as the grid
// window's is while the count comes in.
class BareView
{
public:
    explicit BareView(TfrmDBGrid *w)
    {
        QTableView *ours = w->grid()->view();
        QList<int> widths;
        for (int c = 0; c < ours->model()->columnCount(); ++c)
            if (!ours->isColumnHidden(c))
                widths << ours->horizontalHeader()->sectionSize(c);
        m_window.resize(w->size());
        m_view = new QTableView(&m_window);
        m_model = new PlainRowsModel(int(widths.size()));
        m_model->setParent(m_view);
        m_view->setModel(m_model);
        m_view->setGeometry(QRect(ours->mapTo(w, QPoint(0, 0)), ours->size()));
        m_view->verticalHeader()->setMinimumSectionSize(0);
        m_view->verticalHeader()->setDefaultSectionSize(
            ours->verticalHeader()->defaultSectionSize());
        m_view->verticalHeader()->setFixedWidth(ours->verticalHeader()->width());
        for (int c = 0; c < widths.size(); ++c)
            m_view->horizontalHeader()->resizeSection(c, widths.at(c));
        m_window.show();
    }
    // The rows of the table that meet the condition counted, then the first screen of them in
    // entry order, as the grid shows them, read along the table (an index would hand them over
    // in its own order, to be sorted) and painted. `scanned`: the count too reads along the
    // table, for a condition no index serves in ours.
    void showPage(sqlite3 *db, const QByteArray &condition, bool scanned = false)
    {
        const QByteArray table = Journal.toUtf8();
        const QByteArray count = "select count(*) from " + table
                                 + (scanned ? " not indexed where " : " where ") + condition;
        benchmark::DoNotOptimize(plainSqliteRows(db, count.constData()));
        const QByteArray page = "select * from " + table + " not indexed where " + condition
                                + " limit " + QByteArray::number(Screen);
        sqlite3_stmt *rows = nullptr;
        sqlite3_prepare_v2(db, page.constData(), -1, &rows, nullptr);
        m_model->read(rows);
        sqlite3_finalize(rows);
        benchmark::DoNotOptimize(m_view->viewport()->grab());
        QCoreApplication::processEvents();
    }

private:
    QWidget m_window;
    QTableView *m_view = nullptr;
    PlainRowsModel *m_model = nullptr;
};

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
            s.plainRows("select ck from " + Journal.toUtf8() + " group by ck order by ck");
            s.plainRows("select distinct substr(kdrq, 1, 7) from " + Journal.toUtf8()
                        + " order by 1");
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
    const QDate first = QDate::fromString(StripCaptionSuffix(month->text(0)) + "-01",
                                          QStringLiteral("yyyy-MM-dd"));
    if (!first.isValid()) {
        state.SkipWithError("the node is no month");
        closeWindow(w);
        return;
    }
    // As the node selects: by the year and month of each row's date (so that a date stored
    // as text of another form is found too), which no index serves; plain SQL tests each row's
    // month as cheaply as it can.
    const QByteArray where = "substr(kdrq, 1, 7)='"
                             + first.toString(QStringLiteral("yyyy-MM")).toUtf8() + "'";
    BareView bare(w);
    compare(
        state,
        [&] {
            tree->clearSelection();
            tree->setCurrentItem(month, 0, QItemSelectionModel::Select);
            Q_EMIT tree->itemClicked(month, 0);
            paintAndCount(state, w);
        },
        [&] { bare.showPage(s.plain, where, true); });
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
    BareView bare(w);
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
        [&] { bare.showPage(s.plain, "ck='分店仓库'"); });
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
    BareView bare(w);
    compare(
        state,
        [&] {
            find->click();
            paintAndCount(state, w);
        },
        [&] {
            bare.showPage(s.plain, "ck like '%分店%' escape '!'");
        });
    closeWindow(w);
}
BENCHMARK(BM_FindPanel)->Unit(benchmark::kMillisecond);

// Typing in the filter panel's value box ("等于"): the letters' initials narrow the rows once
// the typing pauses, beside plain SQLite selecting the same rows with a LIKE on the text they
// begin with. The idle pause itself costs no CPU time.
void typeAndFilter(benchmark::State &state, const QString &field, const QString &typed,
                   const QByteArray &like)
{
    Shop &s = shop();
    TfrmDBGrid *w = openWindow();
    w->ShowClassTree();
    auto *fields = w->findChild<QComboBox *>(QStringLiteral("FieldComboBox"));
    fields->setCurrentIndex(fields->findText(field));
    auto *edit = w->findChild<QLineEdit *>(QStringLiteral("edtValue"));
    const auto type = [&](const QString &text) {
        edit->setText(text);
        Q_EMIT edit->textEdited(text);
        auto *wait = w->findChild<QTimer *>(QStringLiteral("pinyinTimer"));
        while (wait && wait->isActive())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    BareView bare(w);
    compareStep(
        state,
        [&] {
            const qint64 start = benchCpuNs();
            type(typed);
            paintAndCount(state, w);
            const qint64 spent = benchCpuNs() - start;
            // The box emptied again, off the figures: all rows back and counted.
            state.PauseTiming();
            type(QString());
            waitForGridCount(w->grid());
            state.ResumeTiming();
            return spent;
        },
        [&] { bare.showPage(s.plain, like, true); });
    closeWindow(w);
}

// Goods names, Chinese: "sp2" finds 商品2, 商品20 ... (a tenth of the lines).
void BM_PinyinFilterName(benchmark::State &state)
{
    typeAndFilter(state, QStringLiteral("spmc"), QStringLiteral("sp2"), "spmc like '商品2%'");
}
BENCHMARK(BM_PinyinFilterName)->Unit(benchmark::kMillisecond);

// Bill numbers, one letter: "x" finds the sales lines (most of the journal).
void BM_PinyinFilterCode(benchmark::State &state)
{
    typeAndFilter(state, QStringLiteral("djh"), QStringLiteral("x"), "djh like 'X%'");
}
BENCHMARK(BM_PinyinFilterCode)->Unit(benchmark::kMillisecond);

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
