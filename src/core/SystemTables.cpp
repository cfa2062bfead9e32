/*
 * Describes the system tables once and creates, upgrades and writes them from that description.
 * Each column is tagged with the sets it belongs to; a creator restricts a table to one set, and
 * the result becomes SQL for the connection's dialect. Statements go through
 * SystemTablesSql::exec, which turns database errors into SchemaError, so that is the one type the
 * functions here catch. CreateSystemTables makes the full set in one transaction, the single-table
 * creators make the first-use set, and the upgrade functions add columns an older table lacks.
 */
#include "core/SystemTables.h"

#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/text/Passwords.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

// Wider than the definitions below: USYS_ORDERLIST and sfz have no entry in buildDefs, so
// CreateSystemTables does not make them and SystemTableDef raises SchemaError for them.
const QStringList SystemTableNames = {
    QStringLiteral("USYS_SYSTEM"),   QStringLiteral("USYS_DICT"),
    QStringLiteral("USYS_USERS"),    QStringLiteral("USYS_ORDERLIST"),
    QStringLiteral("USYS_DISPLIST"), QStringLiteral("USYS_DOTAB"),
    QStringLiteral("USYS_DOTAB1"),   QStringLiteral("USYS_DISPFIELD"),
    QStringLiteral("USYS_XLSTAB"),   QStringLiteral("USYS_XLSTAB1"),
    QStringLiteral("USYS_MASTDETAIL"), QStringLiteral("USYS_USERGROUP"),
    QStringLiteral("USYS_LOG"),      QStringLiteral("USYS_ONLINE"),
    QStringLiteral("USYS_INFORM"),   QStringLiteral("USYS_INFORM1"),
    QStringLiteral("USYS_DOWNLOAD"), QStringLiteral("USYS_SETUP"),
    QStringLiteral("USYS_EVERYDAY"), QStringLiteral("sfz"),
};

const QStringList SystemFunctionCaptions = {
    QStringLiteral("事件提醒"), QStringLiteral("用户管理"), QStringLiteral("更改口令"),
    QStringLiteral("数据字典"), QStringLiteral("信息维护"), QStringLiteral("数据导出"),
    QStringLiteral("数据导入"), QStringLiteral("在线用户"), QStringLiteral("操作日志"),
    QStringLiteral("信息发布"), QStringLiteral("历史消息"), QStringLiteral("背景音乐"),
    QStringLiteral("设置音乐"), QStringLiteral("重新登录"), QStringLiteral("锁定应用"),
    QStringLiteral("系统备份"), QStringLiteral("退出应用"),
};

const QStringList ToolCommands = {
    QStringLiteral("Explorer.exe"),
    QStringLiteral("Explorer.exe ::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"),
    QStringLiteral("Control.exe printers"),
    QStringLiteral("Control.exe TimeDate.cpl"),
    QStringLiteral("notepad.exe"),
    QStringLiteral("write.exe"),
    QStringLiteral("calc.exe"),
    QStringLiteral("MPLAYER.EXE"),
    QStringLiteral("CDPLAYER.EXE"),
    QStringLiteral("command.com"),
    QStringLiteral("WINMINE.EXE"),
    QStringLiteral("MSHEARTS.EXE"),
    QStringLiteral("sol.exe"),
    QStringLiteral("FREECELL.EXE"),
    QStringLiteral("pbrush.exe"),
    QStringLiteral("SNDREC32.EXE"),
    QStringLiteral("Control.exe"),
};

// Sunday comes first, so a QDate::dayOfWeek value (Monday 1 to Sunday 7) becomes an index by
// taking it modulo 7: Sunday gives 7 % 7 = 0.
const QStringList WeekDayNames = {
    QStringLiteral("星期日"), QStringLiteral("星期一"), QStringLiteral("星期二"),
    QStringLiteral("星期三"), QStringLiteral("星期四"), QStringLiteral("星期五"),
    QStringLiteral("星期六"),
};

