/*
 * Exercises the application catalogue held in usys_system and the routines built around it: log
 * rows, tree nodes, child codes, lookups, the current-application globals, the generated HTML
 * page, RTF to text, and the replaceable windows of AppServices. A slot opens a new database in
 * the TestEnv that init made, fills it through addApp or exec, calls the routine and compares
 * return values, globals, files or table rows. Slots fed by kinds run once per database kind, and
 * the row's tag decides which one OPEN_SYSTEM opens. Globals such as CurAppTitle, CurUserName and
 * IsSQLServer act as hidden arguments, so they have to be set before the call under test. Expected
 * message boxes are likewise announced before the call that shows them.
 */
#include "core/AppCatalog.h"
#include "core/AppRecord.h"
#include "core/AppServices.h"
#include "core/DataModule.h"
#include "core/Globals.h"
#include "core/SystemTables.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "platform/text/Clock.h"
#include "platform/text/Gbk.h"
#include "platform/ui/DataSource.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <memory>
#include <stdexcept>

namespace {

using TestDb::exec;

// The rows of a statement, columns joined with "|".
QStringList rowsOf(const QString &sql)
{
    QSqlQuery q(Db::sharedDb());
    QStringList rows;
    // A failing statement gives a warning and an empty list, so a comparison with expected rows
    // fails on it, but a caller expecting no rows could not tell the two apart. Null columns come
    // back as empty text.
    if (!q.exec(sql)) {
        qWarning() << sql << q.lastError().text();
        return rows;
    }
    while (q.next()) {
        QStringList cols;
        for (int i = 0; i < q.record().count(); ++i)
            cols << q.value(i).toString();
        rows << cols.join(u'|');
    }
    return rows;
}

// Title and flag are bound first, then the extra values in the order moreColumns names them. The
// marks are counted from more, so both must have the same length: {2} with "dispID" gives
// "(AppTitle, Flag, dispID) values (?, ?, ?)". With no moreColumns, more has to be empty too,
// since its values are still appended to the bound list.
bool addApp(const QString &title, const QVariant &flag, const QVariantList &more = {},
            const QString &moreColumns = QString())
{
    QString sql = QStringLiteral("insert into usys_system (AppTitle, Flag");
    QString marks = QStringLiteral("?, ?");
    if (!moreColumns.isEmpty()) {
        sql += QStringLiteral(", ") + moreColumns;
        for (int i = 0; i < more.size(); ++i)
            marks += QStringLiteral(", ?");
    }
    return exec(sql + QStringLiteral(") values (") + marks + u')', QVariantList{title, flag} + more);
}

// Only the tag "server" selects postgres. Another tag, or a slot without data rows, where
// currentDataTag is null, falls back to sqlite.
QString kindOfRow()
{
    const char *tag = QTest::currentDataTag();
    return tag && qstrcmp(tag, "server") == 0 ? QStringLiteral("postgres")
                                               : QStringLiteral("sqlite");
}

// All anchors of a rich-text document, as the panel's link handler receives them.
QStringList anchorsOf(const QTextDocument &doc)
{
    QStringList hrefs;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QString href = it.fragment().charFormat().anchorHref();
            // A link whose text changes format is split into several fragments with the same
            // target, so a repeat of the last href is skipped. Two neighbouring links to one
            // target therefore count as one as well.
            if (!href.isEmpty() && (hrefs.isEmpty() || hrefs.last() != href))
                hrefs << href;
        }
    }
    return hrefs;
}

} // namespace

// Needs m_env from init, and a slot whose data rows come from kinds if it is to run on postgres.
// The tables are created after opening because they go into the database just opened. The do/while
// wrapper makes the macro a single statement that takes its own semicolon.
#define OPEN_SYSTEM()                                                                       \
    do {                                                                                    \
        TIQ_OPEN_FRESH(*m_env, kindOfRow());                                                \
        CreateSystemTables();                                                               \
    } while (false)

// Qt Test pairs each slot with the one of the same name plus _data and runs it once per row, with
// init before and cleanup after every run. No database or catalogue row should therefore be
// expected to carry over from one row to the next.
class TestAppCatalog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void writeLog_data() { kinds(); }
    void writeLog();
    void writeLogFailures_data() { kinds(); }
    void writeLogFailures();
    void treeRows_data() { kinds(); }
    void treeRows();
    void catalogueTree_data() { kinds(); }
    void catalogueTree();
    void nextChildCode_data();
    void nextChildCode();
    void catalogueLookups_data() { kinds(); }
    void catalogueLookups();
    void appRecord();
    void appTables_data();
    void appTables();
    void resourcePage();
    void resourcePageLinks();
    void resourcePageUnwritable();
    void richText_data();
    void richText();
    void smallRoutines();
    void services();

private:
    void kinds();
    // Replaced for each run by init and released by cleanup, so a slot may rely on it but must not
    // keep references into it beyond its own body.
    std::unique_ptr<TestEnv> m_env;
};

void TestAppCatalog::init()
{
    m_env = std::make_unique<TestEnv>();
}

void TestAppCatalog::cleanup()
{
    // The entries set in services are lambdas that capture that slot's local list by reference.
    // They have to go once the slot has returned, or a later call would write through a dangling
    // reference.
    AppServices::clear();
    m_env.reset();
}

void TestAppCatalog::kinds()
{
    // kindOfRow looks at the tag and not at this column, so the tag "server" must keep its
    // spelling. Renamed, that row would run on sqlite.
    QTest::addColumn<QString>("kind");
    QTest::newRow("library") << "sqlite";
    QTest::newRow("server") << "postgres";
}

