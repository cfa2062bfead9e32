/*
 * Drives the login, unlock and password-change dialogs against a freshly opened database and
 * checks their widgets, messages, stored rows and the global login state. Before a test runs, init
 * builds a new TestEnv and sets the quit counter to zero; the test then opens and seeds the
 * database with OPEN_USERS, which has to come before any dialog is constructed. Ini settings,
 * CurUserName and ScreenLocked are also set ahead of construction, because the dialogs take their
 * look and presets from them. Messages are announced with expect before the action that raises
 * them and read back afterwards. Tests with a kind column run once per database kind.
 */
#include "core/Globals.h"
#include "core/Login.h"
#include "core/Password.h"
#include "core/ProgramSettings.h"
#include "core/UserLogin.h"
#include "platform/text/Passwords.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace UserFixture;

class TestLoginDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void presetName_data();
    void presetName();
    void missingUsersTable_data() { kinds(); }
    void missingUsersTable();
    void loginSucceeds_data() { kinds(); }
    void loginSucceeds();
    void failureTextFollowsTheNameBox_data();
    void failureTextFollowsTheNameBox();
    void failureLimit_data();
    void failureLimit();
    void cancelEndsTheProgram();
    void unlock_data() { kinds(); }
    void unlock();
    void changePasswordFromTheLogin();
    void changePassword_data() { kinds(); }
    void changePassword();
    void longPasswordIsRefusedWhole_data() { kinds(); }
    void longPasswordIsRefusedWhole();
    void screenshots();

private:
    // Kept out of the private slots, because Qt Test would otherwise run it as a test of its own;
    // the _data slots above forward to it.
    void kinds();
    // Reports failure by its return value, since QVERIFY can only leave a function that returns
    // void.
    bool seed();
    // Replaced for each test and data row, so messages recorded by one do not count in the next.
    std::unique_ptr<TestEnv> m_env;
    // Number of times the quit hook ran; a test reads it where the program would have ended.
    int m_quits = 0;
};

// A macro and not a function, because the QVERIFY has to return from the test itself; inside a
// helper it would leave only the helper, and the test would go on without users. The do/while
// wrapper makes it a single statement that takes a semicolon.
#define OPEN_USERS(kind)                                                                    \
    do {                                                                                    \
        TIQ_OPEN_FRESH(*m_env, kind);                                                       \
        QVERIFY(seed());                                                                    \
    } while (false)

void TestLoginDialogs::init()
{
    m_env = std::make_unique<TestEnv>();
    m_quits = 0;
    // Quitting is turned into counting here. The hook captures this, so cleanup has to take it
    // back.
    SetLoginQuitHook([this] { ++m_quits; });
}

void TestLoginDialogs::cleanup()
{
    // Emptied before the environment goes, so nothing that happens during that teardown is still
    // counted.
    SetLoginQuitHook({});
    m_env.reset();
}

void TestLoginDialogs::kinds()
{
    // The column name and type must match the QFETCH(QString, kind) in the tests that use these
    // rows.
    QTest::addColumn<QString>("kind");
    QTest::newRow("library") << "sqlite";
    QTest::newRow("server") << "postgres";
}

bool TestLoginDialogs::seed()
{
    // The users differ in how the password is stored: through EncodePassword, through XorPassword,
    // and empty. The number is the user level, so anna logs in with level 1. The extra value for
    // carl marks him as stopped, which keeps him out of the user list. The chain ends at the first
    // insert that fails.
    return createTables() && addUser("anna", EncodePassword("Abc123"), "1")
           && addUser("bert", XorPassword("xyz"), "2") && addUser("carl", "", "3", "停止");
}

