/*
 * Pins down the SQL text each database kind gets, compared as exact strings with no database
 * opened. Two of the tests are table-driven: Qt Test runs the slot once for each row its _data
 * partner adds, and QFETCH picks up the row's columns by name. One of them feeds
 * SqlDialect::rewriteJet, the other the free function Db::jetDateToIso. The remaining slot
 * questions four dialects directly. A change of letter case or spacing in the output is enough to
 * fail a row.
 */
#include "platform/db/SqlDialect.h"

#include <QTest>

// Lets a Kind travel in a QVariant, which the "kind" column and its QFETCH need. It has to stand
// outside any namespace and before the first use.
Q_DECLARE_METATYPE(Db::Kind)

// Rewriting of SQL written in the original Jet style, and the dialect's answers per kind.
class TestSqlDialect : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rewriteJet_data();
    void rewriteJet();
    void answersPerKind();
    void jetDates_data();
    void jetDates();
};

void TestSqlDialect::rewriteJet_data()
{
    QTest::addColumn<Db::Kind>("kind");
    QTest::addColumn<QString>("jet");
    QTest::addColumn<QString>("expected");
    using K = Db::Kind;
    const auto lib = K::Library, pg = K::PostgreSql;
    // Gives text such as 2006-03-05 14:07:00, the shape rewritten date literals have, so both
    // sides of a comparison are text that sorts by time.
    const QString pgNow = QStringLiteral("to_char(localtimestamp(0), 'YYYY-MM-DD HH24:MI:SS')");

    QTest::newRow("date literal") << lib << "select * from t where d >= #2006-03-05#"
                                  << "select * from t where d >= '2006-03-05'";
    // The month comes first with slashes: 3/5 is 5 March. Missing seconds become 00.
    QTest::newRow("US date literal with time") << lib << "d < #3/5/2006 14:07#"
                                               << "d < '2006-03-05 14:07:00'";
    QTest::newRow("hash inside text stays") << lib << "a = '#2006-03-05#' and b = #2006-3-5#"
                                            << "a = '#2006-03-05#' and b = '2006-03-05'";
    // Besides the star, the doubled blanks around it shrink to one.
    QTest::newRow("delete star") << lib << "DELETE  *  FROM TJTmp where a=1"
                                 << "DELETE FROM TJTmp where a=1";
    QTest::newRow("select into") << lib << "select a, b into TJTmp from t where x = 1"
                                 << "create table TJTmp as select a, b from t where x = 1";
    QTest::newRow("into inside a subquery stays")
        << lib << "select a from t where b in (select c from u)"
        << "select a from t where b in (select c from u)";
    // Double quotes enclose names in standard SQL, so the text changes to single quotes and its
    // own apostrophe must then be doubled.
    QTest::newRow("double-quoted text") << lib << "DateDiff(\"d\", a, \"it's\")"
                                        << "DateDiff('d', a, 'it''s')";
    QTest::newRow("ampersand") << lib << "a & 'x'" << "a || 'x'";
    QTest::newRow("ampersand odbc") << K::Odbc << "a & 'x'" << "a + 'x'";
    // The library knows now only as a function call, so the bare word gains parentheses; the next
    // row shows that Now() doesn't get a second pair.
    QTest::newRow("bare now on a library") << lib << "month(now) = 3" << "month(now()) = 3";
    QTest::newRow("now() on a library") << lib << "d <= Now()" << "d <= now()";
    QTest::newRow("quoted text untouched") << lib << "x = 'now delete * from [a] true'"
                                           << "x = 'now delete * from [a] true'";
    QTest::newRow("booleans") << lib << "flag=true or f2 = False" << "flag=1 or f2 = 0";
    QTest::newRow("pg now") << pg << "year(now())=2006 and d<now" << "year(" + pgNow
            + ")=2006 and d<" + pgNow;
    // PostgreSQL folds unquoted names to lower case but takes quoted ones literally, so a quoted
    // "Name" would miss a column created as name.
    QTest::newRow("pg brackets lower") << pg << "select [Name] from [USYS_Users]"
                                       << "select \"name\" from \"usys_users\"";
    QTest::newRow("pg booleans") << pg << "IsDefault=true" << "IsDefault=1";
    // PostgreSQL has a format() of its own with other arguments, hence the different name.
    QTest::newRow("pg format renamed") << pg << "Format(d, 'yyyy')" << "jet_format(d, 'yyyy')";
    // After a dot, now is a column and not the clock.
    QTest::newRow("pg qualified now column") << pg << "t.now" << "t.now";
    QTest::newRow("pg date()") << pg << "d = Date()"
                               << "d = to_char(current_date, 'YYYY-MM-DD')";
    // LEFT and RIGHT are also join keywords, so the calls get other names; the next row keeps the
    // keyword, which no parenthesis follows.
    QTest::newRow("left and right on a library") << lib << "left(a, 2) || Right(a, 1)"
                                                 << "jet_left(a, 2) || jet_right(a, 1)";
    QTest::newRow("left join stays") << lib << "a left join b on a.x = b.x"
                                     << "a left join b on a.x = b.x";
    QTest::newRow("pg left stays") << pg << "left(a, 2)" << "left(a, 2)";
    QTest::newRow("unterminated text kept") << lib << "a = 'abc" << "a = 'abc";
    QTest::newRow("chinese names") << pg << "select [商品名称] from spxx where 数量>0"
                                   << "select \"商品名称\" from spxx where 数量>0";
}