namespace {

// Short names for the set combinations used in the column lists.
constexpr unsigned Full = FullSet;
constexpr unsigned FullFirst = FullSet | FirstUse;
constexpr unsigned FullLib = FullSet | SystemLibrary;
// Despite the name this leaves out AddedByUpgrade. A column that older tables must also receive
// needs Upg beside it.
constexpr unsigned AllSets = FullSet | FirstUse | SystemLibrary;
constexpr unsigned Upg = AddedByUpgrade;

// Names are read as UTF-8 because some are Chinese, such as those of USYS_LOG. The helpers below
// pass width 0 for every type but text, the only one that takes a width.
ColumnDef col(const char *name, ColumnType type, int width, unsigned sets)
{
    ColumnDef c;
    c.name = QString::fromUtf8(name);
    c.type = type;
    c.width = width;
    c.sets = sets;
    return c;
}

ColumnDef ident(const char *name, unsigned sets) { return col(name, ColumnType::Identity, 0, sets); }
ColumnDef integer(const char *name, unsigned sets) { return col(name, ColumnType::Integer, 0, sets); }
ColumnDef real(const char *name, unsigned sets) { return col(name, ColumnType::Float, 0, sets); }
ColumnDef text(const char *name, int width, unsigned sets)
{
    return col(name, ColumnType::Text, width, sets);
}
ColumnDef memo(const char *name, unsigned sets) { return col(name, ColumnType::Memo, 0, sets); }
ColumnDef flag(const char *name, unsigned sets) { return col(name, ColumnType::Flag, 0, sets); }
ColumnDef date(const char *name, unsigned sets) { return col(name, ColumnType::DateTime, 0, sets); }
ColumnDef image(const char *name, unsigned sets) { return col(name, ColumnType::Image, 0, sets); }

// Leaves the indexes empty; a table that needs one gets it afterwards through defs.last(), as
// USYS_SYSTEM does.
TableDef table(const char *name, QList<ColumnDef> columns)
{
    TableDef t;
    t.name = QString::fromUtf8(name);
    t.columns = std::move(columns);
    return t;
}

// The order here is the order in which CreateSystemTables makes the tables. A column added to a
// table that libraries already have needs the Upg flag as well as its creation sets, since
// addMissingColumns looks at that set alone. With Upg alone, a column is missing from a newly
// created table until the upgrade runs.
QList<TableDef> buildDefs()
{
    QList<TableDef> defs;
    // GroupField has only the Upg flag: CreateSystemTables leaves it out, and UpgradeSystemTable
    // or SetGroupField adds it later.
    defs << table("USYS_SYSTEM", {
        ident("id", FullLib),
        text("parent", 50, FullLib),
        text("child", 50, FullLib),
        text("AppTitle", 50, FullLib),
        text("FirstTable", 100, FullLib),
        memo("FirstFieldlist", FullLib),
        text("SecondTable", 100, FullLib),
        memo("SecondFieldList", FullLib),
        text("EqualField", 40, FullLib),
        memo("FormData", FullLib),
        memo("FormData1", FullLib),
        text("UserName", 40, FullLib),
        text("Passwd", 20, FullLib),
        text("DatabasAlias", 255, FullLib),
        text("ServerType", 10, FullLib),
        text("CreatePerson", 12, FullLib),
        text("Owner", 12, FullLib),
        date("CreateDate", FullLib),
        text("Description", 255, FullLib),
        flag("ShareFlag", FullLib),
        text("ExeFileName", 100, FullLib),
        integer("OrderID", FullLib),
        integer("dispID", FullLib),
        text("Flag", 1, FullLib),
        text("PageField", 40, FullLib),
        integer("PageCount", FullLib),
        memo("PageCaption", FullLib),
        flag("ShortCut", FullLib),
        flag("CountFlag", FullLib),
        integer("FormStyle", FullLib),
        text("GroupText", 80, FullLib),
        flag("GroupRecn", FullLib),
        flag("ExtTable", FullLib),
        text("sFilter", 60, FullLib),
        text("hasMenu", 1, FullLib),
        text("Toolbar", 1, FullLib),
        memo("button", FullLib),
        text("Navigator", 1, FullLib),
        text("RecordHints", 10, FullLib),
        text("WindowStyle", 10, FullLib),
        flag("GroupCoding", FullLib),
        integer("IconIndex", FullLib),
        text("GroupHints", 20, FullLib),
        text("DDLSQL", 255, FullLib | Upg),
        text("DDLHint", 30, FullLib | Upg),
        text("QueryField", 255, FullLib | Upg),
        flag("DetailTable", FullLib),
        flag("QueryMode", FullLib | Upg),
        flag("UpdateMode", FullLib | Upg),
        text("ReportTitle", 50, FullLib | Upg),
        text("DeptidName", 30, FullLib | Upg),
        text("GroupField", 50, Upg),
    });
    // The navigator and the dictionary find a node's children by their parent code.
    defs.last().indexes << IndexDef{QStringLiteral("usys_system_parent"),
                                    {QStringLiteral("parent")}};
    // The state column must stay out of the creation sets: UpgradeUsersTable gives users their
    // first state only in the run that adds the column.
    defs << table("USYS_USERS", {
        ident("id", FullFirst),
        text("uid", 16, FullFirst),
        text("pwd", 8, FullFirst),
        text("ulevel", 1, FullFirst),
        text("ugroup", 20, FullFirst),
        text("descrip", 10, FullFirst),
        text("state", 4, Upg),
    });
    defs << table("USYS_DISPLIST", {
        integer("Appid", FullFirst),
        text("UserID", 10, FullFirst),
        flag("browseRight", FullFirst),
        flag("updateRight", FullFirst),
        flag("addRight", FullFirst),
        flag("deleteRight", FullFirst),
        flag("printRight", FullFirst),
        flag("exportRight", FullFirst),
    });
    // The system library carries the footer and multi-level title columns too, so that a
    // dictionary survives a round trip through a ".tqb" file whole.
    defs << table("USYS_DICT", {
        ident("id", AllSets),
        text("EField", 20, AllSets),
        text("Type", 8, AllSets),
        integer("FieldSize", AllSets),
        text("Fieldkey", 1, AllSets),
        text("Cfield", 20, AllSets),
        text("EqualField", 40, AllSets),
        text("TableName", 100, AllSets),
        memo("Range", AllSets),
        flag("IsNull", AllSets),
        flag("AutoAdd", AllSets),
        flag("isUnique", AllSets),
        integer("IsDefine", AllSets),
        text("RField", 20, AllSets),
        text("childField", 20, AllSets),
        flag("DocFile", AllSets),
        text("FromTable", 100, AllSets),
        text("FromFieldName", 50, AllSets),
        text("DefaultValue", 100, AllSets),
        flag("ChooseInput", AllSets),
        real("Maxvalue", AllSets),
        real("Minvalue", AllSets),
        flag("Radio", AllSets),
        flag("CountFlag", AllSets),
        flag("fvtSum", FullLib),
        flag("fvtAvg", FullLib),
        flag("fvtCount", FullLib),
        text("DisplayFormat", 20, AllSets),
        text("GridTitleCaption", 80, FullLib),
        text("Digit", 1, AllSets),
        flag("readonly", AllSets | Upg),
        flag("choosegrid", AllSets | Upg),
        flag("Event", FullLib | Upg),
        text("FromTableSQL", 255, FullLib | Upg),
        text("EventName", 30, FullLib | Upg),
        integer("IntervalDay", FullLib),
        flag("choosewindow", AllSets | Upg),
    });
    // Tableid is generated here but is a plain integer in USYS_DOTAB1, where the insert has to
    // supply it. USYS_XLSTAB and USYS_XLSTAB1 are built the same way.
    defs << table("USYS_DOTAB", {
        ident("Tableid", FullFirst),
        text("TableName", 100, FullFirst),
        text("AppName", 50, FullFirst),
        text("DotName", 100, FullFirst),
    });
    defs << table("USYS_DOTAB1", {
        integer("Tableid", FullFirst),
        text("Field", 20, FullFirst),
        text("BookMark", 20, FullFirst),
    });
    defs << table("USYS_DISPFIELD", {
        text("Uid", 10, FullFirst),
        integer("TableID", FullFirst),
        text("FieldName", 20, FullFirst),
        flag("WriteRight", FullFirst),
        flag("ReadRight", FullFirst),
    });
    // Belongs to the full set only, so restricting it to FirstUse would leave no columns;
    // CreateSystemTables is what makes it.
    defs << table("USYS_XLSTAB", {
        ident("Tableid", Full),
        text("TableName", 100, Full),
        text("AppName", 50, Full),
        text("xlsFileName", 100, Full),
        integer("Firstrow", Full),
        text("sheetname", 30, Full),
        text("reportname", 40, Full),
    });
    defs << table("USYS_XLSTAB1", {
        integer("Tableid", Full),
        text("Field", 20, Full),
        integer("col", Full),
    });
    // ID and DetailId are plain integers, so the database generates neither and an insert has to
    // bring them.
    defs << table("USYS_MASTDETAIL", {
        integer("ID", FullFirst),
        text("MField1", 40, FullFirst),
        text("MField2", 40, FullFirst),
        text("SecondTable", 100, FullFirst),
        memo("FieldList", FullFirst),
        integer("DetailId", FullFirst),
        memo("FormData", FullFirst),
        text("DField1", 40, FullFirst),
        text("DField2", 40, FullFirst),
        text("DetailTitle", 50, FullFirst),
        text("sFilter", 80, FullFirst),
    });
    defs << table("USYS_USERGROUP", {
        text("GroupName", 50, Full),
    });
    defs << table("USYS_LOG", {
        ident("编号", Full),
        text("应用名称", 50, Full),
        text("类型", 10, Full),
        text("用户", 10, Full),
        date("日期", Full),
        text("时间", 20, Full),
    });
    defs << table("USYS_ONLINE", {
        text("用户", 12, Full),
        text("登录时间", 30, Full),
        integer("登录次数", Full),
        text("计算机名称", 20, Full),
        flag("在线情况", Full),
        text("最后一次在线时间", 30, Full),
    });
    defs << table("USYS_INFORM", {
        ident("ID", FullFirst),
        text("Title", 40, FullFirst),
        memo("Content", FullFirst),
        text("Editor", 16, FullFirst),
        date("InformDate", FullFirst),
        memo("ShareMemo", FullFirst),
        image("attatch", FullFirst),
        text("attatchFilename", 50, FullFirst),
    });
    // ID is generated in USYS_INFORM but not here, so it may repeat, for example once for each
    // user name.
    defs << table("USYS_INFORM1", {
        integer("ID", FullFirst),
        text("UserName", 20, FullFirst),
        flag("AlreadyRead", FullFirst),
    });
    defs << table("USYS_DOWNLOAD", {
        text("address", 20, Full),
        text("port", 20, Full),
        text("username", 20, Full),
        text("password", 20, Full),
    });
    // Nothing in the definition limits this table to one row; SetSystemTitle does so by emptying
    // it before each insert.
    defs << table("USYS_SETUP", {
        text("title", 120, Full),
    });
    defs << table("USYS_EVERYDAY", {
        ident("ID", Full),
        text("hints", 200, Full),
    });
    return defs;
}

// The two-character password the first-use users "user" and "guest" start with.
const QString FirstUseDefaultPassword = QStringLiteral("11");

// Raises SchemaError for a closed connection before a dialect is asked for, so functions that
// catch SchemaError treat it like a failed statement.
const SqlDialect &dialectOf(Db::Connection &c)
{
    if (!c.isOpen())
        throw SchemaError(QStringLiteral("数据库没有连接"));
    return c.dialect();
}

// Opens no transaction of its own. CreateUsersTable wraps it in one because rows must follow; the
// other creators call it directly and pass a SchemaError on to their caller.
void createTable(Db::Connection &c, const QString &name, unsigned set)
{
    for (const QString &sql : createTableStatements(SystemTableDef(name).restrictedTo(set),
                                                    dialectOf(c)))
        SystemTablesSql::exec(c, sql);
}

// Values are bound by position as uid, ulevel, pwd, descrip, so each caller's list must keep that
// order. The id is left to the identity column.
QString usersInsert(const SqlDialect &d)
{
    return QStringLiteral("insert into ") + d.quoteName(QStringLiteral("USYS_USERS"))
           + QStringLiteral(" (uid, ulevel, pwd, descrip) values (?, ?, ?, ?)");
}

// Adds the columns of the upgrade set that the table lacks, each by its own statement.
bool addMissingColumns(Db::Connection &c, const QString &tableName)
{
    const SqlDialect &d = dialectOf(c);
    // Compared without case, because PostgreSQL may report "ddlsql" for a column defined as
    // DDLSQL, and adding it again would fail.
    const QStringList existing = SystemTablesSql::columnsOf(c, tableName);
    bool added = false;
    for (const ColumnDef &col : SystemTableDef(tableName).restrictedTo(AddedByUpgrade).columns) {
        if (existing.contains(col.name, Qt::CaseInsensitive))
            continue;
        // Outside a caller's transaction, columns added before a failing statement stay; the next
        // run skips them and goes on with the rest.
        SystemTablesSql::exec(c, addColumnStatement(tableName, col, d));
        added = true;
    }
    // True when at least one column was new, whichever it was.
    return added;
}

// Catalogue ids arrive as text from the windows; the column is an integer.
QVariant idValue(const QString &id)
{
    // " 42 " is bound as the integer 42. Text that is not a number is passed on as it came,
    // untrimmed, and the database decides what to make of it.
    bool ok = false;
    const int n = id.trimmed().toInt(&ok);
    return ok ? QVariant(n) : QVariant(id);
}

} // namespace