void TestAppCatalog::writeLog()
{
    OPEN_SYSTEM();
    CurUserName = QStringLiteral("张三");
    // One second before midnight here and exactly midnight for the next entry, so the two rows
    // differ in date as well as time, and both parts must come from Clock and not from the system
    // time.
    Clock::set(QDateTime(QDate(2026, 3, 5), QTime(23, 59, 59)));
    WriteLog(QStringLiteral("进入"), QString());
    Clock::set(QDateTime(QDate(2026, 3, 6), QTime(0, 0, 0)));
    // A shop sentence is longer than the column's nominal width and is kept whole.
    const QString sentence = QStringLiteral("单号:CJ260306010001,共3条明细,金额:￥1,234.50");
    WriteLog(sentence, QStringLiteral("采购进货"));
    // The first argument of WriteLog lands in 类型 and the second in 应用名称. When the second is empty,
    // as in the first entry, the machine's address is stored in its place. Ordering by 编号 returns
    // the rows in the order they were written.
    QCOMPARE(rowsOf(QStringLiteral("select 应用名称, 类型, 用户, 日期, 时间 from usys_log "
                                   "order by 编号")),
             QStringList({GetLocalIP() + QStringLiteral("|进入|张三|2026-03-05|23:59:59"),
                          QStringLiteral("采购进货|") + sentence
                              + QStringLiteral("|张三|2026-03-06|00:00:00")}));
}

void TestAppCatalog::writeLogFailures()
{
    OPEN_SYSTEM();
    // The column type is asked of the dialect because the same test table is created on both
    // database kinds.
    const SqlDialect &d = Db::dialect();
    QVERIFY(exec(QStringLiteral("create table bills (dh ") + d.textType(20) + u')'));

    // Inside the caller's transaction the row belongs to it.
    {
        Transaction t;
        QVERIFY(t.isActive());
        QVERIFY(exec(QStringLiteral("insert into bills values ('CJ1')")));
        WriteLog(QStringLiteral("保存"), QStringLiteral("采购进货"));
        QVERIFY(t.commit());
    }
    QCOMPARE(rowsOf(QStringLiteral("select 类型 from usys_log")), QStringList({"保存"}));

    // A log that cannot be written is lost without a word, and spoils nothing of the caller.
    QVERIFY(exec(QStringLiteral("drop table usys_log")));
    {
        // PostgreSQL refuses further statements in a transaction once one of them has failed. The
        // insert of CJ3 after the lost log entry, and the commit, can therefore succeed only if
        // WriteLog keeps its own failure out of the caller's transaction.
        Transaction t;
        QVERIFY(t.isActive());
        QVERIFY(exec(QStringLiteral("insert into bills values ('CJ2')")));
        WriteLog(QStringLiteral("保存"), QStringLiteral("采购进货"));
        QVERIFY(exec(QStringLiteral("insert into bills values ('CJ3')")));
        QVERIFY2(t.commit(), qPrintable(t.error()));
    }
    QCOMPARE(rowsOf(QStringLiteral("select dh from bills order by dh")),
             QStringList({"CJ1", "CJ2", "CJ3"}));
    WriteLog(QStringLiteral("进入"), QString());   // outside a transaction too
    Db::closeAll();
    // There is nothing to compare after these calls; an exception leaving WriteLog would fail the
    // slot.
    WriteLog(QStringLiteral("进入"), QString());   // and with no database at all
}

void TestAppCatalog::treeRows()
{
    OPEN_SYSTEM();
    // On an empty table GetMaxSystemId answers 0, and later the highest id present, whereas
    // GetMaxId and GetMaxInformId start at 1.
    QCOMPARE(GetMaxSystemId(), 0);
    QCOMPARE(GetMaxId(), 1);
    const int first = AddTreeNode(QStringLiteral("0"));
    const int second = AddTreeNode(QStringLiteral("0"));
    const int third = AddTreeNode(QStringLiteral("0"));
    QCOMPARE(GetMaxSystemId(), third);
    QVERIFY(first < second && second < third);

    // Ids are not reused: the new row's id is the one the database gave.
    DeleteTreeNode(third);
    DeleteTreeNode(second);
    const int fourth = AddTreeNode(QStringLiteral("A00001"));
    // With second and third deleted, the highest id left is first, so a number worked out as
    // maximum plus one would repeat second. Asking for more than third catches that.
    QVERIFY(fourth > third);
    // A new node takes its argument as Parent, the fixed title 新目录, and its own id as dispid.
    QCOMPARE(rowsOf(QStringLiteral("select Parent, AppTitle, dispid from usys_system where id=")
                    + QString::number(fourth)),
             QStringList({QStringLiteral("A00001|新目录|") + QString::number(fourth)}));

    // The apostrophe would end the SQL text early if the title were pasted in unescaped.
    RenameTreeNode(fourth, QStringLiteral("O'Neil的目录"));
    QCOMPARE(rowsOf(QStringLiteral("select AppTitle from usys_system where id=")
                    + QString::number(fourth)),
             QStringList({"O'Neil的目录"}));

    // Parent holds the child code of the node above, not its id. The code of first is read here to
    // know what MoveTreeNode, which takes the target before the node to be moved, must store in
    // fourth.
    const QStringList firstChild = rowsOf(QStringLiteral("select child from usys_system where id=")
                                          + QString::number(first));
    QCOMPARE(firstChild.size(), 1);
    MoveTreeNode(first, fourth);
    QCOMPARE(rowsOf(QStringLiteral("select Parent from usys_system where id=")
                    + QString::number(fourth)),
             firstChild);
    // A target that is not there: the node stays where it was.
    QVERIFY_THROWS_EXCEPTION(DbError, MoveTreeNode(9999, fourth));
    QCOMPARE(rowsOf(QStringLiteral("select Parent from usys_system where id=")
                    + QString::number(fourth)),
             firstChild);

    QCOMPARE(GetMaxInformId(), 1);
    // No id is given, so the database numbers the row and GetMaxInformId has to move on from its
    // starting value.
    QVERIFY(exec(QStringLiteral("insert into usys_inform (Title) values ('通知')")));
    QVERIFY(GetMaxInformId() > 1);

    // A failed statement reaches the caller.
    QVERIFY(exec(QStringLiteral("drop table usys_system")));
    QVERIFY_THROWS_EXCEPTION(DbError, AddTreeNode(QStringLiteral("0")));
}

