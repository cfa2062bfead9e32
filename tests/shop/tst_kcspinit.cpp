/*
 * Checks the opening-stock window, which lists candidate goods beside the goods already booked,
 * both for the warehouse currently chosen. A test opens a shop database through TestEnv, adds its
 * own rows by SQL and only then builds the window, because the constructor already loads the
 * lists. It drives the window through its methods or simulated keys, then compares the codes in
 * the two datasets and the stored figures. The chosen warehouse and category live in globals such
 * as CurWarehouseId and CurCategory. One test puts a lambda in place of the modal entry step; the
 * last lets the real dialog open.
 */
#include "shop/kcspinit.h"

#include "core/Globals.h"
#include "platform/db/DataSet.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/MoneyEdit.h"
#include "shop/Globalsjxc.h"
#include "shop/kcspinitdetail.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QLineEdit>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

namespace {

// Gathers one column as a set, so row order and duplicates play no part in a comparison. A closed
// dataset also gives an empty set, which is why noWarehouse asks active() directly.
QSet<QString> codes(DataSet *ds, const char *field)
{
    QSet<QString> result;
    if (!ds->active())
        return result;
    const int column = ds->fieldIndex(QString::fromLatin1(field));
    for (int row = 0; row < ds->recordCount(); ++row)
        result << ds->cellValue(row, column).toString();
    return result;
}

// The goods start without stock or business, so the rows a test inserts afterwards decide which
// list the code belongs in. Returns the result of the insert for QVERIFY.
bool addGoods(const QString &code, const QString &name, int category = 3)
{
    return TestDb::exec("insert into spxx (id, spmc, jm, lbid, dw, jj, sj, kc, zdkc, jy)"
                        " values (?, ?, '', ?, '个', 10, 20, 0, 0, 0)",
                        {code, name, category});
}

const QString Bought = QStringLiteral("0301301");       // bought in the main warehouse
const QString Transferred = QStringLiteral("0301302");  // only on a transfer line
const QString Lost = QStringLiteral("0301303");         // on a loss bill of the branch

// setText does not emit returnPressed, so the signal is sent by hand. That runs the search without
// the window being shown or focused.
void search(TfrmKcSpinit &w, const QString &text)
{
    auto *box = w.findChild<QLineEdit *>("Edit1");
    box->setText(text);
    Q_EMIT box->returnPressed();
}

} // namespace

// QtTest runs each private slot as a test, and a slot named like another plus _data supplies its
// rows.
class TestKcSpinit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void candidates_data();
    void candidates();
    void entryFromTheCandidates();
    void categoryPage();
    void noWarehouse();
    void realEntryDialog();
};

void TestKcSpinit::candidates_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

