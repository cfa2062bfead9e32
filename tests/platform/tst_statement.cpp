#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/text/ConversionError.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QTest>

// The one way statements run: the binding rules, DDL on both engines, failures as DbError and
// the text shown for any error.
class TestStatement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void binding_data() { engines(); }
    void binding();
    void failures_data() { engines(); }
    void failures();
    void preparedOnce_data() { engines(); }
    void preparedOnce();
    void names();
    void errorText();

private:
    static void engines()
    {
        QTest::addColumn<QString>("engine");
        QTest::newRow("sqlite") << QStringLiteral("sqlite");
        QTest::newRow("postgres") << QStringLiteral("postgres");
    }
};

void TestStatement::binding()
{
    QFETCH(QString, engine);
    TestEnv env;
    TIQ_OPEN_FRESH(env, engine);
    Db::Connection &c = Db::shared();
    // DDL runs unprepared, which PostgreSQL needs.
    Db::run(c, QStringLiteral("create table t (n integer, s varchar(20), m numeric(12,2), d varchar(10))"));

    // Named and positional values follow the same rules: a null text goes in as an empty one,
    // a NUL character never reaches the engine, money and dates as the shop stores them.
    Db::run(c, QStringLiteral("insert into t (n, s, m, d) values (:n, :s, :m, :d)"),
            {{":n", 1},
             {":s", QString()},
             {":m", Db::money(Currency::fromRaw(123400))},
             {":d", Db::day(QDate(2007, 1, 5))}});
    Db::run(c, QStringLiteral("insert into t (n, s) values (?, ?)"),
            Db::positional(QVariantList{2, QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"))}));
    Db::run(c, QStringLiteral("insert into t (n, s) values (:n, :s)"),
            Db::named({{QStringLiteral("n"), 3}, {QStringLiteral("s"), Db::text(QString())}}));
    QCOMPARE(Db::scalar(c, QStringLiteral("select count(*) from t where s is null")).toInt(), 0);
    QCOMPARE(Db::scalar(c, QStringLiteral("select count(*) from t where s = ''")).toInt(), 2);
    // Where NULL means "not set", an empty text is NULL and any other goes in as text() has it.
    Db::run(c, QStringLiteral("insert into t (n, s) values (:n, :s)"),
            {{":n", 4}, {":s", Db::textOrNull(QString())}});
    Db::run(c, QStringLiteral("insert into t (n, s) values (:n, :s)"),
            {{":n", 5}, {":s", Db::textOrNull(QStringLiteral(""))}});
    Db::run(c, QStringLiteral("insert into t (n, s) values (:n, :s)"),
            {{":n", 6}, {":s", Db::textOrNull(QStringLiteral("x") + QChar(0) + QStringLiteral("y"))}});
    QCOMPARE(Db::scalar(c, QStringLiteral("select count(*) from t where s is null")).toInt(), 2);
    QCOMPARE(Db::scalar(c, QStringLiteral("select s from t where n = 6")).toString(),
             QStringLiteral("xy"));
    QCOMPARE(Db::scalar(c, QStringLiteral("select s from t where n = 2")).toString(),
             QStringLiteral("ab"));
    QCOMPARE(Currency::fromVariant(Db::scalar(c, QStringLiteral("select m from t where n = 1"))),
             Currency::fromRaw(123400));
    QCOMPARE(Db::scalar(c, QStringLiteral("select d from t where n = 1")).toString(),
             QStringLiteral("2007-01-05"));

    QVERIFY(Db::exists(c, QStringLiteral("t"), QStringLiteral("n = :n"), {{":n", 2}}));
    QVERIFY(!Db::exists(c, QStringLiteral("t"), QStringLiteral("n = :n"), {{":n", 9}}));
    QVERIFY(!Db::scalar(c, QStringLiteral("select n from t where n = 9")).isValid());
}

void TestStatement::failures()
{
    QFETCH(QString, engine);
    TestEnv env;
    TIQ_OPEN_FRESH(env, engine);
    Db::Connection &c = Db::shared();
    // A refused statement, with values or without, says so in the user's words.
    for (const Db::Binds &binds : {Db::Binds{}, Db::Binds{{":n", 1}}}) {
        try {
            Db::run(c, QStringLiteral("select * from missing_table where 1 = :n or 1 = 1"), binds);
            QFAIL("no error raised");
        } catch (const DbError &e) {
            QVERIFY2(!e.message().isEmpty(), qPrintable(e.message()));
            QCOMPARE(Db::ErrorText(e), e.message());
        }
    }
    Db::closeAll();
    QVERIFY_THROWS_EXCEPTION(DbError, Db::run(c, QStringLiteral("select 1")));
}

void TestStatement::preparedOnce()
{
    QFETCH(QString, engine);
    TestEnv env;
    TIQ_OPEN_FRESH(env, engine);
    Db::Connection &c = Db::shared();
    Db::run(c, QStringLiteral("create table t (n integer, s varchar(20))"));
    const QString insert = QStringLiteral("insert into t (n, s) values (:n, :s)");

    Db::PreparedStatements statements(c);
    QSqlQuery &first = statements.prepared(insert);
    QCOMPARE(&statements.prepared(insert), &first);
    QVERIFY(&statements.prepared(QStringLiteral("select s from t where n = ?")) != &first);

    // Each row gets its own values from the one statement; a null text as run() stores it.
    const QList<QPair<int, QString>> rows{{1, QStringLiteral("甲")},
                                          {2, QString()},
                                          {3, QStringLiteral("丙")}};
    for (const auto &row : rows)
        QCOMPARE(&statements.run(insert, {{":n", row.first}, {":s", row.second}}), &first);
    for (const auto &row : rows) {
        QSqlQuery &q = statements.run(QStringLiteral("select s from t where n = ?"),
                                      Db::positional({row.first}));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), row.second.isNull() ? QStringLiteral("") : row.second);
        QVERIFY(!q.value(0).isNull());
    }
    QCOMPARE(Db::scalar(c, QStringLiteral("select count(*) from t")).toInt(), rows.size());

    // A refused statement, at preparing or at running, is a DbError opened by the owner's words.
    Db::PreparedStatements saving(c, QStringLiteral("保存失败"));
    Db::run(c, QStringLiteral("create table u (n integer not null)"));
    const QList<QPair<QString, Db::Binds>> refused{
        {QStringLiteral("insert into missing_table (n) values (:n)"), {{":n", 1}}},
        {QStringLiteral("insert into u (n) values (:n)"), {{":n", QVariant()}}}};
    for (const auto &[sql, binds] : refused) {
        try {
            saving.run(sql, binds);
            QFAIL(qPrintable(QStringLiteral("no error raised: ") + sql));
        } catch (const DbError &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("保存失败")), qPrintable(e.message()));
        }
    }
}

