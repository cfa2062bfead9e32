#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class DataGrid;
class DataNavigator;
class DataSet;
class DataSource;
class PrintPermit;
class QAction;
class QKeyEvent;
class QLabel;
class QPainter;
class QRect;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class QWidget;
class RecordRules;
class TfrmMdiChildNew;

// The data form's detail pages under the card, its table view, export and printing, and the
// tool commands around them. Made after the search tools; the form owns it.
class FormDetails : public QObject
{
    Q_OBJECT

public:
    // One detail page: its table, what the page shows, its grid and its two link pairs.
    struct Entry {
        QString table, title, filter;
        QString MField1, DField1, MField2, DField2;
        DataSet *data = nullptr;
        DataSource *source = nullptr;
        DataGrid *grid = nullptr;   // null until the page is first shown (see detailGrid)
        QWidget *page = nullptr;
        bool gridHidden = false;    // the page's grid stays hidden: the card shows the rows
    };

    explicit FormDetails(TfrmMdiChildNew &form);
    ~FormDetails() override;
    static FormDetails *of(const TfrmMdiChildNew &form);

    // ---- detail tables and columns ----
    void LoadMasterDetail();
    void SetupGridColumns(const QString &title, DataGrid *grid);
    // The grid view bound to the form's records with its columns (after LoadMasterDetail: its
    // columns hide detail 1's link fields).
    void bindGridView();
    void SetupDetailGrids(const QString &title, DataGrid *grid);
    void PageControl2Change(int index);
    void SetGridClick();
    void btnChildComboboxClick();
    void RefreshDetailPickLists(DataGrid *grid, const QString &tableName);
    void ToolButton31Click();
    void UpdateDesignToolBar();
    void btnBoldMouseDown(QAction *button);

    // ---- export and printing ----
    void MenuItem2Click();
    void PrintDataForm();
    // "资产登记": the record's bar-code label from the label template.
    void PrintAssetLabel(const PrintPermit &permit);

    // ---- grid view and commands ----
    void btnCardClick();
    void ToolButton8Click();
    void btnLocateClick();
    void btnReplaceClick();
    void ToolButton1Click();
    void btnBackColorClick();
    void N39Click();
    void N41Click();
    void mnuRecordClick();
    void N44Click();
    void mnuRefreshClick();
    void btnTreeClick();
    void MenuItem6Click();
    void MenuItem21Click();
    void mnuEnterClick();
    void N25Click();
    void N26Click();
    void closewindowClick();
    void LoadGridViewFonts();
    void DBGridEh1TitleBtnClick(int column);
    bool DBGridEh1DrawColumnCell(QPainter *p, const QRect &r, int row, int column);
    // True when the Enter key was taken.
    bool DBGridEh1KeyDown();
    void DBGridEh1CellClick(int row, int column);
    void InsertOLEFileClick();
    void OpenOLEFileClick();
    void DeleteOLEFileClick();

    // ---- detail pages at work ----
    void PageControl1Change(int index);
    void ChildTableDataChange();
    void DBNavigator2Click();
    void upClick();
    void downClick();
    void DBGRIDBeforePost(DataSet &detail);
    void DBGRIDAfterPost();
    void FormResize();
    void FormKeyDown(QKeyEvent *event);
    void FormKeyUp();

    // State and parts, for the form's other work and for tests.
    int MasterDetailCount() const { return int(m_entries.size()); }
    const QList<Entry> &entries() const { return m_entries; }
    // The table view's grid, made with its fonts, rows and columns on first use.
    DataGrid *gridView();
    // On-form grid n (1 or 2); null unless the application places its details on the card.
    DataGrid *onFormGrid(int n) const { return n == 1 ? DBGridEhDetail1 : DBGridEhDetail2; }
    // The same, made (hidden) when it was not: the closing stores both grids' layouts.
    DataGrid *makeOnFormGrid(int n);
    // Detail page n's grid (from 1), made with its columns on first use; null past the pages.
    DataGrid *detailGrid(int n);
    // The grid a template's "@GRID<n>" means: the on-form grid n when shown, else page n's.
    DataGrid *templateGrid(int n);
    QWidget *detailPanel() const { return DetailGridPanel; }
    QTabWidget *detailPages() const { return PageControl1; }
    QToolBar *detailToolBar() const { return ToolBar3; }
    DataNavigator *detailNavigator() const { return DBNavigator2; }
    bool cardShown() const;
    bool queryMode() const { return m_queryMode; }
    bool VisitCaseRequested = false;
    bool ShiftHeld = false;
    int StockLimit = 0;
    int StockPrice = 0;
    QString LastCellField;
    QPointer<DataGrid> PopupGridName;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildViews();
    void buildCommands();
    void clearEntries();
    int navigatorPage() const;
    Entry *entryOfPage(int page);
    // The detail fields hidden in a grid: entry n's, or entry 1's for the on-form grids and the
    // table view.
    QStringList linkFieldsOf(DataGrid *grid) const;
    void addCalcColumns(DataGrid *grid);
    void placeOnFormGrid(DataGrid *grid, int n, const QString &prefix);
    void showRecordCount();
    // The query mode's set (also the locate and replace dialogs' own query), made once
    // through the form's door for its records: the rows it shows are the application's.
    DataSet *queryModeSet();

    TfrmMdiChildNew &m_form;
    QSplitter *Splitter3 = nullptr;
    QStackedWidget *m_views = nullptr;
    QWidget *ScrollBox = nullptr;
    QWidget *GridPanel = nullptr;
    DataGrid *DBGridEh1 = nullptr;
    QWidget *DetailGridPanel = nullptr;
    // Whether the detail pages (and the grids on them) still exist while this object goes.
    QPointer<QWidget> m_detailPanelAlive;
    QTabWidget *PageControl1 = nullptr;
    QToolBar *ToolBar3 = nullptr;
    DataNavigator *DBNavigator2 = nullptr;
    QLabel *Label_Record1 = nullptr;
    QAction *upAction = nullptr;
    QAction *downAction = nullptr;
    QAction *mnuEnter = nullptr;
    // Nulled when they go: the card's surfaces holding them may go before this object does.
    DataGrid *DBGridEhDetail1 = nullptr;
    DataGrid *DBGridEhDetail2 = nullptr;
    DataSet *Query = nullptr;
    QList<Entry> m_entries;
    bool m_queryMode = false;
    QPoint m_dragOffset;   // where the group panel was taken, while it is dragged
};

void InstallFormDetails();
