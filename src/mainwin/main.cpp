// Creation of the main window: its controls, actions, fixed menus and status bar, the layout
// on resizing, hints and the application's exception handler.
#include "mainwin/main.h"

#include "core/AppServices.h"
#include "core/DataModule.h"
#include "core/Globals.h"
#include "core/GridWindowApi.h"
#include "core/MainStatus.h"
#include "core/ProgramMain.h"
#include "core/ProgramSettings.h"
#include "core/ShopSchema.h"
#include "mainwin/MainLogic.h"
#include "mainwin/MusicPlayer.h"
#include "platform/db/DataSet.h"
#include "platform/settings/AppPaths.h"
#include "platform/ui/Msg.h"
#include "platform/ui/OutlookBar.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/TiqApplication.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHash>
#include <QHBoxLayout>
#include <QIconEngine>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <stdexcept>

#ifndef TIQ_PROGRAM_VERSION
#define TIQ_PROGRAM_VERSION "1.0.0.0"
#endif

TfrmMain *frmMain = nullptr;
QString ProgramVersion;

namespace {

constexpr int PanelWidths[7] = {20, 360, 120, 120, 248, 65, 50};

// A picture drawn the first time something shows it. The lists hold well over a hundred
// pictures and a start shows a dozen of them; drawing every letter up front was a fifth of
// the main window's construction. Copies of the icon share the one drawing.
class DrawnIconEngine : public QIconEngine
{
public:
    explicit DrawnIconEngine(std::function<QPixmap()> draw)
        : m_state(std::make_shared<State>())
    {
        m_state->draw = std::move(draw);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        painter->drawPixmap(rect, pixmap(rect.size() * dpr, mode, state));
    }
    // As an icon made from the drawn picture answers: scaled down to fit, never up, and
    // greyed by the style for the other modes.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        const QSize fit = actualSize(size, mode, state);
        const quint64 key = (quint64(fit.width()) << 32) | (quint64(fit.height()) << 8)
                            | quint64(mode);
        const auto known = m_state->scaled.constFind(key);
        if (known != m_state->scaled.constEnd())
            return *known;
        if (m_state->picture.isNull()) {
            m_state->picture = m_state->draw();
            m_state->draw = nullptr;
        }
        QPixmap pm = m_state->picture;
        if (pm.size() != fit && !fit.isEmpty())
            pm = pm.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (mode != QIcon::Normal) {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            const QPixmap generated = QApplication::style()->generatedIconPixmap(mode, pm, &option);
            if (!generated.isNull())
                pm = generated;
        }
        m_state->scaled.insert(key, pm);
        return pm;
    }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        QSize s(Size, Size);
        if (s.width() > size.width() || s.height() > size.height())
            s.scale(size, Qt::KeepAspectRatio);
        return s;
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(Size, Size)}; }
    bool isNull() override { return false; }
    QIconEngine *clone() const override { return new DrawnIconEngine(m_state); }

    static constexpr int Size = 32;

private:
    struct State {
        std::function<QPixmap()> draw;
        QPixmap picture;
        QHash<quint64, QPixmap> scaled;
    };
    explicit DrawnIconEngine(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }

    std::shared_ptr<State> m_state;
};

QIcon drawnIcon(std::function<QPixmap()> draw)
{
    return QIcon(new DrawnIconEngine(std::move(draw)));
}

QPixmap glyphPixmap(const QString &glyph, const QColor &color, int size = 32)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    p.setBrush(color);
    p.setPen(color.darker(140));
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 6, 6);
    QFont f = p.font();
    f.setPixelSize(18);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, glyph);
    p.end();
    return pm;
}

QIcon glyphIcon(const QString &glyph, const QColor &color)
{
    return drawnIcon([glyph, color] { return glyphPixmap(glyph, color); });
}

QList<QIcon> iconsOf(const char16_t *const glyphs[], int count)
{
    static const QColor colors[] = {QColor(0x2e, 0x5e, 0xcc), QColor(0x3a, 0x9a, 0x4a),
                                    QColor(0xc0, 0x6a, 0x1a), QColor(0x8a, 0x3a, 0xb0),
                                    QColor(0x1a, 0x8a, 0x9a), QColor(0xb0, 0x30, 0x40)};
    QList<QIcon> out;
    for (int i = 0; i < count; ++i)
        out << glyphIcon(QString::fromUtf16(glyphs[i]), colors[i % 6]);
    return out;
}

// A group of the navigation bar: a folder, told apart by its colour. A letter on it would be
// some other group's, since any group may take any picture of the list.
QPixmap folderPixmap(const QColor &color)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color.darker(150), 1.5));
    p.setBrush(color.darker(115));
    p.drawRoundedRect(QRectF(2.5, 5.5, 12, 6), 2, 2);   // the tab
    p.setBrush(color);
    p.drawRoundedRect(QRectF(2.5, 9.5, 27, 19), 3, 3);
    p.setPen(QPen(color.lighter(130), 1.5));
    p.drawLine(QPointF(5, 13), QPointF(27, 13));
    p.end();
    return pm;
}

QIcon folderIcon(const QColor &color)
{
    return drawnIcon([color] { return folderPixmap(color); });
}

QList<QIcon> folderIcons(int count)
{
    static const QColor colors[] = {
        QColor(0x2e, 0x5e, 0xcc), QColor(0x3a, 0x9a, 0x4a), QColor(0xc0, 0x6a, 0x1a),
        QColor(0x8a, 0x3a, 0xb0), QColor(0x1a, 0x8a, 0x9a), QColor(0xb0, 0x30, 0x40),
        QColor(0x5a, 0x6a, 0x7a), QColor(0x9a, 0x8a, 0x1a), QColor(0x1a, 0x4a, 0x6a),
        QColor(0x6a, 0x4a, 0x2a), QColor(0xc0, 0x40, 0x90), QColor(0x2a, 0x7a, 0x2a)};
    QList<QIcon> out;
    for (int i = 0; i < count; ++i)
        out << folderIcon(colors[i % int(std::size(colors))]);
    return out;
}