// The catalogue read once answers each node's children as the statement per node does: codes
// without case, in display order, nothing for a row without a parent code.
void TestAppCatalog::catalogueTree()
{
    OPEN_SYSTEM();
    const QString cols = QStringLiteral("Parent, child, dispid, ShareFlag");
    // The rows go in with dispid 2 before 1 and 5 before 4, so insertion order cannot pass for
    // display order. Parent codes mix case on purpose of the lookup: "a1" and "A1" both mean 组甲.
    QVERIFY(addApp("组乙", "", {"0", "a2", 2, 0}, cols));
    QVERIFY(addApp("组甲", "", {"0", "A1", 1, 1}, cols));
    QVERIFY(addApp("应用", "0", {"a1", "b1", 5, QVariant()}, cols));
    QVERIFY(addApp("报表", "3", {"A1", "b2", 4, 0}, cols));
    QVERIFY(addApp("无主", "0", {QVariant(), "c1", 9, 0}, cols));
    // Flattens a node to title/child/shared so that lists compare as text. The row 应用 has a null
    // ShareFlag and is expected to read as not shared, giving "应用/b1/0".
    const auto names = [](const QList<CatalogNode> &rows) {
        QStringList out;
        for (const CatalogNode &r : rows)
            out << r.title + u'/' + r.child + u'/' + (r.shared ? u'1' : u'0');
        return out;
    };
    const CatalogTree tree;
    for (const char *code : {"0", "A1", "a1", "a2", "b1", "", "zz"})
        QCOMPARE(names(tree.children(code)), names(CatalogChildren(code)));
    // The loop shows just that both ways agree with each other, also for an empty and an unknown
    // code. These fixed lists rule out that both are wrong alike.
    QCOMPARE(names(tree.children("a1")), QStringList({"报表/b2/0", "应用/b1/0"}));
    QCOMPARE(names(tree.children("0")), QStringList({"组甲/A1/1", "组乙/a2/0"}));
}

void TestAppCatalog::nextChildCode_data()
{
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("counting") << QStringList({"A00001", "A00002", "0"}) << "A00003";
    // A lone "09" is not carried on to a code ending in 10; the answer is the first code of the
    // series.
    QTest::newRow("10 is A00001") << QStringList({"09"}) << "A00001";
    // The number simply grows a digit: 99999 + 1 gives A100000, with no wrap and no error.
    QTest::newRow("past A99999") << QStringList({"A99999", "A00002"}) << "A100000";
    // Compared as text, A100000 sorts before A99999, because '1' is less than '9'. The longer code
    // has to win, or the next code would be A100000 a second time.
    QTest::newRow("longest wins") << QStringList({"A99999", "A100000"}) << "A100001";
    // The blanks around A00007 are trimmed before counting, so 7 + 1 gives A00008, and the empty
    // code does not disturb the result.
    QTest::newRow("blanks ignored") << QStringList({" A00007 ", ""}) << "A00008";
}

void TestAppCatalog::nextChildCode()
{
    QFETCH(QStringList, codes);
    QFETCH(QString, expected);
    // openFreshLibrary reports success with an empty text, so anything in it stops the slot here.
    QVERIFY(TestDb::openFreshLibrary(*m_env).isEmpty());
    CreateSystemTables();
    for (const QString &c : codes)
        QVERIFY(exec(QStringLiteral("insert into usys_system (child) values (?)"), {c}));
    QCOMPARE(NextChildCode(), expected);
}

