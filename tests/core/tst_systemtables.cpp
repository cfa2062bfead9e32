/*
 * Creates, upgrades, exports and imports the system tables on SQLite and PostgreSQL databases,
 * then queries them back to see what was really stored. Most tests open a fresh database and run
 * their own SQL on the shared connection that the tested functions also use, so both sides see the
 * same tables. Two globals carry state between calls: CurDBFileName decides where an export is
 * written, and LoggedIn becomes true when an export or import succeeds. A message box must be
 * announced with expect() before the call that raises it, and progress windows are observed by a
 * ProgressWatch alive during the call.
 */
#include "core/Globals.h"
#include "core/LibraryFiles.h"
#include "core/SystemLibrary.h"
#include "core/SystemTables.h"
#include "platform/text/Passwords.h"
#include "platform/ui/WorkProgress.h"
#include "support/ProgressWatch.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {

// Returns a bool instead of checking by itself, because QVERIFY leaves only the function it stands
// in; the test has to wrap the call to stop at a failed statement. The warning carries the SQL and
// the driver's text, which QVERIFY alone would not show.
bool run(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        qWarning() << sql << q.lastError().text();
        return false;
    }
    return true;
}

// The statement is refused (without the warning run() gives).
bool refused(QSqlDatabase db, const QString &sql)
{
    // Any error counts as a refusal, a misspelled column as much as a broken constraint. The
    // statement passed in should therefore differ from an accepted one only in the value under
    // test.
    QSqlQuery q(db);
    return !q.exec(sql);
}

// Gives a test one pass per engine. The column name must stay "engine", since the tests fetch it
// by that name with QFETCH.
void addEngines()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

// Names are put in upper case and sorted because the engines report different case and no fixed
// order; the result can then be compared with a sorted list of upper-case names. The prefix filter
// drops the engine's own tables, and would also drop "sfz".
QStringList systemTablesIn(QSqlDatabase db)
{
    QStringList out;
    for (const QString &t : db.tables(QSql::Tables)) {
        if (t.startsWith(QLatin1String("usys_"), Qt::CaseInsensitive))
            out << t.toUpper();
    }
    out.sort();
    return out;
}

// Evens out the case of column names, which PostgreSQL folds to lower case while SQLite keeps them
// as they were declared. Order is left alone, so comparisons of two lists still check the column
// order.
QStringList lower(QStringList names)
{
    for (QString &n : names)
        n = n.toLower();
    return names;
}

// Reads a whole result into memory. A failed query gives an empty list, just like a query without
// rows, so only the warning tells the two apart.
QList<QVariantList> rows(QSqlDatabase db, const QString &sql)
{
    QList<QVariantList> out;
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        qWarning() << sql << q.lastError().text();
        return out;
    }
    while (q.next()) {
        QVariantList row;
        // A driver may return NULL as a typed null value. Turning it into a plain QVariant() lets
        // an expected row say QVariant() for NULL whatever the column type, and keeps NULL
        // distinct from an empty text.
        for (int i = 0; i < q.record().count(); ++i)
            row << (q.isNull(i) ? QVariant() : q.value(i));
        out << row;
    }
    return out;
}

// Takes the first column as text, so ids and counts are expected as "1" and not 1. NULL becomes an
// empty string here; use rows() where that difference matters.
QStringList column(QSqlDatabase db, const QString &sql)
{
    QStringList out;
    for (const QVariantList &r : rows(db, sql))
        out << r.value(0).toString();
    return out;
}

// A scripted answer to the open-file dialog.
class FixedChooser : public SystemFileChooser
{
public:
    // The file is fixed at construction, and an empty one plays the part of a cancelled dialog.
    explicit FixedChooser(QString file)
        : m_file(std::move(file))
    {
    }
    QString chooseOpenFile(const QString &title, const QString &filter,
                           const QString &folder) override
    {
        // The arguments are kept so that a test can check, after the call, which title, filter and
        // start folder the import asked for.
        m_title = title;
        m_filter = filter;
        m_folder = folder;
        return m_file;
    }
    QString m_file, m_title, m_filter, m_folder;
};

} // namespace

// Qt Test calls the private slots in the order declared, and runs a slot once per row of the
// function with the same name plus _data. Each test opens its own database or file, so none relies
// on what an earlier one left behind.
class TestSystemTables : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void constantLists();
    void createAccessFile();
    void fullSet_data() { addEngines(); }
    void fullSet();
    void fullSetRollsBackOnFailure_data() { addEngines(); }
    void fullSetRollsBackOnFailure();
    void firstUseCreators_data() { addEngines(); }
    void firstUseCreators();
    void createDictTableKeepsRows_data() { addEngines(); }
    void createDictTableKeepsRows();
    void upgradesOnFullSet_data() { addEngines(); }
    void upgradesOnFullSet();
    void upgradesOnFirstUseTables_data() { addEngines(); }
    void upgradesOnFirstUseTables();
    void upgradeOnReadOnlyLibrary();
    void groupFieldAndReportTitle_data() { addEngines(); }
    void groupFieldAndReportTitle();
    void systemTitle_data() { addEngines(); }
    void systemTitle();
    void longValues_data() { addEngines(); }
    void longValues();
    void postgresTypes();
    void exportNames_data();
    void exportNames();
    void exportExistingFile();
    void exportChoices();
    void roundTrip_data() { addEngines(); }
    void roundTrip();
    void badImport_data();
    void badImport();
    void importFailingPartWay_data() { addEngines(); }
    void importFailingPartWay();
    void copiesUnderProgress_data();
    void copiesUnderProgress();
    void importOlderFile();
    void keysAndRequiredColumns_data() { addEngines(); }
    void keysAndRequiredColumns();
};

