/*
 * Builds a data form's Word and Excel template menus and runs the chosen template over the form's
 * query. fill() stores a template id in each menu action's data and a hint in its tool tip; the
 * Word handler reads both back, the Excel handler only the id. Each handler first asks the form's
 * output gate for a permit, then collects the settings of the run and passes them with the permit
 * to TemplateOutput. The menus are chosen by CurAppTitle at the moment they are built, so it must
 * already name the form's application then.
 */
#include "apps/FormTemplates.h"

#include "apps/CreateFormNew.h"
#include "apps/DataFormHooks.h"
#include "apps/FormDetails.h"
#include "core/Globals.h"
#include "core/GridState.h"
#include "grid/PrintRangeSet.h"
#include "grid/TemplateOutput.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Msg.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QToolBar>
#include <QPointer>

namespace {

// The print button's drop-down with its two template sub-menus, made when the form has none.
QMenu *subMenu(TfrmMdiChildNew &form, const QString &name, const QString &caption)
{
    // The lookup by object name lets a second build reuse the sub-menu of the first; fill() then
    // replaces its entries in place.
    if (QMenu *m = form.findChild<QMenu *>(name))
        return m;
    QMenu *print = form.findChild<QMenu *>(QStringLiteral("PopupMenuPrint"));
    if (!print) {
        QAction *button = form.findChild<QAction *>(QStringLiteral("btnPrint"));
        // With no print button there is nowhere to hang the menu. The null result goes on to
        // fill(), which accepts it and does nothing.
        if (!button)
            return nullptr;
        print = new QMenu(&form);
        print->setObjectName(QStringLiteral("PopupMenuPrint"));
        button->setMenu(print);
    }
    QMenu *m = print->addMenu(caption);
    m->setObjectName(name);
    // Menu and action share one name; findChild tells them apart by type, so either can be looked
    // up with it.
    m->menuAction()->setObjectName(name);
    return m;
}

void fill(TfrmMdiChildNew &form, QMenu *m, const TemplateOutput::Menu &menu,
          void (*output)(TfrmMdiChildNew &, const QAction &))
{
    if (!m)
        return;
    // clear() deletes the actions the menu owns together with their connections, so a rebuilt menu
    // does not run an output twice per click.
    m->clear();
    m->menuAction()->setVisible(menu.visible);
    // The connection lives as long as the menu, which is its context object. The guarded pointer
    // covers the form: a trigger that comes after the form is gone does nothing.
    QPointer<TfrmMdiChildNew> guard(&form);
    for (const TemplateOutput::MenuEntry &e : menu.entries) {
        QAction *a = m->addAction(e.caption);
        a->setData(e.tag);
        a->setToolTip(e.hint);
        a->setStatusTip(e.hint);
        QObject::connect(a, &QAction::triggered, m, [guard, a, output] {
            if (guard)
                output(*guard, *a);
        });
    }
}

// "@GRID<n>": the on-form grid n when it is shown, else the grid of detail page n, as the
// template sees it: the field-bound columns' titles and each row's texts of them.
std::optional<TemplateOutput::DetailTable> detailGrid(TfrmMdiChildNew &form, int n)
{
    FormDetails *details = FormDetails::of(form);
    DataGrid *grid = details ? details->templateGrid(n) : nullptr;
    DataSet *ds = grid ? grid->dataSet() : nullptr;
    // No value means that number n has no grid or no data set; a grid whose set is closed still
    // gives a table, with titles and no rows.
    if (!ds)
        return std::nullopt;
    TemplateOutput::DetailTable table;
    // The column numbers kept here drive both titles and rows, so text i of a row always belongs
    // to title i. With columns 0, 1 and 2 and column 1 hidden, the list is 0 and 2, and there are
    // two titles and two texts per row.
    QList<int> columns;
    for (int c = 0; c < grid->columnCount(); ++c) {
        Field *f = grid->columnField(c);
        if (!f || !grid->column(c).visible || f->isBlob())
            continue;
        columns << c;
        table.titles << (grid->column(c).title.isEmpty() ? f->fieldName()
                                                         : grid->column(c).title);
    }
    const int rows = ds->active() ? ds->recordCount() : 0;
    for (int r = 0; r < rows; ++r) {
        QStringList texts;
        for (int c : std::as_const(columns))
            texts << grid->cellText(r, c);
        table.rows << texts;
    }
    return table;
}

} // namespace

void BuildWordTemplateMenu(TfrmMdiChildNew &form)
{
    // When the lookup fails this stays an empty menu, and fill() still runs with it, so entries
    // from an earlier build are removed.
    TemplateOutput::Menu menu;
    try {
        menu = TemplateOutput::wordMenu(CurAppTitle);
    } catch (const DbError &) {
        // A library without the template table offers no templates.
    }
    fill(form, subMenu(form, QStringLiteral("mnuDataToDoc"), QStringLiteral("文件套打")), menu,
         WordTemplateItemClick);
}

