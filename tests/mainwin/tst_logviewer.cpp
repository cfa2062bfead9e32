// The operation-log viewer, the online users and the title-click rule they share.
#include "core/AppServices.h"
#include "core/Globals.h"
#include "core/ProgramSettings.h"
#include "core/SystemTables.h"
#include "core/WindowNames.h"
#include "mainwin/Log.h"
#include "mainwin/LogLogic.h"
#include "mainwin/MainInstall.h"
#include "mainwin/Message.h"
#include "mainwin/Online.h"
#include "mainwin/pubInform.h"
#include "platform/db/DataSet.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataNavigator.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/GridPrinter.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// The backend comes from the name of the running data row. Qt Test gives a null tag to a test
// without rows, so such a test falls to "sqlite", as does the row "library"; a row name starting
// with "server" selects "postgres".
QString kindOfRow()
{
    const char *tag = QTest::currentDataTag();
    return tag && QByteArray(tag).startsWith("server") ? QStringLiteral("postgres")
                                                       : QStringLiteral("sqlite");
}

// Type and time are the same in each row added here, so rows differ only by application, user and,
// when given, day. The values go in through placeholders, which lets names with an apostrophe such
// as "o'neil" be stored unescaped.
bool addLog(const QString &app, const QString &user, const QString &day = "2026-03-11")
{
    return UserFixture::exec("insert into usys_log (应用名称, 类型, 用户, 日期, 时间) "
                             "values (?, ?, ?, ?, ?)",
                             {app, QStringLiteral("打开"), user, day, QStringLiteral("09:30:00")});
}

// Counts in the table itself, not in the window's data set, so a test can tell rows that were
// deleted from rows that are only filtered out. An empty name counts the whole table.
int logRows(const QString &app = QString())
{
    return app.isEmpty()
        ? UserFixture::scalar("select count(*) from usys_log").toInt()
        : UserFixture::scalar("select count(*) from usys_log where 应用名称=?", {app}).toInt();
}

// Sets the session globals directly, without a login dialog. Tests that need a user call it before
// they build a window, so that the window is constructed under that user. In these tests level 0
// may delete log rows and level 2 may not.
void login(const QString &user, int level)
{
    CurUserName = user;
    CurUserLevel = level;
    LoggedIn = true;
}

// Searches all levels, the root included, and takes the first exact match. The result is null when
// the text is not in the tree.
QTreeWidgetItem *node(QTreeWidget *tree, const QString &text)
{
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

// Qt Test calls the private slots one by one, with init() and cleanup() around each, so no test
// sees the rows of another. The windows are locals of the test functions and are gone before the
// environment is.
class TestLogViewer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each data row as well, which gives onlinePages() a new environment for each
    // backend.
    void init() { m_env = std::make_unique<TestEnv>(); }
    // Also runs after a failed check: QVERIFY returns from the test function, its locals are
    // destroyed, and only then is the environment released.
    void cleanup() { m_env.reset(); }

    void ownRowsOnlyForUsers();
    void clearDeletesWhatTheFilterShows();
    void deleteAsksTwice();
    void exitKeepsTheLogSwitch();
    void titleClicksToggle();
    void onlinePages_data();
    void onlinePages();
    void printPreviewsWithoutPrinter();
    void registryOpensTheWindows();

private:
    bool openLibrary();
    std::unique_ptr<TestEnv> m_env;
};

// Reduces each error to false, a "SKIP:" message included, so callers fail instead of skipping.
// onlinePages() therefore opens its database itself and looks at the text.
bool TestLogViewer::openLibrary()
{
    const QString error = TestDb::openFresh(*m_env, kindOfRow());
    if (!error.isEmpty())
        return false;
    return UserFixture::createTables();
}

// Of the three log rows two belong to "o'neil", so a level 2 user sees 2. The apostrophe also
// shows that the user name survives being put into the filter.
void TestLogViewer::ownRowsOnlyForUsers()
{
    QVERIFY(openLibrary());
    QVERIFY(UserFixture::addApp(QStringLiteral("商品"), true, "0", QStringLiteral("甲")));
    QVERIFY(addLog(QStringLiteral("商品"), QStringLiteral("o'neil")));
    QVERIFY(addLog(QStringLiteral("商品"), QStringLiteral("甲")));
    QVERIFY(addLog(QStringLiteral("客户"), QStringLiteral("o'neil")));
    login(QStringLiteral("o'neil"), 2);
    TfrmLog w;
    // The tree lists applications, not names found in the log: the user has rows for two
    // applications but owns neither, so only the root is there.
    QCOMPARE(w.TreeView1->topLevelItemCount(), 1);
    QCOMPARE(w.TreeView1->topLevelItem(0)->text(0), QStringLiteral("全部记录"));
    QCOMPARE(w.TreeView1->topLevelItem(0)->childCount(), 0);
    DataSet *ds = w.dataSet();
    QCOMPARE(ds->recordCount(), 2);
    // Both rows carry the same day and time, yet the one added last is expected to be the current
    // record.
    QCOMPARE(ds->fieldByName(QStringLiteral("应用名称"))->asString(), QStringLiteral("客户"));
    // isHidden() asks for the button's own state. The window is not shown here, so isVisible()
    // would be false for a permitted button too.
    QVERIFY(w.btnDelete->isHidden());
    QVERIFY(!w.mnuDelete->isEnabled());
    QVERIFY(!w.mnuClear->isEnabled());
    QVERIFY(!w.Navigator->action(DataNavigator::Delete)->isVisible());
    QCOMPARE(w.StatusBar1->currentMessage(), QStringLiteral("系统操作日志2010"));

    // The owner sees his application in the tree.
    login(QStringLiteral("甲"), 2);
    // Built while the first window still exists, under a different user.
    TfrmLog owner;
    QCOMPARE(owner.appTitles(), QStringList{"商品"});
}

