// Emptying the shop's data and putting a backup back in the library's place: what is deleted
// and what is kept, the backup that must come first, and a library that is always either the
// old one or the whole backup.

#include "shop/Init.h"
#include "shop/bfhf.h"

#include "core/Globals.h"
#include "core/LibraryFiles.h"
#include "core/Login.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "shop/Globalsjxc.h"
#include "platform/ui/WorkProgress.h"
#include "support/FullDisk.h"
#include "support/ProgressWatch.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QScopeGuard>
#include <QTest>

namespace {

const QString BusinessQuestion = QStringLiteral("确定要删除业务数据吗?");
const QString EverythingQuestion
    = QStringLiteral("确定要删除系统中的所有的数据（包括基础数据）吗?");
const QString ServerAdvice = QStringLiteral("请使用PostgreSQL的管理工具进行数据备份!");
const QString InvalidFile = QStringLiteral("无效的数据库格式，请确认!");
const QString RestoreQuestion = QStringLiteral("确认将选中的库件恢复到系统中吗?");

// Bills of every kind on top of the small shop, so that each business table has rows to lose.
constexpr TestShop::Size Busy{40, 60, 30, 10, 10, 4, 4, 3};

// Tables that neither scope touches.
const QStringList NeverTouched = {"gsxx",  "hygl",    "hykxx",    "hyxf",         "hyjf",
                                  "shdj",  "spxx_img", "tempsp",  "tempspxf",     "usys_system",
                                  "usys_users", "usys_dict"};

int count(const QString &table)
{
    return TestDb::scalar(QStringLiteral("select count(*) from ") + table).toInt();
}

QHash<QString, int> counts(const QStringList &tables)
{
    QHash<QString, int> result;
    for (const QString &t : tables)
        result.insert(t, count(t));
    return result;
}

QStringList backups(const TestEnv &env)
{
    return QDir(env.path("backup")).entryList({QStringLiteral("*.tiq")}, QDir::Files);
}

// What a program start does: the connection on the library again, nothing cached.
void reopen()
{
    const Db::Target target = Db::shared().target();
    Db::shared().close();
    QString error;
    QVERIFY2(Db::shared().open(target, &error), qPrintable(error));
}

void addKinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

} // namespace

class TestUpkeep : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initialiseEmptiesExactlyItsTables_data();
    void initialiseEmptiesExactlyItsTables();
    void initialiseStopsWithoutDeleting_data();
    void initialiseStopsWithoutDeleting();
    void initialiseFailureMidwayDeletesNothing_data();
    void initialiseFailureMidwayDeletesNothing();
    void backupsOfOneMinuteEachGetTheirOwnFile();

    void restorePutsBackupInPlace();
    void largeCopyShowsProgress();
    void restoreRefusesWhatIsNotASoundLibrary_data();
    void restoreRefusesWhatIsNotASoundLibrary();
    void restoreDoesNothingWithoutFileOrYes();
    void restoreFailedCopyKeepsLibraryOpen();
    void fullDiskSaysSoInChinese();
    void serverHasNoLibraryFile();
};

void TestUpkeep::initialiseEmptiesExactlyItsTables_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("scope");
    for (const char *kind : {"sqlite", "postgres"}) {
        QTest::addRow("%s business", kind) << QString::fromLatin1(kind) << 0;
        QTest::addRow("%s everything", kind) << QString::fromLatin1(kind) << 1;
    }
}

