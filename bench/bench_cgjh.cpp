// The purchase save: a 20-line bill (ten lines onto existing stock rows, ten creating them)
// booked through BookPurchaseBill on the small shop grown to 20,000 goods, beside the same rows
// written with plain prepared SQLite statements in one transaction on the same file and pragmas;
// and the same for a 20-line sales bill through BookSalesBill (out of the second warehouse, whose
// stock rows the purchases leave alone). Prints the medians and their ratios, in CPU time on
// both sides (each commit's wait for the disk is no work of either).
// Run from the build folder: bench/bench_cgjh
#include "core/Globals.h"
#include "platform/db/Connection.h"
#include "platform/text/Currency.h"
#include "shop/Globalsjxc.h"
#include "shop/cgjh_booking.h"
#include "shop/xs_booking.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QSqlQuery>

#include "BenchCompare.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Each benchmark prepares its bill outside the clock and then times the booking alone. nextGoods
// or holdSalesBill picks the goods and moves a serial on, the lines are held in the database, and
// either the booking function or its plain counterpart turns them into rows. Both sides work on
// one Shop, so they share its file and its serials: the next bill takes other goods whichever side
// books it. The CPU milliseconds of each iteration gather in the Shop's vectors, from which main
// takes the medians after the runs.
constexpr int Lines = 20;
constexpr int Goods = 20000;

// Turns a zero-based index into a one-based padded id: 0 gives G000001 and 19999 gives G020000.
QString goodsId(int i) { return QStringLiteral("G%1").arg(i + 1, 6, 10, QLatin1Char('0')); }

struct Shop {
    // Declared first, so it is destroyed last, after the destructor's body has closed the plain
    // connection.
    TestEnv env;
    QString file;
    sqlite3 *plain = nullptr;
    // Counts the purchase bills of both sides; it picks the goods and numbers the bill, so it must
    // move on once per bill.
    int serial = 0;
    int salesSerial = 0;
    // Milliseconds per iteration, one entry for each booked bill.
    std::vector<double> oursMs, plainMs, salesOursMs, salesPlainMs;

    Shop()
    {
        const QString e = TestShop::openLibrary(env, Db::shared(), {Goods, 0});
        if (!e.isEmpty())
            qFatal("%s", qPrintable(e));
        file = Db::shared().target().file;
        sqlite3_open_v2(file.toUtf8().constData(), &plain, SQLITE_OPEN_READWRITE, nullptr);
        // Two connections write to the same file, so a lock held by the other one is waited for,
        // up to five seconds, instead of failing the statement at once.
        sqlite3_busy_timeout(plain, 5000);
        exec("PRAGMA journal_mode=WAL");
        // Unlike the WAL mode, which is kept in the file, this setting belongs to the connection
        // and has to be made on this one too.
        exec("PRAGMA synchronous=FULL");
    }
    ~Shop() { sqlite3_close(plain); }

    void exec(const char *sql) { sqlite3_exec(plain, sql, nullptr, nullptr, nullptr); }

    // Goods of the next bill: ten with a stock row in the main warehouse, ten whose row there
    // is removed first so that the bill makes it.
    QStringList nextGoods()
    {
        QStringList ids;
        // Consecutive bills take consecutive blocks of 20 goods: serial 0 takes indexes 0 to 19,
        // serial 1 takes 20 to 39. The modulo starts again at the first goods after 1,000 bills;
        // the two purchase benchmarks together book 400.
        for (int i = 0; i < Lines; ++i)
            ids << goodsId((serial * Lines + i) % Goods);
        ++serial;
        QSqlQuery q(Db::sharedDb());
        // Only the second half, indexes 10 to 19 of the bill, loses its row in warehouse 1. This
        // runs before the caller starts its clock, so the deletes are in neither figure.
        for (int i = Lines / 2; i < Lines; ++i) {
            q.prepare(QStringLiteral("delete from kc where spid=? and ck=1"));
            q.addBindValue(ids.at(i));
            q.exec();
        }
        return ids;
    }
};

