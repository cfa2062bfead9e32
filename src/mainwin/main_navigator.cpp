// The navigator: the application menu and the navigation bar built from the catalogue
// (usys_system) for the logged-in user, the list of his applications, icons and bar styles.
#include "mainwin/main.h"

#include "core/AppCatalog.h"
#include "core/DictLookup.h"
#include "core/Globals.h"
#include "core/ProgramSettings.h"
#include "core/UserLogin.h"
#include "mainwin/MainLogic.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/settings/AppPaths.h"
#include "platform/ui/OutlookBar.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStackedWidget>
#include <QToolBar>
#include <QTreeWidget>

namespace {

// Runs a probe and turns an exception into false, so a failed lookup in BuildMenuLevel costs one
// optional menu entry and not the rest of the row. The result is converted to bool, so a nonzero
// count passes as true.
template <typename F>
bool orFalse(F &&f)
{
    try {
        return f();
    } catch (...) {
        return false;
    }
}

} // namespace

// Both flags are input and output: the caller must set them first. BuildMenuLevel and
// CollectUserApps start them from the row's shared mark.
void TfrmMain::GetUserRights(const QVariant &appId, bool &browse, bool &update)
{
    // Unlike the login's rights read, a shared application without a rights row keeps the
    // caller's values here.
    TAppRights rights;
    // Seeding the record with the caller's values is what lets them survive when ReadUserRights
    // leaves a field alone.
    rights.browseRight = browse;
    rights.updateRight = update;
    ReadUserRights(CurUserName, appId, false, rights);
    browse = rights.browseRight;
    update = rights.updateRight;
}

// Rebuilds the list, the menu bar and the navigation bar from nothing. It can run again in the
// same session, as btnTreeClick does after the tree was edited, so all lookup state has to be
// emptied before the walk starts.
void TfrmMain::BuildMenus()
{
    // 1.
    TreeView1->clear();
    // BuildMenuLevel and CollectUserApps skip codes found here. With the last walk's codes still
    // in it, "0" would count as done and the rebuild would end with no entries.
    m_walked.clear();
    m_treeNodes.clear();
    // 2. The reduced desktop has no menu and no bar, only the list.
    if (!FullDesktop) {
        CollectUserApps(QStringLiteral("0"));
        return;
    }
    // 3.
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu1->setNativeMenuBar(false);
    setMenuBar(MainMenu1);   // frees the previous one
    // The maps hold plain pointers into the previous menu bar. They must be emptied before the
    // walk, or addMenuItem would hang new entries under menus that go away with the old bar.
    m_menuByName.clear();
    m_itemByName.clear();
    showWindowMenu(false);
    // 4., 5.
    SetOutlookPreset(2);
    mxOutlookBarPro->clear();
    // 6.
    CopyMenuItems(MainMenu2, MainMenu1);
    // 7.
    QCoreApplication::processEvents();
    // The top rows of the catalogue have "0" as their parent code; the walk goes down from there.
    BuildMenuLevel(QStringLiteral("0"));
    QCoreApplication::processEvents();
    // The administration group belongs to the administrator whatever the catalogue holds: the
    // delivered library's rows are the shop's groups only.
    if (CurUserLevel == 0 && !hasSystemGroup())
        BuildSystemGroup();
    // 8.
    try {
        mxOutlookBarPro->setActiveHeader(0);
        mxOutlookBarPro->activeHeader()->setOpen(true);
    } catch (...) {
    }
    // 9.
    PaneStack->setCurrentWidget(mxOutlookBarPro);
    // Runs after the walk because it counts and recaptions the finished top-level entries.
    RefreshMenuStyle();
    // The administrator's 系统 menu stands in the application menu too, which is the bar the
    // full desktop shows; it is visible to the administrator only (UpdateAdminActions).
    if (auto *system = ActionMainMenuBar1->findChild<QAction *>(QStringLiteral("SystemMenu")))
        MainMenu1->addAction(system);
    // The new headers take the look of the picture shown.
    if (mnuBK->isChecked())
        ShowOutlookBackground(true);
}

