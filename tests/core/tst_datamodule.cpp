#include "core/DataModule.h"
#include "core/SystemTables.h"
#include "platform/db/DataSet.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <sqlite3.h>

// The plain-database test and the list of user tables, on both kinds.
class TestDataModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tableMissing_data() { kinds(); }
    void tableMissing();
    void lockedLibraryIsAnErrorNotMissing();
    void userTableNames_data() { kinds(); }
    void userTableNames();
    void dataModuleNamesTheConnections();
    void connectionsCloseCleanlyWithSetsAlive();

private:
    static void kinds()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("sqlite") << QStringLiteral("sqlite");
        QTest::newRow("postgres") << QStringLiteral("postgres");
    }
    static void run(const QString &sql)
    {
        QSqlQuery q(Db::sharedDb());
        if (!q.exec(sql))
            QTest::qFail(qPrintable(sql + ": " + q.lastError().text()), __FILE__, __LINE__);
    }
};

void TestDataModule::tableMissing()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_FRESH(env, kind);
    QVERIFY(TableMissing());
    CreateSystemTables(Db::shared());
    QVERIFY(!TableMissing());
}

void TestDataModule::lockedLibraryIsAnErrorNotMissing()
{
    TestEnv env;
    // A file in rollback-journal mode, read here while another program writes to it.
    const QString file = TestDb::libraryPath(env, QStringLiteral("locked.db"));
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open(qPrintable(file), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "create table t (n integer)", nullptr, nullptr, nullptr),
             SQLITE_OK);
    Db::Target target = Db::Target::library(file);
    target.readOnly = true;
    QString error;
    QVERIFY2(Db::shared().open(target, &error), qPrintable(error));
    run("PRAGMA busy_timeout = 50");
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE; insert into t values (1);", nullptr, nullptr,
                          nullptr),
             SQLITE_OK);
    bool raised = false;
    try {
        TableMissing();
    } catch (const Db::Error &e) {
        raised = true;
        // In Chinese alone: the engine's text goes to the log.
        QVERIFY2(e.message().contains(QStringLiteral("：数据库正忙")), qPrintable(e.message()));
        QVERIFY2(!e.message().contains(QLatin1String("database is locked")),
                 qPrintable(e.message()));
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QVERIFY(raised);
    QVERIFY(TableMissing());   // free again: a file without system tables is a plain database
}

void TestDataModule::userTableNames()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_FRESH(env, kind);
    CreateSystemTables(Db::shared());
    const SqlDialect &d = Db::dialect();
    run("create table SFZ (dm integer)");
    run("create table usys_Orderlist (n integer)");
    // an identity column makes SQLite keep its own sqlite_sequence table
    run("create table spxx (id " + d.identityColumn() + ", spmc " + d.textType(40) + ")");
    run("insert into spxx (spmc) values ('礼品')");
    run("create table Kc (n integer)");

    QStringList list{QStringLiteral("kept")};
    GetUserTableNames(list);
    for (QString &name : list)
        name = name.toLower();
    list.sort();
    QCOMPARE(list, QStringList({"kc", "kept", "spxx"}));
}

void TestDataModule::dataModuleNamesTheConnections()
{
    TestEnv env;
    TDModule module;
    QCOMPARE(DModule, &module);
    QCOMPARE(&module.ADOConnection, &Db::shared());
    QCOMPARE(module.ADOConnection.name(), QStringLiteral("ADOConnection"));
    QCOMPARE(module.ADOConnection1.name(), QStringLiteral("ADOConnection1"));
    QCOMPARE(module.AccessConnection.name(), QStringLiteral("AccessConnection"));
    QVERIFY(!module.ADOConnection1.isOpen());
}

// The program ends (or changes library) while windows still hold their record sets: the
// connections close without "connection 'ADOConnection' is still in use", and a set left over
// refuses to write to whatever the connection opens next.
void TestDataModule::connectionsCloseCleanlyWithSetsAlive()
{
    TestEnv env;
    QTest::failOnWarning(QRegularExpression(QStringLiteral("still in use")));
    DataSet kept;
    {
        TDModule module;
        QVERIFY(TestDb::openFreshLibrary(env).isEmpty());
        run("create table t (n integer)");
        run("insert into t values (1)");
        kept.setDatabase(Db::shared());
        kept.setSql(QStringLiteral("select * from t"));
        kept.open();
        QCOMPARE(kept.recordCount(), 1);
    }
    QVERIFY(!Db::shared().isOpen());
    QVERIFY(TestDb::openFreshLibrary(env, Db::shared(), QStringLiteral("next.tiq")).isEmpty());
    run("create table t (n integer)");
    bool refused = false;
    try {
        kept.edit();
    } catch (const DataSetError &e) {
        refused = e.message().contains(QStringLiteral("数据库连接已改变"));
    }
    QVERIFY(refused);
    Db::closeAll();
}

QTEST_GUILESS_MAIN(TestDataModule)
#include "tst_datamodule.moc"
