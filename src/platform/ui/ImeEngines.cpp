#include "platform/ui/ImeEngines.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

ImeEngines::Backend &backend()
{
    static ImeEngines::Backend b;
    return b;
}

QString ibusProgram() { return QStandardPaths::findExecutable(QStringLiteral("ibus")); }

} // namespace

QStringList ImeEngines::installed()
{
    if (backend().list)
        return backend().list();
    const QString ibus = ibusProgram();
    if (ibus.isEmpty())
        return {};
    QProcess p;
    p.start(ibus, {QStringLiteral("list-engine"), QStringLiteral("--name-only")});
    if (!p.waitForFinished(3000) || p.exitCode() != 0)
        return {};
    QStringList names;
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
        if (!line.trimmed().isEmpty())
            names << line.trimmed();
    return names;
}

bool ImeEngines::activate(const QString &name)
{
    if (backend().activate)
        return backend().activate(name);
    const QString ibus = ibusProgram();
    if (ibus.isEmpty() || name.isEmpty())
        return false;
    return QProcess::execute(ibus, {QStringLiteral("engine"), name}) == 0;
}

void ImeEngines::setBackend(Backend b) { backend() = std::move(b); }
