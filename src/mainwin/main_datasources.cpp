// What the main window puts behind the shared connection besides a library opened at start:
// a new library, a library or plain database file of a chosen kind, a server or dialog
// connection, an ODBC source; closing it again, backups, the recent files and the data-table
// tree of a plain database with its grid window.
#include "mainwin/main.h"

#include "core/ClassTree.h"
#include "core/Connectdb.h"
#include "core/DataModule.h"
#include "core/Globals.h"
#include "core/GridWindowApi.h"
#include "core/LibraryFiles.h"
#include "core/PlainDatabases.h"
#include "core/ProgramMain.h"
#include "core/ServerConnection.h"
#include "core/SystemTables.h"
#include "core/setpwd.h"
#include "mainwin/DataSourceLogic.h"
#include "mainwin/MainLogic.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/settings/AppPaths.h"
#include "platform/ui/Msg.h"
#include "platform/ui/OdbcChooser.h"
#include "platform/ui/OutlookBar.h"
#include "platform/ui/WaitCursor.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <optional>

namespace {

const QString Caption = QStringLiteral("系统提示");
constexpr int KindRole = Qt::UserRole;

// The grab point of a drag of Panel_DB by its title strip, kept on the strip between the press
// and the release.
const char *const DragOffset = "dragOffset";

// Drags Panel_DB by its title strip: press, then move.
class PanelDrag : public QObject
{
public:
    PanelDrag(TfrmMain *window, QWidget *strip, QWidget *panel)
        : QObject(strip), m_window(window), m_panel(panel)
    {
        strip->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                m_window->Panel4MouseDown(
                    static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
            return false;
        case QEvent::MouseMove: {
            const QVariant offset = watched->property(DragOffset);
            if (!offset.isValid())
                return false;
            const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            m_panel->move(global - offset.toPoint());
            return true;
        }
        case QEvent::MouseButtonRelease:
            watched->setProperty(DragOffset, QVariant());
            return false;
        default:
            return false;
        }
    }

private:
    TfrmMain *m_window;
    QWidget *m_panel;
};

QString askFilePassword()
{
    QString password;
    AskDatabasePassword(password);
    return password;
}

} // namespace

