// The till's two reading windows: the receipt reprint and the sales query.

#include "pos/posxp.h"
#include "pos/posxsqd.h"

#include "core/AppServices.h"
#include "core/WindowNames.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportPreview.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "pos/PosWindows.h"
#include "shop/Globalsjxc.h"
#include "stock/xscx.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

const QDateTime Now(QDate(2026, 6, 10), QTime(9, 30));
const QString TillSale = QStringLiteral("XS260610010001");
const QString MemberSale = QStringLiteral("XS260610010002");
const QString HeldBill = QStringLiteral("XS260610010003");
const QString EntrySale = QStringLiteral("XS20260610001");
const QString LastWeek = QStringLiteral("XS260603010001");

template <typename T> T *child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

bool header(const QString &table, const QString &id, int kh, const QString &date, bool till,
            double due, double paid, int kind = 1, const QVariant &card = QVariant())
{
    return TestDb::exec(
        QStringLiteral("insert into %1(id,kh,hykh,ck,jbr,xsrq,zt,czy,yfje,sfje,yhje,%2)"
                       " values(?,?,?,1,1,?,?,'admin',?,?,0,?)")
            .arg(table, table == QLatin1String("lsxsd") ? "fkfs" : "zffs"),
        {id, kh, card, date, till ? QVariant(QStringLiteral("pos")) : QVariant(), due, paid,
         kind});
}

bool saleLine(const QString &bill, const QString &spid, double price, int quantity, double rate)
{
    return TestDb::exec("insert into lsxssp(xsid,spid,dj,sl,zje,dzl,zhje,czy)"
                        " values(?,?,?,?,?,?,?,'admin')",
                        {bill, spid, price, quantity, price * quantity, rate,
                         price * quantity * rate});
}

// Today: a walk-in till sale of the music box 2 at 10.00 at rate 0.9 and a teddy bear, paid in
// cash with 100; a member's till sale on the card; a held bill; a sales-entry bill to the
// customer who still owes on it; a till return of one teddy bear and a sales-entry return.
// A week ago: one more till sale.
bool shop()
{
    const QString today = QStringLiteral("2026-06-10");
    return header("lsxsd", TillSale, TestShop::WalkInCustomer, today, true, 76, 100)
           && saleLine(TillSale, TestShop::MusicBox, 10, 2, 0.9)
           && saleLine(TillSale, TestShop::TeddyBear, 58, 1, 1)
           && header("lsxsd", MemberSale, TestShop::Member, today + " 23:59:59", true, 35, 35,
                     2, TestShop::MemberCard)
           && saleLine(MemberSale, TestShop::MusicBox, 35, 1, 1)
           && header("lsxsd", HeldBill, 0, today, true, 0, 0)
           && saleLine(HeldBill, TestShop::MusicBox, 35, 5, 1)
           && header("lsxsd", EntrySale, TestShop::Customer, today, false, 174, 100)
           && saleLine(EntrySale, TestShop::TeddyBear, 58, 3, 1)
           && header("lsxsd", LastWeek, TestShop::WalkInCustomer, "2026-06-03", true, 35, 35)
           && saleLine(LastWeek, TestShop::MusicBox, 35, 1, 1)
           && header("xsthd", "XT260610010001", TestShop::WalkInCustomer, today, true, 58, 58)
           && TestDb::exec("insert into xsthsp(xsid,spid,dj,sl,zje,dzl,zhje)"
                           " values('XT260610010001',?,58,1,58,1,58)", {TestShop::TeddyBear})
           && header("xsthd", "XT20260610001", TestShop::Customer, today, false, 70, 70)
           && TestDb::exec("insert into xsthsp(xsid,spid,dj,sl,zje,dzl,zhje)"
                           " values('XT20260610001',?,35,2,70,1,70)", {TestShop::MusicBox});
}

bool copyTemplates(const TestEnv &env)
{
    QDir().mkpath(env.path(QStringLiteral("report")));
    for (const char *name : {"posxs.rmf", "poshy.rmf", "xsdd.rmf"})
        if (!QFile::copy(qEnvironmentVariable("TIQ_SOURCE_DIR") + "/resources/report/" + name,
                         env.path(QStringLiteral("report/") + name)))
            return false;
    return true;
}

QString allText(const Report::PreparedReport &r)
{
    QStringList texts;
    for (int p = 0; p < r.pageCount(); ++p)
        texts << r.pageTexts(p);
    return texts.join(QLatin1Char('|'));
}