const QList<TableDef> &SystemTableDefs()
{
    // Built at the first call and kept for the life of the program, so references handed out by
    // SystemTableDef stay valid.
    static const QList<TableDef> defs = buildDefs();
    return defs;
}

const TableDef &SystemTableDef(const QString &name)
{
    // "usys_dict" finds USYS_DICT. An unknown name raises rather than returning a null, so callers
    // use the reference without a check.
    for (const TableDef &t : SystemTableDefs()) {
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    }
    throw SchemaError(QStringLiteral("不是系统表: ") + name);
}

namespace SystemTablesSql {

void exec(Db::Connection &c, const QString &sql, const QVariantList &values)
{
    // The values fill the question marks in order. Callers above this layer then have a single
    // error type to handle.
    try {
        Db::run(c, sql, Db::positional(values));
    } catch (const DbError &e) {
        throw SchemaError(e.message());
    }
}

QStringList columnsOf(Db::Connection &c, const QString &table)
{
    // The condition matches no row, but the result still names its columns, so this works on each
    // engine without reading its own catalogue. A missing table makes the query fail and raises,
    // which callers can use as a test. Names come back in the engine's own case.
    QSqlQuery q(c.db());
    if (!q.exec(QStringLiteral("select * from ") + dialectOf(c).quoteName(table)
                + QStringLiteral(" where 1 = 0")))
        throw SchemaError(DbErrorMessage(q.lastError()));
    QStringList out;
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i)
        out << r.fieldName(i);
    return out;
}

