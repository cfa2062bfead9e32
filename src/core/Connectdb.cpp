/*
 * Turns a choice of driver, server, database and login into the program's shared connection, and
 * shows the login dialog that gathers it. The dialog packs its fields into a ConnectionChoice and
 * passes it to ConnectDatabase, which opens a server or ODBC target itself or hands a local path
 * to a registered opener for Access and dBase files. A file on a server share is first mounted and
 * replaced by its local name. After a success the settings are saved and the global driver flags
 * set, and the next dialog starts from both. Openers must be registered before a file choice can
 * connect.
 */
#include "core/Connectdb.h"

#include "core/DataModule.h"
#include "core/ProgramSettings.h"
#include "core/ShopSchema.h"
#include "core/SystemTables.h"
#include "platform/db/Connection.h"
#include "platform/settings/Registry.h"
#include "platform/text/Passwords.h"
#include "platform/ui/Msg.h"
#include "platform/ui/OdbcChooser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

// Empty until the loaders register; ConnectDatabase tests them before calling, since calling an
// empty std::function throws.
PlainDatabaseOpener accessOpener;
PlainDatabaseOpener dbaseOpener;

// The numbers are the row positions of the Driver box and are also stored as ServerId in the
// settings file. Reordering them, or the box's entries alone, would make saved settings select
// another driver.
enum DriverIndex { PostgreSqlIndex = 0, OracleIndex = 1, AccessIndex = 2, DbaseIndex = 3,
                   OtherIndex = 4 };

// A value inside an ODBC connection string; braces keep ";" in a password harmless.
QString odbcValue(QString v)
{
    // Blanks at either end also call for braces, so that they stay part of the value. A closing
    // brace inside is doubled: "a;b" becomes "{a;b}" and "p}q" becomes "{p}}q}".
    if (v.contains(QLatin1Char(';')) || v.contains(QLatin1Char('{'))
        || v.contains(QLatin1Char('}')) || v != v.trimmed())
        return QLatin1Char('{') + v.replace(QLatin1Char('}'), QLatin1String("}}"))
            + QLatin1Char('}');
    return v;
}

} // namespace

// Cuts at the last colon if a positive number follows: "db1:5433" gives db1 and 5433. Otherwise
// the whole trimmed text is the host, so "db1:abc" stays "db1:abc" with port -1.
void SplitServerName(const QString &server, QString *host, int *port)
{
    const QString s = server.trimmed();
    const int colon = s.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const int p = colon > 0 ? s.mid(colon + 1).toInt(&ok) : 0;
    if (ok && p > 0) {
        *host = s.left(colon);
        *port = p;
    } else {
        *host = s;
        *port = -1;
    }
}

namespace {

// For a file or folder on a server share: the local name after mounting it.
bool localPathOf(const ConnectionChoice &c, QString *path, QString *error)
{
    // A blank server means the path is already local and is passed on exactly as typed. With a
    // server the path is taken as share and file, and a failed mount leaves its message in *error.
    const QString server = c.server.trimmed();
    if (server.isEmpty()) {
        *path = c.database;
        return true;
    }
    return MountServerShare(server, c.database, c.userName, c.password, path, error);
}

} // namespace

void SetAccessFileOpener(PlainDatabaseOpener opener)
{
    accessOpener = std::move(opener);
}

void SetDbaseFolderOpener(PlainDatabaseOpener opener)
{
    dbaseOpener = std::move(opener);
}

QString ProgramFirstArgument()
{
    // Index 0 is the program itself; value(1) gives an empty text when there is no argument.
    return QCoreApplication::arguments().value(1).toLower();
}