// Pins the fixed lists by size, by a few positions and, where order matters throughout, by full
// content. Inserting an entry in the middle of a list shows up as a shifted position even if the
// size is corrected.
void TestSystemTables::constantLists()
{
    QCOMPARE(SystemTableNames.size(), 20);
    QCOMPARE(SystemTableNames.first(), QStringLiteral("USYS_SYSTEM"));
    QCOMPARE(SystemTableNames.at(3), QStringLiteral("USYS_ORDERLIST"));
    QCOMPARE(SystemTableNames.at(12), QStringLiteral("USYS_LOG"));
    QCOMPARE(SystemTableNames.last(), QStringLiteral("sfz"));
    // Every listed table but the two made elsewhere is created, and nothing else.
    QStringList created;
    for (const TableDef &t : SystemTableDefs())
        created << t.name;
    QStringList expected = SystemTableNames;
    expected.removeAll(QStringLiteral("USYS_ORDERLIST"));
    expected.removeAll(QStringLiteral("sfz"));
    // Sorting is done on a copy because the unsorted list is still needed: its first four entries
    // are checked in creation order below.
    QStringList sortedCreated = created;
    sortedCreated.sort();
    expected.sort();
    QCOMPARE(sortedCreated, expected);
    QCOMPARE(created.mid(0, 4), (QStringList{"USYS_SYSTEM", "USYS_USERS", "USYS_DISPLIST",
                                             "USYS_DICT"}));

    QCOMPARE(SystemFunctionCaptions,
             (QStringList{"事件提醒", "用户管理", "更改口令", "数据字典", "信息维护", "数据导出",
                          "数据导入", "在线用户", "操作日志", "信息发布", "历史消息", "背景音乐",
                          "设置音乐", "重新登录", "锁定应用", "系统备份", "退出应用"}));
    QCOMPARE(ToolCommands.size(), 17);
    QCOMPARE(ToolCommands.at(1),
             QStringLiteral("Explorer.exe ::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"));
    QCOMPARE(ToolCommands.at(9), QStringLiteral("command.com"));
    QCOMPARE(ToolCommands.last(), QStringLiteral("Control.exe"));
    // Sunday stands at index 0, whereas QDate::dayOfWeek() gives 1 for Monday up to 7 for Sunday.
    // A Qt weekday therefore needs % 7 before it indexes this list: 7 % 7 = 0 is 星期日.
    QCOMPARE(WeekDayNames, (QStringList{"星期日", "星期一", "星期二", "星期三", "星期四",
                                        "星期五", "星期六"}));
}

// Whatever the name suggests, the file made is an SQLite database. The function must refuse any
// path that already exists and must not create missing folders.
void TestSystemTables::createAccessFile()
{
    TestEnv env;
    const QString path = env.path(QStringLiteral("new.tiq"));
    QVERIFY(CreateAccessFile(path, QStringLiteral("wodrel")));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // SQLite leaves a new database at zero bytes until something is written to it. Finding the
    // header proves that the file is already a recognisable database when the call returns.
    QVERIFY(f.read(16).startsWith("SQLite format 3"));
    f.close();

    // An existing file is left exactly as it was.
    const QString other = env.path(QStringLiteral("other.tiq"));
    QFile o(other);
    QVERIFY(o.open(QIODevice::WriteOnly));
    o.write("not a library");
    o.close();
    QVERIFY(!CreateAccessFile(other, QString()));
    // A library made by the function itself is refused just like a foreign file, so a second call
    // cannot wipe the first one's work.
    QVERIFY(!CreateAccessFile(path, QString()));
    QVERIFY(o.open(QIODevice::ReadOnly));
    QCOMPARE(o.readAll(), QByteArray("not a library"));

    // A folder that does not exist: nothing is made.
    QVERIFY(!CreateAccessFile(env.path(QStringLiteral("no/such/folder/x.tiq")), QString()));
    QVERIFY(!QFileInfo::exists(env.path(QStringLiteral("no/such/folder/x.tiq"))));
}

// Checks what CreateSystemTables leaves in an empty database: the tables, their columns in order,
// and the one user row.
void TestSystemTables::fullSet()
{
    QFETCH(QString, engine);
    TestEnv env;
    TIQ_OPEN_FRESH(env, engine);
    QSqlDatabase db = Db::sharedDb();
    CreateSystemTables();

    QStringList expected = SystemTableNames;
    expected.removeAll(QStringLiteral("USYS_ORDERLIST"));
    expected.removeAll(QStringLiteral("sfz"));
    expected.sort();
    QCOMPARE(systemTablesIn(db), expected);

    // Exactly one user exists. The password is an empty text while the group is NULL, and rows()
    // keeps these two apart.
    QCOMPARE(rows(db, QStringLiteral("select uid, ulevel, pwd, descrip, ugroup from usys_users")),
             (QList<QVariantList>{{"admin", "0", "", "系统用户", QVariant()}}));
    // The state and GroupField columns are absent on purpose in a new full set. They come from
    // UpgradeUsersTable and UpgradeSystemTable, and the upgrade tests depend on starting without
    // them.
    QVERIFY(!SystemTablesSql::columnsOf(Db::shared(), QStringLiteral("usys_users"))
                 .contains(QStringLiteral("state"), Qt::CaseInsensitive));
    const QStringList systemCols = SystemTablesSql::columnsOf(Db::shared(), QStringLiteral("usys_system"));
    QVERIFY(!systemCols.contains(QStringLiteral("GroupField"), Qt::CaseInsensitive));
    // The same definition can yield different columns for FullSet and FirstUse, so it is narrowed
    // before comparing. Lists are compared in order, which also catches a column created in the
    // wrong place.
    QCOMPARE(lower(systemCols),
             lower(SystemTableDef(QStringLiteral("usys_system")).restrictedTo(FullSet).columnNames()));
    QCOMPARE(lower(SystemTablesSql::columnsOf(Db::shared(), QStringLiteral("usys_dict"))),
             lower(SystemTableDef(QStringLiteral("usys_dict")).restrictedTo(FullSet).columnNames()));

    // Every column is nullable: a catalogue row naming only its title goes in, and ids count.
    QVERIFY(run(db, QStringLiteral("insert into usys_system (AppTitle) values ('商品')")));
    QVERIFY(run(db, QStringLiteral("insert into usys_system (AppTitle) values ('仓库')")));
    QCOMPARE(column(db, QStringLiteral("select id from usys_system order by id")),
             (QStringList{"1", "2"}));
    // Text compares without regard to case on both engines.
    QCOMPARE(column(db, QStringLiteral("select uid from usys_users where uid = 'ADMIN'")),
             QStringList{"admin"});
}

// Creation is all or nothing, so a failure must not leave a database with part of the set.
void TestSystemTables::fullSetRollsBackOnFailure()
{
    QFETCH(QString, engine);
    TestEnv env;
    TIQ_OPEN_FRESH(env, engine);
    QSqlDatabase db = Db::sharedDb();
    // Occupies one of the names beforehand so that creation has to fail. Tables made before the
    // clash must be gone afterwards, and the single column x shows that the table in the way was
    // neither dropped nor rebuilt.
    QVERIFY(run(db, QStringLiteral("create table usys_log (x integer)")));
    QVERIFY_THROWS_EXCEPTION(SchemaError, CreateSystemTables());
    QCOMPARE(systemTablesIn(db), QStringList{"USYS_LOG"});
    QCOMPARE(lower(SystemTablesSql::columnsOf(Db::shared(), QStringLiteral("usys_log"))), QStringList{"x"});
}

