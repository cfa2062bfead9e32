// The desktop's tools, the office programs, the help document and the administration commands
// of the main window.
#include "mainwin/main.h"

#include "core/AppServices.h"
#include "core/Globals.h"
#include "core/Login.h"
#include "core/Password.h"
#include "core/ProgramSettings.h"
#include "core/SystemTables.h"
#include "core/UserManger.h"
#include "core/WindowNames.h"
#include "mainwin/AdminDialogs.h"
#include "mainwin/DesktopLogic.h"
#include "platform/settings/AppPaths.h"
#include "platform/ui/Launcher.h"
#include "platform/ui/Msg.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace {

// Ok is the only button offered, so there is no answer to read and the result is dropped.
void error(const QString &text)
{
    Msg::show(text, QStringLiteral("系统提示"), Msg::Icon::Error, Msg::Ok);
}

// Starts the office suite's part detached; false when there is none or it did not start.
bool startOffice(const QString &part)
{
    // findExecutable gives an empty string when the suite is not on the search path. The && then
    // ends the test, so the launcher is never asked to start an empty program name. The option
    // goes out twice: once inside the readable command text and once as the real argument list.
    const QString office = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    return !office.isEmpty()
           && Launcher::startProgram(QStringLiteral("libreoffice ") + part, office, QString(),
                                     {part});
}

} // namespace

