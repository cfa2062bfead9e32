/*
 * Runs the shared database connection against a SQLite library file and a PostgreSQL server and
 * checks the results, with tests common to both engines and others for one alone. A test typically
 * makes a TestEnv, opens a fresh database under it, then sends SQL through run, scalar and count,
 * which reach the connection through Db::sharedDb() instead of a parameter. What one test leaves
 * open is therefore visible to the next, and the two table tests that keep their database across
 * rows look at the connection's state before reusing it. The helpers record a failed statement
 * without leaving the test that called them. Transactions are checked through the Transaction
 * guard, through the connection's own calls and through RunInTransaction, and failures through the
 * text meant for the user.
 */
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "platform/text/Clock.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <sqlite3.h>

// The shared connection on both kinds: the Jet functions, rewritten Jet SQL, text that
// compares without regard to case, transactions, and switching targets safely.
class TestDbConnection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs these slots in the order they are declared and pairs a test with its data slot
    // by name, so a renamed test needs its _data slot renamed too.
    void jetFunctions_data();
    void jetFunctions();
    void nowFollowsClock();
    void serverDateParts_data();
    void serverDateParts();
    void serverDatesOfRealColumns();
    void olderServerFunctionsAreMadeAgain();
    void rewrittenStatements_data() { kinds(); }
    void rewrittenStatements();
    void textComparesWithoutCase_data() { kinds(); }
    void textComparesWithoutCase();
    void droppedGuardLeavesNothing_data() { kinds(); }
    void droppedGuardLeavesNothing();
    void innerGuardUndoesOnlyItsWork_data() { kinds(); }
    void innerGuardUndoesOnlyItsWork();
    void failedCommitIsRolledBack_data() { kinds(); }
    void failedCommitIsRolledBack();
    void plainTransactionCalls_data() { kinds(); }
    void plainTransactionCalls();
    void libraryPragmas();
    void failedOpenKeepsCurrentTarget();
    void failedFirstOpenLeavesItClosed();
    void pluginUsesOurSqlite();
    void postgresWithoutPrivilege();
    void networkFileSystems();
    void engineErrorsInChinese_data();
    void engineErrorsInChinese();
    void fullDiskSaysSoAndPassesOnceFreed();
    void busyLibrarySaysSo();
    void serverLockTimeout();

private:
    // These helpers stand outside the slots section, so Qt Test does not run them as tests.
    static void kinds();
    static QVariant scalar(const QString &sql);
    static void run(const QString &sql);
    static int count(const QString &table);
};

// Makes a test run once per engine. The column name must stay the same as the variable in the
// tests' QFETCH(QString, kind).
void TestDbConnection::kinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

// Gives the first column of the first row. A failed statement, or one without a row, marks the
// test as failed, but qFail does not leave the caller, so a stand-by text is returned and the test
// goes on. That text converts to 0 with toInt(), so a later comparison with 0 still holds although
// the test has already failed.
QVariant TestDbConnection::scalar(const QString &sql)
{
    QSqlQuery q(Db::sharedDb());
    if (!q.exec(sql) || !q.next()) {
        QTest::qFail(qPrintable(sql + QStringLiteral(": ") + q.lastError().text()), __FILE__,
                     __LINE__);
        return QStringLiteral("<error>");
    }
    return q.value(0);
}

// For statements whose result is not needed. An error is recorded and the calling test continues,
// so the first reported failure is the one to read; later ones may just follow from it.
void TestDbConnection::run(const QString &sql)
{
    QSqlQuery q(Db::sharedDb());
    if (!q.exec(sql))
        QTest::qFail(qPrintable(sql + QStringLiteral(": ") + q.lastError().text()), __FILE__,
                     __LINE__);
}

// The table name is pasted in without quotes, so it must be a plain identifier, and PostgreSQL
// folds it to lower case.
int TestDbConnection::count(const QString &table)
{
    return scalar(QStringLiteral("select count(*) from ") + table).toInt();
}

