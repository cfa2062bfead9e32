#pragma once

#include <QString>
#include <QVariant>

#include <memory>

class QLockFile;
namespace Db {
class Connection;
}

// Who may work with the system: the check of a name and password against usys_users, the
// list of active users, the record of logins in usys_online and the lookup of one user's
// rights on one application. The windows (login, change password) call these.
//
// Stored passwords come in two forms (platform/text/Passwords.h): form B written by the
// change-password dialog, form A by the user administration; the login takes either.

// One user's rights on one application.
struct TAppRights {
    bool addRight = false;
    bool deleteRight = false;
    bool browseRight = false;
    bool updateRight = false;
    bool printRight = false;
    bool exportRight = false;

    static TAppRights all(bool value)
    {
        return {value, value, value, value, value, value};
    }
    friend bool operator==(const TAppRights &, const TAppRights &) = default;
};

// The state every user must have to log in or be listed.
inline const QString ActiveUserState = QStringLiteral("正常");

// True when an active user of exactly that name (letter case and blanks count) has that
// password in either stored form; then CurUserName, CurUserLevel and CurUserGroup hold him.
// Otherwise false and the login state unchanged. A users table without the state column is
// upgraded and asked again; other database errors are raised as DbError.
bool CheckLogin(const QString &UserId, const QString &Password);

// A row with that uid exists, in any state. Raises DbError.
bool UserExists(const QString &UserId);

// The uids of the active users, trimmed, one a line (CR LF between them). Adds the state
// column first when it is missing. Raises DbError or SchemaError.
void GetActiveUsers(QString &Names);

// This computer's name, at most 15 characters; empty when it cannot be read.
QString LocalComputerName();

// Records the login of CurUserName on this computer. Never raises: a login goes on without it.
// The program keeps an online session of its own for him until SetOffline.
void SetOnline();
// Records the logout of CurUserName on this computer, unless another copy of the program on
// this computer still holds his online session on the same database: the computer's one row
// stays online then. Raises DbError.
void SetOffline();

// The online session of a user on a database, held by one copy of the program: a lock file in
// the temporary folder, released when the copy ends, crashed or not. Null when it cannot be
// made (the record of who is online then goes by the database alone).
std::unique_ptr<QLockFile> TakeOnlineSession(const Db::Connection &c, const QString &user);
// Ends this copy's online session without writing anything (ResetGlobals: a program that has
// just started holds none).
void ForgetOnlineSession();
// Whether a session of the user on the database is held other than by `own` (null: any).
bool OnlineSessionHeld(const Db::Connection &c, const QString &user, const QLockFile *own);

// The longest password: both stored forms keep a password's length, so it is the width of
// usys_users.pwd, which servers that hold a column to its width (SQL Server, Oracle) enforce.
int PasswordMaxLength();
// "密码最长为8个字符，请重新输入!" for a password longer than PasswordMaxLength(), else empty.
// Every box a password is typed into refuses a longer entry with it: never cut short.
QString PasswordLengthRefusal(const QString &password);
// Raises DbError with that text for a password too long to be stored.
void RefuseLongPassword(const QString &password);

// Stores a new password of the user in form B. Raises DbError, with PasswordLengthRefusal's
// text for a password that is too long (nothing stored).
void StorePassword(const QString &UserId, const QString &NewPassword);

// The current user's rights on the application (usys_system.id). Without a rights row the
// current application's sharing (CurAppShareFlag) grants all six, else Rights stays as the
// caller set it; a missing rights table is created and grants nothing.
void GetUserRights(const QString &AppId, TAppRights &Rights);
// May the current user change the records of the current application (CurAppTitle,
// CurAppNumber): on a plain database always, its owner always (IsOwner true), else the update
// right of his rights row. The main window's own test of the current application is this one.
// Raises DbError.
bool GetUpdateRight(bool &IsOwner);

// The rights of the user on the application. Without a rights row a shared application gives
// all six, a private one leaves Rights as the caller set it. A missing rights table is created
// and leaves Rights unchanged.
void ReadUserRights(const QString &UserId, const QVariant &AppId, bool Shared,
                    TAppRights &Rights);
// May the user change the records of the application: its owner always (IsOwner true), else
// the update right of his rights row (false without one). Raises DbError.
bool ReadUpdateRight(const QString &UserId, const QString &AppTitle, const QVariant &AppNumber,
                     bool &IsOwner);
