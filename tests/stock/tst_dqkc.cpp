/*
 * Checks the current-stock window, its three lists and its cost editor against a test shop holding
 * a few goods whose figures can be worked out by hand. Some tests run the SQL builders and compare
 * the rows they give; others build Tfrmdqkc, call its button handlers directly and then read the
 * grids, datasets and globals. A window test needs the shop open, and its fixture rows added,
 * before the window is created, because the window loads the stock list while it is being built.
 * Several tests run once on SQLite and once on PostgreSQL. Modal dialogs are either replaced by a
 * callback or driven by a script.
 */
#include "stock/dqkc.h"
#include "stock/dqkc_queries.h"
#include "stock/xgcbj.h"

#include "platform/db/DataSet.h"
#include "platform/office/XlsxReader.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/MoneyEdit.h"
#include "shop/BillBooking.h"
#include "shop/BillShared.h"
#include "shop/Globalsjxc.h"
#include "shop/tsxx.h"
#include "stock/QuickPeriodGroup.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QImage>
#include <QTableView>
#include <QHeaderView>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

#include <thread>

namespace {

// Gives a test one data row per database engine. The test reads it back with QFETCH under the same
// name, "kind", and hands it to TIQ_OPEN_SHOP, so a change of the column name has to be made in
// both places.
void addKinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

// A failing QVERIFY returns from this helper alone: the failure is recorded, but the calling test
// goes on with the goods missing. The same holds for the two helpers below.
void addGoods(const QString &id, const QString &name, const QString &jm, int lbid, double sj)
{
    QVERIFY(TestDb::exec("insert into spxx (id, spmc, jm, lbid, dw, ggxh, ys, sj) "
                         "values (?, ?, ?, ?, '个', 'M1', '红', ?)",
                         {id, name, jm, lbid, sj}));
}

// Adds the stock row of one goods in one warehouse. Goods kept in two warehouses therefore take
// two calls, and each row has its own quantity, cost and sales count.
void addStock(const QString &spid, int ck, int sl, double cbj, int xssl = 0)
{
    QVERIFY(TestDb::exec("insert into kc (spid, ck, sl, cbj, xssl) values (?, ?, ?, ?, ?)",
                         {spid, ck, sl, cbj, xssl}));
}

// Copies the name and search code from spxx, so the goods must exist before its movement. With an
// unknown spid the select finds nothing, and the insert succeeds with no row written. The values
// are bound in placeholder order, which puts sl ahead of spid.
void addJournal(const QString &bz, const QString &kdrq, const QString &spid, int sl)
{
    QVERIFY(TestDb::exec("insert into tempxsph (bz, kdrq, spid, spmc, jm, sl) "
                         "select ?, ?, id, spmc, jm, ? from spxx where id=?",
                         {bz, kdrq, sl, spid}));
}

// The varied goods the tests share, beside the small shop's own.
void addFixture()
{
    // "Today" is pinned so that choices relative to the current date can be checked: with the 9th
    // as today, yesterday is 2026-12-08.
    Clock::set(QDateTime(QDate(2026, 12, 9), QTime(10, 0)));   // the test folder resets it
    addGoods("S1", "双仓礼盒", "SCLH", TestShop::GiftCategory, 9);
    // The two costs differ on purpose, so a plain average shows up as wrong: 10 at 5 and 30 at 7
    // cost 50 + 210 = 260, or 6.5 apiece over 40 pieces, where the plain average would be 6.
    addStock("S1", TestShop::MainWarehouse, 10, 5);
    addStock("S1", TestShop::SecondWarehouse, 30, 7, 4);
    addGoods("Z1", "零库存摆件", "LKCBJ", TestShop::ToyCategory, 3);
    // One zero and one negative row, so that both must be left out of the stock list and both must
    // come back when the detail list is asked for empty stock.
    addStock("Z1", TestShop::MainWarehouse, 0, 2);
    addStock("Z1", TestShop::SecondWarehouse, -2, 2);
    // The name holds a quote, which would end an SQL string literal, and a percent sign, which
    // LIKE takes as a wildcard.
    addGoods("Q1", "O'Brien 10% 杯", "OB", TestShop::ToyCategory, 12);
    addStock("Q1", TestShop::MainWarehouse, 3, 4);
    // Near twin of Q1, there to catch a search that leaves wildcards active: the pattern "10%"
    // would then match "100" here too, and "n 1_0" would match "n 100".
    addGoods("Q2", "O Brien 100 杯", "OBX", TestShop::ToyCategory, 12);
    addStock("Q2", TestShop::MainWarehouse, 3, 4);
}

// Returns the first match, or an empty map when there is none. A figure read from an empty map
// converts to 0, so a check that expects 0 doesn't prove that the row exists.
QVariantMap rowOf(const QList<QVariantMap> &rows, const QString &key, const QString &value)
{
    for (const QVariantMap &r : rows)
        if (r.value(key).toString() == value)
            return r;
    return {};
}

// Sorted, so that a comparison doesn't depend on the order in which the engine returns rows.
// Duplicates stay in, which lets a test count the stock rows of one goods.
QStringList column(const QList<QVariantMap> &rows, const QString &key)
{
    QStringList out;
    for (const QVariantMap &r : rows)
        out << r.value(key).toString();
    out.sort();
    return out;
}

// Reads the formatted text of the dataset's current row, so the test has to have positioned the
// dataset first, for example with Locate.
QString cellOf(DataGrid *grid, const QString &field)
{
    const int row = grid->dataSet()->currentRow();
    return grid->cellText(row, grid->findColumn(field));
}

// Counts the data rows of the first sheet and appends its column titles to the list, which the
// caller should pass in empty. The result is -1 when the workbook doesn't open or has no sheet; no
// record count equals that, so a comparison fails.
int xlsxRows(const QString &file, QStringList *titles)
{
    PlainDb::XlsxReader reader(file);
    QString error;
    if (!reader.open(&error) || reader.tables().isEmpty())
        return -1;
    for (const PlainDb::Column &c : reader.tables().at(0).columns)
        *titles << c.name;
    int rows = 0;
    reader.readRows(0, [&](const PlainDb::Row &) { ++rows; return true; }, &error);
    return rows;
}

} // namespace

