// The shopkeeper's statistics through the real windows: the main window opens the shop's
// library, admin logs in, and each statistics window is opened by its command caption and
// worked by mouse and keys. Nothing is stood in for but the export's save dialog.

#include "core/AppServices.h"
#include "core/Globals.h"
#include "core/Login.h"
#include "mainwin/MainInstall.h"
#include "mainwin/main.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/report/PreviewControl.h"
#include "platform/report/PrintFormControl.h"
#include "platform/report/ReportPreview.h"
#include "platform/settings/ProfileFile.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/GridPrinter.h"
#include "platform/ui/MoneyEdit.h"
#include "shop/BillWidgets.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopWindows.h"
#include "shop/tsxx.h"
#include "stock/QuickPeriodGroup.h"
#include "stock/StockWindows.h"
#include "stock/kcbj.h"
#include "stock/spxsph.h"
#include "stock/spxstj.h"
#include "stock/ywyxstj.h"
#include "stock/ghsfk.h"
#include "stock/wlzw.h"
#include "stock/yyfx.h"
#include "support/GridCheck.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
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
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <memory>

namespace {

// Plays a shop's day through the real main window and checks what each statistics window lists,
// prints, exports or books. Every test makes a Road, whose open() fixes the clock, fills the
// library and logs admin in; the test then registers handlers in the script and calls run(),
// during which the handlers work the windows. Handlers mostly copy what they see into locals of
// the test, which are compared once run() has returned. The clock, the database connection and the
// services are shared by the process, so the order of setting up and taking down matters. The
// fixed moment is a Friday, the day on which the rows of dayOfBusiness() are booked.
const QDateTime Now(QDate(2007, 1, 5), QTime(10, 0));

// The statements hold Chinese text in narrow literals, so they are read as UTF-8.
bool exec(const char *sql) { return TestDb::exec(QString::fromUtf8(sql)); }

// A sale and its return of the day with their journal rows, a purchase, a receipt, and a goods
// item below its minimum stock.
bool dayOfBusiness()
{
    // The tests count on these amounts. The purchase leaves 1000 - 600 = 400 owed to the supplier;
    // the sale leaves 116 - 100 = 16 owed by the customer, which the receipt of 16 covers without
    // naming a bill. The chain stops at the first refused statement and returns false.
    return exec("insert into jhd(id,ghs,jhrq,ck,jbr,czy,yfje,sfje) values"
                " ('CJ20070105001',1,'2007-01-05',1,1,'admin',1000,600)")
           && exec("insert into jhsp(jhid,spid,dj,sl,zje) values"
                   " ('CJ20070105001','0101001',100,10,1000)")
           && exec("insert into lsxsd(id,kh,ck,xsrq,jbr,czy,yfje,sfje) values"
                   " ('XS20070105001',2,1,'2007-01-05 09:30:00',2,'admin',116,100)")
           && exec("insert into lsxssp(xsid,spid,dj,sl,zje) values"
                   " ('XS20070105001','0201001',58,2,116)")
           && exec("insert into khfk(id,kh,fkrq,jbr,bz,je,fkje,czy) values"
                   " ('SK20070105001',2,'2007-01-05',1,'还款',16,16,'admin')")
           && exec("insert into tempxsph(bz,djh,kdrq,spid,spmc,dw,dj,sl,zje,lr,jbr,ck) values"
                   " ('xs','XS20070105001','2007-01-05','0201001','泰迪熊','只',58,2,116,56,"
                   "  '李四','主仓库'),"
                   " ('xs','XS20070105000','2007-01-05','0101001','音乐盒','个',35,1,35,15,"
                   "  '张三','主仓库')")
           && exec("update spxx set zdkc=10, kc=5 where id='0201001'");
}

// True while the window is the one that takes the input, with no other modal window above it.
bool activeTop(QWidget *w) { return QApplication::activeModalWidget() == w; }

// One run of the program: its environment, its main window and the script that answers its
// dialogs. A test keeps it as a local, so the window is gone before cleanup() resets the clock.
class Road
{
public:
    TestEnv env;
    std::unique_ptr<TfrmMain> main;
    ModalScript script;

