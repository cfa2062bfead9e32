#pragma once

#include "core/AppRecord.h"
#include "core/ClassTree.h"
#include "core/RecordAccess.h"
#include "core/UserLogin.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

class DataSet;
class DataSource;
class Field;
namespace Db {
class Connection;
}

// The dictionary's rules for records typed into an application's table: automatic numbers,
// defaults, required and unique fields, the application's parameter SQL and the fields some
// modules compute. One engine for the grid window and the data form; it never touches a
// widget, takes the data set and the application's catalogue row, and speaks through Msg.
namespace EditRules {

// The two windows run the same rules with a few differences.
enum class Host { Grid, DataForm };

// The rule lists the window loads from the dictionary for its field list.
struct Lists {
    QStringList required;          // RequiredFieldNames
    QStringList requiredCaptions;  // RequiredCaptions, paired by position
    QStringList unique;            // UniqueFieldNames
    QStringList autoAdd;           // AutoAddFieldNames
    QStringList defaults;          // DefaultValueList: name, default, name, default ...
};

// What the rules read of the window and the session.
struct Context {
    Host host = Host::Grid;
    AppRecord app;           // title, field list, parameter SQL and its hint
    QString table;           // GridTableName
    QString caption;         // the window's caption
    QString deptFilter;      // DeptFilter
    QString openFilter;      // GridOpenFilter
    QString appFilter;       // CurAppFilter
    int userLevel = 0;
    // A user kept to his department: the department field and his department (empty: none).
    QString deptField;
    QString department;
    TAppRights rights = TAppRights::all(true);
    // The user's field rights: a field he may not write keeps the value it has.
    FieldAccess fields;
    bool noSystemTables = false;
    DataSource *source = nullptr;   // for the person-field routines; may be null
    // The class tree's condition of the selected nodes ("" when none).
    std::function<QString()> treeFilter;
    // Where the window's class tree puts a record added now (no tree when not set): under the
    // tree a record takes its category from the focused value only, never from the record
    // that happens to be current.
    std::function<TreePlace()> treePlace;
};

// The 代扣税 of the payroll module for the taxable amount, in ten-thousandths of a yuan.
qint64 PayrollTax(qint64 taxable);

// The grid window's refusal of a deed the user has no right to: "您没有删除记录的权限，不能
// 删除记录!" for the delete right and the deed "删除记录" (the deed the right is named for when
// none is given).
QString RightRefusal(bool TAppRights::*right, const QString &deed = {});
// The refusal of a command that would write a field the user may not write: "您没有修改【年龄】
// 字段的权限!".
QString FieldRefusal(const QString &caption);

} // namespace EditRules

// The rules' state between the events of one window's sets, and the six handlers.
class RecordRules
{
public:
    EditRules::Lists lists;
    EditRules::Context context;

    QStringList UniqueValuesAtEdit;
    QString InsertClassValue;
    bool SkipEditRules = false;
    bool SpecialViewMode = false;

    // Sets the handlers and the write hook of the set, and its checks (the rights, which no
    // handler set later replaces); refresh is called before each event so the lists and the
    // context follow the window.
    void attach(DataSet &dataSet, std::function<void()> refresh = {});
    // For a set whose rows the application shows beside its own (a detail table): its add,
    // edit, save and delete obey the context's rights with the refusals of the application's
    // own records, and a delete asks first; the dictionary's rules of the application's table
    // are not applied there. The checks run before whatever handlers the set has, then or
    // later. Guarding a set twice changes nothing.
    void guardRights(DataSet &dataSet, std::function<void()> refresh = {});

    // Whether the user has the right (level 0 and plain databases have every right).
    bool allows(bool TAppRights::*right) const { return !lacks(right); }
    // Why a command may not write the fields of every record of the set past their events
    // (the update right, then the field rights, naming the field as the set labels it); empty
    // when it may. `deed` names the command in the refusal of the right.
    QString rewriteRefusal(const DataSet &ds, const QStringList &fields,
                           const QString &deed = {}) const;

