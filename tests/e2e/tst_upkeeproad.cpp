// The shop's upkeep through the real windows, from the main window's commands: a colour added
// in the settings hub, the transfer bill's layout moved and saved in the designer, a backup
// restored over a changed library (also beside a grid window over a large table, which counts
// its rows on a connection of its own), the library compacted as the program ends, and the
// business data emptied. Each window is also photographed as the shopkeeper sees it.

#include "core/AppServices.h"
#include "core/Globals.h"
#include "core/GridWindowApi.h"
#include "core/LibraryFiles.h"
#include "core/Login.h"
#include "grid/GridInstall.h"
#include "mainwin/MainInstall.h"
#include "mainwin/MainProbe.h"
#include "mainwin/main.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/TemplateDocument.h"
#include "platform/settings/ProfileFile.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataNavigator.h"
#include "shop/Init.h"
#include "shop/ReportDesign.h"
#include "shop/ShopWindows.h"
#include "shop/bfhf.h"
#include "shop/ck.h"
#include "shop/ckdetail.h"
#include "shop/jxcsetup.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QPointer>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace {

// Key presses that carry the text, as an input method delivers Chinese (QTest's key clicks
// know ASCII only).
void typeText(QWidget *w, const QString &text)
{
    // Each character travels as its own press and release with Qt::Key_unknown, so the widget has
    // only the event's text to go by. sendEvent delivers before it returns, which is why the
    // events can live on the stack and why the text has arrived when the function ends.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

// The backup tests work out the expected file name from Clock::now(), so the shop's clock is set
// to a fixed moment and the name does not hang on the real date.
const QDateTime Now(QDate(2007, 1, 5), QTime(10, 0));

int count(const QString &sql)
{
    // toInt turns a value that is no number into 0, so a check for 0 says more when the same count
    // was seen above 0 earlier, as the tests on kc do.
    return TestDb::scalar(sql).toInt();
}

void shoot(QWidget *w, const QString &name)
{
    w->grab().save(screenshotPath(name));
}

// The program as delivered: the small shop as its library, the built templates beside the
// program, the shop's windows installed, admin logged in through the login dialog.
class Road
{
public:
    // Members are destroyed in reverse order, so the environment outlives the script and the main
    // window that work inside it.
    TestEnv env;
    std::unique_ptr<TfrmMain> main;
    ModalScript script;
    // Raised by the login quit hook set in open(). The restore tests expect exactly 1 here: the
    // session ends once and the test process goes on running.
    int quits = 0;

    // Returns an empty string on success and otherwise the reason. The tests check it with
    // QVERIFY2 before they touch the main window, since a failure can return before `main` is
    // made.
    QString open()
    {
        Clock::set(Now);
        const QString made = TestShop::openLibrary(env);
        if (!made.isEmpty())
            return made;
        // The fixture's connection is closed here so that the main window starts from a closed
        // library.
        Db::shared().close();
        QDir().mkpath(env.path("report"));
        // The templates are taken from the report directory under TIQ_BUILD_DIR, so the variable
        // has to be set for the run; without it the path shrinks to /report.
        const QDir built(qEnvironmentVariable("TIQ_BUILD_DIR") + QStringLiteral("/report"));
        for (const QString &name : built.entryList({QStringLiteral("*.rmf")}, QDir::Files)) {
            QFile::copy(built.filePath(name), env.path(QStringLiteral("report/") + name));
            // QFile::copy carries the source's permissions over, and a read-only template could
            // not be saved again by the designer. The owner therefore gets write access to the
            // copy.
            QFile::setPermissions(env.path(QStringLiteral("report/") + name),
                                  QFile::ReadOwner | QFile::WriteOwner);
        }
        ProfileFile(env.path("ini\\tiq2000.ini")).writeBool("Control", "Link", true);
        // Clearing comes before the two installs, so that services left by an earlier test do not
        // mix with those registered here. The grid window is not among them; the tests that need
        // it call InstallGridWindow themselves after open().
        AppServices::clear();
        InstallShopWindows();
        InstallMainWindow();
        SetLoginQuitHook([this] { ++quits; });
        // The step is registered before the main window is shown and activated, because the modal
        // login holds up the call that opens it and nothing after that call could answer. The user
        // is picked from the list or typed, depending on which control the dialog shows.
        script.on<TfrmLogin>("log in as admin", [](TfrmLogin *d) {
            if (d->ComboUser->isVisible())
                d->ComboUser->setCurrentIndex(d->ComboUser->findText(QStringLiteral("admin")));
            else
                d->UName->setText(QStringLiteral("admin"));
            d->Password->clear();
            QTest::mouseClick(d->btnOk, Qt::LeftButton);
        });
        main = std::make_unique<TfrmMain>();
        main->show();
        main->FormActivate();
        // The login's outcome is judged by the global user name, not by the dialog having closed.
        // On a mismatch the script's own failures are added to explain what went wrong.
        if (CurUserName != QLatin1String("admin"))
            return QStringLiteral("admin is not logged in: ") + script.failures().join(';');
        return QString();
    }

    ~Road()
    {
        // The main window goes first, while the script, the hook and the environment still exist.
        // The hook captures `this`, so it must be taken off before the object is gone.
        // InstallMainWindow comes after the clearing, which would otherwise undo it.
        main.reset();
        AppServices::clear();
        SetLoginQuitHook(nullptr);
        InstallMainWindow();
    }

    QString failures() const { return script.failures().join('\n'); }
};

// The connections that count a large grid's rows in another thread.
QStringList countingConnections()
{
    // Qt keeps connection names for the whole process, whichever thread opened them. An empty list
    // therefore means the counting connections were removed from Qt's register, not merely closed.
    QStringList names;
    for (const QString &n : QSqlDatabase::connectionNames())
        if (n.startsWith(QLatin1String("tiq_count")))
            names << n;
    return names;
}

bool journalBeside(const QString &file)
{
    // SQLite names its write-ahead log and shared-memory files after the database with these
    // endings and normally removes them when the last connection closes. Finding either is a sign
    // that the library is still held.
    return QFileInfo::exists(file + "-wal") || QFileInfo::exists(file + "-shm");
}

// A grid window over a table of `rows` records, shown until every row is counted (by the
// grid's counting connection: the table is large).
GridWindowApi *openLargeGridWindow(int rows)
{
    // The ids run from 1 to `rows` and n is the id's last digit, so with 100000 rows each value of
    // n stands in 10000 of them. The restore test relies on that share. A null result means some
    // step failed, and callers must check for it.
    if (!TestDb::exec(QStringLiteral("create table many (id integer primary key, n integer, "
                                     "mc varchar(10))"))
        || !TestDb::exec(QStringLiteral(
            "with recursive k(i) as (select 1 union all select i + 1 from k where i < %1) "
            "insert into many select i, i % 10, 'r' || i from k").arg(rows)))
        return nullptr;
    InstallGridWindow();
    CurAppTitle = QStringLiteral("大表");
    CurAppFirstTable = QStringLiteral("many");
    OpenTableWindow(QStringLiteral("many"), CurAppTitle, QString());
    // OpenTableWindow hands nothing back here; the window it made is picked up from the global
    // pointer.
    GridWindowApi *grid = frmDBGrid;
    if (!grid)
        return nullptr;
    grid->window()->show();
    if (!QTest::qWaitForWindowExposed(grid->window()))
        return nullptr;
    QAbstractItemModel *model = grid->grid()->model();
    // The model's row count reaches the table's size when the counting in the other thread is
    // finished, so the wait runs the event loop for up to 60 seconds instead of comparing at once.
    if (!QTest::qWaitFor([model, rows] { return model->rowCount() == rows; }, 60000))
        return nullptr;
    return grid;
}

QToolButton *navigatorButton(DataNavigator *nav, DataNavigator::Button b)
{
    // The navigator is a tool bar, and the click has to land on the button that shows the action.
    // The cast gives null when the action's widget is no tool button.
    return qobject_cast<QToolButton *>(nav->widgetForAction(nav->action(b)));
}

} // namespace

