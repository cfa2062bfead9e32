// The record and table commands of the main window that act on the open grid window, the
// grid-line and list pop-up menus, the text-insertion commands, the settings dialog's step S
// and the navigation bar's colours.
#include "mainwin/main.h"

#include "core/AppServices.h"
#include "core/DictRules.h"
#include "core/Globals.h"
#include "core/GridWindowApi.h"
#include "core/PlainDatabases.h"
#include "core/ProgramSettings.h"
#include "core/CoreSql.h"
#include "core/DataModule.h"
#include "mainwin/WebBrowser.h"
#include "mainwin/AdminDialogs.h"
#include "mainwin/SysSet.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Launcher.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Msg.h"
#include "platform/ui/OutlookBar.h"
#include "platform/ui/TiqApplication.h"
#include "platform/ui/TypeText.h"
#include "platform/ui/VclColor.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>
#include <QStandardPaths>
#include <QToolBar>

#include <exception>
#include <functional>

namespace {

// The grid window's data set, or nullptr without a grid window or before it opened.
DataSet *gridDataSet() { return frmDBGrid ? frmDBGrid->currentDataSet() : nullptr; }

// Runs the command; a failure goes to the application's error handler.
void reporting(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &e) {
        TiqApplication::reportError(Db::ErrorText(e));
    }
}

void onDataSet(const std::function<void(DataSet &)> &work)
{
    if (DataSet *ds = gridDataSet())
        reporting([&] { work(*ds); });
}

void clickGridItem(const char *name, bool swallowErrors = false)
{
    if (!frmDBGrid)
        return;
    QAction *a = frmDBGrid->item(QString::fromLatin1(name));
    if (!a)
        return;
    try {
        a->trigger();
    } catch (const std::exception &e) {
        if (!swallowErrors)
            TiqApplication::reportError(Db::ErrorText(e));
    }
}

// The grid window in front again after one of its commands ran from here: the click on the
// main window's tool bar or menu brought the main window forward, hiding what the command did.
void keepGridInFront()
{
    if (!frmDBGrid)
        return;
    QWidget *w = frmDBGrid->window();
    if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget() ? w->parentWidget() : w)) {
        if (QMdiArea *area = sub->mdiArea())
            area->setActiveSubWindow(sub);
        return;
    }
    w->raise();
    w->activateWindow();
}

// A click sets the first text unless the hint holds it already, then the second.
void alternateHint(QAction *a, const QString &first, const QString &second)
{
    const QString next = a->toolTip() == first ? second : first;
    a->setToolTip(next);
    a->setStatusTip(next);
}

const QColor BarGradientStart = VclColor(0x9F4406);
const QColor BarGradientEnd = VclColor(0xCC5E2E);
const QColor OutlookStartColor = VclColor(0xCC5E2E);   // the colour dialog's first colour

} // namespace

