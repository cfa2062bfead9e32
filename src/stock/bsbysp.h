#pragma once

#include "shop/BillWidgets.h"
#include "stock/bsby_booking.h"

#include <QDateTime>
#include <QDialog>

#include <functional>

class DataGrid;
class DataSet;
class DataSource;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The bill a stock picker or quantity dialog works for, and the line the dialog offers.
struct StockLineTarget {
    StockBillKind kind = StockBillKind::Loss;
    QString billNo;
    bool firstLine = true;     // the bill has not claimed its number yet
    QDateTime billDate;        // the day a number moved on by the first line is drawn for
    int warehouseId = 0;       // the bill's warehouse; a transfer's out warehouse
    QString operatorName;
    QString spid;              // the goods offered
    QString goodsName;
    double quantity = 1;       // the quantity offered
};

// The quantity dialog "商品信息": one goods item with its stock in the warehouse; the typed
// quantity becomes the bill's line of the goods at once (the bill's first line claims the
// number, which may move on: line() then names the number written to).
class Tfrmbsbyspxz : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmbsbyspxz(const StockLineTarget &line, QWidget *parent = nullptr);

    // "确认(F5)": writes the line and closes; a refused quantity keeps the dialog open.
    bool btnOKClick();
    const StockLineTarget &line() const { return m_line; }

private:
    StockLineTarget m_line;
    QLineEdit *Edit1 = nullptr;   // the quantity
};

// The stock-bill goods picker: the goods that may go on the bill beside the bill's lines.
class Tfrmbsbysp : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmbsbysp(const StockLineTarget &bill, QWidget *parent = nullptr);

    void Edit1KeyUp(int key);          // search on Enter or an emptied box
    void btnAddClick();                // the goods under the cursor onto the bill
    void btnModiClick();
    void btnDelClick();
    void btnExitClick();               // "取消(F6)"
    bool hasLines() const;
    DataSet *goods() const { return m_goods; }
    DataSet *lines() const { return m_lines; }

    // The quantity dialog for the offered line; true when it wrote the line (and then the
    // line names the number written to). Tests replace it.
    void setLineInputRunner(std::function<bool(StockLineTarget &)> run)
    {
        m_runLineInput = std::move(run);
    }
    // The bill as the picker leaves it: its number and whether it claimed it.
    const StockLineTarget &bill() const { return m_bill; }

private:
    void loadGoods(const QString &search, bool allGoods);
    // F2 and the add button: on what the search shows for the text in the box.
    void addShown();
    void applyCategory();
    void reloadLines();
    void enterLine(const QString &spid, const QString &name, double quantity);
    void pageChanged(int index);
    void categoryClicked(QTreeWidgetItem *item);

    StockLineTarget m_bill;
    std::function<bool(StockLineTarget &)> m_runLineInput;
    QLineEdit *Edit1 = nullptr;
    QPushButton *btnAdd = nullptr;
    QTabWidget *PageControl1 = nullptr;
    DataGrid *DBGridEh2 = nullptr;     // goods
    QTreeWidget *TreeView1 = nullptr;
    DataGrid *DBGridEh1 = nullptr;     // lines
    QPushButton *btnModi = nullptr;
    QPushButton *btnDel = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnExit = nullptr;
    DataSet *m_goods = nullptr;
    DataSet *m_lines = nullptr;
    QWidget *m_goodsPage = nullptr;
    QWidget *m_treePage = nullptr;
    bool m_treeBuilt = false;
    PickerSearch m_searched;
};

// The picker and the dialog on the bill the window hands them (for the dialog with the goods
// and quantity offered); the bill comes back with the number its lines went to.
void ShowStockGoodsPicker(StockLineTarget &bill);
bool ShowStockLineInput(StockLineTarget &line);
