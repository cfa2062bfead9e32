/*
 * Keeps the application catalogue in usys_system, writes the operation log and offers small
 * helpers. Statements go through Db::run on the shared connection, except that a log row can be
 * written on a connection the caller passes. The catalogue forms a tree by codes: a row's Parent
 * holds the child code of the row above it, while single rows are addressed by id and shown in
 * dispid order. Several reads depend on the global CurAppTitle, so it must be set before they are
 * called.
 */
#include "core/AppCatalog.h"

#include "core/CoreSql.h"
#include "core/DataModule.h"
#include "core/DesignStore.h"
#include "core/Globals.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/text/Clock.h"

#include <QDir>
#include <QSqlQuery>
#include <QSqlRecord>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

using Db::run;

namespace {

// max(id) over an empty table still returns one row, holding null, which toInt turns into 0. The
// table name is joined into the statement as text, so pass fixed names only.
int maxIdOf(const QString &table)
{
    QSqlQuery q = run(Db::shared(), QStringLiteral("select max(id) from ") + table);
    return q.next() ? q.value(0).toInt() : 0;
}

// Runs the statements of one change as one transaction (a savepoint inside the caller's).
class Change
{
public:
    // Throws when the transaction did not start, so that no statement of the change runs outside
    // it. The owner must call commit() as its last step; an exception before that destroys m_tx
    // uncommitted.
    Change()
    {
        if (!m_tx.isActive())
            throw DbError(m_tx.error());
    }
    void commit()
    {
        if (!m_tx.commit())
            throw DbError(m_tx.error());
    }

private:
    Transaction m_tx;
};

} // namespace

// ---- operation log ----------------------------------------------------------------------------

void WriteLog(const QString &Type, const QString &App)
{
    WriteLog(Type, App, Db::shared());
}

void WriteLog(const QString &Type, const QString &App, Db::Connection &c)
{
    try {
        if (!c.isOpen())
            return;
        const SqlDialect &d = c.dialect();
        // The clock is read once, so that date and time belong to the same moment even when the
        // row is written around midnight.
        const QDateTime now = Clock::now();
        const QString sql = QStringLiteral("insert into usys_log(") + d.quoteName(QStringLiteral("应用名称"))
            + QLatin1Char(',') + d.quoteName(QStringLiteral("类型")) + QLatin1Char(',')
            + d.quoteName(QStringLiteral("用户")) + QLatin1Char(',')
            + d.quoteName(QStringLiteral("日期")) + QLatin1Char(',')
            + d.quoteName(QStringLiteral("时间"))
            + QStringLiteral(")\n Values(:HostApp,:HostType,:HostUser,:HostDate,:HostTime)");
        const CoreSql::Binds binds = {
            {QStringLiteral(":HostApp"), App.isEmpty() ? GetLocalIP() : App},
            {QStringLiteral(":HostType"), Type},
            {QStringLiteral(":HostUser"), CurUserName},
            {QStringLiteral(":HostDate"), now.date().toString(QStringLiteral("yyyy-MM-dd"))},
            {QStringLiteral(":HostTime"), now.time().toString(QStringLiteral("hh:mm:ss"))},
        };
        if (c.inTransaction()) {
            // A failed statement would abort the caller's whole transaction on PostgreSQL.
            Transaction t(c);
            // Without a savepoint the log row is skipped rather than risk the caller's
            // transaction.
            if (!t.isActive())
                return;
            Db::run(c, sql, binds);
            // This ends only the savepoint: the log row lasts only if the caller's own transaction
            // is committed too.
            t.commit();
        } else {
            Db::run(c, sql, binds);
        }
    } catch (...) {
        // A log row may be lost; the action it records must not fail for it.
    }
}

// Read from the C library: Qt Network and the Kerberos and proxy libraries it brings would be
// loaded at every start for this one address.
QString GetLocalIP()
{
    QString address;
    ifaddrs *all = nullptr;
    if (getifaddrs(&all) != 0)
        return address;
    for (const ifaddrs *a = all; a; a = a->ifa_next) {
        // getifaddrs lists interfaces without an address as well, with ifa_addr null, so that test
        // has to come before the family is read.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto *in = reinterpret_cast<const sockaddr_in *>(a->ifa_addr);
        // Each match overwrites the one before, so the last in the system's list is returned.
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            address = QString::fromLatin1(text);
    }
    // The list belongs to the caller of getifaddrs; the address has already been copied into the
    // QString.
    freeifaddrs(all);
    return address;
}

// ---- small shared routines --------------------------------------------------------------------

