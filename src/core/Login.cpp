/*
 * Runs one dialog in two forms, chosen from ScreenLocked when it is constructed: the normal login,
 * and the unlock form tied to the current user. Either form ends in btnOkClick, which takes the
 * name from UName, has CheckLogin judge it and on success sets CurUserName. LockScreen raises the
 * flag and covers the windows before the unlock routine runs, and takes both back afterwards.
 * Leaving the normal form without a login goes through QuitProgram, which a hook can take over.
 */
#include "core/Login.h"

#include "platform/db/Connection.h"
#include "core/CoreSql.h"
#include "core/Globals.h"
#include "core/Password.h"
#include "core/ProgramSettings.h"
#include "core/SystemTables.h"
#include "core/UserLogin.h"
#include "core/UserSql.h"
#include "platform/db/DbError.h"
#include "platform/ui/Msg.h"

#include "core/AppServices.h"
#include <QApplication>
#include <QComboBox>
#include <QPalette>
#include <QPointer>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// Stands outside the anonymous namespace because Q_INIT_RESOURCE may not be used inside a
// namespace.
static void initUserPictures()
{
    Q_INIT_RESOURCE(users);
}

namespace {

const QString LoginCaption = QStringLiteral("登录消息");
const QString LockedCaption = QStringLiteral("应用已琐定");
const QString WrongPasswordText = QStringLiteral(
    "密码不正确，请重新输入密码。密码的字母必须使用正确的大小写。请确定是否因为疏忽而按下了"
    "Caps Lock");

// A function-local static is built on first use, so the hook can be set from other static
// initialisers whatever their order.
QuitHook &quitHook()
{
    static QuitHook hook;
    return hook;
}

} // namespace

// Replaces the earlier hook. An empty one brings back the plain exit in QuitProgram.
void SetLoginQuitHook(QuitHook hook)
{
    quitHook() = std::move(hook);
}

TfrmLogin::TfrmLogin(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    initUserPictures();
    setWindowTitle(QStringLiteral("用户登录"));

    GroupBox1 = new QGroupBox(QStringLiteral("安全检查"), this);
    Label1 = new QLabel(QStringLiteral("用户名(&U):"), GroupBox1);
    Label2 = new QLabel(QStringLiteral("密  码(&P):"), GroupBox1);
    ComboUser = new QComboBox(GroupBox1);
    ComboUser->setEditable(false);
    UName = new QLineEdit(QStringLiteral("system"), GroupBox1);
    Password = new QLineEdit(GroupBox1);
    Password->setEchoMode(QLineEdit::Password);
    Image1 = new QLabel(this);
    Image1->setPixmap(QPixmap(QStringLiteral(":/core/pictures/login_key.png")));
    Image2 = new QLabel(this);
    Image2->setPixmap(QPixmap(QStringLiteral(":/core/pictures/login_lock.png")));
    for (QLabel *image : {Image1, Image2})
        image->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    btnOk = new QPushButton(QStringLiteral(" 确 认  "), this);
    btnOk->setToolTip(QStringLiteral("登录系统"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral(" 取 消  "), this);
    btnCancel->setToolTip(QStringLiteral("取消登录"));
    btnPass = new QPushButton(QStringLiteral("更改密码"), this);
    btnPass->setToolTip(QStringLiteral("更改用户密码"));
    btnPass->setAutoDefault(false);
    btnTools = new QPushButton(QStringLiteral("管理工具"), this);
    btnTools->hide();

    auto *fields = new QGridLayout(GroupBox1);
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(ComboUser, 0, 1);
    // Shares a grid cell with ComboUser. buildNormal hides one of the two, so the visible one
    // fills the place.
    fields->addWidget(UName, 0, 1);
    fields->addWidget(Label2, 1, 0);
    fields->addWidget(Password, 1, 1);
    fields->setColumnMinimumWidth(1, 160);

    auto *top = new QHBoxLayout;
    auto *images = new QVBoxLayout;
    images->addWidget(Image1);
    images->addWidget(Image2);
    images->addStretch();
    top->addLayout(images);
    top->addWidget(GroupBox1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnPass);
    buttons->addWidget(btnTools);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, &TfrmLogin::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmLogin::btnCancelClick);
    connect(btnPass, &QPushButton::clicked, this, &TfrmLogin::btnPassClick);
    connect(btnTools, &QPushButton::clicked, this, [this] {
        CurUserName.clear();
        done(QDialog::Rejected);
    });
    // btnOkClick reads the name from UName alone, so a choice in the list has to be copied there
    // even while UName is hidden.
    connect(ComboUser, &QComboBox::currentIndexChanged, this,
            [this] { UName->setText(ComboUser->currentText()); });

    // Must exist before either build function runs, because buildNormal reads its settings from
    // it.
    m_ini = std::make_unique<ProfileFile>(ProgramIni());
    if (ScreenLocked)
        buildUnlock();
    else
        buildNormal();
}

