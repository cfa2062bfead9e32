#include "support/TestDb.h"

#include "support/TestSupport.h"

#include <QAtomicInt>
#include <QDebug>
#include <QCoreApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QUuid>

namespace TestDb {

QString libraryPath(const TestEnv &env, const QString &name)
{
    return env.home() + name;
}

QString openFreshLibrary(const TestEnv &env, Db::Connection &connection, const QString &name)
{
    const QString file = libraryPath(env, name);
    QFile::remove(file);
    QString error;
    if (!connection.open(Db::Target::library(file, true), &error))
        return error;
    return QString();
}

bool hasPostgres()
{
    return !qEnvironmentVariableIsEmpty("TIQ_PG_HOST");
}

QString noPostgresReason()
{
    return QStringLiteral("no PostgreSQL server: TIQ_PG_HOST is not set "
                          "(scripts/test starts one when run as root)");
}

Db::Target postgresTarget(const QString &database)
{
    return Db::Target::postgres(
        qEnvironmentVariable("TIQ_PG_HOST"), qEnvironmentVariable("TIQ_PG_PORT").toInt(),
        database.isEmpty() ? qEnvironmentVariable("TIQ_PG_DATABASE", QStringLiteral("tiq"))
                           : database,
        qEnvironmentVariable("TIQ_PG_USER", QStringLiteral("tiq")),
        qEnvironmentVariable("TIQ_PG_PASSWORD"));
}

namespace {

QStringList &createdDatabases()
{
    static QStringList names;
    return names;
}

// Templates live as long as the test process: a long-lived developer cluster must not collect
// them, so they go when the application ends.
QStringList &templateDatabases()
{
    static QStringList names;
    return names;
}

const QString AdminName = QStringLiteral("TestDb-admin");

// A test is done with its fresh database once nothing is connected to it any more (the shared
// connection moves on to the next one). Dropping those keeps the cluster small while a whole
// suite runs in parallel; the last one goes with the cluster.
void dropIdleDatabases(QSqlQuery &q)
{
    QStringList &names = createdDatabases();
    if (names.isEmpty())
        return;
    QStringList busy;
    if (!q.exec(QStringLiteral("select distinct datname from pg_stat_activity"
                               " where datname is not null")))
        return;
    while (q.next())
        busy.append(q.value(0).toString());
    for (auto it = names.begin(); it != names.end();) {
        if (!busy.contains(*it) && q.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + *it))
            it = names.erase(it);
        else
            ++it;
    }
}

// Only the application's own thread keeps the server connection and the templates between
// calls: Qt's connections belong to the thread that made them, and the templates are dropped
// when the application ends.
bool keepsAdminConnection()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void closeAdminConnection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(AdminName, false);
        if (db.isOpen()) {
            QSqlQuery q(db);
            for (const QString &name : std::as_const(templateDatabases()))
                q.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + name);
            dropIdleDatabases(q);
        }
        templateDatabases().clear();
        db.close();
    }
    QSqlDatabase::removeDatabase(AdminName);
}

// A Qt connection to the environment's database on the test server, not yet open.
QSqlDatabase addServerConnection(const QString &connectionName)
{
    const Db::Target t = postgresTarget();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(t.host);
    db.setPort(t.port);
    db.setDatabaseName(t.database);
    db.setUserName(t.user);
    db.setPassword(t.password);
    return db;
}

// The connection that creates and drops the test databases: one per test process, since a
// suite creates hundreds of databases.
QSqlDatabase adminConnection(QString *error)
{
    QSqlDatabase db = QSqlDatabase::database(AdminName, false);
    if (db.isOpen())
        return db;
    if (!db.isValid()) {
        db = addServerConnection(AdminName);
        qAddPostRoutine(closeAdminConnection);
    }
    if (!db.open())
        *error = db.lastError().text();
    return db;
}

QString createDatabase(QSqlDatabase db, const QString &name, const QString &templateName,
                       QString *error)
{
    QSqlQuery q(db);
    dropIdleDatabases(q);
    // FILE_COPY: the default copy writes the whole template through the WAL, and a few
    // hundred fresh databases in one test run then take gigabytes of disk.
    QString sql = QStringLiteral("CREATE DATABASE ") + name;
    if (!templateName.isEmpty())
        sql += QStringLiteral(" TEMPLATE ") + templateName;
    if (!q.exec(sql + QStringLiteral(" STRATEGY = FILE_COPY"))) {
        *error = q.lastError().text();
        return QString();
    }
    createdDatabases().append(name);
    return name;
}

QString newName(const QString &prefix)
{
    return prefix + QUuid::createUuid().toString(QUuid::Id128).left(16);
}

} // namespace

