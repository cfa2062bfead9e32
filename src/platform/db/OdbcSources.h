#pragma once

#include <QList>
#include <QString>

// The data sources unixODBC knows (odbc.ini of the user and of the system).
namespace Db {

struct OdbcSource {
    QString name;
    QString description;   // usually the driver
};

// The data sources unixODBC knows; empty with `error` set (the user's message) when libodbc
// cannot be loaded.
QList<OdbcSource> odbcDataSources(QString *error = nullptr);

// "Driver={SQLite3};Database=..." or "DSN=Shop;UID=sa" stays as it is; a bare name is a DSN.
QString odbcConnectionString(const QString &dsnOrString);

} // namespace Db
