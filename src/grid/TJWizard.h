#pragma once

#include "core/OutputGate.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class DataGrid;
class DataSet;
class DataSource;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QPrinter;
class QRadioButton;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class QFrame;

namespace Bars3d {
class Graph;
}
namespace Charts {
class Panel;
}

// What one grouped statistics statement counts or sums; names come from the definition.
struct StatGroupQuery {
    QString table;        // StatTable
    QString field;        // ItemField
    QString caption;      // the item's caption
    QString sumBy;        // G: empty for a count
    QString sumBy2;       // G1: second grouping, may be empty
    enum Dates { NoDates, ByYear, ByYearMonth } dates = NoDates;   // G read as a date
    QStringList conditions;   // joined with "and", each in parentheses
};

namespace StatWizard {
// The statement that fills the temporary work table TJTmp for the query, on the shared
// connection's dialect.
QString GroupStatement(const StatGroupQuery &query);
// The opening restriction after the level rule: levels 2 and 3 count their department only,
// by the application's department column (部门 when it names none), when the table has it;
// level 1 adds his department to the filter when the application names a department column
// that the table has, as the main window's statistics do.
QString LevelFilter(const QString &table, const QString &filter);
// Fills the temporary range table tjtmp<n> with the count of records of the table (under the
// condition, may be empty) whose date field falls in each range line, ages by the clock.
void BuildRangeTable(int n, const QString &table, const QString &dateField,
                     const QStringList &rangeLines, const QString &condition);
// The date restriction from..to (whole days, the last one to its end); from invalid: none.
QString DatePeriod(const QString &field, const QDate &from, const QDate &to);
} // namespace StatWizard

// The statistics wizard over one application (or, in plain mode, one table): grouped counts and
// sums and age-range tables, as a table and as bar and pie charts.
class TfrmTJWizard : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmTJWizard(const QString &title, QWidget *parent = nullptr);
    ~TfrmTJWizard() override;

    // The query dialog of the 查询 button: it gets the table and fills the query; answers
    // whether a query was made. Without one the button pops up again.
    using QueryDialogFn = std::function<bool(QWidget *parent, DataSet &table, DataSet &query)>;
    static void setQueryDialog(QueryDialogFn fn);
    // Where printing goes once the printer check passed: the real print dialog unless a test
    // points it elsewhere (a PDF); answers false to print nothing.
    using PrinterSetupFn = std::function<bool(QWidget *parent, QPrinter &printer)>;
    static void setPrinterSetup(PrinterSetupFn fn);

    // Done once, when the window is first shown; tests call it without showing the window.
    void FormShow();

    // The statistics result (select * from TJTmp, or a range table) and the item run last.
    DataSet *result() const { return m_result; }
    QString openFilter() const { return OpenFilter; }
    QString condition() const;

    // The window's commands (the buttons call them). The print asks the user's print right on
    // the application, the workbook and the picture his export right (both write the
    // statistics of its records to a file); without it they say so and do nothing.
    void RunItem(const QString &caption);
    void PrintChart();
    void ExportExcel();
    bool SaveChart(const QString &fileName);
    void BindCharts();

protected:
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildWindow();
    void openItems();
    void runCurrent();
    void RunGroupStatistics();
    void AddBlankCounts();
    void OpenRangeTable(int n);
    void unbindCharts();
    void applyStyle();
    void chartTypeChanged();
    // The bars drawn in three dimensions while "3D" is ticked, where OpenGL is there.
    bool ensureBars3d();
    void fillBars3d();
    void rebuildDateCondition();
    void dateChoiceClicked();
    void rangeRun();
    void yearEdited();
    void groupBoxChanged();
    void queryToggled(bool down);
    void hideTree();
    void showTree();
    void saveClicked();
    void printChart(const PrintPermit &permit);
    void exportExcel(const ExportPermit &permit);
    bool saveChart(const QString &fileName, const ExportPermit &permit);
    void saveTreeWidth();
    void fitColumns();
    QWidget *currentChart() const;

    // The application's output door, read when the window opens; until then it grants nothing.
    OutputGate m_output;
    QString StatTitle;
    QString StatTable;
    QString OpenFilter;
    QString BaseCondition;   // the condition text alone, without "where"
    QString DateCondition;   // likewise
    QString ItemField;
    QStringList ListBox1;
    QStringList ItemCaptions;
    QStringList DateCountFields;
    QStringList RangeLines;
    QStringList DateFields;
    QStringList m_dateChoice;   // names behind the date field chooser
    QTreeWidgetItem *CurrentNode = nullptr;
    QString m_caption;
    bool m_opened = false;
    bool m_plain = false;
    int m_treeWidth = 161;
    int m_columnMargin = 20;

    DataSet *m_table = nullptr;
    DataSet *m_query = nullptr;
    DataSet *m_result = nullptr;
    DataSource *m_resultSource = nullptr;
    DataGrid *DBGrid1 = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QWidget *m_treePanel = nullptr;
    QToolButton *m_hideButton = nullptr;
    QToolButton *m_showButton = nullptr;
    QSplitter *m_splitter = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QStackedWidget *m_charts = nullptr;
    std::unique_ptr<Charts::Panel> m_chartPanel;   // null without the charts module
    std::unique_ptr<Bars3d::Graph> m_bars3d;
    QWidget *m_bars3dView = nullptr;
    QStringList m_chartLabels;
    QList<double> m_chartValues;
    QButtonGroup *RadioGroup1 = nullptr;
    QComboBox *combStyle = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QCheckBox *ISNull = nullptr;
    QCheckBox *checkfill = nullptr;
    QWidget *PanelGroup = nullptr;
    QComboBox *cmbGroupby = nullptr;
    QWidget *PanelGroup1 = nullptr;
    QButtonGroup *GroupDate = nullptr;
    QComboBox *cmbGroupby1 = nullptr;
    QWidget *DatePanel = nullptr;
    QButtonGroup *m_dateKind = nullptr;
    QComboBox *m_dateField = nullptr;
    QWidget *m_rangePanel = nullptr;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QWidget *m_yearPanel = nullptr;
    QComboBox *m_year = nullptr;
    QToolButton *m_queryButton = nullptr;
};

// Registers the wizard as the core's ShowStatWizard.
void InstallStatWizard();
