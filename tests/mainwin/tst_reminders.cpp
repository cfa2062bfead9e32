// Date reminders: the period conditions on both database kinds and the reminders window.
#include "core/AppServices.h"
#include "core/Globals.h"
#include "core/ProgramSettings.h"
#include "core/WindowNames.h"
#include "mainwin/Event.h"
#include "mainwin/EventLogic.h"
#include "mainwin/MainInstall.h"
#include "mainwin/MainLogic.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/TextContrast.h"
#include "support/AppFixture.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <memory>

namespace {

// The data tag picks the database: a tag starting with "server" means postgres. Cases without data
// rows have no tag and run on sqlite.
QString kindOfRow()
{
    const char *tag = QTest::currentDataTag();
    return tag && QByteArray(tag).startsWith("server") ? QStringLiteral("postgres")
                                                       : QStringLiteral("sqlite");
}

// The position matters as well as the date: makeShop gives even indexes to department 乙 and odd
// ones to 甲. A date inserted in the middle would swap the departments of the ones after it and
// change the counts expected below.
const QStringList DeliveryDates = {
    "2025-12-20", "2026-01-05", "2026-03-02", "2026-03-08 23:00:00", "2026-03-09",
    "2026-03-11 10:00:00", "2026-03-12", "2026-03-15 18:00:00", "2026-03-16", "2026-03-22",
    "2026-12-20", "2026-12-28", "2027-01-03", "2027-01-10"};
// Each text serves as name and as birthday. 29 February is there for common years, and no entry
// falls in July, which the login case relies on.
const QStringList Birthdays = {"1990-01-05", "1985-12-28", "2001-01-03", "1970-03-11",
                               "1999-06-01", "1980-03-16", "1996-02-29"};

// Two applications: deliveries (plain dates, department 甲 or 乙) and staff (birthdays).
bool makeShop()
{
    // The identity column and the memo are there for the window's column rules: the first must not
    // appear in the grid, the second must appear without its RTF codes.
    if (!AppFixture::makeApp(QStringLiteral("到货"), QStringLiteral("dh"),
                             {{"id", "identity"}, {"name", "text:20"}, {"部门", "text:10"},
                              {"dhrq", "text:19"}, {"bz", "memo"}}))
        return false;
    for (int i = 0; i < DeliveryDates.size(); ++i)
        if (!AppFixture::addRow("dh", {{"name", QStringLiteral("货%1").arg(i)},
                                       {"部门", i % 2 ? QStringLiteral("甲") : "乙"},
                                       {"dhrq", DeliveryDates.at(i)},
                                       {"bz", "{\\rtf1 plain}"}}))
            return false;
    if (!AppFixture::makeApp(QStringLiteral("员工"), QStringLiteral("yg"),
                             {{"name", "text:20"}, {"csrq", "text:19"}, {"rhrq", "text:19"},
                              {"gz", "money"}}))
        return false;
    for (const QString &b : Birthdays)
        if (!AppFixture::addRow("yg", {{"name", b}, {"csrq", b},
                                       {"rhrq", QString(b + QStringLiteral(" 08:30:00"))},
                                       {"gz", QVariant(123456.78)}}))
            return false;
    // Event=1 in the dictionary makes a column a reminder. EventName becomes the caption of its
    // page and Cfield the title of its column.
    return AppFixture::addDict("到货", "dhrq",
                               {{"Event", 1}, {"EventName", "到货提醒"}, {"Cfield", "到货日期"}})
        && AppFixture::addDict("员工", "csrq",
                               {{"Event", 1}, {"EventName", "生日"}, {"Cfield", "出生日期"}});
}

// Runs the query and returns the matching dates as text. They are sorted here, so callers compare
// which records match and not their order; for dates written year first, text order is also date
// order.
QStringList datesOf(const ReminderQuery &q, const QString &column)
{
    QStringList dates;
    QSqlQuery r = Db::run(Db::shared(), q.sql, Db::named(q.params));
    while (r.next())
        dates << r.value(column).toString();
    dates.sort();
    return dates;
}

// The same field that makeShop enters in the dictionary, built by hand so that the query can be
// tested without a window.
ReminderField deliveries()
{
    return {QStringLiteral("到货提醒"), "dhrq", "到货日期", "dh", QString(), "到货"};
}

ReminderField birthdays() { return {QStringLiteral("生日"), "csrq", "出生日期", "yg", {}, "员工"}; }

// The flag only chooses between the two fields. PeriodReminderQuery is not told of it, so the
// field alone decides whether whole dates or just month and day are compared.
QStringList datesOf(const QDate &today, ReminderPeriod period, bool anniversary)
{
    const ReminderField f = anniversary ? birthdays() : deliveries();
    return datesOf(PeriodReminderQuery(f, period, today), f.eField);
}

} // namespace

