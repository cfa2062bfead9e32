/*
 * Checks the decisions behind the main window's browser and tools as plain function calls, without
 * opening a window. A link test fills a context with the login state, the kind of page shown and a
 * file lookup, asks for a decision and compares the fields that belong to the expected kind. The
 * home page, favourite caption, status text, tool command, path and page decoding tests compare
 * returned values directly. Link and home page tests get their file lookup as a callback, so no
 * such file has to exist on disk; the search for the help document works on real temporary
 * folders.
 */
#include "mainwin/DesktopLogic.h"
#include "mainwin/WebBrowser.h"
#include "platform/text/Gbk.h"

#include <QDir>
#include <QSet>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Lets the enum travel through a QVariant, which the test table's column and QFETCH need. It has
// to stand at global scope and before the first use of the type in a column.
Q_DECLARE_METATYPE(LinkDecision::Kind)

class TestDesktopLogic : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with the one of the same name plus _data: the latter fills the table
    // and is not run as a test itself.
    void links_data();
    void links();
    void typedEntry();
    void homePage_data();
    void homePage();
    void favoriteCaption();
    void statusText();
    void tools();
    void paths();
    void gbkPage();
};

// Columns: url, logged in, page is local, intercept on; expected kind, caption or app, view.
void TestDesktopLogic::links_data()
{
    // The values streamed into a row must follow the order and types of these columns, since Qt
    // Test checks the type of each value against its column.
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("localPage");
    QTest::addColumn<bool>("intercept");
    QTest::addColumn<LinkDecision::Kind>("kind");
    // The meaning depends on the kind: the caption for Dispatch, the application for SetState, the
    // address for Navigate and OpenOutside. Back and Nothing leave it unchecked.
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("view");
    using K = LinkDecision;
    // Fills the columns that links() does not compare for the row's kind.
    const QString none;
    QTest::newRow("purchase -1") << "采购进货-1" << true << true << true << K::Dispatch
                                 << "采购进货" << "1";
    QTest::newRow("statistics -2") << "商品统计-2" << true << true << true << K::Dispatch
                                   << "商品统计" << "2";
    QTest::newRow("code table -3") << "商品代码表-3" << true << true << true << K::Dispatch
                                   << "商品代码表" << "3";
    QTest::newRow("ab-5") << "ab-5" << true << true << true << K::Dispatch << "ab" << "5";
    // A plain split at the last hyphen would fail here: the caption keeps everything before that
    // hyphen, but the expected view is 1 and not the trailing 5.
    QTest::newRow("a-1-5 keeps a-1") << "a-1-5" << true << true << true << K::Dispatch << "a-1"
                                     << "1";
    // The folders before the last slash are dropped and the escapes decoded as UTF-8, so the long
    // address ends as the same caption and view as the first row.
    QTest::newRow("file link, percent-encoded")
        << "file:///opt/shop/%E9%87%87%E8%B4%AD%E8%BF%9B%E8%B4%A7-1" << true << true << true
        << K::Dispatch << "采购进货" << "1";
    // With interception off even a bare caption is treated as an address; compare the row "shared
    // title, logged in", where a caption without a number is dispatched with view 1.
    QTest::newRow("before the first page") << "采购进货" << true << true << false << K::Navigate
                                           << "采购进货" << none;
    // On a local page appid together with rowid sets the state whether or not somebody is logged
    // in, and the application need not be among the shared ones, as the row with "unknown" shows.
    QTest::newRow("rowid and appid, logged in") << "?appid=商品&rowid=12" << true << true << true
                                               << K::SetState << "商品" << none;
    QTest::newRow("rowid and appid, nobody") << "list.htm?appid=商品&rowid=12" << false << true
                                            << true << K::SetState << "商品" << none;
    QTest::newRow("unknown app with rowid") << "?appid=unknown&rowid=1" << true << true << true
                                           << K::SetState << "unknown" << none;
    // Login decides for a shared title: without it the click merely sets the state, with it the
    // function is dispatched.
    QTest::newRow("shared title, nobody") << "商品" << false << true << true << K::SetState
                                          << "商品" << none;
    QTest::newRow("shared title, logged in") << "商品" << true << true << true << K::Dispatch
                                             << "商品" << "1";
    // Without a rowid the appid counts only while nobody is logged in; after login the same link
    // is an ordinary page.
    QTest::newRow("appid of a page, nobody") << "x.htm?appid=商品" << false << true << true
                                             << K::SetState << "商品" << none;
    QTest::newRow("appid of a page, logged in") << "x.htm?appid=商品" << true << true << true
                                                << K::Navigate << "x.htm?appid=商品" << none;
    QTest::newRow("a page") << "web/list.html" << true << true << true << K::Navigate
                            << "web/list.html" << none;
    QTest::newRow("an anchor") << "#top" << true << true << true << K::Navigate << "#top" << none;
    // The text after the last slash could pass for a caption, but the web scheme takes precedence
    // and the whole address goes outside.
    QTest::newRow("http link") << "http://shop.example/退出应用" << true << true << true
                               << K::OpenOutside << "http://shop.example/退出应用" << none;
    // The scheme is added, because the address handed on must be a complete one.
    QTest::newRow("www") << "www.example.com" << true << true << true << K::OpenOutside
                         << "http://www.example.com" << none;
    QTest::newRow("mail") << "mailto:a@b.c" << true << true << true << K::OpenOutside
                          << "mailto:a@b.c" << none;
    // A page from outside never runs the shop's functions nor sets its state.
    QTest::newRow("outside page, caption") << "系统备份" << true << false << true << K::Navigate
                                           << "系统备份" << none;
    QTest::newRow("outside page, state") << "?appid=商品&rowid=1" << false << false << true
                                         << K::Navigate << "?appid=商品&rowid=1" << none;
    // The mixed case is deliberate: script links are matched without regard to case. The next row
    // shows that going back works with interception off as well.
    QTest::newRow("window.close") << "JavaScript:Window.Close()" << true << true << true
                                  << K::Back << none << none;
    QTest::newRow("history.back") << "javascript:window.history.back()" << true << true << false
                                  << K::Back << none << none;
    QTest::newRow("other script") << "javascript:alert(1)" << true << true << true << K::Nothing
                                  << none << none;
    QTest::newRow("blank") << "about:blank" << true << true << true << K::Navigate
                           << "about:blank" << none;
}

