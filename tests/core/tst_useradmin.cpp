/*
 * Drives the user administration dialogs and the routines under them against a test database: the
 * user list, adding and changing users, rights, departments and the choice of message recipients.
 * A test opens its database, sets up rows, works a dialog through its widgets or its click
 * handlers, and then reads the tables with SQL to see what was really stored. Message boxes are
 * scripted through m_env, so expect() has to come before the action that raises the message.
 * CurUserName is a global shared with the dialogs and stands for the logged-in user. Tests whose
 * data function calls kinds() run once on SQLite and once on PostgreSQL.
 */
#include "core/AddModiUser.h"
#include "core/Globals.h"
#include "core/Login.h"
#include "core/ProgramSettings.h"
#include "core/RecordGrant.h"
#include "core/SystemTables.h"
#include "core/UserAdmin.h"
#include "core/UserGroup.h"
#include "core/UserLogin.h"
#include "core/UserManger.h"
#include "core/UserRight.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/text/Passwords.h"
#include "platform/ui/DataGrid.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <memory>

using namespace UserFixture;

// Qt Test finds the tests by their slot names: a slot ending in _data supplies the rows for the
// slot of the same name without that ending, so the two must be renamed together. The helpers
// stand outside the slots section, otherwise they would be run as tests.
class TestUserAdmin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every data row as well as before every plain test, so the library
    // run and the server run of one test get separate environments.
    void init() { m_env = std::make_unique<TestEnv>(); }
    // Destroys the environment before the next init(). Without this the assignment there would
    // build the new one while the old one still existed.
    void cleanup() { m_env.reset(); }

    void managerButtons();
    void deleteUser_data() { kinds(); }
    void deleteUser();
    void addUserMessages_data();
    void addUserMessages();
    void addsAUser_data() { kinds(); }
    void addsAUser();
    void firstAddOnALibraryWithoutState();
    void modifyUser_data() { kinds(); }
    void modifyUser();
    void passwordLimit_data() { kinds(); }
    void passwordLimit();
    void failedRenameChangesNothing_data() { kinds(); }
    void failedRenameChangesNothing();
    void rightsRows();
    void rightsCheckBoxRules();
    void saveRights_data() { kinds(); }
    void saveRights();
    void failedRightsSaveKeepsTheOldRights_data() { kinds(); }
    void failedRightsSaveKeepsTheOldRights();
    void departments_data() { kinds(); }
    void departments();
    void recordGrantList();
    void recordGrantLayout();
    void screenshots();

private:
    void kinds();
    bool seed();
    // Makes inserts (or updates) of the value into the column fail from now on.
    bool forbid(const QString &table, const QString &column, const QVariant &value,
                const QString &event = QStringLiteral("insert"));
    // Null between cleanup() and the next init(); the tests can rely on it being set.
    std::unique_ptr<TestEnv> m_env;
};

// Has to be a macro: QVERIFY returns from the function it is written in, so inside a helper
// function a failed seed would end just the helper and the test would go on. The do/while makes
// the two steps one statement.
#define OPEN_USERS(kind)                                                                    \
    do {                                                                                    \
        TIQ_OPEN_FRESH(*m_env, kind);                                                       \
        QVERIFY(seed());                                                                    \
    } while (false)

// The column name must stay the same as the one the tests give to QFETCH, and the values are
// handed on to OPEN_USERS as they are.
void TestUserAdmin::kinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("library") << "sqlite";
    QTest::newRow("server") << "postgres";
}

// admin (level 0), anna (level 1, form A), bert (level 2, form B), "Anna " written otherwise
// than the logged-in anna; departments 销售部 and 财务部.
bool TestUserAdmin::seed()
{
    // The chain stops at the first step that fails and reports false. The two passwords are stored
    // by different routines on purpose: modifyUser() checks that bert can still log in with the
    // XorPassword form after his row was changed. Tests rely on the count of three users and on
    // anna having id 2.
    return createTables() && addUser("anna", EncodePassword("Abc123"), "1")
           && addUser("bert", XorPassword("xyz"), "2", "正常", "销售部")
           && exec("insert into usys_usergroup (GroupName) values ('销售部')")
           && exec("insert into usys_usergroup (GroupName) values ('财务部')");
}

