/*
 * Exercises the life of a library file on real files in temporary folders: creating it, backing it
 * up, clearing away what interrupted backups left, and deciding at opening whether it is sound.
 * Helpers in the unnamed namespace build a library, harm chosen bytes of it and read results back
 * through plain sqlite3 handles, so that a result is not judged by the connection that produced
 * it. Tests that touch files set up a TestEnv, announce the message they await with expect(), run
 * the operation and then require that nothing is pending. The shared connection and globals such
 * as CurDBFileName are state common to the tests and the code under test, so they are set before
 * each operation. Refusals are proved by comparing a FileState taken before with one taken after.
 */
#include "core/DataModule.h"
#include "core/Globals.h"
#include "core/LibraryFiles.h"
#include "core/SystemTables.h"
#include "platform/db/Connection.h"
#include "platform/text/Clock.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <sys/fsuid.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// What a backup file holds, read on a connection of its own.
QString integrityOf(const QString &file, QStringList *names = nullptr)
{
    // Starts null because sqlite3_close() below runs on every path, and closing a null handle does
    // nothing.
    sqlite3 *db = nullptr;
    // Stays null when the file cannot be opened or the check cannot run, so comparing it with "ok"
    // fails in those cases too.
    QString answer;
    // Without SQLITE_OPEN_CREATE a missing backup is an error here instead of an empty database
    // that would pass as sound.
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        // One step is enough: a sound file gives the single row "ok", a broken one gives its first
        // problem in the first row.
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW)
            answer = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        // Finalized before st is used again below; if the prepare failed, st is null and this does
        // nothing.
        sqlite3_finalize(st);
        // Names are added to whatever the list already holds, so a caller that reuses its list
        // clears it first.
        if (names && sqlite3_prepare_v2(db, "select name from shop order by name", -1, &st,
                                        nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW)
                names->append(QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(st, 0))));
            sqlite3_finalize(st);
        }
    }
    // A failed open usually leaves a handle as well, so the close stands outside the condition.
    // Both statements must be finalized by now, or sqlite3_close() would report busy and keep the
    // file open.
    sqlite3_close(db);
    return answer;
}

// A library under `file` with a table "shop" holding the committed names, open on the shared
// connection.
void openLibraryWith(const QString &file, const QStringList &names)
{
    // SQLite creates a file but not the folders above it.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QString error;
    // The QVERIFY macros return from this helper, not from its caller: after a failure here the
    // test counts as failed, yet its remaining lines still run.
    QVERIFY2(Db::shared().open(Db::Target::library(file, true), &error), qPrintable(error));
    QSqlQuery q(Db::sharedDb());
    QVERIFY(q.exec(QStringLiteral("create table shop (name text)")));
    for (const QString &n : names) {
        q.prepare(QStringLiteral("insert into shop values (?)"));
        q.addBindValue(n);
        QVERIFY(q.exec());
    }
}

// Lists what an unfinished copy would leave in the folder: names holding ".part", with any suffix
// such as "-journal", and names starting with "~". A folder that does not exist also gives an
// empty list, so callers check the finished backup itself as well.
QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.part*"), QStringLiteral("~*")},
                                  QDir::Files | QDir::Hidden);
}


// A closed library as the program makes one (system tables, the user admin) with a shop table
// of a few pages beside them.
// With freeTail, deleted rows leave the file's last pages on the free list.
bool makeLibraryFile(const QString &file, bool freeTail = false)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Turns true only after the last statement went through, so an exception on the way leaves it
    // false.
    bool ok = false;
    {
        // A connection of its own keeps Db::shared() closed, which the refusal tests check
        // afterwards. The inner block ends its life before the file is examined.
        Db::Connection c(QStringLiteral("fixture"));
        if (!c.open(Db::Target::library(file, true)))
            return false;
        try {
            CreateSystemTables(c);
            SystemTablesSql::exec(c, QStringLiteral("create table spxx (spmc text)"));
            // Two characters of three UTF-8 bytes plus the digits, ten times over: 70 bytes for
            // row 0, 90 for row 199, about 16900 in all. The table therefore needs more than one
            // page of 4096 bytes.
            for (int i = 0; i < 200; ++i)
                SystemTablesSql::exec(c, QStringLiteral("insert into spxx values (?)"),
                                      {QStringLiteral("商品%1").arg(i).repeated(10)});
            if (freeTail) {
                SystemTablesSql::exec(c, QStringLiteral("create table junk (b blob)"));
                // Two blobs of 3000 bytes do not fit one 4096 byte page, so the rows take about a
                // page each at the end of the file.
                for (int i = 0; i < 20; ++i)
                    SystemTablesSql::exec(c, QStringLiteral("insert into junk values "
                                                            "(randomblob(3000))"));
                // Deleting moves the pages to the free list without shortening the file, so its
                // tail consists of pages that no table uses.
                SystemTablesSql::exec(c, QStringLiteral("delete from junk"));
            }
            ok = true;
        } catch (const SchemaError &e) {
            qWarning("%s", qPrintable(e.message()));
        }
        // Closing the last connection moves the write-ahead log into the main file and removes the
        // log.
        c.close();
    }
    // A log still lying there would make the fixture useless: damage() changes the main file
    // alone, and SQLite would read newer pages from the log instead.
    return ok && !QFile::exists(file + QStringLiteral("-wal"));
}

