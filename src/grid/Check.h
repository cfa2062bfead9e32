#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class DataGrid;
class DataNavigator;
class DataSet;
class DataSource;
class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QStatusBar;
class QTabWidget;
class SqlDialect;
namespace Db {
class Connection;
}
enum class FieldKind;

// Records entered twice: groups of a table's records that agree on chosen fields.
namespace DuplicateCheck {

// Whether a field of the kind can take part in the check (no counters, pictures or memos).
bool Checkable(FieldKind kind);

// One row per group of the chosen fields with its size in the last column; with singles, the
// groups of one record too.
QString GroupingSql(const SqlDialect &dialect, const QString &table, const QStringList &fields,
                    bool includeSingles);

// The record-set filter that selects one group: each field equal to its value (apostrophes
// doubled), or null where the group's value is null.
QString GroupFilter(const QStringList &fields, const QVariantList &values);

// Deletes the group's surplus in the set, from its end until one record is left, in one
// transaction. The set is filtered to the group first; when it then holds another number of
// records than the group's size, nothing is deleted (the filter did not select the group).
// Answers the records deleted; -1 when the group was skipped or its deletion failed (rolled
// back).
int DeleteSurplus(DataSet &group, const QString &filter, int groupSize);

// The same for a table with a counter field: the group's records found by their values (bound;
// null where the group's value is null) in the counter's order, all but the first deleted by
// their counter in one transaction; nothing when the group holds another number of records.
// One read of the table per group instead of a record set's reopening.
int DeleteSurplusByKey(Db::Connection &c, const QString &table, const QString &key,
                       const QStringList &fields, const QVariantList &values, int groupSize);

} // namespace DuplicateCheck

// "数据查重" of the grid window's table.
class TfrmCheck : public QDialog
{
    Q_OBJECT

public:
    TfrmCheck(const QString &table, bool readOnly, QWidget *parent = nullptr);
    ~TfrmCheck() override;

    void btnCheckClick();                 // 查重
    void btnDeleteClick();                // 删除
    void ResultDblClick(int row);         // the records of one group
    void chkAllClick(bool checked);       // 全选

    QStringList chosenFields() const;
    // Whether records of the table were deleted or changed here (the caller's view of the
    // table is then out of date).
    bool recordsChanged() const { return m_changed; }
    DataSet *resultSet() const { return Query1; }
    DataSet *groupSet() const { return Table2; }
    DataSet *tableSet() const { return Table1; }

private:
    void buildFieldBoxes();
    void updateTableStatus();
    void titleColumns(DataGrid *grid, bool countColumn);
    QString groupFilterOfRow(int row) const;
    QVariantList groupValuesOfRow(int row) const;
    QString counterField() const;

    QString m_table;
    bool m_readOnly;
    bool m_deleting = false;
    bool m_changed = false;
    QStringList m_resultFields;

    DataSet *Table1 = nullptr;
    DataSet *Table2 = nullptr;
    DataSet *Query1 = nullptr;
    DataSource *DataSource1 = nullptr;
    DataSource *DataSource2 = nullptr;
    DataSource *DataSource3 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet4 = nullptr;   // 重复数据
    DataGrid *DBGrid1 = nullptr;    // 数据表
    DataGrid *DBGrid2 = nullptr;    // 查重结果
    DataGrid *DBGrid3 = nullptr;    // 重复数据
    DataNavigator *DBNavigator1 = nullptr;
    QScrollArea *ScrollBox1 = nullptr;
    QList<QCheckBox *> m_boxes;
    QCheckBox *chkAll = nullptr;
    QCheckBox *chkSingles = nullptr;   // 包括不重复
    QPushButton *btnSelect = nullptr;
    QPushButton *btnCheck = nullptr;
    QPushButton *btnDelete = nullptr;
    QPushButton *btnClose = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *Panel0 = nullptr;
    QLabel *Panel1 = nullptr;
    QLabel *Panel2 = nullptr;
};

// Shows the check over the table (the grid window's); read-only for users other than level 0.
// True when records of the table were deleted or changed in it.
bool ShowDuplicateCheck(const QString &table, DataSet *dataSet, bool readOnly);
