#pragma once

#include <QDialog>

#include "platform/text/Currency.h"

class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

// The membership fee of a monthly income: in service 0.5 % up to 3000, 1 % up to 5000, 1.5 %
// up to 10000, 2 % above; retired 0.5 % up to 5000, 1 % above. Exact to the fen.
Currency MembershipFee(bool retired, qint64 income);
// The rate text shown beside the calculator for the group.
QString MembershipFeeRates(bool retired);

// "党费计算器"
class TfrmCacl : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmCacl(QWidget *parent = nullptr);

    void btnCalcClick();   // 计算
    void setRetired(bool retired);
    void setIncomeText(const QString &text);
    QString feeText() const;
    QString ratesText() const;

private:
    void showRates();

    QRadioButton *rbInService = nullptr;
    QRadioButton *rbRetired = nullptr;
    QLineEdit *edtIncome = nullptr;
    QLineEdit *edtFee = nullptr;
    QPlainTextEdit *memoRates = nullptr;
};

void ShowFeeCalculator();