// The first page of a table, read on a connection of its own.
int rootPage(const QString &file, const QString &table)
{
    sqlite3 *db = nullptr;
    // Remains 0 when the file cannot be read or has no such table. Real page numbers start at 1,
    // so damage() can tell the two apart.
    int page = 0;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    // The comparison respects case, so the name has to be spelled as the catalogue stores it.
    if (sqlite3_prepare_v2(db, "select rootpage from sqlite_master where name = ?", -1, &st,
                           nullptr) == SQLITE_OK) {
        const QByteArray name = table.toUtf8();
        sqlite3_bind_text(st, 1, name.constData(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW)
            page = sqlite3_column_int(st, 0);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return page;
}

// Replaces bytes in place. ReadWrite keeps the rest of the file, where WriteOnly alone would empty
// it first; the length stays the same as long as the bytes end within the file.
bool overwrite(const QString &file, qint64 at, const QByteArray &bytes)
{
    QFile f(file);
    return f.open(QIODevice::ReadWrite) && f.seek(at) && f.write(bytes) == bytes.size();
}

// Damages a library made by makeLibraryFile the way the kind says.
bool damage(const QString &file, const QString &kind)
{
    // The offsets below hold for libraries with pages of this size.
    constexpr qint64 page = 4096;
    const qint64 size = QFileInfo(file).size();
    if (kind == QLatin1String("zero bytes"))
        return QFile::resize(file, 0);
    // The header still records the full number of pages: with 40 pages that is 163840 bytes,
    // against 163839 found.
    if (kind == QLatin1String("cut by one byte"))
        return QFile::resize(file, size - 1);
    // Takes 12288 bytes. The length remains a multiple of the page size, so only the page count in
    // the header gives the loss away.
    if (kind == QLatin1String("cut by whole pages"))
        return QFile::resize(file, size - 3 * page);
    // The first 16 bytes are the signature by which SQLite knows its files.
    if (kind == QLatin1String("header garbled"))
        return overwrite(file, 0, QByteArray(16, 'X'));
    // The page size is stored big-endian at offset 16: 0x0300 is 768, which is not a power of two
    // and so not a valid size. The length is given because the second byte is zero and would
    // otherwise end the string.
    if (kind == QLatin1String("page size garbled"))
        return overwrite(file, 16, QByteArray("\x03\x00", 2));
    // Leaves the 100 byte file header intact and fills the remaining 3996 bytes of page 1, where
    // the catalogue of tables starts.
    if (kind == QLatin1String("catalogue page garbled"))
        return overwrite(file, 100, QByteArray(page - 100, '\x5a'));
    if (kind.startsWith(QLatin1String("USYS_"))) {   // "<table> garbled": its first page
        // The word before the space is the table: "USYS_LOG garbled" gives USYS_LOG.
        const int root = rootPage(file, kind.section(u' ', 0, 0));
        // Pages count from 1, so page 5 starts at 4 * 4096 = 16384. Requiring more than 1 turns a
        // missing table into a failure and keeps the header page out of reach.
        return root > 1 && overwrite(file, (root - 1) * page, QByteArray(page, '\xa5'));
    }
    if (kind == QLatin1String("text file")) {
        QFile f(file);
        // Each line has 22 bytes in UTF-8, 8800 in all, so the file is long enough to hold a
        // header and is refused for its content, not its size.
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate)
               && f.write(QByteArray("这不是数据库。\n").repeated(400)) > 0;
    }
    // An unknown kind returns false, so a misspelt data row fails in the test instead of passing
    // with an undamaged file.
    return kind == QLatin1String("none");
}

// A file's bytes and the names beside it: a refusal leaves both as they were.
struct FileState {
    // Stays empty if the file cannot be read.
    QByteArray bytes;
    // Catches files that appear beside the library, such as a journal or a write-ahead log, even
    // when its own bytes are unchanged.
    QStringList folder;
    explicit FileState(const QString &file)
    {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            bytes = f.readAll();
        // Sorted by name, so that two listings compare equal whatever order the file system
        // returns them in.
        folder = QFileInfo(file).dir().entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // Compares both members, bytes and folder listing.
    bool operator==(const FileState &) const = default;
};

// Takes another user's part for the file system while it lives, so that permission bits count
// for root too; chown'ed paths belong to that user meanwhile.
class OtherUser
{
public:
    // Serves as user and as group id in the chown below.
    static constexpr uid_t Nobody = 65534;
    // Leaves ok() false when a path could not be handed over or the switch did not take; the
    // caller then has to skip its checks, since root would pass the permission bits.
    explicit OtherUser(const QStringList &ownedPaths)
    {
        if (::geteuid() != 0) {
            m_ok = true;   // an ordinary user meets the permission bits as they are
            return;
        }
        // Has to come before the switch: once the file system id is no longer 0, the thread loses
        // the right to give files away.
        for (const QString &p : ownedPaths) {
            if (::chown(QFile::encodeName(p).constData(), Nobody, Nobody) != 0)
                return;
        }
        ::setfsuid(Nobody);
        // Set before the result is known, so that the destructor goes back to root in either case.
        m_switched = true;
        // setfsuid() reports no errors and returns the previous id. A second call with the invalid
        // id -1 changes nothing and so reveals whether the first one worked.
        m_ok = ::setfsuid(uid_t(-1)) == Nobody;
    }
    // Restores the file system id only; the paths stay with the other user, which does not hinder
    // root afterwards.
    ~OtherUser()
    {
        if (m_switched)
            ::setfsuid(0);
    }
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
    bool m_switched = false;
};

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot with a partner ending
// in "_data" runs once for each row that the partner adds, with the row's values fetched by
// QFETCH.
class TestLibraryFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void createLibrary_data();
    void createLibrary();
    void createLibraryRefusals();
    void backupFileName_data();
    void backupFileName();
    void backupToFolder();
    void backupOfAnAbsoluteName();
    void failedBackupLeavesNothing();
    void backupFolderCannotBeMade();
    void staleCopiesGoAtTheNextBackup();
    void leftoversGoAtTheStartWhereverBackupsWent();
    void tempFileName();
    void damagedFilesRefused_data();
    void damagedFilesRefused();
    void fullCheckOnRequest();
    void soundLibrariesOpen();
    void foreignDatabase();
    void readOnly_data();
    void readOnly();
};

// The extension is added unless the typed name already ends in it, in whatever case: "Y.TIQ" stays
// as it is, while "shop.db" becomes "shop.db.tiq".
void TestLibraryFiles::createLibrary_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("made");
    QTest::newRow("no extension") << "x" << "x.tiq";
    QTest::newRow("capitals kept") << "Y.TIQ" << "Y.TIQ";
    QTest::newRow("other extension") << "shop.db" << "shop.db.tiq";
}