void TestUpkeep::initialiseEmptiesExactlyItsTables()
{
    QFETCH(QString, kind);
    QFETCH(int, scope);
    TestEnv env;
    const QString opened = TestShop::open(env, kind, Db::shared(), Busy);
    if (opened.startsWith(QLatin1String("SKIP:")))
        QSKIP(qPrintable(opened.mid(5)));
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    CurDBFileName = QStringLiteral("data/vazudez.tiq");
    Clock::set(QDateTime(QDate(2007, 3, 5), QTime(14, 7)));
    // A few rows where the small shop has none, so that keeping them means something.
    QVERIFY(TestDb::exec("insert into gsxx(gsmc) values ('礼品小屋')"));
    QVERIFY(TestDb::exec("insert into tempsp(id, spmc, czy) values ('0101001', '音乐盒', 'admin')"));
    QVERIFY(count("lsxsd") > 0 && count("jhd") > 0 && count("kc") > 0 && count("ghsfk") > 0);
    QVERIFY(TestDb::scalar("select count(*) from ghsxx where lwje<>0").toInt() > 0);

    const InitScope initScope = InitScope(scope);
    const QStringList masters = InitPartnerTables() + InitBaseTables();
    const QHash<QString, int> mastersBefore = counts(masters);
    const QHash<QString, int> keptBefore = counts(NeverTouched);
    const QString question = initScope == InitScope::Everything ? EverythingQuestion
                                                                  : BusinessQuestion;
    env.msgs().expect(question, Msg::Yes);
    if (kind == "postgres")
        env.msgs().expect(ServerAdvice);
    else
        env.msgs().expect(QStringLiteral("备份成功"));
    env.msgs().expect(question, Msg::Yes);
    QList<int> steps;
    QVERIFY(InitialiseShop(initScope, Db::shared(), [&](int s) { steps << s; }));
    QVERIFY2(env.msgs().pending().isEmpty(), qPrintable(env.msgs().pending().join('|')));
    QCOMPARE(steps.size(), 27);
    QCOMPARE(steps.first(), 1);
    QCOMPARE(steps.at(25), 26);
    QCOMPARE(steps.last(), initScope == InitScope::Everything ? 29 : 27);
    if (kind == "sqlite")
        QCOMPARE(backups(env), QStringList{QStringLiteral("vazudez0703051407.tiq")});

    reopen();
    for (const QString &t : InitBusinessTables())
        QVERIFY2(count(t) == 0, qPrintable(t));
    for (const QString &t : NeverTouched)
        QVERIFY2(count(t) == keptBefore.value(t), qPrintable(t));
    for (const QString &t : masters) {
        const int expected = initScope == InitScope::Everything ? 0 : mastersBefore.value(t);
        QVERIFY2(count(t) == expected, qPrintable(t));
    }
    if (initScope == InitScope::Business) {
        QCOMPARE(TestDb::scalar("select count(*) from khxx where lwje<>0").toInt(), 0);
        QCOMPARE(TestDb::scalar("select count(*) from ghsxx where lwje<>0").toInt(), 0);
        QCOMPARE(TestDb::scalar("select count(*) from spxx where kc<>0").toInt(), 0);
    }
    const QString logType = initScope == InitScope::Everything
        ? QStringLiteral("删除所有业务数据和基础数据")
        : QStringLiteral("删除所有业务数据");
    QCOMPARE(TestDb::scalar(QStringLiteral("select count(*) from usys_log where %1=? and %2=?")
                                .arg(Db::dialect().quoteName(QStringLiteral("类型")),
                                     Db::dialect().quoteName(QStringLiteral("应用名称"))),
                            {logType, QStringLiteral("系统初始化")})
                 .toInt(),
             1);
    QVERIFY(PromptText.isEmpty());
}

void TestUpkeep::initialiseStopsWithoutDeleting_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("no at the first question") << "first";
    QTest::newRow("no at the second question") << "second";
    QTest::newRow("backup folder cannot be made") << "folder";
    QTest::newRow("backup copy fails") << "copy";
}

