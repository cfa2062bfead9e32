#pragma once

#include <QDialog>
#include <QList>

#include <functional>

class DataGrid;
class DataSet;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QToolButton;
class QuickPeriodGroup;

// "业务员销售统计": the sales, sales returns and customer receipts of a period by handler, the
// lines of the current bill below, and a sale's or return's preview from its template.
class Tfrmywyxstj : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmywyxstj(QWidget *parent = nullptr);

    QToolButton *btndjmx = nullptr;       // "查看单据"
    QToolButton *btnExport = nullptr;
    QToolButton *btnExit = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QDateEdit *DateTimePicker2 = nullptr;
    QComboBox *ComboBoxjbr = nullptr;
    QPushButton *btnQuery = nullptr;
    QuickPeriodGroup *RadioGroup1 = nullptr;
    DataGrid *DBGridEh1 = nullptr;        // the bills
    DataSet *ADOQuery1 = nullptr;
    QLabel *LabelDH = nullptr;
    DataGrid *DBGridEh2 = nullptr;        // the current bill's lines
    DataSet *ADOQuery2 = nullptr;

    void btnQueryClick();
    void btndjmxClick();
    void btnExportClick();
    // Stands in for the export's save dialog in tests.
    std::function<QString(QWidget *, const QString &)> exportChooser;

private:
    void ComboBoxjbrChange(int index);
    void loadLines();

    QList<int> m_handlerIds;              // the employees in the box's order, after "全部员工"
};

void ShowSalespersonSales();