    // Returns an empty text on success and the reason otherwise. It cannot use QVERIFY itself,
    // which leaves a function without a value, so the caller checks the text. Anything a test adds
    // to the day, or a different clock, has to come after this call, because the clock is set and
    // the library made here.
    QString open()
    {
        Clock::set(Now);
        const QString made = TestShop::openLibrary(env);
        if (!made.isEmpty())
            return made;
        if (!dayOfBusiness())
            return QStringLiteral("the day's bills were refused");
        // The helper's work on the shared connection ends here, so that the main window opens the
        // library itself as it does at a real start.
        Db::shared().close();
        // QFile::copy does not create folders, so the target folder must exist before the print
        // forms are copied into it.
        QDir().mkpath(env.path("report"));
        const QDir built(qEnvironmentVariable("TIQ_BUILD_DIR") + QStringLiteral("/report"));
        for (const QString &name : built.entryList({QStringLiteral("*.rmf")}, QDir::Files))
            QFile::copy(built.filePath(name), env.path(QStringLiteral("report/") + name));
        ProfileFile(env.path("ini\\tiq2000.ini")).writeBool("Control", "Link", true);
        AppServices::clear();
        InstallShopWindows();
        InstallStockWindows();
        InstallMainWindow();
        SetLoginQuitHook([] {});
        // Must be registered before FormActivate, which does not return until the login is over.
        // The dialog takes the user from its list when that is visible and from the plain field
        // otherwise; a name missing from the list gives index -1 and ends in the check of
        // CurUserName below.
        script.on<TfrmLogin>("log in as admin", [](TfrmLogin *d) {
            if (d->ComboUser->isVisible())
                d->ComboUser->setCurrentIndex(d->ComboUser->findText(QStringLiteral("admin")));
            else
                d->UName->setText(QStringLiteral("admin"));
            d->Password->clear();
            QTest::mouseClick(d->btnOk, Qt::LeftButton);
        });
        main = std::make_unique<TfrmMain>();
        main->show();
        main->FormActivate();
        if (CurUserName != QLatin1String("admin"))
            return QStringLiteral("admin is not logged in: ") + script.failures().join(';');
        return QString();
    }

    ~Road()
    {
        // The window goes first, while the environment and the script still exist. Left to the
        // members' own order, the script would be destroyed before the window, as members go in
        // reverse order of declaration.
        main.reset();
        AppServices::clear();
        SetLoginQuitHook(nullptr);
        InstallMainWindow();
    }

    // Opens a window by its command caption and returns the script's failures, one to a line, or
    // an empty text. The windows are worked within this call, so handlers must be registered
    // before it and their results read after it.
    QString run(const QString &caption)
    {
        main->RunFunction(caption, QStringLiteral("3"));
        return script.failures().join('\n');
    }
};

// Reads one field from all rows, in the set's present order. A closed set and an open one without
// rows both give an empty list, so a test that must tell them apart asks active() as well.
QStringList listed(DataSet *set, const char *field)
{
    QStringList out;
    if (!set->active())
        return out;
    for (int r = 0; r < set->recordCount(); ++r)
        out << set->cellValue(r, set->fieldIndex(QString::fromLatin1(field))).toString();
    return out;
}

// The index counts the group's radio buttons from 0 in the order findChildren gives them; in the
// sales statistics, for instance, 3 is 本周 and 4 is 上周. An index beyond the last button is not
// caught here.
void clickRadio(QuickPeriodGroup *group, int index)
{
    QTest::mouseClick(group->findChildren<QRadioButton *>().at(index), Qt::LeftButton);
}

// Looks among all top-level windows for a visible notice with exactly this text and closes it.
// Closing hides it at once while deleteLater waits for the event loop, so the test for visibility
// keeps a second call from finding the same notice again.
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

// Typed as a user types, Chinese characters included.
void type(QLineEdit *edit, const QString &text)
{
    // With the old text selected, the first character typed replaces it. An empty text sends no
    // key and so leaves the old one standing.
    edit->setFocus();
    edit->selectAll();
    // The character travels as the event's text, since Chinese characters have no key code of
    // their own. Each QChar is one event, so a character made of two UTF-16 units would arrive in
    // halves.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// A click on the row's cell in the grid's first column.
void clickRow(DataGrid *grid, int row)
{
    // The row counts from 0. visualRect answers in the viewport's coordinates, which is why the
    // click goes to the viewport and not to the view itself.
    QTableView *view = grid->view();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(row, 0)).center());
}

