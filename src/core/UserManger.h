#pragma once

#include <QDialog>
#include <QString>
#include <QVariant>

class DataGrid;
class DataSet;
class DataSource;
class QLabel;
class QPushButton;

// The user manager: the users of the library with their levels; add, change, delete, their
// rights and the departments.
class TfrmUserManger : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmUserManger(QWidget *parent = nullptr);
    ~TfrmUserManger() override;

    void LoadUsers();

    void btnAddClick();
    void btnDelClick();
    void btnModiClick();
    void btnRightClick();
    void btnUserGroupClick();
    void BitBtn5Click();
    void qryUsersBeforeDelete(DataSet &ds);
    void dsrcUserDataChange();

    // The current row's values ("" when there is none).
    QVariant currentId() const;
    QString currentValue(const QString &field) const;

    QLabel *Picture;
    QLabel *Header;
    DataSet *qryUsers;
    DataSource *dsrcUser;
    DataGrid *DBGrid;
    QPushButton *btnAdd;
    QPushButton *btnDel;
    QPushButton *btnModi;
    QPushButton *btnRight;
    QPushButton *btnUserGroup;
    QPushButton *BitBtn5;
};

// The user manager while it is shown (the add/modify dialog edits its current row).
extern TfrmUserManger *frmUserManger;

void ShowUserManager();
