// The main window's dress and tools: background picture and colour, the music through a player
// double, the tool bars, the navigation bar's picture, the desktop tools and the help document.
#include "MainFixture.h"
#include "MainProbe.h"

#include "core/DictLookup.h"
#include "mainwin/MusicPlayer.h"
#include "mainwin/SysSet.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/OutlookBar.h"
#include "platform/ui/VclColor.h"

#include <QColorDialog>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QImage>
#include <QPixmap>
#include <QStandardPaths>
#include <QTest>

using namespace MainFixture;

namespace {

// Plays nothing; remembers what was asked and where it stands.
struct PlayerLog {
    QStringList calls;
    qint64 position = 0;
    qint64 length = 0;
    bool failOpen = false;
};

class FakePlayer : public MusicPlayer
{
public:
    explicit FakePlayer(PlayerLog &log) : m_log(log) {}
    QString file() const override { return m_file; }
    void setFile(const QString &f) override { m_file = f; }
    void open() override
    {
        if (m_log.failOpen)
            throw std::runtime_error("no such file");
        m_log.calls << "open " + QFileInfo(m_file).fileName();
        m_log.length = 1000;
    }
    void play() override
    {
        m_log.calls << "play";
        m_log.position = 0;
    }
    void pause() override { m_log.calls << "pause"; }
    void resume() override { m_log.calls << "resume"; }
    qint64 position() const override { return m_log.position; }
    qint64 length() const override { return m_log.length; }

private:
    PlayerLog &m_log;
    QString m_file;
};

struct Desk : Session {
    PlayerLog player;
    QStringList chooserTitles;
    QString chosen;   // what the file chooser answers
    TfrmMain *w = nullptr;

    Desk()
    {
        MusicPlayer::setFactory([this] { return std::make_unique<FakePlayer>(player); });
    }
    ~Desk() { MusicPlayer::setFactory({}); }
    bool start()
    {
        InstallMainWindows();
        fillRegistry({WindowNames::ShowSplashSettings});
        if (!makeLibrary())
            return false;
        w = &open();
        peek(*w).FileChooser() = [this](const QString &title, const QString &) {
            chooserTitles << title;
            return chosen;
        };
        return LoggedIn;
    }
    ProfileFile ini() { return ProfileFile(env.path("ini\\tiq2000.ini")); }
    void trigger(const char *name) { w->action(QString::fromLatin1(name))->trigger(); }
};

bool writePicture(const QString &path, Qt::GlobalColor color)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPixmap pm(8, 8);
    pm.fill(color);
    return pm.save(path);
}

} // namespace

class TestDesktop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void backgroundPicture();
    void backgroundColour();
    void wallpaper();
    void music();
    void moduleSound();
    void toolBars();
    void barPicture();
    void tools();
    void help_data();
    void help();
    void deliveredManual();
    void passwordButton();
    void dictionaryRereadsCatalogue();
};

void TestDesktop::backgroundPicture()
{
    Desk d;
    QVERIFY(d.start());
    // Inside the program folder: stored relative; the page makes way.
    QVERIFY(writePicture(d.env.path("pict/back.png"), Qt::darkGreen));
    d.chosen = d.env.path("pict/back.png");
    d.trigger("SetBgPicture");
    QCOMPARE(d.chooserTitles, QStringList{"选择背景图片"});
    QCOMPARE(d.ini().readString("Application", "BackgroundPict", ""), QStringLiteral("pict/back.png"));
    QVERIFY(peek(*d.w).WebPanel()->isHidden());
    // Elsewhere: the full name.
    QTemporaryDir other(QStringLiteral("/var/tmp/tiq-desktop-XXXXXX"));
    QVERIFY(writePicture(other.filePath("far.png"), Qt::blue));
    d.chosen = other.filePath("far.png");
    d.trigger("SetBgPicture");
    QCOMPARE(d.ini().readString("Application", "BackgroundPict", ""), other.filePath("far.png"));
    // A file that is no picture: the error, and the setting keeps its picture.
    QVERIFY(QFile(other.filePath("bad.jpg")).open(QIODevice::WriteOnly));
    d.chosen = other.filePath("bad.jpg");
    d.env.msgs().expect(QStringLiteral("不能装入"));
    d.trigger("SetBgPicture");
    QCOMPARE(d.ini().readString("Application", "BackgroundPict", ""), other.filePath("far.png"));
    // Cancelled: nothing changes.
    d.chosen.clear();
    d.trigger("SetBgPicture");
    QCOMPARE(d.ini().readString("Application", "BackgroundPict", ""), other.filePath("far.png"));
    QVERIFY(d.env.msgs().pending().isEmpty());
}

