/*
 * Runs the application's grid window from opening to closing. OpenGridWindow writes the table,
 * title and filter to globals, builds the window and calls FormActivate, which applies the rights,
 * opens the records and sets up the view that the title and filter ask for. The constructor builds
 * the sets, the grid, the commands and the panels before FormCreate uses them. Commands are kept
 * by name in m_items, and setItemEnabled keeps a name in m_barredItems disabled. closeEvent
 * settles an open edit, saves the layout and clears frmDBGrid, after which another window can
 * open.
 */
#include "grid/dbgrid.h"
#include "grid/RowHeights.h"

#include "grid/EditRules.h"
#include "grid/RecordSets.h"
#include "grid/GridSearch.h"

#include "core/AppCatalog.h"
#include "core/ClassTree.h"
#include "core/DataModule.h"
#include "core/DictLookup.h"
#include "core/DictRules.h"
#include "core/Globals.h"
#include "core/GridState.h"
#include "core/ImportExport.h"
#include "core/ProgramSettings.h"
#include "core/SessionWindows.h"
#include "grid/GridRules.h"
#include "platform/db/Connection.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/GridPrinter.h"
#include "platform/ui/Msg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

// The main window is a sibling of this subsystem: it is reached by its object names only.
QWidget *mainWindow()
{
    // The result is null when no top-level widget has this name, and the callers test for that:
    // without a main window the wait panel is left alone and the grid window keeps its own place.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("frmMain"))
            return w;
    }
    return nullptr;
}

void hideMainWaitPanel()
{
    if (QWidget *main = mainWindow()) {
        if (auto *panel = main->findChild<QWidget *>(QStringLiteral("Panel_wait")))
            panel->hide();
    }
}

bool debugArgument()
{
    // Element 0 is the program's name, so the marker has to be the first real argument. FormCreate
    // then keeps the window out of the main window's MDI area.
    const QStringList args = QCoreApplication::arguments();
    return args.size() > 1 && args.at(1) == QLatin1String("{debug}");
}

TfrmDBGrid *openWindow()
{
    // The cast gives null both when no window is registered and when frmDBGrid points to an object
    // of another class, so the caller needs a single test.
    return dynamic_cast<TfrmDBGrid *>(frmDBGrid);
}

// The main window's grid commands act on this window. It is transient for the main window,
// so that the window manager keeps it above it (a click on the main window's bar, or a
// question that bar's command asks, never buries it), and it covers the main window's work
// area only: not maximised over the menus and the bar that hold those commands.
void placeOverMainWindow(QWidget *w)
{
    // Has to run before the window is shown: setWindowFlags hides a widget that is already
    // visible. Without a visible main window the flags and the place stay as they are.
    auto *main = qobject_cast<QMainWindow *>(mainWindow());
    if (!main || !main->isVisible())
        return;
    // X11 names the transient parent of dialog-kind windows only; the window keeps the
    // buttons of a main window.
    w->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                      | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    w->winId();   // the native window, marked transient before it is mapped
    if (QWindow *own = w->windowHandle(); own && main->windowHandle())
        own->setTransientParent(main->windowHandle());
    QWidget *area = main->centralWidget() ? main->centralWidget() : main;
    // The grid window's own frame is that of the main window: the same window manager.
    const QRect inner = main->geometry();
    const QRect outer = main->frameGeometry();
    const int title = std::max(0, inner.top() - outer.top());
    const int border = std::max(0, inner.left() - outer.left());
    const QRect work(area->mapToGlobal(QPoint(0, 0)), area->size());
    // setGeometry places the client area, so room for the window's own frame is taken off first.
    // With a title of 30, a border of 4 and a work area of 1200 x 800 at (4, 90), the client
    // becomes 1192 x 766 at (8, 120).
    const QRect client = work.adjusted(border, title, -border, -border);
    // A work area that leaves 200 pixels or less in width, or 150 or less in height, is not used
    // and the window keeps its own size.
    if (client.width() > 200 && client.height() > 150)
        w->setGeometry(client);
}

void bringBack(QWidget *w)
{
    // show() keeps the minimised state, so a minimised window needs showNormal to come back.
    if (w->isMinimized())
        w->showNormal();
    else
        w->show();
    w->raise();
    w->activateWindow();
}

} // namespace

// ---- opening ----------------------------------------------------------------------------------

void OpenGridWindow(const QString &table, const QString &title, const QString &condition,
                    const AppRecord &app)
{
    // One grid window is registered at a time. If there is one, it is brought forward and the
    // request ends here without opening the new table; a request for a different application also
    // gets the message naming the open one.
    if (TfrmDBGrid *w = openWindow()) {
        if (OpenGridTitle != CurAppTitle) {
            Msg::info(QStringLiteral("请先关闭当前已经打开的应用【") + OpenGridTitle
                      + QStringLiteral("】，再进入新的应用!"));
        } else {
            QApplication::restoreOverrideCursor();
        }
        if (w->m_subWindow)
            w->m_subWindow->showMaximized();
        else
            bringBack(w);
        hideMainWaitPanel();
        // With GridOpened set, FormActivate stops after the tool visibility, so coming back does
        // not build the view or query the records again.
        GridOpened = true;
        return;
    }
    // These globals must be filled before the constructor runs: FormCreate takes the window title
    // from GridModuleTitle, and FormActivate reads GridTableName and GridOpenFilter. GridOpened
    // goes back to false so that the first activation does its full work.
    GridOpened = false;
    GridTableName = table;
    GridModuleTitle = title;
    GridDeptRestricted = false;
    QString deptCondition;
    // The department limit applies to logged-in users of levels other than 0 and 1, in an
    // application that names a department field, and then only if the table has that field. Level
    // 1 gets the caller's condition alone, as level 0 does.
    if (!NoSystemTables && LoggedIn && CurUserLevel != 0 && CurUserLevel != 1
        && !CurAppDeptField.isEmpty()) {
        GridDeptRestricted = TableHasField(table, CurAppDeptField);
    }
    GridOpenFilter = GridDeptRestricted
                         ? GridRules::JoinDeptCondition(condition, CurAppDeptField, CurUserGroup)
                         : condition.trimmed();
    auto *w = new TfrmDBGrid(app);
    if (GridDeptRestricted)
        w->DeptFilter = GridOpenFilter;
    w->setWindowTitle(title);
    // The constructor may already have put the window into an MDI sub-window, so m_subWindow is
    // tested after it to choose how the window is shown.
    if (w->m_subWindow) {
        w->m_subWindow->showMaximized();
    } else {
        placeOverMainWindow(w);
        w->show();
        w->raise();
        w->activateWindow();
    }
    // The records are opened by this call and do not wait for the window manager to send an
    // activation. An activation that arrives while it runs is turned away by m_activating.
    w->FormActivate();
}

// ---- creation ---------------------------------------------------------------------------------

TfrmDBGrid::TfrmDBGrid(const AppRecord &app, QWidget *parent)
    : QMainWindow(parent), m_app(app), m_bareTable(app.id <= 0 && StatWizardMode)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmDBGrid"));
    setWindowTitle(QStringLiteral("应用表格"));
    frmDBGrid = this;
    // createComponents has to come before FormCreate, which writes to the status panels, may hide
    // CoolBar and configures ADOQuery.
    createComponents();
    FormCreate();
    // The window ends with the session that opened it, after its question about an edit.
    SessionWindows::join(this, {[this] { return askAtSessionEnd(); },
                                [this] { m_keptEditAnswer.reset(); }});
}

// A closed window is deleted later from the event loop, and by then frmDBGrid may already name a
// newer window; so it is cleared only while it still points to this one. Detaching the source
// keeps the grid from reading records while the members and child objects are destroyed.
TfrmDBGrid::~TfrmDBGrid()
{
    // FormDestroy
    if (frmDBGrid == this)
        frmDBGrid = nullptr;
    if (DBGrid1)
        DBGrid1->setDataSource(nullptr);
}

void TfrmDBGrid::FormCreate()
{
    WriteLog(QStringLiteral("进入"), CurAppTitle);
    UpdateLockKeyColours();
    setItemVisible(QStringLiteral("btnEdit"), CurAppFlag);
    // Without the system tables the window lives as a sub-window of the main window's MDI area and
    // hides its own tool bars; m_mdiChild later decides which rights and rules steps FormActivate
    // runs. If no main window or no area is found, it stays a window of its own.
    if (NoSystemTables && !debugArgument()) {
        if (QWidget *main = mainWindow()) {
            if (auto *area = main->findChild<QMdiArea *>()) {
                m_mdiChild = true;
                m_subWindow = area->addSubWindow(this);
                m_subWindow->setAttribute(Qt::WA_DeleteOnClose);
                CoolBar->hide();
            }
        }
    }
    // Panel 7 is the eighth and last label, made by createStatusBar for the report title.
    // FormActivate reads its text back as the printed page header.
    StatusPanels[7]->setText(CurAppReportTitle);
    StatusPanels[7]->setToolTip(CurAppReportTitle);   // for a title wider than the window
    setWindowTitle(GridModuleTitle);
    ADOQuery->setDatabase(Db::shared());
    ADOQuery->setFiltered(true);
    attachRules();
    // Before any row is read: a content font set over rows has the row header measured and
    // the rows laid out again. The opener sets them once more after the columns; the same
    // fonts then change nothing.
    LoadGridFonts();
}

