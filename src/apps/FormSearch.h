#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class DataGrid;
class DataSet;
class DataSource;
class GridPrinter;
class GridQueryPanel;
class QAbstractButton;
class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QTreeWidget;
class QWidget;
class TfrmMdiChildNew;
struct GroupPanelParts;

// The data form's search tools and the commands that go with them: the class tree at its
// left with the grouping panel, the find and query panels above the card, statistics, the
// detail grids' commands, the data-entry commands of "编辑", the input methods and printing.
// The panels and condition builders are the grid window's, hosted by the form.
//
// Every search keeps the form's restriction (CurAppFilter, which holds the user's department
// condition) as the row filter of the form's own query: no tree click, find or query shows rows
// outside it, and a search that fails shows no rows rather than all.
class FormSearch : public QObject
{
    Q_OBJECT

public:
    // A detail page of the form: its table, what the page shows, its grid and its link fields.
    struct DetailEntry {
        DataSet *table = nullptr;
        DataSource *source = nullptr;
        DataGrid *grid = nullptr;
        QString MField1, MField2, DField1, DField2;
        QPointer<DataSet> query;   // made by the page's "查询"
        QAction *queryItem = nullptr;
    };

    explicit FormSearch(TfrmMdiChildNew &form);
    ~FormSearch() override;
    // The tools of the form, or null before they were made.
    static FormSearch *of(const TfrmMdiChildNew &form);

    // ---- class tree and grouping ----
    void ShowClassTree();
    void ShowGroupPanel(const QString &section);
    void LoadClassFields();
    void TreeView1Click();
    void btnOKClick();
    void btnCancelClick();
    void UpBtnClick();
    void DownBtnClick();
    void N19Click();
    void GroupYClick() { setGroupYMD(1); }
    void GroupMClick() { setGroupYMD(2); }
    void GroupDClick() { setGroupYMD(0); }

    // ---- find and query panels ----
    void ToolButton7Click();
    void btnFindClick();
    // Each key restarts the wait; the filter follows the text once the typing pauses.
    void edtValue1Change();
    void applyPinyinFilter();
    void edtValue1Enter();
    void mnuQueryClick();
    void mnuQuerysetClick();
    void mnuFind1Click();
    void ToolButton10Click();
    void SpeedButton2Click();
    void SpeedButton8Click();

    void mnuStatClick();

    // ---- detail grids ----
    // Wires a detail page (numbered from 1 in the order added): its pop-up, title and cell
    // clicks and its new-record event.
    int addDetailEntry(const DetailEntry &entry);
    // A page's grid, made when its page is first shown, takes the page's pop-up and titles.
    void attachDetailGrid(int page, DataGrid *grid);
    DetailEntry *detailEntry(int page);
    void DetailNewRecord(int page);
    void N49Click(int page);   // 添加
    void N50Click(int page);   // 删除
    void N53Click(int page);   // 保存
    void N55Click(int page);   // 取消
    void mnuDetailQueryClick(int page);
    void N54Click(int page);   // 导出
    void DBGridTitle(DataGrid *grid, int column);
    void DBGridEhDetail1CellClick();
    QMenu *detailMenu() const { return PopupMenuDetail; }

    // ---- data entry ----
    void N45Click();   // 日期
    void N46Click();   // 时间
    void N40Click();   // 当前日期+时间
    void N47Click();   // 当前用户名
    void mnucarrClick();
    void addClick();
    void insertClick();
    // A new record appended or inserted before the current one, carried in carry mode.
    void addRecord(bool insert);
    bool carryMode() const;
    void PickMultipleValues(QAbstractButton *button);
    void AddImeMenuItem(QMenu *menu, const QString &name, int number);
    void SelectIme(QAction *item);
    void Design7Click();

    // ---- printing ----
    void N34Click();       // 窗体打印
    void MenuItem1Click(); // 表格打印
    void MenuItem3Click(); // 打印设置...

    // Parts, for the form's other commands and for tests.
    QTreeWidget *tree() const { return TreeView1; }
    QWidget *treePanel() const { return ScrollBox1; }
    QWidget *groupPanel() const { return GroupPanel; }
    QWidget *findPanel() const { return FindPanel1; }
    GridQueryPanel *queryPanel() const { return m_queryPanel; }
    DataGrid *formGrid();
    GridPrinter &gridPrinter();
    QString treeLevelField(int level) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildPanels();
    void buildMenus();
    void fillImeMenu();
    void showDateItems();
    void setGroupYMD(int ymd);
    QStringList fieldCaptions() const;
    QString fieldAtCaption(const QString &caption) const;
    // Runs "select * from <table>" narrowed by the condition on the opener's set while the form
    // works on it, else on the form's own query; the form's restriction stays the row filter.
    bool runSearch(const QString &condition);
    static bool openRestricted(DataSet &ds, const QString &sql);
    DataSet *workingSet() const;

    TfrmMdiChildNew &m_form;
    QWidget *ScrollBox1 = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QWidget *GroupPanel = nullptr;
    QComboBox *group1 = nullptr;
    QComboBox *group2 = nullptr;
    QComboBox *group3 = nullptr;
    class QListWidget *chkGroup = nullptr;
    QWidget *FindPanel1 = nullptr;
    QLineEdit *edtValue1 = nullptr;
    QComboBox *FieldComboBox1 = nullptr;
    QPushButton *btnFindCancel = nullptr;
    QWidget *QueryScrollBox = nullptr;
    GridQueryPanel *m_queryPanel = nullptr;
    QMenu *QueryPopup = nullptr;
    QMenu *NavigatorPopup = nullptr;
    QMenu *PopupMenuDetail = nullptr;
    QMenu *mnuIme = nullptr;
    QAction *GroupY = nullptr;
    QAction *GroupM = nullptr;
    QAction *GroupD = nullptr;
    QAction *GroupYMDLine = nullptr;
    QAction *mnucarr = nullptr;
    DataGrid *DBGridEh1 = nullptr;
    GridPrinter *PrintDBGridEh1 = nullptr;
    std::unique_ptr<GridPrinter> m_printer;
    DataSet *LocateQuery = nullptr;
    QString TreeLevelField1, TreeLevelField2, TreeLevelField3;
    // The as-you-type filter waits for a pause in the typing and never runs inside itself.
    QTimer *m_pinyinTimer = nullptr;
    bool m_pinyinApplying = false;
    QList<DetailEntry> m_details;
    QPointer<DataGrid> m_menuGrid;   // the detail grid whose pop-up is open
    QString m_layoutName;   // the keyboard layout a detail cell click brings back
};

void InstallFormSearch();