void TestSqlDialect::rewriteJet()
{
    QFETCH(Db::Kind, kind);
    QFETCH(QString, jet);
    QFETCH(QString, expected);
    QCOMPARE(SqlDialect::forKind(kind).rewriteJet(jet), expected);
}

void TestSqlDialect::answersPerKind()
{
    const SqlDialect &lib = SqlDialect::forKind(Db::Kind::Library);
    const SqlDialect &pg = SqlDialect::forKind(Db::Kind::PostgreSql);
    const SqlDialect &ora = SqlDialect::forKind(Db::Kind::Oracle);
    const SqlDialect &odbc = SqlDialect::forKind(Db::Kind::Odbc);

    // The answer starts with its operator, ready to append to a column name; without an argument
    // it tests for true.
    QCOMPARE(lib.boolTest(), QStringLiteral("=1"));
    QCOMPARE(pg.boolTest(false), QStringLiteral("=0"));
    QCOMPARE(ora.boolTest(), QStringLiteral("='1'"));
    QCOMPARE(odbc.boolTest(), QStringLiteral("=1"));

    for (const SqlDialect *d : {&lib, &pg, &ora, &odbc})
        QCOMPARE(d->dateLiteral(QDate(2006, 3, 5)), QStringLiteral("'2006-03-05'"));
    QCOMPARE(lib.quoteText(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));

    QCOMPARE(lib.concat(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a || b"));
    QCOMPARE(odbc.concat(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a + b"));

    QCOMPARE(lib.quoteName(QStringLiteral("USYS_Users")), QStringLiteral("\"USYS_Users\""));
    QCOMPARE(pg.quoteName(QStringLiteral("USYS_Users")), QStringLiteral("\"usys_users\""));
    // Only the closing bracket is doubled, since it alone could end the name early: a]b becomes
    // [a]]b].
    QCOMPARE(odbc.quoteName(QStringLiteral("a]b")), QStringLiteral("[a]]b]"));

    QCOMPARE(ora.tableListSql(), QStringLiteral("select TName from tab"));
    // Empty text is the answer here, so a caller must check for it before running the statement.
    QVERIFY(odbc.tableListSql().isEmpty());
    QVERIFY(ora.programSuppliesIdentity());
    QVERIFY(!lib.programSuppliesIdentity() && !pg.programSuppliesIdentity());
    // On an empty table max is NULL, coalesce makes it 0 and the first ID is 1. The name is quoted
    // in upper case, as Oracle stores unquoted names.
    QCOMPARE(ora.nextIdSql(QStringLiteral("usys_log")),
             QStringLiteral("select coalesce(max(\"ID\"), 0) + 1 from \"USYS_LOG\""));

    QVERIFY(lib.textType(20).contains(QLatin1String("NOCASE")));
    QCOMPARE(pg.textType(20), QStringLiteral("citext"));
    QCOMPARE(lib.beginSql(), QStringLiteral("BEGIN IMMEDIATE"));
    // None has no dialect of its own and falls back to the library's.
    QCOMPARE(SqlDialect::forKind(Db::Kind::None).kind(), Db::Kind::Library);
}

// An empty iso column means the text is refused.
void TestSqlDialect::jetDates_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("iso");
    QTest::newRow("iso") << "2006-03-05" << "2006-03-05";
    QTest::newRow("short iso") << "2006-3-5" << "2006-03-05";
    QTest::newRow("slashes") << "2006/03/05" << "2006-03-05";
    QTest::newRow("us") << "3/5/2006" << "2006-03-05";
    QTest::newRow("with seconds") << "2006-03-05 14:07:09" << "2006-03-05 14:07:09";
    // The fraction is cut, not rounded: 09.5 stays 09.
    QTest::newRow("fraction of a second") << "2006-03-05 14:07:09.5" << "2006-03-05 14:07:09";
    // A well-formed day that doesn't exist is refused, not rolled over into March.
    QTest::newRow("not a date") << "2006-02-30" << "";
    QTest::newRow("text") << "abc" << "";
    QTest::newRow("empty") << "" << "";
}

void TestSqlDialect::jetDates()
{
    QFETCH(QString, body);
    QFETCH(QString, iso);
    QCOMPARE(Db::jetDateToIso(body), iso);
}

QTEST_GUILESS_MAIN(TestSqlDialect)
#include "tst_sqldialect.moc"
