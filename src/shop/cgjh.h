#pragma once

#include "platform/settings/ProfileFile.h"
#include "platform/text/Currency.h"
#include "shop/BillFrame.h"
#include "shop/BillPrint.h"
#include "shop/BillWidgets.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class DataGrid;
class DataSet;
class DataSource;
class MoneyEdit;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QImage;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
struct SupplierBillKind;

// How the save asks what to do with an underpayment: the amount text in, none when the user
// left the question, else true for "该单据我方欠款" (owed) and false for "该单据我方优惠".
using DifferenceQuestion = std::function<std::optional<bool>(const QString &amountText)>;

// Whether this program has written a line of the purchase bill on screen. Until it has, the
// line dialog writes the bill's first line, which checks that the number is still free (another
// workstation may have drawn the same number and written lines under it meanwhile).
extern bool PurchaseLinesWritten;

// The purchase bill window "采购进货": supplier, warehouse, date, handler and the lines held
// in jhsp under the bill number; the save books the bill, logs, prints and starts the next one.
class TFCgjh : public BillFrame
{
    Q_OBJECT
public:
    explicit TFCgjh(QWidget *parent = nullptr);
    ~TFCgjh() override;

    void NewBill();
    void DataSource2DataChange();
    void CheckBox1Click();
    void DateTimePicker1Change();
    void DBGridListDblClick();
    void SpeedButton1Click();
    void btnPrintClick();
    // Answers whether the window may close (asks about unsaved lines).
    bool FormClose();

    // The print of the bill on screen as the print steps take it.
    BillPrintJob printJob() const;
    // Reloads the supplier list for the typed text and shows it.
    void supplierTyped(const QString &text);

    // The question of the save; tests script it.
    void setDifferenceQuestion(DifferenceQuestion ask) { askDifference = std::move(ask); }
    // The picker and the line dialog of the line buttons; tests replace them.
    // Each gets the window's bill (the line dialog with the selected line offered) and leaves
    // in it the number the lines went to.
    void setPickerRunner(std::function<void(BillLineTarget &)> run) { m_runPicker = std::move(run); }
    void setLineInputRunner(std::function<void(BillLineTarget &)> run)
    {
        m_runLineInput = std::move(run);
    }

    // The supplier list as shown.
    DataSet *suppliers() const { return ghsQuery; }
    // The amount due as last shown, and the difference and discount of the last save.
    QString lastTotalText() const { return FTotalText; }
    Currency difference() const { return FDifference; }
    Currency discount() const { return FDiscount; }

protected:
    // A window of another kind of supplier bill.
    TFCgjh(const SupplierBillKind &kind, QWidget *parent);

    bool eventFilter(QObject *watched, QEvent *event) override;

    void numberShown(const QString &billNo) override;
    QString linesSql() const override;
    void linesShown(bool hasLines) override;
    void dateChanged() override { DateTimePicker1Change(); }
    bool readyToAdd() override;
    void runPicker() override;
    void runLineInput() override;
    bool deleteLine() override;
    bool save() override;
    bool mayLeave() override { return FormClose(); }
    bool kindKey(QKeyEvent *event) override;

private:
    // Says so and answers true while the bill's lines hold the supplier.
    bool supplierLocked();
    // A booked bill's print: the job as the window had it, with the stored remark, and the
    // bill's lines read back from the database.
    struct BookedPrint {
        BillPrintJob job;
        Report::MemoryTable lines;
    };
    BookedPrint bookedPrint(const QString &billNo) const;
    // The next bill: its number, no lines, amounts and source number cleared.
    void startNextBill();
    // The bill on screen as the picker and the line dialog take it, and the number they leave
    // (the shop state learns it too).
    BillLineTarget bill() const;
    void buildUi();
    void showAccount(int supplierId);
    void defaultSupplier();
    void storeSettleLater();
    void placeSupplierList();

    const SupplierBillKind &m_kind;
    DifferenceQuestion askDifference;
    std::function<void(BillLineTarget &)> m_runPicker;
    std::function<void(BillLineTarget &)> m_runLineInput;

    QString FTotalText;
    Currency FDifference;
    Currency FDiscount;
    std::unique_ptr<ProfileFile> CurIniFile;

    QTabWidget *PageControl1 = nullptr;
    QLineEdit *cgdh = nullptr;
    QLineEdit *Edit1 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    PartnerDropDown *ghsgrid = nullptr;
    DataGrid *DBGridList = nullptr;     // the drop-down's grid
    QGroupBox *ghspanel = nullptr;
    QLabel *label_yfje = nullptr;
    QLabel *Label_sfje = nullptr;
    QLabel *Label_xcje = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QPushButton *btnPrint = nullptr;
    MoneyEdit *yfje = nullptr;
    MoneyEdit *sfje = nullptr;
    QLineEdit *ysdh = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    DataSet *ghsQuery = nullptr;    // the supplier list (the drop-down's)