QString createPostgresDatabase(QString *error, const QString &templateName)
{
    const QString name = newName(QStringLiteral("t_"));
    if (keepsAdminConnection()) {
        QSqlDatabase db = adminConnection(error);
        return db.isOpen() ? createDatabase(db, name, templateName, error) : QString();
    }
    QString created;
    {
        QSqlDatabase db = addServerConnection(QStringLiteral("TestDb-thread"));
        if (!db.open())
            *error = db.lastError().text();
        else
            created = createDatabase(db, name, templateName, error);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("TestDb-thread"));
    return created;
}

bool canKeepTemplates()
{
    return keepsAdminConnection();
}

bool keepAsTemplate(const QString &name)
{
    if (!keepsAdminConnection() || !createdDatabases().removeOne(name))
        return false;
    templateDatabases().append(name);
    return true;
}

namespace {

// A fresh database for a test is a copy of one the connection has already set up (citext and
// the Jet functions): creating citext is much of what a fresh database costs the server. The
// set-up itself stays under test on this one and on every bare database a test asks for
// (createPostgresDatabase).
QString baseTemplate(QString *error)
{
    static QString name;
    if (!name.isEmpty() || !keepsAdminConnection())
        return name;
    const QString database = createPostgresDatabase(error);
    if (database.isEmpty())
        return QString();
    Db::Connection builder(QStringLiteral("TestDb-template"));
    if (!builder.open(postgresTarget(database), error))
        return QString();
    *error = builder.setupWarning();
    builder.close();
    if (error->isEmpty() && keepAsTemplate(database))
        name = database;
    return name;
}

} // namespace

QString openFreshPostgres(Db::Connection &connection, const QString &templateName)
{
    if (!hasPostgres())
        return QStringLiteral("SKIP:") + noPostgresReason();
    QString error;
    const QString base = templateName.isEmpty() ? baseTemplate(&error) : templateName;
    if (!error.isEmpty())
        return error;
    const QString name = createPostgresDatabase(&error, base);
    if (name.isEmpty())
        return error;
    if (!connection.open(postgresTarget(name), &error))
        return error;
    if (!connection.setupWarning().isEmpty())
        return connection.setupWarning();
    return QString();
}

QString openFresh(const TestEnv &env, const QString &kind, Db::Connection &connection)
{
    if (kind == QLatin1String("postgres"))
        return openFreshPostgres(connection);
    return openFreshLibrary(env, connection);
}

bool exec(const QString &sql, const QVariantList &values)
{
    QSqlQuery q(Db::sharedDb());
    bool ok;
    if (values.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        ok = ok && q.exec();
    }
    if (!ok)
        qWarning() << sql << q.lastError().text();
    return ok;
}

QVariant scalar(const QString &sql, const QVariantList &values)
{
    QSqlQuery q(Db::sharedDb());
    if (!q.prepare(sql))
        return QVariant();
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec() || !q.next())
        return QVariant();
    return q.value(0);
}

QString snapshot(const QStringList &queries)
{
    QString s;
    for (const QString &sql : queries) {
        QSqlQuery q(Db::sharedDb());
        if (!q.exec(sql))
            return QStringLiteral("failed: ") + sql;
        while (q.next()) {
            for (int i = 0; i < q.record().count(); ++i) {
                const QVariant v = q.value(i);
                s += v.isNull() ? QStringLiteral("null") : v.toString();
                s += QLatin1Char('|');
            }
            s += QLatin1Char('\n');
        }
        s += QStringLiteral("--\n");
    }
    return s;
}

bool injectFailure(const QString &kind, const QString &table, bool atCommit)
{
    if (kind == QLatin1String("postgres")) {
        return exec(QStringLiteral("create or replace function tiq_fail() returns trigger"
                                   " language plpgsql as $$ begin raise exception '注入的故障';"
                                   " end $$"))
               && exec(QStringLiteral("create constraint trigger tiq_fail_%1 after insert or"
                                      " update on %1 %2 for each row execute function"
                                      " tiq_fail()")
                           .arg(table, atCommit ? QStringLiteral("deferrable initially deferred")
                                                : QString()));
    }
    if (!atCommit) {
        bool ok = true;
        for (const char *event : {"insert", "update"})
            ok = ok && exec(QStringLiteral("create trigger tiq_fail_%1_%2 before %1 on %2 begin"
                                           " select raise(abort, '注入的故障'); end")
                                .arg(QLatin1String(event), table));
        return ok;
    }
    // A deferred foreign key is only checked when the transaction commits.
    bool ok = exec(QStringLiteral("PRAGMA foreign_keys = ON"))
              && exec(QStringLiteral("create table if not exists tiq_parent"
                                     " (id integer primary key)"))
              && exec(QStringLiteral("create table if not exists tiq_child (pid integer"
                                     " references tiq_parent(id) deferrable initially deferred)"));
    for (const char *event : {"insert", "update"})
        ok = ok && exec(QStringLiteral("create trigger tiq_fail_%1_%2 after %1 on %2 begin"
                                       " insert into tiq_child values (999); end")
                            .arg(QLatin1String(event), table));
    return ok;
}

} // namespace TestDb