void TfrmMain::createToolCommands()
{
    // One row feeds up to two commands. A row without an action name gets only its item in the
    // Computer menu, and its null caption is never read because the loop tests the action name
    // first.
    struct Tool {
        const char *action;
        const char *item;   // in the Computer menu
        const char16_t *caption;
        const char16_t *itemCaption;
        int tag;
    };
    // The tag is the key that ExtProgramExecute looks programs up by, not the row's position: the
    // values jump from 6 to 8 and from 9 to 16. Rows can be reordered freely, but a tag must stay
    // with its tool.
    static const Tool tools[] = {
        {"Action99", "N27", u"资源管理器", u"资源管理器", 0},
        {"Action98", "N68", u"我的电脑", u"我的电脑", 1},
        {"Action100", "N60", u"打印机", u"打印机", 2},
        {"Action106", "N64", u"日期/时间(&I)", u"日期时间", 3},
        {"Action102", "N65", u"记事本", u"记事本", 4},
        {"Action103", "N66", u"写字板", u"写字板", 5},
        {"ExtProgram", "N67", u"计算器(&K)", u"计算器", 6},
        {nullptr, "CD1", nullptr, u"CD播放器", 8},
        {nullptr, "N69", nullptr, u"命令行", 9},
        {"Action101", "N70", u"控制面板", u"控制面板", 16},
    };
    Computer = new QMenu(this);
    Computer->setObjectName(QStringLiteral("Computer"));
    auto *programs = new QMenu(QStringLiteral("程序(&J)"), ActionToolBar1);
    programs->setObjectName(QStringLiteral("Programs"));
    for (const Tool &t : tools) {
        const int tag = t.tag;
        if (t.action) {
            QAction *a = makeAction(QString::fromLatin1(t.action), QString::fromUtf16(t.caption));
            a->setData(tag);
            // The tag is captured by value because the loop variable is long gone when the command
            // is triggered.
            connect(a, &QAction::triggered, this, [this, tag] { ExtProgramExecute(tag); });
            // Tags 3 and 6 stay out of the programs menu because they get tool bar buttons of
            // their own below. Of the eight rows with an action, six therefore land in the menu:
            // 0, 1, 2, 4, 5 and 16.
            if (tag != 3 && tag != 6)
                programs->addAction(a);
        }
        QAction *item = Computer->addAction(QString::fromUtf16(t.itemCaption));
        item->setObjectName(QString::fromLatin1(t.item));
        item->setData(tag);
        connect(item, &QAction::triggered, this, [this, tag] { ExtProgramExecute(tag); });
    }
    QAction *word = makeAction(QStringLiteral("OpenWord"), QStringLiteral("Word"));
    connect(word, &QAction::triggered, this, &TfrmMain::OpenWordExecute);
    QAction *excel = makeAction(QStringLiteral("OpenExcel"), QStringLiteral("Excel"));
    connect(excel, &QAction::triggered, this, &TfrmMain::OpenExcelExecute);
    Computer->addSeparator();
    QAction *word1 = Computer->addAction(QStringLiteral("Word"));
    word1->setObjectName(QStringLiteral("word1"));
    // The menu item triggers the command instead of calling its handler, so a disabled Word
    // command also makes this item do nothing.
    connect(word1, &QAction::triggered, word, &QAction::trigger);
    QAction *excel1 = Computer->addAction(QStringLiteral("Excel"));
    excel1->setObjectName(QStringLiteral("Excel1"));
    connect(excel1, &QAction::triggered, excel, &QAction::trigger);
    // The menu opens at the button's lower left corner. The point is converted to screen
    // coordinates, which popup expects.
    connect(myComputer, &QToolButton::clicked, this,
            [this] { Computer->popup(myComputer->mapToGlobal(QPoint(0, myComputer->height()))); });

    // The main tool bar: date and time, the calculator, the office programs, the hidden
    // programs menu and the password button.
    ActionToolBar1->addAction(action(QStringLiteral("Action106")));
    ActionToolBar1->addAction(action(QStringLiteral("ExtProgram")));
    ActionToolBar1->addAction(word);
    ActionToolBar1->addAction(excel);
    // A menu is shown or hidden through its menu action, so this hides the tool bar's entry while
    // the menu and its commands stay alive.
    programs->menuAction()->setVisible(false);
    ActionToolBar1->addAction(programs->menuAction());
    auto *toolButton2 = new QToolButton(ActionToolBar1);
    toolButton2->setObjectName(QStringLiteral("ToolButton2"));
    toolButton2->setText(QStringLiteral("更改密码"));
    toolButton2->setToolTip(QStringLiteral("更改密码"));
    ActionToolBar1->addWidget(toolButton2);
    connect(toolButton2, &QToolButton::clicked, this, &TfrmMain::ToolButton2Click);

    // Help, the splash settings and the manual update.
    QAction *help = makeAction(QStringLiteral("HelpDoc"), QStringLiteral("帮助(&H)"));
    connect(help, &QAction::triggered, this, &TfrmMain::HelpDocExecute);
    QAction *splash = makeAction(QStringLiteral("spalsh"), QStringLiteral("启动界面"));
    connect(splash, &QAction::triggered, this, [] {
        AppServices::showWindow(WindowNames::ShowSplashSettings, QStringLiteral("启动界面"));
    });
    QAction *update = makeAction(QStringLiteral("UpdateSystem"), QStringLiteral("手动升级"));
    update->setVisible(false);
    connect(update, &QAction::triggered, this, [] { ShowSystemFileUpdate(); });
    // The search covers nested menus too, and a title must match in full, including the & of its
    // shortcut letter. In an empty menu value(0) gives null, and insertAction then appends.
    for (QMenu *m : ActionMainMenuBar1->findChildren<QMenu *>()) {
        if (m->title() == u"帮助(&H)")
            m->insertAction(m->actions().value(0), help);
        if (m->title() == u"文件(&F)")
            m->addAction(update);
        if (m->title() == u"工具(&T)") {
            m->addAction(splash);
            // Computer was created without a title. addMenu returns its menu action, and the text
            // set there becomes the submenu's caption.
            m->addMenu(Computer)->setText(QStringLiteral("工具程序"));
        }
    }
    if (QMenu *h = findChild<QMenu *>(QStringLiteral("Help")))
        h->insertAction(h->actions().value(0), help);

    // The administration commands.
    connect(action(QStringLiteral("UserManage")), &QAction::triggered, this,
            [] { ShowUserManager(); });
    action(QStringLiteral("UserManage"))->setToolTip(QStringLiteral("管理用户"));
    // CurUserName is read when the command is triggered, not when it is connected, so a later
    // login is picked up.
    connect(action(QStringLiteral("RePassword")), &QAction::triggered, this,
            [] { ShowChangePasswordDialog(CurUserName); });
    action(QStringLiteral("RePassword"))->setToolTip(QStringLiteral("更改当前用户的密码"));
    connect(action(QStringLiteral("Dictonary")), &QAction::triggered, this,
            &TfrmMain::DictonaryExecute);
    action(QStringLiteral("Dictonary"))->setToolTip(QStringLiteral("数据字典维护"));
    action(QStringLiteral("Templet"))->setToolTip(QStringLiteral("Word与Excel模板定义"));
    action(QStringLiteral("Templet"))->setStatusTip(QStringLiteral("Word与Excel模板定义"));

    // The tray menu, which the window never shows.
    auto *tray = new QMenu(this);
    tray->setObjectName(QStringLiteral("PopupMenuSystem"));
    tray->addAction(action(QStringLiteral("Action118")));
    tray->addAction(action(QStringLiteral("DisplayWindow")));
    QAction *n40 = tray->addAction(QStringLiteral("退出"));
    n40->setObjectName(QStringLiteral("N40"));
    connect(n40, &QAction::triggered, this, &TfrmMain::N40Click);
}