void TestLoginDialogs::presetName_data()
{
    QTest::addColumn<bool>("splashName");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<bool>("userList");
    QTest::addColumn<QString>("name");
    // In the list anna stands at 1 and bert at 2, and -1 means nothing is selected. For the name
    // box rows the index is a filler that the test does not compare.
    QTest::addColumn<int>("listIndex");

    QTest::newRow("current user first") << true << "bert" << "anna" << true << "bert" << 2;
    QTest::newRow("remembered name") << true << "" << "anna" << true << "anna" << 1;
    // A stopped user is not in the list, so the remembered name finds no entry and the name stays
    // empty too.
    QTest::newRow("remembered name not active") << true << "" << "carl" << true << "" << -1;
    QTest::newRow("name box") << true << "" << "anna" << false << "anna" << -1;
    // With the preset switched off neither the current nor the remembered name is used, though
    // both are set.
    QTest::newRow("no preset") << false << "bert" << "anna" << true << "" << -1;
    QTest::newRow("no preset, name box") << false << "bert" << "anna" << false << "" << -1;
}

void TestLoginDialogs::presetName()
{
    OPEN_USERS("sqlite");
    QFETCH(bool, splashName);
    QFETCH(QString, current);
    QFETCH(QString, remembered);
    QFETCH(bool, userList);
    ProfileFile ini = ProgramIni();
    iniWriteBool(ini, Ini::SplashUserName, splashName);
    iniWrite(ini, Ini::LoginUserName, remembered);
    iniWriteBool(ini, Ini::UserList, userList);
    CurUserName = current;

    TfrmLogin dialog;
    QFETCH(QString, name);
    QFETCH(int, listIndex);
    QCOMPARE(dialog.UName->text(), name);
    // This dialog is not shown, so isVisible would be false for both fields; isHidden tells which
    // one was hidden on purpose.
    QCOMPARE(dialog.UName->isHidden(), userList);
    QCOMPARE(dialog.ComboUser->isHidden(), !userList);
    if (userList) {
        QCOMPARE(dialog.ComboUser->count(), 3);   // the stopped user is not offered
        QCOMPARE(dialog.ComboUser->currentIndex(), listIndex);
        QCOMPARE(dialog.Label1->buddy(), dialog.ComboUser);
        // Picking an entry must carry over to the hidden name box. In the first row the list moves
        // from 2 to 1 and the name from bert to anna.
        dialog.ComboUser->setCurrentIndex(1);
        QCOMPARE(dialog.UName->text(), QString("anna"));
    } else {
        // The label's buddy follows the field on display, so keyboard focus is not sent to a
        // hidden one.
        QCOMPARE(dialog.Label1->buddy(), dialog.UName);
    }
    QVERIFY(dialog.btnTools->isHidden());
    QCOMPARE(dialog.windowTitle(), QString("用户登录"));
}

// A library without a users table gets one with its first users when the login opens.
void TestLoginDialogs::missingUsersTable()
{
    QFETCH(QString, kind);
    OPEN_USERS(kind);
    // Dropped before the dialog is constructed, since its construction is what puts the table
    // back.
    QVERIFY(exec("drop table usys_users"));
    TfrmLogin dialog;
    QCOMPARE(dialog.ComboUser->count(), 3);
    QCOMPARE(dialog.ComboUser->itemText(0), QString("admin"));
    // The password box is left untouched: the first user of a new table gets in with an empty
    // entry and has level 0.
    dialog.ComboUser->setCurrentIndex(0);
    dialog.btnOkClick();
    QVERIFY(dialog.loginResult());
    QCOMPARE(CurUserLevel, 0);
}

// A good login has to show in several places at once: the dialog's result, the global user name
// and level, and the remembered name in the ini file, while the quit hook stays unused.
void TestLoginDialogs::loginSucceeds()
{
    QFETCH(QString, kind);
    OPEN_USERS(kind);
    TfrmLogin dialog;
    dialog.show();
    dialog.ComboUser->setCurrentIndex(dialog.ComboUser->findText("anna"));
    dialog.Password->setText("Abc123");
    // Clicking the button, instead of calling btnOkClick, also proves that the button is
    // connected.
    dialog.btnOk->click();
    QVERIFY(dialog.loginResult());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(CurUserName, QString("anna"));
    QCOMPARE(CurUserLevel, 1);
    // This is the name that the next login presets.
    QCOMPARE(iniRead(ProgramIni(), Ini::LoginUserName, QString()), QString("anna"));
    QCOMPARE(m_quits, 0);
}

