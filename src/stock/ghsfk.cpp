/*
 * Shows the voucher window for paying a supplier or taking money from a customer, and hands what
 * was entered to BookPartnerPayment. The constructor builds the controls, and the first show fills
 * them from shop-wide variables that the caller must set beforehand, such as PayAllOpenBills and
 * CurOwedAmount. btnOKClick checks the input, books, logs, prints and closes, in that order.
 * Printing reads the controls and BillStateCaption, so both must be up to date before it starts.
 * The two sides differ in their VoucherLook and PaymentKind; the subclasses at the end only fix
 * the side.
 */
#include "stock/ghsfk.h"

#include "core/AppCatalog.h"
#include "core/Globals.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/MoneyEdit.h"
#include "platform/ui/Msg.h"
#include "platform/ui/ChineseDates.h"
#include "shop/BillPrint.h"
#include "shop/BillWidgets.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopGrid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// What differs on the screen between the two vouchers.
struct VoucherLook {
    QString caption;
    QString partnerLabel;
    QString templateName;
    QString partnerVariable;   // ghsmc / khmc
    // Where printJob looks up the partner's phone and address by id.
    QString partnerTable;
    QString logPrefix;         // "支付" / "收款"
    QString logApp;
    QString notice;
    QString verb;              // "付款" / "收款": the date, method and amount labels
    // The size with the open-bills box; fitOpenBills may widen it.
    QSize full;
    int shrunk;                // the height without the open-bills box (one-bill mode)
};

// Both looks are built on the first call and kept for the life of the program, so the references
// callers hold stay valid.
const VoucherLook &lookOf(PaymentSide side)
{
    static const VoucherLook supplier{
        QStringLiteral("付款单（供货商）"), QStringLiteral("供 货 商："),
        QStringLiteral("ghsfk.rmf"), QStringLiteral("ghsmc"), QStringLiteral("ghsxx"),
        QStringLiteral("支付"), QStringLiteral("供货商付款"), QStringLiteral("对供货商付款成功!"),
        QStringLiteral("付款"), QSize(407, 417), 253};
    static const VoucherLook customer{
        QStringLiteral("收款单（客户）"), QStringLiteral("客户名称："),
        QStringLiteral("khfk.rmf"), QStringLiteral("khmc"), QStringLiteral("khxx"),
        QStringLiteral("收款"), QStringLiteral("客户收款"), QStringLiteral("收款成功!"),
        QStringLiteral("收款"), QSize(404, 409), 250};
    return side == PaymentSide::Supplier ? supplier : customer;
}

// For values the window sets itself. The user can still select and copy the text, which a disabled
// box would not allow.
QLineEdit *readOnlyBox(QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setReadOnly(true);
    e->setFrame(false);
    return e;
}

} // namespace

