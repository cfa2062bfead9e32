#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// The card prompt ("读取会员卡号"): card number and password. "确定" leaves the member's id in
// CurMemberId (0 for an empty card number); a wrong, disabled or expired card keeps the prompt
// open and leaves no member.
class Tfrmhykh : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmhykh(QWidget *parent = nullptr);

    void btnOKClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *edtCard = nullptr;
    QLineEdit *edtPassword = nullptr;
    QPushButton *btnOK = nullptr;
};

// Runs the prompt; the result is CurMemberId.
int ShowMemberCardPrompt();
