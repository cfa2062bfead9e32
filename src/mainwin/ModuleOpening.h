#pragma once

#include "core/AppRecord.h"

#include <QSqlRecord>
#include <QString>
#include <QStringList>

#include <optional>

// Decisions of the module openers and the command dispatcher that need no window: the shop
// captions and their windows, the row filter of a module, byte cuts of menu captions, what an
// external module names, and the catalogue look-ups and writes of the resource tree.

// ---- shop captions ----------------------------------------------------------------------------

// The 75 captions the dispatcher hands to the shop dispatcher, in the order they are tested.
const QStringList &ShopCaptions();
bool IsShopCaption(const QString &caption);
// The registry entry (core/WindowNames.h) that shows the caption's window; empty for the
// captions that open no window and for the library backup, which is no window.
QString ShopWindowFor(const QString &caption);
inline const QString ShopBackupCaption = QStringLiteral("进销存备份");

// ---- texts ------------------------------------------------------------------------------------

// The statistics condition: the filter and the department condition (empty when none applies)
// joined as "(filter) and (dept)"; a filter that is not one whole condition gives the department
// condition alone, so that it never widens the rows.
QString StatisticsFilter(const QString &filter, const QString &deptCondition);
// The text without its last characters worth the given number of GBK bytes ("商品统计", 4 ->
// "商品"). A shorter text gives "".
QString CutTrailingBytes(const QString &text, int bytes);
// A menu caption without the hot key the menu builder appended: everything from "(&" on.
QString StripHotKey(const QString &caption);
// The wait-panel text of an opening: from a menu, the bar or a page link (fromTree false), or
// from the resource tree.
QString OpeningWaitText(const QString &title, const QString &flag, bool fromTree);

// ---- external modules -------------------------------------------------------------------------

// ".mid", ".wav", ".mp3" or ".rmi" in any letter case.
bool IsSoundFile(const QString &fileName);
// A web address the desktop browser gets whole: "http://", "https://", "ftp://" or "www.".
bool IsWebAddress(const QString &target);
// The page of a menu item with the web image: a web address or an ".htm"/".html" file.
bool IsWebPage(const QString &target);

struct ExternalTarget {
    QString path;       // the file, with the program folder in front when it lies there
    QString fileName;   // the part after the last folder separator
    QString workDir;    // the part before it
};
// The stored ExeFileName (trimmed, "\" separators allowed) as a file: relative names that exist
// under the program folder are taken from there.
ExternalTarget ResolveExternal(const QString &exeFileName);

// The table of a new data window made from the module entered last: without an outside alias
// a leading program folder is cut off (letter case ignored); with one the file name without its
// extension, unless the name is an owner-qualified server table ("dbo.").
QString NewDataWindowTable(const QString &table, const QString &alias,
                           const QString &programFolder);
// The table of a new table window: a program folder inside the name (letter case ignored) is
// cut off with everything before it.
QString NewTableWindowTable(const QString &table, const QString &programFolder);

// ---- the catalogue on the shared connection ----------------------------------------------------
// (FindModuleRow, FindAppRecord, RowText and RowFlag: core/AppRecord.h.) Database errors raise
// DbError.

// Any row of usys_system (directories included) carries the title.
bool ModuleTitleTaken(const QString &title);
// The title itself when no row carries it, else the first free of title + "2", "3" ...
QString FreeModuleTitle(const QString &title);
// The child code of the row, empty when there is none.
QString GetNodeChildCode(int id);

// Renames a module: its catalogue row, its dictionary rows and its Word and Excel template rows,
// in one transaction. Empty on success; else the error, and nothing was changed.
QString RenameModule(int id, const QString &oldTitle, const QString &newTitle);
