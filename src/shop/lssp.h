#pragma once

#include "shop/BillWidgets.h"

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
struct CustomerBillKind;

// The sales goods picker ("商品销售(选择商品)"): the goods in stock in the current warehouse on
// the left, the bill's held lines on the right. Its lists are loaded once, when it is made. It
// works on one sales bill (number, first-line flag, date and warehouse of the target).
class TfrmLssp : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLssp(const BillLineTarget &bill, QWidget *parent = nullptr);
    // The picker of another bill with a customer (a sales return).
    TfrmLssp(const CustomerBillKind &kind, const BillLineTarget &bill, QWidget *parent = nullptr);

    // The bill as the picker leaves it: the number its lines went to, whether one was written.
    const BillLineTarget &bill() const { return m_bill; }

    void Edit1KeyUp(int key);          // search on Enter or an emptied box
    void DBGridEh2DblClick();          // add the goods under the cursor
    void addShown();                   // F2 and the add button: what the typed text finds
    void btnModiClick();
    void btnDelClick();
    void btnOKClick();                 // "确定(F5)"
    void btnExitClick();               // "取消(F6)"
    void reloadLines();
    bool hasLines() const;

    // The line dialog for the offered line of the bill; true when it wrote the line, and then
    // the bill's number is the one the line went to. Tests may replace it.
    void setLineInputRunner(std::function<bool(BillLineTarget &line)> run)
    {
        runLineInput = std::move(run);
    }
    DataSet *goods() const { return m_goods; }
    DataSet *lines() const { return m_lines; }

private:
    void pageChanged(int index);
    void categoryClicked(QTreeWidgetItem *item);
    void enterLine();
    void linesChanged();

    std::function<bool(BillLineTarget &line)> runLineInput;
    const CustomerBillKind &m_kind;

    QLabel *Label2 = nullptr;          // the line above the search box
    QLabel *Label1 = nullptr;          // "输入商品编号或名称查询(&A)："
    QLineEdit *Edit1 = nullptr;
    QPushButton *btnAdd = nullptr;     // "加入所选商品(F2)"
    QTabWidget *PageControl1 = nullptr;
    DataGrid *DBGridEh2 = nullptr;     // goods
    QTreeWidget *TreeView1 = nullptr;  // categories
    DataGrid *DBGridEh1 = nullptr;     // held lines
    QPushButton *btnModi = nullptr;    // "修改(F3)"
    QPushButton *btnDel = nullptr;     // "删除(F4)"
    QPushButton *btnOK = nullptr;      // "确定(F5)"
    QPushButton *btnExit = nullptr;    // "取消(F6)"
    BillLineTarget m_bill;
    DataSet *m_goods = nullptr;
    DataSet *m_lines = nullptr;
    DataSource *m_goodsSource = nullptr;
    DataSource *m_linesSource = nullptr;
    QWidget *m_goodsPage = nullptr;
    QWidget *m_treePage = nullptr;
    bool m_treeBuilt = false;
    PickerSearch m_searched;
};

// Runs the picker on the bill and gives the bill back as the picker leaves it.
BillLineTarget ShowSalesPicker(const BillLineTarget &bill);
