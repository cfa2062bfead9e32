/*
 * Reads and rewrites users, their rights on applications and their rights on single fields, all on
 * the shared connection. Rights rows refer to a user by name, not by id, which is why a rename has
 * to reach them too. Rights are saved by replacement: inside one Transaction the old rows are
 * deleted and the new ones inserted, and nothing counts until the commit at the end. Reading goes
 * from the application list to each one's shared flag and then to the user's own row, the flag
 * standing in when there is no row.
 */
#include "core/UserAdmin.h"

#include "core/CoreSql.h"
#include "core/DesignStore.h"
#include "core/Globals.h"
#include "core/SystemTables.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "platform/text/Passwords.h"

#include <QSqlRecord>

using CoreSql::quotedName;
using Db::run;

// The position is the number stored in usys_users.uLevel, so reordering these would give existing
// users another level's caption.
const QStringList UserLevelCaptions = {QStringLiteral("系统用户"), QStringLiteral("管理用户"),
                                       QStringLiteral("部门用户"), QStringLiteral("普通用户")};
const QStringList UserStates = {QStringLiteral("正常"), QStringLiteral("停止")};

namespace {

// A transaction that did not start shows only in isActive(); raising it here stops the caller
// before its first update or delete.
void begin(Transaction &t)
{
    if (!t.isActive())
        throw DbError(t.error());
}

// A refused commit is raised as well, so a save routine that returns normally has had its commit
// accepted.
void commit(Transaction &t)
{
    if (!t.commit())
        throw DbError(t.error());
}

// One rights row of the user on the application.
void insertRightsRow(const QVariant &appId, const QString &user, const TAppRights &r)
{
    auto bit = [](bool b) { return QVariant(b ? 1 : 0); };
    run(Db::shared(), QStringLiteral("insert into  usys_dispList (Appid,browseRight,updateRight,addright,"
                       "exportright,printright,deleteright,UserId)\n"
                       " Values(:appid,:R,:w,:a,:e,:p,:d,:UserID)"),
        {{QStringLiteral(":appid"), appId},
         {QStringLiteral(":R"), bit(r.browseRight)},
         {QStringLiteral(":w"), bit(r.updateRight)},
         {QStringLiteral(":a"), bit(r.addRight)},
         {QStringLiteral(":e"), bit(r.exportRight)},
         {QStringLiteral(":p"), bit(r.printRight)},
         {QStringLiteral(":d"), bit(r.deleteRight)},
         {QStringLiteral(":UserID"), user}});
}

bool hasTable(const QString &name)
{
    return SystemTablesSql::tableExists(Db::shared(), name);
}

// The range test keeps at() within the list: levels 0 to 3 give a caption, while -1 (a
// UserRecord's default) and 4 give an empty text.
QString levelCaption(int level)
{
    return level >= 0 && level < UserLevelCaptions.size() ? UserLevelCaptions.at(level) : QString();
}

} // namespace

bool UserNameTaken(const QString &name, const QVariant &excludeId)
{
    QString sql = QStringLiteral("Select * from usys_users where uid=:uid");
    CoreSql::Binds binds{{QStringLiteral(":uid"), name}};
    // An invalid QVariant means a new user, for whom any row of that name counts. For an existing
    // user his own id is passed, so keeping his name is not reported as a clash.
    if (excludeId.isValid()) {
        sql += QStringLiteral("\n and id <>:hostid");
        binds.append({QStringLiteral(":hostid"), excludeId});
    }
    return run(Db::shared(), sql, binds).next();
}

// The caption in descrip is derived from the level, so the two agree: level 1 stores "1" in uLevel
// and "管理用户" in descrip. Whether the name is free is not tested here; UserNameTaken answers that.
void AddUser(const UserRecord &user)
{
    RefuseLongPassword(user.password);
    run(Db::shared(), QStringLiteral("insert into  usys_users(uid,pwd,uLevel,state,descrip,ugroup) "
                       "values(:uid,:upassword,:uLevel,:state,:descrip,:UGroup)"),
        {{QStringLiteral(":uid"), user.name},
         {QStringLiteral(":upassword"), EncodePassword(user.password)},
         {QStringLiteral(":uLevel"), QString::number(user.level)},
         {QStringLiteral(":state"), user.state.trimmed()},
         {QStringLiteral(":descrip"), levelCaption(user.level)},
         {QStringLiteral(":UGroup"), user.group.trimmed()}});
}

