// The grid window's record work on a generated 100,000-row application: one post with
// required, unique and automatic-number rules, "清空记录" of 10,000 rows, "添加复制" of 1,000
// selected rows, "年龄自动计算" over 10,000 rows and the first "添加" on the window over every
// row, each beside plain SQLite doing the same work ("sqlite_ms"; the "添加" beside a bare
// table view doing it, "bare_ms") and as a ratio ("ratio" = our time / the other's); each
// times its step alone, not the window's open and close. "添加复制" and "年龄自动计算" run in
// turns with their baseline and are repeated: their ratio's least, median and greatest show
// as "_min", "_median" and "_max".
// Run from the build folder: bench/bench_gridrecords
#include "core/Globals.h"
#include "core/GridWindowApi.h"
#include "core/ModuleState.h"
#include "core/SystemTables.h"
#include "grid/EditRules.h"
#include "grid/GridInstall.h"
#include "grid/dbgrid.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTableView>

#include "BenchCompare.h"
#include "BenchGrid.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>

namespace {

constexpr int Rows = 100000;

struct Shop {
    std::unique_ptr<TestEnv> env;
    sqlite3 *plain = nullptr;

    Shop()
    {
        env = std::make_unique<TestEnv>();
        env->msgs().setStrict(false);
        TestDb::openFreshLibrary(*env);
        CreateSystemTables();
        QSqlQuery q(Db::sharedDb());
        q.exec(QStringLiteral("create table gifts (id integer primary key autoincrement, "
                              "code varchar(10) collate nocase, name varchar(20) collate nocase, "
                              "类别 varchar(10) collate nocase, 出生年月 varchar(10), "
                              "年龄 integer)"));
        q.exec(QStringLiteral("create index gifts_code on gifts (code)"));
        q.exec(QStringLiteral("create index gifts_cls on gifts (类别, code)"));
        fill(Rows);
        // The same 10,000 rows in a table without a key: its rows are found by row id.
        q.exec(QStringLiteral("create table gifts_nk (id integer, code varchar(10), "
                              "name varchar(20), 类别 varchar(10), 出生年月 varchar(10), "
                              "年龄 integer)"));
        q.exec(QStringLiteral("insert into gifts_nk select * from gifts where id <= 10000"));
        q.exec(QStringLiteral("create table plain_gifts as select * from gifts where 0"));
        // The same 100,000 rows without a category: their codes are numbered over the table.
        q.exec(QStringLiteral("create table gift_posts (id integer primary key autoincrement, "
                              "code varchar(10) collate nocase, name varchar(20) collate nocase, "
                              "出生年月 varchar(10), 年龄 integer)"));
        q.exec(QStringLiteral("create index gift_posts_code on gift_posts (code)"));
        q.exec(QStringLiteral("insert into gift_posts select id, code, name, 出生年月, 年龄 "
                              "from gifts"));
        // The same indexes: plain SQLite keeps them up to date as ours does.
        q.exec(QStringLiteral("create index plain_gifts_code on plain_gifts (code)"));
        q.exec(QStringLiteral("create index plain_gifts_cls on plain_gifts (类别, code)"));
        CurAppTitle = QStringLiteral("礼品");
        LoggedIn = true;
        CurUserLevel = 0;
        CurUserName = QStringLiteral("admin");
        InstallGridWindow();
        sqlite3_open_v2(TestDb::libraryPath(*env).toUtf8().constData(), &plain,
                        SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(plain, "pragma synchronous=FULL", nullptr, nullptr, nullptr);
    }
    ~Shop()
    {
        sqlite3_close(plain);
        Db::closeAll();
    }

    static void fill(int rows, const QString &table = QStringLiteral("gifts"))
    {
        QSqlQuery q(Db::sharedDb());
        q.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n "
                              "where i < %1) insert into %2 (code, name, 类别, 出生年月) "
                              "select 'G' || substr('000000' || i, -6), '礼品' || i, "
                              "'C' || (i % 20), '19' || (50 + i % 40) || '-05-01' from n")
                   .arg(rows)
                   .arg(table));
    }

    void plainExec(const char *sql) { sqlite3_exec(plain, sql, nullptr, nullptr, nullptr); }
};

Shop &shop()
{
    static Shop &s = benchFixture<Shop>();
    return s;
}

