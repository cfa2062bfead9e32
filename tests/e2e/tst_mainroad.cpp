// The shopkeeper's main road through the real windows: the main window opens the shop's
// library, admin logs in, and a purchase and a sale are entered, saved, previewed and left as a
// person does it. Nothing is stood in for but the printer, which writes a PDF.

#include "core/AppServices.h"
#include "core/Globals.h"
#include "core/Login.h"
#include "mainwin/MainInstall.h"
#include "mainwin/main.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/report/ReportPreview.h"
#include "platform/settings/ProfileFile.h"
#include "platform/text/Clock.h"
#include "platform/ui/MoneyEdit.h"
#include "shop/ShopWindows.h"
#include "shop/cgjh.h"
#include "shop/lssp.h"
#include "shop/spxs.h"
#include "shop/xssp.h"
#include "stock/StockWindows.h"
#include "stock/dqkc.h"
#include "stock/spmx.h"
#include "stock/spmxb.h"
#include "support/BillProbe.h"
#include "support/ModalScript.h"
#include "support/PdfText.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {

// The clock stands still at this moment, so the bill numbers compared below are predictable: the
// 070105 in CJ070105010001 is this day.
const QDateTime Now(QDate(2007, 1, 5), QTime(10, 0));

// Also reads plain quantities, not only count(*) results. A result that is no number converts to
// 0, so a goods item with no stock row reads as 0 pieces.
int count(const QString &sql, const QVariantList &values = {})
{
    return TestDb::scalar(sql, values).toInt();
}

// A window under a dialog that closed is activated again by the window manager; offscreen
// nobody does it, and the window's own shortcuts need it.
void activate(QWidget *w)
{
    // activateWindow() only asks the window system. setActiveWindow() then makes Qt itself treat
    // the window as active, which works with no window manager there to answer.
    w->activateWindow();
    QApplication::setActiveWindow(w);
}

// What the preview of a save showed and how it behaved.
struct SeenPreview {
    // The flags start as false, so a preview that never came up fails the checks just as one that
    // came up wrongly.
    bool onTop = false;
    bool overBillWindow = false;
    bool maximized = false;
    // The texts of the first page, joined with '|'.
    QString text;
    QString printed;
};

// The program as delivered: the small shop as its one library, the templates the build places
// beside the program, the shop's windows installed, admin logged in through the login dialog.
class Road
{
public:
    // Declared first, so destroyed last: the script and the window go before the environment whose
    // paths and messages they use.
    TestEnv env;
    std::unique_ptr<TfrmMain> main;
    ModalScript script;

    // Returns an empty string on success, otherwise the reason, and the caller must stop on it.
    // The order matters: library, settings and services have to be in place before the main window
    // is created.
    QString open()
    {
        // Set before the library is made, so that nothing in the run sees the real date.
        Clock::set(Now);
        const QString made = TestShop::openLibrary(env);
        if (!made.isEmpty())
            return made;
        // Making the library left a connection open. It is closed so that the main window has to
        // open the library by itself.
        Db::shared().close();
        // QFile::copy creates no directories, so the target directory has to exist before the
        // templates are copied.
        QDir().mkpath(env.path("report"));
        const QDir built(qEnvironmentVariable("TIQ_BUILD_DIR") + QStringLiteral("/report"));
        for (const QString &name : built.entryList({QStringLiteral("*.rmf")}, QDir::Files))
            QFile::copy(built.filePath(name), env.path(QStringLiteral("report/") + name));
        // Written while there is no main window yet, so the start below already finds it in the
        // settings.
        ProfileFile(env.path("ini\\tiq2000.ini")).writeBool("Control", "Link", true);
        // Cleared before the installers run, so that no service registered by an earlier test
        // remains.
        AppServices::clear();
        InstallShopWindows();
        InstallMainWindow();
        // The hook does nothing for as long as this Road lives; the destructor takes it out again.
        SetLoginQuitHook([] {});

        // Queued before the window is activated: a modal dialog holds up the code that opened it,
        // so the answer must already be waiting when the dialog appears.
        script.on<TfrmLogin>("log in as admin", [](TfrmLogin *d) {
            // The dialog offers either a list of users or a box for the name, and the visible one
            // is filled in. If admin were missing from the list, findText() would give -1 and no
            // user would be selected.
            if (d->ComboUser->isVisible())
                d->ComboUser->setCurrentIndex(d->ComboUser->findText(QStringLiteral("admin")));
            else
                d->UName->setText(QStringLiteral("admin"));
            d->Password->clear();
            QTest::mouseClick(d->btnOk, Qt::LeftButton);
        });
        main = std::make_unique<TfrmMain>();
        main->show();
        // Called directly instead of waiting for an activation event. The login has to be over
        // when this returns, because the next line looks at the user.
        main->FormActivate();
        // Catches both a login dialog that never appeared and one that refused the user; the
        // script's failures in the message help to tell them apart.
        if (CurUserName != QLatin1String("admin"))
            return QStringLiteral("admin is not logged in: ") + script.failures().join(';');
        return QString();
    }

