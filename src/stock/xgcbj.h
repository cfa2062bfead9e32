#pragma once

#include "platform/db/Connection.h"
#include "platform/text/Currency.h"

#include <QDialog>
#include <QString>

class MoneyEdit;
class QLabel;
class QPushButton;

// What the cost-price editor shows of the goods item.
struct CostEditorGoods {
    QString id, spmc, ggxh, dw;
};

// "商品成本价修改": sets the item's cost price in every warehouse (SetCostPrice).
class Tfrmxgcbj : public QDialog
{
    Q_OBJECT
public:
    Tfrmxgcbj(const CostEditorGoods &goods, Currency cost, QWidget *parent = nullptr,
              Db::Connection &c = Db::shared());

    QLabel *lblCost = nullptr;
    MoneyEdit *Edit1 = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnExit = nullptr;

    // Stores the box's amount and closes; a text that is no amount gives a message, stores
    // nothing and leaves the editor open. Answers whether it stored.
    bool btnSaveClick();
    void btnExitClick() { reject(); }

private:
    QString m_goodsId;
    Db::Connection &m_c;
};

// Runs the editor modally; answers whether a price was stored.
bool ShowCostPriceEditor(const CostEditorGoods &goods, Currency cost, QWidget *parent = nullptr);
