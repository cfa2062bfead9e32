// The web panel and the address bar: the home page, the link handler that turns links and typed
// captions into functions, the start-page settings, the favourites and the typed addresses.
#include "mainwin/main.h"

#include "core/AppCatalog.h"
#include "core/AppRecord.h"
#include "core/Globals.h"
#include "core/ProgramSettings.h"
#include "mainwin/DataSourceLogic.h"
#include "mainwin/DesktopLogic.h"
#include "mainwin/WebBrowser.h"
#include "platform/settings/AppPaths.h"
#include "platform/settings/ProfileFile.h"
#include "platform/settings/Registry.h"
#include "platform/ui/Launcher.h"
#include "platform/ui/Msg.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

namespace {

const QString AddressPrompt = QStringLiteral("输入模块名称或网页地址");
// The last segment is the value's name: this path goes whole to value() and setValue(), while
// TypedUrlsKey names a group that is opened with beginGroup().
const QString StartPageKey = QStringLiteral("Software/Microsoft/Internet Explorer/Main/Start Page");
const QString TypedUrlsKey = QStringLiteral("Software/Microsoft/Internet Explorer/TypedURLs");
const QString FavoritesKey =
    QStringLiteral("Software/Microsoft/Windows/CurrentVersion/Explorer/Shell Folders/Favorites");

} // namespace

