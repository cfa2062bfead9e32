#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

// The top-up dialog ("会员卡充值") for the card in CurMemberCardNo: the amount credited, the
// amount paid (following the credit as it is typed) and a note; "确定" books it (TopUpMember).
class Tfrmhyxf : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmhyxf(QWidget *parent = nullptr);

    void BitBtn1Click();
    void BitBtn2Click() { reject(); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_cardNo;
    QLineEdit *edtAmount = nullptr;   // 充卡金额 (je)
    QLineEdit *edtPaid = nullptr;     // 实际缴费
    QLineEdit *edtNote = nullptr;
    QCheckBox *chkPrint = nullptr;
};

void ShowMemberTopUp();
