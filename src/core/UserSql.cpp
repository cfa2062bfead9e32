/*
 * Adds the user table's state column when it is missing, and gives callers one way to word and
 * show errors.
 */
#include "core/UserSql.h"

#include "core/SystemTables.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/ui/Msg.h"


namespace UserSql {

bool upgradeUsersIfStateMissing()
{
    Db::Connection &c = Db::shared();
    const QStringList columns = SystemTablesSql::columnsOf(c, QStringLiteral("USYS_USERS"));
    // Compared without case, so a column reported as STATE counts as present and the upgrade is
    // not run again.
    if (columns.contains(QStringLiteral("state"), Qt::CaseInsensitive))
        return false;
    UpgradeUsersTable(c);
    return true;
}

QString errorText(const std::exception &e)
{
    return Db::ErrorText(e);
}

void showError(const QString &message)
{
    Msg::show(QStringLiteral("错误如下：") + message, QStringLiteral("错误提示"), Msg::Icon::Error,
              Msg::Ok);
}

} // namespace UserSql
