#pragma once

#include <QDialog>
#include <QHash>
#include <QPair>
#include <QList>

#include <functional>

class DataGrid;
class DataSet;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

// The goods a count is typed for; after the count, the number it went to.
struct StocktakeLineTarget {
    QString stocktakeNo;
    bool firstLine = false;    // the window's first count: it claims the number
    int warehouseId = 0;
    QString warehouseName;
    QString spid;
    QString goodsName;
};

// The count dialog: one goods item with its stock; the typed count is stored at once.
class Tfrmkcpdspxz : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmkcpdspxz(const StocktakeLineTarget &line, QWidget *parent = nullptr);
    bool btnSaveClick();
    const StocktakeLineTarget &line() const { return m_line; }

private:
    StocktakeLineTarget m_line;
    int m_stock = 0;
    QLineEdit *Edit1 = nullptr;
};

// The stock-taking window "库存盘点": counting a warehouse on the first page, the saved
// stock-takes with their continue, delete and apply on the second.
class Tfrmkcpd : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmkcpd(QWidget *parent = nullptr);

    void LoadGoods();
    void ComboBox1Change();            // warehouse
    void ComboBox2Change();            // counting person
    void DBGridEh2DblClick();          // count the goods under the cursor
    void BitBtn5Click();               // modify a count
    void BitBtn6Click();               // delete a count
    bool btnsaveClick();
    void RadioGroup1Click();
    void BitBtn2Click();               // continue
    void BitBtn3Click();               // delete a stock-take
    bool BitBtn1Click();               // apply
    void reject() override;            // "退出", Esc and the close box
    bool hasCountedLines() const;
    DataSet *goods() const { return m_goods; }
    DataSet *counted() const { return m_counted; }
    DataSet *stocktakes() const { return m_list; }
    DataSet *stocktakeLines() const { return m_listLines; }

    // The count dialog on the goods item the window hands it, answering whether a count was
    // stored and the number it went to; tests replace it.
    void setLineInputRunner(std::function<bool(StocktakeLineTarget &)> run)
    {
        m_runLineInput = std::move(run);
    }

private:
    void pageChanged(int index);
    int askLeave();
    void newNumber();
    void reloadCounted();
    // A counted goods item's name and unit, read once.
    const QPair<QString, QString> &goodsNameAndUnit(const QString &spid) const;
    // The count of the goods item under the stock-take shown, in the warehouse chosen.
    void countLine(const QString &spid, const QString &name);
    void reloadList();
    void reloadListLines();

    std::function<bool(StocktakeLineTarget &)> m_runLineInput;
    QList<int> m_handlerIds;
    bool m_switching = false;
    // The number shown is this window's: its first count claimed it, or it is a saved
    // stock-take being continued. Until then another window may claim the same number.
    bool m_claimed = false;

    QTabWidget *PageControl1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QComboBox *ComboBox2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLabel *Label_dh = nullptr;
    QPushButton *BitBtn5 = nullptr;
    QPushButton *BitBtn6 = nullptr;
    QPushButton *btnsave = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnExit = nullptr;
    DataGrid *DBGridEh2 = nullptr;     // goods of the warehouse
    DataGrid *DBGridEh1 = nullptr;     // counted
    QButtonGroup *RadioGroup1 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QPushButton *BitBtn4 = nullptr;
    DataGrid *DBGridEh3 = nullptr;     // stock-takes
    DataGrid *DBGridEh4 = nullptr;     // their lines
    DataSet *m_goods = nullptr;
    DataSet *m_counted = nullptr;
    mutable QHash<QString, QPair<QString, QString>> m_goodsNames;
    DataSet *m_list = nullptr;
    DataSet *m_listLines = nullptr;
};

void ShowStocktake();
// The count dialog; a stored count leaves the number it went to in `line`.
bool ShowStocktakeLineInput(StocktakeLineTarget &line);