// Adds one catalogue row to the menus. Rows find each other by "Menu" plus their code: a row 12
// under parent 3 looks up Menu3 and registers itself as Menu12. The parent has to be added first;
// a row whose parent is not found goes straight onto the menu bar.
void TfrmMain::addMenuItem(const QString &child, const QString &parent, const QString &title,
                           int image, bool isDirectory, bool clickable)
{
    const QString parentName = QStringLiteral("Menu") + parent;
    QMenu *parentMenu = m_menuByName.value(parentName);
    if (!parentMenu) {
        // A module with children of its own gets a sub-menu for them.
        if (QAction *item = m_itemByName.value(parentName)) {
            parentMenu = new QMenu(item->text(), MainMenu1);
            item->setMenu(parentMenu);
            // Registered so that the module's next child finds this sub-menu instead of replacing
            // it with a new one.
            m_menuByName.insert(parentName, parentMenu);
        }
    }
    const QString name = QStringLiteral("Menu") + child;
    // The menu bar itself shows an icon instead of the caption: pictures only inside menus.
    const QIcon icon = parentMenu ? ImageList1.value(image) : QIcon();
    if (isDirectory) {
        auto *menu = new QMenu(title, parentMenu ? static_cast<QWidget *>(parentMenu) : MainMenu1);
        menu->setObjectName(name);
        menu->menuAction()->setObjectName(name);
        menu->setIcon(icon);
        if (parentMenu)
            parentMenu->addMenu(menu);
        else
            MainMenu1->addMenu(menu);
        m_menuByName.insert(name, menu);
        return;
    }
    auto *item = new QAction(icon, title, parentMenu ? static_cast<QObject *>(parentMenu)
                                                     : MainMenu1);
    item->setObjectName(name);
    // The opener decides by the item's image.
    item->setProperty("imageIndex", image);
    if (clickable)
        connect(item, &QAction::triggered, this, [this, item] { MenuItemClick(item); });
    if (parentMenu)
        parentMenu->addAction(item);
    else
        MainMenu1->addAction(item);
    // Plain entries are kept apart from menus, so that the lookup above can tell a parent that
    // still needs a sub-menu from one that has it.
    m_itemByName.insert(name, item);
}

// Buttons go under the header added last, so the grouping comes purely from call order:
// BuildMenuLevel adds a directory's header before it walks the directory's modules. A tag of -1
// marks an external program, which OutLookItemClick starts instead of opening a module.
void TfrmMain::addBarButton(const QString &title, int imageIndex, int tag)
{
    OutlookHeader *h = mxOutlookBarPro->headers().isEmpty()
                           ? nullptr
                           : mxOutlookBarPro->headers().last();
    // A module met before the first directory still needs a header to sit under, so a general one
    // is made.
    if (!h) {
        h = mxOutlookBarPro->addHeader(QStringLiteral("分组目录"), imageIndex);
        h->setOpen(true);
    }
    h->addButton(title, imageIndex, tag);
}