// Builds the panel, the address bar and their menus. WebPanel, ToolButton5, OpenPopupMenu and the
// "IE" action must exist before the call, since they are used here without a check.
void TfrmMain::createWebPanel()
{
    auto *layout = new QVBoxLayout(WebPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    WebBrowser1 = new WebBrowser(WebPanel);
    layout->addWidget(WebBrowser1);
    connect(WebBrowser1, &QTextBrowser::anchorClicked, this,
            [this](const QUrl &url) { navigatePanel(url.toString()); });
    // Qt sends an empty URL when the pointer moves off a link, and WebBrowser1StatusTextChange
    // turns that into an empty status text. HintHandler runs after it so that it sees the new
    // text.
    connect(WebBrowser1, &QTextBrowser::highlighted, this, [this](const QUrl &url) {
        WebBrowser1StatusTextChange(url.toString());
        HintHandler();
    });
    // The browser says nothing when the mouse leaves it straight from a link: the link's
    // text must not stay in the status line (eventFilter).
    WebBrowser1->viewport()->installEventFilter(this);

    // The address band.
    ToolBar2 = new QToolBar(QStringLiteral("地址栏"), this);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    auto *label = new QLabel(QStringLiteral("地址(&D:)"), ToolBar2);
    label->setObjectName(QStringLiteral("PanelAddress"));
    ToolBar2->addWidget(label);
    URLs = new QComboBox(ToolBar2);
    URLs->setObjectName(QStringLiteral("URLs"));
    URLs->setEditable(true);
    // Without this, Enter would add each typed text to the list of preset captions.
    URLs->setInsertPolicy(QComboBox::NoInsert);
    URLs->setMinimumWidth(320);
    AddressEdit = new QLineEdit(URLs);
    AddressEdit->setObjectName(QStringLiteral("AddressEdit"));
    AddressEdit->setPlaceholderText(AddressPrompt);
    AddressEdit->setToolTip(QStringLiteral("可以直接输入模块名称或网页地址"));
    // The list takes this edit in place of its own, so AddressEdit->text() and URLs->currentText()
    // read the same text from here on.
    URLs->setLineEdit(AddressEdit);
    for (const char16_t *item : {u"重新登录", u"锁定应用", u"启动界面", u"系统设置", u"用户管理",
                                 u"更改口令", u"在线用户", u"操作日志", u"系统备份"})
        URLs->addItem(QString::fromUtf16(item));
    // Adding the first item to an empty list selects it. Going back to -1 with an empty edit lets
    // the prompt show, and NavigateWeb treats the empty bar as a request for the home page.
    URLs->setCurrentIndex(-1);
    AddressEdit->clear();
    // The label's "&D" needs a buddy: Alt+D then moves the focus to the list.
    label->setBuddy(URLs);
    ToolBar2->addWidget(URLs);
    // Enter in the bar reaches the line edit and the list (both say "activated" for a preset
    // caption): the entry is sent once, after the key has been handled.
    const auto send = [this](bool typed) {
        // When one key press raises both signals, the second finds the flag set and is dropped.
        // The flag is cleared before AddressFindClick runs, so an entry made during that call can
        // be queued again.
        if (m_entryQueued)
            return;
        m_entryQueued = true;
        QTimer::singleShot(0, this, [this, typed] {
            m_entryQueued = false;
            if (typed)
                AddressEditTag = -1;
            AddressFindClick();
        });
    };
    connect(AddressEdit, &QLineEdit::returnPressed, this, [send] { send(true); });
    connect(URLs, &QComboBox::activated, this, [send] { send(false); });
    auto button = [this](const QString &name, const QString &text, const QString &hint) {
        auto *b = new QToolButton(ToolBar2);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(hint);
        ToolBar2->addWidget(b);
        return b;
    };
    AddressFind = button(QStringLiteral("AddressFind"), QStringLiteral("转到"),
                         QStringLiteral("转到"));
    connect(AddressFind, &QToolButton::clicked, this, &TfrmMain::AddressFindClick);
    myComputer = button(QStringLiteral("myComputer"), QStringLiteral("工具"),
                        QStringLiteral("我的电脑"));
    ToolBar2->addSeparator();
    ToolButton4 = button(QStringLiteral("ToolButton4"), QStringLiteral("打开"),
                         QStringLiteral("打开网页文件"));
    ToolButton4->setPopupMode(QToolButton::MenuButtonPopup);
    connect(ToolButton4, &QToolButton::clicked, this, &TfrmMain::ToolButton4Click);
    Home = button(QStringLiteral("Home"), QStringLiteral("主页"), QStringLiteral("主页面"));
    connect(Home, &QToolButton::clicked, this, &TfrmMain::HomeClick);
    IEHome = button(QStringLiteral("IEHome"), QStringLiteral("Internet主页"),
                    QStringLiteral("Internet主页"));
    connect(IEHome, &QToolButton::clicked, this, &TfrmMain::IEHomeClick);
    ToolButton11 = button(QStringLiteral("ToolButton11"), QStringLiteral("刷新"),
                          QStringLiteral("刷新"));
    connect(ToolButton11, &QToolButton::clicked, this, &TfrmMain::NavigateWeb);
    search = button(QStringLiteral("search"), QStringLiteral("地址栏"),
                    QStringLiteral("地址栏"));
    search->setCheckable(true);
    connect(search, &QToolButton::clicked, this, &TfrmMain::searchClick);
    // A widget in a tool bar is shown and hidden through the action that wraps it. Hiding the
    // button itself would not hold, because the tool bar's layout manages its visibility, so the
    // action is looked up by its widget.
    for (QToolButton *hidden : {IEHome, ToolButton11, search})
        for (QAction *a : ToolBar2->actions())
            if (ToolBar2->widgetForAction(a) == hidden)
                a->setVisible(false);
    addToolBar(Qt::TopToolBarArea, ToolBar2);
    // The bar starts hidden; searchClick switches it on and off.
    ToolBar2->setVisible(false);

    // The start-page menu of the list and the open button.
    popupIESet = new QMenu(this);
    popupIESet->setObjectName(QStringLiteral("popupIESet"));
    auto item = [this](QMenu *menu, const QString &name, const QString &caption,
                       const QString &hint, void (TfrmMain::*handler)()) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(name);
        a->setStatusTip(hint);
        if (handler)
            connect(a, &QAction::triggered, this, handler);
        return a;
    };
    item(popupIESet, QStringLiteral("MenuItem6"), QStringLiteral("进入开始页"), QString(),
         &TfrmMain::HomeClick);
    item(popupIESet, QStringLiteral("N72"), QStringLiteral("打开Internet首页"), QString(),
         &TfrmMain::IEHomeClick);
    QMenu *menuItem7 = popupIESet->addMenu(QStringLiteral("设置为开始页"));
    menuItem7->menuAction()->setObjectName(QStringLiteral("MenuItem7"));
    item(menuItem7, QStringLiteral("N74"), QStringLiteral("设置为开始页"),
         QStringLiteral("设置显示页为系统开始页"), &TfrmMain::N74Click);
    item(menuItem7, QStringLiteral("N75"), QStringLiteral("默认开始页"),
         QStringLiteral("确省页为系统开始页"), &TfrmMain::N75Click);
    item(popupIESet, QStringLiteral("N73"), QStringLiteral("设置为Internet首页"),
         QStringLiteral("当前页设置为Internet首页"), &TfrmMain::N73Click);
    ToolButton4->setMenu(popupIESet);
    URLs->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(URLs, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { popupIESet->popup(URLs->mapToGlobal(pos)); });

    PopupMenuFavorites = new QMenu(this);
    PopupMenuFavorites->setObjectName(QStringLiteral("PopupMenuFavorites"));
    Favorites = PopupMenuFavorites->addMenu(QStringLiteral("收藏夹"));
    Favorites->setObjectName(QStringLiteral("Favorites"));
    connect(ToolButton5, &QToolButton::clicked, this,
            [this] { PopupMenuFavorites->popup(QCursor::pos()); });

    // The open button's page items.
    QAction *html = OpenPopupMenu->addAction(QStringLiteral("HTML..."));
    html->setObjectName(QStringLiteral("HTML1"));
    connect(html, &QAction::triggered, this, &TfrmMain::HTML1Click);
    QAction *xml = OpenPopupMenu->addAction(QStringLiteral("XML..."));
    xml->setObjectName(QStringLiteral("XML1"));
    connect(xml, &QAction::triggered, this, &TfrmMain::XML1Click);
    // The filter is in "label|patterns" form and is converted for Qt in ToolButton4Click.
    // HTML1Click and XML1Click replace it, and their choice stays in force for later clicks on the
    // open button.
    OpenDialogWebFilter = QStringLiteral("All (*.htm;*.html)|*.htm;*.html");

    QAction *web = makeAction(QStringLiteral("webControl"), QStringLiteral("Web控制页"));
    web->setVisible(false);
    connect(web, &QAction::triggered, this, &TfrmMain::webControlExecute);
    connect(action(QStringLiteral("IE")), &QAction::triggered, this, &TfrmMain::HomeClick);
    action(QStringLiteral("IE"))->setToolTip(QStringLiteral("浏览器"));
}

