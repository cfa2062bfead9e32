#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The installed input methods and the switch between them. Qt has no portable interface for
// this; the desktop's ibus answers when its program is installed, else the list is empty and
// nothing switches. Tests put their own list and switch in its place.
namespace ImeEngines {

struct Backend {
    std::function<QStringList()> list;
    std::function<bool(const QString &name)> activate;
};

// The engines' names; empty without ibus.
QStringList installed();
// Switches to the named engine; false when it could not.
bool activate(const QString &name);

// Replaces the ibus back end (an empty one restores it).
void setBackend(Backend backend);

} // namespace ImeEngines
