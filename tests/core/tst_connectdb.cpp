/*
 * Drives the connection dialog, the ODBC source chooser and the password prompt through their
 * widgets, and checks what a connection attempt leaves behind. A test makes its own TestEnv, sets
 * globals such as NoSystemTables, IsSQLServer or IsOracle, builds the dialog and then confirms it
 * or changes the driver. Afterwards it looks at the shared connection, the program's ini file and
 * the registry, which should all change on success and stay as they were on failure. File
 * choosers, loaders and the modal prompt are replaced by callbacks, and expected messages are
 * registered before the step that raises them.
 */
#include "core/Connectdb.h"
#include "core/DataModule.h"
#include "core/ProgramSettings.h"
#include "core/SystemTables.h"
#include "core/setpwd.h"
#include "platform/settings/Registry.h"
#include "platform/text/Passwords.h"
#include "platform/ui/OdbcChooser.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

// The connection dialog "用户登录" and the password prompt "要求输入密码".
class TestConnectdb : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void driverFollowsTheOpenDatabase();
    void browseButtonForFiles();
    void systemTablesOption_data();
    void systemTablesOption();
    void serverConnectionIsSaved();
    void serverConnectionCreatesSystemTables();
    void otherSourceThroughOdbc();
    void accessFileGoesToTheLoader();
    void failedConnectionChangesNothing();
    void oracleString();
    void failedShareKeepsTheDialogOpen();
    void odbcChooser();
    void passwordPrompt();
    void screenshots();

private:
    // Reads from the current-user branch; a missing key gives an empty string.
    static QString registryValue(const QString &key)
    {
        return Registry::currentUser()->value(key).toString();
    }
    static QString dbIni(const char *key)
    {
        return ProgramIni().readString(QStringLiteral("DATABASE"), QLatin1String(key),
                                       QStringLiteral("<none>"));
    }
};

void TestConnectdb::driverFollowsTheOpenDatabase()
{
    TestEnv env;
    TIQ_OPEN_FRESH(env, QStringLiteral("sqlite"));
    {
        // With a library and its system tables open, the driver box is locked and the fields show
        // their defaults. The braces end this dialog before IsOracle changes, because the driver
        // is chosen while a dialog is being built.
        TfrmConnectdb dlg(nullptr, QString());
        QVERIFY(!dlg.Driver->isEnabled());
        QCOMPARE(dlg.Driver->currentText(), QStringLiteral("PostgreSQL"));
        QCOMPARE(dlg.Driver->count(), 5);
        QCOMPARE(dlg.Driver->itemText(4), QStringLiteral("其他数据源..."));
        QCOMPARE(dlg.edtServer->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(dlg.edtdatabase->text(), QStringLiteral("vazudez"));
        QCOMPARE(dlg.edtUsername->text(), QStringLiteral("sa"));
        QVERIFY(dlg.edtPassword->text().isEmpty());
        QCOMPARE(dlg.edtPassword->echoMode(), QLineEdit::Password);
        QVERIFY(!dlg.edtdatabase->isReadOnly());
    }
    IsOracle = true;
    {
        TfrmConnectdb dlg(nullptr, QString());
        QCOMPARE(dlg.Driver->currentText(), QStringLiteral("ORACLE"));
    }
    IsOracle = false;
    NoSystemTables = true;
    ProfileFile ini = ProgramIni();
    // The saved number has to be in the ini file before the dialog is built. Without system tables
    // the box is enabled and starts at that saved driver.
    iniWrite(ini, Ini::ServerId, 3);
    TfrmConnectdb dlg(nullptr, QString());
    QVERIFY(dlg.Driver->isEnabled());
    QCOMPARE(dlg.Driver->currentIndex(), 3);
}

void TestConnectdb::browseButtonForFiles()
{
    TestEnv env;
    NoSystemTables = true;
    TfrmConnectdb dlg(nullptr, QString());
    // Index 4 is left out because choosing it starts a connection at once, as
    // otherSourceThroughOdbc() relies on. Of the others, 2 and 3 work on files: they show the
    // button and take the path from a chooser, not from typing.
    for (int index : {0, 1, 2, 3}) {
        dlg.Driver->setCurrentIndex(index);
        // The dialog is not shown in this test, so isVisible() would be false throughout;
        // isVisibleTo() tells whether the button would appear with its dialog.
        QCOMPARE(dlg.btnFile->isVisibleTo(&dlg), index == 2 || index == 3);
        QCOMPARE(dlg.edtdatabase->isReadOnly(), index >= 2);
    }
    // Takes the place of the file dialog. The loop has left the driver at index 3, so the double
    // click receives the path; another index would get an empty one, as after a cancel.
    dlg.chooseFile = [](int index) {
        return index == 3 ? QStringLiteral("/data/dbf/goods.dbf") : QString();
    };
    QTest::mouseDClick(dlg.edtdatabase, Qt::LeftButton);
    QCOMPARE(dlg.edtdatabase->text(), QStringLiteral("/data/dbf/goods.dbf"));
}

void TestConnectdb::systemTablesOption_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("noSystemTables");
    QTest::addColumn<bool>("serverMode");
    QTest::addColumn<bool>("visible");
    // The option appears for the argument in either case of letters or in server mode. On a plain
    // database it is hidden at first, even with the argument.
    QTest::newRow("argument, library open") << "sqlserver" << false << false << true;
    QTest::newRow("argument in capitals") << "SQLServer" << false << false << true;
    QTest::newRow("argument, plain database") << "sqlserver" << true << false << false;
    QTest::newRow("server mode") << "" << false << true << true;
    QTest::newRow("nothing") << "" << false << false << false;
    QTest::newRow("other argument") << "s" << false << false << false;
}

