#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ProfileFile;
class QCoreApplication;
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

// Qt's own buttons and dialogs speak Chinese like the rest of the system (Qt's catalogue, and
// the file dialog's type names it files elsewhere), and no date or weekday falls back to the
// machine's language. ProgramMain installs them.
void InstallChineseTranslations(QCoreApplication &app);
// Qt's own dialogs write dates and sizes (the file dialog's modification times, "0 字节") in the
// machine's locale, which Qt reads from the environment once, while the first application
// object is made: made by `make` through this, that object sees a Chinese locale whatever the
// machine's language. The environment and the C library's locale stay the machine's.
void MakeApplicationWithChineseDates(const std::function<void()> &make);

// The program's main routine. Uses the running QApplication when there is one (tests).
int ProgramMain(int &argc, char **argv, const ProgramParts &parts);
