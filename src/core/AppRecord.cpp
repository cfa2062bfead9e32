/*
 * Finds rows of usys_system on the shared connection, turns them into AppRecord values and copies
 * chosen groups of those values into the CurApp* globals. Lookups by title all run through
 * findRow(), and the row is then handed out raw or converted by fromRow(). Conversion goes through
 * RowText() and RowFlag(), which tolerate absent columns. Finding a record changes no globals: a
 * caller passes it to SetCurrentApp() with the parts it wants, and LoadAppForProperties() does
 * both steps in one call.
 */
#include "core/AppRecord.h"

#include "platform/db/Connection.h"
#include "core/CoreSql.h"
#include "core/Globals.h"

#include <QSqlQuery>

namespace {

// A null flag accepts rows of any Flag. Stored titles are trimmed before comparing but the
// argument is not, so a title passed with surrounding blanks finds nothing.
std::optional<QSqlRecord> findRow(const QString &title, const QString *flag, bool withTable)
{
    QString sql = QStringLiteral("select * from usys_system where trim(AppTitle)=:HostTitle");
    CoreSql::Binds binds = {{QStringLiteral(":HostTitle"), title}};
    if (flag) {
        sql += QStringLiteral(" and trim(Flag)=:HostFlag");
        binds.append({QStringLiteral(":HostFlag"), *flag});
    }
    // Rows whose FirstTable is null drop out as well, since in SQL a comparison with null is not
    // true.
    if (withTable)
        sql += QStringLiteral(" and FirstTable<>''");
    // Makes "the first row" the one with the lowest id when titles repeat.
    sql += QStringLiteral(" order by id");
    QSqlQuery q = Db::run(Db::shared(), sql, binds);
    // The loop is needed because the database may ignore case: a search for "Stock" can return
    // "stock" first, which is passed over in favour of a later exact match.
    while (q.next()) {
        // Titles compare with their letter case, whatever the column's collation does.
        const QSqlRecord r = q.record();
        if (RowText(r, QStringLiteral("AppTitle")).trimmed() == title)
            return r;
    }
    return std::nullopt;
}

std::optional<AppRecord> recordOf(const std::optional<QSqlRecord> &row)
{
    if (!row)
        return std::nullopt;
    return AppRecord::fromRow(*row);
}

} // namespace

AppRecord AppRecord::fromRow(const QSqlRecord &row)
{
    const auto text = [&row](const char *name) { return RowText(row, QLatin1String(name)); };
    const auto flag = [&row](const char *name) { return RowFlag(row, QLatin1String(name)); };
    AppRecord a;
    // A missing, null or non-numeric value gives 0, which SetCurrentApp() treats as having no id.
    a.id = text("ID").toInt();
    a.title = text("AppTitle").trimmed();
    a.flag = text("Flag").trimmed();
    a.table = text("FirstTable");
    a.fieldList = text("FirstFieldList");
    a.filterText = text("sFilter");
    a.deptField = text("DeptIDName").trimmed();
    a.owner = text("Owner");
    a.createPerson = text("CreatePerson");
    // Kept apart from the text so that a library without the column can be told from an empty
    // date; SetCurrentApp() writes "未知" only for the former.
    a.hasCreateDate = row.indexOf(QStringLiteral("CreateDate")) >= 0;
    a.createDate = text("CreateDate");
    a.description = text("Description");
    a.exeFileName = text("Exefilename");
    a.databaseAlias = text("DatabasAlias");
    a.userName = text("UserName");
    a.password = text("PassWd");
    a.groupHints = text("GroupHints");
    a.recordHints = text("RecordHints");
    a.reportTitle = text("ReportTitle");
    a.ddlSql = text("DDLSQL").trimmed();
    a.ddlHint = text("DDLHint").trimmed();
    a.queryField = text("QueryField").trimmed();
    a.groupField = text("GroupField");
    a.queryMode = flag("QueryMode");
    a.updateMode = flag("UpdateMode");
    a.shareFlag = flag("ShareFlag");
    a.shortCut = flag("ShortCut");
    // RowFlag() alone would answer false for an absent column, so the default of true has to be
    // decided here first.
    a.extTable = row.indexOf(QStringLiteral("ExtTable")) < 0 || flag("ExtTable");
    a.pageCount = text("PageCount").toInt();
    a.pageCaption = text("PageCaption");
    a.pageField = text("PageField");
    a.formStyle = text("FormStyle").toInt();
    return a;
}

std::optional<QSqlRecord> FindModuleRow(const QString &title)
{
    return findRow(title, nullptr, false);
}

std::optional<QSqlRecord> FindModuleRow(const QString &title, const QString &flag,
                                        bool withTable)
{
    return findRow(title, &flag, withTable);
}

std::optional<AppRecord> FindAppRecord(const QString &title)
{
    return recordOf(FindModuleRow(title));
}

