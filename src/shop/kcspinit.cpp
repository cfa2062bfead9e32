/*
 * Books opening stock one goods item at a time: the user picks a warehouse, then an item from
 * either grid, and the entry dialog gets that item's present figures. Both grids are fed by
 * read-only data sets queried with CurWarehouseId, and neither is opened while that is 0. A new
 * warehouse reloads both lists. Searching and the category tree change the candidates alone, the
 * first through the SQL and the second through a filter on the data set. Both grids lead to
 * runEntry, which reloads the booked list. The warehouse and the clicked category are kept in
 * globals; the sales picker reads the category too.
 */
#include "shop/kcspinit.h"

#include "shop/BillShared.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopGrid.h"
#include "shop/ShopMasters.h"
#include "shop/kcspinitdetail.h"

#include "platform/db/DataSet.h"
#include "platform/db/DataSetFilter.h"
#include "platform/db/Statement.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Msg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

void ShowOpeningStock()
{
    TfrmKcSpinit window;
    window.exec();
}

TfrmKcSpinit::TfrmKcSpinit(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("库存商品期初建帐"));
    resize(1040, 600);
    // The dialog's bool is dropped on purpose: runEntry reloads the booked list whether or not
    // anything was saved.
    m_entry = [](const BillLineTarget &line) { ShowOpeningStockInput(line); };
    // Must come first, because the loads below use the boxes, the tree and the data sets it
    // creates.
    buildWindow();

    // Cleared before the try, so that a warehouse left in the global by earlier use is not listed
    // here. When filling the box throws, the id is still 0 and both loads below leave their lists
    // closed.
    CurWarehouseId = 0;
    try {
        FillComboDistinct(m_warehouse, QStringLiteral("ckxx"), QStringLiteral("ckmc"));
        CurWarehouseName = LoadDefaultWarehouse();
        // A name that is not in the box gives index -1, which leaves it with no selection.
        // Selecting from code does not emit activated, so the two loads below have to fill the
        // lists.
        m_warehouse->setCurrentIndex(m_warehouse->findText(CurWarehouseName));
    } catch (const DbError &e) {
        // LoadDefaultWarehouse has said "仓库未定义！"; without a warehouse nothing is listed.
        Q_UNUSED(e);
    }
    loadCandidates();
    loadBooked();
    // Kept apart from the loads: a tree that cannot be read is reported, and the window still
    // opens with its lists.
    try {
        LoadCategoryTree(m_tree, nullptr, 0);
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
}

TfrmKcSpinit::~TfrmKcSpinit() = default;