// True only while the panel is visible and no child window is open in the MDI area.
bool TfrmMain::webPageShown() const
{
    return WebPanel->isVisible() && MdiClient->subWindowList().isEmpty();
}

// Requests made while one is waiting are merged into it. The flag stays set through the retries of
// afterShown and is cleared just before the page loads, so a request raised by the loading itself
// queues a new one.
void TfrmMain::RequestHomePage()
{
    // The page loads once the activation that asked for it has returned.
    if (m_homeQueued)
        return;
    m_homeQueued = true;
    QTimer::singleShot(0, this, [this] {
        afterShown([this] {
            m_homeQueued = false;
            WMShowHomePage();
        });
    });
}

// Runs work at once unless a visible modal window has not been exposed yet. In that case it calls
// itself again every 20 ms with tries one higher: tries 0 to 24 wait, 25 runs the work regardless,
// which gives 25 x 20 = 500 ms.
void TfrmMain::afterShown(std::function<void()> work, int tries)
{
    // The start asks for the home page and then opens the login over it: laid out and painted
    // first, the page kept the login from painting. A window kept from showing holds the work
    // back half a second at most.
    const QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible() && modal->windowHandle()
        && !modal->windowHandle()->isExposed() && tries < 25) {
        // The timer is tied to this window, so pending work is dropped if the window is destroyed.
        // The lambda is mutable because work is moved on to the next try.
        QTimer::singleShot(20, this, [this, work = std::move(work), tries]() mutable {
            afterShown(std::move(work), tries + 1);
        });
        return;
    }
    work();
}

// Picks the start page from the program folder and the stored setting, then either clears the
// panel, shows a bare link or navigates. It runs through RequestHomePage, not directly from a
// click.
void TfrmMain::WMShowHomePage()
{
    // Reads and resets the flag in one step, so a click on the home button counts for one load
    // only; later automatic loads of an outside address show just the link again.
    const bool asked = std::exchange(m_homeAsked, false);
    const QString h = ChooseHomePage(
        AppPaths::programFolder(), iniRead(*ProgramIni2, Ini::HttpAddress, QString()),
        [](const QString &f) { return QFileInfo(f).isFile(); });
    CurrentWebAddress = h;
    HomePageAddress = h;
    if (h.isEmpty()) {
        // Nothing to show; links typed or shown later are handled all the same.
        LinkInterceptOn = true;
        WebBrowser1->clear();
        return;
    }
    if (IsOutsideAddress(h) && !asked) {
        // The panel shows no outside page; the shopkeeper follows the link to the browser.
        LinkInterceptOn = true;
        // The address is escaped because it lands both in an attribute and in the text; a quote or
        // an ampersand in it would otherwise break the markup.
        WebBrowser1->setHtml(QStringLiteral("<p><a href=\"%1\">%1</a></p>").arg(h.toHtmlEscaped()));
        return;
    }
    NavigateWeb();
}