void TfrmMain::createDataSourceCommands()
{
    // The open button's menu: one item per kind, the data link, then "历史打开".
    struct Item {
        const char *name;
        const char16_t *caption;
        void (TfrmMain::*handler)();
    };
    static const Item items[] = {
        {"TIQLib", u"系统库文件...", &TfrmMain::TIQLibClick},
        {"Access1", u"Access...", &TfrmMain::Access1Click},
        {"xbase1", u"dBase,VFP...", &TfrmMain::xbase1Click},
        {"prodox1", u"Paradox...", &TfrmMain::prodox1Click},
        {"Excel2", u"Excel...", &TfrmMain::Excel2Click},
        {"DSN", u"数据链接...", &TfrmMain::DSNClick},
        {"ODBC", u"自定义...", &TfrmMain::ODBCClick},
    };
    QAction *recent = RecentMenu->menuAction();
    for (const Item &i : items) {
        auto *a = new QAction(QString::fromUtf16(i.caption), OpenPopupMenu);
        a->setObjectName(QString::fromLatin1(i.name));
        OpenPopupMenu->insertAction(recent, a);
        connect(a, &QAction::triggered, this, i.handler);
    }
    OpenPopupMenu->insertSeparator(recent);
    connect(OpenPopupMenu, &QMenu::aboutToShow, this, &TfrmMain::OpenPopupMenuPopup);
    connect(RecentMenu, &QMenu::triggered, this, &TfrmMain::OpenFileMenuItemClick);
    btnOpen->setMenu(OpenPopupMenu);
    btnOpen->setPopupMode(QToolButton::MenuButtonPopup);

    // Actions of the file menu.
    QAction *a6 = makeAction(QStringLiteral("Action6"), QStringLiteral("选择数据库"));
    a6->setShortcut(QKeySequence(Qt::Key_F1));
    a6->setShortcutContext(Qt::ApplicationShortcut);
    addAction(a6);
    N55 = makeAction(QStringLiteral("N55"), QStringLiteral("打开"));
    N55->setStatusTip(QStringLiteral("打开应用"));
    if (auto *file = MainMenu2->findChild<QMenu *>(QStringLiteral("File"))) {
        QAction *first = file->actions().value(0);
        file->insertAction(first, N55);
        file->insertAction(first, a6);
        file->addAction(action(QStringLiteral("LibName")));
        file->addAction(action(QStringLiteral("UpdateSystemDB")));
    }
    const struct {
        const char *name;
        void (TfrmMain::*handler)();
    } bindings[] = {
        {"CreateLib", &TfrmMain::CreateLibExecute},
        {"OpenDB", &TfrmMain::OpenDBExecute},
        {"CloseProject", &TfrmMain::CloseProjectExecute},
        {"Backupdb", &TfrmMain::BackupdbExecute},
        {"ADOConnectDB", &TfrmMain::ADOConnectDBExecute},
        {"OpenADOConnectDB", &TfrmMain::OpenADOConnectDBExecute},
        {"Action6", &TfrmMain::Action6Execute},
        {"N55", &TfrmMain::N55Click},
        {"LibName", &TfrmMain::LibNameExecute},
        {"UpdateSystemDB", &TfrmMain::UpdateSystemDBExecute},
    };
    for (const auto &b : bindings)
        connect(action(QString::fromLatin1(b.name)), &QAction::triggered, this, b.handler);
    // Nothing is open yet.
    setEnabled(QStringLiteral("CloseProject"), false);
    QAction *tables = action(QStringLiteral("usys_DataTable"));
    tables->setStatusTip(QStringLiteral("系统包含的数据表"));
    // The action is checkable: its trigger has already toggled the mark.
    connect(tables, &QAction::triggered, this, [this, tables](bool checked) {
        // The mark is shared with the resource tree: while the tree is in front, 数据表
        // brings the list forward instead of sending a list away that nobody sees.
        if (!checked && PaneStack->currentWidget() == TreeView1) {
            tables->setChecked(true);
            checked = true;
        }
        // In a library the list is made when asked for: its tables are where a first
        // application starts (a click makes a table the one 表格应用 and 新建窗体 use).
        if (checked && !NoSystemTables)
            BuildDataTableTree();
        if (checked)
            PaneStack->setCurrentWidget(TreeView2);
        else if (PaneStack->currentWidget() == TreeView2)
            PaneStack->setCurrentWidget(mxOutlookBarPro);
    });

    // The recent-files button of the pane's header (hidden).
    ToolButton1 = new QToolButton(Panel1);
    ToolButton1->setObjectName(QStringLiteral("ToolButton1"));
    ToolButton1->setText(QStringLiteral("列"));
    ToolButton1->setToolTip(QStringLiteral("资源列表"));
    ToolButton1->setAutoRaise(true);
    Panel1->layout()->addWidget(ToolButton1);
    ToolButton1->hide();
    connect(ToolButton1, &QToolButton::clicked, this, &TfrmMain::ToolButton1Click);
}

void TfrmMain::createDataSourcePanel()
{
    // Panel_DB: the title strip with its drag and close button, and the two buttons.
    Panel4 = new QFrame(Panel_DB);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFrameShape(QFrame::StyledPanel);
    Panel4->setAutoFillBackground(true);
    Panel4->setBackgroundRole(QPalette::Highlight);
    Panel4->setCursor(Qt::SizeAllCursor);
    auto *strip = new QHBoxLayout(Panel4);
    strip->setContentsMargins(4, 2, 2, 2);
    auto *icon = new QLabel(Panel4);
    icon->setPixmap(ImageList2.value(15).pixmap(16, 16));
    strip->addWidget(icon);
    auto *title = new QLabel(QStringLiteral("管理工具"), Panel4);
    title->setForegroundRole(QPalette::HighlightedText);
    strip->addWidget(title, 1);
    SpeedButton3 = new QToolButton(Panel4);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton3->setText(QStringLiteral("×"));
    SpeedButton3->setToolTip(QStringLiteral("关闭"));
    SpeedButton3->setAutoRaise(true);
    strip->addWidget(SpeedButton3);
    static_cast<QVBoxLayout *>(Panel_DB->layout())->insertWidget(0, Panel4);
    new PanelDrag(this, Panel4, Panel_DB);
    Panel_DB->resize(Panel_DB->sizeHint().expandedTo(QSize(260, 0)));
    btnDBOpen->setObjectName(QStringLiteral("BitBtn1"));
    btnDBOpen->setDefault(true);
    btnDBCancel->setObjectName(QStringLiteral("BitBtn2"));
    connect(btnDBOpen, &QPushButton::clicked, this, &TfrmMain::BitBtn1Click);
    connect(btnDBCancel, &QPushButton::clicked, this, &TfrmMain::BitBtn2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TfrmMain::BitBtn2Click);

    // The two lists of the pane.
    connect(TreeView2, &QTreeWidget::itemClicked, this, &TfrmMain::TreeView2Click);
    connect(TreeView3, &QTreeWidget::itemClicked, this, &TfrmMain::TreeView3Click);
}

