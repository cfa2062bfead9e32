#pragma once

#include <QDialog>

class QTreeWidget;

// The held bills ("解挂"): each held bill with its goods names; "确定" leaves the chosen number
// in HeldBillNo, "删除" drops a held bill for good, "退出" and the window button choose none.
class Tfrmgdlist : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmgdlist(QWidget *parent = nullptr);

    void LoadHeldBills();
    void BitBtn1Click();   // 确定
    void BitBtn2Click();   // 删除
    void BitBtn3Click();   // 退出

protected:
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTreeWidget *ListView1 = nullptr;
};

// Runs the dialog; the result is HeldBillNo ("0" for none).
QString ShowHeldBills();
