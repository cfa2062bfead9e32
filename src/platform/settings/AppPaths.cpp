/*
 * Settles on one folder for the program's data and turns backslash-separated relative names into
 * paths beneath it. path() converts the separators and prepends programFolder(), which tries its
 * candidates in order and keeps the winner in cachedFolder. That value ends with a slash, so
 * relative names are appended directly. A changed environment variable takes effect only after
 * resetProgramFolder().
 */
#include "platform/settings/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Empty means undecided: the next programFolder() call chooses again.
QString cachedFolder;

QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool isWritableFolder(const QString &folder)
{
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

// Copies what the per-user folder lacks from the installed program folder, never overwriting.
void seedFrom(const QString &source, const QString &target)
{
    QDirIterator it(source, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    const QDir src(source);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString rel = src.relativeFilePath(file);
        // rel includes subfolders, so only the executable at the top level is skipped, not a
        // namesake deeper down.
        if (rel == QFileInfo(QCoreApplication::applicationFilePath()).fileName())
            continue;
        const QString dest = target + rel;
        if (QFileInfo::exists(dest))
            continue;
        QDir().mkpath(QFileInfo(dest).absolutePath());
        QFile::copy(file, dest);
    }
}

} // namespace

namespace AppPaths {

QString programFolder()
{
    if (!cachedFolder.isEmpty())
        return cachedFolder;
    const QString home = qEnvironmentVariable("TIQ2000_HOME");
    if (!home.isEmpty()) {
        QDir().mkpath(home);
        cachedFolder = withSlash(QDir(home).absolutePath());
        return cachedFolder;
    }
    const QString exeDir = QCoreApplication::instance()
        ? QCoreApplication::applicationDirPath()
        : QDir::currentPath();
    if (isWritableFolder(exeDir)) {
        cachedFolder = withSlash(exeDir);
        return cachedFolder;
    }
    const QString user =
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(user);
    cachedFolder = withSlash(user);
    // Runs whenever this branch is resolved afresh, so a file deleted from the per-user folder is
    // copied again then.
    seedFrom(exeDir, cachedFolder);
    return cachedFolder;
}

void resetProgramFolder()
{
    cachedFolder.clear();
}

QString fromWindows(const QString &name)
{
    QString s = name;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return s;
}

QString path(const QString &relativeName)
{
    // A leading "\" is the system's way of writing "under the program folder"; a leading "/"
    // is a real absolute name chosen on this machine.
    const QString name = fromWindows(relativeName);
    // Tests the name as given, because "\ini\a.ini" converts to "/ini/a.ini", which would pass as
    // absolute.
    if (!relativeName.startsWith(QLatin1Char('\\')) && QDir::isAbsolutePath(name))
        return name;
    QString rel = name;
    // Strips every leading slash; an empty remainder yields the program folder itself.
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    return programFolder() + rel;
}

} // namespace AppPaths
