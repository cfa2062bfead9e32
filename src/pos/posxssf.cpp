/*
 * Takes the payment for a till bill in a dialog of two pages. The caller sets PayDueText and
 * CurMemberId first; the constructor reads them and offers the ways to pay that the card balance
 * allows. Typing keeps the amounts within bounds, and btnOKClick checks them, fills the shared
 * PayKind, PayAmounts and LastPosPayment, and turns to the result page. From there each way out
 * accepts the dialog, while leaving the payment page cancels it. The dialog books nothing itself:
 * it hands the amounts over in those shared variables.
 */
#include "pos/posxssf.h"

#include "platform/ui/TextContrast.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Msg.h"
#include "pos/PosMoney.h"
#include "pos/PosState.h"
#include "shop/BillShared.h"
#include "shop/Globalsjxc.h"
#include "shop/xs_reprint.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The button for index i gets the id i + 1, so the digit in each caption is also its id. The "&"
// makes Alt with that digit choose the kind.
const char *const KindCaptions[5] = {"现金(&1)", "储值卡(&2)", "信用卡(&3)", "代价券(&4)",
                                     "联合结账(&5)"};

// The pattern admits digits and at most one point, so no minus sign can be typed. It sets no limit
// on length and also lets an empty box or a lone point through, which is why btnOKClick still has
// the text read as an amount.
QLineEdit *amountBox(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), e));
    return e;
}

QLabel *big(const QString &text, QWidget *parent, int size, bool red = false)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPointSize(size);
    f.setBold(true);
    l->setFont(f);
    if (red)
        SetAccentText(l, Qt::red);
    return l;
}

} // namespace