class TestCurrentStock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function and each of its data rows, also after a failed
    // one, so the date pinned by addFixture can't leak into the next run.
    void cleanup() { Clock::reset(); }

    void stockFigures_data() { addKinds(); }
    void stockFigures();
    void searchTexts_data() { addKinds(); }
    void searchTexts();
    void movementSummary_data() { addKinds(); }
    void movementSummary();
    void movementSummaryMatchesTheUnion();
    void movementBandsStayWhole();
    void figureFootersStandRight_data() { addKinds(); }
    void figureFootersStandRight();
    void detailByCategory_data() { addKinds(); }
    void detailByCategory();

    void warehouseThenAll();
    void costPriceEdit();
    void costPriceNotAnAmount();
    void costPriceTooManyDigits();
    void costPriceBesideABooking_data() { addKinds(); }
    void costPriceBesideABooking();
    void titleSort();
    void exports();
    void quickChoiceAndCategoryDropDown();
};

// Works the summed figures of S1 through the stock statement, first over both warehouses and then
// for the second alone, and checks which rows with no stock are left out.
void TestCurrentStock::stockFigures()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    addFixture();

    // Warehouse 0 stands for no warehouse filter and the empty text for no search. S1 then comes
    // as a single row with 10 + 30 = 40 pieces, and its sales value is 40 × 9 = 360.
    const auto all = StockRows(CurrentStockStatement(0, QString()));
    const QVariantMap s1 = rowOf(all, "id", "S1");
    QCOMPARE(s1.value("newsl").toInt(), 40);
    QCOMPARE(Currency::fromVariant(s1.value("newcbj")), Currency::fromDouble(6.5));
    QCOMPARE(Currency::fromVariant(s1.value("cbzj")), Currency::fromDouble(260));
    QCOMPARE(Currency::fromVariant(s1.value("kczj")), Currency::fromDouble(360));
    QCOMPARE(s1.value("newxssl").toInt(), 4);
    QVERIFY(rowOf(all, "id", "Z1").isEmpty());

    // Z1 has a row in this warehouse too, but with -2 pieces, so S1 is left alone in the result.
    const auto second = StockRows(CurrentStockStatement(TestShop::SecondWarehouse, QString()));
    QCOMPARE(column(second, "id"), QStringList({"S1"}));
    QCOMPARE(rowOf(second, "id", "S1").value("newsl").toInt(), 30);

    // Zero and negative stock shows on the detail list only when asked for.
    QCOMPARE(column(StockRows(StockDetailStatement("Z1", 0, 0, false)), "spid"), QStringList());
    // Z1 appears twice because the detail list has a row per warehouse: one for the 0 and one for
    // the -2.
    QCOMPARE(column(StockRows(StockDetailStatement("Z1", 0, 0, true)), "spid"),
             QStringList({"Z1", "Z1"}));

    // Stock rows of goods never sold hold no sales count: the total sold is 0, not empty.
    QVERIFY(TestDb::exec("update kc set xssl=null"));
    const QVariant sold =
        rowOf(StockRows(CurrentStockStatement(0, QString())), "id", "S1").value("newxssl");
    // The null check has to come before the number: a null variant also converts to 0, so the
    // comparison below would pass without it.
    QVERIFY(!sold.isNull());
    QCOMPARE(sold.toInt(), 0);
}