// Four rows over three applications are narrowed by the tree, and clearing may touch only the
// narrowed set: two rows go, two stay. The menu item and the button are both tried, as they lead
// to the same question.
void TestLogViewer::clearDeletesWhatTheFilterShows()
{
    QVERIFY(openLibrary());
    for (const char *app : {"商品", "客户", "O'Shop"})
        QVERIFY(UserFixture::addApp(QString::fromUtf8(app), true));
    QVERIFY(addLog(QStringLiteral("商品"), QStringLiteral("甲")));
    QVERIFY(addLog(QStringLiteral("商品"), QStringLiteral("乙")));
    QVERIFY(addLog(QStringLiteral("客户"), QStringLiteral("甲")));
    QVERIFY(addLog(QStringLiteral("O'Shop"), QStringLiteral("甲")));
    login(QStringLiteral("甲"), 0);
    TfrmLog w;
    QCOMPARE(w.TreeView1->topLevelItem(0)->childCount(), 3);
    // Tells whether the button would show if the window did; the window itself has not been shown.
    QVERIFY(w.btnDelete->isVisibleTo(&w));

    // An application name with an apostrophe has to reach the filter intact; it selects exactly
    // its one row.
    w.TreeClick(node(w.TreeView1, QStringLiteral("O'Shop")));
    QCOMPARE(w.dataSet()->recordCount(), 1);
    QCOMPARE(w.Caption->text(), QStringLiteral(" O'Shop"));

    w.TreeClick(node(w.TreeView1, QStringLiteral("商品")));
    QCOMPARE(w.dataSet()->recordCount(), 2);
    // Answers are queued before the command, because the question is asked and answered while
    // trigger() runs. After No all 4 rows are still there.
    m_env->msgs().expect(QStringLiteral("确定要删除当前显示的日志内容吗?"), Msg::No);
    w.mnuClear->trigger();
    QCOMPARE(logRows(), 4);
    m_env->msgs().expect(QStringLiteral("确定要删除当前显示的日志内容吗?"), Msg::Yes);
    w.btnDelete->click();
    QCOMPARE(logRows(QStringLiteral("商品")), 0);
    QCOMPARE(logRows(), 2);
    // The filter is still on the cleared application, so the view is empty although the table
    // keeps 2 rows.
    QCOMPARE(w.dataSet()->recordCount(), 0);

    // The root lifts the filter and shows what the clearing left: one row of each of the other two
    // applications.
    w.TreeClick(w.TreeView1->topLevelItem(0));
    QCOMPARE(w.dataSet()->recordCount(), 2);
    QCOMPARE(w.Caption->text(), QStringLiteral(" 全部记录"));
    w.resize(900, 500);
    w.TreeClick(node(w.TreeView1, QStringLiteral("客户")));
    // Delivers the pending layout and paint events first, so the picture shows the new size and
    // the new filter.
    QCoreApplication::processEvents();
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("operation_log.png"))));
}

// The two questions differ by a single character and are asked one after the other. The rounds are
// Yes then No, No alone, and Yes twice; only the last removes a row, leaving 2 - 1 = 1.
void TestLogViewer::deleteAsksTwice()
{
    QVERIFY(openLibrary());
    QVERIFY(addLog(QStringLiteral("商品"), QStringLiteral("甲")));
    QVERIFY(addLog(QStringLiteral("客户"), QStringLiteral("甲")));
    login(QStringLiteral("甲"), 0);
    TfrmLog w;
    m_env->msgs().expect(QStringLiteral("确定要删这条数据吗?"), Msg::Yes);
    m_env->msgs().expect(QStringLiteral("确定要删除这条数据吗?"), Msg::No);
    w.mnuDelete->trigger();
    QCOMPARE(logRows(), 2);
    // Only one answer is queued, since a No to the first question ends the command before the
    // second.
    m_env->msgs().expect(QStringLiteral("确定要删这条数据吗?"), Msg::No);
    w.mnuDelete->trigger();
    QCOMPARE(logRows(), 2);
    m_env->msgs().expect(QStringLiteral("确定要删这条数据吗?"), Msg::Yes);
    m_env->msgs().expect(QStringLiteral("确定要删除这条数据吗?"), Msg::Yes);
    w.mnuDelete->trigger();
    QCOMPARE(logRows(), 1);
    QCOMPARE(w.dataSet()->recordCount(), 1);
    // Nothing pending means that each queued question was really asked.
    QCOMPARE(m_env->msgs().pending(), QStringList());
}

