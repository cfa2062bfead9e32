/*
 * Drives the loss, overflow and transfer windows, with their goods picker and quantity dialog,
 * against a small seeded database under a fixed clock. A test opens a Shop, builds a window and
 * replaces the modal step inside it with a runner lambda, then checks both the widgets and the
 * rows in the tables. One StockLineTarget carries kind, number, warehouse and goods from window to
 * picker to dialog, and brings back the number a line was stored under. Message boxes are queued
 * as expectations before the action that raises them. The Shop has to be opened before a window is
 * built and must outlive it, since the windows depend on its database, clock and current user.
 */
#include "stock/bsby.h"
#include "stock/bsbysp.h"
#include "stock/ckdb.h"

#include "core/Globals.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/report/ReportPreview.h"
#include "platform/text/Clock.h"
#include "platform/text/Currency.h"
#include "platform/ui/DataGrid.h"
#include "shop/Globalsjxc.h"
#include "shop/tsxx.h"
#include "stock/ShopStats.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Bill numbers embed this date as yymmdd, so the prefixes BS070105 and, a day earlier, BS070104
// checked below depend on it.
const QDateTime Now(QDate(2007, 1, 5), QTime(10, 0));

// Serves for quantities and sums as well as row counts. A null value converts to 0, so a check for
// 0 cannot tell a null from a real zero.
int count(const QString &sql, const QVariantList &values = {})
{
    return TestDb::scalar(sql, values).toInt();
}

