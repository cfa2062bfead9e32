/*
 * Decides which records and fields a user may work with. The department gate tests a record's
 * department value, filling in an empty one and counting refusals. Field rights are read per user
 * and application into a map keyed by trimmed lower-case field name, which then answers queries,
 * filters field lists and marks a data set's fields. Users who keep every right get an empty map
 * instead.
 */
#include "core/RecordAccess.h"

#include "core/DataModule.h"
#include "core/Globals.h"
#include "core/UserAdmin.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Statement.h"

#include <QSqlQuery>

bool DepartmentGate::admit(QVariant &value)
{
    if (!active())
        return true;
    const QString text = value.isNull() ? QString() : value.toString();
    if (text.trimmed().isEmpty()) {
        // An empty, null or blank value is not refused but replaced, so the caller's variable
        // changes and must be the one stored.
        value = department;
        return true;
    }
    // Department names compare as the database compares them: without regard to case.
    if (text.compare(department, Qt::CaseInsensitive) == 0)
        return true;
    // The record overload goes through this one, so its refusals are counted here too.
    ++refused;
    return false;
}

bool DepartmentGate::admit(DataSet &ds)
{
    if (!active())
        return true;
    Field *f = ds.findField(field);
    if (!f)
        return true;
    QVariant v = f->isNull() ? QVariant() : QVariant(f->asString());
    if (!admit(v))
        return false;
    // Only a filled-in department is written back; a value that differs just in case passes and
    // keeps its own spelling.
    if (v.toString() != f->asString())
        f->setAsString(v.toString());
    return true;
}

FieldAccess FieldAccess::read(const QString &user, const QVariant &appId)
{
    FieldAccess a;
    for (const FieldRight &r : ReadFieldRights(user, appId))
        a.set(r.field, r.read, r.write);
    return a;
}

bool KeepsEveryRight(const QVariant &appId)
{
    // Decided before the query, so without system tables usys_system is never asked for an owner.
    if (NoSystemTables || CurUserLevel == 0)
        return true;
    try {
        QSqlQuery owner = Db::run(Db::shared(),
                                  QStringLiteral("select count(*) from usys_system where ID=:AppId "
                                                 "and Owner=:HostOwner"),
                                  {{QStringLiteral(":AppId"), appId},
                                   {QStringLiteral(":HostOwner"), CurUserName}});
        return owner.next() && owner.value(0).toInt() > 0;
    } catch (const std::exception &) {
        // A failed lookup counts as not being the owner, and forCurrentUser goes on to read the
        // field rights.
        return false;
    }
}

FieldAccess FieldAccess::forCurrentUser(const QVariant &appId)
{
    if (appId.toString().trimmed().isEmpty() || KeepsEveryRight(appId))
        return FieldAccess();
    try {
        return read(CurUserName, appId);
    } catch (const std::exception &) {
        return FieldAccess();
    }
}

void FieldAccess::set(const QString &field, bool read, bool write)
{
    const QString key = field.trimmed().toLower();
    if (key.isEmpty())
        return;
    // Only restrictions are stored: a full grant erases the entry, so the last call for a field
    // wins and absent fields fall back to Right().
    if (read && write)
        m_rights.remove(key);
    else
        m_rights.insert(key, {read, write});
}

bool FieldAccess::canRead(const QString &field) const
{
    return m_rights.value(field.trimmed().toLower(), Right()).read;
}

bool FieldAccess::canWrite(const QString &field) const
{
    // A field the user may not see is not his to change either.
    const Right r = m_rights.value(field.trimmed().toLower(), Right());
    return r.read && r.write;
}

QStringList FieldAccess::readable(const QStringList &fields) const
{
    QStringList out;
    for (const QString &f : fields) {
        if (canRead(f))
            out << f;
    }
    return out;
}

QStringList FieldAccess::unreadable(const QStringList &fields) const
{
    QStringList out;
    for (const QString &f : fields) {
        if (!canRead(f))
            out << f;
    }
    return out;
}

QStringList FieldAccess::unreadable(const DataSet &ds) const
{
    QStringList out;
    if (!restricted())
        return out;
    for (int i = 0; i < ds.fieldCount(); ++i) {
        const QString name = ds.field(i)->fieldName();
        if (!canRead(name))
            out << name;
    }
    return out;
}

QStringList FieldAccess::unreadable() const
{
    QStringList out;
    // These names are the map's keys, trimmed and in lower case, so compare them with real field
    // names without regard to case.
    for (auto it = m_rights.cbegin(); it != m_rights.cend(); ++it) {
        if (!it->read)
            out << it.key();
    }
    return out;
}

void FieldAccess::applyTo(DataSet &ds) const
{
    if (!restricted())
        return;
    for (int i = 0; i < ds.fieldCount(); ++i) {
        Field *f = ds.field(i);
        // Read without write leaves a field visible but locked; write without read locks and hides
        // it, since canWrite needs both. Flags are only tightened here: applying wider rights
        // later does not unlock or show a field again.
        if (!canWrite(f->fieldName()))
            f->setReadOnly(true);
        if (!canRead(f->fieldName()))
            f->setVisible(false);
    }
}
