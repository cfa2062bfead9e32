#include "platform/db/Connection.h"

#include "platform/db/JetFunctions.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QUrl>
#include <QVariant>

#include <sqlite3.h>

namespace Db {

Target Target::library(const QString &file, bool create)
{
    Target t;
    t.kind = Kind::Library;
    t.file = file;
    t.create = create;
    return t;
}

Target Target::postgres(const QString &host, int port, const QString &database,
                        const QString &user, const QString &password)
{
    Target t;
    t.kind = Kind::PostgreSql;
    t.host = host;
    t.port = port;
    t.database = database;
    t.user = user;
    t.password = password;
    return t;
}

Target Target::odbcSource(const QString &connectionString, Kind kind)
{
    Target t;
    t.kind = kind;
    t.odbc = connectionString;
    return t;
}

QString Target::describe() const
{
    switch (kind) {
    case Kind::Library: return file;
    case Kind::PostgreSql:
        return host + (port > 0 ? QLatin1Char(':') + QString::number(port) : QString())
            + QLatin1Char('/') + database;
    case Kind::Odbc:
    case Kind::Oracle: {
        // never show a password in a message
        QString s = odbc;
        static const QRegularExpression pwd(QStringLiteral("(PWD|Password)=[^;]*"),
                                            QRegularExpression::CaseInsensitiveOption);
        return s.replace(pwd, QStringLiteral("\\1=***"));
    }
    case Kind::None: break;
    }
    return QString();
}

bool isNetworkFileSystem(const QString &fileSystemType)
{
    static const char *const network[] = {"nfs", "cifs", "smb", "fuse", "9p", "afs", "ceph",
                                          "gluster", "lustre", "davfs", "ncp", "sshfs"};
    const QString t = fileSystemType.toLower();
    for (const char *n : network) {
        if (t.startsWith(QLatin1String(n)))
            return true;
    }
    return false;
}

namespace {

void dropQt(const QString &name)
{
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

sqlite3 *handleOf(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(h.constData());
}

bool exec(QSqlDatabase db, const QString &sql, QString *error, QVariant *first = nullptr)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        if (error)
            *error = DbErrorMessage(q.lastError());
        return false;
    }
    if (first)
        *first = q.next() ? q.value(0) : QVariant();
    return true;
}

// The engine's line of a message made by DbErrorMessage.
QString engineText(const QString &message)
{
    return message.section(QLatin1Char('\n'), -1).trimmed();
}

bool setUpLibrary(QSqlDatabase db, const Target &t, QString *error)
{
    sqlite3 *h = handleOf(db);
    if (!h) {
        *error = QStringLiteral("QSQLITE gives no sqlite3 handle");
        return false;
    }
    if (!JetFunctions::registerOn(h, error))
        return false;
    // Jet-style "strings" are rewritten to quoted text before they reach the library, so a
    // double-quoted word is always a name here. Without this, SQLite would take a misspelt
    // column for a text literal and answer quietly with wrong rows.
    sqlite3_db_config(h, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    QVariant mode;
    // The first statement also tells whether the file is a database at all.
    if (!exec(db, QStringLiteral("select count(*) from sqlite_master"), error))
        return false;
    if (!exec(db, QStringLiteral("PRAGMA busy_timeout = %1").arg(t.busyTimeoutMs), error))
        return false;
    // An in-memory library (scratch work, tests) keeps SQLite's memory journal.
    if (!t.readOnly && t.file != QLatin1String(":memory:")) {
        const QString dir = QFileInfo(t.file).absolutePath();
        const bool network = isNetworkFileSystem(
            QString::fromLatin1(QStorageInfo(dir).fileSystemType()));
        const QString wanted = network ? QStringLiteral("delete") : QStringLiteral("wal");
        if (!exec(db, QStringLiteral("PRAGMA journal_mode = ") + wanted, error, &mode))
            return false;
        if (mode.toString().toLower() != wanted) {
            *error = QStringLiteral("journal_mode %1 refused (%2)").arg(wanted, mode.toString());
            return false;
        }
    }
    return exec(db, QStringLiteral("PRAGMA synchronous = FULL"), error);
}

// citext and the Jet functions; what cannot be created (no privilege) becomes a warning,
// since the connection stays usable for everything else.
void setUpPostgres(QSqlDatabase db, QString *warning)
{
    QStringList missing;
    QString err;
    QVariant have;
    exec(db, QStringLiteral("select count(*) from pg_extension where extname = 'citext'"),
         &err, &have);
    if (have.toInt() == 0
        && !exec(db, QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"), &err))
        missing << QStringLiteral("扩展 citext（%1）").arg(engineText(err));

    const QStringList names = JetFunctions::postgresFunctionNames();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select count(distinct p.proname) from pg_proc p "
                             "join pg_namespace n on n.oid = p.pronamespace "
                             "where n.nspname = current_schema() and p.proname = any(?)"));
    q.addBindValue(QString(QStringLiteral("{") + names.join(QLatin1Char(',')) + QLatin1Char('}')));
    bool present = q.exec() && q.next() && q.value(0).toInt() == names.size();
    q.finish();
    // A set made by an older program is made again: its functions may be slower or fewer.
    QVariant version;
    present = present
        && exec(db, QStringLiteral("select jet_functions_version()"), &err, &version)
        && version.toInt() == JetFunctions::postgresFunctionsVersion();
    if (!present) {
        // Several tills may connect at once: one creates, the others wait.
        bool ok = exec(db, QStringLiteral("BEGIN"), &err)
            && exec(db, QStringLiteral("select pg_advisory_xact_lock(74210001)"), &err);
        for (const QString &sql : JetFunctions::postgresStatements()) {
            if (!ok)
                break;
            ok = exec(db, sql, &err);
        }
        if (ok)
            ok = exec(db, QStringLiteral("COMMIT"), &err);
        if (!ok) {
            QString ignored;
            exec(db, QStringLiteral("ROLLBACK"), &ignored);
            missing << QStringLiteral("函数 %1（%2）").arg(names.join(QStringLiteral(", ")),
                                                         engineText(err));
        }
    }
    if (!missing.isEmpty())
        *warning = QStringLiteral("数据库中无法创建：") + missing.join(QStringLiteral("；"));
}

// A library file in WAL mode (its header's read and write versions are 2) without a -wal,
// -shm or -journal beside it: no connection has it open, and it holds the whole database.
bool walFileAlone(const QString &file)
{
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        if (QFileInfo::exists(file + QLatin1String(suffix)))
            return false;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = f.read(20);
    return header.size() == 20 && header.startsWith(QByteArrayLiteral("SQLite format 3\0"))
           && header.at(18) == 2 && header.at(19) == 2;
}

// Opens the target under the given Qt connection name; on failure the name is removed.
// The PostgreSQL set-up belongs to the database, not to the connection: `setUpServer` false
// skips it when the trial connection has just done it.
bool openAs(const QString &name, const Target &t, QString *error, QString *warning,
            bool setUpServer = true)
{
    dropQt(name);
    QString err;
    bool ok = false;
    {
        QSqlDatabase db;
        switch (t.kind) {
        case Kind::Library:
            if (!t.create && !QFileInfo::exists(t.file)) {
                err = QStringLiteral("文件不存在");
                break;
            }
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            if (t.readOnly && walFileAlone(t.file)) {
                // A reader of a WAL file would make -wal and -shm beside it and leave them
                // there, since a read-only connection cannot remove them: a file nobody has
                // open is read as it lies instead.
                db.setDatabaseName(QString::fromLatin1(
                    QUrl::fromLocalFile(QFileInfo(t.file).absoluteFilePath()).toEncoded()
                    + "?mode=ro&immutable=1"));
                db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
            } else {
                db.setDatabaseName(t.file);
                db.setConnectOptions(t.readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY")
                                                : QString());
            }
            break;
        case Kind::PostgreSql:
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(t.host);
            if (t.port > 0)
                db.setPort(t.port);
            db.setDatabaseName(t.database);
            db.setUserName(t.user);
            db.setPassword(t.password);
            db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(t.connectTimeout));
            break;
        case Kind::Odbc:
        case Kind::Oracle:
            db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
            db.setDatabaseName(t.odbc);
            if (!t.user.isEmpty())
                db.setUserName(t.user);
            if (!t.password.isEmpty())
                db.setPassword(t.password);
            break;
        case Kind::None:
            err = QStringLiteral("no database kind");
            break;
        }
        if (db.isValid()) {
            if (!db.open()) {
                err = t.kind == Kind::Library ? DbErrorMessage(db.lastError())
                                              : db.lastError().text().trimmed();
            } else if (t.kind == Kind::Library) {
                ok = setUpLibrary(db, t, &err);
            } else if (t.kind == Kind::PostgreSql
                       && !exec(db, QStringLiteral("SET lock_timeout = %1").arg(t.lockTimeoutMs),
                                &err)) {
                // A till that waits without end for another one's lock looks frozen.
            } else {
                if (t.kind == Kind::PostgreSql && setUpServer)
                    setUpPostgres(db, warning);
                ok = true;
            }
        } else if (err.isEmpty()) {
            err = QStringLiteral("no driver");
        }
    }
    if (!ok) {
        dropQt(name);
        if (error) {
            *error = t.kind == Kind::Library
                ? QStringLiteral("无法打开数据库文件【%1】：%2").arg(t.file, err.trimmed())
                : QStringLiteral("无法连接数据库【%1】\n%2").arg(t.describe(), engineText(err));
        }
    }
    return ok;
}

} // namespace