// Brings a value to one text form, so that a single expected string serves both engines even where
// one returns an integer and the other a double.
static QString shown(const QVariant &v)
{
    // NULL gets a word of its own; otherwise it would look like an empty text.
    if (v.isNull())
        return QStringLiteral("NULL");
    // Fifteen significant digits hide the binary remainder of a double: 2.68 prints as 2.68 and
    // 2006.0 as 2006. Text takes the default branch unchanged, which keeps the leading space that
    // str(2006) must have.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

void TestDbConnection::jetFunctions_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expression");
    // Written as shown() prints a result, so the word NULL here means a null value.
    QTest::addColumn<QString>("expected");
    // DateDiff counts the boundaries crossed, not the time passed: 13:59:59 to 14:00:00 is one
    // hour, and 2000-12-31 to 2001-01-01 is one year. The unit ww counts Sundays, so Saturday
    // 2006-03-04 to Sunday 2006-03-05 is 1, and that Sunday to the next Saturday is 0. The unit w
    // counts full weeks: 14 days give 2.
    const QList<QPair<QString, QString>> cases = {
        {"len('中文礼品')", "4"},
        {"len(NULL)", "NULL"},
        {"year('2006-03-05')", "2006"},
        {"month('2006-03-05')", "3"},
        {"day('2006-03-05')", "5"},
        {"year('2006-03-05 14:07:00')", "2006"},
        {"month('2006-03-05 14:07:00')", "3"},
        {"day('2006-03-05 14:07:00')", "5"},
        {"year(NULL)", "NULL"},
        {"year('')", "NULL"},
        {"month('礼品')", "NULL"},
        // The stored forms are read from their digits, the others as before: both agree.
        {"month('2006-02-30')", "NULL"},
        {"day('2024-02-29 23:59:59')", "29"},
        {"day('2006-3-5')", "5"},
        {"month('2006/03/05')", "3"},
        {"year('2006-03-05T14:07:00')", "2006"},
        {"day(' 2006-03-05')", "5"},
        {"month('2007-01-05 1-:00:00')", "NULL"},
        {"day('2007-01-3x')", "NULL"},
        {"DateDiff(\"yyyy\",'2000-12-31','2001-01-01')", "1"},
        {"DateDiff(\"d\",'2006-03-01','2006-03-05')", "4"},
        {"DateDiff(\"m\",'2006-01-31','2006-02-01')", "1"},
        {"DateDiff(\"q\",'2006-03-31','2006-04-01')", "1"},
        {"DateDiff(\"ww\",'2006-03-04','2006-03-05')", "1"},
        {"DateDiff(\"ww\",'2006-03-05','2006-03-11')", "0"},
        {"DateDiff(\"w\",'2006-03-01','2006-03-15')", "2"},
        {"DateDiff(\"h\",'2006-03-05 13:59:59','2006-03-05 14:00:00')", "1"},
        {"DateDiff(\"n\",'2006-03-05 14:00:59','2006-03-05 14:01:00')", "1"},
        {"DateDiff(\"s\",'2006-03-05','2006-03-05 00:01:00')", "60"},
        {"DateDiff(\"d\",'2006-03-05',NULL)", "NULL"},
        {"ltrim(str(2006))", "2006"},
        {"str(2006)", " 2006"},
        {"str(-3.5)", "-3.5"},
        {"mid('中文礼品',2,2)", "文礼"},
        {"mid('中文礼品',3)", "礼品"},
        {"left('中文礼品',1)", "中"},
        {"right('中文礼品',3)", "文礼品"},
        {"val('12.5元')", "12.5"},
        {"val('  -7')", "-7"},
        {"val('元')", "0"},
        {"iif(2 > 1, 'a', 'b')", "a"},
        {"iif(1 > 2, 1, 2.5)", "2.5"},
        {"format('2006-03-05 14:07:09','yyyy-mm-dd hh:nn')", "2006-03-05 14:07"},
        {"format('2006-03-05','yyyymmdd')", "20060305"},
        {"format('2006-03-05 14:07:09','hh:mm:ss')", "14:07:09"},
        {"format('2006-3-5','yyyy年m月d日')", "2006年3月5日"},
        {"format('abc','yyyy')", "NULL"},
        {"format(1234.5,'#,##0.00')", "1,234.50"},
        {"format(2.675,'0.00')", "2.68"},
        {"format(0.5,'0%')", "50%"},
        {"format(-0.001,'0.00')", "0.00"},
        {"format(7,'000')", "007"},
        {"round(2.675, 2)", "2.68"},
        {"round(-2.5, 0)", "-3"},
        {"round(1.005, 2)", "1.01"},
    };
    // The kind is the outer loop, so the rows of one engine stand together and the test changes
    // databases once instead of at each row.
    for (const char *kind : {"sqlite", "postgres"}) {
        for (const auto &[expr, expected] : cases) {
            // The expression goes in as an argument, not as part of the format, because some
            // expressions hold a percent sign.
            QTest::addRow("%s: %s", kind, qPrintable(expr))
                << QString::fromLatin1(kind) << expr << expected;
        }
    }
}

void TestDbConnection::jetFunctions()
{
    QFETCH(QString, kind);
    QFETCH(QString, expression);
    QFETCH(QString, expected);
    // One database per kind for the whole table: opening is the slow part.
    static TestEnv *env = nullptr;
    static QString openKind;
    // On the first row openKind is empty and differs from the kind, so a database is opened. Later
    // rows reuse it unless the kind changes or the connection has been closed. The old environment
    // is deleted before the new one is made.
    if (openKind != kind || !Db::shared().isOpen()) {
        delete env;
        env = new TestEnv;
        TIQ_OPEN_FRESH(*env, kind);
        // Set after the opening line, so it names a kind for which that line has been passed.
        openKind = kind;
    }
    // The expressions are in Jet spelling. A unit such as "yyyy" in double quotes would be read as
    // a column name by the engines, so the rewriter must see the text first.
    const QString sql = Db::dialect().rewriteJet(QStringLiteral("select ") + expression);
    QCOMPARE(shown(scalar(sql)), expected);
}

// The server's date functions over text as users store and type it: the program's own forms
// are read inline, every other form by the slower reader, with the same results (a time of
// 24:00:00 rolls over as make_timestamp rolls it) and NULL for what is no date.
void TestDbConnection::serverDateParts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");   // "year-month-day", or NULL
    // Impossible dates appear both bare and with a time, because the two shapes can be read in
    // different ways. 1900-02-29 is no date while 2000-02-29 is, by the century rule for leap
    // years. A second of 60 rolls over, so 2024-03-31 23:59:60 is April 1, but 24:00:01 is
    // refused. A zone offset does not move the day.
    const QList<QPair<const char *, const char *>> cases = {
        {"2024-03-05", "2024-3-5"},
        {"2024-3-5", "2024-3-5"},
        {"2024/03/05", "2024-3-5"},
        {"2024-03-05 10:11:12", "2024-3-5"},
        {"2024-03-05 9:05", "2024-3-5"},
        {"2024-03-05T10:11:12", "2024-3-5"},
        {"2024-03-05 10:11:12+08", "2024-3-5"},
        {"2024-03-05 10:11:12-08:00", "2024-3-5"},
        {"2024-03-05 10:11:12.123456", "2024-3-5"},
        {" 2024-03-05 ", "2024-3-5"},
        {"\u30002024-03-05", "2024-3-5"},
        {"2024-02-29", "2024-2-29"},
        {"2000-02-29 23:59:59", "2000-2-29"},
        {"2024-04-30", "2024-4-30"},
        {"2024-12-31 24:00:00", "2025-1-1"},
        {"2024-03-31 23:59:60", "2024-4-1"},
        {"0001-01-01", "1-1-1"},
        {"2023-02-29", "NULL"},
        {"1900-02-29", "NULL"},
        {"2024-04-31", "NULL"},
        {"2024-13-01", "NULL"},
        {"2024-00-10", "NULL"},
        {"2024-03-00", "NULL"},
        {"0000-03-05", "NULL"},
        {"2024-0--05", "NULL"},
        {"2024-03-05 24:00:01", "NULL"},
        {"2024-03-05 25:00:00", "NULL"},
        {"2024-03-05 10:60:00", "NULL"},
        {"2024-03-05 10:11:61", "NULL"},
        {"2024-02-29 10:00:00", "2024-2-29"},
        {"2023-02-29 10:00:00", "NULL"},
        {"2024-04-31 10:00:00", "NULL"},
        {"2024-13-01 10:00:00", "NULL"},
        {"2024-00-10 10:00:00", "NULL"},
        {"2024-03-00 10:00:00", "NULL"},
        {"0000-03-05 10:00:00", "NULL"},
        {"2024-03-05x", "NULL"},
        // Odd texts of the stored forms' shape: no date, and never an error that stops the
        // whole statement.
        {"2007-01-05 1-:00:00", "NULL"},
        {"2007-01-05 -1:00:00", "NULL"},
        {"2007-01-05 10:1x:00", "NULL"},
        {"2007-0x-05 10:11:12", "NULL"},
        {"2007-01-3x", "NULL"},
        {"2007-01-05 10:11:12:", "NULL"},
        {"20240305", "NULL"},
        {"礼品", "NULL"},
        {"", "NULL"},
    };
    // The texts hold Chinese characters and a wide space and must be decoded as UTF-8; the
    // expected values are plain ASCII.
    for (const auto &[text, expected] : cases)
        QTest::addRow("%s", text) << QString::fromUtf8(text) << QString::fromLatin1(expected);
    // A default QString is null, which the test binds as SQL NULL.
    QTest::addRow("null") << QString() << QStringLiteral("NULL");
}