Tfrmposxssf::Tfrmposxssf(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmposxssf"));
    setWindowTitle(QStringLiteral("零售收费"));
    setStyleSheet(QStringLiteral("QDialog { background: white; }"));

    // The balance starts at 0 and stays there without a member or when reading it fails. The card
    // then cannot pay a bill above 0, but the other kinds still work.
    CardAmount = Currency();
    if (CurMemberId != 0) {
        try {
            CardAmount = GetMemberBalanceById(CurMemberId);
        } catch (const std::exception &) {
        }
    }
    // Read once, before the widgets that show it or depend on it; a later change of PayDueText
    // does not reach this dialog.
    m_due = ReadAmountText(PayDueText).value_or(Currency());

    m_pages = new QStackedWidget(this);
    auto *pay = new QWidget;
    auto *result = new QWidget;
    m_pages->addWidget(pay);
    m_pages->addWidget(result);

    // ---- payment page
    auto *dueLabel = big(PosAmountText(m_due), pay, 20, true);
    dueLabel->setObjectName(QStringLiteral("lblDue"));
    singlePanel = new QWidget(pay);
    edtPaid = amountBox(singlePanel, "edtPaid");
    // Filled in with the amount due, so that exact cash needs no typing: Enter presses btnOK, the
    // default button.
    edtPaid->setText(PosPlainAmount(m_due));
    lblChange = big(PosAmountText(Currency()), singlePanel, 16);
    lblChange->setObjectName(QStringLiteral("lblChange"));
    auto *sg = new QGridLayout(singlePanel);
    sg->addWidget(new QLabel(QStringLiteral("实收金额："), singlePanel), 0, 0);
    sg->addWidget(edtPaid, 0, 1);
    sg->addWidget(new QLabel(QStringLiteral("找零金额："), singlePanel), 1, 0);
    sg->addWidget(lblChange, 1, 1);

    combinedPanel = new QWidget(pay);
    edtCash = amountBox(combinedPanel, "edtCash");
    edtCard = amountBox(combinedPanel, "edtCard");
    edtCredit = amountBox(combinedPanel, "edtCredit");
    edtVoucher = amountBox(combinedPanel, "edtVoucher");
    auto *cg = new QGridLayout(combinedPanel);
    const char *parts[4] = {"现金支付：", "储值卡支付：", "信用卡支付：", "代金券支付："};
    QLineEdit *boxes[4] = {edtCash, edtCard, edtCredit, edtVoucher};
    for (int i = 0; i < 4; ++i) {
        cg->addWidget(new QLabel(QString::fromUtf8(parts[i]), combinedPanel), i, 0);
        cg->addWidget(boxes[i], i, 1);
        boxes[i]->setText(QStringLiteral("0"));
        QLineEdit *box = boxes[i];
        // textEdited comes from the user's typing, not from setText, so partEdited can correct a
        // box without being called again.
        connect(box, &QLineEdit::textEdited, this, [this, box] { partEdited(box); });
    }
    combinedPanel->hide();
    // A part needs just some balance, unlike the card as the single kind further down. With 30 on
    // the card and 50 due, the card button is off, but a combined payment may take up to 30 from
    // it.
    edtCard->setEnabled(CurMemberId != 0 && CardAmount > Currency());

    lblKind = new QLabel(QStringLiteral("现金支付"), pay);
    lblKind->setObjectName(QStringLiteral("lblKind"));
    m_kinds = new QButtonGroup(this);
    auto *radios = new QHBoxLayout;
    for (int i = 0; i < 5; ++i) {
        m_radios[i] = new QRadioButton(QString::fromUtf8(KindCaptions[i]), pay);
        m_radios[i]->setObjectName(QStringLiteral("rbKind%1").arg(i + 1));
        m_kinds->addButton(m_radios[i], i + 1);
        radios->addWidget(m_radios[i]);
    }
    m_radios[0]->setChecked(true);
    // The card pays the whole bill only when its balance covers it.
    m_radios[1]->setEnabled(CurMemberId != 0 && CardAmount >= m_due);
    // idClicked is not sent by the setChecked above, so the starting state for cash (caption,
    // visible panel) is set by hand in this constructor and must match what kindChosen would set.
    connect(m_kinds, &QButtonGroup::idClicked, this, [this] { kindChosen(); });

    chkPrint = new QCheckBox(QStringLiteral("小票打印"), pay);
    chkPrint->setObjectName(QStringLiteral("chkPrint"));
    chkPrint->setChecked(true);
    btnOK = new QPushButton(QStringLiteral("确定(F5)"), pay);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnExit = new QPushButton(QStringLiteral("退出(F4)"), pay);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    btnExit->setAutoDefault(false);
    connect(btnOK, &QPushButton::clicked, this, &Tfrmposxssf::btnOKClick);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    // On the result page every key finishes the sale, F5 too.
    new QShortcut(QKeySequence(Qt::Key_F5), this, this, [this] {
        if (onResultPage())
            btnDone->click();
        else
            btnOK->click();
    });
    // A shortcut takes the key before keyPressEvent sees it, so F4 and F5 need their own branch
    // for the result page. On the payment page F4 cancels.
    new QShortcut(QKeySequence(Qt::Key_F4), this, this, [this] {
        if (onResultPage())
            btnDone->click();
        else
            btnExit->click();
    });
    connect(edtPaid, &QLineEdit::textEdited, this, &Tfrmposxssf::paidEdited);

    auto *pl = new QVBoxLayout(pay);
    auto *dueRow = new QHBoxLayout;
    dueRow->addWidget(big(QStringLiteral("应收金额："), pay, 14));
    dueRow->addWidget(dueLabel);
    dueRow->addStretch();
    pl->addLayout(dueRow);
    pl->addWidget(singlePanel);
    pl->addWidget(combinedPanel);
    auto *kindRow = new QHBoxLayout;
    kindRow->addWidget(new QLabel(QStringLiteral("付款方式："), pay));
    kindRow->addWidget(lblKind);
    kindRow->addStretch();
    pl->addLayout(kindRow);
    pl->addLayout(radios);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(chkPrint);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnExit);
    pl->addLayout(buttons);

    // ---- result page
    resDue = big(PosAmountText(m_due), result, 28, true);
    resDue->setObjectName(QStringLiteral("resDue"));
    resPaid = big(QString(), result, 28);
    resPaid->setObjectName(QStringLiteral("resPaid"));
    resChange = big(QString(), result, 28, true);
    resChange->setObjectName(QStringLiteral("resChange"));
    btnDone = new QPushButton(QStringLiteral("收费完成"), result);
    btnDone->setObjectName(QStringLiteral("btnDone"));
    // Never shown, but click() works on a hidden button: keys, shortcuts and the mouse all finish
    // the sale through it.
    btnDone->hide();
    connect(btnDone, &QPushButton::clicked, this, &QDialog::accept);
    auto *rl = new QGridLayout(result);
    rl->addWidget(big(QStringLiteral("应收金额："), result, 28), 0, 0);
    rl->addWidget(resDue, 0, 1);
    rl->addWidget(big(QStringLiteral("实收金额："), result, 28), 1, 0);
    rl->addWidget(resPaid, 1, 1);
    rl->addWidget(big(QStringLiteral("找零金额："), result, 28), 2, 0);
    rl->addWidget(resChange, 2, 1);
    rl->addWidget(big(QStringLiteral("按任意键返回..."), result, 14, true), 3, 0, 1, 2);
    // A press on one of the labels is passed on to the page around it, so one filter on the page
    // is enough.
    result->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    // With the text selected, the first digit typed replaces the amount filled in above.
    edtPaid->setFocus();
    edtPaid->selectAll();
}