void TestConnectdb::systemTablesOption()
{
    QFETCH(QString, argument);
    QFETCH(bool, noSystemTables);
    QFETCH(bool, serverMode);
    QFETCH(bool, visible);
    TestEnv env;
    NoSystemTables = noSystemTables;
    IsSQLServer = serverMode;
    TfrmConnectdb dlg(nullptr, argument);
    QCOMPARE(dlg.chkDB->isVisibleTo(&dlg), visible);
    QCOMPARE(dlg.chkDB->text(), QStringLiteral("建立数据库应用"));
    // Only the row with a plain database gets here: the option starts hidden, stays hidden for
    // driver 1 and appears on the return to driver 0, since the argument is sqlserver.
    if (noSystemTables) {
        // a change of driver: only the server with the argument offers it
        dlg.Driver->setCurrentIndex(1);
        QVERIFY(!dlg.chkDB->isVisibleTo(&dlg));
        dlg.Driver->setCurrentIndex(0);
        QCOMPARE(dlg.chkDB->isVisibleTo(&dlg), argument.toLower() == QLatin1String("sqlserver"));
    }
}

void TestConnectdb::serverConnectionIsSaved()
{
    TIQ_REQUIRE_POSTGRES();
    TestEnv env;
    QString error;
    const QString database = TestDb::createPostgresDatabase(&error);
    QVERIFY2(!database.isEmpty(), qPrintable(error));
    const Db::Target server = TestDb::postgresTarget(database);
    TfrmConnectdb dlg(nullptr, QString());
    // The server field takes host and port in one text, joined by a colon.
    dlg.edtServer->setText(server.host + ":" + QString::number(server.port));
    dlg.edtdatabase->setText(database);
    dlg.edtUsername->setText(server.user);
    // The semicolon separates entries in a connection string, so this password also shows that
    // such a character survives connecting and saving.
    dlg.edtPassword->setText(QStringLiteral("pw;1"));   // trust: any password passes
    QTest::mouseClick(dlg.btnOk, Qt::LeftButton);
    QVERIFY(dlg.connected());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(Db::shared().kind(), Db::Kind::PostgreSql);
    QVERIFY(IsSQLServer);
    QVERIFY(!IsOracle);

    QCOMPARE(dbIni("SERVERNAME"), dlg.edtServer->text());
    QCOMPARE(dbIni("DATABASENAME"), database);
    QCOMPARE(dbIni("UserName"), server.user);
    // The password is compared in its encoded form, in the ini file here and in the registry
    // below.
    QCOMPARE(dbIni("password"), EncodePassword(QStringLiteral("pw;1")));
    QCOMPARE(dbIni("ServerId"), QStringLiteral("0"));
    QCOMPARE(registryValue("Software/TIQ2000/SQLSERVER/SERVERNAME"), dlg.edtServer->text());
    QCOMPARE(registryValue("Software/TIQ2000/SQLSERVER/DATABASENAME"), database);
    QCOMPARE(registryValue("Software/TIQ2000/SQLSERVER/username"), server.user);
    QCOMPARE(registryValue("Software/TIQ2000/SQLSERVER/password"),
             EncodePassword(QStringLiteral("pw;1")));
    QVERIFY(!Registry::currentUser()->childGroups().isEmpty());
    // Server connections are stored under SQLSERVER, the other kinds under Access; a connection
    // writes to its own branch and leaves the other empty.
    QVERIFY(registryValue("Software/TIQ2000/Access/SERVERNAME").isEmpty());
    QVERIFY(TableMissing());   // no option, no system tables
}