void TestDesktop::backgroundColour()
{
    Desk d;
    QVERIFY(d.start());
    TfrmMain &w = *d.w;
    d.ini().writeInteger("Application", "BackgroundColor", 0x00FFFF);   // yellow, as stored
    // The bar's colour chosen green in the settings.
    Modal::setSink([](QDialog &dialog) {
        static_cast<QColorDialog &>(dialog).setCurrentColor(Qt::green);
        return int(QDialog::Accepted);
    });
    w.Panel9Click();
    Modal::setSink(nullptr);
    d.ini().writeString("Application", "BackgroundPict", "pict/back.png");
    d.trigger("RemovePict");
    QCOMPARE(d.ini().readString("Application", "BackgroundPict", "x"), QString());
    QCOMPARE(w.mdiArea()->background().color(), QColor(Qt::yellow));
    // The background colour: the dialog's choice is stored and shown.
    Modal::setSink([](QDialog &dialog) {
        static_cast<QColorDialog &>(dialog).setCurrentColor(QColor(0x11, 0x22, 0x33));
        return int(QDialog::Accepted);
    });
    d.trigger("BGColor");
    QCOMPARE(d.ini().readInteger("Application", "BackgroundColor", 0), 0x332211);
    QCOMPARE(w.mdiArea()->background().color(), QColor(0x11, 0x22, 0x33));
    QVERIFY(peek(w).WebPanel()->isHidden());
    // Cancelled: the colour stays.
    Modal::setSink([](QDialog &dialog) {
        static_cast<QColorDialog &>(dialog).setCurrentColor(Qt::red);
        return int(QDialog::Rejected);
    });
    d.trigger("BGColor");
    Modal::setSink(nullptr);
    QCOMPARE(d.ini().readInteger("Application", "BackgroundColor", 0), 0x332211);
}

void TestDesktop::wallpaper()
{
    Desk d;
    QVERIFY(d.start());
    QString paper;
    TfrmSysSet::setWallpaperSource([&paper] { return paper; });
    d.trigger("UseBgPicture");
    QCOMPARE(d.ini().readString("Application", "BackgroundPict", "unset"), QStringLiteral("unset"));
    QVERIFY(!peek(*d.w).WebPanel()->isHidden());
    QTemporaryDir other(QStringLiteral("/var/tmp/tiq-desktop-XXXXXX"));
    QVERIFY(writePicture(other.filePath("paper.png"), Qt::cyan));
    paper = other.filePath("paper.png");
    d.trigger("UseBgPicture");
    TfrmSysSet::setWallpaperSource({});
    QCOMPARE(d.ini().readString("Application", "BackgroundPict", ""), paper);
    QVERIFY(peek(*d.w).WebPanel()->isHidden());
}

void TestDesktop::music()
{
    Desk d;
    QVERIFY(d.start());
    TfrmMain &w = *d.w;
    QDir().mkpath(d.env.path("music"));
    QFile(d.env.path("music/a.mp3")).open(QIODevice::WriteOnly);
    // Nothing loaded yet: the chooser comes even though a file is set.
    d.ini().writeString("Control", "music", "music\\a.mp3");
    d.chosen = d.env.path("music/a.mp3");
    d.trigger("OpenBGMusic");
    QCOMPARE(d.chooserTitles, QStringList{"选择背景音乐"});
    QCOMPARE(d.player.calls, (QStringList{"open a.mp3", "play"}));
    QCOMPARE(d.ini().readString("Control", "music", ""), QStringLiteral("music/a.mp3"));
    QVERIFY(!peek(w).MusicStopped());
    // "背景音乐" while playing pauses; again resumes where it stood.
    d.player.calls.clear();
    d.player.position = 300;
    w.RunFunction(QStringLiteral("背景音乐"), QStringLiteral("1"));
    QCOMPARE(d.player.calls, QStringList{"pause"});
    QVERIFY(peek(w).MusicStopped());
    w.RunFunction(QStringLiteral("背景音乐"), QStringLiteral("1"));
    QCOMPARE(d.player.calls, (QStringList{"pause", "resume"}));
    QVERIFY(!peek(w).MusicStopped());
    // At the end it starts again.
    d.player.calls.clear();
    d.player.position = 1000;
    d.trigger("OpenBGMusic");
    QCOMPARE(d.player.calls, QStringList{"play"});
    // Another file set: it is opened and played.
    QFile(d.env.path("music/b.mp3")).open(QIODevice::WriteOnly);
    d.chosen = d.env.path("music/b.mp3");
    w.RunFunction(QStringLiteral("设置音乐"), QStringLiteral("1"));
    QCOMPARE(d.ini().readString("Control", "music", ""), QStringLiteral("music/b.mp3"));
    d.player.calls.clear();
    d.trigger("OpenBGMusic");
    QCOMPARE(d.player.calls, (QStringList{"open b.mp3", "play"}));
    // Opening errors are swallowed; the flag stays as it was.
    d.trigger("CloseMusic");
    d.ini().writeString("Control", "music", "music\\gone.mp3");
    d.player.failOpen = true;
    d.trigger("OpenBGMusic");
    QVERIFY(peek(w).MusicStopped());
}