void TestLibraryFiles::createLibrary()
{
    QFETCH(QString, typed);
    QFETCH(QString, made);
    TestEnv env;
    // Both flags start out wrong on purpose, so that finding them false at the end shows
    // CreateLibrary cleared them.
    IsSQLServer = true;
    NoSystemTables = true;
    // Announced before the call, because the message comes up while CreateLibrary runs. The name
    // in it is the completed one, not the typed one.
    env.msgs().expect(QStringLiteral("数据库资源库文件\"") + made
                      + QStringLiteral("\"创建完成，欢迎使用!"));
    // The function passed in stands for the file dialog and returns the path the user would have
    // typed.
    QVERIFY(CreateLibrary([&env, typed] { return env.path(typed); }));
    QVERIFY(env.msgs().pending().isEmpty());
    QCOMPARE(env.msgs().messages().first().icon, Msg::Icon::Information);
    QVERIFY(QFile::exists(env.path(made)));
    // The new library is also the one now open on the shared connection, not just a file on disk.
    QCOMPARE(Db::shared().target().file, env.path(made));
    QVERIFY(LoggedIn);
    QCOMPARE(CurDBFileName, env.path(made));
    QVERIFY(!IsSQLServer);
    QVERIFY(!NoSystemTables);
    QVERIFY(!TableMissing());
    QSqlQuery q(Db::sharedDb());
    // A row here means that the new library already has a user, not merely the table for one.
    QVERIFY(q.exec(QStringLiteral("select uid from usys_users")));
    QVERIFY(q.next());
}

// Goes through three ways of not creating a library while another one is open, so that the end can
// show the open one survived them.
void TestLibraryFiles::createLibraryRefusals()
{
    TestEnv env;
    const QString open = env.path(QStringLiteral("open.tiq"));
    openLibraryWith(open, {QStringLiteral("a")});

    // Cancelled: nothing at all.
    QVERIFY(!CreateLibrary([] { return QString(); }));
    QVERIFY(env.msgs().messages().isEmpty());

    // An existing name, typed with or without its extension.
    QFile f(env.path(QStringLiteral("old.tiq")));
    // Four known bytes that a mistaken creation would overwrite.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("keep");
    f.close();
    env.msgs().expect(QStringLiteral("数据库资源文件已经存在，请选择其他文件名!"));
    // "old" must collide with old.tiq, which works only if the extension is added before the name
    // is looked up.
    QVERIFY(!CreateLibrary([&env] { return env.path(QStringLiteral("old")); }));
    QCOMPARE(env.msgs().messages().last().caption, QStringLiteral("错误"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("keep"));
    f.close();

    // A folder that does not exist: the creation fails and the open library stays.
    env.msgs().expect(QStringLiteral("数据库资源库文件文件创建失败!"));
    // CreateLibrary is not expected to make folders, so the path itself causes the failure.
    QVERIFY(!CreateLibrary([&env] { return env.path(QStringLiteral("no/such/new.tiq")); }));
    QCOMPARE(env.msgs().messages().last().icon, Msg::Icon::Error);
    QVERIFY(env.msgs().pending().isEmpty());
    // The new file must be created before the current connection is given up, or a failure would
    // leave the user without a library.
    QCOMPARE(Db::shared().target().file, open);
    QVERIFY(!LoggedIn);
}

// A backup is named after the library plus year, month, day, hour and minute in two digits each: 5
// March 2008, 14:07 gives 0803051407. The folder is dropped, with either kind of slash, and the
// stamp goes before the last dot, so "a.b.tiq" keeps its "a.b".
void TestLibraryFiles::backupFileName_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("backup");
    QTest::newRow("plain") << "vazudez.tiq" << "vazudez0803051407.tiq";
    QTest::newRow("relative with backslash") << "data\\vazudez.tiq" << "vazudez0803051407.tiq";
    QTest::newRow("absolute, capitals") << "/srv/shop/Shop.TIQ" << "Shop0803051407.TIQ";
    QTest::newRow("dots in the name") << "a.b.tiq" << "a.b0803051407.tiq";
}

void TestLibraryFiles::backupFileName()
{
    QFETCH(QString, library);
    QFETCH(QString, backup);
    // The 59 seconds must neither appear in the name nor round the minute up to 08.
    QCOMPARE(BackupFileName(library, QDateTime(QDate(2008, 3, 5), QTime(14, 7, 59))), backup);
}

