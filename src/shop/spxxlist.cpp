/*
 * Runs the goods list window: a category tree on the left filters the grid of goods on the right,
 * and buttons, menus and drags change goods and categories. The grid reads a single read-only data
 * set, which two routes refresh: reopen swaps in a new statement with its parameters (state
 * choice, goods search), while applyFilter keeps the statement and changes the filter (category
 * click, category search). Commands write through functions outside the data set, so those that
 * touch goods end in reopenKeeping, which runs the same query again and looks for the earlier row.
 * The tree is changed by hand after the database has accepted a change to a category. The chosen
 * category, the copied goods and the notice text are shared variables that live outside the
 * window.
 */
#include "shop/spxxlist.h"

#include "core/OutputGate.h"
#include "shop/BillShared.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopGrid.h"
#include "shop/kcspinit.h"
#include "shop/sp.h"

#include "core/Globals.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSetFilter.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/GridExport.h"
#include "platform/ui/Msg.h"

#include <QAbstractItemDelegate>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString Caption = QStringLiteral("提示信息");
const QString MoneyFormat = QStringLiteral("￥##,##,##,###0.00");

// The button is made without a parent; it gets one when the tool bar layout holding it is put into
// the window's own layout, and the window then owns it.
QToolButton *toolButton(const QString &text, const QString &hint)
{
    auto *b = new QToolButton;
    b->setText(text);
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    return b;
}

// Whether the node lies inside the subtree of the ancestor (the ancestor itself included).
bool inSubtree(const QTreeWidgetItem *node, const QTreeWidgetItem *ancestor)
{
    for (; node; node = node->parent()) {
        if (node == ancestor)
            return true;
    }
    return false;
}

} // namespace

// The category tree: drops of goods from the list and of its own categories go to the window,
// which applies its rules; Qt's own moving of items never runs.
class CategoryTree : public QTreeWidget
{
public:
    // Both directions are on: the tree starts drags of its own nodes and takes drops. Copy is the
    // default action because a move would make the view delete the dragged node by itself, before
    // the window has asked the user or the database.
    explicit CategoryTree(TfrmSpxxlist *window) : m_window(window)
    {
        setDragEnabled(true);
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setDefaultDropAction(Qt::CopyAction);
        setDropIndicatorShown(true);
    }

protected:
    void dragEnterEvent(QDragEnterEvent *e) override
    {
        if (accepted(e))
            e->acceptProposedAction();
        else
            e->ignore();
    }
    void dragMoveEvent(QDragMoveEvent *e) override
    {
        // Asked again at each move because the base class would otherwise judge the position by
        // its own rules. Whether the node under the cursor is a fitting target is not decided here
        // but on the drop, in dropGoodsOn or dropCategoryOn.
        if (accepted(e)) {
            e->setDropAction(Qt::CopyAction);
            e->accept();
        } else {
            e->ignore();
        }
    }
    void dropEvent(QDropEvent *e) override
    {
        if (!accepted(e)) {
            e->ignore();
            return;
        }
        // Copy, so that the view never removes the dragged item by itself.
        e->setDropAction(Qt::CopyAction);
        e->accept();
        // Null when the drop lands below the last node; both window methods return on a null
        // target.
        QTreeWidgetItem *target = itemAt(e->position().toPoint());
        const QMimeData *data = e->mimeData();
        // Goods are told from categories by the data format alone. The drag of a category needs no
        // data read: the pressed node has become the tree's current item, and dropCategoryOn takes
        // that as the one to move.
        if (data->hasFormat(TfrmSpxxlist::GoodsCodesType)) {
            const QString codes = QString::fromUtf8(data->data(TfrmSpxxlist::GoodsCodesType));
            m_window->dropGoodsOn(target, codes.split(u'\n', Qt::SkipEmptyParts));
        } else {
            m_window->dropCategoryOn(target);
        }
    }

private:
    bool accepted(const QDropEvent *e) const
    {
        // Two kinds of drag pass: one started in this very tree, and one that carries goods codes.
        // Text or files dragged in from elsewhere have neither mark and are ignored.
        return e->source() == this || e->mimeData()->hasFormat(TfrmSpxxlist::GoodsCodesType);
    }

    TfrmSpxxlist *m_window;
};

// The format name ties the two ends of a goods drag together: the grid's drag hook writes it, the
// tree tests for it and reads it. The content is the codes in UTF-8, one per line.
const QString TfrmSpxxlist::GoodsCodesType = QStringLiteral("application/x-tiq-goods-codes");

// Blocks until the window is closed; the dialog's result is not used, as each command has already
// done its own saving.
void ShowGoodsList()
{
    TfrmSpxxlist list;
    list.exec();
}