void TestDesktop::moduleSound()
{
    Desk d;
    QVERIFY(d.start());
    TfrmMain &w = *d.w;
    QAction *closeWav = w.action(QStringLiteral("CloseWav"));
    w.mediaPlayer()->setFile(d.env.path("ding.wav"));
    // At the end of the sound: it starts again, the hint stays.
    d.player.position = d.player.length = 500;
    closeWav->trigger();
    QCOMPARE(d.player.calls, QStringList{"play"});
    QCOMPARE(closeWav->statusTip(), QStringLiteral("关闭音乐"));
    // Mid-sound twice: paused with "打开音乐", then resumed.
    peek(w).SoundPaused() = false;
    d.player.calls.clear();
    d.player.position = 100;
    d.player.length = 500;
    closeWav->trigger();
    QCOMPARE(closeWav->statusTip(), QStringLiteral("打开音乐"));
    closeWav->trigger();
    QCOMPARE(closeWav->statusTip(), QStringLiteral("关闭音乐"));
    QCOMPARE(d.player.calls, (QStringList{"pause", "resume"}));
}

void TestDesktop::toolBars()
{
    Desk d;
    QVERIFY(d.start());
    TfrmMain &w = *d.w;
    w.show();
    QToolBar *main = peek(w).ActionToolBar1();
    QToolBar *grid = peek(w).ActionToolBar2();
    main->show();
    d.trigger("ToolbarLeft");
    QCOMPARE(w.toolBarArea(main), Qt::LeftToolBarArea);
    QCOMPARE(w.toolBarArea(grid), Qt::LeftToolBarArea);
    QVERIFY(!main->isHidden());
    d.trigger("ToolbarDown");
    QCOMPARE(w.toolBarArea(grid), Qt::BottomToolBarArea);
    d.trigger("HideTools");
    QVERIFY(main->isHidden());
    QVERIFY(grid->isHidden());
    QVERIFY(w.action(QStringLiteral("Toolbar"))->isVisible());
    // With a grid window open the grid bar comes back; the command hides itself.
    FakeGrid g(QStringLiteral("商品资料"));
    frmDBGrid = &g;
    d.trigger("Toolbar");
    frmDBGrid = nullptr;
    QVERIFY(!grid->isHidden());
    QVERIFY(!w.action(QStringLiteral("Toolbar"))->isVisible());
    // The window hides and shows itself.
    d.trigger("Action118");
    QVERIFY(!w.isVisible());
    d.trigger("DisplayWindow");
    QVERIFY(w.isVisible());
}

