// The resource tree as the administrator's editing view of the catalogue: new directories,
// data windows and table windows, renaming, deleting and moving nodes, module properties, and
// the small commands of its context menu.
#include "mainwin/main.h"

#include "core/AppCatalog.h"
#include "core/AppServices.h"
#include "core/DataModule.h"
#include "core/Globals.h"
#include "core/GridState.h"
#include "core/GridWindowApi.h"
#include "core/ModuleState.h"
#include "core/ProgramSettings.h"
#include "mainwin/ModuleOpening.h"
#include "platform/db/DbError.h"
#include "platform/text/Clock.h"
#include "platform/ui/Msg.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QCoreApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolBar>
#include <QTreeWidget>

namespace {

// Both values are kept in column 0 of each node. The id ties the node to its catalogue row; the
// image number doubles as the node's kind, which nearly every handler below branches on. Changing
// an image number therefore changes behaviour, not just the icon.
constexpr int IdRole = Qt::UserRole;
constexpr int ImageRole = Qt::UserRole + 1;

// The unnamed namespace keeps this helper local to the file, so another source file can have an
// error function of its own.
void error(const QString &text)
{
    Msg::show(text, QStringLiteral("系统提示"), Msg::Icon::Error, Msg::Ok);
}

// A catalogue write that failed: nothing of it was kept, and the tree stays as it was.
void writeFailed(const QString &why)
{
    // Callers return right after this and have not yet touched the tree, which keeps the two in
    // step.
    error(QStringLiteral("资源目录保存失败，没有做任何修改：") + why);
}

// Mouse presses, keys and drops of the tree reach the window's handlers; drops are decided by
// the catalogue's rules, never by the view's own item moving.
class TreeEvents : public QObject
{
public:
    // The window is the parent and deletes the filter; the tree pointer is only borrowed.
    TreeEvents(TfrmMain *window, QTreeWidget *tree)
        : QObject(window), m_window(window), m_tree(tree)
    {
    }

    // The filter is installed on the tree and on its viewport because keys arrive at the first,
    // mouse presses and drops at the second. Returning true keeps an event from the view,
    // returning false lets the view handle it as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        QTreeWidget *tree = m_tree;
        if (watched == tree && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            m_window->TreeView1KeyDown(key);
            // Enter is swallowed once the handler has dealt with it, so the view does not react a
            // second time. Other keys go on to the view, which keeps arrow navigation working.
            return key == Qt::Key_Return || key == Qt::Key_Enter;
        }
        if (watched != tree->viewport())
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto *me = static_cast<QMouseEvent *>(event);
            m_window->TreeView1MouseDown(me->button(), me->position().toPoint());
            // The view selects the pressed node only after this returns. TreeView1MouseDown thus
            // still sees the selection from before the press, and its tests depend on that.
            return false;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Drag enter and drag move events derive from QDropEvent, so one cast serves both
            // cases.
            auto *de = static_cast<QDropEvent *>(event);
            // Drags that began elsewhere are left to the view; the handler can move only nodes of
            // this tree.
            if (de->source() != tree)
                return false;
            // Every position is accepted; the drop decides.
            de->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto *de = static_cast<QDropEvent *>(event);
            if (de->source() != tree)
                return false;
            // The target is null when the drop lands on empty space, and TreeView1DragDrop then
            // does nothing.
            QTreeWidgetItem *target = tree->itemAt(de->position().toPoint());
            // Nothing for the view to remove: the handler moves the node itself.
            de->setDropAction(Qt::IgnoreAction);
            de->accept();
            m_window->TreeView1DragDrop(target);
            return true;
        }
        default:
            return false;
        }
    }

private:
    TfrmMain *m_window;
    QTreeWidget *m_tree;
};

} // namespace

// ---- nodes ------------------------------------------------------------------------------------

