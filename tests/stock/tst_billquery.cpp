/*
 * Drives the purchase and sales query windows against a SQLite test shop and checks what they
 * list, reprint and export. The tests that open a shop pin the clock to the fixture's Today and
 * insert their bills before the window is built, because the list is filled on opening from that
 * date. From then on a key, a click or an emitted grid signal starts a query, and the outcome is
 * read from ADOQuery1 (the bills) and ADOQuery2 (the lines of the current bill). Reports arrive
 * through a preview sink and messages through the environment's recorder, so both must be set up
 * before the action that causes them.
 */
#include "stock/cgcx.h"
#include "stock/xscx.h"

#include "core/AppServices.h"
#include "core/WindowNames.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/office/XlsxReader.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportPreview.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "shop/tsxx.h"
#include "stock/BillQuerySql.h"
#include "stock/QuickPeriodGroup.h"
#include "stock/StockWindows.h"
#include "BillQueryFixture.h"
#include "support/GridCheck.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

using namespace BillQueryFixture;

namespace {

// One column of the data set as texts, in its current order. A closed set gives an empty list just
// as an open one without rows does, so tests that care about the difference check active() as
// well.
QStringList listed(DataSet *set, const char *field = "id")
{
    QStringList out;
    if (!set->active())
        return out;
    for (int r = 0; r < set->recordCount(); ++r)
        out << set->cellValue(r, set->fieldIndex(QString::fromLatin1(field))).toString();
    return out;
}

// Puts one report template into the environment's report folder. QFile::copy does not overwrite,
// so a second copy of the same name returns false. TIQ_SOURCE_DIR must point at the source tree.
bool copyTemplate(const TestEnv &env, const QString &name)
{
    QDir().mkpath(env.path(QStringLiteral("report")));
    return QFile::copy(qEnvironmentVariable("TIQ_SOURCE_DIR") + QStringLiteral("/resources/report/")
                           + name,
                       env.path(QStringLiteral("report/") + name));
}

// All pages as one text with the spaces taken out, so padding cannot break a search. Texts
// searched for must therefore hold no spaces themselves.
QString allText(const Report::PreparedReport &r)
{
    QStringList out;
    for (int p = 0; p < r.pageCount(); ++p)
        out << r.pageTexts(p);
    return out.join(QLatin1Char('\n')).remove(QLatin1Char(' '));
}

// The buttons come in the order they were created as children: 0 lists purchases, 1 returns, 2
// both.
QRadioButton *kind(BillQueryWindow &w, int index)
{
    return w.RadioGroup2->findChildren<QRadioButton *>().at(index);
}

// Emits the grid's signal directly, so the column need not be in view for a mouse click.
void clickTitle(DataGrid *grid, const char *field)
{
    Q_EMIT grid->titleClicked(grid->findColumn(QString::fromLatin1(field)), Qt::NoModifier);
}

// Typed as a user types, Chinese characters included.
// The texts a grid shows cut, over all its shown columns (those scrolled out of sight too).
QStringList cutTexts(DataGrid *grid)
{
    QStringList cut;
    for (int c = 0; c < grid->columnCount(); ++c) {
        if (grid->column(c).visible)
            cut << cutCells(grid, grid->column(c).fieldName);
    }
    // Columns scrolled out of sight are reported with this ending. They are not cut, so they are
    // dropped here; a test that also wants a column in view calls cutCells itself.
    cut.removeIf([](const QString &t) { return t.endsWith(QStringLiteral(" lies beyond the view")); });
    return cut;
}

// Chinese characters have no key code, so each one goes as an unknown key carrying its text. The
// text is added to what the edit already holds, so clear it first.
void type(QLineEdit *edit, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The slide-in notice with the text, closed once found.
bool takeNotice(const QString &text)
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *notice = qobject_cast<Tfrmtsxx *>(top);
            notice && notice->isVisible() && notice->text() == text) {
            // Closing hides the notice at once, while deleteLater waits for the event loop. A
            // later call then does not find the same notice again, which the check after a
            // cancelled export relies on.
            notice->close();
            notice->deleteLater();
            return true;
        }
    return false;
}

} // namespace

