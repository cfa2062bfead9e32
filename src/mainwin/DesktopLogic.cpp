/*
 * Decides what the desktop's browser panel and tool commands should do and returns the answer as
 * data; nothing is opened or started here. DecideLink is the core: it decodes a link, sorts out
 * scripts and outside addresses through passOn, and then reads the rest as a state change, a page
 * or a module caption. Its numbered steps depend on their order, since each assumes that the
 * earlier ones did not apply. The other functions work out paths, captions and command lines from
 * their arguments, some of them asking the file system which candidate exists.
 */
#include "mainwin/DesktopLogic.h"

#include "mainwin/ModuleOpening.h"
#include "platform/text/Gbk.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

bool startsWithAny(const QString &text, std::initializer_list<const char *> prefixes)
{
    for (const char *p : prefixes)
        if (text.startsWith(QLatin1String(p), Qt::CaseInsensitive))
            return true;
    return false;
}

// A navigation that passed the handler: outside addresses go to the desktop, scripts are the
// panel's history or nothing, everything else is a local page.
LinkDecision passOn(const QString &url)
{
    LinkDecision d;
    d.url = url;
    if (url.startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive)) {
        d.kind = url.compare(QLatin1String("javascript:window.history.back()"),
                             Qt::CaseInsensitive) == 0
                     ? LinkDecision::Back
                     : LinkDecision::Nothing;
        return d;
    }
    if (IsOutsideAddress(url)) {
        d.kind = LinkDecision::OpenOutside;
        if (url.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
            d.url = QStringLiteral("http://") + url;
        return d;
    }
    d.kind = LinkDecision::Navigate;
    return d;
}

// Returns the whole text when the character is absent, so calls can be nested for both kinds of
// slash. A text that ends with the character gives an empty string.
QString afterLast(const QString &text, QChar c)
{
    const qsizetype at = text.lastIndexOf(c);
    return at < 0 ? text : text.mid(at + 1);
}

// Whether the name is a page or a file rather than a caption (the function step's tests).
bool namesAPage(const QString &name, const QString &urlsText, const LinkContext &context)
{
    if (name.isEmpty() || name == u"about:blank")
        return true;
    if (urlsText.toUpper().startsWith(QLatin1String("JAVASCRIPT:")))
        return true;
    if (name.contains(u'.'))   // an extension
        return true;
    for (const char *part : {"#", ".htm", ".html", ".jsp", ".php", ".aspx", ".asp", "&", "@",
                             "http://", "www."})
        if (name.contains(QLatin1String(part)))
            return true;
    const QString upper = name.toUpper();
    for (const char *part : {".JPG", ".BMP", ".GIF", ".RAR", ".ZIP", ".EXE", ".ASP", "?"})
        if (upper.contains(QLatin1String(part)))
            return true;
    // The callback may be unset; the name then counts as a caption unless an earlier test matched.
    return context.fileExists && context.fileExists(name);
}

} // namespace

bool IsOutsideAddress(const QString &text)
{
    return IsWebAddress(text) || startsWithAny(text.trimmed(), {"mailto:", "http:", "https:"});
}

LinkDecision DecideLink(const QString &rawUrl, const LinkContext &context)
{
    // Decoding comes first because everything below compares plain text; a Chinese caption arrives
    // percent-encoded and would match no shared application.
    const QString url = QUrl::fromPercentEncoding(rawUrl.toUtf8());
    // 1., 2.
    if (!context.interceptOn || url == u"about:blank")
        return passOn(url);
    // 3.
    if (url.compare(QLatin1String("javascript:window.close()"), Qt::CaseInsensitive) == 0)
        return passOn(QStringLiteral("javascript:window.history.back()"));
    // A script is no caption: history.back() goes back, any other does nothing.
    if (url.startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive))
        return passOn(url);

    // 4. An address-bar entry without a dot is a caption.
    QString target = url;
    bool typed = false;
    if (context.typedEntry && !context.urlsText.contains(QLatin1String("http:"))
        && !context.urlsText.contains(u'\\') && !context.urlsText.contains(u'.')) {
        // The text is taken as typed, not from the decoded url. The flag goes into typedConsumed
        // of every decision returned from here on.
        target = context.urlsText;
        typed = true;
    }
    // A page of the panel decides nothing unless it is a local one; an outside address never.
    const bool trusted = (context.localPage || context.typedEntry) && !IsOutsideAddress(target);
    if (!trusted) {
        LinkDecision d = passOn(target);
        d.typedConsumed = typed;
        return d;
    }

    // 5.
    QString appId;
    // Both searches skip the six characters of the key. "x?appid=12&rowid=5" gives appId "12" and
    // rowId "5". The row id runs to the end of the link, which is enough because only its being
    // empty or not is used.
    const qsizetype a = target.indexOf(QLatin1String("appid="));
    if (a >= 0) {
        appId = target.mid(a + 6);
        const qsizetype amp = appId.indexOf(u'&');
        if (amp >= 0)
            appId.truncate(amp);
    }
    QString rowId;
    const qsizetype r = target.indexOf(QLatin1String("rowid="));
    if (r >= 0)
        rowId = target.mid(r + 6);
    QString name = afterLast(afterLast(target, u'/'), u'\\');
    // Local links come as file names; the caption is the file-name part.
    if (name.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        name = afterLast(name, u':');
    // 6.
    if (context.sharedApps.contains(name, Qt::CaseInsensitive))
        appId = name;

    LinkDecision d;
    d.typedConsumed = typed;
    // 7.
    const bool shared = context.sharedApps.contains(appId, Qt::CaseInsensitive);
    // Two cases set the state: a link that names both a row and an application, or a shared
    // application while nobody is logged in. A logged-in user who follows a shared application
    // without a row goes on to the caption steps.
    const bool stateStep = (!rowId.isEmpty() && !appId.isEmpty())
                           || (shared && !appId.isEmpty() && !context.loggedIn);
    if (stateStep) {
        // 8.
        d.kind = LinkDecision::SetState;
        d.appId = appId;
        return d;
    }
    // 9.
    if (namesAPage(name, context.urlsText, context)) {
        // passOn builds a fresh decision, so the typed flag has to be copied into it again.
        LinkDecision pass = passOn(target);
        pass.typedConsumed = typed;
        return pass;
    }
    // 10. The view kind from the name's suffix; the last two characters go whatever matched.
    QString view = QStringLiteral("1");
    // Example: "订单-3" gives view "3" and caption "订单"; a name without a suffix keeps view "1" and
    // its full text. This step must follow the page test, so that file names are not shortened.
    for (const char *suffix : {"-1", "-2", "-3", "-4"}) {
        if (name.contains(QLatin1String(suffix))) {
            view = QString(QLatin1Char(suffix[1]));
            name.chop(2);
            break;
        }
    }
    for (const char *suffix : {"-5", "-6"}) {
        if (name.contains(QLatin1String(suffix))) {
            view = QString(QLatin1Char(suffix[1]));
            name.chop(2);
        }
    }
    d.kind = LinkDecision::Dispatch;
    d.caption = name;
    d.view = view;
    return d;
}

