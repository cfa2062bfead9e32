/*
 * Tests a stock-take from the first count to the corrected stock, through the booking functions
 * directly and through the list window and its count dialog. A test opens a seeded shop, stores
 * counts, saves the header, which makes the stock-take pending, and applies it; it then reads the
 * tables back with plain SQL. Applying sets stock to the counts and books the differences as loss
 * and overflow bills with journal rows. Two invariants tie the tables together: goods totals equal
 * the sum of their stock rows, and stock equals what the journal moved. Tests that need a second
 * user run against a second connection on the same database. The pinned clock, the current user
 * name and the current stock-take number are global state shared with the windows.
 */
#include "stock/kcpd.h"
#include "stock/bsby_booking.h"
#include "stock/kcpd_booking.h"

#include "core/Globals.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/text/Clock.h"
#include "platform/text/Currency.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/WorkProgress.h"
#include "shop/Globalsjxc.h"
#include "shop/tsxx.h"
#include "support/ProgressWatch.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QScopeGuard>
#include <QTest>

namespace {

// Numbers carry the date, so this moment and the number below belong together: 070105 inside the
// number is 5 January 2007. Changing one without the other breaks the tests that expect the window
// or GetStocktakeNo to show exactly Pd.
const QDateTime Now(QDate(2007, 1, 5), QTime(10, 0));
const QString Pd = QStringLiteral("PD070105010001");

// A null reads as 0 here, because QVariant::toInt gives 0 when there is nothing to convert. A
// comparison with 0 therefore needs a row count beside it where the row's existence matters, as
// counting() does for the item counted to 0.
int count(const QString &sql, const QVariantList &values = {})
{
    return TestDb::scalar(sql, values).toInt();
}

// Amounts are compared as Currency and not as double, so that 3 x 3.38 can be checked against
// exactly 10.14.
Currency money(const QString &sql, const QVariantList &values = {})
{
    return Currency::fromVariant(TestDb::scalar(sql, values));
}

// Taken before and after a step that must change nothing; equal strings mean equal rows, since
// each query fixes its order. The journal table and the bills' prices are not in it, so a test
// that cares about those reads them itself.
QString snapshot()
{
    return TestDb::snapshot({
        "select id, state from kcpdnew order by id",
        "select pdid, spid, ckid, oldsum, pdsum from kcpdmx order by pdid, spid, ckid",
        "select id, ck, jbr, bz from bsd order by id",
        "select bsid, spid, sl from bssp order by bsid, spid",
        "select id, ck, jbr, bz from byd order by id",
        "select byid, spid, sl from bysp order by byid, spid",
        "select spid, ck, sl, cbj from kc order by spid, ck",
        "select id, kc from spxx order by id",
    });
}

// The outer coalesce lets an item with a null total pass as 0, and the inner one does the same for
// an item without stock rows. The total spans the warehouses: 6 in the first and 7 in the second
// must give 13.
bool totalsAgree()
{
    return count("select count(*) from spxx s where coalesce(s.kc,0) <>"
                 " (select coalesce(sum(k.sl),0) from kc k where k.spid=s.id)")
           == 0;
}

// Every stock row holds what the movement journal says moved into its warehouse (the opening
// stock included), and no journal row names a goods item and warehouse without a stock row.
bool stockFollowsJournal()
{
    // Journal quantities are stored unsigned by direction, so the kind decides the sign: an
    // opening row of 10 and a 'bs' row of 3 make 7. The journal keeps the warehouse by name while
    // stock rows keep its id, hence the join through ckxx.
    const QString journal = QStringLiteral(
        "(select j.spid, c.id as ck, sum(case when j.bz in ('xs', 'xt', 'bs') then -j.sl"
        " else j.sl end) as sl from tempxsph j join ckxx c on c.ckmc=j.ck group by j.spid, c.id) j");
    // Two passes are needed. The left join starts from stock rows and finds those with a wrong
    // quantity, a missing journal counting as 0; it cannot see journal rows without a stock row,
    // which the second query looks for.
    return count("select count(*) from kc k left join " + journal
                 + " on j.spid=k.spid and j.ck=k.ck where coalesce(j.sl,0)<>coalesce(k.sl,0)")
               == 0
           && count("select count(*) from " + journal
                    + " where j.sl<>0 and not exists (select 1 from kc k where k.spid=j.spid"
                      " and k.ck=j.ck)")
                  == 0;
}

// Counts as the dialog stores them (stock seen read first), the first claiming the number;
// the number the counts went to, empty when one was refused.
QString countAll(const QString &no, const QList<std::tuple<QString, int, int>> &counts,
                 Db::Connection &c = Db::shared())
{
    // The number may change on the first line, when someone else has claimed it already. Later
    // lines must follow to the number returned, or the counts of one stock-take would be split
    // over two.
    QString at = no;
    bool first = true;
    for (const auto &[spid, warehouse, counted] : counts) {
        // The stock seen is read through the same connection that stores the count, so a second
        // user's count records what that user's connection sees.
        const DraftLineWrite w = CountStocktakeLine(at, first, spid, warehouse, counted,
                                                    StocktakeCurrentStock(spid, warehouse, c), c);
        // Lines stored before a refusal stay in the table; only the return value tells the caller
        // that the list is incomplete.
        if (!w.ok) {
            qWarning("%s", qPrintable(w.error));
            return QString();
        }
        at = w.billNo;
        first = false;
    }
    return at;
}

// Counts and saves the header of a fresh stock-take under the number given.
bool countAndSave(const QString &no, const QList<std::tuple<QString, int, int>> &counts)
{
    // The comparison with the requested number makes this fail when the counts were moved to
    // another one, so callers can go on using the number they passed. The header names the main
    // warehouse even when lines were counted in others; the lines carry their own warehouse. An
    // empty string from the save means success.
    return countAll(no, counts) == no
           && SaveStocktakeHeader(no, QStringLiteral("李四"), QStringLiteral("admin"),
                                  TestShop::MainWarehouse, Now.date())
                  .isEmpty();
}

// The handler comes from the saved header, so the employee passed along is only the fallback for a
// number without one. Since countAndSave stores the second employee, bills made after it carry
// that employee's id and not the fallback's.
StocktakeResult apply(const QString &no, Db::Connection &c = Db::shared())
{
    StocktakeApply a;
    a.stocktakeNo = no;
    a.handlerId = StocktakeHandlerId(no, TestShop::Employee, c);
    a.operatorName = QStringLiteral("admin");
    a.moment = Now;
    return ApplyStocktake(a, c);
}

void addKinds()
{
    // QtTest runs a test once per row, so a test that uses this as its data function must fetch
    // "kind" and pass it to OPEN to be run on both engines.
    QTest::addColumn<QString>("kind");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

// The clock is set before a test draws a number or opens a window, because both take the date from
// it. These are macros and not functions because a failing QVERIFY returns from the function it
// stands in: inside a helper function the test itself would carry on with a connection that never
// opened.
#define OPEN(env, kind)                                                                     \
    TIQ_OPEN_SHOP(env, kind);                                                               \
    Clock::set(Now);                                                                        \
    CurUserName = QStringLiteral("admin")

// A second user's connection on the same shop.
#define OPEN_OTHER(other)                                                                   \
    Db::Connection &other = Db::second();                                                   \
    do {                                                                                    \
        QString openError;                                                                  \
        QVERIFY2(other.open(Db::shared().target(), &openError), qPrintable(openError));    \
    } while (false)

// A missing control ends the whole run through qFatal, so callers use the result without a null
// check. The pointer stays owned by the window and dies with it.
template <class T>
T *child(const QObject &w, const char *name)
{
    T *c = w.findChild<T *>(QLatin1String(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// The notice shown after a successful apply is a top-level window of its own that outlives the
// call. Removing it keeps a later search through the top-level windows from finding an old notice.
// The list is returned by value, so deleting while looping does not disturb it.
void dropNotices()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<Tfrmtsxx *>(w))
            delete w;
}

// The window's count dialog, answering with the given count.
std::function<bool(StocktakeLineTarget &)> countsAs(int counted)
{
    // Only the count is fixed when the function is made; the item, the warehouse and the stock
    // seen are taken at the call. One runner can thus serve several double clicks, as it does in
    // twoWindowsCountAtOnce.
    return [counted](StocktakeLineTarget &t) {
        const DraftLineWrite w =
            CountStocktakeLine(t.stocktakeNo, t.firstLine, t.spid, t.warehouseId, counted,
                               StocktakeCurrentStock(t.spid, t.warehouseId));
        if (!w.ok)
            qWarning("count refused: %s", qPrintable(w.error));
        // Writing the number back is how the window learns that its first count went to another
        // number. Without it the label and the global number would stay on the one somebody else
        // holds.
        t.stocktakeNo = w.billNo;
        return w.ok;
    };
}

void chooseWarehouse(Tfrmkcpd &w, int index)
{
    // Setting the index from code does not emit QComboBox's activated signal, which is reserved
    // for a user's choice, and emits no change signal when the index is already current. Calling
    // the handler directly makes the choice take effect in both cases.
    child<QComboBox>(w, "ComboBox1")->setCurrentIndex(index);
    w.ComboBox1Change();
}

void chooseCounter(Tfrmkcpd &w, int index)
{
    child<QComboBox>(w, "ComboBox2")->setCurrentIndex(index);
    w.ComboBox2Change();
}

bool selectStocktake(Tfrmkcpd &w, const QString &no)
{
    DataSet *list = w.stocktakes();
    // Record numbers start at 1. The cursor is left on the row found, and that position is the
    // real result: the list's buttons and its detail lines work on the current row. A false result
    // means that the list's present filter does not show the number.
    for (int r = 1; r <= list->recordCount(); ++r) {
        list->setRecNo(r);
        if (list->fieldByName(QStringLiteral("id"))->asString() == no)
            return true;
    }
    return false;
}

} // namespace

// QtTest calls a slot's _data partner first and then runs the slot once for each row it added. The
// slots without a partner open the shop on SQLite and run once. Each test opens its own shop
// through a local TestEnv, so none relies on what another one left behind.
class TestKcpd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void counting_data() { addKinds(); }
    void counting();
    void applyCorrectsStock_data() { addKinds(); }
    void applyCorrectsStock();
    void differencesMakeTheirBills_data();
    void differencesMakeTheirBills();
    void twoWarehouses_data() { addKinds(); }
    void twoWarehouses();
    void failedApplyChangesNothing_data();
    void failedApplyChangesNothing();
    void cancelledApplyChangesNothing_data() { addKinds(); }
    void cancelledApplyChangesNothing();
    void applyBesideAnotherWindow_data() { addKinds(); }
    void applyBesideAnotherWindow();
    void deleteIsWhole_data() { addKinds(); }
    void deleteIsWhole();
    void twoUsersCountAtOnce_data() { addKinds(); }
    void twoUsersCountAtOnce();
    void appliedStaysApplied_data() { addKinds(); }
    void appliedStaysApplied();
    void appliedSurvivesReopen();
    void windowCountsAndSaves();
    void windowLeaving();
    void twoWindowsCountAtOnce();
    void windowListActions();
    void previewPricesAsTheBills_data() { addKinds(); }
    void previewPricesAsTheBills();
    void stockMovedSinceTheCount_data() { addKinds(); }
    void stockMovedSinceTheCount();
    void countDialog();
    void stockLimit_data() { addKinds(); }
    void stockLimit();
};

void TestKcpd::counting()
{
    QFETCH(QString, kind);
    TestEnv env;
    OPEN(env, kind);
    QCOMPARE(StocktakeCurrentStock(TestShop::MusicBox, 1), 10);
    // The stock row is changed directly, past the journal and the goods total, to give a stock of
    // 8 that differs from the seeded 10.
    QVERIFY(TestDb::exec("update kc set sl=8 where spid=? and ck=1", {TestShop::MusicBox}));
    QVERIFY(CountStocktakeLine(Pd, true, TestShop::MusicBox, 1, 5, 8).ok);
    // The same item in the same warehouse replaces the earlier count instead of adding to it: 5
    // and then 6 leave one line holding 6, not 11.
    QVERIFY(CountStocktakeLine(Pd, false, TestShop::MusicBox, 1, 6, 8).ok);
    QCOMPARE(count("select count(*) from kcpdmx"), 1);
    QCOMPARE(count("select oldsum from kcpdmx"), 8);
    QCOMPARE(count("select pdsum from kcpdmx"), 6);
    // Zero is a valid count, meaning that nothing was found on the shelf; only a negative count is
    // refused, and the refusal leaves the two existing lines alone.
    QVERIFY(CountStocktakeLine(Pd, false, TestShop::TeddyBear, 1, 0, 5).ok);
    QCOMPARE(count("select pdsum from kcpdmx where spid=?", {TestShop::TeddyBear}), 0);
    QCOMPARE(CountStocktakeLine(Pd, false, TestShop::TeddyBear, 1, -1, 5).error,
             QStringLiteral("数量不能小于0，请确认!"));
    QCOMPARE(count("select count(*) from kcpdmx"), 2);
    // The same item counted in the second warehouse keeps its own line.
    QVERIFY(CountStocktakeLine(Pd, false, TestShop::MusicBox, 2, 3, 0).ok);
    QCOMPARE(count("select count(*) from kcpdmx where spid=?", {TestShop::MusicBox}), 2);
    QVERIFY(!StocktakeSaved(Pd));
    QVERIFY(SaveStocktakeHeader(Pd, "李四", "admin", 1, Now.date()).isEmpty());
    // Saving twice is deliberate: a repeated save must update the same pending header, not add a
    // second one or fail.
    QVERIFY(SaveStocktakeHeader(Pd, "李四", "admin", 1, Now.date()).isEmpty());
    QCOMPARE(count("select count(*) from kcpdnew where id=? and state=0", {Pd}), 1);
    // The saved number is taken, so the next one offered goes up by one within the same day.
    QCOMPARE(GetStocktakeNo("PD"), QStringLiteral("PD070105010002"));
    // Discarding a saved stock-take leaves it whole; an unsaved one loses its lines.
    QVERIFY(DiscardStocktakeDraft(Pd).isEmpty());
    QCOMPARE(count("select count(*) from kcpdmx"), 3);
    // This brings the lines to four, so the three counted after the discard show that only the
    // unsaved number's line went.
    QVERIFY(CountStocktakeLine("PD070105010002", true, TestShop::MusicBox, 1, 1, 8).ok);
    QVERIFY(DiscardStocktakeDraft("PD070105010002").isEmpty());
    QCOMPARE(count("select count(*) from kcpdmx"), 3);
    // The 7 is a fallback id that the first call must ignore, because the header names its own
    // counting person, and that the second must return, because no such number exists.
    QCOMPARE(StocktakeHandlerId(Pd, 7), TestShop::SecondEmployee);
    QCOMPARE(StocktakeHandlerId("nosuch", 7), 7);
}

void TestKcpd::applyCorrectsStock()
{
    QFETCH(QString, kind);
    TestEnv env;
    OPEN(env, kind);
    // Shortfall 8→6, surplus 3→5, unchanged 4→4; the music box also lies in the second warehouse.
    QVERIFY(TestDb::exec("update kc set sl=8 where spid=? and ck=1", {TestShop::MusicBox}));
    // These direct updates bypass the journal, so stockFollowsJournal cannot hold in this test. It
    // compares the movement of single items with the bills instead.
    QVERIFY(TestDb::exec("update kc set sl=3 where spid=? and ck=1", {TestShop::TeddyBear}));
    QVERIFY(TestDb::exec("insert into kc(spid, ck, sl, cbj) values(?, 1, 4, 5)", {TestShop::Necklace}));
    QVERIFY(TestDb::exec("insert into kc(spid, ck, sl, cbj) values(?, 2, 7, 20)", {TestShop::MusicBox}));
    QVERIFY(countAndSave(Pd, {{TestShop::MusicBox, 1, 6}, {TestShop::TeddyBear, 1, 5},
                              {TestShop::Necklace, 1, 4}}));
    // Stock moved after counting is overwritten by the count; the bill books the difference
    // to the stock overwritten, so that the journal keeps up with the stock.
    QVERIFY(TestDb::exec("update kc set sl=1 where spid=? and ck=1", {TestShop::TeddyBear}));
    // For the teddy bears three stocks are in play: 3 when counted, 1 when applied and 5 counted.
    // The surplus booked must be 5 - 1 = 4, not 5 - 3 = 2.
    const StocktakeResult r = apply(Pd);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.lossBills.size(), 1);
    QCOMPARE(r.overflowBills.size(), 1);
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox}), 6);
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::TeddyBear}), 5);
    // The necklace was counted without a difference. Its stock stays at 4, and no bill line is
    // made for it, which the single line in each bill table confirms below.
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::Necklace}), 4);
    // The goods total is 6 counted in the main warehouse plus 7 in the second, which was not
    // counted. Nothing had updated the seeded total after the direct changes, so reaching 13 means
    // that the apply sums the stock rows; moving the old 10 by the difference of -2 would give 8.
    QCOMPARE(count("select kc from spxx where id=?", {TestShop::MusicBox}), 13);
    QCOMPARE(count("select kc from spxx where id=?", {TestShop::TeddyBear}), 5);
    QCOMPARE(count("select state from kcpdnew where id=?", {Pd}), 1);
    const QString bs = r.lossBills.first(), by = r.overflowBills.first();
    QVERIFY(bs.startsWith(QLatin1String("BS070105")));
    // The bill header holds the handler as an id, whereas the journal rows checked further down
    // hold the name. The remark carries the stock-take's number, which leads from a bill back to
    // its cause.
    QCOMPARE(count("select count(*) from bsd where id=? and ck=1 and jbr=2 and bz=?",
                   {bs, QString("盘点库存报损,盘点单:" + Pd)}), 1);
    QCOMPARE(count("select sl from bssp where bsid=? and spid=? and tid=0 and bz=?",
                   {bs, TestShop::MusicBox, QString("盘点库存报损,盘点单:" + Pd)}), 2);
    QCOMPARE(count("select count(*) from bssp"), 1);
    QCOMPARE(count("select count(*) from byd where id=? and bz=?", {by, QString("盘点库存报溢,盘点单:" + Pd)}), 1);
    QCOMPARE(count("select sl from bysp where byid=? and spid=?", {by, TestShop::TeddyBear}), 4);
    QCOMPARE(count("select count(*) from bysp"), 1);
    // Booked as loss and overflow bills are: the row's cost price, the amount and one journal
    // row per line, signed so that the stock moved exactly by what the journal holds.
    struct Booked {
        const char *kind;
        QString billNo, spid;
        int quantity;
        Currency price, amount;
        const char *what;
    };
    for (const Booked &b : {Booked{"bs", bs, TestShop::MusicBox, 2, Currency(20), Currency(40), "商品报损"},
                            Booked{"by", by, TestShop::TeddyBear, 4, Currency(30), Currency(120), "商品报溢"}}) {
        const QString lines = b.kind == QLatin1String("bs") ? "bssp where bsid=?" : "bysp where byid=?";
        QCOMPARE(money("select dj from " + lines, {b.billNo}), b.price);
        QCOMPARE(money("select zje from " + lines, {b.billNo}), b.amount);
        const QVariantList key{b.billNo, b.spid, QString::fromLatin1(b.kind)};
        QCOMPARE(count("select count(*) from tempxsph where djh=? and spid=? and bz=? and ck='主仓库'"
                       " and jbr='李四' and ywf=?", {b.billNo, b.spid, QString::fromLatin1(b.kind),
                                                     QString::fromUtf8(b.what)}), 1);
        // The quantity is positive for both kinds. The kind alone tells the direction, which is
        // why the sums below subtract the losses and add the overflows.
        QCOMPARE(count("select sl from tempxsph where djh=? and spid=? and bz=?", key), b.quantity);
        QCOMPARE(money("select dj from tempxsph where djh=? and spid=? and bz=?", key), b.price);
        QCOMPARE(money("select zje from tempxsph where djh=? and spid=? and bz=?", key), b.amount);
    }
    // Starts from the stock at the time of the apply, 8 and 1, not from the opening stock, because
    // the direct updates above have no journal rows.
    QCOMPARE(8 - count("select sum(sl) from tempxsph where bz='bs' and spid=?", {TestShop::MusicBox}),
             6);
    QCOMPARE(1 + count("select sum(sl) from tempxsph where bz='by' and spid=?", {TestShop::TeddyBear}),
             5);
    QVERIFY(totalsAgree());
    // Applied once only.
    const QString before = snapshot();
    // A second apply has to stop at the applied state before it touches anything; otherwise it
    // could book bills again for stock that has moved since.
    QCOMPARE(apply(Pd).error, QStringLiteral("该盘点已生效!"));
    QCOMPARE(snapshot(), before);
}

