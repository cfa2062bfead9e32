#include "MainFixture.h"
#include "MainProbe.h"

#include "core/ModuleState.h"
#include "mainwin/ModuleOpening.h"
#include "platform/db/DataSet.h"

#include <QAction>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

using namespace MainFixture;

namespace {

QString parentOf(int id)
{
    return UserFixture::scalar("select parent from usys_system where id=?", {id}).toString();
}

QString codeOf(int id)
{
    return UserFixture::scalar("select child from usys_system where id=?", {id}).toString();
}

int rows()
{
    return UserFixture::scalar("select count(*) from usys_system").toInt();
}

// A logged-in administrator with the directory "目录A" holding a data window, a table window
// and a sub-directory, and the directory "目录B" beside it.
struct TreeSession : Session {
    QTreeWidgetItem *dirA = nullptr;
    QTreeWidgetItem *dirB = nullptr;
    QTreeWidgetItem *window = nullptr;
    QTreeWidgetItem *table = nullptr;
    QTreeWidgetItem *subDir = nullptr;

    // The tree shows the catalogue: most cases start from an empty one.
    bool build(bool shopGroups = false)
    {
        if (!makeLibrary(shopGroups ? shopCatalogue() : QList<CatalogRow>()))
            return false;
        TfrmMain &w = open();
        QTreeWidget *t = peek(w).TreeView1();
        CurAppFirstTable = "spxx";
        w.mkMDIRExecute();
        dirA = t->topLevelItem(t->topLevelItemCount() - 1);
        w.TreeView1Edited(dirA, "目录A");
        w.mkMDIRExecute();
        dirB = t->topLevelItem(t->topLevelItemCount() - 1);
        w.TreeView1Edited(dirB, "目录B");
        t->setCurrentItem(dirA);
        w.NewFormExecute();
        window = dirA->child(0);
        t->setCurrentItem(dirA);
        w.NewGridExecute();
        table = dirA->child(1);
        t->setCurrentItem(dirA);
        w.mkCDIRExecute();
        subDir = dirA->child(2);
        grid.reset();
        return window && table && subDir;
    }
};

} // namespace

class TestResourceTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newNodes();
    void newWindowWithoutTable();
    void newWindowWriteFails();
    void deleteNodes();
    void rename();
    void renameInPlace();
    void drag();
    void administratorOnly();
    void clicksAndProperties();
    void opening();
    void closeForm();
};

void TestResourceTree::newNodes()
{
    TreeSession s;
    QVERIFY(s.build());
    TfrmMain &w = *s.w;
    QTreeWidget *t = peek(w).TreeView1();
    QVERIFY(peek(w).TreeEdited());
    // Directories at the top, windows under the selected directory, rows where the nodes are.
    QCOMPARE(TfrmMain::NodeImage(s.dirA), 0);
    QCOMPARE(parentOf(TfrmMain::NodeId(s.dirA)), QStringLiteral("0"));
    const QString codeA = codeOf(TfrmMain::NodeId(s.dirA));
    QCOMPARE(s.window->text(0), QStringLiteral("创建数据窗口"));
    QCOMPARE(TfrmMain::NodeImage(s.window), 1);
    QCOMPARE(parentOf(TfrmMain::NodeId(s.window)), codeA);
    QCOMPARE(UserFixture::scalar("select Flag from usys_system where id=?",
                                 {TfrmMain::NodeId(s.window)})
                 .toString(),
             QStringLiteral("0"));
    QVERIFY(SharedAppList.contains("创建数据窗口"));
    QCOMPARE(s.count("select count(*) from usys_log where 类型=?", {"新建"}), 1);
    QCOMPARE(TfrmMain::NodeImage(s.table), 3);
    QCOMPARE(s.table->text(0), QStringLiteral("创建数据窗口2"));
    QCOMPARE(parentOf(TfrmMain::NodeId(s.table)), codeA);
    QCOMPARE(s.opened.first(), (QStringList{"spxx", "创建数据窗口2", ""}));

    // A sub-directory made on a window goes into the window's directory, row and node alike.
    t->setCurrentItem(s.window);
    w.mkCDIRExecute();
    QCOMPARE(s.dirA->childCount(), 4);
    QCOMPARE(parentOf(TfrmMain::NodeId(s.dirA->child(3))), codeA);
    // A new window while nothing is selected: at the top, Parent "0", and a title of its own.
    t->setCurrentItem(nullptr);
    w.NewFormExecute();
    QTreeWidgetItem *top = t->topLevelItem(2);
    QVERIFY(top);
    QCOMPARE(top->text(0), QStringLiteral("创建数据窗口3"));
    QCOMPARE(parentOf(TfrmMain::NodeId(top)), QStringLiteral("0"));
    QCOMPARE(CurAppID, QString::number(TfrmMain::NodeId(top)));

    w.btnSize1Click();
    peek(w).PaneStack()->setCurrentWidget(t);
    w.resize(1018, 780);
    t->expandAll();
    t->setCurrentItem(s.table);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.grab().save(screenshotPath("mainwin_resourcetree.png")));
}

