/*
 * Credits a member card with a top-up. The constructor takes the card from the global
 * CurMemberCardNo and shows its balance and holder read-only beside the boxes to fill in.
 * BitBtn1Click passes the typed amounts to TopUpMember, which checks and books them, and the
 * dialog closes only when that returns no text.
 */
#include "pos/hyxf.h"

#include "core/Globals.h"
#include "platform/text/Clock.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Msg.h"
#include "pos/PosMoney.h"
#include "pos/PosState.h"
#include "pos/hygl_data.h"
#include "shop/Globalsjxc.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The card number is copied once, so a later change of CurMemberCardNo cannot switch the card
// being credited.
Tfrmhyxf::Tfrmhyxf(QWidget *parent)
    : QDialog(parent), m_cardNo(CurMemberCardNo)
{
    setObjectName(QStringLiteral("frmhyxf"));
    setWindowTitle(QStringLiteral("会员卡充值"));
    auto *grid = new QGridLayout(this);
    const auto box = [this](const char *name, const QString &value, bool readOnly) {
        auto *e = new QLineEdit(value, this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(readOnly);
        return e;
    };
    QString balance, name;
    // These two values are for display only, so a failed read does not stop the dialog. If the
    // balance fails, the name is not read either and both stay blank.
    try {
        balance = PosAmountText(GetMemberBalance(m_cardNo));
        name = GetMemberName(m_cardNo);
    } catch (const std::exception &) {
    }
    // The list's order is the grid's order, and the three editable boxes are stored in their
    // members while it is built.
    const QList<std::pair<QString, QLineEdit *>> rows{
        {QStringLiteral("会员卡号"), box("edtCard", m_cardNo, true)},
        {QStringLiteral("卡内金额"), box("edtBalance", balance, true)},
        {QStringLiteral("会员姓名"), box("edtName", name, true)},
        {QStringLiteral("充卡金额"), edtAmount = box("edtAmount", QString(), false)},
        {QStringLiteral("实际缴费"), edtPaid = box("edtPaid", QString(), false)},
        {QStringLiteral("经 办 人"), box("edtOperator", CurUserName, true)},
        {QStringLiteral("备    注"), edtNote = box("edtNote", QString(), false)},
    };
    for (int i = 0; i < rows.size(); ++i) {
        grid->addWidget(new QLabel(rows[i].first, this), i, 0);
        grid->addWidget(rows[i].second, i, 1);
    }
    // The paid amount follows the credit on every key; a bonus is typed over it afterwards.
    connect(edtAmount, &QLineEdit::textEdited, edtPaid, &QLineEdit::setText);
    chkPrint = new QCheckBox(QStringLiteral("打印小票"), this);
    chkPrint->setObjectName(QStringLiteral("chkPrint"));
    // Seven rows fill grid rows 0 to 6, so the check box lands in row 7 and the buttons in row 8.
    grid->addWidget(chkPrint, int(rows.size()), 1);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    auto *quit = new QPushButton(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(quit);
    grid->addLayout(buttons, int(rows.size()) + 1, 0, 1, 2);
    connect(ok, &QPushButton::clicked, this, &Tfrmhyxf::BitBtn1Click);
    connect(quit, &QPushButton::clicked, this, &Tfrmhyxf::BitBtn2Click);
}

void Tfrmhyxf::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    edtAmount->setFocus();
}

void Tfrmhyxf::BitBtn1Click()
{
    // An amount of 100 with 80 paid is recorded with a bonus of 20.
    const TopUpResult r = TopUpMember(m_cardNo, edtAmount->text(), edtPaid->text(), CurUserName,
                                      edtNote->text(), Clock::now());
    if (!r.text.isEmpty()) {
        if (r.box == TopUpBox::Amount)
            edtAmount->setFocus();
        else if (r.box == TopUpBox::Paid)
            edtPaid->setFocus();
        // A refusal that points at a box is shown as information; conversion errors and failures
        // without a box are shown as errors.
        if (r.box != TopUpBox::None && !r.conversion)
            Msg::info(r.text);
        else
            Msg::error(r.text);
        return;
    }
    // The notice takes its text from the global PromptText, which is cleared afterwards so that it
    // does not linger.
    PromptText = QStringLiteral("会员卡:") + m_cardNo + QStringLiteral(" 充值成功!");
    ShowPromptNotice();
    PromptText.clear();
    accept();
}

void ShowMemberTopUp()
{
    Tfrmhyxf dialog;
    Modal::exec(dialog);
}