void TestConnectdb::serverConnectionCreatesSystemTables()
{
    TIQ_REQUIRE_POSTGRES();
    TestEnv env;
    QString error;
    const QString database = TestDb::createPostgresDatabase(&error);
    QVERIFY2(!database.isEmpty(), qPrintable(error));
    const Db::Target server = TestDb::postgresTarget(database);
    // Both rounds use the same database but a new dialog. The counts below must be equal in both,
    // so creating the tables again must not insert the shop's rows a second time.
    for (int round = 0; round < 2; ++round) {
        // the second time the tables exist already: no message
        TfrmConnectdb dlg(nullptr, QStringLiteral("sqlserver"));
        dlg.edtServer->setText(server.host + ":" + QString::number(server.port));
        dlg.edtdatabase->setText(database);
        dlg.edtUsername->setText(server.user);
        QVERIFY(dlg.chkDB->isVisibleTo(&dlg));
        dlg.chkDB->setChecked(true);
        dlg.btnOkClick();
        QVERIFY(dlg.connected());
        QVERIFY(!TableMissing());
        // The shop comes with it, once.
        QSqlQuery q(Db::sharedDb());
        QVERIFY(q.exec("select count(*) from usys_system where Flag = '3'") && q.next());
        QCOMPARE(q.value(0).toInt(), 32);
        QVERIFY(q.exec("select ckmc from ckxx") && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("主仓库"));
        // A second row would mean that the warehouse had been added again.
        QVERIFY(!q.next());
    }
}

void TestConnectdb::otherSourceThroughOdbc()
{
    TestEnv env;
    QProcess odbcinst;
    // Asks the ODBC installer tool whether a driver named SQLite3 is registered. A missing tool, a
    // timeout or a non-zero exit code skips the test instead of failing it.
    odbcinst.start("odbcinst", {"-q", "-d", "-n", "SQLite3"});
    if (!odbcinst.waitForFinished(5000) || odbcinst.exitCode() != 0)
        QSKIP("the SQLite3 ODBC driver (libsqliteodbc) is not installed");
    TIQ_OPEN_FRESH(env, QStringLiteral("sqlite"));
    NoSystemTables = true;
    const QString file = TestDb::libraryPath(env, QStringLiteral("other.db"));
    {
        // The inner block matters: the QSqlDatabase object has to be gone before removeDatabase()
        // is called, or Qt warns that the connection is still in use. The table goods later proves
        // that the ODBC connection reaches this very file.
        QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "raw");
        raw.setDatabaseName(file);
        QVERIFY(raw.open());
        QVERIFY(QSqlQuery(raw).exec("create table goods (n integer)"));
        raw.close();
    }
    QSqlDatabase::removeDatabase("raw");

    TfrmConnectdb dlg(nullptr, QString());
    // cancelled chooser: the connect fails with a message and the dialog stays open
    dlg.chooseOdbcSource = [] { return QString(); };
    // Registered first, because selecting index 4 in the next line already opens the chooser and
    // connects, without a click on OK.
    env.msgs().expect(QStringLiteral("没有选择数据源"));
    dlg.Driver->setCurrentIndex(4);
    QVERIFY(!dlg.connected());
    QCOMPARE(Db::shared().kind(), Db::Kind::Library);

    dlg.chooseOdbcSource = [file]() -> QString {
        return "Driver={SQLite3};Database=" + file + ";";
    };
    // Moves away and back, since a combo box does not signal a change when it is set to the index
    // it already has.
    dlg.Driver->setCurrentIndex(3);
    dlg.Driver->setCurrentIndex(4);
    QVERIFY(dlg.connected());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(Db::shared().kind(), Db::Kind::Odbc);
    QVERIFY(!IsSQLServer);
    QStringList tables;
    GetUserTableNames(tables);
    QCOMPARE(tables, QStringList{"goods"});
    QCOMPARE(dbIni("ServerId"), QStringLiteral("4"));
    // An ODBC source counts as a non-server connection, so it is kept in the Access branch.
    QCOMPARE(registryValue("Software/TIQ2000/Access/DATABASENAME"), dlg.edtdatabase->text());
    QVERIFY(registryValue("Software/TIQ2000/SQLSERVER/DATABASENAME").isEmpty());
    QVERIFY(env.msgs().pending().isEmpty());
}