void TestResourceTree::newWindowWithoutTable()
{
    TreeSession s;
    QVERIFY(s.build());
    TfrmMain &w = *s.w;
    const int before = rows();
    CurAppFirstTable.clear();
    s.env.msgs().expect("程序不存在，或打开错误！");
    w.NewFormExecute();
    s.env.msgs().expect("程序不存在，或打开错误！");
    w.NewGridExecute();
    QCOMPARE(rows(), before);
    QCOMPARE(s.dirA->childCount(), 3);
    QVERIFY(s.env.msgs().pending().isEmpty());
}

void TestResourceTree::newWindowWriteFails()
{
    // A catalogue that refuses the row: the message, no node, no row and no log of a creation.
    TreeSession s;
    QVERIFY(s.build());
    TfrmMain &w = *s.w;
    const int before = rows();
    const int logged = s.count("select count(*) from usys_log where 类型=?", {"新建"});
    const QStringList shared = SharedAppList;
    QVERIFY(UserFixture::exec("create trigger refuse before insert on usys_system "
                              "begin select raise(abort, 'refused'); end"));
    peek(w).TreeView1()->setCurrentItem(s.dirB);
    s.env.msgs().expect("资源目录保存失败");
    w.NewFormExecute();
    QCOMPARE(rows(), before);
    QCOMPARE(s.dirB->childCount(), 0);
    QCOMPARE(s.count("select count(*) from usys_log where 类型=?", {"新建"}), logged);
    QCOMPARE(SharedAppList, shared);
    QVERIFY(s.env.msgs().pending().isEmpty());
}

void TestResourceTree::deleteNodes()
{
    TreeSession s;
    QVERIFY(s.build());
    TfrmMain &w = *s.w;
    QTreeWidget *t = peek(w).TreeView1();
    // A directory with children is refused.
    t->setCurrentItem(s.dirA);
    s.env.msgs().expect("该结点包含子结点，请先删除其子结点后，再对其进行删除！");
    w.deleteNodeExecute();
    QCOMPARE(t->topLevelItemCount(), 2);
    // No keeps row and node.
    const int id = TfrmMain::NodeId(s.window);
    QVERIFY(UserFixture::exec("insert into usys_dict (TableName, EField) values (?, ?)",
                              {"创建数据窗口", "spmc"}));
    t->setCurrentItem(s.window);
    s.env.msgs().expect("是否确定要删除数据窗体:[创建数据窗口]?", Msg::No);
    w.deleteNodeExecute();
    QCOMPARE(s.dirA->childCount(), 3);
    QCOMPARE(s.count("select count(*) from usys_system where id=?", {id}), 1);
    // Yes: the catalogue row goes, the dictionary stays, the log says so.
    s.env.msgs().expect("是否确定要删除数据窗体:[创建数据窗口]?", Msg::Yes);
    w.deleteNodeExecute();
    QCOMPARE(s.dirA->childCount(), 2);
    QCOMPARE(s.count("select count(*) from usys_system where id=?", {id}), 0);
    QCOMPARE(s.count("select count(*) from usys_dict where TableName=?", {"创建数据窗口"}), 1);
    QCOMPARE(s.count("select count(*) from usys_log where 类型=? and 应用名称=?",
                     {"删除", "创建数据窗口"}),
             1);
    // The other questions.
    t->setCurrentItem(s.table);
    s.env.msgs().expect("是否确定要删除数据表格:[创建数据窗口2]?", Msg::No);
    w.deleteNodeExecute();
    t->setCurrentItem(s.subDir);
    s.env.msgs().expect("是否确定要删除:[新目录]?", Msg::No);
    w.deleteNodeExecute();
    QVERIFY(s.env.msgs().pending().isEmpty());
}