QStringList listed(QTreeWidget *list)
{
    QStringList r;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        r << list->topLevelItem(i)->text(0) + ": " + list->topLevelItem(i)->text(1);
    return r;
}

void choose(QTreeWidget *list, const QString &bill)
{
    const auto found = list->findItems(bill, Qt::MatchExactly, 0);
    QVERIFY2(found.size() == 1, qPrintable(bill));
    list->setCurrentItem(found.first());
}

QStringList rows(DataGrid *grid, const QStringList &fields)
{
    QStringList r;
    DataSet *ds = grid->dataSet();
    if (!ds->active())
        return {QStringLiteral("<closed>")};
    for (int i = 1; i <= ds->recordCount(); ++i) {
        ds->setRecNo(i);
        QStringList cells;
        for (const QString &f : fields)
            cells << ds->fieldByName(f)->displayText();
        r << cells.join(QLatin1Char(' '));
    }
    return r;
}

} // namespace

class TestPosReadingWindows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        Report::setPreviewSink({});
        Clock::reset();
        AppServices::clear();
    }
    void reprintList();
    void reprintPrints();
    void reprintAsTheSalesQuery();
    void reprintFailures();
    void salesQuery();
    void salesQueryFailure();
    void installed();
};

void TestPosReadingWindows::reprintList()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    QVERIFY(shop());
    Tfrmposxp w;
    w.show();
    auto *list = child<QTreeWidget>(w, "ListView1");
    QCOMPARE(w.windowTitle(), QStringLiteral("补打小票"));
    QCOMPARE(list->headerItem()->text(0), QStringLiteral("销售单号"));
    QCOMPARE(list->headerItem()->text(1), QStringLiteral("商品名称"));
    QCOMPARE(list->columnWidth(0), 190);
    QCOMPARE(list->columnWidth(1), 400);
    QVERIFY(!list->rootIsDecorated());
    QCOMPARE(child<QDateEdit>(w, "DateTimePicker1")->date(), Now.date());
    // The sales-entry bill and the till's two, with their goods; not the held bill.
    const QStringList today{EntrySale + ": 泰迪熊", TillSale + ": 音乐盒 泰迪熊",
                            MemberSale + ": 音乐盒"};
    QCOMPARE(listed(list), today);
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("posxp.png"))));

    // Another day with "查询"; back to today.
    child<QDateEdit>(w, "DateTimePicker1")->setDate(QDate(2026, 6, 3));
    QCOMPARE(listed(list), today);   // not before "查询"
    child<QToolButton>(w, "SpeedButton1")->click();
    QCOMPARE(listed(list), QStringList{LastWeek + ": 音乐盒"});
    child<QDateEdit>(w, "DateTimePicker1")->setDate(Now.date());
    child<QToolButton>(w, "SpeedButton1")->click();
    QCOMPARE(listed(list), today);

    // A bill booked meanwhile shows when the window is active again; the choice stays.
    choose(list, TillSale);
    QVERIFY(header("lsxsd", "XS260610010004", TestShop::WalkInCustomer, "2026-06-10", true, 35,
                   35));
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&w, &activate);
    QCOMPARE(list->topLevelItemCount(), 4);
    QCOMPARE(list->currentItem()->text(0), TillSale);

    child<QPushButton>(w, "BitBtn2")->click();
    QVERIFY(!w.isVisible());
}

// "打印" and a double click print the chosen bill: a till bill on the receipt with the kind
// paid with and the change, a sales-entry bill on its form with the customer's contacts and
// debt; nothing without a choice.
void TestPosReadingWindows::reprintPrints()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    QVERIFY(shop());
    QVERIFY(copyTemplates(env));
    QStringList previews;
    Report::setPreviewSink([&](const Report::PreparedReport &r) { previews << allText(r); });
    Tfrmposxp w;
    w.show();
    auto *list = child<QTreeWidget>(w, "ListView1");
    auto *print = child<QPushButton>(w, "BitBtn1");

    QVERIFY(!list->currentItem());
    print->click();
    QVERIFY(previews.isEmpty());

    choose(list, TillSale);
    print->click();
    QCOMPARE(previews.size(), 1);
    const QString receipt = previews.last();
    for (const char *part : {"XS260610010001", "现金", "76", "100", "24", "音乐盒", "76.00"})
        QVERIFY2(receipt.contains(QString::fromUtf8(part)), qPrintable(part + ("|" + receipt)));

    choose(list, EntrySale);
    const QRect rect = list->visualItemRect(list->currentItem());
    // The press before the double click picks the item, as a mouse does.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(previews.size(), 2);
    const QString form = previews.last();
    for (const char *part : {"XS20260610001", "星光商贸", "赵先生", "总欠款", "泰迪熊"})
        QVERIFY2(form.contains(QString::fromUtf8(part)), qPrintable(part + ("|" + form)));
    QVERIFY(env.msgs().messages().isEmpty());
}

