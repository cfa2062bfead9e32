/*
 * Adds to an open data form what lies around its card: a table view sharing the card's place, a
 * panel of detail tables below both, and the commands that act on them. Construction builds the
 * widgets and wires the commands; the detail tables are loaded in a second step and replaced as a
 * whole when the relation settings are edited. The table view and the detail page grids are made
 * late, on first use. Clicks leave the current page, cell and grid in members that later commands
 * read. The form owns the object, and the hooks installed at the end find it by its object name.
 */
#include "apps/FormDetails.h"

#include "apps/CreateFormNew.h"
#include "apps/DataFormHooks.h"
#include "apps/FormModuleRules.h"
#include "apps/FormSearch.h"
#include "apps/code1.h"
#include "apps/designer/Panelsizerok.h"
#include "core/DataModule.h"
#include "core/DictRules.h"
#include "core/DictLookup.h"
#include "core/Globals.h"
#include "core/GridState.h"
#include "core/GridWindowApi.h"
#include "core/ProgramSettings.h"
#include "core/SystemTables.h"
#include "grid/AssetLabel.h"
#include "grid/Attachments.h"
#include "grid/FileChoice.h"
#include "grid/DetailGridColumns.h"
#include "grid/EditRules.h"
#include "grid/RecordSets.h"
#include "grid/Font.h"
#include "grid/GridField.h"
#include "grid/GridFileExport.h"
#include "grid/GridRules.h"
#include "grid/relation.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/office/OfficeFiles.h"
#include "platform/report/PrintFormControl.h"
#include "platform/settings/AppPaths.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataNavigator.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/GridPrinter.h"
#include "platform/ui/Msg.h"

#include <QAction>
#include <QBoxLayout>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplitter>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextStream>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// A detail page is told from the form's other tab pages by this flag.
constexpr char DetailPageProperty[] = "detailPage";

// The action is added to the owner as well as parented to it, so a menu passed as owner shows it.
// The object name is what later findChild calls go by.
QAction *namedAction(QWidget *owner, const char *name, const QString &text)
{
    auto *a = new QAction(text, owner);
    a->setObjectName(QLatin1String(name));
    owner->addAction(a);
    return a;
}

bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Tells a companion column, whose name is a field's name followed by "kzm", from an ordinary one.
// For "photokzm" the mark is found at 5 and "photo" is looked up: if the set has that field, the
// result is true. A name holding "kzm" without such a field stays an ordinary column.
bool attachmentExtension(const DataSet &ds, const QString &name)
{
    const int at = name.toLower().indexOf(QLatin1String("kzm"));
    return at >= 0 && ds.findField(name.left(at));
}

// Decides in SetupDetailGrids which columns may carry a sum, average or count; a field of another
// kind gets no footer figure even when it is listed for one.
bool footerKind(FieldKind k)
{
    return k == FieldKind::SmallInt || k == FieldKind::Integer || k == FieldKind::Word
           || k == FieldKind::LargeInt || k == FieldKind::Float || k == FieldKind::Currency
           || k == FieldKind::BCD || k == FieldKind::Bytes;
}

// The first column's field takes the footer labels only when it is no number itself.
bool labelKind(FieldKind k)
{
    return k == FieldKind::SmallInt || k == FieldKind::Integer || k == FieldKind::Word
           || k == FieldKind::LargeInt || k == FieldKind::Float || k == FieldKind::Bytes;
}

// A column of one of these kinds gets a title without a sort button in SetupDetailGrids.
bool unsortable(FieldKind k)
{
    return isBlobKind(k) || k == FieldKind::Memo || k == FieldKind::FmtMemo;
}

// The title of a stored calculated column: the name before ":", else "计算" + number.
QString calcTitle(const QString &stored, int number, int *width)
{
    // For "利润:单价*数量" the title is "利润" and the width becomes 70. Text without a colon, with number
    // 2, gives "计算2" and leaves the caller's width as it was.
    const int colon = stored.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return QStringLiteral("计算") + QString::number(number);
    // The width is optional: a caller that wants only the title may pass null.
    if (width)
        *width = 70;
    return stored.left(colon);
}

// Holds a grid's column and row-set changes until the scope ends, then makes them as one.
class ColumnBatch
{
public:
    // A null grid is accepted, so a caller with an optional grid can open a batch without testing
    // it first.
    explicit ColumnBatch(DataGrid *grid) : m_grid(grid)
    {
        if (m_grid)
            m_grid->beginColumnChanges();
    }
    // Ending in the destructor pairs the begin with its end also when the scope is left early or
    // by an exception; a begin left open would keep the grid's changes held back.
    ~ColumnBatch()
    {
        if (m_grid)
            m_grid->endColumnChanges();
    }
    // A copy would call endColumnChanges a second time for one begin, so copying is ruled out.
    ColumnBatch(const ColumnBatch &) = delete;
    ColumnBatch &operator=(const ColumnBatch &) = delete;

private:
    DataGrid *m_grid;
};

} // namespace

// The form is the QObject parent and therefore deletes this object. Together with the object name
// set here, that is what lets of() find it among the form's direct children.
FormDetails::FormDetails(TfrmMdiChildNew &form) : QObject(&form), m_form(form)
{
    setObjectName(QStringLiteral("FormDetails"));
    buildViews();
    buildCommands();
    // The form's key and resize events reach FormKeyDown, FormKeyUp and FormResize through this
    // filter.
    form.installEventFilter(this);
}

// The first loop runs over copies of the two pointers, because deleting such a grid fires the
// handler set in makeOnFormGrid, which nulls the member. The page grids go next, after the
// navigator has let go of its source.
FormDetails::~FormDetails()
{
    // The form deletes this object, and the detail rows with it, before its widgets: a grid
    // still bound to those rows would read them as it hides.
    for (DataGrid *grid : {DBGridEhDetail1, DBGridEhDetail2})
        delete grid;
    // Once the panel is gone, the navigator and the page grids have gone with it as its
    // descendants, and the pointers to them kept here must not be touched.
    if (!m_detailPanelAlive)
        return;
    DBNavigator2->setDataSource(nullptr);
    for (const Entry &e : std::as_const(m_entries))
        delete e.grid;
}

// Gives null for a form that has no such object, which the hooks test before each call.
FormDetails *FormDetails::of(const TfrmMdiChildNew &form)
{
    return form.findChild<FormDetails *>(QStringLiteral("FormDetails"),
                                         Qt::FindDirectChildrenOnly);
}

// ---- views ------------------------------------------------------------------------------------

void FormDetails::buildViews()
{
    // The card may be null; each later use of it in this method is guarded.
    QTabWidget *card = m_form.pages();
    Splitter3 = new QSplitter(Qt::Vertical);
    Splitter3->setObjectName(QStringLiteral("Splitter3"));
    Splitter3->setChildrenCollapsible(true);
    // The card and the table view share one place; the detail panel lies below both.
    QWidget *holder = card ? card->parentWidget() : nullptr;
    QLayout *layout = holder ? holder->layout() : nullptr;
    if (layout && layout->indexOf(card) >= 0) {
        // replaceWidget hands back the layout item of the replaced widget and leaves it to the
        // caller to delete. Only the item goes; the card itself lives on and moves into ScrollBox
        // below.
        delete layout->replaceWidget(card, Splitter3);
    } else if (m_form.centralWidget() == card) {
        // The card is taken out first because QMainWindow disposes of its old central widget when
        // a new one is set, and the card is still needed.
        m_form.takeCentralWidget();
        m_form.setCentralWidget(Splitter3);
    }
    m_views = new QStackedWidget(Splitter3);
    m_views->setObjectName(QStringLiteral("ViewStack"));
    ScrollBox = new QWidget;
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    auto *cardBox = new QVBoxLayout(ScrollBox);
    cardBox->setContentsMargins(0, 0, 0, 0);
    if (card)
        cardBox->addWidget(card);
    m_views->addWidget(ScrollBox);

    GridPanel = new QWidget;
    GridPanel->setObjectName(QStringLiteral("GridPanel"));
    auto *gridBox = new QVBoxLayout(GridPanel);
    gridBox->setContentsMargins(0, 0, 0, 0);
    // Its grid comes when the table view is first asked for (gridView).
    m_views->addWidget(GridPanel);
    m_views->setCurrentWidget(ScrollBox);
    Splitter3->addWidget(m_views);

    DetailGridPanel = new QWidget;
    // Kept apart from the plain pointer so that the destructor can tell whether the panel still
    // exists.
    m_detailPanelAlive = DetailGridPanel;
    DetailGridPanel->setObjectName(QStringLiteral("DetailGridPanel"));
    auto *detailBox = new QVBoxLayout(DetailGridPanel);
    detailBox->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(DetailGridPanel);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    detailBox->addWidget(PageControl1);
    Splitter3->addWidget(DetailGridPanel);
    // Only the upper part has a stretch factor, so extra height from a growing form goes to the
    // card or table and the detail panel keeps its size.
    Splitter3->setStretchFactor(0, 1);
    DetailGridPanel->hide();
    // Adding and removing tabs can fire this as well, even when no entry belongs to the new index
    // yet; PageControl1Change ignores such an index.
    connect(PageControl1, &QTabWidget::currentChanged, this,
            [this](int index) { PageControl1Change(index); });
    if (card)
        connect(card, &QTabWidget::currentChanged, this,
                [this](int index) { PageControl2Change(index); });

    // The detail tool bar lives on the detail page in front.
    ToolBar3 = new QToolBar(QStringLiteral("ToolBar3"), DetailGridPanel);
    ToolBar3->setObjectName(QStringLiteral("ToolBar3"));
    DBNavigator2 = new DataNavigator(ToolBar3);
    DBNavigator2->setObjectName(QStringLiteral("DBNavigator2"));
    DBNavigator2->setToolTip(QStringLiteral("数据管理"));
    DBNavigator2->useEditingButtons();
    ToolBar3->addWidget(DBNavigator2);
    connect(DBNavigator2, &DataNavigator::clicked, this, [this](DataNavigator::Button b) {
        if (b == DataNavigator::Insert)
            DBNavigator2Click();
    });
    QAction *combo = ToolBar3->addAction(QStringLiteral("下拉列表维护"));
    combo->setObjectName(QStringLiteral("btnChildCombobox"));
    connect(combo, &QAction::triggered, this, [this] { btnChildComboboxClick(); });
    QAction *view = ToolBar3->addAction(QStringLiteral("表格视图"));
    view->setObjectName(QStringLiteral("SetGrid"));
    connect(view, &QAction::triggered, this, [this] { SetGridClick(); });
    Label_Record1 = new QLabel(ToolBar3);
    Label_Record1->setObjectName(QStringLiteral("Label_Record1"));
    ToolBar3->addWidget(Label_Record1);
    upAction = ToolBar3->addAction(QStringLiteral("up"));
    upAction->setObjectName(QStringLiteral("up"));
    upAction->setToolTip(QStringLiteral("up"));
    connect(upAction, &QAction::triggered, this, [this] { upClick(); });
    downAction = ToolBar3->addAction(QStringLiteral("down"));
    downAction->setObjectName(QStringLiteral("down"));
    connect(downAction, &QAction::triggered, this, [this] { downClick(); });
    // Up and down take turns: one of the two is visible, and upClick and downClick swap them.
    downAction->setVisible(false);
    ToolBar3->hide();
}

