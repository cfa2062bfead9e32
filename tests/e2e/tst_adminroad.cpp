// The administrator's and the shopkeeper's roads through the real main window on the delivered
// shop library: every administration window from a fresh login through the 系统 menu, the
// "系统管理" group or the start page; the start page, the address bar and the music; a clerk
// sees none of the administration.

#include "core/AppServices.h"
#include "core/Globals.h"
#include "core/Login.h"
#include "core/UserManger.h"
#include "mainwin/Log.h"
#include "mainwin/MainInstall.h"
#include "mainwin/Message.h"
#include "mainwin/MusicPlayer.h"
#include "mainwin/Online.h"
#include "mainwin/Update.h"
#include "mainwin/WebBrowser.h"
#include "mainwin/main.h"
#include "mainwin/pubInform.h"
#include "platform/db/Connection.h"
#include "platform/settings/ProfileFile.h"
#include "platform/text/Clock.h"
#include "platform/ui/OutlookBar.h"
#include "shop/ShopWindows.h"
#include "shop/cgjh.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace {

// Plays nothing; the road only asks what it was told.
struct PlayerLog {
    QStringList calls;
};

class SilentPlayer : public MusicPlayer
{
public:
    explicit SilentPlayer(PlayerLog &log) : m_log(log) {}
    QString file() const override { return m_file; }
    void setFile(const QString &f) override { m_file = f; }
    void open() override { m_log.calls << "open"; }
    void play() override { m_log.calls << "play"; }
    void pause() override { m_log.calls << "pause"; }
    void resume() override { m_log.calls << "resume"; }
    qint64 position() const override { return 10; }
    qint64 length() const override { return 1000; }

private:
    PlayerLog &m_log;
    QString m_file;
};

