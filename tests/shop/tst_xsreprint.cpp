/*
 * Checks how a stored sales bill or return becomes a print job again, from reading the bill to
 * choosing the template and filling the variables. Rows are built by hand with saleRow or read
 * with ReadSalesReprintRow, go through SalesReprintJob, and the job's variables are then looked up
 * by name; one test carries on through PrepareBill to the text of the page. Tests that build a job
 * open a shop and insert their bills first, because contacts, debts and pay kinds come from the
 * database and not from the row handed in.
 */
#include "shop/xs_reprint.h"

#include "platform/report/PreparedReport.h"
#include "platform/text/Currency.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// A name the job does not hold gives "<unset>", which differs from an empty value. Comparing the
// result with QString() therefore proves that the variable is present and empty, not merely
// absent.
QString variable(const BillPrintJob &job, const QString &name)
{
    for (const auto &v : job.variables)
        if (v.first == name)
            return v.second;
    return QStringLiteral("<unset>");
}

// The bill number follows from djlx: a kind ending in 退货 gets the XT number, every other kind the
// XS number. paymentSentence and tillBill insert bills under these same numbers, so changing one
// here means changing their inserts too. Passing std::nullopt as id makes a member's bill, which
// has no customer row.
SalesReprintRow saleRow(const QString &customer, std::optional<int> id, Currency due,
                        Currency paid, const QString &djlx = QStringLiteral("商品销售"))
{
    SalesReprintRow r;
    r.id = djlx.endsWith(QStringLiteral("退货")) ? QStringLiteral("XT20070105001")
                                                 : QStringLiteral("XS20070105001");
    r.djlx = djlx;
    r.warehouse = QStringLiteral("主仓库");
    r.date = QDate(2007, 1, 5);
    r.due = due;
    r.paid = paid;
    r.handler = QStringLiteral("张三");
    r.operatorName = QStringLiteral("admin");
    r.customerName = customer;
    r.customerId = id;
    return r;
}

// Puts a template from the source tree into the environment's report folder. QFile::copy does not
// overwrite, so a second copy of the same name returns false, as does a missing source when
// TIQ_SOURCE_DIR is not set properly.
bool copyTemplate(const TestEnv &env, const QString &name)
{
    QDir().mkpath(env.path(QStringLiteral("report")));
    return QFile::copy(qEnvironmentVariable("TIQ_SOURCE_DIR") + QStringLiteral("/resources/report/")
                           + name,
                       env.path(QStringLiteral("report/") + name));
}

} // namespace

// Qt Test runs each private slot as a test, except that readBill_data only supplies the rows for
// readBill. The class has no members and no init slot; what a test needs it sets up itself, so the
// tests do not depend on their order.
class TestXsReprint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void templateChoice();
    void paymentSentence();
    void tillBill();
    void companyShortName();
    void readBill_data();
    void readBill();
};

// The till kind outranks the number: an XT number with POS退货 gives posxs.rmf and not xstd.rmf.
// Upper and lower case make no difference in the POS prefix or in the number's letters. These rows
// name no member; readBill covers the member's till sale, which goes to poshy.rmf.
void TestXsReprint::templateChoice()
{
    const struct {
        const char *id, *djlx, *file;
    } cases[] = {
        {"XS20070105002", "POS销售", "posxs.rmf"},
        {"XT20070105002", "POS退货", "posxs.rmf"},
        {"XT20070105002", "pos退货", "posxs.rmf"},
        {"XS20070105001", "商品销售", "xsdd.rmf"},
        {"xs20070105001", "商品销售", "xsdd.rmf"},
        {"XT20070105001", "商品退货", "xstd.rmf"},
    };
    for (const auto &c : cases) {
        SalesReprintRow r;
        // The literals hold Chinese text as UTF-8 bytes, so they must be decoded as such before
        // they are compared.
        r.id = QString::fromUtf8(c.id);
        r.djlx = QString::fromUtf8(c.djlx);
        QCOMPARE(SalesReprintTemplate(r), QString::fromUtf8(c.file));
    }
}

