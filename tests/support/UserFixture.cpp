/*
 * Builds the user, application and rights rows that login tests start from. createTables() has to
 * come first; the id from addApp() then goes into addRights(). The inserts run through exec(), and
 * a failure comes back as false or 0 for the test to check.
 */
#include "support/UserFixture.h"
#include "support/TestDb.h"

#include "core/SystemTables.h"
#include "platform/db/Connection.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

namespace UserFixture {

bool createTables(bool withState)
{
    try {
        CreateSystemTables();
        if (withState)
            UpgradeUsersTable();
    } catch (const SchemaError &e) {
        qWarning() << e.message();
        return false;
    }
    return true;
}

bool exec(const QString &sql, const QVariantList &values)
{
    return TestDb::exec(sql, values);
}

QVariant scalar(const QString &sql, const QVariantList &values)
{
    return TestDb::scalar(sql, values);
}

bool addUser(const QString &uid, const QString &storedPwd, const QString &level,
             const QString &state, const QString &group)
{
    // The insert names the state column, so it needs tables made with withState set.
    return exec(QStringLiteral("insert into usys_users (uid, pwd, ulevel, state, ugroup, descrip) "
                               "values (?, ?, ?, ?, ?, ?)"),
                {uid, storedPwd, level, state, group, QStringLiteral("普通用户")});
}

int addApp(const QString &title, bool shared, const QString &flag, const QString &owner)
{
    if (!exec(QStringLiteral("insert into usys_system (AppTitle, ShareFlag, Flag, Owner) "
                             "values (?, ?, ?, ?)"),
              {title, shared ? 1 : 0, flag, owner}))
        return 0;
    // The newest row has the highest id as long as nothing else inserts in between.
    return scalar(QStringLiteral("select max(id) from usys_system")).toInt();
}

bool addRights(const QString &user, int appId, const QList<bool> &r)
{
    // The statement has eight placeholders, so r must hold exactly six values: app 3 with add and
    // browse only binds 3, user, 1, 0, 1, 0, 0, 0.
    QVariantList values{appId, user};
    for (bool b : r)
        values << (b ? 1 : 0);
    return exec(QStringLiteral("insert into usys_displist (Appid, UserID, addRight, deleteRight, "
                               "browseRight, updateRight, printRight, exportRight) "
                               "values (?, ?, ?, ?, ?, ?, ?, ?)"),
                values);
}

} // namespace UserFixture