    // Also runs when a failed QVERIFY leaves a test early, so the next test starts clean. The
    // window goes first, while its services still exist; the last call puts the main window's own
    // services back after the clearing.
    ~Road()
    {
        main.reset();
        AppServices::clear();
        SetLoginQuitHook(nullptr);
        InstallMainWindow();
    }

    // The save's preview: looked at, printed to a PDF, left with its own 退出.
    void expectPreview(SeenPreview &seen, QWidget *&billWindow, const QString &pdf)
    {
        // billWindow is taken by reference because it is still null when this step is queued; the
        // first step of the test fills it in. The same goes for seen, so both must outlive the
        // run. The path is copied, since callers pass a temporary.
        script.on<Report::ReportPreview>("the bill's preview", [&seen, &billWindow, pdf](
                                                                   Report::ReportPreview *p) {
            seen.onTop = QApplication::activeModalWidget() == p;
            seen.overBillWindow = p->parentWidget() == billWindow;
            seen.maximized = p->windowState().testFlag(Qt::WindowMaximized);
            seen.text = p->report().pageTexts(0).join(QLatin1Char('|'));
            // The printer is switched to a PDF file before 打印 is clicked, so the print dialog only
            // has to be accepted.
            p->printer().setOutputFormat(QPrinter::PdfFormat);
            p->printer().setOutputFileName(pdf);
            // A failing QVERIFY marks the test as failed but returns from this lambda only, not
            // from the test function.
            QVERIFY(clickButton(p, QStringLiteral("打印")));
            QVERIFY(clickButton(p, QStringLiteral("退出")));
        });
        // The print dialog opens while the click on 打印 is still being handled, so this step runs
        // inside the preview's step, before 退出 is clicked.
        script.on<QPrintDialog>("print", [](QPrintDialog *d) { d->accept(); });
    }
};

} // namespace

// Each test builds its own Road with its own library, so no test sees the bookings of another.
// That also holds for each data row of the pickers test.
class TestMainRoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void purchase();
    void sale();
    // Qt Test pairs this slot with the next one by its _data suffix and runs it first to get the
    // rows.
    void pickersAddWhatWasTyped_data();
    void pickersAddWhatWasTyped();
    void goodsMovement();
};