// The voucher as the ledger opened it; the amount typed, the handler chosen, F5 and 是.
void payByVoucher(Road &road, PaymentVoucherWindow *v, const QString &amount, QString *offered,
                  QStringList *labels)
{
    *offered = v->editqkje->text();
    // Labels and the offered amount are copied out now, because the voucher is gone by the time
    // the test compares them.
    for (QLabel *l : v->findChildren<QLabel *>())
        *labels << l->text();
    v->jbr->setCurrentIndex(v->jbr->findText(QStringLiteral("张三")));
    type(v->editskje, amount);
    // The answer has to be waiting before F5 is pressed, as the question comes up while the key is
    // being handled.
    road.env.msgs().expect(QStringLiteral("单据保存后不能再修改，是否确定保存?"), Msg::Yes);
    QTest::keyClick(v->editskje, Qt::Key_F5);
}

} // namespace

// Each test builds its own library and window, so none depends on what another has booked. A
// QVERIFY inside a handler leaves just that handler, not the test; the checks after run() are
// those that end the test itself.
class TestStatsRoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The print's preview needs no printer; printing itself is not played here.
    void init() { setPrinterInstalledHook([] { return true; }); }
    // Runs after a failed test too, so neither the fixed clock nor the printer answer reaches the
    // next one.
    void cleanup()
    {
        setPrinterInstalledHook(nullptr);
        Clock::reset();
    }
    void stockAlarm();
    void ranking();
    void statistics();
    void thisWeekHoldsToday();
    void salesperson();
    void analysis();
    void customerLedger();
    void supplierLedger();
};

// The first page holds the goods below their minimum, here the one item with 5 in stock against a
// minimum of 10; the second page holds all four.
void TestStatsRoad::stockAlarm()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    QStringList alarmed, all;
    bool onTop = false;
    road.script.on<Tfrmkcbj>("both pages, then Esc", [&](Tfrmkcbj *w) {
        onTop = activeTop(w);
        alarmed = listed(w->ADOQuery1, "id");
        QTabBar *tabs = w->PageControl1->tabBar();
        // The second page is brought up by a click on its tab before its query is read, and Esc
        // then goes to that page's grid, which is the one in view.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        all = listed(w->ADOQuery2, "id");
        QCOMPARE(w->PageControl1->currentIndex(), 1);
        QTest::keyClick(w->DBGridEh2, Qt::Key_Escape);
    });
    const QString failures = road.run(QStringLiteral("库存报警"));
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
    QVERIFY(onTop);
    QCOMPARE(alarmed, QStringList{"0201001"});
    QCOMPARE(all.size(), 4);
}

void TestStatsRoad::ranking()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    QStringList today, ranked;
    bool exported = false;
    const QString file = road.env.path("ranking");
    road.script.on<Tfrmspxsph>("a period, a title click, the export, 关闭", [&](Tfrmspxsph *w) {
        today = listed(w->ADOQuery1, "spid");
        clickRadio(w->RadioGroup1, 5);
        // Two clicks on the same title: the order checked is the one after the second, with the
        // larger sales first, 116 for 0201001 before 35 for 0101001.
        Q_EMIT w->DBGridEh1->titleClicked(w->DBGridEh1->findColumn("xse"), Qt::NoModifier);
        Q_EMIT w->DBGridEh1->titleClicked(w->DBGridEh1->findColumn("xse"), Qt::NoModifier);
        ranked = listed(w->ADOQuery1, "spid");
        // Stands in for the save dialog, which would otherwise wait for a user. The path carries
        // no extension; the export adds .xlsx, as the check at the end expects.
        w->exportChooser = [file](QWidget *, const QString &) { return file; };
        QVERIFY(clickButton(w, QStringLiteral(" 导出 ")));
        exported = takeNotice(QStringLiteral("数据导出完成!"));
        QVERIFY(clickButton(w, QStringLiteral("  关闭  ")));
    });
    const QString failures = road.run(QStringLiteral("商品销售排行"));
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
    QCOMPARE(today.size(), 2);
    QCOMPARE(ranked, QStringList({"0201001", "0101001"}));
    QVERIFY(exported);
    QVERIFY(QFile::exists(file + ".xlsx"));
}

