/*
 * Fills the bill templates with known data and checks the resulting text, pages and sums. Each
 * test builds a Shop, which gives it a folder of its own with template copies, a database, a fixed
 * clock and a sink that collects previews, then describes the print in a BillPrintJob. PrintBill
 * hands its report to the sink, while PrepareBill returns the report directly, for tests that only
 * look at the pages. A job holds its lines by pointer, so the row table must live until the call
 * is over. Prints that must fail are checked by the recorded message and by the absence of a
 * preview.
 */
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/report/ReportDataSetRows.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportRowSource.h"
#include "platform/report/ReportTemplate.h"
#include "platform/text/Clock.h"
#include "platform/text/Currency.h"
#include "shop/BillPrint.h"
#include "support/PdfText.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSignalSpy>
#include <QTest>

// The print steps every printing window runs, over the nine shipped templates.
class TestBillPrint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shippedTemplatesRoundTrip_data();
    void shippedTemplatesRoundTrip();
    void eachTemplateRendersToPdf_data();
    void eachTemplateRendersToPdf();
    void companyTableEmptyOrAbsent();
    void templateWithoutStatePrints();
    void missingTemplate_data();
    void missingTemplate();
    void unreadableTemplate_data();
    void unreadableTemplate();
    void templateIsReadAgainAtEveryPrint();
    void linesPrintInTheirOrderAndFirstOfTwoColumns();
    void dataSetLinesKeepTheWindowsRecord();
    void longBillFlowsOverPages();
    void receiptIsOneRollPage();
    void centsAddUpExactly();
    void everyPrintedLineAddsUp_data();
    void everyPrintedLineAddsUp();
    void purchaseBillPicture();
};

namespace {

// Shop copies these files and the round-trip test takes its rows from them. The rendering test has
// hand-written rows, so a template added here also needs a row there.
const QStringList templateNames = {"cgjh.rmf", "cgth.rmf", "xsdd.rmf", "xstd.rmf", "ghsfk.rmf",
                                   "khfk.rmf", "dbd.rmf", "posxs.rmf", "poshy.rmf"};

// Reads from the source tree, so TIQ_SOURCE_DIR must be set wherever the tests run.
QString shippedTemplate(const QString &name)
{
    return qEnvironmentVariable("TIQ_SOURCE_DIR") + QStringLiteral("/resources/report/") + name;
}

// A program folder with the shipped templates and a library holding the company row.
struct Shop {
    // Declared first and so destroyed last: the environment that provides the folder is still
    // there when the connection to the database file inside it goes away.
    TestEnv env;
    std::unique_ptr<Db::Connection> conn;
    QSqlDatabase db;
    QString connection;

    // The flags give three starting points: a company table with its row, an empty table, and no
    // table at all. A row without a table is not possible, so companyRow counts only when
    // companyTable is set.
    explicit Shop(bool companyTable = true, bool companyRow = true)
    {
        QDir().mkpath(env.path("report"));
        for (const QString &name : templateNames)
            QFile::copy(shippedTemplate(name), env.path("report/" + name));
        // Qt keeps database connections by name for the whole process, so each Shop takes a new
        // name: billprint1, billprint2 and so on.
        static int serial = 0;
        connection = QStringLiteral("billprint%1").arg(++serial);
        conn = std::make_unique<Db::Connection>(connection);
        conn->open(Db::Target::library(env.path("shop.db"), true));
        db = conn->db();
        if (companyTable)
            createCompanyTable(db);
        if (companyTable && companyRow)
            QSqlQuery(db).exec(QStringLiteral(
                "insert into gsxx (gsmc, gsjc, lxdh, lxdz) values "
                "('岚拓礼品有限公司 ', ' 岚拓礼品', '0571-88886666', '杭州市西湖路1号')"));
        // Receipts carry the time of printing; with this clock the till rows can expect the
        // literal text 2026-05-01 10:20.
        Clock::set(QDateTime(QDate(2026, 5, 1), QTime(10, 20, 30)));
        // From here on a print adds its report to previews instead of opening a window that would
        // wait for a user. The sink is global and holds this object's address, so the destructor
        // has to remove it.
        Report::setPreviewSink([this](const Report::PreparedReport &r) { previews << r; });
    }
    ~Shop()
    {
        Report::setPreviewSink(nullptr);
        // Qt expects no QSqlDatabase copy to be in use when a named connection is removed, so this
        // handle is let go before the connection object is destroyed.
        db = QSqlDatabase();
        conn.reset();
    }

