#include "grid/calcfield.h"

#include "core/Globals.h"
#include "platform/ui/DialogButtons.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

CalcFieldHook calcHook = nullptr;

void ResetCalcHook()
{
    calcHook = nullptr;
}

const bool calcHookRegistered = (RegisterStateReset(&ResetCalcHook), true);

} // namespace

TfrmCalc::TfrmCalc(const QString &name, const QString &expression, bool round, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("计算字段"));
    auto *layout = new QVBoxLayout(this);
    GroupBox1 = new QGroupBox(QStringLiteral("计算字段定义"), this);
    auto *form = new QFormLayout(GroupBox1);
    Edit3 = new QLineEdit(name, GroupBox1);
    Edit2 = new QLineEdit(expression, GroupBox1);
    Edit2->setToolTip(QStringLiteral("字段间的四则运算，比如：字段A+字段B-字段C"));
    Edit2->setMinimumWidth(260);
    chkRound = new QCheckBox(QStringLiteral("计算字段取整"), GroupBox1);
    chkRound->setToolTip(QStringLiteral("计算字段的值取整"));
    chkRound->setChecked(round);
    form->addRow(QStringLiteral("字段名称"), Edit3);
    form->addRow(QStringLiteral("表达式"), Edit2);
    form->addRow(QString(), chkRound);
    layout->addWidget(GroupBox1);

    AddDialogButtons(layout, this, QStringLiteral("确定"), btnOK, btnCancel);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

bool EditCalcField(QString &name, QString &expression, bool &round, QWidget *parent)
{
    TfrmCalc dialog(name, expression, round, parent);
    const int result = calcHook ? calcHook(dialog) : dialog.exec();
    if (result != QDialog::Accepted)
        return false;
    name = dialog.Edit3->text();
    expression = dialog.Edit2->text();
    round = dialog.chkRound->isChecked();
    return true;
}

void SetCalcFieldHook(CalcFieldHook hook)
{
    calcHook = hook;
}