TfrmSpxxlist::TfrmSpxxlist(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("商品信息"));
    resize(1200, 660);
    // The two dialogs are held as callables and not called directly, so another function can take
    // their place; runGoodsEditor and openingStockClick check that one is set before calling it.
    m_goodsEditor = [](const QString &spid) { ShowGoodsEditor(spid); };
    m_openingStock = [] { ShowOpeningStock(); };
    // The order matters: buildMenus needs the grid, the tree and the layout that buildWindow
    // makes, and setState below needs the radio buttons of the one and the check marks of the
    // other.
    buildWindow();
    buildMenus();

    // Opening: the whole tree under its root, the root chosen, the goods in use, no filter.
    try {
        // A tree that can't be read is reported and the window still opens, with the root node and
        // the goods list.
        LoadCategoryTree(m_tree, m_root, 0);
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
    m_tree->expandAll();
    // Selecting from code emits no itemClicked, so categoryClick does not run and the list is
    // queried just once, by setState.
    m_tree->setCurrentItem(m_root);
    setState(GoodsState::Normal);
}

TfrmSpxxlist::~TfrmSpxxlist() = default;

QTreeWidget *TfrmSpxxlist::tree() const { return m_tree; }

void TfrmSpxxlist::buildWindow()
{
    m_goods = new DataSet(Db::shared(), this);
    m_goods->setReadOnly(true);   // the commands write through their own statements
    m_source = new DataSource(m_goods, this);
    m_grid = new DataGrid;
    m_grid->setObjectName(QStringLiteral("DBGridEh2"));
    m_grid->setDataSource(m_source);
    SetupShopGrid(*m_grid);
    m_grid->setSelectionKind(DataGrid::SelectionKind::MultiRow);
    m_grid->setDragRowsEnabled(true);
    // Turns the dragged rows into the text the category tree expects: rows with the codes 1001 and
    // 1002 become "1001", a line break and "1002". Codes travel and not row numbers, so the
    // receiver does not depend on the order of the list.
    m_grid->setDragDataHook([this](const QList<int> &rows) {
        QStringList codes;
        const int id = m_goods->fieldIndex(QStringLiteral("id"));
        for (int row : rows)
            codes << m_goods->cellValue(row, id).toString();
        auto *data = new QMimeData;
        data->setData(GoodsCodesType, codes.join(u'\n').toUtf8());
        return data;
    });
    AddShopGridColumns(*m_grid, {{"id", "商品编码"},
                                 {"spmc", "商品名称"},
                                 {"dw", "单位"},
                                 {"ggxh", "规格型号"},
                                 {"ys", "颜色"},
                                 {"sccs", "品牌厂商"},
                                 {"jj", "进货价格"},
                                 {"sj", "销售价格"},
                                 {"jy1", "状态"},
                                 {"kc", "库存"},
                                 {"zdkc", "最低库存"},
                                 {"name", "类别"}});
    m_grid->column(m_grid->findColumn(QStringLiteral("jy1"))).alignment = Qt::AlignCenter;
    SetShopGridWidths(*m_grid, {{"id", 75}, {"spmc", 140}, {"dw", 45}, {"ggxh", 90}, {"ys", 55},
                                {"sccs", 90}, {"jj", 80}, {"sj", 80}, {"jy1", 50}, {"kc", 55},
                                {"zdkc", 65}, {"name", 80}});
    m_grid->setFooterRowCount(1);
    m_grid->setFooter(0, 0, FooterCell::Static, QStringLiteral("合计："));
    // A sum of unit prices would mean nothing, so the two price columns show their average, while
    // stock and minimum stock are added up.
    m_grid->setFooter(m_grid->findColumn(QStringLiteral("jj")), 0, FooterCell::Average);
    m_grid->setFooter(m_grid->findColumn(QStringLiteral("sj")), 0, FooterCell::Average);
    m_grid->setFooter(m_grid->findColumn(QStringLiteral("kc")), 0, FooterCell::Sum);
    m_grid->setFooter(m_grid->findColumn(QStringLiteral("zdkc")), 0, FooterCell::Sum);

    m_tree = new CategoryTree(this);
    m_tree->setObjectName(QStringLiteral("TreeView1"));
    m_tree->setHeaderHidden(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The root is a plain node without category data, which is how the rest of the code tells it
    // from a category; where a parent id is needed it counts as 0.
    m_root = new QTreeWidgetItem(m_tree, {QStringLiteral("所有商品")});
    auto *treeStatus = new QStatusBar;
    treeStatus->setSizeGripEnabled(false);
    // Wrapped: the whole hint fits the narrow tree.
    auto *treeHint = new QLabel(QStringLiteral("商品类别：鼠标右键定义类别，类别可拖动！"));
    treeHint->setWordWrap(true);
    treeStatus->addWidget(treeHint, 1);
    auto *left = new QWidget;
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(m_tree, 1);
    leftLayout->addWidget(treeStatus);

    // Tool bar.
    auto *tools = new QHBoxLayout;
    // One row makes one button, with its caption, hint, object name and the method it runs; a
    // further command on the tool bar needs just a further row.
    const struct {
        const char *text, *hint, *name;
        void (TfrmSpxxlist::*slot)();
    } buttons[] = {
        {"期初建帐", "没有进货的商品，可以建立初始库存", "btnInit", &TfrmSpxxlist::openingStockClick},
        {"增加商品", "选择类别，添加新商品", "btnAdd", &TfrmSpxxlist::addClick},
        {"修改商品", "修改商品信息", "btnModi", &TfrmSpxxlist::modifyClick},
        {"删除商品", "删除没有发生业务的商品.支持多选删除", "btnDel", &TfrmSpxxlist::deleteClick},
        {"数据导出", "导出数据到Excel", "btnExport", &TfrmSpxxlist::exportClick},
    };
    for (const auto &b : buttons) {
        QToolButton *button = toolButton(QString::fromUtf8(b.text), QString::fromUtf8(b.hint));
        button->setObjectName(QString::fromUtf8(b.name));
        connect(button, &QToolButton::clicked, this, b.slot);
        tools->addWidget(button);
    }
    QToolButton *close = toolButton(QStringLiteral("  关闭  "), QStringLiteral("关闭窗口"));
    close->setObjectName(QStringLiteral("btnClose"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    tools->addWidget(close);
    tools->addStretch();

    // State choice and searches.
    auto *stateBox = new QGroupBox(QStringLiteral("商品状态(&S)"));
    stateBox->setObjectName(QStringLiteral("RadioGroup1"));
    auto *stateLayout = new QHBoxLayout(stateBox);
    const QString stateTexts[] = {QStringLiteral("正常"), QStringLiteral("停用"),
                                  QStringLiteral("全部")};
    // The position of a button is cast straight to GoodsState, so the captions must stand in the
    // order of that type's values.
    for (int i = 0; i < 3; ++i) {
        m_stateButtons[i] = new QRadioButton(stateTexts[i]);
        stateLayout->addWidget(m_stateButtons[i]);
        // On the user's choice only: a state set from code runs no second query.
        connect(m_stateButtons[i], &QRadioButton::clicked, this,
                [this, i] { setState(GoodsState(i)); });
    }
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("Edit1"));
    auto *searchLabel = new QLabel(QStringLiteral("商品编号或名称(&Q)"));
    searchLabel->setBuddy(m_search);
    auto *searchButton = new QPushButton(QStringLiteral("查询"));
    searchButton->setObjectName(QStringLiteral("btnSearch"));
    // In a dialog a push button is auto-default, and Return in a line edit would press it. Return
    // in the category box would then run the goods search as well as the category search.
    searchButton->setAutoDefault(false);
    m_categorySearch = new QLineEdit;
    m_categorySearch->setObjectName(QStringLiteral("Edit2"));
    auto *categoryLabel = new QLabel(QStringLiteral("类别查询(&A)"));
    categoryLabel->setBuddy(m_categorySearch);
    // textEdited fires for typing but not for a text set from code. The list is queried anew after
    // each change of the text, so the button beside it merely repeats the search with the same
    // words.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &t) { searchGoods(t); });
    connect(searchButton, &QPushButton::clicked, this, [this] { searchGoods(m_search->text()); });
    connect(m_categorySearch, &QLineEdit::returnPressed, this,
            [this] { searchCategory(m_categorySearch->text()); });
    auto *filters = new QHBoxLayout;
    filters->addWidget(stateBox);
    filters->addWidget(searchLabel);
    filters->addWidget(m_search);
    filters->addWidget(searchButton);
    filters->addSpacing(12);
    filters->addWidget(categoryLabel);
    filters->addWidget(m_categorySearch);
    filters->addStretch();

    m_status = new QStatusBar;
    m_status->setSizeGripEnabled(false);
    const QString panelTexts[] = {
        QStringLiteral("商品数量:"),
        QStringLiteral("选择单个或多个商品，拖拽到左侧商品类别，可以调整类别"),
        QStringLiteral("期初建帐：没有进货的商品，可以建立初始库存")};
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(panelTexts[i]);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_status->addWidget(m_panels[i], i == 1 ? 1 : 0);
    }

    auto *right = new QWidget;
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addLayout(filters);
    rightLayout->addWidget(m_grid, 1);
    rightLayout->addWidget(m_status);

    auto *splitter = new QSplitter;
    splitter->addWidget(left);
    splitter->addWidget(right);
    // Extra width goes to the goods side when the window grows. The starting sizes below, 190 and
    // 1010, add up to the window's width of 1200.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({190, 1010});

    auto *outer = new QVBoxLayout(this);
    outer->addLayout(tools);
    outer->addWidget(splitter, 1);

    connect(m_tree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *node) { categoryClick(node); });
    // This signal reports more than edits by the user: setFlags, setData and setText on a node
    // raise it too. categoryRenamed sorts these out by comparing the node with m_renaming.
    connect(m_tree, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *node) { categoryRenamed(node); });
    // Ends a rename that brought no change, such as one left with Escape. After a changed text the
    // delegate commits first, so categoryRenamed has already run and m_renaming is null here.
    // Taking the flag away reports a change itself; categoryRenamed then finds the old name and
    // writes nothing to the database.
    connect(m_tree->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        if (m_renaming)
            m_renaming->setFlags(m_renaming->flags() & ~Qt::ItemIsEditable);
        m_renaming = nullptr;
    });
    connect(m_grid, &DataGrid::cellDoubleClicked, this, [this] { modifyClick(); });
    // Both signals are needed: one follows the cursor from row to row, the other a change of the
    // rows as a whole, and the menu commands and the count depend on either.
    connect(m_goods, &DataSet::scrolled, this, [this] { rowChanged(); });
    connect(m_goods, &DataSet::dataSetChanged, this, [this] { rowChanged(); });
}