Shop &shop()
{
    // The reference is bound once, so the library is built on the first call, which comes from a
    // running benchmark after main has made the QApplication.
    static Shop &s = benchFixture<Shop>();
    return s;
}

// Takes a copy, so sorting leaves the caller's order alone. With an even count it returns the
// upper of the two middle values: for 200 entries, index 100. An empty list, as when a filter left
// the benchmark out, gives 0.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_BookPurchaseBill(benchmark::State &state)
{
    Shop &s = shop();
    BillDate = QDateTime(QDate(2007, 1, 5), QTime(10, 0));
    for (auto _ : state) {
        const QStringList goods = s.nextGoods();
        // Read after nextGoods has moved the serial on, so the first bill ends in 00001.
        const QString no = QStringLiteral("CJ0701059%1").arg(s.serial, 5, 10, QLatin1Char('0'));
        Currency due;
        for (int i = 0; i < Lines; ++i) {
            WritePurchaseLine(no, i == 0, goods.at(i), 3, Currency(12), BillDate);
            // 3 pieces at 12 make 36 a line, so 20 lines come to 720, the amount plainBooking
            // writes as a literal.
            due += Currency(36);
        }
        PurchaseBill b;
        b.billNo = no;
        b.date = BillDate.date();
        b.warehouseId = 1;
        b.warehouseName = QStringLiteral("主仓库");
        b.supplierId = 1;
        b.supplierName = QStringLiteral("华美礼品厂");
        b.handlerId = 1;
        b.handlerName = QStringLiteral("张三");
        b.operatorName = QStringLiteral("admin");
        b.due = due;
        b.paid = Currency(100);
        // The clock starts only here, with the lines already held and the bill filled in.
        // SetIterationTime then hands over this span, since the benchmark is registered for manual
        // time.
        const qint64 start = benchCpuNs();
        const PurchaseBooking r = BookPurchaseBill(b);
        const double seconds = double(benchCpuNs() - start) / 1e9;
        if (!r.ok)
            state.SkipWithError(qPrintable(r.error));
        state.SetIterationTime(seconds);
        s.oursMs.push_back(seconds * 1e3);
    }
}
BENCHMARK(BM_BookPurchaseBill)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// Owns one prepared statement and finalizes it at the end of its scope. The binders return the
// object so that a row can be bound and stepped in one chain; parameter indexes count from 1. It
// must not be copied, as both copies would finalize the same handle.
struct Statement {
    sqlite3_stmt *st = nullptr;
    Statement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &st, nullptr); }
    ~Statement() { sqlite3_finalize(st); }
    Statement &text(int i, const QString &v)
    {
        const QByteArray b = v.toUtf8();
        // The UTF-8 bytes die when this method returns, before the statement is stepped, so SQLite
        // has to take its own copy.
        sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement &num(int i, double v)
    {
        sqlite3_bind_double(st, i, v);
        return *this;
    }
    // True only when a row is ready to read; an insert or update that has finished gives false.
    bool step() { return sqlite3_step(st) == SQLITE_ROW; }
    void reset()
    {
        // A stepped statement takes new bindings only after a reset, and the reset alone would
        // keep the old values, so both are cleared before the next line.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
};

// The same rows, written the plain way.
void plainBooking(Shop &s, const QString &no)
{
    sqlite3 *db = s.plain;
    // Takes the write lock at the start, so the stock read below cannot be changed by another
    // writer before the update that is based on it.
    s.exec("BEGIN IMMEDIATE");
    Statement header(db, "select 1 from jhd where id=?");
    // Looks the bill number up for the cost of the read alone; the answer is not used.
    header.text(1, no).step();
    Statement lines(db, "select jhsp.spid, jhsp.sl, jhsp.dj, jhsp.zje, spxx.spmc, spxx.jm,"
                        " spxx.dw, spxx.ggxh, spxx.ys from jhsp left join spxx on spxx.id=jhsp.spid"
                        " where jhsp.jhid=? order by jhsp.spid");
    lines.text(1, no);
    struct L {
        QString spid, spmc, jm, dw, ggxh, ys;
        int sl;
        double dj, zje;
    };
    // The lines are read to the end into memory first, so the writes below run with this query
    // finished.
    std::vector<L> ls;
    while (lines.step()) {
        auto t = [&](int c) { return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(lines.st, c))); };
        // The texts come first in L and the numbers last, while the query returns quantity, price
        // and amount as columns 1 to 3; hence the jump from column 0 to 4.
        ls.push_back({t(0), t(4), t(5), t(6), t(7), t(8), sqlite3_column_int(lines.st, 1),
                      sqlite3_column_double(lines.st, 2), sqlite3_column_double(lines.st, 3)});
    }
    // The literals repeat the bill of BM_BookPurchaseBill: 720 due and 100 paid. If the line
    // count, quantity, price or payment changes there, these must change too.
    Statement ins(db, "insert into jhd(id,jhrq,ck,ghs,jbr,czy,yfje,sfje,yhje,bid)"
                      " values(?,'2007-01-05',1,1,1,'admin',720,100,0,'')");
    ins.text(1, no).step();
    // The 100 paid is entered as a negative amount, as money going out.
    Statement cash(db, "insert into xjyh(rq,did,dlx,je,jbr,gkmc,ckmc,kmmc) values("
                       "'2007-01-05',?,'采购进货',-100,'admin','华美礼品厂','主仓库','现金')");
    cash.text(1, no).step();
    Statement journal(db, "insert into tempxsph(bz,djh,kdrq,spid,spmc,jm,dw,dj,sl,zje,lr,jbr,"
                          "czy,ck,ywf,ggxh,ys) values('cj',?,'2007-01-05',?,?,?,?,?,?,?,0,'张三',"
                          "'admin','主仓库','华美礼品厂',?,?)");
    Statement moves(db, "insert into tempspbd(rq,spid,spmc,cg,ct,cj,xs,xt,xj,czy)"
                        " values('2007-01-05',?,?,?,0,0,0,0,0,'admin')");
    Statement stock(db, "select sl, cbj from kc where spid=? and ck=1");
    Statement update(db, "update kc set sl=coalesce(sl,0)+?, cbj=? where spid=? and ck=1");
    Statement insert(db, "insert into kc(spid,sl,cbj,ck) values(?,?,?,1)");
    Statement total(db, "update spxx set kc=coalesce(kc,0)+? where id=?");
    for (const L &l : ls) {
        journal.text(1, no).text(2, l.spid).text(3, l.spmc).text(4, l.jm).text(5, l.dw)
            .num(6, l.dj).num(7, l.sl).num(8, l.zje).text(9, l.ggxh).text(10, l.ys).step();
        journal.reset();
        moves.text(1, l.spid).text(2, l.spmc).num(3, l.sl).step();
        moves.reset();
        // A row found means the goods are already in warehouse 1. The first ten goods of a bill
        // are expected here, and the ten whose row nextGoods deleted take the other branch.
        if (stock.text(1, l.spid).step()) {
            const double onHand = sqlite3_column_double(stock.st, 0);
            const double cost = sqlite3_column_double(stock.st, 1);
            // Both columns are read before this reset, because it ends the row they belong to.
            stock.reset();
            // The new cost is the average weighted by quantity: 10 on hand at 6 and 3 bought at 12
            // give (60 + 36) / 13, about 7.38.
            update.num(1, l.sl).num(2, (onHand * cost + l.sl * l.dj) / (onHand + l.sl))
                .text(3, l.spid).step();
            update.reset();
        } else {
            stock.reset();
            // With nothing on hand there is nothing to average, so the purchase price becomes the
            // cost.
            insert.text(1, l.spid).num(2, l.sl).num(3, l.dj).step();
            insert.reset();
        }
        total.num(1, l.sl).text(2, l.spid).step();
        total.reset();
    }
    // 720 due less 100 paid leaves 620, taken off the supplier's balance.
    Statement balance(db, "update ghsxx set lwje=coalesce(lwje,0)-620 where id=1");
    balance.step();
    s.exec("COMMIT");
}

