#include "mainwin/MainLogic.h"

#include "core/ProgramSettings.h"
#include "platform/settings/AppPaths.h"
#include "platform/settings/ProfileFile.h"
#include "platform/ui/TextContrast.h"

#include <QApplication>
#include <QFileInfo>
#include <QPalette>
#include <QRegularExpression>

bool FullDesktopFromArguments(const QStringList &arguments)
{
    for (const QString &a : arguments) {
        const QString l = a.toLower();
        if (l == QLatin1String("web") || l == QLatin1String("/web"))
            return false;
    }
    return true;
}

int SkinIndex(int skinId)
{
    return (skinId < 0 || skinId > 10) ? 0 : skinId;
}

void ApplySkin(int index)
{
    // Frame, bar and bar-text colours of the eleven skins; skin 0 is the plain look.
    static const char *const skins[SkinCount][3] = {
        {"", "", ""},
        {"#dfe8f6", "#c3d5ee", "#15428b"},
        {"#eaeaea", "#d0d0d0", "#202020"},
        {"#e7f0e2", "#c6dcb9", "#2f5020"},
        {"#f6eadf", "#e9cfb6", "#5a3010"},
        {"#eee6f4", "#d6c2e6", "#40205a"},
        {"#e2f1f4", "#b9dde6", "#104050"},
        {"#f4f1dc", "#e3dba8", "#50480a"},
        {"#f3e0e0", "#e2b9b9", "#601818"},
        {"#3c3f41", "#2b2b2b", "#e0e0e0"},
        {"#d4d0c8", "#bab5ab", "#000000"},
    };
    // Palettes by class, not a style sheet: an application style sheet sends the polish and
    // paint of every widget of every window through Qt's style-sheet style, which was a tenth
    // of the program's start and more of the login dialog's.
    static bool skinned = false;
    const bool plain = index <= 0 || index >= SkinCount;
    if (plain && !skinned)
        return;
    QPalette frame = QGuiApplication::palette();
    QPalette bar = frame;
    if (!plain) {
        const auto &s = skins[index];
        const QColor text = QColor(QLatin1String(s[2]));
        frame.setColor(QPalette::Window, QColor(QLatin1String(s[0])));
        bar.setColor(QPalette::Window, QColor(QLatin1String(s[1])));
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
            for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::ButtonText})
                bar.setColor(g, r, text);
        // A disabled command reads half-way between the bar and its text, whichever of the
        // two is the dark one: the default grey is as bright as the text on a dark bar.
        const auto halfWay = [](const QColor &a, const QColor &b) {
            return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2,
                          (a.blue() + b.blue()) / 2);
        };
        // A hovered or pressed command is drawn on the button colour, light in the plain
        // palette: on a dark bar its light text vanished there, so it takes a shade of the bar.
        if (ContrastRatio(text, bar.color(QPalette::Button)) < 4.5) {
            const QColor shade = bar.color(QPalette::Window).lighter(160);
            for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                bar.setColor(g, QPalette::Button, shade);
        }
        const QColor dimmed = halfWay(bar.color(QPalette::Window), text);
        for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            bar.setColor(QPalette::Disabled, r, dimmed);
        // On a dark frame the labels of windows and dialogs take the light text as well;
        // edits and buttons keep their own light ground and dark text.
        const QColor frameColor = frame.color(QPalette::Window);
        if (frameColor.lightness() < 128) {
            for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
                frame.setColor(g, QPalette::WindowText, text);
            frame.setColor(QPalette::Disabled, QPalette::WindowText, halfWay(frameColor, text));
        }
    }
    for (const char *c : {"QMainWindow", "QDialog"})
        QApplication::setPalette(frame, c);
    // Tabs and the pane of a tab widget are drawn in the button colour, light in every skin,
    // and their captions and the labels of their pages in the window's text colour: where
    // that text does not read on the buttons (a dark frame's pale text) they keep the plain
    // palette, as edits and buttons do. A class palette that is the application's own is
    // passed over for the parent's: the plain one is set here as a palette of its own.
    QPalette tabs = frame;
    if (ContrastRatio(frame.color(QPalette::WindowText), frame.color(QPalette::Button)) < 4.5) {
        tabs = QGuiApplication::palette();
        tabs.setColor(QPalette::Window, tabs.color(QPalette::Window));
    }
    for (const char *c : {"QTabWidget", "QTabBar"})
        QApplication::setPalette(tabs, c);
    for (const char *c : {"QMenuBar", "QToolBar", "QStatusBar"})
        QApplication::setPalette(bar, c);
    skinned = !plain;
}

