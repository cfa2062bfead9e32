/*
 * Builds four small modal dialogs in code: about, exit question, tip of the day, and system-file
 * export and import. The free functions at the end of each section create the dialog on the stack
 * and run it through Modal::exec, so its widgets and any data set it opened go away when the
 * function returns. Backup, export and import run inside runReporting, which turns an exception
 * into a reported error and leaves the window open. The tip dialog swallows its database errors
 * instead, because it must not disturb the start. Object names set by the helpers matter at run
 * time: the exit dialog looks its buttons up by them.
 */
#include "mainwin/AdminDialogs.h"

#include "core/DataModule.h"
#include "core/LibraryFiles.h"
#include "core/ProgramSettings.h"
#include "core/SystemLibrary.h"
#include "mainwin/main.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/Msg.h"
#include "platform/ui/TiqApplication.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// The object name is more than a label for debugging: TfrmExit::keyPressEvent finds its buttons
// with findChild by exactly these names, so renaming one silently disables its letter key. The
// parent owns the button.
QPushButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QLabel *label(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Runs a click handler's work and ends every std::exception here, since Qt does not support
// exceptions that leave a slot and travel through its event loop. The work stops at the throw, so
// steps after it in the lambda do not run; exceptions of other types are not caught.
void runReporting(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &e) {
        TiqApplication::reportError(Db::ErrorText(e));
    }
}

} // namespace

// ---- about --------------------------------------------------------------------------------------

QString AboutEditionText()
{
    const QString version =
        ProgramVersion.isEmpty() ? QString() : QStringLiteral(" 版本信息 ") + ProgramVersion;
    return (IsSQLServer ? QStringLiteral("网络版2018") : QStringLiteral("单机版2018")) + version;
}

TfrmAbout::TfrmAbout(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("关于"));
    AboutTitle = label(this, "AboutTitle", SystemTitle);
    QFont big = AboutTitle->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    AboutTitle->setFont(big);
    Label4 = label(this, "Label4", AboutEditionText());
    Ver = label(this, "Ver", QStringLiteral("版本检查"));
    Ver->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    Ver->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so the dialog watches the label's events and eventFilter
    // calls VerClick itself.
    Ver->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(AboutTitle);
    layout->addWidget(Label4);
    layout->addStretch();
    layout->addWidget(Ver, 0, Qt::AlignRight);
    setFixedSize(360, 160);
}

void TfrmAbout::VerClick()
{
    Msg::show(QStringLiteral("要得到该系统的最新版本，请直接与软件提供商联系!"),
              QStringLiteral("升级提示"), Msg::Icon::Information, Msg::Ok);
}