// The shop functions' pictures (from ShopFunctionIconBase on): one character each, the
// functions of one group in one colour, so that 采购进货 and 库存盘点 look apart at a glance.
QList<QIcon> shopFunctionIcons()
{
    static const QColor colors[] = {QColor(0x2e, 0x5e, 0xcc), QColor(0x3a, 0x9a, 0x4a),
                                    QColor(0xc0, 0x6a, 0x1a), QColor(0x8a, 0x3a, 0xb0),
                                    QColor(0x1a, 0x8a, 0x9a), QColor(0xb0, 0x30, 0x40),
                                    QColor(0x5a, 0x6a, 0x7a)};
    QList<QIcon> out;
    int group = 0;
    for (const ShopFunctionGroup &g : ShopFunctionGroups()) {
        for (int i = 0; i < g.functions.size(); ++i)
            out << glyphIcon(g.glyphs.mid(i, 1), colors[group % int(std::size(colors))]);
        ++group;
    }
    return out;
}

QString longHint(const QString &hint)
{
    const qsizetype bar = hint.indexOf(u'|');
    return bar < 0 ? hint : hint.mid(bar + 1);
}

} // namespace

QList<QIcon> MainImageList(int list)
{
    // Menu images: 0 directory, 1 data window, 2 function, 3 table, 5 statistics, 6 list,
    // 7 code table, 8 web page, 9 missing program.
    static const char16_t *const menu[] = {u"夹", u"窗", u"功", u"表", u"视", u"统", u"列",
                                           u"码", u"网", u"缺"};
    // Bar buttons; the system group uses 0, 6, 8, 9, 14, 17, 18, 19, 21, 22, 25, 27, 29-33.
    static const char16_t *const bar[] = {
        u"信", u"表", u"窗", u"程", u"网", u"文", u"典", u"图", u"发", u"史", u"查", u"统",
        u"打", u"印", u"乐", u"库", u"件", u"志", u"醒", u"登", u"夹", u"备", u"线", u"设",
        u"帮", u"音", u"新", u"退", u"工", u"锁", u"户", u"令", u"出", u"入", u"货", u"售",
        u"存", u"账", u"会", u"价"};
    static_assert(std::size(bar) == ShopFunctionIconBase, "the shop's pictures follow the bar's");
    constexpr int HeaderImageCount = 12;
    // The recent-files tree: 0 root, then by kind 1 library, 2 Access, 3 dBase, 4 Paradox,
    // 5 Excel.
    static const char16_t *const recent[] = {u"全", u"库", u"A", u"D", u"P", u"X"};
    switch (list) {
    case 1: return iconsOf(menu, int(std::size(menu)));
    case 7: return iconsOf(recent, int(std::size(recent)));
    case 2: return iconsOf(bar, int(std::size(bar))) + shopFunctionIcons();
    case 4: return folderIcons(HeaderImageCount);
    default: return {};
    }
}

void ApplicationExceptionHandler(const QString &message)
{
    Msg::show(ExceptionText(message), QStringLiteral("错误提示"), Msg::Icon::Error, Msg::Ok);
}

TfrmMain::TfrmMain(QWidget *parent, Build build)
    : QMainWindow(parent)
    , m_build(build)
{
    frmMain = this;
    setObjectName(QStringLiteral("frmMain"));
    // Every window the program opens, over this one, opens wholly on screen.
    qApp->installEventFilter(new WindowPlacer(this));
    FormCreate();
}

TfrmMain::~TfrmMain()
{
    // A grid window inside the client area goes with this window's children, after this
    // window's own parts.
    disconnect(m_gridWatch);
    if (frmMain == this)
        frmMain = nullptr;
}

QAction *TfrmMain::makeAction(const QString &name, const QString &caption, QObject *owner)
{
    auto *a = new QAction(caption, owner ? owner : this);
    a->setObjectName(name);
    a->setStatusTip(CaptionWithoutHotKey(caption));
    m_actions.insert(name, a);
    return a;
}

void TfrmMain::setEnabled(const QString &name, bool on)
{
    if (QAction *a = m_actions.value(name))
        a->setEnabled(on);
}