QString StartupLibrary(const QStringList &arguments, const QString &programFolder)
{
    if (!arguments.isEmpty()) {
        const QString first = arguments.first();
        if (QFileInfo(first).suffix().toUpper() == QLatin1String("TIQ"))
            return first;
    }
    for (const QString &name : {DefaultLibraryName, QStringLiteral("vazudez.tiq")}) {
        if (QFileInfo(programFolder + AppPaths::fromWindows(name)).isFile())
            return name;
    }
    return QString();
}

QString ExceptionText(const QString &message)
{
    if (message == DBaseDriverMessage)
        return QStringLiteral("打开DBF数据库发生错误，请安装更高版本的驱动程序(VFP)。\n"
                              "请向数据库驱动程序的供应商索取更新的版本。");
    return QStringLiteral("错误如下：\n\n") + message;
}

QStringList RecentFileCaptions(const ProfileFile &ini, const QStringList &existingCaptions)
{
    const QString section = QString::fromLatin1(Ini::RecentFileSection);
    QStringList shown;
    for (const QString &c : existingCaptions)
        shown << c.mid(3).trimmed();
    QStringList out;
    int n = 0;
    for (int i = 0; i < Ini::RecentFileCount; ++i) {
        QString name = ini.readString(section, QString::fromLatin1(Ini::RecentFilePrefix)
                                                   + QString::number(i), QString());
        if (name.isEmpty())
            continue;
        name.remove(u'&');
        ++n;
        if (shown.contains(name.trimmed()))
            continue;
        const QString caption = QString::number(n) + QStringLiteral(". ") + name;
        out << caption;
        shown << caption.mid(3).trimmed();
    }
    return out;
}

void SaveRecentFileCaptions(ProfileFile &ini, const QStringList &captions,
                            const QString &programFolder)
{
    const QString section = QString::fromLatin1(Ini::RecentFileSection);
    for (int i = 0; i < captions.size(); ++i) {
        QString name = captions.at(i).mid(3);
        if (!programFolder.isEmpty() && name.startsWith(programFolder))
            name = name.mid(programFolder.size());
        ini.writeString(section, QString::fromLatin1(Ini::RecentFilePrefix) + QString::number(i),
                        name.trimmed());
    }
}

NodeKind NodeKindOf(const QString &flag, const QString &firstTable)
{
    if (flag.isEmpty() && firstTable.isEmpty())
        return NodeKind::Directory;
    if (flag == QLatin1String("2"))
        return NodeKind::External;
    if (flag == QLatin1String("3"))
        return NodeKind::Function;
    if (firstTable.isEmpty())
        return NodeKind::NoTable;
    if (flag == QLatin1String("1"))
        return NodeKind::TableWindow;
    if (flag == QLatin1String("0"))
        return NodeKind::DataWindow;
    return NodeKind::Other;
}

int ExternalModuleImage(const QString &exeFileName)
{
    const QString lower = exeFileName.toLower();
    if (lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("www.")))
        return 8;
    const QString ext = QFileInfo(exeFileName.trimmed()).suffix().toUpper();
    if (ext == QLatin1String("HTM") || ext == QLatin1String("HTML")
        || ext == QLatin1String("MHT"))
        return 8;
    if (!exeFileName.isEmpty() && QFileInfo(AppPaths::path(exeFileName)).isFile())
        return -1;
    return 9;
}

bool ModuleVisible(int userLevel, const QString &owner, const QString &userName, bool browse,
                   bool update)
{
    if (userLevel == 0)
        return true;
    if (owner.compare(userName, Qt::CaseInsensitive) == 0 && !userName.isEmpty())
        return true;
    return browse || update;
}

