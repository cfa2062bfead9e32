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
#include "grid/FileChoice.h"
#include "grid/GridInstall.h"
#include "grid/calcfield.h"
#include "grid/dbgrid.h"
#include "grid/mutichoose.h"
#include "grid/relation.h"
#include "mainwin/MainInstall.h"
#include "mainwin/MainProbe.h"
#include "mainwin/Message.h"
#include "mainwin/main.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/settings/ProfileFile.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataNavigator.h"
#include "platform/ui/OutlookBar.h"
#include "shop/ShopWindows.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TemplateFixtures.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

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
    // A table application over spxx made in the first directory of the resource tree (系统 →
    // 数据表 chooses the table); its grid window is open.
    bool newGridApplication()
    {
        if (!pickTable(QStringLiteral("spxx")))
            return false;
        closeWindows();
        return showResourceTree()
               && treeMenu(tree("TreeView1")->topLevelItem(0), QStringLiteral("新建应用"),
                           QStringLiteral("表格应用(&G)..."))
               && frmDBGrid;
    }
    // A data form over the table made the same way; its title, or empty.
    QString newDataForm(const QString &table)
    {
        if (!pickTable(table))
            return QString();
        closeWindows();
        if (!showResourceTree()
            || !treeMenu(tree("TreeView1")->topLevelItem(0), QStringLiteral("新建应用"),
                         QStringLiteral("新建窗体(&N)...")))
            return QString();
        return TestDb::scalar(QStringLiteral("select AppTitle from usys_system "
                                             "where Flag='0' and FirstTable=?"),
                              {table})
            .toString();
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
    void excelTemplateOfADataForm();
    void tillStartsOnItsServer();
    void gridWindowComesAndGoes();
    void renameAndNewApplications();
    void namesAndPlaces();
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
    QVERIFY(road.newGridApplication());
    QTreeWidget *resources = road.tree("TreeView1");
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

    // 主子表 on the grid tool bar. A detail being added, and one whose save is refused, is
    // not counted in the status line: the library holds none.
    bool relation = false;
    QStringList counts;
    road.script.on<TfrmRelation>("the master/detail definition", [&](TfrmRelation *d) {
        relation = true;
        auto *status = d->findChild<QLabel *>(QStringLiteral("StatusBar1"));
        counts << status->text();
        d->navigator()->click(DataNavigator::Insert);
        counts << status->text();
        road.env.msgs().expect(QStringLiteral("输入子表名称！"));
        d->navigator()->click(DataNavigator::Post);
        counts << status->text();
        d->navigator()->click(DataNavigator::Cancel);
        d->reject();
    });
    auto *bar = road.main->findChild<QToolBar *>(QStringLiteral("ActionToolBar2"));
    QVERIFY(bar->isVisible());
    auto *button = qobject_cast<QToolButton *>(
        bar->widgetForAction(road.main->action(QStringLiteral("Relation"))));
    QVERIFY(button && button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY2(relation, qPrintable(road.script.failures().join(';')));
    QCOMPARE(counts, QStringList(3, QStringLiteral("[创建数据窗口]子表个数：0")));
    QVERIFY(road.env.msgs().pending().isEmpty());
    QCOMPARE(TestDb::scalar(QStringLiteral("select count(*) from usys_mastdetail")).toInt(), 0);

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
    const QString form = road.newDataForm(QStringLiteral("khxx"));
    QVERIFY(!form.isEmpty());
    QTreeWidget *resources = road.tree("TreeView1");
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

// An Excel template defined for a data form over staff records with a key, a photo and an
// attachment, all as a user does it: 系统 → 模板定义 offers only the fields a workbook cell
// takes, and the form's own Excel button lists the template and fills it without the
// attachment's extension. The photo's label is the dictionary's name for it.
void TestPlatformRoad::excelTemplateOfADataForm()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    QVERIFY(TestDb::exec(QStringLiteral("create table rygl (ID integer primary key "
                                        "autoincrement, 姓名 varchar(20), zp blob, 附件 blob, "
                                        "附件kzm varchar(10))")));
    QVERIFY(TestDb::exec(QStringLiteral("insert into rygl (姓名, 附件, 附件kzm) "
                                        "values ('张三', ?, '.txt')"),
                         {QByteArray("notes")}));
    const QString form = road.newDataForm(QStringLiteral("rygl"));
    QVERIFY(!form.isEmpty());
    QVERIFY(TestDb::exec(QStringLiteral("delete from usys_dict where TableName=? and EField='zp'"),
                         {form}));
    QVERIFY(TestDb::exec(QStringLiteral("insert into usys_dict (TableName, EField, CField) "
                                        "values (?, 'zp', '照片')"),
                         {form}));
    const QString workbook = road.env.path(QStringLiteral("report/人员.xlsx"));
    QDir().mkpath(road.env.path(QStringLiteral("report")));
    QCOMPARE(TemplateFixtures::makeXlsx(workbook), QString());
    SetOpenFileHook([&](const QString &, const QString &) { return workbook; });
    const auto unhook = qScopeGuard([] { SetOpenFileHook({}); });

    QStringList offered;
    road.script.on<TfrmTemplate>("an Excel template for the form", [&](TfrmTemplate *d) {
        auto *apps = d->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
        QTreeWidgetItem *app = Road::node(apps, form);
        if (!app) {
            d->reject();
            return;
        }
        Road::click(apps, app);
        auto *kinds = d->findChild<QTabBar *>(QStringLiteral("PageControl2"));
        QTest::mouseClick(kinds, Qt::LeftButton, {}, kinds->tabRect(1).center());
        for (const char *button : {"btnAdd", "btnChoose", "btnProper"})
            QTest::mouseClick(d->findChild<QPushButton *>(QLatin1String(button)),
                              Qt::LeftButton);
        DataSet *rows = d->fieldRows();
        for (rows->first(); !rows->eof(); rows->next())
            offered << rows->fieldByName(QStringLiteral("Field"))->asString() + u'|'
                           + rows->fieldByName(QStringLiteral("col"))->asString();
        QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("btnClose")),
                          Qt::LeftButton);
    });
    QVERIFY(road.pickSystemItem(QStringLiteral("模板定义(&M)...")));
    QVERIFY2(road.script.finished(), qPrintable(road.script.failures().join(';')));
    QCOMPARE(offered, QStringList{QStringLiteral("姓名|1")});

    // The form from its button in the navigator, its grid window and 窗体.
    QTreeWidget *resources = road.tree("TreeView1");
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

    QStringList labels, listed;
    road.script.on<TfrmMdiChildNew>("the Excel button of the form", [&](TfrmMdiChildNew *f) {
        const QRegularExpression fieldLabel(QStringLiteral("^DynaLabel"));
        for (QLabel *l : f->findChildren<QLabel *>(fieldLabel))
            labels << l->text();
        auto *tools = f->findChild<QToolBar *>(QStringLiteral("ToolBar1"));
        QAction *excel = f->findChild<QAction *>(QStringLiteral("btnExcelOut"));
        QWidget *excelButton = tools && excel ? tools->widgetForAction(excel) : nullptr;
        auto *own = f->findChild<QMenu *>(QStringLiteral("PopupMenuExcel"));
        if (excelButton && own) {
            QTest::mouseClick(excelButton, Qt::LeftButton);
            if (own->isVisible()) {
                for (QAction *a : own->actions())
                    listed << a->text();
                own->hide();
                if (!own->actions().isEmpty()) {
                    road.env.msgs().expect(QStringLiteral("共输出数据1条。"));
                    own->actions().at(0)->trigger();
                }
            }
        }
        f->close();
    });
    QVERIFY(clickButton(grid, QStringLiteral("窗体")));
    QVERIFY2(road.script.finished(), qPrintable(road.script.failures().join(';')));
    QVERIFY2(road.script.failures().isEmpty(), qPrintable(road.script.failures().join(';')));
    QVERIFY2(labels.contains(QStringLiteral("照片")), qPrintable(labels.join(u',')));
    QVERIFY2(!labels.contains(QStringLiteral("zp")), qPrintable(labels.join(u',')));
    QCOMPARE(listed, QStringList{QStringLiteral("报表1:人员")});
    QVERIFY2(road.env.msgs().pending().isEmpty(), qPrintable(road.env.msgs().texts().join(';')));
    QCOMPARE(road.env.openedDocuments().size(), 1);
    const QHash<QString, TemplateFixtures::SheetCell> cells =
        TemplateFixtures::sheetCells(road.env.openedDocuments().at(0));
    QCOMPARE(cells.value(QStringLiteral("A2")).value, QStringLiteral("张三"));
    for (auto c = cells.cbegin(); c != cells.cend(); ++c)
        QVERIFY2(!c.value().value.contains(QStringLiteral(".txt")), qPrintable(c.key()));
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

