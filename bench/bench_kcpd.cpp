// Stock-taking on generated shops of 2,000, 20,000 and 100,000 goods with stock in both
// warehouses: the apply of a stock-take that counted every goods item of the main warehouse
// (a third short by one, a third over by one), and one count typed in the window while the
// stock-take already holds every goods item, each beside plain SQLite doing the same work on
// the same file. Figures are CPU time (the process's), so a busy machine does not distort
// them. Run from the build folder: bench/bench_kcpd (a Release build gives the true ratios).
#include "core/Globals.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/text/Clock.h"
#include "shop/Globalsjxc.h"
#include "stock/kcpd.h"
#include "stock/kcpd_booking.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include "BenchCompare.h"

#include <QApplication>
#include <QComboBox>

#include <ctime>
#include <map>
#include <memory>
#include <vector>

namespace {

const QDateTime Now(QDate(2026, 6, 10), QTime(10, 0));

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
        qFatal("%s: %s", sql, error);
}

struct Shop {
    TestEnv env;
    sqlite3 *plain = nullptr;
    int stocktakes = 0;
    int plainBills = 0;   // the serial of plain's loss and overflow bills, across repetitions

    explicit Shop(int goods)
    {
        TestShop::Size size;
        size.goods = goods;
        const QString e = TestShop::openLibrary(env, Db::shared(), size);
        if (!e.isEmpty())
            qFatal("%s", qPrintable(e));
        const QString file = Db::shared().target().file;
        sqlite3_open_v2(file.toUtf8().constData(), &plain, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(plain, 5000);
        exec(plain, "PRAGMA journal_mode=WAL");
        exec(plain, "PRAGMA synchronous=FULL");
        Clock::set(Now);
        CurUserName = QStringLiteral("admin");
    }
    ~Shop() { sqlite3_close(plain); }

    // A saved stock-take of every goods item the main warehouse holds: a third counted one
    // short, a third one over, a third as they stand.
    QString newStocktake()
    {
        const QString no = QStringLiteral("PD260610%1").arg(++stocktakes, 6, 10, QLatin1Char('0'));
        const QByteArray n = no.toUtf8();
        exec(plain, "begin immediate");
        exec(plain, QByteArray("insert into kcpdnew(id,jbr,czy,pddate,state,ckid) values('" + n
                               + "','张三','admin','2026-06-10',0,1)")
                        .constData());
        exec(plain, QByteArray("insert into kcpdmx(pdid,spid,ckid,oldsum,pdsum) select '" + n
                               + "', spid, ck, sl, max(0, sl + rowid % 3 - 1) from kc where ck=1")
                        .constData());
        exec(plain, "commit");
        return no;
    }
};

Shop &shop(int goods)
{
    static std::map<int, std::unique_ptr<Shop>> shops;
    if (shops.empty())
        benchTearDowns().push_back([] { shops.clear(); });
    if (!shops.count(goods)) {
        shops.clear();   // one library at a time
        shops[goods] = std::make_unique<Shop>(goods);
    }
    return *shops[goods];
}

// The apply as plain SQLite does it: one transaction, every statement prepared once, each
// counted row set to its count, the goods' totals summed again, the stock-take marked, and a
// loss and an overflow bill of the differences with their lines and journal rows, with the
// reads those need (the handler's and the warehouse's names, each bill's next number).
struct Plain {
    sqlite3 *db;
    std::vector<sqlite3_stmt *> all;

    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
            qFatal("%s: %s", sql, sqlite3_errmsg(db));
        all.push_back(st);
        return st;
    }
    ~Plain()
    {
        for (sqlite3_stmt *st : all)
            sqlite3_finalize(st);
    }
};

struct PlainLine {
    std::string spid, spmc, jm, dw, ggxh, ys;
    int counted = 0, stock = 0;
    bool there = false;
    double cost = 0;
};

void bindText(sqlite3_stmt *st, int i, const std::string &s)
{
    sqlite3_bind_text(st, i, s.c_str(), int(s.size()), SQLITE_TRANSIENT);
}