void TestKcpd::differencesMakeTheirBills_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("counted");
    QTest::addColumn<int>("lossBills");
    QTest::addColumn<int>("overflowBills");
    // The rows are measured against the seeded stock of 10. The case without a difference must
    // succeed without bills, and a count of 0 must book the full 10 as a loss rather than be
    // skipped as not counted.
    for (const char *k : {"sqlite", "postgres"}) {
        QTest::addRow("%s shortfall only", k) << QString::fromLatin1(k) << 7 << 1 << 0;
        QTest::addRow("%s surplus only", k) << QString::fromLatin1(k) << 12 << 0 << 1;
        QTest::addRow("%s no difference", k) << QString::fromLatin1(k) << 10 << 0 << 0;
        QTest::addRow("%s counted to 0", k) << QString::fromLatin1(k) << 0 << 1 << 0;
    }
}

void TestKcpd::differencesMakeTheirBills()
{
    QFETCH(QString, kind);
    QFETCH(int, counted);
    QFETCH(int, lossBills);
    QFETCH(int, overflowBills);
    TestEnv env;
    OPEN(env, kind);
    // Checking the seed first ties a failure of the same check at the end to the apply and not to
    // the starting data.
    QVERIFY(stockFollowsJournal());
    QVERIFY(countAndSave(Pd, {{TestShop::MusicBox, 1, counted}}));
    const StocktakeResult r = apply(Pd);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(int(r.lossBills.size()), lossBills);
    QCOMPARE(int(r.overflowBills.size()), overflowBills);
    QCOMPARE(count("select count(*) from bsd"), lossBills);
    QCOMPARE(count("select count(*) from byd"), overflowBills);
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox}), counted);
    // With a shortfall the bill holds the missing pieces: 10 - 7 = 3, or 10 - 0 = 10. Without one
    // there is no line to read.
    if (lossBills)
        QCOMPARE(count("select sl from bssp"), 10 - counted);
    QVERIFY(totalsAgree());
    QVERIFY(stockFollowsJournal());
}