// A second of a quiet tone: a file any player can play.
bool writeWav(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const quint32 rate = 8000;
    const quint32 samples = rate;
    QByteArray data;
    auto u32 = [&data](quint32 v) { data.append(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&data](quint16 v) { data.append(reinterpret_cast<const char *>(&v), 2); };
    data.append("RIFF");
    u32(36 + samples * 2);
    data.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    data.append("data");
    u32(samples * 2);
    for (quint32 i = 0; i < samples; ++i)
        u16(quint16(qint16((i % 40) * 100 - 2000)));
    return f.write(data) == data.size();
}

class Road
{
public:
    TestEnv env;
    std::unique_ptr<TfrmMain> main;
    ModalScript script;
    PlayerLog player;
    // Qt's own player instead of the silent one: what this machine's sound does.
    bool realPlayer = false;
    // Run on the library before the program starts (rows a road needs); answers a fault.
    std::function<QString()> beforeStart;

    // The delivered library with its start page beside the program; the user logs in through
    // the login dialog.
    QString open(const QString &user = QStringLiteral("admin"), const QString &music = {})
    {
        opened = start(user, music);
        return opened;
    }
    QString start(const QString &user, const QString &music)
    {
        Clock::set(QDateTime(QDate(2007, 1, 5), QTime(10, 0)));
        const QString made = TestShop::openLibrary(env);
        if (!made.isEmpty())
            return made;
        if (!UserFixture::exec(QStringLiteral("insert into usys_users (uid, ulevel, pwd, descrip) "
                                              "values (?, ?, ?, ?)"),
                               {QStringLiteral("clerk"), QStringLiteral("3"), QString(""),
                                QStringLiteral("营业员")}))
            return QStringLiteral("no clerk");
        if (beforeStart) {
            if (const QString fault = beforeStart(); !fault.isEmpty())
                return fault;
        }
        Db::shared().close();
        const QString built = qEnvironmentVariable("TIQ_BUILD_DIR");
        if (!QFile::copy(built + QStringLiteral("/index.htm"), env.path("index.htm")))
            return QStringLiteral("no start page in ") + built;
        ProfileFile ini(env.path("ini\\tiq2000.ini"));
        ini.writeBool("Control", "Link", true);
        if (!music.isEmpty()) {
            if (!writeWav(env.path(music)))
                return QStringLiteral("no music file");
            ini.writeString("Control", "music", music);
        }
        AppServices::clear();
        InstallShopWindows();
        InstallMainWindow();
        SetLoginQuitHook([] {});
        if (!realPlayer)
            MusicPlayer::setFactory([this] { return std::make_unique<SilentPlayer>(player); });

        script.on<TfrmLogin>("log in as " + user, [user](TfrmLogin *d) {
            if (d->ComboUser->isVisible())
                d->ComboUser->setCurrentIndex(d->ComboUser->findText(user));
            else
                d->UName->setText(user);
            d->Password->clear();
            QTest::mouseClick(d->btnOk, Qt::LeftButton);
        });
        main = std::make_unique<TfrmMain>();
        main->resize(1200, 800);
        main->show();
        main->FormActivate();
        // The home page comes after the activation.
        QCoreApplication::processEvents();
        if (CurUserName != user)
            return user + QStringLiteral(" is not logged in: ") + script.failures().join(';');
        return QString();
    }

    ~Road()
    {
        main.reset();
        MusicPlayer::setFactory({});
        AppServices::clear();
        SetLoginQuitHook(nullptr);
        InstallMainWindow();
    }

    // The 系统 menu of the menu bar the window shows.
    QMenu *systemMenu() const
    {
        for (auto *bar : main->findChildren<QMenuBar *>()) {
            if (!bar->isVisible())
                continue;
            for (QAction *a : bar->actions())
                if (a->objectName() == u"SystemMenu" && a->isVisible())
                    return a->menu();
        }
        return nullptr;
    }
    // The item of the menu with the caption, as the user picks it: shown and enabled.
    static bool pick(QMenu *menu, const QString &caption)
    {
        if (!menu)
            return false;
        for (QAction *a : menu->actions()) {
            if (a->text() == caption && a->isVisible() && a->isEnabled()) {
                a->trigger();
                return true;
            }
        }
        return false;
    }
    bool pickSystemItem(const QString &caption) { return pick(systemMenu(), caption); }
    OutlookHeader *systemGroup() const
    {
        auto *bar = main->findChild<OutlookBar *>(QStringLiteral("mxOutlookBarPro"));
        for (OutlookHeader *h : bar->headers())
            if (h->caption() == u"系统管理")
                return h;
        return nullptr;
    }
    bool clickGroupButton(const QString &caption)
    {
        OutlookHeader *h = systemGroup();
        if (!h)
            return false;
        h->setOpen(true);
        for (OutlookButton *b : h->buttons()) {
            if (b->caption() == caption) {
                QTest::mouseClick(b, Qt::LeftButton);
                return true;
            }
        }
        return false;
    }
    // The item of the shown menu bar's file menu (or of its sub-menu) with the caption.
    bool pickFileItem(const QString &caption, const QString &subMenu = {})
    {
        QMenu *menu = barMenu(QStringLiteral("文件(&F)"));
        if (menu && !subMenu.isEmpty()) {
            QMenu *sub = nullptr;
            for (QAction *a : menu->actions())
                if (a->menu() && a->text() == subMenu && a->isVisible())
                    sub = a->menu();
            menu = sub;
        }
        return pick(menu, caption);
    }
    // The visible menu bar's top menu with the caption.
    QMenu *barMenu(const QString &caption) const
    {
        for (auto *bar : main->findChildren<QMenuBar *>()) {
            if (!bar->isVisible())
                continue;
            for (QAction *a : bar->actions())
                if (a->text() == caption && a->isVisible() && a->menu())
                    return a->menu();
        }
        return nullptr;
    }
    QString failures() const { return script.failures().join('\n'); }
    QString opened;   // what the last open() answered
};

template <typename T>
std::function<void(T *)> closeIt(bool *seen)
{
    return [seen](T *d) {
        *seen = true;
        d->reject();
    };
}

} // namespace

class TestAdminRoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void userManager();
    void publish();
    void history();
    void infoView();
    void onlineUsers();
    void operationLog();
    void versionCheck();
    void clerkSeesNoAdministration();
    void clerkReadsHisMessages();
    void startPageAddressBarAndMusic();
    void soundOnThisMachine();
};

