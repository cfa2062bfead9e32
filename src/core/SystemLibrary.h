#pragma once

#include "platform/db/Connection.h"

#include <QString>

#include <functional>

class QSqlQuery;

// The system-library file (".tqb"): the catalogue (usys_system) and the dictionary (usys_dict)
// of a library saved to an SQLite file of their own and loaded into another library. Ids are
// kept on both ways, so rights, field rights and master/detail rows that point at catalogue
// rows still point at the same applications afterwards.

// Chooses the ".tqb" file to load; tests put a scripted one in place of the dialog.
class SystemFileChooser
{
public:
    virtual ~SystemFileChooser() = default;
    // The file chosen, or an empty text when the user cancelled. The filter is written
    // "描述|*.ext".
    virtual QString chooseOpenFile(const QString &title, const QString &filter,
                                   const QString &folder) = 0;

    // The one that shows the open-file dialog.
    static SystemFileChooser &dialogs();
};

// Appends every row of an executed query to the target table, column by column of the same
// name (compared without regard to case); columns only one side has are left out. The id
// column is copied only when asked. Returns the number of rows; raises SchemaError. After each
// row `rowDone` is asked whether to go on: false stops the copy there.
int CopyRows(QSqlQuery &source, Db::Connection &target, const QString &targetTable,
             bool withIds = false, const std::function<bool()> &rowDone = {});

// Drops and creates usys_system / usys_dict with the system-library columns on that connection.
void CreateExportSystemTable(Db::Connection &connection);
void CreateExportDictTable(Db::Connection &connection);

// Writes the ".tqb" file beside the open library (CurDBFileName with its first ".tiq"
// removed). Messages for an existing or uncreatable file; a failed copy removes the file again
// and raises SchemaError. The copy runs under a progress window whose 取消 removes the file
// again without a message (false).
bool ExportSystemLibrary(bool withCatalogue, bool withDictionary);

// Replaces the catalogue and/or the dictionary of the open library from a chosen ".tqb" file,
// in one transaction: a cancelled choice, a file that is not a system library or lacks a table
// asked for, or a failed copy leaves the library as it was ("系统文件更新失败!"). The copy runs
// under a progress window whose 取消 rolls it back without a message.
bool UpdateSystemFile(bool withCatalogue, bool withDictionary,
                      SystemFileChooser &chooser = SystemFileChooser::dialogs());
