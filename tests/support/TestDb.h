#pragma once

#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

class TestEnv;

// Databases for tests: a fresh library file in the TestEnv folder, and fresh databases on the
// throwaway PostgreSQL cluster that scripts/test starts (TIQ_PG_HOST and friends).
namespace TestDb {

// "<TestEnv folder>/<name>"
QString libraryPath(const TestEnv &env, const QString &name = QStringLiteral("test.tiq"));

// Creates an empty library file and opens it on the connection (the shared one by default).
// Returns an error text, empty on success.
QString openFreshLibrary(const TestEnv &env, Db::Connection &connection = Db::shared(),
                         const QString &name = QStringLiteral("test.tiq"));

// Whether the environment names a PostgreSQL server, and the text to skip with when not.
bool hasPostgres();
QString noPostgresReason();

// A target on the test server for the given database (the environment's one when empty).
Db::Target postgresTarget(const QString &database = QString());

// Creates a new database on the test server and returns its name, or an empty name with
// *error set. Empty, or a byte copy of the template (a database nobody is connected to).
QString createPostgresDatabase(QString *error, const QString &templateName = QString());

// Keeps a database made by createPostgresDatabase until the test program ends, as a template
// for later ones, instead of dropping it once it is idle. False where it cannot be kept (no
// application, or not on its thread): then it is no template.
bool keepAsTemplate(const QString &name);
bool canKeepTemplates();

// Creates a fresh database (a copy of the template if one is named, else of one the
// connection's set-up has already run on) and opens it on the connection. Returns an error
// text.
QString openFreshPostgres(Db::Connection &connection = Db::shared(),
                          const QString &templateName = QString());

// Opens a fresh database of the kind: "sqlite" or "postgres". Returns an error text; the
// text starts with "SKIP:" when the kind is not available here.
QString openFresh(const TestEnv &env, const QString &kind,
                  Db::Connection &connection = Db::shared());

// Runs a statement on the shared connection with positional values; false (and a warning naming
// the statement) when it fails. Statements without values run unprepared: PostgreSQL cannot
// prepare DDL.
bool exec(const QString &sql, const QVariantList &values = {});
// The first column of the first row, or an invalid value.
QVariant scalar(const QString &sql, const QVariantList &values = {});
// The rows of the queries as one text (nulls as "null"), to show that a refused save changed
// nothing: take it before and after and compare.
QString snapshot(const QStringList &queries);

// Makes every insert or update of the table on the shared connection fail: at once with the
// message "注入的故障", or only when the transaction commits (SQLite then reports a failed
// foreign key). kind is "sqlite" or "postgres". False when the trap could not be laid.
bool injectFailure(const QString &kind, const QString &table, bool atCommit = false);

} // namespace TestDb

// Skips the running test (or data row) when no PostgreSQL server is given.
#define TIQ_REQUIRE_POSTGRES()                                                              \
    do {                                                                                    \
        if (!TestDb::hasPostgres())                                                         \
            QSKIP(qPrintable(TestDb::noPostgresReason()));                                  \
    } while (false)

// Opens a fresh database of the kind in the data row, skipping when it is not available.
#define TIQ_OPEN_FRESH(env, kind)                                                           \
    do {                                                                                    \
        const QString openError_ = TestDb::openFresh(env, kind);                            \
        if (openError_.startsWith(QLatin1String("SKIP:")))                                  \
            QSKIP(qPrintable(openError_.mid(5)));                                           \
        QVERIFY2(openError_.isEmpty(), qPrintable(openError_));                             \
    } while (false)
