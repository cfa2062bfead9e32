/*
 * Picks goods for a customer bill: the left grid lists goods, the right one the lines the bill
 * already holds in the database. Adding and changing both fill m_bill and go through enterLine,
 * which runs the line dialog on a copy, takes over the bill number and reloads the lines. Lines
 * are thus stored one by one, so confirming has nothing left to write, while abandoning them means
 * deleting them. The CustomerBillKind supplies titles, SQL, the delete call and the optional rate
 * column, so the window is not tied to one kind of bill.
 */
#include "shop/lssp.h"

#include "shop/xs_p.h"

#include "platform/db/Statement.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Msg.h"
#include "shop/BillWidgets.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopGrid.h"
#include "shop/xs_booking.h"
#include "shop/xssp.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {


// The search box searches at Enter and moves the goods cursor with the arrows. A key released
// in an empty box does not search again: that would put the cursor back on the first goods
// item after every add (the release of the key that closed the line dialog lands here).
class SearchBox : public QLineEdit
{
public:
    SearchBox(TfrmLssp *picker, QWidget *parent) : QLineEdit(parent), m_picker(picker) {}
    // The grid is created after the box. Until it is set here, the arrow keys act as in any line
    // edit.
    void setGoodsGrid(DataGrid *grid) { m_grid = grid; }

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        if (m_grid && MoveGridByKey(*m_grid, e))
            return;
        // Enter must not reach a default button.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            // The key is passed on because Edit1KeyUp ignores a filled box for anything but Enter.
            m_picker->Edit1KeyUp(e->key());
            return;
        }
        QLineEdit::keyPressEvent(e);
    }

private:
    TfrmLssp *m_picker;
    DataGrid *m_grid = nullptr;
};

} // namespace

TfrmLssp::TfrmLssp(const BillLineTarget &bill, QWidget *parent)
    : TfrmLssp(SalesKind(), bill, parent)
{
}