// Tests the period queries directly and then through the reminders window. Each case starts with a
// new TestEnv and calls open() for the database and the two applications. User level, department
// and clock are shared state, which a case that depends on them sets before it builds the window.
class TestReminders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_env = std::make_unique<TestEnv>(); }
    void cleanup()
    {
        // The clock is shared by the whole program, so a day set by one case must not reach the
        // next.
        Clock::reset();
        m_env.reset();
    }

    void periods_data();
    void periods();
    void windowOnCreation();
    // Qt looks for a _data slot by the case's name, so each case that runs on both databases needs
    // its own, filled from the same rows.
    void periodPageInDateOrder_data() { periods_data(); }
    void periodPageInDateOrder();
    void departmentUsers_data() { periods_data(); }
    void departmentUsers();
    void loginOpensDueRemindersOnly_data() { periods_data(); }
    void loginOpensDueRemindersOnly();
    void noReminders();
    void settingsAndExcel();
    void registryOpensTheWindow();
    void datesAndTitlesFitUnderTheDarkSkin();

private:
    void open(const QString &kind = QStringLiteral("sqlite"))
    {
        // An empty answer means success, and one starting with SKIP: carries the reason after
        // those five characters. A failed check in this helper returns from the helper alone, so
        // the calling case still goes on.
        const QString error = TestDb::openFresh(*m_env, kind);
        if (error.startsWith(QLatin1String("SKIP:")))
            QSKIP(qPrintable(error.mid(5)));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(makeShop());
        // Assigned, not appended, so that names added by an earlier case do not stay. An
        // application missing from this list gets no page.
        SharedAppList = {QStringLiteral("到货"), QStringLiteral("员工")};
    }
    std::unique_ptr<TestEnv> m_env;
};

void TestReminders::periods_data()
{
    // Qt needs a column to build the table; only the row tags are used, through kindOfRow().
    QTest::addColumn<int>("unused");
    QTest::newRow("library") << 0;
    QTest::newRow("server") << 0;
}

// One library per kind, the cases run over it in turn.
void TestReminders::periods()
{
    using P = ReminderPeriod;
    struct Row {
        const char *name;
        QDate today;
        P period;
        bool anniversary;
        QStringList dates;
    };
    // Weeks run from Monday to Sunday. For Saturday 2 January 2027 that is 28 December to 3
    // January, so the delivery of 2027-01-03 counts and that of 2027-01-10 does not. Birthdays are
    // matched without their year, so 1985-12-28 and 2001-01-03 both fall in that same week.
    const QList<Row> rows = {
        {"next month in December", QDate(2026, 12, 15), P::NextMonth, false,
         {"2027-01-03", "2027-01-10"}},
        {"last month in January", QDate(2026, 1, 10), P::LastMonth, false, {"2025-12-20"}},
        {"this month", QDate(2026, 1, 10), P::ThisMonth, false, {"2026-01-05"}},
        {"this week", QDate(2026, 3, 11), P::ThisWeek, false,
         {"2026-03-09", "2026-03-11 10:00:00", "2026-03-12", "2026-03-15 18:00:00"}},
        {"last week", QDate(2026, 3, 11), P::LastWeek, false,
         {"2026-03-02", "2026-03-08 23:00:00"}},
        {"next week", QDate(2026, 3, 11), P::NextWeek, false, {"2026-03-16", "2026-03-22"}},
        {"week over the year end", QDate(2027, 1, 2), P::ThisWeek, false,
         {"2026-12-28", "2027-01-03"}},
        {"today", QDate(2026, 3, 11), P::Today, false, {"2026-03-11 10:00:00"}},
        {"birthdays next month", QDate(2026, 12, 15), P::NextMonth, true,
         {"1990-01-05", "2001-01-03"}},
        {"birthdays this week over the year end", QDate(2027, 1, 2), P::ThisWeek, true,
         {"1985-12-28", "2001-01-03"}},
        {"birthdays next week", QDate(2026, 3, 11), P::NextWeek, true, {"1980-03-16"}},
        {"birthday today", QDate(2026, 3, 11), P::Today, true, {"1970-03-11"}},
        // A 29 February birthday is remembered on 28 February of a common year only.
        {"29 February on the 28th of a common year", QDate(2026, 2, 28), P::Today, true,
         {"1996-02-29"}},
        {"28 February of a leap year", QDate(2028, 2, 28), P::Today, true, {}},
        {"29 February of a leap year", QDate(2028, 2, 29), P::Today, true, {"1996-02-29"}},
        {"29 February in a common year's week", QDate(2026, 2, 25), P::ThisWeek, true,
         {"1996-02-29"}},
        {"29 February in a leap year's week", QDate(2028, 2, 29), P::ThisWeek, true,
         {"1996-02-29"}},
    };
    // Skipped here, not in open(): a skip inside a helper only leaves the helper.
    if (kindOfRow() == QLatin1String("postgres") && !TestDb::hasPostgres())
        QSKIP(qPrintable(TestDb::noPostgresReason()));
    open(kindOfRow());
    for (const Row &r : rows) {
        // The query gets the day as an argument; the clock is set to the same day so that the two
        // cannot disagree.
        Clock::set(QDateTime(r.today, QTime(8, 0)));
        const QStringList got = datesOf(r.today, r.period, r.anniversary);
        // These rows have no data tag of their own, so the message carries the row's name and the
        // dates found. The first mismatch ends the case.
        QVERIFY2(got == r.dates, qPrintable(QStringLiteral("%1: %2")
                                                 .arg(QString::fromUtf8(r.name),
                                                      got.join(u','))));
    }
}

