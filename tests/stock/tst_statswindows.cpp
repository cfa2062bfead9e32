/*
 * Plays the shop's statistics windows as a user would and compares their lists, footers, sheets,
 * exports and previews with figures known in advance. Each test builds a TestEnv, opens a shop
 * database in it, seeds rows with SQL and then constructs the window, because the windows query on
 * opening and the clock and data must be in place by then. Results are read back through the
 * window's public data sets and grids, with small helpers for column values, title clicks and
 * footers. The printer hook, preview sink and clock are shared by the whole process, so they are
 * put back after each test.
 */
#include "stock/kcbj.h"
#include "stock/spxsph.h"
#include "stock/spxstj.h"
#include "stock/ywyxstj.h"
#include "stock/yyfx.h"

#include "core/AppServices.h"
#include "core/WindowNames.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/office/XlsxReader.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportPreview.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/GridPrinter.h"
#include "platform/ui/WorkProgress.h"
#include "shop/Globalsjxc.h"
#include "shop/tsxx.h"
#include "stock/QuickPeriodGroup.h"
#include "stock/StockWindows.h"
#include "BillQueryFixture.h"
#include "StatsFixture.h"
#include "support/LargeScreen.h"
#include "support/ProgressWatch.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>
#include <QTableView>
#include <QScrollBar>
#include <QHeaderView>
#include <QToolButton>

using namespace StatsFixture;

namespace {


// Reads one column from the first row to the last, so the result also shows the sort order. A
// closed data set gives an empty list, just as an open one without rows does; where the difference
// matters, a test must ask active() itself.
QStringList listed(DataSet *set, const char *field)
{
    QStringList out;
    if (!set->active())
        return out;
    for (int r = 0; r < set->recordCount(); ++r)
        out << set->cellValue(r, set->fieldIndex(QString::fromLatin1(field))).toString();
    return out;
}

// Emits the grid's signal directly instead of sending a mouse click, so it reaches the sort
// handler whether or not the column's title is a button. That is why stockAlarm() checks
// titleButton separately.
void clickTitle(DataGrid *grid, const char *field)
{
    Q_EMIT grid->titleClicked(grid->findColumn(QString::fromLatin1(field)), Qt::NoModifier);
}

// Takes the first footer line, index 0, as the formatted text the user sees, currency sign
// included.
QString footer(DataGrid *grid, const char *field)
{
    return grid->footerText(grid->findColumn(QString::fromLatin1(field)), 0);
}

// Looks through the open top-level windows for a visible notice with exactly this text and closes
// it. Closing hides it, so a later call cannot match the same notice while its deletion is still
// waiting for the event loop.
bool takeNotice(const QString &text)
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *notice = qobject_cast<Tfrmtsxx *>(top);
            notice && notice->isVisible() && notice->text() == text) {
            notice->close();
            notice->deleteLater();
            return true;
        }
    return false;
}

// Exports the grid through the window's button into <env>/<name>.xlsx; its row count, -1 when
// nothing was written or no notice came.
template <typename W>
int exportRows(W &w, TestEnv &env, const QString &name)
{
    const QString file = env.path(name);
    // Stands in for the file dialog. The path is captured by value because the window keeps this
    // function after exportRows() has returned, and it carries no extension: the file is looked
    // for below under the name with .xlsx added.
    w.exportChooser = [file](QWidget *, const QString &) { return file; };
    w.btnExport->click();
    if (!takeNotice(QStringLiteral("数据导出完成!")))
        return -1;
    PlainDb::XlsxReader reader(file + QStringLiteral(".xlsx"));
    QString error;
    if (!reader.open(&error) || reader.tables().isEmpty())
        return -1;
    int count = 0;
    // Returning true asks the reader for the next row. The title row is not in the count: a list
    // of one bill is expected to give 1.
    reader.readRows(0, [&](const PlainDb::Row &) { ++count; return true; }, &error);
    return count;
}