void TestDbConnection::serverDateParts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    TIQ_REQUIRE_POSTGRES();
    static TestEnv *env = nullptr;
    // A test that ran earlier can leave a library open, and table d exists only in the database
    // made here, so the environment, the open state and the kind are all checked before reuse.
    if (!env || !Db::shared().isOpen() || Db::shared().kind() != Db::Kind::PostgreSql) {
        delete env;
        env = new TestEnv;
        TIQ_OPEN_FRESH(*env, QStringLiteral("postgres"));
        run("create table d (v varchar(40))");
    }
    // Leaves the table with just this row's text, so the select below has one row to read.
    run("delete from d");
    QSqlQuery q(Db::sharedDb());
    q.prepare("insert into d values (?)");
    // A null variant that still carries the string type is bound as SQL NULL.
    q.addBindValue(text.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text));
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    QVERIFY(q.exec("select year(v), month(v), day(v), jet_ts(v) from d") && q.next());
    // The numbers are joined without padding, which is why 2024-03-05 is expected as 2024-3-5.
    // Only the year decides on NULL here.
    const QString parts = q.value(0).isNull()
        ? QStringLiteral("NULL")
        : QStringLiteral("%1-%2-%3").arg(q.value(0).toInt()).arg(q.value(1).toInt()).arg(
              q.value(2).toInt());
    QCOMPARE(parts, expected);
    // Month, day and timestamp must be null exactly when the year is, so a text is read as a whole
    // date or not at all.
    QCOMPARE(q.value(1).isNull(), expected == "NULL");
    QCOMPARE(q.value(2).isNull(), expected == "NULL");
    QCOMPARE(q.value(3).isNull(), expected == "NULL");
    // The timestamp must fall on the same day as the three parts, also after a rollover:
    // 2024-12-31 24:00:00 has to give 2025-01-01 by both ways.
    if (expected != "NULL")
        QCOMPARE(q.value(3).toDate(),
                 QDate(q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt()));
    // The program's own form is read inside the statement, without a call per row: that is
    // what makes month(csrq) = 3 over a table cost about a cast.
    QVERIFY(q.exec("explain verbose select count(*) from d where month(v) = 3"));
    QString plan;
    // EXPLAIN returns its plan as one text line per row.
    while (q.next())
        plan += q.value(0).toString();
    // VERBOSE prints the filter expression. An inlined SQL function appears there as its body, so
    // a function name still followed by a parenthesis means a call for each row.
    QVERIFY2(!plan.contains("month(") && !plan.contains("jet_ts("), qPrintable(plan));
}

// Real date and timestamp columns, beside text dates.
void TestDbConnection::serverDatesOfRealColumns()
{
    TestEnv env;
    TIQ_REQUIRE_POSTGRES();
    TIQ_OPEN_FRESH(env, QStringLiteral("postgres"));
    run("create table dt (d date, ts timestamp, tz timestamptz, t varchar(19))");
    // Noon UTC keeps tz on March 5 in any session zone less than twelve hours ahead, so day(tz)
    // does not depend on the zone of a usual server.
    run("insert into dt values ('2024-03-05', '2024-03-05 10:11:12.345678', "
        "'2024-03-05 12:00:00+00', '2024-02-01')");
    // Text and real dates are mixed in both orders, to reach the function forms for each pairing.
    // From 2024-02-01 to 2024-03-05 is 29 days of a leap February plus 4, so 33, and -33 the other
    // way round. A date counts as midnight, so the hours from d to ts are 10.
    const QList<QPair<QString, QString>> cases = {
        {"year(d)", "2024"},
        {"month(d)", "3"},
        {"day(d)", "5"},
        {"month(ts)", "3"},
        {"day(ts)", "5"},
        {"day(tz)", "5"},
        {"DateDiff(\"d\", t, d)", "33"},
        {"DateDiff(\"d\", d, t)", "-33"},
        {"DateDiff(\"h\", d, ts)", "10"},
        {"DateDiff(\"d\", d, '2024-03-06')", "1"},
        {"DateDiff(\"m\", '2024-01-31', d)", "2"},
        {"format(d, 'yyyy年m月d日')", "2024年3月5日"},
        {"format(ts, 'hh:nn:ss')", "10:11:12"},
        {"format(t, 'yyyymmdd')", "20240201"},
    };
    for (const auto &[expr, expected] : cases) {
        const QString sql = Db::dialect().rewriteJet("select " + expr + " from dt");
        QCOMPARE(shown(scalar(sql)), expected);
    }
}

