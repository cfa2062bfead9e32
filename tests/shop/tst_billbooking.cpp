#include "shop/BillBooking.h"
#include "shop/cgjh_booking.h"
#include "shop/xs_booking.h"

#include "shop/Globalsjxc.h"
#include "platform/db/Connection.h"
#include "platform/text/Currency.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QTest>

#include <functional>

// The refusals every bill kind shares, run on each kind from one table: the same shape of
// result (the error alone, nothing counted) and nothing written.

namespace {

const QDate Day(2007, 1, 5);

// What the table needs of a bill kind.
struct Kind {
    QString billNo;
    std::function<bool(const QString &)> writeLines;   // two lines totalling 150
    std::function<BillBooking(const QString &no, const char *due, int partner)> book;
    QString linesTable, billColumn;
    int partner = 0;
    QString partnerRefusal;
    int teddyQuantity = 0;
};

Kind purchase()
{
    Kind k;
    k.billNo = QStringLiteral("CJ070105010001");
    k.writeLines = [](const QString &no) {
        return WritePurchaseLine(no, true, TestShop::MusicBox, 10, Currency(12), BillDate).ok
               && WritePurchaseLine(no, false, TestShop::TeddyBear, 5, Currency(6), BillDate).ok;
    };
    k.book = [](const QString &no, const char *due, int supplier) {
        PurchaseBill b;
        b.billNo = no;
        b.date = Day;
        b.warehouseId = TestShop::MainWarehouse;
        b.warehouseName = QStringLiteral("主仓库");
        b.supplierId = supplier;
        b.supplierName = QStringLiteral("华美礼品厂");
        b.handlerId = TestShop::Employee;
        b.operatorName = QStringLiteral("admin");
        b.due = b.paid = Currency::fromString(QString::fromLatin1(due));
        b.paid -= Currency(10);
        b.discount = true;
        return BookPurchaseBill(b);
    };
    k.linesTable = QStringLiteral("jhsp");
    k.billColumn = QStringLiteral("jhid");
    k.partner = TestShop::Supplier;
    k.teddyQuantity = 5;
    k.partnerRefusal = QStringLiteral("供货商不存在，请确认!");
    return k;
}

Kind sales()
{
    Kind k;
    k.billNo = QStringLiteral("XS070105010001");
    k.writeLines = [](const QString &no) {
        return WriteSalesLine(no, true, TestShop::MusicBox, 2, Currency(35), Currency(1), BillDate).ok
               && WriteSalesLine(no, false, TestShop::TeddyBear, 2, Currency(40), Currency(1), BillDate).ok;
    };
    k.book = [](const QString &no, const char *due, int customer) {
        SalesBill b;
        b.billNo = no;
        b.date = Day;
        b.warehouseId = TestShop::MainWarehouse;
        b.warehouseName = QStringLiteral("主仓库");
        b.customerId = customer;
        b.customerName = QStringLiteral("星光商贸");
        b.handlerId = TestShop::Employee;
        b.operatorName = QStringLiteral("admin");
        b.due = b.paid = Currency::fromString(QString::fromLatin1(due));
        b.paid -= Currency(10);
        b.discount = true;
        return BookSalesBill(b);
    };
    k.linesTable = QStringLiteral("shsp");
    k.billColumn = QStringLiteral("djh");
    k.partner = TestShop::Customer;
    k.teddyQuantity = 2;
    k.partnerRefusal = QStringLiteral("客户不存在，请确认!");
    return k;
}

QString snapshot()
{
    return TestDb::snapshot({
        "select id, yfje, sfje, yhje from jhd order by id",
        "select id, yfje, sfje, yhje from lsxsd order by id",
        "select jhid, spid, sl, zje from jhsp order by jhid, spid",
        "select djh, spid, sl, zje from shsp order by djh, spid",
        "select xsid, spid, sl from lsxssp order by xsid, spid",
        "select did, je from xjyh order by did, je",
        "select djh, spid, sl from tempxsph order by djh, spid",
        "select spid, cg from tempspbd order by spid, cg",
        "select spid, ck, sl, cbj, xssl from kc order by spid, ck",
        "select id, kc from spxx order by id",
        "select id, lwje from ghsxx order by id",
        "select id, lwje from khxx order by id",
    });
}

} // namespace