void TestDesktop::barPicture()
{
    Desk d;
    QVERIFY(d.start());
    TfrmMain &w = *d.w;
    w.BuildSystemGroup();
    QVERIFY(writePicture(d.env.path("bar.bmp"), Qt::darkYellow));
    d.chosen = d.env.path("bar.bmp");
    w.findChild<QAction *>(QStringLiteral("N53"))->trigger();
    OutlookBar *bar = peek(w).mxOutlookBarPro();
    QCOMPARE(bar->backgroundStyle(), OutlookBar::TiledBitmap);
    for (OutlookHeader *h : bar->headers()) {
        QVERIFY(h->backgroundTransparent);
        QCOMPARE(h->backgroundAlpha, 255);
    }
    // The picture is what the bar shows, and the captions of the navy group strips are light.
    const auto pictureShown = [bar] {
        const QImage shot = bar->widget()->grab().toImage();
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2)
                if (shot.pixelColor(x, y) == QColor(Qt::darkYellow))
                    return true;
        return false;
    };
    const auto lightCaption = [bar] {
        const QImage strip = bar->headers().constLast()->title()->grab().toImage();
        int light = 0;
        for (int y = 0; y < strip.height(); ++y)
            for (int x = 0; x < strip.width(); ++x)
                light += strip.pixelColor(x, y).lightness() > 200;
        return light > 10;
    };
    QVERIFY(pictureShown());
    QVERIFY(lightCaption());
    QVERIFY(w.findChild<QAction *>(QStringLiteral("mnuBK"))->isChecked());
    QVERIFY(bar->grab().save(screenshotPath(QStringLiteral("navigation-bar-picture.png"))));
    // The status bar's menu: 显示背景图片 takes the picture away and brings it back; a rebuilt
    // navigator keeps the look.
    QAction *show = w.findChild<QAction *>(QStringLiteral("mnuBK"));
    show->trigger();
    QVERIFY(!pictureShown());
    show->trigger();
    QVERIFY(pictureShown());
    w.BuildMenus();
    QCOMPARE(bar->headers().constFirst()->backgroundAlpha, 255);
    QVERIFY(pictureShown());
    QVERIFY(lightCaption());
    // 设置背景图片 there shows the chosen picture at once.
    show->trigger();
    QVERIFY(!show->isChecked());
    w.findChild<QAction *>(QStringLiteral("mnuOpenPict"))->trigger();
    QVERIFY(show->isChecked());
    QVERIFY(pictureShown());
    // A file that is no bitmap changes nothing and says nothing.
    w.ShowOutlookBackground(false);
    QFile(d.env.path("bad.bmp")).open(QIODevice::WriteOnly);
    d.chosen = d.env.path("bad.bmp");
    w.findChild<QAction *>(QStringLiteral("N53"))->trigger();
    QCOMPARE(bar->backgroundStyle(), OutlookBar::Solid);
}

void TestDesktop::tools()
{
    Desk d;
    QVERIFY(d.start());
    TfrmMain &w = *d.w;
    // A calculator of our own on the PATH, found first.
    const QString bin = d.env.path("bin");
    QDir().mkpath(bin);
    for (const char *name : {"gnome-calculator", "gnome-control-center"}) {
        QFile f(bin + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8());
    QStringList captions;
    d.trigger("ExtProgram");
    Launcher::reset();
    w.findChild<QAction *>(QStringLiteral("N67"))->trigger();
    Launcher::reset();
    d.trigger("Action106");
    Launcher::reset();
    // Nothing stands in for the CD player, nor is a notepad on this PATH.
    w.findChild<QAction *>(QStringLiteral("CD1"))->trigger();
    d.trigger("Action102");
    // No office suite: the messages.
    d.env.msgs().expect(QStringLiteral("启动Microsoft Word失败!"));
    w.findChild<QAction *>(QStringLiteral("word1"))->trigger();
    d.env.msgs().expect(QStringLiteral("启动Microsoft Excel失败！"));
    d.trigger("OpenExcel");
    qputenv("PATH", oldPath);
    QCOMPARE(d.started.size(), 3);
    QCOMPARE(d.started.at(0).first(), bin + "/gnome-calculator");
    QCOMPARE(d.started.at(1), d.started.at(0));
    QCOMPARE(d.startedArguments.at(0), QStringList());
    QCOMPARE(d.started.at(2).first(), bin + "/gnome-control-center");
    QCOMPARE(d.startedArguments.at(2), QStringList{"datetime"});
    QVERIFY(d.env.msgs().pending().isEmpty());
    // The splash settings open through their entry.
    d.trigger("spalsh");
    QCOMPARE(d.shown, QStringList{WindowNames::ShowSplashSettings});
}

void TestDesktop::help_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("file");   // relative to the program folder, or full
    QTest::addColumn<bool>("exists");
    QTest::newRow("in the program folder") << "手册.pdf" << "手册.pdf" << true;
    QTest::newRow("full name") << "FULL" << "FULL" << true;
    QTest::newRow("missing") << "没有.pdf" << "没有.pdf" << false;
}