// A database whose functions an earlier program made gets the present ones at the next
// connection, even though every name is there.
void TestDbConnection::olderServerFunctionsAreMadeAgain()
{
    TestEnv env;
    TIQ_REQUIRE_POSTGRES();
    TIQ_OPEN_FRESH(env, QStringLiteral("postgres"));
    // No month is -1, so getting 3 after the next connection proves that this body was replaced.
    run("CREATE OR REPLACE FUNCTION month(text) RETURNS integer LANGUAGE sql IMMUTABLE AS "
        "'select -1'");
    // Lowers the recorded version, the mark of a database set up earlier.
    run("CREATE OR REPLACE FUNCTION jet_functions_version() RETURNS integer LANGUAGE sql "
        "IMMUTABLE AS 'select 1'");
    // Held by value, so it can be used to open the same database again after close().
    const Db::Target target = Db::shared().target();
    Db::shared().close();
    QString error;
    QVERIFY2(Db::shared().open(target, &error), qPrintable(error));
    QCOMPARE(scalar("select month('2024-03-05')").toInt(), 3);

    // The second round removes the version function altogether; a database without one must be
    // treated as outdated too.
    run("CREATE OR REPLACE FUNCTION month(text) RETURNS integer LANGUAGE sql IMMUTABLE AS "
        "'select -1'");
    run("DROP FUNCTION jet_functions_version()");
    Db::shared().close();
    QVERIFY2(Db::shared().open(target, &error), qPrintable(error));
    QCOMPARE(scalar("select month('2024-03-05')").toInt(), 3);
    // Making the functions again must leave nothing to warn about.
    QCOMPARE(Db::shared().setupWarning(), QString());
}

void TestDbConnection::nowFollowsClock()
{
    TestEnv env;
    TIQ_OPEN_FRESH(env, QStringLiteral("sqlite"));
    // SQL Now() must give the program's clock, not the engine's, or a date set for a test would
    // not reach the statements. The time has no seconds, so 00 is expected below.
    Clock::set(QDateTime(QDate(2006, 3, 5), QTime(14, 7)));
    QCOMPARE(scalar(Db::dialect().rewriteJet("select Now()")).toString(),
             QStringLiteral("2006-03-05 14:07:00"));
    QCOMPARE(scalar(Db::dialect().rewriteJet("select month(now)")).toInt(), 3);
    // todayText() is a piece of SQL to be placed in a statement, and it gives the date without a
    // time.
    QCOMPARE(scalar("select " + Db::dialect().todayText()).toString(),
             QStringLiteral("2006-03-05"));
}

void TestDbConnection::rewrittenStatements()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_FRESH(env, kind);
    const SqlDialect &d = Db::dialect();
    // Nineteen characters hold the longest stored form, 2006-03-05 14:07:00.
    run("create table t (a integer, d " + d.textType(19) + ")");
    for (const char *day : {"2006-03-04", "2006-03-05", "2006-03-05 09:00:00", "2006-03-06"})
        run(QStringLiteral("insert into t values (1, '%1')").arg(QLatin1String(day)));
    // The dates are text and compare as text: 2006-03-05 09:00:00 begins with 2006-03-05 and is
    // longer, so it sorts after it. Of the four rows only 2006-03-04 falls out.
    QCOMPARE(scalar(d.rewriteJet("select count(*) from t where d >= #2006-03-05#")).toInt(), 3);

    // This form also creates the table, with no create statement before it.
    run(d.rewriteJet("select a into TJTmp from t"));
    QCOMPARE(count("TJTmp"), 4);
    run(d.rewriteJet("delete * from TJTmp"));
    // Asked for in lower case on purpose: a table made as TJTmp must be found under either
    // spelling.
    QCOMPARE(count("tjtmp"), 0);

    // the dialect's concatenation of Jet str() results
    const QString both = d.concat("ltrim(str(2006))", "ltrim(str(3))");
    // str() puts a space before a positive number, hence the ltrim calls. The result 20063 shows
    // that texts were joined; adding the numbers would give 2009.
    QCOMPARE(scalar("select " + both).toString(), QStringLiteral("20063"));
}

void TestDbConnection::textComparesWithoutCase()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_FRESH(env, kind);
    const SqlDialect &d = Db::dialect();
    // Short text and memo columns get their types from separate dialect calls, so ignoring case
    // has to be checked on both.
    run("create table u (name " + d.textType(20) + ", memo " + d.memoType() + ")");
    run("insert into u values ('Admin', 'Some Text')");
    QCOMPARE(scalar("select count(*) from u where name = 'admin'").toInt(), 1);
    QCOMPARE(scalar("select count(*) from u where memo = 'SOME TEXT'").toInt(), 1);

    // A value holding an apostrophe, bound and quoted, is stored and found unchanged.
    const QString value = QStringLiteral("O'Brien's 礼品");
    QSqlQuery q(Db::sharedDb());
    QVERIFY(q.prepare("insert into u (name) values (?)"));
    q.addBindValue(value);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    run("insert into u (name) values (" + d.quoteText(value) + ")");
    QSqlQuery find(Db::sharedDb());
    // One row went in as a bound value and one as a quoted literal. Finding both by one bound
    // value shows that the two routes stored the same text.
    QVERIFY(find.prepare("select name from u where name = ?"));
    find.addBindValue(value);
    QVERIFY(find.exec());
    int found = 0;
    while (find.next()) {
        QCOMPARE(find.value(0).toString(), value);
        ++found;
    }
    QCOMPARE(found, 2);
    // The same search with a quoted literal must reach both rows as well.
    QCOMPARE(scalar("select count(*) from u where name = " + d.quoteText(value)).toInt(), 2);
}

