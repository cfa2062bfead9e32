#pragma once

#include <QDialog>

class DataSet;
class SystemFileChooser;
class QCheckBox;
class QLabel;
class QPushButton;

// The small windows of the administration side: about, exit, tip of the day and the
// system-file export and import.

// "关于": the edition and the program version.
class TfrmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget *parent = nullptr);
    // The label "版本检查".
    void VerClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *AboutTitle = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Ver = nullptr;
};
// "单机版2018" or, on a server, "网络版2018", then " 版本信息 " and the version when there is one.
QString AboutEditionText();
void ShowAboutDialog();

// "退出确认": leave, back up the library first, or stay.
class TfrmExit : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmExit(QWidget *parent = nullptr);
    // "备份(&B)": the library backup with its own messages; the window stays open.
    void btnBackupClick();

protected:
    // Y, B and N alone press "退出(&Y)", "备份(&B)" and "取消(&N)".
    void keyPressEvent(QKeyEvent *event) override;
};
// True only when "退出(&Y)" closed the window.
bool ConfirmExit();

// "每日一帖": the tips of usys_everyday, one at a time.
class TfrmEveryday : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmEveryday(QWidget *parent = nullptr);
    ~TfrmEveryday() override;
    // Opens the tips (once) and shows the current one; database errors leave the label empty.
    void FormActivate();
    void btnNextClick();
    void btnPriorClick();
    // "关闭(&C)": stores the check box and closes. The close box stores nothing.
    void btnCloseClick();

protected:
    bool event(QEvent *event) override;

private:
    void showTip();
    QLabel *Title = nullptr;
    QCheckBox *CheckBox = nullptr;
    DataSet *Table1 = nullptr;
};
void ShowTipOfTheDay();

// "系统文件更新": exports or imports the catalogue and the dictionary of the library.
class TfrmUpdateSystem : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmUpdateSystem(QWidget *parent = nullptr);
    void btnExportClick();
    // With "系统导入前自动备份" checked the library is backed up first; without a backup
    // nothing is imported.
    void btnImportClick();
    // The open dialog of the import (tests script it).
    void setChooser(SystemFileChooser &chooser) { m_chooser = &chooser; }

private:
    SystemFileChooser *m_chooser = nullptr;
    QCheckBox *chkTable = nullptr;
    QCheckBox *chkDict = nullptr;
    QCheckBox *chkBackup = nullptr;
};
void ShowSystemFileUpdate();