// Goods with business in a warehouse cannot get opening stock there. Bought has a purchase in
// warehouse 1, so it is absent there but offered in warehouse 2; Lost has a loss bill in warehouse
// 2 and is the reverse. Transferred is absent from both.
void TestKcSpinit::candidates()
{
    QFETCH(QString, kind);
    TestEnv env;
    TIQ_OPEN_SHOP(env, kind);
    QVERIFY(addGoods(Bought, QStringLiteral("进货品")));
    QVERIFY(addGoods(Transferred, QStringLiteral("调拨品")));
    QVERIFY(addGoods(Lost, QStringLiteral("报损品")));
    QVERIFY(TestDb::exec("insert into jhd (id, ghs, ck, jhrq, yfje, sfje, yhje) values"
                         " ('CJ070105010001', 1, 1, '2007-01-05', 10, 10, 0)"));
    QVERIFY(TestDb::exec("insert into jhsp (jhid, spid, dj, sl, zje) values"
                         " ('CJ070105010001', ?, 10, 1, 10)", {Bought}));
    // The null spid in the second insert matters because in SQL "id not in (select ...)" is never
    // true for an unmatched id once the subselect yields a null. A query written that way would
    // lose all its candidates.
    QVERIFY(TestDb::exec("insert into dbsp (dbid, spid, sl, czy) values"
                         " ('DB070105010001', ?, 1, 'admin')", {Transferred}));
    // A line without a code hides nothing.
    QVERIFY(TestDb::exec("insert into dbsp (dbid, spid, sl, czy) values"
                         " ('DB070105010002', null, 1, 'admin')"));
    QVERIFY(TestDb::exec("insert into bsd (id, ck, bsrq) values ('BS070105010001', 2,"
                         " '2007-01-05')"));
    QVERIFY(TestDb::exec("insert into bssp (bsid, spid, sl) values ('BS070105010001', ?, 1)",
                         {Lost}));

    TfrmKcSpinit w;
    QCOMPARE(CurWarehouseId, TestShop::MainWarehouse);
    // The stock rows of the small shop are opening stock only: still candidates, and listed
    // on the right.
    const QSet<QString> main{TestShop::MusicBox, TestShop::TeddyBear, TestShop::Necklace, Lost};
    QCOMPARE(codes(w.candidates(), "id"), main);
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma into
    // another macro argument.
    QCOMPARE(codes(w.booked(), "spid"), (QSet<QString>{TestShop::MusicBox, TestShop::TeddyBear}));
    QCOMPARE(w.bookedGrid()->footerText(w.bookedGrid()->findColumn("sl"), 0), QStringLiteral("15"));

    // Choosing by name updates both globals and reloads both lists. Lost drops out and Bought
    // comes in, while the booked list empties because the shop's stock rows belong to the main
    // warehouse.
    w.warehouseChosen(QStringLiteral("分店仓库"));
    QCOMPARE(CurWarehouseId, TestShop::SecondWarehouse);
    QCOMPARE(CurWarehouseName, QStringLiteral("分店仓库"));
    const QSet<QString> branch{TestShop::MusicBox, TestShop::TeddyBear, TestShop::Necklace,
                               Bought};
    QCOMPARE(codes(w.candidates(), "id"), branch);
    QVERIFY(codes(w.booked(), "spid").isEmpty());

    // The search narrows the candidates: transferred and disabled goods stay out.
    for (const QString &text : {QStringLiteral("调拨"), QStringLiteral("贺卡"), Transferred})
        search(w, text);
    QVERIFY(codes(w.candidates(), "id").isEmpty());
    search(w, QStringLiteral("进货"));
    QCOMPARE(codes(w.candidates(), "id"), QSet<QString>{Bought});
    // The percent sign is a LIKE wildcard, but here it must count as plain text: nothing contains
    // it, so the list is empty rather than full.
    search(w, QStringLiteral("%"));
    QVERIFY(codes(w.candidates(), "id").isEmpty());
    search(w, QString());
    QCOMPARE(codes(w.candidates(), "id"), branch);
    QVERIFY(env.msgs().messages().isEmpty());
}

// Follows one stock row of warehouse 2 from 4 pieces at 3.00 to 7 at 2.50. The code stays among
// the candidates afterwards, since a stock row is not business.
void TestKcSpinit::entryFromTheCandidates()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    CurUserName = QStringLiteral("admin");
    const QString item = QStringLiteral("0301401");
    QVERIFY(addGoods(item, QStringLiteral("待建帐品")));
    QVERIFY(TestDb::exec("insert into kc (spid, ck, sl, cbj, xssl) values (?, 2, 4, 3, 0)",
                         {item}));
    TfrmKcSpinit w;
    w.warehouseChosen(QStringLiteral("分店仓库"));
    QCOMPARE(codes(w.booked(), "spid"), QSet<QString>{item});
    search(w, QStringLiteral("待建帐"));
    // The search leaves the right list showing.
    QCOMPARE(codes(w.booked(), "spid"), QSet<QString>{item});
    QVERIFY(w.candidates()->Locate("id", item));

    DefaultQty = 99;   // stale from an earlier dialog
    bool offered = false;
    // A failed check inside the lambda leaves only the lambda. Because offered is set after the
    // four comparisons, the later QVERIFY stops the test both when the lambda never ran and when
    // an offered figure was wrong.
    w.setEntryDialog([&](const BillLineTarget &line) {
        TfrmkcSpinitDetail dialog(line);
        QCOMPARE(dialog.findChild<QLineEdit *>("Editspid")->text(), item);
        QCOMPARE(dialog.findChild<QLineEdit *>("Editck")->text(), QStringLiteral("分店仓库"));
        QCOMPARE(dialog.findChild<QLineEdit *>("Editsl")->text(), QStringLiteral("4"));
        QCOMPARE(dialog.findChild<MoneyEdit *>("Editdj")->text(), QStringLiteral("￥3.00"));
        offered = true;
        dialog.findChild<QLineEdit *>("Editsl")->setText(QStringLiteral("7"));
        dialog.findChild<MoneyEdit *>("Editdj")->setValue(Currency::fromString(QStringLiteral("2.50")));
        QVERIFY(dialog.btnOkClick());
    });
    w.candidateEntry();
    QVERIFY(offered);
    QVERIFY(w.booked()->Locate("spid", item));
    QCOMPARE(w.booked()->fieldByName("sl")->asInteger(), 7);
    QCOMPARE(w.booked()->fieldByName("cbj")->asCurrency(), Currency::fromString("2.50"));
    QVERIFY(codes(w.candidates(), "id").contains(item));

    // From the right list, its figures are offered.
    w.setEntryDialog([&](const BillLineTarget &line) {
        QCOMPARE(line.spid, item);
        QCOMPARE(line.quantity, 7.0);
        QCOMPARE(line.price, Currency::fromString("2.50"));
        QCOMPARE(line.warehouseName, QStringLiteral("分店仓库"));
    });
    w.bookedEntry();
}