// The switch is saved by one way of leaving and not by the other: the close button drops the
// change, the exit item writes it. The blocks destroy each window before the next is built.
void TestLogViewer::exitKeepsTheLogSwitch()
{
    QVERIFY(openLibrary());
    login(QStringLiteral("甲"), 0);
    {
        TfrmLog w;
        QVERIFY(!w.mnuLog->isChecked());
        w.mnuLog->trigger();
        w.btnClose->click();
        // Asks for the key itself, as reading it with a default could not tell a missing value
        // from a stored one.
        QVERIFY(!ProgramIni().valueExists(QStringLiteral("Control"), QStringLiteral("log")));
    }
    {
        TfrmLog w;
        w.mnuLog->trigger();
        w.mnuExit->trigger();
        QCOMPARE(ProgramIni().readString(QStringLiteral("Control"), QStringLiteral("log"), ""),
                 QStringLiteral("1"));
    }
    TfrmLog again;
    QVERIFY(again.mnuLog->isChecked());
}

void TestLogViewer::titleClicksToggle()
{
    QVERIFY(openLibrary());
    QVERIFY(addLog(QStringLiteral("乙"), QStringLiteral("甲")));
    QVERIFY(addLog(QStringLiteral("甲"), QStringLiteral("甲")));
    QVERIFY(addLog(QStringLiteral("丙"), QStringLiteral("甲")));
    login(QStringLiteral("甲"), 0);
    TfrmLog w;
    const int column = w.DBGrid1->findColumn(QStringLiteral("应用名称"));
    // Goes to the first record before reading, so the answer is the top of the current order
    // whichever record the sort left current.
    auto first = [&w] {
        w.dataSet()->first();
        return w.dataSet()->fieldByName(QStringLiteral("应用名称"))->asString();
    };
    QStringList sorted{"甲", "乙", "丙"};
    // QString compares by code unit, which gives 丙, 乙, 甲. The first click sorts descending and
    // must bring 甲 to the top, the second ascending and 丙.
    std::sort(sorted.begin(), sorted.end());
    Q_EMIT w.DBGrid1->titleClicked(column, Qt::NoModifier);
    QCOMPARE(first(), sorted.last());
    QCOMPARE(w.DBGrid1->sortMarker(column), SortMarker::Down);
    Q_EMIT w.DBGrid1->titleClicked(column, Qt::NoModifier);
    QCOMPARE(first(), sorted.first());
    QCOMPARE(w.DBGrid1->sortMarker(column), SortMarker::Up);

    // A large-object column never sorts.
    QVERIFY(UserFixture::exec("create table pics (name varchar(10), photo blob)"));
    QVERIFY(UserFixture::exec("insert into pics values ('a', null)"));
    // Data set, source and grid are declared in this order so that they are destroyed in reverse,
    // the grid first, while what it shows still exists.
    DataSet ds(Db::shared());
    ds.setSql(QStringLiteral("select * from pics"));
    ds.open();
    DataSource source(&ds);
    DataGrid grid;
    grid.setDataSource(&source);
    grid.buildDefaultColumns();
    const int photo = grid.findColumn(QStringLiteral("photo"));
    QVERIFY(photo >= 0);
    // Called directly, because this bare grid has no window that connected its title click to the
    // rule.
    ToggleTitleSort(grid, photo);
    QCOMPARE(ds.Sort(), QString());
    QCOMPARE(grid.sortMarker(photo), SortMarker::None);
}

// The column is only a filler that Qt Test needs; the row names carry the information, since
// kindOfRow() reads them. Renaming "server" would silently move that run to SQLite.
void TestLogViewer::onlinePages_data()
{
    QTest::addColumn<int>("unused");
    QTest::newRow("library") << 0;
    QTest::newRow("server") << 0;
}

