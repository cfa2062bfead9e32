/*
 * Puts goods on a draft loss, overflow or transfer bill through two modal dialogs: a picker with
 * the goods beside the bill's lines, and a quantity dialog for one goods item. The bill travels as
 * a StockLineTarget copied by value: the picker copies its own into the quantity dialog, which
 * writes the line to the database on OK and hands back the number written to. That number and the
 * firstLine flag are the state to keep right, because they decide whether the next write claims a
 * number or adds to a claimed one. The grids only display; after a write or delete the lines are
 * read from the database again.
 */
#include "stock/bsbysp.h"

#include "platform/ui/TextContrast.h"
#include "core/Globals.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Statement.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Msg.h"
#include "shop/BillShared.h"
#include "shop/BillTexts.h"
#include "shop/BillWidgets.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopGrid.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QLabel *redLabel(const QString &text)
{
    auto *l = new QLabel(text);
    SetAccentText(l, Qt::red);
    return l;
}

// A loss or transfer may take more than the warehouse holds, but only on purpose: the question
// defaults to No. Stock read now, as another window may have moved it since the dialog opened.
bool mayExceedStock(const StockLineTarget &line, int quantity)
{
    // An overflow adds goods, so the stock held sets no limit to it.
    if (line.kind == StockBillKind::Overflow)
        return true;
    // Goods without a stock row count as 0, so even a quantity of 1 brings up the question.
    qint64 stock = 0;
    try {
        if (const std::optional<StockRow> row = ReadStockRow(line.spid, line.warehouseId))
            stock = row->quantity;
    } catch (const std::exception &e) {
        // A failed read ends like the answer No: the caller writes nothing and its dialog stays
        // open.
        Msg::error(Db::ErrorText(e));
        return false;
    }
    // Taking exactly what is there needs no question: with 5 in stock, 5 passes and 6 asks.
    if (quantity <= stock)
        return true;
    return Msg::confirmDefaultNo(line.kind == StockBillKind::Transfer
                                     ? QStringLiteral("调拨数量大于库存数量，是否继续?")
                                     : QStringLiteral("报损数量大于库存数量，是否继续?"));
}

} // namespace

// ---- the quantity dialog ---------------------------------------------------------------------

