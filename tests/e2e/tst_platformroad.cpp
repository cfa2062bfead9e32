// A new user's road through the platform of the real main window on the delivered shop library:
// the login of the only user, the resource tree, the first table application and data form made
// from the library's own tables, and the definition windows reached from the menus.

#include "apps/AppsInstall.h"
#include "core/AppServices.h"
#include "core/Globals.h"
#include "core/GridWindowApi.h"
#include "core/Connectdb.h"
#include "core/DataModule.h"
#include "core/Login.h"
#include "core/ProgramSettings.h"
#include "apps/CreateFormNew.h"
#include "apps/Template.h"
#include "grid/GridInstall.h"
#include "grid/calcfield.h"
#include "grid/dbgrid.h"
#include "grid/mutichoose.h"
#include "grid/relation.h"
#include "mainwin/MainInstall.h"
#include "mainwin/main.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/settings/ProfileFile.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/OutlookBar.h"
#include "shop/ShopWindows.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

namespace {

class Road
{
public:
    TestEnv env;
    std::unique_ptr<TfrmMain> main;
    ModalScript script;

    // The delivered library; the one user logs in with the login dialog's 确认 alone.
    QString open()
    {
        Clock::set(QDateTime(QDate(2007, 1, 5), QTime(10, 0)));
        const QString made = TestShop::openLibrary(env);
        if (!made.isEmpty())
            return made;
        if (TestDb::scalar(QStringLiteral("select count(*) from usys_users")).toInt() != 1)
            return QStringLiteral("the library should hold its one user");
        Db::shared().close();
        install();
        return start();
    }
    // The program's windows, as its main() installs them.
    static void install()
    {
        AppServices::clear();
        InstallGridWindow();
        InstallApps();
        InstallShopWindows();
        InstallMainWindow();
        SetLoginQuitHook([] {});
    }

    // The program started again on the same folder.
    QString start()
    {
        script.on<TfrmLogin>("确认 with the user the dialog chose", [](TfrmLogin *d) {
            d->Password->clear();
            QTest::mouseClick(d->btnOk, Qt::LeftButton);
        });
        main = std::make_unique<TfrmMain>();
        main->resize(1200, 800);
        main->show();
        main->FormActivate();
        QCoreApplication::processEvents();
        if (CurUserName != QLatin1String("admin"))
            return QStringLiteral("admin is not logged in: ") + script.failures().join(';')
                   + env.msgs().texts().join(';');
        return QString();
    }
    QString restart()
    {
        closeWindows();
        main.reset();
        Db::shared().close();
        // Nothing of the first run is left in memory: only the library and the settings.
        resetSharedState();
        install();
        Clock::set(QDateTime(QDate(2007, 1, 6), QTime(9, 0)));
        return start();
    }