    static void createCompanyTable(QSqlDatabase &db)
    {
        QSqlQuery(db).exec(QStringLiteral(
            "create table gsxx (id integer primary key autoincrement, gsmc char(100), "
            "gsjc char(50), lxdh char(30), lxdz char(50), fax char(50), email char(50), "
            "homepage char(50))"));
    }

    QList<Report::PreparedReport> previews;
};

// The sample lines add up to 35.00 + 49.00 + 91.60 = 175.60 and 10 + 4 + 2 = 16 pieces, the totals
// the rendering test looks for. The column spmc occurs twice, as in the windows' queries, and the
// second one holds only x. Without a unit the table has the shape used for the till templates.
Report::MemoryTable threeLines(bool withUnit = true)
{
    QStringList cols = {"spid", "spmc", "ggxh", "ys", "sl", "dj", "zje", "spmc"};
    if (withUnit)
        cols.insert(3, "dw");
    Report::MemoryTable t(cols);
    const QList<QVariantList> rows = {
        {"1001", QStringLiteral("折叠伞"), QStringLiteral("23寸"), QStringLiteral("把"),
         QStringLiteral("蓝"), 10, 3.5, 35.0, "x"},
        {"1002", QStringLiteral("陶瓷水杯"), QStringLiteral("350ml"), QStringLiteral("只"),
         QStringLiteral("白"), 4, 12.25, 49.0, "x"},
        {"1003", QStringLiteral("毛绒玩具熊"), QStringLiteral("中号"), QStringLiteral("个"),
         QStringLiteral("棕"), 2, 45.8, 91.6, "x"},
    };
    for (QVariantList r : rows) {
        // Index 3 is the place of dw in the column list above. Header and row must lose the same
        // position, or every later value would slide under the wrong name.
        if (!withUnit)
            r.removeAt(3);
        t.addRow(r);
    }
    return t;
}

// Text taken out of a PDF may be broken or spaced differently from what was printed. Both the text
// and the expected part go through here, so only the characters themselves are compared.
QString squeeze(QString s)
{
    return s.remove(QRegularExpression(QStringLiteral("\\s")));
}

// Joins the text items of all pages with line breaks, so a search cannot match across the border
// between two items.
QString allText(const Report::PreparedReport &r)
{
    QStringList out;
    for (int p = 0; p < r.pageCount(); ++p)
        out << r.pageTexts(p);
    return out.join(QLatin1Char('\n'));
}

using Vars = QList<QPair<QString, QString>>;

} // namespace

void TestBillPrint::shippedTemplatesRoundTrip_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name : templateNames)
        QTest::newRow(qPrintable(name)) << name;
}

// The templates are compared as loaded objects and not as XML text, so a difference in formatting
// alone does not fail, while a property lost in writing or reading does.
void TestBillPrint::shippedTemplatesRoundTrip()
{
    QFETCH(QString, name);
    Report::Template t;
    QString error;
    QVERIFY2(Report::loadTemplate(shippedTemplate(name), t, &error), qPrintable(error));
    Report::Template again;
    QVERIFY(Report::fromXml(Report::toXml(t), again, &error));
    QCOMPARE(again, t);
    // The state object exists and its stored text is empty: a print that sets no state
    // shows none.
    const Report::Object *state = t.findObject("state");
    QVERIFY(state);
    QVERIFY(state->text.isEmpty());
    // The build places the same file beside the program.
    QFile built(qEnvironmentVariable("TIQ_BUILD_DIR") + QStringLiteral("/report/") + name);
    QFile source(shippedTemplate(name));
    QVERIFY(built.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly));
    // Byte for byte, which makes a stale copy in the build folder fail here even if it still
    // loads. TIQ_BUILD_DIR must be set for this.
    QCOMPARE(built.readAll(), source.readAll());
}

