/*
 * Turns a data set's fields into captioned choices and shows them in a check list the user can
 * tick and reorder. OfferedFields makes the caption and name pairs, addField puts them into the
 * list as items, and the checked getters read them back in the list's current order, so moving an
 * item changes their result. The list items themselves hold the ticks, names and order; m_follow
 * merely decides how the arrows behave while no row is selected.
 */
#include "grid/FieldCheckList.h"

#include "core/DictLookup.h"
#include "platform/db/DataSet.h"
#include "platform/ui/Msg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

QList<OfferedField> OfferedFields(const QString &section, const DataSet *dataSet)
{
    QList<OfferedField> out;
    if (!dataSet)
        return out;
    // Captions already offered. The comparison is case-sensitive, so captions that differ in case
    // count as two.
    QStringList seen;
    for (int i = 0; i < dataSet->fieldCount(); ++i) {
        const Field *f = dataSet->field(i);
        // Upper-cased so that the two excluded names match in whatever case the set reports them.
        const QString upper = f->fieldName().toUpper();
        if (f->kind() == FieldKind::AutoInc || f->calculated() || upper == u"SHAREMEMO"
            || upper == u"USERID")
            continue;
        QString caption;
        try {
            // A failed dictionary lookup must not lose the field: its own name stands in as the
            // caption and goes through the same checks below.
            caption = GetFieldCaption(section, f->fieldName());
        } catch (const std::exception &) {
            caption = f->fieldName();
        }
        if (caption.compare(u"ShareMemo", Qt::CaseInsensitive) == 0 || seen.contains(caption))
            continue;
        seen.append(caption);
        out.append({caption, f->fieldName()});
    }
    return out;
}

FieldCheckList::FieldCheckList(const QString &title, QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *group = new QGroupBox(title, this);
    outer->addWidget(group);
    auto *grid = new QGridLayout(group);
    CheckListBox1 = new QListWidget(group);
    CheckListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    chkAll = new QCheckBox(QStringLiteral("全部"), group);
    chkAll->setToolTip(QStringLiteral("全选"));
    btnUp = new QPushButton(QStringLiteral("↑"), group);
    btnDown = new QPushButton(QStringLiteral("↓"), group);
    for (QPushButton *b : {btnUp, btnDown}) {
        b->setToolTip(QStringLiteral("交换优先次序"));
        b->setFixedWidth(32);
    }
    grid->addWidget(CheckListBox1, 0, 0, 4, 1);
    grid->addWidget(chkAll, 0, 1);
    grid->addWidget(btnUp, 1, 1);
    grid->addWidget(btnDown, 2, 1);
    // The empty fourth row takes the spare height, which keeps the check box and the arrows
    // together at the top beside the list.
    grid->setRowStretch(3, 1);

    connect(btnUp, &QPushButton::clicked, this, &FieldCheckList::moveUp);
    connect(btnDown, &QPushButton::clicked, this, &FieldCheckList::moveDown);
    connect(chkAll, &QCheckBox::toggled, this, &FieldCheckList::setAllChecked);
    // Clicking the row that is already current raises no currentRowChanged, so both signals
    // refresh the arrows.
    connect(CheckListBox1, &QListWidget::itemClicked, this, &FieldCheckList::updateArrows);
    connect(CheckListBox1, &QListWidget::currentRowChanged, this, &FieldCheckList::updateArrows);
    updateArrows();
}

void FieldCheckList::setArrowsFollowSelection(bool follow)
{
    m_follow = follow;
    updateArrows();
}

void FieldCheckList::addField(const OfferedField &field, bool checked)
{
    auto *item = new QListWidgetItem(field.caption, CheckListBox1);
    item->setData(Qt::UserRole, field.fieldName);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    // A new last item gives the former last row somewhere to move, so the down arrow may have to
    // be enabled.
    updateArrows();
}

bool FieldCheckList::hasCaption(const QString &caption) const
{
    return captions().contains(caption);
}

// Ticks the first match and leaves the other items as they are, so calls for several names add up.
bool FieldCheckList::checkField(const QString &fieldName)
{
    for (int i = 0; i < CheckListBox1->count(); ++i) {
        QListWidgetItem *item = CheckListBox1->item(i);
        if (item->data(Qt::UserRole).toString().compare(fieldName, Qt::CaseInsensitive) == 0) {
            item->setCheckState(Qt::Checked);
            return true;
        }
    }
    return false;
}

QStringList FieldCheckList::captions() const
{
    QStringList out;
    for (int i = 0; i < CheckListBox1->count(); ++i)
        out << CheckListBox1->item(i)->text();
    return out;
}

QStringList FieldCheckList::checkedCaptions() const
{
    QStringList out;
    for (int i = 0; i < CheckListBox1->count(); ++i) {
        if (CheckListBox1->item(i)->checkState() == Qt::Checked)
            out << CheckListBox1->item(i)->text();
    }
    return out;
}

QStringList FieldCheckList::checkedFieldNames() const
{
    QStringList out;
    for (int i = 0; i < CheckListBox1->count(); ++i) {
        if (CheckListBox1->item(i)->checkState() == Qt::Checked)
            out << CheckListBox1->item(i)->data(Qt::UserRole).toString();
    }
    return out;
}

void FieldCheckList::moveUp()
{
    const int row = CheckListBox1->currentRow();
    // With m_follow set, a missing selection is passed over in silence, as the arrow is disabled
    // then anyway.
    if (row < 0 && !m_follow) {
        Msg::error(QStringLiteral("请先选中字段!"));
        return;
    }
    if (row > 0)
        exchange(row, row - 1);
}

void FieldCheckList::moveDown()
{
    const int row = CheckListBox1->currentRow();
    if (row < 0 && !m_follow) {
        Msg::error(QStringLiteral("请先选中字段!"));
        return;
    }
    if (row >= 0 && row < CheckListBox1->count() - 1)
        exchange(row, row + 1);
}

// Swaps two neighbouring rows by lifting the lower item above the upper one, so the rows must be
// adjacent. Moving row 2 down to 3 takes item 3 and inserts it at 2, which pushes the old item 2
// to 3; selecting `other` then keeps the moved item current. takeItem hands over ownership and
// insertItem gives it back, with tick and field name intact.
void FieldCheckList::exchange(int row, int other)
{
    const int low = std::min(row, other);
    QListWidgetItem *item = CheckListBox1->takeItem(low + 1);
    CheckListBox1->insertItem(low, item);
    CheckListBox1->setCurrentRow(other);
    updateArrows();
}

void FieldCheckList::setAllChecked(bool checked)
{
    for (int i = 0; i < CheckListBox1->count(); ++i)
        CheckListBox1->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    // The tooltip names what the next toggle will do, not the present state.
    chkAll->setToolTip(checked ? QStringLiteral("全清") : QStringLiteral("全选"));
}

void FieldCheckList::updateArrows()
{
    const int row = CheckListBox1->currentRow();
    if (row < 0) {
        // Without a selection the query-field list explains what to do first.
        btnUp->setEnabled(!m_follow);
        btnDown->setEnabled(!m_follow);
        return;
    }
    btnUp->setEnabled(row > 0);
    btnDown->setEnabled(row < CheckListBox1->count() - 1);
}