void TestStatement::names()
{
    TestEnv env;
    TIQ_OPEN_FRESH(env, QStringLiteral("sqlite"));
    const SqlDialect &d = Db::dialect();
    QCOMPARE(Db::unbracketed(QStringLiteral(" [单价 金额] ")), QStringLiteral("单价 金额"));
    QCOMPARE(Db::unbracketed(QStringLiteral(" spid ")), QStringLiteral("spid"));
    QCOMPARE(Db::unbracketed(QStringLiteral("[]")), QStringLiteral("[]"));
    QCOMPARE(Db::quotedName(QStringLiteral("[单价 金额]")), d.quoteName(QStringLiteral("单价 金额")));
    QCOMPARE(Db::quotedName(QStringLiteral("spid")), d.quoteName(QStringLiteral("spid")));
    // An expression is no name: left as it is.
    QCOMPARE(Db::quotedName(QStringLiteral("sl*dj")), QStringLiteral("sl*dj"));
}

void TestStatement::errorText()
{
    QCOMPARE(Db::ErrorText(DbError(QStringLiteral("库存不足"))), QStringLiteral("库存不足"));
    QCOMPARE(Db::ErrorText(ConversionError(QStringLiteral("不是有效的金额"))),
             QStringLiteral("不是有效的金额"));
    QCOMPARE(Db::ErrorText(std::runtime_error("磁盘已满")), QStringLiteral("磁盘已满"));
}

QTEST_GUILESS_MAIN(TestStatement)
#include "tst_statement.moc"