// The value goes into the SQL text unquoted, so a string must bring its own quotes ("'berta'")
// while a number is passed plainly. The trigger or constraint is named after the table alone, so a
// second call for the same table in one database would clash.
bool TestUserAdmin::forbid(const QString &table, const QString &column, const QVariant &value,
                           const QString &event)
{
    // SQLite gets a trigger that aborts the statement, for the given event only.
    if (Db::shared().kind() == Db::Kind::Library) {
        return exec(QString("create trigger forbid_%1 before %2 on %1 when new.%3 = %4 "
                            "begin select raise(abort, 'refused'); end")
                        .arg(table, event, column, value.toString()));
    }
    // The server gets a check constraint, which covers inserts and updates alike, so event has no
    // effect here. "not valid" skips the rows already there; without it the constraint could not
    // be added in failedRightsSaveKeepsTheOldRights(), where a row with the forbidden value exists
    // already.
    return exec(QString("alter table %1 add constraint forbid_%1 check (%2 <> %3) not valid")
                    .arg(table, column, value.toString()));
}

void TestUserAdmin::managerButtons()
{
    OPEN_USERS("sqlite");
    // Differs from anna by a leading blank and by letter case. It is the fourth user and is found
    // by id 4 below.
    QVERIFY(addUser(" ANNA", "", "3"));
    CurUserName = "anna";
    TfrmUserManger manager;
    QCOMPARE(frmUserManger, &manager);
    QCOMPARE(manager.qryUsers->recordCount(), 4);
    QCOMPARE(manager.DBGrid->column(0).title, QString("用户名称"));
    QCOMPARE(manager.DBGrid->column(1).title, QString("级别定义"));

    QVERIFY(manager.qryUsers->Locate("id", 1));   // admin
    QVERIFY(!manager.btnRight->isEnabled());
    QVERIFY(manager.btnDel->isEnabled());
    // The button is disabled for admin, so the handler is called directly to show that it refuses
    // by itself too.
    m_env->msgs().expect("系统用户不需要授权");
    manager.btnRightClick();

    QVERIFY(manager.qryUsers->Locate("id", 2));   // anna herself
    QVERIFY(!manager.btnDel->isEnabled());
    QVERIFY(manager.btnRight->isEnabled());

    // Written otherwise, the button stays enabled, but the delete itself compares trimmed and
    // without regard to case.
    QVERIFY(manager.qryUsers->Locate("id", 4));
    QVERIFY(manager.btnDel->isEnabled());
    m_env->msgs().expect("不能删除当前用户");
    manager.btnDelClick();
    QCOMPARE(m_env->msgs().messages().last().caption, QString("系统提示！"));
    // The refused delete left all four rows in place.
    QCOMPARE(scalar("select count(*) from usys_users").toInt(), 4);
}

void TestUserAdmin::deleteUser()
{
    QFETCH(QString, kind);
    OPEN_USERS(kind);
    const int app = addApp("商品目录", false);
    // Both users get rights to the same application, so that the counts at the end can tell a
    // delete by user from a delete by application.
    QVERIFY(addRights("bert", app, {true, true, true, true, true, true}));
    QVERIFY(addRights("anna", app, {true, true, true, true, true, true}));
    QVERIFY(exec("insert into usys_dispfield (Uid, TableID, FieldName, WriteRight, ReadRight) "
                 "values ('bert', 1, 'spmc', 1, 1)"));
    CurUserName = "admin";
    TfrmUserManger manager;
    QCOMPARE(manager.qryUsers->recordCount(), 3);
    QVERIFY(manager.qryUsers->Locate("uid", "bert"));

    // First round answers No and must leave the row; the second answers Yes to the same question.
    m_env->msgs().expect("确定要删除用户:bert吗？", Msg::No);
    manager.btnDel->click();
    QCOMPARE(scalar("select count(*) from usys_users where uid = 'bert'").toInt(), 1);
    QCOMPARE(m_env->msgs().messages().last().buttons, Msg::Yes | Msg::No);

    m_env->msgs().expect("确定要删除用户:bert吗？", Msg::Yes);
    manager.btnDel->click();
    QCOMPARE(scalar("select count(*) from usys_users where uid = 'bert'").toInt(), 0);
    // The open list has followed the delete without being reopened: three users before, two now.
    QCOMPARE(manager.qryUsers->recordCount(), 2);
    // A later user of that name starts without the old rights.
    QCOMPARE(scalar("select count(*) from usys_displist where UserID = 'bert'").toInt(), 0);
    QCOMPARE(scalar("select count(*) from usys_dispfield where Uid = 'bert'").toInt(), 0);
    QCOMPARE(scalar("select count(*) from usys_displist where UserID = 'anna'").toInt(), 1);
}