std::optional<AppRecord> FindAppRecord(const QString &title, const QString &flag,
                                       bool withTable)
{
    return recordOf(FindModuleRow(title, flag, withTable));
}

std::optional<AppRecord> ReadAppRecord(int id)
{
    QSqlQuery q = Db::run(Db::shared(), QStringLiteral("select * from usys_system where id=:HostIndex"),
                               {{QStringLiteral(":HostIndex"), id}});
    if (!q.next())
        return std::nullopt;
    return AppRecord::fromRow(q.record());
}

QString RowText(const QSqlRecord &row, const QString &name)
{
    // QSqlRecord ignores letter case in field names, so "ID" also finds a column reported as "id".
    const int i = row.indexOf(name);
    return i < 0 ? QString() : row.value(i).toString();
}

bool RowFlag(const QSqlRecord &row, const QString &name)
{
    const int i = row.indexOf(name);
    return i >= 0 && CoreSql::flagValue(row.value(i));
}

// At level 1 a stored "UserID=UserName" gives an empty filter, while at level 3 the same text is
// expanded. The comparison covers the whole text, so a filter with blanks around "=" or a further
// condition is expanded at every level, as is everything for a negative level.
QString ModuleFilter(const QString &storedFilter, int userLevel)
{
    if (userLevel >= 0 && userLevel <= 2
        && storedFilter.toUpper() == QLatin1String("USERID=USERNAME"))
        return QString();
    return ExpandFilterMacros(storedFilter);
}

// Parts are independent and can be combined, but the order of the blocks counts where two write
// the same global: Hints sets CurAppGroupHints trimmed, and Properties, coming later, replaces it
// with the stored text.
void SetCurrentApp(const AppRecord &app, AppParts parts)
{
    if (parts & AppPart::Identity) {
        CurAppID = app.id ? QString::number(app.id) : QString();
        CurAppNumber = app.id;
        // CurAppFlag is a truth value, not the stored flag: true for "0" and false for "1", "2" or
        // an empty flag.
        CurAppFlag = app.flag == u"0";
    }
    if (parts & AppPart::Id)
        CurAppID = app.id ? QString::number(app.id) : QString();
    if (parts & AppPart::Title)
        CurAppTitle = app.title;
    if (parts & AppPart::Table)
        CurAppFirstTable = app.table;
    if (parts & AppPart::FieldList)
        CurAppFieldList = app.fieldList;
    if (parts & AppPart::Hints) {
        CurRecordHints = app.recordHints.trimmed();
        CurAppGroupHints = app.groupHints.trimmed();
    }
    if (parts & AppPart::Query) {
        CurAppDDLSQL = app.ddlSql;
        CurAppDDLHint = app.ddlHint;
        CurAppQueryField = app.queryField;
        CurAppQueryMode = app.queryMode;
        CurAppUpdateMode = app.updateMode;
    }
    if (parts & AppPart::Pages) {
        CurAppPageCount = app.pageCount;
        CurAppPageCaption = app.pageCaption;
        CurAppPageField = app.pageField;
    }
    if (parts & AppPart::Filter) {
        // Uses the user level of this moment, so the level must be set before the call; a later
        // change does not recompute the filter.
        CurAppFilter = ModuleFilter(app.filterText, CurUserLevel);
        CurAppDeptField = app.deptField;
    }
    if (parts & AppPart::Report)
        CurAppReportTitle = app.reportTitle;
    if (parts & AppPart::FormStyle)
        CurAppFormStyle = app.formStyle;
    if (parts & AppPart::DataWindow) {
        CurAppShortCut = app.shortCut;
        CurAppExtTable = app.extTable;
    }
    if (parts & AppPart::Share)
        CurAppShareFlag = app.shareFlag;
    if (parts & AppPart::ExeFile)
        CurAppExeFileName = app.exeFileName;
    if (parts & AppPart::Properties) {
        CurAppOwner = app.owner;
        CurAppDatabaseAlias = app.databaseAlias;
        CurAppCreatePerson = app.createPerson;
        CurAppCreateDate = app.hasCreateDate ? app.createDate : QStringLiteral("未知");
        CurAppDescription = app.description;
        CurAppGroupHints = app.groupHints;
        CurAppRecordHints = app.recordHints;
        CurAppFilterText = app.filterText;
        CurAppDeptFieldName = app.deptField;
    }
}

std::optional<AppRecord> LoadAppForProperties(const QString &title, const QString &flag)
{
    // Set before the lookup, so the title stays changed even when no row is found or the query
    // throws.
    CurAppTitle = title;
    std::optional<AppRecord> found = FindAppRecord(title, flag);
    if (found) {
        // Identity is not among the parts, so CurAppID, CurAppNumber and CurAppFlag keep the
        // values of the module entered before.
        SetCurrentApp(*found, AppPart::Table | AppPart::ExeFile | AppPart::Properties
                                  | AppPart::Report | AppPart::Query | AppPart::Share);
    }
    return found;
}