void TestDesktop::help()
{
    QFETCH(QString, setting);
    QFETCH(QString, file);
    QFETCH(bool, exists);
    Desk d;
    QVERIFY(d.start());
    QTemporaryDir other(QStringLiteral("/var/tmp/tiq-desktop-XXXXXX"));
    const QString full = setting == u"FULL" ? other.filePath("手册.pdf") : d.env.path(file);
    if (setting == u"FULL")
        setting = full;
    if (exists)
        QVERIFY(QFile(full).open(QIODevice::WriteOnly));
    d.ini().writeString("Application", "help", setting);
    if (!exists)
        d.env.msgs().expect(QStringLiteral("帮助文件\"") + full + QStringLiteral("\"不存在！"));
    // Through the dispatcher's "系统帮助".
    d.w->RunFunction(QStringLiteral("系统帮助"), QStringLiteral("1"));
    QCOMPARE(d.urls, exists ? QList<QUrl>{QUrl::fromLocalFile(full)} : QList<QUrl>{});
    QVERIFY(d.env.msgs().pending().isEmpty());
}

// 帮助 → 帮助 without a setting opens the manual delivered beside the program: a page the
// desktop shows, about this system.
void TestDesktop::deliveredManual()
{
    const QString delivered =
        qEnvironmentVariable("TIQ_BUILD_DIR") + QStringLiteral("/岚拓用户手册.htm");
    QVERIFY2(QFileInfo(delivered).isFile(), qPrintable(delivered));
    Desk d;
    QVERIFY(d.start());
    QVERIFY(QFile::copy(delivered, d.env.path("岚拓用户手册.htm")));
    // The menu bar the window shows.
    auto *bar = d.w->findChild<QMenuBar *>(QStringLiteral("ActionMainMenuBar1"));
    QVERIFY(bar);
    QMenu *help = nullptr;
    for (QAction *a : bar->actions())
        if (a->menu() && a->text() == u"帮助(&H)")
            help = a->menu();
    QVERIFY(help);
    QAction *entry = nullptr;
    for (QAction *a : help->actions())
        if (a->text() == u"帮助(&H)")
            entry = a;
    QVERIFY(entry);
    entry->trigger();
    QVERIFY(d.env.msgs().pending().isEmpty());
    QCOMPARE(d.urls, QList<QUrl>{QUrl::fromLocalFile(d.env.path("岚拓用户手册.htm"))});
    QFile page(d.urls.first().toLocalFile());
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(page.readAll());
    QVERIFY(text.contains(QStringLiteral("charset=utf-8")));
    for (const char *chapter : {"启动程序与登录", "开店第一天", "采购进货", "收银台", "自定义应用",
                                "数据备份与恢复"})
        QVERIFY2(text.contains(QString::fromUtf8(chapter)), chapter);

    // A desktop without a program for pages: the manual shows in the window's web panel.
    Launcher::setHooks([](const QUrl &) { return false; }, {});
    entry->trigger();
    QVERIFY(d.env.msgs().pending().isEmpty());
    QVERIFY(peek(*d.w).WebPanel()->isVisibleTo(d.w));
    QCOMPARE(peek(*d.w).WebBrowser1()->source().toLocalFile(), d.env.path("岚拓用户手册.htm"));
    QVERIFY(peek(*d.w).WebBrowser1()->toPlainText().contains(QStringLiteral("收银台")));
}

void TestDesktop::passwordButton()
{
    Desk d;
    QVERIFY(d.makeLibrary());
    mainScript().login = [] { return false; };
    TfrmMain &w = d.open();
    QVERIFY(!LoggedIn);
    d.env.msgs().expect(QStringLiteral("请先登录业务系统，再使用本功能模块！"));
    QTest::mouseClick(w.findChild<QToolButton *>(QStringLiteral("ToolButton2")), Qt::LeftButton);
    QVERIFY(d.env.msgs().pending().isEmpty());
}

void TestDesktop::dictionaryRereadsCatalogue()
{
    Desk d;
    QVERIFY(d.start());
    TfrmMain &w = *d.w;
    // The dictionary adds an application while it is open.
    AppServices::setDictionary([] {
        MainFixture::addRow({"A00001", "A00020", "新应用", "0", "spxx"});
    });
    w.RunFunction(QStringLiteral("数据字典"), QStringLiteral("1"));
    DataSet *table = peek(w).Table1();
    bool found = false;
    for (table->first(); !table->eof(); table->next())
        found = found || table->fieldByName("AppTitle")->asString() == u"新应用";
    QVERIFY(found);
    // A link with its title now sets the state.
    Q_EMIT peek(w).WebBrowser1()->anchorClicked(QUrl(QStringLiteral("?appid=新应用&rowid=1")));
    QCOMPARE(CurAppTitle, QStringLiteral("新应用"));
}

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