void TestCurrentStock::searchTexts()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    addFixture();
    // Pairs a typed text with the goods it must find. "o'brien" and "sclh" are typed in lower case
    // against upper-case data, which matters because LIKE tells case apart on PostgreSQL but not,
    // for ASCII letters, on SQLite. The last text has blanks around it that must not count.
    const struct {
        const char *text;
        QStringList ids;
    } cases[] = {
        {"O'Brien", {"Q1"}},
        {"o'brien", {"Q1"}},
        {"10%", {"Q1"}},
        {"n 1_0", {}},
        {"sclh", {"S1"}},
        {"  双仓 ", {"S1"}},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        QCOMPARE(column(StockRows(CurrentStockStatement(0, text)), "id"), c.ids);
        QStringList detail = column(StockRows(StockDetailStatement(text, 0, 0, false)), "spid");
        // S1 has stock in two warehouses and so gives two detail rows, while the expected list
        // names it once.
        detail.removeDuplicates();
        QCOMPARE(detail, c.ids);
    }
    // Both goods move on the same day, so the search text alone decides which of them the summary
    // lists.
    addJournal("xs", "2026-12-09 09:00:00", "Q1", 1);
    addJournal("xs", "2026-12-09 09:00:00", "Q2", 1);
    const QDate d(2026, 12, 9);
    QCOMPARE(column(StockRows(MovementSummaryStatement(d, d, "10%")), "id"), QStringList({"Q1"}));
    QCOMPARE(column(StockRows(MovementSummaryStatement(d, d, "obx")), "id"), QStringList({"Q2"}));
}

// Puts movements of each kind on and just beyond the edges of the period 1 to 7 December, then
// checks the summary goods by goods.
void TestCurrentStock::movementSummary()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    addFixture();
    addJournal("xs", "2026-12-01 10:00:00", "S1", 4);          // sale only
    addJournal("xs", "2026-12-05 10:00:00", "S1", 2);
    addJournal("cj", "2026-12-02 10:00:00", "Q1", 10);
    addJournal("ct", "2026-12-03 10:00:00", "Q1", -3);         // purchase return
    addJournal("xt", "2026-12-07 23:59:59", "Q1", -1);         // last second of the end day
    addJournal("xs", "2026-12-08 00:00:00", "Q1", 7);          // the day after
    addJournal("db", "2026-12-04 10:00:00", "Z1", 5);          // a transfer only
    addJournal("xs", "2026-11-30 23:59:59", "Q2", 1);          // the day before

    const auto rows =
        StockRows(MovementSummaryStatement(QDate(2026, 12, 1), QDate(2026, 12, 7), QString()));
    // Z1 is listed although none of its figures counts a transfer: a movement in the period is
    // enough. Q2 moved one second before the period starts and stays out.
    QCOMPARE(column(rows, "id"), QStringList({"Q1", "S1", "Z1"}));
    // Collects the six figures in the order purchases, sales, purchase returns, sales returns,
    // then sum1 as sl1 - sl3 and sum2 as sl2 - sl4.
    auto figures = [&](const QString &id) {
        const QVariantMap r = rowOf(rows, "id", id);
        QList<int> f;
        for (const char *k : {"sl1", "sl2", "sl3", "sl4", "sum1", "sum2"})
            f << r.value(k).toInt();
        return f;
    };
    QCOMPARE(figures("S1"), QList<int>({0, 6, 0, 0, 0, 6}));
    // Returns are stored as negative quantities and shown as positive ones. Q1 bought 10 and sent
    // back 3, so sum1 is 7; it sold none and took back 1, so sum2 is -1. The 7 sold on the 8th
    // don't count.
    QCOMPARE(figures("Q1"), QList<int>({10, 0, 3, 1, 7, -1}));
    QCOMPARE(figures("Z1"), QList<int>({0, 0, 0, 0, 0, 0}));
}

