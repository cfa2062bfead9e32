#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

class DataSet;

// What a user may reach of an application's records beyond the six rights: the rows of his own
// department and the fields his field rights let him read or write. Every path to the rows (the
// grid window, the data form, imports, exports, find and replace, the query builder, the
// statistics and the template output) asks these, so that one rule holds on all of them.

// The department rows an import may store: records of another department are left out and
// counted; a record without a department gets the user's, so that he still sees it.
struct DepartmentGate {
    QString field;        // the department field; empty: every record passes
    QString department;   // the user's department
    int refused = 0;      // records left out so far

    bool active() const { return !field.isEmpty(); }
    // The record's department value as it would be stored: true when it may be stored (an
    // empty value is replaced by the user's department), false (and counted) when it is another
    // department's.
    bool admit(QVariant &value);
    // The same on the current record of the set, before it is posted.
    bool admit(DataSet &ds);
};

// Level 0 users, the application's owner and a database without system tables keep every
// right on an application, whatever its rights rows say. For the user logged in now; never
// raises: an unreadable catalogue makes nobody an owner.
bool KeepsEveryRight(const QVariant &appId);

// The field rights of one user on one application. Fields without a stored row are readable
// and writable; so is every field of an unrestricted user.
class FieldAccess
{
public:
    // Every field readable and writable.
    FieldAccess() = default;
    // The stored field rights of the user on the application (usys_dispfield).
    static FieldAccess read(const QString &user, const QVariant &appId);
    // The current user's: level 0 users, the application's owner and a database without system
    // tables keep every right. Never raises: an unreadable rights table restricts nothing.
    static FieldAccess forCurrentUser(const QVariant &appId);
    // Rights given directly (tests and callers that already hold the rows).
    void set(const QString &field, bool read, bool write);

    bool restricted() const { return !m_rights.isEmpty(); }
    bool canRead(const QString &field) const;
    bool canWrite(const QString &field) const;
    // The names of the list the user may read, in order.
    QStringList readable(const QStringList &fields) const;
    // The names of the list the user may not read.
    QStringList unreadable(const QStringList &fields) const;
    // The set's fields the user may not read.
    QStringList unreadable(const DataSet &ds) const;
    // Every field the rights name as not readable, in lower case.
    QStringList unreadable() const;
    // Marks the set's fields: one the user may not write becomes read-only, one he may not read
    // read-only and not visible.
    void applyTo(DataSet &ds) const;

private:
    struct Right {
        bool read = true;
        bool write = true;
    };
    QHash<QString, Right> m_rights;   // by field name in lower case, restricted fields only
};
