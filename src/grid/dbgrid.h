#pragma once

#include "core/GridExtension.h"
#include "core/GridWindowApi.h"
#include "core/OutputGate.h"
#include "core/RecordAccess.h"
#include "core/UserLogin.h"
#include "platform/db/DataSet.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Msg.h"

#include <QHash>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class CalcColumn;
class DataSource;
class GridPrinter;
class GridQueryPanel;
class QBoxLayout;
class QAction;
class QCheckBox;
class QComboBox;
class QImage;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QMdiSubWindow;
class QRadioButton;
class QPainter;
class QProgressBar;
class QScrollArea;
class QSplitter;
class QTimer;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;
class AppRecordSets;
class RecordRules;
class TfrmDBGrid;

// The grid window of a user application: one table of the library in a data grid with its
// columns, footers, calculated columns, rights, status line and commands. At most one exists;
// frmDBGrid points to it. Its features (core/GridExtension.h) reach it through GridWindowApi;
// tests reach its controls by their component names (findChild).
class TfrmDBGrid : public QMainWindow, public GridWindowApi
{
    Q_OBJECT
public:
    explicit TfrmDBGrid(const AppRecord &app = AppRecord(), QWidget *parent = nullptr);
    ~TfrmDBGrid() override;

    // ---- GridWindowApi ----------------------------------------------------------------------
    QWidget *window() override { return this; }
    QString moduleTitle() const override;
    DataSet *currentDataSet() override;
    const AppRecord &application() const override { return m_app; }
    QString tableName() const override;
    DataGrid *grid() override { return DBGrid1; }
    QAction *item(const QString &name) const override { return m_items.value(name); }
    void setItemVisible(const QString &name, bool on) override;
    void setItemEnabled(const QString &name, bool on) override;
    QWidget *panel(const QString &name) const override;
    QString statusText(int panel) const override;
    void setStatusText(int panel, const QString &text) override;
    const QList<DetailEntry> &detailEntries() const override { return DetailEntries; }
    void setDetailEntries(const QList<DetailEntry> &entries) override;
    void LoadGridFonts() override;
    void BuildGridColumns(const QString &section) override;
    void ShowClassTree() override;
    void ShowGroupPanel(const QString &section) override;
    void FreeCalcFields() override;
    void ClearDataSetFields() override;
    void CreateGridFields(const QString &table) override;
    int OpenDetailTabs() override;
    bool alternateRows() const override;
    void setAlternateRows(bool on) override;
    void setPrintHeader(const QString &text) override;
    void refreshRecords() override { refreshClick(); }
    void previewGrid() override { printviewClick(); }
    OutputGate outputGate() const override { return m_output; }
    // Rows from another file into the window's set: mode 1 appends, 0 inserts them before the
    // current record.
    void ImportData(int mode) override;
    // Commands of the platform's other editions.
    void SetupStudentColumns();
    void FillStudentList();
    QString ReadColumnValues(const QString &field, const QString &table);
    void btnBYCLClick();   // 毕业处理
    void btnBJTZClick();   // 学生调班, 升级处理
    void chkAllClick();    // 全部选中 / 全部清除
    void btnxjClick();     // 销假
    void btnghClick();     // 归还
    void btnTMClick();     // 条码
    void bfbatchClick();   // 批量报废
    void btnpwdClick();    // 装备交接
    void btndfcalcClick(); // 党费计算
    void btnMobileClick(); // 手机归属
    void SBTJClick();      // 设备统计表
    void WriteDataToXLSReport();
    void btnFzClick();     // 转正
    void printGrid() override;

    // ---- set-up ---------------------------------------------------------------------------------
    void FormActivate();
    void AddCalcField();
    QString CalcFieldGetText(const QString &fieldName, const RowView &row) const;
    std::shared_ptr<const CalcColumn> calcColumn(const QString &fieldName) const;
    void FillFieldCombos();
    void LoadFieldRules();
    bool isMdiChild() const { return m_mdiChild; }

    // ---- running window -----------------------------------------------------------------------
    void DataSource1DataChange();
    void showRecordPosition();
    // The cell handlers serve the main grid (grid nullptr) and the detail grids alike.
    void DBGrid1GetCellParams(int row, int column, QColor &background, QColor &foreground,
                              QFont &font, DataGrid *grid = nullptr);
    bool DBGrid1DrawColumnCell(QPainter *painter, const QRect &rect, int row, int column,
                               DataGrid *grid = nullptr);
    // What an attachment cell shows ("包含附件:(.txt)", "无附件"); none for other cells.
    std::optional<QString> attachmentCellText(int row, int column, DataGrid *grid) const;
    void DBGrid1CellClick(int row, int column, DataGrid *grid = nullptr);
    void DBGrid1DblClick(int row, int column, DataGrid *grid = nullptr);
    bool DBGrid1KeyDown();   // Enter; true when consumed
    void DBGrid1TitleBtnClick(int column, Qt::KeyboardModifiers modifiers);
    void DBGridTitle(DataGrid *grid, int column);
    void DBGRIDBeforePost();
    void UpdateLockKeyColours();
    void btnSizeClick();
    void btnSize1Click();
    void FormResize();

