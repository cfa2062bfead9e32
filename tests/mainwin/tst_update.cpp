/*
 * Runs the update check against a local HTTP server and looks at what the user would get: the
 * message, the update window and the addresses handed to the desktop. CheckUpdate() takes no
 * arguments, so init() sets its input through the globals UpdateNoticeUrl and ProgramVersion
 * before each test. A test then sets the peer's answer, queues the message it expects and only
 * then calls the check; an empty pending list afterwards proves that the message came. Other tests
 * call the version, notice and marker parsers directly.
 */
#include "platform/net/Net.h"
#include "core/AppServices.h"
#include "core/WindowNames.h"
#include "mainwin/MainInstall.h"
#include "mainwin/Update.h"
#include "mainwin/main.h"
#include "platform/text/ConversionError.h"
#include "platform/ui/Launcher.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QTcpServer>
#include <QTimer>
#include <QTest>
#include <QUrl>
#include <QFileInfo>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A one-answer HTTP server on 127.0.0.1 in a thread of its own: libcurl blocks the thread that
// asks, so the server cannot share it.
class HttpPeer
{
public:
    HttpPeer()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // The zeroed address leaves the port at 0, so the kernel picks a free one; getsockname()
        // below reads back which, for url().
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_socket, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_socket, 4);
        socklen_t len = sizeof a;
        ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
        // Started last, in the body and not in the initialiser list: serve() uses m_stop, m_held
        // and m_mutex, which are declared after m_thread and so are constructed later than it. The
        // socket already listens, so a client may connect as soon as the constructor returns.
        m_thread = std::thread([this] { serve(); });
    }
    ~HttpPeer()
    {
        // Flag, join, close, in this order: closing first would leave serve() polling a descriptor
        // that is gone. An idle server sees the flag within 50 ms, but a held answer must run out
        // first, so release() it before destroying the peer.
        m_stop = true;
        m_thread.join();
        ::close(m_socket);
    }
    void answer(int status, const QByteArray &body)
    {
        // Status and body change together under the lock, so a reply never pairs the new status
        // with the old body. They stay in force for later requests until the next call.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_status = status;
        m_body = body;
    }
    // A slow server: its answers wait until released.
    void hold() { m_held = true; }
    void release() { m_held = false; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/update.txt").arg(port); }
    int port = 0;

private:
    // Handles one connection at a time. The reply is built after the request and after the hold,
    // so an answer() given while a request waits still applies to it.
    void serve()
    {
        while (!m_stop) {
            pollfd p{m_socket, POLLIN, 0};
            // The short time-out brings the loop back to m_stop even when nobody connects.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int client = ::accept(m_socket, nullptr, nullptr);
            if (client < 0)
                continue;
            QByteArray request;
            char buffer[1024];
            // The request header may arrive in pieces, so reading goes on to the blank line that
            // ends it. Two seconds of silence, a hang-up or an error also ends the reading, and
            // the reply is sent all the same.
            while (!request.contains("\r\n\r\n")) {
                pollfd c{client, POLLIN, 0};
                if (::poll(&c, 1, 2000) <= 0)
                    break;
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, n);
            }
            // A held answer waits for its release, but never near the client's own time-out.
            for (int waited = 0; m_held && waited < 20000; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            QByteArray reply;
            {
                // The lock covers only the building of the reply, not the sending, so a slow
                // client cannot block answer(). MSG_NOSIGNAL below makes a client that hangs up
                // early a failed send instead of a SIGPIPE that ends the test program.
                std::lock_guard<std::mutex> lock(m_mutex);
                reply = "HTTP/1.1 " + QByteArray::number(m_status)
                    + (m_status == 200 ? " OK" : " Not Found") + "\r\nContent-Length: "
                    + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n"
                    + m_body;
            }
            ::send(client, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
            ::close(client);
        }
    }
    int m_socket = -1;
    std::thread m_thread;
    // Both flags are written by the test's thread and read by the server's without the mutex,
    // hence atomic.
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_held{false};
    // Guards m_status and m_body.
    std::mutex m_mutex;
    int m_status = 200;
    QByteArray m_body;
};

QByteArray notice(const QString &ver, const QString &date, const QString &url)
{
    // The three values go into one arg() call, which replaces in a single pass: a "%2" inside an
    // address stays as it is, where chained calls would take it for a placeholder.
    return QStringLiteral("<?xml version=\"1.0\"?>\n<update>\n<ver>%1</ver>\n<date>%2</date>\n"
                          "<url>%3</url>\n</update>\n")
        .arg(ver, date, url)
        .toUtf8();
}

TfrmUpdate *openUpdateWindow()
{
    // Hidden windows are passed over, so one that is closed but not yet deleted does not count as
    // open.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *u = qobject_cast<TfrmUpdate *>(w); u && u->isVisible())
            return u;
    return nullptr;
}

int freePort()
{
    // The listener closes when s goes out of scope, so a connection to the returned port is
    // refused unless another process takes it meanwhile.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

} // namespace

class TestUpdate : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<HttpPeer> http;
    QStringList opened;   // addresses handed to the desktop

    void closeUpdateWindows()
    {
        // Ends because a closed window is no longer visible to the lookup. Deletions that closing
        // has posted are then carried out at once, before cleanup() takes down the hooks and the
        // environment.
        while (TfrmUpdate *u = openUpdateWindow())
            u->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnv>();
        http = std::make_unique<HttpPeer>();
        UpdateNoticeUrl = http->url();
        // Set anew for each test, since several tests overwrite this global.
        ProgramVersion = QStringLiteral("1.0.0.9");
        opened.clear();
        Launcher::setHooks([this](const QUrl &u) { opened << u.toString(); return true; },
                           nullptr);
    }
    void cleanup()
    {
        // Windows go first, while the hooks and the environment they may use still stand. The hook
        // captures this object, so it is taken off after each test.
        closeUpdateWindows();
        Launcher::setHooks(nullptr, nullptr);
        http.reset();
        env.reset();
    }

    // A server that sends without end fills no memory: the answer stops at 64 KB, and the
    // notice at its head still reads.
    void endlessAnswerIsCapped()
    {
        const QByteArray head = notice(QStringLiteral("1.0.0.10"), QStringLiteral("2026-03-01"),
                                       QStringLiteral("http://example.com/new.exe"));
        // 8 << 20 is 8,388,608 spaces, far beyond the 65,536 bytes that may come back.
        http->answer(200, head + QByteArray(8 << 20, ' '));
        const QByteArray got = Net::httpGet(http->url());
        QCOMPARE(got.size(), 64 * 1024);
        QVERIFY(got.startsWith(head));
        // A short answer comes whole.
        http->answer(200, head);
        QCOMPARE(Net::httpGet(http->url()), head);
    }

    void versions_data()
    {
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("announced");
        QTest::addColumn<bool>("older");
        // As text "10" sorts before "9"; the row passes only if the parts are compared as numbers.
        QTest::newRow("last number") << "1.0.0.9" << "1.0.0.10" << true;
        QTest::newRow("minor beats build") << "1.0.99.99" << "1.1.0.0" << true;
        QTest::newRow("equal") << "1.0.0.9" << "1.0.0.9" << false;
        QTest::newRow("own newer") << "2.0.0.0" << "1.65535.65535.65535" << false;
        // 65535 has to stay a large number and not turn negative in the comparison.
        QTest::newRow("high half unsigned") << "1.0.0.0" << "65535.0.0.0" << true;
        QTest::newRow("empty is zero") << "" << "0.0.0.1" << true;
    }
    void versions()
    {
        QFETCH(QString, own);
        QFETCH(QString, announced);
        QFETCH(bool, older);
        QCOMPARE(IsVersionOlder(ParseVersionText(own), ParseVersionText(announced)), older);
    }

    void unreadableVersions_data()
    {
        QTest::addColumn<QString>("text");
        // In turn: too few numbers, one past 65535, a letter, too many numbers, an empty part, a
        // leading space and a sign. The empty text is not among them, as it parses as zero.
        for (const char *t : {"1.0.0", "1.0.0.65536", "1.a.0.0", "1.0.0.0.0", "1..0.0", " 1.0.0.0",
                              "-1.0.0.0"})
            QTest::newRow(t) << QString::fromLatin1(t);
    }
    void unreadableVersions()
    {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(ConversionError, ParseVersionText(text));
    }

    void extractBetween()
    {
        QCOMPARE(ExtractBetween("a<v>1</v>b", "<v>", "</v>"), QStringLiteral("1"));
        // The closing marker counts only after the opening one; here it stands before it, so the
        // result is empty, as it is with no closing marker at all.
        QCOMPARE(ExtractBetween("</v>a<v>1", "<v>", "</v>"), QString());
        QCOMPARE(ExtractBetween("a<v>1", "<v>", "</v>"), QString());
    }

    void programVersion()
    {
        const QString self = QCoreApplication::applicationFilePath();
        QCOMPARE(GetFileVersion(self), ProgramVersion);
        // A bare file name is recognised as the running program too, while another file gives an
        // empty version.
        QCOMPARE(GetFileVersion(QFileInfo(self).fileName()), ProgramVersion);
        QCOMPARE(GetFileVersion(QStringLiteral("/bin/sh")), QString());
        // The version the program is built with is four numbers, so that it parses.
        ProgramVersion = QStringLiteral(TIQ_TEST_PROGRAM_VERSION);
        const TVersionPair own = GetFixedFileVersion(self);
        QVERIFY(own.high != 0 || own.low != 0);
    }

    void newerVersion()
    {
        const QString url = QStringLiteral("http://shop.example/downloads/tiq2000-setup.exe");
        http->answer(200, notice("1.0.0.10", "2026-03-01", url));
        env->msgs().expect(QStringLiteral("最新版本是:1.0.0.10!更新日期:2026-03-01"));
        CheckUpdate();
        QVERIFY(env->msgs().pending().isEmpty());
        QCOMPARE(env->msgs().messages().first().caption, QStringLiteral("升级提示"));
        // The window outlives the check, so its link can still be clicked.
        TfrmUpdate *w = openUpdateWindow();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("在线升级"));
        auto *link = w->findChild<QLabel *>(QStringLiteral("Label1"));
        QCOMPARE(link->text(), QStringLiteral("软件更新下载"));
        QCOMPARE(link->toolTip(), url);
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("Label2"))->text(),
                 QStringLiteral("Ver:1.0.0.10(2026-03-01)"));
        QVERIFY(w->grab().save(screenshotPath(QStringLiteral("update.png"))));
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(opened, QStringList{url});
    }

    // While a slow server answers, the windows go on painting and taking input: the check
    // still ends with its message, as a plain call would. The server answers only once the
    // window's timer has ticked ten times (or, the windows frozen, after 20 seconds).
    void windowsRunWhileTheNoticeComes()
    {
        ProgramVersion = QStringLiteral("1.0.0.9");
        http->answer(200, notice("1.0.0.9", "2026-03-01", QStringLiteral("http://a.example/")));
        // Held before the check starts, so no answer can slip out ahead of the ticks.
        http->hold();
        int ticks = 0;
        QTimer timer;
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this, &ticks] {
            // Ten ticks of 20 ms take about 200 ms, and they come only if events are processed
            // inside CheckUpdate(). With the windows frozen, ticks would still be 0 when the check
            // returns.
            if (++ticks == 10)
                http->release();
        });
        timer.start();
        env->msgs().expect(QStringLiteral("已经是最新版本，不需要升级!"));
        CheckUpdate();
        http->release();
        QVERIFY(env->msgs().pending().isEmpty());
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    }

    void outcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("message");
        const QString latest = QStringLiteral("已经是最新版本，不需要升级!");
        const QString failed = QStringLiteral("网络连接失败!");
        const QString url = QStringLiteral("http://shop.example/setup.exe");
        QTest::newRow("equal") << 200 << notice("1.0.0.9", "2026-03-01", url) << "1.0.0.9"
                               << latest;
        // Only the beginning of the message that newerVersion() gives in full, with its date.
        QTest::newRow("minor newer") << 200 << notice("1.1.0.0", "2026-03-01", url)
                                     << "1.0.99.99" << "最新版本是:1.1.0.0!";
        QTest::newRow("no closing marker")
            << 200 << QByteArray("<update><ver>9.0.0.0</ver><date>2026-03-01</date>")
            << "1.0.0.9" << latest;
        // The answer arrives, yet a date or version that cannot be read ends in the same message
        // as a failed connection.
        QTest::newRow("date with slashes") << 200 << notice("1.0.0.10", "2026/3/1", url)
                                           << "1.0.0.9" << failed;
        QTest::newRow("three-number version") << 200 << notice("1.0.10", "2026-03-01", url)
                                              << "1.0.0.9" << failed;
        // The status decides: a readable, newer notice is ignored when it comes with a 404.
        QTest::newRow("not found") << 404 << notice("1.0.0.10", "2026-03-01", url) << "1.0.0.9"
                                   << failed;
    }
    void outcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, own);
        QFETCH(QString, message);
        ProgramVersion = own;
        http->answer(status, body);
        env->msgs().expect(message);
        CheckUpdate();
        QVERIFY(env->msgs().pending().isEmpty());
        const Msg::Record shown = env->msgs().messages().first();
        QCOMPARE(shown.caption, message == QStringLiteral("网络连接失败!")
                                    ? QStringLiteral("系统提示")
                                    : QStringLiteral("升级提示"));
        QCOMPARE(shown.icon, message == QStringLiteral("网络连接失败!") ? Msg::Icon::Error
                                                                       : Msg::Icon::Information);
        // Only a newer version leaves the window open; after the other outcomes none is visible.
        const bool stays = message.startsWith(QStringLiteral("最新版本是"));
        QCOMPARE(openUpdateWindow() != nullptr, stays);
    }

    void nothingListeningThroughTheRegistry()
    {
        UpdateNoticeUrl = QStringLiteral("http://127.0.0.1:%1/update.txt").arg(freePort());
        AppServices::clear();
        InstallMainWindows();
        env->msgs().expect(QStringLiteral("网络连接失败!"));
        // The check is reached by its registered name here, and showWindow() returns true even
        // though the connection fails.
        QVERIFY(AppServices::showWindow(WindowNames::CheckUpdate, QStringLiteral("版本检查")));
        QVERIFY(env->msgs().pending().isEmpty());
        QVERIFY(!openUpdateWindow());
    }

    void addressFromTheNetwork()
    {
        // 20 characters and 280 more make 300; the parser keeps the first 255.
        const QString longUrl = QStringLiteral("http://shop.example/") + QString(280, u'a');
        const TUpdate u = ParseUpdateNotice(QString::fromUtf8(notice("1.0.0.10", "2026-03-01",
                                                                     longUrl)));
        QCOMPARE(u.Url, longUrl.left(255));

        TfrmUpdate w;
        TUpdate local = u;
        // Set after parsing, so it is the window's own handling of the link that must keep a file
        // address from the desktop.
        local.Url = QStringLiteral("file:///etc/passwd");
        w.showNewVersion(local);
        w.openLink();
        QVERIFY(opened.isEmpty());
    }
};

QTEST_MAIN(TestUpdate)
#include "tst_update.moc"
