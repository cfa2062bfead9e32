/*
 * Takes goods back against an earlier POS sale: the sale is found by number, its lines are cut
 * down as needed, the refund is asked for and the return is booked. m_lines holds the lines being
 * returned; refreshLines copies them into an in-memory table that only feeds the grid, so edits go
 * to m_lines and never to the table. The amount due reaches the refund dialog through the global
 * PayDueText, and its answer comes back in RefundPaidText, RefundKindText and PayAmounts. If
 * another till returned part of the sale meanwhile, the sale is loaded afresh.
 */
#include "pos/posth.h"

#include "platform/ui/TextContrast.h"
#include "core/Globals.h"
#include "core/ShopSchema.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Field.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/MoneyEdit.h"
#include "platform/ui/Msg.h"
#include "pos/PosMoney.h"
#include "pos/PosState.h"
#include "shop/BillPrint.h"
#include "shop/BillTexts.h"
#include "shop/BillShared.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopGrid.h"
#include "shop/xs_print.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

// An employee's name by id; empty when there is none or it cannot be read.
QString handlerName(int id)
{
    // The name is only needed for the printed bill, so a failed read costs a blank field and not
    // the printout.
    try {
        return Db::scalar(Db::shared(), QStringLiteral("select ygmc from ygxx where id=:id"),
                          {{QStringLiteral(":id"), id}})
            .toString()
            .trimmed();
    } catch (const std::exception &) {
        return QString();
    }
}

QPushButton *button(const QString &text, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Enter belongs to the boxes: it must never click a button of the dialog.
    b->setAutoDefault(false);
    return b;
}

bool isEnter(const QKeyEvent *k)
{
    return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
}

// The position matters: index + 1 is the payment kind, and the refund dialog's table of amounts
// uses the same order. Change both together.
const char *const RefundKinds[4] = {"现金", "储值卡", "信用卡", "代金券"};

} // namespace

// ---- the return window -----------------------------------------------------------------------