TfrmLogin::~TfrmLogin() = default;

// Prepares the users table first and fills the name afterwards. A database error is shown but does
// not stop the dialog from appearing.
void TfrmLogin::buildNormal()
{
    Image1->show();
    Image2->hide();
    m_failures = 0;
    try {
        try {
            // The condition matches no row, so this costs nothing on a large table yet still fails
            // when the table is missing. Only then is the table created and probed again; an error
            // from that second round reaches the outer handler.
            Db::run(Db::shared(), QStringLiteral("select * from usys_users where 1=0"));
        } catch (const DbError &) {
            CreateUsersTable();
            Db::run(Db::shared(), QStringLiteral("select * from usys_users where 1=0"));
        }
    } catch (const std::exception &e) {
        UserSql::showError(UserSql::errorText(e));
    }

    QString preset;
    if (iniReadBool(*m_ini, Ini::SplashUserName, true)) {
        // A user already known in this run comes before the name stored at the last successful
        // login. With the setting off, the preset stays empty.
        preset = !CurUserName.isEmpty()
                     ? CurUserName
                     : iniRead(*m_ini, Ini::LoginUserName, QStringLiteral("系统管理员"));
    }
    UName->setText(preset);
    if (iniReadBool(*m_ini, Ini::UserList, true)) {
        UName->hide();
        QString names;
        try {
            GetActiveUsers(names);
        } catch (const std::exception &e) {
            UserSql::showError(UserSql::errorText(e));
        }
        // Adding items to an empty combo box selects the first one and signals it. With signals
        // blocked, UName is not changed along the way and is copied once, after the final choice.
        const QSignalBlocker block(ComboUser);
        if (!names.isEmpty())
            ComboUser->addItems(names.split(QStringLiteral("\r\n")));
        // findText gives -1 for a name that is not listed. With two users and no match, nothing is
        // selected, UName becomes empty and btnPassClick asks for a choice.
        ComboUser->setCurrentIndex(ComboUser->findText(preset, Qt::MatchExactly));
        // A fresh library has its one user only: nobody else can be meant.
        if (ComboUser->currentIndex() < 0 && ComboUser->count() == 1)
            ComboUser->setCurrentIndex(0);
        UName->setText(ComboUser->currentText());
        Label1->setBuddy(ComboUser);
    } else {
        ComboUser->hide();
        Label1->setBuddy(UName);
    }
    Label2->setBuddy(Password);
}

// Fixes the name to CurUserName and takes away cancelling and changing the password, so this form
// offers only the password entry.
void TfrmLogin::buildUnlock()
{
    setWindowTitle(QStringLiteral("解除应用锁定"));
    Image1->hide();
    Image2->show();
    UName->setText(CurUserName);
    UName->setEnabled(false);
    ComboUser->addItem(CurUserName);
    ComboUser->setEnabled(false);
    ComboUser->hide();
    btnCancel->setEnabled(false);
    btnPass->hide();
    btnTools->hide();
    GroupBox1->setTitle(QStringLiteral("只能由") + CurUserName + QStringLiteral("来解除锁定"));
    Label1->setBuddy(UName);
    Label2->setBuddy(Password);
}

// The name is usually filled in already, so typing starts at the password.
void TfrmLogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Password->setFocus();
}

// Checks the login first and looks at the password's length only after a refusal. An exception
// from the check is shown and does not count as an attempt.
void TfrmLogin::btnOkClick()
{
    const QString name = UName->text();
    bool ok = false;
    try {
        ok = CheckLogin(name, Password->text());
    } catch (const std::exception &e) {
        UserSql::showError(UserSql::errorText(e));
        return;
    }
    if (ok) {
        m_result = true;
        CurUserName = name;
        // This name is the preset of a later start, when CurUserName is still empty.
        iniWrite(*m_ini, Ini::LoginUserName, name);
        done(QDialog::Accepted);
        return;
    }
    // Longer than any password can be stored: say so, and count no attempt, so that a user
    // who remembers more than was kept learns to type the part that was.
    if (const QString refusal = PasswordLengthRefusal(Password->text()); !refusal.isEmpty()) {
        Password->clear();
        Password->setFocus();
        Msg::show(refusal, ScreenLocked ? LockedCaption : LoginCaption, Msg::Icon::Warning,
                  Msg::Ok);
        return;
    }
    // Unlocking has no limit on attempts: the dialog stays open and m_failures is not touched.
    if (ScreenLocked) {
        Password->clear();
        Msg::show(WrongPasswordText, LockedCaption, Msg::Icon::Error, Msg::Ok);
        return;
    }
    Msg::show(!UName->isHidden()
                  ? QStringLiteral("系统无法让您登录。用户名及密码错误，或该用户已被停用。密码必须"
                                   "使用正确的大小写。请确定是否因为疏忽而按下了Caps Lock。")
                  : QStringLiteral("系统无法让您登录。请确认用户名和密码错误。密码必须使用正确的"
                                   "大小写。请确定是否因为疏忽而按下了Caps Lock。"),
              LoginCaption, Msg::Icon::Warning, Msg::Ok);
    ++m_failures;
    // With the default of 3, the first two failures leave the dialog open and the third closes it.
    // The UserCancel setting then decides whether the program ends too or only the login is
    // rejected.
    if (m_failures >= iniRead(*m_ini, Ini::LoginCount, 3)) {
        Msg::show(QStringLiteral("登录失败，请于管理员联系!"), LoginCaption, Msg::Icon::Warning,
                  Msg::Ok);
        if (iniReadBool(*m_ini, Ini::UserCancel, false)) {
            endProgram();
            return;
        }
        done(QDialog::Rejected);
    }
}