void TestCurrentStock::movementSummaryMatchesTheUnion()
{
    // The nine-part union the summary replaces, as the window once ran it.
    TestEnv env;
    // The reference statement is run on SQLite alone, where its mix of unions, implicit joins and
    // unqualified column names is accepted.
    TIQ_OPEN_SHOP(env, "sqlite");
    addFixture();
    const QStringList ids = {"S1", "Z1", "Q1", "Q2", TestShop::MusicBox, TestShop::TeddyBear};
    // "xs" stands in the list twice, so the sixty movements hold twenty sales and ten of each
    // other kind.
    const QStringList kinds = {"cj", "ct", "xs", "xt", "db", "xs"};
    for (int i = 0; i < 60; ++i) {
        const QString kind = kinds.at(i % kinds.size());
        const int sign = (kind == "ct" || kind == "xt") ? -1 : 1;
        // The shift by i / 6 moves the goods on by one after each round of six; without it a goods
        // would meet the same kind every time. For i = 13 the kind is "ct", the day 11-22, the
        // goods number (13 + 2) % 6 = 3, which is Q2, and the quantity -4.
        addJournal(kind, QStringLiteral("2026-11-%1 1%2:00:00").arg(20 + i % 11).arg(i % 10),
                   ids.at((i + i / 6) % ids.size()), sign * (1 + i % 5));
    }
    // The movements run from the 20th to the 30th, so this period leaves two days of them out at
    // either end.
    const QDate from(2026, 11, 22), to(2026, 11, 28);
    for (const QString text : {QString(), QStringLiteral("杯")}) {
        // The filter uses bare column names because the statement below inserts it into subqueries
        // both with and without a table alias.
        QString f = QStringLiteral(" and   kdrq>='%1' and  kdrq<= '%2 23:59:59' ")
                        .arg(from.toString("yyyy-MM-dd"), to.toString("yyyy-MM-dd"));
        if (!text.isEmpty())
            f += QStringLiteral(" and (  spid like '%%1%' or spmc like '%%1%' or jm like '%%1%')")
                     .arg(text);
        // Each of the four kinds has its own subquery: the sums of the goods that had such
        // movements, joined by union with a 0 for those that had none. Without the zeros the joins
        // at the end would drop any goods that lacks one of the kinds.
        const QString old =
            "SELECT x.id, x.spmc,y.sl1 , z.sl2,z1.sl3,z2.sl4, sl1-sl3 as sum1,sl2- sl4 as sum2 "
            "FROM spxx AS x,  (SELECT spid, Sum(a.sl) AS sl1 FROM tempxsph AS a WHERE a.bz='cj'"
            + f + " GROUP BY a.spid union select spid,0   from tempxsph  where spid not in("
            "SELECT spid  FROM tempxsph AS a WHERE a.bz='cj'" + f + " )" + f + "  )  AS y,"
            " (SELECT spid,Sum(a.sl) AS sl2 FROM tempxsph AS a  where  a.bz='xs'" + f
            + "  GROUP BY a.spid  union SELECT spid,0 from tempxsph AS a  where  spid not in("
            "select spid  from tempxsph where bz='xs'" + f + " )" + f + " GROUP BY a.spid)  AS z, "
            " (SELECT spid,abs(Sum(a.sl)) AS sl3 FROM tempxsph AS a  where  a.bz='ct'" + f
            + "  GROUP BY a.spid union SELECT spid,0 from tempxsph AS a   where  spid not in("
            "select spid  from tempxsph where bz='ct'" + f + " ) " + f + "GROUP BY a.spid)   AS z1,"
            " (SELECT spid,abs(Sum(a.sl)) AS sl4 FROM tempxsph AS a  where  a.bz='xt'" + f
            + "  GROUP BY a.spid union  SELECT spid,0 from tempxsph AS a  where  spid not in("
            "select spid  from tempxsph where bz='xt'" + f + " ) " + f + " GROUP BY a.spid)  AS z2"
            " WHERE x.id=y.spid And x.id=z.spid and x.id=z1.spid and x.id=z2.spid";
        // Turns the rows into sorted text lines, so the two statements may differ in row order but
        // not in a name, a figure or the number of rows.
        auto text_of = [](QList<QVariantMap> rows) {
            QStringList lines;
            for (const QVariantMap &r : rows) {
                QStringList l;
                for (const char *k : {"id", "spmc", "sl1", "sl2", "sl3", "sl4", "sum1", "sum2"})
                    l << r.value(k).toString();
                lines << l.join('|');
            }
            lines.sort();
            return lines;
        };
        const QStringList expected = text_of(StockRows({old, {}}));
        // Guards the comparison below, which two empty results would also pass.
        QVERIFY2(expected.size() >= 2, qPrintable(expected.join(';')));
        QCOMPARE(text_of(StockRows(MovementSummaryStatement(from, to, text))), expected);
    }
}

// Checks that the category and warehouse filters of the detail list work together, and that a
// parent category doesn't pull in the goods of its sub-category.
void TestCurrentStock::detailByCategory()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    addFixture();
    // 礼品 is the parent of 玩具: its goods alone, not those of the sub-category.
    const auto gifts = StockRows(StockDetailStatement(QString(), 0, TestShop::GiftCategory, true));
    QVERIFY(column(gifts, "spid").contains("S1"));
    QVERIFY(!column(gifts, "spid").contains("Q1"));
    const auto main = StockRows(
        StockDetailStatement(QString(), TestShop::MainWarehouse, TestShop::ToyCategory, false));
    QVERIFY(column(main, "spid").contains("Q1"));
    QVERIFY(column(main, "spid").contains("Q2"));
    QVERIFY(!column(main, "spid").contains("Z1"));   // no stock
    QVERIFY(!column(main, "spid").contains("S1"));   // another category
    QCOMPARE(rowOf(main, "spid", "Q1").value("ckmc").toString(), QStringLiteral("主仓库"));
}

