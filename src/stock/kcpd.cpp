/*
 * Counts a warehouse's stock goods item by goods item, keeps the counts as numbered stock-takes
 * and applies a saved one to the stock. Tfrmkcpd hands a StocktakeLineTarget to the count dialog
 * Tfrmkcpdspxz, which stores the typed quantity and passes back the number it went to; from then
 * on the window holds that number as claimed. Saving adds the header, after which the stock-take
 * can be continued, deleted or applied from the second page. The current number, warehouse and
 * handler are shared variables outside the class, so they must be set before the queries and
 * counts that use them.
 */
#include "stock/kcpd.h"

#include "platform/ui/TextContrast.h"
#include "core/AppCatalog.h"
#include "core/Globals.h"
#include "core/MainStatus.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/Msg.h"
#include "platform/ui/WorkProgress.h"
#include "shop/BillFrame.h"
#include "shop/BillShared.h"
#include "shop/BillWidgets.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopGrid.h"
#include "stock/kcpd_booking.h"
#include "stock/stockbill_p.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The caller fills the footer row by column index, so it has to add the columns first. The list of
// stock-takes leaves its footer blank.
DataGrid *grid(DataSet *set, QWidget *parent)
{
    auto *g = new DataGrid(parent);
    g->setDataSource(new DataSource(set, g));
    SetupShopGrid(*g);
    g->setFooterRowCount(1);
    return g;
}

// All four data sets of the window come from here. They only display: rows are changed by the
// stock-take functions and seen again by reopening the set.
DataSet *readOnlySet(QObject *parent)
{
    auto *set = new DataSet(Db::shared(), parent);
    set->setReadOnly(true);
    return set;
}

} // namespace

// ---- the count dialog ------------------------------------------------------------------------

Tfrmkcpdspxz::Tfrmkcpdspxz(const StocktakeLineTarget &line, QWidget *parent)
    : QDialog(parent), m_line(line)
{
    setObjectName(QStringLiteral("frmkcpdspxz"));
    setWindowTitle(QStringLiteral("商品信息(当前仓库:") + line.warehouseName + QLatin1Char(')'));
    // When this read throws, m_stock keeps its initial 0 and the dialog opens all the same.
    try {
        m_stock = StocktakeCurrentStock(line.spid, line.warehouseId);
    } catch (...) {
    }
    const GoodsLineDetails d = ReadGoodsLineDetails(line.spid, line.warehouseId);
    auto *form = new QGridLayout;
    int row = 0;
    // `row` is captured by reference, so each call moves on by one. The eight calls below fill
    // rows 0 to 7, and the input field then lands in row 8.
    auto addRow = [&](const QString &caption, const QString &value, const char *name) {
        auto *l = new QLabel(value);
        l->setObjectName(QLatin1String(name));
        form->addWidget(new QLabel(caption), row, 0);
        form->addWidget(l, row, 1);
        ++row;
    };
    addRow(QStringLiteral("商品编号："), line.spid, "lblId");
    addRow(QStringLiteral("商品名称："), line.goodsName, "lblName");
    addRow(QStringLiteral("规格型号:"), d.ggxh, "lblGgxh");
    addRow(QStringLiteral("单    位："), d.dw, "lblDw");
    addRow(QStringLiteral("颜    色:"), d.ys, "lblYs");
    addRow(QStringLiteral("备    注："), d.bz, "lblBz");
    addRow(QStringLiteral("总 库 存："), d.totalStock, "lblTotal");
    addRow(QStringLiteral("当前库存："), QString::number(m_stock) + d.dw, "lblStock");
    auto *caption = new QLabel(QStringLiteral("实际数量："));
    // The field starts with the current stock, so confirming it unchanged records a count equal to
    // the stock.
    Edit1 = new QLineEdit(QString::number(m_stock));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    caption->setBuddy(Edit1);
    form->addWidget(caption, row, 0);
    form->addWidget(Edit1, row, 1);

    auto *btnSave = new QPushButton(QStringLiteral("确认(F5)"));
    auto *btnExit = new QPushButton(QStringLiteral("退出(F6)"));
    // Buttons in a QDialog are auto-default, so Enter could press the one that has the focus, 退出
    // included. With that off, Enter is left to the key handler below.
    btnSave->setAutoDefault(false);
    btnExit->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnExit);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addLayout(buttons);
    // The caption names the warehouse: the title bar shows it whole.
    setMinimumWidth(CaptionWidth(this));
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    KeyPreview::install(this, [this](QKeyEvent *e) {
        switch (e->key()) {
        case Qt::Key_F5:
        // Qt reports the main Enter key as Key_Return and the one on the number pad as Key_Enter,
        // so both are needed.
        case Qt::Key_Return:
        case Qt::Key_Enter:
            btnSaveClick();
            return true;
        case Qt::Key_F6:
        case Qt::Key_Escape:
            reject();
            return true;
        default:
            return false;
        }
    });
    // With the suggested quantity selected, the first digit typed replaces it instead of being
    // added to it.
    Edit1->selectAll();
    Edit1->setFocus();
}

