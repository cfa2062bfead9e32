#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The applications that have value lists (their titles, in the order returned): rows whose list
// holds text other than blanks. Raises DbError.
QStringList ValueListTitles();

// "基本信息维护": every application with value lists in a tree; the chosen one's lists as memo
// pages, saved together.
class TfrmCode2 : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCode2(QWidget *parent = nullptr);

    void LoadTableTree();
    void BuildListPages();
    // A node chosen: asks about unsaved lists first; false when the node stays (a save failed).
    bool TreeView1Click(QTreeWidgetItem *item);
    // 保存: the lists in one transaction; true when stored.
    bool BitBtn1Click();

    // The application shown.
    QString shownTitle() const;

    QLabel *Panel1;
    QPushButton *BitBtn2;
    QLabel *Panel2;
    QTreeWidget *TreeView1;
    QWidget *AppPanel;
    QLabel *AppTitle;
    QTabWidget *PageControl1;
    QPushButton *BitBtn1;
    QLabel *StatusBar1;

    // Opens the window modally; its result (a cancel: it has no OK button).
    static int Execute();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_built = false;
    QTreeWidgetItem *m_current = nullptr;
};
