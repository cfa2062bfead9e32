/*
 * Builds a small dialog that shows a goods item read-only and lets its cost price be replaced. The
 * caller's goods and cost fill the labels and the box; on save the box's text is parsed and
 * handed, with the kept goods id, to SetCostPrice on the connection given at construction. A
 * successful store closes the dialog as accepted, which ShowCostPriceEditor turns into its true
 * answer.
 */
#include "stock/xgcbj.h"

#include "platform/db/Statement.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/MoneyEdit.h"
#include "platform/ui/Msg.h"
#include "platform/ui/TiqApplication.h"
#include "shop/Globalsjxc.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

Tfrmxgcbj::Tfrmxgcbj(const CostEditorGoods &goods, Currency cost, QWidget *parent,
                     Db::Connection &c)
    : QDialog(parent), m_goodsId(goods.id), m_c(c)
{
    setWindowTitle(QStringLiteral("商品成本价修改"));
    auto *form = new QGridLayout;
    int row = 0;
    // row is captured by reference, so the calls below fill the form from top to bottom in their
    // order. The widgets get their parent when the form joins the dialog's layout.
    auto addRow = [&](const QString &label, QWidget *value) {
        form->addWidget(new QLabel(label), row, 0);
        form->addWidget(value, row, 1);
        ++row;
    };
    auto valueLabel = [](const QString &text, const char *name) {
        auto *l = new QLabel(text);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    addRow(QStringLiteral("商品编号："), valueLabel(goods.id, "lblId"));
    addRow(QStringLiteral("商品名称："), valueLabel(goods.spmc, "lblName"));
    addRow(QStringLiteral("型号说明："), valueLabel(goods.ggxh, "lblModel"));
    addRow(QStringLiteral("单    位："), valueLabel(goods.dw, "lblUnit"));
    lblCost = valueLabel(cost.toMoneyText(), "lblCost");
    addRow(QStringLiteral("成本价格："), lblCost);
    Edit1 = new MoneyEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setValue(cost);
    addRow(QStringLiteral("修改价格："), Edit1);

    btnSave = new QPushButton(QStringLiteral("保存"));
    btnExit = new QPushButton(QStringLiteral("关闭"));
    btnSave->setAutoDefault(false);
    btnExit->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnExit);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addLayout(buttons);

    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnExit, &QPushButton::clicked, this, [this] { btnExitClick(); });
}

bool Tfrmxgcbj::btnSaveClick()
{
    const QString plain = MoneyEdit::plainText(Edit1->text());
    Currency price;
    // An empty text skips the parse, and price then goes on as default-constructed; other text has
    // to parse or nothing is stored.
    if (!plain.isEmpty() && !Currency::tryParse(plain, &price)) {
        Msg::show(QStringLiteral("修改价格不是有效的金额，请重新输入。"),
                  QStringLiteral("系统提示"), Msg::Icon::Error, Msg::Ok);
        Edit1->setFocus();
        return false;
    }
    try {
        SetCostPrice(m_goodsId, price, m_c);
    } catch (const std::exception &e) {
        // A failed store leaves the dialog open with the typed price still in the box, so the user
        // can try again.
        TiqApplication::reportError(Db::ErrorText(e));
        return false;
    }
    accept();
    return true;
}

bool ShowCostPriceEditor(const CostEditorGoods &goods, Currency cost, QWidget *parent)
{
    Tfrmxgcbj editor(goods, cost, parent);
    // Closing by the button or Escape rejects the dialog, so true needs a completed save.
    return Modal::exec(editor) == QDialog::Accepted;
}
