#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QListWidget;

// The multiple choice window "选择窗口": a check list with 全部.
class TfrmMutiChoose : public QDialog
{
    Q_OBJECT
public:
    TfrmMutiChoose(const QStringList &items, const QStringList &checked,
                   QWidget *parent = nullptr);
    // The checked entries joined with "," in list order.
    QString checkedText() const;
    void setAll(bool on);

private:
    QListWidget *m_list = nullptr;
    QCheckBox *m_all = nullptr;
};

// The checked items joined with "," after 确认 (empty when none is checked), "无" after 取消.
QString ShowMultiChoice(const QStringList &items, const QStringList &checked);
