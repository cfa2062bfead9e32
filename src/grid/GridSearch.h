#pragma once

#include "platform/db/Field.h"

#include <QDate>
#include <QString>
#include <QList>
#include <QPair>
#include <QStringList>

class DataSet;
class QTreeWidgetItem;

// The conditions and searches of the grid window's search panels, apart from the window: the
// filter panel's relations, its record-set filter and its forward search. The data form's
// panels use the same routines.
namespace GridSearch {

// The relations of the filter panel, in the order of its combo.
enum Relation { Equal, Greater, GreaterEqual, Less, LessEqual, NotEqual, Like };
QStringList relationCaptions();   // "等于" ... "模糊"

// Fields whose value the filter panel takes as a number.
bool isPanelNumber(FieldKind kind);

// The record-set filter of "筛选(&X)" for the field: "[F]>=12", "[F]='O''Neil'", "[F] like
// 'ab*'" for 模糊 on a text field, "[F]=null" for an empty value. A number field with a text
// that is no number gives an empty condition. No value ever widens the filter: texts stay
// between apostrophes with theirs doubled, numbers are written only from a number.
QString FilterCondition(const QString &field, FieldKind kind, int relation, const QString &value);

// The rows whose field's pinyin initials match what the user types, as the pick lists match a
// value (FilterByPinyinInitials: "?" and " " any character, a blank field always, a null one
// never), for the database to test row by row with its pyinitial(): one term a typed
// character, whatever the size of the table. Empty for an empty text.
QString PinyinRowCondition(const QString &field, const QString &typed);

// The filter of the value box as the user types: the base filter joined with the rows of the
// set whose field matches the text; the base filter alone for an empty text or when no row of
// the table matches (nothing to narrow to). Throws DbError when the database refuses.
QString PinyinFilter(const DataSet &ds, const QString &table, const QString &base,
                     const QString &field, const QString &typed);

// The window's base filter joined with a panel's condition, each side in its own parentheses,
// so a base filter with " or " keeps restricting the rows.
QString JoinFilters(const QString &base, const QString &condition);

// Moves the set forward from its current record to the first whose field matches the value
// (the panel's relations; 模糊: containment without regard to case; an empty value: an empty
// field); true when found, else the set stays at its end.
bool FindNextMatch(DataSet &ds, const QString &field, int relation, const QString &value);

// The condition (SQL text for the shared connection) of the find panel's text over the
// fields: "= n" on integer fields and on fixed-point and float fields when the text is a whole
// number, "= date" on date fields when it is a date, a containment pattern on text fields
// (the user's % and _ taken literally); the terms joined by " or ". Number fields whose text
// is no whole number are skipped. Empty for an empty text.
// With fixedPointAsText, fixed-point fields take the containment pattern as text fields do.
QString FindCondition(const QList<QPair<QString, FieldKind>> &fields, const QString &text,
                      bool fixedPointAsText = false);

// The filter of a node of a three-level class tree over its level fields: the node's value and
// those of its parents (count suffixes dropped), each "[F]='v'" with apostrophes doubled, joined
// by " and "; an empty top value also matches a missing one ("[F] = null or [F]=''").
QString ClassLevelCondition(const QStringList &levelFields, const QTreeWidgetItem *node);

// The class tree's three levels as ini\tiq.ini [title] ClassField, ClassField1 and ClassField2
// name them (captions or field names): an empty level lets the next one move up.
QStringList ReadClassLevels(const QString &title);

// ---- the query panel ------------------------------------------------------------------------

// The fields the query panel offers: those of the comma list (any case) that the set has, in
// the list's order; with an empty list every text, number, date and time field of the set.
QList<QPair<QString, FieldKind>> QueryFields(const DataSet &ds, const QString &queryFieldList);

// What an editor of the query panel asks: 0 a text contained, 1 a number (from), 2 a number
// up to, 3 a date (from), 4 a date up to.
enum QueryTag { QueryText = 0, QueryNumberFrom, QueryNumberTo, QueryDateFrom, QueryDateTo };
QueryTag QueryTagOf(FieldKind kind);
bool isQueryNumber(FieldKind kind);
bool isQueryDate(FieldKind kind);

struct QueryEditorValue {
    QString field;
    int tag = QueryText;
    QString text;
};

// The query panel's condition over its editors in order, joined by " and ": a "from" editor
// gives ">=" when the editor after it (its "to") holds a text, else "="; a "to" editor "<=";
// a text editor a containment pattern. Numbers are written only from a text that reads as a
// number, dates only from one that reads as a date (as the dialect's literal); otherwise the
// answer is empty and *bad is the index of that editor (-1 when all are sound).
QString QueryCondition(const QList<QueryEditorValue> &editors, int *bad);

// A date as the query panel and the date pickers read it: "2005-03-01" or "2005-3-1".
QDate parseDate(const QString &text);

// ---- the birthday view --------------------------------------------------------------------

// The items of the birthday group, in order.
enum BirthdayItem { BirthdayToday, BirthdayThisWeek, BirthdayNextWeek, BirthdayThisMonth,
                    BirthdayNextMonth };
QStringList birthdayCaptions();
// The condition of the item over the date column (SQL, already quoted) for the given day;
// the month after December is January.
QString BirthdayCondition(const QString &column, int item, const QDate &today);

} // namespace GridSearch