// Each test builds its own Road, with its own library and main window, so none depends on what
// another left behind.
class TestUpkeepRoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void colourAddedInTheSettingsHub();
    void transferLayoutMovedAndSaved();
    void backupRestoredOverAChangedLibrary();
    void restoredBesideALargeGridWindow();
    void compactedAtTheEndBesideALargeGridWindow();
    void businessDataEmptied();
    void secondWarehouseOfOneNameRefused();
    void businessDataEmptiedBesideAnOpenGridWindow();
};

void TestUpkeepRoad::colourAddedInTheSettingsHub()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    ModalScript &s = road.script;
    // RunFunction does not return while the modal window is open, so the whole visit is scripted
    // beforehand and ends with Escape, which lets the call below come back.
    s.on<Tfrmjxcsetup>("add a colour", [](Tfrmjxcsetup *w) {
        shoot(w, "upkeep_hub_settings.png");
        w->pages()->setCurrentIndex(5);
        shoot(w, "upkeep_hub_company.png");
        w->pages()->setCurrentIndex(2);
        DataNavigator *nav = w->listNavigator(1);
        QTest::mouseClick(navigatorButton(nav, DataNavigator::Insert), Qt::LeftButton);
        QTableView *view = w->listGrid(1)->view();
        // The row is read from the data set after Insert, because the new record becomes the
        // current one wherever the list places it.
        const QModelIndex cell = view->model()->index(w->listSet(1)->currentRow(), 0);
        view->setCurrentIndex(cell);
        view->edit(cell);
        // The open cell editor is a child of the viewport. If none opened, nothing is typed and
        // the count of 紫 at the end fails instead of the handler crashing.
        if (auto *editor = view->viewport()->findChild<QLineEdit *>())
            typeText(editor, QStringLiteral("紫"));
        // The typed text still sits in the cell editor when Post is clicked, so this also covers
        // its handover to the record.
        QTest::mouseClick(navigatorButton(nav, DataNavigator::Post), Qt::LeftButton);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    road.main->RunFunction(QStringLiteral("系统设置"), QStringLiteral("3"));
    QVERIFY2(s.failures().isEmpty(), qPrintable(road.failures()));
    QCOMPARE(count("select count(*) from ys where ys='紫'"), 1);
    QVERIFY(road.env.msgs().messages().isEmpty());
}

void TestUpkeepRoad::transferLayoutMovedAndSaved()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    const QString file = road.env.path("report/dbd.rmf");
    // Starts at a value the heading cannot end on, so a designer step that never ran fails the
    // comparison with 38.
    double movedTo = -1;
    ModalScript &s = road.script;
    // Three steps for two windows, in the order they come up: the click in the list opens the
    // designer on top of it, and once the designer is left the list is back and needs a step of
    // its own to close.
    s.on<TfrmReportDesign>("the transfer bill", [](TfrmReportDesign *w) {
        QVERIFY(clickButton(w, QStringLiteral("库存调拨")));
    });
    s.on<Report::ReportDesigner>("move the heading, save", [&](Report::ReportDesigner *d) {
        Report::TemplateDocument *doc = d->document();
        const Report::Template &t = doc->templ();
        Report::ObjectRef heading;
        // An object is addressed by band and position, so the heading is looked up by name first;
        // if it stood third in the first band, its reference would be {0, 2}.
        for (int i = 0; i < t.bands[0].objects.size(); ++i)
            if (t.bands[0].objects[i].name == QLatin1String("heading"))
                heading = {0, i};
        d->select({heading});
        shoot(d, "upkeep_designer.png");
        // The arrow keys must reach the drawing view to move the selected object, while Ctrl+S is
        // sent to the designer itself.
        d->view()->setFocus();
        QTest::keyClick(d->view(), Qt::Key_Left);
        QTest::keyClick(d->view(), Qt::Key_Left);
        QTest::keyClick(d, Qt::Key_S, Qt::ControlModifier);
        // Read before Escape, while the designer and its document still exist.
        movedTo = doc->object(heading)->x;
        QTest::keyClick(d, Qt::Key_Escape);
    });
    s.on<TfrmReportDesign>("leave", [](TfrmReportDesign *w) { QTest::keyClick(w, Qt::Key_Escape); });
    road.main->RunFunction(QStringLiteral("报表设计"), QStringLiteral("3"));
    QVERIFY2(s.failures().isEmpty(), qPrintable(road.failures()));
    // The heading stands at 38 after two presses of Left. The number follows from its place in the
    // built template, so it changes when that template's layout does.
    QCOMPARE(movedTo, 38.0);
    Report::Template saved;
    QString error;
    // The template is read again from disk, so the check does not lean on the designer's copy in
    // memory.
    QVERIFY2(Report::loadTemplate(file, saved, &error), qPrintable(error));
    QCOMPARE(saved.findObject(QStringLiteral("heading"))->x, 38.0);
    QVERIFY(QFile::exists(Report::TemplateDocument::markerFileName(file)));
    QVERIFY(road.env.msgs().messages().isEmpty());
}