QTreeWidgetItem *TfrmMain::AddTreeItem(QTreeWidgetItem *parent, const QString &title, int image,
                                       int id)
{
    // Filling in a node would emit itemChanged for each value set, so the tree is kept silent
    // until this returns.
    const QSignalBlocker quiet(TreeView1);
    auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TreeView1);
    node->setText(0, title);
    // value() gives an empty icon for a number outside the list. The list has four entries, so a
    // node of kind 8 shows no icon but still keeps 8 as its kind.
    node->setIcon(0, ImageList3.value(image));
    node->setData(0, IdRole, id);
    node->setData(0, ImageRole, image);
    // Editing is left out on purpose: a node becomes editable only while it is being renamed.
    node->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled
                   | Qt::ItemIsDropEnabled);
    if (parent)
        parent->setExpanded(true);
    return node;
}

int TfrmMain::NodeImage(const QTreeWidgetItem *node)
{
    // No node gives -1, which matches no kind, so a null node never passes for a directory, whose
    // number is 0.
    return node ? node->data(0, ImageRole).toInt() : -1;
}

int TfrmMain::NodeId(const QTreeWidgetItem *node)
{
    return node ? node->data(0, IdRole).toInt() : 0;
}

QString TfrmMain::NewChildCode()
{
    return NextChildCode();
}

QString TfrmMain::GetNodeChildCode(int id)
{
    // The :: is essential. Without it the name would resolve to this member and the call would
    // recurse without end.
    return ::GetNodeChildCode(id);
}

void TfrmMain::createTreeMenu()
{
    // Images of the tree's nodes: directory, data window, data window over an outside table,
    // table window.
    const QList<QIcon> menuImages = MainImageList(1);
    // The position in this list is the node's kind, which differs from the source numbering: kind
    // 2 takes source image 4. A source list that is too short yields empty icons.
    ImageList3 = {menuImages.value(0), menuImages.value(1), menuImages.value(4),
                  menuImages.value(3)};

    makeAction(QStringLiteral("WindowDesign"), QStringLiteral("窗体设计(&S)"));
    makeAction(QStringLiteral("CloseForm"), QStringLiteral("关闭"));
    makeAction(QStringLiteral("mkCDIR"), QStringLiteral("子目录"));
    makeAction(QStringLiteral("mkMDIR"), QStringLiteral("主目录"));
    // The commands are looked up by name when connected. CloseForm, mkCDIR and mkMDIR are made
    // just above; the others in the table must exist before this method runs.
    const struct {
        const char *action;
        void (TfrmMain::*handler)();
    } handlers[] = {
        {"RenameNode", &TfrmMain::RenameNodeExecute}, {"deleteNode", &TfrmMain::deleteNodeExecute},
        {"NewForm", &TfrmMain::NewFormExecute},       {"NewGrid", &TfrmMain::NewGridExecute},
        {"NewExtApp", &TfrmMain::NewExtAppExecute},   {"CloseForm", &TfrmMain::CloseFormExecute},
        {"mkCDIR", &TfrmMain::mkCDIRExecute},         {"mkMDIR", &TfrmMain::mkMDIRExecute},
    };
    for (const auto &h : handlers)
        connect(action(QString::fromLatin1(h.action)), &QAction::triggered, this, h.handler);
    action(QStringLiteral("RenameNode"))->setStatusTip(QStringLiteral("编辑结点"));

    PopupMenuCenter = new QMenu(this);
    PopupMenuCenter->setObjectName(QStringLiteral("PopupMenuCenter"));
    connect(PopupMenuCenter->addAction(QStringLiteral("展开")), &QAction::triggered, this,
            &TfrmMain::N29Click);
    connect(PopupMenuCenter->addAction(QStringLiteral("折叠")), &QAction::triggered, this,
            &TfrmMain::N30Click);
    PopupMenuCenter->addSeparator();
    QMenu *dirs = PopupMenuCenter->addMenu(QStringLiteral("新建目录"));
    dirs->addAction(action(QStringLiteral("mkCDIR")));
    dirs->addAction(action(QStringLiteral("mkMDIR")));
    QMenu *apps = PopupMenuCenter->addMenu(QStringLiteral("新建应用"));
    // The items carry the menu's own captions and run the window's commands.
    auto addCommand = [this](QMenu *menu, const QString &caption, const char *name) {
        QAction *item = menu->addAction(caption);
        QAction *command = action(QString::fromLatin1(name));
        connect(item, &QAction::triggered, command, &QAction::trigger);
        // The state is copied once here because changed reports only later changes. After that the
        // item follows its command.
        item->setEnabled(command->isEnabled());
        // The item is the context object, so the connection ends when the item is destroyed.
        connect(command, &QAction::changed, item,
                [item, command] { item->setEnabled(command->isEnabled()); });
        return item;
    };
    addCommand(apps, QStringLiteral("新建窗体(&N)..."), "NewForm");
    addCommand(apps, QStringLiteral("表格应用(&G)..."), "NewGrid");
    addCommand(apps, QStringLiteral("外部应用(&E)..."), "NewExtApp");
    PopupMenuCenter->addAction(action(QStringLiteral("RenameNode")));
    EditExtAppItem = PopupMenuCenter->addAction(QStringLiteral("编辑外部应用..."));
    // Shown only when the clicked node's kind is above 7; TreeView1Click decides this on each
    // click it handles that far.
    EditExtAppItem->setVisible(false);
    connect(EditExtAppItem, &QAction::triggered, this, &TfrmMain::EditExtAppClick);
    connect(PopupMenuCenter->addAction(QStringLiteral("调整顺序...")), &QAction::triggered, this,
            &TfrmMain::OrderClick);
    PopupMenuCenter->addSeparator();
    PopupMenuCenter->addAction(action(QStringLiteral("deleteNode")));
    MusicItem = PopupMenuCenter->addAction(QStringLiteral("设置为背景音乐"));
    MusicItem->setObjectName(QStringLiteral("MusicItem"));
    MusicItem->setVisible(false);
    connect(MusicItem, &QAction::triggered, this, &TfrmMain::mnuMusicClick);
    OpenNodeItem = PopupMenuCenter->addAction(QStringLiteral("打开"));
    OpenNodeItem->setVisible(false);
    connect(OpenNodeItem, &QAction::triggered, this, &TfrmMain::TreeView1DblClick);
    connect(PopupMenuCenter->addAction(QStringLiteral("刷新")), &QAction::triggered, this,
            &TfrmMain::N28Click);
    QAction *properties = PopupMenuCenter->addAction(QStringLiteral("属性(&P)..."));
    properties->setStatusTip(QStringLiteral("窗体属性"));
    connect(properties, &QAction::triggered, this, &TfrmMain::P2Click);
}

