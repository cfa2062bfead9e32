#pragma once

#include "core/UserLogin.h"

#include <QDialog>
#include <QFrame>
#include <QVariant>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// One application's row in the rights editor: six rights and a box that sets them all.
class TFormFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TFormFrame(QWidget *parent = nullptr);

    TAppRights rights() const;
    void setRights(const TAppRights &rights);
    // Every box of the row, ChkAll included.
    void setAllChecked(bool checked);

    void ChkAllClick();

    QCheckBox *ChkAll;
    QLabel *Appname;
    QCheckBox *chkbrowse;
    QCheckBox *Chkadd;
    QCheckBox *chkupdate;
    QCheckBox *chkdel;
    QCheckBox *chkprint;
    QCheckBox *chkexport;

    QVariant appId;   // usys_system.id (the row's tag)
    bool shared = false;
};

// The rights of one user on every application.
class TfrmUserRight : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmUserRight(const QString &userId, QWidget *parent = nullptr);

    void BuildModuleRows();
    TFormFrame *AddModuleRow(int n, const QVariant &id, const QString &title);
    bool IsSharedModule(const QString &title) const;
    void LoadRights(TFormFrame *row, const QVariant &id);
    // Stores the boxes; false (and why, shown) when nothing was changed.
    bool SaveRights();
    void btnSaveClick();
    void BitBtn2Click();

    // The rows, in order ("FieldEdit0", "FieldEdit1", ...).
    QList<TFormFrame *> rows() const;

    QLabel *UserID;
    QScrollArea *ScrollBox1;
    QPushButton *btnSave;
    QPushButton *BitBtn2;
    QPushButton *BitBtn5;

private:
    QString m_user;
    QWidget *m_rowsHost;
    QVBoxLayout *m_rowsLayout;
    int m_rowCount = 0;
};

void ShowUserRights(const QString &UserId);