bool MountServerShare(const QString &server, const QString &path, const QString &user,
                      const QString &password, QString *localPath, QString *error)
{
    // Both slash styles are accepted and leading ones dropped: "\\Data\shop\a.mdb" becomes share
    // "Data" and inside "shop/a.mdb". A path of slashes alone leaves no share and is refused
    // before any process starts.
    QString rest = path.trimmed();
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    const QString share = rest.section(QLatin1Char('/'), 0, 0);
    const QString inside = rest.section(QLatin1Char('/'), 1);
    if (share.isEmpty()) {
        *error = QStringLiteral("共享路径不正确：") + path;
        return false;
    }
    QProcess gio;
    // Standard error is kept apart because its text alone is examined and shown below.
    gio.setProcessChannelMode(QProcess::SeparateChannels);
    gio.start(QStringLiteral("gio"),
              {QStringLiteral("mount"), QStringLiteral("smb://%1/%2").arg(server, share)});
    if (!gio.waitForStarted(10000)) {
        *error = QStringLiteral("无法运行 gio：") + gio.errorString();
        return false;
    }
    // gio asks for the user, the domain and the password, in this order.
    gio.write((user + QStringLiteral("\n\n") + password + QStringLiteral("\n")).toUtf8());
    // The end of input tells gio that no more answers are coming, so a further question cannot
    // leave it waiting for one.
    gio.closeWriteChannel();
    // The caller is blocked for up to 60 seconds. A gio still running then is killed and given a
    // second to end before the QProcess is destroyed.
    if (!gio.waitForFinished(60000)) {
        gio.kill();
        gio.waitForFinished(1000);
        *error = QStringLiteral("连接服务器 %1 超时").arg(server);
        return false;
    }
    // A share mounted earlier makes gio fail with "already mounted", which counts as success here,
    // so connecting twice to one share works. Other failures show gio's own words, or a general
    // text when it printed none.
    const QString message = QString::fromLocal8Bit(gio.readAllStandardError()).trimmed();
    if ((gio.exitStatus() != QProcess::NormalExit || gio.exitCode() != 0)
        && !message.contains(QLatin1String("already mounted"))) {
        *error = message.isEmpty() ? QStringLiteral("无法连接共享 \\\\%1\\%2").arg(server, share)
                                   : message;
        return false;
    }
    // The name is built by gvfs's naming pattern, with server and share in lower case: SRV, Data
    // and "shop/a.mdb" give "<runtime>/gvfs/smb-share:server=srv,share=data/shop/a.mdb". Whether
    // the file exists is not checked here.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    *localPath = runtime + QStringLiteral("/gvfs/smb-share:server=%1,share=%2")
                               .arg(server.toLower(), share.toLower())
        + (inside.isEmpty() ? QString() : QLatin1Char('/') + inside);
    return true;
}

QString OracleConnectionString(const ConnectionChoice &c)
{
    // Only the source name is trimmed; blanks around user or password are kept and put in braces
    // by odbcValue. A password "a;b" gives "DSN=orcl;UID=u1;PWD={a;b}".
    return QStringLiteral("DSN=") + odbcValue(c.database.trimmed()) + QStringLiteral(";UID=")
        + odbcValue(c.userName) + QStringLiteral(";PWD=") + odbcValue(c.password);
}

void SaveConnectionSettings(const ConnectionChoice &c)
{
    // Encoded once, so both stores below hold the same text.
    const QString scrambled = EncodePassword(c.password);
    ProfileFile ini = ProgramIni();
    iniWrite(ini, Ini::ServerName, c.server);
    iniWrite(ini, Ini::DatabaseName, c.database);
    iniWrite(ini, Ini::DbUserName, c.userName);
    iniWrite(ini, Ini::DbPassword, scrambled);
    // Read back by the dialog to preselect the driver. The ODBC string is not stored, so a later
    // dialog starting on index 4 has to ask for the source again.
    iniWrite(ini, Ini::ServerId, c.driverIndex);
    iniWriteBool(ini, Ini::StartOnServer, c.driverIndex == PostgreSqlIndex);

    // Indexes 1 to 4 share one group and overwrite each other's values; the group not chosen keeps
    // what it had.
    const auto registry = Registry::currentUser();
    registry->beginGroup(QStringLiteral("Software/TIQ2000/")
                         + (c.driverIndex == PostgreSqlIndex ? QStringLiteral("SQLSERVER")
                                                             : QStringLiteral("Access")));
    registry->setValue(QStringLiteral("SERVERNAME"), c.server);
    registry->setValue(QStringLiteral("DATABASENAME"), c.database);
    registry->setValue(QStringLiteral("username"), c.userName);
    registry->setValue(QStringLiteral("password"), scrambled);
    registry->endGroup();
    registry->sync();
}