bool copyTemplate(const TestEnv &env, const QString &name)
{
    // QFile::copy neither creates folders nor overwrites, so the folder is made first and a second
    // copy of the same template into one environment returns false. The source path needs
    // TIQ_SOURCE_DIR to be set.
    QDir().mkpath(env.path(QStringLiteral("report")));
    return QFile::copy(qEnvironmentVariable("TIQ_SOURCE_DIR") + QStringLiteral("/resources/report/")
                           + name,
                       env.path(QStringLiteral("report/") + name));
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with init() and cleanup() around
// each one and around each row of a _data slot. No test relies on what another left behind, since
// each opens its own shop.
class TestStatsWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The print's preview needs no printer; printing itself is not played here.
    void init() { setPrinterInstalledHook([] { return true; }); }
    // Runs after a failed test too, which a reset at the end of the test body would not.
    void cleanup()
    {
        setPrinterInstalledHook(nullptr);
        // The sink set in salespersonPreview() refers to a list local to that test, so it must not
        // stay installed once the test is over.
        Report::setPreviewSink({});
        Clock::reset();
    }
    void stockAlarm();
    void ranking();
    void statistics();
    void columnsShareTheWindow_data();
    void columnsShareTheWindow();
    void salesperson();
    void salespersonPreview();
    void analysis();
    void analysisFailure();
    void progress_data();
    void progress();
    void registered();
};

// The alarm list against the list of all goods, then sorting by title and closing by Escape.
void TestStatsWindows::stockAlarm()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    // A stock of 9 against a limit of 10 must raise the alarm. The next row has no stock but a
    // null limit, and must stay out of the alarm list although 0 is the lowest stock of all.
    QVERIFY(exec("update spxx set zdkc=10, kc=9 where id='0201001'"));
    QVERIFY(exec("update spxx set zdkc=null, kc=0 where id='0301001'"));
    Tfrmkcbj w;
    w.show();
    QCOMPARE(listed(w.ADOQuery1, "id"), QStringList{"0201001"});
    QCOMPARE(listed(w.ADOQuery2, "id").size(), 4);
    QCOMPARE(footer(w.DBGridEh2, "id"), QStringLiteral("合计："));
    // The sum over all four goods: 9 and 0 from the updates above, and 10 from the two goods left
    // as the shop was opened.
    QCOMPARE(footer(w.DBGridEh2, "kc"), QStringLiteral("19"));
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("kcbj-alarm.png"))));
    // Title sort on the name: ascending, then descending; the stock title does not sort.
    w.PageControl1->setCurrentIndex(1);
    clickTitle(w.DBGridEh2, "spmc");
    const QStringList up = listed(w.ADOQuery2, "spmc");
    clickTitle(w.DBGridEh2, "spmc");
    // Comparing one order with the reverse of the other avoids spelling out how the database
    // collates Chinese names. If the second click changed nothing, the reversed list would no
    // longer match.
    QStringList down = listed(w.ADOQuery2, "spmc");
    std::reverse(down.begin(), down.end());
    QCOMPARE(down, up);
    QVERIFY(!w.DBGridEh2->column(w.DBGridEh2->findColumn("kc")).titleButton);
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("kcbj-all.png"))));
    QTest::keyClick(w.DBGridEh2, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
}

