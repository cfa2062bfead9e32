#pragma once

#include <QString>
#include <QStringList>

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

} // namespace FormEditing

void InstallFormEditing();