// Searches the whole tree below the widget for a child with both this type and this object name. A
// miss ends the test program through qFatal, which is why callers use the result without a null
// check.
template <class T>
T *child(const QObject &w, const char *name)
{
    T *c = w.findChild<T *>(QLatin1String(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// Deletes the notice windows a save leaves behind; one that survived would satisfy a later test's
// search for its own notice. The list of top-level widgets is returned by value, so deleting while
// looping does not disturb the iteration.
void dropNotices()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<Tfrmtsxx *>(w))
            delete w;
}

// The small shop with a fixed clock, the transfer template and the preview sink.
struct Shop {
    // Declared first, so it is destroyed last, after the collected previews and after the
    // destructor body has dropped the notices.
    TestEnv env;
    QList<Report::PreparedReport> previews;

    // Returns an empty string on success, otherwise the reason; a reason starting with "SKIP:"
    // means the test is to be skipped, not failed. Without the template, printing finds no report
    // file, which the refusal test relies on.
    QString open(bool withTemplate = true, const QString &kind = QStringLiteral("sqlite"))
    {
        const QString e = TestShop::open(env, kind);
        if (!e.isEmpty())
            return e;
        // Has to happen before a window is built, because a window draws its bill number from the
        // current date as it opens.
        Clock::set(Now);
        CurUserName = QStringLiteral("admin");
        if (withTemplate) {
            QDir().mkpath(env.path("report"));
            QFile::copy(qEnvironmentVariable("TIQ_SOURCE_DIR") + QStringLiteral("/resources/report/dbd.rmf"),
                        env.path("report/dbd.rmf"));
        }
        // The sink keeps a pointer to this Shop, so the object must stay where it is until the
        // destructor takes the sink away.
        Report::setPreviewSink([this](const Report::PreparedReport &r) { previews << r; });
        return QString();
    }
    // Clears the sink first: it appends to previews, which is gone once the destructor has
    // finished.
    ~Shop()
    {
        Report::setPreviewSink({});
        dropNotices();
    }
};

// A macro and not a function, because QSKIP and QVERIFY2 work by returning from the function they
// stand in, here the test itself. The mid(5) cuts the five characters of "SKIP:" off the shown
// reason.
#define OPEN_SHOP(shop, ...)                                                                \
    do {                                                                                    \
        const QString e_ = (shop).open(__VA_ARGS__);                                        \
        if (e_.startsWith(QLatin1String("SKIP:")))                                          \
            QSKIP(qPrintable(e_.mid(5)));                                                   \
        QVERIFY2(e_.isEmpty(), qPrintable(e_));                                             \
    } while (false)

// Writes the lines as the quantity dialog does, the first claiming the number; the bill
// follows the number they went to.
bool enterLines(StockLineTarget &t, const QList<std::pair<QString, int>> &lines)
{
    for (const auto &[spid, q] : lines) {
        // With firstLine set, the write may store the line under another number than the one asked
        // for, when that one is already taken.
        const DraftLineWrite w = WriteStockBillLine(t.kind, t.billNo, t.firstLine, t.billDate, spid,
                                                    q, t.warehouseId, t.operatorName);
        // Stops at the first failure. Lines written before it stay in the table, and the target
        // keeps the number of the last line that succeeded.
        if (!w.ok) {
            qWarning("%s", qPrintable(w.error));
            return false;
        }
        // Must be carried over before the next write. If the first line was moved from one number
        // to the next, the second line would otherwise go to the old number and split the bill.
        t.billNo = w.billNo;
        t.firstLine = false;
    }
    return true;
}

// The picker as the bill window runs it, writing the lines the quantity dialog would.
StockDialogRunner writes(const QList<std::pair<QString, int>> &lines)
{
    // The lambda holds its own copy of the list, so it can run long after the temporary passed in
    // is gone. A failed QVERIFY here leaves only the lambda; the calling test goes on, marked as
    // failed.
    return [lines](StockLineTarget &t) { QVERIFY(enterLines(t, lines)); };
}

// Lists the ids in the order the data set delivers them, so comparisons against it check the
// sorting too. All rows are fetched first because the loop runs only to the number of rows already
// loaded.
QStringList goodsIds(DataSet *goods)
{
    QStringList ids;
    goods->fetchAll();
    const int id = goods->fieldIndex(QStringLiteral("id"));
    for (int row = 0; row < goods->fetchedRows(); ++row)
        ids << goods->cellValue(row, id).toString();
    return ids;
}

// Takes positions in the boxes, not warehouse ids: 0 is the main warehouse and 1 the second. The
// change handlers are called directly after each selection, so the window takes up the choice as
// it would from a user.
void chooseTransferWarehouses(Tfrmckdb &w, int out, int in)
{
    child<QComboBox>(w, "ComboBox1")->setCurrentIndex(out);
    w.ComboBox1Change();
    child<QComboBox>(w, "ComboBox2")->setCurrentIndex(in);
    w.ComboBox2Change();
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data". The tests open a fresh Shop each, so none builds on rows another has written.
class TestBsbyWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void modes_data();
    void modes();
    void quantityDialog();
    void pickerLists();
    void pickerAddsAndEdits();
    void pickerAddsWhatTheTypedSearchShows();
    void pickerEnterSearchesThenAdds();
    void lossBillSaves();
    void lossBillLeaving();
    void failedSaveKeepsBill_data();
    void failedSaveKeepsBill();
    void kindBoxFollowsLines();
    void warehouseLockedWithLines_data();
    void warehouseLockedWithLines();
    void stockQuestion_data();
    void stockQuestion();
    void stockQuestionDefaultsToNo();
    void twoWindowsOneNumber();
    void transferSavesAndPrints();
    void transferRefusals();
    void screenshots();
};

void TestBsbyWindow::modes_data()
{
    QTest::addColumn<bool>("transfer");
    QTest::addColumn<bool>("loss");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("label");
    QTest::newRow("transfer over loss") << true << true << "选择商品（库存调拨）" << "dbsp" << "调拨数量：";
    // Both flags are set here on purpose: transfer wins, so the line must land in dbsp although
    // loss is true as well.
    QTest::newRow("loss") << false << true << "选择商品（商品报损）" << "bssp" << "报损数量：";
    QTest::newRow("overflow") << false << false << "选择商品（商品报溢）" << "bysp" << "报溢数量：";
}

// The mode flags choose caption, table, quantity label and whether a line is priced.
void TestBsbyWindow::modes()
{
    QFETCH(bool, transfer);
    QFETCH(bool, loss);
    QFETCH(QString, caption);
    QFETCH(QString, table);
    QFETCH(QString, label);
    Shop shop;
    OPEN_SHOP(shop);
    StockLineTarget t;
    t.kind = StockBillKindOf(transfer, loss);
    t.billNo = QStringLiteral("N1");
    t.warehouseId = TestShop::MainWarehouse;
    t.operatorName = CurUserName;
    t.spid = TestShop::MusicBox;
    t.goodsName = QStringLiteral("音乐盒");
    // Preset quantity, which the dialog must show as "2" in its edit box and write unchanged when
    // confirmed.
    t.quantity = 2;
    Tfrmbsbysp picker(t);
    QCOMPARE(picker.windowTitle(), caption);
    Tfrmbsbyspxz d(t);
    QCOMPARE(d.windowTitle(), QStringLiteral("商品信息"));
    QCOMPARE(child<QLabel>(d, "Label7")->text(), label);
    QCOMPARE(child<QLineEdit>(d, "Edit1")->text(), QStringLiteral("2"));
    // The stock label joins the warehouse's quantity and the unit: 10 in the main warehouse.
    QCOMPARE(child<QLabel>(d, "lblStock")->text(), QStringLiteral("10个"));
    QVERIFY(d.btnOKClick());
    QCOMPARE(count("select sl from " + table + " where spid=?", {TestShop::MusicBox}), 2);
    // Loss and overflow lines carry an amount: 2 pieces at 20 each give 40. A transfer line is
    // left out of this check.
    if (!transfer)
        QCOMPARE(Currency::fromVariant(TestDb::scalar("select zje from " + table)), Currency(40));
    // The dialog hands its target back with the number the line went to and firstLine cleared, so
    // that a following line joins the same bill.
    QCOMPARE(d.line().billNo, QStringLiteral("N1"));
    QVERIFY(!d.line().firstLine);
    QVERIFY(!Db::shared().inTransaction());
}

// Feeds the quantity dialog unusable input and checks that each case gets its own message, that
// the confirm handler returns false and that nothing reaches the table.
void TestBsbyWindow::quantityDialog()
{
    Shop shop;
    OPEN_SHOP(shop);
    StockLineTarget t;
    t.kind = StockBillKind::Loss;
    t.billNo = QStringLiteral("BS1");
    t.warehouseId = TestShop::SecondWarehouse;
    t.spid = TestShop::MusicBox;
    t.goodsName = QStringLiteral("音乐盒");
    Tfrmbsbyspxz d(t);
    // Without a stock row in the warehouse only the unit shows.
    QCOMPARE(child<QLabel>(d, "lblStock")->text(), QStringLiteral("个"));
    auto *edit = child<QLineEdit>(d, "Edit1");
    // Zero and negative numbers have separate messages, while a fraction and plain text share the
    // one about whole numbers. The messages are Chinese and need fromUtf8; the typed texts are
    // plain ASCII, so fromLatin1 is enough.
    for (const auto &[typed, message] : {std::pair{"0", "数量不能为0，请确认!"}, {"-3", "数量必须大于0，请确认!"},
                                         {"2.5", "数量必须是整数，请确认!"}, {"abc", "数量必须是整数，请确认!"}}) {
        edit->setText(QString::fromLatin1(typed));
        shop.env.msgs().expect(QString::fromUtf8(message));
        QVERIFY(!d.btnOKClick());
        // An empty queue proves the expected message really appeared; the false result alone would
        // not show which check refused the input.
        QVERIFY(shop.env.msgs().pending().isEmpty());
    }
    QCOMPARE(count("select count(*) from bssp"), 0);
    QVERIFY(!Db::shared().inTransaction());
}

// Checks which goods the picker offers: by stock for a loss, by search text, by category, and
// without regard to stock for an overflow.
void TestBsbyWindow::pickerLists()
{
    Shop shop;
    OPEN_SHOP(shop);
    // The name holds a quote and a percent sign, both special in SQL; the doubled quote is only
    // the escape for O'Brien.
    QVERIFY(TestDb::exec("insert into spxx(id, spmc, jm, lbid, dw, jy, kc) values('0101009', 'O''Brien 50%礼盒', 'OB', 2, '个', 0, 0)"));
    QVERIFY(TestDb::exec("insert into kc(spid, ck, sl, cbj) values('0101009', 1, 3, 1)"));
    // A stock row with quantity 0, so the loss list must judge by the quantity and not by the mere
    // presence of a row.
    QVERIFY(TestDb::exec("insert into kc(spid, ck, sl, cbj) values(?, 1, 0, 1)", {TestShop::Necklace}));
    StockLineTarget t;
    t.kind = StockBillKind::Loss;
    t.billNo = QStringLiteral("BS1");
    t.warehouseId = TestShop::MainWarehouse;
    {
        Tfrmbsbysp p(t);
        // Positive stock in the warehouse only.
        QCOMPARE(goodsIds(p.goods()), (QStringList{TestShop::MusicBox, "0101009", TestShop::TeddyBear}));
        auto *edit = child<QLineEdit>(p, "Edit1");
        for (const char *typed : {"O'Brien", "50%"}) {
            edit->setText(QString::fromLatin1(typed));
            p.Edit1KeyUp(Qt::Key_Return);
            QCOMPARE(goodsIds(p.goods()), QStringList{"0101009"});
        }
        // As a LIKE wildcard the underscore would match any character, so "5_" would find the "50"
        // in "50%礼盒". An empty list shows it is searched for literally.
        edit->setText(QStringLiteral("5_"));
        p.Edit1KeyUp(Qt::Key_Return);
        QVERIFY(goodsIds(p.goods()).isEmpty());
        // A category chosen on the tree page: its goods and its descendants'.
        edit->clear();
        auto *pages = child<QTabWidget>(p, "PageControl1");
        pages->setCurrentIndex(1);
        auto *tree = child<QTreeWidget>(p, "TreeView1");
        QTreeWidgetItem *gift = nullptr;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0).contains(QStringLiteral("礼品")))
                gift = *it;
        QVERIFY(gift);
        // Selecting an item in code does not emit itemClicked, so the signal is raised by hand to
        // stand for the mouse click.
        Q_EMIT tree->itemClicked(gift, 0);
        QCOMPARE(goodsIds(p.goods()), (QStringList{TestShop::MusicBox, "0101009", TestShop::TeddyBear}));
        QTreeWidgetItem *toy = gift->childCount() ? gift->child(0) : nullptr;
        QVERIFY(toy);
        Q_EMIT tree->itemClicked(toy, 0);
        // The music box drops out here although its parent category listed it, which shows that a
        // child category narrows the list.
        QCOMPARE(goodsIds(p.goods()), (QStringList{"0101009", TestShop::TeddyBear}));
        // Back on the first page the search box, now empty, decides again, so the three goods in
        // stock return.
        pages->setCurrentIndex(0);
        QCOMPARE(goodsIds(p.goods()).size(), 3);
    }
    // An overflow lists the goods in use, and every goods item once the search box is emptied.
    t.kind = StockBillKind::Overflow;
    Tfrmbsbysp p(t);
    QVERIFY(!goodsIds(p.goods()).contains(TestShop::OldCard));
    // The necklace has zero stock and is still offered, since an overflow adds stock and does not
    // need to have some already.
    QVERIFY(goodsIds(p.goods()).contains(TestShop::Necklace));
    auto *edit = child<QLineEdit>(p, "Edit1");
    // Clearing an already empty box changes nothing and emits no signal, so some text has to go in
    // first for the clearing to count.
    edit->setText(QStringLiteral("x"));
    edit->clear();
    QVERIFY(goodsIds(p.goods()).contains(TestShop::OldCard));
}