// Covers the creators that make one table at a time, in the narrower FirstUse form.
void TestSystemTables::firstUseCreators()
{
    QFETCH(QString, engine);
    TestEnv env;
    TIQ_OPEN_FRESH(env, engine);
    QSqlDatabase db = Db::sharedDb();
    // A function pointer does not carry a default argument, so the connection is passed explicitly
    // in the loop, although the same functions are called without one further down.
    const QList<QPair<QString, void (*)(Db::Connection &)>> creators = {
        {"USYS_USERS", CreateUsersTable},         {"USYS_DISPLIST", CreateDispListTable},
        {"USYS_DICT", CreateDictTable},           {"USYS_DOTAB", CreateDoTabTable},
        {"USYS_DOTAB1", CreateDoTab1Table},       {"USYS_DISPFIELD", CreateDispFieldTable},
        {"USYS_MASTDETAIL", CreateMastDetailTable}, {"USYS_INFORM", CreateInformTable},
        {"USYS_INFORM1", CreateInform1Table},
    };
    for (const auto &c : creators) {
        // The tables pile up in one database, so each step only asks whether the new name is
        // there. The total after the loop then shows that no creator made an additional system
        // table.
        c.second(Db::shared());
        QVERIFY2(systemTablesIn(db).contains(c.first), qPrintable(c.first));
        QCOMPARE(lower(SystemTablesSql::columnsOf(Db::shared(), c.first)),
                 lower(SystemTableDef(c.first).restrictedTo(FirstUse).columnNames()));
    }
    QCOMPARE(systemTablesIn(db).size(), creators.size());

    const QList<QVariantList> users =
        rows(db, QStringLiteral("select uid, ulevel, descrip, pwd from usys_users order by id"));
    // Unlike the full set, which starts with admin alone, the first-use table starts with three
    // users. Their ids follow the order of insertion, so sorting by id gives admin, user, guest.
    QCOMPARE(users.size(), 3);
    const QStringList uids{"admin", "user", "guest"};
    const QStringList levels{"0", "1", "2"};
    const QStringList captions{"系统用户", "普通用户", "共享用户"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(users[i][0].toString(), uids[i]);
        QCOMPARE(users[i][1].toString(), levels[i]);
        QCOMPARE(users[i][2].toString(), captions[i]);
    }
    QCOMPARE(users[0][3].toString(), QString());
    // The stored text is encoded and has to be decoded before it can be compared. admin's is
    // simply empty, and guest's stored text is identical to user's.
    QCOMPARE(DecodePassword(users[1][3].toString()), QStringLiteral("11"));
    QCOMPARE(users[2][3], users[1][3]);

    // The first-use dictionary has no footer or reminder columns.
    const QStringList dictCols = SystemTablesSql::columnsOf(Db::shared(), QStringLiteral("usys_dict"));
    QVERIFY(!dictCols.contains(QStringLiteral("fvtSum"), Qt::CaseInsensitive));
    QVERIFY(!dictCols.contains(QStringLiteral("Event"), Qt::CaseInsensitive));

    // A second CreateUsersTable swallows its error and adds no rows; the others raise theirs.
    CreateUsersTable();
    QCOMPARE(rows(db, QStringLiteral("select uid from usys_users")).size(), 3);
    QVERIFY_THROWS_EXCEPTION(SchemaError, CreateDispListTable());
}

// Here the dictionary already exists in its wider full-set form. CreateDictTable must neither
// throw, as CreateDispListTable does on an existing table, nor replace it with the narrower
// first-use form, which would lose fvtSum along with the row.
void TestSystemTables::createDictTableKeepsRows()
{
    QFETCH(QString, engine);
    TestEnv env;
    TIQ_OPEN_FRESH(env, engine);
    QSqlDatabase db = Db::sharedDb();
    CreateSystemTables();
    QVERIFY(run(db, QStringLiteral("insert into usys_dict (EField, TableName) values ('sl', '商品')")));
    CreateDictTable();
    QCOMPARE(column(db, QStringLiteral("select EField from usys_dict")), QStringList{"sl"});
    // The full-set columns are still there.
    QVERIFY(SystemTablesSql::columnsOf(Db::shared(), QStringLiteral("usys_dict"))
                .contains(QStringLiteral("fvtSum"), Qt::CaseInsensitive));
}

// The upgrade functions return true when they added something and false when nothing was missing.
// A full set lacks only GroupField among the two tables checked here, so the system table reports
// true once and the dictionary reports false from the start.
void TestSystemTables::upgradesOnFullSet()
{
    QFETCH(QString, engine);
    TestEnv env;
    TIQ_OPEN_FRESH(env, engine);
    QSqlDatabase db = Db::sharedDb();
    CreateSystemTables();
    const QStringList before = lower(SystemTablesSql::columnsOf(Db::shared(), QStringLiteral("usys_system")));
    QVERIFY(UpgradeSystemTable());
    QVERIFY(!UpgradeDictTable());
    // The new column must come last, behind the existing ones in unchanged order, because the two
    // lists are compared position by position.
    QCOMPARE(lower(SystemTablesSql::columnsOf(Db::shared(), QStringLiteral("usys_system"))),
             before + QStringList{"groupfield"});
    QVERIFY(!UpgradeSystemTable());
    QVERIFY(!UpgradeDictTable());
}

// Starts from the narrow first-use tables, where both the dictionary and the users table have
// columns to gain.
void TestSystemTables::upgradesOnFirstUseTables()
{
    QFETCH(QString, engine);
    TestEnv env;
    TIQ_OPEN_FRESH(env, engine);
    QSqlDatabase db = Db::sharedDb();
    CreateDictTable();
    QVERIFY(UpgradeDictTable());
    const QStringList cols = lower(SystemTablesSql::columnsOf(Db::shared(), QStringLiteral("usys_dict")));
    for (const char *name : {"event", "fromtablesql", "eventname", "readonly", "choosewindow"})
        QVERIFY2(cols.contains(QLatin1String(name)), name);
    // The upgrade does not bring the dictionary up to the whole full set: intervalday stays out,
    // yet the next call still reports that nothing is missing.
    QVERIFY(!cols.contains(QStringLiteral("intervalday")));
    QVERIFY(!UpgradeDictTable());

    CreateUsersTable();
    // Adds the state column and gives the users already present the value 正常.
    UpgradeUsersTable();
    QCOMPARE(column(db, QStringLiteral("select state from usys_users order by id")),
             (QStringList{"正常", "正常", "正常"}));
    // A user stopped since must stay stopped when the upgrade runs again.
    QVERIFY(run(db, QStringLiteral("update usys_users set state = '停止' where uid = 'guest'")));
    // A plain update of all rows would pass the first check but would turn guest back to 正常 here.
    // Running the upgrade repeatedly must leave existing states alone.
    UpgradeUsersTable();
    QCOMPARE(column(db, QStringLiteral("select state from usys_users order by id")),
             (QStringList{"正常", "正常", "停止"}));
}

