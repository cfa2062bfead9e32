/*
 * Finds, loads and caches modules by name, trying each candidate folder until one yields an
 * interface and composing the user's message only when none does.
 */
#include "platform/settings/ProgramModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>

void *LoadProgramModule(const char *name, const QString &feature, QString *error)
{
    // Holds successes only, so a module that failed is searched for again on the next call.
    static QHash<QByteArray, void *> loaded;
    if (void *api = loaded.value(name))
        return api;
    const QString file = QStringLiteral("libtiq_") + QLatin1String(name) + QStringLiteral(".so");
    const QString here = QCoreApplication::applicationDirPath();
    QString reason;
    for (const QString &dir : {here, QString(here + QStringLiteral("/.."))}) {
        const QString path = QDir(dir).filePath(file);
        if (!QFileInfo::exists(path))
            continue;
        // Destroying a QLibrary does not unload the library, so the interface outlives this local
        // object.
        QLibrary lib(path);
        // A failure here still lets the next folder be tried.
        if (!lib.load()) {
            reason = lib.errorString();
            continue;
        }
        const QByteArray entry = QByteArray("tiq_") + name + "_module";
        auto *make = reinterpret_cast<void *(*)()>(lib.resolve(entry.constData()));
        if (void *api = make ? make() : nullptr) {
            loaded.insert(name, api);
            return api;
        }
        reason = lib.errorString();
    }
    if (error) {
        *error = QStringLiteral("程序文件夹里缺少组件 %1 或它不能载入，%2不能使用。")
                     .arg(file, feature);
        if (!reason.isEmpty())
            *error += QLatin1Char('\n') + reason;
    }
    return nullptr;
}