class TestBillQuery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after a failed test too. A failing check returns from the test early, and the sink
    // would otherwise keep a reference to that test's local list of previews.
    void cleanup()
    {
        Report::setPreviewSink({});
        Clock::reset();
    }
    void purchaseQuery();
    void purchaseReprint();
    void salesQuery();
    void salesReprintAndExport();
    void failedQuery();
    void registered();
};

void TestBillQuery::purchaseQuery()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    Clock::set(QDateTime(Today, QTime(10, 0)));
    QVERIFY(purchases());
    Tfrmcgcx w;
    w.show();
    QCOMPARE(w.size(), QSize(794, 621));
    // Today's purchases and returns, although "采购" is shown; the lines follow the current bill.
    QCOMPARE(w.kindIndex(), 0);
    // The return is booked at 16:30, so the period has to take in the whole of its last day and
    // not stop at midnight.
    QCOMPARE(listed(w.ADOQuery1), QStringList({"CJ20070105001", "CT20070105001"}));
    QCOMPARE(listed(w.ADOQuery2, "spmc"), QStringList{"音乐盒"});
    // Record numbers start at 1, so this is the return; its line comes from thsp.
    QVERIFY(w.ADOQuery1->setRecNo(2));
    QCOMPARE(listed(w.ADOQuery2, "spmc"), QStringList{"泰迪熊"});

    // A query on request follows the chosen kind, which is still 0, so the return drops out. The
    // opening list had ignored it.
    QTest::keyClick(w.dhorghs, Qt::Key_F2);
    QCOMPARE(listed(w.ADOQuery1), QStringList{"CJ20070105001"});
    // Choosing a kind queries at once, without F2.
    kind(w, 1)->click();
    QCOMPARE(listed(w.ADOQuery1), QStringList{"CT20070105001"});
    // The fixture stores a discount of 5 on this return, yet the list shows 0.
    QCOMPARE(w.ADOQuery1->fieldByName(QStringLiteral("yhje"))->asCurrency(), Currency());
    QCOMPARE(w.ADOQuery1->fieldByName(QStringLiteral("djlx"))->asString(),
             QStringLiteral("采购退货"));
    kind(w, 2)->click();
    QCOMPARE(listed(w.ADOQuery1).size(), 2);

    // A period and a text typed with Enter.
    w.DateTimePicker1->setDate(QDate(2007, 1, 1));
    type(w.dhorghs, QStringLiteral("远东"));
    QTest::keyClick(w.dhorghs, Qt::Key_Return);
    // Supplier 2 has one purchase and one return in the period, and both show because the kind is
    // still 2. The current row is the purchase with handler 0, hence the empty handler name below.
    QCOMPARE(listed(w.ADOQuery1), QStringList({"CJ20070104001", "CT20070105001"}));
    QCOMPARE(w.ADOQuery1->fieldByName(QStringLiteral("ygmc"))->asString(), QString());
    w.dhorghs->clear();
    QTest::keyClick(w.dhorghs, Qt::Key_Return);
    // Three January purchases and the return; the bill of 31 December lies before the period.
    QCOMPARE(listed(w.ADOQuery1).size(), 4);

    // Title clicks: ascending, descending, ascending.
    const int due = w.DBGridEh1->findColumn(QStringLiteral("yfje"));
    // The amounts are 20, 40, 50 and 300. Descending must start with 300; sorted as texts it would
    // start with 50.
    const QList<std::pair<SortMarker, QString>> clicks = {
        {SortMarker::Up, "CJ20070103001"}, {SortMarker::Down, "CJ20070105001"},
        {SortMarker::Up, "CJ20070103001"}};
    for (const auto &[marker, first] : clicks) {
        clickTitle(w.DBGridEh1, "yfje");
        QCOMPARE(w.DBGridEh1->sortMarker(due), marker);
        QCOMPARE(listed(w.ADOQuery1).first(), first);
    }

    // An empty list: no lines, and "查看单据" does nothing.
    QList<Report::PreparedReport> previews;
    Report::setPreviewSink([&](const Report::PreparedReport &r) { previews << r; });
    type(w.dhorghs, QStringLiteral("没有这张单"));
    QTest::keyClick(w.dhorghs, Qt::Key_F2);
    // The query succeeded and found nothing, so the list is open but empty, while the lines are
    // closed.
    QVERIFY(w.ADOQuery1->isEmpty());
    QVERIFY(!w.ADOQuery2->active());
    w.btndjmx->click();
    QVERIFY(previews.isEmpty());
    QVERIFY(env.msgs().messages().isEmpty());

    QTest::keyClick(w.dhorghs, Qt::Key_F6);
    QVERIFY(!w.isVisible());
}