void TestDbConnection::droppedGuardLeavesNothing()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_FRESH(env, kind);
    run("create table b (n integer)");
    Db::Connection &c = Db::shared();
    QVERIFY(!c.inTransaction());
    {
        // Goes out of scope without a commit, and its destructor has to roll back.
        Transaction t;
        QVERIFY2(t.isActive(), qPrintable(t.error()));
        QVERIFY(c.inTransaction());
        run("insert into b values (1)");
    }
    QVERIFY(!c.inTransaction());
    QCOMPARE(count("b"), 0);

    // A failure in the second of three statements leaves none of them.
    auto save = [&]() {
        Transaction t;
        QSqlQuery q(Db::sharedDb());
        // The second statement names a table that does not exist. In SQLite such an error leaves
        // the transaction open with the first row in it, so removing that row is up to the guard
        // when the lambda returns early.
        for (const char *sql : {"insert into b values (1)", "insert into missing values (2)",
                                "insert into b values (3)"}) {
            if (!q.exec(QLatin1String(sql)))
                return false;
        }
        return t.commit();
    };
    QVERIFY(!save());
    QVERIFY(!c.inTransaction());
    QCOMPARE(count("b"), 0);

    // This guard lives to the end of the test, so after its commit it must be inactive and have
    // nothing left to undo. The count of 1 is the row with 4 alone.
    Transaction ok;
    run("insert into b values (4)");
    QVERIFY2(ok.commit(), qPrintable(ok.error()));
    QVERIFY(!ok.isActive());
    QVERIFY(!c.inTransaction());
    QCOMPARE(count("b"), 1);
}

void TestDbConnection::innerGuardUndoesOnlyItsWork()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_FRESH(env, kind);
    run("create table b (n integer)");
    Db::Connection &c = Db::shared();
    Transaction outer;
    run("insert into b values (1)");
    {
        // Begun while outer is open, so dropping it must take back row 2 and leave row 1 and the
        // outer transaction in place.
        Transaction inner;
        QVERIFY2(inner.isActive(), qPrintable(inner.error()));
        run("insert into b values (2)");
    }
    QVERIFY(c.inTransaction());
    QCOMPARE(count("b"), 1);
    {
        Transaction inner;
        run("insert into b values (3)");
        // An inner commit keeps row 3 but must not end the outer transaction, which is checked
        // right after.
        QVERIFY2(inner.commit(), qPrintable(inner.error()));
    }
    QVERIFY(c.inTransaction());
    QVERIFY2(outer.commit(), qPrintable(outer.error()));
    QVERIFY(!c.inTransaction());
    // 1 + 3 = 4; had the dropped row stayed, the sum would be 6.
    QCOMPARE(scalar("select sum(n) from b").toInt(), 4);
}

void TestDbConnection::failedCommitIsRolledBack()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_FRESH(env, kind);
    // A deferred foreign key fails only at the commit.
    run("create table p (id integer primary key)");
    run("create table ch (pid integer references p(id) deferrable initially deferred)");
    if (kind == QLatin1String("sqlite"))
        run("PRAGMA foreign_keys = ON");
    Transaction t;
    // There is no parent 42, yet the insert passes because the check is deferred.
    run("insert into ch values (42)");
    QVERIFY(!t.commit());
    QVERIFY(!t.error().isEmpty());
    // SQLite keeps the transaction open when a deferred key stops the commit, so the guard must
    // roll back itself; otherwise the next transaction would start inside this one.
    QVERIFY(!Db::shared().inTransaction());
    QCOMPARE(count("ch"), 0);

    // On PostgreSQL a failed statement aborts the transaction; its commit must not pass.
    Transaction aborted;
    run("insert into p values (1)");
    QSqlQuery bad(Db::sharedDb());
    QVERIFY(!bad.exec("insert into p values (1)"));
    // Releases the failed statement before the transaction is ended.
    bad.finish();
    // PostgreSQL answers COMMIT in an aborted transaction with a rollback and no error, so the
    // guard has to notice this and report failure. SQLite undoes just the failed insert, and the
    // first one can still be committed.
    if (kind == QLatin1String("postgres"))
        QVERIFY(!aborted.commit());
    else
        QVERIFY(aborted.commit());
    QVERIFY(!Db::shared().inTransaction());
}

void TestDbConnection::plainTransactionCalls()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_FRESH(env, kind);
    Db::Connection &c = Db::shared();
    run("create table b (n integer)");
    QString error;
    QVERIFY2(c.beginTransaction(&error), qPrintable(error));
    QVERIFY(c.inTransaction());
    run("insert into b values (1)");
    {
        Transaction line;   // a line written inside the window's transaction
        run("insert into b values (2)");
        QVERIFY(line.commit());
    }
    QVERIFY(c.inTransaction());
    // The inner guard's commit is not final: rolling back the surrounding transaction removes both
    // rows.
    QVERIFY(c.rollbackTransaction(&error));
    QVERIFY(!c.inTransaction());
    QCOMPARE(count("b"), 0);
    QVERIFY(c.beginTransaction(&error));
    run("insert into b values (5)");
    QVERIFY2(c.commitTransaction(&error), qPrintable(error));
    QVERIFY(!c.inTransaction());
    QCOMPARE(count("b"), 1);
    QVERIFY(!c.commitTransaction(&error));   // nothing open

    if (kind == QLatin1String("sqlite")) {
        // a transaction begun by a plain statement: a guard inside it is a savepoint
        run("BEGIN");
        // BEGIN did not go through beginTransaction(), so the answer must come from the state of
        // the engine and not from a note kept by the connection's own calls.
        QVERIFY(c.inTransaction());
        {
            Transaction inner;
            QVERIFY2(inner.isActive(), qPrintable(inner.error()));
            run("insert into b values (6)");
        }
        QVERIFY(c.inTransaction());
        run("insert into b values (7)");
        run("COMMIT");
        QVERIFY(!c.inTransaction());
        // 5 from the earlier commit and 7 from this one make 12; the 6 went with the dropped
        // guard.
        QCOMPARE(scalar("select sum(n) from b").toInt(), 12);
    }
}