// The amount sentence counts the customer's whole balance only for a named customer who still
// owes on this bill; the contacts are the bill's own customer's, empty for a member's bill.
void TestXsReprint::paymentSentence()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    // The customer owes 300 from an old sale and 20 on this one; a second customer shares the
    // name and owes nothing.
    QVERIFY(TestDb::exec("insert into khxx(id,khmc,jm,lxr) values (3,'星光商贸','xg','别人')"));
    // The 320 expected below is (300 - 0 - 0) + (120 - 100 - 0), so the bill being printed counts
    // in the total. The "named, paid" case hands in 120 paid while the table still says 100, and
    // no debt is printed: the row's amounts decide whether the total appears.
    QVERIFY(TestDb::exec("insert into lsxsd(id,kh,ck,xsrq,jbr,czy,yfje,sfje,yhje) values"
                         " ('XS20061201001',2,1,'2006-12-01',1,'admin',300,0,0),"
                         " ('XS20070105001',2,1,'2007-01-05',1,'admin',120,100,0)"));
    const Currency c120(120), c100(100);
    const struct {
        const char *name;
        SalesReprintRow row;
        QString yfje, lxr;
    } cases[] = {
        {"walk-in", saleRow(QStringLiteral("散客"), TestShop::WalkInCustomer, c120, c100),
         QStringLiteral("应付金额:120元，实付金额:100元。"), QString()},
        {"named, owing", saleRow(QStringLiteral("星光商贸"), TestShop::Customer, c120, c100),
         QStringLiteral("应付金额:120元，实付金额:100元，总欠款:320元。"), QStringLiteral("赵先生")},
        {"named, paid", saleRow(QStringLiteral("星光商贸"), TestShop::Customer, c120, c120),
         QStringLiteral("应付金额:120元，实付金额:120元。"), QStringLiteral("赵先生")},
        {"member", saleRow(QStringLiteral("王五"), std::nullopt, c120, c100),
         QStringLiteral("应付金额:120元，实付金额:100元。"), QString()},
        {"return, amounts without sign",
         saleRow(QStringLiteral("散客"), TestShop::WalkInCustomer, Currency::fromVariant(-10.5), Currency::fromVariant(-10.5),
                 QStringLiteral("商品退货")),
         QStringLiteral("应付金额:10.5元，实付金额:10.5元。"), QString()},
    };
    for (const auto &c : cases) {
        const BillPrintJob job = SalesReprintJob(c.row, nullptr);
        // Unlike a plain comparison, a failure here names the case and shows the sentence that
        // came out.
        QVERIFY2(variable(job, "yfje") == c.yfje,
                 qPrintable(QLatin1String(c.name) + variable(job, "yfje")));
        // Customer 3 has the same name but the contact 别人, so finding 赵先生 proves the lookup goes
        // by customer id.
        QVERIFY2(variable(job, "lxr") == c.lxr, c.name);
        // The amount in words is made from paid with its sign, so the return is compared with the
        // words for -10.5 although its sentence shows 10.5.
        QCOMPARE(variable(job, "sfje"), MoneyToChinese(c.row.paid));
        QCOMPARE(variable(job, "khmc"), c.row.customerName);
        QCOMPARE(job.state, std::optional<QString>(QStringLiteral("[已审核]")));
        QCOMPARE(job.missing, MissingTemplateMessage::FullPath);
    }
}

