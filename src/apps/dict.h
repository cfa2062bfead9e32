#pragma once

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

#include <QDialog>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class CatalogTree;
namespace Db {
class PreparedStatements;
}
class DataBinder;
class DataGrid;
class DataNavigator;
class DataSet;
class DataSource;
class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// ---- the dictionary's logic (usys_dict on the shared connection) ------------------------------

// The Chinese type name stored in usys_dict.Type for a column kind; "" for kinds it has no
// name for.
QString FieldTypeName(FieldKind kind);

// The kind of a tree node for a catalogue row: 0 group (no table, no Flag), 1 application with
// a table, 2 entry without a table.
int DictNodeKind(const QString &firstTable, const QString &flag);

// What the stored values of a text column say about dates ('yyyy-MM-dd', with or without a
// time, as the shop stores them): the first values that are not blank all read as dates, one
// does not, or the table has none yet. Raises DbError when the column cannot be read.
enum class StoredDates { Dates, Other, NoValues };
StoredDates StoredDatesOf(const QString &table, const QString &column);
// Whether the dictionary offers 提醒 for a text field: its values are dates, or, while the
// table has none, its caption names a date or its width is a stored moment's (19).
bool ReminderOfferedForText(StoredDates stored, const QString &caption, int size);

// Makes the dictionary rows of the application from its table's columns: every column of the
// window's field list (a null, empty, blank or "*" list means every column; names compared
// without regard to case). One transaction: all rows or none; the log row "定义" follows the
// commit. Database errors (and an application without a table) raise DbError. Answers the
// number of rows made.
int ImportTableFields(const QString &title);

// Brings the application's rows up to date with its table: rows of columns that are gone are
// deleted, rows of new columns appended (size 4 for a column without one), the others get the
// column's type and size and keep everything else. One transaction; a row whose type update
// fails is passed over. Raises DbError. It runs under a progress window with 取消: stopped,
// the transaction is rolled back, the rows stay as they were and the answer is false.
bool RefreshDictionary(const QString &title);

// Writes the type name and (when not 0) the size into the dictionary row of the id, through
// the refresh's statements (its update prepared once for every row). False, with nothing
// changed, when the update fails.
bool UpdateFieldType(const QVariant &id, const QString &typeName, int size,
                     Db::PreparedStatements &statements);

// Deletes the set of rows the editor shows for the title ("全部属性" every row, "公有属性"
// the common rows, else the application's) in one transaction, then logs "删除". Raises
// DbError.
void DeleteDictionarySet(const QString &setTitle);

// Why a default value does not suit the field's type name; empty when it does (or is empty).
QString DefaultValueError(const QString &typeName, const QString &value);
// Both texts are numbers and the maximum is smaller than the minimum.
bool RangeInverted(const QString &minimum, const QString &maximum);

// ---- the window -------------------------------------------------------------------------------

