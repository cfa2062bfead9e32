/*
 * Fills a grid window's two template menus and runs the output behind their entries. The builders
 * ask TemplateOutput for a menu description and turn it into actions; an action carries the
 * template's id as its data and the hint as its tool tip, and the handlers read both back from
 * there. A handler first takes its permit from the window's output gate, then checks the data set,
 * and then hands a filled run structure to TemplateOutput. The template id and, for Word, the file
 * name thus travel through the QAction alone.
 */
#include "grid/TemplateMenus.h"

#include "core/Download.h"
#include "core/Globals.h"
#include "core/GridExtension.h"
#include "core/GridState.h"
#include "core/GridWindowApi.h"
#include "core/MainStatus.h"
#include "core/OutputGate.h"
#include "grid/PrintRangeSet.h"
#include "grid/TemplateOutput.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/net/Net.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Msg.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace {

QMenu *subMenu(GridWindowApi &w, const char *name)
{
    QAction *a = w.item(QLatin1String(name));
    return a ? a->menu() : nullptr;
}

// Can be called again for the same window: the old actions are cleared first, so a rebuild adds no
// duplicates. The menu's visibility follows menu.visible and not the number of entries, so it may
// be shown while empty.
void fill(GridWindowApi &w, const char *name, const TemplateOutput::Menu &menu,
          void (*output)(GridWindowApi &, const QAction &))
{
    QMenu *m = subMenu(w, name);
    if (!m)
        return;
    m->clear();
    m->menuAction()->setVisible(menu.visible);
    for (const TemplateOutput::MenuEntry &e : menu.entries) {
        QAction *a = m->addAction(e.caption);
        a->setData(e.tag);
        a->setToolTip(e.hint);
        a->setStatusTip(e.hint);
        // The menu is the context object, so the connection ends with it. The window is captured
        // by reference and has to outlive the menu.
        QObject::connect(a, &QAction::triggered, m, [&w, a, output] { output(w, *a); });
    }
}

// The grid of the window that shows the detail page's lines.
DataGrid *detailGrid(GridWindowApi &w, const DataSet *lines)
{
    QWidget *window = w.window();
    if (!window)
        return nullptr;
    const QList<DataGrid *> grids = window->findChildren<DataGrid *>();
    for (DataGrid *g : grids) {
        // The window's main grid is passed over even when it shows the same data set.
        if (g != w.grid() && g->dataSet() == lines)
            return g;
    }
    return nullptr;
}

// The detail pages' grids as the template sees them: the columns the page shows, in the order
// it shows them, with their titles and the texts the grid shows.
TemplateOutput::DetailSource detailsOf(GridWindowApi &w)
{
    // n counts from 1, as in the template's @GRID1 to @GRID8. The empty answer makes the Word run
    // stop with a message, so it stands for "no such detail table", while an empty table is a
    // valid answer.
    return [&w](int n) -> std::optional<TemplateOutput::DetailTable> {
        const QList<DetailEntry> &entries = w.detailEntries();
        if (n < 1 || n > entries.size() || !entries.at(n - 1).query)
            return std::nullopt;
        DataSet &q = *entries.at(n - 1).query;
        DataGrid *grid = detailGrid(w, &q);
        if (!grid)
            return std::nullopt;
        TemplateOutput::DetailTable table;
        QList<int> columns;
        for (int c : grid->visibleColumns()) {
            // Columns without a field are left out of titles and texts alike; both are built from
            // the same list, so they stay aligned.
            if (!grid->columnField(c))
                continue;
            columns << c;
            // A title "A|B" goes out as "A-B".
            table.titles << QString(grid->column(c).title).replace(u'|', u'-');
        }
        // A query that is not open still gives its titles, with no rows.
        const int rows = q.active() ? q.recordCount() : 0;
        for (int r = 0; r < rows; ++r) {
            QStringList texts;
            for (int c : std::as_const(columns))
                texts << grid->cellText(r, c);
            table.rows << texts;
        }
        return table;
    };
}

class TemplateMenus : public GridExtension
{
public:
    void buildTemplateMenus(GridWindowApi &w) override
    {
        BuildDocTemplateMenu(w);
        BuildXlsTemplateMenu(w);
    }
};

} // namespace

