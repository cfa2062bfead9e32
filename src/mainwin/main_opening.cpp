// Opening a module: the application path of the dispatcher, the statistics and grid paths,
// entering a data window, the resource tree's opener and starting external modules.
#include "mainwin/main.h"

#include "core/AppCatalog.h"
#include "core/AppServices.h"
#include "core/DesignStore.h"
#include "core/DataModule.h"
#include "core/DictLookup.h"
#include "core/Globals.h"
#include "core/GridWindowApi.h"
#include "core/ImportExport.h"
#include "core/ModuleState.h"
#include "core/ProgramSettings.h"
#include "core/UserLogin.h"
#include "mainwin/ModuleOpening.h"
#include "mainwin/MusicPlayer.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/text/Passwords.h"
#include "platform/ui/Launcher.h"
#include "platform/ui/Msg.h"
#include "platform/ui/WaitCursor.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>

namespace {

const QString NoRight = QStringLiteral("当前用户无权限操作,请与管理员联系！");

void error(const QString &text)
{
    Msg::show(text, QStringLiteral("系统提示"), Msg::Icon::Error, Msg::Ok);
}

void notFound()
{
    error(QStringLiteral("程序不存在，或打开错误！"));
}

// What every path that opens a window of the module takes from its row.
constexpr AppParts GridParts = AppPart::Identity | AppPart::FieldList | AppPart::Hints
                               | AppPart::Query | AppPart::Filter | AppPart::Report;

} // namespace

// ---- external modules -------------------------------------------------------------------------

void TfrmMain::playSound(const QString &path)
{
    MusicPlayer *player = mediaPlayer();
    player->setFile(path);
    player->play();
    SoundPaused = false;
}

void TfrmMain::startExternal(const QString &title, const QString &exeFileName, bool wholeWebPage)
{
    const QString stored = exeFileName.trimmed();
    // An address is no file: the browser gets it whole.
    if (IsWebAddress(stored)) {
        Launcher::openUrl(QUrl::fromUserInput(stored));
        return;
    }
    const ExternalTarget target = ResolveExternal(stored);
    AppRecord started;
    started.exeFileName = target.fileName;
    SetCurrentApp(started, AppPart::ExeFile);
    const QFileInfo file(target.path);
    if (!wholeWebPage || !IsWebPage(stored)) {
        if (file.isFile() && file.isExecutable()) {
            Launcher::startProgram(title, target.path, target.workDir);
            return;
        }
    }
    // A document, or a program that is not there: the desktop decides, and says nothing here.
    Launcher::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
}

// ---- the wait panel ---------------------------------------------------------------------------

void TfrmMain::showOpeningWait(const QString &text)
{
    showWaitPanel(text);
    statusPanel(1)->setText(text);
    // Only so that the panel paints before the opening takes its time.
    QCoreApplication::processEvents();
}

void TfrmMain::hideWaitPanel()
{
    Panel_wait->hide();
    Panel_wait->lower();
    // The wait is over, whether the window came or not: its text no longer stands.
    if (statusPanel(1)->text() == Panel_wait_caption->text())
        statusPanel(1)->clear();
}

// ---- the application path of the dispatcher ---------------------------------------------------

