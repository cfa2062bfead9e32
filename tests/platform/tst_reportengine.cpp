/*
 * Runs the report engine from template to output. A Template is built in memory or read from a
 * file, an Engine combines it with variables and a row source, and prepare() turns that into a
 * PreparedReport whose texts, geometry, PDF and PNG are then checked. The helpers supply a bill of
 * six bands and numbered rows; the page counts, heights and sums expected further down are worked
 * out from their sizes and amounts, so a change there moves those figures. The engine is handed
 * the address of a row table, so each table has to live until the call that reads it is done.
 */
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportRowSource.h"
#include "platform/report/ReportTemplate.h"
#include "platform/text/Clock.h"
#include "platform/text/Currency.h"
#include "support/PdfText.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPrinter>
#include <QTest>

using namespace Report;

// Lets a whole Template be a column of test data: unlayableTemplatesAreRefused_data() stores one
// in each row and QFETCH takes it out again by type.
Q_DECLARE_METATYPE(Report::Template)

// The template engine below the shop: its file format, expressions, layout and outputs.
class TestReportEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTripKeepsEveryField();
    void refusesWhatIsNotATemplate_data();
    void refusesWhatIsNotATemplate();
    void nameWithoutExtensionGetsRmf();
    void expressions_data();
    void expressions();
    void moneySumIsExact();
    void pagesFlowWithHeadersFootersAndSummary();
    void rollHeightFollowsContent();
    void bandTallerThanPageIsPlacedOnce();
    void growingTextWrapsAndStretchesItsBand();
    void pdfAndPngCarryTheText();
    void unwritablePdfIsReportedAndLeavesNothing();
    void unlayableTemplatesAreRefused_data();
    void unlayableTemplatesAreRefused();
    void rollLongerThanAnyPageIsRefused();
    void longTextInANarrowBoxStopsAtTheLongestPage();
    void pageBeyondPdfIsNeverReportedAsWritten();
    void readmeExampleLoads();
};

namespace {

// Coordinates are millimetres from the corner of the band, not of the page: an object at y 0 in
// the first band comes out at 10.0 once the top margin is added. The default height of 6 is also
// the height of a row band in the bill.
Object text(const QString &name, const QString &t, double x, double y, double w, double h = 6)
{
    Object o;
    o.kind = ObjectKind::Text;
    o.name = name;
    o.text = t;
    o.x = x;
    o.y = y;
    o.width = w;
    o.height = h;
    return o;
}

// The order of the objects is kept and matters, since tests pick both template objects and placed
// items by index.
Band band(BandKind kind, double height, const QList<Object> &objects)
{
    Band b;
    b.kind = kind;
    b.height = height;
    b.objects = objects;
    return b;
}

// A bill layout on A4: heading and page number on every page, one line per row, totals.
Template billTemplate()
{
    Template t;
    t.title = QStringLiteral("测试单");
    // Tests reach into these bands by index: 0 is the page header, 1 the title, 3 the row band.
    // The fixed bands add up to 10 + 8 + 6 + 8 + 6 = 38 mm, which the roll tests count on. A width
    // of 190 is A4's 210 less a margin of 10 on either side.
    t.bands << band(BandKind::PageHeader, 10, {text("h", "采购进货单 [var.dh]", 0, 0, 190)})
            << band(BandKind::ReportTitle, 8, {text("p", "供货商:[var.ghsmc]", 0, 0, 190)})
            << band(BandKind::ColumnHeader, 6, {text("c", "商品名称", 0, 0, 100)})
            << band(BandKind::MasterData, 6,
                    {text("n", "[row]:[line.spmc]", 0, 0, 100),
                     text("z", "[line.zje|0.00]", 100, 0, 40)})
            << band(BandKind::Summary, 8,
                    {text("s", "合计:[sum(line.zje)|0.00] [sum(line.zje)|capitals]", 0, 0, 190)})
            << band(BandKind::PageFooter, 6, {text("f", "[page]/[pages]", 0, 0, 190)});
    return t;
}

// Row i is worth i and a half, given as text, so n rows add up to n(n+1)/2 + n/2: 7.50 for 3 rows,
// 1860.00 for 60.
MemoryTable lines(int count)
{
    MemoryTable m({"spid", "spmc", "zje"});
    for (int i = 1; i <= count; ++i)
        m.addRow({i, QStringLiteral("商品%1号").arg(i), QStringLiteral("%1.50").arg(i)});
    return m;
}

// Items are joined by line breaks, so a phrase is found only where a single item holds the whole
// of it.
QString allText(const PreparedReport &r)
{
    QStringList out;
    for (int p = 0; p < r.pageCount(); ++p)
        out << r.pageTexts(p);
    return out.join(QLatin1Char('\n'));
}

} // namespace

