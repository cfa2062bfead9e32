#pragma once

#include "pos/hygl_data.h"

#include <QDialog>

class DataGrid;
class DataSet;
class DataSource;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QMenu;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The member window ("会员管理"): the members by class and status beside the list, an editor
// for one member, his top-ups and purchases; the card classes and the points switches on
// "积分设置"; the birthdays on "生日提醒". The logic lives in hygl_data.h.
class Tfrmhygl : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrmhygl(QWidget *parent = nullptr);

    void FormActivate();
    void TreeView1Click(QTreeWidgetItem *item);
    void btnAddClick();
    void ToolButton4Click();   // 修改
    void ToolButton7Click();   // 取消
    void ToolButton6Click();   // 保存
    void ToolButton5Click();   // 删除
    void btnjyClick();         // 会员续费
    void ToolButton8Click();   // 会员状态: only its menu
    void N1Click();            // 停用
    void N2Click();            // 启用
    void N4Click();            // 维护
    void BitBtn2Click();       // 全部续费
    void BitBtn3Click();       // 全部消费记录
    void ToolButton1Click();   // 导出
    void closewindowClick();   // 关闭
    void ToolButton2Click();   // class 增加
    void ToolButton9Click();   // class 修改
    void ToolButton12Click();  // class 删除
    void BitBtn1Click();       // 保存设置
    void RadioGroup1Click();

    bool editing() const { return m_mode != Mode::Browse; }
    DataSet *members() const { return m_members; }
    DataSet *classes() const { return m_classes; }
    DataSet *topUps() const { return m_topUps; }
    DataSet *consumption() const { return m_consumption; }
    DataSet *birthdays() const { return m_birthdays; }
    // Moves the member list to the card (tests).
    bool locateMember(const QString &cardNo);
    // The chooser of "导出" (tests answer it).
    void setExportChooser(std::function<QString(QWidget *, const QString &)> chooser)
    {
        m_exportChooser = std::move(chooser);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    enum class Mode { Browse, Adding, Editing };

    QWidget *buildMembersPage();
    QWidget *buildEditor();
    QWidget *buildPointsPage();
    QWidget *buildBirthdayPage();
    void buildToolBar(QWidget *host);
    void FormCreate();
    void BuildClassTree();
    void filterMembers(QTreeWidgetItem *item);
    void FillClassCombo();
    void DataSource1DataChange();
    void setEditorEnabled(bool enabled);
    void clearEditor();
    void setStatus(const QString &status);
    void openMembers(const QString &keepCard);
    void openHistories(const QString &cardNo);
    QString currentCard() const;
    int currentMemberId() const;
    PointsSettings pointsFromWidgets() const;
    void showPoints(const PointsSettings &s);

    Mode m_mode = Mode::Browse;
    int m_classId = 0;
    PointsSettings m_loadedPoints;
    std::function<QString(QWidget *, const QString &)> m_exportChooser;

    DataSet *m_members = nullptr;
    DataSet *m_classes = nullptr;
    DataSet *m_topUps = nullptr;
    DataSet *m_consumption = nullptr;
    DataSet *m_birthdays = nullptr;

    QTabWidget *PageControl1 = nullptr;
    QTabWidget *memberPages = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    DataGrid *DBGridEh1 = nullptr;      // members
    DataGrid *classGrid = nullptr;
    DataGrid *topUpGrid = nullptr;
    DataGrid *consumptionGrid = nullptr;
    DataGrid *birthdayGrid = nullptr;
    QMenu *statusMenu = nullptr;
    QToolButton *ToolButton8 = nullptr;

    QWidget *editorPanel = nullptr;
    QLineEdit *edtCard = nullptr;
    QLineEdit *edtName = nullptr;
    QComboBox *ComboBoxklb = nullptr;
    QLineEdit *edtBalance = nullptr;
    QLineEdit *edtPoints = nullptr;
    QLineEdit *edtStatus = nullptr;
    QLineEdit *edtPassword = nullptr;
    QLineEdit *edtConfirm = nullptr;
    QDateEdit *dtpIssue = nullptr;
    QDateEdit *dtpEnd = nullptr;
    QCheckBox *CheckBox3 = nullptr;     // 该卡有截止日期
    QCheckBox *chkUpgrade = nullptr;
    QLineEdit *edtIdNo = nullptr;
    QCheckBox *chkBirth = nullptr;
    QDateEdit *dtpBirth = nullptr;
    QLineEdit *edtPhone = nullptr;
    QLineEdit *edtAddress = nullptr;
    QLineEdit *edtNote = nullptr;

    QCheckBox *DBCheckBox2 = nullptr;   // 启用会员积分
    QLineEdit *edtJf = nullptr;
    QCheckBox *DBCheckBox3 = nullptr;   // 启用多倍积分
    QLineEdit *edtJfbs = nullptr;
    QDateEdit *dtpStart = nullptr;
    QDateEdit *dtpStop = nullptr;
    QRadioButton *birthdayChoices[5] = {};
};

void ShowMembers();