void TestUserAdmin::addUserMessages_data()
{
    QTest::addColumn<QString>("name");
    // Index into the level box; -1 means that nothing is selected.
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty name") << "" << 1 << "用户名称不能为空，请检查";
    QTest::newRow("blank name") << "   " << 1 << "用户名称不能为空，请检查";
    QTest::newRow("no level") << "dora" << -1 << "请选择定义用户级别";
    QTest::newRow("existing name") << "bert" << 2 << "用户[bert]已存在，请选择输入其他用户名!";
    // The message repeats the name as typed apart from outer blanks: BERT keeps its capitals,
    // while " bert " is reported as [bert].
    QTest::newRow("existing name, other case") << "BERT" << 2
                                               << "用户[BERT]已存在，请选择输入其他用户名!";
    QTest::newRow("existing name with blanks") << " bert " << 2
                                               << "用户[bert]已存在，请选择输入其他用户名!";
}

void TestUserAdmin::addUserMessages()
{
    OPEN_USERS("sqlite");
    QFETCH(QString, name);
    QFETCH(int, level);
    QFETCH(QString, message);
    TfrmAddModiUser dialog(3);
    dialog.show();
    dialog.edtUserName->setText(name);
    dialog.cmbLevel->setCurrentIndex(level);
    m_env->msgs().expect(message);
    dialog.BitBtn1Click();
    // Compares the whole list, so a second message after the expected one would fail the test.
    QCOMPARE(m_env->msgs().texts(), QStringList{message});
    QVERIFY(dialog.isVisible());
    // The three seeded users and no more: the refused entry was not written.
    QCOMPARE(scalar("select count(*) from usys_users").toInt(), 3);
}

void TestUserAdmin::addsAUser()
{
    QFETCH(QString, kind);
    OPEN_USERS(kind);
    // Mode 3 opens the dialog for adding; mode 2, used further down together with a UserRow, opens
    // it for changing.
    TfrmAddModiUser dialog(3);
    QCOMPARE(dialog.windowTitle(), QString("新添用户"));
    QCOMPARE(dialog.ComboBox1->count(), 2);
    QCOMPARE(dialog.UserState->currentText(), QString("正常"));
    QVERIFY(!dialog.edtUserID->isEnabled());
    QTest::keyClicks(dialog.edtUserName, "  dora");
    // With the 6 characters typed before, this makes 21, of which the box keeps 16.
    QTest::keyClicks(dialog.edtUserName, "012345678901234");
    QCOMPARE(dialog.edtUserName->text().size(), 16);
    // Blanks on both sides, while the message and the stored name below have none: the name is
    // trimmed before it is used.
    dialog.edtUserName->setText("  dora  ");
    QTest::keyClicks(dialog.edtPassword, "pass1234");
    dialog.cmbLevel->setCurrentIndex(3);
    dialog.ComboBox1->setCurrentIndex(1);
    m_env->msgs().expect("用户dora添加完成!");
    dialog.BitBtn1Click();
    // After a successful add the mode has gone from 3 to 1.
    QCOMPARE(dialog.mode(), 1);
    // The highest id is the row just added. Level index 3 is stored as ulevel 3 along with its
    // description, and index 1 of the department box is the second seeded department.
    QCOMPARE(scalar("select uid || '|' || ulevel || '|' || descrip || '|' || ugroup || '|' "
                    "|| state from usys_users where id = (select max(id) from usys_users)")
                 .toString(),
             QString("dora|3|普通用户|财务部|正常"));
    QVERIFY(CheckLogin("dora", "pass1234"));
}

// A library made before users could be stopped: opening the manager prepares the table, so
// the first add works.
void TestUserAdmin::firstAddOnALibraryWithoutState()
{
    // OPEN_USERS is not used, because seed() would create the tables in their current form.
    TIQ_OPEN_FRESH(*m_env, "sqlite");
    QVERIFY(createTables(false));
    CurUserName = "admin";
    // Must be created before the add dialog, since opening the manager is what prepares the table.
    TfrmUserManger manager;
    TfrmAddModiUser dialog(3);
    dialog.edtUserName->setText("dora");
    dialog.cmbLevel->setCurrentIndex(1);
    m_env->msgs().expect("用户dora添加完成!");
    dialog.BitBtn1Click();
    // No password was typed, so the new user logs in with an empty one.
    QVERIFY(CheckLogin("dora", ""));
    QVERIFY(CheckLogin("admin", ""));
}

