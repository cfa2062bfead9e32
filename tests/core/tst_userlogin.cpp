/*
 * Runs login, password storage, the online record and the rights checks against real SQLite and
 * PostgreSQL tables. A test opens an empty database of the row's kind, creates the system tables,
 * usually adds the sample users, and then calls the routine. Those routines take part of their
 * input from globals such as CurUserName, CurUserLevel and CurAppShareFlag, so the tests set these
 * before the call, and a successful login writes some of them back. Outcomes are read from return
 * values, from out parameters and by querying the tables directly.
 */
#include "core/DataModule.h"
#include "core/Globals.h"
#include "core/OutputGate.h"
#include "core/SystemTables.h"
#include "core/UserAdmin.h"
#include "core/UserLogin.h"
#include "platform/db/Connection.h"
#include "platform/text/Clock.h"
#include "platform/text/Passwords.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QSqlQuery>
#include <QTest>

#include <memory>

using namespace UserFixture;

class TestUserLogin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init and cleanup around every data row, so the library row and the server row
    // of one test never share an environment. OPEN_USERS dereferences m_env and relies on this.
    void init() { m_env = std::make_unique<TestEnv>(); }
    void cleanup() { m_env.reset(); }

    // Qt Test pairs a test with its rows by the suffix _data, so both slots have to be renamed
    // together.
    void checkLogin_data();
    void checkLogin();
    void activeUsers_data() { kinds(); }
    void activeUsers();
    void libraryWithoutStateColumn_data() { kinds(); }
    void libraryWithoutStateColumn();
    void storedPasswordChange_data() { kinds(); }
    void storedPasswordChange();
    void onlineRecord_data() { kinds(); }
    void onlineRecord();
    void userRights_data() { kinds(); }
    void userRights();
    void missingRightsTable_data() { kinds(); }
    void missingRightsTable();
    void updateRight_data() { kinds(); }
    void updateRight();
    void currentApplication_data() { kinds(); }
    void currentApplication();
    void outputGate_data() { kinds(); }
    void outputGate();

private:
    // Kept out of the slots section: Qt Test would run a private slot without arguments as a test
    // of its own.
    void kinds();
    bool seedUsers();
    std::unique_ptr<TestEnv> m_env;
};

void TestUserLogin::kinds()
{
    // The column name has to match the QFETCH in OPEN_USERS, and the value goes on to
    // TIQ_OPEN_FRESH to choose the database.
    QTest::addColumn<QString>("kind");
    QTest::newRow("library") << "sqlite";
    QTest::newRow("server") << "postgres";
}

// admin (empty password, level 0), anna (form A), bert (form B, department), carl (stopped).
#define OPEN_USERS()                                                                        \
    do {                                                                                    \
        QFETCH(QString, kind);                                                              \
        TIQ_OPEN_FRESH(*m_env, kind);                                                       \
        QVERIFY(createTables());                                                            \
        QVERIFY(seedUsers());                                                               \
    } while (false)

// The first failing insert ends the chain and makes OPEN_USERS fail. The admin row is not added
// here; it is there once createTables has run. The blank after bert's department is deliberate,
// for the login has to trim it. emil serves the letter-case rows and later stands for a user
// without any rights row.
bool TestUserLogin::seedUsers()
{
    return addUser("anna", EncodePassword("Abc123"), "1")
           && addUser("bert", XorPassword("xyz"), "2", "正常", "销售部 ")
           && addUser("carl", EncodePassword("pw"), "3", "停止")
           && addUser("emil", XorPassword("AV"), "3");
}

void TestUserLogin::checkLogin_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("group");
    // Twelve cases for each of two databases give 24 rows, with tags such as "sqlite unknown
    // user".
    for (const char *kind : {"sqlite", "postgres"}) {
        // Returns the row by reference with the kind already filled in, so each line below has to
        // supply the other five values in column order: name, password, ok, level, group.
        auto row = [&](const char *tag) -> QTestData & {
            return QTest::newRow(qPrintable(QString("%1 %2").arg(kind, tag))) << QString(kind);
        };
        row("admin, empty password") << "admin" << "" << true << 0 << "";
        row("name in capitals") << "ADMIN" << "" << false << 0 << "";
        row("name with a trailing blank") << "admin " << "" << false << 0 << "";
        row("form A password") << "anna" << "Abc123" << true << 1 << "";
        row("password in the wrong case") << "anna" << "abc123" << false << 0 << "";
        row("empty password of a user who has one") << "anna" << "" << false << 0 << "";
        row("form B password, department trimmed") << "bert" << "xyz" << true << 2 << "销售部";
        row("wrong password") << "bert" << "xyz1" << false << 0 << "";
        // Stored and typed forms differ only in letter case here ("jz", "JZ"), which the
        // column itself ignores.
        row("form B password in the wrong case") << "emil" << "av" << false << 0 << "";
        row("form B password in its case") << "emil" << "AV" << true << 3 << "";
        // The password is the right one, so only the state can cause the refusal.
        row("stopped user") << "carl" << "pw" << false << 0 << "";
        // An empty password for a name without a row: a missing user must not pass for one whose
        // password is empty.
        row("unknown user") << "dora" << "" << false << 0 << "";
    }
}

