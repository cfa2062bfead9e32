// The application-properties dialog: its pages by who opens it, the users' rights and field
// rights it stores (on a library and on the server), and saves that fail without loss.
#include "support/AppFixture.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include "apps/AppProper.h"
#include "apps/AppsInstall.h"
#include "apps/properset.h"
#include "apps/properset1.h"
#include "core/AppRecord.h"
#include "core/AppServices.h"
#include "core/Globals.h"
#include "core/UserAdmin.h"
#include "core/UserLogin.h"
#include "platform/db/Connection.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QLayout>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using TestDb::exec;
using TestDb::scalar;

namespace {

// Titles of the three seeded applications. They are the AppTitle values in usys_system and the key
// openAs passes to FindAppRecord, so seed() and the tests must use the same constants.
const QString Gifts = QStringLiteral("礼品");
const QString Staff = QStringLiteral("员工");
const QString Tool = QStringLiteral("工具");

// Collects tab texts in tab order. QTabWidget counts tabs hidden with setTabVisible too, so the
// comparisons hold only when a withheld page is not in the widget at all.
QStringList pageTitles(const TfrmAppProperty &d)
{
    QStringList t;
    for (int i = 0; i < d.PageControl1->count(); ++i)
        t << d.PageControl1->tabText(i);
    return t;
}

// Searches the rows by user name and returns null when there is none. Most callers dereference the
// result directly, so the name must be admin or a user added by seed(), in a dialog that builds
// user rows.
TFrame1 *rowOf(const TfrmAppProperty &d, const QString &user)
{
    for (TFrame1 *r : d.userRows()) {
        if (r->user() == user)
            return r;
    }
    return nullptr;
}

// Flattens a row's rights into the fixed order add, delete, browse, update, print, export. The
// expected lists in the tests are written in that order, so changing it here means changing them
// all.
QList<bool> ticks(const TFrame1 *r)
{
    const TAppRights a = r->rights();
    return {a.addRight, a.deleteRight, a.browseRight, a.updateRight, a.printRight,
            a.exportRight};
}

// Text of the stored rights, the field rights and some application properties, taken before and
// after a save that must change nothing. The order by clauses keep a different physical row order
// from looking like a change.
QString rightsSnapshot()
{
    return TestDb::snapshot(
        {QStringLiteral("select * from usys_displist order by Appid, UserID"),
         QStringLiteral("select Uid, TableID, FieldName, WriteRight, ReadRight from "
                        "usys_dispfield order by Uid, FieldName"),
         QStringLiteral("select AppTitle, GroupHints, sFilter, ShareFlag from usys_system "
                        "order by ID")});
}

} // namespace

// Each test opens a fresh database with OPEN_APPS, sets the current application and user with
// openAs, and only then builds a TfrmAppProperty. The dialog gets just a title, an id and a flag
// from the test, so who is opening it comes from the globals openAs wrote. Results are read from
// the widgets, from the tables, or from the message recorder in m_env, where expected answers are
// queued beforehand.
class TestAppProperty : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init and cleanup around each data row, so the library and server runs of one
    // test do not share an environment.
    void init() { m_env = std::make_unique<TestEnv>(); }
    // Dialogs local to a test are already destroyed here, even when a failed check returned early.
    void cleanup() { m_env.reset(); }

    void pagesByWhoOpens_data();
    void pagesByWhoOpens();
    void ownerRow();
    void userRowsFromTheTopLevelDown();
    void exportTicksBrowse();
    // Tests that borrow kinds() run once per database kind and must fetch the "kind" column.
    void sharedWithoutRows_data() { kinds(); }
    void sharedWithoutRows();
    void shareQuestion();
    void fieldRightsOfAUserWithout_data();
    void fieldRightsOfAUserWithout();
    void saveAndReload_data() { kinds(); }
    void saveAndReload();
    void failedSaveKeepsTheOldRights_data() { kinds(); }
    void failedSaveKeepsTheOldRights();
    void entryWithoutTable();
    void installerFillsTheEntry();
    void screenshots();

private:
    void kinds();
    void seed();
    // The opener's work: the application's row into the current-application values.
    void openAs(const QString &title, const QString &user, int level);
    std::unique_ptr<TestEnv> m_env;
    // Ids in usys_system, filled by seed(); zero means the application was not made.
    int m_gifts = 0;
    int m_staff = 0;
    int m_tool = 0;
};