// The name is the key by which rights, modes and activation rules reach a command, so it has to be
// unique: a second item of the same name would take the first one's place in m_items, and the
// first could no longer be hidden or disabled by name. Without a menu the action just belongs to
// the window and the caller places it.
QAction *TfrmDBGrid::makeItem(const QString &name, const QString &caption, QMenu *menu)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    if (menu)
        menu->addAction(a);
    m_items.insert(name, a);
    return a;
}

// An unknown name is ignored, so a rule may name a command this window does not have.
void TfrmDBGrid::setItemVisible(const QString &name, bool on)
{
    if (QAction *a = m_items.value(name))
        a->setVisible(on);
}

// The barred names win over the caller: for a user without the add right, setItemEnabled with
// "mnuAdd" and true still leaves the item disabled. Calling setEnabled on the action itself goes
// past this rule.
void TfrmDBGrid::setItemEnabled(const QString &name, bool on)
{
    if (QAction *a = m_items.value(name))
        a->setEnabled(on && !m_barredItems.contains(name));
}

// The order matters: the sets come first, then the source, the grid and the printer that refer to
// them. createMenus connects to DBGrid1 and its view, and createPanels puts the grid and the
// CoolBar made by createToolBars into the layout.
void TfrmDBGrid::createComponents()
{
    const auto makeSet = [this](const char *name) {
        auto *ds = new DataSet(this);
        ds->setObjectName(QLatin1String(name));
        return ds;
    };
    // The window's records come through the one door that gives them the application's rules.
    m_sets = std::make_unique<AppRecordSets>([this] { syncRules(); });
    m_rules = &m_sets->rules();
    ADOQuery = m_sets->make(AppRecordSets::Role::Records, this, QStringLiteral("ADOQuery"),
                            nullptr);
    ADOQuery1 = m_sets->make(AppRecordSets::Role::Records, this, QStringLiteral("ADOQuery1"),
                             nullptr);
    // These four are plain work sets: unlike ADOQuery and ADOQuery1 they are not made by m_sets.
    QueryTmp = makeSet("QueryTmp");
    QueryLocate = makeSet("QueryLocate");
    ADOTableKC = makeSet("ADOTableKC");
    ADOTableMX = makeSet("ADOTableMX");
    DataSource1 = new DataSource(ADOQuery, this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));

    DBGrid1 = new DataGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setDataSource(DataSource1);
    DBGrid1->setReadOnly(true);
    DBGrid1->setIndicator(true);
    DBGrid1->setSelectionKind(DataGrid::SelectionKind::MultiRow);
    // Rows fit their text; only the rows in view are measured, so a large table stays fast.
    FitRowHeightsToText(DBGrid1->view());
    PrintDBGridEh1 = std::make_unique<GridPrinter>(*DBGrid1);
    PrintDBGridEh1->PageFooter.center = QStringLiteral("第 &[page] 页");

    createToolBars();
    createMenus();
    createPanels();
    createStatusBar();
    createSearchCommands();

    DBGrid1->setCellColorHook([this](int row, int column, QColor &bg, QColor &fg, QFont &font) {
        DBGrid1GetCellParams(row, column, bg, fg, font);
    });
    DBGrid1->setDrawCellHook([this](QPainter *p, const QRect &r, int row, int column) {
        return DBGrid1DrawColumnCell(p, r, row, column);
    });
    // Exports and printouts read the attachment cells as the screen shows them.
    DBGrid1->setCellTextHook([this](int row, int column) {
        return attachmentCellText(row, column, DBGrid1);
    });
    DBGrid1->setEnterKeyHook([this] { return DBGrid1KeyDown(); });
    connect(DBGrid1, &DataGrid::titleClicked, this, &TfrmDBGrid::DBGrid1TitleBtnClick);
    connect(DBGrid1, &DataGrid::rowsCounted, this, &TfrmDBGrid::showRecordPosition);
    connect(DBGrid1, &DataGrid::cellDoubleClicked, this,
            [this](int row, int column) { DBGrid1DblClick(row, column); });
    connect(DBGrid1->view(), &QAbstractItemView::clicked, this,
            [this](const QModelIndex &i) { DBGrid1CellClick(i.row(), i.column()); });
    // Six signals share one handler, so a move, a change of state, an edit, a removal and a
    // switched set refresh the same display. FormActivate also calls it directly at the end of the
    // ordinary set-up.
    const auto change = [this] { DataSource1DataChange(); };
    connect(DataSource1, &DataSource::scrolled, this, change);
    connect(DataSource1, &DataSource::stateChanged, this, change);
    connect(DataSource1, &DataSource::dataSetChanged, this, change);
    connect(DataSource1, &DataSource::dataSetSwitched, this, change);
    connect(DataSource1, &DataSource::recordChanged, this, change);
    connect(DataSource1, &DataSource::rowRemoved, this, change);
}

// Two bars share CoolBar: ToolBar2 carries the ordinary commands and ToolBar1 the three class
// commands. ToolBar1 starts hidden, and the student view in FormActivate swaps the two.
void TfrmDBGrid::createToolBars()
{
    CoolBar = new QWidget(this);
    CoolBar->setObjectName(QStringLiteral("CoolBar"));
    auto *bars = new QHBoxLayout(CoolBar);
    bars->setContentsMargins(0, 0, 0, 0);
    ToolBar2 = new QToolBar(CoolBar);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar1 = new QToolBar(CoolBar);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->hide();
    bars->addWidget(ToolBar2);
    bars->addWidget(ToolBar1);
    bars->addStretch();

    const auto button = [this](const char *name, const QString &caption) {
        QAction *a = makeItem(QLatin1String(name), caption);
        ToolBar2->addAction(a);
        return a;
    };
    QAction *edit = button("btnEdit", QStringLiteral("  编辑  "));
    edit->setCheckable(true);
    // triggered comes from a click, a shortcut or trigger(), not from setChecked, so code can set
    // the mark without starting EditModeClick.
    connect(edit, &QAction::triggered, this, [this] { EditModeClick(); });
    connect(button("btnDetail", QStringLiteral("  窗体  ")), &QAction::triggered, this,
            [this] { btnDetailClick(); });
    connect(button("btnAdd", QStringLiteral("  添加  ")), &QAction::triggered, this,
            [this] { btnAddClick(); });
    connect(button("btnModi", QStringLiteral("  修改  ")), &QAction::triggered, this,
            [this] { btnModiClick(); });
    connect(button("btnCancel", QStringLiteral("  取消  ")), &QAction::triggered, this, [this] {
        try {
            ADOQuery->cancel();
        } catch (const DataSetError &e) {
            Msg::error(e.message());
        }
    });
    connect(button("btnSave", QStringLiteral("  保存  ")), &QAction::triggered, this,
            [this] { btnSaveClick(); });
    connect(button("btnDel", QStringLiteral("  删除  ")), &QAction::triggered, this,
            [this] { btnDelClick(); });
    connect(button("refresh", QStringLiteral(" 刷新 ")), &QAction::triggered, this,
            [this] { refreshClick(); });
    connect(button("btnPrint", QStringLiteral("  打印  ")), &QAction::triggered, this,
            [this] { btnPrintClick(); });
    button("btnQuery", QStringLiteral("  查询  "));
    connect(button("btnStat1", QStringLiteral("  统计  ")), &QAction::triggered, this,
            [this] { btnStatClick(); });
    button("ToolButton2", QStringLiteral("  设置  "));
    for (const auto &[name, caption] :
         {std::pair{"btnTM", u"条码"}, std::pair{"btnpwd", u"装备交接"},
          std::pair{"btndfcalc", u"党费计算"}, std::pair{"btnFz", u"转正"},
          std::pair{"btnxj", u"销假"}, std::pair{"btngh", u"归还"},
          std::pair{"btnMobile", u"手机归属"}}) {
        button(name, QString::fromUtf16(caption))->setVisible(false);
    }
    connect(item(QStringLiteral("btnFz")), &QAction::triggered, this, [this] { btnFzClick(); });
    // The braced list needs one element type, so the handlers in it must share one signature; a
    // handler with a different signature has to be connected on its own.
    for (const auto &[name, handler] :
         {std::pair{"btnTM", &TfrmDBGrid::btnTMClick}, std::pair{"btnpwd", &TfrmDBGrid::btnpwdClick},
          std::pair{"btndfcalc", &TfrmDBGrid::btndfcalcClick},
          std::pair{"btnxj", &TfrmDBGrid::btnxjClick}, std::pair{"btngh", &TfrmDBGrid::btnghClick},
          std::pair{"btnMobile", &TfrmDBGrid::btnMobileClick}})
        connect(item(QLatin1String(name)), &QAction::triggered, this, handler);
    connect(button("closewindow", QStringLiteral("  关闭  ")), &QAction::triggered, this,
            [this] { closewindowClick(); });
    // These three go on ToolBar1 and start hidden; the student view shows the one that
    // GridRules::StudentViewButton names for the module and hides the others.
    for (const char *name : {"btnBYCL", "btnSJCL", "btnBJTZ"}) {
        QAction *a = makeItem(QLatin1String(name), QString());
        a->setVisible(false);
        ToolBar1->addAction(a);
    }
    item(QStringLiteral("btnBYCL"))->setText(QStringLiteral("毕业处理"));
    item(QStringLiteral("btnSJCL"))->setText(QStringLiteral("升级处理"));
    item(QStringLiteral("btnBJTZ"))->setText(QStringLiteral("学生调班"));
    connect(item(QStringLiteral("btnBYCL")), &QAction::triggered, this, &TfrmDBGrid::btnBYCLClick);
    // Both buttons move the checked students to another class.
    connect(item(QStringLiteral("btnBJTZ")), &QAction::triggered, this, &TfrmDBGrid::btnBJTZClick);
    connect(item(QStringLiteral("btnSJCL")), &QAction::triggered, this, &TfrmDBGrid::btnBJTZClick);
}

