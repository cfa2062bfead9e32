#pragma once

#include <QList>
#include <QPair>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// Statements of the login and user administration on the shared connection. Values are bound
// by name; a refused statement is raised as DbError with the driver's message.
namespace UserSql {

using Binds = QList<QPair<QString, QVariant>>;

QSqlQuery run(const QString &sql, const Binds &binds = {});

// A flag column read as a Boolean: 1/0, '1'/'0', true/false; null is false.
bool flag(const QVariant &value);

// The test of the users table for its state column; when it is missing the upgrade adds it.
// Answers whether it added the column.
bool upgradeUsersIfStateMissing();

// The message of any exception the user routines raise (DbError, SchemaError, DataSetError).
QString errorText(const std::exception &e);

// The application's error box: "错误如下：" and the message, caption "错误提示".
void showError(const QString &message);

} // namespace UserSql