void TfrmMain::openApplication(const QString &title, const QString &kind)
{
    // 1. Nobody logged in: only the ids of a shared title are taken.
    if (!LoggedIn) {
        reopenTable1();
        if (!SharedAppList.contains(title)) {
            error(QStringLiteral("您无权访问该模块，请登录以后再使用本功能模块！"));
            return;
        }
        if (const std::optional<AppRecord> app = FindAppRecord(title))
            SetCurrentApp(*app, AppPart::Identity | AppPart::Table);
        return;
    }
    // 2. A statistics request may name the menu's "统计" item: the module is the title before.
    if (kind == u"2" && CurAppTitle.contains(QStringLiteral("统计")))
        CurAppTitle = CutTrailingBytes(CurAppTitle, 4);
    const QString moduleTitle = kind == u"2" ? CurAppTitle : title;
    std::optional<AppRecord> app = FindAppRecord(moduleTitle);
    if (!app) {
        notFound();
        return;
    }
    CurModule = *app;
    // 3. External module.
    const QString exe = app->exeFileName.trimmed();
    if (app->flag == u"2" && !exe.isEmpty()) {
        if (!Launcher::isRunning(title))
            startExternal(title, exe, false);
        return;
    }
    // 4. Statistics.
    if (kind == u"2") {
        openStatistics(CurAppTitle, *app);
        return;
    }
    // 5. Code tables and value lists open nowhere from here.
    if (kind == u"3" || kind == u"4") {
        const QString suffix = kind == u"3" ? QStringLiteral("代码表") : QStringLiteral("列表");
        if (CurAppTitle.contains(suffix))
            CurAppTitle = CutTrailingBytes(CurAppTitle, kind == u"3" ? 6 : 4);
        if (!SharedAppList.contains(title))
            error(NoRight);
        return;
    }
    // 6.
    if (!SharedAppList.contains(title)) {
        error(NoRight);
        return;
    }
    // 7. A module with a table: the kind asked for first, then a table window, then a data
    // window.
    const QString preferred = kind == u"1" || kind == u"6" ? QStringLiteral("1")
                                                           : QStringLiteral("0");
    app = FindAppRecord(title, preferred, true);
    if (!app)
        app = FindAppRecord(title, QStringLiteral("1"), true);
    if (!app)
        app = FindAppRecord(title, QStringLiteral("0"), true);
    if (!app) {
        notFound();
        return;
    }
    CurModule = *app;
    const QString flag = app->flag;
    // 8.
    SetCurrentApp(*app, AppPart::Filter);
    ClassFieldName.clear();
    ApplyGroupFields();
    // 9.
    showOpeningWait(OpeningWaitText(title, flag, false));
    // 10.
    SetCurrentApp(*app, AppPart::FieldList | AppPart::Pages);
    // 11. Grid path.
    if (kind != u"5" && (flag == u"1" || (flag == u"0" && OpenAsGrid))) {
        // The query kind opens the module's grid read-only.
        if (kind == u"6")
            app->queryMode = true;
        SetCurrentApp(*app, GridParts);
        ApplyGroupFields();
        CanEditCurrentApp = CanUpdateCurrentApp();
        openGridWindow(*app);
        return;
    }
    // 12. Data-window path: a window of the title already open comes to the front.
    for (QMdiSubWindow *sub : MdiClient->subWindowList()) {
        if (sub->windowTitle() == title) {
            sub->showNormal();
            MdiClient->setActiveSubWindow(sub);
            hideWaitPanel();
            return;
        }
    }
    enterDataWindow();
}

void TfrmMain::enterDataWindow()
{
    {
        WaitCursor wait;
        QCoreApplication::processEvents();
        CreateDataWindow();
        action(QStringLiteral("WindowDesign"))
            ->setEnabled(CurUserLevel == 0 || AppTitleExists(CurUserName));
    }
    hideWaitPanel();
}

void TfrmMain::openStatistics(const QString &title, const AppRecord &app)
{
    SetCurrentApp(app, AppPart::Filter);
    QString condition;
    if (CurUserLevel != 0 && !CurAppDeptField.isEmpty()) {
        try {
            if (TableHasField(app.table.trimmed(), CurAppDeptField))
                condition = DeptCondition(CurAppDeptField);
        } catch (...) {
            // A table that cannot be read has no department column to limit.
        }
    }
    CurFilterSQL = StatisticsFilter(CurAppFilter, condition);
    if (!SharedAppList.contains(title)) {
        error(NoRight);
        return;
    }
    ShowStatWizard(title);
}

