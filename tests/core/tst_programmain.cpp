#include "core/DataModule.h"
#include "core/Globals.h"
#include "core/ProgramMain.h"
#include "core/ProgramSettings.h"
#include "platform/ui/Msg.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLockFile>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <stdexcept>

#include <unistd.h>

namespace {

// The child's messages, each written out on one line as it comes.
class PrintedMessages : public Msg::Sink
{
public:
    Msg::Button answer(const Msg::Record &m) override
    {
        QString text = m.text;
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        std::fputs(("message: " + text + "\n").toUtf8().constData(), stdout);
        std::fflush(stdout);
        return Msg::Ok;
    }
};

// This test program run as a child: the program's main routine with its messages written out,
// and a main window that either quits at once or cannot be built ("throwing").
int programChild(const char *mode)
{
    PrintedMessages printed;
    Msg::setSink(&printed);
    const bool throwing = qstrcmp(mode, "throwing") == 0;
    ProgramParts parts;
    parts.createMainWindow = [throwing]() -> QWidget * {
        if (throwing)
            throw std::runtime_error("主窗口无法建立");
        std::fputs("main window\n", stdout);
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return new QWidget;
    };
    int argc = 1;
    char name[] = "tiq2000";
    char *argv[] = {name, nullptr};
    return ProgramMain(argc, argv, parts);
}

struct ChildRun {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString out;
};

// Runs this program as a child on the program folder given. `asOwner`: as a user whom the
// folder's permissions bind, which root is not: root then runs it without the capabilities that
// pass over them.
ChildRun runChild(const char *mode, const QString &home, bool asOwner = false)
{
    QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
    pe.insert("TIQ2000_HOME", home);
    QString program = QCoreApplication::applicationFilePath();
    QStringList args{"--program-child", QString::fromLatin1(mode)};
    if (asOwner && ::geteuid() == 0) {
        args.prepend(program);
        args = QStringList{"--inh-caps=-dac_override,-dac_read_search",
                           "--bounding-set=-dac_override,-dac_read_search", "--"}
               + args;
        program = "setpriv";
    }
    QProcess child;
    child.setProcessEnvironment(pe);
    child.start(program, args);
    ChildRun r;
    // However long a busy machine takes to start it.
    r.finished = child.waitForFinished(120000);
    r.status = child.exitStatus();
    r.code = child.exitCode();
    r.out = QString::fromUtf8(child.readAllStandardOutput());
    if (!r.finished) {
        child.kill();
        child.waitForFinished();
    }
    return r;
}

// Whether a folder's permissions bind a child run as runChild's owner: root needs setpriv and
// the right to drop its capabilities.
bool permissionsBindChildren()
{
    if (::geteuid() != 0)
        return true;
    QProcess probe;
    probe.start("setpriv", {"--inh-caps=-dac_override,-dac_read_search",
                            "--bounding-set=-dac_override,-dac_read_search", "--", "true"});
    return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit
           && probe.exitCode() == 0;
}

} // namespace

class TestProgramMain : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splashChoice_data();
    void splashChoice();
    void singleInstanceLock();
    void staleLockDoesNotBlock();
    void startOrder();
    void secondInstanceEndsAtOnce();
    void readOnlyProgramFolder();
    void failedMainWindow();
};

void TestProgramMain::splashChoice_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("display");     // "" = key absent
    QTest::addColumn<QString>("fileName");    // relative to the program folder
    QTest::addColumn<bool>("pictureExists");
    QTest::addColumn<bool>("shown");
    QTest::newRow("defaults: no picture named") << "" << "" << "" << false << false;
    QTest::newRow("picture named and present") << "" << "" << "splash.png" << true << true;
    QTest::newRow("Windows-style name") << "" << "1" << "picture\\splash.png" << true << true;
    QTest::newRow("picture missing") << "" << "1" << "splash.png" << false << false;
    QTest::newRow("Display=0") << "" << "0" << "splash.png" << true << false;
    QTest::newRow("Display=abc reads as default") << "" << "abc" << "splash.png" << true << true;
    QTest::newRow("s") << "s" << "1" << "splash.png" << true << false;
    QTest::newRow("-s") << "-s" << "1" << "splash.png" << true << false;
    QTest::newRow("/S upper case") << "/S" << "1" << "splash.png" << true << false;
    QTest::newRow("other argument") << "x.tiq" << "1" << "splash.png" << true << true;
}

