#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// "要求输入密码": asks for the password of a database file that refused the empty one.
class Tfrmsetpwd : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmsetpwd(QWidget *parent = nullptr);

    QLabel *Label1;
    QLineEdit *Edit1;       // shows "*"
    QPushButton *BitBtn1;   // "确认", default
    QPushButton *BitBtn2;   // "取消"
};

// Shows the prompt. On "确认" Password becomes the typed text and PasswordCancelled is
// cleared; otherwise PasswordCancelled is set and Password is left as it was.
void AskDatabasePassword(QString &Password);

// Tests answer the prompt without showing it: the hook gets the dialog before it would be
// shown and returns the result (QDialog::Accepted or Rejected).
using PasswordPromptHook = int (*)(Tfrmsetpwd &dialog);
void SetPasswordPromptHook(PasswordPromptHook hook);
