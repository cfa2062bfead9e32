#pragma once

#include "shop/BillWidgets.h"

#include <QDialog>

class GoodsDetailsPanel;
class MoneyEdit;
class QLabel;
class QLineEdit;
class QPushButton;
struct CustomerBillKind;

// The sales line dialog ("销售商品"): price, discount rate and quantity of one goods item of the
// bill; confirming writes the held line of the target's goods under its bill. It offers the
// target's price, discount rate and quantity.
class Tfrmxssp : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmxssp(const BillLineTarget &line, QWidget *parent = nullptr);
    // The line dialog of another bill with a customer (a sales return: no rate box).
    Tfrmxssp(const CustomerBillKind &kind, const BillLineTarget &line, QWidget *parent = nullptr);

    // The target as the dialog leaves it: after a write, the number the line went to.
    const BillLineTarget &bill() const { return m_line; }

    // Fills the boxes and details from the target; runs when the dialog is first shown.
    void FormActivate();
    // The rate box after a key: above 1 becomes "1.00"; the amount follows.
    void EditdzlKeyUp();
    // rate × price × quantity + "元"; empty while a box holds no number.
    void recomputeAmount();
    // Writes the held line and closes; a refusal is shown and the dialog stays.
    void btnSaveClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MoneyEdit *Editdj = nullptr;      // "参考售价："
    QLineEdit *Editdzl = nullptr;     // "打折率："
    QLineEdit *Editsl = nullptr;      // "数量："
    QLabel *totalje = nullptr;        // "金额："
    QLabel *StatusBar1 = nullptr;
    GoodsDetailsPanel *details = nullptr;
    QPushButton *btnSave = nullptr;   // "确认(F5)"
    QPushButton *btnExit = nullptr;   // "退出(F6)"

    const CustomerBillKind &m_kind;
    BillLineTarget m_line;
    bool m_activated = false;
};

// Runs the line dialog on the line the window offers (goods, price, quantity and rate, under
// its bill in its warehouse); true when a line was written (the line then holds the number
// it went to).
bool ShowSalesLineInput(BillLineTarget &line);
