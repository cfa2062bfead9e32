/*
 * Lets one user, fixed when the dialog is made, replace his password. The OK handler works as a
 * chain of checks: the old password, then the length of the new one, then whether both entries
 * agree, and only then is it stored. A failed step shows its message and returns with the dialog
 * still open for another try; only a stored password closes it as accepted.
 */
#include "core/Password.h"

#include "core/AppCatalog.h"
#include "core/UserLogin.h"
#include "core/UserSql.h"
#include "platform/ui/Msg.h"
#include "platform/ui/WaitCursor.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

void logPasswordChange(const QString &result)
{
    WriteLog(QStringLiteral("更改密码"), result);
}

} // namespace

// CustomizeWindowHint switches off the default title bar buttons and WindowTitleHint brings back
// the title alone, so the dialog is left through its own buttons or Escape. The widgets get the
// dialog as parent, which deletes them.
TfrmPassword::TfrmPassword(const QString &userId, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_user(userId)
{
    setWindowTitle(QStringLiteral("更改密码"));
    lblUsername = new QLabel(userId, this);
    auto edit = [this] {
        auto *e = new QLineEdit(this);
        e->setEchoMode(QLineEdit::Password);
        e->clear();
        return e;
    };
    OldPassword = edit();
    edtPassword1 = edit();
    edtPassword2 = edit();
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    // Without this the button would become the default one when it gets the focus, and Enter would
    // cancel.
    btnCancel->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(new QLabel(QStringLiteral("更改密码:"), this), lblUsername);
    auto addRow = [&](const QString &caption, QLineEdit *e) {
        auto *label = new QLabel(caption, this);
        // The buddy makes the letter after & in the caption work: Alt+O moves to the old password
        // box.
        label->setBuddy(e);
        form->addRow(label, e);
    };
    addRow(QStringLiteral("旧密码(&O):"), OldPassword);
    addRow(QStringLiteral("新密码(&P):"), edtPassword1);
    addRow(QStringLiteral("确认新密码(&C):"), edtPassword2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, &TfrmPassword::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmPassword::btnOkClick()
{
    bool known = false;
    try {
        known = CheckLogin(m_user, OldPassword->text());
    } catch (const std::exception &e) {
        // A check that could not be carried out is not a wrong password, so it is shown as an
        // error and not logged as a failed change.
        UserSql::showError(UserSql::errorText(e));
        return;
    }
    if (!known) {
        // An old password longer than any stored one is told why: the limit, not just "wrong".
        const QString refusal = PasswordLengthRefusal(OldPassword->text());
        if (!refusal.isEmpty())
            Msg::show(refusal, Msg::DefaultCaption, Msg::Icon::Warning, Msg::Ok);
        else
            Msg::show(QStringLiteral("密码不正确，请重新输入密码。密码的字母必须使用正确的大小写。"
                                     "请确定是否因为疏忽而按下了Caps Lock"),
                      QStringLiteral("应用已琐定"), Msg::Icon::Error, Msg::Ok);
        logPasswordChange(QStringLiteral("失败"));
        return;
    }
    // A new password that cannot be stored whole is refused, never cut short: what is
    // confirmed here must log in as it was typed.
    for (const QLineEdit *box : {edtPassword1, edtPassword2}) {
        // Both boxes are measured before they are compared, so an overlong entry is reported for
        // its length even when the two also differ.
        const QString refusal = PasswordLengthRefusal(box->text());
        if (refusal.isEmpty())
            continue;
        Msg::show(refusal, Msg::DefaultCaption, Msg::Icon::Warning, Msg::Ok);
        edtPassword1->clear();
        edtPassword2->clear();
        edtPassword1->setFocus();
        return;
    }
    if (edtPassword1->text() != edtPassword2->text()) {
        Msg::show(QStringLiteral("您输入的密码不匹配。请在两个文本框中输入新密码。"),
                  Msg::DefaultCaption, Msg::Icon::Warning, Msg::Ok);
        edtPassword1->clear();
        edtPassword2->clear();
        edtPassword1->setFocus();
        return;
    }
    try {
        // Lives only inside the try block, so the wait cursor is gone before either the error or
        // the success message appears.
        WaitCursor wait;
        StorePassword(m_user, edtPassword1->text());
    } catch (const std::exception &e) {
        UserSql::showError(UserSql::errorText(e));
        return;
    }
    Msg::show(QStringLiteral("【") + m_user + QStringLiteral("】密码修改成功!"), Msg::DefaultCaption,
              Msg::Icon::Information, Msg::Ok);
    logPasswordChange(QStringLiteral("成功"));
    accept();
}

void ShowChangePasswordDialog(const QString &UserId)
{
    TfrmPassword dialog(UserId);
    dialog.exec();
}
