/*
 * Creates the grouping panel's widgets, fills and reads its check list, and sorts a detail grid by
 * a clicked column. MakeGroupPanel hands the created widgets back in a struct and already connects
 * the list's order buttons to MoveCheckItem. Stored captions go through GroupCaptions first, then
 * FillGroupChecks shows them, and CheckedCaptions reads the result back in the order the user
 * left. The list items themselves hold the order and the ticks, so no second copy has to be kept
 * in step. DetailTitleSort stands apart and remembers its directions on the grid.
 */
#include "grid/GroupPanel.h"

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/ui/DataGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

GroupPanelParts MakeGroupPanel(QWidget *panel)
{
    GroupPanelParts p;
    auto *box = new QVBoxLayout(panel);
    box->setContentsMargins(2, 2, 2, 2);
    auto *bar = new QLabel(QStringLiteral("点击拖 动"), panel);
    bar->setObjectName(QStringLiteral("GroupPanelBar"));
    bar->setAlignment(Qt::AlignCenter);
    bar->setAutoFillBackground(true);
    bar->setStyleSheet(QStringLiteral("background:#0a246a;color:white"));
    box->addWidget(bar);

    auto *combos = new QGridLayout;
    const QStringList labels = {QStringLiteral("第一分组"), QStringLiteral("第二分组"),
                                QStringLiteral("第三分组")};
    // Addresses of the struct's members, so that the loop can store each combo in its own field.
    QComboBox **targets[] = {&p.group1, &p.group2, &p.group3};
    for (int i = 0; i < 3; ++i) {
        auto *combo = new QComboBox(panel);
        combo->setObjectName(QStringLiteral("group%1").arg(i + 1));
        combos->addWidget(new QLabel(labels.at(i), panel), i, 0);
        combos->addWidget(combo, i, 1);
        *targets[i] = combo;
    }
    box->addLayout(combos);

    p.chkGroupSet = new QCheckBox(QStringLiteral("三级分组"), panel);
    p.chkGroupSet->setObjectName(QStringLiteral("chkGroupSet"));
    box->addWidget(p.chkGroupSet);
    p.chkGroup = new QListWidget(panel);
    p.chkGroup->setObjectName(QStringLiteral("chkGroup"));
    box->addWidget(p.chkGroup, 1);
    // The lambdas below capture this pointer, not `p`, which is a local returned by value. The
    // list is also their context object, so the connections end with it.
    QListWidget *list = p.chkGroup;
    QObject::connect(p.chkGroupSet, &QCheckBox::toggled, list,
                     [list](bool on) { list->setHidden(on); });

    auto *moves = new QHBoxLayout;
    p.upBtn = new QToolButton(panel);
    p.upBtn->setObjectName(QStringLiteral("UpBtn"));
    p.upBtn->setText(QStringLiteral("↑"));
    p.downBtn = new QToolButton(panel);
    p.downBtn->setObjectName(QStringLiteral("DownBtn"));
    p.downBtn->setText(QStringLiteral("↓"));
    QObject::connect(p.upBtn, &QToolButton::clicked, list, [list] { MoveCheckItem(list, -1); });
    QObject::connect(p.downBtn, &QToolButton::clicked, list, [list] { MoveCheckItem(list, 1); });
    moves->addWidget(p.upBtn);
    moves->addWidget(p.downBtn);
    moves->addStretch();
    box->addLayout(moves);

    auto *buttons = new QHBoxLayout;
    p.btnOK = new QPushButton(QStringLiteral("确定(&O)"), panel);
    p.btnOK->setObjectName(QStringLiteral("btnOK"));
    p.cancel = new QPushButton(QStringLiteral("取消(&C)"), panel);
    p.cancel->setObjectName(QStringLiteral("Cancel"));
    // Cancel only hides the panel: ticks, order and combo choices are still there when it is shown
    // again.
    QObject::connect(p.cancel, &QPushButton::clicked, panel, &QWidget::hide);
    buttons->addWidget(p.btnOK);
    buttons->addWidget(p.cancel);
    box->addLayout(buttons);
    return p;
}

void MoveCheckItem(QListWidget *list, int step)
{
    const int row = list->currentRow();
    const int to = row + step;
    // With no current item the row is -1. In a list of three, row 2 with step 1 gives 3, which is
    // past the end, so nothing moves.
    if (row < 0 || to < 0 || to >= list->count())
        return;
    // takeItem detaches the item without deleting it, so its tick travels along. `to` also fits
    // the shortened list: moving row 1 of three to 2 inserts at the end of the remaining two.
    QListWidgetItem *it = list->takeItem(row);
    list->insertItem(to, it);
    list->setCurrentRow(to);
}

QStringList CheckedCaptions(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            out << list->item(i)->text();
    return out;
}

QStringList GroupCaptions(const QStringList &stored,
                          const std::function<bool(const QString &)> &hidden)
{
    QStringList captions;
    // `hidden` is asked about the trimmed caption, the same text that is kept. Order and
    // duplicates stay as stored.
    for (const QString &c : stored)
        if (!c.trimmed().isEmpty() && !hidden(c.trimmed()))
            captions << c.trimmed();
    return captions;
}

void FillGroupChecks(QListWidget *list, const QStringList &captions, const QStringList &fields,
                     const std::function<bool(const QString &)> &hidden)
{
    list->clear();
    for (const QString &c : captions) {
        auto *it = new QListWidgetItem(c, list);
        it->setCheckState(Qt::Checked);
    }
    for (const QString &c : fields) {
        // Captions already added as checked are skipped, so a field is not listed twice. The
        // comparison is exact, including case and blanks. `captions` itself is not tested against
        // `hidden` here.
        if (captions.contains(c) || hidden(c))
            continue;
        auto *it = new QListWidgetItem(c, list);
        it->setCheckState(Qt::Unchecked);
    }
}

void DetailTitleSort(DataGrid *grid, int column)
{
    DataSet *ds = grid ? grid->dataSet() : nullptr;
    Field *f = grid ? grid->columnField(column) : nullptr;
    if (!ds || !ds->active() || !f || isBlobKind(f->kind()) || f->kind() == FieldKind::Memo
        || f->kind() == FieldKind::FmtMemo)
        return;
    // The direction is kept in a dynamic property for each field, such as "grid/F". An unset
    // property reads as false, so the first click sorts descending and the second ascending.
    const QString key = grid->objectName() + QLatin1Char('/') + f->fieldName();
    const bool descending = !grid->property(key.toUtf8()).toBool();
    grid->setProperty(key.toUtf8(), descending);
    try {
        ds->setSort(descending ? QString(f->fieldName() + QStringLiteral(" DESC"))
                               : QString(QLatin1Char('[') + f->fieldName() + QLatin1Char(']')));
        ds->requery();
    } catch (...) {
    }
}