// Creates the widgets, the data sets (still without SQL) and the connections. The candidates box
// exists once and is moved between the two tab pages by pageShown, which is why the layout of each
// page is kept in a member.
void TfrmKcSpinit::buildWindow()
{
    m_warehouse = new QComboBox;
    m_warehouse->setObjectName(QStringLiteral("ComboBox1"));
    auto *warehouseLabel = new QLabel(QStringLiteral("建帐仓库(&S):"));
    warehouseLabel->setBuddy(m_warehouse);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("Edit1"));
    auto *searchLabel = new QLabel(QStringLiteral("商品编号或名称查询(&A)："));
    searchLabel->setBuddy(m_search);
    auto *top = new QHBoxLayout;
    top->addWidget(warehouseLabel);
    top->addWidget(m_warehouse);
    top->addSpacing(16);
    top->addWidget(searchLabel);
    top->addWidget(m_search, 1);

    m_candidates = new DataSet(Db::shared(), this);
    m_candidates->setReadOnly(true);
    m_candidatesGrid = new DataGrid;
    m_candidatesGrid->setObjectName(QStringLiteral("DBGridEh2"));
    m_candidatesGrid->setDataSource(new DataSource(m_candidates, this));
    SetupShopGrid(*m_candidatesGrid);
    // The names are fields of the candidates query. candidateEntry reads id and spmc from the same
    // row.
    AddShopGridColumns(*m_candidatesGrid, {{"id", "商品编号"},
                                           {"spmc", "商品名称"},
                                           {"dw", "单位"},
                                           {"ggxh", "款型说明"}});
    SetShopGridWidths(*m_candidatesGrid, {{"id", 75}, {"spmc", 130}, {"dw", 45}, {"ggxh", 80}});
    m_candidatesBox = new QGroupBox(QStringLiteral("可初期建帐商品列表"));
    auto *boxLayout = new QVBoxLayout(m_candidatesBox);
    boxLayout->addWidget(new QLabel(QStringLiteral("双击鼠标或按回车键，增加选中的商品到建帐仓库")));
    boxLayout->addWidget(m_candidatesGrid, 1);

    m_pages = new QTabWidget;
    auto *listPage = new QWidget;
    m_listPage = new QVBoxLayout(listPage);
    m_listPage->setContentsMargins(0, 0, 0, 0);
    m_listPage->addWidget(m_candidatesBox);
    auto *treePage = new QWidget;
    auto *treeLayout = new QHBoxLayout(treePage);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    m_tree = new QTreeWidget;
    m_tree->setObjectName(QStringLiteral("TreeView1"));
    m_tree->setHeaderHidden(true);
    treeLayout->addWidget(m_tree, 2);
    // Empty at first: the candidates box starts on the list page and comes here when the tree page
    // is shown.
    m_treeSide = new QVBoxLayout;
    treeLayout->addLayout(m_treeSide, 3);
    // The order of the tabs matters, as pageShown takes index 1 for the tree page.
    m_pages->addTab(listPage, QStringLiteral("商品列表(&B)"));
    m_pages->addTab(treePage, QStringLiteral("分类列表(&C)"));

    m_booked = new DataSet(Db::shared(), this);
    m_booked->setReadOnly(true);
    m_bookedGrid = new DataGrid;
    m_bookedGrid->setObjectName(QStringLiteral("DBGridEh1"));
    m_bookedGrid->setDataSource(new DataSource(m_booked, this));
    SetupShopGrid(*m_bookedGrid);
    AddShopGridColumns(*m_bookedGrid, {{"spid", "商品编号"},
                                       {"spmc", "商品名称"},
                                       {"ggxh", "款型说明"},
                                       {"sl", "库存数量"},
                                       {"cbj", "成本价"}});
    SetShopGridWidths(*m_bookedGrid, {{"spid", 75}, {"spmc", 120}, {"ggxh", 80}, {"sl", 65},
                                      {"cbj", 75}});
    m_bookedGrid->setFooterRowCount(1);
    // Quantities can be added up, but a sum of unit costs would mean nothing, so the cost column
    // shows an average.
    m_bookedGrid->setFooter(m_bookedGrid->findColumn(QStringLiteral("sl")), 0, FooterCell::Sum);
    m_bookedGrid->setFooter(m_bookedGrid->findColumn(QStringLiteral("cbj")), 0,
                            FooterCell::Average);
    auto *bookedBox = new QGroupBox(QStringLiteral("已建帐商品"));
    auto *bookedLayout = new QVBoxLayout(bookedBox);
    bookedLayout->addWidget(m_bookedGrid);

    auto *middle = new QHBoxLayout;
    middle->addWidget(m_pages, 1);
    middle->addWidget(bookedBox, 1);

    auto *entry = new QPushButton(QStringLiteral("初始库存(&M)"));
    entry->setObjectName(QStringLiteral("btnInit"));
    auto *exit = new QPushButton(QStringLiteral("退出(&X)"));
    exit->setObjectName(QStringLiteral("btnExit"));
    // A push button in a QDialog is auto-default unless told otherwise, and Enter in the search
    // box would then click one as well as search.
    for (QPushButton *b : {entry, exit})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(entry);
    buttons->addWidget(exit);

    auto *status = new QStatusBar;
    status->setSizeGripEnabled(false);
    status->showMessage(QStringLiteral("期初建帐：选择仓库,对没有发生业务的商品，可以建立初始库存"));

    auto *outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addLayout(middle, 1);
    outer->addLayout(buttons);
    outer->addWidget(status);

    // On the user's choice only: a warehouse selected from code runs no second query.
    connect(m_warehouse, &QComboBox::activated, this,
            [this](int i) { warehouseChosen(m_warehouse->itemText(i)); });
    // Typing alone runs no query; the text waits for Enter, and only an emptied box reloads at
    // once. textEdited is not emitted by setText, so search() can write to the box without coming
    // back here.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (t.isEmpty())
            search(t);
    });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { search(m_search->text()); });
    connect(m_tree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *node) { categoryClick(node); });
    // Connected after the tabs are added: the first addTab already changes the current page, and
    // pageShown would run on a half-built window.
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int page) { pageShown(page); });
    connect(m_candidatesGrid, &DataGrid::cellDoubleClicked, this, [this] { candidateEntry(); });
    m_candidatesGrid->setEnterKeyHook([this] {
        candidateEntry();
        return true;
    });
    connect(m_bookedGrid, &DataGrid::cellDoubleClicked, this, [this] { bookedEntry(); });
    connect(entry, &QPushButton::clicked, this, [this] { bookedEntry(); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

// Builds the list from the search box and CurWarehouseId, so callers change those first. The SQL
// and its parameters are set even without a warehouse; only the open is left out.
void TfrmKcSpinit::loadCandidates()
{
    const QString text = m_search->text();
    try {
        m_candidates->close();
        // The two statements take different parameters. Without this, p1 and p2 of an earlier
        // search would stay behind when the box is emptied.
        m_candidates->clearParams();
        if (text.isEmpty()) {
            m_candidates->setSql(OpeningStockCandidatesSql());
        } else {
            const QString pattern = ContainsPattern(text);
            m_candidates->setSql(OpeningStockSearchSql());
            m_candidates->setParam(QStringLiteral("p1"), pattern);
            m_candidates->setParam(QStringLiteral("p2"), pattern);
        }
        m_candidates->setParam(QStringLiteral("ckid"), CurWarehouseId);
        // 0 stands for no warehouse. The list then stays closed, and candidateEntry does nothing.
        if (CurWarehouseId != 0)
            m_candidates->open();
    } catch (const DataSetError &e) {
        Msg::error(e.message());
    }
}

// Runs after each change of warehouse and each entry, so that the next entry is offered the
// figures now stored. After a failure the list stays closed and candidateEntry tries again.
void TfrmKcSpinit::loadBooked()
{
    try {
        m_booked->close();
        m_booked->setSql(OpeningStockBookedSql());
        m_booked->setParam(QStringLiteral("ckid"), CurWarehouseId);
        if (CurWarehouseId != 0) {
            m_booked->open();
            // Looked up after the open, once the result's fields are there; a result without cbj
            // is simply left unformatted.
            if (Field *cost = m_booked->findField(QStringLiteral("cbj")))
                cost->setDisplayFormat(QStringLiteral("￥##,##,##,###0.00"));
        }
    } catch (const DataSetError &e) {
        Msg::error(e.message());
    }
}

// The id is looked up before either global is touched. A failed lookup therefore leaves name and
// id as the pair they were, and runEntry cannot send the name of one warehouse with the id of
// another.
void TfrmKcSpinit::warehouseChosen(const QString &name)
{
    try {
        const int id = GetWarehouseIdByName(name);
        CurWarehouseName = name;
        CurWarehouseId = id;
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
        return;
    }
    loadCandidates();
    loadBooked();
}

void TfrmKcSpinit::search(const QString &text)
{
    // loadCandidates reads the box, not this argument, so a text passed by code has to be put
    // there first. Text coming from the box itself is equal and is not set again.
    if (m_search->text() != text)
        m_search->setText(text);
    loadCandidates();
    // After a search with hits the grid takes the focus, so a second Enter opens the entry on the
    // current row. With no hits, or an emptied box, the user goes on typing.
    if (!text.isEmpty() && m_candidates->active() && !m_candidates->isEmpty())
        m_candidatesGrid->setFocus();
}

void TfrmKcSpinit::categoryClick(QTreeWidgetItem *node)
{
    // A node that carries no category is ignored, and the list keeps its present filter.
    const std::optional<TlbInfo> info = CategoryOfNode(node);
    if (!info)
        return;
    CurCategory = info;
    try {
        // Built and checked before it is stored, so that pageShown does not later bring back a
        // filter that was refused here.
        const QString filter = BuildCategoryFilter(info->id);
        checkFilterSyntax(filter);
        m_categoryFilter = filter;
        filterCandidates(filter);
    } catch (const DbError &) {
        // A category that cannot be read leaves the list as it was.
    }
}

// An empty filter switches filtering off. Reopening runs the SQL that loadCandidates set last, so
// the two narrow the list together: a search followed by a click on a category shows the goods
// that match both.
void TfrmKcSpinit::filterCandidates(const QString &filter)
{
    // Set on the closed list: an open one would look for its current row among the new rows.
    m_candidates->close();
    m_candidates->setFilter(filter);
    m_candidates->setFiltered(!filter.isEmpty());
    if (CurWarehouseId != 0)
        m_candidates->open();
}

void TfrmKcSpinit::pageShown(int page)
{
    // Takes the box off its old page. Qt hides a widget when its parent changes, so it needs the
    // show() below once it has its new place.
    m_candidatesBox->setParent(nullptr);
    if (page == 1)
        m_treeSide->addWidget(m_candidatesBox);
    else
        m_listPage->addWidget(m_candidatesBox);
    m_candidatesBox->show();
    try {
        // The list page lifts the category filter without forgetting it: going back to the tree
        // page applies m_categoryFilter again.
        filterCandidates(page == 1 ? m_categoryFilter : QString());
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
}

void TfrmKcSpinit::runEntry(const QString &spid, const QString &name, double quantity,
                            Currency cost)
{
    BillLineTarget line;
    line.spid = spid;
    line.goodsName = name;
    line.warehouseId = CurWarehouseId;
    line.warehouseName = CurWarehouseName;
    line.quantity = quantity;
    line.price = cost;
    // Calling an empty std::function would throw, so without a dialog only the reload happens.
    if (m_entry)
        m_entry(line);
    loadBooked();
}

// For an item already booked with 12 pieces at 3.50 the entry opens with 12 and 3.50; for one not
// yet booked it opens with quantity 0 and a default Currency.
void TfrmKcSpinit::candidateEntry()
{
    if (CurWarehouseId == 0 || !m_candidates->active() || m_candidates->isEmpty())
        return;
    const QString spid = m_candidates->fieldByName(QStringLiteral("id"))->asString();
    const QString name = m_candidates->fieldByName(QStringLiteral("spmc"))->asString();
    // The entry replaces the item's stock in the warehouse: it offers what is there now.
    Currency cost;
    double quantity = 0;
    try {
        // An earlier load may have failed and left the list closed, so it is tried once more
        // before the lookup.
        if (!m_booked->active())
            loadBooked();
        if (m_booked->active() && m_booked->Locate(QStringLiteral("spid"), spid)) {
            cost = m_booked->fieldByName(QStringLiteral("cbj"))->asCurrency();
            quantity = m_booked->fieldByName(QStringLiteral("sl"))->asFloat();
        }
    } catch (const DataSetError &e) {
        Msg::error(e.message());
        // No entry is opened on figures that could not be read, since saving it would replace the
        // stock unseen.
        return;
    }
    runEntry(spid, name, quantity, cost);
}

// Needs no check of the warehouse: loadBooked opens this list only when one is chosen.
void TfrmKcSpinit::bookedEntry()
{
    if (!m_booked->active() || m_booked->isEmpty())
        return;
    runEntry(m_booked->fieldByName(QStringLiteral("spid"))->asString(),
             m_booked->fieldByName(QStringLiteral("spmc"))->asString(),
             m_booked->fieldByName(QStringLiteral("sl"))->asFloat(),
             m_booked->fieldByName(QStringLiteral("cbj"))->asCurrency());
}