void TestProgramMain::splashChoice()
{
    QFETCH(QString, argument);
    QFETCH(QString, display);
    QFETCH(QString, fileName);
    QFETCH(bool, pictureExists);
    QFETCH(bool, shown);
    TestEnv env;
    ProfileFile ini = ProgramIni();
    if (!display.isEmpty())
        QVERIFY(iniWrite(ini, Ini::SplashDisplay, display));
    if (!fileName.isEmpty())
        QVERIFY(iniWrite(ini, Ini::SplashFileName, fileName));
    if (pictureExists) {
        QImage img(10, 10, QImage::Format_RGB32);
        img.fill(Qt::red);
        const QString file = env.path(fileName);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QVERIFY(img.save(file, "PNG"));
    }
    const QStringList args = argument.isEmpty() ? QStringList() : QStringList{argument};
    const SplashChoice c = ReadSplashChoice(ini, args);
    QCOMPARE(c.show, shown);
    QCOMPARE(c.width, 344);
    QCOMPARE(c.height, 233);
    if (shown)
        QCOMPARE(c.fileName, env.path(fileName));
}

void TestProgramMain::singleInstanceLock()
{
    TestEnv env;
    ProfileFile ini = ProgramIni();
    std::unique_ptr<QLockFile> first, second;
    // Mutex off (the default): no lock at all, any number of instances.
    QVERIFY(AcquireSingleInstance(ini, &first));
    QVERIFY(!first);
    QVERIFY(AcquireSingleInstance(ini, &second));

    QVERIFY(iniWriteBool(ini, Ini::Mutex, true));
    QVERIFY(AcquireSingleInstance(ini, &first));
    QVERIFY(first);
    QVERIFY(SingleInstanceLockPath().startsWith(env.tempDir()));
    QVERIFY(QFile::exists(SingleInstanceLockPath()));
    QVERIFY(!AcquireSingleInstance(ini, &second));
    first.reset();
    QVERIFY(AcquireSingleInstance(ini, &second));
}

void TestProgramMain::staleLockDoesNotBlock()
{
    TestEnv env;
    ProfileFile ini = ProgramIni();
    QVERIFY(iniWriteBool(ini, Ini::Mutex, true));
    // A lock file left behind by an instance that died: its process no longer exists.
    QProcess dead;
    dead.start("true");
    QVERIFY(dead.waitForFinished());
    const qint64 deadPid = dead.processId() ? dead.processId() : 999999;
    QFile f(SingleInstanceLockPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::number(deadPid) + "\ntiq2000\n" + QSysInfo::machineHostName().toUtf8()
            + "\n");
    f.close();
    std::unique_ptr<QLockFile> lock;
    QVERIFY(AcquireSingleInstance(ini, &lock));
    QVERIFY(lock && lock->isLocked());
}