// Sends one template with every object kind through XML in memory and then through a file. The
// check is only as complete as the equality operator of Template: a field added to the format has
// to be compared there and given a value here, or its loss goes unnoticed.
void TestReportEngine::roundTripKeepsEveryField()
{
    TestEnv env;
    Template t = billTemplate();
    // With no paper name the page is described by its own width and height. The fractions matter
    // too: 5.125 comes back changed if fewer than three decimals are written.
    t.page.paper.clear();
    t.page.widthMm = 241.3;
    t.page.heightMm = 139.7;
    t.page.landscape = true;
    t.page.leftMm = 5.125;
    // One variable has an empty default and one a real value, so both forms have to survive.
    t.variables << Variable{"dh", QString()} << Variable{"bz", QStringLiteral("无")};
    Object rich = text("state", QString(), 1, 2, 3, 4);
    rich.fontFamily = QStringLiteral("Noto Sans CJK SC");
    rich.fontSize = 14.5;
    rich.bold = rich.italic = rich.underline = true;
    rich.align = HAlign::Right;
    rich.valign = VAlign::Bottom;
    rich.wordWrap = rich.growToFit = true;
    rich.format = QStringLiteral("#,##0.00");
    rich.color = QColor("#123456");
    rich.fill = QColor("#fedcba");
    rich.frame = FrameLeft | FrameBottom;
    rich.lineWidth = 0.5;
    // Spaces at both ends, a line break, markup characters and quotes: trimming or missing escapes
    // would change this text or break the XML around it.
    rich.text = QStringLiteral("  两行\n文字 <&> \"引号\"  ");
    // A horizontal line is a box of height 0, which has to be kept as a valid size.
    Object line;
    line.kind = ObjectKind::Line;
    line.x = 0, line.y = 5, line.width = 190, line.height = 0;
    Object rect;
    rect.kind = ObjectKind::Rect;
    rect.fill = Qt::yellow;
    rect.width = rect.height = 7;
    Object pic;
    pic.kind = ObjectKind::Picture;
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(Qt::red);
    // The buffer writes straight into pic.picture, so the image must be saved before pic is
    // appended to the band, which takes a copy.
    QBuffer buf(&pic.picture);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    pic.keepAspect = false;
    // The ellipse differs from the rectangle in nothing but its kind, so the comparison fails if
    // the two are mixed up when written or read.
    Object ellipse = rect;
    ellipse.kind = ObjectKind::Ellipse;
    Object rounded = rect;
    rounded.kind = ObjectKind::RoundRect;
    rounded.color = Qt::blue;
    t.bands[0].objects << rich << line << rect << pic << ellipse << rounded;

    Template back;
    QString error;
    QVERIFY2(fromXml(toXml(t), back, &error), qPrintable(error));
    QCOMPARE(back, t);

    // The same template again, now by way of saveTemplate() and loadTemplate(), so that the file
    // on disk is covered as well as the XML.
    const QString file = env.path("report/x.rmf");
    QVERIFY(saveTemplate(file, t, &error));
    Template fromFile;
    QVERIFY2(loadTemplate(file, fromFile, &error), qPrintable(error));
    QCOMPARE(fromFile, t);

    // A roll keeps its width and drops nothing either.
    t.page = PageSetup();
    // The fresh PageSetup has dropped the sizes, margin and landscape flag set above; with the
    // paper name gone too, the roll width alone gives the size of this page.
    t.page.paper.clear();
    t.page.rollWidthMm = 80;
    QVERIFY(fromXml(toXml(t), back, &error));
    QCOMPARE(back.page, t.page);
}

// Each row is the entire content of a file, and refusing it must not depend on how far the reader
// gets: some fail as XML, others at the root, the version or an element inside.
void TestReportEngine::refusesWhatIsNotATemplate_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("malformed XML") << QByteArray("<report version=\"1\"><band type=\"title\">");
    // The length is passed because the bytes contain a zero; without it QByteArray would stop
    // there and keep only the nine letters before it.
    QTest::newRow("binary") << QByteArray("TRMReport\x00\x01\x02\xff\xfe\x80zz", 16);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("other XML") << QByteArray("<html><body/></html>");
    QTest::newRow("newer version") << QByteArray("<report version=\"2\"/>");
    QTest::newRow("no version") << QByteArray("<report/>");
    // From here on the root and version are in order, so the refusal has to come from the band,
    // object, number or page inside.
    QTest::newRow("unknown band") << QByteArray("<report version=\"1\"><band type=\"x\"/></report>");
    QTest::newRow("unknown object")
        << QByteArray("<report version=\"1\"><band type=\"title\"><star/></band></report>");
    QTest::newRow("bad number") << QByteArray(
        "<report version=\"1\"><band type=\"title\" height=\"abc\"/></report>");
    // An empty paper name with no width, height or roll width leaves nothing to lay out on.
    QTest::newRow("page without size")
        << QByteArray("<report version=\"1\"><page paper=\"\"/></report>");
}

