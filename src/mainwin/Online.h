#pragma once

#include <QDialog>
#include <QList>

class DataGrid;
class DataSet;
class QPushButton;
class QTabWidget;
class QTableView;

// "在线用户": who is logged in, who is not, and everybody, with their computers.
class TfrmOnline : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmOnline(QWidget *parent = nullptr);

    // (Re)opens the three lists.
    void GetOnline();
    // "打印": the preview of the page shown.
    void PrintClick();

    DataGrid *grid(int page) const { return m_grids.at(page); }
    DataSet *dataSet(int page) const { return m_sets.at(page); }

    QTabWidget *PageControl1;
    QPushButton *btnRefresh;
    QPushButton *btnPrint;
    QPushButton *btnClose;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<DataGrid *> m_grids;
    QList<DataSet *> m_sets;
    QList<QTableView *> m_views;   // compared only: children may be gone at destruction
};

void ShowOnlineUsers();