void TestUpkeepRoad::backupRestoredOverAChangedLibrary()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    const int goods = count("select count(*) from spxx");
    // Built with the same function, library name and clock as the program uses, so the test knows
    // the file's name before the backup is made.
    const QString backup = road.env.path("backup/") + BackupFileName(CurDBFileName, Clock::now());
    ModalScript &s = road.script;
    s.on<Tfrmbfhf>("back up, change, restore", [&](Tfrmbfhf *w) {
        shoot(w, "upkeep_backup.png");
        QVERIFY(clickButton(w, QStringLiteral("开始备份")));
        QVERIFY(QFile::exists(backup));
        // Added after the backup was taken, so a library that was really replaced has one record
        // fewer than now, which is the count in `goods`.
        QVERIFY(TestDb::exec("insert into spxx(id, spmc) values ('9900001', '新商品')"));
        auto *pages = w->findChild<QTabWidget *>();
        pages->setCurrentIndex(1);
        shoot(w, "upkeep_restore.png");
        auto *box = w->findChild<QLineEdit *>(QStringLiteral("Edit2"));
        QTest::keyClicks(box, QDir::toNativeSeparators(backup));
        QVERIFY(clickButton(w, QStringLiteral("开始恢复")));
    });
    // The messages are queued in the order they must appear, with the answer where the program
    // asks a question. One that never comes stays pending and is caught below.
    road.env.msgs().expect(QStringLiteral("备份成功"));
    road.env.msgs().expect(QStringLiteral("确认将选中的库件恢复到系统中吗?"), Msg::Yes);
    road.env.msgs().expect(QStringLiteral("恢复成功! \n系统关闭后，请重新登录!"));
    road.main->RunFunction(QStringLiteral("备份恢复"), QStringLiteral("3"));
    QVERIFY2(s.failures().isEmpty(), qPrintable(road.failures()));
    QVERIFY2(road.env.msgs().pending().isEmpty(), qPrintable(road.env.msgs().pending().join('|')));
    QCOMPARE(road.quits, 1);
    QCOMPARE(count("select count(*) from spxx"), goods);
    // No exit question of the main window came with the end.
    QCOMPARE(road.env.msgs().messages().size(), 3);
    // The file name is fetched while the session still knows it, then the connection is closed so
    // the integrity check has the file to itself.
    const QString library = Db::shared().target().file;
    Db::shared().close();
    QCOMPARE(LibraryIntegrityProblems(library), QString());
}

