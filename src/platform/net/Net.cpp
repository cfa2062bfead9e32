/*
 * Fetches small things over HTTP and FTP with libcurl, which is loaded at first use through a
 * table of function pointers. Each public call makes its own handle with makeHandle(), sets its
 * options and a write callback, and hands it to perform(), which blocks and throws a NetError on
 * failure. The callbacks put the data into a byte array, a capped body or a file. Buffers given to
 * a handle, such as the error text, must live until perform() returns.
 */
#include "platform/net/Net.h"

#include <QFile>
#include <QLibrary>
#include <QUrl>

#include <curl/curl.h>

#include <memory>

namespace Net {

namespace {

// libcurl and the two dozen libraries it brings (TLS, Kerberos, LDAP, SSH ...) are loaded the
// first time the program goes on the network, not with the program: only the update notice
// and the template download use them, and loading them cost every start.
struct CurlApi {
    // Either all six pointers are set or all are null, so makeHandle() needs to test just one.
    CURLcode (*globalInit)(long) = nullptr;
    CURL *(*easyInit)() = nullptr;
    CURLcode (*easySetopt)(CURL *, CURLoption, ...) = nullptr;
    CURLcode (*easyPerform)(CURL *) = nullptr;
    void (*easyCleanup)(CURL *) = nullptr;
    const char *(*easyStrerror)(CURLcode) = nullptr;
    QString error;
};

const CurlApi &curl()
{
    // Built once, on the first call, and a failed load is kept as well: later calls get the same
    // error without another attempt.
    static const CurlApi api = [] {
        CurlApi a;
        // The QLibrary object goes at the end of the lambda, but its destructor does not unload
        // the library, so the pointers stay valid.
        QLibrary lib(QStringLiteral("curl"), 4);
        lib.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (!lib.load()) {
            a.error = lib.errorString();
            return a;
        }
        a.globalInit = reinterpret_cast<decltype(a.globalInit)>(lib.resolve("curl_global_init"));
        a.easyInit = reinterpret_cast<decltype(a.easyInit)>(lib.resolve("curl_easy_init"));
        a.easySetopt = reinterpret_cast<decltype(a.easySetopt)>(lib.resolve("curl_easy_setopt"));
        a.easyPerform = reinterpret_cast<decltype(a.easyPerform)>(lib.resolve("curl_easy_perform"));
        a.easyCleanup = reinterpret_cast<decltype(a.easyCleanup)>(lib.resolve("curl_easy_cleanup"));
        a.easyStrerror =
            reinterpret_cast<decltype(a.easyStrerror)>(lib.resolve("curl_easy_strerror"));
        if (!a.globalInit || !a.easyInit || !a.easySetopt || !a.easyPerform || !a.easyCleanup
            || !a.easyStrerror) {
            a = CurlApi();
            a.error = QStringLiteral("libcurl 不完整");
            return a;
        }
        a.globalInit(CURL_GLOBAL_DEFAULT);   // once, before any handle
        return a;
    }();
    return api;
}

template <typename T>
void setopt(CURL *c, CURLoption option, T value)
{
    // curl_easy_setopt is variadic and converts nothing: T must be the type the option expects, so
    // numbers are passed as long (1L, not 1).
    curl().easySetopt(c, option, value);
}

struct CurlDeleter {
    void operator()(CURL *c) const { curl().easyCleanup(c); }
};
using Curl = std::unique_ptr<CURL, CurlDeleter>;

Curl makeHandle()
{
    const CurlApi &api = curl();
    if (!api.easyInit)
        throw NetError(QStringLiteral("网络组件不能初始化：") + api.error,
                       NetError::Stage::Connect);
    Curl c(api.easyInit());
    if (!c)
        throw NetError(QStringLiteral("网络组件不能初始化"), NetError::Stage::Connect);
    // Keeps libcurl from using signals for its time-outs, which would disturb a program with
    // several threads.
    setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
    setopt(c.get(), CURLOPT_CONNECTTIMEOUT, ConnectTimeout);
    setopt(c.get(), CURLOPT_TIMEOUT, TotalTimeout);
    return c;
}

// Codes that mean the server was never reached or would not let us in.
bool isConnectFailure(CURLcode code)
{
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_LOGIN_DENIED:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return true;
    // Others count as Transfer, among them CURLE_HTTP_RETURNED_ERROR for a status of 400 or more
    // and CURLE_WRITE_ERROR from a callback that took too little.
    default:
        return false;
    }
}

void perform(CURL *c, const char *errorBuffer)
{
    const CURLcode code = curl().easyPerform(c);
    if (code == CURLE_OK)
        return;
    // The buffer starts zeroed and stays empty when libcurl has no details; then the general text
    // for the code is used.
    QString text = QString::fromUtf8(errorBuffer);
    if (text.isEmpty())
        text = QString::fromUtf8(curl().easyStrerror(code));
    throw NetError(text, isConnectFailure(code) ? NetError::Stage::Connect
                                                : NetError::Stage::Transfer);
}

size_t appendToBuffer(char *data, size_t size, size_t count, void *target)
{
    static_cast<QByteArray *>(target)->append(data, qsizetype(size * count));
    return size * count;
}

size_t writeToFile(char *data, size_t size, size_t count, void *target)
{
    const qint64 written = static_cast<QFile *>(target)->write(data, qint64(size * count));
    // libcurl ends the transfer when the answer differs from the bytes it offered, so a failed
    // write (-1) becomes 0 and stops it.
    return written < 0 ? 0 : size_t(written);
}

// For port 21 the path "a b" ends the URL in ":21/a%20b". An empty path leaves the closing slash,
// which makes libcurl list the folder.
QByteArray ftpUrl(const FtpServer &server, const QString &path)
{
    // The path is relative to the login folder: one slash after the authority.
    return "ftp://" + QUrl::toAce(server.host) + ':' + QByteArray::number(server.port) + '/'
        + QUrl::toPercentEncoding(path);
}

void setLogin(CURL *c, const FtpServer &server, QByteArray &user, QByteArray &password)
{
    user = server.user.toUtf8();
    password = server.password.toUtf8();
    setopt(c, CURLOPT_USERNAME, user.constData());
    setopt(c, CURLOPT_PASSWORD, password.constData());
    setopt(c, CURLOPT_FTP_USE_EPSV, 1L);
    setopt(c, CURLOPT_FTPPORT, nullptr);   // passive mode
}

} // namespace