bool tableExists(Db::Connection &c, const QString &table)
{
    // QSql::Tables lists ordinary tables, so a view of the same name does not count.
    return c.db().tables(QSql::Tables).contains(table, Qt::CaseInsensitive);
}

} // namespace SystemTablesSql

void CreateSystemTables(Db::Connection &c)
{
    const SqlDialect &d = dialectOf(c);
    // Committed after the last table. SQLite and PostgreSQL also roll back created tables, so a
    // failure there leaves no partial set behind.
    SystemTablesSql::Tx tx(c);
    for (const TableDef &t : SystemTableDefs()) {
        for (const QString &sql : createTableStatements(t.restrictedTo(FullSet), d))
            SystemTablesSql::exec(c, sql);
        // The user goes in as soon as the table exists. The row has no state yet, because that
        // column comes with UpgradeUsersTable.
        if (t.name == QLatin1String("USYS_USERS")) {
            SystemTablesSql::exec(c, usersInsert(d),
                                  {QStringLiteral("admin"), QStringLiteral("0"), QString(""),
                                   QStringLiteral("系统用户")});
        }
    }
    tx.commit();
}

// Table and first users come together or not at all: the commit follows the third insert, so a
// failure does not leave a table nobody can log in with. Even a closed connection ends quietly
// here, because dialectOf is called inside the try block.
void CreateUsersTable(Db::Connection &c)
{
    try {
        const SqlDialect &d = dialectOf(c);
        // Encoded once and stored for both "user" and "guest"; the admin row takes its own value.
        const QString pwd = EncodePassword(FirstUseDefaultPassword);
        SystemTablesSql::Tx tx(c);
        createTable(c, QStringLiteral("USYS_USERS"), FirstUse);
        const QString insert = usersInsert(d);
        SystemTablesSql::exec(c, insert, {QStringLiteral("admin"), QStringLiteral("0"),
                                          QString(""), QStringLiteral("系统用户")});
        SystemTablesSql::exec(c, insert, {QStringLiteral("user"), QStringLiteral("1"), pwd,
                                          QStringLiteral("普通用户")});
        SystemTablesSql::exec(c, insert, {QStringLiteral("guest"), QStringLiteral("2"), pwd,
                                          QStringLiteral("共享用户")});
        tx.commit();
    } catch (const SchemaError &) {
        // The caller opens the table again and reports what went wrong there.
    }
}

