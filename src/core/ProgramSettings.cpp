/*
 * Opens the two ini files anew on each call and makes sure their folder exists, reporting success
 * as an empty string.
 */
#include "core/ProgramSettings.h"

#include "platform/settings/AppPaths.h"

#include <QDir>
#include <QFileInfo>

ProfileFile ProgramIni()
{
    return ProfileFile(AppPaths::path(QStringLiteral("ini\\tiq2000.ini")));
}

ProfileFile ShopIni()
{
    return ProfileFile(AppPaths::path(QStringLiteral("ini\\tiq.ini")));
}

QString EnsureSettingsFolder()
{
    const QString folder = AppPaths::path(QStringLiteral("ini"));
    if (QFileInfo(folder).isDir() || QDir().mkpath(folder))
        return QString();
    QString program = QDir::toNativeSeparators(AppPaths::programFolder());
    // The trailing separator is dropped for the message, but a bare root such as "/" keeps its
    // only character.
    if (program.size() > 1 && program.endsWith(QDir::separator()))
        program.chop(1);
    return QStringLiteral("程序文件夹【%1】不能写入，无法建立设置文件夹ini，程序将退出。").arg(program);
}
