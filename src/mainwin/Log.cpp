/*
 * Shows the operation log in a modal window, with a tree of application titles on the left that
 * narrows the records on the right. Grid and navigator work on one data set through one shared
 * source. A click in the tree sets m_currentApp, which decides both the filter and what ClearClick
 * empties. Deleting and clearing are reserved for level 0, both in the controls offered and in the
 * handlers. Database errors are reported to the user, and the window stays open.
 */
#include "mainwin/Log.h"

#include "core/Globals.h"
#include "core/OutputGate.h"
#include "core/ProgramSettings.h"
#include "mainwin/LogLogic.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataNavigator.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/GridPrinter.h"
#include "platform/ui/Msg.h"
#include "platform/ui/TiqApplication.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Shared by the tree's root and the initial caption, so both show the same words before the first
// click.
const QString RootText = QStringLiteral("全部记录");
}

// Builds the widgets first, then connects them, and loads data last. The titles must be loaded
// before FillAppTree, which only copies m_titles into the tree.
TfrmLog::TfrmLog(QWidget *parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("frmLog"));
    setWindowTitle(QStringLiteral("系统操作日志"));
    setSizeGripEnabled(true);
    m_ds = new DataSet(Db::shared(), this);
    // One source serves both grid and navigator, so the navigator's buttons act on the same data
    // set the grid shows.
    auto *source = new DataSource(m_ds, this);

    MainMenu1 = new QMenuBar(this);
    // Keeps the menu inside the dialog on desktops that would otherwise move it to a global menu
    // bar.
    MainMenu1->setNativeMenuBar(false);
    QMenu *file = MainMenu1->addMenu(QStringLiteral("文件(&F)"));
    mnuPrint = file->addAction(QStringLiteral("打印(&P)"));
    mnuLog = file->addAction(QStringLiteral("启用日志"));
    mnuLog->setCheckable(true);
    file->addSeparator();
    mnuDelete = file->addAction(QStringLiteral("删除(&D)"));
    mnuClear = file->addAction(QStringLiteral("清空(&A)"));
    mnuExit = MainMenu1->addAction(QStringLiteral("退出(&E)"));

    auto *header = new QHBoxLayout;
    auto *headerText = new QLabel(QStringLiteral("系统操作日志"), this);
    QFont hf = headerText->font();
    hf.setBold(true);
    hf.setPointSize(hf.pointSize() + 3);
    headerText->setFont(hf);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    header->addWidget(headerText);
    header->addStretch();
    header->addWidget(btnClose);

    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setToolTip(QStringLiteral("双击显示窗体对应的模板记录"));

    auto *right = new QWidget(this);
    auto *bar = new QHBoxLayout;
    Caption = new QLabel(QLatin1Char(' ') + RootText, right);
    Caption->setObjectName(QStringLiteral("Caption"));
    Navigator = new DataNavigator(right);
    Navigator->setObjectName(QStringLiteral("Navigator"));
    Navigator->setDataSource(source);
    btnDelete = new QPushButton(QStringLiteral("删除"), right);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnDelete->setToolTip(QStringLiteral("清空"));
    bar->addWidget(Caption);
    bar->addStretch();
    bar->addWidget(Navigator);
    bar->addWidget(btnDelete);
    DBGrid1 = new DataGrid(right);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setReadOnly(true);
    DBGrid1->setSelectionKind(DataGrid::SelectionKind::Row);
    DBGrid1->setDataSource(source);
    // Each pair is field name, then title; the two differ for 类型, which is shown under the title
    // 内容.
    const std::pair<const char16_t *, const char16_t *> columns[] = {
        {u"应用名称", u"应用名称"}, {u"类型", u"内容"}, {u"用户", u"用户"},
        {u"日期", u"日期"}, {u"时间", u"时间"}};
    for (const auto &[field, title] : columns)
        DBGrid1->addColumn(QString::fromUtf16(field), QString::fromUtf16(title)).titleCentered =
            true;
    DBGrid1->columnsChanged();
    // Kept as a member because eventFilter compares the watched object with it to recognise the
    // grid's resize events.
    m_gridView = DBGrid1->view();
    m_gridView->installEventFilter(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addLayout(bar);
    rightLayout->addWidget(DBGrid1, 1);

    auto *split = new QSplitter(this);
    split->addWidget(TreeView1);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({200, 700});

    StatusBar1 = new QStatusBar(this);
    StatusBar1->showMessage(QStringLiteral("系统操作日志2010"));

    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(MainMenu1);
    layout->addLayout(header);
    layout->addWidget(split, 1);
    layout->addWidget(StatusBar1);
    resize(960, 600);

    // A row deleted through the navigator or "删除(&D)" is asked for first.
    m_ds->BeforeDelete = [](DataSet &) {
        if (Msg::show(QStringLiteral("确定要删除这条数据吗?"), Msg::DefaultCaption,
                      Msg::Icon::Question, Msg::Yes | Msg::No)
            != Msg::Yes)
            DataSet::abort();
    };

    connect(TreeView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { TreeClick(item); });
    connect(DBGrid1, &DataGrid::titleClicked, this, [this](int column, Qt::KeyboardModifiers) {
        // Caught inside the slot, because an exception must not travel on through Qt's signal and
        // event handling.
        try {
            ToggleTitleSort(*DBGrid1, column);
        } catch (const std::exception &e) {
            TiqApplication::reportError(Db::ErrorText(e));
        }
    });
    connect(mnuPrint, &QAction::triggered, this, &TfrmLog::PrintClick);
    connect(mnuDelete, &QAction::triggered, this, &TfrmLog::DeleteClick);
    connect(mnuClear, &QAction::triggered, this, &TfrmLog::ClearClick);
    // This button empties the log shown, as its tooltip says and like mnuClear; removing a single
    // row belongs to mnuDelete and the navigator.
    connect(btnDelete, &QPushButton::clicked, this, &TfrmLog::ClearClick);
    connect(mnuExit, &QAction::triggered, this, &TfrmLog::ExitClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    // Creation
    LoadAppTitles();
    FillAppTree();
    openLog();
    // Level 0 is the administrator. Other users keep the four movement buttons of the navigator
    // but get no control that removes records.
    const bool admin = CurUserLevel == 0;
    mnuDelete->setEnabled(admin);
    mnuClear->setEnabled(admin);
    btnDelete->setVisible(admin);
    QList<DataNavigator::Button> buttons{DataNavigator::First, DataNavigator::Prior,
                                         DataNavigator::Next, DataNavigator::Last};
    if (admin)
        buttons << DataNavigator::Delete;
    Navigator->setVisibleButtons(buttons);
    ProfileFile ini = ProgramIni();
    mnuLog->setChecked(iniReadBool(ini, Ini::Log, false));
}

// The list is emptied first, so a failed load leaves a tree with just its root, and the log can
// still be viewed.
void TfrmLog::LoadAppTitles()
{
    m_titles.clear();
    try {
        // The leading :: picks the free function; the member of the same name would hide it.
        m_titles = ::LoadAppTitles(CurUserLevel, CurUserName);
    } catch (const std::exception &e) {
        TiqApplication::reportError(Db::ErrorText(e));
    }
}

// The titles hang below a single root item, and TreeClick relies on this shape: an item without a
// parent stands for all records.
void TfrmLog::FillAppTree()
{
    TreeView1->clear();
    auto *root = new QTreeWidgetItem(TreeView1, {RootText});
    for (const QString &t : m_titles) {
        auto *item = new QTreeWidgetItem(root, {t});
        item->setIcon(0, style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    }
    TreeView1->expandAll();
    // Selecting the root in code does not emit itemClicked, so TreeClick does not run here; the
    // caption was already set to the root's text by the constructor.
    TreeView1->setCurrentItem(root);
}

// The statement depends on the user's level and name. If it fails, the error is reported and the
// window still appears; the other handlers therefore test active() before they touch the records.
void TfrmLog::openLog()
{
    try {
        const LogQuery q = OperationLogQuery(CurUserLevel, CurUserName);
        m_ds->close();
        m_ds->setSql(q.sql);
        // Parameters of an earlier statement must not stay behind when the new ones are bound.
        m_ds->clearParams();
        for (auto it = q.params.begin(); it != q.params.end(); ++it)
            m_ds->setParam(it.key(), it.value());
        m_ds->open();
    } catch (const std::exception &e) {
        TiqApplication::reportError(Db::ErrorText(e));
    }
    FitGridColumns(DBGrid1->view());
}

void TfrmLog::TreeClick(QTreeWidgetItem *item)
{
    if (!item)
        return;
    Caption->setText(QLatin1Char(' ') + item->text(0));
    // The root is told by its missing parent, not by its text, so an application titled 全部记录 would
    // still be filtered as an application.
    m_currentApp = item->parent() ? item->text(0) : QString();
    if (m_ds->active()) {
        try {
            if (m_currentApp.isEmpty()) {
                // Back at the root the filter is switched off and its text left in place; the next
                // click on an application replaces that text before switching it on again.
                m_ds->setFiltered(false);
            } else {
                m_ds->setFilter(LogFilterFor(m_currentApp));
                m_ds->setFiltered(true);
            }
        } catch (const std::exception &e) {
            TiqApplication::reportError(Db::ErrorText(e));
        }
    }
    DBGrid1->setFocus();
}

void TfrmLog::DeleteClick()
{
    // The level is checked again here, independent of the menu item's state, and a closed or empty
    // set ends before any question since there is no row to delete.
    if (CurUserLevel != 0 || !m_ds->active() || m_ds->isEmpty())
        return;
    if (Msg::show(QStringLiteral("确定要删这条数据吗?"), Msg::DefaultCaption, Msg::Icon::Question,
                  Msg::Yes | Msg::No)
        != Msg::Yes)
        return;
    try {
        m_ds->deleteRecord();
    } catch (const std::exception &e) {
        TiqApplication::reportError(Db::ErrorText(e));
    }
}

// Empties the log through ClearOperationLog for the application chosen in the tree, passing an
// empty name when the root is chosen, rather than deleting row by row through the data set.
void TfrmLog::ClearClick()
{
    if (CurUserLevel != 0 || !m_ds->active())
        return;
    if (Msg::show(QStringLiteral("确定要删除当前显示的日志内容吗?"), Msg::DefaultCaption,
                  Msg::Icon::Question, Msg::Yes | Msg::No)
        != Msg::Yes)
        return;
    const QString error = ClearOperationLog(m_currentApp);
    // ClearOperationLog hands its failure back as text, where an empty text means success. The
    // records are read again in either case, so the grid shows what the table now holds.
    if (!error.isEmpty())
        TiqApplication::reportError(error);
    try {
        m_ds->requery();
    } catch (const std::exception &e) {
        TiqApplication::reportError(Db::ErrorText(e));
    }
}

void TfrmLog::PrintClick()
{
    // A preview needs no printer.
    GridPrinter printer(*DBGrid1);
    printer.PageHeader.center = QStringLiteral("系统操作日志");
    printer.preview(OutputGate::printOutsideApplications(), this);
}

// The state of mnuLog is stored on this way out; toggling the menu item alone writes nothing to
// the settings.
void TfrmLog::ExitClick()
{
    ProfileFile ini = ProgramIni();
    iniWriteBool(ini, Ini::Log, mnuLog->isChecked());
    accept();
}

bool TfrmLog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_gridView && event->type() == QEvent::Resize)
        FitGridColumns(m_gridView);
    // The event is passed on after the columns are fitted, because returning true would keep the
    // resize from the grid's view.
    return QDialog::eventFilter(watched, event);
}

// Puts the keyboard focus on the records each time the window appears, instead of on the first
// widget in the tab order.
void TfrmLog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    DBGrid1->setFocus();
}

void ShowOperationLog()
{
    TfrmLog dialog;
    // Maximised from the start; the size set in the constructor is what the window returns to when
    // restored.
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    dialog.exec();
}