// Follows one draft line through the picker: added, changed by picking the same goods again,
// deleted, added once more, then kept when the picker is left.
void TestBsbyWindow::pickerAddsAndEdits()
{
    Shop shop;
    OPEN_SHOP(shop);
    StockLineTarget t;
    t.kind = StockBillKind::Loss;
    t.billNo = QStringLiteral("BS1");
    t.warehouseId = TestShop::MainWarehouse;
    t.operatorName = QStringLiteral("admin");
    Tfrmbsbysp p(t);
    QList<double> offered;
    // Stands in for the quantity dialog: it notes the quantity offered and writes that plus 2, so
    // each round can be told apart from the one before.
    p.setLineInputRunner([&](StockLineTarget &line) {
        offered << line.quantity;
        return enterLines(line, {{line.spid, int(line.quantity) + 2}});
    });
    // F2 adds the goods under the cursor; picked again it offers its line's quantity.
    QTest::keyClick(&p, Qt::Key_F2);
    QTest::keyClick(&p, Qt::Key_F2);
    // The first pick offers 1 and writes 3, the second offers 3 and writes 5. A single row holding
    // 5 shows that the write replaces the quantity; adding would have made 8.
    QCOMPARE(offered, (QList<double>{1, 3}));
    QCOMPARE(count("select count(*) from bssp"), 1);
    QCOMPARE(count("select sl from bssp"), 5);
    QVERIFY(child<QPushButton>(p, "btnModi")->isEnabled());
    QTest::keyClick(&p, Qt::Key_F4);
    QCOMPARE(count("select count(*) from bssp"), 0);
    QVERIFY(!child<QPushButton>(p, "btnDel")->isEnabled());
    // Cancel with lines asks; the lines stay whatever the answer.
    QTest::keyClick(&p, Qt::Key_F2);
    shop.env.msgs().expect(QStringLiteral("所选商品未保存，是否保存?"), Msg::Cancel);
    p.btnExitClick();
    QVERIFY(p.isVisible() || p.result() == 0);
    shop.env.msgs().expect(QStringLiteral("所选商品未保存，是否保存?"), Msg::No);
    p.btnExitClick();
    QCOMPARE(count("select count(*) from bssp"), 1);
    // The picker's target still names the bill after leaving, which is how the window that opened
    // it learns where the lines are.
    QCOMPARE(p.bill().billNo, QStringLiteral("BS1"));
    QVERIFY(!p.bill().firstLine);
    QVERIFY(!Db::shared().inTransaction());
}

// Typed text and F2 (or the add button) without Enter: the picker adds from what the search
// shows for the text, never the row the old list had under the cursor.
void TestBsbyWindow::pickerAddsWhatTheTypedSearchShows()
{
    Shop shop;
    OPEN_SHOP(shop);
    StockLineTarget t;
    t.kind = StockBillKind::Loss;
    t.billNo = QStringLiteral("BS1");
    t.warehouseId = TestShop::MainWarehouse;
    Tfrmbsbysp p(t);
    QStringList offered;
    // Returning false acts like a cancelled quantity dialog: nothing is written, so only the goods
    // offered matter.
    p.setLineInputRunner([&](StockLineTarget &line) {
        offered << line.spid;
        return false;
    });
    // Establishes that the cursor starts on the music box. If the picker added from the old list,
    // the cases below would offer this id and not the bear or nothing.
    QCOMPARE(p.goods()->fieldByName(QStringLiteral("id"))->asString(), TestShop::MusicBox);
    auto *edit = child<QLineEdit>(p, "Edit1");
    for (const auto &[typed, byKey, added] :
         {std::tuple{"tdx", true, QStringList{TestShop::TeddyBear}},
          {"泰迪", false, QStringList{TestShop::TeddyBear}}, {"nothing", true, QStringList{}}}) {
        offered.clear();
        edit->clear();
        edit->setFocus();
        if (byKey) {
            // Real key events, in contrast to the setText below, which emits textChanged but not
            // textEdited. The picker has to notice the new text both ways.
            QTest::keyClicks(edit, QString::fromUtf8(typed));
            QTest::keyClick(edit, Qt::Key_F2);
        } else {
            edit->setText(QString::fromUtf8(typed));   // as an input method commits it
            QTest::mouseClick(child<QPushButton>(p, "btnAdd"), Qt::LeftButton);
        }
        QCOMPARE(offered, added);
    }
}

