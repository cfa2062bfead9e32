// A shopkeeper's reminder on his own tables, on both database kinds: the members' birthdays
// (会员管理's 出生日期, stored as text like every date of the shop) marked in the data dictionary
// window, then listed by the reminders window for each period.

#include "apps/dict.h"
#include "core/Globals.h"
#include "core/ShopSchema.h"
#include "mainwin/Event.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "platform/text/Clock.h"
#include "platform/ui/DataGrid.h"
#include "support/TestDb.h"
#include "support/TestShop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// The function's title is used in four places below: AppTitle in usys_system, the node's text in
// the dictionary tree, the entry in SharedAppList and TableName in usys_dict.
const QString Members = QStringLiteral("会员管理");

// Searches every level of the tree for a node whose text matches exactly; the first match is
// taken, and null means there is none.
QTreeWidgetItem *findNode(QTreeWidget *tree, const QString &text)
{
    const QList<QTreeWidgetItem *> found =
        tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Typed over the whole text, the Chinese through the input method, as the user does.
void retype(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    // Backspace deletes the selection, so the committed text lands in an empty field.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QInputMethodEvent typed;
    typed.setCommitString(text);
    // A committed text makes the edit emit textEdited as typing does; setText would not emit it.
    QApplication::sendEvent(edit, &typed);
}

// The member names the active page lists, sorted.
QStringList listed(const TfrmEvent &w)
{
    const int page = w.PageControl1->currentIndex();
    DataGrid *grid = w.pageGrid(page);
    const int name = grid->findColumn(QStringLiteral("hyxm"));
    QStringList names;
    for (int r = 0; r < w.pageSet(page)->recordCount(); ++r)
        names << grid->cellText(r, name);
    // Sorting frees the comparison from the grid's own order. It goes by character code, so
    // expected lists must be written that way: 上周, 下周, 今天, 周日.
    names.sort();
    return names;
}

} // namespace

class TestReminderRoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init and cleanup around each data row, so the library run and the server run
    // each get their own environment.
    void init() { m_env = std::make_unique<TestEnv>(); }
    void cleanup()
    {
        // The connection is shared by the whole program, so it is closed while the environment
        // still exists; the clock is global too and must not stay at the test's date.
        Db::shared().close();
        m_env.reset();
        Clock::reset();
    }
    void birthdaysOfMembers_data();
    void birthdaysOfMembers();

private:
    std::unique_ptr<TestEnv> m_env;
};

void TestReminderRoad::birthdaysOfMembers_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("library") << "sqlite";
    QTest::newRow("server") << "postgres";
}

