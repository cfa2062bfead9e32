#include "core/LibraryFiles.h"

#include "core/DataModule.h"
#include "core/Globals.h"
#include "core/ProgramMain.h"
#include "core/ProgramSettings.h"
#include "core/SystemTables.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/settings/AppPaths.h"
#include "platform/text/Clock.h"
#include "platform/ui/Msg.h"
#include "platform/ui/WorkProgress.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTextStream>
#include <QThread>
#include <QRegularExpression>
#include <QUuid>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

bool CreateAccessFile(const QString &FileName, const QString &Password)
{
    Q_UNUSED(Password)
    const QString path = AppPaths::fromWindows(FileName);
    if (path.isEmpty() || QFileInfo::exists(path))
        return false;
    const QString name = QStringLiteral("CreateAccessFile-")
                         + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            // SQLite writes nothing until asked to; the header makes it a database file that
            // other programs recognise at once.
            QSqlQuery q(db);
            ok = q.exec(QStringLiteral("pragma user_version = 0"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!ok)
        QFile::remove(path);
    return ok && QFileInfo(path).size() > 0;
}

bool CompactDatabase(const QString &FileName, const QString &Password)
{
    Q_UNUSED(Password)
    const QStringList args = ProgramArguments();
    if (!args.isEmpty() && args.first() == QLatin1String("{debug}"))
        return false;
    const QString path = AppPaths::path(FileName);
    if (!QFileInfo(path).isFile())
        return false;
    const QString name = QStringLiteral("CompactDatabase-")
                         + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // A file someone else still writes is left alone at once rather than waited for.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(QStringLiteral("VACUUM"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

bool CreateDesktopShortcut(const QString &Title, const QString &Target)
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty() || !QDir().mkpath(desktop))
        return false;
    const QString file = desktop + u'/' + Title + QStringLiteral(".desktop");
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    const QFileInfo target(Target);
    QTextStream out(&f);
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=" << Title << "\n"
        << "Exec=\"" << target.absoluteFilePath() << "\"\n"
        << "Path=" << target.absolutePath() << "\n"
        << "Terminal=false\n";
    out.flush();
    f.close();
    if (f.error() != QFileDevice::NoError)
        return false;
    return QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                           | QFile::ReadGroup | QFile::ExeGroup
                                           | QFile::ReadOther | QFile::ExeOther);
}

namespace {

QWidget *dialogParent()
{
    return QApplication::activeWindow();
}

void removeDatabaseFiles(const QString &file)
{
    QFile::remove(file);
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(file + QLatin1String(suffix));
}

// Creates the file with its system tables on a connection of its own.
bool makeLibrary(const QString &file)
{
    if (!CreateAccessFile(file, LibraryPassword))
        return false;
    bool ok = false;
    {
        Db::Connection c(QStringLiteral("CreateLibrary"));
        if (c.open(Db::Target::library(file))) {
            try {
                CreateSystemTables(c);
                ok = true;
            } catch (const std::exception &) {
                ok = false;
            }
        }
        c.close();
    }
    if (!ok)
        removeDatabaseFiles(file);
    return ok;
}

} // namespace

bool CreateLibrary(const NewLibraryChooser &chooseFile)
{
    QString name;
    if (chooseFile) {
        name = chooseFile();
    } else {
        QFileDialog dlg(dialogParent(), QStringLiteral("新建资源库"), AppPaths::programFolder(),
                        QStringLiteral("系统库文件 (*.tiq)"));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setOption(QFileDialog::DontConfirmOverwrite);
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            name = dlg.selectedFiles().constFirst();
    }
    if (name.trimmed().isEmpty())
        return false;
    if (QFileInfo(name).suffix().toUpper() != QLatin1String("TIQ"))
        name += QStringLiteral(".tiq");
    const QString file = LibraryFilePath(name);
    if (QFileInfo::exists(file)) {
        Msg::show(QStringLiteral("数据库资源文件已经存在，请选择其他文件名!"), QStringLiteral("错误"),
                  Msg::Icon::Error, Msg::Ok);
        return false;
    }
    QString error;
    if (!makeLibrary(file) || !Db::shared().open(Db::Target::library(file), &error)) {
        removeDatabaseFiles(file);
        Msg::error(QStringLiteral("数据库资源库文件文件创建失败!"));
        return false;
    }
    ResetDatabaseFlags();
    CurDBFileName = name;
    Msg::info(QStringLiteral("数据库资源库文件\"") + QFileInfo(file).fileName()
              + QStringLiteral("\"创建完成，欢迎使用!"));
    LoggedIn = true;
    return true;
}

void MakeTempFileName(QString &FileName)
{
    QTemporaryFile f(QDir::tempPath() + QStringLiteral("/~SMXXXXXX"));
    f.setAutoRemove(true);
    FileName = f.open() ? f.fileName() : QString();
    // The file goes with `f`; only its name is wanted.
}