void TfrmMain::setUpResourceTree()
{
    TreeView1->setToolTip(QStringLiteral("资源列表"));
    // The view never starts an edit by itself; only RenameNodeExecute opens an editor, so the
    // rename state is always set first.
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Dragging starts disabled and is decided anew on mouse presses by TreeView1MouseDown.
    TreeView1->setDragEnabled(false);
    TreeView1->setAcceptDrops(true);
    TreeView1->viewport()->setAcceptDrops(true);
    TreeView1->setDropIndicatorShown(true);
    auto *events = new TreeEvents(this, TreeView1);
    TreeView1->installEventFilter(events);
    TreeView1->viewport()->installEventFilter(events);
    connect(TreeView1, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *node) { TreeView1Click(node); });
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { TreeView1DblClick(); });
    // itemChanged fires for icons, data and flags as well as text, so only the node being renamed
    // is passed on.
    connect(TreeView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *node) {
        if (node == m_renaming)
            TreeView1Edited(node, node->text(0));
    });
    // An edit closed without a change leaves the tree read-only again.
    connect(TreeView1->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        // The delegate commits the text before it closes the editor. After a real change
        // TreeView1Edited has already cleared m_renaming, so what remains here is Escape or an
        // unchanged title.
        if (!m_renaming)
            return;
        // Changing the flags emits itemChanged while m_renaming still points at the node. Without
        // the blocker that would be taken for a finished edit.
        const QSignalBlocker quiet(TreeView1);
        m_renaming->setFlags(m_renaming->flags() & ~Qt::ItemIsEditable);
        m_renaming = nullptr;
    });
}

// ---- mouse, keys and clicks -------------------------------------------------------------------

