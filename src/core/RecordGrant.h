#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QWidget;

// Picks users and departments from check boxes: the receivers of a notice, or (read-only) who
// may see a record.
class TfrmRecord : public QDialog
{
    Q_OBJECT
public:
    TfrmRecord(const QStringList &grantList, bool readOnly, QWidget *parent = nullptr);

    // The checked users' names and departments as a grant list.
    QStringList CollectChecked() const;
    void btnOkClick();

    QList<QCheckBox *> userBoxes() const { return m_userBoxes; }
    QList<QCheckBox *> groupBoxes() const { return m_groupBoxes; }
    QStringList result() const { return m_result; }

    QTabWidget *PageControl1;
    QScrollArea *UserBox;
    QScrollArea *GroupBox;
    QLabel *Panel1;
    QPushButton *btnOk;
    QPushButton *btnCancel;
    QPushButton *btnClose;

private:
    QList<QCheckBox *> fill(QScrollArea *area, const QStringList &captions);

    QStringList m_lines;
    bool m_readOnly;
    QList<QCheckBox *> m_userBoxes;
    QList<QCheckBox *> m_groupBoxes;
    QStringList m_result;
};

// True, and the list replaced by the checked users and departments, when the user confirms;
// otherwise the list stays as it was.
bool ShowRecordGrantDialog(QStringList &GrantList, bool ReadOnly);