// Enter in the search box searches and hands the focus to the list; the next Enter adds the
// goods under the cursor, all by keys.
void TestBsbyWindow::pickerEnterSearchesThenAdds()
{
    Shop shop;
    OPEN_SHOP(shop);
    StockLineTarget t;
    t.kind = StockBillKind::Loss;
    t.billNo = QStringLiteral("BS1");
    t.warehouseId = TestShop::MainWarehouse;
    Tfrmbsbysp p(t);
    p.show();
    // Without an active window focusWidget returns null, and the check on where the focus went
    // could not work.
    QApplication::setActiveWindow(&p);
    QStringList offered;
    p.setLineInputRunner([&](StockLineTarget &line) {
        offered << line.spid;
        return false;
    });
    auto *edit = child<QLineEdit>(p, "Edit1");
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("tdx"));
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(offered.isEmpty());
    QWidget *focused = QApplication::focusWidget();
    QVERIFY(focused);
    // The focus belongs to the view inside the grid, not to the grid widget around it.
    QCOMPARE(focused, child<DataGrid>(p, "DBGridEh2")->view());
    // Sent to whichever widget has the focus, as a real keyboard would, so the test also covers
    // the hand-over from search box to list.
    QTest::keyClick(focused, Qt::Key_Return);
    QCOMPARE(offered, QStringList{TestShop::TeddyBear});
    // Back from the line, the list still answers the search the box shows.
    QCOMPARE(edit->text(), QStringLiteral("tdx"));
    QCOMPARE(goodsIds(p.goods()), QStringList{TestShop::TeddyBear});
}

// Takes a loss bill from opening to saving, then saves a second one dated a day back, checking the
// header, booked lines, log entry, notice and the reset of the window after each save.
void TestBsbyWindow::lossBillSaves()
{
    Shop shop;
    OPEN_SHOP(shop);
    Tfrmbsby w;
    QCOMPARE(w.windowTitle(), QStringLiteral("报损报溢"));
    QVERIFY(!Db::shared().inTransaction());
    const QString no = w.billNo();
    QVERIFY(no.startsWith(QLatin1String("BS070105")));
    // The window is never shown here, so isVisible would be false either way; isVisibleTo tells
    // whether the panel would appear together with its window.
    QVERIFY(!child<QWidget>(w, "btnPanel")->isVisibleTo(&w));
    w.setPickerRunner(writes({{TestShop::MusicBox, 3}, {TestShop::TeddyBear, 2}}));
    w.btnAddClick();
    QCOMPARE(w.lines()->recordCount(), 2);
    QVERIFY(child<QWidget>(w, "btnPanel")->isVisibleTo(&w));
    // Changing the date draws a new number, as the second bill below shows, so the box is locked
    // once lines are stored under the present one.
    QVERIFY(!child<QDateTimeEdit>(w, "DateTimePicker1")->isEnabled());
    auto *handler = child<QComboBox>(w, "ComboBoxjbr");
    handler->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user, so it
    // is raised by hand. Position 1 in the box is the handler stored as 2 in the header.
    Q_EMIT handler->activated(1);
    child<QLineEdit>(w, "bz")->setText(QStringLiteral("摔坏"));
    shop.env.msgs().expect(QStringLiteral("单据保存后不能再修改，是否确定保存?"), Msg::No);
    QVERIFY(!w.btnSaveClick());
    QCOMPARE(count("select count(*) from bsd"), 0);
    shop.env.msgs().expect(QStringLiteral("单据保存后不能再修改，是否确定保存?"), Msg::Yes);
    QVERIFY(w.btnSaveClick());
    QVERIFY(!Db::shared().inTransaction());
    QCOMPARE(count("select count(*) from bsd where id=? and jbr=2 and bz='摔坏'", {no}), 1);
    QCOMPARE(count("select count(*) from tempxsph where djh=? and jbr='李四'", {no}), 2);
    // The log counts the goods lines, not the pieces: 3 and 2 pieces make five, but the entry says
    // 2.
    QCOMPARE(TestDb::scalar("select 类型 from usys_log where 应用名称='报损报溢'").toString(),
             "增加商品报损单:" + no + ",共2商品。");
    bool noticed = false;
    // The success notice is a window of its own, so it is searched for among the top-level widgets
    // and not below the bill window.
    for (QWidget *n : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<Tfrmtsxx *>(n))
            noticed = noticed || t->text() == QStringLiteral("商品报损单添加成功!");
    QVERIFY(noticed);
    // A successful save starts the next bill in the same window, with a new number, no lines and
    // an empty remark.
    QVERIFY(w.billNo() != no);
    QVERIFY(w.lines()->isEmpty());
    QVERIFY(child<QLineEdit>(w, "bz")->text().isEmpty());

    // A bill dated yesterday; the next bill's number and date are today's again.
    auto *date = child<QDateTimeEdit>(w, "DateTimePicker1");
    date->setDateTime(Now.addDays(-1));
    // Setting the date back to 4 January redraws the number at once, as long as the bill has no
    // lines.
    QVERIFY(w.billNo().startsWith(QLatin1String("BS070104")));
    w.setPickerRunner(writes({{TestShop::MusicBox, 1}}));
    w.btnAddClick();
    // Part of the question's text is enough for an expectation; the full sentence is checked
    // further up.
    shop.env.msgs().expect(QStringLiteral("是否确定保存"), Msg::Yes);
    QVERIFY(w.btnSaveClick());
    QVERIFY(TestDb::scalar("select bsrq from bsd where id like 'BS070104%'").toString().startsWith("2007-01-04"));
    QVERIFY(w.billNo().startsWith(QLatin1String("BS070105")));
    QCOMPARE(date->date(), Now.date());
    // Counts goods whose total in spxx differs from the sum over their warehouse rows. The two
    // must agree after each booking; coalesce lets goods without a stock row count as 0.
    QCOMPARE(count("select count(*) from spxx s where coalesce(s.kc,0) <> (select coalesce(sum(k.sl),0) from kc k where k.spid=s.id)"), 0);
}