void TestReminderRoad::birthdaysOfMembers()
{
    QFETCH(QString, kind);
    TIQ_OPEN_SHOP(*m_env, kind);
    // The function keeps its records in hygl: the dictionary can describe that table.
    QCOMPARE(Db::scalar(Db::shared(),
                        QStringLiteral("select FirstTable from usys_system where AppTitle=?"),
                        Db::positional({Members}))
                 .toString()
                 .trimmed(),
             ShopFunctionTable(Members));
    // Wednesday 11 March 2026: this week runs from Monday 9 to Sunday 15 March.
    Clock::set(QDateTime(QDate(2026, 3, 11), QTime(9, 0)));
    // Each birthday falls in a different spot around 11 March, and the years differ, so only month
    // and day can match. Last week is 2 to 8 March and next week 16 to 22 March. One date carries
    // a time, and the empty one must appear in no period.
    const struct {
        const char *card;
        const char *name;
        const char *born;
    } members[] = {
        {"8000101", "今天", "1990-03-11"},          {"8000102", "周日", "1985-03-15 00:00:00"},
        {"8000103", "下周", "1970-03-20"},          {"8000104", "四月", "2001-04-02"},
        {"8000105", "二月", "1999-02-28"},          {"8000106", "上周", "1980-03-08"},
        {"8000107", "没填", ""},
    };
    // The members already in the shop lose their birth dates, so the counts below come from the
    // seven rows alone.
    Db::run(Db::shared(), QStringLiteral("update hygl set csrq=null"));
    for (const auto &m : members)
        Db::run(Db::shared(), QStringLiteral("insert into hygl (hykh, hyxm, csrq) values (?,?,?)"),
                Db::positional({QString::fromUtf8(m.card), QString::fromUtf8(m.name),
                                QString::fromUtf8(m.born)}));
    CurUserName = QStringLiteral("admin");
    CurUserLevel = 0;
    SharedAppList = QStringList{Members};

    {
        TfrmDict dict;
        dict.show();
        dict.TreeView1Click(findNode(dict.TreeView1, Members));
        QVERIFY(dict.btnNew->isEnabled());
        dict.btnNew->click();
        // Locate makes the found field's record current, so the checks that follow speak of that
        // field.
        QVERIFY(dict.Query1->Locate(QStringLiteral("EField"), QStringLiteral("hyxm")));
        // A name is no date ...
        QVERIFY(!dict.chkEvent->isEnabled());
        QVERIFY(dict.Query1->Locate(QStringLiteral("EField"), QStringLiteral("csrq")));
        // ... a text field of dates is, and its caption makes it a birthday.
        QVERIFY(dict.EventGroup->isEnabled());
        QVERIFY(dict.chkEvent->isEnabled());
        retype(dict.edCfield, QStringLiteral("出生日期"));
        // A click toggles the box, so it has to start unchecked for the stored Event to be true.
        dict.chkEvent->click();
        retype(dict.edEventName, QStringLiteral("会员生日"));
        QVERIFY(dict.Query1->post());
        QVERIFY(dict.grab().save(screenshotPath(QStringLiteral("dict-member-birthday-") + kind
                                                + QStringLiteral(".png"))));
    }
    // Exactly one row must carry the mark. The column's quoting and the truth test come from the
    // dialect, so one statement serves both databases.
    QCOMPARE(Db::scalar(Db::shared(),
                        QStringLiteral("select count(*) from usys_dict where TableName=? and "
                                       "EField='csrq' and Cfield='出生日期' and EventName=? and ")
                            + Db::quotedName(QStringLiteral("Event"))
                            + Db::dialect().boolTest(true),
                        Db::positional({Members, QStringLiteral("会员生日")}))
                 .toInt(),
             1);

    // Built only after the mark is stored; one marked field gives one page.
    TfrmEvent w;
    QCOMPARE(w.pageCount(), 1);
    // It opens on this month.
    QCOMPARE(w.PageControl1->tabText(0), QStringLiteral("会员生日(4)"));
    // 8, 11, 15 and 20 March make the four in the caption.
    QCOMPARE(listed(w), (QStringList{"上周", "下周", "今天", "周日"}));
    // 本月 comes last, so the list must also grow back to four after the narrower periods.
    const struct {
        const char *period;
        QStringList names;
    } periods[] = {
        {"今天", {"今天"}},
        {"本周", {"今天", "周日"}},
        {"上周", {"上周"}},
        {"下周", {"下周"}},
        {"下月", {"四月"}},
        {"上月", {"二月"}},
        {"本月", {"上周", "下周", "今天", "周日"}},
    };
    for (const auto &p : periods) {
        w.choosePeriod(QString::fromUtf8(p.period));
        QCOMPARE(listed(w), p.names);
        QCOMPARE(w.PageControl1->tabText(0),
                 QStringLiteral("会员生日(%1)").arg(p.names.size()));
    }
    // The loop ended on 本月, so the picture shows the four members of March.
    QVERIFY(w.grab().save(screenshotPath(QStringLiteral("reminders-members-") + kind
                                         + QStringLiteral(".png"))));
}

QTEST_MAIN(TestReminderRoad)
#include "tst_reminderroad.moc"