// Builds the menu bar, the pop-ups and their shortcuts. Items are found again by name, so some get
// their handler far from where they are made: N82 of the record menu is connected by the
// navigation helper near the end, together with N81, N83 and N84 of the pop-up. A connection moved
// above the makeItem call it relies on would ask item() for a name that is not registered yet.
void TfrmDBGrid::createMenus()
{
    MainMenu21 = menuBar();
    MainMenu21->setObjectName(QStringLiteral("MainMenu21"));
    // The menu's own action is registered under the menu's name, so hiding or barring "mnudup" or
    // "mnuMul" works on the whole sub-menu. The entries inside keep their own enabled state.
    const auto menu = [this](QMenu *parent, const char *name, const QString &caption) {
        QMenu *m = parent ? parent->addMenu(caption) : MainMenu21->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        m->menuAction()->setObjectName(QLatin1String(name));
        m_items.insert(QLatin1String(name), m->menuAction());
        return m;
    };
    // A null slot returns the action unconnected, for N1 and AllRow, which call the grid's
    // selectAll directly. The wrapping function drops the checked argument of triggered, since
    // these slots take none.
    const auto on = [this](QAction *a, void (TfrmDBGrid::*slot)()) {
        if (!slot)
            return a;
        connect(a, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
        return a;
    };

    // 记录
    QMenu *rec = menu(nullptr, "mnuRecordMenu", QStringLiteral("记录(&R)"));
    QAction *add = makeItem(QStringLiteral("mnuAdd"), QStringLiteral("添加"), rec);
    add->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    on(add, &TfrmDBGrid::addClick);
    QAction *ins = makeItem(QStringLiteral("mnuIns"), QStringLiteral("插入"), rec);
    ins->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
    on(ins, &TfrmDBGrid::insertClick);
    on(makeItem(QStringLiteral("mnuEdit"), QStringLiteral("编辑"), rec), &TfrmDBGrid::btnModiClick);
    QAction *del = makeItem(QStringLiteral("mnuDel"), QStringLiteral("删除"), rec);
    del->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    on(del, &TfrmDBGrid::btnDelClick);
    on(makeItem(QStringLiteral("DeleteAll"), QStringLiteral("清空记录"), rec),
       &TfrmDBGrid::DeleteAllClick);
    rec->addSeparator();
    makeItem(QStringLiteral("N82"), QStringLiteral("第一条"), rec);
    rec->addSeparator();
    QAction *carr = makeItem(QStringLiteral("mnucarr"), QStringLiteral("携带模式"), rec);
    carr->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+C")));
    carr->setCheckable(true);
    carr->setStatusTip(QStringLiteral("新添记录时(Ctrl+A或Ctrl+I)自动复制上一条记录的内容！"));
    on(carr, &TfrmDBGrid::mnucarrClick);
    on(makeItem(QStringLiteral("mnuAge"), QStringLiteral("年龄自动计算"), rec),
       &TfrmDBGrid::mnuAgeClick);
    // Code and Code1 start disabled. The last branch of applyRightsAndModes enables them when
    // GetFromTables or GetRangeList answers true for the application; in update-only and query
    // mode that branch is not reached.
    QAction *code = makeItem(QStringLiteral("Code"), QStringLiteral("数据表"), rec);
    code->setEnabled(false);
    connect(code, &QAction::triggered, this, [this] { GridExtensions::showCodeTables(*this); });
    QAction *code1 = makeItem(QStringLiteral("Code1"), QStringLiteral("代码维护"), rec);
    code1->setEnabled(false);
    connect(code1, &QAction::triggered, this,
            [this] { GridExtensions::showListMaintenance(*this); });
    rec->addSeparator();
    on(makeItem(QStringLiteral("N54"), QStringLiteral("关闭"), rec), &TfrmDBGrid::closewindowClick);

    // 数据
    QMenu *data = menu(nullptr, "mnuDataMenu", QStringLiteral("数据(&D)"));
    QAction *imp = makeItem(QStringLiteral("mnudata"), QStringLiteral("数据导入"), data);
    imp->setStatusTip(QStringLiteral("Excel数据导入"));
    on(imp, &TfrmDBGrid::mnudataClick);
    QAction *exp = makeItem(QStringLiteral("mnuExport"), QStringLiteral("数据导出"), data);
    exp->setStatusTip(QStringLiteral("导出当前表格中数据项及内容"));
    on(exp, &TfrmDBGrid::DataExportClick);
    QAction *rep = makeItem(QStringLiteral("mnuRep"), QStringLiteral("替换"), data);
    connect(rep, &QAction::triggered, this, [this] {
        GridExtensions::showReplaceDialog(*this);
    });
    makeItem(QStringLiteral("mnuRefresh"), QStringLiteral("刷新"), data);
    connect(item(QStringLiteral("mnuRefresh")), &QAction::triggered, this, [this] {
        BuildClassTree();
        GridExtensions::refreshPanels(*this);
    });
    data->addSeparator();
    QAction *statistics = makeItem(QStringLiteral("SBTJ"), QStringLiteral("设备统计表"), data);
    statistics->setVisible(false);
    connect(statistics, &QAction::triggered, this, &TfrmDBGrid::SBTJClick);
    QAction *scrap = makeItem(QStringLiteral("bfbatch"), QStringLiteral("批量报废"), data);
    scrap->setVisible(false);
    connect(scrap, &QAction::triggered, this, &TfrmDBGrid::bfbatchClick);
    QAction *fileOp = makeItem(QStringLiteral("mnuFileOP"), QStringLiteral("文件操作"), data);
    fileOp->setVisible(false);

    // 查看
    QMenu *view = menu(nullptr, "mnuViewMenu", QStringLiteral("查看(&V)"));
    makeItem(QStringLiteral("GroupLine1"), QString(), view)->setSeparator(true);
    item(QStringLiteral("GroupLine1"))->setVisible(false);
    QAction *dept = makeItem(QStringLiteral("mnuDept"), QStringLiteral("三级分组"), view);
    dept->setCheckable(true);
    dept->setVisible(false);
    for (const auto &[name, caption] :
         {std::pair{"mnuBm", u"按部门显示"}, std::pair{"mnubm1", u"按部门分组"},
          std::pair{"mnuFl", u"按分类显示"}, std::pair{"mnufl1", u"按分类分组"},
          std::pair{"mnuUserGroup", u"自定义分组"}}) {
        makeItem(QLatin1String(name), QString::fromUtf16(caption), view)->setVisible(false);
    }
    // Both department items run the same handler, and the loop below does the same for the two
    // category items with false. applyTreeSources triggers mnuBm or mnuFl from code and so takes
    // the same path as a click.
    for (const char *name : {"mnuBm", "mnubm1"})
        connect(item(QLatin1String(name)), &QAction::triggered, this, [this] {
            showTreeSource(true);
            GridExtensions::runTreeSource(*this, true);
        });
    for (const char *name : {"mnuFl", "mnufl1"})
        connect(item(QLatin1String(name)), &QAction::triggered, this, [this] {
            showTreeSource(false);
            GridExtensions::runTreeSource(*this, false);
        });
    makeItem(QStringLiteral("mnuRecord"), QStringLiteral("显示记录数"), view)->setCheckable(true);
    view->addSeparator();
    QAction *lines[4] = {
        makeItem(QStringLiteral("N3"), QStringLiteral("水平/垂直网格线"), view),
        makeItem(QStringLiteral("N12"), QStringLiteral("水平网格线"), view),
        makeItem(QStringLiteral("N13"), QStringLiteral("垂直网格线"), view),
        makeItem(QStringLiteral("N20"), QStringLiteral("空网格线"), view)};
    // Item i takes kinds[i], so the two arrays must keep the same order: N12 at index 1 gives
    // Rows, the horizontal lines. The kind is copied into the connected function, because the
    // array is gone by the time the item is used.
    const DataGrid::GridLines kinds[4] = {DataGrid::GridLines::Both, DataGrid::GridLines::Rows,
                                          DataGrid::GridLines::Columns,
                                          DataGrid::GridLines::None};
    for (int i = 0; i < 4; ++i) {
        const DataGrid::GridLines k = kinds[i];
        connect(lines[i], &QAction::triggered, this, [this, k] { SetGridLines(k); });
    }
    // The mark of this item is the setting itself: alternateRows reads it, and a click just
    // repaints the view.
    QAction *stripes = makeItem(QStringLiteral("SetGrid5"), QStringLiteral("间隔行背景颜色"), view);
    stripes->setCheckable(true);
    stripes->setVisible(false);
    connect(stripes, &QAction::triggered, this, [this] { DBGrid1->view()->viewport()->update(); });
    QAction *enter = makeItem(QStringLiteral("mnuEnter"), QStringLiteral("回车方式"), view);
    enter->setCheckable(true);
    enter->setChecked(true);
    QMenu *skin = menu(view, "skin", QStringLiteral("界面风格"));
    for (const auto &[name, caption] :
         {std::pair{"skin1", u"海洋蓝色"}, std::pair{"skin2", u"银色XP"},
          std::pair{"skin3", u"橄榄绿XP"}, std::pair{"skin4", u"苹果水晶"}}) {
        makeItem(QLatin1String(name), QString::fromUtf16(caption), skin);   // skinClick: nothing
    }

    // 设置
    QMenu *set = menu(nullptr, "mnuSetMenu", QStringLiteral("设置(&S)"));
    on(makeItem(QStringLiteral("ContentFont"), QStringLiteral("内容设置..."), set),
       &TfrmDBGrid::ContentFontClick);
    on(makeItem(QStringLiteral("TitleFont"), QStringLiteral("标题设置..."), set),
       &TfrmDBGrid::TitleFontClick);
    on(makeItem(QStringLiteral("PrintSet"), QStringLiteral("打印设置..."), set),
       &TfrmDBGrid::PrintSetClick);
    QAction *editMode = makeItem(QStringLiteral("EditMode"), QStringLiteral("编辑"), set);
    editMode->setCheckable(true);
    editMode->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    connect(editMode, &QAction::triggered, this, [this] {
        // The action toggled its own mark; the handler toggles it, so undo the first.
        item(QStringLiteral("EditMode"))->setChecked(!item(QStringLiteral("EditMode"))->isChecked());
        EditModeClick();
    });
    makeItem(QStringLiteral("mnudbComboboxLine"), QString(), set)->setSeparator(true);
    // The record menu's two commands, the same actions: enabled and barred as they are there.
    QMenu *lists = menu(set, "mnudbCombobox", QStringLiteral("列表维护"));
    lists->addAction(code1);
    lists->addAction(code);

    // 打印
    QMenu *print = menu(nullptr, "mnuPrintMenu", QStringLiteral("打印(&P)"));
    on(makeItem(QStringLiteral("mnuPreview"), QStringLiteral("打印预览"), print),
       &TfrmDBGrid::printviewClick);
    on(makeItem(QStringLiteral("N26"), QStringLiteral("打印设置..."), print),
       &TfrmDBGrid::PrintSetClick);

    // The grid's pop-up menu.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    on(makeItem(QStringLiteral("N1"), QStringLiteral("全选"), PopupMenu1), nullptr);
    connect(item(QStringLiteral("N1")), &QAction::triggered, DBGrid1, &DataGrid::selectAll);
    on(makeItem(QStringLiteral("dele"), QStringLiteral("删除"), PopupMenu1), &TfrmDBGrid::btnDelClick);
    on(makeItem(QStringLiteral("mnuEmpty"), QStringLiteral("清空记录"), PopupMenu1),
       &TfrmDBGrid::DeleteAllClick);
    QMenu *dup = menu(PopupMenu1, "mnudup", QStringLiteral("复制"));
    QAction *addCopy = makeItem(QStringLiteral("mnuAddCopy"), QStringLiteral("添加复制"), dup);
    connect(addCopy, &QAction::triggered, this, [this] { CopyRecord(false); });
    connect(makeItem(QStringLiteral("mnuInsertCopy"), QStringLiteral("插入复制"), dup),
            &QAction::triggered, this, [this] { CopyRecord(true); });
    QMenu *mul = menu(PopupMenu1, "mnuMul", QStringLiteral("多行操作"));
    on(makeItem(QStringLiteral("mnuMultAddCopy"), QStringLiteral("添加复制"), mul),
       &TfrmDBGrid::mnuMultAddCopyClick);
    on(makeItem(QStringLiteral("mnuMutlDelete"), QStringLiteral("多行删除"), mul),
       &TfrmDBGrid::mnuMutlDeleteClick);
    QAction *n34 = makeItem(QStringLiteral("N34"), QStringLiteral("添加复制"), PopupMenu1);
    connect(n34, &QAction::triggered, this, [this] { CopyRecord(false); });
    on(makeItem(QStringLiteral("AllRow"), QStringLiteral("全选"), PopupMenu1), nullptr);
    connect(item(QStringLiteral("AllRow")), &QAction::triggered, DBGrid1, &DataGrid::selectAll);
    QAction *carr1 = makeItem(QStringLiteral("mnuCarr1"), QStringLiteral("携带模式"), PopupMenu1);
    on(carr1, &TfrmDBGrid::mnucarrClick);
    on(makeItem(QStringLiteral("DataInput"), QStringLiteral("数据导入"), PopupMenu1),
       &TfrmDBGrid::mnudataClick);
    on(makeItem(QStringLiteral("DataExport"), QStringLiteral("数据导出"), PopupMenu1),
       &TfrmDBGrid::DataExportClick);
    on(makeItem(QStringLiteral("printview"), QStringLiteral("打印预览"), PopupMenu1),
       &TfrmDBGrid::printviewClick);
    on(makeItem(QStringLiteral("N7"), QStringLiteral("打印设置..."), PopupMenu1),
       &TfrmDBGrid::PrintSetClick);
    for (const auto &[name, caption] :
         {std::pair{"N81", u"上一条"}, std::pair{"N83", u"下一条"}, std::pair{"N84", u"最后一条"}}) {
        makeItem(QLatin1String(name), QString::fromUtf16(caption), PopupMenu1);
    }
    connect(DBGrid1->view(), &QAbstractItemView::pressed, this, [this] { DBGrid1MouseDown(); });
    // With this policy the view emits the request with a point in its own coordinates, which
    // mapToGlobal turns into the screen position the pop-up needs.
    DBGrid1->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid1->view(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(DBGrid1->view()->mapToGlobal(p)); });

    // Record navigation: the four items move the window's set.
    const auto nav = [this](const char *name, bool (DataSet::*move)()) {
        // The set is asked for when the item is used, not when it is connected, so navigation
        // follows DataSource1 to whatever set it holds then. A DataSetError from the move is shown
        // and goes no further.
        connect(item(QLatin1String(name)), &QAction::triggered, this, [this, move] {
            try {
                (DataSource1->dataSet()->*move)();
            } catch (const DataSetError &e) {
                Msg::error(e.message());
            }
        });
    };
    nav("N82", &DataSet::first);
    nav("N81", &DataSet::prior);
    nav("N83", &DataSet::next);
    nav("N84", &DataSet::last);

    PopupMenuPrint = new QMenu(this);
    PopupMenuPrint->setObjectName(QStringLiteral("PopupMenuPrint"));
    mnuDataToDoc = menu(PopupMenuPrint, "mnuDataToDoc", QStringLiteral("文件套打"));
    mnuDataToxls = menu(PopupMenuPrint, "mnuDataToxls", QStringLiteral("Excel模板"));

    PopupMenu_Ole = new QMenu(this);
    PopupMenu_Ole->setObjectName(QStringLiteral("PopupMenu_Ole"));
    makeItem(QStringLiteral("OpenOLEFile"), QStringLiteral("打开文件"), PopupMenu_Ole);
    makeItem(QStringLiteral("InsertOLEFile"), QStringLiteral("插入文件"), PopupMenu_Ole);
    makeItem(QStringLiteral("DeleteOLEFile"), QStringLiteral("删除文件"), PopupMenu_Ole);
    createFileMenu(item(QStringLiteral("mnuFileOP")));

    // Shortcuts of actions that live only in pop-ups still work in the window.
    for (QAction *a : m_items) {
        if (!a->shortcut().isEmpty())
            addAction(a);
    }
}