void TestAdminRoad::userManager()
{
    Road road;
    QVERIFY2(road.open().isEmpty(), qPrintable(road.opened));
    bool seen = false;
    road.script.on<TfrmUserManger>("the user manager", closeIt<TfrmUserManger>(&seen));
    QVERIFY(road.pickSystemItem(QStringLiteral("用户管理(&U)...")));
    QVERIFY2(seen, qPrintable(road.failures()));
    // The group's button opens it too, after a second login.
    road.script.on<TfrmLogin>("log in again", [](TfrmLogin *d) {
        d->Password->clear();
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    road.main->ReLoginExecute();
    seen = false;
    road.script.on<TfrmUserManger>("the user manager again", closeIt<TfrmUserManger>(&seen));
    QVERIFY(road.clickGroupButton(QStringLiteral("用户管理")));
    QVERIFY2(seen, qPrintable(road.failures()));
}

void TestAdminRoad::publish()
{
    Road road;
    QVERIFY2(road.open().isEmpty(), qPrintable(road.opened));
    bool seen = false;
    road.script.on<TfrmpubInform>("compose", closeIt<TfrmpubInform>(&seen));
    QVERIFY(road.clickGroupButton(QStringLiteral("信息发布")));
    QVERIFY2(seen, qPrintable(road.failures()));
}

void TestAdminRoad::history()
{
    Road road;
    QVERIFY2(road.open().isEmpty(), qPrintable(road.opened));
    QVERIFY(road.clickGroupButton(QStringLiteral("历史消息")));
    TfrmMessage *inbox = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<TfrmMessage *>(w); m && m->isVisible())
            inbox = m;
    QVERIFY(inbox);
    inbox->close();
}

void TestAdminRoad::infoView()
{
    Road road;
    QVERIFY2(road.open().isEmpty(), qPrintable(road.opened));
    road.env.msgs().expect(QStringLiteral("没有发现新消息!"));
    QVERIFY(road.pickSystemItem(QStringLiteral("信息查看(&V)...")));
    QVERIFY(road.env.msgs().pending().isEmpty());
}

void TestAdminRoad::onlineUsers()
{
    Road road;
    QVERIFY2(road.open().isEmpty(), qPrintable(road.opened));
    bool seen = false;
    road.script.on<TfrmOnline>("online users", closeIt<TfrmOnline>(&seen));
    QVERIFY(road.clickGroupButton(QStringLiteral("在线用户")));
    QVERIFY2(seen, qPrintable(road.failures()));
    seen = false;
    road.script.on<TfrmOnline>("online users from the menu", closeIt<TfrmOnline>(&seen));
    QVERIFY(road.pickSystemItem(QStringLiteral("在线用户(&N)...")));
    QVERIFY2(seen, qPrintable(road.failures()));
}

void TestAdminRoad::operationLog()
{
    Road road;
    QVERIFY2(road.open().isEmpty(), qPrintable(road.opened));
    bool seen = false;
    road.script.on<TfrmLog>("the log", closeIt<TfrmLog>(&seen));
    QVERIFY(road.clickGroupButton(QStringLiteral("操作日志")));
    QVERIFY2(seen, qPrintable(road.failures()));
}

void TestAdminRoad::versionCheck()
{
    Road road;
    QVERIFY2(road.open().isEmpty(), qPrintable(road.opened));
    // The start page's footer link; no server answers here.
    UpdateNoticeUrl = QStringLiteral("http://127.0.0.1:9/update.txt");
    road.env.msgs().expect(QStringLiteral("网络连接失败!"));
    auto *browser = road.main->findChild<WebBrowser *>(QStringLiteral("WebBrowser1"));
    QVERIFY(browser->toPlainText().contains(QStringLiteral("版本检查")));
    Q_EMIT browser->anchorClicked(QUrl(QStringLiteral("版本检查")));
    QVERIFY(road.env.msgs().pending().isEmpty());
}

void TestAdminRoad::clerkSeesNoAdministration()
{
    Road road;
    const QString opened = road.open(QStringLiteral("clerk"));
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    QVERIFY(!road.systemMenu());
    QVERIFY(!road.systemGroup());
    QVERIFY(!road.main->action(QStringLiteral("UserManage"))->isEnabled());
}

// Every user reaches his own messages, his password and the lock from the file menu, which
// every application menu copies; at the login the status bar tells him how many messages wait.
void TestAdminRoad::clerkReadsHisMessages()
{
    Road road;
    road.beforeStart = [] {
        const QString now = QStringLiteral("2007-01-04 09:00:00");
        for (int id : {1, 2}) {
            if (!UserFixture::exec(QStringLiteral("insert into usys_inform (ID, Title, Content, "
                                                  "Editor, InformDate) values (?,?,?,?,?)"),
                                   {id, QStringLiteral("盘点%1").arg(id),
                                    QStringLiteral("明天盘点"), QStringLiteral("admin"), now})
                || !UserFixture::exec(QStringLiteral("insert into usys_inform1 (ID, UserName, "
                                                     "AlreadyRead) values (?, 'clerk', 0)"),
                                      {id}))
                return QStringLiteral("no message");
        }
        return QString();
    };
    const QString opened = road.open(QStringLiteral("clerk"));
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    TfrmMain &w = *road.main;
    // The administration stays the administrator's.
    QVERIFY(!road.systemMenu());
    QVERIFY(!road.systemGroup());
    for (const char *admin : {"UserManage", "log", "Online", "Dictonary", "Templet"})
        QVERIFY2(!w.action(QString::fromLatin1(admin))->isEnabled(), admin);
    QCOMPARE(w.action(QStringLiteral("Templet"))->statusTip(),
             QStringLiteral("Word与Excel模板定义"));

    auto *notice = w.findChild<QToolButton *>(QStringLiteral("UnreadNotice"));
    QVERIFY(notice && notice->isVisible());
    QCOMPARE(notice->text(), QStringLiteral("您有2条新消息"));
    QVERIFY(w.grab().save(screenshotPath("clerk-unread-notice.png")));

    // The menu the clerk sees holds his commands.
    QMenu *file = road.barMenu(QStringLiteral("文件(&F)"));
    QVERIFY(file);
    QStringList captions;
    for (QAction *a : file->actions())
        if (a->isVisible() && a->isEnabled())
            captions << a->text();
    for (const char *own : {"信息查看(&V)...", "历史信息(&H)...", "更改密码(&C)...", "锁定应用(&L)..."})
        QVERIFY2(captions.contains(QString::fromUtf8(own)), qPrintable(captions.join(u'|')));

    // 信息查看 shows the two new ones, marks them read, and the notice goes.
    QVERIFY(road.pickFileItem(QStringLiteral("信息查看(&V)...")));
    TfrmMessage *inbox = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<TfrmMessage *>(top); m && m->isVisible())
            inbox = m;
    QVERIFY(inbox);
    QCOMPARE(inbox->windowTitle(), QStringLiteral("最新消息"));
    inbox->close();
    QVERIFY(!notice->isVisible());
    QCOMPARE(UserFixture::scalar("select count(*) from usys_inform1 where AlreadyRead=0").toInt(),
             0);

    // The history still lists them.
    QVERIFY(road.pickFileItem(QStringLiteral("历史信息(&H)...")));
    inbox = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<TfrmMessage *>(top); m && m->isVisible())
            inbox = m;
    QVERIFY(inbox);
    inbox->close();

    // Nothing new at the next login: no notice.
    road.script.on<TfrmLogin>("log in again", [](TfrmLogin *d) {
        d->Password->clear();
        QTest::mouseClick(d->btnOk, Qt::LeftButton);
    });
    w.ReLoginExecute();
    QVERIFY(!notice->isVisible());
}

