#pragma once

#include <QDialog>

class DataGrid;
class DataSet;
class QDateEdit;
class QPushButton;
class QTabWidget;

// The till's sales query "零售查询": the till's sales and returns of a period, line by line and
// summed per goods item, on four grids. It only reads. Widgets carry object names for tests.
class Tfrmposxsqd : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmposxsqd(QWidget *parent = nullptr);

    // "查询": runs the four statements for the pickers' period.
    void BitBtn1Click();

private:
    QDateEdit *DateTimePicker1 = nullptr;
    QDateEdit *DateTimePicker2 = nullptr;
    QPushButton *BitBtn1 = nullptr;   // "查询"
    QPushButton *BitBtn2 = nullptr;   // "退出"
    QTabWidget *PageControl1 = nullptr;
    QTabWidget *PageControl2 = nullptr;   // the returns' inner tabs
    DataGrid *grids[4] = {};
    DataSet *queries[4] = {};
};

// Opens the sales query modally.
void ShowPosQuery();
