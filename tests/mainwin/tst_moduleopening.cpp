/*
 * Checks the rules behind opening a module: which window a caption leads to, how stored filters,
 * titles and paths are rewritten, and which waiting text appears. The plain text rules are called
 * straight with literals or with rows from a _data slot, while the filter and path cases put up a
 * TestEnv first. The catalogue case needs a real database and runs once for each of two kinds. Its
 * steps build on each other, because rows added early are later looked up, renamed and counted, so
 * their order matters.
 */
#include "core/AppCatalog.h"
#include "core/Globals.h"
#include "core/WindowNames.h"
#include "mainwin/ModuleOpening.h"
#include "platform/settings/AppPaths.h"
#include "platform/text/Clock.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>

// Qt Test runs the private slots in the order declared here. A slot ending in _data fills the
// table whose rows the slot of the same name then fetches, one run for each row.
class TestModuleOpening : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shopCaptions();
    void filterRule_data();
    void filterRule();
    void statisticsFilter();
    void byteCuts_data();
    void byteCuts();
    void waitTexts();
    void externalTargets();
    void newWindowTables_data();
    void newWindowTables();
    void catalogue_data();
    void catalogue();
};

void TestModuleOpening::shopCaptions()
{
    const QStringList &captions = ShopCaptions();
    QCOMPARE(captions.size(), 75);
    // A set drops duplicates, so an equal size shows that no caption is listed twice.
    QCOMPARE(QSet<QString>(captions.begin(), captions.end()).size(), 75);
    int windows = 0;
    for (const QString &c : captions)
        if (!ShopWindowFor(c).isEmpty())
            ++windows;
    // 47 open a window; one of them is the backup into the backup folder, which is no window.
    QCOMPARE(windows, 46);
    QVERIFY(ShopWindowFor(ShopBackupCaption).isEmpty());
    // An empty window name does not mean an unknown caption: the backup entry has no window and is
    // still a shop caption.
    QVERIFY(IsShopCaption(ShopBackupCaption));
    // The window-less ones: the first eleven and the last seventeen.
    for (int i = 0; i < 11; ++i)
        QVERIFY2(ShopWindowFor(captions.at(i)).isEmpty(), qPrintable(captions.at(i)));
    // With indexes 0 to 10 and 58 to 74 taken out, 11 to 57 remain: the 47 entries counted above,
    // backup included. Inserting a caption in the list shifts these bounds.
    for (int i = 58; i < 75; ++i)
        QVERIFY2(ShopWindowFor(captions.at(i)).isEmpty(), qPrintable(captions.at(i)));
    QCOMPARE(ShopWindowFor("人员管理"), WindowNames::ShowCustomers);
    QCOMPARE(ShopWindowFor("系统设置"), WindowNames::ShowShopSettings);
    QCOMPARE(ShopWindowFor("礼品领用"), WindowNames::ShowSalesEntry);
    QCOMPARE(ShopWindowFor("出库分析"), WindowNames::ShowBusinessAnalysis);
    QVERIFY(!IsShopCaption("用户管理"));
}

void TestModuleOpening::filterRule_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("expected");
    // Below level 3 a userid=UserName filter is dropped whole and the result is empty. At level 3
    // it stays and the macro is filled in.
    for (int level : {0, 1, 2})
        QTest::addRow("per-user filter, level %d", level) << "userid=UserName" << level << "";
    // The quote in o'neil is doubled, so the macro becomes 'o''neil', which SQL reads back as
    // o'neil. The next row shows that the macro is recognised in capitals too.
    QTest::newRow("per-user filter, level 3") << "USERID=UserName" << 3 << "USERID='o''neil'";
    QTest::newRow("stored per-user filter, level 3") << "USERID=USERNAME" << 3 << "USERID='o''neil'";
    // The level rule hangs on the userid column: a filter on czy keeps its condition even at level
    // 0.
    QTest::newRow("other filter, level 0") << "czy=UserName" << 0 << "czy='o''neil'";
    QTest::newRow("date macro, level 1") << "rq=&Now" << 1 << "rq=2026-03-05";
    QTest::newRow("no filter") << "" << 3 << "";
}

