#pragma once

#include <Qt>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class DataSet;
class DataSource;
class QTreeWidget;
class QTreeWidgetItem;

// Class trees: beside the records of an application, a tree whose nodes are the values the
// records hold in their classification fields, and the condition that narrows the records to
// the nodes a user picked. The routines run their statements on the shared connection; the
// conditions they write are SQL of the open database (never to be rewritten again), and the
// stored application filter (CurAppFilter) is rewritten for it where they use it.
//
// A tree's "Tag" property says how it was built: 0 a value hierarchy (BuildClassTree), 1 a field
// tree with a root, 2 a field tree of one field without root. Node images are indexes into the
// owning window's image list, kept as item data: root and field nodes 0/0, values with records
// 4/11, value-list entries without records 12/12 in a field tree and 0/3 in a value hierarchy.

inline constexpr int TreeImageRole = Qt::UserRole + 1;
inline constexpr int TreeSelectedImageRole = Qt::UserRole + 2;
// What a node of a field tree was built from, so that its filter selects exactly those rows:
// a field node holds its field's name, a value node the stored values its caption stands for
// (several where values differing only in blanks around them share one caption).
inline constexpr int TreeFieldRole = Qt::UserRole + 3;
inline constexpr int TreeValuesRole = Qt::UserRole + 4;

// The field tree holds a date field split by year, month or day (the windows then offer their
// "按年", "按月" and "按日期" items).
extern bool ClassTreeByDate;
// A Paradox or dBase file was reopened from the recent-files menu: its conditions name fields
// without brackets.
extern bool IsDesktopTableFile;
// Back to the state of a program that has just started.
void ResetClassTreeState();

// A node of a tree before it is shown.
struct ClassNode {
    QString caption;
    int image = 0;
    int selectedImage = 0;
    QString field;          // a field node: the field whose values hang below it
    QVariantList values;    // a value node: the stored values it stands for
    QList<ClassNode> children;
};

// ---- builders ---------------------------------------------------------------------------------

// The value hierarchy of up to three fields (F2 and F3 may be empty) under a root captioned
// CurAppGroupHints, with "(n)" counts while ShowNodeCounts is set. Value-list entries of F1
// without records follow the values. A failure of the first query is raised as DbError.
ClassNode ClassTreeNodes(const QString &table, const QString &f1, const QString &f2,
                         const QString &f3);
void BuildClassTree(QTreeWidget *tree, const QString &table, const QString &f1,
                    const QString &f2, const QString &f3);

// One branch per classification field (captions); sets *tag to 1 (root) or 2 (one field, no
// root) and ClassTreeByDate. A field whose values cannot be read keeps an empty branch.
QList<ClassNode> FieldValueTreeNodes(const QString &table, const QStringList &captions,
                                     int *tag);
void BuildFieldValueTree(QTreeWidget *tree, const QString &table, const QStringList &captions);

// A root and the values of one field (its value list when it has one).
ClassNode ValueTreeNodes(const QString &table, const QString &field);
void BuildValueTree(QTreeWidget *tree, const QString &table, const QString &field);

// Puts the nodes into the tree (emptied first) with their images.
void FillClassTree(QTreeWidget *tree, const QList<ClassNode> &topNodes);

// The nodes picked in the tree in the order they were picked (Ctrl+click order).
QList<QTreeWidgetItem *> SelectedNodesInOrder(QTreeWidget *tree);
// How many nodes lie above the node (0 for a top node).
int depthOf(const QTreeWidgetItem *item);

// ---- the filter of picked nodes ----------------------------------------------------------------

// A picked node: its caption, its parent's caption (empty for a top node) and its depth; the
// field and the stored values it was built from where the tree holds them (empty: the field of
// the parent's caption, the caption as the value).
struct TreePick {
    QString caption;
    QString parentCaption;
    int level = 0;
    bool hasParent = false;
    QString field;
    QVariantList values;
};