// A failed QVERIFY inside seed() returns only from seed(), so the macro asks currentTestFailed and
// leaves the test itself. That return is why this is a macro and not a function; the do/while
// makes it one statement.
#define OPEN_APPS(kind)                                                                     \
    do {                                                                                    \
        TIQ_OPEN_FRESH(*m_env, kind);                                                       \
        seed();                                                                             \
        if (QTest::currentTestFailed())                                                     \
            return;                                                                         \
    } while (false)

void TestAppProperty::kinds()
{
    // The value goes to TIQ_OPEN_FRESH and, in the failure test, also to TestDb::injectFailure, so
    // both must know the names used here.
    QTest::addColumn<QString>("kind");
    QTest::newRow("library") << "sqlite";
    QTest::newRow("server") << "postgres";
}

// admin (0, made with the tables), mgr (1), dept (2, owner of 礼品), plain (3), guest (3).
// 礼品 over gifts, private, with rows for mgr and plain; 员工 shared, with a field list and no
// rows; 工具 a program without a table.
void TestAppProperty::seed()
{
    QVERIFY(UserFixture::createTables());
    // UserID and ShareMemo are in the table to be left out: of these five columns the field rights
    // list must show only code, name and price.
    m_gifts = AppFixture::makeApp(Gifts, QStringLiteral("gifts"),
                                  {{"code", "text:10"}, {"name", "text:20"}, {"UserID", "text:10"},
                                   {"ShareMemo", "memo"}, {"price", "money"}});
    m_staff = AppFixture::makeApp(Staff, QStringLiteral("staff"), {{"name", "text:20"}});
    QVERIFY(m_gifts && m_staff);
    // Ownership is set by hand because the tests depend on it: dept is only level 2 and gets the
    // full dialog for this application as its owner.
    QVERIFY(exec("update usys_system set Owner='dept', CreatePerson='dept' where ID=?",
                 {m_gifts}));
    // The field list differs on purpose from the table's single column, name, so a test can tell
    // which of the two the dialog used.
    QVERIFY(exec("update usys_system set ShareFlag=1, FirstFieldList='姓名,部门' where ID=?",
                 {m_staff}));
    QVERIFY(exec("insert into usys_system (AppTitle, Flag, FirstTable, ExeFileName) "
                 "values (?, '1', '', 'tool.exe')",
                 {Tool}));
    // The highest id belongs to the row just inserted, so no other insert into usys_system may
    // come between.
    m_tool = scalar("select max(id) from usys_system").toInt();
    QVERIFY(UserFixture::addUser("mgr", "", "1"));
    QVERIFY(UserFixture::addUser("dept", "", "2"));
    QVERIFY(UserFixture::addUser("plain", "", "3"));
    QVERIFY(UserFixture::addUser("guest", "", "3"));
    QVERIFY(UserFixture::addRights("mgr", m_gifts, {false, false, true, false, false, false}));
    // A mixed row: ownerRow expects exactly add and browse ticked for plain. guest gets no row
    // here, so its ticks start empty.
    QVERIFY(UserFixture::addRights("plain", m_gifts, {true, false, true, false, false, false}));
    // sharedWithoutRows deletes this row before it starts, while saveAndReload counts it to prove
    // that saving one application leaves another's rights alone.
    QVERIFY(UserFixture::addRights("plain", m_staff, {true, true, true, true, true, true}));
}

// Reads the application's row afresh from the database, so it also serves to check what a save
// stored. The level is taken as given and not looked up, so callers must pass the one seed() gave
// the user.
void TestAppProperty::openAs(const QString &title, const QString &user, int level)
{
    const std::optional<AppRecord> app = FindAppRecord(title);
    // Stops before the optional is dereferenced, which is undefined when it is empty. The return
    // leaves only this helper, not the calling test.
    QVERIFY(app);
    CurAppTitle = title;
    SetCurrentApp(*app, AppPart::Table | AppPart::ExeFile | AppPart::Properties
                            | AppPart::Report | AppPart::Query | AppPart::Share
                            | AppPart::Hints);
    CurUserName = user;
    CurUserLevel = level;
}

// The rows set level against ownership: mgr at level 1 sees less than dept at level 2, so below
// the system user it is ownership that opens the full dialog.
void TestAppProperty::pagesByWhoOpens_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("all");
    QTest::newRow("system user") << "admin" << 0 << true;
    QTest::newRow("level-2 owner") << "dept" << 2 << true;
    QTest::newRow("level-1 non-owner") << "mgr" << 1 << false;
    QTest::newRow("level-3 non-owner") << "plain" << 3 << false;
}

