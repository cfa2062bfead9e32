/*
 * Checks which filter conditions the translator accepts and what it says when it refuses one. Most
 * cases need no database: a condition goes through translation or the syntax check alone, and a
 * refusal shows as a DataSetError, whose message the test inspects. Two tests go on to open a
 * DataSet on SQLite and on PostgreSQL, to see which rows a filter finds and when a refusal is
 * raised. The last one replays stored input files through the fuzz harness. Qt Test runs each slot
 * ending in _data first, then its partner once per row.
 */
#include "fuzz/FilterHarness.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include "platform/db/DataSet.h"
#include "platform/db/DataSetFilter.h"
#include "platform/db/Field.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Every name is a field: these cases are about the shape of a condition.
SqlCondition translate(const QString &filter)
{
    // Being static, the field needs no capture in the lambda, and its address stays valid after
    // the call returns.
    static Field field(nullptr, 0);
    return translateFilter(filter, [](const QString &) { return &field; });
}

// The refusal's message, or an empty text when the filter is accepted.
QString refusal(const QString &filter)
{
    // Only DataSetError counts as a refusal; another exception type leaves this helper. Callers
    // test the text with isEmpty(), so a refusal is recognised only if it carries a message.
    try {
        translate(filter);
    } catch (const DataSetError &e) {
        return e.message();
    }
    return QString();
}

} // namespace

class TstDataSetFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nesting_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("accepted");
        // Builds depth openings, the middle, then depth closings: "not " with an empty closing at
        // depth 2 gives "not not a=1". The explicit QString makes the lambda return a finished
        // string even where string concatenation yields a lazy builder.
        const auto wrap = [](const QString &open, const QString &middle, const QString &close,
                             int depth) {
            return QString(open.repeated(depth) + middle + close.repeated(depth));
        };
        // The first two depths pin the exact boundary. The large ones check that very deep input
        // also ends in an ordinary refusal rather than exhausting the stack.
        for (const int depth : {FilterMaxNesting, FilterMaxNesting + 1, 2000, 100000}) {
            const bool ok = depth <= FilterMaxNesting;
            const QByteArray d = QByteArray::number(depth);
            const auto row = [&d](const char *kind) -> QTestData & {
                // The inner parentheses matter: kind + ' ' on its own would move the char pointer
                // instead of joining text.
                return QTest::newRow(QByteArray(kind + (' ' + d)).constData());
            };
            row("(") << wrap("(", "a=1", ")", depth) << ok;
            // Refused at every depth, even within the limit, because nothing closes the
            // parentheses.
            row("( unclosed") << QString("(").repeated(depth) << false;
            row("not") << wrap("not ", "a=1", "", depth) << ok;
            // The space after each minus keeps two of them from forming "--", which starts an SQL
            // comment. Depth 2 gives "a = - - 1".
            row("minus") << QString("a = " + QString("- ").repeated(depth) + "1") << ok;
            row("call") << QString(wrap("len(", "a", ")", depth) + " = 1") << ok;
        }
        // Each kind counts: half the limit of parentheses and half of "not" together.
        const int half = FilterMaxNesting / 2;
        // With a limit of 200, half is 100: 100 parentheses plus 100 "not" make exactly 200
        // levels. One more pair makes 202 and is refused.
        QTest::newRow("mixed at the limit")
            << wrap("(not ", "a=1", ")", half) << true;
        QTest::newRow("mixed beyond")
            << wrap("(not ", "a=1", ")", half + 1) << false;
    }
    void nesting()
    {
        QFETCH(QString, filter);
        QFETCH(bool, accepted);
        const QString why = refusal(filter);
        QCOMPARE(why.isEmpty(), accepted);
        if (!accepted) {
            // A stored condition of any length gets a message that fits a message box.
            QVERIFY2(why.size() < 400, qPrintable(why.left(400)));
            QVERIFY(why.startsWith(QStringLiteral("过滤条件错误：")));
        }
    }

    void nestingMessage()
    {
        // Only the first line of the message is compared, so text after it may change. The 200 is
        // written out here, so a new FilterMaxNesting needs a new expected text.
        QCOMPARE(refusal(QString("(").repeated(5000) + "a=1" + QString(")").repeated(5000))
                     .section(u'\n', 0, 0),
                 QStringLiteral("过滤条件错误：嵌套超过 200 层，无法处理"));
    }

    void functions_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("refused");   // the name in the message, empty when accepted
        QTest::newRow("len") << "len(a) = 1" << "";
        QTest::newRow("letter case") << "LEN(a) = 1 and Mid(a, 1, 2) = 'x'" << "";
        QTest::newRow("date functions") << "DateDiff('yyyy', a, Now()) >= 18 and year(a) > 1"
                                        << "";
        QTest::newRow("format") << "format(a, 'yyyy') = '2006'" << "";
        QTest::newRow("harmless") << "upper(a) = 'X' and round(a, 2) > length(trim(b))" << "";
        QTest::newRow("coalesce") << "coalesce(a, 0) = 0 and abs(-a) < 1" << "";
        QTest::newRow("sleep") << "pg_sleep(3) is null" << "pg_sleep";
        QTest::newRow("advisory lock") << "pg_try_advisory_lock(58310027)" << "pg_try_advisory_lock";
        QTest::newRow("large object") << "lo_import('/etc/passwd') > 0" << "lo_import";
        QTest::newRow("query") << "query_to_xml('select uid from usys_users', true, true, '') "
                                  "is null" << "query_to_xml";
        QTest::newRow("file read") << "pg_read_file('/etc/passwd') = 'x'" << "pg_read_file";
        QTest::newRow("setting") << "set_config('lock_timeout', '0', false) = '0'"
                                 << "set_config";
        QTest::newRow("extension") << "load_extension('x') is null" << "load_extension";
        // The outer len is allowed, so the message has to name the inner call.
        QTest::newRow("inside an allowed call") << "len(pg_sleep(1)) = 1" << "pg_sleep";
        QTest::newRow("behind not") << "not a = 1 or not dblink('x', 'y') is null" << "dblink";
        QTest::newRow("Chinese name") << "函数(a) = 1" << "函数";
        // The word before the parenthesis is what gets reported, so a subquery is refused as a
        // call of exists.
        QTest::newRow("select") << "exists(select 1)" << "exists";
    }
    void functions()
    {
        QFETCH(QString, filter);
        QFETCH(QString, refused);
        const QString why = refusal(filter);
        if (refused.isEmpty()) {
            QVERIFY2(why.isEmpty(), qPrintable(why));
        } else {
            // Ties the row to the list of allowed functions: a name that was added there would
            // fail here first.
            QVERIFY(!isFilterFunction(refused));
            QVERIFY2(why.contains(QStringLiteral("不能使用函数“%1”").arg(refused)),
                     qPrintable(why));
        }
    }

    // Whether a condition stands on its own, before the fields are known.
    void standsAlone_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("alone");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("or") << "a=1 or b=2" << true;
        QTest::newRow("names unchecked") << "[no such field] = 'x' and not c like 'a*'" << true;
        // The parentheses balance in number but close before they open. Placed between
        // parentheses, this would read (id=1) or (1=1), which is true for every row.
        QTest::newRow("closing the parentheses") << "id=1) or (1=1" << false;
        QTest::newRow("open parenthesis") << "(a=1" << false;
        QTest::newRow("extra parenthesis") << "a=1)" << false;
        QTest::newRow("open quote") << "a='x) or (1=1" << false;
        QTest::newRow("open bracket") << "[a=1" << false;
        QTest::newRow("second statement") << "a=1; delete from t" << false;
        QTest::newRow("comment") << "a=1 -- x" << false;
        QTest::newRow("server function") << "pg_sleep(1) is null" << false;
    }
    void standsAlone()
    {
        QFETCH(QString, filter);
        QFETCH(bool, alone);
        bool ok = true;
        try {
            checkFilterSyntax(filter);
        } catch (const DataSetError &) {
            ok = false;
        }
        QCOMPARE(ok, alone);
    }

    // An empty quoted text is a value, not a missing one: it finds the empty texts and never the
    // nulls, on both engines.
    void emptyTextIsNotNull_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("count");
        for (const char *kind : {"sqlite", "postgres"}) {
            const auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow(QByteArray(kind).append(' ').append(name).constData()) << kind;
            };
            // The counts follow from the three rows inserted by the test: b is empty, null and
            // 'x'. "Not equal" finds only 'x', since comparing null with '' is neither true nor
            // false.
            row("equal") << "b = ''" << 1;
            row("double quotes") << "b = \"\"" << 1;
            row("not equal") << "b <> ''" << 1;
            row("null") << "b is null" << 1;
            row("empty or null") << "b = '' or b is null" << 2;
        }
    }
    void emptyTextIsNotNull()
    {
        QFETCH(QString, kind);
        QFETCH(QString, filter);
        QFETCH(int, count);
        // Declared before the DataSet, so it is destroyed after it.
        TestEnv env;
        TIQ_OPEN_FRESH(env, kind);
        QVERIFY(TestDb::exec("create table t (a integer, b varchar(10))"));
        QVERIFY(TestDb::exec("insert into t (a, b) values (1, ''), (2, null), (3, 'x')"));
        DataSet ds(Db::shared());
        ds.setSql("select * from t");
        ds.setFiltered(true);
        ds.setFilter(filter);
        ds.open();
        QCOMPARE(ds.recordCount(), count);
    }

    // On the server the refused function never runs: the lock stays free.
    void serverFunctionNeverRuns_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("library") << "sqlite";
        QTest::newRow("server") << "postgres";
    }
    void serverFunctionNeverRuns()
    {
        QFETCH(QString, kind);
        TestEnv env;
        TIQ_OPEN_FRESH(env, kind);
        QVERIFY(TestDb::exec("create table t (a integer)"));
        QVERIFY(TestDb::exec("insert into t (a) values (1), (2)"));
        DataSet ds(Db::shared());
        ds.setSql("select * from t");
        ds.setFiltered(true);
        ds.setFilter("a = 1");
        ds.open();
        QCOMPARE(ds.recordCount(), 1);
        // On an open data set the refusal comes from setFilter itself.
        QVERIFY_THROWS_EXCEPTION(DataSetError,
                                 ds.setFilter("pg_try_advisory_lock(58310027) or a = 2"));
        // The refused filter leaves the earlier result in place: still the one row with a = 1.
        QCOMPARE(ds.recordCount(), 1);
        ds.close();
        // While closed, the data set takes the text without complaint; the refusal comes from
        // open().
        ds.setFilter("pg_try_advisory_lock(58310027) or a = 2");
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.open());
        // pg_locks exists only on PostgreSQL. The lock would be held by the session until
        // released, so a call that had run would still show here.
        if (kind == QLatin1String("postgres")) {
            // Only this key: other tests running at the same time take the bill-number lock (another key).
            QCOMPARE(TestDb::scalar("select count(*) from pg_locks where locktype = 'advisory'"
                                    " and objid = 58310027")
                         .toInt(),
                     0);
        }
    }

    // Every input the fuzz target once failed on, and its seeds, keep the translator's promises.
    void fuzzRegressions()
    {
        // With the variable unset, the path starts at /tests/fuzz/, and finding no files there
        // fails the final check.
        const QString root = qEnvironmentVariable("TIQ_SOURCE_DIR") + "/tests/fuzz/";
        int seen = 0;
        for (const QString folder : {"filter-regressions", "filter-seeds"}) {
            const QDir dir(root + folder);
            for (const QString &name : dir.entryList(QDir::Files)) {
                QFile f(dir.filePath(name));
                QVERIFY(f.open(QIODevice::ReadOnly));
                // The harness returns an empty text on success, otherwise a description, which is
                // reported with the file name.
                const QString failure = FilterHarness::run(f.readAll());
                QVERIFY2(failure.isEmpty(), qPrintable(name + ": " + failure));
                ++seen;
            }
        }
        // A missing folder simply lists no files, so without this the test could pass having
        // checked nothing.
        QVERIFY(seen > 0);
    }
};

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TstDataSetFilter)
#include "tst_datasetfilter.moc"