// Returns true only when the count has been stored and the dialog accepted. On a failure the
// dialog stays open with the typed text, so the user can correct it and try again. m_stock goes
// along as the stock seen when counting.
bool Tfrmkcpdspxz::btnSaveClick()
{
    // An empty optional means that the text is no whole number, and a negative one is refused with
    // its own message. 0 passes, because goods can have run out.
    const std::optional<int> q = ReadQuantityText(Edit1->text());
    if (!q || *q < 0) {
        Msg::show(q ? QStringLiteral("数量不能小于0，请确认!") : QStringLiteral("数量必须是整数，请确认!"),
                  Msg::DefaultCaption, Msg::Icon::Information, Msg::Ok);
        Edit1->setFocus();
        return false;
    }
    const DraftLineWrite w = CountStocktakeLine(m_line.stocktakeNo, m_line.firstLine, m_line.spid,
                                                m_line.warehouseId, *q, m_stock);
    if (!w.ok) {
        Msg::error(w.error);
        return false;
    }
    // The caller reads the line back through line() once the dialog is accepted, so the number
    // that was really used must be in it before accept().
    m_line.stocktakeNo = w.billNo;
    m_line.firstLine = false;
    accept();
    return true;
}

// ---- the window ------------------------------------------------------------------------------

Tfrmkcpd::Tfrmkcpd(QWidget *parent) : QDialog(parent)
{
    // countLine calls the dialog through this member, so a runner set later with
    // setLineInputRunner takes its place without a change there.
    m_runLineInput = [](StocktakeLineTarget &line) { return ShowStocktakeLineInput(line); };
    setObjectName(QStringLiteral("frmkcpd"));
    setWindowTitle(QStringLiteral("库存盘点"));
    m_goods = readOnlySet(this);
    m_counted = readOnlySet(this);
    // The query for counted lines brings only the id and the two quantities. Name and unit are
    // worked out per row from the id, and both fields share one cached lookup.
    m_counted->addCalcField(QStringLiteral("spmc"), FieldKind::String, [this](const RowView &r) {
        return QVariant(goodsNameAndUnit(r.value(QStringLiteral("id")).toString()).first);
    });
    m_counted->addCalcField(QStringLiteral("dw"), FieldKind::String, [this](const RowView &r) {
        return QVariant(goodsNameAndUnit(r.value(QStringLiteral("id")).toString()).second);
    });
    m_list = readOnlySet(this);
    m_listLines = readOnlySet(this);

    // The first page: counting.
    ComboBox1 = new QComboBox;
    ComboBox2 = new QComboBox;
    // Nothing is chosen at first: the boxes keep room for a name all the same.
    ComboBox1->setMinimumContentsLength(8);
    ComboBox2->setMinimumContentsLength(6);
    Edit1 = new QLineEdit;
    Label_dh = new QLabel;
    SetAccentText(Label_dh, Qt::red);
    auto *head = new QGridLayout;
    AddBillField(head, 0, 0, QStringLiteral("盘点仓库(&1)："), ComboBox1);
    AddBillField(head, 0, 2, QStringLiteral("盘 点 人(&2)："), ComboBox2);
    AddBillField(head, 0, 4, QStringLiteral("商品编号或名称(&3)："), Edit1);
    head->addWidget(Label_dh, 0, 6);
    BitBtn5 = new QPushButton(QStringLiteral("修改"));
    BitBtn6 = new QPushButton(QStringLiteral("删除"));
    btnsave = new QPushButton(QStringLiteral("保存"));
    btnPrint = new QPushButton(QStringLiteral("打印"));
    btnExit = new QPushButton(QStringLiteral("退出"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {BitBtn5, BitBtn6, btnsave, btnPrint, btnExit})
        buttons->addWidget(b);

    DBGridEh2 = grid(m_goods, this);
    AddShopGridColumns(*DBGridEh2, {{"id", "商品编号"}, {"spmc", "商品名称"}, {"dw", "单位"},
                                    {"sl", "库存数量"}});
    // Footer cells go by column index counted from 0: 3 is sl in this grid, while in the next one
    // 3 is oldsum and 4 is pdsum. A column inserted before them shifts these numbers.
    DBGridEh2->setFooter(0, 0, FooterCell::Static, QStringLiteral("合计"));
    DBGridEh2->setFooter(3, 0, FooterCell::Sum);
    DBGridEh1 = grid(m_counted, this);
    AddShopGridColumns(*DBGridEh1, {{"id", "商品编号"}, {"spmc", "商品名称"}, {"dw", "单位"},
                                    {"oldsum", "库存数量"}, {"pdsum", "盘点数量"}});
    DBGridEh1->setFooter(0, 0, FooterCell::Static, QStringLiteral("合计："));
    DBGridEh1->setFooter(3, 0, FooterCell::Sum);
    DBGridEh1->setFooter(4, 0, FooterCell::Sum);
    auto *allGoods = new QGroupBox(QStringLiteral("所有商品"));
    (new QVBoxLayout(allGoods))->addWidget(DBGridEh2);
    auto *countedBox = new QGroupBox(QStringLiteral("已盘点商品"));
    (new QVBoxLayout(countedBox))->addWidget(DBGridEh1);
    auto *grids = new QHBoxLayout;
    grids->addWidget(allGoods, 1);
    grids->addWidget(countedBox, 1);
    auto *countPage = new QWidget;
    auto *countLayout = new QVBoxLayout(countPage);
    countLayout->addLayout(head);
    countLayout->addLayout(grids, 1);
    countLayout->addLayout(buttons);

    // The second page: the saved stock-takes.
    RadioGroup1 = new QButtonGroup(this);
    auto *radios = new QGroupBox;
    auto *radioLayout = new QHBoxLayout(radios);
    // The buttons get the ids 0, 1 and 2 in this order, and reloadList uses the id as an index
    // into its filters. The texts and the filters must therefore be reordered together.
    int id = 0;
    for (const char *text : {"所有盘点单", "已应用盘点单", "未提交盘点单"}) {
        auto *r = new QRadioButton(QString::fromUtf8(text));
        RadioGroup1->addButton(r, id++);
        radioLayout->addWidget(r);
    }
    RadioGroup1->button(2)->setChecked(true);
    BitBtn1 = new QPushButton(QStringLiteral("修正库存"));
    BitBtn2 = new QPushButton(QStringLiteral("继续盘点"));
    BitBtn3 = new QPushButton(QStringLiteral("删除"));
    BitBtn4 = new QPushButton(QStringLiteral("打印"));
    auto *listButtons = new QHBoxLayout;
    listButtons->addWidget(radios, 1);
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3, BitBtn4})
        listButtons->addWidget(b);
    DBGridEh3 = grid(m_list, this);
    AddShopGridColumns(*DBGridEh3, {{"id", "盘点单号"}, {"pddate", "盘点日期"},
                                    {"state1", "盘点状态"}, {"jbr", "经办人"}, {"czy", "操作人"}});
    DBGridEh4 = grid(m_listLines, this);
    // The difference shown is the one the apply books: against the stock now while pending
    // (beside the stock seen when counting), as its bills booked it once applied.
    AddShopGridColumns(*DBGridEh4, {{"id", "商品编号"}, {"spmc", "商品名称"}, {"dw", "单位"},
                                    {"jj", "单价"}, {"ckmc", "仓库"}, {"oldsum", "盘点时库存"},
                                    {"kcsl", "库存数量"}, {"pdsum", "盘点数量"},
                                    {"yksl", "盈亏数量"}, {"yqje", "盈亏金额"}});
    // Counted from 0, column 5 is oldsum and column 6 is kcsl.
    DBGridEh4->setFooter(5, 0, FooterCell::Sum);
    DBGridEh4->setFooter(6, 0, FooterCell::Sum);
    // The apply overwrites whatever moved since the count: the user must know before choosing it.
    auto *applyHint = new QLabel(QStringLiteral(
        "提示：修正库存将盘点仓库中各盘点商品的库存改为盘点数量，盘点后发生的进货、销售等库存变动"
        "也被覆盖；与修正前库存（库存数量）的差额按成本价记入报损单和报溢单。"));
    applyHint->setObjectName(QStringLiteral("lblApplyHint"));
    applyHint->setWordWrap(true);
    BitBtn1->setToolTip(applyHint->text());
    auto *listPage = new QWidget;
    auto *listLayout = new QVBoxLayout(listPage);
    listLayout->addLayout(listButtons);
    listLayout->addWidget(applyHint);
    listLayout->addWidget(DBGridEh3, 1);
    listLayout->addWidget(DBGridEh4, 1);

    PageControl1 = new QTabWidget;
    PageControl1->addTab(countPage, QStringLiteral("库存盘点(&A)"));
    PageControl1->addTab(listPage, QStringLiteral("已盘点商品(&B)"));
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(PageControl1);
    resize(980, 600);
    // Otherwise Enter in a field of this dialog could press one of these buttons, the delete
    // buttons among them.
    for (QPushButton *b : {BitBtn5, BitBtn6, btnsave, btnPrint, btnExit, BitBtn1, BitBtn2,
                           BitBtn3, BitBtn4})
        b->setAutoDefault(false);
    NameControls({{PageControl1, "PageControl1"}, {ComboBox1, "ComboBox1"},
                  {ComboBox2, "ComboBox2"}, {Edit1, "Edit1"}, {Label_dh, "Label_dh"},
                  {BitBtn5, "BitBtn5"}, {BitBtn6, "BitBtn6"}, {btnsave, "btnsave"},
                  {btnPrint, "btnPrint"}, {btnExit, "btnExit"}, {DBGridEh2, "DBGridEh2"},
                  {DBGridEh1, "DBGridEh1"}, {BitBtn1, "BitBtn1"}, {BitBtn2, "BitBtn2"},
                  {BitBtn3, "BitBtn3"}, {BitBtn4, "BitBtn4"}, {DBGridEh3, "DBGridEh3"},
                  {DBGridEh4, "DBGridEh4"}});

    // `activated` comes only from a choice by the user, not from setCurrentIndex. Code that sets
    // the warehouse box, as BitBtn2Click does, must call ComboBox1Change itself.
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(ComboBox2, &QComboBox::activated, this, [this] { ComboBox2Change(); });
    connect(DBGridEh2, &DataGrid::cellDoubleClicked, this, [this](int, int) { DBGridEh2DblClick(); });
    connect(DBGridEh1, &DataGrid::cellDoubleClicked, this, [this](int, int) { BitBtn5Click(); });
    connect(BitBtn5, &QPushButton::clicked, this, &Tfrmkcpd::BitBtn5Click);
    connect(BitBtn6, &QPushButton::clicked, this, &Tfrmkcpd::BitBtn6Click);
    connect(btnsave, &QPushButton::clicked, this, [this] { btnsaveClick(); });
    connect(btnExit, &QPushButton::clicked, this, &Tfrmkcpd::reject);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrmkcpd::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &Tfrmkcpd::BitBtn3Click);
    connect(RadioGroup1, &QButtonGroup::idClicked, this, [this] { RadioGroup1Click(); });
    // Unlike `activated`, currentChanged also comes when code turns the page; m_switching tells
    // pageChanged to ignore those turns.
    connect(PageControl1, &QTabWidget::currentChanged, this, &Tfrmkcpd::pageChanged);
    // Moving through the stock-takes brings the lines of the one under the cursor into the lower
    // grid.
    connect(m_list, &DataSet::scrolled, this, [this] { reloadListLines(); });
    KeyPreview::install(this, [this](QKeyEvent *e) {
        if (e->key() != Qt::Key_Escape)
            return false;
        // Esc goes through the overridden reject(), so unsaved counts are asked about here as with
        // the exit button.
        reject();
        return true;
    });

    // The warehouse id is shared and may hold a value from earlier use. It is cleared to match the
    // box, which starts with nothing chosen.
    CurWarehouseId = 0;
    try {
        FillComboDistinct(ComboBox1, QStringLiteral("ckxx"), QStringLiteral("ckmc"));
    } catch (...) {
    }
    ComboBox1->setCurrentIndex(-1);
    m_handlerIds = FillHandlerBox(ComboBox2);
    ComboBox2->setCurrentIndex(-1);
    // The first handler is the starting value although the box shows no choice; value(0) gives 0
    // when the list is empty. Saving still insists on a choice in the box.
    CurHandlerId = m_handlerIds.value(0);
    newNumber();
    LoadGoods();
}

