/*
 * Tests fetching a template file over FTP and the window that holds the server settings. Transfers
 * run against a private vsftpd started by FtpPeer, while the failure cases use a port nobody
 * listens on. Two hooks set in init() record what the user would see: messages caught by the
 * application's handler, and modal windows, which are rejected at once. The settings travel
 * through the program ini file, where DocDir decides whether the settings window appears before a
 * download.
 */
#include "core/Download.h"
#include "core/ProgramSettings.h"
#include "platform/net/Net.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TiqApplication.h"
#include "support/TestSupport.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <memory>

namespace {

// Port 0 lets the system choose a free port. The listener closes on return, which leaves the port
// open for vsftpd to bind, or unused for tests that need a refused connection.
int freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// vsftpd in the foreground on the loopback address, anonymous only, serving a folder of its
// own; stopped by its own process id.
class FtpPeer
{
public:
    // The body runs before the members are destroyed, so the server is killed and waited for, up
    // to three seconds, before its temporary folders are removed.
    ~FtpPeer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    // Empty when it runs, else why not.
    QString start()
    {
        const QString binary = QStringLiteral("/usr/sbin/vsftpd");
        if (!QFile::exists(binary))
            return QStringLiteral("vsftpd is not installed");
        if (!m_root.isValid() || !m_confDir.isValid())
            return QStringLiteral("no temporary folder");
        // The anonymous user reads the root; vsftpd refuses a root it could write to.
        QFile::setPermissions(m_root.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                 | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                 | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                 | QFileDevice::ExeOther);
        // vsftpd will not serve a session unless its secure_chroot_dir exists.
        QDir().mkpath(QStringLiteral("/var/run/vsftpd/empty"));
        port = freePort();
        // Passive mode needs a second port for the data connection; using it as both minimum and
        // maximum pins the range to this one number.
        const int passive = freePort();
        // background=NO keeps the server a direct child, so m_process can report its end and kill
        // it.
        QString conf = QStringLiteral(
                           "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\n"
                           "listen_port=%1\nbackground=NO\nanonymous_enable=YES\n"
                           "no_anon_password=YES\nanon_root=%2\nlocal_enable=NO\n"
                           "write_enable=NO\npasv_enable=YES\npasv_address=127.0.0.1\n"
                           "pasv_min_port=%3\npasv_max_port=%3\nseccomp_sandbox=NO\n"
                           "secure_chroot_dir=/var/run/vsftpd/empty\nxferlog_enable=NO\n")
                           .arg(port)
                           .arg(m_root.path())
                           .arg(passive);
        // vsftpd normally insists on being started by root; this option lets an ordinary account
        // run it.
        if (geteuid() != 0)
            conf += QStringLiteral("run_as_launching_user=YES\n");
        const QString confFile = m_confDir.filePath(QStringLiteral("vsftpd.conf"));
        QFile f(confFile);
        if (!f.open(QIODevice::WriteOnly) || f.write(conf.toUtf8()) < 0)
            return QStringLiteral("cannot write the vsftpd configuration");
        // Closing flushes the text to disk before vsftpd reads it.
        f.close();
        // Error output joins standard output, so the readAll() below can quote whatever vsftpd
        // complained about.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(binary, {confFile});
        if (!m_process.waitForStarted(3000))
            return QStringLiteral("vsftpd did not start: ") + m_process.errorString();
        // A started process is not yet a listening one, so the port is probed up to 100 times.
        // Each round waits at most 100 ms for the connection and then 20 ms, about 12 seconds in
        // the worst case.
        for (int i = 0; i < 100; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, quint16(port));
            if (probe.waitForConnected(100))
                return QString();
            // A server that has already ended, for instance over a bad option, will never listen,
            // so waiting longer is pointless.
            if (m_process.state() == QProcess::NotRunning)
                break;
            QTest::qWait(20);
        }
        return QStringLiteral("vsftpd did not listen: ")
            + QString::fromLocal8Bit(m_process.readAll());
    }
    // Places a file in the served folder. It is made readable by others because vsftpd by default
    // hands anonymous users only world-readable files. A failed QVERIFY returns from here, not
    // from the calling test.
    void put(const QString &name, const QByteArray &content)
    {
        QFile f(m_root.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther
                         | QFileDevice::ReadGroup);
    }
    int port = 0;

private:
    QTemporaryDir m_root;
    QTemporaryDir m_confDir;
    QProcess m_process;
};

