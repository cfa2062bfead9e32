/*
 * Lets the user pick a target class from a given list. SelectTargetClass takes the answer from a
 * hook if one is set, otherwise from a modal dialog, and treats an empty answer as no choice.
 */
#include "grid/Promotion.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
ClassPickerHook &pickerHook()
{
    // A local static is created at first use, so the hook can be set even during static
    // initialization.
    static ClassPickerHook hook;
    return hook;
}
} // namespace

void SetClassPickerHook(ClassPickerHook hook) { pickerHook() = std::move(hook); }

TfrmPromotion::TfrmPromotion(const QStringList &classes, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPromotion"));
    setWindowTitle(QStringLiteral("班级调整处理"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("要调整到的班级："), this));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(classes);
    // Adding items to an empty combo selects the first one; this undoes it, so confirming without
    // a choice gives an empty text.
    ComboBox1->setCurrentIndex(-1);
    layout->addWidget(ComboBox1);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("确认"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TfrmPromotion::chosenClass() const { return ComboBox1->currentText(); }

void TfrmPromotion::choose(const QString &className)
{
    // An unknown name gives -1, which clears the selection.
    ComboBox1->setCurrentIndex(ComboBox1->findText(className));
}

bool SelectTargetClass(const QStringList &classes, QString *chosen)
{
    QString answer;
    if (pickerHook()) {
        answer = pickerHook()(classes);
    } else {
        TfrmPromotion w(classes);
        if (w.exec() != QDialog::Accepted)
            return false;
        answer = w.chosenClass();
    }
    // Cancelling has already returned and leaves `chosen` untouched; an empty answer is still
    // written to it.
    if (chosen)
        *chosen = answer;
    return !answer.isEmpty();
}
