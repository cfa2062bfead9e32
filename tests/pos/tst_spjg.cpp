/*
 * Tests the form that sets prices and special offers, for one item in an editor panel or for
 * several in a batch panel. The tests work on its public controls and handlers, then read the spxx
 * table to see what was stored. Goods are added before the form is built, and the clock is set
 * with them because offers end by date. For refused or failed saves, a snapshot of the prices
 * taken beforehand must equal one taken afterwards. Search, sorting, export and printing are run
 * on the same goods.
 */
#include "pos/spjg.h"
#include "pos/spjg_prices.h"

#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/GridPrinter.h"
#include "platform/ui/MoneyEdit.h"
#include "shop/Globalsjxc.h"
#include "shop/tsxx.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QTest>
#include <QTreeWidget>

namespace {

// Serves both as the clock's day and as the offer's last day, so the tests do not depend on when
// they run.
const QDate Today(2026, 12, 9);

void addKinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

// Inserts one item with no offer (tjsp is 0). The price is a QVariant so that it can be null. A
// failed QVERIFY leaves only this helper, not the test that called it.
void addGoods(const QString &id, const QString &name, const QString &jm, int lbid,
              const QVariant &sj)
{
    QVERIFY(TestDb::exec("insert into spxx (id, spmc, jm, lbid, dw, sj, tjsp) "
                         "values (?, ?, ?, ?, '个', ?, 0)",
                         {id, name, jm, lbid, sj}));
}

// Goods beside the small shop's: prices 20, none and 19.99, and names to search for.
void addFixture()
{
    Clock::set(QDateTime(Today, QTime(10, 0)));   // the test folder resets it
    addGoods("P1", "礼品盒", "LPH", TestShop::GiftCategory, 20);
    addGoods("P2", "无价摆件", "WJBJ", TestShop::ToyCategory, QVariant());
    addGoods("P3", "O'Brien 50% 杯", "OB", TestShop::ToyCategory, 19.99);
    // A near twin of P3: if the % in a search for "50%" acted as a wildcard, "500" would match as
    // well.
    addGoods("P4", "O Brien 500 杯", "OBX", TestShop::JewelleryCategory, 5);
    addGoods("P5", "第五件", "DWJ", TestShop::JewelleryCategory, 8);
}

// Captures the price and offer columns of all goods, ordered by id, so two snapshots are equal
// exactly when nothing in them changed.
QString prices()
{
    return TestDb::snapshot({"select id, jj, sj, zk, tjsp, tj, hytj, jzrq from spxx order by id"});
}

// The column name goes straight into the SQL and must be a literal from the caller; the id is
// bound.
Currency money(const QString &column, const QString &id)
{
    return Currency::fromVariant(
        TestDb::scalar(QStringLiteral("select %1 from spxx where id=?").arg(column), {id}));
}

// Replaces the selection. Each id is first made the current row, because that is how its row
// number is found; the last id in the list therefore stays current.
void selectGoods(Tfrmspjg &w, const QStringList &ids)
{
    w.DBGridEh2->clearSelection();
    for (const QString &id : ids) {
        QVERIFY(w.ADOQuery1->Locate("id", id));
        w.DBGridEh2->selectRow(w.ADOQuery1->currentRow(), true);
    }
}

// The ids are sorted, so the result can be compared with a fixed list whatever order the grid is
// in.
QStringList listed(Tfrmspjg &w)
{
    QStringList ids;
    const int f = w.ADOQuery1->fieldIndex("id");
    for (int r = 0; r < w.ADOQuery1->recordCount(); ++r)
        ids << w.ADOQuery1->cellValue(r, f).toString();
    ids.sort();
    return ids;
}

// Looks for an open notice with exactly this text and closes it, so that one notice cannot satisfy
// a later check. It does not wait: the notice must already be showing.
bool noticeShown(const QString &text)
{
    bool shown = false;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *notice = qobject_cast<Tfrmtsxx *>(top))
            if (notice->text() == text && !notice->isHidden()) {
                shown = true;
                notice->close();
            }
    return shown;
}

} // namespace