void TestUpkeep::initialiseStopsWithoutDeleting()
{
    QFETCH(QString, how);
    TestEnv env;
    QVERIFY(TestShop::open(env, "sqlite", Db::shared(), Busy).isEmpty());
    CurDBFileName = QStringLiteral("data/vazudez.tiq");
    const QStringList all = InitBusinessTables() + InitPartnerTables() + InitBaseTables();
    const QHash<QString, int> before = counts(all);
    if (how == "folder") {
        // A file where the backup folder should be: the folder cannot be made.
        QFile blocker(env.path("backup"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
    }
    env.msgs().expect(BusinessQuestion, how == "first" ? Msg::No : Msg::Yes);
    if (how == "second") {
        env.msgs().expect(QStringLiteral("备份成功"));
        env.msgs().expect(BusinessQuestion, Msg::No);
    } else if (how == "folder") {
        env.msgs().expect(QStringLiteral("无法创建备份文件夹"));
    } else if (how == "copy") {
        // The library's name leads nowhere: nothing can be copied.
        CurDBFileName = QStringLiteral("data/gone.tiq");
        env.msgs().expect(QStringLiteral("备份失败！"));
    }
    QVERIFY(!InitialiseShop(InitScope::Business));
    QVERIFY2(env.msgs().pending().isEmpty(), qPrintable(env.msgs().pending().join('|')));
    QCOMPARE(counts(all), before);
    // The backup made before the No stays.
    QCOMPARE(backups(env).size(), how == "second" ? 1 : 0);
}

void TestUpkeep::initialiseFailureMidwayDeletesNothing_data() { addKinds(); }

void TestUpkeep::initialiseFailureMidwayDeletesNothing()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    const QStringList all = InitBusinessTables() + InitPartnerTables() + InitBaseTables();
    // kcjs comes after kc and the bills: the deletes before it must be undone.
    QVERIFY(TestDb::exec("drop table kcjs"));
    QStringList present = all;
    present.removeAll(QStringLiteral("kcjs"));
    const QHash<QString, int> before = counts(present);
    QVERIFY(before.value("kc") > 0);
    int reached = 0;
    const QString error = DeleteShopData(Db::shared(), InitScope::Everything,
                                         [&](int s) { reached = s; });
    QVERIFY(!error.isEmpty());
    QCOMPARE(reached, 21);
    QCOMPARE(counts(present), before);
    // The connection is usable afterwards: no transaction was left open.
    QVERIFY(!Db::shared().inTransaction());
}

// A backup of the same minute is already there (a manual one, or one of an earlier
// initialisation): the initialisation still writes its own backup, holding the data it then
// deletes, and a manual backup right after gets a name of its own too.
void TestUpkeep::backupsOfOneMinuteEachGetTheirOwnFile()
{
    TestEnv env;
    QVERIFY(TestShop::open(env, "sqlite", Db::shared(), Busy).isEmpty());
    CurDBFileName = QStringLiteral("data/vazudez.tiq");
    Clock::set(QDateTime(QDate(2007, 3, 5), QTime(14, 7, 5)));
    env.msgs().expect(QStringLiteral("备份成功"));
    BackupLibraryToFolder();
    QCOMPARE(backups(env), QStringList{QStringLiteral("vazudez0703051407.tiq")});
    // Sales entered after that backup.
    QVERIFY(TestDb::exec("insert into gsxx(gsmc) values ('礼品小屋')"));
    const int sales = count("lsxsd");
    QVERIFY(sales > 0);

    Clock::set(QDateTime(QDate(2007, 3, 5), QTime(14, 7, 30)));
    env.msgs().expect(BusinessQuestion, Msg::Yes);
    env.msgs().expect(QStringLiteral("vazudez070305140730.tiq备份成功"));
    env.msgs().expect(BusinessQuestion, Msg::Yes);
    QVERIFY(InitialiseShop(InitScope::Business));
    QVERIFY2(env.msgs().pending().isEmpty(), qPrintable(env.msgs().pending().join('|')));
    QCOMPARE(count("lsxsd"), 0);
    {
        // The initialisation's backup holds what it deleted.
        QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "initcopy");
        copy.setDatabaseName(env.path("backup/vazudez070305140730.tiq"));
        QVERIFY(copy.open());
        QSqlQuery q(copy);
        QVERIFY(q.exec("select count(*) from lsxsd") && q.next());
        QCOMPARE(q.value(0).toInt(), sales);
        QVERIFY(q.exec("select count(*) from gsxx where gsmc='礼品小屋'") && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    }
    QSqlDatabase::removeDatabase("initcopy");

    env.msgs().expect(QStringLiteral("vazudez070305140730-2.tiq备份成功"));
    BackupLibraryToFolder();
    QVERIFY2(env.msgs().pending().isEmpty(), qPrintable(env.msgs().pending().join('|')));
    QCOMPARE(backups(env), QStringList({QStringLiteral("vazudez0703051407.tiq"),
                                        QStringLiteral("vazudez070305140730-2.tiq"),
                                        QStringLiteral("vazudez070305140730.tiq")}));
}

void TestUpkeep::restorePutsBackupInPlace()
{
    TestEnv env;
    QVERIFY(TestShop::openLibrary(env).isEmpty());
    CurDBFileName = QStringLiteral("data/vazudez.tiq");
    int quits = 0;
    SetLoginQuitHook([&] { ++quits; });
    env.msgs().expect(QStringLiteral("备份成功"));
    QVERIFY(BackupToFolder());
    const QString backup = env.path("backup/") + backups(env).value(0);
    const int goods = count("spxx");
    QVERIFY(TestDb::exec("insert into spxx(id, spmc) values ('9900001', '新商品')"));
    QCOMPARE(count("spxx"), goods + 1);

    env.msgs().expect(RestoreQuestion, Msg::Yes);
    env.msgs().expect(QStringLiteral("数据库文件") + QDir::toNativeSeparators(
                          env.path("data/vazudez.tiq"))
                      + QStringLiteral("恢复成功! \n系统关闭后，请重新登录!"));
    QCOMPARE(RestoreLibrary(backup), RestoreResult::Restored);
    SetLoginQuitHook(nullptr);
    QVERIFY2(env.msgs().pending().isEmpty(), qPrintable(env.msgs().pending().join('|')));
    QCOMPARE(quits, 1);
    QVERIFY(Db::shared().isOpen());
    QCOMPARE(count("spxx"), goods);
    Db::shared().close();
    QCOMPARE(LibraryIntegrityProblems(env.path("data/vazudez.tiq")), QString());
    // Nothing of the copy is left beside the library.
    QCOMPARE(QDir(env.path("data")).entryList(QDir::Files),
             QStringList{QStringLiteral("vazudez.tiq")});
}

void TestUpkeep::restoreRefusesWhatIsNotASoundLibrary_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("a text file") << "text";
    QTest::newRow("a database without usys_system") << "foreign";
    QTest::newRow("a damaged library") << "damaged";
}