// Each column of this table is in both the full and the first-use set, so the result has the same
// columns as the table CreateSystemTables makes. The same holds for the creators below, apart from
// the dictionary.
void CreateDispListTable(Db::Connection &c)
{
    createTable(c, QStringLiteral("USYS_DISPLIST"), FirstUse);
}

void CreateDictTable(Db::Connection &c)
{
    // Callers get here when they could not open the dictionary; that may be a busy or locked
    // file, so an existing dictionary is never dropped to make a new one.
    if (SystemTablesSql::tableExists(c, QStringLiteral("USYS_DICT")))
        return;
    // The first-use dictionary is narrower than the full one: fvtSum and GridTitleCaption, for
    // example, are not made. Event, FromTableSQL and EventName are missing too, but
    // UpgradeDictTable can add them.
    createTable(c, QStringLiteral("USYS_DICT"), FirstUse);
}

void CreateDoTabTable(Db::Connection &c)
{
    createTable(c, QStringLiteral("USYS_DOTAB"), FirstUse);
}

void CreateDoTab1Table(Db::Connection &c)
{
    createTable(c, QStringLiteral("USYS_DOTAB1"), FirstUse);
}

void CreateDispFieldTable(Db::Connection &c)
{
    createTable(c, QStringLiteral("USYS_DISPFIELD"), FirstUse);
}

