/*
 * Reads and replaces the designs kept for an application, each kind either as one text column of
 * usys_system or as rows of a table of its own. tableOf and the two column lists describe a kind,
 * and the same load, delete and insert code works from that description. store, copy and remove
 * all end in storeIn, which deletes the old rows before it inserts the new ones and so has to run
 * inside inTransaction. Templates hang on the application's title, so the title is looked up
 * first, and renameApplication must move them along when it changes.
 */
#include "core/DesignStore.h"

#include "core/AppCatalog.h"
#include "core/AppRecord.h"
#include "core/CoreSql.h"
#include "core/Globals.h"
#include "core/SystemTables.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <functional>

namespace DesignStore {

namespace {

// Where a kind of rows lives: its table, the column that ties a row to the application (the
// id, or the title for templates), the order, and the table of the rules with its link.
struct Table {
    QString name;
    QString key;
    // Decides whether the key is bound as the id itself or as a title that must first be read from
    // the application's record.
    bool keyIsTitle = false;
    QString order;
    QString ruleTable;   // empty: no rules
    QString number;      // a template's number, the rules' link
};

// The two text kinds have no table of their own and get an empty Table, so callers test isText
// first or stop at the empty ruleTable.
Table tableOf(Kind kind)
{
    switch (kind) {
    case Kind::WordTemplates:
        return {QStringLiteral("usys_dotab"), QStringLiteral("AppName"), true,
                QStringLiteral("Tableid"), QStringLiteral("usys_dotab1"),
                QStringLiteral("Tableid")};
    case Kind::ExcelTemplates:
        return {QStringLiteral("usys_xlstab"), QStringLiteral("AppName"), true,
                QStringLiteral("Tableid"), QStringLiteral("usys_xlstab1"),
                QStringLiteral("Tableid")};
    case Kind::MasterDetail:
        return {QStringLiteral("usys_mastdetail"), QStringLiteral("ID"), false,
                QStringLiteral("DetailId"), {}, {}};
    case Kind::ViewFields:
        return {QStringLiteral("usys_dispfield"), QStringLiteral("TableID"), false,
                QStringLiteral("Uid, FieldName"), {}, {}};
    case Kind::FormLayout:
    case Kind::QueryFields:
        break;
    }
    return {};
}

QString textColumn(Kind kind)
{
    return kind == Kind::FormLayout ? QStringLiteral("FormData") : QStringLiteral("QueryField");
}

bool isText(Kind kind) { return kind == Kind::FormLayout || kind == Kind::QueryFields; }

QString q(const QString &name) { return CoreSql::quotedName(name); }

// What ties the rows to the application: its id, or for templates its title.
QVariant keyValue(int appId, const Table &t)
{
    // An unknown application raises here, before storeIn has deleted anything; load answers the
    // same case with an empty design instead.
    if (!t.keyIsTitle)
        return appId;
    const std::optional<AppRecord> app = ReadAppRecord(appId);
    if (!app)
        throw DbError(QStringLiteral("应用不存在（编号 %1）。").arg(appId));
    return app->title;
}

// Keys the row by the names asked for, not by those the database reports; QSqlRecord finds a
// column without regard to letter case. A column the table lacks is left out of the row, so
// insertRow will not name it later either.
Row rowOf(const QSqlRecord &r, const QStringList &columns)
{
    Row row;
    for (const QString &c : columns) {
        const int i = r.indexOf(c);
        if (i >= 0)
            row.insert(c, r.value(i));
    }
    return row;
}

QString loadText(int appId, Kind kind)
{
    const auto read = [appId](const QString &column) {
        QSqlQuery r = Db::run(Db::shared(), QStringLiteral("select ") + q(column)
                                       + QStringLiteral(" from usys_system where id=:HostID"),
                                   {{QStringLiteral(":HostID"), appId}});
        return r.next() ? r.value(0).toString() : QString();
    };
    // Query fields are trimmed both here and when stored; a form layout is passed on exactly as it
    // is.
    if (kind == Kind::QueryFields)
        return read(textColumn(kind)).trimmed();
    // Only a failed read leads to the second column. An empty FormData is a valid answer, and an
    // error on FormData1 goes to the caller.
    try {
        return read(QStringLiteral("FormData"));
    } catch (const DbError &) {
        // An older library without the column keeps its layout in the second copy.
        return read(QStringLiteral("FormData1"));
    }
}

// Writes the key columns first and then those of columns that values really holds, so a missing
// value leaves the column to the database's default. Anything in values outside columns is
// ignored: the old number that load puts into a template's row is not written again. Marks are
// numbered by the binds so far, for example "(AppName,TableName) values (:v0,:v1)".
void insertRow(const QString &table, const Row &values, const QStringList &columns,
               const QList<QPair<QString, QVariant>> &keys)
{
    QStringList names;
    QStringList marks;
    CoreSql::Binds binds;
    const auto add = [&](const QString &name, const QVariant &value) {
        names << q(name);
        marks << QStringLiteral(":v%1").arg(binds.size());
        binds.append({marks.last(), value});
    };
    // Keys and columns must not name the same column, since it would then stand twice in the
    // insert.
    for (const auto &k : keys)
        add(k.first, k.second);
    for (const QString &c : columns) {
        if (values.contains(c))
            add(c, values.value(c));
    }
    Db::run(Db::shared(), QStringLiteral("insert into ") + table + QStringLiteral(" (")
                     + names.join(u',') + QStringLiteral(") values (") + marks.join(u',')
                     + u')',
                 binds);
}

// Inserts a template header and answers the number the database gave it.
int insertTemplate(const Table &t, const Row &values, const QStringList &columns,
                   const QVariant &title)
{
    if (Db::dialect().programSuppliesIdentity()) {
        QSqlQuery r = Db::run(Db::shared(), QStringLiteral("select max(") + q(t.number)
                                   + QStringLiteral(") from ") + t.name);
        // max() over an empty table still gives one row holding NULL, which reads as 0, so the
        // first template gets number 1; with a highest number of 7 the next is 8.
        const int number = r.next() ? r.value(0).toInt() + 1 : 1;
        insertRow(t.name, values, columns, {{t.number, number}, {t.key, title}});
        return number;
    }
    // Here the database numbers the row itself, so the number is left out of the insert and asked
    // for afterwards.
    insertRow(t.name, values, columns, {{t.key, title}});
    // The newest number of the title is the one just inserted: numbers only grow.
    QSqlQuery r = Db::run(Db::shared(), QStringLiteral("select max(") + q(t.number)
                                   + QStringLiteral(") from ") + t.name + QStringLiteral(" where ")
                                   + q(t.key) + QStringLiteral("=:HostKey"),
                               {{QStringLiteral(":HostKey"), title}});
    // max() gives NULL when no row carries the title. Without a number the rules could not be
    // linked, so this raises and the surrounding transaction fails.
    if (!r.next() || r.value(0).isNull())
        throw DbError(QStringLiteral("模板的编号没有返回"));
    return r.value(0).toInt();
}

// Removes everything the key owns. The rules go first because they are found only through the
// numbers of their templates; once the templates were gone, the subselect would find none and the
// rules would stay behind.
void deleteRows(const Table &t, const QVariant &key)
{
    if (!t.ruleTable.isEmpty()) {
        Db::run(Db::shared(), QStringLiteral("delete from ") + t.ruleTable + QStringLiteral(" where ")
                         + q(t.number) + QStringLiteral(" in (select ") + q(t.number)
                         + QStringLiteral(" from ") + t.name + QStringLiteral(" where ")
                         + q(t.key) + QStringLiteral("=:HostKey)"),
                     {{QStringLiteral(":HostKey"), key}});
    }
    Db::run(Db::shared(), QStringLiteral("delete from ") + t.name + QStringLiteral(" where ") + q(t.key)
                     + QStringLiteral("=:HostKey"),
                 {{QStringLiteral(":HostKey"), key}});
}

void storeText(int appId, Kind kind, const QString &text)
{
    // A null text is bound as a null of string type, so the database still learns the parameter's
    // type.
    QSqlQuery r = Db::run(Db::shared(), QStringLiteral("update usys_system set ") + q(textColumn(kind))
                                   + QStringLiteral("=:HostText where id=:HostID"),
                               {{QStringLiteral(":HostText"),
                                 text.isNull() ? QVariant(QMetaType(QMetaType::QString)) : text},
                                {QStringLiteral(":HostID"), appId}});
    // No row was updated, so the id is unknown. Raising makes store report it instead of answering
    // success.
    if (r.numRowsAffected() == 0)
        throw DbError(QStringLiteral("应用不存在（编号 %1）。").arg(appId));
}

// Replaces the whole design of one kind. The old rows are gone before the first insert, so it must
// run in a transaction that brings them back when a later insert fails.
void storeIn(int appId, Kind kind, const Design &design)
{
    if (isText(kind)) {
        storeText(appId, kind, kind == Kind::QueryFields ? design.text.trimmed() : design.text);
        return;
    }
    const Table t = tableOf(kind);
    // Read before the delete, as both the delete and the inserts need it.
    const QVariant key = keyValue(appId, t);
    deleteRows(t, key);
    const QStringList columns = itemColumns(kind);
    const QStringList rules = ruleColumns(kind);
    for (const Item &item : design.items) {
        // Kinds without a rule table store only the item's values; its rules, if it has some, are
        // not looked at.
        if (t.ruleTable.isEmpty()) {
            insertRow(t.name, item.values, columns, {{t.key, key}});
            continue;
        }
        // Each template gets a new number, and its rules are linked to that one. A number
        // remembered from before the store no longer finds the template unless it happens to be
        // given again.
        const int number = insertTemplate(t, item.values, columns, key);
        for (const Row &rule : item.rules)
            insertRow(t.ruleTable, rule, rules, {{t.number, number}});
    }
}

// Work reports trouble by raising; coming back from it means success, which is answered with an
// empty text.
QString inTransaction(const std::function<void()> &work)
{
    return RunInTransaction(Db::shared(), [&] {
        work();
        return QString();
    });
}

} // namespace

// These lists decide both what load returns and what storeIn writes. Since a store deletes and
// inserts again, a table column missing from the list loses its content at the next store, so a
// new column must be added here too.
QStringList itemColumns(Kind kind)
{
    switch (kind) {
    case Kind::WordTemplates:
        return {QStringLiteral("TableName"), QStringLiteral("DotName")};
    case Kind::ExcelTemplates:
        return {QStringLiteral("TableName"), QStringLiteral("xlsFileName"),
                QStringLiteral("Firstrow"), QStringLiteral("sheetname"),
                QStringLiteral("reportname")};
    case Kind::MasterDetail:
        return {QStringLiteral("MField1"),  QStringLiteral("MField2"),
                QStringLiteral("SecondTable"), QStringLiteral("FieldList"),
                QStringLiteral("DetailId"), QStringLiteral("FormData"),
                QStringLiteral("DField1"),  QStringLiteral("DField2"),
                QStringLiteral("DetailTitle"), QStringLiteral("sFilter")};
    case Kind::ViewFields:
        return {QStringLiteral("Uid"), QStringLiteral("FieldName"),
                QStringLiteral("WriteRight"), QStringLiteral("ReadRight")};
    case Kind::FormLayout:
    case Kind::QueryFields:
        break;
    }
    return {};
}

// The link to the template is not listed, because storeIn fills it with the new number. An empty
// list goes with an empty ruleTable in tableOf.
QStringList ruleColumns(Kind kind)
{
    if (kind == Kind::WordTemplates)
        return {QStringLiteral("Field"), QStringLiteral("BookMark")};
    if (kind == Kind::ExcelTemplates)
        return {QStringLiteral("Field"), QStringLiteral("col")};
    return {};
}

Design load(int appId, Kind kind)
{
    Design d;
    if (isText(kind)) {
        d.text = loadText(appId, kind);
        return d;
    }
    const Table t = tableOf(kind);
    QVariant key;
    // Done without keyValue, which would raise: for a reader an unknown application simply has no
    // templates.
    if (t.keyIsTitle) {
        const std::optional<AppRecord> app = ReadAppRecord(appId);
        if (!app)
            return d;
        key = app->title;
    } else {
        key = appId;
    }
    QStringList columns = itemColumns(kind);
    // The number is kept with the values because the rules are looked up by it below, and a caller
    // can tell templates apart by it.
    if (!t.ruleTable.isEmpty())
        columns.prepend(t.number);
    QSqlQuery r = Db::run(Db::shared(), QStringLiteral("select * from ") + t.name
                                   + QStringLiteral(" where ") + q(t.key)
                                   + QStringLiteral("=:HostKey order by ") + t.order,
                               {{QStringLiteral(":HostKey"), key}});
    // All items are read before the first rule query is run, so the two kinds of query never
    // overlap on the connection.
    while (r.next())
        d.items.append({rowOf(r.record(), columns), {}});
    if (t.ruleTable.isEmpty())
        return d;
    // One query for each template, without an order, so the rules come as the database delivers
    // them.
    for (Item &item : d.items) {
        QSqlQuery rules = Db::run(Db::shared(), QStringLiteral("select * from ") + t.ruleTable
                                           + QStringLiteral(" where ") + q(t.number)
                                           + QStringLiteral("=:HostNumber"),
                                       {{QStringLiteral(":HostNumber"), item.values.value(t.number)}});
        while (rules.next())
            item.rules.append(rowOf(rules.record(), ruleColumns(kind)));
    }
    return d;
}

QString store(int appId, Kind kind, const Design &design)
{
    return inTransaction([&] { storeIn(appId, kind, design); });
}

QString copy(int fromId, int toId, Kind kind)
{
    // The source is loaded completely before storeIn deletes anything, so copying an application
    // onto itself keeps its design. A source without a design empties the target.
    return inTransaction([&] { storeIn(toId, kind, load(fromId, kind)); });
}

QString remove(int appId, Kind kind)
{
    // Storing an empty design deletes the rows and inserts none; for a text kind it empties the
    // column. An unknown application is an error for templates and texts.
    return inTransaction([&] { storeIn(appId, kind, Design()); });
}

std::optional<Row> templateRow(const QString &appTitle, Kind kind, int number)
{
    const Table t = tableOf(kind);
    // Only templates have a rule table, so this turns away every other kind before a statement is
    // built.
    if (t.ruleTable.isEmpty())
        return std::nullopt;
    // On PostgreSQL a failed statement spoils the whole transaction: the read gets a savepoint.
    std::optional<Transaction> probe;
    if (Db::shared().inTransaction())
        probe.emplace(Db::shared());
    QSqlQuery r = Db::run(Db::shared(), QStringLiteral("select * from ") + t.name
                                   + QStringLiteral(" where ") + q(t.key)
                                   + QStringLiteral("=:HostKey and ") + q(t.number)
                                   + QStringLiteral("=:HostNumber"),
                               {{QStringLiteral(":HostKey"), appTitle},
                                {QStringLiteral(":HostNumber"), number}});
    std::optional<Row> row;
    if (r.next())
        row = rowOf(r.record(), QStringList{t.number} + itemColumns(kind));
    // Reached only after a good read. If the read raises, the probe goes out of scope uncommitted
    // and takes just the savepoint back.
    if (probe)
        probe->commit();
    return row;
}

void renameUser(const QString &oldName, const QString &newName)
{
    const Table t = tableOf(Kind::ViewFields);
    // Asked first because an update on a missing table would fail and could spoil the caller's
    // transaction.
    if (!SystemTablesSql::tableExists(Db::shared(), t.name))
        return;
    Db::run(Db::shared(), QStringLiteral("update ") + t.name
                     + QStringLiteral(" set Uid=:HostUID where Uid=:OLDUID"),
                 {{QStringLiteral(":HostUID"), newName}, {QStringLiteral(":OLDUID"), oldName}});
}

void removeUser(const QString &name)
{
    const Table t = tableOf(Kind::ViewFields);
    if (!SystemTablesSql::tableExists(Db::shared(), t.name))
        return;
    Db::run(Db::shared(), QStringLiteral("delete from ") + t.name + QStringLiteral(" where Uid=:uid"),
                 {{QStringLiteral(":uid"), name}});
}

// Only the template tables hold the title. Their rules are linked by number and need no change.
void renameApplication(const QString &oldTitle, const QString &newTitle)
{
    RenameAppName(tableOf(Kind::WordTemplates).name, oldTitle, newTitle);
    RenameAppName(tableOf(Kind::ExcelTemplates).name, oldTitle, newTitle);
}

QString layoutFileName(int appId)
{
    return QStringLiteral("Dyna") + QString::number(appId) + QStringLiteral(".dat");
}

} // namespace DesignStore