// Both pages share one candidates grid, which moves to the page being shown. The category narrows
// the list on page 1 only: 2 gifts there, all 3 goods on page 0.
void TestKcSpinit::categoryPage()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    TfrmKcSpinit w;
        QVERIFY(w.grab().save(screenshotPath("opening-stock-list.png")));
    QTreeWidget *tree = w.tree();
    QCOMPARE(tree->topLevelItemCount(), 2);   // 礼品 and 饰品, no root
    w.pages()->setCurrentIndex(1);
    QVERIFY(w.pages()->widget(1)->isAncestorOf(w.candidatesGrid()));
    QTreeWidgetItem *gifts = tree->topLevelItem(0);
    w.categoryClick(gifts);
    QCOMPARE(CurCategory->id, TestShop::GiftCategory);
    QCOMPARE(codes(w.candidates(), "id"), (QSet<QString>{TestShop::MusicBox, TestShop::TeddyBear}));
    tree->expandAll();
    tree->setCurrentItem(gifts);
    QVERIFY(w.grab().save(screenshotPath("opening-stock-categories.png")));
    w.pages()->setCurrentIndex(0);
    QVERIFY(w.pages()->widget(0)->isAncestorOf(w.candidatesGrid()));
    QCOMPARE(codes(w.candidates(), "id").size(), 3);
    // Back on the tree page the category chosen before applies again.
    w.pages()->setCurrentIndex(1);
    QCOMPARE(codes(w.candidates(), "id").size(), 2);
}

void TestKcSpinit::noWarehouse()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    QVERIFY(TestDb::exec("delete from ckxx"));
    // Must be set before the window is built, because the constructor itself reports the missing
    // warehouse.
    env.msgs().expect(QStringLiteral("仓库未定义！"));
    TfrmKcSpinit w;
    QVERIFY(!w.candidates()->active());
    w.candidateEntry();   // nothing to enter into
    QVERIFY(env.msgs().pending().isEmpty());
}

void TestKcSpinit::realEntryDialog()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    CurUserName = QStringLiteral("admin");
    TfrmKcSpinit w;
    w.show();
    w.activateWindow();
    // Focus and key handling depend on an active window, so the test waits for it.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(w.candidates()->Locate("id", TestShop::Necklace));
    // The script is registered before Return is pressed, since that key press does not come back
    // until the modal dialog has closed.
    ModalScript script;
    script.on<TfrmkcSpinitDetail>("enter the opening stock", [](TfrmkcSpinitDetail *d) {
        d->findChild<QLineEdit *>("Editsl")->setText(QStringLiteral("3"));
        d->findChild<MoneyEdit *>("Editdj")->setValue(Currency(50));
        QTest::keyClick(d, Qt::Key_F5);
    });
    w.candidatesGrid()->view()->setFocus();
    QTest::keyClick(w.candidatesGrid()->view(), Qt::Key_Return);
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
    QCOMPARE(TestDb::scalar("select sl from kc where spid=? and ck=1", {TestShop::Necklace}).toInt(),
             3);
    QVERIFY(codes(w.booked(), "spid").contains(TestShop::Necklace));
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
}

// The class with Q_OBJECT sits in a .cpp file, so its generated moc code has to be included below
// for the test to link.
QTEST_MAIN(TestKcSpinit)
#include "tst_kcspinit.moc"
