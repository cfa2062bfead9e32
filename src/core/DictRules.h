#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class DataSet;
namespace Db {
class Connection;
}

// What the data dictionary (usys_dict) says about the fields of an application before a record
// is saved: which have rows, which are required, unique or numbered, and what a new record
// starts with. Rows whose TableName is NULL or empty hold for every application. Statements run
// on the shared connection; database errors are raised as DbError unless a routine says
// otherwise. Lists of lines are joined with CR LF, with nothing after the last line.

// Whether the name is one whole element of a window's field list ("姓名,性别"): elements are
// split at "," and compared without surrounding blanks and double quotes. "名" is not in
// "姓名,性别"; a list of "*" names nothing. Letter case counts unless told otherwise.
bool FieldInList(const QString &fieldName, const QString &fieldList,
                 Qt::CaseSensitivity cs = Qt::CaseSensitive);

// The application has dictionary rows / a row for that field.
bool GetDictFields(const QString &title);
bool IsDictField(const QString &title, const QString &field);

// The required fields of the list and, line for line, their captions (the field name where a
// row has no caption).
void GetRequiredFields(const QString &title, const QString &fieldList, QString &captions,
                       QString &names);
// The fields of the list that must be unique / that number themselves.
void GetUniqueFields(const QString &title, const QString &fieldList, QString &names);
void GetAutoAddFields(const QString &title, const QString &fieldList, QString &names);

// Plain defaults of the fields of the list as alternating name and value lines. "USERID" (any
// case) gives the logged-in user, "DEPTID" his department. Defaults that are expressions
// ("date+7") or "序号" are left to GetSerialDefaults.
void GetDefaultValues(const QString &title, const QString &fieldList, QString &lines);

// Hands the expression and sequence-number defaults to the windows that set up new records:
// writes "<field>=<field>:<default>" into the current application's section of "ini\tiq.ini"
// and appends each field to the list. Errors are ignored.
// With sequences given, the fields whose default is "序号" are appended there as well.
void GetSerialDefaults(const QString &title, const QString &unused, QStringList &fields,
                       QStringList *sequences = nullptr);

// The number a "序号" default gives a new record of the table: NextNumberAfter the largest the
// column holds as MaxNumberInScope reads it, "1" for an empty column. Raises DbError.
QString NextSequenceNumber(const QString &table, const QString &field);
// The same on the given connection, inside its transaction when one is open.
QString NextSequenceNumber(const QString &table, const QString &field,
                           Db::Connection &connection);

// The number that follows a stored one, for 序号 and automatic numbers alike: one more, in the
// number's own form ("9" gives "10", "0099" gives "0100", "BH0009" gives "BH0010"); IncCode
// but for its lone "9".
QString NextNumberAfter(const QString &number);

// For a record being saved with a "序号" number, inside the save's transaction on the
// connection: the number itself while no stored row of the table holds it, else the next free
// one. Saves that claim numbers of one table queue on a lock held to the end of their
// transaction (a library's write transaction is one already), so two users saving at once
// never store one number twice. Raises DbError.
QString ClaimSequenceNumber(const QString &table, const QString &field, const QString &number,
                            Db::Connection &connection);

// The lock those saves queue on, taken inside the connection's transaction and held to its
// end: one a table, whatever the field. Nothing to take on a library or outside a transaction.
void LockTableNumbers(const QString &table, Db::Connection &connection);

// For a record being saved with an automatic number (自动增加), inside the save's
// transaction, under the table's lock: the number itself while no stored row of its scope
// holds it, else next() (the number the field's rule gives now), counted on while that one is
// held too. The scope is the rows whose key column holds the key value (and the extra
// condition, SQL text), or the whole table without a key. A text column's number is compared
// as text, a number column's as a number (textColumn). Raises DbError.
struct NumberScope {
    QString keyColumn;
    QString keyValue;
    QString extraCondition;
    bool textColumn = true;   // false for a column of numbers
};
// The largest number of the field among the scope's rows as text ("" when none), on the
// connection (inside its transaction when one is open). A text column orders its values as
// numbers: a longer value counts as larger ("10" above "9", "0100" above "99"), values of one
// length by their text. A number column orders as numbers. Raises DbError.
QString MaxNumberInScope(const QString &table, const QString &field, const NumberScope &scope,
                         Db::Connection &connection);
QString ClaimAutoNumber(const QString &table, const QString &field, const QString &number,
                        const NumberScope &scope, Db::Connection &connection,
                        const std::function<QString()> &next);

// Presets the current record of the data set from a filter condition: up to three parts
// joined by the word "and", each "[field]='value'" or "[field]=value". A value null is
// skipped, so are parts that name no field of the set. Errors are ignored.
void BuildKeyWhere(const QString &condition, DataSet &dataSet);

// Appends a value-list dictionary row (every flag 0) for each text column of the table.
void ImportDictFields(const QString &unused, const QString &table);
