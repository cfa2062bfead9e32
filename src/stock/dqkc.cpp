/*
 * Shows stock in three tabs: totals and costs per goods item, purchases and sales of a period, and
 * stock per item and warehouse. Each tab has its own data set and grid, made by its build function
 * before the constructor fills the warehouse boxes and loads the first list. The handlers turn
 * their tab's filters into a StockStatement and give it to runQuery, which opens the set and
 * refreshes the footers. A warehouse or category id of 0 means no filter. Tab 1 keeps its
 * warehouse in the global CurWarehouseId, tab 3 in m_ckid.
 */
#include "stock/dqkc.h"

#include "core/OutputGate.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/GridExport.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TiqApplication.h"
#include "platform/text/Clock.h"
#include "platform/ui/ChineseDates.h"
#include "shop/BillWidgets.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopGrid.h"
#include "stock/QuickPeriodGroup.h"
#include "stock/dqkc_queries.h"
#include "stock/stats_p.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString AllWarehouses = QStringLiteral("全部仓库");
const QString AllCategories = QStringLiteral("所有类别");

// A statistics grid with one footer row for the sums.
DataGrid *makeGrid(QObject *owner, DataSet **set)
{
    // MakeStatsGrid also hands back the data set through the pointer, so the ADOQuery members are
    // null until their tab has been built.
    DataGrid *grid = MakeStatsGrid(owner, set);
    grid->setFooterRowCount(1);
    return grid;
}

// Looks the columns up by field name, so it has to run after AddShopGridColumns. Column 0 carries
// the label and can't hold a figure of its own.
void setFooters(DataGrid *grid, const QStringList &sums, const QStringList &averages = {})
{
    grid->setFooter(0, 0, FooterCell::Static, QStringLiteral("合计："));
    for (const QString &f : sums)
        grid->setFooter(grid->findColumn(f), 0, FooterCell::Sum);
    for (const QString &f : averages)
        grid->setFooter(grid->findColumn(f), 0, FooterCell::Average);
    // Figures stand on the right also when a search lists nothing: a library's empty result
    // gives its computed columns no type, which would set them at the left.
    for (const QString &f : sums + averages)
        grid->column(grid->findColumn(f)).alignment = Qt::AlignRight | Qt::AlignVCenter;
}

// The entry for all warehouses must stay at index 0, because warehouseOf and btnQueryClick read
// any higher index as a real warehouse. If the names can't be read, the error is reported and that
// entry can still be used.
void fillWarehouses(QComboBox *box)
{
    box->clear();
    box->addItem(AllWarehouses);
    try {
        FillComboDistinct(box, QStringLiteral("ckxx"), QStringLiteral("ckmc"));
    } catch (const std::exception &e) {
        TiqApplication::reportError(Db::ErrorText(e));
    }
    box->setCurrentIndex(0);
}

} // namespace

Tfrmdqkc::Tfrmdqkc(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("当前库存信息"));
    resize(980, 620);
    // The three build functions create the widgets and data sets that the rest of the constructor
    // uses, so they have to come first.
    PageControl1 = new QTabWidget;
    PageControl1->addTab(buildStockTab(), QStringLiteral("库存变动情况(&1)"));
    PageControl1->addTab(buildMovementTab(), QStringLiteral("商品变动情况(&2)"));
    PageControl1->addTab(buildDetailTab(), QStringLiteral("库存明细查询(&3)"));
    StatusBar1 = new QStatusBar;
    StatusBar1->setSizeGripEnabled(false);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(PageControl1, 1);
    outer->addWidget(StatusBar1);

    // The default opens the real cost editor with this window as parent; setCostEditorRunner can
    // replace it later.
    m_costEditor = [this](const CostEditorGoods &g, Currency cost) {
        return ShowCostPriceEditor(g, cost, this);
    };
    CurWarehouseId = 0;
    const QDateTime now = Clock::now();
    DateTimePicker1->setDateTime(now);
    DateTimePicker2->setDateTime(now);
    fillWarehouses(ComboBox1);
    fillWarehouses(ComboBox2);
    // Runs last because it needs the grid, the data set and the filled ComboBox1. Only tab 1 is
    // loaded here; its listing also sets CurWarehouseId and the box back to all warehouses.
    btnAllClick();
}

Tfrmdqkc::~Tfrmdqkc() = default;

// One function object shared by all windows of this class. It is returned by reference so that
// another window can assign it, and it stays empty until then, which DBGridEh2DblClick checks
// before calling.
std::function<void(const MovementDetailRequest &)> &Tfrmdqkc::movementDetail()
{
    static std::function<void(const MovementDetailRequest &)> fn;
    return fn;
}