// A grid window takes the start page's place and gives it back when its close box closes it; the
// grid tool bar goes with it. A data form opens from the tree as from its navigator button.
void TestPlatformRoad::gridWindowComesAndGoes()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    TfrmMainProbe probe(*road.main);
    auto *bar = road.main->findChild<QToolBar *>(QStringLiteral("ActionToolBar2"));
    QVERIFY(!probe.WebPanel()->isHidden());

    // A table of 系统 → 数据表 covers the start page.
    QVERIFY(road.pickTable(QStringLiteral("spxx")));
    QVERIFY(frmDBGrid);
    QVERIFY(probe.WebPanel()->isHidden());
    QVERIFY(!bar->isHidden());
    road.closeWindows();
    QVERIFY(!frmDBGrid);
    QVERIFY(!probe.WebPanel()->isHidden());
    QVERIFY(bar->isHidden());

    // A data form made in the tree, opened by a double click there: its grid window, with
    // its 窗体; nothing in the status line promises more.
    const QString form = road.newDataForm(QStringLiteral("spxx"));
    QVERIFY(!form.isEmpty());
    QTreeWidget *resources = road.tree("TreeView1");
    QTreeWidgetItem *formNode = Road::node(resources, form);
    QVERIFY(formNode);
    Road::doubleClick(resources, formNode);
    QVERIFY2(frmDBGrid, qPrintable(road.main->statusPanel(1)->text()));
    QCOMPARE(frmDBGrid->moduleTitle(), form);
    QVERIFY(frmDBGrid->window()->findChild<QAction *>(QStringLiteral("btnEdit"))->isVisible());
    QVERIFY(!road.main->statusPanel(1)->text().contains(QStringLiteral("请稍等")));
    QVERIFY(!bar->isHidden());
    frmDBGrid->window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!frmDBGrid);
    QVERIFY(bar->isHidden());
    QVERIFY2(road.env.msgs().messages().isEmpty(), qPrintable(road.env.msgs().texts().join(';')));
}

