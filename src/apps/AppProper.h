#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QVariant>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QVBoxLayout;
class TFrame1;
class TFrame2;

// The settings of an application row that the grid window and the data form read.
struct AppProperties {
    QString title;
    QString groupHints;
    QString recordHints;
    QString filter;
    QString reportTitle;
    QString ddlSql;
    QString ddlHint;
    QString deptIdName;
    bool queryMode = false;
    bool updateMode = false;
    bool shareFlag = false;
};
// Writes them to every usys_system row of the title. Raises DbError.
void SaveAppProperties(const AppProperties &p);

// "应用窗体属性": the general facts of an application, its properties, the users' rights on it
// and (over the pages) one user's field rights. It reads the current-application values the
// opener set.
class TfrmAppProperty : public QDialog
{
    Q_OBJECT
public:
    TfrmAppProperty(const QString &title, int appId, bool rightsEditable,
                    QWidget *parent = nullptr);

    bool IsAppOwner() const;
    void BuildUserRows();
    void chkShareClick();
    // 确定: the rights and the properties in one transaction; closes when they were stored.
    bool btnAppClick();
    void LoadFieldRights(const QString &hint);
    // The panel's 确定: that user's field rights at once; false (panel open) when refused.
    bool btnOkClick();
    void btnCancelClick();

    bool canSetRights() const { return m_canSetRights; }
    QList<TFrame1 *> userRows() const { return m_userRows; }
    QList<TFrame2 *> fieldRows() const { return m_fieldRows; }
    int UserRowCount() const { return int(m_userRows.size()); }
    int FieldRowCount() const { return int(m_fieldRows.size()); }
    QString RightsUser() const { return m_rightsUser; }

    static void Execute(const QString &title, int appId, bool rightsEditable);

    QTabWidget *PageControl1;
    QWidget *TabSheet1;
    QWidget *TabSheet2;
    QWidget *TabSheet3;
    QLabel *lblTable;
    QLineEdit *edtTitle;
    QLineEdit *edtTable;
    QLineEdit *edtCreateDate;
    QLineEdit *edtCreatePerson;
    QLineEdit *edtDSN;
    QLineEdit *edtOwner;
    QPlainTextEdit *memDescription;
    QPushButton *btnOwner;
    QLineEdit *edtGroupHints;
    QLineEdit *edtRecordHints;
    QLineEdit *edtFilter;
    QLineEdit *edtReportTitle;
    QLineEdit *edtDeptField;
    QLineEdit *edtDDLSQL;
    QLineEdit *edtDDLHint;
    QCheckBox *chkQuery;
    QCheckBox *chkUpdate;
    QCheckBox *chkShare;
    QScrollArea *ScrollBox1;
    QPushButton *btnApp;
    QPushButton *btnCancel;
    QWidget *FieldPanel;
    QLabel *lblRightsUser;
    QScrollArea *ScrollBox2;
    QPushButton *btnOk;
    QPushButton *btnCancel1;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildGeneralPage();
    void buildPropertyPage();
    void buildAccessPage();
    void buildFieldPanel();
    AppProperties properties() const;

    QString m_title;
    int m_appId;
    bool m_rightsEditable;
    bool m_canSetRights = false;
    QString m_rightsUser;
    QList<TFrame1 *> m_userRows;
    QList<TFrame2 *> m_fieldRows;
    QVBoxLayout *m_userLayout = nullptr;
    QVBoxLayout *m_fieldLayout = nullptr;
};
