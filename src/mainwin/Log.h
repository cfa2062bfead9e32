#pragma once

#include <QDialog>
#include <QStringList>

class DataGrid;
class DataNavigator;
class DataSet;
class QAction;
class QLabel;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

// "系统操作日志": the operation log by application. An administrator (level 0) sees and may
// delete every row; every other user reads only his own rows.
class TfrmLog : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLog(QWidget *parent = nullptr);

    void LoadAppTitles();
    void FillAppTree();
    // A click on a tree node: the root shows every row, an application node its rows.
    void TreeClick(QTreeWidgetItem *item);
    // "删除(&D)": asks, then deletes the current row (which asks again).
    void DeleteClick();
    // "清空(&A)" and the button "删除": the rows the tree's choice shows, after one question.
    void ClearClick();
    // "打印(&P)": the grid's preview.
    void PrintClick();
    // "退出(&E)": keeps "启用日志" in the settings, then closes.
    void ExitClick();

    QStringList appTitles() const { return m_titles; }
    DataSet *dataSet() const { return m_ds; }

    QMenuBar *MainMenu1;
    QAction *mnuPrint;
    QAction *mnuLog;
    QAction *mnuDelete;
    QAction *mnuClear;
    QAction *mnuExit;
    QPushButton *btnClose;
    QTreeWidget *TreeView1;
    QLabel *Caption;
    DataNavigator *Navigator;
    QPushButton *btnDelete;
    DataGrid *DBGrid1;
    QStatusBar *StatusBar1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void openLog();

    DataSet *m_ds;
    QStringList m_titles;
    QTableView *m_gridView = nullptr;
    QString m_currentApp;   // the tree's choice; empty at the root
};

void ShowOperationLog();