class TestBillBooking : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commonRefusals_data();
    void commonRefusals();
};

void TestBillBooking::commonRefusals_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("kind");
    for (const char *engine : {"sqlite", "postgres"}) {
        for (const char *kind : {"purchase", "sales"})
            QTest::addRow("%s %s", engine, kind) << QString::fromLatin1(engine)
                                                << QString::fromLatin1(kind);
    }
}

void TestBillBooking::commonRefusals()
{
    QFETCH(QString, engine);
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, engine);
    BillDate = QDateTime(Day, QTime(10, 0));
    const Kind k = kind == QLatin1String("purchase") ? purchase() : sales();
    const QString no = k.billNo;
    QVERIFY(k.writeLines(no));
    const auto setTeddyQuantity = [&](int quantity) {
        return QStringLiteral("update %1 set sl=%2 where %3='%4' and spid='%5'")
            .arg(k.linesTable, QString::number(quantity), k.billColumn, no, TestShop::TeddyBear);
    };
    const QString header = kind == QLatin1String("purchase") ? QStringLiteral("jhd")
                                                             : QStringLiteral("lsxsd");

    struct Case {
        const char *name;
        QString arrange, restore;     // statements around the save
        QString billNo;
        const char *due;
        int partner;
        QString error;
    };
    const Case cases[] = {
        {"number already booked",
         QStringLiteral("insert into %1(id, yfje, sfje) values('%2', 5, 5)").arg(header, no),
         QStringLiteral("delete from %1 where id='%2'").arg(header, no), no, "150", k.partner,
         QStringLiteral("号%1已被其他单据使用，本单未保存，请重新开单!").arg(no)},
        {"partner unknown", {}, {}, no, "150", 999, k.partnerRefusal},
        {"no lines", {}, {}, no.left(12) + QStringLiteral("99"), "0", k.partner,
         QStringLiteral("没有商品，本单未保存!")},
        {"goods missing", QStringLiteral("update %1 set spid='NOSUCH' where spid='%2' and %3='%4'")
                              .arg(k.linesTable, TestShop::TeddyBear, k.billColumn, no),
         QStringLiteral("update %1 set spid='%2' where spid='NOSUCH'")
             .arg(k.linesTable, TestShop::TeddyBear),
         no, "150", k.partner, QStringLiteral("商品NOSUCH不存在，本单未保存!")},
        {"quantity not above 0", setTeddyQuantity(0), setTeddyQuantity(k.teddyQuantity), no,
         "150", k.partner, QStringLiteral("泰迪熊（0201001）的数量不能为0")},
        {"quantity below 0", setTeddyQuantity(-1), setTeddyQuantity(k.teddyQuantity), no,
         "150", k.partner, QStringLiteral("泰迪熊（0201001）的数量必须大于0")},
        {"lines no longer add up", {}, {}, no, "149.99", k.partner,
         QStringLiteral("的商品已被修改（金额150元，应付149.99元）")},
        // After the amounts were worked out and the header written.
        {"journal write fails", QStringLiteral("alter table tempxsph rename to tempxsph_away"),
         QStringLiteral("alter table tempxsph_away rename to tempxsph"), no, "150", k.partner,
         QString()},
    };
    for (const Case &c : cases) {
        if (!c.arrange.isEmpty())
            QVERIFY2(TestDb::exec(c.arrange), c.name);
        const QString before = snapshot();
        const BillBooking r = k.book(c.billNo, c.due, c.partner);
        const QString after = snapshot();
        QVERIFY2(!r.error.isEmpty(), c.name);
        if (!c.restore.isEmpty())
            QVERIFY2(TestDb::exec(c.restore), c.name);
        QVERIFY2(!r.ok && r.error.contains(c.error),
                 qPrintable(QString::fromUtf8(c.name) + QStringLiteral(": ") + r.error));
        // The result holds the error alone, whatever the kind.
        QCOMPARE(r.lines, 0);
        QCOMPARE(r.difference, Currency());
        QCOMPARE(r.discountGranted, Currency());
        QCOMPARE(after, before);
    }
    const BillBooking r = k.book(no, "150", k.partner);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.lines, 2);
    QCOMPARE(r.discountGranted, Currency(10));
}

QTEST_GUILESS_MAIN(TestBillBooking)
#include "tst_billbooking.moc"