void TestAppProperty::pagesByWhoOpens()
{
    QFETCH(QString, user);
    QFETCH(int, level);
    QFETCH(bool, all);
    OPEN_APPS("sqlite");
    openAs(Gifts, user, level);
    TfrmAppProperty d(Gifts, m_gifts, true);
    QCOMPARE(d.windowTitle(), QStringLiteral("应用窗体属性"));
    QCOMPARE(pageTitles(d), all ? QStringList({"常规", "窗体属性", "访问控制"})
                                : QStringList({"常规", "访问控制"}));
    QCOMPARE(d.PageControl1->currentIndex(), 0);
    // Five rows are admin, mgr, dept, plain and guest; without the full dialog no rows are built.
    QCOMPARE(d.UserRowCount(), all ? 5 : 0);
    // isHidden reports an explicit hide, so it works on a dialog that was never shown, where
    // isVisible would be false for every child.
    QCOMPARE(d.btnApp->isHidden(), !all);
    QCOMPARE(d.edtOwner->text(), QStringLiteral("dept"));
    QCOMPARE(d.lblTable->text(), QStringLiteral("表名称:"));
    QCOMPARE(d.edtTable->text(), QStringLiteral("gifts"));
}

// Checks how rows differ by user: the owner and the system user are privileged, the others carry
// their stored rights.
void TestAppProperty::ownerRow()
{
    OPEN_APPS("sqlite");
    openAs(Gifts, "dept", 2);
    TfrmAppProperty d(Gifts, m_gifts, true);
    TFrame1 *own = rowOf(d, "dept");
    QVERIFY(own);
    QVERIFY(own->privileged());
    // Drawn red like an enabled row (not greyed); a click changes none of its ticks.
    QVERIFY(own->isEnabled() && own->chkdel->isEnabled());
    QCOMPARE(own->palette().color(QPalette::Active, QPalette::WindowText), QColor(255, 0, 0));
    QCOMPARE(ticks(own), QList<bool>(6, true));
    // The click is sent as a real mouse event, so the dialog is shown first.
    d.show();
    QTest::mouseClick(own->chkdel, Qt::LeftButton);
    QCOMPARE(ticks(own), QList<bool>(6, true));
    // The role text is set although the label is hidden, so both are checked.
    QCOMPARE(own->lblRole->text(), QStringLiteral("G/O"));
    QVERIFY(own->lblRole->isHidden());
    QCOMPARE(rowOf(d, "admin")->lblRole->text(), QStringLiteral("System"));
    QVERIFY(rowOf(d, "admin")->privileged());
    QCOMPARE(rowOf(d, "mgr")->lblRole->text(), QStringLiteral("User"));
    QCOMPARE(rowOf(d, "plain")->lblRole->text(), QString());
    // Stored rows as stored, in the order add, delete, browse, update, print, export.
    QCOMPARE(ticks(rowOf(d, "plain")), QList<bool>({true, false, true, false, false, false}));
    QVERIFY(rowOf(d, "plain")->isEnabled());
    QCOMPARE(rowOf(d, "plain")->btnField->toolTip(), QStringLiteral("plain:共享字段读写设置"));
    QVERIFY(!rowOf(d, "plain")->btnField->isHidden());

    // Opened from the resource tree: no field rights.
    TfrmAppProperty fromTree(Gifts, m_gifts, false);
    QVERIFY(rowOf(fromTree, "plain")->btnField->isHidden());
}

// Compares two orders: the layout runs from level 3 down to admin, while userRows() keeps creation
// order with admin first.
void TestAppProperty::userRowsFromTheTopLevelDown()
{
    OPEN_APPS("sqlite");
    openAs(Gifts, "admin", 0);
    TfrmAppProperty d(Gifts, m_gifts, true);
    auto *layout = static_cast<QVBoxLayout *>(d.ScrollBox1->widget()->layout());
    QStringList levels;
    // Takes the first UserRowCount() layout items, so the rows must come before anything else in
    // the layout. A spacer or other widget would give a null cast and fail the check.
    for (int i = 0; i < d.UserRowCount(); ++i) {
        auto *row = qobject_cast<TFrame1 *>(layout->itemAt(i)->widget());
        QVERIFY(row);
        levels << scalar("select ulevel from usys_users where uid=?", {row->user()}).toString();
    }
    QCOMPARE(levels, QStringList({"3", "3", "2", "1", "0"}));
    // Named by the order they were made.
    QCOMPARE(d.userRows().first()->objectName(), QStringLiteral("FieldEdit0"));
    QCOMPARE(d.userRows().first()->user(), QStringLiteral("admin"));
}