// Three dialogs work on the same user one after the other, and each block builds on what the one
// before it stored.
void TestUserAdmin::modifyUser()
{
    QFETCH(QString, kind);
    OPEN_USERS(kind);
    const int app = addApp("商品目录", false);
    QVERIFY(addRights("bert", app, {true, false, true, false, false, false}));
    QVERIFY(exec("insert into usys_dispfield (Uid, TableID, FieldName, WriteRight, ReadRight) "
                 "values ('bert', 1, 'spmc', 1, 1)"));
    const QVariant bertId = scalar("select id from usys_users where uid = 'bert'");
    CurUserName = "bert";
    // Holds the values the dialog starts from; the level is text here and becomes the index of the
    // level box, so "2" selects index 2.
    UserRow row{bertId, "bert", "2", "正常", "销售部"};

    {
        // His own name again, another level; the empty password box keeps his password,
        // stored by the change-password dialog.
        TfrmAddModiUser dialog(2, row);
        QCOMPARE(dialog.edtUserName->text(), QString("bert"));
        QCOMPARE(dialog.cmbLevel->currentIndex(), 2);
        QCOMPARE(dialog.ComboBox1->currentText(), QString("销售部"));
        QVERIFY(dialog.edtPassword->text().isEmpty());
        QVERIFY(!dialog.UserState->isEnabled());   // nobody stops himself
        dialog.cmbLevel->setCurrentIndex(3);
        m_env->msgs().expect("用户bert修改完成!");
        dialog.BitBtn1Click();
        // "xyz" was stored by XorPassword in seed() and still works, so the empty box did not
        // overwrite it.
        QVERIFY(CheckLogin("bert", "xyz"));
        // bert is the logged-in user, so the global level has to follow the change from 2 to 3.
        QCOMPARE(CurUserLevel, 3);
    }
    {
        // Another user's name is refused.
        TfrmAddModiUser dialog(2, row);
        dialog.edtUserName->setText("anna");
        m_env->msgs().expect("用户[anna]已存在，请选择输入其他用户名!");
        dialog.BitBtn1Click();
    }
    {
        // A rename carries both kinds of rights rows; a typed password is stored anew.
        CurUserName = "admin";
        // The first block stored level 3, so the local copy is brought into line before it fills
        // the next dialog.
        row.level = "3";
        TfrmAddModiUser dialog(2, row);
        QVERIFY(dialog.UserState->isEnabled());
        // The trailing blank is dropped: the message and the rights rows carry "berta".
        dialog.edtUserName->setText("berta ");
        dialog.edtPassword->setText("neu");
        m_env->msgs().expect("用户berta修改完成!");
        dialog.BitBtn1Click();
    }
    QCOMPARE(scalar("select count(*) from usys_displist where UserID = 'berta'").toInt(), 1);
    QCOMPARE(scalar("select count(*) from usys_dispfield where Uid = 'berta'").toInt(), 1);
    QCOMPARE(scalar("select count(*) from usys_displist where UserID = 'bert'").toInt(), 0);
    QVERIFY(CheckLogin("berta", "neu"));
    // Nothing is left waiting, so each message announced above was really shown.
    QVERIFY(m_env->msgs().pending().isEmpty());
}

