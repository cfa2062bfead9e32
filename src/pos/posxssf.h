#pragma once

#include "platform/text/Currency.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

// The payment of a till bill ("零售收费"): cash, the member's stored-value card, a credit card,
// a voucher or a mix of them. "确定(F5)" checks that enough is received and shows the change on
// the result page, where any confirming key closes the dialog with OK; only cash gives change,
// every other kind takes the amount due, as the sale is booked. It reads PayDueText and
// CurMemberId and leaves PayKind, PayAmounts, CardAmount and LastPosPayment. Widgets carry
// object names for tests.
class Tfrmposxssf : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmposxssf(QWidget *parent = nullptr);

    void btnOKClick();
    bool printReceipt() const;
    bool onResultPage() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void kindChosen();
    void paidEdited();
    void partEdited(QLineEdit *box);
    Currency part(const QLineEdit *box) const;
    bool amountsReadable();
    void showResult(Currency paid, Currency change);

    Currency m_due;
    QStackedWidget *m_pages = nullptr;
    QLabel *lblKind = nullptr;
    QLineEdit *edtPaid = nullptr;
    QLabel *lblChange = nullptr;
    QWidget *singlePanel = nullptr;
    QWidget *combinedPanel = nullptr;
    QLineEdit *edtCash = nullptr;
    QLineEdit *edtCard = nullptr;
    QLineEdit *edtCredit = nullptr;
    QLineEdit *edtVoucher = nullptr;
    QButtonGroup *m_kinds = nullptr;
    QRadioButton *m_radios[5] = {};
    QCheckBox *chkPrint = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnExit = nullptr;
    QLabel *resDue = nullptr;
    QLabel *resPaid = nullptr;
    QLabel *resChange = nullptr;
    QPushButton *btnDone = nullptr;
};

// Runs the payment dialog; true only when it closed through "收费完成". *printReceipt tells
// whether "小票打印" was left checked.
bool ExecutePosPayment(bool *printReceipt = nullptr);
