#pragma once

#include "core/TableSchema.h"
#include "platform/db/Connection.h"

#include <QList>
#include <QString>
#include <QStringList>

// The shop's tables (goods, stock, bills and their lines, journals, partners, members, value
// lists, regions) described once for every engine, with the indexes the bills and queries
// select by, and the rows a new shop starts with. The default library, a server database made
// by the connection dialog and the test shops are all made from here.

// The shop tables in creation order.
const QList<TableDef> &ShopTableDefs();
// One of them by name (case-blind); raises SchemaError for any other name.
const TableDef &ShopTableDef(const QString &name);

// One group of shop functions in the catalogue: a directory row and its function rows
// (`Flag` "3", `AppTitle` the window caption the dispatcher runs).
struct ShopFunctionGroup {
    QString title;
    QStringList functions;
    bool shared = true;   // ShareFlag of the rows: every user may open them
    QString glyphs;       // one character per function: the picture of its navigator button
};
const QList<ShopFunctionGroup> &ShopFunctionGroups();

// The table a shop function keeps its records in, where it has one (会员管理: hygl): the row's
// `FirstTable`, so that the data dictionary can describe the table and mark its reminder
// fields. The dispatcher still opens the function's own window by its caption.
QString ShopFunctionTable(const QString &title);

// The navigator's pictures of the shop functions follow the general ones in the bar's list,
// in the order of ShopFunctionGroups; the delivered rows carry their index (IconIndex).
inline constexpr int ShopFunctionIconBase = 40;
// The function's picture in the bar's list; -1 for a title that is no shop function.
int ShopFunctionIconIndex(const QString &title);

// Region rows of `sfz`: code ("110000") and name.
struct ProvinceRow {
    QString code;
    QString name;
};
const QList<ProvinceRow> &ProvinceRows();

// Seed rows the sales, point-of-sale and movement windows rely on.
inline const QString DefaultWarehouseName = QStringLiteral("主仓库");
inline const QString WalkInCustomerName = QStringLiteral("散客");
inline const QString DefaultPaymentKind = QStringLiteral("现金");

// What a later schema changed in a table that older shops already have: a column it added
// (nullable: the rows there get no value) or the name of an index it replaced by another.
struct ShopSchemaChange {
    QString table;
    QString addedColumn;     // a column of the table's definition, or empty
    QString replacedIndex;   // an index name the definition no longer has, or empty
    // The defined index that takes the replaced one's place, made when the replaced one is
    // dropped, also a unique one: a key it widens holds for the rows already there.
    QString addedIndex;
};
// The changes an upgrade applies to existing tables, oldest first.
const QList<ShopSchemaChange> &ShopSchemaChanges();

// Brings the open database up to the shop schema in one transaction: creates each missing
// table with its indexes and seed rows; in tables already there adds the columns of the
// changes that are missing, drops the replaced indexes that are there and adds the missing
// plain indexes; and, when the database has the catalogue (usys_system), adds the shop
// functions it lacks. Nothing else that exists is dropped or altered. Raises SchemaError with
// the database's message and the failing statement, or for a change the definitions do not
// allow (an unknown table or column, a column that may not be empty, an index still defined);
// the database is then as it was.
void ApplyShopSchema(Db::Connection &c = Db::shared());
void ApplyShopSchema(Db::Connection &c, const QList<ShopSchemaChange> &changes);

// The user tables of the open database as the engine names them (PostgreSQL: lower case).
QStringList DatabaseTableNames(Db::Connection &c);
