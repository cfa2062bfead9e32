#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The installed input methods and the switch between them. Qt has no portable interface for
// this; IBus answers through its program, Fcitx 5 through its D-Bus controller (asked with
// gdbus; switched with fcitx5-remote where it is installed). With neither the list is empty
// and nothing switches. Tests put their own list and switch in its place.
namespace ImeEngines {

struct Backend {
    std::function<QStringList()> list;
    std::function<bool(const QString &name)> activate;
};

// The engines' names: IBus's, then those of Fcitx 5's current group; empty with neither.
QStringList installed();
// Switches to the named engine; false when it could not.
bool activate(const QString &name);

// The input methods of an InputMethodGroupInfo reply as gdbus prints it.
QStringList parseFcitxGroup(const QString &reply);

// Replaces the desktop back end (an empty one restores it).
void setBackend(Backend backend);

} // namespace ImeEngines