// ---- library files ----------------------------------------------------------------------------

void TfrmMain::CreateLibExecute()
{
    // Whatever session is still open ends with its windows before another library replaces
    // its connection.
    if (!closeSessionWindows())
        return;
    if (!CreateLibrary(NewLibraryDialog))
        return;
    setEnabled(QStringLiteral("OpenDB"), false);
    setEnabled(QStringLiteral("CreateLib"), false);
    btnSize1Click();
    Table1->close();
    Table1->setDatabase(Db::shared());
    Table1->setTableName(QStringLiteral("usys_system"));
    Table1->open();
    setEnabled(QStringLiteral("CloseProject"), true);
    setEnabled(QStringLiteral("DBImport"), true);
    btnTree->setVisible(true);
    mnuTree->setVisible(true);
    // The creator works as the system user without a login: no log or online row.
    CurUserName = QStringLiteral("Admin");
    CurUserLevel = 0;
    WorkspaceOpen = true;
    UpdateAdminActions();
    m_panels[2]->setText(QStringLiteral("        Admin"));
    // The new library's own title and messages, as it shows them when opened later.
    showLibraryTitle(CurDBFileName);
    try {
        announceUnreadMessages();
    } catch (...) {
        // The notice only points to the inbox.
    }
    // A new library opens on its navigator, whose one group is the administration's.
    action(QStringLiteral("usys_DataTable"))->setChecked(false);
    PaneStack->setCurrentWidget(mxOutlookBarPro);
    TreeEdited = false;
    if (!hasSystemGroup())
        BuildSystemGroup();
    mxOutlookBarPro->headers().constLast()->setOpen(true);
}

bool TfrmMain::runOpenLibDialog()
{
    if (OpenLibDialog)
        return OpenLibDialog(OpenLib);
    const QStringList filters = QtNameFilters(OpenLib.Filter);
    QFileDialog dlg(this, QStringLiteral("打开"), OpenLib.InitialDir);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setNameFilters(filters);
    if (OpenLib.FilterIndex >= 1 && OpenLib.FilterIndex <= filters.size())
        dlg.selectNameFilter(filters.at(OpenLib.FilterIndex - 1));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    OpenLib.FileName = dlg.selectedFiles().constFirst();
    OpenLib.FilterIndex = int(filters.indexOf(dlg.selectedNameFilter())) + 1;
    OpenLib.InitialDir = QFileInfo(OpenLib.FileName).absolutePath();
    return true;
}