void TestConnectdb::accessFileGoesToTheLoader()
{
    TestEnv env;
    NoSystemTables = true;
    QString opened;
    // Stands in for the Access loader: it records the path and opens an empty library, so no real
    // .mdb file is needed. An empty text from openFreshLibrary() means success.
    SetAccessFileOpener([&opened, &env](const QString &path, QString *) {
        opened = path;
        return TestDb::openFreshLibrary(env, Db::shared(), "loaded.tiq").isEmpty();
    });
    TfrmConnectdb dlg(nullptr, QString());
    dlg.Driver->setCurrentIndex(2);
    // A server name of blanks counts as none, so the path must reach the loader unchanged.
    dlg.edtServer->setText(QStringLiteral("  "));
    dlg.edtdatabase->setText(QStringLiteral("/data/商品.mdb"));
    dlg.btnOkClick();
    // The callback refers to local variables of this test, so it has to be removed before they go
    // out of scope.
    SetAccessFileOpener(nullptr);
    QVERIFY(dlg.connected());
    QCOMPARE(opened, QStringLiteral("/data/商品.mdb"));
    QCOMPARE(dbIni("ServerId"), QStringLiteral("2"));
    QCOMPARE(registryValue("Software/TIQ2000/Access/DATABASENAME"),
             QStringLiteral("/data/商品.mdb"));
    QVERIFY(!IsSQLServer && !IsOracle);
}

void TestConnectdb::failedConnectionChangesNothing()
{
    TestEnv env;
    TIQ_OPEN_FRESH(env, QStringLiteral("sqlite"));
    QVERIFY(QSqlQuery(Db::sharedDb()).exec("create table keep (n integer)"));
    const QString library = Db::shared().target().file;
    IsOracle = true;   // from an earlier Oracle connection
    TfrmConnectdb dlg(nullptr, QString());
    dlg.Driver->setCurrentIndex(0);
    dlg.edtServer->setText(QStringLiteral("127.0.0.1:1"));   // nobody listens there
    dlg.edtPassword->setText(QStringLiteral("secret"));
    // The message has to contain the address, so that the user can see which server did not
    // answer.
    env.msgs().expect(QStringLiteral("127.0.0.1"));
    QTest::mouseClick(dlg.btnOk, Qt::LeftButton);
    QVERIFY(env.msgs().pending().isEmpty());
    QCOMPARE(env.msgs().messages().first().icon, Msg::Icon::Error);
    QVERIFY(!dlg.connected());
    // Rejected is also a dialog's initial result, so together with the kept field texts this shows
    // that the dialog was not accepted.
    QCOMPARE(dlg.result(), int(QDialog::Rejected));   // still open
    QCOMPARE(dlg.edtServer->text(), QStringLiteral("127.0.0.1:1"));
    QCOMPARE(dlg.edtPassword->text(), QStringLiteral("secret"));
    // The earlier library must still be the shared connection, and the query on its table keep
    // shows that it still works.
    QCOMPARE(Db::shared().target().file, library);
    QVERIFY(QSqlQuery(Db::sharedDb()).exec("select * from keep"));
    QVERIFY(IsOracle && !IsSQLServer);
    QCOMPARE(dbIni("SERVERNAME"), QStringLiteral("<none>"));
    // The registry file may be absent altogether or exist without keys; both mean that nothing was
    // saved.
    QVERIFY(!QFile::exists(Registry::fileName())
            || Registry::currentUser()->allKeys().isEmpty());
}