bool ConnectDatabase(const ConnectionChoice &c, QString *error)
{
    bool ok = false;
    // Each case either sets ok from its open call or leaves it false with a message in *error, so
    // the single test after the switch covers every driver.
    switch (c.driverIndex) {
    case PostgreSqlIndex: {
        QString host;
        int port = -1;
        SplitServerName(c.server, &host, &port);
        ok = Db::shared().open(
            Db::Target::postgres(host, port, c.database.trimmed(), c.userName, c.password),
            error);
        break;
    }
    case OracleIndex:
        ok = Db::shared().open(
            Db::Target::odbcSource(OracleConnectionString(c), Db::Kind::Oracle), error);
        break;
    case AccessIndex:
    case DbaseIndex: {
        const PlainDatabaseOpener &opener = c.driverIndex == AccessIndex ? accessOpener
                                                                         : dbaseOpener;
        if (!opener) {
            *error = c.driverIndex == AccessIndex ? QStringLiteral("不能打开 MS Access 文件")
                                                  : QStringLiteral("不能打开 Dbase 文件");
            break;
        }
        // The mount comes first because the folder test and the opener both work on the local
        // name.
        QString path;
        if (!localPathOf(c, &path, error))
            break;
        // A dBase database is the folder of the chosen file.
        if (c.driverIndex == DbaseIndex && !QFileInfo(path).isDir())
            path = QFileInfo(path).absolutePath();
        ok = opener(path, error);
        break;
    }
    case OtherIndex:
        // Reached when the source chooser was cancelled, as the dialog then passes an empty
        // string.
        if (c.odbcString.trimmed().isEmpty()) {
            *error = QStringLiteral("没有选择数据源");
            break;
        }
        ok = Db::shared().open(Db::Target::odbcSource(c.odbcString), error);
        break;
    default:
        *error = QStringLiteral("未知的驱动");
        break;
    }
    if (!ok)
        return false;
    SaveConnectionSettings(c);
    // Both flags are assigned on every success, so the previous driver's flag is cleared; Access,
    // dBase and other ODBC sources leave both false.
    IsOracle = c.driverIndex == OracleIndex;
    IsSQLServer = c.driverIndex == PostgreSqlIndex;
    return true;
}

// ---- the dialog --------------------------------------------------------------------------