// The password box takes what is typed; more than the stored 8 characters is refused whole,
// in both modes, and nothing is written. At the limit the user logs in through the login.
void TestUserAdmin::passwordLimit()
{
    QFETCH(QString, kind);
    OPEN_USERS(kind);
    const QString limit = "密码最长为8个字符，请重新输入!";
    {
        TfrmAddModiUser dialog(3);
        dialog.show();
        dialog.edtUserName->setText("dora");
        dialog.cmbLevel->setCurrentIndex(3);
        // Twelve characters, four over the limit. The next check shows that the box does not cut
        // them, so the user learns of the limit from the message and does not end up with a
        // shortened password.
        QTest::keyClicks(dialog.edtPassword, "abcdefghijkl");
        QCOMPARE(dialog.edtPassword->text(), QString("abcdefghijkl"));
        m_env->msgs().expect(limit);
        dialog.BitBtn1->click();
        QCOMPARE(m_env->msgs().messages().last().caption, QString("系统提示！"));
        QVERIFY(dialog.isVisible());
        // The refusal empties the box, so the eight characters typed next are the whole password
        // and not an addition to the twelve.
        QVERIFY(dialog.edtPassword->text().isEmpty());
        QCOMPARE(scalar("select count(*) from usys_users where uid = 'dora'").toInt(), 0);

        // Exactly the limit, which is accepted.
        QTest::keyClicks(dialog.edtPassword, "abcdefgh");
        m_env->msgs().expect("用户dora添加完成!");
        dialog.BitBtn1->click();
        QVERIFY(!dialog.isVisible());
    }
    const QVariant doraId = scalar("select id from usys_users where uid = 'dora'");
    {
        TfrmAddModiUser dialog(2, UserRow{doraId, "dora", "3", "正常", ""});
        dialog.show();
        QTest::keyClicks(dialog.edtPassword, "123456789");
        m_env->msgs().expect(limit);
        dialog.BitBtn1->click();
        QVERIFY(dialog.isVisible());
    }
    // The refused change to nine characters left the password from the add in place.
    QCOMPARE(scalar("select pwd from usys_users where uid = 'dora'").toString(),
             EncodePassword("abcdefgh"));

    // The routines refuse it too, whoever calls them.
    UserRecord longer{"emil", "abcdefghi", 3, "正常", ""};
    // Nine characters in each of the three calls, made without a dialog. The ModifyUser call would
    // also rename dora to emil, so finding dora with her old password afterwards shows that
    // neither part was written.
    QVERIFY_THROWS_EXCEPTION(DbError, AddUser(longer));
    QVERIFY_THROWS_EXCEPTION(DbError, ModifyUser(doraId, "dora", longer, false));
    QVERIFY_THROWS_EXCEPTION(DbError, StorePassword("dora", "abcdefghi"));
    QCOMPARE(scalar("select count(*) from usys_users where uid in ('emil', 'dora')").toInt(), 1);
    QCOMPARE(scalar("select pwd from usys_users where uid = 'dora'").toString(),
             EncodePassword("abcdefgh"));

    ProfileFile ini = ProgramIni();
    // Written before the login form is built: the test types just the password, and the user name
    // comes from here.
    iniWrite(ini, Ini::LoginUserName, QString("dora"));
    TfrmLogin login;
    login.show();
    QTest::keyClicks(login.Password, "abcdefgh");
    login.btnOk->click();
    QVERIFY(login.loginResult());
    QCOMPARE(CurUserName, QString("dora"));
    QVERIFY(m_env->msgs().pending().isEmpty());
}

// A rename touches several tables. Here the update of the field rights is made to fail, and the
// user row must then keep its old name as well.
void TestUserAdmin::failedRenameChangesNothing()
{
    QFETCH(QString, kind);
    OPEN_USERS(kind);
    QVERIFY(exec("insert into usys_dispfield (Uid, TableID, FieldName, WriteRight, ReadRight) "
                 "values ('bert', 1, 'spmc', 1, 1)"));
    // Refuses the new name in the rights table, not in the user table, so the failure comes from a
    // later part of the rename than the name check.
    QVERIFY(forbid("usys_dispfield", "Uid", "'berta'", "update"));
    const QVariant bertId = scalar("select id from usys_users where uid = 'bert'");
    TfrmAddModiUser dialog(2, UserRow{bertId, "bert", "2", "正常", "销售部"});
    dialog.edtUserName->setText("berta");
    m_env->msgs().expect("错误如下：");
    dialog.BitBtn1Click();
    QCOMPARE(m_env->msgs().messages().size(), 1);
    QCOMPARE(scalar("select count(*) from usys_users where uid = 'bert'").toInt(), 1);
    QCOMPARE(scalar("select count(*) from usys_dispfield where Uid = 'bert'").toInt(), 1);
}

