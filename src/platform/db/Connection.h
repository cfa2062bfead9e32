#pragma once

#include "platform/db/DbError.h"
#include "platform/db/SqlDialect.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

struct sqlite3;
class Transaction;

namespace Db {

// A database failure that routines without a result of their own raise; the handler that
// started the action shows message().
class Error : public DbError
{
public:
    using DbError::DbError;
};

// Where a connection should go.
struct Target {
    Kind kind = Kind::None;
    QString file;          // Library: the SQLite file
    QString host;          // PostgreSql ("host:port" is split by the connection dialog)
    int port = -1;
    QString database;      // PostgreSql: the database
    QString user;
    QString password;
    QString odbc;          // Odbc, Oracle: a connection string ("DSN=..;UID=..") or a DSN
    bool readOnly = false; // Library: open read-only
    bool create = false;   // Library: create the file when it does not exist
    int connectTimeout = 10; // PostgreSql: seconds to wait for the server
    int lockTimeoutMs = 10000; // PostgreSql: how long a statement waits for another's lock
    int busyTimeoutMs = 5000;  // Library: how long a statement waits while another writes

    static Target library(const QString &file, bool create = false);
    static Target postgres(const QString &host, int port, const QString &database,
                           const QString &user, const QString &password);
    static Target odbcSource(const QString &connectionString, Kind kind = Kind::Odbc);

    // For messages: the file, or server and database.
    QString describe() const;
};

// One named Qt SQL connection ("ADOConnection", "ADOConnection1", "AccessConnection") with
// its kind, its dialect and its transaction state.
//
// Never keep a QSqlDatabase copy beyond a routine: take db() each time, since open() and
// close() replace the Qt connection.
class Connection
{
public:
    explicit Connection(const QString &name);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    const QString &name() const { return m_name; }
    QSqlDatabase db() const;
    bool isOpen() const;
    Kind kind() const { return m_kind; }
    const SqlDialect &dialect() const { return SqlDialect::forKind(m_kind); }
    const Target &target() const { return m_target; }

    // Opens the target. It is tried first beside the current one; only when it opened and
    // its set-up (pragmas, Jet functions) succeeded does it replace the current target.
    // On failure *error holds the driver's message and the current target is untouched.
    bool open(const Target &target, QString *error = nullptr);
    void close();

    // A warning of the last open that did not stop it (a PostgreSQL function or citext that
    // could not be created for want of privilege); empty when there was none.
    const QString &setupWarning() const { return m_setupWarning; }

    // Transactions for windows that keep one open from the first line to the save. Code
    // that saves in one go uses the Transaction guard. commitTransaction() rolls back and
    // returns false when the commit fails.
    bool inTransaction() const;
    bool beginTransaction(QString *error = nullptr);
    bool commitTransaction(QString *error = nullptr);
    bool rollbackTransaction(QString *error = nullptr);

    // The tables of the open database, without the engine's own (sqlite_sequence ...).
    // Unlike QSqlDatabase::tables() it reports a failure (a locked file) instead of an
    // empty list.
    bool tableNames(QStringList *names, QString *error = nullptr) const;

    // The SQLite handle of a library connection, else nullptr.
    sqlite3 *sqliteHandle() const;

    // Connections of their own that others keep open on this connection's database (a
    // grid's counting connection) register how they are closed. They hold the library's
    // journal files and, while one is open, the file cannot be replaced, compacted whole or
    // left without its -wal and -shm: every close of this connection, and every open of
    // another target, closes them first, before this one. Each is released once and
    // unregistered by it; its holder registers again when it opens another one.
    // `release` runs on the thread that closes this connection and must return only once
    // the secondary connection is closed.
    int addSecondary(std::function<void()> release);
    void removeSecondary(int id);
    void releaseSecondaries();

private:
    friend class ::Transaction;
    bool execRaw(const QString &sql, QString *error);
    void syncDepth();
    bool beginLevel(QString *error);
    bool commitLevel(QString *error);
    bool rollbackLevel(QString *error);

    QString m_name;
    Kind m_kind = Kind::None;
    Target m_target;
    QString m_setupWarning;
    int m_depth = 0;        // open transaction levels: the outer one and the savepoints
    quint64 m_generation = 0;   // counts targets, so a guard never touches a later one
    std::vector<std::pair<int, std::function<void()>>> m_secondaries;
    int m_lastSecondary = 0;
};

// The shared connection every routine of the system uses ("ADOConnection").
Connection &shared();
// The second connection for system-library export and import ("ADOConnection1").
Connection &second();
// The external Access or library file opened for an import ("AccessConnection").
Connection &access();

// Shorthands for the shared connection.
inline QSqlDatabase sharedDb() { return shared().db(); }
inline const SqlDialect &dialect() { return shared().dialect(); }

// Closes the three connections (program end, and between tests).
void closeAll();

// True when the folder's file system is a network one (a library there keeps a rollback
// journal, since WAL needs shared memory on one machine).
bool isNetworkFileSystem(const QString &fileSystemType);

} // namespace Db
