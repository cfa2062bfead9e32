/*
 * Drives the sales entry window, its goods picker and its line and difference dialogs against a
 * test shop database, then checks the widgets, the stored rows and the printed text. Answers are
 * queued before the action that needs them: modal dialogs take steps from a script, message boxes
 * take expectations from the TestEnv, and previews land in a list instead of on screen. Lines
 * being entered are held in shsp until a save moves them to lsxssp under a bill in lsxsd, so most
 * checks compare those tables with the window. The tests that need data open the shop after the
 * TestEnv and before the Fixture, and windows are made last, so they are destroyed while the
 * scripts are still installed.
 */
#include "shop/spxs.h"

#include "pos/posxp.h"
#include "stock/xscx.h"

#include "core/AppServices.h"
#include "core/Globals.h"
#include "platform/db/DataSet.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportRowSource.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/MoneyEdit.h"
#include "shop/BillWidgets.h"
#include "shop/Globalsjxc.h"
#include "shop/ShopWindows.h"
#include "shop/lssp.h"
#include "shop/xs_booking.h"
#include "shop/xs_print.h"
#include "shop/xscecl.h"
#include "shop/xssp.h"
#include "support/BillProbe.h"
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
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QTest>

#include <functional>

namespace {

// The business day of the tests. It is part of the expected bill numbers, as 070105 in
// XS070105010001, so a change here means changing those literals too.
const QDate Day(2007, 1, 5);

// Reads one amount as Currency, so that the comparisons are made between Currency values and not
// between database doubles. The values bind to the question marks in their order.
Currency money(const QString &sql, const QVariantList &values = {})
{
    return Currency::fromVariant(TestDb::scalar(sql, values));
}

// Also used for plain quantities such as sl, not just for count(*). A null value reads as 0,
// because QVariant::toInt gives 0 for it.
int count(const QString &sql, const QVariantList &values = {})
{
    return TestDb::scalar(sql, values).toInt();
}

// Joins the texts of the pages with line breaks and then drops every plain space, so a search text
// must be written without spaces. The line breaks stay, so a phrase split over two joined pieces
// is not found.
QString allText(const Report::PreparedReport &r)
{
    QStringList out;
    for (int p = 0; p < r.pageCount(); ++p)
        out << r.pageTexts(p);
    return out.join(QLatin1Char('\n')).remove(QLatin1Char(' '));
}

// The modal dialogs the window opens, answered in turn by a script; a dialog nobody expected
// fails the test.
struct Dialogs {
    using Step = std::function<int(QDialog &)>;
    // Taken from the front, so steps must be queued in the order in which the dialogs open, an
    // outer dialog before those it opens itself.
    QList<Step> script;
    // The object names in opening order, unexpected dialogs included. A test can compare its
    // length before and after some keys to prove that they opened nothing.
    QStringList seen;

    // The sink keeps a pointer to this object, so it must stay where it is for as long as the sink
    // is installed. There is one sink for the process, hence one Dialogs at a time.
    Dialogs()
    {
        Modal::setSink([this](QDialog &d) {
            seen << d.objectName();
            if (script.isEmpty()) {
                // qFail records the failure but does not leave the function, so the dialog is
                // answered as cancelled to let the calling window finish.
                QTest::qFail(qPrintable(QStringLiteral("unexpected dialog ") + d.objectName()), __FILE__, __LINE__);
                return int(QDialog::Rejected);
            }
            // The step leaves the queue before it runs because it may open another dialog. The
            // picker step does so for each goods item, and the nested call must find the line step
            // at the front, not the picker step again.
            const Step step = script.takeFirst();
            return step(d);
        });
    }
    ~Dialogs() { Modal::setSink(nullptr); }
};

// What is typed into the line dialog, kept as text so that it goes into the boxes as a user would
// enter it, with empty or malformed values possible.
struct LineSpec {
    QString spid;
    QString qty;
    QString rate;
    QString price;   // empty: as offered
};

// The line dialog answered as typed.
Dialogs::Step lineInput(const LineSpec &l, const QString &shot = QString())
{
    // Both values are captured by copy, since the step runs long after the LineSpec passed in has
    // gone. The cast below is unchecked, so the step must stand in the script where a line dialog
    // opens.
    return [l, shot](QDialog &d) {
        auto &x = static_cast<Tfrmxssp &>(d);
        // Activation comes before the typing, so that nothing it puts in the boxes can replace the
        // values set next.
        x.FormActivate();
        if (!l.price.isEmpty())
            ui(x).Editdj()->setText(l.price);
        // setText sends no key event, so the handlers that follow typing are called by hand. The
        // quantity goes in last and the amount is then worked out from all three boxes: 2 at 50
        // with rate 0.9 gives 90.
        ui(x).Editdzl()->setText(l.rate);
        x.EditdzlKeyUp();
        ui(x).Editsl()->setText(l.qty);
        x.recomputeAmount();
        if (!shot.isEmpty())
            x.grab().save(screenshotPath(shot));
        x.btnSaveClick();
        // Hands back the dialog's own result, so a save that the dialog refuses reaches the caller
        // as a rejection.
        return x.result();
    };
}

// The picker: each goods item added through the line dialog steps that follow it.
Dialogs::Step picker(const QStringList &goods, const QString &shot = QString())
{
    // The script needs one line step for each goods item right after this one, in the same order,
    // because every double click below opens a line dialog that takes the next step.
    return [goods, shot](QDialog &d) {
        auto &p = static_cast<TfrmLssp &>(d);
        for (const QString &spid : goods) {
            if (!p.goods()->Locate(QStringLiteral("id"), spid)) {
                // Fails with the goods id and cancels the picker. Without this the double click
                // would act on whichever row the cursor happens to be on.
                QTest::qFail(qPrintable(QStringLiteral("goods not offered: ") + spid), __FILE__, __LINE__);
                return int(QDialog::Rejected);
            }
            p.DBGridEh2DblClick();
        }
        if (!shot.isEmpty())
            p.grab().save(screenshotPath(shot));
        p.btnOKClick();
        return p.result();
    };
}

// Answers the question of what becomes of an unpaid rest. With 150 due and 100 paid, true grants
// the 50 as a discount (yhje 50) and false leaves it as the customer's debt (yhje 0). The picture
// is taken before the choice, so it shows the dialog as it opened.
Dialogs::Step difference(bool discount, const QString &shot = QString())
{
    return [discount, shot](QDialog &d) {
        auto &x = static_cast<Tfrmxscecl &>(d);
        if (!shot.isEmpty())
            x.grab().save(screenshotPath(shot));
        (discount ? ui(x).RadioButton2() : ui(x).RadioButton1())->setChecked(true);
        x.accept();
        return x.result();
    };
}

// The shop with the sales template and a fixed clock; previews are recorded.
struct Fixture {
    // In printing order. Tests that print more than once remove the extra entries to keep their
    // later counts simple.
    QList<Report::PreparedReport> previews;
    Fixture(TestEnv &env)
    {
        // The folder has to exist first, since QFile::copy does not create one. The template is
        // read from the source tree named by TIQ_SOURCE_DIR, which the test run has to set.
        QDir().mkpath(env.path(QStringLiteral("report")));
        QFile::copy(qEnvironmentVariable("TIQ_SOURCE_DIR") + QStringLiteral("/resources/report/xsdd.rmf"),
                    env.path(QStringLiteral("report/xsdd.rmf")));
        // Bill numbers and dates come from this clock, which is what makes XS070105010001 a value
        // the tests can write down.
        Clock::set(QDateTime(Day, QTime(10, 0)));
        CurUserName = QStringLiteral("admin");
        Report::setPreviewSink([this](const Report::PreparedReport &r) { previews << r; });
    }
    // Clears whichever sink is installed at that time, also one a test has put in place of the one
    // above. Windows declared after the Fixture are already gone by then.
    ~Fixture() { Report::setPreviewSink(nullptr); }
};

// Shortcuts answer only in the active window.
bool activate(QWidget &w)
{
    // The slide-in notice of a save is a window of its own; it has done its part.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // The class is matched by name, and only this notice is closed; other top-level windows
        // stay open because tests may still be using them.
        if (top != &w && top->inherits("Tfrmtsxx"))
            top->close();
    }
    w.show();
    w.activateWindow();
    QApplication::setActiveWindow(&w);
    // Waits for the activation to arrive and returns false when it times out. Keys sent earlier
    // could miss the shortcuts.
    return QTest::qWaitForWindowActive(&w);
}