// The reprint prints the lines as shown, in their order, for the bill's own supplier.
void TestBillQuery::purchaseReprint()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    Clock::set(QDateTime(Today, QTime(10, 0)));
    QVERIFY(purchases());
    // Only the purchase template is copied, so that the return further down meets a missing one.
    QVERIFY(copyTemplate(env, QStringLiteral("cgjh.rmf")));
    // Two suppliers of one name; a second, larger line on the purchase.
    QVERIFY(exec("update ghsxx set ghsmc='华美礼品厂' where id=2"));
    QVERIFY(exec("insert into jhsp(jhid,spid,dj,sl,zje) values"
                 " ('CJ20070105001','0201001',50,10,500)"));
    QList<Report::PreparedReport> previews;
    Report::setPreviewSink([&](const Report::PreparedReport &r) { previews << r; });
    Tfrmcgcx w;
    w.show();
    QCOMPARE(listed(w.ADOQuery2, "spmc"), QStringList({"音乐盒", "泰迪熊"}));
    // The first click sorts ascending, the second descending: the line of 500 now stands before
    // that of 300.
    clickTitle(w.DBGridEh2, "zje1");
    clickTitle(w.DBGridEh2, "zje1");
    QCOMPARE(listed(w.ADOQuery2, "spmc"), QStringList({"泰迪熊", "音乐盒"}));
    // Leaves the cursor on the second line, to show below that printing reads all lines and puts
    // the cursor back.
    QVERIFY(w.ADOQuery2->setRecNo(2));
    QCOMPARE(cutTexts(w.DBGridEh1), QStringList());
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("cgcx.png"))));
    w.btndjmx->click();
    QCOMPARE(previews.size(), 1);
    QCOMPARE(w.ADOQuery2->recNo(), 2);
    const QString printed = allText(previews.first());
    QVERIFY2(printed.indexOf(QStringLiteral("泰迪熊")) < printed.indexOf(QStringLiteral("音乐盒")),
             qPrintable(printed));
    // The amounts in words are the bill's own 300 due and 100 paid, not the sum of its lines,
    // which is now 800.
    for (const QString &part : {MoneyToChinese(Currency(300)), MoneyToChinese(Currency(100)),
                                QStringLiteral("陈经理"), QStringLiteral("0755-12345678"),
                                QStringLiteral("深圳市宝安区"), QStringLiteral("[已审核]")})
        QVERIFY2(printed.contains(part), qPrintable(part + QLatin1Char('\n') + printed));

    // The return of the other 华美礼品厂, by double click: its own contact lines; its template
    // is missing, named with its full path, and nothing is printed.
    QVERIFY(w.ADOQuery1->setRecNo(2));
    // Announced before the double click that raises it. This is just the end of the message; the
    // full path is compared afterwards.
    env.msgs().expect(QStringLiteral("cgth.rmf文件不存在！"));
    Q_EMIT w.DBGridEh1->cellDoubleClicked(1, 0);
    QCOMPARE(previews.size(), 1);
    QVERIFY(env.msgs().pending().isEmpty());
    const Msg::Record &missing = env.msgs().messages().last();
    QCOMPARE(missing.text, QDir::toNativeSeparators(env.path(QStringLiteral("report/cgth.rmf")))
                               + QStringLiteral("文件不存在！"));
    QCOMPARE(missing.caption, QStringLiteral("系统提示"));
    QCOMPARE(missing.icon, Msg::Icon::Error);
    QVERIFY(copyTemplate(env, QStringLiteral("cgth.rmf")));
    w.btndjmx->click();
    QCOMPARE(previews.size(), 2);
    const QString returned = allText(previews.last());
    QVERIFY2(returned.contains(QStringLiteral("刘小姐")), qPrintable(returned));
    QVERIFY2(!returned.contains(QStringLiteral("陈经理")), qPrintable(returned));

    // A return is booked and listed with negative amounts; its print keeps their sign.
    PurchaseReprintRow row;
    row.id = QStringLiteral("CT20070105002");
    row.due = Currency(-9);
    row.paid = Currency();
    QMap<QString, QString> vars;
    for (const auto &[name, value] : PurchaseReprintJob(row, nullptr).variables)
        vars.insert(name, value);
    QCOMPARE(vars.value(QStringLiteral("yfje")), QStringLiteral("负玖圆整"));
    QCOMPARE(vars.value(QStringLiteral("sfje")), QStringLiteral("人民币零圆整"));
}

