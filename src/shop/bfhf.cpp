/*
 * Backs up and restores the program's library file and shows the two-page dialog for both. Either
 * operation first asks serverMode(), which turns a server connection away with advice. A restore
 * then keeps a fixed order: check the chosen file, ask the user, close the session's windows,
 * close the connection, copy beside the live file, rename, reopen, and end the program. The dialog
 * holds none of this logic; it passes a path on and closes itself only when the result is
 * Restored.
 */
#include "shop/bfhf.h"

#include "platform/ui/TextContrast.h"
#include "core/DataModule.h"
#include "core/Globals.h"
#include "core/LibraryFiles.h"
#include "core/Login.h"
#include "core/SessionWindows.h"
#include "platform/settings/AppPaths.h"
#include "platform/ui/KeyPreview.h"
#include "platform/ui/Msg.h"
#include "shop/Globalsjxc.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QUuid>
#include <QVBoxLayout>

#include <cstdio>

namespace {

const QString ServerBackupAdvice = QStringLiteral("请使用PostgreSQL的管理工具进行数据备份!");

// Either sign is enough: the global flag or a connection that isn't of the Library kind. Both
// operations work on a file, which a server connection doesn't offer.
bool serverMode(const Db::Connection &c)
{
    return IsSQLServer || c.kind() != Db::Kind::Library;
}

void adviseServerTools()
{
    Msg::show(ServerBackupAdvice, Msg::DefaultCaption, Msg::Icon::Information, Msg::Ok);
}

// Puts the checked copy in the library's place. Closing the last connection removes the
// journal files of a library; one still there belongs to another connection on the old data,
// and would be played into the new file, so the library is left alone then.
bool replaceLibrary(const QString &copy, const QString &live, QString *error)
{
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        if (QFileInfo::exists(live + QLatin1String(suffix))) {
            *error = QStringLiteral("数据库文件仍在使用中：") + QDir::toNativeSeparators(live);
            return false;
        }
    }
    // rename() replaces the target in one step: the library is either the old or the new file.
    if (std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(live).constData())
        != 0) {
        *error = QStringLiteral("无法写入 ") + QDir::toNativeSeparators(live);
        return false;
    }
    return true;
}

} // namespace

// Up to c.close() the library file is untouched and the connection stays open, so the early
// returns have nothing to undo. After it, a failed copy or rename doesn't return at once: control
// still reaches c.open(), so the session gets its connection back before the error is shown.
RestoreResult RestoreLibrary(const QString &fileName, Db::Connection &c, const LibraryCopy &copy)
{
    if (serverMode(c)) {
        adviseServerTools();
        return RestoreResult::Nothing;
    }
    // An empty name, a missing path and a folder all end here without a message.
    const QString chosen = fileName.trimmed();
    if (chosen.isEmpty() || !QFileInfo(chosen).isFile())
        return RestoreResult::Nothing;
    // A damaged backup would replace a sound library by a broken one: checked in full first.
    if (!TestDatabaseFile(chosen) || !LibraryIntegrityProblems(chosen, 1).isEmpty()) {
        Msg::error(QStringLiteral("无效的数据库格式，请确认!"));
        return RestoreResult::Invalid;
    }
    if (!Msg::confirm(QStringLiteral("确认将选中的库件恢复到系统中吗?")))
        return RestoreResult::Declined;
    // The session's windows end before their library is replaced, each asking about its
    // unsaved work while the old file can still take it; a 取消 there keeps everything.
    if (!SessionWindows::closeAll())
        return RestoreResult::Declined;

    const QString live = LibraryFilePath(CurDBFileName);
    // Taken before c.close(), because the reopening below must go back to the same target.
    const Db::Target target = c.target();
    const QFileInfo liveInfo(live);
    // Runs before the new copy exists, so the clean-up can't take that one.
    RemoveStaleCopies(liveInfo.absolutePath());
    // The copy goes into the library's own folder, because rename() can't move a file across file
    // systems. Eight hex digits of a fresh id keep the names apart: a library shop.tiq gives
    // something like ~restore.1a2b3c4d.shop.tiq.
    const QString part = liveInfo.absoluteDir().filePath(
        QStringLiteral("~restore.") + QUuid::createUuid().toString(QUuid::Id128).left(8)
        + QLatin1Char('.') + liveInfo.fileName());

    c.close();
    QString error;
    // An empty copy argument stands for CopyLibraryOnline. The conditional yields a temporary,
    // which the reference keeps alive until the function ends.
    const LibraryCopy &copyFile = copy ? copy : LibraryCopy(CopyLibraryOnline);
    // The && matters: the library is replaced only after the copy has succeeded.
    bool ok = copyFile(chosen, part, &error) && replaceLibrary(part, live, &error);
    // After a successful rename nothing is left under the temporary name, so only a failure needs
    // the removal.
    if (!ok)
        QFile::remove(part);
    // Kept apart from error so that a failed reopening doesn't hide the earlier cause. Only when
    // copy and rename went well does the reopening supply the message.
    QString reopenError;
    if (!c.open(target, &reopenError)) {
        if (ok)
            error = reopenError;
        ok = false;
    }
    if (!ok) {
        Msg::error(QStringLiteral("数据库文件恢复失败！\n") + error);
        return RestoreResult::Failed;
    }
    Msg::show(QStringLiteral("数据库文件") + QDir::toNativeSeparators(live)
                  + QStringLiteral("恢复成功! \n系统关闭后，请重新登录!"),
              Msg::DefaultCaption, Msg::Icon::Information, Msg::Ok);
    QuitProgram();
    return RestoreResult::Restored;
}