TfrmConnectdb::TfrmConnectdb(QWidget *parent, const QString &firstArgument)
    : QDialog(parent)
    , m_firstArgument(firstArgument.toLower())
{
    setWindowTitle(QStringLiteral("用户登录"));
    // The default choosers; a test may replace them after construction, as nothing in the
    // constructor calls them.
    chooseOdbcSource = [this] { return ChooseOdbcSource(this); };
    chooseFile = [this](int index) {
        const QString access = QStringLiteral("MS Access(*.mdb)");
        const QString dbase = QStringLiteral("Dbase(*.dbf)");
        // Preselects the filter of the current driver, though both filters stay available in the
        // file dialog.
        QString selected = index == DbaseIndex ? dbase : access;
        return QFileDialog::getOpenFileName(this, QStringLiteral("选择数据文件"),
                                            QFileInfo(edtdatabase->text()).absolutePath(),
                                            access + QStringLiteral(";;") + dbase, &selected);
    };

    auto *outer = new QVBoxLayout(this);
    GroupBox1 = new QGroupBox(QStringLiteral("选择数据源"), this);
    auto *grid = new QGridLayout(GroupBox1);
    Label1 = new QLabel(QStringLiteral("驱动(&V):"), GroupBox1);
    Label2 = new QLabel(QStringLiteral("服务器(&S):"), GroupBox1);
    Label3 = new QLabel(QStringLiteral("数据库(&D):"), GroupBox1);
    Label4 = new QLabel(QStringLiteral("用户名(&U):"), GroupBox1);
    Label5 = new QLabel(QStringLiteral("密码(&P):"), GroupBox1);
    Driver = new QComboBox(GroupBox1);
    // The server kind is PostgreSQL on this platform.
    Driver->addItems({QStringLiteral("PostgreSQL"), QStringLiteral("ORACLE"),
                      QStringLiteral("MS Access"), QStringLiteral("Dbase 文件"),
                      QStringLiteral("其他数据源...")});
    edtServer = new QLineEdit(GroupBox1);
    edtdatabase = new QLineEdit(GroupBox1);
    // Lets eventFilter turn a double click in the database field into browsing.
    edtdatabase->installEventFilter(this);
    btnFile = new QPushButton(QStringLiteral("..."), GroupBox1);
    btnFile->setFixedWidth(28);
    edtUsername = new QLineEdit(GroupBox1);
    edtPassword = new QLineEdit(GroupBox1);
    edtPassword->setEchoMode(QLineEdit::Password);
    // The "&" letters in the captions move the focus to a field only through its label's buddy.
    Label1->setBuddy(Driver);
    Label2->setBuddy(edtServer);
    Label3->setBuddy(edtdatabase);
    Label4->setBuddy(edtUsername);
    Label5->setBuddy(edtPassword);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Driver, 0, 1, 1, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(edtServer, 1, 1, 1, 2);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(edtdatabase, 2, 1);
    grid->addWidget(btnFile, 2, 2);
    grid->addWidget(Label4, 3, 0);
    grid->addWidget(edtUsername, 3, 1, 1, 2);
    grid->addWidget(Label5, 4, 0);
    grid->addWidget(edtPassword, 4, 1, 1, 2);
    outer->addWidget(GroupBox1);

    auto *bottom = new QHBoxLayout;
    chkDB = new QCheckBox(QStringLiteral("建立数据库应用"), this);
    bottom->addWidget(chkDB);
    bottom->addStretch();
    btnOk = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    outer->addLayout(bottom);

    // Fields from the settings file; the password is never shown again.
    const ProfileFile ini = ProgramIni();
    edtServer->setText(iniRead(ini, Ini::ServerName, QStringLiteral("127.0.0.1")));
    edtdatabase->setText(iniRead(ini, Ini::DatabaseName, QStringLiteral("vazudez")));
    edtUsername->setText(iniRead(ini, Ini::DbUserName, QStringLiteral("sa")));

    // An open Oracle connection wins, then the saved driver if no system tables are open,
    // otherwise PostgreSQL. The saved number is clamped to the box's rows, so 9 becomes 4.
    int index = PostgreSqlIndex;
    if (IsOracle)
        index = OracleIndex;
    else if (NoSystemTables)
        index = qBound(0, iniRead(ini, Ini::ServerId, 0), int(OtherIndex));
    // Set before currentIndexChanged is connected: a saved index 4 would otherwise run
    // DriverChange and open the ODBC chooser while the dialog is still being built. That is why
    // updateControls is called by hand below.
    Driver->setCurrentIndex(index);
    // While a database with system tables is open, only the server can be chosen.
    Driver->setEnabled(NoSystemTables);
    updateControls(index);
    chkDB->setVisible((m_firstArgument == QLatin1String("sqlserver") && !NoSystemTables)
                      || IsSQLServer);

    connect(Driver, &QComboBox::currentIndexChanged, this, &TfrmConnectdb::DriverChange);
    connect(btnOk, &QPushButton::clicked, this, &TfrmConnectdb::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmConnectdb::btnCancelClick);
    connect(btnFile, &QPushButton::clicked, this, &TfrmConnectdb::btnFileClick);
    setMinimumWidth(360);
}

ConnectionChoice TfrmConnectdb::choice() const
{
    // Texts are taken as typed, and trimming is left to the users of the choice. The ODBC string
    // is the last one chosen, whatever driver is selected now.
    ConnectionChoice c;
    c.driverIndex = Driver->currentIndex();
    c.server = edtServer->text();
    c.database = edtdatabase->text();
    c.userName = edtUsername->text();
    c.password = edtPassword->text();
    c.odbcString = m_odbcString;
    return c;
}