// Treats the release of any mouse button over the label as a click. Returning true keeps that
// event from the label; all other events go on to the base class.
bool TfrmAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Ver && event->type() == QEvent::MouseButtonRelease) {
        VerClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ShowAboutDialog()
{
    TfrmAbout dialog;
    Modal::exec(dialog);
}

// ---- exit ---------------------------------------------------------------------------------------

TfrmExit::TfrmExit(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmExit"));
    setWindowTitle(QStringLiteral("退出确认"));
    auto *text = label(this, "Label1", QStringLiteral("确定要退出本系统吗？请您选择："));
    auto *btnYes = button(this, "btnYes", QStringLiteral("退出(&Y)"));
    // The default button answers Enter, so Enter leaves the program while Escape, handled by
    // QDialog, stays in it.
    btnYes->setDefault(true);
    auto *btnBackup = button(this, "btnBackup", QStringLiteral("备份(&B)"));
    btnBackup->setToolTip(QStringLiteral("备份数据库"));
    auto *btnNo = button(this, "btnNo", QStringLiteral("取消(&N)"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnYes);
    buttons->addWidget(btnBackup);
    buttons->addWidget(btnNo);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(buttons);
    setFixedSize(340, 110);
    connect(btnYes, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnNo, &QPushButton::clicked, this, &QDialog::reject);
    // Unlike its two neighbours this button is connected to neither accept nor reject, so the
    // question is still open after the backup and the user can then choose to leave or stay.
    connect(btnBackup, &QPushButton::clicked, this, &TfrmExit::btnBackupClick);
}

void TfrmExit::keyPressEvent(QKeyEvent *event)
{
    // The letters of the buttons answer alone, as they do in the system's other questions.
    if (!(event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))) {
        // Shift and the keypad flag are ignored, so "y" and "Y" act alike. With Ctrl, Alt or Meta
        // held the block is skipped and QDialog gets the key.
        const char *name = event->key() == Qt::Key_Y   ? "btnYes"
                           : event->key() == Qt::Key_B ? "btnBackup"
                           : event->key() == Qt::Key_N ? "btnNo"
                                                       : nullptr;
        // click() takes the same path as the mouse, so the connections made in the constructor
        // stay the single place that defines what an answer does. A matched letter never reaches
        // QDialog; Escape and Enter do, through the call at the end.
        if (name) {
            if (auto *b = findChild<QPushButton *>(QString::fromLatin1(name)))
                b->click();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void TfrmExit::btnBackupClick()
{
    runReporting([] { BackupDatabase(); });
}

bool ConfirmExit()
{
    TfrmExit dialog;
    return Modal::exec(dialog) == QDialog::Accepted;
}

// ---- tip of the day -------------------------------------------------------------------------------

TfrmEveryday::TfrmEveryday(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmEveryday"));
    setWindowTitle(QStringLiteral("每日一帖"));
    auto *head = label(this, "Label1", QStringLiteral("你知道吗?"));
    QFont bold = head->font();
    bold.setBold(true);
    head->setFont(bold);
    Title = label(this, "Title", QString());
    Title->setWordWrap(true);
    Title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Title->setMinimumHeight(90);
    CheckBox = new QCheckBox(QStringLiteral("启动时显示每日一帖"), this);
    CheckBox->setObjectName(QStringLiteral("CheckBox"));
    auto *btnPrior = button(this, "btnPrior", QStringLiteral("上一帖(&P)"));
    auto *btnNext = button(this, "btnNext", QStringLiteral("下一帖(&N)"));
    auto *btnClose = button(this, "btnClose", QStringLiteral("关闭(&C)"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CheckBox);
    buttons->addStretch();
    buttons->addWidget(btnPrior);
    buttons->addWidget(btnNext);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(head);
    layout->addWidget(Title, 1);
    layout->addLayout(buttons);
    setFixedSize(440, 200);
    CheckBox->setChecked(iniReadBool(ProgramIni(), Ini::Everyday, true));
    connect(btnPrior, &QPushButton::clicked, this, &TfrmEveryday::btnPriorClick);
    connect(btnNext, &QPushButton::clicked, this, &TfrmEveryday::btnNextClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmEveryday::btnCloseClick);
}

TfrmEveryday::~TfrmEveryday() = default;

// The base class handles the event first, so the window is already shown or activated when the tip
// is loaded. Opening the dialog can deliver both Show and WindowActivate, and activation returns
// after each switch of windows, so FormActivate has to bear repeated calls.
bool TfrmEveryday::event(QEvent *e)
{
    const bool handled = QDialog::event(e);
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show)
        FormActivate();
    return handled;
}

// Creates the data set on the first call and opens it only while it is closed. first() belongs to
// the opening alone: on a later activation the user keeps the tip being read. If open() throws,
// Table1 stays set but inactive, and the next activation tries to open it again.
void TfrmEveryday::FormActivate()
{
    try {
        if (!Table1) {
            // The dialog is the parent and deletes the data set, which is why the destructor has
            // nothing to do.
            Table1 = new DataSet(Db::shared(), this);
            Table1->setTableName(QStringLiteral("usys_everyday"));
            Table1->setReadOnly(true);
        }
        if (!Table1->active()) {
            Table1->open();
            Table1->first();
        }
        showTip();
    } catch (const std::exception &) {
        // A missing table leaves the label empty: the tip is a greeting, not a task.
    }
}

// Shows the current record without moving; the callers position the table first. The tooltip
// repeats the whole tip because the window has a fixed size and a long text may not fit the label.
void TfrmEveryday::showTip()
{
    if (!Table1 || !Table1->active() || Table1->isEmpty()) {
        Title->clear();
        return;
    }
    const QString tip = Table1->fieldByName(QStringLiteral("hints"))->asString();
    Title->setText(QStringLiteral("    ") + tip);
    Title->setToolTip(tip);
}

void TfrmEveryday::btnNextClick()
{
    try {
        if (!Table1 || !Table1->active())
            return;
        // Wraps around at the end: with three tips, moving on from the third fails or sets eof,
        // and the first is shown. A single tip simply stays.
        if (!Table1->next() || Table1->eof())
            Table1->first();
        showTip();
    } catch (const std::exception &) {
    }
}

void TfrmEveryday::btnPriorClick()
{
    try {
        if (!Table1 || !Table1->active())
            return;
        // The mirror image of btnNextClick: moving back from the first tip wraps to the last.
        if (!Table1->prior() || Table1->bof())
            Table1->last();
        showTip();
    } catch (const std::exception &) {
    }
}

void TfrmEveryday::btnCloseClick()
{
    ProfileFile ini = ProgramIni();
    iniWriteBool(ini, Ini::Everyday, CheckBox->isChecked());
    accept();
}

void ShowTipOfTheDay()
{
    TfrmEveryday dialog;
    Modal::exec(dialog);
}

// ---- system files -----------------------------------------------------------------------------------

TfrmUpdateSystem::TfrmUpdateSystem(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmUpdateSystem"));
    setWindowTitle(QStringLiteral("系统文件更新"));
    auto *group = new QGroupBox(QStringLiteral("系统导入/导出范围"), this);
    chkTable = new QCheckBox(QStringLiteral("模块数据表"), group);
    chkTable->setObjectName(QStringLiteral("chkTable"));
    chkTable->setChecked(true);
    // Checked and disabled, it tells the user that the module tables are part of every transfer.
    // Its state is never read: both handlers pass true for that part and ask only chkDict.
    chkTable->setEnabled(false);
    chkDict = new QCheckBox(QStringLiteral("数据字典"), group);
    chkDict->setObjectName(QStringLiteral("chkDict"));
    chkDict->setChecked(true);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(chkTable);
    groupLayout->addWidget(chkDict);
    chkBackup = new QCheckBox(QStringLiteral("系统导入前自动备份"), this);
    chkBackup->setObjectName(QStringLiteral("chkBackup"));
    chkBackup->setChecked(true);
    auto *btnExport = button(this, "btnExport", QStringLiteral("导出系统文件"));
    auto *btnImport = button(this, "btnImport", QStringLiteral("导入系统文件"));
    auto *btnClose = button(this, "btnClose", QStringLiteral("关闭"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnExport);
    buttons->addWidget(btnImport);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(chkBackup);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(380, 200);
    connect(btnExport, &QPushButton::clicked, this, &TfrmUpdateSystem::btnExportClick);
    connect(btnImport, &QPushButton::clicked, this, &TfrmUpdateSystem::btnImportClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmUpdateSystem::btnExportClick()
{
    runReporting([this] { ExportSystemLibrary(true, chkDict->isChecked()); });
}

void TfrmUpdateSystem::btnImportClick()
{
    // The order is the rule here: the backup must have returned true before UpdateSystemFile may
    // change anything. A false result shows the warning and returns; an exception from the backup
    // goes to runReporting and skips the import as well. With the box unchecked BackupToFolder is
    // not called at all.
    runReporting([this] {
        // The window promises a backup before the import: no backup, no import.
        if (chkBackup->isChecked() && !BackupToFolder()) {
            Msg::show(QStringLiteral("系统导入前的自动备份没有成功，系统文件没有导入。"),
                      Msg::DefaultCaption, Msg::Icon::Warning, Msg::Ok);
            return;
        }
        // Without setChooser the real dialogs are used. The window keeps only the address of a
        // chooser it was given, so that object must outlive the import.
        UpdateSystemFile(true, chkDict->isChecked(),
                         m_chooser ? *m_chooser : SystemFileChooser::dialogs());
    });
}

void ShowSystemFileUpdate()
{
    TfrmUpdateSystem dialog;
    Modal::exec(dialog);
}
