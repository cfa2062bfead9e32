// The till on the generated shop (20,000 goods, a million sales lines): the goods list of F7
// (every goods item in stock in the warehouse), a code scan from the text to the line shown with
// its totals, the booking of a ten-line sale with a member and a combined payment, and the
// return of such a sale (its loading with what is left, then its booking), each beside the same
// statements run by plain SQLite on the same file, in CPU time on both sides. Prints the
// medians and their ratios. Run from the build folder: bench/bench_pos [--goods=N] (20,000 goods unless given;
// the code scan's aim is for 200,000) (a Release build gives the true ratios).
#include "core/Globals.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "pos/PosState.h"
#include "pos/posth_booking.h"
#include "pos/posxs_booking.h"
#include "pos/posxs_lines.h"
#include "shop/BillWidgets.h"
#include "shop/Globalsjxc.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include "BenchCompare.h"

#include <QApplication>
#include <QSqlQuery>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

constexpr int Lines = 10;
TestShop::Size ShopSize = TestShop::BenchShop;   // --goods=N sets its goods

QString goodsId(int i) { return QStringLiteral("G%1").arg(i + 1, 6, 10, QLatin1Char('0')); }

struct Shop {
    TestEnv env;
    sqlite3 *plain = nullptr;
    int serial = 0;

