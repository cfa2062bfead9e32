#include "platform/db/OdbcSources.h"

#include <sql.h>
#include <sqlext.h>

namespace Db {

QList<OdbcSource> odbcDataSources()
{
    QList<OdbcSource> out;
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return out;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR name[SQL_MAX_DSN_LENGTH + 1];
    SQLCHAR description[512];
    SQLSMALLINT nameLen = 0, descLen = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(SQLDataSources(env, direction, name, sizeof name, &nameLen, description,
                                        sizeof description, &descLen))) {
        out.append({QString::fromUtf8(reinterpret_cast<const char *>(name)),
                    QString::fromUtf8(reinterpret_cast<const char *>(description))});
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return out;
}

QString odbcConnectionString(const QString &dsnOrString)
{
    const QString s = dsnOrString.trimmed();
    if (s.isEmpty() || s.contains(QLatin1Char('=')))
        return s;
    return QStringLiteral("DSN=") + s;
}

} // namespace Db