// A band's title is drawn once over all its columns: the frozen edge never cuts through a
// band, or the band shows in two halves ("商品信息 | 信息").
void TestCurrentStock::movementBandsStayWhole()
{
    // Walks over neighbouring columns and looks for a pair that shares a band and has the frozen
    // edge between its two halves.
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Tfrmdqkc w;
    DataGrid *g = w.DBGridEh2;
    // The count of frozen columns is also the index of the first column that scrolls, so the edge
    // lies between columns frozen - 1 and frozen.
    const int frozen = g->frozenColumns();
    QVERIFY(frozen >= 1);
    for (int c = 1; c < g->columnCount(); ++c) {
        const QStringList left = g->titleLevels(c - 1), right = g->titleLevels(c);
        // A column inside a band has two title levels, the band's name and its own. Two neighbours
        // with the same first level belong to one band.
        const bool oneBand = left.size() == 2 && right.size() == 2 && left.first() == right.first();
        QVERIFY2(!(oneBand && c == frozen), qPrintable(right.join('|')));
    }
    w.PageControl1->setCurrentIndex(1);
    w.show();
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("dqkc_movement.png"))));
}

// Which side of its cell a footer's text is drawn on, from the painted footer: the middle of
// its dark pixels left or right of the cell's middle. 0 when the cell shows nothing.
int footerSide(DataGrid *g, const QString &field)
{
    // The footer is recognised as the visible direct child whose class is exactly QWidget;
    // subclasses such as the table view report other class names. A second plain QWidget child in
    // the grid would break this lookup.
    QWidget *footer = nullptr;
    for (QWidget *c : g->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (qstrcmp(c->metaObject()->className(), "QWidget") == 0 && c->isVisible())
            footer = c;
    if (!footer)
        return 0;
    const QImage shot = footer->grab().toImage();
    QTableView *v = g->view();
    const int c = g->findColumn(field);
    // Left edge of the cell in footer coordinates: the view's frame, the row header if it is
    // shown, and the column's place after scrolling. The footer is assumed to start at the same
    // left edge as the view.
    const int x0 = v->frameWidth() + (v->verticalHeader()->isHidden() ? 0 : v->verticalHeader()->width())
                   + v->horizontalHeader()->sectionViewportPosition(c);
    const int w = v->horizontalHeader()->sectionSize(c);
    // Limits the scan to about the first footer line, so text further down has no say in the
    // result.
    const int h = footer->fontMetrics().height() + 6;
    qint64 sum = 0, n = 0;
    // Two pixels are skipped at each side so that grid lines aren't taken for text. The column is
    // scaled to the image, which is wider than the widget on a high-density screen.
    for (int x = x0 + 2; x < x0 + w - 2; ++x)
        for (int y = 2; y < h - 2 && y < shot.height(); ++y)
            if (qGray(shot.pixel(x * shot.width() / footer->width(), y)) < 100) {
                sum += x;
                ++n;
            }
    if (n == 0)
        return 0;
    // Compares the mean position of the dark pixels with the middle of the cell. For a cell
    // starting at 100 and 80 wide the middle is 140: a mean of 165 gives 1 and a mean of 115 gives
    // -1.
    return sum / n > x0 + w / 2 ? 1 : -1;
}

// The stock list's figures stand under their column's figures, on the right, also when a
// search lists nothing.
void TestCurrentStock::figureFootersStandRight()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    addFixture();
    Tfrmdqkc w;
    w.resize(1400, 600);
    w.show();
    // footerSide reads painted pixels and header positions, so the window has to be on screen
    // before it is called.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QStringList figures{"newsl", "newxssl", "newcbj", "cbzj", "sj", "kczj"};
    QVERIFY(w.ADOQuery1->recordCount() > 0);
    for (const QString &f : figures)
        QCOMPARE(footerSide(w.DBGridEh1, f), 1);
    w.Edit1->setText(QStringLiteral("没有这种商品"));
    w.btnQueryClick();
    QCOMPARE(w.ADOQuery1->recordCount(), 0);
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("dqkc_empty.png"))));
    for (const QString &f : figures) {
        const int side = footerSide(w.DBGridEh1, f);
        // With nothing listed, a footer may be blank, which footerSide reports as 0. Just a text
        // on the left fails here, and the message names the column and its footer text.
        QVERIFY2(side >= 0, qPrintable(f + QStringLiteral(": ") + w.DBGridEh1->footerText(
                                                                      w.DBGridEh1->findColumn(f), 0)));
    }
}