// The whole visit is written down as steps before any window opens. RunFunction() then plays them
// through the modal windows and returns when the bill window has been left; the checks follow.
void TestMainRoad::purchase()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    // Later checks compare with this figure, so they hold whatever stock the library starts with.
    const int stockBefore = count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox});

    QWidget *bill = nullptr;
    QString booked, next;
    int linesShown = 0;
    SeenPreview seen;
    ModalScript &s = road.script;
    // The first sight of the bill window. Its address is kept here for the preview step, which
    // compares it with its own parent.
    s.on<TFCgjh>("add goods", [&](TFCgjh *w) {
        bill = w;
        QTest::mouseClick(ui(*w).btnAdd(), Qt::LeftButton);
    });
    // Two lines, 12 x 10 = 120 and 8 x 5 = 40. The 10 pieces of the music box come back in the
    // stock check at the end.
    const struct {
        QString code;
        int price;
        const char *quantity;
    } goods[] = {{TestShop::MusicBox, 12, "10"}, {TestShop::TeddyBear, 8, "5"}};
    for (const auto &g : goods) {
        // The code is copied into the step, because the step runs long after this loop has ended.
        // Return searches for the text and F2 takes the goods found, which opens the price dialog
        // answered by the next step.
        s.on<TFzjsp>("find " + g.code, [code = g.code](TFzjsp *p) {
            ui(*p).Edit1()->setFocus();
            ui(*p).Edit1()->setText(code);
            QTest::keyClick(ui(*p).Edit1(), Qt::Key_Return);
            QTest::keyClick(ui(*p).Edit1(), Qt::Key_F2);
        });
        // Captures a copy of the whole entry; its quantity points to a string literal and so stays
        // valid.
        s.on<TFjthsp>("price and quantity of " + g.code, [g](TFjthsp *d) {
            ui(*d).Editdj()->setValue(Currency(g.price));
            ui(*d).Editsl()->setText(QString::fromLatin1(g.quantity));
            QTest::mouseClick(ui(*d).btnSave(), Qt::LeftButton);
        });
    }
    // The picker is in front again after each line, so it needs one more step to be closed after
    // the second.
    s.on<TFzjsp>("done picking", [](TFzjsp *p) { QTest::mouseClick(ui(*p).btnOk(), Qt::LeftButton); });
    s.on<TFCgjh>("remark and save", [&](TFCgjh *w) {
        // The number has to be read before the save: afterwards the window already shows the next
        // bill's number.
        booked = ui(*w).cgdh()->text();
        linesShown = w->lines()->recordCount();
        ui(*w).bz()->setText(QStringLiteral("春节备货"));
        QTest::mouseClick(ui(*w).btnSave(), Qt::LeftButton);
    });
    // The question is registered before the run, since it comes up in the middle of the click on
    // save.
    road.env.msgs().expect(QStringLiteral("商品入库单保存后不能再修改，是否确定保存?"), Msg::Yes);
    road.expectPreview(seen, bill, road.env.path("purchase.pdf"));
    s.on<TFCgjh>("leave", [&](TFCgjh *w) {
        // Read after the save and the preview, when the window has moved on to a fresh bill.
        next = ui(*w).cgdh()->text();
        QTest::mouseClick(ui(*w).btnExit(), Qt::LeftButton);
    });
    // Should the window still take the booked bill for a draft, the shopkeeper answers 否.
    road.env.msgs().expect(QStringLiteral("当前单据未保存，是否保存?"), Msg::No);

    // Everything queued above happens inside this call.
    road.main->RunFunction(QStringLiteral("采购进货"), QStringLiteral("3"));
    // Checked first: a step that failed or never ran explains the wrong values below better than
    // they do themselves.
    QVERIFY2(s.failures().isEmpty(), qPrintable(s.failures().join('\n')));

    // The first bill of the day ends in 0001; the window left behind after the save must show
    // 0002.
    QCOMPARE(booked, QStringLiteral("CJ070105010001"));
    QCOMPARE(linesShown, 2);
    QVERIFY(seen.onTop);
    QVERIFY(seen.overBillWindow);
    QVERIFY(seen.maximized);
    for (const QString &part : {booked, QStringLiteral("[已审核]"), QStringLiteral("春节备货"),
                                QStringLiteral("音乐盒"), QStringLiteral("泰迪熊")})
        QVERIFY2(seen.text.contains(part), qPrintable(part + " in " + seen.text));
    // The checks above read the preview's pages; this one shows that the printed file carries the
    // bill too.
    QVERIFY(pdfText(road.env.path("purchase.pdf")).contains(booked));
    QCOMPARE(next, QStringLiteral("CJ070105010002"));

    // Everything the save booked is still there.
    QCOMPARE(TestDb::scalar("select bz from jhd where id=?", {booked}).toString(), QStringLiteral("春节备货"));
    QCOMPARE(count("select count(*) from jhsp where jhid=?", {booked}), 2);
    QCOMPARE(count("select count(*) from tempxsph where djh=? and bz='cj'", {booked}), 2);
    // The bill's 10 pieces must arrive exactly once, so a save booked twice would show 20 more.
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox}), stockBefore + 10);
    // The window went on to bill 0002 before it was left; no line may have been stored under that
    // or another number.
    QCOMPARE(count("select count(*) from jhsp where jhid<>?", {booked}), 0);
}

