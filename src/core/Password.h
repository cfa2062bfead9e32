#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// A user changes his password: the old one first, the new one twice.
class TfrmPassword : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPassword(const QString &userId, QWidget *parent = nullptr);

    void btnOkClick();

    QLabel *lblUsername;
    QLineEdit *OldPassword;
    QLineEdit *edtPassword1;
    QLineEdit *edtPassword2;
    QPushButton *btnOk;
    QPushButton *btnCancel;

private:
    QString m_user;
};

// Shows the change-password dialog for the user.
void ShowChangePasswordDialog(const QString &UserId);