void TestKcpd::twoWarehouses()
{
    QFETCH(QString, kind);
    TestEnv env;
    OPEN(env, kind);
    QVERIFY(TestDb::exec("insert into kc(spid, ck, sl, cbj) values(?, 2, 4, 20)", {TestShop::MusicBox}));
    // Counted in both warehouses, and the necklace found in the second without a stock row.
    QVERIFY(countAndSave(Pd, {{TestShop::MusicBox, 1, 9}, {TestShop::MusicBox, 2, 6},
                              {TestShop::Necklace, 2, 2}}));
    const StocktakeResult r = apply(Pd);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox}), 9);
    QCOMPARE(count("select sl from kc where spid=? and ck=2", {TestShop::MusicBox}), 6);
    QCOMPARE(count("select sl from kc where spid=? and ck=2", {TestShop::Necklace}), 2);
    // The stock row made for the necklace gets no cost price. It must stay null, since a 0 would
    // claim that the goods had cost nothing.
    QVERIFY(TestDb::scalar("select cbj from kc where spid=? and ck=2", {TestShop::Necklace}).isNull());
    QCOMPARE(count("select kc from spxx where id=?", {TestShop::MusicBox}), 15);
    QCOMPARE(r.lossBills.size(), 1);
    QCOMPARE(r.overflowBills.size(), 1);
    // The bills follow the warehouse of the lines and not that of the header, which names the
    // first one. A bill header has room for one warehouse, so the loss lies under 1 and the
    // overflow, with both of its lines, under 2.
    QCOMPARE(count("select ck from bsd"), 1);
    QCOMPARE(count("select ck from byd"), 2);
    QCOMPARE(count("select count(*) from bysp"), 2);
    QVERIFY(totalsAgree());
}

void TestKcpd::failedApplyChangesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("atCommit");
    // The two moments test different paths: a failure on the write itself stops the work midway,
    // while a failure at commit comes after the statements have seemed to succeed.
    for (const char *k : {"sqlite", "postgres"})
        for (bool atCommit : {false, true})
            QTest::addRow("%s %s", k, atCommit ? "at commit" : "at once")
                << QString::fromLatin1(k) << atCommit;
}