// Each candidate is a program name followed by its arguments, in order of preference. The first
// one found on the search path is started, and an unknown or unmatched tag ends the loop without a
// message.
void TfrmMain::ExtProgramExecute(int tag)
{
    // A tool without a counterpart here does nothing, as a failed start did.
    for (const QStringList &candidate : ToolPrograms(tag)) {
        const QString program = QStandardPaths::findExecutable(candidate.first());
        if (program.isEmpty())
            continue;
        // The first argument is only text: the tool's command for this tag followed by the whole
        // candidate. For a candidate {"x", "-a"} the text ends in "x -a", while the real argument
        // list is just {"-a"}.
        Launcher::startProgram(ToolCommands.value(tag) + u' ' + candidate.join(u' '), program,
                               QString(), candidate.mid(1));
        // The search ends even if the start failed, so one click never launches two programs.
        return;
    }
}

// A missing suite and a failed start both come back as false and give the same message.
void TfrmMain::OpenWordExecute()
{
    if (!startOffice(QStringLiteral("--writer")))
        error(QStringLiteral("启动Microsoft Word失败!"));
}

void TfrmMain::OpenExcelExecute()
{
    if (!startOffice(QStringLiteral("--calc")))
        error(QStringLiteral("启动Microsoft Excel失败！"));
}

// The name comes from the settings, with a default manual name as fallback, and is converted from
// its Windows form before the path is resolved. applicationDirPath has no trailing slash, so one
// is added.
void TfrmMain::HelpDocExecute()
{
    // The manual delivered with the program is a page the desktop's browser shows.
    const QString name = HelpDocumentPath(
        AppPaths::fromWindows(iniRead(*ProgramIni2, Ini::Help, QStringLiteral("岚拓用户手册.htm"))),
        AppPaths::programFolder(), QCoreApplication::applicationDirPath() + u'/');
    // isFile is false for a folder as well as for a missing path, so both end in the message that
    // names the path tried.
    if (QFileInfo(name).isFile()) {
        // A desktop without a program for pages still shows the manual: in the web panel.
        if (!Launcher::openUrl(QUrl::fromLocalFile(name)))
            showLocalPage(name);
    } else
        error(QStringLiteral("帮助文件\"") + name + QStringLiteral("\"不存在！"));
}

void TfrmMain::ToolButton2Click()
{
    // The button stays clickable before login, and the check here answers the click with a hint.
    if (LoggedIn)
        ShowChangePasswordDialog(CurUserName);
    else
        error(QStringLiteral("请先登录业务系统，再使用本功能模块！"));
}

// close() returns false when the close event was refused, and QuitProgram is then not reached.
void TfrmMain::N40Click()
{
    // A 否 to the exit question or a 取消 to a window's keeps the program running.
    if (close())
        QuitProgram();
}

void TfrmMain::DictonaryExecute()
{
    ShowDictionary();
    // New applications and changed titles reach the link handler.
    reopenTable1();
    // Lowering puts the panel behind its sibling widgets; it is not hidden, so raising it is
    // enough to show it again.
    Panel_wait->lower();
}