// The Enter that ends a rename in the resource tree opens nothing; a new table application
// shows its own report title, not the one of the application opened before.
void TestPlatformRoad::renameAndNewApplications()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    QVERIFY(road.newGridApplication());
    road.closeWindows();
    QTreeWidget *resources = road.tree("TreeView1");
    QTreeWidgetItem *node = Road::node(resources, QStringLiteral("创建数据窗口"));
    QVERIFY(node);

    QVERIFY(road.treeMenu(node, QString(), QStringLiteral("重命名")));
    QLineEdit *editor = nullptr;
    for (auto *e : resources->viewport()->findChildren<QLineEdit *>())
        if (e->isVisible())
            editor = e;
    QVERIFY(editor);
    editor->setText(QStringLiteral("礼品清单"));   // typed through the input method
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QVERIFY2(!frmDBGrid, qPrintable(frmDBGrid ? frmDBGrid->moduleTitle() : QString()));
    QCOMPARE(node->text(0), QStringLiteral("礼品清单"));
    QCOMPARE(catalogRows(QStringLiteral("礼品清单"), QStringLiteral("1"), QStringLiteral("spxx")),
             1);

    // Its report title shows in the status line of its window ...
    QVERIFY(TestDb::exec(QStringLiteral("update usys_system set ReportTitle=? where AppTitle=?"),
                         {QStringLiteral("礼品清单报表"), QStringLiteral("礼品清单")}));
    Road::doubleClick(resources, node);
    auto *grid = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
    QVERIFY(grid);
    QCOMPARE(grid->statusText(7), QStringLiteral("礼品清单报表"));
    road.closeWindows();
    // ... and not in the one of the next new application.
    QVERIFY(road.treeMenu(resources->topLevelItem(0), QStringLiteral("新建应用"),
                          QStringLiteral("表格应用(&G)...")));
    grid = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
    QVERIFY(grid);
    QCOMPARE(grid->moduleTitle(), QStringLiteral("创建数据窗口"));
    QCOMPARE(grid->statusText(7), QString());
}

