#pragma once

#include "core/AppRecord.h"
#include "platform/settings/ProfileFile.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct ActionState;
class DataSet;
class OutlookBar;
class OutlookButton;
class OutlookHeader;
class QAction;
class QColor;
class QComboBox;
class QLineEdit;
class QUrl;
class WebBrowser;
class QColorDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QMdiArea;
class MusicPlayer;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QSplitter;
class QStackedWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// The main window: an MDI frame with the resource pane (navigation bar and trees) on the left,
// the menus, tool bars and status bar, and the life of a session: opening the library at start,
// the login, re-login and locking, and closing.
//
// The window's parts live in several files: main.cpp (creation, actions, menus, status bar,
// layout), main_session.cpp (activation, login, lock, reset, closing, opening a library),
// main_navigator.cpp (menus and navigation bar from the catalogue), main_panes.cpp (panes,
// bar styles, the system group), main_modules.cpp (what a menu item or bar button opens),
// main_dispatch.cpp (the command dispatcher), main_opening.cpp (opening a module),
// main_tree.cpp (editing the resource tree).
// Its controls and state are its own; controls carry their component names as object names.
class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    // What the constructor builds: the whole window, or (the program's start) what its first
    // paint shows, the rest once the window and the login over it have painted, or sooner
    // where the opening needs it.
    enum class Build { Whole, VisibleFirst };
    explicit TfrmMain(QWidget *parent = nullptr, Build build = Build::Whole);
    ~TfrmMain() override;
    // The hidden parts: the pane's navigation bar and three trees (the pane starts folded), the
    // data-source panel and the wait panel. Once.
    void buildHiddenParts();

    QMdiArea *mdiArea() const { return MdiClient; }
    QAction *action(const QString &name) const { return m_actions.value(name); }
    const QHash<QString, QAction *> &actions() const { return m_actions; }
    QLabel *statusPanel(int index) const { return m_panels.value(index); }

    // ---- session (main_session.cpp) ------------------------------------------------------------
    void FormActivate();
    void ReLoginExecute();
    void lockExecute();
    void ResetWorkspace();
    void UpdateRecordActions();
    void UpdateAdminActions();
    void UpdateEditActions();
    bool FormCloseQuery();
    // Ends the windows of the leaving session, those inside the window and the top-level ones
    // (grid window, data form, message window ...), each asking about its unsaved work while
    // the user is still logged in. Every command that ends a session calls it before anything
    // of the session changes; false when the user cancelled (every window stays as it was) or
    // a window refused to close: the command then stops.
    bool closeSessionWindows();
    void FormClose();
    void CloseAppExecute();
    void OpenLibrary(const QString &FileName);
    // The library's title (usys_setup's, else its file name) as the window's and panel 4's.
    void showLibraryTitle(const QString &FileName);
    void LoadRecentFiles();
    void SaveRecentFiles();

    // ---- layout and panes (main.cpp, main_panes.cpp) ------------------------------------------
    void FormResize();
    void btnSizeClick();
    void btnSize1Click();
    void Splitter1Moved();
    void ResourceListExecute();
    void SetOutlookPreset(int preset);
    void BuildSystemGroup();
    void HintHandler();
    MusicPlayer *mediaPlayer();

    // ---- navigator (main_navigator.cpp) -------------------------------------------------------
    void BuildMenus();
    void BuildMenuLevel(const QString &parent);
    void CollectUserApps(const QString &parent);
    void CopyMenuItems(QMenu *source, QMenuBar *into);
    void RefreshMenuStyle();
    int AddProgramIcon(const QString &fileName);
    int GetIconIndex(const QString &title, int defaultIndex);
    void SetIconIndex(const QString &title, int index);
    void BuildIconMenus();
    void ClearIconMenus();
    void ShowOutlookBackground(bool on);
    void CloseAllChildren();
    void btnTreeClick();
    void UserMenuExecute();
    void mxOutlookBarProContextPopup(OutlookHeader *header, OutlookButton *button,
                                     const QPoint &globalPos, bool *handled);
    void IconMenu1Click(int tag);
    void IconMenu2Click(int tag);
    void Outlook1Click(int tag);
    void mnuBKClick();
    // The navigation bar's background bitmap; true when one was loaded.
    bool mnuOpenPictClick();
    // The rights row of the logged-in user for the application: browse and update replaced
    // when there is a row, else left as the caller set them.
    void GetUserRights(const QVariant &appId, bool &browse, bool &update);

    // ---- opening (main_modules.cpp, main_opening.cpp, main_dispatch.cpp) ----------------------
    void MenuItemClick(QAction *item);
    void OutLookItemClick(OutlookButton *button);
    // Runs a function, a shop function or an application by caption; kind "0".."6".
    void RunFunction(const QString &caption, const QString &kind);
    void OpenShopModule(const QString &caption);
    void TreeView1DblClick();
    void OpenModule();
    bool CreateDataWindow();
    void ApplyGroupFields();
    bool CanUpdateCurrentApp();

    // ---- resource tree (main_tree.cpp) ---------------------------------------------------------
    void TreeView1MouseDown(Qt::MouseButton button, const QPoint &pos);
    void TreeView1Click(QTreeWidgetItem *node);
    void TreeView1KeyDown(int key);
    void TreeView1DragDrop(QTreeWidgetItem *target);
    void N29Click();
    void N30Click();
    void mkMDIRExecute();
    void mkCDIRExecute();
    void RenameNodeExecute();
    void TreeView1Edited(QTreeWidgetItem *node, const QString &text);
    void deleteNodeExecute();
    void NewFormExecute();
    void NewGridExecute();
    void NewExtAppExecute();
    void EditExtAppClick();
    void OrderClick();
    void N28Click();
    void P2Click();
    void mnuMusicClick();
    void CloseFormExecute();
    QString NewChildCode();
    QString GetNodeChildCode(int id);
    // A node of the tree: title, image (0 directory, 1 data window, 2 data window over an
    // outside table, 3 table window) and the id of its catalogue row.
    QTreeWidgetItem *AddTreeItem(QTreeWidgetItem *parent, const QString &title, int image, int id);
    static int NodeImage(const QTreeWidgetItem *node);
    static int NodeId(const QTreeWidgetItem *node);

    // ---- library files, data sources and the data-table tree (main_datasources.cpp) ------------
    // What the open dialog `OpenLib` holds between requests: the filter in
    // "description|patterns|..." form and the chosen filter's position (1-based).
    struct OpenDialogState {
        QString FileName;
        QString Filter;
        int FilterIndex = 1;
        QString InitialDir;
    };
    void CreateLibExecute();
    void OpenDBExecute();
    void CloseProjectExecute();
    void BackupdbExecute();
    bool ConnectServer();
    void OpenStartLibrary();
    bool CloseCurrentProject();
    void InitWorkspace();
    void BuildDataTableTree();
    void AddRecentFile(const QString &FileName);
    void BuildRecentTree(QTreeWidget *tree);
    // The library files of the program folder, as the hidden file list showed them.
    QStringList FileListBox1() const;
    void ADOConnectDBExecute();
    void OpenADOConnectDBExecute();
    void ODBCClick();
    void TIQLibClick();
    void Access1Click();
    void xbase1Click();
    void prodox1Click();
    void Excel2Click();
    void DSNClick();
    void OpenPopupMenuPopup();
    void OpenFileMenuItemClick(QAction *item);
    void Action6Execute();
    void BitBtn1Click();
    void BitBtn2Click();
    void Panel4MouseDown(const QPoint &globalPos);
    void ToolButton1Click();
    void TreeView3Click();
    void usys_DataTableExecute();
    void TreeView2Click();
    void N55Click();
    void LibNameExecute();
    void UpdateSystemDBExecute();

    // ---- grid-window commands, settings and the bar's colours (main_grid.cpp) ----------------
    void printsetExecute();
    void TJExecute();
    void StatListExecute();
    void N37Click();
    // SetGrid1..SetGrid4: both line kinds, row lines, column lines, none.
    void SetGridLinesClick(int item);
    void SetGrid5Click();
    void EditModeExecute();
    // AppendData (1) and InsertData (0): only in edit mode.
    void ImportDataExecute(int mode);
    void SetGridExecute();
    void SelectItemExecute();
    void InsertDateExecute();
    void InsertTimeExecute();
    void InsertFileExecute();
    void InsertSymbolExecute();
    void OpenLnkExecute();
    // Step S: the settings dialog, then the title and the background applied.
    void SystemSetExecute();
    // Messages: the new ones (or "没有发现新消息!"), the history, the compose dialog.
    void InfoViewExecute();
    void HistoryExecute();
    void PublishExecute();
    // At a login: the count of the user's unread messages in the status bar, when there are.
    void announceUnreadMessages();
    // The online users and the operation log.
    void OnlineExecute();
    void logExecute();
    // The colour dialog (its colour is taken even when cancelled), then ApplyOutlookColors.
    void Panel9Click();
    void ApplyOutlookColors();
    QColor outlookColor() const;
    // The settings dialog's "缺省": both bar gradients from $9F4406 to $CC5E2E.
    void DefaultOutlookColors();
    // The settings dialog's "创建应用菜单" and "显示地址栏", applied at once.
    void ApplyMenuChoice(bool applicationMenu);
    void ShowAddressBar(bool on);

    // ---- web panel and address bar (main_web.cpp) ------------------------------------------
    // Shows the home page once the current event has been handled and a window that waits for
    // the user (the login) has painted.
    void RequestHomePage();
    void WMShowHomePage();
    void NavigateWeb();
    // The link handler: may replace the URL; true when it handled the link itself (cancel).
    bool WebBrowser1BeforeNavigate2(QString &url);
    void WebBrowser1DownloadComplete();
    void WebBrowser1StatusTextChange(const QString &text);
    QString GetFavoritesFolder();
    void BuildFavoritesMenu(const QString &folder, QMenu *parentItem);
    void FavoriteClick(QAction *item);
    void LoadTypedURLs();
    void HomeClick();
    void IEHomeClick();
    void ToolButton4Click();
    void HTML1Click();
    void XML1Click();
    void AddressFindClick();
    void searchClick();
    void N73Click();
    void N74Click();
    void N75Click();
    void webControlExecute();
    // The page in the panel, when the panel is shown.
    bool webPageShown() const;

    // ---- tools, help and administration commands (main_tools.cpp) ---------------------------
    void ExtProgramExecute(int tag);
    void OpenWordExecute();
    void OpenExcelExecute();
    void HelpDocExecute();
    void ToolButton2Click();
    void N40Click();
    void DictonaryExecute();

    // ---- appearance, music and bars (main_desktop.cpp) ---------------------------------------
    void SetBgPictureExecute();
    void RemovePictExecute();
    void BGColorExecute();
    void UseBgPictureExecute();
    void MusicExecute();
    void setMusicExecute();
    void OpenBGMusicExecute();
    void CloseMusicExecute();
    void CloseWavExecute();
    // What the player could not play: a message where the user just chose the music, else
    // the status line once a run.
    void soundProblem(const QString &text, const QString &file);
    void placeToolBars(Qt::ToolBarArea area);
    void HideToolsExecute();
    void ToolbarExecute();
    void N53Click();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Tests reach this state through TfrmMainProbe, and the controls by their component names.
    friend class TfrmMainProbe;

    bool OutlookClickBusy = false;    // a bar click is being handled
    bool OpenAsGrid = false;          // a data window goes to the grid window too
    bool CanEditCurrentApp = false;
    bool IsCurrentAppOwner = false;
    AppRecord CurModule;              // the catalogue row being opened
    QMenu *PopupMenuCenter = nullptr;
    QAction *EditExtAppItem = nullptr;   // "编辑外部应用..."
    QAction *MusicItem = nullptr;        // "设置为背景音乐"
    QAction *OpenNodeItem = nullptr;     // the hidden open command
    QString SoundFileName;               // the sound node clicked last
    bool OpenFileGiven = false;
    bool ParadoxFolderOpen = false;
    QString ParadoxFolder;   // with a trailing "/"
    OpenDialogState OpenLib;
    // The modal choosers; empty ones show the real dialogs, tests script them.
    std::function<bool(OpenDialogState &)> OpenLibDialog;        // false when cancelled
    std::function<QString()> NewLibraryDialog;                    // "新建资源库"
    std::function<QString(const QString &proposed)> SaveDialog2;  // "库文件备份"
    std::function<bool()> ConnectionDialog;                       // "用户登录"
    std::function<QString()> DataLinkDialog;                      // the ODBC chooser
    std::function<QString()> InsertFileDialog;                    // OpenDialog2
    QMenu *PopupMenuGrid = nullptr;
    QMenu *PopupMenuCode = nullptr;
    QAction *SetGrid5 = nullptr;
    QFrame *Panel4 = nullptr;             // Panel_DB's title strip
    QToolButton *SpeedButton3 = nullptr;  // its close button
    QToolButton *ToolButton1 = nullptr;   // "资源列表" (hidden)
    QAction *N55 = nullptr;
    QList<QIcon> ImageList7;              // the recent-files tree

    bool WorkspaceOpen = false;
    bool ConnectionReady = false;
    bool InitialOpenDone = false;
    bool MainClosing = false;
    int ResourcePaneWidth = 180;
    QString BrowserStatusText;
    bool LinkInterceptOn = false;
    QString CurrentWebAddress;
    QString HomePageAddress;
    WebBrowser *WebBrowser1 = nullptr;
    QToolBar *ToolBar2 = nullptr;
    QComboBox *URLs = nullptr;
    QLineEdit *AddressEdit = nullptr;
    int AddressEditTag = 0;
    QToolButton *AddressFind = nullptr;
    QToolButton *myComputer = nullptr;
    QToolButton *ToolButton4 = nullptr;
    QToolButton *Home = nullptr;
    int HomeTag = 0;                   // the panel was covered by a data window
    QToolButton *IEHome = nullptr;
    QToolButton *ToolButton11 = nullptr;
    QToolButton *search = nullptr;
    QMenu *popupIESet = nullptr;
    QMenu *PopupMenuFavorites = nullptr;
    QMenu *Favorites = nullptr;
    QMenu *Computer = nullptr;
    QMenu *PopupMenu4 = nullptr;
    QString OpenDialogWebFilter;
    // The modal choosers of this part; empty ones show the real dialogs, tests answer them.
    std::function<QString(const QString &title, const QString &filter)> FileChooser;
    QString LibraryHint;
    int OpenFileKind = -1;
    bool MusicStopped = true;
    bool SoundPaused = false;
    bool TreeEdited = false;
    int SkinID = 0;   // the skin applied at creation
    OutlookHeader *PopupHeader = nullptr;
    OutlookButton *PopupButton = nullptr;

    // The two settings files the window keeps open.
    std::unique_ptr<ProfileFile> TiqIni;       // ini\tiq.ini
    std::unique_ptr<ProfileFile> ProgramIni2;  // ini\tiq2000.ini

    // Icon lists, by the indices the menus and the bar use.
    QList<QIcon> ImageList1;   // menu items
    QList<QIcon> ImageList2;   // bar buttons
    QList<QIcon> ImageList3;   // program icons
    QList<QIcon> ImageList4;   // bar headers

    QWidget *ClientHost = nullptr;   // the frame's central widget
    QSplitter *Splitter1 = nullptr;
    QWidget *ScrollBox1 = nullptr;   // the resource pane
    QFrame *Panel1 = nullptr;        // the pane's header
    QLabel *Panel1Caption = nullptr;
    QToolButton *btnTree = nullptr;
    QStackedWidget *PaneStack = nullptr;
    OutlookBar *mxOutlookBarPro = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QTreeWidget *TreeView2 = nullptr;
    QTreeWidget *TreeView3 = nullptr;
    QToolButton *btnSize = nullptr;
    QToolButton *btnSize1 = nullptr;
    QWidget *ClientArea = nullptr;
    QMdiArea *MdiClient = nullptr;
    QWidget *WebPanel = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Image2 = nullptr;
    QFrame *Panel_DB = nullptr;
    QGroupBox *RadioGroup1 = nullptr;
    QList<QRadioButton *> RadioGroup1Items;
    QPushButton *btnDBOpen = nullptr;
    QPushButton *btnDBCancel = nullptr;
    QFrame *Panel_wait = nullptr;
    QLabel *Panel_wait_caption = nullptr;
    QLabel *Image0 = nullptr;
    QLabel *Image01 = nullptr;
    QLabel *Image = nullptr;
    std::unique_ptr<MusicPlayer> MediaPlayer1;
    QToolButton *UnreadNotice = nullptr;   // "您有n条新消息" in the status bar, after a login
    QString m_chosenMusic;          // the music file the user has just chosen
    QSet<QString> m_soundReports;   // the sound problems the status line has told
    QColorDialog *ColorDialog1 = nullptr;   // built on first use: see colorDialog()
    QColorDialog &colorDialog();
    DataSet *Table1 = nullptr;
    QTimer *Timer1 = nullptr;
    QTimer *Timer2 = nullptr;

    QMenuBar *MainMenu1 = nullptr;   // the application menu, rebuilt at every build
    QMenu *MainMenu2 = nullptr;      // the fixed "文件(&F)" menu
    QMenu *MainMenu3 = nullptr;      // the help menu
    QMenuBar *ActionMainMenuBar1 = nullptr;
    QToolBar *ActionMainMenuBarHost = nullptr;
    QToolBar *ActionToolBar1 = nullptr;
    QToolBar *ActionToolBar2 = nullptr;
    QToolBar *CoolBar2 = nullptr;
    QToolButton *btnWindowList = nullptr;
    QToolButton *btnMenu = nullptr;
    QToolButton *btnDict = nullptr;
    QToolButton *btnOpen = nullptr;
    QToolButton *ToolButtonNew = nullptr;
    QToolButton *ToolButton5 = nullptr;
    QMenu *PopupMenuSys = nullptr;
    QAction *mnuSys = nullptr;
    QAction *mnuTool = nullptr;
    QAction *mnuTree = nullptr;
    QMenu *barStyle = nullptr;
    QList<QAction *> StyleItems;   // the style menu's items and the copied "显示风格" ones
    QAction *mnuBK = nullptr;
    QMenu *IconMenu1 = nullptr;
    QMenu *IconMenu2 = nullptr;
    QMenu *OpenPopupMenu = nullptr;
    QMenu *RecentMenu = nullptr;   // "历史打开"
    QMenu *popMenu = nullptr;

    void FormCreate();
    void createWebPanel();
    void createToolCommands();
    void createDesktopCommands();
    QString chooseFile(const QString &title, const QString &filter);
    void navigatePanel(const QString &url);
    // Shows a page file in the web panel, its name in the address bar.
    void showLocalPage(const QString &file);
    void setWebState(const QString &appId);
    QUrl pageUrl(const QString &address) const;
    bool m_homeAsked = false;     // the home page was asked for by the user ("主页面")
    bool m_homeQueued = false;
    Build m_build = Build::Whole;
    bool m_hiddenPartsBuilt = false;
    // Runs `work` now, or once a window that waits for the user (the login) has painted for
    // the first time.
    void afterShown(std::function<void()> work, int tries = 0);
    // Builds the hidden parts once the login over the window has painted.
    void requestHiddenParts();
    bool m_entryQueued = false;   // an address-bar entry waits to be sent
    ActionState actionState() const;
    void createActions();
    void createMenus();
    void createGridCommands();
    void createPanes();
    void createStatusBar();
    void createPanels();
    void createTrees();
    void applyBackground();
    QAction *makeAction(const QString &name, const QString &caption, QObject *owner = nullptr);
    void setEnabled(const QString &name, bool on);
    void setToolVisible(QWidget *tool, bool on);
    void setPaneWidth(int width);
    bool hasSystemGroup() const;
    int paneWidth() const;
    void placeSizeButtons();
    void centrePanel(QWidget *panel, int offset);
    void showWindowMenu(bool on);
    void openStartupLibrary();
    void queueActivation();
    void createDataSourceCommands();
    void createDataSourcePanel();
    void openRequest(int kind, bool fileGiven = false);
    bool runOpenLibDialog();
    bool runConnectionDialog();
    void openPlainFile(int kind, const QString &file);
    void showWaitPanel(const QString &caption);
    void addBarButton(const QString &title, int imageIndex, int tag);
    void addMenuItem(const QString &child, const QString &parent, const QString &title,
                     int image, bool isDirectory, bool clickable);
    // opening and the tree
    void createTreeMenu();
    void setUpResourceTree();
    bool createNewDataWindow();
    void openApplication(const QString &title, const QString &kind);
    void openStatistics(const QString &title, const AppRecord &app);
    bool openGridWindow(const AppRecord &app);
    // A grid window just opened gets its fonts, columns and class tree, and the main window
    // its record commands and grid tool bar: the same whether it was opened or just made.
    void setUpGridWindow();
    // The grid tool bar comes with the open grid window and goes when that window is gone,
    // whichever way it was closed; the start page it covered comes back then.
    void showGridToolBar();
    // A grid window of its own whose frame reaches over the main window's bars is moved below
    // them, its bottom kept.
    void keepGridBelowBars(QWidget *grid);
    void gridWindowClosed();
    // The data-window path of both openers: the window of CurAppTitle, then the design right.
    void enterDataWindow();
    void startExternal(const QString &title, const QString &exeFileName, bool wholeWebPage);
    void playSound(const QString &path);
    void showOpeningWait(const QString &text);
    void hideWaitPanel();
    bool loginRequired();
    void reopenTable1();
    void clearOpeningState();
    QTreeWidgetItem *m_renaming = nullptr;
    QString m_renameOld;

    QHash<QString, QAction *> m_actions;
    QHash<QWidget *, QAction *> m_toolActions;
    int m_paneWidth = 1;             // the resource pane's width as last set or dragged
    QString m_hint;                  // the current status tip
    bool m_windowMenuShown = false;  // MainMenu1 is the window's menu
    QList<QLabel *> m_panels;
    QSet<QString> m_walked;          // codes already walked in this build
    QHash<QString, QTreeWidgetItem *> m_treeNodes;   // resource-tree node of each code walked
    bool m_activating = false;
    bool m_activationQueued = false;
    bool m_shownOnce = false;
    bool m_closeAsked = false;
    QPointer<QWidget> m_watchedGrid;
    QMetaObject::Connection m_gridWatch;
    QHash<QString, QMenu *> m_menuByName;
    QHash<QString, QAction *> m_itemByName;
};

extern TfrmMain *frmMain;

// The version compiled into the program (the about box shows it).
extern QString ProgramVersion;

inline const QString SystemTitle = QStringLiteral("岚拓礼品店管理系统2018");

// The application's exception handler: every exception that reaches the event loop is shown,
// and the program goes on.
void ApplicationExceptionHandler(const QString &message);

// The built-in icons of the window, by list and index.
QList<QIcon> MainImageList(int list);
