#include "core/GridWindowApi.h"

#include "core/AppServices.h"
#include "core/DictLookup.h"
#include "core/Globals.h"
#include "core/GridExtension.h"
#include "core/OutputGate.h"
#include "platform/ui/Msg.h"

#include <exception>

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

void GridWindowApi::ShowGroupPanel(const QString &caption)
{
    GridExtensions::showGroupPanel(*this, caption);
}

OutputGate GridWindowApi::outputGate() const { return OutputGate::forCurrentApplication(); }

bool GridWindowApi::printAllowed() const { return outputGate().mayPrint(); }

bool GridWindowApi::exportAllowed() const { return outputGate().mayExport(); }

void GridWindowApi::OpenRelation() { GridExtensions::openRelation(*this); }

void GridWindowApi::ImportData(int mode) { GridExtensions::importData(*this, mode); }

void ShowStatistics(const QString &title, const QString &table, bool ask)
{
    QString captions, names;
    try {
        GetCountFields(title, captions, names);
    } catch (const std::exception &) {
        // No dictionary to read: counted as no statistics fields.
    }
    if (!names.trimmed().isEmpty()) {
        ShowStatWizard(title);
        return;
    }
    if (ask
        && !Msg::confirm(QStringLiteral("没有定义统计项（定义方法：\"系统\"菜单下\"数据字典\"命令）。"
                                        "可以对所有字段进行统计，确定吗？")))
        return;
    StatWizardMode = true;
    ShowStatWizard(table);
    StatWizardMode = false;
}