void TestUserAdmin::rightsRows()
{
    OPEN_USERS("sqlite");
    const int shared = addApp("商品目录", true);
    const int priv = addApp("工资表", false);
    // This application and the next one, with an empty third argument and a null Flag, get no row
    // in the editor: four applications exist, two rows are expected.
    addApp("目录", false, "");
    QVERIFY(exec("insert into usys_system (AppTitle, Flag) values ('空', null)"));
    QVERIFY(addRights("bert", priv, {false, false, true, true, false, false}));
    TfrmUserRight editor("bert");
    QCOMPARE(editor.UserID->text(), QString("bert"));
    const QList<TFormFrame *> rows = editor.rows();
    QCOMPARE(rows.size(), 2);
    // Rows are looked up by title, so the test does not depend on the order in which they are
    // listed; the object names do count up from 0 in that order.
    QMap<QString, TFormFrame *> byTitle;
    for (int n = 0; n < rows.size(); ++n) {
        QCOMPARE(rows[n]->objectName(), QString("FieldEdit%1").arg(n));
        QCOMPARE(rows[n]->size(), QSize(540, 30));
        byTitle[rows[n]->Appname->text()] = rows[n];
    }
    TFormFrame *s = byTitle.value("商品目录");
    TFormFrame *p = byTitle.value("工资表");
    QVERIFY(s && p);
    QCOMPARE(s->appId.toInt(), shared);
    QCOMPARE(s->Appname->toolTip(), QString("共享窗体"));
    QCOMPARE(s->rights(), TAppRights::all(true));   // no row: as shared
    QVERIFY(p->Appname->toolTip().isEmpty());
    // A private application shows exactly the rights stored for the user.
    QCOMPARE(p->rights(), (TAppRights{false, false, true, true, false, false}));
    QCOMPARE(p->chkbrowse->x(), 208);
    QCOMPARE(p->chkexport->x(), 487);
}

void TestUserAdmin::rightsCheckBoxRules()
{
    TFormFrame row;
    // These four rights make no sense without browsing, so ticking any of them ticks browsing too.
    // The row is cleared before each turn, so every box has to do it on its own.
    for (QCheckBox *b : {row.chkupdate, row.chkdel, row.chkprint, row.chkexport}) {
        row.setRights(TAppRights());
        b->click();
        QVERIFY(row.chkbrowse->isChecked());
        b->click();   // unchecking leaves browsing as it is
        QVERIFY(row.chkbrowse->isChecked());
    }
    row.setRights(TAppRights());
    // Adding is the exception and leaves browsing unticked.
    row.Chkadd->click();
    QVERIFY(!row.chkbrowse->isChecked());
    // Starts from a partly ticked row: the first click fills all six, the second clears them.
    row.ChkAll->click();
    QCOMPARE(row.rights(), TAppRights::all(true));
    row.ChkAll->click();
    QCOMPARE(row.rights(), TAppRights());

    // No database is opened in this test, so strict checking of messages is switched off before
    // the editor is built.
    m_env->msgs().setStrict(false);
    TfrmUserRight editor("nobody");   // no database: no rows, no harm
    QVERIFY(editor.rows().isEmpty());
}

void TestUserAdmin::saveRights()
{
    QFETCH(QString, kind);
    OPEN_USERS(kind);
    const int shared = addApp("商品目录", true);
    const int priv = addApp("工资表", false);
    const int other = addApp("客户", false);
    // Starts with full rights, so the missing row after the save proves that the old one was
    // removed.
    QVERIFY(addRights("bert", priv, {true, true, true, true, true, true}));
    TfrmUserRight editor("bert");
    // The caption names what the next click will do: it offers to select all, then to clear all,
    // and then to select again.
    QCOMPARE(editor.BitBtn2->text(), QString("全选"));
    editor.BitBtn2Click();
    QCOMPARE(editor.BitBtn2->text(), QString("全清"));
    for (TFormFrame *row : editor.rows()) {
        QVERIFY(row->ChkAll->isChecked());
        QCOMPARE(row->rights(), TAppRights::all(true));
    }
    editor.BitBtn2Click();
    QCOMPARE(editor.BitBtn2->text(), QString("全选"));
    for (TFormFrame *row : editor.rows())
        QCOMPARE(row->rights(), TAppRights());
    // One click on print in a single row; all other boxes stay clear.
    for (TFormFrame *row : editor.rows()) {
        if (row->appId.toInt() == other)
            row->chkprint->click();
    }
    m_env->msgs().expect("用户bert权限设置保存完成!");
    editor.btnSaveClick();

    // Nothing checked: the private application has no row, the shared one six false values.
    QCOMPARE(scalar("select count(*) from usys_displist where Appid = ?", {priv}).toInt(), 0);
    // A shared application without a row counts as fully allowed, as rightsRows() shows, so taking
    // the rights away needs a stored row of zeros. The sum is 0 only if none of the six is set,
    // and the count after it shows that the row exists.
    QCOMPARE(scalar("select browseRight + updateRight + addRight + deleteRight + printRight "
                    "+ exportRight from usys_displist where Appid = ?", {shared})
                 .toInt(),
             0);
    QCOMPARE(scalar("select count(*) from usys_displist where Appid = ?", {shared}).toInt(), 1);
    TAppRights r;
    ReadUserRights("bert", other, false, r);
    // Two of the six flags are set although one box was clicked, because print ticks browsing as
    // well.
    QCOMPARE(r, (TAppRights{false, false, true, false, true, false}));
    ReadUserRights("bert", shared, true, r);
    QCOMPARE(r, TAppRights());
}

