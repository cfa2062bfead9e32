#include "platform/db/Connection.h"
#include "platform/text/Currency.h"
#include "support/KillRun.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTest>

#include <memory>

// A till killed while it adds lines, holds, recalls and changes bills, tops a card up, books a
// sale or a return leaves no half of anything: a child does all of it at random through the
// till's routines and is killed (SIGKILL) at random moments; the shop is then checked as a
// whole, on a library and on the server. Three such tills racing on one server shop, beside
// two users taking stock of the same warehouse at once, leave it whole as well.
class TestPosKill : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedAtTheTill_data();
    void killedAtTheTill();
    void threeTillsRacing();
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

namespace {

// Plenty of stock, each with its opening journal row; the member with money on the card.
bool stockUp()
{
    for (const char *sql :
         {"update kc set sl=sl+100000", "update tempxsph set sl=sl+100000 where bz='cj'",
          "insert into kc(spid, ck, sl, cbj, xssl) values ('0301001', 1, 100000, 80, 0)",
          "insert into tempxsph(bz, djh, kdrq, spid, sl, dj, zje, ck)"
          " values ('cj', 'qcjz', '2025-01-01', '0301001', 100000, 80, 0, '主仓库')",
          "update spxx set kc=(select sum(sl) from kc where kc.spid=spxx.id)",
          "update hygl set knje=100000, xfje=0"})
        if (!TestDb::exec(QString::fromUtf8(sql)))
            return false;
    return true;
}

// What the children are handed: the library file, or the server's database.
QString childTarget(const Db::Target &t)
{
    return t.kind == Db::Kind::PostgreSql ? QStringLiteral("postgres:") + t.database : t.file;
}

// The customers' balances as the bills leave them: what they were, less what each till return
// did not refund (a till sale is paid in full and leaves nothing owing).
QMap<QString, qint64> balancesFromBills(const QMap<QString, qint64> &before);
const QString BalanceSql = QStringLiteral("select id, coalesce(lwje, 0) from khxx");

void checkWhole(int journalBefore, Currency cardStart, const QMap<QString, qint64> &before);

} // namespace

void TestPosKill::killedAtTheTill_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

void TestPosKill::killedAtTheTill()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    const Db::Target target = Db::shared().target();
    QVERIFY(stockUp());
    const int journalBefore = count("select count(*) from tempspbd");
    const auto balancesBefore = numbers(BalanceSql);
    Db::closeAll();

    // Each child is killed only once it reported work done, at a random point of its next
    // piece; the kills go on until sales and returns got through between them.
    QString error;
    KillPlan plan;
    plan.kills = 12;
    plan.enough = [](const KillReports &r) {
        return ReportedEach(r, {QStringLiteral("sale"), QStringLiteral("return")});
    };
    KillReports reported;
    const int kills = KillRepeatedly(QStringLiteral("pos_killchild"), childTarget(target), plan,
                                     &error, &reported);
    QVERIFY2(kills > 0, qPrintable(error));

    QVERIFY(Db::shared().open(target));
    const int sales = count("select count(*) from lsxsd where kh<>0");
    if (kind == QLatin1String("sqlite"))
        QCOMPARE(TestDb::scalar("pragma integrity_check").toString(), QStringLiteral("ok"));
    qInfo("%d kills, %d sales booked, %d held", kills, sales,
          count("select count(*) from lsxsd where kh=0"));
    // A sale is reported once booked; a kill may fall between the two.
    QVERIFY(sales >= reported.value(QStringLiteral("sale")));
    QVERIFY(sales > 0);
    checkWhole(journalBefore, Currency(100000), balancesBefore);
}