    // Commands
    void btnAddClick();
    void btnModiClick();
    void btnDelClick();
    void refreshClick();
    void btnPrintClick();
    void printviewClick();
    void btnStatClick();
    void closewindowClick();
    void EditModeClick();
    void mnucarrClick();
    void ContentFontClick();
    void TitleFontClick();
    void PrintSetClick();
    void SetGridLines(DataGrid::GridLines lines);

    // Record commands
    void addClick();
    void insertClick();
    void deleClick();
    // A copy of the current record, inserted or appended, left unposted.
    void CopyRecord(bool insert);
    void mnuMultAddCopyClick();
    void mnuMutlDeleteClick();
    void DeleteAllClick();
    void mnuAgeClick();
    // Whether a command over the whole set may write its rows straight: posting a record
    // would run nothing but its write under the window's rules as they are now.
    bool EditsRunNoRule();
    void btnSaveClick();
    void btnDetailClick();
    void DBGrid1MouseDown();

    // Import and export: the window's own import commands let the editing rules stand aside.
    void mnudataClick();
    void DataExportClick();
    bool importing() const { return m_importing; }
    // The filter panel
    void btnFilterClick();
    void SpeedButton5Click();
    void edtValueChange();
    // The find panel
    void btnFindClick();
    void btnFindCancelClick();
    void edtValue1Change();
    // The birthday group: the item's birthdays of BirthdayField.
    void RadioGroup1Click(int item);
    // The grid cell's date picker closed on the date: the field gets it, without time.
    void DateTimePickerCloseUp(const QString &field, const QDate &date);

    // Attachments and pictures of the clicked cell (the grid PopupGridName, the field
    // LastCellField).
    void InsertOLEFileClick();
    void OpenOLEFileClick();
    void DeleteOLEFileClick();
    void MenuInsertPictClick();
    void MenudeletePictClick();
    void mnuFileOPClick();

    // Detail pages: built from the application's definitions; the number of pages.
    int MakeDetailTabs();
    void DetailNewRecord(DataSet &detail);

    // Carry mode and the running balance.
    bool AddCarriedRecord(bool insert);
    void LoadCarryFields();
    void SaveCarryFields();
    void CheckBox1Click();
    void UpdateRunningBalance();

    // The fields that hold a document (a file, folder, web or mail address).
    const QStringList &documentFields() const { return DocFieldNames; }
    // The page set-up of the printed grid.
    const GridPrinter &printer() const { return *PrintDBGridEh1; }

Q_SIGNALS:
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // ---- state ------------------------------------------------------------------------------
    // Every right until the user's are read (level 0 and plain databases keep them all).
    TAppRights AppRights = TAppRights::all(true);
    // The user's field rights on the application; the sets of the records carry them.
    FieldAccess m_fieldAccess;
    // Items the rights or the application's mode switch off: no edit state switches them on.
    QSet<QString> m_barredItems;
    // The import may start: the user holds the add right (a message says so otherwise).
    bool mayImport();
    // A write command may run: the user holds the right. Its items are off for him, but a
    // handler can be reached past them, so each one asks; a message names the right and the
    // deed ("清空记录") it stops.
    bool mayWrite(bool TAppRights::*right, const QString &deed);
    // The door of the window's output: read with the rights at the first activation; until
    // then it grants nothing.
    OutputGate m_output;
    // Greys the output commands the user may not use.
    void greyOutputItems();
    bool WindowReady = false;
    bool SpecialViewMode = false;
    bool SuppressLayoutRestore = false;
    QString DeptFilter;
    QString ModuleID;
    QString ExtraCondition;
    QList<Field *> CalcFields;      // calculated fields made by the last column build
    int CalcFieldCounter = 0;
    QStringList TypedFields;        // the fields CreateGridFields fixed for the table
    QStringList DocFieldNames;
    QStringList FindFieldNames;
    bool HasBlobFields = false;
    QStringList RequiredFieldNames, RequiredCaptions, UniqueFieldNames, AutoAddFieldNames,
        DefaultValueList;
    // Where every set over the application's records is made (both sets of the window and
    // the detail tables), with the editing rules they share: m_rules, with UniqueValuesAtEdit,
    // InsertClassValue and SkipEditRules.
    std::unique_ptr<AppRecordSets> m_sets;
    RecordRules *m_rules = nullptr;
    QString DeptTreeTable, DeptTreeFields, CategoryTreeTable, CategoryTreeFields;
    QStringList FilterList1, FilterList2;   // the filter panel's lists
    bool FilterOff = true;                  // the filter panel's filter is not applied
    // The value box whose typed text waits to filter the rows (the filter panel's or the find
    // panel's), the pause it waits for, and whether a filter is being applied.
    QPointer<QLineEdit> m_pinyinBox;
    QTimer *m_pinyinTimer = nullptr;
    bool m_pinyinApplying = false;
    QString ADOTable1CommandText;           // the table of the window
    QList<DetailEntry> DetailEntries;
    QString LastCellField;
    QString PopupGridName;
    QColor NumLockColour, CapsLockColour;

