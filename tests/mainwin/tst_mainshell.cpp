/*
 * Brings up the main window and the splash dialog, each inside its own TestEnv, and checks their
 * first state: title, size, status text and timer. Opening a library at the start is switched off
 * before the window is made.
 */
#include "mainwin/main.h"
#include "mainwin/splash.h"
#include "platform/settings/ProfileFile.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QMdiArea>
#include <QTest>
#include <QTimer>

class TestMainShell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void frameWithTitle();
    void splashClosesItself();
};

void TestMainShell::frameWithTitle()
{
    TestEnv env;
    // The frame alone: showing it would otherwise open the start-up library.
    ProfileFile(env.path("ini\\tiq2000.ini")).writeBool("Control", "StartOpen", false);
    TfrmMain w;
    // The constructor registers the window in the global pointer.
    QCOMPARE(frmMain, &w);
    QCOMPARE(w.windowTitle(), QStringLiteral("岚拓礼品店管理系统2018"));
    QVERIFY(w.mdiArea());
    QCOMPARE(w.statusPanel(4)->text(), w.windowTitle());
    QCOMPARE(w.size(), QSize(1018, 780));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.grab().save(screenshotPath("main_shell.png")));
}

void TestMainShell::splashClosesItself()
{
    TestEnv env;
    TfrmSplash splash;
    splash.setPicture(344, 233, QString());
    QCOMPARE(splash.size(), QSize(344, 233));
    QCOMPARE(splash.timer()->interval(), 3000);
    QVERIFY(splash.timer()->isActive());
    // The timer's end closes it; run that end now instead of waiting three seconds.
    QTimer::singleShot(0, splash.timer(), [&] { splash.timer()->setInterval(1); });
    // Both shots wait until exec() runs its event loop; the timer then restarts at one
    // millisecond, and its own timeout still ends the dialog.
    QTimer::singleShot(0, &splash, [&] { splash.timer()->start(1); });
    QCOMPARE(splash.exec(), int(QDialog::Accepted));
}

QTEST_MAIN(TestMainShell)
#include "tst_mainshell.moc"