// Shows a number without taking it: m_claimed goes back to false, and only the first stored count
// claims one. When no number can be fetched, the one shown before stays, also unclaimed.
void Tfrmkcpd::newNumber()
{
    try {
        CurStocktakeNo = GetStocktakeNo(QStringLiteral("PD"));
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
    m_claimed = false;
    Label_dh->setText(QStringLiteral("盘点单号：") + CurStocktakeNo);
}

// Reloads both grids of the first page for the current warehouse. The goods grid holds goods that
// have a kc row for that warehouse and jy 0. The name cache is emptied first, so that the counted
// lines pick up names and units changed in the meantime.
void Tfrmkcpd::LoadGoods()
{
    m_goodsNames.clear();
    try {
        OpenDataSet(m_goods,
                    QStringLiteral("select a.id, a.spmc, a.dw, b.sl, a.ys from spxx a, kc b"
                                   " where b.ck=:hostckid and a.id=b.spid and a.jy=0 order by a.id"),
                    {{QStringLiteral("hostckid"), CurWarehouseId}});
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
    reloadCounted();
}

// Every counted line shows, also one whose goods went out of use since it was counted. The
// lines come from their own table in the order they were counted, so that the list opens on its
// first page after each count instead of reading and sorting the whole stock-take; each goods
// item's name and unit are looked up once, when its line is first shown. A number the window
// has not claimed shows nothing: its counts, if any, are another window's.
void Tfrmkcpd::reloadCounted()
{
    try {
        // The lines are filtered by warehouse as well as by number, so changing the warehouse
        // changes which counts of the same stock-take are shown.
        OpenDataSet(m_counted,
                    QStringLiteral("select spid as id, oldsum, pdsum from kcpdmx"
                                   " where pdid=:pdid and ckid=:ckid"),
                    {{QStringLiteral("pdid"), m_claimed ? CurStocktakeNo : QString()},
                     {QStringLiteral("ckid"), CurWarehouseId}});
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
}

// The reference points into m_goodsNames, which LoadGoods clears and a later insert may rearrange.
// Take the value out at once, as the two calculated fields do, and don't keep the reference.
const QPair<QString, QString> &Tfrmkcpd::goodsNameAndUnit(const QString &spid) const
{
    auto it = m_goodsNames.find(spid);
    if (it == m_goodsNames.end()) {
        QPair<QString, QString> nameUnit;
        try {
            QSqlQuery q = Db::run(Db::shared(), QStringLiteral("select spmc, dw from spxx where id=:id"),
                                  {{":id", Db::text(spid)}});
            if (q.next())
                nameUnit = {q.value(0).toString(), q.value(1).toString()};
        } catch (...) {
        }
        // A lookup that found nothing or failed is stored too, as a pair of empty strings. Such a
        // line then costs one query instead of one each time it is shown, until LoadGoods clears
        // the cache.
        it = m_goodsNames.insert(spid, nameUnit);
    }
    return *it;
}

// Tells whether leaving needs the question about saving. It counts the lines under the number in
// any warehouse, so it can be true while the counted grid is empty for the warehouse now chosen.
// An unclaimed number answers false without a query, because its lines would be another window's.
bool Tfrmkcpd::hasCountedLines() const
{
    if (!m_claimed)
        return false;
    try {
        return Db::scalar(Db::shared(), QStringLiteral("select count(*) from kcpdmx where pdid=:id"),
                          {{":id", Db::text(CurStocktakeNo)}})
                   .toInt()
               > 0;
    } catch (...) {
        return false;
    }
}

void Tfrmkcpd::ComboBox1Change()
{
    CurWarehouseName = ComboBox1->currentText();
    // The id has to be current before LoadGoods, which filters both grids by it.
    try {
        CurWarehouseId = GetWarehouseIdByName(CurWarehouseName);
    } catch (...) {
    }
    LoadGoods();
}

void Tfrmkcpd::ComboBox2Change()
{
    // m_handlerIds runs parallel to the box, so index 2 picks the third id. For -1, nothing
    // chosen, value() gives 0 instead of failing.
    CurHandlerId = m_handlerIds.value(ComboBox2->currentIndex());
}

void Tfrmkcpd::DBGridEh2DblClick()
{
    // Without a current row there is no id to read. Each handler that acts on the row under the
    // cursor starts with this test.
    if (!m_goods->active() || m_goods->isEmpty())
        return;
    countLine(m_goods->fieldByName(QStringLiteral("id"))->asString(),
              m_goods->fieldByName(QStringLiteral("spmc"))->asString());
}

// Counts from the goods grid and changes from the counted grid both end here. firstLine is true
// until a count has been stored, which asks for a number to be claimed; a second goods item then
// goes under the same number. The number and the claim change only when the runner reports a
// stored count.
void Tfrmkcpd::countLine(const QString &spid, const QString &name)
{
    StocktakeLineTarget t;
    t.stocktakeNo = CurStocktakeNo;
    t.firstLine = !m_claimed;
    t.warehouseId = CurWarehouseId;
    t.warehouseName = CurWarehouseName;
    t.spid = spid;
    t.goodsName = name;
    if (m_runLineInput(t)) {
        // The number is this window's now: the next free one when another window's count had
        // taken the one shown.
        if (t.stocktakeNo != CurStocktakeNo) {
            CurStocktakeNo = t.stocktakeNo;
            Label_dh->setText(QStringLiteral("盘点单号：") + CurStocktakeNo);
        }
        m_claimed = true;
    }
    reloadCounted();
}

void Tfrmkcpd::BitBtn5Click()
{
    if (!m_counted->active() || m_counted->isEmpty())
        return;
    // The counted line names its goods itself, whether or not the goods list still shows them.
    countLine(m_counted->fieldByName(QStringLiteral("id"))->asString(),
              m_counted->fieldByName(QStringLiteral("spmc"))->asString());
}

void Tfrmkcpd::BitBtn6Click()
{
    if (!m_counted->active() || m_counted->isEmpty())
        return;
    if (!Msg::confirm(QStringLiteral("确认要删除吗?")))
        return;
    // It starts as false, so the window keeps its claim unless the delete reports the number as
    // free.
    bool numberFree = false;
    if (const QString e = DeleteStocktakeCount(
            CurStocktakeNo, m_counted->fieldByName(QStringLiteral("id"))->asString(),
            CurWarehouseId, &numberFree);
        !e.isEmpty())
        Msg::error(e);
    // With its last count gone the number is nobody's: the next count claims one anew.
    if (numberFree)
        m_claimed = false;
    reloadCounted();
}

// The counts were stored as they were typed, so only the header is written here. Returns true once
// that is done; reject() relies on false to keep the window open.
bool Tfrmkcpd::btnsaveClick()
{
    if (!hasCountedLines())
        return false;
    if (ComboBox2->currentIndex() < 0) {
        // The call can come from pageChanged with the second page already in front, so the first
        // page is brought back before the box gets the focus.
        PageControl1->setCurrentIndex(0);
        ComboBox2->setFocus();
        Msg::show(QStringLiteral("请选择盘点人"), Msg::DefaultCaption, Msg::Icon::Information, Msg::Ok);
        return false;
    }
    const QString error = SaveStocktakeHeader(CurStocktakeNo, ComboBox2->currentText(), CurUserName,
                                              CurWarehouseId, Clock::today());
    if (!error.isEmpty()) {
        Msg::error(error);
        return false;
    }
    // The number may change only after the header was saved under the old one. newNumber has also
    // dropped the claim, so pageChanged would have nothing to ask about but would load the list a
    // second time; m_switching prevents that.
    newNumber();
    m_switching = true;
    PageControl1->setCurrentIndex(1);
    m_switching = false;
    reloadList();
    LoadGoods();
    return true;
}

// Only asks. The two callers carry out the answer, and any reply other than yes or no leaves the
// counts as they are.
int Tfrmkcpd::askLeave()
{
    return Msg::ask(QStringLiteral("盘点单据") + Label_dh->text()
                        + QStringLiteral("尚未进行保存，保存盘点信息吗？\n\"是\"保存\n\"否\"不保存\n"
                                         "\"取消\"进行编辑"),
                    Msg::Yes | Msg::No | Msg::Cancel);
}

// Runs after the tab has turned, and only turning to the second page matters, because that leaves
// the counting. If the user chooses to save but no counting person is chosen, btnsaveClick turns
// back to the first page.
void Tfrmkcpd::pageChanged(int index)
{
    if (m_switching || index != 1)
        return;
    if (hasCountedLines()) {
        switch (askLeave()) {
        case Msg::Yes:
            btnsaveClick();
            break;
        case Msg::No:
            // A saved stock-take stays whole; only counts that were never saved go.
            if (const QString e = DiscardStocktakeDraft(CurStocktakeNo); !e.isEmpty())
                Msg::error(e);
            // The discard needs the old number, so the new one comes after it. LoadGoods then
            // clears the old lines from the counted grid, as the new number is unclaimed.
            newNumber();
            LoadGoods();
            break;
        default:
            break;
        }
    }
    reloadList();
}

// The window closes only through the base call at the end. Returning earlier keeps it open, which
// happens when the user cancels and when saving or discarding fails, so that the counts are not
// left behind unnoticed.
void Tfrmkcpd::reject()
{
    if (hasCountedLines()) {
        switch (askLeave()) {
        case Msg::Yes:
            if (!btnsaveClick())
                return;
            break;
        case Msg::No:
            if (const QString e = DiscardStocktakeDraft(CurStocktakeNo); !e.isEmpty()) {
                Msg::error(e);
                return;
            }
            break;
        default:
            return;
        }
    }
    QDialog::reject();
}

void Tfrmkcpd::RadioGroup1Click()
{
    reloadList();
}

// The constructor does not call this, so the list is first read when the second page is opened or
// a stock-take is saved.
void Tfrmkcpd::reloadList()
{
    static const char *const filters[] = {"", " where state=1", " where state=0"};
    // checkedId() is -1 when no button is checked, and qMax turns that into 0, the entry without a
    // filter. Id 2, checked at the start, gives the pending ones with state 0.
    const int choice = qMax(0, RadioGroup1->checkedId());
    try {
        OpenDataSet(m_list,
                    QStringLiteral("select id, jbr, czy, pddate, state, case when state=0 then"
                                   " '待修正' else '已完成' end as state1, ckid from kcpdnew")
                        + QLatin1String(filters[choice]) + QStringLiteral(" order by id"));
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
    // Called directly so that the lines match the reopened list, even when it is now empty and
    // there is no row to move to.
    reloadListLines();
}

void Tfrmkcpd::reloadListLines()
{
    const bool chosen = m_list->active() && !m_list->isEmpty();
    const QString id = chosen ? m_list->fieldByName(QStringLiteral("id"))->asString() : QString();
    const bool applied =
        chosen && m_list->fieldByName(QStringLiteral("state"))->value().toInt() == 1;
    try {
        QVariantMap params;
        // StocktakeLinesSql fills params while it builds the text, so it needs a statement of its
        // own. Inside the argument list of OpenDataSet, C++ would not fix its order against the
        // params argument.
        const QString sql = StocktakeLinesSql(id, applied, &params);
        OpenDataSet(m_listLines, sql, params);
        SetMoneyFormat(m_listLines, QStringLiteral("yqje"));
    } catch (...) {
    }
}

void Tfrmkcpd::BitBtn2Click()
{
    if (!m_list->active() || m_list->isEmpty())
        return;
    if (m_list->fieldByName(QStringLiteral("state"))->value().toInt() == 1) {
        Msg::show(QStringLiteral("该盘点已生效!"), Msg::DefaultCaption, Msg::Icon::Information, Msg::Ok);
        return;
    }
    // The number and the claim must be set before ComboBox1Change below, since its LoadGoods reads
    // the counted lines by them. A saved stock-take counts as claimed, so further counts join it
    // instead of asking for a new number.
    CurStocktakeNo = m_list->fieldByName(QStringLiteral("id"))->asString();
    m_claimed = true;
    Label_dh->setText(CurStocktakeNo);
    const int warehouse = m_list->fieldByName(QStringLiteral("ckid"))->value().toInt();
    const QString counter = m_list->fieldByName(QStringLiteral("jbr"))->asString();
    m_switching = true;
    PageControl1->setCurrentIndex(0);
    m_switching = false;
    try {
        ComboBox1->setCurrentIndex(ComboBox1->findText(GetWarehouseNameById(warehouse)));
    } catch (...) {
    }
    ComboBox1Change();
    // findText gives -1 for a person who is not in the box, which leaves nothing chosen;
    // btnsaveClick then asks for one before it saves again.
    ComboBox2->setCurrentIndex(ComboBox2->findText(counter));
}

void Tfrmkcpd::BitBtn3Click()
{
    if (!m_list->active() || m_list->isEmpty())
        return;
    // An applied stock-take has already changed the stock and booked its bills, so only a pending
    // one can be deleted.
    if (m_list->fieldByName(QStringLiteral("state"))->value().toInt() == 1) {
        Msg::show(QStringLiteral("已应用的盘点数据不能删除!"), Msg::DefaultCaption,
                  Msg::Icon::Information, Msg::Ok);
        return;
    }
    if (!Msg::confirm(QStringLiteral("确定要删除码?")))
        return;
    if (const QString e = DeleteWholeStocktake(m_list->fieldByName(QStringLiteral("id"))->asString());
        !e.isEmpty())
        Msg::error(e);
    reloadList();
}

// Returns true only after the stock-take was applied. The order matters: the state is checked, the
// stock moves are read, the user confirms, and only then does the booking start.
bool Tfrmkcpd::BitBtn1Click()
{
    if (!m_list->active() || m_list->isEmpty())
        return false;
    if (m_list->fieldByName(QStringLiteral("state"))->value().toInt() == 1) {
        Msg::show(QStringLiteral("该盘点已生效!"), Msg::DefaultCaption, Msg::Icon::Information, Msg::Ok);
        return false;
    }
    // The id is read once, so the question, the apply and the log entry all speak of the same
    // stock-take.
    const QString no = m_list->fieldByName(QStringLiteral("id"))->asString();
    // Stock moved since the count changes what the apply books: the question says so.
    QList<StocktakeMove> moves;
    try {
        moves = StocktakeMovedSinceCount(no);
    } catch (const std::exception &e) {
        // Without the moves the question could not warn about them, so the apply stops here.
        Msg::error(Db::ErrorText(e));
        return false;
    }
    // The differences of a pending stock-take depend on the stock now. Reading the lines again
    // puts current figures behind the question.
    reloadListLines();
    if (!Msg::confirm(StocktakeApplyQuestion(moves)))
        return false;
    CurWarehouseId = m_list->fieldByName(QStringLiteral("ckid"))->value().toInt();
    BillDate = Clock::now();
    StocktakeApply a;
    a.stocktakeNo = no;
    try {
        // The handler recorded with the stock-take goes before the one chosen in the window, who
        // steps in when the lookup fails.
        a.handlerId = StocktakeHandlerId(no, CurHandlerId);
    } catch (...) {
        a.handlerId = CurHandlerId;
    }
    a.operatorName = CurUserName;
    a.moment = BillDate;
    // The apply is one transaction: 取消 rolls all of it back.
    WorkProgress progress(QStringLiteral("正在应用盘点数据"), 0, WorkProgress::Cancel::Yes);
    // The total is known only once the apply reports it, so it is set at each step. The result of
    // step() goes back to ApplyStocktake, which is how a cancel reaches it. The callback holds
    // `progress` by reference and is valid only while this method runs.
    a.progress = [&progress](int done, int total) {
        progress.setTotal(total);
        return progress.step(done);
    };
    const StocktakeResult r = ApplyStocktake(a);
    progress.finish();
    // Tested before `ok`, because a cancel is the user's own choice and gets a status line instead
    // of an error box.
    if (r.cancelled) {
        MainStatus::show(QStringLiteral("盘点单应用已取消，库存没有改动"));
        return false;
    }
    if (!r.ok) {
        Msg::error(r.error);
        return false;
    }
    // ShowPromptNotice takes no argument and reads its text from this shared variable, so it is
    // set just before the call and cleared after it.
    PromptText = QStringLiteral("商品盘点登记成功!");
    ShowPromptNotice();
    PromptText.clear();
    WriteLog(QStringLiteral("增加商品盘点单:") + no, QStringLiteral("库存盘点"));
    // Both pages are out of date now: the list has a new state to show, and the goods grid has new
    // quantities.
    reloadList();
    LoadGoods();
    return true;
}

void ShowStocktake()
{
    Tfrmkcpd w;
    Modal::exec(w);
}

bool ShowStocktakeLineInput(StocktakeLineTarget &line)
{
    // The dialog works on its own copy of the line. The caller's line is overwritten only after an
    // accepted count, so cancelling leaves its number untouched.
    Tfrmkcpdspxz d(line);
    if (Modal::exec(d) != QDialog::Accepted)
        return false;
    line = d.line();
    return true;
}