// The grid window ends with the session before its library is replaced: it asks about its
// pending edit while the old file can still take it, and a 取消 there stops the restore. Its
// counting connection held the library's journal files; the restore puts the backup in place.
void TestUpkeepRoad::restoredBesideALargeGridWindow()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    GridWindowApi *grid = openLargeGridWindow(100000);
    QVERIFY(grid);
    // Closing may delete the window, and a QPointer turns null then, where a plain pointer would
    // dangle.
    QPointer<QWidget> window = grid->window();
    QCOMPARE(countingConnections().size(), 1);
    const QString library = Db::shared().target().file;
    QVERIFY(journalBeside(library));
    DataSet *rows = grid->currentDataSet();
    // The change is left unposted on purpose: it is what makes the grid ask when it is told to
    // close.
    rows->edit();
    rows->fieldByName(QStringLiteral("mc"))->setAsString(QStringLiteral("改"));
    const QString backup = road.env.path("backup/") + BackupFileName(CurDBFileName, Clock::now());
    // Used for both attempts. The box is cleared because the second attempt finds the first path
    // still in it, and key clicks would add to that.
    const auto restore = [&](Tfrmbfhf *w) {
        w->findChild<QTabWidget *>()->setCurrentIndex(1);
        QLineEdit *box = w->findChild<QLineEdit *>(QStringLiteral("Edit2"));
        box->clear();
        QTest::keyClicks(box, QDir::toNativeSeparators(backup));
        QVERIFY(clickButton(w, QStringLiteral("开始恢复")));
    };
    road.script.on<Tfrmbfhf>("back up, change, restore twice", [&](Tfrmbfhf *w) {
        QVERIFY(clickButton(w, QStringLiteral("开始备份")));
        QVERIFY(QFile::exists(backup));
        // Removes the 10000 rows whose id ends in 3. The count of 90000 after the cancelled
        // attempt shows the changed library still in place, and 100000 at the end shows the
        // backup.
        QVERIFY(TestDb::exec("delete from many where n = 3"));
        restore(w);   // 取消 at the grid's question: nothing replaced, the window stays
        QVERIFY(!window.isNull() && window->isVisible());
        QVERIFY(rows->isEditing());
        QCOMPARE(count("select count(*) from many"), 90000);
        restore(w);   // 否: the edit is dropped, the window closes, the backup comes back
    });
    // Six messages: the backup's, then a confirmation and the grid's question for each of the two
    // attempts, then the final word. The cancelled attempt must produce no success message, which
    // the size check below confirms.
    road.env.msgs().expect(QStringLiteral("备份成功"));
    road.env.msgs().expect(QStringLiteral("确认将选中的库件恢复到系统中吗?"), Msg::Yes);
    road.env.msgs().expect(QStringLiteral("数据正在编辑，保存吗?"), Msg::Cancel);
    road.env.msgs().expect(QStringLiteral("确认将选中的库件恢复到系统中吗?"), Msg::Yes);
    road.env.msgs().expect(QStringLiteral("数据正在编辑，保存吗?"), Msg::No);
    road.env.msgs().expect(QStringLiteral("恢复成功! \n系统关闭后，请重新登录!"));
    road.main->RunFunction(QStringLiteral("备份恢复"), QStringLiteral("3"));
    QVERIFY2(road.script.failures().isEmpty(), qPrintable(road.failures()));
    QVERIFY2(road.env.msgs().pending().isEmpty(), qPrintable(road.env.msgs().pending().join('|')));
    QCOMPARE(road.env.msgs().messages().size(), 6);
    QCOMPARE(road.quits, 1);
    // Lets events posted during the closing run first. The window may then be deleted or just
    // hidden; either counts as closed.
    QCoreApplication::processEvents();
    QVERIFY(window.isNull() || !window->isVisible());
    QCOMPARE(count("select count(*) from many"), 100000);
    QCOMPARE(count("select count(*) from many where mc = '改'"), 0);
    // Deleting null does nothing, so this holds whether or not the window is already gone. It
    // comes before the check that no counting connection remains.
    delete window.data();
    QCOMPARE(countingConnections(), QStringList());
    Db::shared().close();
    QCOMPARE(LibraryIntegrityProblems(library), QString());
}

