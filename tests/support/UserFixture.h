#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

// Small users-and-rights fixtures on the shared connection, for the login and user
// administration tests. Statements that fail fail the test through qFatal-free QVERIFY use:
// each helper answers whether it worked.
namespace UserFixture {

// The system tables of a new library (users without the state column yet) on the open
// shared connection; with withState the state column is added and every user is active.
bool createTables(bool withState = true);

// Runs a statement with positional values; false (and a warning) when it fails.
bool exec(const QString &sql, const QVariantList &values = {});
// The first column of the first row, or an invalid value.
QVariant scalar(const QString &sql, const QVariantList &values = {});

// A user with the stored password as given (already scrambled) and the state.
bool addUser(const QString &uid, const QString &storedPwd, const QString &level = "3",
             const QString &state = QStringLiteral("正常"), const QString &group = QString());

// An application row of usys_system; answers its id (0 on failure).
int addApp(const QString &title, bool shared, const QString &flag = QStringLiteral("0"),
           const QString &owner = QString());

// One rights row; rights in the order add, delete, browse, update, print, export.
bool addRights(const QString &user, int appId, const QList<bool> &rights);

} // namespace UserFixture
