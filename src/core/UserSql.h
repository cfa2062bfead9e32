#pragma once

#include <QString>

#include <exception>

// What the login and user administration share besides the core statement helpers (CoreSql).
namespace UserSql {

// The test of the users table for its state column; when it is missing the upgrade adds it.
// Answers whether it added the column.
bool upgradeUsersIfStateMissing();

// The message of any exception the user routines raise (DbError, SchemaError, DataSetError).
QString errorText(const std::exception &e);

// The application's error box: "错误如下：" and the message, caption "错误提示".
void showError(const QString &message);

} // namespace UserSql
