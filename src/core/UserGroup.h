#pragma once

#include <QDialog>

class DataGrid;
class DataSet;
class DataSource;
class QPushButton;

// The departments: one editable list, saved row by row as the cursor leaves a row.
class TfrmUserGroup : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmUserGroup(QWidget *parent = nullptr);

    void btnAddClick();
    void btnModiClick();
    void btnDelClick();
    // Saves a pending edit; false (and the error shown) when it could not be saved.
    bool postPending();

    DataSet *Table1;
    DataSource *DataSource1;
    DataGrid *DBGrid1;
    QPushButton *btnAdd;
    QPushButton *btnModi;
    QPushButton *btnDel;
    QPushButton *BitBtn5;

public Q_SLOTS:
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;
};

void ShowDepartments();