QWidget *Tfrmdqkc::buildStockTab()
{
    auto *page = new QWidget;
    auto *tools = new QHBoxLayout;
    btnAll = AddToolButton(QStringLiteral("全部"), tools);
    btnDetail = AddToolButton(QStringLiteral("库存明细"), tools);
    btnmodi = AddToolButton(QStringLiteral("修改均价"), tools);
    btnExport = AddToolButton(QStringLiteral(" 导出 "), tools);
    QToolButton *close = AddToolButton(QStringLiteral("  关闭  "), tools);
    tools->addStretch();

    auto *search = new QHBoxLayout;
    ComboBox1 = new QComboBox;
    Edit1 = new QLineEdit;
    btnQuery = new QPushButton(QStringLiteral("查询"));
    // A push button in a dialog is auto-default, so Enter in Edit1 could press it as well as emit
    // returnPressed, and the query would run twice.
    btnQuery->setAutoDefault(false);
    auto *l1 = new QLabel(QStringLiteral("仓库(&5)："));
    l1->setBuddy(ComboBox1);
    auto *l2 = new QLabel(QStringLiteral("商品名称或编号(&6)："));
    l2->setBuddy(Edit1);
    search->addWidget(l1);
    search->addWidget(ComboBox1);
    search->addWidget(l2);
    search->addWidget(Edit1);
    search->addWidget(btnQuery);
    search->addStretch();

    DBGridEh1 = makeGrid(this, &ADOQuery1);
    AddShopGridColumns(*DBGridEh1, {{"id", "编号"}, {"spmc", "名称"}, {"newsl", "库存量"},
                                    {"newxssl", "销售总数"}, {"newcbj", "成本均价"},
                                    {"cbzj", "成本总值"}, {"sj", "销售价"}, {"kczj", "库存总值"},
                                    {"dw", "单位"}, {"ggxh", "规格型号"}, {"ys", "颜色"}});
    setFooters(DBGridEh1, {"newsl", "newxssl", "cbzj", "kczj"}, {"newcbj", "sj"});
    DBGridEh1->setFrozenColumns(1);

    auto *v = new QVBoxLayout(page);
    v->addLayout(tools);
    v->addLayout(search);
    v->addWidget(DBGridEh1, 1);

    connect(btnAll, &QToolButton::clicked, this, [this] { btnAllClick(); });
    connect(btnmodi, &QToolButton::clicked, this, [this] { btnmodiClick(); });
    connect(btnExport, &QToolButton::clicked, this, [this] { btnExportClick(); });
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    // activated fires only on a choice by the user, so the setCurrentIndex call in btnAllClick
    // does not start another query.
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { btnQueryClick(); });
    connect(btnQuery, &QPushButton::clicked, this, [this] { btnQueryClick(); });
    return page;
}

QWidget *Tfrmdqkc::buildMovementTab()
{
    auto *page = new QWidget;
    auto *tools = new QHBoxLayout;
    btnView = AddToolButton(QStringLiteral("查看明细"), tools);
    ToolButton4 = AddToolButton(QStringLiteral(" 导出 "), tools);
    QToolButton *close = AddToolButton(QStringLiteral("  关闭  "), tools);
    tools->addStretch();

    auto *search = new QHBoxLayout;
    DateTimePicker1 = new QDateTimeEdit;
    DateTimePicker2 = new QDateTimeEdit;
    for (QDateTimeEdit *p : {DateTimePicker1, DateTimePicker2}) {
        SetChineseDateFormat(p, QStringLiteral("yyyy年M月d日"));
        p->setCalendarPopup(true);
    }
    Edit5 = new QLineEdit;
    btnQuery1 = new QPushButton(QStringLiteral("查询"));
    btnQuery1->setAutoDefault(false);
    search->addWidget(new QLabel(QStringLiteral("统计日期：")));
    search->addWidget(DateTimePicker1);
    search->addWidget(new QLabel(QStringLiteral("至")));
    search->addWidget(DateTimePicker2);
    search->addWidget(new QLabel(QStringLiteral("商品名称或编号：")));
    search->addWidget(Edit5);
    search->addWidget(btnQuery1);
    search->addStretch();
    RadioGroup1 = new QuickPeriodGroup;
    RadioGroup1->bindPickers(DateTimePicker1, DateTimePicker2, [this] { btnQuery1Click(); });

    DBGridEh2 = makeGrid(this, &ADOQuery2);
    AddShopGridColumns(*DBGridEh2,
                       {{"id", "商品信息|商品编号"}, {"spmc", "商品信息|商品名称"},
                        {"sl1", "商品采购统计|采购数量"}, {"sl3", "商品采购统计|退货数量"},
                        {"sum1", "商品采购统计|合计数量"}, {"sl2", "商品销售统计|销售数量"},
                        {"sl4", "商品销售统计|退货数量"}, {"sum2", "商品销售统计|合计数量"}});
    // sl1 and sl3 are purchases and purchase returns, sl2 and sl4 sales and sales returns. The
    // query gives returns as positive figures and subtracts them: 10 bought and 3 returned show as
    // 10, 3 and a sum1 of 7.
    setFooters(DBGridEh2, {"sl1", "sl3", "sum1", "sl2", "sl4", "sum2"});
    // The goods' band stays whole: a frozen edge through it would show its title twice, the
    // second half cut.
    DBGridEh2->setFrozenColumns(2);

    auto *v = new QVBoxLayout(page);
    v->addLayout(tools);
    v->addLayout(search);
    v->addWidget(RadioGroup1);
    v->addWidget(DBGridEh2, 1);

    connect(btnView, &QToolButton::clicked, this, [this] { DBGridEh2DblClick(); });
    connect(ToolButton4, &QToolButton::clicked, this, [this] { ToolButton4Click(); });
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    connect(Edit5, &QLineEdit::returnPressed, this, [this] { btnQuery1Click(); });
    connect(btnQuery1, &QPushButton::clicked, this, [this] { btnQuery1Click(); });
    connect(DBGridEh2, &DataGrid::cellDoubleClicked, this, [this] { DBGridEh2DblClick(); });
    return page;
}

