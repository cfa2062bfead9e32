/*
 * Lets the user fill a supplier bill line by line and settle a payment difference. A goods chosen
 * in the picker goes to the line dialog, which writes the line to the database on confirmation;
 * the picker then reads its list of lines again. Captions, statements and the write come from a
 * SupplierBillKind, so one pair of dialogs serves purchases and purchase returns. The bill travels
 * in a BillLineTarget of which each dialog holds its own copy. The show routines at the end copy
 * it back: from the picker in every case, from the line dialog only when it was accepted.
 */
#include "shop/cgjh.h"

#include "platform/db/Statement.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/MoneyEdit.h"
#include "platform/ui/Msg.h"
#include "shop/BillShared.h"
#include "shop/BillTexts.h"
#include "shop/BillWidgets.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopGrid.h"
#include "shop/cgjh_booking.h"
#include "shop/cgjh_p.h"
#include "shop/sp.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Cgjh;

// =============================================================================================
// TFzjsp: the goods picker

TFzjsp::TFzjsp(const BillLineTarget &bill, QWidget *parent) : TFzjsp(PurchaseKind(), bill, parent)
{
}

// Builds the window, connects it and ends in FormActivate, so both lists are read before the
// dialog is first shown.
TFzjsp::TFzjsp(const SupplierBillKind &kind, const BillLineTarget &bill, QWidget *parent)
    : QDialog(parent), m_kind(kind), m_bill(bill)
{
    // The nested windows are called through these two members; enterLine and btnNewGoodsClick name
    // no dialog themselves.
    runLineInput = [this](BillLineTarget &line) { return ShowSupplierLineInput(m_kind, line); };
    runGoodsEditor = [](const QString &spid) { ShowGoodsEditor(spid); };
    setWindowTitle(m_kind.pickerTitle);
    setObjectName(m_kind.pickerName);
    resize(860, 540);

    auto *left = new QGroupBox(QStringLiteral("查询商品列表"), this);
    Edit1 = new QLineEdit(left);
    Edit1->setToolTip(QStringLiteral("可输入商品编号或商品名称查询，选中商品双击进行添加操作"));
    auto *searchLabel = new QLabel(m_kind.searchCaption, left);
    searchLabel->setBuddy(Edit1);
    btnAddGoods = button(QStringLiteral("加入所选商品(F2)"), left);
    auto *search = new QHBoxLayout;
    search->addWidget(searchLabel);
    search->addWidget(Edit1, 1);
    search->addWidget(btnAddGoods);

    PageControl1 = new QTabWidget(left);
    TabGoods = new QWidget(PageControl1);
    TabCategory = new QWidget(PageControl1);
    PageControl1->addTab(TabGoods, QStringLiteral("商品列表(&B)"));
    PageControl1->addTab(TabCategory, QStringLiteral("分类列表(&C)"));

    m_goods = new DataSet(Db::shared(), this);
    m_goods->setReadOnly(true);
    // Set as a hook because each search reopens the data set with new SQL, and the format has to
    // be applied again after each open.
    m_goods->AfterOpen = [](DataSet &ds) { SetMoneyFormat(&ds, QStringLiteral("jj")); };
    goodsSource = new DataSource(m_goods, this);
    DBGridEh2 = new DataGrid(TabGoods);
    DBGridEh2->setDataSource(goodsSource);
    SetupShopGrid(*DBGridEh2);
    struct Col {
        const char *field, *title;
        int width;
    };
    // The footer calls below address these columns by position: 0 is id and 5 is kc. A column put
    // in between shifts the stock total to the wrong field unless those numbers change too.
    const Col goodsCols[] = {{"id", "商品编号", 80}, {"spmc", "商品名称", 150}, {"dw", "单位", 40},
                             {"ggxh", "规格型号", 80}, {"jj", "进货价格", 90}, {"kc", "库存数量", 70}};
    for (const Col &c : goodsCols)
        DBGridEh2->addColumn(QString::fromUtf8(c.field), QString::fromUtf8(c.title)).width = c.width;
    DBGridEh2->columnsChanged();
    DBGridEh2->setFooter(0, 0, FooterCell::Static, QStringLiteral("总库存"));
    DBGridEh2->setFooter(5, 0, FooterCell::Sum);
    btnNewGoods = button(QStringLiteral("添加新商品(F7)"), TabGoods);
    // F7 in keyPreview tests the same flag, because hiding the button does not stop the key.
    btnNewGoods->setVisible(m_kind.newGoods);

    // The grid sits in a holder with a layout of its own, so PageControl1Change can move it to the
    // category page and back without touching the button row.
    m_goodsHome = new QWidget(TabGoods);
    auto *gh = new QVBoxLayout(m_goodsHome);
    gh->setContentsMargins(0, 0, 0, 0);
    gh->addWidget(DBGridEh2);
    auto *gl = new QVBoxLayout(TabGoods);
    gl->addWidget(m_goodsHome, 1);
    auto *nb = new QHBoxLayout;
    nb->addStretch();
    nb->addWidget(btnNewGoods);
    gl->addLayout(nb);

    TreeView1 = new QTreeWidget(TabCategory);
    TreeView1->setHeaderHidden(true);
    m_categoryHome = new QWidget(TabCategory);
    auto *ch = new QVBoxLayout(m_categoryHome);
    ch->setContentsMargins(0, 0, 0, 0);
    auto *cl = new QHBoxLayout(TabCategory);
    cl->addWidget(TreeView1, 1);
    cl->addWidget(m_categoryHome, 2);

    auto *lv = new QVBoxLayout(left);
    lv->addLayout(search);
    lv->addWidget(PageControl1, 1);

    auto *right = new QGroupBox(QStringLiteral("所选待增加商品(D)"), this);
    m_lines = new DataSet(Db::shared(), this);
    m_lines->setReadOnly(true);
    m_lines->AfterOpen = [](DataSet &ds) {
        SetMoneyFormat(&ds, QStringLiteral("dj"));
        SetMoneyFormat(&ds, QStringLiteral("zje"));
    };
    linesSource = new DataSource(m_lines, this);
    DBGridEh1 = new DataGrid(right);
    DBGridEh1->setDataSource(linesSource);
    SetupShopGrid(*DBGridEh1);
    // Positions count here as well: the sums below stand under 2 (sl) and 3 (zje), while the unit
    // price has none because adding prices up means nothing.
    const Col lineCols[] = {{"spmc", "商品名称", 110}, {"dj", "单价", 65}, {"sl", "数量", 45},
                            {"zje", "总金额", 75}};
    for (const Col &c : lineCols)
        DBGridEh1->addColumn(QString::fromUtf8(c.field), QString::fromUtf8(c.title)).width = c.width;
    DBGridEh1->columnsChanged();
    // Prices, amounts and stock show whole, and both lists show all their columns.
    FitColumnToText(*DBGridEh2, QStringLiteral("jj"), WidePrice);
    FitColumnToText(*DBGridEh2, QStringLiteral("kc"), QStringLiteral("999999"));
    FitColumnToText(*DBGridEh1, QStringLiteral("dj"), WidePrice);
    FitColumnToText(*DBGridEh1, QStringLiteral("sl"), QStringLiteral("99999"));
    FitColumnToText(*DBGridEh1, QStringLiteral("zje"), WideAmount);
    // Taken after the columns were fitted, so that the minimum width counts their final widths.
    DBGridEh2->setMinimumWidth(WidthForAllColumns(*DBGridEh2));
    DBGridEh1->setMinimumWidth(WidthForAllColumns(*DBGridEh1));
    DBGridEh1->setFooter(0, 0, FooterCell::Static, QStringLiteral("合计"));
    DBGridEh1->setFooter(2, 0, FooterCell::Sum);
    DBGridEh1->setFooter(3, 0, FooterCell::Sum);
    btnModi = button(QStringLiteral("修改(F3)"), right);
    btnDel = button(QStringLiteral("删除(F4)"), right);
    btnOk = button(QStringLiteral("确定(F5)"), right);
    btnExit = button(QStringLiteral("取消(F6)"), right);
    auto *rv = new QVBoxLayout(right);
    rv->addWidget(DBGridEh1, 1);
    auto *rb = new QGridLayout;
    rb->addWidget(btnModi, 0, 0);
    rb->addWidget(btnDel, 0, 1);
    rb->addWidget(btnOk, 1, 0);
    rb->addWidget(btnExit, 1, 1);
    rv->addLayout(rb);

    auto *h = new QHBoxLayout(this);
    h->addWidget(left, 3);
    h->addWidget(right, 2);

    connect(btnAddGoods, &QPushButton::clicked, this, &TFzjsp::addShown);
    connect(DBGridEh2, &DataGrid::cellDoubleClicked, this, [this] { DBGridEh2DblClick(); });
    // Enter reaches the grid because keyPreview lets it through unless the search box has the
    // focus. Returning true marks the key as used.
    DBGridEh2->setEnterKeyHook([this] {
        DBGridEh2DblClick();
        return true;
    });
    connect(DBGridEh1, &DataGrid::cellDoubleClicked, this, [this] { btnModiClick(); });
    connect(btnModi, &QPushButton::clicked, this, &TFzjsp::btnModiClick);
    connect(btnDel, &QPushButton::clicked, this, &TFzjsp::btnDelClick);
    connect(btnOk, &QPushButton::clicked, this, &TFzjsp::btnOkClick);
    connect(btnExit, &QPushButton::clicked, this, &TFzjsp::btnExitClick);
    connect(btnNewGoods, &QPushButton::clicked, this, &TFzjsp::btnNewGoodsClick);
    // Connected after both tabs were added: adding the first one already changes the current page,
    // and the slot needs the grid and both holders to exist.
    connect(PageControl1, &QTabWidget::currentChanged, this, &TFzjsp::PageControl1Change);
    connect(TreeView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *node) { TreeView1Click(node); });
    // Typing does not search; that waits for Enter. Emptying the box does, and lists all goods
    // again.
    connect(Edit1, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (t.isEmpty())
            Edit1KeyUp(0);
    });

    NameControls({{Edit1, "Edit1"}, {btnAddGoods, "btnAddGoods"}, {PageControl1, "PageControl1"},
                  {TabGoods, "TabGoods"}, {TabCategory, "TabCategory"}, {DBGridEh2, "DBGridEh2"},
                  {btnNewGoods, "btnNewGoods"}, {TreeView1, "TreeView1"}, {DBGridEh1, "DBGridEh1"},
                  {btnModi, "btnModi"}, {btnDel, "btnDel"}, {btnOk, "btnOk"}, {btnExit, "btnExit"}});
    KeyPreview::install(this, [this](QKeyEvent *e) { return keyPreview(e); });
    FormActivate();
}

