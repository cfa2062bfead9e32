#pragma once

#include "core/TableSchema.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"

#include <QString>
#include <QStringList>

// The platform's own tables (usys_...): their definitions, their creation for a new library or
// server database and one by one when an older library lacks one, the upgrades that add newer
// columns, and the system title. Statements run on the shared connection unless a connection is
// given; failures are raised as SchemaError unless a routine says otherwise.

// The statement sets a system-table column belongs to (ColumnDef::sets).
enum SystemTableSet : unsigned {
    FullSet = 0x1,        // a new library or server database
    FirstUse = 0x2,       // a table created the first time it is missed
    SystemLibrary = 0x4,  // the catalogue and dictionary of a ".tqb" file
    AddedByUpgrade = 0x8, // added to older tables by the upgrades
};

// Index 0..19. USYS_ORDERLIST is listed only; sfz belongs to the default library.
extern const QStringList SystemTableNames;
// The system-management group of the navigation bar, index 0..16.
extern const QStringList SystemFunctionCaptions;
// Command lines of the tools menu, the menu action's tag being the index, 0..16.
extern const QStringList ToolCommands;
// Sunday first.
extern const QStringList WeekDayNames;

// The title shown while a library has none of its own.
inline const QString DefaultSystemTitle = QStringLiteral("岚拓礼品店管理系统2018");

// Every column any statement set knows, in the order of the full set. The 18 tables that
// CreateSystemTables makes, in its order.
const QList<TableDef> &SystemTableDefs();
// One of them by name (case-blind); raises SchemaError for a name that is not a system table.
const TableDef &SystemTableDef(const QString &name);

// All 18 tables of a new library and the single user admin, in one transaction: a failure
// leaves none of them behind and is raised.
void CreateSystemTables(Db::Connection &c = Db::shared());

// First-use creators. CreateUsersTable ignores its errors (the caller opens the table again
// and reports that); the others raise theirs.
void CreateUsersTable(Db::Connection &c = Db::shared());
void CreateDispListTable(Db::Connection &c = Db::shared());
// Creates the dictionary when the database has none; an existing one, readable or not, is
// never dropped.
void CreateDictTable(Db::Connection &c = Db::shared());
void CreateDoTabTable(Db::Connection &c = Db::shared());
void CreateDoTab1Table(Db::Connection &c = Db::shared());
void CreateDispFieldTable(Db::Connection &c = Db::shared());
void CreateMastDetailTable(Db::Connection &c = Db::shared());
void CreateInformTable(Db::Connection &c = Db::shared());
void CreateInform1Table(Db::Connection &c = Db::shared());

// Add the newer columns a table lacks; true when at least one was added.
bool UpgradeSystemTable(Db::Connection &c = Db::shared());
bool UpgradeDictTable(Db::Connection &c = Db::shared());
// Adds usys_users.state and marks every user "正常" when the column was missing.
void UpgradeUsersTable(Db::Connection &c = Db::shared());

// Stores the class-tree fields of a catalogue row, adding the column when it is missing.
void SetGroupField(const QString &id, const QString &groupFields,
                   Db::Connection &c = Db::shared());
// Stores the printed title of a catalogue row; false on any error.
bool SetReportTitle(const QString &id, const QString &title,
                    Db::Connection &c = Db::shared());

// Makes the title the only row of usys_setup; false (and the old title kept) on failure.
bool SetSystemTitle(const QString &title, Db::Connection &c = Db::shared());
// The stored title trimmed (possibly empty), or DefaultSystemTitle when usys_setup has no row.
QString GetSystemTitle(Db::Connection &c = Db::shared());

// Small helpers shared with the system-library file.
namespace SystemTablesSql {
// Db::run for the schema routines, whose callers expect a SchemaError (with the engine's
// message) on failure.
void exec(Db::Connection &c, const QString &sql, const QVariantList &values = {});
// Names of the columns of a table as the engine reports them; raises when it cannot be read.
QStringList columnsOf(Db::Connection &c, const QString &table);
// The table is in the database's catalogue (compared without regard to case).
bool tableExists(Db::Connection &c, const QString &table);

// The database layer's transaction guard, raising its failures as SchemaError.
class Tx
{
public:
    explicit Tx(Db::Connection &c)
        : m_tx(c)
    {
        if (!m_tx.isActive())
            throw SchemaError(m_tx.error());
    }
    void commit()
    {
        if (!m_tx.commit())
            throw SchemaError(m_tx.error());
    }

private:
    Transaction m_tx;
};
} // namespace SystemTablesSql
