// The resource pane: collapsing and reopening it, the splitter, the bar's preset style and the
// system-management group.
#include "mainwin/main.h"

#include "core/DataModule.h"
#include "core/DictLookup.h"
#include "core/SystemTables.h"
#include "mainwin/MainLogic.h"
#include "platform/ui/OutlookBar.h"

#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>

// Collapses the resource pane to a width of 1 and reopens it, and fills the outlook bar's
// system-management group. ResourcePaneWidth carries the open width across a collapse, so it is
// stored before setPaneWidth(1). btnSize stands at the edge of an open pane and btnSize1 takes its
// place on a collapsed one.
void TfrmMain::btnSizeClick()
{
    // The recent-files tree lies over the bar; closing it is all the button does then.
    if (PaneStack->currentWidget() == TreeView3) {
        PaneStack->setCurrentWidget(mxOutlookBarPro);
        return;
    }
    // A collapse can be asked for twice, as ResetWorkspace does unconditionally; a pane already at
    // 1 stores 180, not 1.
    ResourcePaneWidth = paneWidth() < 2 ? 180 : paneWidth();
    setPaneWidth(1);
    const int top = height() / 2 - 30;
    btnSize->move(1, top);
    btnSize->setVisible(false);
    btnSize1->move(1, top);
    btnSize1->setVisible(true);
    btnSize1->raise();
}

void TfrmMain::btnSize1Click()
{
    // A stored width of 9 or less would reopen as a sliver, so 180 is used: 9 gives 180, 10 stays
    // 10.
    const int width = ResourcePaneWidth > 9 ? ResourcePaneWidth : 180;
    ScrollBox1->setVisible(true);
    setPaneWidth(width);
    btnSize1->setVisible(false);
    btnSize->move(width - 2, height() / 2 - 30);
    btnSize->setVisible(true);
    btnSize->raise();
}

void TfrmMain::Splitter1Moved()
{
    const QList<int> sizes = Splitter1->sizes();
    if (!sizes.isEmpty())
        m_paneWidth = sizes.first();
    // A pane dragged to width 1 would give -1; the button stops at 0.
    btnSize->move(qMax(m_paneWidth - 2, 0), btnSize->y());
}

void TfrmMain::ResourceListExecute()
{
    const int top = height() / 2 - 30;
    btnSize->move(btnSize->x(), top);
    btnSize1->move(btnSize1->x(), top);
    if (paneWidth() <= 1) {
        setPaneWidth(ResourcePaneWidth);
        btnSize->move(ResourcePaneWidth - 2, top);
        btnSize->setVisible(true);
        btnSize1->setVisible(false);
    } else {
        ResourcePaneWidth = paneWidth();
        setPaneWidth(1);
        btnSize1->move(1, top);
        btnSize1->setVisible(true);
        btnSize->setVisible(false);
    }
    ScrollBox1->setVisible(true);
    btnSize->raise();
    btnSize1->raise();
}

void TfrmMain::SetOutlookPreset(int preset)
{
    mxOutlookBarPro->setPreset(preset);
}

void TfrmMain::BuildSystemGroup()
{
    OutlookHeader *h = mxOutlookBarPro->addHeader(QStringLiteral("系统管理"), 1);
    h->setOpen(false);
    const bool reminders = LoadEventReminders();
    // Skipped entries leave i untouched, so captions and images stay paired.
    for (int i = 0; i < 17; ++i) {
        if (i == 0 && !reminders)
            continue;
        if (i == 13 && IsSQLServer)
            continue;
        h->addButton(SystemFunctionCaptions.at(i), SystemFunctionImages[i], 0);
    }
    if (mnuBK->isChecked())
        ShowOutlookBackground(true);
}

// Matches the caption BuildSystemGroup gives its header; both literals must change together.
bool TfrmMain::hasSystemGroup() const
{
    for (int i = 0; i < mxOutlookBarPro->headerCount(); ++i)
        if (mxOutlookBarPro->header(i)->caption() == u"系统管理")
            return true;
    return false;
}
