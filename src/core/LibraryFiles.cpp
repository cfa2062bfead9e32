#include "core/LibraryFiles.h"

#include "platform/settings/AppPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

bool CreateAccessFile(const QString &FileName, const QString &Password)
{
    Q_UNUSED(Password)
    const QString path = AppPaths::fromWindows(FileName);
    if (path.isEmpty() || QFileInfo::exists(path))
        return false;
    const QString name = QStringLiteral("CreateAccessFile-")
                         + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            // SQLite writes nothing until asked to; the header makes it a database file that
            // other programs recognise at once.
            QSqlQuery q(db);
            ok = q.exec(QStringLiteral("pragma user_version = 0"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!ok)
        QFile::remove(path);
    return ok && QFileInfo(path).size() > 0;
}