void TestAppCatalog::catalogueLookups()
{
    OPEN_SYSTEM();
    // Three rows cover the cases below: a title with two apostrophes, the share values 1 and -1,
    // and a second owner whose title is stored with blanks around it.
    QVERIFY(addApp(QStringLiteral("O'Neil's 表"), "1", {"王五", 1, "spxx"},
                   QStringLiteral("Owner, ShareFlag, FirstTable")));
    QVERIFY(addApp(QStringLiteral("进货"), "0", {"王五", -1, ""},
                   QStringLiteral("Owner, ShareFlag, FirstTable")));
    QVERIFY(addApp(QStringLiteral(" 私有 "), "0", {"李四", 0}, QStringLiteral("Owner, ShareFlag")));

    // The owner's applications as a condition on another system table.
    QCOMPARE(OwnerAppFilter(QStringLiteral("无名")), QString());
    // The result is a ready condition, one AppName='...' per application joined with or, with each
    // apostrophe doubled. An owner without applications gives an empty text, so a caller must test
    // for that before placing it after "where".
    const QString filter = OwnerAppFilter(QStringLiteral("王五"));
    QCOMPARE(filter, QStringLiteral("AppName='O''Neil''s 表' or AppName='进货'"));
    QVERIFY(exec(QStringLiteral("insert into usys_dotab (AppName, DotName) values (?, 'a.dot')"),
                 {QStringLiteral("O'Neil's 表")}));
    // This row belongs to an application of 李四, so the filter for 王五 must leave b.dot out.
    QVERIFY(exec(QStringLiteral("insert into usys_dotab (AppName, DotName) values ('私有', 'b.dot')")));
    QCOMPARE(rowsOf(QStringLiteral("select DotName from usys_dotab where ") + filter),
             QStringList({"a.dot"}));
    // The owner has to be matched as a plain value. Pasted unescaped into the statement, this text
    // would make the condition true for each row and return a filter instead of an empty text.
    QCOMPARE(OwnerAppFilter(QStringLiteral("x' or '1'='1")), QString());

    // AppTitleExists takes just the owner; the title it looks for is the global CurAppTitle, which
    // must be set first.
    CurAppTitle = QStringLiteral("O'Neil's 表");
    QVERIFY(AppTitleExists(QStringLiteral("王五")));
    QVERIFY(!AppTitleExists(QStringLiteral("李四")));

    // GetFirstTable writes its reference argument when it finds a table and leaves it alone
    // otherwise. The text "kept" makes the untouched case visible, so callers must give the
    // variable a sensible value beforehand.
    QString table = QStringLiteral("kept");
    GetFirstTable(QStringLiteral("O'Neil's 表"), table);
    QCOMPARE(table, QStringLiteral("spxx"));
    table = QStringLiteral("kept");
    GetFirstTable(QStringLiteral("无此应用"), table);
    QCOMPARE(table, QStringLiteral("kept"));

    // Shared as either database kind stores true.
    SharedAppList = QStringList({QStringLiteral("旧的")});
    LoadSharedApps();
    // LoadSharedApps replaces the old content of the list instead of adding to it. Sorting before
    // the comparison keeps the test independent of the order in which the rows are read.
    SharedAppList.sort();
    QCOMPARE(SharedAppList, QStringList({"O'Neil's 表", "进货"}));

    // ID is not unique in this table: two rows share 7, and CountMasterDetail counts rows for the
    // id it receives as text.
    QVERIFY(exec(QStringLiteral("insert into usys_mastdetail (ID, MField1) values (7, 'a')")));
    QVERIFY(exec(QStringLiteral("insert into usys_mastdetail (ID, MField1) values (7, 'b')")));
    QCOMPARE(CountMasterDetail(QStringLiteral("7")), 2);
    QCOMPARE(CountMasterDetail(QStringLiteral("8")), 0);

    // RenameAppName changes the AppName column of the table named first, and RenameTableName below
    // does the same for TableName. Rows with another name, here 私有, must stay as they are.
    RenameAppName(QStringLiteral("usys_dotab"), QStringLiteral("O'Neil's 表"),
                  QStringLiteral("新表"));
    QVERIFY(exec(QStringLiteral("insert into usys_dict (TableName, EField) values (?, 'x')"),
                 {QStringLiteral("进货")}));
    RenameTableName(QStringLiteral("usys_dict"), QStringLiteral("进货"), QStringLiteral("采购"));
    QCOMPARE(rowsOf(QStringLiteral("select AppName from usys_dotab order by DotName")),
             QStringList({"新表", "私有"}));
    QCOMPARE(rowsOf(QStringLiteral("select TableName from usys_dict")), QStringList({"采购"}));

    // Reading errors: the first table stays, the shared list is emptied quietly.
    QVERIFY(exec(QStringLiteral("drop table usys_system")));
    GetFirstTable(QStringLiteral("进货"), table);
    QCOMPARE(table, QStringLiteral("kept"));
    LoadSharedApps();
    QVERIFY(SharedAppList.isEmpty());
    // Unlike the two readers above, this one passes the error on, so an empty filter means that
    // the owner has no applications and never that reading failed.
    QVERIFY_THROWS_EXCEPTION(DbError, OwnerAppFilter(QStringLiteral("王五")));
}