void TestDbConnection::libraryPragmas()
{
    TestEnv env;
    TIQ_OPEN_FRESH(env, QStringLiteral("sqlite"));
    QCOMPARE(scalar("PRAGMA journal_mode").toString(), QStringLiteral("wal"));
    QCOMPARE(scalar("PRAGMA synchronous").toInt(), 2);   // FULL
    // In milliseconds, so another writer is waited for at least a second before a statement fails
    // as busy.
    QVERIFY(scalar("PRAGMA busy_timeout").toInt() >= 1000);
    QCOMPARE(Db::shared().kind(), Db::Kind::Library);
    QCOMPARE(Db::sharedDb().connectionName(), QStringLiteral("ADOConnection"));

    // A misspelt quoted column is an error, never the text of its name.
    run("create table names (spmc text)");
    run("insert into names values ('spmc')");
    QSqlQuery q(Db::sharedDb());
    // SQLite can be built or set to take an unknown name in double quotes as a string. The
    // condition would then compare equal texts and the query would pass with a wrong count.
    QVERIFY(!q.exec(QStringLiteral("select count(*) from names where \"spmcx\" = 'spmcx'")));
    // The row holds the name of its own column as text, and a correctly spelt column must still
    // work in double quotes.
    QVERIFY(q.exec(QStringLiteral("select count(*) from names where \"spmc\" = 'spmc'")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
}

void TestDbConnection::failedOpenKeepsCurrentTarget()
{
    TestEnv env;
    TIQ_OPEN_FRESH(env, QStringLiteral("sqlite"));
    run("create table keep (n integer)");
    // Kept to compare with the target after three failed attempts: a missing file, a file that is
    // no database and a server that cannot be reached.
    const QString first = Db::shared().target().file;

    QString error;
    const QString missing = env.home() + QStringLiteral("nothing.tiq");
    QVERIFY(!Db::shared().open(Db::Target::library(missing), &error));
    QVERIFY2(error.contains(missing), qPrintable(error));
    // SQLite makes a missing file by default, so a mistyped path could leave an empty library
    // behind.
    QVERIFY(!QFile::exists(missing));

    const QString garbage = env.home() + QStringLiteral("garbage.tiq");
    QFile f(garbage);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // SQLite looks at a file's header at the first read, not when it is opened, so open() has to
    // read something to notice that this is no database.
    f.write(QByteArray(4096, 'x'));
    f.close();
    QVERIFY(!Db::shared().open(Db::Target::library(garbage), &error));
    QVERIFY2(error.contains(garbage), qPrintable(error));

    QVERIFY(!Db::shared().open(Db::Target::postgres("127.0.0.1", 1, "x", "x", ""), &error));
    QVERIFY(!error.isEmpty());

    QCOMPARE(Db::shared().target().file, first);
    QCOMPARE(Db::shared().kind(), Db::Kind::Library);
    // The count of 0 relies on run and scalar reporting errors: if table keep were gone, the test
    // would already be marked as failed.
    QCOMPARE(count("keep"), 0);   // still the first library, functions still registered
    QCOMPARE(scalar("select len('礼品')").toInt(), 2);
    // No connection of this second name may stay registered with Qt after the failed attempts.
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("ADOConnection~trial")));
}

// With nothing open the target is opened once, under the connection's own name: a failure
// leaves the connection closed, with the error said and nothing made beside the file; the next
// open goes through.
void TestDbConnection::failedFirstOpenLeavesItClosed()
{
    TestEnv env;
    TIQ_OPEN_FRESH(env, QStringLiteral("sqlite"));
    // A copy taken before close(), needed to open the good library again at the end.
    const Db::Target good = Db::shared().target();
    Db::shared().close();
    QString error;
    const QString garbage = env.home() + QStringLiteral("garbage.tiq");
    QFile f(garbage);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    QVERIFY(!Db::shared().open(Db::Target::library(garbage), &error));
    QVERIFY2(error.contains(garbage), qPrintable(error));
    QVERIFY(!Db::shared().isOpen());
    QCOMPARE(Db::shared().kind(), Db::Kind::None);
    // The name must be free in Qt's list as well, not just closed, since the next open uses it
    // again.
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("ADOConnection")));
    // SQLite puts its write-ahead log beside the database under this suffix.
    QVERIFY(!QFile::exists(garbage + QStringLiteral("-wal")));
    QVERIFY2(Db::shared().open(good, &error), qPrintable(error));
    QCOMPARE(scalar("select len('礼品')").toInt(), 2);
}

void TestDbConnection::pluginUsesOurSqlite()
{
    TestEnv env;
    TIQ_OPEN_FRESH(env, QStringLiteral("sqlite"));
    // The SQL function is answered by the SQLite inside Qt's driver, the C function by the one
    // linked to this program. A handle from one copy of SQLite must not be used with another, so
    // the versions have to agree before sqliteHandle() is of use.
    QCOMPARE(scalar("select sqlite_version()").toString(),
             QString::fromLatin1(sqlite3_libversion()));
    QVERIFY(Db::shared().sqliteHandle() != nullptr);
}

