/*
 * Drives the settings dialog, about box, exit window, tip window and system-file window through
 * their real controls, then checks the ini file, the outlook bar, the main window or the library
 * for the effect. Most cases build a Session, make its library and open the main window; the
 * smaller ones need only a TestEnv. Modal dialogs are answered by a sink or a ModalScript, and
 * file choices by a replaced chooser, each set before the click that needs it. These hooks are
 * static and outlive a case, so cleanup() takes them down after each one.
 */
#include "MainFixture.h"
#include "MainProbe.h"

#include "core/DataModule.h"
#include "core/ProgramMain.h"
#include "core/ProgramSettings.h"
#include "core/SystemLibrary.h"
#include "mainwin/AdminDialogs.h"
#include "mainwin/MainInstall.h"
#include "mainwin/SysSet.h"
#include "mainwin/splash.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TiqApplication.h"
#include "platform/ui/VclColor.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

using namespace MainFixture;

namespace {

// Searches all descendants by object name and type. A miss gives a warning and null, and callers
// use the result unchecked, so a renamed control crashes the case right after the warning that
// names it.
template <class T>
T *named(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qWarning("no control %s", name);
    return c;
}

// The click is delivered synchronously: whatever the button starts, a modal sink included, has
// finished when this returns. Only push buttons are found, so labels are clicked with QTest
// directly.
void click(QWidget *w, const char *name)
{
    QTest::mouseClick(named<QPushButton>(w, name), Qt::LeftButton);
}

// Makes the folder first, since QImage::save creates none. The 40 x 30 size is what later cases
// look for in a label's pixmap to tell that this picture was loaded.
QString writePicture(const QString &file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    img.save(file, "BMP");
    return file;
}

// The marker keeps an absent key apart from one stored empty: after a plain 确定 the icon reads
// "<missing>", while the splash file name reads as an empty string.
QString ini(const IniKey &k)
{
    return iniRead(ProgramIni(), k, QStringLiteral("<missing>"));
}

// A failing QVERIFY leaves only this helper; the case is marked failed but its caller runs on. The
// widget stays shown afterwards.
void shoot(QWidget &w, const QString &name)
{
    w.show();
    QVERIFY(w.grab().save(screenshotPath(name)));
}

// A system-file chooser that notes when it was asked and cancels.
class CancellingChooser : public SystemFileChooser
{
public:
    // The empty string stands for a cancelled choice. Backup files are counted at the moment of
    // asking, which is how the order of backup and question can be checked afterwards.
    QString chooseOpenFile(const QString &, const QString &, const QString &) override
    {
        ++asked;
        backupsWhenAsked = QDir(backupFolder).entryList(QDir::Files).size();
        return QString();
    }
    QString backupFolder;
    int asked = 0;
    // Stays -1 until the chooser is asked, so "never asked" differs from "asked with no backup
    // there".
    int backupsWhenAsked = -1;
};

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each case and each data row, failed ones too. The sinks and
    // handlers capture locals of the case by reference, and those are gone by now, so none may
    // stay installed.
    void cleanup()
    {
        Modal::setSink(nullptr);
        TfrmSysSet::setFileChooser(nullptr);
        TiqApplication::setExceptionHandler(nullptr);
    }

    void defaultsOnEmptyIni()
    {
        Session s;
        QVERIFY(s.makeLibrary());
        s.open();
        TfrmSysSet dialog;
        auto *pages = named<QTabWidget>(&dialog, "PageControl1");
        QCOMPARE(pages->currentIndex(), 0);
        // Each of the four pages is shown and saved as settings-1.png to settings-4.png. No
        // control is changed, so the 确定 below stores pure defaults.
        for (int i = 0; i < 4; ++i) {
            pages->setCurrentIndex(i);
            shoot(dialog, QStringLiteral("settings-%1.png").arg(i + 1));
        }
        click(&dialog, "btnOk");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The dialog's own defaults, which differ from the start-up's.
        // 单个实例 as the start applies it: off unless the file says so.
        QCOMPARE(ini(Ini::Mutex), QStringLiteral("0"));
        QCOMPARE(ini(Ini::StartMusic), QStringLiteral("0"));
        QCOMPARE(ini(Ini::SplashWidth), QStringLiteral("345"));
        QCOMPARE(ini(Ini::SplashHeight), QStringLiteral("233"));
        QCOMPARE(ini(Ini::LoginCount), QStringLiteral("3"));
        QCOMPARE(ini(Ini::OutLookStyle), QStringLiteral("1"));
        QCOMPARE(ini(Ini::Color), QString::number(Ini::clBtnFace));
        QCOMPARE(ini(Ini::Icon), QStringLiteral("<missing>"));   // only an existing file
        QCOMPARE(ini(Ini::SplashFileName), QString());
        QCOMPARE(ini(Ini::Navigator), QStringLiteral("0"));
        // The main window's default, or the next start on the reduced desktop has no menu bar.
        QCOMPARE(ini(Ini::Menu), QStringLiteral("1"));
    }