void TestKcpd::failedApplyChangesNothing()
{
    QFETCH(QString, kind);
    QFETCH(bool, atCommit);
    TestEnv env;
    OPEN(env, kind);
    QVERIFY(countAndSave(Pd, {{TestShop::MusicBox, 1, 7}, {TestShop::TeddyBear, 1, 9}}));
    // The trap is set on the stock table, which both counted lines have to change: 10 to 7 and 5
    // to 9. The snapshot is taken afterwards, so it also covers the state with the trap in place.
    QVERIFY(TestDb::injectFailure(kind, QStringLiteral("kc"), atCommit));
    const QString before = snapshot();
    const StocktakeResult r = apply(Pd);
    QVERIFY(!r.ok);
    QVERIFY(!r.error.isEmpty());
    QCOMPARE(snapshot(), before);
    // The transaction must be closed as well as undone; left open, it would take in whatever the
    // shared connection does next.
    QVERIFY(!Db::shared().inTransaction());
}

// The apply shows its progress; 取消 during it, from the window or midway through the lines,
// rolls the whole apply back and says nothing went wrong.
void TestKcpd::cancelledApplyChangesNothing()
{
    QFETCH(QString, kind);
    TestEnv env;
    OPEN(env, kind);
    const int showAfter = WorkProgress::showAfter();
    // A delay of zero makes the progress window appear even for three lines. The setting is
    // global, so the guard puts the old value back also when a failing check returns early.
    WorkProgress::setShowAfter(0);
    const auto restore = qScopeGuard([showAfter] { WorkProgress::setShowAfter(showAfter); });
    QVERIFY(countAndSave(Pd, {{TestShop::MusicBox, 1, 7}, {TestShop::TeddyBear, 1, 9},
                              {TestShop::MusicBox, 2, 4}}));
    const QString before = snapshot();

    StocktakeApply a;
    a.stocktakeNo = Pd;
    a.handlerId = TestShop::Employee;
    a.operatorName = QStringLiteral("admin");
    a.moment = Now;
    QList<int> told;
    // The return value decides whether the work goes on. Both numbers go into one flat list, so
    // three calls leave six entries.
    a.progress = [&told](int done, int total) {
        told << done << total;
        return done < 2;   // stops before the last line
    };
    StocktakeResult r = ApplyStocktake(a);
    // Cancelling is reported apart from failing: ok is false as well, but the cancelled flag lets
    // a caller stay silent instead of showing an error.
    QVERIFY(r.cancelled);
    QVERIFY(!r.ok);
    // The reports are (0,3), (1,3) and (2,3). The last one answers false, so the third line is not
    // worked on and the call for (3,3) does not come.
    QCOMPARE(told, (QList<int>{0, 3, 1, 3, 2, 3}));
    QVERIFY(r.lossBills.isEmpty() && r.overflowBills.isEmpty());
    QCOMPARE(snapshot(), before);
    QVERIFY(!Db::shared().inTransaction());

    Tfrmkcpd w;
    child<QTabWidget>(w, "PageControl1")->setCurrentIndex(1);
    QVERIFY(selectStocktake(w, Pd));
    {
        // Created before the click because the apply runs inside the click, so nothing could press
        // cancel afterwards. The block ends this watcher before the one that lets the work run
        // through is made.
        ProgressWatch watch(true);
        env.msgs().expect(QStringLiteral("确认使用该盘点数据吗?"), Msg::Yes);
        QVERIFY(!w.BitBtn1Click());
        QVERIFY(watch.shown());
        QCOMPARE(watch.label(), QStringLiteral("正在应用盘点数据"));
    }
    QVERIFY(env.msgs().pending().isEmpty());
    QVERIFY(!ProgressWatch::anyLeft());
    QCOMPARE(snapshot(), before);
    QVERIFY(!Db::shared().inTransaction());

    // Left alone, the same apply runs through under its progress bar.
    ProgressWatch watch(false);
    // The list is searched again instead of trusting the cursor, since BitBtn1Click applies the
    // current row. Finding the number also shows that the cancelled stock-take is still listed as
    // pending.
    QVERIFY(selectStocktake(w, Pd));
    env.msgs().expect(QStringLiteral("确认使用该盘点数据吗?"), Msg::Yes);
    QVERIFY(w.BitBtn1Click());
    QVERIFY(watch.shown());
    QCOMPARE(watch.maximum(), 3);
    QVERIFY(!ProgressWatch::anyLeft());
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox}), 7);
    QVERIFY(totalsAgree());
    // Three lines with differences were applied, one of them in the second warehouse, so both
    // invariants are tested over a gain, a loss and a stock row that the seed did not have.
    QVERIFY(stockFollowsJournal());
    dropNotices();
}

// Another copy of the program has a loss bill in progress under the number the apply's loss
// bill would draw, and still shows the stock-take as pending. The apply's bill takes the next
// number; the other bill books its own line alone; the other copy's apply is refused; the
// journal follows the stock throughout.
void TestKcpd::applyBesideAnotherWindow()
{
    QFETCH(QString, kind);
    TestEnv env;
    OPEN(env, kind);
    OPEN_OTHER(other);
    QVERIFY(countAndSave(Pd, {{TestShop::MusicBox, 1, 7}, {TestShop::TeddyBear, 1, 6}}));
    // The number is drawn and its first line written before the apply starts, so it is in use
    // although its bill is not booked yet.
    const QString drawn = NextLossOverflowNo(true, Now, other);
    const DraftLineWrite line = WriteStockBillLine(StockBillKind::Loss, drawn, true, Now,
                                                   TestShop::TeddyBear, 2, 1, "admin", other);
    QVERIFY2(line.ok, qPrintable(line.error));
    QCOMPARE(line.billNo, drawn);

    const StocktakeResult r = apply(Pd);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.lossBills.size(), 1);
    // If the apply took the same number, its music box line would join the other window's bill and
    // be booked a second time with it.
    QVERIFY(r.lossBills.first() != drawn);
    QCOMPARE(count("select count(*) from bssp where bsid=?", {drawn}), 1);

    LossOverflowBill b;
    b.billNo = drawn;
    b.warehouseId = TestShop::MainWarehouse;
    b.warehouseName = QStringLiteral("主仓库");
    b.handlerId = TestShop::Employee;
    b.operatorName = QStringLiteral("admin");
    b.moment = Now;
    // Booked after the apply, so it works on the corrected stock: the teddy bears go from 6 to 4.
    // Had the two shared a bill, the single journal row expected below would be two.
    const StockBillResult booked = BookLossOverflowBill(b, other);
    QVERIFY2(booked.ok, qPrintable(booked.error));
    QCOMPARE(count("select count(*) from tempxsph where djh=?", {drawn}), 1);
    StocktakeApply again;
    again.stocktakeNo = Pd;
    again.handlerId = TestShop::Employee;
    again.operatorName = QStringLiteral("admin");
    again.moment = Now;
    const QString before = snapshot();
    // The refusal must come from the state read in the database, since this connection took no
    // part in the first apply.
    QCOMPARE(ApplyStocktake(again, other).error, QStringLiteral("该盘点已生效!"));
    QCOMPARE(snapshot(), before);
    other.close();
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox}), 7);
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::TeddyBear}), 4);
    QVERIFY(stockFollowsJournal());
    QVERIFY(totalsAgree());
}

void TestKcpd::deleteIsWhole()
{
    QFETCH(QString, kind);
    TestEnv env;
    OPEN(env, kind);
    QVERIFY(countAndSave(Pd, {{TestShop::MusicBox, 1, 7}}));
    // The postgres trigger below calls the function tiq_fail(), which has to exist by then, so
    // this call comes first.
    QVERIFY(TestDb::injectFailure(kind, QStringLiteral("kcpdnew")));
    // The trap fires on writes: make the delete fail through a row-level trap on kcpdnew deletes.
    if (kind == QLatin1String("sqlite"))
        QVERIFY(TestDb::exec("create trigger tiq_fail_delete_kcpdnew before delete on kcpdnew"
                             " begin select raise(abort, '注入的故障'); end"));
    else
        QVERIFY(TestDb::exec("create trigger tiq_fail_del after delete on kcpdnew for each row"
                             " execute function tiq_fail()"));
    // One line and one header must still be there after the failure. If the lines were deleted in
    // a step of their own, the header would remain with nothing counted under it.
    QVERIFY(!DeleteWholeStocktake(Pd).isEmpty());
    QCOMPARE(count("select count(*) from kcpdmx"), 1);
    QCOMPARE(count("select count(*) from kcpdnew"), 1);
    // Only the delete traps are dropped. The delete that follows touches both tables and must
    // clear them together.
    if (kind == QLatin1String("sqlite"))
        QVERIFY(TestDb::exec("drop trigger tiq_fail_delete_kcpdnew"));
    else
        QVERIFY(TestDb::exec("drop trigger tiq_fail_del on kcpdnew"));
    QVERIFY(DeleteWholeStocktake(Pd).isEmpty());
    QCOMPARE(count("select count(*) from kcpdmx"), 0);
    QCOMPARE(count("select count(*) from kcpdnew"), 0);
}