void TestUserAdmin::failedRightsSaveKeepsTheOldRights()
{
    QFETCH(QString, kind);
    OPEN_USERS(kind);
    const int first = addApp("商品目录", false);
    const int second = addApp("工资表", false);
    QVERIFY(addRights("bert", first, {true, true, true, true, true, true}));
    QVERIFY(addRights("bert", second, {false, false, true, false, false, false}));
    // An insert for the second application now fails, although its old row stays; being a number,
    // the id needs no quotes.
    QVERIFY(forbid("usys_displist", "Appid", second));
    TfrmUserRight editor("bert");
    editor.show();
    editor.BitBtn2Click();   // everything checked
    m_env->msgs().expect("权限设置保存失败");
    editor.btnSaveClick();
    QVERIFY(editor.isVisible());
    QCOMPARE(m_env->msgs().messages().size(), 1);
    QCOMPARE(m_env->msgs().messages().at(0).icon, Msg::Icon::Error);
    TAppRights r;
    ReadUserRights("bert", second, false, r);
    QCOMPARE(r, (TAppRights{false, false, true, false, false, false}));
    // Both old rows are still there, so the failed save took nothing away, neither for the
    // application that was refused nor for the other one.
    QCOMPARE(scalar("select count(*) from usys_displist where UserID = 'bert'").toInt(), 2);
}

void TestUserAdmin::departments()
{
    QFETCH(QString, kind);
    OPEN_USERS(kind);
    {
        // The block destroys this window before the second one is opened further down.
        TfrmUserGroup dialog;
        dialog.show();
        QCOMPARE(dialog.DBGrid1->column(0).title, QString("部门名称"));
        dialog.btnAddClick();
        dialog.Table1->fieldByName("GroupName")->setValue("仓库");
        dialog.BitBtn5->click();   // the pending row is saved as the window closes
        QVERIFY(!dialog.isVisible());
    }
    QCOMPARE(scalar("select count(*) from usys_usergroup where GroupName = '仓库'").toInt(), 1);
    // The two seeded departments and the one just saved.
    QCOMPARE(DepartmentNames().size(), 3);

    // A row that cannot be saved keeps the window open and says why.
    QVERIFY(forbid("usys_usergroup", "GroupName", "'X'"));
    TfrmUserGroup dialog;
    dialog.show();
    dialog.btnAddClick();
    dialog.Table1->fieldByName("GroupName")->setValue("X");
    m_env->msgs().expect("错误如下：");
    dialog.close();
    QVERIFY(dialog.isVisible());
    // Drops the row that cannot be saved; while it is pending, closing would try to save it and
    // fail again.
    dialog.Table1->cancel();
    dialog.btnDelClick();   // deletes without asking
    // Three departments less the one just deleted; the cancelled "X" was never stored.
    QCOMPARE(scalar("select count(*) from usys_usergroup").toInt(), 2);
    dialog.close();
    QVERIFY(!dialog.isVisible());
}