    std::unique_ptr<BillAmounts> m_amounts;
};

// The goods picker "增加商品（采购进货）" of one purchase bill (number, first-line flag and
// warehouse of the target; its goods fields are left alone).
class TFzjsp : public QDialog
{
    Q_OBJECT
public:
    explicit TFzjsp(const BillLineTarget &bill, QWidget *parent = nullptr);
    // The picker of another kind of supplier bill.
    TFzjsp(const SupplierBillKind &kind, const BillLineTarget &bill, QWidget *parent = nullptr);

    // The bill as the picker leaves it: the number its lines went to, whether one was written.
    const BillLineTarget &bill() const { return m_bill; }

    void FormActivate();
    void Edit1KeyUp(int key);
    void DBGridEh2DblClick();
    void btnModiClick();
    void btnDelClick();
    void btnOkClick();
    void btnExitClick();
    void btnNewGoodsClick();
    void PageControl1Change();
    void TreeView1Click(QTreeWidgetItem *node);
    void reloadLines();

    // The line dialog for the offered line of the bill; true when it wrote the line, and then
    // the bill's number is the one the line went to. Tests replace it, and the goods editor.
    void setLineInputRunner(std::function<bool(BillLineTarget &line)> run)
    {
        runLineInput = std::move(run);
    }
    // The goods editor gets the item's code, empty for a new item.
    void setGoodsEditorRunner(std::function<void(const QString &)> run)
    {
        runGoodsEditor = std::move(run);
    }

    DataSet *goods() const { return m_goods; }
    DataSet *lines() const { return m_lines; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool keyPreview(QKeyEvent *event);
    // The goods for the typed text, by the statement given or else the kind's search.
    void search(const QString &text, const QString &sql = QString());
    // "加入所选商品(F2)": on what the search shows for the text in the box.
    void addShown();
    void applyCategory();
    void updateLineButtons();
    void enterLine();

    const SupplierBillKind &m_kind;
    std::function<bool(BillLineTarget &line)> runLineInput;
    std::function<void(const QString &)> runGoodsEditor;

    QLineEdit *Edit1 = nullptr;
    QPushButton *btnAddGoods = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabGoods = nullptr;
    QWidget *TabCategory = nullptr;
    DataGrid *DBGridEh2 = nullptr;      // goods
    QPushButton *btnNewGoods = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    DataGrid *DBGridEh1 = nullptr;      // lines
    QPushButton *btnModi = nullptr;
    QPushButton *btnDel = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnExit = nullptr;
    DataSet *m_goods = nullptr;
    DataSet *m_lines = nullptr;

    BillLineTarget m_bill;
    DataSource *goodsSource = nullptr;
    DataSource *linesSource = nullptr;
    QWidget *m_goodsHome = nullptr;
    QWidget *m_categoryHome = nullptr;
    bool m_treeLoaded = false;
    PickerSearch m_searched;
};

// The line dialog "输入商品数量": price and quantity of the target's goods on its bill.
class TFjthsp : public QDialog
{
    Q_OBJECT
public:
    explicit TFjthsp(const BillLineTarget &line, QWidget *parent = nullptr);
    // The line dialog of another kind of supplier bill.
    TFjthsp(const SupplierBillKind &kind, const BillLineTarget &line, QWidget *parent = nullptr);

    // The target as the dialog leaves it: after a write, the number the line went to and no
    // longer the first line.
    const BillLineTarget &bill() const { return m_line; }

    void FormActivate();
    void recomputeAmount();
    // True when the line was written.
    bool btnSaveClick();

    // The goods picture as shown.
    QImage picture() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool keyPreview(QKeyEvent *event);

    const SupplierBillKind &m_kind;
    MoneyEdit *Editdj = nullptr;
    QLineEdit *Editsl = nullptr;
    QLabel *totalje = nullptr;
    GoodsDetailsPanel *details = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnExit = nullptr;

    BillLineTarget m_line;
};

// The difference dialog "差额处理" of the purchase save.
class Tfrmcecl : public DifferenceDialog
{
    Q_OBJECT
public:
    explicit Tfrmcecl(const QString &amountText, QWidget *parent = nullptr);
};

void ShowPurchaseEntry();
// The picker and the line dialog on the bill the window hands them (for the line dialog with
// the goods, price and quantity offered); the bill comes back with the number the lines went
// to. The line dialog answers whether a line was written.
void ShowPurchasePicker(BillLineTarget &bill);
bool ShowPurchaseLineInput(BillLineTarget &line);
// The same for any kind of supplier bill.
void ShowSupplierPicker(const SupplierBillKind &kind, BillLineTarget &bill);
bool ShowSupplierLineInput(const SupplierBillKind &kind, BillLineTarget &line);
// False when the user left without confirming; else isDebt tells the choice.
bool AskPurchaseDifference(const QString &amountText, bool &isDebt);