void TestBillPrint::eachTemplateRendersToPdf_data()
{
    QTest::addColumn<QString>("name");
    // The enum travels as an int and is cast back in the test. An empty state means that the job
    // gets no state at all, and not a state with empty text.
    QTest::addColumn<int>("company");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("lines");
    QTest::addColumn<Vars>("vars");
    QTest::addColumn<QStringList>("expected");

    const QString yf = MoneyToChinese(Currency(175)), sf = MoneyToChinese(Currency(170));
    const QString total = MoneyToChinese(Currency::fromString("175.6"));
    const QStringList goods = {"折叠伞", "35.00", "陶瓷水杯", "49.00", "毛绒玩具熊", "91.60"};
    const QStringList company = {"岚拓礼品有限公司", "0571-88886666", "杭州市西湖路1号"};
    // The order matters: the sales row below replaces the entry at index 2, yfje, by its position.
    const Vars bill = {{"ck", "主仓库"}, {"rq", "2026-04-30"}, {"yfje", yf}, {"sfje", sf},
                       {"jbr", "张三"}, {"czy", "admin"}, {"bz", "加急"}, {"lxr", "李四"},
                       {"lxdh", "13800000000"}, {"lxdz", "义乌市工业路8号"},
                       {"sm", "此单欠款:5.6元"}};
    // The figures 16 and 175.60 and the total in words are in none of the variables, so they can
    // appear only if the print adds up the lines itself.
    const QStringList billTexts = QStringList{"2026-04-30", "主仓库", "张三", "admin", "加急",
                                              "李四", "13800000000", "此单欠款:5.6元", yf, sf,
                                              "16", "175.60", total} + goods + company;

    QTest::newRow("cgjh") << "cgjh.rmf" << int(CompanyVariables::Issuer) << "[已审核]" << true
        << (bill + Vars{{"dh", "CJ260430010001"}, {"ghsmc", "金水贸易公司"}})
        << (billTexts + QStringList{"采购进货单", "CJ260430010001", "金水贸易公司", "[已审核]"});
    QTest::newRow("cgth") << "cgth.rmf" << int(CompanyVariables::Issuer) << "[未审核]" << true
        << (bill + Vars{{"dh", "CT260430010001"}, {"ghsmc", "金水贸易公司"}})
        << (billTexts + QStringList{"采购退货单", "CT260430010001", "金水贸易公司", "[未审核]"});
    const QString sentence = "应付:" + yf + "，实付:" + sf + "，总欠款:5.6元。";
    Vars sale = bill;
    // The sales bill prints one sentence in the place of the amount due. That amount in words is
    // then no longer expected as a separate part, though it is still found inside the sentence.
    sale[2].second = sentence;
    QStringList saleTexts = billTexts;
    saleTexts.removeAll(yf);
    QTest::newRow("xsdd") << "xsdd.rmf" << int(CompanyVariables::IssuerAndShortName)
        << "[已审核]" << true
        << (sale + Vars{{"dh", "XS260430010001"}, {"khmc", "王五"}})
        << (saleTexts + QStringList{"商品销售单", "XS260430010001", "王五", sentence, "岚拓礼品"});
    QTest::newRow("xstd") << "xstd.rmf" << int(CompanyVariables::ShortNameAndLines)
        << "[未审核]" << true
        << (bill + Vars{{"dh", "XT260430010001"}, {"khmc", "王五"}})
        << (billTexts + QStringList{"销售退货单", "XT260430010001", "王五", "岚拓礼品"});
    // The vouchers are printed without lines, so the amount in figures and in words comes from
    // variables only. The entry dw is passed with an empty value, so a variable without text must
    // not stop the print.
    const Vars voucher = {{"rq", "2026-04-30"}, {"lxdh", "13800000000"},
                          {"lxdz", "义乌市工业路8号"}, {"fkfs", "现金"}, {"sfje", "500"},
                          {"dxje", MoneyToChinese(Currency(500))}, {"jbr", "张三"},
                          {"czy", "admin"}, {"bz", "结清三月货款"}, {"dw", ""}};
    const QStringList voucherTexts = QStringList{"2026-04-30", "13800000000", "现金", "500",
        MoneyToChinese(Currency(500)), "张三", "admin", "结清三月货款", "[已审核]"} + company;
    QTest::newRow("ghsfk") << "ghsfk.rmf" << int(CompanyVariables::Issuer) << "[已审核]" << false
        << (voucher + Vars{{"dh", "GF260430010001"}, {"ghsmc", "金水贸易公司"}})
        << (voucherTexts + QStringList{"供货商付款单", "GF260430010001", "金水贸易公司"});
    QTest::newRow("khfk") << "khfk.rmf" << int(CompanyVariables::Issuer) << "[已审核]" << false
        << (voucher + Vars{{"dh", "KF260430010001"}, {"khmc", "王五"}})
        << (voucherTexts + QStringList{"客户收款单", "KF260430010001", "王五"});
    // A transfer prints quantities but no amounts, so 16 is the only total expected here.
    QTest::newRow("dbd") << "dbd.rmf" << int(CompanyVariables::IssuerShortName) << "[未审核]"
        << true
        << Vars{{"oldck", "主仓库"}, {"newck", "城东分店"}, {"rq", "2026-04-30"},
                {"dh", "DB260430010001"}, {"jbr", "张三"}, {"czy", "admin"}, {"bz", "补货"}}
        << QStringList{"库存调拨单", "DB260430010001", "2026-04-30", "主仓库", "城东分店", "张三",
                       "admin", "补货", "[未审核]", "岚拓礼品", "折叠伞", "陶瓷水杯",
                       "毛绒玩具熊", "16"};
    // The figures fit together as on a real receipt: 200 paid less 175.6 due leaves 24.4 change.
    const Vars till = {{"ck", "主仓库"}, {"dh", "XS260501010007"}, {"czy", "收银员甲"},
                       {"khmc", "普通客户"}, {"yfje", "175.6"}, {"fkfs", "现金"},
                       {"fk", "200"}, {"zl", "24.4"}};
    const QStringList tillTexts = {"XS260501010007", "2026-05-01 10:20", "主仓库", "收银员甲",
        "175.6", "现金", "200", "24.4", "折叠伞", "35.00", "陶瓷水杯", "49.00", "毛绒玩具熊",
        "91.60", "175.60", "岚拓礼品"};
    QTest::newRow("posxs") << "posxs.rmf" << int(CompanyVariables::ShortName) << QString()
        << true << till << (tillTexts + QStringList{"销售小票", "普通客户"});
    // The list now holds khmc twice, first from the till variables and then with the member's
    // name. The row expects 赵六, so the later entry has to win.
    QTest::newRow("poshy") << "poshy.rmf" << int(CompanyVariables::ShortName) << QString() << true
        << (till + Vars{{"khmc", "赵六"}, {"hybh", "HY0008"}, {"hybcjf", "175"},
                        {"hyzjf", ""}})
        << (tillTexts + QStringList{"会员销售小票", "赵六", "HY0008", "175"});
}