// The row read once: trimmed where the readers expect it, with the defaults of an older
// library; each opening path takes only the groups it names.
void TestAppCatalog::appRecord()
{
    TIQ_OPEN_FRESH(*m_env, QStringLiteral("sqlite"));
    CreateSystemTables();
    QVERIFY(addApp(QStringLiteral("礼品"), QStringLiteral("1"),
                   {QStringLiteral("gifts"), QStringLiteral(" dept "), QStringLiteral("USERID=USERNAME"),
                    1, 3, QStringLiteral("合计")},
                   QStringLiteral("FirstTable, DeptIDName, sFilter, QueryMode, PageCount, "
                                  "GroupHints")));
    // Title and flag together pick the row: the same title with flag "0" finds nothing. The id
    // from this record then leads ReadAppRecord back to the same row.
    const std::optional<AppRecord> app = FindAppRecord(QStringLiteral("礼品"), QStringLiteral("1"));
    QVERIFY(app);
    QVERIFY(!FindAppRecord(QStringLiteral("礼品"), QStringLiteral("0")));
    QCOMPARE(ReadAppRecord(app->id)->title, QStringLiteral("礼品"));
    QCOMPARE(app->deptField, QStringLiteral("dept"));
    QVERIFY(app->queryMode);
    QCOMPARE(app->pageCount, 3);
    QVERIFY(app->hasCreateDate);

    // Brings the globals to known values, among them an empty user name and a page count of 0, so
    // that what follows shows which of them SetCurrentApp really wrote.
    ResetGlobals();
    // At level 3 the stored USERID=USERNAME becomes USERID='', since USERNAME is replaced by the
    // quoted user name and that is empty after the reset. At level 1 the same record gives no
    // filter at all.
    CurUserLevel = 3;
    CurAppReportTitle = QStringLiteral("旧");
    SetCurrentApp(*app, AppPart::Identity | AppPart::Filter);
    QCOMPARE(CurAppID, QString::number(app->id));
    // A record with flag "1" turns CurAppFlag off.
    QVERIFY(!CurAppFlag);
    QCOMPARE(CurAppDeptField, QStringLiteral("dept"));
    // The per-user filter applies to ordinary users only, with the user's name put in.
    QCOMPARE(CurAppFilter, QStringLiteral("USERID=''"));
    // Identity and Filter were the groups asked for, so the report title set beforehand and the
    // page count must come through unchanged.
    QCOMPARE(CurAppReportTitle, QStringLiteral("旧"));
    QCOMPARE(CurAppPageCount, 0);
    CurUserLevel = 1;
    // Naming Filter again at the new level has to clear the condition left by the first call, and
    // naming Pages now lets the count of 3 through.
    SetCurrentApp(*app, AppPart::Filter | AppPart::Pages | AppPart::Properties);
    QCOMPARE(CurAppFilter, QString());
    QCOMPARE(CurAppPageCount, 3);
    QCOMPARE(CurAppGroupHints, QStringLiteral("合计"));

    // An older library without ExtTable and CreateDate.
    QSqlRecord old;
    // The record has a single field, so whatever fromRow looks for beyond the title is absent and
    // must fall back to its default instead of failing.
    old.append(QSqlField(QStringLiteral("AppTitle"), QMetaType(QMetaType::QString)));
    old.setValue(0, QStringLiteral(" 旧应用 "));
    const AppRecord fromOld = AppRecord::fromRow(old);
    QCOMPARE(fromOld.title, QStringLiteral("旧应用"));
    QVERIFY(fromOld.extTable);
    SetCurrentApp(fromOld, AppPart::Properties | AppPart::Identity);
    QCOMPARE(CurAppCreateDate, QStringLiteral("未知"));
    // The call with the first record had filled CurAppID. A record without an id must overwrite it
    // with an empty text, or the globals would mix two applications.
    QCOMPARE(CurAppID, QString());
}

void TestAppCatalog::appTables_data()
{
    QTest::addColumn<bool>("sqlServer");
    QTest::addColumn<bool>("jet");
    QTest::addColumn<int>("extTable");
    QTest::addColumn<QString>("alias");
    // The stored alias is 外部库 in all four rows. SQL Server answers "Control" whatever is stored, a
    // Jet library gives the alias when ExtTable is 1 and an empty one when it is 0, and with
    // neither flag the stored alias comes back even though ExtTable is 0.
    QTest::newRow("server") << true << false << 1 << "Control";
    QTest::newRow("library, own table") << false << true << 0 << "";
    QTest::newRow("library, outside table") << false << true << 1 << "外部库";
    QTest::newRow("other kind") << false << false << 0 << "外部库";
}

void TestAppCatalog::appTables()
{
    QFETCH(bool, sqlServer);
    QFETCH(bool, jet);
    QFETCH(int, extTable);
    QFETCH(QString, alias);
    QVERIFY(TestDb::openFreshLibrary(*m_env).isEmpty());
    CreateSystemTables();
    // The first row without a table is passed over.
    QVERIFY(addApp(QStringLiteral("销售"), "0", {"  ", "别的", 0},
                   QStringLiteral("FirstTable, DatabasAlias, ExtTable")));
    // The row before this one holds two blanks as its table, so blanks count as no table, and its
    // alias 别的 must not turn up in the result.
    QVERIFY(addApp(QStringLiteral("销售"), "1", {"xsd", "外部库", extTable},
                   QStringLiteral("FirstTable, DatabasAlias, ExtTable")));
    // The database underneath is the same library in each row; these two globals alone steer
    // GetAppTables, which is why they are set after opening.
    IsSQLServer = sqlServer;
    IsJetDB = jet;
    CurAppTitle = QStringLiteral("销售");
    // Both outputs start with a text that is never expected, so one that is not written shows up.
    QString a = QStringLiteral("x");
    QString t = QStringLiteral("x");
    GetAppTables(a, t);
    QCOMPARE(a, alias);
    QCOMPARE(t, QStringLiteral("xsd"));
    // t still holds xsd from the call above. For an unknown title GetAppTables must empty it,
    // unlike GetFirstTable, which leaves its argument alone.
    CurAppTitle = QStringLiteral("无");
    GetAppTables(a, t);
    QVERIFY(t.isEmpty());
}

