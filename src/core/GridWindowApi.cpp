#include "core/GridWindowApi.h"

#include "core/Globals.h"
#include "platform/ui/Msg.h"

GridWindowApi *frmDBGrid = nullptr;
bool GridOpened = false;
bool TreeOpenSuppressed = false;
bool StatWizardMode = false;

namespace {

GridWindowService::OpenFn opener;

// The window is not reset here: a test that made one closes it, and its destructor clears
// frmDBGrid. Only the flags and the installed opener return to a fresh start.
void resetGridWindowState()
{
    GridOpened = false;
    TreeOpenSuppressed = false;
    StatWizardMode = false;
}

const bool gridStateRegistered = (RegisterStateReset(&resetGridWindowState), true);

} // namespace

void OpenTableWindow(const QString &table, const QString &title, const QString &condition,
                     const AppRecord &app)
{
    if (opener) {
        opener(table, title, condition, app);
        return;
    }
    GridOpened = false;
    Msg::warning(QStringLiteral("“应用表格”窗口尚未安装，无法打开。"));
}

namespace GridWindowService {

void setOpener(OpenFn fn) { opener = std::move(fn); }

} // namespace GridWindowService