void TestCurrentStock::warehouseThenAll()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    addFixture();
    Tfrmdqkc w;
    QCOMPARE(w.ComboBox1->itemText(0), QStringLiteral("全部仓库"));
    // This count comes from the load in the constructor and is the reference for what "all
    // warehouses" must give later.
    const int all = w.ADOQuery1->recordCount();
    QVERIFY(all >= 3);
    w.ComboBox1->setCurrentText(QStringLiteral("分店仓库"));
    w.ComboBox1Change();
    // Z1 has -2 pieces in the branch warehouse, so S1 is the one row with stock there.
    QCOMPARE(w.ADOQuery1->recordCount(), 1);
    QCOMPARE(CurWarehouseId, TestShop::SecondWarehouse);
    // A query straight after the "all" button must still list everything: that shows the warehouse
    // choice itself was cleared and not just the list reloaded. The second round repeats this from
    // the cleared state.
    for (int round = 0; round < 2; ++round) {
        w.btnAllClick();
        QCOMPARE(w.ADOQuery1->recordCount(), all);
        QCOMPARE(w.ComboBox1->currentText(), QStringLiteral("全部仓库"));
        w.btnQueryClick();
        QCOMPARE(w.ADOQuery1->recordCount(), all);
    }
    // Footers: the quantity sum and the money shown as money.
    QCOMPARE(w.DBGridEh1->footerText(0, 0), QStringLiteral("合计："));
    // The list leaves out rows without stock, so the expected sum does too; including the -2 of Z1
    // would give a different total.
    QCOMPARE(w.DBGridEh1->footerText(w.DBGridEh1->findColumn("newsl"), 0),
             QString::number(TestDb::scalar("select sum(sl) from kc where sl>0").toInt()));
    QCOMPARE(env.msgs().messages().size(), 0);
}

void TestCurrentStock::costPriceEdit()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    addFixture();
    Tfrmdqkc w;
    QVERIFY(w.ADOQuery1->Locate("id", "S1"));
    const int row = w.ADOQuery1->recNo();
    QString shownCost, shownBox, shownName;
    // Stands in for running the editor modally: it builds the real editor, notes what it shows,
    // types a new price and passes on the result of saving, which tells the window whether to
    // refresh.
    w.setCostEditorRunner([&](const CostEditorGoods &g, Currency cost) {
        Tfrmxgcbj editor(g, cost);
        shownCost = editor.lblCost->text();
        shownBox = editor.Edit1->text();
        shownName = editor.findChild<QLabel *>("lblName")->text();
        editor.Edit1->setText("8.5");
        return editor.btnSaveClick();
    });
    w.btnmodiClick();
    QCOMPARE(shownCost, QStringLiteral("￥6.50"));
    QCOMPARE(shownBox, QStringLiteral("￥6.50"));
    QCOMPARE(shownName, QStringLiteral("双仓礼盒"));
    QCOMPARE(CurGoodsId, QStringLiteral("S1"));
    // One edit sets the cost in both warehouses of S1, although these held 5 and 7 before. The
    // editor was offered the weighted average of 6.50.
    QCOMPARE(TestDb::scalar("select count(*) from kc where spid='S1' and cbj=8.5").toInt(), 2);
    // The list is reloaded after saving, and the cursor must still be on the same row, since
    // cellOf reads the current one.
    QCOMPARE(w.ADOQuery1->recNo(), row);
    QCOMPARE(cellOf(w.DBGridEh1, "newcbj"), QStringLiteral("￥8.50"));

    // On an empty list nothing opens.
    w.Edit1->setText("没有这样的商品");
    w.btnQueryClick();
    bool opened = false;
    // The assignment sets the flag and returns true, so a call to the runner would show up in the
    // check below.
    w.setCostEditorRunner([&](const CostEditorGoods &, Currency) { return opened = true; });
    w.btnmodiClick();
    QVERIFY(!opened);
}

void TestCurrentStock::costPriceNotAnAmount()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    addFixture();
    const QString before = TestDb::snapshot({"select spid, ck, cbj from kc order by spid, ck"});
    Tfrmxgcbj editor({"S1", "双仓礼盒", "M1", "个"}, Currency::fromDouble(6.5));
    editor.Edit1->setText("abc");
    // The expected message is registered before saving because it comes up inside btnSaveClick; an
    // empty pending list afterwards proves it was shown.
    env.msgs().expect("不是有效的金额");
    QVERIFY(!editor.btnSaveClick());
    QVERIFY(env.msgs().pending().isEmpty());
    QCOMPARE(TestDb::snapshot({"select spid, ck, cbj from kc order by spid, ck"}), before);
}

// Twenty nines typed into 修改均价 from the current stock: leaving the box keeps them (never
// ￥0.00), and 保存 refuses them and writes no cost into any warehouse.
void TestCurrentStock::costPriceTooManyDigits()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    addFixture();
    const QString before = TestDb::snapshot({"select spid, ck, cbj from kc order by spid, ck"});
    Tfrmdqkc w;
    w.show();
    QVERIFY(w.ADOQuery1->Locate("id", "S1"));
    const QString typed = QStringLiteral("99999999999999999999");
    QString left;
    bool stayedOpen = false;
    env.msgs().expect(QStringLiteral("修改价格不是有效的金额，请重新输入。"));
    ModalScript script;
    // The steps are registered before the button is clicked, as they act on the editor while it is
    // open. The second one closes it again, so that the click can return.
    script.on<Tfrmxgcbj>("type and save", [&](Tfrmxgcbj *e) {
        QApplication::setActiveWindow(e);
        e->Edit1->setFocus();
        e->Edit1->selectAll();
        QTest::keyClicks(e->Edit1, typed);
        // Moving the focus away makes the box handle the end of input. The text is read only after
        // that, to see what the box made of it.
        e->btnSave->setFocus();
        left = e->Edit1->text();
        QTest::mouseClick(e->btnSave, Qt::LeftButton);
        stayedOpen = e->isVisible();
    });
    script.on<Tfrmxgcbj>("close", [](Tfrmxgcbj *e) { e->btnExit->click(); });
    QVERIFY(clickButton(&w, QStringLiteral("修改均价")));
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
    QCOMPARE(left, typed);
    QVERIFY(stayedOpen);
    QVERIFY(env.msgs().pending().isEmpty());
    QCOMPARE(TestDb::snapshot({"select spid, ck, cbj from kc order by spid, ck"}), before);
}