// The page for a group with code-table, list and statistics links and a table application,
// compared byte for byte.
void TestAppCatalog::resourcePage()
{
    QVERIFY(TestDb::openFreshLibrary(*m_env).isEmpty());
    CreateSystemTables();
    // dispID runs 2, 1, 3 against the order of insertion, so the page has to start with 库存. Flag
    // "1" gives a link ending in -1 with 表格 added to its text, flag "0" links the bare title, and
    // the null flag of 目录 leaves a table row without a link.
    QVERIFY(addApp(QStringLiteral("商品资料"), "0", {2}, QStringLiteral("dispID")));
    QVERIFY(addApp(QStringLiteral("库存"), "1", {1}, QStringLiteral("dispID")));
    QVERIFY(addApp(QStringLiteral("目录"), QVariant(), {3}, QStringLiteral("dispID")));
    // This one row, with its FromTable, Range and CountFlag filled, is what adds the links ending
    // in -3, -4 and -2 after 商品资料. The line break inside Range must not reach the page.
    QVERIFY(exec(QStringLiteral("insert into usys_dict (TableName, EField, FromTable, Range, "
                                "CountFlag) values ('商品资料', 'lb', 'splb', '甲\r\n乙', 1)")));
    CodeTableName = QStringLiteral("商品类别");
    // Set to a title that is not in the catalogue and checked again after the call: writing the
    // page must not change which application is current.
    CurAppTitle = QStringLiteral("正在用的");
    m_env->msgs().expect(QStringLiteral("已生成!"));
    WriteResourcePage();
    QCOMPARE(CurAppTitle, QStringLiteral("正在用的"));
    const QString file = m_env->path(QStringLiteral("webindex.htm"));
    QCOMPARE(m_env->msgs().texts(),
             QStringList({QStringLiteral("Web页控制文件") + file + QStringLiteral("已生成!")}));
    QCOMPARE(m_env->msgs().messages().first().icon, Msg::Icon::Information);

    // One entry is one line of the file. Where two literals follow each other without a comma they
    // form a single line, so a comma added or lost shifts the rest. A change to the markup in
    // WriteResourcePage has to be repeated here to the character.
    const QStringList expected = {
        "<HTML><HEAD><TITLE>资源中心</TITLE>   </HEAD><BODY>",
        "<meta name=\"Author\" content=\"" + DefaultSystemTitle + "\">",
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">",
        "<Head><Center>商品类别</Head></Center>",
        "<body background=\"back.jpg\">",
        "<center><p align=\"center\"><font size=\"2\"><img border=\"0\" src=\"top.gif\" "
        "width=\"671\" height=\"68\"></font></p>",
        "<table border=\"0\" width=\"677\" bordercolordark=\"#FFFFFF\"><tr><td width=\"1327\" "
        "align=\"center\">",
        "<p align=\"right\"><font face=\"宋体\" color=\"#cc3300\" size=\"2\">欢迎使用TIQ2000XP管理平台!"
        "</font><font size=\"2\"></font></td>  </tr></table></center>",
        "<div align=\"center\"><center>",
        "<table border=\"0\" width=\"677\" cellspacing=\"0\" cellpadding=\"0\">",
        "<TR><td width=\"20%\">",
        "<A href=\"库存-1\">库存表格</A>",
        "</td><td width=\"20%\">",
        "<TR><td width=\"20%\">",
        "<A href=\"商品资料\">商品资料</A>",
        "</td><td width=\"20%\">",
        "<A href=\"商品资料代码表-3\">商品资料代码表</A>",
        "</td><td width=\"20%\">",
        "<A href=\"商品资料列表-4\">商品资料列表</A>",
        "</td><td width=\"20%\">",
        "<A href=\"商品资料统计-2\">商品资料统计</A>",
        "</td>",
        "</TR>",
        "<BR>",
        "<TR><td width=\"20%\">",
        "</TR>",
        "<BR>",
        " </table> ",
        "<BR>",
        " </center></div></td> ",
        "</tr>",
        "</table>",
        "<center>",
        "<table border=\"1\" width=\"677\" bordercolordark=\"#FFFFFF\">",
        "<tr>",
        "<td width=\"224\" align=\"center\"><font size=\"2\"><a href=\"版本检查\">版本检查</a></font></td>",
        "<td width=\"224\" align=\"center\"><font size=\"2\"><a href=\"软件主页\">软件主页</a></font></td>",
        "    <td width=\"224\" align=\"center\"><font size=\"2\"><a href=\"系统帮助\">系统帮助</a></font></td>",
        "    <td width=\"224\" align=\"center\"><font size=\"2\"><a href=\"在线用户\">在线用户</a></font></td>",
        "    <td width=\"224\" align=\"center\"><font size=\"2\"><a href=\"操作日志\">操作日志</a></font></td>",
        "    <td width=\"207\" align=\"center\"><font size=\"2\"><a href=\"信息发布\">信息发布</a></font></td>",
        "  </tr>",
        "  <tr>",
        "    <td width=\"224\" align=\"center\"><font size=\"2\"><a href=\"数据字典\">数据字典</a></font></td>",
        "    <td width=\"224\" align=\"center\"><a href=\"更改口令\"><font size=\"2\">更改口令</font></a></td>",
        "    <td width=\"224\" align=\"center\"><a href=\"系统设置\"><font size=\"2\">系统设置</font></a></td>",
        "    <td width=\"224\" align=\"center\"><a href=\"用户管理\"><font size=\"2\">用户管理</font></a></td>",
        "    <td width=\"224\" align=\"center\"><a href=\"锁定应用\"><font size=\"2\">锁定应用</font></a></td>",
        "    <td width=\"207\" align=\"center\"><a href=\"重新登录\"><font size=\"2\">重新登录</font></a></td>",
        "  </tr>",
        "</table>",
        "</center>",
        "</BODY></HTML>",
    };
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    bool ok = false;
    // The lines are joined with CRLF and the last one ends with it too. ok turns false if a
    // character of the expected text has no GBK form, which would make the comparison meaningless.
    const QByteArray want = Gbk::fromUnicode(expected.join(QStringLiteral("\r\n")) + "\r\n", &ok);
    QVERIFY(ok);
    // Comparing line by line first makes the failure report show the first differing line instead
    // of two long byte arrays.
    if (bytes != want) {
        const QStringList got = Gbk::toUnicode(bytes).split(QStringLiteral("\r\n"));
        for (int i = 0; i < qMin(got.size(), expected.size()); ++i)
            QCOMPARE(got.at(i), expected.at(i));
        // The CRLF at the end of the file leaves one empty piece after the split, hence the minus
        // one.
        QCOMPARE(got.size() - 1, expected.size());
    }
    // Still needed after the loop, since bytes that differ could decode to the same text.
    QCOMPARE(bytes, want);
}

