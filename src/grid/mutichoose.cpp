/*
 * Shows a list of texts with check boxes and gives the checked ones back as one string. The check
 * states of the list items are the only record of the choice; checkedText reads them after the
 * dialog has closed. Since "," separates the entries, one that contains a comma can't be told
 * apart in the result.
 */
#include "grid/mutichoose.h"

#include "platform/ui/DialogButtons.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TfrmMutiChoose::TfrmMutiChoose(const QStringList &items, const QStringList &checked,
                               QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMutiChoose"));
    setWindowTitle(QStringLiteral("选择窗口"));
    auto *top = new QVBoxLayout(this);
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("CheckListBox1"));
    for (const QString &s : items) {
        auto *it = new QListWidgetItem(s, m_list);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        // Matched by exact text, case included; a checked entry that is not among the items is
        // dropped.
        it->setCheckState(checked.contains(s) ? Qt::Checked : Qt::Unchecked);
    }
    top->addWidget(m_list, 1);
    auto *row = new QHBoxLayout;
    m_all = new QCheckBox(QStringLiteral("全部"));
    m_all->setObjectName(QStringLiteral("CheckBox1"));
    row->addWidget(m_all);
    row->addStretch();
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
    AddDialogButtons(row, this, QStringLiteral("确认"), ok, cancel);
    ok->setObjectName(QStringLiteral("btnOk"));
    cancel->setObjectName(QStringLiteral("btnCancel"));
    top->addLayout(row);
    // This works one way: ticking single entries leaves m_all as it is.
    connect(m_all, &QCheckBox::toggled, this, &TfrmMutiChoose::setAll);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmMutiChoose::setAll(bool on)
{
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

QString TfrmMutiChoose::checkedText() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->item(i)->checkState() == Qt::Checked)
            out << m_list->item(i)->text();
    }
    return out.join(u',');
}

QString ShowMultiChoice(const QStringList &items, const QStringList &checked)
{
    TfrmMutiChoose dialog(items, checked);
    // Every ending but accept gives this text, Esc included, so callers can tell it from an empty
    // choice.
    return dialog.exec() == QDialog::Accepted ? dialog.checkedText() : QStringLiteral("无");
}