// Three tills on one server shop, each doing all a till does at random, two of them often on
// the same held bill or the same member card, and two users taking stock of the till's
// warehouse, often shown one number; once each has got a good deal of work through, each is
// stopped where it is.
void TestPosKill::threeTillsRacing()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("postgres"));
    const Db::Target target = Db::shared().target();
    QVERIFY(stockUp());
    // A small card, so that the tills often want more from it than it holds.
    QVERIFY(TestDb::exec("update hygl set knje=200"));
    const int journalBefore = count("select count(*) from tempspbd");
    const auto balancesBefore = numbers(BalanceSql);
    const QString child =
        QCoreApplication::applicationDirPath() + QStringLiteral("/pos_killchild");
    const quint32 seed = qEnvironmentVariableIsSet("TIQ_KILL_SEED")
                             ? quint32(qEnvironmentVariableIntValue("TIQ_KILL_SEED"))
                             : QRandomGenerator::global()->generate();
    qInfo("race seed: %u (TIQ_KILL_SEED repeats it)", seed);
    // Three tills, then the two stock users.
    std::unique_ptr<QProcess> tills[5];
    for (int i = 0; i < 5; ++i) {
        tills[i] = std::make_unique<QProcess>();
        tills[i]->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{childTarget(target), QString::number(seed + quint32(i)),
                         QStringLiteral("race")};
        if (i >= 3)
            args << QStringLiteral("stocktake") << QString::number(i - 3);
        tills[i]->start(child, args);
        QVERIFY2(tills[i]->waitForStarted(), qPrintable(tills[i]->errorString()));
    }
    // However long a busy machine takes for it; one that stops by itself or falls silent for
    // two minutes fails the test.
    const int tillWork = 100;
    const int stocktakes = 15;
    KillReports done[5];
    QElapsedTimer silent[5];
    for (QElapsedTimer &t : silent)
        t.start();
    const auto busyEnough = [&] {
        if (done[0].value(QStringLiteral("sale")) + done[1].value(QStringLiteral("sale"))
                + done[2].value(QStringLiteral("sale"))
            == 0)
            return false;
        for (int i = 0; i < 5; ++i) {
            int work = 0;
            for (const int n : std::as_const(done[i]))
                work += n;
            if (work < (i < 3 ? tillWork : stocktakes))
                return false;
        }
        return true;
    };
    while (!busyEnough()) {
        QTest::qWait(100);
        for (int i = 0; i < 5; ++i) {
            QVERIFY2(tills[i]->state() == QProcess::Running,
                     qPrintable(QStringLiteral("a till stopped on its own: %1")
                                    .arg(tills[i]->exitCode())));
            if (TakeReports(*tills[i], &done[i]) > 0)
                silent[i].restart();
            QVERIFY2(silent[i].elapsed() < 120000,
                     qPrintable(QStringLiteral("child %1 reported no work done in two minutes")
                                    .arg(i)));
        }
    }
    for (int i = 0; i < 3; ++i)
        qInfo("till %d: %d sales, %d returns, %d held, %d top-ups", i,
              done[i].value(QStringLiteral("sale")), done[i].value(QStringLiteral("return")),
              done[i].value(QStringLiteral("hold")), done[i].value(QStringLiteral("top-up")));
    for (const auto &t : tills) {
        t->kill();
        t->waitForFinished();
    }
    QVERIFY(Db::shared().open(target));
    qInfo("%d sales booked, %d held, %d returns, %d top-ups",
          count("select count(*) from lsxsd where kh<>0"),
          count("select count(*) from lsxsd where kh=0"), count("select count(*) from xsthd"),
          count("select count(*) from hyxf"));
    QVERIFY(count("select count(*) from lsxsd where kh<>0") > 0);
    checkWhole(journalBefore, Currency(200), balancesBefore);
    // Both stock users got stock-takes through; each holds its own user's counts only, and
    // none that booked its differences went back to pending.
    qInfo("%d stock-takes applied", count("select count(*) from kcpdnew where state=1"));
    for (const char *user : {"张三", "李四"})
        QVERIFY(count(QStringLiteral("select count(*) from kcpdnew where state=1 and jbr='%1'")
                          .arg(QString::fromUtf8(user)))
                > 0);
    QCOMPARE(ForeignStocktakeLines(), 0);
    const QString differenceBills = QStringLiteral(
        "(exists (select 1 from bsd h where h.bz='盘点库存报损,盘点单:' || p.id) or exists"
        " (select 1 from byd h where h.bz='盘点库存报溢,盘点单:' || p.id))");
    QCOMPARE(count("select count(*) from kcpdnew p where p.state<>1 and " + differenceBills), 0);
    // No card went below nothing, and no money was stored with a fraction of a fen.
    QCOMPARE(count("select count(*) from hygl where knje<0"), 0);
    for (const char *column : {"lsxsd.yfje", "lsxsd.czk", "lsxsd.lr", "tempxsph.zje",
                               "shsp.zje", "xjyh.je", "hygl.knje", "lsxssp.zhje"}) {
        const QStringList tc = QString::fromLatin1(column).split(QLatin1Char('.'));
        QCOMPARE(count(QStringLiteral("select count(*) from %1 where %2*100<>round(%2*100)")
                           .arg(tc.at(0), tc.at(1))),
                 0);
    }
}

