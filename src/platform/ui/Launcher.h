#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QUrl;

// Starts what the desktop starts: documents and web addresses open in their desktop program,
// programs run detached in their working folder. Nothing goes through a shell command line.
// Programs started here are kept by title, so that a second copy is not started while the first
// runs. Tests install hooks that record the requests; nothing is launched then.
namespace Launcher {

// Hands the document or address to the desktop; false when nothing opens it.
bool openUrl(const QUrl &url);

// Starts the program with its arguments in the working folder unless a program started under
// the title still runs. False only when the program could not be started.
bool startProgram(const QString &title, const QString &program, const QString &workDir,
                  const QStringList &arguments = {});

// Whether a program started under the title still runs.
bool isRunning(const QString &title);

// Replacements for tests (empty functions restore the desktop). The start hook answers the
// process id of the started program, 0 when it could not start.
using OpenUrlHook = std::function<bool(const QUrl &url)>;
using StartHook = std::function<qint64(const QString &program, const QStringList &arguments,
                                       const QString &workDir)>;
void setHooks(OpenUrlHook openUrl, StartHook start);
// Forgets the programs started so far (tests).
void reset();

} // namespace Launcher
