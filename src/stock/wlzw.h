#pragma once

#include "stock/fk_booking.h"

#include <QDialog>
#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class DataGrid;
class DataSet;
class DataSource;
class PartnerDropDown;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QToolButton;
class QuickPeriodGroup;

// The account ledger of the suppliers or customers: for one partner or all, the bills,
// returns and untied payments of a period with the balance in the list's caption, the lines
// of the selected bill, and the payment or receipt voucher for the selected row's partner.
class LedgerWindow : public QDialog
{
    Q_OBJECT
public:
    // A tab after the first: its period, partner box (none on the supplier totals), query,
    // quick choices, list, and the tool bar "  打印  ", "导出", "  关闭  ".
    struct QueryTab {
        QDateEdit *from = nullptr;
        QDateEdit *to = nullptr;
        QComboBox *partner = nullptr;
        QPushButton *query = nullptr;
        QuickPeriodGroup *period = nullptr;
        DataGrid *grid = nullptr;
        DataSet *data = nullptr;
        QToolButton *print = nullptr;
        QToolButton *exportButton = nullptr;
        QToolButton *close = nullptr;
        std::function<QString(QVariantMap *)> statement;
    };

    LedgerWindow(PaymentSide side, QWidget *parent = nullptr);

    void btnQuery1Click();
    void ShowBalance();
    void btnAddClick();

    // Opens the voucher; tests put a stand-in here.
    std::function<void(int partnerId)> openVoucher;
    // Stands in for the export's save dialog in tests.
    std::function<QString(QWidget *, const QString &)> exportChooser;

    // Tab 2 onwards, in tab order (index 0 is the second tab).
    QList<QueryTab> tabs;
    void runTab(QueryTab &tab);
    void exportTab(QueryTab &tab);
    void printTab(QueryTab &tab);
    // "查看单据": the selected bill or return from its template, with its own lines.
    void previewBill();
    // The partner picker, moved onto the tab whose name box is typed in: the partners whose
    // name or initials contain the text; typing clears the shop-wide current partner.
    PartnerDropDown *ghsgrid = nullptr;
    QCheckBox *CheckBox1 = nullptr;       // "全部供货商" / "全部客户"
    void showPicker(QComboBox *box, const QString &text);
    void takePick();
    // The box's partner is chosen: the picker hides and the box's tab lists that partner.
    void partnerChosen(QComboBox *box);
    QToolButton *ToolButton1 = nullptr;   // "查看单据"
    QToolButton *btnPrint = nullptr;

    QTabWidget *PageControl1 = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QDateEdit *DateTimePicker2 = nullptr;
    QComboBox *Edit1 = nullptr;          // the partner ("全部供货商" / "全部客户" first)
    QPushButton *btnQuery1 = nullptr;
    QuickPeriodGroup *RadioGroup1 = nullptr;
    QToolButton *btnAdd = nullptr;
    QToolButton *btnexit = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    DataGrid *DBGridEh2 = nullptr;
    DataGrid *DBGridEh1 = nullptr;
    QLabel *LabelDH = nullptr;
    DataSet *ADOQuery1 = nullptr;
    DataSet *ADOQuery2 = nullptr;

private:
    void fillPartners();
    int tabPartner() const;
    void loadLines();
    QueryTab &addTab(const QString &caption, bool withPartner,
                     std::initializer_list<std::pair<const char *, const char *>> columns);

    void makeSearchable(QComboBox *box);
    QComboBox *m_pickerBox = nullptr;
    PaymentSide m_side;
    DataSource *m_listSource = nullptr;
    DataSource *m_linesSource = nullptr;
    QStringList m_listTextFields;   // the list's columns that may give way to the others
};

class Tfrmghswlzw : public LedgerWindow
{
    Q_OBJECT
public:
    explicit Tfrmghswlzw(QWidget *parent = nullptr);
};

class Tfrmkhwlzw : public LedgerWindow
{
    Q_OBJECT
public:
    explicit Tfrmkhwlzw(QWidget *parent = nullptr);
};

void ShowSupplierLedger();
void ShowCustomerLedger();