bool DeleteFiles(const QString &folder)
{
    // An empty path means the current directory to QDir, so without this check the working
    // directory would be deleted.
    if (folder.trimmed().isEmpty())
        return false;
    return QDir(folder).removeRecursively();
}

QString LookupListValue(const NameValueList &editor, const QString &key)
{
    // A missing key and a key with an empty value are treated alike: both give the key back.
    const QString value = editor.value(key);
    return value.isEmpty() ? key : value;
}

// ---- catalogue --------------------------------------------------------------------------------

bool AppTitleExists(const QString &Owner)
{
    QSqlQuery q = run(Db::shared(), QStringLiteral("SELECT AppTitle,owner FROM  usys_system where "
                                     "AppTitle=:HostTitle  and owner=:HostOwner"),
                      {{QStringLiteral(":HostTitle"), CurAppTitle},
                       {QStringLiteral(":HostOwner"), Owner}});
    return q.next();
}

int GetMaxSystemId()
{
    return maxIdOf(QStringLiteral("usys_system"));
}

// This is a forecast, not a reservation. With ids 1 to 6 left after row 7 was deleted it gives 7
// again, while a database that numbers rows itself may give 8; AddCatalogRow therefore uses it
// only where the program supplies the ids.
int GetMaxId()
{
    return GetMaxSystemId() + 1;
}

int GetMaxInformId()
{
    return maxIdOf(QStringLiteral("usys_inform")) + 1;
}

QString NextChildCode()
{
    // As text "A100000" sorts below "A99999": the longest code is the greatest.
    QSqlQuery q = run(Db::shared(), QStringLiteral("select child from usys_system"));
    QString greatest;
    while (q.next()) {
        const QString code = q.value(0).toString().trimmed();
        // Length decides first and text only between equal lengths: of "A00005", "A99999" and
        // "A100000" the last wins, though as plain text it would sort below "A99999".
        if (code.size() > greatest.size()
            || (code.size() == greatest.size() && code > greatest))
            greatest = code;
    }
    const QString next = IncCode(greatest);
    return next == u"10" ? QStringLiteral("A00001") : next;
}

// The column names become part of the statement text and must come from the program; the values
// are bound.
int AddCatalogRow(const QList<QPair<QString, QVariant>> &columns)
{
    QStringList names;
    QStringList marks;
    CoreSql::Binds binds;
    for (const auto &c : columns) {
        names << c.first;
        // The mark is numbered by the binds collected so far, so three columns get :v0, :v1 and
        // :v2, in step with their names.
        marks << QStringLiteral(":v%1").arg(binds.size());
        binds.append({marks.last(), c.second});
    }
    Change change;
    int id = 0;
    if (Db::dialect().programSuppliesIdentity()) {
        // The id is computed inside the transaction and bound twice, as id and as dispid, so one
        // insert completes the row.
        id = GetMaxId();
        binds.append({QStringLiteral(":Hostid"), id});
        binds.append({QStringLiteral(":hostdispid"), id});
        run(Db::shared(), QStringLiteral("insert into  usys_system(id,") + names.join(u',')
                + QStringLiteral(",dispid) values(:Hostid,") + marks.join(u',')
                + QStringLiteral(",:hostdispid)"),
            binds);
    } else {
        // Ids are never reused: after the last rows were deleted max(id) + 1 is not the id the
        // database gives, so the id is taken from the insert itself.
        const QString insert = QStringLiteral("insert into  usys_system(") + names.join(u',')
                               + QStringLiteral(") values(") + marks.join(u',')
                               + QLatin1Char(')');
        // PostgreSQL hands the new id back as a result row of the insert; the other databases are
        // asked through lastInsertId.
        if (Db::shared().kind() == Db::Kind::PostgreSql) {
            QSqlQuery q = run(Db::shared(), insert + QStringLiteral(" returning id"), binds);
            if (!q.next())
                throw DbError(QStringLiteral("新目录的编号没有返回"));
            id = q.value(0).toInt();
        } else {
            QSqlQuery q = run(Db::shared(), insert, binds);
            id = q.lastInsertId().toInt();
        }
        // The display order equals the id, which is known only after the insert, hence a second
        // statement. The surrounding Change keeps a row without its dispid from being committed if
        // this one fails.
        run(Db::shared(), QStringLiteral("Update usys_system set dispid=:hostdispid where id=:HostIndex"),
            {{QStringLiteral(":hostdispid"), id}, {QStringLiteral(":HostIndex"), id}});
    }
    change.commit();
    return id;
}

