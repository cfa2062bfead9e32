#include "platform/db/Connection.h"
#include "platform/text/Currency.h"
#include "support/KillRun.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QMap>
#include <QSqlQuery>
#include <QTest>

// A program killed in the middle of a purchase, purchase-return, sales, sales-return, payment,
// loss, overflow, transfer or stock-take save leaves no half bill: a child books these kinds at random through the booking routines
// and is killed (SIGKILL) at random moments;
// the library is then checked as a whole.
class TestCgjhKill : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedWhileBooking();
    void stockBillsKilled_data();
    void stockBillsKilled();
    void killedWhileBalancing();
};

namespace {

QMap<QString, qint64> numbers(const QString &sql)
{
    QMap<QString, qint64> r;
    QSqlQuery q(Db::sharedDb());
    if (!q.exec(sql))
        qWarning("%s failed", qPrintable(sql));
    while (q.next())
        r[q.value(0).toString()] = Currency::fromVariant(q.value(1)).raw();
    return r;
}

int count(const QString &sql, const QVariantList &values = {})
{
    return TestDb::scalar(sql, values).toInt();
}

} // namespace

void TestCgjhKill::killedWhileBooking()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    const QString library = Db::shared().target().file;
    // What the shop held before: balances move only by bills.
    const QString stockSql = QStringLiteral("select spid || '/' || ck, sl from kc");
    const QString totalSql = QStringLiteral("select id, coalesce(kc, 0) from spxx");
    const QString balanceSql = QStringLiteral("select id, lwje from ghsxx");
    const QString customerSql = QStringLiteral("select id, lwje from khxx");
    const QString soldSql = QStringLiteral("select spid || '/' || ck, xssl from kc");
    const auto balanceBefore = numbers(balanceSql);
    const auto customersBefore = numbers(customerSql);
    // A sale on account leaves its customer owing what stays unpaid after the discount.
    const QString owingSql = QStringLiteral(
        "select kh, sum(yfje - sfje - coalesce(yhje, 0)) from lsxsd group by kh");
    const auto owingBefore = numbers(owingSql);
    // A receipt settles bills (their sfje) and keeps what is left over untied to a bill.
    const QString untiedSql =
        QStringLiteral("select kh, sum(fkje) from khfk where xsid is null group by kh");
    const auto untiedBefore = numbers(untiedSql);
    const auto soldBefore = numbers(soldSql);
    const int salesBefore = count("select count(*) from lsxsd");
    const int saleLinesBefore = count("select count(*) from lsxssp");
    const int journalBefore = count("select count(*) from tempxsph");
    const int movesBefore = count("select count(*) from tempspbd");
    const int cashBefore = count("select count(*) from xjyh");
    Db::closeAll();

    QString error;
    // Each child is killed only once it reported bookings, at a random point of its next one;
    // the kills go on until every kind was booked between them.
    const auto everyKindBooked = [&] {
        return count("select count(*) from jhd") > 0 && count("select count(*) from thd") > 0
               && count("select count(*) from xsthd") > 0
               && count("select count(*) from lsxsd") > salesBefore
               && count("select count(*) from bsd") > 0 && count("select count(*) from byd") > 0
               && count("select count(*) from tempxsph where bz='db'") > 0
               && count("select count(*) from kcpdnew where state=1") > 0
               && count("select count(*) from ghsfk where czy='killchild'")
                          + count("select count(*) from khfk where czy='killchild'")
                      > 0;
    };
    KillPlan plan;
    plan.kills = 12;
    plan.enough = [](const KillReports &r) {
        return ReportedEach(r, {QStringLiteral("purchase"), QStringLiteral("purchase-return"),
                                QStringLiteral("sale"), QStringLiteral("sales-return"),
                                QStringLiteral("payment"), QStringLiteral("loss"),
                                QStringLiteral("overflow"), QStringLiteral("transfer"),
                                QStringLiteral("stocktake")});
    };
    const int kills =
        KillRepeatedly(QStringLiteral("shop_cgjh_killchild"), library, plan, &error);
    QVERIFY2(kills > 0, qPrintable(error));

    QVERIFY(Db::shared().open(Db::Target::library(library)));
    QCOMPARE(TestDb::scalar("pragma integrity_check").toString(), QStringLiteral("ok"));
    // What the children reported booked is in the library.
    QVERIFY(everyKindBooked());
    const int bills = count("select count(*) from jhd");
    const int sales = count("select count(*) from lsxsd") - salesBefore;
    const int returns = count("select count(*) from thd");
    const int salesReturns = count("select count(*) from xsthd");
    qInfo("%d kills, %d purchases, %d returns, %d sales and %d sales returns booked", kills,
          bills, returns, sales, salesReturns);
    QVERIFY(bills > 0);
    QVERIFY(sales > 0);
    QVERIFY(returns > 0);
    QVERIFY(salesReturns > 0);

    // Every sales return whole in the same way.
    QCOMPARE(count("select count(*) from xsthd h where (select count(*) from tempxsph j"
                   " where j.djh=h.id and j.bz='xt') <> (select count(*) from xsthsp l where l.xsid=h.id)"),
             0);
    QCOMPARE(count("select count(*) from xsthd h where h.sfje < 0 and"
                   " (select count(*) from xjyh x where x.did=h.id) <> 1"),
             0);
    QCOMPARE(count("select count(*) from xsthd h where h.sfje = 0 and"
                   " exists (select 1 from xjyh x where x.did=h.id)"),
             0);
    QCOMPARE(count("select count(*) from tempxsph j where j.bz='xt' and"
                   " not exists (select 1 from xsthd h where h.id=j.djh)"),
             0);
    const int salesReturnLines =
        count("select count(*) from xsthsp l where exists (select 1 from xsthd h where h.id=l.xsid)");

    // Every return whole: one journal row per line, its cash row when money came back, and
    // nothing of a return without a header.
    QCOMPARE(count("select count(*) from thd h where (select count(*) from tempxsph j"
                   " where j.djh=h.id and j.bz='ct') <> (select count(*) from thsp l where l.thid=h.id)"),
             0);
    QCOMPARE(count("select count(*) from thd h where h.sfje < 0 and"
                   " (select count(*) from xjyh x where x.did=h.id) <> 1"),
             0);
    QCOMPARE(count("select count(*) from thd h where h.sfje = 0 and"
                   " exists (select 1 from xjyh x where x.did=h.id)"),
             0);
    QCOMPARE(count("select count(*) from tempxsph j where j.bz='ct' and"
                   " not exists (select 1 from thd h where h.id=j.djh)"),
             0);
    const int returnLines =
        count("select count(*) from thsp l where exists (select 1 from thd h where h.id=l.thid)");

    // Every bill whole: its journal rows, one per line, and its cash row when paid; nothing of
    // a bill without a header.
    QCOMPARE(count("select count(*) from jhd h where (select count(*) from tempxsph j"
                   " where j.djh=h.id and j.bz='cj') <> (select count(*) from jhsp l where l.jhid=h.id)"),
             0);
    // A bill paid later by a voucher carries the voucher's memo and no cash row of its own.
    QCOMPARE(count("select count(*) from jhd h where h.sfje > 0 and coalesce(h.bz, '') = '' and"
                   " (select count(*) from xjyh x where x.did=h.id) <> 1"),
             0);
    QCOMPARE(count("select count(*) from jhd h where (select count(*) from xjyh x where x.did=h.id) > 1"),
             0);
    QCOMPARE(count("select count(*) from jhd h where h.sfje <= 0 and"
                   " exists (select 1 from xjyh x where x.did=h.id)"),
             0);
    QCOMPARE(count("select count(*) from tempxsph j where j.bz='cj' and j.djh like 'CJ%' and"
                   " not exists (select 1 from jhd h where h.id=j.djh)"),
             0);
    const int lines = count("select count(*) from jhsp l where exists (select 1 from jhd h where h.id=l.jhid)");

    // Every sale whole: lines, one journal row per line, its cash row exactly when it took
    // money, and none of its held lines left; no sold line or journal row without its header.
    QCOMPARE(count("select count(*) from lsxsd h where (select count(*) from tempxsph j"
                   " where j.djh=h.id and j.bz='xs') <> (select count(*) from lsxssp l where l.xsid=h.id)"
                   " or not exists (select 1 from lsxssp l where l.xsid=h.id)"),
             0);
    QCOMPARE(count("select count(*) from lsxsd h where h.xj > 0 and"
                   " (select count(*) from xjyh x where x.did=h.id) <> 1"),
             0);
    QCOMPARE(count("select count(*) from lsxsd h where coalesce(h.xj, 0) = 0 and"
                   " exists (select 1 from xjyh x where x.did=h.id)"),
             0);
    QCOMPARE(count("select count(*) from shsp s where exists (select 1 from lsxsd h where h.id=s.djh)"), 0);
    QCOMPARE(count("select count(*) from lsxssp l where not exists (select 1 from lsxsd h where h.id=l.xsid)"), 0);
    QCOMPARE(count("select count(*) from tempxsph j where j.bz='xs' and"
                   " not exists (select 1 from lsxsd h where h.id=j.djh)"),
             0);
    const int saleLines = count("select count(*) from lsxssp") - saleLinesBefore;

    // Every loss and overflow bill whole (one journal row per line), those of a stock-take's
    // differences too, and no line without its header; every transfer line with its two
    // journal rows, and no journal row without them.
    for (const auto &[header, lineTable, column, kind] :
         {std::tuple{"bsd", "bssp", "bsid", "bs"}, {"byd", "bysp", "byid", "by"}}) {
        const QString h = QString::fromLatin1(header), l = QString::fromLatin1(lineTable),
                      c = QString::fromLatin1(column), k = QString::fromLatin1(kind);
        QVERIFY(count("select count(*) from " + h) > 0);
        // Lines without a header are the drafts of killed windows: never journalled.
        QCOMPARE(count("select count(*) from " + l + " l where not exists (select 1 from " + h
                       + " h where h.id=l." + c + ") and exists (select 1 from tempxsph j"
                       " where j.djh=l." + c + ")"),
                 0);
        QCOMPARE(count("select count(*) from " + h + " h where (select count(*) from tempxsph j"
                       " where j.djh=h.id and j.bz='" + k + "') <> (select count(*) from " + l
                       + " l where l." + c + "=h.id)"),
                 0);
    }
    // Every stock-take applied whole or not at all: applied exactly when the bills of its
    // differences exist, and each of those bills beside an applied stock-take.
    QVERIFY(count("select count(*) from kcpdnew where state=1") > 0);
    const QString differences = QStringLiteral(
        "(select count(*) from kcpdmx m where m.pdid=p.id and m.pdsum<>m.oldsum)");
    const QString differenceBills = QStringLiteral(
        "((select count(*) from bsd h where h.bz='盘点库存报损,盘点单:' || p.id)"
        " + (select count(*) from byd h where h.bz='盘点库存报溢,盘点单:' || p.id))");
    QCOMPARE(count("select count(*) from kcpdnew p where p.state=1 and " + differences
                   + " > 0 and " + differenceBills + " = 0"),
             0);
    QCOMPARE(count("select count(*) from kcpdnew p where coalesce(p.state,0)<>1 and " + differenceBills
                   + " > 0"), 0);
    QCOMPARE(ForeignStocktakeLines(), 0);
    QCOMPARE(count("select count(*) from bsd h where coalesce(h.bz, '') like '盘点库存%' and not exists (select 1 from"
                   " kcpdnew p where p.state=1 and h.bz='盘点库存报损,盘点单:' || p.id)"),
             0);
    // A transfer is booked whole (two journal rows for each of its lines) or is a killed
    // window's draft (none for any of them).
    const QString transferRows = QStringLiteral(
        "(select count(*) from tempxsph j where j.djh=l.dbid and j.spid=l.spid and j.bz='db')");
    QCOMPARE(count("select count(*) from dbsp l where " + transferRows + " not in (0, 2)"), 0);
    QCOMPARE(count("select count(*) from dbsp l where " + transferRows + " = 0 and exists"
                   " (select 1 from tempxsph j where j.djh=l.dbid)"),
             0);
    QCOMPARE(count("select count(*) from tempxsph j where j.bz='db' and not exists"
                   " (select 1 from dbsp l where l.dbid=j.djh and l.spid=j.spid)"),
             0);
    const int stockLines =
        count("select count(*) from bssp l where exists (select 1 from bsd h where h.id=l.bsid)")
        + count("select count(*) from bysp l where exists (select 1 from byd h where h.id=l.byid)")
        + 2 * count("select count(*) from dbsp l where exists (select 1 from tempxsph j"
                    " where j.djh=l.dbid)");
    qInfo("%d loss, %d overflow and %d transfer lines booked", count("select count(*) from bssp"),
          count("select count(*) from bysp"), count("select count(*) from dbsp"));
    QCOMPARE(count("select count(*) from tempxsph") - journalBefore, lines + saleLines + returnLines
                 + salesReturnLines + stockLines);
    QCOMPARE(count("select count(*) from tempspbd") - movesBefore,
             lines + returnLines + salesReturnLines);
    QCOMPARE(count("select count(*) from xjyh x where x.did like 'CJ%' and"
                   " not exists (select 1 from jhd h where h.id=x.did)"),
             0);
    QCOMPARE(count("select count(*) from xjyh x where x.did like 'CT%' and"
                   " not exists (select 1 from thd h where h.id=x.did)"),
             0);
    QCOMPARE(count("select count(*) from thd where sfje < 0"),
             count("select count(*) from xjyh x where x.did like 'CT%'"));

    // Every voucher whole: one cash row exactly when its rows exist, and a remainder row only
    // beside its voucher.
    const int vouchers = count("select count(*) from ghsfk where czy='killchild'")
                         + count("select count(*) from khfk where czy='killchild'");
    qInfo("%d voucher rows booked", vouchers);
    QVERIFY(vouchers > 0);
    for (const char *table : {"ghsfk", "khfk"}) {
        const QString t = QString::fromLatin1(table);
        QCOMPARE(count("select count(*) from " + t + " f where f.czy='killchild' and length(f.id)=14"
                       " and (select count(*) from xjyh x where x.did=f.id) <> 1"),
                 0);
        QCOMPARE(count("select count(*) from " + t + " f where f.czy='killchild' and length(f.id)=15"
                       " and not exists (select 1 from " + t + " g where g.id=substr(f.id, 1, 14))"),
                 0);
    }
    QCOMPARE(count("select count(*) from xjyh x where x.dlx in ('付款单付款 ', '收款单收款 ') and"
                   " not exists (select 1 from ghsfk f where f.id=x.did)"
                   " and not exists (select 1 from khfk f where f.id=x.did)"),
             0);
    QCOMPARE(count("select count(*) from xjyh") - cashBefore,
             count("select count(*) from xjyh x where x.did like 'CJ%' or x.did like 'CT%'")
                 + count("select count(*) from xsthd where sfje < 0")
                 + count("select count(*) from lsxsd where xj > 0") + vouchers
                 - count("select count(*) from ghsfk where czy='killchild' and length(id)=15")
                 - count("select count(*) from khfk where czy='killchild' and length(id)=15"));

    // Each stock row is what the journal received (opening stock included) less what it sold,
    // sent back or lost, plus what customers brought back and what was found (the return rows
    // hold negative quantities), each goods' total the sum of its stock rows, and each row's
    // sold count grew by its sales less its customers' returns.
    const auto journal = numbers(QStringLiteral(
        "select j.spid || '/' || c.id,"
        " sum(case when j.bz in ('xs', 'xt', 'bs') then -j.sl else j.sl end)"
        " from tempxsph j join ckxx c on c.ckmc=j.ck"
        " where j.bz in ('cj', 'xs', 'ct', 'xt', 'bs', 'by', 'db') group by j.spid, c.id"));
    // A stock-take's bills book the difference to the stock it overwrites.
    auto expected = journal;
    auto stock = numbers(stockSql);
    // A row a stock-take made at its count of 0 holds nothing the journal knows of.
    for (auto it = stock.begin(); it != stock.end();)
        it = (it.value() == 0 && !expected.contains(it.key())) ? stock.erase(it) : std::next(it);
    for (auto it = expected.begin(); it != expected.end();)
        it = (it.value() == 0 && !stock.contains(it.key())) ? expected.erase(it) : std::next(it);
    QCOMPARE(stock, expected);
    const auto soldAfter = numbers(soldSql);
    const auto soldJournal = numbers(QStringLiteral(
        "select j.spid || '/' || c.id, sum(j.sl) from tempxsph j join ckxx c on c.ckmc=j.ck"
        " where j.bz in ('xs', 'xt') group by j.spid, c.id"));
    // A row a customer's return made starts without a sold count, so only the rows the shop
    // had before add up exactly.
    for (auto it = soldAfter.begin(); it != soldAfter.end(); ++it)
        if (soldBefore.contains(it.key()))
            QCOMPARE(it.value() - soldBefore.value(it.key()), soldJournal.value(it.key()));
    QCOMPARE(numbers(totalSql),
             numbers(QStringLiteral("select g.id, coalesce(sum(k.sl), 0) from spxx g"
                                    " left join kc k on k.spid=g.id group by g.id")));

    // Each supplier's balance: its start less what its bills left owing (a return's amounts are
    // stored negative, so what it did not pay back counts against the purchases), plus what its
    // payments left untied to a bill.
    const auto owed = numbers(QStringLiteral(
        "select ghs, sum(d) from (select ghs, yfje - sfje as d from jhd"
        " union all select ghs, yfje - sfje as d from thd) t group by ghs"));
    const auto untied = numbers(QStringLiteral(
        "select ghs, sum(fkje) from ghsfk where czy='killchild' and jhid is null group by ghs"));
    const auto balanceAfter = numbers(balanceSql);
    for (auto it = balanceAfter.begin(); it != balanceAfter.end(); ++it)
        QCOMPARE(it.value(), balanceBefore.value(it.key()) - owed.value(it.key())
                                 + untied.value(it.key()));
    // A sale raises its customer's debt by what stays unpaid; what a return did not refund in
    // cash (stored negative) lowers it; a receipt lowers it by what it settled of the bills and
    // by what it left untied.
    const auto returned = numbers(QStringLiteral(
        "select kh, sum(yfje - sfje) from xsthd group by kh"));
    const auto owingAfter = numbers(owingSql);
    const auto untiedAfter = numbers(untiedSql);
    const auto customersAfter = numbers(customerSql);
    QCOMPARE(customersAfter.keys(), customersBefore.keys());
    for (auto it = customersAfter.begin(); it != customersAfter.end(); ++it)
        QCOMPARE(it.value(), customersBefore.value(it.key()) + owingAfter.value(it.key())
                                 - owingBefore.value(it.key()) + returned.value(it.key())
                                 - untiedAfter.value(it.key()) + untiedBefore.value(it.key()));
}