// Runs once per row of links_data().
void TestDesktopLogic::links()
{
    QFETCH(QString, url);
    QFETCH(bool, loggedIn);
    QFETCH(bool, localPage);
    QFETCH(bool, intercept);
    QFETCH(LinkDecision::Kind, kind);
    QFETCH(QString, what);
    QFETCH(QString, view);
    LinkContext c;
    c.interceptOn = intercept;
    c.localPage = localPage;
    c.loggedIn = loggedIn;
    // The one shared title; the rows about shared titles and appid depend on this exact text.
    c.sharedApps = {QStringLiteral("商品")};
    // No name is a file here, so a caption cannot turn into navigation by that route; typedEntry()
    // covers that case.
    c.fileExists = [](const QString &) { return false; };
    const LinkDecision d = DecideLink(url, c);
    QCOMPARE(d.kind, kind);
    // Compares just the fields that carry meaning for the kind. Switching on the expected kind is
    // enough, as QCOMPARE has already left the function if the actual one differs.
    switch (kind) {
    case LinkDecision::Dispatch:
        QCOMPARE(d.caption, what);
        QCOMPARE(d.view, view);
        break;
    case LinkDecision::SetState: QCOMPARE(d.appId, what); break;
    case LinkDecision::Navigate:
    case LinkDecision::OpenOutside: QCOMPARE(d.url, what); break;
    default: break;
    }
}

void TestDesktopLogic::typedEntry()
{
    LinkContext c;
    c.interceptOn = true;
    // Exactly one name counts as an existing file, so the other captions below stay free to be
    // dispatched.
    c.fileExists = [](const QString &name) { return name == u"说明"; };
    // The bare caption typed in the bar is dispatched and the entry is taken.
    c.typedEntry = true;
    c.urlsText = QStringLiteral("用户管理");
    LinkDecision d = DecideLink(QStringLiteral("用户管理"), c);
    QCOMPARE(d.kind, LinkDecision::Dispatch);
    QCOMPARE(d.caption, QStringLiteral("用户管理"));
    QCOMPARE(d.view, QStringLiteral("1"));
    // The decision reports that the typed text was used up; for the web address below the flag
    // stays false.
    QVERIFY(d.typedConsumed);
    // A typed web address goes to the desktop, a typed file with a dot is shown.
    c.urlsText = QStringLiteral("www.example.com");
    d = DecideLink(c.urlsText, c);
    QCOMPARE(d.kind, LinkDecision::OpenOutside);
    QVERIFY(!d.typedConsumed);
    c.urlsText = QStringLiteral("web/a.htm");
    QCOMPARE(DecideLink(c.urlsText, c).kind, LinkDecision::Navigate);
    // A name that is a file beside the page is shown, not dispatched.
    c.urlsText = QStringLiteral("说明");
    QCOMPARE(DecideLink(c.urlsText, c).kind, LinkDecision::Navigate);
    // Typed text dispatches even while an outside page is shown; a link there does not.
    c.localPage = false;
    c.urlsText = QStringLiteral("在线用户");
    QCOMPARE(DecideLink(c.urlsText, c).kind, LinkDecision::Dispatch);
    // Text and page are unchanged from the check above, so the flag alone turns Dispatch into
    // Navigate.
    c.typedEntry = false;
    QCOMPARE(DecideLink(c.urlsText, c).kind, LinkDecision::Navigate);
}