TfrmDBGrid *openWindow(const QString &condition = QString(),
                       const QString &table = QStringLiteral("gifts"))
{
    OpenTableWindow(table, QStringLiteral("礼品"), condition);
    auto *w = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
    w->BuildGridColumns(w->windowTitle());
    return w;
}

void closeWindow(TfrmDBGrid *w)
{
    w->close();
    delete w;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

DataSet *query(TfrmDBGrid *w) { return w->findChild<DataSet *>(QStringLiteral("ADOQuery")); }

// The nanoseconds of the step alone; the window is closed afterwards, off both clocks.
qint64 timed(benchmark::State &state, TfrmDBGrid *w, const std::function<void()> &step)
{
    const qint64 start = benchCpuNs();
    step();
    const qint64 ns = benchCpuNs() - start;
    state.PauseTiming();
    closeWindow(w);
    state.ResumeTiming();
    return ns;
}

// The next automatic number after `max`: its trailing digits counted on, their width kept.
QByteArray nextCode(const QByteArray &max)
{
    qsizetype digits = max.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(max.at(digits - 1))))
        --digits;
    const QByteArray tail = max.mid(digits);
    const QByteArray next = QByteArray::number(tail.toLongLong() + 1);
    return max.left(digits) + QByteArray(qMax<qsizetype>(0, tail.size() - next.size()), '0')
           + next;
}

// One post of a new record with a required, a unique and an automatically numbered field on
// 100,000 rows numbered over the whole table (a category would number within its own rows), in
// turns with plain SQLite doing what the rules do on the same table: the next number taken
// from the greatest one when the record is added, and at the post, in one transaction, the
// number taken again (another user may have stored it meanwhile) and checked against the
// greatest one, the number checked unique, the row stored and read back.
void BM_PostWithRules(benchmark::State &state)
{
    Shop &s = shop();
    DataSet ds(Db::shared());
    ds.setTableName(QStringLiteral("gift_posts"));
    ds.open();
    RecordRules rules;
    rules.context.table = QStringLiteral("gift_posts");
    rules.lists.required = {QStringLiteral("name")};
    rules.lists.requiredCaptions = {QStringLiteral("名称")};
    rules.lists.unique = {QStringLiteral("code")};
    rules.lists.autoAdd = {QStringLiteral("code")};
    rules.attach(ds);
    ClassFieldName.clear();
    const qint64 lastRow =
        Db::scalar(Db::shared(), QStringLiteral("select max(rowid) from gift_posts")).toLongLong();
    const auto maxCode = [&] {
        QByteArray max;
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(s.plain, "select max(code) from gift_posts where 1=1", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW)
            max = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        return max;
    };
    int64_t posts = 0;
    compareInTurns(
        state,
        [&] {
            ++posts;
            return benchCpuNsOf([&] {
                ds.append();
                ds.fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("新礼品"));
                ds.post();
            });
        },
        [&] {
            return benchCpuNsOf([&] {
                QByteArray code = nextCode(maxCode());
                s.plainExec("begin immediate");
                code = qMax(code, nextCode(maxCode()));
                benchmark::DoNotOptimize(maxCode());
                sqlite3_stmt *st = nullptr;
                sqlite3_prepare_v2(s.plain, "select count(*) from gift_posts where code = ?",
                                   -1, &st, nullptr);
                sqlite3_bind_text(st, 1, code.constData(), int(code.size()), SQLITE_STATIC);
                if (sqlite3_step(st) != SQLITE_ROW || sqlite3_column_int(st, 0) != 0)
                    state.SkipWithError("plain's number is taken");
                sqlite3_finalize(st);
                sqlite3_prepare_v2(s.plain,
                                   "insert into gift_posts (code, name) values (?, '新礼品')", -1,
                                   &st, nullptr);
                sqlite3_bind_text(st, 1, code.constData(), int(code.size()), SQLITE_STATIC);
                sqlite3_step(st);
                sqlite3_finalize(st);
                sqlite3_prepare_v2(s.plain, "select * from gift_posts where rowid = ?", -1, &st,
                                   nullptr);
                sqlite3_bind_int64(st, 1, sqlite3_last_insert_rowid(s.plain));
                if (sqlite3_step(st) == SQLITE_ROW)
                    plainSqliteReadRow(st);
                sqlite3_finalize(st);
                s.plainExec("commit");
            });
        });
    // Each side stored one row a turn, and every number stayed unique.
    QSqlQuery added = Db::run(Db::shared(),
                              QStringLiteral("select count(*), count(distinct code) from "
                                             "gift_posts where rowid > :last"),
                              {{QStringLiteral(":last"), lastRow}});
    if (!added.next() || added.value(0).toLongLong() != 2 * posts
        || added.value(1).toLongLong() != 2 * posts)
        state.SkipWithError(qPrintable(QStringLiteral("%1 posts stored %2 rows, %3 numbers")
                                           .arg(2 * posts)
                                           .arg(added.value(0).toLongLong())
                                           .arg(added.value(1).toLongLong())));
}
BENCHMARK(BM_PostWithRules)->Unit(benchmark::kMillisecond);