void TestUserLogin::checkLogin()
{
    // Being a macro, a failed check inside it returns from the test itself; in a helper function
    // it would only leave the helper.
    OPEN_USERS();
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, ok);
    // Marks left by an earlier login. A refused login must leave all three as they are, which the
    // else branch checks.
    CurUserName = "before";
    CurUserLevel = 3;
    CurUserGroup = "old";
    QCOMPARE(CheckLogin(name, password), ok);
    if (ok) {
        // Read only on success; the 0 and "" in the refused rows merely fill the columns.
        QFETCH(int, level);
        QFETCH(QString, group);
        QCOMPARE(CurUserName, name);
        QCOMPARE(CurUserLevel, level);
        QCOMPARE(CurUserGroup, group);
    } else {
        QCOMPARE(CurUserName, QString("before"));
        QCOMPARE(CurUserLevel, 3);
        QCOMPARE(CurUserGroup, QString("old"));
    }
}

void TestUserLogin::activeUsers()
{
    OPEN_USERS();
    // Stored with blanks on both sides, yet expected in the list as plain "dora".
    QVERIFY(addUser("  dora  ", "", "3"));
    QString names;
    GetActiveUsers(names);
    // carl is left out as stopped, the names follow the order in which they were added, and no
    // line break comes after the last.
    QCOMPARE(names, QString("admin\r\nanna\r\nbert\r\nemil\r\ndora"));
    QVERIFY(UserExists("carl"));   // stopped users exist all the same
    QVERIFY(!UserExists("nobody"));
}

// A new library's users table has no state column: with the user list off the login itself
// must still let the administrator in, and the list adds the column as well.
void TestUserLogin::libraryWithoutStateColumn()
{
    // OPEN_USERS is no use here, as it creates the tables with the state column.
    QFETCH(QString, kind);
    TIQ_OPEN_FRESH(*m_env, kind);
    QVERIFY(createTables(false));
    QVERIFY(!SystemTablesSql::columnsOf(Db::shared(), "usys_users").contains("state",
                                                                            Qt::CaseInsensitive));
    QVERIFY(CheckLogin("admin", ""));
    QCOMPARE(CurUserLevel, 0);
    // The login has not only added the column but also filled it for the existing row.
    QCOMPARE(scalar("select state from usys_users where uid = 'admin'").toString(),
             QString("正常"));

    // The login above has already added the column, so the list gets a new library in which it is
    // missing again.
    TIQ_OPEN_FRESH(*m_env, kind);
    QVERIFY(createTables(false));
    QString names;
    GetActiveUsers(names);
    QCOMPARE(names, QString("admin"));
}

void TestUserLogin::storedPasswordChange()
{
    OPEN_USERS();
    StorePassword("anna", "Neu9");
    // anna started with a form A password; a change stores form B, and the login has to accept
    // both.
    QCOMPARE(scalar("select pwd from usys_users where uid = 'anna'").toString(),
             XorPassword("Neu9"));
    QVERIFY(CheckLogin("anna", "Neu9"));
    QVERIFY(!CheckLogin("anna", "Abc123"));
}