void TestCgjhKill::stockBillsKilled_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

// Loss, overflow and transfer bills, stock-takes and cost-price edits killed at random moments,
// on both kinds of database (on a server the killed client's transaction ends with its
// connection): every booked bill is whole and priced at the cost it was booked at, drafts of
// killed windows were never booked, every stock-take is applied whole or not at all, and each
// stock row holds what the movement journal says.
void TestCgjhKill::stockBillsKilled()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    const Db::Target target = Db::shared().target();
    const QString shop = QStringLiteral("stock:")
                         + (kind == QLatin1String("sqlite")
                                ? target.file
                                : QStringLiteral("pg:%1:%2:%3:%4")
                                      .arg(target.host)
                                      .arg(target.port)
                                      .arg(target.user, target.database));
    const int journalBefore = count("select count(*) from tempxsph");
    Db::closeAll();

    // Killed only after bookings reported, until each kind was booked between the kills (a
    // reported stock-take is applied for both users).
    QString error;
    KillPlan plan;
    plan.kills = 10;
    plan.enough = [](const KillReports &r) {
        return ReportedEach(r, {QStringLiteral("loss"), QStringLiteral("overflow"),
                                QStringLiteral("transfer"), QStringLiteral("stocktake")});
    };
    const int kills = KillRepeatedly(QStringLiteral("shop_cgjh_killchild"), shop, plan, &error);
    QVERIFY2(kills > 0, qPrintable(error));
    QVERIFY(Db::shared().open(target));
    const bool booked =
        count("select count(*) from bsd where coalesce(bz, '') not like '盘点%'") > 0
        && count("select count(*) from byd where coalesce(bz, '') not like '盘点%'") > 0
        && count("select count(*) from tempxsph where bz='db'") > 0
        && count("select count(*) from kcpdnew where state=1") > 0
        && count("select count(*) from kcpdnew where jbr='李四' and state=1") > 0;
    qInfo("%d kills; %d loss, %d overflow and %d transfer lines", kills,
          count("select count(*) from bssp"), count("select count(*) from bysp"),
          count("select count(*) from dbsp"));
    QVERIFY(booked);

    // Booked loss and overflow bills (those of stock-takes too) whole; drafts never journalled.
    for (const auto &[header, lineTable, column, journal] :
         {std::tuple{"bsd", "bssp", "bsid", "bs"}, {"byd", "bysp", "byid", "by"}}) {
        const QString h = QString::fromLatin1(header), l = QString::fromLatin1(lineTable),
                      c = QString::fromLatin1(column), j = QString::fromLatin1(journal);
        QCOMPARE(count("select count(*) from " + h + " h where (select count(*) from tempxsph j"
                       " where j.djh=h.id and j.bz='" + j + "') <> (select count(*) from " + l
                       + " l where l." + c + "=h.id)"),
                 0);
        QCOMPARE(count("select count(*) from " + l + " l where not exists (select 1 from " + h
                       + " h where h.id=l." + c + ") and exists (select 1 from tempxsph j"
                       " where j.djh=l." + c + ")"),
                 0);
    }
    const QString transferRows = QStringLiteral(
        "(select count(*) from tempxsph j where j.djh=l.dbid and j.spid=l.spid and j.bz='db')");
    QCOMPARE(count("select count(*) from dbsp l where " + transferRows + " not in (0, 2)"), 0);
    QCOMPARE(count("select count(*) from dbsp l where " + transferRows + " = 0 and exists"
                   " (select 1 from tempxsph j where j.djh=l.dbid)"),
             0);
    QCOMPARE(count("select count(*) from tempxsph") - journalBefore,
             count("select count(*) from bssp l where exists (select 1 from bsd h where h.id=l.bsid)")
                 + count("select count(*) from bysp l where exists (select 1 from byd h"
                         " where h.id=l.byid)")
                 + 2 * count("select count(*) from dbsp l where exists (select 1 from tempxsph j"
                             " where j.djh=l.dbid)"));
    // Each journal row's amount is its quantity at the cost price it names.
    QCOMPARE(count("select count(*) from tempxsph where bz in ('bs', 'by', 'db') and"
                   " abs(zje - dj * abs(sl)) >= 0.005"),
             0);
    // Stock-takes applied whole or not at all.
    QCOMPARE(count("select count(*) from kcpdnew p where p.state=1 and exists (select 1 from"
                   " kcpdmx m where m.pdid=p.id and m.pdsum<>m.oldsum) and not exists (select 1"
                   " from bsd h where h.bz='盘点库存报损,盘点单:' || p.id) and not exists (select 1"
                   " from byd h where h.bz='盘点库存报溢,盘点单:' || p.id)"),
             0);
    QCOMPARE(count("select count(*) from kcpdnew p where coalesce(p.state,0)<>1 and (exists"
                   " (select 1 from bsd h where h.bz='盘点库存报损,盘点单:' || p.id) or exists"
                   " (select 1 from byd h where h.bz='盘点库存报溢,盘点单:' || p.id))"),
             0);
    // Two users counting at once each kept their own stock-take.
    QCOMPARE(ForeignStocktakeLines(), 0);
    QVERIFY(count("select count(*) from kcpdnew where jbr='李四' and state=1") > 0);
    // Stock follows the journal; totals follow the stock rows.
    auto expected = numbers(QStringLiteral(
        "select j.spid || '/' || c.id,"
        " sum(case when j.bz in ('xs', 'xt', 'bs') then -j.sl else j.sl end)"
        " from tempxsph j join ckxx c on c.ckmc=j.ck group by j.spid, c.id"));
    auto stock = numbers(QStringLiteral("select spid || '/' || ck, sl from kc"));
    for (auto it = stock.begin(); it != stock.end();)
        it = (it.value() == 0 && !expected.contains(it.key())) ? stock.erase(it) : std::next(it);
    for (auto it = expected.begin(); it != expected.end();)
        it = (it.value() == 0 && !stock.contains(it.key())) ? expected.erase(it) : std::next(it);
    QCOMPARE(stock, expected);
    QCOMPARE(numbers(QStringLiteral("select id, coalesce(kc, 0) from spxx")),
             numbers(QStringLiteral("select g.id, coalesce(sum(k.sl), 0) from spxx g"
                                    " left join kc k on k.spid=g.id group by g.id")));
}