class TestPriceManagement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test and each data row, so a clock moved by one never reaches the next.
    void cleanup() { Clock::reset(); }

    void batchOffer_data() { addKinds(); }
    void batchOffer();
    void ratesRefused();
    void batchFailureChangesNothing();
    void singleItemAndTheTill_data() { addKinds(); }
    void singleItemAndTheTill();
    void editorDefaultsAndPanels();
    void searchAndCategory();
    void titleSortExportPrint();
    void noGoods();
};

// Applies one pair of rates to three goods at once and checks the stored offers, the notice and
// the state of both panel and grid.
void TestPriceManagement::batchOffer()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    addFixture();
    Tfrmspjg w;
    selectGoods(w, {"P1"});
    // P1 is selected and deselected before the real choice of three, so the count of 3 below also
    // shows that no earlier selection lingers.
    w.DBGridEh2->selectRow(w.ADOQuery1->currentRow(), false);
    selectGoods(w, {"P1", "P2", "P3"});
    w.btnmodiClick();
    QVERIFY(!w.pnlBatch->isHidden());
    QVERIFY(!w.DBGridEh2->isEnabled());
    QVERIFY(!w.Edit5->isEnabled());
    QCOMPARE(w.StatusPanel3->text(), QStringLiteral("共选中了3件商品!"));
    w.CheckBox1->setChecked(true);
    // setChecked does not emit clicked(), so the click handler is called by hand.
    w.CheckBox1Click();
    w.Edit5->setText("0.75");
    w.Edit6->setText("0.5");
    w.DateTimePicker2->setDate(QDate(2026, 12, 20));
    QVERIFY(w.BitBtn3Click());

    // The rates apply to the retail price of 20: 20 × 0.75 = 15 as the offer and 20 × 0.5 = 10 for
    // members.
    QCOMPARE(money("tj", "P1"), Currency::fromDouble(15));
    QCOMPARE(money("hytj", "P1"), Currency::fromDouble(10));
    QCOMPARE(TestDb::scalar("select tjsp from spxx where id='P1'").toInt(), 1);
    // Only the first ten characters, the date itself, are compared; anything a database adds after
    // them does not matter.
    QCOMPARE(TestDb::scalar("select jzrq from spxx where id='P1'").toString().left(10),
             QStringLiteral("2026-12-20"));
    // Without a retail price there is nothing to discount: the offer price is 0, yet the item is
    // still marked as an offer.
    QCOMPARE(money("tj", "P2"), Currency());
    QCOMPARE(TestDb::scalar("select tjsp from spxx where id='P2'").toInt(), 1);
    // 19.99 × 0.75 = 14.9925, kept to four decimals.
    QCOMPARE(money("tj", "P3"), Currency::fromString("14.9925"));   // unrounded
    QVERIFY(noticeShown("共3件特价商品折扣设置完成!"));
    QVERIFY(w.DBGridEh2->isEnabled());
    QVERIFY(w.StatusPanel3->text().isEmpty());
    QVERIFY(!w.pnlBatch->isHidden());   // open until cancelled
    w.BitBtn4Click();
    QVERIFY(w.pnlBatch->isHidden());
}

void TestPriceManagement::ratesRefused()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    addFixture();
    Tfrmspjg w;
    w.show();
    selectGoods(w, {"P1", "P3"});
    w.btnmodiClick();
    w.CheckBox1->setChecked(true);
    w.CheckBox1Click();
    const QString before = prices();
    // Each case names the message and the box that must get the focus. The rate 1 is itself
    // allowed: in the second and fourth cases the first box holds it and the complaint is about
    // the second.
    const struct {
        const char *rate1, *rate2, *message;
        QLineEdit *focus;
    } cases[] = {
        {"1.2", "1", "折扣值不能大于1", w.Edit5},
        {"1", "1.2", "折扣值不能大于1", w.Edit6},
        {"-0.1", "1", "折扣值不能小于0", w.Edit5},
        {"1", "abc", "错误如下", w.Edit6},
    };
    for (const auto &c : cases) {
        w.Edit5->setText(c.rate1);
        w.Edit6->setText(c.rate2);
        env.msgs().expect(QString::fromUtf8(c.message));
        QVERIFY(!w.BitBtn3Click());
        QVERIFY(env.msgs().pending().isEmpty());
        QCOMPARE(w.focusWidget(), c.focus);
        // Compared within the loop, so a case that wrote something is caught before the next one
        // runs.
        QCOMPARE(prices(), before);
    }
    // Unticked, "确认" closes the panel as "取消" does.
    w.CheckBox1->setChecked(false);
    w.BitBtn3Click();
    QVERIFY(w.pnlBatch->isHidden());
    QVERIFY(w.DBGridEh2->isEnabled());
    QCOMPARE(prices(), before);
}