void TestUserLogin::onlineRecord()
{
    OPEN_USERS();
    const QString here = LocalComputerName();
    QVERIFY(here.size() <= 15);
    // The same user on another computer. Her logins here must not touch this row, so its count
    // stays 7.
    QVERIFY(exec("insert into usys_online (用户, 计算机名称, 在线情况, 登录次数, 登录时间) "
                 "values (?, ?, 0, 7, ?)",
                 {"anna", "OTHER-PC", "2020-01-01 08:00:00"}));
    CurUserName = "anna";
    // A fixed clock lets the stored times be compared as exact text.
    Clock::set(QDateTime(QDate(2026, 3, 5), QTime(9, 15, 2)));
    SetOnline();
    Clock::set(QDateTime(QDate(2026, 3, 5), QTime(10, 0, 0)));
    SetOnline();
    // The first call adds a row for this computer and the second updates it: two rows with
    // OTHER-PC, a count of 2, and the time of the later login.
    QCOMPARE(scalar("select count(*) from usys_online").toInt(), 2);
    QCOMPARE(scalar("select 登录次数 from usys_online where 计算机名称 = ?", {here}).toInt(), 2);
    QCOMPARE(scalar("select 在线情况 from usys_online where 计算机名称 = ?", {here}).toInt(), 1);
    QCOMPARE(scalar("select 登录时间 from usys_online where 计算机名称 = ?", {here}).toString(),
             QString("2026-03-05 10:00:00"));
    QCOMPARE(scalar("select 登录次数 from usys_online where 计算机名称 = 'OTHER-PC'").toInt(), 7);

    Clock::set(QDateTime(QDate(2026, 3, 5), QTime(18, 30, 0)));
    SetOffline();
    QCOMPARE(scalar("select 在线情况 from usys_online where 计算机名称 = ?", {here}).toInt(), 0);
    QCOMPARE(scalar("select 最后一次在线时间 from usys_online where 计算机名称 = ?", {here})
                 .toString(),
             QString("2026-03-05 18:30:00"));
    QCOMPARE(scalar("select 在线情况 from usys_online where 计算机名称 = 'OTHER-PC'").toInt(), 0);

    // Without the table the login goes on; the logout reports it.
    QVERIFY(exec("drop table usys_online"));
    SetOnline();
    QVERIFY_THROWS_EXCEPTION(std::exception, SetOffline());
}

void TestUserLogin::userRights()
{
    OPEN_USERS();
    const int shared = addApp("商品目录", true);
    const int priv = addApp("工资表", false);
    QVERIFY(addRights("anna", priv, {true, false, true, false, false, true}));

    TAppRights given;
    // Set beforehand to tell "left alone" from "cleared": bert has no row for the private
    // application, so his call must return exactly this.
    given.printRight = true;   // what the caller set before asking
    TAppRights r = given;
    ReadUserRights("bert", shared, true, r);
    QCOMPARE(r, TAppRights::all(true));
    r = given;
    ReadUserRights("bert", priv, false, r);
    QCOMPARE(r, given);
    // Starts with everything granted, so the refusals in anna's row must be written too, not just
    // its grants.
    r = TAppRights::all(true);
    ReadUserRights("anna", priv, false, r);
    QCOMPARE(r, (TAppRights{true, false, true, false, false, true}));
}

void TestUserLogin::missingRightsTable()
{
    OPEN_USERS();
    QVERIFY(exec("drop table usys_displist"));
    TAppRights r;
    r.browseRight = true;
    // The share flag is true, yet without the table nothing is granted: the caller's rights come
    // back unchanged, and the call creates the table again.
    ReadUserRights("anna", 1, true, r);
    TAppRights expected;
    expected.browseRight = true;
    QCOMPARE(r, expected);
    QVERIFY(SystemTablesSql::tableExists(Db::shared(), "usys_displist"));
}

void TestUserLogin::updateRight()
{
    OPEN_USERS();
    const int own = addApp("我的表", false, "0", "anna");
    const int other = addApp("别人的表", false, "0", "bert");
    QVERIFY(addRights("anna", other, {false, false, true, true, false, false}));
    bool owner = false;
    // anna has no rights row for her own table; ownership alone allows the change. For bert's
    // table her row allows it, and owner comes back false.
    QVERIFY(ReadUpdateRight("anna", "我的表", own, owner));
    QVERIFY(owner);
    QVERIFY(ReadUpdateRight("anna", "别人的表", other, owner));
    QVERIFY(!owner);
    // Set to true so that the refusal has to clear it.
    owner = true;
    QVERIFY(!ReadUpdateRight("dora", "别人的表", other, owner));
    QVERIFY(!owner);
}