// Goes through the ways out of a loss window: without lines, and with a line for each answer to
// the question about saving.
void TestBsbyWindow::lossBillLeaving()
{
    Shop shop;
    OPEN_SHOP(shop);
    auto &msgs = shop.env.msgs();
    {
        // Opened and closed without lines: no transaction was ever open, nothing written.
        Tfrmbsby w;
        QVERIFY(!Db::shared().inTransaction());
        w.reject();
        QVERIFY(!Db::shared().inTransaction());
    }
    // Yes comes last because its saved bill stays in the tables; in the rounds before it the line
    // table is empty again at the end, which keeps the counts simple.
    for (const Msg::Button answer : {Msg::Cancel, Msg::No, Msg::Yes}) {
        Tfrmbsby w;
        w.show();
        w.setPickerRunner(writes({{TestShop::MusicBox, 1}}));
        w.btnAddClick();
        // Each line was written in its own transaction; none is held while the user types.
        QVERIFY(!Db::shared().inTransaction());
        msgs.expect(QStringLiteral("当前单据未保存，是否保存?"), answer);
        // Yes leads into the ordinary save, which asks its own confirmation, so two answers have
        // to be queued in this order.
        if (answer == Msg::Yes)
            msgs.expect(QStringLiteral("是否确定保存"), Msg::Yes);
        // The title-bar close box asks the same question.
        w.close();
        QVERIFY(msgs.pending().isEmpty());
        switch (answer) {
        case Msg::Cancel:
            QVERIFY(w.isVisible());
            QCOMPARE(count("select count(*) from bssp"), 1);
            // Cancel kept the window and its line, so Escape asks again; this time No removes the
            // draft and closes.
            msgs.expect(QStringLiteral("当前单据未保存"), Msg::No);
            QTest::keyClick(&w, Qt::Key_Escape);
            QVERIFY(!w.isVisible());
            break;
        case Msg::No:
            QVERIFY(!w.isVisible());
            break;
        default:
            // Saving from the question does not close the window: it stays with a fresh, empty
            // bill, which the reject below can leave without being asked.
            QVERIFY(w.isVisible());
            QCOMPARE(count("select count(*) from bsd"), 1);
            w.reject();
            break;
        }
        QVERIFY(!Db::shared().inTransaction());
        // Only a saved bill may keep its line: 0 and 0 after Cancel and No, 1 and 1 after Yes.
        QCOMPARE(count("select count(*) from bssp"), count("select count(*) from bsd"));
    }
}

// The stock write fails either at the statement itself or only at the commit, so the rollback is
// tested at both points.
void TestBsbyWindow::failedSaveKeepsBill_data()
{
    QTest::addColumn<bool>("atCommit");
    QTest::newRow("at once") << false;
    QTest::newRow("at commit") << true;
}

// Makes the save fail, checks that neither stock nor header changed and that the draft is still
// there, then removes the fault and saves the same bill.
void TestBsbyWindow::failedSaveKeepsBill()
{
    QFETCH(bool, atCommit);
    Shop shop;
    OPEN_SHOP(shop);
    // Laid before the bill's transaction begins: SQLite takes the foreign-key switch only
    // outside a transaction.
    QVERIFY(TestDb::injectFailure(QStringLiteral("sqlite"), QStringLiteral("kc"), atCommit));
    Tfrmbsby w;
    const QString no = w.billNo();
    w.setPickerRunner(writes({{TestShop::MusicBox, 2}}));
    // This succeeds with the fault in place, since writing a draft line leaves kc alone; stock is
    // booked only by the save.
    w.btnAddClick();
    // The error message of the failed save has no expectation queued, so unexpected messages must
    // be tolerated from here on.
    shop.env.msgs().setStrict(false);
    shop.env.msgs().expect(QStringLiteral("是否确定保存"), Msg::Yes);
    QVERIFY(!w.btnSaveClick());
    // Two messages: the question before saving and the report of the failure.
    QCOMPARE(shop.env.msgs().messages().size(), 2);
    QCOMPARE(count("select count(*) from bsd"), 0);
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox}), 10);
    QCOMPARE(w.lines()->recordCount(), 1);
    // Keeping the number matters because the draft line is already stored under it; a new number
    // would leave the line behind.
    QCOMPARE(w.billNo(), no);
    QCOMPARE(count("select sl from bssp where bsid=?", {no}), 2);
    QVERIFY(!Db::shared().inTransaction());
    QVERIFY(TestDb::exec("drop trigger tiq_fail_insert_kc"));
    QVERIFY(TestDb::exec("drop trigger tiq_fail_update_kc"));
    shop.env.msgs().expect(QStringLiteral("是否确定保存"), Msg::Yes);
    QVERIFY(w.btnSaveClick());
    // Exactly one booked row after the second try, so the failed one left nothing behind, and
    // stock falls once, from 10 to 8.
    QCOMPARE(count("select count(*) from tempxsph where djh=?", {no}), 1);
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox}), 8);
}

// Switches the window to overflow and checks that the kind can be changed only while the bill has
// no lines, since each kind keeps its lines in a table of its own.
void TestBsbyWindow::kindBoxFollowsLines()
{
    Shop shop;
    OPEN_SHOP(shop);
    Tfrmbsby w;
    auto *kind = child<QComboBox>(w, "ComboBox1");
    kind->setCurrentIndex(1);
    Q_EMIT kind->activated(1);
    // The kind box also sets this global flag, not just the window's own title and number prefix.
    QVERIFY(!LossMode);
    QVERIFY(w.billNo().startsWith(QLatin1String("BY")));
    QCOMPARE(child<QLabel>(w, "Label_title")->text(), QStringLiteral("商品报溢"));
    w.setPickerRunner(writes({{TestShop::MusicBox, 1}, {TestShop::TeddyBear, 1}}));
    w.btnAddClick();
    QVERIFY(!kind->isEnabled());
    QCOMPARE(count("select count(*) from bysp"), 2);
    w.btnDelClick();
    // One of the two lines is left, so the box must stay locked; only the second deletion frees
    // it.
    QVERIFY(!kind->isEnabled());
    w.btnDelClick();
    QVERIFY(kind->isEnabled());
    // F3 and F4 without lines do nothing.
    QTest::keyClick(&w, Qt::Key_F4);
    QTest::keyClick(&w, Qt::Key_F3);
    w.reject();
}

// Runs the same case on both database back ends. Where opening one answers "SKIP:", just that row
// is skipped.
void TestBsbyWindow::warehouseLockedWithLines_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