void TfrmSpxxlist::buildMenus()
{
    // Makes an action bound to a method of the window. Adding it to the window itself lets its
    // shortcut work while no menu is open, and the same action object can then sit in the menu bar
    // and in the grid's menu.
    auto action = [this](const QString &text, void (TfrmSpxxlist::*slot)(),
                         const QKeySequence &keys = {}) {
        auto *a = new QAction(text, this);
        a->setShortcut(keys);
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
        return a;
    };
    QAction *init = action(QStringLiteral("期初建帐"), &TfrmSpxxlist::openingStockClick);
    QAction *exportData = action(QStringLiteral("数据导出"), &TfrmSpxxlist::exportClick);
    auto *close = new QAction(QStringLiteral("关闭"), this);
    connect(close, &QAction::triggered, this, &QDialog::reject);
    QAction *add = action(QStringLiteral("添加商品"), &TfrmSpxxlist::addClick,
                          QKeySequence(Qt::CTRL | Qt::Key_A));
    QAction *copy = action(QStringLiteral("复制添加"), &TfrmSpxxlist::copyAddClick,
                           QKeySequence(Qt::CTRL | Qt::Key_C));
    copy->setToolTip(QStringLiteral("添加商品时，自动复制当前商品信息"));
    QAction *modify = action(QStringLiteral("修改商品"), &TfrmSpxxlist::modifyClick,
                             QKeySequence(Qt::CTRL | Qt::Key_D));
    QAction *remove = action(QStringLiteral("删除商品"), &TfrmSpxxlist::deleteClick,
                             QKeySequence(Qt::CTRL | Qt::Key_X));
    auto *selectAll = new QAction(QStringLiteral("全部选中"), this);
    selectAll->setToolTip(QStringLiteral("选中当前表格数据"));
    connect(selectAll, &QAction::triggered, this, &TfrmSpxxlist::selectAllClick);
    m_disable = new QAction(QStringLiteral("停用该商品"), this);
    connect(m_disable, &QAction::triggered, this, &TfrmSpxxlist::disableClick);
    m_enable = new QAction(QStringLiteral("启用该商品"), this);
    connect(m_enable, &QAction::triggered, this, &TfrmSpxxlist::enableClick);
    const QString stateTexts[] = {QStringLiteral("正常商品"), QStringLiteral("停用商品"),
                                  QStringLiteral("全部商品"), QStringLiteral("显示可用商品"),
                                  QStringLiteral("显示停用商品"), QStringLiteral("显示所有商品")};
    // Six actions for three states: 0 to 2 go to the menu bar, 3 to 5 to the grid's menu, with the
    // captions in the same order in both halves. Taking i modulo 3 joins the pairs: action 4 gives
    // 1, the same state as action 1. The signal used is triggered, which setChecked does not
    // raise, so showStateChoice can set the marks without starting a query.
    for (int i = 0; i < 6; ++i) {
        m_stateActions[i] = new QAction(stateTexts[i], this);
        m_stateActions[i]->setCheckable(true);
        connect(m_stateActions[i], &QAction::triggered, this,
                [this, i] { setState(GoodsState(i % 3)); });
    }

    auto *bar = new QMenuBar(this);
    QMenu *file = bar->addMenu(QStringLiteral("文件(&F)"));
    file->addAction(init);
    file->addAction(exportData);
    file->addSeparator();
    file->addAction(close);
    QMenu *edit = bar->addMenu(QStringLiteral("编辑(&E)"));
    edit->addActions({add, copy, modify, remove});
    edit->addSeparator();
    edit->addActions({m_stateActions[0], m_stateActions[1], m_stateActions[2]});
    // Works only after buildWindow, which installs the outer layout; without it layout() would be
    // null.
    layout()->setMenuBar(bar);

    m_gridMenu = new QMenu(this);
    m_gridMenu->addActions({add, copy, modify, remove});
    m_gridMenu->addSeparator();
    m_gridMenu->addActions({selectAll, m_disable, m_enable});
    m_gridMenu->addSeparator();
    m_gridMenu->addActions({m_stateActions[3], m_stateActions[4], m_stateActions[5]});
    m_grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // For a scrolling view the position comes in the coordinates of its viewport, so the
        // viewport has to translate it; the view itself would be off by the header and the frame.
        m_gridMenu->popup(m_grid->view()->viewport()->mapToGlobal(p));
    });

    m_treeMenu = new QMenu(this);
    auto treeAction = [this](const QString &text, void (TfrmSpxxlist::*slot)()) {
        QAction *a = m_treeMenu->addAction(text);
        connect(a, &QAction::triggered, this, slot);
    };
    treeAction(QStringLiteral("新建类别"), &TfrmSpxxlist::newCategoryClick);
    treeAction(QStringLiteral("重命名"), &TfrmSpxxlist::renameCategoryClick);
    treeAction(QStringLiteral("删除类别"), &TfrmSpxxlist::deleteCategoryClick);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // A right click first makes the node under it current, because the three commands of this
        // menu act on the current item. A click on empty space keeps the earlier node. The goods
        // filter stays as it is.
        if (QTreeWidgetItem *node = m_tree->itemAt(p))
            m_tree->setCurrentItem(node);
        m_treeMenu->popup(m_tree->viewport()->mapToGlobal(p));
    });
}