// Lays out the window with two splitters: Splitter1 has the class tree on the left and the working
// column on the right, and Splitter3 inside that column has the grid above the detail pages.
// Several panels are built hidden; FormActivate shows or hides panels through panel(), which finds
// them by object name, so renaming one breaks that link.
void TfrmDBGrid::createPanels()
{
    auto *central = new QWidget(this);
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(CoolBar);

    Splitter1 = new QSplitter(Qt::Horizontal, central);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    outer->addWidget(Splitter1, 1);

    // Class tree panel.
    ScrollBox1 = new QWidget(Splitter1);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    auto *treeBox = new QVBoxLayout(ScrollBox1);
    treeBox->setContentsMargins(0, 0, 0, 0);
    PanelGroup = new QWidget(ScrollBox1);
    PanelGroup->setObjectName(QStringLiteral("PanelGroup"));
    auto *groupRow = new QHBoxLayout(PanelGroup);
    groupRow->setContentsMargins(2, 2, 2, 2);
    LabelGroup = new QLabel(QStringLiteral("分类"), PanelGroup);
    ClassCombox = new QComboBox(PanelGroup);
    ClassCombox->setObjectName(QStringLiteral("ClassCombox"));
    groupRow->addWidget(LabelGroup);
    groupRow->addWidget(ClassCombox, 1);
    treeBox->addWidget(PanelGroup);
    chkAll = new QCheckBox(QStringLiteral("全部选中"), ScrollBox1);
    chkAll->setObjectName(QStringLiteral("chkAll"));
    connect(chkAll, &QCheckBox::clicked, this, [this] { chkAllClick(); });
    chkAll->hide();
    treeBox->addWidget(chkAll);
    TreeView1 = new QTreeWidget(ScrollBox1);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    treeBox->addWidget(TreeView1, 1);
    // The grouping panel floats over the window, moved by its drag bar.
    auto *groupFrame = new QFrame(central);
    groupFrame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    groupFrame->setAutoFillBackground(true);
    GroupPanel = groupFrame;
    GroupPanel->setObjectName(QStringLiteral("GroupPanel"));
    GroupPanel->hide();
    createGroupPanel();
    addTreeMenuButton(treeBox);
    ScrollBox1->hide();

    auto *right = new QWidget(Splitter1);
    auto *rightBox = new QVBoxLayout(right);
    rightBox->setContentsMargins(0, 0, 0, 0);
    rightBox->setSpacing(0);

    auto *sizeRow = new QHBoxLayout;
    btnSize = new QToolButton(right);
    btnSize->setObjectName(QStringLiteral("btnSize"));
    btnSize->setText(QStringLiteral("<"));
    btnSize->hide();
    btnSize1 = new QToolButton(right);
    btnSize1->setObjectName(QStringLiteral("btnSize1"));
    btnSize1->setText(QStringLiteral(">"));
    btnSize1->hide();
    connect(btnSize, &QToolButton::clicked, this, [this] { btnSizeClick(); });
    connect(btnSize1, &QToolButton::clicked, this, [this] { btnSize1Click(); });
    sizeRow->addWidget(btnSize1);
    sizeRow->addWidget(btnSize);
    sizeRow->addStretch();

    // Find panel (its work comes with the panels).
    FindPanel = new QWidget(right);
    FindPanel->setObjectName(QStringLiteral("FindPanel"));
    auto *findRow = new QHBoxLayout(FindPanel);
    findRow->setContentsMargins(2, 2, 2, 2);
    FieldComboBox = new QComboBox(FindPanel);
    FieldComboBox->setObjectName(QStringLiteral("FieldComboBox"));
    combComp = new QComboBox(FindPanel);
    combComp->setObjectName(QStringLiteral("combComp"));
    edtValue = new QLineEdit(FindPanel);
    edtValue->setObjectName(QStringLiteral("edtValue"));
    chkFilterGrid = new QCheckBox(QStringLiteral("取表格值"), FindPanel);
    chkFilterGrid->setObjectName(QStringLiteral("chkFilterGrid"));
    FieldComboBox->setToolTip(QStringLiteral("查找字段"));
    combComp->addItems(GridSearch::relationCaptions());
    connect(edtValue, &QLineEdit::textEdited, this, [this] { edtValueChange(); });
    auto *find = new QPushButton(QStringLiteral("查找(&S)"), FindPanel);
    find->setObjectName(QStringLiteral("SpeedButton5"));
    find->setToolTip(QStringLiteral("模糊查找"));
    connect(find, &QPushButton::clicked, this, [this] { SpeedButton5Click(); });
    auto *filter = new QPushButton(QStringLiteral("筛选(&X)"), FindPanel);
    filter->setObjectName(QStringLiteral("btnFilter"));
    filter->setCheckable(true);
    connect(filter, &QPushButton::clicked, this, [this] { btnFilterClick(); });
    findRow->addWidget(FieldComboBox);
    findRow->addWidget(combComp);
    findRow->addWidget(edtValue, 1);
    findRow->addWidget(find);
    findRow->addWidget(filter);
    findRow->addWidget(chkFilterGrid);
    FindPanel->hide();
    FindPanel1 = new QWidget(right);
    FindPanel1->setObjectName(QStringLiteral("FindPanel1"));
    auto *find1Row = new QHBoxLayout(FindPanel1);
    find1Row->setContentsMargins(2, 2, 2, 2);
    auto *valueLabel = new QLabel(QStringLiteral("查询内容(&E)"), FindPanel1);
    edtValue1 = new QLineEdit(FindPanel1);
    edtValue1->setObjectName(QStringLiteral("edtValue1"));
    valueLabel->setBuddy(edtValue1);
    auto *rangeLabel = new QLabel(QStringLiteral("选择范围(&R)"), FindPanel1);
    FieldComboBox1 = new QComboBox(FindPanel1);
    FieldComboBox1->setObjectName(QStringLiteral("FieldComboBox1"));
    rangeLabel->setBuddy(FieldComboBox1);
    connect(edtValue1, &QLineEdit::textEdited, this, [this] { edtValue1Change(); });
    auto *findButton = new QPushButton(QStringLiteral("查询(&S)"), FindPanel1);
    findButton->setObjectName(QStringLiteral("btnFind"));
    connect(findButton, &QPushButton::clicked, this, [this] { btnFindClick(); });
    auto *findCancel = new QPushButton(QStringLiteral("取消(&C)"), FindPanel1);
    findCancel->setObjectName(QStringLiteral("btnFindCancel"));
    findCancel->setEnabled(false);
    connect(findCancel, &QPushButton::clicked, this, [this] { btnFindCancelClick(); });
    find1Row->addWidget(valueLabel);
    find1Row->addWidget(edtValue1, 1);
    find1Row->addWidget(rangeLabel);
    find1Row->addWidget(FieldComboBox1);
    find1Row->addWidget(findButton);
    find1Row->addWidget(findCancel);
    FindPanel1->hide();
    QueryScrollBox = createQueryPanel(right);
    // The birthday panel and the student list are made for their views (see below).

    Splitter3 = new QSplitter(Qt::Vertical, right);
    Splitter3->setObjectName(QStringLiteral("Splitter3"));
    Splitter3->addWidget(DBGrid1);
    ScrollBox = new QWidget(Splitter3);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    auto *detailBox = new QVBoxLayout(ScrollBox);
    detailBox->setContentsMargins(0, 0, 0, 0);
    DetailGridPanel = new QWidget(ScrollBox);
    DetailGridPanel->setObjectName(QStringLiteral("DetailGridPanel"));
    auto *pages = new QVBoxLayout(DetailGridPanel);
    pages->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(DetailGridPanel);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    pages->addWidget(PageControl1);
    detailBox->addWidget(DetailGridPanel);
    Splitter3->addWidget(ScrollBox);
    // The lower pane stays hidden until OpenDetailTabs reports at least one page, which leaves the
    // full height to the grid.
    ScrollBox->hide();

    carryPanel = new QWidget(right);
    carryPanel->setObjectName(QStringLiteral("carryPanel"));
    auto *carryBox = new QVBoxLayout(carryPanel);
    chkcarry = new QCheckBox(QStringLiteral("携带模式"), carryPanel);
    chkcarry->setObjectName(QStringLiteral("chkcarry"));
    FieldListBox = new QListWidget(carryPanel);
    FieldListBox->setObjectName(QStringLiteral("FieldListBox"));
    CheckBox1 = new QCheckBox(QStringLiteral("全部"), carryPanel);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setToolTip(QStringLiteral("全选"));
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    carryBox->addWidget(chkcarry);
    carryBox->addWidget(CheckBox1);
    carryBox->addWidget(FieldListBox);
    carryPanel->hide();

    auto *gridRow = new QHBoxLayout;
    gridRow->addWidget(Splitter3, 1);
    gridRow->addWidget(carryPanel);

    auto *labels = new QHBoxLayout;
    RecordNumber = new QLabel(right);
    RecordNumber->setObjectName(QStringLiteral("RecordNumber"));
    remark = new QLabel(right);
    remark->setObjectName(QStringLiteral("remark"));
    labels->addWidget(RecordNumber);
    labels->addWidget(remark, 1);

    rightBox->addLayout(sizeRow);
    rightBox->addWidget(FindPanel);
    rightBox->addWidget(FindPanel1);
    rightBox->addWidget(QueryScrollBox);
    m_panelColumn = rightBox;
    rightBox->addLayout(gridRow, 1);
    rightBox->addLayout(labels);
    // The panes are added in this order, so index 1 is the right column: with a stretch of 1
    // against the tree's 0 it takes up a change of the window's width while the tree keeps its
    // own.
    Splitter1->addWidget(ScrollBox1);
    Splitter1->addWidget(right);
    Splitter1->setStretchFactor(1, 1);
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] { FormResize(); });
    setCentralWidget(central);
}

