/*
 * A dialog that lists the receipts of one day and prints the current one again. LoadBills fills
 * the list for the picked date; it runs when the window is shown, when it becomes active again and
 * on "查询". BitBtn1Click takes only the bill number from the list and reads the rest from the
 * database, then prints along one of two paths depending on the bill's template. m_skipActivation
 * links a failed load with event(), which then leaves out one reload.
 */
#include "pos/posxp.h"

#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TiqApplication.h"
#include "platform/ui/ChineseDates.h"
#include "pos/PosSalesData.h"
#include "shop/xs_print.h"
#include "shop/xs_reprint.h"

#include <QDateEdit>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

Tfrmposxp::Tfrmposxp(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmposxp"));
    setWindowTitle(QStringLiteral("补打小票"));
    resize(640, 460);

    GroupBox1 = new QGroupBox(QStringLiteral("销售单列表"), this);
    ListView1 = new QTreeWidget(GroupBox1);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setColumnCount(2);
    ListView1->setHeaderLabels({QStringLiteral("销售单号"), QStringLiteral("商品名称")});
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setColumnWidth(0, 190);
    ListView1->setColumnWidth(1, 400);
    ListView1->header()->setStretchLastSection(false);
    auto *box = new QVBoxLayout(GroupBox1);
    box->addWidget(ListView1);

    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    SetChineseDateFormat(DateTimePicker1, QStringLiteral("yyyy年M月d日"));
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDate(Clock::today());
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("查询"));
    SpeedButton1->setAutoRaise(true);
    BitBtn1 = new QPushButton(QStringLiteral("打印"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // Push buttons in a QDialog are auto-default unless told otherwise; without this, Enter in the
    // date box could start a print.
    BitBtn1->setAutoDefault(false);
    BitBtn2 = new QPushButton(QStringLiteral("退出"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setAutoDefault(false);

    auto *bottom = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("销售日期："), this);
    label->setBuddy(DateTimePicker1);
    bottom->addWidget(label);
    bottom->addWidget(DateTimePicker1);
    bottom->addWidget(SpeedButton1);
    bottom->addStretch();
    bottom->addWidget(BitBtn1);
    bottom->addWidget(BitBtn2);
    auto *v = new QVBoxLayout(this);
    v->addWidget(GroupBox1, 1);
    v->addLayout(bottom);

    connect(SpeedButton1, &QToolButton::clicked, this, [this] { LoadBills(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void Tfrmposxp::LoadBills()
{
    // The chosen bill stays chosen when it is listed again.
    const QTreeWidgetItem *current = ListView1->currentItem();
    // clear() deletes the items, so the number is copied out while current is still valid.
    const QString chosen = current ? current->text(0) : QString();
    // The list is emptied before the reading, so a failed read leaves it blank rather than showing
    // another day's bills.
    ListView1->clear();
    QList<ReceiptBill> bills;
    try {
        bills = ReadReceiptBills(DateTimePicker1->date());
    } catch (const std::exception &e) {
        // Must be set before the report: if the window becomes active again after it, event()
        // would otherwise load again, fail again and report once more.
        m_skipActivation = true;
        TiqApplication::reportError(Db::ErrorText(e));
        return;
    }
    QList<QTreeWidgetItem *> items;
    items.reserve(bills.size());
    QTreeWidgetItem *again = nullptr;
    for (const ReceiptBill &b : bills) {
        auto *item = new QTreeWidgetItem(QStringList{b.id, b.goodsNames});
        if (!chosen.isEmpty() && b.id == chosen)
            again = item;
        items << item;
    }
    // The tree takes ownership of the items here. A row can only be made current once it is in the
    // tree, hence the order.
    ListView1->addTopLevelItems(items);
    if (again)
        ListView1->setCurrentItem(again);
}

void Tfrmposxp::BitBtn1Click()
{
    const QTreeWidgetItem *item = ListView1->currentItem();
    if (!item)
        return;
    try {
        const std::optional<SalesReprintRow> row = ReadSalesReprintRow(item->text(0));
        if (!row)
            return;   // deleted since the list was read: the next reload drops it
        // A bill of the sales entry prints again exactly as its save printed it.
        if (SalesReprintTemplate(*row) == QLatin1String("xsdd.rmf")) {
            // The job gets the address of lines, so the table must stay in scope until PrintBill
            // returns. Without a job nothing is printed.
            const Report::MemoryTable lines = BookedSaleLines(row->id);
            if (const auto job = BookedSalePrintJob(row->id, &lines))
                PrintBill(*job, this);
            return;
        }
        const Report::MemoryTable lines = ReadSalesReprintLines(row->id);
        PrintBill(SalesReprintJob(*row, &lines), this);
    } catch (const std::exception &e) {
        TiqApplication::reportError(Db::ErrorText(e));
    }
}

void Tfrmposxp::showEvent(QShowEvent *event)
{
    // The constructor has already set today's date, so the first listing is today's.
    QDialog::showEvent(event);
    LoadBills();
}

bool Tfrmposxp::event(QEvent *event)
{
    // Back from the print preview or another window: bills booked or deleted meanwhile show.
    if (event->type() == QEvent::WindowActivate) {
        // The flag is used up by one activation, so the one after it loads as usual.
        if (m_skipActivation)
            m_skipActivation = false;
        else
            LoadBills();
    }
    return QDialog::event(event);
}

void ShowReceiptReprint()
{
    Tfrmposxp w;
    Modal::exec(w);
}