// Ticking export, delete or print must also tick browse, but unticking them must leave browse on.
// guest has no stored row, so browse starts off.
void TestAppProperty::exportTicksBrowse()
{
    OPEN_APPS("sqlite");
    openAs(Gifts, "admin", 0);
    TfrmAppProperty d(Gifts, m_gifts, true);
    TFrame1 *guest = rowOf(d, "guest");
    QVERIFY(!guest->chkbrowse->isChecked());
    for (QCheckBox *box : {guest->chkexport, guest->chkdel, guest->chkprint}) {
        // The previous box left browse ticked; without this reset the next check would pass
        // without proving anything.
        guest->chkbrowse->setChecked(false);
        box->click();
        QVERIFY(guest->chkbrowse->isChecked());
        box->click();
        QVERIFY(!box->isChecked());
        QVERIFY(guest->chkbrowse->isChecked());
    }
}

// A shared application without rows: every ordinary user all ticked; saved, one row each with
// all six set, and none for the system user or the owner.
void TestAppProperty::sharedWithoutRows()
{
    QFETCH(QString, kind);
    OPEN_APPS(kind);
    // Removes plain's seeded row, so the application really has none.
    QVERIFY(exec("delete from usys_displist where Appid=?", {m_staff}));
    // Making mgr the owner turns dept into an ordinary user, which leaves dept, plain and guest.
    QVERIFY(exec("update usys_system set Owner='mgr' where ID=?", {m_staff}));
    openAs(Staff, "admin", 0);
    TfrmAppProperty d(Staff, m_staff, true);
    for (const char *u : {"dept", "plain", "guest"})
        QCOMPARE(ticks(rowOf(d, u)), QList<bool>(6, true));
    QVERIFY(d.btnAppClick());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    // Five users less admin and the owner mgr give three rows.
    QCOMPARE(scalar("select count(*) from usys_displist where Appid=?", {m_staff}).toInt(), 3);
    QCOMPARE(scalar("select count(*) from usys_displist where Appid=? and browseRight=1 and "
                    "updateRight=1 and addRight=1 and deleteRight=1 and printRight=1 and "
                    "exportRight=1",
                    {m_staff})
                 .toInt(),
             3);
    QCOMPARE(scalar("select count(*) from usys_displist where UserID in ('admin', 'mgr')")
                 .toInt(),
             1);   // mgr's row of 礼品 only
}

// Runs the share question twice. No keeps the box ticked and leaves guest's rights alone; Yes
// ticks all six.
void TestAppProperty::shareQuestion()
{
    OPEN_APPS("sqlite");
    openAs(Gifts, "admin", 0);
    TfrmAppProperty d(Gifts, m_gifts, true);
    QVERIFY(m_env->msgs().messages().isEmpty());   // the opening asks nothing
    // Starts on another page, so that finding TabSheet3 current afterwards shows the click
    // switched to it.
    d.PageControl1->setCurrentWidget(d.TabSheet2);
    // The answer is queued before the click because the question is asked while the click is
    // handled.
    m_env->msgs().expect(QStringLiteral("将所有用户都设置为可以访问吗?"), Msg::No);
    d.chkShare->click();
    QCOMPARE(m_env->msgs().messages().last().caption, QStringLiteral("确认信息"));
    QCOMPARE(d.PageControl1->currentWidget(), d.TabSheet3);
    QVERIFY(d.chkShare->isChecked());
    QVERIFY(!rowOf(d, "guest")->chkbrowse->isChecked());

    d.chkShare->click();   // off: no question
    d.PageControl1->setCurrentWidget(d.TabSheet2);
    m_env->msgs().expect(QStringLiteral("将所有用户都设置为可以访问吗?"), Msg::Yes);
    d.chkShare->click();
    QCOMPARE(ticks(rowOf(d, "guest")), QList<bool>(6, true));
    // An answer still pending would mean the second question was never asked.
    QVERIFY(m_env->msgs().pending().isEmpty());
}