// Runs like purchase(), but starts and saves with keys from the customer box instead of with
// buttons.
void TestMainRoad::sale()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    const int stockBefore = count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox});

    QWidget *bill = nullptr;
    QString booked;
    // Starts as false, so the check below also fails if the last step never ran.
    bool savedAfter = false;
    SeenPreview seen;
    ModalScript &s = road.script;
    // F2 with the caret in the customer box (散客), as the shopkeeper starts a sale.
    s.on<TfrmSPXS>("F2 in the customer box", [&](TfrmSPXS *w) {
        bill = w;
        // F2 is a shortcut of the window and is not delivered unless the window is active; the
        // same call stands before the other shortcuts for this reason.
        activate(w);
        ui(*w).Edit1()->setFocus();
        QTest::keyClick(ui(*w).Edit1(), Qt::Key_F2);
    });
    for (const QString &code : {TestShop::MusicBox, TestShop::TeddyBear}) {
        // The code is captured by value: the list this loop runs over is a temporary and is gone
        // when the step runs.
        s.on<TfrmLssp>("find " + code, [code](TfrmLssp *p) {
            activate(p);
            ui(*p).Edit1()->setFocus();
            ui(*p).Edit1()->setText(code);
            QTest::keyClick(ui(*p).Edit1(), Qt::Key_Return);
            QTest::keyClick(ui(*p).Edit1(), Qt::Key_F2);
        });
        s.on<Tfrmxssp>("quantity of " + code, [](Tfrmxssp *d) {
            // Only the quantity is typed; the price stays as the dialog offers it.
            ui(*d).Editsl()->setText(QStringLiteral("2"));
            QTest::mouseClick(ui(*d).btnSave(), Qt::LeftButton);
        });
    }
    s.on<TfrmLssp>("done picking", [](TfrmLssp *p) { QTest::mouseClick(ui(*p).btnOK(), Qt::LeftButton); });
    s.on<TfrmSPXS>("remark, F5 in the customer box", [&](TfrmSPXS *w) {
        // Read before F5 starts the save, as in purchase().
        booked = ui(*w).xsdh()->text();
        ui(*w).bz()->setText(QStringLiteral("周五送货"));
        // The picker has just closed above this window, so it has to be made active again before
        // F5 can reach it.
        activate(w);
        ui(*w).Edit1()->setFocus();
        QTest::keyClick(ui(*w).Edit1(), Qt::Key_F5);
    });
    road.env.msgs().expect(QStringLiteral("商品销售单保存后不能再修改，是否确定保存?"), Msg::Yes);
    road.expectPreview(seen, bill, road.env.path("sale.pdf"));
    s.on<TfrmSPXS>("leave", [&](TfrmSPXS *w) {
        // Asked before the exit button is clicked, while the window still shows what the save left
        // behind.
        savedAfter = w->saved();
        QTest::mouseClick(ui(*w).btnExit(), Qt::LeftButton);
    });
    road.env.msgs().expect(QStringLiteral("当前单据未保存，是否保存?"), Msg::No);

    road.main->RunFunction(QStringLiteral("商品销售"), QStringLiteral("3"));
    QVERIFY2(s.failures().isEmpty(), qPrintable(s.failures().join('\n')));

    QCOMPARE(booked, QStringLiteral("XS070105010001"));
    QVERIFY(savedAfter);
    QVERIFY(seen.onTop);
    QVERIFY(seen.overBillWindow);
    QVERIFY(seen.maximized);
    for (const QString &part : {booked, QStringLiteral("[已审核]"), QStringLiteral("周五送货"),
                                QStringLiteral("音乐盒"), QStringLiteral("泰迪熊")})
        QVERIFY2(seen.text.contains(part), qPrintable(part + " in " + seen.text));
    QVERIFY(pdfText(road.env.path("sale.pdf")).contains(booked));

    // Nobody touched the customer box, so the sale must be booked on the walk-in customer it
    // started with.
    QCOMPARE(TestDb::scalar("select kh from lsxsd where id=?", {booked}).toInt(), TestShop::WalkInCustomer);
    QCOMPARE(TestDb::scalar("select bz from lsxsd where id=?", {booked}).toString(), QStringLiteral("周五送货"));
    QCOMPARE(count("select count(*) from lsxssp where xsid=?", {booked}), 2);
    QCOMPARE(count("select count(*) from tempxsph where djh=? and bz='xs'", {booked}), 2);
    // Two pieces of the music box were sold: with 20 in stock before, 18 must be left.
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox}), stockBefore - 2);
    QCOMPARE(count("select count(*) from shsp"), 0);
}