void TestUpkeep::restoreRefusesWhatIsNotASoundLibrary()
{
    QFETCH(QString, what);
    TestEnv env;
    QVERIFY(TestShop::openLibrary(env).isEmpty());
    CurDBFileName = QStringLiteral("data/vazudez.tiq");
    const QString file = env.path("candidate.tiq");
    if (what == "text") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("这不是数据库\n");
    } else if (what == "foreign") {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "foreign");
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec("create table spxx(spid text)"));
            db.close();
        }
        QSqlDatabase::removeDatabase("foreign");
    } else {
        // A copy whose goods table has a destroyed page: it opens and has usys_system.
        QString error;
        QVERIFY2(CopyLibraryOnline(env.path("data/vazudez.tiq"), file, &error), qPrintable(error));
        const int page = TestDb::scalar("pragma page_size").toInt();
        const int root = TestDb::scalar(
            "select rootpage from sqlite_master where type='table' and name='spxx'").toInt();
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(qint64(root - 1) * page));
        f.write(QByteArray(page, '\x5a'));
    }
    const int goods = count("spxx");
    env.msgs().expect(InvalidFile);
    QCOMPARE(RestoreLibrary(file), RestoreResult::Invalid);
    QCOMPARE(env.msgs().messages().constFirst().icon, Msg::Icon::Error);
    QVERIFY(Db::shared().isOpen());
    QCOMPARE(count("spxx"), goods);
}

