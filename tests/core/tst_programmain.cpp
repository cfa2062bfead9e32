#include "core/DataModule.h"
#include "core/Globals.h"
#include "core/ProgramMain.h"
#include "core/ProgramSettings.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLockFile>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWidget>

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

QTEST_MAIN(TestProgramMain)
#include "tst_programmain.moc"