// What the user reads is Chinese, and windows open over the main window inside the screen: the
// commands copied into the application menu look as enabled as they are, the tool bars carry
// Chinese names, the status line forgets a link the mouse has left.
void TestPlatformRoad::namesAndPlaces()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    TfrmMain &w = *road.main;
    TfrmMainProbe probe(w);

    // 文件 of the application menu: 新建资源库 is off while a library is open, as its button is.
    QMenu *file = nullptr;
    for (QAction *a : probe.MainMenu1()->actions())
        if (a->text() == u"文件(&F)")
            file = a->menu();
    QVERIFY(file);
    QMenu *inner = file;
    for (QAction *a : file->actions())
        if (a->menu() && a->text() == u"文件(&F)")
            inner = a->menu();
    QStringList offItems, onItems;
    for (QAction *a : inner->actions()) {
        if (a->isSeparator() || a->menu())
            continue;
        (a->isEnabled() ? onItems : offItems) << a->text();
    }
    QVERIFY2(offItems.contains(QStringLiteral("新建资源库")), qPrintable(onItems.join(u',')));
    QVERIFY(!w.action(QStringLiteral("CreateLib"))->isEnabled());
    // 树型窗口 and 退出 stay usable.
    QVERIFY2(onItems.contains(QStringLiteral("树型窗口")), qPrintable(offItems.join(u',')));
    QVERIFY(onItems.contains(QStringLiteral("退出")));

    // No object name reaches the user: the tool bars' own menu and the grid tool bar.
    std::unique_ptr<QMenu> bars(w.createPopupMenu());
    QVERIFY(bars);
    for (QAction *a : bars->actions()) {
        if (a->isSeparator())
            continue;
        QVERIFY2(!a->text().isEmpty(), "a tool bar without a name");
        bool latin = true;
        for (QChar c : a->text())
            latin = latin && c.unicode() < 0x80;
        QVERIFY2(!latin, qPrintable(a->text()));
    }
    QCOMPARE(w.action(QStringLiteral("SetGrid"))->text(), QStringLiteral("表格设置"));

    // A link's text leaves the status line with the mouse.
    auto *browser = w.findChild<QTextBrowser *>();
    QVERIFY(browser);
    Q_EMIT browser->highlighted(QUrl(QStringLiteral("http://www.example.com/gift")));
    QVERIFY(w.statusPanel(1)->text().contains(QStringLiteral("example")));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(browser->viewport(), &leave);
    QVERIFY2(!w.statusPanel(1)->text().contains(QStringLiteral("example")),
             qPrintable(w.statusPanel(1)->text()));

    // The messages open over the main window, wholly on the screen.
    const QRect area = w.screen()->availableGeometry();
    w.setGeometry(area.left() + area.width() / 3, area.top() + area.height() / 3,
                  area.width() / 2, area.height() / 2);
    QCoreApplication::processEvents();
    // (the command's place in the menus is the administration's business; its window is ours)
    w.action(QStringLiteral("History"))->trigger();
    TfrmMessage *messages = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<TfrmMessage *>(top); m && m->isVisible())
            messages = m;
    QVERIFY(messages);
    QVERIFY2(area.contains(messages->frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(messages->x())
                            .arg(messages->y())
                            .arg(messages->width())
                            .arg(messages->height())));
    QVERIFY2(qAbs(messages->frameGeometry().center().y() - w.frameGeometry().center().y()) < 40,
             qPrintable(QString::number(messages->y())));
    messages->close();
}

QTEST_MAIN(TestPlatformRoad)
#include "tst_platformroad.moc"