void TestResourceTree::rename()
{
    TreeSession s;
    QVERIFY(s.build(true));   // its directories are titles already taken
    TfrmMain &w = *s.w;
    const int id = TfrmMain::NodeId(s.window);
    QVERIFY(UserFixture::exec("insert into usys_dict (TableName, EField) values (?, ?)",
                              {"创建数据窗口", "spmc"}));
    QVERIFY(UserFixture::exec("insert into usys_dotab (AppName) values (?)", {"创建数据窗口"}));
    QVERIFY(UserFixture::exec("insert into usys_xlstab (AppName) values (?)", {"创建数据窗口"}));
    auto unchanged = [&](const QString &title) {
        return s.window->text(0) == title
               && s.count("select count(*) from usys_system where id=? and AppTitle=?",
                          {id, title}) == 1
               && s.count("select count(*) from usys_dict where TableName=?", {title}) == 1
               && s.count("select count(*) from usys_dotab where AppName=?", {title}) == 1;
    };
    // A title that a directory carries is taken too.
    s.env.msgs().expect("应用已经存在,修改错误!");
    w.TreeView1Edited(s.window, "商品管理");
    QVERIFY(unchanged("创建数据窗口"));
    // A rename reaches the dictionary and the templates.
    w.TreeView1Edited(s.window, "礼品资料");
    QVERIFY(unchanged("礼品资料"));
    QCOMPARE(s.count("select count(*) from usys_xlstab where AppName=?", {"礼品资料"}), 1);
    QVERIFY(SharedAppList.contains("礼品资料"));
    QVERIFY(!SharedAppList.contains("创建数据窗口"));
    // A failure on the way leaves all of it as it was.
    peek(w).Table1()->close();   // SQLite drops no table under a pending read
    QVERIFY(UserFixture::exec("drop table usys_xlstab"));
    s.env.msgs().expect("资源目录保存失败");
    w.TreeView1Edited(s.window, "礼品档案");
    QVERIFY(unchanged("礼品资料"));
    // Directories are renamed without the test.
    w.TreeView1Edited(s.subDir, "创建数据窗口2");
    QCOMPARE(s.count("select count(*) from usys_system where AppTitle=?", {"创建数据窗口2"}), 2);
    QVERIFY(s.env.msgs().pending().isEmpty());
}

void TestResourceTree::renameInPlace()
{
    TreeSession s;
    QVERIFY(s.build());
    TfrmMain &w = *s.w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    peek(w).PaneStack()->setCurrentWidget(peek(w).TreeView1());
    peek(w).TreeView1()->setCurrentItem(s.table);
    const QList<QStringList> openedBefore = s.opened;
    w.action("RenameNode")->trigger();
    auto *editor = peek(w).TreeView1()->findChild<QLineEdit *>();
    QVERIFY(editor);
    editor->setText("库存表");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(s.table->text(0), QStringLiteral("库存表"));
    // The Enter ended the rename and opened nothing.
    QCOMPARE(s.opened, openedBefore);
    QCOMPARE(s.count("select count(*) from usys_system where AppTitle=?", {"库存表"}), 1);
    // The tree is read-only again.
    QVERIFY(!(s.table->flags() & Qt::ItemIsEditable));
}