QWidget *Tfrmdqkc::buildDetailTab()
{
    auto *page = new QWidget;
    auto *tools = new QHBoxLayout;
    ToolButton6 = AddToolButton(QStringLiteral("全部"), tools);
    btnPrint = AddToolButton(QStringLiteral(" 打印 "), tools);
    ToolButton1 = AddToolButton(QStringLiteral("导出"), tools);
    QToolButton *close = AddToolButton(QStringLiteral("  关闭  "), tools);
    tools->addStretch();

    auto *search = new QHBoxLayout;
    ComboBox2 = new QComboBox;
    lb = new QLineEdit(AllCategories);
    lb->setReadOnly(true);
    // lb is read-only and serves as a drop-down: the filter lets eventFilter open the category
    // tree when the field is entered or clicked.
    lb->installEventFilter(this);
    mc = new QLineEdit;
    btncx = new QPushButton(QStringLiteral("查询"));
    btncx->setAutoDefault(false);
    search->addWidget(new QLabel(QStringLiteral("仓库：")));
    search->addWidget(ComboBox2);
    search->addWidget(new QLabel(QStringLiteral("类别：")));
    search->addWidget(lb);
    search->addWidget(new QLabel(QStringLiteral("商品名称:")));
    search->addWidget(mc);
    search->addWidget(btncx);
    search->addStretch();

    TreeView1 = new QTreeWidget(this);
    // As a popup the tree floats above the dialog and closes on a click outside it, while the
    // dialog remains its parent and deletes it.
    TreeView1->setWindowFlags(Qt::Popup);
    TreeView1->setHeaderHidden(true);
    TreeView1->resize(220, 260);
    // This root has to be the first top-level item: lbEnter loads the categories below it, and
    // TreeView1Click takes a node without a parent as all categories.
    new QTreeWidgetItem(TreeView1, {AllCategories});

    DBGridEh3 = makeGrid(this, &ADOQuery3);
    AddShopGridColumns(*DBGridEh3, {{"spid", "商品编号"}, {"spmc", "商品名称"},
                                    {"ggxh", "规格型号"}, {"ys", "颜色"}, {"sl", "库存量"},
                                    {"dw", "单位"}, {"sccs", "品牌厂商"}, {"ckmc", "所在仓库"}});
    setFooters(DBGridEh3, {"sl"});
    // Column 0 already holds the total's label, so the row count goes under the goods name.
    DBGridEh3->setFooter(1, 0, FooterCell::Count);
    CheckBox1 = new QCheckBox(QStringLiteral("显示零库存商品(&A)"));

    auto *v = new QVBoxLayout(page);
    v->addLayout(tools);
    v->addLayout(search);
    v->addWidget(DBGridEh3, 1);
    v->addWidget(CheckBox1);

    connect(ToolButton6, &QToolButton::clicked, this, [this] { ToolButton6Click(); });
    connect(ToolButton1, &QToolButton::clicked, this, [this] { ToolButton1Click(); });
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    connect(ComboBox2, &QComboBox::activated, this, [this] { ComboBox2Change(); });
    connect(mc, &QLineEdit::returnPressed, this, [this] { btncxClick(); });
    connect(btncx, &QPushButton::clicked, this, [this] { btncxClick(); });
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { btncxClick(); });
    connect(TreeView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *node) { TreeView1Click(node); });
    return page;
}

