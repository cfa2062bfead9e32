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

QString variable(const BillPrintJob &job, const QString &name)
{
    for (const auto &v : job.variables)
        if (v.first == name)
            return v.second;
    return QStringLiteral("<unset>");
}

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

bool copyTemplate(const TestEnv &env, const QString &name)
{
    QDir().mkpath(env.path(QStringLiteral("report")));
    return QFile::copy(qEnvironmentVariable("TIQ_SOURCE_DIR") + QStringLiteral("/resources/report/")
                           + name,
                       env.path(QStringLiteral("report/") + name));
}

} // namespace

class TestXsReprint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void templateChoice();
    void paymentSentence();
    void tillBill();
    void companyShortName();
};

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
        QVERIFY2(variable(job, "yfje") == c.yfje,
                 qPrintable(QLatin1String(c.name) + variable(job, "yfje")));
        QVERIFY2(variable(job, "lxr") == c.lxr, c.name);
        QCOMPARE(variable(job, "sfje"), MoneyToChinese(c.row.paid));
        QCOMPARE(variable(job, "khmc"), c.row.customerName);
        QCOMPARE(job.state, std::optional<QString>(QStringLiteral("[已审核]")));
        QCOMPARE(job.missing, MissingTemplateMessage::FullPath);
    }
}

void TestXsReprint::tillBill()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    const BillPrintJob job = SalesReprintJob(
        saleRow(QStringLiteral("王五"), std::nullopt, Currency(35), Currency(50),
                QStringLiteral("POS销售")),
        nullptr);
    QCOMPARE(job.templateName, QStringLiteral("posxs.rmf"));
    QCOMPARE(variable(job, "yfje"), QStringLiteral("35"));
    QCOMPARE(variable(job, "fk"), QStringLiteral("50"));
    QCOMPARE(variable(job, "fkfs"), QStringLiteral(":"));
    QCOMPARE(variable(job, "zl"), QStringLiteral(":"));
    QCOMPARE(variable(job, "lxdh"), QString());
}

// The sales reprints print the company's short name where the other bills print its full name.
void TestXsReprint::companyShortName()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    QVERIFY(copyTemplate(env, QStringLiteral("xsdd.rmf")));
    QVERIFY(TestDb::exec("update gsxx set gsmc='深圳市礼品有限公司', gsjc='礼品小铺',"
                         " lxdh='0755-8888', lxdz='福田区'"));
    Report::MemoryTable lines({QStringLiteral("spmc"), QStringLiteral("sl")});
    lines.addRow({QStringLiteral("音乐盒"), 1});
    const auto prepared = PrepareBill(SalesReprintJob(
        saleRow(QStringLiteral("散客"), TestShop::WalkInCustomer, Currency(35), Currency(35)),
        &lines));
    QVERIFY(prepared);
    const QString text = prepared->pageTexts(0).join(QLatin1Char('\n'));
    QVERIFY2(text.contains(QStringLiteral("礼品小铺")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("深圳市礼品有限公司")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("0755-8888")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("[已审核]")), qPrintable(text));
}

QTEST_MAIN(TestXsReprint)
#include "tst_xsreprint.moc"