void TestLibraryFiles::backupToFolder()
{
    TestEnv env;
    // A fixed clock makes the backup's name predictable; with no seconds given they are 00, which
    // the second name below relies on.
    Clock::set(QDateTime(QDate(2008, 3, 5), QTime(14, 7)));
    openLibraryWith(env.path(QStringLiteral("data/vazudez.tiq")),
                    {QStringLiteral("a"), QStringLiteral("b")});
    // Relative and with a backslash, this has to lead to the file opened above under the test's
    // folder.
    CurDBFileName = QStringLiteral("data\\vazudez.tiq");
    // A transaction still open on the library is not part of the copy.
    QVERIFY(Db::shared().beginTransaction());
    QSqlQuery q(Db::sharedDb());
    QVERIFY(q.exec(QStringLiteral("insert into shop values ('uncommitted')")));

    const QString target = env.path(QStringLiteral("backup/vazudez0803051407.tiq"));
    env.msgs().expect(QStringLiteral("数据库文件") + target + QStringLiteral("备份成功！"));
    BackupToFolder();
    QVERIFY(env.msgs().pending().isEmpty());
    QStringList names;
    QCOMPARE(integrityOf(target, &names), QStringLiteral("ok"));
    QCOMPARE(names, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(leftovers(env.path(QStringLiteral("backup"))), QStringList());
    // The backup has to be complete in its one file, since a user may carry that file away alone.
    QVERIFY(!QFile::exists(target + QStringLiteral("-wal")));

    // The same minute again: a name of its own with the seconds, then with a counter; the
    // first copy untouched and each later one holding what was committed by then.
    QVERIFY(Db::shared().commitTransaction());
    // With the minute's name taken, the full time 14:07:00 gives 080305140700; once that is taken
    // as well, "-2" follows it.
    const QString second = env.path(QStringLiteral("backup/vazudez080305140700.tiq"));
    const QString third = env.path(QStringLiteral("backup/vazudez080305140700-2.tiq"));
    for (const QString &next : {second, third}) {
        env.msgs().expect(QStringLiteral("数据库文件") + next + QStringLiteral("备份成功！"));
        QVERIFY(BackupToFolder());
        QVERIFY(env.msgs().pending().isEmpty());
        // integrityOf() appends, so the names of the previous copy have to go first.
        names.clear();
        QCOMPARE(integrityOf(next, &names), QStringLiteral("ok"));
        QCOMPARE(names.size(), 3);
    }
    names.clear();
    integrityOf(target, &names);
    // Still two names: the later backups did not write into the first copy.
    QCOMPARE(names.size(), 2);
    QCOMPARE(leftovers(env.path(QStringLiteral("backup"))), QStringList());
}

void TestLibraryFiles::backupOfAnAbsoluteName()
{
    TestEnv env;
    // A folder outside the test's own, so that resolving the name against the program folder would
    // miss the library.
    QTemporaryDir elsewhere;
    Clock::set(QDateTime(QDate(2008, 3, 5), QTime(14, 7)));
    const QString library = elsewhere.filePath(QStringLiteral("branch.tiq"));
    openLibraryWith(library, {QStringLiteral("x")});
    CurDBFileName = library;
    QString proposed;
    const QString chosen = env.path(QStringLiteral("copy.tiq"));
    env.msgs().expect(QStringLiteral("备份成功！"));
    // The function stands for the save dialog: it receives the proposed name and returns the
    // user's choice. The two differ here, to show that the choice decides.
    BackupDatabase([&](const QString &p) { proposed = p; return chosen; });
    QCOMPARE(proposed, QStringLiteral("branch0803051407.tiq"));
    QStringList names;
    QCOMPARE(integrityOf(chosen, &names), QStringLiteral("ok"));
    QCOMPARE(names, QStringList({QStringLiteral("x")}));

    // Cancelled dialog: nothing.
    env.msgs().clear();
    BackupDatabase([](const QString &) { return QString(); });
    QVERIFY(env.msgs().messages().isEmpty());
}

void TestLibraryFiles::failedBackupLeavesNothing()
{
    TestEnv env;
    const QString out = env.path(QStringLiteral("out"));
    // Made beforehand, so that the failure comes from the source and not from the target folder.
    QDir().mkpath(out);

    // The library file is gone (or was never there).
    CurDBFileName = QStringLiteral("data\\missing.tiq");
    const QString target = out + QStringLiteral("/a.tiq");
    env.msgs().expect(QStringLiteral("数据库文件") + target + QStringLiteral("备份失败！"));
    BackupDatabase([&](const QString &) { return target; });
    QVERIFY(env.msgs().pending().isEmpty());
    QCOMPARE(env.msgs().messages().last().icon, Msg::Icon::Error);
    QVERIFY(!QFile::exists(target));
    // Hidden files are listed too, so a partial copy under any name would show.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());

    // Not a database: the copy fails its check and no part of it stays.
    QFile junk(env.path(QStringLiteral("junk.tiq")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray("这不是数据库。").repeated(400));
    junk.close();
    // The source exists and can be read this time, so the failure has to come from its content.
    CurDBFileName = QStringLiteral("junk.tiq");
    env.msgs().expect(QStringLiteral("备份失败！"));
    BackupDatabase([&](const QString &) { return target; });
    QVERIFY(env.msgs().pending().isEmpty());
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestLibraryFiles::backupFolderCannotBeMade()
{
    TestEnv env;
    openLibraryWith(env.path(QStringLiteral("a.tiq")), {});
    CurDBFileName = QStringLiteral("a.tiq");
    // A plain file takes the place of the folder. This stops its creation for root too, which
    // permission bits would not do.
    QFile blocker(env.path(QStringLiteral("backup")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        BackupToFolder();
        // Reached only when nothing was thrown.
        QFAIL("no error");
    } catch (const LibraryFileError &e) {
        // Said in the user's language, naming the folder.
        QCOMPARE(e.message(), QStringLiteral("无法创建备份文件夹%1，数据库未备份！")
                                  .arg(QDir::toNativeSeparators(env.path(QStringLiteral("backup")))));
    }
    // The failure travels in the exception alone; the backup shows no message of its own.
    QVERIFY(env.msgs().messages().isEmpty());
}

// What killed backups and restores left is removed at the next backup; a copy another running
// program is still writing (locked, or changed since this one started) and files of other
// names stay.
void TestLibraryFiles::staleCopiesGoAtTheNextBackup()
{
    TestEnv env;
    // The result is not needed: the call stands before any file is placed because `fresh` below
    // has to count as written after the start.
    ProgramStartTime();
    Clock::set(QDateTime(QDate(2008, 3, 5), QTime(14, 7)));
    openLibraryWith(env.path(QStringLiteral("data/vazudez.tiq")), {QStringLiteral("a")});
    CurDBFileName = QStringLiteral("data\\vazudez.tiq");
    const QString folder = env.path(QStringLiteral("backup"));
    QDir().mkpath(folder);
    // Places a one byte file, dated to 1 January 2008 if old is set. Returns false when the file
    // cannot be made or dated.
    auto place = [&](const QString &name, bool old) {
        QFile f(folder + QLatin1Char('/') + name);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write("x");
        // Must precede the dating: bytes still buffered would be written at closing and renew the
        // time.
        f.flush();
        return !old || f.setFileTime(QDateTime(QDate(2008, 1, 1), QTime(9, 0)),
                                     QFileDevice::FileModificationTime);
    };
    // A copy killed after its pages were in keeps a write-ahead log and its index beside it.
    const QStringList stale = {"~vazudez0803011200.tiq.1a2b3c4d.part",
                               "~vazudez0803011200.tiq.1a2b3c4d.part-journal",
                               "~vazudez0803011201.tiq.2a2b3c4d.part",
                               "~vazudez0803011201.tiq.2a2b3c4d.part-wal",
                               "~vazudez0803011201.tiq.2a2b3c4d.part-shm",
                               "~~restore.0a1b2c3d.vazudez.tiq.deadbeef.part",
                               "~restore.0a1b2c3d.vazudez.tiq"};
    // Near misses: no hex digits before ".part", a restore name without digits or library, a
    // finished backup, and a part name with something after it.
    const QStringList kept = {"~notes.part", "~restore.txt", "vazudez0803011200.tiq",
                              "~vazudez.tiq.1a2b3c4d.part.bak"};
    // All are equally old, so the name alone decides between the two lists.
    for (const QString &name : stale + kept)
        QVERIFY(place(name, true));
    // Written since this program started: another program's copy in progress.
    const QString fresh = QStringLiteral("~vazudez0803051406.tiq.55556666.part");
    // Named like a stale copy and told apart by its time only.
    QVERIFY(place(fresh, false));
    // An old part (and journal) another program holds open in the middle of its copy.
    const QString busy = QStringLiteral("~vazudez0803051405.tiq.77778888.part");
    const QString busyPath = folder + QLatin1Char('/') + busy;
    // By the path: closing a descriptor of the file would drop the writer's locks with it.
    auto makeOld = [](const QString &file) {
        // Access time and modification time, in that order; 1199178000 is 1 January 2008, 09:00
        // UTC.
        const struct timeval old[2] = {{1199178000, 0}, {1199178000, 0}};
        return ::utimes(QFile::encodeName(file).constData(), old) == 0;
    };
    {
        // Another program in the middle of writing it: the sqlite3 shell in a transaction.
        QProcess writer;
        writer.start(QStringLiteral("sqlite3"), {busyPath});
        QVERIFY(writer.waitForStarted());
        // Creating the table makes the file a real database, "begin exclusive" locks it and the
        // insert brings the journal into being. The final select prints a word as a sign that the
        // lines before it have run.
        writer.write("create table t(x);\nbegin exclusive;\ninsert into t values(1);\n"
                     "select 'held';\n");
        // Waits for that word; without it the backup could start before the lock is held.
        QVERIFY(writer.waitForReadyRead(120000));
        QVERIFY(QFile::exists(busyPath + "-journal"));
        // The shell has just written both files. Dating them back leaves the lock as the only
        // reason to spare them.
        QVERIFY(makeOld(busyPath) && makeOld(busyPath + "-journal"));

        env.msgs().expect(QStringLiteral("备份成功！"));
        QVERIFY(BackupToFolder());
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        for (const QString &name : stale)
            QVERIFY2(!left.contains(name), qPrintable(name));
        // The journal has to survive with its part: the writer needs it to roll back.
        for (const QString &name : kept + QStringList{fresh, busy, busy + "-journal"})
            QVERIFY2(left.contains(name), qPrintable(name));
        QVERIFY(left.contains(QStringLiteral("vazudez0803051407.tiq")));
        // Ends the transaction, which releases the lock and deletes the journal.
        writer.write("rollback;\n.quit\n");
        writer.closeWriteChannel();
        QVERIFY(writer.waitForFinished(120000));
    }
    // Once the other program has let go, its old part goes too.
    QVERIFY(makeOld(busyPath));
    // One file is counted, the part itself, since its journal went with the rollback.
    QCOMPARE(RemoveStaleCopies(folder), 1);
    QVERIFY(!QFile::exists(busyPath));
}

// A backup killed in the program folder the dialog proposes, or in the folder the user chose
// last, leaves its part and journal there: the start takes them away, and only them.
void TestLibraryFiles::leftoversGoAtTheStartWhereverBackupsWent()
{
    TestEnv env;
    ProgramStartTime();
    QTemporaryDir elsewhere;
    Clock::set(QDateTime(QDate(2008, 3, 5), QTime(14, 7)));
    openLibraryWith(env.path(QStringLiteral("data/vazudez.tiq")), {QStringLiteral("a")});
    CurDBFileName = QStringLiteral("data\\vazudez.tiq");
    env.msgs().expect(QStringLiteral("备份成功！"));
    // This backup succeeds and makes `elsewhere` the folder the user chose last, which the
    // cleaning has to remember.
    BackupDatabase([&](const QString &) { return elsewhere.filePath(QStringLiteral("b.tiq")); });
    QVERIFY(env.msgs().pending().isEmpty());

    // Always dates the file back, after the flush, because a later write would renew the time.
    const auto place = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("x") == 1 && f.flush()
            && f.setFileTime(QDateTime(QDate(2008, 1, 1), QTime(9, 0)),
                             QFileDevice::FileModificationTime);
    };
    const QString program = env.path(QString());
    // A part and its journal in each of the two folders, four files in all.
    const QStringList stale = {
        QDir(program).filePath(QStringLiteral("~vazudez0803051407.tiq.1a2b3c4d.part")),
        QDir(program).filePath(QStringLiteral("~vazudez0803051407.tiq.1a2b3c4d.part-journal")),
        elsewhere.filePath(QStringLiteral("~b.tiq.2a2b3c4d.part")),
        elsewhere.filePath(QStringLiteral("~b.tiq.2a2b3c4d.part-journal"))};
    const QStringList kept = {QDir(program).filePath(QStringLiteral("~notes.part")),
                              elsewhere.filePath(QStringLiteral("b.tiq"))};
    // Only the first of the kept files is placed by hand; b.tiq is the real backup made above.
    for (const QString &path : stale + QStringList{kept.first()})
        QVERIFY(place(path));
    // The count has to match exactly, so removing one file too many would show here as well.
    QCOMPARE(RemoveBackupLeftovers(), stale.size());
    for (const QString &path : stale)
        QVERIFY2(!QFile::exists(path), qPrintable(path));
    for (const QString &path : kept)
        QVERIFY2(QFile::exists(path), qPrintable(path));
}

// Only names are handed out and no file is made, so the second call cannot notice the first name
// on disk; the two must differ all the same.
void TestLibraryFiles::tempFileName()
{
    TestEnv env;
    QString a;
    QString b;
    MakeTempFileName(a);
    MakeTempFileName(b);
    QVERIFY2(a.startsWith(QDir::tempPath() + QStringLiteral("/~SM")), qPrintable(a));
    QVERIFY(a != b);
    QVERIFY(!QFile::exists(a));
    QVERIFY(!QFile::exists(b));
}

void TestLibraryFiles::damagedFilesRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("message");
    // The kind names the row and is also the key that damage() looks up. The state travels as int
    // to match its column.
    const auto row = [](const char *kind, LibraryFileState state, const char *message) {
        QTest::newRow(kind) << QString::fromUtf8(kind) << int(state)
                            << QString::fromUtf8(message);
    };
    // A file whose header cannot be used counts as NotDatabase; one with a readable header but
    // missing or broken pages counts as Damaged. For a broken system table the message has to name
    // that table.
    row("zero bytes", LibraryFileState::Empty, "是空的（0 字节）");
    row("cut by one byte", LibraryFileState::Damaged, "比文件头记录的");
    row("cut by whole pages", LibraryFileState::Damaged, "比文件头记录的");
    row("header garbled", LibraryFileState::NotDatabase, "不是资源库文件");
    row("page size garbled", LibraryFileState::NotDatabase, "不是资源库文件");
    row("catalogue page garbled", LibraryFileState::Damaged, "已损坏");
    row("USYS_USERS garbled", LibraryFileState::Damaged, "USYS_USERS");
    row("USYS_LOG garbled", LibraryFileState::Damaged, "USYS_LOG");
    row("text file", LibraryFileState::NotDatabase, "不是资源库文件");
}

void TestLibraryFiles::damagedFilesRefused()
{
    QFETCH(QString, kind);
    QFETCH(int, state);
    QFETCH(QString, message);
    TestEnv env;
    const QString file = env.path(QStringLiteral("data/vazudez.tiq"));
    QVERIFY(makeLibraryFile(file));
    QVERIFY(damage(file, kind));
    // Taken after the damage: the file must stay exactly as it was found, not be repaired.
    const FileState before(file);

    const LibraryFileCheck check = CheckLibraryFile(file);
    QCOMPARE(int(check.state), state);
    // Checking alone must leave no trace, neither in the bytes nor as a file beside them.
    QVERIFY(FileState(file) == before);

    // A damaged file comes with the offer of a full check, declined here.
    env.msgs().expect(message, Msg::No);
    QCOMPARE(OpenLibraryFile(file), LibraryOpen::Refused);
    QVERIFY(env.msgs().pending().isEmpty());
    // Exactly one message: declining the offer must not bring up a second one.
    QCOMPARE(env.msgs().messages().size(), 1);
    QCOMPARE(env.msgs().messages().first().icon, Msg::Icon::Error);
    QVERIFY(!Db::shared().isOpen());
    QVERIFY(FileState(file) == before);
}

void TestLibraryFiles::fullCheckOnRequest()
{
    TestEnv env;
    const QString file = env.path(QStringLiteral("data/vazudez.tiq"));

    // Broken pages: the full check lists them and nothing opens.
    QVERIFY(makeLibraryFile(file));
    QVERIFY(damage(file, QStringLiteral("USYS_USERS garbled")));
    // Not const, because the second half of the test takes a new state into it.
    FileState before(file);
    // The first message offers the check and is answered with yes; the second reports what the
    // check found.
    env.msgs().expect(QStringLiteral("要现在对文件做一次完整检查吗"), Msg::Yes);
    env.msgs().expect(QStringLiteral("完整检查发现"));
    QCOMPARE(OpenLibraryFile(file), LibraryOpen::Refused);
    QVERIFY(env.msgs().pending().isEmpty());
    QVERIFY(!Db::shared().isOpen());
    QVERIFY(FileState(file) == before);

    // Only a free page lost its last byte: the full check finds the structure sound and the
    // user decides.
    QVERIFY(QFile::remove(file));
    QVERIFY(makeLibraryFile(file, true));
    QVERIFY(damage(file, QStringLiteral("cut by one byte")));
    // The quick check goes by the length and cannot know that the missing byte belonged to an
    // unused page.
    QCOMPARE(CheckLibraryFile(file).state, LibraryFileState::Damaged);
    // Guards the fixture: if the last page were in use, the case below would test something else.
    QVERIFY2(LibraryIntegrityProblems(file).isEmpty(), "the fixture's last page is not free");
    before = FileState(file);
    env.msgs().expect(QStringLiteral("要现在对文件做一次完整检查吗"), Msg::Yes);
    // A clean result still leaves the decision to the user, and no must leave the file untouched.
    env.msgs().expect(QStringLiteral("完整检查没有发现问题"), Msg::No);
    QCOMPARE(OpenLibraryFile(file), LibraryOpen::Refused);
    QVERIFY(FileState(file) == before);
    env.msgs().expect(QStringLiteral("要现在对文件做一次完整检查吗"), Msg::Yes);
    env.msgs().expect(QStringLiteral("完整检查没有发现问题"), Msg::Yes);
    QCOMPARE(OpenLibraryFile(file), LibraryOpen::Opened);
    QVERIFY(env.msgs().pending().isEmpty());
    QCOMPARE(Db::shared().target().file, file);
    QSqlQuery q(Db::sharedDb());
    // All rows written by makeLibraryFile are there, so opening the shortened file lost none of
    // them.
    QVERIFY(q.exec(QStringLiteral("select count(*) from spxx")) && q.next());
    QCOMPARE(q.value(0).toInt(), 200);
}

void TestLibraryFiles::soundLibrariesOpen()
{
    TestEnv env;
    // The library delivered with the program, as the build made it.
    const QString built = qEnvironmentVariable("TIQ_BUILD_DIR") + QStringLiteral("/data/vazudez.tiq");
    // With TIQ_BUILD_DIR unset the path shrinks to /data/vazudez.tiq; the failure text shows which
    // path was tried.
    QVERIFY2(QFile::exists(built), qPrintable(built));
    const QString delivered = env.path(QStringLiteral("data/vazudez.tiq"));
    QDir().mkpath(env.path(QStringLiteral("data")));
    // Works on a copy, because opening a library may write to it.
    QVERIFY(QFile::copy(built, delivered));
    QCOMPARE(CheckLibraryFile(delivered).state, LibraryFileState::Sound);
    QCOMPARE(OpenLibraryFile(delivered), LibraryOpen::Opened);
    Db::shared().close();

    // One made by the command "新建资源库".
    env.msgs().expect(QStringLiteral("创建完成"));
    QVERIFY(CreateLibrary([&env] { return env.path(QStringLiteral("new.tiq")); }));
    // Closed first, so that the check meets the file as it lies on disk between two runs.
    Db::shared().close();
    QCOMPARE(CheckLibraryFile(env.path(QStringLiteral("new.tiq"))).state,
             LibraryFileState::Sound);

    // An older library that has the catalogue only: it opens without a question and gets the
    // rest at first use.
    const QString older = env.path(QStringLiteral("older.tiq"));
    {
        // Built by hand with the USYS_SYSTEM table alone, without the other system tables that
        // makeLibraryFile would add.
        Db::Connection c(QStringLiteral("fixture"));
        QVERIFY(c.open(Db::Target::library(older, true)));
        for (const QString &sql :
             createTableStatements(SystemTableDef(QStringLiteral("USYS_SYSTEM")), c.dialect()))
            SystemTablesSql::exec(c, sql);
        c.close();
    }
    // No message is announced for this opening; the count at the end of the test shows that none
    // came.
    QCOMPARE(OpenLibraryFile(older), LibraryOpen::Opened);

    // A library the program left with rows in its write-ahead log (killed before it closed).
    const QString killed = env.path(QStringLiteral("killed.tiq"));
    QVERIFY(makeLibraryFile(killed));
    {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(killed).constData(), &db), SQLITE_OK);
        // With automatic checkpoints off, the row stays in the write-ahead log and does not reach
        // the main file.
        QCOMPARE(sqlite3_exec(db, "PRAGMA wal_autocheckpoint = 0; "
                                  "insert into spxx values ('日志中的商品')",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        // Copies taken while it is open stand for the files a killed program leaves.
        const QString copy = env.path(QStringLiteral("copy.tiq"));
        QVERIFY(QFile::copy(killed, copy));
        // SQLite finds a log by the library's name plus "-wal", so the copy's log must be renamed
        // along with it.
        QVERIFY(QFile::copy(killed + QStringLiteral("-wal"), copy + QStringLiteral("-wal")));
        // Must come after the copying: a normal close would move the row into the main file and
        // remove the log.
        sqlite3_close(db);
        // An empty log would let the test pass without proving anything.
        QVERIFY(QFileInfo(copy + QStringLiteral("-wal")).size() > 0);
        QCOMPARE(CheckLibraryFile(copy).state, LibraryFileState::Sound);
        QCOMPARE(OpenLibraryFile(copy), LibraryOpen::Opened);
    }
    QSqlQuery q(Db::sharedDb());
    // The row can be found only if opening read the log.
    QVERIFY(q.exec(QStringLiteral("select count(*) from spxx where spmc = '日志中的商品'")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    // The one message is that of CreateLibrary; the openings were all silent.
    QCOMPARE(env.msgs().messages().size(), 1);
}

void TestLibraryFiles::foreignDatabase()
{
    TestEnv env;
    // Characters that mean something in a file address, to show the file is found by name.
    const QString file = env.path(QStringLiteral("别人的 数据库#1?%20.tiq"));
    {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
        // An ordinary table and none of the system tables: that is what marks the file as foreign.
        QCOMPARE(sqlite3_exec(db, "create table orders (id integer, item text); "
                                  "insert into orders values (1, 'tea')",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
    }
    const FileState before(file);
    QCOMPARE(CheckLibraryFile(file).state, LibraryFileState::Foreign);

    // Declined: nothing written.
    env.msgs().expect(QStringLiteral("不是本系统的资源库"), Msg::No);
    QCOMPARE(OpenLibraryFile(file), LibraryOpen::Refused);
    // A question and not an error, since the user may say yes.
    QCOMPARE(env.msgs().messages().last().icon, Msg::Icon::Question);
    QVERIFY(!Db::shared().isOpen());
    QVERIFY(FileState(file) == before);

    // Confirmed: a library with its own rows kept.
    env.msgs().expect(QStringLiteral("要把它作为资源库使用吗"), Msg::Yes);
    QCOMPARE(OpenLibraryFile(file), LibraryOpen::Opened);
    QVERIFY(env.msgs().pending().isEmpty());
    QVERIFY(!TableMissing());
    QSqlQuery q(Db::sharedDb());
    QVERIFY(q.exec(QStringLiteral("select uid from usys_users")) && q.next());
    // Trimmed, so that padding around the stored name does not matter.
    QCOMPARE(q.value(0).toString().trimmed(), QStringLiteral("admin"));
    QVERIFY(q.exec(QStringLiteral("select item from orders")) && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("tea"));
    Db::shared().close();
    // Confirming once is enough: with the system tables added, the file now passes as a library.
    QCOMPARE(CheckLibraryFile(file).state, LibraryFileState::Sound);

    // A database file without any table is somebody else's too.
    const QString bare = env.path(QStringLiteral("bare.tiq"));
    QVERIFY(CreateAccessFile(bare, LibraryPassword));
    QCOMPARE(CheckLibraryFile(bare).state, LibraryFileState::Foreign);
}

// Either the file or its folder is locked, not both. The folder matters because SQLite creates its
// journal or log beside the file.
void TestLibraryFiles::readOnly_data()
{
    QTest::addColumn<bool>("folderLocked");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("message");
    QTest::newRow("file") << false << int(LibraryFileState::ReadOnlyFile) << "是只读的";
    QTest::newRow("folder") << true << int(LibraryFileState::ReadOnlyFolder)
                            << "所在的文件夹";
}

void TestLibraryFiles::readOnly()
{
    QFETCH(bool, folderLocked);
    QFETCH(int, state);
    QFETCH(QString, message);
    // Outside the test's private program folder, which another user could not enter.
    QTemporaryDir outer;
    TestEnv env;
    const auto readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    // A folder needs the execute bits to be entered at all.
    const auto open = readOnly | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    const auto writable = QFile::WriteOwner;
    // QTemporaryDir makes a folder for its owner alone; the other user has to get through it to
    // reach the library.
    QVERIFY(QFile::setPermissions(outer.path(), open | writable));
    const QString folder = outer.filePath(QStringLiteral("shop"));
    const QString file = folder + QStringLiteral("/vazudez.tiq");
    QVERIFY(makeLibraryFile(file));
    // The bits are set only after the library is made, as making it needs write access to both.
    QVERIFY(QFile::setPermissions(file, folderLocked ? readOnly | writable : readOnly));
    QVERIFY(QFile::setPermissions(folder, folderLocked ? open : open | writable));
    const FileState before(file);
    {
        // The block limits the switch to the opening; the lines after it run as the original user
        // again.
        OtherUser user({folder, file});
        if (!user.ok())
            QSKIP("root cannot take another user's part here (setfsuid refused)");
        // Reading has to work for this user, so that the refusal can come only from the missing
        // right to write.
        QVERIFY2(QFile(file).open(QIODevice::ReadOnly), "the fixture cannot be read");
        QCOMPARE(int(CheckLibraryFile(file).state), state);
        env.msgs().expect(message);
        QCOMPARE(OpenLibraryFile(file), LibraryOpen::Refused);
    }
    // Gives the folder its write bit back, without which an ordinary user could not delete the
    // temporary files.
    QVERIFY(QFile::setPermissions(folder, open | writable));
    QVERIFY(env.msgs().pending().isEmpty());
    QCOMPARE(env.msgs().messages().first().icon, Msg::Icon::Error);
    QVERIFY(!Db::shared().isOpen());
    // The folder listing is compared as well, so a probe file left behind by the check would show.
    QVERIFY(FileState(file) == before);
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLibraryFiles)
#include "tst_libraryfiles.moc"