// A press is watched besides the focus because a field that already has the focus gets no new
// FocusIn when it is clicked again. When one click brings both events, the visibility test in
// lbEnter ends the second call. The event is passed on in either case.
bool Tfrmdqkc::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lb
        && (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress))
        lbEnter();
    return QDialog::eventFilter(watched, event);
}

bool Tfrmdqkc::runQuery(DataSet *set, DataGrid *grid, const QString &sql,
                        const QVariantMap &params)
{
    try {
        OpenDataSet(set, sql, params);
    } catch (const std::exception &e) {
        // Closing the set keeps the rows of an earlier search from standing under the new filters.
        // Callers use the false result to skip work on the fields of a closed set.
        set->close();
        TiqApplication::reportError(Db::ErrorText(e));
        return false;
    }
    grid->refreshFooters();
    return true;
}

// Runs after each successful opening of ADOQuery1. runQuery has already refreshed the footers, but
// before the money formats were set, so they are refreshed once more here.
void Tfrmdqkc::formatStockMoney()
{
    for (const char *f : {"newcbj", "cbzj", "sj", "kczj"})
        SetMoneyFormat(ADOQuery1, QString::fromLatin1(f));
    DBGridEh1->refreshFooters();
}

// ---- tab 1 -------------------------------------------------------------------------------------

void Tfrmdqkc::btnAllClick()
{
    const StockStatement s = CurrentStockStatement(0, QString());
    if (runQuery(ADOQuery1, DBGridEh1, s.sql, s.params))
        formatStockMoney();
    // The id and the box are reset together, since btnQueryClick reads both. Edit1 keeps its text,
    // which this listing does not use.
    CurWarehouseId = 0;
    ComboBox1->setCurrentIndex(0);
}

void Tfrmdqkc::btnQueryClick()
{
    // Any index above 0 uses the id that ComboBox1Change stored; index 0 gives no warehouse
    // condition.
    const int ck = ComboBox1->currentIndex() > 0 ? CurWarehouseId : 0;
    // Only stock rows above zero count, which also keeps the divisor of the average cost from
    // being zero. With 10 pieces at 2.00 and 30 at 4.00 an item shows newsl 40, newcbj 140/40 =
    // 3.50 and cbzj 140; at a sale price of 5.00 kczj is 200.
    const StockStatement s = CurrentStockStatement(ck, Edit1->text());
    if (runQuery(ADOQuery1, DBGridEh1, s.sql, s.params))
        formatStockMoney();
}

int Tfrmdqkc::warehouseOf(QComboBox *box)
{
    // Covers both the entry for all warehouses (0) and an empty selection (-1). A failed lookup
    // also gives 0, after the error has been reported.
    if (box->currentIndex() <= 0)
        return 0;
    CurWarehouseName = box->currentText();
    try {
        return GetWarehouseIdByName(CurWarehouseName);
    } catch (const std::exception &e) {
        TiqApplication::reportError(Db::ErrorText(e));
        return 0;
    }
}

void Tfrmdqkc::ComboBox1Change()
{
    CurWarehouseId = warehouseOf(ComboBox1);
    btnQueryClick();
}

void Tfrmdqkc::btnmodiClick()
{
    if (!ADOQuery1->active() || ADOQuery1->isEmpty())
        return;
    // A field absent from the result gives a null QVariant, which turns into an empty text below.
    auto value = [this](const char *f) {
        const Field *field = ADOQuery1->findField(QString::fromLatin1(f));
        return field ? field->value() : QVariant();
    };
    // The values are copied out of the current row because the set is opened again below, and
    // goods.id is still needed then to find the row.
    const CostEditorGoods goods{value("id").toString(), value("spmc").toString(),
                                value("ggxh").toString(), value("dw").toString()};
    CurGoodsId = goods.id;
    const Currency cost = Currency::fromVariant(value("newcbj"));
    m_costEditor(goods, cost);
    // Repeats the set's own SQL and parameters, not the present contents of the search boxes, so
    // the same listing comes back with the new cost. It runs whatever the editor answers.
    if (runQuery(ADOQuery1, DBGridEh1, ADOQuery1->sql(), ADOQuery1->params())) {
        formatStockMoney();
        // Reopening loses the cursor position, so the edited item is looked up again by its id.
        ADOQuery1->Locate(QStringLiteral("id"), goods.id);
    }
}

