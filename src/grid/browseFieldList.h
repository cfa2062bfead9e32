#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QListWidget;

// The field value picker "选择:<caption>": the distinct values of one field.
class TfrmBrowseFieldList : public QDialog
{
    Q_OBJECT
public:
    TfrmBrowseFieldList(const QString &caption, const QStringList &values,
                        QWidget *parent = nullptr);
    QString value() const;

private:
    QListWidget *m_list = nullptr;
};

// The distinct values of the field of the table within the condition (the caller's, in the
// filter language or trusted SQL). Errors go to the message box and give no values.
QStringList FieldValueList(const QString &table, const QString &field, const QString &condition);

// The chosen value, or empty when nothing was confirmed.
QString ShowFieldValuePicker(const QString &table, const QString &field, const QString &caption,
                             const QString &condition);