// On a library that cannot be written, a needed upgrade has to throw. Returning false would be
// read as "nothing to add".
void TestSystemTables::upgradeOnReadOnlyLibrary()
{
    TestEnv env;
    TIQ_OPEN_FRESH(env, QStringLiteral("sqlite"));
    CreateSystemTables();
    Db::Target target = Db::Target::library(TestDb::libraryPath(env));
    target.readOnly = true;
    // The tables are made while the library is still writable; the shared connection is then
    // reopened read-only on the same file, since the upgrades work on that connection.
    Db::shared().close();
    QVERIFY(Db::shared().open(target));
    QVERIFY_THROWS_EXCEPTION(SchemaError, UpgradeSystemTable());
    QVERIFY(!UpgradeDictTable());   // nothing to add: nothing written, no error
    // The full set has no state column, so this upgrade has something to write and must fail,
    // unlike the dictionary above.
    QVERIFY_THROWS_EXCEPTION(SchemaError, UpgradeUsersTable());
}

// Both setters take the catalogue id as text. The row inserted first in a new table has id 1,
// which is why "1" addresses it.
void TestSystemTables::groupFieldAndReportTitle()
{
    QFETCH(QString, engine);
    TestEnv env;
    TIQ_OPEN_FRESH(env, engine);
    QSqlDatabase db = Db::sharedDb();
    CreateSystemTables();
    QVERIFY(run(db, QStringLiteral("insert into usys_system (AppTitle) values ('商品')")));
    // The value holds a line break, and the title below holds a single quote. Both must come back
    // unchanged, so neither may be normalised or end the SQL text early.
    SetGroupField(QStringLiteral("1"), QStringLiteral("类别\r\n品牌"));
    QCOMPARE(column(db, QStringLiteral("select GroupField from usys_system")),
             QStringList{"类别\r\n品牌"});
    QVERIFY(SetReportTitle(QStringLiteral("1"), QStringLiteral("商品'清单")));
    QCOMPARE(column(db, QStringLiteral("select ReportTitle from usys_system")),
             QStringList{"商品'清单"});
    QVERIFY(run(db, QStringLiteral("drop table usys_system")));
    // With the table gone, SetReportTitle answers false and lets no exception out.
    QVERIFY(!SetReportTitle(QStringLiteral("1"), QStringLiteral("x")));
}

// Covers reading and storing the single title kept in usys_setup.
void TestSystemTables::systemTitle()
{
    QFETCH(QString, engine);
    TestEnv env;
    TIQ_OPEN_FRESH(env, engine);
    QSqlDatabase db = Db::sharedDb();
    CreateSystemTables();
    QCOMPARE(GetSystemTitle(), QStringLiteral("岚拓礼品店管理系统2018"));
    QVERIFY(SetSystemTitle(QStringLiteral("A'B")));
    // Outer blanks are cut off, so this stores the same A'B again. The count after it shows that a
    // second store replaces the row and does not add another.
    QVERIFY(SetSystemTitle(QStringLiteral("  A'B  ")));
    QCOMPARE(rows(db, QStringLiteral("select title from usys_setup")).size(), 1);
    QCOMPARE(GetSystemTitle(), QStringLiteral("A'B"));
    // Blanks alone are trimmed to an empty text, which is a valid title and is stored as such.
    QVERIFY(SetSystemTitle(QStringLiteral("   ")));
    QCOMPARE(GetSystemTitle(), QString());

    // A failed store keeps the old title.
    QVERIFY(SetSystemTitle(QStringLiteral("礼品店")));
    QVERIFY(run(db, QStringLiteral("drop table usys_setup")));
    // The column extra is required and has no default, so a new row holding only a title is
    // refused. If the old row is removed before the new one goes in, that removal has to be undone
    // as well for 旧标题 to survive.
    QVERIFY(run(db, QStringLiteral("create table usys_setup (title text not null, extra integer not null)")));
    QVERIFY(run(db, QStringLiteral("insert into usys_setup values ('旧标题', 1)")));
    QVERIFY(!SetSystemTitle(QStringLiteral("新标题")));
    QCOMPARE(GetSystemTitle(), QStringLiteral("旧标题"));

    QVERIFY(run(db, QStringLiteral("drop table usys_setup")));
    // A missing table must throw when the title is read. An empty string would be mistaken for a
    // title that was deliberately left empty.
    QVERIFY_THROWS_EXCEPTION(SchemaError, GetSystemTitle());
}

// Long texts must be stored whole, neither cut off nor refused. The 40 characters of kind take 120
// bytes in UTF-8, so a limit counted in bytes would show up where one counted in characters would
// not.
void TestSystemTables::longValues()
{
    QFETCH(QString, engine);
    TestEnv env;
    TIQ_OPEN_FRESH(env, engine);
    QSqlDatabase db = Db::sharedDb();
    CreateSystemTables();
    const QString kind = QString(40, QChar(0x5546));   // 40 × 商
    const QString user = QStringLiteral("abcdefghijklmnop");
    QSqlQuery q(db);
    // The Chinese column names need no quotes, as both engines accept letters outside ASCII in
    // plain identifiers.
    QVERIFY(q.prepare(QStringLiteral("insert into usys_log (应用名称, 类型, 用户) values (?, ?, ?)")));
    q.addBindValue(QStringLiteral("商品"));
    q.addBindValue(kind);
    q.addBindValue(user);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    QVERIFY(q.prepare(QStringLiteral("insert into usys_displist (Appid, UserID) values (1, ?)")));
    q.addBindValue(user);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    QCOMPARE(rows(db, QStringLiteral("select 类型, 用户 from usys_log")),
             (QList<QVariantList>{{kind, user}}));
    QCOMPARE(column(db, QStringLiteral("select UserID from usys_displist")), QStringList{user});
}