    void closeWindows()
    {
        if (!main)
            return;
        // The grid window's close box, as the user closes it.
        for (int i = 0; frmDBGrid && i < 5; ++i) {
            frmDBGrid->window()->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        main->CloseAllChildren();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ~Road()
    {
        closeWindows();
        main.reset();
        AppServices::clear();
        SetLoginQuitHook(nullptr);
        InstallMainWindow();
    }

    QMenu *systemMenu() const
    {
        for (auto *bar : main->findChildren<QMenuBar *>()) {
            if (!bar->isVisible())
                continue;
            for (QAction *a : bar->actions())
                if (a->objectName() == u"SystemMenu" && a->isVisible())
                    return a->menu();
        }
        return nullptr;
    }
    static QAction *item(QMenu *menu, const QString &caption)
    {
        if (!menu)
            return nullptr;
        for (QAction *a : menu->actions())
            if (a->text() == caption && a->isVisible() && a->isEnabled())
                return a;
        return nullptr;
    }
    bool pickSystemItem(const QString &caption)
    {
        QAction *a = item(systemMenu(), caption);
        if (a)
            a->trigger();
        return a;
    }
    // 文件 → 树型窗口 of the menu bar the window shows.
    bool pickFileItem(const QString &caption)
    {
        for (auto *bar : main->findChildren<QMenuBar *>()) {
            if (!bar->isVisible())
                continue;
            for (QAction *top : bar->actions()) {
                if (!top->menu() || top->text() != u"文件(&F)")
                    continue;
                for (QAction *a : top->menu()->actions()) {
                    if (QAction *found = item(a->menu(), caption)) {
                        found->trigger();
                        return true;
                    }
                }
                if (QAction *found = item(top->menu(), caption)) {
                    found->trigger();
                    return true;
                }
            }
        }
        return false;
    }

    QTreeWidget *tree(const char *name) const
    {
        return main->findChild<QTreeWidget *>(QString::fromLatin1(name));
    }
    QWidget *paneInFront() const
    {
        return main->findChild<QStackedWidget *>(QStringLiteral("PaneStack"))->currentWidget();
    }
    static QTreeWidgetItem *node(QTreeWidget *tree, const QString &text)
    {
        const QList<QTreeWidgetItem *> found
            = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.value(0);
    }
    static void click(QTreeWidget *tree, QTreeWidgetItem *node,
                      Qt::MouseButton button = Qt::LeftButton)
    {
        tree->scrollToItem(node);
        QTest::mouseClick(tree->viewport(), button, {}, tree->visualItemRect(node).center());
    }
    static void doubleClick(QTreeWidget *tree, QTreeWidgetItem *node)
    {
        click(tree, node);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {},
                           tree->visualItemRect(node).center());
    }
    // Right button on the selected node of the resource tree, then the item of its menu.
    bool treeMenu(QTreeWidgetItem *node, const QString &submenu, const QString &caption)
    {
        QTreeWidget *t = tree("TreeView1");
        click(t, node);
        QTest::mousePress(t->viewport(), Qt::RightButton, {}, t->visualItemRect(node).center());
        auto *popup = main->findChild<QMenu *>(QStringLiteral("PopupMenuCenter"));
        if (!popup->isVisible())
            return false;
        QMenu *menu = popup;
        if (!submenu.isEmpty()) {
            menu = nullptr;
            for (QAction *a : popup->actions())
                if (a->text() == submenu)
                    menu = a->menu();
        }
        QAction *a = item(menu, caption);
        popup->hide();
        if (a)
            a->trigger();
        return a;
    }
    // A table of the library through 系统 → 数据表 and a click on it.
    bool pickTable(const QString &table)
    {
        if (paneInFront() != tree("TreeView2") && !pickSystemItem(QStringLiteral("数据表")))
            return false;
        if (paneInFront() != tree("TreeView2"))
            return false;
        QTreeWidgetItem *n = node(tree("TreeView2"), table);
        if (!n)
            return false;
        click(tree("TreeView2"), n);
        return true;
    }
    // The resource tree brought to the front through 文件 → 树型窗口.
    bool showResourceTree()
    {
        if (paneInFront() == tree("TreeView1"))
            return true;
        return pickFileItem(QStringLiteral("树型窗口")) && paneInFront() == tree("TreeView1");
    }
};

int catalogRows(const QString &title, const QString &flag, const QString &table)
{
    return TestDb::scalar(QStringLiteral("select count(*) from usys_system where AppTitle=? "
                                         "and Flag=? and FirstTable=?"),
                          {title, flag, table})
        .toInt();
}

} // namespace

class TestPlatformRoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstApplication();
    void definitionsOfAGridApplication();
    void pickerOfADataForm();
    void attachmentOfADataForm();
    void tillStartsOnItsServer();
};

