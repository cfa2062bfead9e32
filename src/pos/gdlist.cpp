/*
 * Shows the held bills and lets the cashier recall or delete one. The choice travels through the
 * shared HeldBillNo rather than the dialog's result code: loading preselects the first bill,
 * accepting stores the current row's number, and every way of leaving without a choice sets it
 * back to "0". Enter in the list and a double click both act as "确定".
 */
#include "pos/gdlist.h"

#include "platform/db/DbError.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Msg.h"
#include "pos/PosState.h"
#include "pos/posxs_held.h"
#include "shop/Globalsjxc.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

Tfrmgdlist::Tfrmgdlist(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmgdlist"));
    setWindowTitle(QStringLiteral("解挂"));
    resize(640, 380);
    auto *layout = new QVBoxLayout(this);
    auto *box = new QGroupBox(QStringLiteral("请选择要解挂的单号"), this);
    auto *boxLayout = new QVBoxLayout(box);
    ListView1 = new QTreeWidget(box);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setHeaderLabels({QStringLiteral("销售单号"), QStringLiteral("商品名称")});
    ListView1->setColumnWidth(0, 190);
    ListView1->setColumnWidth(1, 400);
    // The list would otherwise get Enter first; eventFilter turns it into "确定".
    ListView1->installEventFilter(this);
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { BitBtn1Click(); });
    boxLayout->addWidget(ListView1);
    layout->addWidget(box);
    auto *buttons = new QHBoxLayout;
    const QList<std::tuple<const char *, QString, void (Tfrmgdlist::*)()>> defs{
        {"BitBtn1", QStringLiteral("确定"), &Tfrmgdlist::BitBtn1Click},
        {"BitBtn2", QStringLiteral("删除"), &Tfrmgdlist::BitBtn2Click},
        {"BitBtn3", QStringLiteral("退出"), &Tfrmgdlist::BitBtn3Click}};
    buttons->addStretch();
    for (const auto &[name, caption, slot] : defs) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // Keeps Enter from pressing whichever button has the focus as the dialog's default.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    HeldBillNo = QStringLiteral("0");
    LoadHeldBills();
    ListView1->setFocus();
}

void Tfrmgdlist::LoadHeldBills()
{
    ListView1->clear();
    // An error part way through leaves the rows added so far in the list, and the first of them is
    // still preselected.
    try {
        for (const QString &no : HeldBillNumbers())
            new QTreeWidgetItem(ListView1, {no, GetSaleGoodsNames(no)});
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
    if (ListView1->topLevelItemCount() > 0) {
        HeldBillNo = ListView1->topLevelItem(0)->text(0);
        ListView1->setCurrentItem(ListView1->topLevelItem(0));
    }
}

void Tfrmgdlist::BitBtn1Click()
{
    QTreeWidgetItem *item = ListView1->currentItem();
    if (!item)
        return;
    HeldBillNo = item->text(0);
    accept();
}

void Tfrmgdlist::BitBtn2Click()
{
    if (!Msg::confirm(QStringLiteral("删除当前的挂单吗?")))
        return;
    QTreeWidgetItem *item = ListView1->currentItem();
    if (!item)
        return;
    const QString error = DeleteHeldBill(item->text(0));
    if (!error.isEmpty()) {
        // Another till took or booked the bill: the list shows what is held now.
        Msg::error(error);
        LoadHeldBills();
    } else {
        // Deleting the item also takes it out of the tree, so the count below is already the new
        // one.
        delete item;
    }
    // With nothing left to choose the dialog closes itself, whether the last bill was deleted here
    // or the reload found none.
    if (ListView1->topLevelItemCount() == 0) {
        HeldBillNo = QStringLiteral("0");
        QDialog::reject();
    }
}

void Tfrmgdlist::BitBtn3Click()
{
    HeldBillNo = QStringLiteral("0");
    // The base method is named on purpose: the overridden reject() calls this handler, so a plain
    // reject() would recurse without end.
    QDialog::reject();
}

// The window button counts as "退出": no bill is recalled that nobody chose.
void Tfrmgdlist::reject() { BitBtn3Click(); }

bool Tfrmgdlist::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ListView1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            BitBtn1Click();
            // Returning true ends the key here, so the list and the dialog do not handle it a
            // second time.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString ShowHeldBills()
{
    Tfrmgdlist dialog;
    Modal::exec(dialog);
    return HeldBillNo;
}