void TfrmMain::TreeView1MouseDown(Qt::MouseButton button, const QPoint &pos)
{
    // Editing belongs to a logged-in user of level 0. Everyone else gets neither the context menu
    // nor dragging, but can still select and open nodes.
    if (CurUserLevel != 0 || !LoggedIn) {
        TreeView1->setDragEnabled(false);
        return;
    }
    // This is the selection from before the press. A right click on an unselected node therefore
    // only selects it, and a second right click on it opens the menu. An empty tree opens the menu
    // on any button, since it has no node to select.
    QTreeWidgetItem *selected = TreeView1->currentItem();
    QTreeWidgetItem *under = TreeView1->itemAt(pos);
    if (TreeView1->topLevelItemCount() == 0
        || (button == Qt::RightButton && under && under == selected))
        PopupMenuCenter->popup(TreeView1->viewport()->mapToGlobal(pos));
    // A drag can start only on a node that was already selected. TreeView1DragDrop moves the
    // current node, so the one under the mouse has to be that node.
    if (selected)
        TreeView1->setDragEnabled(button == Qt::LeftButton && under == selected);
}

void TfrmMain::TreeView1Click(QTreeWidgetItem *node)
{
    if (TreeOpenSuppressed)
        return;
    // Hidden before anything else, so an early return cannot leave the previous node's music
    // command on show.
    MusicItem->setVisible(false);
    if (!node)
        return;
    const int image = NodeImage(node);
    // Kind 2 opens on a single click, while other kinds wait for a double click or Enter.
    if (image == 2) {
        OpenShopModule(node->text(0));
        return;
    }
    EditExtAppItem->setVisible(image > 7);
    if (image < 8) {
        // Clearing the tip keeps the path of an earlier external module from lingering over
        // another node.
        TreeView1->setToolTip(QString());
        return;
    }
    // The record is found by title, not by id. Only a row with flag 2 has an external path worth
    // resolving.
    const std::optional<AppRecord> row = FindAppRecord(node->text(0));
    if (!row || row->flag != u"2")
        return;
    const QString path = ResolveExternal(row->exeFileName).path;
    TreeView1->setToolTip(path);
    // Remembered for mnuMusicClick, which stores it as the background music. It is set for any
    // resolved path, but the menu item appears only for a sound file.
    SoundFileName = path;
    MusicItem->setVisible(IsSoundFile(path));
}

void TfrmMain::TreeView1KeyDown(int key)
{
    // The Enter that ends a rename reaches the tree too, once its editor let it pass: it
    // opens nothing.
    if (m_renaming)
        return;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        TreeView1DblClick();
}

void TfrmMain::N29Click()
{
    TreeView1->expandAll();
}

void TfrmMain::N30Click()
{
    TreeView1->collapseAll();
}

void TfrmMain::N28Click()
{
    BuildMenus();
}

void TfrmMain::NewExtAppExecute()
{
    // No editor of external modules: the navigator is only marked stale.
    TreeEdited = true;
}

void TfrmMain::EditExtAppClick()
{
    TreeEdited = true;
}

void TfrmMain::OrderClick()
{
}

// ---- directories ------------------------------------------------------------------------------

void TfrmMain::mkMDIRExecute()
{
    // The tree's pane is brought forward first, so that the new directory can be seen.
    PaneStack->setCurrentWidget(TreeView1);
    int id = 0;
    try {
        // The row is written before the node is added because the node needs the row's id. The
        // code "0" stands for the top level.
        id = AddTreeNode(QStringLiteral("0"));
    } catch (const DbError &e) {
        writeFailed(e.message());
        return;
    }
    AddTreeItem(nullptr, QStringLiteral("新目录"), 0, id);
    TreeEdited = true;
}

void TfrmMain::mkCDIRExecute()
{
    // A sub-directory of a window goes into the directory the window lies in, in the tree and
    // in the catalogue alike.
    QTreeWidgetItem *anchor = TreeView1->currentItem();
    // With window W selected in directory D, the anchor becomes D. A window at the top level has
    // no parent, so the anchor is null and the directory is created at the top.
    if (anchor && NodeImage(anchor) != 0)
        anchor = anchor->parent();
    int id = 0;
    try {
        id = AddTreeNode(anchor ? GetNodeChildCode(NodeId(anchor)) : QStringLiteral("0"));
    } catch (const DbError &e) {
        writeFailed(e.message());
        return;
    }
    AddTreeItem(anchor, QStringLiteral("新目录"), 0, id);
    TreeEdited = true;
}

