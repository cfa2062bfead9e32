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
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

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

class Road
{
public:
    TestEnv env;
    std::unique_ptr<TfrmMain> main;
    ModalScript script;
    PlayerLog player;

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
        Db::shared().close();
        const QString built = qEnvironmentVariable("TIQ_BUILD_DIR");
        if (!QFile::copy(built + QStringLiteral("/index.htm"), env.path("index.htm")))
            return QStringLiteral("no start page in ") + built;
        ProfileFile ini(env.path("ini\\tiq2000.ini"));
        ini.writeBool("Control", "Link", true);
        if (!music.isEmpty()) {
            QFile song(env.path(music));
            if (!song.open(QIODevice::WriteOnly))
                return QStringLiteral("no music file");
            ini.writeString("Control", "music", music);
        }
        AppServices::clear();
        InstallShopWindows();
        InstallMainWindow();
        SetLoginQuitHook([] {});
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
    // The item of the 系统 menu with the caption, as the user picks it.
    bool pickSystemItem(const QString &caption)
    {
        QMenu *menu = systemMenu();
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
    void startPageAddressBarAndMusic();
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

QTEST_MAIN(TestAdminRoad)
#include "tst_adminroad.moc"
