/*
 * Checks how one goods item's quantities are spread over colours and sizes, first as the matrix
 * that ReadColorSizeMatrix returns and then as the Tfrmspmx window shows it. Each test opens a
 * shop of its own with TestEnv and TIQ_OPEN_SHOP; the helpers insert through TestDb, so they may
 * run only after that. The two reading tests run on SQLite and PostgreSQL, the two window tests on
 * SQLite alone. The source table decides what the other arguments select: a warehouse number for
 * tkc, a bill number for the bill lines, a warehouse name for tempxsph.
 */
#include "stock/spmx.h"

#include "shop/Globalsjxc.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QTableWidget>
#include <QTest>

namespace {

const QString Goods = TestShop::MusicBox;

void addKinds()
{
    // QFETCH looks the column up by this name and type, so both must match in the tests that use
    // it.
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

bool stock(int ck, const char *ys, const char *cm, int sl, const QString &spid = Goods)
{
    return TestDb::exec("insert into tkc (spid, ck, ys, cm, sl) values (?, ?, ?, ?, ?)",
                        {spid, ck, ys, cm, sl});
}

bool line(const char *table, const char *key, const char *bill, const char *ys, const char *cm,
          int sl)
{
    // Table and column names cannot be bound as parameters, so they are put into the text; the
    // values are still bound.
    return TestDb::exec(QStringLiteral("insert into %1 (%2, spid, ys, cm, sl) values (?, ?, ?, ?, ?)")
                            .arg(QString::fromLatin1(table), QString::fromLatin1(key)),
                        {bill, Goods, ys, cm, sl});
}

// red/S 2, red/M 3, blue/M 5 in the main warehouse.
bool threePairs()
{
    return stock(1, "红", "S", 2) && stock(1, "红", "M", 3) && stock(1, "蓝", "M", 5);
}

QString cell(const QTableWidget *g, int r, int c)
{
    // A cell that was never filled has no item and reads as empty text, so an expected "" accepts
    // both an unset and an empty cell.
    const QTableWidgetItem *item = g->item(r, c);
    return item ? item->text() : QString();
}

QStringList rowTexts(const QTableWidget *g, int r)
{
    QStringList out;
    // Takes the grid's whole width, so comparing a row also checks the number of columns.
    for (int c = 0; c < g->columnCount(); ++c)
        out << cell(g, r, c);
    return out;
}

} // namespace

class TestColorSizeViewer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stockMatrix_data() { addKinds(); }
    void stockMatrix();
    void billSources_data() { addKinds(); }
    void billSources();
    void window();
    void emptyAndUnreadable();
};

void TestColorSizeViewer::stockMatrix()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    QVERIFY(threePairs());
    // The same pair in the branch, a pair of quantity 0 and another goods item.
    QVERIFY(stock(2, "红", "S", 4));
    QVERIFY(stock(2, "绿", "L", 0));
    // If the goods filter failed, these 9 would turn the red/S quantity below from 2 into 11.
    QVERIFY(stock(1, "红", "S", 9, TestShop::TeddyBear));

    const ColorSizeMatrix main = ReadColorSizeMatrix(Goods, QString(), "tkc", 1);
    // Compared as sets because the order is not fixed here; the window test checks it.
    QCOMPARE(QSet<QString>(main.colours.begin(), main.colours.end()),
             QSet<QString>({"红", "蓝"}));
    QCOMPARE(QSet<QString>(main.sizes.begin(), main.sizes.end()), QSet<QString>({"S", "M"}));
    QCOMPARE(main.quantity("红", "S"), 2);
    QCOMPARE(main.quantity("蓝", "M"), 5);
    QCOMPARE(main.quantity("蓝", "S"), 0);

    // Every warehouse: the pair held twice counts both rows.
    const ColorSizeMatrix all = ReadColorSizeMatrix(Goods, QString(), "tkc", 0);
    // 2 in the main warehouse plus 4 in the branch.
    QCOMPARE(all.quantity("红", "S"), 6);
    // Green counts although its one row holds 0: tkc rows are listed whatever their quantity,
    // while the bill sources drop such lines.
    QCOMPARE(all.colours.size(), 3);
    QCOMPARE(all.quantity("绿", "L"), 0);
    QCOMPARE(ReadColorSizeMatrix(Goods, QString(), "nosuchtable", 0).colours, QStringList());
}

