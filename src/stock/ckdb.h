#pragma once

#include "stock/bsby.h"

// The warehouse transfer "库存调拨": goods moved from one warehouse to another, with a printed
// transfer bill. Like the loss bill it holds the bill's transaction from the first line to the
// save and rolls it back on every way out without a save.
class Tfrmckdb : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmckdb(QWidget *parent = nullptr);
    ~Tfrmckdb() override;

    void ComboBox1Change();            // out warehouse
    void ComboBox2Change();            // in warehouse
    void DateTimePicker1Change();
    void btnAddClick();
    void btnModiClick();
    void btnDelClick();
    bool btnSaveClick();
    void btnPrintClick();
    void reject() override;
    bool hasLines() const;
    DataSet *lines() const { return m_lines; }

    void setPickerRunner(StockDialogRunner run) { m_runPicker = std::move(run); }
    void setLineInputRunner(StockDialogRunner run) { m_runLineInput = std::move(run); }

private:
    void newNumber();
    void reloadLines();

    StockDialogRunner m_runPicker;
    StockDialogRunner m_runLineInput;
    StockBillTransaction m_transaction;
    QList<int> m_handlerIds;
    int m_inWarehouseId = 0;
    QString m_state;                   // the bill-state text printed
    bool m_settingDate = false;

    QComboBox *ComboBox1 = nullptr;    // out
    QComboBox *ComboBox2 = nullptr;    // in
    QDateTimeEdit *DateTimePicker1 = nullptr;
    QLabel *Label_dh = nullptr;
    QPushButton *btnAdd = nullptr;
    QWidget *btnPanel = nullptr;
    QPushButton *btnModi = nullptr;
    QPushButton *btnDel = nullptr;
    QPushButton *btnPrint = nullptr;
    DataGrid *DBGridEh2 = nullptr;
    DataSet *m_lines = nullptr;
    QComboBox *ComboBoxjbr = nullptr;
    QLineEdit *bz = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnExit = nullptr;
};

void ShowStockTransfer();