// Writes the bytes to a real file and loads it into an engine that already holds a bill. The bill
// is what shows whether a failed load has touched anything, and the message has to name the file.
void TestReportEngine::refusesWhatIsNotATemplate()
{
    QFETCH(QByteArray, content);
    TestEnv env;
    const QString file = env.path("bad.rmf");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    // Closing flushes the bytes, so the engine reads the complete content and not an empty file.
    f.close();

    Engine engine;
    engine.setTemplate(billTemplate());
    QVERIFY(!engine.loadFromFile(file));
    QVERIFY2(engine.errorString().contains(file), qPrintable(engine.errorString()));
    // The template held before is untouched.
    QCOMPARE(engine.templ(), billTemplate());
}

// Saving and loading must complete a bare name in the same way, or a template saved as "cgjh"
// could not be loaded as "cgjh". The error for a missing file shows the completed name, the one
// that was really looked for.
void TestReportEngine::nameWithoutExtensionGetsRmf()
{
    TestEnv env;
    QString error;
    QVERIFY(saveTemplate(env.path("report/cgjh"), billTemplate(), &error));
    QVERIFY(QFile::exists(env.path("report/cgjh.rmf")));
    Engine engine;
    QVERIFY2(engine.loadFromFile(env.path("report/cgjh")), qPrintable(engine.errorString()));
    QVERIFY(!engine.loadFromFile(env.path("report/none")));
    QVERIFY(engine.errorString().contains(QStringLiteral("none.rmf")));
}

// The expected texts rest on the data set up in expressions(): dh, dw and sfje have values, sm has
// only a default in the template, bz and yfje have none, and there are three rows.
void TestReportEngine::expressions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("variable") << "单号:[var.dh]" << "单号:CJ2605010001";
    QTest::newRow("variable name ignores case") << "[VAR.DH]" << "CJ2605010001";
    QTest::newRow("variable not set") << "备注:[var.bz]。" << "备注:。";
    // A mask does not turn a missing value into a number: the result is empty, not 0.00.
    QTest::newRow("variable not set, formatted") << "[var.yfje|0.00]" << "";
    QTest::newRow("template default") << "[var.sm]" << "默认";
    // The prefix decides where a name is looked up, so a variable and a column may share the name
    // dw without hiding each other.
    QTest::newRow("same name as variable and field") << "[var.dw]/[line.dw]" << "岚拓/个";
    QTest::newRow("first of two equal columns") << "[line.spmc]" << "雨伞";
    QTest::newRow("field not in lines") << "[line.nothing]" << "";
    // resolveText() works outside any row band, so [row] is empty, while [count] still gives all
    // three rows and [line.…] reads the first of them.
    QTest::newRow("count and row") << "[count]行,第[row]行" << "3行,第行";
    QTest::newRow("number mask") << "[line.zje|#,##0.00]" << "1,234.50";
    QTest::newRow("money") << "[line.zje|money]" << "￥1,234.50";
    QTest::newRow("capitals of a variable") << "[var.sfje|capitals]" << "壹佰圆整";
    // A value that is no number passes through capitals unchanged.
    QTest::newRow("capitals of a text") << "[var.dh|capitals]" << "CJ2605010001";
    QTest::newRow("date and time") << "[date] [time|hh:mm]" << "2026-05-01 09:30";
    QTest::newRow("date pattern") << "[date|yyyy年MM月dd日]" << "2026年05月01日";
    // A doubled bracket yields one literal bracket, and what follows is plain text up to its
    // closing bracket.
    QTest::newRow("escaped bracket") << "[[var.dh]" << "[var.dh]";
    // A sum needs the line prefix; without it the expression is not recognised and stays visible
    // in the print, where a mistake in a template can be spotted.
    QTest::newRow("unknown name prints as written") << "[foo] [sum(zje)]" << "[foo] [sum(zje)]";
    QTest::newRow("unclosed prints as written") << "合计[var.dh" << "合计[var.dh";
    QTest::newRow("empty brackets") << "[]" << "[]";
}

