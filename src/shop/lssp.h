#pragma once

#include <QDialog>

class DataGrid;
class DataSet;
class DataSource;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The sales goods picker ("商品销售(选择商品)"): the goods in stock in the current warehouse on
// the left, the bill's held lines on the right. Its lists are loaded once, when it is made.
class TfrmLssp : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLssp(QWidget *parent = nullptr);

    void Edit1KeyUp(int key);          // search on Enter or an emptied box
    void DBGridEh2DblClick();          // add the goods under the cursor
    void btnModiClick();
    void btnDelClick();
    void btnOKClick();                 // "确定(F5)"
    void btnExitClick();               // "取消(F6)"
    void reloadLines();
    bool hasLines() const;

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
    DataSet *goods() const { return m_goods; }
    DataSet *lines() const { return m_lines; }

private:
    void pageChanged(int index);
    void categoryClicked(QTreeWidgetItem *item);
    void runLineDialog();
    void linesChanged();

    DataSet *m_goods = nullptr;
    DataSet *m_lines = nullptr;
    DataSource *m_goodsSource = nullptr;
    DataSource *m_linesSource = nullptr;
    QWidget *m_goodsPage = nullptr;
    QWidget *m_treePage = nullptr;
    bool m_treeBuilt = false;
};

void ShowSalesPicker();