void BM_PlainSqlite(benchmark::State &state)
{
    Shop &s = shop();
    for (auto _ : state) {
        const QStringList goods = s.nextGoods();
        const QString no = QStringLiteral("CP0701059%1").arg(s.serial, 5, 10, QLatin1Char('0'));
        // The same quantity and price as on the other side, so the literals in plainBooking fit
        // these lines too.
        for (int i = 0; i < Lines; ++i)
            WritePurchaseLine(no, false, goods.at(i), 3, Currency(12), BillDate);
        const qint64 start = benchCpuNs();
        plainBooking(s, no);
        const double seconds = double(benchCpuNs() - start) / 1e9;
        state.SetIterationTime(seconds);
        s.plainMs.push_back(seconds * 1e3);
    }
}
BENCHMARK(BM_PlainSqlite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// ---- sales -------------------------------------------------------------------------------------

constexpr int SalesWarehouse = 2;

// Held lines of the next sales bill, as the line dialog writes them; the amount due back.
Currency holdSalesBill(Shop &s, const QString &no)
{
    Currency due;
    for (int i = 0; i < Lines; ++i) {
        const QString spid = goodsId((s.salesSerial * Lines + i * 997) % Goods);
        // Quantities run 1, 2, 3 and again, 39 pieces over 20 lines, so every bill comes to 39 *
        // 15 = 585.
        const int qty = 1 + i % 3;
        WriteSalesLine(no, false, spid, qty, Currency(15), Currency(1), BillDate);
        due += Currency(15) * qty;
    }
    ++s.salesSerial;
    return due;
}

void BM_BookSalesBill(benchmark::State &state)
{
    Shop &s = shop();
    BillDate = QDateTime(QDate(2007, 1, 5), QTime(10, 0));
    for (auto _ : state) {
        SalesBill b;
        // The number must be formed before holdSalesBill moves the serial on, and the lines are
        // held under that same number; the first bill ends in 00000.
        b.billNo = QStringLiteral("XS0701059%1").arg(s.salesSerial, 5, 10, QLatin1Char('0'));
        b.due = holdSalesBill(s, b.billNo);
        // Paid in full, so the plain side writes one amount to both yfje and sfje.
        b.paid = b.due;
        b.date = BillDate.date();
        b.warehouseId = SalesWarehouse;
        b.warehouseName = QStringLiteral("分店仓库");
        b.customerId = 2;
        b.customerName = QStringLiteral("星光商贸");
        b.handlerId = 1;
        b.handlerName = QStringLiteral("张三");
        b.operatorName = QStringLiteral("admin");
        const qint64 start = benchCpuNs();
        const SalesBooking r = BookSalesBill(b);
        const double seconds = double(benchCpuNs() - start) / 1e9;
        if (!r.ok)
            state.SkipWithError(qPrintable(r.error));
        state.SetIterationTime(seconds);
        s.salesOursMs.push_back(seconds * 1e3);
    }
}
BENCHMARK(BM_BookSalesBill)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// The same rows of a sale, written the plain way.
void plainSalesBooking(Shop &s, const QString &no, double due)
{
    sqlite3 *db = s.plain;
    s.exec("BEGIN IMMEDIATE");
    Statement taken(db, "select 1 from lsxsd where id=?");
    taken.text(1, no).step();
    Statement held(db, "select shsp.spid, shsp.sl, shsp.dj, shsp.zje, spxx.spmc, spxx.jm,"
                       " spxx.dw, spxx.ggxh, spxx.ys from shsp left join spxx on spxx.id=shsp.spid"
                       " where shsp.djh=? order by shsp.rid");
    held.text(1, no);
    struct L {
        QString spid, spmc, jm, dw, ggxh, ys;
        int sl;
        double dj, zje;
    };
    std::vector<L> ls;
    while (held.step()) {
        auto t = [&](int c) { return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(held.st, c))); };
        ls.push_back({t(0), t(4), t(5), t(6), t(7), t(8), sqlite3_column_int(held.st, 1),
                      sqlite3_column_double(held.st, 2), sqlite3_column_double(held.st, 3)});
    }
    Statement header(db, "insert into lsxsd(id,kh,xsrq,ck,jbr,czy,yfje,sfje,yhje,bid)"
                         " values(?,2,'2007-01-05',2,1,'admin',?,?,0,'')");
    header.text(1, no).num(2, due).num(3, due).step();
    Statement line(db, "insert into lsxssp(xsid,spid,dj,sl,zje,dzl,zhje) values(?,?,?,?,?,1,?)");
    // The quantity leaves sl and is added to xssl in the same row, so it is bound twice.
    Statement stock(db, "update kc set sl=coalesce(sl,0)-?, xssl=coalesce(xssl,0)+?"
                        " where spid=? and ck=2");
    Statement total(db, "update spxx set kc=coalesce(kc,0)-? where id=?");
    Statement cost(db, "select cbj from kc where spid=? and ck=2");
    Statement journal(db, "insert into tempxsph(bz,djh,kdrq,spid,spmc,jm,dw,dj,sl,zje,lr,jbr,"
                          "czy,ck,ywf,ggxh,ys) values('xs',?,'2007-01-05',?,?,?,?,?,?,?,?,'张三',"
                          "'admin','分店仓库','星光商贸',?,?)");
    for (const L &l : ls) {
        line.text(1, no).text(2, l.spid).num(3, l.dj).num(4, l.sl).num(5, l.zje).num(6, l.zje)
            .step();
        line.reset();
        stock.num(1, l.sl).num(2, l.sl).text(3, l.spid).step();
        stock.reset();
        total.num(1, l.sl).text(2, l.spid).step();
        total.reset();
        // The cost is read before the reset ends its row; goods without a row in warehouse 2 count
        // as cost 0.
        const double cbj = cost.text(1, l.spid).step() ? sqlite3_column_double(cost.st, 0) : 0;
        cost.reset();
        // Parameter 9 is the profit, the amount less cost times quantity: 2 pieces at 15 with a
        // cost of 10 give 30 - 20 = 10.
        journal.text(1, no).text(2, l.spid).text(3, l.spmc).text(4, l.jm).text(5, l.dw)
            .num(6, l.dj).num(7, l.sl).num(8, l.zje).num(9, l.zje - cbj * l.sl).text(10, l.ggxh)
            .text(11, l.ys).step();
        journal.reset();
    }
    s.exec("COMMIT");
}