Tfrmbsbyspxz::Tfrmbsbyspxz(const StockLineTarget &line, QWidget *parent)
    : QDialog(parent), m_line(line)
{
    setObjectName(QStringLiteral("frmbsbyspxz"));
    setWindowTitle(QStringLiteral("商品信息"));
    const GoodsLineDetails d = ReadGoodsLineDetails(line.spid, line.warehouseId);
    auto *form = new QGridLayout;
    int row = 0;
    // The lambda holds row by reference, so a call takes the next grid row and leaves row at the
    // one the quantity line uses afterwards. Values span two columns because the quantity line
    // needs the third column for the unit.
    auto addRow = [&](const QString &caption, QLabel *value, const char *name) {
        value->setObjectName(QLatin1String(name));
        form->addWidget(new QLabel(caption), row, 0);
        form->addWidget(value, row, 1, 1, 2);
        ++row;
    };
    addRow(QStringLiteral("商品编号："), new QLabel(line.spid), "lblId");
    addRow(QStringLiteral("商品名称："), redLabel(line.goodsName), "lblName");
    addRow(QStringLiteral("规格型号:"), new QLabel(d.ggxh), "lblGgxh");
    addRow(QStringLiteral("颜    色:"), new QLabel(d.ys), "lblYs");
    addRow(QStringLiteral("备    注："), new QLabel(d.bz), "lblBz");
    addRow(QStringLiteral("当前库存："), redLabel(d.currentStock), "lblStock");
    auto *caption = new QLabel(StockBillModeOf(line.kind).quantityCaption);
    caption->setObjectName(QStringLiteral("Label7"));
    // Twelve significant digits keep larger quantities in plain notation; with the default six,
    // 1234567 would be offered as 1.23457e+06.
    Edit1 = new QLineEdit(QString::number(line.quantity, 'g', 12));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    caption->setBuddy(Edit1);
    form->addWidget(caption, row, 0);
    form->addWidget(Edit1, row, 1);
    form->addWidget(new QLabel(d.dw), row, 2);

    auto *btnOK = new QPushButton(QStringLiteral("确认(F5)"));
    auto *btnExit = new QPushButton(QStringLiteral("退出(F6)"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnExit->setObjectName(QStringLiteral("btnExit"));
    // With auto-default off, QDialog does not choose one of these buttons for Enter by itself; the
    // key handler below decides what Enter does.
    btnOK->setAutoDefault(false);
    btnExit->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnExit);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    KeyPreview::install(this, [this](QKeyEvent *e) {
        switch (e->key()) {
        case Qt::Key_F5:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            btnOKClick();
            return true;
        case Qt::Key_F6:
        case Qt::Key_Escape:
            reject();
            return true;
        default:
            return false;
        }
    });
    Edit1->selectAll();
    Edit1->setFocus();
}

// Checks in a fixed order: the text, then the stock, then the write, so that the stock question
// comes up only for a usable quantity. A false result leaves the dialog open and m_line unchanged.
// After a successful write m_line carries the number, but its quantity is still the one offered,
// not the one typed.
bool Tfrmbsbyspxz::btnOKClick()
{
    const std::optional<int> q = ReadQuantityText(Edit1->text());
    // Two refusals share this branch: text that gives no number gets the message about whole
    // numbers, while a number such as 0 or -3 gets the text from QuantityRefusal. *q is read only
    // when q holds a value.
    if (!q || *q <= 0) {
        Msg::show(q ? QuantityRefusal(*q) : QStringLiteral("数量必须是整数，请确认!"),
                  Msg::DefaultCaption, Msg::Icon::Information, Msg::Ok);
        Edit1->setFocus();
        return false;
    }
    if (!mayExceedStock(m_line, *q)) {
        Edit1->setFocus();
        Edit1->selectAll();
        return false;
    }
    const DraftLineWrite w =
        WriteStockBillLine(m_line.kind, m_line.billNo, m_line.firstLine, m_line.billDate,
                           m_line.spid, *q, m_line.warehouseId, m_line.operatorName);
    if (!w.ok) {
        Msg::error(w.error);
        return false;
    }
    // The number comes from the result, not from the input, because a first line may have gone to
    // the next free number. With firstLine cleared, the next write from this target joins that
    // bill instead of claiming again.
    m_line.billNo = w.billNo;
    m_line.firstLine = false;
    accept();
    return true;
}

// ---- the picker ------------------------------------------------------------------------------

Tfrmbsbysp::Tfrmbsbysp(const StockLineTarget &bill, QWidget *parent)
    : QDialog(parent), m_bill(bill)
{
    // The default way to ask for a quantity, kept in a member so that setLineInputRunner can
    // replace it. A replacement must keep the same contract: change the line and return true only
    // when it was written, since enterLine then takes over its number.
    m_runLineInput = [this](StockLineTarget &line) {
        Tfrmbsbyspxz d(line, this);
        if (Modal::exec(d) != QDialog::Accepted)
            return false;
        line = d.line();
        return true;
    };
    setObjectName(QStringLiteral("frmbsbysp"));
    setWindowTitle(StockBillModeOf(bill.kind).pickerCaption);

    // Both data sets are read-only because the grids never write: lines change only through
    // WriteStockBillLine and DeleteStockBillLine, which do the checks on the bill's number.
    m_goods = new DataSet(Db::shared(), this);
    m_goods->setReadOnly(true);
    auto *goodsSource = new DataSource(m_goods, this);
    m_lines = new DataSet(Db::shared(), this);
    m_lines->setReadOnly(true);
    auto *linesSource = new DataSource(m_lines, this);

    auto *hint = new QLabel(QStringLiteral("请输入商品编号或商品名称查询，选中商品双击进行添加操作"));
    auto *searchCaption = new QLabel(QStringLiteral("输入商品编号或名称查询(&A)："));
    Edit1 = new QLineEdit;
    searchCaption->setBuddy(Edit1);
    btnAdd = new QPushButton(QStringLiteral("加入所选商品(F2)"));

    DBGridEh2 = new DataGrid;
    DBGridEh2->setDataSource(goodsSource);
    SetupShopGrid(*DBGridEh2);
    DBGridEh2->setFooterRowCount(1);
    AddShopGridColumns(*DBGridEh2, {{"id", "商品编号"}, {"spmc", "商品名称"}, {"dw", "单位"},
                                    {"ggxh", "规格型号"}, {"kcsl", "库存数量"}});
    DBGridEh2->setFooter(0, 0, FooterCell::Static, QStringLiteral("总库存"));
    // Footer cells are addressed by column position counted from 0, so 4 is kcsl. A column
    // inserted before it means changing this index too.
    DBGridEh2->setFooter(4, 0, FooterCell::Sum);
    TreeView1 = new QTreeWidget;
    TreeView1->setHeaderHidden(true);

    PageControl1 = new QTabWidget;
    m_goodsPage = new QWidget;
    m_treePage = new QWidget;
    auto *goodsLayout = new QVBoxLayout(m_goodsPage);
    goodsLayout->setContentsMargins(0, 0, 0, 0);
    goodsLayout->addWidget(DBGridEh2);
    auto *treeLayout = new QHBoxLayout(m_treePage);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->addWidget(TreeView1, 1);
    PageControl1->addTab(m_goodsPage, QStringLiteral("商品列表(&B)"));
    PageControl1->addTab(m_treePage, QStringLiteral("分类列表(&C)"));

    auto *left = new QGroupBox(QStringLiteral("查询商品列表"));
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(searchCaption);
    searchRow->addWidget(Edit1, 1);
    searchRow->addWidget(btnAdd);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->addWidget(hint);
    leftLayout->addLayout(searchRow);
    leftLayout->addWidget(PageControl1, 1);

    DBGridEh1 = new DataGrid;
    DBGridEh1->setDataSource(linesSource);
    SetupShopGrid(*DBGridEh1);
    DBGridEh1->setFooterRowCount(1);
    AddShopGridColumns(*DBGridEh1, {{"spmc", "商品名称"}, {"dw", "单位"}, {"sl", "数量"},
                                    {"bz", "备注"}});
    DBGridEh1->setFooter(0, 0, FooterCell::Static, QStringLiteral("合计"));
    // Column 2 is sl; the index has to follow the column order given above.
    DBGridEh1->setFooter(2, 0, FooterCell::Sum);

    btnModi = new QPushButton(QStringLiteral("修改(F3)"));
    btnDel = new QPushButton(QStringLiteral("删除(F4)"));
    btnOK = new QPushButton(QStringLiteral("确定(F5)"));
    btnExit = new QPushButton(QStringLiteral("取消(F6)"));
    auto *right = new QGroupBox(QStringLiteral("所选商品(D)"));
    auto *rightButtons = new QHBoxLayout;
    for (QPushButton *b : {btnAdd, btnModi, btnDel, btnOK, btnExit})
        b->setAutoDefault(false);
    for (QPushButton *b : {btnModi, btnDel, btnOK, btnExit})
        rightButtons->addWidget(b);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->addWidget(DBGridEh1, 1);
    rightLayout->addLayout(rightButtons);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(left, 3);
    layout->addWidget(right, 2);
    resize(920, 520);

    // The button goes through addShown, which takes the search box into account, while a double
    // click or Enter in the list adds the row under the cursor directly.
    connect(btnAdd, &QPushButton::clicked, this, &Tfrmbsbysp::addShown);
    connect(DBGridEh2, &DataGrid::cellDoubleClicked, this, [this](int, int) { btnAddClick(); });
    DBGridEh2->setEnterKeyHook([this] {
        btnAddClick();
        return true;
    });
    connect(btnModi, &QPushButton::clicked, this, &Tfrmbsbysp::btnModiClick);
    connect(btnDel, &QPushButton::clicked, this, &Tfrmbsbysp::btnDelClick);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnExit, &QPushButton::clicked, this, &Tfrmbsbysp::btnExitClick);
    // Connected after both tabs were added, so that adding the first tab does not already run
    // pageChanged.
    connect(PageControl1, &QTabWidget::currentChanged, this, &Tfrmbsbysp::pageChanged);
    connect(TreeView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item, int) { categoryClicked(item); });
    // Typing does not search; only emptying the box reloads at once. The key 0 stands for no key,
    // which Edit1KeyUp lets through because the text is empty.
    connect(Edit1, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (t.isEmpty())
            Edit1KeyUp(0);
    });
    KeyPreview::install(this, [this](QKeyEvent *e) {
        switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter is taken here only while the search box has the focus. Elsewhere it is passed
            // on, so that the goods grid's own Enter hook can add the goods.
            if (Edit1->hasFocus()) {
                Edit1KeyUp(e->key());
                return true;
            }
            return false;
        case Qt::Key_Escape:
            // Escape closes without the question that F6 asks when there are lines; lines entered
            // by then are already in the database.
            reject();
            return true;
        case Qt::Key_F2:
            addShown();
            return true;
        case Qt::Key_F3:
            // click() does nothing on a disabled button, so F3 and F4 follow the enabled state
            // that reloadLines sets.
            btnModi->click();
            return true;
        case Qt::Key_F4:
            btnDel->click();
            return true;
        case Qt::Key_F5:
            btnOK->click();
            return true;
        case Qt::Key_F6:
            btnExit->click();
            return true;
        default:
            return false;
        }
    });
    NameControls({{Edit1, "Edit1"}, {btnAdd, "btnAdd"}, {PageControl1, "PageControl1"},
                  {DBGridEh2, "DBGridEh2"}, {TreeView1, "TreeView1"}, {DBGridEh1, "DBGridEh1"},
                  {btnModi, "btnModi"}, {btnDel, "btnDel"}, {btnOK, "btnOK"},
                  {btnExit, "btnExit"}});

    // The opening list is the kind's own one (allGoods false); a search or an emptied box later
    // reads from all goods.
    loadGoods(QString(), false);
    // The table and column names are put into the text because SQL parameters cannot stand for
    // identifiers; the bill number stays the parameter :dh, which reloadLines sets anew each time.
    // The join shows only lines whose goods exist in spxx.
    m_lines->setSql(QStringLiteral("select l.spid, l.sl, s.spmc, s.dw, s.bz from %1 l, spxx s"
                                   " where l.%2=:dh and l.spid=s.id order by l.spid")
                        .arg(StockBillModeOf(bill.kind).lineTable,
                             StockBillModeOf(bill.kind).billColumn));
    reloadLines();
    Edit1->setFocus();
}