// Two users open the stock-take window at once and are shown the same number. The first count
// claims it; the other user's first count goes to the next number, which his window then
// shows. Each stock-take holds its own user's counts only, and each apply sets only its own
// goods.
void TestKcpd::twoUsersCountAtOnce()
{
    QFETCH(QString, kind);
    TestEnv env;
    OPEN(env, kind);
    OPEN_OTHER(other);
    // B's teddy bears: 100,005 in stock, as their opening journal row says.
    for (const char *sql : {"update kc set sl=sl+100000 where spid=? and ck=1",
                            "update spxx set kc=kc+100000 where id=?",
                            "update tempxsph set sl=sl+100000 where bz='cj' and spid=?"})
        QVERIFY(TestDb::exec(QString::fromLatin1(sql), {TestShop::TeddyBear}));
    // Both numbers are read before either user counts. Showing a number reserves nothing; the
    // first stored count does.
    const QString shownToA = GetStocktakeNo(QStringLiteral("PD"));
    const QString shownToB = GetStocktakeNo(QStringLiteral("PD"), other);
    QCOMPARE(shownToA, Pd);
    QCOMPARE(shownToB, Pd);

    QCOMPARE(countAll(shownToA, {{TestShop::MusicBox, 1, 7}}), Pd);
    const QString next = QStringLiteral("PD070105010002");
    QCOMPARE(countAll(shownToB, {{TestShop::TeddyBear, 1, 100000}}, other), next);
    // A's second count stays under A's number: he was first.
    QVERIFY(CountStocktakeLine(Pd, false, TestShop::Necklace, 1, 3, 0).ok);
    QVERIFY(SaveStocktakeHeader(Pd, QStringLiteral("张三"), QStringLiteral("admin"), 1,
                                Now.date()).isEmpty());
    QVERIFY(apply(Pd).ok);
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox}), 7);
    // Still the full 100,005: the other user's count of 100,000 is stored under the next number
    // and must not be carried along by this apply.
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::TeddyBear}), 100005);

    // B's save keeps A's stock-take applied; his own apply sets his goods only.
    QVERIFY(SaveStocktakeHeader(next, QStringLiteral("李四"), QStringLiteral("admin"), 1,
                                Now.date(), other).isEmpty());
    QCOMPARE(count("select state from kcpdnew where id=?", {Pd}), 1);
    const StocktakeResult r = apply(next, other);
    QVERIFY2(r.ok, qPrintable(r.error));
    other.close();
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox}), 7);
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::TeddyBear}), 100000);
    // The expected rows go through the same snapshot function, so both sides are formatted alike.
    // The union has to list its rows in the order the first query sorts them, by number and then
    // by item.
    QCOMPARE(TestDb::snapshot({"select pdid, spid, pdsum from kcpdmx order by pdid, spid"}),
             TestDb::snapshot({QStringLiteral(
                 "select '%1', '%2', 7 union all select '%1', '%3', 3"
                 " union all select '%4', '%5', 100000")
                                   .arg(Pd, TestShop::MusicBox, TestShop::Necklace, next,
                                        TestShop::TeddyBear)}));
    QCOMPARE(count("select count(*) from kcpdnew where state=1"), 2);
    // Each difference booked once: 3 music boxes lost, 5 teddy bears, 3 necklaces found.
    QCOMPARE(count("select sum(sl) from bssp"), 3 + 5);
    QCOMPARE(count("select sum(sl) from bysp"), 3);
    QVERIFY(stockFollowsJournal());
    QVERIFY(totalsAgree());
}

// A window still showing an applied stock-take as pending (another user applied it meanwhile)
// can neither count into it, delete a count, save it back to pending nor delete it.
void TestKcpd::appliedStaysApplied()
{
    QFETCH(QString, kind);
    TestEnv env;
    OPEN(env, kind);
    OPEN_OTHER(other);
    QVERIFY(countAndSave(Pd, {{TestShop::MusicBox, 1, 7}}));
    QVERIFY(apply(Pd).ok);
    const QString before = snapshot();
    const QString refused = QStringLiteral("盘点单%1已生效，不能再修改!").arg(Pd);
    // A new line and a change to an existing one are tried separately, since one would insert and
    // the other update.
    QCOMPARE(CountStocktakeLine(Pd, false, TestShop::TeddyBear, 1, 1, 5, other).error, refused);
    QCOMPARE(CountStocktakeLine(Pd, false, TestShop::MusicBox, 1, 1, 7, other).error, refused);
    // Starts as true so that the check below shows that the call cleared it; a caller that
    // believed the number free would claim it again.
    bool numberFree = true;
    QCOMPARE(DeleteStocktakeCount(Pd, TestShop::MusicBox, 1, &numberFree, other), refused);
    QVERIFY(!numberFree);
    QCOMPARE(SaveStocktakeHeader(Pd, QStringLiteral("张三"), QStringLiteral("admin"), 1,
                                 Now.date(), other),
             refused);
    QCOMPARE(DeleteWholeStocktake(Pd, other), QStringLiteral("已应用的盘点数据不能删除!"));
    // Discarding reports no error here, unlike the other calls. It is what a window does on
    // leaving, and for a header already saved there is nothing to throw away.
    QVERIFY(DiscardStocktakeDraft(Pd, other).isEmpty());
    QCOMPARE(apply(Pd, other).error, QStringLiteral("该盘点已生效!"));
    other.close();
    QCOMPARE(snapshot(), before);
}

void TestKcpd::appliedSurvivesReopen()
{
    TestEnv env;
    OPEN(env, QStringLiteral("sqlite"));
    QVERIFY(countAndSave(Pd, {{TestShop::MusicBox, 1, 7}, {TestShop::TeddyBear, 1, 9}}));
    QVERIFY(apply(Pd).ok);
    const QString expected = snapshot();
    // Guards against comparing two snapshots without bills: the teddy bears went from 5 to 9, so
    // the overflow remark must be in it.
    QVERIFY(expected.contains(QStringLiteral("盘点库存报溢")));
    // Copied before closing, because the target is needed to open the same database again. What
    // reads back equal afterwards came from the database itself and not from the old connection.
    const Db::Target target = Db::shared().target();
    Db::shared().close();
    QVERIFY(Db::shared().open(target));
    QCOMPARE(snapshot(), expected);
}