// "数据字典": the applications as a tree, the dictionary rows of the chosen node in a grid and
// the current row in a detail panel.
class TfrmDict : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDict(QWidget *parent = nullptr);
    ~TfrmDict() override;

    static constexpr const char *AllTitle = "全部属性";
    static constexpr const char *CommonTitle = "公有属性";

    void FormCreate();
    void LoadAppTree();
    void TreeView1Click(QTreeWidgetItem *node);
    void CombTableChange();
    void DataSource1DataChange();
    void DBRadioGroup1Change();
    void DBComboBox3Change(const QString &table);
    void btnNewClick();
    void btnRefreshClick();
    void btnDeleteClick();
    void btnEditClick();
    void btnExcelClick();
    void PrintClick();
    void AboutClick();
    // The properties of the node the command was given for.
    void mnuPropertyClick(QTreeWidgetItem *node);
    void SpeedButton1Click();
    // Leaving the default, the multi-level title, the reminder name or the lookup SQL.
    void DBEdit1Exit();
    void DBEdit6Exit();

    // Tests choose the Excel file here instead of in a dialog.
    void setExportChooser(std::function<QString(QWidget *, const QString &)> chooser)
    {
        m_exportChooser = std::move(chooser);
    }

    QString SelectedTitle;
    QTreeWidgetItem *LastDrawnNode = nullptr;
    bool DeletingAll = false;
    bool EditToggle = true;

    DataSet *Query1 = nullptr;
    DataSource *DataSource1 = nullptr;
    DataBinder *Binder = nullptr;

    QLabel *Panel1;
    QPushButton *SpeedButton1;   // 关闭
    QPushButton *SpeedButton2;   // 列表维护
    QPushButton *btnExport;      // 字典导出
    QPushButton *btnUpdateDict;  // 更新字典
    QTreeWidget *TreeView1;
    QMenu *PopupMenu1;
    QAction *mnuProperty;
    QPushButton *btnNew;
    QPushButton *btnProperty;
    QLabel *HeaderLabel;
    DataNavigator *DBNavigator1;
    QPushButton *btnExcel;
    QPushButton *btnRefresh;
    QPushButton *btnDelete;
    QPushButton *btnEdit;
    DataGrid *DBGrid1;
    QLineEdit *edEField;
    QLineEdit *edCfield;
    QLineEdit *DBEdit1;          // 默认值
    QLineEdit *edTitleCaption;   // 多层表头
    QCheckBox *chkAutoAdd;
    QCheckBox *chkUnique;
    QCheckBox *chkIsNull;
    QCheckBox *chkReadOnly;
    QGroupBox *DBRadioGroup1;
    QButtonGroup *RadioButtons;
    QGroupBox *LookupGroup;      // 列表自定义(数据来源)
    QComboBox *DBComboBox3;      // 表名称
    QComboBox *cbFromField;      // 字段名称 of the lookup
    QLineEdit *edRField;
    QComboBox *cbChildField;
    QCheckBox *chkChooseGrid;
    QLineEdit *edFromTableSQL;
    QPlainTextEdit *RangeMemo;   // 列表自定义(&U)
    QGroupBox *RangeGroup;       // 数值范围
    QLineEdit *edMinValue;
    QLineEdit *DBEdit6;          // 最大值
    QCheckBox *chkRadio;
    QCheckBox *chkChooseInput;
    QCheckBox *chkChooseWindow;
    QCheckBox *chkDocFile;
    QCheckBox *chkCountFlag;
    QGroupBox *FormatGroup;      // 数值字段显示
    QComboBox *cbFormat;
    QComboBox *cbDigit;
    QCheckBox *chkSum;
    QCheckBox *chkAvg;
    QCheckBox *chkCount;
    QGroupBox *EventGroup;       // 事件提示
    QCheckBox *chkEvent;
    QLineEdit *edEventName;
    QLabel *WaitPanel;
    QLabel *StatusBar1;
    QAction *mnuPrint;
    QAction *mnuSave;
    QAction *mnuEdit;
    QAction *mnuDelete;
    QAction *mnuNext;
    QAction *mnuPrior;
    QAction *mnuAbout;
    QAction *mnuExit;

    static void Execute();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    QWidget *buildDetailPanel();
    void bindControls();
    void AddAppNodes(const CatalogTree &tree, const QString &parentCode,
                     QTreeWidgetItem *parentNode);
    int nodeKind(const QTreeWidgetItem *node) const;
    bool levelLimited(const QString &title) const;
    void reopenQuery();

    bool m_activated = false;
    bool m_checking = false;
    DataSetState m_lastState = DataSetState::Inactive;
    bool m_hasDict = false;
    QSet<QString> m_walked;
    // StoredDatesOf for "title\nfield", asked once a window: rows change as the user moves.
    QHash<QString, StoredDates> m_storedDates;
    bool reminderOffered(const QString &type);
    std::function<QString(QWidget *, const QString &)> m_exportChooser;
};
