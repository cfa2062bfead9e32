// The web panel and the address bar of a logged-in main window: links and typed captions run
// functions, appid links set the current application, the home page, favourites and printing.
#include "MainFixture.h"
#include "MainProbe.h"

#include "core/Globals.h"
#include "core/ProgramMain.h"
#include "platform/settings/Registry.h"
#include "platform/text/Gbk.h"
#include "platform/ui/ModalRun.h"

#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrintDialog>
#include <QTest>
#include <QTextDocument>

using namespace MainFixture;

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

void typeEntry(TfrmMain &w, const QString &text)
{
    QLineEdit *edit = peek(w).AddressEdit();
    edit->setFocus();
    edit->clear();
    edit->insert(text);   // typed through the input method
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::processEvents();
}

// The page in the panel, as its file.
QString shownFile(TfrmMain &w) { return peek(w).WebBrowser1()->source().toLocalFile(); }

struct Panel : Session {
    TfrmMain *w = nullptr;
    bool start(const QByteArray &indexPage = {})
    {
        fillRegistry({WindowNames::ShowOnlineUsers, WindowNames::ShowOperationLog,
                      WindowNames::CheckUpdate});
        if (!indexPage.isEmpty() && !writeFile(env.path("index.htm"), indexPage))
            return false;
        if (!makeLibrary())
            return false;
        w = &open();
        // The home page the activation asked for.
        QCoreApplication::processEvents();
        return LoggedIn;
    }
};

const QByteArray StartPage = "<html><head><meta charset=\"utf-8\"></head><body>"
                             "<a href=\"在线用户\">在线用户</a> <a href=\"list.htm\">list</a>"
                             "</body></html>";

} // namespace

class TestWebPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startPageLinks();
    void addressBar();
    void stateLinks();
    void homePageSettings();
    void outsideHomePage();
    void startPageSettings();
    void favourites();
    void gbkPage();
    void panelUnderDataWindow();
    void printing();
    void waitPanelLeavesNoMark();
};

void TestWebPanel::startPageLinks()
{
    Panel p;
    QVERIFY(p.start(StartPage));
    TfrmMain &w = *p.w;
    QCOMPARE(shownFile(w), p.env.path("index.htm"));
    QVERIFY(peek(w).LinkInterceptOn());
    // A caption link runs the function; the page stays.
    Q_EMIT peek(w).WebBrowser1()->anchorClicked(QUrl(QStringLiteral("在线用户")));
    QCOMPARE(p.shown, QStringList{WindowNames::ShowOnlineUsers});
    QCOMPARE(shownFile(w), p.env.path("index.htm"));
    // A page link beside it is shown; an outside link goes to the desktop.
    QVERIFY(writeFile(p.env.path("list.htm"), "<p>list</p>"));
    Q_EMIT peek(w).WebBrowser1()->anchorClicked(QUrl(QStringLiteral("list.htm")));
    QCOMPARE(shownFile(w), p.env.path("list.htm"));
    Q_EMIT peek(w).WebBrowser1()->anchorClicked(QUrl(QStringLiteral("http://shop.example/退出应用")));
    QCOMPARE(p.urls.size(), 1);
    QCOMPARE(p.urls.first().host(), QStringLiteral("shop.example"));
    QCOMPARE(shownFile(w), p.env.path("list.htm"));
    QCOMPARE(p.shown.size(), 1);
    // The status bar shows the link's name.
    Q_EMIT peek(w).WebBrowser1()->highlighted(QUrl::fromLocalFile(p.env.path("采购进货-1")));
    QCOMPARE(w.statusPanel(1)->text(), QStringLiteral("采购进货-1"));
}