void TestBillPrint::eachTemplateRendersToPdf()
{
    QFETCH(QString, name);
    QFETCH(int, company);
    QFETCH(QString, state);
    QFETCH(bool, lines);
    QFETCH(Vars, vars);
    QFETCH(QStringList, expected);
    Shop shop;
    const bool till = name.startsWith("pos");
    // Must outlive the PrintBill call below, because the job keeps only its address. The till
    // templates get the table without the unit column.
    const Report::MemoryTable rows = threeLines(!till);
    BillPrintJob job;
    job.templateName = name;
    job.company = CompanyVariables(company);
    if (!state.isEmpty())
        job.state = state;
    job.lines = lines ? &rows : nullptr;
    job.variables = vars;
    job.db = shop.db;
    QVERIFY(PrintBill(job, nullptr));
    QCOMPARE(shop.previews.size(), 1);
    const Report::PreparedReport &r = shop.previews.first();
    QCOMPARE(r.pageCount(), 1);
    if (till)
        QCOMPARE(r.pageSizeMm.width(), 80.0);

    const QString pdf = shop.env.path(name + ".pdf");
    QString error;
    QVERIFY2(r.writePdf(pdf, &error), qPrintable(error));
    // The check reads the finished PDF and not the prepared report, so it also covers text that
    // would be lost while the file is written.
    const QString text = squeeze(pdfText(pdf));
    for (const QString &part : expected)
        QVERIFY2(text.contains(squeeze(part)), qPrintable(part + " missing in:\n" + text));
    // Both state marks end in these characters, so one search rules out the audited and the
    // unaudited one.
    if (state.isEmpty())
        QVERIFY(!text.contains(QStringLiteral("审核]")));
    QVERIFY(r.pageImage(0, 100).save(screenshotPath("bill-" + name + ".png")));
}

void TestBillPrint::companyTableEmptyOrAbsent()
{
    // A missing company table is made before it is read; an empty one prints no company.
    for (const bool table : {true, false}) {
        Shop shop(table, false);
        BillPrintJob job;
        job.templateName = "cgjh.rmf";
        job.db = shop.db;
        const auto r = PrepareBill(job);
        QVERIFY(r);
        // In the second pass Shop made no table, so if it exists now, preparing the bill has
        // created it.
        QVERIFY(shop.db.tables().contains("gsxx"));
        QVERIFY(!allText(*r).contains(QStringLiteral("岚拓")));
        QVERIFY(allText(*r).contains(QStringLiteral("采购进货单")));
    }
}