// Staff has a stored field list and Gifts has none, so the rows cover both sources of names; the
// server row repeats the column lookup on the other database.
void TestAppProperty::fieldRightsOfAUserWithout_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("field list") << "sqlite" << Staff << QStringList({"姓名", "部门"});
    QTest::newRow("table columns") << "sqlite" << Gifts
                                   << QStringList({"code", "name", "price"});
    QTest::newRow("table columns, server") << "postgres" << Gifts
                                           << QStringList({"code", "name", "price"});
}

// No stored field rights: the field list (or the table's columns without USERID and
// SHAREMEMO), all ticked; the panel's 确定 stores them at once and closes the panel.
void TestAppProperty::fieldRightsOfAUserWithout()
{
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QStringList, fields);
    OPEN_APPS(kind);
    // The table of field rights is made on first use.
    QVERIFY(exec("drop table usys_dispfield"));
    openAs(title, "admin", 0);
    const int id = title == Gifts ? m_gifts : m_staff;
    TfrmAppProperty d(title, id, true);
    rowOf(d, "guest")->btnField->click();
    // The dialog is never shown here, so isVisibleTo asks whether the panel would be visible if it
    // were.
    QVERIFY(d.FieldPanel->isVisibleTo(&d));
    QVERIFY(d.btnApp->isHidden() && d.btnCancel->isHidden());
    QCOMPARE(d.RightsUser(), QStringLiteral("guest"));
    QCOMPARE(d.windowTitle(), QStringLiteral("字段授权:guest:共享字段读写设置"));
    QCOMPARE(d.FieldRowCount(), int(fields.size()));
    QStringList shown;
    for (TFrame2 *row : d.fieldRows()) {
        shown << row->field();
        QVERIFY(row->chkRead->isChecked() && row->chkWrite->isChecked());
    }
    QCOMPARE(shown, fields);
    QCOMPARE(d.fieldRows().first()->objectName(), QStringLiteral("fldEdit0"));
    // Shown top down in that order.
    QLayout *column = d.fieldRows().first()->parentWidget()->layout();
    for (int i = 1; i < d.fieldRows().size(); ++i)
        QVERIFY(column->indexOf(d.fieldRows().at(i - 1)) < column->indexOf(d.fieldRows().at(i)));

    // One cleared tick makes the stored rows differ from the all-ticked default, so the reopened
    // panel below can be seen to come from the table.
    d.fieldRows().last()->chkWrite->setChecked(false);
    QVERIFY(d.btnOkClick());
    QVERIFY(d.FieldPanel->isHidden());
    QCOMPARE(d.windowTitle(), QStringLiteral("应用窗体属性"));
    QVERIFY(!d.btnApp->isHidden());
    // Closing the panel drops its rows; the next opening builds them again.
    QCOMPARE(d.FieldRowCount(), 0);
    const QList<FieldRight> stored = ReadFieldRights("guest", id);
    QCOMPARE(stored.size(), fields.size());
    QCOMPARE(scalar("select count(*) from usys_dispfield where Uid='guest' and WriteRight=0")
                 .toInt(),
             1);

    // Opened again: the stored rows, as stored.
    rowOf(d, "guest")->btnField->click();
    QCOMPARE(d.FieldRowCount(), int(fields.size()));
    int unwritable = 0;
    // Counts rows with write off; exactly the one cleared above must come back.
    for (TFrame2 *row : d.fieldRows())
        unwritable += row->chkWrite->isChecked() ? 0 : 1;
    QCOMPARE(unwritable, 1);
    d.btnCancel1->click();
    QVERIFY(d.FieldPanel->isHidden());
}