// Covers points where PostgreSQL behaves differently from SQLite: reserved words, padded text
// types and the folding of names.
void TestSystemTables::postgresTypes()
{
    TestEnv env;
    TIQ_OPEN_FRESH(env, QStringLiteral("postgres"));
    QSqlDatabase db = Db::sharedDb();
    CreateSystemTables();
    // IsNull is a reserved word there: quoted in the definition and in statements.
    const QString isNull = Db::dialect().quoteName(QStringLiteral("IsNull"));
    QVERIFY(run(db, QStringLiteral("insert into usys_dict (EField, %1) values ('sl', 1)").arg(isNull)));
    QCOMPARE(column(db, QStringLiteral("select %1 from usys_dict").arg(isNull)), QStringList{"1"});
    // No blank padding: a text comes back as written.
    QVERIFY(run(db, QStringLiteral("insert into usys_system (RecordHints) values ('记录数')")));
    QCOMPARE(column(db, QStringLiteral("select RecordHints from usys_system")),
             QStringList{"记录数"});
    // Names are lower case: the upper-case name of the definitions is the same table.
    QCOMPARE(column(db, QStringLiteral("select count(*) from USYS_SYSTEM")), QStringList{"1"});
}

void TestSystemTables::exportNames_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("written");
    // All three names fit one rule: a lower-case ".tiq" is taken out and ".tqb" is put at the end.
    // x.tiq becomes x and then x.tqb; x.TIQ has nothing to take out and becomes x.TIQ.tqb;
    // a.tiq.tiq loses one of its two and becomes a.tiq.tqb.
    QTest::newRow("lower-case extension replaced") << "x.tiq" << "x.tqb";
    QTest::newRow("upper-case extension kept") << "x.TIQ" << "x.TIQ.tqb";
    QTest::newRow("first .tiq only") << "a.tiq.tiq" << "a.tiq.tqb";
}

void TestSystemTables::exportNames()
{
    QFETCH(QString, library);
    QFETCH(QString, written);
    TestEnv env;
    TIQ_OPEN_FRESH(env, QStringLiteral("sqlite"));
    CreateSystemTables();
    // Only the name for the new file comes from here. The rows are read from the shared
    // connection, so the test need not create a library under this name.
    CurDBFileName = env.path(library);
    // The message names the file without its folder, and it has to be announced before the export
    // runs.
    env.msgs().expect(QStringLiteral("系统库文件\"") + written + QStringLiteral("\"导出完成!"));
    QVERIFY(ExportSystemLibrary(true, true));
    QVERIFY(QFileInfo::exists(env.path(written)));
    QCOMPARE(env.msgs().messages().last().icon, Msg::Icon::Information);
    QVERIFY(LoggedIn);
    // Nothing pending means that the announced message really appeared.
    QVERIFY(env.msgs().pending().isEmpty());
}