// The routines the grid window and the data form call: the current user on the current
// application.
void TestUserLogin::currentApplication()
{
    OPEN_USERS();
    const int shop = addApp("商品目录", true, "0", "anna");
    CurUserName = "bert";
    CurAppTitle = "商品目录";
    CurAppNumber = shop;
    CurAppShareFlag = true;
    TAppRights r;
    GetUserRights(QString::number(shop), r);
    QCOMPARE(r, TAppRights::all(true));
    // Only the share flag changes; without a rights row that turns every right into none.
    CurAppShareFlag = false;
    r = TAppRights();
    GetUserRights(QString::number(shop), r);
    QCOMPARE(r, TAppRights());

    bool owner = true;
    QVERIFY(!GetUpdateRight(owner));
    QVERIFY(!owner);
    CurUserName = "anna";
    QVERIFY(GetUpdateRight(owner));
    QVERIFY(owner);

    // A plain database has no catalogue to ask: everybody may change its tables.
    CurUserName = "bert";
    // bert was refused above for the same application; this flag alone reverses the answer and
    // makes him count as owner.
    NoSystemTables = true;
    Db::closeAll();
    owner = false;
    QVERIFY(GetUpdateRight(owner));
    QVERIFY(owner);
}

// The one door of every output: the print and export rights of the rights row (a shared
// application without a row grants all, a private one nothing), each refusal in its words,
// and the fields the user may not read left out of the permits. Level 0, the owner and a plain
// database pass with every field.
void TestUserLogin::outputGate()
{
    OPEN_USERS();
    const int shared = addApp("商品目录", true);
    const int priv = addApp("工资表", false, "0", "anna");
    // The last flag is the export right, which is why bert may print but not export.
    QVERIFY(addRights("bert", priv, {true, true, true, true, true, false}));
    SaveFieldRights("bert", priv, {{"工资", false, false}, {"姓名", true, false}});
    // Level 0 would pass every check and hide the effect of the rows.
    CurUserLevel = 3;
    MsgRecorder &msgs = m_env->msgs();

    CurUserName = "bert";
    // The call names no user but goes by the current one, so a new gate is made after each change
    // of user or level.
    OutputGate gate = OutputGate::forApplication(priv, false);
    QVERIFY(gate.mayPrint());
    QVERIFY(!gate.mayExport());
    const std::optional<PrintPermit> print = gate.print();
    QVERIFY(print);
    QVERIFY(!print->shows("工资"));
    // Blanks around the name must not bring a hidden field back into view.
    QVERIFY(!print->shows(" 工资 "));
    QVERIFY(print->shows("姓名"));   // read-only is still readable
    // Announced before the call, since the refusal is shown during exportRows; the empty pending
    // list then proves that it came.
    msgs.expect("您没有导出的权限，不能导出数据!");
    QVERIFY(!gate.exportRows());
    QVERIFY(msgs.pending().isEmpty());

    CurUserName = "emil";
    gate = OutputGate::forApplication(priv, false);
    QVERIFY(!gate.mayPrint() && !gate.mayExport());
    msgs.expect("您没有打印的权限，不能打印!");
    QVERIFY(!gate.print());
    QVERIFY(msgs.pending().isEmpty());
    gate = OutputGate::forApplication(shared, true);
    QVERIFY(gate.mayPrint() && gate.mayExport());
    // A window's gate before its rights are read grants nothing.
    QVERIFY(!OutputGate().mayPrint() && !OutputGate().mayExport());

    // The owner, a level-0 user and a plain database keep every right and field.
    const auto everything = [](const OutputGate &g) {
        const std::optional<ExportPermit> e = g.exportRows();
        return g.mayPrint() && e && e->shows("工资");
    };
    CurUserName = "anna";
    QVERIFY(everything(OutputGate::forApplication(priv, false)));
    CurUserName = "bert";
    CurUserLevel = 0;
    QVERIFY(everything(OutputGate::forApplication(priv, false)));
    CurUserLevel = 3;
    NoSystemTables = true;
    QVERIFY(everything(OutputGate::forApplication(priv, false)));
    // Cleared before the next gate, which has to go by bert's rows again.
    NoSystemTables = false;

    // The current application's, as the windows read it.
    CurAppID = QString::number(priv);
    CurAppShareFlag = false;
    gate = OutputGate::forCurrentApplication();
    QVERIFY(gate.mayPrint() && !gate.mayExport());
    QVERIFY(!gate.fields().canRead("工资"));
    // Just the two refusals above: mayPrint and mayExport answer without showing a message.
    QCOMPARE(msgs.messages().size(), 2);
}

QTEST_GUILESS_MAIN(TestUserLogin)
#include "tst_userlogin.moc"