    // ---- components -------------------------------------------------------------------------
    DataSet *ADOQuery = nullptr;
    DataSet *ADOQuery1 = nullptr;
    DataSet *QueryTmp = nullptr;
    DataSet *QueryLocate = nullptr;
    DataSet *ADOTableKC = nullptr;
    DataSet *ADOTableMX = nullptr;
    DataSource *DataSource1 = nullptr;
    DataGrid *DBGrid1 = nullptr;
    std::unique_ptr<GridPrinter> PrintDBGridEh1;

    QWidget *CoolBar = nullptr;
    QToolBar *ToolBar2 = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QMenuBar *MainMenu21 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QMenu *PopupMenuPrint = nullptr;
    QMenu *PopupMenu_Ole = nullptr;
    QMenu *mnuDataToDoc = nullptr;
    QMenu *mnuDataToxls = nullptr;

    QSplitter *Splitter1 = nullptr;
    QWidget *ScrollBox1 = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QMenu *PopupMenuSet = nullptr;
    QToolButton *btnSize = nullptr;
    QToolButton *btnSize1 = nullptr;
    QWidget *PanelGroup = nullptr;
    QLabel *LabelGroup = nullptr;
    QComboBox *ClassCombox = nullptr;
    QCheckBox *chkAll = nullptr;
    QTreeWidget *ListView1 = nullptr;   // the student list: check column, record number as data
    QWidget *GroupPanel = nullptr;
    QWidget *FindPanel = nullptr;
    QComboBox *FieldComboBox = nullptr;
    QComboBox *combComp = nullptr;
    QLineEdit *edtValue = nullptr;
    QCheckBox *chkFilterGrid = nullptr;
    QWidget *FindPanel1 = nullptr;
    QWidget *QueryScrollBox = nullptr;
    QComboBox *FieldComboBox1 = nullptr;
    QLineEdit *edtValue1 = nullptr;
    QString LastFindCondition;
    QWidget *birthday = nullptr;
    QList<QRadioButton *> RadioGroup1;
    QSplitter *Splitter3 = nullptr;
    QWidget *ScrollBox = nullptr;
    QWidget *DetailGridPanel = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *carryPanel = nullptr;
    QCheckBox *chkcarry = nullptr;
    QListWidget *FieldListBox = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    // The detail pages' record sets, grids and definitions, rebuilt by MakeDetailTabs.
    struct DetailTab {
        DataSet *table = nullptr;
        DataGrid *grid = nullptr;
        QString masterField1, detailField1, masterField2, detailField2;
    };
    QList<DetailTab> DetailTabs;
    bool DetailSplitPending = false;
    void placeDetailSplit();
    QLabel *RecordNumber = nullptr;
    QLabel *remark = nullptr;
    QStatusBar *StatusBar = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QList<QLabel *> StatusPanels;   // the eight panels
    bool m_importing = false;       // an import runs: commands and closing wait