// Login without choosing, the library's tables, a table application and a data form made over
// spxx from the resource tree, both still there after the navigator is rebuilt and after a restart.
void TestPlatformRoad::firstApplication()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    QTreeWidget *resources = road.tree("TreeView1");
    // The delivered catalogue shows in the resource tree.
    QVERIFY(resources->topLevelItemCount() > 0);
    QTreeWidgetItem *group = resources->topLevelItem(0);
    QCOMPARE(Road::node(resources, group->text(0)), group);

    // The data tables of the library, without its system tables.
    QVERIFY(road.pickTable(QStringLiteral("spxx")));
    QTreeWidget *tables = road.tree("TreeView2");
    QStringList names;
    for (int i = 0; i < tables->topLevelItem(0)->childCount(); ++i)
        names << tables->topLevelItem(0)->child(i)->text(0);
    QVERIFY(names.contains(QStringLiteral("kc")));
    for (const QString &n : names)
        QVERIFY2(!n.startsWith(QLatin1String("usys_"), Qt::CaseInsensitive), qPrintable(n));
    QCOMPARE(CurAppFirstTable, QStringLiteral("spxx"));
    QVERIFY(frmDBGrid);
    QCOMPARE(frmDBGrid->moduleTitle(), QStringLiteral("spxx"));
    road.closeWindows();

    // 表格应用 in a directory of the resource tree.
    QVERIFY(road.showResourceTree());
    group = resources->topLevelItem(0);
    QVERIFY(road.treeMenu(group, QStringLiteral("新建应用"), QStringLiteral("表格应用(&G)...")));
    QVERIFY2(road.env.msgs().messages().isEmpty(), qPrintable(road.env.msgs().texts().join(';')));
    const QString grid = QStringLiteral("创建数据窗口");
    QCOMPARE(catalogRows(grid, QStringLiteral("1"), QStringLiteral("spxx")), 1);
    QVERIFY(frmDBGrid);
    QCOMPARE(frmDBGrid->moduleTitle(), grid);
    QVERIFY(frmDBGrid->currentDataSet());
    QVERIFY(frmDBGrid->currentDataSet()->recordCount() > 0);
    QVERIFY(road.main->grab().save(screenshotPath(QStringLiteral("first-grid-application-tree.png"))));
    QVERIFY(frmDBGrid->window()->grab().save(
        screenshotPath(QStringLiteral("first-grid-application.png"))));
    road.closeWindows();

    // 新建窗体 over another table.
    QVERIFY(road.pickTable(QStringLiteral("khxx")));
    road.closeWindows();
    QVERIFY(road.showResourceTree());
    QVERIFY(road.treeMenu(resources->topLevelItem(0), QStringLiteral("新建应用"),
                          QStringLiteral("新建窗体(&N)...")));
    QVERIFY2(road.env.msgs().messages().isEmpty(), qPrintable(road.env.msgs().texts().join(';')));
    const QString form = TestDb::scalar(QStringLiteral("select AppTitle from usys_system "
                                                       "where Flag='0' and FirstTable='khxx'"))
                             .toString();
    QVERIFY(!form.isEmpty());

    // The navigator rebuilt (the tree's 刷新): both are in the tree and the menus.
    QVERIFY(road.treeMenu(resources->topLevelItem(0), QString(), QStringLiteral("刷新")));
    QVERIFY(SharedAppList.contains(grid));
    QVERIFY(SharedAppList.contains(form));
    QVERIFY(road.showResourceTree());
    QTreeWidgetItem *gridNode = Road::node(resources, grid);
    QVERIFY(gridNode);
    Road::doubleClick(resources, gridNode);
    QVERIFY(frmDBGrid);
    QCOMPARE(frmDBGrid->moduleTitle(), grid);
    road.closeWindows();

    // And after a restart.
    const QString again = road.restart();
    QVERIFY2(again.isEmpty(), qPrintable(again));
    QVERIFY(SharedAppList.contains(grid));
    QVERIFY(road.showResourceTree());
    gridNode = Road::node(road.tree("TreeView1"), grid);
    QVERIFY(gridNode);
    QVERIFY(Road::node(road.tree("TreeView1"), form));
    Road::doubleClick(road.tree("TreeView1"), gridNode);
    QVERIFY(frmDBGrid);
    QCOMPARE(frmDBGrid->moduleTitle(), grid);

    QVERIFY(road.script.failures().isEmpty());
}

