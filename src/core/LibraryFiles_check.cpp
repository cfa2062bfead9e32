// Checking a library file before the shared connection goes to it, and the open that follows.
#include "core/LibraryFiles.h"

#include "core/SystemTables.h"
#include "platform/db/Connection.h"
#include "platform/ui/Msg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The 100-byte header of an SQLite file (https://sqlite.org/fileformat.html, 1.3).
struct Header {
    bool valid = false;      // starts with "SQLite format 3\0"
    qint64 pageSize = 0;     // 0 when the stored size is not a power of two in 512..65536
    qint64 pageCount = 0;    // 0 when the header's count is not to be trusted
};

quint32 bigEndian(const QByteArray &b, int at, int bytes)
{
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | quint8(b.at(at + i));
    return v;
}

Header readHeader(const QString &file)
{
    Header h;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return h;
    const QByteArray b = f.read(100);
    if (b.size() < 100 || !b.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return h;
    h.valid = true;
    const quint32 size = bigEndian(b, 16, 2);
    h.pageSize = size == 1 ? 65536 : size;
    if (h.pageSize < 512 || (h.pageSize & (h.pageSize - 1)) != 0)
        h.pageSize = 0;
    // The count is kept up to date only where the change counter matches the
    // version-valid-for number; otherwise SQLite itself goes by the file's length.
    if (bigEndian(b, 24, 4) == bigEndian(b, 92, 4))
        h.pageCount = bigEndian(b, 28, 4);
    return h;
}

bool hasContent(const QString &file)
{
    const QFileInfo info(file);
    return info.exists() && info.size() > 0;
}

// A write-ahead log or rollback journal beside the file holds work that the next writer
// finishes: the file alone is then not the whole database.
bool pendingJournal(const QString &file)
{
    return hasContent(file + QStringLiteral("-wal")) || hasContent(file + QStringLiteral("-journal"));
}

// Asked with the effective ids, as the open itself will be: root passes unless the file is
// immutable or on a read-only mount, and a test can take another user's part.
bool writable(const QString &path, int mode)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), mode, AT_EACCESS) == 0;
}

// A read-only connection that never writes or creates anything beside the file when the file
// is the whole database ("immutable": no lock, no -wal or -shm made for a reader).
class Reader
{
public:
    explicit Reader(const QString &file)
    {
        const bool alone = !pendingJournal(file);
        QByteArray uri = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toEncoded();
        uri += alone ? "?mode=ro&immutable=1" : "?mode=ro";
        m_rc = sqlite3_open_v2(uri.constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                               nullptr);
        if (m_rc == SQLITE_OK)
            sqlite3_busy_timeout(m_db, 5000);
        else
            m_error = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(m_rc));
    }
    ~Reader() { sqlite3_close(m_db); }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    bool ok() const { return m_rc == SQLITE_OK; }
    // The primary result code of the last failure.
    int code() const { return m_rc & 0xff; }
    const QString &error() const { return m_error; }

    // The first column of every row; false on failure (code() and error() say why).
    bool column(const QByteArray &sql, QStringList *values, int limit = -1)
    {
        sqlite3_stmt *st = nullptr;
        m_rc = sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr);
        while (m_rc == SQLITE_OK || m_rc == SQLITE_ROW) {
            m_rc = sqlite3_step(st);
            if (m_rc == SQLITE_ROW && (limit < 0 || values->size() < limit))
                values->append(QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(st, 0))));
        }
        if (m_rc == SQLITE_DONE) {
            m_rc = SQLITE_OK;
        } else {
            m_rc = sqlite3_extended_errcode(m_db);
            m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        }
        sqlite3_finalize(st);
        return m_rc == SQLITE_OK;
    }

private:
    sqlite3 *m_db = nullptr;
    int m_rc = SQLITE_OK;
    QString m_error;
};

// Failures that say the file's content is broken; anything else (a lock, a journal a reader
// may not roll back) is left to the open to report.
bool damageCode(int code)
{
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB || code == SQLITE_IOERR;
}

