/*
 * Checks a record set against a real SQLite library: what it shows, what it writes, which
 * callbacks run and how many rows it reads. QtTest calls init before every test and every data
 * row, so each starts from a new library with the same five goods, and cleanup takes it down
 * again. A test drives a DataSet through open, edit and post, then usually compares the result
 * with a plain QSqlQuery on the same tables. Tests on paging build thousands of rows, and several
 * open a second connection to the same file to act as another program.
 */
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include "platform/db/DataSet.h"
#include "platform/db/DataSetBackend.h"
#include "platform/db/JetFunctions.h"
#include "platform/office/XmlRowset.h"
#include "platform/text/Currency.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QSignalSpy>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QXmlStreamReader>

#include <sqlite3.h>

namespace {

// Stops the whole test program through qFatal when a statement fails, so a broken set-up is not
// mistaken for a failed check. The query is a local and is gone on return, which leaves no
// statement open on the connection; the count of busy statements in openSetHoldsNoSnapshot depends
// on that.
void exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

// 3,000 rows, more than a set reads at once: ids 1..3000, n = id % 7, mc = "r" + id.
void makeBig(QSqlDatabase &db)
{
    // The numbers in the tests follow from this table. 3000 is 428 * 7 + 4, so n 1 to 4 have 429
    // rows each, while n 0, 5 and 6 have 428 each. Changing the row count or the divisor changes
    // the expected counts and positions in the sort, page and filter tests.
    exec(db, "create table big (id integer primary key, n integer, mc varchar(10))");
    exec(db, "with recursive k(i) as (select 1 union all select i + 1 from k where i < 3000)"
             " insert into big select i, i % 7, 'r' || i from k");
}

// Reads one column down the set by row number, without moving the current record. Rows count from
// 0 here, unlike recNo, which counts from 1. A null comes out as an empty string, so a caller that
// must tell the two apart has to ask the field itself.
QStringList column(DataSet &ds, const QString &name)
{
    QStringList out;
    const int f = ds.fieldIndex(name);
    for (int r = 0; r < ds.recordCount(); ++r)
        out << ds.cellValue(r, f).toString();
    return out;
}

} // namespace

// Every private slot is a test, apart from init, cleanup and the slots ending in _data. A _data
// slot fills a table of cases, and the slot of the same name runs once per case, fetching its
// columns by name with QFETCH; the column names and types in the two must therefore agree.
class TstDataSet : public QObject
{
    Q_OBJECT

private:
    // Gives the paths the tests write to and collects messages. The library file is opened under
    // it, so it is created first and released last.
    std::unique_ptr<TestEnv> m_env;
    // The connection the sets under test are opened on. It is made anew for every test, so nothing
    // registered or prepared on it carries over.
    std::unique_ptr<Db::Connection> m_conn;
    // A second handle to the connection of m_conn, for set-up and for looking at the tables past
    // the set. It shares the connection, so it sees writes that are not committed yet, and it has
    // to be let go before m_conn is.
    QSqlDatabase m_db;

