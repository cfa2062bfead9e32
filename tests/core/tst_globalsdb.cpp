/*
 * Runs the database helpers of core/Globals.h against a SQLite library and a PostgreSQL server, so
 * that both dialects must give the same answers. Each test starts with openGoods, which opens the
 * database of the row's kind and fills a small table of goods; the test then calls a helper and
 * compares the result. Tests that only read keep using one fixture while the kind stays the same,
 * whereas those that drop tables or close the connection get a new one. After openGoods a test has
 * to check whether it failed or skipped before it goes on.
 */
#include "core/Globals.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QVariant>

#include <memory>

class TestGlobalsDb : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void maxValue_data();
    void maxValue();
    void recordExists_data();
    void recordExists();
    // Both tests need nothing but the kind, so their _data slots share one table.
    void errorsReachTheCaller_data() { kinds(); }
    void errorsReachTheCaller();
    void dropTables_data() { kinds(); }
    void dropTables();

private:
    void kinds();
    void openGoods();
    bool exec(const QString &sql);
    bool tableThere(const QString &table);

    std::unique_ptr<TestEnv> m_env;
    // Empty while no fixture may be reused.
    QString m_openKind; // the kind whose goods fixture is open and unchanged
};

void TestGlobalsDb::initTestCase()
{
    // One environment serves the whole run, because the shared fixture has to outlive the single
    // test.
    m_env = std::make_unique<TestEnv>();
}

void TestGlobalsDb::init()
{
    // The user level, group and department field are globals, so a row must not inherit them from
    // the row before. The open database is left to openGoods.
    ResetGlobals();
}

void TestGlobalsDb::cleanupTestCase()
{
    m_env.reset();
}

void TestGlobalsDb::kinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("library") << "sqlite";
    QTest::newRow("server") << "postgres";
}

bool TestGlobalsDb::exec(const QString &sql)
{
    // A failed statement is logged with its SQL here, since the caller's QVERIFY would show only
    // that something was false.
    QSqlQuery q(Db::sharedDb());
    const bool ok = q.exec(sql);
    if (!ok)
        qWarning() << sql << q.lastError().text();
    return ok;
}

bool TestGlobalsDb::tableThere(const QString &table)
{
    // Selecting a constant succeeds on an empty table too, so success means only that the table is
    // there. Any error counts as missing, so the connection must be open for the answer to mean
    // anything.
    QSqlQuery q(Db::sharedDb());
    return q.exec("select 1 from " + Db::dialect().quoteName(table));
}

// Goods of two departments, one of them with an apostrophe in its name, under Chinese names.
// The read-only tests share one fixture per kind; the others get a fresh one.
void TestGlobalsDb::openGoods()
{
    // Reads from the current data row, so each test that calls openGoods needs a column named
    // kind.
    QFETCH(QString, kind);
    // A new test that only reads has to be named here to share the fixture; left out, it merely
    // gets its own.
    const bool readOnly = QTest::currentTestFunction() == QByteArray("maxValue")
                          || QTest::currentTestFunction() == QByteArray("recordExists");
    if (readOnly && m_openKind == kind && Db::shared().isOpen())
        return;
    // Forgotten before the new database is opened. A test that changes its tables thus leaves no
    // kind behind, and the next reading test builds the goods again.
    m_openKind.clear();
    TIQ_OPEN_FRESH(*m_env, kind);
    if (readOnly)
        m_openKind = kind;
    const SqlDialect &d = Db::dialect();
    QVERIFY(exec("create table " + d.quoteName("商品") + " (" + d.quoteName("编号") + " "
                 + d.textType(20) + ", lb " + d.textType(10) + ", " + d.quoteName("部门") + " "
                 + d.textType(20) + ", num integer)"));
    const char *rows[][4] = {{"SP0001", "A", "销售部", "1"},
                             {"SP0009", "A", "O'Brien's", "12"},
                             {"SP0005", "B", "销售部", "5"},
                             {"SP0012", "B", "O'Brien's", "3"}};
    for (const auto &r : rows) {
        // Values are bound, so the apostrophe in a department name needs no doubling.
        QSqlQuery q(Db::sharedDb());
        QVERIFY(q.prepare("insert into " + d.quoteName("商品") + " values (?, ?, ?, ?)"));
        for (int i = 0; i < 3; ++i)
            q.addBindValue(QString::fromUtf8(r[i]));
        // Bound as an integer so that the maximum is numeric: of 1, 12, 5 and 3 it is 12, whereas
        // compared as text it would be 5.
        q.addBindValue(QString::fromLatin1(r[3]).toInt());
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
}

void TestGlobalsDb::maxValue_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("deptField");
    QTest::addColumn<QString>("keyColumn");
    QTest::addColumn<QString>("keyValue");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("max");
    for (const char *kind : {"sqlite", "postgres"}) {
        // Returns the row with its kind already filled in, so each use goes on with the level
        // column.
        auto row = [&](const char *name) -> QTestData & {
            return QTest::addRow("%s: %s", kind, name) << QString::fromLatin1(kind);
        };
        row("whole table") << 3 << "" << "" << "" << "" << "" << "编号" << "SP0012";
        row("numbers") << 3 << "" << "" << "" << "" << "" << "num" << "12";
        row("by key") << 3 << "" << "" << "lb" << "A" << "" << "编号" << "SP0009";
        // Key A leaves SP0001 and SP0009, and the extra condition then leaves only SP0001.
        row("by key and condition")
            << 3 << "" << "" << "lb" << "A" << "部门='销售部'" << "编号" << "SP0001";
        // No matching record gives an empty text, not an error.
        row("key matches nothing") << 3 << "" << "" << "lb" << "Z" << "" << "编号" << "";
        // The key wins over the department.
        row("key before department")
            << 1 << "销售部" << "部门" << "lb" << "A" << "" << "编号" << "SP0009";
        // A department manager's next number comes from the whole table: counted within the
        // department it would repeat a number another department already holds.
        row("level 1, own department")
            << 1 << "销售部" << "部门" << "" << "" << "" << "编号" << "SP0012";
        row("level 0, department with apostrophe")
            << 0 << "O'Brien's" << "部门" << "" << "" << "" << "编号" << "SP0012";
        // A key column without a key value is no key at all. Searching for an empty lb would find
        // nothing, but the maximum of the whole table is expected.
        row("level 1, key value empty")
            << 1 << "O'Brien's" << "部门" << "lb" << "" << "" << "num" << "12";
        row("level 2 sees every department")
            << 2 << "销售部" << "部门" << "" << "" << "" << "编号" << "SP0012";
        row("level 1, no department column")
            << 1 << "销售部" << "" << "" << "" << "" << "编号" << "SP0012";
        // The department text would change the meaning of the query if it were pasted in unquoted;
        // the result must be the plain maximum.
        row("department nobody has")
            << 1 << "x' or '1'='1" << "部门" << "" << "" << "" << "编号" << "SP0012";
        row("admin, empty department")
            << 0 << "" << "部门" << "" << "" << "" << "num" << "12";
    }
}