std::string columnText(sqlite3_stmt *st, int i)
{
    const unsigned char *t = sqlite3_column_text(st, i);
    return t ? reinterpret_cast<const char *>(t) : std::string();
}

void stepOnce(sqlite3_stmt *st)
{
    if (sqlite3_step(st) != SQLITE_DONE && sqlite3_errcode(sqlite3_db_handle(st)) != SQLITE_ROW)
        qFatal("%s", sqlite3_errmsg(sqlite3_db_handle(st)));
    sqlite3_reset(st);
}

void plainApply(sqlite3 *db, const QString &stocktakeNo, int serial)
{
    const std::string no = stocktakeNo.toStdString();
    Plain p{db, {}};
    exec(db, "begin immediate");
    sqlite3_stmt *state = p.prepare("select state from kcpdnew where id=?");
    bindText(state, 1, no);
    sqlite3_step(state);
    sqlite3_reset(state);
    sqlite3_stmt *read = p.prepare(
        "select m.spid, m.pdsum, k.spid, k.sl, k.cbj, s.spmc, s.jm, s.dw, s.ggxh, s.ys from"
        " (select spid, ckid, sum(pdsum) as pdsum from kcpdmx where pdid=? group by spid, ckid) m"
        " left join kc k on k.spid=m.spid and k.ck=m.ckid left join spxx s on s.id=m.spid"
        " order by m.ckid, m.spid");
    bindText(read, 1, no);
    std::vector<PlainLine> lines;
    while (sqlite3_step(read) == SQLITE_ROW) {
        PlainLine l;
        l.spid = columnText(read, 0);
        l.counted = sqlite3_column_int(read, 1);
        l.there = sqlite3_column_type(read, 2) != SQLITE_NULL;
        l.stock = sqlite3_column_int(read, 3);
        l.cost = sqlite3_column_double(read, 4);
        l.spmc = columnText(read, 5);
        l.jm = columnText(read, 6);
        l.dw = columnText(read, 7);
        l.ggxh = columnText(read, 8);
        l.ys = columnText(read, 9);
        lines.push_back(std::move(l));
    }
    sqlite3_reset(read);
    // The handler's name for the journal.
    sqlite3_stmt *handler = p.prepare("select ygmc from ygxx where id=1");
    sqlite3_step(handler);
    sqlite3_reset(handler);
    sqlite3_stmt *set = p.prepare("update kc set sl=? where spid=? and ck=1");
    for (const PlainLine &l : lines) {
        if (l.there && l.stock == l.counted)
            continue;
        sqlite3_bind_int(set, 1, l.counted);
        bindText(set, 2, l.spid);
        stepOnce(set);
    }
    sqlite3_stmt *totals = p.prepare(
        "update spxx set kc=(select coalesce(sum(k.sl),0) from kc k where k.spid=spxx.id)"
        " where id in (select spid from kcpdmx where pdid=?)");
    bindText(totals, 1, no);
    stepOnce(totals);
    sqlite3_stmt *done = p.prepare("update kcpdnew set state=1 where id=?");
    bindText(done, 1, no);
    stepOnce(done);
    sqlite3_stmt *journal = p.prepare(
        "insert into tempxsph(bz,djh,kdrq,spid,spmc,jm,dw,dj,sl,zje,lr,jbr,czy,ck,ywf,ggxh,ys)"
        " values(?,?,'2026-06-10 10:00:00',?,?,?,?,?,?,?,0,'张三','admin','主仓库',?,?,?)");
    for (const bool loss : {true, false}) {
        const std::string bill = (loss ? "XS" : "XY") + std::to_string(1000000 + serial);
        // What the bill's number and its journal's warehouse are read from.
        for (const char *sql :
             {loss ? "select max(id) from bsd where id like 'BS260610%' and bsrq='2026-06-10'"
                   : "select max(id) from byd where id like 'BY260610%' and byrq='2026-06-10'",
              loss ? "select max(bsid) from bssp where bsid like 'BS260610%'"
                   : "select max(byid) from bysp where byid like 'BY260610%'",
              "select ckmc from ckxx where id=1"}) {
            sqlite3_stmt *st = p.prepare(sql);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_stmt *header = p.prepare(
            loss ? "insert into bsd(id,ck,bsrq,jbr,czy,bz) values(?,1,'2026-06-10',1,'admin','盘点')"
                 : "insert into byd(id,ck,byrq,jbr,czy,bz) values(?,1,'2026-06-10',1,'admin','盘点')");
        bindText(header, 1, bill);
        stepOnce(header);
        sqlite3_stmt *line = p.prepare(
            loss ? "insert into bssp(bsid,sl,spid,dj,zje,tid,czy,bz) values(?,?,?,?,?,0,'admin','盘点')"
                 : "insert into bysp(byid,sl,spid,dj,zje,czy,bz) values(?,?,?,?,?,'admin','盘点')");
        for (const PlainLine &l : lines) {
            const int q = loss ? l.stock - l.counted : l.counted - l.stock;
            if (q <= 0)
                continue;
            bindText(line, 1, bill);
            sqlite3_bind_int(line, 2, q);
            bindText(line, 3, l.spid);
            sqlite3_bind_double(line, 4, l.cost);
            sqlite3_bind_double(line, 5, l.cost * q);
            stepOnce(line);
            bindText(journal, 1, loss ? "bs" : "by");
            bindText(journal, 2, bill);
            bindText(journal, 3, l.spid);
            bindText(journal, 4, l.spmc);
            bindText(journal, 5, l.jm);
            bindText(journal, 6, l.dw);
            sqlite3_bind_double(journal, 7, l.cost);
            sqlite3_bind_int(journal, 8, q);
            sqlite3_bind_double(journal, 9, l.cost * q);
            bindText(journal, 10, loss ? "商品报损" : "商品报溢");
            bindText(journal, 11, l.ggxh);
            bindText(journal, 12, l.ys);
            stepOnce(journal);
        }
    }
    exec(db, "commit");
}

// Whether a stock-take stands applied: marked so, and every counted row holding its count.
bool applied(sqlite3 *db, const QString &stocktakeNo)
{
    const QByteArray no = stocktakeNo.toUtf8();
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
                       "select (select state from kcpdnew where id=?1), (select count(*) from"
                       " kcpdmx m join kc k on k.spid=m.spid and k.ck=m.ckid where m.pdid=?1"
                       " and k.sl<>m.pdsum), (select count(*) from kcpdmx where pdid=?1)",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, no.constData(), -1, SQLITE_TRANSIENT);
    const bool ok = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == 1
                    && sqlite3_column_int(st, 1) == 0 && sqlite3_column_int(st, 2) > 0;
    if (!ok)
        qWarning("%s: state %d, %d of %d rows not at their count", no.constData(),
                 sqlite3_column_int(st, 0), sqlite3_column_int(st, 1), sqlite3_column_int(st, 2));
    sqlite3_finalize(st);
    return ok;
}