// Goes to the text in the bar, or to HomePageAddress when the bar is empty. The bar therefore wins
// over the home page, and a caller that wants the home page must clear it first, as HomeClick
// does.
void TfrmMain::NavigateWeb()
{
    LinkInterceptOn = true;
    try {
        const QString typed = URLs->currentText();
        if (!typed.isEmpty()) {
            navigatePanel(typed);
            // The bar ends up showing CurrentWebAddress, not the text just used. AddressFindClick,
            // IEHomeClick, showLocalPage and FavoriteClick therefore set both to the same value
            // before calling.
            URLs->setEditText(CurrentWebAddress);
        } else {
            navigatePanel(HomePageAddress);
        }
    } catch (...) {
        // The panel shows what it can; navigation errors stay there.
    }
}

// Tries in turn a full URL, an absolute file path, a path relative to the page on show and last a
// file in the program folder.
QUrl TfrmMain::pageUrl(const QString &address) const
{
    const QUrl url(address);
    // A drive letter parses as a scheme of one character: "C:/pages/a.htm" has the scheme "c",
    // fails this test and is handled as a file path below.
    if (!url.scheme().isEmpty() && url.scheme().size() > 1)
        return url;
    const QString file = AppPaths::fromWindows(address);
    if (QFileInfo(file).isAbsolute())
        return QUrl::fromLocalFile(file);
    const QUrl current = WebBrowser1->source();
    // With pages/a.htm on show, the link "b.htm" becomes pages/b.htm.
    if (current.isValid() && !current.isEmpty())
        return current.resolved(QUrl(file));
    // Nothing is put between the two parts, so programFolder() has to end in a separator.
    return QUrl::fromLocalFile(AppPaths::programFolder() + file);
}

// The common path for clicked links, typed entries and the home page. WebBrowser1BeforeNavigate2
// gets a copy of the address that it may rewrite; when it returns true the link has been dealt
// with and the panel keeps its page.
void TfrmMain::navigatePanel(const QString &address)
{
    QString url = address;
    if (WebBrowser1BeforeNavigate2(url))
        return;
    if (url == u"about:blank") {
        WebBrowser1->clear();
        return;
    }
    WebBrowser1->setSource(pageUrl(url));
    // Called directly once the source is set, which turns link interception on again for the new
    // page.
    WebBrowser1DownloadComplete();
}

// Gathers the state of the window for DecideLink and carries out the decision. Returns true when
// nothing is left to load; on false, url holds the address that navigatePanel must load.
bool TfrmMain::WebBrowser1BeforeNavigate2(QString &url)
{
    LinkContext context;
    context.interceptOn = LinkInterceptOn;
    context.urlsText = URLs->currentText();
    // AddressFindClick sets the tag to -1 around its navigation, which marks the address as
    // entered in the bar and not clicked on a page.
    context.typedEntry = AddressEditTag == -1;
    const QUrl current = WebBrowser1->source();
    // A panel that has loaded no page yet counts as local.
    context.localPage = current.isEmpty() || current.isLocalFile();
    context.sharedApps = SharedAppList;
    context.loggedIn = LoggedIn;
    // Names in a link are checked against the folder of the local page on show, or the program
    // folder if there is none. The folder is captured by value, so the check does not depend on
    // the browser's later state.
    const QString folder = current.isLocalFile()
                               ? QFileInfo(current.toLocalFile()).absolutePath()
                               : AppPaths::programFolder();
    context.fileExists = [folder](const QString &name) {
        return QFileInfo::exists(QDir(folder).filePath(AppPaths::fromWindows(name)));
    };
    const LinkDecision d = DecideLink(url, context);
    // Once the entry has been used, the mark is removed so that a link followed afterwards is not
    // taken for a typed one.
    if (d.typedConsumed)
        AddressEditTag = 0;
    switch (d.kind) {
    case LinkDecision::SetState:
        setWebState(d.appId);
        return true;
    case LinkDecision::Dispatch:
        OpenAsGrid = true;
        RunFunction(d.caption, d.view);
        // A handled link never reaches WebBrowser1DownloadComplete, so interception is switched on
        // here.
        LinkInterceptOn = true;
        return true;
    case LinkDecision::Back:
        WebBrowser1->backward();
        return true;
    case LinkDecision::Nothing:
        return true;
    case LinkDecision::OpenOutside:
        // fromUserInput fills in a missing scheme, so an address given as a bare host name still
        // opens.
        Launcher::openUrl(QUrl::fromUserInput(d.url));
        return true;
    case LinkDecision::Navigate:
        url = d.url;
        return false;
    }
    return false;
}