// Asking for the grid is enough to create it, with fonts, binding and columns. Code that must not
// cause that, such as LoadGridViewFonts and bindGridView, tests DBGridEh1 itself instead.
DataGrid *FormDetails::gridView()
{
    if (DBGridEh1)
        return DBGridEh1;
    // Made on first use: most forms are worked on their card, and a grid with its columns
    // costs a form's opening as much as its card. The search tools' printing grid, made
    // before, becomes this one.
    DataGrid *grid = m_form.findChild<DataGrid *>(QStringLiteral("DBGridEh1"));
    if (!grid) {
        grid = new DataGrid(GridPanel);
        grid->setObjectName(QStringLiteral("DBGridEh1"));
    }
    // The member is set before the fonts and the binding below, because both of those methods
    // return at once while it is null. It also makes any nested gridView call return this grid
    // instead of starting over.
    DBGridEh1 = grid;
    grid->setParent(GridPanel);
    grid->setReadOnly(false);
    grid->show();
    GridPanel->layout()->addWidget(grid);
    grid->setEnterKeyHook([this] { return DBGridEh1KeyDown(); });
    connect(grid, &DataGrid::titleClicked, this,
            [this](int column) { DBGridEh1TitleBtnClick(column); });
    connect(grid->view(), &QAbstractItemView::clicked, this,
            [this](const QModelIndex &i) { DBGridEh1CellClick(i.row(), i.column()); });
    grid->setDrawCellHook([this](QPainter *p, const QRect &r, int row, int column) {
        return DBGridEh1DrawColumnCell(p, r, row, column);
    });
    // The menu is built by buildCommands in the constructor, so it exists by the time a command
    // first asks for the grid.
    if (auto *popup = m_form.findChild<QMenu *>(QStringLiteral("PopupMenuGridView"))) {
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid, &QWidget::customContextMenuRequested, this,
                [grid, popup](const QPoint &p) { popup->popup(grid->mapToGlobal(p)); });
    }
    // Its fonts before its rows and columns: each change of a bound grid's row height walks
    // every row of the set in its row header.
    LoadGridViewFonts();
    bindGridView();
    return grid;
}

// Takes 1 or 2; every number other than 1 means the second grid. The new grid stays hidden and
// parented to the form until placeOnFormGrid puts it on a page.
DataGrid *FormDetails::makeOnFormGrid(int n)
{
    // A reference to the member, so the assignment below stores the new grid for later calls.
    DataGrid *&grid = n == 1 ? DBGridEhDetail1 : DBGridEhDetail2;
    if (grid)
        return grid;
    // Made only for an application that places its details on the card.
    grid = new DataGrid;
    grid->setObjectName(QStringLiteral("DBGridEhDetail") + QString::number(n));
    grid->setProperty("Tag", n);
    grid->hide();
    grid->setParent(&m_form);
    // The grid sits among the card's widgets and may be deleted along with them. Nulling the
    // member then keeps a later call from using a dead grid and lets makeOnFormGrid build a fresh
    // one.
    connect(grid, &QObject::destroyed, this,
            [this, n] { (n == 1 ? DBGridEhDetail1 : DBGridEhDetail2) = nullptr; });
    return grid;
}

// Prefers the grid on the card when it is in use, meaning not hidden and bound to a data set.
// Otherwise it falls back to the page grid, which is created by the asking, or null when there is
// no detail n.
DataGrid *FormDetails::templateGrid(int n)
{
    if ((n == 1 || n == 2) && onFormGrid(n) && !onFormGrid(n)->isHidden()
        && onFormGrid(n)->dataSet())
        return onFormGrid(n);
    return detailGrid(n);
}

bool FormDetails::cardShown() const { return m_views->currentWidget() == ScrollBox; }

void FormDetails::buildCommands()
{
    QToolBar *tools = m_form.findChild<QToolBar *>(QStringLiteral("ToolBar1"));
    if (tools) {
        // Makes the action, names it for findChild and routes its trigger to the given member
        // function, so each command below is a single line.
        const auto add = [&](const char *name, const QString &text, void (FormDetails::*fn)()) {
            QAction *a = tools->addAction(text);
            a->setObjectName(QLatin1String(name));
            connect(a, &QAction::triggered, this, [this, fn] { (this->*fn)(); });
            return a;
        };
        // A click flips the check mark by itself; btnCardClick then sets it from the view really
        // shown.
        add("btnCard", QStringLiteral("卡片"), &FormDetails::btnCardClick)->setCheckable(true);
        QAction *query = add("ToolButton8", QStringLiteral("高级"), &FormDetails::ToolButton8Click);
        query->setToolTip(QStringLiteral("组合查询"));
        query->setCheckable(true);
        add("btnLocate", QStringLiteral("查找"), &FormDetails::btnLocateClick);
        add("btnReplace", QStringLiteral("替换"), &FormDetails::btnReplaceClick);
        add("ToolButton1", QStringLiteral("表格视图"), &FormDetails::ToolButton1Click);
        QMenu *fonts = new QMenu(&m_form);
        fonts->setObjectName(QStringLiteral("PopupMenuFont"));
        connect(namedAction(fonts, "N25", QStringLiteral("标题设置...")), &QAction::triggered,
                this, [this] { N25Click(); });
        connect(namedAction(fonts, "N26", QStringLiteral("内容设置...")), &QAction::triggered,
                this, [this] { N26Click(); });
        QAction *fontButton = tools->addAction(QStringLiteral("字体"));
        fontButton->setObjectName(QStringLiteral("ToolButtonFont"));
        fontButton->setMenu(fonts);
    }
    // "关闭" stores where the detail panel is before the form closes.
    if (QAction *close = m_form.findChild<QAction *>(QStringLiteral("btnClose"))) {
        // The form's own handler is dropped, or the form could close before closewindowClick has
        // stored the panel's position. That method closes the form itself.
        close->disconnect(&m_form);
        connect(close, &QAction::triggered, this, [this] { closewindowClick(); });
    }
    if (QToolBar *design = m_form.findChild<QToolBar *>(QStringLiteral("ToolBar2"))) {
        // The form places both among its design tools; they are added only where it did not.
        const auto placed = [design](const char *name, const QString &text) {
            QAction *a = design->findChild<QAction *>(QLatin1String(name));
            if (!a) {
                a = design->addAction(text);
                a->setObjectName(QLatin1String(name));
                a->setToolTip(text);
            }
            return a;
        };
        // The handler is connected whether the action was found or added, so a tool placed by the
        // form works the same way.
        connect(placed("btnBackColor", QStringLiteral("设置窗体背景颜色")), &QAction::triggered,
                this, [this] { btnBackColorClick(); });
        connect(placed("ToolButton31", QStringLiteral("主子表设置")), &QAction::triggered, this,
                [this] { ToolButton31Click(); });
    }

    // The grid view's pop-up.
    auto *popup = new QMenu(&m_form);
    popup->setObjectName(QStringLiteral("PopupMenuGridView"));
    QAction *preview = popup->addAction(QStringLiteral("打印预览"));
    preview->setObjectName(QStringLiteral("MenuItem6"));
    connect(preview, &QAction::triggered, this, [this] { MenuItem6Click(); });
    QAction *all = popup->addAction(QStringLiteral("全选"));
    all->setObjectName(QStringLiteral("MenuItem21"));
    connect(all, &QAction::triggered, this, [this] { MenuItem21Click(); });
    mnuEnter = popup->addAction(QStringLiteral("回车向右"));
    mnuEnter->setObjectName(QStringLiteral("mnuEnter"));
    mnuEnter->setCheckable(true);
    connect(mnuEnter, &QAction::triggered, this, [this] { mnuEnterClick(); });
    QAction *exportItem = popup->addAction(QStringLiteral("导出数据..."));
    exportItem->setObjectName(QStringLiteral("MenuItem2"));
    connect(exportItem, &QAction::triggered, this, [this] { MenuItem2Click(); });
    // The grid view takes it when it is made (gridView).

    // The attachment pop-up of a clicked grid-view cell.
    auto *attach = new QMenu(&m_form);
    attach->setObjectName(QStringLiteral("PopupMenuAttach"));
    const auto attachItem = [&](const char *name, const QString &text, void (FormDetails::*fn)()) {
        QAction *a = attach->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [this, fn] { (this->*fn)(); });
    };
    attachItem("InsertOLEFile", QStringLiteral("插入文件"), &FormDetails::InsertOLEFileClick);
    attachItem("OpenOLEFile", QStringLiteral("打开文件"), &FormDetails::OpenOLEFileClick);
    attachItem("DeleteOLEFile", QStringLiteral("删除文件"), &FormDetails::DeleteOLEFileClick);

    // The grouping panel is dragged like a window by itself or its caption.
    if (FormSearch *search = FormSearch::of(m_form))
        if (QWidget *group = search->groupPanel()) {
            // A mouse press on a caption is delivered to the label and not to the panel, so the
            // labels need the filter too if the panel is to be dragged by them.
            group->installEventFilter(this);
            for (QWidget *w : group->findChildren<QWidget *>())
                if (qobject_cast<QLabel *>(w))
                    w->installEventFilter(this);
        }

    // The class tree's pop-up, dropped by the tree panel's "菜单".
    auto *tree = new QMenu(&m_form);
    tree->setObjectName(QStringLiteral("PopupMenuTree"));
    const auto treeItem = [&](const char *name, const QString &text, void (FormDetails::*fn)()) {
        QAction *a = tree->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [this, fn] { (this->*fn)(); });
        return a;
    };
    treeItem("N39", QStringLiteral("折叠"), &FormDetails::N39Click);
    treeItem("N41", QStringLiteral("展开"), &FormDetails::N41Click);
    QAction *counts = treeItem("mnuRecord", QStringLiteral("显示记录数"),
                               &FormDetails::mnuRecordClick);
    counts->setCheckable(true);
    // setChecked does not emit triggered, so showing the stored state here does not start
    // mnuRecordClick and a rebuild of the tree.
    counts->setChecked(ShowNodeCounts);
    treeItem("N44", QStringLiteral("保存到文件"), &FormDetails::N44Click);
    treeItem("mnuRefresh", QStringLiteral("刷新"), &FormDetails::mnuRefreshClick);
    // The tree's button and the dragging of the grouping panel are wired only if the form's
    // FormSearch exists by now, so it has to be created before this object.
    if (FormSearch *search = FormSearch::of(m_form)) {
        if (QWidget *panel = search->treePanel()) {
            auto *button = new QToolButton(panel);
            button->setObjectName(QStringLiteral("btnTree"));
            button->setText(QStringLiteral("菜单"));
            if (panel->layout())
                panel->layout()->addWidget(button);
            connect(button, &QToolButton::clicked, this, [this] { btnTreeClick(); });
        }
    }
    // Brings the design tools in line with the current mode at once; later changes arrive through
    // the designSwitch hook.
    UpdateDesignToolBar();
}