void TfrmMain::OpenDBExecute()
{
    // 1. The open library or database is closed first, when the user agrees.
    if (action(QStringLiteral("CloseProject"))->isEnabled())
        CloseProjectExecute();
    if (Db::shared().isOpen() && LoggedIn)
        return;

    // 2. Nothing of the previous database carries over to the next.
    IsXBaseDB = false;
    NoSystemTables = false;
    SQLQuoteOpen.clear();
    SQLQuoteClose.clear();
    IsOracle = false;
    ParadoxFolderOpen = false;
    ParadoxFolder.clear();
    IsDesktopTableFile = false;
    CurDBFileName.clear();
    btnTree->setVisible(true);
    m_panels[2]->clear();
    if (OpenLib.InitialDir.isEmpty())
        OpenLib.InitialDir = AppDir;
    OpenLib.Filter = OpenFileFilter(OpenFileKind);

    // 3.
    int kind = OpenFileKind;
    if (OpenFileGiven || runOpenLibDialog()) {
        if (kind == OpenKind::Chosen)
            kind = OpenLib.FilterIndex;
        const QString file = OpenLib.FileName;
        // 4.
        Table1->close();
        Db::shared().close();
        AddRecentFile(file);
        if (kind == OpenKind::Library)
            OpenLibrary(file);
        else
            openPlainFile(kind, file);
    }

    // 6.
    action(QStringLiteral("Relation"))->setVisible(!NoSystemTables);
    QCoreApplication::processEvents();
    // 7.
    if (!IsSQLServer && LoggedIn)
        LibraryHint = QStringLiteral("数据库文件：")
                      + (CurDBFileName.isEmpty() ? OpenLib.FileName : CurDBFileName);
}

void TfrmMain::openPlainFile(int kind, const QString &file)
{
    // Names from the recent files are relative to the program folder.
    const QString path = LibraryFilePath(file);
    const QString folder = QFileInfo(path).absolutePath();
    QString error;
    bool ok = false;
    switch (kind) {
    case OpenKind::Access:
        ok = OpenPlainDatabase(PlainDb::SourceKind::Access, path, &error);
        break;
    case OpenKind::Dbase:
        ok = ConnectXBase(folder, &error);
        break;
    case OpenKind::Paradox:
        RegisterParadoxDsn(folder);
        ok = ConnectParadox(&error);
        if (ok) {
            ParadoxFolderOpen = true;
            ParadoxFolder = folder + u'/';
        }
        break;
    case OpenKind::Excel:
        ok = OpenPlainDatabase(PlainDb::SourceKind::Excel, path, &error);
        if (ok) {
            SQLQuoteOpen = QStringLiteral("[");
            SQLQuoteClose = QStringLiteral("]");
        }
        break;
    case OpenKind::FileDsn:
        ok = OpenFileDataSource(path, askFilePassword, &error);
        break;
    default:
        error = PlainDb::fileError(path, QStringLiteral("不支持的文件类型"));
        break;
    }
    // 5. A file that did not open leaves the window without a database.
    if (!ok) {
        Msg::show(error, Caption, Msg::Icon::Error, Msg::Ok);
        return;
    }
    LoggedIn = true;
    OpenFileKind = OpenKind::Chosen;
    InitWorkspace();
    btnTree->setVisible(false);
    btnSize1Click();
}

void TfrmMain::CloseProjectExecute()
{
    const QString question = NoSystemTables ? QStringLiteral("是否关闭当前数据库?")
                                            : QStringLiteral("是否关闭当前资源库?");
    if (Msg::show(question, Caption, Msg::Icon::Question, Msg::Yes | Msg::No) != Msg::Yes)
        return;
    if (!closeSessionWindows())
        return;
    m_panels[3]->clear();
    ResetWorkspace();
    LibraryHint.clear();
}

void TfrmMain::BackupdbExecute()
{
    BackupDatabase(SaveDialog2);
}

// ---- connections --------------------------------------------------------------------------------

bool TfrmMain::runConnectionDialog()
{
    return ConnectionDialog ? ConnectionDialog() : ShowDatabaseConnectDialog();
}

void TfrmMain::showWaitPanel(const QString &caption)
{
    Panel_wait_caption->setText(caption);
    centrePanel(Panel_wait, 0);
    Panel_wait->show();
    Panel_wait->raise();
}

bool TfrmMain::ConnectServer()
{
    std::optional<WaitCursor> wait(std::in_place);
    const QString text = QStringLiteral("正在连接Server数据库，请稍等...");
    showWaitPanel(text);
    m_panels[1]->setText(text);
    QCoreApplication::processEvents();
    const bool ok = ConnectServerDatabase(
        [this, &wait] {
            Panel_wait->hide();
            wait.reset();
            return runConnectionDialog();
        },
        &ConnectionReady);
    Panel_wait->hide();
    return ok;
}