// Walks the catalogue depth first. Each row is entered into the menu, bar and tree before its
// children are visited, because they look up their parent by code. Directories are added without a
// rights check; modules only when ModuleVisible allows it. Children are walked even below a module
// that was left out.
void TfrmMain::BuildMenuLevel(const QString &parent)
{
    // A catalogue whose codes lead back to an ancestor would be walked without end.
    if (m_walked.contains(parent))
        return;
    m_walked.insert(parent);
    const QList<CatalogNode> rows = CatalogChildren(parent);
    // Counts the directories of this level only and serves as the icon for rows without one of
    // their own. For a directory, a module and a second directory the defaults are 0, 1 and 1.
    int n = 0;
    for (const CatalogNode &row : rows) {
        const NodeKind kind = NodeKindOf(row.flag, row.firstTable);
        // The resource tree shows the catalogue as the menus do, so that its commands (new
        // applications, rename, order) have the rows to work on.
        QTreeWidgetItem *treeParent = m_treeNodes.value(row.parent.trimmed());
        if (kind == NodeKind::Directory) {
            OutlookHeader *h = mxOutlookBarPro->addHeader(row.title, GetIconIndex(row.title, n));
            // The count already includes the header just added, so only the first header of the
            // whole bar starts open.
            h->setOpen(mxOutlookBarPro->headerCount() == 1);
            addMenuItem(row.child, row.parent.trimmed(), row.title, 0, true, false);
            m_treeNodes.insert(row.child.trimmed(),
                               AddTreeItem(treeParent, row.title, 0, row.id.toInt()));
            ++n;
        } else {
            bool browse = row.shared;
            bool update = row.shared;
            GetUserRights(row.id, browse, update);
            if (ModuleVisible(CurUserLevel, row.owner, CurUserName, browse, update)) {
                int image = -1;
                // The image is more than a picture: MenuItemClick branches on it. 0 makes a click
                // do nothing, 3 prefers the row with flag "1" and opens it as a grid, 1 and 2
                // prefer flag "0", and 8 and above are looked up as external programs. Renumbering
                // the pictures changes what the entries open.
                switch (kind) {
                case NodeKind::External:
                    image = ExternalModuleImage(row.exeFileName);
                    // No stock picture fits, so the program's own icon is appended to ImageList1.
                    // The list must already hold at least eight pictures, or the new index would
                    // fall into the range MenuItemClick reads as another kind.
                    if (image < 0)
                        image = AddProgramIcon(row.exeFileName);
                    break;
                case NodeKind::Function: image = 2; break;
                case NodeKind::NoTable: image = 0; break;
                case NodeKind::TableWindow: image = 3; break;
                case NodeKind::DataWindow: image = 1; break;
                default: break;
                }
                addMenuItem(row.child, row.parent, row.title, image, false, true);
                // The tree's pictures: 1 data form, 2 function, 3 table, 8 and on external.
                const int treeImage = kind == NodeKind::External ? qMax(image, 8)
                                      : kind == NodeKind::Function    ? 2
                                      : kind == NodeKind::TableWindow ? 3
                                                                      : 1;
                m_treeNodes.insert(row.child.trimmed(),
                                   AddTreeItem(treeParent, row.title, treeImage, row.id.toInt()));
                addBarButton(row.title, GetIconIndex(row.title, n),
                             kind == NodeKind::External ? -1 : 0);
                SharedAppList << row.title;
                if (kind == NodeKind::DataWindow) {
                    // A data window's entry becomes the head of a sub-menu offering the ways to
                    // open it. addMenuItem has just registered it under this name.
                    QAction *item = m_itemByName.value(QStringLiteral("Menu") + row.child);
                    auto *sub = new QMenu(row.title, MainMenu1);
                    // Drops the click connection made by addMenuItem; from here on the entry only
                    // unfolds its sub-menu.
                    item->disconnect(this);
                    // An entry directly on the menu bar gets no picture, since the bar would show
                    // it in place of the caption.
                    if (item->parent() != MainMenu1)
                        item->setIcon(ImageList1.value(0));
                    item->setProperty("imageIndex", 0);
                    item->setMenu(sub);
                    // Catalogue children of this module are walked next and join this sub-menu.
                    // Without the entry addMenuItem would give the item a fresh menu and the
                    // choices below would be lost.
                    m_menuByName.insert(QStringLiteral("Menu") + row.child, sub);
                    auto add = [&](const QString &caption, int img) {
                        QAction *a = sub->addAction(ImageList1.value(img), caption);
                        a->setProperty("imageIndex", img);
                        connect(a, &QAction::triggered, this, [this, a] { MenuItemClick(a); });
                    };
                    // The same title twice on purpose: image 3 opens the module as a grid, image 1
                    // as its data form.
                    add(row.title, 3);
                    add(row.title, 1);
                    // MenuItemClick cuts these suffixes off again by length, two bytes a
                    // character: 6 for 代码表, 4 for 列表 and 统计. A changed suffix needs the matching
                    // length there.
                    if (orFalse([&] { return HasCodeTables(row.title); }))
                        add(row.title + QStringLiteral("代码表"), 7);
                    if (orFalse([&] { return HasValueLists(row.title); }))
                        add(row.title + QStringLiteral("列表"), 6);
                    if (orFalse([&] { return CountCountFields(row.title); }))
                        add(row.title + QStringLiteral("统计"), 5);
                }
            }
        }
        try {
            BuildMenuLevel(row.child);
        } catch (...) {
            // A broken branch costs only itself.
        }
    }
}