// ---- rename -----------------------------------------------------------------------------------

void TfrmMain::RenameNodeExecute()
{
    QTreeWidgetItem *node = TreeView1->currentItem();
    if (!node)
        return;
    // Set before the editor opens, because the itemChanged and closeEditor handlers recognise a
    // rename by it. The old title is saved as well: when the edit is reported, the node already
    // carries the new text.
    m_renaming = node;
    m_renameOld = node->text(0);
    {
        // m_renaming is already set, so an unblocked flag change would end the rename before it
        // began.
        const QSignalBlocker quiet(TreeView1);
        node->setFlags(node->flags() | Qt::ItemIsEditable);
    }
    TreeView1->editItem(node);
    TreeEdited = true;
}

void TfrmMain::TreeView1Edited(QTreeWidgetItem *node, const QString &text)
{
    const QString old = node == m_renaming ? m_renameOld : node->text(0);
    // Cleared at once, so the closeEditor signal that follows the commit finds no rename pending.
    m_renaming = nullptr;
    const QString title = text.trimmed();
    auto restore = [this, node](const QString &caption) {
        const QSignalBlocker quiet(TreeView1);
        node->setText(0, caption);
        node->setFlags(node->flags() & ~Qt::ItemIsEditable);
    };
    // The old caption goes back first and the new one is set only at the very end. Every return in
    // between thus leaves the tree matching the catalogue. Typing "A " over "A" trims to the same
    // title and writes nothing.
    restore(old);
    if (title.isEmpty() || title == old)
        return;
    if (NodeImage(node) != 0) {
        // Directory titles count too: a title leads to one row only.
        bool taken = true;
        try {
            taken = ModuleTitleTaken(title);
        } catch (const DbError &e) {
            writeFailed(e.message());
            return;
        }
        if (taken) {
            error(QStringLiteral("应用已经存在,修改错误!"));
            return;
        }
        // Failure is reported here as text, with an empty string meaning success, unlike the
        // neighbouring calls, which throw DbError.
        const QString failure = RenameModule(NodeId(node), old, title);
        if (!failure.isEmpty()) {
            writeFailed(failure);
            return;
        }
        reopenTable1();
        // The list holds titles, so the renamed one is replaced in place and keeps its position. A
        // title that is not listed gives -1 and is left alone.
        const qsizetype at = SharedAppList.indexOf(old);
        if (at >= 0)
            SharedAppList[at] = title;
        TreeEdited = true;
    } else {
        try {
            // A directory skips the check for a title in use and is addressed by its id alone.
            RenameTreeNode(NodeId(node), title);
        } catch (const DbError &e) {
            writeFailed(e.message());
            return;
        }
    }
    restore(title);
}

// ---- delete and move --------------------------------------------------------------------------

void TfrmMain::deleteNodeExecute()
{
    QTreeWidgetItem *node = TreeView1->currentItem();
    if (!node)
        return;
    // A data window, kind 1, may be deleted together with its children; any other node must be
    // emptied first.
    const int image = NodeImage(node);
    // 1.
    if (node->childCount() > 0 && image != 1) {
        error(QStringLiteral("该结点包含子结点，请先删除其子结点后，再对其进行删除！"));
        return;
    }
    // 2., 3.
    const QString title = node->text(0);
    // Names the kind in the question: none for 0 and 4, table for 3, data window for the rest.
    // Kind 3 titled A asks 是否确定要删除数据表格:[A]?
    const QString kind = image == 0 || image == 4 ? QString()
                         : image == 3             ? QStringLiteral("数据表格")
                                                  : QStringLiteral("数据窗体");
    const QString question
        = QStringLiteral("是否确定要删除") + kind + QStringLiteral(":[") + title + QStringLiteral("]?");
    // 4.
    if (Msg::show(question, QStringLiteral("系统提示"), Msg::Icon::Question, Msg::Yes | Msg::No)
        == Msg::Yes) {
        try {
            // The catalogue goes first; if it fails, the node stays.
            DeleteTreeNode(NodeId(node));
        } catch (const DbError &e) {
            writeFailed(e.message());
            return;
        }
        WriteLog(QStringLiteral("删除"), title);
        // Deleting the item takes it out of the tree and deletes its child items with it.
        delete node;
    }
    // 5.
    TreeEdited = true;
}

