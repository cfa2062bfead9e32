#pragma once

#include <QDialog>
#include <QString>

class DataBinder;
class DataGrid;
class DataNavigator;
class DataSet;
class DataSource;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolButton;

// "主子表关联定义": the master/detail definitions (usys_mastdetail) of the current application
// (CurAppID), one row per detail page. Rows are posted one by one as the user confirms them.
class TfrmRelation : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmRelation(const QString &title, QWidget *parent = nullptr);
    ~TfrmRelation() override;

    // The definitions of the application, as the navigator works on them.
    DataSet *definitions() const { return ADOTable3; }
    DataNavigator *navigator() const { return DBNavigator1; }

    // Opens the detail table and offers its fields to both detail link lists.
    void SelectDetailTable(const QString &table);
    // "...": a Paradox or dBase file as the detail table.
    void btnFileClick();
    // The name stored for a chosen file: relative when it lies below the program folder.
    static QString StoredFileName(const QString &path, const QString &programFolder);

private:
    void buildWindow();
    void openTables();
    void hookEvents();
    void fillFields(DataSet *table, QComboBox *first, QComboBox *second);
    void updateStatus();
    int nextDetailId() const;

    QString m_title;
    DataSet *Table1 = nullptr;      // the master table
    DataSet *ADOTable2 = nullptr;   // the detail table
    DataSet *ADOTable3 = nullptr;   // the definitions
    DataSource *DataSource1 = nullptr;
    DataBinder *m_binder = nullptr;
    DataNavigator *DBNavigator1 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QLineEdit *edtFormName = nullptr;
    QComboBox *cmbTable = nullptr;
    QToolButton *btnFile = nullptr;
    QComboBox *cmbMField1 = nullptr;
    QComboBox *cmbMField2 = nullptr;
    QComboBox *cmbDField1 = nullptr;
    QComboBox *cmbDField2 = nullptr;
    QLineEdit *edtDetailTitle = nullptr;
    QLineEdit *edtDetailId = nullptr;
    QLineEdit *edtFilter = nullptr;
    DataGrid *DBGrid1 = nullptr;
    QLabel *StatusBar1 = nullptr;
};

// Edits the definitions of the application with the title (CurAppID must be its id). The data
// set is not used. Always false: the dialog has no OK button.
bool ShowRelationDialog(const QString &title, DataSet *dataSet = nullptr);