void ModifyUser(const QVariant &id, const QString &oldName, const UserRecord &user,
                bool keepPassword)
{
    // With keepPassword the password field is ignored altogether, so its length does not matter
    // either.
    if (!keepPassword)
        RefuseLongPassword(user.password);
    Transaction t;
    begin(t);
    QString sql = QStringLiteral("update usys_users set ");
    CoreSql::Binds binds;
    // The clause and its bind are added together, so that placeholders and values keep matching.
    // The trailing comma is right because uid always follows.
    if (!keepPassword) {
        sql += QStringLiteral("pwd=:hostpass, \n");
        binds.append({QStringLiteral(":hostpass"), EncodePassword(user.password)});
    }
    sql += QStringLiteral("uid=:uid, \nuLevel=:Ulevel, \nuGroup=:uGroup, \nstate=:state, \n"
                          "descrip=:descrip \n where ID=:id");
    binds << CoreSql::Binds{{QStringLiteral(":uid"), user.name},
                            {QStringLiteral(":Ulevel"), QString::number(user.level)},
                            {QStringLiteral(":uGroup"), user.group.trimmed()},
                            {QStringLiteral(":state"), user.state.trimmed()},
                            {QStringLiteral(":descrip"), levelCaption(user.level)},
                            {QStringLiteral(":id"), id}};
    run(Db::shared(), sql, binds);
    // This comparison minds case, so changing "anna" to "Anna" also updates the rights rows.
    if (user.name != oldName)
        RenameUserRights(oldName, user.name);
    commit(t);
}

// The rights table is made on first use, so it may be absent. Then there is nothing to rename, and
// the test keeps a failing update from ending the caller's transaction.
void RenameUserRights(const QString &oldName, const QString &newName)
{
    if (hasTable(QStringLiteral("USYS_DISPLIST")))
        run(Db::shared(), QStringLiteral("Update usys_displist set UserID =:HostUID\n where UserID= :OLDUID"),
            {{QStringLiteral(":HostUID"), newName}, {QStringLiteral(":OLDUID"), oldName}});
    DesignStore::renameUser(oldName, newName);
}

// Only the rights go; the user's row in usys_users is left to the caller.
void DeleteUserRights(const QString &name)
{
    if (hasTable(QStringLiteral("USYS_DISPLIST")))
        run(Db::shared(), QStringLiteral("delete from usys_displist where UserID=:uid"),
            {{QStringLiteral(":uid"), name}});
    DesignStore::removeUser(name);
}