void TestModuleOpening::filterRule()
{
    QFETCH(QString, stored);
    QFETCH(int, level);
    QFETCH(QString, expected);
    TestEnv env;
    // ModuleFilter receives neither name nor date, so both are set as shared state before the
    // call. The date macro row gets its 2026-03-05 from this clock.
    CurUserName = "o'neil";
    Clock::set(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
    QCOMPARE(ModuleFilter(stored, level), expected);
}

void TestModuleOpening::statisticsFilter()
{
    QCOMPARE(StatisticsFilter("", ""), QString());
    QCOMPARE(StatisticsFilter(" a=1 ", ""), QStringLiteral("a=1"));
    QCOMPARE(StatisticsFilter("", "bm='x'"), QStringLiteral("bm='x'"));
    // The parentheses are needed because "and" binds tighter than "or": a=1 or b=2 and bm='x'
    // would also return the a=1 rows of other departments.
    QCOMPARE(StatisticsFilter("a=1 or b=2", "bm='x'"), QStringLiteral("(a=1 or b=2) and (bm='x')"));
    // Conditions that would reach past their parentheses never widen the department's rows.
    QCOMPARE(StatisticsFilter("id=1) or (1=1", "bm='x'"), QStringLiteral("bm='x'"));
    // The parentheses balance here, so counting them would not be enough to refuse the condition.
    // It is dropped whole and the department's condition stands alone.
    QCOMPARE(StatisticsFilter("pg_sleep(3) is null", "bm='x'"), QStringLiteral("bm='x'"));
}

void TestModuleOpening::byteCuts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("expected");
    // A Chinese character counts as two bytes, so cutting 4 removes the two characters 统计, and
    // cutting 6 in the next row removes the three of 代码表.
    QTest::newRow("statistics") << "商品资料统计" << 4 << "商品资料";
    QTest::newRow("code table") << "商品资料代码表" << 6 << "商品资料";
    QTest::newRow("list") << "ab列表" << 4 << "ab";
    QTest::newRow("latin") << "goods统计" << 4 << "goods";
    // 统 has only 2 bytes; a cut of 4 gives an empty text instead of running past the start.
    QTest::newRow("shorter than the cut") << "统" << 4 << "";
    // a商品 has 5 bytes. Cutting 3 leaves a and the first half of 商, and that half is dropped as
    // well.
    QTest::newRow("no half characters") << "a商品" << 3 << "a";
}

void TestModuleOpening::byteCuts()
{
    QFETCH(QString, text);
    QFETCH(int, bytes);
    QFETCH(QString, expected);
    QCOMPARE(CutTrailingBytes(text, bytes), expected);
    QCOMPARE(StripHotKey("商品(&K)"), QStringLiteral("商品"));
    QCOMPARE(StripHotKey("商品"), QStringLiteral("商品"));
}

void TestModuleOpening::waitTexts()
{
    QCOMPARE(OpeningWaitText("库存", "1", false), QStringLiteral("正在加入库存，请稍等..."));
    QCOMPARE(OpeningWaitText("库存", "0", false), QStringLiteral("正在加入库存，请稍等..."));
    // With the last argument false, "1" and "0" both say 加入 and "3" says 装入. With it true, "0"
    // changes to 装入 and the text names what is loaded. The comma differs too: full-width in the
    // first form, ASCII in the second.
    QCOMPARE(OpeningWaitText("库存", "3", false), QStringLiteral("正在装入库存，请稍等..."));
    QCOMPARE(OpeningWaitText("库存", "1", true), QStringLiteral("正在加入库存表格信息,请稍等..."));
    QCOMPARE(OpeningWaitText("库存", "0", true), QStringLiteral("正在装入库存窗体资源,请稍等..."));
}

void TestModuleOpening::externalTargets()
{
    TestEnv env;
    QDir().mkpath(env.path("tools"));
    QFile f(env.path("tools\\calc.sh"));
    // An empty file is enough, since the path is resolved by whether something exists there.
    // Opening for writing also fails if the folder above was not made.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const ExternalTarget here = ResolveExternal(" tools\\calc.sh ");
    QCOMPARE(here.path, env.path("tools\\calc.sh"));
    QCOMPARE(here.fileName, QStringLiteral("calc.sh"));
    // workDir comes without a closing slash, so one is added before comparing it with the folder
    // path.
    QCOMPARE(here.workDir + "/", env.path("tools\\"));
    // Not under the program folder: as stored.
    const ExternalTarget elsewhere = ResolveExternal("bin\\missing.exe");
    // Nothing exists at this path, so no program folder is put in front; the backslash still
    // becomes a slash.
    QCOMPARE(elsewhere.path, QStringLiteral("bin/missing.exe"));
    QCOMPARE(elsewhere.workDir, QStringLiteral("bin"));
    // The colon after a drive letter ends the folder part just as a slash does.
    QCOMPARE(ResolveExternal("c:readme.txt").fileName, QStringLiteral("readme.txt"));

    QVERIFY(IsSoundFile("a.MP3") && IsSoundFile("b.rmi ") && !IsSoundFile("c.mp4"));
    QVERIFY(IsWebAddress("HTTP://x") && IsWebAddress("www.x.cn") && !IsWebAddress("x.htm"));
    QVERIFY(IsWebPage("x.HTM") && IsWebPage("www.x") && !IsWebPage("x.txt"));
}

void TestModuleOpening::newWindowTables_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("dataWindow");
    QTest::addColumn<QString>("tableWindow");
    QTest::newRow("inside") << "spxx" << "" << "spxx" << "spxx";
    // The program folder is passed as /opt/tiq/, so the prefix is matched without regard to case
    // and cut off, leaving a relative path.
    QTest::newRow("program folder") << "/OPT/Tiq/data/a.db" << "" << "data/a.db" << "data/a.db";
    // For a file outside the folder the two functions part: the data window takes the bare name
    // kc, the table window keeps the full path.
    QTest::newRow("outside file") << "/x/y/kc.dbf" << "dsn" << "kc" << "/x/y/kc.dbf";
    // The dot in dbo.kc parts schema and table; it must not be cut like a file extension.
    QTest::newRow("server table") << "dbo.kc" << "dsn" << "dbo.kc" << "dbo.kc";
}