// Once the bill has a line its warehouse is fixed, as its kind is: every line is priced and
// booked in one warehouse, so the loss the analysis reads from the lines is what the stock
// lost. The box is free again when the last line goes.
void TestBsbyWindow::warehouseLockedWithLines()
{
    QFETCH(QString, kind);
    Shop shop;
    OPEN_SHOP(shop, true, kind);
    // The second warehouse holds 5 bears as well, at a cost of its own.
    QVERIFY(TestDb::exec("insert into kc(spid, ck, sl, cbj) values(?, 2, 5, 26)", {TestShop::TeddyBear}));
    // 5 bears in each warehouse make 10, so the total kept with the goods matches the stock rows
    // again after the direct insert.
    QVERIFY(TestDb::exec("update spxx set kc=10 where id=?", {TestShop::TeddyBear}));
    BusinessFigures before;
    // Taken before the bill, so that the fall in stock value can be compared with the reported
    // loss afterwards.
    RunBusinessAnalysis(Now.date(), Now.date(), 0, &before);

    Tfrmbsby w;
    w.show();
    auto *warehouse = child<QComboBox>(w, "ComboBox2");
    QCOMPARE(warehouse->currentText(), QStringLiteral("主仓库"));
    QVERIFY(warehouse->isEnabled());
    w.setPickerRunner(writes({{TestShop::MusicBox, 1}}));
    w.btnAddClick();
    QVERIFY(!warehouse->isEnabled());
    if (kind == QLatin1String("sqlite"))
        QVERIFY(w.grab().save(screenshotPath(QStringLiteral("bsby_warehouse_locked.png"))));
    // On an enabled box Down would move to the second warehouse; the unchanged index shows that
    // the lock holds against the keyboard too.
    QTest::keyClick(warehouse, Qt::Key_Down);
    QCOMPARE(warehouse->currentIndex(), 0);
    // The next goods are offered, priced and booked in the bill's warehouse.
    w.setPickerRunner([](StockLineTarget &t) {
        QCOMPARE(t.warehouseId, TestShop::MainWarehouse);
        QVERIFY(enterLines(t, {{TestShop::TeddyBear, 1}}));
    });
    w.btnAddClick();
    // Read after the lines are written, because the first line may move the bill to another
    // number.
    const QString no = w.billNo();
    shop.env.msgs().expect(QStringLiteral("是否确定保存"), Msg::Yes);
    QVERIFY(w.btnSaveClick());
    QCOMPARE(count("select ck from bsd where id=?", {no}), TestShop::MainWarehouse);
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::TeddyBear}), 4);
    QCOMPARE(count("select sl from kc where spid=? and ck=2", {TestShop::TeddyBear}), 5);
    BusinessFigures after;
    RunBusinessAnalysis(Now.date(), Now.date(), 0, &after);
    // One music box at 20 and one bear at 30, the main warehouse's cost. Priced by the second
    // warehouse's 26, the bear would have brought the sum to 46.
    QCOMPARE(after.lossAmount, Currency(50));
    QCOMPARE(before.stockValue - after.stockValue, after.lossAmount);
    QVERIFY(warehouse->isEnabled());

    // Deleting the last line frees the box.
    w.setPickerRunner(writes({{TestShop::MusicBox, 1}}));
    w.btnAddClick();
    QVERIFY(!warehouse->isEnabled());
    w.btnDelClick();
    QVERIFY(warehouse->isEnabled());
    w.reject();
}

// Stock of the music box is 10 in the main warehouse, so 10 is the last quantity written without a
// question and 11 the first to ask. Without a stock row the stock counts as 0, and even 1 asks.
void TestBsbyWindow::stockQuestion_data()
{
    QTest::addColumn<int>("billKind");
    QTest::addColumn<int>("warehouse");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("question");   // empty: none asked
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("written");        // the line's quantity afterwards, 0: none
    const QString loss = QStringLiteral("报损数量大于库存数量，是否继续?");
    const QString moved = QStringLiteral("调拨数量大于库存数量，是否继续?");
    const int main = TestShop::MainWarehouse;
    // QTest columns take exactly the declared type, so the enum values are turned into int here
    // and back again in the test.
    const auto kindOf = [](StockBillKind k) { return int(k); };
    QTest::newRow("loss of all the stock") << kindOf(StockBillKind::Loss) << main << "10" << QString() << 0 << 10;
    QTest::newRow("loss above it, no") << kindOf(StockBillKind::Loss) << main << "11" << loss << int(Msg::No) << 0;
    QTest::newRow("loss above it, yes") << kindOf(StockBillKind::Loss) << main << "11" << loss << int(Msg::Yes) << 11;
    QTest::newRow("loss without a stock row") << kindOf(StockBillKind::Loss) << int(TestShop::SecondWarehouse) << "1" << loss << int(Msg::No) << 0;
    QTest::newRow("transfer above it") << kindOf(StockBillKind::Transfer) << main << "12" << moved << int(Msg::No) << 0;
    QTest::newRow("transfer above it, yes") << kindOf(StockBillKind::Transfer) << main << "12" << moved << int(Msg::Yes) << 12;
    QTest::newRow("overflow never asks") << kindOf(StockBillKind::Overflow) << main << "50" << QString() << 0 << 50;
}

// A loss or transfer above the warehouse's stock is written only when the user says so.
void TestBsbyWindow::stockQuestion()
{
    QFETCH(int, billKind);
    QFETCH(int, warehouse);
    QFETCH(QString, typed);
    QFETCH(QString, question);
    QFETCH(int, answer);
    QFETCH(int, written);
    Shop shop;
    OPEN_SHOP(shop);
    StockLineTarget t;
    t.kind = StockBillKind(billKind);
    t.billNo = QStringLiteral("N1");
    t.billDate = Now;
    t.warehouseId = warehouse;
    t.operatorName = CurUserName;
    t.spid = TestShop::MusicBox;
    t.goodsName = QStringLiteral("音乐盒");
    Tfrmbsbyspxz d(t);
    child<QLineEdit>(d, "Edit1")->setText(typed);
    if (!question.isEmpty())
        shop.env.msgs().expect(question, Msg::Button(answer));
    // The confirm handler returns true exactly when the line was written, so one column serves for
    // both the result and the stored quantity.
    QCOMPARE(d.btnOKClick(), written != 0);
    QVERIFY(shop.env.msgs().pending().isEmpty());
    if (!question.isEmpty()) {
        const Msg::Record &asked = shop.env.msgs().messages().last();
        QCOMPARE(asked.text, question);
        QCOMPARE(asked.icon, Msg::Icon::Question);
        QCOMPARE(asked.buttons, Msg::Buttons(Msg::Yes | Msg::No));
    }
    const StockBillMode &m = StockBillModeOf(t.kind);
    // The table follows from the bill kind, and coalesce turns the null sum of an empty table into
    // the 0 expected after a refusal.
    QCOMPARE(count("select coalesce(sum(sl),0) from " + m.lineTable), written);
    QVERIFY(!Db::shared().inTransaction());
}