    Shop()
    {
        const QString e = TestShop::openLibrary(env, Db::shared(), ShopSize);
        if (!e.isEmpty())
            qFatal("%s", qPrintable(e));
        const QString file = Db::shared().target().file;
        sqlite3_open_v2(file.toUtf8().constData(), &plain, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(plain, 5000);
        sqlite3_exec(plain, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(plain, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        Clock::set(QDateTime(QDate(2026, 6, 10), QTime(10, 0)));
        CurUserName = QStringLiteral("admin");
        QSqlQuery(Db::sharedDb()).exec(QStringLiteral("update hygl set knje=1000000000"));
    }
    ~Shop() { sqlite3_close(plain); }

    QString nextNo()
    {
        return QStringLiteral("XS2606109%1").arg(++serial, 5, 10, QLatin1Char('0'));
    }
};

Shop &shop()
{
    static Shop &s = benchFixture<Shop>();
    return s;
}

void BM_GoodsList(benchmark::State &state)
{
    Shop &s = shop();
    DataSet goods;
    int plainRows = 0;
    compare(
        state,
        [&] {
            QVariantMap params;
            OpenDataSet(&goods, PosGoodsSql(1, QString(), &params), params);
            goods.fetchAll();
            benchmark::DoNotOptimize(goods.fetchedRows());
        },
        [&] {
            plainRows = plainSqliteRows(
                s.plain,
                "select a.id, a.spmc, a.ggxh, a.ys, a.dw, a.sj, a.sccs,"
                " b.sl as kcsl, case when a.tjsp<>0 and"
                " substr(a.jzrq,1,10)>='2026-06-10' then '是' else '' end as itjsp"
                " from spxx a, kc b where a.jy=0 and b.ck=1 and a.id=b.spid"
                " and b.sl>0 order by a.id");
        });
    state.counters["rows"] = plainRows;
    if (goods.recordCount() != plainRows || plainRows == 0)
        state.SkipWithError("the two sides read different goods");
}
BENCHMARK(BM_GoodsList)->Unit(benchmark::kMillisecond);

// A code scanned at the till: the goods found by the typed text, the goods put on the bill
// (a new line or one more of a line already there, in one transaction) and the bill's lines
// read again with their total. Plain SQLite runs the same statements on a bill of its own,
// with the same codes in the same order; both sides must find the same goods and end with
// bills of the same lines.
void BM_CodeScan(benchmark::State &state)
{
    Shop &s = shop();
    DataSet goods, lines;
    AddPosLineFields(lines);
    const QString no = s.nextNo();
    const QString plainNo = QStringLiteral("PL") + no;
    const QVariantMap lineParams{{QStringLiteral("dh"), plainNo},
                                 {QStringLiteral("dh1"), plainNo},
                                 {QStringLiteral("ckid"), 1}};
    const QByteArray linesSql = PosLinesSql().toUtf8();
    // Plain's statements for the fifty codes, written before its clock starts.
    QList<QPair<QByteArray, QVariantMap>> searches;
    for (int k = 0; k < 50; ++k) {
        QVariantMap params;
        searches << qMakePair(PosGoodsSql(1, goodsId(2 * k), &params).toUtf8(), params);
    }
    QList<QByteArray> oursFound, plainFound;
    int i = 0, j = 0;
    compare(
        state,
        [&] {
            const QString code = goodsId(2 * (i++ % 50));
            QVariantMap params;
            OpenDataSet(&goods, PosGoodsSql(1, code, &params), params);
            oursFound << goods.fieldByName(QStringLiteral("id"))->asString().toUtf8()
                             + '/' + QByteArray::number(goods.recordCount());
            PosBill b;
            b.billNo = no;
            b.firstLine = false;
            b.billDate = Clock::now();
            b.warehouseId = 1;
            b.operatorName = QStringLiteral("admin");
            AddPosGoods(b, goods.fieldByName(QStringLiteral("id"))->asString());
            OpenDataSet(&lines, PosLinesSql(),
                        {{QStringLiteral("dh"), no}, {QStringLiteral("dh1"), no},
                         {QStringLiteral("ckid"), 1}});
            benchmark::DoNotOptimize(ColumnTotal(lines, QStringLiteral("zje")));
        },
        [&] {
            const auto &search = searches[j++ % 50];
            QByteArray id;
            const int rows = plainSqliteRows(s.plain, search.first, search.second, &id);
            plainFound << id + '/' + QByteArray::number(rows);
            const QVariantMap key{{QStringLiteral("xsid"), plainNo},
                                  {QStringLiteral("spid"), QString::fromUtf8(id)},
                                  {QStringLiteral("day"), QStringLiteral("2026-06-10")}};
            const auto run = [&](const char *sql) {
                return plainSqliteRows(s.plain, QByteArray(sql), key);
            };
            sqlite3_exec(s.plain, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            run("select kh, zt from lsxsd where id=:xsid");
            if (run("select 1 from tempkc where xsid=:xsid and spid=:spid") > 0) {
                run("select id, dj, dzl, sl from lsxssp where xsid=:xsid and spid=:spid"
                    " order by id");
                run("update lsxssp set sl=sl+1, zje=dj*(sl+1), zhje=dj*dzl*(sl+1)"
                    " where xsid=:xsid and spid=:spid");
                run("update tempkc set sl=sl+1 where xsid=:xsid and spid=:spid");
            } else {
                run("select tj, hytj from spxx where id=:spid and tjsp<>0"
                    " and substr(jzrq,1,10)>=:day");
                run("select sj from spxx where id=:spid");
                run("insert into lsxssp(xsid,spid,dj,sl,zje,dzl,zhje,czy)"
                    " select :xsid, id, sj, 1, sj, 1, sj, 'admin' from spxx where id=:spid");
                run("update lsxssp set tid=id where xsid=:xsid and tid is null");
                run("insert into tempkc(xsid,spid,sl,ys,czy,tid) select :xsid, :spid, 1, '',"
                    " 'admin', max(id) from lsxssp where xsid=:xsid and spid=:spid");
            }
            sqlite3_exec(s.plain, "COMMIT", nullptr, nullptr, nullptr);
            plainSqliteRows(s.plain, linesSql, lineParams);
        });
    // Each code found its one goods item on both sides, and both bills hold the same lines.
    const auto billLines = [](const QString &bill) {
        return Db::scalar(Db::shared(),
                          QStringLiteral("select count(*) || '/' || sum(sl) from lsxssp"
                                         " where xsid=:xsid"),
                          {{QStringLiteral(":xsid"), bill}})
            .toString();
    };
    for (int k = 0; k < oursFound.size(); ++k) {
        if (oursFound[k] != goodsId(2 * (k % 50)).toUtf8() + "/1"
            || plainFound.value(k) != oursFound[k]) {
            state.SkipWithError("the two sides found different goods");
            return;
        }
    }
    if (billLines(no) != billLines(plainNo))
        state.SkipWithError("the two sides' bills hold different lines");
}
BENCHMARK(BM_CodeScan)->Unit(benchmark::kMillisecond);

// Ten lines of a member's sale entered at the till, ready to be booked (the payment is the
// caller's).
PosSale memberSaleOnTheTill(Shop &s)
{
    const QString no = s.nextNo();
    PosBill b;
    b.billNo = no;
    b.billDate = Clock::now();
    b.warehouseId = 1;
    b.operatorName = QStringLiteral("admin");
    for (int i = 0; i < Lines; ++i) {
        b.firstLine = i == 0;
        AddPosGoods(b, goodsId(2 * ((s.serial * Lines + i) % 10000)));
    }
    PosSale sale;
    sale.billNo = no;
    sale.date = Clock::today();
    sale.warehouseId = 1;
    sale.warehouseName = QStringLiteral("主仓库");
    sale.handlerId = 1;
    sale.handlerName = QStringLiteral("张三");
    sale.memberId = 10000;
    sale.cardNo = QStringLiteral("8000001");
    sale.memberName = QStringLiteral("王五");
    sale.operatorName = QStringLiteral("admin");
    QSqlQuery q(Db::sharedDb());
    q.exec(QStringLiteral("select sum(zhje) from lsxssp where xsid='%1'").arg(no));
    q.next();
    sale.due = Currency::fromVariant(q.value(0));
    return sale;
}

// Each statement prepared once and run for every line's goods (?1), as a booking does.
template <size_t N> void perLinePlain(sqlite3 *db, const char *const (&statements)[N])
{
    for (const char *sql : statements) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        for (int i = 0; i < Lines; ++i) {
            const QByteArray id = goodsId(2 * i + 1).toUtf8();
            sqlite3_bind_text(st, 1, id.constData(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW) {
            }
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }
}

// The mean times of one booking, ours and plain, and their ratio.
void perBooking(benchmark::State &state, double ours, double plain, int64_t n)
{
    state.counters["ours_ms"] = ours / double(qMax<int64_t>(1, n)) / 1e6;
    state.counters["sqlite_ms"] = plain / double(qMax<int64_t>(1, n)) / 1e6;
    state.counters["ratio"] = ours / qMax(1.0, plain);
}

// Statements of one plain booking, each prepared at its first use and bound by position.
class PlainBooking
{
public:
    explicit PlainBooking(sqlite3 *db) : m_db(db) {}
    ~PlainBooking()
    {
        for (sqlite3_stmt *st : m_all)
            sqlite3_finalize(st);
    }

    // Binds the values (text, whole numbers, doubles, or null for an invalid value) and
    // steps; `row` sees each row.
    void run(const char *sql, std::initializer_list<QVariant> values,
             const std::function<void(sqlite3_stmt *)> &row = {})
    {
        sqlite3_stmt *&st = m_statements[sql];
        if (!st) {
            if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK)
                qFatal("%s: %s", sql, sqlite3_errmsg(m_db));
            m_all.push_back(st);
        }
        int at = 0;
        for (const QVariant &v : values) {
            ++at;
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
                sqlite3_bind_int64(st, at, v.toLongLong());
                break;
            case QMetaType::Double:
                sqlite3_bind_double(st, at, v.toDouble());
                break;
            case QMetaType::UnknownType:
                sqlite3_bind_null(st, at);
                break;
            default: {
                const QByteArray t = v.toString().toUtf8();
                sqlite3_bind_text(st, at, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            }
            }
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (row)
                row(st);
        }
        if (rc != SQLITE_DONE)
            qFatal("%s: %s", sql, sqlite3_errmsg(m_db));
        sqlite3_reset(st);
    }

private:
    sqlite3 *m_db;
    std::map<const char *, sqlite3_stmt *> m_statements;
    std::vector<sqlite3_stmt *> m_all;
};

double fen(double yuan) { return std::round(yuan * 100) / 100; }

QString columnText(sqlite3_stmt *st, int i)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)),
                             sqlite3_column_bytes(st, i));
}