void TestKcpd::windowCountsAndSaves()
{
    TestEnv env;
    OPEN(env, QStringLiteral("sqlite"));
    Tfrmkcpd w;
    QCOMPARE(w.windowTitle(), QStringLiteral("库存盘点"));
    QCOMPARE(CurStocktakeNo, Pd);
    QCOMPARE(child<QLabel>(w, "Label_dh")->text(), "盘点单号：" + Pd);
    // No goods are offered until a warehouse is chosen, as the stock shown depends on it.
    QVERIFY(w.goods()->isEmpty());
    chooseWarehouse(w, 0);
    QCOMPARE(w.goods()->recordCount(), 2);
    // Replaces the modal count dialog, which would otherwise wait for input. The double click then
    // counts the grid's current row, the music box.
    w.setLineInputRunner(countsAs(6));
    w.DBGridEh2DblClick();
    QCOMPARE(w.counted()->recordCount(), 1);
    // The counted line with its goods' name and unit, the stock seen and the count, summed.
    const auto *counted = child<DataGrid>(w, "DBGridEh1");
    QCOMPARE((QStringList{counted->cellText(0, 0), counted->cellText(0, 1), counted->cellText(0, 2),
                          counted->cellText(0, 3), counted->cellText(0, 4)}),
             (QStringList{TestShop::MusicBox, "音乐盒", "个", "10", "6"}));
    QCOMPARE(counted->footerText(4, 0), QStringLiteral("6"));
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("kcpd_count.png"))));
    // Saved without a counting person: refused.
    env.msgs().expect(QStringLiteral("请选择盘点人"));
    QVERIFY(!w.btnsaveClick());
    chooseCounter(w, 1);
    QVERIFY(w.btnsaveClick());
    QCOMPARE(count("select count(*) from kcpdnew where id=? and state=0 and jbr='李四' and ckid=1", {Pd}), 1);
    // After a save the window moves on to a new number and to the list page, so further counts
    // cannot land in the stock-take just saved.
    QCOMPARE(CurStocktakeNo, QStringLiteral("PD070105010002"));
    QCOMPARE(child<QTabWidget>(w, "PageControl1")->currentIndex(), 1);
    QVERIFY(selectStocktake(w, Pd));
    QCOMPARE(w.stocktakes()->fieldByName("state1")->asString(), QStringLiteral("待修正"));
    // The difference is count minus stock, 6 - 10 = -4, so a shortage is negative in the list,
    // while the bill holds it as a positive quantity.
    QCOMPARE(w.stocktakeLines()->fieldByName("yksl")->value().toInt(), -4);
    QCOMPARE(w.stocktakeLines()->fieldByName("ckmc")->asString(), QStringLiteral("主仓库"));
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("kcpd_list.png"))));

    // Applied from the list: notice and log.
    env.msgs().expect(QStringLiteral("确认使用该盘点数据吗?"), Msg::Yes);
    QVERIFY(w.BitBtn1Click());
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox}), 6);
    QCOMPARE(TestDb::scalar("select 类型 from usys_log where 应用名称='库存盘点'").toString(),
             "增加商品盘点单:" + Pd);
    bool noticed = false;
    for (QWidget *n : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<Tfrmtsxx *>(n))
            noticed = noticed || t->text() == QStringLiteral("商品盘点登记成功!");
    QVERIFY(noticed);
    dropNotices();
    // Listed as applied only; continuing, applying and deleting it are refused.
    QVERIFY(!selectStocktake(w, Pd));
    w.findChildren<QRadioButton *>().at(1)->click();
    QVERIFY(selectStocktake(w, Pd));
    QCOMPARE(w.stocktakes()->fieldByName("state1")->asString(), QStringLiteral("已完成"));
    env.msgs().expect(QStringLiteral("该盘点已生效!"));
    w.BitBtn2Click();
    env.msgs().expect(QStringLiteral("该盘点已生效!"));
    QVERIFY(!w.BitBtn1Click());
    env.msgs().expect(QStringLiteral("已应用的盘点数据不能删除!"));
    w.BitBtn3Click();
    // An expected message that was not shown would still be waiting here, so this proves that each
    // refusal was spoken.
    QVERIFY(env.msgs().pending().isEmpty());
    QCOMPARE(count("select count(*) from kcpdnew"), 1);
}

void TestKcpd::windowLeaving()
{
    TestEnv env;
    OPEN(env, QStringLiteral("sqlite"));
    const QString leave = QStringLiteral("尚未进行保存，保存盘点信息吗？");
    {
        // No on a new stock-take: its counts go, a new number.
        Tfrmkcpd w;
        chooseWarehouse(w, 0);
        w.setLineInputRunner(countsAs(3));
        w.DBGridEh2DblClick();
        env.msgs().expect(leave, Msg::No);
        child<QTabWidget>(w, "PageControl1")->setCurrentIndex(1);
        QCOMPARE(count("select count(*) from kcpdmx"), 0);
        // The number comes out the same as before: with its only line discarded and no header
        // saved, nothing holds it any more.
        QCOMPARE(CurStocktakeNo, Pd);
        QVERIFY(!w.hasCountedLines());
    }
    {
        // The title-bar close asks too; Cancel keeps the window, Yes saves.
        Tfrmkcpd w;
        // Shown for real, because the visibility afterwards is what tells a cancelled close from a
        // completed one.
        w.show();
        chooseWarehouse(w, 0);
        chooseCounter(w, 0);
        w.setLineInputRunner(countsAs(3));
        w.DBGridEh2DblClick();
        env.msgs().expect(leave, Msg::Cancel);
        w.close();
        QVERIFY(w.isVisible());
        env.msgs().expect(leave, Msg::Yes);
        // The save done on leaving needs a counting person, which is why one was chosen above;
        // without one btnsaveClick refuses.
        w.close();
        QVERIFY(!w.isVisible());
        QCOMPARE(count("select count(*) from kcpdnew where id=?", {Pd}), 1);
    }
    {
        // No on a continued saved stock-take: nothing deleted, a new number.
        Tfrmkcpd w;
        child<QTabWidget>(w, "PageControl1")->setCurrentIndex(1);
        QVERIFY(selectStocktake(w, Pd));
        w.BitBtn2Click();
        QCOMPARE(CurStocktakeNo, Pd);
        // The warehouse and the person are restored from the saved header, so continuing needs no
        // new choice before counting or saving.
        QCOMPARE(child<QComboBox>(w, "ComboBox1")->currentText(), QStringLiteral("主仓库"));
        QCOMPARE(child<QComboBox>(w, "ComboBox2")->currentText(), QStringLiteral("张三"));
        QCOMPARE(w.counted()->recordCount(), 1);
        env.msgs().expect(leave, Msg::No);
        child<QTabWidget>(w, "PageControl1")->setCurrentIndex(1);
        QCOMPARE(count("select count(*) from kcpdmx where pdid=?", {Pd}), 1);
        QCOMPARE(count("select count(*) from kcpdnew where id=?", {Pd}), 1);
        // Unlike the discarded draft in the first block, this number stays taken by its header and
        // its line, so the window gets the next one.
        QCOMPARE(CurStocktakeNo, QStringLiteral("PD070105010002"));
    }
    {
        // An older stock-take continued and saved today: the next number is a fresh one of
        // today, never the older one's successor.
        QVERIFY(TestDb::exec("insert into kcpdnew(id, jbr, pddate, state, ckid) values('PD070101010005', '张三', '2007-01-01', 0, 1)"));
        // The line has no header, so it stands for an unsaved draft of the old day that already
        // holds the older number's successor.
        QVERIFY(TestDb::exec("insert into kcpdmx(pdid, spid, ckid, oldsum, pdsum) values('PD070101010006', '0101001', 1, 1, 1)"));
        Tfrmkcpd w;
        child<QTabWidget>(w, "PageControl1")->setCurrentIndex(1);
        QVERIFY(selectStocktake(w, QStringLiteral("PD070101010005")));
        w.BitBtn2Click();
        w.setLineInputRunner(countsAs(4));
        w.DBGridEh2DblClick();
        QVERIFY(w.btnsaveClick());
        QCOMPARE(CurStocktakeNo, QStringLiteral("PD070105010002"));
        env.msgs().expect(QStringLiteral("确定要删除码?"), Msg::No);
        QVERIFY(selectStocktake(w, QStringLiteral("PD070101010005")));
        w.BitBtn3Click();
        // Two headers remain, today's first one and the older one, because the question about
        // deleting was answered with No.
        QCOMPARE(count("select count(*) from kcpdnew"), 2);
    }
}