// "清空记录" of 10,000 rows of one category, with the bar and the event queue pumped, beside
// plain SQLite deleting the same rows of the same table one by one by row id in one
// transaction (ours names each row by its row id and the values it read, so that a row
// changed since stops the command). Each side puts its rows back before its run, off both
// clocks, and each run is checked: every row read is gone, every other row kept, and both
// sides deleted as many rows.
void BM_DeleteAll10k(benchmark::State &state)
{
    Shop &s = shop();
    const char *clear = "delete from gifts where 类别 = 'Z'";
    const char *putBack = "insert into gifts (code, name, 类别) select 'D' || id, name, 'Z' "
                          "from gifts limit 10000";
    const auto count = [](const char *where) {
        return Db::scalar(Db::shared(),
                          QStringLiteral("select count(*) from gifts where %1")
                              .arg(QString::fromUtf8(where)))
            .toInt();
    };
    // Rows left after a run that deleted `deleted` of the `before` rows; false if the run
    // deleted nothing, not all it read, or anything else.
    const auto checked = [&](int before, int deleted) {
        return deleted == 10000 && count("类别 = 'Z'") == 0 && count("1") == before - deleted;
    };
    qint64 oursNs = 0;
    int64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QSqlQuery(Db::sharedDb()).exec(QString::fromUtf8(clear));
        QSqlQuery(Db::sharedDb()).exec(QString::fromUtf8(putBack));
        const int before = count("1");
        TfrmDBGrid *w = openWindow(QStringLiteral("类别='Z'"));
        // The window as the user sees it before the command: painted once already.
        QCoreApplication::processEvents();
        const int read = query(w)->recordCount();
        s.env->msgs().expect(QStringLiteral("是否要删除当前集合中的数据?"), Msg::Yes);
        state.ResumeTiming();
        oursNs += timed(state, w, [&] { w->item(QStringLiteral("DeleteAll"))->trigger(); });
        ++n;
        state.PauseTiming();
        const bool ok = checked(before, read);
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("清空记录 left rows it read or deleted others");
            break;
        }
    }
    if (state.error_occurred())
        return;
    qint64 plainNs = 0;
    for (int64_t i = 0; i < n; ++i) {
        s.plainExec(clear);
        s.plainExec(putBack);
        const int before = count("1");
        int deleted = 0;
        const qint64 start = benchCpuNs();
        s.plainExec("begin");
        sqlite3_stmt *ids = nullptr;
        sqlite3_stmt *del = nullptr;
        sqlite3_prepare_v2(s.plain, "select rowid from gifts where 类别 = 'Z'", -1, &ids,
                           nullptr);
        sqlite3_prepare_v2(s.plain, "delete from gifts where rowid = ?", -1, &del, nullptr);
        while (sqlite3_step(ids) == SQLITE_ROW) {
            sqlite3_bind_int64(del, 1, sqlite3_column_int64(ids, 0));
            if (sqlite3_step(del) == SQLITE_DONE)
                deleted += sqlite3_changes(s.plain);
            sqlite3_reset(del);
        }
        sqlite3_finalize(ids);
        sqlite3_finalize(del);
        s.plainExec("commit");
        plainNs += benchCpuNs() - start;
        if (!checked(before, deleted)) {
            state.SkipWithError("plain delete left rows it read or deleted others");
            return;
        }
    }
    state.counters["sqlite_ms"] = double(plainNs) / double(qMax<int64_t>(1, n)) / 1e6;
    state.counters["ratio"] = double(oursNs) / double(qMax<qint64>(1, plainNs));
}
BENCHMARK(BM_DeleteAll10k)->Unit(benchmark::kMillisecond)->Iterations(5);