Connection::Connection(const QString &name)
    : m_name(name)
{
}

Connection::~Connection()
{
    // The Qt connection registry may already be gone at process exit; closing is enough.
    // Holders of secondary connections must not reach this one once it is gone.
    releaseSecondaries();
}

QSqlDatabase Connection::db() const
{
    return QSqlDatabase::database(m_name, false);
}

bool Connection::isOpen() const
{
    return m_kind != Kind::None && QSqlDatabase::contains(m_name) && db().isOpen();
}

bool Connection::open(const Target &target, QString *error)
{
    QString warning;
    if (m_kind == Kind::None) {
        // Nothing open to keep should the target fail: opened once, under the real name.
        close();
        if (!openAs(m_name, target, error, &warning))
            return false;
    } else {
        const QString trial = m_name + QStringLiteral("~trial");
        if (!openAs(trial, target, error, &warning))
            return false;
        // Qt connections cannot be renamed: the tried target is opened again under the real
        // name while the trial still holds it, then the trial goes.
        close();
        QString ignored;
        const bool ok = openAs(m_name, target, error, &ignored, false);
        dropQt(trial);
        if (!ok)
            return false;
    }
    m_kind = target.kind;
    m_target = target;
    m_setupWarning = warning;
    m_depth = 0;
    ++m_generation;
    return true;
}