void TfrmMain::TreeView1DragDrop(QTreeWidgetItem *target)
{
    QTreeWidgetItem *node = TreeView1->currentItem();
    if (CurUserLevel != 0 || !LoggedIn || !node || !target)
        return;
    // Dropping a node on itself or on its present parent would change nothing, so no question is
    // asked.
    if (target == node || target == node->parent())
        return;
    // A node lying inside a data window belongs to it and cannot be dragged out.
    if (node->parent() && NodeImage(node->parent()) == 1)
        return;
    // Walks from the target to the root to refuse a move into the node's own branch. With A > B >
    // C, dropping A on C meets B, then A, and stops. Otherwise the branch would hang below itself,
    // cut off from the root.
    for (QTreeWidgetItem *up = target->parent(); up; up = up->parent())
        if (up == node)
            return;
    // Only directories take nodes in.
    if (NodeImage(target) != 0)
        return;
    if (Msg::show(QStringLiteral("是否确认要移动该节点?"), QStringLiteral("确认信息"),
                  Msg::Icon::Question, Msg::Yes | Msg::No)
        != Msg::Yes)
        return;
    try {
        // The destination comes first and the moved node second; swapping them would move the
        // directory instead.
        MoveTreeNode(NodeId(target), NodeId(node));
    } catch (const DbError &e) {
        writeFailed(e.message());
        return;
    }
    // Both ways of taking the node out detach it without deleting it, so it keeps its children
    // until addChild makes the target its owner.
    QTreeWidgetItem *from = node->parent();
    if (from)
        from->removeChild(node);
    else
        TreeView1->takeTopLevelItem(TreeView1->indexOfTopLevelItem(node));
    target->addChild(node);
    target->setExpanded(true);
    // Taking the node out moved the selection elsewhere, so it is selected again.
    TreeView1->setCurrentItem(node);
    TreeEdited = true;
}

// ---- new windows ------------------------------------------------------------------------------

void TfrmMain::NewFormExecute()
{
    CurAppTitle = QStringLiteral("创建数据窗口");
    CreatingDataWindow = true;
    if (!CreateDataWindow())
        return;
    QCoreApplication::processEvents();
    // CurAppTitle is read only now: if createNewDataWindow ran in the meantime, it holds the free
    // title that was stored.
    SharedAppList << CurAppTitle;
    TreeEdited = true;
}