bool Tfrmposxssf::printReceipt() const { return chkPrint->isChecked(); }
// Page 1 is the result page because it was added second; the order of the addWidget calls matters.
bool Tfrmposxssf::onResultPage() const { return m_pages->currentIndex() == 1; }

void Tfrmposxssf::kindChosen()
{
    const int id = m_kinds->checkedId();
    lblKind->setText(PosPayKindText(id) + QStringLiteral("支付"));
    combinedPanel->setVisible(id == PayCombined);
    singlePanel->setVisible(id != PayCombined);
    // Only cash gives change. The card, the credit card and the voucher are charged the amount
    // due, as the sale is booked and the receipt prints it, so the box holds that amount and
    // the change shown is 0: a cashier never reads change that is not handed out. (The parts
    // of a combined payment are held to the amount due as they are typed.)
    const bool cash = id == PayCash;
    // Going back to cash therefore finds the amount due in the box, not a sum typed before the
    // switch.
    if (!cash)
        edtPaid->setText(PosPlainAmount(m_due));
    edtPaid->setReadOnly(!cash);
    // setText sends no textEdited, so the change has to be worked out again here.
    paidEdited();
}

// The difference is negative while the typed amount is too small: with 50 due, a first digit 5
// gives -45. It is shown as it is; the refusal comes in btnOKClick.
void Tfrmposxssf::paidEdited()
{
    // While the box holds no number there is no change to show.
    const std::optional<Currency> paid = ReadAmountText(edtPaid->text());
    lblChange->setText(paid ? PosAmountText(*paid - m_due) : QString());
}

// Empty and unreadable text both count as 0 here. That suits the running sum while typing; before
// the payment is taken, amountsReadable has to tell the two apart.
Currency Tfrmposxssf::part(const QLineEdit *box) const
{
    return ReadAmountText(box->text()).value_or(Currency());
}

// Keeps the parts of a combined payment from exceeding the amount due by cutting back the box
// being typed in; the other boxes are left alone.
void Tfrmposxssf::partEdited(QLineEdit *box)
{
    // The balance limit comes first, so that the sum below already counts the reduced card part.
    // With a balance of 30, 100 due and 80 in cash, a typed 50 becomes 30 here and then 20 below.
    if (box == edtCard && part(edtCard) > CardAmount) {
        Msg::info(QStringLiteral("储值卡内余额：") + PosAmountText(CardAmount));
        edtCard->setText(PosPlainAmount(CardAmount));
    }
    const Currency sum = part(edtCash) + part(edtCard) + part(edtCredit) + part(edtVoucher);
    // The box gets what the other parts leave open. With 100 due and 60 in cash, a credit part of
    // 50 makes 110, and the box is set to 100 - (110 - 50) = 40.
    if (m_due - sum < Currency())
        box->setText(PosPlainAmount(m_due - (sum - part(box))));
}

// A box holding more digits than money has is named, never read as nothing paid.
bool Tfrmposxssf::amountsReadable()
{
    // Just the boxes of the chosen way to pay are looked at; text left in the hidden panel cannot
    // block the payment.
    const QList<std::pair<QLineEdit *, const char *>> boxes =
        m_kinds->checkedId() == PayCombined
        ? QList<std::pair<QLineEdit *, const char *>>{{edtCash, "现金支付"},
                                                       {edtCard, "储值卡支付"},
                                                       {edtCredit, "信用卡支付"},
                                                       {edtVoucher, "代金券支付"}}
        : QList<std::pair<QLineEdit *, const char *>>{{edtPaid, "实收金额"}};
    for (const auto &[box, name] : boxes) {
        // An empty box passes: as a part it counts as 0, and for cash btnOKClick refuses it with
        // the whole amount due as the shortfall, if there is one.
        if (box->text().trimmed().isEmpty() || ReadAmountText(box->text()))
            continue;
        Msg::info(QString::fromUtf8(name) + QStringLiteral("不是有效的金额，请重新输入。"));
        box->setFocus();
        box->selectAll();
        return false;
    }
    return true;
}