void TestReminders::windowOnCreation()
{
    open();
    QVERIFY(AppFixture::makeApp(QStringLiteral("合同"), QStringLiteral("ht"),
                                {{"name", "text:20"}, {"jsrq", "text:19"}}));
    // The record dates from 2001, outside the periods chosen below, so the 1 on its tab comes from
    // listing it regardless of the period.
    QVERIFY(AppFixture::addRow("ht", {{"name", "a"}, {"jsrq", "2001-01-01"}}));
    QVERIFY(AppFixture::addDict("合同", "jsrq", {{"Event", 1}, {"EventName", "合同列表"}}));
    QVERIFY(AppFixture::makeApp(QStringLiteral("隐藏"), QStringLiteral("yc"),
                                {{"name", "text:20"}, {"rq", "text:19"}}));
    QVERIFY(AppFixture::addDict("隐藏", "rq", {{"Event", 1}, {"EventName", "看不见"}}));
    // The trailing space is deliberate: 合同 must still be found by its title. 隐藏 is left out of the
    // list, which gives three pages although four reminders are defined.
    SharedAppList << QStringLiteral("合同 ");
    CurUserLevel = 0;
    Clock::set(QDateTime(QDate(2026, 3, 11), QTime(8, 0)));

    TfrmEvent w;
    QCOMPARE(w.windowTitle(), QStringLiteral("系统提醒"));
    QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(w.Label1->text(), QStringLiteral("2026年3月11日 星期三"));
    // The lunar year 2026 begins on 17 February. 11 March is 22 days later, hence day 23 of the
    // first month.
    QCOMPARE(w.Label2->text(), QStringLiteral("阴历:2026年1月23日"));
    QCOMPARE(w.RadioGroup1->checkedButton()->text(), QStringLiteral("本月"));
    QCOMPARE(w.pageCount(), 3);   // the application the user may not open has no page
    QVERIFY(w.Panel1->isHidden());
    QCOMPARE(w.PageControl1->currentIndex(), 0);
    // Each page counts this month's records, the ones behind the first too (not today's).
    QCOMPARE(w.PageControl1->tabText(0), QStringLiteral("到货提醒(8)"));
    // The birthdays of 11 and 16 March; this page has not been in front yet when its count is
    // read.
    QCOMPARE(w.PageControl1->tabText(1), QStringLiteral("生日(2)"));
    QCOMPARE(w.pageSet(1)->recordCount(), 2);
    QCOMPARE(w.PageControl1->tabText(2), QStringLiteral("合同列表(1)"));
    // A property never set would read as 0 here, so -1 shows that the window has set it.
    QVERIFY(w.pageGrid(1)->property("tag").toInt() == -1);
    // Columns: no identity, memo as plain text, widths within 32..64 but for the dates'.
    DataGrid *grid = w.pageGrid(0);
    // findColumn answers -1 for a column the grid does not have.
    QCOMPARE(grid->findColumn(QStringLiteral("id")), -1);
    const int memo = grid->findColumn(QStringLiteral("bz"));
    QVERIFY(memo >= 0);
    // The stored text is {\rtf1 plain}; the cell shows it without the RTF codes.
    QCOMPARE(grid->cellText(0, memo), QStringLiteral("plain"));
    const int dates = grid->findColumn(QStringLiteral("dhrq"));
    for (int c = 0; c < grid->columnCount(); ++c)
        QVERIFY2(grid->column(c).width >= 32 && (c == dates || grid->column(c).width <= 64),
                 qPrintable(grid->column(c).title));
    // The date column may pass the limit of 64 because its text has to show whole.
    QVERIFY(grid->column(dates).width > 64);

    w.PageControl1->setCurrentIndex(1);
    QCOMPARE(w.PageControl1->tabText(1), QStringLiteral("生日(2)"));
    // Another period counts again on every page, the one in front and those behind it.
    w.choosePeriod(QStringLiteral("下周"));
    // Next week is 16 to 22 March: one birthday, on the 16th, and two deliveries, on the 16th and
    // the 22nd.
    QCOMPARE(w.PageControl1->tabText(1), QStringLiteral("生日(1)"));
    QCOMPARE(w.PageControl1->tabText(0), QStringLiteral("到货提醒(2)"));
    QCOMPARE(w.pageSet(0)->recordCount(), 2);

    // A list page is never re-queried by period.
    w.PageControl1->setCurrentIndex(2);
    w.choosePeriod(QStringLiteral("今天"));
    QCOMPARE(w.PageControl1->tabText(2), QStringLiteral("合同列表(1)"));
    QCOMPARE(w.pageSet(2)->recordCount(), 1);

    w.PageControl1->setCurrentIndex(0);
    w.choosePeriod(QStringLiteral("本周"));
    // 9, 11, 12 and 15 March. The last is a Sunday evening, which still belongs to this week.
    QCOMPARE(w.PageControl1->tabText(0), QStringLiteral("到货提醒(4)"));
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("reminders.png"))));
}