void TfrmMain::createGridCommands()
{
    // The actions the window's menus do not hold yet.
    makeAction(QStringLiteral("printset"), QStringLiteral("打印设置(&S)..."));
    makeAction(QStringLiteral("Print"), QStringLiteral("打印(&P)..."));
    makeAction(QStringLiteral("DataSetRefresh1"), QStringLiteral("刷新"));
    makeAction(QStringLiteral("SetGrid"), QStringLiteral("表格设置"))->setToolTip(
        QStringLiteral("表格设置"));
    makeAction(QStringLiteral("Action96"), QStringLiteral("匹配输入"))->setToolTip(
        QStringLiteral("匹配输入"));
    makeAction(QStringLiteral("Action97"), QStringLiteral("回车方式"))->setToolTip(
        QStringLiteral("回车向右"));
    makeAction(QStringLiteral("CrossTab"), QStringLiteral("统计"));
    makeAction(QStringLiteral("Action110"), QStringLiteral("另存为"));
    makeAction(QStringLiteral("Support"), QStringLiteral("技术支持(&T)"));
    makeAction(QStringLiteral("Daily"), QStringLiteral("每日一帖(&E)"));
    makeAction(QStringLiteral("Action3"), QStringLiteral("建立Web模式访问"));
    makeAction(QStringLiteral("About"), QStringLiteral("关于(&A)"));
    action(QStringLiteral("CarryOn"))->setCheckable(true);
    action(QStringLiteral("StatList"))->setToolTip(QStringLiteral("统计"));
    action(QStringLiteral("Relation"))->setToolTip(QStringLiteral("主子表设置"));
    action(QStringLiteral("EditMode"))->setToolTip(QStringLiteral("编辑模式"));
    action(QStringLiteral("EmptyRecord"))->setToolTip(QStringLiteral("清空当前集合"));

    // Pop-up menus of the grid tool bar.
    PopupMenuGrid = new QMenu(this);
    PopupMenuGrid->setObjectName(QStringLiteral("PopupMenuGrid"));
    const char16_t *lineCaptions[] = {u"水平/垂直网格线", u"水平网格线", u"垂直网格线", u"空网格线"};
    for (int i = 0; i < 4; ++i) {
        QAction *a = PopupMenuGrid->addAction(QString::fromUtf16(lineCaptions[i]));
        a->setObjectName(QStringLiteral("SetGrid%1").arg(i + 1));
        connect(a, &QAction::triggered, this, [this, i] { SetGridLinesClick(i + 1); });
    }
    PopupMenuGrid->addSeparator();
    SetGrid5 = PopupMenuGrid->addAction(QStringLiteral("间隔行背景颜色"));
    SetGrid5->setObjectName(QStringLiteral("SetGrid5"));
    SetGrid5->setCheckable(true);
    connect(SetGrid5, &QAction::triggered, this, &TfrmMain::SetGrid5Click);
    PopupMenuCode = new QMenu(this);
    PopupMenuCode->setObjectName(QStringLiteral("PopupMenuCode"));
    QAction *n37 = PopupMenuCode->addAction(QStringLiteral("列表维护"));
    n37->setObjectName(QStringLiteral("N37"));
    connect(n37, &QAction::triggered, this, &TfrmMain::N37Click);
    PopupMenuCode->addAction(QStringLiteral("代码维护"))->setObjectName(QStringLiteral("MenuItem1"));

    // Where the new actions sit: print entries in the file menu, the grid-line menu and the
    // Enter mode on the grid tool bar, the tip and the about box in the help menus.
    for (QMenu *m : ActionMainMenuBar1->findChildren<QMenu *>()) {
        if (m->title() == u"文件(&F)") {
            QAction *preview = action(QStringLiteral("preview"));
            m->insertAction(preview, action(QStringLiteral("printset")));
            const QList<QAction *> items = m->actions();
            m->insertAction(items.value(items.indexOf(preview) + 1),
                            action(QStringLiteral("Print")));
        }
        if (m->title() == u"帮助(&H)") {
            m->addAction(action(QStringLiteral("Daily")));
            m->addAction(action(QStringLiteral("About")));
        }
    }
    if (QMenu *help = findChild<QMenu *>(QStringLiteral("Help")))
        help->addAction(action(QStringLiteral("About")));
    ActionToolBar2->addAction(action(QStringLiteral("SetGrid")));
    ActionToolBar2->addAction(action(QStringLiteral("Action97")));
    // The grid's master/detail definition sits with the grid commands; visible to the
    // administrator only (UpdateAdminActions).
    ActionToolBar2->addAction(action(QStringLiteral("Relation")));
    connect(ActionToolBar2, &QToolBar::actionTriggered, this, [] { keepGridInFront(); });
    connect(PopupMenuGrid, &QMenu::triggered, this, [] { keepGridInFront(); });

    const auto on = [this](const char *name, auto handler) {
        connect(action(QString::fromLatin1(name)), &QAction::triggered, this, handler);
    };
    on("DataSetFirst1", [] { onDataSet([](DataSet &ds) { ds.first(); }); });
    on("DataSetPrior1", [] { onDataSet([](DataSet &ds) { ds.prior(); }); });
    on("DataSetNext1", [] { onDataSet([](DataSet &ds) { ds.next(); }); });
    on("DataSetLast1", [] { onDataSet([](DataSet &ds) { ds.last(); }); });
    on("AddRecord", [] { onDataSet([](DataSet &ds) { ds.append(); }); });
    on("InsertRecord", [] { onDataSet([](DataSet &ds) { ds.insert(); }); });
    // The grid window's own before-delete question applies: the data set asks it.
    on("DelRecord", [] {
        onDataSet([](DataSet &ds) { ds.deleteRecord(); });
        // The question's close gives the focus back to the main window it was asked over.
        keepGridInFront();
    });
    on("Cancel", [] { onDataSet([](DataSet &ds) { ds.cancel(); }); });
    on("DatasetRefresh", [] { onDataSet([](DataSet &ds) { ds.requery(); }); });
    on("DataSetRefresh1", [] {
        if (DataSet *ds = gridDataSet()) {
            try {
                ds->requery();
            } catch (const std::exception &) {
            }
        }
    });
    on("EmptyRecord", [] { clickGridItem("DeleteAll", true); });
    on("AppendCopy", [] { clickGridItem("mnuAddCopy"); });
    on("mnuMutlRecordAppend", [] { clickGridItem("mnuMultAddCopy"); });
    on("DeleteLine", [] { clickGridItem("mnuMutlDelete"); });
    on("InsertCopy", [] { clickGridItem("mnuInsertCopy"); });
    on("printset", &TfrmMain::printsetExecute);
    on("preview", [] {
        if (frmDBGrid)
            reporting([] { frmDBGrid->previewGrid(); });
    });
    on("Print", [] {
        if (frmDBGrid)
            reporting([] { frmDBGrid->printGrid(); });
    });
    on("FilterandFind", [] {
        if (QWidget *panel = frmDBGrid ? frmDBGrid->panel(QStringLiteral("FindPanel")) : nullptr)
            panel->setVisible(panel->isHidden());
    });
    on("Group", [] {
        if (frmDBGrid)
            reporting([] { frmDBGrid->ShowGroupPanel(frmDBGrid->window()->windowTitle()); });
    });
    on("TJ", &TfrmMain::TJExecute);
    on("StatList", &TfrmMain::StatListExecute);
    on("Relation", [] {
        if (frmDBGrid)
            reporting([] { frmDBGrid->OpenRelation(); });
    });
    on("EditMode", &TfrmMain::EditModeExecute);
    on("AppendData", [this] { ImportDataExecute(1); });
    on("InsertData", [this] { ImportDataExecute(0); });
    on("SetGrid", &TfrmMain::SetGridExecute);
    on("SelectItem", &TfrmMain::SelectItemExecute);
    on("Action96", [this] {
        alternateHint(action(QStringLiteral("Action96")), QStringLiteral("拼音字头输入"),
                      QStringLiteral("匹配输入"));
    });
    on("Action97", [this] {
        alternateHint(action(QStringLiteral("Action97")), QStringLiteral("回车向下"),
                      QStringLiteral("回车向右"));
    });
    on("InsertDate", &TfrmMain::InsertDateExecute);
    on("InsertTime", &TfrmMain::InsertTimeExecute);
    on("InsertFile", &TfrmMain::InsertFileExecute);
    on("InsertSymbol", &TfrmMain::InsertSymbolExecute);
    on("OpenLnk", &TfrmMain::OpenLnkExecute);
    on("SystemSet", &TfrmMain::SystemSetExecute);
    on("About", [] { ShowAboutDialog(); });
    // Bound to a handler that does nothing (the command is offered but has no effect).
    for (const char *name : {"GridView", "Query", "Check", "Find", "replace", "CrossTab",
                             "WindowDesign", "Action110", "Support", "Daily", "Action3",
                             "DBImport"}) {
        if (QAction *a = action(QString::fromLatin1(name)))
            connect(a, &QAction::triggered, this, [] {});
    }
}