// Returns true for a key that is used up here. Combinations with Ctrl or Alt go on to the
// controls, so the Alt letters of tabs and labels keep working. Shift is not tested, so Shift+F5
// acts like F5.
bool TFzjsp::keyPreview(QKeyEvent *e)
{
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    // After an add the search box has the focus; the arrows still choose the next goods item.
    if (focusWidget() == Edit1 && MoveGridByKey(*DBGridEh2, e))
        return true;
    switch (e->key()) {
    case Qt::Key_Escape:
        // Leaves at once; the lines stay.
        QDialog::reject();
        return true;
    case Qt::Key_F2:
        addShown();
        return true;
    // The enabled state set by updateLineButtons guards the key as it guards the button; without
    // lines the key is swallowed and does nothing.
    case Qt::Key_F3:
        if (btnModi->isEnabled())
            btnModiClick();
        return true;
    case Qt::Key_F4:
        if (btnDel->isEnabled())
            btnDelClick();
        return true;
    case Qt::Key_F5:
        btnOkClick();
        return true;
    case Qt::Key_F6:
        btnExitClick();
        return true;
    case Qt::Key_F7:
        if (m_kind.newGoods)
            btnNewGoodsClick();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The key is used up even when the search finds nothing, so it cannot go on to a default
        // button.
        if (focusWidget() == Edit1) {
            Edit1KeyUp(e->key());
            return true;
        }
        return false;
    default:
        return false;
    }
}