// The birthday view's panel and the student views' list, made when such a view opens: every
// other window would only carry them hidden. Both go below the search panels, above the grid.
void TfrmDBGrid::ensureBirthdayPanel()
{
    // In the column the size row is 0, the two find panels are 1 and 2 and QueryScrollBox is 3, so
    // the birthday panel enters at 4 and the grid row moves to 5. A second call finds the panel
    // and does nothing.
    if (birthday)
        return;
    birthday = createBirthdayPanel(QueryScrollBox->parentWidget());
    m_panelColumn->insertWidget(m_panelColumn->indexOf(QueryScrollBox) + 1, birthday);
}

void TfrmDBGrid::ensureStudentList()
{
    if (ListView1)
        return;
    ListView1 = new QTreeWidget(QueryScrollBox->parentWidget());
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->hide();
    // The list enters at index 5 below an existing birthday panel, otherwise at 4. Both orders of
    // creation give the same column, because the birthday panel is inserted directly after
    // QueryScrollBox.
    QWidget *above = birthday ? birthday : QueryScrollBox;
    m_panelColumn->insertWidget(m_panelColumn->indexOf(above) + 1, ListView1);
}

void TfrmDBGrid::createStatusBar()
{
    StatusBar = statusBar();
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    // The panels are addressed by their index: setStatusText and statusText accept 0 to 7, and 7
    // is the report title. A panel added in the middle would shift the numbers that callers use.
    const std::pair<const char16_t *, int> panels[] = {
        {u"就绪", 300}, {u"记录数:", 50}, {u"", 80}, {u"状态：", 50},
        {u"", 200}, {u"Num", 50}, {u"Caps", 50}, {u"", 50}};
    for (const auto &[text, width] : panels) {
        auto *l = new QLabel(QString::fromUtf16(text), StatusBar);
        StatusPanels.append(l);
        // The label is appended before this test, so size() is its position counted from 1:
        // position 3 is the record count at index 2, and position 8, no longer below the array's
        // 8, is the report title.
        if (StatusPanels.size() < int(std::size(panels))) {
            // The record count widens with its digits: "1000000/1000000" cut to its 80 pixels
            // would read as another count.
            if (StatusPanels.size() == 3)
                l->setMinimumWidth(width);
            else
                l->setFixedWidth(width);
            StatusBar->addWidget(l);
            continue;
        }
        // The report title is the last panel: it takes the rest of the line, as the last panel
        // of a status bar does, so that a title longer than its 50 pixels is read whole.
        l->setObjectName(QStringLiteral("ReportTitlePanel"));
        l->setMinimumWidth(width);
        StatusBar->addWidget(l, 1);
    }
    // Shown over the first panels while a list is emptied.
    ProgressBar1 = new QProgressBar(StatusBar);
    // The bar is a child of the status bar but is not added to its layout, so it takes no room
    // from the panels and gets no place from the layout.
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->hide();
}