void TestAdminRoad::startPageAddressBarAndMusic()
{
    Road road;
    // The music starts with the login.
    QVERIFY2(road.open(QStringLiteral("admin"), QStringLiteral("a.mp3")).isEmpty(),
             qPrintable(road.opened));
    TfrmMain &w = *road.main;
    QCOMPARE(road.player.calls, (QStringList{"open", "play"}));
    auto *browser = w.findChild<WebBrowser *>(QStringLiteral("WebBrowser1"));
    QVERIFY(browser->toPlainText().contains(QStringLiteral("采购进货")));
    QVERIFY(!w.findChild<QToolBar *>(QStringLiteral("ToolBar2"))->isHidden());
    QVERIFY(w.grab().save(screenshotPath("start-page.png")));

    // A link of the start page opens the purchase window.
    bool purchase = false;
    road.script.on<TFCgjh>("the purchase window", [&purchase](TFCgjh *d) {
        purchase = true;
        d->close();
    });
    Q_EMIT browser->anchorClicked(QUrl(QStringLiteral("采购进货")));
    QVERIFY2(purchase, qPrintable(road.failures()));

    // A caption typed into the address bar.
    bool online = false;
    road.script.on<TfrmOnline>("online users", closeIt<TfrmOnline>(&online));
    auto *edit = w.findChild<QLineEdit *>(QStringLiteral("AddressEdit"));
    edit->setFocus();
    edit->insert(QStringLiteral("在线用户"));   // typed through the input method
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::processEvents();
    QVERIFY2(online, qPrintable(road.failures()));

    // The music through the group's "背景音乐": paused, then on again where it stood.
    QVERIFY(road.clickGroupButton(QStringLiteral("背景音乐")));
    QVERIFY(road.clickGroupButton(QStringLiteral("背景音乐")));
    QCOMPARE(road.player.calls, (QStringList{"open", "play", "pause", "resume"}));

    // A background picture chosen through the file menu's command, the group open.
    QPixmap pm(64, 64);
    pm.fill(QColor(0x7a, 0x9a, 0xc0));
    QVERIFY(pm.save(road.env.path("back.jpg")));
    road.script.on<QFileDialog>("choose the picture", [&road](QFileDialog *d) {
        // Typed into the name box, as the shopkeeper does.
        auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(road.env.path("back.jpg"));
        static_cast<QDialog *>(d)->accept();
    });
    w.action(QStringLiteral("SetBgPicture"))->trigger();
    QVERIFY2(road.script.failures().isEmpty(), qPrintable(road.failures()));
    QCOMPARE(ProfileFile(road.env.path("ini\\tiq2000.ini"))
                 .readString("Application", "BackgroundPict", ""),
             QStringLiteral("back.jpg"));
    QVERIFY(road.systemGroup());
    road.systemGroup()->setOpen(true);
    QVERIFY(w.grab().save(screenshotPath("background-system-group.png")));
    QVERIFY2(road.script.failures().isEmpty(), qPrintable(road.failures()));
}