// Two ways an export cannot even start. Each has its own message and returns false, and LoggedIn
// stays false after the refusal.
void TestSystemTables::exportExistingFile()
{
    TestEnv env;
    TIQ_OPEN_FRESH(env, QStringLiteral("sqlite"));
    CreateSystemTables();
    CurDBFileName = env.path(QStringLiteral("shop.tiq"));
    QFile f(env.path(QStringLiteral("shop.tqb")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The content only serves to recognise the file afterwards: the export must refuse before it
    // opens the target for writing.
    f.write("mine");
    f.close();
    env.msgs().expect(QStringLiteral("导出系统库文件已经存在，请选择其他文件名!"));
    QVERIFY(!ExportSystemLibrary(true, true));
    QCOMPARE(env.msgs().messages().last().caption, QStringLiteral("错误"));
    QCOMPARE(env.msgs().messages().last().icon, Msg::Icon::None);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("mine"));
    QVERIFY(!LoggedIn);

    // A folder that cannot hold the file.
    CurDBFileName = env.path(QStringLiteral("missing/shop.tiq"));
    env.msgs().expect(QStringLiteral("导出系统库文件创建失败!"));
    QVERIFY(!ExportSystemLibrary(true, true));
    QCOMPARE(env.msgs().messages().last().icon, Msg::Icon::Error);
}

// Each flag alone decides whether its table goes into the file. With both off, the export still
// succeeds and writes a database without system tables.
void TestSystemTables::exportChoices()
{
    TestEnv env;
    TIQ_OPEN_FRESH(env, QStringLiteral("sqlite"));
    CreateSystemTables();
    const struct {
        const char *library;
        bool catalogue;
        bool dictionary;
        QStringList tables;
    } cases[] = {
        {"dict.tiq", false, true, {"USYS_DICT"}},
        {"cat.tiq", true, false, {"USYS_SYSTEM"}},
        {"none.tiq", false, false, {}},
    };
    for (const auto &c : cases) {
        CurDBFileName = env.path(QString::fromUtf8(c.library));
        // This is just the end of the message that exportNames expects in full, so one text serves
        // all three files.
        env.msgs().expect(QStringLiteral("导出完成!"));
        QVERIFY(ExportSystemLibrary(c.catalogue, c.dictionary));
        // Works out the expected name with a plain replace, which suits these names because each
        // contains ".tiq" once, at its end.
        const QString file = QString(CurDBFileName).replace(QStringLiteral(".tiq"), QStringLiteral(".tqb"));
        // The file is inspected through a connection of its own, so the shared one stays on the
        // library that is being exported.
        QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        check.setDatabaseName(file);
        QVERIFY(check.open());
        QCOMPARE(systemTablesIn(check), c.tables);
        check.close();
        // Qt warns that a connection is still in use if a handle to it exists when it is removed.
        // Assigning an empty QSqlDatabase lets go of the last one first.
        check = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }

    // A copy that fails leaves no half-written file that would block the next export.
    QVERIFY(run(Db::sharedDb(), QStringLiteral("drop table usys_dict")));
    CurDBFileName = env.path(QStringLiteral("broken.tiq"));
    QVERIFY_THROWS_EXCEPTION(SchemaError, ExportSystemLibrary(true, true));
    QVERIFY(!QFileInfo::exists(env.path(QStringLiteral("broken.tqb"))));
}

// Exports from one database and imports into another, and checks that ids survive, since rows in
// other tables refer to them.
void TestSystemTables::roundTrip()
{
    QFETCH(QString, engine);
    TestEnv env;
    QString tqb;
    {
        TIQ_OPEN_FRESH(env, engine);
        QSqlDatabase db = Db::sharedDb();
        CreateSystemTables();
        // A full set has no GroupField, and the inserts below name it.
        UpgradeSystemTable();
        // The four rows get ids 1 to 4, and deleting the second leaves 1, 3, 4. The gap is what
        // tells ids that were copied from ids that were counted anew, which would be 1, 2, 3.
        for (const char *title : {"商品", "已删除", "仓库", "供应商"})
            QVERIFY(run(db, QStringLiteral("insert into usys_system (AppTitle, GroupField) values ('%1', '类别')")
                                .arg(QString::fromUtf8(title))));
        QVERIFY(run(db, QStringLiteral("delete from usys_system where AppTitle = '已删除'")));
        // The name is quoted in lower case: PostgreSQL stored it that way and compares quoted
        // names exactly, while SQLite ignores case even in quotes.
        QVERIFY(run(db, QStringLiteral("insert into usys_dict (EField, TableName, fvtSum, GridTitleCaption, \"isnull\") "
                                       "values ('sl', '商品', 1, '数量|合计', 1)")));
        QVERIFY(run(db, QStringLiteral("insert into usys_dict (EField, TableName) values ('dj', '商品')")));
        // sl had id 1 and dj has 2. Deleting sl and inserting it again gives it id 3, so the order
        // by id differs from the order in which the names first appeared.
        QVERIFY(run(db, QStringLiteral("delete from usys_dict where EField = 'sl'")));
        QVERIFY(run(db, QStringLiteral("insert into usys_dict (EField, TableName, fvtSum, GridTitleCaption, \"isnull\") "
                                       "values ('sl', '商品', 1, '数量|合计', 1)")));
        // A PostgreSQL database has no library file, so a made-up path in the test folder supplies
        // the name for the export.
        const QString library = engine == QLatin1String("postgres")
                                    ? env.path(QStringLiteral("server.tiq"))
                                    : TestDb::libraryPath(env);
        CurDBFileName = library;
        env.msgs().expect(QStringLiteral("导出完成!"));
        QVERIFY(ExportSystemLibrary(true, true));
        tqb = QString(library).replace(QStringLiteral(".tiq"), QStringLiteral(".tqb"));
    }
    // Load it into another, fresh database whose rights rows point at the same ids.
    LoggedIn = false;
    const QString openError = engine == QLatin1String("postgres")
                                  ? TestDb::openFreshPostgres()
                                  : TestDb::openFreshLibrary(env, Db::shared(),
                                                             QStringLiteral("other.tiq"));
    QVERIFY2(openError.isEmpty(), qPrintable(openError));
    QSqlDatabase db = Db::sharedDb();
    // UpgradeSystemTable is not called on this second database, yet GroupField is read from it
    // below. The import itself has to provide the column.
    CreateSystemTables();
    QVERIFY(run(db, QStringLiteral("insert into usys_system (AppTitle) values ('旧应用')")));
    // The rights row points at id 4, which does not exist here until the import brings 供应商 with
    // that id. The join below finds the title only if the id was kept.
    QVERIFY(run(db, QStringLiteral("insert into usys_displist (Appid, UserID, browseRight) values (4, 'lisi', 1)")));
    FixedChooser chooser(tqb);
    env.msgs().expect(QStringLiteral("系统文件更新成功!"));
    QVERIFY(UpdateSystemFile(true, true, chooser));
    QCOMPARE(chooser.m_title, QStringLiteral("更新系统文件"));
    QCOMPARE(chooser.m_filter, QStringLiteral("更新系统文件|*.tqb"));
    QCOMPARE(chooser.m_folder, env.home());
    QVERIFY(LoggedIn);

    QCOMPARE(rows(db, QStringLiteral("select id, AppTitle, GroupField from usys_system order by id")),
             (QList<QVariantList>{{1, "商品", "类别"}, {3, "仓库", "类别"}, {4, "供应商", "类别"}}));
    QCOMPARE(column(db, QStringLiteral("select s.AppTitle from usys_displist d join usys_system s "
                                       "on s.id = d.Appid where d.UserID = 'lisi'")),
             QStringList{"供应商"});
    // Columns that were NULL in the source must arrive as NULL, not as 0 or an empty text.
    QCOMPARE(rows(db, QStringLiteral("select id, EField, fvtSum, GridTitleCaption, \"isnull\" from usys_dict order by id")),
             (QList<QVariantList>{{2, "dj", QVariant(), QVariant(), QVariant()},
                                  {3, "sl", 1, "数量|合计", 1}}));
    // New rows get ids after the imported ones.
    QVERIFY(run(db, QStringLiteral("insert into usys_system (AppTitle) values ('客户')")));
    QCOMPARE(column(db, QStringLiteral("select id from usys_system where AppTitle = '客户'")),
             QStringList{"5"});
}

void TestSystemTables::badImport_data()
{
    QTest::addColumn<QString>("file");   // "" = cancelled; relative to the program folder
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("dictionaryOnly");   // content written as an SQLite catalogue only
    QTest::newRow("cancelled") << "" << QByteArray() << false;
    QTest::newRow("not a database") << "x.tqb" << QByteArray("plain text, no database") << false;
    // This row and the next have the same empty content and differ only in the flag, which decides
    // whether a catalogue is put into the otherwise empty database.
    QTest::newRow("empty database") << "x.tqb" << QByteArray() << false;
    QTest::newRow("no dictionary") << "x.tqb" << QByteArray() << true;
    QTest::newRow("missing file") << "gone.tqb" << QByteArray() << false;
}

// Whatever is wrong with the chosen file, the import must return false, show one failure message
// and leave both tables as they were.
void TestSystemTables::badImport()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(bool, dictionaryOnly);
    TestEnv env;
    TIQ_OPEN_FRESH(env, QStringLiteral("sqlite"));
    QSqlDatabase db = Db::sharedDb();
    CreateSystemTables();
    QVERIFY(run(db, QStringLiteral("insert into usys_system (AppTitle) values ('商品')")));
    QVERIFY(run(db, QStringLiteral("insert into usys_dict (EField) values ('sl')")));

    QString path;
    if (!file.isEmpty())
        path = env.path(file);
    // Only this name is written to disk. For the cancelled case there is no path at all, and
    // gone.tqb must really be missing.
    if (file == QLatin1String("x.tqb")) {
        if (content.isEmpty()) {
            QVERIFY(CreateAccessFile(path, QString()));
            if (dictionaryOnly) {
                // A catalogue only: asking for the dictionary too must change nothing.
                Db::Connection f(QStringLiteral("f"));
                QVERIFY(f.open(Db::Target::library(path)));
                CreateExportSystemTable(f);
                QVERIFY(run(f.db(), QStringLiteral("insert into usys_system (AppTitle) values ('其他')")));
            }
        } else {
            // Leaving the block destroys the QFile, which flushes and closes it; the import then
            // sees the whole text.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
    }
    // A cancelled file dialog counts as a failed import and shows the failure message. Stopping
    // the copy in the progress window, as in copiesUnderProgress, shows none.
    FixedChooser chooser(path);
    env.msgs().expect(QStringLiteral("系统文件更新失败!"));
    QVERIFY(!UpdateSystemFile(true, true, chooser));
    QCOMPARE(env.msgs().messages().last().icon, Msg::Icon::Error);
    QVERIFY(!LoggedIn);
    // The catalogue in the file holds 其他, so still finding 商品 alone proves that not even the
    // usable half was taken over.
    QCOMPARE(column(db, QStringLiteral("select AppTitle from usys_system")), QStringList{"商品"});
    QCOMPARE(column(db, QStringLiteral("select EField from usys_dict")), QStringList{"sl"});
    QVERIFY(SystemTablesSql::columnsOf(Db::shared(), QStringLiteral("usys_dict"))
                .contains(QStringLiteral("fvtSum"), Qt::CaseInsensitive));
    // SQLite creates a missing file when it opens one for writing, so an import that simply opened
    // the path could leave an empty database behind.
    if (file == QLatin1String("gone.tqb"))
        QVERIFY(!QFileInfo::exists(path));
}

// The failure comes after the import has begun to change the library, so this checks the rollback
// and not the checks made up front.
void TestSystemTables::importFailingPartWay()
{
    QFETCH(QString, engine);
    TestEnv env;
    TIQ_OPEN_FRESH(env, engine);
    QSqlDatabase db = Db::sharedDb();
    CreateSystemTables();
    // Brings in GroupField, so the test can also see that a column and its value return after the
    // rollback.
    UpgradeSystemTable();
    QVERIFY(run(db, QStringLiteral("insert into usys_system (AppTitle, GroupField) values ('商品', '类别')")));
    QVERIFY(run(db, QStringLiteral("insert into usys_dict (EField) values ('sl')")));

    // A good catalogue, then a dictionary whose ids collide: the catalogue is replaced first
    // and must come back when the dictionary fails.
    const QString path = env.path(QStringLiteral("bad.tqb"));
    QVERIFY(CreateAccessFile(path, QString()));
    {
        Db::Connection f(QStringLiteral("f"));
        QVERIFY(f.open(Db::Target::library(path)));
        CreateExportSystemTable(f);
        QVERIFY(run(f.db(), QStringLiteral("insert into usys_system (id, AppTitle) values (7, '其他')")));
        // Declared without a primary key, so the file itself accepts id 1 twice. The clash only
        // comes up when the rows are copied into the library.
        QVERIFY(run(f.db(), QStringLiteral("create table usys_dict (id integer, EField text)")));
        QVERIFY(run(f.db(), QStringLiteral("insert into usys_dict values (1, 'a'), (1, 'b')")));
    }
    FixedChooser chooser(path);
    env.msgs().expect(QStringLiteral("系统文件更新失败!"));
    QVERIFY(!UpdateSystemFile(true, true, chooser));
    QCOMPARE(rows(db, QStringLiteral("select id, AppTitle, GroupField from usys_system")),
             (QList<QVariantList>{{1, "商品", "类别"}}));
    QCOMPARE(column(db, QStringLiteral("select EField from usys_dict")), QStringList{"sl"});
}

// Four passes: each engine once left to finish and once stopped. The label is built with the
// engine name so that every row has its own.
void TestSystemTables::copiesUnderProgress_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("cancel");
    for (const char *engine : {"sqlite", "postgres"}) {
        QTest::addRow("%s", engine) << engine << false;
        QTest::addRow("%s, 取消", engine) << engine << true;
    }
}