// ---- detail tables ----------------------------------------------------------------------------

void FormDetails::clearEntries()
{
    // The form's list holds pointers to the detail sets, so it is emptied before those sets are
    // deleted.
    m_form.setDetailEntries({});
    ToolBar3->hide();
    ToolBar3->setParent(DetailGridPanel);
    DBNavigator2->setDataSource(nullptr);
    // The pages go first and take their grids with them, since those grids are bound to the rows
    // of the sets deleted in the loop after this one.
    while (PageControl1->count() > 0) {
        QWidget *page = PageControl1->widget(PageControl1->count() - 1);
        PageControl1->removeTab(PageControl1->count() - 1);
        delete page;
    }
    for (const Entry &e : std::as_const(m_entries))
        delete e.data;
    m_entries.clear();
}

// Moves the grid onto the first page of the card, at the place stored in the layout under the
// prefix, as in "DBGrid1_Left". Without any page the grid stays where it is, hidden.
void FormDetails::placeOnFormGrid(DataGrid *grid, int n, const QString &prefix)
{
    const QList<TSizerPanel *> surfaces = m_form.PageSurfaces();
    if (surfaces.isEmpty())
        return;
    grid->setParent(surfaces.first()->content());
    const ProfileFile &layout = m_form.layout();
    const QString section = m_form.SectionName();
    const QRect g = grid->geometry();
    // Each figure missing from the layout falls back to the present geometry, but with a width of
    // at least 300 and a height of at least 120: a grid of 100 by 30 becomes 300 by 120 at its old
    // position.
    grid->setGeometry(layout.readInteger(section, prefix + QStringLiteral("Left"), g.x()),
                      layout.readInteger(section, prefix + QStringLiteral("Top"), g.y()),
                      layout.readInteger(section, prefix + QStringLiteral("Width"),
                                         std::max(g.width(), 300)),
                      layout.readInteger(section, prefix + QStringLiteral("Height"),
                                         std::max(g.height(), 120)));
    grid->setProperty("Tag", n);
    grid->show();
}

