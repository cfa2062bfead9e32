// A program killed while its grid window empties a table ("清空记录") leaves the table as it
// was or empty, never half-emptied: a child fills a table without a key and empties it through
// the window in a loop, and is killed (SIGKILL) at random moments.

#include "core/SystemTables.h"
#include "platform/db/Connection.h"
#include "support/KillRun.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QTest>

class TestGridKill : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedWhileEmptying_data();
    void killedWhileEmptying();
};

void TestGridKill::killedWhileEmptying_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

void TestGridKill::killedWhileEmptying()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_FRESH(env, kind);
    CreateSystemTables();
    const SqlDialect &d = Db::dialect();
    QVERIFY(TestDb::exec(QStringLiteral("create table nk (grp ") + d.textType(10)
                         + QStringLiteral(", n integer, dj ") + d.moneyType() + u')'));
    QVERIFY(TestDb::exec(QStringLiteral("create table passes (n integer)")));
    QVERIFY(TestDb::exec(QStringLiteral("insert into passes values (0)")));
    const QString title = QStringLiteral("清空测试");
    const int app = UserFixture::addApp(title, false, QStringLiteral("1"));
    QVERIFY(app > 0);
    const Db::Target target = Db::shared().target();
    const QString where = ChildDatabaseArgument(target);
    const int rows = 1500;
    qputenv("TIQ_KILL_APP", (title + u'|' + QString::number(app) + u'|'
                             + QString::number(rows)).toUtf8());
    Db::closeAll();

    // Each child is killed only once it reported a fill or an emptied table, at a random point
    // of its next one; the kills go on until some child emptied the table whole. A child that
    // finds the table neither full nor empty stops by itself, which fails the run.
    QString error;
    KillPlan plan;
    plan.kills = 8;
    plan.enough = [](const KillReports &r) { return r.value(QStringLiteral("pass")) > 0; };
    KillReports reported;
    const int kills = KillRepeatedly(QStringLiteral("grid_deleteall_killchild"), where, plan,
                                     &error, &reported);
    QVERIFY2(kills > 0, qPrintable(error));
    QVERIFY(Db::shared().open(target));
    if (kind == QLatin1String("sqlite"))
        QCOMPARE(TestDb::scalar("pragma integrity_check").toString(), QStringLiteral("ok"));
    const int left = TestDb::scalar(QStringLiteral("select count(*) from nk")).toInt();
    QVERIFY2(left == 0 || left == rows, qPrintable(QString::number(left)));
    const int passes = TestDb::scalar(QStringLiteral("select n from passes")).toInt();
    qInfo("%d kills, %d tables emptied whole", kills, passes);
    // A pass is reported once committed; a kill may fall between the two.
    QVERIFY(passes >= reported.value(QStringLiteral("pass")));
    QVERIFY(passes > 0);
}

QTEST_MAIN(TestGridKill)
#include "tst_gridkill.moc"
