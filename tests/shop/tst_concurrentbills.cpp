#include "shop/BillShared.h"
#include "shop/cgjh_booking.h"

#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/text/Currency.h"
#include "shop/Globalsjxc.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QSqlQuery>
#include <QTest>

// Two copies of the program (or two tills) on one shop: what one books, the other sees at its
// next read and books beside; a till stopped inside its save holds the others up for a bounded
// time only, and they say why.
namespace {

const QDate Day(2007, 1, 5);

PurchaseBill owedBill(const QString &no, const char *due)
{
    PurchaseBill b;
    b.billNo = no;
    b.date = Day;
    b.warehouseId = TestShop::MainWarehouse;
    b.warehouseName = QStringLiteral("主仓库");
    b.supplierId = TestShop::Supplier;
    b.supplierName = QStringLiteral("华美礼品厂");
    b.handlerId = TestShop::Employee;
    b.handlerName = QStringLiteral("张三");
    b.operatorName = QStringLiteral("admin");
    b.due = Currency::fromString(QString::fromLatin1(due));
    return b;   // nothing paid: the whole amount is owed to the supplier
}

// One line of ten music boxes at the price: the bill's due amount is ten times it.
QString writeLine(const QString &no, const char *price, Db::Connection &c)
{
    const PurchaseLineWrite w = WritePurchaseLine(no, true, TestShop::MusicBox, 10,
                                                  Currency::fromString(QString::fromLatin1(price)), BillDate, c);
    return w.ok && w.billNo == no ? QString() : w.error + QStringLiteral(" ") + w.billNo;
}

Currency balanceShown(DataSet &suppliers)
{
    if (!suppliers.Locate(QStringLiteral("id"), TestShop::Supplier))
        return Currency::fromString(QStringLiteral("-999999"));
    return suppliers.fieldByName(QStringLiteral("lwje"))->asCurrency();
}

} // namespace

class TestConcurrentBills : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { BillDate = QDateTime(Day, QTime(10, 0)); }
    void secondCopyBooksFirstSeesAndBooks();
    void frozenTillRefusedInChinese();
    void typedSearchTexts_data();
    void typedSearchTexts();
};

// The first copy keeps the supplier list open (as its window does) while the second copy books
// a bill on the same library file: the first shows the new debt on refresh and books its own.
void TestConcurrentBills::secondCopyBooksFirstSeesAndBooks()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    Db::Connection &other = Db::second();
    QString error;
    QVERIFY2(other.open(Db::Target::library(Db::shared().target().file), &error),
             qPrintable(error));

    DataSet suppliers(Db::shared());
    suppliers.setSql(QStringLiteral("select id, ghsmc, lwje from ghsxx order by id"));
    suppliers.open();
    const Currency before = balanceShown(suppliers);

    const QString theirs = QStringLiteral("CJ070105010001");
    QCOMPARE(writeLine(theirs, "8.47", other), QString());
    const PurchaseBooking booked = BookPurchaseBill(owedBill(theirs, "84.70"), other);
    QVERIFY2(booked.ok, qPrintable(booked.error));

    suppliers.requery();
    QCOMPARE(balanceShown(suppliers), before - Currency::fromString(QStringLiteral("84.70")));

    const QString ours = QStringLiteral("CJ070105010002");
    QCOMPARE(writeLine(ours, "1.00", Db::shared()), QString());
    const PurchaseBooking mine = BookPurchaseBill(owedBill(ours, "10.00"));
    QVERIFY2(mine.ok, qPrintable(mine.error));
    suppliers.requery();
    QCOMPARE(balanceShown(suppliers), before - Currency::fromString(QStringLiteral("94.70")));
    QCOMPARE(TestDb::scalar("select count(*) from jhd").toInt(), 2);
    other.close();
}

// A till stopped inside its save holds the bill-number lock. Another till's save waits the
// lock timeout, is refused in Chinese and writes nothing; once the lock is free it books.
void TestConcurrentBills::frozenTillRefusedInChinese()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("postgres"));
    Db::Target target = Db::shared().target();
    target.lockTimeoutMs = 300;
    QString error;
    QVERIFY2(Db::shared().open(target, &error), qPrintable(error));
    const QString no = QStringLiteral("CJ070105010001");
    QCOMPARE(writeLine(no, "2.00", Db::shared()), QString());

    Db::Connection &frozen = Db::second();
    QVERIFY2(frozen.open(target, &error), qPrintable(error));
    QVERIFY(frozen.beginTransaction(&error));
    LockBillNumbers(frozen);

    const QString before = TestDb::snapshot({
        "select id, ghs, yfje from jhd order by id",
        "select jhid, spid, sl from jhsp order by jhid, spid",
        "select spid, ck, sl, cbj from kc order by spid, ck",
        "select id, lwje from ghsxx order by id",
    });
    const PurchaseBooking refused = BookPurchaseBill(owedBill(no, "20.00"));
    QVERIFY(!refused.ok);
    QCOMPARE(refused.error, BillLockRefusal);
    QCOMPARE(BillLockRefusal, QStringLiteral("另一台收银机正在保存单据，请稍后再试"));
    QCOMPARE(TestDb::snapshot({
                 "select id, ghs, yfje from jhd order by id",
                 "select jhid, spid, sl from jhsp order by jhid, spid",
                 "select spid, ck, sl, cbj from kc order by spid, ck",
                 "select id, lwje from ghsxx order by id",
             }),
             before);

    QVERIFY(frozen.rollbackTransaction(&error));
    frozen.close();
    const PurchaseBooking booked = BookPurchaseBill(owedBill(no, "20.00"));
    QVERIFY2(booked.ok, qPrintable(booked.error));
}

void TestConcurrentBills::typedSearchTexts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("found");
    for (const char *kind : {"sqlite", "postgres"}) {
        const QString k = QString::fromLatin1(kind);
        QTest::newRow(qPrintable(k + " NUL")) << k << QString(QStringLiteral("华美") + QChar(u'\0'))
                                             << QStringList{QStringLiteral("华美礼品厂")};
        // Beyond SQLite's pattern limit (50,000 bytes) if it were passed whole.
        QTest::newRow(qPrintable(k + " long")) << k << QString(20000, u'华') << QStringList{};
        QTest::newRow(qPrintable(k + " long after a name"))
            << k << QString(QStringLiteral("华美礼品厂") + QString(500, u' ')) << QStringList{};
    }
}

// Typed search texts lose NUL characters and are cut to a bounded length before they are
// bound: the search answers instead of failing with the engine's text.
void TestConcurrentBills::typedSearchTexts()
{
    QFETCH(QString, kind);
    QFETCH(QString, typed);
    QFETCH(QStringList, found);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    QStringList names;
    QSqlQuery q = SearchSuppliers(typed);
    while (q.next())
        names << q.value(1).toString();
    QCOMPARE(names, found);
    QCOMPARE(ContainsPattern(QString(1000, u'a')).size(), SearchTextLimit + 2);
}

QTEST_GUILESS_MAIN(TestConcurrentBills)
#include "tst_concurrentbills.moc"