bool TfrmMain::openGridWindow(const AppRecord &app)
{
    WaitCursor wait;
    try {
        QString table = app.table.trimmed();
        // The query module shows its base table.
        if (table == u"求职信息查询")
            table = QStringLiteral("求职信息");
        OpenTableWindow(table, CurAppTitle, CurAppFilter, app);
        // An open window was shown again (or refused the new one); without the grid subsystem
        // nothing opened.
        if (GridOpened || !frmDBGrid) {
            hideWaitPanel();
            return false;
        }
        setUpGridWindow();
        hideWaitPanel();
        return true;
    } catch (...) {
        hideWaitPanel();
        throw;
    }
}

void TfrmMain::setUpGridWindow()
{
    frmDBGrid->LoadGridFonts();
    frmDBGrid->BuildGridColumns(frmDBGrid->moduleTitle());
    frmDBGrid->ShowClassTree();
    WorkspaceOpen = true;
    UpdateRecordActions();
    action(QStringLiteral("EditMode"))->setEnabled(CurUserLevel == 0 || CanEditCurrentApp);
    // The grid commands (records, 主子表, grid lines) come with the window, as they do
    // for a table of the data-table list.
    showGridToolBar();
}

void TfrmMain::showGridToolBar()
{
    ActionToolBar2->setVisible(true);
    QWidget *grid = frmDBGrid ? frmDBGrid->window() : nullptr;
    keepGridBelowBars(grid);
    if (!grid || grid == m_watchedGrid)
        return;
    disconnect(m_gridWatch);
    m_watchedGrid = grid;
    m_gridWatch = connect(grid, &QObject::destroyed, this, [this] {
        // Another window may have taken its place before this one was deleted.
        if (!frmDBGrid)
            gridWindowClosed();
    });
}

void TfrmMain::keepGridBelowBars(QWidget *grid)
{
    // The window was placed under the bars as they stood when it opened; the grid bar that
    // comes with it can add a row, and the bar's commands must stay in reach.
    if (!grid || grid->parentWidget() || !grid->isVisible() || grid->isMaximized()
        || !isVisible() || !centralWidget())
        return;
    if (QLayout *bars = layout())
        bars->activate();
    const int areaTop = centralWidget()->mapToGlobal(QPoint(0, 0)).y();
    // Before the window manager has framed it, its title bar is taken as high as ours.
    const int ownTitle = grid->geometry().top() - grid->frameGeometry().top();
    const int title = std::max(ownTitle, geometry().top() - frameGeometry().top());
    const QRect inner = grid->geometry();
    const int shift = areaTop + title - inner.top();
    if (shift <= 0 || inner.height() - shift < 150)
        return;
    grid->setGeometry(inner.adjusted(0, shift, 0, 0));
}

void TfrmMain::gridWindowClosed()
{
    ActionToolBar2->setVisible(false);
    if (HomeTag == 1) {
        HomeTag = 0;
        WebPanel->show();
        WebPanel->lower();
    }
}

// ---- entering a data window -------------------------------------------------------------------

bool TfrmMain::CreateDataWindow()
{
    // Only the new-window commands create one: a new window not renamed yet keeps the title
    // "创建数据窗口", and opening it must enter it, not make another.
    if (CreatingDataWindow)
        return createNewDataWindow();
    // A data form has at least one page.
    AppRecord app = CurModule;
    if (app.pageCount == 0)
        app.pageCount = 1;
    // 1.
    WriteLog(QStringLiteral("进入"), CurAppTitle);
    // 2.
    SetCurrentApp(app, AppPart::Identity | AppPart::Table | AppPart::FieldList | AppPart::Query
                           | AppPart::Pages | AppPart::FormStyle | AppPart::DataWindow);
    CurLayoutFileName = DesignStore::layoutFileName(app.id);
    // 3.
    if (!IsSQLServer) {
        DBInfo.UserName = app.userName;
        DBInfo.Password = DecodePassword(app.password);
        DBInfo.Alias = app.extTable ? app.databaseAlias : QString();
    }
    // 4.
    SetCurrentApp(app, AppPart::Filter);
    ClassFieldName.clear();
    ApplyGroupFields();
    // 5.
    if (CurAppFirstTable.isEmpty())
        notFound();
    return true;
}