void Connection::close()
{
    // Closed first, so that this connection is the library's last: its close then folds the
    // journal into the file and removes the -wal and -shm.
    releaseSecondaries();
    dropQt(m_name);
    m_kind = Kind::None;
    m_target = Target();
    m_setupWarning.clear();
    m_depth = 0;
    ++m_generation;
}

int Connection::addSecondary(std::function<void()> release)
{
    m_secondaries.emplace_back(++m_lastSecondary, std::move(release));
    return m_lastSecondary;
}

void Connection::removeSecondary(int id)
{
    for (auto it = m_secondaries.begin(); it != m_secondaries.end(); ++it) {
        if (it->first == id) {
            m_secondaries.erase(it);
            return;
        }
    }
}

void Connection::releaseSecondaries()
{
    // Taken off the list before any runs: a release may register or unregister others.
    while (!m_secondaries.empty()) {
        const std::function<void()> release = std::move(m_secondaries.front().second);
        m_secondaries.erase(m_secondaries.begin());
        if (release)
            release();
    }
}

sqlite3 *Connection::sqliteHandle() const
{
    return m_kind == Kind::Library ? handleOf(db()) : nullptr;
}

bool Connection::tableNames(QStringList *names, QString *error) const
{
    names->clear();
    if (!isOpen()) {
        if (error)
            *error = QStringLiteral("数据库没有连接");
        return false;
    }
    const QString sql = dialect().tableListSql();
    if (sql.isEmpty()) {
        *names = db().tables(QSql::Tables);
        return true;
    }
    QSqlQuery q(db());
    if (!q.exec(sql)) {
        if (error)
            *error = DbErrorMessage(q.lastError(), QStringLiteral("无法读取表的目录"));
        return false;
    }
    while (q.next())
        names->append(q.value(0).toString().trimmed());
    return true;
}

bool Connection::execRaw(const QString &sql, QString *error)
{
    // A library takes its transaction statements straight: a command that gives each of a
    // thousand records its own savepoint paid more for Qt's query around each statement than
    // for the statement.
    if (sqlite3 *h = sqliteHandle()) {
        const int rc = sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK && error)
            *error = DbErrorMessage(QString::fromUtf8(sqlite3_errmsg(h)), QString::number(rc));
        return rc == SQLITE_OK;
    }
    return exec(db(), sql, error);
}

