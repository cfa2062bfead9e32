/*
 * Asks a server for an update notice and tells the user whether a newer version exists.
 * CheckUpdate drives it: it opens a TfrmUpdate, has the notice fetched on a worker thread, parses
 * the text into a TUpdate and compares its version with the program's own. Fetching and parsing
 * report failure by throwing, and CheckUpdate turns that into a message. ProgramVersion must be
 * set before a check, since an empty one parses as version zero.
 */
#include "mainwin/Update.h"

#include "mainwin/main.h"
#include "platform/net/Net.h"
#include "platform/text/ConversionError.h"
#include "platform/ui/Launcher.h"
#include "platform/ui/Msg.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <thread>

#ifndef TIQ_UPDATE_URL
// A build that sets this must supply a quoted string, because QStringLiteral accepts only a
// literal.
#define TIQ_UPDATE_URL "http://127.0.0.1/update.txt"
#endif

QString UpdateNoticeUrl = QStringLiteral(TIQ_UPDATE_URL);

namespace {
constexpr int MaxUrlLength = 255;
const QString UpdateCaption = QStringLiteral("升级提示");
} // namespace

QString GetFileVersion(const QString &fileName)
{
    const QFileInfo own(QCoreApplication::applicationFilePath());
    // The last test resolves a relative path against the current directory, so "./prog" also
    // matches when started from there.
    if (fileName == own.absoluteFilePath() || fileName == own.fileName()
        || QFileInfo(fileName).absoluteFilePath() == own.absoluteFilePath())
        return ProgramVersion;
    return QString();
}

TVersionPair GetFixedFileVersion(const QString &fileName)
{
    return ParseVersionText(GetFileVersion(fileName));
}

TVersionPair ParseVersionText(const QString &text)
{
    TVersionPair pair;
    if (text.isEmpty())
        return pair;
    const QStringList parts = text.split(QLatin1Char('.'));
    quint32 n[4] = {};
    // split keeps empty parts, so "1..2.3" has four parts and fails on the empty one, while
    // "1.2.3" fails on the count.
    bool valid = parts.size() == 4;
    for (int i = 0; valid && i < 4; ++i) {
        const QString &part = parts[i];
        // Five digits at most keep toUInt from overflowing; 99999 gets through here and is stopped
        // by the 0xFFFF test.
        valid = !part.isEmpty() && part.size() <= 5
            && std::all_of(part.begin(), part.end(),
                           [](QChar c) { return c >= u'0' && c <= u'9'; });
        n[i] = valid ? part.toUInt() : 0;
        valid = valid && n[i] <= 0xFFFF;
    }
    if (!valid)
        throw ConversionError(QStringLiteral("“") + text + QStringLiteral("”不是有效的版本号"));
    pair.high = (n[0] << 16) | n[1];
    pair.low = (n[2] << 16) | n[3];
    return pair;
}

bool IsVersionOlder(const TVersionPair &a, const TVersionPair &b)
{
    return a.high < b.high || (a.high == b.high && a.low < b.low);
}

QString ExtractBetween(const QString &text, const QString &startMarker, const QString &endMarker)
{
    const qsizetype start = text.indexOf(startMarker);
    const qsizetype end = text.indexOf(endMarker);
    // "update" is also found inside "/update": with only the end marker at 10, start is 11, and 10
    // < 11 + 6 gives "".
    if (start < 0 || end < 0 || end < start + startMarker.size())
        return QString();
    return text.mid(start + startMarker.size(), end - start - startMarker.size());
}

TUpdate ParseUpdateNotice(const QString &notice)
{
    TUpdate u;
    const QString block = ExtractBetween(notice, QStringLiteral("update"), QStringLiteral("/update"));
    // The zero version returned here is never newer than the program's own, so CheckUpdate reports
    // it as up to date.
    if (block.isEmpty())
        return u;
    u.VersionText = ExtractBetween(block, QStringLiteral("<ver>"), QStringLiteral("</ver>"));
    const TVersionPair pair = ParseVersionText(u.VersionText);
    u.VersionHigh = pair.high;
    u.VersionLow = pair.low;
    const QString date = ExtractBetween(block, QStringLiteral("<date>"), QStringLiteral("</date>"));
    const QDate d = QDate::fromString(date.trimmed(), QStringLiteral("yyyy-MM-dd"));
    // A missing date tag yields "", which is no valid date, so a notice with a block must carry a
    // date.
    if (!d.isValid())
        throw ConversionError(QStringLiteral("“") + date + QStringLiteral("”不是有效的日期"));
    u.Date = d.startOfDay();
    u.Url = ExtractBetween(block, QStringLiteral("<url>"), QStringLiteral("</url>"))
                .left(MaxUrlLength);
    return u;
}