void TestUpkeep::restoreDoesNothingWithoutFileOrYes()
{
    TestEnv env;
    QVERIFY(TestShop::openLibrary(env).isEmpty());
    CurDBFileName = QStringLiteral("data/vazudez.tiq");
    int quits = 0;
    SetLoginQuitHook([&] { ++quits; });
    for (const QString &name : {QString(), QStringLiteral("  "), env.path("nothing.tiq")})
        QCOMPARE(RestoreLibrary(name), RestoreResult::Nothing);
    QVERIFY(env.msgs().messages().isEmpty());

    env.msgs().expect(QStringLiteral("备份成功"));
    QVERIFY(BackupToFolder());
    QVERIFY(TestDb::exec("insert into spxx(id, spmc) values ('9900001', '新商品')"));
    const int goods = count("spxx");
    env.msgs().expect(RestoreQuestion, Msg::No);
    QCOMPARE(RestoreLibrary(env.path("backup/") + backups(env).value(0)), RestoreResult::Declined);
    SetLoginQuitHook(nullptr);
    QCOMPARE(quits, 0);
    QCOMPARE(count("spxx"), goods);
}

void TestUpkeep::restoreFailedCopyKeepsLibraryOpen()
{
    TestEnv env;
    QVERIFY(TestShop::openLibrary(env).isEmpty());
    CurDBFileName = QStringLiteral("data/vazudez.tiq");
    int quits = 0;
    SetLoginQuitHook([&] { ++quits; });
    env.msgs().expect(QStringLiteral("备份成功"));
    QVERIFY(BackupToFolder());
    QVERIFY(TestDb::exec("insert into spxx(id, spmc) values ('9900001', '新商品')"));
    const int goods = count("spxx");
    // The copy leaves half a file behind and fails, as a full disk would.
    auto failingCopy = [](const QString &, const QString &target, QString *error) {
        QFile half(target);
        if (half.open(QIODevice::WriteOnly))
            half.write("SQLite format 3");
        *error = QStringLiteral("磁盘已满");
        return false;
    };
    env.msgs().expect(RestoreQuestion, Msg::Yes);
    env.msgs().expect(QStringLiteral("数据库文件恢复失败！"));
    QCOMPARE(RestoreLibrary(env.path("backup/") + backups(env).value(0), Db::shared(),
                            failingCopy),
             RestoreResult::Failed);
    SetLoginQuitHook(nullptr);
    QVERIFY(env.msgs().texts().last().contains(QStringLiteral("磁盘已满")));
    QCOMPARE(quits, 0);
    QVERIFY(Db::shared().isOpen());
    QCOMPARE(count("spxx"), goods);
    QVERIFY(TestDb::exec("insert into spxx(id, spmc) values ('9900002', '又一件')"));
    QCOMPARE(QDir(env.path("data")).entryList({QStringLiteral("~*")}, QDir::Files),
             QStringList());
}

