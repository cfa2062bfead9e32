#pragma once

#include "platform/text/Currency.h"

#include <QDialog>
#include <QList>

#include <memory>

class BillAmounts;
class DataGrid;
class DataSet;
class DataSource;
class MoneyEdit;
class PartnerDropDown;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
struct BillLineTarget;
struct CustomerBillKind;

// The sales bill window ("商品销售"): a customer's bill out of one warehouse, built from held
// lines, saved for approval, then printed; a second page lists today's sales. Its two states:
// entering (from creation and "新单据(F1)") and saved (after a successful save, until
// "新单据(F1)").
class TfrmSPXS : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSPXS(QWidget *parent = nullptr);
    // The window of another bill with a customer (a sales return).
    explicit TfrmSPXS(const CustomerBillKind &kind, QWidget *parent = nullptr);
    ~TfrmSPXS() override;

    void NewBillNo();
    void SetControlEnable(bool enable);
    void btnNewClick();
    void btnPreviewClick();
    void btnPrintClick();
    void btnPrint1Click();
    void PageControl1Change(int page);
    void DBGridListDblClick();          // picks the customer under the list's cursor
    void btnAddClick();
    void btnmodiClick();
    void btnDelClick();
    void DateTimePicker1Change();
    bool btnSaveClick();                // true when the bill was booked
    void Edit1KeyUp();                  // the customer box after a key
    void SpeedButton1Click();           // the whole customer list
    void reloadLines();
    bool linesLoaded() const { return m_linesLoaded; }
    bool hasLines() const;
    bool saved() const;                 // the saved state: the new-bill panel is up
    bool lineButtonsShown() const;

    // The difference and discount of the last save.
    Currency difference() const { return FDifference; }
    Currency discount() const { return FDiscount; }
    DataSet *lines() const { return m_lines; }
    DataSet *todaySales() const { return m_today; }
    DataSet *todayLines() const { return m_todayLines; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The bill on screen as the picker and the line dialog take it, and the number they leave
    // (the shop state learns it too).
    BillLineTarget bill() const;
    void setBillNo(const QString &billNo);
    void buildSalesPage(QWidget *page);
    void buildTodayPage(QWidget *page);
    void FormCreate();
    void linesChanged();
    void showAccount();
    void loadTodayLines();
    void warehouseChanged();

    void startNextBill();

    const CustomerBillKind &m_kind;
    Currency FDifference;
    Currency FDiscount;
    QString m_billNo;

    // Page "商品销售"
    QPushButton *PageButton1 = nullptr;   // "商品销售"
    QPushButton *PageButton2 = nullptr;   // "今日销售"
    QStackedWidget *PageControl1 = nullptr;
    QLabel *LabelNo = nullptr;
    QLineEdit *xsdh = nullptr;
    QLineEdit *Edit1 = nullptr;           // customer
    QToolButton *SpeedButton1 = nullptr;
    PartnerDropDown *ghsgrid = nullptr;
    QGroupBox *ghspanel = nullptr;        // "客户帐目"
    QLabel *label_yfje = nullptr;
    QLabel *Label_sfje = nullptr;
    QLabel *Label_xcje = nullptr;
    QComboBox *ComboBox1 = nullptr;       // warehouse
    QDateEdit *DateTimePicker1 = nullptr;
    QPushButton *btnAdd = nullptr;
    QWidget *btnPanel = nullptr;
    QPushButton *btnmodi = nullptr;
    QPushButton *btnDel = nullptr;
    QPushButton *btnPreview = nullptr;
    DataGrid *DBGridEh2 = nullptr;
    MoneyEdit *yfje = nullptr;
    MoneyEdit *sfje = nullptr;
    QLineEdit *ysdh = nullptr;
    QComboBox *ComboBoxjbr = nullptr;
    QLineEdit *bz = nullptr;
    QLabel *ysdhCaption = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnExit = nullptr;
    QWidget *PanelNew = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnNew = nullptr;
    // Page "今日销售"
    DataGrid *DBGridList = nullptr;
    DataGrid *DBGridDetail = nullptr;
    QPushButton *btnPrint1 = nullptr;

    DataSet *m_lines = nullptr;
    DataSource *m_linesSource = nullptr;
    DataSet *m_today = nullptr;
    DataSource *m_todaySource = nullptr;
    DataSet *m_todayLines = nullptr;
    DataSource *m_todayLinesSource = nullptr;
    std::unique_ptr<BillAmounts> m_amounts;
    QList<int> m_handlerIds;
    bool m_linesLoaded = false;
    bool m_creating = true;
};

void ShowSalesEntry();