// Takes the payment in a fixed order: readable boxes, fresh shared values, the shortfall check,
// then the result page. A refusal returns to the payment page with the shared values already
// filled, so they count only once the dialog has been accepted.
void Tfrmposxssf::btnOKClick()
{
    if (!amountsReadable())
        return;
    // Both start anew at each press, so nothing from a refused attempt remains.
    LastPosPayment = Tpossf();
    PayAmounts = TPayAmounts();
    PayKind = m_kinds->checkedId();
    LastPosPayment->KindText = PosPayKindText(PayKind);
    switch (PayKind) {
    // The part is the amount due even if more cash is handed over; the surplus appears only in
    // LastPosPayment.
    case PayCash: PayAmounts.cash = m_due; break;
    case PayCard: PayAmounts.card = m_due; break;
    case PayCredit: PayAmounts.credit = m_due; break;
    case PayVoucher: PayAmounts.voucher = m_due; break;
    default:
        PayAmounts.cash = part(edtCash);
        PayAmounts.card = part(edtCard);
        PayAmounts.credit = part(edtCredit);
        PayAmounts.voucher = part(edtVoucher);
        break;
    }
    PayAmounts.kind = PayKind;
    LastPosPayment->AmountDue = m_due;
    LastPosPayment->AmountPaid = m_due;
    if (PayKind == PayCash) {
        const std::optional<Currency> paid = ReadAmountText(edtPaid->text());
        const Currency change = paid.value_or(Currency()) - m_due;
        // With 88.50 due and 100 handed over, AmountPaid is 100 and Change 11.50, while the cash
        // part stays 88.50.
        LastPosPayment->AmountPaid = paid.value_or(Currency());
        LastPosPayment->Change = change;
        if (!paid || change < Currency()) {
            // The shortfall itself: a "相差" is never negative, and an empty box owes all.
            Msg::info(QStringLiteral("实收金额小于应收金额,相差：")
                      + (m_due - paid.value_or(Currency())).toYuanText());
            return;
        }
        showResult(*paid, change);
        return;
    }
    // Every other kind is taken as it is booked: a single kind's part is the amount due (no
    // change), a combined payment's parts are held to it as they are typed.
    const Currency rest = m_due - (PayAmounts.cash + PayAmounts.card + PayAmounts.credit
                                   + PayAmounts.voucher);
    // For a single kind the rest is 0 and this check passes. A combined payment of 40 cash and 30
    // card on 100 due leaves 30 and is refused.
    if (rest > Currency()) {
        Msg::info(QStringLiteral("实收金额小于应收金额,相差：") + rest.toYuanText());
        return;
    }
    // From here on CardAmount is the charge to the card and no longer its balance. It must stay
    // after the check: following a refusal, partEdited still needs the balance as its limit.
    CardAmount = PayAmounts.card;
    // The rest is not above 0 here, so the first value is the sum of the parts and the second what
    // they exceed the amount due by, normally 0.
    showResult(m_due - rest, -rest);
}

// The step to the result page; nothing in this dialog leads back from it to the payment page.
void Tfrmposxssf::showResult(Currency paid, Currency change)
{
    resPaid->setText(PosAmountText(paid));
    resChange->setText(PosAmountText(change));
    btnOK->setDefault(false);
    m_pages->setCurrentIndex(1);
    // Comes after the page switch, which can move the focus. The dialog itself must hold it so
    // that the keys arrive in keyPressEvent and not in a box or button.
    setFocus();
}

void Tfrmposxssf::keyPressEvent(QKeyEvent *event)
{
    // "按任意键返回...": the payment is taken, so any key (Esc included) finishes the sale;
    // a modifier pressed alone is no key yet.
    if (onResultPage()) {
        switch (event->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
        case Qt::Key_AltGr:
            break;
        default:
            btnDone->click();
        }
        return;
    }
    // The payment page keeps the usual dialog keys: Enter presses the default button and Esc goes
    // to reject() below.
    QDialog::keyPressEvent(event);
}

// Esc, the window's close button and btnExit all arrive here; the connection to QDialog::reject
// reaches this override because the slot is virtual.
void Tfrmposxssf::reject()
{
    // Nothing on the result page may lose the payment: closing it finishes the sale.
    if (onResultPage()) {
        accept();
        return;
    }
    QDialog::reject();
}

// The mouse's counterpart to "any key": a press on the result page finishes the sale and goes no
// further.
bool Tfrmposxssf::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && onResultPage()) {
        btnDone->click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Runs the dialog and returns true once a payment was taken; the shared payment values are meant
// for that case alone.
bool ExecutePosPayment(bool *printReceipt)
{
    Tfrmposxssf dialog;
    const bool ok = Modal::exec(dialog) == QDialog::Accepted;
    // The pointer may be null. Otherwise it is also written after a cancel, with the check box as
    // it was left.
    if (printReceipt)
        *printReceipt = dialog.printReceipt();
    return ok;
}
