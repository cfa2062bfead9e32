#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ProfileFile;
class QLockFile;
class QWidget;

// What the main routine needs from the subsystems above core; src/app fills it in.
struct ProgramParts {
    std::function<QWidget *()> createMainWindow;
    std::function<void(int width, int height, const QString &fileName)> showSplash;
    // Told each start-up step as it happens: "settings", "lock", "splash", "datamodule",
    // "mainwindow", "loop".
    std::function<void(const char *step)> onStep;
};

struct SplashChoice {
    bool show = false;
    QString fileName;   // absolute
    int width = 344;
    int height = 233;
};

// The splash decision of the start-up: [Splash] Display, FileName, Width and Height, and the
// first argument "s", "-s" or "/s" that turns it off; no splash when the picture is missing.
SplashChoice ReadSplashChoice(const ProfileFile &ini, const QStringList &arguments);

// The named lock "TIQ2000_TOOLS" in the temporary folder, taken when [Control] Mutex is true.
// Answers false when another running instance holds it; a lock left by a dead process is taken
// over. The returned lock (null when Mutex is off) must live as long as the program.
bool AcquireSingleInstance(const ProfileFile &ini, std::unique_ptr<QLockFile> *lock);
QString SingleInstanceLockPath();

// The program's arguments without the program's own name. Tests set them (an empty optional
// returns to the real ones).
QStringList ProgramArguments();
void SetProgramArguments(const std::optional<QStringList> &arguments);

// The program's main routine. Uses the running QApplication when there is one (tests).
int ProgramMain(int &argc, char **argv, const ProgramParts &parts);