bool TfrmMain::createNewDataWindow()
{
    // A window needs the table of the module in hand; without one nothing is written.
    if (CurAppFirstTable.trimmed().isEmpty()) {
        error(QStringLiteral("程序不存在，或打开错误！"));
        return false;
    }
    // 4. The directory the window goes into.
    QTreeWidgetItem *anchor = TreeView1->currentItem();
    // Climbs until a directory is found. Running out of parents leaves null, which means the top
    // level, for the catalogue row and the tree node alike.
    while (anchor && NodeImage(anchor) != 0)
        anchor = anchor->parent();
    int id = 0;
    QString title;
    try {
        // A second new window before the first is renamed gets a title of its own.
        title = FreeModuleTitle(CurAppTitle);
        // The new row describes the application in hand, with its table, fields and flags, under a
        // new title and owner. Flag 0 marks a data window, the value P2Click later uses to find
        // it; NewGridExecute writes 1 for a table window.
        QList<QPair<QString, QVariant>> columns = {
            {QStringLiteral("FirstTable"), NewDataWindowTable(CurAppFirstTable, DBInfo.Alias,
                                                              AppDir)},
            {QStringLiteral("AppTitle"), title},
            {QStringLiteral("FirstFieldList"), CurAppFieldList},
            {QStringLiteral("Owner"), CurUserName},
            {QStringLiteral("CreatePerson"), CurUserName},
            {QStringLiteral("Description"), CurAppDescription},
            {QStringLiteral("ShareFlag"), CurAppShareFlag ? 1 : 0},
            {QStringLiteral("Flag"), QStringLiteral("0")},
            {QStringLiteral("PageCount"), CurAppPageCount},
            {QStringLiteral("FormStyle"), CurAppFormStyle},
            {QStringLiteral("ShortCut"), CurAppShortCut ? 1 : 0},
            {QStringLiteral("Countflag"), 0},
            {QStringLiteral("ExtTable"), CurAppExtTable ? 1 : 0},
            {QStringLiteral("GroupRecn"), 0},
            {QStringLiteral("GroupCoding"), 0},
            {QStringLiteral("child"), NewChildCode()},
            {QStringLiteral("Parent"),
             anchor ? GetNodeChildCode(NodeId(anchor)) : QStringLiteral("0")},
            {QStringLiteral("CreateDate"), Clock::today().toString(QStringLiteral("yyyy-MM-dd"))},
            {QStringLiteral("UserName"), CurUserName},
        };
        // The page columns are written only for two or more pages; a single page leaves them out
        // of the row.
        if (CurAppPageCount > 1) {
            columns.append({QStringLiteral("PageField"), CurAppPageField});
            columns.append({QStringLiteral("PageCaption"), CurAppPageCaption});
        }
        // 5.
        id = AddCatalogRow(columns);
    } catch (const DbError &e) {
        writeFailed(e.message());
        return false;
    }
    // 1. Logged once the row is there: a write that failed created nothing.
    WriteLog(QStringLiteral("新建"), CurAppTitle);
    reopenTable1();
    // 6.
    if (const std::optional<AppRecord> made = ReadAppRecord(id))
        SetCurrentApp(*made, AppPart::Identity | AppPart::Report);
    // Assigned outside the if, so the new title holds even when the row could not be read back.
    CurAppTitle = title;
    // 7.
    AddTreeItem(anchor, title, CurAppExtTable ? 2 : 1, id);
    // 8. The new row names no outside database of its own.
    if (!IsSQLServer)
        DBInfo = TDBInfo{CurUserName, QString(), QString()};
    return true;
}

void TfrmMain::NewGridExecute()
{
    // 1.
    CurAppTitle = QStringLiteral("创建数据窗口");
    CreatingDataWindow = true;
    DBInfo = TDBInfo();
    if (CurAppFirstTable.trimmed().isEmpty()) {
        error(QStringLiteral("程序不存在，或打开错误！"));
        return;
    }
    // The open window of another application would refuse the new one, and its catalog row
    // would stay behind without a window: refuse before anything is written.
    if (frmDBGrid) {
        Msg::info(QStringLiteral("请先关闭当前已经打开的应用【") + OpenGridTitle
                  + QStringLiteral("】，再进入新的应用!"));
        // The window that blocks the new one is brought to the front, so the user can close it.
        if (QWidget *w = frmDBGrid->window()) {
            w->raise();
            w->activateWindow();
        }
        return;
    }
    // 5. The directory the window goes into: the selected one, or the one of a selected window.
    QTreeWidgetItem *anchor = TreeView1->currentItem();
    if (anchor && NodeImage(anchor) != 0)
        anchor = anchor->parent();
    const QString table = NewTableWindowTable(CurAppFirstTable, AppDir);
    int id = 0;
    QString title;
    try {
        // The title asked for is the same default each time, so the free title is what keeps
        // repeated runs apart.
        title = FreeModuleTitle(CurAppTitle);
        // 2., 3.
        id = AddCatalogRow({
            {QStringLiteral("FirstTable"), table},
            {QStringLiteral("AppTitle"), title},
            {QStringLiteral("FirstFieldlist"), CurAppFieldList},
            {QStringLiteral("Flag"), QStringLiteral("1")},
            {QStringLiteral("OrderID"), 0},
            {QStringLiteral("UserName"), CurUserName},
            {QStringLiteral("shareflag"), CurAppShareFlag ? 1 : 0},
            {QStringLiteral("ShortCut"), CurAppShortCut ? 1 : 0},
            {QStringLiteral("countflag"), 0},
            {QStringLiteral("ExtTable"), CurAppExtTable ? 1 : 0},
            {QStringLiteral("GroupRecn"), 0},
            {QStringLiteral("GroupCoding"), 0},
            {QStringLiteral("Parent"),
             anchor ? GetNodeChildCode(NodeId(anchor)) : QStringLiteral("0")},
            {QStringLiteral("child"), NewChildCode()},
        });
    } catch (const DbError &e) {
        writeFailed(e.message());
        return;
    }
    CurAppTitle = title;
    // A row that cannot be read back becomes an empty record, and the steps after it still run.
    const AppRecord made = ReadAppRecord(id).value_or(AppRecord());
    // The window's status line shows the new row's report title, not the one of the
    // application the table was taken from.
    SetCurrentApp(made, AppPart::Report);
    // 4.
    try {
        OpenTableWindow(table, title, QString(), made);
        // Another application's window still open refused this one.
        if (!GridOpened && frmDBGrid)
            setUpGridWindow();
    } catch (...) {
    }
    // The row is already in the catalogue, so its node is added whether or not the window opened.
    // That is also why an exception from opening it is swallowed above.
    AddTreeItem(anchor, title, 3, id);
    // 6.
    QCoreApplication::processEvents();
    TreeEdited = true;
}