// Finds the node of a category by walking the whole tree; id 0 stands for the root, and an id that
// no node carries gives null, which the caller must check.
QTreeWidgetItem *TfrmSpxxlist::categoryNode(int id) const
{
    if (id == 0)
        return m_root;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        const std::optional<TlbInfo> info = CategoryOfNode(*it);
        if (info && info->id == id)
            return *it;
    }
    return nullptr;
}

void TfrmSpxxlist::failed(const QString &message) { Msg::error(message); }

// ---- the goods query ----------------------------------------------------------------------------

void TfrmSpxxlist::reopen(const QString &sql, const QVariantMap &params)
{
    // The old parameters are cleared before the new ones are set, so that those of a goods search
    // do not stay behind when a state list with no parameters follows.
    try {
        m_goods->close();
        m_goods->setSql(sql);
        m_goods->clearParams();
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            m_goods->setParam(it.key(), it.value());
        m_goods->open();
        setMoneyFormats();
    } catch (const DataSetError &e) {
        failed(e.message());
    }
    // Runs after a failure too, so the count and the two menu commands match whatever state the
    // data set was left in.
    rowChanged();
}

// Repeats the last query with its own parameters, so a search stays a search after an edit. An
// empty code asks for no row and leaves the cursor where opening puts it.
void TfrmSpxxlist::reopenKeeping(const QString &spid)
{
    reopen(m_goods->sql(), m_goods->params());
    if (spid.isEmpty() || !m_goods->active())
        return;
    // A lookup that fails is passed over without a message: the list is already open, and only the
    // place of the cursor is lost.
    try {
        // A disabled item has left the "正常" list: then the list stays at its top.
        m_goods->Locate(QStringLiteral("id"), spid);
    } catch (const DataSetError &) {
    }
}