void TestDbConnection::postgresWithoutPrivilege()
{
    TIQ_REQUIRE_POSTGRES();
    TestEnv env;
    QString error;
    const QString database = TestDb::createPostgresDatabase(&error);
    QVERIFY2(!database.isEmpty(), qPrintable(error));
    // A clerk who may connect but create nothing (PostgreSQL 15: no CREATE on public).
    const QString role = "clerk_" + database;
    QVERIFY2(Db::shared().open(TestDb::postgresTarget(database), &error), qPrintable(error));
    // With citext gone, the next connection would have to create it, which the clerk may not do.
    run("DROP EXTENSION IF EXISTS citext");
    // Roles belong to the whole server and not to one database, so the name is built from the
    // database's name to keep it apart from others.
    run("CREATE ROLE " + role + " LOGIN");
    run("REVOKE CREATE ON SCHEMA public FROM PUBLIC");
    // The right to create in a database also lets a role install trusted extensions, citext among
    // them.
    run("REVOKE CREATE ON DATABASE " + database + " FROM PUBLIC");
    // the functions were made by the owner's connection: drop one so the clerk misses it
    run("DROP FUNCTION len(text), len(double precision)");
    Db::shared().close();

    Db::Target clerk = TestDb::postgresTarget(database);
    clerk.user = role;
    // Missing rights must not make open() fail; what could not be set up is told by
    // setupWarning().
    QVERIFY2(Db::shared().open(clerk, &error), qPrintable(error));
    const QString warning = Db::shared().setupWarning();
    // The warning has to name both things the clerk lacks, the extension and the function, so that
    // the owner knows what to add.
    QVERIFY2(warning.contains(QLatin1String("citext")), qPrintable(warning));
    QVERIFY2(warning.contains(QLatin1String("len")), qPrintable(warning));
    QCOMPARE(scalar("select 1").toInt(), 1);   // still usable
    // The functions that the owner's connection made remain usable for the clerk.
    QCOMPARE(scalar("select year('2006-03-05')").toInt(), 2006);
}

// Takes the name of a file system type, not a path. A FUSE name is judged in its full form, and
// kinds that live on the machine itself, such as tmpfs and overlay, must not count as network.
void TestDbConnection::networkFileSystems()
{
    QVERIFY(Db::isNetworkFileSystem("nfs4"));
    QVERIFY(Db::isNetworkFileSystem("cifs"));
    QVERIFY(Db::isNetworkFileSystem("fuse.gvfsd-fuse"));
    QVERIFY(!Db::isNetworkFileSystem("ext4"));
    QVERIFY(!Db::isNetworkFileSystem("tmpfs"));
    QVERIFY(!Db::isNetworkFileSystem("overlay"));
}

void TestDbConnection::engineErrorsInChinese_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("advice");
    // The failure travels as an int, which a test data column takes without registering the enum
    // with Qt.
    const auto row = [](const char *name, const char *engine, const char *code, DbFailure f,
                        const char *advice) {
        QTest::newRow(name) << QString::fromUtf8(engine) << QString::fromLatin1(code) << int(f)
                            << QString::fromUtf8(advice);
    };
    // SQLite hands over its primary result code, PostgreSQL its SQLSTATE; ODBC and a lost
    // connection give text alone.
    row("busy", "database is locked", "5", DbFailure::Busy, "数据库正忙");
    // Without a code the words must be enough to recognise the failure.
    row("busy, text only", "database is locked Unable to fetch row", "", DbFailure::Busy,
        "数据库正忙");
    row("table locked", "database table is locked", "6", DbFailure::Busy, "数据库正忙");
    row("disk full", "database or disk is full", "13", DbFailure::DiskFull, "磁盘已满");
    row("server disk full", "could not extend file \"base/1/2\": No space left on device",
        "53100", DbFailure::DiskFull, "磁盘已满");
    // Code 1 is SQLite's general error, shared with the last row of this table, so the text has to
    // decide between the two.
    row("pattern limit", "LIKE or GLOB pattern too complex", "1", DbFailure::TooLong,
        "文字太长或查找条件太复杂");
    row("too big", "string or blob too big", "18", DbFailure::TooLong, "文字太长");
    row("server too long", "value too long for type character varying(10)", "22001",
        DbFailure::TooLong, "文字太长");
    row("nul", "invalid byte sequence for encoding \"UTF8\": 0x00", "22021",
        DbFailure::NulCharacter, "文字中含有无法保存的空字符");
    // The same SQLSTATE as the row above; just the byte 0x00 in the text tells a null character
    // from another encoding fault.
    row("other encoding", "invalid byte sequence for encoding \"UTF8\": 0xe4 0xb8", "22021",
        DbFailure::Other, "数据库无法完成这个操作");
    row("lock timeout", "canceling statement due to lock timeout", "55P03",
        DbFailure::LockTimeout, "数据正被另一台电脑使用");
    row("read-only", "attempt to write a readonly database", "8", DbFailure::ReadOnly,
        "数据库是只读的");
    row("damaged", "file is not a database", "26", DbFailure::Damaged, "数据库文件已损坏");
    row("lost", "server closed the connection unexpectedly", "", DbFailure::ConnectionLost,
        "与数据库的连接已断开");
    row("unknown", "no such table: spxx", "1", DbFailure::Other, "数据库无法完成这个操作");
}

void TestDbConnection::engineErrorsInChinese()
{
    QFETCH(QString, engine);
    QFETCH(QString, code);
    QFETCH(int, failure);
    QFETCH(QString, advice);
    QCOMPARE(int(ClassifyDbFailure(engine, code)), failure);
    // What could not be done, why and what to do, in Chinese alone; the engine's text on one
    // second line only where no advice explains it.
    const QString message = DbErrorMessage(engine + QStringLiteral("\n  DETAIL: x"), code,
                                           QStringLiteral("保存失败"));
    // One line where the advice explains the failure, two for DbFailure::Other, whose second line
    // carries the engine's words.
    const QStringList lines = message.split(u'\n');
    QCOMPARE(lines.size(), failure == int(DbFailure::Other) ? 2 : 1);
    // The advice column holds the beginning of the expected text, so the rest of the sentence may
    // change without breaking the test.
    QVERIFY2(lines[0].startsWith(QStringLiteral("保存失败：") + advice), qPrintable(message));
    // The line break and the spaces before DETAIL must shrink to one space, or the message would
    // run to a third line.
    if (failure == int(DbFailure::Other))
        QCOMPARE(lines[1], engine + QStringLiteral(" DETAIL: x"));
    // Without a third argument there is nothing to put before the colon, so the colon must go too.
    QVERIFY(!DbErrorMessage(engine, code).startsWith(QStringLiteral("：")));
}