// The till sale booked by plain SQLite: every row and column the booking writes, from the
// reads a booking needs to write them (the bill still open, its lines with their goods, each
// line's stock row, the card's balance, the points setting and the points after).
void plainPosSale(sqlite3 *db, const PosSale &sale)
{
    PlainBooking p(db);
    const QString no = sale.billNo;
    const QString day = sale.date.toString(QStringLiteral("yyyy-MM-dd"));
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    p.run("select kh, zt from lsxsd where id=?", {no});
    struct Line {
        QString spid, spmc, jm, dw, ggxh, ys;
        int quantity = 0, stock = 0;
        double price = 0, rate = 1, cost = 0;
    };
    std::vector<Line> lines;
    p.run("select l.spid, l.sl, l.dj, l.zje, l.dzl, l.czy, l.tid, s.id, s.spmc, s.jm, s.dw,"
          " s.ggxh, s.ys, s.kc from lsxssp l left join spxx s on s.id=l.spid where l.xsid=?"
          " order by l.id",
          {no}, [&](sqlite3_stmt *st) {
              Line l;
              l.spid = columnText(st, 0);
              l.quantity = sqlite3_column_int(st, 1);
              l.price = sqlite3_column_double(st, 2);
              l.rate = sqlite3_column_double(st, 4);
              l.spmc = columnText(st, 8);
              l.jm = columnText(st, 9);
              l.dw = columnText(st, 10);
              l.ggxh = columnText(st, 11);
              l.ys = columnText(st, 12);
              l.stock = sqlite3_column_int(st, 13);
              lines.push_back(l);
          });
    double due = 0, profit = 0;
    for (Line &l : lines) {
        p.run("select sl, cbj from kc where spid=? and ck=?", {l.spid, sale.warehouseId},
              [&](sqlite3_stmt *st) { l.cost = sqlite3_column_double(st, 1); });
        const double amount = fen(l.price * l.rate) * l.quantity;
        due += amount;
        profit += amount - l.cost * l.quantity;
    }
    p.run("select knje from hygl where hykh=?", {sale.cardNo});
    const double card = sale.payment.card.toDouble();
    const double cash = sale.payment.cash.toDouble();
    p.run("insert into lsxsd(yhje,yfje,sfje,kh,ck,xsrq,jbr,zt,hykh,czy,fkfs,xj,czk,xyk,djq,lr,id)"
          " values(?,?,?,?,?,?,?,'pos',?,?,?,?,?,?,?,?,?)",
          {0, fen(due), fen(due), sale.memberId, sale.warehouseId, day, sale.handlerId,
           sale.cardNo, sale.operatorName, int(sale.payment.kind), cash, card, 0.0, 0.0,
           fen(profit), no});
    bool points = false;
    p.run("select jfyn from hyjf", {}, [&](sqlite3_stmt *st) {
        points = sqlite3_column_int(st, 0) != 0;
    });
    p.run("update hygl set jf=round(coalesce(jf,0)+?,2), xfje=round(coalesce(xfje,0)+?,2),"
          " knje=round(coalesce(knje,0)+?,2) where hykh=?",
          {points ? fen(due) : 0.0, fen(due), -card, sale.cardNo});
    p.run("select jf from hygl where hykh=?", {sale.cardNo});
    p.run("insert into xjyh(rq,did,dlx,je,jbr,gkmc,ckmc,kmmc) values(?,?,?,?,?,?,?,?)",
          {day, no, QStringLiteral("商品销售"), fen(due), sale.handlerName, sale.memberName,
           sale.warehouseName, sale.kindText});
    std::map<QString, int> goodsStock;
    for (const Line &l : lines) {
        const int stock = goodsStock.try_emplace(l.spid, l.stock).first->second -= l.quantity;
        const double price = fen(l.price * l.rate);
        const double amount = price * l.quantity;
        p.run("update kc set sl=coalesce(sl,0)-?, xssl=coalesce(xssl,0)+? where spid=? and ck=?",
              {l.quantity, l.quantity, l.spid, sale.warehouseId});
        p.run("update spxx set kc=coalesce(kc,0)-? where id=?", {l.quantity, l.spid});
        p.run("insert into tempxsph(bz,djh,kdrq,spid,spmc,jm,dw,dj,sl,zje,lr,jbr,czy,ck,ywf,ggxh,"
              "ys,dzl,dqkc) values('xs',?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
              {no, day, l.spid, l.spmc, l.jm, l.dw, price, l.quantity, amount,
               fen(amount - l.cost * l.quantity), sale.handlerName, sale.operatorName,
               sale.warehouseName, sale.memberName, l.ggxh, l.ys, l.rate, stock});
        p.run("insert into tempspbd(rq,spid,spmc,cg,ct,cj,xs,xt,xj,czy)"
              " values(?,?,?,0,0,0,?,0,0,?)",
              {day, l.spid, l.spmc, l.quantity, sale.operatorName});
        p.run("insert into shsp(spid,djh,dj,sl,zje,dzl) values(?,?,?,?,?,?)",
              {l.spid, no, l.price, l.quantity, amount, l.rate});
    }
    p.run("update khxx set lwje=round(coalesce(lwje,0)+?,2) where id=?", {0.0, sale.memberId});
    p.run("insert into usys_log(应用名称,类型,用户,日期,时间) values(?,?,?,?,?)",
          {QStringLiteral("商品销售"), PosSaleLogText(no, int(lines.size()), sale.due),
           sale.operatorName, day, QStringLiteral("10:00:00")});
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// The rows a booked sale left: its header with its profit, and per table its lines.
QString bookedRows(const QString &billNo)
{
    return Db::scalar(
               Db::shared(),
               QStringLiteral("select (select count(*) from lsxsd where id=:no and lr is not null)"
                              " || '/' || (select count(*) from tempxsph where djh=:no1)"
                              " || '/' || (select count(*) from shsp where djh=:no2)"
                              " || '/' || (select count(*) from xjyh where did=:no3)"
                              " || '/' || (select count(*) from usys_log where 类型 like :log)"),
               {{QStringLiteral(":no"), billNo},
                {QStringLiteral(":no1"), billNo},
                {QStringLiteral(":no2"), billNo},
                {QStringLiteral(":no3"), billNo},
                {QStringLiteral(":log"), QString(u'%' + billNo + QStringLiteral(",%"))}})
        .toString();
}

// A member's sale paid partly in cash and the rest from the card, entered at the till.
PosSale combinedSale(Shop &s)
{
    PosSale sale = memberSaleOnTheTill(s);
    sale.payment = TPayAmounts{PayCombined, Currency(1), sale.due - Currency(1), Currency(),
                               Currency()};
    sale.kindText = QStringLiteral("联合结账");
    return sale;
}

// Ours and plain book a sale of their own each, in turns; both must leave the same rows.
void BM_BookPosSale(benchmark::State &state)
{
    Shop &s = shop();
    qint64 t = 0;
    double ours = 0, plain = 0;
    int64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const PosSale sale = combinedSale(s);
        const PosSale plainSale = combinedSale(s);
        state.ResumeTiming();
        t = benchCpuNs();
        const PosSaleBooking r = BookPosSale(sale);
        ours += double(benchCpuNs() - t);
        if (!r.ok)
            state.SkipWithError(qPrintable(r.error));
        t = benchCpuNs();
        plainPosSale(s.plain, plainSale);
        plain += double(benchCpuNs() - t);
        ++n;
        state.PauseTiming();
        const QString rows = bookedRows(sale.billNo);
        if (rows != QStringLiteral("1/10/10/1/1") || bookedRows(plainSale.billNo) != rows)
            state.SkipWithError("the two sides booked different rows");
        state.ResumeTiming();
    }
    perBooking(state, ours, plain, n);
}
BENCHMARK(BM_BookPosSale)->Unit(benchmark::kMillisecond)->Iterations(30);

