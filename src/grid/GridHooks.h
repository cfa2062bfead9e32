#pragma once

#include <QString>

#include <functional>

// Windows above the grid that its menus open. The grid never sees them: the subsystem that
// owns them fills these at start-up. An empty hook does nothing.
namespace GridHooks {

// The value lists of the application; the window's modal result.
using ListMaintenanceFn = std::function<int(const QString &title)>;
inline ListMaintenanceFn &showListMaintenance()
{
    static ListMaintenanceFn h;
    return h;
}

// The code tables of the application (the second text is not used); the modal result.
using CodeTablesFn = std::function<int(const QString &title, const QString &unused)>;
inline CodeTablesFn &showCodeTables()
{
    static CodeTablesFn h;
    return h;
}

} // namespace GridHooks
