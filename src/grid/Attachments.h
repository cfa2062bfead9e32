#pragma once

#include <QString>

class DataSet;

// Files kept in blob fields of a record, with a companion extension column (<field>kzm) and
// the record's 附件名称. Shared by the grid window and the data form; no widget.
namespace Attachments {

// Stores the file in the field (the set goes into edit state) and its extension in the
// companion; answers the refusal, and then the record is as it was.
QString Insert(DataSet &ds, const QString &blobField, const QString &path);
// Opens a copy in the program's temp folder with the desktop's program (messages on failure).
void Open(DataSet &ds, const QString &blobField);
// Empties the field and its companion; answers the refusal.
QString Clear(DataSet &ds, const QString &blobField);
// The stored extension ("" when the table has no companion).
QString StoredExtension(const DataSet &ds, const QString &blobField);

} // namespace Attachments
