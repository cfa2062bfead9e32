#pragma once

#include "platform/db/Connection.h"

#include <QObject>
#include <QString>
#include <QStringList>

// The data module: owner of the shared database connection. Created first by the main routine
// and living until the program ends.
//
// The connections themselves live in the database layer (Db::shared(), Db::second(),
// Db::access()), so that code below the data module reaches them too; the module names them.
class TDModule : public QObject
{
    Q_OBJECT
public:
    explicit TDModule(QObject *parent = nullptr);
    ~TDModule() override;

    // The shared connection: the open library, server database or plain database.
    Db::Connection &ADOConnection;
    // For the system-library export and import and the grid window's import; no target at
    // first.
    Db::Connection &ADOConnection1;
    // An external Access or library file opened for an import.
    Db::Connection &AccessConnection;
};

extern TDModule *DModule;

// What the shared connection goes to. Code that writes SQL asks Db::dialect() instead; these
// keep the names the rest of the system uses for its decisions.
extern bool IsSQLServer;    // server mode: a PostgreSQL server chosen in the connection dialog
extern bool IsOracle;       // an Oracle source chosen in the connection dialog
extern bool IsJetDB;        // not server mode: a library or plain database
extern bool NoSystemTables; // the open database has no usys_system: a plain table browser
extern bool IsXBaseDB;      // a dBase folder (never on this platform: dBase files are loaded)
extern QString SQLQuoteOpen;   // put around table names in generated SQL
extern QString SQLQuoteClose;
extern bool PasswordCancelled; // the last database-password prompt was cancelled

// Back to the state of a program that has just started.
void ResetDatabaseFlags();

// True when the shared connection's catalogue has no USYS_SYSTEM (compared without regard to
// case): a plain database. Any other failure, such as a locked file, raises Db::Error rather
// than passing for a plain database.
bool TableMissing();

// Appends the user tables of the shared connection: neither the engine's own tables nor the
// system tables (SystemTableNames, whatever their case). A failure raises Db::Error.
void GetUserTableNames(QStringList &List);