QStringList DepartmentNames()
{
    QSqlQuery q = run(Db::shared(), QStringLiteral("select GroupName from usys_usergroup"));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

// A title without a row gives false just as an error does, so in doubt the application counts as
// private and ReadRightsRow grants nothing by default. If several rows carry the title, the first
// one returned decides.
bool IsSharedApp(const QString &title)
{
    try {
        QSqlQuery q = run(Db::shared(), QStringLiteral("SELECT shareflag FROM  usys_system  where "
                                         "AppTitle=:hostApptitle"),
                          {{QStringLiteral(":hostApptitle"), title}});
        return q.next() && CoreSql::flagValue(q.value(0));
    } catch (const std::exception &) {
        return false;
    }
}

// Starts from the shared flag and lets a stored row overwrite all six rights. For a shared
// application, a row with only browseRight set therefore leaves browsing alone, whereas no row at
// all leaves everything granted.
TAppRights ReadRightsRow(const QString &user, const QVariant &appId, bool shared)
{
    TAppRights rights = TAppRights::all(shared);
    QSqlQuery q = run(Db::shared(), QStringLiteral("SELECT * FROM  usys_displist \nwhere appid =:appid and "
                                     "UserID=:UserID"),
                      {{QStringLiteral(":appid"), appId}, {QStringLiteral(":UserID"), user}});
    if (q.next()) {
        const QSqlRecord r = q.record();
        // "SELECT *" promises no column order, so each value is found by its column name.
        auto value = [&](const char *name) {
            return CoreSql::flagValue(q.value(r.indexOf(QString::fromLatin1(name))));
        };
        rights.browseRight = value("browseRight");
        rights.updateRight = value("updateRight");
        rights.addRight = value("addRight");
        rights.deleteRight = value("deleteRight");
        rights.printRight = value("printRight");
        rights.exportRight = value("exportRight");
    }
    return rights;
}

// Outside Oracle a null Flag drops out together with the empty one, since comparing null with <>
// is not true in SQL.
QList<ModuleRights> ReadModuleRights(const QString &user)
{
    // Oracle stores the empty text as null, so there only the null test tells directories.
    QSqlQuery q = run(Db::shared(), Db::shared().kind() == Db::Kind::Oracle
                          ? QStringLiteral("SELECT distinct apptitle,ID  FROM  usys_system  where "
                                           "Flag <> '' or flag is not null ")
                          : QStringLiteral("SELECT distinct apptitle,ID  FROM  usys_system  where "
                                           "Flag<>'' "));
    QList<ModuleRights> modules;
    // The list is read to its end first; the further queries for each module start only in the
    // second loop.
    while (q.next()) {
        ModuleRights m;
        m.title = q.value(0).toString();
        m.id = q.value(1);
        modules << m;
    }
    for (ModuleRights &m : modules) {
        // The flag has to be set before the rights are read, because ReadRightsRow falls back on
        // it.
        m.shared = IsSharedApp(m.title);
        m.rights = ReadRightsRow(user, m.id, m.shared);
    }
    return modules;
}

// The delete covers all applications of the user, so the list passed has to be complete: rights on
// a module left out are gone after the commit, and an empty list removes them all.
void WriteUserRights(const QString &user, const QList<ModuleRights> &modules)
{
    Transaction t;
    begin(t);
    run(Db::shared(), QStringLiteral("delete FROM  usys_dispList where userid=:hostuserid"),
        {{QStringLiteral(":hostuserid"), user}});
    for (const ModuleRights &m : modules) {
        // Skipping loses nothing, as a private module without a row reads back with no rights.
        // With just printRight set it differs from the empty TAppRights and gets its row.
        if (!m.shared && m.rights == TAppRights())
            continue;
        insertRightsRow(m.id, user, m.rights);
    }
    commit(t);
}

// Unlike WriteUserRights this stores a row even for a user with nothing granted. A user missing
// from the list loses his row and falls back on the application's shared flag.
void SaveUserRights(const QVariant &appId, const QList<UserAppRights> &users)
{
    Transaction t;
    begin(t);
    run(Db::shared(), QStringLiteral("delete FROM usys_dispList where AppId=:AppId"),
        {{QStringLiteral(":AppId"), appId}});
    for (const UserAppRights &u : users)
        insertRightsRow(appId, u.user, u.rights);
    commit(t);
}

QList<FieldRight> ReadFieldRights(const QString &user, const QVariant &appId)
{
    // This has to come before the query, which would fail on a missing table; a newly created one
    // simply yields an empty list.
    if (!hasTable(QStringLiteral("usys_dispfield")))
        CreateDispFieldTable(Db::shared());
    QSqlQuery q = run(Db::shared(), QStringLiteral("SELECT * FROM usys_dispfield where UID=:HostUId and "
                                     "TableID =:HostTableID"),
                      {{QStringLiteral(":HostUId"), user}, {QStringLiteral(":HostTableID"), appId}});
    // The column positions are the same for every row, so they are looked up once before the loop.
    const QSqlRecord r = q.record();
    const int name = r.indexOf(QStringLiteral("FieldName"));
    const int read = r.indexOf(QStringLiteral("ReadRight"));
    const int write = r.indexOf(QStringLiteral("WriteRight"));
    QList<FieldRight> fields;
    while (q.next()) {
        fields.append({q.value(name).toString(), CoreSql::flagValue(q.value(read)),
                       CoreSql::flagValue(q.value(write))});
    }
    return fields;
}

void SaveFieldRights(const QString &user, const QVariant &appId, const QList<FieldRight> &fields)
{
    // Created before the transaction below begins, so undoing that transaction does not take the
    // table away again.
    if (!hasTable(QStringLiteral("usys_dispfield")))
        CreateDispFieldTable(Db::shared());
    Transaction t;
    begin(t);
    // Only this user's rows for this application are cleared. With an empty list none come back,
    // and ReadFieldRights then returns an empty list.
    run(Db::shared(), QStringLiteral("delete FROM usys_dispField where UId=:hostUid and Tableid=:hostTableID "),
        {{QStringLiteral(":hostUid"), user}, {QStringLiteral(":hostTableID"), appId}});
    for (const FieldRight &f : fields) {
        run(Db::shared(), QStringLiteral("insert into usys_dispField (Uid,") + quotedName(QStringLiteral("TableID"))
                + QStringLiteral(",FieldName,WriteRight,ReadRight)"
                                 " Values(:HostUserName,:HostAppID,:HostField,:HostWrite,"
                                 ":HostRead)"),
            {{QStringLiteral(":HostUserName"), user},
             {QStringLiteral(":HostAppID"), appId},
             {QStringLiteral(":HostField"), f.field},
             {QStringLiteral(":HostWrite"), f.write ? 1 : 0},
             {QStringLiteral(":HostRead"), f.read ? 1 : 0}});
    }
    commit(t);
}

// The empty line is written even when one side has no entries: the user "admin" without
// departments gives "admin" plus 11 blanks, then an empty line.
QStringList GrantList(const QStringList &users, const QStringList &departments)
{
    QStringList lines;
    for (const QString &u : users)
        lines << PadRight(u, 16);
    lines << QString();
    for (const QString &d : departments)
        lines << PadRight(d, 16);
    return lines;
}

// The caption has to be padded as GrantList pads it: "ADMIN" with 11 blanks finds the line of
// "admin", but a bare "admin" does not.
bool GrantListHas(const QStringList &lines, const QString &caption)
{
    return lines.contains(caption, Qt::CaseInsensitive);
}
