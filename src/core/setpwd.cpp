/*
 * Asks for a database password in a modal dialog and reports the outcome through the caller's
 * string and the shared PasswordCancelled flag. A hook, when set, stands in for showing the
 * dialog.
 */
#include "core/setpwd.h"

#include "core/DataModule.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
PasswordPromptHook promptHook = nullptr;
}

// These hints give a title bar without a close button; Escape still rejects the dialog, which
// counts as cancelling.
Tfrmsetpwd::Tfrmsetpwd(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("要求输入密码"));
    auto *layout = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("请输入密码:"), this);
    Edit1 = new QLineEdit(this);
    Edit1->setEchoMode(QLineEdit::Password);
    Label1->setBuddy(Edit1);
    layout->addWidget(Label1);
    layout->addWidget(Edit1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtn1 = new QPushButton(QStringLiteral("确认"), this);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("取消"), this);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    setFixedWidth(280);
}

void AskDatabasePassword(QString &Password)
{
    Tfrmsetpwd dialog;
    const int result = promptHook ? promptHook(dialog) : dialog.exec();
    if (result == QDialog::Accepted) {
        // An empty text is accepted too, so callers have to tell a cancel by PasswordCancelled and
        // not by an empty Password.
        Password = dialog.Edit1->text();
        PasswordCancelled = false;
    } else {
        PasswordCancelled = true;
    }
}

void SetPasswordPromptHook(PasswordPromptHook hook)
{
    promptHook = hook;
}