// Builds and connects the controls but reads none of the partner's data; that waits for
// FormActivate. Each control has this window or the group box as parent and is deleted with it.
PaymentVoucherWindow::PaymentVoucherWindow(PaymentSide side, int partnerId, QWidget *parent)
    : QDialog(parent), m_side(side), m_partnerId(partnerId)
{
    const VoucherLook &look = lookOf(side);
    setWindowTitle(look.caption);
    auto *v = new QVBoxLayout(this);
    auto *form = new QGridLayout;
    labelPartner = new QLabel(this);
    labelPartner->setObjectName(side == PaymentSide::Supplier ? QStringLiteral("labelghs")
                                                              : QStringLiteral("labelkh"));
    editdh = readOnlyBox(this);
    editdh->setObjectName(QStringLiteral("editdh"));
    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    SetChineseDateFormat(DateTimePicker1, QStringLiteral("yyyy年M月d日 dddd"));
    DateTimePicker1->setCalendarPopup(true);
    editqkje = readOnlyBox(this);
    editqkje->setObjectName(QStringLiteral("editqkje"));
    editskje = new MoneyEdit(this);
    editskje->setObjectName(QStringLiteral("editskje"));
    skfs = new QComboBox(this);
    skfs->setObjectName(QStringLiteral("skfs"));
    jbr = new QComboBox(this);
    jbr->setObjectName(QStringLiteral("jbr"));
    bz = new QLineEdit(this);
    bz->setObjectName(QStringLiteral("bz"));
    // The order here is the order on the screen: the loop below puts entry i in grid row i, label
    // left and control right.
    const QList<QPair<QString, QWidget *>> rows = {
        {QStringLiteral("欠款金额："), editqkje}, {look.partnerLabel, labelPartner},
        {QStringLiteral("单    号："), editdh},
        {look.verb + QStringLiteral("日期："), DateTimePicker1},
        {look.verb + QStringLiteral("方式："), skfs},
        {QStringLiteral("经 办 人："), jbr},
        {QStringLiteral("备    注："), bz},
        {look.verb + QStringLiteral("金额："), editskje}};
    for (int i = 0; i < rows.size(); ++i) {
        form->addWidget(new QLabel(rows.at(i).first, this), i, 0);
        form->addWidget(rows.at(i).second, i, 1);
    }
    v->addLayout(form);

    RadioGroup1 = new QGroupBox(QStringLiteral("将自动补齐差额的单据"), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto *gv = new QVBoxLayout(RadioGroup1);
    openBills = new DataSet(Db::shared(), this);
    openBills->setReadOnly(true);
    // Set as a hook rather than called once, because the fields exist only after the query has
    // been opened, which happens in FormActivate.
    openBills->AfterOpen = [](DataSet &ds) {
        for (const char *f : {"yfje", "sfje", "yhje", "qkje"})
            SetMoneyFormat(&ds, QString::fromLatin1(f));
    };
    m_source = new DataSource(openBills, this);
    DBGridEh2 = new DataGrid(RadioGroup1);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    DBGridEh2->setDataSource(m_source);
    SetupShopGrid(*DBGridEh2, true, false);
    AddShopGridColumns(*DBGridEh2, {{"id", "单据编号"}, {"yfje", "应收金额"}, {"sfje", "实收金额"},
                                    {"yhje", "优惠金额"}, {"qkje", "欠款金额"}});
    SetShopGridWidths(*DBGridEh2, {{"id", 104}, {"yfje", 64}, {"sfje", 64}, {"yhje", 64},
                                   {"qkje", 64}});
    DBGridEh2->setFooterRowCount(1);
    // Columns 1 to 4 are the amounts and get a sum; column 0 is the bill number.
    for (int c = 1; c <= 4; ++c)
        DBGridEh2->setFooter(c, 0, FooterCell::Sum);
    gv->addWidget(DBGridEh2);
    // The stretch of 1 gives spare height to the bill list, while the form and buttons keep
    // theirs.
    v->addWidget(RadioGroup1, 1);

    auto *buttons = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("确认(F5)"), this);
    btnExit = new QPushButton(QStringLiteral("退出(F6)"), this);
    btnPrint = new QPushButton(QStringLiteral("打印预览(F9)"), this);
    for (QPushButton *b : {btnOK, btnExit, btnPrint}) {
        // Buttons in a QDialog are auto-default otherwise, and Enter in an input box could then
        // press one, such as the one that books.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    v->addLayout(buttons);
    setFixedSize(look.full);

    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnPrint, &QPushButton::clicked, this, &PaymentVoucherWindow::btnPrintClick);
    connect(jbr, &QComboBox::currentIndexChanged, this, &PaymentVoucherWindow::jbrChange);
    // F5 and F9 go through click(), so a key does just what the mouse does and nothing while the
    // button is disabled. Returning true marks the key as handled.
    KeyPreview::install(this, [this](QKeyEvent *e) {
        switch (e->key()) {
        case Qt::Key_F5:
            btnOK->click();
            return true;
        case Qt::Key_F6:
        case Qt::Key_Escape:
            reject();
            return true;
        case Qt::Key_F9:
            btnPrint->click();
            return true;
        default:
            return false;
        }
    });
    // Comes last because it fills the skfs box created above.
    FormCreate();
}

void PaymentVoucherWindow::FormCreate()
{
    // printJob prints this state, so a preview made before the booking is marked as not yet
    // approved.
    BillStateCaption = QStringLiteral("[未审核]");
    FillComboDistinct(skfs, QStringLiteral("fkfs"), QStringLiteral("fkfs"));
    // Without this entry an empty list would leave no method to select, and the voucher would be
    // stored with a blank one.
    if (skfs->count() == 0)
        skfs->addItem(QStringLiteral("现金"));
    skfs->setCurrentIndex(0);
}

// Qt calls this on every show, also after the window was hidden; FormActivate itself sees to it
// that the filling happens once.
void PaymentVoucherWindow::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormActivate();
}

// Hides the box and fixes the new height at the current width. Nothing brings the box back, as the
// mode does not change while the window lives.
void PaymentVoucherWindow::shrink(int height)
{
    RadioGroup1->hide();
    setFixedSize(width(), height);
}

