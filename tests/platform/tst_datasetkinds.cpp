#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Transaction.h"
#include "platform/text/Currency.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <optional>

#include <time.h>

// The process's local time zone for a scope, as a client in that zone reads times.
class ClientZone
{
public:
    explicit ClientZone(const QByteArray &zone) : m_set(!zone.isEmpty())
    {
        if (!m_set)
            return;
        m_had = qEnvironmentVariableIsSet("TZ");
        m_old = qgetenv("TZ");
        qputenv("TZ", zone);
        tzset();
    }
    ~ClientZone()
    {
        if (!m_set)
            return;
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_set;
    bool m_had = false;
    QByteArray m_old;
};

// The record set on the shared connection of both kinds: a library and the PostgreSQL server.
class TstDataSetKinds : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestEnv> m_env;

    static void kinds()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("sqlite") << QStringLiteral("sqlite");
        QTest::newRow("postgres") << QStringLiteral("postgres");
    }
    static void run(const QString &sql)
    {
        QSqlQuery q(Db::sharedDb());
        if (!q.exec(sql))
            QFAIL(qPrintable(sql + ": " + q.lastError().text()));
    }
    static int rowsWhere(const QString &table, const QString &where)
    {
        QSqlQuery q(Db::sharedDb());
        if (!q.exec("select count(*) from " + table + " where " + where) || !q.next())
            return -1;
        return q.value(0).toInt();
    }
    static int count(const QString &where) { return rowsWhere("spxx", where); }
    void makeGoods()
    {
        const SqlDialect &d = Db::dialect();
        run(QString("create table spxx (id %1, spid %2 not null, mc %3, dj numeric(19,4), "
                    "sl integer, rq %4)")
                .arg(d.identityColumn(), d.textType(10), d.textType(20), d.textType(19)));
        run("insert into spxx (spid, mc, dj, sl, rq) values "
            "('A1', 'a', 0.1, 3, '2006-03-01'), ('A2', 'A', 0.2, 4, '2006-03-15 10:00:00'),"
            "('B1', null, 1.5, null, '2006-03-31'), ('B2', 'ab', 2.25, 7, '2006-04-01')");
    }

