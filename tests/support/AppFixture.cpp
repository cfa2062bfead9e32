/*
 * Builds an application inside the open test database and makes it the current one. makeApp
 * creates the table and its usys_system row, then points the CurApp globals at them; addRow and
 * addDict fill in data and dictionary rows afterwards, and makeGiftApp strings the steps together
 * for a ready-made table. The globals outlive the call, so the application made last stays
 * current.
 */
#include "support/AppFixture.h"

#include "core/Globals.h"
#include "core/SystemTables.h"
#include "platform/db/Connection.h"
#include "platform/db/SqlDialect.h"
#include "support/TestDb.h"

#include <QSqlDatabase>

namespace AppFixture {

namespace {
// "text:20" goes to textType(20). A name not listed here, such as "integer", passes through
// unchanged and must be valid SQL in each dialect used.
QString typeText(const QString &type)
{
    const SqlDialect &d = Db::dialect();
    if (type.startsWith(QStringLiteral("text:")))
        return d.textType(type.mid(5).toInt());
    if (type == QStringLiteral("memo"))
        return d.memoType();
    if (type == QStringLiteral("blob"))
        return d.blobType();
    if (type == QStringLiteral("money"))
        return d.moneyType();
    if (type == QStringLiteral("identity"))
        return d.identityColumn();
    if (type == QStringLiteral("bool"))
        return QStringLiteral("boolean");
    if (type == QStringLiteral("date"))
        return QStringLiteral("date");
    return type;
}
} // namespace

int makeApp(const QString &title, const QString &table, const QList<Column> &columns,
            const QString &flag)
{
    // System tables are created only when absent, so a second makeApp on the same database keeps
    // the rows of the first. The comparison ignores case because databases may fold table names.
    if (!Db::sharedDb().tables().contains(QStringLiteral("usys_system"), Qt::CaseInsensitive))
        CreateSystemTables();
    QStringList defs;
    for (const Column &c : columns)
        defs << c.name + u' ' + typeText(c.type);
    // Table and column names go in unquoted, so they must be plain identifiers.
    if (!TestDb::exec(QStringLiteral("create table ") + table + QStringLiteral(" (")
                      + defs.join(QStringLiteral(", ")) + u')'))
        return 0;
    if (!TestDb::exec(QStringLiteral("insert into usys_system (AppTitle, Flag, FirstTable) "
                                     "values (?, ?, ?)"),
                      {title, flag, table}))
        return 0;
    // The new row's id is read back as the highest one, which holds as long as ids grow and nobody
    // else inserts in between.
    const int id = TestDb::scalar(QStringLiteral("select max(id) from usys_system")).toInt();
    // The globals change only after both statements succeeded; a failure above leaves the previous
    // application current.
    CurAppTitle = title;
    CurAppID = QString::number(id);
    CurAppFirstTable = table;
    CurAppFlag = flag == QStringLiteral("0");
    return id;
}

// Values are bound, so a quote inside one needs no escaping. At least one pair is required, since
// empty parentheses are not valid SQL here.
bool addRow(const QString &table, const QList<QPair<QString, QVariant>> &values)
{
    QStringList names, marks;
    QVariantList binds;
    for (const auto &v : values) {
        names << v.first;
        marks << QStringLiteral("?");
        binds << v.second;
    }
    return TestDb::exec(QStringLiteral("insert into ") + table + QStringLiteral(" (")
                            + names.join(u',') + QStringLiteral(") values (")
                            + marks.join(u',') + u')',
                        binds);
}

bool addDict(const QString &title, const QString &field,
             const QList<QPair<QString, QVariant>> &more)
{
    // Quoted names keep their case, so on PostgreSQL they must match the columns exactly. The
    // title and field are already supplied, so the extra pairs must not name them again.
    const SqlDialect &d = Db::dialect();
    QStringList cols = {d.quoteName(QStringLiteral("TableName")),
                        d.quoteName(QStringLiteral("EField"))};
    QVariantList values = {title, field};
    QStringList marks = {QStringLiteral("?"), QStringLiteral("?")};
    for (const auto &c : more) {
        cols << d.quoteName(c.first);
        values << c.second;
        marks << QStringLiteral("?");
    }
    return TestDb::exec(QStringLiteral("insert into usys_dict (") + cols.join(u',')
                            + QStringLiteral(") values (") + marks.join(u',') + u')',
                        values);
}

int makeGiftApp(const QString &title)
{
    const int id = makeApp(title, QStringLiteral("gifts"),
                           {{"id", "identity"}, {"code", "text:10"}, {"name", "text:20"},
                            {"dept", "text:20"}, {"price", "money"}, {"a", "integer"},
                            {"b", "integer"}, {"KNOWN", "integer"}, {"ShareMemo", "memo"},
                            {"pic", "blob"}, {"pickzm", "text:10"}, {"UserID", "text:20"},
                            {"wide", "text:200"}, {"mail", "text:60"}});
    if (!id)
        return 0;
    // G3's department contains a quote, which exercises escaping in filters; an empty QVariant is
    // stored as null, as are the columns the insert leaves out.
    const QList<QVariantList> rows = {
        {"G1", "音乐盒", "销售部", 35, 1, 0, "a@b.c"},
        {"G2", "泰迪熊", "采购部", 58, 0, 2, "说明.doc"},
        {"G3", "项链", "销售'部", 99, 0, 2, QVariant()},
        {"G4", "贺卡", "销售部", 5, 0, 0, QVariant()},
    };
    for (const QVariantList &r : rows)
        if (!TestDb::exec(QStringLiteral("insert into gifts (code, name, dept, price, a, b, mail) "
                                         "values (?, ?, ?, ?, ?, ?, ?)"),
                          r))
            return 0;
    // makeApp does not touch this global, so it is set here, after all rows are in.
    CurAppDeptField = QStringLiteral("dept");
    return id;
}

} // namespace AppFixture