// A full disk (a library that may not grow) refuses the save in Chinese, leaves the library as
// it was, and the next save passes once there is room, without a restart.
void TestDbConnection::fullDiskSaysSoAndPassesOnceFreed()
{
    TestEnv env;
    TIQ_OPEN_FRESH(env, QStringLiteral("sqlite"));
    run("create table notes (t text)");
    run("insert into notes values ('kept')");
    const int pages = scalar("PRAGMA page_count").toInt();
    // The limit equals the present size, so the file cannot gain a page; this stands for a full
    // disk without filling one.
    run(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    const auto save = [] {
        // The result is the text for the user, empty on success. A DbError thrown inside comes
        // back as that text, with the transaction rolled back.
        return RunInTransaction(Db::shared(), [] {
            QSqlQuery q(Db::sharedDb());
            q.prepare("insert into notes values (?)");
            // Long enough to need several new pages; a short note could fit into the free space of
            // a page already there.
            q.addBindValue(QString(200000, u'x'));
            if (!q.exec())
                throw DbError(q.lastError(), QStringLiteral("保存失败"));
            return QString();
        });
    };
    const QString refused = save();
    QVERIFY2(refused.startsWith(QStringLiteral("保存失败：磁盘已满")), qPrintable(refused));
    QVERIFY2(!refused.contains(u'\n'), qPrintable(refused));
    QCOMPARE(count("notes"), 1);
    QVERIFY(!Db::shared().inTransaction());
    run("PRAGMA max_page_count = 1000000");
    // The same save on the same connection, so nothing from the refused attempt may remain in the
    // way.
    QCOMPARE(save(), QString());
    QCOMPARE(count("notes"), 2);
}

// A library another program writes: the save waits the busy time, then says so in Chinese;
// once the other is done, the next save passes.
void TestDbConnection::busyLibrarySaysSo()
{
    TestEnv env;
    const QString file = TestDb::libraryPath(env, QStringLiteral("busy.tiq"));
    // The second argument lets open() make the file, which is not there yet.
    Db::Target target = Db::Target::library(file, true);
    // Short, so that the refusal below comes after a tenth of a second.
    target.busyTimeoutMs = 100;
    QString error;
    QVERIFY2(Db::shared().open(target, &error), qPrintable(error));
    QCOMPARE(scalar("PRAGMA busy_timeout").toInt(), 100);
    run("create table t (n integer)");
    // A plain SQLite handle beside the shared connection plays the other program, with none of the
    // program's own settings.
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open(qPrintable(file), &other), SQLITE_OK);
    // IMMEDIATE takes the write lock at once, and it is held until the COMMIT further down.
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE; insert into t values (1);", nullptr, nullptr,
                          nullptr),
             SQLITE_OK);
    {
        Transaction t;
        // A deferred BEGIN would succeed here and fail at the first write. The guard must ask for
        // the write lock when it begins, so that a user learns of the clash before any work is
        // done.
        QVERIFY(!t.isActive());
        QVERIFY2(t.error().startsWith(QStringLiteral("无法开始保存：数据库正忙")),
                 qPrintable(t.error()));
        // The engine's English goes to the log, not to the user.
        QVERIFY2(!t.error().contains(u'\n') && !t.error().contains(QStringLiteral("locked")),
                 qPrintable(t.error()));
    }
    QCOMPARE(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    QCOMPARE(RunInTransaction(Db::shared(), [] {
                 QSqlQuery q(Db::sharedDb());
                 return q.exec("insert into t values (2)") ? QString() : q.lastError().text();
             }),
             QString());
    // One row from the other handle and one from the retried save.
    QCOMPARE(count("t"), 2);
}

// Server connections wait for another's lock only so long, then the statement fails as a
// lock timeout; the default is ten seconds.
void TestDbConnection::serverLockTimeout()
{
    TIQ_REQUIRE_POSTGRES();
    TestEnv env;
    // Returns an error text, empty when the database was opened.
    QVERIFY(TestDb::openFreshPostgres().isEmpty());
    QCOMPARE(scalar("show lock_timeout").toString(), QStringLiteral("10s"));
    Db::Target target = Db::shared().target();
    target.lockTimeoutMs = 200;
    QString error;
    // Opens the same database again over the open connection, since the timeout is a setting of
    // the session.
    QVERIFY2(Db::shared().open(target, &error), qPrintable(error));
    QCOMPARE(scalar("show lock_timeout").toString(), QStringLiteral("200ms"));
    QVERIFY2(Db::second().open(target, &error), qPrintable(error));
    QVERIFY(Db::second().beginTransaction(&error));
    QSqlQuery hold(Db::second().db());
    // An advisory lock needs no table and is held until its transaction ends. The number has no
    // meaning of its own; both sides must merely use the same one.
    QVERIFY(hold.exec("select pg_advisory_xact_lock(4711)"));
    // Starts as a value the check below refuses, so the test also fails if the lock is granted by
    // mistake.
    DbFailure failure = DbFailure::Other;
    QString message;
    {
        // Beginning does not touch the lock, so the guard is active; the wait happens in the
        // select and ends after 200 ms.
        Transaction t;
        QVERIFY(t.isActive());
        QSqlQuery q(Db::sharedDb());
        if (!q.exec("select pg_advisory_xact_lock(4711)")) {
            const DbError e(q.lastError());
            failure = e.failure();
            message = e.message();
        }
    }
    QCOMPARE(int(failure), int(DbFailure::LockTimeout));
    QVERIFY2(message.startsWith(QStringLiteral("数据正被另一台电脑使用")), qPrintable(message));
    hold.finish();
    // Ends the transaction that holds the lock, before the second connection is closed.
    QVERIFY(Db::second().rollbackTransaction());
    Db::second().close();
}

// Runs without a display, with a plain QCoreApplication. The class is declared in a source file,
// so the moc output has to be included after it.
QTEST_GUILESS_MAIN(TestDbConnection)
#include "tst_dbconnection.moc"
