#include "support/TestDb.h"

#include "support/TestSupport.h"

#include <QAtomicInt>
#include <QDebug>
#include <QCoreApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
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

} // namespace

QString createPostgresDatabase(QString *error)
{
    const QString name = QStringLiteral("t_")
        + QUuid::createUuid().toString(QUuid::Id128).left(16);
    const QString admin = QStringLiteral("TestDb-admin");
    bool ok = false;
    {
        const Db::Target t = postgresTarget();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), admin);
        db.setHostName(t.host);
        db.setPort(t.port);
        db.setDatabaseName(t.database);
        db.setUserName(t.user);
        db.setPassword(t.password);
        if (!db.open()) {
            *error = db.lastError().text();
        } else {
            QSqlQuery q(db);
            dropIdleDatabases(q);
            // FILE_COPY: the default copy writes the whole template through the WAL, and a few
            // hundred fresh databases in one test run then take gigabytes of disk.
            ok = q.exec(QStringLiteral("CREATE DATABASE ") + name
                        + QStringLiteral(" STRATEGY = FILE_COPY"));
            if (!ok)
                *error = q.lastError().text();
            else
                createdDatabases().append(name);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(admin);
    return ok ? name : QString();
}

QString openFreshPostgres(Db::Connection &connection)
{
    if (!hasPostgres())
        return QStringLiteral("SKIP:") + noPostgresReason();
    QString error;
    const QString name = createPostgresDatabase(&error);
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