// ---- GridWindowApi ----------------------------------------------------------------------------

QString TfrmDBGrid::moduleTitle() const { return GridModuleTitle; }

// The source may have been switched to another set, so this can differ from ADOQuery.
// FormCloseQuery and the navigation items ask the source in the same way.
DataSet *TfrmDBGrid::currentDataSet() { return DataSource1->dataSet(); }

// The name comes from a global that OpenGridWindow sets and that FormActivate replaces by the
// application's title when there are no system tables.
QString TfrmDBGrid::tableName() const { return GridTableName; }

QWidget *TfrmDBGrid::panel(const QString &name) const
{
    // An empty name is answered here, because findChild could match an unrelated child for it. The
    // search covers the window's descendants at any depth, so a panel's object name has to be
    // unique.
    return name.isEmpty() ? nullptr : findChild<QWidget *>(name);
}

QString TfrmDBGrid::statusText(int panel) const
{
    // An index outside 0 to 7 gives an empty text here and is ignored in setStatusText.
    return panel >= 0 && panel < StatusPanels.size() ? StatusPanels.at(panel)->text() : QString();
}

void TfrmDBGrid::setStatusText(int panel, const QString &text)
{
    if (panel >= 0 && panel < StatusPanels.size())
        StatusPanels.at(panel)->setText(text);
}

void TfrmDBGrid::setDetailEntries(const QList<DetailEntry> &entries)
{
    DetailEntries = entries;
}

int TfrmDBGrid::OpenDetailTabs()
{
    return GridExtensions::openDetailTabs(*this);
}

bool TfrmDBGrid::alternateRows() const
{
    return item(QStringLiteral("SetGrid5"))->isChecked();
}

void TfrmDBGrid::setAlternateRows(bool on)
{
    // setChecked does not emit triggered, so the repaint that a click on the item causes is asked
    // for here.
    item(QStringLiteral("SetGrid5"))->setChecked(on);
    DBGrid1->view()->viewport()->update();
}

void TfrmDBGrid::setPrintHeader(const QString &text) { PrintDBGridEh1->PageHeader.center = text; }

// ---- first activation -------------------------------------------------------------------------

bool TfrmDBGrid::event(QEvent *e)
{
    const bool handled = QMainWindow::event(e);
    // closeEvent sets m_closing before FormClose resets TreeOpenSuppressed. Without the test an
    // activation after that point would set up the view and query the records again.
    if (e->type() == QEvent::WindowActivate && !m_closing)
        FormActivate();
    return handled;
}

// Rights come first and modes last, because the rights step can show a button such as btnAdd that
// update-only or query mode then has to hide. The barred names only accumulate here: allowing a
// name later does not free it again.
void TfrmDBGrid::applyRightsAndModes()
{
    // What the rights and modes switch off stays off, whatever the grid's edit state.
    const auto bar = [this](const QString &name, bool allowed) {
        if (!allowed)
            m_barredItems.insert(name);
        setItemEnabled(name, allowed);
    };
    // Level 0 and a window without system tables skip this block, so no right hides or bars their
    // items. AppRights is emptied first, so that nothing of an earlier application's rights
    // remains where GetUserRights sets no value.
    if (CurUserLevel != 0 && !NoSystemTables) {
        AppRights = TAppRights();
        GetUserRights(CurAppID, AppRights);
        m_fieldAccess = FieldAccess::forCurrentUser(CurAppID);
        // The field access reaches the sets before FormActivate opens the records through them.
        m_sets->setFieldAccess(m_fieldAccess);
        const TAppRights &r = AppRights;
        setItemVisible(QStringLiteral("btnAdd"), r.addRight);
        setItemVisible(QStringLiteral("btnDel"), r.deleteRight);
        // Saving and cancelling serve new records as well as changed ones, so either right is
        // enough. A user who may add but not update sees these buttons, while mnuEdit, mnuRep and
        // mnudup are disabled.
        for (const char *n : {"btnModi", "btnSave", "btnCancel", "btnEdit"})
            setItemVisible(QLatin1String(n), r.addRight || r.updateRight);
        bar(QStringLiteral("mnuEdit"), r.updateRight);
        bar(QStringLiteral("mnudata"), r.addRight);
        bar(QStringLiteral("DataInput"), r.addRight);
        bar(QStringLiteral("mnuRep"), r.updateRight);
        for (const char *n : {"mnuDel", "mnuMutlDelete", "dele", "mnuEmpty", "DeleteAll"})
            bar(QLatin1String(n), r.deleteRight);
        bar(QStringLiteral("mnuIns"), r.addRight);
        bar(QStringLiteral("mnuAdd"), r.addRight);
        bar(QStringLiteral("N34"), r.addRight);
        // Reached by the main window's commands past their submenus.
        for (const char *n : {"mnuAddCopy", "mnuInsertCopy", "mnuMultAddCopy"})
            bar(QLatin1String(n), r.addRight);
        bar(QStringLiteral("InsertOLEFile"), r.updateRight);
        bar(QStringLiteral("DeleteOLEFile"), r.updateRight);
        bar(QStringLiteral("mnudup"), r.updateRight && r.addRight);
        bar(QStringLiteral("mnuMul"), r.updateRight && r.deleteRight && r.addRight);
    }
    greyOutputItems();
    // Update-only mode is tested first and so wins when both modes are on. It takes away the
    // commands that add, insert, copy and delete, but leaves mnuEdit, btnModi and btnSave as the
    // rights set them.
    if (GridRules::UpdateOnlyMode(CurAppUpdateMode, CurUserLevel, windowTitle())) {
        for (const char *n : {"btnAdd", "btnEdit", "btnDel"})
            setItemVisible(QLatin1String(n), false);
        for (const char *n : {"mnuEmpty", "DeleteAll", "mnuDel", "mnuIns", "mnudup", "mnuMul",
                              "mnuAdd"})
            bar(QLatin1String(n), false);
        setItemVisible(QStringLiteral("mnucarr"), false);
    } else if (CurAppQueryMode) {
        // Query mode goes further than update-only mode: editing, import and the file commands are
        // barred too, and the grid itself is made read-only.
        for (const char *n : {"btnAdd", "btnEdit", "btnDel", "btnModi", "btnSave", "btnCancel"})
            setItemVisible(QLatin1String(n), false);
        for (const char *n : {"mnuEmpty", "DeleteAll", "mnudata", "DataInput", "mnuEdit", "mnuDel",
                              "mnuIns", "mnudup", "mnuMul", "EditMode", "mnuAdd", "InsertOLEFile",
                              "DeleteOLEFile"})
            bar(QLatin1String(n), false);
        DBGrid1->setReadOnly(true);
        setItemVisible(QStringLiteral("mnudbComboboxLine"), false);
        setItemVisible(QStringLiteral("mnudbCombobox"), false);
        setItemVisible(QStringLiteral("mnucarr"), false);
    } else {
        // If a look-up throws, the items not yet reached stay disabled, as createMenus made them.
        try {
            setItemEnabled(QStringLiteral("Code"), GetFromTables(CurAppTitle));
            setItemEnabled(QStringLiteral("Code1"), GetRangeList(CurAppTitle));
        } catch (...) {
        }
    }
}

