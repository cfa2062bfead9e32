#pragma once

#include <QDialog>
#include <QStringList>

class DataBinder;
class DataGrid;
class DataNavigator;
class DataSet;
class DataSource;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

// "模板定义": which Word document or Excel workbook belongs to which application, and which
// field goes to which bookmark or column. Modal, full screen at start.
class TfrmTemplate : public QDialog
{
    Q_OBJECT
public:
    enum Kind { Word = 0, Excel = 1 };

    explicit TfrmTemplate(QWidget *parent = nullptr);
    ~TfrmTemplate() override;

    // Opens the window modally (the core's ShowTemplateDefinition).
    static void Execute();

    // The applications the user may see: titles and, position for position, their tables.
    void LoadAppList();
    void BuildAppTree();
    // Whether the template already has field rows.
    bool HasFieldRows(int templateId) const;
    // Default field rows: one per column of the table that the output can fill (only those
    // of the field list when it is not empty): bookmark = field (Word); columns 1, 2, 3 ...
    // (Excel).
    void CreateBookmarkRows(int templateId, const QStringList &columns);
    void CreateColumnRows(int templateId, const QStringList &columns);

    // Choosing a tree node (a click, a double click or Enter).
    void TreeView1DblClick(QTreeWidgetItem *item);
    void PageControl2Change(int kind);
    void btnAddClick();
    void btnChooseClick();
    void btnDeleteClick();
    void btnProperClick();
    void btnReturnClick();
    void DBGrid1DblClick();

    Kind kind() const { return m_kind; }
    DataSet *templates() const { return m_list; }
    DataSet *fieldRows() const { return m_fields; }
    const QStringList &appTitles() const { return m_apps; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void done(int result) override;

private:
    // Posts a pending edit of the list and of the field rows; false (with its message) when
    // one is refused.
    bool postPending();
    bool openTables();
    void applyListFilter();
    void showListPage();
    int currentTemplateId() const;
    QString fileColumn() const;

    Kind m_kind = Word;
    bool m_usable = true;
    bool m_ownsNothing = false;
    QString m_ownerFilter;
    QString m_appFilter;   // the application chosen in the tree; empty: all
    QString TemplateTable;
    QStringList m_apps;
    QStringList m_tables;

    DataSet *m_list = nullptr;
    DataSet *m_fields = nullptr;
    DataSource *m_listSource = nullptr;
    DataSource *m_fieldSource = nullptr;
    DataBinder *m_binder = nullptr;

    QTreeWidget *TreeView1 = nullptr;
    QTabBar *PageControl2 = nullptr;
    QLabel *lblHeader = nullptr;
    QPushButton *btnClose = nullptr;
    QTabWidget *PageControl1 = nullptr;
    DataGrid *DBGrid1 = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnDelete = nullptr;
    QPushButton *btnChoose = nullptr;
    QPushButton *btnProper = nullptr;
    QGroupBox *grpExcel = nullptr;
    QLineEdit *edtFirstRow = nullptr;
    QLineEdit *edtSheet = nullptr;
    QLineEdit *edtReport = nullptr;
    DataNavigator *DBNavigator1 = nullptr;
    QPushButton *btnReturn = nullptr;
    DataGrid *DBGrid2 = nullptr;
};

// The name a chosen template file is stored under: below the program folder relative to it
// with "\" ("report\合同.docx"), elsewhere the full path.
QString StoredTemplateName(const QString &path);