// "添加复制" of 1,000 selected rows, in turns with plain SQLite storing the same copies in one
// transaction, as the command does.
void BM_AddCopies1000(benchmark::State &state)
{
    Shop &s = shop();
    const auto rows = [](const char *table) {
        return Db::scalar(Db::shared(), QStringLiteral("select count(*) from %1")
                                            .arg(QLatin1String(table))).toLongLong();
    };
    const qint64 oursBefore = rows("gifts");
    const qint64 plainBefore = rows("plain_gifts");
    int64_t runs = 0;
    compareInTurns(
        state,
        [&] {
            state.PauseTiming();
            TfrmDBGrid *w = openWindow();
            // The grid takes its count once the window is up; before that it shows the first
            // page only, and a row past it cannot be selected: the user selects after the
            // count has come in.
            if (!waitForGridCount(w->grid())) {
                state.SkipWithError("the grid's rows were never counted");
                closeWindow(w);
                state.ResumeTiming();
                return qint64(0);
            }
            for (int i = 0; i < 1000; ++i)
                w->grid()->selectRow(i, i > 0);
            state.ResumeTiming();
            ++runs;
            return timed(state, w, [&] {
                w->item(QStringLiteral("mnuMultAddCopy"))->trigger();
                query(w)->post();
            });
        },
        [&] {
            return benchCpuNsOf([&] {
                s.plainExec("begin");
                for (int i = 1; i <= 1000; ++i) {
                    const QByteArray sql = "insert into plain_gifts (code, name, 类别, 出生年月) "
                                           "select code, name, 类别, 出生年月 from gifts where "
                                           "id = " + QByteArray::number(i);
                    s.plainExec(sql.constData());
                }
                s.plainExec("commit");
            });
        });
    const qint64 ours = rows("gifts") - oursBefore;
    const qint64 plain = rows("plain_gifts") - plainBefore;
    if (ours != 1000 * runs || plain != 1000 * runs) {
        static std::string why;
        why = QStringLiteral("copies stored: ours %1, plain %2 of %3")
                  .arg(ours).arg(plain).arg(1000 * runs).toStdString();
        state.SkipWithError(why.c_str());
    }
}
BENCHMARK(BM_AddCopies1000)->Unit(benchmark::kMillisecond)->Iterations(3)->Apply(repeatedInTurns);

// "年龄自动计算" over 10,000 rows of the table with a key (range 0) or without one (range 1), in
// turns with plain SQLite computing the same ages in one update. The ages are cleared before
// each turn of either side, off both clocks, so that every turn writes every row: a second
// run over ages already stored would write nothing.
void BM_AgeFill10k(benchmark::State &state)
{
    Shop &s = shop();
    const bool keyless = state.range(0) == 1;
    const QString table = keyless ? QStringLiteral("gifts_nk") : QStringLiteral("gifts");
    // Each age in whole years as of today, one less before this year's birthday, as ours
    // counts it.
    const QDate today = Clock::today();
    const QByteArray update = "update " + table.toUtf8() + " set 年龄 = "
        + QByteArray::number(today.year()) + " - cast(substr(出生年月, 1, 4) as integer) - (substr("
        + "出生年月, 6, 5) > '" + today.toString(QStringLiteral("MM-dd")).toUtf8()
        + "') where id <= 10000";
    const auto clearAges = [&] {
        QSqlQuery(Db::sharedDb())
            .exec(QStringLiteral("update %1 set 年龄 = null where id <= 10000").arg(table));
    };
    const auto unfilled = [&] {
        return Db::scalar(Db::shared(), QStringLiteral("select count(*) from %1 where id <= "
                                                       "10000 and 年龄 is null").arg(table))
            .toInt();
    };
    compareInTurns(
        state,
        [&] {
            state.PauseTiming();
            clearAges();
            TfrmDBGrid *w = openWindow(QStringLiteral("id<=10000"), table);
            state.ResumeTiming();
            const qint64 ns =
                timed(state, w, [&] { w->item(QStringLiteral("mnuAge"))->trigger(); });
            state.PauseTiming();
            if (unfilled() != 0)
                state.SkipWithError("ages not filled");
            state.ResumeTiming();
            return ns;
        },
        [&] {
            clearAges();
            return benchCpuNsOf([&] {
                s.plainExec("begin");
                s.plainExec(update.constData());
                s.plainExec("commit");
            });
        });
}
BENCHMARK(BM_AgeFill10k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)
    ->Apply(repeatedInTurns);