// Chinese comes through the input method, committed as a whole.
void typeChinese(QWidget *box, const QString &text)
{
    // The commit replaces a selection or goes in at the cursor, and no key press or release comes
    // with it. A box that watched only keys would miss this text.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(box, &commit);
}

void pickCustomer(TfrmSPXS &w, const QString &name)
{
    // The list must be opened before the search, which runs on the list's own data set. A failed
    // QVERIFY leaves only this helper, so the test goes on without the customer and fails at its
    // next check.
    w.SpeedButton1Click();
    QVERIFY(ui(w).ghsgrid()->dataSet()->Locate(QStringLiteral("khmc"), name));
    w.DBGridListDblClick();
}

// The bill of the shop's main case: 3 music boxes at 20.00, 2 teddy bears at 50.00 rate 0.9.
void addMainLines(TfrmSPXS &w, Dialogs &dialogs, const QString &shots = QString())
{
    // Queued before the click, because the picker and both line dialogs run inside btnAddClick.
    // The lines come to 3 × 20 × 1 = 60 and 2 × 50 × 0.9 = 90, the 150 that the tests expect as
    // the amount due.
    dialogs.script << picker({TestShop::MusicBox, TestShop::TeddyBear},
                             shots.isEmpty() ? QString() : shots + QStringLiteral("_picker.png"))
                   << lineInput({TestShop::MusicBox, "3", "1", "20"})
                   << lineInput({TestShop::TeddyBear, "2", "0.9", "50"},
                                shots.isEmpty() ? QString() : shots + QStringLiteral("_line.png"));
    w.btnAddClick();
}

// One text for the rows a save could touch: bills, their lines, held lines, the tempxsph rows and
// both stock figures. Each query is ordered, so equal data gives equal text. Columns not listed
// here, such as cbj in kc, can change without being noticed.
QString snapshot()
{
    return TestDb::snapshot({
        "select id, kh, yfje, sfje, yhje from lsxsd order by id",
        "select xsid, spid, sl, zje from lsxssp order by xsid, spid",
        "select djh, spid, sl, zje from shsp order by djh, spid",
        "select djh, spid, sl, lr from tempxsph order by djh, spid",
        "select spid, ck, sl, xssl from kc order by spid, ck",
        "select id, kc from spxx order by id",
    });
}

} // namespace

// Qt Test runs the slots in the order declared. The class has no members of its own; each slot
// builds its own TestEnv, while globals such as CurBillNo outlive a test and are set again where a
// slot depends on them.
class TestSpxs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void saveWithDiscountThenNewBill();
    void refusedSaves();
    void abandoningDeletesHeldLines();
    void lineDialog();
    void previewVariables();
    void todaysSales();
    void customerChoiceAndKeys();
    void customerKeptByKeysThatLeaveTheText();
    void numbersShowWhole();
    void pickerKeysAddTheGoodsUnderTheCursor();
    void installedForTheDispatcher();
};