// A program killed while it recomputes the running balance leaves the balances of one whole
// pass: the child switches every received amount between 10 and 20 before each pass, so a
// pass cut short would leave balances of both.
void TestCgjhKill::killedWhileBalancing()
{
    TestEnv env;
    TIQ_OPEN_FRESH(env, QStringLiteral("sqlite"));
    const QString library = Db::shared().target().file;
    const int rows = 300;
    QVERIFY(TestDb::exec(QStringLiteral("create table accounts (id integer primary key, 日期 date,"
                                        " 收款金额 decimal(19,4), 支付金额 decimal(19,4),"
                                        " 库存余额 decimal(19,4))")));
    for (int i = 0; i < rows; ++i) {
        // Stored against date order, with ties.
        QVERIFY(TestDb::exec(QStringLiteral("insert into accounts (日期, 收款金额, 支付金额) "
                                            "values (?, 10, ?)"),
                             {QDate(2026, 1, 1).addDays((rows - i) / 2).toString(Qt::ISODate),
                              i % 3}));
    }
    Db::closeAll();
    QString error;
    KillPlan plan;
    plan.kills = 10;
    const int kills =
        KillRepeatedly(QStringLiteral("shop_balance_killchild"), library, plan, &error);
    QVERIFY2(kills > 0, qPrintable(error));
    QVERIFY(Db::shared().open(Db::Target::library(library)));
    QCOMPARE(TestDb::scalar("pragma integrity_check").toString(), QStringLiteral("ok"));
    QSqlQuery q(Db::sharedDb());
    QVERIFY(q.exec(QStringLiteral("select 收款金额, 支付金额, 库存余额 from accounts "
                                  "order by 日期, id")));
    // The amounts are switched all at once before a pass, so the balances are those of the
    // amounts now stored or of the others; never some of each.
    Currency with10, with20;
    int of10 = 0, of20 = 0, unset = 0;
    qint64 amount = -1;
    while (q.next()) {
        const Currency in = Currency::fromVariant(q.value(0));
        if (amount < 0)
            amount = in.raw();
        QCOMPARE(in.raw(), amount);
        const Currency out = Currency::fromVariant(q.value(1));
        with10 += Currency::fromRaw(10 * Currency::Scale) - out;
        with20 += Currency::fromRaw(20 * Currency::Scale) - out;
        if (q.value(2).isNull()) {
            ++unset;
            continue;
        }
        const qint64 stored = Currency::fromVariant(q.value(2)).raw();
        of10 += stored == with10.raw();
        of20 += stored == with20.raw();
    }
    // Each child was killed after a pass it reported, so every balance is set.
    QVERIFY2(unset == 0 && (of10 == rows || of20 == rows),
             qPrintable(QStringLiteral("%1 unset, %2 of 10, %3 of 20").arg(unset).arg(of10).arg(of20)));
    qInfo("%d kills; %d balances checked", kills, rows);
}

QTEST_GUILESS_MAIN(TestCgjhKill)
#include "tst_cgjhkill.moc"