void TfrmSpxxlist::applyFilter(const QString &filter)
{
    try {
        // Checked while the list is still open, so that a filter rejected here by an exception
        // leaves the rows on screen.
        checkFilterSyntax(filter);
        // Closed first: a filter set on an open list looks for the old current row among the
        // new rows, which on a large list reads every row that is not it.
        m_goods->close();
        m_goods->setFilter(filter);
        // An empty text switches filtering off; this is how the root node and an empty category
        // search show the goods of all categories again.
        m_goods->setFiltered(!filter.isEmpty());
        m_goods->open();
        setMoneyFormats();
    } catch (const DataSetError &e) {
        failed(e.message());
    }
    rowChanged();
}

void TfrmSpxxlist::setMoneyFormats()
{
    // Called after each successful open, from reopen and from applyFilter. A price field the query
    // does not supply is skipped.
    for (const char *money : {"jj", "sj"}) {
        if (Field *f = m_goods->findField(QString::fromLatin1(money)))
            f->setDisplayFormat(MoneyFormat);
    }
}

// Brings the menu and the count into line with the current row. A nonzero jy means disabled: with
// jy at 1 the command to disable is hidden and the one to enable is shown. With no row, or no jy
// field, both are hidden. A closed list counts as 0 goods.
void TfrmSpxxlist::rowChanged()
{
    const bool rows = m_goods->active() && !m_goods->isEmpty();
    const Field *jy = rows ? m_goods->findField(QStringLiteral("jy")) : nullptr;
    const bool disabled = jy && jy->asInteger() != 0;
    m_disable->setVisible(jy && !disabled);
    m_enable->setVisible(jy && disabled);
    m_panels[0]->setText(QStringLiteral("商品数量:")
                         + QString::number(m_goods->active() ? m_goods->recordCount() : 0));
}

// Marks the state in all three places: radio button, menu bar and grid menu. For state 1 that is
// button 1 and actions 1 and 4, since both leave 1 when divided by 3. An action clicked while
// already checked has just lost its mark, and gets it back here.
void TfrmSpxxlist::showStateChoice()
{
    const int i = int(m_state);
    m_stateButtons[i]->setChecked(true);
    for (int a = 0; a < 6; ++a)
        m_stateActions[a]->setChecked(a % 3 == i);
}

// Replaces whatever query was running, a goods search included; the words stay in the search box
// but no longer limit the list. The filter is not touched here.
void TfrmSpxxlist::setState(GoodsState state)
{
    m_state = state;
    showStateChoice();
    reopen(GoodsListSql(state));
}