// Takes one bill from an empty window through a discounted save and its reprints, then starts a
// second bill from the same window and leaves part of it owing. The steps build on each other, so
// their order matters.
void TestSpxs::saveWithDiscountThenNewBill()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Fixture fx(env);
    Dialogs dialogs;
    TfrmSPXS w;
    QCOMPARE(w.size(), QSize(861, 630));
    // The first bill of the day ends in 0001; the new bill started further down must get 0002.
    QCOMPARE(ui(w).xsdh()->text(), QStringLiteral("XS070105010001"));
    QCOMPARE(ui(w).Edit1()->text(), QStringLiteral("散客"));   // the default customer
    QVERIFY(!w.linesLoaded());
    pickCustomer(w, QStringLiteral("星光商贸"));
    QCOMPARE(CurCustomerId, TestShop::Customer);
    QVERIFY(!ui(w).ghspanel()->isHidden());
    QCOMPARE(ui(w).Label_xcje()->text(), QStringLiteral("相差金额：0.00元"));
    ui(w).bz()->setText(QStringLiteral("送货上门"));

    addMainLines(w, dialogs, QStringLiteral("xs"));
    QVERIFY(dialogs.script.isEmpty());
    QCOMPARE(w.lines()->recordCount(), 2);
    QCOMPARE(ui(w).yfje()->value(), Currency(150));
    QCOMPARE(ui(w).sfje()->value(), Currency(150));
    QVERIFY(w.lineButtonsShown());
    // Warehouse and date are locked while the bill has lines. The picker offers the stock of one
    // warehouse, so a change now would leave held lines that belong to another one.
    QVERIFY(!ui(w).ComboBox1()->isEnabled());
    QVERIFY(!ui(w).DateTimePicker1()->isEnabled());
    // Column 8 is addressed by position, so moving the grid's columns means changing the index.
    // The footer sums the line amounts, 60 + 90.
    QCOMPARE(ui(w).DBGridEh2()->footerText(8, 0), QStringLiteral("￥150.00"));
    w.show();
    w.grab().save(screenshotPath(QStringLiteral("xs_entering.png")));

    // Paid 100 of 150, the rest granted.
    ui(w).sfje()->setValue(Currency(100));
    // Expectations must be in place before the click. The text may be a part of the message, as
    // the later cases with the shorter wording show.
    env.msgs().expect(QStringLiteral("商品销售单保存后不能再修改，是否确定保存?"), Msg::Yes);
    dialogs.script << difference(true, QStringLiteral("xs_difference.png"));
    // By the time the print is up the bill is booked in the window too: leaving asks nothing.
    bool savedWhilePrinting = false;
    // This takes the place of the Fixture's sink for the rest of the test, so it has to add to
    // fx.previews itself or the counts below would be wrong. The window's state is read here,
    // while the save is still inside its print.
    Report::setPreviewSink([&](const Report::PreparedReport &r) {
        fx.previews << r;
        savedWhilePrinting = w.saved() && !ui(w).btnSave()->isEnabled();
    });
    QVERIFY(w.btnSaveClick());
    QVERIFY(savedWhilePrinting);
    QVERIFY(env.msgs().pending().isEmpty());
    const QString no = QStringLiteral("XS070105010001");
    // The three amounts must add up: 150 due = 100 paid + 50 granted, so nothing of this bill is
    // left as debt.
    QCOMPARE(money("select yfje from lsxsd where id=?", {no}), Currency(150));
    QCOMPARE(money("select sfje from lsxsd where id=?", {no}), Currency(100));
    QCOMPARE(money("select yhje from lsxsd where id=?", {no}), Currency(50));
    QCOMPARE(count("select count(*) from lsxssp where xsid=?", {no}), 2);
    QCOMPARE(TestDb::scalar("select bz from lsxsd where id=?", {no}).toString(), QStringLiteral("送货上门"));
    // The held lines have moved: two rows are now in lsxssp and none remain in shsp.
    QCOMPARE(count("select count(*) from shsp"), 0);
    QCOMPARE(ui(w).bz()->maxLength(), RemarkLength);
    // The logged amount is the 100 paid, not the 150 due.
    QCOMPARE(TestDb::scalar("select 类型 from usys_log where 应用名称='商品销售'").toString(),
             QStringLiteral("待审核单:XS070105010001,共2商品。金额:100元。"));
    QCOMPARE(w.discount(), Currency(50));
    QCOMPARE(PromptText, QString());

    // The print after the save: approved, the discount as remark, no debt in the amounts line.
    QCOMPARE(fx.previews.size(), 1);
    const QString printed = allText(fx.previews.first());
    QVERIFY2(printed.contains(QStringLiteral("[已审核]")), qPrintable(printed));
    QVERIFY(printed.contains(QStringLiteral("此单优惠:50元")));
    QVERIFY(printed.contains(QStringLiteral("应付:壹佰伍拾圆整，实付:壹佰圆整。")));
    // With the open 50 granted as discount the customer owes nothing, so the amounts line ends
    // after the paid sum.
    QVERIFY(!printed.contains(QStringLiteral("总欠款")));
    QVERIFY(printed.contains(QStringLiteral("备注:送货上门")));
    QVERIFY(printed.contains(QStringLiteral("音乐盒")) && printed.contains(QStringLiteral("泰迪熊")));
    // The till's 补打小票 and the sales bill query print the booked bill exactly as its save did.
    {
        // Both windows live only in this block, so they are gone before keys are sent to the sales
        // window again. The widgets are looked up by object name, which must therefore stay as it
        // is.
        Tfrmposxp reprint;
        reprint.show();
        auto *list = reprint.findChild<QTreeWidget *>(QStringLiteral("ListView1"));
        const auto found = list->findItems(no, Qt::MatchExactly, 0);
        QCOMPARE(found.size(), 1);
        list->setCurrentItem(found.first());
        reprint.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
        Tfrmxscx query;
        query.show();
        QVERIFY(query.ADOQuery1->Locate(QStringLiteral("id"), no));
        query.btndjmx->click();
        QCOMPARE(fx.previews.size(), 3);
        QCOMPARE(allText(fx.previews.at(1)), printed);
        QCOMPARE(allText(fx.previews.at(2)), printed);
        // Takes the two extra prints off again, so that the counts further down go on from one.
        fx.previews.removeLast();
        fx.previews.removeLast();
    }

    // Saved: entry inert until "新单据(F1)", the lines still shown, closing asks nothing.
    QVERIFY(w.saved());
    QCOMPARE(w.lines()->recordCount(), 2);
    // Everything that could alter a booked bill must be off, since the save told the user that it
    // can no longer be changed.
    for (QWidget *x : std::initializer_list<QWidget *>{ui(w).btnAdd(), ui(w).btnSave(), ui(w).yfje(), ui(w).sfje(), ui(w).Edit1(), ui(w).ComboBox1(),
                                                       ui(w).DateTimePicker1(), ui(w).ComboBoxjbr(), ui(w).ysdh(), ui(w).bz()})
        QVERIFY2(!x->isEnabled(), qPrintable(x->objectName()));
    QVERIFY(!w.lineButtonsShown());
    // Without an active window the keys below would do nothing for the wrong reason, and the check
    // that they open no dialog would prove nothing.
    QVERIFY(activate(w));
    const int dialogsBefore = int(dialogs.seen.size());
    for (int key : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5})
        QTest::keyClick(&w, Qt::Key(key));
    QCOMPARE(int(dialogs.seen.size()), dialogsBefore);
    QCOMPARE(count("select count(*) from lsxsd"), 1);
    w.grab().save(screenshotPath(QStringLiteral("xs_saved.png")));
    // "打印单据(F9)" of the saved bill prints what was stored, not what the boxes say now.
    ui(w).bz()->setText(QStringLiteral("改过的备注"));
    // The remark was changed in the box just before, so finding the old text in the print shows
    // that it was read from the stored bill.
    ui(w).btnPrint()->click();
    QCOMPARE(fx.previews.size(), 2);
    const QString reprinted = allText(fx.previews.last());
    QVERIFY2(reprinted.contains(QStringLiteral("备注:送货上门")), qPrintable(reprinted));
    QVERIFY(reprinted.contains(QStringLiteral("泰迪熊")));
    // Put back because the next bill takes its remark over from the box, which is checked after
    // F1.
    ui(w).bz()->setText(QStringLiteral("送货上门"));

    // The buttons' keys: F9 prints the saved bill again, F1 starts the next bill.
    QVERIFY(activate(w));
    QTest::keyClick(&w, Qt::Key_F9);
    QCOMPARE(fx.previews.size(), 3);
    QVERIFY(allText(fx.previews.last()).contains(QStringLiteral("泰迪熊")));
    fx.previews.removeLast();
    ui(w).ysdh()->setText(QString());
    QTest::keyClick(&w, Qt::Key_F1);
    QVERIFY(!w.saved());
    // A new bill gets the next number and zero amounts but keeps customer, remark, warehouse and
    // date, so a run of bills for one customer needs no retyping.
    QCOMPARE(ui(w).xsdh()->text(), QStringLiteral("XS070105010002"));
    QCOMPARE(ui(w).yfje()->text(), QStringLiteral("￥0.00"));
    QCOMPARE(ui(w).sfje()->text(), QStringLiteral("￥0.00"));
    QCOMPARE(ui(w).ysdh()->text(), QString());
    QCOMPARE(ui(w).Edit1()->text(), QStringLiteral("星光商贸"));
    QCOMPARE(ui(w).bz()->text(), QStringLiteral("送货上门"));
    QCOMPARE(ui(w).ComboBox1()->currentText(), QStringLiteral("主仓库"));
    QCOMPARE(ui(w).DateTimePicker1()->date(), Day);
    QCOMPARE(BillStateCaption, QStringLiteral("[未审核]"));
    QVERIFY(ui(w).btnSave()->isEnabled() && ui(w).btnAdd()->isEnabled() && ui(w).ComboBox1()->isEnabled());

    // A second bill owed: the saved bill's amounts line names the debt.
    addMainLines(w, dialogs);
    ui(w).sfje()->setValue(Currency(100));
    env.msgs().expect(QStringLiteral("是否确定保存"), Msg::Yes);
    dialogs.script << difference(false);
    QVERIFY(w.btnSaveClick());
    QCOMPARE(money("select yhje from lsxsd where id='XS070105010002'"), Currency());
    // The first bill adds 150 - 100 - 50 = 0 to the debt and the second 150 - 100 - 0 = 50. A
    // granted discount counts like a payment here.
    QCOMPARE(GetCustomerDebt(TestShop::Customer), Currency(50));
    QVERIFY(allText(fx.previews.last()).contains(QStringLiteral("总欠款:50元。")));
    QCOMPARE(ui(w).Label_xcje()->text(), QStringLiteral("客户欠款：50元"));
    w.close();   // saved: no question
    QVERIFY(!w.isVisible());
}