    friend void OpenGridWindow(const QString &, const QString &, const QString &,
                               const AppRecord &);
    void FormCreate();
    void createComponents();
    void createToolBars();
    void createMenus();
    void createFileMenu(QAction *fileOp);
    // The record set of the grid PopupGridName (the main grid's when none is named).
    DataSet *popupDataSet() const;
    void createPanels();
    void createStatusBar();
    QAction *makeItem(const QString &name, const QString &caption, QMenu *menu = nullptr);
    void applyRightsAndModes();
    bool openDataSet();
    void buildColumnsFor(const QString &section);
    void applyTreeSources();
    void gridBecomesEditable();
    void attachRules();
    void addRecord(bool insert);
    void syncRules();
    // Runs a batch command with the editing items disabled, so that a click while it pumps
    // the event queue cannot start another one.
    void runBatch(const std::function<void()> &work);
    // The field the filter panel's field combo names, and its kind; false when none.
    bool panelField(QString *name, FieldKind *kind) const;
    // A key typed in a value box: its text filters the rows once the typing pauses, so that
    // the keys typed meanwhile go on into the box and only the last text is applied.
    void schedulePinyinFilter(QLineEdit *box);
    void applyPinyinFilter();
    // The rows whose field's pinyin initials match the typed letters, within the base filter.
    void filterByPinyin(const QString &field, FieldKind kind, const QString &value);
    // Reads the window's statement again narrowed by the condition (none: the whole table),
    // with the values the condition's parameters are bound to; on an error the previous
    // statement and rows come back.
    bool requeryWith(const QString &condition, const QVariantMap &binds = {});
    // ---- class tree and grouping panel ----------------------------------------------------
    void createGroupPanel();
    void ensureGroupPanel();
    void ensureBirthdayPanel();
    void ensureStudentList();
    QVBoxLayout *m_panelColumn = nullptr;   // search panels, views' panels, grid
    void FillGroupCombos();
    void LoadClassFields();
    // The window's tree from its grouping list, its stored class fields or its levels.
    void BuildClassTree();
    void TreeView1Click();
    void ClassComboxChange();
    void showClassCaption(const QString &caption);
    void btnOKClick();
    void createTreeMenu();
    void setGroupYMD(int ymd);
    // The grouping list lives in the settings file (ini GroupList), not in the catalogue.
    bool groupsInIni() const;
    void showTreeDateItems();
    // The department (true) or category levels of the module as a three-level tree.
    void showTreeSource(bool department);
    QMenu *TreePopupMenu = nullptr;
    QString fieldAtCaption(const QString &caption) const;
    QString TreeLevelField1, TreeLevelField2, TreeLevelField3;
    QComboBox *group1 = nullptr;
    QComboBox *group2 = nullptr;
    QComboBox *group3 = nullptr;
    QListWidget *chkGroup = nullptr;
    QCheckBox *chkGroupSet = nullptr;
    // ---- query panel, birthday view, search and set-up commands -------------------------------
    QWidget *createQueryPanel(QWidget *parent);
    QWidget *createBirthdayPanel(QWidget *parent);
    void createSearchCommands();
    void addTreeMenuButton(QBoxLayout *treeBox);
    void showBirthdayView(const QString &field);
    void hideSearchPanels();
    void btnQueryClick();
    void mnuQueryClick();
    void mnuFilterClick();
    void mnuLocateClick();
    void mnuQueryFieldClick();
    void mnuViewDefClick();
    void mnuCalcFieldClick();
    void mnuDupCheckClick();
    void setEnterRight(bool right);
    void mnuToolTextClick();
    void mnuGridPrintClick();
    void N44Click();
    bool dragGroupPanel(QObject *watched, QEvent *event);
    // Sizes the grouping panel to its contents and keeps it inside the window.
    void fitGroupPanel();
    GridQueryPanel *m_queryPanel = nullptr;
    QString BirthdayField;
    QPoint m_dragOffset;
    bool m_dragging = false;
    bool m_groupPanelPlaced = false;
    // Add and modify in the data form when one is installed; false: work in the grid.
    bool openDataForm(const QString &mode);
    bool FormCloseQuery();
    void FormClose();
    // The question about an edit in progress ("数据正在编辑，保存吗?"). At the end of the
    // session it is asked with every other window's before any window closes; the close then
    // goes by the kept answer.
    Msg::Button askAboutEdit() const;
    bool askAtSessionEnd();
    std::optional<Msg::Button> m_keptEditAnswer;
    QVariant rowValue(int row, const QString &field) const;
    void refreshDetails();
    void mdiActivated();

    AppRecord m_app;
    // Opened on a bare table of the data-table tree: no application, so no detail pages, even
    // while the last application opened is still the current one.
    bool m_bareTable = false;
    QHash<QString, QAction *> m_items;
    // The stored definitions of the calculated and serial fields, read once per column build
    // rather than once per painted cell.
    QHash<QString, QString> m_calcTexts;
    // Their compiled form, made again when the definition changes.
    mutable QHash<QString, std::shared_ptr<const CalcColumn>> m_calcColumns;
    bool m_mdiChild = false;
    bool m_activating = false;
    bool m_closing = false;
    int m_treeWidth = 180;
    // The checked students whose record is found: the field set and posted, the item removed.
    int ChangeCheckedStudents(const QString &field, const QVariant &value);
    void closeRegisterEntry(const QString &field, const QString &done);
    Qt::KeyboardModifiers m_shiftState;
    QPointer<QMdiSubWindow> m_subWindow;
};

// The equipment register counted per department (rows, ascending) and per purchase date and
// brand (columns "yyyy-mm-dd:brand", ascending), with each department's total.
struct EquipmentCrosstab {
    struct Row {
        QString department;
        QList<int> counts;
        int total = 0;
    };
    QStringList columns;
    QList<Row> rows;
};
EquipmentCrosstab EquipmentStatistics(DataSet &ds);

// The window's opener, installed in the core by InstallGridWindow.
void OpenGridWindow(const QString &table, const QString &title, const QString &condition,
                    const AppRecord &app = AppRecord());