// ---- properties, music, close -----------------------------------------------------------------

void TfrmMain::P2Click()
{
    QTreeWidgetItem *node = TreeView1->currentItem();
    // Directories have no properties to show.
    if (!node || NodeImage(node) == 0 || TreeView1->topLevelItemCount() == 0)
        return;
    // 1.
    const int image = NodeImage(node);
    // Turns the node's kind into the catalogue flag, testing 3 first because it also lies below 5.
    // Kind 3 gives 1, kinds 1, 2 and 4 give 0, and kind 8 gives 2.
    const QString flag = image == 3 ? QStringLiteral("1")
                         : image < 5 ? QStringLiteral("0")
                                     : QStringLiteral("2");
    // 2.
    const std::optional<AppRecord> found = LoadAppForProperties(node->text(0), flag);
    if (!found) {
        error(QStringLiteral("程序不存在，或打开错误！"));
        return;
    }
    CurModule = *found;
    // 3.
    ShowAppProperty(CurAppTitle, found->id, image != 3);
    // Read again because the dialog may have changed the row.
    reopenTable1();
}

void TfrmMain::mnuMusicClick()
{
    QString path = SoundFileName;
    // A file below the program's folder is stored relative to it, so the setting survives moving
    // the folder. With AppDir "/p/", "/p/s/a.mp3" becomes "s/a.mp3"; a file elsewhere keeps its
    // full path.
    if (path.startsWith(AppDir))
        path = path.mid(AppDir.size());
    iniWrite(*ProgramIni2, Ini::Music, path);
}

void TfrmMain::CloseFormExecute()
{
    QMdiSubWindow *active = MdiClient->activeSubWindow();
    // The grid's window may be the widget inside the active sub-window or the sub-window itself,
    // so both are compared.
    if (active && frmDBGrid
        && (active->widget() == frmDBGrid->window() || active == frmDBGrid->window())) {
        WorkspaceOpen = false;
        UpdateRecordActions();
        // The row colouring is saved under the application's title while the grid still exists;
        // after the closing below it could no longer be asked.
        ProgramIni2->writeBool(CurAppTitle, QStringLiteral("GridColor"),
                               frmDBGrid->alternateRows());
        gridWindowClosed();
    }
    // With no sub-window active, the command closes the main window itself.
    if (active)
        active->close();
    else
        close();
    // The tag works once: it is reset as the web panel comes back, so the next close does not show
    // the panel again.
    if (HomeTag == 1) {
        HomeTag = 0;
        WebPanel->show();
    }
}