void TestStatsRoad::statistics()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    QStringList today, found;
    road.script.on<Tfrmspxstj>("type a name, Enter, Esc", [&](Tfrmspxstj *w) {
        today = listed(w->ADOQuery1, "djh");
        w->dhorghs->setFocus();
        // The pinyin initials of 音乐盒. Of the day's two lines just the one sold by 张三 is for that
        // item, so his name alone must remain.
        QTest::keyClicks(w->dhorghs, QStringLiteral("yyh"));
        QTest::keyClick(w->dhorghs, Qt::Key_Return);
        found = listed(w->ADOQuery1, "ygmc");
        QTest::keyClick(w->dhorghs, Qt::Key_Escape);
    });
    const QString failures = road.run(QStringLiteral("商品销售统计"));
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
    QCOMPARE(today.size(), 2);
    QCOMPARE(found, QStringList{"张三"});
}

// "本周" on a Sunday is the week Monday to Sunday that holds the day, its sales included;
// "上周" the seven days before it.
void TestStatsRoad::thisWeekHoldsToday()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    const QDate sunday(2007, 1, 7);
    QCOMPARE(sunday.dayOfWeek(), 7);
    // Set after open(), which puts the clock back to Friday. The week is then 1 to 7 January and
    // the one before it 25 to 31 December.
    Clock::set(QDateTime(sunday, QTime(18, 0)));
    // One sale on the last day of each week. The sale of 7 January carries a time, 11:00, so it is
    // found only if the period takes in its whole last day. Were weeks counted from Sunday, it
    // would stand alone in 本周 and the sale of 31 December would share 上周 with those of Friday.
    QVERIFY(exec("insert into tempxsph(bz,djh,kdrq,spid,spmc,dw,dj,sl,zje,lr,jbr,ck) values"
                 " ('xs','XS20070107001','2007-01-07 11:00:00','0101001','音乐盒','个',35,1,35,"
                 "  15,'张三','主仓库'),"
                 " ('xs','XS20061231001','2006-12-31 11:00:00','0101001','音乐盒','个',35,1,35,"
                 "  15,'张三','主仓库')"));
    QStringList week, lastWeek;
    QDate from, to;
    road.script.on<Tfrmspxstj>("本周, 上周, Esc", [&](Tfrmspxstj *w) {
        clickRadio(w->RadioGroup1, 3);
        week = listed(w->ADOQuery1, "djh");
        // The dates are read before the next choice, as they are to be those of 本周.
        from = w->DateTimePicker1->date();
        to = w->DateTimePicker2->date();
        clickRadio(w->RadioGroup1, 4);
        lastWeek = listed(w->ADOQuery1, "djh");
        QTest::keyClick(w->dhorghs, Qt::Key_Escape);
    });
    const QString failures = road.run(QStringLiteral("商品销售统计"));
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
    QCOMPARE(from, QDate(2007, 1, 1));
    QCOMPARE(to, sunday);
    // The order of the rows is not part of the check.
    week.sort();
    QCOMPARE(week, QStringList({"XS20070105000", "XS20070105001", "XS20070107001"}));
    QCOMPARE(lastWeek, QStringList{"XS20061231001"});
}

