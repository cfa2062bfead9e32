#pragma once

#include "core/GridWindowApi.h"
#include "core/UserLogin.h"
#include "platform/db/DataSet.h"
#include "platform/ui/DataGrid.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class CalcColumn;
class DataSource;
class GridPrinter;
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
class QScrollArea;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class TfrmDBGrid;

// Entries into the grid window's later work (editing rules, panels, detail pages, templates,
// wizards, the data form). Each does nothing (or the plain default said here) until the work
// that fills it is installed; tests fill them to watch the calls. reset() empties them all.
namespace GridHooks {

// The data form over the window's set; mode "add", "edit" or "display". While it is empty, add
// and modify work in the grid.
extern std::function<void(const QString &table, int page, const QString &caption,
                          DataSet *dataSet, const QString &mode, const QString &filter)>
    showCustomDataForm;
extern std::function<void(TfrmDBGrid &)> showClassTree;          // the class-tree panel
extern std::function<int(TfrmDBGrid &)> openDetailTabs;          // detail pages; their count
extern std::function<void(TfrmDBGrid &)> attachEditingRules;     // the set's before/after events
extern std::function<bool(TfrmDBGrid &)> deleteRecord;           // confirmation and rules
extern std::function<void(TfrmDBGrid &)> refreshPanels;          // "刷新" of the panels
extern std::function<void(TfrmDBGrid &)> addCarriedRecord;       // add in carry mode
extern std::function<void(TfrmDBGrid &)> restoreCarryChoice;
extern std::function<void(TfrmDBGrid &)> storeCarryChoice;
extern std::function<void(TfrmDBGrid &)> addRecordCopy;          // "添加复制"
extern std::function<void(TfrmDBGrid &)> buildTemplateMenus;     // Word and Excel templates
extern std::function<void(TfrmDBGrid &, const QString &field)> birthdayView;
extern std::function<void(TfrmDBGrid &)> studentCount;
extern std::function<void(TfrmDBGrid &, bool department)> runTreeSource;  // mnuBm / mnuFl
extern std::function<void(TfrmDBGrid &)> showReplaceDialog;
// The picture of a field; 1 when the caller is to load PictureFileName into it.
extern std::function<int(const QImage &picture, const QString &fieldName)> showPicture;

void reset();

} // namespace GridHooks

// One detail page of the window (the detail pages fill these): the detail query, the link
// pairs and the page's own filter.
struct DetailEntry {
    DataSet *query = nullptr;
    QString masterField1, detailField1;
    QString masterField2, detailField2;
    QString filter;
};

// The grid window of a user application: one table of the library in a data grid with its
// columns, footers, calculated columns, rights, status line and commands. At most one exists;
// frmDBGrid points to it.
class TfrmDBGrid : public QMainWindow, public GridWindowApi
{
    Q_OBJECT
public:
    explicit TfrmDBGrid(QWidget *parent = nullptr);
    ~TfrmDBGrid() override;

    // ---- GridWindowApi ----------------------------------------------------------------------
    QWidget *window() override { return this; }
    QString moduleTitle() const override;
    DataSet *currentDataSet() override;
    void LoadGridFonts() override;
    void BuildGridColumns(const QString &section) override;
    void ShowClassTree() override;
    void FreeCalcFields() override;
    void ClearDataSetFields() override;
    void CreateGridFields(const QString &table) override;
    int OpenDetailTabs() override;
    bool alternateRows() const override;
    void setAlternateRows(bool on) override;
    void setPrintHeader(const QString &text) override;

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
    void DBGrid1GetCellParams(int row, int column, QColor &background, QColor &foreground,
                              QFont &font);
    bool DBGrid1DrawColumnCell(QPainter *painter, const QRect &rect, int row, int column);
    void DBGrid1CellClick(int row, int column);
    void DBGrid1DblClick(int row, int column);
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

    // A menu item, pop-up entry or tool button by its component name (nullptr when unknown).
    QAction *item(const QString &name) const { return m_items.value(name); }

    // ---- state ------------------------------------------------------------------------------
    TAppRights AppRights;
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
        DefaultValueList, UniqueValuesAtEdit;
    QString DeptTreeTable, DeptTreeFields, CategoryTreeTable, CategoryTreeFields;
    QStringList FilterList1, FilterList2;   // the filter panel's lists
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
    QToolButton *btnSize = nullptr;
    QToolButton *btnSize1 = nullptr;
    QWidget *PanelGroup = nullptr;
    QLabel *LabelGroup = nullptr;
    QComboBox *ClassCombox = nullptr;
    QCheckBox *chkAll = nullptr;
    QListWidget *ListView1 = nullptr;
    QWidget *GroupPanel = nullptr;
    QWidget *FindPanel = nullptr;
    QComboBox *FieldComboBox = nullptr;
    QComboBox *combComp = nullptr;
    QLineEdit *edtValue = nullptr;
    QCheckBox *chkFilterGrid = nullptr;
    QWidget *FindPanel1 = nullptr;
    QWidget *QueryScrollBox = nullptr;
    QComboBox *FieldComboBox1 = nullptr;
    QWidget *birthday = nullptr;
    QList<QRadioButton *> RadioGroup1;
    QSplitter *Splitter3 = nullptr;
    QWidget *ScrollBox = nullptr;
    QWidget *DetailGridPanel = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *carryPanel = nullptr;
    QCheckBox *chkcarry = nullptr;
    QListWidget *FieldListBox = nullptr;
    QLabel *RecordNumber = nullptr;
    QLabel *remark = nullptr;
    QStatusBar *StatusBar = nullptr;
    QList<QLabel *> StatusPanels;   // the eight panels

Q_SIGNALS:
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend void OpenGridWindow(const QString &, const QString &, const QString &);
    void FormCreate();
    void createComponents();
    void createToolBars();
    void createMenus();
    void createPanels();
    void createStatusBar();
    QAction *makeItem(const QString &name, const QString &caption, QMenu *menu = nullptr);
    void setItemVisible(const QString &name, bool on);
    void setItemEnabled(const QString &name, bool on);
    void applyRightsAndModes();
    bool openDataSet();
    void buildColumnsFor(const QString &section);
    void applyTreeSources();
    void gridBecomesEditable();
    // Add and modify in the data form when one is installed; false: work in the grid.
    bool openDataForm(const QString &mode);
    bool FormCloseQuery();
    void FormClose();
    QVariant rowValue(int row, const QString &field) const;
    void refreshDetails();
    void emptyDetail(DataSet *query);
    void mdiActivated();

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
    Qt::KeyboardModifiers m_shiftState;
    QPointer<QMdiSubWindow> m_subWindow;
};

// The window's opener, installed in the core by InstallGridWindow.
void OpenGridWindow(const QString &table, const QString &title, const QString &condition);

namespace GridHooks {
// The grid print preview (tests replace the modal window).
extern std::function<void(TfrmDBGrid &)> previewGrid;
} // namespace GridHooks