// Shops may have edited a template and removed its state object. The job still sets a state; the
// print must go through with its other variables in place and simply show no state. Only the copy
// in the test's folder is changed.
void TestBillPrint::templateWithoutStatePrints()
{
    Shop shop;
    Report::Template t;
    QString error;
    QVERIFY(Report::loadTemplate(shop.env.path("report/dbd.rmf"), t, &error));
    for (Report::Band &b : t.bands)
        b.objects.removeIf([](const Report::Object &o) { return o.name == "state"; });
    QVERIFY(Report::saveTemplate(shop.env.path("report/dbd.rmf"), t, &error));
    BillPrintJob job;
    job.templateName = "dbd.rmf";
    job.state = QStringLiteral("[未审核]");
    job.variables = {{"dh", "DB260501010001"}};
    job.db = shop.db;
    QVERIFY(PrintBill(job, nullptr));
    const QString text = allText(shop.previews.first());
    QVERIFY(text.contains("DB260501010001"));
    QVERIFY(!text.contains(QStringLiteral("[未审核]")));
}

void TestBillPrint::missingTemplate_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fullPath");
    QTest::addColumn<QString>("file");
    QTest::newRow("relative") << "cgth.rmf" << false << "cgth.rmf";
    QTest::newRow("full path") << "xsdd.rmf" << true << "xsdd.rmf";
    // The name comes without its extension, yet both the file looked for and the one named in the
    // message must end in .rmf.
    QTest::newRow("name without extension") << "dbd" << false << "dbd.rmf";
}

void TestBillPrint::missingTemplate()
{
    QFETCH(QString, name);
    QFETCH(bool, fullPath);
    QFETCH(QString, file);
    Shop shop;
    QVERIFY(QFile::remove(shop.env.path("report/" + file)));
    // The relative form is spelled with a backslash on every platform, while the full path uses
    // the separators of the system the test runs on.
    const QString message = (fullPath ? QDir::toNativeSeparators(shop.env.path("report/" + file))
                                      : QString("report\\" + file))
                          + QStringLiteral("文件不存在！");
    shop.env.msgs().expect(message);
    BillPrintJob job;
    job.templateName = name;
    job.missing = fullPath ? MissingTemplateMessage::FullPath
                           : MissingTemplateMessage::RelativeName;
    job.db = shop.db;
    QVERIFY(!PrintBill(job, nullptr));
    QVERIFY(shop.previews.isEmpty());
    // One failed print gives one message. A second one, for instance from a later step that
    // carried on without the template, would fail here.
    QCOMPARE(shop.env.msgs().messages().size(), 1);
    const Msg::Record m = shop.env.msgs().messages().first();
    QCOMPARE(m.text, message);
    QCOMPARE(m.caption, QStringLiteral("系统提示"));
    QCOMPARE(m.icon, Msg::Icon::Error);
}

void TestBillPrint::unreadableTemplate_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("malformed XML") << QByteArray("<report version=\"1\"><band");
    // The length is given because the data contains zero bytes, and a QByteArray made from the
    // literal alone would end at the first of them.
    QTest::newRow("binary") << QByteArray("\x78\x9c\x00\x00\xff\xd8\x01TRMReport", 15);
}