// Reads the detail definitions, drops the old entries and builds a page, a data set and a source
// for each. CurAppID and CurAppTitle are globals, so they must name this form's application when
// it is called. It may be called again, as ToolButton31Click does after the relation dialog.
void FormDetails::LoadMasterDetail()
{
    struct Row {
        QString table, title, filter, m1, d1, m2, d2;
    };
    QList<Row> rows;
    const QString sql = QStringLiteral("Select * from usys_mastdetail where id=? order by  "
                                       "detailid");
    // Clears the list before it fills it, so a second run after a failed first one cannot list a
    // detail twice.
    const auto read = [&] {
        rows.clear();
        QSqlQuery q = Db::run(Db::shared(), sql, Db::positional({CurAppID.toInt()}));
        const auto text = [&q](const char *name) {
            return q.value(QLatin1String(name)).toString().trimmed();
        };
        while (q.next())
            rows.append({text("SecondTable"), text("DetailTitle"), text("sFilter"),
                         text("MField1"), text("DField1"), text("MField2"), text("DField2")});
    };
    try {
        read();
    } catch (const DbError &) {
        try {
            // A failed read is taken as a sign that the table does not exist yet: it is created
            // and read once more. If that fails too, the form simply opens without details.
            CreateMastDetailTable();
            read();
        } catch (const DbError &) {
            rows.clear();
        }
    }
    bool onForm = false;
    try {
        // A failed query leaves onForm false, and the details then go on pages below the card.
        onForm = Db::scalar(Db::shared(),
                            QStringLiteral("select DetailTable from usys_system where id=?"),
                            Db::positional({CurAppID.toInt()}))
                     .toBool();
    } catch (const DbError &) {
    }
    // Without a detail row there is nothing to place on the card, whatever the stored flag says.
    onForm = onForm && !rows.isEmpty();
    for (DataGrid *grid : {DBGridEhDetail1, DBGridEhDetail2})
        if (grid)
            grid->setVisible(false);
    if (onForm) {
        placeOnFormGrid(makeOnFormGrid(1), 1, QStringLiteral("DBGrid1_"));
        if (rows.size() >= 2)
            placeOnFormGrid(makeOnFormGrid(2), 2, QStringLiteral("DBGrid2_"));
    }
    // The card has room for two grids only. With the flag set and two rows the pages are hidden;
    // with three they stay, because the third detail has no other place.
    PageControl1->setVisible(!onForm || rows.size() > 2);

    clearEntries();
    FormSearch *search = FormSearch::of(m_form);
    const FormModuleRules::Rule rule = FormModuleRules::ruleOf(CurAppTitle);
    QList<DetailEntry> displayed;
    for (const Row &r : std::as_const(rows)) {
        if (r.table.isEmpty())
            continue;
        // Numbers the entries actually made, from 1. A definition with a blank table name is
        // skipped above and uses up no number.
        const int n = int(m_entries.size()) + 1;
        Entry e{r.table, r.title, r.filter, r.m1, r.d1, r.m2, r.d2};
        e.page = new QWidget;
        e.page->setProperty(DetailPageProperty, true);
        auto *box = new QVBoxLayout(e.page);
        box->setContentsMargins(0, 0, 0, 0);
        // The first tab added makes index 0 current and fires the change handler while this entry
        // is not yet in m_entries. Nothing happens then, and the page is set up at the end of this
        // method.
        PageControl1->addTab(e.page, r.title);
        // The detail rows obey the application's rights on every route (navigator, pop-up
        // menu, cells, keys), whatever handlers are given to the table below.
        e.data = m_form.recordSets().make(AppRecordSets::Role::Lines, this,
                                          QStringLiteral("DetailTable") + QString::number(n));
        e.data->setProperty("Tag", n);
        e.data->setTableName(r.table);
        e.source = new DataSource(e.data, e.data);
        // With the on-form grids the second detail is shown on the card only.
        e.gridHidden = onForm && n == 2;
        DataGrid *onFormGridOfEntry =
            onForm && n <= 2 ? makeOnFormGrid(n) : nullptr;
        connect(e.source, &DataSource::dataSetChanged, this, [this] { ChildTableDataChange(); });
        connect(e.source, &DataSource::scrolled, this, [this] { ChildTableDataChange(); });
        DataSet *data = e.data;
        data->BeforeInsert = [this](DataSet &) {
            // A detail row hangs on a stored master: one that cannot be stored takes none.
            DataSet *master = m_form.dataSource()->dataSet();
            // A master that is not being edited has nothing left to store, so the insert goes
            // ahead.
            if (!master || !master->isEditing())
                return;
            bool stored = false;
            try {
                stored = master->post();
            } catch (const DbError &ex) {
                Msg::error(ex.message());
            }
            // Stops the insert both when the post failed and when the master is still in editing
            // after it.
            if (!stored || master->isEditing())
                DataSet::abort();
        };
        if (rule.checksOutStock)
            data->BeforePost = [this](DataSet &d) { DBGRIDBeforePost(d); };
        if (rule.detailAfterPost)
            data->AfterPost = [this](DataSet &d) {
                // Looked up again at each post, since the handler outlives this load.
                if (FormModuleRules::ruleOf(CurAppTitle).checksOutStock) {
                    Field *name = d.findField(QStringLiteral("礼品名称"));
                    if (name && name->asString().contains(QLatin1Char('('))) {
                        // This post runs the row's post handlers again from inside its own
                        // AfterPost. The chain ends because the shortened name no longer has a
                        // "(", so GiftNameWithoutRemark must always remove it.
                        try {
                            d.edit();
                            name->setAsString(
                                FormModuleRules::GiftNameWithoutRemark(name->asString()));
                            d.post();
                        } catch (const DbError &ex) {
                            Msg::error(ex.message());
                        }
                    }
                }
                DBGRIDAfterPost();
            };
        m_entries.append(e);
        // The form gets the same data set together with the link fields and the filter, and all
        // entries are handed over in one go after the loop.
        displayed.append({data, r.m1, r.d1, r.m2, r.d2, r.filter});
        // Opened once, already on the master's record: the whole table is never read.
        if (DataSet *master = m_form.dataSource()->dataSet(); master && !r.m1.isEmpty()
                                                              && !r.d1.isEmpty()) {
            const auto text = [master](const QString &name) {
                Field *f = master->findField(name);
                return f ? f->asString() : QString();
            };
            // The second link counts only when both of its sides are named; half a pair is left
            // out of the filter.
            const bool second = !r.m2.isEmpty() && !r.d2.isEmpty();
            data->setFilter(GridRules::DetailFilter(r.d1, text(r.m1), second ? r.d2 : QString(),
                                                    second ? text(r.m2) : QString(), r.filter));
            data->setFiltered(true);
        }
        try {
            // A table that cannot be opened costs a warning but keeps its page and entry, so the
            // numbers of the later details do not shift. Its record count shows as 0.
            data->open();
        } catch (const DbError &) {
            Msg::warning(QStringLiteral("打开数据表") + r.table + QStringLiteral("错误!"));
        }
        // Bound to the opened rows with their columns in one change: each change of a bound
        // grid walks every row of the set in its row header.
        const ColumnBatch onFormBatch(onFormGridOfEntry);
        if (onFormGridOfEntry)
            onFormGridOfEntry->setDataSource(e.source);
        if (search) {
            FormSearch::DetailEntry handed;
            handed.table = data;
            handed.source = e.source;
            handed.MField1 = r.m1;
            handed.MField2 = r.m2;
            handed.DField1 = r.d1;
            handed.DField2 = r.d2;
            search->addDetailEntry(handed);
        }
        // New rows take the master's department too.
        DataSet::Event links = data->OnNewRecord;
        data->OnNewRecord = [this, links](DataSet &d) {
            if (links)
                links(d);
            DataSet *master = m_form.dataSource()->dataSet();
            Field *from = master ? master->findField(QStringLiteral("部门")) : nullptr;
            Field *to = d.findField(QStringLiteral("部门"));
            if (from && to)
                to->setAsString(from->asString());
        };
        if (onFormGridOfEntry)
            SetupGridColumns(r.table, onFormGridOfEntry);
    }
    m_form.setDetailEntries(displayed);
    showRecordCount();

    const bool pages = !m_entries.isEmpty();
    DetailGridPanel->setVisible(pages);
    if (pages) {
        // The height left for the two parts once the splitter's handle is taken off; a splitter
        // not yet laid out gives 0 and never a negative size.
        const int total = std::max(0, Splitter3->height() - Splitter3->handleWidth());
        int panel = 120;
        const int top = ShopIni().readInteger(CurAppTitle, QStringLiteral("linetopWindow"), -1);
        // The stored figure is a height within the form, so the splitter's own offset is taken off
        // before it is used. With a total of 600, the splitter at 80 and a stored 480, the panel
        // gets 600 - (480 - 80) = 200. A value that is missing or out of range leaves 120.
        if (top > 0 && top < total)
            panel = total - (top - Splitter3->mapTo(&m_form, QPoint(0, 0)).y());
        // Both details are already on the card, so the panel is given no height although it counts
        // as visible.
        if (onForm && rows.size() <= 2)
            panel = 0;
        Splitter3->setSizes({std::max(0, total - panel), panel});
        PageControl1->setCurrentIndex(0);
        // Called directly because index 0 is usually current already, and setCurrentIndex then
        // sends no signal. This call makes the first grid and moves the tool bar to its page.
        PageControl1Change(0);
    }
}

// One set serves the combined query, locate and replace. It is made on first need and reused, so
// callers run this before they dereference Query.
DataSet *FormDetails::queryModeSet()
{
    if (!Query)
        Query = m_form.recordSets().make(AppRecordSets::Role::Records, this,
                                         QStringLiteral("Query"));
    return Query;
}

// Finds the entry from the grid's object name and gives the detail-side link fields that are not
// blank. The names given to grids in this class therefore matter and cannot be changed on their
// own.
QStringList FormDetails::linkFieldsOf(DataGrid *grid) const
{
    // Upper case makes the prefixes comparable. A page grid's name has eight letters before its
    // number, so "DBGIRDEH3" leaves "3" and leads to the third entry.
    QString name = grid->objectName().toUpper();
    QString rest;
    const int at = name.indexOf(QLatin1String("DBGRIDEHDETAIL"));
    if (grid == DBGridEh1)
        rest = QStringLiteral("1");
    else if (at >= 0)
        rest = QString();
    else
        rest = name.mid(8);
    // Text that is no number turns into 0 and fails the range test below, which gives an empty
    // list.
    const int n = rest.isEmpty() ? 1 : rest.toInt();
    if (n < 1 || n > m_entries.size())
        return {};
    const Entry &e = m_entries.at(n - 1);
    QStringList out{e.DField1, e.DField2};
    out.removeAll(QString());
    return out;
}

// Numbers start at 1 while page indexes and m_entries start at 0, so callers that hold a page
// index add one. A number out of range gives null.
DataGrid *FormDetails::detailGrid(int n)
{
    if (n < 1 || n > m_entries.size())
        return nullptr;
    Entry &e = m_entries[n - 1];
    if (e.grid)
        return e.grid;
    // Made when its page is first shown (or a command asks for it): a form with many detail
    // tables opens without building a grid for each.
    auto *grid = new DataGrid(e.page);
    // Stored before the columns are set up, so a nested request for the same number returns this
    // grid and does not build another.
    e.grid = grid;
    grid->setObjectName(QStringLiteral("DBGIRDEH") + QString::number(n));
    QFont font = grid->font();
    font.setPointSize(11);
    grid->setContentFont(font);
    grid->setTitleFont(font);
    grid->setToolTip(e.filter);
    grid->setProperty("Tag", n);
    if (e.gridHidden)
        grid->hide();
    if (QLayout *box = e.page->layout())
        box->addWidget(grid);
    {
        // Bound to the opened rows with their columns in one change: each change of a bound
        // grid walks every row of the set in its row header.
        const ColumnBatch batch(grid);
        grid->setDataSource(e.source);
        if (FormSearch *search = FormSearch::of(m_form))
            search->attachDetailGrid(n, grid);
        // Runs after the object name is set, because linkFieldsOf reads the entry number from it.
        SetupGridColumns(e.table, grid);
    }
    return grid;
}

void FormDetails::bindGridView()
{
    // A grid view not yet made is bound when it is.
    if (!DBGridEh1)
        return;
    // Each change of a bound grid's row height or columns walks every row of the set in the
    // row header (a million for the sale lines): the fonts came first, binding and columns
    // make one change.
    const ColumnBatch batch(DBGridEh1);
    // A grid that already has a source keeps it, as the printing grid taken over by gridView may.
    if (!DBGridEh1->dataSource())
        DBGridEh1->setDataSource(m_form.dataSource());
    SetupGridColumns(CurAppTitle, DBGridEh1);
}

void FormDetails::addCalcColumns(DataGrid *grid)
{
    DataSet *ds = grid->dataSet();
    // The calculated fields belong to the form's own record set. A detail grid, or one bound to
    // another set, gets none of these columns.
    if (!ds || ds != m_form.dataSource()->dataSet())
        return;
    const ProfileFile &layout = m_form.layout();
    // The layout's calculated fields were made once with the form; columns only bind to them.
    for (int c = 0;; ++c) {
        // Field names are tried from 0 upwards and the first gap ends the loop, so the fields have
        // to be numbered without holes.
        const QString setName = TfrmMdiChildNew::CalcFieldSetName(c);
        if (!ds->findField(setName))
            break;
        // Starts from the first column's width, or 80 in an empty grid. calcTitle changes it to 70
        // when the stored text carries its own title.
        int width = grid->columnCount() > 0 ? grid->column(0).width : 80;
        const QString stored = layout.readString(QStringLiteral("CalcField"),
                                                 QStringLiteral("CalcField") + QString::number(c),
                                                 QString());
        GridColumn &col = grid->addColumn(setName, calcTitle(stored, c + 1, &width));
        col.alignment = Qt::AlignRight;
        col.width = width;
    }
}

