#pragma once

#include "platform/db/Field.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

class DataSet;
class QComboBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QListWidgetItem;

// The query builder's logic: conditions in the filter language that data sets read (names in
// brackets, 'text', numbers, like, is null), checked and turned into SQL by translateFilter;
// every statement keeps the caller's restriction.
namespace QueryBuild {

// Operator captions, index = position; the first six for fields that cannot be searched in.
QStringList OperatorCaptions();

struct QueryField {
    QString name;
    QString caption;
    FieldKind kind = FieldKind::Unknown;
};

// The field kinds the builder offers, those with six operators only, and those whose value
// goes unquoted.
bool IsOfferedKind(FieldKind kind, bool withHiddenList);
bool IsSixOperatorKind(FieldKind kind);
bool IsUnquotedKind(FieldKind kind);
bool IsDateKind(FieldKind kind);

// One condition line for the memo: prefix (" And ", " Or " or nothing for the first line),
// the field in brackets, the operator and the value. A number field takes only a number, a date
// field a date or a four-digit year: otherwise false and nothing is given. An empty value gives
// "[f]is null" whatever the operator.
bool BuildCondition(const QueryField &field, int op, const QString &value, bool first,
                    bool andJoin, QString &condition);
// A period (whole days) of a date field, joined as BuildCondition joins.
QString BuildPeriodCondition(const QueryField &field, const QDate &from, const QDate &to,
                             bool first, bool andJoin);
// The line of the condition list: connective, caption, operator, value (" 空" when empty).
QString ConditionCaption(const QueryField &field, int op, const QString &value, bool first,
                         bool andJoin);

// "T.<name>[ Desc]" joined by ","; empty without entries. Pairs: field name, descending.
QString BuildOrderBy(const QList<QPair<QString, bool>> &entries);
// The stored (not calculated) fields of the set as "T.<name>" joined by ",".
QString BuildFieldList(const DataSet &display);

// What a statement reads from: the set's base table quoted by the dialect, or its statement
// in parentheses.
QString FromOf(const DataSet &base);

// A condition made ready for the shared connection: in the filter language it is checked
// against the fields of `from` and its values are written as the dialect's literals; a caller's
// restriction that is not in that language is taken as the SQL it is (trusted=true). Throws
// DataSetError when an untrusted text is not one condition.
QString ConditionSql(const QString &from, const QString &condition, bool trusted);

// Distinct values of the field within the restriction: at most MaxValues.
inline constexpr int MaxValues = 5001;
// Above this many base rows no value lists are read.
inline constexpr int MaxRowsForValues = 12000;
QStringList LoadFieldValues(const QString &from, const QString &field,
                            const QString &restriction);

struct QueryRequest {
    QString from;          // FromOf the base set
    QString fieldList;     // "*" or BuildFieldList
    QString restriction;   // the caller's, trusted
    QString memo;          // the conditions, checked
    QString orderBy;       // BuildOrderBy
};
// Writes the SELECT into the result set on the shared connection and opens it; the number
// of its rows goes to *count. A memo that is not one condition or a failing statement shows
// "输入的查询条件错误!" and answers false; the result stays closed. *applied gets the
// whole condition (restriction and memo) as SQL.
bool ApplyQuery(const QueryRequest &request, DataSet &result, int *count, QString *applied);
// The rows of the base within the restriction and the memo's condition.
int CountMatches(const QueryRequest &request);

} // namespace QueryBuild

// The query builder "查询": conditions field by field and a sort order; 确定 writes the SELECT
// into the result set and opens it. Made once per result set (ShowQueryDialog), it keeps its
// conditions until that set is destroyed.
class TfrmQuery : public QDialog
{
    Q_OBJECT
public:
    TfrmQuery(DataSet &base, DataSet *display, DataSet &result, const QStringList *hiddenFields,
              const QString &restriction, QWidget *parent = nullptr);

    bool QueryApplied = false;

    // The window's commands (tests call them).
    void FieldComboBoxChange();
    bool Button1Click();          // 添加: false when the value was refused
    void Button5Click();          // 删除
    void SpeedButton1Click();     // 编辑
    bool BitBtn1Click();          // 确定
    void PeriodClick(int which);  // the value pop-up: 0 本年, 1 本季度, 2 本月, 3 本周, 4 当天
    void moveRight();
    void moveLeft();
    void moveAllRight();
    void moveAllLeft();
    void moveUp();
    void moveDown();

    int baseRecordCount() const { return BaseRecordCount; }
    QString appliedCondition() const { return m_applied; }
    // Shown again: starts on the first page.
    void prepareShow();

private:
    void buildWindow();
    void fillFields(const DataSet &from, const DataSet &base, const QStringList *hidden);
    void LoadFieldValues();
    void valueEdited(const QString &text);
    void updateSortButtons();
    const QueryBuild::QueryField *currentField() const;
    QString from() const { return BaseTableName; }

    QPointer<DataSet> m_base;
    QPointer<DataSet> m_display;
    QPointer<DataSet> m_result;
    QString BaseTableName;
    int BaseRecordCount = 0;
    QString m_restriction;
    QString m_applied;
    QList<QueryBuild::QueryField> FieldNames;

    QTabWidget *PageControl1 = nullptr;
    QComboBox *FieldComboBox = nullptr;
    QComboBox *OpCombo = nullptr;
    QLineEdit *LowEdit = nullptr;
    QComboBox *MatchCombo = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QRadioButton *RadioAnd = nullptr;
    QRadioButton *RadioOr = nullptr;
    QListWidget *ListBox1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *SpeedButton1 = nullptr;
    QListWidget *UnsortListBox = nullptr;
    QListWidget *SortListBox = nullptr;
    QPushButton *AllRightBtn = nullptr;
    QPushButton *RightBtn = nullptr;
    QPushButton *LeftBtn = nullptr;
    QPushButton *AllLeftBtn = nullptr;
    QPushButton *UpBtn = nullptr;
    QPushButton *DownBtn = nullptr;
    QMenu *DateMenu = nullptr;
};

// The builder over `base` (its fields shown through `display` when given), writing into
// `result`; every statement keeps `restriction`. The first call for a result set makes the
// dialog; later calls show it again as it was left and ignore their other arguments.
bool ShowQueryDialog(DataSet &base, DataSet *display, DataSet &result,
                     const QStringList *hiddenFields, const QString &restriction,
                     QWidget *parent = nullptr);
// The cached builder of a result set, or nullptr.
TfrmQuery *CachedQueryDialog(const DataSet &result);