// The program's end compacts the library after closing it: with a large grid window still
// open, the compaction runs on the library alone and leaves no journal beside it.
void TestUpkeepRoad::compactedAtTheEndBesideALargeGridWindow()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    GridWindowApi *grid = openLargeGridWindow(100000);
    QVERIFY(grid);
    QCOMPARE(countingConnections().size(), 1);
    const QString library = Db::shared().target().file;
    // Room for the compaction to give back.
    QVERIFY(TestDb::exec("create table junk as select zeroblob(20000) as b from many "
                         "where id <= 1000"));
    QVERIFY(TestDb::exec("drop table junk"));
    // Moves the write-ahead log into the library file and empties it, so that the size taken next
    // includes the freed pages and not just what had been written back so far.
    QVERIFY(TestDb::exec("PRAGMA wal_checkpoint(TRUNCATE)"));
    const qint64 before = QFileInfo(library).size();
    road.main->FormClose();
    QVERIFY(!journalBeside(library));
    QCOMPARE(countingConnections(), QStringList());
    // The freed pages outweigh the remaining data by far, so a real compaction brings the file
    // under half. The size is printed on failure.
    QVERIFY2(QFileInfo(library).size() < before / 2,
             qPrintable(QString::number(QFileInfo(library).size())));
    QCOMPARE(LibraryIntegrityProblems(library), QString());
    // The grid window outlives FormClose in this test, so it is deleted here before the Road is
    // torn down.
    delete grid->window();
}

