/*
 * Keeps the program-wide database state: the module object that names the three connections, the
 * mode flags, and two questions put to the shared connection's catalogue. The constructor
 * publishes the module in DModule, and the destructor closes all connections, which the module
 * only refers to.
 */
#include "core/DataModule.h"

#include "core/PlainDatabases.h"
#include "core/SystemTables.h"

#include <QSqlError>
#include <QSqlQuery>

TDModule *DModule = nullptr;

bool IsSQLServer = false;
bool IsOracle = false;
bool IsJetDB = true;
bool NoSystemTables = false;
bool IsXBaseDB = false;
QString SQLQuoteOpen;
QString SQLQuoteClose;
bool PasswordCancelled = false;

TDModule::TDModule(QObject *parent)
    : QObject(parent)
    , ADOConnection(Db::shared())
    , ADOConnection1(Db::second())
    , AccessConnection(Db::access())
{
    DModule = this;
    RegisterPlainDatabaseOpeners();
}

TDModule::~TDModule()
{
    // A module that has since taken over the pointer keeps it.
    if (DModule == this)
        DModule = nullptr;
    Db::closeAll();
}

void ResetDatabaseFlags()
{
    IsSQLServer = false;
    IsOracle = false;
    IsJetDB = true;
    NoSystemTables = false;
    IsXBaseDB = false;
    SQLQuoteOpen.clear();
    SQLQuoteClose.clear();
    PasswordCancelled = false;
}

bool TableMissing()
{
    Db::Connection &c = Db::shared();
    const QString table = SystemTableNames.first();   // USYS_SYSTEM
    QString probeError;
    {
        // The block ends the probe query before the catalogue is read.
        QSqlQuery q(c.db());
        if (q.exec(QStringLiteral("select id  from  ") + table))
            return false;
        probeError = DbErrorMessage(q.lastError());
    }
    // Missing only when the catalogue says so; a locked or unreadable file is an error.
    QStringList names;
    QString listError;
    if (!c.tableNames(&names, &listError))
        throw Db::Error(listError.isEmpty() ? probeError : listError);
    // The table is listed but cannot be read, so the probe's own error is the one to report.
    if (names.contains(table, Qt::CaseInsensitive))
        throw Db::Error(probeError);
    return true;
}

// List is not cleared first, and a failure leaves it unchanged.
void GetUserTableNames(QStringList &List)
{
    QStringList names;
    QString error;
    if (!Db::shared().tableNames(&names, &error))
        throw Db::Error(error);
    for (const QString &name : std::as_const(names)) {
        if (!SystemTableNames.contains(name, Qt::CaseInsensitive))
            List.append(name);
    }
}