// Enter on the real question answers No: the line is not written and the dialog stays.
void TestBsbyWindow::stockQuestionDefaultsToNo()
{
    Shop shop;
    OPEN_SHOP(shop);
    StockLineTarget t;
    t.kind = StockBillKind::Loss;
    t.billNo = QStringLiteral("N1");
    t.billDate = Now;
    t.warehouseId = TestShop::MainWarehouse;
    t.spid = TestShop::MusicBox;
    Tfrmbsbyspxz d(t);
    d.show();
    child<QLineEdit>(d, "Edit1")->setText(QStringLiteral("11"));
    QString asked;
    bool noWasDefault = false;
    QTimer poll;
    // btnOKClick does not return while the message box is open, so the answer has to come from a
    // timer firing inside the box's own event loop.
    connect(&poll, &QTimer::timeout, &d, [&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(top);
            if (!box || !box->isVisible())
                continue;
            asked = box->text();
            // Noted before the key is sent, as Return presses the default button and closes the
            // box.
            noWasDefault = box->defaultButton() == box->button(QMessageBox::No);
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    poll.start(20);
    Msg::Sink *recorder = Msg::sink();
    // Without a sink a real QMessageBox appears, which is needed here because the recorder would
    // answer without involving a default button.
    Msg::setSink(nullptr);
    const bool written = d.btnOKClick();
    // Put back before the checks: a failing QVERIFY returns at once and would leave later tests
    // without the recorder.
    Msg::setSink(recorder);
    poll.stop();
    QCOMPARE(asked, QStringLiteral("报损数量大于库存数量，是否继续?"));
    QVERIFY(noWasDefault);
    QVERIFY(!written);
    QVERIFY(d.isVisible());
    QCOMPARE(count("select count(*) from bssp"), 0);
}

// Two loss windows open on the same number. The second one's first line moves its bill to the
// next number, which its label shows; until then it shows none of the first window's lines.
// The first saves while the second still holds its lines, and leaving the second with "No"
// drops only its own draft.
void TestBsbyWindow::twoWindowsOneNumber()
{
    Shop shop;
    OPEN_SHOP(shop);
    auto &msgs = shop.env.msgs();
    Tfrmbsby first;
    Tfrmbsby second;
    const QString drawn = first.billNo();
    // Opening a window only draws a number and does not reserve it, so both show the same one
    // until a line is written.
    QCOMPARE(second.billNo(), drawn);
    first.setPickerRunner(writes({{TestShop::MusicBox, 1}}));
    first.btnAddClick();
    QCOMPARE(first.billNo(), drawn);
    // The second window never shows the first one's lines as its own.
    QVERIFY(second.lines()->isEmpty());
    second.setPickerRunner([](StockLineTarget &t) {
        // Still the first line for this window, although the number already has a line from the
        // other one; that is what lets the write move the bill on.
        QVERIFY(t.firstLine);
        QCOMPARE(t.billDate.date(), Now.date());
        QVERIFY(enterLines(t, {{TestShop::MusicBox, 2}, {TestShop::TeddyBear, 1}}));
    });
    second.btnAddClick();
    const QString moved = second.billNo();
    QVERIFY(moved != drawn);
    QVERIFY(child<QLabel>(second, "Label_dh")->text().endsWith(moved));
    QCOMPARE(second.lines()->recordCount(), 2);
    msgs.expect(QStringLiteral("是否确定保存"), Msg::Yes);
    QVERIFY(first.btnSaveClick());
    // Just the first window's single line is under the old number, so none of the second window's
    // lines slipped into the saved bill.
    QCOMPARE(count("select count(*) from bssp where bsid=?", {drawn}), 1);
    QCOMPARE(count("select count(*) from tempxsph where djh=?", {drawn}), 1);
    // The second one adds to its own bill, then leaves it.
    second.setPickerRunner([&](StockLineTarget &t) {
        QVERIFY(!t.firstLine);
        QCOMPARE(t.billNo, moved);
        QVERIFY(enterLines(t, {{TestShop::Necklace, 1}}));
    });
    second.btnAddClick();
    QCOMPARE(second.lines()->recordCount(), 3);
    msgs.expect(QStringLiteral("当前单据未保存，是否保存?"), Msg::No);
    second.reject();
    QCOMPARE(count("select count(*) from bssp where bsid=?", {moved}), 0);
    QCOMPARE(count("select count(*) from bssp where bsid=?", {drawn}), 1);
    // Only the saved bill touched the stock: 10 less 1 is 9, while the 2 pieces in the dropped
    // draft never counted.
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox}), 9);
}

