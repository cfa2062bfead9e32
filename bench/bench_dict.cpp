// The data dictionary editor on generated data, each beside plain SQLite doing the same inserts
// or reads through its C interface: 新建 and 刷新 for a table of 500 columns, the tree of 2,000
// applications, and "全部属性" over 40,000 dictionary rows to its first painted page (beside a
// bare Qt dialog of the same parts over the same rows).
// Run from the build folder: bench/bench_dict
#include "BenchCompare.h"
#include "BenchGrid.h"

#include "apps/dict.h"
#include "core/Globals.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DataGrid.h"
#include "support/AppFixture.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QGridLayout>
#include <QHash>
#include <QTableView>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

namespace {

// Builds one generated library and times four dictionary operations on it, each paired with a
// plain SQLite or bare Qt counterpart. Every benchmark fetches the shared fixture first, then
// hands two callables to a comparison helper. Most counterparts reach SQLite through the
// application's own connection handle, so both sides see the same rows, and a transaction one side
// opens must be closed before the other begins. The last benchmark also compares the row counts of
// its two windows, so that its ratio stands for equal work.
constexpr int Columns = 500;
constexpr int Apps = 2000;
constexpr int Groups = 40;
constexpr int DictRows = 40000;
constexpr int ScreenRows = 40;
// The plain side of the refresh benchmark spells this name out inside its SQL text, so the two
// must change together.
const QString Wide = QStringLiteral("宽表");

struct Library {
    TestEnv env;
    Library()
    {
        // A non-empty string is the failure message. Stopping here keeps the benchmarks from
        // timing a library that never opened.
        const QString e = TestDb::openFreshLibrary(env);
        if (!e.isEmpty())
            qFatal("%s", qPrintable(e));
        QList<AppFixture::Column> columns;
        // Types alternate by index: c0 is text:20, c1 is integer, c2 is text:20, and so on.
        for (int i = 0; i < Columns; ++i)
            columns.append({QStringLiteral("c%1").arg(i),
                            i % 2 ? QStringLiteral("integer") : QStringLiteral("text:20")});
        if (!AppFixture::makeApp(Wide, QStringLiteral("wide"), columns))
            qFatal("no wide table");
        // One transaction spans all 42,040 inserts below. Without it, each insert would commit on
        // its own and setup would be far slower.
        Transaction tx;
        for (int g = 0; g < Groups; ++g) {
            // Group 3 gets code g3, parent 0 and position 3. Applications refer to that code as
            // their parent.
            Db::run(Db::shared(),
                    QStringLiteral("insert into usys_system (AppTitle, Flag, FirstTable, Parent, "
                                   "child, dispid) values (?, '', '', '0', ?, ?)"),
                    Db::positional({QStringLiteral("组%1").arg(g), QStringLiteral("g%1").arg(g),
                                    g}));
        }
        Db::PreparedStatements st(Db::shared());
        for (int a = 0; a < Apps; ++a) {
            // The remainder spreads applications evenly, 50 to a group: application 85 goes under
            // g5, since 85 % 40 = 5.
            st.run(QStringLiteral("insert into usys_system (AppTitle, Flag, FirstTable, Parent, "
                                  "child, dispid) values (?, '0', 'wide', ?, ?, ?)"),
                   Db::positional({QStringLiteral("应用%1").arg(a),
                                   QStringLiteral("g%1").arg(a % Groups),
                                   QStringLiteral("a%1").arg(a), a}));
        }
        for (int r = 0; r < DictRows; ++r) {
            // Each application gets 20 rows, interleaved rather than adjacent: rows 5, 2005 and
            // 4005 all belong to 应用5.
            st.run(QStringLiteral("insert into usys_dict (TableName, EField, Cfield, IsDefine) "
                                  "values (?, ?, ?, 1)"),
                   Db::positional({QStringLiteral("应用%1").arg(r % Apps),
                                   QStringLiteral("f%1").arg(r), QStringLiteral("字段")}));
        }
        tx.commit();
    }
};

Library &library()
{
    // The static reference is bound on the first call, so later calls reach the same library
    // without building it again.
    static Library &l = benchFixture<Library>();
    return l;
}

sqlite3 *plainDb()
{
    return Db::shared().sqliteHandle();
}

void plainRun(const char *sql)
{
    sqlite3_exec(plainDb(), sql, nullptr, nullptr, nullptr);
}

void clearWide()
{
    // Removes only the wide table's rows. The 40,000 generated rows and those stored under 'plain'
    // stay.
    Db::run(Db::shared(), QStringLiteral("delete from usys_dict where TableName=:t"),
            {{QStringLiteral(":t"), Wide}});
}

void BM_NewDictionary(benchmark::State &state)
{
    library();
    compare(
        state,
        [] {
            // The delete is part of the timed work on both sides. It makes every pass start
            // without rows for its table.
            clearWide();
            ImportTableFields(Wide);
        },
        [] {
            // A table name of its own keeps this side from deleting or counting the rows the
            // editor's import wrote.
            plainRun("delete from usys_dict where TableName='plain'");
            // The condition matches nothing, so this costs a look at the table's columns without
            // reading data.
            plainSqliteRows(plainDb(), "select * from wide where 1=0");
            plainRun("begin");
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(plainDb(),
                               "insert into usys_dict (TableName, EField, Cfield, Type, "
                               "FieldSize, IsDefine, Maxvalue, Minvalue, IsNull, AutoAdd) "
                               "values ('plain', ?, ?, ?, 20, 1, 0, 0, 0, 0)",
                               -1, &st, nullptr);
            for (int i = 0; i < Columns; ++i) {
                const QByteArray name = QByteArray("c") + QByteArray::number(i);
                // The name's buffer dies at the end of this pass, so SQLite is told to take its
                // own copy. The literal bound below lives for the whole program and needs none.
                sqlite3_bind_text(st, 1, name.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 2, name.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 3, "字符", -1, SQLITE_STATIC);
                sqlite3_step(st);
                // A stepped statement refuses new bindings until it is reset, so this must come
                // before the next pass.
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
            plainRun("commit");
        });
}

void BM_RefreshDictionary(benchmark::State &state)
{
    library();
    // The dictionary rows are made once, outside the timing, so each pass refreshes existing rows
    // instead of creating them.
    clearWide();
    ImportTableFields(Wide);
    compare(
        state, [] { RefreshDictionary(Wide); },
        [] {
            // The table's columns with their declared types, which the refresh writes.
            sqlite3_stmt *columns = nullptr;
            sqlite3_prepare_v2(plainDb(), "select * from wide where 1=0", -1, &columns, nullptr);
            QHash<QByteArray, QByteArray> types;
            // Column names and declared types are available once the statement is prepared, so it
            // is never stepped.
            for (int c = 0; c < sqlite3_column_count(columns); ++c)
                types.insert(sqlite3_column_name(columns, c),
                             QByteArray(sqlite3_column_decltype(columns, c)).toLower());
            sqlite3_finalize(columns);
            plainRun("begin");
            plainSqliteRows(plainDb(), "select id, EField from usys_dict where TableName='宽表'");
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(plainDb(),
                               "update usys_dict set Type=?, FieldSize=? where id=?",
                               -1, &st, nullptr);
            // Each row's update in a savepoint of its own, as the refresh undoes a refused row
            // alone.
            sqlite3_stmt *savepoint = nullptr, *release = nullptr;
            // These savepoints nest inside the transaction begun above. Releasing one merges its
            // update into that transaction, and only the final commit writes to disk.
            sqlite3_prepare_v2(plainDb(), "savepoint row", -1, &savepoint, nullptr);
            sqlite3_prepare_v2(plainDb(), "release row", -1, &release, nullptr);
            for (int i = 0; i < Columns; ++i) {
                sqlite3_step(savepoint);
                sqlite3_reset(savepoint);
                // Any declared type containing "int" counts as a whole number: "integer" binds 整数
                // with size 4, while "varchar(20)" binds 字符 with size 20. A column missing from
                // the hash reads as text.
                const bool text = !types.value("c" + QByteArray::number(i)).contains("int");
                sqlite3_bind_text(st, 1, text ? "字符" : "整数", -1, SQLITE_STATIC);
                sqlite3_bind_int(st, 2, text ? 20 : 4);
                sqlite3_bind_int(st, 3, DictRows + i + 1);
                sqlite3_step(st);
                sqlite3_reset(st);
                sqlite3_step(release);
                sqlite3_reset(release);
            }
            sqlite3_finalize(savepoint);
            sqlite3_finalize(release);
            sqlite3_finalize(st);
            plainRun("commit");
        });
}

void BM_ApplicationTree(benchmark::State &state)
{
    library();
    // The window is built once, outside the timing, so passes measure loading the tree and not
    // creating the form.
    TfrmDict w;
    compare(
        state,
        [&] {
            w.LoadAppTree();
            benchmark::DoNotOptimize(w.TreeView1->topLevelItem(0)->childCount());
        },
        [] {
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(plainDb(),
                               "select * from usys_system where Parent=? order by dispid", -1,
                               &st, nullptr);
            // Runs the one prepared statement for a single parent, reads each matching row in full
            // and appends a code per row for the next level.
            auto children = [&](const QByteArray &code, QList<QByteArray> *codes) {
                sqlite3_bind_text(st, 1, code.constData(), -1, SQLITE_TRANSIENT);
                while (sqlite3_step(st) == SQLITE_ROW) {
                    plainSqliteReadRow(st);
                    *codes << QByteArray(reinterpret_cast<const char *>(
                        sqlite3_column_text(st, 2)));
                }
                sqlite3_reset(st);
            };
            // Walks level by level from parent 0, with one query per code, leaves included. It
            // ends when a level yields no codes, so the data must hold no loop of parents.
            QList<QByteArray> pending{"0"};
            while (!pending.isEmpty()) {
                // The next level is gathered in a separate list, because appending to the list
                // being iterated would invalidate the loop.
                QList<QByteArray> next;
                for (const QByteArray &code : pending)
                    children(code, &next);
                pending = next;
            }
            sqlite3_finalize(st);
        });
}

// A bare dialog of the editor's size and parts: the applications' tree (one read of them all,
// each under its parent), a table view over the first page of every dictionary row and their
// count, and as many controls of each kind as ours holds.
std::unique_ptr<QDialog> bareDictWindow(const ControlCounts &controls)
{
    auto window = std::make_unique<QDialog>();
    window->resize(1100, 720);
    // Given the window as parent, the layout hands it every widget added below, so deleting the
    // dialog frees them all.
    auto *box = new QHBoxLayout(window.get());
    auto *tree = new QTreeWidget;
    tree->setHeaderHidden(true);
    box->addWidget(tree);
    auto *right = new QVBoxLayout;
    box->addLayout(right, 1);
    auto *grid = new QGridLayout;
    controls.addTo(grid);
    right->addLayout(grid);
    auto *view = new QTableView;
    right->addWidget(view, 1);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(plainDb(), "select * from usys_system order by dispid", -1, &st, nullptr);
    QHash<QString, QTreeWidgetItem *> nodes;
    QList<std::pair<QString, QTreeWidgetItem *>> items;
    for (const char *top : {"全部属性", "公用属性"})
        tree->addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromUtf8(top)}));
    while (sqlite3_step(st) == SQLITE_ROW) {
        plainSqliteReadRow(st);
        // Finds a column by name, ignoring case. A missing column and a null value both come back
        // as an empty string.
        const auto text = [&](const char *column) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                if (qstricmp(sqlite3_column_name(st, c), column) == 0)
                    return QString::fromUtf8(
                        reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
            }
            return QString();
        };
        auto *item = new QTreeWidgetItem(QStringList{text("AppTitle")});
        // Items without a code cannot be parents and are left out. If a code occurs twice, the
        // later item replaces the earlier one.
        if (const QString code = text("child"); !code.isEmpty())
            nodes.insert(code, item);
        // Attaching waits until all rows are read, since a child may come before its parent: group
        // g3 and application 3 share dispid 3, so their order is not fixed.
        items.append({text("Parent"), item});
    }
    sqlite3_finalize(st);
    for (const auto &[parent, item] : std::as_const(items)) {
        // An unknown parent gives null, and the item lands at the top level, as the groups do with
        // parent 0. The check below also keeps an item that names itself as parent from becoming
        // its own child.
        QTreeWidgetItem *p = parent.isEmpty() ? nullptr : nodes.value(parent);
        if (p && p != item)
            p->addChild(item);
        else
            tree->addTopLevelItem(item);
    }
    auto *model = new PlainPageModel(plainDb(), "select * from usys_dict");
    // A view does not take ownership of its model, so the parent set here is what frees it with
    // the window.
    model->setParent(view);
    view->setModel(model);
    return window;
}