void TfrmMain::createActions()
{
    struct Def {
        const char *name;
        const char16_t *caption;
    };
    static const Def defs[] = {
        // record and grid commands (their handlers act on the grid window)
        {"preview", u"打印预览(&V)..."}, {"DataSetFirst1", u"第一条记录"},
        {"DataSetPrior1", u"上一条记录"}, {"DataSetNext1", u"下一条记录"},
        {"DataSetLast1", u"最后一条记录"}, {"EditRecord", u"编辑记录"}, {"Find", u"查找"},
        {"OpenLnk", u"打开链接"}, {"Group", u"分组显示"}, {"GridView", u"表格视图"},
        {"TJ", u"统计"}, {"Query", u"查询"}, {"FilterandFind", u"筛选与查找"},
        {"InsertDate", u"插入日期(&E)"}, {"InsertTime", u"插入时间(&T)"},
        {"InsertFile", u"插入文件(&U)..."}, {"InsertSymbol", u"插入符号..."},
        {"Check", u"数据查重"}, {"AppendData", u"数据追加(&A)"},
        {"InsertData", u"数据插入(&I)"}, {"EditMode", u"编辑"},
        {"DatasetRefresh", u"刷新(&R)"}, {"InsertRecord", u"插入记录(&I)"},
        // session and administration
        {"lock", u"锁定应用(&L)..."}, {"ReLogin", u"重新登录"},
        {"RePassword", u"更改密码(&C)..."}, {"SystemSet", u"系统设置(&S)..."},
        {"LibName", u"当前库文件名称"}, {"Publish", u"信息发布(&P)..."},
        {"History", u"历史信息(&H)..."}, {"InfoView", u"信息查看(&V)..."},
        {"UserManage", u"用户管理(&U)..."}, {"Dictonary", u"数据字典(&D)..."},
        {"Templet", u"模板定义(&M)..."}, {"NewForm", u"数据窗口(&F)..."},
        {"NewGrid", u"表格应用(&G)..."}, {"NewExtApp", u"外部应用(&E)..."},
        {"UpdateSystemDB", u"自动升级(&A)"}, {"log", u"操作日志(&G)..."},
        {"Online", u"在线用户(&N)..."},
        {"DBImport", u"数据导入"}, {"usys_DataTable", u"数据表"},
        {"Backupdb", u"数据备份(&C)"}, {"RenameNode", u"重命名"}, {"deleteNode", u"删除"},
        {"Relation", u"主子表"},
        // edit mode
        {"mnuMutlRecordAppend", u"多行复制添加(&T)"}, {"DeleteLine", u"删除选择行(&M)"},
        {"EmptyRecord", u"清空记录(&Z)"}, {"AppendCopy", u"添加复制(&O)"},
        {"InsertCopy", u"插入复制(&D)"}, {"AddRecord", u"增加记录(&A)"},
        {"DelRecord", u"删除记录(&V)..."}, {"Cancel", u"取消"}, {"CarryOn", u"携带"},
        {"replace", u"替换"},
        // files, panes and desktop
        {"CloseApp", u"退出"}, {"ResourceList", u"窗体列表"}, {"UserMenu", u"菜单管理"},
        {"CreateLib", u"新建资源库"}, {"ADOConnectDB", u"连接数据库..."},
        {"OpenADOConnectDB", u"打开或建立网络应用..."}, {"OpenDB", u"打开"},
        {"CloseProject", u"关闭"}, {"StatList", u"统计列表"}, {"SelectItem", u"可选值"},
        {"SetBgPicture", u"设置背景图片(&S)"}, {"RemovePict", u"移去背景图片(&M)"},
        {"BGColor", u"背景颜色(&C)..."}, {"UseBgPicture", u"使用Windows背景图片(&U)"},
        {"Music", u"选择背景音乐"}, {"setMusic", u"设置音乐"},
        {"OpenBGMusic", u"播放背景音乐"}, {"CloseMusic", u"关闭背景音乐"},
        {"CloseWav", u"关闭音乐"}, {"ToolbarLeft", u"左边"}, {"ToolbarRight", u"右边"},
        {"ToolbarUP", u"上边"}, {"ToolbarDown", u"下边"}, {"HideTools", u"隐藏工具栏"},
        {"Toolbar", u"显示工具栏"}, {"Status", u"状态栏"}, {"Action118", u"隐藏主窗口(&H)"},
        {"DisplayWindow", u"显示主窗口(&D)"}, {"IE", u"浏览器"},
    };
    for (const Def &d : defs)
        makeAction(QString::fromLatin1(d.name), QString::fromUtf16(d.caption));
    action(QStringLiteral("EditMode"))->setCheckable(true);
    action(QStringLiteral("usys_DataTable"))->setCheckable(true);
    action(QStringLiteral("Status"))->setCheckable(true);
    action(QStringLiteral("Status"))->setChecked(true);
    action(QStringLiteral("Toolbar"))->setVisible(false);
    action(QStringLiteral("Relation"))->setVisible(false);
    action(QStringLiteral("StatList"))->setVisible(false);
    action(QStringLiteral("SelectItem"))->setVisible(false);
    action(QStringLiteral("OpenBGMusic"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    action(QStringLiteral("CloseMusic"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+M")));

    connect(action(QStringLiteral("CloseApp")), &QAction::triggered, this,
            &TfrmMain::CloseAppExecute);
    connect(action(QStringLiteral("InfoView")), &QAction::triggered, this,
            &TfrmMain::InfoViewExecute);
    connect(action(QStringLiteral("History")), &QAction::triggered, this,
            &TfrmMain::HistoryExecute);
    connect(action(QStringLiteral("Publish")), &QAction::triggered, this,
            &TfrmMain::PublishExecute);
    connect(action(QStringLiteral("Online")), &QAction::triggered, this,
            &TfrmMain::OnlineExecute);
    connect(action(QStringLiteral("log")), &QAction::triggered, this, &TfrmMain::logExecute);
    // The definition tools; their enabling already keeps them to the administrator.
    connect(action(QStringLiteral("Templet")), &QAction::triggered, this,
            [] { ShowTemplateDefinition(); });
    connect(action(QStringLiteral("ReLogin")), &QAction::triggered, this,
            &TfrmMain::ReLoginExecute);
    connect(action(QStringLiteral("lock")), &QAction::triggered, this, &TfrmMain::lockExecute);
    connect(action(QStringLiteral("ResourceList")), &QAction::triggered, this,
            &TfrmMain::ResourceListExecute);
    connect(action(QStringLiteral("UserMenu")), &QAction::triggered, this,
            &TfrmMain::UserMenuExecute);
    connect(action(QStringLiteral("EditMode")), &QAction::toggled, this,
            &TfrmMain::UpdateEditActions);
    connect(action(QStringLiteral("Status")), &QAction::toggled, this,
            [this](bool on) { statusBar()->setVisible(on); });
}

void TfrmMain::createMenus()
{
    // The fixed file menu, copied into every application menu.
    MainMenu2 = new QMenu(QStringLiteral("文件(&F)"), this);
    MainMenu2->setObjectName(QStringLiteral("MainMenu2"));
    auto addItem = [](QMenu *menu, const QString &name, QAction *a) {
        a->setObjectName(name);
        menu->addAction(a);
        return a;
    };
    auto *file = MainMenu2->addMenu(QStringLiteral("文件(&F)"));
    file->setObjectName(QStringLiteral("File"));
    file->menuAction()->setObjectName(QStringLiteral("File"));
    // Opening a library file is the open button's (and "选择数据库"): the one "打开" here
    // opens the application chosen in the tree.
    for (const char *name : {"CreateLib", "CloseProject", "ADOConnectDB", "OpenADOConnectDB",
                             "Backupdb"})
        file->addAction(action(QString::fromLatin1(name)));
    file->addSeparator();
    auto *view = file->addMenu(QStringLiteral("显示风格"));
    view->setObjectName(QStringLiteral("ViewStyle"));
    view->menuAction()->setObjectName(QStringLiteral("ViewStyle"));
    const struct {
        const char16_t *caption;
        int tag;
    } copiedStyles[] = {{u"Outlook风格", 3}, {u"2000风格", 9}, {u"XP风格", 10}};
    for (const auto &s : copiedStyles) {
        auto *a = view->addAction(QString::fromUtf16(s.caption));
        a->setData(s.tag);
        a->setCheckable(true);
        StyleItems << a;
        connect(a, &QAction::triggered, this, [this, a] { Outlook1Click(a->data().toInt()); });
    }
    mnuTree = addItem(file, QStringLiteral("mnuTree"), new QAction(QStringLiteral("树型窗口"),
                                                                     this));
    connect(mnuTree, &QAction::triggered, this, &TfrmMain::btnTreeClick);
    auto *bg = file->addMenu(QStringLiteral("背景(&B)"));
    bg->menuAction()->setVisible(false);
    for (const char *name : {"SetBgPicture", "RemovePict", "BGColor", "UseBgPicture"})
        bg->addAction(action(QString::fromLatin1(name)));
    bg->addAction(action(QStringLiteral("Music")));
    bg->addAction(action(QStringLiteral("OpenBGMusic")));
    bg->addAction(action(QStringLiteral("CloseMusic")));
    file->addSeparator();
    // Every user's own commands: this menu is in every application menu, a clerk's too.
    file->addAction(action(QStringLiteral("InfoView")));
    file->addAction(action(QStringLiteral("History")));
    file->addAction(action(QStringLiteral("RePassword")));
    file->addSeparator();
    file->addAction(action(QStringLiteral("ReLogin")));
    file->addAction(action(QStringLiteral("lock")));
    file->addAction(action(QStringLiteral("CloseApp")));

    MainMenu3 = new QMenu(QStringLiteral("帮助"), this);
    MainMenu3->setObjectName(QStringLiteral("MainMenu3"));
    auto *help = MainMenu3->addMenu(QStringLiteral("帮助(&H)"));
    help->setObjectName(QStringLiteral("Help"));
    help->menuAction()->setObjectName(QStringLiteral("Help"));
    help->addAction(action(QStringLiteral("IE")));
    help->addAction(action(QStringLiteral("LibName")));

    // The system's full action menu.
    ActionMainMenuBarHost = new QToolBar(QStringLiteral("系统菜单"), this);
    ActionMainMenuBarHost->setObjectName(QStringLiteral("ActionMainMenuBarHost"));
    ActionMainMenuBarHost->setMovable(false);
    ActionMainMenuBar1 = new QMenuBar(ActionMainMenuBarHost);
    ActionMainMenuBar1->setObjectName(QStringLiteral("ActionMainMenuBar1"));
    ActionMainMenuBar1->setNativeMenuBar(false);
    ActionMainMenuBarHost->addWidget(ActionMainMenuBar1);
    addToolBar(Qt::TopToolBarArea, ActionMainMenuBarHost);
    auto *mFile = ActionMainMenuBar1->addMenu(QStringLiteral("文件(&F)"));
    for (const char *name : {"CreateLib", "OpenDB", "CloseProject", "ADOConnectDB",
                             "OpenADOConnectDB", "Backupdb", "preview"})
        mFile->addAction(action(QString::fromLatin1(name)));
    mFile->addSeparator();
    mFile->addAction(action(QStringLiteral("CloseApp")));
    // Edit, view and system are hidden menus of this bar: their actions are reached through
    // the grid tool bar, pop-up menus and short-cuts.
    auto *mEdit = ActionMainMenuBar1->addMenu(QStringLiteral("编辑(&E)"));
    for (const QString &n : ActionsOf(ActionGroup::Edit))
        mEdit->addAction(action(n));
    mEdit->menuAction()->setVisible(false);
    auto *mView = ActionMainMenuBar1->addMenu(QStringLiteral("查看(&V)"));
    for (const QString &n : ActionsOf(ActionGroup::Record))
        mView->addAction(action(n));
    mView->menuAction()->setVisible(false);
    auto *mSys = ActionMainMenuBar1->addMenu(QStringLiteral("系统(&S)"));
    for (const QString &n : ActionsOf(ActionGroup::Workspace))
        mSys->addAction(action(n));
    for (const QString &n : ActionsOf(ActionGroup::Admin))
        mSys->addAction(action(n));
    // The administrator's menu: shown by UpdateAdminActions to a level-0 user only.
    mSys->menuAction()->setObjectName(QStringLiteral("SystemMenu"));
    mSys->menuAction()->setVisible(false);
    auto *mTools = ActionMainMenuBar1->addMenu(QStringLiteral("工具(&T)"));
    mTools->addAction(action(QStringLiteral("ResourceList")));
    mTools->addAction(action(QStringLiteral("UserMenu")));
    mTools->addAction(action(QStringLiteral("SystemSet")));
    auto *mHelp = ActionMainMenuBar1->addMenu(QStringLiteral("帮助(&H)"));
    mHelp->addAction(action(QStringLiteral("IE")));
    mHelp->addAction(action(QStringLiteral("LibName")));

    // Tool bars.
    ActionToolBar1 = new QToolBar(QStringLiteral("工具栏"), this);
    ActionToolBar1->setObjectName(QStringLiteral("ActionToolBar1"));
    ActionToolBar1->setToolTip(QStringLiteral("工具栏"));
    ActionToolBar1->addAction(action(QStringLiteral("IE")));
    addToolBar(Qt::TopToolBarArea, ActionToolBar1);
    ActionToolBar2 = new QToolBar(QStringLiteral("表格操作工具栏"), this);
    ActionToolBar2->setObjectName(QStringLiteral("ActionToolBar2"));
    ActionToolBar2->setToolTip(QStringLiteral("表格操作工具栏"));
    for (const char *name : {"DataSetFirst1", "DataSetPrior1", "DataSetNext1", "DataSetLast1",
                             "EditMode", "AddRecord", "DelRecord", "DatasetRefresh",
                             "FilterandFind", "preview"})
        ActionToolBar2->addAction(action(QString::fromLatin1(name)));
    addToolBar(Qt::TopToolBarArea, ActionToolBar2);
    ActionToolBar2->setVisible(false);

    addToolBarBreak();
    CoolBar2 = new QToolBar(QStringLiteral("按钮栏"), this);
    CoolBar2->setObjectName(QStringLiteral("CoolBar2"));
    CoolBar2->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto tool = [this](const QString &name, QAction *a) {
        auto *b = new QToolButton(CoolBar2);
        b->setObjectName(name);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_toolActions.insert(b, CoolBar2->addWidget(b));
        return b;
    };
    btnOpen = tool(QStringLiteral("btnOpen"), action(QStringLiteral("OpenDB")));
    ToolButtonNew = tool(QStringLiteral("ToolButtonNew"), action(QStringLiteral("CreateLib")));
    btnWindowList = tool(QStringLiteral("btnWindowList"), action(QStringLiteral("ResourceList")));
    btnMenu = tool(QStringLiteral("btnMenu"), action(QStringLiteral("UserMenu")));
    btnDict = tool(QStringLiteral("btnDict"), action(QStringLiteral("Dictonary")));
    ToolButton5 = new QToolButton(CoolBar2);
    ToolButton5->setObjectName(QStringLiteral("ToolButton5"));
    ToolButton5->setText(QStringLiteral("收藏夹"));
    m_toolActions.insert(ToolButton5, CoolBar2->addWidget(ToolButton5));
    setToolVisible(ToolButton5, false);
    addToolBar(Qt::TopToolBarArea, CoolBar2);

    // Pop-up menus.
    PopupMenuSys = new QMenu(this);
    PopupMenuSys->setObjectName(QStringLiteral("PopupMenuSys"));
    mnuSys = PopupMenuSys->addAction(QStringLiteral("系统菜单"));
    mnuSys->setObjectName(QStringLiteral("mnuSys"));
    mnuSys->setCheckable(true);
    mnuTool = PopupMenuSys->addAction(QStringLiteral("工具栏"));
    mnuTool->setObjectName(QStringLiteral("mnuTool"));
    mnuTool->setCheckable(true);
    connect(mnuSys, &QAction::triggered, this, [this](bool on) {
        ActionMainMenuBarHost->setVisible(on);
        iniWriteBool(*ProgramIni2, Ini::Menu, on);
    });
    connect(mnuTool, &QAction::triggered, this, [this](bool on) {
        CoolBar2->setVisible(on);
        iniWriteBool(*ProgramIni2, Ini::Tools, on);
    });

    barStyle = new QMenu(this);
    barStyle->setObjectName(QStringLiteral("barStyle"));
    const struct {
        const char16_t *caption;
        int tag;
    } styles[] = {{u"缺省风格", 1}, {u"Outlook风格", 2}, {u"2000风格", 9}, {u"XP风格", 10},
                  {u"树型窗口", 0}};
    for (const auto &s : styles) {
        auto *a = barStyle->addAction(QString::fromUtf16(s.caption));
        a->setData(s.tag);
        a->setCheckable(true);
        StyleItems << a;
        connect(a, &QAction::triggered, this, [this, a] { Outlook1Click(a->data().toInt()); });
    }
    barStyle->addSeparator();
    mnuBK = barStyle->addAction(QStringLiteral("显示背景图片"));
    mnuBK->setObjectName(QStringLiteral("mnuBK"));
    mnuBK->setCheckable(true);
    connect(mnuBK, &QAction::triggered, this, &TfrmMain::mnuBKClick);
    auto *openPict = barStyle->addAction(QStringLiteral("设置背景图片"));
    openPict->setObjectName(QStringLiteral("mnuOpenPict"));
    // A picture chosen here is shown at once, as the pane's own 背景图片 does.
    connect(openPict, &QAction::triggered, this, &TfrmMain::N53Click);

    IconMenu1 = new QMenu(this);
    IconMenu1->setObjectName(QStringLiteral("IconMenu1"));
    IconMenu2 = new QMenu(this);
    IconMenu2->setObjectName(QStringLiteral("IconMenu2"));

    OpenPopupMenu = new QMenu(this);
    OpenPopupMenu->setObjectName(QStringLiteral("OpenPopupMenu"));
    RecentMenu = OpenPopupMenu->addMenu(QStringLiteral("历史打开"));
    RecentMenu->setObjectName(QStringLiteral("RecentMenu"));

    popMenu = new QMenu(this);
    for (const char *name : {"ToolbarLeft", "ToolbarRight", "ToolbarUP", "ToolbarDown",
                             "HideTools", "Status"})
        popMenu->addAction(action(QString::fromLatin1(name)));
}

void TfrmMain::createPanes()
{
    ClientHost = new QWidget(this);
    ClientHost->setObjectName(QStringLiteral("ClientHost"));
    auto *hostLayout = new QHBoxLayout(ClientHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Horizontal, ClientHost);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    hostLayout->addWidget(Splitter1);

    ScrollBox1 = new QWidget(Splitter1);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setMinimumWidth(1);
    auto *paneLayout = new QVBoxLayout(ScrollBox1);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(0);
    Panel1 = new QFrame(ScrollBox1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    auto *headLayout = new QHBoxLayout(Panel1);
    headLayout->setContentsMargins(4, 2, 2, 2);
    Panel1Caption = new QLabel(Panel1);
    Panel1Caption->setObjectName(QStringLiteral("Panel1Caption"));
    headLayout->addWidget(Panel1Caption, 1);
    btnTree = new QToolButton(Panel1);
    btnTree->setObjectName(QStringLiteral("btnTree"));
    btnTree->setText(QStringLiteral("树"));
    btnTree->setToolTip(QStringLiteral("树型窗口"));
    btnTree->setAutoRaise(true);
    headLayout->addWidget(btnTree);
    connect(btnTree, &QToolButton::clicked, this, &TfrmMain::btnTreeClick);
    paneLayout->addWidget(Panel1);
    PaneStack = new QStackedWidget(ScrollBox1);
    PaneStack->setObjectName(QStringLiteral("PaneStack"));
    paneLayout->addWidget(PaneStack, 1);

    ClientArea = new QWidget(Splitter1);
    ClientArea->setObjectName(QStringLiteral("ClientArea"));
    auto *clientLayout = new QVBoxLayout(ClientArea);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);
    MdiClient = new QMdiArea(ClientArea);
    MdiClient->setObjectName(QStringLiteral("MdiClient"));
    clientLayout->addWidget(MdiClient, 1);
    // The web page lies behind the child windows and fills the client area.
    WebPanel = new QWidget(MdiClient->viewport());
    WebPanel->setObjectName(QStringLiteral("WebPanel"));
    WebPanel->setAutoFillBackground(true);
    WebPanel->lower();
    MdiClient->viewport()->installEventFilter(this);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    connect(Splitter1, &QSplitter::splitterMoved, this, &TfrmMain::Splitter1Moved);

    // Background pictures: Image1 holds what the client area shows, Image2 the built-in one.
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->hide();
    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->hide();
    {
        QPixmap pm(64, 64);
        pm.fill(QColor(0xd8, 0xe4, 0xf2));
        Image2->setPixmap(pm);
    }

    btnSize = new QToolButton(ClientHost);
    btnSize->setObjectName(QStringLiteral("btnSize"));
    btnSize->setArrowType(Qt::LeftArrow);
    btnSize->setToolTip(QStringLiteral("不显示资源窗口"));
    btnSize->setFixedSize(10, 60);
    connect(btnSize, &QToolButton::clicked, this, &TfrmMain::btnSizeClick);
    btnSize1 = new QToolButton(ClientHost);
    btnSize1->setObjectName(QStringLiteral("btnSize1"));
    btnSize1->setArrowType(Qt::RightArrow);
    btnSize1->setToolTip(QStringLiteral("显示资源窗口"));
    btnSize1->setFixedSize(10, 60);
    connect(btnSize1, &QToolButton::clicked, this, &TfrmMain::btnSize1Click);

    setCentralWidget(ClientHost);
}

void TfrmMain::createTrees()
{
    // The pane's stack, in this order: the navigation bar, then the three trees. The pane
    // starts folded away, so none of them shows before the login.
    mxOutlookBarPro = new OutlookBar(PaneStack);
    mxOutlookBarPro->setObjectName(QStringLiteral("mxOutlookBarPro"));
    mxOutlookBarPro->setHeaderImages(ImageList4);
    mxOutlookBarPro->setButtonImages(ImageList2);
    connect(mxOutlookBarPro, &OutlookBar::buttonClicked, this, &TfrmMain::OutLookItemClick);
    connect(mxOutlookBarPro, &OutlookBar::contextPopup, this,
            &TfrmMain::mxOutlookBarProContextPopup);
    PaneStack->addWidget(mxOutlookBarPro);
    TreeView1 = new QTreeWidget(PaneStack);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView2 = new QTreeWidget(PaneStack);
    TreeView2->setObjectName(QStringLiteral("TreeView2"));
    TreeView3 = new QTreeWidget(PaneStack);
    TreeView3->setObjectName(QStringLiteral("TreeView3"));
    for (QTreeWidget *t : {TreeView1, TreeView2, TreeView3}) {
        t->setHeaderHidden(true);
        PaneStack->addWidget(t);
    }
}

void TfrmMain::buildHiddenParts()
{
    if (m_hiddenPartsBuilt)
        return;
    m_hiddenPartsBuilt = true;
    createTrees();
    createPanels();
    createDataSourcePanel();
    setUpResourceTree();
}

void TfrmMain::requestHiddenParts()
{
    QTimer::singleShot(0, this, [this] { afterShown([this] { buildHiddenParts(); }); });
}

void TfrmMain::createPanels()
{
    Panel_DB = new QFrame(ClientHost);
    Panel_DB->setObjectName(QStringLiteral("Panel_DB"));
    Panel_DB->setFrameShape(QFrame::Panel);
    Panel_DB->setFrameShadow(QFrame::Raised);
    Panel_DB->setAutoFillBackground(true);
    auto *l = new QVBoxLayout(Panel_DB);
    auto *keys = new QHBoxLayout;
    keys->addWidget(new QLabel(QStringLiteral("功能键："), Panel_DB));
    keys->addWidget(new QLabel(QStringLiteral("F1 打开此窗口"), Panel_DB));
    keys->addStretch(1);
    l->addLayout(keys);
    RadioGroup1 = new QGroupBox(QStringLiteral("选择数据源"), Panel_DB);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto *rl = new QVBoxLayout(RadioGroup1);
    for (const char16_t *item : {u"系统库文件(&M)", u"&ACCESS(*.mdb)", u"&DBase,VFoxPro(*.dbf)",
                                 u"&PARADOX(*.db) ", u"&EXCEL(*.xls)", u"自定义数据源(&O)"}) {
        auto *r = new QRadioButton(QString::fromUtf16(item), RadioGroup1);
        rl->addWidget(r);
        RadioGroup1Items << r;
    }
    RadioGroup1Items.first()->setChecked(true);
    l->addWidget(RadioGroup1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnDBOpen = new QPushButton(QStringLiteral("打开"), Panel_DB);
    btnDBCancel = new QPushButton(QStringLiteral("取消"), Panel_DB);
    buttons->addWidget(btnDBOpen);
    buttons->addWidget(btnDBCancel);
    l->addLayout(buttons);
    Panel_DB->resize(Panel_DB->sizeHint().expandedTo(QSize(260, 0)));
    Panel_DB->hide();

    Panel_wait = new QFrame(ClientHost);
    Panel_wait->setObjectName(QStringLiteral("Panel_wait"));
    Panel_wait->setFrameShape(QFrame::Panel);
    Panel_wait->setFrameShadow(QFrame::Raised);
    Panel_wait->setAutoFillBackground(true);
    auto *wl = new QVBoxLayout(Panel_wait);
    Panel_wait_caption = new QLabel(Panel_wait);
    Panel_wait_caption->setObjectName(QStringLiteral("Panel_wait_caption"));
    Panel_wait_caption->setAlignment(Qt::AlignCenter);
    wl->addWidget(Panel_wait_caption);
    Panel_wait->resize(300, 60);
    Panel_wait->hide();
}

void TfrmMain::createStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(false);
    // The skin's bar colour: a status bar leaves its background to the window otherwise.
    bar->setAutoFillBackground(true);
    for (int i = 0; i < 7; ++i) {
        auto *p = new QLabel(bar);
        p->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        p->setFixedWidth(PanelWidths[i]);
        p->setFrameShape(QFrame::StyledPanel);
        p->setFrameShadow(QFrame::Sunken);
        bar->addWidget(p);
        m_panels << p;
    }
    m_panels[6]->setText(QStringLiteral("    "));
    // Panel 4 shows the window's title, whichever command sets it (a library opened, closed
    // or made, the settings' title).
    connect(this, &QWidget::windowTitleChanged, m_panels[4], &QLabel::setText);
    // Panel 0 holds only the settings picture here: the texts go where the window's own do.
    MainStatus::setWriter([panel = QPointer<QLabel>(m_panels[1])](const QString &text) {
        if (panel)
            panel->setText(text);
    });
    // Each picture sits at the left end of its panel and the panel's text starts after it:
    // placed at fixed points over the bar they covered other panels' text (the weekday), as
    // the bar's spacing differs from the widths the points were made for.
    auto image = [this](QLabel *panel, const QString &name, const QString &hint,
                        const QString &glyph) {
        auto *img = new QLabel(panel);
        img->setObjectName(name);
        img->setToolTip(hint);
        // Drawn at its size: drawn large and scaled down it cost the start a millisecond.
        img->setPixmap(glyphPixmap(glyph, QColor(0x2e, 0x5e, 0xcc), 16));
        img->setFixedSize(16, 16);
        img->installEventFilter(this);
        auto *row = new QHBoxLayout(panel);
        row->setContentsMargins(1, 0, 0, 0);
        row->addWidget(img, 0, Qt::AlignVCenter);
        row->addStretch();
        panel->setIndent(img->width() + 3);
        return img;
    };
    Image = image(m_panels[0], QStringLiteral("Image"), QStringLiteral("设置"),
                  QStringLiteral("设"));
    Image0 = image(m_panels[2], QStringLiteral("Image0"), QStringLiteral("当前用户"),
                   QStringLiteral("人"));
    Image01 = image(m_panels[6], QStringLiteral("Image01"), QStringLiteral("浏览器"),
                    QStringLiteral("网"));
}

void TfrmMain::FormCreate()
{
    ImageList1 = MainImageList(1);
    ImageList2 = MainImageList(2);
    ImageList4 = MainImageList(4);
    ImageList7 = MainImageList(7);

    // 1.
    CurUserLevel = 3;
    OpenFileKind = -1;
    const QStringList args = ProgramArguments();
    FullDesktop = FullDesktopFromArguments(args);

    // 2. Program folder and the two settings files.
    AppDir = AppPaths::programFolder();
    // The program's start has made it already; a window built on its own says the same.
    if (const QString why = EnsureSettingsFolder(); !why.isEmpty())
        throw std::runtime_error(why.toStdString());
    TiqIni = std::make_unique<ProfileFile>(AppPaths::path(QStringLiteral("ini\\tiq.ini")));
    ProgramIni2 = std::make_unique<ProfileFile>(AppPaths::path(QStringLiteral("ini\\tiq2000.ini")));
    ProfileFile &ini = *ProgramIni2;

    // 3.
    CurUserName = iniRead(ini, Ini::LoginUserName, QStringLiteral("系统管理员"));

    // Step 10's skin comes first: palettes set once the window's controls exist would be
    // sent to every one of them.
    SkinID = SkinIndex(iniRead(ini, Ini::SkinID, 1));
    ApplySkin(SkinID);

    createActions();
    createMenus();
    createGridCommands();
    createPanes();
    createStatusBar();
    createDataSourceCommands();
    createTreeMenu();
    createWebPanel();
    createToolCommands();
    createDesktopCommands();
    // The pane's navigation bar and trees, the data-source panel and the wait panel are not
    // seen at the start: the program's start builds them once the window has painted.
    if (m_build == Build::Whole)
        buildHiddenParts();
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu1->setNativeMenuBar(false);
    setMenuBar(MainMenu1);
    MainMenu1->setVisible(false);

    Table1 = new DataSet(this);
    Table1->setObjectName(QStringLiteral("Table1"));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The clock ticks once a second; a millisecond tick with nothing to do only kept a core busy.
    Timer1->setInterval(1000);
    Timer2 = new QTimer(this);
    // The clock and the message poll are not kept, so both timers have nothing to do: they
    // stay stopped, since a tick with no work still wakes the program every second.

    // 4. Reduced desktop.
    if (!FullDesktop) {
        setToolVisible(btnWindowList, false);
        setToolVisible(btnMenu, false);
        setEnabled(QStringLiteral("ResourceList"), false);
        setEnabled(QStringLiteral("UserMenu"), false);
        mnuTool->setChecked(iniReadBool(ini, Ini::Tools, true));
        mnuSys->setChecked(iniReadBool(ini, Ini::Menu, true));
        CoolBar2->setVisible(mnuTool->isChecked());
        ActionMainMenuBarHost->setVisible(mnuSys->isChecked());
    }
    // 5.
    btnWindowList->setEnabled(FullDesktop);
    btnMenu->setEnabled(FullDesktop);
    btnDict->setEnabled(FullDesktop);
    // Without the full desktop the pane keeps its width: no handle to drag.
    if (!FullDesktop)
        Splitter1->setHandleWidth(0);
    Splitter1->handle(1)->setEnabled(FullDesktop);
    setEnabled(QStringLiteral("CreateLib"), true);
    setEnabled(QStringLiteral("ADOConnectDB"), true);
    setEnabled(QStringLiteral("OpenADOConnectDB"), true);
    ToolButtonNew->setEnabled(true);

    // 6. Dates stay "yyyy-mm-dd" throughout the program.
    IsJetDB = true;

    // 7.
    ScreenLocked = false;
    SharedAppList.clear();
    // A till whose last connection was the server's starts on it again (its settings hold the
    // server, the user and the scrambled password); opening a library ends that.
    IsSQLServer = iniReadBool(*ProgramIni2, Ini::StartOnServer, false);
    ResourcePaneWidth = 180;
    setPaneWidth(1);
    WorkspaceOpen = false;
    UpdateRecordActions();
    UpdateAdminActions();
    UpdateEditActions();

    // 8. "stand-alone" keeps the local mode, which is all the start-up sets.
    IsJetDB = !IsSQLServer;
    btnOpen->setEnabled(!IsSQLServer);
    setEnabled(QStringLiteral("OpenDB"), !IsSQLServer);

    // 9.
    ActionToolBar1->setVisible(false);

    // 10. Skin: applied before the first control is made (see step 3).

    // 11. Web panel or background. The address bar as the activation will show it: shown
    // from the start, the window is laid out once.
    ShowAddressBar(iniReadBool(ini, Ini::Address, true));
    // The reduced desktop is the web desktop: its start page is all it shows.
    WebPanel->setVisible(!FullDesktop || iniReadBool(ini, Ini::WebOpen, true));
    if (WebPanel->isHidden())
        applyBackground();

    // 12.
    ProgramVersion = QStringLiteral(TIQ_PROGRAM_VERSION);
    QCoreApplication::setApplicationVersion(ProgramVersion);

    // 13. Title.
    setWindowTitle(SystemTitle);
    QGuiApplication::setApplicationDisplayName(QString());

    // 14.
    Panel1Caption->setText(iniRead(ini, Ini::InfoPlat, QStringLiteral("资源中心")));
    AppInfo.ExitPrompt = iniReadBool(ini, Ini::Exit, true);

    // 15.
    if (args.isEmpty())
        m_panels[1]->setText(QStringLiteral("请选择要打开的资源库!"));

    // 16. Hints and exceptions; the Windows folder stands for the user's config folder.
    TiqApplication::setExceptionHandler(ApplicationExceptionHandler);
    WindowsDir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!WindowsDir.endsWith(u'/'))
        WindowsDir += u'/';

    resize(1018, 780);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    btnSize->hide();
    btnSize1->show();
    placeSizeButtons();
}

MusicPlayer *TfrmMain::mediaPlayer()
{
    // Made on first use: the media back end starts slowly and some machines have none.
    if (!MediaPlayer1) {
        MediaPlayer1 = MusicPlayer::create(this);
        MediaPlayer1->setProblemHandler(
            [this](const QString &text, const QString &file) { soundProblem(text, file); });
    }
    return MediaPlayer1.get();
}

void TfrmMain::setToolVisible(QWidget *tool, bool on)
{
    // A widget on a tool bar is shown and hidden through its place on the bar.
    if (QAction *a = m_toolActions.value(tool))
        a->setVisible(on);
    else
        tool->setVisible(on);
}

void TfrmMain::applyBackground()
{
    const QString pict = iniRead(*ProgramIni2, Ini::BackgroundPict, QString());
    const QString file = pict.isEmpty() ? QString() : AppPaths::path(pict);
    QPixmap pm;
    if (!file.isEmpty() && QFileInfo(file).isFile() && pm.load(file)) {
        // Image1 only holds the picture: the client area's brush shows it. Shown as a widget it
        // lay over the menu bar.
        Image1->setPixmap(pm);
        MdiClient->setBackground(QBrush(pm.scaled(MdiClient->size().expandedTo(QSize(1, 1)),
                                                  Qt::IgnoreAspectRatio,
                                                  Qt::SmoothTransformation)));
        return;
    }
    Image1->setPixmap(Image2->pixmap());
    const QColor c = VclColor(iniRead(*ProgramIni2, Ini::BackgroundColor, Ini::clBtnFace));
    MdiClient->setBackground(c);
    // A skin keeps its frame and bar colours; the plain look takes the colour all over.
    if (SkinID == 0) {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, c);
        setPalette(pal);
    }
    update();
}

// ---- enabling -------------------------------------------------------------------------------

ActionState TfrmMain::actionState() const
{
    ActionState s;
    s.workspaceOpen = WorkspaceOpen;
    s.userLevel = CurUserLevel;
    s.sqlServer = IsSQLServer;
    QAction *edit = action(QStringLiteral("EditMode"));
    s.editMode = edit && edit->isChecked();
    return s;
}

void TfrmMain::UpdateRecordActions()
{
    const ActionState s = actionState();
    for (ActionGroup g : {ActionGroup::Record, ActionGroup::Workspace})
        for (const QString &n : ActionsOf(g))
            setEnabled(n, GroupEnabled(g, s));
    // The grid's printing follows its user's print right, as the grid window's own items do;
    // 打印设置 stays for the web page and refuses the grid itself.
    const bool print = !frmDBGrid || frmDBGrid->printAllowed();
    setEnabled(QStringLiteral("preview"), GroupEnabled(ActionGroup::Record, s) && print);
    setEnabled(QStringLiteral("Print"), print);
}

void TfrmMain::UpdateAdminActions()
{
    const ActionState s = actionState();
    for (ActionGroup g : {ActionGroup::Admin, ActionGroup::Backup, ActionGroup::Level0})
        for (const QString &n : ActionsOf(g))
            setEnabled(n, GroupEnabled(g, s));
    // The menu items bound to these follow them; the catalogue items of the tree menu too.
    action(QStringLiteral("Relation"))->setVisible(s.userLevel == 0);
    if (auto *menu = ActionMainMenuBar1->findChild<QAction *>(QStringLiteral("SystemMenu")))
        menu->setVisible(GroupEnabled(ActionGroup::Admin, s));
}

void TfrmMain::UpdateEditActions()
{
    const ActionState s = actionState();
    for (const QString &n : ActionsOf(ActionGroup::Edit))
        setEnabled(n, GroupEnabled(ActionGroup::Edit, s));
}

// ---- layout ---------------------------------------------------------------------------------

void TfrmMain::setPaneWidth(int width)
{
    m_paneWidth = width;
    const int total = qMax(Splitter1->width(), width + 1);
    Splitter1->setSizes({width, total - width});
    ScrollBox1->setMaximumWidth(width <= 1 ? 1 : QWIDGETSIZE_MAX);
}

int TfrmMain::paneWidth() const
{
    return m_paneWidth;
}

void TfrmMain::placeSizeButtons()
{
    const int top = height() / 2 - 30;
    btnSize->move(qMax(paneWidth() - 2, 0), top);
    btnSize1->move(1, top);
    btnSize->raise();
    btnSize1->raise();
}

void TfrmMain::centrePanel(QWidget *panel, int offset)
{
    // Window width less the window's left, as the window always placed these panels.
    const int left = (width() - x() - panel->width()) / 2 - offset;
    const int top = (height() - y() - panel->height()) / 2 - offset;
    const QRect area = ClientHost->rect();
    panel->move(qBound(0, left, qMax(0, area.width() - panel->width())),
                qBound(0, top, qMax(0, area.height() - panel->height())));
    panel->raise();
}

void TfrmMain::FormResize()
{
    if (Panel_DB)
        centrePanel(Panel_DB, 30);
    if (MainClosing)
        return;
    placeSizeButtons();
}

void TfrmMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TfrmMain::HintHandler()
{
    QString hint = m_hint;
    if (hint.isEmpty())
        hint = QStringLiteral("就绪");
    Image->setToolTip(LibraryHint.isEmpty() ? QStringLiteral("设置") : LibraryHint);
    m_panels[1]->setText(BrowserStatusText.isEmpty() ? longHint(hint) : BrowserStatusText);
}

void TfrmMain::queueActivation()
{
    // Run after the event so that the window paints first.
    if (m_activationQueued)
        return;
    m_activationQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_activationQueued = false;
        FormActivate();
    });
}