void CreateMastDetailTable(Db::Connection &c)
{
    createTable(c, QStringLiteral("USYS_MASTDETAIL"), FirstUse);
}

void CreateInformTable(Db::Connection &c)
{
    createTable(c, QStringLiteral("USYS_INFORM"), FirstUse);
}

void CreateInform1Table(Db::Connection &c)
{
    createTable(c, QStringLiteral("USYS_INFORM1"), FirstUse);
}

// True tells the caller that the table's columns have changed, so a column list read earlier no
// longer fits. A second run finds nothing missing and returns false.
bool UpgradeSystemTable(Db::Connection &c)
{
    return addMissingColumns(c, QStringLiteral("USYS_SYSTEM"));
}

// Covers the dictionary columns tagged Upg, such as readonly and choosewindow. Columns of the full
// set without that tag are not added, even when the table lacks them.
bool UpgradeDictTable(Db::Connection &c)
{
    return addMissingColumns(c, QStringLiteral("USYS_DICT"));
}

void UpgradeUsersTable(Db::Connection &c)
{
    const SqlDialect &d = dialectOf(c);
    // Column and its first value together: a column left without values would lock every
    // user out, and users stopped since must stay stopped when this runs again.
    SystemTablesSql::Tx tx(c);
    // The early return leaves the transaction uncommitted, which loses nothing as no column was
    // added. The result stands for "state is new" only while state is the one Upg column of this
    // table: with a second one, adding it would make the update below reset the state of all
    // users.
    if (!addMissingColumns(c, QStringLiteral("USYS_USERS")))
        return;
    // Has no condition on purpose of the first fill: each existing user starts as 正常, which fits
    // the column's width of 4.
    SystemTablesSql::exec(c, QStringLiteral("update ") + d.quoteName(QStringLiteral("USYS_USERS"))
                                 + QStringLiteral(" set state = ?"),
                          {QStringLiteral("正常")});
    tx.commit();
}