void PaymentVoucherWindow::FormActivate()
{
    if (m_activated)
        return;
    // Set before the work starts, so that a show event arriving during it, for instance while the
    // error message below is open, returns at once.
    m_activated = true;
    const VoucherLook &look = lookOf(m_side);
    const PaymentKind &kind = PaymentKindOf(m_side);
    const bool supplier = m_side == PaymentSide::Supplier;
    if (!PayAllOpenBills)
        shrink(look.shrunk);
    labelPartner->setText(supplier ? CurSupplierName : CurCustomerName);
    DateTimePicker1->setDate(Clock::today());
    // Only a proposal: the booking draws another number if this one is taken by then.
    editdh->setText(supplier ? GetSupplierPaymentNo(kind.prefix)
                             : GetCustomerPaymentNo(kind.prefix));
    editqkje->setText(CurOwedAmount.toMoneyText());
    // The full debt is offered as the amount; the user may type less or more.
    editskje->setValue(CurOwedAmount);

    {
        // Filling the box changes its index, which would run jbrChange before the ids are attached
        // and set CurHandlerId to 0. It is therefore set by hand below: a single employee with id
        // 7 gives index 0 and 7, while three give index -1 and 0 until one is chosen.
        const QSignalBlocker block(jbr);
        const QList<int> ids = FillHandlerBox(jbr);
        for (int i = 0; i < ids.size(); ++i)
            jbr->setItemData(i, ids.at(i));
        // Only a shop with one employee has its handler chosen for it.
        jbr->setCurrentIndex(ids.size() == 1 ? 0 : -1);
        CurHandlerId = ids.size() == 1 ? ids.first() : 0;
    }

    if (PayAllOpenBills) {
        try {
            OpenDataSet(openBills, OpenBillsSql(m_side), {{QStringLiteral("hostid"), m_partnerId}});
        } catch (const std::exception &e) {
            // After the message the method goes on: the data set is not active, so the box is
            // hidden as if there were no open bills.
            Msg::error(Db::ErrorText(e));
        }
        DBGridEh2->refreshFooters();
        // Hiding the box does not change the mode. The voucher is still booked for all bills, and
        // if none is open, the whole amount becomes the remainder.
        if (!openBills->active() || openBills->isEmpty())
            shrink(250);
        else
            fitOpenBills();
    }
}

void PaymentVoucherWindow::fitOpenBills()
{
    // The columns widen to the amounts they show; the window widens with them, so that the
    // last of them, 欠款金额, stays in view.
    const int need = WidthForAllColumns(*DBGridEh2);
    // With a grid 360 wide that needs 400, the window grows by 40. It is never made narrower.
    if (need > DBGridEh2->width())
        setFixedSize(width() + need - DBGridEh2->width(), height());
}

void PaymentVoucherWindow::jbrChange()
{
    // An empty selection has no item data, so it is given as 0. btnOKClick passes CurHandlerId on
    // as the voucher's handler.
    CurHandlerId = jbr->currentIndex() < 0 ? 0 : jbr->currentData().toInt();
}

bool PaymentVoucherWindow::btnOKClick()
{
    const std::optional<Currency> typed =
        editskje->amountForSave(lookOf(m_side).verb + QStringLiteral("金额"));
    // No usable amount: the window stays open for the user to correct it.
    if (!typed)
        return false;
    const Currency amount = *typed;
    // An amount of 0 is taken as leaving: the window closes as cancelled, with nothing booked and
    // no question asked.
    if (amount.isZero()) {
        openBills->close();
        reject();
        return false;
    }
    if (jbr->currentText().isEmpty()) {
        Msg::show(QStringLiteral("经办人不能为空！"), Msg::DefaultCaption, Msg::Icon::Question,
                  Msg::Ok);
        return false;
    }
    // Asked last, after the input has passed its checks, because this window offers no way to
    // change a voucher once booked.
    if (!Msg::confirm(QStringLiteral("单据保存后不能再修改，是否确定保存?")))
        return false;

    const bool supplier = m_side == PaymentSide::Supplier;
    PaymentVoucher v;
    v.partnerId = m_partnerId;
    v.partnerName = labelPartner->text();
    v.allBills = PayAllOpenBills;
    // Filled in both modes, but the booking reads it only when allBills is false.
    v.billNo = supplier ? CurPurchaseBillId : CurSalesBillId;
    v.amount = amount;
    // Formatted from the parsed amount, so the memos and the log show the sum that was booked,
    // whatever way it was typed.
    v.amountText = amount.toMoneyText();
    v.date = DateTimePicker1->date();
    v.method = skfs->currentText();
    v.handlerId = CurHandlerId;
    v.handlerName = jbr->currentText();
    v.operatorName = CurUserName;
    v.voucherNo = editdh->text();
    const PaymentBooking r = BookPartnerPayment(m_side, v);
    if (!r.ok) {
        // A missing partner is for the user to put right, so it is shown as a notice; other
        // failures are shown as errors. The two are told apart by comparing the text.
        if (r.error == PaymentKindOf(m_side).partnerRefusal)
            Msg::info(r.error);
        else
            Msg::error(r.error);
        return false;
    }
    // The number may have changed during the booking, and the print takes it from this box.
    editdh->setText(r.voucherNo);
    editskje->setValue(amount);

    const VoucherLook &look = lookOf(m_side);
    WriteLog(look.logPrefix + v.partnerName + QStringLiteral("单号：") + r.voucherNo
                 + QStringLiteral("金额:") + v.amountText + QStringLiteral("元。"),
             look.logApp);
    // Must stand before btnPrintClick, or the booked voucher would be printed as not approved.
    BillStateCaption = QStringLiteral("[已审核]");
    PromptText = look.notice;
    ShowPromptNotice();
    // Emptied once shown, so that this notice is not left behind in the shared variable.
    PromptText.clear();
    // Printed before the window closes, since the job is put together from its controls.
    btnPrintClick();
    openBills->close();
    accept();
    return true;
}