void TestConnectdb::oracleString()
{
    ConnectionChoice c;
    c.driverIndex = 1;
    // The blanks around the name are trimmed before it becomes the DSN.
    c.database = QStringLiteral(" ORCL ");
    c.userName = QStringLiteral("scott");
    c.password = QStringLiteral("tiger");
    QCOMPARE(OracleConnectionString(c), QStringLiteral("DSN=ORCL;UID=scott;PWD=tiger"));
    // The semicolon would end the password and start a second DSN entry, so the value is put in
    // braces. Inside them a closing brace is doubled, which gives }}} at the end: two for the one
    // in the password and one that closes the value.
    c.password = QStringLiteral("p;DSN=other}");
    QCOMPARE(OracleConnectionString(c),
             QStringLiteral("DSN=ORCL;UID=scott;PWD={p;DSN=other}}}"));

    // an Oracle source that is not there: the driver manager's message, nothing changed
    TestEnv env;
    TIQ_OPEN_FRESH(env, QStringLiteral("sqlite"));
    NoSystemTables = true;
    TfrmConnectdb dlg(nullptr, QString());
    dlg.Driver->setCurrentIndex(1);
    dlg.edtdatabase->setText(QStringLiteral("NoSuchSource"));
    env.msgs().expect(QStringLiteral("ODBC"));
    dlg.btnOkClick();
    QVERIFY(!dlg.connected());
    // The Oracle flag may be set only after a connection has succeeded.
    QVERIFY(!IsOracle);
    QCOMPARE(Db::shared().kind(), Db::Kind::Library);
    QVERIFY(env.msgs().pending().isEmpty());
}

void TestConnectdb::failedShareKeepsTheDialogOpen()
{
    TestEnv env;
    NoSystemTables = true;
    bool loaderCalled = false;
    // Would report success if called, so a failure to reach the share has to stop the attempt
    // before the loader is asked.
    SetDbaseFolderOpener([&loaderCalled](const QString &, QString *) {
        loaderCalled = true;
        return true;
    });
    TfrmConnectdb dlg(nullptr, QString());
    dlg.Driver->setCurrentIndex(3);
    dlg.edtServer->setText(QStringLiteral("127.0.0.1"));
    // With a server name given, the path is a share on that machine, written with backslashes.
    dlg.edtdatabase->setText(QStringLiteral("share\\dbf\\goods.dbf"));
    dlg.edtUsername->setText(QStringLiteral("clerk"));
    dlg.edtPassword->setText(QStringLiteral("a b; rm -rf /"));
    // The wording comes from gio and is not fixed, so no text is registered; the checks below look
    // at the number of messages and the icon instead.
    env.msgs().setStrict(false);
    dlg.btnOkClick();
    SetDbaseFolderOpener(nullptr);
    // No SMB service here: gio's own message, and nothing connected or saved.
    QCOMPARE(env.msgs().messages().size(), 1);
    QCOMPARE(env.msgs().messages().first().icon, Msg::Icon::Error);
    // The password must not be repeated in the message shown to the user.
    QVERIFY(!env.msgs().messages().first().text.contains(QLatin1String("rm -rf")));
    QVERIFY(!loaderCalled);
    QVERIFY(!dlg.connected());
    QCOMPARE(dbIni("ServerId"), QStringLiteral("<none>"));
}