void FormDetails::SetupGridColumns(const QString &title, DataGrid *grid)
{
    if (!grid)
        return;
    // Several look-ups for each column; a grid made after the form's build (the table view,
    // a detail page shown later) has no scope of the build around it.
    const DictLookupScope lookups;
    // This rebuilds the ordinary columns, with the link fields handed along; the calculated
    // columns come after them so that they stand at the right end.
    SetupDetailGridColumns(title, grid, linkFieldsOf(grid));
    addCalcColumns(grid);
}

// Rebuilds the columns from the stored field list, with titles, pick lists, footers and calculated
// columns. Failures in the dictionary look-ups are swallowed on purpose: a column then keeps its
// defaults and the grid still opens.
void FormDetails::SetupDetailGrids(const QString &title, DataGrid *grid)
{
    if (!grid || FormModuleRules::ruleOf(title).noTableView)
        return;
    // The fields are described by the opener's set when there is one, otherwise by the form's
    // query, whatever set the grid itself is bound to.
    DataSet *ds = m_form.OpenerDataSet() ? m_form.OpenerDataSet() : m_form.query();
    if (!ds)
        return;
    const ProfileFile ini = ShopIni();
    QStringList names;
    for (const QString &n : ini.readString(title, QStringLiteral("FieldList"), QString())
                                .split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!n.trimmed().isEmpty())
            names << n.trimmed();
    // Without a stored list every field of the set is a candidate, in the set's own order.
    if (names.isEmpty())
        names = ds->fieldNames();

    QStringList sums, averages, counts;
    // In this mode each numeric field gets both a sum and an average and the stored flags are not
    // read, so there are at most two footer rows.
    if (StatWizardMode) {
        for (const QString &n : std::as_const(names))
            if (Field *f = ds->findField(n); f && footerKind(f->kind()))
                sums << n, averages << n;
    } else if (!NoSystemTables) {
        bool s = false, a = false, c = false;
        try {
            // A cheap first question: the flags of the single fields are read only if at least one
            // kind of summary is in use.
            CountSummaryFields(title, s, a, c);
            if (s || a || c)
                GetSummaryFlags(title, sums, averages, counts);
        } catch (...) {
        }
    }
    // One footer row. It points at one of the lists above, which therefore have to live as long as
    // the rows do.
    struct Kind {
        FooterCell::Type type;
        QString label;
        const QStringList *list;
    };
    QList<Kind> kinds;
    if (!sums.isEmpty())
        kinds.append({FooterCell::Sum, QStringLiteral("合计"), &sums});
    if (!averages.isEmpty())
        kinds.append({FooterCell::Average, QStringLiteral("平均"), &averages});
    if (!counts.isEmpty())
        kinds.append({FooterCell::Count, QStringLiteral("记数"), &counts});
    const auto listed = [](const QStringList &list, const QString &name) {
        return list.contains(name, Qt::CaseInsensitive);
    };

    const bool centred =
        ini.readBool(QStringLiteral("Control"), QStringLiteral("GridTitleAlign"), true);
    grid->beginColumnChanges();
    grid->clearColumns();
    // Rows exist only for the kinds in use. With sums and counts but no averages there are two:
    // row 0 is "合计" and row 1 is "记数".
    grid->setFooterRowCount(int(kinds.size()));
    for (const QString &name : std::as_const(names)) {
        Field *f = ds->findField(name);
        // A field hidden by the user's field rights gets no column either.
        if (!f || sameName(name, QStringLiteral("ShareMemo")) || attachmentExtension(*ds, name)
            || f->kind() == FieldKind::AutoInc || f->calculated() || !f->Visible())
            continue;
        GridColumn &c = grid->addColumn(f->fieldName().trimmed());
        // setFooter works by column position, so the index is taken right after the column has
        // been added.
        const int index = grid->columnCount() - 1;
        c.titleButton = !unsortable(f->kind());
        c.width = std::min(c.width, 150);
        // Only a user of level 0 may edit this column in the grid.
        if (sameName(name, QStringLiteral("UserID")) && CurUserLevel != 0)
            c.readOnly = true;
        if (!NoSystemTables) {
            try {
                // If the look-up throws, the assignment does not happen and the column keeps the
                // title it was added with.
                c.title = GetGridTitleCaption(title, name).trimmed();
            } catch (...) {
            }
            const bool dateKind = f->kind() == FieldKind::Date || f->kind() == FieldKind::DateTime;
            if (!dateKind) {
                TFieldChoice choice;
                QString list;
                bool opened = false;
                try {
                    // The choices stored for this table come first. Only when there are none, and
                    // the dictionary does not know the field for this table, is the field asked
                    // for again without a table name.
                    GetFieldChoiceList(title, name, choice, list, opened);
                    if (list.isEmpty() && !IsDictField(title, name))
                        GetFieldChoiceList(QString(), name, choice, list, opened);
                } catch (...) {
                }
                // The stored text has one choice per line, with any kind of line end; blank lines
                // are dropped, so "甲\r\n乙\n\n" gives the two choices 甲 and 乙.
                if (!list.isEmpty())
                    c.pickList = list.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")),
                                            Qt::SkipEmptyParts);
            }
        }
        c.titleCentered = centred;
        if (!footerKind(f->kind()))
            continue;
        // A kind the column lacks leaves its row empty, so each footer stays under its label.
        for (int r = 0; r < kinds.size(); ++r)
            if (listed(*kinds.at(r).list, name))
                grid->setFooter(index, r, kinds.at(r).type);
    }
    // The stored calculated columns of the grid view, bound to the form's fields.
    const int calcCount = ini.readInteger(title, QStringLiteral("CalcFieldCount"), 0);
    for (int n = 0; n < calcCount; ++n) {
        const QString setName = TfrmMdiChildNew::CalcFieldSetName(n);
        // The stored count may be higher than the number of fields the form really made, so the
        // loop ends at the first name the set does not have.
        if (!ds->findField(setName))
            break;
        int width = 80;
        const QString stored =
            ini.readString(title, QStringLiteral("CalcField") + QString::number(n), QString());
        GridColumn &c = grid->addColumn(setName, calcTitle(stored, n + 1, &width));
        c.alignment = Qt::AlignRight;
        c.width = width;
    }
    if (grid->columnCount() > 0) {
        Field *first = grid->columnField(0);
        // A first column that shows figures of its own keeps its footers, and the rows then go
        // without labels.
        const bool label = !first || !labelKind(first->kind());
        for (int r = 0; r < kinds.size(); ++r)
            if (label)
                grid->setFooter(0, r, FooterCell::Static, kinds.at(r).label);
    }
    grid->endColumnChanges();
    for (int n = 1; n <= 2; ++n) {
        DataGrid *detail = onFormGrid(n);
        if (detail && detail->isVisible()) {
            ProfileFile stored = ShopIni();
            // Each grid on the card has its own layout section, the title followed by "_detail1"
            // or "_detail2". Grids that are not on screen are left alone.
            detail->restoreLayout(stored, title + QStringLiteral("_detail") + QString::number(n));
        }
    }
    // The figures are worked out after the column changes have been closed, when the columns and
    // footer rows are final.
    grid->refreshFooters();
}

// ---- detail tool bar ----------------------------------------------------------------------------

int FormDetails::navigatorPage() const { return DBNavigator2->property("Tag").toInt(); }

// Gives null for an index without an entry, such as the -1 of an empty tab widget. The pointer
// goes into m_entries and must not be kept across a reload.
FormDetails::Entry *FormDetails::entryOfPage(int page)
{
    return page >= 0 && page < m_entries.size() ? &m_entries[page] : nullptr;
}

void FormDetails::showRecordCount()
{
    // The remembered page can lie beyond the list, for example right after the entries were
    // cleared, hence the range test. No entry, or a set that is not open, shows 0.
    const Entry *e = navigatorPage() >= 0 && navigatorPage() < m_entries.size()
                         ? &m_entries.at(navigatorPage())
                         : nullptr;
    DataSet *ds = e && e->source ? e->source->dataSet() : nullptr;
    Label_Record1->setText(QStringLiteral("记录数:")
                           + QString::number(ds && ds->active() ? ds->recordCount() : 0));
}

void FormDetails::SetGridClick()
{
    Entry *e = entryOfPage(navigatorPage());
    // Columns are rebuilt only when the dialog reports 1, so any other answer leaves the grid as
    // it was.
    if (e && ShowGridViewDialog(e->table, e->source, &m_form) == 1)
        SetupGridColumns(e->table, detailGrid(navigatorPage() + 1));
}

void FormDetails::btnChildComboboxClick()
{
    Entry *e = entryOfPage(navigatorPage());
    if (!e)
        return;
    try {
        const int rows = Db::scalar(Db::shared(),
                                    QStringLiteral("Select count(*) from usys_dict "
                                                   "where TableName=?"),
                                    Db::positional({e->table}))
                             .toInt();
        // With no dictionary rows for the table there is nothing to maintain, so the user may have
        // its fields imported first. Any answer but yes ends the command without changes.
        if (rows == 0) {
            if (Msg::show(QStringLiteral("子表没有可维护的下拉列表，需要定义吗?"),
                          Msg::DefaultCaption, Msg::Icon::Question, Msg::Yes | Msg::No)
                != Msg::Yes)
                return;
            ImportDictFields(QString(), e->table);
        }
    } catch (const DbError &ex) {
        Msg::error(ex.message());
        return;
    }
    if (ShowListMaintenance(e->table) == 1)
        RefreshDetailPickLists(detailGrid(navigatorPage() + 1), e->table);
}

