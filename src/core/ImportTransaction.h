#pragma once

#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Transaction.h"

#include <memory>

// The transaction frame that the imports into a data set share.
namespace ImportFrame {

// The connection of the set: the import runs in one transaction on it that keeps the records
// saved before a failure.
inline Db::Connection *connectionOf(const DataSet &ds)
{
    Db::Connection *c = ds.connection();
    return c && c->isOpen() ? c : nullptr;
}

// The transaction of an import: one over all records when the set's database is one of the
// system's connections, and on a server a savepoint per record, since PostgreSQL spoils a
// transaction at a failing statement and the records before a failure are kept.
class ImportTransaction
{
public:
    explicit ImportTransaction(const DataSet &ds) : m_conn(connectionOf(ds))
    {
        if (!m_conn)
            return;
        m_all = std::make_unique<Transaction>(*m_conn);
        if (!m_all->isActive())
            throw DataSetError(m_all->error());
    }
    void beginRecord()
    {
        m_one.reset();
        if (m_conn && m_conn->kind() != Db::Kind::Library)
            m_one = std::make_unique<Transaction>(*m_conn);
    }
    // False, and why, when the record's savepoint could not be released.
    bool endRecord(QString *why)
    {
        if (m_one && !m_one->commit()) {
            *why = m_one->error();
            m_one.reset();
            return false;
        }
        m_one.reset();
        return true;
    }
    void dropRecord() { m_one.reset(); }
    void commit()
    {
        if (m_all && !m_all->commit())
            throw DataSetError(m_all->error());
    }

private:
    Db::Connection *m_conn;
    std::unique_ptr<Transaction> m_all;
    std::unique_ptr<Transaction> m_one;
};

} // namespace ImportFrame