// On a table application: 计算字段 from the grid window's 设置 menu, 主子表 from the grid tool
// bar, 模板定义 from the 系统 menu.
void TestPlatformRoad::definitionsOfAGridApplication()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    QVERIFY(road.pickTable(QStringLiteral("spxx")));
    road.closeWindows();
    QVERIFY(road.showResourceTree());
    QTreeWidget *resources = road.tree("TreeView1");
    QVERIFY(road.treeMenu(resources->topLevelItem(0), QStringLiteral("新建应用"),
                          QStringLiteral("表格应用(&G)...")));
    auto *grid = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
    QVERIFY(grid);

    // A calculated column: the margin of each goods.
    road.script.on<TfrmCalc>("define the column", [](TfrmCalc *d) {
        d->Edit3->setText(QStringLiteral("毛利"));
        d->Edit2->setText(QStringLiteral("sj - jj"));
        QTest::mouseClick(d->btnOK, Qt::LeftButton);
    });
    auto *setMenu = grid->findChild<QMenu *>(QStringLiteral("PopupMenuSet"));
    QVERIFY(setMenu);
    QAction *calc = Road::item(setMenu, QStringLiteral("计算字段"));
    QVERIFY(calc);
    calc->trigger();
    QVERIFY2(road.script.finished(), qPrintable(road.script.failures().join(';')));
    DataGrid *cells = grid->grid();
    int column = -1;
    for (int c = 0; c < cells->columnCount(); ++c)
        if (cells->column(c).title == u"毛利")
            column = c;
    QVERIFY(column >= 0);
    DataSet *ds = grid->currentDataSet();
    ds->first();
    const double margin = ds->fieldByName(QStringLiteral("sj"))->asFloat()
                          - ds->fieldByName(QStringLiteral("jj"))->asFloat();
    QCOMPARE(cells->cellText(0, column).toDouble(), margin);
    // The definition is the view's: the window opened again shows it.
    road.closeWindows();
    QVERIFY(road.showResourceTree());
    Road::doubleClick(resources, Road::node(resources, QStringLiteral("创建数据窗口")));
    grid = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
    QVERIFY(grid);
    bool shown = false;
    for (int c = 0; c < grid->grid()->columnCount(); ++c)
        shown = shown || grid->grid()->column(c).title == u"毛利";
    QVERIFY(shown);

    // 主子表 on the grid tool bar.
    bool relation = false;
    road.script.on<TfrmRelation>("the master/detail definition", [&relation](TfrmRelation *d) {
        relation = true;
        d->reject();
    });
    auto *bar = road.main->findChild<QToolBar *>(QStringLiteral("ActionToolBar2"));
    QVERIFY(bar->isVisible());
    auto *button = qobject_cast<QToolButton *>(
        bar->widgetForAction(road.main->action(QStringLiteral("Relation"))));
    QVERIFY(button && button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY2(relation, qPrintable(road.script.failures().join(';')));

    // 模板定义 in the administrator's 系统 menu.
    bool templates = false;
    road.script.on<TfrmTemplate>("the template definitions", [&templates](TfrmTemplate *d) {
        templates = true;
        d->reject();
    });
    QVERIFY(road.pickSystemItem(QStringLiteral("模板定义(&M)...")));
    QVERIFY2(templates, qPrintable(road.script.failures().join(';')));
}