// The ranking lists one row per goods item. The test follows its sorting, text filter, date range
// and export in one window, so each step starts from the filter and dates the step before it left.
void TestStatsWindows::ranking()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    // Set before the window is built, because its opening query covers the current day.
    Clock::set(QDateTime(Today, QTime(10, 0)));
    QVERIFY(journal());
    // One more sale of 300 puts 0101001 ahead of 0201001. It also explains the footer below: 300
    // plus the 116 that journal() books for the day, the total statistics() checks, makes 416.
    QVERIFY(exec("insert into tempxsph(bz,djh,kdrq,spid,spmc,dw,dj,sl,zje,lr) values"
                 " ('xs','XS20070105009','2007-01-05','0101001','音乐盒','个',300,1,300,100)"));
    Tfrmspxsph w;
    w.show();
    QCOMPARE(w.size(), QSize(814, 595));
    // Today's figures at once.
    QCOMPARE(listed(w.ADOQuery1, "spid"), QStringList({"0101001", "0201001"}));
    // The first click sorts ascending, which turns the opening order round; the second sorts
    // descending and brings it back.
    clickTitle(w.DBGridEh1, "xse");
    QCOMPARE(listed(w.ADOQuery1, "spid"), QStringList({"0201001", "0101001"}));
    clickTitle(w.DBGridEh1, "xse");
    QCOMPARE(listed(w.ADOQuery1, "spid"), QStringList({"0101001", "0201001"}));
    QCOMPARE(w.DBGridEh1->sortMarker(w.DBGridEh1->findColumn("xse")), SortMarker::Down);
    QCOMPARE(footer(w.DBGridEh1, "xse"), QStringLiteral("￥416.00"));
    QCOMPARE(footer(w.DBGridEh1, "kc"), QStringLiteral("15"));
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("spxsph.png"))));

    // Enter in the text box; F2; a period choice ("本月").
    w.dhorghs->setText(QStringLiteral("td"));
    // The letters td find 0201001, the 泰迪熊, so the box takes the initials of a name as well as the
    // characters that statistics() types.
    QTest::keyClick(w.dhorghs, Qt::Key_Return);
    QCOMPARE(listed(w.ADOQuery1, "spid"), QStringList{"0201001"});
    w.dhorghs->clear();
    w.DateTimePicker1->setDate(QDate(2007, 1, 4));
    QTest::keyClick(w.dhorghs, Qt::Key_F2);
    // Sorted here because this check is about the quantities of the wider period, not their order
    // in the ranking. Sorting as text is good enough for single digits.
    QStringList sold = listed(w.ADOQuery1, "zsl");
    sold.sort();
    QCOMPARE(sold, QStringList({"1", "3"}));
    // Index 5 is the sixth button in the order the group created them. With the clock on 5
    // January, the month's start moves the first picker from the 4th to the 1st.
    w.RadioGroup1->findChildren<QRadioButton *>().at(5)->click();
    QCOMPARE(w.DateTimePicker1->date(), QDate(2007, 1, 1));
    QCOMPARE(exportRows(w, env, QStringLiteral("ranking")), 2);
    QTest::keyClick(w.dhorghs, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
}

// Unlike the ranking, this window lists each sales line with its bill number, so the same goods
// item may appear several times.
void TestStatsWindows::statistics()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    Clock::set(QDateTime(Today, QTime(10, 0)));
    QVERIFY(journal());
    Tfrmspxstj w;
    w.show();
    // Wider where the day's bill numbers, dates and figures need it.
    QVERIFY(w.width() >= 819);
    QCOMPARE(w.height(), 567);
    QCOMPARE(listed(w.ADOQuery1, "djh").size(), 4);
    QCOMPARE(footer(w.DBGridEh1, "sl"), QStringLiteral("3"));
    QCOMPARE(footer(w.DBGridEh1, "zje"), QStringLiteral("￥116.00"));
    // The average of 30, 48.28, 0 and 30: a rate in per cent, not money, as each line's.
    QCOMPARE(footer(w.DBGridEh1, "mll"), QStringLiteral("27.07"));
    QCOMPARE(w.DBGridEh1->cellText(0, w.DBGridEh1->findColumn(QStringLiteral("mll"))),
             QStringLiteral("30.00"));
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("spxstj.png"))));
    w.dhorghs->setText(QStringLiteral("泰迪"));
    QTest::keyClick(w.dhorghs, Qt::Key_Return);
    QCOMPARE(listed(w.ADOQuery1, "djh"), QStringList{"XS20070105002"});
    QCOMPARE(exportRows(w, env, QStringLiteral("stats")), 1);
    // "查看单据" does nothing.
    w.btndjmx->click();
    // An unexpected message box would have been recorded here, so an empty list shows that the
    // button stayed silent.
    QVERIFY(env.msgs().messages().isEmpty());
}

// The two windows share a base class but differ in columns, so each row names its own. A name that
// the grid does not have fails the test at the c >= 0 check.
void TestStatsWindows::columnsShareTheWindow_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("figures");   // numbers, codes, dates: read only whole
    QTest::addColumn<QStringList>("last");      // the columns a user scrolled right for
    QTest::newRow("statistics") << "spxstj"
                                << QStringList{"djh", "kdrq", "spid", "dj", "cbdj", "sl", "zje",
                                               "lr", "mll"}
                                << QStringList{"lr", "mll", "ygmc"};
    QTest::newRow("ranking") << "spxsph"
                             << QStringList{"spid", "kc", "zsl", "xsjj", "xse", "zlr", "mll"}
                             << QStringList{"zlr", "mll"};
}