// The walk for the reduced desktop: it gathers titles and builds no menu, bar or tree. Unlike
// BuildMenuLevel it does not tell directories from modules, so a directory that passes the rights
// check is listed too.
void TfrmMain::CollectUserApps(const QString &parent)
{
    // Ends a circular catalogue: if A leads to B and B back to A, the second visit to A returns
    // here.
    if (m_walked.contains(parent))
        return;
    m_walked.insert(parent);
    const QList<CatalogNode> rows = CatalogChildren(parent);
    for (const CatalogNode &row : rows) {
        bool browse = row.shared;
        bool update = row.shared;
        GetUserRights(row.id, browse, update);
        if (ModuleVisible(CurUserLevel, row.owner, CurUserName, browse, update))
            SharedAppList << row.title;
        // A failure below one row leaves its siblings to be collected.
        try {
            CollectUserApps(row.child);
        } catch (...) {
        }
    }
}

namespace {

// The number a copied style entry carries as its data; other entries get 0. The caption is
// compared exactly, so a renamed entry loses its number.
int copiedTag(const QString &caption)
{
    if (caption == QLatin1String("Outlook风格"))
        return 3;
    if (caption == QLatin1String("2000风格"))
        return 9;
    if (caption == QLatin1String("XP风格"))
        return 10;
    return 0;
}

// Copies a menu level by level. A null target means the top level, where entries go onto the bar
// itself. The copies hold no logic of their own: a click on one triggers the original action.
void copyInto(QMenu *source, QMenu *target, QMenuBar *bar, QObject *owner)
{
    for (QAction *item : source->actions()) {
        if (item->isSeparator()) {
            if (target)
                target->addSeparator();
            else
                bar->addSeparator();
            continue;
        }
        // The added "1" keeps the names of copy and original apart, so About is copied as About1.
        const QString name = item->objectName() + QLatin1Char('1');
        if (QMenu *sub = item->menu()) {
            auto *copy = new QMenu(item->text(), target ? static_cast<QWidget *>(target) : bar);
            copy->setObjectName(name);
            copy->menuAction()->setObjectName(name);
            copy->setIcon(item->icon());
            if (target)
                target->addMenu(copy);
            else
                bar->addMenu(copy);
            // The sub-menu is copied as it stands now; entries added to the original later do not
            // appear in the copy.
            copyInto(sub, copy, bar, owner);
            continue;
        }
        // Owned by the target menu or the bar, so the copies go when BuildMenus replaces the bar.
        auto *copy = new QAction(item->icon(), item->text(),
                                 target ? static_cast<QObject *>(target) : bar);
        copy->setObjectName(name);
        copy->setData(copiedTag(item->text()));
        copy->setStatusTip(item->statusTip());
        // A command the window disables looks disabled in the copy as well. A hidden command
        // reads as disabled too, though it runs: its copy, which is always shown, stays usable.
        const auto follow = [item, copy] {
            copy->setEnabled(item->isEnabled() || !item->isVisible());
        };
        // The signal reports changes only, so the present state has to be taken over once by hand.
        follow();
        // The copy is the connection's context: once it is destroyed the original no longer calls
        // into it.
        QObject::connect(item, &QAction::enabledChanged, copy, follow);
        QObject::connect(copy, &QAction::triggered, item, &QAction::trigger);
        if (target)
            target->addAction(copy);
        else
            bar->addAction(copy);
    }
}

} // namespace

void TfrmMain::CopyMenuItems(QMenu *source, QMenuBar *into)
{
    copyInto(source, nullptr, into, this);
}

