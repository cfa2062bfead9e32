#pragma once

#include "stock/bsby.h"

// The warehouse transfer "库存调拨": goods moved from one warehouse to another, with a printed
// transfer bill.
class Tfrmckdb : public StockBillWindow
{
    Q_OBJECT
public:
    explicit Tfrmckdb(QWidget *parent = nullptr);
    ~Tfrmckdb() override;

    void ComboBox1Change();            // out warehouse
    void ComboBox2Change();            // in warehouse
    void DateTimePicker1Change();
    void btnPrintClick();

protected:
    StockBillKind kind() const override { return StockBillKind::Transfer; }
    void beforeDialogs() override;
    QString linesSql() const override;
    void headerShown(bool hasLines) override;
    void firstBoxChanged() override { ComboBox1Change(); }
    void secondBoxChanged() override { ComboBox2Change(); }
    void dateChanged() override { DateTimePicker1Change(); }
    bool readyToAdd() override;
    bool book() override;

private:
    void newNumber();

    int m_inWarehouseId = 0;
    QString m_state;                   // the bill-state text printed
};

void ShowStockTransfer();
