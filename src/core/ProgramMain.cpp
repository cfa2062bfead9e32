#include "core/ProgramMain.h"

#include "core/DataModule.h"
#include "core/Globals.h"
#include "core/LibraryFiles.h"
#include "core/Login.h"
#include "core/ProgramSettings.h"
#include "platform/db/Statement.h"
#include "platform/settings/AppPaths.h"
#include "platform/ui/ChineseDates.h"
#include "platform/ui/Msg.h"
#include "platform/ui/TiqApplication.h"

#include <QApplication>
#include <QByteArray>
#include <QList>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QLockFile>
#include <QThreadPool>
#include <QTranslator>
#include <QWidget>

#include <clocale>
#include <cstdlib>
#include <exception>
#include <optional>

namespace {

void step(const ProgramParts &parts, const char *name)
{
    if (parts.onStep)
        parts.onStep(name);
}

// For measuring the start (bench_startup): TIQ_EXIT_AFTER_PAINT=main ends the process as soon
// as the main window has painted for the first time, =login the login dialog. Nothing is saved
// or closed on the way out: what is measured is the way to the painted window.
class ExitAfterPaint : public QObject
{
public:
    ExitAfterPaint(const QByteArray &target, QObject *parent)
        : QObject(parent), m_login(target == "login")
    {
    }
    QWidget *mainWindow = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && watched->isWidgetType()) {
            QWidget *top = static_cast<QWidget *>(watched)->window();
            if (m_login ? qobject_cast<TfrmLogin *>(top) != nullptr : top == mainWindow)
                m_painted = true;
            return false;
        }
        // A window paints its widgets while it handles an expose or update event: handled
        // here, the process ends right after the paint, before whatever runs next.
        if (!watched->isWindowType() || m_delivering)
            return false;
        m_delivering = true;
        watched->event(e);
        m_delivering = false;
        if (m_painted)
            std::_Exit(0);
        return true;
    }

private:
    bool m_login;
    bool m_painted = false;
    bool m_delivering = false;
};

// Texts of the file dialog that Qt 6.4's Chinese catalogue misses: it asks for the type names
// ("Folder", "%1 File") under the icon provider's context while the catalogue files them under
// the file dialog's, where they are looked up.
class FileDialogTexts : public QTranslator
{
public:
    FileDialogTexts(const QTranslator *catalogue, QObject *parent)
        : QTranslator(parent), m_catalogue(catalogue)
    {
    }
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *,
                      int n) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") == 0
            || qstrcmp(context, "QFileIconProvider") == 0)
            return m_catalogue->translate("QFileDialog", sourceText, nullptr, n);
        return QString();
    }

private:
    const QTranslator *m_catalogue;
};

} // namespace

void InstallChineseTranslations(QCoreApplication &app)
{
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale china = ChineseLocale();
    QLocale::setDefault(china);
    auto *qt = new QTranslator(&app);
    if (!qt->load(china, QStringLiteral("qtbase"), QStringLiteral("_"), dir)) {
        delete qt;
        return;
    }
    QCoreApplication::installTranslator(qt);
    QCoreApplication::installTranslator(new FileDialogTexts(qt, &app));
}

void MakeApplicationWithChineseDates(const std::function<void()> &make)
{
    const char *const names[] = {"LC_ALL", "LC_TIME", "LANG"};
    QList<std::optional<QByteArray>> saved;
    for (const char *name : names)
        saved << (qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    // LC_ALL would outrank the others; LANG gives the sizes' unit ("字节").
    qunsetenv("LC_ALL");
    qputenv("LC_TIME", QByteArrayLiteral("zh_CN.UTF-8"));
    qputenv("LANG", QByteArrayLiteral("zh_CN.UTF-8"));
    make();
    for (int i = 0; i < saved.size(); ++i) {
        if (saved.at(i))
            qputenv(names[i], *saved.at(i));
        else
            qunsetenv(names[i]);
    }
    // The C library keeps the machine's locale: a Chinese one need not be installed.
    std::setlocale(LC_ALL, "");
}

namespace {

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

namespace {

// Everything of the start once the application object exists, up to the end of the message
// loop.
int runProgram(QApplication *app, const ProgramParts &parts)
{
    // Qt's raster engine hands any fill or stroke of more than about a hundred spans to the
    // global thread pool, a thread per core: the main window's first paint (the tool bars'
    // edges, a framed button) started them all, and starting a thread costs a till more than
    // the work it shares. One thread does that work.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();

    ExitAfterPaint *exitAfterPaint = nullptr;
    if (const QByteArray target = qgetenv("TIQ_EXIT_AFTER_PAINT"); !target.isEmpty()) {
        exitAfterPaint = new ExitAfterPaint(target, app);
        app->installEventFilter(exitAfterPaint);
    }
    // Files of this program older than this moment belong to runs that have ended.
    ProgramStartTime();
    // 1. Program folder and settings file.
    AppDir = AppPaths::programFolder();
    // Without its settings folder the program can keep nothing the user sets: it says why
    // and ends, rather than running on settings it would lose.
    if (const QString why = EnsureSettingsFolder(); !why.isEmpty()) {
        InstallChineseTranslations(*app);
        Msg::error(why);
        return 1;
    }
    const ProfileFile ini = ProgramIni();
    step(parts, "settings");

    // 2. Single instance: a second one ends at once, without a word.
    std::unique_ptr<QLockFile> lock;
    if (!AcquireSingleInstance(ini, &lock))
        return 0;
    step(parts, "lock");
    // What a killed backup or restore left wherever it was writing.
    RemoveBackupLeftovers();

    // 3. Splash settings.
    const SplashChoice splash = ReadSplashChoice(ini, arguments);

    // 4. The application object.
    QCoreApplication::setApplicationName(QStringLiteral("tiq2000"));
    QCoreApplication::setOrganizationName(QStringLiteral("TIQ2000"));
    InstallChineseTranslations(*app);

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
    if (exitAfterPaint)
        exitAfterPaint->mainWindow = mainWindow.get();
    mainWindow->show();
    step(parts, "loop");
    const int rc = QApplication::exec();
    mainWindow.reset();
    dataModule.reset();
    return rc;
}

} // namespace

int ProgramMain(int &argc, char **argv, const ProgramParts &parts)
{
    // The application object comes first on this platform: the program folder is found through
    // it. Its initialisation proper (translations, names) stays at its place in the order.
    std::unique_ptr<QApplication> ownApp;
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app) {
        MakeApplicationWithChineseDates(
            [&] { ownApp = std::make_unique<TiqApplication>(argc, argv); });
        app = ownApp.get();
    }
    // A failure that no window caught (the main window that cannot be built) ends the program
    // with a word while the application object can still show one, never by an abort.
    try {
        return runProgram(app, parts);
    } catch (const std::exception &e) {
        Msg::error(QStringLiteral("错误如下：\n\n") + Db::ErrorText(e)
                   + QStringLiteral("\n\n程序将退出。"));
    } catch (...) {
        Msg::error(QStringLiteral("错误如下：\n\n未知错误\n\n程序将退出。"));
    }
    return 1;
}