void BM_StocktakeApply(benchmark::State &state)
{
    Shop &s = shop(int(state.range(0)));
    double oursMs = 0, plainMs = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++n;
        StocktakeApply a;
        a.stocktakeNo = s.newStocktake();
        a.handlerId = 1;
        a.operatorName = QStringLiteral("admin");
        a.moment = Now;
        state.ResumeTiming();
        double t = cpuMs();
        const StocktakeResult r = ApplyStocktake(a);
        oursMs += cpuMs() - t;
        state.PauseTiming();
        if (!r.ok)
            qFatal("apply: %s", qPrintable(r.error));
        // Ours is checked before plain's stock-take counts the same goods again.
        bool both = applied(s.plain, a.stocktakeNo);
        const QString plainNo = s.newStocktake();
        t = cpuMs();
        plainApply(s.plain, plainNo, ++s.plainBills);
        plainMs += cpuMs() - t;
        both = applied(s.plain, plainNo) && both;
        state.ResumeTiming();
        if (!both) {
            state.SkipWithError("a stock-take was not applied");
            break;
        }
    }
    state.counters["cpu_ms"] = oursMs / n;
    state.counters["sqlite_cpu_ms"] = plainMs / n;
    state.counters["ratio"] = oursMs / plainMs;
}
BENCHMARK(BM_StocktakeApply)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// One count typed in the window (the dialog's store and the counted list shown again) while
// the stock-take in progress already holds every goods item of the warehouse.
void BM_StocktakeCount(benchmark::State &state)
{
    Shop &s = shop(int(state.range(0)));
    Tfrmkcpd w;
    auto *warehouse = w.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    warehouse->setCurrentIndex(warehouse->findText(QStringLiteral("主仓库")));
    w.ComboBox1Change();
    int counted = 0;
    w.setLineInputRunner([&](StocktakeLineTarget &t) {
        const DraftLineWrite r =
            CountStocktakeLine(t.stocktakeNo, t.firstLine, t.spid, t.warehouseId, ++counted % 50,
                               StocktakeCurrentStock(t.spid, t.warehouseId));
        t.stocktakeNo = r.billNo;
        return r.ok;
    });
    // The window's first count claims its number; the rest of the warehouse is counted too.
    w.DBGridEh2DblClick();
    const QByteArray no = CurStocktakeNo.toUtf8();
    exec(s.plain, QByteArray("insert into kcpdmx(pdid,spid,ckid,oldsum,pdsum) select '" + no
                             + "', spid, ck, sl, sl from kc where ck=1 and spid not in"
                               " (select spid from kcpdmx where pdid='" + no + "')")
                      .constData());
    w.LoadGoods();
    // Plain SQLite stores the same count as the booking does: the stock read, then in one
    // transaction the stock-take checked not applied, the line found and updated; and shows
    // the counted list again: its first page read in its types and its rows counted.
    const std::string spid = "G000001";
    const auto plainCount = [&] {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(s.plain, "select sl from kc where spid=? and ck=1", -1, &st, nullptr);
        bindText(st, 1, spid);
        const int stock = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
        sqlite3_finalize(st);
        exec(s.plain, "begin immediate");
        sqlite3_prepare_v2(s.plain, "select 1 from kcpdnew where id=? and state=1", -1, &st,
                           nullptr);
        bindText(st, 1, no.toStdString());
        if (sqlite3_step(st) == SQLITE_ROW)
            qFatal("the stock-take is applied");
        sqlite3_finalize(st);
        sqlite3_prepare_v2(s.plain, "select 1 from kcpdmx where pdid=? and spid=? and ckid=1", -1,
                           &st, nullptr);
        bindText(st, 1, no.toStdString());
        bindText(st, 2, spid);
        const bool there = sqlite3_step(st) == SQLITE_ROW;
        sqlite3_finalize(st);
        sqlite3_prepare_v2(s.plain,
                           there ? "update kcpdmx set oldsum=?, pdsum=? where pdid=? and spid=? "
                                   "and ckid=1"
                                 : "insert into kcpdmx(oldsum,pdsum,pdid,spid,ckid) values "
                                   "(?,?,?,?,1)",
                           -1, &st, nullptr);
        sqlite3_bind_int(st, 1, stock);
        sqlite3_bind_int(st, 2, ++counted % 50);
        bindText(st, 3, no.toStdString());
        bindText(st, 4, spid);
        stepOnce(st);
        sqlite3_finalize(st);
        exec(s.plain, "commit");
        const QByteArray list = "select spid as id, oldsum, pdsum from kcpdmx where pdid='" + no
                                + "' and ckid=1";
        benchmark::DoNotOptimize(plainSqlitePage(s.plain, list).size());
        plainSqliteRows(s.plain, QByteArray("select count(*) from (" + list + ")").constData());
    };
    compareInTurns(
        state, [&] { return benchCpuNsOf([&] { w.DBGridEh2DblClick(); }); },
        [&] { return benchCpuNsOf(plainCount); });
}
BENCHMARK(BM_StocktakeCount)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Connections close before the shops (and their folders) go, and both while Qt still
    // lives: left to static destruction they ended every run in a crash.
    Db::closeAll();
    benchTearDown();
    return 0;
}
