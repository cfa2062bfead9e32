// Makes the default library: a new library file with the system tables, the shop tables and
// their seed rows. Usage: make_default_library <library file>
//
// An existing file is never replaced, since it may hold a shop's data. The library is built
// under a temporary name beside the target, checked, and only then given the target's name;
// a failure leaves no file behind and ends with a non-zero status.

#include "core/LibraryFiles.h"
#include "core/ShopSchema.h"
#include "core/SystemTables.h"
#include "platform/db/Connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

namespace {

void say(const QString &text)
{
    std::fprintf(stderr, "make_default_library: %s\n", text.toLocal8Bit().constData());
}

void removeWithCompanions(const QString &file)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(file + QLatin1String(suffix));
}

// Fills the new file; an error text, empty on success.
QString build(const QString &file)
{
    Db::Connection c(QStringLiteral("make_default_library"));
    QString error;
    if (!c.open(Db::Target::library(file), &error))
        return error;
    try {
        CreateSystemTables(c);
        ApplyShopSchema(c);
    } catch (const SchemaError &e) {
        c.close();
        return e.message();
    }
    // One self-contained file: the program picks its journal mode when it opens the library.
    QSqlQuery q(c.db());
    if (!q.exec(QStringLiteral("PRAGMA journal_mode = DELETE")) || !q.next()) {
        error = q.lastError().text();
    } else if (!q.exec(QStringLiteral("PRAGMA integrity_check")) || !q.next()) {
        error = q.lastError().text();
    } else if (q.value(0).toString() != QLatin1String("ok")) {
        error = QStringLiteral("integrity_check: ") + q.value(0).toString();
    }
    q.finish();
    c.close();
    return error;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        say(QStringLiteral("usage: make_default_library <library file>"));
        return 2;
    }
    const QString target = QFileInfo(args.at(1)).absoluteFilePath();
    if (QFileInfo::exists(target))
        return 0;
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        say(QStringLiteral("cannot create the folder of ") + target);
        return 1;
    }
    const QString temp = target + QStringLiteral(".new");
    removeWithCompanions(temp);
    if (!CreateAccessFile(temp, QString())) {
        say(QStringLiteral("cannot create ") + temp);
        return 1;
    }
    const QString error = build(temp);
    if (!error.isEmpty()) {
        removeWithCompanions(temp);
        say(error);
        return 1;
    }
    // rename() never replaces: a library that appeared meanwhile is kept.
    if (!QFile::rename(temp, target)) {
        removeWithCompanions(temp);
        if (QFileInfo::exists(target))
            return 0;
        say(QStringLiteral("cannot rename ") + temp + QStringLiteral(" to ") + target);
        return 1;
    }
    return 0;
}
