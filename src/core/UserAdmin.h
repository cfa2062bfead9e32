#pragma once

#include "core/UserLogin.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// The administrator's side of the users: adding, changing and deleting users, their
// departments, their rights on the applications, and the lists of users and departments a
// notice is granted to. The windows of the user administration call these; every change of
// several rows runs in one transaction, so a failure leaves the tables as they were. Database
// errors are raised as DbError.

// The level captions, indexed by usys_users.ulevel.
extern const QStringList UserLevelCaptions;
// The states a user can be in.
extern const QStringList UserStates;
// Login names are at most this long: the width of usys_users.uid.
inline constexpr int UserNameWidth = 16;

struct UserRecord {
    QString name;       // trimmed
    QString password;   // plain; stored in form A
    int level = -1;     // index into UserLevelCaptions
    QString state;
    QString group;
};

// Another user (not the row with excludeId, when given) already has the name.
bool UserNameTaken(const QString &name, const QVariant &excludeId = QVariant());
// A password longer than PasswordMaxLength() is refused by both (DbError with
// PasswordLengthRefusal's text) before anything is written.
void AddUser(const UserRecord &user);
// Updates the row; the password only when keepPassword is false. A new name carries the
// user's rights rows with it, all in one transaction.
void ModifyUser(const QVariant &id, const QString &oldName, const UserRecord &user,
                bool keepPassword);
// Moves the rights and field-rights rows of a user to his new name (inside the caller's
// transaction).
void RenameUserRights(const QString &oldName, const QString &newName);
// Deletes the rights and field-rights rows of a user (inside the caller's transaction), so
// that a new user of that name starts without them.
void DeleteUserRights(const QString &name);

// The department names, in the table's order.
QStringList DepartmentNames();

// One application in the rights editor.
struct ModuleRights {
    QVariant id;        // usys_system.id
    QString title;
    bool shared = false;
    TAppRights rights;
};

// The applications (rows with a non-empty Flag), each with the user's rights.
QList<ModuleRights> ReadModuleRights(const QString &user);
// The application of that title is shared; false when it cannot be read.
bool IsSharedApp(const QString &title);
// The user's rights on the application: his row, else every right as the shared flag.
TAppRights ReadRightsRow(const QString &user, const QVariant &appId, bool shared);
// Replaces every rights row of the user in one transaction. A private application with
// nothing granted gets no row; a shared one always does, so that unchecking withdraws what
// sharing gives. On failure the old rows stay and DbError is raised.
void WriteUserRights(const QString &user, const QList<ModuleRights> &modules);

// One user's rights on one application.
struct UserAppRights {
    QString user;
    TAppRights rights;
};
// Replaces every rights row of the application with one row per listed user, in one
// transaction (a savepoint inside the caller's). On failure the old rows stay and DbError is
// raised.
void SaveUserRights(const QVariant &appId, const QList<UserAppRights> &users);

// One field of an application for one user: may he read it, may he write it.
struct FieldRight {
    QString field;
    bool read = true;
    bool write = true;
};
// The stored field rights of the user on the application, in the order returned; empty when
// none. A missing field-rights table is created first.
QList<FieldRight> ReadFieldRights(const QString &user, const QVariant &appId);
// Replaces the user's field rights on the application in one transaction; on failure the old
// rows stay and DbError is raised.
void SaveFieldRights(const QString &user, const QVariant &appId, const QList<FieldRight> &fields);

// The grant list: the checked users' names padded to 16 bytes, an empty line, the checked
// departments padded the same.
QStringList GrantList(const QStringList &users, const QStringList &departments);
// A box is checked when a line equals its caption without regard to case (blanks count).
bool GrantListHas(const QStringList &lines, const QString &caption);