// Records entered out of date order: the page lists the period's records by date, the last
// evening of the month and dates with a time of day included, an empty date never.
void TestReminders::periodPageInDateOrder()
{
    if (kindOfRow() == QLatin1String("postgres") && !TestDb::hasPostgres())
        QSKIP(qPrintable(TestDb::noPostgresReason()));
    open(kindOfRow());
    // Three of these six fall in March and join the eight already there, which gives the 11 on the
    // tab. 2026-03-31 23:59:00 sorts after the bare text 2026-03-31, so a period that ended at
    // that text would lose it.
    for (const QVariant &d : {QVariant("2026-03-31 23:59:00"), QVariant("2026-04-01"), QVariant(),
                              QVariant("2026-03-01"), QVariant("2026-03-20"),
                              QVariant("2026-02-28 23:59:59")})
        QVERIFY(AppFixture::addRow("dh", {{"name", QStringLiteral("迟")}, {"dhrq", d}}));
    CurUserLevel = 0;
    Clock::set(QDateTime(QDate(2026, 3, 11), QTime(8, 0)));
    TfrmEvent w;
    QCOMPARE(w.pageField(0).appTitle, QStringLiteral("到货"));
    // Reads what the grid displays, not what the query returned, and looks up grid and column
    // again on each call because the period changes in between.
    const auto shown = [&] {
        DataGrid *grid = w.pageGrid(0);
        const int column = grid->findColumn(QStringLiteral("dhrq"));
        QStringList dates;
        for (int r = 0; r < w.pageSet(0)->recordCount(); ++r)
            dates << grid->cellText(r, column);
        return dates;
    };
    QCOMPARE(shown(), QStringList({"2026-03-01", "2026-03-02", "2026-03-08 23:00:00",
                                   "2026-03-09", "2026-03-11 10:00:00", "2026-03-12",
                                   "2026-03-15 18:00:00", "2026-03-16", "2026-03-20",
                                   "2026-03-22", "2026-03-31 23:59:00"}));
    QCOMPARE(w.PageControl1->tabText(0), QStringLiteral("到货提醒(11)"));
    const int dates = w.pageGrid(0)->findColumn(QStringLiteral("dhrq"));
    QCOMPARE(w.pageGrid(0)->sortMarker(dates), SortMarker::Up);
    // The signal is sent by hand in place of a mouse click. The page was sorted upwards, so this
    // turns the order round and the last evening of March comes first.
    Q_EMIT w.pageGrid(0)->titleClicked(dates, Qt::NoModifier);
    // value(0) gives an empty text for an empty list, so a page without records fails the
    // comparison instead of stopping the program.
    QCOMPARE(shown().value(0), QStringLiteral("2026-03-31 23:59:00"));
    w.choosePeriod(QStringLiteral("上月"));
    QCOMPARE(shown(), QStringList({"2026-02-28 23:59:59"}));
    w.choosePeriod(QStringLiteral("今天"));
    QCOMPARE(shown(), QStringList({"2026-03-11 10:00:00"}));
}