// Goes through the ways a save can be refused and checks that each leaves the bill open and the
// tables as they were.
void TestSpxs::refusedSaves()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Fixture fx(env);
    Dialogs dialogs;
    TfrmSPXS w;
    // Typed but not picked.
    ui(w).Edit1()->setText(QStringLiteral("星光"));
    w.Edit1KeyUp();
    env.msgs().expect(QStringLiteral("客户不存在，请确认!"));
    QVERIFY(!w.btnSaveClick());
    // No lines loaded: nothing happens.
    pickCustomer(w, QStringLiteral("星光商贸"));
    QVERIFY(!w.btnSaveClick());

    addMainLines(w, dialogs);
    // Taken with the two held lines in place, so it also shows whether a refused save loses them.
    const QString before = snapshot();
    // Declined, then the difference dialog cancelled.
    env.msgs().expect(QStringLiteral("是否确定保存"), Msg::No);
    QVERIFY(!w.btnSaveClick());
    // Paying less than the 150 due is what brings up the difference dialog after the question.
    // Further down the amount is set back to 150, and the script needs no step there.
    ui(w).sfje()->setValue(Currency(100));
    env.msgs().expect(QStringLiteral("是否确定保存"), Msg::Yes);
    dialogs.script << [](QDialog &d) -> int { d.reject(); return d.result(); };
    QVERIFY(!w.btnSaveClick());
    // A goods item whose stock row went away: named, nothing written, still entering.
    QVERIFY(TestDb::exec("delete from kc where spid=? and ck=?", {TestShop::TeddyBear, TestShop::MainWarehouse}));
    // A second baseline after the test's own delete. Compared with the first one, the missing kc
    // row itself would count as a change.
    const QString withoutRow = snapshot();
    ui(w).sfje()->setValue(Currency(150));
    env.msgs().expect(QStringLiteral("是否确定保存"), Msg::Yes);
    env.msgs().expect(QStringLiteral("泰迪熊（0201001）在仓库“主仓库”中没有库存记录"));
    QVERIFY(!w.btnSaveClick());
    QCOMPARE(snapshot(), withoutRow);
    QVERIFY(!w.saved());
    QVERIFY(ui(w).btnSave()->isEnabled());
    QVERIFY(fx.previews.isEmpty());
    // The row comes back with the sl and xssl it had, so the snapshot can match the first one
    // again. That comparison covers all the refused saves above.
    QVERIFY(TestDb::exec("insert into kc(spid, ck, sl, cbj, xssl) values(?, ?, 5, 30, 0)",
                         {TestShop::TeddyBear, TestShop::MainWarehouse}));
    QCOMPARE(snapshot(), before);
    QVERIFY(env.msgs().pending().isEmpty());

    // Closing, Yes, and the save declined: the window stays.
    env.msgs().expect(QStringLiteral("当前单据未保存，是否保存?"), Msg::Yes);
    env.msgs().expect(QStringLiteral("是否确定保存"), Msg::No);
    w.show();
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    env.msgs().expect(QStringLiteral("当前单据未保存，是否保存?"), Msg::Cancel);
    QVERIFY(!w.close());
    // Neither attempt to leave may drop the held lines; only the answer No does that.
    QCOMPARE(count("select count(*) from shsp"), 2);
}

// Held lines are real rows in shsp from the moment they are added, so giving up a bill has to
// delete them. Both ways out are tried, closing the window and leaving the picker, each with a
// window of its own.
void TestSpxs::abandoningDeletesHeldLines()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Fixture fx(env);
    Dialogs dialogs;
    {
        TfrmSPXS w;
        addMainLines(w, dialogs);
        QCOMPARE(count("select count(*) from shsp where djh='XS070105010001'"), 2);
        // No means leaving without saving: the close succeeds and the rows go, while Cancel would
        // keep both.
        env.msgs().expect(QStringLiteral("当前单据未保存，是否保存?"), Msg::No);
        w.show();
        QVERIFY(w.close());
        QCOMPARE(count("select count(*) from shsp"), 0);
    }
    {
        // A second picker run cancelled with No takes the first run's lines too.
        TfrmSPXS w;
        dialogs.script << picker({TestShop::MusicBox}) << lineInput({TestShop::MusicBox, "1", "1", ""});
        w.btnAddClick();
        // The price was left as offered, so the amount is 1 × 35 × 1.
        QCOMPARE(ui(w).yfje()->value(), Currency(35));   // the retail price offered
        bool lineButtons = false;
        // The button states are noted here and checked after the click, because the picker exists
        // only while the step runs. QVERIFY cannot stand in this lambda, as it returns without a
        // value.
        dialogs.script << [&lineButtons](QDialog &d) -> int {
            auto &p = static_cast<TfrmLssp &>(d);
            lineButtons = ui(p).btnModi()->isEnabled() && ui(p).btnDel()->isEnabled();
            p.btnExitClick();
            return p.result();
        };
        env.msgs().expect(QStringLiteral("所选商品未保存，是否保存?"), Msg::No);
        w.btnAddClick();
        QVERIFY(lineButtons);
        QCOMPARE(count("select count(*) from shsp"), 0);
        // With the lines gone the bill is back at its start: amount zero, warehouse free to
        // change, and no question on closing.
        QVERIFY(!w.hasLines());
        QVERIFY(ui(w).ComboBox1()->isEnabled());
        QCOMPARE(ui(w).yfje()->value(), Currency());
        w.close();   // no lines: no question
    }
}