void TfrmMain::printsetExecute()
{
    // The page prints itself while the panel is in front; a grid window previews its rows.
    if (webPageShown()) {
        QPrinter printer;
        QPrintDialog dialog(&printer, this);
        if (Modal::exec(dialog) == QDialog::Accepted)
            WebBrowser1->document()->print(&printer);
        return;
    }
    if (frmDBGrid)
        reporting([] { frmDBGrid->previewGrid(); });
}

void TfrmMain::TJExecute()
{
    if (!frmDBGrid)
        return;
    ShowStatWizard(NoSystemTables || StatWizardMode ? frmDBGrid->tableName()
                                                    : frmDBGrid->window()->windowTitle());
}

void TfrmMain::StatListExecute()
{
    if (!frmDBGrid)
        return;
    if (NoSystemTables || StatWizardMode) {
        ShowStatWizard(frmDBGrid->tableName());
        return;
    }
    reporting([] {
        ShowStatistics(frmDBGrid->window()->windowTitle(), frmDBGrid->tableName(), true);
    });
}

void TfrmMain::N37Click()
{
    if (!frmDBGrid)
        return;
    reporting([] {
        const QString table = frmDBGrid->tableName();
        const int count = Db::scalar(Db::shared(),
                                     QStringLiteral("select count(*) from usys_dict where "
                                                    "TableName=:TableName"),
                                     {{QStringLiteral(":TableName"), table}})
                              .toInt();
        if (count == 0 && Msg::confirm(QStringLiteral("子表没有可维护的下拉列表，需要定义吗?")))
            ImportDictFields(QString(), table);
    });
}

void TfrmMain::SetGridLinesClick(int item)
{
    DataGrid *grid = frmDBGrid ? frmDBGrid->grid() : nullptr;
    if (!grid)
        return;
    static const DataGrid::GridLines lines[] = {DataGrid::GridLines::Both,
                                                DataGrid::GridLines::Rows,
                                                DataGrid::GridLines::Columns,
                                                DataGrid::GridLines::None};
    if (item >= 1 && item <= 4)
        grid->setGridLines(lines[item - 1]);
}

void TfrmMain::SetGrid5Click()
{
    // The menu item toggled its own check; the grid window colours its rows by it.
    if (frmDBGrid)
        frmDBGrid->setAlternateRows(SetGrid5->isChecked());
}