void TfrmLogin::btnCancelClick()
{
    if (ScreenLocked)
        return;
    endProgram();
}

// QDialog calls this for Escape, so the key obeys the same rule as the Cancel button: ignored
// while locked, otherwise the program ends.
void TfrmLogin::reject()
{
    btnCancelClick();
}

void TfrmLogin::endProgram()
{
    // Uses done() because reject() is overridden to lead back here and would recurse without end.
    done(QDialog::Rejected);
    QuitProgram();
}

// A hook that is set replaces the exit entirely; nothing is queued after it.
void QuitProgram()
{
    if (quitHook()) {
        quitHook()();
        return;
    }
    // Queued, so that it reaches the application's loop after the dialog's own has ended.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

// Takes the name from whichever control is in use and opens the password dialog only for an
// existing user. The login dialog stays open and no failure is counted.
void TfrmLogin::btnPassClick()
{
    QString name;
    if (!ComboUser->isHidden()) {
        if (ComboUser->currentIndex() < 0) {
            Msg::show(QStringLiteral("选择用户名!"), LoginCaption, Msg::Icon::Warning, Msg::Ok);
            return;
        }
        name = ComboUser->currentText();
    } else {
        name = UName->text();
        if (name.isEmpty()) {
            Msg::show(QStringLiteral("输入用户名!"), LoginCaption, Msg::Icon::Warning, Msg::Ok);
            return;
        }
    }
    bool exists = false;
    try {
        exists = UserExists(name);
    } catch (const std::exception &e) {
        UserSql::showError(UserSql::errorText(e));
        return;
    }
    if (exists) {
        ShowChangePasswordDialog(name);
        return;
    }
    Msg::show(QStringLiteral("非法用户名或口令!"), LoginCaption, Msg::Icon::Warning, Msg::Ok);
    UName->setFocus();
}

// Answers false without doing anything when the screen is locked already, so covers are never
// stacked. Otherwise it returns true once the unlock routine has ended; that routine's own answer
// is not passed on.
bool LockScreen(const std::function<bool()> &unlock)
{
    if (ScreenLocked)
        return false;
    // Undone however the dialog ends: a cover left behind would hide the program for good.
    struct Locked {
        // A window destroyed during the lock takes its child cover with it. The QPointer is then
        // null, and deleting null does nothing.
        QList<QPointer<QWidget>> covers;
        Locked()
        {
            // Set before the unlock routine runs, because TfrmLogin reads the flag in its
            // constructor to choose its form.
            ScreenLocked = true;
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (!w->isVisible() || w->windowType() == Qt::Popup
                    || w->windowType() == Qt::ToolTip)
                    continue;
                // As a child of the window the cover hides that window's content only. A dialog
                // opened later is not in this list and stays usable.
                auto *cover = new QWidget(w);
                cover->setObjectName(QStringLiteral("ScreenLockCover"));
                cover->setAutoFillBackground(true);
                QPalette p = cover->palette();
                p.setColor(QPalette::Window, Qt::darkGray);
                cover->setPalette(p);
                cover->setGeometry(w->rect());
                cover->raise();
                // A child added to a window that is already visible stays hidden until it is shown
                // explicitly.
                cover->show();
                covers << cover;
            }
        }
        ~Locked()
        {
            for (const QPointer<QWidget> &cover : std::as_const(covers))
                delete cover.data();
            ScreenLocked = false;
        }
    } locked;
    if (unlock)
        unlock();
    else
        AppServices::mainExtension().login();
    return true;
}

bool ShowLoginDialog()
{
    TfrmLogin dialog;
    dialog.exec();
    // The dialog lives on the stack, so its result can still be read after exec() has returned.
    return dialog.loginResult();
}
