#include "core/AppServices.h"

#include "core/Globals.h"
#include "core/Login.h"
#include "core/WindowNames.h"
#include "platform/ui/Msg.h"

#include <QHash>

namespace {

AppServices::AppPropertyFn appProperty;
AppServices::CodeListEditorFn codeListEditor;
AppServices::WindowFn dictionary;
AppServices::WindowFn templateDefinition;
AppServices::StatWizardFn statWizard;
// A function-local static is built on first use, so entries can be registered even from the static
// initialisers of other source files.
QHash<QString, AppServices::WindowFn> &namedWindows()
{
    static QHash<QString, AppServices::WindowFn> windows;
    return windows;
}

std::unique_ptr<MainExtension> &mainSlot()
{
    static std::unique_ptr<MainExtension> extension;
    return extension;
}

// The comma expression runs the registration during static initialisation; the value true merely
// gives the variable something to hold.
const bool mainReset = (RegisterStateReset([] { AppServices::setMainExtension(nullptr); }), true);

// The names are read when the point runs: the registry may be filled after start-up.
void showFilled(const QString &name, const QString &caption)
{
    // Checked first because showWindow() would warn about an absent window, while reminders and
    // tips should simply stay away.
    if (AppServices::hasWindow(name))
        AppServices::showWindow(name, caption);
}

void missing(const QString &window)
{
    Msg::warning(QStringLiteral("“%1”窗口尚未安装，无法打开。").arg(window));
}

} // namespace

void ShowAppProperty(const QString &title, int id, bool rightsEditable)
{
    // Calling an empty std::function throws std::bad_function_call, hence the test here and in the
    // functions below.
    if (appProperty)
        appProperty(title, id, rightsEditable);
    else
        missing(QStringLiteral("应用窗体属性"));
}

int ShowCodeListEditor()
{
    if (codeListEditor)
        return codeListEditor();
    missing(QStringLiteral("基本信息维护"));
    return 0;
}

void ShowDictionary()
{
    if (dictionary)
        dictionary();
    else
        missing(QStringLiteral("数据字典"));
}

void ShowTemplateDefinition()
{
    if (templateDefinition)
        templateDefinition();
    else
        missing(QStringLiteral("模板定义--WORD模板"));
}

void ShowStatWizard(const QString &name)
{
    if (statWizard)
        statWizard(name);
    else
        missing(QStringLiteral("数据统计"));
}

bool MainExtension::login() { return ShowLoginDialog(); }

void MainExtension::showReminders()
{
    showFilled(WindowNames::ShowReminders, QStringLiteral("事件提醒"));
}

void MainExtension::showTipOfTheDay()
{
    showFilled(WindowNames::ShowTipOfTheDay, QStringLiteral("每日一帖"));
}

namespace AppServices {

// Never leaves the slot empty. The previous extension is destroyed on replacement, so a reference
// obtained earlier from mainExtension() must not be kept across this call.
void setMainExtension(std::unique_ptr<MainExtension> extension)
{
    mainSlot() = extension ? std::move(extension) : std::make_unique<MainExtension>();
}

MainExtension &mainExtension()
{
    if (!mainSlot())
        setMainExtension(nullptr);
    return *mainSlot();
}

void setAppProperty(AppPropertyFn fn) { appProperty = std::move(fn); }
void setCodeListEditor(CodeListEditorFn fn) { codeListEditor = std::move(fn); }
void setDictionary(WindowFn fn) { dictionary = std::move(fn); }
void setTemplateDefinition(WindowFn fn) { templateDefinition = std::move(fn); }
void setStatWizard(StatWizardFn fn) { statWizard = std::move(fn); }

void setWindow(const QString &name, WindowFn fn)
{
    // Empty functions are removed rather than stored, so hasWindow() is true only for entries that
    // can run.
    if (fn)
        namedWindows().insert(name, std::move(fn));
    else
        namedWindows().remove(name);
}

bool hasWindow(const QString &name) { return namedWindows().contains(name); }

bool showWindow(const QString &name, const QString &caption)
{
    // A copy: the window may refill or empty entries while it runs.
    const WindowFn fn = namedWindows().value(name);
    // value() returns an empty function for an unknown name, so this one test covers names never
    // registered and names removed.
    if (!fn) {
        missing(caption);
        return false;
    }
    fn();
    return true;
}

void clear()
{
    namedWindows().clear();
    appProperty = nullptr;
    codeListEditor = nullptr;
    dictionary = nullptr;
    templateDefinition = nullptr;
    statWizard = nullptr;
}

} // namespace AppServices