// A batch is all or nothing: one item that cannot be saved must leave the other four unchanged.
void TestPriceManagement::batchFailureChangesNothing()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    addFixture();
    // In SQLite, raise(abort) undoes only the failing statement and leaves the transaction open.
    // Unchanged prices therefore also show that rows written before P3 were rolled back.
    QVERIFY(TestDb::exec("create trigger failp3 before update on spxx when new.id='P3' "
                         "begin select raise(abort, '注入的故障'); end"));
    Tfrmspjg w;
    selectGoods(w, {"P1", "P2", "P3", "P4", "P5"});
    w.btnmodiClick();
    w.CheckBox1->setChecked(true);
    w.Edit5->setText("0.5");
    w.Edit6->setText("0.5");
    const QString before = prices();
    env.msgs().expect("注入的故障");
    QVERIFY(!w.BitBtn3Click());
    QVERIFY(env.msgs().pending().isEmpty());
    QCOMPARE(prices(), before);
    // The completion notice must not appear after a failure.
    QVERIFY(!noticeShown("共5件特价商品折扣设置完成!"));
}

// Follows one item from the editor to what the till would charge: saving an offer, its last day,
// switching it off, a refused price and a failed save.
void TestPriceManagement::singleItemAndTheTill()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    addFixture();
    Tfrmspjg w;
    // Only the current row is moved here; without several rows selected, the button opens the
    // editor for that row.
    QVERIFY(w.ADOQuery1->Locate("id", "P1"));
    w.btnmodiClick();
    QVERIFY(!w.pnlEditor->isHidden());
    QVERIFY(!w.Edit3->isEnabled());
    w.Edit1->setText("8.00");
    w.Edit2->setText("12.50");
    w.DBEdit1->setText("0.9");
    w.DBCheckBox1->setChecked(true);
    // The handler enables the offer's price boxes, which were disabled until the box was ticked.
    w.DBCheckBox1Click();
    QVERIFY(w.Edit3->isEnabled());
    w.Edit3->setText("10");
    w.Edit4->setText("9");
    w.DateTimePicker1->setDate(Today);
    QVERIFY(w.BitBtn1Click());
    QCOMPARE(money("jj", "P1"), Currency::fromDouble(8));
    QCOMPARE(money("sj", "P1"), Currency::fromDouble(12.5));
    QCOMPARE(TestDb::scalar("select zk from spxx where id='P1'").toDouble(), 0.9);
    // An emptied 零售折扣 is no discount: stored empty, shown empty, never a rate of 0.
    w.DBEdit1->clear();
    QVERIFY(w.BitBtn1Click());
    // The value must be null in the table, since a stored 0 would read as a rate.
    QVERIFY(TestDb::scalar("select zk from spxx where id='P1'").isNull());
    w.LoadPriceEditor();
    QCOMPARE(w.DBEdit1->text(), QString());
    QCOMPARE(w.ADOQuery1->fieldByName("zk")->asString(), QString());
    w.DBEdit1->setText("0.9");
    QVERIFY(w.BitBtn1Click());
    // The second argument chooses the price: false gives the general offer of 10, true the
    // members' 9. The result is an optional that is empty when no offer applies.
    QCOMPARE(OfferPrice("P1", false), std::optional(Currency::fromDouble(10)));
    QCOMPARE(OfferPrice("P1", true), std::optional(Currency::fromDouble(9)));
    // The last day counts in full: at 23:59:59 the offer still holds, and at midnight of the next
    // day it has ended.
    Clock::set(QDateTime(Today, QTime(23, 59, 59)));
    QCOMPARE(OfferPrice("P1", false), std::optional(Currency::fromDouble(10)));
    Clock::set(QDateTime(Today.addDays(1), QTime(0, 0)));
    QVERIFY(!OfferPrice("P1", false));
    Clock::set(QDateTime(Today, QTime(10, 0)));
    QVERIFY(!w.pnlEditor->isHidden());   // stays open
    // After saving, the box shows the stored price in money format, not the text that was typed.
    QCOMPARE(w.Edit2->text(), QStringLiteral("￥12.50"));

    // Unticked: the offer's prices and date stay, the till charges the retail price.
    w.DBCheckBox1->setChecked(false);
    // The 1 left in the box must not be stored while the offer is unticked: tj stays 10 below.
    w.Edit3->setText("1");
    QVERIFY(w.BitBtn1Click());
    QCOMPARE(money("tj", "P1"), Currency::fromDouble(10));
    QCOMPARE(money("hytj", "P1"), Currency::fromDouble(9));
    QCOMPARE(TestDb::scalar("select jzrq from spxx where id='P1'").toString().left(10),
             Db::day(Today));
    QVERIFY(!OfferPrice("P1", false));

    // A price with more digits than money holds is refused by name; nothing becomes 0.
    {
        const QString before = prices();
        w.Edit4->setText("99999999999999999999");
        env.msgs().expect("会员特价不是有效的金额，请重新输入。");
        QVERIFY(!w.BitBtn1Click());
        QVERIFY(env.msgs().pending().isEmpty());
        QCOMPARE(prices(), before);
        // Puts a valid price back, so that the save below can fail only through the injected
        // error.
        w.Edit4->setText("9");
    }

    // A failed save keeps the row and what was typed.
    if (kind == "sqlite") {
        QVERIFY(TestDb::injectFailure(kind, "spxx"));
        const QString before = prices();
        w.Edit2->setText("99");
        env.msgs().expect("注入的故障");
        QVERIFY(!w.BitBtn1Click());
        QCOMPARE(prices(), before);
        // The text is still the typed 99 and not ￥99.00, so the failed save did not reformat or
        // reload the box.
        QCOMPARE(w.Edit2->text(), QStringLiteral("99"));
    }
}

