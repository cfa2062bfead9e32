#include "core/ProgramMain.h"

#include "core/DataModule.h"
#include "core/Globals.h"
#include "core/LibraryFiles.h"
#include "core/ProgramSettings.h"
#include "platform/settings/AppPaths.h"
#include "platform/ui/ChineseDates.h"
#include "platform/ui/TiqApplication.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QLockFile>
#include <QTranslator>
#include <QWidget>

namespace {

void step(const ProgramParts &parts, const char *name)
{
    if (parts.onStep)
        parts.onStep(name);
}

// Qt's own buttons and dialogs speak Chinese like the rest of the system, and no date or
// weekday falls back to the system's language.
void installChineseTranslations(QApplication &app)
{
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale china = ChineseLocale();
    QLocale::setDefault(china);
    auto *qt = new QTranslator(&app);
    if (qt->load(china, QStringLiteral("qtbase"), QStringLiteral("_"), dir))
        QCoreApplication::installTranslator(qt);
}

std::optional<QStringList> &argumentOverride()
{
    static std::optional<QStringList> args;
    return args;
}

} // namespace

QStringList ProgramArguments()
{
    if (argumentOverride())
        return *argumentOverride();
    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty())
        args.removeFirst();
    return args;
}

void SetProgramArguments(const std::optional<QStringList> &arguments)
{
    argumentOverride() = arguments;
}

SplashChoice ReadSplashChoice(const ProfileFile &ini, const QStringList &arguments)
{
    SplashChoice c;
    c.width = iniRead(ini, Ini::SplashWidth, 344);
    c.height = iniRead(ini, Ini::SplashHeight, 233);
    const QString file = iniRead(ini, Ini::SplashFileName, QString());
    bool on = iniReadBool(ini, Ini::SplashDisplay, true);
    if (!arguments.isEmpty()) {
        const QString first = arguments.first().toLower();
        if (first == QLatin1String("s") || first == QLatin1String("-s")
            || first == QLatin1String("/s"))
            on = false;
    }
    if (!file.isEmpty())
        c.fileName = AppPaths::path(file);
    c.show = on && !file.isEmpty() && QFileInfo(c.fileName).isFile();
    return c;
}

QString SingleInstanceLockPath()
{
    return QDir::tempPath() + QStringLiteral("/TIQ2000_TOOLS.lock");
}

bool AcquireSingleInstance(const ProfileFile &ini, std::unique_ptr<QLockFile> *lock)
{
    lock->reset();
    if (!iniReadBool(ini, Ini::Mutex, false))
        return true;
    auto l = std::make_unique<QLockFile>(SingleInstanceLockPath());
    // Held as long as the owner runs, however long that is; a dead owner's lock is stale.
    l->setStaleLockTime(0);
    if (!l->tryLock(0))
        return false;
    *lock = std::move(l);
    return true;
}

int ProgramMain(int &argc, char **argv, const ProgramParts &parts)
{
    // The application object comes first on this platform: the program folder is found through
    // it. Its initialisation proper (translations, names) stays at its place in the order.
    std::unique_ptr<QApplication> ownApp;
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app) {
        ownApp = std::make_unique<TiqApplication>(argc, argv);
        app = ownApp.get();
    }
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();

    // Files of this program older than this moment belong to runs that have ended.
    ProgramStartTime();
    // 1. Program folder and settings file.
    AppDir = AppPaths::programFolder();
    const ProfileFile ini = ProgramIni();
    step(parts, "settings");

    // 2. Single instance: a second one ends at once, without a word.
    std::unique_ptr<QLockFile> lock;
    if (!AcquireSingleInstance(ini, &lock))
        return 0;
    step(parts, "lock");
    // What a killed backup or restore left beside the libraries and backups.
    for (const char *folder : {"data", "backup"})
        RemoveStaleCopies(AppPaths::path(QString::fromLatin1(folder)));

    // 3. Splash settings.
    const SplashChoice splash = ReadSplashChoice(ini, arguments);

    // 4. The application object.
    QCoreApplication::setApplicationName(QStringLiteral("tiq2000"));
    QCoreApplication::setOrganizationName(QStringLiteral("TIQ2000"));
    installChineseTranslations(*app);

    // 5, 6. Splash.
    if (splash.show && parts.showSplash) {
        step(parts, "splash");
        parts.showSplash(splash.width, splash.height, splash.fileName);
    }

    // 7. Data module, main window, message loop.
    auto dataModule = std::make_unique<TDModule>();
    step(parts, "datamodule");
    std::unique_ptr<QWidget> mainWindow(parts.createMainWindow ? parts.createMainWindow()
                                                               : nullptr);
    step(parts, "mainwindow");
    if (!mainWindow)
        return 1;
    mainWindow->show();
    step(parts, "loop");
    const int rc = QApplication::exec();
    mainWindow.reset();
    dataModule.reset();
    return rc;
}
