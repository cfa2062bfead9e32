#pragma once

// The print choices the dialog stores (PrintCopies, PrintPreview, PrintWithTemplate).
#include "core/GridState.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

// "打印设置": the range of a template print, the number of records and the way to print.
class TfrmPrint : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPrint(QWidget *parent = nullptr);

    QGroupBox *RadioGroup1;          // "打印范围"
    QButtonGroup *RangeGroup;        // ids 0 "当前记录", 1 "全部", 2 "当前的N条记录"
    QSpinBox *UpDown1;               // the number, read-only text, from 1
    QCheckBox *CheckBox1;            // "直接打印"
    QCheckBox *CheckBox2;            // "生成文件" (shown, not read)
    QCheckBox *CheckBox3;            // "模板文件/套打"
    QPushButton *btnOK;              // "确定"
    QPushButton *btnCancel;          // "取消"

    // What "确定" answers and stores: the range index; the print choices take the number and
    // the two boxes.
    int Confirm();
};

// Shows the dialog: -1 when cancelled (the print choices stay as they were), else the range
// 0 "当前记录", 1 "全部", 2 "当前的N条记录".
int ShowPrintRangeDialog(QWidget *parent = nullptr);

// Tests answer the dialog without showing it: the hook gets it before it would be shown and
// returns QDialog::Accepted or Rejected.
using PrintRangeHook = int (*)(TfrmPrint &dialog);
void SetPrintRangeHook(PrintRangeHook hook);
