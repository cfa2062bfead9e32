// What a menu item or a navigation-bar button opens: the row of its title in the catalogue,
// then the dispatcher with the row's kind.
#include "mainwin/main.h"

#include "core/Globals.h"
#include "core/ModuleState.h"
#include "mainwin/ModuleOpening.h"
#include "platform/db/DataSet.h"
#include "platform/ui/Msg.h"
#include "platform/ui/OutlookBar.h"

#include <QAction>
#include <QTimer>

namespace {

// The row of a clicked title: the preferred kind first, then a data window, then any row (a
// function entry, or none for the system group's own buttons, which the dispatcher knows by
// name).
std::optional<AppRecord> locate(const QString &title, const QString &flag)
{
    std::optional<AppRecord> app = FindAppRecord(title, flag);
    if (!app && flag != u"0")
        app = FindAppRecord(title, QStringLiteral("0"));
    if (!app)
        app = FindAppRecord(title);
    return app;
}

} // namespace

void TfrmMain::MenuItemClick(QAction *item)
{
    const int image = item->property("imageIndex").toInt();
    // 1. A directory or a module's sub-menu head.
    if (image == 0)
        return;
    // 2.
    CurAppTitle = item->text();
    if (item->property("tag").toInt() != -1)
        CurAppTitle = StripHotKey(CurAppTitle);
    // 3.
    clearOpeningState();

    // 4.
    if (image == 5) {
        CurAppTitle = CutTrailingBytes(CurAppTitle, 4);
        if (const std::optional<AppRecord> app = FindAppRecord(CurAppTitle)) {
            CurModule = *app;
            openStatistics(CurAppTitle, *app);
        } else {
            Msg::show(QStringLiteral("程序不存在，或打开错误！"), QStringLiteral("系统提示"),
                      Msg::Icon::Error, Msg::Ok);
        }
        return;
    }
    if (image == 6 || image == 7) {
        CurAppTitle = CutTrailingBytes(CurAppTitle, image == 6 ? 4 : 6);
        return;
    }
    std::optional<AppRecord> row;
    if (image >= 8) {
        row = FindAppRecord(CurAppTitle);
        if (row && row->flag == u"2") {
            const QString exe = row->exeFileName.trimmed();
            if (IsSoundFile(exe))
                playSound(ResolveExternal(exe).path);
            else
                startExternal(CurAppTitle, exe, image == 8);
            return;
        }
    } else {
        row = locate(CurAppTitle, image == 3 ? QStringLiteral("1") : QStringLiteral("0"));
    }
    if (!row) {
        // The dispatcher says that the title has no module.
        RunFunction(CurAppTitle, QString());
        return;
    }
    CurModule = *row;
    const QString flag = row->flag;
    const QString firstTable = row->table.trimmed();

    // 5. A value-list item whose table names the list of another module.
    if (CurAppTitle.contains(QStringLiteral("列表")) && firstTable.contains(QStringLiteral("-4"))) {
        RunFunction(firstTable.chopped(2), QStringLiteral("4"));
        return;
    }
    // 6.
    SetCurrentApp(*row, AppPart::Identity | AppPart::Hints);
    ApplyGroupFields();
    OpenAsGrid = flag == u"1" || image == 3;
    // 7.
    RunFunction(CurAppTitle, flag);
}

void TfrmMain::OutLookItemClick(OutlookButton *button)
{
    // 1.
    if (Table1->active())
        Table1->setFilter(QString());
    // 2.
    if (OutlookClickBusy)
        return;
    OutlookClickBusy = true;
    OpenAsGrid = true;
    // An error anywhere ends the click too.
    struct Busy {
        bool &flag;
        ~Busy() { flag = false; }
    } busy{OutlookClickBusy};

    // 3.
    CurAppTitle = button->caption();
    // 4. External module.
    if (button->Tag == -1) {
        const std::optional<AppRecord> row = FindAppRecord(CurAppTitle);
        if (!row) {
            RunFunction(CurAppTitle, QString());
            return;
        }
        const QString exe = row->exeFileName.trimmed();
        if (IsSoundFile(exe))
            playSound(ResolveExternal(exe).path);
        else
            startExternal(CurAppTitle, exe, false);
        return;
    }
    // 5.
    clearOpeningState();
    const std::optional<AppRecord> row = locate(CurAppTitle, QStringLiteral("1"));
    if (!row) {
        SetCurrentApp(AppRecord(), AppPart::Identity);
        RunFunction(CurAppTitle, QString());
        return;
    }
    CurModule = *row;
    const QString flag = row->flag;
    const QString firstTable = row->table.trimmed();
    // 6.
    if (CurAppTitle.contains(QStringLiteral("列表")) && firstTable.contains(QStringLiteral("-4"))) {
        RunFunction(firstTable.chopped(2), QStringLiteral("4"));
        return;
    }
    // 7.
    SetCurrentApp(*row, AppPart::Identity | AppPart::Pages);
    RunFunction(CurAppTitle, flag);
}