// Titles come back exactly from the page's anchors; the page as the web panel shows it.
void TestAppCatalog::resourcePageLinks()
{
    QVERIFY(TestDb::openFreshLibrary(*m_env).isEmpty());
    CreateSystemTables();
    // Apostrophe, ampersand, angle brackets and double quotes can each break an href or the
    // visible text if they are not escaped, so a title that survives the round trip proves the
    // escaping.
    const QString odd = QStringLiteral("O'Neil & 子 <1> \"号\"");
    QVERIFY(addApp(odd, "0", {1}, QStringLiteral("dispID")));
    QVERIFY(addApp(odd, "1", {2}, QStringLiteral("dispID")));
    QVERIFY(addApp(QStringLiteral("礼品€"), "0", {3}, QStringLiteral("dispID")));   // € is not GBK
    QVERIFY(exec(QStringLiteral("insert into usys_dict (TableName, EField, Range) values (?, 'a', 'x')"),
                 {odd}));
    m_env->msgs().expect(QStringLiteral("已生成!"));
    const QString file = m_env->path(QStringLiteral("页面/资源.htm"));
    QVERIFY(QDir().mkpath(m_env->path(QStringLiteral("页面"))));
    WriteResourcePage(file);

    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    bool ok = false;
    const QString html = Gbk::toUnicode(f.readAll(), &ok);
    QVERIFY(ok);
    QTextBrowser browser;
    // Keeps the browser from loading a link target itself; the test reads the links from the
    // document.
    browser.setOpenLinks(false);
    const QString resources = qEnvironmentVariable("TIQ_SOURCE_DIR") + QStringLiteral("/resources");
    // Relative image names in the page, such as top.gif, are looked up in this folder.
    browser.setSearchPaths({resources});
    browser.setHtml(html);
    const QStringList anchors = anchorsOf(*browser.document());
    // The order follows dispID, with the list link directly after the plain link of its
    // application. 礼品€ must come back whole although the file decoded as GBK without error, so the
    // page has to carry the sign in a form GBK can hold.
    QCOMPARE(anchors.mid(0, 4), QStringList({odd, odd + QStringLiteral("列表-4"),
                                             odd + QStringLiteral("-1"),
                                             QStringLiteral("礼品€")}));
    QVERIFY(anchors.contains(QStringLiteral("操作日志")));
    QVERIFY(browser.toPlainText().contains(odd + QStringLiteral("表格")));
    QVERIFY(browser.toPlainText().contains(QStringLiteral("欢迎使用TIQ2000XP管理平台!")));

    browser.resize(1000, 560);
    browser.show();
    // The window has to be exposed before grabbing, so that the saved picture shows a window that
    // is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    QVERIFY(browser.grab().save(screenshotPath(QStringLiteral("resource_page.png"))));
}