// Qt's own player on this machine: a build machine has no sound output, where the player's
// audio thread used to end the program at the first play. The start music at the login, the
// music chosen from the file menu and a module sound from the navigator leave it running.
void TestAdminRoad::soundOnThisMachine()
{
    Road road;
    road.realPlayer = true;
    road.beforeStart = [&road] {
        if (!writeWav(road.env.path("ding.wav")))
            return QStringLiteral("no sound file");
        const QString retail =
            UserFixture::scalar("select child from usys_system where AppTitle='零售管理'")
                .toString();
        return UserFixture::exec(QStringLiteral("insert into usys_system (parent, child, "
                                                "AppTitle, Flag, FirstTable, ExeFileName, "
                                                "ShareFlag, dispID) values "
                                                "(?, 'S00001', '提示音', '2', '', 'ding.wav', 1, 99)"),
                                 {retail})
                   ? QString()
                   : QStringLiteral("no sound module");
    };
    const bool silent = !MusicPlayer::soundOutputAvailable();
    QVERIFY2(road.open(QStringLiteral("admin"), QStringLiteral("start.wav")).isEmpty(),
             qPrintable(road.opened));
    TfrmMain &w = *road.main;
    if (silent)
        QCOMPARE(w.statusPanel(1)->text(), MusicPlayer::noSoundOutputText());
    QTest::qWait(1500);

    // 文件 → 背景 → 选择背景音乐: the user is told at once; the choice is kept all the same.
    road.script.on<QFileDialog>("choose the music", [&road](QFileDialog *d) {
        QCOMPARE(d->nameFilters(),
                 (QStringList{"音乐文件(*.wav *.mp3 *.mid *.midi *.asf)", "声音文件 (*.wav)",
                              "MP3 (*.mp3)"}));
        auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(road.env.path("ding.wav"));
        static_cast<QDialog *>(d)->accept();
    });
    if (silent)
        road.env.msgs().expect(MusicPlayer::noSoundOutputText());
    QVERIFY(road.pickFileItem(QStringLiteral("选择背景音乐(&Z)"), QStringLiteral("背景(&B)")));
    QVERIFY2(road.script.failures().isEmpty(), qPrintable(road.failures()));
    QVERIFY(road.env.msgs().pending().isEmpty());
    QCOMPARE(ProfileFile(road.env.path("ini\\tiq2000.ini")).readString("Control", "music", ""),
             QStringLiteral("ding.wav"));
    QTest::qWait(2500);

    // A module that is a sound, from its navigator button; the status line has said it once.
    auto *bar = w.findChild<OutlookBar *>(QStringLiteral("mxOutlookBarPro"));
    OutlookButton *sound = nullptr;
    for (OutlookHeader *h : bar->headers()) {
        for (OutlookButton *b : h->buttons()) {
            if (b->caption() == u"提示音") {
                h->setOpen(true);
                sound = b;
            }
        }
    }
    QVERIFY(sound);
    w.statusPanel(1)->clear();
    QTest::mouseClick(sound, Qt::LeftButton);
    QTest::qWait(1500);
    if (silent)
        QVERIFY(w.statusPanel(1)->text().isEmpty());
    // The background music's own commands, by their keys.
    w.action(QStringLiteral("OpenBGMusic"))->trigger();
    w.action(QStringLiteral("CloseMusic"))->trigger();
    w.action(QStringLiteral("CloseWav"))->trigger();
    QTest::qWait(500);
    QVERIFY(w.isVisible());
    QVERIFY(road.env.msgs().pending().isEmpty());
}

QTEST_MAIN(TestAdminRoad)
#include "tst_adminroad.moc"