void TfrmMain::ApplyGroupFields()
{
    try {
        const QString groups = CurModule.groupField.trimmed();
        if (groups.isEmpty())
            return;
        const QStringList lines = QString(groups).remove(u'\r').split(u'\n');
        const char *keys[] = {"ClassField", "ClassField1", "ClassField2"};
        for (int i = 0; i < 3 && i < lines.size(); ++i)
            TiqIni->writeString(CurAppTitle, QString::fromLatin1(keys[i]), lines.at(i));
    } catch (...) {
    }
}

bool TfrmMain::CanUpdateCurrentApp()
{
    bool owner = false;
    bool may = false;
    try {
        may = GetUpdateRight(owner);
    } catch (...) {
        may = false;
        owner = false;
    }
    IsCurrentAppOwner = owner;
    return may;
}

// ---- the resource tree's opener ---------------------------------------------------------------

void TfrmMain::TreeView1DblClick()
{
    OpenModule();
}

void TfrmMain::OpenModule()
{
    // 1.
    clearOpeningState();
    QTreeWidgetItem *node = TreeView1->currentItem();
    CurAppTitle = node ? node->text(0) : QString();
    TreeOpenSuppressed = false;
    // 2. Directories open nothing.
    if (!node || NodeImage(node) == 0 || TreeView1->topLevelItemCount() == 0)
        return;
    // 3.
    if (frmDBGrid && frmDBGrid->moduleTitle() == CurAppTitle) {
        TreeOpenSuppressed = true;
        return;
    }
    // 5.
    CanEditCurrentApp = CanUpdateCurrentApp();
    // 6.
    const int image = NodeImage(node);
    const std::optional<AppRecord> app
        = FindAppRecord(CurAppTitle, image == 3 ? QStringLiteral("1") : QStringLiteral("0"));
    if (!app) {
        notFound();
        return;
    }
    CurModule = *app;
    const QString flag = app->flag;
    SetCurrentApp(*app, AppPart::Identity | AppPart::Hints);
    ApplyGroupFields();
    // A data form opens as its navigator button opens it: in its grid window, whose 窗体
    // shows the form.
    if (flag == u"0" && image != 3) {
        OpenAsGrid = true;
        openApplication(CurAppTitle, flag);
        return;
    }
    // 7.
    showOpeningWait(OpeningWaitText(CurAppTitle, flag, true));
    // 8. Grid path.
    if (flag == u"1" || image == 3) {
        // The department field too: a restricted user must not see the rows of every
        // department, nor be limited by the column of the module opened before.
        SetCurrentApp(*app, AppPart::Title | GridParts);
        ApplyGroupFields();
        WorkspaceOpen = true;
        UpdateRecordActions();
        const bool alternate = ProgramIni2->readBool(CurAppTitle, QStringLiteral("GridColor"),
                                                     false);
        // A window already open was only shown again, or refused this module.
        if (!openGridWindow(*app))
            return;
        frmDBGrid->setAlternateRows(alternate);
        frmDBGrid->OpenDetailTabs();
        statusPanel(1)->clear();
        action(QStringLiteral("EditMode"))->setEnabled(CurUserLevel == 0 || CanEditCurrentApp);
        hideWaitPanel();
        return;
    }
    // 9. Data-window path.
    enterDataWindow();
}

void TfrmMain::reopenTable1()
{
    try {
        Table1->close();
        Table1->setDatabase(Db::shared());
        Table1->setTableName(QStringLiteral("usys_system"));
        Table1->open();
    } catch (...) {
        // Table1 only mirrors the catalogue; the look-ups read it directly.
    }
}