// Rebuilds all columns, one for each field that is not calculated, and gives each the choices just
// stored.
void FormDetails::RefreshDetailPickLists(DataGrid *grid, const QString &tableName)
{
    DataSet *ds = grid ? grid->dataSet() : nullptr;
    if (!ds)
        return;
    grid->beginColumnChanges();
    grid->clearColumns();
    for (int i = 0; i < ds->fieldCount(); ++i) {
        Field *f = ds->field(i);
        if (f->calculated())
            continue;
        GridColumn &c = grid->addColumn(f->fieldName());
        // Declared inside the loop so that a failed look-up leaves this column without choices
        // instead of giving it those of the column before.
        QString range;
        try {
            range = GetFieldRange(tableName, f->fieldName());
        } catch (...) {
        }
        c.pickList = range.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")),
                                 Qt::SkipEmptyParts);
    }
    grid->endColumnChanges();
}

void FormDetails::ToolButton31Click()
{
    ShowRelationDialog(m_form.windowTitle(), m_form.dataSource()->dataSet());
    ToolBar3->hide();
    ToolBar3->setParent(DetailGridPanel);
    LoadMasterDetail();
}

void FormDetails::PageControl2Change(int index)
{
    const QList<TSizerPanel *> surfaces = m_form.PageSurfaces();
    // The index is tested because the tab widget reports -1 when it has no page, and there may be
    // fewer surfaces than tabs.
    if (index >= 0 && index < surfaces.size() && surfaces.at(index)->Designing())
        m_form.SetDesignOn(false);
}

void FormDetails::UpdateDesignToolBar()
{
    // The switch "窗体设计" is always there; every other tool works only in design mode.
    QAction *design = m_form.findChild<QAction *>(QStringLiteral("Design1"));
    const bool on = m_form.DesignOn();
    // The bar and its second line.
    for (QToolBar *bar : m_form.findChildren<QToolBar *>()) {
        if (!bar->objectName().startsWith(QLatin1String("ToolBar2")))
            continue;
        for (QAction *a : bar->actions()) {
            if (a == design || a->isSeparator())
                continue;
            a->setEnabled(on);
            // The action's button is set as well as the action, so an embedded control, such as a
            // font box, follows the mode too.
            if (QWidget *w = bar->widgetForAction(a))
                w->setEnabled(on);
        }
    }
    if (on)
        if (QWidget *name = m_form.findChild<QWidget *>(QStringLiteral("FontName")))
            name->setFocus();
}

void FormDetails::btnBoldMouseDown(QAction *button)
{
    if (button)
        m_form.setProperty("StyleToggle", !button->isChecked());
}

// ---- export and printing ------------------------------------------------------------------------

void FormDetails::MenuItem2Click()
{
    DataSet *shown = m_form.dataSource()->dataSet();
    if (!shown)
        return;
    // The permit is obtained first and passed on to the export. Without one nothing is written and
    // no grid is created for it.
    if (const std::optional<ExportPermit> permit = m_form.outputGate().exportRows())
        GridFileExport::DataExportClick(&m_form, *gridView(), *shown, *permit, true);
}

void FormDetails::PrintDataForm()
{
    const std::optional<PrintPermit> permit = m_form.outputGate().print();
    if (!permit)
        return;
    const QString caption = m_form.windowTitle();
    // Such an application prints a label in place of the form, using the permit already granted.
    if (FormModuleRules::ruleOf(CurAppTitle).assetLabel) {
        PrintAssetLabel(*permit);
        return;
    }
    ProfileFile ini = ShopIni();
    // Anything stored other than "poPortrait" means landscape; a missing entry means portrait.
    const bool landscape =
        ini.readString(caption, QStringLiteral("Print"), QStringLiteral("poPortrait"))
        != QStringLiteral("poPortrait");
    // Without a printer the form is still previewed (and can be saved as PDF there), as the
    // grid's print is; the preview's print button says what is missing.
    const QList<TSizerPanel *> surfaces = m_form.PageSurfaces();
    if (surfaces.isEmpty())
        return;
    // Follows the tab in front but stays within the surfaces: tab 3 with only two surfaces prints
    // surface 1. The empty case has to be left before this, as clamp needs an upper bound that is
    // not below the lower one.
    const int page = std::clamp(m_form.pages()->currentIndex(), 0, int(surfaces.size()) - 1);
    TSizerPanel *surface = surfaces.at(page);
    TPrintFormControl control(&m_form, *permit);
    control.printer().setPageOrientation(landscape ? QPageLayout::Landscape
                                                   : QPageLayout::Portrait);
    // The surface is scrolled to its top left corner for printing, and the user's position is put
    // back after the preview.
    const int x = surface->horizontalScrollBar()->value();
    const int y = surface->verticalScrollBar()->value();
    surface->horizontalScrollBar()->setValue(0);
    surface->verticalScrollBar()->setValue(0);
    control.SetControl(surface->content());
    control.Preview();
    surface->horizontalScrollBar()->setValue(x);
    surface->verticalScrollBar()->setValue(y);
    // Written after the preview, so a page orientation changed there becomes the setting for the
    // next print of this form.
    ini.writeString(caption, QStringLiteral("Print"),
                    control.printer().pageLayout().orientation() == QPageLayout::Landscape
                        ? QStringLiteral("poLandscape")
                        : QStringLiteral("poPortrait"));
}

void FormDetails::PrintAssetLabel(const PrintPermit &permit)
{
    // The label is of the form's own record, whatever grid window is open.
    DataSet *ds = m_form.dataSource()->dataSet();
    Field *number = ds ? ds->findField(QStringLiteral("编号")) : nullptr;
    AssetLabel::PrintAssetLabel(number ? number->asString() : QString(), permit, &m_form);
}

// ---- grid view and commands ---------------------------------------------------------------------

void FormDetails::btnCardClick()
{
    // Read before the switch, it is the state to move to: true means that the card is showing now
    // and the table comes next.
    const bool toGrid = cardShown();
    m_views->setCurrentWidget(toGrid ? GridPanel : ScrollBox);
    if (QAction *card = m_form.findChild<QAction *>(QStringLiteral("btnCard")))
        card->setChecked(toGrid);
    // Remembers on the form which of the two views is in front, true for the card.
    m_form.setProperty("PrintAsForm", !toGrid);
    // The first switch makes the grid here. The columns are set up again only if it still has
    // none.
    if (toGrid && gridView()->columnCount() == 0)
        SetupGridColumns(CurAppTitle, gridView());
}

// Works as a toggle. The first use runs the combined query into Query and shows that set; the next
// closes it and returns to the form's own records.
void FormDetails::ToolButton8Click()
{
    DataSet *base = m_form.query();
    QAction *button = m_form.findChild<QAction *>(QStringLiteral("ToolButton8"));
    if (!base)
        return;
    queryModeSet();
    // The result takes over the read-only state of the base set, so querying does not open records
    // for editing that were closed to it.
    Query->setReadOnly(base->isReadOnly());
    // The calculated fields are dropped while the source may change its set and are loaded again
    // below, once it is settled which set is shown.
    m_form.ClearCalcFields();
    if (!m_queryMode) {
        // The hook is tested before it is called. If no dialog is installed, or it reports false,
        // the form stays on its own records.
        const bool applied = DataFormHooks::ShowQueryDialog()
                             && DataFormHooks::ShowQueryDialog()(*base, m_form.dataSource()->dataSet(),
                                                                 *Query, nullptr, CurAppFilter);
        m_queryMode = applied;
        // Only the source's set is swapped; the controls bound to that source stay connected.
        if (applied)
            m_form.dataSource()->setDataSet(Query);
    } else {
        m_queryMode = false;
        Query->close();
        m_form.dataSource()->setDataSet(base);
    }
    if (button)
        button->setChecked(m_queryMode);
    m_form.LoadCalcFields();
    DataSet *shown = m_form.dataSource()->dataSet();
    // In query mode the number comes from QueryResult and is not counted here; otherwise an open
    // set is counted and a closed one gives 0.
    const int count =
        m_queryMode ? QueryResult : (shown && shown->active() ? shown->recordCount() : 0);
    const QString text = QStringLiteral("记录数:") + QString::number(count);
    m_form.statusBar()->showMessage(text);
    m_form.setProperty("recordCountText", text);
}

void FormDetails::btnLocateClick()
{
    CurAppTitle = m_form.windowTitle();
    DataSet *ds = m_form.dataSource()->dataSet();
    if (!ds || !DataFormHooks::ShowLocateDialog())
        return;
    static_cast<void>(ds);
    // Query is passed by reference below, so it has to exist first.
    queryModeSet();
    DataFormHooks::ShowLocateDialog()(*Query, *ds);
}

void FormDetails::btnReplaceClick()
{
    CurAppTitle = m_form.windowTitle();
    DataSet *ds = m_form.dataSource()->dataSet();
    if (!ds || !DataFormHooks::ShowReplaceDialog())
        return;
    queryModeSet();
    DataFormHooks::ShowReplaceDialog()(*Query, *ds);
}

void FormDetails::ToolButton1Click()
{
    if (ShowGridViewDialog(m_form.windowTitle(), m_form.dataSource(), &m_form) == 1)
        SetupDetailGrids(CurAppTitle, gridView());
}