// Another user edits the cost while a booking moves the same goods out of the second warehouse
// into the first: the edit waits for the booking instead of locking the first warehouse's row
// under it, so that neither waits on the other and both get through.
void TestCurrentStock::costPriceBesideABooking()
{
    // The booking runs in this thread and the edit in a second one with its own connection. The
    // booking pauses between its two stock changes until the edit has had time to run into its
    // lock.
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    addStock(TestShop::MusicBox, TestShop::SecondWarehouse, 5, 20);
    const Db::Target target = Db::shared().target();
    Db::Connection &c = Db::shared();
    // Starts out as an error text, so the test also fails if the thread never reaches the cleared
    // state.
    QString editError = QStringLiteral("not run");
    std::thread editor;
    const BillBooking booked = RunBooking(c, [&](BillBooking &) {
        LockBillNumbers(c);
        // Takes one piece out of the second warehouse, which leaves the booking holding a lock
        // before the edit starts. Starting the thread earlier would let the edit run through with
        // nothing to wait for.
        StockSentBack(TestShop::MusicBox, TestShop::SecondWarehouse, 1, c);
        editor = std::thread([&] {
            // A Qt SQL connection may be used only in the thread that created it, so the edit
            // opens its own on the same target.
            Db::Connection other(QStringLiteral("costEditor"));
            if (!other.open(target, &editError))
                return;
            // An exception that leaves a std::thread function ends the whole program, so it is
            // turned into a text that the test checks after the join.
            try {
                SetCostPrice(TestShop::MusicBox, Currency(9), other);
                editError.clear();
            } catch (const std::exception &e) {
                editError = Db::ErrorText(e);
            }
        });
        // Until the edit waits for a lock (on a library: a moment for its write to queue).
        QElapsedTimer waited;
        waited.start();
        // Polls for at most five seconds and then goes on regardless. PostgreSQL reports sessions
        // that wait for a lock; for SQLite a fixed 300 ms has to do.
        while (waited.elapsed() < 5000) {
            QThread::msleep(50);
            if (c.kind() != Db::Kind::PostgreSql) {
                if (waited.elapsed() >= 300)
                    break;
            } else if (Db::scalar(c, QStringLiteral(
                                         "select count(*) from pg_stat_activity where"
                                         " datname=current_database() and wait_event_type='Lock'"))
                           .toInt()
                       > 0) {
                break;
            }
        }
        // Touches the first warehouse. Had the edit already locked this row while waiting for the
        // other, the two would now wait on each other.
        StockTakenBack(TestShop::MusicBox, TestShop::MainWarehouse, 1, c);
        return QString();
    });
    // The join comes before editError is read, as the other thread writes it until then. It also
    // lets the edit finish, which it can't do before the booking ends.
    editor.join();
    QVERIFY2(booked.ok, qPrintable(booked.error));
    QVERIFY2(editError.isEmpty(), qPrintable(editError));
    // 5 pieces less the one moved are 4, and the first warehouse ends with 11. Both rows carry the
    // cost 9, so neither change was lost to the other.
    QCOMPARE(TestDb::scalar("select sl from kc where spid=? and ck=?",
                            {TestShop::MusicBox, TestShop::SecondWarehouse}).toInt(), 4);
    QCOMPARE(TestDb::scalar("select sl from kc where spid=? and ck=?",
                            {TestShop::MusicBox, TestShop::MainWarehouse}).toInt(), 11);
    QCOMPARE(TestDb::scalar("select count(*) from kc where spid=? and cbj=9",
                            {TestShop::MusicBox}).toInt(), 2);
}

void TestCurrentStock::titleSort()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    addFixture();
    Tfrmdqkc w;
    const int col = w.DBGridEh1->findColumn("newsl");
    auto quantities = [&] {
        QList<int> q;
        for (int r = 0; r < w.ADOQuery1->recordCount(); ++r)
            q << w.DBGridEh1->cellText(r, col).toInt();
        return q;
    };
    // Emits the grid's signal directly instead of clicking on the header. The first click on a
    // column sorts upwards, the second turns the order round.
    Q_EMIT w.DBGridEh1->titleClicked(col, Qt::NoModifier);
    QList<int> up = quantities();
    QVERIFY(std::is_sorted(up.begin(), up.end()));
    QCOMPARE(w.DBGridEh1->sortMarker(col), SortMarker::Up);
    Q_EMIT w.DBGridEh1->titleClicked(col, Qt::NoModifier);
    QList<int> down = quantities();
    QVERIFY(std::is_sorted(down.rbegin(), down.rend()));
    // Without differing quantities both sort checks would pass on any order, so the two lists must
    // not be equal.
    QVERIFY(up != down);
}