bool isSystemTable(const QString &name)
{
    return name.startsWith(QLatin1String("usys_"), Qt::CaseInsensitive)
           && SystemTableNames.contains(name, Qt::CaseInsensitive);
}

QByteArray quoted(const QString &name)
{
    QString n = name;
    return (u'"' + n.replace(u'"', QStringLiteral("\"\"")) + u'"').toUtf8();
}

LibraryFileCheck found(LibraryFileState state, const QString &detail = QString())
{
    return {state, detail};
}

} // namespace

LibraryFileCheck CheckLibraryFile(const QString &file, bool fullCheckPassed)
{
    const QFileInfo info(file);
    if (!info.exists())
        return found(LibraryFileState::Missing);
    if (info.size() == 0)
        return found(LibraryFileState::Empty);
    const Header header = readHeader(file);
    if (!header.valid || header.pageSize == 0)
        return found(LibraryFileState::NotDatabase);
    const qint64 expected = header.pageSize * header.pageCount;
    if (!fullCheckPassed && !pendingJournal(file) && info.size() < expected) {
        return found(LibraryFileState::Damaged,
                     QStringLiteral("文件长 %1 字节，比文件头记录的 %2 字节短，文件不完整。")
                         .arg(info.size())
                         .arg(expected));
    }

    QStringList tables;
    bool namesRead = false;
    {
        Reader r(file);
        if (r.ok() && r.column("select name from sqlite_master where type = 'table'", &tables)) {
            namesRead = true;
            for (const QString &t : std::as_const(tables)) {
                if (fullCheckPassed || !isSystemTable(t))
                    continue;
                // quick_check of one table walks its pages and those of its indexes only. The
                // operation log grows with every login and would cost more than the rest
                // together: there, the two ends are read, where the log is written and shown.
                QStringList answer;
                const QByteArray sql = t.compare(QLatin1String("USYS_LOG"), Qt::CaseInsensitive)
                    ? QByteArray("PRAGMA quick_check(" + quoted(t) + ")")
                    : "select 'ok' from (select (select rowid from " + quoted(t)
                          + " order by rowid), (select rowid from " + quoted(t)
                          + " order by rowid desc))";
                if (!r.column(sql, &answer, 3)) {
                    if (damageCode(r.code()))
                        return found(LibraryFileState::Damaged, t + u'：' + r.error());
                    break;   // locked, say: the open reports what it meets
                }
                if (answer != QStringList{QStringLiteral("ok")})
                    return found(LibraryFileState::Damaged,
                                 t + u'：' + answer.join(QLatin1Char('\n')));
            }
        } else if (damageCode(r.code())) {
            return found(LibraryFileState::Damaged, r.error());
        }
    }

    if (!writable(file, W_OK))
        return found(LibraryFileState::ReadOnlyFile);
    const QString folder = info.absolutePath();
    if (!writable(folder, W_OK | X_OK))
        return found(LibraryFileState::ReadOnlyFolder, QDir::toNativeSeparators(folder));
    if (namesRead && std::none_of(tables.cbegin(), tables.cend(), isSystemTable))
        return found(LibraryFileState::Foreign);
    return found(LibraryFileState::Sound);
}

QString LibraryIntegrityProblems(const QString &file, int limit)
{
    Reader r(file);
    QStringList answer;
    if (!r.ok() || !r.column("PRAGMA integrity_check", &answer, limit))
        return r.error().isEmpty() ? QStringLiteral("文件无法读取") : r.error();
    if (answer == QStringList{QStringLiteral("ok")})
        return QString();
    return answer.join(QLatin1Char('\n'));
}