// A bare table view's rows: the first page of a table read in their types and its count, and
// the last page read back from the end once a row is added there.
class BareGridModel : public QAbstractTableModel
{
public:
    BareGridModel(sqlite3 *db, const QByteArray &table) : m_db(db), m_table(table)
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, QByteArray("select count(*) from " + table).constData(), -1, &st,
                           nullptr);
        if (sqlite3_step(st) == SQLITE_ROW)
            m_count = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db, QByteArray("select * from " + table).constData(), -1, &st,
                           nullptr);
        m_columns = sqlite3_column_count(st);
        readRows(st, &m_head);
        sqlite3_finalize(st);
    }
    // A new empty row after the last, as "添加" puts it: the rows before it read from the end.
    void appendRow()
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(m_db,
                           QByteArray("select * from " + m_table + " order by rowid desc")
                               .constData(),
                           -1, &st, nullptr);
        readRows(st, &m_tail);
        sqlite3_finalize(st);
        std::reverse(m_tail.begin(), m_tail.end());
        beginInsertRows({}, m_count, m_count);
        m_added = true;
        endInsertRows();
    }
    int rowCount(const QModelIndex & = {}) const override { return m_count + (m_added ? 1 : 0); }
    int columnCount(const QModelIndex & = {}) const override { return m_columns; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        const int r = index.row();
        if (r < m_head.size())
            return m_head.at(r).value(index.column());
        const int tailStart = m_count - int(m_tail.size());
        if (r >= tailStart && r < m_count)
            return m_tail.at(r - tailStart).value(index.column());
        return {};
    }

private:
    // The rows of a page (as many as the record set reads at a time) in their stored types.
    void readRows(sqlite3_stmt *st, QList<QList<QVariant>> *rows) const
    {
        while (rows->size() < 256 && sqlite3_step(st) == SQLITE_ROW) {
            QList<QVariant> row;
            row.reserve(m_columns);
            for (int c = 0; c < m_columns; ++c)
                row << plainSqliteValue(st, c);
            *rows << row;
        }
    }

    sqlite3 *m_db = nullptr;
    QByteArray m_table;
    int m_count = 0;
    int m_columns = 0;
    bool m_added = false;
    QList<QList<QVariant>> m_head, m_tail;
};

// The first "添加" on the window over every row, its rows counted (the user adds once the
// window is up): the new record ready to type into, scrolled to and painted. Beside it, in
// turns, a bare QTableView of the same size over the same table's first page and count does
// the same: the last page read back from the end, an empty row added after it, made current,
// scrolled to and painted.
void BM_FirstAddOnLargeGrid(benchmark::State &state)
{
    Shop &s = shop();
    compareInTurns(
        state,
        [&] {
            state.PauseTiming();
            TfrmDBGrid *w = openWindow();
            w->resize(1000, 700);
            w->show();
            if (!waitForGridCount(w->grid()))
                state.SkipWithError("the grid's rows were never counted");
            benchmark::DoNotOptimize(w->grid()->view()->viewport()->grab());
            state.ResumeTiming();
            return timed(state, w, [&] {
                w->item(QStringLiteral("btnAdd"))->trigger();
                benchmark::DoNotOptimize(w->grid()->view()->viewport()->grab());
                if (query(w)->state() != DataSetState::Insert
                    || w->grid()->view()->currentIndex().row() != query(w)->recordCount() - 1)
                    state.SkipWithError("no new record at the end");
                query(w)->cancel();
            });
        },
        [&] {
            QWidget window;
            window.resize(1000, 700);
            auto *view = new QTableView(&window);
            view->resize(window.size());
            auto *model = new BareGridModel(s.plain, "gifts");
            model->setParent(view);
            view->setModel(model);
            window.show();
            benchmark::DoNotOptimize(view->viewport()->grab());
            return benchCpuNsOf([&] {
                model->appendRow();
                const QModelIndex last = model->index(model->rowCount() - 1, 0);
                view->setCurrentIndex(last);
                view->scrollTo(last);
                benchmark::DoNotOptimize(view->viewport()->grab());
            });
        },
        "bare_ms");
}
BENCHMARK(BM_FirstAddOnLargeGrid)->Unit(benchmark::kMillisecond);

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