// Page 0 holds the users online, page 1 those offline and page 2 both, so one online and two
// offline users give 1, 2 and 3 rows.
void TestLogViewer::onlinePages()
{
    const QString error = TestDb::openFresh(*m_env, kindOfRow());
    // A server that cannot be used is reported with the prefix "SKIP:", whose five characters are
    // cut from the reason.
    if (error.startsWith(QLatin1String("SKIP:")))
        QSKIP(qPrintable(error.mid(5)));
    QVERIFY(UserFixture::createTables());
    TfrmOnline w;
    for (int page = 0; page < 3; ++page)
        QCOMPARE(w.dataSet(page)->recordCount(), 0);
    // Only the first element names its type; the list takes std::pair<const char *, int> from it
    // and the other braces convert to that.
    for (const auto &[user, online] : {std::pair{"甲", 1}, {"乙", 0}, {"丙", 0}})
        QVERIFY(UserFixture::exec("insert into usys_online (用户, 在线情况, 计算机名称) "
                                  "values (?, ?, ?)",
                                  {QString::fromUtf8(user), online, QStringLiteral("收银台")}));
    // The rows were added behind the open window, so its pages have to be queried again.
    w.btnRefresh->click();
    QCOMPARE(w.dataSet(0)->recordCount(), 1);
    QCOMPARE(w.dataSet(1)->recordCount(), 2);
    QCOMPARE(w.dataSet(2)->recordCount(), 3);
    QCOMPARE(w.dataSet(0)->fieldByName(QStringLiteral("用户"))->asString(), QStringLiteral("甲"));
    QCOMPARE(w.dataSet(2)->fieldByName(QStringLiteral("用户"))->asString(), QStringLiteral("甲"));
    QCOMPARE(w.PageControl1->tabText(2), QStringLiteral("全部用户"));
    // Both backends would write the same picture file, so only one of them does.
    if (kindOfRow() == QLatin1String("sqlite")) {
        w.PageControl1->setCurrentIndex(2);
        QCoreApplication::processEvents();
        QVERIFY(w.grab().save(screenshotPath(QStringLiteral("online_users.png"))));
    }
}

// Without a printer both lists open in the preview all the same.
void TestLogViewer::printPreviewsWithoutPrinter()
{
    setPrinterInstalledHook([] { return false; });
    // The hook outlives this function, and a failing check returns early; the guard restores it on
    // each way out.
    const auto printersAgain = qScopeGuard([] { setPrinterInstalledHook(nullptr); });
    QVERIFY(openLibrary());
    login(QStringLiteral("甲"), 0);
    QStringList headers;
    ModalScript script;
    // One handler for each expected dialog. They are registered before the commands, because a
    // modal dialog blocks the test until a handler closes it.
    for (const char *name : {"the log's preview", "the online list's preview"})
        script.on<QPrintPreviewDialog>(QString::fromUtf8(name), [&](QPrintPreviewDialog *d) {
            headers << d->windowTitle();
            d->reject();
        });
    TfrmLog log;
    log.mnuPrint->trigger();
    TfrmOnline online;
    online.btnPrint->click();
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
    QCOMPARE(headers.size(), 2);
    // The missing printer must not bring up a message either.
    QCOMPARE(m_env->msgs().texts(), QStringList());
}

void TestLogViewer::registryOpensTheWindows()
{
    QVERIFY(openLibrary());
    login(QStringLiteral("甲"), 0);
    // Starts from an empty registry, so the windows found below are those InstallMainWindows()
    // registered.
    AppServices::clear();
    InstallMainWindows();
    ModalScript script;
    // showWindow() returns only after a modal window has closed, so each closing step is in place
    // before the window is asked for.
    script.on<TfrmpubInform>(QStringLiteral("compose"), [](TfrmpubInform *w) { w->reject(); });
    QVERIFY(AppServices::showWindow(WindowNames::ShowMessageCompose, QStringLiteral("信息发布")));
    script.on<TfrmOnline>(QStringLiteral("online"), [](TfrmOnline *w) { w->btnClose->click(); });
    QVERIFY(AppServices::showWindow(WindowNames::ShowOnlineUsers, QStringLiteral("在线用户")));
    script.on<TfrmLog>(QStringLiteral("log"), [](TfrmLog *w) { w->btnClose->click(); });
    QVERIFY(AppServices::showWindow(WindowNames::ShowOperationLog, QStringLiteral("操作日志")));
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));

    // The history window is not modal: the call returns with it still open, and the test looks for
    // it among the top-level widgets.
    QVERIFY(AppServices::showWindow(WindowNames::ShowMessageHistory, QStringLiteral("历史消息")));
    TfrmMessage *history = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<TfrmMessage *>(w))
            history = m;
    QVERIFY(history);
    QVERIFY(history->isHistory());
    // The window deletes itself once closed, so the pointer must not be used after close().
    QVERIFY(history->testAttribute(Qt::WA_DeleteOnClose));
    history->close();
    AppServices::clear();
}

QTEST_MAIN(TestLogViewer)
#include "tst_logviewer.moc"