void TestLoginDialogs::failureTextFollowsTheNameBox_data()
{
    QTest::addColumn<bool>("userList");
    QTest::addColumn<QString>("text");
    // Only the name box text mentions a stopped user; such a name can be typed there but is not
    // offered in the list.
    QTest::newRow("name box") << false
                              << "系统无法让您登录。用户名及密码错误，或该用户已被停用。密码必须使用"
                                 "正确的大小写。请确定是否因为疏忽而按下了Caps Lock。";
    QTest::newRow("user list") << true
                               << "系统无法让您登录。请确认用户名和密码错误。密码必须使用正确的大小"
                                  "写。请确定是否因为疏忽而按下了Caps Lock。";
}

void TestLoginDialogs::failureTextFollowsTheNameBox()
{
    OPEN_USERS("sqlite");
    QFETCH(bool, userList);
    QFETCH(QString, text);
    ProfileFile ini = ProgramIni();
    iniWriteBool(ini, Ini::UserList, userList);
    // Presets a valid user in both modes, so the password is the one thing wrong.
    iniWrite(ini, Ini::LoginUserName, QString("anna"));
    m_env->msgs().expect(text);
    TfrmLogin dialog;
    dialog.show();
    dialog.Password->setText("wrong");
    dialog.btnOkClick();
    QCOMPARE(m_env->msgs().messages().size(), 1);
    QCOMPARE(m_env->msgs().messages().at(0).text, text);
    QCOMPARE(m_env->msgs().messages().at(0).caption, QString("登录消息"));
    QCOMPARE(m_env->msgs().messages().at(0).icon, Msg::Icon::Warning);
    QVERIFY(dialog.isVisible());   // another try
    QCOMPARE(dialog.failures(), 1);
    QCOMPARE(CurUserName, QString());
}

void TestLoginDialogs::failureLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("userCancel");
    QTest::newRow("one try") << 1 << false;
    QTest::newRow("one try, then the program ends") << 1 << true;
    // Zero is a marker for this test: LoginCount is then not written, and the dialog falls back to
    // three tries.
    QTest::newRow("default three") << 0 << false;
}

void TestLoginDialogs::failureLimit()
{
    OPEN_USERS("sqlite");
    QFETCH(int, limit);
    QFETCH(bool, userCancel);
    ProfileFile ini = ProgramIni();
    if (limit > 0)
        iniWrite(ini, Ini::LoginCount, limit);
    iniWriteBool(ini, Ini::UserCancel, userCancel);
    // The failures below raise messages that are not announced with expect, so strict checking is
    // off.
    m_env->msgs().setStrict(false);
    TfrmLogin dialog;
    dialog.show();
    const int tries = limit > 0 ? limit : 3;
    for (int i = 1; i <= tries; ++i) {
        // Checked before a try and not after it, so the dialog must survive all tries but the
        // last. With three tries it is open before the third and closed after it.
        QVERIFY(dialog.isVisible());
        dialog.Password->setText("wrong");
        dialog.btnOkClick();
    }
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.loginResult());
    QCOMPARE(m_env->msgs().texts().last(), QString("登录失败，请于管理员联系!"));
    // One message per failed try plus the closing notice: two for a limit of 1, four for the
    // default.
    QCOMPARE(m_env->msgs().messages().size(), tries + 1);
    // Running out of tries closes the dialog either way; the program ends only when UserCancel is
    // set.
    QCOMPARE(m_quits, userCancel ? 1 : 0);
}

// UserCancel is not written here, so leaving the login by button or by Escape ends the program
// under the default settings as well.
void TestLoginDialogs::cancelEndsTheProgram()
{
    OPEN_USERS("sqlite");
    {
        TfrmLogin dialog;
        dialog.show();
        dialog.btnCancel->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(m_quits, 1);
    }
    {
        TfrmLogin dialog;
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QVERIFY(!dialog.loginResult());
        // The counter runs on from the first block, so one further quit makes two.
        QCOMPARE(m_quits, 2);
    }
}

