#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// What the connection dialog's fields say.
struct ConnectionChoice {
    int driverIndex = 0;   // 0 PostgreSQL, 1 ORACLE, 2 MS Access, 3 Dbase 文件, 4 其他数据源...
    QString server;        // index 0: "host" or "host:port"
    QString database;      // 0: database, 1: Oracle data source, 2: .mdb file, 3: a .dbf file
    QString userName;
    QString password;
    QString odbcString;    // index 4: the chosen connection string
};

// Connects the shared connection to the choice. The new target is made shared only once it
// opened; on failure *error holds the driver's message and the previous connection, the flags
// and the saved settings are as they were. On success the settings are saved (settings file
// and the registry copy) and IsOracle / IsSQLServer follow the driver index.
bool ConnectDatabase(const ConnectionChoice &choice, QString *error);

// The ODBC string of an Oracle choice: "DSN=" database ";UID=" user ";PWD=" password, each value
// in braces when it holds ";" or braces, so that typed text never adds a keyword.
QString OracleConnectionString(const ConnectionChoice &choice);

// The [DATABASE] keys of "ini\tiq2000.ini" and the write-only registry copy under
// "Software/TIQ2000/SQLSERVER" (index 0) or ".../Access" (every other index).
void SaveConnectionSettings(const ConnectionChoice &choice);

// Plain databases (MS Access files, dBase folders) are loaded into a library by the plain-
// database loaders, which register themselves here. An opener makes its result the shared
// connection and returns false with a message when it cannot.
using PlainDatabaseOpener = std::function<bool(const QString &path, QString *error)>;
void SetAccessFileOpener(PlainDatabaseOpener opener);
void SetDbaseFolderOpener(PlainDatabaseOpener opener);

// Mounts the share \\SERVER\<first part of path> with "gio mount" (user and password on its
// standard input, never on a command line) and gives the local name of the path on it.
bool MountServerShare(const QString &server, const QString &path, const QString &user,
                      const QString &password, QString *localPath, QString *error);

// "host:port" -> host and port; a bare host keeps the driver's port (-1).
void SplitServerName(const QString &server, QString *host, int *port);

// The first command-line argument, lower-cased ("sqlserver" offers the system tables).
QString ProgramFirstArgument();

// "用户登录": connects the shared connection to a PostgreSQL server, an Oracle source, an
// Access file, a dBase folder or any ODBC source.
class TfrmConnectdb : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmConnectdb(QWidget *parent = nullptr,
                           const QString &firstArgument = ProgramFirstArgument());

    // A connection was made (OK, or a source chosen for "其他数据源...").
    bool connected() const { return m_connected; }
    ConnectionChoice choice() const;

    // The choosers, replaceable by tests: the ODBC chooser (empty when cancelled) and the
    // file dialog "选择数据文件" (empty when cancelled).
    std::function<QString()> chooseOdbcSource;
    std::function<QString(int driverIndex)> chooseFile;

    QGroupBox *GroupBox1;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    QLabel *Label5;
    QComboBox *Driver;
    QLineEdit *edtServer;
    QLineEdit *edtdatabase;
    QLineEdit *edtUsername;
    QLineEdit *edtPassword;
    QCheckBox *chkDB;
    QPushButton *btnFile;
    QPushButton *btnOk;
    QPushButton *btnCancel;

public Q_SLOTS:
    void DriverChange(int index);
    void btnOkClick();
    void btnCancelClick();
    void btnFileClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateControls(int index);
    bool connectChoice(const ConnectionChoice &c);

    QString m_firstArgument;
    QString m_odbcString;
    bool m_connected = false;
};

// Shows the dialog modally; true when a connection was made.
bool ShowDatabaseConnectDialog();
