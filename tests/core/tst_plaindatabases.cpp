/*
 * Opens outside data sources the way the program does and checks what becomes readable, what is
 * refused and with which message. Workbooks and dBase or Paradox folders become tables on the
 * shared connection, libraries chosen for import open on the separate Db::access() connection, and
 * ODBC and server sources are connected live. A test makes its source inside its own TestEnv
 * folder, opens it, queries the connection and, where the source must stay untouched, compares
 * hashes taken before and after. Refusals are checked for their reason, for leftover temp files
 * and for the state of the connection.
 */
#include "core/Connectdb.h"
#include "core/DataModule.h"
#include "core/Globals.h"
#include "core/PlainDatabases.h"
#include "core/ProgramSettings.h"
#include "core/ServerConnection.h"
#include "core/SystemTables.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/text/Passwords.h"
#include "support/BiffWorkbook.h"
#include "support/PlainDbFixtures.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTest>

using PlainDb::SourceKind;

namespace {

// Hashes the whole content, so equal results mean that no byte changed. A file that cannot be
// opened gives an empty array, while a readable one gives 32 bytes even if it is empty.
QByteArray hashOf(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Loading a source puts one file into this folder, so the tests count entries to see whether an
// old copy was dropped or a failed load left something behind.
QStringList tempFiles(const TestEnv &env)
{
    return QDir(env.path(QStringLiteral("temp"))).entryList(QDir::Files);
}

// Sorted, so the comparisons do not depend on the order in which the database lists its tables.
QStringList userTables()
{
    QStringList names;
    GetUserTableNames(names);
    names.sort();
    return names;
}

} // namespace

// Holds no shared members: the tests build their own TestEnv, declared ahead of the objects that
// use its files so that it is destroyed after them.
class TestPlainDatabases : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void workbookOpensReadOnly();
    void brokenSourceKeepsTheConnection();
    void memoColumnsAreNamedOnce();
    void workbookFormulasLoad();
    void connectionDialogLoadsFiles();
    void paradoxFolderByName();
    void accessFileForImport();
    void librarySourceIsOnlyRead();
    void librarySourceWholeAndLeftAlone();
    void fileDataSource();
    void serverSettings_data();
    void serverSettings();
    void serverConnection();
};

void TestPlainDatabases::workbookOpensReadOnly()
{
    TestEnv env;
    const QString file = env.path(QStringLiteral("goods.xlsx"));
    // The fixture makers return an error text, and an empty one means success; comparing with
    // QString() prints the reason when it fails.
    QCOMPARE(PlainDbFixtures::makeXlsx(file), QString());
    const QByteArray before = hashOf(file);
    QString error;
    QVERIFY2(OpenPlainDatabase(SourceKind::Excel, file, &error), qPrintable(error));
    QVERIFY(PlainDatabaseReadOnly());
    QCOMPARE(userTables(), QStringList({QStringLiteral("Sheet1$"), QStringLiteral("商品$")}));
    QCOMPARE(tempFiles(env).size(), 1);

    DataSet ds(Db::shared());
    // Sheets become tables whose names end in a dollar sign, so the name has to be quoted in
    // brackets.
    ds.setSql(QStringLiteral("select * from [商品$]"));
    ds.open();
    // Compares the date part alone, whatever time follows it in the text.
    QCOMPARE(ds.fieldByName(QStringLiteral("日期"))->asString().left(10),
             QStringLiteral("2008-03-05"));
    // Runs the three ways to begin a write through member pointers. A call that does not throw
    // reaches QFAIL, which leaves the test; one that throws must say that the data is read-only.
    for (auto attempt : {&DataSet::edit, &DataSet::append, &DataSet::deleteRecord}) {
        try {
            (ds.*attempt)();
            QFAIL("a write on a loaded workbook was accepted");
        } catch (const DataSetError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("只读")), qPrintable(e.message()));
        }
    }
    // Closed before the source is hashed and before the next source replaces the connection under
    // it.
    ds.close();
    QCOMPARE(hashOf(file), before);

    // Opening the next file drops the previous copy.
    const QString folder = env.path(QStringLiteral("dbf"));
    QCOMPARE(PlainDbFixtures::makeDbfFolder(folder), QString());
    QVERIFY2(OpenPlainDatabase(SourceKind::Dbase, folder, &error), qPrintable(error));
    QCOMPARE(userTables(), QStringList({QStringLiteral("goods")}));
    // Still one file and not two: the workbook's copy went when the folder's copy came.
    QCOMPARE(tempFiles(env).size(), 1);
    QSqlQuery q(Db::sharedDb());
    QVERIFY(q.exec(QStringLiteral("select MC from goods order by JS desc")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("苹果"));
}