void BuildExcelTemplateMenu(TfrmMdiChildNew &form)
{
    fill(form, subMenu(form, QStringLiteral("mnuDataToxls"), QStringLiteral("Excel模板")),
         TemplateOutput::excelMenu(CurAppTitle), ExcelTemplateItemClick);
}

void WordTemplateItemClick(TfrmMdiChildNew &form, const QAction &entry)
{
    const auto permits = form.outputGate().printToFiles();
    if (!permits)
        return;
    const int tag = entry.data().toInt();
    // Tag 0 marks an entry with no template behind it; toInt() also gives 0 for data that is not a
    // number.
    if (tag == 0) {
        Msg::warning(QStringLiteral("Word模板没定义，无法调用。定义方法：\n"
                                    "选择菜单：系统->模板定义:Word模板"));
        return;
    }
    // The tool tip is the entry's hint as fill() stored it, so changing the tip of an entry
    // changes the file looked for. Testing the file here keeps the range dialog from opening for a
    // template that is not there.
    const QString path = TemplateOutput::locateTemplate(entry.toolTip());
    if (!QFileInfo(path).isFile()) {
        Msg::warning(QStringLiteral("模板文件\"") + QDir::toNativeSeparators(path)
                         + QStringLiteral("\"没有发现！"),
                     QStringLiteral("错误提示"));
        return;
    }
    DataSet *ds = form.query();
    if (!ds || !ds->active())
        return;
    const int range = ShowPrintRangeDialog(&form);
    if (range < 0)
        return;
    // The print settings are read after the range dialog has returned. Direct output is the
    // reverse of PrintPreview: with the preview on, direct is false.
    TemplateOutput::WordRun run;
    run.data = ds;
    run.templateId = tag;
    run.templateFile = path;
    run.range = range;
    run.count = PrintCopies;
    run.direct = !PrintPreview;
    run.formFields = PrintWithTemplate;
    run.exactGridMarkers = true;
    // The callback borrows the form by reference, so the run must not be kept beyond this call.
    run.details = [&form](int n) { return detailGrid(form, n); };
    try {
        TemplateOutput::writeWord(run, permits->first, permits->second);
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
}

void ExcelTemplateItemClick(TfrmMdiChildNew &form, const QAction &entry)
{
    const std::optional<ExportPermit> permit = form.outputGate().exportRows();
    if (!permit)
        return;
    DataSet *ds = form.query();
    if (!ds || !ds->active())
        return;
    TemplateOutput::ExcelRun run;
    run.data = ds;
    run.templateId = entry.data().toInt();
    run.plainMemo = true;
    // Qt stacks override cursors: each call with true needs one with false, or the wait cursor
    // stays.
    run.waiting = [](bool on) {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    try {
        TemplateOutput::writeExcel(run, *permit);
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
}

void AddTemplateButtons(TfrmMdiChildNew &form)
{
    // The button's name marks a tool bar that is already extended. A second call stops here, so
    // this button's menu keeps its first entries, while the sub-menus under the print button are
    // refilled.
    auto *bar = form.findChild<QToolBar *>(QStringLiteral("ToolBar1"));
    if (!bar || form.findChild<QAction *>(QStringLiteral("btnExcelOut")))
        return;
    // The button offers the application's Excel templates, as 打印 → Excel模板 does; only
    // an application without one is told where templates are defined.
    QAction *excel = bar->addAction(QStringLiteral("Excel"));
    excel->setObjectName(QStringLiteral("btnExcelOut"));
    excel->setToolTip(QStringLiteral("输出数据到Excel模板"));
    auto *own = new QMenu(&form);
    own->setObjectName(QStringLiteral("PopupMenuExcel"));
    fill(form, own, TemplateOutput::excelMenu(CurAppTitle), ExcelTemplateItemClick);
    // The menu is opened by hand instead of being attached to the action, so the click can choose
    // between menu and message. It opens at the button's lower left corner: for a button 24 pixels
    // high, at (0, 24) within it.
    QObject::connect(excel, &QAction::triggered, &form, [own, bar, excel] {
        if (!own->isEmpty()) {
            if (QWidget *b = bar->widgetForAction(excel))
                own->popup(b->mapToGlobal(QPoint(0, b->height())));
            return;
        }
        Msg::warning(QStringLiteral("Excel模板没定义。定义方法：\n"
                                    "选择菜单：系统->模板定义:Excel模板"));
    });
    QAction *word = bar->addAction(QStringLiteral("Word"));
    word->setObjectName(QStringLiteral("btnWordExchange"));
    word->setToolTip(QStringLiteral("Word模板交换数据"));
}

void InstallFormTemplates()
{
    // Only stores the builder; nothing is made until the hook is called with a form.
    DataFormHooks::templateMenus() = [](TfrmMdiChildNew &form) {
        BuildWordTemplateMenu(form);
        BuildExcelTemplateMenu(form);
        AddTemplateButtons(form);
    };
}