// A setting is final: when its file is missing the result is empty, even though index.htm exists.
// The default names are tried just for an empty setting.
void TestDesktopLogic::homePage_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("expected");
    const QString f = QStringLiteral("/shop/");
    // Both default pages exist, so this row fixes their order: the program folder comes before
    // web.
    QTest::newRow("index.htm") << QStringList{f + "index.htm", f + "web/index.htm"} << ""
                               << f + "index.htm";
    QTest::newRow("web/index.html") << QStringList{f + "web/index.html"} << ""
                                    << f + "web/index.html";
    // The backslash of the stored setting becomes a slash before the lookup, and the setting beats
    // the index.htm that is also present.
    QTest::newRow("relative setting") << QStringList{f + "web/start.htm", f + "index.htm"}
                                      << "web\\start.htm" << f + "web/start.htm";
    QTest::newRow("full setting") << QStringList{"/pages/a.htm"} << "/pages/a.htm"
                                  << "/pages/a.htm";
    // A web address is returned as it stands; the empty file list shows that no lookup has to
    // succeed.
    QTest::newRow("web address") << QStringList{} << "http://shop.example/"
                                 << "http://shop.example/";
    // No maker's page behind it: the panel stays empty.
    QTest::newRow("no file") << QStringList{f + "index.htm"} << "missing.htm" << "";
    QTest::newRow("nothing at all") << QStringList{} << "" << "";
}

void TestDesktopLogic::homePage()
{
    QFETCH(QStringList, files);
    QFETCH(QString, setting);
    QFETCH(QString, expected);
    const QSet<QString> existing(files.begin(), files.end());
    QCOMPARE(ChooseHomePage(QStringLiteral("/shop/"), setting,
                            [&](const QString &name) { return existing.contains(name); }),
             expected);
}

// The extension is dropped first, then the name is limited to 25 bytes counted in GBK, where a
// Chinese character takes two and a Latin letter one.
void TestDesktopLogic::favoriteCaption()
{
    QCOMPARE(FavoriteCaption(QStringLiteral("示例.url")), QStringLiteral("示例"));
    // 25 bytes fit whole.
    QCOMPARE(FavoriteCaption(QStringLiteral("abcdefghijklmnopqrstuvwxy.url")),
             QStringLiteral("abcdefghijklmnopqrstuvwxy"));
    // "a" then Chinese: 1 + 12 * 2 = 25 bytes, the 13th character would cut one in half.
    const QString longName = QStringLiteral("a礼品店的收藏夹里一个很长的名字啊.url");
    const QString caption = FavoriteCaption(longName);
    QCOMPARE(caption, QStringLiteral("a礼品店的收藏夹里一个很长...") );
    // The limit applies to the kept name; the three dots come on top, so this caption takes 25 + 3
    // = 28 bytes.
    QVERIFY(Gbk::byteLength(caption.chopped(3)) <= 25);
    // A two-byte character that would end at byte 26 is left out whole.
    QCOMPARE(FavoriteCaption(QStringLiteral("礼品店的收藏夹里一个很长的名字.url")),
             QStringLiteral("礼品店的收藏夹里一个很长...") );
}

// A local address is shortened to what follows its last slash, while a web address is shown whole.
void TestDesktopLogic::statusText()
{
    QCOMPARE(BrowserStatusFor(QStringLiteral("file:///shop/web/采购进货-1")),
             QStringLiteral("采购进货-1"));
    QCOMPARE(BrowserStatusFor(QStringLiteral("http://shop.example/a.htm")),
             QStringLiteral("http://shop.example/a.htm"));
    // Nothing after the last separator: the text as it came.
    QCOMPARE(BrowserStatusFor(QStringLiteral("file:///shop/")), QStringLiteral("file:///shop/"));
}

