/*
 * Checks names and passwords against usys_Users, records logins in usys_online and looks up rights
 * per application. A successful CheckLogin fills the CurUser globals, and SetOnline, SetOffline,
 * GetUserRights and GetUpdateRight read the name from there, so the login has to come first. Who
 * is online is tracked twice: by a database row per user and computer, and by a lock file per
 * running copy, which lets SetOffline tell whether another copy still needs that row.
 */
#include "core/UserLogin.h"

#include "core/CoreSql.h"
#include "core/DataModule.h"
#include "core/Globals.h"
#include "core/SystemTables.h"
#include "core/UserSql.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/text/Clock.h"
#include "platform/text/Passwords.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlRecord>
#include <QSysInfo>
#include <QUuid>

using Db::run;

namespace {

struct LoginRow {
    QString uid;
    QString level;
    QString group;
};

// The rows the statement finds; the stored password is compared here again because text
// columns compare without regard to case and a password must be typed in its own case.
QList<LoginRow> findLogin(const QString &userId, const QString &password)
{
    QSqlQuery q;
    // A non-empty password is sought in both stored forms at once. An empty one has to match a
    // null or empty column instead, so it gets its own statement and skips the second comparison
    // below.
    if (!password.isEmpty()) {
        q = run(Db::shared(), QStringLiteral("SELECT UId,ULevel,UGroup,pwd from  usys_Users where (UId =:UserId) "
                               "and (pwd =:Password or pwd =:Password1)\n and state=:hoststate"),
                {{QStringLiteral(":UserId"), userId},
                 {QStringLiteral(":Password"), XorPassword(password)},
                 {QStringLiteral(":Password1"), EncodePassword(password)},
                 {QStringLiteral(":hoststate"), ActiveUserState}});
    } else {
        q = run(Db::shared(), QStringLiteral("SELECT UId,ULevel,UGroup,pwd from  usys_Users where UId =:UserId "
                               "and (pwd is null or pwd= '')\n and state=:hoststate"),
                {{QStringLiteral(":UserId"), userId},
                 {QStringLiteral(":hoststate"), ActiveUserState}});
    }
    QList<LoginRow> rows;
    while (q.next()) {
        // Index 3 is pwd, after UId, ULevel and UGroup; the indexes here follow the order of the
        // select list.
        const QString stored = q.value(3).toString();
        if (!password.isEmpty() && stored != XorPassword(password)
            && stored != EncodePassword(password))
            continue;
        rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    }
    return rows;
}

QString nowText()
{
    return Clock::now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace

bool CheckLogin(const QString &UserId, const QString &Password)
{
    QList<LoginRow> rows;
    try {
        rows = findLogin(UserId, Password);
    } catch (const DbError &) {
        // A library made before users could be stopped has no state column: add it (every
        // user active) and ask once more. Any other failure is the caller's to show.
        if (!UserSql::upgradeUsersIfStateMissing())
            throw;
        rows = findLogin(UserId, Password);
    }
    for (const LoginRow &row : std::as_const(rows)) {
        // The database may match names loosely, so the name is checked again in exact case. Only
        // the stored side is trimmed: a stored "Anna " accepts "Anna", but neither "anna" nor
        // "Anna " typed at login.
        if (row.uid.trimmed() != UserId)
            continue;
        CurUserLevel = row.level.trimmed().toInt();
        CurUserName = row.uid.trimmed();
        CurUserGroup = row.group.trimmed();
        return true;
    }
    return false;
}

bool UserExists(const QString &UserId)
{
    // Oracle takes a bare uid for its own user id.
    const QString column = Db::shared().kind() == Db::Kind::Oracle ? QStringLiteral("\"uid\"")
                                                                   : QStringLiteral("uId");
    QSqlQuery q = run(Db::shared(), QStringLiteral("SELECT count(*) FROM  usys_Users \nwhere ") + column
                          + QStringLiteral(" =:userID"),
                      {{QStringLiteral(":userID"), UserId}});
    // count(*) gives one row even when nothing matches, so the number decides, not the presence of
    // a row.
    return q.next() && q.value(0).toInt() > 0;
}

void GetActiveUsers(QString &Names)
{
    const QString sql = QStringLiteral("Select *  from  usys_users \nwhere state=:hoststate");
    const CoreSql::Binds binds{{QStringLiteral(":hoststate"), ActiveUserState}};
    QSqlQuery q;
    try {
        q = run(Db::shared(), sql, binds);
    } catch (const DbError &) {
        // The result is not needed here: if the state column was not the cause, the second run
        // raises the error that remains to the caller.
        UserSql::upgradeUsersIfStateMissing();
        q = run(Db::shared(), sql, binds);
    }
    const int uid = q.record().indexOf(QStringLiteral("uid"));
    QStringList names;
    while (q.next())
        names << q.value(uid).toString().trimmed();
    Names = names.join(QStringLiteral("\r\n"));
}

QString LocalComputerName()
{
    return QSysInfo::machineHostName().left(15);
}

namespace {

// The online session this copy of the program holds for its logged-in user.
std::unique_ptr<QLockFile> &ownOnlineSession()
{
    // A static local gives one session per process, empty until SetOnline and again after
    // SetOffline or ForgetOnlineSession. Callers get a reference so that they can replace it or
    // move it out.
    static std::unique_ptr<QLockFile> session;
    return session;
}

// The name every session of the user on the database starts with. User names compare without
// regard to case, as the online row's does; a library by its real path.
QString onlineSessionPrefix(const Db::Connection &c, const QString &user)
{
    QString database = c.target().describe();
    if (c.kind() == Db::Kind::Library) {
        // canonicalFilePath resolves links and relative parts, so two paths to one library give
        // one key. It is empty for a file that does not exist, and the description is kept then.
        const QString real = QFileInfo(c.target().file).canonicalFilePath();
        if (!real.isEmpty())
            database = real;
    }
    // The line break keeps database and name apart: without it "ab" with "c" and "a" with "bc"
    // would share a key. "Anna " and "anna" both become "anna". Hashing then leaves 16 hex digits,
    // which suit a file name whatever characters the path or name holds.
    const QByteArray key = (database + u'\n' + user.trimmed().toCaseFolded()).toUtf8();
    return QStringLiteral("TIQ2000_online_")
        + QString::fromLatin1(
               QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16))
        + u'_';
}

} // namespace

std::unique_ptr<QLockFile> TakeOnlineSession(const Db::Connection &c, const QString &user)
{
    // The random tail gives each copy a file of its own, so several copies of one user hold their
    // locks side by side and are found by the common prefix.
    const QString name = QDir::temp().filePath(
        onlineSessionPrefix(c, user) + QUuid::createUuid().toString(QUuid::Id128).left(12)
        + QStringLiteral(".lock"));
    auto lock = std::make_unique<QLockFile>(name);
    // Held as long as the copy runs; a crashed copy's file is stale by its dead process.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

void ForgetOnlineSession() { ownOnlineSession().reset(); }

bool OnlineSessionHeld(const Db::Connection &c, const QString &user, const QLockFile *own)
{
    const QString prefix = onlineSessionPrefix(c, user);
    const QDir temp = QDir::temp();
    const QString ownName = own ? QFileInfo(own->fileName()).fileName() : QString();
    const QStringList files =
        temp.entryList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &file : files) {
        if (file == ownName || !file.endsWith(QLatin1String(".lock")))
            continue;
        // A stale time of 0 turns off expiry by age, which would otherwise let the probe take over
        // the lock of a copy that has simply been running for long.
        QLockFile probe(temp.filePath(file));
        probe.setStaleLockTime(0);
        // Taken: its copy has ended without a word (the stale file goes with the probe).
        if (probe.tryLock(0)) {
            probe.unlock();
            continue;
        }
        // LockFailedError means that another holder has the lock. Other errors, such as missing
        // permission, say nothing about a holder, so the search goes on.
        if (probe.error() == QLockFile::LockFailedError)
            return true;
    }
    return false;
}

void SetOnline()
{
    // This copy's session of the user who logs in now; a previous one of it ends.
    ownOnlineSession() = TakeOnlineSession(Db::shared(), CurUserName);
    try {
        const QString computer = LocalComputerName();
        // Select and update share this condition and its binds, so both address the row of the
        // same user and computer.
        const QString where = QStringLiteral("where 用户 =:UserName and 计算机名称=:computer");
        const CoreSql::Binds who{{QStringLiteral(":UserName"), CurUserName},
                                 {QStringLiteral(":computer"), computer}};
        QSqlQuery q = run(Db::shared(), QStringLiteral("select 登录次数 from usys_online ") + where, who);
        int count = 0;
        const bool found = q.next();
        if (found)
            count = q.value(0).toInt();
        // Ends the select before the same connection is used to write; some drivers refuse a
        // second statement while one is still open.
        q.finish();
        if (!found) {
            run(Db::shared(), QStringLiteral("insert into usys_online(用户,在线情况,登录时间,登录次数,计算机名称)\n"
                               "values (:UserName,:online,:loginDate,:count,:computer)"),
                {{QStringLiteral(":UserName"), CurUserName},
                 {QStringLiteral(":online"), 1},
                 {QStringLiteral(":loginDate"), nowText()},
                 {QStringLiteral(":count"), 0},
                 {QStringLiteral(":computer"), computer}});
        }
        // The update runs for a new row too, which is why the insert puts in 0: a first login goes
        // from 0 to 1, and a row holding 4 goes to 5.
        CoreSql::Binds binds{{QStringLiteral(":online"), 1},
                             {QStringLiteral(":loginCount"), count + 1},
                             {QStringLiteral(":CDate"), nowText()}};
        binds << who;
        run(Db::shared(), QStringLiteral("Update usys_online  set 在线情况 = :online,\n"
                           "登录次数=:loginCount,登录时间=:CDate\n")
                + where,
            binds);
    } catch (const std::exception &) {
        // Only a record of who is online: the login goes on without it.
    }
}

void SetOffline()
{
    // Moved out of the static, so the session ends when this function returns, also by the early
    // return or an error. Its file is still locked during the check, hence own is passed along to
    // be skipped; otherwise this copy would count as another one.
    const std::unique_ptr<QLockFile> own = std::move(ownOnlineSession());
    // Another copy of the program on this computer still works as the user: the computer's
    // one row keeps him online, and that copy's logout marks him offline.
    if (OnlineSessionHeld(Db::shared(), CurUserName, own.get()))
        return;
    run(Db::shared(), QStringLiteral("Update usys_online set 在线情况 =:state,最后一次在线时间=:LastDate\n"
                       "where 用户 =:UserName and 计算机名称=:computer "),
        {{QStringLiteral(":state"), 0},
         {QStringLiteral(":LastDate"), nowText()},
         {QStringLiteral(":UserName"), CurUserName},
         {QStringLiteral(":computer"), LocalComputerName()}});
}

int PasswordMaxLength()
{
    // Worked out once, on the first call, from the program's table definition and not from the
    // database. Without a pwd column it is 0, and then only an empty password fits.
    static const int width = [] {
        for (const ColumnDef &c : SystemTableDef(QStringLiteral("USYS_USERS")).columns) {
            if (c.name.compare(QLatin1String("pwd"), Qt::CaseInsensitive) == 0)
                return c.width;
        }
        return 0;
    }();
    return width;
}

QString PasswordLengthRefusal(const QString &password)
{
    if (password.size() <= PasswordMaxLength())
        return QString();
    // With a width of 8, eight characters pass and nine give this text with 8 in place of %1.
    return QStringLiteral("密码最长为%1个字符，请重新输入!").arg(PasswordMaxLength());
}

void RefuseLongPassword(const QString &password)
{
    if (const QString refusal = PasswordLengthRefusal(password); !refusal.isEmpty())
        throw DbError(refusal, DbFailure::TooLong);
}

void StorePassword(const QString &UserId, const QString &NewPassword)
{
    RefuseLongPassword(NewPassword);
    run(Db::shared(), QStringLiteral("update usys_users  set pwd=:hostPwd where uid =:hostUId "),
        {{QStringLiteral(":hostPwd"), XorPassword(NewPassword)},
         {QStringLiteral(":hostUId"), UserId}});
}

void ReadUserRights(const QString &UserId, const QVariant &AppId, bool Shared,
                    TAppRights &Rights)
{
    try {
        QSqlQuery q = run(Db::shared(), QStringLiteral("select * from  usys_dispList where UserId=:UserID and "
                                         "AppId=:AppID"),
                          {{QStringLiteral(":UserID"), UserId},
                           {QStringLiteral(":AppID"), AppId}});
        if (q.next()) {
            const QSqlRecord r = q.record();
            // Looks the column up by name, as select * fixes no order, and turns the value into a
            // flag.
            auto value = [&](const char *name) {
                return CoreSql::flagValue(q.value(r.indexOf(QString::fromLatin1(name))));
            };
            Rights.addRight = value("addright");
            Rights.deleteRight = value("deleteright");
            Rights.browseRight = value("browseRight");
            Rights.updateRight = value("updateRight");
            Rights.printRight = value("printright");
            Rights.exportRight = value("exportright");
        } else if (Shared) {
            Rights = TAppRights::all(true);
        }
    } catch (const DbError &) {
        // No rights table yet: make it, and grant nothing on this call.
        try {
            // The failed query may have had another cause, so the table is made only if it is
            // really absent. An error in here is swallowed, so this call ends without raising.
            if (!SystemTablesSql::tableExists(Db::shared(), QStringLiteral("USYS_DISPLIST")))
                CreateDispListTable();
        } catch (const std::exception &) {
        }
    }
}

bool ReadUpdateRight(const QString &UserId, const QString &AppTitle, const QVariant &AppNumber,
                     bool &IsOwner)
{
    QSqlQuery owner = run(Db::shared(), QStringLiteral("select AppTitle,UserName from usys_system  where "
                                         "apptitle=:HostTitle and Owner=:HostOwner "),
                          {{QStringLiteral(":HostTitle"), AppTitle},
                           {QStringLiteral(":HostOwner"), UserId}});
    if (owner.next()) {
        IsOwner = true;
        return true;
    }
    // Set before the second query, so IsOwner is already false if that one raises.
    IsOwner = false;
    QSqlQuery q = run(Db::shared(), QStringLiteral("select * from usys_displist where appId=:Appid and "
                                     "UserId=:HostID "),
                      {{QStringLiteral(":Appid"), AppNumber}, {QStringLiteral(":HostID"), UserId}});
    if (!q.next())
        return false;
    return CoreSql::flagValue(q.value(q.record().indexOf(QStringLiteral("updateRight"))));
}

void GetUserRights(const QString &AppId, TAppRights &Rights)
{
    ReadUserRights(CurUserName, AppId, CurAppShareFlag, Rights);
}

bool GetUpdateRight(bool &IsOwner)
{
    if (NoSystemTables) {
        IsOwner = true;
        return true;
    }
    return ReadUpdateRight(CurUserName, CurAppTitle, CurAppNumber, IsOwner);
}
