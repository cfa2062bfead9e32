// Three users add records at once to a table whose number has the default "序号" and whose
// other numbers, one text and one number column, are flagged automatic (自动增加), each in his
// own program and connection, without a pause between saves: every number is stored, no two
// records share one, and they run on from the largest before the users began without a gap,
// past 9 and past 99, on a library and on the server.

#include "core/SystemTables.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "support/KillRun.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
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
    QTest::addColumn<int>("largest");   // of every number before the users begin, 0 for none
    for (const char *kind : {"sqlite", "postgres"}) {
        for (const int largest : {0, 8, 98})
            QTest::newRow(qPrintable(QStringLiteral("%1 from %2").arg(kind).arg(largest)))
                << QString::fromLatin1(kind) << largest;
    }
}

void TestSerialRace::threeUsersSaveAtOnce()
{
    QFETCH(QString, kind);
    QFETCH(int, largest);
    TestEnv env;
    TIQ_OPEN_FRESH(env, kind);
    CreateSystemTables();
    const SqlDialect &d = Db::dialect();
    QVERIFY(TestDb::exec(QStringLiteral("create table recs (id ") + d.identityColumn()
                         + QStringLiteral(", bh ") + d.textType(20) + QStringLiteral(", zh ")
                         + d.textType(20) + QStringLiteral(", sz integer, who ")
                         + d.textType(10) + u')'));
    const QString title = QStringLiteral("登记");
    QVERIFY(TestDb::exec(QStringLiteral("insert into usys_dict (TableName, EField, ")
                             + d.quoteName(QStringLiteral("DefaultValue"))
                             + QStringLiteral(") values (?, 'bh', '序号')"),
                         {title}));
    for (const char *automatic : {"zh", "sz"})
        QVERIFY(TestDb::exec(QStringLiteral("insert into usys_dict (TableName, EField, AutoAdd) "
                                            "values (?, ?, 1)"),
                             {title, QString::fromLatin1(automatic)}));
    if (largest > 0) {
        const QString number = QString::number(largest);
        QVERIFY(TestDb::exec(QStringLiteral("insert into recs (bh, zh, sz, who) "
                                            "values (?, ?, ?, 'seed')"),
                             {number, number, largest}));
    }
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
    QCOMPARE(TestDb::scalar(QStringLiteral("select count(*) from recs where who <> 'seed'"))
                 .toInt(),
             3 * records);
    // Each number column holds, in some order, the numbers after the largest, one for each
    // record: none empty, none twice, none skipped, each written as a plain number.
    QStringList expected;
    for (int n = largest + 1; n <= largest + 3 * records; ++n)
        expected << QString::number(n);
    for (const char *number : {"bh", "zh", "sz"}) {
        QSqlQuery rows = Db::run(Db::shared(), QStringLiteral("select %1 from recs where who "
                                                              "<> 'seed'")
                                                   .arg(QLatin1String(number)));
        QStringList stored;
        while (rows.next())
            stored << rows.value(0).toString();
        std::sort(stored.begin(), stored.end(), [](const QString &a, const QString &b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        const auto wrong = std::mismatch(stored.cbegin(), stored.cend(), expected.cbegin());
        if (wrong.first != stored.cend())
            QFAIL(qPrintable(QStringLiteral("%1: \"%2\" where %3 belongs")
                                 .arg(QLatin1String(number), *wrong.first, *wrong.second)));
    }
    // The users did save at once: each one's records are spread among the others'.
    QVERIFY(TestDb::scalar(QStringLiteral("select count(*) from recs a join recs b "
                                          "on b.id = a.id + 1 where a.who <> b.who"))
                .toInt()
            > 2);
}

QTEST_MAIN(TestSerialRace)
#include "tst_serialrace.moc"