QString FetchUpdateNotice()
{
    return QString::fromUtf8(Net::httpGet(UpdateNoticeUrl));
}

TfrmUpdate::TfrmUpdate(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmUpdate"));
    setWindowTitle(QStringLiteral("在线升级"));
    Label1 = new QLabel(QStringLiteral("正在检查升级信息"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    setFixedSize(300, 90);
    // QLabel has no clicked signal, so eventFilter watches both labels. Until showNewVersion
    // stores an address, openLink ignores the clicks.
    Label1->installEventFilter(this);
    Label2->installEventFilter(this);
}

void TfrmUpdate::showNewVersion(const TUpdate &update)
{
    m_url = update.Url;
    Label1->setText(QStringLiteral("软件更新下载"));
    Label1->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    Label1->setCursor(Qt::PointingHandCursor);
    Label1->setToolTip(update.Url);
    Label1->move(Label1->x(), Label1->y() - 4);
    Label2->setText(QStringLiteral("Ver:") + update.VersionText + QLatin1Char('(')
                    + update.Date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(')'));
    Label2->setCursor(Qt::PointingHandCursor);
}

void TfrmUpdate::openLink()
{
    if (m_url.isEmpty())
        return;
    const QUrl url(m_url, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        Launcher::openUrl(url);
}

bool TfrmUpdate::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == Label1 || watched == Label2) && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        openLink();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

namespace {

// The notice fetched on a thread of its own while this one goes on painting the windows and
// taking input: a silent server would otherwise freeze them until the transfer's time-out.
// Returns when the fetch has ended, as a plain call would.
QString fetchWhileWindowsRun()
{
    // The worker writes text and failure, and this thread reads them only after join, so they need
    // no lock.
    QString text;
    std::exception_ptr failure;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            text = FetchUpdateNotice();
        } catch (...) {
            // An exception leaving the thread function would end the program, so it is kept here
            // and rethrown on the calling thread.
            failure = std::current_exception();
        }
        // Queued, the quit waits for the loop to run; a direct call made before exec would be lost
        // and the loop would never end.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The worker uses this function's locals by reference, so it must finish before they go, even
    // if the loop ended early.
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
    return text;
}

} // namespace

void CheckUpdate()
{
    // The menu stays usable while a check runs; a second check asked for meanwhile does nothing.
    static bool running = false;
    if (running)
        return;
    running = true;
    // Resets the flag on every way out, including the early return for a newer version.
    const auto done = qScopeGuard([] { running = false; });
    QCoreApplication::processEvents();
    // The user can close the window while events are processed, which deletes it; the QPointer
    // then turns null, hence the tests before each later use.
    QPointer<TfrmUpdate> window = new TfrmUpdate;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    QCoreApplication::processEvents();
    try {
        const TUpdate update = ParseUpdateNotice(fetchWhileWindowsRun());
        const TVersionPair own = GetFixedFileVersion(QCoreApplication::applicationFilePath());
        if (IsVersionOlder(own, {update.VersionHigh, update.VersionLow})) {
            if (window)
                window->showNewVersion(update);
            const QString date = update.Date.toString(QStringLiteral("yyyy-MM-dd"));
            Msg::show(QStringLiteral("最新版本是:") + update.VersionText + QStringLiteral("!")
                          + QStringLiteral("更新日期:") + date,
                      UpdateCaption, Msg::Icon::Information, Msg::Ok);
            // Returns without closing the window, so its download link stays usable after the
            // message.
            return;
        }
        Msg::show(QStringLiteral("已经是最新版本，不需要升级!"), UpdateCaption,
                  Msg::Icon::Information, Msg::Ok);
    } catch (const std::exception &) {
        Msg::show(QStringLiteral("网络连接失败!"), Msg::DefaultCaption, Msg::Icon::Error, Msg::Ok);
    }
    if (window)
        window->close();
}