void TestWebPanel::addressBar()
{
    Panel p;
    QVERIFY(p.start(StartPage));
    TfrmMain &w = *p.w;
    QCOMPARE(peek(w).AddressEdit()->placeholderText(), QStringLiteral("输入模块名称或网页地址"));
    QCOMPARE(peek(w).URLs()->count(), 9);
    typeEntry(w, QStringLiteral("操作日志"));
    QCOMPARE(p.shown, QStringList{WindowNames::ShowOperationLog});
    QCOMPARE(peek(w).AddressEditTag(), 0);
    // A preset item of the list is sent as it is chosen.
    peek(w).URLs()->setCurrentIndex(peek(w).URLs()->findText(QStringLiteral("在线用户")));
    Q_EMIT peek(w).URLs()->activated(peek(w).URLs()->currentIndex());
    QCoreApplication::processEvents();
    QCOMPARE(p.shown.last(), WindowNames::ShowOnlineUsers);
    // A web address goes to the desktop's browser; nothing is dispatched.
    typeEntry(w, QStringLiteral("www.example.com"));
    QCOMPARE(p.urls.size(), 1);
    QCOMPARE(p.urls.first().toString(), QStringLiteral("http://www.example.com"));
    QCOMPARE(p.shown.size(), 2);
    // An empty entry only takes the focus back.
    peek(w).AddressEdit()->clear();
    QTest::mouseClick(peek(w).AddressFind(), Qt::LeftButton);
    QCOMPARE(p.shown.size(), 2);
}

void TestWebPanel::stateLinks()
{
    Panel p;
    QVERIFY(p.start(StartPage));
    TfrmMain &w = *p.w;
    const int id = p.count("select id from usys_system where AppTitle=?", {"库存查询"});
    QVERIFY(id > 0);
    QVERIFY(UserFixture::exec("update usys_system set sFilter=? where id=?",
                              {"USERID=USERNAME", id}));
    Q_EMIT peek(w).WebBrowser1()->anchorClicked(QUrl(QStringLiteral("?appid=库存查询&rowid=12")));
    QCOMPARE(CurAppTitle, QStringLiteral("库存查询"));
    QCOMPARE(CurAppNumber, id);
    QCOMPARE(CurAppID, QString::number(id));
    // The administrator sees every row of a per-user filter.
    QCOMPARE(CurAppFilter, QString());
    QCOMPARE(shownFile(w), p.env.path("index.htm"));
    QVERIFY(p.shown.isEmpty());
    // An unknown title leaves the state alone; the page stays.
    Q_EMIT peek(w).WebBrowser1()->anchorClicked(QUrl(QStringLiteral("?appid=没有&rowid=1")));
    QCOMPARE(CurAppTitle, QStringLiteral("库存查询"));
    QCOMPARE(CurAppNumber, id);
    QCOMPARE(shownFile(w), p.env.path("index.htm"));
}

void TestWebPanel::homePageSettings()
{
    Panel p;
    QVERIFY(writeFile(p.env.path("web/start.htm"), "<p>start</p>"));
    ProfileFile(p.env.path("ini\\tiq2000.ini")).writeString("Http", "Address", "web\\start.htm");
    QVERIFY(p.start(StartPage));
    TfrmMain &w = *p.w;
    QCOMPARE(shownFile(w), p.env.path("web/start.htm"));
    QCOMPARE(peek(w).HomePageAddress(), p.env.path("web/start.htm"));
    // A setting that names no file: an empty panel, no browser.
    ProfileFile(p.env.path("ini\\tiq2000.ini")).writeString("Http", "Address", "gone.htm");
    w.HomeClick();
    QCoreApplication::processEvents();
    QVERIFY(peek(w).WebBrowser1()->document()->isEmpty());
    QVERIFY(p.urls.isEmpty());
    QVERIFY(!peek(w).WebPanel()->isHidden());
}

void TestWebPanel::outsideHomePage()
{
    Panel p;
    ProfileFile(p.env.path("ini\\tiq2000.ini"))
        .writeString("Http", "Address", "http://shop.example/");
    QVERIFY(p.start());
    TfrmMain &w = *p.w;
    // At start the page only links the address; nothing is launched.
    QVERIFY(p.urls.isEmpty());
    QVERIFY(peek(w).WebBrowser1()->toHtml().contains(QStringLiteral("http://shop.example/")));
    // "主页面" opens it in the desktop's browser.
    w.HomeClick();
    QCoreApplication::processEvents();
    QCOMPARE(p.urls.size(), 1);
    QCOMPARE(p.urls.first().toString(), QStringLiteral("http://shop.example/"));
}