void FormDetails::btnBackColorClick()
{
    const QList<TSizerPanel *> surfaces = m_form.PageSurfaces();
    const int page = std::clamp(m_form.pages()->currentIndex(), 0, int(surfaces.size()) - 1);
    if (surfaces.isEmpty())
        return;
    QWidget *content = surfaces.at(page)->content();
    const QColor chosen = ChooseColor(content->palette().color(QPalette::Window), &m_form);
    // An invalid colour means that none was chosen, and nothing is changed.
    if (!chosen.isValid())
        return;
    // The detail panel takes the colour of the page, so the two parts of the form match.
    for (QWidget *w : {content, DetailGridPanel}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, chosen);
        w->setPalette(p);
        // A plain widget does not paint its palette's window colour by itself; without this the
        // new colour would not show.
        w->setAutoFillBackground(true);
    }
}

void FormDetails::N39Click()
{
    if (FormSearch *s = FormSearch::of(m_form))
        s->tree()->collapseAll();
}

void FormDetails::N41Click()
{
    if (FormSearch *s = FormSearch::of(m_form))
        s->tree()->expandAll();
}

void FormDetails::mnuRecordClick()
{
    QAction *item = m_form.findChild<QAction *>(QStringLiteral("mnuRecord"));
    // The click has already turned the check mark, so its state is the new setting. The tree is
    // then rebuilt to show or drop the counts.
    ShowNodeCounts = item && item->isChecked();
    mnuRefreshClick();
}

void FormDetails::N44Click()
{
    FormSearch *s = FormSearch::of(m_form);
    // The tree's values are the records' own: the file is an export of them.
    if (!s || !m_form.outputGate().exportRows())
        return;
    const QString path = AppPaths::programFolder() + QStringLiteral("temp.txt");
    QFile file(path);
    // An earlier export is cut to nothing before writing; if the file cannot be opened, the reason
    // is shown and nothing is launched.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        Msg::error(file.errorString());
        return;
    }
    QTextStream out(&file);
    // Writes one line per node, indented by one tab per level: a grandchild of a top node starts
    // with two tabs. It is held in a std::function so that it can call itself.
    std::function<void(QTreeWidgetItem *, int)> write = [&](QTreeWidgetItem *it, int depth) {
        out << QString(depth, QLatin1Char('\t')) << it->text(0) << '\n';
        for (int i = 0; i < it->childCount(); ++i)
            write(it->child(i), depth + 1);
    };
    for (int i = 0; i < s->tree()->topLevelItemCount(); ++i)
        write(s->tree()->topLevelItem(i), 0);
    // The file is closed before another program is asked to open it, so that program finds the
    // whole text.
    file.close();
    OfficeFiles::openDocument(path);
}

void FormDetails::mnuRefreshClick()
{
    if (FormSearch *s = FormSearch::of(m_form))
        s->ShowClassTree();
}

void FormDetails::btnTreeClick()
{
    if (QMenu *m = m_form.findChild<QMenu *>(QStringLiteral("PopupMenuTree")))
        m->popup(QCursor::pos());
}

void FormDetails::MenuItem6Click()
{
    const std::optional<PrintPermit> permit = m_form.outputGate().print();
    if (!permit)
        return;
    GridPrinter printer(*gridView());
    printer.PageHeader.center = m_form.windowTitle();
    printer.preview(*permit, &m_form);
}

