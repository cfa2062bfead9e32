#pragma once

#include <QString>

#include <functional>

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

namespace AppServices {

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

// Empties every entry (tests).
void clear();

} // namespace AppServices
