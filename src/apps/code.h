#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class DataGrid;
class DataNavigator;
class DataSet;
class DataSource;
class QLabel;
class QPushButton;
class QTabWidget;

// "-代码表维护": one editable grid page per code table that the application's dictionary names;
// the navigator and the row count follow the page in front.
class TfrmCode : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCode(const QString &title, QWidget *parent = nullptr);

    void BuildCodePages();
    void PageControl1Change();
    void btnExcelClick();

    // The page's code table.
    DataSet *pageDataSet(int page) const;
    DataGrid *pageGrid(int page) const;

    QPushButton *btnClose;
    QPushButton *btnPrint;
    QPushButton *btnExcel;
    QTabWidget *PageControl1;
    DataNavigator *DBNavigator1;
    QLabel *StatusBar1;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Slot {
        DataSet *table;
        DataGrid *grid;
        DataSource *source;
    };
    void addPage(const QString &caption, const QString &table);
    void showRowCount();

    QString m_title;
    QList<Slot> m_slots;
    bool m_built = false;
};

// Shows the code tables of the application modally (the second text is not used); its result.
int ShowCodeTables(const QString &title, const QString &unused = QString());