void TfrmMain::EditModeExecute()
{
    QAction *mode = action(QStringLiteral("EditMode"));
    DataGrid *grid = frmDBGrid ? frmDBGrid->grid() : nullptr;
    if (!grid) {
        // Nothing to edit: the check stays as it was.
        mode->setChecked(!mode->isChecked());
        return;
    }
    if (mode->isChecked() && PlainDatabaseReadOnly()) {
        mode->setChecked(false);
        Msg::show(QStringLiteral("数据是只读的，不能修改"), Msg::DefaultCaption,
                  Msg::Icon::Error, Msg::Ok);
        grid->setReadOnly(true);
        return;
    }
    grid->setReadOnly(!mode->isChecked());
    UpdateEditActions();
}

void TfrmMain::ImportDataExecute(int mode)
{
    if (!frmDBGrid || !action(QStringLiteral("EditMode"))->isChecked())
        return;
    reporting([mode] { frmDBGrid->ImportData(mode); });
}

void TfrmMain::SetGridExecute() { PopupMenuGrid->popup(QCursor::pos()); }

void TfrmMain::SelectItemExecute() { PopupMenuCode->popup(QCursor::pos()); }

void TfrmMain::InsertDateExecute()
{
    TypeIntoFocus(Clock::today().toString(QStringLiteral("yyyy-MM-dd")));
}

void TfrmMain::InsertTimeExecute()
{
    TypeIntoFocus(Clock::now().time().toString(QStringLiteral("HH:mm:ss")));
}

void TfrmMain::InsertFileExecute()
{
    if (!MdiClient->activeSubWindow())
        return;
    QWidget *focus = QApplication::focusWidget();
    QString chosen;
    if (InsertFileDialog) {
        chosen = InsertFileDialog();
    } else {
        QFileDialog dialog(this, QStringLiteral("插入文件"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (Modal::exec(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().constFirst();
    }
    if (chosen.isEmpty())
        return;
    if (focus)
        focus->setFocus();
    TypeIntoFocus(chosen);
}

void TfrmMain::InsertSymbolExecute()
{
    if (!MdiClient->activeSubWindow())
        return;
    // A character map where the desktop has one; nothing happens without.
    for (const char *program : {"gucharmap", "kcharselect"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
        if (!path.isEmpty()) {
            Launcher::startProgram(QStringLiteral("charmap"), path, QString());
            return;
        }
    }
}

void TfrmMain::OpenLnkExecute()
{
    if (MdiClient->activeSubWindow())
        DoubleClickFocus();
}

// ---- settings and the navigation bar's colours ----------------------------------------------------

void TfrmMain::SystemSetExecute()
{
    if (!ShowSystemSettings(0))
        return;
    // Only the main window carries the shop's title: Qt would append a display name to the
    // title of every dialog ("系统提示 — <shop>").
    setWindowTitle(AppInfo.Title);
    applyBackground();
    update();
}

void TfrmMain::Panel9Click()
{
    // The colour is taken whether or not the dialog was confirmed.
    Modal::exec(colorDialog());
    ApplyOutlookColors();
}

// Built when first asked for: building it was the largest part of the window's start.
QColorDialog &TfrmMain::colorDialog()
{
    if (!ColorDialog1) {
        ColorDialog1 = new QColorDialog(this);
        ColorDialog1->setCurrentColor(OutlookStartColor);
    }
    return *ColorDialog1;
}

void TfrmMain::ApplyOutlookColors()
{
    const QColor c = outlookColor();
    mxOutlookBarPro->setButtonUpGradient(BarGradientStart, c);
    mxOutlookBarPro->setButtonFocusedGradient(c, BarGradientEnd);
    for (OutlookHeader *h : mxOutlookBarPro->headers()) {
        h->drawFocusedButton = true;
        h->refreshLook();
    }
    mxOutlookBarPro->captionCustomDraw = true;
    mxOutlookBarPro->refreshLook();
}

QColor TfrmMain::outlookColor() const
{
    return ColorDialog1 ? ColorDialog1->currentColor() : OutlookStartColor;
}

void TfrmMain::DefaultOutlookColors()
{
    mxOutlookBarPro->setButtonUpGradient(BarGradientStart, BarGradientEnd);
    mxOutlookBarPro->setButtonFocusedGradient(BarGradientStart, BarGradientEnd);
    mxOutlookBarPro->refreshLook();
}

void TfrmMain::ApplyMenuChoice(bool applicationMenu)
{
    if (applicationMenu) {
        if (MainMenu1->actions().size() < 3) {
            RefreshMenuStyle();
            return;
        }
        ActionMainMenuBarHost->setVisible(false);
        showWindowMenu(true);
        return;
    }
    showWindowMenu(false);
    ActionMainMenuBarHost->setVisible(true);
}

void TfrmMain::ShowAddressBar(bool on)
{
    ToolBar2->setVisible(on);
}