void TfrmMain::OpenStartLibrary()
{
    const QStringList args = ProgramArguments();
    if (!args.isEmpty() && QFileInfo(args.first()).suffix().toUpper() == QLatin1String("TIQ")) {
        OpenLibrary(args.first());
        return;
    }
    const QStringList libraries = FileListBox1();
    if (libraries.size() == 1) {
        OpenLibrary(libraries.first());
        return;
    }
    OpenDBExecute();
}

QStringList TfrmMain::FileListBox1() const
{
    return LibraryFilesIn(AppDir);
}

bool TfrmMain::CloseCurrentProject()
{
    // LoggedIn changes only once something else is open: a cancel later keeps the window.
    if (!action(QStringLiteral("CloseProject"))->isEnabled())
        return true;
    if (Msg::show(QStringLiteral("确认要关闭当前项目吗?"), Caption, Msg::Icon::Question,
                  Msg::Yes | Msg::No)
        != Msg::Yes)
        return false;
    if (!closeSessionWindows())
        return false;
    m_panels[3]->clear();
    ResetWorkspace();
    m_panels[2]->setText(QStringLiteral("         用户未登录"));
    setEnabled(QStringLiteral("OpenDB"), true);
    Table1->close();
    Db::shared().close();
    return true;
}

void TfrmMain::InitWorkspace()
{
    LoggedIn = true;
    BuildDataTableTree();
    PaneStack->setCurrentWidget(TreeView2);
    action(QStringLiteral("StatList"))->setVisible(false);
    action(QStringLiteral("SelectItem"))->setVisible(false);
    setEnabled(QStringLiteral("CreateLib"), false);
    setEnabled(QStringLiteral("CloseProject"), true);
    ConnectionReady = true;
    NoSystemTables = true;
    // The pane shows the tables at its fixed width.
    ResourcePaneWidth = 176;
    btnSize1Click();
}

void TfrmMain::ADOConnectDBExecute()
{
    if (!CloseCurrentProject())
        return;
    // The dialog offers every kind of database while NoSystemTables is set.
    const bool before = NoSystemTables;
    NoSystemTables = true;
    if (!runConnectionDialog()) {
        NoSystemTables = before;
        return;
    }
    LoggedIn = true;
    InitWorkspace();
}

void TfrmMain::OpenADOConnectDBExecute()
{
    if (!CloseCurrentProject())
        return;
    const bool before = NoSystemTables;
    NoSystemTables = false;
    btnTree->setVisible(true);
    if (!runConnectionDialog()) {
        NoSystemTables = before;
        return;
    }
    ConnectionReady = true;
    try {
        NoSystemTables = TableMissing();
    } catch (const Db::Error &e) {
        Db::shared().close();
        ApplicationExceptionHandler(e.message());
        return;
    }
    LoggedIn = true;
    action(QStringLiteral("StatList"))->setVisible(true);
    action(QStringLiteral("SelectItem"))->setVisible(true);
    if (NoSystemTables) {
        InitWorkspace();
        btnTree->setVisible(false);
    } else {
        ReLoginExecute();
    }
}

void TfrmMain::ODBCClick()
{
    // Whatever is open is closed first, as for every other open.
    if (!CloseCurrentProject())
        return;
    const QString link = DataLinkDialog ? DataLinkDialog() : ChooseOdbcSource(this);
    if (link.isEmpty())
        return;
    Table1->close();
    Db::shared().close();
    QString error;
    if (!Db::shared().open(Db::Target::odbcSource(link), &error)) {
        ApplicationExceptionHandler(error);
        return;
    }
    LoggedIn = true;
    InitWorkspace();
    btnTree->setVisible(false);
    btnSize1Click();
}

// ---- open requests ----------------------------------------------------------------------------

void TfrmMain::openRequest(int kind, bool fileGiven)
{
    OpenFileGiven = fileGiven;
    OpenFileKind = kind;
    OpenDBExecute();
    OpenFileKind = OpenKind::Chosen;
    OpenFileGiven = false;
}

void TfrmMain::TIQLibClick()
{
    openRequest(OpenKind::Library);
}

void TfrmMain::Access1Click()
{
    openRequest(OpenKind::Access);
}

void TfrmMain::xbase1Click()
{
    openRequest(OpenKind::Dbase);
}