// A user below the administrator sees his department's records where the table keeps a
// department (the department bound as a value, a quote in it included) and the whole table
// where it keeps none; the administrator sees the application's filter instead.
void TestReminders::departmentUsers()
{
    if (kindOfRow() == QLatin1String("postgres") && !TestDb::hasPostgres())
        QSKIP(qPrintable(TestDb::noPostgresReason()));
    open(kindOfRow());
    // The filter matches one delivery only, 货1, dated 5 January and belonging to 甲. A count above
    // one therefore shows that the filter was not applied.
    QVERIFY(TestDb::exec("update usys_system set sFilter='name=''货1''' where AppTitle='到货'"));
    Clock::set(QDateTime(QDate(2026, 3, 11), QTime(8, 0)));
    CurUserLevel = 2;
    CurUserGroup = QStringLiteral("甲");
    // The pages come in the order the server returns the reminder fields.
    const auto pageOf = [](TfrmEvent &w, const QString &title) {
        for (int i = 0; i < w.pageCount(); ++i)
            if (w.pageField(i).appTitle == title)
                return i;
        return -1;
    };
    // The page is brought to the front before the period is chosen; the result is the number of
    // records it then lists.
    const auto show = [](TfrmEvent &w, int page, const char *period) {
        w.PageControl1->setCurrentIndex(page);
        w.choosePeriod(QString::fromUtf8(period));
        return w.pageSet(page)->recordCount();
    };
    {
        TfrmEvent w;
        QCOMPARE(w.pageCount(), 2);
        const int deliveries = pageOf(w, QStringLiteral("到货"));
        const int birthdays = pageOf(w, QStringLiteral("员工"));
        QVERIFY(deliveries >= 0 && birthdays >= 0);
        // The odd indexes of March: the 8th, 11th, 15th and 22nd. The 11th and 15th are those of
        // this week.
        QCOMPARE(show(w, deliveries, "本月"), 4);   // 甲's of March
        QCOMPARE(show(w, deliveries, "本周"), 2);   // 甲's rows of this week, filter ignored
        // The birthdays keep no department: every one of them is listed.
        QCOMPARE(show(w, birthdays, "今天"), 1);
        QCOMPARE(show(w, birthdays, "本月"), 2);
        QVERIFY(w.hasRecords());
    }
    CurUserGroup = QStringLiteral("O'Brien");
    // The 12 March delivery moves from 乙 to O'Brien, making it this department's single record.
    // The quotes are doubled because the name stands in the SQL text here.
    QVERIFY(TestDb::exec("update dh set 部门='O''Brien' where dhrq='2026-03-12'"));
    {
        TfrmEvent w;
        // The department was changed before this window was built, so its pages are filled for
        // O'Brien from the start.
        QCOMPARE(w.pageCount(), 2);
        QCOMPARE(show(w, pageOf(w, QStringLiteral("到货")), "本周"), 1);
    }
    // The administrator sees the application's filter instead.
    CurUserLevel = 0;
    // Level 0 sees neither department: the filter leaves only 货1, and its January date is outside
    // this month.
    TfrmEvent admin;
    QCOMPARE(admin.pageCount(), 2);
    QCOMPARE(show(admin, pageOf(admin, QStringLiteral("到货")), "本月"), 0);   // 货1: January
}

