#pragma once

#include "stock/fk_booking.h"

#include <QDialog>

class DataGrid;
class DataSet;
class DataSource;
class MoneyEdit;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct BillPrintJob;

// The payment voucher of one partner: the amount owed, the amount paid, how and by whom, and
// (in all-bills mode) the open bills the amount will settle. The supplier payment and the
// customer receipt are the same window over their PaymentKind.
class PaymentVoucherWindow : public QDialog
{
    Q_OBJECT
public:
    PaymentVoucherWindow(PaymentSide side, int partnerId, QWidget *parent = nullptr);

    void FormCreate();
    // Runs once, when the window is first shown (a message box or preview over it must not
    // reset the typed amount, date and handler, nor draw a new number).
    void FormActivate();
    void jbrChange();
    // False when nothing was booked (the window then stays open, except for an amount of 0).
    bool btnOKClick();
    void btnPrintClick();
    BillPrintJob printJob() const;

    QLabel *labelPartner = nullptr;     // labelghs / labelkh
    QLineEdit *editdh = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QLineEdit *editqkje = nullptr;
    MoneyEdit *editskje = nullptr;
    QComboBox *skfs = nullptr;
    QComboBox *jbr = nullptr;
    QLineEdit *bz = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnExit = nullptr;
    QPushButton *btnPrint = nullptr;
    QGroupBox *RadioGroup1 = nullptr;
    DataGrid *DBGridEh2 = nullptr;
    DataSet *openBills = nullptr;       // ADOQueryjhd / ADOQuerylsxsd

protected:
    void showEvent(QShowEvent *e) override;

private:
    void shrink(int height);
    void fitOpenBills();

    PaymentSide m_side;
    int m_partnerId;
    bool m_activated = false;
    DataSource *m_source = nullptr;
};

class Tfrmghsfk : public PaymentVoucherWindow
{
    Q_OBJECT
public:
    explicit Tfrmghsfk(int supplierId, QWidget *parent = nullptr);
};

class Tfrmkhfk : public PaymentVoucherWindow
{
    Q_OBJECT
public:
    explicit Tfrmkhfk(int customerId, QWidget *parent = nullptr);
};

// Open the voucher modally for the partner named by the shop state (CurSupplierName,
// PayAllOpenBills, CurOwedAmount, CurPurchaseBillId ...); the caller requeries afterwards.
void ShowSupplierPayment(int supplierId);
void ShowCustomerReceipt(int customerId);