void TestUpkeepRoad::businessDataEmptied()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    // Makes sure there is stock to delete; otherwise the zero at the end would prove nothing.
    QVERIFY(count("select count(*) from kc") > 0);
    const int goods = count("select count(*) from spxx");
    ModalScript &s = road.script;
    s.on<TfrmInit>("item 0, F5", [](TfrmInit *w) {
        shoot(w, "upkeep_initialise.png");
        QCOMPARE(w->scope(), InitScope::Business);
        // Qt matches shortcuts against the active window, so the dialog is made active before F5
        // is sent.
        QApplication::setActiveWindow(w);
        QTest::keyClick(w, Qt::Key_F5);
    });
    // The same question comes twice, once before the backup and once after it, and both need a Yes
    // before the data goes.
    road.env.msgs().expect(QStringLiteral("确定要删除业务数据吗?"), Msg::Yes);
    road.env.msgs().expect(QStringLiteral("备份成功"));
    road.env.msgs().expect(QStringLiteral("确定要删除业务数据吗?"), Msg::Yes);
    road.main->RunFunction(QStringLiteral("系统初始化"), QStringLiteral("3"));
    QVERIFY2(s.failures().isEmpty(), qPrintable(road.failures()));
    QVERIFY2(road.env.msgs().pending().isEmpty(), qPrintable(road.env.msgs().pending().join('|')));
    QCOMPARE(count("select count(*) from kc"), 0);
    // Besides the rows of kc, the stock figure kept on each goods record must be back to zero,
    // while the goods records themselves stay.
    QCOMPARE(count("select count(*) from spxx where kc<>0"), 0);
    QCOMPARE(count("select count(*) from spxx"), goods);
}

