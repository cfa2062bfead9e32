#pragma once

#include <QDialog>
#include <QString>
#include <QVariant>

class QComboBox;
class QLineEdit;
class QPushButton;

// The user manager's row that the dialog changes in modify mode.
struct UserRow {
    QVariant id;
    QString uid;
    QString level;   // "0".."3"
    QString state;
    QString group;
};

// Adds a user (mode 3) or changes the user manager's current one (mode 2).
class TfrmAddModiUser : public QDialog
{
    Q_OBJECT
public:
    TfrmAddModiUser(int mode, const UserRow &row = UserRow(), QWidget *parent = nullptr);

    void LoadDepartments();
    void BitBtn1Click();
    int mode() const { return m_mode; }

    QLineEdit *edtUserName;
    QLineEdit *edtUserID;
    QComboBox *cmbLevel;
    QComboBox *ComboBox1;
    QComboBox *UserState;
    QLineEdit *edtPassword;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;

private:
    void fillFromRow();

    int m_mode;          // 3 add, 2 modify, 1 saved
    UserRow m_row;
    QString m_oldName;
};

// mode 3 adds a user, 2 changes the current row of the open user manager.
void ShowAddModifyUser(int mode);