// Every column in view without scrolling sideways, at the window's own size with more than a
// screenful of long names, bill numbers as the bookings draw them and four-figure amounts, and
// again when the window is made wider: the titles, the figures, the bill numbers, codes and
// dates read whole, and a wider window's columns take the room.
void TestStatsWindows::columnsShareTheWindow()
{
    QFETCH(QString, window);
    QFETCH(QStringList, figures);
    QFETCH(QStringList, last);
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    Clock::set(QDateTime(Today, QTime(10, 0)));
    QVERIFY(journal());
    // The long name goes into the goods table and into the journal rows below, so it shows
    // whichever of the two a list takes it from.
    QVERIFY(exec("update spxx set spmc='精美水晶八音盒（大号礼盒装）' where id='0101001'"));
    // The recursive query counts i from 1 to 30, which gives the bill numbers XS070105010101 to
    // XS070105010130. The 0 after XS is part of the text because a number would lose its leading
    // zero.
    QVERIFY(exec("insert into tempxsph(bz,djh,kdrq,spid,spmc,dw,dj,sl,zje,lr,jbr,ck)"
                 " with recursive n(i) as (select 1 union all select i + 1 from n where i < 30)"
                 " select 'xs', 'XS0' || (70105010100 + i), '2007-01-05', '0101001',"
                 " '精美水晶八音盒（大号礼盒装）', '个', 268, 8, 2144, 655.2,"
                 " '王大力', '主仓库' from n"));
    std::unique_ptr<GoodsSalesWindow> w;
    if (window == QLatin1String("spxstj"))
        w = std::make_unique<Tfrmspxstj>();
    else
        w = std::make_unique<Tfrmspxsph>();
    w->show();
    // Column widths and scroll bars are settled by the layout, so nothing is measured before the
    // window is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    DataGrid *grid = w->DBGridEh1;
    QTableView *view = grid->view();
    QVERIFY(w->ADOQuery1->recordCount() > 0);

    // Measures the grid as it stands, so it can be used at both sizes. A failing QVERIFY2 leaves
    // only this lambda and not the test, which is why the caller asks currentTestFailed()
    // afterwards.
    const auto fits = [&](const char *when) {
        const QString at = QString::fromLatin1(when);
        QVERIFY2(!view->horizontalScrollBar()->isVisible(), qPrintable(at));
        // The viewport's width leaves out a vertical scroll bar, so this is the room the columns
        // really have.
        const int room = view->viewport()->width();
        QVERIFY2(view->horizontalHeader()->length() <= room, qPrintable(at));
        const QFontMetrics titles(grid->titleFont());
        const QFontMetrics cells(grid->contentFont());
        for (int c = 0; c < grid->columnCount(); ++c) {
            const QString title = grid->column(c).title;
            // The 6 pixels are the margin around a title: a text 60 pixels wide needs a column of
            // at least 66. Cells are measured in their own font with a margin of 7.
            QVERIFY2(titles.horizontalAdvance(title) + 6 <= view->columnWidth(c),
                     qPrintable(at + u' ' + title));
        }
        for (const QString &field : figures) {
            const int c = grid->findColumn(field);
            QVERIFY(c >= 0);
            // A sum can be wider than any figure above it: the thirty lines of 2144 alone come to
            // 64320.
            QStringList texts{grid->footerText(c, 0)};   // the sums and averages too
            for (int r = 0; r < view->model()->rowCount(); ++r)
                texts << view->model()->index(r, c).data().toString();
            for (const QString &shown : texts) {
                QVERIFY2(cells.horizontalAdvance(shown) + 7 <= view->columnWidth(c),
                         qPrintable(at + u' ' + field + u' ' + shown));
            }
        }
        for (const QString &field : last) {
            const int c = grid->findColumn(field);
            // Both edges must lie in view. With a room of 780 pixels, a column starting at 700 may
            // be 80 wide but not 81.
            QVERIFY2(view->horizontalHeader()->sectionViewportPosition(c) >= 0
                         && view->horizontalHeader()->sectionViewportPosition(c)
                                    + view->columnWidth(c)
                                <= room,
                     qPrintable(at + u' ' + field));
        }
    };
    fits("default size");
    if (QTest::currentTestFailed())
        return;
    QVERIFY(w->grab().save(screenshotPath(window + QStringLiteral("_fit.png"))));

    QList<int> before;
    for (int c = 0; c < grid->columnCount(); ++c)
        before << view->columnWidth(c);
    const int oldRoom = view->viewport()->width();
    w->resize(w->width() + 320, w->height());
    // The new layout arrives through the event loop, so the check is repeated until it holds.
    // Waiting for 300 of the 320 added pixels leaves some slack for frames and rounding.
    QTRY_VERIFY_WITH_TIMEOUT(view->viewport()->width() > oldRoom + 300, 30000);
    fits("wider");
    // The room is taken: no empty band right of the last column, none narrower than before.
    QVERIFY(view->horizontalHeader()->length() >= view->viewport()->width() - 1);
    for (int c = 0; c < grid->columnCount(); ++c)
        QVERIFY2(view->columnWidth(c) >= before.at(c), qPrintable(grid->column(c).title));
    QVERIFY(w->grab().save(screenshotPath(window + QStringLiteral("_wider.png"))));
}