// Builds 200000 bytes that run through every value from 0 to 250, as 7 and 251 share no factor: 0,
// 7, 14 and so on, with index 36 giving 252 % 251 = 1. Zero bytes, CR and LF are therefore
// included, and a transfer in text mode or one cut at a zero byte would not compare equal.
QByteArray templateBytes()
{
    QByteArray b;
    for (int i = 0; i < 200000; ++i)
        b.append(char(i * 7 % 251));
    return b;
}

} // namespace

class TestDownload : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestEnv> env;
    QStringList handled;    // messages that reached the application's error handler
    QStringList shown;      // settings windows shown, in order

    // Writes the settings as if a user had saved them, leaving the password alone. With docDir
    // true a download goes straight to the server; with false it shows the settings window first.
    void setServer(int port, const QString &user, bool docDir)
    {
        ProfileFile ini = ProgramIni();
        iniWrite(ini, Ini::DownloadAddress, QStringLiteral("127.0.0.1"));
        iniWrite(ini, Ini::DownloadPort, QString::number(port));
        iniWrite(ini, Ini::DownloadUser, user);
        iniWriteBool(ini, Ini::DocDir, docDir);
    }
    // Hidden files are included so that a leftover partial download cannot go unnoticed. A folder
    // that does not exist gives an empty list.
    QStringList folderEntries(const QString &dir)
    {
        return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnv>();
        handled.clear();
        shown.clear();
        TiqApplication::setExceptionHandler([this](const QString &m) { handled << m; });
        // Stands in for the modal loop, which would otherwise wait forever for a user. It notes
        // the window's object name and rejects it.
        Modal::setSink([this](QDialog &d) {
            shown << d.objectName();
            d.reject();
            return int(QDialog::Rejected);
        });
    }
    void cleanup()
    {
        // Both hooks capture this test object, so they are removed before the environment goes and
        // cannot be called after the test.
        Modal::setSink(nullptr);
        TiqApplication::setExceptionHandler(nullptr);
        env.reset();
    }

    void settingsRoundTrip()
    {
        TfrmDownload w;
        auto *host = w.findChild<QLineEdit *>(QStringLiteral("edtHost"));
        auto *port = w.findChild<QLineEdit *>(QStringLiteral("edtPort"));
        auto *user = w.findChild<QLineEdit *>(QStringLiteral("edtUser"));
        auto *password = w.findChild<QLineEdit *>(QStringLiteral("edtPassword"));
        // A fresh environment has no stored settings, so these are the built-in defaults.
        QCOMPARE(host->text(), QStringLiteral("localhost"));
        QCOMPARE(port->text(), QStringLiteral("21"));
        QCOMPARE(user->text(), QStringLiteral("administrator"));
        QCOMPARE(password->text(), QString());
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        host->setText(QStringLiteral("ftp.shop"));
        port->setText(QStringLiteral("2121"));
        user->setText(QStringLiteral("店员"));
        password->setText(QStringLiteral("pw 1"));
        // Closing with this button is what saves the fields; the ini file is opened only
        // afterwards to read the stored result.
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("btnClose")), Qt::LeftButton);

        const ProfileFile ini = ProgramIni();
        QCOMPARE(iniRead(ini, Ini::DownloadAddress, QString()), QStringLiteral("ftp.shop"));
        QCOMPARE(iniRead(ini, Ini::DownloadPort, QString()), QStringLiteral("2121"));
        QCOMPARE(iniRead(ini, Ini::DownloadUser, QString()), QStringLiteral("店员"));
        QCOMPARE(iniRead(ini, Ini::DownloadPassword, QString()), QStringLiteral("pw 1"));
        // Saving also sets DocDir, so a later download does not ask for the settings again.
        QVERIFY(iniReadBool(ini, Ini::DocDir, false));
        TfrmDownload again;
        QCOMPARE(again.findChild<QLineEdit *>(QStringLiteral("edtUser"))->text(),
                 QStringLiteral("店员"));
    }

    void connectFailuresReachTheHandler_data()
    {
        QTest::addColumn<QString>("port");
        QTest::newRow("port not a number") << "abc";
        // freePort() has closed its listener by the time the row runs, so the connection is
        // refused.
        QTest::newRow("nothing listening") << QString::number(freePort());
    }
    void connectFailuresReachTheHandler()
    {
        QFETCH(QString, port);
        TfrmDownload w;
        auto *edtPort = w.findChild<QLineEdit *>(QStringLiteral("edtPort"));
        w.findChild<QLineEdit *>(QStringLiteral("edtHost"))->setText(QStringLiteral("127.0.0.1"));
        edtPort->setText(port);
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("btnConnect")),
                          Qt::LeftButton);
        // The error raised in the button's slot must arrive exactly once, and the window must
        // survive it with the typed port unchanged.
        QCOMPARE(handled.size(), 1);
        if (port == QLatin1String("abc"))
            QVERIFY2(handled.first().contains(QStringLiteral("abc")), qPrintable(handled.first()));
        QCOMPARE(edtPort->text(), port);
        QVERIFY(!iniReadBool(ProgramIni(), Ini::DocDir, false));   // still open, nothing written
    }

    void refusedConnectionGoesToTheCaller()
    {
        // DocDir is true, so no settings window comes between the call and the refused connection.
        setServer(freePort(), QStringLiteral("anonymous"), true);
        const QString target = env->path(QStringLiteral("模板/合同.docx"));
        QVERIFY_THROWS_EXCEPTION(Net::NetError, DownloadTemplateFile(target));
        QVERIFY(shown.isEmpty());
        QVERIFY(folderEntries(env->path(QStringLiteral("模板"))).isEmpty());
    }

    // Runs one server through a chain of steps that build on each other: the file on disk, DocDir
    // and the count in shown carry over, so the order matters.
    void transfers()
    {
        FtpPeer peer;
        const QString why = peer.start();
        // A machine without a usable vsftpd skips the test with the reason instead of failing it.
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        const QByteArray content = templateBytes();
        peer.put(QStringLiteral("合同.docx"), content);
        peer.put(QStringLiteral("readme.txt"), "x");

        // "连接" lists every name, Chinese ones too.
        setServer(peer.port, QStringLiteral("anonymous"), false);
        {
            TfrmDownload w;
            QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("btnConnect")),
                              Qt::LeftButton);
            QVERIFY2(handled.isEmpty(), qPrintable(handled.join('\n')));
            auto *list = w.findChild<QListWidget *>(QStringLiteral("lstFiles"));
            QStringList names;
            for (int i = 0; i < list->count(); ++i)
                names << list->item(i)->text();
            // The order of a server's listing is not fixed, so the names are sorted; by code unit
            // the Latin name comes before the Chinese one.
            names.sort();
            QCOMPARE(names, QStringList({QStringLiteral("readme.txt"), QStringLiteral("合同.docx")}));
            w.show();
            QVERIFY(w.grab().save(screenshotPath(QStringLiteral("download.png"))));
            w.reject();
        }
        // Sets DocDir to false again, whatever closing the window stored, so that the next call
        // counts as a first download.
        setServer(peer.port, QStringLiteral("anonymous"), false);

        // The first download shows the settings first, once.
        const QString target = env->path(QStringLiteral("模板/合同.docx"));
        // The sink rejects the settings window, yet the download goes ahead and DocDir is true
        // afterwards.
        QVERIFY(DownloadTemplateFile(target));
        QCOMPARE(shown, QStringList{QStringLiteral("frmDownload")});
        QVERIFY(iniReadBool(ProgramIni(), Ini::DocDir, false));
        QFile got(target);
        QVERIFY(got.open(QIODevice::ReadOnly));
        QCOMPARE(got.readAll(), content);
        got.close();

        // A file already there is kept as it is.
        QFile::remove(target);
        {
            // The inner scope closes the file, so "mine" is on disk before the next call. It
            // differs from the server's copy, so an overwrite would show.
            QFile mine(target);
            QVERIFY(mine.open(QIODevice::WriteOnly));
            mine.write("mine");
        }
        QVERIFY(DownloadTemplateFile(target));
        QCOMPARE(shown.size(), 1);
        QFile kept(target);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("mine"));

        // A missing remote file leaves nothing behind and shows the settings again.
        const QString missing = env->path(QStringLiteral("模板/没有.docx"));
        // A file the server does not have gives false, not an exception, and the second entry in
        // shown is the settings window opened in response.
        QVERIFY(!DownloadTemplateFile(missing));
        QCOMPARE(shown.size(), 2);
        QCOMPARE(folderEntries(env->path(QStringLiteral("模板"))),
                 QStringList{QStringLiteral("合同.docx")});

        // A user the server refuses: the caller gets the error.
        setServer(peer.port, QStringLiteral("administrator"), true);
        QVERIFY_THROWS_EXCEPTION(Net::NetError,
                                 DownloadTemplateFile(env->path(QStringLiteral("模板/b.docx"))));
        QCOMPARE(shown.size(), 2);
        QCOMPARE(folderEntries(env->path(QStringLiteral("模板"))),
                 QStringList{QStringLiteral("合同.docx")});
    }
};

// The tests create widgets, so they need the full application object and not the guiless main.
QTEST_MAIN(TestDownload)
#include "tst_download.moc"