TfrmLssp::TfrmLssp(const CustomerBillKind &kind, const BillLineTarget &bill, QWidget *parent)
    : QDialog(parent), m_kind(kind), m_bill(bill)
{
    // Kept as a function object, so the dialog can be exchanged. The line is overwritten only
    // after acceptance, which lets enterLine rely on false meaning an unchanged line.
    runLineInput = [this](BillLineTarget &line) {
        Tfrmxssp d(m_kind, line);
        if (Modal::exec(d) != QDialog::Accepted)
            return false;
        line = d.bill();
        return true;
    };
    setObjectName(m_kind.pickerName);
    setWindowTitle(m_kind.pickerTitle);

    m_goods = new DataSet(Db::shared(), this);
    m_goods->setReadOnly(true);
    m_goodsSource = new DataSource(m_goods, this);
    m_lines = new DataSet(Db::shared(), this);
    m_lines->setReadOnly(true);
    m_linesSource = new DataSource(m_lines, this);

    Label2 = new QLabel(QStringLiteral("请输入商品编号或商品名称查询，选中商品双击进行添加操作"), this);
    Label1 = new QLabel(QStringLiteral("输入商品编号或名称查询(&A)："), this);
    auto *search = new SearchBox(this, this);
    Edit1 = search;
    Label1->setBuddy(Edit1);
    btnAdd = new QPushButton(QStringLiteral("加入所选商品(F2)"), this);

    DBGridEh2 = new DataGrid(this);
    search->setGoodsGrid(DBGridEh2);
    DBGridEh2->setDataSource(m_goodsSource);
    SetupShopGrid(*DBGridEh2);
    DBGridEh2->setFooterRowCount(1);
    DBGridEh2->addColumn(QStringLiteral("id"), QStringLiteral("编号")).width = 80;
    DBGridEh2->addColumn(QStringLiteral("spmc"), QStringLiteral("名称")).width = 140;
    DBGridEh2->addColumn(QStringLiteral("dw"), QStringLiteral("单位")).width = 40;
    DBGridEh2->addColumn(QStringLiteral("ggxh"), QStringLiteral("规格型号")).width = 80;
    DBGridEh2->addColumn(QStringLiteral("sj"), QStringLiteral("销售价格")).width = 90;
    DBGridEh2->addColumn(QStringLiteral("kcsl"), QStringLiteral("库存数量")).width = 70;
    DBGridEh2->columnsChanged();
    DBGridEh2->setFooter(0, 0, FooterCell::Static, QStringLiteral("总库存"));
    // Footers go by column position: id is 0 and kcsl is 5. A column added before kcsl would move
    // the sum to the wrong place.
    DBGridEh2->setFooter(5, 0, FooterCell::Sum);

    TreeView1 = new QTreeWidget(this);
    TreeView1->setHeaderHidden(true);

    PageControl1 = new QTabWidget(this);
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

    auto *left = new QGroupBox(QStringLiteral("查询商品列表"), this);
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(Label1);
    searchRow->addWidget(Edit1, 1);
    searchRow->addWidget(btnAdd);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->addWidget(Label2);
    leftLayout->addLayout(searchRow);
    leftLayout->addWidget(PageControl1, 1);

    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setDataSource(m_linesSource);
    SetupShopGrid(*DBGridEh1);
    DBGridEh1->setFooterRowCount(1);
    DBGridEh1->addColumn(QStringLiteral("spmc"), QStringLiteral("名称")).width = 110;
    DBGridEh1->addColumn(QStringLiteral("dj"), QStringLiteral("单价")).width = 80;
    DBGridEh1->addColumn(QStringLiteral("sl"), QStringLiteral("数量")).width = 45;
    if (m_kind.rateColumn)
        DBGridEh1->addColumn(QStringLiteral("dzl"), QStringLiteral("折扣率")).width = 50;
    DBGridEh1->addColumn(QStringLiteral("zje"), QStringLiteral("总金额")).width = 85;
    DBGridEh1->columnsChanged();
    // Prices, amounts and stock show whole, and both lists show all their columns.
    FitColumnToText(*DBGridEh2, QStringLiteral("sj"), WidePrice);
    FitColumnToText(*DBGridEh2, QStringLiteral("kcsl"), QStringLiteral("999999"));
    FitColumnToText(*DBGridEh1, QStringLiteral("dj"), WidePrice);
    FitColumnToText(*DBGridEh1, QStringLiteral("sl"), QStringLiteral("99999"));
    FitColumnToText(*DBGridEh1, QStringLiteral("zje"), WideAmount);
    // Measured after the columns are fitted, because the result depends on their final widths.
    DBGridEh2->setMinimumWidth(WidthForAllColumns(*DBGridEh2));
    DBGridEh1->setMinimumWidth(WidthForAllColumns(*DBGridEh1));
    DBGridEh1->setFooter(0, 0, FooterCell::Static, QStringLiteral("合计"));
    DBGridEh1->setFooter(2, 0, FooterCell::Sum);
    // Counting from spmc as 0, dj is 1 and sl is 2. zje comes next as 3, or as 4 when the rate
    // column stands before it.
    DBGridEh1->setFooter(m_kind.rateColumn ? 4 : 3, 0, FooterCell::Sum);

    btnModi = new QPushButton(QStringLiteral("修改(F3)"), this);
    btnDel = new QPushButton(QStringLiteral("删除(F4)"), this);
    btnOK = new QPushButton(QStringLiteral("确定(F5)"), this);
    btnExit = new QPushButton(QStringLiteral("取消(F6)"), this);
    auto *right = new QGroupBox(QStringLiteral("所选商品(D)"), this);
    auto *rightButtons = new QHBoxLayout;
    for (QPushButton *b : {btnModi, btnDel, btnOK, btnExit}) {
        b->setAutoDefault(false);
        rightButtons->addWidget(b);
    }
    btnAdd->setAutoDefault(false);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->addWidget(DBGridEh1, 1);
    rightLayout->addLayout(rightButtons);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(left, 3);
    layout->addWidget(right, 2);
    resize(900, 520);

    connect(btnAdd, &QPushButton::clicked, this, &TfrmLssp::addShown);
    connect(DBGridEh2, &DataGrid::cellDoubleClicked, this, [this](int, int) { DBGridEh2DblClick(); });
    DBGridEh2->setEnterKeyHook([this] {
        DBGridEh2DblClick();
        return true;
    });
    connect(DBGridEh1, &DataGrid::cellDoubleClicked, this, [this](int, int) {
        if (hasLines())
            btnModiClick();
    });
    connect(btnModi, &QPushButton::clicked, this, &TfrmLssp::btnModiClick);
    connect(btnDel, &QPushButton::clicked, this, &TfrmLssp::btnDelClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmLssp::btnOKClick);
    connect(btnExit, &QPushButton::clicked, this, &TfrmLssp::btnExitClick);
    connect(PageControl1, &QTabWidget::currentChanged, this, &TfrmLssp::pageChanged);
    connect(TreeView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item, int) { categoryClicked(item); });
    // An emptied box lists all goods again.
    connect(Edit1, &QLineEdit::textChanged, this, [this](const QString &t) {
        // Key 0 is enough here, since an empty box is searched whatever the key.
        if (t.isEmpty())
            Edit1KeyUp(0);
    });

    new QShortcut(QKeySequence(Qt::Key_F2), this, this, &TfrmLssp::addShown);
    // A shortcut works apart from its button and would still fire while that is disabled, so F3
    // and F4 check the button's state.
    new QShortcut(QKeySequence(Qt::Key_F3), this, this, [this] {
        if (btnModi->isEnabled())
            btnModiClick();
    });
    new QShortcut(QKeySequence(Qt::Key_F4), this, this, [this] {
        if (btnDel->isEnabled())
            btnDelClick();
    });
    new QShortcut(QKeySequence(Qt::Key_F5), this, this, &TfrmLssp::btnOKClick);
    new QShortcut(QKeySequence(Qt::Key_F6), this, this, &TfrmLssp::btnExitClick);
    // Esc closes at once and keeps the lines: QDialog's own reject.
    NameControls({{Label2, "Label2"}, {Label1, "Label1"}, {Edit1, "Edit1"}, {btnAdd, "btnAdd"},
                  {PageControl1, "PageControl1"}, {DBGridEh2, "DBGridEh2"},
                  {TreeView1, "TreeView1"}, {DBGridEh1, "DBGridEh1"}, {btnModi, "btnModi"},
                  {btnDel, "btnDel"}, {btnOK, "btnOK"}, {btnExit, "btnExit"}});

    // Loaded once: the goods of the warehouse and the bill's held lines.
    Edit1KeyUp(0);
    // Set once: reloadLines changes only the bill number and opens the same statement again.
    m_lines->setSql(m_kind.linesSql);
    reloadLines();
    // The user can type or scan a goods code straight away.
    Edit1->setFocus();
}

