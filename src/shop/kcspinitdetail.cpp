/*
 * Asks for the opening quantity and cost of one goods item in one warehouse and saves them. The
 * dialog keeps a copy of the line it is given, shows goods and warehouse read-only and fills the
 * two editable boxes from it. The confirm button and F5 both run btnOkClick, which checks the
 * boxes, fills an OpeningStock and closes the window only when the save reports no error. An
 * accepted dialog therefore means saved figures.
 */
#include "shop/kcspinitdetail.h"

#include "shop/Globalsjxc.h"
#include "shop/ShopMasters.h"

#include "core/Globals.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/MoneyEdit.h"
#include "platform/ui/Msg.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

bool ShowOpeningStockInput(const BillLineTarget &line)
{
    TfrmkcSpinitDetail entry(line);
    return entry.exec() == QDialog::Accepted;
}

namespace {

// The box has no parent yet; it gets one when the form's layout is installed in the dialog.
QLineEdit *shownOnly(const QString &text)
{
    auto *e = new QLineEdit(text);
    e->setReadOnly(true);
    QPalette cream = e->palette();
    cream.setColor(QPalette::Base, GridColors::ReadOnly);
    e->setPalette(cream);
    return e;
}

} // namespace

TfrmkcSpinitDetail::TfrmkcSpinitDetail(const BillLineTarget &line, QWidget *parent)
    : QDialog(parent), m_line(line)
{
    setWindowTitle(QStringLiteral("库存商品期初建帐"));
    Editspid = shownOnly(line.spid);
    Editspmc = shownOnly(line.goodsName);
    Editck = shownOnly(line.warehouseName);
    // With the default of 6 digits a quantity of 1234567 would appear as 1.23457e+06; 15 digits
    // show it in full.
    Editsl = new QLineEdit(QString::number(line.quantity, 'g', 15));
    Editdj = new MoneyEdit;
    Editdj->setValue(line.price);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("商品编号："), Editspid);
    form->addRow(QStringLiteral("商品名称："), Editspmc);
    form->addRow(QStringLiteral("仓库名称："), Editck);
    form->addRow(QStringLiteral("数    量："), Editsl);
    form->addRow(QStringLiteral("成本价格："), Editdj);

    btnOk = new QPushButton(QStringLiteral("确认(F5)"));
    btnExit = new QPushButton(QStringLiteral("退出(F6)"));
    // Without this, Enter in a box would click a button and could save a half-filled entry.
    btnOk->setAutoDefault(false);
    btnExit->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnExit);

    auto *outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addLayout(buttons);

    NameControls({{Editspid, "Editspid"}, {Editspmc, "Editspmc"}, {Editck, "Editck"},
                  {Editsl, "Editsl"}, {Editdj, "Editdj"}, {btnOk, "btnOk"}, {btnExit, "btnExit"}});
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    auto *ok = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(ok, &QShortcut::activated, this, [this] { btnOkClick(); });
    auto *exit = new QShortcut(QKeySequence(Qt::Key_F6), this);
    connect(exit, &QShortcut::activated, this, &QDialog::reject);
    resize(340, sizeHint().height());
}

bool TfrmkcSpinitDetail::btnOkClick()
{
    OpeningStock entry;
    QString message;
    // The quantity is checked before the cost. The first box that fails gets the focus, and what
    // was typed in both stays.
    if (!ParseWholeQuantity(Editsl->text(), &entry.quantity, &message)) {
        Msg::info(message);
        Editsl->setFocus();
        return false;
    }
    if (!MoneyBoxAmount(Editdj->text(), &entry.cost)) {
        Msg::info(QStringLiteral("成本价格不是有效的金额，请重新输入。"));
        Editdj->setFocus();
        return false;
    }
    // Taken from the line and not from the boxes: the warehouse id is not shown in any of them.
    entry.spid = m_line.spid;
    entry.spmc = m_line.goodsName;
    entry.warehouseId = m_line.warehouseId;
    entry.warehouseName = m_line.warehouseName;
    entry.czy = CurUserName;
    // Committed before the window closes: a failed commit keeps the entry open.
    const QString error = SaveOpeningStock(entry);
    // An empty text means the save succeeded.
    if (!error.isEmpty()) {
        Msg::error(error);
        return false;
    }
    accept();
    return true;
}