int AddTreeNode(const QString &ParentCode)
{
    return AddCatalogRow({{QStringLiteral("Parent"), ParentCode},
                          {QStringLiteral("child"), NextChildCode()},
                          {QStringLiteral("Apptitle"), QStringLiteral("新目录")}});
}

// The statement names this one row only. Rows below it still carry its code as their Parent, so a
// caller that removes a branch has to delete them as well. An id that does not exist deletes
// nothing and raises no error.
void DeleteTreeNode(int Id)
{
    run(Db::shared(), QStringLiteral("delete from usys_system where id=:HostIndex"),
        {{QStringLiteral(":HostIndex"), Id}});
}

// Changes the title in usys_system alone. Other system tables refer to an application by its
// title, and RenameTableName and RenameAppName carry the new one over to them.
void RenameTreeNode(int Id, const QString &Caption)
{
    run(Db::shared(), QStringLiteral("Update usys_system set  Apptitle=:hostcaption where id=:HostIndex"),
        {{QStringLiteral(":hostcaption"), Caption}, {QStringLiteral(":HostIndex"), Id}});
}

// The target is given by id, but Parent stores a code, so the target's child code is looked up
// first. Only the node's own row changes; its descendants follow because they refer to its code,
// which stays the same.
void MoveTreeNode(int NewParentId, int NodeId)
{
    QSqlQuery q = run(Db::shared(), QStringLiteral("select child from usys_system where id=:HostIndex"),
                      {{QStringLiteral(":HostIndex"), NewParentId}});
    // Without its target the node would hang under no parent and vanish from the tree.
    if (!q.next())
        throw DbError(QStringLiteral("目标节点不存在，无法移动"));
    const QString parentCode = q.value(0).toString();
    run(Db::shared(), QStringLiteral("Update usys_system set  Parent=:hostparentid where id=:HostIndex"),
        {{QStringLiteral(":hostparentid"), parentCode}, {QStringLiteral(":HostIndex"), NodeId}});
}

// A table name cannot be bound as a value, so it is quoted into the text. All rows with the old
// title are changed, and finding none is no error.
void RenameTableName(const QString &Table, const QString &OldTitle, const QString &NewTitle)
{
    run(Db::shared(), QStringLiteral("Update ") + CoreSql::quotedName(Table)
            + QStringLiteral(" Set TableName =:HostNewTitle\n where TableName= :HostOldTitle"),
        {{QStringLiteral(":HostNewTitle"), NewTitle}, {QStringLiteral(":HostOldTitle"), OldTitle}});
}

void RenameAppName(const QString &Table, const QString &OldTitle, const QString &NewTitle)
{
    run(Db::shared(), QStringLiteral("Update ") + CoreSql::quotedName(Table)
            + QStringLiteral(" Set AppName =:HostNewTitle\n where AppName= :HostOldTitle"),
        {{QStringLiteral(":HostNewTitle"), NewTitle}, {QStringLiteral(":HostOldTitle"), OldTitle}});
}

// For titles t1 and t2 the result is AppName='t1' or AppName='t2', without brackets: put it in
// brackets before joining it to another condition with "and", which binds tighter than "or". Test
// for the empty result before placing it after "where".
QString OwnerAppFilter(const QString &Owner)
{
    QSqlQuery q = run(Db::shared(), QStringLiteral("Select AppTitle from  usys_system\n where Owner =:HostOwner"),
                      {{QStringLiteral(":HostOwner"), Owner}});
    QStringList parts;
    while (q.next())
        parts.append(QStringLiteral("AppName='") + QuoteSqlText(q.value(0).toString())
                     + QLatin1Char('\''));
    return parts.join(QStringLiteral(" or "));
}

// Both outputs are overwritten in every case; without a usable row Table comes back empty.
void GetAppTables(QString &Alias, QString &Table)
{
    QSqlQuery q = run(Db::shared(), QStringLiteral("SELECT firsttable,Databasalias,ExtTable FROM  usys_system "
                                     "where AppTitle=:HostTitle"),
                      {{QStringLiteral(":HostTitle"), CurAppTitle}});
    QString firstTable;
    QString alias;
    bool extTable = false;
    while (q.next()) {
        // Several rows may carry the same title; the first with a non-blank first table supplies
        // the table, alias and flag together.
        if (!q.value(0).toString().trimmed().isEmpty()) {
            firstTable = q.value(0).toString();
            alias = q.value(1).toString();
            extTable = CoreSql::flagValue(q.value(2));
            break;
        }
    }
    // On SQL Server the alias is fixed, whatever the row says. On Jet it is empty unless the row
    // is flagged ExtTable; in the remaining cases the row's own alias counts.
    if (IsSQLServer)
        Alias = QStringLiteral("Control");
    else if (IsJetDB && !extTable)
        Alias.clear();
    else
        Alias = alias;
    Table = firstTable;
}

