/*
 * Asks which records a print covers and how to print them. ShowPrintRangeDialog gets an answer
 * from the dialog or from the hook, and calls Confirm only when it was accepted; Confirm then
 * writes the global print choices and returns the range. The hook is file-wide state that a state
 * reset clears.
 */
#include "grid/PrintRangeSet.h"

#include "core/Globals.h"
#include "core/GridState.h"
#include "platform/ui/DialogButtons.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

PrintRangeHook rangeHook = nullptr;

void ResetPrintChoices()
{
    rangeHook = nullptr;
}

// The comma expression registers the reset while the program's statics are initialized; the
// constant exists only to make that call happen.
const bool printChoicesRegistered = (RegisterStateReset(&ResetPrintChoices), true);

} // namespace

TfrmPrint::TfrmPrint(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("打印设置"));
    auto *layout = new QVBoxLayout(this);

    RadioGroup1 = new QGroupBox(QStringLiteral("打印范围"), this);
    auto *ranges = new QVBoxLayout(RadioGroup1);
    RangeGroup = new QButtonGroup(this);
    const QStringList items = {QStringLiteral("当前记录"), QStringLiteral("全部"),
                               QStringLiteral("当前的N条记录")};
    // The button id is the item's index, and Confirm returns it as the range, so the order of the
    // texts is part of the result.
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items[i], RadioGroup1);
        RangeGroup->addButton(b, i);
        ranges->addWidget(b);
    }
    // One button is checked from the start, so checkedId does not give -1, the value that stands
    // for a cancelled dialog.
    RangeGroup->button(0)->setChecked(true);
    auto *count = new QHBoxLayout;
    UpDown1 = new QSpinBox(RadioGroup1);
    UpDown1->setRange(1, 99999);
    UpDown1->setValue(1);
    // Only the arrows change the number, as the up-down of a read-only edit does.
    if (auto *edit = UpDown1->findChild<QLineEdit *>())
        edit->setReadOnly(true);
    count->addSpacing(20);
    count->addWidget(UpDown1);
    count->addStretch();
    ranges->addLayout(count);
    layout->addWidget(RadioGroup1);

    CheckBox1 = new QCheckBox(QStringLiteral("直接打印"), this);
    CheckBox1->setToolTip(QStringLiteral("不生成预览文件，直接打印"));
    CheckBox2 = new QCheckBox(QStringLiteral("生成文件"), this);
    CheckBox2->setToolTip(QStringLiteral("生成预览文件,不直接进行打印"));
    CheckBox2->setChecked(true);
    CheckBox3 = new QCheckBox(QStringLiteral("模板文件/套打"), this);
    CheckBox3->setToolTip(QStringLiteral("模板用于数据交换"));
    layout->addWidget(CheckBox1);
    layout->addWidget(CheckBox2);
    layout->addWidget(CheckBox3);

    AddDialogButtons(layout, this, QStringLiteral("确定"), btnOK, btnCancel);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

int TfrmPrint::Confirm()
{
    // The number is stored whichever range is checked. Preview is the opposite of the first box.
    PrintCopies = UpDown1->value();
    PrintPreview = !CheckBox1->isChecked();
    PrintWithTemplate = CheckBox3->isChecked();
    return RangeGroup->checkedId();
}

int ShowPrintRangeDialog(QWidget *parent)
{
    TfrmPrint dialog(parent);
    const int result = rangeHook ? rangeHook(dialog) : dialog.exec();
    if (result != QDialog::Accepted)
        return -1;
    return dialog.Confirm();
}

void SetPrintRangeHook(PrintRangeHook hook)
{
    rangeHook = hook;
}