void TfrmMain::prodox1Click()
{
    openRequest(OpenKind::Paradox);
}

void TfrmMain::Excel2Click()
{
    openRequest(OpenKind::Excel);
}

void TfrmMain::DSNClick()
{
    openRequest(OpenKind::FileDsn);
}

void TfrmMain::Action6Execute()
{
    centrePanel(Panel_DB, 30);
    Panel_DB->show();
    Panel_DB->raise();
}

void TfrmMain::BitBtn1Click()
{
    OpenLib.FileName.clear();
    int item = 0;
    for (int i = 0; i < RadioGroup1Items.size(); ++i) {
        if (RadioGroup1Items.at(i)->isChecked())
            item = i;
    }
    if (item == 5)
        ODBCClick();
    else
        openRequest(item + 1);
    Panel_DB->hide();
}

void TfrmMain::BitBtn2Click()
{
    Panel_DB->hide();
}

void TfrmMain::Panel4MouseDown(const QPoint &globalPos)
{
    Panel4->setProperty(DragOffset, globalPos - Panel_DB->pos());
}

// ---- recent files -------------------------------------------------------------------------------

void TfrmMain::AddRecentFile(const QString &FileName)
{
    QStringList captions;
    for (const QAction *a : RecentMenu->actions())
        captions << a->text();
    RecentMenu->clear();
    for (const QString &caption : AddRecentFileCaptions(captions, FileName, AppDir))
        RecentMenu->addAction(caption);
    SaveRecentFiles();
}

void TfrmMain::OpenPopupMenuPopup()
{
    if (RecentMenu->actions().isEmpty())
        LoadRecentFiles();
}

void TfrmMain::OpenFileMenuItemClick(QAction *item)
{
    if (!item)
        return;
    const QString file = RecentCaptionFileName(item->text());
    bool desktopTable = false;
    const int kind = RecentFileKind(file, &desktopTable);
    OpenLib.FileName = file;
    openRequest(kind, true);
    // Said of the file that is open now, so a later open of another kind never inherits it.
    IsDesktopTableFile = desktopTable && LoggedIn;
}

void TfrmMain::BuildRecentTree(QTreeWidget *tree)
{
    tree->setUpdatesEnabled(false);
    tree->clear();
    const QString rootCaption = QStringLiteral("全部");
    auto *root = new QTreeWidgetItem(tree, {rootCaption});
    root->setIcon(0, ImageList7.value(0));
    root->setData(0, KindRole, 0);
    for (const QString &name : RecentTreeNames(*ProgramIni2, rootCaption)) {
        const int image = RecentFileImage(name);
        auto *node = new QTreeWidgetItem(root, {name});
        node->setIcon(0, ImageList7.value(image));
        node->setData(0, KindRole, image);
    }
    tree->expandAll();
    tree->setUpdatesEnabled(true);
}

void TfrmMain::ToolButton1Click()
{
    BuildRecentTree(TreeView3);
    PaneStack->setCurrentWidget(TreeView3);
    if (paneWidth() > 1)
        ResourcePaneWidth = paneWidth();
    setPaneWidth(1);
    btnTree->setVisible(true);
    btnTree->setToolTip(QStringLiteral("资源文件"));
    ResourceListExecute();
}

void TfrmMain::TreeView3Click()
{
    QTreeWidgetItem *node = TreeView3->currentItem();
    if (!node)
        return;
    OpenLib.FileName = node->text(0);
    if (!node->parent()) {
        btnTreeClick();
        return;
    }
    openRequest(node->data(0, KindRole).toInt(), true);
    if (PaneStack->currentWidget() == TreeView3)
        PaneStack->setCurrentWidget(mxOutlookBarPro);
}

// ---- the data-table tree --------------------------------------------------------------------------

void TfrmMain::BuildDataTableTree()
{
    TreeView2->setUpdatesEnabled(false);
    TreeView2->clear();
    auto *root = new QTreeWidgetItem(TreeView2, {QStringLiteral("系统数据表")});
    root->setIcon(0, ImageList1.value(0));
    for (const QString &name : DataTableNames(ParadoxFolderOpen, ParadoxFolder)) {
        // A library's own system tables are not the user's data.
        if (!NoSystemTables && name.startsWith(QLatin1String("usys_"), Qt::CaseInsensitive))
            continue;
        auto *node = new QTreeWidgetItem(root, {name.trimmed()});
        node->setIcon(0, ImageList1.value(3));
    }
    TreeView2->expandAll();
    TreeView2->setUpdatesEnabled(true);
}