void TestProgramMain::startOrder()
{
    TestEnv env;
    ProfileFile ini = ProgramIni();
    QVERIFY(iniWriteBool(ini, Ini::Mutex, true));
    QVERIFY(iniWrite(ini, Ini::SplashFileName, QStringLiteral("splash.png")));
    QVERIFY(iniWrite(ini, Ini::SplashWidth, 400));
    QImage img(10, 10, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QVERIFY(img.save(env.path("splash.png"), "PNG"));

    QStringList steps;
    QString splashSeen;
    bool dataModuleBeforeWindow = false;
    ProgramParts parts;
    parts.onStep = [&](const char *s) {
        steps << QString::fromLatin1(s);
        if (steps.last() == "lock")
            QVERIFY(QFile::exists(SingleInstanceLockPath()));
    };
    parts.showSplash = [&](int w, int h, const QString &file) {
        splashSeen = QString("%1x%2 %3").arg(w).arg(h).arg(file);
    };
    parts.createMainWindow = [&]() -> QWidget * {
        dataModuleBeforeWindow = DModule != nullptr;
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return new QWidget;
    };
    int argc = 1;
    char name[] = "tiq2000";
    char *argv[] = {name, nullptr};
    QCOMPARE(ProgramMain(argc, argv, parts), 0);
    QCOMPARE(steps, (QStringList{"settings", "lock", "splash", "datamodule", "mainwindow",
                                 "loop"}));
    QCOMPARE(splashSeen, "400x233 " + env.path("splash.png"));
    QVERIFY(dataModuleBeforeWindow);
    QCOMPARE(DModule, nullptr);   // freed at the end, after the main window
    QCOMPARE(AppDir, env.home());
}

// The real program with [Control] Mutex: a second instance ends at once and says nothing,
// while without it both run.
void TestProgramMain::secondInstanceEndsAtOnce()
{
    const QString exe = qEnvironmentVariable("TIQ_BUILD_DIR") + "/tiq2000";
    if (!QFile::exists(exe))
        QSKIP("the program is not built beside the tests");
    for (const bool mutex : {true, false}) {
        TestEnv env;
        ProfileFile ini = ProgramIni();
        QVERIFY(iniWriteBool(ini, Ini::Mutex, mutex));
        QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
        pe.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess first, second;
        first.setProcessEnvironment(pe);
        second.setProcessEnvironment(pe);
        first.start(exe, {"s"});
        QVERIFY(first.waitForStarted());
        if (mutex)
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(SingleInstanceLockPath()), 120000);
        else
            QTest::qWait(1000);
        QCOMPARE(first.state(), QProcess::Running);
        second.start(exe, {"s"});
        QVERIFY(second.waitForStarted());
        if (mutex) {
            // However long a busy machine takes to start it.
            QVERIFY(second.waitForFinished(120000));
            QCOMPARE(second.exitStatus(), QProcess::NormalExit);
            QCOMPARE(second.exitCode(), 0);
        } else {
            QVERIFY(!second.waitForFinished(1500));
            second.kill();
            second.waitForFinished();
        }
        QCOMPARE(first.state(), QProcess::Running);
        first.kill();
        first.waitForFinished();
    }
}

// A program folder without ini/ that cannot be written to: the program says so, naming the
// folder, and ends with a non-zero code, by returning and not by a signal; it builds no window.
// The same folder holding its ini/ starts as usual.
void TestProgramMain::readOnlyProgramFolder()
{
    if (!permissionsBindChildren())
        QSKIP("root cannot drop the capabilities that pass over folder permissions here");
    TestEnv env;
    const QString home = QDir(env.tempDir()).filePath("安装目录");
    QVERIFY(QDir().mkpath(home));
    const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                          | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(home, readOnly));
    const ChildRun refused = runChild("plain", home, true);
    QVERIFY(QFile::setPermissions(home, readOnly | QFile::WriteOwner));
    QVERIFY2(refused.finished, qPrintable(refused.out));
    QCOMPARE(refused.status, QProcess::NormalExit);
    QCOMPARE(refused.code, 1);
    QCOMPARE(refused.out, "message: 程序文件夹【" + QDir::toNativeSeparators(home)
                              + "】不能写入，无法建立设置文件夹ini，程序将退出。\n");
    QVERIFY(!QFileInfo::exists(home + "/ini"));

    QVERIFY(QDir(home).mkdir("ini"));
    QVERIFY(QFile::setPermissions(home, readOnly));
    const ChildRun started = runChild("plain", home, true);
    QVERIFY(QFile::setPermissions(home, readOnly | QFile::WriteOwner));
    QVERIFY2(started.finished, qPrintable(started.out));
    QCOMPARE(started.status, QProcess::NormalExit);
    QCOMPARE(started.code, 0);
    QCOMPARE(started.out, QString("main window\n"));
}

// An exception no window caught while the program starts leaves the main routine as a message
// and a non-zero code, never as an abort.
void TestProgramMain::failedMainWindow()
{
    TestEnv env;
    const ChildRun r = runChild("throwing", env.home());
    QVERIFY2(r.finished, qPrintable(r.out));
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, QString("message: 错误如下：  主窗口无法建立  程序将退出。\n"));
}

// The program's main routine run as a child by the tests above, else the tests.
int main(int argc, char *argv[])
{
    if (argc > 2 && qstrcmp(argv[1], "--program-child") == 0)
        return programChild(argv[2]);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestProgramMain tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_programmain.moc"