// Another user's stock-take window was opened at the same moment and shows the same number;
// his first count claims it. This window shows none of his counts, leaving it asks nothing and
// keeps them; its own first count moves on to the next number and shows it. Deleting its last
// count frees its number again, and the next count claims one anew.
void TestKcpd::twoWindowsCountAtOnce()
{
    TestEnv env;
    OPEN(env, QStringLiteral("sqlite"));
    OPEN_OTHER(other);
    Tfrmkcpd w;
    auto *label = child<QLabel>(w, "Label_dh");
    QCOMPARE(label->text(), "盘点单号：" + Pd);
    chooseWarehouse(w, 0);
    QCOMPARE(countAll(GetStocktakeNo(QStringLiteral("PD"), other), {{TestShop::TeddyBear, 1, 9}},
                      other),
             Pd);
    // Reloads under the number both windows show. The other user's line exists under it in the
    // table, so the window has to tell by its own claim, not by the number alone, which counts are
    // its own.
    w.LoadGoods();
    QVERIFY(w.counted()->isEmpty());
    QVERIFY(!w.hasCountedLines());
    // The window lives on the stack, so leaving it only hides it and the test goes on using it.
    w.reject();
    QCOMPARE(env.msgs().messages().size(), 0);
    QCOMPARE(count("select count(*) from kcpdmx where pdid=?", {Pd}), 1);

    w.setLineInputRunner(countsAs(6));
    w.DBGridEh2DblClick();
    const QString next = QStringLiteral("PD070105010002");
    QCOMPARE(label->text(), "盘点单号：" + next);
    QCOMPARE(CurStocktakeNo, next);
    QCOMPARE(w.counted()->recordCount(), 1);
    // The runner put the new number back into the target, and the window reloaded its counts under
    // it: its own 6 and not the other user's 9.
    QCOMPARE(w.counted()->fieldByName("pdsum")->value().toInt(), 6);
    QCOMPARE(TestDb::snapshot({"select pdid, spid, pdsum from kcpdmx order by pdid"}),
             TestDb::snapshot({QStringLiteral("select '%1', '%2', 9 union all select '%3', '%4', 6")
                                   .arg(Pd, TestShop::TeddyBear, next, TestShop::MusicBox)}));
    env.msgs().expect(QStringLiteral("确认要删除吗?"), Msg::Yes);
    w.BitBtn6Click();
    QVERIFY(!w.hasCountedLines());
    // Another window took the freed number meanwhile: the next count goes past it.
    QCOMPARE(countAll(next, {{TestShop::TeddyBear, 1, 1}}, other), next);
    w.DBGridEh2DblClick();
    const QString third = QStringLiteral("PD070105010003");
    QCOMPARE(label->text(), "盘点单号：" + third);
    chooseCounter(w, 0);
    QVERIFY(w.btnsaveClick());
    QCOMPARE(count("select count(*) from kcpdnew where id=? and jbr='张三'", {third}), 1);
    // Only this window saved. The other user's two lines, under the first and the second number,
    // must outlast that save although they have no header.
    QCOMPARE(count("select count(*) from kcpdnew"), 1);
    QCOMPARE(count("select count(*) from kcpdmx where pdid in (?, ?)", {Pd, next}), 2);
    QVERIFY(env.msgs().pending().isEmpty());
}

void TestKcpd::windowListActions()
{
    TestEnv env;
    OPEN(env, QStringLiteral("sqlite"));
    QVERIFY(countAndSave(Pd, {{TestShop::MusicBox, 1, 7}, {TestShop::TeddyBear, 1, 9}}));
    // Disabled after it was counted, so the item can be missing from the goods offered while its
    // count is still part of the stock-take.
    QVERIFY(TestDb::exec("update spxx set jy=1 where id=?", {TestShop::TeddyBear}));
    Tfrmkcpd w;
    child<QTabWidget>(w, "PageControl1")->setCurrentIndex(1);
    // The list page says what the apply overwrites before the user chooses it.
    QVERIFY(child<QLabel>(w, "lblApplyHint")->text().contains(QStringLiteral("盘点后发生的")));
    QVERIFY(child<QLabel>(w, "lblApplyHint")->text().contains(QStringLiteral("也被覆盖")));
    QVERIFY(selectStocktake(w, Pd));
    w.BitBtn2Click();
    // "修改" on the line of an item disabled since: that item's count is edited.
    QCOMPARE(w.counted()->recordCount(), 2);
    w.counted()->setRecNo(2);
    QCOMPARE(w.counted()->fieldByName("id")->asString(), TestShop::TeddyBear);
    QCOMPARE(w.counted()->fieldByName("spmc")->asString(), QStringLiteral("泰迪熊"));
    // Answers false for another item, so the changed count also proves that the window passed the
    // item of the selected line and not the goods grid's current row.
    w.setLineInputRunner([](StocktakeLineTarget &t) {
        return t.spid == TestShop::TeddyBear && countsAs(2)(t);
    });
    w.BitBtn5Click();
    QCOMPARE(count("select pdsum from kcpdmx where spid=?", {TestShop::TeddyBear}), 2);
    // "删除" removes the line of the warehouse shown.
    QVERIFY(CountStocktakeLine(Pd, false, TestShop::MusicBox, 2, 1, 0).ok);
    w.counted()->setRecNo(1);
    env.msgs().expect(QStringLiteral("确认要删除吗?"), Msg::Yes);
    w.BitBtn6Click();
    QCOMPARE(count("select count(*) from kcpdmx where spid=?", {TestShop::MusicBox}), 1);
    QCOMPARE(count("select ckid from kcpdmx where spid=?", {TestShop::MusicBox}), 2);
    // Deleting the pending stock-take takes its lines and header.
    chooseCounter(w, 0);
    QVERIFY(w.btnsaveClick());
    QVERIFY(selectStocktake(w, Pd));
    env.msgs().expect(QStringLiteral("确定要删除码?"), Msg::Yes);
    w.BitBtn3Click();
    // The pending stock-take still had lines from both warehouses, so empty tables show that the
    // delete goes by number and not by the warehouse on screen.
    QCOMPARE(count("select count(*) from kcpdnew"), 0);
    QCOMPARE(count("select count(*) from kcpdmx"), 0);
}

// The list's lines price each difference at the warehouse's cost, the price the apply's loss
// and overflow bills book, never the goods' preset purchase price.
void TestKcpd::previewPricesAsTheBills()
{
    QFETCH(QString, kind);
    TestEnv env;
    OPEN(env, kind);
    // The purchase price of 99 is a decoy: -3 x 99 = -297 would appear at once if the list took
    // its price from the goods instead of the stock row.
    QVERIFY(TestDb::exec("update spxx set jj=99 where id in (?, ?)",
                         {TestShop::MusicBox, TestShop::TeddyBear}));
    QVERIFY(TestDb::exec("update kc set cbj=3.38 where spid=? and ck=1", {TestShop::MusicBox}));
    QVERIFY(TestDb::exec("update kc set cbj=12.5 where spid=? and ck=1", {TestShop::TeddyBear}));
    const int bears = count("select sl from kc where spid=? and ck=1", {TestShop::TeddyBear});
    // Counted relative to the stock read just before, so the surplus is 2 whatever the seed holds.
    QVERIFY(countAndSave(Pd, {{TestShop::MusicBox, 1, 7}, {TestShop::TeddyBear, 1, bears + 2}}));
    Tfrmkcpd w;
    child<QTabWidget>(w, "PageControl1")->setCurrentIndex(1);
    QVERIFY(selectStocktake(w, Pd));
    DataSet *lines = w.stocktakeLines();
    QCOMPARE(lines->recordCount(), 2);
    QMap<QString, std::pair<Currency, Currency>> shown;   // goods: price, amount
    for (int r = 1; r <= lines->recordCount(); ++r) {
        lines->setRecNo(r);
        shown.insert(lines->fieldByName("id")->asString(),
                     {Currency::fromVariant(lines->fieldByName("jj")->value()),
                      Currency::fromVariant(lines->fieldByName("yqje")->value())});
    }
    QCOMPARE(shown.value(TestShop::MusicBox).first, Currency::fromString("3.38"));
    // Worked out as (7 - 10) x 3.38 = -10.14; the teddy bears give 2 x 12.5 = 25.
    QCOMPARE(shown.value(TestShop::MusicBox).second, Currency::fromString("-10.14"));
    QCOMPARE(shown.value(TestShop::TeddyBear).second, Currency(25));
    const StocktakeResult r = apply(Pd);
    QVERIFY2(r.ok, qPrintable(r.error));
    // The list signs its amount and the loss bill does not, so the bill's amount is negated before
    // the two are compared.
    QCOMPARE(-money("select zje from bssp where spid=?", {TestShop::MusicBox}),
             shown.value(TestShop::MusicBox).second);
    QCOMPARE(money("select zje from bysp where spid=?", {TestShop::TeddyBear}),
             shown.value(TestShop::TeddyBear).second);
    dropNotices();
}