// A damaged file must be told apart from an absent one: the caption is 错误提示 here but 系统提示 for a
// missing template, and the text has to name the file.
void TestBillPrint::unreadableTemplate()
{
    QFETCH(QByteArray, content);
    Shop shop;
    QFile f(shop.env.path("report/cgjh.rmf"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    shop.env.msgs().expect(QStringLiteral("错误如下："));
    BillPrintJob job;
    job.templateName = "cgjh.rmf";
    job.db = shop.db;
    QVERIFY(!PrintBill(job, nullptr));
    QVERIFY(shop.previews.isEmpty());
    // value(0) gives an empty record if nothing was shown, so the comparisons below fail in the
    // normal way instead of the test stopping on an index out of range.
    const Msg::Record m = shop.env.msgs().messages().value(0);
    QCOMPARE(m.caption, QStringLiteral("错误提示"));
    QVERIFY(m.text.contains("cgjh.rmf"));
}

// Changes the heading on disk between two prints in the same process. The second print must show
// the new text, which rules out a template kept in memory, and the first report must still hold
// the old one.
void TestBillPrint::templateIsReadAgainAtEveryPrint()
{
    Shop shop;
    BillPrintJob job;
    job.templateName = "cgjh.rmf";
    job.db = shop.db;
    QVERIFY(PrintBill(job, nullptr));
    Report::Template t;
    QString error;
    QVERIFY(Report::loadTemplate(shop.env.path("report/cgjh.rmf"), t, &error));
    t.findObject("heading")->text = QStringLiteral("进货单（新样式）");
    QVERIFY(Report::saveTemplate(shop.env.path("report/cgjh.rmf"), t, &error));
    QVERIFY(PrintBill(job, nullptr));
    QCOMPARE(shop.previews.size(), 2);
    QVERIFY(!allText(shop.previews[0]).contains(QStringLiteral("新样式")));
    QVERIFY(allText(shop.previews[1]).contains(QStringLiteral("进货单（新样式）")));
}

void TestBillPrint::linesPrintInTheirOrderAndFirstOfTwoColumns()
{
    Shop shop;
    // The window's query sorted by amount, descending; its second spmc column is the wrong one.
    Report::MemoryTable rows({"spid", "spmc", "sl", "zje", "spmc"});
    rows.addRow({"3", QStringLiteral("丙"), 1, 91.6, QStringLiteral("错")});
    rows.addRow({"2", QStringLiteral("乙"), 1, 49, QStringLiteral("错")});
    rows.addRow({"1", QStringLiteral("甲"), 1, 35, QStringLiteral("错")});
    BillPrintJob job;
    job.templateName = "cgjh.rmf";
    job.lines = &rows;
    job.db = shop.db;
    const auto r = PrepareBill(job);
    QVERIFY(r);
    // Whole items are compared, not parts of them, so only the goods names are collected and in
    // the order in which the page lists them. Any 错 among them would mean that the second spmc
    // column was used.
    QStringList names;
    for (const QString &s : r->pageTexts(0))
        if (QStringList{"甲", "乙", "丙", "错"}.contains(s))
            names << s;
    QCOMPARE(names, (QStringList{"丙", "乙", "甲"}));
}

// Printing has to walk through the data set that the window's grid is showing. The test checks
// that the user sees nothing of it: same record, same state, no scroll signal, and lines in the
// order the user sorted them.
void TestBillPrint::dataSetLinesKeepTheWindowsRecord()
{
    Shop shop;
    QSqlQuery q(shop.db);
    QVERIFY(q.exec("create table spxx (id integer primary key, spmc text, dw text)"));
    QVERIFY(q.exec("create table jhsp (id integer primary key, jhid text, spid integer, "
                   "sl integer, dj real, zje real)"));
    QVERIFY(q.exec(QStringLiteral("insert into spxx values (1,'甲','个'),(2,'乙','只'),(3,'丙','把')")));
    QVERIFY(q.exec(QStringLiteral("insert into jhsp values (1,'CJ1',1,1,35,35),"
                                  "(2,'CJ1',2,1,91.6,91.6),(3,'CJ1',3,1,49,49)")));
    // The purchase window's lines query: spmc and spid twice.
    DataSet lines(*shop.conn);
    lines.setSql("select *,spmc,spxx.id as spid from jhsp,spxx where jhid='CJ1' "
                 "and jhsp.spid=spxx.id");
    lines.open();
    lines.setSort("zje DESC");   // a click on the amount column's title
    // Stands away from the first record on purpose: a print that simply went back to the start
    // would otherwise pass unnoticed.
    QVERIFY(lines.setRecNo(2));
    // Created after the sort and the move above, so it counts only what the print itself causes.
    QSignalSpy scrolls(&lines, &DataSet::scrolled);
    const Report::DataSetRows rows(lines);
    BillPrintJob job;
    job.templateName = "cgjh.rmf";
    job.lines = &rows;
    job.db = shop.db;
    const auto r = PrepareBill(job);
    QVERIFY(r);
    QCOMPARE(lines.recNo(), 2);
    QCOMPARE(lines.state(), DataSetState::Browse);
    QCOMPARE(scrolls.count(), 0);
    QStringList names;
    for (const QString &s : r->pageTexts(0))
        if (QStringList{"甲", "乙", "丙"}.contains(s))
            names << s;
    // By amount, descending: 91.6, 49, 35. The order of insertion would have been 甲, 乙, 丙.
    QCOMPARE(names, (QStringList{"乙", "丙", "甲"}));
    QVERIFY(r->pageTexts(0).contains("91.60"));
    QVERIFY(r->pageTexts(0).contains("175.60"));
}

void TestBillPrint::longBillFlowsOverPages()
{
    Shop shop;
    Report::MemoryTable rows({"spid", "spmc", "sl", "dj", "zje"});
    // Numbers are padded to two digits, 商品01 to 商品60, so the pattern used below matches each name
    // as a whole.
    for (int i = 1; i <= 60; ++i)
        rows.addRow({i, QStringLiteral("商品%1").arg(i, 2, 10, QLatin1Char('0')), 1, 2, 2});
    BillPrintJob job;
    job.templateName = "cgjh.rmf";
    job.lines = &rows;
    job.variables = {{"dh", "CJ260501010001"}};
    job.db = shop.db;
    const auto r = PrepareBill(job);
    QVERIFY(r);
    QVERIFY(r->pageCount() >= 2);
    const QString pdf = shop.env.path("long.pdf");
    QString error;
    QVERIFY(r->writePdf(pdf, &error));
    QCOMPARE(pdfPageCount(pdf), r->pageCount());
    QStringList seen;
    for (int p = 0; p < r->pageCount(); ++p) {
        const QStringList texts = r->pageTexts(p);
        QVERIFY(texts.contains(QStringLiteral("采购进货单")));
        // The equality checks both directions at once: the bill number must be on the first page
        // and must be missing from the others. Heading, column titles and page count are required
        // on every page.
        QVERIFY(texts.contains(QStringLiteral("单号:CJ260501010001")) == (p == 0));
        QVERIFY(texts.contains(QStringLiteral("商品名称")));
        QVERIFY(texts.contains(QStringLiteral("%1/%2").arg(p + 1).arg(r->pageCount())));
        const bool last = p == r->pageCount() - 1;
        // 60 lines at 2 each make 120.00, printed once at the end. A running total or one repeated
        // on each page would fail.
        QCOMPARE(texts.contains(QStringLiteral("120.00")), last);
        seen << texts.filter(QRegularExpression(QStringLiteral("^商品\\d\\d$")));
    }
    QCOMPARE(seen.size(), 60);
    // Together with the count above this shows that no line is lost, doubled or moved where a page
    // breaks.
    for (int i = 0; i < 60; ++i)
        QCOMPARE(seen.at(i), QStringLiteral("商品%1").arg(i + 1, 2, 10, QLatin1Char('0')));
}

void TestBillPrint::receiptIsOneRollPage()
{
    Shop shop;
    Report::MemoryTable rows({"spmc", "sl", "dj", "zje"});
    for (int i = 1; i <= 30; ++i)
        rows.addRow({QStringLiteral("小商品%1").arg(i), 1, 1.5, 1.5});
    BillPrintJob job;
    job.templateName = "posxs.rmf";
    job.company = CompanyVariables::ShortName;
    job.lines = &rows;
    job.db = shop.db;
    const auto r = PrepareBill(job);
    QVERIFY(r);
    QCOMPARE(r->pageCount(), 1);
    QCOMPARE(r->pageSizeMm.width(), 80.0);
    // At least 5 mm for each of the 30 lines, so more than 150 mm. The page has to grow with its
    // lines, since the receipt must not break into a second page; 30 x 1.5 gives the 45.00 looked
    // for below.
    QVERIFY(r->pageSizeMm.height() > 30 * 5);
    QVERIFY(r->pageTexts(0).contains(QStringLiteral("金额合计:45.00")));
    QVERIFY(r->pageImage(0, 150).save(screenshotPath("bill-posxs.png")));
    const QString pdf = shop.env.path("receipt.pdf");
    QString error;
    QVERIFY(r->writePdf(pdf, &error));
    QCOMPARE(pdfPageCount(pdf), 1);
}

// None of 0.1, 0.2 and 0.7 has an exact binary value, yet the sum must come to exactly one, both
// in figures and in the amount in words.
void TestBillPrint::centsAddUpExactly()
{
    Shop shop;
    Report::MemoryTable rows({"spmc", "sl", "dj", "zje"});
    rows.addRow({"a", 1, 0.1, 0.1});
    rows.addRow({"b", 1, 0.2, 0.2});
    rows.addRow({"c", 1, 0.7, 0.7});
    BillPrintJob job;
    job.templateName = "cgjh.rmf";
    job.lines = &rows;
    job.db = shop.db;
    const auto r = PrepareBill(job);
    QVERIFY(r);
    const QStringList texts = r->pageTexts(0);
    QVERIFY(texts.contains(QStringLiteral("1.00")));
    QVERIFY(texts.contains(QStringLiteral("合计金额(大写):") + MoneyToChinese(Currency(1))));
}

// A discounted line prints its list price, quantity and rate beside the amount, so that the
// figures on paper multiply to the amount; bills without rates (purchases) print price times
// quantity. The transfer bill and the vouchers print no priced lines.
void TestBillPrint::everyPrintedLineAddsUp_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("rated");
    QTest::newRow("sales bill") << "xsdd.rmf" << true;
    QTest::newRow("sales return") << "xstd.rmf" << true;
    QTest::newRow("till receipt") << "posxs.rmf" << true;
    QTest::newRow("member receipt") << "poshy.rmf" << true;
    QTest::newRow("purchase") << "cgjh.rmf" << false;
    QTest::newRow("purchase return") << "cgth.rmf" << false;
}

void TestBillPrint::everyPrintedLineAddsUp()
{
    QFETCH(QString, name);
    QFETCH(bool, rated);
    Shop shop;
    // The purchase table lacks the column dzl altogether, as opposed to having it empty, so a
    // template that asked for a rate would find none.
    Report::MemoryTable rows = rated
        ? Report::MemoryTable({"spid", "spmc", "dw", "ggxh", "ys", "dj", "sl", "dzl", "zje"})
        : Report::MemoryTable({"spid", "spmc", "dw", "ggxh", "ys", "dj", "sl", "zje"});
    // 20.00 x 2 x 0.9 = 36.00 with a rate and 20.00 x 2 = 40.00 without one. The price printed
    // must be 20.00 in both cases, not the reduced 18.00.
    if (rated)
        rows.addRow({"1001", QStringLiteral("打折熊"), "", "", "", 20.0, 2, 0.9, 36.0});
    else
        rows.addRow({"1001", QStringLiteral("进价熊"), "", "", "", 20.0, 2, 40.0});
    BillPrintJob job;
    job.templateName = name;
    job.lines = &rows;
    job.db = shop.db;
    const auto r = PrepareBill(job);
    QVERIFY(r);
    const QStringList texts = r->pageTexts(0);
    QVERIFY2(texts.contains(QStringLiteral("20.00")), qPrintable(texts.join('|')));
    QVERIFY(texts.contains(QStringLiteral("2")));
    QVERIFY(texts.contains(rated ? QStringLiteral("36.00") : QStringLiteral("40.00")));
    // Compared with the flag instead of just required, so a purchase bill fails if it prints a
    // rate or the 折扣 title.
    QCOMPARE(texts.contains(QStringLiteral("0.90")), rated);
    QCOMPARE(texts.contains(QStringLiteral("折扣")), rated);
    if (name == QLatin1String("xsdd.rmf")) {
        QVERIFY(r->pageImage(0, 120).save(screenshotPath("bill-xsdd-discounted.png")));
        QString error;
        QVERIFY(r->writePdf(screenshotPath("bill-xsdd-discounted.pdf"), &error));
    }
}

void TestBillPrint::purchaseBillPicture()
{
    Shop shop;
    const Report::MemoryTable rows = threeLines();
    BillPrintJob job;
    job.templateName = "cgjh.rmf";
    job.state = QStringLiteral("[已审核]");
    job.lines = &rows;
    job.db = shop.db;
    job.variables = {{"dh", "CJ260430010001"}, {"rq", "2026-04-30"}, {"ck", "主仓库"},
                     {"ghsmc", "金水贸易公司"}, {"jbr", "张三"}, {"czy", "admin"},
                     {"yfje", MoneyToChinese(Currency::fromString("175.6"))},
                     {"sfje", MoneyToChinese(Currency(170))}, {"sm", "此单欠款:5.6元"}};
    const auto r = PrepareBill(job);
    QVERIFY(r);
    const QImage page = r->pageImage(0, 150);
    // A page 210 mm wide at 150 dots per inch is 210 / 25.4 x 150 = 1240.2 dots, rounded up to
    // 1241.
    QCOMPARE(page.width(), 1241);
    QVERIFY(page.save(screenshotPath("bill-cgjh-page1.png")));
    // The heading is drawn in its place: dark pixels in the top band of the page.
    int dark = 0;
    // Takes every second dot across the top 300 rows, 621 x 300 samples, and counts those darker
    // than middle grey. More than 500 are required, so a few stray dots do not pass for a heading.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < page.width(); x += 2)
            dark += qGray(page.pixel(x, y)) < 128;
    QVERIFY(dark > 500);
}

QTEST_MAIN(TestBillPrint)
#include "tst_billprint.moc"
