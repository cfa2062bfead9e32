#include "pos/PosSalesData.h"

#include "platform/db/Statement.h"
#include "shop/Globalsjxc.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {

const QDate Day(2026, 6, 10);
const QString TillSale = QStringLiteral("XS260610010001");
const QString MemberSale = QStringLiteral("XS260610010002");   // booked at 23:59:59
const QString HeldBill = QStringLiteral("XS260610010003");
const QString NextDaySale = QStringLiteral("XS260611010001");
const QString EntrySale = QStringLiteral("XS20260610001");     // of the sales entry

bool header(const QString &table, const QString &id, int kh, const QString &date, bool till)
{
    return TestDb::exec(QStringLiteral("insert into %1(id,kh,ck,jbr,xsrq,zt,czy,yfje,sfje)"
                                       " values(?,?,1,1,?,?,'admin',0,0)")
                            .arg(table),
                        {id, kh, date, till ? QVariant(QStringLiteral("pos")) : QVariant()});
}

bool saleLine(const QString &bill, const QString &spid, double price, int quantity,
              double rate)
{
    return TestDb::exec("insert into lsxssp(xsid,spid,dj,sl,zje,dzl,zhje,czy)"
                        " values(?,?,?,?,?,?,?,'admin')",
                        {bill, spid, price, quantity, price * quantity, rate,
                         price * quantity * rate});
}

bool returnLine(const QString &bill, const QString &spid, double price, int quantity)
{
    return TestDb::exec("insert into xsthsp(xsid,spid,dj,sl,zje,dzl,zhje) values(?,?,?,?,?,1,?)",
                        {bill, spid, price, quantity, price * quantity, price * quantity});
}

// On the day: a walk-in till sale (the music box 2 at 10.00 at rate 0.9, a teddy bear), a
// member's till sale at the day's last second, a held bill, a sales-entry bill, a till return
// of one teddy bear and a sales-entry return; the next day another till sale.
bool fixture()
{
    const QString day = Db::day(Day);
    return header("lsxsd", TillSale, TestShop::WalkInCustomer, day, true)
           && saleLine(TillSale, TestShop::MusicBox, 10, 2, 0.9)
           && saleLine(TillSale, TestShop::TeddyBear, 58, 1, 1)
           && header("lsxsd", MemberSale, TestShop::Member, day + " 23:59:59", true)
           && saleLine(MemberSale, TestShop::MusicBox, 35, 1, 1)
           && header("lsxsd", HeldBill, 0, day, true)
           && saleLine(HeldBill, TestShop::MusicBox, 35, 5, 1)
           && header("lsxsd", EntrySale, TestShop::Customer, day, false)
           && saleLine(EntrySale, TestShop::TeddyBear, 58, 3, 1)
           && header("lsxsd", NextDaySale, TestShop::WalkInCustomer, "2026-06-11", true)
           && saleLine(NextDaySale, TestShop::MusicBox, 35, 1, 1)
           && header("xsthd", "XT260610010001", TestShop::WalkInCustomer, day, true)
           && returnLine("XT260610010001", TestShop::TeddyBear, 58, 1)
           && header("xsthd", "XT20260610001", TestShop::Customer, day, false)
           && returnLine("XT20260610001", TestShop::MusicBox, 35, 2);
}

// The statement's rows as "field=value" texts of the named fields, money as plain numbers.
QStringList rows(PosSalesStatement which, const QDate &from, const QDate &to,
                 const QStringList &fields)
{
    QVariantMap params;
    const QString sql = PosSalesSql(which, from, to, &params);
    QSqlQuery q = Db::run(Db::shared(), sql, Db::named(params));
    QStringList out;
    while (q.next()) {
        QStringList cells;
        for (const QString &f : fields) {
            const QVariant v = q.value(f);
            cells << (f == QLatin1String("spid") || f == QLatin1String("spmc")
                              || f == QLatin1String("xsrq")
                          ? v.toString()
                          : Currency::fromVariant(v).toString());
        }
        out << cells.join(QLatin1Char(' '));
    }
    return out;
}

} // namespace

class TestPosSalesData : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void kinds_data();
    void salesQuery_data() { kinds_data(); }
    void salesQuery();
    void receiptBills_data() { kinds_data(); }
    void receiptBills();
};

void TestPosSalesData::kinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

void TestPosSalesData::salesQuery()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    QVERIFY(fixture());
    const QString mb = TestShop::MusicBox, tb = TestShop::TeddyBear;
    const QStringList lineFields{"spid", "dj", "sl", "dzl", "zhje"};
    const QStringList sumFields{"spid", "spmc", "sl", "zje"};

    // The day: the till's two sales (the one at 23:59:59 counted), the detail at the money
    // taken and the sums of the same; the held bill and the sales-entry bill in neither.
    QCOMPARE(rows(PosSalesStatement::SaleLines, Day, Day, lineFields),
             QStringList({mb + " 10 2 0.9 18", tb + " 58 1 1 58", mb + " 35 1 1 35"}));
    QCOMPARE(rows(PosSalesStatement::SaleLines, Day, Day, {"xsrq", "spmc"}).first(),
             QStringLiteral("2026-06-10 音乐盒"));
    QCOMPARE(rows(PosSalesStatement::SaleSums, Day, Day, sumFields),
             QStringList({mb + " 音乐盒 3 53", tb + " 泰迪熊 1 58"}));
    // The till's return only, on its refunded amount.
    QCOMPARE(rows(PosSalesStatement::ReturnLines, Day, Day, {"spid", "dj", "sl", "zje"}),
             QStringList({tb + " 58 1 58"}));
    QCOMPARE(rows(PosSalesStatement::ReturnSums, Day, Day, sumFields),
             QStringList({tb + " 泰迪熊 1 58"}));

    // Periods: the next day alone; one ending the day before; a span over both days.
    QCOMPARE(rows(PosSalesStatement::SaleLines, Day.addDays(1), Day.addDays(1), lineFields),
             QStringList({mb + " 35 1 1 35"}));
    QCOMPARE(rows(PosSalesStatement::ReturnLines, Day.addDays(1), Day.addDays(1), {"spid"}),
             QStringList());
    for (int i = 0; i < 4; ++i)
        QVERIFY(rows(PosSalesStatement(i), Day.addDays(-30), Day.addDays(-1), {"spid"})
                    .isEmpty());
    QCOMPARE(rows(PosSalesStatement::SaleSums, Day, Day.addDays(1), sumFields),
             QStringList({mb + " 音乐盒 4 88", tb + " 泰迪熊 1 58"}));
}

void TestPosSalesData::receiptBills()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    QVERIFY(fixture());
    // A line of goods since removed from the list is left out, as GetSaleGoodsNames leaves it.
    QVERIFY(saleLine(TillSale, QStringLiteral("gone"), 1, 1, 1));

    const QList<ReceiptBill> bills = ReadReceiptBills(Day);
    QStringList listed;
    for (const ReceiptBill &b : bills) {
        listed << b.id + ": " + b.goodsNames;
        QCOMPARE(b.goodsNames, GetSaleGoodsNames(b.id));
    }
    // The sales-entry bill and the till's two; neither the held bill nor the next day's sale.
    QCOMPARE(listed, QStringList({EntrySale + ": 泰迪熊", TillSale + ": 音乐盒 泰迪熊",
                                  MemberSale + ": 音乐盒"}));
    QCOMPARE(ReadReceiptBills(Day.addDays(1)).size(), 1);
    QVERIFY(ReadReceiptBills(Day.addDays(-1)).isEmpty());
}

QTEST_GUILESS_MAIN(TestPosSalesData)
#include "tst_possalesdata.moc"