bool FormDetails::DBGridEh1DrawColumnCell(QPainter *p, const QRect &r, int row, int column)
{
    // Attachment cells tell what they hold instead of showing bytes.
    if (FormModuleRules::ruleOf(CurAppTitle).noTableView)
        return false;
    // Only columns of blob fields are drawn here; for the rest, false is returned.
    Field *f = gridView()->columnField(column);
    DataSet *ds = gridView()->dataSet();
    if (!f || !ds || !f->isBlob())
        return false;
    const int companion = ds->fieldIndex(f->fieldName() + QStringLiteral("kzm"));
    // Read by row number, because painting covers all visible rows and not just the current
    // record.
    const bool hasData = !ds->cellValue(row, ds->fieldIndex(f->fieldName())).toByteArray().isEmpty();
    QString text;
    // With a companion column, the text depends on whether there is data and on the extension
    // stored in that row. No text at all means that this hook does not draw the cell.
    if (companion >= 0) {
        const std::optional<QString> shown =
            GridRules::AttachmentCellText(hasData, ds->cellText(row, companion).trimmed());
        if (!shown)
            return false;
        text = *shown;
    } else if (hasData) {
        // Reached without a companion column. A filled blob is not drawn here, while an empty one
        // is drawn as an empty text.
        return false;
    }
    p->save();
    p->drawText(r.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    p->restore();
    return true;
}

namespace {
// Fields that hold a file's name instead of the file.
bool fileReference(const QString &field)
{
    return field == QStringLiteral("文件名称") || field == QStringLiteral("文件")
           || field == QStringLiteral("附件名称");
}
} // namespace

// Remembers the field and the grid for the three attachment commands, which run later from the
// pop-up menu. The row is not needed, as those commands work on the data set's current record.
void FormDetails::DBGridEh1CellClick(int row, int column)
{
    Q_UNUSED(row);
    Field *f = gridView()->columnField(column);
    DataSet *ds = gridView()->dataSet();
    if (!f || !ds)
        return;
    LastCellField = f->fieldName();
    PopupGridName = gridView();
    const bool companion = ds->findField(f->fieldName() + QStringLiteral("kzm")) != nullptr;
    // The menu opens for a column that holds a file's name, and for a blob only if it has its
    // companion column for the extension.
    if (fileReference(f->fieldName()) || (f->isBlob() && companion))
        if (QMenu *m = m_form.findChild<QMenu *>(QStringLiteral("PopupMenuAttach")))
            m->popup(QCursor::pos());
}

void FormDetails::InsertOLEFileClick()
{
    DataSet *ds = PopupGridName ? PopupGridName->dataSet() : nullptr;
    if (!ds || LastCellField.isEmpty())
        return;
    const QString path = ChooseOpenFile(
        &m_form, QString(),
        QStringLiteral("Word文档(*.DOC)|*.doc|Excel文档(*.xls)|*.xls|其他类型(*.*)|*.*"));
    // No path means that the choice was cancelled, and the record is not put into editing.
    if (path.isEmpty())
        return;
    try {
        // For these fields the path itself is the value; no file content is read. The change stays
        // in the record's editing until it is posted.
        if (fileReference(LastCellField)) {
            if (!ds->isEditing())
                ds->edit();
            ds->fieldByName(LastCellField)->setAsString(path);
            return;
        }
        // An empty answer means success; otherwise it holds the text to show, and the name below
        // is left unchanged.
        const QString refusal = Attachments::Insert(*ds, LastCellField, path);
        if (!refusal.isEmpty()) {
            Msg::error(refusal);
            return;
        }
        // The name follows the stored file, never a file that could not be stored.
        if (Field *name = ds->findField(QStringLiteral("附件名称")))
            name->setAsString(QFileInfo(path).fileName());
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
}

void FormDetails::OpenOLEFileClick()
{
    DataSet *ds = PopupGridName ? PopupGridName->dataSet() : nullptr;
    if (!ds || LastCellField.isEmpty() || !ds->findField(LastCellField))
        return;
    // The field's text is the path to open in the first case; in the other the stored content is
    // opened from the record.
    if (fileReference(LastCellField))
        OfficeFiles::openDocument(ds->findField(LastCellField)->asString());
    else
        Attachments::Open(*ds, LastCellField);
}

void FormDetails::DeleteOLEFileClick()
{
    DataSet *ds = PopupGridName ? PopupGridName->dataSet() : nullptr;
    if (!ds || LastCellField.isEmpty() || !ds->findField(LastCellField))
        return;
    try {
        if (fileReference(LastCellField)) {
            if (!ds->isEditing())
                ds->edit();
            // Only the reference is emptied; the file it named stays on disk.
            ds->findField(LastCellField)->setAsString(QString());
            return;
        }
        const QString refusal = Attachments::Clear(*ds, LastCellField);
        if (!refusal.isEmpty())
            Msg::error(refusal);
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
}

void FormDetails::MenuItem21Click() { gridView()->selectAll(); }

void FormDetails::mnuEnterClick()
{
    // The item's own check was turned by the click; nothing else keeps the state.
}

void FormDetails::N25Click()
{
    // The flag selects the part to set: false for the titles, true in N26Click for the contents.
    // The fonts are read again only after the dialog was accepted.
    if (ShowGridFontDialog(gridView(), false, &m_form))
        LoadGridViewFonts();
}

void FormDetails::N26Click()
{
    if (ShowGridFontDialog(gridView(), true, &m_form))
        LoadGridViewFonts();
}

void FormDetails::LoadGridViewFonts()
{
    // A grid view not yet made reads them when it is.
    if (!DBGridEh1)
        return;
    const GridRules::GridFonts fonts =
        GridRules::ReadGridFonts(ShopIni(), CurAppTitle, DBGridEh1->font());
    DBGridEh1->setContentFont(fonts.content);
    DBGridEh1->setContentColor(fonts.contentColor);
    DBGridEh1->setTitleFont(fonts.title);
    DBGridEh1->setTitleColor(fonts.titleColor);
}

void FormDetails::closewindowClick()
{
    // The position is stored as a height within the form, not within the splitter. If the panel is
    // hidden the value stored earlier is kept.
    if (DetailGridPanel->isVisible())
        ShopIni().writeInteger(CurAppTitle, QStringLiteral("LineTopWindow"),
                               DetailGridPanel->mapTo(&m_form, QPoint(0, 0)).y());
    m_form.close();
}

void FormDetails::DBGridEh1TitleBtnClick(int column)
{
    Field *f = gridView()->columnField(column);
    DataSet *ds = m_form.dataSource()->dataSet();
    if (!f || !ds)
        return;
    // An unmarked column counts as Down, which sorts ascending; Up sorts descending.
    SortMarker marker = gridView()->sortMarker(column);
    if (marker == SortMarker::None)
        marker = SortMarker::Down;
    const QString sort =
        f->fieldName() + (marker == SortMarker::Up ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    try {
        // The marker is set only after the sort has worked, so a refused sort does not leave a
        // sign that does not match the rows.
        ds->setSort(sort);
        gridView()->setSortMarker(column, marker);
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
}

// Returns false only when there is no open data set; in every other case the key counts as dealt
// with, even after a database error.
bool FormDetails::DBGridEh1KeyDown()
{
    DataSet *ds = gridView()->dataSet();
    QTableView *view = gridView()->view();
    if (!ds || !ds->active())
        return false;
    try {
        // Without "回车向右" Enter goes straight to the next record and the column stays.
        if (!mnuEnter->isChecked()) {
            ds->next();
            return true;
        }
        const QModelIndex at = view->currentIndex();
        const int columns = view->model()->columnCount();
        // With it, Enter steps right. In a grid of five columns it goes from column 3 to 4, and
        // from column 4 on to the next record.
        if (at.isValid() && at.column() + 1 < columns) {
            view->setCurrentIndex(view->model()->index(at.row(), at.column() + 1));
            return true;
        }
        ds->next();
        // Record numbers start at 1 and view rows at 0, so record 5 is row 4. The lower bound
        // covers a set that has no current record.
        view->setCurrentIndex(view->model()->index(std::max(0, ds->recNo() - 1), 0));
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
    return true;
}

// ---- detail pages at work -------------------------------------------------------------------

void FormDetails::PageControl1Change(int index)
{
    Entry *e = entryOfPage(index);
    if (!e)
        return;
    // Called for its effect: the page's grid is created here on first showing, before the tool bar
    // is put above it.
    detailGrid(index + 1);
    auto *box = qobject_cast<QBoxLayout *>(e->page->layout());
    if (box) {
        ToolBar3->setParent(e->page);
        // There is one tool bar for all pages, so it moves into each page's layout at the top,
        // ahead of the grid.
        box->insertWidget(0, ToolBar3);
    }
    ToolBar3->show();
    DBNavigator2->setDataSource(e->source);
    // From here on navigatorPage, and with it every command of the tool bar, refers to this page.
    DBNavigator2->setProperty("Tag", index);
    showRecordCount();
}

void FormDetails::ChildTableDataChange()
{
    // While the form is being designed, changes in the detail rows do not touch the count.
    if (m_form.DesignOn())
        return;
    showRecordCount();
}

void FormDetails::DBNavigator2Click()
{
    Entry *e = entryOfPage(navigatorPage());
    if (!e)
        return;
    const FormModuleRules::Rule rule = FormModuleRules::ruleOf(CurAppTitle);
    if (rule.asksVisitCase && e->table == FormModuleRules::VisitDetailTable) {
        // The answer is only noted here. DBGRIDAfterPost acts on it once a detail row has really
        // been stored.
        VisitCaseRequested =
            Msg::show(QStringLiteral("是否添加案件办理过程?"), Msg::DefaultCaption,
                      Msg::Icon::Question, Msg::Yes | Msg::No)
            == Msg::Yes;
    }
}

void FormDetails::upClick()
{
    // The card shrinks to a strip; the detail panel takes the rest.
    const int total = std::max(0, Splitter3->height() - Splitter3->handleWidth());
    // Ten pixels stay for the upper part and the sum stays the total: 600 becomes 10 and 590.
    Splitter3->setSizes({10, std::max(0, total - 10)});
    upAction->setVisible(false);
    downAction->setVisible(true);
}

void FormDetails::downClick()
{
    const int total = std::max(0, Splitter3->height() - Splitter3->handleWidth());
    // Returns to the default height of the panel, not to the height it had before upClick: 600
    // becomes 480 and 120.
    Splitter3->setSizes({std::max(0, total - 120), 120});
    upAction->setVisible(true);
    downAction->setVisible(false);
}

void FormDetails::DBGRIDBeforePost(DataSet &detail)
{
    // The quantity is checked before the row is stored: a refused row stays in its editing.
    Field *quantity = detail.findField(QStringLiteral("出库数量"));
    Field *gift = detail.findField(QStringLiteral("礼品名称"));
    // Looked up afresh at every post, because the gift may have changed; without the field the
    // limit is 0.
    StockLimit = gift ? FormModuleRules::StockLimitOf(Db::shared(), gift->asString()) : 0;
    const QString refusal =
        FormModuleRules::OutStockRefusal(quantity ? quantity->asFloat() : 0, StockLimit);
    if (!refusal.isEmpty()) {
        // Shown first, as abort leaves this handler and cancels the post.
        Msg::error(refusal);
        DataSet::abort();
    }
}

void FormDetails::DBGRIDAfterPost()
{
    const FormModuleRules::Rule rule = FormModuleRules::ruleOf(CurAppTitle);
    DataSet *master = m_form.dataSource()->dataSet();
    // The master is put into editing and posted again although no field changes here, so that its
    // own post handling runs after a detail has been stored. An empty master has no record to
    // post.
    if (rule.repostsMaster && master && master->active() && !master->isEmpty()) {
        try {
            if (master->edit())
                master->post();
        } catch (const DbError &e) {
            Msg::error(e.message());
        }
    }
    if (VisitCaseRequested && m_entries.size() >= 2) {
        // Cleared before the append below, because posting that row can bring control back into
        // this method. With the flag still set, each new row would call for another.
        VisitCaseRequested = false;
        DataSet *second = m_entries.at(1).data;
        try {
            // The second detail, index 1, receives the follow-up row, marked as "办理中" if it has
            // the field.
            if (second->active() && second->append()) {
                if (Field *f = second->findField(QStringLiteral("是否完结")))
                    f->setAsString(QStringLiteral("办理中"));
                second->post();
            }
        } catch (...) {
            try {
                // A row that could not be stored is given up without a message, so the second set
                // does not stay in editing; the row stored first is not affected.
                second->cancel();
            } catch (...) {
            }
        }
    }
    // Also drops a request that could not be met because there are fewer than two details, so that
    // it cannot act on some later post.
    VisitCaseRequested = false;
}

void FormDetails::FormResize()
{
    // The class-tree splitter keeps the tree when the form narrows; the card takes the rest.
    if (auto *splitter = m_form.findChild<QSplitter *>(QStringLiteral("Splitter1"))) {
        const QList<int> sizes = splitter->sizes();
        // In a form 800 wide, a tree of 500 is over the half and is set to 200, with 600 for the
        // rest. A tree of width 0 has been folded away and is left so.
        if (sizes.size() == 2 && sizes.at(0) > 0 && sizes.at(0) > m_form.width() / 2)
            splitter->setSizes({m_form.width() / 4, m_form.width() - m_form.width() / 4});
    }
}

void FormDetails::FormKeyDown(QKeyEvent *event)
{
    // The Shift key's own press comes without the Shift modifier (Qt leaves it out).
    ShiftHeld = event->key() == Qt::Key_Shift || event->modifiers() == Qt::ShiftModifier;
}

// Releasing any key clears the state, so it holds only from one key press to the next release.
void FormDetails::FormKeyUp() { ShiftHeld = false; }

// Serves two purposes: dragging the grouping panel, where the handled events are kept from the
// widget, and watching the form, where they are passed on.
bool FormDetails::eventFilter(QObject *watched, QEvent *event)
{
    FormSearch *search = FormSearch::of(m_form);
    QWidget *group = search ? search->groupPanel() : nullptr;
    if (group && (watched == group || watched->parent() == group)) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            // The offset between pointer and panel is fixed at the press. With the pointer at
            // 500,300 and the panel at 120,80 it is 380,220; a move to 510,300 puts the panel at
            // 130,80.
            m_dragOffset = mouse->globalPosition().toPoint() - group->pos();
            return true;
        }
        if (event->type() == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton)) {
            group->move(mouse->globalPosition().toPoint() - m_dragOffset);
            return true;
        }
    }
    if (watched == &m_form) {
        if (event->type() == QEvent::KeyPress)
            FormKeyDown(static_cast<QKeyEvent *>(event));
        else if (event->type() == QEvent::KeyRelease)
            FormKeyUp();
        else if (event->type() == QEvent::Resize)
            FormResize();
    }
    // The form's events are only observed, so keys and resizing still have their normal effect.
    return QObject::eventFilter(watched, event);
}

// ---- installation ---------------------------------------------------------------------------

void InstallFormDetails()
{
    // The order matters: the details are loaded into the finished views first, because the table
    // view's columns depend on the entries through linkFieldsOf. The form owns the new object, so
    // the pointer is not kept.
    DataFormHooks::detailPages() = [](TfrmMdiChildNew &form) {
        auto *details = new FormDetails(form);
        details->LoadMasterDetail();
        details->bindGridView();
    };
    // This and the hooks below find the object again on the form they are given, and do nothing
    // for a form without one.
    DataFormHooks::exportData() = [](TfrmMdiChildNew &form) {
        if (FormDetails *d = FormDetails::of(form))
            d->MenuItem2Click();
    };
    DataFormHooks::PrintDataForm() = [](TfrmMdiChildNew &form) {
        if (FormDetails *d = FormDetails::of(form))
            d->PrintDataForm();
    };
    DataFormHooks::designSwitch() = [](TfrmMdiChildNew &form) {
        if (FormDetails *d = FormDetails::of(form))
            d->UpdateDesignToolBar();
    };
}