    // 单个实例 is ticked exactly when the start takes the single-instance lock; one 确定
    // writes back what was shown.
    void singleInstanceAsTheStartSees_data()
    {
        QTest::addColumn<QString>("stored");   // empty: no key
        QTest::newRow("no key") << QString();
        QTest::newRow("on") << QStringLiteral("1");
        QTest::newRow("off") << QStringLiteral("0");
    }
    void singleInstanceAsTheStartSees()
    {
        QFETCH(QString, stored);
        Session s;
        QVERIFY(s.makeLibrary());
        // An empty value writes nothing, which gives the "no key" row a file without the entry. It
        // has to be written before the lock is requested, because that call reads the file.
        if (!stored.isEmpty())
            ProgramIni().writeString(QStringLiteral("Control"), QStringLiteral("Mutex"), stored);
        std::unique_ptr<QLockFile> lock;
        // The call succeeds whether or not the setting is on; what tells the two apart is whether
        // a lock object was handed back.
        QVERIFY(AcquireSingleInstance(ProgramIni(), &lock));
        const bool inEffect = lock != nullptr;
        // The lock was wanted only for its answer and is released before the main window opens.
        lock.reset();
        QCOMPARE(inEffect, stored == u"1");
        TfrmMain &w = s.open();
        // Starts as the opposite of the expected value, so the comparison below fails if the sink
        // never runs.
        bool ticked = !inEffect;
        // The sink is called in place of the dialog's own modal loop: it reads the tick, confirms
        // and hands back the dialog's result.
        Modal::setSink([&](QDialog &d) {
            ticked = named<QCheckBox>(&d, "chkUser")->isChecked();
            click(&d, "btnOk");
            return d.result();
        });
        w.action(QStringLiteral("SystemSet"))->trigger();
        QCOMPARE(ticked, inEffect);
        // For the "no key" row this means the absent entry becomes an explicit 0.
        QCOMPARE(ini(Ini::Mutex), inEffect ? QStringLiteral("1") : QStringLiteral("0"));
    }