// Uses the line dialog alone, without the sales window, so the bill number and date it works with
// are set here by hand.
void TestSpxs::lineDialog()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Fixture fx(env);
    BillDate = QDateTime(Day, QTime(10, 0));
    CurBillNo = QStringLiteral("XS070105010001");
    BillLineTarget line;
    line.billNo = CurBillNo;
    line.warehouseId = TestShop::MainWarehouse;
    line.spid = TestShop::TeddyBear;
    line.goodsName = QStringLiteral("泰迪熊");
    line.price = Currency(58);
    line.quantity = 2;
    line.discountRate = Currency(1);
    Tfrmxssp d(line);
    d.FormActivate();
    QCOMPARE(ui(d).Editdj()->text(), QStringLiteral("￥58.00"));
    QCOMPARE(ui(d).Editdzl()->text(), QStringLiteral("1"));
    // 58 × 2 × 1 = 116. Further down the rate 0.5 brings it to 58.
    QCOMPARE(ui(d).totalje()->text(), QStringLiteral("￥116.00"));
    QCOMPARE(ui(d).details()->currentStock->text(), QStringLiteral("5只"));
    QCOMPARE(ui(d).StatusBar1()->text(), QStringLiteral("打折率：1 为不打折,0.9 为九折！"));
    // A rate above 1 becomes "1.00"; a box without a number leaves the amount empty.
    ui(d).Editdzl()->setText(QStringLiteral("1.5"));
    d.EditdzlKeyUp();
    QCOMPARE(ui(d).Editdzl()->text(), QStringLiteral("1.00"));
    ui(d).Editdzl()->setText(QStringLiteral("0.5"));
    d.EditdzlKeyUp();
    QCOMPARE(ui(d).totalje()->text(), QStringLiteral("￥58.00"));
    ui(d).Editsl()->setText(QString());
    d.recomputeAmount();
    QCOMPARE(ui(d).totalje()->text(), QString());
    d.grab().save(screenshotPath(QStringLiteral("xs_line_dialog.png")));

    const QString before = snapshot();
    // The quantities to refuse, each with its own message. They run through one dialog in turn, so
    // each refusal must also leave it ready for the next try.
    struct Case {
        const char *qty;
        const char *message;
    };
    const Case cases[] = {{"0", "数量不能为0，请确认!"}, {"-2", "数量必须大于0，请确认!"}, {"1.5", "数量必须是整数"}};
    for (const Case &k : cases) {
        ui(d).Editsl()->setText(QString::fromUtf8(k.qty));
        env.msgs().expect(QString::fromUtf8(k.message));
        d.btnSaveClick();
        QCOMPARE(d.result(), int(QDialog::Rejected));
    }
    QCOMPARE(snapshot(), before);
    QVERIFY(env.msgs().pending().isEmpty());
    // After three refusals the same dialog still saves. The stored zje is the amount after the
    // rate, 2 × 58 × 0.5 = 58, and dzl keeps the rate itself.
    ui(d).Editsl()->setText(QStringLiteral("2"));
    d.btnSaveClick();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(money("select zje from shsp where djh=? and spid=?", {CurBillNo, TestShop::TeddyBear}), Currency(58));
    QCOMPARE(money("select dzl from shsp where djh=?", {CurBillNo}), Currency::fromString(QStringLiteral("0.5")));
}

// Checks the print job built from given values, without a window, and then the print of that job
// with and without its template.
void TestSpxs::previewVariables()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Fixture fx(env);
    // Turns the list of name and value pairs into a map for lookup by name. If a name came twice,
    // the later value would win.
    const auto vars = [](const BillPrintJob &job) {
        QMap<QString, QString> m;
        for (const auto &v : job.variables)
            m.insert(v.first, v.second);
        return m;
    };
    // The amounts are passed as the boxes show them, currency sign included, and the job has to
    // turn them into Chinese capital amounts for the yfje line.
    SalesPreviewInput in;
    in.warehouse = QStringLiteral("主仓库");
    in.date = Day;
    in.billNo = QStringLiteral("XS070105010001");
    in.dueText = QStringLiteral("￥150.00");
    in.paidText = QStringLiteral("￥100.00");
    in.handler = QStringLiteral("张三");
    in.operatorName = QStringLiteral("admin");
    in.customerName = QStringLiteral("星光商贸");
    in.customerId = TestShop::Customer;
    in.state = QStringLiteral("[未审核]");
    in.note = QStringLiteral("下周送货");
    // The customer's own note is not the bill's remark.
    QVERIFY(TestDb::exec("update khxx set bz=' 老客户 ' where id=?", {TestShop::Customer}));
    // An older bill with 30 due and 10 paid, which leaves the 20 of earlier debt used below.
    QVERIFY(TestDb::exec("insert into lsxsd(id, kh, ck, yfje, sfje, yhje) values('XS070104010001', ?, 1, 30, 10, 0)", {TestShop::Customer}));
    // No line table is given, as only the variables are looked at here.
    BillPrintJob job = SalesPreviewJob(in, nullptr);
    QMap<QString, QString> v = vars(job);
    QCOMPARE(job.templateName, QStringLiteral("xsdd.rmf"));
    QCOMPARE(int(job.company), int(CompanyVariables::IssuerAndShortName));
    QCOMPARE(job.state.value_or(QString()), QStringLiteral("[未审核]"));
    QCOMPARE(v.value("ck"), QStringLiteral("主仓库"));
    QCOMPARE(v.value("rq"), QStringLiteral("2007-01-05"));
    QCOMPARE(v.value("dh"), QStringLiteral("XS070105010001"));
    // Entering, underpaid: the debt the bill would leave on top of the 20 owed.
    QCOMPARE(v.value("yfje"), QStringLiteral("应付:壹佰伍拾圆整，实付:壹佰圆整，总欠款:70元。"));
    QCOMPARE(v.value("sfje"), QStringLiteral("￥100.00"));
    QCOMPARE(v.value("khmc"), QStringLiteral("星光商贸"));
    QCOMPARE(v.value("lxr"), QStringLiteral("赵先生"));
    QCOMPARE(v.value("lxdh"), QStringLiteral("13800000000"));
    QCOMPARE(v.value("lxdz"), QStringLiteral("广州市天河区"));
    QCOMPARE(v.value("bz"), QStringLiteral("下周送货"));
    QCOMPARE(v.value("jbr"), QStringLiteral("张三"));
    QCOMPARE(v.value("czy"), QStringLiteral("admin"));
    QVERIFY(v.contains("sm"));

    // The walk-in customer: shown, with the plain amounts line.
    in.customerName = QStringLiteral("散客");
    in.customerId = TestShop::WalkInCustomer;
    in.state = QStringLiteral("[已审核]");
    // The same 150 and 100 now give no debt part, although 50 is unpaid.
    QCOMPARE(vars(SalesPreviewJob(in, nullptr)).value("yfje"), QStringLiteral("应付:壹佰伍拾圆整，实付:壹佰圆整。"));
    // A table with a column but no rows: a bill without lines still prints.
    Report::MemoryTable noLines({"spid"});
    QVERIFY(PrintBill(SalesPreviewJob(in, &noLines), nullptr));
    QCOMPARE(fx.previews.size(), 1);

    // A missing template: its message, nothing shown.
    QVERIFY(QFile::remove(env.path(QStringLiteral("report/xsdd.rmf"))));
    env.msgs().expect(QStringLiteral("report\\xsdd.rmf文件不存在！"));
    QVERIFY(!PrintBill(SalesPreviewJob(in, &noLines), nullptr));
    QCOMPARE(env.msgs().messages().last().icon, Msg::Icon::Error);
    QCOMPARE(fx.previews.size(), 1);
}

