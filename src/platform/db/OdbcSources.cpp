/*
 * Lists the data sources that the ODBC driver manager knows and turns a data source name into a
 * connection string. The library is looked up at run time, so its absence becomes an error message
 * and an empty list.
 */
#include "platform/db/OdbcSources.h"

#include "platform/settings/LazyLibrary.h"

#include <sql.h>
#include <sqlext.h>

#define ODBC_FUNCTIONS(F) F(SQLAllocHandle) F(SQLDataSources) F(SQLFreeHandle) F(SQLSetEnvAttr)
TIQ_LAZY_LIBRARY(OdbcLib, "odbc", "2", ODBC_FUNCTIONS)

namespace Db {

QList<OdbcSource> odbcDataSources(QString *error)
{
    QList<OdbcSource> out;
    const OdbcLib &odbc = OdbcLib::get();
    if (!odbc.ok()) {
        if (error)
            *error = odbc.error(QStringLiteral("ODBC 数据源的列表"));
        return out;
    }
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(odbc.SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return out;
    // The driver manager refuses SQLDataSources on an environment whose ODBC version has not been
    // declared.
    odbc.SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR name[SQL_MAX_DSN_LENGTH + 1];
    SQLCHAR description[512];
    SQLSMALLINT nameLen = 0, descLen = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    // The end of the list and a failure both stop the loop; what was read so far is returned.
    while (SQL_SUCCEEDED(odbc.SQLDataSources(env, direction, name, sizeof name, &nameLen,
                                             description, sizeof description, &descLen))) {
        out.append({QString::fromUtf8(reinterpret_cast<const char *>(name)),
                    QString::fromUtf8(reinterpret_cast<const char *>(description))});
        direction = SQL_FETCH_NEXT;
    }
    odbc.SQLFreeHandle(SQL_HANDLE_ENV, env);
    return out;
}

QString odbcConnectionString(const QString &dsnOrString)
{
    const QString s = dsnOrString.trimmed();
    // "Shop" becomes "DSN=Shop"; "DSN=Shop;UID=sa" holds an equals sign and is only trimmed.
    if (s.isEmpty() || s.contains(QLatin1Char('=')))
        return s;
    return QStringLiteral("DSN=") + s;
}

} // namespace Db
