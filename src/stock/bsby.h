#pragma once

#include "stock/bsby_booking.h"

#include <QDialog>
#include <QList>

#include <functional>

class DataGrid;
class DataSet;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;

// Runs the goods picker or the quantity dialog of the shop state; tests replace them.
using StockDialogRunner = std::function<void()>;

// The loss and overflow bill "报损报溢": goods of one warehouse written off (报损) or found in
// surplus (报溢). The window holds the bill's transaction from its first line to the save; every
// way of leaving without a save rolls it back.
class Tfrmbsby : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmbsby(QWidget *parent = nullptr);
    ~Tfrmbsby() override;

    void NewBill();
    void ComboBox1Change();            // bill kind
    void ComboBox2Change();            // warehouse
    void DateTimePicker1Change();
    void btnAddClick();
    void btnModiClick();
    void btnDelClick();
    bool btnSaveClick();               // true when the bill was booked
    void reject() override;            // exit button, F6, Esc and the close box
    bool hasLines() const;
    DataSet *lines() const { return m_lines; }

    void setPickerRunner(StockDialogRunner run) { m_runPicker = std::move(run); }
    void setLineInputRunner(StockDialogRunner run) { m_runLineInput = std::move(run); }

private:
    void reloadLines();
    StockBillKind kind() const;

    StockDialogRunner m_runPicker;
    StockDialogRunner m_runLineInput;
    StockBillTransaction m_transaction;
    QList<int> m_handlerIds;
    bool m_settingDate = false;

    QLabel *Label_title = nullptr;
    QComboBox *ComboBox1 = nullptr;    // 商品报损 / 商品报溢
    QComboBox *ComboBox2 = nullptr;    // warehouse
    QDateTimeEdit *DateTimePicker1 = nullptr;
    QLabel *Label_dh = nullptr;
    QPushButton *btnAdd = nullptr;
    QWidget *btnPanel = nullptr;
    QPushButton *btnModi = nullptr;
    QPushButton *btnDel = nullptr;
    DataGrid *DBGridEh2 = nullptr;
    DataSet *m_lines = nullptr;
    QComboBox *ComboBoxjbr = nullptr;
    QLineEdit *bz = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnExit = nullptr;
};

void ShowLossOverflowBill();