    // Level 0 may edit the title; level 3 finds the field read-only.
    void titleAndStepS_data()
    {
        QTest::addColumn<int>("level");
        QTest::newRow("administrator") << 0;
        QTest::newRow("ordinary user") << 3;
    }
    void titleAndStepS()
    {
        QFETCH(int, level);
        Session s;
        s.level = level;
        QVERIFY(s.makeLibrary());
        TfrmMain &w = s.open();
        // Kept for the ordinary user's row, where the system title must come out unchanged.
        const QString before = GetSystemTitle();
        const QString picture = writePicture(s.env.path("pictures/bg.bmp"));
        TfrmSysSet::setFileChooser([&](const QString &, const QString &, const QString &) {
            return picture;
        });
        Modal::setSink([&](QDialog &d) {
            auto *title = named<QLineEdit>(&d, "Edit1");
            // QCOMPARE contains a bare return, which does not compile in a lambda returning int,
            // so it sits in a void lambda of its own. A mismatch marks the case failed but the
            // sink carries on.
            [&] { QCOMPARE(title->isReadOnly(), level != 0); }();
            // setText works on a read-only field too, so both rows submit the new title.
            title->setText(QStringLiteral("礼品小店"));
            click(&d, "SpeedButton3");   // the background picture
            click(&d, "btnOk");
            return d.result();
        });
        w.action(QStringLiteral("SystemSet"))->trigger();
        QCOMPARE(AppInfo.Title, QStringLiteral("礼品小店"));
        QCOMPARE(w.windowTitle(), QStringLiteral("礼品小店"));
        QCOMPARE(w.statusPanel(4)->text(), QStringLiteral("礼品小店"));
        // Dialog titles stay as they are given: no display name is appended to them.
        QVERIFY(QGuiApplication::applicationDisplayName() != QStringLiteral("礼品小店"));
        QCOMPARE(ini(Ini::AppTitle), QStringLiteral("礼品小店"));
        // Both levels get the title in the ini file and on the window, but only level 0 changes
        // what GetSystemTitle returns.
        QCOMPARE(GetSystemTitle(), level == 0 ? QStringLiteral("礼品小店") : before);
        // A background picture is stored in full, and step S shows it.
        QCOMPARE(ini(Ini::BackgroundPict), picture);
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("Image1"))->pixmap().size(), QSize(40, 30));
    }

    void splashPage()
    {
        TestEnv env;
        // With the argument 2 the dialog shows just two of its tabs; the others still exist but
        // are hidden, hence the test on isTabVisible rather than on the count.
        TfrmSysSet dialog(2);
        auto *pages = named<QTabWidget>(&dialog, "PageControl1");
        QStringList visible;
        for (int i = 0; i < pages->count(); ++i)
            if (pages->isTabVisible(i))
                visible << pages->tabText(i);
        QCOMPARE(visible, QStringList({"界面风格", "启动界面"}));

        // A picture under the program folder is stored relative to it.
        const QString picture = writePicture(env.path("picture/start.bmp"));
        TfrmSysSet::setFileChooser([&](const QString &, const QString &, const QString &) {
            return picture;
        });
        click(&dialog, "BitBtn3");
        // 400 x 300 differs from the standard 345 x 233, so the checks below cannot pass on
        // defaults.
        named<QSpinBox>(&dialog, "edtWidth")->setValue(400);
        named<QSpinBox>(&dialog, "edtHeight")->setValue(300);

        // "预览": the dialog steps aside while the splash shows the picture at the sizes.
        dialog.show();
        // The dialog was shown just before; otherwise finding it invisible during the preview
        // would prove nothing.
        bool dialogHidden = false;
        QSize splashSize;
        Modal::setSink([&](QDialog &d) {
            dialogHidden = !dialog.isVisible();
            // The size must be read here, while the splash is still being run.
            splashSize = d.size();
            return int(QDialog::Accepted);
        });
        click(&dialog, "BitBtn1");
        QVERIFY(dialogHidden);
        QCOMPARE(splashSize, QSize(400, 300));
        QVERIFY(dialog.isVisible());
        Modal::setSink(nullptr);

        click(&dialog, "btnOk");
        QCOMPARE(ini(Ini::SplashFileName), QStringLiteral("picture/start.bmp"));
        QCOMPARE(ini(Ini::SplashWidth), QStringLiteral("400"));

        // "默认": no picture, so no splash at the next start, and the standard size.
        TfrmSysSet again(2);
        // A newly built dialog has only the ini file to go by, so the 40 x 30 pixmap shows that
        // the relative path is resolved back to the picture.
        QCOMPARE(named<QLabel>(&again, "Image2")->pixmap().size(), QSize(40, 30));
        click(&again, "BitBtn5");
        click(&again, "btnOk");
        QCOMPARE(ini(Ini::SplashFileName), QString());
        QCOMPARE(ini(Ini::SplashWidth), QStringLiteral("345"));
        QCOMPARE(ini(Ini::SplashHeight), QStringLiteral("233"));
    }

    // A file that exists but holds no image gives one reported error, and the dialog stays open
    // with its path field empty.
    void unreadablePicture()
    {
        TestEnv env;
        QStringList handled;
        // Collects the error text, so the case can count the reports.
        TiqApplication::setExceptionHandler([&](const QString &m) { handled << m; });
        QFile bad(env.path("bad.bmp"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a picture");
        bad.close();
        TfrmSysSet dialog;
        TfrmSysSet::setFileChooser([&](const QString &, const QString &, const QString &) {
            return bad.fileName();
        });
        dialog.show();
        click(&dialog, "SpeedButton3");
        QCOMPARE(handled.size(), 1);
        QVERIFY(dialog.isVisible());
        QCOMPARE(named<QLineEdit>(&dialog, "Edit3")->text(), QString());
        QVERIFY(!QFile::exists(env.path("ini/tiq2000.ini")));   // nothing written
    }

    void barColours()
    {
        Session s;
        QVERIFY(s.makeLibrary());
        TfrmMain &w = s.open();
        TfrmMainProbe probe(w);
        OutlookBar *bar = probe.mxOutlookBarPro();
        QVERIFY(bar->headerCount() > 0);
        const QColor chosen(10, 120, 200);
        // The sink receives whatever dialog is run modally, so the cast picks out the colour
        // dialog before setting a colour.
        Modal::setSink([&](QDialog &d) {
            if (auto *c = qobject_cast<QColorDialog *>(&d))
                c->setCurrentColor(chosen);
            return int(QDialog::Rejected);   // taken all the same
        });
        TfrmSysSet dialog;
        click(&dialog, "Panel9");
        // The chosen colour becomes the end of the normal gradient and the start of the focused
        // one; the other two ends are fixed. This is checked before 确定, so the bar changes at once
        // and 确定 adds the stored value.
        QCOMPARE(bar->buttonUpFrom, VclColor(0x9F4406));
        QCOMPARE(bar->buttonUpTo, chosen);
        QCOMPARE(bar->buttonFocusedFrom, chosen);
        QCOMPARE(bar->buttonFocusedTo, VclColor(0xCC5E2E));
        QVERIFY(bar->captionCustomDraw);
        for (OutlookHeader *h : bar->headers())
            QVERIFY(h->drawFocusedButton);
        click(&dialog, "btnOk");
        QCOMPARE(ini(Ini::Color), QString::number(ColorToVcl(chosen)));

        // The style list maps to presets 2, 9 and 10; its "缺省" gives 9.
        TfrmSysSet style;
        // List index 0 gives preset 2 and index 2 gives preset 10. This dialog is never confirmed,
        // so the presets too are applied as soon as they are picked.
        auto *combo = named<QComboBox>(&style, "ComboBox1");
        combo->setCurrentIndex(0);
        QCOMPARE(bar->preset(), 2);
        combo->setCurrentIndex(2);
        QCOMPARE(bar->preset(), 10);
        click(&style, "SpeedButton8");
        QCOMPARE(bar->preset(), 9);
    }

    void aboutBox()
    {
        TestEnv env;
        ProgramVersion = QStringLiteral("1.0.0.0");
        // The edition follows IsSQLServer: 单机版 when false, 网络版 when true. The version part is
        // added only when ProgramVersion is not empty.
        IsSQLServer = false;
        QCOMPARE(AboutEditionText(), QStringLiteral("单机版2018 版本信息 1.0.0.0"));
        IsSQLServer = true;
        QCOMPARE(AboutEditionText(), QStringLiteral("网络版2018 版本信息 1.0.0.0"));
        ProgramVersion.clear();
        QCOMPARE(AboutEditionText(), QStringLiteral("网络版2018"));
        IsSQLServer = false;
        // Both globals are set again before the window is built, because its label is compared
        // with the full text.
        ProgramVersion = QStringLiteral("1.0.0.0");
        TfrmAbout about;
        QCOMPARE(named<QLabel>(&about, "Label4")->text(),
                 QStringLiteral("单机版2018 版本信息 1.0.0.0"));
        // The message has to be expected before the click, which raises it.
        env.msgs().expect(QStringLiteral("要得到该系统的最新版本，请直接与软件提供商联系!"));
        QTest::mouseClick(named<QLabel>(&about, "Ver"), Qt::LeftButton);
        QVERIFY(env.msgs().pending().isEmpty());
        QCOMPARE(env.msgs().messages().first().caption, QStringLiteral("升级提示"));
        shoot(about, QStringLiteral("about.png"));
    }

    void exitWindow()
    {
        Session s;
        QVERIFY(s.makeLibrary());
        TfrmMain &w = s.open();
        InstallMainWindow();
        int exitWindows = 0;
        Modal::setSink([&](QDialog &d) {
            // The first close is answered with No and the second with Yes, so one sink covers both
            // outcomes. The final count of 2 shows that each close asked once.
            ++exitWindows;
            click(&d, exitWindows == 1 ? "btnNo" : "btnYes");
            return d.result();
        });
        QVERIFY(!w.FormCloseQuery());
        QVERIFY(w.FormCloseQuery());
        QCOMPARE(exitWindows, 2);
        // Removed before the backup, as it would press btnYes in any dialog handed to it.
        Modal::setSink(nullptr);

        // "备份(&B)" copies the library and the window stays.
        TfrmExit exit;
        exit.show();
        ModalScript script;
        // Recognises the file dialog by its type and accepts the name it proposes. accept is
        // protected in QFileDialog, so it is called through the meta-object. The script must exist
        // before the click, which returns only after the backup.
        script.on("save as", [](QWidget *d) { return qobject_cast<QFileDialog *>(d); },
                  [&](QWidget *d) { QMetaObject::invokeMethod(d, "accept"); });
        s.env.msgs().expect(QStringLiteral("备份成功"));
        click(&exit, "btnBackup");
        QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
        QVERIFY(s.env.msgs().pending().isEmpty());
        QVERIFY(exit.isVisible());
        shoot(exit, QStringLiteral("exit.png"));

        // "退出提示" off: no question and no window.
        AppInfo.ExitPrompt = false;
        exitWindows = 0;
        // The recorder still holds the backup message, which would make the check for no messages
        // below fail.
        s.env.msgs().clear();
        Modal::setSink([&](QDialog &) { return ++exitWindows, int(QDialog::Accepted); });
        QVERIFY(w.FormCloseQuery());
        QCOMPARE(exitWindows, 0);
        QVERIFY(s.env.msgs().messages().isEmpty());
    }

    // The exit window answers its buttons' letters typed alone, reached by closing the main
    // window: N stays, Y leaves, B backs the library up and the window stays.
    void exitWindowLetters()
    {
        Session s;
        QVERIFY(s.makeLibrary());
        TfrmMain &w = s.open();
        InstallMainWindow();
        AppInfo.ExitPrompt = true;
        // Captured by reference, so each close can be given its own keys without a new sink.
        QList<Qt::Key> letters;
        bool stillOpen = false;
        // The sink replaces the modal loop, so it shows the window itself before typing. Keys go
        // to the focused control, as they would from a keyboard, or to the dialog if nothing has
        // focus.
        Modal::setSink([&](QDialog &d) {
            d.show();
            for (const Qt::Key k : std::as_const(letters))
                QTest::keyClick(d.focusWidget() ? d.focusWidget() : &d, k);
            stillOpen = d.isVisible();
            return d.result();
        });
        letters = {Qt::Key_N};
        QVERIFY(!w.FormCloseQuery());
        QVERIFY(!stillOpen);

        ModalScript script;
        script.on("save as", [](QWidget *d) { return qobject_cast<QFileDialog *>(d); },
                  [&](QWidget *d) { QMetaObject::invokeMethod(d, "accept"); });
        s.env.msgs().expect(QStringLiteral("备份成功"));
        // Both keys go to the same window: Y can only let the main window close if B left the exit
        // window open.
        letters = {Qt::Key_B, Qt::Key_Y};
        QVERIFY(w.FormCloseQuery());
        QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
        QVERIFY(s.env.msgs().pending().isEmpty());
        QVERIFY(!stillOpen);
        Modal::setSink(nullptr);
    }

    void tipOfTheDay()
    {
        Session s;
        QVERIFY(s.makeLibrary());
        s.open();
        for (const char *tip : {"按F2增加商品", "双击打开单据", "每天备份"})
            QVERIFY(UserFixture::exec("insert into usys_everyday (hints) values (?)",
                                      {QString::fromUtf8(tip)}));
        // Written before the window is built, since the tick box takes its state from this entry.
        ProfileFile(ProgramIni()).writeBool("Application", "everyday", false);
        TfrmEveryday tip;
        auto *title = named<QLabel>(&tip, "Title");
        auto *box = named<QCheckBox>(&tip, "CheckBox");
        QVERIFY(!box->isChecked());
        shoot(tip, QStringLiteral("tip.png"));
        QCOMPARE(title->text(), QStringLiteral("    按F2增加商品"));
        // Going back from the first tip wraps round to the last.
        click(&tip, "btnPrior");
        QCOMPARE(title->text(), QStringLiteral("    每天备份"));
        click(&tip, "btnNext");
        QCOMPARE(title->text(), QStringLiteral("    按F2增加商品"));
        // Three steps pass tips two and three and wrap to the first again. The title carries four
        // leading spaces, the tool tip the bare text.
        click(&tip, "btnNext");
        click(&tip, "btnNext");
        click(&tip, "btnNext");
        QCOMPARE(title->text(), QStringLiteral("    按F2增加商品"));
        QCOMPARE(title->toolTip(), QStringLiteral("按F2增加商品"));

        box->setChecked(true);
        tip.close();   // the close box stores nothing
        QCOMPARE(ini(Ini::Everyday), QStringLiteral("0"));
        // The closed window is still a live object, so its button can be clicked; this is the path
        // that stores the tick, as 1.
        click(&tip, "btnClose");
        QCOMPARE(ini(Ini::Everyday), QStringLiteral("1"));

        // With no tips left, stepping on must keep the title empty.
        QVERIFY(UserFixture::exec("delete from usys_everyday"));
        TfrmEveryday empty;
        empty.show();
        click(&empty, "btnNext");
        QCOMPARE(named<QLabel>(&empty, "Title")->text(), QString());
    }

    // No tips are inserted here: stepping on leaves the title empty and raises no message.
    void tipWithoutTable()
    {
        Session s;
        QVERIFY(s.makeLibrary());
        s.open();
        TfrmEveryday tip;
        tip.show();
        click(&tip, "btnNext");
        QCOMPARE(named<QLabel>(&tip, "Title")->text(), QString());
        QVERIFY(s.env.msgs().messages().isEmpty());
    }

    void systemFiles()
    {
        Session s;
        QVERIFY(s.makeLibrary());
        s.open();
        // Messages raised by the export and import are not listed one by one here; their texts are
        // printed if the exported file is not found.
        s.env.msgs().setStrict(false);
        TfrmUpdateSystem dialog;
        shoot(dialog, QStringLiteral("systemfiles.png"));
        click(&dialog, "btnExport");
        QVERIFY2(QFile::exists(s.env.path("data/vazudez.tqb")),
                 qPrintable(s.env.msgs().texts().join('\n')));

        CancellingChooser chooser;
        chooser.backupFolder = s.env.path("backup");
        dialog.setChooser(chooser);
        click(&dialog, "btnImport");
        QCOMPARE(chooser.asked, 1);
        QCOMPARE(chooser.backupsWhenAsked, 1);   // the backup came first

        // A backup that cannot be made: no import, the library as it was.
        QStringList handled;
        TiqApplication::setExceptionHandler([&](const QString &m) { handled << m; });
        QDir(s.env.path("backup")).removeRecursively();
        // A plain file now takes the name of the backup folder, so no backup can be written under
        // it.
        QFile blocker(s.env.path("backup"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Ordered by id, so the two snapshots can be compared as text.
        const QString before = TestDb::snapshot({"select * from usys_system order by id"});
        click(&dialog, "btnImport");
        // Still 1 from the first import: the second one stopped before asking for a file, and
        // reported one error.
        QCOMPARE(chooser.asked, 1);
        QCOMPARE(handled.size(), 1);
        QCOMPARE(TestDb::snapshot({"select * from usys_system order by id"}), before);
    }

    void registryEntries()
    {
        Session s;
        QVERIFY(s.makeLibrary());
        TfrmMain &w = s.open();
        InstallMainWindows();
        QStringList shown;
        // Notes each dialog's name and, if it has pages, whether the first tab is visible, then
        // dismisses it.
        Modal::setSink([&](QDialog &d) {
            shown << d.objectName();
            if (auto *pages = d.findChild<QTabWidget *>(QStringLiteral("PageControl1")))
                shown << QString::number(pages->isTabVisible(0));
            return int(QDialog::Rejected);
        });
        w.RunFunction(QStringLiteral("启动界面"), QStringLiteral("3"));
        w.RunFunction(QStringLiteral("每日一帖"), QStringLiteral("3"));
        QVERIFY(AppServices::showWindow(WindowNames::ShowSystemSettings, QStringLiteral("系统设置")));
        // 启动界面 opens the settings with the first tab hidden ("0"), 系统设置 opens them with it visible
        // ("1"). The tip window has no pages and adds only its name.
        QCOMPARE(shown, QStringList({"frmSysSet", "0", "frmEveryday", "frmSysSet", "1"}));
    }
};

// Supplies main() with an application object. The moc output is included below because the
// Q_OBJECT class is declared in this source file, not in a header.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