void TestConnectdb::odbcChooser()
{
    TestEnv env;
    OdbcChooser chooser;
    QCOMPARE(chooser.windowTitle(), QStringLiteral("选择数据源"));
    // a listed source fills the string field
    auto *item = new QListWidgetItem(QStringLiteral("Shop — PostgreSQL Unicode"));
    // The visible text also names the driver; the bare source name sits in the user role, and it
    // is what ends up in the connection string.
    item->setData(Qt::UserRole, QStringLiteral("Shop"));
    chooser.sources()->addItem(item);
    chooser.sources()->setCurrentItem(item);
    QCOMPARE(chooser.connectionString(), QStringLiteral("DSN=Shop"));
    // A bare name is trimmed and prefixed with DSN=, whereas a text that already is a connection
    // string passes unchanged.
    chooser.connectionEdit()->setText(QStringLiteral("  Accounts "));
    QCOMPARE(chooser.connectionString(), QStringLiteral("DSN=Accounts"));
    chooser.connectionEdit()->setText(QStringLiteral("Driver={SQLite3};Database=/x.db;"));
    QCOMPARE(chooser.connectionString(), QStringLiteral("Driver={SQLite3};Database=/x.db;"));
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    QVERIFY(chooser.grab().save(screenshotPath(QStringLiteral("OdbcChooser.png"))));
}

void TestConnectdb::passwordPrompt()
{
    TestEnv env;
    QString password = QStringLiteral("old");
    {
        Tfrmsetpwd dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("要求输入密码"));
        QCOMPARE(dlg.Label1->text(), QStringLiteral("请输入密码:"));
        QCOMPARE(dlg.BitBtn1->text(), QStringLiteral("确认"));
        QCOMPARE(dlg.BitBtn2->text(), QStringLiteral("取消"));
        QVERIFY(dlg.BitBtn1->isDefault());
        QCOMPARE(dlg.Edit1->echoMode(), QLineEdit::Password);
    }
    // The hook works on the dialog in place of a user, typing and clicking, and returns the
    // dialog's result to AskDatabasePassword().
    SetPasswordPromptHook([](Tfrmsetpwd &dlg) -> int {
        QTest::keyClicks(dlg.Edit1, QStringLiteral("wodrel"));
        QTest::mouseClick(dlg.BitBtn1, Qt::LeftButton);
        return dlg.result();
    });
    // Starts from the opposite value, so the check below shows that confirming resets the flag.
    PasswordCancelled = true;
    AskDatabasePassword(password);
    QCOMPARE(password, QStringLiteral("wodrel"));
    QVERIFY(!PasswordCancelled);

    SetPasswordPromptHook([](Tfrmsetpwd &dlg) -> int {
        QTest::keyClicks(dlg.Edit1, QStringLiteral("typed"));
        QTest::mouseClick(dlg.BitBtn2, Qt::LeftButton);
        return dlg.result();
    });
    // The typed text is dropped on cancel: the variable still holds the password from the
    // confirmed round, and the flag tells the caller to stop.
    AskDatabasePassword(password);
    SetPasswordPromptHook(nullptr);
    QCOMPARE(password, QStringLiteral("wodrel"));
    QVERIFY(PasswordCancelled);
}

void TestConnectdb::screenshots()
{
    TestEnv env;
    NoSystemTables = true;
    TfrmConnectdb dlg(nullptr, QStringLiteral("sqlserver"));
    // A file driver is chosen so that the picture includes the browse button.
    dlg.Driver->setCurrentIndex(2);
    dlg.edtdatabase->setText(QStringLiteral("/data/商品.mdb"));
    dlg.show();
    // Waits until the window system has shown the dialog, so the picture is taken of a window that
    // is laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QVERIFY(dlg.grab().save(screenshotPath(QStringLiteral("TfrmConnectdb.png"))));
    Tfrmsetpwd pwd;
    pwd.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pwd));
    QVERIFY(pwd.grab().save(screenshotPath(QStringLiteral("Tfrmsetpwd.png"))));
}

// Provides main() with a QApplication for the dialogs; the moc output is included below because
// the test class is declared in this source file.
QTEST_MAIN(TestConnectdb)
#include "tst_connectdb.moc"