// Fills the day's sales directly in the tables and checks the second page: which bills it lists,
// the lines of the current one, and its print.
void TestSpxs::todaysSales()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Fixture fx(env);
    const char *insert = "insert into lsxsd(id, kh, ck, xsrq, jbr, zt, czy, yfje, sfje, yhje, bz)"
                         " values(?, ?, 1, ?, ?, ?, 'admin', ?, ?, 0, ?)";
    // Four bills test the day's filter: one with a plain date, one with a time of day and zt set
    // to pos, one from the day before that must stay out, and one whose handler number 77 has no
    // employee. Three remain.
    QVERIFY(TestDb::exec(insert, {"XS070105010001", TestShop::Customer, "2007-01-05", TestShop::Employee, QVariant(), 150, 100, " 月结 "}));
    QVERIFY(TestDb::exec(insert, {"XS070105010002", TestShop::WalkInCustomer, "2007-01-05 18:30:00", TestShop::SecondEmployee, "pos", 35, 35, QVariant()}));
    QVERIFY(TestDb::exec(insert, {"XS070104010001", TestShop::Customer, "2007-01-04", TestShop::Employee, QVariant(), 10, 10, QVariant()}));
    QVERIFY(TestDb::exec(insert, {"XS070105010003", TestShop::Customer, "2007-01-05", 77, QVariant(), 10, 10, QVariant()}));
    // The line amounts are 3 × 20 × 1 = 60 and 2 × 50 × 0.9 = 90, together the 150 of the bill.
    QVERIFY(TestDb::exec("insert into lsxssp(xsid, spid, dj, sl, zje, dzl, zhje) values('XS070105010001', ?, 20, 3, 60, 1, 60)", {TestShop::MusicBox}));
    QVERIFY(TestDb::exec("insert into lsxssp(xsid, spid, dj, sl, zje, dzl, zhje)"
                         " values('XS070105010001', ?, 50, 2, 90, 0.9, 90)",
                         {TestShop::TeddyBear}));

    TfrmSPXS w;
    w.PageControl1Change(1);
    QCOMPARE(ui(w).PageControl1()->currentIndex(), 1);
    // Every booked sale of the day, also the one whose handler row is gone.
    QCOMPARE(w.todaySales()->recordCount(), 3);
    QVERIFY(w.todaySales()->Locate(QStringLiteral("id"), QStringLiteral("XS070105010002")));
    QCOMPARE(w.todaySales()->fieldByName(QStringLiteral("djlx"))->asString(), QStringLiteral("POS销售"));
    // Moves to the first bill, and the lines below follow it. It stays the current row and is
    // therefore the one printed at the end.
    QVERIFY(w.todaySales()->Locate(QStringLiteral("id"), QStringLiteral("XS070105010001")));
    QCOMPARE(w.todayLines()->recordCount(), 2);
    QVERIFY(activate(w));
    w.grab().save(screenshotPath(QStringLiteral("xs_today.png")));
    // At the window's size the day's list shows every column, bill type and handler too.
    for (const char *field : {"id", "xsrq", "yhje", "djlx", "ygmc"})
        QVERIFY2(cutCells(ui(w).DBGridList(), field).isEmpty(),
                 qPrintable(cutCells(ui(w).DBGridList(), field).join(" / ")));
    // The lines show their rate beside price and quantity, as the printed bill does: 50 × 2 at
    // 0.9 is the 90 charged.
    DataGrid *lines = ui(w).DBGridDetail();
    const int rate = lines->findColumn(QStringLiteral("dzl"));
    QVERIFY(rate >= 0);
    QCOMPARE(lines->column(rate).title, QStringLiteral("折扣率"));
    // The rate must stand directly before the amount it leads to.
    QCOMPARE(rate + 1, lines->findColumn(QStringLiteral("zje")));
    QVERIFY(w.todayLines()->Locate(QStringLiteral("spid"), TestShop::TeddyBear));
    QCOMPARE(Currency::fromVariant(w.todayLines()->fieldByName(QStringLiteral("dzl"))->value()),
             Currency::fromDouble(0.9));
    for (const char *field : {"dj", "sl", "dzl", "zje"})
        QVERIFY2(cutCells(lines, field).isEmpty(), qPrintable(cutCells(lines, field).join(" / ")));

    // F9 here only while the first page's line buttons are up; the print itself is the button's.
    QTest::keyClick(&w, Qt::Key_F9);
    QVERIFY(fx.previews.isEmpty());
    w.btnPrint1Click();
    QCOMPARE(fx.previews.size(), 1);
    const QString printed = allText(fx.previews.first());
    // The bill still has 50 open, yet this print names no debt, and it carries no approval state
    // either.
    QVERIFY2(printed.contains(QStringLiteral("应付:壹佰伍拾圆整，实付:壹佰圆整。")), qPrintable(printed));
    QVERIFY(printed.contains(QStringLiteral("XS070105010001")));
    QVERIFY(printed.contains(QStringLiteral("音乐盒")));
    QVERIFY(!printed.contains(QStringLiteral("[未审核]")) && !printed.contains(QStringLiteral("[已审核]")));

    // The missing template is named by its full path.
    QVERIFY(QFile::remove(env.path(QStringLiteral("report/xsdd.rmf"))));
    env.msgs().expect(QDir::toNativeSeparators(env.path(QStringLiteral("report/xsdd.rmf"))) + QStringLiteral("文件不存在！"));
    w.btnPrint1Click();
    QCOMPARE(fx.previews.size(), 1);
    QVERIFY(env.msgs().pending().isEmpty());
}

