/*
 * Fetches missing template files by FTP and lets the user edit the server settings this needs. The
 * program's ini file links the two halves: the window loads its fields from it and writes them
 * back on closing, and the download reads the server from it afterwards. A flag in the same file
 * records that the window has been closed once. The transfer goes to a temporary file, which takes
 * the real name only when it is complete.
 */
#include "core/Download.h"

#include "core/ProgramSettings.h"
#include "platform/net/Net.h"
#include "platform/text/ConversionError.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Msg.h"
#include "platform/ui/TiqApplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include <exception>

namespace {

// A missing port entry counts as 21, but one that is there and is no integer, such as "2x", raises
// ConversionError.
Net::FtpServer serverFromIni(const ProfileFile &ini)
{
    Net::FtpServer s;
    s.host = iniRead(ini, Ini::DownloadAddress, QStringLiteral("localhost"));
    s.user = iniRead(ini, Ini::DownloadUser, QStringLiteral("administrator"));
    s.password = iniRead(ini, Ini::DownloadPassword, QString());
    bool ok = false;
    s.port = iniRead(ini, Ini::DownloadPort, QStringLiteral("21")).trimmed().toInt(&ok);
    if (!ok)
        throw ConversionError(QStringLiteral("端口“") + iniRead(ini, Ini::DownloadPort, QString())
                              + QStringLiteral("”不是有效的整数"));
    return s;
}

QString errorText(const std::exception &e)
{
    // Both error types carry their own QString message, so they are tried before what(), which is
    // read as UTF-8.
    if (const auto *n = dynamic_cast<const Net::NetError *>(&e))
        return n->message();
    if (const auto *c = dynamic_cast<const ConversionError *>(&e))
        return c->message();
    return QString::fromUtf8(e.what());
}

} // namespace

TfrmDownload::TfrmDownload(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDownload"));
    setWindowTitle(QStringLiteral("模板下载"));
    edtHost = new QLineEdit(this);
    edtHost->setObjectName(QStringLiteral("edtHost"));
    edtUser = new QLineEdit(this);
    edtUser->setObjectName(QStringLiteral("edtUser"));
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPort = new QLineEdit(this);
    edtPort->setObjectName(QStringLiteral("edtPort"));
    lstFiles = new QListWidget(this);
    lstFiles->setObjectName(QStringLiteral("lstFiles"));
    btnConnect = new QPushButton(QStringLiteral("连接"), this);
    btnConnect->setObjectName(QStringLiteral("btnConnect"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("主机地址"), edtHost);
    form->addRow(QStringLiteral("用户名称"), edtUser);
    form->addRow(QStringLiteral("密码"), edtPassword);
    form->addRow(QStringLiteral("端口"), edtPort);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnConnect);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lstFiles);
    layout->addLayout(buttons);
    setFixedSize(360, 380);

    const ProfileFile ini = ProgramIni();
    edtHost->setText(iniRead(ini, Ini::DownloadAddress, QStringLiteral("localhost")));
    edtPort->setText(iniRead(ini, Ini::DownloadPort, QStringLiteral("21")));
    edtUser->setText(iniRead(ini, Ini::DownloadUser, QStringLiteral("administrator")));
    edtPassword->setText(iniRead(ini, Ini::DownloadPassword, QString()));

    connect(btnConnect, &QPushButton::clicked, this, &TfrmDownload::btnConnectClick);
    // reject() ends in the virtual done(), so this button saves the settings too.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmDownload::btnConnectClick()
{
    try {
        // The server comes from the fields as they stand, so new values can be tried before they
        // are saved.
        Net::FtpServer s;
        s.host = edtHost->text().trimmed();
        s.user = edtUser->text();
        s.password = edtPassword->text();
        bool ok = false;
        s.port = edtPort->text().trimmed().toInt(&ok);
        if (!ok)
            throw ConversionError(QStringLiteral("“") + edtPort->text()
                                  + QStringLiteral("”不是有效的整数"));
        const QStringList names = Net::ftpList(s);
        // Cleared only once the new list has arrived; a failed connection leaves the previous
        // names on show.
        lstFiles->clear();
        lstFiles->addItems(names);
    } catch (const std::exception &e) {
        // Caught here because an exception must not pass from a slot into Qt's event loop.
        TiqApplication::reportError(errorText(e));
    }
}

void TfrmDownload::done(int result)
{
    // done() can run twice for one window: a rejected dialog has result 0, which makes
    // ShowDownload call it again. The flag keeps the second call from writing.
    if (!m_saved) {
        m_saved = true;
        ProfileFile ini = ProgramIni();
        iniWrite(ini, Ini::DownloadAddress, edtHost->text());
        iniWrite(ini, Ini::DownloadPort, edtPort->text());
        iniWrite(ini, Ini::DownloadUser, edtUser->text());
        iniWrite(ini, Ini::DownloadPassword, edtPassword->text());
        // Set however the window was closed and even if nothing was changed; DownloadTemplateFile
        // tests it to decide whether to ask first.
        iniWriteBool(ini, Ini::DocDir, true);
    }
    QDialog::done(result);
}

void ShowDownload()
{
    TfrmDownload dialog;
    Modal::exec(dialog);
    // A sink may answer without closing the dialog: the settings are written all the same.
    if (dialog.isVisible() || dialog.result() == 0)
        dialog.done(QDialog::Rejected);
}

bool DownloadTemplateFile(const QString &path)
{
    // This comes before the test for the file, so the first call shows the settings even when the
    // template is already there.
    if (!iniReadBool(ProgramIni(), Ini::DocDir, false))
        ShowDownload();
    if (QFileInfo::exists(path))
        return true;
    // Read only after the window has closed, so that values just entered count. A bad port raises
    // ConversionError here, before a folder or temporary file is made.
    const Net::FtpServer server = serverFromIni(ProgramIni());
    const QFileInfo target(path);
    QDir().mkpath(target.absolutePath());
    // A cut transfer must never leave half a template under the real name.
    QString tempName;
    {
        // The temporary file lies in the target's own folder, so the final rename stays on one
        // volume and need not copy.
        QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.download-XXXXXX"));
        // The block's end closes the file but must leave it on disk, since ftpRetrieve is given
        // only its name.
        temp.setAutoRemove(false);
        if (!temp.open())
            throw Net::NetError(QStringLiteral("不能写入文件：") + path,
                                Net::NetError::Stage::Transfer);
        tempName = temp.fileName();
    }
    try {
        // Only the last part of the path goes to the server: for "C:/doc/a.dot" the remote file is
        // "a.dot".
        Net::ftpRetrieve(server, target.fileName(), tempName);
    } catch (const Net::NetError &e) {
        QFile::remove(tempName);
        if (e.stage() == Net::NetError::Stage::Connect)
            throw;
        // There is no second try in this call; changed settings take effect when the caller asks
        // for the file again.
        ShowDownload();
        return false;
    }
    // rename() never replaces: a file that appeared meanwhile stays.
    if (!QFile::rename(tempName, path)) {
        QFile::remove(tempName);
        // If another file took the name in the meantime, the template is there and the answer is
        // true; if the rename failed for another reason, it is false.
        return QFileInfo::exists(path);
    }
    return true;
}
