#pragma once

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace Net {
struct FtpServer;
}

// The FTP settings of the template download ([download] of the program settings): address,
// user, password and port, with "连接" listing the server's files. Closing writes the fields
// back and marks the settings as seen (DOCDIR), so that the first download asks only once.
class TfrmDownload : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDownload(QWidget *parent = nullptr);

    // "连接": lists the server's files; failures go to the application's error handler and the
    // window keeps its values.
    void btnConnectClick();
    // Every way of closing writes the settings back.
    void done(int result) override;

private:
    QLineEdit *edtHost = nullptr;
    QLineEdit *edtUser = nullptr;
    QLineEdit *edtPassword = nullptr;
    QLineEdit *edtPort = nullptr;
    QListWidget *lstFiles = nullptr;
    QPushButton *btnConnect = nullptr;
    QPushButton *btnClose = nullptr;
    bool m_saved = false;
};

// Shows the FTP settings window.
void ShowDownload();

// Fetches a missing template file from the shop's FTP server into path (the remote file of the
// same name in the login folder). The first download of an installation shows the settings
// first. A connection failure reaches the caller as Net::NetError; a failed transfer shows the
// settings again and leaves no file. An existing file is never replaced. True when the file is
// there afterwards.
bool DownloadTemplateFile(const QString &path);