// The same bill printed here and from the sales bill query gives the same pages.
void TestPosReadingWindows::reprintAsTheSalesQuery()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    QVERIFY(shop());
    QVERIFY(copyTemplates(env));
    QStringList previews;
    Report::setPreviewSink([&](const Report::PreparedReport &r) { previews << allText(r); });
    for (const QString &bill : {TillSale, MemberSale, EntrySale}) {
        previews.clear();
        Tfrmposxp w;
        w.show();
        choose(child<QTreeWidget>(w, "ListView1"), bill);
        child<QPushButton>(w, "BitBtn1")->click();
        Tfrmxscx q;
        q.show();
        QVERIFY(q.ADOQuery1->Locate(QStringLiteral("id"), bill));
        q.btndjmx->click();
        QCOMPARE(previews.size(), 2);
        QCOMPARE(previews[0], previews[1]);
        if (bill == MemberSale) {
            // The member's receipt names the member and the card and prints no customer's
            // contacts.
            QVERIFY2(previews[0].contains(QStringLiteral("王五")), qPrintable(previews[0]));
            QVERIFY2(previews[0].contains(QStringLiteral("会员卡号:") + TestShop::MemberCard),
                     qPrintable(previews[0]));
            QVERIFY2(!previews[0].contains(QStringLiteral("赵先生")), qPrintable(previews[0]));
        }
    }
}

void TestPosReadingWindows::reprintFailures()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    QVERIFY(shop());
    int previews = 0;
    Report::setPreviewSink([&](const Report::PreparedReport &) { ++previews; });
    Tfrmposxp w;
    w.show();
    auto *list = child<QTreeWidget>(w, "ListView1");

    // Without the template: its full name.
    choose(list, TillSale);
    env.msgs().expect(QStringLiteral("文件不存在！"));
    child<QPushButton>(w, "BitBtn1")->click();
    QVERIFY(env.msgs().pending().isEmpty());
    const Msg::Record missing = env.msgs().messages().last();
    QCOMPARE(missing.text, QDir::toNativeSeparators(env.path(QStringLiteral("report/posxs.rmf")))
                               + QStringLiteral("文件不存在！"));
    QCOMPARE(missing.caption, QStringLiteral("系统提示"));
    QCOMPARE(missing.icon, Msg::Icon::Error);
    env.msgs().clear();

    // A bill deleted since the list was read: nothing shown, nothing said; the next activation
    // drops it.
    QVERIFY(copyTemplates(env));
    QVERIFY(TestDb::exec("delete from lsxsd where id=?", {TillSale}));
    child<QPushButton>(w, "BitBtn1")->click();
    QCOMPARE(previews, 0);
    QVERIFY(env.msgs().messages().isEmpty());
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&w, &activate);
    QCOMPARE(list->topLevelItemCount(), 2);

    // A failed read: the error handler's words, the list empty, the window open; the activation
    // that follows the message reads nothing again.
    QVERIFY(TestDb::exec("drop table lsxssp"));
    env.msgs().expect(QStringLiteral("错误如下："));
    child<QToolButton>(w, "SpeedButton1")->click();
    QVERIFY(env.msgs().pending().isEmpty());
    QCOMPARE(list->topLevelItemCount(), 0);
    QApplication::sendEvent(&w, &activate);
    QCOMPARE(env.msgs().messages().size(), 1);
    QVERIFY(w.isVisible());
}