void TestReportEngine::expressions()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    TestEnv env;
    // The clock is fixed before anything is resolved, so [date] and [time] have one known answer;
    // the hh:mm pattern leaves out the 15 seconds.
    Clock::set(QDateTime(QDate(2026, 5, 1), QTime(9, 30, 15)));
    Template t;
    t.variables << Variable{"sm", QStringLiteral("默认")};
    Engine engine;
    engine.setTemplate(t);
    engine.setVariable("dh", "CJ2605010001");
    engine.setVariable("dw", QStringLiteral("岚拓"));
    engine.setVariable("sfje", "100");
    // The column spmc appears twice. A lookup by name must stop at the first, so the fourth value
    // of a row never shows up in a result.
    MemoryTable rows({"spmc", "dw", "zje", "spmc"});
    rows.addRow({QStringLiteral("雨伞"), QStringLiteral("个"), 1234.5, QStringLiteral("错")});
    rows.addRow({QStringLiteral("台灯"), QStringLiteral("盏"), 1, QStringLiteral("错")});
    rows.addRow({QStringLiteral("水杯"), QStringLiteral("只"), 2, QStringLiteral("错")});
    engine.setRowSource(&rows);
    QCOMPARE(engine.resolveText(text), expected);
}

// Checks that a sum of amounts is exact in digits and in words. The expected capitals come from
// MoneyToChinese() applied to 1.00, so both forms must describe the same amount.
void TestReportEngine::moneySumIsExact()
{
    Engine engine;
    MemoryTable rows({"zje"});
    // In double these add up to 0.9999999999999999.
    for (double v : {0.1, 0.2, 0.7})
        rows.addRow({v});
    engine.setRowSource(&rows);
    QCOMPARE(engine.resolveText("[sum(line.zje)|0.00]"), QStringLiteral("1.00"));
    // Without a mask the sum prints with no trailing zeros.
    QCOMPARE(engine.resolveText("[sum(line.zje)]"), QStringLiteral("1"));
    QCOMPARE(engine.resolveText("[sum(line.zje)|capitals]"),
             MoneyToChinese(Currency::fromString("1.00")));
    // Text values, nulls and non-numbers in a summed column.
    MemoryTable mixed({"zje"});
    mixed.addRow({QStringLiteral("0.10")});
    mixed.addRow({QVariant()});
    mixed.addRow({QStringLiteral("无")});
    mixed.addRow({QStringLiteral("0.90")});
    engine.setRowSource(&mixed);
    // Only 0.10 and 0.90 count, although they are text; the null and the word add nothing and do
    // not spoil the sum.
    QCOMPARE(engine.resolveText("[sum(line.zje)|0.00]"), QStringLiteral("1.00"));
}

// Sixty rows need more than one page. A4 less its margins leaves 277 mm; on the first page header,
// title, column heading and footer take 30, so 41 rows of 6 mm fit and 19 go on to the next.
// Header, column heading and footer repeat on each page, the title appears on the first and the
// summary on the last.
void TestReportEngine::pagesFlowWithHeadersFootersAndSummary()
{
    Engine engine;
    engine.setTemplate(billTemplate());
    engine.setVariable("dh", "CJ1");
    const MemoryTable rows = lines(60);
    engine.setRowSource(&rows);
    const PreparedReport r = engine.prepare();
    QVERIFY(r.pageCount() >= 2);
    QCOMPARE(r.pageSizeMm.toSize(), QSize(210, 297));
    const QString pages = QString::number(r.pageCount());
    int seen = 0;
    for (int p = 0; p < r.pageCount(); ++p) {
        const QStringList texts = r.pageTexts(p);
        QCOMPARE(texts.first(), QStringLiteral("采购进货单 CJ1"));
        // The footer needs the total before the first page is complete, so [pages] has to be known
        // for all pages and not just up to the current one.
        QVERIFY(texts.contains(QStringLiteral("%1/%2").arg(p + 1).arg(pages)));
        QVERIFY(texts.contains(QStringLiteral("商品名称")));
        // ghsmc is never set here, so the title item is the bare label and can be matched as a
        // whole.
        QCOMPARE(texts.contains(QStringLiteral("供货商:")), p == 0);
        const bool last = p == r.pageCount() - 1;
        QCOMPARE(texts.filter(QStringLiteral("合计:")).size(), last ? 1 : 0);
        // An item with both the product word and a colon is a row; the column heading has no colon
        // and the summary lacks the word. The counter runs on across pages, so a row that is lost,
        // doubled or out of order breaks the comparison at once.
        for (const QString &s : texts)
            if (s.contains(QStringLiteral("商品")) && s.contains(QLatin1Char(':')))
                QCOMPARE(s, QStringLiteral("%1:商品%1号").arg(++seen));
        // Nothing runs into the footer: every item lies inside the printable area.
        for (const PlacedItem &item : r.pages[p].items)
            QVERIFY(item.rect.bottom() <= 297 - 10 + 1e-6);
    }
    QCOMPARE(seen, 60);
    // The sum covers the rows of all pages, not those of the last: 1 to 60 make 1830, and sixty
    // halves add 30.
    QVERIFY(allText(r).contains(QStringLiteral("合计:1860.00 ")
                                + MoneyToChinese(Currency::fromString("1860"))));
}

