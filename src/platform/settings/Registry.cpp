#include "platform/settings/Registry.h"

#include <QDir>
#include <QStandardPaths>

namespace Registry {

QString fileName()
{
    // Asked each time: tests move the config folder between cases.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/TIQ2000");
    QDir().mkpath(dir);
    return dir + QStringLiteral("/registry.ini");
}

std::unique_ptr<QSettings> currentUser()
{
    return std::make_unique<QSettings>(fileName(), QSettings::IniFormat);
}

} // namespace Registry