QString LibraryRefusalText(const QString &file, const LibraryFileCheck &check)
{
    const QString name = QDir::toNativeSeparators(file);
    const QString restore = QStringLiteral("请用备份的资源库（程序文件夹下的 backup 文件夹中）替换它。");
    switch (check.state) {
    case LibraryFileState::Empty:
        return QStringLiteral("资源库文件【%1】是空的（0 字节），无法打开。\n"
                              "复制中断或磁盘已满时会留下这样的文件，")
                   .arg(name)
               + restore;
    case LibraryFileState::NotDatabase:
        return QStringLiteral("文件【%1】不是资源库文件，或者文件开头已经损坏，无法打开。").arg(name);
    case LibraryFileState::Damaged:
        return QStringLiteral("资源库文件【%1】已损坏，为保护其中的数据，系统没有打开它，"
                              "也没有向它写入任何内容。\n%2")
            .arg(name, check.detail);
    case LibraryFileState::ReadOnlyFile:
        return QStringLiteral("资源库文件【%1】是只读的，打开后无法保存任何数据。\n"
                              "请取消文件的只读属性，或者把它复制到可以写入的文件夹，再打开。")
            .arg(name);
    case LibraryFileState::ReadOnlyFolder:
        return QStringLiteral("资源库文件【%1】所在的文件夹【%2】不能写入，打开后无法保存任何数据。\n"
                              "请给这个文件夹写入权限，或者把资源库复制到可以写入的文件夹，再打开。")
            .arg(name, check.detail);
    case LibraryFileState::Foreign:
        return QStringLiteral("文件【%1】不是本系统的资源库：其中没有系统表。").arg(name);
    case LibraryFileState::Sound:
    case LibraryFileState::Missing:
        break;
    }
    return QString();
}

LibraryOpen OpenLibraryFile(const QString &file, QString *error)
{
    LibraryFileCheck check = CheckLibraryFile(file);
    if (check.state == LibraryFileState::Damaged) {
        const QString offer = QStringLiteral("\n\n要现在对文件做一次完整检查吗？"
                                             "（资源库大时可能需要几分钟）");
        if (Msg::show(LibraryRefusalText(file, check) + offer, Msg::DefaultCaption,
                      Msg::Icon::Error, Msg::Yes | Msg::No)
            != Msg::Yes)
            return LibraryOpen::Refused;
        const QString problems = LibraryIntegrityProblems(file);
        if (!problems.isEmpty()) {
            Msg::error(QStringLiteral("完整检查发现资源库文件【%1】有以下问题：\n%2\n\n"
                                      "请用备份的资源库（程序文件夹下的 backup 文件夹中）替换它。")
                           .arg(QDir::toNativeSeparators(file), problems));
            return LibraryOpen::Refused;
        }
        // The structure is sound, yet the quick look found something: the user decides.
        if (!Msg::confirm(QStringLiteral("完整检查没有发现问题。要打开资源库文件【%1】吗？")
                              .arg(QDir::toNativeSeparators(file))))
            return LibraryOpen::Refused;
        check = CheckLibraryFile(file, true);
    }
    bool makeLibrary = false;
    switch (check.state) {
    case LibraryFileState::Sound:
    case LibraryFileState::Missing:   // the open says so
        break;
    case LibraryFileState::Foreign:
        if (!Msg::confirm(LibraryRefusalText(file, check)
                          + QStringLiteral("\n要把它作为资源库使用吗？"
                                           "系统将在其中建立系统表和管理员用户 admin。")))
            return LibraryOpen::Refused;
        makeLibrary = true;
        break;
    default:
        Msg::error(LibraryRefusalText(file, check));
        return LibraryOpen::Refused;
    }
    Db::Connection &c = Db::shared();
    if (!c.open(Db::Target::library(file), error))
        return LibraryOpen::Failed;
    if (makeLibrary) {
        try {
            CreateSystemTables(c);
        } catch (const SchemaError &e) {
            c.close();
            Msg::error(QStringLiteral("文件【%1】无法建成资源库：\n%2")
                           .arg(QDir::toNativeSeparators(file), e.message()));
            return LibraryOpen::Refused;
        }
    }
    return LibraryOpen::Opened;
}