void TfrmSpxxlist::searchGoods(const QString &text)
{
    // The search runs over every state, and the choice says so.
    m_state = GoodsState::All;
    showStateChoice();
    // One pattern fills three parameters, because the statement names each place it compares
    // separately.
    const QString pattern = ContainsPattern(text);
    reopen(GoodsSearchSql(), {{QStringLiteral("p1"), pattern},
                              {QStringLiteral("p2"), pattern},
                              {QStringLiteral("p3"), pattern}});
}

// ---- categories ---------------------------------------------------------------------------------

void TfrmSpxxlist::categoryClick(QTreeWidgetItem *node)
{
    if (!node)
        return;
    // The root shows everything and leaves CurCategory at the category chosen before; only a node
    // with category data changes it.
    if (node == m_root) {
        applyFilter(QString());
        return;
    }
    const std::optional<TlbInfo> info = CategoryOfNode(node);
    if (!info)
        return;
    CurCategory = info;
    try {
        applyFilter(BuildCategoryFilter(info->id));
    } catch (const DbError &e) {
        failed(e.message());
    }
}

// Filters by the category found from the text. Blank text lifts the filter, and a text that
// matches nothing leaves the list as it was, without a message. The tree's current node does not
// move, so the tree's own commands still act on the node chosen there.
void TfrmSpxxlist::searchCategory(const QString &text)
{
    try {
        if (text.trimmed().isEmpty()) {
            applyFilter(QString());
            return;
        }
        const std::optional<int> id = FindCategory(text);
        if (!id)
            return;
        CurCategory = TlbInfo{*id, GetCategoryName(*id), 0};
        applyFilter(BuildCategoryFilter(*id));
    } catch (const DbError &e) {
        failed(e.message());
    }
}

void TfrmSpxxlist::newCategoryClick()
{
    // The new category goes under the current node, or under the root when none is current. A
    // parent without category data, such as the root, is passed on as id 0.
    QTreeWidgetItem *parentNode = m_tree->currentItem() ? m_tree->currentItem() : m_root;
    const std::optional<TlbInfo> parentInfo = CategoryOfNode(parentNode);
    try {
        // The database comes first: if it refuses, no node has been made yet. The name shown is
        // the one AddCategory returns, and the record is stored in the node so that the later
        // commands can find its id.
        const TlbInfo info = AddCategory(parentInfo ? parentInfo->id : 0, CurWarehouseId);
        auto *node = new QTreeWidgetItem(parentNode, {info.name});
        node->setData(0, Qt::UserRole, QVariant::fromValue(info));
        parentNode->setExpanded(true);
    } catch (const DbError &e) {
        failed(e.message());
    }
}

// Opens the editor on the current node; the root can't be renamed. Nodes are editable only during
// a rename, so the flag is granted here and taken back in categoryRenamed or when the editor
// closes. The new name arrives later, through itemChanged.
void TfrmSpxxlist::renameCategoryClick()
{
    QTreeWidgetItem *node = m_tree->currentItem();
    if (!node || node == m_root || !CategoryOfNode(node))
        return;
    // Flags first: changing them reports the item as changed, which is no rename.
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    m_renaming = node;
    m_tree->editItem(node);
}

void TfrmSpxxlist::categoryRenamed(QTreeWidgetItem *node)
{
    if (!node || node != m_renaming)
        return;
    // Cleared before anything else, because the flag, data and text set below raise itemChanged
    // again; those nested calls then return at the first test.
    m_renaming = nullptr;
    node->setFlags(node->flags() & ~Qt::ItemIsEditable);
    std::optional<TlbInfo> info = CategoryOfNode(node);
    if (!info)
        return;
    // Compared without outer spaces: if the stored name is "饮料" and the user enters " 饮料 ",
    // nothing is saved and the node gets its stored text back.
    const QString name = node->text(0).trimmed();
    if (name.isEmpty() || name == info->name) {
        node->setText(0, info->name);   // an empty name would leave the node unreadable
        return;
    }
    try {
        // Saved before the node's record is changed, so after an error the record still holds the
        // old name and the text can be put back from it.
        RenameCategory(info->id, name);
        info->name = name;
        node->setData(0, Qt::UserRole, QVariant::fromValue(*info));
        node->setText(0, name);
    } catch (const DbError &e) {
        node->setText(0, info->name);
        failed(e.message());
    }
}

void TfrmSpxxlist::deleteCategoryClick()
{
    QTreeWidgetItem *node = m_tree->currentItem();
    const std::optional<TlbInfo> info = CategoryOfNode(node);
    if (!node || node == m_root || !info)
        return;
    // Answered from the tree, without asking the database: a category with subcategories is
    // refused at once.
    if (node->childCount() > 0) {
        Msg::info(QStringLiteral("该类别下有子类别,不能删除!"));
        return;
    }
    const MasterDelete result = DeleteCategory(info->id);
    // Each outcome except Deleted returns from inside the switch, so the node is removed only when
    // the category is really gone from the database.
    switch (result.outcome) {
    case MasterDelete::Refused:
        Msg::info(result.error);
        return;
    case MasterDelete::InUse:
        // Its goods may all be disabled: show them, so that the refusal can be understood.
        if (m_goods->isEmpty())
            setState(GoodsState::All);
        Msg::info(QStringLiteral("已包含商品信息,不可以删除!"));
        return;
    case MasterDelete::Failed:
        failed(result.error);
        return;
    case MasterDelete::Deleted:
        break;
    }
    // Deleting the item also takes it out of its parent and the tree.
    delete node;
}