// Rights, field rights and properties saved; the library closed and opened again reads back
// exactly what was saved.
void TestAppProperty::saveAndReload()
{
    QFETCH(QString, kind);
    OPEN_APPS(kind);
    openAs(Gifts, "dept", 2);
    {
        TfrmAppProperty d(Gifts, m_gifts, true);
        rowOf(d, "mgr")->setRights({true, false, true, true, false, false});
        // Ticks browse along with export, which is why guest is read back below with both set.
        rowOf(d, "guest")->chkexport->click();
        rowOf(d, "plain")->setRights(TAppRights());
        // The outer spaces are trimmed on the way to the table; the check below expects the text
        // without them.
        d.edtGroupHints->setText(QStringLiteral(" 全部礼品 "));
        d.edtRecordHints->setText(QStringLiteral("礼品数量"));
        // The quotes in the filter must survive storing and reading unchanged.
        d.edtFilter->setText(QStringLiteral("类别='计算机'"));
        d.edtReportTitle->setText(QStringLiteral("礼品表"));
        d.edtDeptField->setText(QStringLiteral("dept"));
        d.edtDDLSQL->setText(QStringLiteral("update gifts set name=:name"));
        d.edtDDLHint->setText(QStringLiteral("更新成功！"));
        d.chkQuery->setChecked(true);
        // setChecked emits no clicked signal, and no answer is queued for the share question that
        // a click brings up.
        d.chkShare->setChecked(true);
        rowOf(d, "plain")->btnField->click();
        d.fieldRows().first()->chkRead->setChecked(false);
        // Field rights are stored by the panel's own button, which also closes the panel; the
        // rights and properties follow with btnAppClick.
        QVERIFY(d.btnOkClick());
        QVERIFY(d.btnAppClick());
    }
    // The target is kept before closing, to reopen the same database.
    const Db::Target target = Db::shared().target();
    Db::shared().close();
    QVERIFY(Db::shared().open(target));

    CurAppTitle = Gifts;
    // Set to false so that the final check of the flag can pass only if openAs loads it from the
    // saved row.
    CurAppShareFlag = false;
    TAppRights r;
    ReadUserRights("mgr", m_gifts, false, r);
    QCOMPARE(r, TAppRights({true, false, true, true, false, false}));
    ReadUserRights("guest", m_gifts, false, r);
    QCOMPARE(r, TAppRights({false, false, true, false, false, true}));
    // Starts with everything granted, so an all-false result must have come from the read.
    r = TAppRights::all(true);
    ReadUserRights("plain", m_gifts, true, r);
    QCOMPARE(r, TAppRights());
    QCOMPARE(scalar("select count(*) from usys_displist where Appid=? and UserID in "
                    "('admin', 'dept')",
                    {m_gifts})
                 .toInt(),
             0);
    // This is plain's seeded row for Staff, which saving Gifts must not touch.
    QCOMPARE(scalar("select count(*) from usys_displist where Appid=?", {m_staff}).toInt(), 1);

    const QList<FieldRight> fields = ReadFieldRights("plain", m_gifts);
    // All three fields are stored, not just the changed one: code has read off and write still on.
    QCOMPARE(fields.size(), 3);
    QCOMPARE(fields.first().field, QStringLiteral("code"));
    QVERIFY(!fields.first().read && fields.first().write);

    const std::optional<AppRecord> app = FindAppRecord(Gifts);
    QVERIFY(app);
    // Loads the saved row into the CurApp values, which the checks below compare with what was
    // typed.
    openAs(Gifts, "admin", 0);
    QCOMPARE(CurAppGroupHints, QStringLiteral("全部礼品"));
    QCOMPARE(CurAppRecordHints, QStringLiteral("礼品数量"));
    QCOMPARE(CurAppFilterText, QStringLiteral("类别='计算机'"));
    QCOMPARE(CurAppReportTitle, QStringLiteral("礼品表"));
    QCOMPARE(CurAppDeptFieldName, QStringLiteral("dept"));
    QCOMPARE(CurAppDDLSQL, QStringLiteral("update gifts set name=:name"));
    QCOMPARE(CurAppDDLHint, QStringLiteral("更新成功！"));
    QVERIFY(CurAppQueryMode);
    QVERIFY(!CurAppUpdateMode);
    QVERIFY(CurAppShareFlag);
}