// The salesperson's window lists sales, returns and receipts together, with the lines of the
// current bill below. The test follows the current row, then the choice of an employee and its
// trace in CurHandlerId.
void TestStatsWindows::salesperson()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    // Named in full because StatsFixture, opened by the using directive above, has a Today of its
    // own.
    Clock::set(QDateTime(BillQueryFixture::Today, QTime(10, 0)));
    QVERIFY(BillQueryFixture::sales());
    // A second employee with the same name as an existing one shows that the filter goes by number
    // and not by name. With the entry for all employees this makes the four items expected below.
    QVERIFY(exec("insert into ygxx(ygmc) values ('张三')"));
    // Gives the bill to the new employee and moves it to the day the window opens on, so that it
    // is among the six rows.
    QVERIFY(exec("update lsxsd set jbr=3, xsrq='2007-01-05' where id='XS20070104001'"));
    QVERIFY(exec("insert into khfk(id,kh,fkrq,jbr,bz,je,fkje,czy) values"
                 " ('SK20070105001',2,'2007-01-05',2,'还款',80,80,'admin')"));
    // The state's last handler does not narrow the opening list.
    CurHandlerId = 2;
    Tfrmywyxstj w;
    w.show();
    QCOMPARE(CurHandlerId, 0);
    QCOMPARE(w.ComboBoxjbr->count(), 4);
    QCOMPARE(w.ComboBoxjbr->itemText(0), QStringLiteral("全部员工"));
    QCOMPARE(listed(w.ADOQuery1, "id").size(), 6);
    // Moving through the list shows each bill's number and lines; a receipt has none.
    QCOMPARE(w.LabelDH->text(), listed(w.ADOQuery1, "id").first());
    // Record numbers start at 1. Moving the current record is what refreshes the number label and
    // the lines below, so both are compared after each move.
    for (int r = 1; r <= w.ADOQuery1->recordCount(); ++r) {
        QVERIFY(w.ADOQuery1->setRecNo(r));
        const QString id = w.ADOQuery1->fieldByName("id")->asString();
        QCOMPARE(w.LabelDH->text(), id);
        if (id == QLatin1String("XS20070105001")) {
            QCOMPARE(listed(w.ADOQuery2, "spmc"), QStringList{"音乐盒"});
            QCOMPARE(footer(w.DBGridEh2, "zje"), QStringLiteral("120"));
            QVERIFY(w.grab().save(screenshotPath(QStringLiteral("ywyxstj.png"))));
        }
        if (id.startsWith(QLatin1String("SK"))) {
            // Checked through active() because listed() would give the same empty answer for an
            // open query without lines.
            QVERIFY(!w.ADOQuery2->active());
            QCOMPARE(w.ADOQuery1->fieldByName("ckmc")->asString(), QString());
        }
    }
    // The second 张三 chosen: only that employee's bill, after the query (F2).
    w.ComboBoxjbr->setCurrentIndex(3);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice by the user, so the
    // signal is sent by hand. The choice sets CurHandlerId at once, but the list keeps its six
    // rows until the query runs.
    Q_EMIT w.ComboBoxjbr->activated(3);
    QCOMPARE(CurHandlerId, 3);
    QCOMPARE(listed(w.ADOQuery1, "id").size(), 6);
    QTest::keyClick(w.DBGridEh1, Qt::Key_F2);
    QCOMPARE(listed(w.ADOQuery1, "id"), QStringList{"XS20070104001"});
    w.ComboBoxjbr->setCurrentIndex(0);
    Q_EMIT w.ComboBoxjbr->activated(0);
    w.btnQuery->click();
    QCOMPARE(listed(w.ADOQuery1, "id").size(), 6);
    QCOMPARE(exportRows(w, env, QStringLiteral("salesperson")), 6);
    QTest::keyClick(w.DBGridEh1, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
    // The last choice stays in the shop state.
    QCOMPARE(CurHandlerId, 0);
}