// Prints a transfer empty and filled, edits its line, saves it and finally abandons a second one,
// checking stock in both warehouses.
void TestBsbyWindow::transferSavesAndPrints()
{
    Shop shop;
    OPEN_SHOP(shop);
    auto &msgs = shop.env.msgs();
    Tfrmckdb w;
    // Opening the transfer window sets this global mode and the global current number, which must
    // match the window's own.
    QVERIFY(TransferMode);
    const QString no = CurTransferNo;
    QCOMPARE(w.billNo(), no);
    // F9 without lines prints an empty bill.
    QTest::keyClick(&w, Qt::Key_F9);
    QCOMPARE(shop.previews.size(), 1);
    chooseTransferWarehouses(w, 0, 1);
    w.setPickerRunner(writes({{TestShop::MusicBox, 5}}));
    w.btnAddClick();
    QVERIFY(child<QWidget>(w, "btnPanel")->isVisibleTo(&w));
    QVERIFY(!child<QComboBox>(w, "ComboBox1")->isEnabled());
    QVERIFY(!child<QComboBox>(w, "ComboBox2")->isEnabled());
    // F3 edits the dbsp line.
    w.setLineInputRunner([](StockLineTarget &line) {
        // Editing hands over the stored quantity with firstLine cleared, so writing 6 changes the
        // existing line and keeps the bill's number.
        QCOMPARE(line.quantity, 5.0);
        QVERIFY(line.kind == StockBillKind::Transfer);
        QVERIFY(!line.firstLine);
        QVERIFY(enterLines(line, {{line.spid, 6}}));
    });
    QTest::keyClick(&w, Qt::Key_F3);
    QCOMPARE(count("select sl from dbsp where dbid=?", {no}), 6);
    child<QLineEdit>(w, "bz")->setText(QStringLiteral(" 补货 "));
    QTest::keyClick(&w, Qt::Key_F9);
    QCOMPARE(shop.previews.size(), 2);
    // Joins the texts of the first page into one string, so that each expected part can be looked
    // for wherever the template places it.
    const QString printed = shop.previews.last().pageTexts(0).join(QLatin1Char('|'));
    for (const QString &part : {no, QStringLiteral("主仓库"), QStringLiteral("分店仓库"),
                                QStringLiteral("2007-01-05"), QStringLiteral("张三"),
                                QStringLiteral("补货"), QStringLiteral("[未审核]"),
                                QStringLiteral("音乐盒")})
        QVERIFY2(printed.contains(part), qPrintable(part + " in " + printed));
    msgs.expect(QStringLiteral("是否确定保存"), Msg::Yes);
    QVERIFY(w.btnSaveClick());
    QVERIFY(!Db::shared().inTransaction());
    // 6 pieces move: the main warehouse goes from 10 to 4 and the second from none to 6, so the
    // goods' total stays at 10.
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox}), 4);
    QCOMPARE(count("select sl from kc where spid=? and ck=2", {TestShop::MusicBox}), 6);
    QCOMPARE(count("select kc from spxx where id=?", {TestShop::MusicBox}), 10);
    QCOMPARE(TestDb::scalar("select 类型 from usys_log where 应用名称='库存调拨'").toString(),
             "增加商品调拨单:" + no + ",共1商品,从主仓库到分店仓库");
    QVERIFY(CurTransferNo != no);
    QVERIFY(child<QComboBox>(w, "ComboBox1")->isEnabled());

    // Leaving with lines asks; No drops them.
    w.setPickerRunner(writes({{TestShop::TeddyBear, 1}}));
    w.btnAddClick();
    msgs.expect(QStringLiteral("当前单据未保存，是否保存?"), Msg::No);
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(!Db::shared().inTransaction());
    // The one line left belongs to the saved transfer; the abandoned draft with the bear is gone.
    QCOMPARE(count("select count(*) from dbsp"), 1);
}

// Covers what the transfer window turns down: adding goods without two different warehouses,
// printing without the template and saving an empty bill.
void TestBsbyWindow::transferRefusals()
{
    Shop shop;
    OPEN_SHOP(shop, false);
    auto &msgs = shop.env.msgs();
    Tfrmckdb w;
    bool picked = false;
    w.setPickerRunner([&](StockLineTarget &) { picked = true; });
    // The checks run in a fixed order: source warehouse, then target, then that the two differ.
    // Each step here satisfies one check to reach the next.
    msgs.expect(QStringLiteral("选择调出仓库！"));
    w.btnAddClick();
    child<QComboBox>(w, "ComboBox1")->setCurrentIndex(0);
    msgs.expect(QStringLiteral("选择调入仓库！"));
    w.btnAddClick();
    child<QComboBox>(w, "ComboBox2")->setCurrentIndex(0);
    msgs.expect(QStringLiteral("仓库不能相同！"));
    w.btnAddClick();
    // The picker must not have opened in any of the three attempts.
    QVERIFY(!picked);
    QCOMPARE(msgs.messages().last().icon, Msg::Icon::Error);
    msgs.expect(QStringLiteral("report\\dbd.rmf文件不存在！"));
    w.btnPrintClick();
    QVERIFY(shop.previews.isEmpty());
    QVERIFY(msgs.pending().isEmpty());
    // Saved without lines: the window closes, nothing written.
    w.show();
    QVERIFY(!w.btnSaveClick());
    QVERIFY(!w.isVisible());
    QCOMPARE(count("select count(*) from tempxsph where bz='db'"), 0);
}

// Saves pictures of the pickers, the quantity dialog and both bill windows; apart from the setup
// steps, only the saving of the images is checked.
void TestBsbyWindow::screenshots()
{
    Shop shop;
    OPEN_SHOP(shop);
    StockLineTarget t;
    t.warehouseId = TestShop::MainWarehouse;
    t.billNo = QStringLiteral("BS070105000001");
    t.operatorName = QStringLiteral("admin");
    t.kind = StockBillKind::Loss;
    // Writes a real draft line first, so the loss picker is pictured with something under its bill
    // number.
    QVERIFY(enterLines(t, {{TestShop::MusicBox, 2}}));
    for (const auto &[kind, name] : {std::pair{StockBillKind::Loss, "loss"}, {StockBillKind::Overflow, "overflow"},
                                     {StockBillKind::Transfer, "transfer"}}) {
        t.kind = kind;
        Tfrmbsbysp p(t);
        if (kind == StockBillKind::Transfer)
            child<QTabWidget>(p, "PageControl1")->setCurrentIndex(1);
        QVERIFY(p.grab().save(screenshotPath(QStringLiteral("bsbysp_%1.png").arg(QLatin1String(name)))));
    }
    t.kind = StockBillKind::Loss;
    t.spid = TestShop::MusicBox;
    t.goodsName = QStringLiteral("音乐盒");
    Tfrmbsbyspxz d(t);
    QVERIFY(d.grab().save(screenshotPath(QStringLiteral("bsbyspxz.png"))));
    // Removes the line written directly above, so the bill window opened next starts from an empty
    // draft table.
    QVERIFY(TestDb::exec("delete from bssp"));
    {
        Tfrmbsby w;
        w.setPickerRunner(writes({{TestShop::MusicBox, 2}, {TestShop::TeddyBear, 1}}));
        w.btnAddClick();
        QVERIFY(w.grab().save(screenshotPath(QStringLiteral("bsby.png"))));
        shop.env.msgs().expect(QStringLiteral("当前单据未保存"), Msg::No);
        w.reject();
    }
    Tfrmckdb w;
    chooseTransferWarehouses(w, 0, 1);
    w.setPickerRunner(writes({{TestShop::MusicBox, 2}}));
    w.btnAddClick();
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("ckdb.png"))));
    shop.env.msgs().expect(QStringLiteral("当前单据未保存"), Msg::No);
    w.reject();
}

// Supplies a main function with the application object the widgets need. The moc include after it
// is required because a Q_OBJECT class is defined in this source file itself.
QTEST_MAIN(TestBsbyWindow)
#include "tst_bsbywindow.moc"
