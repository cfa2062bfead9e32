/*
 * Edits the definition of one calculated field and works out the text of a calculated grid column.
 * EditCalcField shows TfrmCalc, or gives it to the hook, and copies the edited values back on
 * acceptance. CalcColumn splits and compiles its stored definition once; text() then looks up the
 * field numbers when they are missing or out of date and evaluates the expression for the row.
 */
#include "grid/calcfield.h"

#include "core/Globals.h"
#include "grid/GridRules.h"
#include "platform/db/DataSet.h"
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

// The comma expression registers the reset during static initialisation and yields true just to
// have a value to store.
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

CalcColumn::CalcColumn(const QString &stored) : m_stored(stored)
{
    if (stored.isEmpty())
        return;
    const QString part = GridRules::CalcExpressionPart(stored);
    m_serial = part == QStringLiteral("序号");
    if (!m_serial)
        m_expression.emplace(part);
}

// The connection made in resolve has no receiver object that would end it, and its function
// captures this; without the disconnect a later fieldsChanged would reach a destroyed column.
CalcColumn::~CalcColumn()
{
    QObject::disconnect(m_fieldsChanged);
}

// Needs m_expression, which text() ensures by answering empty and "序号" definitions first. With
// field A at index 3 and field B absent, m_fieldIndexes holds 3 for A and -1 for B.
void CalcColumn::resolve(const DataSet &ds) const
{
    QObject::disconnect(m_fieldsChanged);
    m_fieldIndexes.clear();
    for (const QString &name : m_expression->fieldNames())
        m_fieldIndexes.push_back(ds.fieldIndex(name));
    m_resolvedFor = &ds;
    // Opening, closing and adding or removing calculated fields renumber the fields.
    m_fieldsChanged = QObject::connect(&ds, &DataSet::fieldsChanged,
                                       [this] { m_resolvedFor.clear(); });
}

QString CalcColumn::text(const RowView &row) const
{
    const DataSet &ds = row.dataSet();
    if (!ds.active() || ds.isEmpty() || m_stored.isEmpty())
        return {};
    if (m_serial)
        return QString::number(row.recNo());
    if (m_resolvedFor != &ds)
        resolve(ds);
    const double v = m_expression->evaluate([this, &row](int i) -> std::optional<QVariant> {
        // i numbers the expression's field names, not the fields of the set.
        const int f = m_fieldIndexes[size_t(i)];
        if (f < 0)
            return std::nullopt;
        return row.value(f);
    });
    return GridRules::FormatHashTwoDecimals(v);
}