// A return previews with its amounts without sign; a receipt previews nothing; a missing
// template is named by its relative path.
void TestStatsWindows::salespersonPreview()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    Clock::set(QDateTime(BillQueryFixture::Today, QTime(10, 0)));
    QVERIFY(BillQueryFixture::sales());
    // The return is stored with negative amounts, -30 due and -25 paid, while the printed page
    // must show 30 and 25.
    QVERIFY(exec("update xsthd set yfje=-30, sfje=-25 where id='XT20070105001'"));
    QVERIFY(exec("insert into khfk(id,kh,fkrq,jbr,bz,je,fkje,czy) values"
                 " ('SK20070105001',2,'2007-01-05',2,'还款',80,80,'admin')"));
    QList<Report::PreparedReport> previews;
    Report::setPreviewSink([&](const Report::PreparedReport &r) { previews << r; });
    Tfrmywyxstj w;
    // Moves the list to the bill and leaves it there, since the preview works on the current
    // record. Answers false when the bill is not listed.
    auto select = [&](const QString &id) {
        for (int r = 1; r <= w.ADOQuery1->recordCount(); ++r) {
            w.ADOQuery1->setRecNo(r);
            if (w.ADOQuery1->fieldByName("id")->asString() == id)
                return true;
        }
        return false;
    };
    QVERIFY(select("XT20070105001"));
    QCOMPARE(w.ADOQuery1->fieldByName("yfje")->asCurrency(), Currency(-30));
    // The message is announced before the click that causes it, and an empty pending list
    // afterwards proves it came. No template has been copied into this environment yet, so the
    // preview cannot open.
    env.msgs().expect(QStringLiteral("report\\xstd.rmf文件不存在！"));
    w.btndjmx->click();
    QVERIFY(env.msgs().pending().isEmpty());
    QVERIFY(previews.isEmpty());
    QVERIFY(copyTemplate(env, QStringLiteral("xstd.rmf")));
    Q_EMIT w.DBGridEh1->cellDoubleClicked(0, 0);
    QCOMPARE(previews.size(), 1);
    QStringList texts;
    for (int p = 0; p < previews.first().pageCount(); ++p)
        texts << previews.first().pageTexts(p);
    const QString printed = texts.join('\n');
    QVERIFY2(printed.contains(QStringLiteral("应付:30元，实付:25元")), qPrintable(printed));
    QVERIFY2(printed.contains(QStringLiteral("泰迪熊")), qPrintable(printed));
    // A receipt is not previewed even though a template is now in place, so the count stays at the
    // one preview of the return.
    QVERIFY(select("SK20070105001"));
    w.btndjmx->click();
    QCOMPARE(previews.size(), 1);
}