QStringList MenuHotKeyCaptions(const QStringList &captions)
{
    QStringList out = captions;
    const int c = int(captions.size());
    int letter = qMax(89 - c, 65);
    for (int i = 1; i < c; ++i) {
        if (letter == 69)
            letter = 71;
        if (letter == 72)
            letter = 73;
        if (i < 26)
            out[i] += QStringLiteral("(&") + QChar(letter) + u')';
        else
            out[i] += QStringLiteral("(&") + QString::number(i - 25) + u')';
        ++letter;
    }
    return out;
}

const QStringList &ActionsOf(ActionGroup group)
{
    static const QStringList record = {
        QStringLiteral("preview"), QStringLiteral("DataSetFirst1"),
        QStringLiteral("DataSetPrior1"), QStringLiteral("DataSetNext1"),
        QStringLiteral("DataSetLast1"), QStringLiteral("EditRecord"), QStringLiteral("Find"),
        QStringLiteral("OpenLnk"), QStringLiteral("Group"), QStringLiteral("GridView"),
        QStringLiteral("TJ"), QStringLiteral("Query"), QStringLiteral("FilterandFind"),
        QStringLiteral("InsertDate"), QStringLiteral("InsertTime"), QStringLiteral("InsertFile"),
        QStringLiteral("InsertSymbol"), QStringLiteral("Check"), QStringLiteral("AppendData"),
        QStringLiteral("InsertData"), QStringLiteral("EditMode"),
        QStringLiteral("DatasetRefresh"), QStringLiteral("InsertRecord")};
    static const QStringList workspace = {
        QStringLiteral("lock"), QStringLiteral("ReLogin"), QStringLiteral("RePassword"),
        QStringLiteral("SystemSet"), QStringLiteral("LibName"), QStringLiteral("Publish"),
        QStringLiteral("History"), QStringLiteral("InfoView")};
    static const QStringList admin = {
        QStringLiteral("UserManage"), QStringLiteral("Dictonary"), QStringLiteral("Templet"),
        QStringLiteral("NewForm"), QStringLiteral("NewGrid"), QStringLiteral("NewExtApp"),
        QStringLiteral("UpdateSystemDB"), QStringLiteral("log"), QStringLiteral("Online"),
        QStringLiteral("DBImport"), QStringLiteral("usys_DataTable")};
    static const QStringList backup = {QStringLiteral("Backupdb")};
    static const QStringList level0 = {QStringLiteral("RenameNode"), QStringLiteral("deleteNode")};
    static const QStringList edit = {
        QStringLiteral("mnuMutlRecordAppend"), QStringLiteral("DeleteLine"),
        QStringLiteral("EmptyRecord"), QStringLiteral("AppendCopy"),
        QStringLiteral("InsertCopy"), QStringLiteral("AddRecord"), QStringLiteral("DelRecord"),
        QStringLiteral("Cancel"), QStringLiteral("CarryOn"), QStringLiteral("replace")};
    switch (group) {
    case ActionGroup::Record: return record;
    case ActionGroup::Workspace: return workspace;
    case ActionGroup::Admin: return admin;
    case ActionGroup::Backup: return backup;
    case ActionGroup::Level0: return level0;
    case ActionGroup::Edit: return edit;
    }
    return record;
}

bool GroupEnabled(ActionGroup group, const ActionState &s)
{
    switch (group) {
    case ActionGroup::Record:
    case ActionGroup::Workspace: return s.workspaceOpen;
    case ActionGroup::Admin: return s.workspaceOpen && s.userLevel == 0;
    case ActionGroup::Backup: return s.workspaceOpen && !s.sqlServer;
    case ActionGroup::Level0: return s.userLevel == 0;
    case ActionGroup::Edit: return s.editMode;
    }
    return false;
}

QString CaptionWithoutHotKey(const QString &caption)
{
    static const QRegularExpression mark(QStringLiteral("\\(&[^&()]{1,3}\\)"));
    const QString unmarked = QString(caption).remove(mark);
    QString out;
    out.reserve(unmarked.size());
    for (qsizetype i = 0; i < unmarked.size(); ++i) {
        if (unmarked.at(i) != u'&') {
            out += unmarked.at(i);
        } else if (i + 1 < unmarked.size() && unmarked.at(i + 1) == u'&') {
            out += u'&';
            ++i;
        }
    }
    return out;
}