void Tfrmdqkc::btnExportClick()
{
    exportGrid(DBGridEh1, QStringLiteral("库存数据导出完成!"));
}

// ---- tab 2 -------------------------------------------------------------------------------------

void Tfrmdqkc::btnQuery1Click()
{
    // Only the dates are used, and the statement extends the last one to 23:59:59. From 1 May to
    // 31 May thus includes a sale made at 18:00 on the 31st.
    const StockStatement s = MovementSummaryStatement(DateTimePicker1->date(),
                                                      DateTimePicker2->date(), Edit5->text());
    runQuery(ADOQuery2, DBGridEh2, s.sql, s.params);
}

void Tfrmdqkc::DBGridEh2DblClick()
{
    // Serves both the button and the double click, so it may be called with no query run yet, with
    // no rows, or with no detail function set; it then does nothing.
    if (!ADOQuery2->active() || ADOQuery2->isEmpty() || !movementDetail())
        return;
    const MovementDetailRequest request{
        ADOQuery2->fieldByName(QStringLiteral("id"))->value().toString(),
        ADOQuery2->fieldByName(QStringLiteral("spmc"))->value().toString(),
        DateTimePicker1->date(), DateTimePicker2->date()};
    movementDetail()(request);
}

void Tfrmdqkc::ToolButton4Click()
{
    exportGrid(DBGridEh2, QStringLiteral("库存变动数据导出完成!"));
}

// ---- tab 3 -------------------------------------------------------------------------------------

void Tfrmdqkc::btncxClick()
{
    // All filters are combined with "and". An empty name, a warehouse id of 0 or a category id of
    // 0 adds no condition, while an unticked CheckBox1 adds one for stock above zero.
    const StockStatement s =
        StockDetailStatement(mc->text(), m_ckid, m_lbid, CheckBox1->isChecked());
    runQuery(ADOQuery3, DBGridEh3, s.sql, s.params);
}

void Tfrmdqkc::ComboBox2Change()
{
    m_ckid = warehouseOf(ComboBox2);
    btncxClick();
}

void Tfrmdqkc::lbEnter()
{
    if (!m_treeLoaded) {
        // Set before loading, so the categories are read at most once per window, even if loading
        // fails or this method is entered again meanwhile.
        m_treeLoaded = true;
        QTreeWidgetItem *root = TreeView1->topLevelItem(0);
        try {
            LoadCategoryTree(TreeView1, root, 0);
        } catch (const std::exception &e) {
            TiqApplication::reportError(Db::ErrorText(e));
        }
        root->setExpanded(true);
    }
    if (TreeView1->isVisible())
        return;
    // A popup is placed in screen coordinates, so the field's lower left corner is mapped to
    // global ones to put the tree right below it.
    TreeView1->move(lb->mapToGlobal(QPoint(0, lb->height())));
    TreeView1->show();
}

void Tfrmdqkc::TreeView1Click(QTreeWidgetItem *node)
{
    if (!node)
        return;
    const std::optional<TlbInfo> category = CategoryOfNode(node);
    // The root, or a node that carries no category, clears the filter. For a category, m_lbid is
    // compared for equality with the goods' own lbid.
    if (category && node->parent()) {
        CurCategory = category;
        m_lbid = category->id;
        lb->setText(category->name);
    } else {
        m_lbid = 0;
        lb->setText(AllCategories);
    }
    TreeView1->hide();
    btncxClick();
}

// Sets the visible fields and the ids behind them back together, then queries once, as
// setCurrentIndex does not trigger ComboBox2Change. CheckBox1 is left alone, so zero stock stays
// shown or hidden as before.
void Tfrmdqkc::ToolButton6Click()
{
    mc->clear();
    m_lbid = 0;
    lb->setText(AllCategories);
    ComboBox2->setCurrentIndex(0);
    m_ckid = 0;
    btncxClick();
}

void Tfrmdqkc::ToolButton1Click()
{
    exportGrid(DBGridEh3, QStringLiteral("库存明细数据导出完成!"));
}

void Tfrmdqkc::exportGrid(DataGrid *grid, const QString &notice)
{
    // The notice appears only if the export reports success. m_chooser is empty unless
    // setFileChooser was called.
    if (GridExportToExcel(*grid, OutputGate::exportOutsideApplications(), this, m_chooser)) {
        PromptText = notice;
        ShowPromptNotice();
    }
    // PromptText is global, so it is cleared on both paths to keep the notice from turning up in a
    // later prompt.
    PromptText.clear();
}

void ShowCurrentStock()
{
    Tfrmdqkc window;
    Modal::exec(window);
}
