#pragma once

#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

class DataGrid;

// The operation log (usys_log) and the online users (usys_online) as the two viewers read
// them. An administrator (level 0) sees and may delete every log row; every other user sees
// only his own rows, newest first.

// The application titles of the log tree: every application for level 0, else the user's own.
QStringList LoadAppTitles(int level, const QString &user, Db::Connection &c = Db::shared());

struct LogQuery {
    QString sql;
    QVariantMap params;   // keys without the colon
};
LogQuery OperationLogQuery(int level, const QString &user);

// The record-set filter of one application's rows; empty for the root "全部记录".
QString LogFilterFor(const QString &appTitle);

// Deletes, in one statement and one transaction, the rows the viewer shows: every row for an
// empty title, else that application's. The error, empty on success; *deleted the count.
QString ClearOperationLog(const QString &appTitle, Db::Connection &c = Db::shared(),
                          int *deleted = nullptr);

// The three pages of the online window: online, offline, everybody (online first).
enum class OnlinePage { Online, Offline, All };
QString OnlineUsersSql(OnlinePage page, Db::Connection &c = Db::shared());

// A click on a grid title of the two viewers: the first click sorts descending, the next
// ascending, and so on, read again from the database; large-object columns never sort.
void ToggleTitleSort(DataGrid &grid, int column);