// An id that is not a number becomes 0 and is looked up as such.
int CountMasterDetail(const QString &Id)
{
    return int(DesignStore::load(Id.trimmed().toInt(), DesignStore::Kind::MasterDetail)
                   .items.size());
}

void GetFirstTable(const QString &Title, QString &Table)
{
    try {
        QSqlQuery q = run(Db::shared(), QStringLiteral("select FirstTable from usys_system  where "
                                         "apptitle=:Hostid"),
                          {{QStringLiteral(":Hostid"), Title}});
        // Takes the first row even if its table is blank, unlike GetAppTables, so Table can come
        // back empty.
        if (q.next())
            Table = q.value(0).toString();
    } catch (const DbError &) {
    }
}

void LoadSharedApps()
{
    // Emptied before the read, so after an error the list holds no entries from an earlier call.
    SharedAppList.clear();
    try {
        // Both 1 and -1 count as true, since some databases store a true flag as -1.
        QSqlQuery q = run(Db::shared(), QStringLiteral("Select AppTitle from   usys_system where "
                                         "ShareFlag=:hostShareFlag1 or ShareFlag=:hostShareFlag2"),
                          {{QStringLiteral(":hostShareFlag1"), 1},
                           {QStringLiteral(":hostShareFlag2"), -1}});
        while (q.next())
            SharedAppList.append(q.value(0).toString().trimmed());
    } catch (const DbError &) {
    }
}

namespace {
// A column absent from the result gives an empty text instead of an error.
QString catalogText(const QSqlQuery &q, const QSqlRecord &r, const char *name)
{
    const int i = r.indexOf(QString::fromLatin1(name));
    return i < 0 ? QString() : q.value(i).toString();
}

CatalogNode catalogNode(const QSqlQuery &q, const QSqlRecord &r)
{
    CatalogNode row;
    row.id = q.value(r.indexOf(QStringLiteral("id")));
    // The two codes are taken as stored. A null Parent must stay a null string here, because
    // CatalogTree recognises rows without a parent by it.
    row.parent = catalogText(q, r, "parent");
    row.child = catalogText(q, r, "child");
    row.title = catalogText(q, r, "AppTitle").trimmed();
    row.firstTable = catalogText(q, r, "FirstTable").trimmed();
    row.flag = catalogText(q, r, "Flag").trimmed();
    row.owner = catalogText(q, r, "Owner").trimmed();
    const QVariant share = q.value(r.indexOf(QStringLiteral("ShareFlag")));
    row.shared = !share.isNull() && share.toInt() != 0;
    row.exeFileName = catalogText(q, r, "ExeFileName");
    return row;
}
} // namespace

QList<CatalogNode> CatalogChildren(const QString &parent)
{
    QSqlQuery q = Db::run(Db::shared(),
                          QStringLiteral("Select * from   usys_system where Parent=:hostid"
                                         " order by dispid"),
                          {{QStringLiteral(":hostid"), parent}});
    QList<CatalogNode> rows;
    // The column positions are the same for all rows, so the record is fetched once before the
    // loop.
    const QSqlRecord r = q.record();
    while (q.next())
        rows << catalogNode(q, r);
    return rows;
}

// Codes compare as the catalogue's column does: without case.
CatalogTree::CatalogTree()
{
    // The tree is a snapshot: changes made to the catalogue later are seen only by a new
    // CatalogTree. Sorting the whole table by dispid is enough, as appending keeps that order
    // within each parent's list.
    QSqlQuery q = Db::run(Db::shared(),
                          QStringLiteral("Select * from usys_system order by dispid"), {});
    const QSqlRecord r = q.record();
    while (q.next()) {
        CatalogNode row = catalogNode(q, r);
        if (row.parent.isNull())   // no parent code: under no node, as the statement says
            continue;
        // The key is made before the row is moved into the list. children() lowers its argument
        // the same way, so "a00001" finds the rows stored under "A00001".
        const QString key = row.parent.toLower();
        m_children[key] << std::move(row);
    }
}

// An unknown code, like a leaf's, gives an empty list.
QList<CatalogNode> CatalogTree::children(const QString &parent) const
{
    return m_children.value(parent.toLower());
}