void TfrmSpxxlist::dropGoodsOn(QTreeWidgetItem *target, const QStringList &codes)
{
    // Only users of level 0 may move goods; for others, and for a drop beside the nodes, nothing
    // happens and nothing is said.
    if (CurUserLevel != 0 || !target)
        return;
    if (target == m_root) {
        // Goods without a category vanish from every list that joins the categories.
        Msg::info(QStringLiteral("不能将商品调整到【所有商品】下，请选择一个具体的商品类别。"),
                  Caption);
        return;
    }
    const QTreeWidgetItem *selected = m_tree->currentItem();
    if (selected && target == selected->parent())
        return;
    const std::optional<TlbInfo> info = CategoryOfNode(target);
    if (!info || codes.isEmpty())
        return;
    CurCategory = info;
    QString question;
    if (codes.size() == 1) {
        QString name;
        try {
            // A single item is asked about by name. Finding it also puts the cursor on it, so the
            // refresh at the end returns to that item. If the lookup fails, the question is still
            // asked, with an empty name.
            if (m_goods->Locate(QStringLiteral("id"), codes.first()))
                name = m_goods->fieldByName(QStringLiteral("spmc"))->asString();
        } catch (const DataSetError &) {
        }
        question = QStringLiteral("确定要将该【") + name + QStringLiteral("】信息调整到【")
                   + info->name + QStringLiteral("】下吗?");
    } else {
        question = QStringLiteral("确定要将选中的") + QString::number(codes.size())
                   + QStringLiteral("件商品调整到【") + info->name + QStringLiteral("】下吗?");
    }
    if (!Msg::confirm(question, Caption))
        return;
    // The result is an error text; an empty one means the move succeeded.
    const QString error = MoveGoodsToCategory(codes, info->id);
    if (!error.isEmpty()) {
        failed(error);
        return;
    }
    // Row marks are dropped before the list is read again, so that none from before the move
    // reaches selectedCodes and with it a later delete.
    m_grid->clearSelection();
    reopenKeeping(currentCode());
}

void TfrmSpxxlist::dropCategoryOn(QTreeWidgetItem *target)
{
    if (CurUserLevel != 0)
        return;
    QTreeWidgetItem *selected = m_tree->currentItem();
    const std::optional<TlbInfo> moved = CategoryOfNode(selected);
    // Leaves out moves that change nothing (onto itself or its present parent) and those that
    // would close a circle. With A above B above C, dropping A on C is refused: inSubtree climbs
    // from C over B and arrives at A.
    if (!selected || !moved || !target || target == selected || target == selected->parent()
        || inSubtree(target, selected))
        return;
    if (!Msg::confirm(QStringLiteral("是否要将该分类进行移动?"), Caption))
        return;
    // Empty when the target is the root; the category then moves to the top level, with parent id
    // 0.
    const std::optional<TlbInfo> host = CategoryOfNode(target);
    try {
        // Until the database has made the move, the tree is not changed: a false result or an
        // error leaves the node in its old place.
        if (!MoveCategory(moved->id, host ? host->id : 0))
            return;
    } catch (const DbError &e) {
        failed(e.message());
        return;
    }
    CurCategory = host ? host : TlbInfo{};
    QTreeWidgetItem *from = selected->parent();
    // Taken out first, because addChild ignores an item that still has a parent. removeChild does
    // not delete the item; it belongs to nobody until the next line hands it to the target. Its
    // own children travel with it.
    from->removeChild(selected);
    target->addChild(selected);
    target->setExpanded(true);
    // Taking the node out made the tree choose another current item, so the moved one is selected
    // again.
    m_tree->setCurrentItem(selected);
}

// ---- goods commands -----------------------------------------------------------------------------

QString TfrmSpxxlist::currentCode() const
{
    // An empty code means there is no row to act on; modifying, disabling and enabling all stop on
    // it.
    if (!m_goods->active() || m_goods->isEmpty())
        return QString();
    const Field *id = m_goods->findField(QStringLiteral("id"));
    return id ? id->asString() : QString();
}

// Gives the codes of the marked rows. A mark whose row is no longer in the list is skipped.
QStringList TfrmSpxxlist::selectedCodes() const
{
    QStringList codes;
    if (!m_goods->active() || m_goods->isEmpty())
        return codes;
    const int id = m_goods->fieldIndex(QStringLiteral("id"));
    for (const Bookmark &bm : m_grid->selectedBookmarks()) {
        const int row = m_goods->rowOfBookmark(bm);
        if (row >= 0)
            codes << m_goods->cellValue(row, id).toString();
    }
    // The row the cursor stands on counts as chosen when nothing else is.
    if (codes.isEmpty())
        codes << currentCode();
    return codes;
}

void TfrmSpxxlist::runGoodsEditor(const QString &spid)
{
    if (m_goodsEditor)
        m_goodsEditor(spid);
}