// A data form made over the customers, opened as a user opens it: its button in the navigator,
// the grid window, its 窗体 on the tool bar. The "…" beside a field that takes several values offers
// the field's list; the values ticked there are what the record keeps, and the status line
// counts the records.
void TestPlatformRoad::pickerOfADataForm()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    QVERIFY(road.pickTable(QStringLiteral("khxx")));
    road.closeWindows();
    QVERIFY(road.showResourceTree());
    QTreeWidget *resources = road.tree("TreeView1");
    QVERIFY(road.treeMenu(resources->topLevelItem(0), QStringLiteral("新建应用"),
                          QStringLiteral("新建窗体(&N)...")));
    const QString form = TestDb::scalar(QStringLiteral("select AppTitle from usys_system "
                                                       "where Flag='0' and FirstTable='khxx'"))
                             .toString();
    QVERIFY(!form.isEmpty());
    // The customer's contact takes several of three values, as the dictionary editor marks it.
    QVERIFY(TestDb::exec(QStringLiteral("insert into usys_dict (TableName, EField, isDefine, "
                                        "Range, chooseWindow) values (?, 'lxr', '1', ?, 1)"),
                         {form, QStringLiteral("老客户\r\n批发\r\n月结")}));
    const int customers = TestDb::scalar(QStringLiteral("select count(*) from khxx")).toInt();
    QVERIFY(customers > 0);

    // 刷新 puts the form into the navigator; 文件 → 树型窗口 brings the navigator back.
    QVERIFY(road.treeMenu(resources->topLevelItem(0), QString(), QStringLiteral("刷新")));
    if (road.paneInFront() == resources)
        QVERIFY(road.pickFileItem(QStringLiteral("树型窗口")));
    auto *bar = road.main->findChild<OutlookBar *>();
    QVERIFY(bar);
    QCOMPARE(road.paneInFront(), static_cast<QWidget *>(bar));
    OutlookButton *button = nullptr;
    for (OutlookHeader *h : bar->headers()) {
        for (OutlookButton *b : h->buttons()) {
            if (b->caption() != form)
                continue;
            if (!h->isOpen())
                QTest::mouseClick(h->title(), Qt::LeftButton);
            button = b;
        }
    }
    QVERIFY2(button, qPrintable(form));
    QVERIFY(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(frmDBGrid);
    QCOMPARE(frmDBGrid->moduleTitle(), form);
    QWidget *grid = frmDBGrid->window();

    QString recordNumber;
    QStringList offered, checkedBefore;
    QString picked;
    road.script.on<TfrmMdiChildNew>("the record in the data form", [&](TfrmMdiChildNew *f) {
        if (auto *number = f->findChild<QLabel *>(QStringLiteral("RecordNumber")))
            recordNumber = number->text();
        QToolButton *picker = nullptr;
        for (auto *b : f->findChildren<QToolButton *>())
            if (b->text() == u"…" && b->isVisible())
                picker = b;
        if (!picker) {
            f->close();
            return;
        }
        QTest::mouseClick(picker, Qt::LeftButton);
        if (auto *edit = f->findChild<QLineEdit *>(picker->toolTip()))
            picked = edit->text();
        f->close();
    });
    road.script.on<TfrmMutiChoose>("tick two values", [&](TfrmMutiChoose *d) {
        auto *list = d->findChild<QListWidget *>(QStringLiteral("CheckListBox1"));
        for (int i = 0; i < list->count(); ++i) {
            offered << list->item(i)->text();
            if (list->item(i)->checkState() == Qt::Checked)
                checkedBefore << list->item(i)->text();
            if (i != 1)
                list->item(i)->setCheckState(Qt::Checked);
        }
        QTest::mouseClick(d->findChild<QWidget *>(QStringLiteral("btnOk")), Qt::LeftButton);
    });
    road.env.msgs().expect(QStringLiteral("正在编辑当前的数据记录，要保存退出吗?"), Msg::Yes);
    QVERIFY(clickButton(grid, QStringLiteral("窗体")));
    QVERIFY2(road.script.finished(), qPrintable(road.script.failures().join(';')));
    QVERIFY2(road.script.failures().isEmpty(), qPrintable(road.script.failures().join(';')));
    QCOMPARE(recordNumber, QStringLiteral("记录数:%1").arg(customers));
    QCOMPARE(offered, (QStringList{"老客户", "批发", "月结"}));
    QVERIFY(checkedBefore.isEmpty());
    QCOMPARE(picked, QStringLiteral("老客户,月结"));
    // Saved on leaving the form.
    QCOMPARE(TestDb::scalar(QStringLiteral("select count(*) from khxx where lxr=?"),
                            {QStringLiteral("老客户,月结")})
                 .toInt(),
             1);
    QVERIFY2(road.env.msgs().pending().isEmpty(), qPrintable(road.env.msgs().pending().join(';')));
}

