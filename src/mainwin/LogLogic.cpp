/*
 * Prepares what the two viewers show: their statements, a row filter and the sort of a grid.
 * LoadAppTitles and ClearOperationLog run their SQL on the connection passed in;
 * OperationLogQuery, LogFilterFor and OnlineUsersSql only hand back text for the caller to apply.
 * ToggleTitleSort keeps no state of its own and reads the current direction from the grid's
 * markers.
 */
#include "mainwin/LogLogic.h"

#include "core/Globals.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DataGrid.h"

#include <QSqlQuery>

QStringList LoadAppTitles(int level, const QString &user, Db::Connection &c)
{
    QString sql = QStringLiteral("select distinct firsttable,DatabasAlias,Apptitle from usys_system");
    Db::Binds binds;
    if (level != 0) {
        sql += QStringLiteral(" where Owner=:owner");
        binds << qMakePair(QStringLiteral(":owner"), QVariant(user.trimmed()));
    }
    QStringList titles;
    QSqlQuery q = Db::run(c, sql, binds);
    // The title is the third selected column, so value(2) depends on the order of the select list.
    // DISTINCT covers all three columns, so a title recurs when its table or alias differs.
    while (q.next())
        titles << q.value(2).toString();
    return titles;
}

LogQuery OperationLogQuery(int level, const QString &user)
{
    LogQuery q;
    if (level == 0) {
        q.sql = QStringLiteral("select * from usys_log");
    } else {
        q.sql = QStringLiteral("select * from usys_log where 用户=:user order by 编号 desc");
        q.params.insert(QStringLiteral("user"), user.trimmed());
    }
    return q;
}

QString LogFilterFor(const QString &appTitle)
{
    if (appTitle.isEmpty())
        return QString();
    return QStringLiteral("应用名称='") + QuoteSqlText(appTitle) + QLatin1Char('\'');
}

QString ClearOperationLog(const QString &appTitle, Db::Connection &c, int *deleted)
{
    int count = 0;
    const QString error = RunInTransaction(c, [&]() -> QString {
        QSqlQuery q = appTitle.isEmpty()
            ? Db::run(c, QStringLiteral("delete from usys_log"))
            : Db::run(c, QStringLiteral("delete from usys_log where 应用名称=:app"),
                      {{QStringLiteral(":app"), appTitle}});
        count = q.numRowsAffected();
        return QString();
    });
    // The lambda sets count before the transaction has ended, so a later error must report 0 and
    // not the number the delete returned.
    if (deleted)
        *deleted = error.isEmpty() ? count : 0;
    return error;
}

QString OnlineUsersSql(OnlinePage page, Db::Connection &c)
{
    const QString table = QStringLiteral("select * from usys_online");
    // The dialect supplies the comparison together with the value, so the column name stands here
    // without an operator.
    switch (page) {
    case OnlinePage::Online:
        return table + QStringLiteral(" where 在线情况") + c.dialect().boolTest(true);
    case OnlinePage::Offline:
        return table + QStringLiteral(" where 在线情况") + c.dialect().boolTest(false);
    case OnlinePage::All:
        break;
    }
    return table + QStringLiteral(" order by 在线情况 desc");
}

void ToggleTitleSort(DataGrid &grid, int column)
{
    DataSet *ds = grid.dataSet();
    if (!ds || !ds->active() || column < 0 || column >= grid.columnCount())
        return;
    const Field *f = grid.columnField(column);
    if (!f || f->isBlob())
        return;
    const QString name = grid.column(column).fieldName;
    // Only a Down marker leads to ascending: a column goes from None to Down, then Up, then Down
    // again. The marker must be read before the loop below clears it.
    const bool descending = grid.sortMarker(column) != SortMarker::Down;
    ds->setSort(descending ? QString(name + QStringLiteral(" DESC"))
                           : QString(QLatin1Char('[') + name + QLatin1Char(']')));
    for (int i = 0; i < grid.columnCount(); ++i)
        grid.setSortMarker(i, SortMarker::None);
    grid.setSortMarker(column, descending ? SortMarker::Down : SortMarker::Up);
}