// Finishes the application menu: hot keys for the top entries, the choice of the visible bar, then
// the entries of MainMenu3. Those are appended last and therefore get no hot key here.
void TfrmMain::RefreshMenuStyle()
{
    const QList<QAction *> top = MainMenu1->actions();
    QStringList captions;
    for (const QAction *a : top)
        captions << a->text();
    const QStringList hot = MenuHotKeyCaptions(captions);
    // The first entry keeps its caption. MenuHotKeyCaptions has to return one text for each
    // caption passed in, as the lists are read by the same index.
    for (int i = 1; i < top.size(); ++i)
        top[i]->setText(hot.at(i));
    // The application menu takes the place of the action bar only when it has at least three top
    // entries; ApplyMenuChoice uses the same limit.
    if (top.size() > 2) {
        ActionMainMenuBarHost->setVisible(false);
        showWindowMenu(true);
    }
    CopyMenuItems(MainMenu3, MainMenu1);
    // Comes last so that it overrides the choice above: the reduced desktop shows no window menu.
    if (!FullDesktop)
        showWindowMenu(false);
}

// Appends the icon to both lists and returns its place in ImageList1: with 12 pictures there
// before, the result is 12.
int TfrmMain::AddProgramIcon(const QString &fileName)
{
    const QIcon icon = QFileIconProvider().icon(QFileInfo(AppPaths::path(fileName)));
    ImageList3 << icon;
    ImageList1 << icon;
    return int(ImageList1.size()) - 1;
}

// Has two different fallbacks. A title without a row, or a row without an icon, gives the caller's
// default; a failed query, a missing column or a value that is no number gives 1.
int TfrmMain::GetIconIndex(const QString &title, int defaultIndex)
{
    QSqlQuery q;
    try {
        q = Db::run(Db::shared(),
                    QStringLiteral("Select * from   usys_system  where Apptitle=:Apptitle  "),
                    {{QStringLiteral(":Apptitle"), title}});
    } catch (const DbError &) {
        return 1;
    }
    if (!q.next())
        return defaultIndex;
    const int column = q.record().indexOf(QStringLiteral("IconIndex"));
    if (column < 0)
        return 1;
    const QVariant v = q.value(column);
    // No icon chosen yet: the place of the row decides.
    if (v.isNull())
        return defaultIndex;
    bool ok = false;
    const int index = v.toInt(&ok);
    return ok ? index : 1;
}

// Stores by title, so rows sharing a title change together. A database error is not caught here
// and reaches the caller.
void TfrmMain::SetIconIndex(const QString &title, int index)
{
    Db::run(Db::shared(),
            QStringLiteral("update usys_system  set IconIndex=:Index where Apptitle=:Apptitle "),
            {{QStringLiteral(":Index"), index}, {QStringLiteral(":Apptitle"), title}});
}

// Fills the two icon choosers, IconMenu2 for buttons and IconMenu1 for headers. An entry's number
// is its index in the image list, and that same number is stored as the IconIndex, so reordering
// the images changes the icons already chosen.
void TfrmMain::BuildIconMenus()
{
    // Without this a second call would list every icon twice.
    ClearIconMenus();
    for (int i = 0; i < ImageList2.size(); ++i) {
        QAction *a = IconMenu2->addAction(ImageList2.at(i), QString::number(i));
        a->setObjectName(QStringLiteral("iconmenux%1").arg(i));
        a->setData(i);
        connect(a, &QAction::triggered, this, [this, i] { IconMenu2Click(i); });
    }
    for (int i = 0; i < ImageList4.size(); ++i) {
        QAction *a = IconMenu1->addAction(ImageList4.at(i), QString::number(i));
        a->setData(i);
        connect(a, &QAction::triggered, this, [this, i] { IconMenu1Click(i); });
    }
}

void TfrmMain::ClearIconMenus()
{
    IconMenu1->clear();
    IconMenu2->clear();
}

// popup() returns before anything is chosen, so the clicked button or header is remembered for
// IconMenu2Click or IconMenu1Click to work on.
void TfrmMain::mxOutlookBarProContextPopup(OutlookHeader *header, OutlookButton *button,
                                           const QPoint &globalPos, bool *handled)
{
    if (button) {
        PopupButton = button;
        IconMenu2->popup(globalPos);
    } else {
        PopupHeader = header;
        IconMenu1->popup(globalPos);
    }
    *handled = true;
}

void TfrmMain::IconMenu2Click(int tag)
{
    if (!PopupButton)
        return;
    // The bar changes at once; the line after it makes the choice last, as GetIconIndex reads it
    // at the next build.
    PopupButton->setImageIndex(tag);
    SetIconIndex(PopupButton->caption(), tag);
}