// A data form over a table with an attachment, made and opened as a user does: the
// attachment's edit has its own place, and the field after it is not laid over it; a click on
// 打印 opens the print menu.
void TestPlatformRoad::attachmentOfADataForm()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    QVERIFY(TestDb::exec(QStringLiteral("create table zlgl (编号 varchar(20), 附件 blob, "
                                        "附件kzm varchar(10), 部门 varchar(20), 备注 varchar(40))")));
    QVERIFY(TestDb::exec(QStringLiteral("insert into zlgl (编号, 部门) values ('G001', '局')")));
    QVERIFY(road.pickTable(QStringLiteral("zlgl")));
    road.closeWindows();
    QVERIFY(road.showResourceTree());
    QTreeWidget *resources = road.tree("TreeView1");
    QVERIFY(road.treeMenu(resources->topLevelItem(0), QStringLiteral("新建应用"),
                          QStringLiteral("新建窗体(&N)...")));
    const QString form = TestDb::scalar(QStringLiteral("select AppTitle from usys_system "
                                                       "where Flag='0' and FirstTable='zlgl'"))
                             .toString();
    QVERIFY(!form.isEmpty());
    QVERIFY(road.treeMenu(resources->topLevelItem(0), QString(), QStringLiteral("刷新")));
    if (road.paneInFront() == resources)
        QVERIFY(road.pickFileItem(QStringLiteral("树型窗口")));
    auto *bar = road.main->findChild<OutlookBar *>();
    QVERIFY(bar);
    OutlookButton *button = nullptr;
    for (OutlookHeader *h : bar->headers()) {
        for (OutlookButton *b : h->buttons()) {
            if (b->caption() != form)
                continue;
            if (!h->isOpen())
                QTest::mouseClick(h->title(), Qt::LeftButton);
            button = b;
        }
    }
    QVERIFY2(button, qPrintable(form));
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(frmDBGrid);
    QWidget *grid = frmDBGrid->window();

    QString reached;
    QStringList overlapping;
    bool printMenuShown = false;
    road.script.on<TfrmMdiChildNew>("the attachment in the data form", [&](TfrmMdiChildNew *f) {
        f->show();
        QCoreApplication::processEvents();
        auto *attachment = f->findChild<QLineEdit *>(QStringLiteral("Edit0"));
        if (attachment) {
            for (auto *w : attachment->parentWidget()->findChildren<QWidget *>(
                     QString(), Qt::FindDirectChildrenOnly)) {
                if (w != attachment && w->property("fieldName").isValid()
                    && w->geometry().intersects(attachment->geometry()))
                    overlapping << w->property("fieldName").toString();
            }
            QWidget *under = attachment->parentWidget()->childAt(
                attachment->geometry().center());
            reached = under ? under->property("fieldName").toString() : QString();
            f->grab().save(screenshotPath(QStringLiteral("dataform_attachment.png")));
        }
        // One click on 打印 opens its menu.
        auto *tools = f->findChild<QToolBar *>(QStringLiteral("ToolBar1"));
        auto *print = tools ? qobject_cast<QToolButton *>(tools->widgetForAction(
                                  f->findChild<QAction *>(QStringLiteral("btnPrint"))))
                            : nullptr;
        if (print) {
            QTimer::singleShot(200, f, [&] {
                auto *menu = f->findChild<QMenu *>(QStringLiteral("PopupMenuPrint"));
                printMenuShown = menu && menu->isVisible();
                if (menu)
                    menu->close();
            });
            QTest::mouseClick(print, Qt::LeftButton);
            QTest::qWait(300);
        }
        f->close();
    });
    QVERIFY(clickButton(grid, QStringLiteral("窗体")));
    QVERIFY2(road.script.finished(), qPrintable(road.script.failures().join(';')));
    QVERIFY2(road.script.failures().isEmpty(), qPrintable(road.script.failures().join(';')));
    QCOMPARE(reached, QStringLiteral("附件"));
    QVERIFY(printMenuShown);
    QVERIFY2(overlapping.isEmpty(), qPrintable(overlapping.join(u',')));
}

// A till whose last connection was the server's starts on the server; opening a library ends
// that. The server here does not answer, so the start falls back to the connection dialog.
void TestPlatformRoad::tillStartsOnItsServer()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    ProfileFile ini(road.env.path("ini\\tiq2000.ini"));
    QVERIFY(!iniReadBool(ini, Ini::StartOnServer, true));
    iniWriteBool(ini, Ini::StartOnServer, true);
    iniWrite(ini, Ini::ServerName, QStringLiteral("127.0.0.1:1"));
    iniWrite(ini, Ini::Timeout, 1);

    road.closeWindows();
    road.main.reset();
    Db::shared().close();
    resetSharedState();
    Road::install();
    bool asked = false;
    road.script.on<TfrmConnectdb>("the server is not there", [&asked](TfrmConnectdb *d) {
        asked = true;
        d->reject();
    });
    road.main = std::make_unique<TfrmMain>();
    road.main->show();
    road.main->FormActivate();
    QCoreApplication::processEvents();
    QVERIFY2(asked, qPrintable(road.script.failures().join(';')));
    QVERIFY(!LoggedIn);
    // The settings keep the server for the next start.
    QVERIFY(iniReadBool(ProfileFile(road.env.path("ini\\tiq2000.ini")), Ini::StartOnServer,
                        false));
}

QTEST_MAIN(TestPlatformRoad)
#include "tst_platformroad.moc"