void TestBillQuery::salesQuery()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    Clock::set(QDateTime(Today, QTime(10, 0)));
    QVERIFY(sales());
    Tfrmxscx w;
    w.show();
    QCOMPARE(w.size(), QSize(833, 617));
    QVERIFY(!w.RadioGroup2->isEnabled());
    QVERIFY(!w.SpeedButton1->isVisible());
    // The held till bill XS20070105003 is missing although it is dated today.
    QCOMPARE(listed(w.ADOQuery1), QStringList({"XS20070105001", "XS20070105002", "XT20070105001",
                                               "XT20070105002"}));
    // The member's till sale, booked without a handler.
    QCOMPARE(listed(w.ADOQuery1, "khmc").at(1), QStringLiteral("王五"));
    QCOMPARE(listed(w.ADOQuery1, "ygmc").at(1), QString());
    QCOMPARE(listed(w.ADOQuery1, "djlx"),
             QStringList({"商品销售", "POS销售", "商品退货", "POS退货"}));
    // A return's lines from its own table.
    QVERIFY(w.ADOQuery1->setRecNo(3));
    // The second sale has no lines in the fixture, so this also shows that the lines follow the
    // bill and read xsthsp for a return.
    QCOMPARE(listed(w.ADOQuery2, "spmc"), QStringList{"泰迪熊"});
    // At the window's default size every bill number, name and amount reads whole.
    QCOMPARE(cutTexts(w.DBGridEh1), QStringList());
    QCOMPARE(cutTexts(w.DBGridEh2), QStringList());
    // ... and in view, the amounts, the bill type and the handler beside the names.
    for (const char *field : {"yfje", "sfje", "qkje", "yhje", "djlx", "ygmc"})
        QVERIFY2(cutCells(w.DBGridEh1, QString::fromLatin1(field)).isEmpty(),
                 qPrintable(cutCells(w.DBGridEh1, QString::fromLatin1(field)).join(" / ")));
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("xscx.png"))));

    // As in the purchase window, the first query on request narrows the opening list: the returns
    // go and the sales stay.
    QTest::keyClick(w.dhorghs, Qt::Key_F2);
    QCOMPARE(listed(w.ADOQuery1), QStringList({"XS20070105001", "XS20070105002"}));
    QCOMPARE(listed(w.ADOQuery2, "spmc"), QStringList{"音乐盒"});
    type(w.dhorghs, QStringLiteral("王五"));
    QTest::keyClick(w.dhorghs, Qt::Key_Return);
    QCOMPARE(listed(w.ADOQuery1), QStringList{"XS20070105002"});
    // A period choice: "本月".
    w.dhorghs->clear();
    // The choice sets the start date and queries by itself. The third row is the walk-in sale of 4
    // January.
    w.RadioGroup1->findChildren<QRadioButton *>().at(5)->click();
    QCOMPARE(w.DateTimePicker1->date(), QDate(2007, 1, 1));
    QCOMPARE(listed(w.ADOQuery1).size(), 3);
    QTest::keyClick(w.dhorghs, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
}