void TfrmSpxxlist::openingStockClick()
{
    if (m_openingStock)
        m_openingStock();
    reopenKeeping(currentCode());
}

void TfrmSpxxlist::addClick()
{
    // Noted before the editor opens, so the cursor returns to the row that was current and not to
    // the new item. The empty code handed to the editor stands for a new item.
    const QString code = currentCode();
    runGoodsEditor(QString());
    reopenKeeping(code);
}

void TfrmSpxxlist::copyAddClick()
{
    // Puts the current item's data into the shared CopiedGoods and then runs the ordinary add. The
    // code and the stock figures are not copied, as they belong to the old item. On an empty list
    // there is nothing to copy and this is a plain add.
    if (m_goods->active() && !m_goods->isEmpty()) {
        auto text = [this](const char *name) {
            const Field *f = m_goods->findField(QString::fromLatin1(name));
            return f ? f->asString() : QString();
        };
        auto money = [this](const char *name) {
            const Field *f = m_goods->findField(QString::fromLatin1(name));
            return f && !f->isNull() ? f->asCurrency() : Currency();
        };
        TSpxx copy;
        copy.spmc = text("spmc");
        copy.dw = text("dw");
        copy.ys = text("ys");
        copy.ggxh = text("ggxh");
        copy.sccs = text("sccs");
        copy.lbmc = text("name");
        const Field *lbid = m_goods->findField(QStringLiteral("lbid"));
        // An item without a category gives 0, and a missing price gives an empty Currency, so a
        // null field does not stop the copy.
        copy.lbid = lbid && !lbid->isNull() ? int(lbid->asInteger()) : 0;
        copy.jj = money("jj");
        copy.sj = money("sj");
        CopiedGoods = copy;
        // Raised only once CopiedGoods is complete, so the flag set here stands for a full record.
        CopyGoodsPending = true;
    }
    addClick();
}

void TfrmSpxxlist::modifyClick()
{
    const QString code = currentCode();
    if (code.isEmpty())
        return;
    runGoodsEditor(code);
    reopenKeeping(code);
}

void TfrmSpxxlist::deleteClick()
{
    const QStringList codes = selectedCodes();
    // The second test covers a list whose one entry is empty: selectedCodes falls back on the
    // current row, and that row may have no code.
    if (codes.isEmpty() || codes.first().isEmpty())
        return;
    const QString question = codes.size() == 1
                                 ? QStringLiteral("确实要删除该商品信息吗?")
                                 : QStringLiteral("确定要删除选中的") + QString::number(codes.size())
                                       + QStringLiteral("件商品吗?");
    if (!Msg::confirm(question, Caption))
        return;
    // Goods that already took part in business are kept, the others go. With five chosen and two
    // of them kept, the message names 2. An error is reported besides, since both can happen in
    // one run.
    const GoodsDeletion result = DeleteGoodsItems(codes);
    if (result.kept > 0) {
        Msg::info(codes.size() == 1 ? QStringLiteral("该商品已发生过业务，不能进行删除!")
                                    : QStringLiteral("有") + QString::number(result.kept)
                                          + QStringLiteral("件商品已发生过业务，未能删除!"));
    }
    if (!result.error.isEmpty())
        failed(result.error);
    m_grid->clearSelection();
    // If nothing was deleted the cursor goes back to its row. Otherwise that row may be among
    // those deleted, so no code is looked for.
    reopenKeeping(result.deleted == 0 ? currentCode() : QString());
}

void TfrmSpxxlist::exportClick()
{
    // The notice appears only when the export reports success. Its text is passed in the shared
    // PromptText, which is emptied afterwards in either case so that it does not linger.
    if (GridExportToExcel(*m_grid, OutputGate::exportOutsideApplications(),
                          this, m_exportChooser)) {
        PromptText = QStringLiteral("数据导出完成!");
        ShowPromptNotice();
    }
    PromptText.clear();
}

void TfrmSpxxlist::selectAllClick() { m_grid->selectAll(); }

// Works on the row under the cursor, not on all marked rows. Stock above 0 calls for a
// confirmation first; at 0, below it, or without a stock field the item is disabled without a
// question.
void TfrmSpxxlist::disableClick()
{
    const QString code = currentCode();
    if (code.isEmpty())
        return;
    const Field *kc = m_goods->findField(QStringLiteral("kc"));
    if (kc && kc->asFloat() > 0
        && !Msg::confirm(QStringLiteral("该商品有库存,确定要停用吗?"), Caption))
        return;
    try {
        SetGoodsDisabled(code, true);
    } catch (const DbError &e) {
        failed(e.message());
        return;
    }
    reopenKeeping(code);
}

// The counterpart of disableClick, without a question, since stock is no obstacle to bringing an
// item back into use.
void TfrmSpxxlist::enableClick()
{
    const QString code = currentCode();
    if (code.isEmpty())
        return;
    try {
        SetGoodsDisabled(code, false);
    } catch (const DbError &e) {
        failed(e.message());
        return;
    }
    reopenKeeping(code);
}