// A till receipt printed again shows what the customer's receipt showed: the kind paid with,
// as stored, and the change from the stored amounts.
void TestXsReprint::tillBill()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    // A sale keeps its pay kind in fkfs and a return in zffs, so the job has to read the right
    // column for each table. Here 2 must print as 储值卡 and 1 as 现金. Neither bill has a member card
    // number, and the name 王五 alone leaves the template at posxs.rmf.
    QVERIFY(TestDb::exec("insert into lsxsd(id,kh,ck,xsrq,jbr,czy,zt,fkfs,yfje,sfje) values"
                         " ('XS20070105001',10000,1,'2007-01-05',1,'admin','pos',2,35,50)"));
    QVERIFY(TestDb::exec("insert into xsthd(id,kh,ck,xsrq,jbr,czy,zt,zffs,yfje,sfje) values"
                         " ('XT20070105001',1,1,'2007-01-05',1,'admin','pos',1,-12,-12)"));
    // The change is paid less due: 50 - 35 gives 15.00, and the return's -12 less -12 gives 0.00.
    // The return's stored amounts are negative but print without the sign.
    const struct {
        const char *djlx, *fkfs, *yfje, *fk, *zl;
        Currency due, paid;
    } cases[] = {
        {"POS销售", "储值卡", "35.00", "50.00", "15.00", Currency(35), Currency(50)},
        {"POS退货", "现金", "12.00", "12.00", "0.00", Currency(-12), Currency(-12)},
    };
    for (const auto &c : cases) {
        const BillPrintJob job = SalesReprintJob(
            saleRow(QStringLiteral("王五"), std::nullopt, c.due, c.paid,
                    QString::fromUtf8(c.djlx)),
            nullptr);
        QCOMPARE(job.templateName, QStringLiteral("posxs.rmf"));
        // With two decimals, as the receipt printed them.
        QCOMPARE(variable(job, "yfje"), QString::fromUtf8(c.yfje));
        QCOMPARE(variable(job, "fk"), QString::fromUtf8(c.fk));
        QCOMPARE(variable(job, "fkfs"), QString::fromUtf8(c.fkfs));
        QCOMPARE(variable(job, "zl"), QString::fromUtf8(c.zl));
        QVERIFY(!job.state);   // the receipt has no state line
        QCOMPARE(variable(job, "lxdh"), QString());
    }
    // A kind the till never stores prints as nothing rather than as a wrong word.
    QCOMPARE(PosPayKindText(0), QString());
    QCOMPARE(PosPayKindText(6), QString());
}

// The sales reprints print the company's short name where the other bills print its full name.
void TestXsReprint::companyShortName()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    // The template has to be in the report folder before PrepareBill is called below.
    QVERIFY(copyTemplate(env, QStringLiteral("xsdd.rmf")));
    QVERIFY(TestDb::exec("update gsxx set gsmc='深圳市礼品有限公司', gsjc='礼品小铺',"
                         " lxdh='0755-8888', lxdz='福田区'"));
    // The table is handed over by address, so it is a local that outlives the PrepareBill call.
    Report::MemoryTable lines({QStringLiteral("spmc"), QStringLiteral("sl")});
    lines.addRow({QStringLiteral("音乐盒"), 1});
    const auto prepared = PrepareBill(SalesReprintJob(
        saleRow(QStringLiteral("散客"), TestShop::WalkInCustomer, Currency(35), Currency(35)),
        &lines));
    QVERIFY(prepared);
    // The first page's texts are joined with line breaks, so a name is found only if it stands
    // whole within one of them.
    const QString text = prepared->pageTexts(0).join(QLatin1Char('\n'));
    QVERIFY2(text.contains(QStringLiteral("礼品小铺")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("深圳市礼品有限公司")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("0755-8888")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("[已审核]")), qPrintable(text));
}

// Each row runs readBill once on that database engine; QFETCH picks the value up by the column
// name "kind".
void TestXsReprint::readBill_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