// Answers from the rows last loaded, without a query, so it is only as fresh as the last
// reloadLines. A closed data set counts as having no lines.
bool Tfrmbsbysp::hasLines() const
{
    return m_lines->active() && !m_lines->isEmpty();
}

// Reads the goods list anew and then applies the category again, so that a search made on the tree
// tab stays within the chosen category. A failed query is reported and does not leave the picker.
void Tfrmbsbysp::loadGoods(const QString &search, bool allGoods)
{
    m_searched.readFor(search);
    try {
        QVariantMap params;
        OpenDataSet(m_goods, StockPickerGoodsSql(m_bill.kind, search, allGoods, m_bill.warehouseId,
                                                 &params),
                    params);
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
    applyCategory();
}

// Narrows the list only while the tree tab (index 1) is open and a category is chosen. CurCategory
// is not a member of the picker but shared state, so a category may already be set before anything
// is clicked in this tree.
void Tfrmbsbysp::applyCategory()
{
    if (PageControl1->currentIndex() != 1 || !CurCategory)
        return;
    try {
        m_goods->setFilter(BuildCategoryFilter(CurCategory->id));
        m_goods->setFiltered(true);
    } catch (...) {
    }
}

void Tfrmbsbysp::Edit1KeyUp(int key)
{
    // Trimmed first, so a box with only spaces counts as empty and Enter loads the whole list.
    // With "ab" in the box, Enter searches and other keys return without a query.
    const QString t = Edit1->text().trimmed();
    if (!t.isEmpty() && key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    loadGoods(t, true);
    // The list's view takes the focus, where the next Enter adds the goods under the cursor.
    if (!t.isEmpty() && m_goods->active() && !m_goods->isEmpty())
        DBGridEh2->view()->setFocus();
}

// Hands over both steps, the search and the adding, so that what is added matches the text now in
// the box and not an older list.
void Tfrmbsbysp::addShown()
{
    m_searched.addShown(*Edit1, [this] { Edit1KeyUp(Qt::Key_Return); },
                        [this] { btnAddClick(); });
}

// Closes, sets the number and opens again, so it has to run after each change of m_bill's number
// or of its lines. The two buttons are set even after a failed read, when the closed data set
// disables them.
void Tfrmbsbysp::reloadLines()
{
    try {
        m_lines->close();
        // Until the bill's first line claimed the number, lines under it are another window's.
        m_lines->setParam(QStringLiteral("dh"), m_bill.firstLine ? QString() : m_bill.billNo);
        m_lines->open();
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
    btnModi->setEnabled(hasLines());
    btnDel->setEnabled(hasLines());
}

// The common path of adding and modifying. It works on a copy, so the goods and quantity offered
// never end up in m_bill; only the number comes back, and only when the line was written. The
// lists are read again even after a cancel.
void Tfrmbsbysp::enterLine(const QString &spid, const QString &name, double quantity)
{
    StockLineTarget line = m_bill;
    line.spid = spid;
    line.goodsName = name;
    line.quantity = quantity;
    if (m_runLineInput(line)) {
        m_bill.billNo = line.billNo;
        m_bill.firstLine = false;
    }
    // Back from the dialog the list answers the search box as it stands, so that the next
    // goods of the same search can be added at once.
    const QString search = Edit1->text().trimmed();
    // With a search text the list covers all goods, as the search itself did; with an empty box it
    // goes back to the kind's own list, as at opening.
    loadGoods(search, !search.isEmpty());
    // The list was just read anew, so the cursor is put back on the goods handled.
    if (m_goods->active())
        m_goods->Locate(QStringLiteral("id"), spid);
    reloadLines();
}

void Tfrmbsbysp::btnAddClick()
{
    if (!m_goods->active() || m_goods->isEmpty())
        return;
    const QString spid = m_goods->fieldByName(QStringLiteral("id"))->asString();
    const QString name = m_goods->fieldByName(QStringLiteral("spmc"))->asString();
    // A write replaces the line's quantity and does not add to it, so the quantity already on the
    // bill is offered: with 3 on the bill, typing 5 leaves 5, not 8. Before the first line there
    // is nothing of this bill to look up, and without a line, or when the lookup fails, 1 is
    // offered.
    std::optional<int> held;
    try {
        if (!m_bill.firstLine)
            held = StockBillLineQuantity(m_bill.kind, m_bill.billNo, spid);
    } catch (...) {
    }
    enterLine(spid, name, held.value_or(1));
}

void Tfrmbsbysp::btnModiClick()
{
    if (!hasLines())
        return;
    // Offers the quantity as the lines grid last loaded it, and works for goods that the current
    // search does not show.
    enterLine(m_lines->fieldByName(QStringLiteral("spid"))->asString(),
              m_lines->fieldByName(QStringLiteral("spmc"))->asString(),
              m_lines->fieldByName(QStringLiteral("sl"))->value().toDouble());
}

void Tfrmbsbysp::btnDelClick()
{
    if (!hasLines())
        return;
    const QString error = DeleteStockBillLine(
        m_bill.kind, m_bill.billNo, m_lines->fieldByName(QStringLiteral("spid"))->asString());
    if (!error.isEmpty())
        Msg::error(error);
    // Runs after a refusal as well, so that the grid shows what the bill really holds.
    reloadLines();
    // With no line left the number is free again: the next line claims one anew.
    if (!hasLines())
        m_bill.firstLine = true;
}

// Yes and No both close the picker, and only Cancel keeps it open. Without lines there is nothing
// to ask about.
void Tfrmbsbysp::btnExitClick()
{
    if (!hasLines()) {
        reject();
        return;
    }
    // The lines stay on the bill whatever the answer: the bill window keeps or drops them.
    if (Msg::ask(QStringLiteral("所选商品未保存，是否保存?"), Msg::Yes | Msg::No | Msg::Cancel)
        != Msg::Cancel)
        reject();
}

// One goods grid serves both tabs: adding it to a page's layout moves it there from the other
// page. The casts rely on the layout types the constructor gave the two pages.
void Tfrmbsbysp::pageChanged(int index)
{
    if (index == 1) {
        if (!m_treeBuilt) {
            // Set before loading, so the tree is loaded once per picker, on the first visit to its
            // tab.
            m_treeBuilt = true;
            try {
                LoadCategoryTree(TreeView1, nullptr, 0);
            } catch (...) {
            }
        }
        static_cast<QHBoxLayout *>(m_treePage->layout())->addWidget(DBGridEh2, 2);
        applyCategory();
    } else {
        static_cast<QVBoxLayout *>(m_goodsPage->layout())->addWidget(DBGridEh2);
        // Only switches the filter off; CurCategory stays, so going back to the tree tab narrows
        // the list again.
        m_goods->setFiltered(false);
    }
}

void Tfrmbsbysp::categoryClicked(QTreeWidgetItem *item)
{
    const std::optional<TlbInfo> node = CategoryOfNode(item);
    // A node that stands for no category leaves the current choice and the list as they are.
    if (!node)
        return;
    CurCategory = node;
    applyCategory();
}

// The dialog's result is ignored on purpose of the data: lines are written while the picker is
// open, so even after a cancel the caller needs the number they went to and whether it is claimed.
void ShowStockGoodsPicker(StockLineTarget &bill)
{
    Tfrmbsbysp picker(bill);
    Modal::exec(picker);
    bill = picker.bill();
}

// Unlike the picker, this changes the caller's line only when the dialog was accepted, so after
// false the number and firstLine are as before.
bool ShowStockLineInput(StockLineTarget &line)
{
    Tfrmbsbyspxz d(line);
    if (Modal::exec(d) != QDialog::Accepted)
        return false;
    line = d.line();
    return true;
}