void BM_PlainSqliteSales(benchmark::State &state)
{
    Shop &s = shop();
    for (auto _ : state) {
        const QString no = QStringLiteral("XP0701059%1").arg(s.salesSerial, 5, 10, QLatin1Char('0'));
        const Currency due = holdSalesBill(s, no);
        const qint64 start = benchCpuNs();
        // The amount is passed in because it differs from the fixed purchase total; it was summed
        // while the lines were held, outside the clock.
        plainSalesBooking(s, no, due.toDouble());
        const double seconds = double(benchCpuNs() - start) / 1e9;
        state.SetIterationTime(seconds);
        s.salesPlainMs.push_back(seconds * 1e3);
    }
}
BENCHMARK(BM_PlainSqliteSales)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchTearDown();
    benchmark::Shutdown();
    const double ours = median(shop().oursMs);
    const double plain = median(shop().plainMs);
    // A plain median of 0 means that side did not run, and the ratio is then printed as 0 instead
    // of dividing by it.
    std::printf("median BookPurchaseBill %.3f ms, plain SQLite %.3f ms, ratio %.2f\n", ours, plain,
                plain > 0 ? ours / plain : 0.0);
    const double sales = median(shop().salesOursMs);
    const double salesPlain = median(shop().salesPlainMs);
    std::printf("median BookSalesBill %.3f ms, plain SQLite %.3f ms, ratio %.2f\n", sales,
                salesPlain, salesPlain > 0 ? sales / salesPlain : 0.0);
    return 0;
}