void TestStatsRoad::salesperson()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    QStringList all, chosen;
    QString printed;
    // A receipt's memo as a voucher writes it: the amounts stay in view beside it.
    QVERIFY(exec("update khfk set bz='销售单合计收款:￥1,000.00'"));
    QStringList cut;
    road.script.on<Tfrmywyxstj>("choose 李四, F2, preview the sale", [&](Tfrmywyxstj *w) {
        all = listed(w->ADOQuery1, "id");
        // The amount columns and the operator must show their texts whole even with the long memo
        // written above; the list of cut cells is expected to stay empty.
        for (const char *field : {"yfje", "sfje", "czy"})
            cut << cutCells(w->DBGridEh1, QString::fromLatin1(field));
        w->ComboBoxjbr->setCurrentIndex(2);
        // Setting the index from code does not emit activated, which Qt keeps for a choice made by
        // the user, so the signal is sent by hand.
        Q_EMIT w->ComboBoxjbr->activated(2);
        QTest::keyClick(w->DBGridEh1, Qt::Key_F2);
        chosen = listed(w->ADOQuery1, "id");
        QVERIFY(clickButton(w, QStringLiteral("查看单据")));
    });
    road.script.on<Report::ReportPreview>("look at the bill", [&](Report::ReportPreview *p) {
        printed = p->report().pageTexts(0).join('|');
        QVERIFY(clickButton(p, QStringLiteral("退出")));
    });
    // A second step for the same window: it is left once the preview opened from it has been
    // closed.
    road.script.on<Tfrmywyxstj>("leave", [](Tfrmywyxstj *w) {
        QTest::keyClick(w->DBGridEh1, Qt::Key_Escape);
    });
    const QString failures = road.run(QStringLiteral("业务员销售统计"));
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
    // Both the sale and the receipt are listed at first. The sale is booked under handler 2 and
    // the receipt under handler 1, so choosing 李四 leaves the sale alone.
    QCOMPARE(all.size(), 2);
    QCOMPARE(cut, QStringList());
    QCOMPARE(chosen, QStringList{"XS20070105001"});
    QVERIFY2(printed.contains(QStringLiteral("XS20070105001")), qPrintable(printed));
    QVERIFY2(printed.contains(QStringLiteral("泰迪熊")), qPrintable(printed));
}

void TestStatsRoad::analysis()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    QString opening, monthly;
    int pages = 0;
    road.script.on<Tfrmyyfx>("a period choice, then 打印", [&](Tfrmyyfx *w) {
        // The window opens on the day itself: the one sale of 116. December has no sales, so 上月
        // must bring the figure down to 0.00 and not leave the old one standing.
        opening = w->sheetText("salesAmount");
        clickRadio(w->RadioGroup1, 6);   // "上月": nothing
        monthly = w->sheetText("salesAmount");
        // Back to the first choice, so that the page is not printed from the empty month.
        clickRadio(w->RadioGroup1, 0);
        QVERIFY(clickButton(w, QStringLiteral("打印")));
    });
    QStringList red;
    QColor titleColour;
    const QString pdf = road.env.path("analysis.pdf");
    road.script.on<TfrmPreviewControl>("look at the page, save it", [&](TfrmPreviewControl *p) {
        // It renders a moment after it shows; the user waits for it.
        p->RefreshPrinter();
        pages = p->component()->pages().pageCount();
        // Walks the items placed on the first page and reads the colours of its texts; lines,
        // frames and other kinds are passed over. If the title is not found, titleColour stays an
        // invalid colour and the comparison with navy fails.
        for (const Report::PlacedItem &item : p->component()->pages().pages.at(0).items) {
            if (item.style.kind != Report::ObjectKind::Text)
                continue;
            if (item.style.color == QColor(Qt::red))
                red << item.lines.join(QString());
            if (item.lines.join(QString()).contains(QStringLiteral("营业综合分析")))
                titleColour = item.style.color;
        }
        // Gives the path in place of a file dialog, and so must be set before the action is
        // triggered.
        p->pdfChooser = [&](QWidget *) { return pdf; };
        p->action("btnPdf")->trigger();
        p->action("btnClose")->trigger();
    });
    road.script.on<Tfrmyyfx>("leave", [](Tfrmyyfx *w) {
        QVERIFY(clickButton(w, QStringLiteral("  关闭  ")));
    });
    const QString failures = road.run(QStringLiteral("营业分析"));
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
    QCOMPARE(opening, QStringLiteral("116.00元"));
    QCOMPARE(monthly, QStringLiteral("0.00元"));
    QCOMPARE(pages, 1);
    // Its red figures and navy title print as shown.
    QCOMPARE(red.size(), 3);
    QCOMPARE(titleColour, QColor(0, 0, 0x80));
    QVERIFY(QFile::exists(pdf));
}