namespace {

QMap<QString, qint64> balancesFromBills(const QMap<QString, qint64> &before)
{
    QMap<QString, qint64> r = before;
    const auto unrefunded =
        numbers(QStringLiteral("select kh, sum(yhje) from xsthd group by kh"));
    // A member is the customer of his sales but has no customer row to owe from.
    for (auto it = unrefunded.begin(); it != unrefunded.end(); ++it)
        if (r.contains(it.key()))
            r[it.key()] -= it.value();
    return r;
}

void checkWhole(int journalBefore, Currency cardStart, const QMap<QString, qint64> &before)
{
    QCOMPARE(numbers(BalanceSql), balancesFromBills(before));
    // No number is shared: a bill has one line per goods item, so two tills never wrote lines
    // of the same goods under one number.
    QCOMPARE(count("select count(*) from (select xsid, spid from lsxssp group by xsid, spid"
                   " having count(*)>1) d"),
             0);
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
    // Each booked sale's lines are what its journal, its copies and its amount were written
    // from: nothing changed them afterwards.
    for (const char *table : {"tempxsph", "shsp"})
        QCOMPARE(count(QStringLiteral(
                           "select count(*) from lsxssp l join lsxsd h on h.id=l.xsid"
                           " where h.kh<>0 and not exists (select 1 from %1 x where x.djh=l.xsid"
                           " and x.spid=l.spid and x.sl=l.sl and abs(x.zje-l.zhje)<0.005%2)")
                           .arg(table, QString::fromLatin1(
                                           table == QByteArray("tempxsph") ? " and x.bz='xs'"
                                                                           : ""))),
                 0);
    QCOMPARE(count("select count(*) from lsxsd h where h.kh<>0 and abs(h.yfje -"
                   " (select coalesce(sum(l.zhje),0) from lsxssp l where l.xsid=h.id))>=0.005"),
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

    // Stock is its start plus the journal's movements (a stock-take's differences booked as
    // loss and overflow bills); totals are the sums of the rows.
    const auto journal = numbers(QStringLiteral(
        "select j.spid || '/' || c.id, sum(case when j.bz in ('cj', 'by') then j.sl else -j.sl"
        " end) from tempxsph j join ckxx c on c.ckmc=j.ck"
        " where j.bz in ('cj', 'xs', 'xt', 'bs', 'by') group by j.spid, c.id"));
    QCOMPARE(numbers(QStringLiteral("select spid || '/' || ck, sl from kc")), journal);
    QCOMPARE(numbers(QStringLiteral("select id, coalesce(kc, 0) from spxx")),
             numbers(QStringLiteral("select g.id, coalesce(sum(k.sl), 0) from spxx g"
                                    " left join kc k on k.spid=g.id group by g.id")));

    // The member's card follows from its top-ups and booked sales, his spending from the sales.
    qInfo("%d top-ups", count("select count(*) from hyxf"));
    // Returns put what went onto the card back and take the refund off his spending.
    QCOMPARE(money("select knje from hygl"),
             cardStart + money("select coalesce(sum(je), 0) from hyxf")
                 - money("select coalesce(sum(czk), 0) from lsxsd where kh=10000")
                 + money("select coalesce(sum(czk), 0) from xsthd where kh=10000"));
    QCOMPARE(count("select count(*) from hyxf where je - yhje <> 45"), 0);
    QCOMPARE(money("select xfje from hygl"),
             money("select coalesce(sum(yfje), 0) from lsxsd where kh=10000")
                 + money("select coalesce(sum(yfje), 0) from xsthd where kh=10000"));
}

} // namespace

QTEST_GUILESS_MAIN(TestPosKill)
#include "tst_poskill.moc"
