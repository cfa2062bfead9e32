/*
 * Opens databases of other formats for the rest of the program. dBase, Paradox and Access sources
 * are not used in place: their content is loaded into a temporary library file, and the connection
 * opens that copy read-only. Files with the suffix tiq are checked and opened directly, and a file
 * data source becomes an ODBC connection string. Two connections are served, the shared one and
 * the one for import from an Access file; each remembers its own temporary copy so that it can be
 * deleted later.
 */
#include "core/PlainDatabases.h"

#include "core/Connectdb.h"
#include "core/LibraryFiles.h"
#include "core/SystemTables.h"
#include "platform/db/Connection.h"
#include "platform/office/PlainDbLoader.h"
#include "platform/settings/AppPaths.h"
#include "platform/ui/Msg.h"

#include <QFile>
#include <QFileInfo>

namespace {

QString paradoxFolder;

// The loaded copy a connection holds, removed when the connection moves on.
QString &loadedFileOf(const Db::Connection &c)
{
    // One slot for each connection, so replacing the copy of one never deletes the file the other
    // still has open. A connection other than Db::access() uses the shared slot.
    static QString shared;
    static QString access;
    return &c == &Db::access() ? access : shared;
}

void removeLoaded(const QString &file)
{
    // Empty means that no copy is held. Without this test the second removal below would aim at a
    // file named "-journal" in the working folder.
    if (file.isEmpty())
        return;
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-journal"));
}

bool loadOnto(Db::Connection &c, PlainDb::SourceKind kind, const QString &path, QString *error,
              QStringList *emptyColumns)
{
    const QString source = AppPaths::fromWindows(path);
    const QString target =
        PlainDb::temporaryDatabaseName(AppPaths::path(QStringLiteral("temp")), source);
    const std::unique_ptr<PlainDb::Reader> reader = PlainDb::makeReader(kind, source);
    PlainDb::LoadResult result;
    if (!PlainDb::load(*reader, target, &result, error))
        return false;
    Db::Target t = Db::Target::library(target);
    // The copy is temporary and nothing is written back to the source, so changes made in it would
    // be lost.
    t.readOnly = true;
    if (!c.open(t, error)) {
        // The slot does not know this file yet, so it has to be deleted here or no later call
        // would find it.
        removeLoaded(target);
        return false;
    }
    QString &loaded = loadedFileOf(c);
    // The old copy is deleted only after the new one has opened. When both have the same name, the
    // file is the one just loaded and must stay.
    if (loaded != target)
        removeLoaded(loaded);
    loaded = target;
    if (emptyColumns)
        *emptyColumns = result.emptyColumns;
    return true;
}

} // namespace

bool OpenPlainDatabase(PlainDb::SourceKind kind, const QString &path, QString *error)
{
    QStringList empty;
    if (!loadOnto(Db::shared(), kind, path, error, &empty))
        return false;
    // Columns that could not be read do not fail the opening: the user is told their names and the
    // result is still true.
    if (!empty.isEmpty())
        Msg::info(QStringLiteral("下列字段的内容无法读取，已留空：\n") + empty.join(QStringLiteral("、")));
    return true;
}

bool PlainDatabaseReadOnly()
{
    const Db::Connection &c = Db::shared();
    // Matches what loadOnto sets up, a library target marked readOnly; an ODBC source or a closed
    // connection gives false.
    return c.isOpen() && c.kind() == Db::Kind::Library && c.target().readOnly;
}

bool ConnectXBase(const QString &folder, QString *error)
{
    return OpenPlainDatabase(PlainDb::SourceKind::Dbase, folder, error);
}

void RegisterParadoxDsn(const QString &folder)
{
    paradoxFolder = folder;
}

QString ParadoxDsnFolder()
{
    return paradoxFolder;
}

bool ConnectParadox(QString *error)
{
    return OpenPlainDatabase(PlainDb::SourceKind::Paradox, paradoxFolder, error);
}

void SetParadoxPassword(const QString &tableName, const QString &password)
{
    Q_UNUSED(tableName)
    Q_UNUSED(password)
}

void AddParadoxMasterPassword(const QString &tableName, const QString &password)
{
    Q_UNUSED(tableName)
    Q_UNUSED(password)
}

