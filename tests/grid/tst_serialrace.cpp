// Three users add records at once to a table whose number has the default "序号" and whose
// other number is flagged automatic (自动增加), each in his own program and connection,
// without a pause between saves: no two stored records share either number, on a library and
// on the server.

#include "core/SystemTables.h"
#include "platform/db/Connection.h"
#include "support/KillRun.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>

class TestSerialRace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void threeUsersSaveAtOnce_data();
    void threeUsersSaveAtOnce();
};

void TestSerialRace::threeUsersSaveAtOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

void TestSerialRace::threeUsersSaveAtOnce()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_FRESH(env, kind);
    CreateSystemTables();
    const SqlDialect &d = Db::dialect();
    QVERIFY(TestDb::exec(QStringLiteral("create table recs (id ") + d.identityColumn()
                         + QStringLiteral(", bh ") + d.textType(20) + QStringLiteral(", zh ")
                         + d.textType(20) + QStringLiteral(", who ") + d.textType(10) + u')'));
    const QString title = QStringLiteral("登记");
    QVERIFY(TestDb::exec(QStringLiteral("insert into usys_dict (TableName, EField, ")
                             + d.quoteName(QStringLiteral("DefaultValue"))
                             + QStringLiteral(") values (?, 'bh', '序号')"),
                         {title}));
    QVERIFY(TestDb::exec(QStringLiteral("insert into usys_dict (TableName, EField, AutoAdd) "
                                        "values (?, 'zh', 1)"),
                         {title}));
    const int app = UserFixture::addApp(title, false, QStringLiteral("1"));
    QVERIFY(app > 0);
    const Db::Target target = Db::shared().target();
    const QString where = ChildDatabaseArgument(target);
    Db::closeAll();

    const int records = 150;
    const QString gate = env.path(QStringLiteral("go"));
    const QString child =
        QCoreApplication::applicationDirPath() + QStringLiteral("/grid_serial_racechild");
    std::unique_ptr<QProcess> users[3];
    for (int i = 0; i < 3; ++i) {
        const QString who = QStringLiteral("u%1").arg(i + 1);
        // Each program its own folder, as on its own machine.
        QVERIFY(QDir().mkpath(env.path(who + QStringLiteral("/ini"))));
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("TIQ2000_HOME"), env.path(who));
        e.insert(QStringLiteral("TIQ_RACE_APP"), title + u'|' + QString::number(app));
        users[i] = std::make_unique<QProcess>();
        users[i]->setProcessEnvironment(e);
        users[i]->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        users[i]->start(child, {where, QString::number(records), gate, who});
        QVERIFY2(users[i]->waitForStarted(), qPrintable(users[i]->errorString()));
    }
    for (auto &u : users) {
        while (!u->canReadLine())
            QVERIFY2(u->waitForReadyRead(120000), "a user's window did not open");
        QCOMPARE(u->readLine().trimmed(), QByteArray("ready"));
    }
    QFile go(gate);
    QVERIFY(go.open(QIODevice::WriteOnly));
    go.close();
    for (auto &u : users) {
        QVERIFY(u->waitForFinished(180000));
        QCOMPARE(u->exitStatus(), QProcess::NormalExit);
        QCOMPARE(u->exitCode(), 0);
    }

    QVERIFY(Db::shared().open(target));
    QCOMPARE(TestDb::scalar(QStringLiteral("select count(*) from recs")).toInt(), 3 * records);
    for (const char *number : {"bh", "zh"}) {
        const int duplicates =
            TestDb::scalar(QStringLiteral("select count(*) - count(distinct %1) from recs")
                               .arg(QLatin1String(number)))
                .toInt();
        QCOMPARE(duplicates, 0);
    }
    QCOMPARE(TestDb::scalar(QStringLiteral("select count(*) from recs where zh is null")).toInt(),
             0);
    // And none was skipped: the numbers run from 1 to the count.
    QCOMPARE(TestDb::scalar(QStringLiteral("select max(cast(bh as integer)) from recs")).toInt(),
             3 * records);
    // The users did save at once: each one's records are spread among the others'.
    QVERIFY(TestDb::scalar(QStringLiteral("select count(*) from recs a join recs b "
                                          "on b.id = a.id + 1 where a.who <> b.who"))
                .toInt()
            > 2);
}

QTEST_MAIN(TestSerialRace)
#include "tst_serialrace.moc"