// Tries the update first and, if it fails, adds the column and tries once more. An id that matches
// no row is not a failure, so it ends at the first attempt. A final failure is dropped and the
// caller is not told. PostgreSQL refuses further statements in a transaction after one has failed,
// so call this outside one.
void SetGroupField(const QString &id, const QString &groupFields, Db::Connection &c)
{
    const QString update = QStringLiteral("update usys_system set GroupField = ? where id = ?");
    try {
        SystemTablesSql::exec(c, update, {groupFields, idValue(id)});
        return;
    } catch (const SchemaError &) {
    }
    // The first update may have failed for another reason than a missing column. Adding it then
    // fails as well, and that is ignored so that the last attempt still takes place.
    try {
        const TableDef &t = SystemTableDef(QStringLiteral("USYS_SYSTEM"));
        // The pointer is used directly, so the definition of USYS_SYSTEM must keep a GroupField
        // column.
        const ColumnDef &groupField = *t.column(QStringLiteral("GroupField"));
        SystemTablesSql::exec(c, addColumnStatement(t.name, groupField, dialectOf(c)));
    } catch (const SchemaError &) {
    }
    try {
        SystemTablesSql::exec(c, update, {groupFields, idValue(id)});
    } catch (const SchemaError &) {
    }
}

// True means the statement ran, even if no row has this id. ReportTitle is an upgrade column; a
// table that lacks it gives false, since nothing is added here as SetGroupField does.
bool SetReportTitle(const QString &id, const QString &title, Db::Connection &c)
{
    try {
        SystemTablesSql::exec(c, QStringLiteral("update usys_system set ReportTitle = ? where id = ?"),
                              {title, idValue(id)});
        return true;
    } catch (const SchemaError &) {
        return false;
    }
}

bool SetSystemTitle(const QString &title, Db::Connection &c)
{
    try {
        // Delete and insert belong together: if the insert fails, the old title comes back with
        // the rollback instead of leaving the table empty.
        SystemTablesSql::Tx tx(c);
        SystemTablesSql::exec(c, QStringLiteral("delete from usys_setup"));
        SystemTablesSql::exec(c, QStringLiteral("insert into usys_setup (title) values (?)"),
                              {title});
        tx.commit();
        return true;
    } catch (const SchemaError &) {
        return false;
    }
}

QString GetSystemTitle(Db::Connection &c)
{
    QSqlQuery q(c.db());
    // A failed read raises SchemaError, unlike the two setters above, which return false.
    if (!q.exec(QStringLiteral("select * from usys_setup")))
        throw SchemaError(DbErrorMessage(q.lastError()));
    // The default stands in only when there is no row. A stored title of blanks is returned as an
    // empty text.
    if (!q.next())
        return DefaultSystemTitle;
    // Read by position after "select *", so title has to remain the first column of usys_setup.
    return q.value(0).toString().trimmed();
}