    // Goods with a code, a name compared without case, money, a date and a flag.
    void makeGoods()
    {
        // The column types matter as much as the names, since the set takes its field kinds from
        // them. With collate nocase the names 'a' and 'A' are equal to the database, which the
        // filter tests count on. The key is autoincrement, so the rows get ids 1 to 5 and the next
        // insert gets 6.
        exec(m_db, "create table spxx (id integer primary key autoincrement, "
                   "spid varchar(10) collate nocase not null, "
                   "mc varchar(20) collate nocase, dj money, rq datetime, ck varchar(4), "
                   "sl integer, bz memo, tp blob, 生日 varchar(10))");
        // Each row is there for a case: B1 has no name and no sl, B2 mixes Latin and Chinese text,
        // and C1 holds a quote followed by what looks like SQL. The doubled quote is one quote in
        // the stored text. Three rows have ck '01' (A1, B1, C1) and two have '02'.
        exec(m_db, "insert into spxx (spid, mc, dj, rq, ck, sl) values "
                   "('A1', 'a', 1.5, '2006-03-01', '01', 3),"
                   "('A2', 'A', 2.25, '2006-03-15 10:00:00', '02', 4),"
                   "('B1', null, 0.1, '2006-03-31', '01', null),"
                   "('B2', 'ab茶', 0.2, '2006-04-01', '02', 7),"
                   "('C1', 'x''); delete from spxx; --', 10, '2005-12-31', '01', 1)");
        // A case without an else gives null, so B1, B2 and C1 have no birthday and drop out of a
        // comparison on it.
        exec(m_db, "update spxx set 生日 = case spid when 'A1' then '1980-05-01' "
                   "when 'A2' then '2020-01-01' end");
    }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        m_conn = std::make_unique<Db::Connection>("ds");
        // An empty string means the library was opened; otherwise the text is the reason, and
        // comparing it with an empty string prints that reason in the test log.
        QCOMPARE(TestDb::openFreshLibrary(*m_env, *m_conn, "t.db"), QString());
        m_db = m_conn->db();
        // The driver hands out its SQLite handle inside a QVariant, and constData points at the
        // stored pointer, hence the cast to a pointer to a pointer and the extra dereference.
        // SQLite functions belong to one connection, so they are registered again for every test.
        QVERIFY(JetFunctions::registerOn(
            *static_cast<sqlite3 *const *>(m_db.driver()->handle().constData())));
        // Comes last, as it writes through m_db, which has to be set and open by then.
        makeGoods();
    }
    void cleanup()
    {
        // The order is the reverse of init: first the copied handle, then the connection it refers
        // to, then the environment holding the file. With m_db still set, the connection would be
        // closed while a copy of its handle was in use.
        m_db = QSqlDatabase();
        m_conn.reset();
        m_env.reset();
    }

    void fieldsAndKinds()
    {
        // One column for each declared type, in the order of the list of kinds below; a column
        // added here needs its kind at the same place there. Note that memo and text both give
        // FieldKind::Memo.
        exec(m_db, "create table k (a varchar(12), b nvarchar(5), c char(3), d smallint, "
                   "e integer, f bigint, g bit, h float, i money, j decimal(10,2), k date, "
                   "l time, m datetime, n memo, o blob, p image, q text)");
        DataSet ds(*m_conn);
        // The condition is false for every row, so the kinds and sizes can come only from the
        // declared types and not from values.
        ds.setSql("select * from k where 1=2");
        ds.open();
        const QList<FieldKind> want = {
            FieldKind::String, FieldKind::WideString, FieldKind::FixedChar, FieldKind::SmallInt,
            FieldKind::Integer, FieldKind::LargeInt, FieldKind::Boolean, FieldKind::Float,
            FieldKind::Currency, FieldKind::BCD, FieldKind::Date, FieldKind::Time,
            FieldKind::DateTime, FieldKind::Memo, FieldKind::Blob, FieldKind::Graphic,
            FieldKind::Memo};
        QCOMPARE(ds.fieldCount(), want.size());
        for (int i = 0; i < want.size(); ++i)
            QCOMPARE(ds.field(i)->kind(), want.at(i));
        QCOMPARE(ds.field(0)->Size(), 12);
        QVERIFY(ds.isEmpty());
        // An empty set stands at both ends at once, so a loop that runs until eof does not start.
        QVERIFY(ds.bof() && ds.eof());

        // Fields are known with no rows: append works at once.
        QVERIFY(ds.append());
        // Field names are found without regard to case: the column is a, the lookup says A.
        ds.fieldByName("A")->setAsString("x");
        ds.fieldByName("i")->setAsCurrency(Currency::fromString("12.34"));
        ds.fieldByName("k")->setAsDate(QDate(2006, 3, 5));
        ds.fieldByName("g")->setAsBoolean(true);
        QVERIFY(ds.post());
        QCOMPARE(ds.recordCount(), 1);
        // Reads the table directly, so that the checks see what was stored and not what the set
        // remembers: the date as ISO text without a time, and the flag as 1.
        QSqlQuery q(m_db);
        QVERIFY(q.exec("select a, i, k, g from k"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("x"));
        QCOMPARE(q.value(2).toString(), QString("2006-03-05"));
        QCOMPARE(q.value(3).toInt(), 1);
        QCOMPARE(ds.fieldByName("i")->asCurrency(), Currency::fromString("12.34"));
        // With no display format given, a money field shows the currency sign and two decimals by
        // itself.
        QCOMPARE(ds.fieldByName("i")->displayText(), QString("￥12.34"));

        // The auto-increment key is known as such and filled in after the insert.
        DataSet goods(*m_conn);
        goods.setTableName("spxx");
        goods.open();
        QCOMPARE(goods.fieldByName("ID")->kind(), FieldKind::AutoInc);
        QVERIFY(goods.append());
        goods.fieldByName("spid")->setAsString("N1");
        QVERIFY(goods.post());
        // Five goods exist and their key is autoincrement, so the new one gets 6. The test did not
        // set the field, so the number must have come back from the database.
        QCOMPARE(goods.fieldByName("id")->asInteger(), 6);
    }

    void duplicateNamesAndExpressions()
    {
        DataSet ds(*m_conn);
        // The join and the grouping leave no single table row behind a record, so the set has to
        // be read-only. count(*) has no declared type in SQLite, yet its field must still come out
        // as Integer.
        ds.setSql("select a.spid, b.spid, count(*) as n from spxx a, spxx b "
                  "where a.id = b.id group by a.spid, b.spid");
        ds.open();
        // Both columns are called spid; a lookup by name gives the first of them.
        QCOMPARE(ds.fieldIndex("SPID"), 0);
        QVERIFY(ds.isReadOnly());
        QCOMPARE(ds.fieldByName("n")->kind(), FieldKind::Integer);
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.edit());
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.fieldByName("nope"));
        // Written out as try and catch because the message is checked too, which the exception
        // macro does not do. The QFAIL line is reached only if append returns.
        try {
            ds.append();
            QFAIL("append on a read-only set");
        } catch (const DataSetError &e) {
            QVERIFY(e.message().contains("只读"));
        }
    }

    void parametersAreBound()
    {
        DataSet ds(*m_conn);
        ds.setSql("select * from spxx where spid = :HostSpid or mc = :hostmc");
        ds.setParam("HostSpid", "A1");
        // This is the stored name of C1, letter for letter. Bound as a value it simply matches
        // that row; pasted into the statement its quote would end the literal. The order of the
        // result also shows both parameters were used: A1 by its code, C1 by its name.
        ds.setParam("hostmc", "x'); delete from spxx; --");
        ds.open();
        QCOMPARE(column(ds, "spid"), QStringList({"A1", "C1"}));
    }

    void navigation()
    {
        DataSet ds(*m_conn);
        ds.setSql("select * from spxx order by id");
        ds.open();
        QCOMPARE(ds.recNo(), 1);
        QVERIFY(ds.bof());
        // A move past either end is not a failure: prior on the first record and next on the last
        // one return true and leave the record where it is, with bof or eof set. Callers have to
        // look at bof and eof, not at the result, to know they have arrived.
        QVERIFY(ds.prior());
        QVERIFY(ds.bof());
        QCOMPARE(ds.recNo(), 1);
        QVERIFY(ds.next());
        QCOMPARE(ds.fieldByName("spid")->asString(), QString("A2"));
        QVERIFY(!ds.bof() && !ds.eof());
        // moveBy returns the records really moved, not those asked for: from record 2 of 5 a move
        // by 10 gets 3 further, to record 5, and sets eof.
        QCOMPARE(ds.moveBy(10), 3);
        QVERIFY(ds.eof());
        QCOMPARE(ds.recNo(), 5);
        QVERIFY(ds.next());
        QCOMPARE(ds.recNo(), 5);
        QVERIFY(ds.setRecNo(3));
        QCOMPARE(ds.fieldByName("spid")->asString(), QString("B1"));
        QVERIFY(ds.fieldByName("mc")->isNull());
        QVERIFY(ds.last());
        QVERIFY(ds.eof());
        QCOMPARE(ds.recordCount(), 5);
    }

    // The re-read after each insert keeps its prepared statement: it must follow a changed
    // statement, show values the table gives (defaults, a trigger), and never hold a lock that
    // stops a later commit or a change of the schema.
    void insertsRereadTheStoredRow()
    {
        // Two values here are not supplied by the insert: b comes from the column default and c
        // from the trigger. With id 3 the trigger stores 30. A set that showed just what it had
        // bound would have both of them empty.
        exec(m_db, "create table tg (id integer primary key autoincrement, a varchar(10), "
                   "b varchar(10) default 'std', c integer)");
        exec(m_db, "create trigger tg_c after insert on tg begin "
                   "update tg set c = new.id * 10 where id = new.id; end");
        DataSet ds(*m_conn);
        ds.setSql("select * from tg");
        ds.open();
        // Three inserts in a row, so the second and third go through the statement already
        // prepared by the first. Each must show its own row: c is compared with the id of the same
        // record times ten.
        for (const char *a : {"x", "y", "z"}) {
            QVERIFY(ds.append());
            ds.fieldByName("a")->setAsString(a);
            QVERIFY(ds.post());
            QCOMPARE(ds.fieldByName("b")->asString(), QString("std"));
            QCOMPARE(ds.fieldByName("c")->asInteger(), ds.fieldByName("id")->asInteger() * 10);
        }
        ds.close();
        // The columns and the condition both change, so a re-read kept from the earlier statement
        // would put values into the wrong fields. The fourth row has id 4, hence c is 40, and only
        // three fields remain.
        ds.setSql("select id, a, c from tg where a <> 'x'");
        ds.open();
        QVERIFY(ds.append());
        ds.fieldByName("a")->setAsString("w");
        QVERIFY(ds.post());
        QCOMPARE(ds.fieldByName("c")->asInteger(), 40);
        QCOMPARE(ds.fieldCount(), 3);
        // Nothing left stepping: another table can be dropped at once.
        exec(m_db, "create table tg_other (n integer)");
        // SQLite refuses to drop a table while a select on the same connection is still being
        // stepped, even one on a different table, so this line fails if the re-read was not reset.
        exec(m_db, "drop table tg_other");
        QSqlQuery q(m_db);
        QVERIFY(q.exec("select count(*) from tg"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 4);
    }

    // A written row is read back only where the table may keep other values than those
    // bound; whichever way, the set shows what is stored.
    void writtenRowsShowWhatIsStored()
    {
        // SQLite derives how a column converts values from its declared type. The word postal
        // contains none of the names it looks for, which makes the column numeric: '007' is stored
        // as the number 7, while 'abc' cannot be converted and stays text.
        exec(m_db, "create table ws (id integer primary key, a varchar(10), n postal)");
        exec(m_db, "create table wt (id integer primary key, a varchar(10), stamp varchar(10))");
        // The trigger fires for updates of a alone, so its own update of stamp does not set it off
        // again.
        exec(m_db, "create trigger wt_u after update of a on wt begin "
                   "update wt set stamp = 'T' || new.a where id = new.id; end");
        exec(m_db, "insert into wt (a) values ('old')");
        // Gives the first value of a query as text, or a marker when the query fails or finds no
        // row, so that a missing row cannot pass for an empty value.
        const auto stored = [this](const QString &sql) {
            QSqlQuery q(m_db);
            return q.exec(sql) && q.next() ? q.value(0).toString() : QString("<none>");
        };

        DataSet ds(*m_conn);
        ds.setSql("select * from ws");
        ds.open();
        // The key left out is the row id the insert gave.
        QVERIFY(ds.append());
        // Only a is set. An integer primary key in SQLite is the row id itself, so its value can
        // be taken from the insert without reading the row again.
        ds.fieldByName("a")->setAsString("x");
        QVERIFY(ds.post());
        QCOMPARE(ds.fieldByName("id")->asString(), stored("select max(id) from ws"));
        QVERIFY(!ds.fieldByName("id")->isNull());
        // Text that reads as a number in a number column is kept as the number.
        QVERIFY(ds.edit());
        ds.fieldByName("n")->setAsString("007");
        QVERIFY(ds.post());
        QCOMPARE(ds.fieldByName("n")->asString(), QString("7"));
        QVERIFY(ds.edit());
        ds.fieldByName("n")->setAsString("abc");
        QVERIFY(ds.post());
        QCOMPARE(ds.fieldByName("n")->asString(), stored("select n from ws"));

        // An expression of the statement follows the values it is made of.
        DataSet expr(*m_conn);
        // The computed column does not make this set read-only, as the join did in
        // duplicateNamesAndExpressions. The post writes a alone, and big must then turn from X
        // into Q, which a set can know only by asking the database again.
        expr.setSql("select id, a, upper(a) as big from ws");
        expr.open();
        QVERIFY(expr.edit());
        expr.fieldByName("a")->setAsString("q");
        QVERIFY(expr.post());
        QCOMPARE(expr.fieldByName("big")->asString(), QString("Q"));

        // A trigger's change shows after an update.
        DataSet trig(*m_conn);
        trig.setSql("select * from wt");
        trig.open();
        QVERIFY(trig.edit());
        // The field stamp is not touched by the edit; Tnew comes from the trigger, built from the
        // new value of a.
        trig.fieldByName("a")->setAsString("new");
        QVERIFY(trig.post());
        QCOMPARE(trig.fieldByName("stamp")->asString(), QString("Tnew"));
    }

    // Which bound values a library column keeps as they are (its column affinity).
    void libraryColumnsKeepWhatIsBound_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("bound");
        QTest::addColumn<bool>("kept");
        // The column kept tells whether the bound value is stored unchanged in type and value. A
        // text column turns 3.5 into the text '3.5', an integer column turns ' 12 ' into 12, and a
        // real column turns '1e3' into 1000.0. '12a' and a date with dashes are not numbers, so
        // they stay as they are. A column without a type converts nothing, and null stays null
        // everywhere.
        QTest::newRow("text in text") << "t" << QVariant("007") << true;
        QTest::newRow("number in text") << "t" << QVariant(3.5) << false;
        QTest::newRow("numeric text in integer") << "i" << QVariant(" 12 ") << false;
        QTest::newRow("other text in integer") << "i" << QVariant("12a") << true;
        QTest::newRow("date text in date") << "d" << QVariant("2026-01-05") << true;
        QTest::newRow("number in decimal") << "n" << QVariant(1.25) << true;
        QTest::newRow("exponent text in real") << "r" << QVariant("1e3") << false;
        QTest::newRow("text in untyped") << "x" << QVariant("12") << true;
        QTest::newRow("null") << "i" << QVariant() << true;
        // For a column the table does not have the answer is false, which is the careful side: it
        // claims nothing about what was stored.
        QTest::newRow("unknown column") << "nope" << QVariant(1) << false;
    }
    void libraryColumnsKeepWhatIsBound()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, bound);
        QFETCH(bool, kept);
        // No trigger, one column with a default and no integer primary key: the three checks on
        // the table's description below rest on exactly this. The column i is an integer but not a
        // key, so it does not stand for the row id.
        exec(m_db, "create table if not exists aff (t varchar(10), i integer, d date, "
                   "n decimal(10,2), r real, x, k int default 0)");
        const DataSetBackend &b = DataSetBackend::forKind(Db::Kind::Library);
        // Asked in capitals for a table created in lower case, as SQLite names ignore case. What
        // is learned about the table is separate from the question about one value, so one
        // description serves for every column.
        const DataSetTableWrites w = b.tableWrites(*m_conn, "AFF");
        QVERIFY(w.known);
        QVERIFY(!w.changesRows);
        QCOMPARE(w.defaulted, QStringList{"k"});
        QVERIFY(w.rowidColumn.isEmpty());
        QCOMPARE(b.storedAsBound(w, column, bound), kept);
    }

    // A value written through a library set is stored as Qt's own binding stores it: the
    // same type and the same value, for an update and for an insert.
    void writesStoreWhatQtBinds_data()
    {
        QTest::addColumn<QVariant>("value");
        // No expected result is written in the table: what Qt's own binding stores is the measure.
        // The cases are those where a hand-made binding could differ, such as null against empty
        // text, text with a character outside the BMP (two UTF-16 units, four UTF-8 bytes) and
        // text that looks like a number.
        QTest::newRow("null text") << QVariant(QString());
        QTest::newRow("empty text") << QVariant(QString(""));
        QTest::newRow("ascii") << QVariant(QString("abc 123"));
        QTest::newRow("chinese") << QVariant(QString("礼品，茶"));
        QTest::newRow("surrogates") << QVariant(QString::fromUtf8("杯\xF0\x9F\x8D\xB5x"));
        QTest::newRow("long text") << QVariant(QString(300, QChar(u'茶')) + "end");
        QTest::newRow("number text") << QVariant(QString("007"));
        QTest::newRow("int") << QVariant(42);
        // One shifted by 40 is 1,099,511,627,776, too large for 32 bits, so it shows whether the
        // value is bound with its full width.
        QTest::newRow("large int") << QVariant(qlonglong(1) << 40);
        QTest::newRow("real") << QVariant(2.5);
        // The length is given because the second byte is zero, where a length taken from the
        // string would stop after one byte.
        QTest::newRow("bytes") << QVariant(QByteArray("\x01\x00\xff", 3));
        QTest::newRow("null bytes") << QVariant(QByteArray());
    }
    void writesStoreWhatQtBinds()
    {
        QFETCH(QVariant, value);
        // The column x has no type, so SQLite converts nothing and typeof shows the type that was
        // bound.
        exec(m_db, "create table wb (id integer primary key, x)");
        exec(m_db, "insert into wb (id, x) values (1, 'start'), (2, 'start')");
        // Qt writes rows 2 and 4; the set below writes rows 1 and 3. Row 1 and 2 are updates of
        // equal rows, 3 and 4 are inserts, so in the order of id each pair lies side by side and
        // can be compared.
        QSqlQuery q(m_db);
        QVERIFY(q.prepare("update wb set x = ? where id = 2"));
        q.addBindValue(value);
        QVERIFY(q.exec());
        QVERIFY(q.prepare("insert into wb (id, x) values (4, ?)"));
        q.addBindValue(value);
        QVERIFY(q.exec());

        DataSet ds(*m_conn);
        ds.setSql("select * from wb order by id");
        ds.open();
        QVERIFY(ds.edit());
        ds.fieldByName("x")->setValue(value);
        QVERIFY(ds.post());
        QVERIFY(ds.append());
        ds.fieldByName("id")->setValue(3);
        ds.fieldByName("x")->setValue(value);
        QVERIFY(ds.post());

        QStringList stored;
        // The type is put before the value so that the number 7 and the text '7' differ. quote
        // turns null into the word NULL; without it, joining a null would make the whole result
        // null and lose the type.
        QVERIFY(q.exec("select typeof(x) || ':' || quote(x) from wb order by id"));
        while (q.next())
            stored << q.value(0).toString();
        QCOMPARE(stored.size(), 4);
        QCOMPARE(stored.at(0), stored.at(1));   // update: ours, Qt's
        QCOMPARE(stored.at(2), stored.at(3));   // insert: ours, Qt's
        // Two updates that did nothing would be equal too. This makes sure the starting text is
        // gone.
        QVERIFY(stored.at(0) != QLatin1String("text:'start'"));
    }

    // A write the library refuses (a unique key, a check, a trigger's raise) says what the
    // same write through Qt's binding would have said, on an update and on an insert.
    void writeRefusalsSayWhatQtSays()
    {
        // Three refusals of different origin, each reached by one value. Setting u to 'b' meets
        // row 2, c = 12 breaks the check, and c = 7 passes the check, since 7 is below 10, so only
        // the trigger can refuse it.
        exec(m_db, "create table wr (id integer primary key, u varchar(5) unique, "
                   "c integer check (c < 10))");
        exec(m_db, "create trigger wr_no before update of c on wr when new.c = 7 "
                   "begin select raise(abort, '不能是七'); end");
        exec(m_db, "insert into wr (id, u, c) values (1, 'a', 1), (2, 'b', 2)");
        // Runs the same write through Qt and returns the message the user would get, or an empty
        // string if the write went through. The one parameter is bound to null, so each
        // statement's test for null holds; it is there so that the statement takes the way of
        // prepare and bind.
        const auto qtSays = [this](const char *sql) {
            QSqlQuery q(m_db);
            q.prepare(sql);
            q.addBindValue(QVariant());
            return q.exec() ? QString() : DbErrorMessage(q.lastError(), "保存失败");
        };
        // Each case gives the field and value to post through the set, and the equal statement for
        // Qt. All of them concern row 1, the record the set stands on after the open.
        const struct {
            const char *field;
            QVariant value;
            const char *sameByQt;
        } cases[] = {
            {"u", "b", "update wr set u = 'b' where id = 1 and ? is null"},
            {"c", 12, "update wr set c = 12 where id = 1 and ? is null"},
            {"c", 7, "update wr set c = 7 where id = 1 and ? is null"},
        };
        DataSet ds(*m_conn);
        ds.setSql("select * from wr order by id");
        ds.open();
        // What the post said: its refusal's message, empty when it stored the record.
        const auto postSays = [&ds] {
            try {
                ds.post();
            } catch (const DataSetError &e) {
                return e.message();
            }
            return QString();
        };
        for (const auto &c : cases) {
            // Qt's attempt comes first and is refused, so it leaves row 1 as it was and the set
            // meets the same state. The check on the next line catches a case that is not refused
            // at all, where two empty messages would agree.
            const QString expected = qtSays(c.sameByQt);
            QVERIFY2(!expected.isEmpty(), c.sameByQt);
            QVERIFY(ds.edit());
            ds.fieldByName(c.field)->setValue(c.value);
            QCOMPARE(postSays(), expected);
            // A refused post leaves the record in edit, so it is cancelled before the next case
            // calls edit again.
            ds.cancel();
        }
        // An insert written as a select, so that it has a place for the same condition on the
        // parameter. The column c stays null, and SQLite accepts a check whose result is null, so
        // the unique key alone refuses the row.
        const QString expected = qtSays("insert into wr (id, u) select 3, 'a' where ? is null");
        QVERIFY(ds.append());
        ds.fieldByName("id")->setValue(3);
        ds.fieldByName("u")->setValue("a");
        QCOMPARE(postSays(), expected);
        ds.cancel();
        QSqlQuery q(m_db);
        QVERIFY(q.exec("select group_concat(u || c) from wr") && q.next());
        // Both rows are as they were and no third one exists: none of the refused writes left a
        // trace.
        QCOMPARE(q.value(0).toString(), QString("a1,b2"));
    }

    // A text longer than its column is refused by the post, naming the field and its size,
    // on a library (which would keep it whole) as on a server (which would refuse it in its own
    // words); characters are counted as the server counts them. A text the row held already is
    // not asked again when another field changes.
    void textLongerThanItsColumn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("stored");
        // Exactly ten characters, the limit of the column mc below. One more makes eleven, which
        // is refused. Nine of them and the emoji are again ten characters but eleven QChar units,
        // so a limit measured with QString::size would wrongly refuse that text.
        const QString ten = QStringLiteral("音乐盒泰迪熊相框茶杯");
        for (const char *kind : {"sqlite", "postgres"}) {
            const QString k = QString::fromLatin1(kind);
            const QByteArray tag = k == "sqlite" ? "library" : "server";
            QTest::addRow("%s, 36 characters", tag.constData())
                << k << QStringLiteral("礼品").repeated(18) << false;
            QTest::addRow("%s, eleven", tag.constData()) << k << ten + u'盘' << false;
            QTest::addRow("%s, ten", tag.constData()) << k << ten << true;
            QTest::addRow("%s, ten with a pair of units", tag.constData())
                << k << ten.left(9) + QStringLiteral("😀") << true;
        }
    }
    void textLongerThanItsColumn()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(bool, stored);
        // A connection of its own, since the kind changes from case to case; the library opened by
        // init is not used for the table here.
        Db::Connection conn("sizes");
        const QString opened = TestDb::openFresh(*m_env, kind, conn);
        // The result of opening has three meanings: empty when it worked, a text beginning with
        // SKIP: when this kind cannot be tested here, and otherwise an error. The five characters
        // of the prefix are cut off before the reason is shown.
        if (opened.startsWith("SKIP:"))
            QSKIP(qPrintable(opened.mid(5)));
        QVERIFY2(opened.isEmpty(), qPrintable(opened));
        QSqlDatabase db = conn.db();
        exec(db, "create table tl (id integer primary key, mc varchar(10), bz varchar(40))");
        DataSet ds(conn);
        ds.setSql("select * from tl order by id");
        ds.open();
        ds.fieldByName("mc")->setDisplayLabel(QStringLiteral("名称"));
        // Returns the message of a refused post, or an empty text when it was stored, so that one
        // comparison covers both outcomes.
        const auto postSays = [&ds] {
            try {
                ds.post();
            } catch (const DataSetError &e) {
                return e.message();
            }
            return QString();
        };
        QVERIFY(ds.append());
        ds.fieldByName("id")->setValue(1);
        ds.fieldByName("mc")->setValue(text);
        QCOMPARE(postSays(), stored ? QString() : QStringLiteral("【名称】字段最多10个字符,请检查!"));
        // A refusal keeps the record in insert state with the typed text, so the user can shorten
        // it. A stored record has left that state.
        QCOMPARE(ds.isEditing(), !stored);
        QSqlQuery q(db);
        QVERIFY(q.exec("select mc from tl"));
        QCOMPARE(q.next(), stored);
        if (stored)
            QCOMPARE(q.value(0).toString(), text);
        if (ds.isEditing())
            ds.cancel();

        // Changed to a text too long: refused, the stored one kept; a field without a label
        // is named by its column.
        if (!stored) {
            // After a refusal the table is empty and there would be no record to edit. Where the
            // text was stored, that row is used instead.
            exec(db, "insert into tl (id, mc) values (1, 'G1')");
            ds.requery();
        }
        QVERIFY(ds.edit());
        // Forty-one characters against a limit of forty. The field bz was given no label, so the
        // message has to fall back on the column name, while the first message used the label.
        ds.fieldByName("bz")->setValue(QStringLiteral("说").repeated(41));
        QCOMPARE(postSays(), QStringLiteral("【bz】字段最多40个字符,请检查!"));
        ds.cancel();
        // The rest works only on SQLite, which does not enforce the length of a varchar; a server
        // would refuse the direct update below.
        if (kind != "sqlite")
            return;
        // A library's row that holds a longer text already keeps it through a change of
        // another field.
        exec(db, "update tl set mc = '" + QStringLiteral("礼品").repeated(18) + "'");
        // Brings the 36 characters written past the set into its current record. The edit then
        // changes bz alone, and the post must not measure mc again, or a record with an old long
        // text could not be saved any more.
        ds.requery();
        QVERIFY(ds.edit());
        ds.fieldByName("bz")->setValue(QStringLiteral("备注"));
        QCOMPARE(postSays(), QString());
    }

    void insertContract()
    {
        DataSet ds(*m_conn);
        ds.setTableName("spxx");
        ds.open();
        QStringList log;
        // The handlers write their names to one log, so the checks cover their order as well as
        // whether they ran. They are plain members that can be replaced or set to null between
        // steps, which the later parts of the test do.
        ds.BeforeInsert = [&](DataSet &) { log << "BeforeInsert"; };
        ds.OnNewRecord = [&](DataSet &d) {
            log << "OnNewRecord";
            d.fieldByName("ck")->setAsString("01");
        };
        ds.AfterInsert = [&](DataSet &) { log << "AfterInsert"; };
        ds.AfterScroll = [&](DataSet &) { log << "AfterScroll"; };
        // DataSet::abort ends the action from inside a handler. The caller sees it as a false
        // result with no message, while a refusal by the database arrives as a DataSetError.
        ds.BeforePost = [&](DataSet &) {
            log << "BeforePost";
            DataSet::abort();
        };
        QVERIFY(ds.append());
        QCOMPARE(log, QStringList({"BeforeInsert", "OnNewRecord", "AfterInsert", "AfterScroll"}));
        QVERIFY(!ds.modified());   // defaults are not changes
        // The new record counts at once, before it is stored: five goods and one pending.
        QCOMPARE(ds.recordCount(), 6);

        // BeforePost refuses: nothing stored, still inserting, values kept, no message.
        ds.fieldByName("spid")->setAsString("N1");
        QVERIFY(!ds.post());
        QCOMPARE(ds.state(), DataSetState::Insert);
        QCOMPARE(ds.fieldByName("spid")->asString(), QString("N1"));
        QSqlQuery q(m_db);
        QVERIFY(q.exec("select count(*) from spxx"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 5);
        QVERIFY(m_env->msgs().messages().isEmpty());

        // ... and a refused post stops the move off the record.
        QVERIFY(!ds.first());
        // Moving off a changed record posts it first. The post is still refused here, so first
        // returns false and the record stays current; after cancel the count falls back to five.
        QCOMPARE(ds.state(), DataSetState::Insert);
        QVERIFY(ds.cancel());
        QCOMPARE(ds.recordCount(), 5);

        // Defaults only, then Next: the new record is dropped.
        ds.BeforePost = nullptr;
        QVERIFY(ds.first());
        // OnNewRecord sets ck only, which does not count as a change, so next drops the record
        // instead of posting it. A post would have failed here, because spid may not be null.
        QVERIFY(ds.insert());
        QVERIFY(ds.next());
        QCOMPARE(ds.state(), DataSetState::Browse);
        QCOMPARE(ds.recordCount(), 5);

        // An abort in OnNewRecord is silent and leaves the set browsing where it was.
        QVERIFY(ds.setRecNo(2));
        ds.OnNewRecord = [](DataSet &) { DataSet::abort(); };
        QVERIFY(!ds.insert());
        QCOMPARE(ds.state(), DataSetState::Browse);
        QCOMPARE(ds.recNo(), 2);
        QCOMPARE(ds.recordCount(), 5);

        // Cancel inside OnNewRecord.
        ds.OnNewRecord = [](DataSet &d) { d.cancel(); };
        // The handler itself ends the insert, so append finds the set browsing when the handler
        // returns and reports false, though nothing was aborted.
        QVERIFY(!ds.append());
        QCOMPARE(ds.state(), DataSetState::Browse);
        QCOMPARE(ds.recordCount(), 5);
    }

    void editContract()
    {
        DataSet ds(*m_conn);
        ds.setSql("select * from spxx order by id");
        ds.open();
        QStringList log;
        ds.BeforeEdit = [&](DataSet &) { log << "BeforeEdit"; };
        // Here a value set by the handler does count as a change, unlike the defaults set in
        // OnNewRecord. That decides what a later move does with the record: post it or cancel it.
        ds.AfterEdit = [&](DataSet &d) {
            log << "AfterEdit";
            d.fieldByName("ck")->setAsString("09");
        };
        ds.BeforePost = [&](DataSet &) { log << "BeforePost"; };
        ds.AfterPost = [&](DataSet &) { log << "AfterPost"; };
        ds.BeforeCancel = [&](DataSet &) { log << "BeforeCancel"; };
        ds.AfterCancel = [&](DataSet &) { log << "AfterCancel"; };
        QVERIFY(ds.setRecNo(2));
        QVERIFY(ds.edit());
        QVERIFY(ds.modified());   // a value set in AfterEdit is a change
        QVERIFY(ds.first());      // so moving off posts it
        QCOMPARE(log, QStringList({"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"}));
        QSqlQuery q(m_db);
        QVERIFY(q.exec("select ck from spxx where spid = 'A2'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("09"));

        // An unchanged edit is cancelled by a move.
        log.clear();
        ds.AfterEdit = nullptr;
        QVERIFY(ds.edit());
        QVERIFY(ds.next());
        // The handler in AfterEdit was removed, so nothing was changed. The move cancels the edit,
        // with the cancel handlers run and BeforePost left out.
        QCOMPARE(log, QStringList({"BeforeEdit", "BeforeCancel", "AfterCancel"}));

        // Cancel inside AfterEdit.
        ds.AfterEdit = [](DataSet &d) { d.cancel(); };
        // edit reports false because the set is no longer editing when the handler returns.
        QVERIFY(!ds.edit());
        QCOMPARE(ds.state(), DataSetState::Browse);

        // A BeforeEdit abort keeps browsing.
        ds.BeforeEdit = [](DataSet &) { DataSet::abort(); };
        QVERIFY(!ds.edit());
        QCOMPARE(ds.state(), DataSetState::Browse);
    }

    void refusedPostKeepsEverything()
    {
        DataSet ds(*m_conn);
        ds.setTableName("spxx");
        ds.open();
        QVERIFY(ds.append());
        // All values but the code are optional, so leaving out spid is the one reason for the
        // refusal. The typed text has to survive it, and adding the code to the same record is
        // enough for the second post.
        ds.fieldByName("mc")->setAsString("没有编号");
        // spid is NOT NULL: the database refuses.
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.post());
        QCOMPARE(ds.state(), DataSetState::Insert);
        QCOMPARE(ds.fieldByName("mc")->asString(), QString("没有编号"));
        ds.fieldByName("spid")->setAsString("N9");
        QVERIFY(ds.post());
        QCOMPARE(ds.state(), DataSetState::Browse);
    }

    void deleteContract()
    {
        DataSet ds(*m_conn);
        ds.setSql("select * from spxx order by id");
        ds.open();
        QStringList log;
        ds.BeforeDelete = [&](DataSet &) { log << "BeforeDelete"; };
        ds.AfterDelete = [&](DataSet &) { log << "AfterDelete"; };
        ds.AfterScroll = [&](DataSet &) { log << "AfterScroll"; };
        QVERIFY(ds.setRecNo(2));
        // The move to record 2 ran AfterScroll already; the log is cleared so that it holds the
        // events of the delete alone.
        log.clear();
        QVERIFY(ds.deleteRecord());
        // AfterScroll follows AfterDelete because another record has become current. It takes the
        // place of the deleted one: record 2 was A2 and is now B1.
        QCOMPARE(log, QStringList({"BeforeDelete", "AfterDelete", "AfterScroll"}));
        QCOMPARE(ds.fieldByName("spid")->asString(), QString("B1"));   // the next row
        QCOMPARE(ds.recordCount(), 4);
        ds.BeforeDelete = [](DataSet &) { DataSet::abort(); };
        // An abort in BeforeDelete gives false and keeps the row, in line with the other Before
        // handlers.
        QVERIFY(!ds.deleteRecord());
        QCOMPARE(ds.recordCount(), 4);
    }

    void rowGoneBehindOurBack()
    {
        DataSet ds(*m_conn);
        ds.setSql("select * from spxx order by id");
        ds.open();
        // The set has read A1 already and does not notice the delete. edit works on the values in
        // memory, so the loss shows at the post, whose update finds no row; that must be an error
        // and not a silent success.
        exec(m_db, "delete from spxx where spid = 'A1'");
        QVERIFY(ds.edit());
        ds.fieldByName("mc")->setAsString("新");
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.post());
        QCOMPARE(ds.state(), DataSetState::Edit);
        QVERIFY(ds.cancel());
        // The record is still in the set after cancel, so a delete can be tried, and it too has to
        // report that no row was there.
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.deleteRecord());
    }

    void keyedTableWithoutRowid()
    {
        // Without a row id, a record can be found again only by its primary key, here of two
        // columns. Two rows share the code A1, so a write that used spid alone would change both.
        exec(m_db, "create table kc (spid varchar(10), ck varchar(4), sl integer, "
                   "primary key (spid, ck)) without rowid");
        exec(m_db, "insert into kc values ('A1','01',1),('A1','02',2),('B1','01',3)");
        DataSet ds(*m_conn);
        ds.setSql("select * from kc order by spid, ck");
        ds.open();
        QVERIFY(!ds.isReadOnly());
        // Field names are joined by semicolons and the values come in a list in the same order.
        // The match ignores case and finds the second row, the one with sl 2.
        QVERIFY(ds.Locate("spid;ck", QVariantList{"a1", "02"}, LocateCaseInsensitive));
        QCOMPARE(ds.fieldByName("sl")->asInteger(), 2);
        QVERIFY(ds.edit());
        ds.fieldByName("sl")->setAsInteger(20);
        QVERIFY(ds.post());
        QSqlQuery q(m_db);
        QVERIFY(q.exec("select sl from kc order by spid, ck"));
        QList<int> sl;
        while (q.next())
            sl << q.value(0).toInt();
        // Only the row A1, 02 changed; its neighbour with the same code still has 1.
        QCOMPARE(sl, QList<int>({1, 20, 3}));
    }

    void postsStayInsideTheCallersTransaction()
    {
        DataSet ds(*m_conn);
        ds.setTableName("spxx");
        ds.open();
        // The caller opens the transaction, and post and deleteRecord must neither commit it nor
        // begin one of their own. If either committed, the rollback below could not undo its work.
        QVERIFY(m_db.transaction());
        QVERIFY(ds.edit());
        ds.fieldByName("mc")->setAsString("改");
        QVERIFY(ds.post());
        QVERIFY(ds.deleteRecord());
        QVERIFY(m_db.rollback());
        QSqlQuery q(m_db);
        // A comparison in SQLite gives 1 or 0, so the sum counts the rows with the changed name;
        // the null name of B1 is left out by sum. Five rows and a count of 0 show that both the
        // edit and the delete were undone.
        QVERIFY(q.exec("select count(*), sum(mc = '改') from spxx"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 5);
        QCOMPARE(q.value(1).toInt(), 0);
    }

    void filters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("spids");
        // A comparison with null in a filter means is null, which plain SQL would never match;
        // that is how B1 gets in. A1 and A2 both match 'a' because the column ignores case.
        QTest::newRow("equal or null, no case") << "[mc]='a' or [mc] = null"
                                                << QStringList{"A1", "A2", "B1"};
        QTest::newRow("not null") << "mc <> null" << QStringList{"A1", "A2", "B2", "C1"};
        // A date may stand between # signs or in quotes. A2 has a time of day and lies inside the
        // range; B1 falls on the last day itself and is included.
        QTest::newRow("date range") << "[rq]>=#2006-03-01# and [rq]<='2006-03-31'"
                                    << QStringList{"A1", "A2", "B1"};
        QTest::newRow("like star") << "[mc] like 'ab*'" << QStringList{"B2"};
        QTest::newRow("like percent") << "mc like '%茶'" << QStringList{"B2"};
        // The star is a wildcard for like only. With an equals sign it is an ordinary character,
        // and no name contains it.
        QTest::newRow("equal never expands") << "[mc] = 'ab*'" << QStringList{};
        QTest::newRow("quoted number") << "sl = '3'" << QStringList{"A1"};
        // A2 and B2 are the rows with sl above 3, and both have ck '02', so the second half
        // removes them. B1 has no sl and matches neither way.
        QTest::newRow("number compare") << "sl > 3 and not (ck = '02')" << QStringList{};
        QTest::newRow("parentheses") << "(ck='01' or ck='02') and sl>=4"
                                     << QStringList{"A2", "B2"};
        // Two quotes inside the literal stand for one, so this text equals the name of C1. The
        // next case doubles them once more, asks for a name with two quotes, and finds none. In
        // both, the words after the quote stay part of the text.
        QTest::newRow("injection stays a literal") << "mc='x''); delete from spxx; --'"
                                                   << QStringList{"C1"};
        QTest::newRow("injection doubled, no row") << "mc='x''''); delete from spxx; --'"
                                                   << QStringList{};
        QTest::newRow("money") << "dj >= 2" << QStringList{"A2", "C1"};
        // A function call in the Access manner, with the interval in double quotes and the field
        // in brackets; it works because init registered the functions on the connection. Rows
        // without a birthday give null and are left out.
        QTest::newRow("dialect function") << "DateDiff(\"yyyy\",[生日],Now())>=18"
                                          << QStringList{"A1"};
        QTest::newRow("function") << "length(spid) = 2 and spid like 'c%'"
                                  << QStringList{"C1"};
    }
    void filters()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, spids);
        DataSet ds(*m_conn);
        ds.setSql("select * from spxx");
        // Sort, filter and the switch for the filter are given before the open, so the first read
        // already has to use them. Without the switch the filter text would be kept but not
        // applied.
        ds.setSort("id");
        ds.setFilter(filter);
        ds.setFiltered(true);
        ds.open();
        // The set gives back the filter as it was written, not the SQL it was turned into.
        QCOMPARE(ds.Filter(), filter);
        QCOMPARE(column(ds, "spid"), spids);
        QSqlQuery q(m_db);
        QVERIFY(q.exec("select count(*) from spxx"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 5);
    }

    void badFiltersKeepThePreviousOne_data()
    {
        QTest::addColumn<QString>("filter");
        // The cases fail at different stages: some cannot be read as one condition, some name an
        // unknown field or give a field a value of the wrong type, and the last reads well but
        // calls a function the database does not have.
        QTest::newRow("second statement") << "ck='01'; delete from spxx";
        QTest::newRow("comment") << "ck='01' -- x";
        QTest::newRow("unknown field") << "nope = 1";
        QTest::newRow("open quote") << "ck = '01";
        // Put between parentheses as it stands, this would become (ck='01') or (1=1) and show
        // every row. A check of the finished statement would pass it, so the condition has to be
        // read by itself.
        QTest::newRow("closing the condition") << "ck='01') or (1=1";
        // The counterpart of the quoted number in filters_data: '3' is accepted for an integer
        // field, 'abc' is not.
        QTest::newRow("not a number") << "sl = 'abc'";
        QTest::newRow("database refuses") << "nosuchfunction(ck) = 1";
    }
    void badFiltersKeepThePreviousOne()
    {
        QFETCH(QString, filter);
        DataSet ds(*m_conn);
        ds.setSql("select * from spxx order by id");
        ds.setFiltered(true);
        ds.setFilter("ck = '01'");
        ds.open();
        QCOMPARE(ds.recordCount(), 3);
        // The set is open, so the new filter is tried at once. After the exception the old text is
        // still in force and the three rows with ck '01' are still there; a change that took the
        // new filter over before trying it would lose them.
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.setFilter(filter));
        QCOMPARE(ds.Filter(), QString("ck = '01'"));
        QCOMPARE(column(ds, "spid"), QStringList({"A1", "B1", "C1"}));
    }

    void changingTheStatementKeepsTheFilter()
    {
        DataSet ds(*m_conn);
        ds.setSql("select * from spxx");
        ds.setFilter("ck='02'");
        ds.setFiltered(true);
        ds.open();
        QCOMPARE(ds.recordCount(), 2);
        // B1 has no sl, so the statement gives four rows, of which A2 and B2 pass the filter. The
        // new statement must still have the column ck, since the filter is applied to it.
        ds.setSql("select spid, ck from spxx where sl is not null");
        ds.open();
        QCOMPARE(ds.Filter(), QString("ck='02'"));
        QCOMPARE(ds.recordCount(), 2);
        // Switching the filter off shows at once, with no new open.
        ds.setFiltered(false);
        QCOMPARE(ds.recordCount(), 4);
    }

    void sorting()
    {
        DataSet ds(*m_conn);
        ds.setSql("select * from spxx");
        ds.open();
        QVERIFY(ds.Locate("spid", "B1"));
        // A field may stand in brackets and carry a direction of its own. The rows with ck '02'
        // come first, and within equal ck the code decides.
        ds.setSort("[ck] DESC, spid");
        QCOMPARE(column(ds, "spid"), QStringList({"A2", "B2", "A1", "B1", "C1"}));
        QCOMPARE(ds.fieldByName("spid")->asString(), QString("B1"));   // current kept
        ds.setSort("sl asc");
        QCOMPARE(ds.Sort(), QString("sl asc"));
        // An unknown field is refused like a bad filter: the earlier sort text stays in force and
        // B1 stays the current record.
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.setSort("nope"));
        QCOMPARE(ds.Sort(), QString("sl asc"));
        QCOMPARE(ds.fieldByName("spid")->asString(), QString("B1"));
        ds.setSort("");
        QCOMPARE(ds.recordCount(), 5);
    }

    void locate()
    {
        DataSet ds(*m_conn);
        ds.setSql("select * from spxx order by id");
        ds.open();
        // Without options the whole value must match, letter case included, although the column
        // itself ignores case. With both options AB matches the start of 'ab茶'.
        QVERIFY(!ds.Locate("mc", "AB"));
        QVERIFY(ds.Locate("mc", "AB", LocateCaseInsensitive | LocatePartialKey));
        QCOMPARE(ds.fieldByName("spid")->asString(), QString("B2"));
        QVERIFY(ds.Locate("sl", 4));
        QCOMPARE(ds.fieldByName("spid")->asString(), QString("A2"));
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.Locate("nope", 1));
        // Neither a failed search nor an error moves the record: it is still the one found before.
        QCOMPARE(ds.fieldByName("spid")->asString(), QString("A2"));
    }

    void bookmarks()
    {
        DataSet ds(*m_conn);
        ds.setSql("select * from spxx order by id");
        ds.open();
        QList<Bookmark> picked;
        // Rows 0, 2 and 3 are A1, B1 and B2, and row 4 is C1. The filter keeps all five rows and
        // the sort turns them round, so a bookmark that held a row number would now point at
        // another record.
        for (int r : {0, 2, 3})
            picked << ds.bookmarkAt(r);
        const Bookmark other = ds.bookmarkAt(4);
        ds.setFiltered(true);
        ds.setFilter("ck <> '99'");
        ds.setSort("spid desc");
        // Delete the selection last to first.
        for (int i = picked.size() - 1; i >= 0; --i) {
            ds.gotoBookmark(picked.at(i));
            QVERIFY(ds.deleteRecord());
        }
        QCOMPARE(ds.recordCount(), 2);
        // Bookmarks outlive filter, sort and the deletion of other records. One to a deleted
        // record is no longer valid, and going to it is an error.
        QVERIFY(ds.bookmarkValid(other));
        ds.gotoBookmark(other);
        QCOMPARE(ds.fieldByName("spid")->asString(), QString("C1"));
        QVERIFY(!ds.bookmarkValid(picked.first()));
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.gotoBookmark(picked.first()));
        ds.close();
        ds.open();
        // Closing the set ends its bookmarks, even though the row of C1 still exists and is read
        // again by the new open.
        QVERIFY(!ds.bookmarkValid(other));
        try {
            ds.gotoBookmark(other);
            QFAIL("an old bookmark must fail");
        } catch (const DataSetError &e) {
            QVERIFY(e.message().contains("书签"));
        }
    }

    void requeryKeepsTheRecord()
    {
        DataSet ds(*m_conn);
        ds.setSql("select * from spxx order by spid desc");
        ds.open();
        QVERIFY(ds.Locate("spid", "A2"));
        // Z9 comes first in descending order and pushes A2 one place down, so the record must be
        // found again by its key and not by its position. When A2 itself is gone, the set goes to
        // the first record.
        exec(m_db, "insert into spxx (spid) values ('Z9')");
        ds.requery();
        QCOMPARE(ds.fieldByName("spid")->asString(), QString("A2"));
        QCOMPARE(ds.recordCount(), 6);
        exec(m_db, "delete from spxx where spid = 'A2'");
        ds.requery();
        QCOMPARE(ds.recNo(), 1);
    }

    void footers()
    {
        exec(m_db, "create table m (je money, f float)");
        exec(m_db, "with recursive n(i) as (select 1 union all select i + 1 from n where i < 10000)"
                   " insert into m select 0.01, 0.01 from n");
        DataSet ds(*m_conn);
        ds.setTableName("m");
        ds.open();
        // Ten thousand times 0.01 is 100 exactly. Added up as binary fractions the sum would be
        // slightly off, which money must not be.
        QCOMPARE(ds.aggregateText(0, FooterKind::Sum), QString("￥100.00"));
        QCOMPARE(ds.aggregateText(0, FooterKind::Count), QString("10000"));

        exec(m_db, "delete from m");
        exec(m_db, "insert into m values (0.1, 0.1), (0.2, 0.2), (null, null)");
        ds.requery();
        QCOMPARE(ds.aggregateText(0, FooterKind::Sum), QString("￥0.30"));
        // The third row is null: it does not enter the average, which is 0.30 / 2 and not 0.30 /
        // 3, but it is a record and so is counted on the next line.
        QCOMPARE(ds.aggregateText(0, FooterKind::Average), QString("￥0.15"));
        QCOMPARE(ds.aggregateText(0, FooterKind::Count), QString("3"));
        ds.field(1)->setDisplayFormat("0.00");
        QCOMPARE(ds.aggregateText(1, FooterKind::Sum), QString("0.30"));

        // As filtered.
        ds.setFiltered(true);
        // Footers cover the rows the filter leaves: 0.2 is the single value above 0.15.
        ds.setFilter("je > 0.15");
        QCOMPARE(ds.aggregateText(0, FooterKind::Sum), QString("￥0.20"));
        QCOMPARE(ds.aggregateText(0, FooterKind::Count), QString("1"));
        ds.setFiltered(false);

        // A sum beyond the money range says so, whether one value is beyond it or the
        // values add up beyond it; it never shows the limit as the total.
        const QString outOfRange = QStringLiteral("金额超出范围");
        exec(m_db, "delete from m");
        exec(m_db, "insert into m values (1e20, 0)");
        ds.requery();
        QCOMPARE(ds.aggregateText(0, FooterKind::Sum), outOfRange);
        exec(m_db, "delete from m");
        // Each of these amounts is within the money range, but their sum is not. The pair further
        // down, with one of them negative, adds up to zero and must show ￥0.00, so the test for
        // the range has to look at the total. The count is not affected by a sum out of range.
        exec(m_db, "insert into m values (900000000000000, 0), (900000000000000, 0)");
        ds.requery();
        QCOMPARE(ds.aggregateText(0, FooterKind::Sum), outOfRange);
        QCOMPARE(ds.aggregateText(0, FooterKind::Count), QString("2"));
        exec(m_db, "delete from m");
        exec(m_db, "insert into m values (900000000000000, 0), (-900000000000000, 0)");
        ds.requery();
        QCOMPARE(ds.aggregateText(0, FooterKind::Sum), QString("￥0.00"));

        // A computed column over no rows has no type: its money format still shows the sum.
        DataSet empty(*m_conn);
        empty.setSql("select je, je - f as d from m where 0");
        empty.open();
        // The first column is declared as money, the second is an expression and has no type
        // without rows. Both get the format here, and both must show a money zero and not an empty
        // footer.
        for (int i : {0, 1})
            empty.field(i)->setDisplayFormat("￥##,##,##,###0.00");
        QCOMPARE(empty.aggregateText(0, FooterKind::Sum), QString("￥0.00"));
        QCOMPARE(empty.aggregateText(1, FooterKind::Sum), QString("￥0.00"));
    }

    void lazyFetch()
    {
        exec(m_db, "create table big (id integer primary key, je money)");
        exec(m_db, "with recursive n(i) as (select 1 union all select i + 1 from n where i < 100000)"
                   " insert into big select i, 0.01 from n");
        DataSet ds(*m_conn);
        ds.setTableName("big");
        ds.open();
        // The bound of 1000 only has to be far below the 100,000 rows; it is what shows that an
        // open does not read the set. The record count and the sum are right with so few rows
        // read, so they must come from the database.
        QVERIFY(ds.fetchedRows() < 1000);
        QCOMPARE(ds.recordCount(), 100000);
        QVERIFY(!ds.allFetched());
        QCOMPARE(ds.aggregateText(1, FooterKind::Sum), QString("￥1,000.00"));
        QVERIFY(ds.fetchedRows() < 1000);
        QVERIFY(ds.last());
        QCOMPARE(ds.fieldByName("id")->asInteger(), 100000);
        QCOMPARE(ds.recordCount(), 100000);
        QVERIFY(ds.eof());
        // The last record is read from the end: the rows between stay unread until shown.
        QVERIFY(ds.fetchedRows() < 1000);
        QVERIFY(!ds.allFetched());
        QVERIFY(ds.prior());
        QCOMPARE(ds.fieldByName("id")->asInteger(), 99999);
        // From record 99,999 the first next reaches the last record and the second one goes past
        // it, which sets eof and keeps the record.
        QVERIFY(ds.next());
        QVERIFY(ds.next());
        QVERIFY(ds.eof());
        QCOMPARE(ds.fieldByName("id")->asInteger(), 100000);
        // A jump into the middle must give the row that belongs at that number, though neither the
        // rows read from the start nor those read from the end reach it. The later fetchAll fills
        // the gap without moving the current record.
        QVERIFY(ds.setRecNo(50000));
        QCOMPARE(ds.fieldByName("id")->asInteger(), 50000);
        QVERIFY(ds.last());
        QCOMPARE(ds.recNo(), 100000);
        ds.fetchAll();
        QCOMPARE(ds.recordCount(), 100000);
        QCOMPARE(ds.recNo(), 100000);
        QCOMPARE(ds.fieldByName("id")->asInteger(), 100000);
    }

    // Rows are stored many to a block and a text repeated down a column is read once: every
    // row keeps its own values through edits, deletes and additions across blocks, a requery
    // that fails leaves the rows read before readable, and a value taken from the set outlives
    // the set's rows.
    void rowsKeepTheirOwnValues_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("table order") << "select * from big";
        QTest::newRow("sorted") << "select * from big order by n desc, id";
    }
    void rowsKeepTheirOwnValues()
    {
        QFETCH(QString, sql);
        exec(m_db, "create table big (id integer primary key, n integer, mc varchar(10), "
                   "dw varchar(4))");
        // The unit is one character picked by i % 3 + 1, since substr counts from 1. For i = 1
        // that is the second character, 盒, the same as units.at(1) in the loop below. Only three
        // different texts repeat down the column, which is the case where a text is shared between
        // rows.
        exec(m_db, "with recursive k(i) as (select 1 union all select i + 1 from k where i < 2500)"
                   " insert into big select i, i % 7, 'r' || i, substr('个盒只', i % 3 + 1, 1)"
                   " from k");
        const QStringList units{"个", "盒", "只"};
        // Expected values are kept by id and not by row, so one check serves both orders and stays
        // right after deletes and additions.
        QHash<int, QString> expected, expectedUnit;
        for (int i = 1; i <= 2500; ++i) {
            expected.insert(i, QStringLiteral("r%1").arg(i));
            expectedUnit.insert(i, units.at(i % 3));
        }
        DataSet ds(*m_conn);
        ds.setSql(sql);
        ds.open();
        const int id = ds.fieldIndex("id");
        const int mc = ds.fieldIndex("mc");
        const int dw = ds.fieldIndex("dw");
        // Compares the whole set with the two tables: each row must have a known id not seen
        // before, and the equal record count rules out missing ones. The macros return from the
        // lambda only, so a failure is recorded but the steps after the call still run. An id
        // without a unit is expected to have 件, the unit given to the record added below.
        auto check = [&] {
            QCOMPARE(ds.recordCount(), expected.size());
            QSet<int> seen;
            for (int r = 0; r < ds.recordCount(); ++r) {
                const int key = ds.cellValue(r, id).toInt();
                QVERIFY2(expected.contains(key) && !seen.contains(key), qPrintable(QString::number(key)));
                seen.insert(key);
                QCOMPARE(ds.cellValue(r, mc).toString(), expected.value(key));
                QCOMPARE(ds.cellValue(r, dw).toString(), expectedUnit.value(key, "件"));
            }
        };
        ds.fetchAll();
        check();
        // Taken before any change and compared at the very end, after the set is closed. The value
        // must hold its own text and not refer to the rows the set keeps.
        const QVariant held = ds.cellValue(1200, mc);
        const QString heldText = expected.value(ds.cellValue(1200, id).toInt());

        QVERIFY(ds.moveBy(1300));
        const int edited = ds.fieldByName("id")->asInteger();
        QVERIFY(ds.edit());
        ds.fieldByName("mc")->setAsString("edited");
        ds.fieldByName("dw")->setAsString("箱");
        QVERIFY(ds.post());
        expected[edited] = "edited";
        expectedUnit[edited] = "箱";
        // moveBy takes a distance, so the wanted row is given as its difference from the current
        // one. The higher row goes first, so that its removal does not shift row 10. The id is
        // read before the delete, because another record is current after it.
        for (int row : {2000, 10}) {
            QVERIFY(ds.moveBy(row - ds.currentRow()));
            expected.remove(ds.fieldByName("id")->asInteger());
            QVERIFY(ds.deleteRecord());
        }
        QVERIFY(ds.append());
        ds.fieldByName("id")->setAsInteger(9001);
        ds.fieldByName("mc")->setAsString("new");
        ds.fieldByName("dw")->setAsString("件");
        QVERIFY(ds.post());
        expected.insert(9001, "new");
        check();

        // With the table renamed the statement cannot run, so requery must throw. The check after
        // it shows that the rows read before were not thrown away first: all 2499 records are
        // still there.
        exec(m_db, "alter table big rename to gone");
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.requery());
        check();
        exec(m_db, "alter table gone rename to big");
        ds.requery();
        check();
        ds.close();
        QCOMPARE(held.toString(), heldText);
    }

    // Adding to a large set reads none of the rows not yet shown: the new record comes after
    // them, stays there as they are read (also when another copy deleted some meanwhile),
    // and a cancelled one leaves no trace. Both ways of paging: table order and a sort.
    void addingToALargeSetReadsNothing_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("table order") << "select * from big";
        QTest::newRow("sorted") << "select * from big order by n, id";
    }
    void addingToALargeSetReadsNothing()
    {
        QFETCH(QString, sql);
        makeBig(m_db);
        // A second connection to the file of init, in the part of another program. It needs its
        // own name, since QSqlDatabase keeps connections by name.
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
        other.setDatabaseName(m_env->path("t.db"));
        QVERIFY(other.open());
        {
            DataSet ds(*m_conn);
            ds.setSql(sql);
            ds.open();
            const int id = ds.fieldIndex("id");
            // An added and cancelled record must leave the count at 3000 and bring back record 1,
            // the one current before.
            QVERIFY(ds.append());
            ds.cancel();
            QCOMPARE(ds.recordCount(), 3000);
            QCOMPARE(ds.recNo(), 1);

            QVERIFY(ds.append());
            QCOMPARE(ds.recordCount(), 3001);
            // The new record is number 3001 although few of the 3000 before it have been read; its
            // place comes from the count.
            QCOMPARE(ds.recNo(), 3001);
            ds.fieldByName("id")->setAsInteger(9001);
            ds.fieldByName("n")->setAsInteger(-1);
            QVERIFY(ds.post());
            QCOMPARE(ds.fieldByName("mc")->asString(), QString());
            // A record inserted before the added one joins it after the unread rows.
            QVERIFY(ds.insert());
            // An insert takes the place of the current record, so 9000 becomes number 3001 and
            // pushes 9001 to 3002. cellValue counts from 0, so its row 3001 is record 3002.
            QCOMPARE(ds.recNo(), 3001);
            ds.fieldByName("id")->setAsInteger(9000);
            QVERIFY(ds.post());
            QVERIFY(ds.fetchedRows() < 1000);
            QCOMPARE(ds.cellValue(3001, id).toInt(), 9001);
            QVERIFY(ds.next());
            QCOMPARE(ds.fieldByName("id")->asInteger(), 9001);

            exec(other, "delete from big where id in (2500, 2501)");
            ds.fetchAll();
            // 3000 rows and two added make 3002, less the two deleted before they were read. The
            // current record is still 9001, now number 3000, with 9000 just before it.
            QCOMPARE(ds.recordCount(), 3000);
            QCOMPARE(ds.recNo(), 3000);
            QCOMPARE(ds.fieldByName("id")->asInteger(), 9001);
            QCOMPARE(ds.cellValue(2998, id).toInt(), 9000);
            // There is no record after the deleted one, so the one before it becomes current.
            QVERIFY(ds.deleteRecord());
            QCOMPARE(ds.recordCount(), 2999);
            QCOMPARE(ds.fieldByName("id")->asInteger(), 9000);
        }
        QSqlQuery check(other);
        QVERIFY(check.exec("select count(*) from big where id >= 9000") && check.next());
        QCOMPARE(check.value(0).toInt(), 1);
        check.finish();
        other.close();
        // The handle is emptied before the connection is removed by name, as QSqlDatabase wants no
        // copy left at that point. The set lives in an inner block and is gone by then.
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase("other");
    }

    // A large set counts its rows when first asked, and a row near its end is read back from
    // the end: the rows between stay unread, keep their places and come in when read to the
    // end, while another program deletes rows meanwhile.
    void readingBackFromTheEnd_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("check");
        // The third column is a query that gives the same ids in the same order as the set should;
        // it is run on the other connection.
        QTest::newRow("table order") << "select * from big" << ""
                                     << "select id from big order by id";
        QTest::newRow("filtered") << "select * from big" << "[n] <> 3"
                                  << "select id from big where n <> 3 order by id";
        QTest::newRow("sorted") << "select * from big order by n desc, id" << ""
                                << "select id from big order by n desc, id";
    }
    void readingBackFromTheEnd()
    {
        QFETCH(QString, sql);
        QFETCH(QString, filter);
        QFETCH(QString, check);
        makeBig(m_db);
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
        other.setDatabaseName(m_env->path("t.db"));
        QVERIFY(other.open());
        // The ids as they are in the file now, read past the set. It is called after the first
        // delete, so the expected list already lacks that row.
        const auto ids = [&] {
            std::vector<int> out;
            QSqlQuery q(other);
            q.exec(check);
            while (q.next())
                out.push_back(q.value(0).toInt());
            return out;
        };
        {
            DataSet ds(*m_conn);
            ds.setSql(sql);
            if (!filter.isEmpty()) {
                ds.setFilter(filter);
                ds.setFiltered(true);
            }
            ds.open();
            const int id = ds.fieldIndex("id");
            // Counted when asked: a row deleted after the open is not counted.
            QCOMPARE(ds.countKnown(), sql.contains("order"));
            if (!ds.countKnown())
                exec(other, "delete from big where id = 2000");
            std::vector<int> want = ids();
            const int n = int(want.size());
            QCOMPARE(ds.recordCount(), n);
            QVERIFY(ds.countKnown());

            QVERIFY(ds.setRecNo(n));
            QCOMPARE(ds.fieldByName("id")->asInteger(), want.back());
            for (int r = n - 1; r >= n - 300; --r)
                QCOMPARE(ds.cellValue(r, id).toInt(), want[size_t(r)]);
            // Starting at record n, 400 steps back lead to record n - 400, which is row n - 401
            // counted from 0. The fetched rows must still be few, so the middle is unread.
            for (int i = 0; i < 400; ++i)
                QVERIFY(ds.prior());
            QCOMPARE(ds.recNo(), n - 400);
            QCOMPARE(ds.fieldByName("id")->asInteger(), want[size_t(n - 401)]);
            QVERIFY(ds.fetchedRows() < 1000);
            QVERIFY(!ds.allFetched());

            // Rows deleted meanwhile: an unread one is left out, one read stays as read.
            const int unread = want[size_t(n / 2)];
            const int read = want[size_t(n - 2)];
            exec(other, QStringLiteral("delete from big where id in (%1, %2)").arg(unread).arg(read));
            want.erase(want.begin() + n / 2);
            ds.fetchAll();
            QCOMPARE(ds.recordCount(), n - 1);
            // One row before the current record is gone, so its number falls by one while the
            // record stays the same.
            QCOMPARE(ds.recNo(), n - 401);
            QCOMPARE(ds.fieldByName("id")->asInteger(), want[size_t(n - 402)]);
            for (int r = 0; r < n - 1; ++r)
                QCOMPARE(ds.cellValue(r, id).toInt(), want[size_t(r)]);
        }
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase("other");
    }

    // A sort keeps the current record, reading the rows from the nearer end up to it only.
    void sortKeepsTheRecordWithoutReadingTheSet()
    {
        makeBig(m_db);
        DataSet ds(*m_conn);
        ds.setSql("select * from big");
        ds.open();
        ds.setSort("id");
        // Turning the order round puts record 1 at the far end. It must be found there by reading
        // back from the end, as the small number of fetched rows shows.
        ds.setSort("id desc");
        QCOMPARE(ds.fieldByName("id")->asInteger(), 1);
        QCOMPARE(ds.recNo(), 3000);
        QVERIFY(ds.fetchedRows() < 1000);
        ds.setSort("id");
        QCOMPARE(ds.recNo(), 1);
        QVERIFY(ds.setRecNo(2000));
        ds.setSort("n, id");   // 2,144 rows of n 0 to 4, then id 2000 the 286th of n 5
        QCOMPARE(ds.fieldByName("id")->asInteger(), 2000);
        QCOMPARE(ds.recNo(), 2144 + 286);
        QVERIFY(ds.prior());
        // Within equal n the ids are 7 apart, so the record before 2000 is 1993.
        QCOMPARE(ds.fieldByName("id")->asInteger(), 1993);
    }

    // Two copies of the program on one library in WAL mode. A set that stays open between user
    // actions holds no statement, so it never keeps an old snapshot: the other copy's writes
    // show in the rows read next, and this copy's own saves go through.
    void openSetHoldsNoSnapshot()
    {
        // In WAL mode a reader keeps the state of the moment its statement began for as long as
        // that statement is open, and SQLite refuses a write that starts from such an old state.
        // The mode is stored in the library file, so the other connection has it too.
        exec(m_db, "PRAGMA journal_mode = wal");
        exec(m_db, "create table big (id integer primary key, n integer, mc varchar(10))");
        exec(m_db, "with recursive k(i) as (select 1 union all select i + 1 from k where i < 1000)"
                   " insert into big select i, i, 'r' || i from k");
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
        other.setDatabaseName(m_env->path("t.db"));
        QVERIFY(other.open());
        // A lock that is not given within 200 ms fails the test quickly and does not leave it
        // waiting.
        exec(other, "PRAGMA busy_timeout = 200");
        exec(m_db, "PRAGMA busy_timeout = 200");
        sqlite3 *h = *static_cast<sqlite3 *const *>(m_db.driver()->handle().constData());
        // Walks through the prepared statements of this connection and counts those that were
        // started but neither finished nor reset. Zero means that statements may be kept prepared,
        // but none of them holds a lock or an old state.
        auto busyStatements = [h] {
            int n = 0;
            for (sqlite3_stmt *s = sqlite3_next_stmt(h, nullptr); s; s = sqlite3_next_stmt(h, s))
                n += sqlite3_stmt_busy(s) ? 1 : 0;
            return n;
        };
        {
            DataSet ds(*m_conn);
            ds.setSql("select * from big order by id");
            ds.open();
            for (int r = 0; r < 40; ++r)
                ds.cellText(r, 1);   // a grid paints its first screen
            QVERIFY(!ds.allFetched());
            QCOMPARE(busyStatements(), 0);

            // Row 2 is among those painted already and row 900 is not. The change to 900 shows in
            // the page read next; the one to 2 is checked only after the requery.
            exec(other, "update big set n = -2 where id in (2, 900)");
            exec(other, "insert into big (id, n) values (1001, 1001)");
            // Rows not read yet come as they are now.
            QCOMPARE(ds.cellValue(899, 1).toInt(), -2);
            QCOMPARE(busyStatements(), 0);
            // This copy's own save goes through.
            QVERIFY(ds.setRecNo(3));
            QVERIFY(ds.edit());
            ds.fieldByName("n")->setAsInteger(-3);
            QVERIFY(ds.post());
            QCOMPARE(busyStatements(), 0);
            // A requery shows the other copy's work, and keeps the current record.
            ds.requery();
            // The 1000 rows and the one added by the other connection. The requery also brings the
            // -2 of row 2 and keeps record 3 as the current one.
            QCOMPARE(ds.recordCount(), 1001);
            QCOMPARE(ds.cellValue(1, 1).toInt(), -2);
            QCOMPARE(ds.fieldByName("id")->asInteger(), 3);
            // A row the other copy deleted meanwhile is left out, not shown as blank.
            exec(other, "delete from big where id = 950");
            ds.fetchAll();
            QCOMPARE(ds.recordCount(), 1000);
            // Row 950 is missing and nothing stands in its place: 949 is followed directly by 951.
            QCOMPARE(ds.cellValue(948, 0).toInt(), 949);
            QCOMPARE(ds.cellValue(949, 0).toInt(), 951);
            QCOMPARE(busyStatements(), 0);
        }
        QSqlQuery check(other);
        QVERIFY(check.exec("select n from big where id = 3") && check.next());
        // Seen from the other connection, so the save was really committed and not just visible to
        // its own connection.
        QCOMPARE(check.value(0).toInt(), -3);
        check.finish();
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase("other");
    }

    // Sorted and filtered sets page in their own order; the sort carries no other column.
    void pagesKeepTheOrder()
    {
        makeBig(m_db);
        DataSet ds(*m_conn);
        ds.setSql("select * from big where id > :low order by n, id desc");
        ds.setParam("low", 10);
        ds.open();
        // The parameter leaves out ids 1 to 10, and it has to be bound for the count as well as
        // for every page.
        QCOMPARE(ds.recordCount(), 2990);
        QCOMPARE(ds.fieldByName("id")->asInteger(), 2996);   // n 0, highest id first
        ds.setFiltered(true);
        ds.setFilter("n = 3");
        // The sort takes the place of the order inside the statement. Of the 429 rows with n = 3
        // the parameter removes ids 3 and 10, which leaves 427.
        ds.setSort("id");
        ds.fetchAll();
        QCOMPARE(ds.recordCount(), 427);
        int last = 0;
        for (int r = 0; r < ds.recordCount(); ++r) {
            const int id = ds.cellValue(r, 0).toInt();
            // Strictly rising ids show the order and also that no row was read twice where one
            // page ends and the next begins.
            QVERIFY(id > last);
            QCOMPARE(id % 7, 3);
            last = id;
        }
    }

    // A set without an order reads its rows in table order a page at a time. Its count is
    // taken when first asked and stays true while another copy of the program writes: rows added
    // after the open wait for a requery, rows deleted before their page are left out, and a
    // filter or a parameter of the statement holds on every page.
    void unorderedSetsPageInTableOrder_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("count");
        // The counts follow from the 3000 rows made below: ids above 10 are 2990, and n = 3 holds
        // for 429. The second statement puts the key last, so the set may not take the first
        // column for it.
        QTest::newRow("whole table") << "select * from big" << QString() << 3000;
        QTest::newRow("parameter") << "select mc, n, id from big where id > :low" << QString()
                                   << 2990;
        QTest::newRow("filter") << "select * from big" << "n = 3" << 429;
        QTest::newRow("nothing") << "select * from big where id < 0" << QString() << 0;
    }
    void unorderedSetsPageInTableOrder()
    {
        QFETCH(QString, sql);
        QFETCH(QString, filter);
        QFETCH(int, count);
        exec(m_db, "create table big (id integer primary key, n integer, mc varchar(10))");
        // The ids are given out backwards, from 3000 down to 1, so the order of insertion and the
        // order of the key differ. Here n follows i and not the id: id 2996 comes from i = 5 and
        // has n = 5.
        exec(m_db, "with recursive k(i) as (select 1 union all select i + 1 from k where i < 3000)"
                   " insert into big select 3001 - i, i % 7, 'r' || i from k");
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
        other.setDatabaseName(m_env->path("t.db"));
        QVERIFY(other.open());
        {
            DataSet ds(*m_conn);
            ds.setSql(sql);
            // Set for all the cases, though only one statement uses it; a parameter the statement
            // does not name must do no harm.
            ds.setParam("low", 10);
            ds.setFilter(filter);
            ds.setFiltered(!filter.isEmpty());
            ds.open();
            QCOMPARE(ds.recordCount(), count);
            QVERIFY(ds.fetchedRows() < 1000);
            // With no rows there is nothing left to read, so the empty set is complete from the
            // start.
            QCOMPARE(ds.allFetched(), count == 0);

            // The added row has n = 3, so it would pass the filter; it must stay away because it
            // came after the open. The other two writes concern rows near the end, which are
            // unread at this point.
            exec(other, "insert into big (id, n, mc) values (5000, 3, 'new')");
            exec(other, "delete from big where id = 2996");
            exec(other, "update big set mc = 'changed' where id = 2997");
            ds.fetchAll();
            const int id = ds.fieldIndex("id");
            const int mc = ds.fieldIndex("mc");
            const int n = ds.fieldIndex("n");
            int last = 0;
            bool sawChanged = false;
            for (int r = 0; r < ds.recordCount(); ++r) {
                const int rowId = ds.cellValue(r, id).toInt();
                QVERIFY2(rowId > last, qPrintable(QString::number(rowId)));
                QVERIFY(rowId != 2996 && rowId != 5000);
                if (!filter.isEmpty())
                    QCOMPARE(ds.cellValue(r, n).toInt(), 3);
                sawChanged = sawChanged || ds.cellText(r, mc) == "changed";
                last = rowId;
            }
            // 2996 has n = 5 and 2997 n = 4: the filtered set never held them.
            const bool held = filter.isEmpty() && count > 0;
            QCOMPARE(sawChanged, held);
            QCOMPARE(ds.recordCount(), held ? count - 1 : count);
            ds.requery();
            ds.fetchAll();
            // After the requery the deleted row is gone and the added one is in: 3000 - 1 + 1 for
            // the whole table, 2990 - 1 + 1 with the parameter, and 429 + 1 with the filter, which
            // never had the deleted row.
            QCOMPARE(ds.recordCount(), count == 0 ? 0 : count - (held ? 1 : 0) + 1);
        }
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase("other");
    }

    // A typed text that does not convert names the field as the user knows it, never by its
    // column, and says what is wanted.
    void conversionFailureNamesTheLabel_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // Without a label the message leaves the field out altogether and does not show the column
        // name, unlike the message for a text that is too long.
        QTest::newRow("no label") << "sl" << "" << "abc" << "“abc”不是有效的数字";
        QTest::newRow("label") << "sl" << "库存下限" << "abc" << "“abc”不是“库存下限”的有效数字";
        QTest::newRow("money") << "dj" << "进价" << "1.2.3" << "“1.2.3”不是“进价”的有效数字";
        QTest::newRow("date") << "rq" << "进货日期" << "明天" << "“明天”不是“进货日期”的有效日期时间";
    }
    void conversionFailureNamesTheLabel()
    {
        QFETCH(QString, field);
        QFETCH(QString, label);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        DataSet ds(*m_conn);
        ds.setSql("select * from spxx order by id");
        ds.open();
        Field *f = ds.fieldByName(field);
        if (!label.isEmpty())
            f->setDisplayLabel(label);
        QVERIFY(ds.edit());
        // The text can come in through the field or through the set by the field's index. Both
        // have to give the same message, so neither may convert in its own way.
        for (int way = 0; way < 2; ++way) {
            QString said;
            try {
                if (way == 0)
                    f->setAsString(typed);
                else
                    ds.setCurrentValue(f->index(), typed);
            } catch (const DataSetError &e) {
                said = e.message();
            }
            QCOMPARE(said, message);
        }
        QVERIFY(ds.cancel());
    }

    // Typed text loses its NUL characters before it is bound, in parameters and in saves.
    void nulNeverReachesTheDatabase()
    {
        DataSet ds(*m_conn);
        ds.setSql("select * from spxx where mc like :p order by id");
        // The pattern with the NUL removed is a%, which finds three names without regard to case.
        ds.setParam("p", QString(QString("a%") + QChar(u'\0')));
        ds.open();
        QCOMPARE(ds.recordCount(), 3);   // a, A, ab茶
        QVERIFY(ds.edit());
        ds.fieldByName("mc")->setAsString(QString("x") + QChar(u'\0') + "y");
        QVERIFY(ds.post());
        QSqlQuery q(m_db);
        QVERIFY(q.exec("select mc, length(mc) from spxx where id = 1") && q.next());
        // The text and its length together show that the NUL was dropped and not the rest of the
        // text with it. SQLite's length stops at the first NUL, so a stored x, NUL, y would give
        // 1.
        QCOMPARE(q.value(0).toString(), QString("xy"));
        QCOMPARE(q.value(1).toInt(), 2);
    }

    void calculatedFields()
    {
        DataSet ds(*m_conn);
        ds.setSql("select * from spxx order by id");
        // Calculated fields are added before the open, so that they are part of its fields. The
        // function gets a view of one row, finds values by name without regard to case, and may be
        // called for a row that is not the current one.
        ds.addCalcField("je", FieldKind::Float, [](const RowView &row) {
            return row.value("sl").toDouble() * row.value("DJ").toDouble() + row.recNo();
        });
        ds.open();
        const int je = ds.fieldIndex("je");
        QVERIFY(je >= 0);
        QVERIFY(ds.field(je)->calculated());
        // Row 1 is A2, record 2: 4 * 2.25 + 2 is 11. Adding the record number shows that the view
        // belongs to the row asked for and not to the current record 1.
        QCOMPARE(ds.cellValue(1, je).toDouble(), 4 * 2.25 + 2);
        QCOMPARE(ds.recNo(), 1);   // painting another row never moves
        QVERIFY(ds.edit());
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.field(je)->setAsFloat(1));
        ds.fieldByName("sl")->setAsInteger(10);
        // Worked out again from the value typed but not yet stored: 10 * 1.5 + 1 is 16.
        QCOMPARE(ds.field(je)->value().toDouble(), 10 * 1.5 + 1);
        QVERIFY(ds.cancel());
    }

    void controlsDisabledGetNoNotices()
    {
        DataSet ds(*m_conn);
        ds.setSql("select * from spxx order by id");
        ds.open();
        QSignalSpy changed(&ds, &DataSet::dataSetChanged);
        QSignalSpy scrolled(&ds, &DataSet::scrolled);
        QSignalSpy record(&ds, &DataSet::recordChanged);
        // The calls nest. After two of them the first EnableControls still keeps the set silent,
        // and the second one lets out a single dataSetChanged for everything that happened
        // between, however many records were changed.
        ds.DisableControls();
        ds.DisableControls();
        while (!ds.eof()) {
            QVERIFY(ds.edit());
            ds.fieldByName("sl")->setAsInteger(1);
            QVERIFY(ds.post());
            // next on the last record sets eof, which ends the loop.
            QVERIFY(ds.next());
        }
        ds.EnableControls();
        QCOMPARE(changed.count() + scrolled.count() + record.count(), 0);
        ds.EnableControls();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(record.count(), 0);
    }

    void updateHooksRunBeforeThePost()
    {
        DataSet ds(*m_conn);
        ds.setSql("select * from spxx order by id");
        ds.open();
        bool refuse = true;
        QStringList log;
        // The hook gives a control the chance to write its pending text into the record, and false
        // refuses the post. It runs before BeforePost, so that handler sees the final values; a
        // refusal leaves the record in edit, and BeforePost is not run.
        ds.addUpdateRecordHook([&] {
            log << "hook";
            if (refuse)
                return false;
            ds.fieldByName("mc")->setAsString("控件");
            return true;
        });
        ds.BeforePost = [&](DataSet &) { log << "BeforePost"; };
        QVERIFY(ds.edit());
        ds.fieldByName("sl")->setAsInteger(5);
        QVERIFY(!ds.post());
        QCOMPARE(ds.state(), DataSetState::Edit);
        refuse = false;
        QVERIFY(ds.post());
        QCOMPARE(log, QStringList({"hook", "hook", "BeforePost"}));
        QCOMPARE(ds.fieldByName("mc")->asString(), QString("控件"));
    }

    void blobFiles()
    {
        DataSet ds(*m_conn);
        ds.setSql("select * from spxx order by id");
        ds.open();
        const QString in = m_env->path("in.bin");
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The text has eleven characters; the twelfth byte is the zero that ends the literal. With
        // zeros at both ends, the file shows whether the bytes pass through unshortened.
        f.write(QByteArray("\x00\x01\xff picture", 12));
        f.close();
        QVERIFY(ds.edit());
        ds.fieldByName("tp")->loadFromFile(in);
        QVERIFY(ds.post());
        // Closing and opening again makes the bytes come from the table and not from what the set
        // kept.
        ds.close();
        ds.open();
        const QString out = m_env->path("out.bin");
        ds.fieldByName("tp")->saveToFile(out);
        QFile g(out);
        QVERIFY(g.open(QIODevice::ReadOnly));
        QCOMPARE(g.readAll(), QByteArray("\x00\x01\xff picture", 12));

        QVERIFY(ds.edit());
        try {
            ds.fieldByName("tp")->loadFromFile(m_env->path("missing.jpg"));
            QFAIL("a missing file must fail");
        } catch (const DataSetError &e) {
            QVERIFY(e.message().contains("missing.jpg"));
        }
        // The failed load has not touched the field: the twelve bytes of the first picture are
        // still in it.
        QCOMPARE(ds.fieldByName("tp")->asBytes().size(), 12);
        QVERIFY_THROWS_EXCEPTION(DataSetError,
                                 ds.fieldByName("tp")->saveToFile(m_env->path("no/such/dir/x")));
    }

    void rowsetXml()
    {
        DataSet ds(*m_conn);
        ds.setSql("select spid, mc, dj from spxx where spid like 'A%' order by id");
        ds.open();
        const QString path = m_env->path("rows.xml");
        SaveRowsetXml(ds, path, freeExport());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(f.readAll());
        QVERIFY(xml.contains("urn:schemas-microsoft-com:rowset"));
        // Money is written as a plain number, without the currency sign the field shows on screen.
        QVERIFY(xml.contains("<z:row spid=\"A1\" mc=\"a\" dj=\"1.5\"/>"));
        QVERIFY(xml.contains("<z:row spid=\"A2\" mc=\"A\" dj=\"2.25\"/>"));
        // The remark on characters left out appears only when there were some.
        QVERIFY(!xml.contains("略去"));

        // A control character in a value: the export succeeds, the file is well-formed, the
        // rest of the value and a character beyond the BMP stay, and a comment counts it.
        QSqlQuery q(m_conn->db());
        // The text gets a character with code 1, a tab and a character beyond the BMP. Only the
        // first of them is not allowed in XML 1.0.
        QVERIFY(q.exec(QString("update spxx set mc = 'a%1b\t𠀀' where spid = 'A1'")
                           .arg(QChar(0x01))));
        ds.close();
        ds.open();
        SaveRowsetXml(ds, path, freeExport());
        QFile g(path);
        QVERIFY(g.open(QIODevice::ReadOnly));
        const QByteArray bytes = g.readAll();
        // A real parser reads the file back, so the test notices an output that is not
        // well-formed, which a search for pieces of text would not.
        QXmlStreamReader reader(bytes);
        QStringList names;
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement
                && reader.name() == QLatin1String("row"))
                names << reader.attributes().value("mc").toString();
        }
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        // A parser turns a bare tab in an attribute into a space, so the tab comes back only if it
        // was written as a character reference. The count of one in the remark below shows that it
        // was not taken for a forbidden character.
        QCOMPARE(names, QStringList({QString("ab\t𠀀"), QString("A")}));
        QVERIFY(QString::fromUtf8(bytes).contains("XML不允许的控制字符已略去：1个"));

        // A real write failure names the file and the reason.
        try {
            SaveRowsetXml(ds, m_env->path("no/such/dir/rows.xml"), freeExport());
            QFAIL("an unwritable path must fail");
        } catch (const DataSetError &e) {
            QVERIFY2(e.message().contains("rows.xml（"), qPrintable(e.message()));
        }
    }

    // A date field's text reads as Qt's own conversion reads it, the stored forms taken
    // apart directly included.
    void dateOfText_data()
    {
        QTest::addColumn<QString>("text");
        // Whole and half dates, days and months that do not exist, a leap day, other separators, a
        // sign and a full-width digit. The expected result is not written down: Qt's conversion
        // gives it, and where that yields an invalid date, dateOf has to give an invalid one too.
        for (const char *t : {"2026-01-05", "1950-05-01 10:20:30", "2016-02-29", "2018-02-30",
                              "2018-13-01", "0000-01-01", "2018/03/05", "2018-03-05T10:20:30",
                              "2018-03-05 24:00:00", "2018-3-05", "+018-03-05", "２018-03-05",
                              "2018-03-055", "", "abc"})
            QTest::newRow(t) << QString::fromUtf8(t);
    }
    void dateOfText()
    {
        QFETCH(QString, text);
        QCOMPARE(Field::dateOf(QVariant(text)), QVariant(text).toDate());
    }
};

// Runs the tests without a graphical application, as they need no window. The include after it is
// required because the class with Q_OBJECT is defined in a .cpp file, so its generated code has to
// be compiled here.
QTEST_GUILESS_MAIN(TstDataSet)
#include "tst_dataset.moc"
