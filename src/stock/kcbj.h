#pragma once

#include <QDialog>

class DataGrid;
class DataSet;
class QPushButton;
class QTabWidget;

// "库存报警": the goods whose total stock is below their minimum, and the stock of all goods,
// read once at opening.
class Tfrmkcbj : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmkcbj(QWidget *parent = nullptr);

    QPushButton *btnExit = nullptr;        // "退出"
    QTabWidget *PageControl1 = nullptr;
    DataGrid *DBGridEh1 = nullptr;         // "库存报警(&1)"
    DataSet *ADOQuery1 = nullptr;
    DataGrid *DBGridEh2 = nullptr;         // "所有库存(&2)"
    DataSet *ADOQuery2 = nullptr;
};

void ShowStockAlarm();