// A backup or a restore that finds no room on the disk says so in the words the bookings use,
// leaves no part of its copy behind and keeps the library as it was.
void TestUpkeep::fullDiskSaysSoInChinese()
{
    TestEnv env;
    QVERIFY(TestShop::openLibrary(env).isEmpty());
    CurDBFileName = QStringLiteral("data/vazudez.tiq");
    const QString diskFull = QStringLiteral("磁盘已满，数据没有写入。请清理磁盘空间后再试。");
    Tfrmbfhf w;
    const auto button = [&w](const char *text) {
        for (QPushButton *b : w.findChildren<QPushButton *>())
            if (b->text() == QString::fromUtf8(text))
                return b;
        return static_cast<QPushButton *>(nullptr);
    };
    QVERIFY(QDir().mkpath(env.path("backup")));
    {
        FullDisk full(env.path("backup/"));
        QVERIFY(full.active());
        env.msgs().expect(QStringLiteral("备份失败！\n") + diskFull);
        button("开始备份")->click();
        QVERIFY(full.refusals() > 0);
    }
    QVERIFY2(env.msgs().pending().isEmpty(), qPrintable(env.msgs().pending().join('|')));
    QCOMPARE(env.msgs().messages().last().icon, Msg::Icon::Error);
    QCOMPARE(QDir(env.path("backup")).entryList(QDir::Files | QDir::Hidden), QStringList());

    env.msgs().expect(QStringLiteral("备份成功"));
    QVERIFY(BackupToFolder());
    const int goods = count("spxx");
    QVERIFY(TestDb::exec("insert into spxx(id, spmc) values ('9900001', '新商品')"));
    int quits = 0;
    SetLoginQuitHook([&] { ++quits; });
    w.findChild<QLineEdit *>(QStringLiteral("Edit2"))
        ->setText(env.path("backup/") + backups(env).value(0));
    {
        FullDisk full(env.path("data/~"));
        env.msgs().expect(RestoreQuestion, Msg::Yes);
        env.msgs().expect(QStringLiteral("数据库文件恢复失败！\n") + diskFull);
        button("开始恢复")->click();
        QVERIFY(full.refusals() > 0);
    }
    SetLoginQuitHook(nullptr);
    QVERIFY2(env.msgs().pending().isEmpty(), qPrintable(env.msgs().pending().join('|')));
    for (const QString &text : env.msgs().texts())
        QVERIFY2(!text.contains(QStringLiteral("full")), qPrintable(text));
    QCOMPARE(quits, 0);
    QVERIFY(Db::shared().isOpen());
    QCOMPARE(count("spxx"), goods + 1);
    QCOMPARE(QDir(env.path("data")).entryList({QStringLiteral("~*")}, QDir::Files | QDir::Hidden),
             QStringList());
}

void TestUpkeep::serverHasNoLibraryFile()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "postgres");
    CurDBFileName = QStringLiteral("data/vazudez.tiq");
    QFile f(env.path("some.tiq"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    env.msgs().expect(ServerAdvice);
    BackupLibraryToFolder();
    env.msgs().expect(ServerAdvice);
    QCOMPARE(RestoreLibrary(env.path("some.tiq")), RestoreResult::Nothing);
    QVERIFY2(env.msgs().pending().isEmpty(), qPrintable(env.msgs().pending().join('|')));
    QVERIFY(!QFileInfo::exists(env.path("backup")));
}

// A library of some megabytes is copied in pieces (a backup, or a restore's copy) under a
// progress bar; the window offers no 取消 and pressing at it stops nothing: the copy is whole.
void TestUpkeep::largeCopyShowsProgress()
{
    TestEnv env;
    const int showAfter = WorkProgress::showAfter();
    WorkProgress::setShowAfter(0);
    const auto restore = qScopeGuard([showAfter] { WorkProgress::setShowAfter(showAfter); });
    const QString library = env.path(QStringLiteral("large.tiq"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("large"));
        db.setDatabaseName(library);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("pragma page_size=4096")));
        QVERIFY(q.exec(QStringLiteral("create table t(b blob)")));
        QVERIFY(q.exec(QStringLiteral("insert into t values (randomblob(9000000))")));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("large"));

    ProgressWatch watch(true);
    const QString copy = env.path(QStringLiteral("copy.tiq"));
    QString error;
    QVERIFY2(CopyLibraryOnline(library, copy, &error), qPrintable(error));
    QVERIFY(watch.shown());
    QVERIFY(watch.maximum() > 2000);
    QVERIFY(!ProgressWatch::anyLeft());
    QCOMPARE(QFileInfo(copy).size(), QFileInfo(library).size());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy"));
        db.setDatabaseName(copy);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("select length(b) from t")) && q.next());
        QCOMPARE(q.value(0).toInt(), 9000000);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("copy"));
}

QTEST_MAIN(TestUpkeep)
#include "tst_upkeep.moc"
