/*
 * Guards a unit of database work with a transaction level that is undone unless commit() succeeds.
 * The constructor begins a level and notes the connection's depth and generation; commit() and
 * rollback() compare them with the current ones before they act on the connection. The three
 * functions at the end wrap a guard around a callback and turn its refusal into a message or
 * false.
 */
#include "platform/db/Transaction.h"

#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"

Transaction::Transaction(Db::Connection &connection)
    : m_connection(connection)
{
    m_active = m_connection.beginLevel(&m_error);
    m_level = m_connection.m_depth;
    m_generation = m_connection.m_generation;
}

Transaction::~Transaction()
{
    rollback();
}

bool Transaction::stillOurs() const
{
    // The connection went to another target meanwhile: its transaction died with the old one.
    return m_connection.m_generation == m_generation;
}

bool Transaction::commit()
{
    if (!m_active) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("事务没有打开");
        return false;
    }
    // Cleared before the checks, so the destructor's rollback() does nothing after any outcome of
    // commit().
    m_active = false;
    if (!stillOurs()) {
        m_error = QStringLiteral("数据库连接已改变，事务已撤销");
        return false;
    }
    if (m_connection.m_depth != m_level) {
        // An inner transaction is still open: commit nothing, undo everything of ours.
        while (m_connection.m_depth >= m_level && m_connection.m_depth > 0)
            m_connection.rollbackLevel(nullptr);
        m_error = QStringLiteral("内层事务没有结束，事务已撤销");
        return false;
    }
    return m_connection.commitLevel(&m_error);
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    if (!stillOurs())
        return;
    // With m_level 2 and a depth of 3, the inner level is undone first, then ours, and the level
    // below stays open.
    while (m_connection.m_depth >= m_level && m_connection.m_depth > 0)
        m_connection.rollbackLevel(nullptr);
}

QString RunInTransaction(Db::Connection &connection, const std::function<QString()> &work)
{
    if (!connection.isOpen())
        return QStringLiteral("数据库没有连接");
    Transaction t(connection);
    if (!t.isActive())
        return t.error();
    try {
        const QString refusal = work();
        if (!refusal.isEmpty()) {
            t.rollback();
            return refusal;
        }
    } catch (const std::exception &e) {
        t.rollback();
        return Db::ErrorText(e);
    }
    if (!t.commit())
        return t.error();
    return QString();
}

bool RunOverSet(DataSet &ds, const std::function<bool()> &walk, QString *error)
{
    Transaction t(ds.connection() ? *ds.connection() : Db::shared());
    if (!t.isActive()) {
        *error = t.error();
        return false;
    }
    // A false walk() skips commit() and leaves the guard active, so it is rolled back below with
    // *error untouched; a failed commit() leaves it inactive with its reason.
    if (walk() && t.commit())
        return true;
    if (t.isActive())
        t.rollback();
    else if (!t.error().isEmpty())
        *error = t.error();
    // The rows read again as stored, the refused record still current.
    try {
        ds.requery();
    } catch (const DbError &) {
    }
    return false;
}

bool RunStraight(DataSet &ds, const std::function<bool()> &write)
{
    Transaction straight(ds.connection() ? *ds.connection() : Db::shared());
    try {
        // If write() answers false or throws, the guard is still active and its destructor undoes
        // the work.
        return straight.isActive() && write() && straight.commit();
    } catch (const DbError &) {
        return false;
    }
}
