#pragma once

#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Transaction.h"

#include <functional>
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

// Why a record could not be saved, for the import's message: a text longer than its column
// takes names the field, its length and its limit (the server's own words name neither);
// any other refusal keeps the set's message. text(i) is the value of field i to be stored.
inline QString refusalOf(const DataSetError &e, const DataSet &ds,
                         const std::function<QString(int)> &text)
{
    if (e.failure() != DbFailure::TooLong)
        return e.message();
    for (int i = 0; i < ds.fieldCount(); ++i) {
        const Field *f = ds.field(i);
        const QString value = text(i);
        if (f->Size() > 0 && !f->isBlob() && value.size() > f->Size())
            return QStringLiteral("字段“%1”的内容有%2个字，超过了它能保存的%3个字")
                .arg(f->DisplayLabel())
                .arg(value.size())
                .arg(f->Size());
    }
    return e.message();
}

} // namespace ImportFrame
