#pragma once

#include <QString>

class DataSet;
class QListWidget;

// Carry mode: the checked fields of a carry list (items show captions, a field name in
// Qt::UserRole when known) start a new record with the values of the current one. The grid
// window and the data form share it; each passes its ini section and the application title
// under which captions are looked up.
namespace CarryFields {

// Lists, unchecked, every field of the set that can be carried: not auto-increment or
// calculated fields, ShareMemo or UserID, nor pictures and binary fields (a carried value
// travels as text). Captions are looked up under `lookupTitle`.
void FillCarryList(QListWidget &list, const DataSet &ds, const QString &lookupTitle);
// Adds a record (insert or append) holding the checked fields' values of the current one;
// false when the set cannot take one (after the message).
bool AddCarriedRecord(DataSet &ds, const QListWidget &list, const QString &lookupTitle,
                      bool insert);
// Checks the entries stored under [section] CarryFieldList.
void LoadCarryFields(QListWidget &list, const QString &section, const QString &lookupTitle);
// Stores the checked entries' texts under [section] CarryFieldList (nothing for an empty list).
void SaveCarryFields(const QListWidget &list, const QString &section);
// "全部": every entry checked or none.
void CheckAll(QListWidget &list, bool on);

} // namespace CarryFields