// Covers choosing a customer by typing, the debt shown for that customer, and the function keys
// that work on the lines.
void TestSpxs::customerChoiceAndKeys()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Fixture fx(env);
    Dialogs dialogs;
    // 100 due and 60 paid, so the customer owes 40 before anything is entered.
    QVERIFY(TestDb::exec("insert into lsxsd(id, kh, ck, yfje, sfje, yhje) values('XS070104010001', ?, 1, 100, 60, 0)", {TestShop::Customer}));
    TfrmSPXS w;
    w.show();
    // Typing lists the matches; Enter then picks from the list.
    ui(w).Edit1()->clear();
    QTest::keyClicks(ui(w).Edit1(), QStringLiteral("xg"));
    // Typing drops the walk-in customer at once. Until a name is picked, the number 0 stands for
    // no customer.
    QCOMPARE(CurCustomerId, 0);
    QVERIFY(!ui(w).ghsgrid()->isHidden());
    QCOMPARE(ui(w).Edit1()->text(), QStringLiteral("xg"));
    QVERIFY(ui(w).ghsgrid()->dataSet()->active());
    QCOMPARE(ui(w).ghsgrid()->dataSet()->recordCount(), 1);
    ui(w).ghsgrid()->btnOK->click();
    QCOMPARE(ui(w).Edit1()->text(), QStringLiteral("星光商贸"));
    QCOMPARE(CurCustomerId, TestShop::Customer);
    QVERIFY(ui(w).ghsgrid()->isHidden());
    QCOMPARE(ui(w).label_yfje()->text(), QStringLiteral("应付金额：100元"));
    QCOMPARE(ui(w).Label_xcje()->text(), QStringLiteral("客户欠款：40元"));
    // A payment of 50 against the 40 owed turns the debt into 10 paid in advance. The customer is
    // picked again below, after which the label shows the new balance.
    QVERIFY(TestDb::exec("insert into khfk(id, kh, fkje) values('KF070105010001', ?, 50)", {TestShop::Customer}));
    w.DBGridListDblClick();
    QCOMPARE(ui(w).Label_xcje()->text(), QStringLiteral("客户预存：10元"));

    // F2 opens the picker; with lines F3 opens the line dialog and F4 deletes at once.
    QVERIFY(activate(w));
    dialogs.script << picker({TestShop::MusicBox}) << lineInput({TestShop::MusicBox, "2", "1", ""});
    QTest::keyClick(&w, Qt::Key_F2);
    QCOMPARE(w.lines()->recordCount(), 1);
    // The quantity typed here replaces the 2 of the line; it is not added to it.
    dialogs.script << lineInput({TestShop::MusicBox, "4", "1", ""});
    QTest::keyClick(&w, Qt::Key_F3);
    QCOMPARE(count("select sl from shsp"), 4);
    QTest::keyClick(&w, Qt::Key_F9);
    QCOMPARE(fx.previews.size(), 1);
    QTest::keyClick(&w, Qt::Key_F4);
    QCOMPARE(count("select count(*) from shsp"), 0);
    QVERIFY(!w.lineButtonsShown());
    QVERIFY(ui(w).ComboBox1()->isEnabled());
    QVERIFY(dialogs.script.isEmpty());
    // The picker offers only goods in stock in the warehouse.
    QStringList offered;
    dialogs.script << [&offered](QDialog &d) -> int {
        auto &p = static_cast<TfrmLssp &>(d);
        for (int r = 0; r < p.goods()->recordCount(); ++r) {
            // Record numbers start at 1, hence r + 1.
            p.goods()->setRecNo(r + 1);
            offered << p.goods()->fieldByName(QStringLiteral("id"))->asString();
        }
        // Left by a plain reject, with nothing added, so no message has to be expected.
        p.reject();
        return p.result();
    };
    w.btnAddClick();
    QCOMPARE(offered, QStringList({TestShop::MusicBox, TestShop::TeddyBear}));
    QVERIFY(dialogs.script.isEmpty());
}

// The customer box and the chosen customer agree: keys that leave the text alone (F2 and the
// release that follows the picker, arrows, F5) keep the choice; an edit drops it, and a name
// typed in full is that customer.
void TestSpxs::customerKeptByKeysThatLeaveTheText()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Fixture fx(env);
    Dialogs dialogs;
    TfrmSPXS w;
    QVERIFY(activate(w));
    ui(w).Edit1()->setFocus();
    QCOMPARE(ui(w).Edit1()->text(), QStringLiteral("散客"));
    QCOMPARE(CurCustomerId, TestShop::WalkInCustomer);
    dialogs.script << picker({TestShop::MusicBox}) << lineInput({TestShop::MusicBox, "1", "1", ""});
    // keyClick sends press and release. The picker runs inside the press, so the release reaches
    // the customer box only after the picker has closed, and it must not be taken for an edit.
    QTest::keyClick(ui(w).Edit1(), Qt::Key_F2);
    QVERIFY(dialogs.script.isEmpty());
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End, Qt::Key_Shift})
        QTest::keyClick(ui(w).Edit1(), key);
    QCOMPARE(CurCustomerId, TestShop::WalkInCustomer);
    // Getting as far as this question shows that the customer still counts as chosen; otherwise
    // the save would have stopped at the message that the customer does not exist.
    env.msgs().expect(QStringLiteral("商品销售单保存后不能再修改，是否确定保存?"), Msg::No);
    QTest::keyClick(ui(w).Edit1(), Qt::Key_F5);
    QVERIFY(env.msgs().pending().isEmpty());

    pickCustomer(w, QStringLiteral("星光商贸"));
    QVERIFY(!ui(w).ghspanel()->isHidden());
    ui(w).Edit1()->setFocus();
    ui(w).Edit1()->end(false);
    // Removes the last character of the name. That is an edit, so the choice and the customer
    // panel go with it.
    QTest::keyClick(ui(w).Edit1(), Qt::Key_Backspace);
    QCOMPARE(CurCustomerId, 0);
    QVERIFY(ui(w).ghspanel()->isHidden());
    // Completes the name again without a key. The full match alone is enough to choose the
    // customer.
    typeChinese(ui(w).Edit1(), QStringLiteral("贸"));
    QCOMPARE(ui(w).Edit1()->text(), QStringLiteral("星光商贸"));
    QCOMPARE(CurCustomerId, TestShop::Customer);
    QCOMPARE(CurCustomerName, QStringLiteral("星光商贸"));
    ui(w).Edit1()->selectAll();
    typeChinese(ui(w).Edit1(), QStringLiteral("星光"));
    QCOMPARE(CurCustomerId, 0);
    env.msgs().expect(QStringLiteral("客户不存在，请确认!"));
    QTest::keyClick(ui(w).Edit1(), Qt::Key_F5);
    QVERIFY(env.msgs().pending().isEmpty());
    QCOMPARE(count("select count(*) from lsxsd"), 0);
    // The line added through F2 is still held, so closing asks.
    env.msgs().expect(QStringLiteral("当前单据未保存，是否保存?"), Msg::No);
    QVERIFY(w.close());
}

