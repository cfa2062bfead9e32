#pragma once

#include "core/Eparser.h"

#include <QDialog>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

class DataSet;
class RowView;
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

// One calculated column of the grid, read once from its stored definition ("name:expression"
// or the expression alone): the expression compiled and the fields it reads looked up in the
// data set at the first row, again only after the set's fields changed. Rows then only
// evaluate.
class CalcColumn
{
public:
    explicit CalcColumn(const QString &stored);
    ~CalcColumn();
    CalcColumn(const CalcColumn &) = delete;
    CalcColumn &operator=(const CalcColumn &) = delete;

    const QString &stored() const { return m_stored; }
    // The column's text in the row: empty for an empty definition or set, the record number
    // for "序号", else the expression's value as "#.##" shows it (0 and failures show nothing).
    QString text(const RowView &row) const;

private:
    void resolve(const DataSet &ds) const;

    QString m_stored;
    bool m_serial = false;
    std::optional<CompiledExpression> m_expression;
    mutable QPointer<const DataSet> m_resolvedFor;
    mutable std::vector<int> m_fieldIndexes;   // per name of the expression; -1: no such field
    mutable QMetaObject::Connection m_fieldsChanged;
};
