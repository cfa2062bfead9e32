#pragma once

#include "shop/BillWidgets.h"

#include <QDialog>

class MoneyEdit;
class QLineEdit;
class QPushButton;

// "库存商品期初建帐": the opening stock and cost of one goods item in one warehouse, as the
// window offers them (goods, warehouse, quantity and cost price). Entering it again replaces
// the earlier figures.
class TfrmkcSpinitDetail : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmkcSpinitDetail(const BillLineTarget &line, QWidget *parent = nullptr);

    // Saves; false (with the message shown, the window left open) when nothing was written.
    bool btnOkClick();

private:
    BillLineTarget m_line;
    QLineEdit *Editspid = nullptr;    // read-only
    QLineEdit *Editspmc = nullptr;    // read-only
    QLineEdit *Editck = nullptr;      // read-only
    QLineEdit *Editsl = nullptr;      // a whole number
    MoneyEdit *Editdj = nullptr;      // cost price
    QPushButton *btnOk = nullptr;     // 确认(F5)
    QPushButton *btnExit = nullptr;   // 退出(F6)
};

// True when the opening stock was saved.
bool ShowOpeningStockInput(const BillLineTarget &line);