// At the windows' default sizes, amounts, stock counts and bill numbers show whole.
void TestSpxs::numbersShowWhole()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Fixture fx(env);
    CurWarehouseId = TestShop::MainWarehouse;
    CurBillNo = QStringLiteral("XS070105010001");
    // Wide values go in before the windows are built: a six-digit stock, a price of 99999.99, and
    // a line of 100 × 99999 = 9999900.
    QVERIFY(TestDb::exec("update kc set sl=123456 where spid=?", {TestShop::MusicBox}));
    QVERIFY(TestDb::exec("update spxx set sj=99999.99 where id=?", {TestShop::MusicBox}));
    QVERIFY(WriteSalesLine(CurBillNo, true, TestShop::MusicBox, 100, Currency(99999), Currency(1), BillDate).ok);
    BillLineTarget bill;
    bill.billNo = CurBillNo;
    bill.billDate = BillDate;
    bill.warehouseId = CurWarehouseId;
    TfrmLssp picker(bill);
    picker.show();
    // Waits until the window is really on screen, so that the column widths measured below are
    // those of its final layout.
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    picker.grab().save(screenshotPath(QStringLiteral("xs_picker_numbers.png")));
    for (const char *field : {"dj", "sl", "zje"})
        QVERIFY2(cutCells(ui(picker).DBGridEh1(), field).isEmpty(),
                 qPrintable(cutCells(ui(picker).DBGridEh1(), field).join(" / ")));
    for (const char *field : {"id", "sj", "kcsl"})
        QVERIFY2(cutCells(ui(picker).DBGridEh2(), field).isEmpty(),
                 qPrintable(cutCells(ui(picker).DBGridEh2(), field).join(" / ")));

    QVERIFY(TestDb::exec("insert into lsxsd(id, kh, ck, xsrq, jbr, czy, yfje, sfje, yhje)"
                         " values('XS070105010009', ?, 1, '2007-01-05', ?, 'admin', 99999.99, 99999.99, 0)",
                         {TestShop::Customer, TestShop::Employee}));
    TfrmSPXS w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.PageControl1Change(1);
    w.grab().save(screenshotPath(QStringLiteral("xs_today_numbers.png")));
    // Every column of the day's list is in view, the last ones too.
    for (const char *field : {"id", "xsrq", "khmc", "ckmc", "yfje", "sfje", "qkje", "yhje", "djlx",
                              "ygmc"})
        QVERIFY2(cutCells(ui(w).DBGridList(), field).isEmpty(),
                 qPrintable(cutCells(ui(w).DBGridList(), field).join(" / ")));
}

// A shopkeeper adds goods by keys alone: F2 takes the goods under the cursor, the arrows choose
// another one from the search box, where the focus is after each add. The line dialog is the
// real one, confirmed with Enter in its quantity box.
void TestSpxs::pickerKeysAddTheGoodsUnderTheCursor()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Fixture fx(env);
    CurWarehouseId = TestShop::MainWarehouse;
    CurBillNo = QStringLiteral("XS070105010001");
    BillLineTarget bill;
    bill.billNo = CurBillNo;
    bill.billDate = BillDate;
    bill.warehouseId = CurWarehouseId;
    TfrmLssp p(bill);
    QVERIFY(activate(p));
    QCOMPARE(p.goods()->recordCount(), 2);
    // The goods ids are read from the grid rather than written down, so the test follows the order
    // in which the picker lists them.
    const QString first = ui(p).DBGridEh2()->cellText(0, 0);
    const QString second = ui(p).DBGridEh2()->cellText(1, 0);

    ModalScript script;
    // One handler for each of the three adds: 1 for the first goods, 2 for the second, then 3 for
    // the first again.
    for (const char *qty : {"1", "2", "3"}) {
        script.on<Tfrmxssp>(QStringLiteral("quantity ") + qty, [qty](Tfrmxssp *d) {
            ui(*d).Editsl()->setText(QString::fromLatin1(qty));
            // Only the press: the release reaches the picker once the dialog has closed.
            QTest::keyPress(ui(*d).Editsl(), Qt::Key_Return);
        });
    }
    // The focus is looked up anew for the release, because the press may have opened and closed a
    // dialog and moved it. With no active window there would be no focus widget to send it to, so
    // the picker is activated first.
    const auto press = [&p](Qt::Key key) {
        QTest::keyPress(QApplication::focusWidget(), key);
        // The window manager hands the picker back its activation when the dialog closes.
        if (!QApplication::activeWindow())
            activate(p);
        QTest::keyRelease(QApplication::focusWidget(), key);
    };
    press(Qt::Key_F2);
    QCOMPARE(QApplication::focusWidget(), ui(p).Edit1());
    // The release of the Enter that confirmed the line dialog. It arrives in the search box and
    // must not add the goods a second time.
    QTest::keyRelease(ui(p).Edit1(), Qt::Key_Return);
    press(Qt::Key_Down);
    press(Qt::Key_F2);
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Return);
    // Up goes back to the first goods item, which offers its held line.
    press(Qt::Key_Up);
    press(Qt::Key_F2);
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));

    // 3, not 1 + 3: adding goods that already have a held line changes that line, so two lines
    // remain in all.
    QCOMPARE(count("select sl from shsp where spid=?", {first}), 3);
    QCOMPARE(count("select sl from shsp where spid=?", {second}), 2);
    QCOMPARE(p.lines()->recordCount(), 2);

    // After an add, the next code typed replaces the last search instead of running on from it.
    p.setLineInputRunner([](BillLineTarget &) { return false; });
    ui(p).Edit1()->setText(QStringLiteral("hk1"));
    p.DBGridEh2DblClick();
    QCOMPARE(QApplication::focusWidget(), ui(p).Edit1());
    QTest::keyClicks(ui(p).Edit1(), QStringLiteral("00001"));
    QCOMPARE(ui(p).Edit1()->text(), QStringLiteral("00001"));
}

// The dispatcher's captions reach the window through its named entry.
void TestSpxs::installedForTheDispatcher()
{
    TestEnv env;
    // Emptied first, so that the entry found below can only come from InstallShopWindows, and
    // emptied again at the end to leave no window registered. No shop is opened for this.
    AppServices::clear();
    InstallShopWindows();
    QVERIFY(AppServices::hasWindow(QStringLiteral("ShowSalesEntry")));
    AppServices::clear();
}

// Provides the main function with a QApplication, which the widgets need. The moc file is included
// after it because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestSpxs)
#include "tst_spxs.moc"