// Both captions open a TfrmSPXS window with the same picker and line dialog, so one script serves
// both rows.
void TestMainRoad::pickersAddWhatWasTyped_data()
{
    QTest::addColumn<QString>("caption");
    QTest::newRow("sale") << QStringLiteral("商品销售");
    QTest::newRow("sales return") << QStringLiteral("商品退货");
}

// Initials typed in the picker and F2 at once, without Enter: the line dialog offers what the
// text finds, never the row the list had under the cursor; a text that finds nothing offers
// nothing.
void TestMainRoad::pickersAddWhatWasTyped()
{
    QFETCH(QString, caption);
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    // The walk-in customer bought both goods before: the return's picker offers them too.
    QVERIFY(TestDb::exec("insert into lsxsd(id,kh,ck,xsrq,jbr,czy,yfje,sfje) values"
                         " ('XS20070104001',?,1,'2007-01-04',1,'admin',93,93)",
                         {TestShop::WalkInCustomer}));
    QVERIFY(TestDb::exec("insert into lsxssp(xsid,spid,dj,sl,zje) values"
                         " ('XS20070104001',?,35,1,35), ('XS20070104001',?,58,1,58)",
                         {TestShop::MusicBox, TestShop::TeddyBear}));
    // Both line tables are added up, so the same check serves the sale and the return. The figure
    // is taken after the inserts above and already includes them.
    const int linesBefore =
        count("select count(*) from lsxssp") + count("select count(*) from xsthsp");

    ModalScript &s = road.script;
    QString underCursor;
    QStringList offered;
    s.on<TfrmSPXS>("F2 in the customer box", [&](TfrmSPXS *w) {
        activate(w);
        ui(*w).Edit1()->setFocus();
        QTest::keyClick(ui(*w).Edit1(), Qt::Key_F2);
    });
    s.on<TfrmLssp>("type the teddy bear's initials, F2", [&](TfrmLssp *p) {
        activate(p);
        // The row the list stands on before anything is typed. It must be a different item from
        // the teddy bear, or the test could not tell a search from taking the current row.
        underCursor = p->goods()->fieldByName(QStringLiteral("id"))->asString();
        ui(*p).Edit1()->setFocus();
        // Typed key by key as at a keyboard, and deliberately without Return before F2.
        QTest::keyClicks(ui(*p).Edit1(), QStringLiteral("tdx"));
        QTest::keyClick(ui(*p).Edit1(), Qt::Key_F2);
    });
    s.on<Tfrmxssp>("look at the line offered, leave it", [&](Tfrmxssp *d) {
        // Notes which goods the dialog was opened for; leaving it by its exit button adds no line
        // to the bill.
        offered << d->bill().spid;
        QTest::mouseClick(ui(*d).btnExit(), Qt::LeftButton);
    });
    s.on<TfrmLssp>("a text that finds nothing, the add button, 确定", [&](TfrmLssp *p) {
        activate(p);
        // keyClicks() adds to what the box holds, so the old text goes first; otherwise the search
        // could be for "tdxzzz".
        ui(*p).Edit1()->clear();
        ui(*p).Edit1()->setFocus();
        QTest::keyClicks(ui(*p).Edit1(), QStringLiteral("zzz"));
        // No line dialog may open here, and no step is queued for one. The picker itself must
        // still be in front for the click on 确定.
        QTest::mouseClick(ui(*p).btnAdd(), Qt::LeftButton);
        QTest::mouseClick(ui(*p).btnOK(), Qt::LeftButton);
    });
    s.on<TfrmSPXS>("leave", [](TfrmSPXS *w) {
        QTest::mouseClick(ui(*w).btnExit(), Qt::LeftButton);
    });

    road.main->RunFunction(caption, QStringLiteral("3"));
    QVERIFY2(s.failures().isEmpty(), qPrintable(s.failures().join('\n')));
    QVERIFY(!underCursor.isEmpty());
    // Guards the test itself: if the list had already stood on the teddy bear, the next check
    // would prove nothing.
    QVERIFY(underCursor != TestShop::TeddyBear);
    // Exactly one offer: the teddy bear for "tdx" and nothing for "zzz".
    QCOMPARE(offered, QStringList{TestShop::TeddyBear});
    // Neither the line left by its exit button nor the empty search may have stored anything.
    QCOMPARE(count("select count(*) from lsxssp") + count("select count(*) from xsthsp"),
             linesBefore);
}

