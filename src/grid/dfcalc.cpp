/*
 * Works out a membership fee from a monthly income and offers it in a small modal dialog. The
 * radio pair picks the scale: switching it rewrites the rate text at once, while the fee is worked
 * out only when the button is pressed. The brackets stand twice, as numbers in MembershipFee and
 * as prose in MembershipFeeRates, so a change to one needs the same change in the other.
 */
#include "grid/dfcalc.h"

#include "platform/ui/Msg.h"
#include "platform/ui/PlainTextBox.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// The whole income is charged at the rate of its bracket, not slice by slice: in service, 3000
// gives 15 yuan but 3001 gives 30.01. Each test relies on the ones before it having failed, so
// their order matters.
Currency MembershipFee(bool retired, qint64 income)
{
    // The rate in thousandths: a fee is income × rate, kept exact in ten-thousandths of a yuan.
    int perMille;
    if (retired)
        perMille = income <= 5000 ? 5 : 10;
    else if (income <= 3000)
        perMille = 5;
    else if (income <= 5000)
        perMille = 10;
    else if (income <= 10000)
        perMille = 15;
    else
        perMille = 20;
    // Integer arithmetic throughout, so nothing is rounded. An income of 4000 in service gives
    // 4000 × 10 × 10 = 400000 ten-thousandths, which is 40 yuan.
    return Currency::fromRaw(income * perMille * (Currency::Scale / 1000));
}

QString MembershipFeeRates(bool retired)
{
    if (retired)
        return QStringLiteral("5000元及以下:0.5％ \r\n5000元以上:1％");
    return QStringLiteral("3000元（含）以下:0.5％\r\n3000－5000元（含）:1％\r\n"
                          "5000－10000元（含）:1.5％\r\n10000元以上:2％");
}

TfrmCacl::TfrmCacl(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCacl"));
    setWindowTitle(QStringLiteral("党费计算器"));
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("RadioGroup1"));
    auto *groupBox = new QHBoxLayout(group);
    rbInService = new QRadioButton(QStringLiteral("在职"), group);
    rbInService->setObjectName(QStringLiteral("rbInService"));
    rbRetired = new QRadioButton(QStringLiteral("离退休"), group);
    rbRetired->setObjectName(QStringLiteral("rbRetired"));
    rbInService->setChecked(true);
    groupBox->addWidget(rbInService);
    groupBox->addWidget(rbRetired);
    layout->addWidget(group);
    auto *form = new QFormLayout;
    edtIncome = new QLineEdit(this);
    edtIncome->setObjectName(QStringLiteral("edtIncome"));
    edtFee = new QLineEdit(this);
    edtFee->setObjectName(QStringLiteral("edtFee"));
    edtFee->setReadOnly(true);
    form->addRow(QStringLiteral("月收入："), edtIncome);
    form->addRow(QStringLiteral("党费："), edtFee);
    layout->addLayout(form);
    auto *calc = new QPushButton(QStringLiteral("计算"), this);
    calc->setObjectName(QStringLiteral("btnCalc"));
    calc->setDefault(true);
    layout->addWidget(calc);
    memoRates = new PlainTextBox(this);
    memoRates->setObjectName(QStringLiteral("memoRates"));
    memoRates->setReadOnly(true);
    memoRates->setMaximumHeight(90);
    layout->addWidget(memoRates);
    connect(calc, &QPushButton::clicked, this, &TfrmCacl::btnCalcClick);
    // The two buttons exclude each other, so choosing either one toggles rbRetired and this single
    // connection is enough.
    connect(rbRetired, &QRadioButton::toggled, this, &TfrmCacl::showRates);
    // The default choice was checked before the connection existed, so the first text has to be
    // filled in by hand.
    showRates();
}

void TfrmCacl::showRates() { memoRates->setPlainText(MembershipFeeRates(rbRetired->isChecked())); }

void TfrmCacl::setRetired(bool retired)
{
    (retired ? rbRetired : rbInService)->setChecked(true);
}

void TfrmCacl::setIncomeText(const QString &text) { edtIncome->setText(text); }
QString TfrmCacl::feeText() const { return edtFee->text(); }
QString TfrmCacl::ratesText() const { return memoRates->toPlainText(); }

void TfrmCacl::btnCalcClick()
{
    bool ok = false;
    // Only whole yuan are accepted: surrounding blanks are dropped, but "3500.5" or an empty box
    // fails the conversion.
    const qint64 income = edtIncome->text().trimmed().toLongLong(&ok);
    // Beyond a trillion the fee no longer fits the money type's range safely.
    if (!ok || income < 0 || income > 1000000000000LL) {
        Msg::info(QStringLiteral("输入错误!"));
        edtIncome->setFocus();
        return;
    }
    edtFee->setText(MembershipFee(rbRetired->isChecked(), income).toString());
}

void ShowFeeCalculator()
{
    TfrmCacl w;
    w.exec();
}
