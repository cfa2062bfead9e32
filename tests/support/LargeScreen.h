#pragma once

#include <QByteArray>
#include <QTemporaryFile>

// A screen as large as a shop's for the tests of one program: the offscreen one (800 × 600) is
// narrower than the shop's windows, some of which open or grow wider where their columns need
// it, as far as the screen allows. Set before the application starts its platform; include
// in one test unit only.
namespace LargeScreen {

inline const bool Set = [] {
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
        return false;
    static QTemporaryFile config;
    if (!config.open())
        return false;
    config.write(R"({"screens": [{"name": "large", "x": 0, "y": 0, "width": 1600,
                    "height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    return true;
}();

} // namespace LargeScreen