void TestPriceManagement::editorDefaultsAndPanels()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    addFixture();
    Tfrmspjg w;
    // Exactly one row selected with Ctrl opens the editor; null prices show as 0 and today.
    selectGoods(w, {"P2"});
    w.btnmodiClick();
    QVERIFY(!w.pnlEditor->isHidden());
    QVERIFY(w.pnlBatch->isHidden());
    QCOMPARE(w.Edit3->text(), QStringLiteral("￥0.00"));
    QCOMPARE(w.Edit4->text(), QStringLiteral("￥0.00"));
    QCOMPARE(w.DateTimePicker1->date(), Today);
    QCOMPARE(w.StatusPanel3->text(), QStringLiteral("商品名称:无价摆件"));
    // The editor follows the current row.
    QVERIFY(w.ADOQuery1->Locate("id", "P1"));
    // Moving the current row is enough to refill the open editor; P1 costs 20.
    QCOMPARE(w.Edit2->text(), QStringLiteral("￥20.00"));
    w.BitBtn2Click();
    QVERIFY(w.pnlEditor->isHidden());

    // Two selected rows open the batch panel instead, and the grid is locked so that the selection
    // cannot change under it.
    selectGoods(w, {"P1", "P2"});
    w.btnmodiClick();
    QVERIFY(w.pnlEditor->isHidden());
    QVERIFY(!w.pnlBatch->isHidden());
    QVERIFY(!w.DBGridEh2->isEnabled());
    QCOMPARE(w.StatusPanel3->text(), QStringLiteral("共选中了2件商品!"));
    w.grab().save(screenshotPath("spjg_batch.png"));
}