// Collects the values from the controls, not from the stored voucher, so the same job serves a
// preview before booking and the print after it. The names given to set are the variables handed
// to the template and must match it.
BillPrintJob PaymentVoucherWindow::printJob() const
{
    const VoucherLook &look = lookOf(m_side);
    BillPrintJob job;
    job.templateName = look.templateName;
    job.company = CompanyVariables::Issuer;
    job.state = BillStateCaption;
    auto set = [&job](const QString &name, const QString &value) {
        job.variables.append({name, value});
    };
    // One value feeds both dxje and sfje, so the amount in words and the one in figures cannot
    // differ.
    const Currency amount = editskje->value();
    set(QStringLiteral("rq"), Db::day(DateTimePicker1->date()));
    set(QStringLiteral("dh"), editdh->text());
    try {
        if (Db::exists(Db::shared(), QStringLiteral("gsxx"), QStringLiteral("1=1")))
            set(QStringLiteral("dw"), QString());
    } catch (const std::exception &) {
        // The company lines are the print's own business; a missing table prints without.
    }
    set(look.partnerVariable, labelPartner->text());
    // The voucher's own partner: two partners may share a name.
    QString phone, address;
    // A table name cannot be bound as a parameter, so it is put into the text from the fixed
    // VoucherLook; the id is bound. A missing row or a failed query leaves both contacts empty.
    try {
        QSqlQuery q = Db::run(Db::shared(),
                              QStringLiteral("select lxdh, lxdz from %1 where id=:id")
                                  .arg(look.partnerTable),
                              {{QStringLiteral(":id"), m_partnerId}});
        if (q.next()) {
            phone = q.value(0).toString();
            address = q.value(1).toString();
        }
    } catch (const std::exception &) {
        // Printed without the contacts.
    }
    set(QStringLiteral("lxdh"), phone);
    set(QStringLiteral("lxdz"), address);
    set(QStringLiteral("fkfs"), skfs->currentText());
    set(QStringLiteral("dxje"), MoneyToChinese(amount));
    set(QStringLiteral("sfje"), amount.toString());
    set(QStringLiteral("jbr"), jbr->currentText());
    set(QStringLiteral("czy"), CurUserName);
    set(QStringLiteral("bz"), bz->text());
    return job;
}

// Builds the job anew each time, so a repeated preview shows what the controls hold now.
void PaymentVoucherWindow::btnPrintClick()
{
    PrintBill(printJob(), this);
}

Tfrmghsfk::Tfrmghsfk(int supplierId, QWidget *parent)
    : PaymentVoucherWindow(PaymentSide::Supplier, supplierId, parent)
{
}

Tfrmkhfk::Tfrmkhfk(int customerId, QWidget *parent)
    : PaymentVoucherWindow(PaymentSide::Customer, customerId, parent)
{
}

// Returns only after the window has closed, and does not say whether a payment was booked.
void ShowSupplierPayment(int supplierId)
{
    Tfrmghsfk w(supplierId);
    Modal::exec(w);
}

// The customer's counterpart, with the same blocking call and no result.
void ShowCustomerReceipt(int customerId)
{
    Tfrmkhfk w(customerId);
    Modal::exec(w);
}