// 仓库管理 from the main window: a new warehouse named like the main one is refused with a
// word, the editor stays open with what was typed, and leaving it adds nothing; the choosers
// keep one warehouse of each name.
void TestUpkeepRoad::secondWarehouseOfOneNameRefused()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    ModalScript &s = road.script;
    s.on<Tfrmck>("add a warehouse", [](Tfrmck *w) {
        QTest::mouseClick(w->findChild<QToolButton *>(QStringLiteral("btnAdd")), Qt::LeftButton);
    });
    QString kept;
    // The editor has two steps because the refused save leaves it open: the first tries the name,
    // the second finds the same window still waiting and leaves it.
    s.on<Tfrmckdetail>("name it like the main one", [](Tfrmckdetail *d) {
        d->box(QStringLiteral("ckmc"))->setFocus();
        typeText(d->box(QStringLiteral("ckmc")), QStringLiteral("主仓库"));
        QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("btnSave")), Qt::LeftButton);
    });
    road.env.msgs().expect(QStringLiteral("仓库名称“主仓库”已存在，请重新输入!"));
    s.on<Tfrmckdetail>("still open: leave it", [&kept](Tfrmckdetail *d) {
        // Copied out while the editor exists; the comparison after RunFunction shows that the
        // refusal did not wipe the typed name.
        kept = d->box(QStringLiteral("ckmc"))->text();
        QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("btnExit")), Qt::LeftButton);
    });
    s.on<Tfrmck>("close the list", [](Tfrmck *w) {
        QTest::mouseClick(w->findChild<QToolButton *>(QStringLiteral("btnClose")),
                          Qt::LeftButton);
    });
    road.main->RunFunction(QStringLiteral("仓库管理"), QStringLiteral("3"));
    QVERIFY2(s.failures().isEmpty(), qPrintable(road.failures()));
    QVERIFY(road.env.msgs().pending().isEmpty());
    QCOMPARE(kept, QStringLiteral("主仓库"));
    QCOMPARE(count("select count(*) from ckxx where ckmc='主仓库'"), 1);
    // The total is checked as well as the name, so a warehouse saved under some other name would
    // also be noticed.
    QCOMPARE(count("select count(*) from ckxx"), 2);
}

// A grid window opened from the main window's table list over the stock rows shows none of
// them once the initialisation emptied the table, without being refreshed by hand.
void TestUpkeepRoad::businessDataEmptiedBesideAnOpenGridWindow()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    const int stock = count("select count(*) from kc");
    QVERIFY(stock > 0);
    InstallGridWindow();
    road.main->action(QStringLiteral("usys_DataTable"))->trigger();
    QTreeWidget *tables = peek(*road.main).TreeView2();
    // The search goes below the top level of the tree. value(0) gives null when nothing matches,
    // so the check after it fails cleanly.
    QTreeWidgetItem *kc = tables->findItems(QStringLiteral("kc"),
                                            Qt::MatchExactly | Qt::MatchRecursive).value(0);
    QVERIFY(kc);
    // The click handler is called directly, without a mouse position, so the item has to be made
    // current first.
    tables->setCurrentItem(kc);
    road.main->TreeView2Click();
    QPointer<QWidget> window = frmDBGrid ? frmDBGrid->window() : nullptr;
    QVERIFY(window);
    GridWindowApi *grid = frmDBGrid;
    QCOMPARE(grid->grid()->model()->rowCount(), stock);

    road.script.on<TfrmInit>("item 0, F5", [](TfrmInit *w) {
        QApplication::setActiveWindow(w);
        QTest::keyClick(w, Qt::Key_F5);
    });
    road.env.msgs().expect(QStringLiteral("确定要删除业务数据吗?"), Msg::Yes);
    road.env.msgs().expect(QStringLiteral("备份成功"));
    road.env.msgs().expect(QStringLiteral("确定要删除业务数据吗?"), Msg::Yes);
    road.main->RunFunction(QStringLiteral("系统初始化"), QStringLiteral("3"));
    QVERIFY2(road.script.failures().isEmpty(), qPrintable(road.failures()));
    QVERIFY2(road.env.msgs().pending().isEmpty(), qPrintable(road.env.msgs().pending().join('|')));
    QCOMPARE(count("select count(*) from kc"), 0);
    // The window must be the same one as before, so the zeros below come from a grid that was open
    // throughout and not from one opened afresh on the empty table.
    QVERIFY(window && frmDBGrid == grid);
    // The data set and the view's model are checked separately, since the records could be gone
    // while the grid still showed its old rows.
    QCOMPARE(grid->currentDataSet()->recordCount(), 0);
    QCOMPARE(grid->grid()->model()->rowCount(), 0);
    delete window.data();
}

// Supplies a main with a QApplication, which the widgets need. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestUpkeepRoad)
#include "tst_upkeeproad.moc"
