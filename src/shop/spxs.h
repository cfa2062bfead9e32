#pragma once

#include "platform/text/Currency.h"
#include "shop/BillFrame.h"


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
class TfrmSPXS : public BillFrame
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
    void DateTimePicker1Change();
    void Edit1KeyUp();                  // the customer box after a key
    void SpeedButton1Click();           // the whole customer list
    bool linesLoaded() const { return m_linesLoaded; }
    bool hasLines() const override;
    bool saved() const;                 // the saved state: the new-bill panel is up

    // The difference and discount of the last save.
    Currency difference() const { return FDifference; }
    Currency discount() const { return FDiscount; }
    DataSet *todaySales() const { return m_today; }
    DataSet *todayLines() const { return m_todayLines; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

    void numberShown(const QString &billNo) override;
    QString linesSql() const override;
    void linesShown(bool hasLines) override;
    void dateChanged() override;
    void runPicker() override;
    void runLineInput() override;
    bool deleteLine() override;
    bool save() override;
    bool mayLeave() override;
    bool kindKey(QKeyEvent *event) override;

private:
    // The bill on screen as the picker and the line dialog take it.
    BillLineTarget bill() const;
    void buildSalesPage(QWidget *page);
    void buildTodayPage(QWidget *page);
    void FormCreate();
    void showAccount();
    void loadTodayLines();
    void warehouseChanged();

    void startNextBill();

    const CustomerBillKind &m_kind;
    Currency FDifference;
    Currency FDiscount;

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
    QPushButton *btnPreview = nullptr;
    MoneyEdit *yfje = nullptr;
    MoneyEdit *sfje = nullptr;
    QLineEdit *ysdh = nullptr;
    QLabel *ysdhCaption = nullptr;
    QWidget *PanelNew = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnNew = nullptr;
    // Page "今日销售"
    DataGrid *DBGridList = nullptr;
    DataGrid *DBGridDetail = nullptr;
    QPushButton *btnPrint1 = nullptr;

    DataSet *m_today = nullptr;
    DataSource *m_todaySource = nullptr;
    DataSet *m_todayLines = nullptr;
    DataSource *m_todayLinesSource = nullptr;
    std::unique_ptr<BillAmounts> m_amounts;
    bool m_linesLoaded = false;
    bool m_creating = true;
};

void ShowSalesEntry();
