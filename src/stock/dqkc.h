#pragma once

#include "platform/text/Currency.h"
#include "stock/xgcbj.h"

#include <QDate>
#include <QDialog>

#include <functional>

class DataGrid;
class DataSet;
class DataSource;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QFrame;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QuickPeriodGroup;

// The goods item and period the movement detail opens with.
struct MovementDetailRequest {
    QString id;
    QString spmc;
    QDate from;
    QDate to;
};

// "当前库存信息": stock per goods item (tab 1), movements of a period (tab 2) and stock per
// goods item and warehouse (tab 3).
class Tfrmdqkc : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmdqkc(QWidget *parent = nullptr);
    ~Tfrmdqkc() override;

    QTabWidget *PageControl1 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    // tab 1
    QToolButton *btnAll = nullptr;
    QToolButton *btnDetail = nullptr;   // no action
    QToolButton *btnmodi = nullptr;
    QToolButton *btnExport = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *btnQuery = nullptr;
    DataSet *ADOQuery1 = nullptr;
    DataGrid *DBGridEh1 = nullptr;
    // tab 2
    QToolButton *btnView = nullptr;
    QToolButton *ToolButton4 = nullptr;
    QDateTimeEdit *DateTimePicker1 = nullptr;
    QDateTimeEdit *DateTimePicker2 = nullptr;
    QLineEdit *Edit5 = nullptr;
    QPushButton *btnQuery1 = nullptr;
    QuickPeriodGroup *RadioGroup1 = nullptr;
    DataSet *ADOQuery2 = nullptr;
    DataGrid *DBGridEh2 = nullptr;
    // tab 3
    QToolButton *ToolButton6 = nullptr;
    QToolButton *btnPrint = nullptr;    // no action
    QToolButton *ToolButton1 = nullptr;
    QComboBox *ComboBox2 = nullptr;
    QLineEdit *lb = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QLineEdit *mc = nullptr;
    QPushButton *btncx = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    DataSet *ADOQuery3 = nullptr;
    DataGrid *DBGridEh3 = nullptr;

    void btnAllClick();
    void btnQueryClick();
    void ComboBox1Change();
    void btnmodiClick();
    void btnQuery1Click();
    void DBGridEh2DblClick();
    void btncxClick();
    void ComboBox2Change();
    void lbEnter();
    void TreeView1Click(QTreeWidgetItem *node);
    void ToolButton6Click();
    void btnExportClick();
    void ToolButton4Click();
    void ToolButton1Click();

    int detailWarehouseId() const { return m_ckid; }
    int detailCategoryId() const { return m_lbid; }

    // Stand-ins for tests: the cost editor (answers whether it stored), the file chooser of the
    // exports, and the movement detail.
    using CostEditorRunner = std::function<bool(const CostEditorGoods &, Currency)>;
    void setCostEditorRunner(CostEditorRunner runner) { m_costEditor = std::move(runner); }
    using FileChooser = std::function<QString(QWidget *, const QString &)>;
    void setFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }

    // Opens the goods movement detail; set by the window that shows it.
    static std::function<void(const MovementDetailRequest &)> &movementDetail();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildStockTab();
    QWidget *buildMovementTab();
    QWidget *buildDetailTab();
    bool runQuery(DataSet *set, DataGrid *grid, const QString &sql, const QVariantMap &params);
    void formatStockMoney();
    int warehouseOf(QComboBox *box);
    void exportGrid(DataGrid *grid, const QString &notice);

    CostEditorRunner m_costEditor;
    FileChooser m_chooser;
    QFrame *m_treePanel = nullptr;
    bool m_treeLoaded = false;
    int m_ckid = 0;
    int m_lbid = 0;
};

void ShowCurrentStock();