void TfrmDBGrid::greyOutputItems()
{
    // Every command that prints, previews or writes the window's records out; their handlers
    // ask the gate again, whatever reaches them past the items.
    if (!m_output.mayPrint())
        setItemVisible(QStringLiteral("btnPrint"), false);
    // A forbidden name is added to the barred set before setItemEnabled runs, so a later
    // setItemEnabled call with true cannot switch the item on again. A name without an item
    // changes nothing on screen but remains barred.
    for (const char *n : {"printview", "mnuPreview", "mnuGridPrint", "PrintSet", "N26", "N7",
                          "btnTM"}) {
        if (!m_output.mayPrint())
            m_barredItems.insert(QLatin1String(n));
        setItemEnabled(QLatin1String(n), m_output.mayPrint());
    }
    for (const char *n : {"mnuExport", "DataExport", "mnuDataToxls", "N44", "SBTJ"}) {
        if (!m_output.mayExport())
            m_barredItems.insert(QLatin1String(n));
        setItemEnabled(QLatin1String(n), m_output.mayExport());
    }
    // The Word templates are printed and kept as files.
    if (!m_output.mayPrint() || !m_output.mayExport())
        m_barredItems.insert(QStringLiteral("mnuDataToDoc"));
    setItemEnabled(QStringLiteral("mnuDataToDoc"), m_output.mayPrint() && m_output.mayExport());
    if (auto *birthdays = findChild<QPushButton *>(QStringLiteral("btnBirthdayPrint")))
        birthdays->setEnabled(m_output.mayPrint());
}

// Opens the records with the whole filter and, if that fails, once more with a simpler one: the
// department condition for a restricted user, no filter for the others. A condition the database
// rejects thus costs the narrowing and not the window, and the first error is not shown. False
// means that the second attempt failed as well.
bool TfrmDBGrid::openDataSet()
{
    ADOQuery->setDatabase(Db::shared());
    ADOQuery->setFilter(GridOpenFilter);
    ADOQuery->setFiltered(true);
    try {
        ADOQuery->open();
        return true;
    } catch (const DataSetError &) {
    } catch (const Db::Error &) {
    }
    // A restricted user never falls back to every department's rows.
    ADOQuery->setFilter(GridDeptRestricted
                            ? GridRules::DeptConditionOnly(CurAppDeptField, CurUserGroup)
                            : QString());
    try {
        ADOQuery->open();
        return true;
    } catch (const DataSetError &) {
    } catch (const Db::Error &) {
    }
    return false;
}

// Works in stages that end early when nothing more is to be done: first the tool visibility, then,
// unless GridOpened is set, the panels and rights, and last the full set-up with the records. A
// finished set-up leaves TreeOpenSuppressed true, which stops the next activation of a window
// outside the MDI area after the rights. FormClose resets that flag for the next window.
void TfrmDBGrid::FormActivate()
{
    // A message box closed during the set-up activates the window again. The flag turns this
    // nested call away, and Done clears it on each later return and on an exception.
    if (m_activating)
        return;
    m_activating = true;
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_activating};

    const QString caption = windowTitle();
    for (const GridRules::ToolVisibility &t : GridRules::ActivationTools(caption, CurUserLevel))
        setItemVisible(t.name, t.visible);
    if (GridOpened)
        return;
    // The opening looks up every column in the dictionary and writes none of it: the fields
    // without a row are known from one read, the other look-ups prepared once.
    const DictLookupScope lookups;

    ClassFilter1.clear();
    for (const GridRules::ToolVisibility &p : GridRules::ActivationPanels(caption)) {
        if (QWidget *w = panel(p.name))
            w->setVisible(p.visible);
    }
    ADOTableKC->setDatabase(Db::shared());
    ADOTableMX->setDatabase(Db::shared());
    // Records which application fills the window; OpenGridWindow compares it with CurAppTitle to
    // tell a repeated request from one for another application.
    OpenGridTitle = CurAppTitle;
    ModuleID = CurAppID;
    {
        const ProfileFile ini = ShopIni();
        const bool classField = !ini.readString(CurAppTitle, QStringLiteral("ClassField"), QString())
                                     .trimmed()
                                     .isEmpty();
        // The grouping line and item show when the application's section has a ClassField entry
        // that is not blank.
        setItemVisible(QStringLiteral("GroupLine1"), classField);
        setItemVisible(QStringLiteral("mnuDept"), classField);
        item(QStringLiteral("mnuDept"))
            ->setChecked(ini.readBool(CurAppTitle, QStringLiteral("dept"), false));
    }
    // A rule to hide is skipped when it is marked neverHide, so such a tool keeps the state that
    // earlier steps gave it; a rule to show is applied either way.
    for (const GridRules::ToolVisibility &t : GridRules::FirstActivationTools(caption)) {
        if (t.visible || !t.neverHide)
            setItemVisible(t.name, t.visible);
    }
    // The gate and the rights are read before the TreeOpenSuppressed test, so returning to a
    // window that is already set up applies them again. An MDI child gets the output part without
    // the rights and modes.
    m_output = OutputGate::forCurrentApplication();
    if (!m_mdiChild)
        applyRightsAndModes();
    else
        greyOutputItems();
    if (NoSystemTables)
        GridTableName = CurAppTitle;
    // The view is already set up. ToolBar1 is hidden only while ToolBar2 is visible, so a student
    // view, where ToolBar2 is hidden, keeps its ToolBar1.
    if (TreeOpenSuppressed && !m_mdiChild) {
        if (ToolBar2->isVisible())
            ToolBar1->hide();
        return;
    }

    // The rewritten text replaces the global, because openDataSet reads GridOpenFilter again for
    // its first attempt.
    GridOpenFilter = GridRules::RewriteOpenFilter(GridOpenFilter, Clock::today());
    ADOQuery->setFilter(GridOpenFilter);

    // The filter is a marker here and not a condition, so it is taken off the set. The text after
    // the first comma names the field: "本周生日,出生日期" gives "出生日期", and a text without a comma gives
    // an empty name. The ordinary opening of the records below is skipped.
    if (GridOpenFilter.toLower().contains(QStringLiteral("本周生日"))) {
        ensureBirthdayPanel();
        birthday->show();
        ADOQuery->setFilter(QString());
        const int comma = GridOpenFilter.indexOf(QLatin1Char(','));
        const QString field = comma >= 0 ? GridOpenFilter.mid(comma + 1) : QString();
        showBirthdayView(field);
        GridExtensions::birthdayView(*this, field);
        CoolBar->hide();
        SpecialViewMode = true;
        TreeOpenSuppressed = true;
        MainMenu21->hide();
        return;
    }

    // The set is closed before its SQL is replaced. ExtraCondition goes into the SQL on a line of
    // its own, while the open filter is set separately by openDataSet.
    ADOQuery->close();
    ADOQuery->setSql(GridRules::GridSelectSql(caption, CurUserLevel, CurUserName, CurUserGroup,
                                              CurAppFieldList, QuoteSqlName(GridTableName))
                     + QStringLiteral("\n ") + ExtraCondition);
    ADOTable1CommandText = GridTableName;
    // A failed opening returns without setting TreeOpenSuppressed, so a later activation can try
    // again.
    if (!openDataSet())
        return;

    try {
        FillFieldCombos();
    } catch (...) {
    }
    if (combComp->count() > 0)
        combComp->setCurrentIndex(0);
    FilterList1.clear();
    FilterList2.clear();

    if (!NoSystemTables) {
        GridExtensions::buildTemplateMenus(*this);
        QStringList serials, sequences;
        // serials gets the fields with a serial default and sequences those whose number is
        // stored. The rest get a text handler: the definition goes into m_calcTexts under the
        // field's name, and CalcFieldGetText works out the text for the row. With A and B in
        // serials and B also in sequences, just A gets a handler.
        GetSerialDefaults(CurAppTitle, CurAppFieldList, serials, &sequences);
        if (!serials.isEmpty()) {
            CreateGridFields(GridTableName);
            for (const QString &name : serials) {
                // A sequence number is stored with its record and shows as stored.
                if (!ADOQuery->findField(name) || sequences.contains(name))
                    continue;
                m_calcTexts.insert(name, ShopIni().readString(CurAppTitle, name, QString()));
                ADOQuery->setTextHandler(name, [this, name](const RowView &row) {
                    return CalcFieldGetText(name, row);
                });
            }
        }
        try {
            ApplyDisplayFormats(DataSource1, caption);
        } catch (...) {
        }
    }
    if (!m_mdiChild)
        LoadFieldRules();
    // Without the system tables no detail pages are opened, the count stays 0 and the lower pane
    // is hidden.
    int pages = 0;
    if (!NoSystemTables)
        pages = OpenDetailTabs();
    ScrollBox->setVisible(pages > 0);
    DeptFilterApplied = false;
    SpecialViewMode = false;
    chkAll->hide();

    QString classField;
    // A student view replaces the ordinary layout: a class tree on the left, the student list,
    // ToolBar1 in place of ToolBar2, and no menu bar or status bar. StudentClassView also gives
    // the class field, which becomes the single level of the tree. The branch returns before the
    // print header and the tree sources are set up.
    if (GridRules::StudentClassView(GridModuleTitle, GridTableName, &classField)) {
        StatusBar->hide();
        SpecialViewMode = true;
        chkAll->show();
        ensureStudentList();
        ListView1->show();
        LabelGroup->setText(QStringLiteral("班级分组"));
        btnSize->hide();
        MainMenu21->hide();
        ScrollBox1->setFixedWidth(180);
        ScrollBox1->show();
        // A click on a class narrows the grid and the list to its students.
        TreeLevelField1 = classField;
        TreeLevelField2.clear();
        TreeLevelField3.clear();
        try {
            BuildValueTree(TreeView1, GridTableName, classField);
        } catch (...) {
        }
        GridExtensions::studentCount(*this);
        CurRecordHints = QStringLiteral("学生数");
        PanelGroup->hide();
        CoolBar->show();
        ToolBar1->show();
        ToolBar2->hide();
        // The module title decides the command. If the answer is btnSJCL, that button shows,
        // btnBYCL and btnBJTZ are hidden and chkAll starts checked; for the other two buttons
        // chkAll starts unchecked.
        const QString button = GridRules::StudentViewButton(GridModuleTitle);
        for (const char *n : {"btnBYCL", "btnBJTZ", "btnSJCL"})
            setItemVisible(QLatin1String(n), button == QLatin1String(n));
        chkAll->setChecked(button == QLatin1String("btnSJCL"));
        TreeView1->setFocus();
        // Set up once: coming back from a dialog (the class picker) keeps the chosen class and
        // its students.
        TreeOpenSuppressed = true;
        return;
    }

    ToolBar1->hide();
    // A window of its own read its rules above, before the student view's check; nothing
    // since has changed what they are read from.
    if (m_mdiChild)
        LoadFieldRules();
    try {
        ADOQuery->open();
    } catch (...) {
    }

    const QString reportTitle = StatusPanels[7]->text();
    // The header takes the report title; if that is empty, the HCenterText entry; and if there is
    // no such entry, the window's caption.
    PrintDBGridEh1->PageHeader.center =
        !reportTitle.isEmpty()
            ? reportTitle
            : ShopIni().readString(QStringLiteral("Grid"), QStringLiteral("HCenterText"), caption);
    QFont headerFont = DBGrid1->titleFont();
    // The page header is four points larger than the column titles: 9 gives 13.
    headerFont.setPointSize(std::abs(headerFont.pointSize()) + 4);
    PrintDBGridEh1->PageHeader.font = headerFont;

    TreeOpenSuppressed = true;
    if (!LoggedIn) {
        BuildGridColumns(CurAppTitle);
        ShowClassTree();
    }
    WindowReady = true;
    // Runs after the records are open, because it looks for the age and birth fields in ADOQuery
    // and may start a tree at once.
    applyTreeSources();
    DataSource1DataChange();
}