// The condition of the picks of a field tree with the given tag, when the focused node has the
// given depth: values of one field or-ed, fields and-ed as "(C1) and (C2)"; one value alone is
// the bare "[F]='v'". A date node ("yyyy", "yyyy-mm", "yyyy-mm-dd") compares the year, month
// and day the tree was grouped by, whatever way the date is written. With `binds`, the values
// are parameters (":tree1_" ...) put there; without, literals quoted by the dialect. Empty on
// any error (a field the data set lacks, a bad date).
QString TreeFilterOf(int tag, int focusedLevel, const QList<TreePick> &picks,
                     const DataSet *dataSet, QVariantMap *binds = nullptr);
QString BuildTreeFilter(QTreeWidget *tree, const DataSet *dataSet, QVariantMap *binds = nullptr);

// Where a record added beside a class tree belongs: the window shows no tree (or an empty
// one), no value of the tree is focused (nothing, the root or a field's node), or a value is.
enum class TreePlace { NoTree, Root, Value };
TreePlace TreePlaceOf(const QTreeWidget *tree);

// ---- conditions ------------------------------------------------------------------------------

// A year "yyyy" or month "yyyy-mm": the rows whose year() (and month()) are those, as the
// distinct lists below group them, so that '2026-1-5' and '2026/01/05' are in January. Empty
// for a text that is neither.
QString DateRangeCondition(const QString &field, const QString &yearOrMonth);
// A day "yyyy-mm-dd" by year(), month() and day(), date-time rows of that day included. Empty
// for a text that is no day.
QString DateCondition(const QString &field, const QString &day);
// A range line of a date field's value list ("30岁以下", "60年以上", "20岁-30岁", "30岁"): its
// kind and inclusive bounds. A bound is the leading whole number of its text, so "30岁" is
// exactly 30; a bound with no number at all is 0.
struct RangeLine {
    enum Kind { Between, AtMost, AtLeast } kind = Between;
    int lower = 0;
    int upper = 0;   // Between only
    // Whether an age falls in the line.
    bool holds(int age) const;
};
RangeLine ParseRangeLine(const QString &line);
// An age band of a date field's value list, read as ParseRangeLine reads it, on the completed
// years between the field's date and the clock's today (YearsSince).
QString AgeCondition(const QString &field, const QString &caption);

// ---- lists and counts -----------------------------------------------------------------------

// The distinct years "yyyy", months "yyyy-mm" and days "yyyy-mm-dd" of a date column under the
// WHERE text CurFilterSQL; the table as written in SQL ("[T]" allowed). Years clear the list
// first, months and days append. Raise DbError.
void GetDistinctYears(const QString &field, const QString &table, QStringList &list);
void GetDistinctMonths(const QString &field, const QString &table, QStringList &list);
void GetDistinctDays(const QString &field, const QString &table, QStringList &list);
int MonthDays(int year, int month);
// The number of rows of the table under the WHERE text ("where ..." or empty). Raises.
int CountRows(const QString &table, const QString &field, const QString &where);
// Appends every distinct value of the field as text, empty ones included. Raises.
void GetDistinctValues(const QString &table, const QString &field, QStringList &list);

// ---- small routines --------------------------------------------------------------------------

// Completed years since the date (周岁), by Clock; as of `today` where the caller asks it of
// many dates at once.
int YearsSince(const QDate &date);
int YearsSince(const QDate &date, const QDate &today);
// The caption without a trailing count "(digits)" while ShowNodeCounts is set.
QString StripCaptionSuffix(const QString &caption);
// The captions of an application's classification fields (usys_system.grouptext), one a line;
// an empty text is stored as one blank. Raise DbError.
void GetGroupText(const QString &title, QStringList &list);
void SetGroupText(const QString &title, const QString &text);
// Whether the column of the table (as written in SQL) is a date or date-time column; raises
// when it cannot be selected. TableHasColumn answers false instead.
bool IsDateField(const QString &field, const QString &table);
bool TableHasColumn(const QString &field, const QString &table);
bool DataSetHasField(const QString &field, const DataSource *source);
// Whether the application has a field with a code table / a value list. Raise DbError.
bool GetFromTables(const QString &title);
bool GetRangeList(const QString &title);
// "[部门]='销售部'" -> 部门 and 销售部; "[f]=5" -> f and 5. Quotes are removed only when
// present, doubled apostrophes inside undoubled.
void SplitNameValue(const QString &condition, QString &name, QString &value);