// Counted 15 against 13, then another till books a loss of 1 before the apply: the list shows
// the difference the apply books (+3, ￥13.14 against the 12 left), beside the 13 seen when
// counting, the question names the move, and once applied the list shows what the bills
// booked, whatever moves afterwards.
void TestKcpd::stockMovedSinceTheCount()
{
    QFETCH(QString, kind);
    TestEnv env;
    OPEN(env, kind);
    OPEN_OTHER(other);
    QVERIFY(TestDb::exec("update kc set sl=13, cbj=4.38 where spid=? and ck=1",
                         {TestShop::MusicBox}));
    QVERIFY(TestDb::exec("update spxx set jj=99 where id=?", {TestShop::MusicBox}));
    QVERIFY(countAndSave(Pd, {{TestShop::MusicBox, 1, 15}}));
    // Returns a result instead of using QVERIFY, which would need a function without a return
    // value. The bill is booked under the number the line was written to, which can differ from
    // the one drawn.
    const auto lossOnTheOtherTill = [&other](int quantity) {
        LossOverflowBill b;
        b.billNo = NextLossOverflowNo(true, Now, other);
        const DraftLineWrite line = WriteStockBillLine(StockBillKind::Loss, b.billNo, true, Now,
                                                       TestShop::MusicBox, quantity, 1, "admin",
                                                       other);
        if (!line.ok)
            return false;
        b.billNo = line.billNo;
        b.warehouseId = TestShop::MainWarehouse;
        b.warehouseName = QStringLiteral("主仓库");
        b.handlerId = TestShop::Employee;
        b.operatorName = QStringLiteral("admin");
        b.moment = Now;
        return BookLossOverflowBill(b, other).ok;
    };
    QVERIFY(lossOnTheOtherTill(1));

    Tfrmkcpd w;
    child<QTabWidget>(w, "PageControl1")->setCurrentIndex(1);
    QVERIFY(selectStocktake(w, Pd));
    DataSet *lines = w.stocktakeLines();
    // Reads the current row at the time of the call, so the same function serves before and after
    // the apply.
    const auto shown = [lines](const char *field) { return lines->fieldByName(field)->value(); };
    const auto check = [&](int seen, int stock, int difference, const char *amount) {
        QCOMPARE(lines->recordCount(), 1);
        QCOMPARE(shown("oldsum").toInt(), seen);
        QCOMPARE(shown("kcsl").toInt(), stock);
        QCOMPARE(shown("pdsum").toInt(), 15);
        QCOMPARE(shown("yksl").toInt(), difference);
        QCOMPARE(Currency::fromVariant(shown("yqje")), Currency::fromString(amount));
        QCOMPARE(Currency::fromVariant(shown("jj")), Currency::fromString("4.38"));
    };
    // The difference uses the stock as it is now, 15 - 12 = 3 at 4.38, which is 13.14. Against the
    // 13 seen when counting it would be 2 and 8.76.
    check(13, 12, 3, "13.14");
    // A failing comparison inside the lambda returns only from the lambda, so the test has to stop
    // itself here.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(StocktakeMovedSinceCount(Pd).size(), 1);

    // The question lists the moved goods with both results, +3 now and +2 when counted (15 - 13).
    // Without a move the plain question alone is asked, as in windowCountsAndSaves.
    env.msgs().expect(QStringLiteral("盘点后以下商品的库存已有变动，修正库存按现在的库存计算盈亏：\n"
                                     "音乐盒(主仓库)：盘点时库存13，现在12（-1），盈亏+3（盘点时为+2）\n"
                                     "确认使用该盘点数据吗?"),
                      Msg::Yes);
    QVERIFY(w.BitBtn1Click());
    dropNotices();
    QVERIFY(env.msgs().pending().isEmpty());
    QCOMPARE(money("select zje from bysp where spid=?", {TestShop::MusicBox}),
             Currency::fromString("13.14"));
    QCOMPARE(count("select sl from kc where spid=? and ck=1", {TestShop::MusicBox}), 15);

    // Applied: the list keeps what the bills booked, also after the stock moved again.
    QVERIFY(lossOnTheOtherTill(2));
    w.findChildren<QRadioButton *>().at(0)->click();   // 所有盘点单
    QVERIFY(selectStocktake(w, Pd));
    check(13, 12, 3, "13.14");
    other.close();
}

void TestKcpd::countDialog()
{
    TestEnv env;
    OPEN(env, QStringLiteral("sqlite"));
    StocktakeLineTarget t;
    t.stocktakeNo = Pd;
    t.warehouseId = TestShop::MainWarehouse;
    t.warehouseName = QStringLiteral("主仓库");
    t.spid = TestShop::MusicBox;
    t.goodsName = QStringLiteral("音乐盒");
    Tfrmkcpdspxz d(t);
    QCOMPARE(d.windowTitle(), QStringLiteral("商品信息(当前仓库:主仓库)"));
    QCOMPARE(child<QLabel>(d, "lblStock")->text(), QStringLiteral("10个"));
    auto *edit = child<QLineEdit>(d, "Edit1");
    // The field starts with the present stock, so an item found complete needs no typing.
    QCOMPARE(edit->text(), QStringLiteral("10"));
    for (const auto &[typed, message] : {std::pair{"-1", "数量不能小于0，请确认!"},
                                         {"2.5", "数量必须是整数，请确认!"}}) {
        // A negative and a fractional entry have messages of their own. In both cases the click
        // returns false and the line table stays empty, so nothing is rounded or cut to a valid
        // count.
        edit->setText(QString::fromLatin1(typed));
        env.msgs().expect(QString::fromUtf8(message));
        QVERIFY(!d.btnSaveClick());
    }
    QCOMPARE(count("select count(*) from kcpdmx"), 0);
    QVERIFY(d.grab().save(screenshotPath(QStringLiteral("kcpdspxz.png"))));

    // The caption names the warehouse whole in the title bar, whose face is larger and bold,
    // beside the window's icon and its three buttons.
    for (const char *warehouse : {"主仓库", "城东二号分仓库（礼品专用）"}) {
        StocktakeLineTarget named = t;
        named.warehouseName = QString::fromUtf8(warehouse);
        Tfrmkcpdspxz shown(named);
        shown.show();
        // The title bar is drawn by the system, so its font is estimated from the window's own:
        // bold and a quarter larger. The 4 x 24 pixels leave room for the icon and the three
        // buttons.
        QFont bar = shown.font();
        bar.setBold(true);
        bar.setPointSizeF(bar.pointSizeF() * 1.25);
        QVERIFY2(shown.width() >= QFontMetrics(bar).horizontalAdvance(shown.windowTitle()) + 4 * 24,
                 warehouse);
    }
    edit->setText(QStringLiteral("0"));
    QVERIFY(d.btnSaveClick());
    // The row is found through the stock seen, 10, so this checks both that the dialog stored that
    // stock and that 0 was accepted as a count.
    QCOMPARE(count("select pdsum from kcpdmx where oldsum=10"), 0);
    QCOMPARE(count("select count(*) from kcpdmx"), 1);
}

// A count that would carry the goods' total past what a quantity holds (2,147,483,647 on a
// server) refuses the apply naming the goods, on both engines; nothing is written and the
// stock-take stays pending. Counted up to the limit it applies.
void TestKcpd::stockLimit()
{
    QFETCH(QString, kind);
    TestEnv env;
    OPEN(env, kind);
    // One piece in the second warehouse is what tips the total over. The count of 2,147,483,647
    // still fits by itself, but with that piece the sum is 2,147,483,648.
    QVERIFY(TestDb::exec("insert into kc(spid, ck, sl, cbj) values(?, 2, 1, 20)",
                         {TestShop::MusicBox}));
    QVERIFY(TestDb::exec("update spxx set kc=11 where id=?", {TestShop::MusicBox}));
    QVERIFY(countAndSave(Pd, {{TestShop::MusicBox, 1, 2147483647}}));
    // Unlike the shared snapshot this one reads the journal too, so a movement row left behind by
    // the refused apply would be noticed.
    const auto stock = [] {
        return TestDb::snapshot({"select spid, ck, sl, cbj from kc order by spid, ck",
                                 "select id, kc from spxx order by id",
                                 "select id, state from kcpdnew order by id",
                                 "select id from bsd union all select id from byd",
                                 "select djh, spid, sl from tempxsph order by djh, spid"});
    };
    const QString before = stock();
    QCOMPARE(apply(Pd).error,
             QStringLiteral("商品音乐盒（0101001）的库存数量将超过2147483647，无法保存!"));
    QCOMPARE(stock(), before);

    // With the second warehouse empty the total is exactly the limit and must pass, which marks
    // the limit itself as allowed.
    QVERIFY(TestDb::exec("update kc set sl=0 where spid=? and ck=2", {TestShop::MusicBox}));
    const StocktakeResult r = apply(Pd);
    QVERIFY2(r.ok, qPrintable(r.error));
    // Read as 64 bits, so that a total past the limit would show as its real value and not as a
    // failed conversion.
    QCOMPARE(TestDb::scalar("select kc from spxx where id=?", {TestShop::MusicBox}).toLongLong(),
             qint64(2147483647));
}

// Supplies the main function with the QApplication that the windows need. The test class is
// declared in a source file, so its moc output has to be included after it.
QTEST_MAIN(TestKcpd)
#include "tst_kcpd.moc"