void TfrmDBGrid::applyTreeSources()
{
    // False for a user held to one department, which tells ResolveTreeSources that this user gets
    // no department tree; level 0 is allowed in either case.
    const bool deptAllowed = !GridDeptRestricted || CurUserLevel == 0;
    const GridRules::TreeSources s = GridRules::ResolveTreeSources(
        windowTitle(), deptAllowed, [](const QString &table, const QString &fields) {
            try {
                // The condition 1=0 makes the database check the table and the fields without
                // returning a row. False or an exception means that this source cannot be used.
                QSqlQuery q(Db::sharedDb());
                return q.exec(QStringLiteral("select ") + fields + QStringLiteral(" from ")
                              + QuoteSqlName(table) + QStringLiteral(" where 1=0"));
            } catch (...) {
                return false;
            }
        });
    DeptTreeTable = s.deptTable;
    DeptTreeFields = s.deptFields;
    CategoryTreeTable = s.categoryTable;
    CategoryTreeFields = s.categoryFields;
    // The items of a source that was not found are hidden. With a category source and no
    // department source, mnuFl, mnufl1 and mnuUserGroup show while mnuBm and mnubm1 do not.
    setItemVisible(QStringLiteral("mnuBm"), s.hasDept());
    setItemVisible(QStringLiteral("mnubm1"), s.hasDept());
    setItemVisible(QStringLiteral("mnuFl"), s.hasCategory());
    setItemVisible(QStringLiteral("mnufl1"), s.hasCategory());
    setItemVisible(QStringLiteral("mnuUserGroup"), s.hasDept() || s.hasCategory());
    // trigger() runs the handler connected in createMenus, as a click would. If both sources are
    // to run at once, the department comes second.
    if (s.runCategoryAtOnce) {
        item(QStringLiteral("mnuFl"))->trigger();
        ScrollBox1->show();
    }
    if (s.runDeptAtOnce) {
        item(QStringLiteral("mnuBm"))->trigger();
        ScrollBox1->show();
    }
    // The age command needs the "年龄" field and at least one of the two birth fields.
    const bool ageFields = ADOQuery->findField(QStringLiteral("年龄"))
                           && (ADOQuery->findField(QStringLiteral("出生年月"))
                               || ADOQuery->findField(QStringLiteral("出生日期")));
    setItemVisible(QStringLiteral("mnuAge"), ageFields);
}

// ---- closing ----------------------------------------------------------------------------------

Msg::Button TfrmDBGrid::askAboutEdit() const
{
    return Msg::ask(QStringLiteral("数据正在编辑，保存吗?"), Msg::Yes | Msg::No | Msg::Cancel);
}

// False holds up the end of the session: during an import, or when the user cancels. An answer of
// yes or no is kept for FormCloseQuery, so that the close that follows does not ask a second time;
// nothing is posted or cancelled here yet.
bool TfrmDBGrid::askAtSessionEnd()
{
    m_keptEditAnswer.reset();
    // An import in progress cannot be left half done.
    if (m_importing)
        return false;
    DataSet *ds = DataSource1->dataSet();
    if (!ds || !ds->isEditing())
        return true;
    const Msg::Button b = askAboutEdit();
    if (b == Msg::Cancel)
        return false;
    m_keptEditAnswer = b;
    return true;
}

bool TfrmDBGrid::FormCloseQuery()
{
    // Reading the kept answer also empties it, so it serves one close only and a later close asks
    // again.
    const std::optional<Msg::Button> kept = std::exchange(m_keptEditAnswer, std::nullopt);
    DataSet *ds = DataSource1->dataSet();
    if (!ds || !ds->isEditing())
        return true;
    const Msg::Button b = kept ? *kept : askAboutEdit();
    if (b == Msg::Cancel)
        return false;
    if (b == Msg::Yes) {
        // A post that fails keeps the window open with the typed values.
        try {
            if (!ds->post())
                return false;
        } catch (const DataSetError &e) {
            Msg::error(e.message());
            return false;
        }
        // A set that is still in edit after the post also keeps the window open.
        return !ds->isEditing();
    }
    try {
        // The user has given up the changes, so an error while cancelling does not stop the close.
        ds->cancel();
    } catch (...) {
    }
    return true;
}

// Stores what is to outlast the window and resets the globals that the next one starts from.
// TreeOpenSuppressed must go back to false: if it stayed true, the first activation of the next
// window outside the MDI area would stop before opening its records.
void TfrmDBGrid::FormClose()
{
    {
        ProfileFile ini = ShopIni();
        DBGrid1->saveLayout(ini, GridRules::LayoutSection(windowTitle(), CurUserName));
    }
    CurAppFieldList.clear();
    CurRecordHints.clear();
    TreeOpenSuppressed = false;
    WriteLog(QStringLiteral("退出"), CurAppTitle);
    GridExtensions::storeCarryChoice(*this);
}

void TfrmDBGrid::closeEvent(QCloseEvent *e)
{
    // Closed once already (its frame in the main window's area closes it again): its row
    // and layout are written.
    if (m_closing) {
        e->accept();
        return;
    }
    // An import in progress refuses the close without a question; otherwise FormCloseQuery
    // decides.
    if (m_importing || !FormCloseQuery()) {
        e->ignore();
        return;
    }
    // m_closing is set first, so that an activation or a second close from here on does no work.
    // FormClose still needs the grid, the window's title and the globals. frmDBGrid is cleared
    // before closed() is emitted, so a receiver finds no registered window although this object is
    // deleted later.
    m_closing = true;
    SessionWindows::leave(this);
    FormClose();
    e->accept();
    if (frmDBGrid == this)
        frmDBGrid = nullptr;
    Q_EMIT closed();
}