// After a login the window opens only when a page lists a record, as the clerk's department
// and the tables without one decide; opened by hand it always shows.
void TestReminders::loginOpensDueRemindersOnly()
{
    if (kindOfRow() == QLatin1String("postgres") && !TestDb::hasPostgres())
        QSKIP(qPrintable(TestDb::noPostgresReason()));
    open(kindOfRow());
    // The registry of windows is shared, so it is emptied before the main window's entries go in
    // and again at the end of the case.
    AppServices::clear();
    InstallMainWindow();
    CurUserLevel = 2;
    struct Case {
        const char *name;
        QDate today;
        QString department;
        QStringList captions;   // sorted; none: no window
    };
    // The window opens on this month's records.
    const Case cases[] = {
        // March deliveries of 甲; two birthdays in March.
        {"department's records", QDate(2026, 3, 20), QStringLiteral("甲"),
         {"到货提醒(4)", "生日(2)"}},
        {"another department's only", QDate(2026, 3, 20), QStringLiteral("丙"),
         {"到货提醒(0)", "生日(2)"}},
        // Nobody's delivery in June; a birthday this month, in the table without a department.
        {"birthday of a table without department", QDate(2026, 6, 1), QStringLiteral("丙"),
         {"到货提醒(0)", "生日(1)"}},
        {"nothing due", QDate(2026, 7, 15), QStringLiteral("甲"), {}},
    };
    for (const Case &k : cases) {
        Clock::set(QDateTime(k.today, QTime(8, 0)));
        CurUserGroup = k.department;
        QStringList captions;
        ModalScript script;
        // The handler is set only where a window is expected. It notes the captions and then
        // closes the window.
        if (!k.captions.isEmpty())
            script.on<TfrmEvent>(QStringLiteral("reminders"), [&](TfrmEvent *w) {
                for (int i = 0; i < w->pageCount(); ++i)
                    captions << w->PageControl1->tabText(i);
                w->btnClose->click();
            });
        // Stands for the moment after login. The captions have been collected by the time this
        // call returns, so they can be checked right after it.
        AppServices::mainExtension().showReminders();
        captions.sort();   // in the order the server returns the reminder fields
        QVERIFY2(script.failures().isEmpty(),
                 qPrintable(QString::fromUtf8(k.name) + u": " + script.failures().join('\n')));
        QVERIFY2(captions == k.captions,
                 qPrintable(QString::fromUtf8(k.name) + u": " + captions.join(u',')));
    }
    // Asked for, the window shows even with nothing due.
    ModalScript script;
    // Counts the handler's runs, so the case cannot pass with the window never shown. Clock and
    // department are still those of the July case, where nothing is due.
    int opened = 0;
    script.on<TfrmEvent>(QStringLiteral("asked for"), [&](TfrmEvent *w) {
        ++opened;
        w->btnClose->click();
    });
    QVERIFY(AppServices::showWindow(WindowNames::ShowReminders, QStringLiteral("事件提醒")));
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
    QCOMPARE(opened, 1);
    AppServices::clear();
}

void TestReminders::noReminders()
{
    open();
    // With no column marked as a reminder no page is built, and the panel hidden in the other
    // cases shows its notice instead.
    QVERIFY(TestDb::exec("update usys_dict set Event=0"));
    TfrmEvent w;
    QCOMPARE(w.pageCount(), 0);
    QVERIFY(!w.Panel1->isHidden());
    QCOMPARE(w.Panel1->text(), QStringLiteral("系统未定义事件提醒！"));
}

void TestReminders::settingsAndExcel()
{
    open();
    CurUserLevel = 0;
    TfrmEvent w;
    QVERIFY(w.CheckBox1->isChecked());
    w.CheckBox1->click();
    // The click alone writes the setting; no closing or saving of the window is needed.
    QCOMPARE(ProgramIni().readString("Control", "Event", ""), QStringLiteral("0"));
    // The answer has to be set before the click that brings up the question. The question names
    // the page in front, here the first one.
    m_env->msgs().expect(QStringLiteral("确认要保存\"到货提醒\"数据到Excel中吗?"), Msg::No);
    w.btnExcel->click();
    QCOMPARE(m_env->msgs().messages().last().icon, Msg::Icon::Question);
    // After No nothing has been written or opened: the question comes before the export begins.
    QVERIFY(QDir(m_env->path("temp")).entryList(QDir::Files).isEmpty());
    QCOMPARE(m_env->openedDocuments(), QStringList());
}

