/*
 * Prompts for a member card number and password and leaves the outcome in the global CurMemberId,
 * which ShowMemberCardPrompt hands back. Enter in either box goes through eventFilter, which moves
 * on to the password or clicks the confirm button. btnOKClick then has CheckMemberCardAt judge the
 * card as of today and closes the prompt only for an empty number or an accepted card.
 */
#include "pos/hykh.h"

#include "platform/db/DbError.h"
#include "platform/text/Clock.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Msg.h"
#include "pos/posxs_held.h"
#include "shop/Globalsjxc.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

Tfrmhykh::Tfrmhykh(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmhykh"));
    setWindowTitle(QStringLiteral("读取会员卡号"));
    auto *grid = new QGridLayout(this);
    edtCard = new QLineEdit(this);
    edtCard->setObjectName(QStringLiteral("edtCard"));
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    grid->addWidget(new QLabel(QStringLiteral("会员卡号："), this), 0, 0);
    grid->addWidget(edtCard, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("会员密码："), this), 1, 0);
    grid->addWidget(edtPassword, 1, 1);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // Enter on "确定", where the password box's Enter leaves the focus, confirms.
    btnOK->setAutoDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    auto *note = new QLabel(QStringLiteral("注：如果卡号为空，已经选定的会员卡将被取消"), this);
    note->setObjectName(QStringLiteral("StatusBar1"));
    grid->addWidget(note, 3, 0, 1, 2);
    connect(btnOK, &QPushButton::clicked, this, &Tfrmhykh::btnOKClick);
    // ShowMemberCardPrompt returns CurMemberId without looking at the dialog's result, so
    // cancelling has to clear it here.
    connect(cancel, &QPushButton::clicked, this, [this] {
        CurMemberId = 0;
        reject();
    });
    edtCard->installEventFilter(this);
    edtPassword->installEventFilter(this);
    edtCard->setFocus();
}

bool Tfrmhykh::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // A scanner ends the card number with Enter: the password comes next, unless the
            // card has none, when that Enter confirms; Enter after the password confirms.
            bool password = true;
            try {
                // In the password box the first test is already false, so no lookup is made and
                // Enter confirms. A lookup that throws leaves the preset true, and the focus moves
                // to the password.
                password = watched == edtCard && MemberCardHasPassword(edtCard->text());
            } catch (const DbError &) {
                // The card check on "确定" says what is wrong.
            }
            if (watched == edtCard && password)
                edtPassword->setFocus();
            else if (watched == edtCard || watched == edtPassword)
                btnOK->click();
            // Swallowing the key keeps the dialog from also handling this Enter and pressing its
            // default button a second time.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Tfrmhykh::btnOKClick()
{
    // Only a truly empty box takes the member off the bill; blanks are not trimmed and go on to
    // the card check.
    if (edtCard->text().isEmpty()) {
        CurMemberId = 0;
        accept();
        return;
    }
    MemberCardAnswer answer;
    try {
        answer = CheckMemberCardAt(edtCard->text(), edtPassword->text(), Clock::today());
    } catch (const DbError &e) {
        CurMemberId = 0;
        Msg::error(e.message());
        return;
    }
    // A refused card is never the bill's member, even when the prompt is then closed.
    CurMemberId = answer.memberId;
    // An id of 0 marks a refusal: the message says why, and the prompt stays open for another try.
    if (answer.memberId == 0) {
        edtCard->setFocus();
        Msg::info(answer.message);
        return;
    }
    accept();
}

int ShowMemberCardPrompt()
{
    Tfrmhykh prompt;
    Modal::exec(prompt);
    return CurMemberId;
}
