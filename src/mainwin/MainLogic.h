#pragma once

#include "platform/ui/VclColor.h"

#include <QColor>
#include <QString>
#include <QStringList>

class ProfileFile;

// Decisions of the main window that need no window: start-up switches, skins, the library to
// open at start, the recent-files keys, menu hot keys, the navigator's kinds, images and
// visibility, and the enabling of actions by state.

// False when an argument is "web" or "/web" in any letter case: the reduced desktop.
bool FullDesktopFromArguments(const QStringList &arguments);

// The skin of [tiqlpxs] SkinID: 0..10; anything outside gives skin 0.
int SkinIndex(int skinId);
inline constexpr int SkinCount = 11;
// Gives the application's main windows and dialogs the skin's frame colour, and menu bars,
// tool bars and status bars its bar and text colours; skin 0 gives back the plain look.
void ApplySkin(int index);


// The library the first activation opens: the first argument when its extension is ".tiq" in
// any letter case (as the shell gave it), else "data\vazudez.tiq" or "vazudez.tiq" when that
// file lies in the program folder. Empty when there is none.
QString StartupLibrary(const QStringList &arguments, const QString &programFolder);
inline const QString DefaultLibraryName = QStringLiteral("data\\vazudez.tiq");

// The text the application's exception handler shows for an exception's message.
QString ExceptionText(const QString &message);
inline const QString DBaseDriverMessage =
    QStringLiteral("[Microsoft][ODBC dBase Driver] 外部数据库驱动程序 (8961) 中的意外错误。");

// ---- recent files ----------------------------------------------------------------------------

// The captions of the items to add to the "历史打开" menu: keys RecentFile0..19 in order, empty
// ones skipped, every "&" removed, a name already shown (by an existing or an earlier item)
// skipped; caption "n. name" with n the position of the name among the non-empty keys.
QStringList RecentFileCaptions(const ProfileFile &ini, const QStringList &existingCaptions);
// Writes each caption without its first three characters and without a leading program folder,
// trimmed, to RecentFile<i>.
void SaveRecentFileCaptions(ProfileFile &ini, const QStringList &captions,
                            const QString &programFolder);

// ---- navigator -------------------------------------------------------------------------------

enum class NodeKind { Directory, External, Function, NoTable, TableWindow, DataWindow, Other };
NodeKind NodeKindOf(const QString &flag, const QString &firstTable);

// The menu image of an external module: 8 for a web address or page, 9 for a missing file,
// -1 when the file exists (its own icon is used).
int ExternalModuleImage(const QString &exeFileName);

// Whether a module row is shown to the user. browse and update start as the row's ShareFlag
// and are replaced by the user's rights row when there is one.
bool ModuleVisible(int userLevel, const QString &owner, const QString &userName, bool browse,
                   bool update);

// The top-level captions with their hot keys: item 0 is left alone, then letters from
// 89 - count (at least "A"), skipping E and H, up to index 25, then "(&1)", "(&2)" ...
QStringList MenuHotKeyCaptions(const QStringList &captions);

// A caption as the status bar shows it: a hot-key mark "(&X)" goes whole, a bare "&" goes and
// "&&" stays as one "&" ("数据字典(&D)..." -> "数据字典...").
QString CaptionWithoutHotKey(const QString &caption);

// Images of the buttons of the group "系统管理", by the index of SystemFunctionCaptions.
inline constexpr int SystemFunctionImages[17] = {18, 30, 31, 6,  0,  32, 33, 22, 17,
                                                 8,  9,  25, 14, 19, 29, 21, 27};

// ---- enabling of the window's actions ---------------------------------------------------------

struct ActionState {
    bool workspaceOpen = false;
    int userLevel = 3;
    bool sqlServer = false;
    bool editMode = false;
};

// The groups of the enabling table; each action is in one group.
enum class ActionGroup { Record, Workspace, Admin, Backup, Level0, Edit };
const QStringList &ActionsOf(ActionGroup group);
bool GroupEnabled(ActionGroup group, const ActionState &state);