// From "当前库存" to one goods item's movements: tab 2 queried, the item double-clicked, a menu
// listing and a warehouse chosen, the purchase behind a row previewed and left; then the
// colour-and-size viewer, left with F6.
void TestMainRoad::goodsMovement()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    // Must come after open(), which clears all services before it installs its own.
    InstallStockWindows();
    const QString bill = QStringLiteral("CJ070105010001");
    // The amounts 120 and 20 are looked for again in the preview's line 应付:120元，实付:20元。
    QVERIFY(TestDb::exec("insert into jhd (id, ghs, jhrq, ck, jbr, czy, yfje, sfje) values"
                         " (?, 1, '2007-01-05', 1, 1, 'admin', 120, 20)", {bill}));
    QVERIFY(TestDb::exec("insert into jhsp (jhid, spid, dj, sl, zje) values (?, ?, 12, 10, 120)",
                         {bill, TestShop::MusicBox}));
    // Two movements of the same item that differ in kind and in warehouse. The menu listing and
    // the warehouse choice must each leave only the first, so a filter that did nothing would show
    // both.
    QVERIFY(TestDb::exec("insert into tempxsph (bz, djh, kdrq, spid, spmc, jm, dj, sl, zje, ck,"
                         " ywf, jbr, czy) values"
                         " ('cj', ?, '2007-01-05 09:00:00', ?, '音乐盒', 'YYH', 12, 10, 120,"
                         " '主仓库', '华美礼品厂', '张三', 'admin'),"
                         " ('db', 'DB070105010001', '2007-01-05 09:30:00', ?, '音乐盒', 'YYH',"
                         " 20, 4, 80, '分店仓库', '调拨', '张三', 'admin')",
                         {bill, TestShop::MusicBox, TestShop::MusicBox}));
    // Two colour and size entries, 2 + 5 = 7 pieces, the total expected from the viewer at the
    // end.
    QVERIFY(TestDb::exec("insert into tkc (spid, ck, ys, cm, sl) values (?, 1, '红', 'S', 2),"
                         " (?, 1, '蓝', 'M', 5)", {TestShop::MusicBox, TestShop::MusicBox}));

    ModalScript &s = road.script;
    QStringList listedKinds, warehouses;
    QString caption, previewText, stockList;
    s.on<Tfrmdqkc>("tab 2, query, double-click the music box", [&](Tfrmdqkc *w) {
        activate(w);
        // Tabs count from 0, so this is the second one.
        w->PageControl1->setCurrentIndex(1);
        QTest::mouseClick(w->btnQuery1, Qt::LeftButton);
        // Moves the query to the music box; the grid's current row is expected to follow, and the
        // click below aims at that row.
        QVERIFY(w->ADOQuery2->Locate(QStringLiteral("id"), TestShop::MusicBox));
        // Lets the grid catch up with the new record before its cell is measured.
        QApplication::processEvents();
        QTableView *view = w->DBGridEh2->view();
        const QRect cell = view->visualRect(view->currentIndex().siblingAtColumn(2));
        // A cell scrolled out of view has an empty rectangle, and a click at its centre would land
        // somewhere else.
        QVERIFY2(!cell.isEmpty(), "the music box's row is not on screen");
        // An item view receives the mouse on its viewport, and visualRect() is in the viewport's
        // coordinates.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    });
    s.on<Tfrmspmxb>("a menu listing, a warehouse, the purchase's preview", [&](Tfrmspmxb *w) {
        caption = w->windowTitle();
        stockList = w->ADOQuery2->fieldByName(QStringLiteral("ckmc"))->asString();
        // The menu entry is triggered without opening the menu. It narrows the list to purchases,
        // which the loop after it records.
        for (QAction *a : w->PopupMenu1->actions())
            if (a->text() == QStringLiteral("进货入库单"))
                a->trigger();
        // Record numbers start at 1, unlike the rows of the view's model.
        for (int r = 1; r <= w->ADOQuery1->recordCount(); ++r) {
            w->ADOQuery1->setRecNo(r);
            // Collects bill numbers, one for each row still listed.
            listedKinds << w->ADOQuery1->fieldByName(QStringLiteral("djh"))->asString();
        }
        w->ComboBox1->setCurrentIndex(w->ComboBox1->findText(QStringLiteral("主仓库")));
        // setCurrentIndex() from code does not emit activated(), which Qt sends only for a choice
        // made by the user, so the signal is sent by hand.
        Q_EMIT w->ComboBox1->activated(w->ComboBox1->currentIndex());
        for (int r = 1; r <= w->ADOQuery1->recordCount(); ++r) {
            w->ADOQuery1->setRecNo(r);
            warehouses << w->ADOQuery1->fieldByName(QStringLiteral("ck"))->asString();
        }
        // The loop left the query on its last record. Record 1 is row 0 of the view, the one
        // double-clicked below.
        w->ADOQuery1->setRecNo(1);
        QApplication::processEvents();
        QTableView *view = w->DBGridEh1->view();
        const QRect cell = view->visualRect(view->model()->index(0, 2));
        QVERIFY2(!cell.isEmpty(), "the purchase's row is not on screen");
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    });
    s.on<Report::ReportPreview>("the purchase's preview", [&](Report::ReportPreview *p) {
        // Only the text is kept here; it is checked after the run, when all windows are closed.
        previewText = p->report().pageTexts(0).join(QLatin1Char('|'));
        QVERIFY(clickButton(p, QStringLiteral("退出")));
    });
    s.on<Tfrmspmxb>("leave the movements", [](Tfrmspmxb *w) {
        // The button's caption has two spaces on either side of the word, and they are part of the
        // text looked for.
        QVERIFY(clickButton(w, QStringLiteral("  关闭  ")));
    });
    s.on<Tfrmdqkc>("leave the current stock", [](Tfrmdqkc *w) {
        activate(w);
        QTest::keyClick(w, Qt::Key_Escape);
    });

    road.main->RunFunction(QStringLiteral("当前库存"), QStringLiteral("3"));
    QVERIFY2(s.failures().isEmpty(), qPrintable(s.failures().join('\n')));
    QCOMPARE(caption, QStringLiteral("商品明细信息-音乐盒"));
    QCOMPARE(stockList, QStringLiteral("主仓库"));
    // The transfer DB070105010001 must be gone, since only purchases were asked for.
    QCOMPARE(listedKinds, QStringList{bill});
    QCOMPARE(warehouses, QStringList{QStringLiteral("主仓库")});
    // Spaces are taken out of the page text before each search, so the layout's gaps cannot split
    // a phrase. remove() changes previewText itself, so the failure message shows the text without
    // spaces.
    for (const QString &part : {bill, QStringLiteral("华美礼品厂"), QStringLiteral("音乐盒"),
                                QStringLiteral("应付:120元，实付:20元。")})
        QVERIFY2(previewText.remove(QLatin1Char(' ')).contains(part),
                 qPrintable(part + " in " + previewText));

    QString matrixTotal;
    s.on<Tfrmspmx>("look at the matrix, F6", [&](Tfrmspmx *w) {
        const QTableWidget *g = w->StringGrid1;
        // The last cell of the last row holds the grand total of the matrix.
        matrixTotal = g->item(g->rowCount() - 1, g->columnCount() - 1)->text();
        activate(w);
        QTest::keyClick(w, Qt::Key_F6);
    });
    // The viewer is opened by its own function rather than through a menu. Its step had to be
    // queued first, because the call returns only once the viewer has been left.
    ShowColorSizeDetail(TestShop::MusicBox, QString(), QStringLiteral("tkc"));
    QVERIFY2(s.failures().isEmpty(), qPrintable(s.failures().join('\n')));
    QCOMPARE(matrixTotal, QStringLiteral("7"));
}

// Supplies main() with the application object the windows need. The generated file is included
// after it because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestMainRoad)
#include "tst_mainroad.moc"