// Export and import of a large dictionary run under a progress window over its rows; 取消
// leaves no file behind, and on the import rolls everything back, without a message.
void TestSystemTables::copiesUnderProgress()
{
    QFETCH(QString, engine);
    QFETCH(bool, cancel);
    TestEnv env;
    TIQ_OPEN_FRESH(env, engine);
    QSqlDatabase db = Db::sharedDb();
    CreateSystemTables();
    UpgradeSystemTable();
    QVERIFY(run(db, QStringLiteral("insert into usys_system (AppTitle) values ('商品')")));
    // The recursive query starts at 1 and adds 1 while i is below 299, so it yields f1 to f299 in
    // one statement that both engines understand.
    QVERIFY(run(db, QStringLiteral("insert into usys_dict (EField, TableName)"
                                   " with recursive n(i) as (select 1 union all select i + 1"
                                   " from n where i < 299) select 'f' || i, '商品' from n")));
    const int showAfter = WorkProgress::showAfter();
    // With no delay, the window appears even if the copy takes only a moment. The setting is
    // shared by the whole program, and the guard restores it also when a failed check leaves the
    // test early.
    WorkProgress::setShowAfter(0);
    const auto restore = qScopeGuard([showAfter] { WorkProgress::setShowAfter(showAfter); });
    const QString library = engine == QLatin1String("postgres")
                                ? env.path(QStringLiteral("server.tiq"))
                                : TestDb::libraryPath(env);

    // The export: left alone it writes the file, stopped it leaves none.
    CurDBFileName = QString(library).replace(QStringLiteral(".tiq"), QStringLiteral("-a.tiq"));
    const QString stoppedFile = env.path(QStringLiteral("stopped.tqb"));
    // The stopped pass tries an export that gets cancelled and then goes on to a complete one
    // under another name, because the import below needs a finished file.
    if (cancel) {
        CurDBFileName = env.path(QStringLiteral("stopped.tiq"));
        ProgressWatch watch(true);
        QVERIFY(!ExportSystemLibrary(true, true));
        QVERIFY(watch.shown());
        QCOMPARE(watch.label(), QStringLiteral("正在导出系统文件"));
        QVERIFY(!QFileInfo::exists(stoppedFile));
        CurDBFileName = QString(library).replace(QStringLiteral(".tiq"), QStringLiteral("-a.tiq"));
    }
    {
        ProgressWatch watch(false);
        env.msgs().expect(QStringLiteral("导出完成!"));
        QVERIFY(ExportSystemLibrary(true, true));
        QVERIFY(watch.shown());
        // The window counts rows over both tables: 1 catalogue row and 299 dictionary rows make
        // 300.
        QCOMPARE(watch.maximum(), 1 + 299);
    }
    const QString tqb = QString(CurDBFileName).replace(QStringLiteral(".tiq"), QStringLiteral(".tqb"));
    QVERIFY(QFileInfo::exists(tqb));

    // The import over a library changed since.
    QVERIFY(run(db, QStringLiteral("insert into usys_system (AppTitle) values ('仓库')")));
    QVERIFY(run(db, QStringLiteral("delete from usys_dict where EField <> 'f1'")));
    FixedChooser chooser(tqb);
    {
        // The watch presses cancel only in the stopped pass, and that pass announces no message,
        // so any message shown would be one too many.
        ProgressWatch watch(cancel);
        if (!cancel)
            env.msgs().expect(QStringLiteral("系统文件更新成功!"));
        QCOMPARE(UpdateSystemFile(true, true, chooser), !cancel);
        QVERIFY(watch.shown());
        QCOMPARE(watch.label(), QStringLiteral("正在导入系统文件"));
    }
    QVERIFY(!ProgressWatch::anyLeft());
    QVERIFY2(env.msgs().pending().isEmpty(), qPrintable(env.msgs().texts().join('\n')));
    // The export's, and the import's when it ran through.
    QCOMPARE(env.msgs().messages().size(), cancel ? 1 : 2);
    // A stopped import must also end its transaction. One left open would swallow later changes on
    // the shared connection.
    QVERIFY(!Db::shared().inTransaction());
    QCOMPARE(column(db, QStringLiteral("select AppTitle from usys_system order by AppTitle")),
             cancel ? (QStringList{"仓库", "商品"}) : QStringList{"商品"});
    QCOMPARE(column(db, QStringLiteral("select count(*) from usys_dict")),
             QStringList{cancel ? "1" : "299"});
}