Tfrmposth::Tfrmposth(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmposth"));
    setWindowTitle(QStringLiteral("零售退货"));
    resize(860, 520);
    BillDate = Clock::now();

    // Each window has its own line table: a till's lines are nobody else's business.
    static int windows = 0;
    // The counter only grows, so the windows get posth_lines_1, posth_lines_2 and so on, and no
    // connection name comes twice in a run.
    m_connectionName = QStringLiteral("posth_lines_%1").arg(++windows);
    m_scratch = std::make_unique<Db::Connection>(m_connectionName);
    QString error;
    if (!m_scratch->open(Db::Target::library(QStringLiteral(":memory:"), true), &error)
        || !m_scratch->db().isOpen()) {
        Msg::error(error);
    } else {
        try {
            Db::run(*m_scratch,
                    QStringLiteral("create table tempspxf(rid integer primary key, spid text,"
                                   " spmc text, ggxh text, ys text, dj real, dzl real,"
                                   " sl integer, zje real, czy text)"));
        } catch (const std::exception &e) {
            Msg::error(Db::ErrorText(e));
        }
    }
    m_ds = new DataSet(*m_scratch, this);
    m_ds->setReadOnly(true);
    // rid is the line's index in m_lines, so this order makes grid row n show m_lines[n - 1].
    // currentLine and setCurrentLine depend on it.
    m_ds->setSql(QStringLiteral("select * from tempspxf order by rid"));
    m_source = new DataSource(m_ds, this);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("销售单号"), this));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setPlaceholderText(QStringLiteral("输入单号,按Enter查询销售单"));
    Edit1->setToolTip(Edit1->placeholderText());
    top->addWidget(Edit1, 1);
    SpeedButton1 = button(QStringLiteral("查询"), "SpeedButton1", this);
    top->addWidget(SpeedButton1);
    top->addSpacing(20);
    top->addWidget(new QLabel(QStringLiteral("退货单号:"), this));
    edtReturnNo = new QLineEdit(this);
    edtReturnNo->setObjectName(QStringLiteral("edtReturnNo"));
    edtReturnNo->setReadOnly(true);
    edtReturnNo->setFocusPolicy(Qt::NoFocus);
    SetAccentText(edtReturnNo, Qt::red);
    top->addWidget(edtReturnNo, 1);
    layout->addLayout(top);

    buildGrid();
    layout->addWidget(DBGridEh1, 1);

    auto *buttons = new QHBoxLayout;
    btnsl = button(QStringLiteral("数量"), "btnsl", this);
    btndel = button(QStringLiteral("删除"), "btndel", this);
    btnth = button(QStringLiteral("退货"), "btnth", this);
    BitBtn4 = button(QStringLiteral("退出"), "BitBtn4", this);
    CheckBox1 = new QCheckBox(QStringLiteral("打印退货单"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    buttons->addWidget(CheckBox1);
    buttons->addStretch(1);
    for (QPushButton *b : {btnsl, btndel, btnth, BitBtn4})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    for (int i = 0; i < 2; ++i) {
        statusPanels[i] = new QLabel(status);
        statusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        statusPanels[i]->setMinimumWidth(200);
        status->addWidget(statusPanels[i]);
    }
    statusPanels[0]->setText(QStringLiteral("客户：") + WalkInCustomerName);
    layout->addWidget(status);

    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(btnsl, &QPushButton::clicked, this, [this] { btnslClick(); });
    connect(btndel, &QPushButton::clicked, this, [this] { btndelClick(); });
    connect(btnth, &QPushButton::clicked, this, [this] { btnthClick(); });
    connect(BitBtn4, &QPushButton::clicked, this, &QDialog::reject);
    // Moving to another row puts that line's quantity in the quantity box.
    connect(m_source, &DataSource::scrolled, this, [this] { linePosition(); });
    // Only Enter is claimed, and only while the sale number or the quantity box has the focus;
    // keyUp then does the work.
    KeyPreview::install(
        this,
        [this](QKeyEvent *k) {
            return isEnter(k) && (focusWidget() == Edit1 || focusWidget() == Editsl);
        },
        [this](QKeyEvent *k) { return keyUp(k); });

    NewReturnNo();
    // This touches the grid, the buttons and Editsl, so it comes after all of them are built. With
    // no lines yet it leaves the line buttons disabled.
    refreshLines();
}

// The deletes are explicit because the base class would destroy these children only after the
// member m_scratch is already gone.
Tfrmposth::~Tfrmposth()
{
    // The set and the grid let go of the connection before it is removed.
    delete DBGridEh1;
    delete m_source;
    delete m_ds;
    m_scratch.reset();
}

void Tfrmposth::buildGrid()
{
    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setDataSource(m_source);
    SetupShopGrid(*DBGridEh1, true, false);
    AddShopGridColumns(*DBGridEh1, {{"spid", "商品编号"},
                                    {"spmc", "商品名称"},
                                    {"ggxh", "规格型号"},
                                    {"ys", "颜色"},
                                    {"dj", "单价"},
                                    {"dzl", "折扣率"},
                                    {"sl", "数量"},
                                    {"zje", "总金额"}});
    SetShopGridWidths(*DBGridEh1, {{"spid", 90}, {"spmc", 160}, {"ggxh", 90}, {"ys", 50},
                                   {"dj", 70}, {"dzl", 60}, {"sl", 60}, {"zje", 90}});
    // The first five columns, from the product number to the unit price, stay in view when the
    // grid scrolls sideways.
    DBGridEh1->setFrozenColumns(5);
    DBGridEh1->setFooterRowCount(1);
    // The lines' amounts are added as money, not by the database's floating sum.
    DBGridEh1->setFooter(DBGridEh1->findColumn(QStringLiteral("zje")), 0, FooterCell::Static);

    // The panel is a child of the grid at a fixed place and in no layout, so it floats over the
    // rows. It stays hidden until btnslClick shows it.
    PanelQuantity = new QFrame(DBGridEh1);
    PanelQuantity->setObjectName(QStringLiteral("PanelQuantity"));
    PanelQuantity->setFrameShape(QFrame::Box);
    PanelQuantity->setAutoFillBackground(true);
    auto *pl = new QHBoxLayout(PanelQuantity);
    pl->addWidget(new QLabel(QStringLiteral("数量："), PanelQuantity));
    Editsl = new QLineEdit(PanelQuantity);
    Editsl->setObjectName(QStringLiteral("Editsl"));
    pl->addWidget(Editsl);
    PanelQuantity->setGeometry(200, 80, 220, 48);
    PanelQuantity->hide();
}

QString Tfrmposth::returnNo() const
{
    return edtReturnNo->text();
}

int Tfrmposth::currentLine() const
{
    // Converts the set's record number, counted from 1, to an index into m_lines: record 3 is
    // index 2. The result is held within the list, and -1 means there is no line or the set is
    // closed.
    if (m_lines.isEmpty() || !m_ds->active())
        return -1;
    return qBound(0, m_ds->recNo() - 1, int(m_lines.size()) - 1);
}

void Tfrmposth::setCurrentLine(int index)
{
    if (m_ds->active())
        m_ds->setRecNo(index + 1);
}

// The grid shows the window's lines: the table is written again from them, the footer holds
// their sum and the buttons follow.
void Tfrmposth::refreshLines(int keepRow)
{
    try {
        // While the set is closed currentLine answers -1, so no row of the half-written table is
        // taken for a line.
        m_ds->close();
        Db::run(*m_scratch, QStringLiteral("delete from tempspxf"));
        for (int i = 0; i < m_lines.size(); ++i) {
            const PosReturnLine &l = m_lines.at(i);
            Db::run(*m_scratch,
                    QStringLiteral("insert into tempspxf(rid,spid,spmc,ggxh,ys,dj,dzl,sl,zje,czy)"
                                   " values(:rid,:spid,:spmc,:ggxh,'',:dj,:dzl,:sl,:zje,:czy)"),
                    {{":rid", i},
                     {":spid", l.spid},
                     {":spmc", l.spmc},
                     {":ggxh", l.ggxh},
                     {":dj", Db::money(l.price)},
                     {":dzl", Db::money(l.rate)},
                     {":sl", l.quantity},
                     {":zje", Db::money(l.amount())},
                     {":czy", l.czy}});
        }
        m_ds->open();
        m_ds->fetchAll();
        // Prices and amounts read as on the sale's own till.
        for (const char *f : {"dj", "zje"})
            m_ds->fieldByName(QString::fromLatin1(f))
                ->setDisplayFormat(QStringLiteral("￥##,##,##,###0.00"));
        // keepRow counts from 0 and may lie past the end after a deletion: with index 2 removed
        // from three lines, the cursor lands on index 1.
        if (!m_lines.isEmpty())
            setCurrentLine(qBound(0, keepRow, int(m_lines.size()) - 1));
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
    // The footer and the buttons are worked out from m_lines, outside the try block, so they are
    // right even when the table could not be written.
    Currency total;
    for (const PosReturnLine &l : m_lines)
        total += l.amount();
    DBGridEh1->setFooterText(DBGridEh1->findColumn(QStringLiteral("zje")), 0,
                             m_lines.isEmpty() ? QString() : PosAmountText(total));
    DBGridEh1->refreshFooters();
    const bool any = !m_lines.isEmpty();
    for (QPushButton *b : {btnth, btndel, btnsl})
        b->setEnabled(any);
    // The quantity panel has nothing to change once the last line is gone.
    if (!any)
        PanelQuantity->hide();
    linePosition();
}

void Tfrmposth::linePosition()
{
    const int row = currentLine();
    // This overwrites whatever was typed but not confirmed with Enter.
    if (row >= 0)
        Editsl->setText(QString::number(m_lines.at(row).quantity));
}

void Tfrmposth::NewReturnNo()
{
    // The number is a proposal: BookPosReturn may save the return under another one, which
    // btnthClick then shows.
    edtReturnNo->setText(GetBillNoById(QStringLiteral("XT"), QStringLiteral("xsthd"), Clock::now()));
}

void Tfrmposth::ClearReturnLines()
{
    m_lines.clear();
    refreshLines();
}

void Tfrmposth::DeleteReturnLine(const QString &spid)
{
    // The row is noted before the removal so the cursor can stay near it. Every line with this
    // product goes, so two lines of the same product disappear together.
    const int row = currentLine();
    m_lines.removeIf([&](const PosReturnLine &l) { return l.spid == spid; });
    refreshLines(row);
}

int Tfrmposth::GetSoldQuantity(const QString &saleNo, const QString &spid)
{
    // The answer is read anew on each call and is what can still be returned, so earlier returns
    // are already taken off. A product the sale does not list gives 0.
    return ReturnableQuantities(saleNo).value(spid);
}

void Tfrmposth::SpeedButton1Click()
{
    // An empty number does nothing, and the sale already loaded stays.
    if (Edit1->text().trimmed().isEmpty())
        return;
    loadSale(PosSaleNumber(Edit1->text()), true);
}

bool Tfrmposth::loadSale(const QString &no, bool tellAllReturned)
{
    // The old sale is dropped before the new one is read, so a failed or unknown number leaves an
    // empty window and not the former lines.
    m_saleNo.clear();
    m_sale.reset();
    ClearReturnLines();
    std::optional<PosReturnSale> sale;
    try {
        sale = LoadPosReturnSale(no);
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
        return false;
    }
    if (!sale) {
        Msg::info(QStringLiteral("输入的销售单号不存在，请确认!"));
        return false;
    }
    BillDate = Clock::now();
    // These globals serve the refund dialog and the printout; CurMemberCardNo decides whether the
    // dialog offers the stored-value card. The booking itself takes its data from m_sale.
    CurCustomerId = sale->customerId;
    CurWarehouseId = sale->warehouseId;
    CurHandlerId = sale->handlerId;
    CurMemberCardNo = sale->cardNo;
    try {
        CurWarehouseName = GetWarehouseNameById(CurWarehouseId);
        // On a sale with a card the customer id is the member's id; without a card the buyer is
        // the walk-in customer and there is no member.
        if (sale->cardNo.isEmpty()) {
            CurMemberId = 0;
            CurCustomerName = WalkInCustomerName;
        } else {
            CurMemberId = sale->customerId;
            CurCustomerName = GetMemberName(sale->cardNo);
        }
    } catch (const std::exception &) {
        // A warehouse gone since the sale leaves its name empty; the return still books.
        CurWarehouseName.clear();
    }
    statusPanels[0]->setText(QStringLiteral("客户:") + CurCustomerName);
    statusPanels[1]->setText(sale->cardNo.isEmpty() ? QString()
                                                    : QStringLiteral("会员卡号:") + sale->cardNo);
    m_saleNo = no;
    m_sale = sale;
    // m_lines is a working copy. m_sale->lines keeps the quantities as they were read, and
    // quantityEntered compares against them to notice returns made elsewhere.
    m_lines = sale->lines;
    refreshLines();
    // saleReturnedMeanwhile passes false because its own message already says that nothing is
    // left.
    if (m_lines.isEmpty() && tellAllReturned)
        Msg::info(QStringLiteral("销售单%1的商品已全部退货，没有可退的商品!").arg(no));
    return true;
}

void Tfrmposth::saleReturnedMeanwhile(const QString &refusal)
{
    PanelQuantity->hide();
    const QString no = m_saleNo;   // a copy: the load starts by forgetting the sale
    // The reload comes before the message, so the window already shows the new state behind it. A
    // failed load adds no second sentence, since loadSale has told the reason itself.
    const bool loaded = loadSale(no, false);
    Msg::warning(refusal + QLatin1Char('\n')
                 + (!loaded ? QString()
                    : m_lines.isEmpty()
                        ? QStringLiteral("该销售单的商品已全部退货，没有可退的商品了。")
                        : QStringLiteral("已重新读取该销售单，请确认要退的商品和数量。")));
}

void Tfrmposth::btnslClick()
{
    if (m_lines.isEmpty())
        return;
    // The box starts from the current line's quantity, dropping anything left from an earlier try.
    linePosition();
    PanelQuantity->show();
    PanelQuantity->raise();
    // keyUp recognises the quantity box by its focus, and the selected text lets the first digit
    // typed replace the old number.
    Editsl->setFocus();
    Editsl->selectAll();
}

void Tfrmposth::quantityEntered()
{
    const int row = currentLine();
    if (row < 0)
        return;
    const std::optional<int> q = ReadQuantityText(Editsl->text().trimmed());
    if (!q) {
        Msg::warning(QStringLiteral("数量必须是整数，请确认!"));
        return;
    }
    // Zero is ignored without a message: the line keeps its quantity and the panel stays open.
    if (*q == 0)
        return;
    if (*q < 0) {
        Msg::warning(QuantityRefusal(*q));
        return;
    }
    // This refers into m_lines, which a reload replaces, so it must not be used after
    // saleReturnedMeanwhile has been called.
    PosReturnLine &line = m_lines[row];
    // One product can stand on several lines that share what may still be returned, so the other
    // lines' quantities count against this one.
    int others = 0;
    for (int i = 0; i < m_lines.size(); ++i) {
        if (i != row && m_lines.at(i).spid == line.spid)
            others += m_lines.at(i).quantity;
    }
    int left = 0;
    int returned = 0;
    try {
        // The quantities are read again at each entry, because another till may have booked a
        // return since the sale was loaded.
        left = GetSoldQuantity(m_saleNo, line.spid);
        returned = ReturnedQuantities(m_saleNo).value(line.spid);
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
        return;
    }
    // With 5 still returnable and 2 on another line of the same product, this line may take 3.
    const int most = left - others;
    if (*q > most) {
        // Within what was left when the sale was read: another till returned some meanwhile.
        int loaded = 0;
        for (const PosReturnLine &l : m_sale->lines)
            loaded += l.spid == line.spid ? l.quantity : 0;
        // Suppose 5 were loaded, 3 are left now and no other line has the product. Asking for 4
        // would have been fine at loading, so the sale is reloaded with an explanation; asking for
        // 6 was always too much and gets the plain limit.
        if (left < loaded && *q <= loaded - others) {
            saleReturnedMeanwhile(PosReturnTakenText(m_saleNo, line.spmc, returned, left));
            return;
        }
        // The difference can fall below zero, as with 1 left and 2 on another line; the message
        // then names 0.
        Msg::warning(PosReturnBoundText(qMax(0, most)));
        return;
    }
    line.quantity = *q;
    // The line's amount, the footer and the grid all follow from the new quantity here, with the
    // cursor kept on the row.
    refreshLines(row);
    PanelQuantity->hide();
}

void Tfrmposth::btndelClick()
{
    const int row = currentLine();
    if (row >= 0)
        DeleteReturnLine(m_lines.at(row).spid);
}

void Tfrmposth::btnthClick()
{
    if (m_lines.isEmpty() || !m_sale)
        return;
    Currency due;
    for (const PosReturnLine &l : m_lines)
        due += l.amount();
    // The refund dialog reads the amount due from this global while it is being built, so it must
    // be set first.
    PayDueText = PosAmountText(due);
    bool print = false;
    // Cancelling the refund leaves the lines and the return number as they are; nothing has been
    // booked yet.
    if (!ExecutePosRefund(&print))
        return;

    PosReturn r;
    r.billNo = returnNo();
    r.saleNo = m_saleNo;
    r.date = Clock::today();
    r.lines = m_lines;
    r.due = due;
    r.refunded = ReadAmountText(RefundPaidText).value_or(Currency());
    r.payment = PayAmounts;
    r.kindText = RefundKindText;
    // Card, customer, warehouse and handler come from the sale as loaded, so a change to the
    // matching globals since then does not reach the booking.
    r.cardNo = m_sale->cardNo;
    r.customerId = m_sale->customerId;
    r.warehouseId = m_sale->warehouseId;
    r.handlerId = m_sale->handlerId;
    r.operatorName = CurUserName;
    const PosReturnBooking b = BookPosReturn(r);
    // This is tested before the general failure because it needs more than a message: the lines on
    // screen are out of date and have to be read again.
    if (b.returnedMeanwhile) {
        saleReturnedMeanwhile(b.error);
        return;
    }
    if (!b.ok) {
        // The lines, the sale's number and the return number stay for another try.
        Msg::error(b.error);
        return;
    }
    // The booking may have had to take another number, so the box, the message and the printout
    // all use the one it returned.
    if (b.billNo != r.billNo) {
        edtReturnNo->setText(b.billNo);
        Msg::info(QStringLiteral("退货单号%1已被使用，本单已保存为%2。").arg(r.billNo, b.billNo));
    }
    // Either check box is enough, the window's or the refund dialog's. Printing must come before
    // m_sale is reset below, because printReturn reads the handler and the customer from it.
    if (print || CheckBox1->isChecked())
        printReturn(b.billNo, due, r.refunded);
    PromptText = QStringLiteral("POS销售退货完成!");
    ShowPromptNotice();
    PromptText.clear();

    // The window is made ready for the next sale, with a new return number and the focus back in
    // the sale number box.
    m_lines.clear();
    m_sale.reset();
    m_saleNo.clear();
    refreshLines();
    Edit1->clear();
    NewReturnNo();
    Edit1->setFocus();
}

void Tfrmposth::printReturn(const QString &billNo, Currency due, Currency refunded)
{
    // The return is already booked when this runs, so a failure here is reported and does not undo
    // it.
    try {
        // The lines are read back from the booked bill, not taken from m_lines. The join leaves
        // out a line whose product is no longer in spxx, and a missing discount rate counts as 1,
        // no discount.
        const Report::MemoryTable rows = ReadPrintLines(
            QStringLiteral("select xsthsp.xsid, xsthsp.spid, xsthsp.sl, xsthsp.dj, xsthsp.zje,"
                           " coalesce(xsthsp.dzl,1) as dzl, xsthsp.zhje, spxx.spmc, spxx.ggxh, spxx.dw, spxx.ys"
                           " from xsthsp, spxx where xsthsp.xsid=:dh and xsthsp.spid=spxx.id"),
            {{QStringLiteral(":dh"), billNo}});
        SalesPreviewInput in;
        in.warehouse = CurWarehouseName;
        in.date = Clock::today();
        in.billNo = billNo;
        in.dueText = due.toString();
        in.paidText = refunded.toString();
        // The returned sale's salesperson, as the bill stores it.
        in.handler = handlerName(m_sale ? m_sale->handlerId : CurHandlerId);
        in.operatorName = CurUserName;
        in.customerName = CurCustomerName;
        in.customerId = m_sale ? m_sale->customerId : CurCustomerId;
        in.state = QStringLiteral("[已审核]");
        PrintBill(SalesReturnPrintJob(in, &rows), this);
    } catch (const std::exception &e) {
        Msg::error(Db::ErrorText(e));
    }
}

bool Tfrmposth::keyUp(QKeyEvent *k)
{
    // The result tells whether the key was used: true only for Enter in the sale number box or in
    // the quantity box.
    if (!isEnter(k))
        return false;
    if (focusWidget() == Edit1) {
        SpeedButton1Click();
        return true;
    }
    if (focusWidget() == Editsl) {
        quantityEntered();
        return true;
    }
    return false;
}

void ShowPosReturn()
{
    Tfrmposth window;
    Modal::exec(window);
}

// ---- the refund dialog -----------------------------------------------------------------------

Tfrmposthje::Tfrmposthje(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmposthje"));
    setWindowTitle(QStringLiteral("顾客退款"));
    auto *grid = new QGridLayout(this);
    // The amount due arrives as text, and text that cannot be read counts as zero.
    edtDue = new QLineEdit(PosAmountText(ReadAmountText(PayDueText).value_or(Currency())),
                           this);
    edtDue->setObjectName(QStringLiteral("edtDue"));
    edtDue->setReadOnly(true);
    edtDue->setFocusPolicy(Qt::NoFocus);
    edtPaid = new MoneyEdit(this);
    edtPaid->setObjectName(QStringLiteral("edtPaid"));
    // The refund starts out equal to the amount due, so the usual case needs only a confirmation.
    edtPaid->setValue(ReadAmountText(PayDueText).value_or(Currency()));
    cbKind = new QComboBox(this);
    cbKind->setObjectName(QStringLiteral("cbKind"));
    for (int i = 0; i < 4; ++i) {
        // The card takes money back only where the sale had one.
        if (i == 1 && CurMemberCardNo.isEmpty())
            continue;
        // The kind is stored as item data because positions shift when the card is left out: 信用卡
        // then sits at index 1 but still carries 3.
        cbKind->addItem(QString::fromUtf8(RefundKinds[i]), i + 1);
    }
    chkPrint = new QCheckBox(QStringLiteral("打印小票"), this);
    chkPrint->setObjectName(QStringLiteral("chkPrint"));
    auto *ok = button(QStringLiteral("确认"), "BitBtn1", this);
    auto *cancel = button(QStringLiteral("取消"), "BitBtn2", this);
    grid->addWidget(new QLabel(QStringLiteral("应退金额"), this), 0, 0);
    grid->addWidget(edtDue, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("实退金额"), this), 1, 0);
    grid->addWidget(edtPaid, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("退款方式"), this), 2, 0);
    grid->addWidget(cbKind, 2, 1);
    grid->addWidget(chkPrint, 3, 1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    grid->addLayout(row, 4, 0, 1, 2);
    connect(ok, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    edtPaid->setFocus();
}

void Tfrmposthje::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    edtPaid->setFocus();
    // With the preset selected, typing replaces it at once.
    edtPaid->selectAll();
}

bool Tfrmposthje::printReceipt() const
{
    return chkPrint->isChecked();
}

void Tfrmposthje::BitBtn1Click()
{
    const std::optional<Currency> paid = ReadAmountBox(edtPaid->text());
    if (!paid) {
        Msg::warning(QStringLiteral("实退金额必须是数字，请确认!"));
        edtPaid->setFocus();
        return;
    }
    if (*paid < Currency()) {
        Msg::warning(QStringLiteral("实退金额不能小于0，请确认!"));
        edtPaid->setFocus();
        return;
    }
    const Currency due = ReadAmountText(PayDueText).value_or(Currency());
    // Refunding less than is due passes without a question. More than is due is refused outright
    // for the stored-value card, while the other kinds ask first, with No as the default.
    if (*paid > due) {
        if (cbKind->currentData().toInt() == PayCard) {
            Msg::warning(PosCardRefundText(due));
            edtPaid->setFocus();
            return;
        }
        if (!Msg::confirmDefaultNo(QStringLiteral("实退金额大于应退金额，是否继续?"))) {
            edtPaid->setFocus();
            return;
        }
    }
    // The globals are written only after every check has passed, so a refused or cancelled dialog
    // leaves them untouched.
    RefundPaidText = paid->toString();
    RefundKindText = cbKind->currentText();
    PayKind = cbKind->currentData().toInt();
    // Starting from a fresh value drops the amounts of an earlier payment, so the refund stands
    // under the chosen kind alone.
    PayAmounts = TPayAmounts();
    PayAmounts.kind = PayKind;
    // The order follows RefundKinds: kind 3, 信用卡, takes index 2 and so fills credit.
    Currency *amounts[4] = {&PayAmounts.cash, &PayAmounts.card, &PayAmounts.credit,
                            &PayAmounts.voucher};
    *amounts[PayKind - 1] = *paid;
    accept();
}

bool ExecutePosRefund(bool *printReceipt)
{
    Tfrmposthje dialog;
    const bool ok = Modal::exec(dialog) == QDialog::Accepted;
    // The check box must be read here, while the dialog still exists. The pointer may be null, and
    // a cancelled dialog reports false.
    if (printReceipt)
        *printReceipt = ok && dialog.printReceipt();
    return ok;
}