// A data set left closed by a failed reload counts as having no lines, and isEmpty is asked only
// of an open one.
bool TfrmLssp::hasLines() const
{
    return m_lines->active() && !m_lines->isEmpty();
}

// Searches the goods. A filled box is searched at Enter alone, an empty one with any key: key 0
// with "12" does nothing, key 0 with "" lists all goods. Spaces are trimmed first, so a box with
// only spaces counts as empty.
void TfrmLssp::Edit1KeyUp(int key)
{
    const QString t = Edit1->text().trimmed();
    if (!t.isEmpty() && key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    try {
        QVariantMap params;
        const QString sql = m_kind.goodsSql(m_bill, t, &params);
        // Notes the text this list is read for; addShown works with the same object.
        m_searched.readFor(t);
        OpenDataSet(m_goods, sql, params);
        SetMoneyFormat(m_goods, QStringLiteral("sj"));
    } catch (const DataSetError &e) {
        Msg::error(e.message());
        return;
    }
    // After a search with hits the goods grid takes the focus, so the next Enter adds the current
    // item through the grid's Enter hook.
    if (!t.isEmpty() && !m_goods->isEmpty())
        DBGridEh2->view()->setFocus();
}

// Hands over two actions, searching as at Enter and adding as at a double-click. Going through the
// same two methods keeps the button and F2 in step with the keyboard and the mouse.
void TfrmLssp::addShown()
{
    m_searched.addShown(*Edit1, [this] { Edit1KeyUp(Qt::Key_Return); },
                        [this] { DBGridEh2DblClick(); });
}

void TfrmLssp::reloadLines()
{
    try {
        m_lines->close();
        // Set at each reload, because the bill number can change when enterLine takes it over from
        // the line dialog.
        m_lines->setParam(QStringLiteral("dh"), m_bill.billNo);
        m_lines->open();
        SetMoneyFormat(m_lines, QStringLiteral("dj"));
        SetMoneyFormat(m_lines, QStringLiteral("zje"));
    } catch (const DataSetError &e) {
        Msg::error(e.message());
    }
    // Outside the try, so that after a failed load, with the list closed, the change and delete
    // buttons are switched off.
    linesChanged();
}

void TfrmLssp::linesChanged()
{
    btnModi->setEnabled(hasLines());
    btnDel->setEnabled(hasLines());
}

// The line dialog on a copy: a dialog left without writing changes nothing of the bill.
void TfrmLssp::enterLine()
{
    BillLineTarget line = m_bill;
    if (runLineInput(line)) {
        // The number is kept so that the next line joins the same bill. The goods, price and
        // quantity of the copy are not taken back, as each caller sets them anew before the next
        // line.
        m_bill.billNo = line.billNo;
        m_bill.firstLine = false;
    }
    // Runs after a cancelled dialog too, so the right grid shows what is stored.
    reloadLines();
}

// Offers the item under the cursor. One already on the bill with 3 pieces at 9.50 comes up with
// those figures; a new one comes up with the list's sale price, quantity 1 and rate 1.
void TfrmLssp::DBGridEh2DblClick()
{
    if (!m_goods->active() || m_goods->isEmpty())
        return;
    m_bill.spid = m_goods->fieldByName(QStringLiteral("id"))->asString();
    m_bill.goodsName = m_goods->fieldByName(QStringLiteral("spmc"))->asString();
    // A goods item already on the bill offers its held line.
    bool held = false;
    if (hasLines()) {
        // fetchedRows counts only the rows read so far. Without this, a held line further down
        // would be missed and its item offered as new.
        m_lines->fetchAll();
        const int spid = m_lines->fieldIndex(QStringLiteral("spid"));
        // Reads the rows by number and leaves the cursor where it is; the first match ends the
        // loop.
        for (int row = 0; row < m_lines->fetchedRows() && !held; ++row) {
            if (m_lines->cellValue(row, spid).toString() != m_bill.spid)
                continue;
            held = true;
            m_bill.price = Currency::fromVariant(m_lines->cellValue(row, m_lines->fieldIndex(QStringLiteral("dj"))));
            m_bill.quantity = m_lines->cellValue(row, m_lines->fieldIndex(QStringLiteral("sl"))).toDouble();
            if (m_kind.rateColumn)
                m_bill.discountRate = Currency::fromVariant(m_lines->cellValue(row, m_lines->fieldIndex(QStringLiteral("dzl"))));
        }
    }
    if (!held) {
        // All three are set, because m_bill still holds the figures of the item entered before.
        m_bill.price = Currency::fromVariant(m_goods->fieldByName(QStringLiteral("sj"))->value());
        m_bill.quantity = 1;
        m_bill.discountRate = Currency(1);
    }
    enterLine();
    // The next code typed or scanned replaces the last search instead of running on from it.
    Edit1->setFocus();
    Edit1->selectAll();
}

// Does for the current line on the right what a double-click does for goods on the left, with the
// figures taken from the line itself. The rate is read only for kinds that have the column.
void TfrmLssp::btnModiClick()
{
    if (!hasLines())
        return;
    m_bill.spid = m_lines->fieldByName(QStringLiteral("spid"))->asString();
    m_bill.goodsName = m_lines->fieldByName(QStringLiteral("spmc"))->asString();
    m_bill.price = m_lines->fieldByName(QStringLiteral("dj"))->asCurrency();
    m_bill.quantity = m_lines->fieldByName(QStringLiteral("sl"))->value().toDouble();
    if (m_kind.rateColumn)
        m_bill.discountRate = m_lines->fieldByName(QStringLiteral("dzl"))->asCurrency();
    enterLine();
}

void TfrmLssp::btnDelClick()
{
    if (!hasLines())
        return;
    const QString name = m_lines->fieldByName(QStringLiteral("spmc"))->asString().trimmed();
    if (!Msg::confirm(QStringLiteral("确定要删除所选《") + name + QStringLiteral("》商品码?")))
        return;
    try {
        // Bill number and goods number together name the line to delete.
        m_kind.deleteLine(m_bill.billNo, m_lines->fieldByName(QStringLiteral("spid"))->asString());
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
    // Also after a failed delete, so the list and the two buttons follow what the database holds.
    reloadLines();
}

void TfrmLssp::btnOKClick()
{
    // Nothing is written here: each line was stored when its dialog was accepted.
    accept();
}

// Without lines the window closes unasked. Otherwise yes keeps the lines and accepts, no deletes
// them and rejects, and cancel returns to the window.
void TfrmLssp::btnExitClick()
{
    if (!hasLines()) {
        reject();
        return;
    }
    switch (Msg::ask(QStringLiteral("所选商品未保存，是否保存?"), Msg::Yes | Msg::No | Msg::Cancel)) {
    case Msg::Yes:
        accept();
        break;
    case Msg::No:
        // The whole bill is abandoned, lines of earlier picker runs too.
        if (const QString error = DiscardDraftLines(m_bill.billNo, m_kind.draft); !error.isEmpty()) {
            Msg::error(error);
            // The window stays open when the lines could not be removed, so it does not close as
            // abandoned while they still exist.
            return;
        }
        reject();
        break;
    default:
        break;
    }
}

// One goods grid serves both pages. Adding it to the other page's layout also takes it out of the
// old one, so no separate removal is needed.
void TfrmLssp::pageChanged(int index)
{
    if (index == 1) {
        if (!m_treeBuilt) {
            // The tree is filled at the first visit to its page. The flag is set before loading,
            // so the load is tried once per window.
            m_treeBuilt = true;
            try {
                LoadCategoryTree(TreeView1, nullptr, 0);
            } catch (...) {
            }
        }
        // The cast relies on the constructor giving this page a horizontal layout and the goods
        // page a vertical one. The stretch of 2 against the tree's 1 gives the grid two thirds of
        // the width.
        static_cast<QHBoxLayout *>(m_treePage->layout())->addWidget(DBGridEh2, 2);
        // CurCategory is a global, so a category clicked earlier, even in the opening-stock
        // window, already filters the goods when this page is shown.
        if (CurCategory) {
            try {
                m_goods->setFilter(BuildCategoryFilter(CurCategory->id));
                m_goods->setFiltered(true);
            } catch (...) {
            }
        }
    } else {
        static_cast<QVBoxLayout *>(m_goodsPage->layout())->addWidget(DBGridEh2);
        // Only switches the filter off, so the goods page lists what the last search found in all
        // categories.
        m_goods->setFiltered(false);
    }
}

void TfrmLssp::categoryClicked(QTreeWidgetItem *item)
{
    const std::optional<TlbInfo> node = CategoryOfNode(item);
    if (!node)
        return;
    // Remembered beyond this click, so that pageChanged can apply the category again when the user
    // returns to the tree.
    CurCategory = node;
    try {
        m_goods->setFilter(BuildCategoryFilter(node->id));
        m_goods->setFiltered(true);
    } catch (...) {
    }
}

BillLineTarget ShowSalesPicker(const BillLineTarget &bill)
{
    TfrmLssp picker(bill);
    // The result is not looked at: the bill goes back to the caller after a cancel as well, since
    // Esc leaves stored lines behind and the caller needs their bill number.
    Modal::exec(picker);
    return picker.bill();
}