void TestLoginDialogs::unlock()
{
    QFETCH(QString, kind);
    OPEN_USERS(kind);
    CurUserName = "anna";
    CurUserLevel = 1;
    // This flag makes the same dialog class open as the unlock dialog, tied to the user in
    // CurUserName.
    ScreenLocked = true;
    TfrmLogin dialog;
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QString("解除应用锁定"));
    QCOMPARE(dialog.UName->text(), QString("anna"));
    QVERIFY(!dialog.UName->isEnabled());
    QVERIFY(!dialog.ComboUser->isEnabled());
    QVERIFY(!dialog.btnCancel->isEnabled());
    QVERIFY(dialog.btnPass->isHidden());
    QVERIFY(dialog.Image1->isHidden());
    QVERIFY(!dialog.Image2->isHidden());
    QCOMPARE(dialog.GroupBox1->title(), QString("只能由anna来解除锁定"));

    // Escape and cancel do nothing: the screen stays locked.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    // Called directly because the button is disabled, and click() on a disabled button does
    // nothing.
    dialog.btnCancelClick();
    QVERIFY(dialog.isVisible());
    QCOMPARE(m_quits, 0);

    // Another user's password does not open it, however often; nothing is counted.
    const QString wrong = "密码不正确，请重新输入密码。密码的字母必须使用正确的大小写。请确定是否因为疏"
                          "忽而按下了Caps Lock";
    // Four rounds go past the default of three tries, so a counted failure would have closed the
    // dialog. The entry is bert's valid password, which shows that the check is bound to the
    // locking user.
    for (int i = 0; i < 4; ++i) {
        m_env->msgs().expect(wrong);
        dialog.Password->setText("xyz");
        dialog.btnOkClick();
        QVERIFY(dialog.Password->text().isEmpty());
    }
    QCOMPARE(m_env->msgs().messages().last().caption, QString("应用已琐定"));
    QCOMPARE(m_env->msgs().messages().last().icon, Msg::Icon::Error);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.failures(), 0);
    QCOMPARE(CurUserName, QString("anna"));

    dialog.Password->setText("Abc123");
    dialog.btnOkClick();
    QVERIFY(dialog.loginResult());
    QVERIFY(!dialog.isVisible());
}

void TestLoginDialogs::changePasswordFromTheLogin()
{
    OPEN_USERS("sqlite");
    ProfileFile ini = ProgramIni();
    // A name that no user has leaves the list without a selection.
    iniWrite(ini, Ini::LoginUserName, QString("nobody"));
    {
        TfrmLogin dialog;   // user list, nothing selected
        m_env->msgs().expect("选择用户名!");
        dialog.btnPassClick();
    }
    iniWriteBool(ini, Ini::UserList, false);
    {
        TfrmLogin dialog;
        // The remembered name is preset in the name box even though no such user exists, so it has
        // to be cleared to reach the empty case.
        dialog.UName->clear();
        m_env->msgs().expect("输入用户名!");
        dialog.btnPassClick();
        dialog.UName->setText("nobody");
        m_env->msgs().expect("非法用户名或口令!");
        dialog.btnPassClick();
    }
    // An expectation that was not met would still be pending here.
    QVERIFY(m_env->msgs().pending().isEmpty());
    for (const Msg::Record &m : m_env->msgs().messages())
        QCOMPARE(m.caption, QString("登录消息"));
}