// The analysis is a sheet of single figures, read by key through sheetText(). The period, the
// pickers and the warehouse are changed in turn, and the printed page is then compared with the
// last state of the sheet.
void TestStatsWindows::analysis()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    Clock::set(QDateTime(Today, QTime(10, 0)));
    QVERIFY(analysisBills());
    Tfrmyyfx w;
    w.show();
    // Today's figures at opening.
    QCOMPARE(w.sheetText("from"), QStringLiteral("2007-01-05"));
    QCOMPARE(w.sheetText("purchaseAmount"), QStringLiteral("1,000.00元"));
    QCOMPARE(w.sheetText("warehouse"), QStringLiteral("全部仓库"));
    QCOMPARE(w.sheetText("madeOn"), QStringLiteral("2007-01-05"));
    QCOMPARE(w.sheetText("runAt"), QStringLiteral("2007-01-05 10:00:00"));
    QCOMPARE(w.ComboBox1->count(), 3);
    // A period choice ("本月"), then the pickers changed by hand and "查询(&Q)".
    w.RadioGroup1->findChildren<QRadioButton *>().at(5)->click();
    QCOMPARE(w.sheetText("from"), QStringLiteral("2007-01-01"));
    QCOMPARE(w.sheetText("purchaseAmount"), QStringLiteral("1,500.00元"));
    w.DateTimePicker1->setDate(QDate(2007, 1, 4));
    w.DateTimePicker2->setDate(QDate(2007, 1, 4));
    w.btnQuery1->click();
    QCOMPARE(w.sheetText("to"), QStringLiteral("2007-01-04"));
    QCOMPARE(w.sheetText("salesBills"), QStringLiteral("1"));
    // A warehouse.
    w.DateTimePicker1->setDate(QDate(2007, 1, 1));
    w.DateTimePicker2->setDate(Today);
    w.ComboBox1->setCurrentIndex(1);
    // Choosing a warehouse runs the query by itself with the dates just set; no button is clicked
    // before the new figures are read.
    Q_EMIT w.ComboBox1->activated(1);
    QCOMPARE(w.sheetText("warehouse"), QStringLiteral("主仓库"));
    QCOMPARE(CurWarehouseName, QStringLiteral("主仓库"));
    QCOMPARE(w.sheetText("payable"), QStringLiteral("400.00元"));
    QCOMPARE(w.sheetText("purchaseReturnAmount"), QStringLiteral("100.00元"));
    QCOMPARE(w.sheetText("stockQty"), QStringLiteral("15"));
    QVERIFY(w.Panel1->grab().save(screenshotPath(QStringLiteral("yyfx-sheet.png"))));

    // The print: one A4 page holding every caption and figure.
    const Report::PreparedReport pages = w.printPages();
    QCOMPARE(pages.pageCount(), 1);
    QCOMPARE(pages.pageSizeMm.toSize(), QSize(210, 297));
    // The separator keeps two neighbouring texts from joining into a match that neither holds
    // alone. Captions and figures are looked for one by one, so their position beside each other
    // is not checked.
    const QString printed = pages.pageTexts(0).join('|');
    for (const QString &part :
         {QStringLiteral("营业综合分析"), QStringLiteral("采购金额："), QStringLiteral("500.00元"),
          QStringLiteral("相差金额："), QStringLiteral("400.00元"), QStringLiteral("库存总值:"),
          QStringLiteral("350.00元"), QStringLiteral("主仓库"), QStringLiteral("制表日期："),
          QStringLiteral("客户收款"), QStringLiteral("2007-01-01")})
        QVERIFY2(printed.contains(part), qPrintable(part + '\n' + printed));
    QString error;
    QVERIFY2(pages.writePng(screenshotPath(QStringLiteral("yyfx-page.png")), 72, &error),
             qPrintable(error));
    QTest::keyClick(w.ComboBox1, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
}

// A failing figure: its message; the figures before it new, the ones after it as they were.
void TestStatsWindows::analysisFailure()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    Clock::set(QDateTime(Today, QTime(10, 0)));
    QVERIFY(analysisBills());
    Tfrmyyfx w;
    w.show();
    QCOMPARE(w.sheetText("overflowAmount"), QStringLiteral("20.00元"));
    // Taking the table away makes the overflow figure fail in the middle of the run. Setting the
    // stock to 0 as well makes the later figures tell: a stock query that still ran would show 0
    // and not the old 18.
    QVERIFY(exec("drop table byd"));
    QVERIFY(exec("update kc set sl=0"));
    env.msgs().expect(QStringLiteral("byd"));
    w.DateTimePicker1->setDate(QDate(2007, 1, 1));
    w.btnQuery1->click();
    QVERIFY(env.msgs().pending().isEmpty());
    // Worked out before the failure, so it already covers the wider period: 1,500 where the
    // opening day alone had 1,000.
    QCOMPARE(w.sheetText("purchaseAmount"), QStringLiteral("1,500.00元"));
    QCOMPARE(w.sheetText("overflowAmount"), QStringLiteral("20.00元"));
    QCOMPARE(w.sheetText("stockQty"), QStringLiteral("18"));
    QVERIFY(w.isVisible());
}

// Two databases times four windows give eight rows, named for example "sqlite yyfx".
void TestStatsWindows::progress_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("window");
    for (const char *kind : {"sqlite", "postgres"})
        for (const char *window : {"spxstj", "spxsph", "ywyxstj", "yyfx"})
            QTest::addRow("%s %s", kind, window) << kind << window;
}