// One bill's header as the sales query lists it, by its number: a member's till sale with the
// member's name and no customer row, a sales-entry bill with its customer's contacts and debt;
// a held bill and a number without a bill give none. Its lines carry the money taken.
void TestXsReprint::readBill()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    // The three bills differ in what marks them: zt 'pos' with a member card, the held bill with
    // kh 0, and a sales entry with an empty zt, which must come back as 商品销售.
    QVERIFY(TestDb::exec("insert into lsxsd(id,kh,hykh,ck,xsrq,jbr,czy,zt,fkfs,yfje,sfje,yhje)"
                         " values ('XS070105010001',10000,'8000001',2,'2007-01-05',2,'admin',"
                         " 'pos',1,18,20,0),"
                         " ('XS070105010002',0,null,1,'2007-01-05',1,'admin','pos',1,0,0,0),"
                         " ('XS20070105001',2,null,1,'2007-01-05',1,'admin',null,null,120,100,0)"));
    QVERIFY(TestDb::exec("insert into lsxssp(xsid,spid,dj,sl,zje,dzl,zhje,czy) values"
                         " ('XS070105010001','0101001',10,2,20,0.9,18,'admin')"));

    // The row carries names where the table has numbers: ck 2 becomes 分店仓库 and jbr 2 becomes 李四.
    const std::optional<SalesReprintRow> till = ReadSalesReprintRow("XS070105010001");
    QVERIFY(till);
    QCOMPARE(till->djlx, QStringLiteral("POS销售"));
    QCOMPARE(till->warehouse, QStringLiteral("分店仓库"));
    QCOMPARE(till->date, QDate(2007, 1, 5));
    QCOMPARE(till->due, Currency(18));
    QCOMPARE(till->paid, Currency(20));
    QCOMPARE(till->handler, QStringLiteral("李四"));
    QCOMPARE(till->operatorName, QStringLiteral("admin"));
    QCOMPARE(till->customerName, QStringLiteral("王五"));
    // The stored kh 10000 is not passed on as a customer, which is why the job below has an empty
    // lxr.
    QVERIFY(!till->customerId);
    const BillPrintJob tillJob = SalesReprintJob(*till, nullptr);
    // A member's till sale reprints on the member receipt with the card and its points.
    QCOMPARE(tillJob.templateName, QStringLiteral("poshy.rmf"));
    QCOMPARE(variable(tillJob, "khmc"), QStringLiteral("王五"));
    QCOMPARE(variable(tillJob, "hybh"), TestShop::MemberCard);
    // The points go through Currency so that the expected text is formatted alike whatever type
    // the database driver returns.
    QCOMPARE(variable(tillJob, "hyzjf"),
             Currency::fromVariant(TestDb::scalar("select jf from hygl where hykh=?",
                                                  {TestShop::MemberCard}))
                 .toString());
    QCOMPARE(variable(tillJob, "lxr"), QString());
    QCOMPARE(variable(tillJob, "zl"), QStringLiteral("2.00"));

    const Report::MemoryTable lines = ReadSalesReprintLines("XS070105010001");
    QCOMPARE(lines.rowCount(), 1);
    // The line's zje is the stored zhje, after discount: 10 × 2 = 20, times 0.9 = 18.
    QCOMPARE(Currency::fromVariant(lines.value(0, QStringLiteral("zje"))), Currency(18));
    QCOMPARE(lines.value(0, QStringLiteral("spmc")).toString(), QStringLiteral("音乐盒"));

    const std::optional<SalesReprintRow> entry = ReadSalesReprintRow("XS20070105001");
    QVERIFY(entry);
    QCOMPARE(entry->djlx, QStringLiteral("商品销售"));
    QCOMPARE(entry->customerName, QStringLiteral("星光商贸"));
    QCOMPARE(entry->customerId, std::optional<int>(TestShop::Customer));
    const BillPrintJob entryJob = SalesReprintJob(*entry, nullptr);
    QCOMPARE(entryJob.templateName, QStringLiteral("xsdd.rmf"));
    QCOMPARE(variable(entryJob, "lxr"), QStringLiteral("赵先生"));
    // The debt is this bill's alone, 120 - 100 - 0 = 20; the till sale and the held bill add
    // nothing to it.
    QCOMPARE(variable(entryJob, "yfje"),
             QStringLiteral("应付金额:120元，实付金额:100元，总欠款:20元。"));

    QVERIFY(!ReadSalesReprintRow("XS070105010002"));
    QVERIFY(!ReadSalesReprintRow("XS999999999999"));
}

// The Q_OBJECT class is defined in this .cpp, so its moc output must be included after the
// definition; without it the meta-object is missing at link time.
QTEST_MAIN(TestXsReprint)
#include "tst_xsreprint.moc"