void TestGlobalsDb::maxValue()
{
    QFETCH(int, level);
    QFETCH(QString, group);
    QFETCH(QString, deptField);
    QFETCH(QString, keyColumn);
    QFETCH(QString, keyValue);
    QFETCH(QString, extra);
    QFETCH(QString, column);
    QFETCH(QString, max);
    openGoods();
    // A failed check or a skip inside openGoods only leaves openGoods, so the test has to stop
    // itself. The open check covers the skip, which does not count as a failure.
    if (QTest::currentTestFailed() || !Db::shared().isOpen()) // failed or skipped
        return;
    CurUserLevel = level;
    CurUserGroup = group;
    CurAppDeptField = deptField;
    QCOMPARE(GetMaxValue(keyColumn, "商品", column, keyValue, extra), max);
}

// The last column is the expected return value: true when no record holds the value. RecordExists
// thus answers false for SP0005, which is in the table.
void TestGlobalsDb::recordExists_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("free");
    for (const char *kind : {"sqlite", "postgres"}) {
        auto row = [&](const char *name) -> QTestData & {
            return QTest::addRow("%s: %s", kind, name) << QString::fromLatin1(kind);
        };
        row("taken code") << "编号" << QVariant("SP0005") << false;
        row("free code") << "编号" << QVariant("SP0006") << true;
        row("apostrophe") << "部门" << QVariant("O'Brien's") << false;
        // The value must be compared as plain text; read as SQL it would match every record.
        row("text that is SQL") << "部门" << QVariant("x' or '1'='1") << true;
        row("number") << "num" << QVariant(12) << false;
    }
}

void TestGlobalsDb::recordExists()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(bool, free);
    openGoods();
    if (QTest::currentTestFailed() || !Db::shared().isOpen()) // failed or skipped
        return;
    QCOMPARE(RecordExists("商品", column, value), free);
    // The overload with a leading connection text must give the same answer whatever that text
    // says, and it accepts the table name in brackets.
    QCOMPARE(RecordExists("ignored", "[商品]", column, value), free);
    QCOMPARE(NoRecordMatches("Provider=whatever", "商品", column, value), free);
}

void TestGlobalsDb::errorsReachTheCaller()
{
    openGoods();
    if (QTest::currentTestFailed() || !Db::shared().isOpen()) // failed or skipped
        return;
    // A missing table, a broken condition and a closed connection must each throw. An empty
    // maximum or a plain true would look like a valid answer.
    QVERIFY_THROWS_EXCEPTION(DbError, GetMaxValue("", "nothere", "a", ""));
    QVERIFY_THROWS_EXCEPTION(DbError, RecordExists("nothere", "a", QVariant(1)));
    QVERIFY_THROWS_EXCEPTION(DbError, GetMaxValue("lb", "商品", "编号", "A", "no such thing ("));
    // Closing is harmless for later tests, because openGoods keeps no kind for this one.
    Db::closeAll();
    QVERIFY_THROWS_EXCEPTION(DbError, RecordExists("商品", "编号", QVariant("SP0001")));
}

void TestGlobalsDb::dropTables()
{
    openGoods();
    if (QTest::currentTestFailed() || !Db::shared().isOpen()) // failed or skipped
        return;
    for (int k = 0; k < 4; ++k)
        QVERIFY(exec("create table TJTmp" + QString::number(k) + " (a integer)"));
    // The second argument is a count starting from 0: with 3, the tables numbered 0 to 2 go and
    // number 3 has to stay.
    DropNumberedTables("TJTmp", 3);
    QVERIFY(!tableThere("TJTmp0") && !tableThere("TJTmp1") && !tableThere("TJTmp2"));
    QVERIFY(tableThere("TJTmp3"));
    DropTable("商品");
    QVERIFY(!tableThere("商品"));
    // Missing tables and a closed connection are no error for the drop routines.
    DropTable("商品");
    DropNumberedTables("nothere", 2);
    Db::closeAll();
    // Nothing is left to query at this point; the check is that the call returns without throwing.
    DropTable("TJTmp3");
}

QTEST_GUILESS_MAIN(TestGlobalsDb)
#include "tst_globalsdb.moc"
