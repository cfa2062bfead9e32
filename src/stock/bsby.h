#pragma once

#include "shop/BillFrame.h"
#include "stock/bsby_booking.h"

#include <functional>

struct StockLineTarget;

// Runs the goods picker or the quantity dialog on the window's bill; tests replace them.
using StockDialogRunner = std::function<void(const StockLineTarget &bill)>;

// The bill frame as the stock bills use it: the bill's transaction from its first line to the
// save (every way of leaving without a save rolls it back), the goods picker and the quantity
// dialog on the bill, and its lines deleted in the kind's table.
class StockBillWindow : public BillFrame
{
    Q_OBJECT
public:
    ~StockBillWindow() override;

    void setPickerRunner(StockDialogRunner run) { m_runPicker = std::move(run); }
    void setLineInputRunner(StockDialogRunner run) { m_runLineInput = std::move(run); }

protected:
    StockBillWindow(const BillFrameLayout &layout, QWidget *parent);

    virtual StockBillKind kind() const = 0;
    // The shop state the picker and the dialog still share with the bill windows.
    virtual void beforeDialogs() {}
    // Books in the bill's transaction and commits it (see StockBill::bookAndCommit).
    StockBillResult bookAndCommit(int warehouseId, const std::function<StockBillResult()> &book);

    void runPicker() override;
    void runLineInput(const QString &spid, const QString &name, double quantity) override;
    void deleteLine(const QString &spid) override;
    void dropBill() override;

private:
    StockLineTarget bill() const;

    StockDialogRunner m_runPicker;
    StockDialogRunner m_runLineInput;
    StockBillTransaction m_transaction;
};

// The loss and overflow bill "报损报溢": goods of one warehouse written off (报损) or found in
// surplus (报溢).
class Tfrmbsby : public StockBillWindow
{
    Q_OBJECT
public:
    explicit Tfrmbsby(QWidget *parent = nullptr);

    void NewBill();
    void ComboBox1Change();            // bill kind
    void ComboBox2Change();            // warehouse
    void DateTimePicker1Change();

protected:
    StockBillKind kind() const override;
    void beforeDialogs() override;
    QString linesSql() const override;
    void linesShown(bool hasLines) override;
    void firstBoxChanged() override { ComboBox1Change(); }
    void secondBoxChanged() override { ComboBox2Change(); }
    void dateChanged() override { DateTimePicker1Change(); }
    bool book() override;
};

void ShowLossOverflowBill();
