/*
 * Declares a dialog whose widgets and handlers are public, so a caller can fill a box and run the
 * same handler a click runs. Private state is small: the category filter that outlives each
 * search, and two replaceable functions for choosing a file and printing.
 */
#pragma once

#include <QDialog>

#include <functional>

class DataGrid;
class DataSet;
class DataSource;
class MoneyEdit;
class QCheckBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// "商品价格管理": the goods with their prices; one item's prices in the editor panel, or
// special offers for several Ctrl-selected items in the batch panel.
class Tfrmspjg : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmspjg(QWidget *parent = nullptr);
    ~Tfrmspjg() override;

    // Plain pointers without a delete: the layouts give the widgets Qt parents, which destroy them
    // with the dialog.
    QToolButton *btnmodi = nullptr;
    QToolButton *btnPrint = nullptr;
    QToolButton *btnExport = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QLineEdit *EditQuery = nullptr;
    QPushButton *btnQuery = nullptr;
    // Holds the current row that the editor shows and saves.
    DataSet *ADOQuery1 = nullptr;
    DataGrid *DBGridEh2 = nullptr;
    QLabel *StatusPanel3 = nullptr;
    // editor
    QFrame *pnlEditor = nullptr;
    MoneyEdit *Edit1 = nullptr;   // 预设进价
    MoneyEdit *Edit2 = nullptr;   // 零售价格
    QLineEdit *DBEdit1 = nullptr; // 零售折扣
    // Saved as tjsp; it also enables Edit3, Edit4 and DateTimePicker1.
    QCheckBox *DBCheckBox1 = nullptr;
    MoneyEdit *Edit3 = nullptr;   // 普通特价
    MoneyEdit *Edit4 = nullptr;   // 会员特价
    QDateEdit *DateTimePicker1 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    // batch
    QFrame *pnlBatch = nullptr;
    // Has to be ticked for BitBtn3 to write anything.
    QCheckBox *CheckBox1 = nullptr;
    QLineEdit *Edit5 = nullptr;   // 普通折扣
    QLineEdit *Edit6 = nullptr;   // 会员折扣
    QDateEdit *DateTimePicker2 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QPushButton *BitBtn4 = nullptr;

    void btnQueryClick();
    void TreeView1Click(QTreeWidgetItem *node);
    void DBGridEh2CellClick();
    void DataSource1DataChange();
    void btnmodiClick();
    void LoadPriceEditor();
    // False when there is no row, an entry is refused or the save fails.
    bool BitBtn1Click();
    void BitBtn2Click();
    void DBCheckBox1Click();
    void CheckBox1Click();
    bool BitBtn3Click();
    void BitBtn4Click();
    void btnExportClick();
    void btnPrintClick();

    // Stand-ins for tests: the export's file chooser and the print preview.
    void setFileChooser(std::function<QString(QWidget *, const QString &)> chooser)
    {
        m_chooser = std::move(chooser);
    }
    void setPrintRunner(std::function<void(DataGrid &)> runner) { m_print = std::move(runner); }

private:
    QString currentId() const;
    void reopen(const QString &sql, const QVariantMap &params);
    void relocate(const QString &id);

    std::function<QString(QWidget *, const QString &)> m_chooser;
    // Set by the constructor, so a replacement has to come after it.
    std::function<void(DataGrid &)> m_print;
    // Empty means all categories.
    QString m_filter;
};

void ShowPriceManagement();
