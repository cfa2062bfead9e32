#pragma once

#include "core/NameValueList.h"

#include <QString>
#include <QStringList>

#include <memory>

class DataSet;
class DataSource;
class QFont;

// What the data dictionary (usys_dict) says about the fields of an application: captions,
// choice lists, flags, display formats and the fields of statistics, footers and reminders.
// Each routine runs its own statements on the shared connection and keeps nothing between calls
// except the outputs of the choice lookup (CurFilterSQL, CurFieldReadOnly, CurFieldChooseGrid in
// Globals.h).
//
// Titles are compared with usys_dict.TableName exactly; an empty title also finds the rows whose
// TableName is NULL (common definitions). Routines said to raise throw DbError
// (platform/db/DbError.h); the others answer their fallback on any database error.

namespace Db {
class PreparedStatements;
}

// While one lives, the per-field look-ups (captions, titles, choices, flags) reuse their
// prepared statements: a form builds its controls and columns with several look-ups for each
// field, and preparing dominates each. One build at a time; nested scopes share the outer one.
class DictLookupScope
{
public:
    DictLookupScope();
    ~DictLookupScope();
    DictLookupScope(const DictLookupScope &) = delete;
    DictLookupScope &operator=(const DictLookupScope &) = delete;

private:
    std::unique_ptr<Db::PreparedStatements> m_statements;
};

// Whether the dictionary may hold a row of the field under the title (an empty title: the
// common rows too): false only while a DictLookupScope lives and the title's rows, read once,
// name no such field.
bool DictMayHaveField(const QString &title, const QString &field);

// What a field's definition offers its editor.
struct TFieldChoice {
    bool chooseInput = false;   // only values of the list may be entered
    double maximum = 0;         // numeric range; both 0 when there is none
    double minimum = 0;
    bool radio = false;         // shown as radio buttons
};

// ---- captions and titles ----------------------------------------------------------------------

// The caption of a field; the field name when there is no row or its caption is blank, and on a
// plain database (without a query).
QString GetFieldCaption(const QString &title, const QString &field);
// The field of a caption; the caption itself when there is none.
QString GetFieldName(const QString &title, const QString &caption);
// The column title of a grid: the grid title, else the caption, else the field name, with a
// trailing "KZM" written "扩展名". Raises.
QString GetGridTitleCaption(const QString &title, const QString &field);
// "EField=CField" (both trimmed) for every field whose caption differs from its name. Raises.
NameValueList FillCaptionList(const QString &title);

// ---- choice lists and flags -------------------------------------------------------------------

// The choices of a field: a value list, a numeric range or the values of a code table, and the
// shared outputs CurFilterSQL, CurFieldReadOnly and CurFieldChooseGrid. Errors end it quietly;
// on a plain database nothing changes.
void GetFieldChoiceList(const QString &title, const QString &field, TFieldChoice &choice,
                        QString &text, bool &listOpened);
// The distinct values (at most 120 lines, CR LF between them) of the field expression in the
// table under CurFilterSQL. Two columns "a,b" give the first padded to its width, "|" and the
// second.
void GetValueList(const QString &fields, const QString &table, bool &listOpened, QString &text);
// The where clause of a code-table condition for the logged-in user: every "deptid" becomes his
// department as an SQL text; levels 0 and 1 get no department condition at all.
QString AddDeptFilter(const QString &condition);
// The condition that limits a table to the logged-in user's department: the department column
// (a name from the definition) equal to CurUserGroup, quoted as an SQL text by the dialect of the
// shared connection.
QString DeptCondition(const QString &column);
// The list-window flag of a field; false when it cannot be read.
bool GetChooseWindow(const QString &title, const QString &field);
// The value list of a field as stored, trimmed. Raises.
QString GetFieldRange(const QString &title, const QString &field);
// The trimmed value lists of every row of the field, CR LF between them. Raises.
QString GetRangeText(const QString &title, const QString &field);
// The document-file flag of a field; false when it cannot be read.
bool IsDocFileField(const QString &title, const QString &field);
// The code table, its column and its list condition of a code-table field (IsDefine 0); empty
// texts when there is none. Raises.
void GetFromTableInfo(const QString &title, const QString &field, QString &fromTable,
                      QString &fromField, QString &fromTableSQL);
// Opens "select * from table where field = value" (the value bound as text). A null query is
// created on the shared connection and then belongs to the caller. Raises DataSetError.
void OpenLookupQuery(std::unique_ptr<DataSet> &query, const QString &table, const QString &field,
                     const QString &value);

// ---- display ----------------------------------------------------------------------------------

// Gives the numeric fields of the source's data set the display format their definition asks
// for. A digit count that is no number raises ConversionError; database errors raise.
void ApplyDisplayFormats(DataSource *source, const QString &title);
// The width in pixels of the text in the font.
int TextWidthOf(const QString &text, const QFont &font);

// ---- statistics, footers and reminders --------------------------------------------------------

// Whether some field of the application has a value list / a code table. Raise.
bool HasValueLists(const QString &title);
bool HasCodeTables(const QString &title);
// A dictionary row that names a code table: the table and the field, both as stored (possibly
// blank).
struct CodeTableField {
    QString fromTable;
    QString field;
};
// The fields of the application that have a value list (with their lists, as stored), and the
// rows that name a code table, in the order the database returns them: the one query behind
// HasValueLists and HasCodeTables, shared with the class trees and the code-table window.
// Raise.
QStringList ValueListRanges(const QString &title);
QList<CodeTableField> CodeTableFields(const QString &title);
// Whether the application has statistics fields; false on any error.
bool CountCountFields(const QString &title);
// Whether any field sums, averages or counts in the footer; an error leaves the rest unset.
void CountSummaryFields(const QString &title, bool &sum, bool &average, bool &count);
// Adds the trimmed names of the summing, averaging and counting fields to the lists; errors
// ignored. A NULL flag counts as 0.
void GetSummaryFlags(const QString &title, QStringList &sumList, QStringList &averageList,
                     QStringList &countList);
// Captions and names of the statistics fields, CR LF between them; nothing on a plain database.
// Raises.
void GetCountFields(const QString &title, QString &captions, QString &names);
// The statistics date-time fields that have a value list, CR LF between them. Raises.
void GetDateCountFields(const QString &title, QString &names);
// Whether some reminder field belongs to an application of SharedAppList; false on any error.
bool LoadEventReminders();