// Makes the module named by appId the current one without opening it. A lookup that throws is
// treated like one that finds no row: the method returns before any state is changed.
void TfrmMain::setWebState(const QString &appId)
{
    // An unknown title leaves the state as it was; the page stays where it is.
    std::optional<QSqlRecord> row;
    try {
        row = FindModuleRow(appId);
    } catch (...) {
        return;
    }
    if (!row)
        return;
    AppRecord app = AppRecord::fromRow(*row);
    // The title is set to the name the link asked for, so the current record and CurAppTitle agree
    // whatever the row holds.
    app.title = appId;
    SetCurrentApp(app, AppPart::Identity | AppPart::Filter);
    CurAppTitle = appId;
}

void TfrmMain::WebBrowser1DownloadComplete() { LinkInterceptOn = true; }

void TfrmMain::WebBrowser1StatusTextChange(const QString &text)
{
    BrowserStatusText = text.isEmpty() ? QString() : BrowserStatusFor(text);
}

void TfrmMain::HomeClick()
{
    // The bar must be empty before the queued load runs, since NavigateWeb would otherwise go to
    // its text instead of the home page.
    URLs->setEditText(QString());
    AddressEdit->clear();
    // Lets WMShowHomePage load an outside address instead of showing only its link. The flag is
    // read when the load runs, so it also takes effect on a request that was already queued.
    m_homeAsked = true;
    RequestHomePage();
    WebPanel->show();
    WebPanel->lower();
}

// Takes the address from the user's registry. If the registry cannot be opened, the text already
// in the bar is used; if the stored value is empty, NavigateWeb falls back to HomePageAddress.
void TfrmMain::IEHomeClick()
{
    if (auto reg = Registry::currentUser())
        URLs->setEditText(reg->value(StartPageKey).toString());
    CurrentWebAddress = URLs->currentText();
    NavigateWeb();
    WebPanel->show();
}

void TfrmMain::ToolButton4Click()
{
    // FileChooser, when set, replaces the dialog and receives the filter in its original form.
    // Qt's dialog needs the converted filters joined by ";;". An empty result means that nothing
    // was chosen, and the page stays.
    const QString file = FileChooser ? FileChooser(QStringLiteral("选择网页文件"),
                                                   OpenDialogWebFilter)
                                     : QFileDialog::getOpenFileName(
                                           this, QStringLiteral("选择网页文件"), QString(),
                                           QtNameFilters(OpenDialogWebFilter).join(
                                               QStringLiteral(";;")));
    if (!file.isEmpty())
        showLocalPage(file);
}

void TfrmMain::showLocalPage(const QString &file)
{
    URLs->setEditText(file);
    CurrentWebAddress = file;
    NavigateWeb();
    WebPanel->show();
}

void TfrmMain::HTML1Click()
{
    OpenDialogWebFilter = QStringLiteral("HTML文件(*.htm;*.html)|*.htm;*.html");
    ToolButton4Click();
}

void TfrmMain::XML1Click()
{
    OpenDialogWebFilter = QStringLiteral("XML文件(*.XML)|*.XML");
    ToolButton4Click();
}

// Sends the bar's text, be it a caption or an address, through NavigateWeb. Blank text only puts
// the cursor in the bar.
void TfrmMain::AddressFindClick()
{
    if (URLs->currentText().trimmed().isEmpty()) {
        AddressEdit->setFocus();
        return;
    }
    CurrentWebAddress = URLs->currentText();
    // The mark must be set before NavigateWeb and is cleared after it even if no decision consumed
    // it. NavigateWeb swallows exceptions, so the clearing line is reached when navigation fails
    // too.
    AddressEditTag = -1;
    NavigateWeb();
    // A caption ran its function; a page is shown.
    AddressEditTag = 0;
    // If the caption opened a child window, the panel is not brought up over it.
    if (MdiClient->subWindowList().isEmpty())
        WebPanel->show();
}

