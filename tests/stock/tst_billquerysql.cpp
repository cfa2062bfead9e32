/*
 * Runs the statements behind the bill query windows on SQLite and PostgreSQL and expects the same
 * rows from both. A builder returns the SQL text and fills a parameter map; list() executes the
 * two together on the shared connection and turns the result into sorted lines of text. Since the
 * builders write no connection details themselves, the shop opened for the current kind decides
 * which database answers, so it must be open and filled before a statement is run.
 */
#include "stock/BillQuerySql.h"

#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "platform/text/Currency.h"
#include "BillQueryFixture.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QSqlQuery>
#include <QTest>

using namespace BillQueryFixture;

namespace {

// The listed rows as sorted "a|b|c" lines of the named columns, numbers in their shortest
// form.
QStringList list(const QString &sql, const QVariantMap &params, const QStringList &columns)
{
    QStringList out;
    QSqlQuery q = Db::run(Db::shared(), sql, Db::named(params));
    while (q.next()) {
        QStringList cells;
        for (const QString &c : columns) {
            const QVariant v = q.value(c);
            // Any text that reads as a number goes through Currency, so 3.5 and 3.50 compare equal
            // across the databases. An empty text does not parse and stays empty, which keeps it
            // apart from null, shown as "-".
            bool number = false;
            v.toString().toDouble(&number);
            cells << (v.isNull() ? QStringLiteral("-")
                      : number   ? Currency::fromVariant(v).toString()
                                 : v.toString());
        }
        out << cells.join(QLatin1Char('|'));
    }
    // The statements ask for no order.
    out.sort();
    return out;
}

// Sorted like every result of list(), so expected numbers must be written in ascending order.
// Duplicates are kept: a bill listed twice by a join fails the comparison.
QStringList ids(const QString &sql, const QVariantMap &params)
{
    return list(sql, params, {QStringLiteral("id")});
}

} // namespace

class TestBillQuerySql : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void purchaseList_data() { addKinds(); }
    void purchaseList();
    void purchaseColumns_data() { addKinds(); }
    void purchaseColumns();
    void salesList_data() { addKinds(); }
    void salesList();
    void salesColumns_data() { addKinds(); }
    void salesColumns();
    void lines_data() { addKinds(); }
    void lines();

private:
    // Gives a test one run per database kind. Qt pairs a test with the function of the same name
    // ending in _data, so a new test needs its own one-line declaration above.
    static void addKinds()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("sqlite") << QStringLiteral("sqlite");
        QTest::newRow("postgres") << QStringLiteral("postgres");
    }
};

// One shop per database kind, every case of the table run on it.
void TestBillQuerySql::purchaseList()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    QVERIFY(purchases());
    struct Case {
        const char *name;
        PurchaseQueryKind choice;
        QString text;
        QStringList expected;
    };
    // Sorted, with the three purchases first, so mid(0, 3) below means the purchases alone. The
    // period starts on 1 January, which leaves out the bill of 31 December.
    const QStringList all = {"CJ20070103001", "CJ20070104001", "CJ20070105001", "CT20070105001"};
    using K = PurchaseQueryKind;
    // The wildcard cases are chosen to fail if the text were not escaped. "50%" would then find
    // the bills of 5 January, whose numbers contain "50" in 20070105001, and "CJ_" would find
    // every purchase.
    const QList<Case> cases = {
        {"all, the last day's return listed", K::All, QString(), all},
        {"purchases", K::Purchases, QString(), all.mid(0, 3)},
        {"returns", K::Returns, QString(), {"CT20070105001"}},
        {"date digits narrow both kinds", K::All, "20070105", {"CJ20070105001", "CT20070105001"}},
        {"part of a supplier name", K::All, "远东", {"CJ20070104001", "CT20070105001"}},
        {"quote, case-blind", K::All, "o'brien", {"CJ20070103001"}},
        {"percent is literal", K::All, "50%", {}},
        {"underscore is literal", K::Purchases, "CJ_", {}},
        {"number case-blind", K::Purchases, "cj2007010", all.mid(0, 3)},
        {"blanks do not filter", K::All, "   ", all},
    };
    for (const Case &c : cases) {
        // A fresh map per case, so that a value bound for one text cannot leak into the next.
        QVariantMap params;
        const QString sql = PurchaseQuerySql(c.choice, QDate(2007, 1, 1), Today, c.text, &params);
        const QStringList got = ids(sql, params);
        // One test run covers the whole table, so the message has to name the case that failed.
        QVERIFY2(got == c.expected, qPrintable(QLatin1String(c.name) + QStringLiteral(": ")
                                               + got.join(QLatin1Char(','))));
    }
}