// A member's ten-line sale booked at the till, for the return to take back.
QString bookedSale(Shop &s)
{
    PosSale sale = memberSaleOnTheTill(s);
    sale.payment = TPayAmounts{PayCash, sale.due, Currency(), Currency(), Currency()};
    sale.kindText = QStringLiteral("现金");
    return BookPosSale(sale).ok ? sale.billNo : QString();
}

void BM_PosReturn(benchmark::State &state)
{
    Shop &s = shop();
    qint64 t = 0;
    double ours = 0, plain = 0;
    int64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString sale = bookedSale(s);
        const QString other = bookedSale(s);
        state.ResumeTiming();
        t = benchCpuNs();
        const std::optional<PosReturnSale> loaded = LoadPosReturnSale(sale);
        PosReturn r;
        r.billNo = GetBillNoById(QStringLiteral("XT"), QStringLiteral("xsthd"), Clock::now());
        r.saleNo = sale;
        r.date = Clock::today();
        r.lines = loaded ? loaded->lines : QList<PosReturnLine>();
        for (const PosReturnLine &l : r.lines)
            r.due += l.amount();
        r.refunded = r.due;
        r.payment = TPayAmounts{PayCard, Currency(), r.due, Currency(), Currency()};
        r.kindText = QStringLiteral("储值卡");
        r.cardNo = QStringLiteral("8000001");
        r.customerId = 10000;
        r.warehouseId = 1;
        r.handlerId = 1;
        r.operatorName = QStringLiteral("admin");
        const PosReturnBooking b = BookPosReturn(r);
        ours += double(benchCpuNs() - t);
        if (!b.ok || r.lines.size() != Lines)
            state.SkipWithError(qPrintable(b.error));
        // The same reads and rows by plain prepared statements, the other sale taken back.
        const QByteArray otherNo = other.toUtf8();
        t = benchCpuNs();
        sqlite3_stmt *st = nullptr;
        for (const char *sql :
             {"select b.spid, b.dj, b.sl, b.czy, b.dzl, a.kh, a.hykh, a.ck, a.jbr, s.spmc, s.ggxh"
              " from lsxsd a, lsxssp b, spxx s where s.id=b.spid and b.xsid=a.id and a.id=?1"
              " and a.zt='pos' and coalesce(a.kh,0)<>0 order by b.id",
              "select spid, sl from lsxssp where xsid=?1",
              "select b.spid, b.sl from xsthd a, xsthsp b where a.id=b.xsid and a.yxsid=?1"}) {
            sqlite3_prepare_v2(s.plain, sql, -1, &st, nullptr);
            sqlite3_bind_text(st, 1, otherNo.constData(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW) {
            }
            sqlite3_finalize(st);
        }
        sqlite3_exec(s.plain, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        // What the booking reads before it writes: the sale still booked, the return's number
        // free (or the next one), the warehouse's and the customer's names.
        for (const char *sql :
             {"select a.id from lsxsd a where a.id=?1 and a.zt='pos'",
              "select 1 from xsthd where id='P'||?1", "select 1 from xsthsp where xsid='P'||?1",
              "select ckmc from ckxx where id=1", "select khmc from khxx where id=10000"}) {
            sqlite3_prepare_v2(s.plain, sql, -1, &st, nullptr);
            if (sqlite3_bind_parameter_count(st) > 0)
                sqlite3_bind_text(st, 1, otherNo.constData(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW) {
            }
            sqlite3_finalize(st);
        }
        const QByteArray dayPattern = r.billNo.left(8).toUtf8() + '%';
        sqlite3_prepare_v2(s.plain, "select max(id) from xsthd where id like ?1", -1, &st,
                           nullptr);
        sqlite3_bind_text(st, 1, dayPattern.constData(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
        }
        sqlite3_finalize(st);
        sqlite3_prepare_v2(s.plain,
                           "insert into xsthd(id,yfje,sfje,yhje,kh,ck,xsrq,jbr,czy,zt,hykh,zffs,"
                           "xj,czk,xyk,djq,yxsid) values('P'||?1,-100,-100,0,10000,1,'2026-06-10',"
                           "1,'admin','pos','8000001',2,0,100,0,0,?1)", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, otherNo.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_finalize(st);
        sqlite3_exec(s.plain, "update hygl set jf=coalesce(jf,0)-100, xfje=coalesce(xfje,0)-100,"
                              " knje=coalesce(knje,0)+100 where hykh='8000001';"
                              "insert into xjyh(rq,did,dlx,je,jbr,gkmc,ckmc,kmmc) values("
                              "'2026-06-10','P','商品退货',100,'admin','王五','主仓库','储值卡')",
                     nullptr, nullptr, nullptr);
        // Each line's cost as the sale booked it, for the profit the return takes back.
        sqlite3_prepare_v2(s.plain,
                           "select sum(zje-coalesce(lr,0)), sum(sl) from tempxsph"
                           " where bz='xs' and djh=?2 and spid=?1",
                           -1, &st, nullptr);
        sqlite3_bind_text(st, 2, otherNo.constData(), -1, SQLITE_TRANSIENT);
        for (int i = 0; i < Lines; ++i) {
            const QByteArray id = goodsId(2 * i + 1).toUtf8();
            sqlite3_bind_text(st, 1, id.constData(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW) {
            }
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        const char *perLine[] = {
            "insert into xsthsp(xsid,spid,dj,sl,zje,dzl,zhje) values('P',?1,10,1,10,1,10)",
            "select spmc, jm, dw, ggxh, ys, coalesce(kc,0) from spxx where id=?1",
            "insert into tempxsph(bz,djh,kdrq,spid,spmc,jm,dw,dj,sl,zje,lr,jbr,czy,ck,ywf,ggxh,ys,"
            "dzl,dqkc) values('xt','P','2026-06-10',?1,'','','',10,-1,-10,0,'admin','admin',"
            "'主仓库','王五','','',1,1)",
            "insert into tempspbd(rq,spid,spmc,cg,ct,cj,xs,xt,xj,czy) values('2026-06-10',?1,'',"
            "0,0,0,0,1,0,'admin')",
            "select sl, cbj from kc where spid=?1 and ck=1",
            "update kc set sl=coalesce(sl,0)+1, xssl=coalesce(xssl,0)-1 where spid=?1 and ck=1",
            "update spxx set kc=coalesce(kc,0)+1 where id=?1"};
        perLinePlain(s.plain, perLine);
        sqlite3_exec(s.plain, "COMMIT", nullptr, nullptr, nullptr);
        plain += double(benchCpuNs() - t);
        ++n;
    }
    perBooking(state, ours, plain, n);
}
BENCHMARK(BM_PosReturn)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    // Our own option goes before Google Benchmark sees the others.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (!arg.startsWith("--goods="))
            continue;
        ShopSize.goods = qMax(100, arg.mid(8).toInt());
        for (int j = i; j + 1 < argc; ++j)
            argv[j] = argv[j + 1];
        --argc;
        break;
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchTearDown();
    benchmark::Shutdown();
    return 0;
}