void Connection::syncDepth()
{
    // SQLite ends a transaction by itself after some errors (disk full, interrupted), and
    // one begun with a plain "BEGIN" statement counts as the outer level.
    if (sqlite3 *h = sqliteHandle()) {
        if (sqlite3_get_autocommit(h))
            m_depth = 0;
        else if (m_depth == 0)
            m_depth = 1;
    }
}

bool Connection::inTransaction() const
{
    if (sqlite3 *h = sqliteHandle())
        return sqlite3_get_autocommit(h) == 0;
    return m_depth > 0;
}

bool Connection::beginLevel(QString *error)
{
    if (!isOpen()) {
        if (error)
            *error = QStringLiteral("数据库没有连接");
        return false;
    }
    syncDepth();
    bool ok;
    if (m_depth == 0) {
        const QString sql = dialect().beginSql();
        ok = sql.isEmpty() ? db().transaction() : execRaw(sql, error);
        if (!ok && sql.isEmpty() && error)
            *error = DbErrorMessage(db().lastError());
        if (!ok && error)
            *error = QStringLiteral("无法开始保存：") + *error;
    } else {
        ok = execRaw(dialect().savepointSql(QStringLiteral("tiq_sp%1").arg(m_depth)), error);
    }
    if (ok)
        ++m_depth;
    return ok;
}

bool Connection::commitLevel(QString *error)
{
    syncDepth();
    if (m_depth <= 0) {
        if (error)
            *error = QStringLiteral("没有打开的事务");
        return false;
    }
    if (m_depth > 1) {
        const QString sp = QStringLiteral("tiq_sp%1").arg(m_depth - 1);
        const QString sql = dialect().releaseSavepointSql(sp);
        if (!sql.isEmpty() && !execRaw(sql, error)) {
            rollbackLevel(nullptr);
            return false;
        }
        --m_depth;
        return true;
    }
    // PostgreSQL answers COMMIT of a transaction that a failed statement aborted with a
    // silent rollback: ask first, so that it is never taken for success.
    if (m_kind == Kind::PostgreSql && !execRaw(QStringLiteral("select 1"), error)) {
        rollbackLevel(nullptr);
        return false;
    }
    const QString sql = dialect().beginSql();
    const bool ok = sql.isEmpty() ? db().commit() : execRaw(QStringLiteral("COMMIT"), error);
    if (!ok && sql.isEmpty() && error)
        *error = DbErrorMessage(db().lastError());
    if (!ok && error)
        *error = QStringLiteral("保存没有完成，已撤销：") + *error;
    if (!ok && m_kind != Kind::PostgreSql) {
        // SQLite keeps the transaction open after a failed COMMIT; PostgreSQL has ended it.
        rollbackLevel(nullptr);
        return false;
    }
    m_depth = 0;
    return ok;
}

bool Connection::rollbackLevel(QString *error)
{
    syncDepth();
    if (m_depth <= 0)
        return true;   // nothing left to undo
    bool ok;
    if (m_depth > 1) {
        const QString sp = QStringLiteral("tiq_sp%1").arg(m_depth - 1);
        ok = execRaw(dialect().rollbackToSavepointSql(sp), error);
        const QString release = dialect().releaseSavepointSql(sp);
        if (ok && !release.isEmpty())
            ok = execRaw(release, error);
        --m_depth;
        return ok;
    }
    const QString sql = dialect().beginSql();
    ok = sql.isEmpty() ? db().rollback() : execRaw(QStringLiteral("ROLLBACK"), error);
    m_depth = 0;
    return ok;
}

bool Connection::beginTransaction(QString *error)
{
    return beginLevel(error);
}

bool Connection::commitTransaction(QString *error)
{
    return commitLevel(error);
}

bool Connection::rollbackTransaction(QString *error)
{
    return rollbackLevel(error);
}

Connection &shared()
{
    static Connection c(QStringLiteral("ADOConnection"));
    return c;
}

Connection &second()
{
    static Connection c(QStringLiteral("ADOConnection1"));
    return c;
}

Connection &access()
{
    static Connection c(QStringLiteral("AccessConnection"));
    return c;
}

void closeAll()
{
    shared().close();
    second().close();
    access().close();
}

} // namespace Db