void TestPriceManagement::searchAndCategory()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    addFixture();
    Tfrmspjg w;
    // The texts cover a literal percent sign, a quote inside SQL text, lower case against the
    // stored LPH in jm, and part of a Chinese name.
    const struct {
        const char *text;
        QStringList ids;
    } cases[] = {
        {"50%", {"P3"}},
        {"O'Brien", {"P3"}},
        {"lph", {"P1"}},
        {"无价", {"P2"}},
    };
    for (const auto &c : cases) {
        w.EditQuery->setText(QString::fromUtf8(c.text));
        w.btnQueryClick();
        QCOMPARE(listed(w), c.ids);
    }
    // A category chosen in the tree stays in force over a search.
    QTreeWidgetItem *root = w.TreeView1->topLevelItem(0);
    QTreeWidgetItem *jewellery = nullptr;
    // Only the direct children of the root are searched, so the category has to sit on the first
    // level of the tree.
    for (int i = 0; i < root->childCount(); ++i)
        if (CategoryOfNode(root->child(i))->id == TestShop::JewelleryCategory)
            jewellery = root->child(i);
    QVERIFY(jewellery);
    w.TreeView1Click(jewellery);
    w.EditQuery->setText("o brien");
    w.btnQueryClick();
    QCOMPARE(listed(w), QStringList({"P4"}));
    // The root lifts the category but not the search text, so P4 is still the only match. Only
    // clearing the text below brings the other goods back.
    w.TreeView1Click(root);
    QCOMPARE(listed(w), QStringList({"P4"}));
    w.EditQuery->clear();
    w.btnQueryClick();
    // A lower bound, because the shop has goods of its own beside the five added here.
    QVERIFY(listed(w).size() >= 5);
    QCOMPARE(env.msgs().messages().size(), 0);
}

void TestPriceManagement::titleSortExportPrint()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    addFixture();
    Tfrmspjg w;
    const int col = w.DBGridEh2->findColumn("sj");
    // The signal is emitted directly in place of a mouse click on the title. The first click sorts
    // upwards, the second reverses it.
    Q_EMIT w.DBGridEh2->titleClicked(col, Qt::NoModifier);
    QCOMPARE(w.DBGridEh2->sortMarker(col), SortMarker::Up);
    Q_EMIT w.DBGridEh2->titleClicked(col, Qt::NoModifier);
    QCOMPARE(w.DBGridEh2->sortMarker(col), SortMarker::Down);
    const int f = w.ADOQuery1->fieldIndex("sj");
    // Comparing each row with the one before shows that the rows themselves are in descending
    // order, not just the marker.
    for (int r = 1; r < w.ADOQuery1->recordCount(); ++r)
        QVERIFY(Currency::fromVariant(w.ADOQuery1->cellValue(r - 1, f))
                >= Currency::fromVariant(w.ADOQuery1->cellValue(r, f)));

    const QString file = env.path("prices");
    // The chooser returns a name without an extension in place of a file dialog; the export adds
    // .xlsx.
    w.setFileChooser([&](QWidget *, const QString &) { return file; });
    w.btnExportClick();
    QVERIFY(QFile::exists(file + ".xlsx"));
    QVERIFY(noticeShown("数据导出完成!"));

    const QString pdf = env.path("prices.pdf");
    // Prints through the same grid printer but into a PDF file, so neither a print dialog nor a
    // real printer is needed.
    w.setPrintRunner([&](DataGrid &grid) {
        GridPrinter printer(grid);
        QPrinter out(QPrinter::HighResolution);
        out.setOutputFormat(QPrinter::PdfFormat);
        out.setOutputFileName(pdf);
        printer.print(&out, freePrint());
    });
    w.btnPrintClick();
    // QFileInfo gives size 0 for a missing file, so this one check covers both existence and
    // content.
    QVERIFY(QFileInfo(pdf).size() > 0);
}

// When a search leaves no rows while the editor is open, the panels must close and the grid must
// be usable again, or the editor would stand open without an item.
void TestPriceManagement::noGoods()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    addFixture();
    Tfrmspjg w;
    w.show();
    QVERIFY(w.ADOQuery1->Locate("id", "P1"));
    w.btnmodiClick();
    w.grab().save(screenshotPath("spjg_editor.png"));
    w.EditQuery->setText("没有这样的商品");
    w.btnQueryClick();
    QVERIFY(w.pnlEditor->isHidden());
    QVERIFY(w.pnlBatch->isHidden());
    QVERIFY(w.DBGridEh2->isEnabled());
    w.btnmodiClick();   // nothing listed: nothing opens
    QVERIFY(w.pnlEditor->isHidden());
}

// Defines main(), so these tests have to be built as a program of their own.
QTEST_MAIN(TestPriceManagement)
#include "tst_spjg.moc"