void TfrmMain::IconMenu1Click(int tag)
{
    if (!PopupHeader)
        return;
    PopupHeader->setImageIndex(tag);
    SetIconIndex(PopupHeader->caption(), tag);
}

// Brings the navigation bar to the front, applies the chosen style and writes its number to the
// settings.
void TfrmMain::Outlook1Click(int tag)
{
    for (QAction *a : std::as_const(StyleItems))
        a->setChecked(false);
    PaneStack->setCurrentWidget(mxOutlookBarPro);
    SetOutlookPreset(tag);
    iniWrite(*ProgramIni2, Ini::OutlookStyle, tag);
}

// Works on the headers that exist at the moment of the call, so it has to be repeated after the
// bar is rebuilt.
void TfrmMain::ShowOutlookBackground(bool on)
{
    mxOutlookBarPro->setBackgroundStyle(on ? OutlookBar::TiledBitmap : OutlookBar::Solid);
    for (OutlookHeader *h : mxOutlookBarPro->headers()) {
        h->backgroundAlpha = on ? 255 : 150;
        h->backgroundTransparent = true;
        h->backgroundColor = VclColor(on ? 0x800000 : 0xFFFFFF);
        h->refreshLook();
    }
}

void TfrmMain::mnuBKClick()
{
    // Showing a picture that was never chosen asks for one first.
    if (mnuBK->isChecked() && mxOutlookBarPro->backgroundBitmap().isNull()
        && !mnuOpenPictClick()) {
        // The choice was cancelled or the file could not be loaded: the mark is taken back so that
        // it does not claim a picture that is not there.
        mnuBK->setChecked(false);
        return;
    }
    ShowOutlookBackground(mnuBK->isChecked());
}

// Returns true only when a picture was loaded and set. On cancel or an unreadable file the
// previous picture stays. It does not switch the display on; that is left to the caller.
bool TfrmMain::mnuOpenPictClick()
{
    const QString file = chooseFile(QString(), QStringLiteral("Bitmaps (*.bmp)|*.bmp"));
    if (file.isEmpty())
        return false;
    QPixmap pm;
    if (!pm.load(file))
        return false;
    mxOutlookBarPro->setBackgroundBitmap(pm);
    return true;
}

void TfrmMain::CloseAllChildren()
{
    // A child window may refuse to close; the grid tool bar is hidden in either case.
    MdiClient->closeAllSubWindows();
    ActionToolBar2->setVisible(false);
}

void TfrmMain::btnTreeClick()
{
    // With TreeView3 in front the button offers its menu and switches nothing.
    if (PaneStack->currentWidget() == TreeView3) {
        OpenPopupMenu->popup(QCursor::pos());
        return;
    }
    try {
        QAction *tree = action(QStringLiteral("usys_DataTable"));
        // The mark is shared with the data-table list and outlives a rebuild of the bar: what
        // is in front decides, so that one click always brings the tree or takes it away.
        tree->setChecked(PaneStack->currentWidget() != TreeView1);
        if (tree->isChecked()) {
            PaneStack->setCurrentWidget(TreeView1);
            // Edits are counted from the moment the tree is shown, so leaving it untouched costs
            // no rebuild.
            TreeEdited = false;
        } else {
            PaneStack->setCurrentWidget(mxOutlookBarPro);
            // Lets the switch to the bar be painted before the slower rebuild begins.
            QCoreApplication::processEvents();
            if (TreeEdited)
                BuildMenus();
            TreeEdited = false;
        }
    } catch (...) {
    }
}

// Switches between the window menu and the action bar, showing one and hiding the other. Before
// login only the action bar is brought up.
void TfrmMain::UserMenuExecute()
{
    if (m_windowMenuShown) {
        // Only level 0, the administrator, may go back to the action bar; for other users the
        // command ends here.
        if (CurUserLevel != 0)
            return;
        showWindowMenu(false);
        ActionMainMenuBarHost->setVisible(true);
    } else if (LoggedIn) {
        showWindowMenu(true);
        ActionMainMenuBarHost->setVisible(false);
    } else {
        ActionMainMenuBarHost->setVisible(true);
    }
}