// One dialog goes through three submissions: a wrong old password, two new passwords that differ,
// and a good change. The first two leave the dialog open and the stored password as it was.
void TestLoginDialogs::changePassword()
{
    QFETCH(QString, kind);
    OPEN_USERS(kind);
    TfrmPassword dialog("anna");
    dialog.show();
    QCOMPARE(dialog.lblUsername->text(), QString("anna"));

    QTest::keyClicks(dialog.edtPassword1, "12345678");
    QCOMPARE(dialog.OldPassword->echoMode(), QLineEdit::Password);

    // Differs from the seeded password only in the case of its first letter, so this also shows
    // that case counts.
    dialog.OldPassword->setText("abc123");
    dialog.edtPassword2->setText("12345678");
    m_env->msgs().expect("密码不正确，请重新输入密码。");
    dialog.btnOkClick();
    QCOMPARE(m_env->msgs().messages().last().caption, QString("应用已琐定"));
    // A wrong old password is logged as a failed change. It is the single row of that type so far,
    // so the query needs no order.
    QCOMPARE(scalar("select 应用名称 from usys_log where 类型 = '更改密码'").toString(),
             QString("失败"));
    QVERIFY(dialog.isVisible());

    dialog.OldPassword->setText("Abc123");
    dialog.edtPassword2->setText("1234567");
    m_env->msgs().expect("您输入的密码不匹配。请在两个文本框中输入新密码。");
    dialog.btnOkClick();
    // A mismatch empties both new boxes, so the user has to enter the new password twice again.
    QVERIFY(dialog.edtPassword1->text().isEmpty());
    QVERIFY(dialog.edtPassword2->text().isEmpty());
    QCOMPARE(scalar("select pwd from usys_users where uid = 'anna'").toString(),
             EncodePassword("Abc123"));

    dialog.edtPassword1->setText("Neu9");
    dialog.edtPassword2->setText("Neu9");
    m_env->msgs().expect("【anna】密码修改成功!");
    dialog.btnOkClick();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(scalar("select pwd from usys_users where uid = 'anna'").toString(),
             XorPassword("Neu9"));
    // One row for the wrong old password and one for the success; the mismatch in between is not
    // logged.
    QCOMPARE(scalar("select count(*) from usys_log where 类型 = '更改密码'").toInt(), 2);
    // Descending order puts the latest entry first, and scalar reads the first row.
    QCOMPARE(scalar("select 应用名称 from usys_log where 类型 = '更改密码' order by 编号 desc")
                 .toString(),
             QString("成功"));
    QVERIFY(m_env->msgs().pending().isEmpty());
}