void TestBillQuerySql::purchaseColumns()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    QVERIFY(purchases());
    QVariantMap params;
    // Starting on 4 January leaves three bills: one with broken references, one complete and one
    // return.
    const QString sql = PurchaseQuerySql(PurchaseQueryKind::All, QDate(2007, 1, 4), Today,
                                         QString(), &params);
    // A missing warehouse and handler 0 list with empty names; a return's discount is 0.
    QCOMPARE(list(sql, params, {"id", "ghsmc", "ckmc", "yfje", "sfje", "qkje", "yhje", "djlx",
                                "ygmc", "czy", "ghs"}),
             QStringList({"CJ20070104001|远东工艺品公司||40|0|40|0|采购进货||admin|2",
                          "CJ20070105001|华美礼品厂|主仓库|300|100|200|10|采购进货|张三|admin|1",
                          "CT20070105001|远东工艺品公司|主仓库|50|50|0|0|采购退货|李四|admin|2"}));
}

void TestBillQuerySql::salesList()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    QVERIFY(sales());
    struct Case {
        const char *name;
        bool returns;
        QDate from;
        QString text;
        QStringList expected;
    };
    // The held till bill appears in no expected list, whichever period or kind is asked for.
    // "O'Brien" matches nothing here; the case shows that the quote does not break the statement.
    const QList<Case> cases = {
        {"opening: today's sales and returns, no held bill", true, Today, QString(),
         {"XS20070105001", "XS20070105002", "XT20070105001", "XT20070105002"}},
        {"query: sales alone", false, QDate(2007, 1, 1), QString(),
         {"XS20070104001", "XS20070105001", "XS20070105002"}},
        {"member's name", false, Today, "王五", {"XS20070105002"}},
        {"customer's name, both kinds", true, Today, "星光", {"XS20070105001", "XT20070105001"}},
        {"number case-blind", false, Today, "xs20070105", {"XS20070105001", "XS20070105002"}},
        {"quote", false, Today, "O'Brien", {}},
        {"blanks", false, Today, " ", {"XS20070105001", "XS20070105002"}},
    };
    for (const Case &c : cases) {
        QVariantMap params;
        const QString sql = SalesQuerySql(c.from, Today, c.text, c.returns, &params);
        const QStringList got = ids(sql, params);
        QVERIFY2(got == c.expected, qPrintable(QLatin1String(c.name) + QStringLiteral(": ")
                                               + got.join(QLatin1Char(','))));
    }
}

void TestBillQuerySql::salesColumns()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    QVERIFY(sales());
    QVariantMap params;
    const QString sql = SalesQuerySql(Today, Today, QString(), true, &params);
    // The till rows show the member's name but a null customer id, although the bill stores 10000
    // there. The first return is stored with a discount of 2 and lists 0, while the till sale
    // keeps its 3.5.
    QCOMPARE(list(sql, params, {"id", "khmc", "ckmc", "yfje", "sfje", "qkje", "yhje", "djlx",
                                "ygmc", "khid"}),
             QStringList({"XS20070105001|星光商贸|主仓库|120|100|20|0|商品销售|张三|2",
                          "XS20070105002|王五|主仓库|35|35|0|3.5|POS销售||-",
                          "XT20070105001|星光商贸|主仓库|30|30|0|0|商品退货|张三|2",
                          "XT20070105002|王五|分店仓库|35|35|0|0|POS退货|张三|-"}));
}

// Each listed kind reads its own lines table.
void TestBillQuerySql::lines()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    QVERIFY(purchases());
    QVERIFY(sales());
    const QStringList columns = {"spmc", "dj1", "sl", "zje1"};
    // The bill number is used twice: the builder chooses the lines table from it, and the
    // statement takes it as the bound value dh. The paired numbers below differ only in their
    // letters, such as CJ and CT, so those alone decide the table.
    auto linesOf = [&](const QString &sql, const QString &billNo) {
        return list(sql, {{QStringLiteral("dh"), billNo}}, columns);
    };
    QCOMPARE(linesOf(PurchaseQueryLinesSql("CJ20070105001"), "CJ20070105001"),
             QStringList{"音乐盒|20|15|300"});
    QCOMPARE(linesOf(PurchaseQueryLinesSql("CT20070105001"), "CT20070105001"),
             QStringList{"泰迪熊|25|2|50"});
    QCOMPARE(linesOf(SalesQueryLinesSql("XS20070105001"), "XS20070105001"),
             QStringList{"音乐盒|40|3|120"});
    QCOMPARE(linesOf(SalesQueryLinesSql("XT20070105001"), "XT20070105001"),
             QStringList{"泰迪熊|30|1|30"});
}

// No widgets are involved, so a main without a GUI is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestBillQuerySql)
#include "tst_billquerysql.moc"