void TestWebPanel::startPageSettings()
{
    Panel p;
    QVERIFY(p.start(StartPage));
    TfrmMain &w = *p.w;
    ProfileFile ini(p.env.path("ini\\tiq2000.ini"));
    // Inside the program folder, written in other letter case: stored relative.
    const QString page = p.env.path("web/a.htm").toUpper();
    peek(w).AddressEdit()->setText(page);
    p.env.msgs().expect(QStringLiteral("确认将") + page + QStringLiteral("保存为程序的开始页吗?"),
                        Msg::No);
    w.findChild<QAction *>(QStringLiteral("N74"))->trigger();
    QCOMPARE(ini.readString("Http", "Address", "unset"), QStringLiteral("unset"));
    p.env.msgs().expect(QStringLiteral("确认将") + page + QStringLiteral("保存为程序的开始页吗?"),
                        Msg::Yes);
    w.findChild<QAction *>(QStringLiteral("N74"))->trigger();
    QCOMPARE(ini.readString("Http", "Address", ""), QStringLiteral("WEB/A.HTM"));
    w.findChild<QAction *>(QStringLiteral("N75"))->trigger();
    QCOMPARE(ini.readString("Http", "Address", "unset"), QString());
    // The desktop's start page.
    peek(w).URLs()->setEditText(QStringLiteral("http://shop.example/"));
    p.env.msgs().expect(QStringLiteral("确认将http://shop.example/保存为Internet的主页吗?"),
                        Msg::Yes);
    w.findChild<QAction *>(QStringLiteral("N73"))->trigger();
    QCOMPARE(Registry::currentUser()
                 ->value("Software/Microsoft/Internet Explorer/Main/Start Page")
                 .toString(),
             QStringLiteral("http://shop.example/"));
    QVERIFY(p.env.msgs().pending().isEmpty());
    // "打开Internet首页" reads it back; an outside address opens in the desktop's browser.
    peek(w).URLs()->setEditText(QString());
    w.findChild<QAction *>(QStringLiteral("N72"))->trigger();
    QCOMPARE(p.urls, QList<QUrl>{QUrl(QStringLiteral("http://shop.example/"))});
    QCOMPARE(peek(w).CurrentWebAddress(), QStringLiteral("http://shop.example/"));
}

void TestWebPanel::favourites()
{
    Panel p;
    const QString folder = p.env.path("favorites");
    QVERIFY(writeFile(folder + "/示例.url", "[InternetShortcut]\r\nURL=http://shop.example/\r\n"));
    QVERIFY(writeFile(folder + "/店内/说明.url", "[InternetShortcut]\r\nURL=web/a.htm\r\n"));
    QVERIFY(writeFile(folder + "/礼品店的收藏夹里一个很长的名字.url",
                      "[InternetShortcut]\r\nURL=http://b/\r\n"));
    {
        auto reg = Registry::currentUser();
        reg->setValue("Software/Microsoft/Windows/CurrentVersion/Explorer/Shell Folders/Favorites",
                      folder);
        reg->setValue("Software/Microsoft/Internet Explorer/TypedURLs/url2", "http://two/");
        reg->setValue("Software/Microsoft/Internet Explorer/TypedURLs/url1", "http://one/");
    }
    ProfileFile(p.env.path("ini\\tiq2000.ini")).writeBool("Control", "Favorites", true);
    QVERIFY(p.start(StartPage));
    TfrmMain &w = *p.w;
    QMenu *fav = peek(w).Favorites();
    const QList<QAction *> items = fav->actions();
    QCOMPARE(items.size(), 3);
    QVERIFY(items.at(0)->menu());
    QCOMPARE(items.at(0)->text(), QStringLiteral("店内"));
    QCOMPARE(items.at(0)->menu()->actions().first()->text(), QStringLiteral("说明"));
    // Files in the order of their names, cut at a character.
    QCOMPARE(items.at(1)->text(), QStringLiteral("示例"));
    QCOMPARE(items.at(1)->toolTip(), QStringLiteral("http://shop.example/"));
    QCOMPARE(items.at(2)->text(), QStringLiteral("礼品店的收藏夹里一个很长..."));
    // The typed addresses follow the presets, in the order of their names.
    QCOMPARE(peek(w).URLs()->count(), 11);
    QCOMPARE(peek(w).URLs()->itemText(9), QStringLiteral("http://one/"));
    // A favourite navigates: outside addresses go to the desktop.
    items.at(1)->trigger();
    QCOMPARE(p.urls.size(), 1);
    QCOMPARE(p.urls.first().toString(), QStringLiteral("http://shop.example/"));
}

