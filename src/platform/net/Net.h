#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>

// HTTP and FTP through libcurl: small blocking calls for the update notice and the template
// download. Every call blocks the calling thread for at most a few seconds.
namespace Net {

// A failed transfer. Connect: the server was not reached or refused the login; Transfer: the
// server was reached but the request failed (missing file, cut transfer, HTTP status >= 400).
class NetError : public std::runtime_error
{
public:
    enum class Stage { Connect, Transfer };
    NetError(const QString &message, Stage stage)
        : std::runtime_error(message.toStdString()), m_message(message), m_stage(stage) {}
    const QString &message() const { return m_message; }
    Stage stage() const { return m_stage; }

private:
    QString m_message;
    Stage m_stage;
};

// The body of the answer to an HTTP GET; an HTTP status of 400 or more is a failure.
QByteArray httpGet(const QString &url);

struct FtpServer {
    QString host;
    int port = 21;
    QString user;
    QString password;
};

// The names in the login folder of the server (every name).
QStringList ftpList(const FtpServer &server);
// Fetches the file of that name, relative to the login folder, into localFile (created or
// truncated). On failure localFile may hold part of the file: callers fetch into a temporary
// name.
void ftpRetrieve(const FtpServer &server, const QString &remoteName, const QString &localFile);

// The time-outs in seconds (connect, whole transfer).
inline constexpr long ConnectTimeout = 5;
inline constexpr long TotalTimeout = 30;

} // namespace Net