bool TfrmMain::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::StatusTip:
        m_hint = static_cast<QStatusTipEvent *>(e)->tip();
        HintHandler();
        return true;
    case QEvent::Show:
        // Without a window manager no activation ever comes: the first showing starts the
        // opening just the same. FormActivate keeps it from running a second time.
        if (!m_shownOnce) {
            m_shownOnce = true;
            queueActivation();
        }
        break;
    case QEvent::WindowActivate:
        queueActivation();
        break;
    default:
        break;
    }
    return QMainWindow::event(e);
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == MdiClient->viewport() && e->type() == QEvent::Resize) {
        WebPanel->setGeometry(MdiClient->viewport()->rect());
        WebPanel->lower();
    }
    if (WebBrowser1 && watched == WebBrowser1->viewport()
        && (e->type() == QEvent::Leave || e->type() == QEvent::Hide)
        && !BrowserStatusText.isEmpty()) {
        WebBrowser1StatusTextChange(QString());
        HintHandler();
    }
    if (e->type() == QEvent::MouseButtonRelease) {
        const QPoint pos = static_cast<QMouseEvent *>(e)->globalPosition().toPoint();
        if (watched == Image) {
            (FullDesktop ? barStyle : PopupMenuSys)->popup(pos);
            return true;
        }
        if (watched == Image01) {
            ActionToolBar2->setVisible(false);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}