// The sales window left a customer behind: the ledger opens without one and refuses to receive;
// the customer chosen, a receipt over all its bills is listed whole, and a discounted till line
// counts at what was charged.
void TestStatsRoad::customerLedger()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    // A till sale of a music box at 68 (list price 70), not yet paid.
    QVERIFY(exec("insert into lsxsd(id,kh,ck,xsrq,jbr,czy,yfje,sfje,yhje) values"
                 " ('XS20070105002',2,1,'2007-01-05 11:00:00',1,'pos',68,0,0)"));
    // List price 70 at a rate of 0.97 makes 67.9, charged as 68. The ledger's line is to show the
    // 68, not the 70.
    QVERIFY(exec("insert into lsxssp(xsid,spid,dj,sl,zje,dzl,zhje) values"
                 " ('XS20070105002','0101001',70,1,70,0.97,68)"));
    // What another window would leave in the shared globals. The ledger must ignore it: no name
    // shown, no list open.
    CurCustomerId = TestShop::Customer;
    CurCustomerName = QStringLiteral("星光商贸");
    QString shownName, offered, caption;
    bool listOpen = true;
    QStringList labels, receipts, consumption, lines;
    QString count;
    road.script.on<Tfrmkhwlzw>("refused, a customer chosen, 收款", [&](Tfrmkhwlzw *w) {
        shownName = w->Edit1->currentText();
        listOpen = w->ADOQuery1->active();
        // Without a customer the button must bring this refusal. It is expected before the click,
        // and the check of pending() after the run shows that it did come.
        road.env.msgs().expect(QStringLiteral("请先选择具体客户"));
        QVERIFY(clickButton(w, QStringLiteral(" 收款 ")));
        type(w->Edit1->lineEdit(), QStringLiteral("星光"));
        QTest::mouseClick(w->ghsgrid->btnOK, Qt::LeftButton);
        caption = w->GroupBox1->title();
        count = w->DBGridEh2->footerText(0, 0);
        // The till sale's line under the list, at what was charged.
        clickRow(w->DBGridEh2, 2);
        lines = listed(w->ADOQuery2, "zje1");
        // The untied receipt's row: all open bills are offered.
        clickRow(w->DBGridEh2, 0);
        QVERIFY(clickButton(w, QStringLiteral(" 收款 ")));
    });
    // 100 over the two open sales (84 owed): 16 is left untied.
    road.script.on<Tfrmkhfk>("receive 100", [&](Tfrmkhfk *v) {
        payByVoucher(road, v, QStringLiteral("100"), &offered, &labels);
    });
    road.script.on<Report::ReportPreview>("the printed voucher", [](Report::ReportPreview *p) {
        QVERIFY(clickButton(p, QStringLiteral("退出")));
    });
    road.script.on<Tfrmkhwlzw>("the receipts and the consumption, Esc", [&](Tfrmkhwlzw *w) {
        // The query tabs sit one page behind their index: tabs[2] is on page 3 and tabs[0] on page
        // 1. The page is brought to the front first, so that its query button can be clicked.
        LedgerWindow::QueryTab &received = w->tabs[2];
        w->PageControl1->setCurrentIndex(3);
        QTest::mouseClick(received.query, Qt::LeftButton);
        receipts = listed(received.data, "je");
        LedgerWindow::QueryTab &bought = w->tabs[0];
        w->PageControl1->setCurrentIndex(1);
        QTest::mouseClick(bought.query, Qt::LeftButton);
        consumption = listed(bought.data, "newzje");
        QTest::keyClick(w, Qt::Key_Escape);
    });
    const QString failures = road.run(QStringLiteral("客户往来帐务"));
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
    // The notice is not part of the modal windows and outlives them, so it is taken after the run.
    QVERIFY(takeNotice(QStringLiteral("收款成功!")));
    QVERIFY(road.env.msgs().pending().isEmpty());
    QCOMPARE(shownName, QString());
    QVERIFY(!listOpen);
    // 16 left on the first sale and 68 on the till sale make 84; less the untied receipt of 16
    // that is 68, the amount the voucher offers too. The three rows counted are the two sales and
    // that receipt.
    QCOMPARE(caption, QStringLiteral("往来帐务列表(客户欠款:68元)"));
    QCOMPARE(count, QStringLiteral("记录数：3"));
    QCOMPARE(lines.size(), 1);
    QCOMPARE(Currency::fromVariant(lines.first()), Currency(68));
    QCOMPARE(offered, QStringLiteral("￥68.00"));
    QVERIFY(labels.contains(QStringLiteral("收款金额：")));
    // The 100 the stored sale took when it was booked (read from the bill, which has no cash
    // row), the earlier receipt of 16 and the voucher's 100, each once and whole: all the
    // sales were paid, and what no sale took.
    Currency total;
    for (const QString &je : receipts)
        total += Currency::fromVariant(je);
    QCOMPARE(receipts.size(), 3);
    QCOMPARE(total, Currency(216));
    // The same total from the tables: the sales have taken 116 + 68 = 184, and the receipts tied
    // to no sale hold 16 + 16 = 32, together 216.
    QCOMPARE(total, Currency::fromVariant(TestDb::scalar("select sum(sfje) from lsxsd"))
                        + Currency::fromVariant(TestDb::scalar("select sum(fkje) from khfk"
                                                               " where xsid is null")));
    QStringList amounts;
    for (const QString &je : consumption)
        amounts << Currency::fromVariant(je).toString();
    // Sorted as text, where 116 comes before 68.
    amounts.sort();
    QCOMPARE(amounts, (QStringList{"116", "68"}));
}