QString LibraryFilePath(const QString &name)
{
    return name.isEmpty() ? QString() : AppPaths::path(name);
}

QString BackupFileName(const QString &libraryFile, const QDateTime &moment)
{
    const QFileInfo info(AppPaths::fromWindows(libraryFile));
    const QString ext = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    return info.completeBaseName() + moment.toString(QStringLiteral("yyMMddHHmm")) + ext;
}

namespace {
// A few megabytes at a time with the usual page sizes.
constexpr int CopyPagesPerStep = 1024;

// What the engine reported, in the words the bookings use where they explain it (a full
// disk, a damaged or read-only file); the engine's own text only where nothing does.
QString engineFailure(int code, const char *engineText)
{
    return DbErrorMessage(QString::fromUtf8(engineText), QString::number(code));
}
} // namespace

bool CopyLibraryOnline(const QString &source, const QString &target, QString *error)
{
    if (source.isEmpty() || !QFileInfo(source).isFile()) {
        *error = QStringLiteral("数据库文件不存在：") + source;
        return false;
    }
    const QFileInfo targetInfo(target);
    const QString part = targetInfo.absoluteDir().filePath(
        QStringLiteral("~") + targetInfo.fileName() + QLatin1Char('.')
        + QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral(".part"));

    sqlite3 *src = nullptr;
    sqlite3 *dst = nullptr;
    QString err;
    auto fail = [&](const QString &message) {
        if (err.isEmpty())
            err = message;
        return false;
    };
    int rc = sqlite3_open_v2(QFile::encodeName(source).constData(), &src, SQLITE_OPEN_READONLY,
                             nullptr);
    bool ok = rc == SQLITE_OK
        || fail(engineFailure(rc, src ? sqlite3_errmsg(src) : sqlite3_errstr(rc)));
    if (ok) {
        rc = sqlite3_open_v2(QFile::encodeName(part).constData(), &dst,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        ok = rc == SQLITE_OK
            || fail(engineFailure(rc, dst ? sqlite3_errmsg(dst) : sqlite3_errstr(rc)));
    }
    if (ok) {
        sqlite3_busy_timeout(src, 5000);
        sqlite3_backup *b = sqlite3_backup_init(dst, "main", src, "main");
        if (!b) {
            ok = fail(engineFailure(sqlite3_extended_errcode(dst), sqlite3_errmsg(dst)));
        } else {
            // In pieces, so that a large library shows how far the copy has come. Stopping
            // halfway would leave no copy at all: the window offers no 取消.
            WorkProgress progress(QStringLiteral("正在复制数据库文件"), 0);
            int waits = 0;
            for (;;) {
                rc = sqlite3_backup_step(b, CopyPagesPerStep);
                if (rc == SQLITE_OK) {
                    const int pages = sqlite3_backup_pagecount(b);
                    progress.setTotal(pages);
                    progress.step(pages - sqlite3_backup_remaining(b));
                    continue;
                }
                if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
                    break;
                if (++waits > 100)
                    break;
                QThread::msleep(50);
            }
            const int finish = sqlite3_backup_finish(b);
            if (rc != SQLITE_DONE || finish != SQLITE_OK) {
                const int code = rc != SQLITE_DONE ? rc : finish;
                ok = fail(engineFailure(code, sqlite3_errstr(code)));
            }
        }
    }
    if (ok) {
        // The copy stands alone: no journal beside it once it is closed.
        sqlite3_exec(dst, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        QString answer;
        if (sqlite3_prepare_v2(dst, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW)
            answer = QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        if (answer != QLatin1String("ok"))
            ok = fail(QStringLiteral("备份文件检查未通过：") + answer);
    }
    if (src)
        sqlite3_close(src);
    if (dst && sqlite3_close(dst) != SQLITE_OK)
        ok = fail(QStringLiteral("备份文件无法关闭"));
    if (ok && !QFile::rename(part, target))
        ok = fail(QStringLiteral("无法写入 ") + target);
    if (!ok) {
        removeDatabaseFiles(part);
        *error = err;
    }
    return ok;
}

QDateTime ProgramStartTime()
{
    static const QDateTime started = QDateTime::currentDateTimeUtc();
    return started;
}

namespace {

// Whether any process (this one too) holds one of SQLite's locks on the database file: its lock
// bytes start at 1 GiB (the pending and reserved bytes, then the shared range). An open file
// description's lock query sees every other lock, also those of this process's connections.
// Closing the probe drops this process's own locks on the file, as any close does: it is only
// asked of files this process has no connection on.
bool sqliteLocked(const QString &file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0x40000000;
    probe.l_len = 2 + 510;
    const bool locked = ::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

} // namespace

int RemoveStaleCopies(const QString &folder)
{
    // The names CopyLibraryOnline and RestoreLibrary give their temporary files, nothing else.
    static const QRegularExpression part(
        QStringLiteral("^~.+\\.[0-9a-f]{8}\\.part(-journal|-wal|-shm)?$"));
    static const QRegularExpression restored(QStringLiteral("^~restore\\.[0-9a-f]{8}\\..+$"));
    const QDateTime started = ProgramStartTime();
    int removed = 0;
    const QFileInfoList files = QDir(folder).entryInfoList(
        {QStringLiteral("~*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &info : files) {
        const QString name = info.fileName();
        if (!part.match(name).hasMatch() && !restored.match(name).hasMatch())
            continue;
        if (info.lastModified() >= started)
            continue;
        // A journal (or a copy's write-ahead log and its index) goes with its database: they
        // stay while that is in use.
        QString database = info.absoluteFilePath();
        for (const QLatin1String suffix : {QLatin1String("-journal"), QLatin1String("-wal"),
                                           QLatin1String("-shm")}) {
            if (database.endsWith(suffix))
                database.chop(suffix.size());
        }
        if (sqliteLocked(database))
            continue;
        if (QFile::remove(info.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

namespace {

// Copies the open library to the target and shows the outcome; true when the copy was written.
bool backupTo(const QString &target)
{
    const QString shown = QDir::toNativeSeparators(target);
    if (QFileInfo::exists(target)) {
        Msg::info(QStringLiteral("数据库文件") + shown + QStringLiteral("已经存在！"));
        return false;
    }
    QString error;
    if (CopyLibraryOnline(LibraryFilePath(CurDBFileName), target, &error)) {
        Msg::info(QStringLiteral("数据库文件") + shown + QStringLiteral("备份成功！"));
        return true;
    }
    Msg::error(QStringLiteral("数据库文件") + shown + QStringLiteral("备份失败！\n") + error);
    return false;
}

} // namespace

QString FreeBackupPath(const QString &folder, const QString &libraryFile, const QDateTime &moment)
{
    const QDir dir(folder);
    const QString minute = BackupFileName(libraryFile, moment);
    if (!QFileInfo::exists(dir.filePath(minute)))
        return dir.filePath(minute);
    const QFileInfo info(minute);
    const QString ext = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString stem = info.completeBaseName() + moment.toString(QStringLiteral("ss"));
    for (int n = 1;; ++n) {
        const QString path = dir.filePath(
            stem + (n > 1 ? QLatin1Char('-') + QString::number(n) : QString()) + ext);
        if (!QFileInfo::exists(path))
            return path;
    }
}

void BackupDatabase(const BackupChooser &chooseFile)
{
    const QString proposed = BackupFileName(CurDBFileName, Clock::now());
    QString chosen;
    if (chooseFile) {
        chosen = chooseFile(proposed);
    } else {
        QFileDialog dlg(dialogParent(), QStringLiteral("库文件备份"),
                        QDir(AppPaths::programFolder()).filePath(proposed),
                        QStringLiteral("库文件 (*.tiq)"));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        // An existing file is answered by our own message, which copies nothing.
        dlg.setOption(QFileDialog::DontConfirmOverwrite);
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            chosen = dlg.selectedFiles().constFirst();
    }
    if (chosen.isEmpty())
        return;
    const QString folder = QFileInfo(chosen).absolutePath();
    // Written before the copy starts: a copy killed on its way leaves its part in a folder the
    // next start knows to look in.
    ProgramIni().writeString(QStringLiteral("Backup"), QStringLiteral("LastFolder"), folder);
    RemoveStaleCopies(folder);
    backupTo(chosen);
}

int RemoveBackupLeftovers()
{
    QStringList folders = {AppPaths::path(QStringLiteral("data")),
                           AppPaths::path(QStringLiteral("backup")), AppPaths::programFolder()};
    const QString last =
        ProgramIni().readString(QStringLiteral("Backup"), QStringLiteral("LastFolder"), QString());
    if (!last.isEmpty())
        folders << last;
    QStringList seen;
    int removed = 0;
    for (const QString &folder : std::as_const(folders)) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty() || seen.contains(canonical))
            continue;
        seen << canonical;
        removed += RemoveStaleCopies(canonical);
    }
    return removed;
}

bool BackupToFolder()
{
    const QString folder = AppPaths::path(QStringLiteral("backup"));
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw LibraryFileError(QStringLiteral("无法创建备份文件夹%1，数据库未备份！")
                                   .arg(QDir::toNativeSeparators(folder)));
    RemoveStaleCopies(folder);
    return backupTo(FreeBackupPath(folder, CurDBFileName, Clock::now()));
}