// Which template each kind of row takes, told by the message of a missing one; then a till
// sale printed and the list exported.
void TestBillQuery::salesReprintAndExport()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    Clock::set(QDateTime(Today, QTime(10, 0)));
    QVERIFY(sales());
    // The window is not shown: its list is already filled once it is constructed.
    Tfrmxscx w;
    // Row numbers of the opening list with their templates. Both till rows carry a member card,
    // but only the sale takes the member receipt; the till return takes posxs.rmf.
    const QList<std::pair<int, QString>> rows = {
        {1, "xsdd.rmf"}, {2, "poshy.rmf"}, {3, "xstd.rmf"}, {4, "posxs.rmf"}};
    for (const auto &[row, file] : rows) {
        QVERIFY(w.ADOQuery1->setRecNo(row));
        env.msgs().expect(file + QStringLiteral("文件不存在！"));
        w.btndjmx->click();
        QVERIFY2(env.msgs().pending().isEmpty(), qPrintable(file));
    }
    // The member's till sale reprints on the member receipt.
    QVERIFY(copyTemplate(env, QStringLiteral("poshy.rmf")));
    QList<Report::PreparedReport> previews;
    Report::setPreviewSink([&](const Report::PreparedReport &r) { previews << r; });
    QVERIFY(w.ADOQuery1->setRecNo(2));
    w.btndjmx->click();
    QCOMPARE(previews.size(), 1);
    const QString printed = allText(previews.first());
    QVERIFY2(printed.contains(QStringLiteral("王五")), qPrintable(printed));
    QVERIFY2(printed.contains(QStringLiteral("XS20070105002")), qPrintable(printed));
    QVERIFY2(printed.contains(QStringLiteral("会员销售小票")), qPrintable(printed));

    // The export: every listed row with the titles, then the notice.
    const QString file = env.path(QStringLiteral("sales"));
    // Stands in for the file dialog. An empty answer means cancelled.
    w.exportChooser = [&](QWidget *, const QString &) { return file; };
    w.btnExport->click();
    PlainDb::XlsxReader reader(file + QStringLiteral(".xlsx"));
    QString error;
    QVERIFY2(reader.open(&error) && !reader.tables().isEmpty(), qPrintable(error));
    QStringList titles;
    for (const PlainDb::Column &c : reader.tables().at(0).columns)
        titles << c.name;
    QCOMPARE(titles.first(), QStringLiteral("单号"));
    QCOMPARE(titles.size(), w.DBGridEh1->columnCount());
    int count = 0;
    reader.readRows(0, [&](const PlainDb::Row &) { ++count; return true; }, &error);
    QCOMPARE(count, 4);
    QVERIFY(takeNotice(QStringLiteral("数据导出完成!")));
    // Cancelled: nothing written, no notice.
    w.exportChooser = [](QWidget *, const QString &) { return QString(); };
    w.btnExport->click();
    QVERIFY(!takeNotice(QStringLiteral("数据导出完成!")));
}

// A failing query names the failure; the list stays closed and the window open.
void TestBillQuery::failedQuery()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    Clock::set(QDateTime(Today, QTime(10, 0)));
    QVERIFY(purchases());
    Tfrmcgcx w;
    w.show();
    // Dropped after the window has opened, so that the opening query still succeeds and the
    // failure belongs to the click.
    QVERIFY(exec("drop table thd"));
    env.msgs().expect(QStringLiteral("thd"));
    kind(w, 1)->click();
    QVERIFY(env.msgs().pending().isEmpty());
    // The earlier rows must not stay on view as if they answered the new query.
    QVERIFY(!w.ADOQuery1->active());
    QVERIFY(!w.ADOQuery2->active());
    QVERIFY(w.isVisible());
    // Nothing is compared after this click; it exercises the button while both sets are closed.
    w.btndjmx->click();
}

// Needs no shop, because registering a window does not open it.
void TestBillQuery::registered()
{
    InstallStockWindows();
    QVERIFY(AppServices::hasWindow(WindowNames::ShowPurchaseQuery));
    QVERIFY(AppServices::hasWindow(WindowNames::ShowSalesQuery));
}

// The windows under test are widgets, so this main creates a QApplication.
QTEST_MAIN(TestBillQuery)
#include "tst_billquery.moc"
