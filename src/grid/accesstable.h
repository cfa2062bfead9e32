#pragma once

#include <QDialog>

class DataGrid;
class DataSet;
class DataSource;
class QListWidget;
class QListWidgetItem;

// "数据导入": the tables of the library or Access file on AccessConnection, the clicked one
// previewed on the right. Only "确定" chooses; "取消" and the close box choose nothing.
class TfrmAccessTable : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAccessTable(QWidget *parent = nullptr);
    ~TfrmAccessTable() override;

    // Lists the tables again (as each activation does).
    void FormActivate();
    // The table previewed, empty when none.
    QString previewTable() const { return m_table; }
    // The table chosen with "确定", empty otherwise.
    QString chosenTable() const { return m_chosen; }

protected:
    bool event(QEvent *event) override;

private:
    void ListBox1Click(QListWidgetItem *item);
    void closePreview();

    QListWidget *ListBox1 = nullptr;
    DataGrid *DBGrid1 = nullptr;
    DataSet *ADOTable1 = nullptr;
    DataSource *DataSource1 = nullptr;
    QString m_table;
    QString m_chosen;
};

// Shows the picker modally; the chosen table, or an empty name.
QString SelectImportTable(QWidget *parent = nullptr);
