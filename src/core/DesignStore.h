#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// The designs users make for an application, kept in system tables: the data form's layout,
// Word and Excel templates with their filling rules, master/detail links, per-user field rights
// and the query panel's fields. Every reader and writer of those rows goes through here, keyed
// by the application's usys_system id and the kind of design.
namespace DesignStore {

enum class Kind {
    FormLayout,       // usys_system.FormData (FormData1 when FormData cannot be read): text
    WordTemplates,    // usys_dotab by the application's title, rules in usys_dotab1
    ExcelTemplates,   // usys_xlstab by the application's title, rules in usys_xlstab1
    MasterDetail,     // usys_mastdetail rows of the id, in DetailId order
    ViewFields,       // usys_dispfield rows of the id (every user's)
    QueryFields,      // usys_system.QueryField: the query panel's fields, comma-separated
};

// One stored row by column name (the names as the tables give them, whatever letter case
// the database reports).
using Row = QVariantMap;

// A template with its filling rules, one detail link, or one field right.
struct Item {
    Row values;
    QList<Row> rules;   // the templates' usys_dotab1 / usys_xlstab1 rows
};

struct Design {
    QString text;        // FormLayout, QueryFields
    QList<Item> items;   // the other kinds
};

// The columns a kind keeps for each item and for each rule. The key columns (the id, the
// title, a template's number) are the store's to fill and are left out of a store.
QStringList itemColumns(Kind kind);
QStringList ruleColumns(Kind kind);

// The stored design; empty when there is none. A database error raises DbError.
Design load(int appId, Kind kind);
// Replaces the stored design with this one in one transaction. Empty on success, else the
// reason, and the rows are as they were. Templates get new numbers.
QString store(int appId, Kind kind, const Design &design);
// The design of one application given to another, replacing what that one had.
QString copy(int fromId, int toId, Kind kind);
QString remove(int appId, Kind kind);

// One Word or Excel template of the application by its title and number, without its rules:
// its number and itemColumns(kind), or nothing when the application has no such template. A
// database error raises DbError; inside the caller's transaction the failed read is undone
// alone and the caller's work goes on.
std::optional<Row> templateRow(const QString &appTitle, Kind kind, int number);

// A user's field rights (ViewFields of every application) follow the user's rename and go
// with the user's removal; nothing when the library has no such table. Run inside the
// caller's transaction; a database error raises DbError.
void renameUser(const QString &oldName, const QString &newName);
void removeUser(const QString &name);

// The templates follow their application when it is renamed; runs inside the caller's
// transaction when there is one. A database error raises DbError.
void renameApplication(const QString &oldTitle, const QString &newTitle);

// The file the data form of the application keeps its layout in: "Dyna" + id + ".dat".
QString layoutFileName(int appId);

} // namespace DesignStore