bool OpenAccessFile(const QString &FileName)
{
    Db::Connection &c = Db::access();
    c.close();
    // The connection is closed before its copy is deleted, since an open file cannot be removed on
    // Windows. Clearing the slot matters for a tiq file: it is opened in place and never entered
    // in the slot, so CloseAccessFile deletes temporary copies and not the user's own file.
    removeLoaded(loadedFileOf(c));
    loadedFileOf(c).clear();
    const QString file = AppPaths::fromWindows(FileName);
    QString error;
    bool ok;
    if (QFileInfo(file).suffix().compare(QLatin1String("tiq"), Qt::CaseInsensitive) == 0) {
        // A source is only read: checked first, then opened read-only, so that neither an
        // empty nor a damaged file nor the journal setting of a good one is changed by it.
        const LibraryFileCheck check = CheckLibraryFile(file);
        switch (check.state) {
        case LibraryFileState::Missing:
            error = QStringLiteral("文件不存在");
            ok = false;
            break;
        case LibraryFileState::Empty:
        case LibraryFileState::NotDatabase:
        case LibraryFileState::Damaged:
            error = LibraryRefusalText(file, check);
            ok = false;
            break;
        default: {
            // The look above reads the system tables only; the import reads the rest, so a
            // garbled page anywhere is found here, before a row of it is taken.
            if (const QString problems = LibraryIntegrityProblems(file); !problems.isEmpty()) {
                error = LibraryRefusalText(file, {LibraryFileState::Damaged, problems});
                ok = false;
                break;
            }
            Db::Target t = Db::Target::library(file);
            t.readOnly = true;
            ok = c.open(t, &error);
        }
        }
    } else
        ok = loadOnto(c, PlainDb::SourceKind::Access, file, &error, nullptr);
    if (!ok) {
        // Leaves the import connection closed after a failure, whichever branch it came from.
        c.close();
        Msg::error(QStringLiteral("不能打开库文件!\n") + error);
    }
    return ok;
}

void CloseAccessFile()
{
    Db::Connection &c = Db::access();
    c.close();
    removeLoaded(loadedFileOf(c));
    loadedFileOf(c).clear();
}

void GetAccessTableNames(QStringList &List)
{
    QStringList names;
    QString error;
    // The names go to a local list first, so a failure throws before List is touched. Names are
    // added to what List already holds; it is not cleared here.
    if (!Db::access().tableNames(&names, &error))
        throw Db::Error(error);
    for (const QString &name : std::as_const(names)) {
        if (!SystemTableNames.contains(name, Qt::CaseInsensitive))
            List.append(name);
    }
}

namespace {

// SQLSTATE 28000 is a refused login; drivers without it say so in words.
bool isLoginFailure(const QString &message)
{
    // The search text must be in lower case, because the message is lowered first.
    const QString m = message.toLower();
    return m.contains(QLatin1String("28000")) || m.contains(QLatin1String("password"))
        || m.contains(QLatin1String("login failed")) || m.contains(QStringLiteral("密码"));
}

// The driver connection string a file data source stands for: the keys of its [ODBC]
// section, each value braced when it holds separators. unixODBC's wide-character connect,
// which Qt uses, does not read "FILEDSN=" files itself.
bool fileDsnConnectionString(const QString &file, QString *out, QString *error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("数据链接文件无法读取：") + file;
        return false;
    }
    QStringList parts;
    bool inOdbc = false;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Each section header sets the flag anew, so keys after the next header are left out
            // again.
            inOdbc = line.compare(QLatin1String("[ODBC]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const int eq = int(line.indexOf(QLatin1Char('=')));
        // eq is -1 for a line without an equals sign and 0 for one without a key; both are
        // skipped, as are comment lines.
        if (!inOdbc || eq <= 0 || line.startsWith(QLatin1Char(';')))
            continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        if (value.startsWith(QLatin1Char('{')) && value.endsWith(QLatin1Char('}')))
            value = value.mid(1, value.size() - 2);
        // Outer braces were taken off above so that they are not doubled here. PWD=a;b becomes
        // PWD={a;b}, since a bare semicolon would end the value; a closing brace inside is
        // doubled, so a}b becomes {a}}b}. The driver name is braced whatever it holds.
        if (value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('{'))
            || value.contains(QLatin1Char('}')) || key.compare(QLatin1String("DRIVER"),
                                                                 Qt::CaseInsensitive) == 0)
            value = QLatin1Char('{') + value.replace(QLatin1Char('}'), QLatin1String("}}"))
                + QLatin1Char('}');
        parts << key + QLatin1Char('=') + value;
    }
    if (parts.isEmpty()) {
        *error = QStringLiteral("数据链接文件中没有 [ODBC] 设置：") + file;
        return false;
    }
    *out = parts.join(QLatin1Char(';'));
    return true;
}

} // namespace

bool OpenFileDataSource(const QString &dsnFile, const std::function<QString()> &askPassword,
                        QString *error)
{
    QString connection;
    if (!fileDsnConnectionString(AppPaths::fromWindows(dsnFile), &connection, error))
        return false;
    Db::Target t = Db::Target::odbcSource(connection);
    if (Db::shared().open(t, error))
        return true;
    // The text of the first failure decides whether a password can help, so error must point to a
    // string. Other failures, such as an unreachable server, return without asking.
    if (!askPassword || !isLoginFailure(*error))
        return false;
    // Asked once: the same target is tried again with this password, and a second refusal is
    // returned to the caller.
    t.password = askPassword();
    return Db::shared().open(t, error);
}

// Must run before an Access file or dBase folder is opened through the registered openers. Both
// end in OpenPlainDatabase and so replace what the shared connection has open.
void RegisterPlainDatabaseOpeners()
{
    SetAccessFileOpener([](const QString &path, QString *error) {
        return OpenPlainDatabase(PlainDb::SourceKind::Access, path, error);
    });
    SetDbaseFolderOpener([](const QString &path, QString *error) {
        return ConnectXBase(path, error);
    });
}
