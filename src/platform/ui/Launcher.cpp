/*
 * Hands each request to its hook when one is set and otherwise to Qt, and files the process id of
 * a started program under its title. startProgram() asks isRunning() first, which looks the id up
 * and probes it, so ended programs leave the table only when their title is asked for.
 */
#include "platform/ui/Launcher.h"

#include <QDesktopServices>
#include <QHash>
#include <QProcess>
#include <QUrl>

#include <csignal>
#include <sys/types.h>

namespace {

Launcher::OpenUrlHook openHook;
Launcher::StartHook startHook;

QHash<QString, qint64> &started()
{
    static QHash<QString, qint64> processes;
    return processes;
}

bool alive(qint64 pid)
{
    // Signal 0 only asks whether the process is there.
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

} // namespace

namespace Launcher {

bool openUrl(const QUrl &url)
{
    if (openHook)
        return openHook(url);
    return QDesktopServices::openUrl(url);
}

bool isRunning(const QString &title)
{
    const auto it = started().constFind(title);
    if (it == started().constEnd())
        return false;
    if (alive(it.value()))
        return true;
    // The system may give a dead process's id to another one, so the entry goes as soon as the end
    // is noticed.
    started().remove(title);
    return false;
}

bool startProgram(const QString &title, const QString &program, const QString &workDir,
                  const QStringList &arguments)
{
    if (isRunning(title))
        return true;
    qint64 pid = 0;
    if (startHook) {
        pid = startHook(program, arguments, workDir);
    } else if (!QProcess::startDetached(program, arguments, workDir, &pid)) {
        // A failed start ends up like a hook's 0: the check below refuses it and nothing is
        // recorded.
        pid = 0;
    }
    if (pid <= 0)
        return false;
    started().insert(title, pid);
    return true;
}

void setHooks(OpenUrlHook openUrl, StartHook start)
{
    openHook = std::move(openUrl);
    startHook = std::move(start);
}

void reset()
{
    started().clear();
}

} // namespace Launcher
