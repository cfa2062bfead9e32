#include "support/PdfText.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include "platform/db/DataSet.h"
#include "platform/settings/ProfileFile.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/GridFooterAlign.h"
#include "platform/ui/GridPrinter.h"
#include "platform/ui/MoneyEdit.h"
#include "platform/ui/Msg.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QToolTip>
#include <QHelpEvent>
#include <QVBoxLayout>

#include <sqlite3.h>

namespace {

void exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

// Notes each statement that counts rows.
int noteCount(unsigned, void *counts, void *statement, void *)
{
    const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
    if (sql.contains(QLatin1String("count(*)"), Qt::CaseInsensitive))
        static_cast<QStringList *>(counts)->append(sql);
    return 0;
}

// The connections that count grids' rows in another thread.
QStringList countingConnections()
{
    QStringList names;
    for (const QString &n : QSqlDatabase::connectionNames())
        if (n.startsWith("tiq_count"))
            names << n;
    return names;
}

} // namespace

class TstDataGrid : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<Db::Connection> m_conn;
    QSqlDatabase m_db;

    // A grid over goods with the columns the shop windows build.
    struct Fixture {
        DataSet ds;
        DataSource src;
        DataGrid grid;
        explicit Fixture(Db::Connection &db) : ds(db)
        {
            ds.setSql("select * from spxx order by spid");
            ds.open();
            src.setDataSet(&ds);
            grid.setDataSource(&src);
            grid.resize(640, 300);
        }
    };

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        m_conn = std::make_unique<Db::Connection>("grid");
        QCOMPARE(TestDb::openFreshLibrary(*m_env, *m_conn, "g.db"), QString());
        m_db = m_conn->db();
        exec(m_db, "create table spxx (spid varchar(10) collate nocase, "
                   "mc varchar(20) collate nocase, sl integer, dj money, je money, bz text)");
        exec(m_db, "insert into spxx values ('A1', '茶杯', 3, 1.5, 4.5, '白色'),"
                   "('A2', '茶壶', 1, 12.25, 12.25, null), ('B1', '果盘', null, 0.1, null, null),"
                   "('B2', '花瓶', 7, 0.2, 1.4, '长的说明文字'), ('C1', '相框', 2, 10, 20, null)");
    }
    void cleanup()
    {
        m_db = QSqlDatabase();
        m_conn.reset();
        m_env.reset();
    }

    // A footer figure stands under its column's figures, whether the grid summed it or the
    // window wrote it (a till's charged total); a label stays at the left.
    void footerAlignment_data()
    {
        QTest::addColumn<bool>("isStatic");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("expected");
        const int right = int(Qt::AlignRight | Qt::AlignVCenter);
        QTest::newRow("sum") << false << "￥38.15" << right << int(Qt::AlignRight);
        QTest::newRow("written total") << true << "￥80.00" << right << int(Qt::AlignRight);
        QTest::newRow("written count") << true << "13" << right << int(Qt::AlignRight);
        QTest::newRow("written negative") << true << "-5.00" << right << int(Qt::AlignRight);
        QTest::newRow("label") << true << "合计：" << right << int(Qt::AlignLeft);
        QTest::newRow("empty") << true << "" << right << int(Qt::AlignLeft);
        QTest::newRow("text column") << true << "12" << int(Qt::AlignLeft) << int(Qt::AlignLeft);
    }
    void footerAlignment()
    {
        QFETCH(bool, isStatic);
        QFETCH(QString, text);
        QFETCH(int, column);
        QFETCH(int, expected);
        QCOMPARE(int(FooterAlignment(isStatic, text, Qt::Alignment(column))), expected);
    }

    void columnsFootersAndScreenshot()
    {
        Fixture f(*m_conn);
        DataGrid &g = f.grid;
        QCOMPARE(g.columnCount(), 6);   // one per field at first
        g.clearColumns();
        g.addColumn("spid", "商品编号");
        g.addColumn("mc", "商品|名称");
        g.addColumn("sl", "商品|数量");
        g.addColumn("dj", "金额|单价").readOnly = true;
        g.addColumn("je", "金额|金额");
        g.setFooterRowCount(3);
        g.setFooter(0, 0, FooterCell::Static, "合计");
        g.setFooter(0, 1, FooterCell::Static, "平均");
        g.setFooter(0, 2, FooterCell::Static, "记数");
        for (int c : {2, 4}) {
            g.setFooter(c, 0, FooterCell::Sum);
            g.setFooter(c, 1, FooterCell::Average);
        }
        g.setFooter(1, 2, FooterCell::Count);
        g.setSortMarker(0, SortMarker::Up);
        g.setSortMarker(4, SortMarker::Down);
        g.setStriped(true);
        g.setFrozenColumns(1);
        QCOMPARE(g.titleLevelCount(), 2);

        QCOMPARE(g.footerText(0, 0), QString("合计"));
        QCOMPARE(g.footerText(4, 0), QString("￥38.15"));
        QCOMPARE(g.footerText(4, 1), QString("￥9.54"));   // over the non-null values
        QCOMPARE(g.footerText(2, 0), QString("13"));
        QCOMPARE(g.footerText(1, 2), QString("5"));       // every row
        QCOMPARE(g.cellText(1, 3), QString("￥12.25"));

        // Refreshed after a filter, a post and a delete.
        f.ds.setFiltered(true);
        f.ds.setFilter("spid like 'A*'");
        QCOMPARE(g.footerText(4, 0), QString("￥16.75"));
        QCOMPARE(g.footerText(1, 2), QString("2"));
        QVERIFY(f.ds.edit());
        f.ds.fieldByName("je")->setAsString("1");
        QVERIFY(f.ds.post());
        QCOMPARE(g.footerText(4, 0), QString("￥13.25"));
        QVERIFY(f.ds.deleteRecord());
        QCOMPARE(g.footerText(4, 0), QString("￥12.25"));
        f.ds.setFiltered(false);
        QCOMPARE(g.footerText(1, 2), QString("4"));

        // Code reads and sets a footer text.
        g.setFooterText(3, 0, "应付");
        QCOMPARE(g.footerText(3, 0), QString("应付"));

        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        QVERIFY(g.grab().save(screenshotPath("datagrid.png")));
    }

    // A footer figure is shown whole: its column widens to it, never cut to other digits; a
    // column narrowed below it afterwards shows it cut with an ellipsis and the whole figure
    // in the tool tip. A floating-point sum shows the digits its values show (the rounding of
    // a million additions stays out), through the column's display format where it has one.
    // Small tables sum the rows held, large ones ask the database.
    void footerFiguresWhole_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("type");     // of the summed column
        QTest::addColumn<QString>("value");    // of every row
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("sum");
        for (const char *kind : {"sqlite", "postgres"}) {
            const QString k = QString::fromLatin1(kind);
            const auto row = [&](const char *name) -> QTestData & {
                return QTest::addRow("%s %s", kind == QByteArray("sqlite") ? "library" : "server",
                                     name);
            };
            row("integer") << k << "bigint" << "10800090" << 1000 << "" << "10800090000";
            row("money") << k << "money" << "1234500" << 1000 << "￥#,##0.00"
                         << "￥1,234,500,000.00";
            row("money large") << k << "money" << "6172.5" << 200000 << "￥#,##0.00"
                               << "￥1,234,500,000.00";
            row("float") << k << "float" << "49799.5563" << 1000 << "" << "49799556.3";
            row("float rounded") << k << "float" << "12.35" << 1000 << "" << "12350";
            row("float large") << k << "float" << "12.35" << 200000 << "" << "2470000";
            row("float large, no decimals shown") << k << "float" << "61.75" << 200000
                                                  << "#,##0" << "12,350,000";
            // Money in the dialect's own column (a library's "real"): summed as money, never
            // shown through fifteen digits of a double, whether the rows held or the
            // database sum it.
            row("own money below 2^46 yuan") << k << "own money" << "35184372088831.99" << 2
                                             << "" << "70368744177663.98";
            row("own money beside 10^12") << k << "own money" << "1234567890123.41" << 257
                                          << "" << "317283947761716.37";
            row("own money average") << k << "own money average" << "1234567890123.41" << 257
                                     << "" << "1234567890123.41";
        }
    }
    void footerFiguresWhole()
    {
        QFETCH(QString, kind);
        QFETCH(QString, type);
        QFETCH(QString, value);
        QFETCH(int, rows);
        QFETCH(QString, mask);
        QFETCH(QString, sum);
        Db::Connection conn("sums");
        const QString opened = TestDb::openFresh(*m_env, kind, conn);
        if (opened.startsWith("SKIP:"))
            QSKIP(qPrintable(opened.mid(5)));
        QVERIFY2(opened.isEmpty(), qPrintable(opened));
        QSqlDatabase db = conn.db();
        // A library's "money" column holds amounts as Currency; the dialect's own is "real".
        const bool ownMoney = type.startsWith("own money");
        const QString column = ownMoney || (type == "money" && kind != "sqlite")
                                   ? conn.dialect().moneyType()
                               : type == "float" ? conn.dialect().floatType()
                                                 : type;
        exec(db, "create table t (id integer primary key, x " + column + ")");
        exec(db, kind == "sqlite"
                     ? QString("with recursive k(i) as (select 1 union all select i + 1 from k "
                               "where i < %1) insert into t select i, %2 from k")
                           .arg(rows).arg(value)
                     : QString("insert into t select i, %2 from generate_series(1, %1) as i")
                           .arg(rows).arg(value));
        DataSet ds(conn);
        ds.setSql("select * from t");
        ds.open();
        ds.fieldByName("x")->setDisplayFormat(mask);
        DataSource src(&ds);
        DataGrid grid;
        grid.setDataSource(&src);
        grid.setFooter(0, 0, FooterCell::Static, "合计");
        grid.setFooter(1, 0, type.endsWith("average") ? FooterCell::Average : FooterCell::Sum);
        grid.column(1).width = 40;   // as a layout kept from a narrower figure has it
        grid.columnsChanged();
        grid.resize(640, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        if (ownMoney)
            QCOMPARE(grid.cellText(0, 1), value);
        QTRY_COMPARE_WITH_TIMEOUT(grid.shownFooterText(1, 0), sum, 60000);
        QCOMPARE(grid.drawnFooterText(1, 0), sum);
        QCOMPARE(grid.footerToolTip(1, 0), QString());
        QVERIFY(grid.column(1).width > 40);
        QCOMPARE(grid.view()->columnWidth(1), grid.column(1).width);
        if (ownMoney && rows == 2)
            QVERIFY(grid.grab().save(screenshotPath("datagrid_money_footer_" + kind + ".png")));

        // Narrowed by hand: cut where it shows, whole in the tip, never other digits.
        grid.view()->setColumnWidth(1, 40);
        const QString drawn = grid.drawnFooterText(1, 0);
        QVERIFY2(drawn.endsWith(u'…'), qPrintable(drawn));
        QVERIFY(sum.startsWith(drawn.chopped(1)));
        QCOMPARE(grid.footerToolTip(1, 0), sum);
        QWidget *footer = grid.findChild<QWidget *>("GridFooter");
        const int x = grid.view()->verticalHeader()->width() + grid.view()->frameWidth()
                      + grid.view()->horizontalHeader()->sectionViewportPosition(1) + 20;
        QHelpEvent help(QEvent::ToolTip, QPoint(x, 5), footer->mapToGlobal(QPoint(x, 5)));
        QApplication::sendEvent(footer, &help);
        QCOMPARE(QToolTip::text(), sum);
        QToolTip::hideText();

        // (An average of equal amounts is every row's amount, printed whole in the rows.)
        if (sum == value)
            return;
        // Printed from the narrowed column: cut with the mark as on screen. (A clipped figure
        // would still be whole in the PDF's text, but on paper its left digits are gone.)
        grid.view()->setColumnWidth(1, 20);
        GridPrinter printer(grid);
        const QString pdf = m_env->path(QStringLiteral("footer.pdf"));
        {
            QPdfWriter writer(pdf);
            writer.setResolution(96);
            QPainter painter(&writer);
            const QSizeF area(700, 1000);
            printer.paintPage(painter, area, 96, printer.pageCount(area, 96, freePrint()),
                              freePrint());
        }
        const QString printed = pdfText(pdf);
        QVERIFY2(printed.contains(QStringLiteral("合计")), qPrintable(printed));
        QVERIFY2(!printed.contains(sum), qPrintable(printed));
        // The footer's figure is there cut with the mark, its kept digits the sum's first ones.
        bool cut = false;
        for (const QString &word : printed.split(QRegularExpression(QStringLiteral("\\s+")))) {
            if (word.endsWith(u'…') && sum.startsWith(word.chopped(1)))
                cut = true;
        }
        QVERIFY2(cut, qPrintable(printed.right(300)));
    }

    // A figure wider than the whole view: the column takes the view's width and shows the figure
    // cut, its whole text in the tool tip.
    // A date a library holds in another form than the program writes shows in the program's
    // form, as the class tree reads it: never an empty cell. A text that is no date shows as
    // it stands.
    void datesStoredInOtherForms_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("date");       // a date column's cell
        QTest::addColumn<QString>("dateTime");   // a datetime column's cell
        QTest::newRow("program's form") << "2026-01-05" << "2026-01-05" << "2026-01-05";
        QTest::newRow("one-digit month and day") << "2026-1-5" << "2026-01-05" << "2026-01-05";
        QTest::newRow("slashes") << "2026/03/07" << "2026-03-07" << "2026-03-07";
        QTest::newRow("one-digit, with time") << "2026-1-5 9:30:00" << "2026-01-05"
                                              << "2026-01-05 09:30:00";
        QTest::newRow("time without seconds") << "2026-01-05 09:30" << "2026-01-05"
                                              << "2026-01-05 09:30:00";
        QTest::newRow("month first") << "3/7/2026" << "2026-03-07" << "2026-03-07";
        QTest::newRow("no such day") << "2026-2-30" << "2026-2-30" << "2026-2-30";
        QTest::newRow("no date") << "下周一" << "下周一" << "下周一";
    }
    void datesStoredInOtherForms()
    {
        QFETCH(QString, stored);
        QFETCH(QString, date);
        QFETCH(QString, dateTime);
        exec(m_db, "create table d (id integer primary key, rq date, sj datetime)");
        QSqlQuery q(m_db);
        QVERIFY(q.prepare("insert into d values (1, ?, ?)"));
        q.addBindValue(stored);
        q.addBindValue(stored);
        QVERIFY(q.exec());
        DataSet ds(*m_conn);
        ds.setSql("select * from d");
        ds.open();
        DataSource src(&ds);
        DataGrid grid;
        grid.setDataSource(&src);
        QCOMPARE(grid.cellText(0, 1), date);
        QCOMPARE(grid.cellText(0, 2), dateTime);
        QCOMPARE(ds.fieldByName("sj")->displayText(), dateTime);
    }

    void footerWiderThanTheView()
    {
        exec(m_db, "create table big (id integer primary key, je money)");
        exec(m_db, "insert into big values (1, 1234500000), (2, 1.5)");
        DataSet ds(*m_conn);
        ds.setSql("select * from big");
        ds.open();
        DataSource src(&ds);
        DataGrid grid;
        grid.setDataSource(&src);
        grid.setFooter(1, 0, FooterCell::Sum);
        grid.column(0).visible = false;
        grid.columnsChanged();
        grid.resize(100, 200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QTRY_COMPARE(grid.shownFooterText(1, 0), QString("￥1,234,500,001.50"));
        const int room = grid.view()->width() - 2 * grid.view()->frameWidth()
                         - grid.view()->verticalHeader()->width()
                         - (grid.view()->verticalScrollBar()->isVisible()
                                ? grid.view()->verticalScrollBar()->width() : 0);
        QCOMPARE(grid.column(1).width, room);
        QVERIFY(grid.drawnFooterText(1, 0).endsWith(u'…'));
        QCOMPARE(grid.footerToolTip(1, 0), QString("￥1,234,500,001.50"));
        QVERIFY(grid.grab().save(screenshotPath("datagrid_footer_cut.png")));

        // Room enough again: the figure whole.
        grid.resize(400, 200);
        QCOMPARE(grid.drawnFooterText(1, 0), QString("￥1,234,500,001.50"));
        QCOMPARE(grid.footerToolTip(1, 0), QString());
        QVERIFY(grid.grab().save(screenshotPath("datagrid_footer_whole.png")));
    }

    void titleClicksCarryModifiers()
    {
        Fixture f(*m_conn);
        f.grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.grid));
        QSignalSpy clicks(&f.grid, &DataGrid::titleClicked);
        QHeaderView *h = f.grid.view()->horizontalHeader();
        const QPoint at(h->sectionViewportPosition(2) + 5, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::ShiftModifier, at);
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(clicks.at(0).at(0).toInt(), 2);
        QCOMPARE(clicks.at(0).at(1).value<Qt::KeyboardModifiers>(), Qt::ShiftModifier);
        // Blob and memo columns have no title button.
        QVERIFY(!f.grid.column(f.grid.findColumn("bz")).titleButton);
    }

    void shopTitleClickSorts()
    {
        Fixture f(*m_conn);
        const int mc = f.grid.findColumn("mc");
        SortByTitleClick(f.grid, mc);
        QCOMPARE(f.ds.Sort(), QString("mc"));
        QCOMPARE(f.grid.sortMarker(mc), SortMarker::Up);
        SortByTitleClick(f.grid, mc);
        QCOMPARE(f.ds.Sort(), QString("mc DESC"));
        QCOMPARE(f.grid.sortMarker(mc), SortMarker::Down);
        SortByTitleClick(f.grid, 0);
        QCOMPARE(f.grid.sortMarker(mc), SortMarker::None);
        QCOMPARE(f.grid.cellText(0, 0), QString("A1"));
        // A column whose field is gone: nothing changes.
        f.grid.addColumn("nope");
        SortByTitleClick(f.grid, f.grid.findColumn("nope"));
        QCOMPARE(f.ds.Sort(), QString("spid"));
        QCOMPARE(f.grid.sortMarker(0), SortMarker::Up);
    }

    void currentRecordFollowsTheGridAndBack()
    {
        Fixture f(*m_conn);
        f.grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.grid));
        QTableView *v = f.grid.view();
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                          v->visualRect(f.grid.model()->index(3, 0)).center());
        QCOMPARE(f.ds.recNo(), 4);
        QVERIFY(f.ds.first());
        QCOMPARE(v->currentIndex().row(), 0);
        QCOMPARE(f.grid.model()->headerData(0, Qt::Vertical).toString(), QString("▶"));
    }

    // A record whose post is refused keeps the highlight as it keeps the marker: Down from it
    // leaves the set, the current cell and the selection on the refused record.
    void refusedPostKeepsTheHighlight_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("thrown");   // refused by DataSetError, not by abort()
        QTest::newRow("rows, required field") << int(DataGrid::SelectionKind::MultiRow) << false;
        QTest::newRow("rows, unique value") << int(DataGrid::SelectionKind::MultiRow) << true;
        QTest::newRow("one row, required field") << int(DataGrid::SelectionKind::Row) << false;
    }
    void refusedPostKeepsTheHighlight()
    {
        QFETCH(int, kind);
        QFETCH(bool, thrown);
        Fixture f(*m_conn);
        f.grid.setSelectionKind(DataGrid::SelectionKind(kind));
        f.ds.Checks.BeforePost = [thrown](DataSet &ds) {
            if (!ds.fieldByName("mc")->asString().isEmpty())
                return;
            if (thrown)
                throw DataSetError(QStringLiteral("【名称】字段值重复,请检查!"));
            Msg::warning(QStringLiteral("【名称】字段不能为空,请检查!"));
            DataSet::abort();
        };
        f.grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.grid));
        QTableView *view = f.grid.view();
        view->setFocus();
        view->setCurrentIndex(f.grid.model()->index(1, 1));
        QCOMPARE(f.ds.recNo(), 2);
        QVERIFY(f.ds.edit());
        f.ds.fieldByName("mc")->setAsString(QString());
        m_env->msgs().expect(thrown ? QStringLiteral("【名称】字段值重复,请检查!")
                                    : QStringLiteral("【名称】字段不能为空,请检查!"));
        QTest::keyClick(view, Qt::Key_Down);
        QCoreApplication::processEvents();
        QVERIFY2(m_env->msgs().pending().isEmpty(), qPrintable(m_env->msgs().texts().join('|')));
        QCOMPARE(f.ds.state(), DataSetState::Edit);
        QCOMPARE(f.ds.recNo(), 2);
        QCOMPARE(view->currentIndex().row(), 1);
        QList<int> highlighted;
        for (const QModelIndex &i : view->selectionModel()->selectedRows())
            highlighted << i.row();
        QCOMPARE(highlighted, QList<int>{1});
        QCOMPARE(f.grid.selectedBookmarks(), QList<Bookmark>{f.ds.bookmark()});
        f.ds.cancel();
    }
    void selectionKeepsItsOrderAndSurvivesDeletes()
    {
        Fixture f(*m_conn);
        f.grid.setSelectionKind(DataGrid::SelectionKind::MultiRow);
        f.grid.selectRow(3, true);
        f.grid.selectRow(0, true);
        f.grid.selectRow(2, true);
        QList<Bookmark> sel = f.grid.selectedBookmarks();
        QCOMPARE(sel.size(), 3);
        QCOMPARE(f.ds.rowOfBookmark(sel.at(0)), 3);
        QCOMPARE(f.ds.rowOfBookmark(sel.at(1)), 0);
        // Delete them last to first, as the windows do.
        for (int i = sel.size() - 1; i >= 0; --i) {
            f.ds.gotoBookmark(sel.at(i));
            QVERIFY(f.ds.deleteRecord());
        }
        QCOMPARE(f.ds.recordCount(), 2);
        QCOMPARE(f.grid.model()->rowCount(), 2);
        f.grid.selectAll();
        QCOMPARE(f.grid.selectedBookmarks().size(), 2);
    }

    void editingInCells()
    {
        Fixture f(*m_conn);
        QAbstractItemModel *m = f.grid.model();
        const int sl = f.grid.findColumn("sl");
        QVERIFY(m->flags(m->index(1, sl)) & Qt::ItemIsEditable);
        QVERIFY(m->setData(m->index(1, sl), "9"));
        QCOMPARE(f.ds.state(), DataSetState::Edit);
        QCOMPARE(f.ds.recNo(), 2);
        m_env->msgs().expect("“九”不是有效的数字");   // never "sl", the column's name
        QVERIFY(!m->setData(m->index(1, sl), "九"));
        QCOMPARE(f.ds.fieldByName("sl")->asInteger(), 9);
        QVERIFY(f.ds.post());
        f.grid.column(sl).readOnly = true;
        f.grid.setReadOnly(true);
        QVERIFY(!(m->flags(m->index(1, sl)) & Qt::ItemIsEditable));
    }

    void layoutIsKeptInASection()
    {
        ProfileFile ini(m_env->path("tiq.ini"));
        {
            Fixture f(*m_conn);
            f.grid.column(1).width = 123;
            f.grid.column(2).visible = false;
            f.grid.column(3).dropDownRows = 12;
            f.grid.setSortMarker(0, SortMarker::Down);
            f.grid.columnsChanged();
            f.grid.view()->horizontalHeader()->moveSection(4, 0);
            f.grid.saveLayout(ini, "商品", "DBGrid1_");
        }
        QVERIFY(ini.readString("商品", "DBGrid1_Columns", "").startsWith("je,spid"));
        Fixture f(*m_conn);
        f.grid.restoreLayout(ini, "商品", "DBGrid1_");
        QCOMPARE(f.grid.column(0).fieldName, QString("je"));
        QCOMPARE(f.grid.column(2).width, 123);
        QVERIFY(!f.grid.column(3).visible);
        QCOMPARE(f.grid.column(4).dropDownRows, 12);
        QCOMPARE(f.grid.column(1).marker, SortMarker::None);   // markers are not kept
        QCOMPARE(f.grid.visibleColumns(), QList<int>({0, 1, 2, 4, 5}));
    }

    void bigTableOpensWithOneScreen()
    {
        exec(m_db, "create table big (id integer primary key, je money)");
        exec(m_db, "with recursive n(i) as (select 1 union all select i + 1 from n where i < 100000)"
                   " insert into big select i, 0.01 from n");
        DataSet ds(*m_conn);
        ds.setTableName("big");
        ds.open();
        DataSource src(&ds);
        DataGrid g;
        g.setDataSource(&src);
        g.setFooter(1, 0, FooterCell::Sum);
        g.resize(400, 300);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        // Counted after the first page, in the background: however long a busy machine takes.
        QTRY_COMPARE_WITH_TIMEOUT(g.model()->rowCount(), 100000, 120000);
        QCOMPARE(g.footerText(1, 0), QString("￥1,000.00"));
        QVERIFY(ds.fetchedRows() < 1000);
    }

    // A window whose source was made before its grid frees the source first: the shown grid
    // lets it go and shows no rows, and its own end (hidden, laid out) asks nothing of it.
    void sourceGoneBeforeTheGrid()
    {
        auto *window = new QWidget;
        auto *src = new DataSource(window);
        auto *ds = new DataSet(*m_conn, src);
        ds->setSql("select * from spxx order by spid");
        ds->open();
        src->setDataSet(ds);
        auto *grid = new DataGrid(window);
        grid->setDataSource(src);
        window->resize(640, 300);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(grid->model()->rowCount(), 5);
        delete src;
        QVERIFY(!grid->dataSource());
        QCOMPARE(grid->model()->rowCount(), 0);
        QCOMPARE(grid->cellText(0, 0), QString());
        delete window;
    }

    // A content font set on a grid that already shows rows gives every row the new height,
    // and the view lays itself out for it at once: it scrolls as a grid made with that font.
    void contentFontOnAFilledGrid()
    {
        exec(m_db, "create table big (id integer primary key, je money)");
        exec(m_db, "with recursive n(i) as (select 1 union all select i + 1 from n where i < 300)"
                   " insert into big select i, 0.01 from n");
        DataSet ds(*m_conn);
        ds.setTableName("big");
        ds.open();
        DataSource src(&ds);
        QFont big = QFont("WenQuanYi Micro Hei");
        big.setPixelSize(30);
        const int height = QFontMetrics(big).height() + 6;
        DataGrid late, early;
        early.setContentFont(big);
        for (DataGrid *g : {&late, &early}) {
            g->setDataSource(&src);
            g->resize(400, 300);
            g->show();
            QVERIFY(QTest::qWaitForWindowExposed(g));
        }
        const int before = late.view()->verticalScrollBar()->maximum();
        late.setContentFont(big);
        QCOMPARE(late.view()->rowHeight(0), height);
        QCOMPARE(late.view()->rowHeight(299), height);
        QCOMPARE(late.view()->rowViewportPosition(2), 2 * height);
        QVERIFY(late.view()->verticalScrollBar()->maximum() > before);
        QCOMPARE(late.view()->verticalScrollBar()->maximum(),
                 early.view()->verticalScrollBar()->maximum());
        late.view()->scrollToBottom();
        QCOMPARE(late.view()->rowAt(late.view()->viewport()->height() - 1), 299);
    }

    void hooksPickListsAndEnter()
    {
        Fixture f(*m_conn);
        QSet<QPair<int, int>> coloured, drawn;
        f.grid.setCellColorHook([&](int row, int col, QColor &bg, QColor &, QFont &font) {
            coloured.insert({row, col});
            if (row == 1)
                bg = Qt::yellow;
            font.setUnderline(col == 1);
        });
        f.grid.setDrawCellHook([&](QPainter *p, const QRect &r, int row, int col) {
            drawn.insert({row, col});
            if (col != 2)
                return false;
            p->fillRect(r, Qt::blue);
            return true;
        });
        int enters = 0;
        f.grid.setEnterKeyHook([&] {
            ++enters;
            return true;
        });
        f.grid.column(1).pickList = QStringList{"茶杯", "茶壶"};
        f.grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.grid));
        QTRY_VERIFY(coloured.contains({4, 5}));
        QVERIFY(drawn.contains({0, 2}));
        QTableView *v = f.grid.view();
        v->setFocus();
        QTest::keyClick(v, Qt::Key_Return);
        QCOMPARE(enters, 1);
        v->edit(f.grid.model()->index(0, 1));
        auto *box = v->findChild<QComboBox *>();
        QVERIFY(box);
        QCOMPARE(box->count(), 2);
        QCOMPARE(box->currentText(), QString("茶杯"));
    }

    // A drop-down cell nobody chose from keeps its empty value (NULL, not the list's first
    // entry nor empty text) whichever way the user passes it; a key that moves in the list
    // starts at its first entry.
    void pickListCellLeftAlone_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("stored");   // empty: NULL
        QTest::newRow("open, Tab") << "tab" << "";
        QTest::newRow("open, Enter") << "return" << "";
        QTest::newRow("open, Esc") << "escape" << "";
        QTest::newRow("list opened, Esc, Tab") << "list-escape" << "";
        QTest::newRow("list opened, Enter, Tab") << "list-return" << "";
        QTest::newRow("open, Down, Tab") << "down" << "甲";
        QTest::newRow("list opened, Down, Enter, Tab") << "list-down-return" << "甲";
    }
    void pickListCellLeftAlone()
    {
        QFETCH(QString, route);
        QFETCH(QString, stored);
        exec(m_db, "update spxx set mc=null where spid='A2'");
        Fixture f(*m_conn);
        f.grid.column(1).pickList = QStringList{"甲", "乙"};
        f.grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.grid));
        QTableView *v = f.grid.view();
        v->setFocus();
        const QModelIndex cell = f.grid.model()->index(1, 1);   // A2
        v->setCurrentIndex(cell);
        QVERIFY(f.ds.fieldByName("mc")->isNull());
        // The key that closes the editor deletes the widget that took it.
        const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = {}) {
            QPointer<QWidget> w = QApplication::focusWidget();
            QTest::keyPress(w, k, m);
            if (w)
                QTest::keyRelease(w, k, m);
            QTest::qWait(20);
        };
        v->edit(cell);
        auto *box = v->findChild<QComboBox *>();
        QVERIFY(box);
        QCOMPARE(box->currentIndex(), -1);
        QCOMPARE(box->currentText(), QString());
        if (route.startsWith("list")) {
            key(Qt::Key_Down, Qt::AltModifier);
            if (route == "list-down-return")
                key(Qt::Key_Down);
            key(route.endsWith("return") ? Qt::Key_Return : Qt::Key_Escape);
        } else if (route == "down") {
            key(Qt::Key_Down);
        }
        key(route == "return" ? Qt::Key_Return
                              : route == "escape" ? Qt::Key_Escape : Qt::Key_Tab);
        if (f.ds.isEditing())
            QVERIFY(f.ds.post());
        QSqlQuery q(m_db);
        QVERIFY(q.exec("select mc from spxx where spid='A2'") && q.next());
        QCOMPARE(q.value(0).isNull(), stored.isEmpty());
        QCOMPARE(q.value(0).toString(), stored);
    }

    void findWithCtrlF()
    {
        Fixture f(*m_conn);
        QVERIFY(f.grid.findText("花"));
        QCOMPARE(f.ds.fieldByName("spid")->asString(), QString("B2"));
        QVERIFY(!f.grid.findText("不存在"));
    }

    void moneyEdit()
    {
        QWidget w;
        auto *lay = new QVBoxLayout(&w);
        auto *money = new MoneyEdit(&w);
        auto *next = new QLineEdit(&w);
        lay->addWidget(money);
        lay->addWidget(next);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QSignalSpy typed(money, &MoneyEdit::keyTyped);
        next->setFocus();
        QTRY_VERIFY(next->hasFocus());
        money->setValue(Currency::fromString("1234.5"));
        QCOMPARE(money->text(), QString("￥1,234.50"));
        const Currency outside = money->value();
        money->setFocus();
        QTRY_VERIFY(money->hasFocus());
        QCOMPARE(money->text(), QString("1234.5"));
        QCOMPARE(money->value(), outside);   // the same amount with the caret inside

        money->clear();
        QTest::keyClicks(money, "12.34");
        QTest::keyClick(money, Qt::Key_5);
        QCOMPARE(money->text(), QString("12.34"));   // a third decimal is refused
        money->clear();
        QTest::keyClicks(money, "1.2.");
        QTest::keyClicks(money, "a-");
        QCOMPARE(money->text(), QString("1.2"));     // a second "." and letters too
        QVERIFY(typed.count() >= 4);

        // Pasted text: money text is an amount, anything else is refused.
        money->clear();
        QApplication::clipboard()->setText("abc");
        money->paste();
        QCOMPARE(money->text(), QString());
        QApplication::clipboard()->setText("12,50");   // a decimal comma is no grouping
        money->paste();
        QCOMPARE(money->text(), QString());
        QApplication::clipboard()->setText("￥1,234.50");
        money->paste();
        QCOMPARE(money->value(), Currency::fromString("1234.5"));

        // Leaving an empty box shows nought; Enter moves on.
        money->clear();
        QTest::keyClick(money, Qt::Key_Return);
        QTRY_VERIFY(next->hasFocus());
        QCOMPARE(money->text(), QString("￥0.00"));
        QVERIFY(money->value().isZero());
        money->setFocus();
        QTRY_VERIFY(money->hasFocus());
        QCOMPARE(money->text(), QString());   // "0" becomes empty on entry
        QVERIFY(w.grab().save(screenshotPath("moneyedit.png")));

        // Too many digits for money: the box keeps them as typed, left or entered again, and
        // has no amount (never ￥0.00, which a save would store).
        for (const char *digits : {"99999999999999999999", "9999999999999999"}) {
            money->setFocus();
            QTRY_VERIFY(money->hasFocus());
            money->clear();
            QTest::keyClicks(money, digits);
            QTest::keyClick(money, Qt::Key_Return);
            QTRY_VERIFY(next->hasFocus());
            QCOMPARE(money->text(), QString::fromLatin1(digits));
            QVERIFY(!money->amount());
            money->setFocus();
            QTRY_VERIFY(money->hasFocus());
            QCOMPARE(money->text(), QString::fromLatin1(digits));
        }
        MsgRecorder msgs;
        msgs.expect("单价不是有效的金额，请重新输入。");
        next->setFocus();
        QTRY_VERIFY(next->hasFocus());
        QVERIFY(!money->amountForSave("单价"));
        QVERIFY(msgs.pending().isEmpty());
        QTRY_VERIFY(money->hasFocus());
        money->clear();
        QTest::keyClicks(money, "922337203685477");
        QCOMPARE(money->amountForSave("单价").value_or(Currency()),
                 Currency::fromString("922337203685477"));

        money->setEnterMovesFocus(false);
        QTest::keyClick(money, Qt::Key_Return);
        QVERIFY(money->hasFocus());
        money->setReadOnly(true);
        money->setValue(Currency::fromString("5"));
        QCOMPARE(money->text(), QString("￥5.00"));
    }

    // A large set shows its first page at once and is counted afterwards by another
    // connection, so that the window's thread (and its connection) runs no count; the grid
    // then holds every row and the last one is reachable, whatever happened meanwhile.
    void largeSetCountedOffTheWindowThread_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("lastId");
        QTest::addColumn<bool>("offThread");
        QTest::newRow("every row") << "select * from many" << "" << "" << 120000 << 120000
                                   << true;
        QTest::newRow("filtered") << "select * from many" << "[n] = 3" << "" << 12000 << 119993
                                  << true;
        QTest::newRow("a parameter") << "select * from many where n <> :skip" << "" << ""
                                     << 108000 << 120000 << true;
        QTest::newRow("rows read meanwhile") << "select * from many" << "" << "read" << 120000
                                             << 120000 << true;
        QTest::newRow("filtered meanwhile") << "select * from many" << "" << "filter" << 12000
                                            << 119993 << true;
        QTest::newRow("a condition of its own") << "select * from many where n = 3" << ""
                                                << "" << 12000 << 119993 << true;
        QTest::newRow("a condition none meets") << "select * from many where n = 99" << ""
                                                << "" << 0 << 0 << true;
        QTest::newRow("closed meanwhile") << "select * from many" << "" << "close" << 0 << 0
                                          << true;
        // Rows not committed yet are seen by the window's connection alone: counted there.
        QTest::newRow("inside a transaction") << "select * from many" << "" << "" << 120005
                                              << 120005 << false;
    }
    void largeSetCountedOffTheWindowThread()
    {
        QFETCH(QString, sql);
        QFETCH(QString, filter);
        QFETCH(QString, meanwhile);
        QFETCH(int, rows);
        QFETCH(int, lastId);
        QFETCH(bool, offThread);
        exec(m_db, "create table many (id integer primary key, n integer, mc varchar(10))");
        exec(m_db, "with recursive k(i) as (select 1 union all select i + 1 from k "
                   "where i < 120000) insert into many select i, i % 10, 'r' || i from k");
        if (!offThread) {
            QVERIFY(m_conn->beginTransaction());
            exec(m_db, "insert into many (n, mc) select n, mc from many where id <= 5");
        }
        QStringList counts;
        sqlite3 *handle = m_conn->sqliteHandle();
        sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, noteCount, &counts);
        {
            DataSet ds(*m_conn);
            ds.setSql(sql);
            if (sql.contains(":skip"))
                ds.setParam("skip", 5);
            if (!filter.isEmpty()) {
                ds.setFilter(filter);
                ds.setFiltered(true);
            }
            ds.open();
            DataSource src(&ds);
            DataGrid grid;
            grid.setDataSource(&src);
            grid.resize(640, 300);
            grid.show();
            QCOMPARE(grid.model()->rowCount(), ds.fetchedRows());
            if (meanwhile == "read") {
                for (int r = 0; r < 3000; ++r)
                    QCOMPARE(ds.cellValue(r, 0).toInt(), r + 1);
            } else if (meanwhile == "filter") {
                ds.setFilter("[n] = 3");
                ds.setFiltered(true);
            } else if (meanwhile == "close") {
                ds.close();
            }
            QTRY_COMPARE_WITH_TIMEOUT(grid.model()->rowCount(), rows, 120000);
            if (rows > 0) {
                QVERIFY(ds.countKnown());
                QCOMPARE(ds.recordCount(), rows);
                QVERIFY(ds.setRecNo(rows));
                QCOMPARE(ds.fieldByName("id")->asInteger(), lastId);
            }
        }
        sqlite3_trace_v2(handle, 0, nullptr, nullptr);
        if (!offThread)
            QVERIFY(m_conn->rollbackTransaction());
        QVERIFY2(counts.isEmpty() == offThread, qPrintable(counts.join(u'\n')));
    }

    // A server's large table shows its first page at once and is counted on a connection of
    // its own in another thread, filtered as well; its last row is read without the rows
    // between. Inside a transaction it is counted on the window's connection (rows the other
    // would not see). Closed while it counts, the grid still hears that the count ended, and
    // the counting connection goes with the set's.
    void serverSetCountedOffTheWindowThread()
    {
        Db::Connection conn("server_count");
        const QString opened = TestDb::openFresh(*m_env, "postgres", conn);
        if (opened.startsWith("SKIP:"))
            QSKIP(qPrintable(opened.mid(5)));
        QVERIFY2(opened.isEmpty(), qPrintable(opened));
        QSqlDatabase db = conn.db();
        exec(db, "create table many (id integer primary key, n integer, mc varchar(10))");
        exec(db, "insert into many select i, i % 10, 'r' || i from generate_series(1, 120000) i");
        {
            DataSet ds(conn);
            ds.setSql("select * from many");
            ds.open();
            QVERIFY(!ds.countKnown());
            DataSource src(&ds);
            DataGrid grid;
            grid.setDataSource(&src);
            grid.resize(640, 300);
            grid.show();
            QCOMPARE(grid.model()->rowCount(), ds.fetchedRows());
            QVERIFY(ds.fetchedRows() < 1000);
            QTRY_COMPARE_WITH_TIMEOUT(grid.model()->rowCount(), 120000, 120000);
            QCOMPARE(countingConnections().size(), 1);
            QVERIFY(ds.setRecNo(120000));
            QCOMPARE(ds.fieldByName("id")->asInteger(), 120000);
            QVERIFY2(ds.fetchedRows() < 5000, qPrintable(QString::number(ds.fetchedRows())));

            ds.setFilter("[n] = 3");
            ds.setFiltered(true);
            QTRY_COMPARE_WITH_TIMEOUT(grid.model()->rowCount(), 12000, 120000);
            QVERIFY(ds.setRecNo(12000));
            QCOMPARE(ds.fieldByName("id")->asInteger(), 119993);
            ds.setFiltered(false);

            QVERIFY(conn.beginTransaction());
            exec(db, "insert into many select id + 200000, n, mc from many where id <= 5");
            ds.requery();
            QTRY_COMPARE_WITH_TIMEOUT(grid.model()->rowCount(), 120005, 120000);
            QVERIFY(conn.rollbackTransaction());

            QVERIFY(ds.first());
            ds.requery();
            QVERIFY(!ds.countKnown());
            QSignalSpy counted(&grid, &DataGrid::rowsCounted);
            QCoreApplication::processEvents();
            db = QSqlDatabase();
            conn.close();
            QCOMPARE(countingConnections(), QStringList());
            QTRY_VERIFY_WITH_TIMEOUT(counted.count() > 0, 20000);
            QVERIFY(ds.countKnown());
        }
        QVERIFY(countingConnections().isEmpty());
    }

    // A set re-read again and again (a grid window's tree re-reads its set on every click)
    // counts on one connection kept open between its counts: that connection sees what the
    // window's connection wrote meanwhile, holds no snapshot between counts (the journal can
    // be checkpointed whole), goes with the set, and is closed whenever the set's connection
    // closes or goes to another library (it would hold the library's journal files, and a
    // restore or compaction could not have the file alone), to be made anew at the next count.
    void countingConnectionKept()
    {
        const auto makeMany = [this](int rows) {
            exec(m_db, "create table many (id integer primary key, n integer, mc varchar(10))");
            exec(m_db, QString("with recursive k(i) as (select 1 union all select i + 1 from k "
                               "where i < %1) insert into many select i, i % 10, 'r' || i "
                               "from k").arg(rows));
        };
        const auto counters = [] {
            QStringList names;
            for (const QString &n : QSqlDatabase::connectionNames())
                if (n.startsWith("tiq_count"))
                    names << n;
            return names;
        };
        const QString sql = "select * from many where n <> 5";
        makeMany(120000);
        {
            DataSet ds(*m_conn);
            ds.setSql(sql);
            ds.open();
            DataSource src(&ds);
            DataGrid grid;
            grid.setDataSource(&src);
            grid.resize(640, 300);
            grid.show();
            QTRY_COMPARE_WITH_TIMEOUT(grid.model()->rowCount(), 108000, 120000);
            const QStringList first = counters();
            QCOMPARE(first.size(), 1);
            QSqlQuery checkpoint(m_db);
            QVERIFY(checkpoint.exec("PRAGMA wal_checkpoint(TRUNCATE)") && checkpoint.next());
            QCOMPARE(checkpoint.value(0).toInt(), 0);
            checkpoint.finish();

            // Written by the window's connection, then re-read as a click does.
            exec(m_db, "insert into many (n, mc) select n, mc from many where id <= 100");
            ds.close();
            ds.setSql(sql);
            ds.open();
            QTRY_COMPARE_WITH_TIMEOUT(grid.model()->rowCount(), 108090, 120000);
            exec(m_db, "delete from many where n = 3");
            ds.requery();
            QTRY_COMPARE_WITH_TIMEOUT(grid.model()->rowCount(), 96080, 120000);
            QVERIFY(ds.setRecNo(96080));
            QCOMPARE(ds.fieldByName("id")->asInteger(), 120100);
            QCOMPARE(counters(), first);

            // The set's connection opens another library: counted there.
            ds.close();
            m_db = QSqlDatabase();
            const QString library = m_conn->target().file;
            QCOMPARE(TestDb::openFreshLibrary(*m_env, *m_conn, "other.db"), QString());
            QCOMPARE(counters(), QStringList());
            QVERIFY(!QFileInfo::exists(library + "-wal"));
            m_db = m_conn->db();
            makeMany(60000);
            ds.open();
            QTRY_COMPARE_WITH_TIMEOUT(grid.model()->rowCount(), 54000, 120000);
            QCOMPARE(counters().size(), 1);
            QVERIFY(counters() != first);

            // Closed with the set's connection, also while it counts: the grid still hears
            // that the count ended, and the library's last connection removes its journal.
            const Db::Target other = m_conn->target();
            exec(m_db, "delete from many where n = 4");
            ds.requery();
            QSignalSpy counted(&grid, &DataGrid::rowsCounted);
            QCoreApplication::processEvents();
            m_db = QSqlDatabase();
            m_conn->close();
            QCOMPARE(counters(), QStringList());
            QVERIFY(!QFileInfo::exists(other.file + "-wal"));
            QVERIFY(!QFileInfo::exists(other.file + "-shm"));
            QTRY_VERIFY_WITH_TIMEOUT(counted.count() > 0, 20000);
            QVERIFY(ds.countKnown());
            QVERIFY(m_conn->open(other));
            m_db = m_conn->db();
            ds.close();
            ds.open();
            QTRY_COMPARE_WITH_TIMEOUT(grid.model()->rowCount(), 48000, 20000);
            QCOMPARE(counters().size(), 1);
        }
        QVERIFY(counters().isEmpty());
    }

    // The sums and averages of a grid's footers over a set not held whole are asked of the
    // database in one statement, each reading as it reads alone; a money sum beyond the
    // range still says so in its own footers only.
    void footersAskedInOneStatement()
    {
        exec(m_db, "create table fm (id integer primary key, sl integer, je money, "
                   "dj money, bz text)");
        exec(m_db, "with recursive k(i) as (select 1 union all select i + 1 from k "
                   "where i < 3000) insert into fm select i, case when i % 7 = 0 then null "
                   "else i % 13 end, (i % 100) * 0.01, 1.25, 'x' from k");
        DataSet ds(*m_conn);
        ds.setSql("select * from fm");
        ds.open();
        QVERIFY(!ds.allFetched());
        DataSource src(&ds);
        DataGrid grid;
        grid.setDataSource(&src);
        grid.clearColumns();
        for (const char *name : {"id", "sl", "je", "dj", "bz"})
            grid.addColumn(name, name);
        grid.setFooterRowCount(3);
        for (int c : {1, 2, 3}) {
            grid.setFooter(c, 0, FooterCell::Sum);
            grid.setFooter(c, 1, FooterCell::Average);
        }
        grid.setFooter(0, 2, FooterCell::Count);
        grid.setFooter(4, 0, FooterCell::Static, "合计");

        QStringList sums;
        sqlite3 *handle = m_conn->sqliteHandle();
        const auto traceSums = [](unsigned, void *out, void *statement, void *) {
            const QString sql =
                QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
            if (sql.contains(QLatin1String("sum("), Qt::CaseInsensitive))
                static_cast<QStringList *>(out)->append(sql);
            return 0;
        };
        const auto footers = [&] {
            sums.clear();
            sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, traceSums, &sums);
            grid.refreshFooters();
            sqlite3_trace_v2(handle, 0, nullptr, nullptr);
            QStringList texts;
            for (int c : {1, 2, 3})
                texts << grid.footerText(c, 0) << grid.footerText(c, 1);
            return texts;
        };
        const auto alone = [&] {
            QStringList texts;
            for (const char *name : {"sl", "je", "dj"})
                for (FooterKind kind : {FooterKind::Sum, FooterKind::Average})
                    texts << ds.aggregateText(ds.fieldIndex(name), kind);
            return texts;
        };
        QCOMPARE(footers(), QStringList({"15421", "6.00", "￥1,485.00", "￥0.50",
                                         "￥3,750.00", "￥1.25"}));
        QCOMPARE(sums.size(), 1);
        QCOMPARE(footers(), alone());
        QCOMPARE(grid.footerText(4, 0), QString("合计"));

        // As filtered, with a value none of the rows has.
        ds.setFiltered(true);
        ds.setFilter("[sl] is null");
        QCOMPARE(footers(), QStringList({"0", "", "￥212.42", "￥0.50", "￥535.00", "￥1.25"}));
        QCOMPARE(footers(), alone());
        ds.setFiltered(false);

        exec(m_db, "update fm set dj = 900000000000000 where id in (1, 2)");
        ds.requery();
        QVERIFY(!ds.allFetched());
        const QString outOfRange = QStringLiteral("金额超出范围");
        QCOMPARE(footers(), QStringList({"15421", "6.00", "￥1,485.00", "￥0.50", outOfRange,
                                         outOfRange}));
        QCOMPARE(footers(), alone());
    }

    // A title its column wraps makes the title row taller, the frozen columns' row with it.
    void wrappedTitleRaisesBothTitleRows()
    {
        Fixture f(*m_conn);
        DataGrid &g = f.grid;
        g.clearColumns();
        g.addColumn("spid", "商品编号");
        g.addColumn("mc", "名称");
        g.setFrozenColumns(1);
        g.view()->setColumnWidth(0, 150);
        g.view()->setColumnWidth(1, 150);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        QHeaderView *titles = g.view()->horizontalHeader();
        const int one = QFontMetrics(g.titleFont()).height() + 6;
        QTRY_COMPARE(titles->height(), one);
        g.view()->setColumnWidth(1, QFontMetrics(g.titleFont()).horizontalAdvance("名") + 12);
        QTRY_VERIFY(titles->height() > one);
        QTableView *frozen = nullptr;
        for (QTableView *v : g.findChildren<QTableView *>())
            if (v != g.view())
                frozen = v;
        QVERIFY(frozen);
        QTRY_COMPARE(frozen->horizontalHeader()->height(), titles->height());
    }

    // The sums and averages under a large table are asked after the first page, never while
    // the footer paints: until they land the footer shows nothing under them (never a stale
    // figure), and a post or a filter asks again. They are asked of the counting connection,
    // so that the window's connection runs no sum at all; closing the database or the set
    // while one runs neither blocks nor crashes.
    void footersLandAfterThePage_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("library") << "sqlite";
        QTest::newRow("server") << "postgres";
    }
    void footersLandAfterThePage()
    {
        QFETCH(QString, kind);
        Db::Connection conn("footers");
        const QString opened = TestDb::openFresh(*m_env, kind, conn);
        if (opened.startsWith("SKIP:"))
            QSKIP(qPrintable(opened.mid(5)));
        QVERIFY2(opened.isEmpty(), qPrintable(opened));
        QSqlDatabase db = conn.db();
        exec(db, "create table big (id integer primary key, sl integer, n integer)");
        exec(db, kind == "sqlite"
                     ? "with recursive k(i) as (select 1 union all select i + 1 from k "
                       "where i < 120000) insert into big select i, i % 50, i % 10 from k"
                     : "insert into big select i, i % 50, i % 10 "
                       "from generate_series(1, 120000) as i");
        QStringList sums;   // on the window's connection
        const auto traceSums = [](unsigned, void *out, void *statement, void *) {
            const QString sql =
                QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
            if (sql.contains(QLatin1String("sum("), Qt::CaseInsensitive))
                static_cast<QStringList *>(out)->append(sql);
            return 0;
        };
        sqlite3 *handle = kind == "sqlite" ? conn.sqliteHandle() : nullptr;
        if (handle)
            sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, traceSums, &sums);
        {
            DataSet ds(conn);
            ds.setSql("select * from big");
            ds.open();
            DataSource src(&ds);
            DataGrid grid;
            grid.setDataSource(&src);
            grid.setFooterRowCount(2);
            grid.setFooter(0, 0, FooterCell::Static, "合计");
            grid.setFooter(0, 1, FooterCell::Static, "平均");
            grid.setFooter(1, 0, FooterCell::Sum);
            grid.setFooter(1, 1, FooterCell::Average);
            grid.resize(640, 300);
            grid.show();
            QWidget *footer = grid.findChild<QWidget *>("GridFooter");
            QVERIFY(footer && footer->isVisible());
            // Painted before any event ran: the labels, nothing under the column yet.
            footer->repaint();
            QCOMPARE(grid.shownFooterText(0, 0), QString("合计"));
            QCOMPARE(grid.shownFooterText(1, 0), QString());
            QTRY_COMPARE_WITH_TIMEOUT(grid.shownFooterText(1, 0), QString("2940000"), 60000);
            QCOMPARE(grid.shownFooterText(1, 1), QString("24.50"));

            // A post changes the sum: blank at once, the new figure when it lands.
            QVERIFY(ds.setRecNo(1));
            QVERIFY(ds.edit());
            ds.fieldByName("sl")->setAsInteger(101);
            QVERIFY(ds.post());
            footer->repaint();
            QCOMPARE(grid.shownFooterText(1, 0), QString());
            QTRY_COMPARE_WITH_TIMEOUT(grid.shownFooterText(1, 0), QString("2940100"), 60000);

            // Filtered twice in a row: only the last filter's figures stay.
            ds.setFilter("[n] = 1");
            ds.setFiltered(true);
            QCoreApplication::processEvents();
            ds.setFilter("[n] = 3");
            footer->repaint();
            QCOMPARE(grid.shownFooterText(1, 0), QString());
            QTRY_COMPARE_WITH_TIMEOUT(grid.shownFooterText(1, 0), QString("276000"), 60000);
            QCOMPARE(grid.shownFooterText(1, 1), QString("23.00"));
            QTest::qWait(50);
            QCOMPARE(grid.shownFooterText(1, 0), QString("276000"));
            // Asked now by a caller that wants the figure: the same.
            QCOMPARE(grid.footerText(1, 0), QString("276000"));

            if (handle) {
                sqlite3_trace_v2(handle, 0, nullptr, nullptr);
                QVERIFY2(sums.isEmpty(), qPrintable(sums.join(u'\n')));
            } else {
                QCOMPARE(countingConnections().size(), 1);
            }
            // The database closed while a sum runs; then the set and grid go while another
            // one runs.
            ds.setFiltered(false);
            QCoreApplication::processEvents();
            const Db::Target target = conn.target();
            db = QSqlDatabase();
            conn.close();
            QCOMPARE(grid.shownFooterText(1, 0), QString());
            QVERIFY(conn.open(target));
            db = conn.db();
            ds.open();
            QCoreApplication::processEvents();
        }
    }
};

QTEST_MAIN(TstDataGrid)
#include "tst_datagrid.moc"