void TestDesktopLogic::tools()
{
    // The calculator of the tool bar and of the Computer menu share index 6.
    QCOMPARE(ToolPrograms(6).first(), QStringList{QStringLiteral("gnome-calculator")});
    // Each inner list is one command, program first and arguments after it; index 6 offers three
    // alternatives.
    QCOMPARE(ToolPrograms(6).size(), 3);
    QCOMPARE(ToolPrograms(0).first(), (QStringList{QStringLiteral("xdg-open"), QDir::homePath()}));
    QCOMPARE(ToolPrograms(3).first(),
             (QStringList{QStringLiteral("gnome-control-center"), QStringLiteral("datetime")}));
    QCOMPARE(ToolPrograms(5).first(),
             (QStringList{QStringLiteral("libreoffice"), QStringLiteral("--writer")}));
    // Indexes without a program, including the negative one, give an empty list, so a caller must
    // test for that before calling first().
    for (int none : {7, 8, 10, 11, 12, 13, 14, 15, 17, -1})
        QVERIFY2(ToolPrograms(none).isEmpty(), qPrintable(QString::number(none)));
    // Nothing goes through a shell.
    for (int i = 0; i < 17; ++i)
        for (const QStringList &c : ToolPrograms(i))
            QVERIFY(!QStringList({"sh", "bash", "/bin/sh"}).contains(c.first()));
}

void TestDesktopLogic::paths()
{
    QCOMPARE(HelpDocumentPath(QStringLiteral("手册.pdf"), QStringLiteral("/shop/")),
             QStringLiteral("/shop/手册.pdf"));
    // A full name ignores the program folder.
    QCOMPARE(HelpDocumentPath(QStringLiteral("/docs/手册.pdf"), QStringLiteral("/shop/")),
             QStringLiteral("/docs/手册.pdf"));
    // A name with a folder of its own lies under the program folder too.
    QCOMPARE(HelpDocumentPath(QStringLiteral("help/手册.htm"), QStringLiteral("/shop/")),
             QStringLiteral("/shop/help/手册.htm"));
    // A program folder of its own (TIQ2000_HOME) without the manual finds the one installed
    // beside the program; the program folder's copy wins, and a missing one is named there.
    {
        QTemporaryDir home;
        QTemporaryDir installed;
        // QTemporaryDir::path() has no trailing slash, but the folders passed here are expected to
        // end with one.
        const QString homeFolder = home.path() + u'/';
        const QString installFolder = installed.path() + u'/';
        const QString name = QStringLiteral("手册.htm");
        // The three comparisons depend on the order in which the files appear: neither exists yet,
        // then the installed copy, then both. Creating the home copy earlier would hide the
        // fallback.
        QCOMPARE(HelpDocumentPath(name, homeFolder, installFolder), homeFolder + name);
        // The temporary QFile closes at the end of the statement and leaves an empty file, which
        // is enough for an existence check.
        QVERIFY(QFile(installFolder + name).open(QIODevice::WriteOnly));
        QCOMPARE(HelpDocumentPath(name, homeFolder, installFolder), installFolder + name);
        QVERIFY(QFile(homeFolder + name).open(QIODevice::WriteOnly));
        QCOMPARE(HelpDocumentPath(name, homeFolder, installFolder), homeFolder + name);
    }
    QCOMPARE(StoredProgramPath(QStringLiteral("/shop/pict/a.jpg"), QStringLiteral("/shop/")),
             QStringLiteral("pict/a.jpg"));
    // The folder prefix is compared without regard to case; a path outside the folder, as in the
    // next check, is kept in full.
    QCOMPARE(StoredProgramPath(QStringLiteral("/SHOP/a.jpg"), QStringLiteral("/shop/")),
             QStringLiteral("a.jpg"));
    QCOMPARE(StoredProgramPath(QStringLiteral("/home/a.jpg"), QStringLiteral("/shop/")),
             QStringLiteral("/home/a.jpg"));
}

void TestDesktopLogic::gbkPage()
{
    const QString text = QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" "
                                        "content=\"text/html; charset=gb2312\"></head>"
                                        "<body>采购进货</body></html>");
    // The page declares gb2312 and its bytes are GBK, so the Chinese text survives only if the
    // bytes are decoded accordingly.
    QVERIFY(WebBrowser::decodePage(Gbk::fromUnicode(text)).contains(QStringLiteral("采购进货")));
    QString utf8 = text;
    // Declaration and bytes have to change together; the UTF-8 page must then come back unchanged,
    // its meta tag included.
    utf8.replace(QStringLiteral("gb2312"), QStringLiteral("utf-8"));
    QCOMPARE(WebBrowser::decodePage(utf8.toUtf8()), utf8);
    // A GBK page that names no charset is still read.
    QVERIFY(WebBrowser::decodePage(Gbk::fromUnicode(QStringLiteral("<p>礼品</p>")))
                .contains(QStringLiteral("礼品")));
}

// The test class is declared in a source file, so its moc output has to be included after it for
// the meta-object code to be built.
QTEST_MAIN(TestDesktopLogic)
#include "tst_desktoplogic.moc"
