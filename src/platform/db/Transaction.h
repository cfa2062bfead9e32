#pragma once

#include "platform/db/Connection.h"

#include <QString>

#include <functional>

class DataSet;

// One save as one transaction: everything or nothing.
//
//     Transaction t;                       // BEGIN IMMEDIATE on libraries
//     if (!t.isActive()) return fail(t.error());
//     ... every statement checked; on a failure just return ...
//     if (!t.commit()) return fail(t.error());   // a failed commit is rolled back
//
// A guard that goes out of scope uncommitted rolls back. Inside a transaction that is already
// open (another guard, or a window's beginTransaction()) it works as a savepoint and undoes
// only its own work.
class Transaction
{
public:
    explicit Transaction(Db::Connection &connection = Db::shared());
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Begun and neither committed nor rolled back yet.
    bool isActive() const { return m_active; }
    // Why the begin or the commit failed.
    const QString &error() const { return m_error; }

    bool commit();
    void rollback();

private:
    bool stillOurs() const;

    Db::Connection &m_connection;
    quint64 m_generation = 0;
    int m_level = 0;
    bool m_active = false;
    QString m_error;
};

// Runs a save's work as one transaction on the connection and answers its error, empty on
// success. A refusal the work returns, a DbError or any other exception rolls everything back
// and comes back as the message, so a failure is never reported as success.
QString RunInTransaction(Db::Connection &connection, const std::function<QString()> &work);

// Runs a command over the records of `ds` as one transaction on the set's connection. `walk`
// answers false when a record was refused: then the records before it are undone as well and
// the set is read again as stored, its current record kept. False also when the transaction
// cannot begin or commit, with the reason in *error (left as it is otherwise).
bool RunOverSet(DataSet &ds, const std::function<bool()> &walk, QString *error);

// Runs a write straight to the stored rows of `ds` under a savepoint of its connection: true
// when `write` answered true and its work was kept. A false answer, a DbError or any other
// exception undoes the write (the exception other than DbError goes on to the caller), so
// the caller can walk its records instead.
bool RunStraight(DataSet &ds, const std::function<bool()> &write);