void TestSystemTables::importOlderFile()
{
    // A file written without the footer, title and class-tree columns still loads; the
    // columns it lacks stay empty.
    TestEnv env;
    TIQ_OPEN_FRESH(env, QStringLiteral("sqlite"));
    QSqlDatabase db = Db::sharedDb();
    CreateSystemTables();
    const QString path = env.path(QStringLiteral("old.tqb"));
    QVERIFY(CreateAccessFile(path, QString()));
    {
        Db::Connection f(QStringLiteral("f"));
        QVERIFY(f.open(Db::Target::library(path)));
        // The ids 2 and 5 are not the ones a fresh count would give, so the checks below also show
        // that ids are kept from an older file.
        QVERIFY(run(f.db(), QStringLiteral("create table USYS_SYSTEM (id integer primary key, AppTitle text, Flag text)")));
        QVERIFY(run(f.db(), QStringLiteral("insert into USYS_SYSTEM values (2, '商品', '0')")));
        QVERIFY(run(f.db(), QStringLiteral("create table USYS_DICT (id integer primary key, EField text, TableName text)")));
        QVERIFY(run(f.db(), QStringLiteral("insert into USYS_DICT values (5, 'sl', '商品')")));
    }
    FixedChooser chooser(path);
    env.msgs().expect(QStringLiteral("系统文件更新成功!"));
    QVERIFY(UpdateSystemFile(true, true, chooser));
    // GroupField is missing both from the file and from this library, which was never upgraded.
    // The query works only because the import adds the column, and it is NULL as there was nothing
    // to copy.
    QCOMPARE(rows(db, QStringLiteral("select id, AppTitle, Flag, GroupField from usys_system")),
             (QList<QVariantList>{{2, "商品", "0", QVariant()}}));
    QCOMPARE(rows(db, QStringLiteral("select id, EField, fvtSum from usys_dict")),
             (QList<QVariantList>{{5, "sl", QVariant()}}));
}

// Builds a definition by hand and lets the engine itself prove that the generated statements
// enforce it.
void TestSystemTables::keysAndRequiredColumns()
{
    // What the shop tables need of the same definitions: required columns and indexes.
    QFETCH(QString, engine);
    TestEnv env;
    TIQ_OPEN_FRESH(env, engine);
    QSqlDatabase db = Db::sharedDb();
    TableDef t;
    t.name = QStringLiteral("CKXX");
    ColumnDef id;
    id.name = QStringLiteral("id");
    id.type = ColumnType::Identity;
    ColumnDef code;
    code.name = QStringLiteral("ckbh");
    code.width = 10;
    code.notNull = true;
    ColumnDef name;
    name.name = QStringLiteral("ckmc");
    name.width = 40;
    t.columns = {id, code, name};
    // The index covers ckbh, and the final true makes it unique, which the duplicate below relies
    // on.
    t.indexes = {{QStringLiteral("ckxx_ckbh"), {QStringLiteral("ckbh")}, true}};
    // The statements are run in the order returned, since an index can only be made once its table
    // exists.
    for (const QString &sql : createTableStatements(t, Db::dialect()))
        QVERIFY(run(db, sql));
    QVERIFY(run(db, QStringLiteral("insert into ckxx (ckbh, ckmc) values ('01', '总仓')")));
    // The first refusal comes from the unique index, as '01' is taken; the second from the
    // required column, as ckbh is left out and has no default. Both statements are otherwise like
    // the accepted insert.
    QVERIFY(refused(db, QStringLiteral("insert into ckxx (ckbh, ckmc) values ('01', '分仓')")));
    QVERIFY(refused(db, QStringLiteral("insert into ckxx (ckmc) values ('无编号')")));
    QCOMPARE(rows(db, QStringLiteral("select id, ckbh, ckmc from ckxx")),
             (QList<QVariantList>{{1, "01", "总仓"}}));
    // Columns not tied to a particular set survive the narrowing, so an ordinary table like this
    // one keeps all three.
    QCOMPARE(t.restrictedTo(FullSet).columnNames(), (QStringList{"id", "ckbh", "ckmc"}));
    // The lookup ignores case and yields a pointer that is null for an unknown name, so it is
    // checked before the width is read.
    QVERIFY(t.column(QStringLiteral("CKMC")));
    QCOMPARE(t.column(QStringLiteral("CKMC"))->width, 40);
}

// Supplies main() with the Qt application object that windows need. The class is declared in a
// source file and not in a header, so its moc output has to be included here, after the class.
QTEST_MAIN(TestSystemTables)
#include "tst_systemtables.moc"
