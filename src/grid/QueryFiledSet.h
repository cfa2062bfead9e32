#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class DataSource;
class FieldCheckList;
class QPushButton;

// The application's stored query fields (usys_system.QueryField), trimmed; empty when the row
// or the column cannot be read.
QString ReadQueryField(const QString &applicationID);
// Stores the list in [section] QueryFieldList, in CurAppQueryField and in the application's
// row; a failing update of the row is ignored (the settings file still has the list).
void SaveQueryFields(const QString &section, const QString &applicationID,
                     const QStringList &fieldNames);

// "查询字段": which fields the query panel offers, in which order.
class TfrmQueryFiled : public QDialog
{
    Q_OBJECT
public:
    TfrmQueryFiled(const QString &section, const QString &applicationID, DataSource *dataSource,
                   QWidget *parent = nullptr);

    FieldCheckList *FieldList;   // "显示顺序"
    QPushButton *btnOK;          // "确定"
    QPushButton *btnCancel;      // "取消"

    void FormActivate();
    void OKClick();

private:
    QString m_section;
    QString m_applicationID;
    DataSource *m_source;
};

// Shows the dialog; 1 when confirmed, else 0.
int ShowQueryFieldDialog(const QString &section, const QString &applicationID,
                         DataSource *dataSource, QWidget *parent = nullptr);

// Tests answer the dialog without showing it: the hook gets it before it would be shown and
// returns QDialog::Accepted or Rejected.
using QueryFieldHook = int (*)(TfrmQueryFiled &dialog);
void SetQueryFieldHook(QueryFieldHook hook);
