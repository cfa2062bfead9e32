#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class DataSet;
class RecordRules;
class TfrmMdiChildNew;

// Record editing on the data form: the mode it opens in, what each record shows, value
// lists, number ranges and the editing rules on the form's own query. Filled into the data
// form's hooks by InstallFormEditing.
namespace FormEditing {

// The text of an attachment edit for a field with a companion extension column.
QString AttachmentText(bool hasData, const QString &extension, bool modifyVisible);

// A value-list entry "code|description": the code (before the first "|", trimmed) and the
// description (after the first "|"; the whole text when it has none).
QString EntryCode(const QString &entry);
QString EntryDescription(const QString &entry);
// The code a value-list field stores for what its drop-down shows: an entry's text, its
// code or its description; any other text is kept (cut before its first "|").
QString StoredCode(const QStringList &entries, const QString &shown);
// The entry's description for a stored code, or the empty text when no entry has it.
QString DescriptionOfCode(const QStringList &entries, const QString &code);

// "输入值非法!其范围为:1至100" for a value outside [minimum, maximum], else empty.
QString RangeRefusal(const QString &text, double minimum, double maximum);

// One linked-field rule of the dictionary: choosing EField's value refills RField's control
// with the distinct ChildField values of FromTable's rows whose FromFieldName holds it.
struct LinkedFieldRule {
    QString EField;
    QString marker;   // empty: the rule is live
    QString FromTable;
    QString FromFieldName;
    QString ChildField;
    QString RField;
};
// The application's rules, from its dictionary rows with both RField and childField. Raises.
QList<LinkedFieldRule> LoadLinkedFields(const QString &title);
// The distinct ChildField values of FromTable's rows whose FromFieldName is `value` (bound).
// Raises.
QStringList DistinctValues(const LinkedFieldRule &rule, const QString &value);

// Opens the record picker's rows of a code table: its stored statement (the plain table when
// there is none or it fails) under the form's opening filter. A filter the table cannot take
// falls back to the department condition alone when it held one, and to no rows when that
// fails too, so a picker never offers other departments' rows; a filter without it is
// dropped. Raises only when the table itself cannot be read.
void OpenPickerRows(DataSet &rows, const QString &fromTable, const QString &fromTableSql,
                    const QString &lookupFilter, const QString &deptCondition);

} // namespace FormEditing

// The dictionary's rules of the form's own records (its query, the query mode's) for the
// fields the form's query holds, and what they read of the form: read at their first use by
// the form's record sets.
void LoadDataFormRules(TfrmMdiChildNew &form, RecordRules &rules);

void InstallFormEditing();