void TestPosReadingWindows::salesQuery()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    QVERIFY(shop());
    BillDate = QDateTime(QDate(2020, 1, 1), QTime());
    Tfrmposxsqd w;
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("零售查询"));
    QCOMPARE(BillDate, Now);
    QCOMPARE(child<QDateEdit>(w, "DateTimePicker1")->date(), Now.date());
    QCOMPARE(child<QDateEdit>(w, "DateTimePicker2")->date(), Now.date());
    auto *detail = child<DataGrid>(w, "DBGridEh1");
    auto *sums = child<DataGrid>(w, "DBGridEh2");
    auto *returns = child<DataGrid>(w, "DBGridEh3");
    auto *returnSums = child<DataGrid>(w, "DBGridEh4");
    auto *tabs = child<QTabWidget>(w, "PageControl1");
    auto *inner = child<QTabWidget>(w, "PageControl2");
    QCOMPARE(tabs->tabText(2), QStringLiteral("销售退货"));
    QCOMPARE(inner->tabText(0), QStringLiteral("退货明细"));
    QCOMPARE(inner->tabText(1), QStringLiteral("退货汇总"));
    QCOMPARE(inner->tabPosition(), QTabWidget::South);

    auto *query = child<QPushButton>(w, "BitBtn1");
    query->click();
    const QString mb = TestShop::MusicBox, tb = TestShop::TeddyBear;
    // The line of 2 at 10.00 at rate 0.9 is 18 in the detail and in the sums; the held bill,
    // the sales-entry bill and its return are in none of the grids.
    QCOMPARE(rows(detail, {"spid", "sl", "zhje"}),
             QStringList({mb + " 2 ￥18.00", tb + " 1 ￥58.00", mb + " 1 ￥35.00"}));
    QCOMPARE(rows(sums, {"spid", "spmc", "sl", "zje"}),
             QStringList({mb + " 音乐盒 3 ￥53.00", tb + " 泰迪熊 1 ￥58.00"}));
    QCOMPARE(rows(returns, {"spid", "sl", "zje"}), QStringList({tb + " 1 ￥58.00"}));
    QCOMPARE(rows(returnSums, {"spid", "sl", "zje"}), QStringList({tb + " 1 ￥58.00"}));
    QCOMPARE(detail->footerText(detail->findColumn("zhje"), 0), QStringLiteral("￥111.00"));
    detail->dataSet()->first();
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("posxsqd_detail.png"))));
    tabs->setCurrentIndex(2);
    inner->setCurrentIndex(1);
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("posxsqd_returnsums.png"))));

    // A period without till sales: four empty grids, no message.
    child<QDateEdit>(w, "DateTimePicker1")->setDate(QDate(2026, 5, 1));
    child<QDateEdit>(w, "DateTimePicker2")->setDate(QDate(2026, 5, 31));
    query->click();
    for (DataGrid *g : {detail, sums, returns, returnSums}) {
        QVERIFY(g->dataSet()->active());
        QVERIFY(g->dataSet()->isEmpty());
    }
    QVERIFY(env.msgs().messages().isEmpty());
    child<QPushButton>(w, "BitBtn2")->click();
    QVERIFY(!w.isVisible());
}

void TestPosReadingWindows::salesQueryFailure()
{
    TestEnv env;
    TIQ_OPEN_SHOP(env, "sqlite");
    Clock::set(Now);
    QVERIFY(shop());
    Tfrmposxsqd w;
    w.show();
    QVERIFY(TestDb::exec("drop table xsthsp"));
    env.msgs().expect(QStringLiteral("xsthsp"));
    child<QPushButton>(w, "BitBtn1")->click();
    QVERIFY(env.msgs().pending().isEmpty());
    QCOMPARE(env.msgs().messages().size(), 1);
    QVERIFY(env.msgs().messages().first().text.startsWith(QStringLiteral("错误如下：")));
    // The sales are shown; the returns' grids stay closed; the window stays open.
    QVERIFY(child<DataGrid>(w, "DBGridEh1")->dataSet()->active());
    QVERIFY(!child<DataGrid>(w, "DBGridEh3")->dataSet()->active());
    QVERIFY(!child<DataGrid>(w, "DBGridEh4")->dataSet()->active());
    QVERIFY(w.isVisible());
}

void TestPosReadingWindows::installed()
{
    AppServices::clear();
    InstallPosWindows();
    QVERIFY(AppServices::hasWindow(WindowNames::ShowPosQuery));
    QVERIFY(AppServices::hasWindow(WindowNames::ShowReceiptReprint));
}

QTEST_MAIN(TestPosReadingWindows)
#include "tst_posxp.moc"