void TestUserAdmin::recordGrantList()
{
    OPEN_USERS("sqlite");
    QVERIFY(addUser("张三", "", "3"));
    // Users and departments share one list, with the empty entry between them. "ANNA" matches
    // anna, but "bert " with its blank does not match bert.
    const QStringList given{"ANNA", "bert ", "", "销售部"};
    TfrmRecord dialog(given, false);
    QCOMPARE(dialog.windowTitle(), QString("选择接收消息用户"));
    // isHidden() is asked because the dialog is never shown; isVisible() would be false for every
    // button here.
    QVERIFY(!dialog.btnOk->isHidden());
    QVERIFY(!dialog.btnCancel->isHidden());
    QVERIFY(dialog.btnClose->isHidden());
    QStringList checked;
    for (QCheckBox *b : dialog.userBoxes() + dialog.groupBoxes())
        if (b->isChecked())
            checked << b->text();
    // Letter case does not count, blanks do.
    QCOMPARE(checked, (QStringList{"anna", "销售部"}));
    for (QCheckBox *b : dialog.userBoxes())
        if (b->text() == "张三")
            b->setChecked(true);
    dialog.btnOkClick();
    // Names come back padded with blanks to a width of 16 in which a Chinese character counts as
    // two: anna is 4 + 12, 张三 is 4 + 12, 销售部 is 6 + 10. The empty entry again divides users from
    // departments, and "bert " is gone because its box was not ticked.
    QCOMPARE(dialog.result(), QStringList({"anna            ", "张三            ", "",
                                           "销售部          "}));

    // With true the same dialog is a viewer: the boxes are disabled and Close takes the place of
    // OK and Cancel.
    TfrmRecord viewer(given, true);
    QCOMPARE(viewer.windowTitle(), QString("查看记录授权情况"));
    QVERIFY(viewer.btnOk->isHidden());
    QVERIFY(viewer.btnCancel->isHidden());
    QVERIFY(!viewer.btnClose->isHidden());
    QVERIFY(!viewer.userBoxes().first()->isEnabled());
}

void TestUserAdmin::recordGrantLayout()
{
    OPEN_USERS("sqlite");
    for (int i = 0; i < 22; ++i)
        QVERIFY(addUser(QString("u%1").arg(i, 3, 10, QChar('0')), ""));
    {
        TfrmRecord dialog({}, false);
        const QList<QCheckBox *> boxes = dialog.userBoxes();
        // 22 users added here and the three from seed().
        QCOMPARE(boxes.size(), 25);
        QCOMPARE(boxes[0]->pos(), QPoint(10, 10));
        QCOMPARE(boxes[19]->pos(), QPoint(10, 10 + 19 * 20));
        // A column holds 20 boxes, 20 pixels apart, so box 20 opens the second one, 120 pixels to
        // the right. The first column starts at y 10, the later ones at y 0.
        QCOMPARE(boxes[20]->pos(), QPoint(130, 0));
        QCOMPARE(boxes[24]->pos(), QPoint(130, 80));
    }
    for (int i = 22; i < 117; ++i)
        QVERIFY(addUser(QString("u%1").arg(i, 3, 10, QChar('0')), ""));
    TfrmRecord dialog({}, false);
    QCOMPARE(dialog.userBoxes().size(), 120);
    // 120 users fill six columns. The last box has index 119, which is column 5, row 19: x is 10 +
    // 600 = 610 and y is 380.
    QCOMPARE(dialog.userBoxes().last()->pos(), QPoint(10 + 5 * 120, 19 * 20));
    // The content must be at least 10 + 720 = 730 pixels wide, or the scroll area could not reach
    // the last column.
    QVERIFY(dialog.UserBox->widget()->minimumWidth() >= 10 + 6 * 120);
}

// Checks just that each window can be drawn and its picture saved; the contents are for a person
// to look at.
void TestUserAdmin::screenshots()
{
    OPEN_USERS("sqlite");
    addApp("商品目录", true);
    addApp("工资表", false);
    addApp("客户资料", false);
    CurUserName = "admin";
    {
        TfrmUserManger manager;
        manager.show();
        QVERIFY(manager.grab().save(screenshotPath("TfrmUserManger.png")));
    }
    {
        // The department is given here to fill the box; the stored row of anna has none.
        TfrmAddModiUser dialog(2, UserRow{2, "anna", "1", "正常", "财务部"});
        dialog.show();
        QVERIFY(dialog.grab().save(screenshotPath("TfrmAddModiUser.png")));
    }
    {
        TfrmUserGroup dialog;
        dialog.show();
        QVERIFY(dialog.grab().save(screenshotPath("TfrmUserGroup.png")));
    }
    {
        TfrmUserRight dialog("bert");
        dialog.show();
        QVERIFY(dialog.grab().save(screenshotPath("TfrmUserRight.png")));
    }
    TfrmRecord dialog({"anna"}, false);
    dialog.show();
    QVERIFY(dialog.grab().save(screenshotPath("TfrmRecord.png")));
}

// Supplies main() with the application object that the widgets need. The moc output is included
// after it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestUserAdmin)
#include "tst_useradmin.moc"