// The stored password is 8 characters wide. Every box takes what is typed and a longer entry
// is refused whole with the limit, never cut to a password nobody typed: what the change
// confirms logs in.
void TestLoginDialogs::longPasswordIsRefusedWhole()
{
    QFETCH(QString, kind);
    OPEN_USERS(kind);
    const QString limit = "密码最长为8个字符，请重新输入!";
    const QString stored = EncodePassword("Abc123");
    TfrmPassword change("anna");
    change.show();
    QTest::keyClicks(change.OldPassword, "Abc123");
    QTest::keyClicks(change.edtPassword1, "abcdefghijkl");
    QTest::keyClicks(change.edtPassword2, "abcdefghijkl");
    // Typed key by key, so a length limit on the box would show here as cut text: twelve letters
    // must arrive as twelve.
    QCOMPARE(change.edtPassword1->text(), QString("abcdefghijkl"));
    m_env->msgs().expect(limit);
    change.btnOk->click();
    QCOMPARE(m_env->msgs().messages().last().caption, QString("系统提示"));
    QVERIFY(change.isVisible());
    QVERIFY(change.edtPassword1->text().isEmpty());
    QVERIFY(change.edtPassword2->text().isEmpty());
    QCOMPARE(scalar("select pwd from usys_users where uid = 'anna'").toString(), stored);
    // A new password that is too long writes no log row, unlike the long old password further
    // down.
    QCOMPARE(scalar("select count(*) from usys_log where 类型 = '更改密码'").toInt(), 0);

    // A ninth character in one box only is refused the same way.
    QTest::keyClicks(change.edtPassword1, "abcdefgh");
    QTest::keyClicks(change.edtPassword2, "abcdefghi");
    // The entries of eight and nine letters also differ from each other, yet the limit is what
    // gets reported: length is checked before equality.
    m_env->msgs().expect(limit);
    change.btnOk->click();
    QCOMPARE(scalar("select pwd from usys_users where uid = 'anna'").toString(), stored);

    // An old password longer than any stored one: the limit, and a failed change.
    change.OldPassword->clear();
    QTest::keyClicks(change.OldPassword, "Abc123456789");
    QCOMPARE(change.OldPassword->text(), QString("Abc123456789"));
    m_env->msgs().expect(limit);
    change.btnOk->click();
    QCOMPARE(scalar("select 应用名称 from usys_log where 类型 = '更改密码'").toString(),
             QString("失败"));

    // At the limit it is stored whole.
    change.OldPassword->setText("Abc123");
    // Typed keys are added to what a box holds, so this relies on the refusals above having
    // emptied both boxes.
    QTest::keyClicks(change.edtPassword1, "abcdefgh");
    QTest::keyClicks(change.edtPassword2, "abcdefgh");
    m_env->msgs().expect("【anna】密码修改成功!");
    change.btnOk->click();
    QVERIFY(!change.isVisible());
    QCOMPARE(scalar("select pwd from usys_users where uid = 'anna'").toString(),
             XorPassword("abcdefgh"));

    // The login box takes the same length: twelve are refused with the limit and count no
    // failed attempt, however often; the eight that were confirmed log in.
    ProfileFile ini = ProgramIni();
    iniWrite(ini, Ini::LoginUserName, QString("anna"));
    // With a single try allowed, one counted failure would close the dialog; staying open through
    // two refusals proves that none is counted.
    iniWrite(ini, Ini::LoginCount, 1);
    TfrmLogin login;
    login.show();
    for (int i = 0; i < 2; ++i) {
        QTest::keyClicks(login.Password, "abcdefghijkl");
        QCOMPARE(login.Password->text(), QString("abcdefghijkl"));
        m_env->msgs().expect(limit);
        login.btnOk->click();
        QCOMPARE(m_env->msgs().messages().last().caption, QString("登录消息"));
        QVERIFY(login.Password->text().isEmpty());
        QVERIFY(login.isVisible());
        QCOMPARE(login.failures(), 0);
    }
    QTest::keyClicks(login.Password, "abcdefgh");
    login.btnOk->click();
    QVERIFY(login.loginResult());
    QCOMPARE(CurUserName, QString("anna"));
    QVERIFY(m_env->msgs().pending().isEmpty());

    // The unlock dialog too.
    ScreenLocked = true;
    // The login above left anna as the current user, so this dialog waits for her password.
    TfrmLogin unlock;
    unlock.show();
    QTest::keyClicks(unlock.Password, "abcdefghijkl");
    m_env->msgs().expect(limit);
    unlock.btnOk->click();
    QVERIFY(unlock.isVisible());
    QTest::keyClicks(unlock.Password, "abcdefgh");
    unlock.btnOk->click();
    QVERIFY(unlock.loginResult());
    QVERIFY(m_env->msgs().pending().isEmpty());
}

// Saves a picture of the three looks of the dialogs and checks just that saving worked. The login
// dialog goes out of scope before the lock is set, because the unlock look is chosen at
// construction.
void TestLoginDialogs::screenshots()
{
    OPEN_USERS("sqlite");
    ProfileFile ini = ProgramIni();
    iniWrite(ini, Ini::LoginUserName, QString("anna"));
    {
        TfrmLogin dialog;
        dialog.show();
        QVERIFY(dialog.grab().save(screenshotPath("TfrmLogin.png")));
    }
    CurUserName = "anna";
    ScreenLocked = true;
    {
        TfrmLogin dialog;
        dialog.show();
        QVERIFY(dialog.grab().save(screenshotPath("TfrmLogin-unlock.png")));
    }
    TfrmPassword dialog("anna");
    dialog.show();
    QVERIFY(dialog.grab().save(screenshotPath("TfrmPassword.png")));
}

// Widgets need a full QApplication, which this main creates. The moc include is required because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestLoginDialogs)
#include "tst_logindialogs.moc"
