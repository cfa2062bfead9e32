#pragma once

#include "shop/BillFrame.h"
#include "stock/bsby_booking.h"

#include <functional>

struct StockLineTarget;
class QComboBox;
class QLabel;

// How a stock bill dresses the frame: its header's two boxes and its date, the caption before
// the number.
struct StockBillLayout : BillFrameLayout {
    bool namedTitle = false;       // the caption is the control "Label_title"
    QString firstCaption, secondCaption, dateCaption;
    QString numberCaption;         // before the bill's number: "单    号："
};

// Runs the goods picker or the quantity dialog on the window's bill, which comes back with the
// number its lines went to; tests replace them.
using StockDialogRunner = std::function<void(StockLineTarget &bill)>;

// The bill frame as the stock bills use it: the bill's number, claimed by its first line (until
// then the number shows no lines, as any it has are another window's), the goods picker and
// the quantity dialog on the bill, its lines deleted in the kind's table, and its draft lines
// dropped when the window is left without a save. Each line is written in its own short
// transaction; none is held while the user types.
class StockBillWindow : public BillFrame
{
    Q_OBJECT
public:
    ~StockBillWindow() override;

    void setPickerRunner(StockDialogRunner run) { m_runPicker = std::move(run); }
    void setLineInputRunner(StockDialogRunner run) { m_runLineInput = std::move(run); }

protected:
    StockBillWindow(const StockBillLayout &layout, QWidget *parent);

    QComboBox *firstBox() const { return ComboBox1; }
    QComboBox *secondBox() const { return ComboBox2; }
    // The header's boxes changed by the user.
    virtual void firstBoxChanged() {}
    virtual void secondBoxChanged() {}
    // Books the bill once the common checks passed and the user said yes; true when booked.
    virtual bool book() = 0;

    virtual StockBillKind kind() const = 0;
    // The shop state the picker and the dialog still share with the bill windows.
    virtual void beforeDialogs() {}
    // The header after the lines were read: what may change while the bill has lines.
    virtual void headerShown(bool hasLines) = 0;
    // A fresh bill under the number drawn: nothing claimed yet.
    void newDraft(const QString &billNo);

    void numberShown(const QString &billNo) override;
    QString linesNumber() const override;
    void linesShown(bool hasLines) final;
    void runPicker() override;
    void runLineInput() override;
    bool deleteLine() override;
    bool save() override;
    bool mayLeave() override;

private:
    StockLineTarget bill() const;
    void takeBack(const StockLineTarget &bill);
    // Leaving without a save: the bill's draft goes.
    void dropBill();

    QString m_numberCaption;
    QComboBox *ComboBox1 = nullptr;
    QComboBox *ComboBox2 = nullptr;
    QLabel *Label_dh = nullptr;

    StockDialogRunner m_runPicker;
    StockDialogRunner m_runLineInput;
    bool m_claimed = false;    // the bill's first line claimed the number shown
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
    void headerShown(bool hasLines) override;
    void firstBoxChanged() override { ComboBox1Change(); }
    void secondBoxChanged() override { ComboBox2Change(); }
    void dateChanged() override { DateTimePicker1Change(); }
    bool book() override;
};

void ShowLossOverflowBill();
