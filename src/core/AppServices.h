#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Windows of the user-application subsystem that the core and the main window open. That
// subsystem sits above the core, so it fills these entries at start-up; an entry nobody filled
// says so in a message and does nothing else.

// The application-properties dialog for the application (rights editable or not); it reads the
// current-application state the caller set.
void ShowAppProperty(const QString &title, int id, bool rightsEditable);
// The value-list editor; its modal result (0 when it is not there).
int ShowCodeListEditor();
// The data-dictionary window.
void ShowDictionary();
// The Word/Excel template definition window.
void ShowTemplateDefinition();
// The statistics wizard over the application title (or, while StatWizardMode, a table name); it
// reads the current filter (CurFilterSQL) itself.
void ShowStatWizard(const QString &name);

// The main window's calls into work that lives elsewhere, one extension point each, named after
// the window's steps. The main window's library registers its implementation once at start-up;
// until then (and after clear()) this plain one answers, which does only what the core can.
class MainExtension
{
public:
    virtual ~MainExtension() = default;

    // The login dialog (also the unlock dialog while ScreenLocked); true when a user logged in.
    virtual bool login();
    // The exit window of a library with a user: whether the user confirmed, or nothing when
    // there is no such window (the window then asks its own question).
    virtual std::optional<bool> confirmExit() { return std::nullopt; }
    // The registry's reminder and tip-of-the-day windows, when their subsystem filled them.
    virtual void showReminders();
    virtual void requestHomePage() {}
    virtual void showTipOfTheDay();
    // The server connection; true when connected.
    virtual bool connectServer() { return false; }
    // The main window's tree of the open database's tables.
    virtual void buildDataTableTree() {}
    // Opens the start library again (the dispatcher, when it finds the connection closed).
    virtual void openStartLibrary() {}
};

namespace AppServices {

// Registers the main window's extension (empty: the plain one again).
void setMainExtension(std::unique_ptr<MainExtension> extension);
MainExtension &mainExtension();

using AppPropertyFn = std::function<void(const QString &title, int id, bool rightsEditable)>;
using CodeListEditorFn = std::function<int()>;
using WindowFn = std::function<void()>;
using StatWizardFn = std::function<void(const QString &name)>;

// Fill (or, with an empty function, empty) the entries.
void setAppProperty(AppPropertyFn fn);
void setCodeListEditor(CodeListEditorFn fn);
void setDictionary(WindowFn fn);
void setTemplateDefinition(WindowFn fn);
void setStatWizard(StatWizardFn fn);

// Named entries: the show routines of windows above the core that the dispatcher and the main
// window open by name ("ShowPurchaseEntry", "ShowGoodsList" ...). Each window's own subsystem
// fills its entry at start-up.
void setWindow(const QString &name, WindowFn fn);
bool hasWindow(const QString &name);
// Runs the entry; when nothing filled it, says that the window (named by its caption) is not
// installed and does nothing else. True when an entry ran.
bool showWindow(const QString &name, const QString &caption);

// Empties every entry (tests); the main-window extension stays (ResetGlobals puts back the
// plain one).
void clear();

} // namespace AppServices