void TfrmMain::usys_DataTableExecute()
{
    action(QStringLiteral("usys_DataTable"))->trigger();
}

void TfrmMain::TreeView2Click()
{
    // 1.-3.
    StatWizardMode = true;
    QTreeWidgetItem *node = TreeView2->currentItem();
    if (!node || !node->parent())
        return;
    showWaitPanel(QStringLiteral("正在加入表格信息，请稍等..."));
    // 8. Whatever way the click ends, the wait notice goes.
    struct WaitEnd {
        QFrame *panel;
        ~WaitEnd() { panel->hide(); }
    } waitEnd{Panel_wait};

    // 4.
    const QString table = node->text(0);
    CurAppTitle = table;
    // The table in hand is the one a new table application or data form is made over.
    CurAppFirstTable = table;
    // A bare table has no report title of its own.
    SetCurrentApp(AppRecord(), AppPart::Report);
    WorkspaceOpen = true;
    UpdateRecordActions();
    const bool gridColor = ProgramIni2->readBool(table, QStringLiteral("GridColor"), false);

    // 5. The window of another table makes way; its own close keeps its column layout.
    if (frmDBGrid) {
        frmDBGrid->setPrintHeader(frmDBGrid->moduleTitle());
        WebPanel->hide();
        if (frmDBGrid->moduleTitle() == table)
            return;
        QWidget *old = frmDBGrid->window();
        if (auto *sub = qobject_cast<QMdiSubWindow *>(old->parentWidget()))
            sub->close();
        else
            old->close();
        if (frmDBGrid)
            return;   // it stayed open (its user kept an edit)
    }

    // 6.
    {
        WaitCursor wait;
        OpenTableWindow(table, table, QString());
    }
    if (!frmDBGrid)
        return;
    frmDBGrid->setAlternateRows(gridColor);
    if (!GridOpened) {
        // 7.
        try {
            frmDBGrid->setPrintHeader(table);
            frmDBGrid->BuildGridColumns(table);
            frmDBGrid->ShowClassTree();
        } catch (const Db::Error &e) {
            if (e.message() == DBaseDriverMessage)
                Msg::show(QStringLiteral("打开DBF数据库发生错误，请安装更高版本的驱动程序(VFP)。\n"
                                         "可到微软站点下载对应的驱动:"
                                         "https://www.microsoft.com/download/details.aspx?id=14839"),
                          QStringLiteral("错误提示"), Msg::Icon::Error, Msg::Ok);
        } catch (...) {
        }
    }
    // The page comes back when this window is closed.
    if (!WebPanel->isHidden())
        HomeTag = 1;
    WebPanel->hide();
    // 8.
    showGridToolBar();
    m_panels[1]->clear();
}

void TfrmMain::N55Click()
{
    if (PaneStack->currentWidget() == TreeView1 && TreeView1->isVisible()) {
        // The module opener listens to the tree's double click.
        if (QTreeWidgetItem *item = TreeView1->currentItem())
            Q_EMIT TreeView1->itemDoubleClicked(item, 0);
        return;
    }
    TreeView2Click();
}

// ---- information, upgrade -------------------------------------------------------------------------

void TfrmMain::LibNameExecute()
{
    Msg::show(QStringLiteral("当前数据库名称：") + CurDBFileName, Caption,
              Msg::Icon::Information, Msg::Ok);
}

void TfrmMain::UpdateSystemDBExecute()
{
    // Both upgrades run, whatever the first answered.
    const bool systemTable = UpgradeSystemTable();
    const bool dictTable = UpgradeDictTable();
    Msg::show(systemTable || dictTable ? QStringLiteral("恭喜您，本数据库系统文件升级成功！")
                                       : QStringLiteral("本数据库系统不需要进行升级！"),
              Caption, Msg::Icon::Information, Msg::Ok);
}
