#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

// "计算字段": the name, expression and rounding of one calculated field of a data form. The
// expression is not checked here: a bad one shows 0 where it is used.
class TfrmCalc : public QDialog
{
    Q_OBJECT
public:
    TfrmCalc(const QString &name, const QString &expression, bool round,
             QWidget *parent = nullptr);

    QGroupBox *GroupBox1;     // "计算字段定义"
    QLineEdit *Edit3;         // "字段名称"
    QLineEdit *Edit2;         // "表达式"
    QCheckBox *chkRound;      // "计算字段取整"
    QPushButton *btnOK;       // "确定"
    QPushButton *btnCancel;   // "取消"
};

// Shows the editor; on "确定" the three arguments take the edited values and the answer is
// true, otherwise they are left as they were.
bool EditCalcField(QString &name, QString &expression, bool &round, QWidget *parent = nullptr);

// Tests answer the editor without showing it: the hook gets it before it would be shown and
// returns QDialog::Accepted or Rejected.
using CalcFieldHook = int (*)(TfrmCalc &dialog);
void SetCalcFieldHook(CalcFieldHook hook);