void TestResourceTree::drag()
{
    TreeSession s;
    QVERIFY(s.build());
    TfrmMain &w = *s.w;
    QTreeWidget *t = peek(w).TreeView1();
    const int moved = TfrmMain::NodeId(s.subDir);
    // Not onto a window, not onto its own parent, nowhere below itself, not into the void:
    // no question is asked (the recorder fails on any message).
    t->setCurrentItem(s.subDir);
    w.TreeView1DragDrop(s.window);
    w.TreeView1DragDrop(s.table);
    w.TreeView1DragDrop(s.dirA);
    w.TreeView1DragDrop(nullptr);
    w.TreeView1DragDrop(s.subDir);
    t->setCurrentItem(s.dirA);
    w.TreeView1DragDrop(s.subDir);
    QCOMPARE(s.subDir->parent(), s.dirA);
    // No keeps everything; Yes moves node and row.
    t->setCurrentItem(s.subDir);
    s.env.msgs().expect("是否确认要移动该节点?", Msg::No);
    w.TreeView1DragDrop(s.dirB);
    QCOMPARE(s.subDir->parent(), s.dirA);
    s.env.msgs().expect("是否确认要移动该节点?", Msg::Yes);
    w.TreeView1DragDrop(s.dirB);
    QCOMPARE(s.subDir->parent(), s.dirB);
    QCOMPARE(parentOf(moved), codeOf(TfrmMain::NodeId(s.dirB)));
    QCOMPARE(s.env.msgs().messages().last().caption, QStringLiteral("确认信息"));
    QVERIFY(s.env.msgs().pending().isEmpty());
}

void TestResourceTree::administratorOnly()
{
    TreeSession s;
    QVERIFY(s.build());
    TfrmMain &w = *s.w;
    QTreeWidget *t = peek(w).TreeView1();
    w.show();
    peek(w).PaneStack()->setCurrentWidget(t);
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    t->setCurrentItem(s.dirB);
    const QPoint onB = t->visualItemRect(s.dirB).center();
    // The administrator: the menu on the selected node, dragging from it.
    w.TreeView1MouseDown(Qt::RightButton, onB);
    QVERIFY(peek(w).PopupMenuCenter()->isVisible());
    peek(w).PopupMenuCenter()->hide();
    w.TreeView1MouseDown(Qt::LeftButton, onB);
    QVERIFY(t->dragEnabled());
    QStringList items;
    for (const QAction *a : peek(w).PopupMenuCenter()->actions())
        items << (a->isSeparator() ? "-" : a->text());
    QCOMPARE(items, (QStringList{"展开", "折叠", "-", "新建目录", "新建应用", "重命名",
                                 "编辑外部应用...", "调整顺序...", "-", "删除", "设置为背景音乐",
                                 "打开", "刷新", "属性(&P)..."}));
    // Anyone else: no menu, no drag, no move.
    CurUserLevel = 3;
    w.TreeView1MouseDown(Qt::RightButton, onB);
    QVERIFY(!peek(w).PopupMenuCenter()->isVisible());
    w.TreeView1MouseDown(Qt::LeftButton, onB);
    QVERIFY(!t->dragEnabled());
    t->setCurrentItem(s.subDir);
    w.TreeView1DragDrop(s.dirB);
    QCOMPARE(s.subDir->parent(), s.dirA);
}

