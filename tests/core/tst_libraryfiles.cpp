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
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

namespace {

// What a backup file holds, read on a connection of its own.
QString integrityOf(const QString &file, QStringList *names = nullptr)
{
    sqlite3 *db = nullptr;
    QString answer;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW)
            answer = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        if (names && sqlite3_prepare_v2(db, "select name from shop order by name", -1, &st,
                                        nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW)
                names->append(QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(st, 0))));
            sqlite3_finalize(st);
        }
    }
    sqlite3_close(db);
    return answer;
}

// A library under `file` with a table "shop" holding the committed names, open on the shared
// connection.
void openLibraryWith(const QString &file, const QStringList &names)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QString error;
    QVERIFY2(Db::shared().open(Db::Target::library(file, true), &error), qPrintable(error));
    QSqlQuery q(Db::sharedDb());
    QVERIFY(q.exec(QStringLiteral("create table shop (name text)")));
    for (const QString &n : names) {
        q.prepare(QStringLiteral("insert into shop values (?)"));
        q.addBindValue(n);
        QVERIFY(q.exec());
    }
}

QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.part*"), QStringLiteral("~*")},
                                  QDir::Files | QDir::Hidden);
}

} // namespace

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
    void tempFileName();
};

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
    IsSQLServer = true;
    NoSystemTables = true;
    env.msgs().expect(QStringLiteral("数据库资源库文件\"") + made
                      + QStringLiteral("\"创建完成，欢迎使用!"));
    QVERIFY(CreateLibrary([&env, typed] { return env.path(typed); }));
    QVERIFY(env.msgs().pending().isEmpty());
    QCOMPARE(env.msgs().messages().first().icon, Msg::Icon::Information);
    QVERIFY(QFile::exists(env.path(made)));
    QCOMPARE(Db::shared().target().file, env.path(made));
    QVERIFY(LoggedIn);
    QCOMPARE(CurDBFileName, env.path(made));
    QVERIFY(!IsSQLServer);
    QVERIFY(!NoSystemTables);
    QVERIFY(!TableMissing());
    QSqlQuery q(Db::sharedDb());
    QVERIFY(q.exec(QStringLiteral("select uid from usys_users")));
    QVERIFY(q.next());
}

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
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("keep");
    f.close();
    env.msgs().expect(QStringLiteral("数据库资源文件已经存在，请选择其他文件名!"));
    QVERIFY(!CreateLibrary([&env] { return env.path(QStringLiteral("old")); }));
    QCOMPARE(env.msgs().messages().last().caption, QStringLiteral("错误"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("keep"));
    f.close();

    // A folder that does not exist: the creation fails and the open library stays.
    env.msgs().expect(QStringLiteral("数据库资源库文件文件创建失败!"));
    QVERIFY(!CreateLibrary([&env] { return env.path(QStringLiteral("no/such/new.tiq")); }));
    QCOMPARE(env.msgs().messages().last().icon, Msg::Icon::Error);
    QVERIFY(env.msgs().pending().isEmpty());
    QCOMPARE(Db::shared().target().file, open);
    QVERIFY(!LoggedIn);
}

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
    QCOMPARE(BackupFileName(library, QDateTime(QDate(2008, 3, 5), QTime(14, 7, 59))), backup);
}

void TestLibraryFiles::backupToFolder()
{
    TestEnv env;
    Clock::set(QDateTime(QDate(2008, 3, 5), QTime(14, 7)));
    openLibraryWith(env.path(QStringLiteral("data/vazudez.tiq")),
                    {QStringLiteral("a"), QStringLiteral("b")});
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
    QVERIFY(!QFile::exists(target + QStringLiteral("-wal")));

    // The same minute again: refused, the first copy untouched.
    QVERIFY(Db::shared().commitTransaction());
    env.msgs().expect(QStringLiteral("数据库文件") + target + QStringLiteral("已经存在！"));
    BackupToFolder();
    QVERIFY(env.msgs().pending().isEmpty());
    names.clear();
    integrityOf(target, &names);
    QCOMPARE(names.size(), 2);
}

void TestLibraryFiles::backupOfAnAbsoluteName()
{
    TestEnv env;
    QTemporaryDir elsewhere;
    Clock::set(QDateTime(QDate(2008, 3, 5), QTime(14, 7)));
    const QString library = elsewhere.filePath(QStringLiteral("branch.tiq"));
    openLibraryWith(library, {QStringLiteral("x")});
    CurDBFileName = library;
    QString proposed;
    const QString chosen = env.path(QStringLiteral("copy.tiq"));
    env.msgs().expect(QStringLiteral("备份成功！"));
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
    QDir().mkpath(out);

    // The library file is gone (or was never there).
    CurDBFileName = QStringLiteral("data\\missing.tiq");
    const QString target = out + QStringLiteral("/a.tiq");
    env.msgs().expect(QStringLiteral("数据库文件") + target + QStringLiteral("备份失败！"));
    BackupDatabase([&](const QString &) { return target; });
    QVERIFY(env.msgs().pending().isEmpty());
    QCOMPARE(env.msgs().messages().last().icon, Msg::Icon::Error);
    QVERIFY(!QFile::exists(target));
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());

    // Not a database: the copy fails its check and no part of it stays.
    QFile junk(env.path(QStringLiteral("junk.tiq")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray("这不是数据库。").repeated(400));
    junk.close();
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
    QFile blocker(env.path(QStringLiteral("backup")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        BackupToFolder();
        QFAIL("no error");
    } catch (const LibraryFileError &e) {
        QCOMPARE(e.message(), QStringLiteral("Cannot create backup"));
    }
    QVERIFY(env.msgs().messages().isEmpty());
}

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

QTEST_GUILESS_MAIN(TestLibraryFiles)
#include "tst_libraryfiles.moc"
