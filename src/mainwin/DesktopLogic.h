#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Decisions of the main window's desktop that need no window: what a link of the web panel or
// an address-bar entry does, which page is the home page, the favourites' captions, the
// desktop tools and the help document, and the names stored for pictures and music.

// ---- links --------------------------------------------------------------------------------

// What the panel knows when a navigation starts.
struct LinkContext {
    bool interceptOn = false;   // LinkInterceptOn
    QString urlsText;           // the address list's text
    bool typedEntry = false;    // an address-bar entry is being sent (AddressEdit's Tag -1)
    bool localPage = true;      // the page shown is a local file (or none yet)
    QStringList sharedApps;     // SharedAppList
    bool loggedIn = false;
    // Whether the name is an existing file, resolved against the current page's folder.
    std::function<bool(const QString &name)> fileExists;
};

struct LinkDecision {
    enum Kind {
        Navigate,      // show the local page `url` in the panel
        OpenOutside,   // hand `url` to the desktop's browser or mail program
        Dispatch,      // run `caption` with the view kind `view` through the dispatcher
        SetState,      // make `appId` the current application; nothing is opened
        Back,          // back in the panel's history
        Nothing,
    };
    Kind kind = Nothing;
    QString url;
    QString caption;
    QString view;           // the view kind "1".."6" of a dispatch
    QString appId;
    bool typedConsumed = false;   // the address-bar entry was taken (its Tag goes back to 0)
};

// The link handler. Only links of local pages and address-bar entries dispatch captions or set
// the current application: no outside page can run "退出应用" or "系统备份".
LinkDecision DecideLink(const QString &url, const LinkContext &context);

// The status text of a link under the mouse: without "http://" only its file-name part.
QString BrowserStatusFor(const QString &text);

// The home page: the first existing of index.htm, index.html, web/index.htm, web/index.html in
// the program folder (else the last), replaced by [Http] Address when that is set; a name
// relative to the program folder becomes the full name. Empty when it names no file and is no
// web address (the panel then stays empty).
QString ChooseHomePage(const QString &programFolder, const QString &httpAddress,
                       const std::function<bool(const QString &)> &fileExists);
// A web address in the text (http, https, ftp, mailto, "www.").
bool IsOutsideAddress(const QString &text);

// A name stored in the settings: without the program folder in front when it lies inside it
// (compared without regard to letter case).
QString StoredProgramPath(const QString &fileName, const QString &programFolder);

// The caption of a favourites file: the name less its extension, cut at a character boundary to
// at most 25 GBK bytes followed by "..." when longer.
QString FavoriteCaption(const QString &fileName);

// ---- tools and help -----------------------------------------------------------------------

// The Linux programs that stand for a tool command (the index of ToolCommands), each as the
// program followed by its arguments, in the order they are tried. Empty where nothing stands in.
QList<QStringList> ToolPrograms(int index);

// The help document: a full name as it stands; any other name under the program folder, or,
// when that holds no such file, under the folder the program is installed in (a program folder
// of its own, TIQ2000_HOME, need not carry a copy of the manual). Folders end with "/".
QString HelpDocumentPath(const QString &setting, const QString &programFolder,
                         const QString &installFolder = QString());