void TestReminders::registryOpensTheWindow()
{
    open();
    CurUserLevel = 0;
    AppServices::clear();
    // Fills the registry through InstallMainWindows(), where the login case uses
    // InstallMainWindow(); after either call the window can be opened by its name.
    InstallMainWindows();
    ModalScript script;
    script.on<TfrmEvent>(QStringLiteral("reminders"), [](TfrmEvent *w) {
        QVERIFY(w->pageCount() == 2);
        w->btnClose->click();
    });
    QVERIFY(AppServices::showWindow(WindowNames::ShowReminders, QStringLiteral("事件提醒")));
    QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
    AppServices::clear();
}

// The date columns, shown: their titles keep one line beside the sort marker and their dates
// show whole ("2026…" before). Under the dark skin the tabs and titles read on their ground.
void TestReminders::datesAndTitlesFitUnderTheDarkSkin()
{
    open();
    CurUserLevel = 0;
    // Today's deliveries have no time of day; this month's, shown next, have.
    Clock::set(QDateTime(QDate(2026, 3, 12), QTime(8, 0)));
    ApplySkin(9);
    // The skin applies to the whole program. The guard sets it back on every way out, including a
    // failed check that returns early.
    const auto plainAgain = qScopeGuard([] { ApplySkin(0); });
    TfrmEvent w;
    w.show();
    QCOMPARE(w.pageCount(), 2);
    const QStringList titles = {QStringLiteral("到货日期"), QStringLiteral("出生日期")};
    for (int page = 0; page < 2; ++page) {
        w.PageControl1->setCurrentIndex(page);
        DataGrid *grid = w.pageGrid(page);
        // The column is looked up by the page's own field, since the two pages keep their dates in
        // different columns.
        const int c = grid->findColumn(w.pageField(page).eField);
        QCOMPARE(grid->column(c).title, titles.at(page));
        const int width = grid->view()->columnWidth(c);
        const QFontMetrics titleFont(grid->titleFont()), cells(grid->contentFont());
        // The 12 pixels beyond the title's own width are the room for the sort marker.
        QVERIFY2(width >= titleFont.horizontalAdvance(titles.at(page)) + 12,
                 qPrintable(QString::number(width)));
        QVERIFY2(width >= cells.horizontalAdvance(QStringLiteral("2026-03-11")),
                 qPrintable(QString::number(width)));
        // Without a record the loops below would check nothing and still pass.
        QVERIFY(w.pageSet(page)->recordCount() > 0);
        for (int r = 0; r < w.pageSet(page)->recordCount(); ++r) {
            // As the cell draws it: inside its grid line and padding, cut with an ellipsis.
            const QString text = grid->cellText(r, c);
            // One pixel goes to the grid line and six to the padding. elidedText returns the text
            // unchanged only if it fits in what is left, so equality means that nothing was cut.
            QVERIFY2(cells.elidedText(text, Qt::ElideRight, width - 1 - 6) == text,
                     qPrintable(QStringLiteral("%1 in %2").arg(text).arg(width)));
        }
        // The other short values too: another date kept as text, a name, an amount.
        for (int other = 0; other < grid->columnCount(); ++other) {
            const Field *f = grid->columnField(other);
            // Memos can be of any length and may be cut, so they are left out of the width check.
            if (f->kind() == FieldKind::Memo || f->kind() == FieldKind::FmtMemo)
                continue;
            const int cw = grid->view()->columnWidth(other);
            for (int r = 0; r < w.pageSet(page)->recordCount(); ++r) {
                const QString text = grid->cellText(r, other);
                QVERIFY2(cells.elidedText(text, Qt::ElideRight, cw - 1 - 6) == text,
                         qPrintable(QStringLiteral("%1 in %2").arg(text).arg(cw)));
            }
        }
        const QPalette header = grid->view()->horizontalHeader()->palette();
        // Text and ground are compared by their contrast ratio, and 3.0 is the least accepted. The
        // header is checked on each page because each has its own grid.
        QVERIFY(ContrastRatio(header.color(QPalette::ButtonText),
                              header.color(QPalette::Button)) >= 3.0);
    }
    const QPalette tabs = w.PageControl1->tabBar()->palette();
    QVERIFY(ContrastRatio(tabs.color(QPalette::WindowText), tabs.color(QPalette::Button)) >= 3.0);
    w.PageControl1->setCurrentIndex(0);
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("reminders-skin9.png"))));
}

// The window and its grids are widgets, so this main has to create a full QApplication.
QTEST_MAIN(TestReminders)
#include "tst_reminders.moc"
