// Booking a 20-line sales bill on the 20k-goods shop, beside the same rows written by plain
// prepared SQLite statements in one transaction. Prints the median of each ("ours_ms",
// "sqlite_ms") and their ratio. Run from the build folder: bench/bench_bills
#include "platform/db/Connection.h"
#include "shop/Globalsjxc.h"
#include "shop/xs_booking.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace {

// holdBill and heldTotal both loop over this count, so the bill's total follows when it changes.
constexpr int Lines = 20;

// Keeps the text of a failed opening in `error` instead of ending the program; the bench checks it
// first and reports itself as skipped.
struct Shop {
    TestEnv env;
    sqlite3 *plain = nullptr;
    QString error;

    Shop()
    {
        error = TestShop::openLibrary(env, Db::shared(), {20000, 100000});
        const QByteArray file = Db::shared().target().file.toUtf8();
        sqlite3_open_v2(file.constData(), &plain, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(plain, 5000);
        BillDate = QDateTime(QDate(2026, 3, 1), QTime(10, 0));
    }
    ~Shop() { sqlite3_close(plain); }
};

Shop &shop()
{
    static Shop s;
    return s;
}

QString goods(int bill, int line)
{
    return QStringLiteral("G%1").arg(1 + (bill * 37 + line * 401) % 20000, 6, 10, QLatin1Char('0'));
}

// Held lines of a new bill, as the line dialog writes them (not timed).
QString holdBill(int bill)
{
    const QString no = GetBillNoXs(QStringLiteral("XS"), QStringLiteral("lsxsd"));
    for (int l = 0; l < Lines; ++l)
        WriteSalesLine(no, l == 0, goods(bill, l), 1 + l % 3, Currency(15), Currency(1));
    return no;
}

// Must mirror the price and quantities that holdBill writes. Quantities run 1, 2, 3 and over
// again: 18 lines give 36, the last two 1 and 2, so 39 pieces at 15 make 585 for each bill,
// whatever its number.
Currency heldTotal(int bill)
{
    Currency total;
    for (int l = 0; l < Lines; ++l)
        total += Currency(15) * (1 + l % 3);
    Q_UNUSED(bill);
    return total;
}

// Owns one prepared statement and finalizes it on destruction, so it must not be copied. The
// binding calls return the object itself, which lets a whole row be bound and stepped in one
// chain.
struct Stmt {
    sqlite3_stmt *st = nullptr;
    Stmt(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &st, nullptr); }
    ~Stmt() { sqlite3_finalize(st); }
    Stmt &text(int i, const QByteArray &v)
    {
        // Callers pass temporaries, such as the results of `column(4)`, so SQLite has to copy the
        // bytes.
        sqlite3_bind_text(st, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt &num(int i, double v)
    {
        sqlite3_bind_double(st, i, v);
        return *this;
    }
    int step()
    {
        const int rc = sqlite3_step(st);
        return rc;
    }
    // A statement that has been stepped refuses new bindings until it is reset; clearing them as
    // well keeps a value of the last row from slipping into the next.
    void reset()
    {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
};

// The rows of one booking, by hand: header, lines, stock, totals, journal with profit.
void plainBooking(sqlite3 *db, const QString &billNo)
{
    const QByteArray no = billNo.toUtf8();
    // Takes the write lock at once, so that any wait for the other connection happens here and not
    // halfway through the rows.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    // The statements are prepared anew for each booking, so their preparation is part of the plain
    // time.
    Stmt header(db, "insert into lsxsd(id,kh,xsrq,ck,jbr,czy,yfje,sfje,yhje,bid)"
                    " values(?,2,'2026-03-01',1,1,'admin',?,?,0,'')");
    Stmt held(db, "select shsp.spid, shsp.sl, shsp.dj, shsp.zje, spxx.spmc, spxx.jm, spxx.dw,"
                  " spxx.ggxh, spxx.ys from shsp left join spxx on spxx.id=shsp.spid"
                  " where shsp.djh=? order by shsp.rid");
    Stmt line(db, "insert into lsxssp(xsid,spid,dj,sl,zje,dzl,zhje) values(?,?,?,?,?,1,?)");
    Stmt stock(db, "update kc set sl=coalesce(sl,0)-?, xssl=coalesce(xssl,0)+? where spid=? and ck=1");
    Stmt total(db, "update spxx set kc=coalesce(kc,0)-? where id=?");
    Stmt cost(db, "select cbj from kc where spid=? and ck=1");
    Stmt journal(db, "insert into tempxsph(bz,djh,kdrq,spid,spmc,jm,dw,dj,sl,zje,lr,jbr,czy,ck,"
                     "ywf,ggxh,ys) values('xs',?,'2026-03-01',?,?,?,?,?,?,?,?,'张三','admin',"
                     "'主仓库','星光商贸',?,?)");
    header.text(1, no).num(2, 0).num(3, 0).step();
    held.text(1, no);
    while (held.step() == SQLITE_ROW) {
        // Copied because SQLite's text pointer holds only until the statement is stepped again or
        // the column is converted.
        const QByteArray spid(reinterpret_cast<const char *>(sqlite3_column_text(held.st, 0)));
        const int qty = sqlite3_column_int(held.st, 1);
        const double dj = sqlite3_column_double(held.st, 2);
        const double zje = sqlite3_column_double(held.st, 3);
        line.text(1, no).text(2, spid).num(3, dj).num(4, qty).num(5, zje).num(6, zje).step();
        line.reset();
        stock.num(1, qty).num(2, qty).text(3, spid).step();
        stock.reset();
        total.num(1, qty).text(2, spid).step();
        total.reset();
        cost.text(1, spid);
        // Goods without a stock row count as cost 0, which makes the whole amount profit. The
        // stock update above leaves cbj alone, so reading it afterwards gives the same value.
        const double cbj = cost.step() == SQLITE_ROW ? sqlite3_column_double(cost.st, 0) : 0;
        cost.reset();
        const auto column = [&](int c) {
            // Where the left join found no goods the column is null; that becomes an empty array
            // and is written to the journal as empty text.
            return QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(held.st, c)));
        };
        journal.text(1, no).text(2, spid).text(3, column(4)).text(4, column(5)).text(5, column(6));
        // The last value is the line's profit: an amount of 45 for 3 pieces at a cost of 10 would
        // give 45 - 30 = 15.
        journal.num(6, dj).num(7, qty).num(8, zje).num(9, zje - cbj * qty);
        journal.text(10, column(7)).text(11, column(8));
        journal.step();
        journal.reset();
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// Works on its own copy, so the caller's order stays. With an even count it takes the upper of the
// two middle values: of 50 times, the 26th smallest.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Each iteration books two bills, ours and then the plain one, so both meet much the same load and
// table sizes. `bill` goes up before each, so ours get the odd numbers and the plain ones the
// even, up to 99 and 100.
void BM_BookSalesBill20Lines(benchmark::State &state)
{
    Shop &s = shop();
    if (!s.error.isEmpty()) {
        state.SkipWithError(qPrintable(s.error));
        return;
    }
    std::vector<double> ours, plain;
    int bill = 0;
    QElapsedTimer t;
    for (auto _ : state) {
        state.PauseTiming();
        SalesBill b;
        // The held lines must be written before the booking, and with the clock paused, since both
        // sides time only the booking itself.
        b.billNo = holdBill(++bill);
        // BillDate is set by the fixture to 1 March 2026, the date that plainBooking writes as a
        // literal.
        b.date = BillDate.date();
        b.warehouseId = TestShop::MainWarehouse;
        b.warehouseName = QStringLiteral("主仓库");
        b.customerId = TestShop::Customer;
        b.customerName = QStringLiteral("星光商贸");
        b.handlerId = TestShop::Employee;
        b.handlerName = QStringLiteral("张三");
        b.operatorName = QStringLiteral("admin");
        b.due = heldTotal(bill);
        b.paid = b.due;
        state.ResumeTiming();

        t.start();
        const SalesBooking r = BookSalesBill(b);
        ours.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!r.ok) {
            state.SkipWithError(qPrintable(r.error));
            // Leaves before the counters are set, so a failed booking yields no ratio.
            return;
        }

        state.PauseTiming();
        const QString plainNo = holdBill(++bill);
        t.start();
        plainBooking(s.plain, plainNo);
        plain.push_back(double(t.nsecsElapsed()) / 1e6);
        state.ResumeTiming();
    }
    const double o = median(ours), p = median(plain);
    state.counters["ours_ms"] = o;
    state.counters["sqlite_ms"] = p;
    // Guards the division when no plain time was taken.
    state.counters["ratio"] = p > 0 ? o / p : 0;
}
// Fifty iterations write 100 bills, or 2,000 lines, into the library, and give each median 50
// values.
BENCHMARK(BM_BookSalesBill20Lines)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
