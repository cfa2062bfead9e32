#include "platform/office/OfficeFiles.h"

#include "platform/db/DataSet.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>

#include <cstdio>

#include <sys/stat.h>

namespace {

OfficeFiles::OpenHook &hook()
{
    static OfficeFiles::OpenHook h;
    return h;
}

// When this process began: a temporary older than that was left by one that ended.
const QDateTime s_processStart = QDateTime::currentDateTimeUtc();

// The temporaries of exports into the folder that ended without removing them (the program
// was killed or the machine went down midway): hidden files nobody sees or removes.
void removeStaleTemporaries(const QDir &folder)
{
    const QFileInfoList files = folder.entryInfoList({QStringLiteral(".export-*")},
                                                     QDir::Files | QDir::Hidden);
    for (const QFileInfo &info : files) {
        if (info.lastModified().toUTC() < s_processStart)
            QFile::remove(info.absoluteFilePath());
    }
}

} // namespace

namespace OfficeFiles {

void cannotWrite(const QString &path)
{
    throw DataSetError(QStringLiteral("无法写入文件：%1").arg(QDir::toNativeSeparators(path)));
}

void fail(const QString &message)
{
    throw DataSetError(message);
}

void replaceFile(const QString &temporary, const QString &target)
{
    // The temporary file was made private (0600); the finished one takes the older file's
    // mode, or what a new file gets under the umask, as the other exports do.
    struct stat old {};
    mode_t mode = 0;
    if (::stat(QFile::encodeName(target).constData(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(QFile::encodeName(temporary).constData(), mode);
    // rename(2) swaps the name over in one step: readers see the old file or the new one.
    if (std::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(target).constData()) != 0) {
        QFile::remove(temporary);
        cannotWrite(target);
    }
}

QString createTemporaryBeside(const QString &target, const QString &suffix)
{
    const QFileInfo info(target);
    if (info.fileName().isEmpty() || !info.absoluteDir().exists() || info.isDir())
        cannotWrite(target);
    removeStaleTemporaries(info.absoluteDir());
    QTemporaryFile tmp(info.absoluteDir().filePath(QStringLiteral(".export-XXXXXX") + suffix));
    if (!tmp.open())
        cannotWrite(target);
    tmp.setAutoRemove(false);
    return tmp.fileName();
}

void setOpenHook(OpenHook h)
{
    hook() = std::move(h);
}

bool openDocument(const QString &path)
{
    if (hook())
        return hook()(path);
    // Addresses (a mail address, a web page) go to the desktop as they are.
    static const QStringList schemes = {QStringLiteral("mailto:"), QStringLiteral("http://"),
                                        QStringLiteral("https://")};
    for (const QString &scheme : schemes) {
        if (path.startsWith(scheme, Qt::CaseInsensitive))
            return QDesktopServices::openUrl(QUrl(path));
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

} // namespace OfficeFiles