void TestModuleOpening::newWindowTables()
{
    QFETCH(QString, table);
    QFETCH(QString, alias);
    QFETCH(QString, dataWindow);
    QFETCH(QString, tableWindow);
    QCOMPARE(NewDataWindowTable(table, alias, "/opt/tiq/"), dataWindow);
    QCOMPARE(NewTableWindowTable(table, "/opt/tiq/"), tableWindow);
}

void TestModuleOpening::catalogue_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("postgres") << "postgres";
}

void TestModuleOpening::catalogue()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_FRESH(env, kind);
    QVERIFY(UserFixture::createTables());
    const int id = UserFixture::addApp(" 商品资料 ", true, "0");
    UserFixture::addApp("商品", true, "3");
    QVERIFY(id > 0);
    // Trimmed titles, letter case counts, the flag narrows.
    QVERIFY(FindModuleRow("商品资料").has_value());
    // The row carries flag 0, so asking for flag 1 finds nothing although the title matches.
    QVERIFY(!FindModuleRow("商品资料", "1").has_value());
    QCOMPARE(RowText(*FindModuleRow("商品", "3"), "Flag"), QStringLiteral("3"));
    UserFixture::addApp("Goods", true, "0");
    QVERIFY(!FindModuleRow("GOODS").has_value());
    // Numbered titles for new windows.
    QCOMPARE(FreeModuleTitle("创建数据窗口"), QStringLiteral("创建数据窗口"));
    UserFixture::addApp("创建数据窗口", true, "0");
    UserFixture::addApp("创建数据窗口2", true, "0");
    // The bare title counts as the first, so with it and number 2 taken the next free one is 3.
    QCOMPARE(FreeModuleTitle("创建数据窗口"), QStringLiteral("创建数据窗口3"));

    // A rename reaches the dictionary and both template tables together ...
    QVERIFY(TestDb::exec("insert into usys_dict (TableName, EField) values (?, ?)",
                         {"商品资料", "spmc"}));
    QVERIFY(TestDb::exec("insert into usys_dotab (AppName) values (?)", {"商品资料"}));
    QVERIFY(TestDb::exec("insert into usys_xlstab (AppName) values (?)", {"商品资料"}));
    // RenameModule returns an error text, so an empty string means success.
    QCOMPARE(RenameModule(id, "商品资料", "商品档案"), QString());
    QCOMPARE(TestDb::scalar("select count(*) from usys_dict where TableName=?", {"商品档案"})
                 .toInt(),
             1);
    QCOMPARE(TestDb::scalar("select count(*) from usys_dotab where AppName=?", {"商品档案"})
                 .toInt(),
             1);
    QCOMPARE(TestDb::scalar("select count(*) from usys_xlstab where AppName=?", {"商品档案"})
                 .toInt(),
             1);
    // ... and a failure at its last step leaves all four as they were.
    QVERIFY(TestDb::exec("drop table usys_xlstab"));
    QVERIFY(!RenameModule(id, "商品档案", "商品目录").isEmpty());
    QCOMPARE(TestDb::scalar("select AppTitle from usys_system where id=?", {id}).toString(),
             QStringLiteral("商品档案"));
    QCOMPARE(TestDb::scalar("select count(*) from usys_dict where TableName=?", {"商品档案"})
                 .toInt(),
             1);
    QCOMPARE(TestDb::scalar("select count(*) from usys_dotab where AppName=?", {"商品档案"})
                 .toInt(),
             1);
    QCOMPARE(GetNodeChildCode(id), QString());

    // A new window's row as the tree writes it: text date, flags as numbers, its id back.
    const int added = AddCatalogRow({{"FirstTable", "spxx"},
                                     {"AppTitle", "新窗口"},
                                     {"Flag", "0"},
                                     {"ShareFlag", 1},
                                     {"Countflag", 0},
                                     {"PageCount", 1},
                                     {"child", NextChildCode()},
                                     {"Parent", "0"},
                                     {"CreateDate", "2026-03-05"}});
    QVERIFY(added > 0);
    QCOMPARE(RowText(*FindModuleRow("新窗口", "0"), "ID").toInt(), added);
    QVERIFY(RowFlag(*FindModuleRow("新窗口"), "ShareFlag"));
    // dispid is not among the values passed above; AddCatalogRow sets it to the new row's own id.
    QCOMPARE(TestDb::scalar("select dispid from usys_system where id=?", {added}).toInt(), added);
}

// No case here builds a widget, so the main without a GUI application is enough.
QTEST_GUILESS_MAIN(TestModuleOpening)
#include "tst_moduleopening.moc"