void TestWebPanel::gbkPage()
{
    Panel p;
    const QByteArray page = Gbk::fromUnicode(QStringLiteral(
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
        "</head><body>礼品店开始页</body></html>"));
    QVERIFY(p.start(page));
    QVERIFY(peek(*p.w).WebBrowser1()->toPlainText().contains(QStringLiteral("礼品店开始页")));
}

void TestWebPanel::panelUnderDataWindow()
{
    Panel p;
    QVERIFY(p.start(StartPage));
    TfrmMain &w = *p.w;
    w.BuildDataTableTree();
    QTreeWidget *tree = peek(w).TreeView2();
    QTreeWidgetItem *spxx = nullptr;
    for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i)
        if (tree->topLevelItem(0)->child(i)->text(0) == u"spxx")
            spxx = tree->topLevelItem(0)->child(i);
    QVERIFY(spxx);
    tree->setCurrentItem(spxx);
    w.TreeView2Click();
    QVERIFY(p.grid);
    QVERIFY(peek(w).WebPanel()->isHidden());
    QCOMPARE(peek(w).HomeTag(), 1);
    // The window in front, as the grid window's frame (owned by the area).
    QMdiSubWindow *sub = w.mdiArea()->addSubWindow(new QWidget);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    w.mdiArea()->setActiveSubWindow(sub);
    w.action(QStringLiteral("CloseForm"))->trigger();
    QVERIFY(!peek(w).WebPanel()->isHidden());
    QCOMPARE(peek(w).HomeTag(), 0);
}

void TestWebPanel::printing()
{
    Panel p;
    QVERIFY(p.start(StartPage));
    TfrmMain &w = *p.w;
    w.show();
    QStringList asked;
    Modal::setSink([&asked](QDialog &d) {
        asked << (qobject_cast<QPrintDialog *>(&d) ? "print" : d.metaObject()->className());
        return int(QDialog::Rejected);
    });
    w.action(QStringLiteral("printset"))->trigger();
    Modal::setSink(nullptr);
    QCOMPARE(asked, QStringList{"print"});
}


// The reduced desktop's start page keeps its colour where the wait panel of the login stood:
// repainting only that spot, below the page's text, drew the browser's white instead.
void TestWebPanel::waitPanelLeavesNoMark()
{
    QFile delivered(qEnvironmentVariable("TIQ_SOURCE_DIR") + QStringLiteral("/resources/index.htm"));
    QVERIFY(delivered.open(QIODevice::ReadOnly));
    SetProgramArguments(QStringList{"/WEB"});
    const auto fullDesktopAgain = qScopeGuard([] { SetProgramArguments(std::nullopt); });
    Panel p;
    QVERIFY(p.start(delivered.readAll()));
    TfrmMain &w = *p.w;
    w.resize(1018, 780);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The user logs in again on the shown window (系统 → 重新登录).
    w.action(QStringLiteral("ReLogin"))->trigger();
    QVERIFY(LoggedIn);
    QFrame *wait = peek(w).Panel_wait();
    QVERIFY(wait && wait->isHidden());
    const QRect spot(wait->mapTo(&w, QPoint(0, 0)), wait->size());
    // Below the page's last line.
    QVERIFY(wait->y() > peek(w).WebBrowser1()->document()->size().height());
    QImage repainted(w.size(), QImage::Format_RGB32);
    repainted.fill(Qt::red);
    w.render(&repainted, spot.topLeft(), QRegion(spot));
    QCOMPARE(repainted.pixelColor(spot.center()), QColor(0xf4, 0xf7, 0xfb));
}

QTEST_MAIN(TestWebPanel)
#include "tst_webpanel.moc"