// Statistics over many rows: the progress window is up before the statement runs (it cannot
// show while the statement holds the program), follows the rows or statements after it and
// is gone when the figures show.
void TestStatsWindows::progress()
{
    QFETCH(QString, kind);
    QFETCH(QString, window);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    Clock::set(QDateTime(Today, QTime(10, 0)));
    QVERIFY(analysisBills());
    // Three hundred sales of one goods item, numbered XS20070105001 to XS20070105300. The
    // statistics list them one by one, while the ranking gathers them into a single row.
    QVERIFY(exec("insert into tempxsph(bz,djh,kdrq,spid,spmc,dw,dj,sl,zje,lr,jbr,ck)"
                 " with recursive n(i) as (select 1 union all select i + 1 from n where i < 300)"
                 " select 'xs', 'XS' || (20070105000 + i), '2007-01-05', '0201001', '泰迪熊',"
                 " '只', 58, 1, 58, 28, '张三', '主仓库' from n"));
    const int showAfter = WorkProgress::showAfter();
    // With no delay the progress window appears even when the query is quick. The setting is
    // shared by the program, and the guard restores it on an early return from a failed check too.
    WorkProgress::setShowAfter(0);
    const auto restore = qScopeGuard([showAfter] { WorkProgress::setShowAfter(showAfter); });
    // Whether a progress window was up when the statement began.
    bool upBeforeStatement = false;
    // Overwritten at each opening of the list, so when it is checked it tells of the latest one.
    const auto note = [&](DataSet &) { upBeforeStatement = ProgressWatch::anyLeft(); };

    std::unique_ptr<QDialog> w;
    std::function<void()> query;
    int maximum = 0;
    if (window == QLatin1String("spxstj") || window == QLatin1String("spxsph")) {
        // Both branches are cast to the base class because the conditional operator needs one
        // common type. The window passes to the unique_ptr at once, and the lambda keeps a plain
        // pointer that is used only while the window lives.
        auto *goods = window == QLatin1String("spxstj")
                          ? static_cast<GoodsSalesWindow *>(new Tfrmspxstj)
                          : static_cast<GoodsSalesWindow *>(new Tfrmspxsph);
        w.reset(goods);
        goods->ADOQuery1->BeforeOpen = note;
        query = [goods] { goods->btnQuery->click(); };
        maximum = window == QLatin1String("spxstj") ? 300 : 1;   // the rows listed
    } else if (window == QLatin1String("ywyxstj")) {
        auto *sales = new Tfrmywyxstj;
        w.reset(sales);
        sales->ADOQuery1->BeforeOpen = note;
        // The expected maximum keeps its starting value of 0 for this window.
        query = [sales] { sales->btnQuery->click(); };
    } else {
        auto *analysis = new Tfrmyyfx;
        w.reset(analysis);
        upBeforeStatement = true;   // no data set: the statements are counted instead
        query = [analysis] { analysis->btnQuery1->click(); };
        maximum = 13;
    }
    w->show();
    {
        // Created after show(), so that it watches the query run below and not the one the window
        // made on opening. The progress window must be gone by the time this scope has ended.
        ProgressWatch watch(false);
        query();
        QVERIFY(upBeforeStatement);
        QVERIFY(watch.shown());
        QCOMPARE(watch.maximum(), maximum);
        QCOMPARE(watch.label(), QStringLiteral("正在统计数据"));
    }
    QVERIFY(!ProgressWatch::anyLeft());
    // A statement that failed would have left a message here; its text is printed to show which.
    QVERIFY2(env.msgs().messages().isEmpty(), qPrintable(env.msgs().texts().join('\n')));
    if (window == QLatin1String("spxstj")) {
        auto *goods = static_cast<Tfrmspxstj *>(w.get());
        QCOMPARE(goods->ADOQuery1->recordCount(), 300);
        QCOMPARE(footer(goods->DBGridEh1, "sl"), QStringLiteral("300"));
    }
}

// Other parts open these windows by name through AppServices, so a name left out of the
// installation would fail only when a user asks for that window.
void TestStatsWindows::registered()
{
    InstallStockWindows();
    for (const QString &name : {WindowNames::ShowBusinessAnalysis, WindowNames::ShowSalespersonSales,
                                WindowNames::ShowGoodsSalesStats,
                                WindowNames::ShowGoodsSalesRanking, WindowNames::ShowStockAlarm})
        QVERIFY2(AppServices::hasWindow(name), qPrintable(name));
}

// Supplies main() with a QApplication, which widgets need. The moc file is included after it
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestStatsWindows)
#include "tst_statswindows.moc"
