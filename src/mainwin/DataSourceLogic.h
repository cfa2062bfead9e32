#pragma once

#include <QString>
#include <QStringList>

class ProfileFile;

// Decisions of the main window's data-source commands that need no window: the open dialog's
// filters and kinds, the recent-files list and tree, the library files of the program folder
// and the names of the data-table tree.

// Kinds of file the open command accepts.
namespace OpenKind {
inline constexpr int Chosen = -1;   // the open dialog's filter decides
inline constexpr int Library = 1;
inline constexpr int Access = 2;
inline constexpr int Dbase = 3;
inline constexpr int Paradox = 4;
inline constexpr int Excel = 5;
inline constexpr int FileDsn = 6;
} // namespace OpenKind

// The open dialog's filter for a kind, in the "description|patterns|..." form the window keeps;
// Chosen gives all six kinds in one filter, in kind order.
QString OpenFileFilter(int kind);
// The same filter as Qt name filters ("Excel(*.xls *.xlsx)"), one per pair, in order.
QStringList QtNameFilters(const QString &filter);

// A recent file's kind when it is opened again from the menu, by its extension in any letter
// case; *desktopTable tells a dBase or Paradox file. Names without a known extension are
// libraries.
int RecentFileKind(const QString &fileName, bool *desktopTable = nullptr);
// The image (and the kind) of a recent file in the recent-files tree.
int RecentFileImage(const QString &fileName);

// The file name of a recent-files item: the caption without its number ("12. "), without "&",
// trimmed.
QString RecentCaptionFileName(const QString &caption);
inline constexpr int RecentFileLimit = 20;
// The menu captions after `file` was opened: it moves to the front (compared without regard to
// letter case), at most RecentFileLimit items, numbered by position; a name shown twice is left
// out and leaves a gap in the numbers. A file under the program folder is shown relative to it,
// as it is stored.
QStringList AddRecentFileCaptions(const QStringList &captions, const QString &file,
                                  const QString &programFolder);
// The names the recent-files tree lists: the [OpenFile] keys in order, non-empty, without "&",
// each once (trimmed comparison, the root's caption included).
QStringList RecentTreeNames(const ProfileFile &ini, const QString &rootCaption);

// The library files (*.tiq in any letter case) of a folder, by name.
QStringList LibraryFilesIn(const QString &folder);

// The names the data-table tree lists: the user tables of the shared connection; when they
// cannot be read and a Paradox folder is open, its "*.db" files; otherwise none.
QStringList DataTableNames(bool paradoxFolderOpen, const QString &paradoxFolder);