void TestCurrentStock::exports()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    addFixture();
    addJournal("xs", "2026-12-09 09:00:00", "S1", 2);
    Tfrmdqkc w;
    // A new window starts with its movement query closed, so the query buttons are run before the
    // exports to give the grids something to write.
    w.btnQuery1Click();
    w.btncxClick();
    struct Case {
        DataGrid *grid;
        std::function<void()> click;
        QString notice;
    };
    const QList<Case> cases = {
        {w.DBGridEh1, [&] { w.btnExportClick(); }, "库存数据导出完成!"},
        {w.DBGridEh2, [&] { w.ToolButton4Click(); }, "库存变动数据导出完成!"},
        {w.DBGridEh3, [&] { w.ToolButton1Click(); }, "库存明细数据导出完成!"},
    };
    int n = 0;
    for (const Case &c : cases) {
        // The chosen name has no extension; the export is expected to add ".xlsx" itself.
        const QString file = env.path(QStringLiteral("export%1").arg(++n));
        w.setFileChooser([&](QWidget *, const QString &) { return file; });
        c.click();
        QStringList titles;
        QCOMPARE(xlsxRows(file + ".xlsx", &titles), c.grid->dataSet()->recordCount());
        QCOMPARE(titles.size(), c.grid->columnCount());
        bool shown = false;
        // The notice is a top-level window of its own, so it is searched for by type and text. It
        // is closed at once, so that the check after the cancelled export doesn't find it visible.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *notice = qobject_cast<Tfrmtsxx *>(top))
                if (notice->text() == c.notice) {
                    shown = true;
                    notice->close();
                    notice->deleteLater();
                }
        QVERIFY2(shown, qPrintable(c.notice));
    }
    // A cancelled export writes nothing and shows no notice.
    w.setFileChooser([](QWidget *, const QString &) { return QString(); });
    w.btnExportClick();
    QCoreApplication::processEvents();
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *notice = qobject_cast<Tfrmtsxx *>(top))
            QVERIFY(!notice->isVisible() || notice->text().isEmpty());
}

void TestCurrentStock::quickChoiceAndCategoryDropDown()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    addFixture();
    addJournal("xs", "2026-12-08 09:00:00", "S1", 2);   // yesterday
    Tfrmdqkc w;
    QVERIFY(!w.ADOQuery2->active());
    // Clicking the choice sets the dates and also runs the query: the dataset that was closed a
    // moment ago now holds the one movement of the 8th.
    w.findChildren<QRadioButton *>().at(1)->click();   // "昨天"
    QCOMPARE(w.DateTimePicker1->date(), QDate(2026, 12, 8));
    QCOMPARE(w.ADOQuery2->recordCount(), 1);
    int detailCalls = 0;
    // The hook is reached through a static function and outlives this test. It is set back to null
    // after use, because the lambda refers to a local counter.
    Tfrmdqkc::movementDetail() = [&](const MovementDetailRequest &r) {
        if (r.id == "S1" && r.from == QDate(2026, 12, 8))
            ++detailCalls;
    };
    w.DBGridEh2DblClick();
    Tfrmdqkc::movementDetail() = nullptr;
    QCOMPARE(detailCalls, 1);

    w.PageControl1->setCurrentIndex(2);
    // A child widget counts as visible only when its window is shown, so this has to come before
    // the checks on the category tree.
    w.show();
    w.lbEnter();
    QVERIFY(w.TreeView1->isVisible());
    QTreeWidgetItem *root = w.TreeView1->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("所有类别"));
    QVERIFY(root->childCount() >= 1);
    w.grab().save(screenshotPath("dqkc_categories.png"));
    QTreeWidgetItem *gift = root->child(0);
    w.TreeView1Click(gift);
    QCOMPARE(w.lb->text(), gift->text(0));
    QVERIFY(!w.TreeView1->isVisible());
    QCOMPARE(w.detailCategoryId(), CategoryOfNode(gift)->id);
    // Resets the category to the root entry, whose id 0 means no category filter.
    w.ToolButton6Click();
    QCOMPARE(w.lb->text(), QStringLiteral("所有类别"));
    QCOMPARE(w.detailCategoryId(), 0);
    w.PageControl1->setCurrentIndex(0);
    w.grab().save(screenshotPath("dqkc_stock.png"));
    w.PageControl1->setCurrentIndex(1);
    w.grab().save(screenshotPath("dqkc_movements.png"));
}

// QTEST_MAIN creates a full QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestCurrentStock)
#include "tst_dqkc.moc"