void TestAppCatalog::resourcePageUnwritable()
{
    QVERIFY(TestDb::openFreshLibrary(*m_env).isEmpty());
    CreateSystemTables();
    QVERIFY(addApp(QStringLiteral("商品"), "0"));
    // A folder that is a file: nothing can be written below it.
    QFile blocker(m_env->path(QStringLiteral("notafolder")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString file = m_env->path(QStringLiteral("notafolder/webindex.htm"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, WriteResourcePage(file));
    // The success message may appear only after the file has been written, so a failed write
    // leaves no message behind.
    QVERIFY(m_env->msgs().messages().isEmpty());

    // An old page stays whole when the new one cannot be made.
    const QString page = m_env->path(QStringLiteral("webindex.htm"));
    QFile old(page);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old page");
    old.close();
    // The catalogue itself can still be read, but the lookup in usys_dict now fails while the page
    // is being built. The old bytes survive only if webindex.htm, the default target, is not
    // emptied before the new content is complete.
    QVERIFY(exec(QStringLiteral("drop table usys_dict")));
    QVERIFY_THROWS_EXCEPTION(DbError, WriteResourcePage());
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old page"));
    QVERIFY(m_env->msgs().messages().isEmpty());
}

void TestAppCatalog::richText_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    // Text is treated as RTF only when it begins with the marker; the same marker further on is
    // ordinary text and is returned as it stands.
    QTest::newRow("plain") << "中文 {\\rtf not at the start" << "中文 {\\rtf not at the start";
    QTest::newRow("empty") << "" << "";
    // \'d6 and \'d0 are the two GBK bytes of the one character 中, so neighbouring hex escapes must
    // be joined before decoding. The font table, colour table and generator groups hold text as
    // well, and none of it may reach the result.
    QTest::newRow("GBK bytes")
        << "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
           "\r\n{\\colortbl ;\\red255\\green0\\blue0;}{\\*\\generator Riched20 5.50.99.2014;}"
           "\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs18 \\'d6\\'d0}"
        << "中";
    QTest::newRow("lines and unicode")
        << "{\\rtf1{\\stylesheet{\\s0 Normal;}}\\pard ab\\par\r\nc\\line d\\u20013?e\\{\\}\\\\}"
        << "ab\r\nc\r\nd中e{}\\";
}

void TestAppCatalog::richText()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QCOMPARE(RtfToPlainText(stored), expected);

    // From a memo field of the current record.
    QVERIFY(TestDb::openFreshLibrary(*m_env).isEmpty());
    QVERIFY(exec(QStringLiteral("create table notes (id integer primary key, memo text)")));
    QVERIFY(exec(QStringLiteral("insert into notes values (1, ?)"), {stored}));
    DataSet ds(Db::shared());
    ds.setSql(QStringLiteral("select * from notes"));
    ds.open();
    // Declared after ds, so it is destroyed first and does not outlive the data set it points to.
    DataSource source(&ds);
    QCOMPARE(GetRichText(QStringLiteral("memo"), &source), expected);
}

void TestAppCatalog::smallRoutines()
{
    const QString folder = m_env->path(QStringLiteral("temp"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/子目录")));
    QFile f(folder + QStringLiteral("/子目录/a.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Closed before the delete, because Windows normally refuses to remove a file that is open.
    // DeleteFiles has to clear the nested folder and then remove the starting folder itself.
    f.close();
    QVERIFY(DeleteFiles(folder));
    QVERIFY(!QDir(folder).exists());

    NameValueList editor;
    editor.append(QStringLiteral("spmc"), QStringLiteral("商品名称"));
    editor.append(QStringLiteral("bz"), QString());
    // Names match without regard to case. An entry with an empty value and a name that is not
    // listed both give back the name that was asked for, so the caller always has something to
    // display.
    QCOMPARE(LookupListValue(editor, QStringLiteral("SPMC")), QStringLiteral("商品名称"));
    QCOMPARE(LookupListValue(editor, QStringLiteral("bz")), QStringLiteral("bz"));
    QCOMPARE(LookupListValue(editor, QStringLiteral("dj")), QStringLiteral("dj"));

    // Read from the C library; Qt's own list of the machine's addresses says the same.
    const QString ip = GetLocalIP();
    QStringList outward;
    // Loopback and IPv6 addresses are left out. A machine without a network gives an empty list
    // here, and GetLocalIP must then be empty too; with several addresses any one of them will do.
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            outward << a.toString();
    }
    QCOMPARE(ip.isEmpty(), outward.isEmpty());
    QVERIFY2(ip.isEmpty() || outward.contains(ip), qPrintable(ip));
}

void TestAppCatalog::services()
{
    // With no entry installed, each of the four calls shows a message instead of a window, and
    // ShowCodeListEditor returns 0.
    m_env->msgs().expect(QStringLiteral("数据字典"));
    ShowDictionary();
    m_env->msgs().expect(QStringLiteral("基本信息维护"));
    QCOMPARE(ShowCodeListEditor(), 0);
    m_env->msgs().expect(QStringLiteral("应用窗体属性"));
    ShowAppProperty(QStringLiteral("商品"), 3, true);
    m_env->msgs().expect(QStringLiteral("模板定义"));
    ShowTemplateDefinition();
    QCOMPARE(m_env->msgs().messages().size(), 4);

    QStringList calls;
    // From here the calls must reach the functions below, with arguments and return value passed
    // through. The message count therefore stays at 4 in the second check, and the flag true
    // prints as 1 in "商品/3/1".
    AppServices::setDictionary([&] { calls << QStringLiteral("dict"); });
    AppServices::setCodeListEditor([&] { calls << QStringLiteral("code"); return 1; });
    AppServices::setAppProperty([&](const QString &title, int id, bool editable) {
        calls << QStringLiteral("%1/%2/%3").arg(title).arg(id).arg(editable);
    });
    AppServices::setTemplateDefinition([&] { calls << QStringLiteral("template"); });
    ShowDictionary();
    QCOMPARE(ShowCodeListEditor(), 1);
    ShowAppProperty(QStringLiteral("商品"), 3, true);
    ShowTemplateDefinition();
    QCOMPARE(calls, QStringList({"dict", "code", "商品/3/1", "template"}));
    QCOMPARE(m_env->msgs().messages().size(), 4);

    // Named entries: an empty one says which window is missing; a window that empties its own
    // entry while it runs does not pull the running function away from under itself.
    m_env->msgs().expect(QStringLiteral("“采购进货”窗口尚未安装"));
    QVERIFY(!AppServices::showWindow(QStringLiteral("ShowPurchaseEntry"), QStringLiteral("采购进货")));
    // The function still uses its captured calls after it has emptied its own entry. showWindow
    // must therefore keep the running function alive until it returns, or that append would read a
    // destroyed closure.
    AppServices::setWindow(QStringLiteral("ShowPurchaseEntry"), [&] {
        AppServices::setWindow(QStringLiteral("ShowPurchaseEntry"), nullptr);
        calls << QStringLiteral("purchase");
    });
    QVERIFY(AppServices::hasWindow(QStringLiteral("ShowPurchaseEntry")));
    QVERIFY(AppServices::showWindow(QStringLiteral("ShowPurchaseEntry"), QStringLiteral("采购进货")));
    QCOMPARE(calls.last(), QStringLiteral("purchase"));
    QVERIFY(!AppServices::hasWindow(QStringLiteral("ShowPurchaseEntry")));
}

// Supplies main with an application object, which the QTextBrowser in resourcePageLinks needs. The
// moc file is included below because the Q_OBJECT class is defined in this source and not in a
// header.
QTEST_MAIN(TestAppCatalog)
#include "tst_appcatalog.moc"