private Q_SLOTS:
    void init() { m_env = std::make_unique<TestEnv>(); }
    void cleanup()
    {
        Db::closeAll();
        m_env.reset();
    }

    void roundTrip_data() { kinds(); }
    void roundTrip()
    {
        QFETCH(QString, kind);
        TIQ_OPEN_FRESH(*m_env, kind);
        makeGoods();
        DataSet ds(Db::shared());
        ds.setSql("select * from spxx order by id");
        ds.open();
        QVERIFY(!ds.isReadOnly());
        QCOMPARE(ds.fieldByName("ID")->kind(), FieldKind::AutoInc);
        QCOMPARE(ds.fieldByName("spid")->kind(), FieldKind::String);
        QCOMPARE(ds.fieldByName("sl")->kind(), FieldKind::Integer);
        QCOMPARE(ds.fieldByName("dj")->kind(), FieldKind::BCD);
        QCOMPARE(ds.recordCount(), 4);

        // Filters and sorts compare text without case, as the database does.
        ds.setFiltered(true);
        ds.setFilter("[MC]='a' or [mc] = null");
        QCOMPARE(ds.recordCount(), 3);
        ds.setFilter("rq >= #2006-03-01# and rq <= '2006-03-31' and mc like 'a*'");
        QCOMPARE(ds.recordCount(), 2);
        ds.setFilter("sl = '4'");
        QCOMPARE(ds.recordCount(), 1);
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.setFilter("sl = 1; drop table spxx"));
        QCOMPARE(ds.Filter(), QString("sl = '4'"));
        ds.setFiltered(false);
        ds.setSort("mc desc, spid");
        QCOMPARE(ds.cellValue(0, ds.fieldIndex("spid")).toString(), QString("B2"));
        QCOMPARE(ds.aggregateText(ds.fieldIndex("dj"), FooterKind::Sum), QString("4.05"));
        QCOMPARE(ds.aggregateText(ds.fieldIndex("sl"), FooterKind::Count), QString("4"));

        // Insert, edit and delete, one row each, the key filled in by the database.
        QVERIFY(ds.append());
        ds.fieldByName("spid")->setAsString("N1");
        ds.fieldByName("dj")->setAsCurrency(Currency::fromString("0.3"));
        QVERIFY(ds.post());
        QVERIFY(ds.fieldByName("id")->asInteger() > 4);
        const Bookmark added = ds.bookmark();
        QVERIFY(ds.Locate("spid", "a2", LocateCaseInsensitive));
        QVERIFY(ds.edit());
        ds.fieldByName("mc")->setAsString("改");
        QVERIFY(ds.post());
        QCOMPARE(count("mc = '改'"), 1);
        QVERIFY(ds.deleteRecord());
        QCOMPARE(count("1=1"), 4);
        ds.gotoBookmark(added);
        QCOMPARE(ds.fieldByName("spid")->asString(), QString("N1"));

        // A refused post keeps the insert and its values.
        QVERIFY(ds.append());
        ds.fieldByName("mc")->setAsString("无编号");
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.post());
        QCOMPARE(ds.state(), DataSetState::Insert);
        QCOMPARE(ds.fieldByName("mc")->asString(), QString("无编号"));
        QVERIFY(ds.cancel());

        // Inside the caller's transaction: nothing commits by itself.
        {
            Transaction tx;
            QVERIFY(ds.first());
            QVERIFY(ds.deleteRecord());
        }
        QCOMPARE(count("1=1"), 4);
    }

    // The last record of a large set is read from the end, in the table's order and sorted:
    // the rows between stay unread, and come in at their places when read.
    void lastReadsFromTheEnd_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("sql");
        for (const char *kind : {"sqlite", "postgres"}) {
            QTest::addRow("%s table", kind) << QString(kind) << "select * from big";
            QTest::addRow("%s sorted", kind) << QString(kind)
                                             << "select * from big order by n desc, id";
        }
    }
    void lastReadsFromTheEnd()
    {
        QFETCH(QString, kind);
        QFETCH(QString, sql);
        TIQ_OPEN_FRESH(*m_env, kind);
        run("create table big (id integer primary key, n integer)");
        run(kind == "sqlite"
                ? "with recursive k(i) as (select 1 union all select i + 1 from k where i < 20000)"
                  " insert into big select i, i % 7 from k"
                : "insert into big select i, i % 7 from generate_series(1, 20000) as i");
        QSqlQuery q(Db::sharedDb());
        QVERIFY(q.exec(sql + " limit 1 offset 19999") && q.next());
        const int lastId = q.value(0).toInt();
        q.finish();
        DataSet ds(Db::shared());
        ds.setSql(sql);
        ds.open();
        // A set of a table reads pages as they are shown on both kinds; a server's statement
        // with an order of its own is read whole at its open.
        const int readAtOpen = ds.fetchedRows();
        if (!sql.contains("order by"))
            QVERIFY2(readAtOpen < 1000, qPrintable(QString::number(readAtOpen)));
        QVERIFY(ds.last());
        QVERIFY(ds.eof());
        QCOMPARE(ds.recNo(), 20000);
        QCOMPARE(ds.fieldByName("id")->asInteger(), lastId);
        QVERIFY(ds.fetchedRows() - readAtOpen < 5000);
        QVERIFY(ds.prior());
        QCOMPARE(ds.recNo(), 19999);
        ds.fetchAll();
        QCOMPARE(ds.recordCount(), 20000);
        QCOMPARE(ds.recNo(), 19999);
        QVERIFY(ds.last());
        QCOMPARE(ds.fieldByName("id")->asInteger(), lastId);
    }

    // Going through a large set reads the rows not held a page at a time and lets them go:
    // every row in the set's order (the rows held, those read from the end and a record
    // added after the unread ones among them), the set holding afterwards what it held, its
    // record, count and further reading unchanged; stopped midway, the same.
    void forEachRowLetsThePagesGo_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("filter");
        for (const char *kind : {"sqlite", "postgres"}) {
            QTest::addRow("%s table order", kind) << QString(kind) << "" << "";
            QTest::addRow("%s sorted", kind) << QString(kind) << "n desc" << "";
            QTest::addRow("%s filtered", kind) << QString(kind) << "" << "n <> 3";
        }
    }
    void forEachRowLetsThePagesGo()
    {
        QFETCH(QString, kind);
        QFETCH(QString, sort);
        QFETCH(QString, filter);
        TIQ_OPEN_FRESH(*m_env, kind);
        run("create table big (id integer primary key, n integer)");
        run(kind == "sqlite"
                ? "with recursive k(i) as (select 1 union all select i + 1 from k where i < 50000)"
                  " insert into big select i, i % 7 from k"
                : "insert into big select i, i % 7 from generate_series(1, 50000) as i");
        const auto open = [&](DataSet &ds) {
            ds.setSql("select * from big");
            ds.setSort(sort);
            ds.setFilter(filter);
            ds.setFiltered(!filter.isEmpty());
            ds.open();
        };
        // The rows as a set read whole has them.
        DataSet whole(Db::shared());
        open(whole);
        whole.fetchAll();
        QList<int> expected;
        for (int r = 0; r < whole.recordCount(); ++r)
            expected << whole.cellValue(r, 0).toInt();
        whole.close();
        expected << 90001;

        DataSet ds(Db::shared());
        open(ds);
        QVERIFY(ds.last());
        QVERIFY(ds.append());
        ds.fieldByName("id")->setAsInteger(90001);
        ds.fieldByName("n")->setAsInteger(-1);
        QVERIFY(ds.post());
        QVERIFY(ds.first());
        QVERIFY(ds.next());
        const int held = ds.fetchedRows();
        const int count = ds.recordCount();
        QCOMPARE(count, expected.size());
        QVERIFY(held < 10000);

        QList<int> seen;
        int most = 0;
        QVERIFY(ds.forEachRow([&](int r) {
            seen << ds.cellValue(r, 0).toInt();
            most = qMax(most, ds.fetchedRows());
            return true;
        }));
        QCOMPARE(seen, expected);
        QVERIFY2(most - held <= 16384, qPrintable(QString::number(most - held)));
        QCOMPARE(ds.fetchedRows(), held);
        QCOMPARE(ds.recordCount(), count);
        QCOMPARE(ds.recNo(), 2);
        QCOMPARE(ds.fieldByName("id")->asInteger(), expected.at(1));

        // Stopped in the middle of a page.
        seen.clear();
        QVERIFY(!ds.forEachRow([&](int r) {
            seen << ds.cellValue(r, 0).toInt();
            return seen.size() < 30000;
        }));
        QCOMPARE(seen, expected.mid(0, 30000));
        QCOMPARE(ds.fetchedRows(), held);
        QCOMPARE(ds.recordCount(), count);

        // Read on as before.
        ds.fetchAll();
        QCOMPARE(ds.recordCount(), count);
        for (int r = 0; r < count; ++r)
            QCOMPARE(ds.cellValue(r, 0).toInt(), expected.at(r));
        QVERIFY(ds.last());
        QCOMPARE(ds.fieldByName("id")->asInteger(), 90001);
    }

    // A large table is read a page at a time in the order of its sort (nulls first, a
    // column falling, ties by the key), while another till adds and deletes rows and the set
    // itself moves a row it read past the rows still unread: every row there at the open and
    // still there is read exactly once, in its place, and no row twice. Rows another till
    // adds wait for a requery, except on a server's table whose key is no whole number: such
    // a row may join where it sorts among the rows not read yet.
    void pagesWhileAnotherTillWrites_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("textKey");
        QTest::addColumn<QString>("sort");
        for (const char *kind : {"sqlite", "postgres"}) {
            for (const bool textKey : {false, true}) {
                for (const char *sort : {"", "n", "n desc, mc"}) {
                    QTest::addRow("%s %s key, sort '%s'", kind, textKey ? "text" : "number",
                                  sort)
                        << QString(kind) << textKey << QString(sort);
                }
            }
        }
    }
    void pagesWhileAnotherTillWrites()
    {
        QFETCH(QString, kind);
        QFETCH(bool, textKey);
        QFETCH(QString, sort);
        TIQ_OPEN_FRESH(*m_env, kind);
        const int total = 3000;
        const bool server = kind == "postgres";
        run(textKey ? "create table big (id varchar(10) primary key, n integer, mc varchar(10))"
                    : "create table big (id integer primary key, n integer, mc varchar(10))");
        const QString key = textKey ? (server ? "'K' || lpad(cast(i as text), 5, '0')"
                                              : "'K' || substr('0000' || i, -5)")
                                    : "i";
        run((server ? QString("insert into big select %1, case when i % 11 = 0 then null else "
                              "i % 7 end, 'm' || (i % 13) from generate_series(1, %2) as i")
                    : QString("with recursive k(i) as (select 1 union all select i + 1 from k "
                              "where i < %2) insert into big select %1, case when i % 11 = 0 "
                              "then null else i % 7 end, 'm' || (i % 13) from k"))
                .arg(key)
                .arg(total));
        const auto idText = [&](const QVariant &v) { return v.toString(); };
        QSet<QString> atOpen;
        {
            QSqlQuery q(Db::sharedDb());
            QVERIFY(q.exec("select id from big"));
            while (q.next())
                atOpen.insert(idText(q.value(0)));
        }
        DataSet ds(Db::shared());
        ds.setSql("select * from big");
        if (!sort.isEmpty())
            ds.setSort(sort);
        ds.open();
        QVERIFY(!ds.allFetched());
        QVERIFY2(ds.fetchedRows() < 1000, qPrintable(QString::number(ds.fetchedRows())));

        // The other till: rows deleted among those not read yet, rows added everywhere.
        QSet<QString> held;
        for (int r = 0; r < ds.fetchedRows(); ++r)
            held.insert(idText(ds.cellValue(r, ds.fieldIndex("id"))));
        QStringList unread = (atOpen - held).values();
        unread.sort();
        Db::Connection other("other_till");
        QVERIFY(other.open(Db::shared().target()));
        QSet<QString> deleted;
        QSet<QString> added;
        {
            QSqlQuery q(other.db());
            for (qsizetype i = 0; i < unread.size(); i += 40) {
                QVERIFY(q.exec(QString("delete from big where id = '%1'").arg(unread.at(i))));
                deleted.insert(unread.at(i));
            }
            for (int i = 0; i < 20; ++i) {
                const QString id = textKey ? QString("K%1a").arg(100 * i + 1550, 5, 10, QChar('0'))
                                           : QString::number(total + 1 + i);
                QVERIFY(q.exec(QString("insert into big values ('%1', %2, 'new')")
                                   .arg(id)
                                   .arg(i % 7)));
                added.insert(id);
            }
        }
        other.close();

        // The set's own edit of a row read: sorted by n, it moves past the rows unread.
        QVERIFY(ds.setRecNo(11));
        const QString moved = idText(ds.fieldByName("id")->value());
        QVERIFY(ds.edit());
        ds.fieldByName("n")->setAsInteger(sort.contains("desc") ? -1 : 100);
        QVERIFY(ds.post());

        QStringList seen;
        QList<QPair<QVariant, QString>> order;   // n and mc of each row but the moved one
        QVERIFY(ds.first());
        for (; !ds.eof(); ds.next()) {
            const QString id = idText(ds.fieldByName("id")->value());
            seen << id;
            if (id != moved)
                order.append({ds.fieldByName("n")->value(), ds.fieldByName("mc")->asString()});
        }
        QCOMPARE(ds.recordCount(), seen.size());
        const QSet<QString> seenSet(seen.cbegin(), seen.cend());
        QCOMPARE(seenSet.size(), seen.size());
        const QSet<QString> expected = atOpen - deleted;
        QVERIFY(expected - seenSet == QSet<QString>());
        if (server && textKey)
            QVERIFY(seenSet - expected - added == QSet<QString>());
        else
            QCOMPARE(seenSet, expected);
        // Sorted as asked: nulls before every number, a falling column falls.
        const auto before = [&](const QVariant &a, const QVariant &b, bool descending) {
            if (a.isNull() != b.isNull())
                return a.isNull() != descending;
            if (a.isNull())
                return false;
            return descending ? a.toInt() > b.toInt() : a.toInt() < b.toInt();
        };
        if (!sort.isEmpty()) {
            const bool descending = sort.contains("desc");
            for (qsizetype i = 1; i < order.size(); ++i) {
                const QVariant &a = order.at(i - 1).first;
                const QVariant &b = order.at(i).first;
                QVERIFY2(!before(b, a, descending),
                         qPrintable(QString("row %1: %2 after %3").arg(i).arg(b.toString(),
                                                                            a.toString())));
            }
        }
    }

    // A filter the server refuses only when it runs (a division by nought) is
    // refused when it is set, on a set read a page at a time as on one read whole: the set
    // keeps its rows and its filter, and opening with it fails, so that a window can open
    // without it; never an empty set that hides the rows without a word.
    void serverRefusedFilterKeepsTheRows()
    {
        TIQ_OPEN_FRESH(*m_env, "postgres");
        run("create table big (id integer primary key, n integer)");
        run("insert into big select i, i % 7 from generate_series(1, 3000) as i");
        DataSet ds(Db::shared());
        ds.setSql("select * from big");
        ds.setFiltered(true);
        ds.setFilter("n = 3");
        ds.open();
        QVERIFY(!ds.allFetched());
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.setFilter("100 / (n - 3) > 1"));
        QCOMPARE(ds.Filter(), QString("n = 3"));
        QCOMPARE(ds.recordCount(), 429);
        QCOMPARE(ds.fieldByName("id")->asInteger(), 3);
        ds.close();
        ds.setFiltered(false);
        ds.setFilter("100 / (n - 3) > 1");
        ds.setFiltered(true);
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.open());
        QVERIFY(!ds.active());
    }

    // A sort keeps the current record, found among the rows read or at its place in the new
    // order, the rows up to it read from the nearer end only.
    void sortKeepsTheRecordOfALargeSet_data() { kinds(); }
    void sortKeepsTheRecordOfALargeSet()
    {
        QFETCH(QString, kind);
        TIQ_OPEN_FRESH(*m_env, kind);
        run("create table big (id integer primary key, n integer)");
        run(kind == "sqlite"
                ? "with recursive k(i) as (select 1 union all select i + 1 from k where i < 20000)"
                  " insert into big select i, i % 7 from k"
                : "insert into big select i, i % 7 from generate_series(1, 20000) as i");
        DataSet ds(Db::shared());
        ds.setSql("select * from big");
        ds.open();
        QVERIFY(ds.last());
        QCOMPARE(ds.fieldByName("id")->asInteger(), 20000);
        ds.setSort("id desc");
        QCOMPARE(ds.fieldByName("id")->asInteger(), 20000);
        QCOMPARE(ds.recNo(), 1);
        QVERIFY(ds.setRecNo(5000));
        QCOMPARE(ds.fieldByName("id")->asInteger(), 15001);
        // 20000 % 7 is 1, 15001 % 7 is 0: the 2143rd of n 0 by id (of 2857).
        ds.setSort("n desc, id");
        QCOMPARE(ds.fieldByName("id")->asInteger(), 15001);
        QCOMPARE(ds.recNo(), 20000 - 2857 + 2143);
        QVERIFY2(ds.fetchedRows() < 12000, qPrintable(QString::number(ds.fetchedRows())));
        QVERIFY(ds.prior());
        QCOMPARE(ds.fieldByName("id")->asInteger(), 14994);
        // A filter that leaves the record out: the first row.
        ds.setFiltered(true);
        ds.setFilter("n = 3");
        QCOMPARE(ds.fieldByName("id")->asInteger(), 3);
        QCOMPARE(ds.recNo(), 1);
    }

    // A sub-select among the columns (a category's name beside each item) reads another
    // table: the set's table is still the one its own "from" names, which its rows are read
    // by and written to.
    void subSelectAmongTheColumns_data() { kinds(); }
    void subSelectAmongTheColumns()
    {
        QFETCH(QString, kind);
        TIQ_OPEN_FRESH(*m_env, kind);
        run("create table lb (id integer primary key, name varchar(10))");
        run("create table goods (id varchar(10) primary key, lbid integer, mc varchar(10))");
        run("insert into lb values (1, 'a'), (14, 'b')");
        run("insert into goods values ('0101001', 1, 'x'), ('1400001', 14, 'y'), "
            "('1400002', 14, 'z')");
        DataSet ds(Db::shared());
        ds.setSql("select goods.*, coalesce((select lb.name from lb where lb.id=goods.lbid), '')"
                  " as name from goods where exists (select 1 from lb where lb.id=goods.lbid)");
        ds.open();
        QCOMPARE(ds.baseTable(), QString("goods"));
        QCOMPARE(ds.recordCount(), 3);
        QVERIFY(ds.Locate("id", "1400002"));
        QCOMPARE(ds.fieldByName("name")->asString(), QString("b"));
        QVERIFY(ds.edit());
        ds.fieldByName("mc")->setAsString("w");
        QVERIFY(ds.post());
        QCOMPARE(rowsWhere("goods", "mc = 'w' and id = '1400002'"), 1);
        QCOMPARE(rowsWhere("lb", "name in ('a', 'b')"), 2);
    }

    // Two equal rows in a table without a key: a library tells them apart by rowid; on the
    // server the identity is all the values, which matches both, so nothing is written.
    void equalRowsWithoutAKey_data() { kinds(); }
    void equalRowsWithoutAKey()
    {
        QFETCH(QString, kind);
        TIQ_OPEN_FRESH(*m_env, kind);
        run("create table spxx (spid varchar(10), sl integer)");
        run("insert into spxx values ('A1', 1), ('A1', 1)");
        DataSet ds(Db::shared());
        ds.setSql("select * from spxx");
        ds.open();
        QVERIFY(ds.edit());
        ds.fieldByName("sl")->setAsInteger(5);
        if (kind == "sqlite") {
            QVERIFY(ds.post());
            QCOMPARE(count("sl = 5"), 1);
            QVERIFY(ds.deleteRecord());
            QCOMPARE(count("1=1"), 1);
        } else {
            try {
                ds.post();
                QFAIL("an update that would change two rows must be refused");
            } catch (const DataSetError &e) {
                QVERIFY(e.message().contains("2"));
            }
            QCOMPARE(ds.state(), DataSetState::Edit);
            QVERIFY(ds.cancel());
            QVERIFY_THROWS_EXCEPTION(DataSetError, ds.deleteRecord());
            QCOMPARE(count("sl = 1"), 2);
        }
    }

    // A row of a table without a key that another connection deleted after the set read it:
    // the post says so, the record stays in edit and nothing is written; the next row posts.
    void keylessRowGoneElsewhere_data() { kinds(); }
    void keylessRowGoneElsewhere()
    {
        QFETCH(QString, kind);
        TIQ_OPEN_FRESH(*m_env, kind);
        run("create table nk (spid varchar(10), sl integer)");
        run("insert into nk values ('N1', 1), ('N2', 2)");
        Db::Connection &other = Db::second();
        QString error;
        QVERIFY2(other.open(Db::shared().target(), &error), qPrintable(error));
        DataSet ds(Db::shared());
        ds.setSql("select * from nk order by spid");
        ds.open();
        QVERIFY(ds.edit());
        ds.fieldByName("sl")->setAsInteger(5);
        QSqlQuery gone(other.db());
        QVERIFY(gone.exec("delete from nk where spid = 'N1'"));
        try {
            ds.post();
            QFAIL("a row deleted elsewhere must not be reported as saved");
        } catch (const DataSetError &e) {
            QCOMPARE(e.message(), QStringLiteral("记录已被删除或修改，未保存"));
        }
        QCOMPARE(ds.state(), DataSetState::Edit);
        QVERIFY(ds.cancel());
        QVERIFY(ds.next());
        QVERIFY(ds.edit());
        ds.fieldByName("sl")->setAsInteger(6);
        QVERIFY(ds.post());
        QSqlQuery rows(other.db());
        QVERIFY(rows.exec("select spid, sl from nk"));
        QStringList stored;
        while (rows.next())
            stored << rows.value(0).toString() + '/' + rows.value(1).toString();
        QCOMPARE(stored, QStringList{"N2/6"});
    }

    // Two users on one row, for a column of every kind: a post whose column another user
    // changed after the set read it is refused and keeps the edit; once read again it stores.
    // A change of another column is no reason to refuse and stays as he saved it, and posts
    // in a row compare with what the set itself wrote (no refusal of its own writes).
    void postRefusesANewerChange_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("read");     // stored first
        QTest::addColumn<QVariant>("theirs");   // the other user's value
        QTest::addColumn<QVariant>("mine");
        const QVariant null;
        const QList<std::tuple<const char *, const char *, QVariant, QVariant, QVariant>> cases = {
            {"text", "mc", QString("abc"), QString("xyz"), QString("mine")},
            {"text case only", "mc", QString("abc"), QString("ABC"), QString("mine")},
            {"long text", "memo", QString(3000, u'长'), QString(3000, u'短'), QString("m")},
            {"integer", "sl", 3, 4, 5},
            {"null to value", "sl", null, 1, 2},
            {"value to null", "sl", 3, null, 5},
            {"money", "dj", 0.1, 0.2, 0.3},
            {"large money", "dj", 444444444444444.4, 0.5, 0.3},
            {"float", "fl", 0.1, 0.30000000000000004, 1.5},
            {"blob", "pic", QByteArray("\x01\x02", 2), QByteArray("\x01\x03", 2),
             QByteArray("zz")},
        };
        for (const char *kind : {"sqlite", "postgres"}) {
            for (const auto &[tag, column, read, theirs, mine] : cases) {
                QTest::addRow("%s %s", kind, tag)
                    << QString(kind) << QString(column) << read << theirs << mine;
            }
        }
    }
    void postRefusesANewerChange()
    {
        QFETCH(QString, kind);
        QFETCH(QString, column);
        QFETCH(QVariant, read);
        QFETCH(QVariant, theirs);
        QFETCH(QVariant, mine);
        TIQ_OPEN_FRESH(*m_env, kind);
        const SqlDialect &d = Db::dialect();
        run(QString("create table two (id integer primary key, mc %1, memo %2, sl integer, "
                    "dj %3, fl %4, pic %5, other integer)")
                .arg(d.textType(3000), d.memoType(), d.moneyType(), d.floatType(),
                     d.blobType()));
        const auto store = [](Db::Connection &c, const QString &col, const QVariant &v) {
            QSqlQuery q(c.db());
            q.prepare("update two set " + col + " = ? where id = 1");
            q.addBindValue(v.isValid() ? v : QVariant(QMetaType::fromType<QString>()));
            return q.exec();
        };
        run("insert into two (id, other) values (1, 0)");
        QVERIFY(store(Db::shared(), column, read));
        Db::Connection &other = Db::second();
        QString error;
        QVERIFY2(other.open(Db::shared().target(), &error), qPrintable(error));
        const auto stored = [&]() -> QVariant {
            QSqlQuery q(other.db());
            if (!q.exec("select " + column + " from two") || !q.next())
                return QString("?");
            return q.value(0);
        };
        const auto same = [](const QVariant &a, const QVariant &b) {
            if (a.isNull() || b.isNull())
                return a.isNull() == b.isNull();
            if (a.metaType().id() == QMetaType::QByteArray)
                return a.toByteArray() == b.toByteArray();
            bool numeric = false;
            const double x = a.toDouble(&numeric);
            if (numeric && b.metaType().id() != QMetaType::QString)
                return qAbs(x - b.toDouble()) < 1e-9;
            return a.toString() == b.toString();
        };

        DataSet ds(Db::shared());
        ds.setSql("select * from two");
        ds.open();
        QVERIFY(ds.edit());
        ds.fieldByName(column)->setValue(mine);
        QVERIFY(store(other, column, theirs));
        try {
            ds.post();
            QFAIL("a post over another user's newer change must be refused");
        } catch (const DataSetError &e) {
            QCOMPARE(e.message(), QStringLiteral("记录已被删除或修改，未保存"));
        }
        QCOMPARE(ds.state(), DataSetState::Edit);
        QVERIFY(same(ds.fieldByName(column)->value(), mine));
        QVERIFY2(same(stored(), theirs), qPrintable(stored().toString()));

        // Read again, the same edit stores.
        QVERIFY(ds.cancel());
        ds.requery();
        QVERIFY(ds.edit());
        ds.fieldByName(column)->setValue(mine);
        QVERIFY(ds.post());
        QVERIFY(same(stored(), mine));

        // Another column changed meanwhile: both changes stay. Then posts in a row, each over
        // the value the one before wrote, back to the first value.
        QVERIFY(QSqlQuery(other.db()).exec("update two set other = 7"));
        QVERIFY(ds.edit());
        ds.fieldByName(column)->setValue(theirs);
        QVERIFY(ds.post());
        for (const QVariant &v : {mine, read, theirs, read}) {
            QVERIFY(ds.edit());
            ds.fieldByName(column)->setValue(v);
            QVERIFY(ds.post());
        }
        QVERIFY(same(stored(), read));
        QCOMPARE(rowsWhere("two", "other = 7"), 1);
    }

    // Emptying a set takes the rows it read and no other, on a table with a key and one
    // without: a row another user added since stays; a row he changed or deleted since
    // stops the command, which then deletes nothing. Equal rows of a table without a key go
    // together.
    void deleteAllOnlyWhatWasRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("keyed");
        for (const char *kind : {"sqlite", "postgres"}) {
            QTest::addRow("%s with a key", kind) << QString(kind) << true;
            QTest::addRow("%s without a key", kind) << QString(kind) << false;
        }
    }
    void deleteAllOnlyWhatWasRead()
    {
        QFETCH(QString, kind);
        QFETCH(bool, keyed);
        TIQ_OPEN_FRESH(*m_env, kind);
        const SqlDialect &d = Db::dialect();
        run(QString("create table da (id integer%1, grp %2, dj %3, fl %4)")
                .arg(keyed ? " primary key" : "", d.textType(10), d.moneyType(), d.floatType()));
        Db::Connection &other = Db::second();
        QString error;
        QVERIFY2(other.open(Db::shared().target(), &error), qPrintable(error));
        const auto elsewhere = [&](const QString &sql) {
            QSqlQuery q(other.db());
            if (!q.exec(sql))
                qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        };
        const auto fill = [&] {
            run("delete from da");
            for (int i = 1; i <= 6; ++i)
                run(QString("insert into da values (%1, 'g', %1.1, 0.1)").arg(i));
            run("insert into da values (9, 'h', 9, 0.1)");
        };
        DataSet ds(Db::shared());
        ds.setSql("select * from da where grp = 'g'");
        const QString refusal =
            QStringLiteral("当前集合中有记录已被其他用户修改或删除，没有删除任何记录，请刷新后重试!");
        for (const QString &change : {QString("update da set dj = 3.5 where id = 3"),
                                      QString("update da set fl = 0.2 where id = 3"),
                                      QString("delete from da where id = 6")}) {
            fill();
            ds.open();
            QVERIFY(ds.setRecNo(2));
            elsewhere(change);
            try {
                ds.deleteAll();
                QFAIL(qPrintable("not refused after " + change));
            } catch (const DataSetError &e) {
                QCOMPARE(e.message(), refusal);
            }
            QCOMPARE(rowsWhere("da", "grp = 'g'"), change.startsWith("delete") ? 5 : 6);
            QCOMPARE(ds.recordCount(), 6);
            QCOMPARE(ds.recNo(), 2);
            ds.close();
        }
        fill();
        ds.open();
        elsewhere("insert into da values (7, 'g', 7, 0.1)");
        QCOMPARE(ds.deleteAll(), 6);
        QCOMPARE(ds.recordCount(), 1);   // read again: the other user's row
        QCOMPARE(rowsWhere("da", "1 = 1"), 2);
        QCOMPARE(rowsWhere("da", "id in (7, 9)"), 2);
        ds.close();
        if (!keyed) {
            run("insert into da values (8, 'g', 1, 0.1), (8, 'g', 1, 0.1), (8, 'g', 2, 0.1)");
            ds.open();
            QCOMPARE(ds.deleteAll(), 4);
            QCOMPARE(rowsWhere("da", "1 = 1"), 1);
        }
    }

    // The owner's checks run before the events of the same name, whatever handler a window
    // gives the set afterwards, and a refusal there stops the deed; the writes past the row
    // events ask them too, with the fields they write (none for emptying the set), and write
    // nothing when refused.
    void checksStandBeforeTheEvents_data() { kinds(); }
    void checksStandBeforeTheEvents()
    {
        QFETCH(QString, kind);
        TIQ_OPEN_FRESH(*m_env, kind);
        run("create table ck (id integer primary key, name varchar(10), qty integer)");
        run("insert into ck values (1, 'a', 1), (2, 'b', 2)");
        DataSet ds(Db::shared());
        ds.setSql("select * from ck");
        QStringList seen;
        bool refuse = true;
        const auto check = [&](const char *name) {
            return [&seen, &refuse, name](DataSet &) {
                seen << QStringLiteral("check ") + QLatin1String(name);
                if (refuse)
                    DataSet::abort();
            };
        };
        ds.Checks.BeforeInsert = check("insert");
        ds.Checks.BeforeEdit = check("edit");
        ds.Checks.BeforePost = check("post");
        ds.Checks.BeforeDelete = check("delete");
        ds.Checks.BeforeWriteRows = [&](DataSet &, const QStringList &fields) {
            seen << QStringLiteral("rows ") + fields.join(u',');
            if (refuse)
                throw DataSetError(QStringLiteral("refused"));
        };
        // Assigned after the checks, as a window assigns its handlers.
        for (DataSet::Event *e : {&ds.BeforeInsert, &ds.BeforeEdit, &ds.BeforePost,
                                  &ds.BeforeDelete})
            *e = [&seen](DataSet &) { seen << QStringLiteral("event"); };
        ds.open();
        QVERIFY(!ds.append());
        QVERIFY(!ds.edit());
        QVERIFY(!ds.deleteRecord());
        const auto refused = [](const std::function<void()> &write) {
            try {
                write();
            } catch (const DataSetError &e) {
                return e.message() == u"refused";
            }
            return false;
        };
        QVERIFY(refused([&] {
            ds.rewriteRows({"qty"}, {"name"}, [](const QVariantList &, QVariantList &to) {
                to << QStringLiteral("x");
            });
        }));
        QVERIFY(refused([&] { ds.updateRows("qty", "9", "1 = 1", QString(), {}); }));
        QVERIFY(refused([&] { ds.deleteAll(); }));
        QCOMPARE(seen, (QStringList{"check insert", "check edit", "check delete", "rows name",
                                    "rows qty", "rows "}));
        QCOMPARE(rowsWhere("ck", "name in ('a', 'b') and qty in (1, 2)"), 2);

        seen.clear();
        refuse = false;
        QVERIFY(ds.edit());
        ds.fieldByName("qty")->setValue(5);
        QVERIFY(ds.post());
        QCOMPARE(seen, (QStringList{"check edit", "event", "check post", "event"}));
        QCOMPARE(rowsWhere("ck", "qty = 5"), 1);
    }

    // Writes in the caller's transaction on a session that has drawn no number from a sequence
    // yet (a program just started): the server has no last inserted id to give there, and
    // asking for one would spoil the whole transaction.
    void writesInAFreshSession_data() { kinds(); }
    void writesInAFreshSession()
    {
        QFETCH(QString, kind);
        TIQ_OPEN_FRESH(*m_env, kind);
        run("create table nk (id integer primary key, spid varchar(10), sl integer)");
        run("insert into nk values (1, 'N1', 1), (2, 'N2', 2)");
        const Db::Target target = Db::shared().target();
        QString error;
        QVERIFY2(Db::shared().open(target, &error), qPrintable(error));
        DataSet ds(Db::shared());
        ds.setSql("select * from nk order by id");
        ds.open();
        {
            Transaction tx;
            QVERIFY(tx.isActive());
            QVERIFY(ds.edit());
            ds.fieldByName("sl")->setAsInteger(5);
            QVERIFY(ds.post());
            QVERIFY(ds.last());
            QVERIFY(ds.deleteRecord());
            QVERIFY2(tx.commit(), qPrintable(tx.error()));
        }
        QSqlQuery q(Db::sharedDb());
        QVERIFY(q.exec("select id, sl from nk"));
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString() + '/' + q.value(1).toString();
        QCOMPARE(rows, QStringList({"1/5"}));
    }

    // Posts in a row each store what they were given, wherever the changed columns, the way
    // the row is found (a null in a key-less row) or the set's table change between them.
    void updatesInARow_data() { kinds(); }
    void updatesInARow()
    {
        QFETCH(QString, kind);
        TIQ_OPEN_FRESH(*m_env, kind);
        makeGoods();
        run("create table nk (id integer, spid varchar(10), sl integer)");
        run("insert into nk values (1, 'N1', null), (2, 'N2', 5), (3, 'N3', null)");
        const auto change = [](DataSet &ds, const QString &field, const QVariant &v) {
            QVERIFY(ds.edit());
            ds.fieldByName(field)->setValue(v);
        };
        DataSet ds(Db::shared());
        ds.setSql("select * from spxx order by spid");
        ds.open();
        ds.first();
        change(ds, "mc", "m1");
        QVERIFY(ds.post());
        ds.next();
        change(ds, "mc", "m2");
        QVERIFY(ds.post());
        ds.next();
        change(ds, "sl", 9);
        QVERIFY(ds.post());
        ds.next();
        change(ds, "mc", "m4");
        change(ds, "sl", 8);
        QVERIFY(ds.post());
        change(ds, "spid", "B3");
        QVERIFY(ds.post());
        QCOMPARE(count("spid = 'A1' and mc = 'm1' and sl = 3"), 1);
        QCOMPARE(count("spid = 'A2' and mc = 'm2' and sl = 4"), 1);
        QCOMPARE(count("spid = 'B1' and mc is null and sl = 9"), 1);
        QCOMPARE(count("spid = 'B3' and mc = 'm4' and sl = 8"), 1);

        // The same set over another table with the same column in the same place.
        ds.setSql("select * from nk order by id");
        ds.open();
        for (const char *spid : {"X1", "X2", "X3"}) {
            change(ds, "spid", QString::fromLatin1(spid));
            QVERIFY(ds.post());
            ds.next();
        }
        QSqlQuery q(Db::sharedDb());
        QVERIFY(q.exec("select spid, coalesce(sl, -1) from nk order by id"));
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString() + '/' + q.value(1).toString();
        QCOMPARE(rows, QStringList({"X1/-1", "X2/5", "X3/-1"}));
        QCOMPARE(count("spid like 'X%'"), 0);
    }

    // Emptying a set deletes what its statement and filter select, parameters bound, and
    // nothing else; a table without a key goes row by row; a refused row leaves every row.
    void deleteAllUnderTheFilter_data() { kinds(); }
    void deleteAllUnderTheFilter()
    {
        QFETCH(QString, kind);
        TIQ_OPEN_FRESH(*m_env, kind);
        makeGoods();
        DataSet ds(Db::shared());
        ds.setSql("select * from spxx where sl is not null order by id");
        ds.open();
        ds.setFilter("mc like 'a*' and spid <> 'A2'");
        ds.setFiltered(true);
        QCOMPARE(ds.recordCount(), 2);
        QCOMPARE(ds.deleteAll(), 2);
        QCOMPARE(ds.recordCount(), 0);
        QVERIFY(ds.eof());
        QCOMPARE(count("1=1"), 2);
        QCOMPARE(count("spid in ('A2', 'B1')"), 2);

        ds.close();
        ds.setFiltered(false);
        ds.setSql("select * from spxx where spid = :code");
        ds.setParam("code", "B1");
        ds.open();
        QCOMPARE(ds.deleteAll(), 1);
        QCOMPARE(count("1=1"), 1);

        run("create table nokey (a varchar(10), b integer)");
        run("insert into nokey values ('x', 1), ('y', 2), ('z', 3)");
        DataSet bare(Db::shared());
        bare.setSql("select b from nokey where b >= 2");
        bare.open();
        QCOMPARE(bare.deleteAll(), 2);
        QSqlQuery q(Db::sharedDb());
        QVERIFY(q.exec("select a from nokey"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("x"));
        QVERIFY(!q.next());
    }

    void deleteAllRefusedKeepsEveryRow_data() { kinds(); }
    void deleteAllRefusedKeepsEveryRow()
    {
        QFETCH(QString, kind);
        TIQ_OPEN_FRESH(*m_env, kind);
        makeGoods();
        if (kind == "sqlite") {
            run("create trigger keep_b2 before delete on spxx when old.spid = 'B2' "
                "begin select raise(abort, '不能删除'); end");
        } else {
            run("create function keep_b2() returns trigger language plpgsql as $$ begin "
                "if old.spid = 'B2' then raise exception '不能删除'; end if; return old; end $$");
            run("create trigger keep_b2 before delete on spxx for each row "
                "execute function keep_b2()");
        }
        DataSet ds(Db::shared());
        ds.setSql("select * from spxx order by id");
        ds.open();
        QVERIFY(ds.setRecNo(3));
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.deleteAll());
        QCOMPARE(count("1=1"), 4);
        QCOMPARE(ds.recordCount(), 4);
        QCOMPARE(ds.recNo(), 3);
    }

    // A command that sets columns of every row from other columns of the row: it writes the
    // rows under the set's statement and filter and no other, leaves a column whose value it
    // does not give, shows the rows as stored afterwards with the current record kept, and
    // refuses where it cannot name rows or something watches them.
    void rewriteRows_data() { kinds(); }
    void rewriteRows()
    {
        QFETCH(QString, kind);
        TIQ_OPEN_FRESH(*m_env, kind);
        const SqlDialect &d = Db::dialect();
        run(QString("create table rw (id %1, born %2, since %2, age integer, years integer)")
                .arg(d.identityColumn(), d.textType(10)));
        // More rows than one statement writes; every third row has no start date, so rows
        // change one column or two.
        {
            Transaction fill;
            QSqlQuery q(Db::sharedDb());
            QVERIFY(q.prepare("insert into rw (born, since) values (?, ?)"));
            for (int i = 1; i <= 450; ++i) {
                q.addBindValue(QString("19%1-05-01").arg(50 + i % 40));
                q.addBindValue(i % 3 ? QVariant(QString("19%1-09-01").arg(70 + i % 20))
                                     : QVariant(QMetaType::fromType<QString>()));
                QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            }
            QVERIFY(fill.commit());
        }
        const auto yearsTo2000 = [](const QVariantList &dates, QVariantList &out) {
            for (const QVariant &v : dates)
                out << (v.isNull() ? QVariant() : QVariant(2000 - v.toString().left(4).toInt()));
        };
        DataSet ds(Db::shared());
        ds.setSql("select * from rw where id <= 440 order by id");
        ds.open();
        ds.setFilter("id > 2");
        ds.setFiltered(true);
        QVERIFY(ds.setRecNo(5));
        QVERIFY(ds.rewriteRows({"born", "since"}, {"age", "years"}, yearsTo2000));
        QCOMPARE(ds.recNo(), 5);
        QCOMPARE(ds.fieldByName("id")->asInteger(), 7);
        QCOMPARE(ds.fieldByName("age")->asInteger(), 2000 - (1950 + 7 % 40));
        QCOMPARE(ds.fieldByName("years")->asInteger(), 2000 - (1970 + 7 % 20));
        QSqlQuery q(Db::sharedDb());
        QVERIFY(q.exec("select id, age, years from rw order by id"));
        int wrong = 0;
        while (q.next()) {
            const int id = q.value(0).toInt();
            const bool under = id > 2 && id <= 440;
            const QVariant age = under ? QVariant(2000 - (1950 + id % 40)) : QVariant();
            const QVariant years = under && id % 3 ? QVariant(2000 - (1970 + id % 20)) : QVariant();
            if (q.value(1).isNull() != age.isNull() || q.value(2).isNull() != years.isNull()
                || (!age.isNull() && q.value(1).toInt() != age.toInt())
                || (!years.isNull() && q.value(2).toInt() != years.toInt()))
                ++wrong;
        }
        QCOMPARE(wrong, 0);

        // A value that is no number for the column: nothing is written.
        const auto text = [](const QVariantList &, QVariantList &out) { out << "x"; };
        QVERIFY_THROWS_EXCEPTION(DataSetError, ds.rewriteRows({"born"}, {"age"}, text));
        QCOMPARE(rowsWhere("rw", "age is null"), 12);

        // An amount beyond money's range: refused naming the field, not the current record
        // (the row refused is another), and nothing is written.
        run(QString("create table rm (id %1, amount %2)").arg(d.identityColumn(), d.moneyType()));
        run("insert into rm (amount) values (1)");
        run("insert into rm (amount) values (2)");
        DataSet money(Db::shared());
        money.setSql("select * from rm order by id");
        money.open();
        if (money.fieldByName("amount")->isMoney()) {
            const auto huge = [](const QVariantList &, QVariantList &out) {
                out << QStringLiteral("1000000000000000");
            };
            QString refusal;
            try {
                money.rewriteRows({"id"}, {"amount"}, huge);
            } catch (const DataSetError &e) {
                refusal = e.message();
            }
            QVERIFY2(refusal.contains("amount") && !refusal.startsWith(u'第'),
                     qPrintable(refusal));
            QCOMPARE(rowsWhere("rm", "amount > 2"), 0);
        }

        // Nothing done where a row is being edited, a row event watches, or a field is missing
        // or calculated.
        QVERIFY(ds.edit());
        QVERIFY(!ds.rewriteRows({"born"}, {"age"}, yearsTo2000));
        QVERIFY(ds.cancel());
        ds.AfterScroll = [](DataSet &) {};
        QVERIFY(!ds.rewriteRows({"born"}, {"age"}, yearsTo2000));
        ds.AfterScroll = nullptr;
        QVERIFY(!ds.rewriteRows({"born"}, {"nothing"}, yearsTo2000));
        ds.close();
        ds.addCalcField("twice", FieldKind::Integer, [](const RowView &) { return QVariant(2); });
        ds.open();
        QVERIFY(!ds.rewriteRows({"born"}, {"twice"}, yearsTo2000));

        // A table without a key: a library names its rows by row id, a server cannot.
        run("create table nk (born varchar(10), age integer)");
        run("insert into nk values ('1990-01-01', null)");
        DataSet bare(Db::shared());
        bare.setSql("select * from nk");
        bare.open();
        QCOMPARE(bare.rewriteRows({"born"}, {"age"}, yearsTo2000), kind == "sqlite");
        QCOMPARE(rowsWhere("nk", "age = 10"), kind == "sqlite" ? 1 : 0);
    }

    // Inside a transaction, as the commands run it, one column is rewritten as outside (a
    // library does it in one update of its own): only the rows under the set's statement and
    // filter, a value not given left as it is, a row whose value does not change not written
    // again, the set's rows shown as stored with its current record kept; an answer the column
    // cannot take refused and what the computation throws passed on, nothing written either way.
    void rewriteRowsInTransaction_data() { kinds(); }
    void rewriteRowsInTransaction()
    {
        QFETCH(QString, kind);
        TIQ_OPEN_FRESH(*m_env, kind);
        const SqlDialect &d = Db::dialect();
        run(QString("create table rw (id %1, born %2, age integer)")
                .arg(d.identityColumn(), d.textType(10)));
        {
            Transaction fill;
            QSqlQuery q(Db::sharedDb());
            QVERIFY(q.prepare("insert into rw (born) values (?)"));
            for (int i = 1; i <= 450; ++i) {
                q.addBindValue(i % 7 ? QVariant(QString("19%1-05-01").arg(50 + i % 40))
                                     : QVariant(QMetaType::fromType<QString>()));
                QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            }
            QVERIFY(fill.commit());
        }
        int calls = 0;
        const auto yearsTo2000 = [&calls](const QVariantList &dates, QVariantList &out) {
            ++calls;
            const QVariant &v = dates.at(0);
            out << (v.isNull() ? QVariant() : QVariant(2000 - v.toString().left(4).toInt()));
        };
        DataSet ds(Db::shared());
        ds.setSql("select * from rw where id <= 440 order by id");
        ds.open();
        ds.setFilter("id > 2");
        ds.setFiltered(true);
        QVERIFY(ds.setRecNo(4));
        const auto changesSoFar = [&] {
            QSqlQuery q(Db::sharedDb());
            return kind == "sqlite" && q.exec("select total_changes()") && q.next()
                       ? q.value(0).toInt()
                       : 0;
        };
        const auto rewrite = [&](const DataSet::RowRewrite &compute) {
            Transaction t;
            const bool done = ds.rewriteRows({"born"}, {"age"}, compute);
            return done && t.commit();
        };
        QVERIFY(rewrite(yearsTo2000));
        QCOMPARE(calls, 438);
        QCOMPARE(ds.recNo(), 4);
        QCOMPARE(ds.fieldByName("id")->asInteger(), 6);
        QCOMPARE(ds.fieldByName("age")->asInteger(), 2000 - (1950 + 6 % 40));
        const QString written = "id > 2 and id <= 440 and id % 7 <> 0";
        QCOMPARE(rowsWhere("rw", "age is not null"), rowsWhere("rw", written));
        QCOMPARE(rowsWhere("rw", written + " and age = 2000 - (1950 + id % 40)"),
                 rowsWhere("rw", written));

        // Once more: every age is already stored, no row is written.
        const int before = changesSoFar();
        QVERIFY(rewrite(yearsTo2000));
        QCOMPARE(changesSoFar(), before);

        // An answer the column cannot take, and a failure of the computation: nothing written.
        run("update rw set age = null where id = 20");
        const auto text = [](const QVariantList &, QVariantList &out) { out << "x"; };
        QVERIFY_THROWS_EXCEPTION(DataSetError, rewrite(text));
        struct Stop {};
        int met = 0;
        const auto stop = [&met](const QVariantList &dates, QVariantList &out) {
            if (++met == 100)
                throw Stop();
            out << (dates.at(0).isNull() ? QVariant() : QVariant(1));
        };
        QVERIFY_THROWS_EXCEPTION(Stop, rewrite(stop));
        QCOMPARE(rowsWhere("rw", "age = 1"), 0);
        QCOMPARE(rowsWhere("rw", "id = 20 and age is null"), 1);
        QCOMPARE(rowsWhere("rw", "age is not null"), rowsWhere("rw", written) - 1);
    }

    // Another till deletes a row between the reading and the writing: the write says so, and
    // the caller's transaction undoes the rows written before. A library's transaction would
    // keep the other till waiting until it ends, so there the test has none, and the one
    // statement that met the missing row has stored the others.
    void rewriteRowsRowGoneElsewhere_data() { kinds(); }
    void rewriteRowsRowGoneElsewhere()
    {
        QFETCH(QString, kind);
        TIQ_OPEN_FRESH(*m_env, kind);
        const SqlDialect &d = Db::dialect();
        run(QString("create table rw (id %1, born %2, age integer)")
                .arg(d.identityColumn(), d.textType(10)));
        for (int i = 1; i <= 10; ++i)
            run(QString("insert into rw (born) values ('19%1-01-01')").arg(60 + i));
        Db::Connection &other = Db::second();
        QString error;
        QVERIFY2(other.open(Db::shared().target(), &error), qPrintable(error));
        DataSet ds(Db::shared());
        ds.setSql("select * from rw order by id");
        ds.open();
        std::optional<Transaction> tx;
        if (kind != "sqlite")
            tx.emplace();
        bool deleted = false;
        try {
            ds.rewriteRows({"born"}, {"age"}, [&](const QVariantList &dates, QVariantList &out) {
                if (!deleted)
                    deleted = QSqlQuery(other.db()).exec("delete from rw where id = 9");
                out << 2000 - dates.at(0).toString().left(4).toInt();
            });
            QFAIL("a row deleted elsewhere must not be reported as written");
        } catch (const DataSetError &e) {
            QCOMPARE(e.message(), QStringLiteral("记录已被删除或修改，未保存"));
        }
        QVERIFY(deleted);
        tx.reset();
        QCOMPARE(rowsWhere("rw", "age is not null"), kind == "sqlite" ? 9 : 0);
        QCOMPARE(rowsWhere("rw", "1 = 1"), 9);
    }

    // A value another user saves between the reading and the writing is his: the write of
    // that row is refused and his value stays, with or without a transaction around it.
    void rewriteRowsKeepsAChangeMadeElsewhere_data() { kinds(); }
    void rewriteRowsKeepsAChangeMadeElsewhere()
    {
        QFETCH(QString, kind);
        TIQ_OPEN_FRESH(*m_env, kind);
        const SqlDialect &d = Db::dialect();
        run(QString("create table rw (id %1, born %2, age integer, name %2)")
                .arg(d.identityColumn(), d.textType(10)));
        for (int i = 1; i <= 10; ++i)
            run(QString("insert into rw (born, name) values ('19%1-01-01', 'n%1')").arg(60 + i));
        run("update rw set age = 7 where id = 3");
        Db::Connection &other = Db::second();
        QString error;
        QVERIFY2(other.open(Db::shared().target(), &error), qPrintable(error));
        for (const char *column : {"age", "name"}) {
            DataSet ds(Db::shared());
            ds.setSql("select * from rw order by id");
            ds.open();
            const bool age = qstrcmp(column, "age") == 0;
            bool changed = false;
            try {
                ds.rewriteRows({"born"}, {QString::fromLatin1(column)},
                               [&](const QVariantList &dates, QVariantList &out) {
                    if (!changed) {
                        changed = QSqlQuery(other.db()).exec(
                            age ? "update rw set age = 99 where id in (3, 5)"
                                : "update rw set name = 'his' where id = 5");
                    }
                    const int years = 2000 - dates.at(0).toString().left(4).toInt();
                    out << (age ? QVariant(years) : QVariant(QString::number(years)));
                });
                QFAIL("a row changed elsewhere must not be overwritten");
            } catch (const DataSetError &e) {
                QCOMPARE(e.message(), QStringLiteral("记录已被删除或修改，未保存"));
            }
            QVERIFY(changed);
            QCOMPARE(rowsWhere("rw", age ? "id in (3, 5) and age = 99" : "id = 5 and name = 'his'"),
                     age ? 2 : 1);
        }
    }

    void joinsAreReadOnly_data() { kinds(); }
    void joinsAreReadOnly()
    {
        QFETCH(QString, kind);
        TIQ_OPEN_FRESH(*m_env, kind);
        makeGoods();
        DataSet ds(Db::shared());
        ds.setSql("select a.spid, b.mc from spxx a join spxx b on a.id = b.id");
        ds.open();
        QVERIFY(ds.isReadOnly());
        try {
            ds.edit();
            QFAIL("a join must refuse edits");
        } catch (const DataSetError &e) {
            QVERIFY(e.message().contains("只读"));
        }
    }

    // Footers over rows the set holds are summed in memory; they must read exactly as the
    // database's own sums: money exact, nulls skipped, whole sums whole, and a row being
    // inserted not counted before it is posted. The values the set reads are the ones the
    // Qt driver delivers (types and nulls), whichever way the rows were read.
    void footersOfHeldRows_data() { kinds(); }
    void footersOfHeldRows()
    {
        QFETCH(QString, kind);
        TIQ_OPEN_FRESH(*m_env, kind);
        makeGoods();
        const QString sql = "select a.spid, a.dj, a.sl, a.sl * 0.5 as half, a.mc"
                            " from spxx a join spxx b on a.id = b.id order by a.spid";
        DataSet ds(Db::shared());
        ds.setSql(sql);
        ds.open();
        QVERIFY(ds.allFetched());
        struct Case {
            const char *field;
            FooterKind kind;
            const char *text;
        };
        const Case cases[] = {
            {"dj", FooterKind::Sum, "4.05"},       {"dj", FooterKind::Average, "1.0125"},
            {"sl", FooterKind::Sum, "14"},         {"sl", FooterKind::Average, "4.67"},
            {"half", FooterKind::Sum, "7"},        {"sl", FooterKind::Count, "4"},
        };
        for (const Case &c : cases) {
            const int i = ds.fieldIndex(c.field);
            QCOMPARE(ds.aggregateText(i, c.kind), QString(c.text));
        }
        QCOMPARE(ds.aggregate(ds.fieldIndex("sl"), FooterKind::Sum).metaType().id(),
                 QMetaType::LongLong);

        // Only nulls: the sum is 0, the average nothing.
        ds.setFiltered(true);
        ds.setFilter("spid = 'B1'");
        QCOMPARE(ds.aggregate(ds.fieldIndex("sl"), FooterKind::Sum).toInt(), 0);
        QVERIFY(!ds.aggregate(ds.fieldIndex("sl"), FooterKind::Average).isValid());
        ds.setFiltered(false);

        // Values as the driver gives them, row for row.
        QSqlQuery q(Db::sharedDb());
        QVERIFY(q.exec(sql));
        for (int r = 0; q.next(); ++r) {
            for (int c = 0; c < 5; ++c) {
                const QVariant raw = q.value(c);
                const QVariant held = ds.cellValue(r, c);
                QCOMPARE(held.isNull(), raw.isNull());
                if (!raw.isNull() && ds.field(c)->kind() != FieldKind::BCD)
                    QCOMPARE(held, raw);
            }
        }

        // A row being inserted is not in the database yet, nor in the footers.
        DataSet table(Db::shared());
        table.setSql("select * from spxx");
        table.open();
        table.fetchAll();
        QVERIFY(table.append());
        table.fieldByName("spid")->setAsString("N1");
        table.fieldByName("sl")->setAsInteger(100);
        QCOMPARE(table.aggregateText(table.fieldIndex("sl"), FooterKind::Sum), QString("14"));
        QVERIFY(table.post());
        QCOMPARE(table.aggregateText(table.fieldIndex("sl"), FooterKind::Sum), QString("114"));
    }

    // Footers asked together read as each reads alone, from the database (a record being
    // edited keeps the held rows out of it): money exact, nulls skipped, a filtered set, and
    // a money sum beyond the range said in its own footers only.
    void footersAskedTogether_data() { kinds(); }
    void footersAskedTogether()
    {
        QFETCH(QString, kind);
        TIQ_OPEN_FRESH(*m_env, kind);
        makeGoods();
        DataSet ds(Db::shared());
        ds.setSql("select * from spxx order by spid");
        ds.open();
        const int dj = ds.fieldIndex("dj");
        const int sl = ds.fieldIndex("sl");
        const QList<QPair<int, FooterKind>> wanted = {
            {dj, FooterKind::Sum}, {sl, FooterKind::Average}, {dj, FooterKind::Average},
            {sl, FooterKind::Sum}, {sl, FooterKind::Count}};
        const auto alone = [&] {
            QStringList texts;
            for (const auto &w : wanted)
                texts << ds.aggregateText(w.first, w.second);
            return texts;
        };
        QVERIFY(ds.edit());
        ds.fieldByName("sl")->setAsInteger(1000);
        QCOMPARE(ds.aggregateTexts(wanted), QStringList({"4.05", "4.67", "1.0125", "14", "4"}));
        QCOMPARE(ds.aggregateTexts(wanted), alone());
        ds.cancel();

        ds.setFiltered(true);
        ds.setFilter("spid = 'B1'");
        QVERIFY(ds.edit());
        QCOMPARE(ds.aggregateTexts(wanted), QStringList({"1.5", "", "1.5", "0", "1"}));
        QCOMPARE(ds.aggregateTexts(wanted), alone());
        ds.cancel();
        ds.setFiltered(false);

        run("update spxx set dj = 900000000000000 where spid in ('A1', 'B2')");
        ds.requery();
        QVERIFY(ds.edit());
        const QString outOfRange = QStringLiteral("金额超出范围");
        QCOMPARE(ds.aggregateTexts(wanted),
                 QStringList({outOfRange, "4.67", outOfRange, "14", "4"}));
        QCOMPARE(ds.aggregateTexts(wanted), alone());
        ds.cancel();
    }

    // A server reached through ODBC (here a library file behind the SQLite ODBC driver): the
    // set finds its table and key from the statement and the driver, reads its rows, and
    // writes them back without the row ids and returned rows of the other kinds.
    // A table without a key names its rows by all their values, each compared in the form
    // the set read it: times the server keeps to the microsecond, json, and on a library a
    // text holding a NUL. Rows edit and delete, one at a time and all at once, and a change
    // another user saved meanwhile is still refused. Times the driver reads in its own way
    // (the last half millisecond of a day, 24:00) or cannot read at all (a time with its
    // zone, a local time in the client's daylight-saving gap) still name their rows.
    void keylessRowsOfEveryColumnKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QByteArray>("zone");   // the client's, where it matters
        const auto row = [](const char *name, const char *kind, const char *type,
                            const char *stored, const QByteArray &zone = {}) {
            QTest::newRow(name) << kind << type << stored << zone;
        };
        row("postgres now()", "postgres", "timestamp", "now()");
        row("postgres rounded up", "postgres", "timestamp", "'2024-03-05 10:11:12.1235'");
        row("postgres next second", "postgres", "timestamp", "'2024-03-05 10:11:12.9996'");
        row("postgres with zone", "postgres", "timestamptz", "now()");
        row("postgres in the spring gap", "postgres", "timestamp", "'2026-03-29 02:30:00'",
            "Europe/Berlin");
        row("postgres in the autumn fold", "postgres", "timestamp", "'2026-10-25 02:30:00'",
            "Europe/Berlin");
        row("postgres time", "postgres", "time", "'10:11:12.123456'");
        row("postgres time next minute", "postgres", "time", "'10:11:59.9996'");
        row("postgres time last half ms", "postgres", "time", "'23:59:59.9995'");
        row("postgres time last tick", "postgres", "time", "'23:59:59.999999'");
        row("postgres time 24:00", "postgres", "time", "'24:00:00'");
        row("postgres null time", "postgres", "time", "null");
        row("postgres time with zone", "postgres", "timetz", "'10:11:12.123456+05'");
        row("postgres null time with zone", "postgres", "timetz", "null");
        row("postgres json", "postgres", "json", "'{\"a\":  [1, 2]}'");
        row("postgres jsonb", "postgres", "jsonb", "'{\"a\": 1}'");
        row("sqlite text with NUL", "sqlite", "text", "cast(x'61006200' as text)");
    }
    void keylessRowsOfEveryColumnKind()
    {
        QFETCH(QString, kind);
        QFETCH(QString, type);
        QFETCH(QString, stored);
        QFETCH(QByteArray, zone);
        const ClientZone inZone(zone);
        TIQ_OPEN_FRESH(*m_env, kind);
        run("create table nk (spid varchar(10), sl integer, v " + type + ")");
        run("insert into nk values ('N1', 1, " + stored + "), ('N2', 2, " + stored + "), "
            "('N3', 3, " + stored + ")");
        Db::Connection &other = Db::second();
        QString error;
        QVERIFY2(other.open(Db::shared().target(), &error), qPrintable(error));
        const auto rows = [&] {
            QSqlQuery q(other.db());
            q.exec("select spid, sl from nk order by spid");
            QStringList out;
            while (q.next())
                out << q.value(0).toString() + '/' + q.value(1).toString();
            return out.join(' ');
        };
        const auto work = [&] {
            DataSet ds(Db::shared());
            ds.setSql("select * from nk order by spid");
            ds.open();
            QVERIFY(ds.edit());
            ds.fieldByName("sl")->setAsInteger(5);
            QVERIFY(ds.post());
            QVERIFY(ds.edit());   // again, over what the set wrote itself
            ds.fieldByName("sl")->setAsInteger(6);
            QVERIFY(ds.post());
            QCOMPARE(rows(), QString("N1/6 N2/2 N3/3"));

            QSqlQuery theirs(other.db());
            QVERIFY(theirs.exec("update nk set sl = 9 where spid = 'N2'"));
            QVERIFY(ds.next());
            QVERIFY(ds.edit());
            ds.fieldByName("sl")->setAsInteger(7);
            QVERIFY_THROWS_EXCEPTION(DataSetError, ds.post());
            QVERIFY(ds.cancel());
            QCOMPARE(rows(), QString("N1/6 N2/9 N3/3"));

            QVERIFY(ds.first());
            QVERIFY(ds.deleteRecord());
            QCOMPARE(rows(), QString("N2/9 N3/3"));
            ds.close();
            ds.open();
            QCOMPARE(ds.deleteAll(), 2);
            QCOMPARE(rows(), QString());
        };
        try {
            work();
        } catch (const DataSetError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    void odbcServer()
    {
        const QString file = m_env->path("odbc.tiq");
        QCOMPARE(TestDb::openFreshLibrary(*m_env, Db::shared(), "odbc.tiq"), QString());
        run("create table spxx (id integer primary key, spid varchar(10), dj money)");
        run("insert into spxx values (1, 'A1', 0.1), (2, 'A2', 0.2), (3, 'B1', null)");
        Db::closeAll();
        QString error;
        QVERIFY2(Db::shared().open(
                     Db::Target::odbcSource("Driver={SQLite3};Database=" + file + ";"), &error),
                 qPrintable(error));
        QCOMPARE(Db::shared().kind(), Db::Kind::Odbc);

        DataSet ds(Db::shared());
        ds.setSql("select * from spxx");
        ds.setSort("spid desc");
        ds.open();
        QVERIFY(!ds.isReadOnly());
        QCOMPARE(ds.baseTable(), QString("spxx"));
        QCOMPARE(ds.recordCount(), 3);
        QCOMPARE(ds.fieldByName("spid")->asString(), QString("B1"));
        // Kinds from the values the driver delivers, not from another server's type numbers.
        QCOMPARE(ds.fieldByName("id")->kind(), FieldKind::Integer);
        QCOMPARE(ds.fieldByName("spid")->kind(), FieldKind::String);
        QCOMPARE(ds.aggregate(ds.fieldIndex("id"), FooterKind::Sum).toInt(), 6);

        QVERIFY(ds.setRecNo(2));
        QVERIFY(ds.edit());
        ds.fieldByName("spid")->setAsString("A2x");
        QVERIFY(ds.post());
        QVERIFY(ds.append());
        ds.fieldByName("id")->setAsInteger(4);
        ds.fieldByName("spid")->setAsString("C1");
        QVERIFY(ds.post());
        QVERIFY(ds.first());
        QVERIFY(ds.deleteRecord());
        QCOMPARE(count("spid in ('A2x', 'C1')"), 2);
        QCOMPARE(count("spid = 'B1'"), 0);
        ds.requery();
        QCOMPARE(ds.recordCount(), 3);
        QCOMPARE(ds.fieldByName("spid")->asString(), QString("A2x"));
        QVERIFY(ds.first());
        QCOMPARE(ds.fieldByName("spid")->asString(), QString("C1"));
    }
};

QTEST_GUILESS_MAIN(TstDataSetKinds)
#include "tst_datasetkinds.moc"