void TfrmConnectdb::updateControls(int index)
{
    // Only visibility and editing change; a text typed for another driver stays in the field.
    // Index 4 has neither typing nor browsing here, because its database comes from the ODBC
    // string.
    const bool file = index == AccessIndex || index == DbaseIndex;
    btnFile->setVisible(file);
    // A server database or Oracle source is typed; files are chosen by browsing.
    edtdatabase->setReadOnly(index != PostgreSqlIndex && index != OracleIndex);
}

void TfrmConnectdb::DriverChange(int index)
{
    chkDB->setVisible(index == PostgreSqlIndex && m_firstArgument == QLatin1String("sqlserver"));
    updateControls(index);
    if (index != OtherIndex)
        return;
    // Picking the last entry asks for a source and connects at once, without OK. A cancelled
    // chooser empties the string, so ConnectDatabase reports that no source was chosen and the
    // dialog stays open.
    m_odbcString = chooseOdbcSource ? chooseOdbcSource() : QString();
    if (connectChoice(choice()))
        accept();
}

bool TfrmConnectdb::connectChoice(const ConnectionChoice &c)
{
    QString error;
    if (!ConnectDatabase(c, &error)) {
        Msg::error(error);
        return false;
    }
    // Set before the optional steps below, so a warning or a failed table creation still counts as
    // connected.
    m_connected = true;
    // citext or the Jet functions could not be created: the connection works, but say so.
    if (!Db::shared().setupWarning().isEmpty())
        Msg::warning(Db::shared().setupWarning());
    // A hidden box may still be checked from an earlier driver, so its visibility counts too.
    // isVisibleTo also answers correctly while the dialog itself is not on screen.
    if (c.driverIndex == PostgreSqlIndex && chkDB->isVisibleTo(this) && chkDB->isChecked()) {
        // The system tables of a new server database; a database that has them already is
        // left alone. Then the shop's tables, seeds and functions that are missing, so that
        // the database is a working shop at once. The connection stays whatever happens here.
        try {
            // The system tables come first, and an error in creating them skips the shop schema as
            // well. Either error is shown, and the function still returns true.
            if (TableMissing())
                CreateSystemTables(Db::shared());
            ApplyShopSchema(Db::shared());
        } catch (const SchemaError &e) {
            Msg::error(e.message());
        } catch (const Db::Error &e) {
            Msg::error(e.message());
        }
    }
    return true;
}

void TfrmConnectdb::btnOkClick()
{
    ConnectionChoice c = choice();
    // Asks only when no source is held, for example after a cancelled chooser or when the dialog
    // opened on index 4. After a failed connection the string is kept, and OK tries the same
    // source again.
    if (c.driverIndex == OtherIndex && c.odbcString.isEmpty()) {
        m_odbcString = chooseOdbcSource ? chooseOdbcSource() : QString();
        c.odbcString = m_odbcString;
    }
    if (connectChoice(c))
        accept();
}

void TfrmConnectdb::btnCancelClick()
{
    m_connected = false;
    reject();
}

void TfrmConnectdb::btnFileClick()
{
    const QString file = chooseFile ? chooseFile(Driver->currentIndex()) : QString();
    // A cancelled file dialog leaves the old path in place.
    if (!file.isEmpty())
        edtdatabase->setText(QDir::toNativeSeparators(file));
}

bool TfrmConnectdb::eventFilter(QObject *watched, QEvent *event)
{
    // Tied to the browse button being shown, so that with a typed database name a double click
    // still selects a word. Returning true keeps the click from the line edit.
    if (watched == edtdatabase && event->type() == QEvent::MouseButtonDblClick
        && btnFile->isVisibleTo(this)) {
        btnFileClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool ShowDatabaseConnectDialog()
{
    TfrmConnectdb dialog;
    dialog.exec();
    // The answer comes from the connection flag, not from the result code of exec.
    return dialog.connected();
}
