#include "platform/db/Connection.h"
#include "platform/text/Currency.h"
#include "support/KillRun.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QMap>
#include <QSqlQuery>
#include <QTest>

// A till killed while it adds lines, holds bills, tops a card up, books a sale or a return leaves
// no half of anything: a child does all of it at random through the till's routines and is
// killed (SIGKILL) at random moments; the library is then checked as a whole.
class TestPosKill : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedAtTheTill();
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

Currency money(const QString &sql)
{
    return Currency::fromVariant(TestDb::scalar(sql));
}

} // namespace

void TestPosKill::killedAtTheTill()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    const QString library = Db::shared().target().file;
    // Plenty of stock, each with its opening journal row; the member with money on the card.
    QVERIFY(TestDb::exec("update kc set sl=sl+100000"));
    QVERIFY(TestDb::exec("update tempxsph set sl=sl+100000 where bz='cj'"));
    QVERIFY(TestDb::exec("insert into kc(spid, ck, sl, cbj, xssl) values ('0301001', 1, 100000, 80, 0)"));
    QVERIFY(TestDb::exec("insert into tempxsph(bz, djh, kdrq, spid, sl, dj, zje, ck)"
                         " values ('cj', 'qcjz', '2025-01-01', '0301001', 100000, 80, 0, '主仓库')"));
    QVERIFY(TestDb::exec("update spxx set kc=(select sum(sl) from kc where kc.spid=spxx.id)"));
    QVERIFY(TestDb::exec("update hygl set knje=100000, xfje=0"));
    const int journalBefore = count("select count(*) from tempspbd");
    Db::closeAll();

    QString error;
    // A till sale takes a few statements more than a bill: its children live a little longer,
    // and longer again on a busy machine, until at least one sale got through between kills.
    int kills = 0;
    int sales = 0;
    for (int longestLife = 500; sales == 0 && longestLife <= 8000; longestLife *= 2) {
        const int round =
            KillRepeatedly(QStringLiteral("pos_killchild"), library, 3000, &error, longestLife);
        QVERIFY2(round > 0, qPrintable(error));
        kills += round;
        QVERIFY(Db::shared().open(Db::Target::library(library)));
        sales = count("select count(*) from lsxsd where kh<>0");
        Db::closeAll();
    }

    QVERIFY(Db::shared().open(Db::Target::library(library)));
    QCOMPARE(TestDb::scalar("pragma integrity_check").toString(), QStringLiteral("ok"));
    qInfo("%d kills, %d sales booked, %d held", kills, sales,
          count("select count(*) from lsxsd where kh=0"));
    QVERIFY(sales > 0);

    // A sale is whole or absent: its journal rows and copies, one per goods item, and its cash
    // row; a held bill or a bill on the till has none of them.
    const QString perBill = QStringLiteral(
        "select count(*) from lsxsd h where (h.kh<>0) <> ((select count(*) from %1 x"
        " where x.%2=h.id%3) = (select count(*) from lsxssp l where l.xsid=h.id))");
    QCOMPARE(count(perBill.arg("tempxsph", "djh", " and x.bz='xs'")), 0);
    QCOMPARE(count(perBill.arg("shsp", "djh", "")), 0);
    QCOMPARE(count("select count(*) from lsxsd h where (h.kh<>0 and h.sfje>0)"
                   " <> exists (select 1 from xjyh x where x.did=h.id)"),
             0);
    for (const char *table : {"tempxsph", "shsp"})
        QCOMPARE(count(QStringLiteral("select count(*) from %1 x where x.djh like 'XS%'"
                                      " and not exists (select 1 from lsxsd h where h.id=x.djh"
                                      " and h.kh<>0)").arg(table)),
                 0);
    // A return is whole or absent too, and never takes back more than its sale sold.
    const int returns = count("select count(*) from xsthd");
    qInfo("%d returns booked", returns);
    QCOMPARE(count("select count(*) from xsthd h where (select count(*) from tempxsph x"
                   " where x.djh=h.id and x.bz='xt') <> (select count(*) from xsthsp l"
                   " where l.xsid=h.id) or not exists (select 1 from xsthsp l where l.xsid=h.id)"
                   " or (h.sfje<0) <> exists (select 1 from xjyh x where x.did=h.id)"),
             0);
    for (const char *table : {"xsthsp where xsid", "tempxsph where bz='xt' and djh"})
        QCOMPARE(count(QStringLiteral("select count(*) from %1 not in (select id from xsthd)")
                           .arg(table)),
                 0);
    QCOMPARE(count("select count(*) from (select h.yxsid, l.spid, sum(l.sl) n from xsthd h"
                   " join xsthsp l on l.xsid=h.id group by h.yxsid, l.spid) r"
                   " where r.n > (select sum(s.sl) from lsxssp s where s.xsid=r.yxsid"
                   " and s.spid=r.spid)"),
             0);
    QCOMPARE(count("select count(*) from tempspbd") - journalBefore,
             count("select count(*) from tempxsph where bz in ('xs', 'xt')"));
    // Every till line has its scratch row, and the other way round.
    QCOMPARE(count("select count(*) from lsxssp l where not exists"
                   " (select 1 from tempkc t where t.tid=l.tid and t.xsid=l.xsid)"),
             0);
    QCOMPARE(count("select count(*) from tempkc t where not exists"
                   " (select 1 from lsxssp l where t.tid=l.tid and t.xsid=l.xsid)"),
             0);

    // Stock is its start plus the journal's movements; totals are the sums of the rows.
    const auto journal = numbers(QStringLiteral(
        "select j.spid || '/' || c.id, sum(case when j.bz='cj' then j.sl else -j.sl end)"
        " from tempxsph j join ckxx c on c.ckmc=j.ck"
        " where j.bz in ('cj', 'xs', 'xt') group by j.spid, c.id"));
    QCOMPARE(numbers(QStringLiteral("select spid || '/' || ck, sl from kc")), journal);
    QCOMPARE(numbers(QStringLiteral("select id, coalesce(kc, 0) from spxx")),
             numbers(QStringLiteral("select g.id, coalesce(sum(k.sl), 0) from spxx g"
                                    " left join kc k on k.spid=g.id group by g.id")));

    // The member's card follows from its top-ups and booked sales, his spending from the sales.
    qInfo("%d top-ups", count("select count(*) from hyxf"));
    // Returns put what went onto the card back and take the refund off his spending.
    QCOMPARE(money("select knje from hygl"),
             Currency(100000) + money("select coalesce(sum(je), 0) from hyxf")
                 - money("select coalesce(sum(czk), 0) from lsxsd where kh=10000")
                 + money("select coalesce(sum(czk), 0) from xsthd where kh=10000"));
    QCOMPARE(count("select count(*) from hyxf where je - yhje <> 45"), 0);
    QCOMPARE(money("select xfje from hygl"),
             money("select coalesce(sum(yfje), 0) from lsxsd where kh=10000")
                 + money("select coalesce(sum(yfje), 0) from xsthd where kh=10000"));
}

QTEST_GUILESS_MAIN(TestPosKill)
#include "tst_poskill.moc"