QString BrowserStatusFor(const QString &text)
{
    QString s = text;
    if (!s.contains(QLatin1String("http://")))
        s = afterLast(afterLast(s, u'/'), u'\\');
    return s.isEmpty() ? text : s;
}

QString ChooseHomePage(const QString &programFolder,
                        const QString &httpAddress,
                        const std::function<bool(const QString &)> &fileExists)
{
    // 1.
    QString candidate;
    // The first existing page wins. If none exists, candidate still holds the last path tried;
    // step 4 then normally turns it into an empty result. fileExists is called without a check
    // here, so it must be set.
    for (const char *name : {"index.htm", "index.html", "web/index.htm", "web/index.html"}) {
        candidate = programFolder + QLatin1String(name);
        if (fileExists(candidate))
            break;
    }
    // 2.
    QString h = httpAddress.trimmed();
    if (h.isEmpty())
        h = candidate;
    // Converted before the next test, so a setting such as "web\home.htm" can be found below the
    // program folder, which must end with a separator.
    h.replace(u'\\', u'/');
    // 3.
    if (!h.startsWith(u'/') && fileExists(programFolder + h))
        h = programFolder + h;
    // 4. No maker's page: nothing to show.
    if (!fileExists(h) && !h.contains(QLatin1String("http"), Qt::CaseInsensitive)
        && !IsOutsideAddress(h))
        return QString();
    return h;
}

// The folder is matched in any letter case and cut by length: "/opt/app/help/a.htm" below
// "/opt/app/" is stored as "help/a.htm". A file elsewhere keeps its full path.
QString StoredProgramPath(const QString &fileName, const QString &programFolder)
{
    if (!programFolder.isEmpty() && fileName.startsWith(programFolder, Qt::CaseInsensitive))
        return fileName.mid(programFolder.size());
    return fileName;
}

QString FavoriteCaption(const QString &fileName)
{
    QString name = fileName;
    // Removes the last four characters unseen, so the name is expected to end in a dot and a
    // three-letter extension.
    name.chop(4);
    if (Gbk::byteLength(name) <= 25)
        return name;
    QString cut;
    // Builds the text character by character so that no double-byte character is split. Thirteen
    // Chinese characters take 26 bytes in GBK, so twelve (24 bytes) remain; the three dots come on
    // top of the limit.
    for (const QChar c : name) {
        const QString next = cut + c;
        if (Gbk::byteLength(next) > 25)
            break;
        cut = next;
    }
    return cut + QStringLiteral("...");
}

// Each inner list is one command, the program followed by its arguments; where there are several,
// they are alternatives in order of preference. An index without a case gives an empty list.
QList<QStringList> ToolPrograms(int index)
{
    // No shell expands "~" here.
    const QString home = QDir::homePath();
    switch (index) {
    case 0: return {{QStringLiteral("xdg-open"), home}};
    case 1: return {{QStringLiteral("xdg-open"), QStringLiteral("/")}};
    case 2: return {{QStringLiteral("system-config-printer")}};
    case 3: return {{QStringLiteral("gnome-control-center"), QStringLiteral("datetime")}};
    case 4:
        return {{QStringLiteral("gnome-text-editor")}, {QStringLiteral("mousepad")},
                {QStringLiteral("gedit")}};
    case 5: return {{QStringLiteral("libreoffice"), QStringLiteral("--writer")}};
    case 6:
        return {{QStringLiteral("gnome-calculator")}, {QStringLiteral("galculator")},
                {QStringLiteral("kcalc")}};
    case 9: return {{QStringLiteral("x-terminal-emulator")}};
    case 16: return {{QStringLiteral("gnome-control-center")}};
    default: return {};
    }
}

QString HelpDocumentPath(const QString &setting, const QString &programFolder,
                         const QString &installFolder)
{
    if (QDir::isAbsolutePath(setting))
        return setting;
    const QString here = programFolder + setting;
    if (installFolder.isEmpty() || QFileInfo::exists(here))
        return here;
    const QString installed = installFolder + setting;
    // If the document is in neither folder, the path below the program folder is returned, so the
    // caller must still expect a missing file.
    return QFileInfo::exists(installed) ? installed : here;
}