// The connection only decides the mode; BackupToFolder() takes no argument. Its LibraryFileError
// is caught here because the button's click handler calls this function directly, and exceptions
// must not pass through Qt's signal delivery.
void BackupLibraryToFolder(const Db::Connection &c)
{
    if (serverMode(c)) {
        adviseServerTools();
        return;
    }
    try {
        BackupToFolder();
    } catch (const LibraryFileError &e) {
        Msg::error(e.message());
    }
}

// ---- the window ---------------------------------------------------------------------------------

Tfrmbfhf::Tfrmbfhf(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmbfhf"));
    setWindowTitle(QStringLiteral("数据备份/恢复"));
    auto *layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));

    auto *backupPage = new QWidget;
    auto *backupForm = new QFormLayout(backupPage);
    // The box only displays the folder: it is read-only, and the backup button passes no path on.
    m_folder = new QLineEdit(QDir::toNativeSeparators(AppPaths::path(QStringLiteral("backup")))
                                 + QDir::separator(),
                             backupPage);
    m_folder->setObjectName(QStringLiteral("Edit1"));
    m_folder->setReadOnly(true);
    m_folder->setMinimumWidth(320);
    backupForm->addRow(QStringLiteral("缺省目录："), m_folder);
    auto *backupButton = new QPushButton(QStringLiteral("开始备份"), backupPage);
    backupForm->addRow(QString(), backupButton);
    m_pages->addTab(backupPage, QStringLiteral("数据备份"));

    auto *restorePage = new QWidget;
    auto *restoreLayout = new QVBoxLayout(restorePage);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("恢复文件："), restorePage));
    m_file = new QLineEdit(restorePage);
    m_file->setObjectName(QStringLiteral("Edit2"));
    fileRow->addWidget(m_file, 1);
    auto *browse = new QPushButton(QStringLiteral("..."), restorePage);
    browse->setFixedWidth(32);
    fileRow->addWidget(browse);
    restoreLayout->addLayout(fileRow);
    auto *warning = new QLabel(QStringLiteral("用备份的库文件替换当前的库文件！"), restorePage);
    SetAccentText(warning, Qt::red);
    restoreLayout->addWidget(warning);
    auto *restoreButton = new QPushButton(QStringLiteral("开始恢复"), restorePage);
    auto *restoreRow = new QHBoxLayout;
    restoreRow->addStretch();
    restoreRow->addWidget(restoreButton);
    restoreLayout->addLayout(restoreRow);
    restoreLayout->addStretch();
    m_pages->addTab(restorePage, QStringLiteral("数据恢复"));
    layout->addWidget(m_pages);

    auto *exitRow = new QHBoxLayout;
    exitRow->addStretch();
    auto *exitButton = new QPushButton(QStringLiteral("退出"), this);
    exitRow->addWidget(exitButton);
    layout->addLayout(exitRow);

    // The lambda lets the default argument Db::shared() apply, which a plain function pointer
    // would not.
    connect(backupButton, &QPushButton::clicked, this, [] { BackupLibraryToFolder(); });
    connect(browse, &QPushButton::clicked, this, &Tfrmbfhf::chooseFile);
    connect(restoreButton, &QPushButton::clicked, this, &Tfrmbfhf::restore);
    connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);
    KeyPreview::install(this, [this](QKeyEvent *e) {
        if (e->key() != Qt::Key_Escape)
            return false;
        reject();
        return true;
    });
}

// A cancelled file dialog returns an empty string, and the path already in the box then stays. The
// box shows the native form; restore() converts it back, and does the same for a path typed by
// hand.
void Tfrmbfhf::chooseFile()
{
    const QString file = QFileDialog::getOpenFileName(this, QString(), AppPaths::programFolder(),
                                                      QStringLiteral("*.tiq"));
    if (!file.isEmpty())
        m_file->setText(QDir::toNativeSeparators(file));
}

// With any other result the dialog stays open, so the user can choose another file and try again.
void Tfrmbfhf::restore()
{
    // The program ends after a restore: this dialog closes with it.
    if (RestoreLibrary(AppPaths::fromWindows(m_file->text())) == RestoreResult::Restored)
        accept();
}

void ShowBackupRestore()
{
    Tfrmbfhf w;
    w.exec();
}