    void beforeInsert(DataSet &ds);
    void newRecord(DataSet &ds);
    void beforeEdit(DataSet &ds);
    void afterEdit(DataSet &ds);
    void beforePost(DataSet &ds);   // a refusal shows its message and aborts the post
    void beforeDelete(DataSet &ds);
    // Runs the row's write with the parameter SQL the before-post left, in one transaction,
    // where the record's sequence numbers are claimed first.
    void runWrite(DataSet &ds, const std::function<void()> &write);
    // Whether an edit and post of a record in the grid, while a command over the whole set
    // runs, does nothing but write the record: no default, right, department, required, unique
    // or module rule, no statement of the application, no serial value. Such a command may then
    // write the set's rows without walking them. Asks the lists and context as they are now.
    bool editsRunNoRule() const;
    // The field got its number from a "序号" default or as an automatic number when the record
    // being added was set up: a copy of another record keeps that number instead of the
    // copied one.
    bool numbered(const QString &field) const
    {
        return m_sequenceGiven.contains(field) || m_autoGiven.contains(field);
    }

    // While a Batch lives (a command over the whole set), the dictionary's serial defaults are
    // read once, not once per row, and the window's lists and context are taken once, at the
    // first event; its end lets the next post read them afresh.
    class Batch
    {
    public:
        explicit Batch(RecordRules &rules);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        RecordRules &m_rules;
    };

private:
    struct Pending {
        QString sql;
        QStringList names, values;
        QString hint;
    };
    Pending m_pending;
    int m_batches = 0;
    bool m_refreshedInBatch = false;
    // The serial defaults read in this batch, for the title and field list they were read for.
    struct SerialCache {
        bool valid = false;
        QString title, fieldList;
        QStringList fields;
        QStringList sequences;   // the fields of "序号" defaults
    };
    SerialCache m_serials;
    // The numbers the sequence defaults gave the record being added, by field.
    QHash<QString, QString> m_sequenceGiven;
    // The automatic numbers given to the record being added, by field, with the category
    // value they were counted in.
    struct AutoGiven {
        QString number;
        QString classValue;
    };
    QHash<QString, AutoGiven> m_autoGiven;
    // The columns of a table the database refuses to store without a value, by table.
    QHash<QString, QStringList> m_notNull;
    // The values of the fields the user may not write, as the record had them when its edit
    // began or when the new record was set up; a post stores them back, whatever the commands
    // and the rules' computations put there meanwhile (but the numbers the rules give).
    QHash<QString, QVariant> m_closedValues;
    const DataSet *m_closedOf = nullptr;
    void holdClosedFields(const DataSet &ds);
    void keepClosedFields(DataSet &ds);
    // Runs refresh before an event, once for the whole of a batch.
    void refreshFor(const std::function<void()> &refresh);
    // The rights as the set's checks. For `lines` (rows shown beside the records) a delete
    // asks first, which the records' own handler does for them.
    void installChecks(DataSet &dataSet, const std::function<void()> &refresh, bool lines);

    TreePlace treePlace() const;
    void autoNumbers(DataSet &ds);
    // The number the field's rule gives a record of the category now ("" for no row yet): the
    // largest plus one, as a 序号 counts.
    QString nextAutoNumber(const Field &field, const QString &classValue,
                           Db::Connection &connection);
    // The given automatic numbers the record still holds, each with the category it counts in
    // now (the record's own when it has the class field).
    QList<std::pair<QString, AutoGiven>> heldAutoNumbers(DataSet &ds) const;
    void retakeAutoNumbers(DataSet &ds);
    // Claims the number under the table's lock; a number taken meanwhile becomes the next.
    void claimAutoNumber(DataSet &ds, const QString &name, const AutoGiven &given,
                         Db::Connection &connection);
    void applyDefaults(DataSet &ds, bool dateCodes);
    bool checkRequired(DataSet &ds, bool guarded);
    bool checkUnique(DataSet &ds);
    void parameterSql(DataSet &ds);
    SerialCache serials();
    void serialDefaults(DataSet &ds);
    void sequenceNumbers(DataSet &ds);
    void retakeSequenceNumbers(DataSet &ds);
    // The user lacks the right (level 0 and plain databases have every right).
    bool lacks(bool TAppRights::*right) const;
    // Shows the refusal and aborts the event when the user lacks the right.
    void refuseWithout(bool TAppRights::*right) const;
    bool checkNotNull(DataSet &ds);
    void moduleFields(DataSet &ds);
};