// A source that cannot be loaded must leave the library that was open before in place, still
// writable, with no half-made copy in the temp folder.
void TestPlainDatabases::brokenSourceKeepsTheConnection()
{
    TestEnv env;
    TIQ_OPEN_FRESH(env, QStringLiteral("sqlite"));
    const QString library = Db::shared().target().file;
    const QString file = env.path(QStringLiteral("broken.xls"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The name fits a workbook but the content does not, so the refusal has to come from reading
    // the file.
    f.write("not a workbook");
    f.close();
    QString error;
    QVERIFY(!OpenPlainDatabase(SourceKind::Excel, file, &error));
    // The error names the file with the platform's own separators.
    QVERIFY2(error.contains(QDir::toNativeSeparators(file)), qPrintable(error));
    QCOMPARE(Db::shared().target().file, library);
    QVERIFY(!PlainDatabaseReadOnly());
    QCOMPARE(tempFiles(env), QStringList());
}

void TestPlainDatabases::memoColumnsAreNamedOnce()
{
    TestEnv env;
    const QString folder = env.path(QStringLiteral("dbf"));
    // The second argument asks for the variant of the folder in which goods has the BZ column.
    QCOMPARE(PlainDbFixtures::makeDbfFolder(folder, true), QString());
    env.msgs().expect(QStringLiteral("goods.BZ"));
    QString error;
    QVERIFY2(ConnectXBase(folder, &error), qPrintable(error));
    // One message for the column, although three rows are affected.
    QCOMPARE(env.msgs().messages().size(), 1);
    QVERIFY(!IsXBaseDB);
    QSqlQuery q(Db::sharedDb());
    // count(*) counts rows and count(BZ) skips nulls, so 3 and 0 mean that all rows were loaded
    // and the column exists but holds no values.
    QVERIFY(q.exec(QStringLiteral("select count(*), count(BZ) from goods")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 3);
    QCOMPARE(q.value(1).toInt(), 0);
}

// An .xls's computed columns load with their values; a result the file lacks is named.
void TestPlainDatabases::workbookFormulasLoad()
{
    TestEnv env;
    BiffWorkbook book;
    book.sheet(QStringLiteral("商品"));
    book.text(0, 0, QStringLiteral("金额"));
    book.text(0, 1, QStringLiteral("说明"));
    book.text(0, 2, QStringLiteral("在售"));
    // Row 0 holds the headings and row 1 one computed cell of each type: number, text and boolean.
    book.formulaNumber(1, 0, 3703.5);
    // With false the file carries no result for this formula, so the cell loads as null and its
    // column is named in the message.
    book.formulaText(1, 1, QStringLiteral("第3件"), false);
    book.formulaBoolean(1, 2, true);
    const QString file = env.path(QStringLiteral("goods.xls"));
    QCOMPARE(book.save(file), QString());
    env.msgs().expect(QStringLiteral("商品$.说明"));
    QString error;
    QVERIFY2(OpenPlainDatabase(SourceKind::Excel, file, &error), qPrintable(error));
    // The two columns whose results are in the file cause no message.
    QCOMPARE(env.msgs().messages().size(), 1);
    QSqlQuery q(Db::sharedDb());
    QVERIFY(q.exec(QStringLiteral("select 金额, 说明, 在售 from [商品$]")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toDouble(), 3703.5);
    QVERIFY(q.value(1).isNull());
    // A boolean result arrives as the number 1.
    QCOMPARE(q.value(2).toInt(), 1);
}

void TestPlainDatabases::connectionDialogLoadsFiles()
{
    TestEnv env;
    TDModule module;   // registers the openers, as at program start
    const QString folder = env.path(QStringLiteral("dbf"));
    QCOMPARE(PlainDbFixtures::makeDbfFolder(folder), QString());
    ConnectionChoice c;
    // In this dialog choice 3 leads to the dBase loader and 2, used below, to the Access one.
    c.driverIndex = 3;
    // The choice names a single file inside the folder, and the table takes the file's base name.
    c.database = QDir(folder).filePath(QStringLiteral("goods.dbf"));
    QString error;
    QVERIFY2(ConnectDatabase(c, &error), qPrintable(error));
    QVERIFY(PlainDatabaseReadOnly());
    QCOMPARE(userTables(), QStringList({QStringLiteral("goods")}));

    c.driverIndex = 2;
    c.database = env.path(QStringLiteral("notes.mdb"));
    QFile f(c.database);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Gives 31 × 200 = 6200 bytes under an Access file name, so it is the content that is refused
    // and not an empty file.
    f.write(QByteArray("plain text, not an Access file\n").repeated(200));
    f.close();
    QVERIFY(!ConnectDatabase(c, &error));
    QVERIFY2(error.contains(QStringLiteral("不是 Access 数据库文件")), qPrintable(error));
    // The refused file leaves the table loaded before it in place.
    QCOMPARE(userTables(), QStringList({QStringLiteral("goods")}));
}

void TestPlainDatabases::paradoxFolderByName()
{
    TestEnv env;
    const QString folder = env.path(QStringLiteral("px"));
    QCOMPARE(PlainDbFixtures::makeParadoxFolder(folder), QString());
    // ConnectParadox takes neither folder nor password, so both have to be registered before it is
    // called.
    RegisterParadoxDsn(folder);
    QCOMPARE(ParadoxDsnFolder(), folder);
    SetParadoxPassword(QStringLiteral("goods"), QStringLiteral("secret"));
    QString error;
    QVERIFY2(ConnectParadox(&error), qPrintable(error));
    QCOMPARE(userTables(), QStringList({QStringLiteral("goods")}));
    QSqlQuery q(Db::sharedDb());
    // Of the goods on sale the one with the fewest pieces comes first, so number, flag and text
    // columns must all have loaded properly for this name to appear.
    QVERIFY(q.exec(QStringLiteral("select 名称 from goods where 在售 = 1 order by 件数")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("梨"));
    QVERIFY(hashOf(QDir(folder).filePath(QStringLiteral("goods.db"))).size() > 0);
}

void TestPlainDatabases::accessFileForImport()
{
    TestEnv env;
    // A library with its system tables and two tables of its own, one named like a system
    // table in other letters.
    const QString library = env.path(QStringLiteral("other.tiq"));
    {
        Db::Connection c(QStringLiteral("make"));
        QString error;
        // The second argument of library() allows the file to be created; it does not exist yet.
        QVERIFY2(c.open(Db::Target::library(library, true), &error), qPrintable(error));
        CreateSystemTables(c);
        QSqlQuery q(c.db());
        QVERIFY(q.exec(QStringLiteral("create table spxx (id integer)")));
        // A filter that went by the prefix alone, or ignored the rest of the name, would hide this
        // table from the import.
        QVERIFY(q.exec(QStringLiteral("create table Usys_Log2 (id integer)")));
        // Closed before the file is opened again as an import source.
        c.close();
    }
    QVERIFY(OpenAccessFile(library));
    QStringList names;
    GetAccessTableNames(names);
    // Ignoring case puts spxx before Usys_Log2; a plain sort would put the capital U first.
    names.sort(Qt::CaseInsensitive);
    QCOMPARE(names, QStringList({QStringLiteral("spxx"), QStringLiteral("Usys_Log2")}));

    const QString foreign = env.path(QStringLiteral("foreign.mdb"));
    QFile f(foreign);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8192, 'x'));
    f.close();
    env.msgs().expect(QStringLiteral("不能打开库文件!"));
    QVERIFY(!OpenAccessFile(foreign));
    QVERIFY(env.msgs().pending().isEmpty());
    QCOMPARE(env.msgs().messages().last().icon, Msg::Icon::Error);
    // The library opened earlier in this test is no longer open either: a refused file leaves no
    // import source behind.
    QVERIFY(!Db::access().isOpen());
    QCOMPARE(tempFiles(env), QStringList());
}

// A library chosen as an import source is only read: a good one keeps every byte (no journal
// switch), an empty or cut-off one is refused with the reason and stays as it was.
void TestPlainDatabases::librarySourceIsOnlyRead()
{
    TestEnv env;
    const QString good = env.path(QStringLiteral("good.tiq"));
    {
        Db::Connection c(QStringLiteral("make"));
        QString error;
        QVERIFY2(c.open(Db::Target::library(good, true), &error), qPrintable(error));
        CreateSystemTables(c);
        QSqlQuery q(c.db());
        QVERIFY(q.exec(QStringLiteral("create table spxx (id integer, mc text)")));
        for (int i = 0; i < 300; ++i)
            QVERIFY(q.exec(QStringLiteral("insert into spxx values (%1, '礼品%1')").arg(i)));
        // A new library uses WAL mode, which SQLite records in the file itself. Going back to
        // delete mode first means that a switch to WAL on opening would change the hash.
        QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode = delete")));
        c.close();
    }
    const QByteArray before = hashOf(good);
    QVERIFY(OpenAccessFile(good));
    QSqlQuery q(Db::access().db());
    QVERIFY(q.exec(QStringLiteral("select count(*) from spxx")) && q.next());
    QCOMPARE(q.value(0).toInt(), 300);
    // Replacing the query releases its hold on the connection, which has to happen before that
    // connection is closed.
    q = QSqlQuery();
    CloseAccessFile();
    QCOMPARE(hashOf(good), before);

    const QString empty = env.path(QStringLiteral("empty.tiq"));
    QFile e(empty);
    QVERIFY(e.open(QIODevice::WriteOnly));
    // Opening for writing and closing at once leaves a file of zero bytes. SQLite accepts such a
    // file as a new database, so refusing it takes a check of its own.
    e.close();
    env.msgs().expect(QStringLiteral("不能打开库文件!"));
    QVERIFY(!OpenAccessFile(empty));
    // The expectation covers just the opening words of the message; the reason is looked up in the
    // recorded text.
    QVERIFY2(env.msgs().messages().last().text.contains(QStringLiteral("0 字节")),
             qPrintable(env.msgs().messages().last().text));
    // Still empty, so the attempt wrote no database header into it.
    QCOMPARE(QFileInfo(empty).size(), 0);

    const QString cut = env.path(QStringLiteral("cut.tiq"));
    QFile whole(good);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QFile c(cut);
    QVERIFY(c.open(QIODevice::WriteOnly));
    // Keeps the header but loses the second half of the pages, so the file looks like a database
    // at its start.
    c.write(bytes.left(bytes.size() / 2));
    c.close();
    const QByteArray cutBefore = hashOf(cut);
    env.msgs().expect(QStringLiteral("不能打开库文件!"));
    QVERIFY(!OpenAccessFile(cut));
    QVERIFY2(env.msgs().messages().last().text.contains(QStringLiteral("已损坏")),
             qPrintable(env.msgs().messages().last().text));
    QCOMPARE(hashOf(cut), cutBefore);
    QVERIFY(!Db::access().isOpen());
    QVERIFY(env.msgs().pending().isEmpty());
}

// A library source in WAL mode is read without a -wal or -shm file made beside it, and one
// with a garbled page among its data (which the look at its system tables does not reach) is
// refused with the reason before anything is read from it.
void TestPlainDatabases::librarySourceWholeAndLeftAlone()
{
    TestEnv env;
    const QString source = env.path(QStringLiteral("wal.tiq"));
    {
        Db::Connection c(QStringLiteral("make"));
        QString error;
        QVERIFY2(c.open(Db::Target::library(source, true), &error), qPrintable(error));
        CreateSystemTables(c);
        QSqlQuery q(c.db());
        // The rest of the test depends on WAL mode: without it no side files would be made, and
        // their absence would prove nothing.
        QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("wal"));
        QVERIFY(q.exec(QStringLiteral("create table spxx (id integer, mc text)")));
        // One transaction for all the rows, which spares 3000 separate commits.
        QVERIFY(q.exec(QStringLiteral("begin")));
        // arg() replaces both places, so row 7 holds 礼品7礼品7. This many rows spread the table over
        // many pages, which the damage further down relies on.
        for (int i = 0; i < 3000; ++i)
            QVERIFY(q.exec(QStringLiteral("insert into spxx values (%1, '礼品%1礼品%1')").arg(i)));
        QVERIFY(q.exec(QStringLiteral("commit")));
        q = QSqlQuery();
        c.close();
    }
    // The pattern also matches names that go on after .tiq, so a -wal or -shm file would appear in
    // the list.
    const auto besideSource = [&] {
        return QDir(env.path(QString())).entryList({QStringLiteral("wal.tiq*")}, QDir::Files);
    };
    // Closing the last connection makes SQLite merge the log into the file and remove it, so the
    // starting point is one file.
    QCOMPARE(besideSource(), QStringList({QStringLiteral("wal.tiq")}));
    const QByteArray before = hashOf(source);
    QVERIFY(OpenAccessFile(source));
    {
        QSqlQuery q(Db::access().db());
        QVERIFY(q.exec(QStringLiteral("select count(*) from spxx")) && q.next());
        QCOMPARE(q.value(0).toInt(), 3000);
    }
    // Looked at while the source is still open, since that is when side files would exist, and
    // again after closing.
    QCOMPARE(besideSource(), QStringList({QStringLiteral("wal.tiq")}));
    CloseAccessFile();
    QCOMPARE(besideSource(), QStringList({QStringLiteral("wal.tiq")}));
    QCOMPARE(hashOf(source), before);

    // A page of the goods' rows garbled: the table is the last thing written, so the page
    // before the last holds some of them.
    const QString garbled = env.path(QStringLiteral("garbled.tiq"));
    QVERIFY(QFile::copy(source, garbled));
    {
        QFile f(garbled);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Starts 16 bytes into the second page from the end and writes 1000, staying within that
        // page. In a file of 40960 bytes the page begins at 32768 and bytes 32784 to 33783 are
        // overwritten.
        QVERIFY(f.seek(f.size() - 2 * 4096 + 16));
        f.write(QByteArray(1000, '\x5a'));
    }
    // Taken after the damage, as the refusal must leave the garbled file as it found it.
    const QByteArray garbledBefore = hashOf(garbled);
    env.msgs().expect(QStringLiteral("不能打开库文件!"));
    QVERIFY(!OpenAccessFile(garbled));
    const QString said = env.msgs().messages().last().text;
    QVERIFY2(said.contains(QStringLiteral("已损坏")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("garbled.tiq")), qPrintable(said));
    QVERIFY(!Db::access().isOpen());
    QCOMPARE(hashOf(garbled), garbledBefore);
    QCOMPARE(QDir(env.path(QString())).entryList({QStringLiteral("garbled.tiq*")}, QDir::Files),
             QStringList({QStringLiteral("garbled.tiq")}));
    QVERIFY(env.msgs().pending().isEmpty());
}

void TestPlainDatabases::fileDataSource()
{
    TestEnv env;
    // Without the driver the source cannot be opened at all, so the test is skipped and not
    // failed.
    if (!QFile::exists(QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so")))
        QSKIP("the SQLite ODBC driver (libsqliteodbc) is not installed");
    const QString database = env.path(QStringLiteral("shop.sqlite"));
    {
        Db::Connection c(QStringLiteral("make"));
        QString error;
        QVERIFY2(c.open(Db::Target::library(database, true), &error), qPrintable(error));
        QSqlQuery q(c.db());
        QVERIFY(q.exec(QStringLiteral("create table khxx (khmc text)")));
        c.close();
    }
    const QString dsn = env.path(QStringLiteral("shop.dsn"));
    QFile f(dsn);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A file data source is a small text file in ini form; the database path is filled in here.
    f.write(QStringLiteral("[ODBC]\nDRIVER=SQLite3\nDATABASE=%1\n").arg(database).toUtf8());
    f.close();
    bool asked = false;
    QString error;
    // The callback notes that it was called. This file names all that is needed, so the program
    // must connect without asking.
    QVERIFY2(OpenFileDataSource(dsn, [&asked] { asked = true; return QString(); }, &error),
             qPrintable(error));
    QVERIFY(!asked);
    // The source is connected through ODBC and not loaded as a copy, which is why the row inserted
    // below can show up.
    QCOMPARE(Db::shared().kind(), Db::Kind::Odbc);
    QVERIFY(userTables().contains(QStringLiteral("khxx")));
    // Live: a row written meanwhile by another program is seen at once.
    {
        Db::Connection c(QStringLiteral("other"));
        QVERIFY(c.open(Db::Target::library(database)));
        QSqlQuery q(c.db());
        QVERIFY(q.exec(QStringLiteral("insert into khxx values ('张三')")));
        c.close();
    }
    QSqlQuery q(Db::sharedDb());
    QVERIFY(q.exec(QStringLiteral("select khmc from khxx")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("张三"));
    // Gives up the result before the next call tries another source.
    q.finish();

    // A data source file that does not exist must fail with a reason, even when no callback is
    // given.
    QVERIFY(!OpenFileDataSource(env.path(QStringLiteral("missing.dsn")), {}, &error));
    QVERIFY(!error.isEmpty());
}

// Whole numbers from 1 to 15 are kept and anything else becomes 2. A value past the end is not
// pulled back to it: 16 gives 2, not 15.
void TestPlainDatabases::serverSettings_data()
{
    QTest::addColumn<QString>("timeout");   // "<none>": no [DATABASE] section at all
    QTest::addColumn<int>("expected");
    QTest::newRow("empty section") << "<none>" << 2;
    QTest::newRow("zero") << "0" << 2;
    QTest::newRow("negative") << "-3" << 2;
    QTest::newRow("too long") << "16" << 2;
    QTest::newRow("not a number") << "abc" << 2;
    QTest::newRow("fifteen kept") << "15" << 15;
    QTest::newRow("one kept") << "1" << 1;
}

void TestPlainDatabases::serverSettings()
{
    QFETCH(QString, timeout);
    QFETCH(int, expected);
    TestEnv env;
    ProfileFile ini = ProgramIni();
    // The marker row writes nothing, so the settings are read from an ini file without these
    // entries and the defaults must appear.
    if (timeout != QLatin1String("<none>")) {
        iniWrite(ini, Ini::Timeout, timeout);
        iniWrite(ini, Ini::ServerName, QStringLiteral("shop-server:6000"));
    }
    const ServerSettings s = ReadServerSettings();
    QCOMPARE(s.timeout, expected);
    if (timeout == QLatin1String("<none>")) {
        QCOMPARE(s.server, QStringLiteral("127.0.0.1"));
        QCOMPARE(s.userName, QStringLiteral("sa"));
        QCOMPARE(s.database, QStringLiteral("vazudez"));
        // The default password is held in encoded form and handed out decoded.
        QCOMPARE(s.password, DecodePassword(QStringLiteral("830275")));
    } else {
        // Host and port stay together as one text in the settings.
        QCOMPARE(s.server, QStringLiteral("shop-server:6000"));
    }
}

void TestPlainDatabases::serverConnection()
{
    // Comes first, so nothing is set up on a machine without the test server.
    TIQ_REQUIRE_POSTGRES();
    TestEnv env;
    const Db::Target pg = TestDb::postgresTarget();
    ProfileFile ini = ProgramIni();
    // The ini file keeps host and port in one entry, joined by a colon.
    iniWrite(ini, Ini::ServerName, pg.host + QLatin1Char(':') + QString::number(pg.port));
    iniWrite(ini, Ini::DatabaseName, pg.database);
    iniWrite(ini, Ini::DbUserName, pg.user);
    // A password with the separators of a connection string stays one value.
    iniWrite(ini, Ini::DbPassword, EncodePassword(QStringLiteral("a;b c'd")));
    iniWrite(ini, Ini::Timeout, QStringLiteral("3"));

    bool ready = false;
    bool asked = false;
    // The callback stands for the connection dialog. With usable settings it must not be called,
    // and timeout and password must reach the connection unchanged.
    QVERIFY(ConnectServerDatabase([&asked] { asked = true; return false; }, &ready));
    QVERIFY(!asked);
    QCOMPARE(Db::shared().kind(), Db::Kind::PostgreSql);
    QCOMPARE(Db::shared().target().connectTimeout, 3);
    QCOMPARE(Db::shared().target().password, QStringLiteral("a;b c'd"));

    // A database that is not there: the connection dialog decides.
    iniWrite(ini, Ini::DatabaseName, QStringLiteral("no_such_database_here"));
    // Set to true beforehand, so the check below shows that the failed call itself cleared it.
    ready = true;
    QVERIFY(!ConnectServerDatabase([&asked] { asked = true; return false; }, &ready));
    QVERIFY(asked);
    QVERIFY(!ready);
    // The connection made with the good settings is gone after the failed attempt.
    QVERIFY(!Db::shared().isOpen());
    asked = false;
    // The callback's answer decides the outcome: false above made the call fail, true here makes
    // it succeed and sets ready.
    QVERIFY(ConnectServerDatabase([&asked] { asked = true; return true; }, &ready));
    QVERIFY(asked);
    QVERIFY(ready);
}

// No windows are shown, so a main with just a QCoreApplication is enough and the tests need no
// display.
QTEST_GUILESS_MAIN(TestPlainDatabases)
#include "tst_plaindatabases.moc"