void TFzjsp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Edit1->setFocus();
}

// With an empty box the list opens with the kind's first statement, which may be narrower than its
// search: a return first offers goods in use, while its search also finds those out of use.
void TFzjsp::FormActivate()
{
    const QString text = Edit1->text().trimmed();
    if (text.isEmpty())
        search(text, m_kind.firstGoodsSql());
    else
        search(text);
    reloadLines();
}

// Reads the goods list anew. A non-empty sql replaces the kind's statement for the text. The old
// list is closed first, so after an error, which is shown and not passed on, the callers find a
// closed data set and must test active() before using a row.
void TFzjsp::search(const QString &text, const QString &sql)
{
    try {
        m_goods->close();
        // Placeholders differ from statement to statement: p1 to p3 exist only in a search with
        // text. Leftovers of the previous search have to go before the new ones are bound.
        m_goods->clearParams();
        const QVariantMap params = m_kind.goodsParams();
        for (auto it = params.begin(); it != params.end(); ++it)
            m_goods->setParam(it.key(), it.value());
        if (!text.isEmpty())
            for (const char *p : {"p1", "p2", "p3"})
                m_goods->setParam(QString::fromLatin1(p), ContainsPattern(text));
        m_goods->setSql(sql.isEmpty() ? m_kind.goodsSql(text) : sql);
        m_searched.readFor(text);
        m_goods->open();
        // The new rows come without regard to the chosen category, so its filter is put on again.
        applyCategory();
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
}

// Searches when Enter was pressed or the box is blank; another key with text in the box is
// ignored. The textChanged handler passes 0, which gets through because the box is empty then. The
// focus moves to the grid only after a search with text that found something, so a second Enter
// there adds the selected goods.
void TFzjsp::Edit1KeyUp(int key)
{
    const QString t = Edit1->text().trimmed();
    if (!t.isEmpty() && key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    search(t);
    if (!t.isEmpty() && m_goods->active() && !m_goods->isEmpty())
        DBGridEh2->view()->setFocus();
}

// Hands over two actions, a search as if by Enter and the adding of the selected row; m_searched
// picks between them from the box.
void TFzjsp::addShown()
{
    m_searched.addShown(*Edit1, [this] { Edit1KeyUp(Qt::Key_Return); },
                        [this] { DBGridEh2DblClick(); });
}

// The filter holds only on the category page and only once a category was chosen. Changing to the
// goods page takes it off but keeps CurCategory, so coming back restores the same selection
// without a click.
void TFzjsp::applyCategory()
{
    if (!m_goods->active())
        return;
    const bool onCategories = PageControl1->currentWidget() == TabCategory;
    try {
        if (onCategories && CurCategory) {
            m_goods->setFilter(BuildCategoryFilter(CurCategory->id));
            m_goods->setFiltered(true);
        } else if (m_goods->Filtered()) {
            m_goods->setFiltered(false);
            m_goods->setFilter(QString());
        }
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
    // Done last, so the stock total is worked out after the filter has changed.
    DBGridEh2->refreshFooters();
}

void TFzjsp::PageControl1Change()
{
    const bool onCategories = PageControl1->currentWidget() == TabCategory;
    // The tree is read on the first visit to the page. If that fails, m_treeLoaded stays false and
    // the next visit tries again.
    if (onCategories && !m_treeLoaded) {
        try {
            LoadCategoryTree(TreeView1, nullptr, 0);
            m_treeLoaded = true;
        } catch (const std::exception &e) {
            Msg::error(Db::ErrorText(e));
        }
    }
    // One goods grid serves both pages.
    QWidget *home = onCategories ? m_categoryHome : m_goodsHome;
    if (DBGridEh2->parentWidget() != home) {
        // Changing the parent hides a widget in Qt, which is why show() has to follow.
        DBGridEh2->setParent(home);
        home->layout()->addWidget(DBGridEh2);
        DBGridEh2->show();
    }
    applyCategory();
}

// A node that carries no category leaves the previous choice and its filter as they are.
void TFzjsp::TreeView1Click(QTreeWidgetItem *node)
{
    const std::optional<TlbInfo> info = CategoryOfNode(node);
    if (!info)
        return;
    CurCategory = info;
    applyCategory();
}

// Reads the lines stored under m_bill.billNo, so a number given by a write must be in m_bill
// before this runs. The buttons are updated outside the try: after a failed read the set is closed
// and they go off.
void TFzjsp::reloadLines()
{
    try {
        m_lines->close();
        m_lines->setSql(m_kind.pickerLinesSql);
        m_lines->setParam(QStringLiteral("dh"), m_bill.billNo);
        m_lines->open();
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
    updateLineButtons();
}

void TFzjsp::updateLineButtons()
{
    const bool any = m_lines->active() && !m_lines->isEmpty();
    btnModi->setEnabled(any);
    btnDel->setEnabled(any);
    DBGridEh1->refreshFooters();
}

// Offers the selected goods to the line dialog. If the bill already has the item, its stored price
// and quantity are offered: with 3 at 12.50 on the bill, the dialog opens with 3 and 12.50.
// Otherwise it starts with the goods' purchase price jj and a quantity of 1.
void TFzjsp::DBGridEh2DblClick()
{
    if (!m_goods->active() || m_goods->isEmpty())
        return;
    // A reference, not a copy: what is set here goes into m_bill, from which enterLine takes its
    // working copy.
    BillLineTarget &line = m_bill;
    line.spid = m_goods->fieldByName(QStringLiteral("id"))->asString();
    line.goodsName = m_goods->fieldByName(QStringLiteral("spmc"))->asString();
    if (m_lines->active() && m_lines->Locate(QStringLiteral("spid"), line.spid)) {
        line.price = m_lines->fieldByName(QStringLiteral("dj"))->asCurrency();
        line.quantity = double(m_lines->fieldByName(QStringLiteral("sl"))->asInteger());
    } else {
        line.price = m_goods->fieldByName(QStringLiteral("jj"))->asCurrency();
        line.quantity = 1;
    }
    enterLine();
    // The next search starts from an empty box; the goods found stay listed for the arrows.
    {
        // Unblocked, clear() would emit textChanged, and the handler would replace the goods found
        // with the full list.
        const QSignalBlocker quiet(Edit1);
        Edit1->clear();
    }
    Edit1->setFocus();
}

// offerLine puts the selected line into m_bill; from there a change takes the same path as an
// added item.
void TFzjsp::btnModiClick()
{
    if (!offerLine(*m_lines, m_bill))
        return;
    enterLine();
}

// The line dialog on a copy: a dialog left without writing changes nothing of the bill.
void TFzjsp::enterLine()
{
    BillLineTarget line = m_bill;
    // The write returns the number the bill has, and it is taken over before reloadLines reads by
    // it. With firstLine false, the next line is written as a further one of the same bill. The
    // other fields of the copy are dropped.
    if (runLineInput(line)) {
        m_bill.billNo = line.billNo;
        m_bill.firstLine = false;
    }
    reloadLines();
}

void TFzjsp::btnDelClick()
{
    if (deleteLineAsked(m_kind, *m_lines, m_bill.billNo))
        reloadLines();
}

// Nothing is left to write here, since each line was stored when its line dialog was confirmed.
void TFzjsp::btnOkClick()
{
    accept();
}

// Without lines it closes at once. Otherwise Yes closes and keeps the lines, No deletes them from
// the draft and closes, and Cancel stays in the dialog. After a successful deletion firstLine is
// true again, so the next write counts as the bill's first line.
void TFzjsp::btnExitClick()
{
    if (!m_lines->active() || m_lines->isEmpty()) {
        QDialog::reject();
        return;
    }
    switch (Msg::ask(QStringLiteral("所选商品未保存，是否保存?"), Msg::Yes | Msg::No | Msg::Cancel)) {
    case Msg::Yes:
        // Rejecting loses nothing: the lines are stored already, and ShowSupplierPicker takes the
        // bill back without looking at the result.
        QDialog::reject();
        return;
    case Msg::No:
        // Every line of the bill, also those of earlier picker runs.
        if (const QString error = DiscardDraftLines(m_bill.billNo, m_kind.draft); !error.isEmpty())
            Msg::error(error);
        else
            m_bill.firstLine = true;
        reloadLines();
        QDialog::reject();
        return;
    default:
        return;
    }
}

// Clearing a filled box runs the search through textChanged. An empty box would emit nothing, so
// that case searches directly.
void TFzjsp::btnNewGoodsClick()
{
    runGoodsEditor(QString());
    // All goods again, the new ones among them.
    if (Edit1->text().isEmpty())
        search(QString());
    else
        Edit1->clear();
}

// =============================================================================================
// TFjthsp: the line dialog

TFjthsp::TFjthsp(const BillLineTarget &line, QWidget *parent)
    : TFjthsp(PurchaseKind(), line, parent)
{
}

TFjthsp::TFjthsp(const SupplierBillKind &kind, const BillLineTarget &line, QWidget *parent)
    : QDialog(parent), m_kind(kind), m_line(line)
{
    setWindowTitle(m_kind.lineTitle);
    setObjectName(m_kind.lineName);
    resize(520, 340);

    auto *entry = new QGroupBox(m_kind.lineGroup, this);
    Editdj = new MoneyEdit(entry);
    // keyPreview decides what Enter does here: from the price it goes to the quantity, and from
    // the quantity it saves.
    Editdj->setEnterMovesFocus(false);
    Editsl = new QLineEdit(entry);
    totalje = new QLabel(entry);
    auto *eg = new QGridLayout(entry);
    auto *ldj = new QLabel(m_kind.priceCaption, entry);
    ldj->setBuddy(Editdj);
    auto *lsl = new QLabel(QStringLiteral("数量："), entry);
    lsl->setBuddy(Editsl);
    eg->addWidget(ldj, 0, 0);
    eg->addWidget(Editdj, 0, 1);
    eg->addWidget(lsl, 1, 0);
    eg->addWidget(Editsl, 1, 1);
    eg->addWidget(new QLabel(QStringLiteral("金额："), entry), 2, 0);
    eg->addWidget(totalje, 2, 1);

    details = new GoodsDetailsPanel(this);

    btnSave = button(QStringLiteral("确认(F5)"), this);
    btnExit = button(QStringLiteral("退出(F6)"), this);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnExit);
    auto *v = new QVBoxLayout(this);
    v->addWidget(entry);
    v->addWidget(details, 1);
    v->addLayout(buttons);

    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    // The amount follows typing in either box through the key releases that eventFilter sees.
    Editdj->installEventFilter(this);
    Editsl->installEventFilter(this);
    NameControls({{Editdj, "Editdj"}, {Editsl, "Editsl"}, {totalje, "totalje"}, {details, "details"},
                  {btnSave, "btnSave"}, {btnExit, "btnExit"}});
    KeyPreview::install(this, [this](QKeyEvent *e) { return keyPreview(e); });
    FormActivate();
}

// Enter is handled just for the two input boxes; on a button or elsewhere it is passed on. F5
// saves from anywhere in the dialog.
bool TFjthsp::keyPreview(QKeyEvent *e)
{
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    switch (e->key()) {
    case Qt::Key_Escape:
    case Qt::Key_F6:
        reject();
        return true;
    case Qt::Key_F5:
        btnSaveClick();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (focusWidget() == Editdj) {
            Editsl->setFocus();
            Editsl->selectAll();
            return true;
        }
        if (focusWidget() == Editsl) {
            btnSaveClick();
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Acts on the release because the box has taken in the typed character by then; at the press it
// would still hold the old text. The event itself is passed on unchanged.
bool TFjthsp::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == Editdj || watched == Editsl) && event->type() == QEvent::KeyRelease)
        recomputeAmount();
    return QDialog::eventFilter(watched, event);
}

// The quantity is selected so that typing replaces the offered value.
void TFjthsp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Editsl->setFocus();
    Editsl->selectAll();
}

// Setting the boxes from code releases no key, so the amount has to be computed here once by hand.
void TFjthsp::FormActivate()
{
    Editdj->setValue(m_line.price);
    Editsl->setText(Currency::fromDouble(m_line.quantity).toString());
    details->load(m_line.spid, m_line.goodsName, m_line.warehouseId);
    recomputeAmount();
}

// Gives a null image when the details panel holds an empty pixmap.
QImage TFjthsp::picture() const
{
    return details->picture->pixmap().toImage();
}

void TFjthsp::recomputeAmount()
{
    totalje->setText(LineAmountText(Editdj->text(), Editsl->text()));
}

// Checks the quantity first, then the price, and writes only when both hold. Each refusal, a
// failed write included, shows a message, returns false and leaves the dialog open with the input
// intact. A quantity of 0 reads as an integer but is still refused, by the second test.
bool TFjthsp::btnSaveClick()
{
    const std::optional<int> q = ReadQuantityText(Editsl->text());
    if (!q) {
        Msg::info(QStringLiteral("数量必须是整数，请确认!"));
        return false;
    }
    if (*q <= 0) {
        Msg::info(QuantityRefusal(*q));
        return false;
    }
    const std::optional<Currency> price = ReadAmountBox(Editdj->text());
    if (!price) {
        // chopped(1) cuts the colon at the end of the caption: "退货价格：" gives "退货价格不是有效的金额，请确认!". A
        // kind's priceCaption therefore has to end in exactly one such character.
        Msg::info(m_kind.priceCaption.chopped(1) + QStringLiteral("不是有效的金额，请确认!"));
        return false;
    }
    const DraftLineWrite w = m_kind.writeLine(m_line, *q, *price);
    if (!w.ok) {
        Msg::error(w.error);
        return false;
    }
    // Set before accept(), because ShowSupplierLineInput reads the line back through bill() once
    // exec() returns.
    m_line.billNo = w.billNo;
    m_line.firstLine = false;
    accept();
    return true;
}

// =============================================================================================
// Tfrmcecl: the difference dialog

Tfrmcecl::Tfrmcecl(const QString &amountText, QWidget *parent)
    : DifferenceDialog(QStringLiteral("采购进货的实付金额小于应付金额，请在下面两项中对差额的处理作出选择："),
                       QStringLiteral("该单据我方欠款"), QStringLiteral("该单据我方优惠"),
                       amountText, parent)
{
    setObjectName(QStringLiteral("frmcecl"));
}

// =============================================================================================
// Show routines

void ShowSupplierPicker(const SupplierBillKind &kind, BillLineTarget &bill)
{
    TFzjsp w(kind, bill);
    w.exec();
    // Copied whatever way the dialog was left: lines are written while it is open, so even after
    // Escape the bill may have a new number that the caller needs.
    bill = w.bill();
}

bool ShowSupplierLineInput(const SupplierBillKind &kind, BillLineTarget &line)
{
    TFjthsp w(kind, line);
    if (w.exec() != QDialog::Accepted)
        return false;
    // Reached only after a successful write; otherwise the caller's line stays as it was.
    line = w.bill();
    return true;
}

void ShowPurchasePicker(BillLineTarget &bill)
{
    ShowSupplierPicker(PurchaseKind(), bill);
}

bool ShowPurchaseLineInput(BillLineTarget &line)
{
    return ShowSupplierLineInput(PurchaseKind(), line);
}

// isDebt is set only when the dialog was accepted. On false it keeps the caller's old value, so
// the result has to be tested first.
bool AskPurchaseDifference(const QString &amountText, bool &isDebt)
{
    Tfrmcecl w(amountText);
    if (w.exec() != QDialog::Accepted)
        return false;
    isDebt = w.isDebt();
    return true;
}