// The supplier side alike: no supplier at opening, a payment on one bill listed in full.
void TestStatsRoad::supplierLedger()
{
    Road road;
    const QString opened = road.open();
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    // Left behind as in customerLedger(); the supplier's ledger too must open with no name.
    CurSupplierId = TestShop::Supplier;
    CurSupplierName = QStringLiteral("华美礼品厂");
    QString shownName, offered;
    QStringList labels, payments;
    road.script.on<Tfrmghswlzw>("refused, a supplier chosen, 我方付款", [&](Tfrmghswlzw *w) {
        shownName = w->Edit1->currentText();
        road.env.msgs().expect(QStringLiteral("请先选择供货商"));
        QVERIFY(clickButton(w, QStringLiteral("我方付款 ")));
        type(w->Edit1->lineEdit(), QStringLiteral("华美"));
        QTest::mouseClick(w->ghsgrid->btnOK, Qt::LeftButton);
        // The row of the purchase is chosen before the payment, so the voucher offers the 400
        // still open on it and the payment is booked to that bill.
        clickRow(w->DBGridEh2, 0);
        QVERIFY(clickButton(w, QStringLiteral("我方付款 ")));
    });
    road.script.on<Tfrmghsfk>("pay 60 of the bill", [&](Tfrmghsfk *v) {
        payByVoucher(road, v, QStringLiteral("60"), &offered, &labels);
    });
    road.script.on<Report::ReportPreview>("the printed voucher", [](Report::ReportPreview *p) {
        QVERIFY(clickButton(p, QStringLiteral("退出")));
    });
    road.script.on<Tfrmghswlzw>("the payments, Esc", [&](Tfrmghswlzw *w) {
        LedgerWindow::QueryTab &paid = w->tabs[3];
        w->PageControl1->setCurrentIndex(4);
        QTest::mouseClick(paid.query, Qt::LeftButton);
        payments = listed(paid.data, "id");
        const QStringList amounts = listed(paid.data, "je");
        // Number and amount come from the same rows, so the two lists are equally long and can be
        // joined by position.
        for (int r = 0; r < payments.size(); ++r)
            payments[r] += QLatin1Char('|') + Currency::fromVariant(amounts.at(r)).toString();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    const QString failures = road.run(QStringLiteral("供货商往来帐务"));
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
    QVERIFY(takeNotice(QStringLiteral("对供货商付款成功!")));
    QVERIFY(road.env.msgs().pending().isEmpty());
    QCOMPARE(shownName, QString());
    QCOMPARE(offered, QStringLiteral("￥400.00"));
    for (const char *label : {"付款日期：", "付款方式：", "付款金额："})
        QVERIFY2(labels.contains(QString::fromUtf8(label)), label);
    QCOMPARE(payments, QStringList{"GF070105010001|60"});
    // The payment has reached the bill itself: 600 paid at first and 60 now.
    QCOMPARE(Currency::fromVariant(TestDb::scalar("select sfje from jhd")), Currency(660));
}

QTEST_MAIN(TestStatsRoad)
#include "tst_statsroad.moc"