// The insert after the delete fails: every old row is still there, the error shows and the
// dialog stays open with its ticks; the same for the field rights.
void TestAppProperty::failedSaveKeepsTheOldRights()
{
    QFETCH(QString, kind);
    OPEN_APPS(kind);
    // Gives the field rights save an old row to lose, with write on and read off.
    QVERIFY(exec("insert into usys_dispfield (Uid, TableID, FieldName, WriteRight, ReadRight) "
                 "values ('plain', ?, 'code', 1, 0)",
                 {m_gifts}));
    openAs(Gifts, "admin", 0);
    TfrmAppProperty d(Gifts, m_gifts, true);
    d.show();
    // Gives the dialog an unsaved change, so the check after the failure can tell kept ticks from
    // reloaded ones.
    rowOf(d, "guest")->chkexport->click();
    d.edtGroupHints->setText(QStringLiteral("全部礼品"));
    // Taken after the edits, which are still only in the dialog, and before the failures are set
    // up.
    const QString before = rightsSnapshot();
    QVERIFY(TestDb::injectFailure(kind, QStringLiteral("usys_displist")));
    QVERIFY(TestDb::injectFailure(kind, QStringLiteral("usys_dispfield")));

    m_env->msgs().expect(QStringLiteral("注入的故障"));
    QVERIFY(!d.btnAppClick());
    QVERIFY(m_env->msgs().pending().isEmpty());
    QVERIFY(d.isVisible());
    QVERIFY(d.result() != int(QDialog::Accepted));
    QVERIFY(rowOf(d, "guest")->chkexport->isChecked());
    // The snapshot includes GroupHints, so the edited hint must not have been stored either when
    // writing the rights failed.
    QCOMPARE(rightsSnapshot(), before);

    rowOf(d, "plain")->btnField->click();
    // The stored value is off, so the tick seen after the failure is the user's change and not the
    // old row.
    d.fieldRows().first()->chkRead->setChecked(true);
    m_env->msgs().expect(QStringLiteral("注入的故障"));
    QVERIFY(!d.btnOkClick());
    QVERIFY(d.FieldPanel->isVisibleTo(&d));
    QVERIFY(d.fieldRows().first()->chkRead->isChecked());
    QCOMPARE(rightsSnapshot(), before);
}

// A program without a table: 文件名称 shows the program, no 确定, stored rights untouched.
void TestAppProperty::entryWithoutTable()
{
    OPEN_APPS("sqlite");
    // Gives the save a row it could wrongly remove; the snapshot below must still contain it.
    QVERIFY(UserFixture::addRights("plain", m_tool, {true, true, true, true, true, true}));
    const QString before = rightsSnapshot();
    openAs(Tool, "admin", 0);
    TfrmAppProperty d(Tool, m_tool, false);
    QCOMPARE(d.lblTable->text(), QStringLiteral("文件名称:"));
    QCOMPARE(d.edtTable->text(), QStringLiteral("tool.exe"));
    QVERIFY(d.btnApp->isHidden());
    // Even the system user gets neither the properties page nor user rows when the entry has no
    // table.
    QCOMPARE(pageTitles(d), QStringList({"常规", "访问控制"}));
    QCOMPARE(d.UserRowCount(), 0);
    // Called directly because the button is hidden: the handler itself must refuse and write
    // nothing.
    QVERIFY(!d.btnAppClick());
    QCOMPARE(rightsSnapshot(), before);
}

void TestAppProperty::installerFillsTheEntry()
{
    OPEN_APPS("sqlite");
    openAs(Gifts, "plain", 3);
    InstallApps();
    bool seen = false;
    // Queued before ShowAppProperty, which blocks while the modal dialog is open. The timer fires
    // inside that dialog's event loop, notes the title and presses cancel so that the call can
    // return; seen stays false if no such dialog was active.
    QTimer::singleShot(0, [&] {
        auto *d = qobject_cast<TfrmAppProperty *>(QApplication::activeModalWidget());
        seen = d && d->windowTitle() == QStringLiteral("应用窗体属性");
        if (d)
            d->btnCancel->click();
    });
    ShowAppProperty(Gifts, m_gifts, false);
    QVERIFY(seen);
    // Clears the services after InstallApps has run, so they do not carry over into later tests.
    AppServices::clear();
}

// Saves one picture per page, numbered from 0, and one of the field rights panel. Only the saving
// is checked, not how the pictures look.
void TestAppProperty::screenshots()
{
    OPEN_APPS("sqlite");
    openAs(Gifts, "admin", 0);
    TfrmAppProperty d(Gifts, m_gifts, true);
    d.show();
    for (int i = 0; i < d.PageControl1->count(); ++i) {
        d.PageControl1->setCurrentIndex(i);
        QVERIFY(d.grab().save(screenshotPath(QStringLiteral("appproperty_page%1.png").arg(i))));
    }
    rowOf(d, "plain")->btnField->click();
    QVERIFY(d.grab().save(screenshotPath("appproperty_fieldrights.png")));
}

// Supplies main() with a QApplication, which the widgets need before any of them is built.
QTEST_MAIN(TestAppProperty)
#include "tst_appproperty.moc"
