/*
 * Shows three lists of users, each on its own tab, and prints the visible one. The constructor
 * builds a data set, grid and tab per list and keeps them at the same index, so a tab number finds
 * its grid and data set. GetOnline then loads the lists, once during construction and again on
 * each refresh click. A click on a column title sorts that grid alone, and an event filter refits
 * the columns when a grid's view changes size.
 */
#include "mainwin/Online.h"

#include "core/Globals.h"
#include "core/OutputGate.h"
#include "mainwin/LogLogic.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/GridPrinter.h"
#include "platform/ui/TiqApplication.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

TfrmOnline::TfrmOnline(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmOnline"));
    setWindowTitle(QStringLiteral("在线用户"));
    auto *header = new QLabel(QStringLiteral("系统在线用户"), this);
    QFont hf = header->font();
    hf.setBold(true);
    hf.setPointSize(hf.pointSize() + 3);
    header->setFont(hf);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    for (const QString &caption : {QStringLiteral("联机用户"), QStringLiteral("脱机用户"),
                                   QStringLiteral("全部用户")}) {
        // The three data sets share one connection but hold separate queries, so sorting or
        // reloading one list leaves the others alone.
        auto *ds = new DataSet(Db::shared(), this);
        ds->setReadOnly(true);
        auto *grid = new DataGrid(PageControl1);
        grid->setReadOnly(true);
        grid->setSelectionKind(DataGrid::SelectionKind::Row);
        grid->setDataSource(new DataSource(ds, grid));
        grid->view()->installEventFilter(this);
        m_views << grid->view();
        connect(grid, &DataGrid::titleClicked, this, [grid](int column, Qt::KeyboardModifiers) {
            // Errors are caught here because an exception must not travel out of a slot through
            // Qt's event loop.
            try {
                ToggleTitleSort(*grid, column);
            } catch (const std::exception &e) {
                TiqApplication::reportError(Db::ErrorText(e));
            }
        });
        PageControl1->addTab(grid, caption);
        m_grids << grid;
        m_sets << ds;
    }

    btnRefresh = new QPushButton(QStringLiteral("刷新"), this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnPrint = new QPushButton(QStringLiteral("打印"), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnRefresh);
    buttons->addWidget(btnPrint);
    buttons->addWidget(btnClose);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(header);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);
    resize(720, 420);

    connect(btnRefresh, &QPushButton::clicked, this, &TfrmOnline::GetOnline);
    connect(btnPrint, &QPushButton::clicked, this, &TfrmOnline::PrintClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    GetOnline();
}

void TfrmOnline::GetOnline()
{
    // Same order as the captions in the constructor: index 1, for example, is the "脱机用户" tab and
    // its query.
    const OnlinePage pages[] = {OnlinePage::Online, OnlinePage::Offline, OnlinePage::All};
    for (int i = 0; i < m_sets.size(); ++i) {
        // The try sits inside the loop, so a list that fails is reported and the remaining ones
        // are still loaded.
        try {
            DataSet *ds = m_sets.at(i);
            ds->close();
            // A refresh drops the user's sort; the title markers are reset below so that they
            // agree with the data.
            ds->setSort(QString());
            ds->setSql(OnlineUsersSql(pages[i]));
            ds->open();
            m_grids.at(i)->buildDefaultColumns();
            for (int c = 0; c < m_grids.at(i)->columnCount(); ++c)
                m_grids.at(i)->setSortMarker(c, SortMarker::None);
            FitGridColumns(m_grids.at(i)->view());
        } catch (const std::exception &e) {
            TiqApplication::reportError(Db::ErrorText(e));
        }
    }
}

// The tab index serves directly as the grid index, because the constructor adds both in the same
// pass.
void TfrmOnline::PrintClick()
{
    // A preview needs no printer.
    GridPrinter printer(*m_grids.at(PageControl1->currentIndex()));
    printer.PageHeader.center = QStringLiteral("系统在线用户");
    printer.preview(OutputGate::printOutsideApplications(), this);
}

bool TfrmOnline::eventFilter(QObject *watched, QEvent *event)
{
    // The view, not the grid: it has its new size when its own resize arrives.
    if (event->type() == QEvent::Resize)
        for (QTableView *view : m_views)
            if (watched == view)
                FitGridColumns(view);
    // The resize is passed on, not consumed, so the view still handles it.
    return QDialog::eventFilter(watched, event);
}

void ShowOnlineUsers()
{
    // A stack object without a parent: exec() blocks until the dialog is closed, and then the
    // widgets and data sets go with it.
    TfrmOnline dialog;
    dialog.exec();
}