// "全部属性" to its first painted page, beside the bare dialog over the same rows shown and
// painted alike, in turns ("bare_ms", "ratio" = ours / bare).
void BM_AllRowsFirstPage(benchmark::State &state)
{
    library();
    std::unique_ptr<ControlCounts> controls;
    {
        // This window exists only to be counted and is gone before timing starts. The counts are
        // kept on the heap so they outlive the block.
        TfrmDict w;
        w.show();
        controls = std::make_unique<ControlCounts>(w);
    }
    int oursRows = 0, bareRows = 0;
    compareInTurns(
        state,
        [&] {
            // The window is created and destroyed inside the measured function, so both costs
            // count, as they do for the bare dialog.
            return benchCpuNsOf([&] {
                TfrmDict w;
                w.show();
                w.TreeView1Click(w.TreeView1->topLevelItem(1));
                // Grabbing renders the window at once, so painting falls inside the measurement
                // without running an event loop.
                benchmark::DoNotOptimize(w.grab());
                DataGrid *grid = w.DBGrid1;
                oursRows = grid->dataSet()->recordCount();
                // Reads the text of one screenful, at most 40 rows, or fewer when the grid holds
                // fewer.
                for (int r = 0; r < qMin(ScreenRows, oursRows); ++r) {
                    for (int c = 0; c < grid->columnCount(); ++c)
                        benchmark::DoNotOptimize(grid->cellText(r, c));
                }
            });
        },
        [&] {
            return benchCpuNsOf([&] {
                const std::unique_ptr<QDialog> w = bareDictWindow(*controls);
                w->show();
                benchmark::DoNotOptimize(w->grab());
                QAbstractItemModel *model = w->findChild<QTableView *>()->model();
                bareRows = model->rowCount();
                for (int r = 0; r < qMin(ScreenRows, bareRows); ++r) {
                    for (int c = 0; c < model->columnCount(); ++c)
                        benchmark::DoNotOptimize(model->index(r, c).data().toString());
                }
            });
        },
        "bare_ms");
    state.counters["controls"] = controls->edits + controls->buttons + controls->checks
                                 + controls->radios + controls->combos + controls->labels;
    // Two empty windows would agree as well, so zero rows is also reported as an error.
    if (oursRows != bareRows || oursRows == 0)
        state.SkipWithError("the two windows show different rows");
}

} // namespace

// The fixed iteration count replaces the library's automatic choice, which would repeat such slow
// passes until a minimum time was reached.
BENCHMARK(BM_NewDictionary)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RefreshDictionary)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ApplicationTree)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AllRowsFirstPage)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when the application object is constructed, so this has to be
    // set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Building the library here keeps its cost out of whichever benchmark runs first.
    library();
    benchmark::RunSpecifiedBenchmarks();
    // Runs while the application object still exists, before main returns and destroys it.
    benchTearDown();
    benchmark::Shutdown();
    return 0;
}
