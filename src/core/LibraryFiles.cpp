#include "core/LibraryFiles.h"

#include "core/ProgramMain.h"

#include "platform/settings/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTextStream>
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

bool CompactDatabase(const QString &FileName, const QString &Password)
{
    Q_UNUSED(Password)
    const QStringList args = ProgramArguments();
    if (!args.isEmpty() && args.first() == QLatin1String("{debug}"))
        return false;
    const QString path = AppPaths::path(FileName);
    if (!QFileInfo(path).isFile())
        return false;
    const QString name = QStringLiteral("CompactDatabase-")
                         + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // A file someone else still writes is left alone at once rather than waited for.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(QStringLiteral("VACUUM"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

bool CreateDesktopShortcut(const QString &Title, const QString &Target)
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty() || !QDir().mkpath(desktop))
        return false;
    const QString file = desktop + u'/' + Title + QStringLiteral(".desktop");
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    const QFileInfo target(Target);
    QTextStream out(&f);
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=" << Title << "\n"
        << "Exec=\"" << target.absoluteFilePath() << "\"\n"
        << "Path=" << target.absolutePath() << "\n"
        << "Terminal=false\n";
    out.flush();
    f.close();
    if (f.error() != QFileDevice::NoError)
        return false;
    return QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                           | QFile::ReadGroup | QFile::ExeGroup
                                           | QFile::ReadOther | QFile::ExeOther);
}