void TestResourceTree::clicksAndProperties()
{
    TreeSession s;
    QVERIFY(s.build());
    TfrmMain &w = *s.w;
    QTreeWidget *t = peek(w).TreeView1();
    QCOMPARE(t->toolTip(), QStringLiteral("资源列表"));
    w.TreeView1Click(s.window);
    QCOMPARE(t->toolTip(), QString());
    QVERIFY(!peek(w).MusicItem()->isVisible());
    // Properties of a table window: its row, rights not editable.
    QString title;
    int id = 0;
    bool rights = true;
    AppServices::setAppProperty([&](const QString &t, int i, bool r) {
        title = t;
        id = i;
        rights = r;
    });
    t->setCurrentItem(s.table);
    w.P2Click();
    QCOMPARE(title, QStringLiteral("创建数据窗口2"));
    QCOMPARE(id, TfrmMain::NodeId(s.table));
    QVERIFY(!rights);
    QCOMPARE(CurAppFirstTable, QStringLiteral("spxx"));
    t->setCurrentItem(s.window);
    w.P2Click();
    QVERIFY(rights);
    // The music item stores the sound without the program folder.
    peek(w).SoundFileName() = AppDir + "music/song.mp3";
    w.mnuMusicClick();
    QCOMPARE(ProfileFile(s.env.path("ini\\tiq2000.ini")).readString("Control", "music", ""),
             QStringLiteral("music/song.mp3"));
    // The commands without an editor only mark the navigator stale.
    peek(w).TreeEdited() = false;
    w.NewExtAppExecute();
    QVERIFY(peek(w).TreeEdited());
}

void TestResourceTree::opening()
{
    TreeSession s;
    QVERIFY(s.build());
    TfrmMain &w = *s.w;
    QTreeWidget *t = peek(w).TreeView1();
    // A table node opens the grid window with the module's row colouring; Enter does what a
    // double click does.
    ProfileFile(s.env.path("ini\\tiq2000.ini")).writeBool("创建数据窗口2", "GridColor", true);
    t->setCurrentItem(s.table);
    // The department column of the module opened before must not limit this one.
    CurAppDeptField = QStringLiteral("旧部门");
    w.TreeView1KeyDown(Qt::Key_Return);
    QCOMPARE(s.opened.last(), (QStringList{"spxx", "创建数据窗口2", ""}));
    QCOMPARE(CurAppDeptField, QString());
    QCOMPARE(s.openedApp.title, QStringLiteral("创建数据窗口2"));
    QCOMPARE(s.openedApp.table, QStringLiteral("spxx"));
    QVERIFY(s.grid);
    QCOMPARE(s.grid->fonts, 1);
    QVERIFY(s.grid->alternate);
    QVERIFY(peek(w).Panel_wait()->isHidden());
    // The same title again: the tree opens nothing while the window shows it.
    const int opened = s.opened.size();
    w.TreeView1DblClick();
    QVERIFY(TreeOpenSuppressed);
    QCOMPARE(s.opened.size(), opened);
    s.grid.reset();
    // A data window node opens as its navigator button does: in its grid window.
    t->setCurrentItem(s.window);
    w.TreeView1DblClick();
    QCOMPARE(s.opened.size(), opened + 1);
    QCOMPARE(s.opened.last().value(1), QStringLiteral("创建数据窗口"));
    QCOMPARE(s.openedApp.flag, QStringLiteral("0"));
    QVERIFY(peek(w).Panel_wait()->isHidden());
    QVERIFY(!w.statusPanel(1)->text().contains(QStringLiteral("请稍等")));
    s.grid.reset();
    const int openedForm = s.opened.size();
    // Directories open nothing.
    t->setCurrentItem(s.dirB);
    w.TreeView1DblClick();
    QCOMPARE(s.opened.size(), openedForm);
}

void TestResourceTree::closeForm()
{
    TreeSession s;
    QVERIFY(s.build());
    TfrmMain &w = *s.w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *grid = new FakeGrid("库存查询");
    grid->setAlternateRows(true);
    QMdiSubWindow *sub = w.mdiArea()->addSubWindow(grid);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    w.mdiArea()->setActiveSubWindow(sub);
    frmDBGrid = grid;
    CurAppTitle = "库存查询";
    peek(w).WorkspaceOpen() = true;
    w.CloseFormExecute();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(ProfileFile(s.env.path("ini\\tiq2000.ini")).readBool("库存查询", "GridColor", false));
    QVERIFY(!peek(w).WorkspaceOpen());
    QVERIFY(w.mdiArea()->subWindowList().isEmpty());
    QVERIFY(!frmDBGrid);
}

QTEST_MAIN(TestResourceTree)
#include "tst_resourcetree.moc"