// The bill sources read their own bill's lines above 0; the opening stock of a warehouse goes
// under the goods item's size.
void TestColorSizeViewer::billSources()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    const struct {
        const char *table;
        const char *key;
    } sources[] = {{"jhspmx", "jhid"}, {"thspmx", "thid"}, {"lsxsspmx", "xsid"},
                   {"xsthspmx", "xsid"}};
    for (const auto &s : sources) {
        QVERIFY(line(s.table, s.key, "B1", "红", "S", 2));
        QVERIFY(line(s.table, s.key, "B1", "红", "S", 1));   // a second line of the pair
        QVERIFY(line(s.table, s.key, "B1", "蓝", "M", 0));
        QVERIFY(line(s.table, s.key, "B1", "白", "L", -3));
        QVERIFY(line(s.table, s.key, "B2", "黑", "S", 8));
        // The bill's lines carry no warehouse, so 0 is passed. Blue (0) and white (-3) must drop
        // out, black belongs to B2, and the two red/S lines add up to 2 + 1 = 3.
        const ColorSizeMatrix m = ReadColorSizeMatrix(Goods, "B1", s.table, 0);
        QCOMPARE(m.colours, QStringList{"红"});
        QCOMPARE(m.sizes, QStringList{"S"});
        QCOMPARE(m.quantity("红", "S"), 3);
    }

    // The necklace, which has no opening stock in the small shop.
    const QString necklace = TestShop::Necklace;
    // The journal rows below give a colour but no size, so the size in the matrix has to come from
    // this field of the goods item.
    QVERIFY(TestDb::exec("update spxx set cm='均码' where id=?", {necklace}));
    QVERIFY(TestDb::exec("insert into tempxsph (bz, djh, kdrq, spid, ys, sl, ck) values"
                         " ('cj', 'qcjz', '2007-01-01', ?, '红', 6, '主仓库'),"
                         " ('cj', 'qcjz', '2007-01-01', ?, '红', 4, '分店仓库'),"
                         " ('xs', 'XS1', '2007-01-01', ?, '红', 1, '主仓库')",
                         {necklace, necklace, necklace}));
    // For tempxsph the second argument is the warehouse name. Only the first row fits: counting
    // the branch would give 10, counting the sale 7.
    const ColorSizeMatrix opening = ReadColorSizeMatrix(necklace, "主仓库", "tempxsph", 0);
    QCOMPARE(opening.sizes, QStringList{"均码"});
    QCOMPARE(opening.colours, QStringList{"红"});
    QCOMPARE(opening.quantity("红", "均码"), 6);
}

void TestColorSizeViewer::window()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    QVERIFY(threePairs());
    // A pair of quantity 0 still adds its size column. Its own cell stays empty, but the column
    // total prints 0.
    QVERIFY(stock(1, "红", "L", 0));
    QVERIFY(TestDb::exec("update spxx set ggxh='八音', sccs=null, bz='易碎' where id=?", {Goods}));
    Tfrmspmx w(Goods, QString(), "tkc", 1);
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("详细信息"));
    const QTableWidget *g = w.StringGrid1;
    // Colours and sizes in the order read: red, blue; S, M, L.
    QCOMPARE(g->rowCount(), 4);
    QCOMPARE(g->columnCount(), 5);
    QCOMPARE(rowTexts(g, 0), QStringList({"颜色/尺寸", "S", "M", "L", "合计"}));
    QCOMPARE(rowTexts(g, 1), QStringList({"红", "2", "3", "", "5"}));
    QCOMPARE(rowTexts(g, 2), QStringList({"蓝", "", "5", "", "5"}));
    // Column totals: S 2, M 3 + 5 = 8, L 0, together 10.
    QCOMPARE(rowTexts(g, 3), QStringList({"合计", "2", "8", "0", "10"}));
    QCOMPARE(w.goodsValue("商品编号："), Goods);
    QCOMPARE(w.goodsValue("商品名称："), QStringLiteral("音乐盒"));
    QCOMPARE(w.goodsValue("型号说明："), QStringLiteral("八音"));
    QCOMPARE(w.goodsValue("库    存："), QStringLiteral("10"));
    QCOMPARE(w.goodsValue("品牌厂商："), QString());
    QCOMPARE(w.goodsValue("备    注："), QStringLiteral("易碎"));
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("spmx.png"))));

    // A cell typed into changes nothing stored.
    w.StringGrid1->item(1, 1)->setText(QStringLiteral("99"));
    QCOMPARE(TestDb::scalar("select sl from tkc where ys='红' and cm='S'").toInt(), 2);

    QTest::keyClick(&w, Qt::Key_F6);
    QVERIFY(!w.isVisible());
    // The first window is already closed by F6, so Escape needs a second one.
    Tfrmspmx esc(Goods, QString(), "tkc", 1);
    esc.show();
    QTest::keyClick(&esc, Qt::Key_Escape);
    QVERIFY(!esc.isVisible());
}

// No rows: the corner, "合计" and 0; a goods code without a row leaves the labels empty.
void TestColorSizeViewer::emptyAndUnreadable()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, QStringLiteral("sqlite"));
    Tfrmspmx w(QStringLiteral("NOPE"), QStringLiteral("B9"), "jhspmx", 0);
    const QTableWidget *g = w.StringGrid1;
    QCOMPARE(rowTexts(g, 0), QStringList({"颜色/尺寸", "合计"}));
    QCOMPARE(rowTexts(g, 1), QStringList({"合计", "0"}));
    // The number label repeats the code passed in, even though no goods row was found for it.
    QCOMPARE(w.goodsValue("商品编号："), QStringLiteral("NOPE"));
    QCOMPARE(w.goodsValue("商品名称："), QString());

    // A source table gone: the error is shown, the window still opens with an empty matrix.
    QVERIFY(TestDb::exec("drop table tkc"));
    // Announced before the window is built, because the constructor already reads the matrix and
    // raises the message; the window is not even shown here.
    env.msgs().expect(QStringLiteral("tkc"));
    Tfrmspmx broken(Goods, QString(), "tkc", 0);
    QVERIFY(env.msgs().pending().isEmpty());
    QCOMPARE(rowTexts(broken.StringGrid1, 1), QStringList({"合计", "0"}));
    // The goods labels do not depend on the dropped table, so they are still filled.
    QCOMPARE(broken.goodsValue("商品名称："), QStringLiteral("音乐盒"));
}

QTEST_MAIN(TestColorSizeViewer)
#include "tst_spmx.moc"