namespace {

// An answer is kept up to this size: the update notice is a few hundred bytes, and a server
// that sends without end must not fill the memory.
constexpr qsizetype HttpBodyLimit = 64 * 1024;

struct CappedBody {
    QByteArray bytes;
    bool full = false;
};

size_t appendCapped(char *data, size_t size, size_t count, void *target)
{
    auto *body = static_cast<CappedBody *>(target);
    const qsizetype n = qsizetype(size * count);
    // With 60000 bytes held the room is 65536 - 60000 = 5536: a block of 8000 is cut to 5536 and
    // sets full, while a block of exactly 5536 still fits and the transfer goes on.
    const qsizetype room = HttpBodyLimit - body->bytes.size();
    if (n > room) {
        body->bytes.append(data, room);
        body->full = true;
        return 0;   // ends the transfer
    }
    body->bytes.append(data, n);
    return size * count;
}

} // namespace

QByteArray httpGet(const QString &url)
{
    Curl c = makeHandle();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray address = url.toUtf8();
    CappedBody body;
    setopt(c.get(), CURLOPT_URL, address.constData());
    setopt(c.get(), CURLOPT_ERRORBUFFER, errorBuffer);
    setopt(c.get(), CURLOPT_FAILONERROR, 1L);
    setopt(c.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    setopt(c.get(), CURLOPT_WRITEFUNCTION, appendCapped);
    setopt(c.get(), CURLOPT_WRITEDATA, &body);
    try {
        perform(c.get(), errorBuffer);
    } catch (const NetError &) {
        // The transfer stopped at the limit: what arrived up to it is the answer.
        if (!body.full)
            throw;
    }
    return body.bytes;
}

QStringList ftpList(const FtpServer &server)
{
    Curl c = makeHandle();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray address = ftpUrl(server, QString());
    QByteArray user, password, listing;
    setopt(c.get(), CURLOPT_URL, address.constData());
    setopt(c.get(), CURLOPT_ERRORBUFFER, errorBuffer);
    setLogin(c.get(), server, user, password);
    // Asks for bare names; a full listing would have to be parsed.
    setopt(c.get(), CURLOPT_DIRLISTONLY, 1L);
    setopt(c.get(), CURLOPT_WRITEFUNCTION, appendToBuffer);
    setopt(c.get(), CURLOPT_WRITEDATA, &listing);
    perform(c.get(), errorBuffer);
    QStringList names;
    for (const QByteArray &line : listing.split('\n')) {
        // The listing "a\r\nb\r\n" splits into "a\r", "b\r" and an empty piece, which gives the
        // names a and b.
        const QByteArray name = line.endsWith('\r') ? line.chopped(1) : line;
        if (!name.isEmpty())
            names << QString::fromUtf8(name);
    }
    return names;
}

void ftpRetrieve(const FtpServer &server, const QString &remoteName, const QString &localFile)
{
    // Opened before the network is used, so an unwritable target fails at once; an existing file
    // is emptied even if the transfer fails later.
    QFile out(localFile);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw NetError(QStringLiteral("不能写入文件：") + localFile, NetError::Stage::Transfer);
    Curl c = makeHandle();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray address = ftpUrl(server, remoteName);
    QByteArray user, password;
    setopt(c.get(), CURLOPT_URL, address.constData());
    setopt(c.get(), CURLOPT_ERRORBUFFER, errorBuffer);
    setLogin(c.get(), server, user, password);
    setopt(c.get(), CURLOPT_WRITEFUNCTION, writeToFile);
    setopt(c.get(), CURLOPT_WRITEDATA, &out);
    perform(c.get(), errorBuffer);
    // QFile buffers its writes, so a full disk may show only here, after the callbacks reported
    // success.
    if (!out.flush())
        throw NetError(QStringLiteral("不能写入文件：") + localFile, NetError::Stage::Transfer);
}

} // namespace Net
