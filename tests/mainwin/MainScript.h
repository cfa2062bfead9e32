#pragma once

#include "mainwin/MainInstall.h"

#include <functional>
#include <memory>
#include <optional>

// The main window's extension points a test replaces; an empty entry answers as the program's
// own extension does, except the exit window: it is modal, so without a script the window asks
// its plain question (tests of the exit window install the program's extension).
struct MainScript {
    std::function<bool()> login;
    std::function<std::optional<bool>()> confirmExit;
    std::function<void()> openStartLibrary;
};

class ScriptedMainExtension : public MainWindowExtension
{
public:
    explicit ScriptedMainExtension(const MainScript &script) : m_script(script) {}
    bool login() override
    {
        return m_script.login ? m_script.login() : MainWindowExtension::login();
    }
    std::optional<bool> confirmExit() override
    {
        return m_script.confirmExit ? m_script.confirmExit() : MainExtension::confirmExit();
    }
    void openStartLibrary() override
    {
        if (m_script.openStartLibrary)
            m_script.openStartLibrary();
        else
            MainWindowExtension::openStartLibrary();
    }

private:
    const MainScript &m_script;
};

// The script of the installed extension.
inline MainScript &mainScript()
{
    static MainScript script;
    return script;
}

// Installs the main window's extension with an empty script, as the program does at start-up.
inline MainScript &InstallMainScript()
{
    mainScript() = MainScript();
    AppServices::setMainExtension(std::make_unique<ScriptedMainExtension>(mainScript()));
    return mainScript();
}