// A roll has a fixed width and takes its height from what is on it, so any number of rows up to
// the limit stays on one page.
void TestReportEngine::rollHeightFollowsContent()
{
    Template t = billTemplate();
    t.page = PageSetup();
    t.page.paper.clear();
    t.page.rollWidthMm = 80;
    // Only the side margins shrink; top and bottom keep 10 mm each, which is the 20 in the height
    // below.
    t.page.leftMm = t.page.rightMm = 2;
    Engine engine;
    engine.setTemplate(t);
    const MemoryTable few = lines(5);
    engine.setRowSource(&few);
    const PreparedReport small = engine.prepare();
    const MemoryTable many = lines(30);
    engine.setRowSource(&many);
    const PreparedReport big = engine.prepare();
    QCOMPARE(big.pageCount(), 1);
    QVERIFY(big.roll);
    QCOMPARE(big.pageSizeMm.width(), 80.0);
    // Header 10, title 8, column header 6, 30 lines of 6, summary 8, footer 6, margins 20.
    QCOMPARE(big.pageSizeMm.height(), 10 + 8 + 6 + 30 * 6 + 8 + 6 + 20.0);
    // The fixed bands cancel out in the difference, leaving 30 - 5 = 25 rows of 6 mm, or 150 mm.
    QCOMPARE(big.pageSizeMm.height() - small.pageSizeMm.height(), 25 * 6.0);
    QVERIFY(big.pageTexts(0).contains(QStringLiteral("30:商品30号")));
}

// A band that fits on no page has to be placed anyway. If the engine kept moving it to a fresh
// page it would never finish, and if it skipped it a row would be lost.
void TestReportEngine::bandTallerThanPageIsPlacedOnce()
{
    Template t = billTemplate();
    t.bands[3].height = 400;   // one line taller than the page
    Engine engine;
    engine.setTemplate(t);
    const MemoryTable rows = lines(3);
    engine.setRowSource(&rows);
    const PreparedReport r = engine.prepare();
    QCOMPARE(r.pageCount(), 4);   // one page per line, then the summary
    // Each of the first three pages holds exactly one product name; the first takes its row even
    // though the title is already on it.
    for (int p = 0; p < 3; ++p)
        QCOMPARE(r.pageTexts(p).filter(QStringLiteral("号")).size(), 1);
}

// A text that outgrows its box pushes down what lies beneath it in the band, makes the band taller
// by the same amount and so moves the next band. The title band starts as 6 + 6 mm and ends as the
// grown height plus 6.
void TestReportEngine::growingTextWrapsAndStretchesItsBand()
{
    Template t;
    Object o = text("yfje", "[var.yfje]", 0, 0, 60, 6);
    o.wordWrap = o.growToFit = true;
    Object beside = text("beside", "右侧", 60, 0, 30, 6);
    Object under = text("under", "签收", 0, 6, 60, 6);
    Object below = text("after", "下一栏", 0, 0, 60, 6);
    t.bands << band(BandKind::ReportTitle, 12, {o, beside, under})
            << band(BandKind::Summary, 6, {below});
    Engine engine;
    engine.setTemplate(t);
    const QString sentence = QStringLiteral("应付:壹仟贰佰叁拾肆圆伍角陆分，实付:壹仟圆整，总欠款:234.56元。");
    engine.setVariable("yfje", sentence);
    const PreparedReport r = engine.prepare();
    const PlacedItem &grown = r.pages[0].items[0];
    QVERIFY(grown.lines.size() >= 2);
    // Wrapping may only split the sentence: joined again, the lines must give back every
    // character.
    QCOMPARE(grown.lines.join(QString()), sentence);
    QVERIFY(grown.rect.height() > 6);
    // What lies beside it stays; what lies under it, and the next band, move down.
    const QList<PlacedItem> &items = r.pages[0].items;
    QCOMPARE(items[1].rect.top(), 10.0);
    QCOMPARE(items[2].rect.top(), grown.rect.bottom());
    // No row source was set, so the summary follows the title directly, at the bottom edge of its
    // last object.
    QCOMPARE(items[3].rect.top(), items[2].rect.bottom());
}