void TfrmMain::searchClick()
{
    // The new state comes from the bar itself, not from the button, so the two agree again even if
    // the bar was shown or hidden in another way.
    const bool on = !ToolBar2->isVisible();
    search->setChecked(on);
    ToolBar2->setVisible(on);
}

// Stores the bar's text as the user's Internet start page, the same value IEHomeClick reads. Any
// answer but Yes leaves it unchanged.
void TfrmMain::N73Click()
{
    const QString address = URLs->currentText();
    if (Msg::show(QStringLiteral("确认将") + address + QStringLiteral("保存为Internet的主页吗?"),
                  QStringLiteral("确认信息"), Msg::Icon::Question, Msg::Yes | Msg::No)
        != Msg::Yes)
        return;
    if (auto reg = Registry::currentUser())
        reg->setValue(StartPageKey, address);
}

void TfrmMain::N74Click()
{
    const QString address = AddressEdit->text();
    if (Msg::show(QStringLiteral("确认将") + address + QStringLiteral("保存为程序的开始页吗?"),
                  QStringLiteral("确认信息"), Msg::Icon::Question, Msg::Yes | Msg::No)
        != Msg::Yes)
        return;
    // The path goes through StoredProgramPath with the program folder before it is saved.
    // WMShowHomePage reads this setting on its next run; the page on show does not change.
    iniWrite(*ProgramIni2, Ini::HttpAddress,
             StoredProgramPath(AppPaths::fromWindows(address), AppPaths::programFolder()));
}

// An empty setting reads the same as a missing one in WMShowHomePage, so the choice is left to
// ChooseHomePage.
void TfrmMain::N75Click() { iniWrite(*ProgramIni2, Ini::HttpAddress, QString()); }

void TfrmMain::webControlExecute()
{
    WriteResourcePage(AppPaths::programFolder() + QStringLiteral("webindex.htm"));
}

// Returns an empty string when the registry cannot be opened, which BuildFavoritesMenu accepts as
// nothing to do.
QString TfrmMain::GetFavoritesFolder()
{
    auto reg = Registry::currentUser();
    return reg ? reg->value(FavoritesKey).toString() : QString();
}

// Mirrors a folder tree as menus: subfolders first, each filled by a recursive call, then the
// files, both sorted by name. Entries are appended, so a second call on the same menu would list
// them twice.
void TfrmMain::BuildFavoritesMenu(const QString &folder, QMenu *parentItem)
{
    if (folder.isEmpty() || !parentItem)
        return;
    const QDir dir(folder);
    // Without NoDotAndDotDot the folder would list itself and its parent, and the recursion would
    // not end.
    for (const QFileInfo &sub : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        QMenu *menu = parentItem->addMenu(ImageList1.value(0), sub.fileName());
        BuildFavoritesMenu(sub.absoluteFilePath(), menu);
    }
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files, QDir::Name)) {
        QAction *a = parentItem->addAction(ImageList1.value(8), FavoriteCaption(file.fileName()));
        // Shortcut files keep their target in the URL entry of the InternetShortcut section. A
        // file without it gets an empty address, and choosing it leads NavigateWeb to the home
        // page.
        const QString url = ProfileFile(file.absoluteFilePath())
                                .readString(QStringLiteral("InternetShortcut"),
                                            QStringLiteral("URL"), QString());
        a->setToolTip(url);
        a->setStatusTip(url);
        a->setData(url);
        connect(a, &QAction::triggered, this, [this, a] { FavoriteClick(a); });
    }
}

void TfrmMain::FavoriteClick(QAction *item)
{
    CurrentWebAddress = item->data().toString();
    URLs->setEditText(CurrentWebAddress);
    NavigateWeb();
}

// Appends the user's typed addresses after the preset captions. Each call adds them again, so it
// is meant to run once per list.
void TfrmMain::LoadTypedURLs()
{
    auto reg = Registry::currentUser();
    if (!reg)
        return;
    reg->beginGroup(TypedUrlsKey);
    QStringList names = reg->childKeys();
    // The names sort as text, not by number: "url10" comes before "url2".
    names.sort();
    for (const QString &n : names)
        URLs->addItem(reg->value(n).toString());
    // Closes the group opened above; otherwise later keys read through the same object would be
    // looked up inside it.
    reg->endGroup();
}