void BuildDocTemplateMenu(GridWindowApi &w)
{
    TemplateOutput::Menu menu;
    try {
        // If this throws, menu keeps its default state, and fill still clears the entries of an
        // earlier build.
        menu = TemplateOutput::wordMenu(CurAppTitle);
    } catch (const DbError &) {
        // A library without the template table offers no templates.
    }
    fill(w, "mnuDataToDoc", menu, WriteDataToDot);
}

void BuildXlsTemplateMenu(GridWindowApi &w)
{
    // No try is needed here: excelMenu catches DbError itself and answers an empty menu.
    fill(w, "mnuDataToxls", TemplateOutput::excelMenu(CurAppTitle), WriteDataToXLS);
}

void WriteDataToDot(GridWindowApi &w, const QAction &entry)
{
    const auto permits = w.outputGate().printToFiles();
    if (!permits)
        return;
    const int tag = entry.data().toInt();
    if (tag == 0) {
        Msg::warning(QStringLiteral("Word模板没定义，无法调用。定义方法：\n"
                                    "选择菜单：系统->模板定义:Word模板"));
        return;
    }
    // The tool tip is the file name as wordMenu read it from the template table, so changing the
    // tool tip text would break the output.
    const QString path = TemplateOutput::locateTemplate(entry.toolTip());
    if (!QFileInfo(path).isFile()) {
        const QString shown = QDir::toNativeSeparators(path);
        Msg::warning(QStringLiteral("模板文件\"") + shown + QStringLiteral("\"没有发现！"),
                     QStringLiteral("错误提示"));
        MainStatus::show(QStringLiteral("【") + shown + QStringLiteral("】正在下载中，请梢等！"));
        try {
            DownloadTemplateFile(path);
        } catch (const std::exception &e) {
            Msg::error(Db::ErrorText(e));
        }
        // The file itself decides, not the download's outcome: whether the download threw or just
        // left nothing behind, the run ends here.
        if (!QFileInfo(path).isFile())
            return;
    }
    DataSet *ds = w.currentDataSet();
    if (!ds || !ds->active())
        return;
    const int range = ShowPrintRangeDialog(w.window());
    if (range < 0)
        return;
    TemplateOutput::WordRun run;
    run.data = ds;
    run.templateId = tag;
    run.templateFile = path;
    run.range = range;
    run.count = PrintCopies;
    // The print globals are read after the range dialog has closed, not before it.
    run.direct = !PrintPreview;
    run.formFields = PrintWithTemplate;
    run.details = detailsOf(w);
    try {
        // writeWord handles errors inside its record loop itself; the rules are read before that
        // loop, so a DbError of their query arrives here.
        TemplateOutput::writeWord(run, permits->first, permits->second);
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
}

void WriteDataToXLS(GridWindowApi &w, const QAction &entry)
{
    const std::optional<ExportPermit> permit = w.outputGate().exportRows();
    if (!permit)
        return;
    DataSet *ds = w.currentDataSet();
    if (!ds || !ds->active())
        return;
    // The grid window has no wait panel: the status line and the wait cursor say it works.
    const QString before = w.statusText(0);
    TemplateOutput::ExcelRun run;
    run.data = ds;
    run.templateId = entry.data().toInt();
    // Override cursors form a stack, so a call with true needs exactly one with false;
    // writeExcel's endWait keeps them paired. The old status text is captured by value.
    run.waiting = [&w, before](bool on) {
        if (on) {
            w.setStatusText(0, QStringLiteral("正在生成Excel报表文件，请稍等..."));
            QApplication::setOverrideCursor(Qt::WaitCursor);
            // Lets the status text be painted before the long work starts, while user input is
            // held back so that no second command can start in between.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        } else {
            QApplication::restoreOverrideCursor();
            w.setStatusText(0, before);
        }
    };
    try {
        TemplateOutput::writeExcel(run, *permit);
    } catch (const DbError &e) {
        Msg::error(e.message());
    }
}

void InstallTemplateMenus()
{
    GridExtensions::add(std::make_unique<TemplateMenus>());
}