void TestReportEngine::pdfAndPngCarryTheText()
{
    TestEnv env;
    Engine engine;
    engine.setTemplate(billTemplate());
    engine.setVariable("dh", "CJ2605010001");
    engine.setVariable("ghsmc", QStringLiteral("金水贸易公司"));
    const MemoryTable rows = lines(3);
    engine.setRowSource(&rows);
    const PreparedReport r = engine.prepare();

    const QString pdf = env.path("bill.pdf");
    QString error;
    QVERIFY2(r.writePdf(pdf, &error), qPrintable(error));
    // Output goes to a name ending in ".part" first and takes its real name when complete, so none
    // may be left after success.
    QVERIFY(!QFile::exists(pdf + ".part"));
    const QString text = pdfText(pdf);
    // The amounts of the three rows are 1.50, 2.50 and 3.50, hence 7.50. fromUtf8() is needed
    // because the list holds plain char strings.
    for (const char *part : {"采购进货单 CJ2605010001", "供货商:金水贸易公司", "1:商品1号",
                             "3:商品3号", "3.50", "合计:7.50", "1/1"})
        QVERIFY2(text.contains(QString::fromUtf8(part)), part);
    QVERIFY(text.contains(MoneyToChinese(Currency::fromString("7.5"))));

    // An older file of the name is replaced whole; nothing is left beside it.
    {
        QFile old(env.path("bill.png"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("not a picture");
    }
    QStringList written;
    // A report of one page keeps the file name as given; the list returns the names really
    // written.
    QVERIFY(r.writePng(env.path("bill.png"), 150, &error, &written));
    QCOMPARE(written, QStringList{env.path("bill.png")});
    const QImage img(env.path("bill.png"));
    // 210 / 25.4 * 150 is 1240.16, and the width is rounded up so that no part of the page is cut
    // off.
    QCOMPARE(img.width(), 1241);   // 210 mm at 150 dpi
    // Ten pixels are about 1.7 mm at this resolution, well inside the margin, so the paper itself
    // must be painted white there.
    QVERIFY(img.pixelColor(10, 10) == Qt::white);
    QCOMPARE(QDir(env.path(".")).entryList({"*.part"}, QDir::Files), QStringList());

    // A picture that cannot take its name is reported and leaves no partial file.
    QVERIFY(QDir().mkpath(env.path("taken.png")));
    // A folder already has this name, which a finished picture cannot replace; the folder must
    // survive the attempt.
    QVERIFY(!r.writePng(env.path("taken.png"), 96, &error));
    QVERIFY(error.contains(QStringLiteral("无法写入")));
    QVERIFY(QFileInfo(env.path("taken.png")).isDir());
    QCOMPARE(QDir(env.path(".")).entryList({"*.part"}, QDir::Files), QStringList());
}

// Missing folders are not created by output, so both formats fail here with a message. The report
// itself is fine, which keeps the cause down to the target.
void TestReportEngine::unwritablePdfIsReportedAndLeavesNothing()
{
    TestEnv env;
    Engine engine;
    engine.setTemplate(billTemplate());
    const PreparedReport r = engine.prepare();
    QString error;
    const QString target = env.path("no/such/folder/bill.pdf");
    QVERIFY(!r.writePdf(target, &error));
    QVERIFY(error.contains(QStringLiteral("无法写入")));
    QVERIFY(!QFile::exists(target));
    QVERIFY(!r.writePng(env.path("no/such/folder/bill.png"), 96, &error));
    QVERIFY(error.contains(QStringLiteral("无法写入")));
}

void TestReportEngine::unlayableTemplatesAreRefused_data()
{
    // What a template says that no page can show; each is refused when the file is read and
    // when a template held in memory is laid out.
    QTest::addColumn<Template>("templ");
    QTest::addColumn<QString>("reason");
    const Template bill = billTemplate();
    // Each call copies the bill and adds one wrapping text to its title band, so the width is the
    // only thing that differs between these rows.
    auto wrapped = [&](double width) {
        Template t = bill;
        Object o = text("bz", QString(20000, QChar(u'字')), 0, 0, width);
        o.wordWrap = o.growToFit = true;
        t.bands[1].objects << o;
        return t;
    };
    QTest::newRow("wrapped text of width 0") << wrapped(0) << "文字“bz”设为自动换行，但宽度只有 0 毫米";
    // The width is positive, but the padding uses it up and leaves no room for a character.
    QTest::newRow("wrapped text within its padding") << wrapped(0.8) << "宽度只有 0.8 毫米";
    QTest::newRow("wrapped text of negative width") << wrapped(-5) << "宽度只有 -5 毫米";
    Template wide = bill;
    wide.page.paper.clear();
    wide.page.widthMm = 6000;
    wide.page.heightMm = 100;
    QTest::newRow("page wider than a PDF page") << wide << "页面尺寸 6000×100 毫米超过了 5080";
    // Copied from the wide page, so the paper name is already cleared; the height is a single
    // millimetre over the limit.
    Template tall = wide;
    tall.page.widthMm = 210;
    tall.page.heightMm = 5081;
    QTest::newRow("page taller than a PDF page") << tall << "页面尺寸 210×5081 毫米";
    Template roll = bill;
    roll.page = PageSetup();
    roll.page.paper.clear();
    roll.page.rollWidthMm = 6000;
    QTest::newRow("roll wider than a PDF page") << roll << "小票宽度 6000 毫米超过了 5080";
    Template font = bill;
    // The message must print this size in full digits and not as 1e+09.
    font.bands[0].objects[0].fontSize = 1e9;
    QTest::newRow("font beyond any page") << font << "文字“h”的字号 1000000000 超过了 1000 磅";
}

// The same reason has to come out of two paths: loading the file, and laying out a template set
// directly.
void TestReportEngine::unlayableTemplatesAreRefused()
{
    QFETCH(Template, templ);
    QFETCH(QString, reason);
    TestEnv env;
    const QString file = env.path("report/bad.rmf");
    QString error;
    // Saving does not judge the template, so the bad file exists and it is the loading that has to
    // refuse it.
    QVERIFY(saveTemplate(file, templ, &error));
    Engine engine;
    engine.setTemplate(billTemplate());
    QVERIFY(!engine.loadFromFile(file));
    QVERIFY2(engine.errorString().contains(reason), qPrintable(engine.errorString()));
    QVERIFY2(engine.errorString().contains(file), qPrintable(engine.errorString()));
    QCOMPARE(engine.templ(), billTemplate());

    // setTemplate() raises no objection; the refusal comes from prepare(), as an error text and a
    // report with no pages.
    engine.setTemplate(templ);
    const PreparedReport r = engine.prepare();
    QVERIFY2(r.error.contains(reason), qPrintable(r.error));
    QCOMPARE(r.pageCount(), 0);
    const QString pdf = env.path("bad.pdf");
    QVERIFY(!r.writePdf(pdf, &error));
    // Output of a refused report passes on the layout error, so the user reads the real cause and
    // not a remark about the file.
    QCOMPARE(error, r.error);
    QVERIFY(!QFile::exists(pdf));
    QVERIFY(!QFile::exists(pdf + ".part"));
}

// A roll grows with its rows only up to the longest page a PDF can have. The limit itself is still
// allowed: 58 + 837 * 6 is exactly 5080, while one row more makes 5086.
void TestReportEngine::rollLongerThanAnyPageIsRefused()
{
    TestEnv env;
    Template t = billTemplate();
    t.page = PageSetup();
    t.page.paper.clear();
    t.page.rollWidthMm = 80;
    const QString file = env.path("report/posxs.rmf");
    QString error;
    QVERIFY(saveTemplate(file, t, &error));
    Engine engine;
    QVERIFY2(engine.loadFromFile(file), qPrintable(engine.errorString()));
    // 58 mm of bands and margins, 6 mm a line: 837 lines fit in 5080 mm, 838 do not.
    const MemoryTable fits = lines(837);
    engine.setRowSource(&fits);
    const PreparedReport longest = engine.prepare();
    QVERIFY2(longest.error.isEmpty(), qPrintable(longest.error));
    QCOMPARE(longest.pageSizeMm.height(), 58 + 837 * 6.0);

    // One line more, and a day's worth of lines: refused, the long one after 838 lines.
    for (const int count : {838, 50000}) {
        const MemoryTable many = lines(count);
        engine.setRowSource(&many);
        const PreparedReport r = engine.prepare();
        QCOMPARE(r.pageCount(), 0);
        // The message gives the full number of rows, 50000 as well, and not the row at which the
        // limit was passed.
        QVERIFY2(r.error.contains(QStringLiteral("小票长度超过了 5080 毫米的上限（共 %1 行）")
                                      .arg(count)),
                 qPrintable(r.error));
        QVERIFY2(r.error.contains(QStringLiteral("报表模板“%1”").arg(file)), qPrintable(r.error));
        const QString pdf = env.path("roll.pdf");
        QVERIFY(!r.writePdf(pdf, &error));
        QCOMPARE(error, r.error);
        QVERIFY(!r.writePng(env.path("roll.png"), 96, &error));
        // The pattern covers the PDF, the picture and any partial file of either.
        QCOMPARE(QDir(env.path(".")).entryList({"roll*"}, QDir::Files), QStringList());
    }
}

void TestReportEngine::longTextInANarrowBoxStopsAtTheLongestPage()
{
    // 20,000 characters wrapped in a 10 mm box: no page shows more lines than the longest
    // page holds, so no more are broken; on a page the box is clipped, on a roll the roll is
    // refused.
    Template t;
    Object o = text("bz", QString(20000, QChar(u'字')), 0, 0, 10);
    o.wordWrap = o.growToFit = true;
    t.bands << band(BandKind::ReportTitle, 6, {o});
    Engine engine;
    engine.setTemplate(t);
    const PreparedReport page = engine.prepare();
    QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
    const PlacedItem &item = page.pages[0].items[0];
    // Measured with the font the layout uses for this object, so the number of lines can be turned
    // into millimetres.
    const double lineMm = QFontMetricsF(layoutFont(o)).height() / UnitsPerMm;
    QVERIFY(item.lines.size() > 100);
    // One extra line is allowed, since the line that crosses the limit may still be broken.
    QVERIFY(item.lines.size() * lineMm <= MaxPageMm + lineMm);
    QVERIFY(item.lines.join(QString()).size() < 20000);

    // The same text on a roll cannot be clipped, because there the height follows the content.
    t.page = PageSetup();
    t.page.paper.clear();
    t.page.rollWidthMm = 58;
    engine.setTemplate(t);
    QVERIFY(engine.prepare().error.contains(QStringLiteral("小票长度超过了 5080 毫米")));
}

void TestReportEngine::pageBeyondPdfIsNeverReportedAsWritten()
{
    // Pages made elsewhere than by the engine (or by an older one): a page no PDF can hold
    // is refused by every output, and nothing is written.
    TestEnv env;
    Engine engine;
    engine.setTemplate(billTemplate());
    PreparedReport r = engine.prepare();
    // The size is a plain field that can be changed after prepare(), so each output has to check
    // it again itself and cannot rely on the engine's own refusal.
    r.pageSizeMm = QSizeF(80, 17.9e6);
    QString error;
    const QString pdf = env.path("roll.pdf");
    QVERIFY(!r.writePdf(pdf, &error));
    QVERIFY2(error.contains(QStringLiteral("超过了 5080 毫米的上限，无法输出")), qPrintable(error));
    QVERIFY(!r.writePng(env.path("roll.png"), 96, &error));
    QVERIFY(r.pageImage(0, 96).isNull());
    // A printer that writes to a PDF file lets print() be tested without a device.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(env.path("printed.pdf"));
    QVERIFY(!r.print(printer, &error));
    QVERIFY2(error.contains(QStringLiteral("无法输出")), qPrintable(error));
    // A height of 0 is the opposite case and has its own message.
    r.pageSizeMm = QSizeF(80, 0);
    QVERIFY(!r.writePdf(pdf, &error));
    QVERIFY2(error.contains(QStringLiteral("页面没有尺寸")), qPrintable(error));
    // No name filter here: not one file may exist, whether from writePdf(), writePng() or the
    // printer.
    QCOMPARE(QDir(env.path(".")).entryList(QDir::Files), QStringList());
}

// Keeps the documented example working: the first xml block of the README has to load and print,
// so its four bands, its object "state" and its summary cannot change without this test.
// TIQ_SOURCE_DIR must name the source folder.
void TestReportEngine::readmeExampleLoads()
{
    QFile readme(qEnvironmentVariable("TIQ_SOURCE_DIR") + "/README.md");
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    // The opening fence with its line break is 7 characters long, which is the 7 skipped below.
    const qsizetype from = text.indexOf("```xml\n");
    QVERIFY(from >= 0);
    const qsizetype to = text.indexOf("```", from + 7);
    const QByteArray xml = text.mid(from + 7, to - from - 7).toUtf8();
    Template t;
    QString error;
    QVERIFY2(fromXml(xml, t, &error), qPrintable(error));
    QCOMPARE(t.bands.size(), 4);
    QVERIFY(t.findObject("state"));
    Engine engine;
    engine.setTemplate(t);
    MemoryTable rows({"spmc", "zje"});
    rows.addRow({QStringLiteral("雨伞"), 12.5});
    engine.setRowSource(&rows);
    const PreparedReport r = engine.prepare();
    QVERIFY(r.pageTexts(0).contains(QStringLiteral("合计:12.50 ")
                                    + MoneyToChinese(Currency::fromString("12.5"))));
}

QTEST_MAIN(TestReportEngine)
#include "tst_reportengine.moc"
